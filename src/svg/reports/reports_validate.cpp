// The validation report: structural problems, unsafe content and
// editor-specific attributes of a document.
#include <algorithm>

#include "base/ascii.h"
#include "base/unicode.h"
#include "svg/facts/attribute_names.h"
#include "svg/facts/unsafe_url.h"
#include "svg/reports/reports.h"
#include "svg/xml/element.h"
#include "svg/xml/reader.h"

namespace lirk::svg {
namespace {

// A style's URLs count as unsafe as sanitizing's defaults take them: external
// references and data images pass.
constexpr bool kRemoveExternal = false;
// These two flags are passed to is_unsafe_url_text for each style attribute below.
constexpr bool kAllowDataImages = true;

// One report entry: a level ("error" or "warning") and a readable reason.
json::JsonValue issue(std::string_view level, std::string reason) {
  json::JsonValue out = json::JsonValue::object();
  out.set("level", json::JsonValue(level));
  out.set("reason", json::JsonValue(std::move(reason)));
  return out;
}

// Read and parse failures: the message appears both as error and as the only issue, valid is false
// whether or not strict is set, and there is no source member.
json::JsonValue failure_object(std::string message) {
  json::JsonValue out = json::JsonValue::object();
  out.set("error", json::JsonValue(message));
  json::Array issues;
  issues.push_back(issue("error", std::move(message)));
  out.set("issues", json::JsonValue(std::move(issues)));
  out.set("valid", json::JsonValue(false));
  return out;
}

}  // namespace

json::JsonValue validate_svg_value(std::string_view input, bool strict) {
  SvgSource source = read_svg_text(input);
  if (source.read_error) return failure_object(std::move(*source.read_error));
  auto root = parse_svg_element(source.text);
  if (!root) return failure_object(xml_parse_error_text(root.error().message));

  json::Array issues;
  bool has_error = false;
  // Besides recording the issue, add remembers whether any error-level issue has occurred; the
  // non-strict verdict depends only on that.
  auto add = [&](std::string_view level, std::string reason) {
    has_error |= level == "error";
    issues.push_back(issue(level, std::move(reason)));
  };

  // A non-svg root is still walked, so its other issues are reported as well.
  if (!root->is(ElementKind::kSvg)) add("error", "Root element is not <svg>");
  // This warns only when viewBox is absent and at least one of width and height is absent. It
  // checks presence only, not the values.
  if (!attr_value(*root, "viewBox") && !(attr_value(*root, "width") && attr_value(*root, "height"))) {
    add("warning", "SVG has neither viewBox nor width/height dimensions");
  }

  std::vector<XmlElement*> elements;
  walk_ref(*root, elements);
  for (const XmlElement* e : elements) {
    const std::string_view name = e->name;
    if (e->is(ElementKind::kScript)) add("error", "SVG contains a <script> element");
    if (!e->has(kKnownElement)) add("warning", cat("Unknown or uncommon SVG element: ", name));
    for (const XmlAttribute& a : e->attributes) {
      // A prefixed name by its local part, as removeEventAttributes takes it.
      if (is_event_attribute(a.name)) add("error", cat("Event handler attribute on <", name, ">: ", a.name));
      // Any attribute name containing "href", prefixed or not, has its value trimmed and checked
      // case-insensitively for a javascript: scheme.
      if (a.name.find("href") != std::string::npos) {
        const std::string_view value = trim_unicode(a.value);
        if (!value.empty() && starts_folded(value, "javascript:")) {
          add("error", cat("Potentially unsafe href on <", name, ">"));
        }
      }
      if (a.name == "style" && is_unsafe_url_text(a.value, kRemoveExternal, kAllowDataImages)) {
        add("error", cat("Potentially unsafe style on <", name, ">"));
      }
      if (holds_editor_keyword(a.name)) add("warning", cat("Editor-specific attribute on <", name, ">: ", a.name));
    }
  }

  // Strict mode makes warnings fail too. For example, one unknown element alone gives valid true
  // normally but false under strict.
  const bool valid = strict ? issues.empty() : !has_error;
  json::JsonValue out = json::JsonValue::object();
  // On success, error is set explicitly to null, so the result has the same members as a failure
  // plus source.
  out.set("error", json::JsonValue());
  out.set("issues", json::JsonValue(std::move(issues)));
  out.set("source", source.path ? json::JsonValue(*source.path) : json::JsonValue());
  out.set("valid", json::JsonValue(valid));
  return out;
}

}  // namespace lirk::svg
