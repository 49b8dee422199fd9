"""Shape conversion: rect, circle, ellipse, line, polyline and polygon
elements become path elements (convertShapeToPath, convertEllipseToCircle)."""
import pytest

import _lirk
from svgcases import NS, plugin_inside, run_plugin


def shape(markup, **options):
    """The converted form of one shape inside an svg root, without the root."""
    return plugin_inside(markup, "convertShapeToPath", root="<svg>", **options)


@pytest.mark.parametrize("markup, expected", [
    # Square corners: the closed profile's shorthand and Z.
    ('<rect width="10" height="20"/>', '<path d="M0 0H10V20H0Z"/>'),
    ('<rect x="1" y="2" width="10" height="20" rx="0" ry="0"/>', '<path d="M1 2H11V22H1Z"/>'),
    # Rounded corners: four arcs, absolute, H and V as L.
    ('<rect x="1" y="2" width="10" height="20" rx="2"/>',
     '<path d="M3 2L9 2A2 2 0 0 1 11 4L11 20A2 2 0 0 1 9 22L3 22A2 2 0 0 1 1 20L1 4A2 2 0 0 1 3 2Z"/>'),
    ('<rect width="10" height="10" ry="3"/>',
     '<path d="M3 0L7 0A3 3 0 0 1 10 3L10 7A3 3 0 0 1 7 10L3 10A3 3 0 0 1 0 7L0 3A3 3 0 0 1 3 0Z"/>'),
    ('<rect width="10" height="10" rx="0" ry="4"/>',
     '<path d="M0 0L10 0A0 4 0 0 1 10 4L10 6A0 4 0 0 1 10 10L0 10A0 4 0 0 1 0 6L0 4A0 4 0 0 1 0 0Z"/>'),
    # A radius beyond half the side is drawn as half the side.
    ('<rect width="10" height="10" rx="20"/>',
     '<path d="M5 0L5 0A5 5 0 0 1 10 5L10 5A5 5 0 0 1 5 10L5 10A5 5 0 0 1 0 5L0 5A5 5 0 0 1 5 0Z"/>'),
    ('<rect width="20" height="8" rx="999"/>',
     '<path d="M10 0L10 0A10 4 0 0 1 20 4L20 4A10 4 0 0 1 10 8L10 8A10 4 0 0 1 0 4L0 4A10 4 0 0 1 10 0Z"/>'),
    ('<circle cx="5" cy="5" r="3"/>', '<path d="M2 5A3 3 0 1 0 8 5A3 3 0 1 0 2 5Z"/>'),
    ('<ellipse rx="5" ry="3"/>', '<path d="M-5 0A5 3 0 1 0 5 0A5 3 0 1 0-5 0Z"/>'),
    ('<line/>', '<path d="M0 0L0 0"/>'),
    ('<line x1="1" y1="2" x2="3.5px" y2=" 4 "/>', '<path d="M1 2L3.5 4"/>'),
    ('<polyline points="0,0 10,0 10,10"/>', '<path d="M0 0L10 0L10 10"/>'),
    ('<polyline points="1 2 3"/>', '<path d="M1 2"/>'),
    ('<polygon points="0,0 10,0 10,10"/>', '<path d="M0 0L10 0L10 10Z"/>'),
    ('<polygon points="4 5"/>', '<path d="M4 5Z"/>'),
])
def test_shapes_become_paths(markup, expected):
    assert shape(markup) == expected


@pytest.mark.parametrize("markup", [
    '<rect width="10" height="0"/>',
    '<rect width="10"/>',
    '<rect width="-1" height="5"/>',
    '<rect width="px" height="5"/>',
    '<rect width="1e999" height="5"/>',
    '<rect width="5" height="5" rx="-1"/>',
    '<rect width="5" height="5" rx="1" ry="-1"/>',
    '<circle r="0"/>',
    '<circle cx="1"/>',
    '<ellipse ry="3"/>',
    '<ellipse rx="3"/>',
    '<polyline points="5"/>',
    '<polygon/>',
    '<Rect width="1" height="1"/>',
    '<path d="M0 0"/>',
])
def test_unusable_shapes_stay(markup):
    assert shape(markup) == markup


@pytest.mark.parametrize("markup", [
    # Units and percentages resolve against what path data cannot hold; a
    # length that is no number is no length.
    '<rect width="10px" height="2em"/>',
    '<rect width="50%" height="10"/>',
    '<circle r="1mm"/>',
    '<ellipse rx="2ex" ry="1"/>',
    '<line x1="1" y1="2" x2="3.5" y2="+4 7"/>',
    '<circle style="r:2" r="1"/>',
    # ... also where a comment stands beside the property's name.
    '<rect style="/* a */width:10" width="5" height="5"/>',
    # A dash pattern in effect on a circle or ellipse.
    '<circle r="5" stroke="red" stroke-dasharray="2 1"/>',
    '<g stroke-dasharray="2"><ellipse rx="2" ry="1"/></g>',
    '<style>.d{stroke-dasharray:2}</style><circle class="d" r="1"/>',
    # ... or possibly in effect where it is used.
    '<circle id="c" r="1"/><use href="#c" stroke-dasharray="1"/>',
    '<symbol id="s"><ellipse rx="2" ry="1"/></symbol>',
    # Markers, which a path takes and a rect, circle or ellipse does not.
    '<g marker-start="url(#m)"><rect width="1" height="1"/></g>',
    # A style sheet selector that names the shape's type, or paths.
    '<style>circle{fill:red}</style><circle r="1"/>',
    '<style>path{fill:red}</style><rect width="1" height="1"/>',
])
def test_shapes_whose_path_form_draws_otherwise_stay(markup):
    assert shape(markup) == markup


@pytest.mark.parametrize("markup, expected", [
    # A rect's and a polyline's path start where the shapes do, so dashes and
    # markers stay in place; a class named like a shape selects no type.
    ('<rect stroke-dasharray="2" width="1" height="1"/>', '<path stroke-dasharray="2" d="M0 0H1V1H0Z"/>'),
    ('<g stroke-dasharray="none"><circle r="1"/></g>',
     '<g stroke-dasharray="none"><path d="M-1 0A1 1 0 1 0 1 0A1 1 0 1 0-1 0Z"/></g>'),
    ('<polyline marker-mid="url(#m)" points="0 0 1 1 2 0"/>', '<path marker-mid="url(#m)" d="M0 0L1 1L2 0"/>'),
    ('<symbol id="s"><line x2="1"/></symbol>', '<symbol id="s"><path d="M0 0L1 0"/></symbol>'),
    ('<style>.circle{fill:red}</style><circle class="circle" r="1"/>',
     '<style>.circle{fill:red}</style><path class="circle" d="M-1 0A1 1 0 1 0 1 0A1 1 0 1 0-1 0Z"/>'),
])
def test_shapes_that_draw_the_same_convert(markup, expected):
    assert shape(markup) == expected


def test_decimals_follow_the_precision():
    assert shape('<rect width="10.123456" height="1"/>') == '<path d="M0 0H10.1235V1H0Z"/>'
    assert shape('<rect width="10.123456" height="1"/>', float_precision=2) == '<path d="M0 0H10.12V1H0Z"/>'
    assert shape('<circle r="1.23456"/>', float_precision=1) == '<path d="M-1.2 0A1.2 1.2 0 1 0 1.2 0A1.2 1.2 0 1 0-1.2 0Z"/>'


CIRCLE = (f'<svg {NS} viewBox="0 0 1.651 1.651"><circle cx="0.8255" cy="0.8255" r="0.58775" stroke="#000"'
          ' stroke-width="0.4755" fill="none"/></svg>')


@pytest.mark.parametrize("convert, doc, expected", [
    # The ends of a half arc are printed first and its radius is no larger
    # than half their distance, so its centre stays between them: a circle
    # stays a circle, 1.1755 wide and tall (a radius of .5878 would make it
    # 1.1909 tall).
    (lambda doc: _lirk.convert_shapes_svg(doc, None), CIRCLE,
     f'<svg {NS} viewBox="0 0 1.651 1.651"><path d="M.2378.8255A.5877.5877 0 1 0 1.4133.8255A.5877.5877 0 1 0'
     ' .2378.8255Z" fill="none" stroke="#000" stroke-width="0.4755"/></svg>'),
    (lambda doc: _lirk.flatten_svg(doc, None, True, True, True, False), CIRCLE,
     f'<svg {NS} viewBox="0 0 1.651 1.651"><path d="M.2378.8255A.5877.5877 0 1 0 1.4133.8255A.5877.5877 0 1 0'
     ' .2378.8255Z" fill="none" stroke="#000" stroke-width="0.4755"/></svg>'),
    (lambda doc: _lirk.convert_shapes_svg(doc, 2), f'<svg {NS}><circle cx="0.8255" cy="0.8255" r="0.58775"/></svg>',
     f'<svg {NS}><path d="M.24.83A.58.58 0 1 0 1.41.83A.58.58 0 1 0 .24.83Z"/></svg>'),
    # Half the distance is half a unit of the last place: one more decimal.
    (lambda doc: _lirk.convert_shapes_svg(doc, 0), f'<svg {NS}><circle cx="0.5" cy="1" r="0.5"/></svg>',
     f'<svg {NS}><path d="M0 1A.5.5 0 1 0 1 1A.5.5 0 1 0 0 1Z"/></svg>'),
    # An ellipse's vertical radius follows the horizontal one in proportion.
    (lambda doc: _lirk.convert_shapes_svg(doc, None),
     f'<svg {NS}><ellipse cx="0.8255" cy="1" rx="0.58775" ry="0.3"/></svg>',
     f'<svg {NS}><path d="M.2378 1A.5877.3 0 1 0 1.4133 1A.5877.3 0 1 0 .2378 1Z"/></svg>'),
    # Baked into curves, the circle stays round (with its radius rounded on
    # its own its arcs ran outside it and took four curves more).
    (lambda doc: _lirk.flatten_svg(doc, None, True, True, True, True),
     f'<svg {NS}><g transform="translate(1 1)"><circle cx="0.8255" cy="0.8255" r="0.58775"/></g></svg>',
     f'<svg {NS}><path d="M1.2378 1.8255C1.2378 2.1501 1.5009 2.4133 1.8256 2.4133C2.1502 2.4133 2.4133 2.1501'
     ' 2.4133 1.8255C2.4133 1.5009 2.1502 1.2378 1.8256 1.2378C1.5009 1.2377 1.2378 1.5009 1.2378 1.8255Z"/></svg>'),
    # A rounded corner's radii are the distances of its printed ends, so that
    # its centre is the corner of the two sides it joins.
    (lambda doc: _lirk.convert_shapes_svg(doc, 1),
     f'<svg {NS}><rect x="0.35" y="0.35" width="2" height="2" rx="0.35"/></svg>',
     f'<svg {NS}><path d="M.7.4L2 .4A.4.3 0 0 1 2.4.7L2.4 2A.4.4 0 0 1 2 2.4L.7 2.4A.3.4 0 0 1 .4 2L.4.7A.3.3 0 0 1'
     ' .7.4Z"/></svg>'),
    (lambda doc: _lirk.optimize_svg(doc, None),
     f'<svg {NS}><rect x="2.93333" y="1.5" width="26.13333" height="20" rx="13.06666" fill="red"/></svg>',
     f'<svg {NS}><path d="M15.9999 1.5a13.0667 10 0 0 1 13.0667 10a13.0667 10 0 0 1-13.0667 10a13.0666 10 0 0 1'
     '-13.0666-10a13.0666 10 0 0 1 13.0666-10Z" fill="red"/></svg>'),
])
def test_arcs_of_shapes_keep_their_shape_when_rounded(convert, doc, expected):
    assert convert(doc) == expected


def test_rects_met_again_convert_as_before():
    # Square-cornered rectangles are remembered by their numbers and the
    # precision: the same numbers at each precision in turn, twice over (and
    # y written as 0 and -0), each convert as that precision alone makes them.
    expected = {0: "M0 0H11V3H0Z", 2: "M.12 0H11.11V2.5H.12Z", 5: "M.12346 0H11.11111V2.5H.12346Z",
                None: "M.1235 0H11.1111V2.5H.1235Z"}
    for _ in range(2):
        for decimals, d in expected.items():
            options = {} if decimals is None else {"float_precision": decimals}
            for y in ("0", "-0"):
                rect = f'<rect x="0.123456" y="{y}" width="10.98765" height="2.5"/>'
                assert shape(rect, **options) == f'<path d="{d}"/>'


def test_converted_element_keeps_other_attributes_and_children():
    markup = ('<g id="g"><rect id="r" class="c" x="1" y="1" width="2" height="2" fill="red" transform="scale(2)">'
              '<title>t</title></rect></g>')
    assert shape(markup) == ('<g id="g"><path id="r" class="c" fill="red" transform="scale(2)" d="M1 1H3V3H1Z">'
                             '<title>t</title></path></g>')


def test_geometry_attributes_go_whatever_the_kind():
    assert shape('<circle r="1" width="5" points="1 2" x1="3"/>') == '<path d="M-1 0A1 1 0 1 0 1 0A1 1 0 1 0-1 0Z"/>'


def test_existing_d_takes_the_new_value_in_place():
    assert shape('<rect d="old" width="1" height="1" id="a"/>') == '<path d="M0 0H1V1H0Z" id="a"/>'


def test_nested_shapes_convert_deepest_first():
    # A shape inside a shape: both become paths, the inner one inside the outer.
    assert shape('<rect width="1" height="1"><circle r="1"/></rect>') == (
        '<path d="M0 0H1V1H0Z"><path d="M-1 0A1 1 0 1 0 1 0A1 1 0 1 0-1 0Z"/></path>')


def test_prefixed_shape_becomes_a_plain_path():
    doc = '<svg xmlns="http://www.w3.org/2000/svg"><s:rect xmlns:s="http://www.w3.org/2000/svg" width="1" height="1"/></svg>'
    assert run_plugin(doc, "convertShapeToPath") == f'<svg {NS}><path d="M0 0H1V1H0Z"/></svg>'


def test_path_keeps_the_bindings_its_prefixed_attributes_need():
    # The path made in the shape's place keeps the prefix its attribute uses.
    doc = '<svg xmlns="http://www.w3.org/2000/svg"><rect xmlns:x="urn:x" x:label="a" width="1" height="1"/></svg>'
    assert run_plugin(doc, "convertShapeToPath") == (
        f'<svg {NS}><path xmlns:x="urn:x" x:label="a" d="M0 0H1V1H0Z"/></svg>')


def test_root_shape_turns_into_a_path_in_place():
    doc = '<s:rect xmlns:s="http://www.w3.org/2000/svg" width="1" height="1" fill="red"><s:circle r="1"/></s:rect>'
    assert run_plugin(doc, "convertShapeToPath") == (
        '<s:path xmlns:s="http://www.w3.org/2000/svg" fill="red" d="M0 0H1V1H0Z">'
        '<path d="M-1 0A1 1 0 1 0 1 0A1 1 0 1 0-1 0Z"/></s:path>')


@pytest.mark.parametrize("plugin", ["convertEllipseToCircle", "convertShapeToPath"])
def test_convert_ellipse_to_circle_is_the_same_operation(plugin):
    # Every shape becomes a path, an ellipse of equal radii like any other;
    # an ellipse without ry gives no path data and stays.
    doc = ('<svg><ellipse rx="2" ry="2"/><ellipse cx="1" rx="2" ry="1"/><circle r="3"/><rect width="1" height="1"/>'
           '<ellipse rx="2"/></svg>')
    assert run_plugin(doc, plugin) == (
        f'<svg {NS}><path d="M-2 0A2 2 0 1 0 2 0A2 2 0 1 0-2 0Z"/><path d="M-1 0A2 1 0 1 0 3 0A2 1 0 1 0-1 0Z"/>'
        '<path d="M-3 0A3 3 0 1 0 3 0A3 3 0 1 0-3 0Z"/><path d="M0 0H1V1H0Z"/><ellipse rx="2"/></svg>')


def test_many_nested_groups_do_not_exhaust_the_stack():
    depth = 20000
    doc = "<svg>" + "<g>" * depth + '<rect width="1" height="1"/>' + "</g>" * depth + "</svg>"
    out = run_plugin(doc, "convertShapeToPath")
    assert '<path d="M0 0H1V1H0Z"/>' in out


def test_rect_paths_agree_with_reading_the_written_corners():
    # A rect's path is the reading of its corners written in shortest form:
    # plain corners through the closing profile, rounded ones as four arcs
    # whose radii are the distances of their ends as printed (where the
    # printer counts in whole units of the last place).
    import random
    rng = random.Random(1216)
    values = [0.0, -0.0, 1.0, 0.1, 1 / 3, -2.5, 1e-320, 1e300, 123456.789, 0.5]
    for _ in range(400):
        x, y = rng.choice(values) * rng.choice([1, -1]), rng.uniform(-50, 50)
        w, h = abs(rng.choice(values)) or 1.0, rng.uniform(0.01, 100)
        rx = rng.choice([None, 0.0, rng.uniform(0, 60), 1e-320])
        ry = rng.choice([None, 0.0, rng.uniform(0, 60)])
        decimals = rng.choice([None, 0, 2, 7])
        attrs = f'x="{x!r}" y="{y!r}" width="{w!r}" height="{h!r}"'
        attrs += "" if rx is None else f' rx="{rx!r}"'
        attrs += "" if ry is None else f' ry="{ry!r}"'
        options = {} if decimals is None else {"float_precision": decimals}
        d = 4 if decimals is None else decimals
        crx = rx if rx is not None else (ry or 0.0)
        cry = ry if ry is not None else crx
        crx, cry = min(crx, w / 2), min(cry, h / 2)
        if crx == 0 and cry == 0:
            ref = _lirk.PathData.parse(_lirk.rect_to_path(x, y, w, h, 0.0, 0.0, d, True))
            ref.optimize("closed")
        else:
            right, bottom = x + w, y + h

            def span(a, b, r):
                if max(abs(a), abs(b)) * 10.0 ** d >= 2 ** 52:
                    return r
                printed = [float(_lirk.PathData.parse(f"M{v!r} 0").to_string(d, False)[1:].split()[0]) for v in (a, b)]
                return printed[1] - printed[0]

            left_rx, right_rx = span(x, x + crx, crx), span(right - crx, right, crx)
            top_ry, bottom_ry = span(y, y + cry, cry), span(bottom - cry, bottom, cry)
            arc = lambda rx, ry: f"A{rx!r} {ry!r} 0 0 1 "
            ref = _lirk.PathData.parse(
                f"M{x + crx!r} {y!r}H{right - crx!r}{arc(right_rx, top_ry)}{right!r} {y + cry!r}V{bottom - cry!r}"
                f"{arc(right_rx, bottom_ry)}{right - crx!r} {bottom!r}H{x + crx!r}{arc(left_rx, bottom_ry)}{x!r}"
                f" {bottom - cry!r}V{y + cry!r}{arc(left_rx, top_ry)}{x + crx!r} {y!r}Z")
        assert shape(f"<rect {attrs}/>", **options) == f'<path d="{ref.to_string(d, True)}"/>', attrs


def test_half_arcs_of_circles_fit_their_printed_ends_at_every_precision():
    # The radius of each half arc is the radius as printed where that is no
    # larger than half the distance of the printed ends, else the largest
    # number at the decimals that is not (half a unit of the last place, with
    # one more decimal, when nothing else is).
    import random
    from decimal import Decimal
    rng = random.Random(1216)
    for _ in range(400):
        cx, cy, r = rng.uniform(-20, 20), rng.uniform(-20, 20), rng.choice([rng.uniform(0.001, 30), rng.random()])
        decimals = rng.choice([0, 1, 2, 3, 4, 7])
        d = shape(f'<circle cx="{cx!r}" cy="{cy!r}" r="{r!r}"/>', float_precision=decimals)[9:-3]
        spaced = _lirk.PathData.parse(d).to_string(decimals + 1, False)
        numbers = [Decimal(t) for t in spaced[1:].replace("A", " ").replace("Z", "").split()]
        x0, y0, rx, ry, x1, y1 = numbers[0], numbers[1], numbers[2], numbers[3], numbers[7], numbers[8]
        unit = Decimal(1).scaleb(-decimals)
        half = (x1 - x0) / 2
        rounded = Decimal(_lirk.PathData.parse(f"M{r!r} 0").to_string(decimals, False)[1:].split()[0])
        assert (rx, ry, y1) == (ry, rx, y0) and numbers[2:7] == numbers[9:14], d
        if rounded <= half or half == 0:
            assert rx == rounded, d
        elif half >= unit:
            assert half - unit < rx <= half and rx % unit == 0, d
        else:
            assert rx == half, d
