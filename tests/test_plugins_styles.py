"""Style sheet inlining (inlineStyles): the rules of style elements become
style attributes of the elements their simple selectors match."""
import pytest

import _lirk
from svgcases import NS, optimize, plugin_inside, run_plugin


def inline(doc, params=None):
    """inlineStyles alone on the document."""
    return run_plugin(doc, "inlineStyles", params)


def styled(sheet, body, params=None):
    """The elements after the style element, once the sheet is inlined."""
    out = plugin_inside(f"<style>{sheet}</style>{body}", "inlineStyles", params, root="<svg>")
    written = "<style>" + sheet.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;") + "</style>"
    assert out.startswith(written)
    return out[len(written):]


@pytest.mark.parametrize("sheet, body, expected", [
    ('.a{fill:red}', '<p class="a"/><p class="b"/>', '<p class="a" style="fill:red"/><p class="b"/>'),
    # Later rules win; the element's own declarations win over every rule.
    ('.a{fill:red} .a{fill:blue;opacity:1}', '<p class="a"/>', '<p class="a" style="fill:blue;opacity:1"/>'),
    ('.a{fill:red;stroke:none}', '<p class="a" style="fill:green"/>', '<p class="a" style="fill:green;stroke:none"/>'),
    ('#i{fill:red} p{opacity:.5}', '<p id="i"/>', '<p id="i" style="fill:red;opacity:.5"/>'),
    # A selector list gives one rule per piece; the pieces are trimmed.
    ('a, b { fill: red }', '<a/><b/><c/>', '<a style="fill:red"/><b style="fill:red"/><c/>'),
    # Tag with class, tag with id.
    ('g#x{k:1} g.x{m:2}', '<g id="x" class="y x"/><g class="x"/><p id="x"/>',
     '<g id="x" class="y x" style="k:1;m:2"/><g class="x" style="m:2"/><p id="x"/>'),
    # Class names are split at any Unicode white space.
    ('.b{fill:red}', '<p class="a\u2003b"/>', '<p class="a\u2003b" style="fill:red"/>'),
    # Comments go, an unclosed one keeps the rest as text.
    ('/* c */.a{fill:red}/* .a{fill:blue} */', '<p class="a"/>', '<p class="a" style="fill:red"/>'),
    ('.a{fill:red} /* open .b{fill:blue}', '<p class="a b"/>', '<p class="a b" style="fill:red"/>'),
    # A comment ends at the first "*/" after its "/*": "/*/" opens one.
    ('/*/ .a{fill:red} /*/ .b{stroke:blue}', '<p class="a b"/>', '<p class="a b" style="stroke:blue"/>'),
    # A comment keeps apart what stands on its two sides: it goes only where
    # that joins nothing (fi/**/ll is no fill, #/**/a no id, rgb/**/( no call).
    ('.a{fi/**/ll:red;stroke:/**/blue} #/**/b{opacity:0} .c{fill:rgb/**/(1,2,3)}', '<p class="a" id="b"/><p class="c"/>',
     '<p class="a" id="b" style="fi/**/ll:red;stroke:blue"/><p class="c" style="fill:rgb/**/(1,2,3)"/>'),
    # The element's own declaration that leaves a comment open stays last.
    ('.a{fill:red}', '<p class="a" style="stroke:blue;content:x/*"/>',
     '<p class="a" style="fill:red;stroke:blue;content:x/*"/>'),
    # A ";" or a "}" that closes no block stands in the next rule's selector,
    # which then selects nothing.
    ('; .a{fill:red} .b{stroke:blue} } .c{opacity:0}', '<p class="a b c"/>', '<p class="a b c" style="stroke:blue"/>'),
    # Characters outside ASCII are copied unchanged.
    ('.a{font-family:"Ünï 字"}', '<p class="a"/>', '<p class="a" style="font-family:&quot;Ünï 字&quot;"/>'),
    # A body without a declaration is no rule.
    ('.a{fill}', '<p class="a"/>', '<p class="a"/>'),
    # An at-rule block is skipped whole, nested blocks included.
    ('@media x{.a{fill:red}@supports y{.b{fill:blue}}} .c{stroke:green}', '<p class="a b c"/>',
     '<p class="a b c" style="stroke:green"/>'),
    # Braces, semicolons and comment marks inside quotes or parentheses are text.
    ('.a{fill:url(data:a;b}c)} .b{font-family:"x{}/*y"} .c{stroke:red}', '<p class="a b c"/>',
     '<p class="a b c" style="fill:url(data:a;b}c);font-family:&quot;x{}/*y&quot;;stroke:red"/>'),
    # Names compare case-sensitively.
    ('P{fill:red} .A{fill:red}', '<p class="a"/>', '<p class="a"/>'),
])
def test_rules_reach_matching_elements(sheet, body, expected):
    assert styled(sheet, body) == expected


@pytest.mark.parametrize("selector", ["g .a", "g>p", "p+p", "p~p", "p:hover", "p[d]", "~", "*:first-child"])
def test_complex_selectors_are_never_applied(selector):
    assert styled(f"{selector}{{fill:red}}", '<g><p class="a"/><p d=""/></g>') == '<g><p class="a"/><p d=""/></g>'


def test_universal_selector_styles_every_element_but_style_elements():
    assert inline('<svg><style>*{o:1}</style><g><p/></g></svg>') == (
        f'<svg {NS} style="o:1"><style>*{{o:1}}</style><g style="o:1"><p style="o:1"/></g></svg>')


def test_cdata_and_several_style_elements_are_read_in_document_order():
    doc = '<svg><style><![CDATA[.a{fill:red}]]></style><g><style>.a{fill:blue}</style></g><p class="a"/></svg>'
    assert inline(doc) == (f'<svg {NS}><style><![CDATA[.a{{fill:red}}]]></style><g><style>.a{{fill:blue}}</style></g>'
                        '<p class="a" style="fill:blue"/></svg>')


@pytest.mark.parametrize("params, kept", [
    ({"removeStyleElement": True}, False),
    ({"removeStyleElement": False}, True),
    ({"removeStyleElement": 1}, True),
    ({"removeStyleElement": "true"}, True),
    ([True], True),
    (None, True),
])
def test_remove_style_element(params, kept):
    doc = '<svg><g><style>.b{fill:red}</style></g><style>.a{fill:red}</style><p class="a"/></svg>'
    removed = f'<svg {NS}><g/><p class="a" style="fill:red"/></svg>'
    kept_out = (f'<svg {NS}><g><style>.b{{fill:red}}</style></g><style>.a{{fill:red}}</style>'
                '<p class="a" style="fill:red"/></svg>')
    assert inline(doc, params) == (kept_out if kept else removed)


def test_style_elements_holding_more_than_their_inlined_rules_stay():
    # What an at-rule, a complex selector, an import or a sheet for some media
    # only says still applies, so its style element is not removed; nor is
    # one whose rules are not inlined (what an import brings in may declare
    # anything, so nothing is).
    kept = ['@font-face{font-family:x}', '.a{fill:red} g .a{stroke:red}', '@import url(x.css);',
            '@media print{.a{fill:red}}']
    doc = ("<svg>" + "".join(f"<style>{k}</style>" for k in kept) + '<style media="print">.b{o:1}</style>'
           '<style>.a{fill:red}</style><style type="text/x">.a{o:1}</style><p class="a"/></svg>')
    out = inline(doc, {"removeStyleElement": True})
    assert out == (f"<svg {NS}>" + "".join(f"<style>{k}</style>" for k in kept) +
                   '<style media="print">.b{o:1}</style><style>.a{fill:red}</style><p class="a"/></svg>')


@pytest.mark.parametrize("sheets, body, expected", [
    # Each style element is read on its own. A block left open at the end of
    # one is closed there, as CSS reads it, and its rule applies; the sheet
    # that holds it stays as it was, the others go once inlined.
    ("<style>rect{fill:green}</style><style>.x{fill:red</style>", "<rect/>",
     '<style>.x{fill:red</style><rect style="fill:green"/>'),
    ("<style>rect{fill:green}</style><style>.x{fill:red</style>", '<rect class="x"/>',
     '<style>.x{fill:red</style><rect class="x" style="fill:red"/>'),
    # An open block whose comment, string or parenthesis the end of the sheet
    # closes stays in the sheet (inlined, it would run on into the
    # declarations after it), and so does the sheet that declares what it
    # declares, which is not inlined.
    ("<style>rect{fill:green}</style><style>.y{stroke:blue} .x{fill:red /* }</style>", '<rect class="x y"/>',
     '<style>rect{fill:green}</style><style>.y{stroke:blue} .x{fill:red /* }</style><rect class="x y" style="stroke:blue"/>'),
    ("<style>rect{fill:green}</style><style>.x{fill:url(#a</style>", "<rect/>",
     "<style>rect{fill:green}</style><style>.x{fill:url(#a</style><rect/>"),
    # A sheet whose declarations are not inlined, since a rule that stays in
    # another sheet declares them, stays too.
    ("<style>rect{fill:green}</style><style>g > rect{fill:blue}</style>", "<rect/>",
     "<style>rect{fill:green}</style><style>g &gt; rect{fill:blue}</style><rect/>"),
])
def test_each_style_element_is_read_on_its_own(sheets, body, expected):
    assert inline(f"<svg>{sheets}{body}</svg>", {"removeStyleElement": True}) == f"<svg {NS}>{expected}</svg>"


def test_inline_styles_tool_applies_a_sheet_beside_a_broken_one():
    doc = (f'<svg {NS} viewBox="0 0 10 10"><style>rect{{fill:green}}</style><style>.x{{fill:red</style>'
           '<rect width="10" height="10"/></svg>')
    assert _lirk.inline_styles_svg(doc) == (f'<svg {NS} viewBox="0 0 10 10"><style>.x{{fill:red</style>'
                                            '<rect height="10" style="fill:green" width="10"/></svg>')


def test_a_sheet_kept_from_the_last_document_serves_only_the_same_texts():
    # The sheet read last is kept for the next document with the same style
    # texts: one the same joined but split or used otherwise is read anew.
    docs = [
        '<svg><style>.a{fill:red}.a{fill:blue}@import url(x.css);</style><p class="a"/></svg>',
        '<svg><style>.a{fill:red}.a{fill:blue}</style><style>@import url(x.css);</style><p class="a"/></svg>',
        '<svg><style>.a{fill:</style><style>red}.a{fill:blue}@import url(x.css);</style><p class="a"/></svg>',
        '<svg><style media="print">.a{fill:red}.a{fill:blue}@import url(x.css);</style><p class="a"/></svg>',
        '<svg><style>.a{fill:red}.a{fill:blue}@import url(x.css);</style><p class="a" style="fill:green"/><g class="a"/></svg>',
    ]
    params = {"removeStyleElement": True}
    alone = []
    for doc in docs:
        inline("<svg/>", params)
        alone.append(inline(doc, params))
    assert len(set(alone)) == len(docs)
    for order in (docs, docs[::-1], docs + docs):
        assert [inline(doc, params) for doc in order] == [alone[docs.index(doc)] for doc in order]


def test_many_rules_and_elements():
    rules = "".join(f".c{i}{{fill:#{i:06x}}}" for i in range(2000))
    body = "".join(f'<p class="c{i} x"/>' for i in range(2000))
    out = inline(f"<svg><style>{rules}</style>{body}</svg>")
    assert '<p class="c1999 x" style="fill:#0007cf"/>' in out
    assert out.count("style=") == 2000


def test_inlining_that_would_grow_the_document_without_bound_is_left_out():
    # 1000 elements each given 70 kB of declarations: the document stays as it
    # was, its style sheet included.
    sheet = "*{" + ";".join(f"p{i}:{'v' * 60}" for i in range(1000)) + "}"
    doc = f"<svg><style>{sheet}</style>" + "<p/>" * 1000 + "</svg>"
    unchanged = optimize(doc)
    assert inline(doc) == unchanged
    assert inline(doc, {"removeStyleElement": True}) == unchanged
    # A selector list shares its body: many pieces cost no copies.
    pieces = ",".join(f".c{i}" for i in range(20000))
    doc = f"<svg><style>{pieces}{{{sheet[2:-1]}}}</style><p class='c19999'/></svg>"
    assert inline(doc).count("p999:") == 2


def test_deeply_nested_style_elements_are_left_alone():
    # Each style element's text holds all the text below it; read 2000 times
    # over, that would be far more than the document.
    depth = 2000
    doc = "<svg>" + ("<style>" + ".a{fill:red}" * 20) * depth + "</style>" * depth + '<p class="a"/></svg>'
    assert inline(doc) == optimize(doc)
    # Walking the elements counts too, not only the text they hold.
    depth = 20000
    doc = "<svg>" + "<style><g/>" * depth + ".a{fill:red}" + "</style>" * depth + '<p class="a"/></svg>'
    assert inline(doc) == optimize(doc)


CASCADE = [
    # Specificity decides before order: id, then class (with or without a
    # tag), then tag, then the universal selector; order breaks ties.
    ('#i{a:1} .c{a:2;b:2} p{a:3;b:3;c:3}', '<p id="i" class="c"/>', '<p id="i" class="c" style="a:1;b:2;c:3"/>'),
    ('p#i{a:1} #i{a:2} p.c{b:1} .c{b:2} .d{c:1} .c{c:2}', '<p id="i" class="c d"/>',
     '<p id="i" class="c d" style="a:1;b:1;c:2"/>'),
    # !important outranks specificity and the element's own declarations,
    # unless those are !important too.
    ('.c{a:1 !important;b:1!IMPORTANT;c:1} #i{a:2;c:2}', '<p id="i" class="c" style="b:3;c:3 ! important"/>',
     '<p id="i" class="c" style="a:1;b:1;c:3 ! important"/>'),
    # A shorthand set by a stronger rule overrides the parts a weaker one set.
    ('#i{font:1px a} .c{font-size:2px;font-weight:700}', '<p id="i" class="c"/>', '<p id="i" class="c" style="font:1px a"/>'),
    ('.c{font:1px a}', '<p class="c" style="font-size:2px"/>', '<p class="c" style="font:1px a;font-size:2px"/>'),
]


@pytest.mark.parametrize("sheet, body, expected", CASCADE)
def test_rules_apply_in_cascade_order(sheet, body, expected):
    assert styled(sheet, body) == expected


@pytest.mark.parametrize("sheet, body, expected", CASCADE)
def test_cascade_of_many_declarations_resolves_alike(sheet, body, expected):
    # An element reached by many declarations has its cascade worked out in
    # a map, a few in a flat list: padded past that limit, it reads the same.
    pads = [f"z{i}:0" for i in range(60)]
    padded = styled(sheet + " p{" + ";".join(pads) + "}", body)
    assert padded == expected[:-3] + ";" + ";".join(sorted(pads, key=lambda d: d.split(":")[0])) + expected[-3:]


@pytest.mark.parametrize("sheet, expected", [
    # What a rule that stays in the sheet declares is not inlined: the inline
    # copy would outrank that rule.
    ('g .a{fill:red} .a{fill:blue;stroke:red}', 'stroke:red'),
    # Property names are read without regard to ASCII case.
    ('g .a{FILL:red} .a{fill:blue;stroke:red}', 'stroke:red'),
    ('.a:hover{fill:red} .a{fill:blue;stroke:red}', 'stroke:red'),
    ('@media print{.a{fill:red}} .a{fill:blue;stroke:red}', 'stroke:red'),
    ('@supports (x:y){@media print{.a{fill:red}}} .a{fill:blue;stroke:red}', 'stroke:red'),
    ('.a{fill:blue;stroke:red;.b{opacity:0}} .a{opacity:1}', None),
    ('#a.b{fill:red} .a{fill:blue;stroke:red}', 'stroke:red'),
    ('g .a{font:1px a} .a{font-size:2px;stroke:red}', 'stroke:red'),
    ('g .a{font-size:2px} .a{font:1px a;stroke:red}', 'stroke:red'),
    # Rules that style no element compete with nothing.
    ('@font-face{font-family:x;src:url(a;b)} @keyframes k{from{fill:red}} .a{fill:blue;font-family:x}',
     'fill:blue;font-family:x'),
    # A selector list with an invalid piece applies nowhere, so it leaves nothing.
    ('.a, .b ,{fill:red} .3a{stroke:red} .a{stroke:blue}', 'stroke:blue'),
])
def test_properties_of_rules_left_in_the_sheet_are_not_inlined(sheet, expected):
    style = "" if expected is None else f' style="{expected}"'
    assert styled(sheet, '<path class="a"/>') == f'<path class="a"{style}/>'


def test_universal_selector_comes_last():
    assert inline('<svg><style>p{a:1} *{a:2;b:2}</style><p/></svg>') == (
        f'<svg {NS} style="a:2;b:2"><style>p{{a:1}} *{{a:2;b:2}}</style><p style="a:1;b:2"/></svg>')


def test_sheet_for_some_media_only_is_not_inlined_and_leaves_its_properties():
    out = inline('<svg><style media="print">.a{fill:red}</style><style>.a{fill:blue;stroke:red}</style><p class="a"/></svg>')
    assert out.endswith('<p class="a" style="stroke:red"/></svg>')


def test_inline_styles_tool_keeps_the_sheet_above_presentation_attributes():
    out = _lirk.inline_styles_svg('<svg><style>.a{fill:red}</style><path class="a" fill="green" d="M0 0h9v9z"/></svg>')
    assert out == f'<svg {NS}><path d="M0 0h9v9z" class="a" fill="red"/></svg>'
