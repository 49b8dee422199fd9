// Cutting style texts into their declarations: at each ";" and first ":"
// that stands outside strings, comments, escapes and parentheses, as the CSS
// lexer (svg/facts/css_lexer.h) reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/ascii.h"
#include "svg/facts/css_lexer.h"

namespace lirk::svg {

// The pieces of a style text as for_each_declaration (svg/css/declarations.h) cuts it, one by one:
//   StylePieces pieces(style);
//   while (pieces.next()) { ... pieces.from(), pieces.colon(), pieces.end() ... }
// A piece is the text's [from, end), and colon is the place in the text of
// its first ":" that cuts (npos when it has none). spaced() is false only
// when no byte of the piece may be white space or begin a comment, so that
// nothing in it needs trimming. The text must outlive the object.
//
// While no byte opens a string, comment or escape, every ";" and ":" outside
// parentheses cuts: the text is taken sixteen bytes at a time, and only the
// bytes that matter are visited, from a bit mask. From the start of the
// piece that holds another such byte on (at a cut nothing is open, so it may
// start anew there), each piece is cut by css_find: its end at the next ";",
// then its first ":" within it. The masks made with SSE2 in place of the
// plain loop (load()): measured with callgrind inside optimize_svg, one pass
// of the default preset over Tango and a quarter of Breeze, 1812.5M
// instructions in place of 1962.8M (7.7% fewer); the cut of the 2.2 MB of
// style texts of Tango, a quarter of Breeze and Adwaita takes 1.4 ms in
// place of 5.1 ms.
class StylePieces {
 public:
  explicit StylePieces(std::string_view style) : data_(style.data()), size_(style.size()) {
    if (size_ > 0) load();
  }

  bool next() {
    if (done_) return false;
    from_ = next_from_;
    colon_ = std::string_view::npos;
    if (!general_) {
      for (;;) {
        while (bits_ == 0) {
          base_ += 16;
          if (base_ >= size_) {
            end_ = size_;
            done_ = true;
            return true;
          }
          load();
        }
        const std::size_t i = base_ + static_cast<std::size_t>(__builtin_ctz(bits_));
        bits_ &= bits_ - 1;
        const char c = data_[i];
        if (c == ';') {
          if (depth_ == 0) {
            end_ = i;
            next_from_ = i + 1;
            return true;
          }
        } else if (c == ':') {
          if (depth_ == 0 && colon_ == std::string_view::npos) colon_ = i;
        } else if (c == '(') {
          ++depth_;
        } else if (c == ')') {
          if (depth_ > 0) --depth_;
        } else {
          general_ = true;
          spaced_end_ = SIZE_MAX;  // the general cut does not tell
          break;
        }
      }
    }
    const std::string_view text(data_, size_);
    const std::optional<std::size_t> semicolon = css_find(text, from_, ";");
    end_ = semicolon.value_or(size_);
    done_ = !semicolon;
    next_from_ = end_ + 1;
    colon_ = css_find(text.substr(0, end_), from_, ":").value_or(std::string_view::npos);
    return true;
  }

  std::size_t from() const { return from_; }
  std::size_t colon() const { return colon_; }
  std::size_t end() const { return end_; }
  bool spaced() const { return spaced_end_ > from_; }
  // False when the piece was cut without the lexer: it holds no string,
  // comment or escape.
  bool lexed() const { return general_; }

 private:
  // The masks of the block at base_: in bits_ the bytes of ";", ":", "(",
  // ")" and those that open a string, comment or escape ('"', "'", "/",
  // "\"); in spaced_end_ the end of the last block that holds a byte that
  // may begin or end Unicode white space (below "!" and all from 0x80 on).
  void load() {
    const char* p = data_ + base_;
    unsigned shift = 0;
    char tail[16] = {};
    if (size_ - base_ < 16) {
      if (size_ >= 16) {
        // The last sixteen bytes, with those already seen shifted out.
        shift = static_cast<unsigned>(16 - (size_ - base_));
        p = data_ + size_ - 16;
      } else {
        std::memcpy(tail, data_, size_);  // zeros after the text
        p = tail;
      }
    }
    unsigned cuts;
    unsigned spaces;
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto eq = [](__m128i b, char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
    // ";" and ":" differ in the low bit only, and so do "(" and ")"; with the
    // bit of 8 set, "'" and "/" are the only bytes that read as "/".
    const __m128i low_set = _mm_or_si128(block, _mm_set1_epi8(1));
    const __m128i stops = _mm_or_si128(eq(low_set, ';'), eq(low_set, ')'));
    const __m128i odd = _mm_or_si128(_mm_or_si128(eq(_mm_or_si128(block, _mm_set1_epi8(8)), '/'), eq(block, '"')),
                                     eq(block, '\\'));
    cuts = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stops, odd)));
    // Below "!" as signed bytes: the controls, the space and all of 0x80 on.
    spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8('!'))));
#else
    cuts = spaces = 0;
    for (unsigned k = 0; k < 16; ++k) {
      const char c = p[k];
      const bool notable = c == ';' || c == ':' || c == '(' || c == ')' || c == '"' || c == '\'' || c == '/' ||
                           c == '\\';
      cuts |= unsigned{notable} << k;
      spaces |= unsigned{static_cast<signed char>(c) < '!'} << k;
    }
#endif
    if (size_ < 16) spaces &= (1u << size_) - 1;  // not the zeros after the text
    bits_ = cuts >> shift;
    if ((spaces >> shift) != 0) spaced_end_ = base_ + 16;
  }

  const char* data_;
  std::size_t size_;
  std::size_t base_ = 0;   // the block whose bits are being visited
  unsigned bits_ = 0;      // its bits not yet visited
  std::size_t depth_ = 0;  // parentheses open
  std::size_t spaced_end_ = 0;
  bool general_ = false;
  bool done_ = false;
  std::size_t next_from_ = 0;
  std::size_t from_ = 0;
  std::size_t colon_ = std::string_view::npos;
  std::size_t end_ = 0;
};

// Calls `emit(piece, colon)` for each piece of a style text as
// for_each_declaration cuts it, untrimmed, with the place of its first ":"
// in the piece (npos when it has none), as StylePieces cuts them; an `emit`
// that returns false stops it.
template <class F>
void for_each_style_piece(std::string_view style, F&& emit) {
  for (StylePieces pieces(style); pieces.next();) {
    const std::string_view piece(style.data() + pieces.from(), pieces.end() - pieces.from());
    const std::size_t colon = pieces.colon() == std::string_view::npos ? pieces.colon()
                                                                       : pieces.colon() - pieces.from();
    if constexpr (std::is_same_v<decltype(emit(piece, colon)), bool>) {
      if (!emit(piece, colon)) return;
    } else {
      emit(piece, colon);
    }
  }
}

}  // namespace lirk::svg
