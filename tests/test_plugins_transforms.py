"""Transform flattening (convertTransform) and path data rewriting
(convertPathData)."""
import pytest

from svgcases import NS, plugin_inside, run_plugin


def inner(markup, plugin="convertTransform", **options):
    """What an svg root holding `markup` holds after the plugin."""
    return plugin_inside(markup, plugin, root="<svg>", **options)


@pytest.mark.parametrize("markup, expected", [
    # A group of shapes passes its transform down into the path data.
    ('<g transform="translate(10,20)"><path d="M0 0L10 10"/></g>', '<g><path d="M10 20L20 30"/></g>'),
    ('<g transform="translate(10 20)"><g transform="scale(2)"><path d="M1 1L2 2"/></g></g>',
     '<g><g><path d="M12 22L14 24"/></g></g>'),
    # Anything else in the subtree keeps the group's transform and its coordinates.
    ('<g transform="translate(10,20)"><path d="M0 0L10 10"/><text>x</text></g>',
     '<g transform="translate(10,20)"><path d="M0 0L10 10"/><text>x</text></g>'),
    ('<g transform="scale(2)"><g><title>t</title></g><path d="M1 1"/></g>',
     '<g transform="scale(2)"><g><title>t</title></g><path d="M1 1"/></g>'),
    # ... while a shape inside it gets only its own transform baked in.
    ('<g transform="scale(3)"><use/><path transform="translate(1)" d="M1 1L2 2"/></g>',
     '<g transform="scale(3)"><use/><path d="M2 1L3 2"/></g>'),
    # Shapes become paths when a matrix reaches them; under the identity they stay.
    ('<rect id="r" fill="red" width="10" height="20" transform="rotate(90)"/>',
     '<path id="r" fill="red" d="M0 0L0 10L-20 10L-20 0Z"/>'),
    ('<g transform="scale(2)"><rect width="1" height="1"/></g><rect width="1" height="1"/>',
     '<g><path d="M0 0L2 0L2 2L0 2Z"/></g><rect width="1" height="1"/>'),
    # Arcs turn into cubic curves; minified numbers drop their leading zero.
    ('<circle r="1" transform="translate(1)"/>', '<path d="M0 0C0 .5523.4477 1 1 1C1.5523 1 2 .5523 2 0'
     'C2-.5523 1.5523-1 1-1C.4477-1 0-.5523 0 0Z"/>'),
    ('<line x2="1" transform="scale(2.5)"/>', '<path d="M0 0L2.5 0"/>'),
    # A transform that is the identity or cannot be read goes; the data stays.
    ('<path transform="translate(0,0)" d="M0 0"/><path transform="bogus(1)" d="M 1 1"/>',
     '<path d="M0 0"/><path d="M 1 1"/>'),
    ('<g transform="translate(5)"><path transform="translate(-5)" d="M 1 1 L 2 2"/></g>',
     '<g><path d="M 1 1 L 2 2"/></g>'),
    # Elements other than shapes and containers keep theirs, wherever they are.
    ('<use transform="scale(2)"/><g transform="scale(2)"><use transform="scale(3)"/></g>',
     '<use transform="scale(2)"/><g transform="scale(2)"><use transform="scale(3)"/></g>'),
    ('<text transform="scale(2)"><tspan/></text>', '<text transform="scale(2)"><tspan/></text>'),
    # A path without d, and a shape without geometry under the identity.
    ('<path transform="scale(2)"/>', '<path/>'),
])
def test_convert_transform(markup, expected):
    assert inner(markup) == expected


def test_convert_transform_changes_nothing_the_second_time():
    doc = '<svg><g transform="translate(10,20)"><path d="M0 0L10 10"/><rect width="2" height="2"/></g></svg>'
    once = run_plugin(doc, "convertTransform")
    assert run_plugin(once, "convertTransform") == once


def test_root_transform_stays():
    # A renderer applies it before the viewBox, so baking it moves the drawing.
    assert run_plugin('<svg transform="scale(2)"><path d="M1 1"/></svg>', "convertTransform") == (
        f'<svg transform="scale(2)" {NS}><path d="M1 1"/></svg>')


@pytest.mark.parametrize("markup", [
    # A stroke in effect (own, inherited, in a style attribute or a style
    # sheet) under a matrix that changes lengths.
    '<g transform="scale(2)"><path stroke="red" d="M0 0L1 1"/></g>',
    '<g stroke="red"><g transform="scale(2)"><path d="M0 0L1 1"/></g></g>',
    '<path style="stroke:red" transform="skewX(10)" d="M0 0L1 1"/>',
    '<style>.a{stroke:red}</style><path class="a" transform="scale(2)" d="M0 0L1 1"/>',
    '<g transform="translate(5)"><path stroke="red" transform="scale(2)" d="M0 0L1 1"/></g>',
    # Painted, cut or marked by reference.
    '<path fill="url(#g)" transform="translate(1)" d="M0 0L1 1"/>',
    '<g fill="url(#g)" transform="translate(1)"><path d="M0 0L1 1"/></g>',
    '<path stroke="url(#g)" transform="rotate(90)" d="M0 0L1 1"/>',
    '<g clip-path="url(#c)" transform="translate(1)"><path d="M0 0L1 1"/></g>',
    '<path mask="url(#m)" transform="translate(1)" d="M0 0L1 1"/>',
    '<g filter="url(#f)" transform="translate(1)"><path d="M0 0L1 1"/></g>',
    '<g marker-end="url(#m)" transform="translate(1)"><path d="M0 0L1 1"/></g>',
    # Below a clip, mask or filter a rotation changes the bounding box.
    '<g filter="url(#f)"><path transform="rotate(45)" d="M0 0L1 1"/></g>',
    # vector-effect and percentages.
    '<path vector-effect="non-scaling-stroke" transform="scale(2)" d="M0 0L1 1"/>',
    '<g vector-effect="non-scaling-stroke" transform="scale(2)"><path d="M0 0L1 1"/></g>',
    '<g transform="scale(2)"><rect width="50%" height="10"/></g>',
    '<g transform="scale(2)"><circle r="1em"/></g>',
    # Content drawn in another user space: referenced by href, inside a
    # symbol, clipPath, defs or nested svg reached by an outer transform.
    '<g transform="translate(5)"><path id="p" d="M0 0L1 1"/></g><use href="#p"/>',
    '<path id="p" transform="translate(5)" d="M0 0L1 1"/><use href="#p"/>',
    '<symbol id="s"><path transform="scale(2)" d="M0 0L1 1"/></symbol>',
    '<g transform="translate(5)"><clipPath id="c"><path d="M0 0L1 1"/></clipPath></g>',
    '<g transform="translate(5)"><defs><path id="q" d="M0 0L1 1"/></defs></g>',
    '<g transform="translate(5)"><svg width="1" height="1"><path d="M0 0L1 1"/></svg></g>',
    '<mask id="m" transform="scale(2)"><path d="M0 0L1 1"/></mask>',
    # A circle with dashes would start them elsewhere; a style sheet that
    # names the shape's type or speaks of transforms.
    '<circle r="1" stroke="red" stroke-dasharray="1" transform="translate(1)"/>',
    '<style>rect{fill:red}</style><rect width="1" height="1" transform="translate(1)"/>',
    '<style>path{transform:scale(2)}</style><path transform="translate(1)" d="M0 0L1 1"/>',
    # An animation would start from other coordinates.
    '<path transform="scale(2)" d="M0 0L1 1"><animate attributeName="d" to="M0 0L2 2"/></path>',
])
def test_convert_transform_leaves_what_baking_would_redraw(markup):
    assert inner(markup) == markup


@pytest.mark.parametrize("markup, expected", [
    # A stroke under a rotation and translation is drawn the same.
    ('<path stroke="red" transform="translate(1 2)" d="M0 0L1 1"/>', '<path stroke="red" d="M1 2L2 3"/>'),
    ('<g stroke="red" transform="rotate(90)"><path d="M1 0L2 0"/></g>', '<g stroke="red"><path d="M0 1L0 2"/></g>'),
    ('<g stroke="red"><path stroke="none" transform="scale(2)" d="M1 1"/></g>',
     '<g stroke="red"><path stroke="none" d="M2 2"/></g>'),
    ('<style>.a{stroke:none}</style><path class="a" transform="scale(2)" d="M1 1"/>',
     '<style>.a{stroke:none}</style><path class="a" d="M2 2"/>'),
    # Below a filter a translation keeps the bounding box.
    ('<g filter="url(#f)"><path transform="translate(1)" d="M0 0L1 1"/></g>',
     '<g filter="url(#f)"><path d="M1 0L2 1"/></g>'),
    # Inside a clipPath its own transforms go, as elsewhere.
    ('<clipPath id="c"><path transform="translate(5)" d="M0 0L1 1"/></clipPath>',
     '<clipPath id="c"><path d="M5 0L6 1"/></clipPath>'),
    ('<style>.rect{fill:red}</style><rect class="rect" width="1" height="1" transform="translate(1)"/>',
     '<style>.rect{fill:red}</style><path class="rect" d="M1 0L2 0L2 1L1 1Z"/>'),
])
def test_convert_transform_bakes_what_draws_the_same(markup, expected):
    assert inner(markup) == expected


def test_printed_with_the_precision():
    assert inner('<path transform="scale(0.333333)" d="M1 1"/>', float_precision=2) == '<path d="M.33.33"/>'
    assert inner('<rect transform="scale(0.333333)" width="1" height="1"/>', float_precision=1) == (
        '<path d="M0 0L.3 0L.3.3L0 .3Z"/>')


@pytest.mark.parametrize("markup, expected", [
    # Geometry that cannot be read keeps its coordinates and takes the whole
    # matrix it stands under as its transform, so it still draws in place.
    ('<g transform="translate(5)"><path d="bad"/></g>', '<g><path d="bad" transform="matrix(1 0 0 1 5 0)"/></g>'),
    ('<g transform="translate(5)"><path d="bad" transform="scale(2)"/></g>',
     '<g><path d="bad" transform="matrix(2 0 0 2 5 0)"/></g>'),
    ('<g transform="translate(5)"><rect width="0" height="1"/></g>',
     '<g><rect width="0" height="1" transform="matrix(1 0 0 1 5 0)"/></g>'),
    # With nothing baked above, its own transform stays as written.
    ('<path d="bad" transform="scale(2)"/>', '<path d="bad" transform="scale(2)"/>'),
    # A matrix that would print non-finite numbers into d counts as a failure.
    ('<path transform="translate(1e999)" d="M1 1"/>', '<path transform="translate(1e999)" d="M1 1"/>'),
    ('<path transform="scale(1e300)" d="M1e300 1"/>', '<path transform="scale(1e300)" d="M1e300 1"/>'),
])
def test_convert_transform_leaves_unconvertible_geometry(markup, expected):
    assert inner(markup) == expected


def test_convert_transform_on_deep_documents():
    depth = 20000
    doc = '<svg><g transform="translate(1)">' + "<g>" * depth + '<path d="M0 0"/>' + "</g>" * depth + "</g></svg>"
    assert '<path d="M1 0"/>' in run_plugin(doc, "convertTransform")


@pytest.mark.parametrize("markup, expected", [
    ('<path d="M 0 0 L 10 0 L 10 10 L 0 10 z"/>', '<path d="M0 0H10V10H0Z"/>'),
    ('<path d="M 0 0 L 10.123456 0" id="p"/>', '<path d="M0 0H10.1235" id="p"/>'),
    # The shorter of relative and absolute output.
    ('<g><path d="M 10 10 L 15 15"/></g>', '<g><path d="M10 10l5 5"/></g>'),
    # Unreadable data, a path without d and other elements with d stay.
    ('<path d="M 0 0 X"/>', '<path d="M 0 0 X"/>'),
    ('<path fill="red"/>', '<path fill="red"/>'),
    ('<glyph d="M 0 0 L 1 1"/>', '<glyph d="M 0 0 L 1 1"/>'),
    # Data that would print a number beyond the float range (an overflowing
    # input number, or a relative step between far-apart points) stays.
    ('<path d="M 1e400 0 L 1 1"/>', '<path d="M 1e400 0 L 1 1"/>'),
    ('<path d="M1e308 0L-1e308 0l1e308 0"/>', '<path d="M1e308 0L-1e308 0l1e308 0"/>'),
])
def test_convert_path_data(markup, expected):
    assert inner(markup, "convertPathData") == expected


def test_convert_path_data_on_the_root_and_with_precision():
    assert run_plugin('<path d="M 0 0 L 1.23456 0"/>', "convertPathData") == '<path d="M0 0H1.2346"/>'
    assert run_plugin('<path d="M 0 0 L 1.23456 0"/>', "convertPathData", float_precision=1) == '<path d="M0 0H1.2"/>'
