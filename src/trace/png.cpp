#include "trace/png.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/files.h"

namespace lirk::trace {

namespace {

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  std::uint8_t color_type = 0;
  bool seen = false;
};

std::uint64_t bytes_per_pixel(std::uint8_t color_type) {
  switch (color_type) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

const char* const kTooLarge = "PNG image is too large";
const char* const kFileTooLarge = "PNG file is too large";
const char* const kBadStream = "Could not decompress PNG image data";

// Inflates the zlib stream in `data` into `out`, keeping at most `limit`
// bytes (what the rows need); `out` grows with what the stream yields, so a
// header that promises a large image costs nothing until its data arrives.
// Output beyond `limit` is inflated into a scratch buffer and dropped, so a
// cut or corrupt tail is still found.
Result<void> inflate_rows(std::string_view data, std::uint64_t limit, std::vector<unsigned char>& out) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return fail(kBadStream);
  struct Guard {
    z_stream* s;
    ~Guard() { inflateEnd(s); }
  } guard{&zs};
  // zlib counts input in 32-bit units; a longer input is fed in pieces.
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t in_left = data.size();
  auto feed = [&] {
    if (zs.avail_in == 0 && in_left > 0) {
      const std::size_t piece = std::min<std::size_t>(in_left, 1u << 30);
      zs.next_in = const_cast<unsigned char*>(in);
      zs.avail_in = static_cast<uInt>(piece);
      in += piece;
      in_left -= piece;
    }
  };
  std::size_t produced = 0;
  std::uint64_t dropped = 0;
  unsigned char scratch[16384];
  for (;;) {
    feed();
    if (produced == out.size() && produced < limit) {
      const std::uint64_t grown = std::max<std::uint64_t>(2 * produced, 1u << 16);
      out.resize(static_cast<std::size_t>(std::min(limit, grown)));
    }
    const bool to_rows = produced < out.size();
    unsigned char* dest = to_rows ? out.data() + produced : scratch;
    const std::size_t room = to_rows ? std::min<std::size_t>(out.size() - produced, 1u << 30) : sizeof scratch;
    zs.next_out = dest;
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t got = room - zs.avail_out;
    if (to_rows) {
      produced += got;
    } else {
      dropped += got;
      if (dropped > kMaxPngTrailing) return fail(kTooLarge);
    }
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR with input still to feed is no fault; anything else is.
    if (rc == Z_BUF_ERROR && (zs.avail_in > 0 || in_left > 0)) continue;
    return fail(kBadStream);
  }
  out.resize(produced);
  return {};
}

unsigned char paeth(unsigned char a, unsigned char b, unsigned char c) {
  const int p = int{a} + int{b} - int{c};
  const int pa = std::abs(p - int{a});
  const int pb = std::abs(p - int{b});
  const int pc = std::abs(p - int{c});
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Reconstructs one row in place; `prev` is the row above or null.
void unfilter(unsigned char filter, unsigned char* row, const unsigned char* prev, std::size_t stride,
              std::size_t bpp) {
  switch (filter) {
    case 1:
      for (std::size_t i = bpp; i < stride; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
      break;
    case 2:
      if (prev) {
        for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<unsigned char>(row[i] + prev[i]);
      }
      break;
    case 3:
      for (std::size_t i = 0; i < stride; ++i) {
        const unsigned left = i >= bpp ? row[i - bpp] : 0;
        const unsigned up = prev ? prev[i] : 0;
        row[i] = static_cast<unsigned char>(row[i] + ((left + up) >> 1));
      }
      break;
    case 4:
      for (std::size_t i = 0; i < stride; ++i) {
        const unsigned char left = i >= bpp ? row[i - bpp] : 0;
        const unsigned char up = prev ? prev[i] : 0;
        const unsigned char corner = prev && i >= bpp ? prev[i - bpp] : 0;
        row[i] = static_cast<unsigned char>(row[i] + paeth(left, up, corner));
      }
      break;
    default:
      break;
  }
}

}  // namespace

Result<ImageCore> decode_png(std::string_view bytes) {
  if (!has_png_signature(bytes)) return fail("Input is not a PNG file");
  if (bytes.size() < 16) return fail("PNG is missing IHDR");
  const auto* file = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::uint64_t size = bytes.size();

  Header header;
  std::string_view palette;  // the raw PLTE data
  std::string_view transparency;
  std::vector<std::string_view> idat;
  std::uint64_t idat_size = 0;

  std::uint64_t p = 8;
  while (size - p >= 8) {
    const std::uint64_t length = be32(file + p);
    if (p + 8 + length > size) return fail("PNG chunk length exceeds file size");
    const std::string_view type = bytes.substr(p + 4, 4);
    const std::string_view data = bytes.substr(p + 8, length);
    if (type == "IHDR") {
      if (length != 13) return fail("PNG IHDR has invalid length");
      const auto* d = file + p + 8;
      if (d[10] != 0 || d[11] != 0 || d[12] != 0) return fail("Only non-interlaced standard PNG files are supported");
      header = Header{be32(d), be32(d + 4), d[8], d[9], true};
    } else if (type == "PLTE") {
      palette = data;
    } else if (type == "tRNS") {
      transparency = data;
    } else if (type == "IDAT") {
      idat.push_back(data);
      idat_size += length;
    } else if (type == "IEND") {
      break;
    }
    p += 8 + length + 4;
    if (p > size) break;
  }

  if (!header.seen) return fail("PNG is missing IHDR");
  if (header.bit_depth != 8) return fail("Only 8-bit PNG files are supported");
  const std::uint64_t bpp = bytes_per_pixel(header.color_type);
  if (bpp == 0) return fail(cat("Unsupported PNG color type: ", std::to_string(header.color_type)));

  const std::uint64_t width = header.width;
  const std::uint64_t height = header.height;
  const std::uint64_t pixel_count = width * height;  // both below 2^32: no overflow
  if (pixel_count > kMaxPngPixels) return fail(kTooLarge);
  const std::uint64_t stride = width * bpp;
  const std::uint64_t needed = pixel_count * bpp + height;  // height * (stride + 1)
  if (needed > kMaxPngInflated) return fail(kTooLarge);

  // One zlib stream over all IDAT data in file order; joined only when split.
  std::string joined;
  std::string_view stream;
  if (idat.size() == 1) {
    stream = idat.front();
  } else {
    joined.reserve(idat_size);
    for (std::string_view piece : idat) joined.append(piece);
    stream = joined;
  }
  std::vector<unsigned char> raw;
  if (auto r = inflate_rows(stream, needed, raw); !r) return std::unexpected(r.error());
  std::string().swap(joined);

  std::uint64_t pos = 0;
  const unsigned char* prev = nullptr;
  for (std::uint64_t row = 0; row < height; ++row) {
    if (pos >= raw.size()) return fail("PNG image data ended unexpectedly");
    if (raw.size() - pos < stride + 1) return fail("PNG image row ended unexpectedly");
    const unsigned char filter = raw[pos];
    unsigned char* line = raw.data() + pos + 1;
    if (stride > 0) {
      if (filter > 4) return fail(cat("Unsupported PNG row filter: ", std::to_string(filter)));
      unfilter(filter, line, prev, stride, bpp);
    }
    prev = line;
    pos += stride + 1;
  }

  ImageCore image;
  image.width = width;
  image.height = height;
  image.pixels.resize(pixel_count);
  const std::size_t entries = palette.size() / 3;
  const auto* pal = reinterpret_cast<const unsigned char*>(palette.data());
  const auto* alpha = reinterpret_cast<const unsigned char*>(transparency.data());
  Rgba* out = image.pixels.data();
  for (std::uint64_t row = 0; row < height; ++row) {
    const unsigned char* s = raw.data() + row * (stride + 1) + 1;
    switch (header.color_type) {
      case 0:
        for (std::uint64_t x = 0; x < width; ++x) *out++ = {s[x], s[x], s[x], 255};
        break;
      case 2:
        for (std::uint64_t x = 0; x < width; ++x, s += 3) *out++ = {s[0], s[1], s[2], 255};
        break;
      case 3:
        for (std::uint64_t x = 0; x < width; ++x) {
          const std::size_t i = s[x];
          if (i >= entries) return fail("PNG palette index out of range");
          *out++ = {pal[3 * i], pal[3 * i + 1], pal[3 * i + 2],
                    static_cast<std::uint8_t>(i < transparency.size() ? alpha[i] : 255)};
        }
        break;
      case 4:
        for (std::uint64_t x = 0; x < width; ++x, s += 2) *out++ = {s[0], s[0], s[0], s[1]};
        break;
      default:
        if (stride > 0) std::memcpy(static_cast<void*>(out), s, stride);  // no copy for an empty row
        out += width;
        break;
    }
  }
  return image;
}

Result<std::string> read_png_file(const std::string& path) {
  // Devices, pipes and sockets are refused: they may never end or block.
  if (auto ok = io::check_file_name(path); !ok) return std::unexpected(ok.error());
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxPngFile)
    return fail(kFileTooLarge);
  auto bytes = io::read_regular_file_bytes(path);
  if (bytes && bytes->size() > kMaxPngFile) return fail(kFileTooLarge);
  return bytes;
}

Result<ImageCore> read_png(const std::string& path) {
  auto bytes = read_png_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_png(*bytes);
}

}  // namespace lirk::trace
