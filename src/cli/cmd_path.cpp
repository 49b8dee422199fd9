// The path command: editing raw path data or the d attributes of an SVG text.
#include "base/number.h"
#include "base/text_edits.h"
#include "base/unicode.h"
#include "base/xml_text.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/lirk_options.h"
#include "cli/markup_scan.h"
#include "pathdata/edit.h"
#include "pathdata/path.h"
#include "svg/optimizer/optimizer.h"
#include "svg/xml/writer.h"

namespace lirk::cli {
namespace {

// The attributes picked by the selection text: "all", or comma-separated
// indices (empty pieces skipped, repeats allowed).
Result<std::vector<bool>> selected_attributes(std::string_view selection, std::size_t count) {
  // Every entry starts as true for the exact text all and as false otherwise; indices then switch
  // entries on. With a count of 3, the text "2,,0" selects entries 0 and 2.
  std::vector<bool> chosen(count, selection == "all");
  if (selection == "all") return chosen;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = selection.find(',', from);
    // Each piece runs to the next comma or to the end and is trimmed, so spaces around an index
    // are accepted; an empty piece, as from a trailing comma, is skipped.
    const std::string_view piece = trim_unicode(
        selection.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (!piece.empty()) {
      auto index = parse_cli_integer(piece);
      if (!index) return fail(cat("select index must be a non-negative integer: ", piece));
      // Indices are zero based: a file with 3 d attributes accepts 0 to 2, and 3 fails. With no
      // attributes, every index fails.
      if (*index >= count)
        return fail(cat("select index ", std::to_string(*index), " is out of range; file has ", std::to_string(count),
                        " path d attributes"));
      chosen[*index] = true;
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return chosen;
}

// Runs the optimizer on path data wrapped in a minimal document and returns
// the first d value of the result.
Result<std::string> optimize_path_data(std::string_view path_data, const svg::OptimizeOptionsCore& options) {
  // A data URI option is refused here, because the optimized result must be read back as a plain d
  // value.
  if (options.datauri) return fail("--lirk-datauri cannot be used when optimizing raw path d data");
  // The path data is escaped for the attribute, so a quote in it cannot end the d value early.
  const std::string doc = cat("<svg xmlns=\"", kSvgNamespace, "\"><path d=\"", escape_attr(path_data), "\"/></svg>");
  auto optimized = svg::optimize_svg_core(doc, options);
  if (!optimized) return std::unexpected(optimized.error());
  // The optimized text is byte-scanned again and only the first d found is returned.
  const auto attrs = find_d_attributes(*optimized);
  if (attrs.empty()) return fail("Optimizer removed or could not return a path d attribute");
  return std::string(attrs.front().value);
}

// When the optimizer runs (--lirk and --lirk-order): not at all, before the
// operations or after them.
enum class OptimizerRun : std::uint8_t { none, before, after };

// Parses, applies the operations in order and prints; optimizes with
// `options` (when given) before or after.
Result<std::string> edit_path_data(std::string_view path_data, const std::vector<std::string>& operations,
                                   std::uint64_t decimals, bool minify,
                                   const std::optional<svg::OptimizeOptionsCore>& options, OptimizerRun run) {
  // decimals is checked before any work, so a bad value fails even when no operation is given.
  if (auto ok = check_decimals(decimals, "--decimals"); !ok) return std::unexpected(ok.error());
  std::string text(trim_unicode(path_data));
  // The before run needs both the order and options. edit_svg_text calls this with nullopt and
  // none, so the attributes of a document are never optimized one by one here.
  if (run == OptimizerRun::before && options) {
    auto optimized = optimize_path_data(text, *options);
    if (!optimized) return std::unexpected(optimized.error());
    text = std::move(*optimized);
  }
  auto path = PathDataCore::parse(text);
  if (!path) return std::unexpected(path.error());
  // Operations apply in flag order, and the first one that fails stops the edit with its error.
  for (const std::string& op : operations) {
    if (auto r = apply_operation(*path, op); !r) return std::unexpected(r.error());
  }
  // The segments are printed with the parsed path's relative flag and options; a failure from
  // finite_path_text is returned as is.
  auto printed = finite_path_text(serialize_path(path->segments, decimals, minify, path->relative, path->options));
  if (!printed) return printed;
  // The after run optimizes the printed text, so decimals and minify only shape what the optimizer
  // receives.
  if (run == OptimizerRun::after && options) return optimize_path_data(*printed, *options);
  return printed;
}

// Rewrites the selected d attributes of an SVG text in place.
Result<std::string> edit_svg_text(std::string_view svg_text, std::string_view selection,
                                  const std::vector<std::string>& operations, std::uint64_t decimals, bool minify,
                                  const svg::OptimizeOptionsCore& options, OptimizerRun run) {
  std::string text(svg_text);
  // In the before order the whole document is optimized first, so d attributes are found in the
  // optimized text and selection indices count its attributes.
  if (run == OptimizerRun::before) {
    auto optimized = svg::optimize_svg_core(text, options);
    if (!optimized) return std::unexpected(optimized.error());
    text = std::move(*optimized);
  }
  const auto attrs = find_d_attributes(text);
  // With no operations the text is returned unedited, or optimized if asked, even when it has no d
  // attribute; with operations, finding no attribute is an error.
  if (!operations.empty() && attrs.empty()) return fail("No path d attributes found in SVG input");
  auto chosen = selected_attributes(selection, attrs.size());
  if (!chosen) return std::unexpected(chosen.error());
  std::string out;
  out.reserve(text.size());
  // copied is the offset in text up to which bytes are already in out. Each rewrite appends the
  // gap before the attribute, then the new d, then moves copied to the attribute's end.
  std::size_t copied = 0;
  TextEdits edits;  // where the text goes on after each attribute rewritten
  edits.begin_edit();
  for (std::size_t k = 0; k < attrs.size(); ++k) {
    // Unselected attributes stay inside the gap and are copied unchanged by the next append.
    if (operations.empty() || !(*chosen)[k]) continue;
    const DAttribute& a = attrs[k];
    // Attributes are edited without the optimizer; when asked, the optimizer runs once on the
    // whole document.
    auto edited = edit_path_data(a.value, operations, decimals, minify, std::nullopt, OptimizerRun::none);
    if (!edited) return std::unexpected(edited.error());
    // Example: with copied 0 and an attribute spanning start 10 to end 20, text bytes 0 to 9 are
    // appended, then d=, the quote, the edited value and the quote, and copied becomes 20.
    out.append(text, copied, a.start - copied);
    out += "d=";
    out += a.quote;
    out += *edited;
    out += a.quote;
    copied = a.end;
    // Each record pairs the length of out with the matching offset in text just after a rewritten
    // attribute.
    edits.goes_on(out.size(), copied);
  }
  out.append(text, copied);
  // The optimizer reads the rewritten text; its faults count in the text given.
  if (run == OptimizerRun::after) return svg::optimize_svg_core(out, options, svg_text, std::move(edits));
  return out;
}

}  // namespace

// Exactly one of --path and --input is required. --select defaults to all and --decimals to 4;
// with no --op, the input is only reprinted or optimized.
CommandOutcome run_path_cli(Args args) {
  std::optional<std::string> path, input, output;
  std::string selection = "all";
  std::vector<std::string> operations;
  std::uint64_t decimals = 4;
  bool minify = false;
  LirkCliState state;
  const Flag flags[] = {
      {"--path", &path},     {"--input", &input, "-i"}, {"--output", &output, "-o"}, {"--select", &selection},
      {"--op", &operations}, {"--decimals", &decimals}, {"--minify", &minify},
  };
  auto scanned = scan_flags(
      args, flags, [&](ArgCursor& cur, const std::string& arg) { return parse_common_lirk_options(cur, arg, state); });
  if (!scanned) return std::unexpected(scanned.error());
  if (state.list_plugins) return plugin_list_text();
  if (path && input) return fail("Use either --path or --input, not both");
  if (!path && !input) return fail("Provide --path or --input");
  // The optimizer runs only when it is enabled and the order is exactly before or after; with any
  // other order text, run stays none here.
  OptimizerRun run = OptimizerRun::none;
  if (state.run_optimizer && state.order == "before") run = OptimizerRun::before;
  if (state.run_optimizer && state.order == "after") run = OptimizerRun::after;
  std::optional<svg::OptimizeOptionsCore> options;
  // options stays empty unless a run is chosen. Raw path edits take it in this form, while the
  // document edit gets state.options() directly and ignores it when run is none.
  if (run != OptimizerRun::none) options = state.options();

  Result<std::string> result;
  if (path) {
    result = edit_path_data(*path, operations, decimals, minify, options, run);
  } else {
    auto text = read_file(*input);
    if (!text) return std::unexpected(text.error());
    // Input holding SVG markup has its d attributes edited; anything else is read as raw path data
    // and trimmed inside edit_path_data.
    if (contains_svg_markup(*text)) {
      result = edit_svg_text(*text, selection, operations, decimals, minify, state.options(), run);
    } else {
      result = edit_path_data(*text, operations, decimals, minify, options, run);
    }
  }
  if (!result) return std::unexpected(result.error());
  return write_file_or_return(std::move(*result), output);
}

}  // namespace lirk::cli
