"""Throughput of the document optimizer, side by side with scour.

For each icon folder (/usr/share/icons/Adwaita unless folders are given;
skipped when absent), then for one generated document of nested groups,
paths, shapes and text, and for one generated plot that draws its markers
through many `<use>` elements, prints MB/s of input for:

- the preset "default" of `optimize_svg`,
- scour with its default options, run in this process through its Python
  API on the same texts (`pip install scour`; skipped when it is missing),
- the bare read-and-write round trip (preset "none"),

and the ratios: preset default to scour (how many times faster) and round
trip to preset default (how many times slower than only reading and writing).
Each figure is the best of several runs. Run after `pip install .` or with
the build folder on PYTHONPATH:

    python bench/bench_optimize.py [--size MB] [--plot-points N] [--repeat N] [folder ...]
"""
import argparse
import os
import random
import contextlib
import io

import _lirk
from bench_path import best_of  # the timing helper of the benchmarks

try:
    from scour import scour as _scour
except ImportError:  # the peer is optional
    _scour = None


def icon_files(folder):
    out = []
    for dirpath, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith(".svg"):
                path = os.path.join(dirpath, name)
                try:
                    with open(path, encoding="utf-8") as f:
                        out.append(f.read())
                except (OSError, UnicodeDecodeError):
                    pass
    return out


def generate(size_bytes, seed=1):
    """A document of nested groups, paths, shapes, text, comments and styles."""
    rng = random.Random(seed)
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
        'width="1000" height="1000" viewBox="0 0 1000 1000">\n'
        "<style>.a{fill:#336699}</style>\n"
    ]
    size = len(parts[0])
    i = 0
    while size < size_bytes:
        d = "M%.3f %.3f" % (rng.uniform(0, 1000), rng.uniform(0, 1000)) + "".join(
            " C%.3f %.3f %.3f %.3f %.3f %.3f" % tuple(rng.uniform(0, 1000) for _ in range(6)) for _ in range(8)
        )
        chunk = (
            f'  <g id="g{i}" transform="translate({i % 50} {i % 30})">\n'
            f"    <!-- group {i} -->\n"
            f'    <path class="a" d="{d}" fill="#ff0000" stroke="black" stroke-width="1.000"/>\n'
            f'    <rect x="{i % 100}" y="10" width="20.50" height="30" style="fill: red; opacity: 0.5"/>\n'
            f'    <text x="5" y="5">Label {i} &amp; more</text>\n'
            f'    <use xlink:href="#g{max(i - 1, 0)}"/>\n'
            "  </g>\n"
        )
        parts.append(chunk)
        size += len(chunk)
        i += 1
    parts.append("</svg>\n")
    return "".join(parts)


def generate_plot(points, seed=2):
    """A scatter plot as plotting libraries write it: a style sheet, one marker
    path per series in defs, every point a `<use>` of it with its own style,
    axes whose ticks are `<use>` elements too, ids on every group, a clip."""
    rng = random.Random(seed)
    colours = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd"]
    out = [
        '<?xml version="1.0" encoding="utf-8" standalone="no"?>\n'
        '<svg xmlns:xlink="http://www.w3.org/1999/xlink" width="460.8pt" height="345.6pt" '
        'viewBox="0 0 460.8 345.6" xmlns="http://www.w3.org/2000/svg" version="1.1">\n'
        " <defs>\n"
        '  <style type="text/css">*{stroke-linejoin: round; stroke-linecap: butt}</style>\n'
        " </defs>\n"
        ' <g id="figure_1">\n'
        '  <g id="patch_1">\n'
        '   <path d="M 0 345.6 L 460.8 345.6 L 460.8 0 L 0 0 z" style="fill: #ffffff"/>\n'
        "  </g>\n"
        '  <g id="axes_1">\n'
    ]
    per_series = max(1, points // len(colours))
    for s, colour in enumerate(colours):
        marker = f"m{rng.getrandbits(40):010x}"
        out.append(
            f'   <g id="PathCollection_{s + 1}">\n'
            "    <defs>\n"
            f'     <path id="{marker}" d="M 0 3 C 0.795609 3 1.55874 2.683901 2.12132 2.12132 '
            "C 2.683901 1.55874 3 0.795609 3 0 C 3 -0.795609 2.683901 -1.55874 2.12132 -2.12132 "
            "C 1.55874 -2.683901 0.795609 -3 0 -3 C -0.795609 -3 -1.55874 -2.683901 -2.12132 -2.12132 "
            "C -2.683901 -1.55874 -3 -0.795609 -3 0 C -3 0.795609 -2.683901 1.55874 -2.12132 2.12132 "
            f'C -1.55874 2.683901 -0.795609 3 0 3 z" style="stroke: {colour}"/>\n'
            "    </defs>\n"
            '    <g clip-path="url(#p0a1b2c3d4e)">\n'
        )
        for _ in range(per_series):
            out.append(
                f'     <use xlink:href="#{marker}" x="{rng.uniform(57.6, 414.72):.6f}" '
                f'y="{rng.uniform(41.472, 307.584):.6f}" style="fill: {colour}; stroke: {colour}"/>\n'
            )
        out.append("    </g>\n   </g>\n")
    for axis in ("x", "y"):
        out.append(f'   <g id="axis_{1 if axis == "x" else 2}">\n')
        for t in range(1, 9):
            tick = f"m{rng.getrandbits(40):010x}"
            d = "M 0 0 L 0 3.5" if axis == "x" else "M 0 0 L -3.5 0"
            x, y = (57.6 + 44.64 * t, 307.584) if axis == "x" else (57.6, 307.584 - 33.264 * t)
            out.append(
                f'    <g id="{axis}tick_{t}">\n'
                f'     <g id="line2d_{axis}{t}">\n'
                "      <defs>\n"
                f'       <path id="{tick}" d="{d}" style="stroke: #000000; stroke-width: 0.8"/>\n'
                "      </defs>\n"
                "      <g>\n"
                f'       <use xlink:href="#{tick}" x="{x:.6f}" y="{y:.6f}" style="stroke: #000000; stroke-width: 0.8"/>\n'
                "      </g>\n"
                "     </g>\n"
                f'     <g id="text_{axis}{t}">\n'
                f'      <text style="font: 10px \'DejaVu Sans\'; text-anchor: middle" x="{x:.6f}" y="{y + 14:.6f}" '
                f'transform="rotate(-0 {x:.6f} {y + 14:.6f})">{t * 10}</text>\n'
                "     </g>\n"
                "    </g>\n"
            )
        out.append("   </g>\n")
    out.append(
        '   <g id="patch_2">\n'
        '    <path d="M 57.6 307.584 L 57.6 41.472" style="fill: none; stroke: #000000; stroke-width: 0.8; '
        'stroke-linejoin: miter; stroke-linecap: square"/>\n'
        "   </g>\n"
        "  </g>\n"
        " </g>\n"
        " <defs>\n"
        '  <clipPath id="p0a1b2c3d4e">\n'
        '   <rect x="57.6" y="41.472" width="357.12" height="266.112"/>\n'
        "  </clipPath>\n"
        " </defs>\n"
        "</svg>\n"
    )
    return "".join(out)


def lirk_all(texts, options):
    def run():
        for text in texts:
            try:
                _lirk.optimize_svg(text, options)
            except ValueError:
                pass

    return run


def scour_all(texts):
    options = _scour.sanitizeOptions()

    def run():
        # The peer warns on standard error about some files; that is not ours to show.
        with contextlib.redirect_stderr(io.StringIO()):
            for text in texts:
                try:
                    _scour.scourString(text, options)
                except Exception:  # the peer's own faults do not stop the bench
                    pass

    return run


def report(label, texts, repeat, scour_repeat):
    mb = sum(len(t.encode()) for t in texts) / 1e6
    refused = 0
    for text in texts:
        try:
            _lirk.optimize_svg(text, None)
        except ValueError:
            refused += 1
    default = best_of(lirk_all(texts, None), repeat)
    bare = best_of(lirk_all(texts, '{"preset": "none"}'), repeat)
    print(f"{label}: {len(texts)} file(s), {mb:.2f} MB ({refused} refused)")
    print(f"  preset default  {mb / default:8.1f} MB/s")
    if _scour is not None:
        peer = best_of(scour_all(texts), scour_repeat)
        print(f"  scour           {mb / peer:8.2f} MB/s   preset default is {peer / default:5.1f} x as fast")
    else:
        print("  scour           not installed (pip install scour), skipped")
    print(f"  round trip      {mb / bare:8.1f} MB/s   preset default takes {default / bare:5.1f} x its time")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="*", default=["/usr/share/icons/Adwaita"])
    parser.add_argument("--size", type=float, default=2.0, help="MB of the generated document")
    parser.add_argument("--plot-points", type=int, default=20000, help="markers of the generated plot")
    parser.add_argument("--repeat", type=int, default=5, help="runs of ours; the best counts")
    parser.add_argument("--scour-repeat", type=int, default=2, help="runs of scour; the best counts")
    args = parser.parse_args()

    for folder in args.folders:
        if os.path.isdir(folder):
            report(folder, icon_files(folder), args.repeat, args.scour_repeat)
        else:
            print(f"{folder}: absent, skipped")
    report("generated document", [generate(int(args.size * 1e6))], args.repeat, args.scour_repeat)
    report(f"plot of {args.plot_points} <use> markers", [generate_plot(args.plot_points)], args.repeat,
           args.scour_repeat)


if __name__ == "__main__":
    main()
