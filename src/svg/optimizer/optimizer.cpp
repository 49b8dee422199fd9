// The optimizer's driver: the removals that work on the input text, the run
// of the plugins over the tree, the repeated passes and the forms of the
// written text (a data URI, line ends, a final newline).
#include "svg/optimizer/optimizer.h"

#include <bitset>
#include <cstring>
#include <unordered_set>

#include "base/ascii.h"
#include "base/limits.h"
#include "base/number.h"
#include "svg/facts/attribute_names.h"
#include "svg/optimizer/plugins.h"
#include "svg/xml/element.h"
#include "svg/xml/reader.h"
#include "svg/xml/writer.h"

namespace lirk::svg {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Where a span that begins at an opener ends, and whether it goes.
struct SpanEnd {
  std::size_t end = npos;  // one past the span; npos when it does not end
  bool remove = true;
  bool raise_opener = false;  // a kept span's opener is written in capitals
};

void raise(std::string& s, std::size_t from, std::size_t count) {
  for (std::size_t k = from; k < from + count; ++k) {
    s[k] = to_ascii_upper(s[k]);
  }
}

// Removes spans from `s` that begin at an opener (`find_open`, `opener_len`
// bytes) and end where `find_close` says, repeating on the text as it becomes:
// an opener may form across the place where a span was cut out. The text is
// compacted in place, in one pass. The first opener without an end stops it.
// The cuts are noted in `edits`, when given, as an edit of their own.
template <class FindOpen, class FindClose>
void remove_spans(std::string& s, std::size_t opener_len, FindOpen find_open, FindClose find_close, TextEdits* edits) {
  bool noted = false;  // whether this edit has begun in `edits`
  auto note_cut = [&](std::size_t at, std::size_t from) {
    if (!edits) return;
    if (!noted) edits->begin_edit();
    noted = true;
    edits->goes_on(at, from);
  };
  const std::size_t n = s.size();
  std::size_t w = 0;  // s[0, w) is the text kept so far
  std::size_t r = 0;  // s[r, n) is the text not yet looked at
  auto keep = [&](std::size_t until) {
    if (w != r) std::memmove(s.data() + w, s.data() + r, until - r);
    w += until - r;
    r = until;
  };
  while (r < n) {
    // An opener that begins in the kept text and ends in the rest.
    if (w > 0 && w != r) {
      const std::size_t tail = std::min(w, opener_len - 1);
      const std::size_t head = std::min(n - r, opener_len - 1);
      std::string joined = s.substr(w - tail, tail) + s.substr(r, head);
      const std::size_t p = find_open(std::string_view(joined), 0);
      if (p != npos && p < tail) {
        const std::size_t in_kept = tail - p;
        const SpanEnd e = find_close(std::string_view(s), r + (opener_len - in_kept));
        if (e.end == npos) break;
        if (e.remove) {
          w -= in_kept;
          r = e.end;
          note_cut(w, r);
        } else {
          if (e.raise_opener) {
            raise(s, w - in_kept, in_kept);
            raise(s, r, opener_len - in_kept);
          }
          keep(e.end);
        }
        continue;
      }
    }
    const std::size_t q = find_open(std::string_view(s), r);
    if (q == npos) break;
    const SpanEnd e = find_close(std::string_view(s), q + opener_len);
    if (e.end == npos) break;
    if (e.remove) {
      keep(q);
      r = e.end;
      note_cut(w, r);
    } else {
      if (e.raise_opener) raise(s, q, opener_len);
      keep(e.end);
    }
  }
  keep(n);
  s.resize(w);
}

bool starts_with_at(std::string_view s, std::size_t i, std::string_view what) {
  return s.size() - std::min(i, s.size()) >= what.size() && s.compare(i, what.size(), what) == 0;
}

// The end of a document type declaration whose keyword ends at `i`: the first
// ">" outside quoted strings and outside the bracketed internal subset, where
// comments and processing instructions are skipped whole. A declaration whose
// subset declares entities stays for the reader, which expands them (the
// document would not read without them), with its keyword in the capitals
// that XML asks for; the writer leaves it out.
SpanEnd doctype_end(std::string_view s, std::size_t i) {
  int depth = 0;
  char quote = 0;
  bool declares_entities = false;
  while (i < s.size()) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      ++i;
    } else if (c == '"' || c == '\'') {
      quote = c;
      ++i;
    } else if (c == '[') {
      ++depth;
      ++i;
    } else if (c == ']') {
      if (depth > 0) --depth;
      ++i;
    } else if (depth > 0 && starts_with_at(s, i, "<!--")) {
      const std::size_t e = s.find("-->", i + 4);
      if (e == npos) return {};
      i = e + 3;
    } else if (depth > 0 && starts_with_at(s, i, "<?")) {
      const std::size_t e = s.find("?>", i + 2);
      if (e == npos) return {};
      i = e + 2;
    } else if (depth > 0 && starts_with_at(s, i, "<!ENTITY")) {
      std::size_t k = i + 8;
      while (k < s.size() && is_xml_space(s[k])) ++k;
      if (k > i + 8 && k < s.size() && s[k] != '%') declares_entities = true;
      i = k;
    } else if (c == '>' && depth == 0) {
      return {i + 1, !declares_entities, declares_entities};
    } else {
      ++i;
    }
  }
  return {};
}

std::string percent_escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3 / 2);
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool escape = c < 32 || c >= 127 || std::strchr(" \"#%<>[\\]^`{|}", ch) != nullptr;
    if (escape) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string base64(std::string_view text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((text.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[k])); };
  for (; i + 3 <= text.size(); i += 3) {
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (const std::size_t left = text.size() - i; left > 0) {
    const std::uint32_t v = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string to_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Runs one handler, again and again while a repeated one reports a change;
// returns whether any run did.
bool run_handler(PluginHandler handler, bool repeated, XmlElement& root, const PluginArgs& args) {
  if (!handler) return false;
  bool changed = handler(root, args);
  bool any = changed;
  while (repeated && changed) any |= changed = handler(root, args);
  return any;
}

// Runs the handlers of the plugins in turn, leaving out a run of a settling
// handler (HandlerReport::kSettling) that can change nothing: its last run
// reported no change, and since then every handler that ran reported all
// its changes and made none.
class HandlerRunner {
 public:
  void run(PluginHandler handler, HandlerReport report, bool repeated, XmlElement& root, const PluginArgs& args) {
    if (!handler || handler == settled_) return;
    const bool changed = run_handler(handler, repeated, root, args);
    if (report == HandlerReport::kSettling) {
      settled_ = changed ? nullptr : handler;
    } else if (report == HandlerReport::kLoose || changed) {
      settled_ = nullptr;
    }
  }

 private:
  PluginHandler settled_ = nullptr;  // a settling handler that would change nothing now
};

// The first place from `from` on where `head` (two bytes, no letters) stands
// directly before `rest` (lower case, matched with the text's ASCII letters
// lowered). The second byte of the head ("!" or "?") is rare in markup, so
// the search looks for it and then at the byte before, instead of stopping
// at every "<".
std::size_t find_opener(std::string_view s, std::size_t from, std::string_view head, std::string_view rest) {
  std::size_t i = from + 1;  // where the second byte of a match may stand
  while (i < s.size()) {
    const void* at = std::memchr(s.data() + i, head[1], s.size() - i);
    if (!at) return npos;
    i = static_cast<std::size_t>(static_cast<const char*>(at) - s.data());
    const std::size_t p = i - 1;
    ++i;
    if (s[p] != head[0]) continue;
    if (starts_folded(s.substr(p + 2), rest)) return p;
  }
  return npos;
}

}  // namespace

void remove_doctypes(std::string& text, TextEdits* edits) {
  remove_spans(
      text, 9, [](std::string_view s, std::size_t from) { return find_opener(s, from, "<!", "doctype"); }, doctype_end,
      edits);
}

void remove_xml_proc_insts(std::string& text, TextEdits* edits) {
  remove_spans(
      text, 5, [](std::string_view s, std::size_t from) { return find_opener(s, from, "<?", "xml"); },
      [](std::string_view s, std::size_t after) {
        // Only the XML declaration itself: "<?xml" then white space or "?>".
        // Other instructions whose target begins with xml (a style sheet) stay.
        const bool declaration = after < s.size() && (is_xml_space(s[after]) || s.substr(after, 2) == "?>");
        if (!declaration) return SpanEnd{.end = after, .remove = false};
        const std::size_t e = s.find("?>", after);
        return SpanEnd{e == npos ? npos : e + 2};
      },
      edits);
}

void remove_comments(std::string& text, TextEdits* edits) {
  remove_spans(
      text, 4, [](std::string_view s, std::size_t from) { return find_opener(s, from, "<!", "--"); },
      [](std::string_view s, std::size_t after) {
        const std::size_t e = s.find("-->", after);
        return SpanEnd{e == npos ? npos : e + 3};
      },
      edits);
}

std::vector<std::string_view> builtin_plugins() {
  std::vector<std::string_view> names;
  names.reserve(kPluginCount);
  for (const PluginEntry& e : plugin_table()) names.push_back(e.name);
  return names;
}

namespace {

// One plugin of the list a run works through.
struct PluginRequest {
  const PluginEntry* entry;  // null for a name that has no row
  std::string_view name;
  const json::JsonValue* params;
};

// The preset's plugins (less those disabled), then those asked for by name;
// the preset's take `no_params`.
Result<std::vector<PluginRequest>> plugin_requests(const OptimizeOptionsCore& o, const json::JsonValue& no_params) {
  std::vector<PluginRequest> list;
  list.reserve(kDefaultPresetCount + o.plugins.size());
  if (o.preset == "default") {
    if (o.disabled.empty()) {
      for (const PluginEntry& e : plugin_table().first(kDefaultPresetCount)) list.push_back({&e, e.name, &no_params});
    } else {
      const std::unordered_set<std::string_view> disabled(o.disabled.begin(), o.disabled.end());
      for (const PluginEntry& e : plugin_table().first(kDefaultPresetCount)) {
        if (!disabled.count(e.name)) list.push_back({&e, e.name, &no_params});
      }
    }
  } else if (o.preset != "none") {
    return fail("--lirk-preset must be default or none");
  }
  for (const PluginSpecCore& p : o.plugins) list.push_back({find_plugin(p.name), p.name, &p.params});
  return list;
}

// The rows named in a list, by their place in the table.
class NamedRows {
 public:
  explicit NamedRows(std::span<const PluginRequest> list) {
    for (const PluginRequest& r : list) {
      if (r.entry) rows_.set(static_cast<std::size_t>(r.entry - table_));
    }
  }
  bool has(const PluginEntry* e) const { return e && rows_.test(static_cast<std::size_t>(e - table_)); }

 private:
  std::bitset<kPluginCount> rows_;
  const PluginEntry* table_ = plugin_table().data();
};

// The rows asked about by name, looked up once.
struct TextRows {
  const PluginEntry* doctype = find_plugin("removeDoctype");
  const PluginEntry* proc_inst = find_plugin("removeXMLProcInst");
  const PluginEntry* comments = find_plugin("removeComments");
  const PluginEntry* xmlns = find_plugin("removeXMLNS");
  const PluginEntry* editors = find_plugin("removeEditorsNSData");
};

// The text to read: the removals that work on the text do so on a copy in
// `edited`, noting their cuts in `edits`; without them the input is read as
// it is.
std::string_view text_to_read(std::string_view svg, const NamedRows& named, const TextRows& rows, std::string& edited,
                              TextEdits& edits) {
  if (!named.has(rows.doctype) && !named.has(rows.proc_inst) && !named.has(rows.comments)) return svg;
  edited.assign(svg);
  if (named.has(rows.doctype)) remove_doctypes(edited, &edits);
  if (named.has(rows.proc_inst)) remove_xml_proc_insts(edited, &edits);
  if (named.has(rows.comments)) remove_comments(edited, &edits);
  return edited;
}

// One pass over `svg`, which `edits` made from `given`: a fault of reading
// counts its position in `given`.
Result<std::string> optimize_pass(std::string_view svg, const OptimizeOptionsCore& o, std::string_view given,
                                  TextEdits edits) {
  const json::JsonValue no_params = json::JsonValue::object();
  Result<std::vector<PluginRequest>> list = plugin_requests(o, no_params);
  if (!list) return std::unexpected(list.error());
  const NamedRows named(*list);
  static const TextRows kRows;

  std::string edited;
  const std::string_view text = text_to_read(svg, named, kRows, edited, edits);
  auto root = parse_svg_element(text, given, edits);
  if (!root) return std::unexpected(root.error());
  const std::size_t read_size = text.size();
  edited = std::string();
  edits = TextEdits();

  if (root->is(ElementKind::kSvg)) {
    auto bound = lookup_namespace(root->namespaces.get(), "");
    // Set, not pushed: an attribute of XLink's namespace read under the local
    // name xmlns (xlink:xmlns) would otherwise stand twice in the start tag.
    if (!bound || bound->empty()) root->set_attr("xmlns", std::string(kSvgNamespace));
  }

  const std::uint64_t precision = o.float_precision.value_or(4);
  HandlerRunner runner;
  for (const PluginRequest& r : *list) {
    const PluginEntry* entry = r.entry;
    if (!entry) {
      if (r.name == "preset-default") continue;
      return fail(cat("Unknown LIRK plugin: ", r.name));
    }
    if (entry->work != PluginWork::kTree) continue;
    const PluginArgs args{*r.params, precision, o.float_precision};
    runner.run(entry->first, entry->first_report, entry->repeated, *root, args);
    runner.run(entry->then, entry->then_report, entry->repeated, *root, args);
  }

  WriteOptions w;
  w.pretty = o.pretty;
  w.indent = o.indent;
  w.drop_namespace_declarations = named.has(kRows.xmlns);
  // removeEditorsNSData's declarations: those of editor prefixes that nothing
  // uses once every plugin has run (an editor element may stay, or go later).
  if (named.has(kRows.editors)) w.drop_unused_prefix = holds_editor_keyword;
  w.size_hint = read_size;
  return serialize_element(*root, w);
}

}  // namespace

Result<std::string> optimize_once(std::string_view svg, const OptimizeOptionsCore& o) {
  return optimize_pass(svg, o, svg, TextEdits());
}

Result<std::string> optimize_svg_core(std::string_view svg, OptimizeOptionsCore options) {
  return optimize_svg_core(svg, std::move(options), svg, TextEdits());
}

Result<std::string> optimize_svg_core(std::string_view svg, OptimizeOptionsCore options, std::string_view given,
                                      TextEdits edits) {
  if (options.float_precision) {
    if (auto ok = check_decimals(*options.float_precision, "--precision"); !ok) {
      return std::unexpected(ok.error());
    }
  }
  if (options.indent > limits::kMaxIndent) {
    return fail(cat("--lirk-indent must be at most ", std::to_string(limits::kMaxIndent), ", got ",
                    std::to_string(options.indent)));
  }

  // Later passes read what the pass before wrote: their faults count in that.
  auto first = optimize_pass(svg, options, given, std::move(edits));
  if (!first) return first;
  std::string current = std::move(*first);
  if (options.multipass && current.size() < svg.size()) {
    for (int pass = 2; pass <= limits::kMaxOptimizePasses; ++pass) {
      auto next = optimize_once(current, options);
      if (!next) return next;
      if (next->size() >= current.size()) break;
      current = std::move(*next);
    }
  }

  if (options.datauri) {
    const std::string& form = *options.datauri;
    if (form == "enc") {
      current = "data:image/svg+xml," + percent_escape(current);
    } else if (form == "unenc") {
      current.insert(0, "data:image/svg+xml,");
    } else if (form == "base64") {
      current = "data:image/svg+xml;base64," + base64(current);
    } else {
      return fail("--lirk-datauri must be base64, enc, or unenc");
    }
  }
  if (options.eol) {
    if (*options.eol == "crlf") {
      current = to_crlf(current);
    } else if (*options.eol == "lf") {
      current = to_lf(current);
    }
  }
  if (options.final_newline && (current.empty() || current.back() != '\n')) current += '\n';
  return current;
}

}  // namespace lirk::svg
