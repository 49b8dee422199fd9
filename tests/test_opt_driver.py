"""The optimizer driver: plugin names and presets, the text-level removals,
the root plugins, the namespace filter, multipass and the output forms."""
import base64
import json

import pytest

import _lirk
from svgcases import SVG_NS, optimize, value_error

DEFAULT_PRESET = [
    "removeDoctype", "removeXMLProcInst", "removeComments", "removeDeprecatedAttrs", "removeMetadata",
    "removeEditorsNSData", "cleanupAttrs", "mergeStyles", "inlineStyles", "minifyStyles", "cleanupIds",
    "removeUselessDefs", "cleanupNumericValues", "convertColors", "removeUnknownsAndDefaults",
    "removeNonInheritableGroupAttrs", "removeUselessStrokeAndFill", "cleanupEnableBackground",
    "removeHiddenElems", "removeEmptyText", "convertShapeToPath", "convertEllipseToCircle",
    "moveElemsAttrsToGroup", "moveGroupAttrsToElems", "collapseGroups", "convertPathData", "convertTransform",
    "removeEmptyAttrs", "removeEmptyContainers", "mergePaths", "removeUnusedNS", "sortAttrs",
    "sortDefsChildren", "removeDesc",
]
EXTRA = [
    "addAttributesToSVGElement", "addClassesToSVGElement", "cleanupIDs", "cleanupListOfValues",
    "convertOneStopGradients", "convertStyleToAttrs", "prefixIds", "removeAttributesBySelector", "removeAttrs",
    "removeDimensions", "removeElementsByAttr", "removeOffCanvasPaths", "removeRasterImages",
    "removeScriptElement", "removeScripts", "removeEventAttributes", "removeStyleElement", "removeTitle",
    "removeUnsafeLinks", "removeViewBox", "removeXlink", "removeXMLNS", "reusePaths",
]


def test_builtin_plugins_json():
    text = _lirk.builtin_plugins_json()
    assert text == json.dumps(DEFAULT_PRESET + EXTRA, separators=(",", ":"))
    assert _lirk.builtin_plugins_json.__text_signature__ == "()"
    with pytest.raises(TypeError):
        _lirk.builtin_plugins_json(1)


def test_optimize_svg_signature():
    assert _lirk.optimize_svg.__text_signature__ == "(svg_text, options_json)"
    with pytest.raises(TypeError):
        _lirk.optimize_svg("<svg/>")
    assert _lirk.optimize_svg(svg_text="<svg/>", options_json=None) == f'<svg xmlns="{SVG_NS}"/>'
    with pytest.raises(TypeError):
        _lirk.optimize_svg(b"<svg/>", None)


# The names accepted without effect change nothing, not even a document that
# other plugins would change (paths to merge, a default version, a data
# attribute, a group's attributes, a one-stop gradient, a shape off the
# canvas, an unused namespace).
@pytest.mark.parametrize("name", [
    "removeDeprecatedAttrs", "moveElemsAttrsToGroup", "moveGroupAttrsToElems", "removeUnusedNS",
    "convertOneStopGradients", "removeOffCanvasPaths", "reusePaths", "preset-default",
])
def test_names_without_effect(name):
    doc = (f'<svg xmlns="{SVG_NS}" xmlns:u="urn:u" viewBox="0 0 9 9" version="1.1" data-a="1"><g fill="red">'
           '<path d="M0 0H1V1H0Z" fill="red"/><path d="M5 5H6V6H5Z" fill="red"/></g>'
           '<linearGradient id="a"><stop offset="0"/></linearGradient>'
           '<rect x="-99" width="1" height="1" fill="url(#a)"/><text xml:space="preserve">t</text></svg>')
    assert optimize(doc, plugins=[name]) == optimize(doc)


@pytest.mark.parametrize("name", ["removeUnknown", "RemoveTitle", "", "preset-Default"])
def test_unknown_plugin(name):
    assert value_error(optimize, "<svg/>", plugins=[name]) == f"Unknown LIRK plugin: {name}"


def test_failure_order():
    # The preset first, then reading, then the names, then the data URI form.
    assert value_error(optimize, "<svg", preset="fast", plugins=["bogus"], datauri="x") == (
        "--lirk-preset must be default or none")
    assert value_error(optimize, "<svg", plugins=["bogus"], datauri="x").startswith("Could not parse SVG: ")
    assert value_error(optimize, "<svg/>", plugins=["bogus"], datauri="x") == "Unknown LIRK plugin: bogus"
    assert value_error(optimize, "<svg/>", datauri="BASE64") == "--lirk-datauri must be base64, enc, or unenc"


def test_preset_none_reads_and_writes():
    assert optimize('<svg  width="1" ><g></g></svg>') == f'<svg width="1" xmlns="{SVG_NS}"><g/></svg>'
    # A root that binds the default namespace keeps its declaration in front.
    assert optimize('<svg width="1" xmlns="urn:x"/>') == '<svg xmlns="urn:x" width="1"/>'
    assert optimize('<svg xmlns=""/>') == f'<svg xmlns="{SVG_NS}"/>'
    # An XLink attribute read under the local name xmlns takes the value in its
    # place; one of another namespace keeps its prefix and is another name.
    assert optimize('<svg xmlns:l="http://www.w3.org/1999/xlink" l:xmlns="q" b="1"/>') == (
        f'<svg xmlns:l="http://www.w3.org/1999/xlink" xmlns="{SVG_NS}" b="1"/>')
    assert optimize('<svg xmlns:a="urn:a" a:xmlns="q" b="1"/>') == (
        f'<svg xmlns:a="urn:a" a:xmlns="q" b="1" xmlns="{SVG_NS}"/>')
    assert optimize("<g/>") == "<g/>"


def test_default_preset_and_disabled():
    doc = '<?xml version="1.0"?><!DOCTYPE svg><!--a--><svg><!--b--><text>x</text></svg>'
    assert optimize(doc, preset="default") == f'<svg xmlns="{SVG_NS}"><text>x</text></svg>'
    assert _lirk.optimize_svg(doc, None) == optimize(doc, preset="default")
    kept = optimize(doc, preset="default", disabled=["removeComments", "notInThePreset"])
    assert kept == f'<svg xmlns="{SVG_NS}"><!-- b --><text>x</text></svg>'
    # Requests are not filtered by disabled.
    assert optimize(doc, preset="default", disabled=["removeComments"], plugins=["removeComments"]) == (
        f'<svg xmlns="{SVG_NS}"><text>x</text></svg>')


@pytest.mark.parametrize("doc, expected", [
    # Case-insensitive; the declaration goes whole, internal subset included
    # (so its attribute defaults do not apply).
    ("<!doctype svg><svg/>", f'<svg xmlns="{SVG_NS}"/>'),
    ('<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">'
     "<svg/>", f'<svg xmlns="{SVG_NS}"/>'),
    ("<!DOCTYPE svg [ <!ATTLIST svg a CDATA \"x>y\"> <!-- it's ]> --> <?p ]>?> ]><svg/>", f'<svg xmlns="{SVG_NS}"/>'),
    # A subset that declares entities is left for the reader (the writer drops
    # it), its keyword in capitals, whatever case it was written in.
    ('<!DOCTYPE svg [ <!ENTITY e "x>y"> ]><svg a="&e;">&e;</svg>', f'<svg a="x&gt;y" xmlns="{SVG_NS}">x&gt;y</svg>'),
    ('<!doctype svg [ <!ENTITY e "x>y"> ]><svg a="&e;">&e;</svg>', f'<svg a="x&gt;y" xmlns="{SVG_NS}">x&gt;y</svg>'),
    ('<!DocType svg [<!ENTITY w "2">]>\n<svg width="&w;"><!doctype x></svg>', f'<svg width="2" xmlns="{SVG_NS}"/>'),
    ("<!doctype svg [ <!ATTLIST svg a CDATA \"x>y\"> ]><svg/>", f'<svg xmlns="{SVG_NS}"/>'),
])
def test_remove_doctype(doc, expected):
    assert optimize(doc, plugins=["removeDoctype"]) == expected


def test_remove_xml_proc_inst_and_comments():
    # Only the XML declaration goes; a style sheet instruction styles the drawing.
    doc = '<?xml version="1.0"?><?xml-stylesheet href="a.css"?><svg><?xml-foo x?><?xml?><?other y?></svg>'
    assert optimize(doc, plugins=["removeXMLProcInst"]) == (
        f'<?xml-stylesheet href="a.css"?><svg xmlns="{SVG_NS}"><?xml-foo x?><?other y?></svg>')
    assert optimize('<?xml\tversion="1.0"?>\n<?xml-stylesheet href="a.css"?><svg/>', preset="default") == (
        f'<?xml-stylesheet href="a.css"?><svg xmlns="{SVG_NS}"/>')
    # Comments go at the text level, also inside CDATA, also where removing
    # one makes another.
    doc = "<svg><style><![CDATA[ a <!-- b --> c ]]></style><!-<!---->-x--><g/></svg>"
    assert optimize(doc, plugins=["removeComments"]) == (
        f'<svg xmlns="{SVG_NS}"><style><![CDATA[ a  c ]]></style><g/></svg>')
    assert value_error(optimize, "<svg><!-- a </svg>", plugins=["removeComments"]) == (
        "Could not parse SVG: Malformed XML. 1:6 unclosed token")


def test_root_plugins():
    doc = '<svg viewBox="0 0 1 1" width="1" height="2" id="r"><g width="3"/></svg>'
    square = doc.replace('height="2"', 'height="1"')
    assert optimize(square, plugins=["removeDimensions", "removeViewBox"]) == (
        f'<svg id="r" xmlns="{SVG_NS}"><g width="3"/></svg>')
    # Without a viewBox renderers use, width and height are the only size: they stay.
    assert optimize(square, plugins=["removeViewBox", "removeDimensions"]) == (
        f'<svg width="1" height="1" id="r" xmlns="{SVG_NS}"><g width="3"/></svg>')
    for box in ["", "0 0 1", "0 0 1 0", "0,0,-1,1", "0 0 1 1 1", "0 0 a 1"]:
        assert optimize(f'<svg viewBox="{box}" width="1" height="2"/>', plugins=["removeDimensions"]) == (
            f'<svg viewBox="{box}" width="1" height="2" xmlns="{SVG_NS}"/>')
    # Of another shape than the viewBox, they frame the drawing: they stay too.
    assert optimize(doc, plugins=["removeDimensions"]) == (
        f'<svg viewBox="0 0 1 1" width="1" height="2" id="r" xmlns="{SVG_NS}"><g width="3"/></svg>')
    for size in ['width="1"', 'width="4mm" height=".4cm"', 'width="50%" height="1"', 'width="1.0001in" height="1in"']:
        assert optimize(f'<svg viewBox=" 0,0 2e1\t2e1 " {size}/>', plugins=["removeDimensions"]) == (
            f'<svg viewBox=" 0,0 2e1 2e1 " xmlns="{SVG_NS}"/>')
    params = {"b": 1, "a": "x", "c": [1, 2], "d": None, "e": 1.5, "f": True, "id": "new"}
    assert optimize(doc, plugins=["removeViewBox", ("addAttributesToSVGElement", params)]) == (
        f'<svg width="1" height="2" id="new" xmlns="{SVG_NS}" a="x" b="1" c="[1,2]" d="null" e="1.5" f="true">'
        '<g width="3"/></svg>')
    assert optimize("<svg/>", plugins=[("addAttributesToSVGElement", ["a"])]) == f'<svg xmlns="{SVG_NS}"/>'


@pytest.mark.parametrize("params, expected", [
    ({"classes": "z", "class": "y"}, "a  b z"),
    ({"classNames": ["p", 1, "q"]}, "a  b p q"),
    ({"classNames": 5, "class": "y"}, "a  b"),
    ({"class": ""}, "a  b"),
    ("c", "a  b"),
])
def test_add_classes(params, expected):
    assert optimize('<svg class="a  b"/>', plugins=[("addClassesToSVGElement", params)]) == (
        f'<svg class="{expected}" xmlns="{SVG_NS}"/>')
    assert optimize("<svg/>", plugins=[("addClassesToSVGElement", {"class": "k"})]) == (
        f'<svg xmlns="{SVG_NS}" class="k"/>')


@pytest.mark.parametrize("doc, options, expected", [
    # The appended xmlns goes; the ">" and what follows it stay.
    ('<svg width="1"><rect/></svg>', {}, '<svg width="1" ><rect/></svg>'),
    ('<svg xmlns="http://www.w3.org/2000/svg" width="1"><rect/></svg>', {}, '<svg width="1"><rect/></svg>'),
    ("<svg/>", {}, "<svg />"),
    ("<svg/>", {"pretty": True}, "<svg />"),
    # A declaration whose prefix is used stays; unused ones go.
    ('<svg xmlns:s="urn:s" xmlns:u="urn:u"><s:a/></svg>', {}, '<svg xmlns:s="urn:s" ><s:a/></svg>'),
    # Text content and attribute values keep every byte; pretty line breaks stay.
    ('<svg a="xmlns=&quot;x&quot;  b">xmlns="y"  z\n</svg>', {"pretty": True},
     '<svg a="xmlns=&quot;x&quot;  b" >xmlns="y"  z\n</svg>'),
    ("<svg><g><t>xmlns</t></g></svg>", {"pretty": True}, "<svg >\n  <g>\n    <t>xmlns</t>\n  </g>\n</svg>"),
])
def test_remove_xmlns(doc, options, expected):
    assert optimize(doc, plugins=["removeXMLNS"], **options) == expected


def test_remove_xmlns_keeps_documents_readable_across_passes():
    doc = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:sodipodi="urn:sodipodi" xmlns:x="urn:x">'
           "<!-- a long comment that goes in pass one --><sodipodi:namedview/></svg>")
    out = optimize(doc, preset="default", plugins=["removeXMLNS"], multipass=True)
    assert out == '<svg xmlns:sodipodi="urn:sodipodi" ><sodipodi:namedview/></svg>'
    # Read with a prefix of another namespace: likewise.
    doc = '<svg xmlns:x="urn:x" xmlns:u="urn:u"><g x:label="a"/></svg>'
    assert optimize(doc, plugins=["removeXMLNS"], multipass=True) == '<svg xmlns:x="urn:x" ><g x:label="a"/></svg>'
    # Written by a plugin with a prefix: the declaration stays with its use.
    params = {"xmlns:xlink": "http://www.w3.org/1999/xlink", "xlink:href": "#a"}
    assert optimize("<svg/>", plugins=[("addAttributesToSVGElement", params), "removeXMLNS"], multipass=True) == (
        '<svg xlink:href="#a" xmlns:xlink="http://www.w3.org/1999/xlink"/>')


def test_multipass():
    doc = "<svg><!--x--><g/></svg>"
    assert optimize(doc, plugins=["removeComments"], multipass=True) == f'<svg xmlns="{SVG_NS}"><g/></svg>'
    # A first pass longer than the input is the result.
    assert optimize("<svg/>", multipass=True) == f'<svg xmlns="{SVG_NS}"/>'


def test_multipass_stops_after_ten_passes():
    # Each pass takes away the one gradient of the chain that nothing refers
    # to any more: one pass leaves 30 of 31, ten leave 21.
    chain = [f'<linearGradient id="g{i}x" href="#g{i + 1}x"/>' for i in range(30)] + ['<linearGradient id="g30x"/>']
    doc = f"<svg xmlns=\"{SVG_NS}\"><defs>{''.join(chain)}</defs></svg>"
    plugins = ["cleanupIds", "removeUselessDefs"]
    assert optimize(doc, plugins) == doc.replace(chain[0], "")
    assert optimize(doc, plugins, multipass=True) == doc.replace("".join(chain[:10]), "")


def test_output_forms():
    doc = "<svg><g/></svg>"
    out = f'<svg xmlns="{SVG_NS}"><g/></svg>'
    encoded = base64.b64encode(out.encode()).decode()
    assert optimize(doc, datauri="base64") == "data:image/svg+xml;base64," + encoded
    assert optimize(doc, datauri="unenc") == "data:image/svg+xml," + out
    assert optimize('<svg a="\u00e9 &quot;#%[\\]^`{|}&#x7f;&#9;"/>', datauri="enc") == (
        "data:image/svg+xml,%3Csvg%20a=%22%C3%A9%20&quot;%23%25%5B%5C%5D%5E%60%7B%7C%7D%7F%09%22%20"
        "xmlns=%22http://www.w3.org/2000/svg%22/%3E")
    # Line ends, then the final newline.
    pretty = optimize(doc, pretty=True)
    assert pretty == f'<svg xmlns="{SVG_NS}">\n  <g />\n</svg>'
    assert optimize(doc, pretty=True, eol="crlf") == pretty.replace("\n", "\r\n")
    assert optimize(doc, pretty=True, eol="crlf", final_newline=True) == pretty.replace("\n", "\r\n") + "\n"
    assert optimize("<svg>a&#13;&#10;b\nc</svg>", eol="crlf") == f'<svg xmlns="{SVG_NS}">a\r\nb\r\nc</svg>'
    assert optimize("<svg>a&#13;&#10;b</svg>", eol="lf") == f'<svg xmlns="{SVG_NS}">a\nb</svg>'
    assert optimize("<svg>a&#13;&#10;b</svg>", eol="cr") == f'<svg xmlns="{SVG_NS}">a\r\nb</svg>'
    assert optimize(doc, final_newline=True) == out + "\n"
