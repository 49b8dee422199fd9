"""Render check: every document tool must keep the drawing of real files.

Each source file and each tool's result are rendered with librsvg (the
library behind rsvg-convert, called in-process: a fifth of the time of a
process per picture; rsvg-convert itself where the library cannot be loaded)
at 256 x 256 on white; a result counts as changed when more than 1% of its
pixels differ by more than 40 in some channel. Prints every changed file and
exits non-zero when there is one.

    python tests/render_check.py                 # the icon sets the test command checks
    python tests/render_check.py DIR...          # every file of other folders
    python tests/render_check.py --keep OUT      # also write before/after PNGs of changes
    python tests/render_check.py --options '{"preset":"none","plugins":[{"name":"mergePaths"}]}'
"""
from __future__ import annotations

import argparse
import ctypes
import hashlib
import io
import multiprocessing
import os
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

import numpy as np
from PIL import Image

import _lirk

ICON_SETS = ["/usr/share/icons/Adwaita", "/usr/share/icons/Tango"]
SIZE = 256
PIXEL_DELTA = 40
CHANGED_SHARE = 0.01

TOOLS = {
    "default": lambda s: _lirk.optimize_svg(s, None),
    "multipass": lambda s: _lirk.optimize_svg(s, '{"multipass":true}'),
    "flatten": lambda s: _lirk.flatten_svg(s),
    "sanitize": lambda s: _lirk.sanitize_svg(s),
    "plain": lambda s: _lirk.to_plain_svg(s, None),
    "convert_shapes": lambda s: _lirk.convert_shapes_svg(s, None),
    "inline_styles": lambda s: _lirk.inline_styles_svg(s),
}


class _Viewport(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double),
                ("width", ctypes.c_double), ("height", ctypes.c_double)]


def _load_renderer():
    """librsvg, cairo and gobject with the signatures used here, or None."""
    try:
        rsvg = ctypes.CDLL("librsvg-2.so.2")
        cairo = ctypes.CDLL("libcairo.so.2")
        gobject = ctypes.CDLL("libgobject-2.0.so.0")
    except OSError:
        return None
    p, err = ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)
    rsvg.rsvg_handle_new_from_data.restype = p
    rsvg.rsvg_handle_new_from_data.argtypes = [ctypes.c_char_p, ctypes.c_size_t, err]
    rsvg.rsvg_handle_render_document.restype = ctypes.c_int
    rsvg.rsvg_handle_render_document.argtypes = [p, p, ctypes.POINTER(_Viewport), err]
    cairo.cairo_image_surface_create.restype = p
    cairo.cairo_image_surface_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int]
    cairo.cairo_create.restype = p
    cairo.cairo_create.argtypes = [p]
    cairo.cairo_set_source_rgb.argtypes = [p, ctypes.c_double, ctypes.c_double, ctypes.c_double]
    cairo.cairo_image_surface_get_data.restype = ctypes.POINTER(ctypes.c_ubyte)
    for name in ("cairo_paint", "cairo_destroy", "cairo_surface_flush", "cairo_surface_destroy",
                 "cairo_image_surface_get_data", "cairo_image_surface_get_stride"):
        getattr(cairo, name).argtypes = [p]
    gobject.g_object_unref.argtypes = [p]
    gobject.g_error_free.argtypes = [p]
    return rsvg, cairo, gobject


_RENDERER = _load_renderer()


def _render_in_process(svg: bytes) -> np.ndarray | None:
    rsvg, cairo, gobject = _RENDERER
    error = ctypes.c_void_p()
    handle = rsvg.rsvg_handle_new_from_data(svg, len(svg), ctypes.byref(error))
    if not handle:
        gobject.g_error_free(error)
        return None
    surface = cairo.cairo_image_surface_create(0, SIZE, SIZE)  # ARGB32
    cr = cairo.cairo_create(surface)
    cairo.cairo_set_source_rgb(cr, 1.0, 1.0, 1.0)
    cairo.cairo_paint(cr)
    drawn = rsvg.rsvg_handle_render_document(handle, cr, ctypes.byref(_Viewport(0, 0, SIZE, SIZE)),
                                             ctypes.byref(error))
    if not drawn:
        gobject.g_error_free(error)
    cairo.cairo_surface_flush(surface)
    stride = cairo.cairo_image_surface_get_stride(surface)
    pixels = ctypes.string_at(cairo.cairo_image_surface_get_data(surface), stride * SIZE)
    cairo.cairo_destroy(cr)
    cairo.cairo_surface_destroy(surface)
    gobject.g_object_unref(handle)
    if not drawn:
        return None
    # Cairo's ARGB32 is B, G, R, A in memory on this little-endian machine;
    # on white everything is opaque.
    bgra = np.frombuffer(pixels, np.uint8).reshape(SIZE, stride // 4, 4)[:, :SIZE]
    return bgra[:, :, 2::-1].astype(np.int16)


def render(svg: bytes) -> np.ndarray | None:
    """The RGB pixels of `svg` drawn on white, or None when the renderer refuses it."""
    if _RENDERER is not None:
        return _render_in_process(svg)
    run = subprocess.run(
        ["rsvg-convert", "-w", str(SIZE), "-h", str(SIZE), "-b", "white"],
        input=svg, capture_output=True, timeout=60,
    )
    if run.returncode != 0 or not run.stdout:
        return None
    return np.asarray(Image.open(io.BytesIO(run.stdout)).convert("RGB"), dtype=np.int16)


def differs(a: np.ndarray | None, b: np.ndarray | None) -> float:
    """The share of pixels that differ by more than PIXEL_DELTA in some channel."""
    if a is None or b is None:
        return 0.0 if a is None and b is None else 1.0
    if a.shape != b.shape:
        return 1.0
    return float((np.abs(a - b).max(axis=2) > PIXEL_DELTA).mean())


def check_file(args: tuple[str, list[str], str | None]) -> list[str]:
    """The problems found for one source file, one line each."""
    path, tools, keep = args
    raw = Path(path).read_bytes()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        return []
    before = render(raw)
    if before is None:
        return []  # the renderer cannot draw the source either: nothing to compare
    problems = []
    seen: dict[bytes, float] = {hashlib.sha1(raw).digest(): 0.0}
    for name in tools:
        try:
            out = TOOLS[name](text)
        except ValueError as e:
            problems.append(f"{name}: {path}: refused: {e}")
            continue
        key = hashlib.sha1(out.encode()).digest()
        if key not in seen:
            seen[key] = differs(before, render(out.encode()))
            if seen[key] > CHANGED_SHARE and keep:
                stem = Path(keep) / f"{Path(path).stem}-{hashlib.sha1(path.encode()).hexdigest()[:6]}"
                stem.parent.mkdir(parents=True, exist_ok=True)
                Path(f"{stem}.svg").write_bytes(raw)
                Path(f"{stem}.{name}.svg").write_text(out)
                for tag, svg in (("before", raw), (name, out.encode())):
                    subprocess.run(["rsvg-convert", "-w", str(SIZE), "-h", str(SIZE), "-b", "white",
                                    "-o", f"{stem}.{tag}.png"], input=svg, check=False)
        if seen[key] > CHANGED_SHARE:
            problems.append(f"{name}: {path}: {seen[key]:.1%} of pixels changed")
    return problems


def collect(dirs: list[str]) -> list[str]:
    """Every SVG file under `dirs`, each real file once, in a fixed order."""
    found = set()
    for d in dirs:
        for p in Path(d).rglob("*.svg"):
            if p.is_file():
                found.add(os.path.realpath(p))
    return sorted(found)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("dirs", nargs="*", default=ICON_SETS)
    ap.add_argument("--sample", type=int, default=0, help="check at most this many files per folder, evenly spread")
    ap.add_argument("--tools", default=",".join(TOOLS), help="comma-separated tools to check")
    ap.add_argument("--keep", help="write the source, the result and both renders of each change here")
    ap.add_argument("--options", help="check optimize_svg with this options JSON instead of the tools")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    opts = ap.parse_args()

    tools = opts.tools.split(",")
    if opts.options:
        TOOLS["options"] = lambda s, o=opts.options: _lirk.optimize_svg(s, o)
        tools = ["options"]
    files: list[str] = []
    for d in opts.dirs:
        if not Path(d).is_dir():
            print(f"render check: {d} is not a folder", file=sys.stderr)
            return 2
        these = collect([d])
        if opts.sample and len(these) > opts.sample:
            step = len(these) / opts.sample
            these = [these[int(i * step)] for i in range(opts.sample)]
        files += these

    # Forked workers inherit TOOLS as set up above.
    with ProcessPoolExecutor(opts.jobs, mp_context=multiprocessing.get_context("fork")) as pool:
        problems = [p for found in pool.map(check_file, [(f, tools, opts.keep) for f in files], chunksize=8)
                    for p in found]
    for p in problems:
        print(p)
    print(f"render check: {len(files)} files x {len(tools)} tools, {len(problems)} changed or refused")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
