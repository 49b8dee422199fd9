"""Throughput of parsing plus printing path data (path_to_absolute / path_to_relative).

Generates about 10 MB of path data that uses every command letter in both
cases, then prints MB/s of input for each printer. Run after `pip install .`:

    python bench/bench_path.py [size_mb]
"""
import random
import sys
import time

import _lirk


def generate(size_bytes, seed=1):
    rng = random.Random(seed)

    def n():
        return "%.3f" % rng.uniform(-500, 500)

    templates = {
        "M": 2, "L": 2, "H": 1, "V": 1, "C": 6, "S": 4, "Q": 4, "T": 2, "Z": 0,
    }
    parts, size = [], 0
    while size < size_bytes:
        for letter, count in templates.items():
            for cmd in (letter, letter.lower()):
                text = cmd + " ".join(n() for _ in range(count))
                parts.append(text)
                size += len(text) + 1
        for cmd in ("A", "a"):
            text = "%s%s %s %s %d %d %s %s" % (cmd, "%.2f" % rng.uniform(1, 90), "%.2f" % rng.uniform(1, 90),
                                             "%.1f" % rng.uniform(-180, 180), rng.randint(0, 1),
                                             rng.randint(0, 1), n(), n())
            parts.append(text)
            size += len(text) + 1
    return "M0 0 " + " ".join(parts)


def best_of(fn, repeat=3):
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best


def main():
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    path = generate(int(size_mb * 1e6))
    mb = len(path) / 1e6
    print(f"input: {mb:.1f} MB of path data")
    for name in ("path_to_absolute", "path_to_relative"):
        fn = getattr(_lirk, name)
        for minify in (False, True):
            secs = best_of(lambda: fn(path, 3, minify))
            print(f"{name:17s} minify={minify!s:5s} {mb / secs:8.1f} MB/s")
    secs = best_of(lambda: _lirk.parse_path_json(path))
    print(f"{'parse_path_json':17s}              {mb / secs:8.1f} MB/s")


if __name__ == "__main__":
    main()
