"""Tracing throughput and memory, with the peers in the same run.

1. The drawn picture (overlapping discs, bars and a dithered band in a dozen
   colours, rows filtered with Paeth): megapixels per second of trace_png and
   trace_png_components_json, decoding included.
2. Black and white: trace_png with mode alpha and alpha_threshold 128 on an
   icon render (see bench_png.py) at 1 and 16.8 Mpx, against Pillow's decode
   plus the whole potrace process on the same thresholded bitmap (a PBM file,
   potrace -s); the aim is a ratio of at most 1.
3. Colour: trace_png with the default options on the same renders, in
   megapixels per second; the aim is at least 40 at 16.8 Mpx.
4. Peak memory of one trace in a fresh process (peak RSS of the child, the
   interpreter included) against the decoded image (4 bytes a pixel); the aim
   is at most about 2. potrace's peak on the same bitmap is shown beside it.

    python bench/bench_trace.py [side of the drawn picture]
"""
import io
import math
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

import _lirk  # noqa: E402
from bench_path import best_of  # noqa: E402
from bench_png import icon_png  # noqa: E402
from trace_pngs import png  # noqa: E402

BW = '{"mode": "alpha", "alpha_threshold": 128}'


def picture(side, seed=3):
    rng = random.Random(seed)
    colours = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(12)]
    grid = [[(0, 0, 0, 0)] * side for _ in range(side)]
    for _ in range(60):
        cx, cy, r = rng.randrange(side), rng.randrange(side), rng.randrange(side // 40, side // 6)
        c = colours[rng.randrange(len(colours))] + (255,)
        for y in range(max(0, cy - r), min(side, cy + r)):
            half = int(math.sqrt(max(0, r * r - (y - cy) ** 2)))
            row = grid[y]
            for x in range(max(0, cx - half), min(side, cx + half)):
                row[x] = c
    for y in range(side // 2, side // 2 + side // 16):
        for x in range(side):
            if (x + y) % 3 == 0:
                grid[y][x] = colours[(x // 17) % len(colours)] + (255,)
    return [[v for p in row for v in p] for row in grid]


def child_peak_mib(args):
    """Peak RSS in MiB of a fresh process running `args`."""
    code = ("import resource, subprocess, sys\n"
            "subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)\n"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code, *args], check=True, capture_output=True, text=True)
    return int(out.stdout) / 1024


def drawn(side, tmp):
    data = png(side, side, picture(side), 6, filters=[4])
    path = os.path.join(tmp, "bench.png")
    with open(path, "wb") as f:
        f.write(data)
    mpx = side * side / 1e6
    print(f"drawn picture: {side} x {side}, {len(data) / 1e6:.2f} MB PNG")
    for name, fn in [("trace_png", _lirk.trace_png), ("trace_png_components_json", _lirk.trace_png_components_json)]:
        seconds = best_of(lambda: fn(path, None))
        print(f"  {name}: {seconds * 1000:.1f} ms, {mpx / seconds:.1f} Mpx/s")


def renders(tmp):
    import numpy as np
    from PIL import Image
    potrace = shutil.which("potrace")
    for side in (1024, 4096):
        path = os.path.join(tmp, f"icon{side}.png")
        icon_png(side, path)
        with open(path, "rb") as f:
            data = f.read()
        mpx = side * side / 1e6
        repeat = 5 if side < 4096 else 3
        print(f"icon render: {side} x {side} ({mpx:.1f} Mpx), {len(data) / 1e6:.2f} MB PNG")

        ours = best_of(lambda: _lirk.trace_png(path, BW), repeat)

        def decode():
            im = Image.open(io.BytesIO(data))
            im.load()
            return im
        pillow = best_of(decode, repeat)
        alpha = np.asarray(decode())[..., 3]
        pbm = os.path.join(tmp, f"icon{side}.pbm")
        Image.fromarray(np.where(alpha >= 128, 0, 255).astype(np.uint8)).convert("1").save(pbm)
        line = f"  black and white: lirk {ours * 1000:.1f} ms"
        if potrace:
            peer = best_of(lambda: subprocess.run([potrace, "-s", pbm, "-o", os.devnull], check=True), repeat)
            line += (f", Pillow decode {pillow * 1000:.1f} ms + potrace {peer * 1000:.1f} ms,"
                     f" ratio {ours / (pillow + peer):.2f}")
        else:
            line += " (potrace not found)"
        print(line)

        colour = best_of(lambda: _lirk.trace_png(path, None), repeat)
        print(f"  colour: {colour * 1000:.1f} ms, {mpx / colour:.1f} Mpx/s")

        image_mib = 4 * side * side / 2**20
        # The interpreter with the module loaded, before any trace: what a
        # trace adds is measured beyond it.
        base = child_peak_mib([sys.executable, "-c", "import _lirk"])
        for label, options in (("black and white", BW), ("colour", None)):
            run = [sys.executable, "-c", f"import _lirk; _lirk.trace_png({path!r}, {options!r})"]
            peak = child_peak_mib(run)
            print(f"  peak memory, {label}: {peak:.0f} MiB, {(peak - base) / image_mib:.2f} x the decoded image"
                  f" ({image_mib:.0f} MiB) beyond the interpreter's own {base:.0f} MiB")
        if potrace:
            print(f"  peak memory, potrace: {child_peak_mib([potrace, '-s', pbm, '-o', os.devnull]):.0f} MiB")


def main():
    side = int(sys.argv[1]) if len(sys.argv) > 1 else 1024
    with tempfile.TemporaryDirectory() as tmp:
        drawn(side, tmp)
        renders(tmp)


if __name__ == "__main__":
    main()
