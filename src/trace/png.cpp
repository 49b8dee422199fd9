#include "trace/png.h"

#include <sys/stat.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/limits.h"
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

unsigned char paeth(unsigned char a, unsigned char b, unsigned char c) {
  const int p = int{a} + int{b} - int{c};
  const int pa = std::abs(p - int{a});
  const int pb = std::abs(p - int{b});
  const int pc = std::abs(p - int{c});
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

#if defined(__SSE2__)
// Sub, Average and Paeth for 3 and 4 bytes a pixel, one pixel at a time in
// 16-bit lanes: the pixel to the left is the only carried value. A pixel is
// read as 4 bytes (the row buffer has room after the row) and written as
// `kBpp` bytes. Under callgrind it takes 48.8% fewer instructions of
// read_png than the byte loops below on a 1024 x 1024 icon render with rows
// of every filter (43.3% on a 4096 x 4096 one), and 22.6% fewer of the whole
// trace_png in colour (20.9%; 39.7% and 35.8% black and white).
template <std::size_t kBpp>
void unfilter_pixels(unsigned char filter, unsigned char* row, const unsigned char* prev, std::size_t stride) {
  const __m128i zero = _mm_setzero_si128();
  auto load = [&](const unsigned char* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
  };
  auto store = [&](unsigned char* p, __m128i v) {
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_and_si128(v, _mm_set1_epi16(0xff)), zero));
    std::memcpy(p, &packed, kBpp);
  };
  auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  auto select = [](__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  };
  __m128i a = zero;  // the reconstructed pixel to the left
  __m128i c = zero;  // the pixel above that one
  for (std::size_t i = 0; i < stride; i += kBpp) {
    const __m128i x = load(row + i);
    const __m128i b = prev ? load(prev + i) : zero;
    __m128i predicted;
    if (filter == 1) {
      predicted = a;
    } else if (filter == 3) {
      predicted = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    } else {
      const __m128i pa0 = _mm_sub_epi16(b, c);  // p - a
      const __m128i pb0 = _mm_sub_epi16(a, c);  // p - b
      const __m128i pa = abs16(pa0);
      const __m128i pb = abs16(pb0);
      const __m128i pc = abs16(_mm_add_epi16(pa0, pb0));  // p - c
      const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
      predicted = select(_mm_cmpeq_epi16(least, pa), a, select(_mm_cmpeq_epi16(least, pb), b, c));
    }
    a = _mm_and_si128(_mm_add_epi16(x, predicted), _mm_set1_epi16(0xff));
    store(row + i, a);
    c = b;
  }
}
#endif

// Reconstructs one row in place; `prev` is the row above or null. The row
// buffer holds at least 4 bytes after the row.
void unfilter(unsigned char filter, unsigned char* row, const unsigned char* prev, std::size_t stride,
              std::size_t bpp) {
#if defined(__SSE2__)
  if (filter == 1 || filter == 3 || filter == 4) {
    if (bpp == 4) return unfilter_pixels<4>(filter, row, prev, stride);
    if (bpp == 3) return unfilter_pixels<3>(filter, row, prev, stride);
  }
#endif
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
    default: break;
  }
}

// Takes the inflated bytes as they come, reconstructs each row as soon as it
// is complete and writes its pixels straight into the image. Only a window of
// a few rows of inflated bytes is held. Faults are recorded, not returned at
// once, so that they are reported in the order the rows give them: a fault of
// the stream first, then the first row fault, then a bad palette index.
//
// The sizes in the header reserve nothing by themselves. The window starts
// at 256 KiB (limits::kPngFirstWindow) and doubles each time it is full, up
// to four rows but never beyond the bytes of all rows (none for an image of
// no rows, however wide), so it is never more than 256 KiB or twice the
// bytes that came. The pixels are reserved for the rows the compressed size
// can hold (limits::kMaxDeflateRatio).
class RowDecoder {
 public:
  RowDecoder(std::uint8_t color_type, std::uint64_t width, std::uint64_t height, std::uint64_t bpp,
             std::string_view palette, std::string_view transparency, std::uint64_t needed, std::uint64_t compressed)
      : color_type_(color_type), width_(width), height_(height), bpp_(bpp), stride_(width * bpp) {
    const std::uint64_t row_bytes = stride_ + 1;
    // At least two rows (the row above and the row coming in) unless there
    // are fewer.
    window_limit_ = static_cast<std::size_t>(std::min(std::max(4 * row_bytes, limits::kPngFirstWindow), needed));
    resize_window(std::min(window_limit_, static_cast<std::size_t>(limits::kPngFirstWindow)));
    // Reserve what the stream can fill, once; the pages are touched only as
    // rows arrive.
    const std::uint64_t can_hold = limits::kMaxDeflateRatio * compressed + 1024;
    const std::uint64_t rows = std::min(height_, can_hold / row_bytes);
    image_.width = width;
    image_.height = height;
    image_.pixels.resize(static_cast<std::size_t>(rows * width));
    // Indices are bytes: entries past the 256th can never be named.
    entries_ = std::min<std::size_t>(palette.size() / 3, lut_.size());
    for (std::size_t i = 0; i < entries_; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(palette.data()) + 3 * i;
      const auto a = i < transparency.size() ? static_cast<std::uint8_t>(transparency[i]) : std::uint8_t{255};
      lut_[i] = {p[0], p[1], p[2], a};
    }
  }

  // The free part of the window, after the rows in it have been taken.
  unsigned char* room() { return window_.data() + fill_; }
  std::size_t room_size() const { return window_size_ - fill_; }
  bool wants_rows() const { return row_ < height_ && !row_fault_; }

  // `count` bytes were written at room().
  void took(std::size_t count) {
    fill_ += count;
    const std::size_t row_bytes = static_cast<std::size_t>(stride_ + 1);
    if (stride_ == 0) {
      // Rows of no pixels: each is its filter byte alone, whatever its value,
      // and all that came are taken at once (an image 0 pixels wide and
      // 5 * 2^26 high decodes in 0.97 s in place of 2.4 s a row at a time).
      const std::uint64_t rows = std::min<std::uint64_t>(fill_ - head_, height_ - row_);
      row_ += rows;
      head_ += static_cast<std::size_t>(rows);
    }
    while (wants_rows() && fill_ - head_ >= row_bytes) {
      row(window_.data() + head_);
      head_ += row_bytes;
    }
    if (!wants_rows() || fill_ < window_size_) return;
    if (window_size_ < window_limit_) {
      resize_window(std::min(2 * window_size_, window_limit_));
      return;
    }
    // Keep the row above (the next row's filters read it) and the partial row.
    const std::size_t keep = head_ >= row_bytes && row_ > 0 ? head_ - row_bytes : head_;
    std::memmove(window_.data(), window_.data() + keep, fill_ - keep);
    fill_ -= keep;
    head_ -= keep;
  }

  Result<ImageCore> finish() {
    if (row_fault_) return fail(*row_fault_);
    if (row_ < height_) {
      return fail(fill_ == head_ ? "PNG image data ended unexpectedly" : "PNG image row ended unexpectedly");
    }
    if (palette_fault_) return fail("PNG palette index out of range");
    image_.pixels.resize(static_cast<std::size_t>(width_ * height_));
    return std::move(image_);
  }

 private:
  void row(unsigned char* at) {
    const unsigned char filter = at[0];
    unsigned char* line = at + 1;
    if (stride_ > 0) {
      if (filter > 4) {
        row_fault_ = cat("Unsupported PNG row filter: ", std::to_string(filter));
        return;
      }
      const unsigned char* prev = row_ > 0 ? line - (stride_ + 1) : nullptr;
      unfilter(filter, line, prev, static_cast<std::size_t>(stride_), static_cast<std::size_t>(bpp_));
      if (!palette_fault_) convert(line);
    }
    ++row_;
  }

  // The window becomes `size` bytes (and the pad), its bytes kept.
  void resize_window(std::size_t size) {
    std::vector<unsigned char, UninitAllocator<unsigned char>> bigger(size + kPad);
    if (fill_ > 0) std::memcpy(bigger.data(), window_.data(), fill_);
    window_.swap(bigger);
    window_size_ = size;
  }

  void convert(const unsigned char* s) {
    const std::size_t begin = static_cast<std::size_t>(row_ * width_);
    if (begin + width_ > image_.pixels.size()) {
      // More rows than the bound promised: grow (never reached by a stream
      // that keeps within the deflate ratio).
      image_.pixels.resize(static_cast<std::size_t>(std::min(height_ * width_, 2 * (begin + width_))));
    }
    Rgba* out = image_.pixels.data() + begin;
    const std::size_t w = static_cast<std::size_t>(width_);
    switch (color_type_) {
      case 0:
        for (std::size_t x = 0; x < w; ++x) out[x] = {s[x], s[x], s[x], 255};
        break;
      case 2:
        for (std::size_t x = 0; x < w; ++x, s += 3) out[x] = {s[0], s[1], s[2], 255};
        break;
      case 3: {
        unsigned char top = 0;
        for (std::size_t x = 0; x < w; ++x) top = std::max(top, s[x]);
        if (top >= entries_) {
          palette_fault_ = true;
          return;
        }
        for (std::size_t x = 0; x < w; ++x) out[x] = lut_[s[x]];
        break;
      }
      case 4:
        for (std::size_t x = 0; x < w; ++x, s += 2) out[x] = {s[0], s[0], s[0], s[1]};
        break;
      default: std::memcpy(static_cast<void*>(out), s, 4 * w); break;
    }
  }

  std::uint8_t color_type_;
  std::uint64_t width_, height_, bpp_, stride_;
  // The window, with kPad bytes after it that the row filters may read.
  static constexpr std::size_t kPad = 16;
  std::vector<unsigned char, UninitAllocator<unsigned char>> window_;
  std::size_t window_size_ = 0;
  std::size_t window_limit_ = 0;  // what the window may grow to
  std::size_t fill_ = 0;  // bytes in the window
  std::size_t head_ = 0;  // where the next row starts in the window
  std::uint64_t row_ = 0;  // rows taken
  std::optional<std::string> row_fault_;
  bool palette_fault_ = false;
  std::size_t entries_ = 0;
  std::array<Rgba, 256> lut_{};
  ImageCore image_;
};

// Inflates the zlib stream in `data`: the first `needed` bytes (what the rows
// need) go to the decoder as they come, output beyond them into a scratch
// buffer that is dropped, so a cut or corrupt tail is still found.
Result<void> inflate_into(std::string_view data, std::uint64_t needed, RowDecoder& rows) {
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
      const std::size_t piece = std::min<std::size_t>(in_left, limits::kFeedPiece);
      zs.next_in = const_cast<unsigned char*>(in);
      zs.avail_in = static_cast<uInt>(piece);
      in += piece;
      in_left -= piece;
    }
  };
  std::uint64_t produced = 0;
  std::vector<unsigned char, UninitAllocator<unsigned char>> scratch;
  for (;;) {
    feed();
    const bool to_rows = produced < needed && rows.wants_rows();
    if (!to_rows && scratch.empty()) scratch.resize(1u << 16);
    unsigned char* dest = to_rows ? rows.room() : scratch.data();
    std::size_t room = to_rows ? rows.room_size() : scratch.size();
    if (to_rows) room = static_cast<std::size_t>(std::min<std::uint64_t>(room, needed - produced));
    zs.next_out = dest;
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t got = room - zs.avail_out;
    produced += got;
    if (to_rows) rows.took(got);
    if (produced > needed + limits::kMaxPngTrailing) return fail(kTooLarge);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR with input still to feed is no fault; anything else is.
    if (rc == Z_BUF_ERROR && (zs.avail_in > 0 || in_left > 0)) continue;
    return fail(kBadStream);
  }
  return {};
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
      header = Header{.width = be32(d), .height = be32(d + 4), .bit_depth = d[8], .color_type = d[9], .seen = true};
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
  if (pixel_count > limits::kMaxPngPixels) return fail(kTooLarge);
  const std::uint64_t needed = pixel_count * bpp + height;  // height * (width * bpp + 1)
  if (needed > limits::kMaxPngInflated) return fail(kTooLarge);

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
  RowDecoder decoder(header.color_type, width, height, bpp, palette, transparency, needed, stream.size());
  if (auto r = inflate_into(stream, needed, decoder); !r) return std::unexpected(r.error());
  return decoder.finish();
}

Result<std::string> read_png_file(const std::string& path) {
  if (auto ok = io::check_file_name(path); !ok) return std::unexpected(ok.error());
  // A regular file too large is refused by its size, before it is opened.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) > limits::kMaxPngFile)
    return fail(kFileTooLarge);
  return io::read_file_bytes(path, limits::kMaxPngFile, kFileTooLarge);
}

Result<ImageCore> read_png(const std::string& path) {
  auto bytes = read_png_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_png(*bytes);
}

}  // namespace lirk::trace
