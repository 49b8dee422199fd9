/*
 * Reads command arguments: a decimal integer grammar with an overflow check, a cursor that hands
 * out arguments one at a time, and scan_flags, which matches each argument against a table and
 * lets ApplyFlag dispatch on the kind of target pointer. The cursor's position is the only shared
 * state; each value reader advances it past the value even when parsing then fails. scan_flags
 * returns at the first failed result. The last two functions pick the JSON layout and decide
 * whether text goes to a file or back to the caller.
 */
#include "cli/args.h"

#include <string>

#include "base/number.h"

namespace lirk::cli {

// ---- Number grammars ------------------------------------------------------------

std::optional<std::uint64_t> parse_cli_integer(std::string_view text, std::uint64_t max) {
  std::size_t i = 0;
  // At most one leading "+" is skipped; an empty text or a lone "+" is then refused, since at
  // least one digit is required.
  if (i < text.size() && text[i] == '+') ++i;
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Refuses before multiplying, so the value never wraps: with max 255 and digit 6, (255-6)/10
    // is 24, so 25 is refused (256), while digit 5 gives 25 and 255 is accepted.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<double> parse_cli_float(std::string_view text) { return parse_number_text(text); }

// ---- The cursor ------------------------------------------------------------------

const std::string* ArgCursor::next() {
  if (pos_ >= args_.size()) return nullptr;
  // The returned pointer points into the span, so it stays valid only while the caller's arguments
  // live.
  return &args_[pos_++];
}

Result<std::string> ArgCursor::value(std::string_view flag) {
  // The message uses the name passed in, which scan_flags gives as the table's long name even when
  // the alias was typed.
  if (pos_ >= args_.size()) return fail(cat(flag, " requires a value"));
  return args_[pos_++];
}

Result<std::uint64_t> ArgCursor::integer(std::string_view flag, std::uint64_t max) {
  if (pos_ >= args_.size()) return fail(cat(flag, " requires a value"));
  // The position moves past the value before parsing, so a malformed value is consumed along with
  // the failure.
  auto v = parse_cli_integer(args_[pos_++], max);
  if (!v) return fail(cat(flag, " must be an integer"));
  return *v;
}

Result<double> ArgCursor::number(std::string_view flag) {
  if (pos_ >= args_.size()) return fail(cat(flag, " requires a value"));
  auto v = parse_cli_float(args_[pos_++]);
  if (!v) return fail(cat(flag, " must be a number"));
  return *v;
}

LirkError unknown_option(std::string_view arg) { return LirkError(cat("unknown option ", arg)); }

// ---- Flag tables -------------------------------------------------------------------

namespace {

// Applies one table row; the cursor stands after the flag.
struct ApplyFlag {
  ArgCursor& cur;
  std::string_view name;

  Result<void> operator()(bool* out) const {
    *out = true;
    return {};
  }
  Result<void> operator()(std::string* out) const { return store(cur.value(name), *out); }
  Result<void> operator()(std::optional<std::string>* out) const { return store(cur.value(name), *out); }
  Result<void> operator()(std::vector<std::string>* out) const {
    auto v = cur.value(name);
    if (!v) return std::unexpected(v.error());
    out->push_back(std::move(*v));
    return {};
  }
  Result<void> operator()(std::uint64_t* out) const { return store(cur.integer(name), *out); }
  Result<void> operator()(std::optional<std::uint64_t>* out) const { return store(cur.integer(name), *out); }
  // Reading with max 255 means the cast below never truncates; 256 is "must be an integer".
  Result<void> operator()(std::uint8_t* out) const {
    auto v = cur.integer(name, 255);
    if (!v) return std::unexpected(v.error());
    *out = static_cast<std::uint8_t>(*v);
    return {};
  }
  Result<void> operator()(double* out) const { return store(cur.number(name), *out); }
  Result<void> operator()(std::optional<double>* out) const { return store(cur.number(name), *out); }
  // The action gets the cursor standing after the flag and takes as many values as it needs.
  Result<void> operator()(const FlagAction& action) const { return action(cur); }

  template <class T, class Out>
  static Result<void> store(Result<T>&& v, Out& out) {
    if (!v) return std::unexpected(std::move(v.error()));
    out = std::move(*v);
    return {};
  }
};

}  // namespace

Result<void> scan_flags(std::span<const std::string> args, std::span<const Flag> flags, const FlagFallback& fallback) {
  ArgCursor cur(args);
  while (const std::string* arg = cur.next()) {
    const Flag* hit = nullptr;
    for (const Flag& f : flags) {
      // The empty-alias check keeps an empty argument from matching a flag that has no alias.
      if (*arg == f.name || (!f.alias.empty() && *arg == f.alias)) {
        hit = &f;
        break;
      }
    }
    Result<void> r;
    if (hit) {
      r = std::visit(ApplyFlag{cur, hit->name}, hit->target);
    } else if (fallback) {
      // The fallback sees the unknown argument with the cursor already past it, so it can read
      // that argument's values itself.
      r = fallback(cur, *arg);
    } else {
      r = std::unexpected(unknown_option(*arg));
    }
    if (!r) return r;
  }
  return {};
}

// ---- Output ------------------------------------------------------------------------

std::string json_output_text(const json::JsonValue& value, bool compact) {
  return compact ? json::to_compact(value) : json::to_pretty(value);
}

// ---- Files ---------------------------------------------------------------------------

Result<std::string> write_file_or_return(std::string text, const std::optional<std::string>& output) {
  if (!output) return text;
  if (auto ok = write_output_file(text, *output); !ok) return std::unexpected(ok.error());
  // After a successful write the empty text is returned, so the caller prints nothing.
  return std::string();
}

}  // namespace lirk::cli
