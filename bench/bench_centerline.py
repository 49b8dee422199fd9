"""Throughput of centerline reconstruction on long outlines.

Builds a wavy band (a long stroke drawn as a filled outline of many cubic
segments) and a spiral band, runs centerline_path_data_json on each with the
default options and with mode "all" and bridging, and prints the outline
size, the grid size and the time per call. Then two checks of how the work
grows:

- the spiral band at grids of about 1, 4 and 16 Mpx (max_size 0, the scale
  raised): the pixel rate should stay about the same (linear in the pixels);
- many small pieces, each close to others, with and without gap bridging
  (min_length 0, so both keep every piece): bridging should cost no more than
  a few times the rest of the pipeline.

Run with the module importable:

    python bench/bench_centerline.py [segments]
"""
import json
import math
import sys
import time

import _lirk


def wavy_band(segments):
    top, bottom = [], []
    for i in range(segments + 1):
        x = i * 1000.0 / segments
        y = 40 * math.sin(x / 30.0)
        top.append((x, y))
        bottom.append((x, y + 12))
    parts = ["M%.3f %.3f" % top[0]]
    for (x0, y0), (x1, y1) in zip(top, top[1:]):
        parts.append("C%.3f %.3f %.3f %.3f %.3f %.3f" % (x0 + (x1 - x0) / 3, y0, x1 - (x1 - x0) / 3, y1, x1, y1))
    bottom.reverse()
    parts.append("L%.3f %.3f" % bottom[0])
    for (x0, y0), (x1, y1) in zip(bottom, bottom[1:]):
        parts.append("C%.3f %.3f %.3f %.3f %.3f %.3f" % (x0 + (x1 - x0) / 3, y0, x1 - (x1 - x0) / 3, y1, x1, y1))
    parts.append("Z")
    return " ".join(parts)


def spiral_band(turns, steps_per_turn=400):
    outer, inner = [], []
    n = turns * steps_per_turn
    for i in range(n + 1):
        a = 2 * math.pi * i / steps_per_turn
        r = 20 + 30 * a / (2 * math.pi)
        outer.append((r * math.cos(a), r * math.sin(a)))
        inner.append(((r - 10) * math.cos(a), (r - 10) * math.sin(a)))
    pts = outer + inner[::-1]
    return "M" + " L".join("%.3f %.3f" % p for p in pts) + " Z"


def bench(name, path, options, repeat=3):
    _lirk.centerline_path_data_json(path, options)
    start = time.perf_counter()
    for _ in range(repeat):
        result = json.loads(_lirk.centerline_path_data_json(path, options))
    per_call = (time.perf_counter() - start) / repeat
    ctx = result["ctx"]
    print(
        "%-28s %8.1f KB outline  grid %5d x %-5d  %7.1f ms/call  %6.2f MB/s  %6.1f Mpixel/s"
        % (name, len(path) / 1e3, ctx["width"], ctx["height"], per_call * 1e3,
           len(path) / per_call / 1e6, ctx["width"] * ctx["height"] / per_call / 1e6)
    )


def timed(path, options, repeat=3):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        result = json.loads(_lirk.centerline_path_data_json(path, options))
        best = min(best, time.perf_counter() - start)
    return best, result["ctx"]


def scaling():
    spiral = spiral_band(12)
    print("spiral band, grid growing (max_size 0):")
    rates = []
    for scale in (1.3, 2.6, 5.2):
        secs, ctx = timed(spiral, json.dumps({"scale": scale, "max_size": 0}), repeat=2)
        mpx = ctx["width"] * ctx["height"] / 1e6
        rates.append(mpx / secs)
        print("  scale %4.2f  grid %5d x %-5d %6.1f Mpx  %8.1f ms  %6.1f Mpixel/s"
              % (scale, ctx["width"], ctx["height"], mpx, secs * 1e3, mpx / secs))
    print("  pixel rate at the largest grid / at the smallest: %.2f" % (rates[-1] / rates[0]))


def bridging():
    pieces = " ".join("M%d %d h2.5 v1.2 h-2.5 Z" % (x, y) for x in range(0, 800, 4) for y in range(0, 800, 3))
    plain, ctx = timed(pieces, '{"mode": "all", "min_length": 0}', repeat=2)
    bridged, _ = timed(pieces, '{"mode": "all", "min_length": 0, "bridge_gap": 3}', repeat=2)
    print("many small pieces (%d bars, grid %d x %d), mode all, min_length 0:"
          % (200 * 267, ctx["width"], ctx["height"]))
    print("  without bridging %8.1f ms   bridge_gap 3 %8.1f ms   bridging costs %.2f x the rest"
          % (plain * 1e3, bridged * 1e3, (bridged - plain) / plain))


def main():
    segments = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    wavy = wavy_band(segments)
    spiral = spiral_band(12)
    for name, path in (("wavy band (%d cubics)" % (2 * segments), wavy), ("spiral band (12 turns)", spiral)):
        bench(name + " longest", path, None)
        bench(name + " all+bridge", path, '{"mode": "all", "bridge_gap": 4}')
    # Many small pieces, each close to others: bridging runs its full 128
    # rounds over endpoints across the whole grid.
    dots = " ".join("M%d %d h1.4 v1.4 h-1.4 Z" % (x, y) for x in range(0, 800, 3) for y in range(0, 800, 3))
    bench("dots (71k squares) all+bridge", dots, '{"mode": "all", "bridge_gap": 3}', repeat=1)
    scaling()
    bridging()


if __name__ == "__main__":
    main()
