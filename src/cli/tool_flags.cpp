/*
 * Gives the document tools one scan with the -i, -o and --precision rows in front of their own,
 * reads --input as UTF-8 text, and replaces the document text with a step's result only when the
 * step succeeds.
 */
#include "cli/tool_flags.h"

#include <utility>

#include "base/number.h"

namespace lirk::cli {

Result<void> scan_with_files(Args args, FileSettings& files, std::vector<Flag> own) {
  std::vector<Flag> flags{
      {"--input", &files.input, "-i"},
      {"--output", &files.output, "-o"},
      {"--precision", &files.precision},
  };
  for (Flag& f : own) flags.push_back(std::move(f));
  if (auto r = scan_flags(args, flags); !r) return r;
  // The precision is checked only when given.
  if (files.precision) return check_decimals(*files.precision, "--precision");
  return {};
}

Result<std::string> read_input(const FileSettings& files) {
  if (!files.input) return fail("--input is required");
  return read_file(*files.input);
}

Result<void> apply_step(std::string& svg, Result<std::string>&& step) {
  if (!step) return std::unexpected(step.error());
  svg = std::move(*step);
  return {};
}

}  // namespace lirk::cli
