#include "svg/element.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pathdata/tokens.h"

namespace lirk::svg {

std::optional<std::string_view> attr_value(const XmlElement& e, std::string_view name) {
  for (const XmlAttribute& a : e.attributes) {
    if (local_name(a.name) == name) return std::string_view(a.value);
  }
  return std::nullopt;
}

void attr_remove(XmlElement& e, std::string_view name) {
  std::erase_if(e.attributes, [&](const XmlAttribute& a) { return local_name(a.name) == name; });
}

std::optional<std::size_t> lower_find(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? std::optional<std::size_t>(from) : std::nullopt;
  if (from > text.size() || text.size() - from < needle.size()) return std::nullopt;
  const char first = needle[0];
  const bool letter = first >= 'a' && first <= 'z';
  const char first_upper = letter ? static_cast<char>(first - 32) : first;
  const char* const begin = text.data();
  const char* const last = begin + (text.size() - needle.size());  // the last place a match can start
  for (const char* p = begin + from; p <= last; ++p) {
    // The first byte is found with memchr when it has no capital.
    if (!letter) {
      p = static_cast<const char*>(std::memchr(p, first, static_cast<std::size_t>(last - p) + 1));
      if (!p) return std::nullopt;
    } else if (*p != first && *p != first_upper) {
      continue;
    }
    std::size_t k = 1;
    for (; k < needle.size(); ++k) {
      char t = p[k];
      if (t >= 'A' && t <= 'Z') t = static_cast<char>(t + 32);
      if (t != needle[k]) break;
    }
    if (k == needle.size()) return static_cast<std::size_t>(p - begin);
  }
  return std::nullopt;
}

void walk_ref(XmlElement& e, std::vector<XmlElement*>& out) {
  walk_mut(e, [&](XmlElement& x) { out.push_back(&x); });
}

namespace {

// One unit per node and per text byte.
std::size_t read_cost(const XmlNode& n) {
  if (const auto* t = std::get_if<XmlText>(&n.value)) return 1 + t->text.size();
  if (const auto* cd = std::get_if<XmlCData>(&n.value)) return 1 + cd->text.size();
  return 1;
}

}  // namespace

std::size_t tree_read_cost(XmlElement& root) {
  std::size_t total = 1;
  walk_mut(root, [&](XmlElement& e) {
    for (const XmlNode& n : e.children) total += read_cost(n);
  });
  return total;
}

std::optional<std::string> element_text_within(const XmlElement& e, std::size_t& budget) {
  std::string out;
  struct Frame {
    const XmlElement* e;
    std::size_t next;
  };
  std::vector<Frame> stack{{&e, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.e->children.size()) {
      stack.pop_back();
      continue;
    }
    const XmlNode& n = f.e->children[f.next++];
    const std::size_t cost = read_cost(n);
    if (cost > budget) return std::nullopt;
    budget -= cost;
    if (const XmlElement* c = n.element()) {
      stack.push_back({c, 0});
    } else if (const auto* t = std::get_if<XmlText>(&n.value)) {
      out += t->text;
    } else if (const auto* cd = std::get_if<XmlCData>(&n.value)) {
      out += cd->text;
    }
  }
  return out;
}

std::string element_text(const XmlElement& e) {
  std::size_t unlimited = SIZE_MAX;
  return *element_text_within(e, unlimited);
}

StyleMap parse_style(std::optional<std::string_view> style) {
  StyleMap out;
  if (!style) return out;
  std::string_view rest = *style;
  while (true) {
    const std::size_t semi = rest.find(';');
    std::string_view piece = rest.substr(0, semi);
    if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos) {
      out.insert_or_assign(std::string(trim_unicode(piece.substr(0, colon))),
                           std::string(trim_unicode(piece.substr(colon + 1))));
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return out;
}

std::string style_text(const StyleMap& style) {
  std::string out;
  bool first = true;
  for (const auto& [name, value] : style) {
    if (!first) out += ';';
    first = false;
    out += name;
    out += ':';
    out += value;
  }
  return out;
}

}  // namespace lirk::svg
