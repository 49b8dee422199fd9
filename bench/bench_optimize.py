"""Throughput of the document optimizer.

Runs the preset "default" over every SVG file of an icon folder
(/usr/share/icons/Adwaita unless a folder is given; skipped when it is
absent) and prints files per second and MB/s; then, over one generated
document of about 10 MB, prints MB/s for the preset "default" and for a plain
read-and-write round trip (preset "none", compact and pretty). Run after
`pip install .` or with the build folder on PYTHONPATH:

    python bench/bench_optimize.py [icon_folder] [size_mb]
"""
import os
import random
import sys
import time

import _lirk
from bench_path import best_of  # the timing helper of the benchmarks


def icon_files(folder):
    out = []
    for dirpath, _, names in os.walk(folder):
        for name in names:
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


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/icons/Adwaita"
    size_mb = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0

    if os.path.isdir(folder):
        files = icon_files(folder)
        total = sum(len(t.encode()) for t in files) / 1e6
        failed = 0

        def run_all():
            nonlocal failed
            failed = 0
            for text in files:
                try:
                    _lirk.optimize_svg(text, None)
                except ValueError:
                    failed += 1

        secs = best_of(run_all)
        print(f"icons: {len(files)} files, {total:.1f} MB from {folder} ({failed} refused)")
        print(f"  preset default   {len(files) / secs:9.0f} files/s {total / secs:8.1f} MB/s")
    else:
        print(f"icons: {folder} is absent, skipped")

    doc = generate(int(size_mb * 1e6))
    mb = len(doc.encode()) / 1e6
    print(f"generated document: {mb:.1f} MB")
    for label, options in (
        ("preset default", None),
        ("round trip", '{"preset": "none"}'),
        ("round trip pretty", '{"preset": "none", "pretty": true}'),
    ):
        secs = best_of(lambda: _lirk.optimize_svg(doc, options))
        print(f"  {label:17s}{mb / secs:8.1f} MB/s")


if __name__ == "__main__":
    main()
