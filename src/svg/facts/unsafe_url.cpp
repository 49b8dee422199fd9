// The test of a text for URLs that may run code or load outside content.
#include "svg/facts/unsafe_url.h"

#include <string>

#include "base/ascii.h"
#include "base/unicode.h"

namespace lirk::svg {

namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

bool is_external(std::string_view s) {
  return s.starts_with("http:") || s.starts_with("https:") || s.starts_with("//") ||
         s.find("url(http:") != std::string_view::npos || s.find("url(https:") != std::string_view::npos ||
         s.find("url(//") != std::string_view::npos;
}

}  // namespace

bool is_unsafe_url_text(std::string_view text, bool remove_external, bool allow_data_images) {
  std::string_view t = trim_unicode(text);
  while (!t.empty() && is_quote(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_quote(t.back())) t.remove_suffix(1);
  // Lowering only ASCII capitals is enough for the searches below, whose patterns are all ASCII;
  // "JavaScript:" then matches.
  const std::string lowered = ascii_lowered(t);
  const std::string_view s = lowered;

  // These are found anywhere in the text, not only at its start, so one inside a style value's
  // url(...) also counts.
  if (s.find("javascript:") != std::string_view::npos || s.find("vbscript:") != std::string_view::npos ||
      s.find("expression(") != std::string_view::npos) {
    return true;
  }
  // Texts under five bytes are too short to hold "data:", "http:" or any url( form, so only a
  // leading "//" (as in "//a") can make them external.
  if (s.size() < 5) return remove_external && s.starts_with("//");
  if (s.starts_with("data:")) {
    // "data:image/" is 11 bytes, so a shorter data URL can never be an image.
    if (s.size() < 11 || !allow_data_images) return true;
    if (!s.starts_with("data:image/")) return true;
    // An image data URL still holding "url(http:" counts as external.
    return remove_external && is_external(s);
  }
  return remove_external && is_external(s);
}

}  // namespace lirk::svg
