import json

import pytest

import _lirk
from svgcases import RECT, RECT_D, ROOT, centerline, value_error


def error(path, options=None):
    return value_error(_lirk.centerline_path_data_json, path, options)


def test_rectangle():
    r = centerline(RECT)
    assert r["d"] in RECT_D
    assert r["stroke_width"] == 10.0
    assert centerline(RECT, '{"min_length": 1000}')["d"] in RECT_D
    assert centerline(RECT, '{"mode": "all"}')["d"] in RECT_D
    assert centerline(RECT, '{"stroke_width": "2.5"}')["stroke_width"] == 2.5
    assert centerline(RECT, '{"stroke_width": "1e1"}')["stroke_width"] == 10.0
    assert centerline(RECT, '{"stroke_width": "inf"}')["stroke_width"] is None
    assert centerline(RECT, '{"decimals": 0}')["d"] in {"M5 5 L95 5", "M95 5 L5 5"}


@pytest.mark.parametrize(
    "path, options, message",
    [
        (RECT, '{"mode": "Longest"}', "--mode must be longest or all"),
        (RECT, '{"mode": "Longest", "fill_rule": "nonzero"}', "--mode must be longest or all"),
        (RECT, '{"fill_rule": "nonzero"}', "Only evenodd fill rule is supported"),
        ("", None, "No SVG path tokens found"),
        (" , ", None, "No SVG path tokens found"),
        ("", '{"scale": 0}', "No SVG path tokens found"),
        ("10 10 L 20 20", None, "Path data must begin with a command"),
        ("M0 0 B5 5", None, "Unsupported path command: B"),
        ("M5", None, "M command requires x y"),
        ("M0 L5 5", None, "M command requires x y"),
        ("M0 0 L10 10 5", None, "Unexpected end of path data"),
        ("M0 0 L10 Z", None, "y requires a number"),
        ("M0 0 C1 1 2 2 3", None, "Unexpected end of path data"),
        ("M0 0 L1 - Z", None, "Invalid numeric token: -"),
        ("M0 0 A5 5 0 2 0 10 10", None, "Arc command large-arc-flag must be 0 or 1"),
        ("M0 0 A5 5 0 1", None, "Arc command requires sweep-flag"),
        ("M0 0 L10 0 L10 10 Z 5", None, "Unexpected number after Z: 5"),
        ("L", None, "Path did not produce any drawable subpaths"),
        (RECT, '{"scale": 0}', "--scale must be greater than zero"),
        (RECT, '{"scale": -1}', "--scale must be greater than zero"),
        # An open outline: each scan line meets one edge, nothing is filled.
        ("M0 0 L100 0 L100 10 L0 10", None, "Rasterization produced an empty mask"),
        ("M0 0 L", '{"stroke_width": "bad"}', "Rasterization produced an empty mask"),
        # A 1 by 1 square fills a 2 by 2 block, which thinning removes.
        ("M0 0 L1 0 L1 1 L0 1 Z", None, "Skeletonization produced an empty centerline"),
        (RECT, '{"stroke_width": "Auto"}', "--stroke-width must be a number or 'auto'"),
        (RECT, '{"stroke_width": " 2"}', "--stroke-width must be a number or 'auto'"),
        (RECT, '{"stroke_width": "2px"}', "--stroke-width must be a number or 'auto'"),
        (RECT, '{"stroke_width": ""}', "--stroke-width must be a number or 'auto'"),
        (RECT, '{"stroke_width": "0"}', "--stroke-width must be greater than zero"),
        (RECT, '{"stroke_width": "-3"}', "--stroke-width must be greater than zero"),
        (RECT, '{"stroke_width": "nan"}', "--stroke-width must be greater than zero"),
        # A 3 by 3 square thins to a point, which leaves no path data.
        ("M0 0 L1.5 0 L1.5 1.5 L0 1.5 Z", None, "No centerline paths survived simplification"),
    ],
)
def test_failures_in_order(path, options, message):
    assert error(path, options) == message


def test_huge_grids_are_refused_before_allocating():
    assert error(RECT, '{"scale": 1000000, "max_size": 0}') == (
        "Raster grid of 116000002 x 26000002 pixels exceeds the limit of 16777216 pixels"
    )
    assert error("M0 0 L1e300 0 L1e300 10 Z", '{"max_size": 0}').startswith("Raster grid of ")


def test_curves_and_arcs_are_sampled():
    # A ring drawn with arcs (two circles, even-odd) gives a closed centerline.
    ring = "M0 50 A50 50 0 1 1 100 50 A50 50 0 1 1 0 50 Z M20 50 A30 30 0 1 1 80 50 A30 30 0 1 1 20 50 Z"
    r = centerline(ring, '{"min_length": 200}')
    assert r["d"].startswith("M") and " C" in r["d"]
    assert 19 < r["stroke_width"] < 22
    quad = centerline("M0 0 Q50 -20 100 0 L100 10 Q50 -10 0 10 Z", '{"polyline": true}')
    assert " L" in quad["d"] and " C" not in quad["d"]


def test_modes_on_a_t_shape():
    t = "M0 0 L60 0 L60 10 L35 10 L35 60 L25 60 L25 10 L0 10 Z"
    assert len(centerline(t, '{"mode": "all", "min_length": 0}')["d"].split("M")) == 4
    assert len(centerline(t)["d"].split("M")) == 2


def test_bridge_gap():
    bars = "M0 0 L40 0 L40 4 L0 4 Z M44 0 L80 0 L80 4 L44 4 Z"
    # The skeleton ends lie 17 pixels (8.5 units) apart.
    assert centerline(bars, '{"mode": "all", "bridge_gap": 8.4}')["d"].count("M") == 2
    assert centerline(bars, '{"mode": "all", "bridge_gap": 8.5}')["d"] == "M2.25 1.75 L77.75 1.75"
    assert centerline(bars, '{"mode": "all", "bridge_gap": -3}')["d"].count("M") == 2


def test_long_outline_does_not_hang():
    # A zigzag band of many segments: every stage stays linear enough to run quickly.
    top = " ".join(f"L{i * 2} {i % 2 * 3}" for i in range(1, 2000))
    bottom = " ".join(f"L{i * 2} {i % 2 * 3 + 6}" for i in range(1999, 0, -1))
    r = centerline(f"M0 0 {top} L4000 6 {bottom} L0 6 Z")
    assert r["ctx"]["width"] == 1618


def doc(body, root=ROOT):
    return root + body + "</svg>"


def walk(svg, options=None):
    return _lirk.centerline_svg_text(svg, options)


def test_document_walk():
    svg = doc(
        f'<g fill="red"><path d="{RECT}"/></g>',
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 10" width="100" height="10" id="a">',
    )
    out = walk(svg)
    head, path, tail = out.split("\n")
    assert head == '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 10" width="100" height="10">'
    assert tail == "</svg>"
    style = "fill: none; stroke: red; stroke-linecap: round; stroke-width: 10px; stroke-linejoin: round;"
    assert path in {f'  <path style="{style}" d="{d}"/>' for d in RECT_D}
    # emit and svg_paths play no part.
    assert walk(svg, '{"emit": "d", "svg_paths": "first"}') == out


@pytest.mark.parametrize(
    "body, stroke",
    [
        (f'<path stroke="green" style="stroke: blue" d="{RECT}"/>', "stroke: blue;"),
        (f'<path stroke="none" fill="none" d="{RECT}"/>', "stroke: currentColor;"),
        (f'<g style="fill:#123"><path fill="#456" d="{RECT}"/></g>', "stroke: #456;"),
        (f'<path stroke="none" fill="a&amp;b" d="{RECT}"/>', "stroke: a&amp;b;"),
    ],
)
def test_stroke_colour(body, stroke):
    assert f'style="fill: none; {stroke} stroke-linecap' in walk(doc(body))


def test_opacity_and_escaping():
    out = walk(doc(f'<g opacity="0.5"><path fill-opacity="0.25" d="{RECT}"/></g>'))
    assert "stroke-linejoin: round; stroke-opacity: 0.25;\" d=" in out
    out = walk(doc(f'<g opacity="0.5"><path d="{RECT}"/></g>'), '{"linecap": "a\\"b"}')
    assert "stroke-linecap: a&quot;b;" in out and "stroke-opacity: 0.5;" in out


@pytest.mark.parametrize("options, message", [
    ({"linecap": "round\x00"}, "--linecap holds the character U+0000, which XML cannot hold"),
    ({"linejoin": "\x08bevel"}, "--linejoin holds the character U+0008, which XML cannot hold"),
    ({"linecap": "\ufffe", "keep_failed": True}, "--linecap holds the character U+FFFE, which XML cannot hold"),
])
def test_style_texts_that_xml_cannot_hold_are_refused(options, message):
    assert error(RECT, json.dumps(options)) == message
    with pytest.raises(ValueError) as e:
        walk(doc(f'<path d="{RECT}"/>'), json.dumps(options))
    assert str(e.value) == message


def test_every_path_in_document_order():
    svg = doc(f'<defs><path id="p" d="{RECT}"/></defs><g><g><path fill="blue" d="{RECT}"/></g></g><path/>')
    lines = walk(svg).split("\n")
    assert len(lines) == 4
    assert "currentColor" in lines[1] and "blue" in lines[2]


@pytest.mark.parametrize(
    "svg, options, message",
    [
        (doc("<g/>"), None, "No path elements found in SVG input"),
        (doc("<path/><path id='x'/>"), None, "No path elements found in SVG input"),
        (doc('<path d=""/>'), None, "No SVG path tokens found"),
        (doc(f'<path d="{RECT}"/><path d="M0 0 B"/>'), None, "Unsupported path command: B"),
        (doc(f'<path d="{RECT}"/>'), '{"mode": "x"}', "--mode must be longest or all"),
        ("not xml", None, "Could not parse SVG input: Could not parse SVG: "),
        (doc(""), "{", "Invalid centerline options JSON: "),
    ],
)
def test_document_failures(svg, options, message):
    with pytest.raises(ValueError) as e:
        walk(svg, options)
    assert str(e.value).startswith(message)
    if not message.endswith(": "):
        assert str(e.value) == message


def test_keep_failed():
    out = walk(doc('<g fill="red"><path d=""/></g><path d="M0 0 B" fill="a&quot;"/><path d="&lt;"/>'),
               '{"keep_failed": true}')
    assert out == (
        '<svg xmlns="http://www.w3.org/2000/svg">\n  <path d="" fill="red"/>\n  <path d="M0 0 B" fill="a&quot;"/>'
        '\n  <path d="&lt;" fill="black"/>\n</svg>'
    )


@pytest.mark.parametrize("keep_failed", [False, True])
@pytest.mark.parametrize("body, message", [
    # Fifty squares of 800 units in 1.4 kB: a grid of 1634 x 1634 pixels each
    # at the default max_size, far beyond what so small a document may take.
    ('<path d="M0 0H800V800H0Z"/>' * 50,
     "Raster grids of 133497800 pixels in all exceed the limit of 18206720 pixels per document"),
    # Sixty squares of 1000 units (1628 x 1628 pixels each): beyond the
    # budget of any document, however large. Paths that fail before their
    # grid exists cost nothing.
    ('<!--' + "x" * 120_000 + '-->' + '<path d="M0 0H1000V1000H0Z"/>' * 60 + '<path d="M0 0 B"/>' * 5,
     "Raster grids of 159023040 pixels in all exceed the limit of 134217728 pixels per document"),
], ids=["small document", "large document"])
def test_document_grids_share_one_budget(keep_failed, body, message):
    # The budget is one full-size grid, and 1024 pixels more for each byte of
    # the document, up to eight full-size grids; it is checked before any
    # grid is made.
    with pytest.raises(ValueError) as e:
        walk(doc(body), json.dumps({"keep_failed": keep_failed}))
    assert str(e.value) == message


def test_document_budget_leaves_small_documents_their_paths():
    out = walk(doc(f'<path d="{RECT}"/>' * 3 + '<path d="M0 0 B"/>'), '{"keep_failed": true}')
    assert out.count("stroke-width: 10px") == 3 and out.count('fill="black"') == 1
