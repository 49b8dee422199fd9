"""The document tools: sanitize, flatten, plain, shape conversion and style
inlining, as far as the tools themselves decide (what each tool and each of
its choices changes in a document, arguments, output form, failures); the
plugins they run are tested in detail with the plugins."""
import pytest

import _lirk
from svgcases import NS, PARSE_ERROR, SVG_NS


TOOLS = {
    "to_plain_svg": lambda doc: _lirk.to_plain_svg(doc, None),
    "sanitize_svg": lambda doc: _lirk.sanitize_svg(doc),
    "inline_styles_svg": lambda doc: _lirk.inline_styles_svg(doc),
    "convert_shapes_svg": lambda doc: _lirk.convert_shapes_svg(doc, None),
    "flatten_svg": lambda doc: _lirk.flatten_svg(doc),
}


@pytest.mark.parametrize("name", TOOLS)
def test_compact_output_with_namespace(name):
    doc = '<?xml version="1.0"?>\n<svg>\n  <path d="M0 0"/>\n</svg>\n'
    assert TOOLS[name](doc) == f'<svg xmlns="{SVG_NS}"><path d="M0 0"/></svg>'


@pytest.mark.parametrize("name", TOOLS)
def test_unreadable_document(name):
    with pytest.raises(ValueError) as e:
        TOOLS[name]("<x")
    assert str(e.value) == PARSE_ERROR


INK = 'xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"'
UNSAFE = ('<svg><title>t</title><script>x()</script><g><script>y()</script></g><a href="javascript:x()" onclick="x()">'
          '<rect y="1" x="2" class="  a   b " id="  " fill="#ff0000"/></a></svg>')
IMAGES = '<svg><image href="http://e.com/i.png"/><image href="data:image/png;base64,iVBORw0KGgo="/></svg>'
STYLED = '<svg><style>.a{fill:red}</style><rect class="a" style="stroke:blue"/><image href="i.png"/></svg>'
EDITED = (f'<svg {INK}><!-- c --><metadata>m</metadata><g inkscape:label="L"><rect y="1" x="2" class="  a   b "/></g>'
          '<g/><circle r="1"/></svg>')
SHAPES = '<svg><!-- c --><g/><rect y="1" x="2" width="3.33333" height="4" class="  a "/></svg>'
MOVED = ('<svg><!-- c --><g transform="translate(10 20)"><rect y="1" x="2" width="3.33333" height="4" class="  a "/>'
         '</g><g/><circle r="1"/></svg>')
MOVED_RECT = '<path d="M12 21L15.3333 21L15.3333 25L12 25Z" class="  a "/>'
CIRCLE_PATH = '<path d="M-1 0A1 1 0 1 0 1 0A1 1 0 1 0-1 0Z"/>'
SHEET = ('<svg><!-- c --><style>.a{fill:red}</style><g/>'
         '<rect y="1" x="2" class="a" style="stroke:blue" id="  r  "/></svg>')


# What each tool, and each of its choices, does to a document. Besides the
# plugins of its list nothing runs: titles, colours, and comments and
# attribute values where the tool keeps them, stay as they are.
@pytest.mark.parametrize("tool, doc, expected", [
    # Scripts, event attributes and script links go, and the containers that
    # held only them; values are cleaned up, empty ones dropped, names sorted.
    (lambda doc: _lirk.sanitize_svg(doc), UNSAFE,
     f'<svg {NS}><title>t</title><a><rect class="a b" fill="#ff0000" x="2" y="1"/></a></svg>'),
    # External references and data images stay unless asked, each on its own.
    (lambda doc: _lirk.sanitize_svg(doc), IMAGES,
     f'<svg {NS}><image href="http://e.com/i.png"/><image href="data:image/png;base64,iVBORw0KGgo="/></svg>'),
    (lambda doc: _lirk.sanitize_svg(doc, remove_external_refs=True), IMAGES,
     f'<svg {NS}><image/><image href="data:image/png;base64,iVBORw0KGgo="/></svg>'),
    (lambda doc: _lirk.sanitize_svg(doc, allow_data_images=False), IMAGES,
     f'<svg {NS}><image href="http://e.com/i.png"/><image/></svg>'),
    (lambda doc: _lirk.sanitize_svg(doc), STYLED, f'<svg {NS}>' + STYLED[5:]),
    (lambda doc: _lirk.sanitize_svg(doc, remove_styles=True), STYLED,
     f'<svg {NS}><rect class="a"/><image href="i.png"/></svg>'),
    (lambda doc: _lirk.sanitize_svg(doc, remove_raster_images=True), STYLED,
     f'<svg {NS}><style>.a{{fill:red}}</style><rect class="a" style="stroke:blue"/></svg>'),
    # Comments, metadata and editor data go, values are cleaned up, empty
    # containers dropped, names sorted; groups and shapes stay.
    (lambda doc: _lirk.to_plain_svg(doc, None), EDITED,
     f'<svg {NS}><g><rect class="a b" x="2" y="1"/></g><circle r="1"/></svg>'),
    # Shapes become paths at the precision, names sorted; nothing else changes.
    (lambda doc: _lirk.convert_shapes_svg(doc, None), SHAPES,
     f'<svg {NS}><!-- c --><g/><path d="M2 1H5.3333V5H2Z" class="  a "/></svg>'),
    (lambda doc: _lirk.convert_shapes_svg(doc, 1), SHAPES,
     f'<svg {NS}><!-- c --><g/><path d="M2 1H5.3V5H2Z" class="  a "/></svg>'),
    # Shapes become paths, transforms are baked into them and groups
    # collapse; empty containers go, names are sorted; each step on its own
    # choice, the plain clean-up on request.
    (lambda doc: _lirk.flatten_svg(doc), MOVED, f'<svg {NS}><!-- c -->{MOVED_RECT}{CIRCLE_PATH}</svg>'),
    (lambda doc: _lirk.flatten_svg(doc, 1), MOVED,
     f'<svg {NS}><!-- c --><path d="M12 21L15.3 21L15.3 25L12 25Z" class="  a "/>{CIRCLE_PATH}</svg>'),
    (lambda doc: _lirk.flatten_svg(doc, flatten_transforms=False), MOVED,
     f'<svg {NS}><!-- c --><g transform="translate(10 20)"><path d="M2 1H5.3333V5H2Z" class="  a "/></g>'
     f'{CIRCLE_PATH}</svg>'),
    (lambda doc: _lirk.flatten_svg(doc, flatten_groups=False), MOVED,
     f'<svg {NS}><!-- c --><g>{MOVED_RECT}</g>{CIRCLE_PATH}</svg>'),
    (lambda doc: _lirk.flatten_svg(doc, shapes_to_paths=False), MOVED,
     f'<svg {NS}><!-- c -->{MOVED_RECT}<circle r="1"/></svg>'),
    (lambda doc: _lirk.flatten_svg(doc, None, False, False, False), MOVED,
     f'<svg {NS}><!-- c --><g transform="translate(10 20)">'
     '<rect class="  a " height="4" width="3.33333" x="2" y="1"/></g><circle r="1"/></svg>'),
    (lambda doc: _lirk.flatten_svg(doc, plain=True), MOVED,
     f'<svg {NS}><path d="M12 21L15.3333 21L15.3333 25L12 25Z" class="a"/>{CIRCLE_PATH}</svg>'),
    # The sheet's rules and the style attributes become presentation
    # attributes, values are cleaned up, empty containers go, names are
    # sorted; the style element goes unless asked to stay (its rules then
    # outrank the attributes, so the inlined ones stay in the style).
    (lambda doc: _lirk.inline_styles_svg(doc), SHEET,
     f'<svg {NS}><!-- c --><rect class="a" fill="red" id="r" stroke="blue" x="2" y="1"/></svg>'),
    (lambda doc: _lirk.inline_styles_svg(doc, None, False), SHEET,
     f'<svg {NS}><!-- c --><style>.a{{fill:red}}</style>'
     '<rect class="a" id="r" stroke="blue" style="fill:red" x="2" y="1"/></svg>'),
])
def test_what_each_tool_changes(tool, doc, expected):
    assert tool(doc) == expected


@pytest.mark.parametrize("name", ["to_plain_svg", "sanitize_svg"])
def test_comments_removed_before_reading(name):
    assert TOOLS[name]("<svg><!-- a --></svg>") == f'<svg xmlns="{SVG_NS}"/>'


@pytest.mark.parametrize("fn, signature", [
    (_lirk.to_plain_svg, "(svg_text, precision)"),
    (_lirk.sanitize_svg, "(svg_text, precision=None, remove_external_refs=False, allow_data_images=True, "
                         "remove_styles=False, remove_raster_images=False)"),
    (_lirk.inline_styles_svg, "(svg_text, precision=None, remove_style_elements=True)"),
    (_lirk.convert_shapes_svg, "(svg_text, precision)"),
    (_lirk.flatten_svg, "(svg_text, precision=None, flatten_transforms=True, flatten_groups=True, "
                        "shapes_to_paths=True, plain=False)"),
])
def test_signatures(fn, signature):
    assert fn.__text_signature__ == signature


@pytest.mark.parametrize("call", [
    lambda: _lirk.to_plain_svg("<svg/>"),
    lambda: _lirk.convert_shapes_svg("<svg/>"),
    lambda: _lirk.sanitize_svg("<svg/>", allow_data_images=None),
    lambda: _lirk.flatten_svg("<svg/>", None, 1),
    lambda: _lirk.inline_styles_svg("<svg/>", 2.0),
    lambda: _lirk.sanitize_svg("<svg/>", bogus=True),
])
def test_argument_kinds(call):
    with pytest.raises(TypeError):
        call()


def test_every_argument_accepted():
    doc = "<svg/>"
    out = f'<svg xmlns="{SVG_NS}"/>'
    assert _lirk.sanitize_svg(doc, 3, True, False, True, True) == out
    assert _lirk.flatten_svg(doc, 0, False, False, False, True) == out
    assert _lirk.flatten_svg(doc, precision=20, plain=True) == out
    assert _lirk.inline_styles_svg(doc, None, False) == out
    assert _lirk.to_plain_svg(doc, 5) == out
    assert _lirk.convert_shapes_svg(doc, precision=5) == out
