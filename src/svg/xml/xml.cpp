// Reading SVG text into the document tree (on libexpat) and writing it back.
#include "svg/xml/xml.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/unicode.h"
#include "json/json.h"
#include "svg/thread_state.h"

namespace lirk::svg {

// ---- Tree ------------------------------------------------------------------

XmlElement::XmlElement() = default;
XmlElement::XmlElement(std::string local_name) : name(std::move(local_name)) {}
XmlElement::XmlElement(XmlElement&&) noexcept = default;

XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this element's subtree: take it out first.
    XmlElement taken(std::move(other));
    std::swap(name, taken.name);
    std::swap(prefix, taken.prefix);
    std::swap(namespaces, taken.namespaces);
    std::swap(attributes, taken.attributes);
    std::swap(children, taken.children);
    std::swap(before, taken.before);
  }
  return *this;
}

XmlElement::~XmlElement() {
  if (children.empty()) return;
  // Frees the subtree without recursion and without allocating (a destructor
  // that allocated could fail once memory has run out). The nodes still to
  // free wait in vectors the tree already owns. `work` is one such list, freed
  // from its back; an element there that still has children hands them over:
  // - when it was the last node of `work`, its children become `work`;
  // - otherwise the rest of `work` is parked under the element, which takes
  //   the place of its own first child, and that child takes the place the
  //   element left in `work`; the element's children become `work`.
  // A parked list thus always stands first in the list above it, so it comes
  // back (by the first rule) once everything after it is freed. Every element
  // hands children over at most twice: linear in the size of the tree.
  std::vector<XmlNode> work = std::move(children);
  while (!work.empty()) {
    XmlElement* e = work.back().element();
    if (!e || e->children.empty()) {
      work.pop_back();
      continue;
    }
    XmlElement holder = std::move(*e);
    work.pop_back();
    std::vector<XmlNode> below = std::move(holder.children);
    if (!work.empty()) {
      work.push_back(std::move(below.front()));  // into the place just freed: no allocation
      holder.children = std::move(work);
      below.front().value.emplace<XmlElement>(std::move(holder));
    }
    work = std::move(below);
  }
}

NsScope::~NsScope() {
  // Scopes that only hold each other (the declarations of a deep document)
  // would otherwise be freed by a recursion as deep as their chain.
  std::shared_ptr<const NsScope> next = std::move(parent);
  while (next && next.use_count() == 1) {
    // The last holder: its parent is taken out before it is freed (scopes
    // are made as mutable objects and only shared as const).
    std::shared_ptr<const NsScope> after = std::move(const_cast<NsScope&>(*next).parent);
    next = std::move(after);
  }
}

const std::string* XmlElement::attr(std::string_view key) const {
  for (const XmlAttribute& a : attributes) {
    if (a.name == key) return &a.value;
  }
  return nullptr;
}

std::string* XmlElement::attr(std::string_view key) {
  for (XmlAttribute& a : attributes) {
    if (a.name == key) return &a.value;
  }
  return nullptr;
}

void XmlElement::set_attr(std::string_view key, std::string value) {
  if (std::string* v = attr(key)) {
    *v = std::move(value);
  } else {
    attributes.push_back({std::string(key), std::move(value)});
  }
}

bool XmlElement::erase_attr(std::string_view key) {
  auto it = std::find_if(attributes.begin(), attributes.end(), [&](const XmlAttribute& a) { return a.name == key; });
  if (it == attributes.end()) return false;
  attributes.erase(it);
  return true;
}

namespace {

// The bindings declared in `scope` and its parents up to (not including)
// `stop`, nearest declaration winning, in ascending byte order of prefix.
std::vector<NsBinding> bindings_between(const NsScope* scope, const NsScope* stop) {
  // Each binding with its distance, so that of one prefix the nearest comes first.
  std::vector<std::pair<const NsBinding*, std::size_t>> all;
  for (; scope && scope != stop; scope = scope->parent.get()) {
    for (const NsBinding& b : scope->own) all.emplace_back(&b, all.size());
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    const int c = a.first->prefix.compare(b.first->prefix);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  std::vector<NsBinding> out;
  out.reserve(all.size());
  for (const auto& [b, distance] : all) {
    if (out.empty() || out.back().prefix != b->prefix) out.push_back(*b);
  }
  return out;
}

}  // namespace

std::vector<NsBinding> bindings_in_force(const NsScope* scope) { return bindings_between(scope, nullptr); }

std::optional<std::string_view> lookup_namespace(const NsScope* scope, std::string_view prefix) {
  for (; scope; scope = scope->parent.get()) {
    for (const NsBinding& b : scope->own) {
      if (b.prefix == prefix) return std::string_view(b.uri);
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> element_namespace(const XmlElement& e) {
  auto uri = lookup_namespace(e.namespaces.get(), e.prefix ? std::string_view(*e.prefix) : std::string_view());
  if (!uri || uri->empty()) return std::nullopt;
  return uri;
}

// ---- Names and characters ------------------------------------------------

namespace {

// The characters beyond ASCII that the reader takes in names (the letters,
// digits, combining characters and extenders of XML 1.0's fourth edition),
// as closed ranges; the unit tests hold them against the reader itself.
struct CharRange {
  char16_t lo, hi;
};
constexpr CharRange kNameStartRanges[] = {
    {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x131}, {0x134, 0x13E}, {0x141, 0x148}, {0x14A, 0x17E}, {0x180, 0x1C3},
    {0x1CD, 0x1F0}, {0x1F4, 0x1F5}, {0x1FA, 0x217}, {0x250, 0x2A8}, {0x2BB, 0x2C1}, {0x386, 0x386}, {0x388, 0x38A},
    {0x38C, 0x38C}, {0x38E, 0x3A1}, {0x3A3, 0x3CE}, {0x3D0, 0x3D6}, {0x3DA, 0x3DA}, {0x3DC, 0x3DC}, {0x3DE, 0x3DE},
    {0x3E0, 0x3E0}, {0x3E2, 0x3F3}, {0x401, 0x40C}, {0x40E, 0x44F}, {0x451, 0x45C}, {0x45E, 0x481}, {0x490, 0x4C4},
    {0x4C7, 0x4C8}, {0x4CB, 0x4CC}, {0x4D0, 0x4EB}, {0x4EE, 0x4F5}, {0x4F8, 0x4F9}, {0x531, 0x556}, {0x559, 0x559},
    {0x561, 0x586}, {0x5D0, 0x5EA}, {0x5F0, 0x5F2}, {0x621, 0x63A}, {0x641, 0x64A}, {0x671, 0x6B7}, {0x6BA, 0x6BE},
    {0x6C0, 0x6CE}, {0x6D0, 0x6D3}, {0x6D5, 0x6D5}, {0x6E5, 0x6E6}, {0x905, 0x939}, {0x93D, 0x93D}, {0x958, 0x961},
    {0x985, 0x98C}, {0x98F, 0x990}, {0x993, 0x9A8}, {0x9AA, 0x9B0}, {0x9B2, 0x9B2}, {0x9B6, 0x9B9}, {0x9DC, 0x9DD},
    {0x9DF, 0x9E1}, {0x9F0, 0x9F1}, {0xA05, 0xA0A}, {0xA0F, 0xA10}, {0xA13, 0xA28}, {0xA2A, 0xA30}, {0xA32, 0xA33},
    {0xA35, 0xA36}, {0xA38, 0xA39}, {0xA59, 0xA5C}, {0xA5E, 0xA5E}, {0xA72, 0xA74}, {0xA85, 0xA8B}, {0xA8D, 0xA8D},
    {0xA8F, 0xA91}, {0xA93, 0xAA8}, {0xAAA, 0xAB0}, {0xAB2, 0xAB3}, {0xAB5, 0xAB9}, {0xABD, 0xABD}, {0xAE0, 0xAE0},
    {0xB05, 0xB0C}, {0xB0F, 0xB10}, {0xB13, 0xB28}, {0xB2A, 0xB30}, {0xB32, 0xB33}, {0xB36, 0xB39}, {0xB3D, 0xB3D},
    {0xB5C, 0xB5D}, {0xB5F, 0xB61}, {0xB85, 0xB8A}, {0xB8E, 0xB90}, {0xB92, 0xB95}, {0xB99, 0xB9A}, {0xB9C, 0xB9C},
    {0xB9E, 0xB9F}, {0xBA3, 0xBA4}, {0xBA8, 0xBAA}, {0xBAE, 0xBB5}, {0xBB7, 0xBB9}, {0xC05, 0xC0C}, {0xC0E, 0xC10},
    {0xC12, 0xC28}, {0xC2A, 0xC33}, {0xC35, 0xC39}, {0xC60, 0xC61}, {0xC85, 0xC8C}, {0xC8E, 0xC90}, {0xC92, 0xCA8},
    {0xCAA, 0xCB3}, {0xCB5, 0xCB9}, {0xCDE, 0xCDE}, {0xCE0, 0xCE1}, {0xD05, 0xD0C}, {0xD0E, 0xD10}, {0xD12, 0xD28},
    {0xD2A, 0xD39}, {0xD60, 0xD61}, {0xE01, 0xE2E}, {0xE30, 0xE30}, {0xE32, 0xE33}, {0xE40, 0xE45}, {0xE81, 0xE82},
    {0xE84, 0xE84}, {0xE87, 0xE88}, {0xE8A, 0xE8A}, {0xE8D, 0xE8D}, {0xE94, 0xE97}, {0xE99, 0xE9F}, {0xEA1, 0xEA3},
    {0xEA5, 0xEA5}, {0xEA7, 0xEA7}, {0xEAA, 0xEAB}, {0xEAD, 0xEAE}, {0xEB0, 0xEB0}, {0xEB2, 0xEB3}, {0xEBD, 0xEBD},
    {0xEC0, 0xEC4}, {0xF40, 0xF47}, {0xF49, 0xF69}, {0x10A0, 0x10C5}, {0x10D0, 0x10F6}, {0x1100, 0x1100},
    {0x1102, 0x1103}, {0x1105, 0x1107}, {0x1109, 0x1109}, {0x110B, 0x110C}, {0x110E, 0x1112}, {0x113C, 0x113C},
    {0x113E, 0x113E}, {0x1140, 0x1140}, {0x114C, 0x114C}, {0x114E, 0x114E}, {0x1150, 0x1150}, {0x1154, 0x1155},
    {0x1159, 0x1159}, {0x115F, 0x1161}, {0x1163, 0x1163}, {0x1165, 0x1165}, {0x1167, 0x1167}, {0x1169, 0x1169},
    {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175}, {0x119E, 0x119E}, {0x11A8, 0x11A8}, {0x11AB, 0x11AB},
    {0x11AE, 0x11AF}, {0x11B7, 0x11B8}, {0x11BA, 0x11BA}, {0x11BC, 0x11C2}, {0x11EB, 0x11EB}, {0x11F0, 0x11F0},
    {0x11F9, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9}, {0x1F00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45},
    {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D}, {0x1F5F, 0x1F7D},
    {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3},
    {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC}, {0x2126, 0x2126}, {0x212A, 0x212B},
    {0x212E, 0x212E}, {0x2180, 0x2182}, {0x3007, 0x3007}, {0x3021, 0x3029}, {0x3041, 0x3094}, {0x30A1, 0x30FA},
    {0x3105, 0x312C}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
};
constexpr CharRange kNameRanges[] = {
    {0xB7, 0xB7}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x131}, {0x134, 0x13E}, {0x141, 0x148}, {0x14A, 0x17E},
    {0x180, 0x1C3}, {0x1CD, 0x1F0}, {0x1F4, 0x1F5}, {0x1FA, 0x217}, {0x250, 0x2A8}, {0x2BB, 0x2C1}, {0x2D0, 0x2D1},
    {0x300, 0x345}, {0x360, 0x361}, {0x386, 0x38A}, {0x38C, 0x38C}, {0x38E, 0x3A1}, {0x3A3, 0x3CE}, {0x3D0, 0x3D6},
    {0x3DA, 0x3DA}, {0x3DC, 0x3DC}, {0x3DE, 0x3DE}, {0x3E0, 0x3E0}, {0x3E2, 0x3F3}, {0x401, 0x40C}, {0x40E, 0x44F},
    {0x451, 0x45C}, {0x45E, 0x481}, {0x483, 0x486}, {0x490, 0x4C4}, {0x4C7, 0x4C8}, {0x4CB, 0x4CC}, {0x4D0, 0x4EB},
    {0x4EE, 0x4F5}, {0x4F8, 0x4F9}, {0x531, 0x556}, {0x559, 0x559}, {0x561, 0x586}, {0x591, 0x5A1}, {0x5A3, 0x5B9},
    {0x5BB, 0x5BD}, {0x5BF, 0x5BF}, {0x5C1, 0x5C2}, {0x5C4, 0x5C4}, {0x5D0, 0x5EA}, {0x5F0, 0x5F2}, {0x621, 0x63A},
    {0x640, 0x652}, {0x660, 0x669}, {0x670, 0x6B7}, {0x6BA, 0x6BE}, {0x6C0, 0x6CE}, {0x6D0, 0x6D3}, {0x6D5, 0x6E8},
    {0x6EA, 0x6ED}, {0x6F0, 0x6F9}, {0x901, 0x903}, {0x905, 0x939}, {0x93C, 0x94D}, {0x951, 0x954}, {0x958, 0x963},
    {0x966, 0x96F}, {0x981, 0x983}, {0x985, 0x98C}, {0x98F, 0x990}, {0x993, 0x9A8}, {0x9AA, 0x9B0}, {0x9B2, 0x9B2},
    {0x9B6, 0x9B9}, {0x9BC, 0x9BC}, {0x9BE, 0x9C4}, {0x9C7, 0x9C8}, {0x9CB, 0x9CD}, {0x9D7, 0x9D7}, {0x9DC, 0x9DD},
    {0x9DF, 0x9E3}, {0x9E6, 0x9F1}, {0xA02, 0xA02}, {0xA05, 0xA0A}, {0xA0F, 0xA10}, {0xA13, 0xA28}, {0xA2A, 0xA30},
    {0xA32, 0xA33}, {0xA35, 0xA36}, {0xA38, 0xA39}, {0xA3C, 0xA3C}, {0xA3E, 0xA42}, {0xA47, 0xA48}, {0xA4B, 0xA4D},
    {0xA59, 0xA5C}, {0xA5E, 0xA5E}, {0xA66, 0xA74}, {0xA81, 0xA83}, {0xA85, 0xA8B}, {0xA8D, 0xA8D}, {0xA8F, 0xA91},
    {0xA93, 0xAA8}, {0xAAA, 0xAB0}, {0xAB2, 0xAB3}, {0xAB5, 0xAB9}, {0xABC, 0xAC5}, {0xAC7, 0xAC9}, {0xACB, 0xACD},
    {0xAE0, 0xAE0}, {0xAE6, 0xAEF}, {0xB01, 0xB03}, {0xB05, 0xB0C}, {0xB0F, 0xB10}, {0xB13, 0xB28}, {0xB2A, 0xB30},
    {0xB32, 0xB33}, {0xB36, 0xB39}, {0xB3C, 0xB43}, {0xB47, 0xB48}, {0xB4B, 0xB4D}, {0xB56, 0xB57}, {0xB5C, 0xB5D},
    {0xB5F, 0xB61}, {0xB66, 0xB6F}, {0xB82, 0xB83}, {0xB85, 0xB8A}, {0xB8E, 0xB90}, {0xB92, 0xB95}, {0xB99, 0xB9A},
    {0xB9C, 0xB9C}, {0xB9E, 0xB9F}, {0xBA3, 0xBA4}, {0xBA8, 0xBAA}, {0xBAE, 0xBB5}, {0xBB7, 0xBB9}, {0xBBE, 0xBC2},
    {0xBC6, 0xBC8}, {0xBCA, 0xBCD}, {0xBD7, 0xBD7}, {0xBE7, 0xBEF}, {0xC01, 0xC03}, {0xC05, 0xC0C}, {0xC0E, 0xC10},
    {0xC12, 0xC28}, {0xC2A, 0xC33}, {0xC35, 0xC39}, {0xC3E, 0xC44}, {0xC46, 0xC48}, {0xC4A, 0xC4D}, {0xC55, 0xC56},
    {0xC60, 0xC61}, {0xC66, 0xC6F}, {0xC82, 0xC83}, {0xC85, 0xC8C}, {0xC8E, 0xC90}, {0xC92, 0xCA8}, {0xCAA, 0xCB3},
    {0xCB5, 0xCB9}, {0xCBE, 0xCC4}, {0xCC6, 0xCC8}, {0xCCA, 0xCCD}, {0xCD5, 0xCD6}, {0xCDE, 0xCDE}, {0xCE0, 0xCE1},
    {0xCE6, 0xCEF}, {0xD02, 0xD03}, {0xD05, 0xD0C}, {0xD0E, 0xD10}, {0xD12, 0xD28}, {0xD2A, 0xD39}, {0xD3E, 0xD43},
    {0xD46, 0xD48}, {0xD4A, 0xD4D}, {0xD57, 0xD57}, {0xD60, 0xD61}, {0xD66, 0xD6F}, {0xE01, 0xE2E}, {0xE30, 0xE3A},
    {0xE40, 0xE4E}, {0xE50, 0xE59}, {0xE81, 0xE82}, {0xE84, 0xE84}, {0xE87, 0xE88}, {0xE8A, 0xE8A}, {0xE8D, 0xE8D},
    {0xE94, 0xE97}, {0xE99, 0xE9F}, {0xEA1, 0xEA3}, {0xEA5, 0xEA5}, {0xEA7, 0xEA7}, {0xEAA, 0xEAB}, {0xEAD, 0xEAE},
    {0xEB0, 0xEB9}, {0xEBB, 0xEBD}, {0xEC0, 0xEC4}, {0xEC6, 0xEC6}, {0xEC8, 0xECD}, {0xED0, 0xED9}, {0xF18, 0xF19},
    {0xF20, 0xF29}, {0xF35, 0xF35}, {0xF37, 0xF37}, {0xF39, 0xF39}, {0xF3E, 0xF47}, {0xF49, 0xF69}, {0xF71, 0xF84},
    {0xF86, 0xF8B}, {0xF90, 0xF95}, {0xF97, 0xF97}, {0xF99, 0xFAD}, {0xFB1, 0xFB7}, {0xFB9, 0xFB9},
    {0x10A0, 0x10C5}, {0x10D0, 0x10F6}, {0x1100, 0x1100}, {0x1102, 0x1103}, {0x1105, 0x1107}, {0x1109, 0x1109},
    {0x110B, 0x110C}, {0x110E, 0x1112}, {0x113C, 0x113C}, {0x113E, 0x113E}, {0x1140, 0x1140}, {0x114C, 0x114C},
    {0x114E, 0x114E}, {0x1150, 0x1150}, {0x1154, 0x1155}, {0x1159, 0x1159}, {0x115F, 0x1161}, {0x1163, 0x1163},
    {0x1165, 0x1165}, {0x1167, 0x1167}, {0x1169, 0x1169}, {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175},
    {0x119E, 0x119E}, {0x11A8, 0x11A8}, {0x11AB, 0x11AB}, {0x11AE, 0x11AF}, {0x11B7, 0x11B8}, {0x11BA, 0x11BA},
    {0x11BC, 0x11C2}, {0x11EB, 0x11EB}, {0x11F0, 0x11F0}, {0x11F9, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9},
    {0x1F00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1F59},
    {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D}, {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE},
    {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4},
    {0x1FF6, 0x1FFC}, {0x20D0, 0x20DC}, {0x20E1, 0x20E1}, {0x2126, 0x2126}, {0x212A, 0x212B}, {0x212E, 0x212E},
    {0x2180, 0x2182}, {0x3005, 0x3005}, {0x3007, 0x3007}, {0x3021, 0x302F}, {0x3031, 0x3035}, {0x3041, 0x3094},
    {0x3099, 0x309A}, {0x309D, 0x309E}, {0x30A1, 0x30FA}, {0x30FC, 0x30FE}, {0x3105, 0x312C}, {0x4E00, 0x9FA5},
    {0xAC00, 0xD7A3},
};

template <std::size_t N>
constexpr bool sorted_apart(const CharRange (&r)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (r[i].lo > r[i].hi || (i > 0 && r[i - 1].hi + 1 >= r[i].lo)) return false;
  }
  return true;
}
static_assert(sorted_apart(kNameStartRanges) && sorted_apart(kNameRanges));

template <std::size_t N>
bool in_ranges(const CharRange (&r)[N], char32_t c) {
  if (c > 0xFFFF) return false;
  const CharRange* it = std::upper_bound(std::begin(r), std::end(r), c, [](char32_t v, const CharRange& x) { return v < x.lo; });
  return it != std::begin(r) && c <= (it - 1)->hi;
}

// ASCII name characters: 1 may start a name, 2 may only follow.
struct NameTable {
  unsigned char k[128] = {};
  constexpr NameTable() {
    for (int c = 'a'; c <= 'z'; ++c) k[c] = 1;
    for (int c = 'A'; c <= 'Z'; ++c) k[c] = 1;
    k['_'] = 1;
    for (int c = '0'; c <= '9'; ++c) k[c] = 2;
    k['-'] = k['.'] = 2;
  }
};
constexpr NameTable kNameChars;

// A name without colons.
bool is_ncname(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      const unsigned char k = kNameChars.k[b];
      if (k == 0 || (i == 0 && k != 1)) return false;
      ++i;
      continue;
    }
    const bool first = i == 0;
    const char32_t c = decode_utf8_strict(s, i);
    if (first ? !in_ranges(kNameStartRanges, c) : !in_ranges(kNameRanges, c)) return false;
  }
  return true;
}

}  // namespace

namespace {

// Whether a name is an XML name (see is_xml_name) and where its first colon
// is, from one pass over an ASCII name; other names take the general way.
struct NameScan {
  bool valid;
  std::size_t colon;  // npos when there is none
};

// The classes of bytes in ASCII names: 1 may start a name, 2 may only follow,
// 3 the colon; 0 for every other byte, those beyond ASCII included.
struct NameByteTable {
  unsigned char k[256] = {};
  constexpr NameByteTable() {
    for (int c = 0; c < 128; ++c) k[c] = kNameChars.k[c];
    k[':'] = 3;
  }
};
constexpr NameByteTable kNameBytes;

NameScan scan_name(std::string_view name) {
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
  // No name in ASCII, or bytes beyond it: the general test decides.
  const std::size_t c = name.find(':');
  const bool valid = c == std::string_view::npos ? is_ncname(name)
                                                 : is_ncname(name.substr(0, c)) && is_ncname(name.substr(c + 1));
  return {valid, c};
}

}  // namespace

bool is_xml_name(std::string_view name) { return scan_name(name).valid; }

// ---- Reading -----------------------------------------------------------------

namespace {

// Separates URI, local name and prefix in the names expat reports; the byte
// never occurs in UTF-8 text.
constexpr char kNameSep = '\xFF';

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// The elements whose character data is drawn as glyphs, white space included.
bool is_text_content(std::string_view local) { return local == "text" || local == "tspan" || local == "textPath"; }

// The namespace URI, local name and prefix of a name as expat reports it:
// "local", "uri\xFFlocal" or "uri\xFFlocal\xFFprefix".
struct SplitName {
  std::string_view uri, local, prefix;
  bool has_prefix = false;
};

SplitName split_name(const XML_Char* raw) {
  // Names in a namespace carry its URI first, often a few dozen bytes: the
  // library's vector scans find the end and the separators.
  SplitName out;
  const std::string_view all(raw);
  const auto* sep = static_cast<const char*>(std::memchr(all.data(), kNameSep, all.size()));
  if (!sep) {
    out.local = all;
    return out;
  }
  const char* const end = all.data() + all.size();
  out.uri = std::string_view(all.data(), static_cast<std::size_t>(sep - all.data()));
  const char* local = sep + 1;
  const auto* sep2 = static_cast<const char*>(std::memchr(local, kNameSep, static_cast<std::size_t>(end - local)));
  if (!sep2) {
    out.local = std::string_view(local, static_cast<std::size_t>(end - local));
    return out;
  }
  out.local = std::string_view(local, static_cast<std::size_t>(sep2 - local));
  out.prefix = std::string_view(sep2 + 1, static_cast<std::size_t>(end - sep2 - 1));
  out.has_prefix = true;
  return out;
}

// Makes the empty string `s` hold `text`, constructing it anew in its place:
// for strings just made empty that costs less than assigning to them.
void make_in_place(std::string& s, std::string_view text) {
  std::destroy_at(&s);
  std::construct_at(&s, text);
}

bool is_predefined_entity(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
}

// One parser per thread is kept between documents: making one costs more
// than reading a small icon. A parser that read a large document is freed
// instead, so what its tables grew to is not held on to.
constexpr std::size_t kKeepParserBelow = std::size_t(1) << 20;

struct ParserSlot {
  XML_Parser parser = nullptr;
  std::uint64_t salt_state = 0;
  ~ParserSlot() {
    if (parser) XML_ParserFree(parser);
  }
};

thread_local ParserSlot tls_parser;

// A ready parser: the kept one reset, or a new one.
XML_Parser take_parser() {
  static const XML_Char kUtf8[] = "UTF-8";
  XML_Parser p = std::exchange(tls_parser.parser, nullptr);
  if (p && XML_ParserReset(p, kUtf8) == XML_TRUE) return p;
  if (p) XML_ParserFree(p);
  return XML_ParserCreateNS(kUtf8, kNameSep);
}

// The hash salt of the next document: a per-thread generator seeded once
// from the system's entropy, in place of one system call per document.
unsigned long next_salt() {
  std::uint64_t& s = tls_parser.salt_state;
  if (s == 0) {
    std::random_device rd;
    s = (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ 0x9E3779B97F4A7C15ull;
  }
  std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<unsigned long>(z | 1);  // never 0, which asks for a fresh salt
}

void give_back_parser(XML_Parser p, std::size_t text_size) {
  if (!p) return;
  if (text_size < kKeepParserBelow && !tls_parser.parser) tls_parser.parser = p;
  else XML_ParserFree(p);
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  ~Reader() { give_back_parser(parser_, text_.size()); }

  Result<XmlElement> run();

 private:
  template <class F>
  void guard(F&& body) {
    try {
      body();
    } catch (...) {
      if (!error_) error_ = std::current_exception();
      XML_StopParser(parser_, XML_FALSE);
    }
  }

  XmlElement* current() { return stack_.empty() ? nullptr : stack_.back(); }
  const NsScope* current_scope() { return stack_.empty() ? nullptr : stack_.back()->namespaces.get(); }

  void flush_text();
  void append(XmlNode node);
  void fault(std::string reason);
  bool check_attribute_entities();

  void on_start(const XML_Char* name, const XML_Char** atts);
  void on_end();
  void on_chars(const XML_Char* s, int len);
  void on_comment(const XML_Char* data);
  void on_pi(const XML_Char* target, const XML_Char* data);
  void on_cdata_start();
  void on_cdata_end();
  void on_ns_start(const XML_Char* prefix, const XML_Char* uri);
  void on_skipped(const XML_Char* name, int is_parameter);
  void on_entity_decl(const XML_Char* name, int is_parameter);

  std::string_view text_;
  XML_Parser parser_ = nullptr;
  XmlElement root_;
  bool have_root_ = false;
  bool done_ = false;
  std::vector<XmlElement*> stack_;
  std::size_t in_text_ = 0;  // open text, tspan and textPath elements
  std::vector<NsBinding> pending_ns_;
  std::string chars_;
  bool in_cdata_ = false;
  std::string cdata_;
  std::unordered_set<std::string> declared_entities_;
  bool entity_check_ = false;  // whether start tags need check_attribute_entities
  std::optional<std::string> fault_;
  std::exception_ptr error_;
};

void Reader::fault(std::string reason) {
  if (fault_) return;
  fault_ = cat("Could not parse SVG: Malformed XML. ", std::to_string(XML_GetCurrentLineNumber(parser_)), ":",
               std::to_string(XML_GetCurrentColumnNumber(parser_) + 1), " ", reason);
  XML_StopParser(parser_, XML_FALSE);
}

void Reader::flush_text() {
  if (chars_.empty()) return;
  // Character data made only of XML white space is dropped, except where it
  // is a glyph: inside text content. The node gets an exact copy; the buffer
  // keeps its room for the next text.
  if (current() && (in_text_ > 0 || !std::all_of(chars_.begin(), chars_.end(), is_xml_space))) {
    current()->children.emplace_back(XmlText{chars_});
  }
  chars_.clear();
}

void Reader::append(XmlNode node) {
  if (XmlElement* e = current()) e->children.push_back(std::move(node));
}

// Expat drops a reference to an undeclared entity inside an attribute value
// without a word when the document names an external subset; such a
// reference is a fault here, as it is in content.
bool Reader::check_attribute_entities() {
  const XML_Index at = XML_GetCurrentByteIndex(parser_);
  const int count = XML_GetCurrentByteCount(parser_);
  if (at < 0 || count <= 0 || static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(count) > text_.size()) {
    return true;  // inside an entity's replacement text: expat checked it
  }
  std::string_view tag = text_.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
  for (std::size_t amp = tag.find('&'); amp != std::string_view::npos; amp = tag.find('&', amp + 1)) {
    const std::size_t semi = tag.find(';', amp);
    if (semi == std::string_view::npos) break;
    std::string_view name = tag.substr(amp + 1, semi - amp - 1);
    if (name.empty() || name[0] == '#' || is_predefined_entity(name)) continue;
    if (declared_entities_.count(std::string(name))) continue;
    fault("undefined entity");
    return false;
  }
  return true;
}

void Reader::on_start(const XML_Char* name, const XML_Char** atts) {
  flush_text();
  if (stack_.empty()) {
    // Expat passes over undeclared entities in attribute values only under a
    // document type declaration, which stands before the root.
    const XML_Index at = XML_GetCurrentByteIndex(parser_);
    entity_check_ = at > 0 && text_.substr(0, std::min(static_cast<std::size_t>(at), text_.size())).find("<!DOCTYPE") !=
                                  std::string_view::npos;
  }
  // Only a tag holding a reference needs the entity check.
  if (entity_check_) {
    const XML_Index at = XML_GetCurrentByteIndex(parser_);
    const int count = XML_GetCurrentByteCount(parser_);
    if (at >= 0 && count > 0 && static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(count) <= text_.size() &&
        std::memchr(text_.data() + at, '&', static_cast<std::size_t>(count)) && !check_attribute_entities()) {
      return;
    }
  }

  // The element is made in its place: the root, or the last child of the
  // innermost open element (whose children stay put while it is open).
  XmlElement* parent = current();
  XmlElement* made;
  if (!parent) {
    made = &root_;
    have_root_ = true;
  } else {
    if (parent->children.empty()) parent->children.reserve(4);
    parent->children.emplace_back(std::in_place_type<XmlElement>);
    made = parent->children.back().element();
  }
  XmlElement& el = *made;
  SplitName n = split_name(name);
  make_in_place(el.name, n.local);
  if (n.has_prefix) el.prefix.emplace(n.prefix);
  if (is_text_content(el.name)) ++in_text_;

  const NsScope* parent_scope = current_scope();
  if (parent) el.namespaces = parent->namespaces;
  if (!pending_ns_.empty()) {
    // An empty default namespace adds nothing where no default is bound.
    std::erase_if(pending_ns_, [&](const NsBinding& b) {
      if (!b.prefix.empty() || !b.uri.empty()) return false;
      auto bound = lookup_namespace(parent_scope, "");
      return !bound || bound->empty();
    });
    if (!pending_ns_.empty()) {
      std::sort(pending_ns_.begin(), pending_ns_.end(),
                [](const NsBinding& a, const NsBinding& b) { return a.prefix < b.prefix; });
      auto scope = std::make_shared<NsScope>();
      scope->parent = el.namespaces;
      scope->own = std::move(pending_ns_);
      el.namespaces = std::move(scope);
    }
    pending_ns_.clear();
  }

  // Attributes are keyed by their local name when they are in no namespace
  // or in XLink's (xlink:href is href), and by the name as written, prefix
  // and all, in any other namespace (inkscape:label is not label, xml:space
  // not space). Names of one tag differ in namespace or local name, so only
  // an XLink attribute and one in no namespace can meet under one key: of
  // href and xlink:href the plain href wins, in its own place, as in SVG 2;
  // of any other such pair the later value wins in the place of the first.
  std::size_t count = 0;
  while (atts[count]) count += 2;
  el.attributes.reserve(count / 2);
  // For many attributes an index by name; its keys view the stored names,
  // which stay put because the vector was reserved up front.
  std::unordered_map<std::string_view, std::size_t> index;
  const bool many = count / 2 > 16;
  std::string qualified;
  std::size_t xlink_href = std::string_view::npos;  // where an XLink href is stored, if one is
  for (std::size_t i = 0; i < count; i += 2) {
    const SplitName split = split_name(atts[i]);
    std::string_view key = split.local;
    const bool xlink = split.has_prefix && split.uri == kXlinkNamespace;
    if (split.has_prefix && !xlink) {
      qualified.assign(split.prefix).append(1, ':').append(split.local);
      key = qualified;
    }
    const XML_Char* value = atts[i + 1];
    std::size_t found = el.attributes.size();
    if (many) {
      auto it = index.find(key);
      if (it != index.end()) found = it->second;
    } else {
      for (std::size_t k = 0; k < el.attributes.size(); ++k) {
        if (el.attributes[k].name == key) {
          found = k;
          break;
        }
      }
    }
    if (found < el.attributes.size() && key == "href") {
      if (xlink) continue;  // the plain href read before stays
      if (found == xlink_href) {
        // The XLink href read before gives way: its entry takes this value
        // and moves to this attribute's place, after those read so far.
        el.attributes[found].value.assign(value);
        std::rotate(el.attributes.begin() + static_cast<std::ptrdiff_t>(found),
                    el.attributes.begin() + static_cast<std::ptrdiff_t>(found) + 1, el.attributes.end());
        xlink_href = std::string_view::npos;
        if (many) {
          index.clear();
          for (std::size_t k = 0; k < el.attributes.size(); ++k) index.emplace(el.attributes[k].name, k);
        }
        continue;
      }
    }
    if (found < el.attributes.size()) {
      el.attributes[found].value.assign(value);
    } else {
      // Made in its place from the two strings.
      XmlAttribute& a = el.attributes.emplace_back();
      make_in_place(a.name, key);
      make_in_place(a.value, value);
      if (many) index.emplace(a.name, found);
      if (xlink && key == "href") xlink_href = found;
    }
  }

  stack_.push_back(made);
}

void Reader::on_end() {
  flush_text();
  if (stack_.empty()) return;
  if (is_text_content(stack_.back()->name)) --in_text_;
  stack_.pop_back();
  if (stack_.empty()) {
    done_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }
}

void Reader::on_chars(const XML_Char* s, int len) {
  if (stack_.empty() || len <= 0) return;
  (in_cdata_ ? cdata_ : chars_).append(s, static_cast<std::size_t>(len));
}

void Reader::on_comment(const XML_Char* data) {
  flush_text();
  append(XmlComment{std::string(data)});
}

void Reader::on_pi(const XML_Char* target, const XML_Char* data) {
  flush_text();
  // Before the root only a style sheet instruction is kept: it styles the drawing.
  if (!have_root_ && std::string_view(target) != "xml-stylesheet") return;
  XmlProcessingInstruction pi{std::string(target), std::nullopt};
  if (data && *data) pi.data.emplace(data);
  if (have_root_) {
    append(std::move(pi));
  } else {
    if (!root_.before) root_.before = std::make_unique<std::vector<XmlProcessingInstruction>>();
    root_.before->push_back(std::move(pi));
  }
}

void Reader::on_cdata_start() {
  flush_text();
  in_cdata_ = true;
  cdata_.clear();
}

void Reader::on_cdata_end() {
  in_cdata_ = false;
  append(XmlCData{cdata_});
  cdata_.clear();
}

void Reader::on_ns_start(const XML_Char* prefix, const XML_Char* uri) {
  std::string p = prefix ? prefix : "";
  if (p == "xml" || p == "xmlns") return;  // reserved: always bound, never declared
  pending_ns_.push_back({std::move(p), uri ? uri : ""});
}

void Reader::on_skipped(const XML_Char*, int is_parameter) {
  // A parameter entity that cannot be read only limits the DTD; an entity
  // reference in content that nothing declares is a fault.
  if (is_parameter) return;
  fault("undefined entity");
}

void Reader::on_entity_decl(const XML_Char* name, int is_parameter) {
  if (!is_parameter) declared_entities_.emplace(name);
}

Result<XmlElement> Reader::run() {
  parser_ = take_parser();
  if (!parser_) throw std::bad_alloc();
  XML_SetHashSalt(parser_, next_salt());
  XML_SetReturnNSTriplet(parser_, 1);
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(
      parser_,
      [](void* u, const XML_Char* n, const XML_Char** a) {
        auto* r = static_cast<Reader*>(u);
        r->guard([&] { r->on_start(n, a); });
      },
      [](void* u, const XML_Char*) {
        auto* r = static_cast<Reader*>(u);
        r->guard([&] { r->on_end(); });
      });
  XML_SetCharacterDataHandler(parser_, [](void* u, const XML_Char* s, int len) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_chars(s, len); });
  });
  XML_SetCommentHandler(parser_, [](void* u, const XML_Char* d) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_comment(d); });
  });
  XML_SetProcessingInstructionHandler(parser_, [](void* u, const XML_Char* t, const XML_Char* d) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_pi(t, d); });
  });
  XML_SetCdataSectionHandler(
      parser_,
      [](void* u) {
        auto* r = static_cast<Reader*>(u);
        r->guard([&] { r->on_cdata_start(); });
      },
      [](void* u) {
        auto* r = static_cast<Reader*>(u);
        r->guard([&] { r->on_cdata_end(); });
      });
  XML_SetStartNamespaceDeclHandler(parser_, [](void* u, const XML_Char* p, const XML_Char* uri) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_ns_start(p, uri); });
  });
  XML_SetSkippedEntityHandler(parser_, [](void* u, const XML_Char* n, int is_param) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_skipped(n, is_param); });
  });
  XML_SetEntityDeclHandler(parser_, [](void* u, const XML_Char* n, int is_param, const XML_Char*, int,
                                       const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* r = static_cast<Reader*>(u);
    r->guard([&] { r->on_entity_decl(n, is_param); });
  });
  // No external entity handler: nothing outside the text is ever fetched.

  // Texts longer than an int are fed in pieces.
  constexpr std::size_t kPiece = std::size_t(1) << 30;
  std::size_t off = 0;
  XML_Status status = XML_STATUS_OK;
  do {
    const std::size_t n = std::min(kPiece, text_.size() - off);
    const bool last = off + n == text_.size();
    status = XML_Parse(parser_, text_.data() + off, static_cast<int>(n), last ? 1 : 0);
    off += n;
  } while (status == XML_STATUS_OK && off < text_.size());

  if (error_) std::rethrow_exception(error_);
  if (fault_) return fail(std::move(*fault_));
  if (done_) return std::move(root_);
  if (status != XML_STATUS_OK) {
    const XML_Error code = XML_GetErrorCode(parser_);
    // The reader's own allocation failed: memory ran out, the document may be fine.
    if (code == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    return fail(cat("Could not parse SVG: Malformed XML. ", std::to_string(XML_GetCurrentLineNumber(parser_)), ":",
                    std::to_string(XML_GetCurrentColumnNumber(parser_) + 1), " ",
                    std::string_view(XML_ErrorString(code))));
  }
  return fail("Could not parse SVG: Malformed XML. 1:1 no element found");
}

}  // namespace

// Taking the slot's address is a use of it, which makes it.
void prepare_xml_thread_state() { static_cast<void>(&tls_parser); }

Result<XmlElement> parse_svg_element(std::string_view text) {
  Reader reader(trim_unicode(text));
  return reader.run();
}

// ---- Writing -----------------------------------------------------------------

namespace {

// Byte classes of the escapers: 0 plain, 1 to escape, 2 not allowed in XML,
// 3 the lead byte of a sequence that may be a non-character or a surrogate.
struct EscapeTable {
  unsigned char text[256] = {};
  unsigned char attr[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) text[c] = attr[c] = 2;
    text['\t'] = attr['\t'] = 0;
    text['\n'] = 0;
    text['\r'] = 0;
    attr['\n'] = attr['\r'] = 1;
    text['&'] = text['<'] = text['>'] = 1;
    attr['&'] = attr['<'] = attr['>'] = attr['"'] = attr['\''] = 1;
    text[0xED] = attr[0xED] = 3;
    text[0xEF] = attr[0xEF] = 3;
  }
};
constexpr EscapeTable kEscape;

class Writer {
 public:
  Writer(const WriteOptions& o) : opt_(o) {}
  Result<std::string> run(const XmlElement& root);

 private:
  enum class Note : unsigned char { Nothing, Markup, Text };
  struct Frame {
    const XmlElement* el;
    std::size_t next = 0;
    Note note = Note::Markup;
    std::size_t log_mark = 0;
    std::size_t attr_log_mark = 0;
    const NsScope* scope = nullptr;  // the scope whose bindings are in force for the children
    bool text_content = false;       // a text, tspan or textPath
  };

  bool escape(std::string_view s, const unsigned char* table);
  template <class Write>
  void put(std::size_t most, Write&& write);
  void put_name(std::string_view head, const std::optional<std::string>& prefix, std::string_view name);
  bool write_attribute(std::string_view name, std::string_view value, bool drop);
  bool check_unique(const XmlElement& e, const std::vector<std::string>& decl_names);
  bool indent_line(std::size_t depth);
  void before_markup();
  bool start_tag(const XmlElement& e, Frame& frame);
  void write_comment(const std::string& text);
  void write_pi(const XmlProcessingInstruction& pi);
  bool write_node(const XmlNode& node);
  void collect_used_prefixes(const XmlElement& root);
  bool unused(std::string_view prefix);
  bool droppable(std::string_view prefix);
  bool left_out(std::string_view prefix);
  bool declare(std::string_view prefix, std::string_view uri);
  bool declare_by_attribute(const XmlAttribute& a);
  std::optional<std::string_view> bound_uri(std::string_view prefix) const;
  bool check_prefixes(const XmlElement& e);
  void close_scope(const Frame& f);
  bool bad_character(char32_t c) { return fault(cat("the character ", code_point_text(c), " cannot be written in XML")); }
  bool fault(std::string reason) {
    error_ = cat("Could not serialize SVG: ", reason);
    return false;
  }

  const WriteOptions& opt_;
  std::string out_;
  std::vector<Frame> stack_;
  Note doc_note_ = Note::Nothing;
  std::uint64_t indent_total_ = 0;
  // Namespace bindings declared in the text so far: prefix -> URIs, innermost last.
  std::unordered_map<std::string, std::vector<std::string>> in_force_;
  std::vector<std::string> log_;  // prefixes in declaration order, for closing
  // Likewise the declarations that plugins set as attributes (xmlns:p).
  std::unordered_map<std::string, std::vector<std::string>> attr_in_force_;
  std::vector<std::string> attr_log_;
  std::unordered_set<std::string> used_prefixes_;
  const XmlElement* root_ = nullptr;
  bool used_collected_ = false;
  std::size_t in_text_ = 0;  // open text, tspan and textPath elements
  // Where text inside them starts right after a ">": the compact clean-up
  // leaves the white space there, it is drawn.
  std::vector<std::size_t> kept_runs_;
  // Per tag, kept for their room: what scan_name found of each attribute name,
  // and the keys of the names for the duplicate test.
  std::vector<NameScan> scans_;
  std::vector<std::uint64_t> keys_;
  std::string error_;
};

std::string quoted(std::string_view s) {
  std::string out;
  json::append_string(out, s);
  return out;
}

// The first byte at or after `p` that `table` marks, or `end`. Sixteen bytes
// at a time where none of them is a byte that any table marks.
const char* skip_plain(const char* p, const char* end, const unsigned char* table) {
#if defined(__SSE2__)
  const __m128i below_space = _mm_set1_epi8(0x1F);
  auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i m = _mm_cmpeq_epi8(_mm_min_epu8(v, below_space), v);
    m = _mm_or_si128(m, _mm_or_si128(eq(v, '&'), eq(v, '<')));
    m = _mm_or_si128(m, _mm_or_si128(eq(v, '>'), eq(v, '"')));
    m = _mm_or_si128(m, _mm_or_si128(eq(v, '\''), eq(v, '\xED')));
    m = _mm_or_si128(m, eq(v, '\xEF'));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
    if (mask == 0) {
      p += 16;
      continue;
    }
    p += __builtin_ctz(mask);
    if (table[static_cast<unsigned char>(*p)] != 0) return p;
    ++p;  // one that this table leaves (a quote in text, a line feed)
  }
#endif
  while (p < end && table[static_cast<unsigned char>(*p)] == 0) ++p;
  return p;
}

bool Writer::escape(std::string_view s, const unsigned char* table) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while (true) {
    // The run of plain bytes up to the next one the table marks, appended whole.
    const char* run = p;
    p = skip_plain(p, end, table);
    out_.append(run, static_cast<std::size_t>(p - run));
    if (p == end) return true;
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (table[c]) {
      case 2: return bad_character(c);
      case 3: {
        // U+D800 to U+DFFF (ED A0-BF ..) and U+FFFE, U+FFFF (EF BF BE-BF).
        if (end - p >= 3) {
          const unsigned char c1 = static_cast<unsigned char>(p[1]);
          const unsigned char c2 = static_cast<unsigned char>(p[2]);
          if ((c == 0xED && c1 >= 0xA0) || (c == 0xEF && c1 == 0xBF && (c2 == 0xBE || c2 == 0xBF))) {
            return bad_character((char32_t(c & 0x0F) << 12) | (char32_t(c1 & 0x3F) << 6) | char32_t(c2 & 0x3F));
          }
        }
        out_ += *p;
        break;
      }
      default:
        switch (c) {
          case '&': out_.append("&amp;", 5); break;
          case '<': out_.append("&lt;", 4); break;
          case '>': out_.append("&gt;", 4); break;
          case '"': out_.append("&quot;", 6); break;
          case '\'': out_.append("&apos;", 6); break;
          case '\n': out_.append("&#xA;", 5); break;
          default: out_.append("&#xD;", 5); break;  // '\r'
        }
    }
    ++p;
  }
}

// Writes at most `most` bytes at the end of the text in one go: `write` gets
// where to write and returns where it stopped. The room grows geometrically.
template <class Write>
void Writer::put(std::size_t most, Write&& write) {
  const std::size_t at = out_.size();
  if (out_.capacity() - at < most) out_.reserve(std::max(at + most, 2 * out_.capacity()));
  out_.resize_and_overwrite(at + most, [&](char* text, std::size_t) {
    return static_cast<std::size_t>(write(text + at) - text);
  });
}

// `head` (a "<" or "</"), then the prefix and its colon if any, then `name`.
void Writer::put_name(std::string_view head, const std::optional<std::string>& prefix, std::string_view name) {
  const std::size_t prefix_size = prefix ? prefix->size() + 1 : 0;
  put(head.size() + prefix_size + name.size(), [&](char* w) {
    w = std::copy(head.begin(), head.end(), w);
    if (prefix) {
      w = std::copy(prefix->begin(), prefix->end(), w);
      *w++ = ':';
    }
    return std::copy(name.begin(), name.end(), w);
  });
}

// Writes ` name="value"`, the value escaped; wrapped in 0xFF bytes when it is
// to be dropped. The value's first run of plain bytes goes in the same step.
bool Writer::write_attribute(std::string_view name, std::string_view value, bool drop) {
  const char* const end = value.data() + value.size();
  const char* const plain = skip_plain(value.data(), end, kEscape.attr);
  const std::string_view head = value.substr(0, static_cast<std::size_t>(plain - value.data()));
  put(name.size() + head.size() + 6, [&](char* w) {
    *w++ = ' ';
    if (drop) *w++ = '\xFF';
    w = std::copy(name.begin(), name.end(), w);
    *w++ = '=';
    *w++ = '"';
    w = std::copy(head.begin(), head.end(), w);
    if (plain == end) {
      *w++ = '"';
      if (drop) *w++ = '\xFF';
    }
    return w;
  });
  if (plain == end) return true;
  if (!escape(std::string_view(plain, static_cast<std::size_t>(end - plain)), kEscape.attr)) return false;
  out_ += '"';
  if (drop) out_ += '\xFF';
  return true;
}

bool Writer::indent_line(std::size_t depth) {
  out_ += '\n';
  if (opt_.indent == 0 || depth == 0) return true;
  if (opt_.indent > kMaxIndentBytes / depth || indent_total_ + opt_.indent * depth > kMaxIndentBytes) {
    return fault(cat("pretty output would need more than ", std::to_string(kMaxIndentBytes),
                     " bytes of indentation"));
  }
  const std::uint64_t n = opt_.indent * depth;
  indent_total_ += n;
  out_.append(static_cast<std::size_t>(n), ' ');
  return true;
}

// Whether no element or attribute name of the tree uses the prefix; what the
// tree uses is gathered when the first declaration asks.
bool Writer::unused(std::string_view prefix) {
  if (!used_collected_) collect_used_prefixes(*root_);
  return !used_prefixes_.count(std::string(prefix));
}

bool Writer::droppable(std::string_view prefix) {
  return opt_.drop_namespace_declarations && (prefix.empty() || unused(prefix));
}

// A declaration of the tree not written at all (drop_unused_prefix).
bool Writer::left_out(std::string_view prefix) {
  return !prefix.empty() && opt_.drop_unused_prefix && opt_.drop_unused_prefix(prefix) && unused(prefix);
}

// Writes one namespace declaration; one that is to be left out is wrapped in
// 0xFF bytes, which the last step removes.
bool Writer::declare(std::string_view prefix, std::string_view uri) {
  const bool drop = droppable(prefix);
  out_ += ' ';
  if (drop) out_ += '\xFF';
  out_ += "xmlns";
  if (!prefix.empty()) {
    out_ += ':';
    out_ += prefix;
  }
  out_ += "=\"";
  if (!escape(uri, kEscape.attr)) return false;
  out_ += '"';
  if (drop) out_ += '\xFF';
  in_force_[std::string(prefix)].emplace_back(uri);
  log_.emplace_back(prefix);
  return true;
}

void Writer::close_scope(const Frame& f) {
  while (log_.size() > f.log_mark) {
    in_force_[log_.back()].pop_back();
    log_.pop_back();
  }
  while (attr_log_.size() > f.attr_log_mark) {
    attr_in_force_[attr_log_.back()].pop_back();
    attr_log_.pop_back();
  }
}

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// A declaration that a plugin set as an attribute, held to the rules the
// reader holds declarations to.
bool Writer::declare_by_attribute(const XmlAttribute& a) {
  const std::string_view prefix = a.name.size() > 5 ? std::string_view(a.name).substr(6) : std::string_view();
  const std::string_view uri = a.value;
  if (prefix == "xmlns") return fault("the prefix \"xmlns\" cannot be declared");
  if (prefix == "xml" ? uri != kXmlNamespace : uri == kXmlNamespace || uri == kXmlnsNamespace) {
    return fault(cat(prefix.empty() ? std::string("the default namespace") : cat("the prefix ", quoted(prefix)),
                     " cannot be bound to ", quoted(uri)));
  }
  if (!prefix.empty() && uri.empty()) return fault(cat("the prefix ", quoted(prefix), " cannot be undeclared"));
  attr_in_force_[std::string(prefix)].emplace_back(uri);
  attr_log_.emplace_back(prefix);
  return true;
}

std::optional<std::string_view> Writer::bound_uri(std::string_view prefix) const {
  if (prefix == "xml") return kXmlNamespace;
  for (const auto* map : {&attr_in_force_, &in_force_}) {
    auto it = map->find(std::string(prefix));
    if (it != map->end() && !it->second.empty()) return std::string_view(it->second.back());
  }
  return std::nullopt;
}

// Every prefix of the tag bound, and no two attributes that are one to the
// reader (one local name, two prefixes bound to one namespace).
bool Writer::check_prefixes(const XmlElement& e) {
  if (e.prefix && *e.prefix != "xmlns" && !bound_uri(*e.prefix)) {
    return fault(cat("element name ", quoted(cat(*e.prefix, ":", e.name)), " uses the undeclared prefix ",
                     quoted(*e.prefix)));
  }
  std::vector<std::pair<std::string_view, std::string_view>> expanded;  // (URI, local name)
  std::vector<const XmlAttribute*> named;
  for (const XmlAttribute& a : e.attributes) {
    const std::size_t colon = a.name.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view prefix = std::string_view(a.name).substr(0, colon);
    if (prefix == "xmlns") continue;
    const auto uri = bound_uri(prefix);
    if (!uri) return fault(cat("attribute name ", quoted(a.name), " uses the undeclared prefix ", quoted(prefix)));
    expanded.emplace_back(*uri, std::string_view(a.name).substr(colon + 1));
    named.push_back(&a);
  }
  for (std::size_t i = 1; i < expanded.size() && expanded.size() <= 16; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (expanded[i] == expanded[j]) {
        return fault(cat("attributes ", quoted(named[j]->name), " and ", quoted(named[i]->name), " are one attribute"));
      }
    }
  }
  if (expanded.size() > 16) {
    std::vector<std::size_t> order(expanded.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return expanded[x] != expanded[y] ? expanded[x] < expanded[y] : x < y;
    });
    for (std::size_t k = 1; k < order.size(); ++k) {
      if (expanded[order[k]] == expanded[order[k - 1]]) {
        return fault(cat("attributes ", quoted(named[order[k - 1]]->name), " and ", quoted(named[order[k]]->name),
                         " are one attribute"));
      }
    }
  }
  return true;
}

bool Writer::start_tag(const XmlElement& e, Frame& frame) {
  if (e.prefix ? !is_ncname(*e.prefix) || !is_ncname(e.name) : !scan_name(e.name).valid) {
    return fault(cat("element name ", quoted(e.prefix ? cat(*e.prefix, ":", e.name) : e.name), " is not an XML name"));
  }
  put_name("<", e.prefix, e.name);

  frame.log_mark = log_.size();
  const NsScope* parent_scope = stack_.empty() ? nullptr : stack_.back().scope;
  frame.scope = e.namespaces ? e.namespaces.get() : parent_scope;

  // The declarations written in this tag, for the duplicate test.
  std::vector<std::string> decl_names;
  if (e.namespaces && e.namespaces.get() != parent_scope) {
    // The bindings to consider: the declarations between this scope and the
    // parent's (all of them when the parent's scope is not an ancestor).
    const NsScope* s = e.namespaces.get();
    bool reached = false;
    for (const NsScope* p = s; p; p = p->parent.get()) {
      if (p == parent_scope) {
        reached = true;
        break;
      }
    }
    const std::vector<NsBinding> wanted = bindings_between(s, reached ? parent_scope : nullptr);
    for (const NsBinding& b : wanted) {
      if (b.prefix == "xml" || b.prefix == "xmlns") continue;
      if (b.prefix.empty() && b.uri.empty()) continue;
      auto it = in_force_.find(b.prefix);
      if (it != in_force_.end() && !it->second.empty() && it->second.back() == b.uri) continue;
      if (!b.prefix.empty() && !is_xml_name(b.prefix)) {
        return fault(cat("namespace prefix ", quoted(b.prefix), " is not an XML name"));
      }
      if (left_out(b.prefix)) continue;
      if (!declare(b.prefix, b.uri)) return false;
      decl_names.push_back(b.prefix.empty() ? std::string("xmlns") : cat("xmlns:", b.prefix));
    }
  }

  // One look at each attribute name serves all the tests below.
  scans_.clear();
  for (const XmlAttribute& a : e.attributes) scans_.push_back(scan_name(a.name));
  // A namespace declaration: "xmlns" or "xmlns:..." (the latter needs a valid
  // name to be written at all).
  auto is_decl = [&](std::size_t i) {
    const std::string_view n = e.attributes[i].name;
    const std::size_t colon = scans_[i].colon;
    return (colon == std::string_view::npos ? n.size() == 5 : colon == 5) && n.starts_with("xmlns");
  };

  // Declarations written as attributes bind for the whole tag: first them.
  frame.attr_log_mark = attr_log_.size();
  bool any_prefixed = e.prefix.has_value();
  for (std::size_t i = 0; i < e.attributes.size(); ++i) {
    const XmlAttribute& a = e.attributes[i];
    if (scans_[i].colon == std::string_view::npos && !is_decl(i)) continue;
    any_prefixed = true;
    if (!scans_[i].valid) return fault(cat("attribute name ", quoted(a.name), " is not an XML name"));
    if (is_decl(i) && !declare_by_attribute(a)) return false;
  }
  if (any_prefixed && !check_prefixes(e)) return false;

  for (std::size_t i = 0; i < e.attributes.size(); ++i) {
    const XmlAttribute& a = e.attributes[i];
    if (!scans_[i].valid) return fault(cat("attribute name ", quoted(a.name), " is not an XML name"));
    const bool drop = is_decl(i) && droppable(a.name.size() > 5 ? std::string_view(a.name).substr(6) : std::string_view());
    if (!write_attribute(a.name, a.value, drop)) return false;
  }

  if (!check_unique(e, decl_names)) return false;

  if (e.children.empty()) {
    out_.append(opt_.pretty ? std::string_view(" />") : std::string_view("/>"));
  } else {
    out_ += '>';
  }
  return true;
}

// The length of a name and its first seven bytes in one word: equal names have
// equal keys, and for names of up to seven bytes equal keys mean equal names.
std::uint64_t name_key(std::string_view s) {
  std::uint64_t key = std::min<std::size_t>(s.size(), 255);
  const std::size_t n = std::min<std::size_t>(s.size(), 7);
  for (std::size_t i = 0; i < n; ++i) key |= std::uint64_t(static_cast<unsigned char>(s[i])) << (8 * (i + 1));
  return key;
}

// No name twice among the declarations and attributes of this tag.
bool Writer::check_unique(const XmlElement& e, const std::vector<std::string>& decl_names) {
  const std::size_t total = decl_names.size() + e.attributes.size();
  auto name_at = [&](std::size_t i) -> std::string_view {
    return i < decl_names.size() ? std::string_view(decl_names[i]) : std::string_view(e.attributes[i - decl_names.size()].name);
  };
  if (total <= 16) {
    keys_.clear();
    for (std::size_t i = 0; i < total; ++i) keys_.push_back(name_key(name_at(i)));
    for (std::size_t i = 1; i < total; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (keys_[i] == keys_[j] && name_at(i) == name_at(j)) {
          return fault(cat("attribute ", quoted(name_at(i)), " written twice in one tag"));
        }
      }
    }
    return true;
  }
  std::vector<std::string_view> names;
  names.reserve(total);
  for (std::size_t i = 0; i < total; ++i) names.push_back(name_at(i));
  std::sort(names.begin(), names.end());
  auto dup = std::adjacent_find(names.begin(), names.end());
  if (dup != names.end()) return fault(cat("attribute ", quoted(*dup), " written twice in one tag"));
  return true;
}

void Writer::before_markup() {
  // Inside text content a line break would be drawn as a space.
  if (!opt_.pretty || in_text_ > 0) return;
  const Note inner = stack_.empty() ? doc_note_ : stack_.back().note;
  if (inner == Note::Text || stack_.empty()) return;
  indent_line(stack_.size());
}

bool starts_with_space(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = 0;
  return is_unicode_space(decode_utf8(s, i));
}

bool ends_with_space(std::string_view s) {
  if (s.empty()) return false;
  std::size_t k = s.size() - 1;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  std::size_t j = k;
  return is_unicode_space(decode_utf8(s, j)) && j == s.size();
}

void Writer::write_comment(const std::string& text) {
  out_ += "<!--";
  if (!starts_with_space(text)) out_ += ' ';
  out_ += text;
  if (!ends_with_space(text)) out_ += ' ';
  out_ += "-->";
}

void Writer::collect_used_prefixes(const XmlElement& root) {
  used_collected_ = true;
  std::vector<const XmlElement*> todo{&root};
  while (!todo.empty()) {
    const XmlElement* e = todo.back();
    todo.pop_back();
    if (e->prefix) used_prefixes_.insert(*e->prefix);
    for (const XmlAttribute& a : e->attributes) {
      const std::size_t colon = a.name.find(':');
      if (colon == std::string::npos) continue;
      std::string_view p = std::string_view(a.name).substr(0, colon);
      if (p != "xmlns") used_prefixes_.emplace(p);
    }
    for (const XmlNode& c : e->children) {
      if (const XmlElement* ce = c.element()) todo.push_back(ce);
    }
  }
}

// Removes every run "\xFF...\xFF" and one space after it when one follows.
void drop_marked(std::string& s) {
  if (s.find('\xFF') == std::string::npos) return;
  std::size_t w = 0;
  for (std::size_t r = 0; r < s.size();) {
    if (s[r] == '\xFF') {
      const std::size_t close = s.find('\xFF', r + 1);
      r = close + 1;
      if (r < s.size() && s[r] == ' ') ++r;
      continue;
    }
    s[w++] = s[r++];
  }
  s.resize(w);
}

// The compact clean-up: white space after ">" up to a "<" goes, except the
// runs that start at an offset of `kept` (ascending), then every " />"
// becomes "/>". One pass over the ">" characters does both: a " />" is never
// part of a run that goes, nor made by removing one.
void compact_cleanup(std::string& s, const std::vector<std::size_t>& kept) {
  std::size_t next_kept = 0;
  const std::size_t n = s.size();
  std::size_t w = 0;  // s[0, w) is final; s[r, n) not yet looked at
  std::size_t r = 0;
  auto keep = [&](std::size_t until) {
    if (w != r) std::memmove(s.data() + w, s.data() + r, until - r);
    w += until - r;
    r = until;
  };
  for (std::size_t gt = s.find('>'); gt != std::string::npos; gt = s.find('>', gt + 1)) {
    if (gt >= 2 && s[gt - 1] == '/' && s[gt - 2] == ' ') {
      keep(gt - 2);
      r = gt - 1;  // drop the space
    }
    if (gt + 1 >= n) break;
    const unsigned char next = static_cast<unsigned char>(s[gt + 1]);
    if (next == '<' || !(next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == 0x0B ||
                         next == 0x0C || next >= 0x80)) {
      continue;
    }
    std::size_t j = gt + 1;
    while (j < n) {
      std::size_t k = j;
      if (!is_unicode_space(decode_utf8(s, k))) break;
      j = k;
    }
    while (next_kept < kept.size() && kept[next_kept] < gt + 1) ++next_kept;
    if (j > gt + 1 && j < n && s[j] == '<' && !(next_kept < kept.size() && kept[next_kept] == gt + 1)) {
      keep(gt + 1);
      r = j;  // drop the run
    }
    gt = j - 1;
  }
  keep(n);
  s.resize(w);
}

void Writer::write_pi(const XmlProcessingInstruction& pi) {
  out_ += "<?";
  out_ += pi.target;
  if (pi.data) {
    out_ += ' ';
    // The compact clean-up would join the target to data that begins with
    // "/>"; one more space keeps the instruction readable.
    if (!opt_.pretty && pi.data->starts_with("/>")) out_ += ' ';
    out_ += *pi.data;
  }
  out_ += "?>";
}

bool Writer::write_node(const XmlNode& node) {
  Note& inner = stack_.empty() ? doc_note_ : stack_.back().note;
  if (const auto* t = std::get_if<XmlText>(&node.value)) {
    if (in_text_ > 0 && !opt_.pretty && !out_.empty() && out_.back() == '>') kept_runs_.push_back(out_.size());
    if (!escape(t->text, kEscape.text)) return false;
    inner = Note::Text;
  } else if (const auto* c = std::get_if<XmlCData>(&node.value)) {
    out_ += "<![CDATA[";
    out_ += c->text;
    out_ += "]]>";
    inner = Note::Text;
  } else if (const auto* cm = std::get_if<XmlComment>(&node.value)) {
    before_markup();
    write_comment(cm->text);
    inner = Note::Markup;
  } else if (const auto* pi = std::get_if<XmlProcessingInstruction>(&node.value)) {
    before_markup();
    write_pi(*pi);
    inner = Note::Markup;
  }
  return error_.empty();
}

Result<std::string> Writer::run(const XmlElement& root) {
  root_ = &root;
  out_.reserve(std::max<std::size_t>(opt_.size_hint + opt_.size_hint / 8, 4096));

  auto open = [&](const XmlElement& e) -> bool {
    before_markup();
    Frame f{&e};
    if (!error_.empty() || !start_tag(e, f)) return false;
    if (e.children.empty()) {
      // Closed in its start tag: its declarations end here.
      close_scope(f);
      (stack_.empty() ? doc_note_ : stack_.back().note) = Note::Markup;
    } else {
      f.note = Note::Markup;
      f.text_content = is_text_content(e.name);
      if (f.text_content) ++in_text_;
      stack_.push_back(f);
    }
    return true;
  };

  // The style sheet instructions that stood before the root come first.
  if (root.before) {
    for (const XmlProcessingInstruction& pi : *root.before) {
      write_pi(pi);
      if (opt_.pretty) out_ += '\n';
    }
  }
  if (!open(root)) return fail(std::move(error_));
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    if (f.next < f.el->children.size()) {
      const XmlNode& child = f.el->children[f.next++];
      if (const XmlElement* ce = child.element()) {
        if (!open(*ce)) return fail(std::move(error_));
      } else if (!write_node(child)) {
        return fail(std::move(error_));
      }
      continue;
    }
    const XmlElement& e = *f.el;
    if (opt_.pretty && f.note == Note::Markup && in_text_ == 0 && !indent_line(stack_.size() - 1)) {
      return fail(std::move(error_));
    }
    put_name("</", e.prefix, e.name);
    out_ += '>';
    close_scope(f);
    if (f.text_content) --in_text_;
    stack_.pop_back();
    (stack_.empty() ? doc_note_ : stack_.back().note) = Note::Markup;
  }
  if (!error_.empty()) return fail(std::move(error_));

  if (!opt_.pretty) compact_cleanup(out_, kept_runs_);
  drop_marked(out_);
  std::string_view trimmed = trim_unicode(out_);
  if (trimmed.size() != out_.size()) {
    const std::size_t begin = static_cast<std::size_t>(trimmed.data() - out_.data());
    out_.erase(begin + trimmed.size());
    out_.erase(0, begin);
  }
  return std::move(out_);
}

}  // namespace

Result<std::string> serialize_element(const XmlElement& root, const WriteOptions& options) {
  Writer w(options);
  return w.run(root);
}

Result<std::string> serialize_element(const XmlElement& root, bool pretty, std::uint64_t indent) {
  WriteOptions o;
  o.pretty = pretty;
  o.indent = indent;
  return serialize_element(root, o);
}

}  // namespace lirk::svg
