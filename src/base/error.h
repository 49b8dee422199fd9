// The one error value of the system and the result type built on it.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace lirk {

// A failure is its message and nothing else; two failures differ only by text.
struct LirkError {
  std::string message;

  LirkError() = default;
  explicit LirkError(std::string_view text) : message(text) {}
  explicit LirkError(std::string&& text) : message(std::move(text)) {}
  explicit LirkError(const char* text) : message(text) {}

  const std::string& display() const { return message; }
};

// The failure of the few operations that report a Python ValueError already
// inside their subsystem (shape builders, point at length, the document tools);
// the command line writes it as "ValueError: {message}".
struct ValueErrorCore {
  std::string message;
  static constexpr std::string_view kind = "ValueError";
};

template <class T>
using Result = std::expected<T, LirkError>;

template <class T>
using ValueResult = std::expected<T, ValueErrorCore>;

inline std::unexpected<LirkError> fail(std::string_view text) { return std::unexpected(LirkError(text)); }
inline std::unexpected<LirkError> fail(std::string&& text) { return std::unexpected(LirkError(std::move(text))); }
inline std::unexpected<LirkError> fail(const char* text) { return std::unexpected(LirkError(text)); }

// Concatenates its pieces into one message text.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

}  // namespace lirk
