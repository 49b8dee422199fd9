"""Throughput of transform_path: parse, map through a matrix, print.

Uses the mixed path of bench_measure.py (100 000 lines, cubics, quadratics
and arcs; arcs become cubic curves) and prints MB/s of input and segments
per second:

    python bench/bench_transform.py [segments]
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import _lirk  # noqa: E402
from bench_measure import generate  # noqa: E402
from bench_path import best_of  # noqa: E402


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    path = generate(count)
    mb = len(path) / 1e6
    print(f"input: {count} segments, {mb:.1f} MB of path data")
    matrix = [0.8, 0.6, -0.6, 0.8, 12.5, -3.25]
    for label, fn in [
        ("transform_path", lambda: _lirk.transform_path(path, matrix, 3)),
        ("transform_path minify", lambda: _lirk.transform_path(path, matrix, 3, True)),
        ("PathData transform only", None),
    ]:
        if fn is None:
            p = _lirk.PathData.parse(path)
            secs = best_of(lambda: p.transform(matrix), repeat=1)
        else:
            secs = best_of(fn)
        print(f"{label:24s} {mb / secs:8.1f} MB/s {count / secs / 1e6:8.2f} M segments/s")


if __name__ == "__main__":
    main()
