// The viewBox and size editors of the document root.
#include "svg/tools/viewbox.h"

#include <utility>

#include "base/number.h"
#include "base/unicode.h"
#include "pathdata/tokens.h"
#include "svg/tools/tools.h"
#include "svg/xml/reader.h"
#include "svg/xml/writer.h"

namespace lirk::svg {
namespace {

// A non-svg root is rejected with the same message that the validation report uses.
Result<XmlElement> parse_svg_root(std::string_view svg) {
  auto root = parse_svg_element(svg);
  if (!root) return std::unexpected(root.error());
  if (!root->is(ElementKind::kSvg)) return fail("Root element is not <svg>");
  return root;
}

// Default WriteOptions give the compact form that the tools share.
Result<std::string> write_compact(const XmlElement& root) { return serialize_element(root, WriteOptions{}); }

// The first number of an attribute read like a viewBox text, if any.
std::optional<double> first_number(const XmlElement& root, std::string_view name) {
  // This returns nullopt when the attribute is missing or its text yields no numbers; any numbers
  // after the first are ignored.
  const std::string* value = root.attr(name);
  if (!value) return std::nullopt;
  const std::vector<double> numbers = numbers_in_text(*value);
  if (numbers.empty()) return std::nullopt;
  return numbers.front();
}

}  // namespace

std::string format_viewbox(const ViewBox& box, std::optional<std::uint64_t> precision) {
  // Without a caller precision, kViewBoxDecimals is used for all four values.
  const std::uint64_t decimals = precision.value_or(kViewBoxDecimals);
  std::string out;
  for (std::size_t i = 0; i < box.size(); ++i) {
    // The values are joined by single spaces in min-x, min-y, width, height order.
    if (i) out += ' ';
    append_number(out, box[i], decimals, kKeepLeadingZero);
  }
  return out;
}

std::string format_dimension(std::string_view text) {
  // Text that does not parse as a number is kept verbatim, so any units or keywords pass through
  // untouched.
  if (auto v = parse_number_text(text)) return fmt_number(*v, kViewBoxDecimals, kKeepLeadingZero);
  return std::string(text);
}

Result<std::string> set_viewbox_svg_core(std::string_view svg, std::string_view viewbox,
                                         std::optional<std::uint64_t> precision, bool remove_dimensions) {
  // Precision is checked before any parsing, so a bad value fails even on valid markup.
  if (precision) {
    if (auto ok = check_decimals(*precision, "--precision"); !ok) return std::unexpected(ok.error());
  }
  auto root = parse_svg_root(svg);
  if (!root) return std::unexpected(root.error());
  const std::vector<double> numbers = numbers_in_text(viewbox);
  // Exactly four numbers are required; three or five are both rejected.
  if (numbers.size() != 4) return fail("viewBox requires four numbers: min-x min-y width height");
  // Negative sizes are rejected, but zero is accepted.
  if (numbers[2] < 0 || numbers[3] < 0) return fail("viewBox width and height must be non-negative");
  root->set_attr("viewBox", format_viewbox({numbers[0], numbers[1], numbers[2], numbers[3]}, precision));
  // Width and height are erased only after the new viewBox is set, and only when the caller asks.
  if (remove_dimensions) {
    root->erase_attr("width");
    root->erase_attr("height");
  }
  return write_compact(*root);
}

ValueResult<std::string> resize_svg(std::string_view svg, std::optional<std::string_view> width,
                                    std::optional<std::string_view> height) {
  auto root = parse_svg_root(svg);
  if (!root) return std::unexpected(ValueErrorCore{std::move(root.error().message)});
  // An existing viewBox is kept. Otherwise one is derived from the old sizes before they are
  // overwritten: width "200" and height "100" give the values 0, 0, 200, 100. Both sizes must be
  // present and non-negative.
  if (!root->attr("viewBox")) {
    const auto w = first_number(*root, "width");
    const auto h = first_number(*root, "height");
    if (w && h && *w >= 0 && *h >= 0) root->set_attr("viewBox", format_viewbox({0, 0, *w, *h}, kViewBoxDecimals));
  }
  // Each size is replaced only when given, so passing just a width leaves the height as it was.
  if (width) root->set_attr("width", format_dimension(*width));
  if (height) root->set_attr("height", format_dimension(*height));
  return as_value_error(write_compact(*root));
}

}  // namespace lirk::svg
