"""Throughput of the element-removing and attribute plugins.

Over one generated document (about 10 MB unless a size is given), prints MB/s
for a plain read-and-write round trip, then for each plugin run alone and for
all of them in one request list: the throughput of the whole run, its time and
the time over the round trip measured in the same run. That difference is the
plugin's cost plus what it changes in writing: a plugin that makes the
document smaller can cost less than the bare round trip, and the difference is
then negative (it is printed as measured, never turned into a throughput).
Run with the build folder on PYTHONPATH:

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
    print(f"  {'':32s}{'whole run':>11s}{'time':>11s}{'over round trip':>18s}{'output':>11s}")

    def row(label, options, base=None):
        secs = best_of(lambda: _lirk.optimize_svg(doc, options))
        out_mb = len(_lirk.optimize_svg(doc, options).encode()) / 1e6
        over = f"{(secs - base) * 1e3:+15.1f} ms" if base is not None else " " * 18
        print(f"  {label:32s}{mb / secs:6.1f} MB/s{secs * 1e3:8.1f} ms{over}{out_mb:7.2f} MB")
        return secs

    base = row("round trip", '{"preset": "none"}')

    for name in PLUGINS:
        row(name, json.dumps({"preset": "none", "plugins": [request(name)]}), base)
    row("all of them", json.dumps({"preset": "none", "plugins": [request(n) for n in PLUGINS]}), base)


if __name__ == "__main__":
    main()
