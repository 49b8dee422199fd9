// What the document tool commands (sanitize, viewbox, convert) share: the
// input, output and precision flags, the reading of the input, and the steps
// that each replace the document text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/args.h"
#include "cli/commands.h"

namespace lirk::cli {

// The input and output files and the precision that all three share.
struct FileSettings {
  std::optional<std::string> input, output;
  std::optional<std::uint64_t> precision;
};

// The scan with the shared rows in front of the command's own; the
// precision is checked after the scan.
Result<void> scan_with_files(Args args, FileSettings& files, std::vector<Flag> own);

// The text of --input; "--input is required" without it.
Result<std::string> read_input(const FileSettings& files);

// One step of a command: the text becomes the step's result.
Result<void> apply_step(std::string& svg, Result<std::string>&& step);

}  // namespace lirk::cli
