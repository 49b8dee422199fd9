// The command-line engine: one command line in, an exit code and the texts
// for standard output and standard error out. It prints nothing and never
// fails; every failure becomes an exit code and a standard-error text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lirk::cli {

struct CliResult {
  std::int32_t code = 0;    // 0 success, help, version; 1 failed command or invalid document; 2 no command
  std::string stdout_text;  // empty on failure and when the output went to a file
  std::string stderr_text;  // empty on success, help and version
};

// Runs the command line `args` (the arguments after the program name). An
// allocation failure is exit code 1 with "memory allocation failed".
CliResult cli_run(std::span<const std::string> args);

}  // namespace lirk::cli
