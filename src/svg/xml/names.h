// XML names: which texts the reader takes as names. Which characters XML can
// hold is base/xml_text.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/xml_text.h"

namespace lirk::svg {

// True when the reader takes `name` as the name of an element or attribute:
// an XML 1.0 name in the character classes of the fourth edition (no
// characters beyond U+FFFF), with at most one colon, neither first nor last.
bool is_xml_name(std::string_view name);

// What the writer asks of names, one look per name.

// The classes of bytes in ASCII names: 1 may start a name, 2 may only follow,
// 3 the colon; 0 for every other byte, those beyond ASCII included.
struct NameByteTable {
  unsigned char k[256] = {};
  constexpr NameByteTable() {
    for (int c = 'a'; c <= 'z'; ++c) k[c] = 1;
    for (int c = 'A'; c <= 'Z'; ++c) k[c] = 1;
    k['_'] = 1;
    for (int c = '0'; c <= '9'; ++c) k[c] = 2;
    k['-'] = k['.'] = 2;
    k[':'] = 3;
  }
};
inline constexpr NameByteTable kNameBytes;

// Whether a name is an XML name (see is_xml_name) and where its first colon
// is.
struct NameScan {
  bool valid;
  std::size_t colon;  // npos when there is none
};
// scan_name for any name: by the general test of each part.
NameScan scan_general_name(std::string_view name);

// One pass over a name in ASCII, as most are; other names take the general
// way. Inline: the writer asks it of every attribute name it writes.
inline NameScan scan_name(std::string_view name) {
  std::size_t colon = std::string_view::npos;
  const unsigned char* const s = reinterpret_cast<const unsigned char*>(name.data());
  const std::size_t n = name.size();
  // The first byte of the name, and of its local part after a colon, must
  // start a name; the rest may be any name byte.
  std::size_t i = 0;
  while (i < n && kNameBytes.k[s[i]] == 1) {
    ++i;
    while (i < n && kNameBytes.k[s[i]] - 1u < 2u) ++i;
    if (i == n) return {true, colon};
    if (kNameBytes.k[s[i]] != 3 || colon != std::string_view::npos) break;
    colon = i++;
  }
  return scan_general_name(name);
}

// Whether `s` is an XML name without colons.
bool is_ncname(std::string_view s);

}  // namespace lirk::svg
