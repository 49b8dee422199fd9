// The path command: editing raw path data or the d attributes of an SVG text.
#include "cli/cmd_path.h"

#include <array>
#include <string_view>

#include "base/number.h"
#include "base/unicode.h"
#include "base/xml_text.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/lirk_options.h"
#include "pathdata/edit.h"
#include "pathdata/path.h"
#include "svg/optimizer/optimizer.h"
#include "svg/xml/elements.h"
#include "svg/xml/writer.h"

namespace lirk::cli {
namespace {

inline bool is_scan_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
inline bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The attributes picked by the selection text: "all", or comma-separated
// indices (empty pieces skipped, repeats allowed).
Result<std::vector<bool>> selected_attributes(std::string_view selection, std::size_t count) {
  std::vector<bool> chosen(count, selection == "all");
  if (selection == "all") return chosen;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = selection.find(',', from);
    const std::string_view piece = trim_unicode(
        selection.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (!piece.empty()) {
      auto index = parse_cli_integer(piece);
      if (!index) return fail(cat("select index must be a non-negative integer: ", piece));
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

}  // namespace

std::vector<DAttribute> find_d_attributes(std::string_view text) {
  std::vector<DAttribute> found;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i + 2 < n) {
    if (text[i] != 'd' || (i > 0 && is_ascii_alnum(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && is_scan_space(text[j])) ++j;
    if (j < n && text[j] == '=') {
      ++j;
      while (j < n && is_scan_space(text[j])) ++j;
      if (j < n && (text[j] == '"' || text[j] == '\'')) {
        const char quote = text[j];
        const std::size_t close = text.find(quote, j + 1);
        if (close != std::string_view::npos) {
          found.push_back({i, close + 1, quote, text.substr(j + 1, close - j - 1)});
          i = close + 1;
          continue;
        }
      }
    }
    ++i;
  }
  return found;
}

bool contains_svg_markup(std::string_view text) {
  // The root's name and those of the elements with geometry.
  static constexpr auto kTags = [] {
    std::array<std::string_view, 1 + svg::count_with(svg::kGeometry)> tags{svg::element_name(svg::ElementKind::kSvg)};
    std::size_t n = 1;
    svg::for_each_kind_with(svg::kGeometry, [&](svg::ElementKind k) { tags[n++] = svg::element_name(k); });
    return tags;
  }();
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    for (std::string_view tag : kTags) {
      if (text.size() - i - 1 < tag.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < tag.size() && same; ++k) {
        char c = text[i + 1 + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        same = c == tag[k];
      }
      if (same) return true;
    }
  }
  return false;
}

Result<std::string> optimize_path_data(std::string_view path_data, const svg::OptimizeOptionsCore& options) {
  if (options.datauri) return fail("--lirk-datauri cannot be used when optimizing raw path d data");
  const std::string doc = cat("<svg xmlns=\"", kSvgNamespace, "\"><path d=\"", escape_attr(path_data), "\"/></svg>");
  auto optimized = svg::optimize_svg_core(doc, options);
  if (!optimized) return std::unexpected(optimized.error());
  const auto attrs = find_d_attributes(*optimized);
  if (attrs.empty()) return fail("Optimizer removed or could not return a path d attribute");
  return std::string(attrs.front().value);
}

Result<std::string> edit_path_data(std::string_view path_data, const std::vector<std::string>& operations,
                                   std::uint64_t decimals, bool minify,
                                   const std::optional<svg::OptimizeOptionsCore>& options, bool before, bool after) {
  if (auto ok = check_decimals(decimals, "--decimals"); !ok) return std::unexpected(ok.error());
  std::string text(trim_unicode(path_data));
  if (before && options) {
    auto optimized = optimize_path_data(text, *options);
    if (!optimized) return std::unexpected(optimized.error());
    text = std::move(*optimized);
  }
  auto path = PathDataCore::parse(text);
  if (!path) return std::unexpected(path.error());
  for (const std::string& op : operations) {
    if (auto r = apply_operation(*path, op); !r) return std::unexpected(r.error());
  }
  auto printed = finite_path_text(serialize_path(path->segments, decimals, minify, path->relative, path->options));
  if (!printed) return printed;
  if (after && options) return optimize_path_data(*printed, *options);
  return printed;
}

Result<std::string> edit_svg_text(std::string_view svg_text, std::string_view selection,
                                  const std::vector<std::string>& operations, std::uint64_t decimals, bool minify,
                                  const svg::OptimizeOptionsCore& options, std::string_view order, bool run_optimizer) {
  std::string text(svg_text);
  if (run_optimizer && order == "before") {
    auto optimized = svg::optimize_svg_core(text, options);
    if (!optimized) return std::unexpected(optimized.error());
    text = std::move(*optimized);
  }
  const auto attrs = find_d_attributes(text);
  if (!operations.empty() && attrs.empty()) return fail("No path d attributes found in SVG input");
  auto chosen = selected_attributes(selection, attrs.size());
  if (!chosen) return std::unexpected(chosen.error());
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t k = 0; k < attrs.size(); ++k) {
    if (operations.empty() || !(*chosen)[k]) continue;
    const DAttribute& a = attrs[k];
    auto edited = edit_path_data(a.value, operations, decimals, minify, std::nullopt, false, false);
    if (!edited) return std::unexpected(edited.error());
    out.append(text, copied, a.start - copied);
    out += "d=";
    out += a.quote;
    out += *edited;
    out += a.quote;
    copied = a.end;
  }
  out.append(text, copied);
  if (run_optimizer && order == "after") return svg::optimize_svg_core(out, options);
  return out;
}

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
  const bool before = state.run_optimizer && state.order == "before";
  const bool after = state.run_optimizer && state.order == "after";
  std::optional<svg::OptimizeOptionsCore> options;
  if (before || after) options = state.options();

  Result<std::string> result;
  if (path) {
    result = edit_path_data(*path, operations, decimals, minify, options, before, after);
  } else {
    auto text = read_file(*input);
    if (!text) return std::unexpected(text.error());
    if (contains_svg_markup(*text)) {
      result = edit_svg_text(*text, selection, operations, decimals, minify, state.options(), state.order,
                             state.run_optimizer);
    } else {
      result = edit_path_data(*text, operations, decimals, minify, options, before, after);
    }
  }
  if (!result) return std::unexpected(result.error());
  return write_file_or_return(std::move(*result), output);
}

}  // namespace lirk::cli
