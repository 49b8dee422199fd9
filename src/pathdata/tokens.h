// The lexical layer under every reader of numbers: path tokens, the token
// stream of path arguments and arc flags, and number lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/error.h"

namespace lirk {

// A token is a single ASCII letter or a number-shaped text (digits, point,
// signs, e/E). Tokens are views into the tokenized text.
using Token = std::string_view;

// True when the token is exactly one ASCII letter.
inline bool is_letter_token(Token t) { return t.size() == 1 && is_ascii_letter(t[0]); }

// Cuts a text into letter and number tokens; every other character separates.
// The tokens view `text`, which must outlive them.
std::vector<Token> tokenize_path(std::string_view text);

// Reads path arguments and arc flags one token at a time, cutting the text
// lazily (the same tokens as tokenize_path, without building the list).
class TokenStream {
 public:
  explicit TokenStream(std::string_view text) : text_(text) {}

  // True when at least n tokens remain.
  bool has(std::size_t n = 1) {
    fill(n);
    return count_ >= n;
  }
  bool at_end() { return !has(1); }
  // The token `ahead` places after the read position; requires has(ahead + 1).
  Token peek(std::size_t ahead = 0) const { return ahead_[ahead]; }
  // Moves past the next token; requires has(1).
  void advance();
  // The count of tokens read so far.
  std::size_t pos() const { return pos_; }
  // Where the next unread token (or what a packed flag left of one) begins
  // in the text, or where cutting goes on when none is cut yet.
  std::size_t offset() const { return count_ ? static_cast<std::size_t>(ahead_[0].data() - text_.data()) : cursor_; }

  Result<double> number(std::string_view name);
  Result<std::int32_t> flag(std::string_view name);

 private:
  void fill(std::size_t n);
  std::string_view text_;
  std::size_t cursor_ = 0;  // where the next token is cut
  Token ahead_[2];
  // The value of a plain decimal token, found while cutting it (NaN when it
  // has to be read by the full number grammar).
  double value_[2] = {0, 0};
  std::size_t count_ = 0;  // tokens in ahead_
  std::size_t pos_ = 0;
};

// Cuts the token at text[i] (a letter or a number-shaped text), advancing i;
// skips separators first. Returns false at the end of the text.
bool next_token(std::string_view text, std::size_t& i, Token& out);

// The numbers of a token list; letters and tokens that are no number text drop.
std::vector<double> numbers_from_tokens(const std::vector<Token>& tokens);
// tokenize_path followed by numbers_from_tokens.
std::vector<double> numbers_in_text(std::string_view text);

// Exactly `n` comma-separated numbers of `text`; `label` goes into messages.
Result<std::vector<double>> parse_number_list(std::string_view text, std::size_t n, std::string_view label);

// A decimal integer with optional sign in the signed 64-bit range, not negative.
Result<std::uint64_t> parse_non_negative_int(std::string_view text, std::string_view label);

}  // namespace lirk
