"""Throughput of the geometry and style sheet plugins: convertShapeToPath,
convertTransform, convertPathData and inlineStyles.

Over one generated document (about 10 MB unless a size is given), and a copy
without text and use elements (so that every group's transform is baked into
its paths), prints MB/s for a plain read-and-write round trip and for each
plugin run alone. Run with the build folder on PYTHONPATH:

    python bench/bench_plugins_geometry.py [size_mb]
"""
import json
import re
import sys

import _lirk
from bench_optimize import generate
from bench_path import best_of

PLUGINS = ["convertShapeToPath", "convertTransform", "convertPathData", "inlineStyles"]


def report(label, doc):
    mb = len(doc.encode()) / 1e6
    print(f"{label}: {mb:.1f} MB")
    base = best_of(lambda: _lirk.optimize_svg(doc, '{"preset": "none"}'))
    print(f"  {'round trip':24s}{mb / base:8.1f} MB/s")
    for name in PLUGINS:
        options = json.dumps({"preset": "none", "plugins": [{"name": name}]})
        secs = best_of(lambda: _lirk.optimize_svg(doc, options))
        print(f"  {name:24s}{mb / secs:8.1f} MB/s  plugin alone {mb / max(secs - base, 1e-9):8.0f} MB/s")


def main():
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    doc = generate(int(size_mb * 1e6))
    report("generated document", doc)
    report("shapes and groups only", re.sub(r"\s*<(text|use)\b[^\n]*", "", doc))


if __name__ == "__main__":
    main()
