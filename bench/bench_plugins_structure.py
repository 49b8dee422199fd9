"""Throughput of the structural and value rewriting plugins.

Builds one document of about 5 MB with many ids, references, groups, runs of
alike paths and numeric and colour attributes, then prints MB/s for each of
those plugins run alone (preset "none"; the read-and-write round trip is
included) next to the bare round trip. Run with the build folder on PYTHONPATH:

    python bench/bench_plugins_structure.py [size_mb]
"""
import json
import random
import sys

import _lirk
from bench_path import best_of  # the timing helper of the benchmarks

PLUGINS = [
    "collapseGroups", "removeUselessDefs", "removeEmptyContainers", "mergePaths", "sortDefsChildren",
    "cleanupIds", "prefixIds", "cleanupNumericValues", "convertColors", "convertStyleToAttrs", "mergeStyles",
]


def generate(size_bytes, seed=1):
    rng = random.Random(seed)
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">']
    size = 0
    n = 0
    while size < size_bytes:
        n += 1
        chunk = (
            f'<defs><linearGradient id="g{n}"/><rect/><defs/></defs><g><g>'
            f'<path id="p{n}" fill="url(#g{rng.randrange(n)})" stroke-width="{rng.random():.6f}" d="M0 0L{n} 1"/>'
            f'<path id="p{n}" fill="url(#g{rng.randrange(n)})" stroke-width="{rng.random():.6f}" d="M1 1"/>'
            f'<use xlink:href="#p{rng.randrange(n)}" x="{rng.random() * 100:.5f}" style=" fill: rgb(1,2,3) ; opacity:0.50"/>'
            f'<rect fill="#AABBCC" stroke="black" width="10.000" height="20.50px"/><g/></g></g>'
        )
        parts.append(chunk)
        size += len(chunk)
    parts.append("</svg>")
    return "".join(parts)


def main():
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 5.0
    doc = generate(int(size_mb * 1e6))
    mb = len(doc.encode()) / 1e6

    def run(plugins):
        options = json.dumps({"preset": "none", "plugins": [{"name": p} for p in plugins]})
        return best_of(lambda: _lirk.optimize_svg(doc, options))

    base = run([])
    print(f"document: {mb:.1f} MB")
    print(f"{'round trip':24s} {mb / base:8.1f} MB/s")
    for name in PLUGINS:
        t = run([name])
        print(f"{name:24s} {mb / t:8.1f} MB/s")


if __name__ == "__main__":
    main()
