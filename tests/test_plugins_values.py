"""The value rewriting plugins, each run alone: numbers, colours, style
declarations as attributes, and style normal form."""
import pytest

import _lirk
from svgcases import NS, attributes, optimize, plugin_inside


def attr(name, value, plugin, **options):
    """The value one attribute of a rect has after the plugin."""
    out = attributes(plugin, f'{name}="{value}"', **options)
    assert out.startswith(f'{name}="') and out.endswith('"'), out
    return out[len(name) + 2:-1]


@pytest.mark.parametrize("name, value, expected", [
    ("width", "1.234567", "1.2346"),
    ("opacity", "0.50", ".5"),
    ("x", "-0.0", "0"),
    ("x", "-0.50", "-.5"),
    ("points", "1.00,2.00", "1,2"),
    ("viewBox", "0.00 0 10.50 1e-7", "0 0 10.5 0"),
    # Names and references are never rewritten: they must keep naming each other.
    ("id", "007", "007"),
    ("id", "3-0", "3-0"),
    ("class", "1.50", "1.50"),
    ("href", "#3-0", "#3-0"),
    ("result", "01", "01"),
    ("in2", "01", "01"),
    ("fill", "#000", "#000"),
    ("width", "100%", "100%"),
    ("width", "auto", "auto"),
    ("width", "10.50px", "10.5px"),
    ("font-size", "12.000px", "12.000px"),
    ("transform", "translate(1.000)", "translate(1.000)"),
    ("k", "", ""),
    ("k", "+.5", ".5"),
    ("k", "5.", "5"),
    ("k", "-", "-"),
    ("k", "1e", "1e"),
    ("k", "1-2", "1-2"),
    ("k", "1.5.5", "1.5.5"),
    ("k", "1.25E+1 .", "12.5 ."),
    ("k", "- 1 --2", "- 1 --2"),
    ("y", "a 2.50 e-1 1e2x", "a 2.5 e-1 100x"),
    # Beyond the float range a number is kept as written, not turned into inf.
    ("width", "1e400 -1E999 2.50", "1e400 -1E999 2.5"),
])
def test_cleanup_numeric_values(name, value, expected):
    assert attr(name, value, "cleanupNumericValues") == expected
    assert attr(name, value, "cleanupListOfValues") == expected


def test_cleanup_numeric_values_tab_disqualifies():
    out = plugin_inside('<rect k="1.50&#9;2" j="1.50 2"/>', "cleanupNumericValues")
    assert "1.50" in out and 'j="1.5 2"' in out


def test_cleanup_numeric_values_precision_and_path_data():
    assert attr("width", "1.23456", "cleanupNumericValues", float_precision=1) == "1.2"
    assert attr("width", "1.23456", "cleanupNumericValues", float_precision=0) == "1"
    assert plugin_inside('<path d="M0.000 0.5" x="0.500"/>', "cleanupNumericValues") == '<path d="M0.000 0.5" x=".5"/>'


@pytest.mark.parametrize("decimals", [0, 4, 12, 20])
def test_whole_numbers_passed_over_print_as_read(decimals):
    # Plain whole numbers of up to six digits are left unread up to precision
    # 12, since the printer writes each as it stands; at 20 every number is
    # printed (and shows the binary value). Texts around them still change.
    every = " ".join(str(i) for i in range(1000000))
    out = attr("k", every, "cleanupNumericValues", float_precision=decimals)
    assert (out == every) == (decimals <= 12)
    if decimals <= 12:
        texts = "0123 007 +5 5. -0 1234567 999999 1e3"
        assert attr("k", texts, "cleanupNumericValues", float_precision=decimals) == "123 7 5 5 0 1234567 999999 1000"


@pytest.mark.parametrize("value, expected", [
    ("black", "#000"),
    ("white", "#fff"),
    ("none", "none"),
    ("currentColor", "currentColor"),
    ("White", "White"),
    (" black", " black"),
    ("#AABBCC", "#abc"),
    (" #AaBbCd ", "#aabbcd"),
    ("#abc", "#abc"),
    ("#ABC", "#ABC"),
    ("#GGGGGG", "#GGGGGG"),
    ("RGB(0,0,0)", "#000"),
    ("rgb(255, 0, 0)", "#f00"),
    ("rgb(17,34,51)", "#123"),
    ("rgb(300,-5,127.5)", "#ff0080"),
    # Percentages are shares of 255; an alpha (a fourth value) keeps the colour as written.
    ("rgb(100%,0%,0%)", "#f00"),
    ("rgb(74.901962%, 0%,22.352941%)", "#bf0039"),
    ("rgb(1 2 3)", "#010203"),
    ("rgb(1,2,3,0.5)", "rgb(1,2,3,0.5)"),
    ("rgb(1 2 3 / 50%)", "rgb(1 2 3 / 50%)"),
    ("rgb(1,2,x3)", "rgb(1,2,x3)"),
    ("rgb(1,2)", "rgb(1,2)"),
    ("rgb(1,2,3", "rgb(1,2,3"),
    ("rgb(1e999,0,0)", "#f00"),
    ("rgba(1,2,3,0.5)", "rgba(1,2,3,0.5)"),
    ("hsl(0,0%,0%)", "hsl(0,0%,0%)"),
    ("red", "red"),
])
def test_convert_colors(value, expected):
    assert attr("fill", value, "convertColors") == expected


def test_convert_colors_every_attribute_and_style():
    body = '<rect k="black" style="fill: WHITE ;stroke:black; opacity : 1"/><g style=" "/><g style="x"/>'
    assert plugin_inside(body, "convertColors") == (
        '<rect k="#000" style="fill:WHITE;opacity:1;stroke:#000"/><g style=" "/><g style="x"/>')
    # A declaration that leaves a comment open stays last, where the end
    # closes it.
    assert plugin_inside('<rect style="stroke:black;content:x/*"/>', "convertColors") == (
        '<rect style="stroke:#000;content:x/*"/>')


def test_names_and_references_keep_their_text():
    # An id "3-0" read as numbers would become "30", and an id "black" would
    # become "#000", while the url() and href that name them stay as written.
    body = ('<linearGradient id="3-0"/><linearGradient id="black" class="white"/>'
            '<use href="#black" result="white" in="black"/><rect fill="url(#3-0)" stroke="url(#black) black"/>')
    for plugin in ["cleanupNumericValues", "cleanupListOfValues", "convertColors"]:
        assert plugin_inside(body, plugin) == body


@pytest.mark.parametrize("body, expected", [
    # The style outranks the attribute of the same name, which takes its value.
    ('<rect fill="green" style="fill:red;stroke:blue"/>', '<rect fill="red" stroke="blue"/>'),
    # An !important declaration cannot be an attribute and stays in the style.
    ('<rect fill="green" style="fill:red !important;stroke:blue"/>',
     '<rect fill="green" stroke="blue" style="fill:red !important"/>'),
    ('<rect style="stroke:blue" x="1"/>', '<rect x="1" stroke="blue"/>'),
    ('<rect style=""/><rect style="nothing"/>', '<rect style=""/><rect style="nothing"/>'),
    ('<g style="fill:red"><rect style="fill:blue"/></g>', '<g fill="red"><rect fill="blue"/></g>'),
    # A declaration whose name cannot be an attribute name stays in the style.
    ('<rect style="a b:1;fill:2;xmlns:u"/>', '<rect fill="2" style="a b:1;xmlns:u"/>'),
    # Properties that mean nothing as attributes stay in the style.
    ('<path style="mix-blend-mode:lighten;fill:red;FILL:blue;font:12px a"/>',
     '<path fill="red" style="FILL:blue;font:12px a;mix-blend-mode:lighten"/>'),
    # Nor may one whose name the reader would refuse (XML 1.0 fourth edition
    # character classes, nothing beyond U+FFFF); other letters are fine.
    ('<rect style="a\u0132b:1;\u00b7x:2;a\U00010000:3;c\u00e9\u0e01:4"/>',
     '<rect style="a\u0132b:1;a\U00010000:3;c\u00e9\u0e01:4;\u00b7x:2"/>'),
])
def test_convert_style_to_attrs(body, expected):
    assert plugin_inside(body, "convertStyleToAttrs") == expected


@pytest.mark.parametrize("sheet, style, expected", [
    # A style declaration outranks a rule, an attribute does not: what a rule
    # that stays in the sheet declares stays in the style.
    ("rect:first-of-type{fill:red}", "fill:green;stroke:blue", '<rect stroke="blue" style="fill:green"/>'),
    ("@media print{.a{FILL:red}}", "fill:green;stroke:blue", '<rect stroke="blue" style="fill:green"/>'),
    # A shorthand and the properties it sets compete.
    ("g rect{font:12px a}", "font-size:10px;stroke:blue", '<rect stroke="blue" style="font-size:10px"/>'),
    ("g rect{font-variant-caps:normal}", "font-variant:small-caps;stroke:blue",
     '<rect stroke="blue" style="font-variant:small-caps"/>'),
    # What an imported sheet or an escape declares is not known.
    ("@import url(a.css);", "fill:green;stroke:blue", '<rect style="fill:green;stroke:blue"/>'),
    ("rect{f\\69ll:red}", "fill:green;stroke:blue", '<rect style="fill:green;stroke:blue"/>'),
    # Comments, at-rules that style no element and selectors declare nothing.
    ("/* fill:red */ @font-face{font-family:x;fill:red} fill:hover{opacity:0}", "fill:green;stroke:blue",
     '<rect fill="green" stroke="blue"/>'),
])
def test_convert_style_to_attrs_leaves_what_sheets_declare(sheet, style, expected):
    out = plugin_inside(f'<style>{sheet}</style><rect style="{style}"/>', "convertStyleToAttrs")
    assert out == f"<style>{sheet}</style>{expected}"


def test_inline_styles_tool_leaves_what_a_remaining_rule_declares_in_the_style():
    doc = (f'<svg {NS} viewBox="0 0 10 10"><style>rect:first-of-type{{fill:red}}</style>'
           '<rect style="fill:green" width="10" height="10"/></svg>')
    assert _lirk.inline_styles_svg(doc) == (
        f'<svg {NS} viewBox="0 0 10 10"><style>rect:first-of-type{{fill:red}}</style>'
        '<rect height="10" style="fill:green" width="10"/></svg>')
    # A simple rule inlined and kept in the sheet outranks the attribute too.
    doc = f'<svg {NS}><style>.a{{fill:red}}</style><rect class="a" style="fill:green;stroke:blue"/></svg>'
    assert _lirk.inline_styles_svg(doc, None, False) == (
        f'<svg {NS}><style>.a{{fill:red}}</style><rect class="a" stroke="blue" style="fill:green"/></svg>')


@pytest.mark.parametrize("name", ["mergeStyles", "minifyStyles"])
@pytest.mark.parametrize("body, expected", [
    ('<rect style=" b : 1 ; a:2;" x="1"/>', '<rect style="a:2;b:1" x="1"/>'),
    ('<rect style="a:1;a:2"/>', '<rect style="a:2"/>'),
    ('<rect style=""/><rect style=";"/><rect style="no colon"/>', "<rect/><rect/><rect/>"),
    ('<g style="a:1"><rect fill="red"/></g>', '<g style="a:1"><rect fill="red"/></g>'),
    # A ";" or ":" inside parentheses, quotes or a comment separates nothing.
    ('<image style="fill:url(data:image/png;base64,iV==); b:1"/>',
     '<image style="b:1;fill:url(data:image/png;base64,iV==)"/>'),
    ('<text style="font-family:\'a;b\', &quot;c;d:e&quot;;a:1"/>',
     '<text style="a:1;font-family:&apos;a;b&apos;, &quot;c;d:e&quot;"/>'),
    ('<rect style="b:1 /* ; c:2 */;a:\\;"/>', '<rect style="a:\\;;b:1 /* ; c:2 */"/>'),
    ('<rect style="b:1;/*/;a:2/*/"/>', '<rect style="b:1"/>'),
    # A comment beside a name is no part of it; a white space an escape takes
    # stays with it.
    ('<rect style="/* c */ b:1;a /**/:2"/>', '<rect style="a:2;b:1"/>'),
    ('<rect style="b:x\\ ;a:1"/>', '<rect style="a:1;b:x\\ "/>'),
    # A declaration holding a string that a line feed ends is dropped (as CSS
    # drops it); one that leaves a string, a comment, parentheses or an
    # escape open stays last, where the end of the text closes it.
    ('<rect style="content:&quot;x&#10;;a:1"/>', '<rect style="a:1"/>'),
    ('<rect style="b:1;a:&quot;x"/><rect style="c:1;b:url(x;a:/*"/><rect style="b:1;a:x\\"/>',
     '<rect style="b:1;a:&quot;x"/><rect style="c:1;b:url(x;a:/*"/><rect style="b:1;a:x\\"/>'),
    ('<rect style="b:1;b:2;a:/*"/>', '<rect style="b:2;a:/*"/>'),
    # A later declaration beats an earlier one unless only that one is !important.
    ('<rect style="a:1 ! IMPORTANT;a:2;b:1;b:2!important;b:3"/>', '<rect style="a:1 ! IMPORTANT;b:2!important"/>'),
    # Name order puts a shorthand before its parts: parts it overrode go first.
    ('<path style="marker-end:url(#m);marker:none"/>', '<path style="marker:none"/>'),
    ('<text style="font-size:2px;line-height:3;font:1px a;font-weight:700"/>',
     '<text style="font:1px a;font-weight:700"/>'),
])
def test_merge_styles(name, body, expected):
    assert plugin_inside(body, name) == expected


@pytest.mark.parametrize("body", [
    '<rect style="b:1;a:url(x;y"/>', '<rect style="a: b ;;c"/><rect style="a:b"/>', '<rect style="a:2"/>',
    '<path style="font-size:1;font:2"/>', '<rect style="b:&quot;x;a:1"/>', '<rect style=""/>',
    '<style>.a{b:1;a:2}</style><rect class="a" style="c:3"/>',
])
def test_merges_in_a_row_give_what_each_run_alone_gives(body):
    # A merge that finds nothing to do is not run again until the tree may
    # have changed: three in one list must end where three lists do.
    doc = f"<svg>{body}</svg>"
    plugins = ["mergeStyles", "inlineStyles", "minifyStyles"]
    together = optimize(doc, plugins)
    for p in plugins:
        doc = optimize(doc, [p])
    assert together == doc


def test_convert_colors_in_order_agrees_with_reparsing():
    # A style already in normal form is rewritten in place; with a space in
    # front the same declarations take the full reparse. Both must agree.
    import random
    rng = random.Random(1216)
    names = ["color", "fill", "fill-opacity", "font", "font-size", "stop-color", "stroke", "x"]
    values = ["#FFFFFF", "#aabbcc", " #A1B2C3", "#ab", "rgb(255,0,0)", "RGB( 1, 2, 3 )", "rgb(1%,2%,3%)",
              "white", "black", "none", "currentColor", "url(#a)", "red", "1", "#fff ", "rgb(1,2)", ""]
    for _ in range(300):
        decls = {rng.choice(names): rng.choice(values) for _ in range(rng.randint(1, 5))}
        style = ";".join(f"{k}:{v}" for k, v in sorted(decls.items()))
        fast = plugin_inside(f'<rect style="{style}"/>', "convertColors")
        slow = plugin_inside(f'<rect style=" {style}"/>', "convertColors")
        assert fast == slow, style
