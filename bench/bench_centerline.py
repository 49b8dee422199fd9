"""Throughput of centerline reconstruction on long outlines.

Builds a wavy band (a long stroke drawn as a filled outline of many cubic
segments) and a spiral band, runs centerline_path_data_json on each with the
default options and with mode "all" and bridging, and prints the outline
size, the grid size and the time per call. Run with the module importable:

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


def main():
    segments = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    wavy = wavy_band(segments)
    spiral = spiral_band(12)
    for name, path in (("wavy band (%d cubics)" % (2 * segments), wavy), ("spiral band (12 turns)", spiral)):
        bench(name + " longest", path, None)
        bench(name + " all+bridge", path, '{"mode": "all", "bridge_gap": 4}')
    # Many small pieces, each close to others: every bridging round compares
    # endpoints across the whole grid, for the full 128 rounds.
    dots = " ".join("M%d %d h1.4 v1.4 h-1.4 Z" % (x, y) for x in range(0, 800, 3) for y in range(0, 800, 3))
    bench("dots (71k squares) all+bridge", dots, '{"mode": "all", "bridge_gap": 3}', repeat=1)


if __name__ == "__main__":
    main()
