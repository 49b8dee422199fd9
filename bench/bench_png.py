"""PNG decoding against Pillow, in one run on the same files.

Renders an icon at 1024, 2048 and 4096 pixels a side (1, 4 and 16.8 Mpx) as
RGBA PNG files (rsvg-convert of a Tango or Adwaita icon; a drawn picture when
neither is at hand), then times the native decoder (bench/png_bench.cpp, built
against the build folder's core library) and Pillow's open + load on the same
bytes, best of several rounds, and prints the ratio. The aim is at most 1.25.

    python bench/bench_png.py [build folder]
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIDES = (1024, 2048, 4096)
ICONS = [
    "/usr/share/icons/Tango/scalable/apps/accessories-calculator.svg",
    "/usr/share/icons/Adwaita/scalable/legacy/accessories-calculator.svg",
]


def icon_png(side, path):
    """Writes an RGBA PNG of `side` x `side` to `path`."""
    icon = next((p for p in ICONS if os.path.exists(p)), None)
    if icon and shutil.which("rsvg-convert"):
        subprocess.run(["rsvg-convert", "-w", str(side), "-h", str(side), "-o", path, icon], check=True)
        return
    import numpy as np
    from PIL import Image, ImageDraw
    im = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    for k in range(40):
        x, y, r = (k * 97) % side, (k * 389) % side, side // 12 + k * side // 400
        d.ellipse([x - r, y - r, x + r, y + r], fill=((k * 53) % 256, (k * 91) % 256, (k * 17) % 256, 255))
    a = np.asarray(im).copy()
    a[..., :3] = (a[..., :3] * np.linspace(0.6, 1, side)[None, :, None]).astype(np.uint8)
    Image.fromarray(a).save(path)


def build_helper(build, out):
    subprocess.run(["cmake", "--build", build, "--target", "lirk_core"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["g++", "-std=c++23", "-O2", "-I" + os.path.join(ROOT, "src"),
                    os.path.join(ROOT, "bench", "png_bench.cpp"), os.path.join(build, "liblirk_core.a"),
                    "-lz", "-o", out], check=True)


def pillow_seconds(data, rounds):
    from PIL import Image
    best = float("inf")
    for _ in range(rounds):
        t = time.perf_counter()
        im = Image.open(io.BytesIO(data))
        im.load()
        best = min(best, time.perf_counter() - t)
        del im
    return best


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    with tempfile.TemporaryDirectory() as tmp:
        helper = os.path.join(tmp, "png_bench")
        build_helper(build, helper)
        files = []
        for side in SIDES:
            path = os.path.join(tmp, f"icon{side}.png")
            icon_png(side, path)
            files.append(path)
        for side, path in zip(SIDES, files):
            rounds = 9 if side < 4096 else 5
            with open(path, "rb") as f:
                data = f.read()
            ours = float(subprocess.run([helper, str(rounds), path], check=True, capture_output=True,
                                        text=True).stdout)
            peer = pillow_seconds(data, rounds)
            print(f"{side} x {side} ({side * side / 1e6:.1f} Mpx, {len(data) / 1e6:.2f} MB): "
                  f"lirk {ours * 1000:.1f} ms, Pillow {peer * 1000:.1f} ms, ratio {ours / peer:.2f}")


if __name__ == "__main__":
    main()
