// File access for every subsystem: whole files read as bytes or UTF-8 text
// and written whole, failures as "{description} (os error {number})".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace lirk::io {

// The error text of a failed system call: "{description} (os error {number})".
LirkError os_error(int number);

// Refuses a file name holding a NUL character, before anything is opened.
Result<void> check_file_name(std::string_view path);

// The whole file as bytes. Fails with the system's message, without the file
// name.
Result<std::string> read_file_bytes(const std::string& path);

// The whole file as UTF-8 text. Fails with the system's message, "Input file
// is too large" beyond limits::kMaxTextFile bytes (without reading, or holding, more
// than one byte past it), or "stream did not contain valid UTF-8".
Result<std::string> read_file(const std::string& path);

// As read_file_bytes / read_file, for names whose content must be stored
// data: a device, pipe or socket is refused with "Invalid argument (os error
// 22)" (it may never end, or block) without waiting on it; a directory fails
// as the read names it. The text form has read_file's size limit.
Result<std::string> read_regular_file_bytes(const std::string& path);
Result<std::string> read_regular_file(const std::string& path);

// Writes `text` to `path`, plus a line feed when the text is empty or does
// not end with one. The new content goes to a fresh file beside the target
// and is renamed over it, so a failed write leaves the old file as it was; a
// symbolic link is followed to the file it names, and an existing file keeps
// its permission bits. Targets that are not regular files (a device, a pipe)
// are written in place. When the fresh file cannot be made (a folder that
// takes no new entries), the write fails with the system's message and the
// target stays as it was: writing it in place could leave it cut short.
Result<void> write_output_file(std::string_view text, const std::string& path);

}  // namespace lirk::io
