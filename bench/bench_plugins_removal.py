"""Throughput of the element-removing and attribute plugins.

Over one generated document (about 10 MB unless a size is given), prints MB/s
for a plain read-and-write round trip, then for each plugin run alone and for
all of them in one request list; the difference to the round trip is the
plugins' own cost. Run with the build folder on PYTHONPATH:

    python bench/bench_plugins_removal.py [size_mb]
"""
import json
import sys

import _lirk
from bench_optimize import generate
from bench_path import best_of

PLUGINS = [
    "removeMetadata", "removeDesc", "removeTitle", "removeScriptElement", "removeStyleElement",
    "removeRasterImages", "removeHiddenElems", "removeEmptyText", "removeElementsByAttr", "removeUnsafeLinks",
    "removeEditorsNSData", "cleanupAttrs", "removeEmptyAttrs", "removeAttrs", "removeEventAttributes",
    "removeXlink", "removeUnknownsAndDefaults", "removeNonInheritableGroupAttrs", "removeUselessStrokeAndFill",
    "cleanupEnableBackground", "sortAttrs",
]
PARAMS = {"removeElementsByAttr": {"fill": "#00ff00"}, "removeAttrs": {"attrs": ["/opacity/", "id"]},
          "removeUnsafeLinks": {"removeExternal": True}}


def request(name):
    return {"name": name, "params": PARAMS[name]} if name in PARAMS else {"name": name}


def main():
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    doc = generate(int(size_mb * 1e6))
    mb = len(doc.encode()) / 1e6
    print(f"generated document: {mb:.1f} MB")
    base = best_of(lambda: _lirk.optimize_svg(doc, '{"preset": "none"}'))
    print(f"  {'round trip':32s}{mb / base:8.1f} MB/s")
    for name in PLUGINS:
        options = json.dumps({"preset": "none", "plugins": [request(name)]})
        secs = best_of(lambda: _lirk.optimize_svg(doc, options))
        print(f"  {name:32s}{mb / secs:8.1f} MB/s  plugin alone {mb / max(secs - base, 1e-9):8.0f} MB/s")
    options = json.dumps({"preset": "none", "plugins": [request(n) for n in PLUGINS]})
    secs = best_of(lambda: _lirk.optimize_svg(doc, options))
    print(f"  {'all of them':32s}{mb / secs:8.1f} MB/s  plugins alone {mb / max(secs - base, 1e-9):8.0f} MB/s")


if __name__ == "__main__":
    main()
