// The input step of the document reports: markup or the name of a file.
#include <sys/stat.h>

#include "base/unicode.h"
#include "io/files.h"
#include "svg/reports/reports.h"

namespace lirk::svg {

SvgSource read_svg_text(std::string_view input) {
  SvgSource out;
  const std::string_view trimmed = trim_unicode(input);
  const bool markup = !trimmed.empty() && trimmed.front() == '<';
  if (!markup && input.find('\0') == std::string_view::npos) {
    const std::string name(input);
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) {
      out.path = name;
      // Any kind of entry is read: a pipe or device to its end, within the
      // text limit (an endless one such as /dev/zero is cut off there).
      if (auto text = io::read_file(name)) {
        out.text = std::move(*text);
      } else {
        out.read_error = std::move(text.error().message);
      }
      return out;
    }
  }
  out.text = std::string(input);
  return out;
}

std::string xml_parse_error_text(std::string_view parser_message) {
  constexpr std::string_view prefix = "Could not parse SVG: ";
  if (parser_message.starts_with(prefix)) parser_message.remove_prefix(prefix.size());
  return cat("XML parse error: ", parser_message);
}

}  // namespace lirk::svg
