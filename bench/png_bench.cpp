// Decoding time of PNG files: for each file named on the command line, the
// best of `rounds` decodes in seconds, one line per file. Built and run by
// bench/bench_png.py.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "trace/png.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: png_bench ROUNDS FILE...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  for (int k = 2; k < argc; ++k) {
    std::ifstream in(argv[k], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
      const auto t0 = std::chrono::steady_clock::now();
      auto image = lirk::trace::decode_png(bytes);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (!image) {
        std::fprintf(stderr, "%s: %s\n", argv[k], image.error().message.c_str());
        return 1;
      }
      if (s < best) best = s;
    }
    std::printf("%.6f\n", best);
  }
  return 0;
}
