#!/usr/bin/env python3
"""Instructions the optimizer spends on real icons, counted by callgrind.

Counts only what runs inside the optimizer's core (reading the files and the
Python calls stay out), one pass over each file, for the preset default and
the preset none (the bare read and write). Instruction counts repeat exactly
for the same build and inputs, so two builds compare to the instruction:

    python bench/count_optimize.py                      # Tango and a quarter of Breeze
    python bench/count_optimize.py --sets DIR ... --every 1

Needs valgrind; imports _lirk as the environment has it (PYTHONPATH=build/dev
for a build tree).
"""
from __future__ import annotations

import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile

SETS = ["/usr/share/icons/Tango", "/usr/share/icons/breeze"]
EVERY = [1, 4]  # every file of Tango, every fourth of Breeze
PRESETS = {"default": None, "none": '{"preset": "none"}'}


def files(sets, every):
    out, seen = [], set()
    for folder, step in zip(sets, every):
        names = [n for n in sorted(glob.glob(os.path.join(folder, "**", "*.svg"), recursive=True))
                 if not os.path.islink(n) and os.path.isfile(n)]
        for name in names[::step]:
            data = open(name, "rb").read()
            if data not in seen:
                seen.add(data)
                out.append(data.decode("utf-8", "replace"))
    return out


def child(args):
    import _lirk
    texts = files(args.sets, args.every)
    options = PRESETS[args.preset]
    for t in texts:
        try:
            _lirk.optimize_svg(t, options)
        except ValueError:
            pass
    print(len(texts), file=sys.stderr)


def count(args, preset):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "callgrind.out")
        cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
               "--toggle-collect=lirk::svg::optimize_svg_core*OptimizeOptionsCore)", sys.executable, __file__, "--child", preset,
               "--sets", *args.sets, "--every", *map(str, args.every)]
        p = subprocess.run(cmd, capture_output=True, text=True)
        if p.returncode != 0:
            raise SystemExit(p.stderr[-2000:])
        total = re.search(r"^summary: (\d+)", open(out).read(), re.M)
        return int(total.group(1)), re.search(r"^(\d+)$", p.stderr, re.M).group(1)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--child", choices=sorted(PRESETS))
    ap.add_argument("--preset", choices=sorted(PRESETS))
    ap.add_argument("--sets", nargs="*", default=SETS)
    ap.add_argument("--every", nargs="*", type=int, default=EVERY)
    args = ap.parse_args()
    if len(args.every) < len(args.sets):
        args.every += [args.every[-1]] * (len(args.sets) - len(args.every))
    if args.child:
        args.preset = args.child
        child(args)
        return
    for preset in [args.preset] if args.preset else ["default", "none"]:
        total, n = count(args, preset)
        print(f"preset {preset:8} {total / 1e6:10.1f}M instructions over {n} files")


if __name__ == "__main__":
    main()
