"""Throughput of measuring path data: path_length and path_bbox_json.

Generates a path of 100 000 mixed segments (lines, cubics, quadratics and
arcs in turn) as a random walk whose steps and controls stay within about
30 units of the current point, the way drawn outlines and icons look, and
prints segments per second for each function, parsing included. With
--wide every coordinate is drawn from -500 to 500 instead, which makes every
curve a large loop (a worst case for the adaptive length). With --fine it
times instead the lengths of wide curves at the default and the finest
tolerance and between them: 80 KB of cubics over a 1000-unit square, and
3000 curves from the origin to (1000, 0) with their controls spread over
the square, beside svgpathtools' length of the same curves at the same
error where it is installed. Run with the module on the path:

    python bench/bench_measure.py [segments] [--wide | --fine]
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import _lirk  # noqa: E402
from bench_path import best_of  # noqa: E402


def generate(segments, seed=7, wide=False):
    rng = random.Random(seed)
    x = y = 0.0
    step = 500.0 if wide else 30.0

    def point():
        # a point near the current one (anywhere in the square when wide)
        if wide:
            return "%.3f %.3f" % (rng.uniform(-500, 500), rng.uniform(-500, 500))
        return "%.3f %.3f" % (x + rng.uniform(-step, step), y + rng.uniform(-step, step))

    parts = ["M0 0"]
    for i in range(segments):
        kind = i % 4
        if kind == 1:
            parts.append("C%s %s" % (point(), point()))
        elif kind == 2:
            parts.append("Q%s" % point())
        elif kind == 3:
            r = step * 2 if wide else step
            parts.append("A%.2f %.2f %.1f %d %d" % (rng.uniform(2, r), rng.uniform(2, r), rng.uniform(-180, 180),
                                                  rng.randint(0, 1), rng.randint(0, 1)))
        else:
            parts.append("L")
        end = point()
        parts[-1] += ("" if parts[-1][-1] == "L" else " ") + end
        x, y = (float(v) for v in end.split())
    return " ".join(parts)


def wide_cubics(count, seed=7):
    rng = random.Random(seed)

    def point():
        return "%.3f %.3f" % (rng.uniform(-500, 500), rng.uniform(-500, 500))

    return "M0 0" + "".join(" C%s %s %s" % (point(), point(), point()) for _ in range(count))


def fine():
    curves = ["M0 0C%d %d %d %d 1000 0" % (i * 7 % 1000, i * 13 % 1000 - 500, i * 29 % 1000, i * 31 % 1000 - 500)
              for i in range(3000)]
    paths = [("80 KB of wide cubics", wide_cubics(1600)), ("3000 curves to (1000, 0)", " ".join(curves))]
    try:
        import svgpathtools  # the peer, where installed (pip install svgpathtools)
    except ImportError:
        svgpathtools = None
        print("svgpathtools is not installed: no ratio")
    for name, path in paths:
        for error in (None, 0.1, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-9, 1e-12):
            secs = best_of(lambda: _lirk.path_length(path, error))
            line = f"{name:26s} error {str(error):6s} {secs * 1e3:8.1f} ms"
            if svgpathtools:
                # fresh curves: a curve keeps the last length it measured
                curves = [s for s in svgpathtools.parse_path(path) if isinstance(s, svgpathtools.CubicBezier)]
                tol = 0.01 if error is None else error
                peer = best_of(lambda: sum(c.length(error=tol) for c in curves), repeat=1)
                line += f"   svgpathtools {peer * 1e3:8.1f} ms   ratio {secs / peer:6.3f}"
            print(line)


def main():
    if "--fine" in sys.argv:
        fine()
        return
    args = [a for a in sys.argv[1:] if a != "--wide"]
    count = int(args[0]) if args else 100_000
    path = generate(count, wide="--wide" in sys.argv)
    print(f"input: {count} segments, {len(path) / 1e6:.1f} MB of path data")
    runs = [
        ("path_bbox_json", lambda: _lirk.path_bbox_json(path, None)),
        ("path_length (error 0.01)", lambda: _lirk.path_length(path, None)),
        ("path_length (error 0.001)", lambda: _lirk.path_length(path, 0.001)),
        ("path_metrics_json", lambda: _lirk.path_metrics_json(path, 3, None)),
        ("parse_path_json (parse only)", lambda: _lirk.parse_path_json(path)),
    ]
    for name, fn in runs:
        secs = best_of(fn)
        print(f"{name:30s} {count / secs / 1e6:8.2f} M segments/s")


if __name__ == "__main__":
    main()
