"""The document tools: sanitize, flatten, plain, shape conversion and style
inlining, as far as the tools themselves decide (arguments, output form,
failures); the plugins they name are tested with the plugins."""
import pytest

import _lirk
from svgcases import PARSE_ERROR, SVG_NS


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
