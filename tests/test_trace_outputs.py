"""Colour grouping, components and boundary loops, and the two trace outputs."""
import json
import random
import re

import pytest

import _lirk
from trace_pngs import image_json

R, G, B, K, W, T = [255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255], [0, 0, 0, 255], [255, 255, 255, 255], [0, 0, 0, 0]
ONE = {"min_area": 1}


def img(rows):
    """An image from rows of pixels."""
    return image_json([p for row in rows for p in row], len(rows[0]), len(rows))


def svg(rows, **options):
    return _lirk.trace_image(img(rows), json.dumps(options))


def report(rows, **options):
    return json.loads(_lirk.trace_image_components_json(img(rows), json.dumps(options)))


def fails(rows, message, **options):
    for fn in (_lirk.trace_image, _lirk.trace_image_components_json):
        with pytest.raises(ValueError) as e:
            fn(img(rows), json.dumps(options))
        assert str(e.value) == message


def loops(d):
    """The loops of path data as lists of (x, y) points."""
    out = []
    for part in d.split(" Z")[:-1]:
        out.append([tuple(float(v) for v in m) for m in re.findall(r"[ML](-?[\d.]+) (-?[\d.]+)", part)])
    return out


def signed_area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def test_red_square_document_and_report():
    rows = [[R, R], [R, R]]
    assert svg(rows) == ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2">\n'
                         '  <path fill="#ff0000" fill-rule="evenodd" d="M0 0 L2 0 L2 2 L0 2 Z"/>\n</svg>')
    assert report(rows) == {
        "components": [{"area": 4, "bbox": {"height": 2.0, "width": 2.0, "x": 0.0, "y": 0.0}, "color": "#ff0000",
                        "d": "M0 0 L2 0 L2 2 L0 2 Z",
                        "pixel_bbox": {"height": 2, "width": 2, "x": 0, "y": 0}}],
        "height": 2.0, "viewBox": "0 0 2 2", "width": 2.0}
    assert svg(rows, curve_mode="exact") == svg(rows)
    fails(rows, "No traceable components survived --min-area", min_area=5)


def test_option_checks_in_order():
    rows = [[T]]
    for fn, curve in [(_lirk.trace_image, "--curve-mode must be pixel or exact for lirk trace; use lirk trace2 for "
                                          "fitted tracing"),
                      (_lirk.trace_image_components_json, "--curve-mode must be pixel or exact for lirk trace components")]:
        for options, message in [({"curve_mode": "spline", "max_colors": 0, "scale": 0}, curve),
                                 ({"max_colors": 0, "scale": 0}, "--max-colors must be at least 1"),
                                 ({"scale": 0}, "--scale must be greater than zero"),
                                 ({"scale": -1}, "--scale must be greater than zero"),
                                 ({"mode": "nope"}, "No visible pixels found")]:
            with pytest.raises(ValueError) as e:
                fn(img(rows), json.dumps(options))
            assert str(e.value) == message


def test_scale_and_decimals():
    rows = [[R] * 3] * 2
    assert 'viewBox="0 0 6 4"' in svg(rows, scale=2)
    r = report(rows, scale=2)
    assert (r["width"], r["height"], r["viewBox"]) == (6.0, 4.0, "0 0 6 4")
    assert 'viewBox="0 0 0.3 0.2"' in svg(rows, scale=0.1, decimals=3)
    one = [[R]]
    assert report(one, scale=2, decimals=3, **ONE)["components"][0]["d"] == "M0 0 L2 0 L2 2 L0 2 Z"
    assert report(one, scale=0.5, decimals=0, **ONE)["components"][0]["d"] == "M0 0 L1 0 L1 1 L0 1 Z"


def test_title_is_escaped_and_placed():
    doc = svg([[R, R], [R, R]], title="a<b & 'c'")
    assert "viewBox=\"0 0 2 2\">\n  <title>a&lt;b &amp; 'c'</title>\n  <path " in doc
    assert "<title>" not in report([[R, R], [R, R]], title="x")


@pytest.mark.parametrize("title, message", [
    ("a\x00b", "--title holds the character U+0000, which XML cannot hold"),
    ("\x1b[31m", "--title holds the character U+001B, which XML cannot hold"),
    ("x\uffff", "--title holds the character U+FFFF, which XML cannot hold"),
])
def test_title_that_xml_cannot_hold_is_refused(title, message):
    with pytest.raises(ValueError) as e:
        svg([[R]], title=title)
    assert str(e.value) == message
    # What it can hold is written so that the document reads back.
    doc = svg([[R]], title="\t\u00e9\U0001f600\r\n&<", **ONE)
    assert "<title>" in _lirk.optimize_svg(doc, '{"preset": "none"}')


def test_order_of_colours_and_components():
    # 20 blue pixels and 10 red ones: blue first in the document.
    rows = [[B] * 10, [B] * 10, [R] * 10]
    doc = svg(rows, mode="exact")
    assert doc.index("#0000ff") < doc.index("#ff0000")
    # Equal counts: ascending colour text in the report.
    r = report([[R, R, T, B, B], [R, R, T, B, B]], mode="exact")
    assert [c["color"] for c in r["components"]] == ["#0000ff", "#ff0000"]
    # Same colour and area: higher top row first, then further left.
    rows = [[T, T, T, R, R],
            [R, R, T, T, T],
            [T, T, T, T, T],
            [R, R, T, R, R]]
    r = report(rows, mode="exact", min_area=2)
    assert [(c["pixel_bbox"]["y"], c["pixel_bbox"]["x"]) for c in r["components"]] == [(0, 3), (1, 0), (3, 0), (3, 3)]
    # A larger component comes before them.
    rows[2] = [T, T, T, T, R]
    rows[3] = [R, R, T, R, R]
    r = report(rows, mode="exact", min_area=2)
    assert [c["area"] for c in r["components"]] == [3, 2, 2, 2]


def test_loops_of_small_shapes():
    r = report([[R, R, R]], **ONE)["components"][0]
    assert len(loops(r["d"])[0]) == 4 and r["pixel_bbox"] == {"height": 1, "width": 3, "x": 0, "y": 0}
    ring = report([[R, R, R], [R, T, R], [R, R, R]], **ONE)["components"]
    assert len(ring) == 1 and ring[0]["area"] == 8
    outer, inner = sorted(loops(ring[0]["d"]), key=lambda l: -abs(signed_area(l)))
    assert len(outer) == len(inner) == 4
    # Clockwise on screen (y down) is a positive shoelace sum here.
    assert signed_area(outer) == 9 and signed_area(inner) == -1
    diagonal = report([[R, T], [T, R]], **ONE)["components"]
    assert [c["area"] for c in diagonal] == [1, 1]


@pytest.mark.parametrize("seed", range(12))
def test_random_images_trace_every_pixel_exactly(seed):
    # Every component's loops enclose exactly its pixels: the signed areas add
    # up to its area, and the boxes of the loops match its pixel box.
    rnd = random.Random(seed)
    w, h = rnd.randint(1, 14), rnd.randint(1, 14)
    colours = [R, G, B, T][:rnd.randint(2, 4)]
    rows = [[rnd.choice(colours) for _ in range(w)] for _ in range(h)]
    r = report(rows, mode="exact", **ONE)
    total = 0
    for c in r["components"]:
        ls = loops(c["d"])
        assert sum(signed_area(l) for l in ls) == c["area"]
        xs = [p[0] for l in ls for p in l]
        ys = [p[1] for l in ls for p in l]
        box = c["pixel_bbox"]
        assert (min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)) == (box["x"], box["y"], box["width"], box["height"])
        total += c["area"]
    assert total == sum(p != T for row in rows for p in row)
    # The document holds one path per colour with the same loops.
    doc = svg(rows, mode="exact", **ONE)
    assert doc.count("<path") == len({c["color"] for c in r["components"]})


@pytest.mark.parametrize("seed", range(12))
def test_colour_counts_over_runs_of_equal_and_hidden_pixels(seed):
    # Runs of one to nine equal pixels, of one hidden pixel repeated and of
    # hidden pixels of changing colour, from every place in the image: the
    # document's colours come by their pixel counts (then by their text),
    # and mode alpha takes the most frequent colour over exactly the visible
    # pixels.
    rnd = random.Random(seed)
    colours = [[rnd.randrange(256) for _ in range(3)] for _ in range(8)]
    pixels = []
    while len(pixels) < 400:
        n, kind = rnd.randint(1, 9), rnd.randrange(4)
        if kind == 0:
            pixels += [[rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), rnd.randrange(128)]] * n
        elif kind == 1:
            pixels += [[rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), rnd.randrange(128)]
                       for _ in range(n)]
        else:
            pixels += [rnd.choice(colours) + [rnd.choice([128, 255])]] * n
    width = 13
    pixels = pixels[: len(pixels) // width * width]
    counts = {}
    for p in pixels:
        if p[3] >= 128:
            text = "#%02x%02x%02x" % tuple(p[:3])
            counts[text] = counts.get(text, 0) + 1
    image = image_json(pixels, width, len(pixels) // width)
    options = {"quantize": 1, "alpha_threshold": 128, "min_area": 1}
    doc = _lirk.trace_image(image, json.dumps({"mode": "exact", **options}))
    assert re.findall(r'fill="(#[0-9a-f]{6})"', doc) == sorted(counts, key=lambda c: (-counts[c], c))
    alpha = json.loads(_lirk.trace_image_components_json(image, json.dumps({"mode": "alpha", **options})))
    assert {c["color"] for c in alpha["components"]} == {max(counts, key=counts.get)}
    assert sum(c["area"] for c in alpha["components"]) == sum(counts.values())


@pytest.mark.parametrize("pixels,options,expected", [
    ([[0, 0, 0, 0]], {"alpha_threshold": 0}, "#000000"),
    ([[0, 0, 0, 254]], {"alpha_threshold": 255}, None),
    ([[250, 250, 249, 255]], {"drop_white": True, "mode": "exact", "quantize": 1}, "#fafaf9"),
    ([[250, 250, 250, 255]], {"drop_white": True}, None),
    ([[10, 10, 10, 255]], {"drop_white": True, "white_threshold": 0}, None),
    ([[11, 12, 35, 255]], {}, "#001818"),
    ([[252, 251, 228, 255]], {}, "#fff0f0"),
    ([[127, 128, 200, 255]], {"quantize": 255}, "#00ffff"),
    ([[7, 8, 9, 255]], {"quantize": 0, "mode": "exact"}, "#070809"),
    ([[127, 127, 127, 255]], {"palette": ["#000000", "#FFFFFF"]}, "#000000"),
    ([[128, 128, 128, 255]], {"palette": ["#000000", "#FFFFFF"]}, "#ffffff"),
    ([[1, 1, 1, 255]], {"palette": [" ##ff8800 "], "mode": "longest"}, "#ff8800"),
    ([[1, 1, 1, 255]], {"palette": ["123456", "123456"]}, "#123456"),
])
def test_grouping_of_one_pixel(pixels, options, expected):
    rows = [pixels]
    if expected is None:
        fails(rows, "No visible pixels found", **options, **ONE)
    else:
        assert report(rows, **options, **ONE)["components"][0]["color"] == expected


@pytest.mark.parametrize("entry", ["#fff", "ff88001", "#ff 880", "gg0000"])
def test_bad_palette_entries(entry):
    fails([[R]], f"Invalid palette color: {entry}", palette=["#000000", entry], **ONE)


def test_mode_faults_and_palette_mode():
    fails([[R]], "--mode must be palette, alpha, or exact", mode="longest")
    # Visibility is judged first.
    fails([[T]], "No visible pixels found", mode="longest", palette=["zz"])
    # max_colors 1: one group, keyed by the most frequent colour, like mode alpha.
    rows = [[R, R, R, B], [G, R, B, R]]
    for options in ({"max_colors": 1}, {"mode": "alpha"}):
        r = report(rows, **options, **ONE)
        assert {c["color"] for c in r["components"]} == {"#ff0000"} and sum(c["area"] for c in r["components"]) == 8
    # A colour that is not kept goes to the nearest kept one.
    dark_red = [200, 10, 10, 255]
    rows = [[R, R, R, B, B, dark_red]]
    r = report(rows, max_colors=2, quantize=1, **ONE)
    assert sorted((c["color"], c["area"]) for c in r["components"]) == [("#0000ff", 2), ("#ff0000", 1), ("#ff0000", 3)]
    assert sum(c["area"] for c in r["components"] if c["color"] == "#ff0000") == 4


def _nearest(c, palette):
    best = min(range(len(palette)), key=lambda k: (sum((a - b) ** 2 for a, b in zip(c, palette[k])), k))
    return "#%02x%02x%02x" % tuple(palette[best])


@pytest.mark.parametrize("seed, size", [(1, 80), (2, 300), (3, 2000)])
def test_long_palettes_give_each_pixel_its_nearest_listed_colour(seed, size):
    # Long lists take the grid search; its answers must be those of a plain
    # pass, the first listed colour winning ties (duplicates included).
    rng = random.Random(seed)
    palette = [[rng.randrange(256) for _ in range(3)] for _ in range(size)]
    palette += palette[: size // 10]  # later duplicates never win
    clustered = [[rng.choice((0, 255)) ^ rng.randrange(8) for _ in range(3)] for _ in range(60)]
    pixels = [[rng.randrange(256) for _ in range(3)] for _ in range(200)] + clustered + palette[:40]
    image = json.dumps({"width": len(pixels), "height": 1, "pixels": [p + [255] for p in pixels]})
    text = ["#%02x%02x%02x" % tuple(c) for c in palette]
    got = json.loads(_lirk.trace_image_components_json(image, json.dumps({"palette": text, "min_area": 0})))
    colour_at = {}
    for comp in got["components"]:
        box = comp["pixel_bbox"]
        for x in range(box["x"], box["x"] + box["width"]):
            colour_at[x] = comp["color"]
    assert [colour_at[x] for x in range(len(pixels))] == [_nearest(p, palette) for p in pixels]


def test_many_kept_colours_take_each_other_colour_to_the_nearest_kept_one():
    rng = random.Random(5)
    pixels = [[rng.randrange(256) for _ in range(3)] for _ in range(600)]
    pixels += pixels[:150]  # the first 150 colours appear twice and are kept first
    image = json.dumps({"width": len(pixels), "height": 1, "pixels": [p + [255] for p in pixels]})
    options = {"mode": "palette", "quantize": 1, "max_colors": 150, "min_area": 0}
    got = json.loads(_lirk.trace_image_components_json(image, json.dumps(options)))
    colour_at = {}
    for comp in got["components"]:
        box = comp["pixel_bbox"]
        for x in range(box["x"], box["x"] + box["width"]):
            colour_at[x] = comp["color"]
    kept = pixels[:150]
    assert [colour_at[x] for x in range(len(pixels))] == [_nearest(p, kept) for p in pixels]
