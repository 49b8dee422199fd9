// The PNG reader: 8-bit samples, no interlacing, colour types 0, 2, 3, 4 and
// 6, palette transparency only. Chunk CRCs are not checked; ancillary chunks
// other than tRNS are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "trace/image.h"

namespace lirk::trace {

// The eight bytes every PNG file begins with.
inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// True when `bytes` begins with the PNG signature.
inline bool has_png_signature(std::string_view bytes) { return bytes.substr(0, 8) == kPngSignature; }

// Decodes a whole PNG file held in memory, within the bounds
// limits::kMaxPngPixels, kMaxPngInflated and kMaxPngTrailing.
Result<ImageCore> decode_png(std::string_view bytes);

// The bytes of the PNG file at `path`, whatever kind of file it names (a
// pipe, a FIFO, /dev/stdin are read to their end); one of more than
// limits::kMaxPngFile bytes fails with "PNG file is too large".
Result<std::string> read_png_file(const std::string& path);

// Reads the file at `path` whole and decodes it; a read failure is the
// system's message without the file name.
Result<ImageCore> read_png(const std::string& path);

}  // namespace lirk::trace
