// The argument scanner shared by every command, and the reading of input
// files and writing of output files.
//
// A command gets the arguments after its command word and scans them once,
// front to back. Every flag is compared whole, byte for byte; a flag that
// takes a value takes the next argument whatever it holds ("-x", "", a help
// word); the last value of a repeated flag wins, except for list targets,
// which append. The first error ends the scan. After the scan the command
// checks its required inputs, reads its file and does its work, so a flag
// error always comes first.
//
// The usual way: describe the flags as a table over the command's settings
// and call scan_flags.
//
//   struct Settings {
//     std::optional<std::string> path, input, output;
//     std::vector<std::string> ops;
//     std::uint64_t decimals = 4;
//     bool minify = false;
//   } s;
//   const Flag flags[] = {
//       {"--path", &s.path},
//       {"--input", &s.input, "-i"},          // -i reports "--input"
//       {"--output", &s.output, "-o"},
//       {"--op", &s.ops},                     // a list target appends
//       {"--decimals", &s.decimals},          // "--decimals must be an integer"
//       {"--minify", &s.minify},              // a switch: no value
//   };
//   if (auto r = scan_flags(args, flags); !r) return std::unexpected(r.error());
//   if (!s.path && !s.input) return fail("Provide --path or --input");
//   auto text = read_file(*s.input);
//   if (!text) return std::unexpected(text.error());
//   ...
//   return write_file_or_return(std::move(result), s.output);
//
// A command whose other flags belong to a shared family (the --lirk options)
// passes a fallback, which gets every argument that is not in the table
// together with the cursor, so it can take values itself:
//
//   scan_flags(args, flags, [&](ArgCursor& cur, const std::string& arg) {
//     return parse_common_lirk_options(cur, arg, state);
//   });
//
// The cursor can also be driven by hand (next, value, integer, number), for
// flags the table does not fit.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "io/files.h"
#include "json/json.h"

namespace lirk::cli {

// ---- Number grammars of flag values ----------------------------------------

// An unsigned decimal: an optional single "+", then one or more ASCII digits,
// nothing else; leading zeros allowed. Values above `max` are refused.
std::optional<std::uint64_t> parse_cli_integer(std::string_view text,
                                               std::uint64_t max = std::numeric_limits<std::uint64_t>::max());

// A decimal float: optional sign, digits with an optional fraction (digits on
// at least one side of the point), optional exponent; or inf, infinity, nan in
// any case with an optional sign. No white space, hex or separators.
std::optional<double> parse_cli_float(std::string_view text);

// ---- The cursor --------------------------------------------------------------

// A read position over the arguments after the command word. The arguments
// must outlive the cursor.
class ArgCursor {
 public:
  explicit ArgCursor(std::span<const std::string> args) : args_(args) {}

  bool done() const { return pos_ >= args_.size(); }
  std::size_t pos() const { return pos_; }

  // Takes the next argument; nullptr when none is left.
  const std::string* next();

  // The value of `flag`: the next argument, whatever it holds. `flag` is the
  // name the message gives. Fails with "{flag} requires a value".
  Result<std::string> value(std::string_view flag);

  // The value of `flag` read as an unsigned integer no larger than `max`.
  // Fails with "{flag} requires a value" or "{flag} must be an integer".
  Result<std::uint64_t> integer(std::string_view flag, std::uint64_t max = std::numeric_limits<std::uint64_t>::max());

  // The value of `flag` read as a float. Fails with "{flag} requires a value"
  // or "{flag} must be a number".
  Result<double> number(std::string_view flag);

 private:
  std::span<const std::string> args_;
  std::size_t pos_ = 0;
};

// The error of an argument that is no flag of the command: "unknown option {}".
LirkError unknown_option(std::string_view arg);

// ---- Flag tables ---------------------------------------------------------------

// A flag with its own way of reading: it gets the cursor after the flag and
// takes what it needs.
using FlagAction = std::function<Result<void>(ArgCursor&)>;

// Where a flag puts its value. The kind of target gives the flag's kind:
//   bool                        a switch (no value); sets true
//   std::string, optional<...>  a text value; the last one wins
//   std::vector<std::string>    a text value appended on every use
//   std::uint64_t, optional<..> an unsigned 64-bit integer
//   std::uint8_t                an unsigned integer up to 255
//   double, optional<double>    a float
//   FlagAction                  the action runs
using FlagTarget =
    std::variant<bool*, std::string*, std::optional<std::string>*, std::vector<std::string>*, std::uint64_t*,
                 std::optional<std::uint64_t>*, std::uint8_t*, double*, std::optional<double>*, FlagAction>;

struct Flag {
  Flag(std::string_view flag_name, FlagTarget flag_target, std::string_view flag_alias = {})
      : name(flag_name), target(std::move(flag_target)), alias(flag_alias) {}

  std::string_view name;   // the long name; messages name the flag by it
  FlagTarget target;
  std::string_view alias;  // another spelling ("-i"), reported by `name`; may be empty
};

// Called with an argument that is in no table row; the cursor stands after it.
using FlagFallback = std::function<Result<void>(ArgCursor&, const std::string&)>;

// Scans all of `args` by the table. Without a fallback an unknown argument is
// "unknown option {}". Stops at the first error.
Result<void> scan_flags(std::span<const std::string> args, std::span<const Flag> flags,
                        const FlagFallback& fallback = {});

// ---- Output --------------------------------------------------------------------

// A JSON result as a command prints it: compact with --compact, else indented
// by two spaces; no line feed at the end.
std::string json_output_text(const json::JsonValue& value, bool compact);

// ---- Files ---------------------------------------------------------------------

using io::check_file_name;
using io::os_error;
using io::read_file;
using io::read_file_bytes;
using io::write_output_file;

// Without an output path: the text itself (it becomes standard output).
// With one: the text, plus a line feed when it is empty or does not end with
// one, replaces the file's content, and the result is the empty text. The new
// content is written to a fresh file beside the target and put in its place
// once whole, so a failed write, or the death of the process, leaves the old
// file as it was; a symbolic link is followed to the file it names, and an
// existing file keeps its mode, owner and group. Targets that are not regular
// files (a pipe or socket behind /dev/stdout, a FIFO, a terminal) are written
// in place (io::write_output_file).
Result<std::string> write_file_or_return(std::string text, const std::optional<std::string>& output);

}  // namespace lirk::cli
