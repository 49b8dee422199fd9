#!/usr/bin/env python3
"""Mutation fuzzer over every reader of outside input.

Each reader (path text, the JSON option texts, SVG documents through the
optimizer, the document tools and the reports, PNG bytes, command-line
argument lists) gets mutations of real seeds: the Adwaita and Tango icons,
PngSuite and path data taken from the icons. Case N of a reader depends only
on --seed, the reader and N, so every failure can be run again alone:

    python tests/fuzz.py --seed 1 --reader svg_default --case 17

A case fails on a sanitizer report or any other death of the worker, an
exception the module does not document (ValueError, TypeError and
OverflowError are documented; MemoryError counts as a failure), a result that
cannot be read back, more than --timeout seconds, or more than 1 GiB of memory
(an address-space limit on the worker; with the sanitizer runtime preloaded,
its RSS limit). Every case runs in a worker process; a worker that dies or
hangs is replaced.

    python tests/fuzz.py --iterations 40           # the CI smoke
    python tests/fuzz.py --minutes 120 --seed 7    # a long run by hand

The module is imported as the environment has it (PYTHONPATH, LD_PRELOAD for
a sanitizer build). Inputs of failing cases are written to --failures.
"""
import argparse
import copy
import glob
import json
import os
import pickle
import random
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MAX_INPUT = 1 << 20  # inputs stay under 1 MB
MEMORY_LIMIT = 1 << 30
DOCUMENTED = (ValueError, TypeError, OverflowError)
SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")

# ---- Seeds ------------------------------------------------------------------


def shared_dir():
    """The shared data folder: $LIRK_SHARED, then ../shared beside the clone
    (as CI has it), then /work/shared; None when none exists."""
    for d in (os.environ.get("LIRK_SHARED"), os.path.join(ROOT, "..", "shared"), "/work/shared"):
        if d and os.path.isdir(d):
            return os.path.abspath(d)
    return None


def pick(rng, items, count):
    items = sorted(items)
    return items if len(items) <= count else sorted(rng.sample(items, count))


def load_seeds(seed):
    rng = random.Random(f"seeds/{seed}")
    svg_names = [n for n in glob.glob("/usr/share/icons/Adwaita/**/*.svg", recursive=True)
                 + glob.glob("/usr/share/icons/Tango/**/*.svg", recursive=True)
                 if os.path.isfile(n) and os.path.getsize(n) < 64 * 1024]
    svgs = [open(n, "rb").read() for n in pick(rng, svg_names, 300)]
    if not svgs:
        print("fuzz: no Adwaita or Tango icons found; SVG seeds are the built-in ones")
    svgs += [b"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='4' height='4'/>"
             b"<circle cx='5' cy='5' r='2' style='fill:red;stroke:blue'/></svg>"]
    paths = []
    for doc in svgs:
        paths += [m.decode("utf-8", "replace") for m in re.findall(rb'\sd="([^"]{1,4000})"', doc)]
    paths = pick(rng, set(paths), 300) + ["M0 0 L10 10 Q5 5 0 10 Z", "m1 1 a5 5 0 1 1 10 0 c1 2 3 4 5 6 s1 1 2 2 t3 3 h1 v1z"]
    pngs = []
    shared = shared_dir()
    suite = os.path.join(shared, "corpus", "pngsuite") if shared else None
    if suite and os.path.isdir(suite):
        pngs += [open(n, "rb").read() for n in sorted(glob.glob(os.path.join(suite, "*.png")))]
    else:
        print("fuzz: PngSuite not found (looked for corpus/pngsuite in ../shared and /work/shared); skipping those seeds")
    png_names = [n for d in ("16x16", "22x22", "24x24", "32x32")
                 for n in glob.glob(f"/usr/share/icons/Adwaita/{d}/**/*.png", recursive=True)]
    pngs += [open(n, "rb").read() for n in pick(rng, png_names, 60)]
    pngs.append(shapes_png())
    return {"svg": svgs, "path": paths, "png": pngs}


def shapes_png():
    """A 24 x 24 RGBA image of a few filled rectangles: every tracer finds
    components in it."""
    px = [[255, 255, 255, 0] for _ in range(24 * 24)]
    for x0, y0, x1, y1, colour in ((2, 2, 12, 10, (200, 30, 30, 255)), (8, 6, 20, 20, (20, 90, 200, 255)),
                                   (14, 2, 22, 5, (0, 0, 0, 128))):
        for y in range(y0, y1):
            for x in range(x0, x1):
                px[y * 24 + x] = list(colour)
    rows = b"".join(b"\0" + bytes(v for p in px[y * 24:(y + 1) * 24] for v in p) for y in range(24))
    return png_bytes([(b"IHDR", struct.pack(">IIBBBBB", 24, 24, 8, 6, 0, 0, 0)),
                      (b"IDAT", zlib.compress(rows)), (b"IEND", b"")])


def make_png(width, height, rng):
    rows = b"".join(b"\0" + bytes(rng.randrange(256) for _ in range(width * 4)) for _ in range(height))
    return png_bytes([(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)),
                      (b"IDAT", zlib.compress(rows)), (b"IEND", b"")])


def png_bytes(chunks):
    out = [b"\x89PNG\r\n\x1a\n"]
    for kind, data in chunks:
        out.append(struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data)))
    return b"".join(out)


def png_chunks(data):
    chunks, pos = [], 8
    while pos + 12 <= len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        if pos + 12 + n > len(data):
            break
        chunks.append((data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]))
        pos += 12 + n
    return chunks


# Option texts that the readers accept, as seeds of the JSON readers.
OPTIMIZER_OPTIONS = [
    '{}', '{"preset": "none", "plugins": [{"name": "removeTitle"}, {"name": "convertPathData"}]}',
    '{"multipass": true, "float_precision": 2, "pretty": true, "indent": 3, "eol": "crlf", "final_newline": true}',
    '{"plugins": [{"name": "addAttributesToSVGElement", "params": {"attributes": [{"data-a": "1"}]}},'
    ' {"name": "prefixIds", "params": {"prefix": "p"}}, {"name": "removeAttrs", "params": {"attrs": ["fill"]}}]}',
    '{"disabled": ["mergePaths", "cleanupIds"], "datauri": "base64"}',
    '["default", [["removeElementsByAttr", {"id": ["a"]}]], [], 3, true]',
]
TRACE_OPTIONS = [
    '{}', '{"mode": "alpha", "alpha_threshold": 128, "min_area": 2, "decimals": 1, "title": "t"}',
    '{"mode": "palette", "palette": ["ff0000", "00ff00"], "curve_mode": "exact", "scale": 2.5, "min_area": 1}',
    '{"mode": "exact", "max_colors": 4, "quantize": 32, "drop_white": true, "white_threshold": 240}',
]
TRACE2_OPTIONS = [
    '{}', '{"color_mode": "binary", "filter_speckle": 2}',
    '{"color_mode": "color", "hierarchical": "cutout", "color_precision": 5, "gradient_step": 8,'
    ' "curve_mode": "spline", "corner_threshold": 60, "segment_length": 4.0, "max_iterations": 10,'
    ' "splice_threshold": 45, "path_precision": 3}',
    '{"curve_mode": "polygon", "hierarchical": "stacked"}',
]
CENTER_OPTIONS = [
    '{}', '{"mode": "all", "bridge_gap": 2.0, "max_size": 200, "polyline": true}',
    '["d", "longest", 1.5, 300, 12, 2.0, 1.0, "2", "butt", "miter", 2, false, "evenodd", "all", true, 0.0]',
    '{"stroke_width": "auto", "simplify": 0, "min_length": 0, "curve_samples": 4, "keep_failed": true}',
]
SMALL_SVG = ("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20'><title>x</title>"
             "<g fill='red'><path d='M2 2 H18 V18 H2 Z M6 6 V14 H14 V6 Z'/></g>"
             "<rect x='1' y='1' width='3' height='3' rx='1'/></svg>")
SMALL_PATH = "M2 2 H18 V18 H2 Z M6 6 V14 H14 V6 Z"


def image_json_seeds():
    rng = random.Random("images")
    out = []
    for w, h in ((3, 3), (8, 5), (16, 16)):
        px = [[rng.choice((0, 255, rng.randrange(256))) for _ in range(3)] + [rng.choice((0, 255))]
              for _ in range(w * h)]
        out.append(json.dumps({"width": w, "height": h, "pixels": px}))
    out.append('[2, 1, [[0, 0, 0, 255], [255, 255, 255, 0]]]')
    return out


# ---- Mutations ----------------------------------------------------------------

SVG_TOKENS = [
    b"<g>", b"</g>", b"<g transform='matrix(1e308 0 0 -1e308 0 0)'>", b"<svg>", b"</svg>", b"<defs>",
    b"<style>a{fill:url(#a)}@media x{g{stroke:red}}</style>", b"<use href='#a'/>", b"<use xlink:href='#a'/>",
    b" id='a'", b" class='a b'", b" style='fill:url(data:a;b);stroke-width:1e400;'", b" xml:space='preserve'",
    b"<!DOCTYPE svg [<!ENTITY a 'b'>]>", b"&a;", b"&#0;", b"&#x10FFFF;", b"<![CDATA[x]]>", b"]]>", b"<!--", b"-->",
    b"<?xml version='1.0'?>", b"xmlns:x='http://x'", b" x:y='1'", b"\xc4\xb2", b"\0", b"\xff",
    b" d='M0 0L1e308 1e308A1 1 0 1 1 0 0Z'", b" transform='rotate(45 1 1) skewX(90) scale(0)'",
    b" viewBox='0 0 -1 1e309'", b" width='100%'", b" stroke-dasharray='1 2'", b" clip-path='url(#a)'",
    b"<linearGradient id='a'><stop offset='1'/></linearGradient>", b"<text>a <tspan> b</tspan></text>",
    b"<path d='M0 0'/>", b"<circle r='-1'/>", b"<rect width='1e9' height='1e9'/>", b"<image href='data:,'/>",
    b"<script>x</script>", b" onload='x'", b" href='javascript:x'", b"<switch><foreignObject/></switch>",
]
TAG_END = re.compile(rb">")
JSON_VALUE = re.compile(rb"[:,\[]\s*")
PATH_TOKENS = [
    b"M", b"m", b"L", b"l", b"H", b"v", b"C", b"s", b"Q", b"t", b"A", b"a", b"Z", b"z", b" ", b",", b"-", b".",
    b"e", b"1e308", b"-1e308", b"1e-320", b"nan", b"inf", b"0 1 1", b"00", b"-.5.5", b"9" * 40,
    b"1 1 0 1 1 ", b"A1 1 0 2 0 1 1",
]
JSON_TOKENS = [
    b"-1", b"0", b"1e400", b"-0.0", b"18446744073709551616", b"9223372036854775808", b"null", b"true", b"[]",
    b"{}", b'""', b'"x"', b"[" * 200, b"]", b"}", b",", b":", b'"\\u0000"', b'"\\ud800"', b"\xc4\xb2", b"65536",
    b"255", b"256", b"1e15", b"2.5",
]
PNG_VALUES = [0, 1, 2, 3, 4, 6, 7, 8, 15, 16, 255, 256, 0x7FFFFFFF, 0xFFFFFFFF, 4096, 65535, 100000]


def mutate_bytes(rng, data, tokens, others, anchor=None):
    """One to four mutations. With an `anchor` pattern most positions are
    taken just after one of its matches (tag ends, so the markup stays
    readable more often)."""
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        op = rng.randrange(8)
        pos = rng.randint(0, len(data))
        if anchor is not None and rng.random() < 0.8:
            spots = [m.end() for m in anchor.finditer(bytes(data))]
            if spots:
                pos = rng.choice(spots)
                op = rng.choice((1, 1, 1, 3, 4, 5, 6))
        if op == 0 and data:  # flip or set a byte
            i = rng.randrange(len(data))
            data[i] = rng.randrange(256) if rng.random() < 0.5 else data[i] ^ (1 << rng.randrange(8))
        elif op == 1:  # insert a token
            data[pos:pos] = rng.choice(tokens)
        elif op == 2 and data:  # delete a range
            data[pos:pos + rng.randint(1, 64)] = b""
        elif op == 3 and data:  # copy a range elsewhere
            a = rng.randrange(len(data))
            piece = data[a:a + rng.randint(1, 256)]
            data[pos:pos] = piece
        elif op == 4 and data:  # repeat a range many times (deep nesting, long lists)
            a = rng.randrange(len(data))
            piece = data[a:a + rng.randint(1, 32)]
            data[pos:pos] = piece * rng.choice((10, 100, 1000, 10000))
        elif op == 5 and others:  # splice in a piece of another seed
            other = rng.choice(others)
            if other:
                a = rng.randrange(len(other))
                data[pos:pos] = other[a:a + rng.randint(1, 512)]
        elif op == 6 and data:  # change a number
            m = list(re.finditer(rb"-?\d+(\.\d+)?", bytes(data)))
            if m:
                hit = rng.choice(m)
                data[hit.start():hit.end()] = rng.choice(
                    [b"0", b"-1", b"1e308", b"1e-308", b"65535", b"4294967296", b"0.0000001", b"99999999"])
        elif op == 7 and data:  # cut the end
            del data[rng.randint(0, len(data)):]
    return bytes(data[:MAX_INPUT - 1])


def mutate_text(rng, text, tokens, others, anchor=None):
    data = mutate_bytes(rng, text.encode("utf-8"), tokens, [o.encode("utf-8") for o in others], anchor)
    return data.decode("utf-8", "replace")


def mutate_png(rng, data, others):
    chunks = png_chunks(data)
    op = rng.randrange(6)
    if op == 0 or not chunks:  # bytes anywhere, checksums left wrong
        return mutate_bytes(rng, data, [struct.pack(">I", v) for v in PNG_VALUES], others)
    if op == 1:  # a header field, checksum right
        ihdr = [i for i, c in enumerate(chunks) if c[0] == b"IHDR"]
        if ihdr:
            kind, body = chunks[ihdr[0]]
            body = bytearray(body.ljust(13, b"\0"))
            field = rng.randrange(7)
            if field < 2:
                body[field * 4:field * 4 + 4] = struct.pack(">I", rng.choice(PNG_VALUES))
            else:
                body[6 + field] = rng.choice((0, 1, 2, 3, 4, 6, 8, 16, 255))
            chunks[ihdr[0]] = (kind, bytes(body))
    elif op == 2:  # the inflated rows, recompressed
        idat = b"".join(c[1] for c in chunks if c[0] == b"IDAT")
        try:
            rows = zlib.decompress(idat)
        except zlib.error:
            rows = idat
        rows = mutate_bytes(rng, rows, [b"\0", b"\1", b"\2", b"\3", b"\4", b"\5"], [])
        first = next((i for i, c in enumerate(chunks) if c[0] == b"IDAT"), len(chunks) - 1)
        rest = [c for c in chunks if c[0] != b"IDAT"]
        rest.insert(min(first, len(rest)), (b"IDAT", zlib.compress(rows, rng.choice((0, 1, 9)))))
        chunks = rest
    elif op == 3:  # one chunk's content, checksum right
        i = rng.randrange(len(chunks))
        chunks[i] = (chunks[i][0], mutate_bytes(rng, chunks[i][1], [b"\0", b"\xff"], []))
    elif op == 4:  # drop, repeat or reorder chunks
        i = rng.randrange(len(chunks))
        what = rng.randrange(3)
        if what == 0:
            del chunks[i]
        elif what == 1:
            chunks[i:i] = [chunks[i]] * rng.choice((2, 50))
        else:
            j = rng.randrange(len(chunks))
            chunks[i], chunks[j] = chunks[j], chunks[i]
    else:  # a chunk of another seed
        other = png_chunks(rng.choice(others)) if others else []
        if other:
            chunks.insert(rng.randrange(len(chunks) + 1), rng.choice(other))
    out = png_bytes(chunks)
    return out[:MAX_INPUT - 1]


# ---- Readers ------------------------------------------------------------------


class Fault(Exception):
    """A result the module should not have given."""


def read_back_svg(text, what):
    import _lirk
    if not isinstance(text, str):
        raise Fault(f"{what} returned {type(text).__name__}")
    if text.startswith("data:"):  # the datauri option: the document inside
        import base64
        import urllib.parse
        head, _, body = text.rstrip().partition(",")
        try:
            text = (base64.b64decode(body, validate=True).decode("utf-8") if head.endswith(";base64")
                    else urllib.parse.unquote(body, errors="strict"))
        except ValueError as e:
            raise Fault(f"{what} returned a data URI that does not decode: {e}")
    info = json.loads(_lirk.get_svg_info_json(text))
    if "error" in info and info["error"] is not None:
        raise Fault(f"{what} result cannot be read back: {info['error']}")


def read_back_json(text, what):
    try:
        return json.loads(text)
    except (TypeError, ValueError) as e:
        raise Fault(f"{what} result is not JSON: {e}")


def read_back_path(text, what):
    import _lirk
    if text.strip():
        try:
            _lirk.parse_path_json(text)
        except ValueError as e:
            raise Fault(f"{what} result cannot be read back: {e}")


TALLY = {"accepted": 0, "refused": 0}


def documented(call, *args):
    """Calls; a documented exception gives None. Counts both outcomes."""
    try:
        out = call(*args)
    except DOCUMENTED:
        TALLY["refused"] += 1
        return None
    TALLY["accepted"] += 1
    return out


def run_path(text, ctx):
    import _lirk
    for name, call in (("path_to_absolute", lambda: _lirk.path_to_absolute(text, 3, False)),
                       ("path_to_relative", lambda: _lirk.path_to_relative(text, 4, True)),
                       ("path_to_cubics", lambda: _lirk.path_to_cubics(text)),
                       ("transform_path", lambda: _lirk.transform_path(text, [0.5, 0.2, -0.3, 2.0, 1e3, -7.0]))):
        out = documented(call)
        if out is not None:
            read_back_path(out, name)
    for call in (lambda: _lirk.parse_path_json(text), lambda: _lirk.path_bbox_json(text, 3),
                 lambda: _lirk.path_metrics_json(text, 3, 0.01), lambda: _lirk.point_at_length_json(text, 7.5, 0.01),
                 lambda: _lirk.centerline_path_data_json(text, '{"max_size": 256}')):
        out = documented(call)
        if out is not None:
            read_back_json(out, "path report")
    documented(lambda: _lirk.path_length(text, 0.01))


def text_reader(read_back):
    """Readers of a text whose results must pass `read_back`."""
    def reader(call, name):
        def run(text, ctx):
            out = documented(call, text)
            if out is not None:
                read_back(out, name)
        return run
    return reader


svg_reader = text_reader(read_back_svg)
json_reader = text_reader(read_back_json)


def all_plugins():
    import _lirk
    return json.dumps({"preset": "none", "plugins": [{"name": n} for n in json.loads(_lirk.builtin_plugins_json())]})


def run_opt_options(text, ctx):
    import _lirk
    out = documented(_lirk.optimize_svg, SMALL_SVG, text)
    if out is not None:
        read_back_svg(out, "optimize_svg")


def run_trace_options(text, ctx):
    import _lirk
    for call in (_lirk.trace_png, _lirk.trace_png_components_json):
        out = documented(call, ctx["png"], text)
        if out is not None and call is _lirk.trace_png:
            read_back_svg(out, "trace_png")
        elif out is not None:
            read_back_json(out, "trace_png_components_json")


def run_trace2_options(text, ctx):
    import _lirk
    out = documented(_lirk.trace_image_zorvane, ctx["png"], text)
    if out is not None:
        read_back_svg(out, "trace_image_zorvane")


def run_center_options(text, ctx):
    import _lirk
    out = documented(_lirk.centerline_path_data_json, SMALL_PATH, text)
    if out is not None:
        read_back_json(out, "centerline_path_data_json")
    out = documented(_lirk.centerline_svg_text, SMALL_SVG, text)
    if out is not None and out.lstrip().startswith("<"):
        read_back_svg(out, "centerline_svg_text")
    elif out is not None:
        read_back_path(out, "centerline_svg_text")


def run_image_json(text, ctx):
    import _lirk
    out = documented(_lirk.trace_image, text, '{"min_area": 1}')
    if out is not None:
        read_back_svg(out, "trace_image")
    out = documented(_lirk.trace_image_components_json, text, '{"min_area": 1}')
    if out is not None:
        read_back_json(out, "trace_image_components_json")


def run_png(data, ctx):
    import _lirk
    name = ctx["scratch"]
    with open(name, "wb") as f:
        f.write(data)
    for call, svg in ((_lirk.trace_png, True), (_lirk.trace_png_components_json, False),
                      (_lirk.trace_image_zorvane, True)):
        out = documented(call, name, None)
        if out is not None:
            (read_back_svg if svg else read_back_json)(out, call.__name__)


def run_cli(args, ctx):
    import _lirk
    os.chdir(ctx["cli_dir"])
    for name, data in ctx["cli_files"].items():
        with open(name, "wb") as f:
            f.write(data)
    result = _lirk.cli_run(args)
    TALLY["accepted"] += result[0] == 0
    if not (isinstance(result, tuple) and len(result) == 3 and result[0] in (0, 1, 2)):
        raise Fault(f"cli_run returned {result!r:.200}")


def lazy(name):
    """A module function looked up when the worker runs."""
    def call(*args):
        import _lirk
        return getattr(_lirk, name)(*args)
    call.__name__ = name
    return call


# name: (seed kind, runner)
READERS = {
    "path": ("path", run_path),
    "opt_options": ("opt_json", run_opt_options),
    "trace_options": ("trace_json", run_trace_options),
    "trace2_options": ("trace2_json", run_trace2_options),
    "center_options": ("center_json", run_center_options),
    "image_json": ("image_json", run_image_json),
    "svg_default": ("svg", svg_reader(lambda t: lazy("optimize_svg")(t, None), "optimize_svg")),
    "svg_multipass": ("svg", svg_reader(lambda t: lazy("optimize_svg")(t, '{"multipass": true}'), "multipass")),
    "svg_all_plugins": ("svg", svg_reader(lambda t: lazy("optimize_svg")(t, all_plugins()), "every plugin")),
    "sanitize": ("svg", svg_reader(lambda t: lazy("sanitize_svg")(t, 3, True, False, True, True), "sanitize_svg")),
    "flatten": ("svg", svg_reader(lambda t: lazy("flatten_svg")(t), "flatten_svg")),
    "plain": ("svg", svg_reader(lambda t: lazy("to_plain_svg")(t, 3), "to_plain_svg")),
    "convert_shapes": ("svg", svg_reader(lambda t: lazy("convert_shapes_svg")(t, 3), "convert_shapes_svg")),
    "inline_styles": ("svg", svg_reader(lambda t: lazy("inline_styles_svg")(t), "inline_styles_svg")),
    "viewbox_set": ("svg", svg_reader(lambda t: lazy("set_viewbox_svg")(t, "0 0 24 24", 3, True), "set_viewbox_svg")),
    "viewbox_fit": ("svg", svg_reader(lambda t: lazy("fit_viewbox_svg")(t, 1.5), "fit_viewbox_svg")),
    "viewbox_resize": ("svg", svg_reader(lambda t: lazy("resize_svg")(t, "48", "2em"), "resize_svg")),
    "info": ("svg", json_reader(lazy("get_svg_info_json"), "get_svg_info_json")),
    "metrics": ("svg", json_reader(lambda t: lazy("svg_metrics_json")(t, 3, 0.01), "svg_metrics_json")),
    "validate": ("svg", json_reader(lambda t: lazy("validate_svg_json")(t, True), "validate_svg_json")),
    "centerline_svg": ("svg", svg_reader(lambda t: lazy("centerline_svg_text")(t, '{"emit": "svg", "max_size": 256}'),
                                         "centerline_svg_text")),
    "png": ("png", run_png),
    "cli": ("cli", run_cli),
}

# Command lines that work on the worker's files in.svg, in.png and path.txt.
CLI_SEEDS = [
    ["path", "--path", "M0 0 L10 10", "--op", "scale:2,2", "--op", "relative", "--decimals", "2"],
    ["path", "-i", "in.svg", "--select", "all", "--op", "translate:1,1", "--lirk", "-o", "out.svg"],
    ["path", "-i", "path.txt", "--minify", "--op", "optimize"],
    ["opt", "-i", "in.svg", "--lirk-multipass", "--lirk-precision", "2", "--lirk-pretty", "-o", "out.svg"],
    ["opt", "-i", "in.svg", "--lirk-preset", "none", "--lirk-plugin", "removeTitle", "--lirk-disable", "x"],
    ["trace", "-i", "in.png", "--mode", "exact", "--max-colors", "4", "--title", "t", "--decimals", "1"],
    ["trace", "-i", "in.png", "--components-json", "--min-area", "2"],
    ["trace2", "-i", "in.png", "--color-mode", "binary", "--filter-speckle", "2", "-o", "out.svg"],
    ["center", "-i", "in.svg", "--svg-paths", "all", "--keep-failed", "--max-size", "200", "--emit", "svg"],
    ["center", "--path", "M0 0 H20 V8 H0 Z", "--mode", "all", "--bridge-gap", "2", "--polyline"],
    ["info", "-i", "in.svg", "--compact"],
    ["validate", "-i", "in.svg", "--strict", "--json"],
    ["measure", "--path", "M0 0 H20 V8", "--at", "3.5", "--decimals", "3"],
    ["measure", "-i", "in.svg", "--error", "0.1", "--compact"],
    ["sanitize", "-i", "in.svg", "--remove-external-refs", "--remove-styles", "--precision", "2"],
    ["viewbox", "-i", "in.svg", "--fit-content", "--padding", "2", "--remove-dimensions"],
    ["viewbox", "-i", "in.svg", "--set", "0 0 10 10", "--width", "20", "--height", "1em"],
    ["convert", "-i", "in.svg", "--all", "--precision", "3", "-o", "out.svg"],
    ["plugins"],
]
CLI_VALUES = ["", "-1", "0", "1e308", "nan", "inf", "99999999999999999999", "65535", "in.svg", "in.png",
              "path.txt", "out.svg", ".", "..", "-i", "-o", "--help", "all", "M0 0", "\u0132", "\0"]


def cli_flags():
    import _lirk
    flags = set()
    for c in ("path", "opt", "trace", "trace2", "center", "info", "validate", "measure", "sanitize", "viewbox",
              "convert"):
        flags |= set(re.findall(r"--[a-z][a-z0-9-]*", _lirk.cli_run([c, "--help"])[1]))
    return sorted(flags)


def mutate_args(rng, args, flags, pieces):
    args = list(args)
    for _ in range(rng.randint(1, 3)):
        op = rng.randrange(6)
        pos = rng.randint(0, len(args))
        if op == 0 and args:
            del args[rng.randrange(len(args))]
        elif op == 1:
            args.insert(pos, rng.choice(flags))
        elif op == 2 and args:
            args[rng.randrange(len(args))] = rng.choice(CLI_VALUES)
        elif op == 3 and args:
            i = rng.randrange(len(args))
            args[i] = mutate_text(rng, args[i], PATH_TOKENS + JSON_TOKENS[:12], pieces)
        elif op == 4 and args:
            i, j = rng.randrange(len(args)), rng.randrange(len(args))
            args[i], args[j] = args[j], args[i]
        else:
            args.insert(pos, rng.choice(CLI_VALUES))
    # Every file the command names stays inside the worker's own folder.
    return [a.replace("/", "_")[:4096] for a in args]


JSON_VALUES = [-1, 0, 1, 3, 2.5, -0.0, 1e300, 2 ** 63, 2 ** 64 - 1, 2 ** 64, 255, 256, 65535, 65536, None, True,
               False, "", "x", "none", "all", "\u0000", "a\u0132b", "#a", "url(#a)", [], {}, [[]], "a" * 5000]


def mutate_json(rng, text, names):
    """Replaces, adds or drops values of the parsed seed, then sometimes
    mutates the text."""
    value = json.loads(text)
    for _ in range(rng.randint(1, 3)):
        holders = []

        def walk(v):
            if isinstance(v, (list, dict)):
                holders.append(v)
                for item in (v.values() if isinstance(v, dict) else v):
                    walk(item)
        walk(value)
        holder = rng.choice(holders) if holders else None
        new = copy.deepcopy(rng.choice(JSON_VALUES + [[[0, 0, 0, 255]] * rng.choice((1, 7, 100)), [0] * 5]))
        if holder is None:
            value = new
        elif isinstance(holder, dict):
            keys = list(holder)
            if keys and rng.random() < 0.6:
                holder[rng.choice(keys)] = new
            elif keys and rng.random() < 0.3:
                del holder[rng.choice(keys)]
            else:
                holder[rng.choice(names)] = new
        elif holder and rng.random() < 0.7:
            holder[rng.randrange(len(holder))] = new
        else:
            holder.insert(rng.randint(0, len(holder)), new)
    out = json.dumps(value)
    if rng.random() < 0.3:
        out = mutate_text(rng, out, JSON_TOKENS, [], JSON_VALUE)
    return out[:MAX_INPUT - 1]


class Cases:
    """Makes case N of each reader from the seeds, the same for a given seed."""

    def __init__(self, seed):
        self.seed = seed
        self.seeds = load_seeds(seed)
        self.svg_text = [s.decode("utf-8", "replace") for s in self.seeds["svg"]]
        self.json = {"opt_json": OPTIMIZER_OPTIONS, "trace_json": TRACE_OPTIONS, "trace2_json": TRACE2_OPTIONS,
                     "center_json": CENTER_OPTIONS, "image_json": image_json_seeds()}
        self.flags = None

    def make(self, reader, index):
        rng = random.Random(f"{self.seed}/{reader}/{index}")
        kind = READERS[reader][0]
        if kind == "svg":
            return mutate_text(rng, rng.choice(self.svg_text), SVG_TOKENS,
                               rng.sample(self.svg_text, min(2, len(self.svg_text))), TAG_END)
        if kind == "path":
            return mutate_text(rng, rng.choice(self.seeds["path"]), PATH_TOKENS, rng.sample(self.seeds["path"], 2))
        if kind == "png":
            return mutate_png(rng, rng.choice(self.seeds["png"]), self.seeds["png"])
        if kind == "cli":
            if self.flags is None:
                self.flags = cli_flags()
            return mutate_args(rng, rng.choice(CLI_SEEDS), self.flags, self.seeds["path"][:50])
        seeds = self.json[kind]
        names = sorted({k for t in seeds for k in re.findall(r'"([a-z_]+)":', t)} | {"name", "params"})
        return mutate_json(rng, rng.choice(seeds), names)


# ---- Worker -------------------------------------------------------------------


def send(stream, obj):
    data = pickle.dumps(obj)
    stream.write(struct.pack(">I", len(data)) + data)
    stream.flush()


def receive(stream):
    head = stream.read(4)
    if len(head) < 4:
        return None
    (n,) = struct.unpack(">I", head)
    return pickle.loads(stream.read(n))


def worker(seed, root):
    import resource
    if not SANITIZED:
        # 1 GiB above what the interpreter and the module hold already.
        with open("/proc/self/status") as f:
            size = next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmSize:"))
        resource.setrlimit(resource.RLIMIT_AS, (size + MEMORY_LIMIT, resource.RLIM_INFINITY))
    import _lirk  # noqa: F401
    out = sys.stdout.buffer  # the replies; anything printed goes to the log
    sys.stdout = sys.stderr
    work = tempfile.mkdtemp(dir=root)
    png = os.path.join(work, "seed.png")
    with open(png, "wb") as f:
        f.write(shapes_png())
    cli_dir = os.path.join(work, "cli")
    os.mkdir(cli_dir)
    ctx = {"png": png, "scratch": os.path.join(work, "case.png"), "cli_dir": cli_dir,
           "cli_files": {"in.svg": SMALL_SVG.encode(), "in.png": open(png, "rb").read(),
                         "path.txt": SMALL_PATH.encode()}}
    while True:
        job = receive(sys.stdin.buffer)
        if job is None:
            return
        reader, payload = job
        started = time.monotonic()
        TALLY.update(accepted=0, refused=0)
        try:
            READERS[reader][1](payload, ctx)
            result = None
        except Fault as e:
            result = str(e)
        except BaseException as e:  # noqa: B902 - every other exception is a finding
            result = f"{type(e).__name__}: {str(e)[:300]}"
        send(out, (result, time.monotonic() - started, TALLY["accepted"] > 0))


class Worker:
    def __init__(self, seed, env, root):
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--worker", root, "--seed", str(seed)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, env=env)

    def run(self, job, timeout):
        """(failure or None, seconds, whether some call took the input)."""
        try:
            send(self.proc.stdin, job)
        except BrokenPipeError:
            return self.died(), 0.0, False
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            self.proc.kill()
            self.proc.wait()
            return f"took more than {timeout:g} s", timeout, False
        reply = receive(self.proc.stdout)
        if reply is None:
            return self.died(), 0.0, False
        return reply

    def died(self):
        code = self.proc.wait()
        self.log.seek(0)
        text = self.log.read().decode("utf-8", "replace")
        lines = [l for l in text.splitlines() if "ERROR" in l or "runtime error" in l or "SUMMARY" in l]
        tail = " | ".join(lines[:3]) or text.strip()[-400:]
        return f"worker died (exit {code}): {tail}"

    def alive(self):
        return self.proc.poll() is None

    def close(self):
        if self.alive():
            self.proc.stdin.close()
            self.proc.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--iterations", type=int, default=40, help="cases per reader (default 40)")
    ap.add_argument("--minutes", type=float, help="run for this long instead, cycling over the readers")
    ap.add_argument("--reader", action="append", help="only these readers (repeatable)")
    ap.add_argument("--case", type=int, help="run only this case number")
    ap.add_argument("--jobs", type=int, default=2, help="worker processes (default 2)")
    ap.add_argument("--timeout", type=float, default=15.0 if SANITIZED else 5.0,
                    help="seconds per case (default 5; 15 under the sanitizers, which slow the code down)")
    ap.add_argument("--failures", default=os.path.join(tempfile.gettempdir(), "lirk-fuzz-failures"),
                    help="folder for the inputs of failing cases")
    ap.add_argument("--worker", metavar="FOLDER", help=argparse.SUPPRESS)
    a = ap.parse_args()
    if a.worker:
        return worker(a.seed, a.worker)

    readers = a.reader or list(READERS)
    unknown = [r for r in readers if r not in READERS]
    if unknown:
        ap.error(f"unknown reader {unknown[0]}; readers: {', '.join(READERS)}")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    if SANITIZED:
        # The RSS limit stands in for the address-space limit the shadow
        # memory rules out; a single oversized allocation fails as in C++.
        opts = "detect_leaks=0:allocator_may_return_null=1:hard_rss_limit_mb=%d" % (MEMORY_LIMIT // (1 << 20) + 512)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), opts]))
        env.setdefault("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1")
    cases = Cases(a.seed)
    deadline = time.monotonic() + a.minutes * 60 if a.minutes else None

    def jobs():
        if a.case is not None:
            for r in readers:
                yield r, a.case
            return
        i = 0
        while deadline is not None or i < a.iterations:
            for r in readers:
                yield r, i
            i += 1

    lock = threading.Lock()
    source = jobs()
    counts = {r: 0 for r in readers}
    accepted = {r: 0 for r in readers}
    slowest = {r: 0.0 for r in readers}
    failures = []

    def next_job():
        with lock:
            if deadline is not None and time.monotonic() > deadline:
                return None
            return next(source, None)

    def drive():
        w = Worker(a.seed, env, root)
        try:
            while True:
                job = next_job()
                if job is None:
                    return
                reader, index = job
                payload = cases.make(reader, index)
                failure, seconds, took = w.run((reader, payload), a.timeout)
                if failure is None and not w.alive():
                    failure = w.died()
                with lock:
                    counts[reader] += 1
                    accepted[reader] += took
                    slowest[reader] = max(slowest[reader], seconds)
                    if failure:
                        failures.append((reader, index, failure, payload))
                        print(f"FAIL {reader} case {index}: {failure}", flush=True)
                if not w.alive():
                    w = Worker(a.seed, env, root)
        finally:
            w.close()

    started = time.monotonic()
    root = tempfile.mkdtemp(prefix="lirk-fuzz-")  # the workers' files, removed at the end
    try:
        threads = [threading.Thread(target=drive) for _ in range(max(1, a.jobs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        shutil.rmtree(root, ignore_errors=True)

    for r in readers:
        print(f"{r:16} {counts[r]:7} cases, {accepted[r]:7} accepted, slowest {slowest[r]:.2f} s")
    print(f"fuzz: {sum(counts.values())} cases in {time.monotonic() - started:.0f} s, seed {a.seed}, "
          f"{len(failures)} failing")
    if failures:
        os.makedirs(a.failures, exist_ok=True)
        for reader, index, failure, payload in failures:
            name = os.path.join(a.failures, f"{a.seed}-{reader}-{index}")
            with open(name + (".png" if isinstance(payload, bytes) else ".txt"), "wb") as f:
                f.write(payload if isinstance(payload, bytes) else
                        json.dumps(payload).encode() if isinstance(payload, list) else payload.encode("utf-8"))
            print(f"  {reader} case {index}: {failure}\n    input: {name}\n"
                  f"    again: python tests/fuzz.py --seed {a.seed} --reader {reader} --case {index}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
