"""Throughput of tracing a megapixel PNG: trace_png and trace_png_components_json.

Builds a 1024 x 1024 RGBA image of overlapping discs, bars and a dithered
band in a dozen colours on a transparent ground (rows filtered with Paeth, as
encoders do), writes it to a temporary file and prints megapixels per second
for each function, decoding included. Run with the module on the path:

    python bench/bench_trace.py [side]
"""
import math
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

import _lirk  # noqa: E402
from bench_path import best_of  # noqa: E402
from trace_pngs import png  # noqa: E402


def picture(side, seed=3):
    rng = random.Random(seed)
    colours = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(12)]
    grid = [[(0, 0, 0, 0)] * side for _ in range(side)]
    for _ in range(60):
        cx, cy, r = rng.randrange(side), rng.randrange(side), rng.randrange(side // 40, side // 6)
        c = colours[rng.randrange(len(colours))] + (255,)
        for y in range(max(0, cy - r), min(side, cy + r)):
            half = int(math.sqrt(max(0, r * r - (y - cy) ** 2)))
            row = grid[y]
            for x in range(max(0, cx - half), min(side, cx + half)):
                row[x] = c
    for y in range(side // 2, side // 2 + side // 16):
        for x in range(side):
            if (x + y) % 3 == 0:
                grid[y][x] = colours[(x // 17) % len(colours)] + (255,)
    return [[v for p in row for v in p] for row in grid]


def main():
    side = int(sys.argv[1]) if len(sys.argv) > 1 else 1024
    data = png(side, side, picture(side), 6, filters=[4])
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.png")
        with open(path, "wb") as f:
            f.write(data)
        mpx = side * side / 1e6
        print(f"image: {side} x {side}, {len(data) / 1e6:.2f} MB PNG")
        for name, fn in [("trace_png", _lirk.trace_png), ("trace_png_components_json", _lirk.trace_png_components_json)]:
            seconds = best_of(lambda: fn(path, None))
            print(f"{name}: {seconds * 1000:.1f} ms, {mpx / seconds:.1f} Mpx/s")


if __name__ == "__main__":
    main()
