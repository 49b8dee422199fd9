"""The element-removing plugins and the attribute removal and ordering plugins,
each run alone with preset "none"."""
import pytest

import _lirk
from svgcases import NS, attributes, optimize, plugin_inside, run_plugin


# --- element removal -------------------------------------------------------

@pytest.mark.parametrize("plugin, inner, expected", [
    ("removeMetadata", "<metadata><x/></metadata><g><metadata/></g>", "<g/>"),
    ("removeDesc", "<desc>d</desc><g><desc/><rect/></g>", "<g><rect/></g>"),
    ("removeTitle", "<g><g><title>t</title></g></g><Title>T</Title>", "<g><g/></g><Title>T</Title>"),
    ("removeScriptElement", "<script>x()</script><rect/>", "<rect/>"),
    ("removeScripts", "<g><script/></g>", "<g/>"),
    ("removeStyleElement", "<style>a{}</style><g><style/></g>", "<g/>"),
    ("removeRasterImages", '<image href="a.png"/><image href="b.svg"/><rect/>', "<rect/>"),
    # Comments and text around a removed element stay.
    ("removeTitle", "<!-- c --><title>t</title>x", "<!-- c -->x"),
])
def test_removal_by_name(plugin, inner, expected):
    assert plugin_inside(inner, plugin) == expected


@pytest.mark.parametrize("plugin, name", [("removeMetadata", "metadata"), ("removeDesc", "desc"),
                                          ("removeTitle", "title")])
@pytest.mark.parametrize("sheet", ["rect:first-child{fill:green}", "g:empty{fill:green}", "title+rect{fill:red}"])
def test_removal_by_name_keeps_places_a_sheet_selects_by(plugin, name, sheet):
    # Taking the element away would make the rect a first child, the g
    # empty, the rect no longer the title's sibling: the drawing changes.
    inner = f"<style>{sheet}</style><g><{name}>t</{name}><rect width='9' height='9'/></g><g><{name}/></g>"
    assert plugin_inside(inner, plugin) == inner.replace("'", '"')
    assert plugin_inside("<style>rect{fill:green}</style>" + inner[len(sheet) + 15:], plugin) == (
        '<style>rect{fill:green}</style><g><rect width="9" height="9"/></g><g/>')


@pytest.mark.parametrize("plugin", ["removeMetadata", "removeDesc", "removeTitle", "removeScriptElement",
                                    "removeStyleElement", "removeRasterImages"])
def test_root_is_never_removed(plugin):
    name = {"removeMetadata": "metadata", "removeDesc": "desc", "removeTitle": "title",
            "removeScriptElement": "script", "removeStyleElement": "style", "removeRasterImages": "image"}[plugin]
    doc = f"<{name} {NS}><{name}/></{name}>"
    assert run_plugin(doc, plugin) == f"<{name} {NS}/>"


@pytest.mark.parametrize("inner, expected", [
    ('<rect display="none"/><g visibility="hidden"><rect/></g>', ""),
    ('<rect style="fill:red; display : none"/><rect style="visibility:hidden"/>', ""),
    ('<rect display="None"/>', '<rect display="None"/>'),
    ('<rect display="none "/>', '<rect display="none "/>'),
    ('<rect opacity="0"/>', '<rect opacity="0"/>'),
    ('<rect style="display:block"/>', '<rect style="display:block"/>'),
    ('<g><rect visibility="hidden"/><rect visibility="visible"/></g>', '<g><rect visibility="visible"/></g>'),
])
def test_remove_hidden_elems(inner, expected):
    assert plugin_inside(inner, "removeHiddenElems") == expected


XL = 'xmlns:xlink="http://www.w3.org/1999/xlink"'


# The default preset on documents whose hidden parts still draw: what is
# referred to is drawn whatever its ancestors' display (display does not
# apply to a marker at all), visibility set back below shows again, and a
# sheet's rule outranks a presentation attribute.
@pytest.mark.parametrize("doc, expected", [
    (f'<svg {NS} {XL} viewBox="0 0 10 10"><g display="none"><rect id="r" width="10" height="10" fill="green"/></g>'
     '<use xlink:href="#r"/></svg>',
     f'<svg {NS} {XL} viewBox="0 0 10 10"><g display="none"><rect fill="green" height="10" id="r" width="10"/></g>'
     '<use href="#r"/></svg>'),
    (f'<svg {NS} viewBox="0 0 10 10"><g display="none"><linearGradient id="a"><stop stop-color="green"/></linearGradient>'
     '</g><rect width="10" height="10" fill="url(#a)"/></svg>',
     f'<svg {NS} viewBox="0 0 10 10"><g display="none"><linearGradient id="a"><stop stop-color="green"/></linearGradient>'
     '</g><path d="M0 0H10V10H0Z" fill="url(#a)"/></svg>'),
    (f'<svg {NS} viewBox="0 0 100 100"><marker id="m" markerWidth="100" markerHeight="100" display="none">'
     '<path d="M0 0H50V50H0Z" fill="green"/></marker><path d="M10 10L20 20" stroke="#000" marker-end="url(#m)"/></svg>',
     f'<svg {NS} viewBox="0 0 100 100"><marker display="none" id="m" markerHeight="100" markerWidth="100">'
     '<path d="M0 0H50V50H0Z" fill="green"/></marker><path d="M10 10L20 20" marker-end="url(#m)" stroke="#000"/></svg>'),
    (f'<svg {NS} viewBox="0 0 10 10"><g visibility="hidden"><rect visibility="visible" width="10" height="10" '
     'fill="green"/></g></svg>',
     f'<svg {NS} viewBox="0 0 10 10"><g visibility="hidden"><path d="M0 0H10V10H0Z" fill="green" visibility="visible"/>'
     '</g></svg>'),
    (f'<svg {NS} viewBox="0 0 10 10"><style>.r{{visibility:visible}}</style><path class="r" visibility="hidden" '
     'd="M0 0H10V10H0Z" fill="green"/></svg>',
     f'<svg {NS} viewBox="0 0 10 10"><style>.r{{visibility:visible}}</style><path d="M0 0H10V10H0Z" class="r" '
     'fill="green" style="visibility:visible" visibility="hidden"/></svg>'),
])
def test_remove_hidden_elems_keeps_what_is_drawn(doc, expected):
    assert _lirk.optimize_svg(doc, None) == expected


@pytest.mark.parametrize("inner, expected", [
    # The style attribute outranks the attribute, either way.
    ('<rect display="none" style="display:inline"/><rect visibility="hidden" style="fill:red;visibility:visible"/>'
     '<rect style="display:none" display="inline"/>',
     '<rect display="none" style="display:inline"/><rect visibility="hidden" style="fill:red;visibility:visible"/>'),
    # Referred to from outside, by an attribute or a sheet; what only the
    # hidden part itself refers to goes with it.
    ('<path id="p" display="none" d="M0 0H9"/><text><textPath href="#p">a</textPath></text>',
     '<path id="p" display="none" d="M0 0H9"/><text><textPath href="#p">a</textPath></text>'),
    ('<style>.a{fill:url(#g)}</style><g display="none"><linearGradient id="g"/></g>',
     '<style>.a{fill:url(#g)}</style><g display="none"><linearGradient id="g"/></g>'),
    ('<g display="none"><linearGradient id="a"/><rect fill="url(#a)"/></g>', ''),
    # Each style element is a sheet of its own: a quote left open ends with it.
    ("<style>.a{fill:url('#g</style><style>.b{}</style><g display=\"none\"><linearGradient id=\"g\"/></g>",
     "<style>.a{fill:url('#g</style><style>.b{}</style><g display=\"none\"><linearGradient id=\"g\"/></g>"),
    # A style sheet styles the document from inside a hidden group, and a
    # script runs there: neither goes with it.
    ('<g display="none"><style>rect{fill:green}</style></g><rect/><g visibility="hidden"><g><script>s()</script></g></g>',
     '<g display="none"><style>rect{fill:green}</style></g><rect/><g visibility="hidden"><g><script>s()</script></g></g>'),
    # What a hidden use draws may set visibility back; inherit and Hidden do not.
    ('<rect id="r" visibility="visible"/><use href="#r" visibility="hidden"/>',
     '<rect id="r" visibility="visible"/><use href="#r" visibility="hidden"/>'),
    ('<g visibility="hidden"><rect visibility="inherit"/><rect visibility="Hidden"/></g><use href="#r" visibility="hidden"/>',
     ''),
    # A switch draws its first child that passes its tests: none of its
    # children goes.
    ('<switch><rect display="none"/><rect/></switch><g><rect display="none"/></g>',
     '<switch><rect display="none"/><rect/></switch><g/>'),
    # A sheet that selects by place, or may show what is hidden, keeps it.
    ('<style>rect + rect{fill:red}</style><rect display="none"/><rect/>',
     '<style>rect + rect{fill:red}</style><rect display="none"/><rect/>'),
    ('<style>rect{display:inline}</style><rect display="none"/>', '<style>rect{display:inline}</style><rect display="none"/>'),
    ('<style>rect{display:none}</style><rect display="none"/>', '<style>rect{display:none}</style>'),
    # A comment beside a declaration's name is no part of it, in a sheet or
    # in a style attribute.
    ('<style>rect{display/**/:inline}</style><rect display="none"/>',
     '<style>rect{display/**/:inline}</style><rect display="none"/>'),
    ('<style>rect{visibility /* x */ :visible}</style><rect visibility="hidden"/>',
     '<style>rect{visibility /* x */ :visible}</style><rect visibility="hidden"/>'),
    ('<rect display="none" style="/* c */display:inline"/>', '<rect display="none" style="/* c */display:inline"/>'),
])
def test_remove_hidden_elems_keeps_what_may_draw(inner, expected):
    assert plugin_inside(inner, "removeHiddenElems") == expected


@pytest.mark.parametrize("inner, expected", [
    ('<switch><text/><rect/></switch><g><text/></g>', '<switch><text/><rect/></switch><g/>'),
    ('<style>rect:first-child{fill:red}</style><g><text/><rect/></g>',
     '<style>rect:first-child{fill:red}</style><g><text/><rect/></g>'),
])
def test_remove_empty_text_keeps_the_place_of_others(inner, expected):
    assert plugin_inside(inner, "removeEmptyText") == expected


@pytest.mark.parametrize("inner, expected", [
    ("<text> \n\t</text><text/><tspan>\u00a0</tspan>", ""),
    ("<text>a</text>", "<text>a</text>"),
    ("<text><![CDATA[ x ]]></text>", "<text><![CDATA[ x ]]></text>"),
    ("<text><tspan>b</tspan></text>", "<text><tspan>b</tspan></text>"),
    # The text is judged before its children: it keeps its element child,
    # then the empty tspan goes.
    ("<text><tspan></tspan></text>", "<text/>"),
    # Inside text a tspan of white space is a glyph: the space between two words.
    ("<text>a<tspan> </tspan>b<tspan><tspan>\u00a0</tspan></tspan></text>",
     "<text>a<tspan> </tspan>b<tspan><tspan>\u00a0</tspan></tspan></text>"),
    ("<text><g/></text>", "<text><g/></text>"),
])
def test_remove_empty_text(inner, expected):
    assert plugin_inside(inner, "removeEmptyText") == expected


RECTS = '<rect fill="red"/><rect fill="Red"/><rect fill="red "/><rect fill="red" stroke="1"/>'


@pytest.mark.parametrize("params, inner, expected", [
    ({"fill": "red"}, RECTS, '<rect fill="Red"/><rect fill="red "/>'),
    ({"fill": "red", "stroke": 1}, RECTS, '<rect fill="red"/><rect fill="Red"/><rect fill="red "/>'),
    ({"k": 1}, '<a k="1"/><a k="1.0"/>', '<a k="1.0"/>'),
    ({"k": 1.5, "t": True, "n": None}, '<a k="1.5" t="true" n="null"/><a k="1.5" t="true"/>',
     '<a k="1.5" t="true"/>'),
    ({}, "<g><rect/></g><!-- c -->", "<!-- c -->"),
    ([], RECTS, RECTS),
    ("fill", RECTS, RECTS),
    (None, RECTS, RECTS),
])
def test_remove_elements_by_attr(params, inner, expected):
    assert plugin_inside(inner, "removeElementsByAttr", params) == expected


def test_remove_elements_by_attr_null_params_and_duplicate_keys():
    doc = f'<svg {NS}><rect fill="red"/><rect fill="blue"/></svg>'
    opts = '{"preset":"none","plugins":[{"name":"removeElementsByAttr","params":null}]}'
    assert _lirk.optimize_svg(doc, opts) == doc
    # Of a key given twice the last value counts.
    opts = '{"preset":"none","plugins":[{"name":"removeElementsByAttr","params":{"fill":"red","fill":"blue"}}]}'
    assert _lirk.optimize_svg(doc, opts) == f'<svg {NS}><rect fill="red"/></svg>'


INK = 'xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"'
SOD = 'xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"'


def test_remove_editors_ns_data():
    doc = (f'<svg {NS} {SOD} {INK} data-x="1" width="2">'
           '<sodipodi:namedview inkscape:label="n" pagecolor="#fff"/><sketchbook><rect/></sketchbook><myfigma/>'
           '<g data-name="a" inkscape-version="1" sketchy="2" fill="red"/></svg>')
    # The editor attributes go with their prefixes; the sodipodi declaration
    # stays for the namedview element that uses it, the inkscape one goes.
    assert run_plugin(doc, "removeEditorsNSData") == (
        f'<svg {NS} {SOD} width="2"><sodipodi:namedview pagecolor="#fff"/><g fill="red"/></svg>')


@pytest.mark.parametrize("doc, plugins, expected", [
    (f'<svg {NS} {INK} {SOD} inkscape:version="0.46" sodipodi:docname="a.svg" version="1.1">'
     '<g inkscape:groupmode="layer" inkscape:label="L" id="g"/></svg>', [],
     f'<svg {NS} version="1.1"><g id="g"/></svg>'),
    # Declared below the root, beside a namespace that is no editor's.
    (f'<svg {NS}><g {INK} xmlns:foo="urn:x" foo:bar="1" inkscape:label="L"><path/></g></svg>', [],
     f'<svg {NS}><g xmlns:foo="urn:x" foo:bar="1"><path/></g></svg>'),
    # An editor element that a later plugin removes no longer holds the declaration.
    (f'<svg {NS} {INK}><metadata><inkscape:clipboard/></metadata><path/></svg>', ["removeMetadata"],
     f'<svg {NS}><path/></svg>'),
    (f'<svg {NS} {INK}><metadata><inkscape:clipboard/></metadata><path/></svg>', [],
     f'<svg {NS} {INK}><metadata><inkscape:clipboard/></metadata><path/></svg>'),
])
def test_remove_editors_ns_data_declarations(doc, plugins, expected):
    assert optimize(doc, ["removeEditorsNSData"] + plugins) == expected


def test_editor_attributes_in_the_default_preset():
    doc = (f'<svg {NS} {INK} version="1.1" inkscape:version="0.46" width="10" height="10"/>')
    assert _lirk.optimize_svg(doc, None) == f'<svg {NS} height="10" width="10"/>'
    # A namespace that is no editor's keeps its attributes as written.
    doc = f'<svg {NS} xmlns:foo="urn:x" foo:bar="1" width="1"><path foo:label="a" d="M0 0h1"/></svg>'
    assert _lirk.optimize_svg(doc, None) == (
        f'<svg {NS} xmlns:foo="urn:x" foo:bar="1" width="1"><path d="M0 0H1" foo:label="a"/></svg>')


X = 'xmlns:x="urn:x"'


# An attribute of another namespace keeps its prefix and is never the SVG
# attribute of its local name; only the removals for safety look at the
# local part too.
@pytest.mark.parametrize("plugin, params, before, after", [
    ("removeAttrs", {"attrs": "label"}, f'{X} x:label="1" label="2"', f'{X} x:label="1"'),
    ("removeAttrs", {"attrs": "x:*"}, f'{X} x:label="1" label="2"', f'{X} label="2"'),
    ("removeUnknownsAndDefaults", None, f'{X} x:version="1.1" x:type="text/css"',
     f'{X} x:version="1.1" x:type="text/css"'),
    ("removeUselessStrokeAndFill", None, f'{X} x:stroke="none" stroke-width="2"', f'{X} x:stroke="none" stroke-width="2"'),
    ("cleanupEnableBackground", None, f'{X} x:enable-background="new"', f'{X} x:enable-background="new"'),
    ("removeHiddenElems", None, f'{X} x:display="none" x:style="display:none"',
     f'{X} x:display="none" x:style="display:none"'),
    # A prefixed name sorts by its local part, as it did when keys dropped the prefix.
    ("sortAttrs", None, f'{X} y="1" x:b="2" d="3" x:d="4" c="6" a="5"',
     f'{X} d="3" a="5" x:b="2" c="6" x:d="4" y="1"'),
    ("removeEditorsNSData", None, f'{INK} inkscape:label="1" label="2"', 'label="2"'),
    ("removeEventAttributes", None, f'{X} x:onclick="a" x:title="b"', f'{X} x:title="b"'),
    ("removeUnsafeLinks", None, f'{X} x:href="javascript:a" x:title="b"', f'{X} x:title="b"'),
])
def test_attributes_of_other_namespaces(plugin, params, before, after):
    assert attributes(plugin, before, params) == after


def test_group_keeps_foreign_geometry():
    assert attributes("removeNonInheritableGroupAttrs", f'{X} x:x="1" x:width="2" y="3"', element="g") == (
        f'{X} x:x="1" x:width="2"')


@pytest.mark.parametrize("params, inner, expected", [
    (None, '<a href="JavaScript:alert(1)"/><a href=" \'javascript:x\'"/><a href="#ok"/>',
     '<a/><a/><a href="#ok"/>'),
    (None, '<image src="vbscript:x"/><rect style="width:expression(1)"/><rect style="fill:red"/>',
     '<image/><rect/><rect style="fill:red"/>'),
    (None, '<a href="http://x.org/"/><a href="//x.org/"/>', '<a href="http://x.org/"/><a href="//x.org/"/>'),
    ({"removeExternal": True}, '<a href="http://x.org/"/><a href="//x.org/"/><a href="/local"/>',
     '<a/><a/><a href="/local"/>'),
    ({"removeExternal": True}, '<rect style="fill:url(https://x/#g)"/>', "<rect/>"),
    ({"removeExternal": "yes"}, '<a href="http://x.org/"/>', '<a href="http://x.org/"/>'),
    (None, '<image href="data:image/png;base64,AAAA"/><image href="data:text/html,x"/>',
     '<image href="data:image/png;base64,AAAA"/><image/>'),
    ({"allowDataImages": False}, '<image href="data:image/png;base64,AAAA"/>', "<image/>"),
    ([], '<image href="data:image/png;base64,AAAA"/>', '<image href="data:image/png;base64,AAAA"/>'),
    # Only href, src and style are looked at.
    (None, '<a title="javascript:x" onclick="javascript:x"/>', '<a title="javascript:x" onclick="javascript:x"/>'),
    (None, "<style>a{b:url(javascript:x)}</style><style>a{fill:red}</style>",
     "<style>a{fill:red}</style>"),
    (None, "<style><![CDATA[a{b:expression(1)}]]></style>", ""),
])
def test_remove_unsafe_links(params, inner, expected):
    assert plugin_inside(inner, "removeUnsafeLinks", params) == expected


def test_remove_unsafe_links_treats_the_root_and_xlink_href():
    doc = (f'<svg {NS} xmlns:xlink="http://www.w3.org/1999/xlink" style="x:expression(1)">'
           '<use xlink:href="javascript:x"/></svg>')
    assert run_plugin(doc, "removeUnsafeLinks") == f'<svg {NS} xmlns:xlink="http://www.w3.org/1999/xlink"><use/></svg>'


def test_remove_unsafe_links_drops_style_sheet_instructions():
    # They fetch a sheet (an XSL one runs it); sanitize_svg drops them too.
    doc = f'<?xml-stylesheet type="text/xsl" href="x.xsl"?><svg {NS}><?keep me?></svg>'
    assert run_plugin(doc, "removeUnsafeLinks") == f'<svg {NS}><?keep me?></svg>'
    assert _lirk.sanitize_svg(doc) == f'<svg {NS}><?keep me?></svg>'


def test_remove_unsafe_links_bounds_nested_style_reading():
    # A style element's text includes that of the style elements inside it,
    # so deep nesting would be read again at every level. Side by side, every
    # text is read once and all safe sheets stay; deeply nested, the outer
    # levels are checked and kept, the levels the reading budget no longer
    # covers are removed as not shown safe, and the unsafe link still goes.
    flat = f"<svg {NS}>" + "<style>a{fill:red}</style>" * 20000 + "</svg>"
    assert run_plugin(flat, "removeUnsafeLinks") == flat
    n = 20000
    doc = (f'<svg {NS}><a href="javascript:x"/>' + "<style>ab" * n + "</style>" * n + "</svg>")
    out = run_plugin(doc, "removeUnsafeLinks")
    assert out.startswith(f"<svg {NS}><a/><style>ab<style>ab")
    assert 0 < out.count("<style>") < n
    # Nodes count as well as text: nesting without any text is bounded too.
    doc = f"<svg {NS}>" + "<style><g/>" * n + "</style>" * n + "</svg>"
    assert 0 < run_plugin(doc, "removeUnsafeLinks").count("<style>") < n


# --- attribute removal and ordering -------------------------------------------

@pytest.mark.parametrize("plugin, before, after", [
    ("cleanupAttrs", 'a="  a \n\t b  " b="   " d="M 0  0" c="x\u00a0\u2003y"', 'a="a b" b="" d="M 0 0" c="x y"'),
    ("cleanupAttrs", 'a="x&#9;y" b="x y" c="x " d="\u00e9 \u00e9" e="&#10;x"', 'a="x y" b="x y" c="x" d="\u00e9 \u00e9" e="x"'),
    ("removeEmptyAttrs", 'a="" b=" " c="x"', 'b=" " c="x"'),
    ("removeEventAttributes", 'onclick="x" ONLOAD="y" OnMouseOver="z" on="1" one="2" opacity="1"', 'opacity="1"'),
    ("removeUnknownsAndDefaults", 'version="1.1" type="text/css" x="1"', 'x="1"'),
    ("removeUnknownsAndDefaults", 'version="1.0" type="text/plain"', 'version="1.0" type="text/plain"'),
    ("removeUnknownsAndDefaults", 'version="1.10" type="text/css "', 'version="1.10" type="text/css "'),
    ("removeUselessStrokeAndFill",
     'stroke="none" stroke-width="2" stroke-linecap="round" stroke-linejoin="bevel" stroke-opacity=".5" '
     'stroke-dasharray="1"', 'stroke="none" stroke-dasharray="1"'),
    ("removeUselessStrokeAndFill", 'stroke="none " stroke-width="2"', 'stroke="none " stroke-width="2"'),
    ("removeUselessStrokeAndFill", 'stroke="None" stroke-width="2"', 'stroke="None" stroke-width="2"'),
    ("removeUselessStrokeAndFill", 'fill="none" fill-opacity=".5"', 'fill="none"'),
    ("removeUselessStrokeAndFill", 'fill="none" fill-opacity=".5" stroke="red"',
     'fill="none" fill-opacity=".5" stroke="red"'),
    # stroke none keeps stroke itself, so fill-opacity stays.
    ("removeUselessStrokeAndFill", 'fill="none" fill-opacity=".5" stroke="none"',
     'fill="none" fill-opacity=".5" stroke="none"'),
    ("cleanupEnableBackground", 'enable-background="new 0 0 1 1" x="1"', 'x="1"'),
    ("sortAttrs", 'y="1" d="2" class="3" X="4" x="5"', 'd="2" X="4" class="3" x="5" y="1"'),
    ("removeXlink", 'href="#a"', 'href="#a"'),
    ("removeXlink", 'myxlinkthing="1" x="2"', 'x="2"'),
])
def test_attribute_plugins(plugin, before, after):
    assert attributes(plugin, before) == after


# An element with element children hands its stroke details and fill-opacity
# down: they stay while something below may paint with them, by attribute,
# style attribute, style sheet or a use (whose target inherits from it), or
# while the element's own style attribute paints.
@pytest.mark.parametrize("body, expected", [
    ('<g fill="none" fill-opacity="0.2"><rect fill="#000"/></g>',
     '<g fill="none" fill-opacity="0.2"><rect fill="#000"/></g>'),
    ('<g stroke="none" stroke-width="4"><path stroke="#000"/></g>',
     '<g stroke="none" stroke-width="4"><path stroke="#000"/></g>'),
    ('<g stroke="none" stroke-linecap="round"><g><path style="stroke:red"/></g></g>',
     '<g stroke="none" stroke-linecap="round"><g><path style="stroke:red"/></g></g>'),
    ('<g fill="none" fill-opacity=".2"><use href="#r"/></g><rect id="r" fill="red"/>',
     '<g fill="none" fill-opacity=".2"><use href="#r"/></g><rect id="r" fill="red"/>'),
    ('<g stroke="none" style="stroke:red" stroke-opacity=".5"><path/></g>',
     '<g stroke="none" style="stroke:red" stroke-opacity=".5"><path/></g>'),
    ('<style>.a{stroke:red}</style><g stroke="none" stroke-width="4"><path class="a"/></g>',
     '<style>.a{stroke:red}</style><g stroke="none" stroke-width="4"><path class="a"/></g>'),
    # What paints with the other paint, or with none, takes nothing.
    ('<style>path{stroke:none}</style><g stroke="none" stroke-width="4"><path fill="red" stroke="none"/></g>'
     '<g fill="none" fill-opacity=".2"><path stroke="red"/></g>',
     '<style>path{stroke:none}</style><g stroke="none"><path fill="red" stroke="none"/></g>'
     '<g fill="none"><path stroke="red"/></g>'),
])
def test_useless_stroke_and_fill_below_an_element(body, expected):
    assert plugin_inside(body, "removeUselessStrokeAndFill") == expected


def test_cleanup_attrs_then_remove_empty_attrs():
    doc = f'<svg {NS}><rect a="   " b="x"/></svg>'
    assert optimize(doc, ["cleanupAttrs", "removeEmptyAttrs"]) == f'<svg {NS}><rect b="x"/></svg>'


ALL = 'fill="1" fill-opacity="2" fill-rule="3" stroke="4" stroke-width="5"'


@pytest.mark.parametrize("params, after", [
    ({"attrs": "fill"}, 'fill-opacity="2" fill-rule="3" stroke="4" stroke-width="5"'),
    ({"attrs": "fill*"}, 'stroke="4" stroke-width="5"'),
    ({"attrs": "/stroke/"}, 'fill="1" fill-opacity="2" fill-rule="3"'),
    ({"attrs": "/-/"}, 'fill="1" stroke="4"'),
    ({"attrs": "**"}, ALL),
    ({"attrs": "/"}, ALL),
    ({"attrs": "//"}, ""),
    ({"attrs": "*"}, ""),
    ({"attrs": "FILL"}, ALL),
    ({"attributes": ["fill", 3, "stroke*"]}, 'fill-opacity="2" fill-rule="3"'),
    ({"name": "stroke"}, 'fill="1" fill-opacity="2" fill-rule="3" stroke-width="5"'),
    # The first key present decides, even when its value is unusable.
    ({"attrs": 5, "name": "fill"}, ALL),
    ({"attributes": "stroke", "name": "fill"}, 'fill="1" fill-opacity="2" fill-rule="3" stroke-width="5"'),
    ({}, ALL),
    (["fill"], ALL),
    ("fill", ALL),
])
def test_remove_attrs(params, after):
    assert attributes("removeAttrs", ALL, params) == after
    assert attributes("removeAttributesBySelector", ALL, params) == after


def test_remove_attrs_null_params():
    doc = f'<svg {NS}><rect fill="1"/></svg>'
    opts = '{"preset":"none","plugins":[{"name":"removeAttrs","params":null}]}'
    assert _lirk.optimize_svg(doc, opts) == doc


def test_root_attributes_are_treated():
    doc = f'<svg {NS} onload="x()" width="1" enable-background="new" version="1.1"><rect/></svg>'
    plugins = ["removeEventAttributes", "cleanupEnableBackground", "removeUnknownsAndDefaults"]
    assert optimize(doc, plugins) == f'<svg {NS} width="1"><rect/></svg>'
    doc = f'<svg {NS} width="1" d="M0 0" class="c"/>'
    assert run_plugin(doc, "sortAttrs") == f'<svg {NS} d="M0 0" class="c" width="1"/>'


def test_remove_non_inheritable_group_attrs():
    inner = '<g x="1" y="2" width="3" height="4" fill="red"><rect x="1" y="2"/><use x="1" width="3"/></g>'
    assert plugin_inside(inner, "removeNonInheritableGroupAttrs") == (
        '<g fill="red"><rect x="1" y="2"/><use x="1" width="3"/></g>')


def test_remove_xlink_converts_prefixed_keys_added_to_the_root():
    # addAttributesToSVGElement can add a key with a prefix; removeXlink turns
    # xlink:href into href unless an href is there already, and drops the rest.
    doc = f"<svg {NS}/>"
    plugins = [("addAttributesToSVGElement", {"xlink:href": "#a", "xlink:title": "t"}), "removeXlink"]
    assert optimize(doc, plugins) == f'<svg {NS} href="#a"/>'
    assert optimize(f'<svg {NS} href="#keep"/>', plugins) == f'<svg {NS} href="#keep"/>'


@pytest.mark.parametrize("plugin", ["removeHiddenElems", "removeEmptyText", "removeUnsafeLinks",
                                    "removeEventAttributes", "sortAttrs"])
def test_deep_nesting(plugin):
    n = 50000
    doc = f"<svg {NS}>" + '<g y="1" onclick="x" x="2">' * n + "<text> </text>" + "</g>" * n + "</svg>"
    out = run_plugin(doc, plugin)
    assert out.count("<g ") == n


@pytest.mark.parametrize("inner", [
    '<g visibility="hidden">' * 50000 + '<rect visibility="visible"/>' + "</g>" * 50000,
    '<g display="none">' * 50000 + '<rect id="r"/>' + "</g>" * 50000 + '<use href="#r"/>',
], ids=["visibility set back", "referred to"])
def test_remove_hidden_elems_deep_nesting(inner):
    assert plugin_inside(inner, "removeHiddenElems") == inner
