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

// Images with more pixels than this are refused ("PNG image is too large"),
// and so is image data whose rows (filter bytes included) would need more
// inflated bytes than kMaxPngInflated, or whose zlib stream goes on for more
// than kMaxPngTrailing bytes after the last row.
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kMaxPngInflated = 5 * kMaxPngPixels;
inline constexpr std::uint64_t kMaxPngTrailing = std::uint64_t{1} << 28;
// Files larger than this are not read ("PNG file is too large").
inline constexpr std::uint64_t kMaxPngFile = std::uint64_t{1} << 30;

// True when `bytes` begins with the PNG signature.
inline bool has_png_signature(std::string_view bytes) { return bytes.substr(0, 8) == kPngSignature; }

// Decodes a whole PNG file held in memory.
Result<ImageCore> decode_png(std::string_view bytes);

// The bytes of the PNG file at `path`. Only regular files (and directories,
// whose read fails) are opened; anything else fails with the system's text of
// EINVAL, a file above kMaxPngFile with "PNG file is too large".
Result<std::string> read_png_file(const std::string& path);

// Reads the file at `path` whole and decodes it; a read failure is the
// system's message without the file name.
Result<ImageCore> read_png(const std::string& path);

}  // namespace lirk::trace
