"""Setting and fitting the root viewBox, and setting width and height."""
import pytest

import _lirk
from svgcases import PARSE_ERROR, value_error

DOC = '<svg width="100" height="50"><path d="M0 0"/></svg>'


@pytest.mark.parametrize("viewbox, precision, expected", [
    ("0,0,100,50", None, "0 0 100 50"),
    ("  0 , 0\t100px 50 ", None, "0 0 100 50"),
    ("0 0 12.3456789 1", None, "0 0 12.345679 1"),
    ("0 0 12.3456789 1", 2, "0 0 12.35 1"),
    ("0 0 12.3456789 1", 0, "0 0 12 1"),
    ("-10 -0.5 0 -0", None, "-10 -0.5 0 0"),
    ("1e2 0 .5 2E1", None, "100 0 0.5 20"),
])
def test_set_viewbox(viewbox, precision, expected):
    out = _lirk.set_viewbox_svg(DOC, viewbox, precision)
    assert out == f'<svg width="100" height="50" viewBox="{expected}"><path d="M0 0"/></svg>'


def test_set_viewbox_replaces_in_place_and_removes_dimensions():
    doc = '<svg viewBox="1 2 3 4" width="1" height="2" id="a"/>'
    assert _lirk.set_viewbox_svg(doc, "0 0 5 6") == '<svg viewBox="0 0 5 6" width="1" height="2" id="a"/>'
    assert _lirk.set_viewbox_svg(doc, "0 0 5 6", remove_dimensions=True) == '<svg viewBox="0 0 5 6" id="a"/>'
    assert _lirk.set_viewbox_svg("<svg/>", "0 0 5 6", None, True) == '<svg viewBox="0 0 5 6"/>'


@pytest.mark.parametrize("doc, viewbox, message", [
    (DOC, "0 0 100", "viewBox requires four numbers: min-x min-y width height"),
    (DOC, "0 0 100 50 7", "viewBox requires four numbers: min-x min-y width height"),
    (DOC, "", "viewBox requires four numbers: min-x min-y width height"),
    (DOC, "0 0 -1 5", "viewBox width and height must be non-negative"),
    (DOC, "0 0 5 -1e-9", "viewBox width and height must be non-negative"),
    ("<g/>", "0 0 1 1", "Root element is not <svg>"),
    ("<x", "0 0 1 1", PARSE_ERROR),
])
def test_set_viewbox_failures(doc, viewbox, message):
    assert value_error(_lirk.set_viewbox_svg, doc, viewbox) == message


def test_precision_above_the_printer_limit_is_refused():
    assert value_error(_lirk.set_viewbox_svg, DOC, "0 0 1 1", 65536) == "--precision must be at most 65535, got 65536"
    assert _lirk.set_viewbox_svg(DOC, "0 0 1.5 1", 65535).count('viewBox="0 0 1.5 1"') == 1


def test_set_viewbox_checks_the_document_first():
    assert value_error(_lirk.set_viewbox_svg, "<g/>", "bad") == "Root element is not <svg>"


RECT = '<svg viewBox="0 0 1 1"><rect x="10" y="20" width="30" height="40"/></svg>'


@pytest.mark.parametrize("padding, precision, expected", [
    (5, None, "5 15 40 50"),
    (-5, None, "10 20 30 40"),
    (float("nan"), None, "10 20 30 40"),
    (0.1234567, None, "9.876543 19.876543 30.246913 40.246913"),
    (0.1234567, 2, "9.88 19.88 30.25 40.25"),
    (0.1234567, 9, "9.876543 19.876543 30.246913 40.246913"),
])
def test_fit_viewbox(padding, precision, expected):
    out = _lirk.fit_viewbox_svg(RECT, padding, precision)
    assert out == f'<svg viewBox="{expected}"><rect x="10" y="20" width="30" height="40"/></svg>'


def test_fit_viewbox_follows_transforms_and_removes_dimensions():
    doc = '<svg width="9" height="9"><g transform="translate(10 0)"><path d="M0 0L2 4" transform="scale(2)"/></g></svg>'
    out = _lirk.fit_viewbox_svg(doc, remove_dimensions=True)
    assert out == ('<svg viewBox="10 0 4 8"><g transform="translate(10 0)">'
                   '<path d="M0 0L2 4" transform="scale(2)"/></g></svg>')


def test_fit_viewbox_of_a_drawing_wider_than_a_float():
    # The metrics report prints such a width null: it counts 0, and the box
    # is as wide as its padding.
    out = _lirk.fit_viewbox_svg('<svg><path d="M-1e308 0L1e308 2"/></svg>', 1)
    x, y, width, height = out.split('viewBox="')[1].split('"')[0].split()
    assert (float(x), y, width, height) == (-1e308, "-1", "2", "4")


@pytest.mark.parametrize("doc, message", [
    ("<svg><g/></svg>", "Cannot fit viewBox: SVG has no measurable geometry"),
    ("<svg><text>hi</text></svg>", "Cannot fit viewBox: SVG has no measurable geometry"),
    ('<svg><path d="M1 1"/></svg>', "Cannot fit viewBox: SVG has no measurable geometry"),
    ('<g><path d="M0 0L1 1"/></g>', "Root element is not <svg>"),
    ("<x", "XML parse error: " + PARSE_ERROR),
])
def test_fit_viewbox_failures(doc, message):
    assert value_error(_lirk.fit_viewbox_svg, doc) == message


@pytest.mark.parametrize("attrs, width, height, expected", [
    ('width="100" height="50"', "200", None, 'width="200" height="50" viewBox="0 0 100 50"'),
    ('width="100%" height="50%"', "50%", "auto", 'width="50%" height="auto" viewBox="0 0 100 50"'),
    ('width="100"', "10px", None, 'width="10px"'),
    ('width="1" height="2" viewBox="5 5 5 5"', "3", "4", 'width="3" height="4" viewBox="5 5 5 5"'),
    ('width="-1" height="2"', None, None, 'width="-1" height="2"'),
    ('width="px" height="2"', None, None, 'width="px" height="2"'),
    ('width="1.23456789" height="2"', None, None, 'width="1.23456789" height="2" viewBox="0 0 1.234568 2"'),
    ("", "10.0000001", "1e3", 'width="10" height="1000"'),
    ("", "+5", "nan", 'width="5" height="NaN"'),
    ("", " 5", "", 'width=" 5" height=""'),
])
def test_resize(attrs, width, height, expected):
    out = _lirk.resize_svg(f"<svg {attrs}><g/></svg>", width, height)
    assert out == f"<svg {expected}><g/></svg>"


@pytest.mark.parametrize("doc, message", [
    ("<g/>", "Root element is not <svg>"),
    ("<x", PARSE_ERROR),
])
def test_resize_failures(doc, message):
    assert value_error(_lirk.resize_svg, doc, "1", None) == message


def test_signatures_and_argument_kinds():
    assert _lirk.set_viewbox_svg.__text_signature__ == "(svg_text, viewbox, precision=None, remove_dimensions=False)"
    assert _lirk.fit_viewbox_svg.__text_signature__ == "(svg_text, padding=0.0, precision=None, remove_dimensions=False)"
    assert _lirk.resize_svg.__text_signature__ == "(svg_text, width, height)"
    assert _lirk.fit_viewbox_svg(RECT, 2) == _lirk.fit_viewbox_svg(RECT, 2.0)
    for call in (lambda: _lirk.fit_viewbox_svg(RECT, None), lambda: _lirk.resize_svg(DOC, "1"),
                 lambda: _lirk.set_viewbox_svg(DOC, "0 0 1 1", "2"), lambda: _lirk.set_viewbox_svg(DOC, None)):
        with pytest.raises(TypeError):
            call()


def test_fit_viewbox_needs_markup(tmp_path):
    # The text itself is what gets its viewBox, so it is measured as markup
    # too: a file name is never opened, whatever the file holds.
    path = tmp_path / "r.svg"
    path.write_text('<svg><rect width="2" height="3"/></svg>', encoding="utf-8")
    assert value_error(_lirk.fit_viewbox_svg, str(path)) == (
        "XML parse error: Could not parse SVG: Malformed XML. 1:1 not well-formed (invalid token)")
    assert value_error(_lirk.fit_viewbox_svg, str(tmp_path)) == (
        "XML parse error: Could not parse SVG: Malformed XML. 1:1 not well-formed (invalid token)")
