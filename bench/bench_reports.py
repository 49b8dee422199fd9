"""Throughput of the document reports.

Builds one document of about 10 MB (nested groups with transforms, paths of
cubic curves, shapes, text and styles, the generator of bench_optimize) and
prints MB/s for the info, validation and metrics reports. Run after
`pip install .` or with the build folder on PYTHONPATH:

    python bench/bench_reports.py [size_mb]
"""
import sys

import _lirk
from bench_optimize import generate
from bench_path import best_of


def main():
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    doc = generate(int(size_mb * 1e6))
    mb = len(doc.encode()) / 1e6
    runs = [
        ("info", lambda: _lirk.get_svg_info_json(doc)),
        ("validate", lambda: _lirk.validate_svg_json(doc, False)),
        ("metrics", lambda: _lirk.svg_metrics_json(doc, None, None)),
        ("metrics, 3 decimals", lambda: _lirk.svg_metrics_json(doc, 3, None)),
    ]
    for name, fn in runs:
        seconds = best_of(fn)
        print(f"{name:20s} {mb / seconds:8.1f} MB/s ({mb:.1f} MB in {seconds:.3f} s)")


if __name__ == "__main__":
    main()
