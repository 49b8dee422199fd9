#!/usr/bin/env python3
"""Digests of every output over real collections and over random inputs, for
changes that must keep outputs byte for byte.

Each entry is one call on one input (a document call on an icon, a path
function on one of its path data texts, a trace of a PngSuite image, a fuzz
case of tests/fuzz.py) and its value the SHA-1 of what the call returned or
raised. Run it once with each build (the module is imported as the
environment has it) and compare the two files:

    PYTHONPATH=old python tests/digest.py corpus old.json
    PYTHONPATH=new python tests/digest.py corpus new.json
    python tests/digest.py compare old.json new.json       # lists what differs
    python tests/digest.py show KEY                        # runs one entry and prints its output

`random FILE --cases N` digests N fuzz cases of each reader instead (the
same cases for the same --seed). Folders given with --sets replace the icon
sets; files of the same content count once.
"""
from __future__ import annotations

import argparse
import glob
import hashlib
import json
import os
import re
import sys
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_SETS = ["/usr/share/icons/Adwaita", "/usr/share/icons/Tango", "/usr/share/icons/breeze",
             "/usr/share/icons/Papirus"]
PATHS_PER_FILE = 4
CENTERLINE_EVERY = 16
D_ATTR = re.compile(r'\sd="([^"]{1,20000})"')


def svg_calls(_lirk):
    plugins = json.loads(_lirk.builtin_plugins_json())
    every = json.dumps({"preset": "none", "plugins": [{"name": n} for n in plugins]})
    calls = {
        "default": lambda s: _lirk.optimize_svg(s, None),
        "multipass": lambda s: _lirk.optimize_svg(s, '{"multipass": true}'),
        "pretty": lambda s: _lirk.optimize_svg(s, '{"float_precision": 2, "pretty": true, "eol": "crlf"}'),
        "every_plugin": lambda s: _lirk.optimize_svg(s, every),
        "bare": lambda s: _lirk.optimize_svg(s, '{"preset": "none"}'),
        "flatten": lambda s: _lirk.flatten_svg(s),
        "sanitize": lambda s: _lirk.sanitize_svg(s),
        "sanitize_all": lambda s: _lirk.sanitize_svg(s, 3, True, False, True, True),
        "plain": lambda s: _lirk.to_plain_svg(s, None),
        "convert_shapes": lambda s: _lirk.convert_shapes_svg(s, None),
        "inline_styles": lambda s: _lirk.inline_styles_svg(s),
        "info": lambda s: _lirk.get_svg_info_json(s),
        "metrics": lambda s: _lirk.svg_metrics_json(s, 3, 0.01),
        "validate": lambda s: _lirk.validate_svg_json(s, True),
        "viewbox_set": lambda s: _lirk.set_viewbox_svg(s, "0 0 24 24", 3, True),
        "viewbox_fit": lambda s: _lirk.fit_viewbox_svg(s, 1.5),
        "resize": lambda s: _lirk.resize_svg(s, "48", "2em"),
    }
    for name in plugins:
        one = json.dumps({"preset": "none", "plugins": [{"name": name}]})
        calls["plugin_" + name] = lambda s, one=one: _lirk.optimize_svg(s, one)
    return calls


def path_calls(_lirk):
    def pathdata(d):
        p = _lirk.PathData.parse(d)
        out = [p.command_items_json(), p.to_string(3, True)]
        p.set_relative(True)
        out.append(p.to_string())
        p.reverse(0)
        p.scale(1.5, -2)
        p.rotate(1, 2, 30)
        out.append(p.to_string(5))
        p.to_cubics()
        out.append(p.to_string(2, True))
        return out

    return {
        "absolute": lambda d: _lirk.path_to_absolute(d, 3, False),
        "relative": lambda d: _lirk.path_to_relative(d, 4, True),
        "cubics": lambda d: _lirk.path_to_cubics(d),
        "transform": lambda d: _lirk.transform_path(d, [0.5, 0.2, -0.3, 2.0, 1e3, -7.0]),
        "items": lambda d: _lirk.parse_path_json(d),
        "bbox": lambda d: _lirk.path_bbox_json(d, 3),
        "metrics": lambda d: _lirk.path_metrics_json(d, 3, 0.01),
        "point": lambda d: _lirk.point_at_length_json(d, 7.5, 0.01),
        "length": lambda d: _lirk.path_length(d, 0.01),
        "length_1e-3": lambda d: _lirk.path_length(d, 1e-3),
        "length_1e-9": lambda d: _lirk.path_length(d, 1e-9),
        "pathdata": pathdata,
        "cli_path": lambda d: _lirk.cli_run(["path", "--path", d, "--op", "scale:2,2", "--op", "relative"]),
    }


def outcome(call, arg):
    try:
        value = call(arg)
    except Exception as e:  # noqa: BLE001 - a raised error is an output too
        value = f"raised {type(e).__name__}: {e}"
    return hashlib.sha1(repr(value).encode("utf-8", "surrogatepass")).hexdigest()


def digest_svg(job):
    import _lirk
    index, name = job
    with open(name, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    tag = hashlib.sha1(text.encode("utf-8", "surrogatepass")).hexdigest()[:16]
    out = {f"svg/{tag}/{n}": outcome(c, text) for n, c in svg_calls(_lirk).items()}
    if index % CENTERLINE_EVERY == 0:
        out[f"svg/{tag}/centerline"] = outcome(
            lambda s: _lirk.centerline_svg_text(s, '{"emit": "svg", "max_size": 128}'), text)
    for d in D_ATTR.findall(text)[:PATHS_PER_FILE]:
        ptag = hashlib.sha1(d.encode("utf-8", "surrogatepass")).hexdigest()[:16]
        for n, c in path_calls(_lirk).items():
            out[f"path/{ptag}/{n}"] = outcome(c, d)
        if index % CENTERLINE_EVERY == 0:
            out[f"path/{ptag}/centerline"] = outcome(
                lambda p: _lirk.centerline_path_data_json(p, '{"max_size": 128}'), d)
    return out


TRACE_OPTIONS = [None, '{"mode": "alpha", "min_area": 1, "decimals": 1}',
                 '{"mode": "exact", "max_colors": 4, "quantize": 32, "curve_mode": "exact"}']
TRACE2_OPTIONS = [None, '{"color_mode": "binary", "filter_speckle": 2}',
                  '{"color_mode": "color", "hierarchical": "cutout", "curve_mode": "spline"}']


def digest_png(name):
    import _lirk
    tag = os.path.basename(name)
    out = {}
    for i, o in enumerate(TRACE_OPTIONS):
        out[f"png/{tag}/trace{i}"] = outcome(lambda p: _lirk.trace_png(p, o), name)
        out[f"png/{tag}/components{i}"] = outcome(lambda p: _lirk.trace_png_components_json(p, o), name)
    for i, o in enumerate(TRACE2_OPTIONS):
        out[f"png/{tag}/trace2_{i}"] = outcome(lambda p: _lirk.trace_image_zorvane(p, o), name)
    return out


def digest_random(job):
    sys.path.insert(0, HERE)
    import fuzz
    import _lirk
    seed, reader, indices = job
    cases = fuzz.Cases(seed)
    out = {}
    calls = svg_calls(_lirk)
    paths = path_calls(_lirk)
    chosen = {"svg_default": "default", "svg_multipass": "multipass", "svg_all_plugins": "every_plugin",
              "sanitize": "sanitize_all", "flatten": "flatten", "plain": "plain", "convert_shapes": "convert_shapes",
              "inline_styles": "inline_styles", "viewbox_set": "viewbox_set", "viewbox_fit": "viewbox_fit",
              "viewbox_resize": "resize", "info": "info", "metrics": "metrics", "validate": "validate"}
    for i in indices:
        case = cases.make(reader, i)
        key = f"random/{seed}/{reader}/{i}"
        if reader in chosen:
            out[key] = outcome(calls[chosen[reader]], case)
        elif reader == "path":
            for n, c in paths.items():
                out[f"{key}/{n}"] = outcome(c, case)
        elif reader == "opt_options":
            out[key] = outcome(lambda o: _lirk.optimize_svg(fuzz.SMALL_SVG, o), case)
        elif reader == "center_options":
            out[key] = outcome(lambda o: _lirk.centerline_path_data_json(fuzz.SMALL_PATH, o), case)
        elif reader == "image_json":
            out[key] = outcome(lambda t: _lirk.trace_image(t, '{"min_area": 1}'), case)
            out[key + "/components"] = outcome(lambda t: _lirk.trace_image_components_json(t, '{"min_area": 1}'), case)
    return out


def svg_files(sets):
    seen, files = set(), []
    for folder in sets:
        for name in sorted(glob.glob(os.path.join(folder, "**", "*.svg"), recursive=True)):
            if os.path.islink(name) or not os.path.isfile(name) or os.path.getsize(name) > 4 << 20:
                continue
            with open(name, "rb") as f:
                h = hashlib.sha1(f.read()).digest()
            if h not in seen:
                seen.add(h)
                files.append(name)
    return files


def run(jobs, fn, items, chunks=16):
    result = {}
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        for done, part in enumerate(pool.map(fn, items, chunksize=chunks), 1):
            result.update(part)
            if done % 2000 == 0:
                print(f"  {done} of {len(items)}", file=sys.stderr)
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("what", choices=["corpus", "random", "compare", "show"])
    ap.add_argument("files", nargs="*")
    ap.add_argument("--sets", nargs="*", default=ICON_SETS)
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--cases", type=int, default=400)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    if args.what == "compare":
        a, b = (json.load(open(f)) for f in args.files)
        differ = sorted(k for k in a.keys() & b.keys() if a[k] != b[k])
        for k in differ:
            print(k)
        only = len(a.keys() ^ b.keys())
        print(f"{len(differ)} of {len(a.keys() & b.keys())} entries differ; {only} in one file only", file=sys.stderr)
        return 1 if differ or only else 0
    if args.what == "show":
        print(show(args.files[0], args))
        return 0
    if args.what == "corpus":
        files = svg_files(args.sets)
        print(f"{len(files)} documents", file=sys.stderr)
        result = run(args.jobs, digest_svg, list(enumerate(files)))
        pngs = sorted(glob.glob(os.path.join(HERE, "..", "..", "shared", "corpus", "pngsuite", "*.png")))
        result.update(run(args.jobs, digest_png, pngs, 1))
    else:
        readers = ["path", "opt_options", "center_options", "image_json", "svg_default", "svg_multipass",
                   "svg_all_plugins", "sanitize", "flatten", "plain", "convert_shapes", "inline_styles",
                   "viewbox_set", "viewbox_fit", "viewbox_resize", "info", "metrics", "validate"]
        step = 50
        jobs = [(args.seed, r, list(range(i, min(i + step, args.cases)))) for r in readers
                for i in range(0, args.cases, step)]
        result = run(args.jobs, digest_random, jobs, 1)
    with open(args.files[0], "w") as f:
        json.dump(result, f, sort_keys=True)
    print(f"{len(result)} entries", file=sys.stderr)
    return 0


def show(key, args):
    """Runs the call of one entry and gives what it returned."""
    import _lirk
    kind, tag, call = key.split("/", 2)
    if kind == "svg":
        for name in svg_files(args.sets):
            text = open(name, "rb").read().decode("utf-8", "replace")
            if hashlib.sha1(text.encode("utf-8", "surrogatepass")).hexdigest()[:16] == tag:
                print(name, file=sys.stderr)
                return svg_calls(_lirk)[call](text)
    if kind == "path":
        for name in svg_files(args.sets):
            for d in D_ATTR.findall(open(name, "rb").read().decode("utf-8", "replace"))[:PATHS_PER_FILE]:
                if hashlib.sha1(d.encode("utf-8", "surrogatepass")).hexdigest()[:16] == tag:
                    print(name, d[:200], file=sys.stderr)
                    return path_calls(_lirk)[call](d)
    raise SystemExit(f"no input for {key}")


if __name__ == "__main__":
    sys.exit(main())
