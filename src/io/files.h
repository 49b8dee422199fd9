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

// The whole file as bytes, at most `limit` of them: a longer one fails with
// `too_large` (a regular file from its stated size, without reading; a pipe or
// device once one byte past the limit has come). Otherwise fails with the
// system's message, without the file name.
Result<std::string> read_file_bytes(const std::string& path, std::uint64_t limit, std::string_view too_large);

// The whole file as UTF-8 text. Fails with the system's message, "Input file
// is too large" beyond limits::kMaxTextFile bytes (without reading, or holding, more
// than one byte past it), or "stream did not contain valid UTF-8".
//
// Both read whatever the name leads to, as the kernel opens it: a regular
// file, a pipe, a FIFO (waiting for its writer), a terminal or another device
// (read to its end or its limit); a directory fails as the read names it.
Result<std::string> read_file(const std::string& path);

// Writes `text` to `path`, plus a line feed when the text is empty or does
// not end with one.
//
// A name that leads to something other than a regular file (a pipe or socket
// behind /dev/stdout or /proc/self/fd/N, a FIFO, a terminal, /dev/null) is
// opened for writing and written, as the kernel opens it. So is a regular file
// that the name reaches only through a descriptor's link and no path names
// (a deleted file behind /proc/self/fd/N).
//
// A regular file, or a new one, is replaced whole: the new content goes to a
// fresh file in the target's folder, unnamed while it is written (O_TMPFILE,
// where the file system has it), and is then put in place under the
// target's name, so that a failed write, or the death of the process at any
// moment, leaves the old file as it was and no temporary file behind. A
// symbolic link is followed to the file it names; an existing file keeps its
// mode, and its owner and group where the process may set them; its other
// hard links keep the old content. When the fresh file cannot be made (a
// folder that takes no new entries), the write fails with the system's
// message and the target stays as it was: writing it in place could leave it
// cut short.
Result<void> write_output_file(std::string_view text, const std::string& path);

}  // namespace lirk::io
