// Throughput of the JSON reader and printers on large generated texts.
// Build and run with bench/json_bench.sh.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "json/json.h"

namespace {

using Clock = std::chrono::steady_clock;

// The best of five rounds; `f` returns what it built, which is released
// outside the timed part.
template <class F>
double best_seconds(F f) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = Clock::now();
    auto built = f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

void measure(const char* name, const std::string& text) {
  const double read = best_seconds([&] { return lirk::json::parse(text).value(); });
  const lirk::json::JsonValue value = lirk::json::parse(text).value();
  std::size_t size = 0;
  const double write = best_seconds([&] {
    std::string out = lirk::json::to_compact(value);
    size = out.size();
    return out;
  });
  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("%-22s %7.1f MB  parse %7.1f MB/s  compact %7.1f MB/s\n", name, mb, mb / read,
              static_cast<double>(size) / 1e6 / write);
}

}  // namespace

int main() {
  std::mt19937 rng(7);
  {
    // An image of 1200 x 1200 pixels in the image JSON form.
    std::string t = "{\"width\": 1200, \"height\": 1200, \"pixels\": [";
    for (int k = 0; k < 1200 * 1200; ++k) {
      if (k) t += ", ";
      t += "[" + std::to_string(rng() % 256) + ", " + std::to_string(rng() % 256) + ", " + std::to_string(rng() % 256) +
           ", " + std::to_string(rng() % 256) + "]";
    }
    t += "]}";
    measure("image pixels", t);
  }
  {
    std::string t = "[";
    std::uniform_real_distribution<double> d(-1000, 1000);
    for (int k = 0; k < 1000000; ++k) {
      if (k) t += ",";
      lirk::json::append_float(t, d(rng));
    }
    t += "]";
    measure("floats", t);
  }
  {
    std::string t = "[";
    for (int k = 0; k < 200000; ++k) {
      if (k) t += ",\n  ";
      t += "{\"name\": \"removeElement" + std::to_string(k) +
           "\", \"params\": {\"text\": \"a \\\"quoted\\\" \\u00e9 value\"}}";
    }
    t += "]";
    measure("objects and strings", t);
  }
}
