"""The structural plugins, each run alone: groups, defs, empty containers,
path merging, defs order, id clean-up and id prefixes."""
import pytest

import _lirk
from svgcases import NS, optimize, plugin_inside


@pytest.mark.parametrize("body, expected", [
    ('<g><g><path d="M0 0"/></g></g>', '<path d="M0 0"/>'),
    ('<g><path d="M0 0"/>t<!--c--><g><rect/></g></g><rect/>', '<path d="M0 0"/>t<!-- c --><rect/><rect/>'),
    ('<g id="a"><path/></g>', '<g id="a"><path/></g>'),
    ('<g class="c"><g><path/></g></g>', '<g class="c"><path/></g>'),
    ('<g/>', ''),
    ('<a><g xmlns:x="urn:x"><x:p/></g></a>', '<a><x:p xmlns:x="urn:x"/></a>'),
    ('<defs><g><rect/></g></defs><symbol><g/></symbol><marker><g><path/></g></marker><mask><g><rect/></g></mask>'
     '<pattern><g><rect/></g></pattern><svg><g><a><g><rect/></g></a></g></svg>',
     '<defs><rect/></defs><symbol/><marker><path/></marker><mask><rect/></mask><pattern><rect/></pattern>'
     '<svg><a><rect/></a></svg>'),
    # Elsewhere a g is not drawn, nor what it holds: in a clipPath, in text
    # content (an a there included), a gradient, a filter or its feMerge, and
    # in an element the table does not know (misspelt, or of another namespace).
    ('<clipPath><g><rect/></g></clipPath>', '<clipPath><g><rect/></g></clipPath>'),
    ('<text>a<g><tspan>W</tspan></g><tspan><g>b</g></tspan><textPath href="#p"><g><tspan>c</tspan></g></textPath>'
     '</text>',
     '<text>a<g><tspan>W</tspan></g><tspan><g>b</g></tspan><textPath href="#p"><g><tspan>c</tspan></g></textPath>'
     '</text>'),
    ('<text>A<a href="#x"><g><tspan>W</tspan></g></a><tspan><a><g>b</g></a></tspan></text>',
     '<text>A<a href="#x"><g><tspan>W</tspan></g></a><tspan><a><g>b</g></a></tspan></text>'),
    ('<linearGradient id="g"><g><stop stop-color="red"/></g></linearGradient>',
     '<linearGradient id="g"><g><stop stop-color="red"/></g></linearGradient>'),
    ('<filter><g><feFlood/></g><feMerge><g><feMergeNode/></g></feMerge></filter>',
     '<filter><g><feFlood/></g><feMerge><g><feMergeNode/></g></feMerge></filter>'),
    ('<simbol><g><rect/></g></simbol><x:p xmlns:x="urn:x"><g><rect/></g></x:p>',
     '<simbol><g><rect/></g></simbol><x:p xmlns:x="urn:x"><g><rect/></g></x:p>'),
])
def test_collapse_groups(body, expected):
    assert plugin_inside(body, "collapseGroups") == expected


# A group stays where unwrapping it changes what is drawn: a remaining
# sheet that selects by place (the group's content would get other parents
# and siblings) or may match the bare group itself, a switch (which draws
# one direct child), a clipPath or text content (which draw no group).
@pytest.mark.parametrize("selector, collapsed", [
    ("rect:first-child", False), ("rect:nth-of-type(2)", False), ("rect:only-child", False), (":empty", False),
    ("g:has(rect)", False), ("svg rect", False), (":is(svg rect)", False), ("a + rect", False), ("a~rect", False),
    ("g", False), ("*", False), (":not(.a)", False), ("svg|g", False),
    ("G.a", True), (".a, .b", True), ("rect.a", True), ('[a~="b c"]', True), ("a[x]", True), ("#i", True),
    ("/* g */ .a", True), ("/*/ svg rect /*/ .a", True),
    # A pseudo-class may be spelt with escapes.
    ("rect:first-ch\\69ld", False), ("rect:n\\74h-child(1)", False),
])
def test_collapse_groups_under_style_sheets(selector, collapsed):
    sheet = f"<style>{selector}{{fill:red}}</style>"
    kept = "<switch><g><rect/></g></switch><clipPath><g><rect/></g></clipPath>"
    expected = sheet + ("<rect/>" if collapsed else "<g><rect/></g>") + kept
    assert plugin_inside(f"{sheet}<g><rect/></g>{kept}", "collapseGroups") == expected


SWITCH = (f'<svg {NS} viewBox="0 0 300 200"><switch><g><rect width="300" height="200" fill="green"/>'
          '<circle cx="200" cy="100" r="50" fill="yellow"/></g></switch></svg>')


@pytest.mark.parametrize("doc, expected", [
    (f'<svg {NS} viewBox="0 0 10 10"><style>rect:last-child{{fill:green}}</style><g><rect width="10" height="10"/></g>'
     '<circle r="1"/></svg>',
     f'<svg {NS} viewBox="0 0 10 10"><style>rect:last-child{{fill:green}}</style><g><rect height="10" width="10"/></g>'
     '<path d="M-1 0A1 1 0 1 0 1 0A1 1 0 1 0-1 0Z"/></svg>'),
    (f'<svg {NS} viewBox="0 0 10 10"><style>g > rect{{fill:green}}</style><g><rect width="10" height="10"/></g>'
     '<circle r="1"/></svg>',
     f'<svg {NS} viewBox="0 0 10 10"><style>g &gt; rect{{fill:green}}</style><g><rect height="10" width="10"/></g>'
     '<path d="M-1 0A1 1 0 1 0 1 0A1 1 0 1 0-1 0Z"/></svg>'),
    (SWITCH,
     f'<svg {NS} viewBox="0 0 300 200"><switch><g><path d="M0 0H300V200H0Z" fill="green"/>'
     '<path d="M150 100a50 50 0 1 0 100 0a50 50 0 1 0-100 0Z" fill="yellow"/></g></switch></svg>'),
], ids=["structural pseudo-class", "combinator", "switch"])
def test_collapse_groups_keeps_the_drawing(doc, expected):
    assert _lirk.optimize_svg(doc, None) == expected


def test_flatten_keeps_the_group_a_switch_draws():
    assert _lirk.flatten_svg(SWITCH) == (
        f'<svg {NS} viewBox="0 0 300 200"><switch><g><path d="M0 0H300V200H0Z" fill="green"/>'
        '<path d="M150 100A50 50 0 1 0 250 100A50 50 0 1 0 150 100Z" fill="yellow"/></g></switch></svg>')


def test_collapse_groups_keeps_a_bare_root_group():
    assert optimize("<g><g><p/></g></g>", ["collapseGroups"]) == "<g><p/></g>"


DEEP = 20000


@pytest.mark.parametrize("name, expected", [
    ("collapseGroups", '<path d="M0 0"/>'),
    ("removeEmptyContainers", '<g>' * DEEP + '<path d="M0 0"/>' + "</g>" * DEEP),
    ("removeUselessDefs", None), ("mergePaths", None), ("sortDefsChildren", None), ("cleanupIds", None),
    ("prefixIds", None), ("cleanupNumericValues", None), ("convertColors", None), ("convertStyleToAttrs", None),
    ("mergeStyles", None),
])
def test_deep_nesting(name, expected):
    body = "<g>" * DEEP + '<path d="M0 0"/>' + "</g>" * DEEP
    assert plugin_inside(body, name) == (body if expected is None else expected)
    if name == "removeEmptyContainers":
        assert plugin_inside("<g>" * DEEP + "</g>" * DEEP, name) == ""


@pytest.mark.parametrize("body, expected", [
    ("<defs><linearGradient/></defs>", ""),
    ('<defs><linearGradient id="a"/></defs>', '<defs><linearGradient id="a"/></defs>'),
    # Style sheets and scripts work wherever they stand: they stay, id or not.
    ('<defs><style>.a{}</style><script>x</script><rect/></defs>', '<defs><style>.a{}</style><script>x</script></defs>'),
    ('<defs><g><rect id="inner"/></g></defs>', ""),
    # What holds an element that is used stays with it.
    ('<defs><defs><linearGradient id="g"/></defs><g><path id="n"/></g><g><style/></g></defs><rect fill="url(#g)"/>',
     '<defs><defs><linearGradient id="g"/></defs><g><style/></g></defs><rect fill="url(#g)"/>'),
    ('<defs><g><path id="p"/></g></defs><use href="#p"/>', '<defs><g><path id="p"/></g></defs><use href="#p"/>'),
    # A reference held by an element already removed is still looked up safely.
    ('<defs><linearGradient href="#a"/></defs><defs><linearGradient id="a"/></defs>',
     '<defs><linearGradient id="a"/></defs>'),
    ('<defs>text<!--c--></defs><g><defs id="d"><path/></defs></g>', "<g/>"),
    ('<defs id="o"><defs id="i"><path/></defs></defs>', ""),
    ('<g><rect/></g>', '<g><rect/></g>'),
    # A defs empty from the start goes even where nothing else does.
    ('<defs/><defs><linearGradient id="a"/></defs>', '<defs><linearGradient id="a"/></defs>'),
    ('<g><defs> </defs></g><defs><linearGradient id="a"/></defs>', '<g/><defs><linearGradient id="a"/></defs>'),
])
def test_remove_useless_defs(body, expected):
    assert plugin_inside(body, "removeUselessDefs") == expected


@pytest.mark.parametrize("body, expected", [
    ('<clipPath id="c" clip-rule="evenodd"/><pattern id="p"> </pattern><use href="#c"/>',
     '<clipPath id="c" clip-rule="evenodd"/><use href="#c"/>'),
    ("<g><![CDATA[text]]></g><mask><!--c--></mask>", ""),
    ("<g>x</g>", "<g>x</g>"),
    ("<g><g><g/></g></g><symbol><marker/></symbol>", ""),
    ("<g><rect/><g/></g>", "<g><rect/></g>"),
    ("<switch/><text/>", "<switch/><text/>"),
])
def test_remove_empty_containers(body, expected):
    assert plugin_inside(body, "removeEmptyContainers") == expected


@pytest.mark.parametrize("body, expected", [
    # An empty clip, mask, pattern or marker that is used hides or cuts away
    # what uses it: removing it would make that appear.
    ('<defs><clipPath id="c"/><mask id="m"/><pattern id="p"/><marker id="k"/><mask id="n"/></defs>'
     '<g clip-path="url(#c)" mask="url( \'#m\' )" style="fill:url(&quot;#p&quot;)"><path d="M0 0H9V9z"/></g>'
     '<path marker-end="url(#k)" d="M0 0h9"/>',
     '<defs><clipPath id="c"/><mask id="m"/><pattern id="p"/><marker id="k"/></defs>'
     '<g clip-path="url(#c)" mask="url( &apos;#m&apos; )" style="fill:url(&quot;#p&quot;)"><path d="M0 0H9V9z"/></g>'
     '<path marker-end="url(#k)" d="M0 0h9"/>'),
    # Referred to from a style sheet or by href; a reference to another id, a
    # colour or a bare name keeps nothing.
    ('<style>.a{mask:url(#m)}</style><mask id="m"/><pattern id="p"/><use href="#p"/><mask id="q"/>'
     '<path fill="url(#qq)" stroke="#q" d="M0 0" mask="url(q)"/>',
     '<style>.a{mask:url(#m)}</style><mask id="m"/><pattern id="p"/><use href="#p"/>'
     '<path fill="url(#qq)" stroke="#q" d="M0 0" mask="url(q)"/>'),
    # A reference counts while what holds it stays: an empty group goes, and
    # then the empty mask only it used, and the clip only that mask used.
    ('<clipPath id="c"/><mask id="m" clip-path="url(#c)"/><g mask="url(#m)"/><symbol id="s"/><use href="#s"/>',
     '<use href="#s"/>'),
])
def test_remove_empty_containers_keeps_what_is_used(body, expected):
    assert plugin_inside(body, "removeEmptyContainers") == expected


@pytest.mark.parametrize("body, expected", [
    # A filter paints its region without any content; a use draws nothing
    # without its target.
    ('<g filter="url(#f)"/><g style="filter:url(#f)"/><g filter="none"/><g style="filter:none" filter="url(#f)"/>',
     '<g filter="url(#f)"/><g style="filter:url(#f)"/>'),
    ('<symbol id="s"/><use href="#s" filter="url(#f)"/><symbol id="t"/><use href="#t"/>',
     '<symbol id="s"/><use href="#s" filter="url(#f)"/><use href="#t"/>'),
    ('<style>.a{filter:url(#f)}</style><g/>', '<style>.a{filter:url(#f)}</style><g/>'),
    # A switch draws its first child that passes its tests; a sheet may
    # select by place.
    ('<switch><g/><rect/></switch><g><g/></g>', '<switch><g/><rect/></switch>'),
    ('<style>rect:first-child{fill:red}</style><g><g/><rect/></g>',
     '<style>rect:first-child{fill:red}</style><g><g/><rect/></g>'),
])
def test_remove_empty_containers_keeps_what_may_draw(body, expected):
    assert plugin_inside(body, "removeEmptyContainers") == expected


def test_empty_group_with_a_filter_keeps_the_drawing():
    doc = (f'<svg {NS} viewBox="0 0 100 100"><filter id="f" filterUnits="userSpaceOnUse" x="0" y="0" width="100" '
           'height="100"><feFlood flood-color="green"/></filter><g filter="url(#f)"/></svg>')
    assert _lirk.optimize_svg(doc, None) == (
        f'<svg {NS} viewBox="0 0 100 100"><filter filterUnits="userSpaceOnUse" height="100" id="f" width="100" x="0" '
        'y="0"><feFlood flood-color="green"/></filter><g filter="url(#f)"/></svg>')


@pytest.mark.parametrize("body, expected", [
    ('<path fill="red" d="M0 0"/><path d="M1 1" fill="red"/><path fill="red" d="M2 2"/>',
     '<path fill="red" d="M0 0 M1 1 M2 2"/>'),
    # The joined text is trimmed at both ends; spaces inside stay.
    ('<path d=" M0 0"/><path d="M1 1"/><path d=" M2 2 "/>', '<path d="M0 0 M1 1  M2 2"/>'),
    ('<path fill="red" d="M0 0"/><path fill="blue" d="M1 1"/>', '<path fill="red" d="M0 0"/><path fill="blue" d="M1 1"/>'),
    ('<path d="M0 0"/><!--c--><path d="M1 1"/>', '<path d="M0 0"/><!-- c --><path d="M1 1"/>'),
    ('<path d="M0 0"/><path/>', '<path d="M0 0"/><path/>'),
    ('<path d="M0 0"/><rect/><path d="M1 1"/>', '<path d="M0 0"/><rect/><path d="M1 1"/>'),
    ('<path d="M0 0"/><path d="M1 1"><title>t</title></path>', '<path d="M0 0"/><path d="M1 1"><title>t</title></path>'),
    ('<path d=""/><path d=" "/>', '<path d=""/>'),
    ('<g><path a="1" b="2" d="M0 0"/><path b="2" a="1" d="M1 1"/></g>', '<g><path a="1" b="2" d="M0 0 M1 1"/></g>'),
])
def test_merge_paths(body, expected):
    assert plugin_inside(body, "mergePaths") == expected


SQUARE_A, SQUARE_B = "M0 0H10V10H0z", "M20 0H30V10H20z"


@pytest.mark.parametrize("attrs", [
    # Effects that apply to each path alone, paint or marks measured on the
    # whole path, and an id something may use: never joined.
    'opacity=".5"', 'fill-opacity=".5"', 'stroke-opacity=".5"', 'style="opacity:.5"', 'style="Fill-Opacity:.5"',
    'marker-start="url(#m)"', 'style="marker:url(#m)"', 'fill="url(#g)"', 'stroke="url(#g)"',
    'style="fill:url(#g)"', 'clip-path="url(#c)"', 'mask="url(#m)"', 'filter="url(#f)"', 'id="a"',
    'stroke="#000" stroke-dasharray="1"', 'vector-effect="non-scaling-stroke"', 'pathLength="10"',
    'stroke="#000" stroke-width="2%"',
])
def test_merge_paths_keeps_apart_what_paints_alone(attrs):
    body = f'<path {attrs} d="{SQUARE_A}"/><path {attrs} d="{SQUARE_B}"/>'
    assert plugin_inside(body, "mergePaths") == body


@pytest.mark.parametrize("group, first, second, joined", [
    ("", SQUARE_A, SQUARE_B, True),
    # Bounds that overlap, or touch: the later path covered the earlier one.
    ("", "M0 0H10V10H0z", "M5 5H15V15H5z", False),
    ("", "M0 0H10V10H0z", "M10 0H20V10H10z", False),
    # A curve's controls and an arc's whole ellipse count (this arc bulges to y=-5).
    ("", "M0 0A5 5 0 0 1 10 0", "M3 -4H7V-3H3z", False),
    ("", "M0 0C0 -9 9 -9 9 0", "M3 -4H7V-3H3z", False),
    # A stroke in effect, from the group too, reaches beyond the geometry:
    # half the width, up to the miter limit at corners (4 by default).
    ('stroke="#000"', SQUARE_A, "M12 0H22V10H12z", False),
    ('stroke="#000" stroke-linejoin="round"', SQUARE_A, "M12 0H22V10H12z", True),
    ('style="stroke:#000;stroke-width:2"', SQUARE_A, "M12 0H22V10H12z", False),
    ('stroke="#000" stroke-width="0.2"', SQUARE_A, "M12 0H22V10H12z", True),
    ('stroke="#000" stroke-width="1"', SQUARE_A, "M15 0H25V10H15z", True),
    ('stroke="#000" stroke-width="1" stroke-miterlimit="12"', SQUARE_A, "M15 0H25V10H15z", False),
    ('stroke="#000" stroke-dasharray="2"', SQUARE_A, SQUARE_B, False),
    # Paint by reference and markers in force from the group.
    ('fill="url(#g)"', SQUARE_A, SQUARE_B, False),
    ('style="marker-mid:url(#m)"', SQUARE_A, SQUARE_B, False),
    # Data that holds an error anywhere: the renderer stops there, and text
    # joined after it would be lost.
    ("", "M0 0H10V10H0z L", SQUARE_B, False),
    ("", "M0 0H10V10H0z;", SQUARE_B, False),
    ("", SQUARE_A, "M20 0H30,V10", False),
    ("", SQUARE_A, "L20 0H30V10", False),
])
def test_merge_paths_keeps_the_drawing(group, first, second, joined):
    body = f'<g {group}><path d="{first}"/><path d="{second}"/></g>' if group else f'<path d="{first}"/><path d="{second}"/>'
    out = plugin_inside(body, "mergePaths")
    if joined:
        assert out.count("<path") == 1 and f'd="{first} {second}"' in out, out
    else:
        assert out == body.replace("<g >", "<g>")


@pytest.mark.parametrize("second, written", [
    # An opening relative moveto is absolute on its own: it stays where it was.
    ("m20 0h10v10h-10z", "M20 0h10v10h-10z"),
    ("m20,0 10,0 0,10z", "M20,0l10,0 0,10z"),
    (" m 20 0 -5 5 z", " M 20 0l-5 5 z"),
    ("m20-0.5.5.5z", "M20-0.5l.5.5z"),
])
def test_merge_paths_writes_a_relative_start_absolute(second, written):
    out = plugin_inside(f'<path d="M0 0h10v10z"/><path d="{second}"/>', "mergePaths")
    assert out == f'<path d="M0 0h10v10z {written}"/>'


def test_merge_paths_under_switch_and_style_sheets():
    pair = f'<path d="{SQUARE_A}"/><path d="{SQUARE_B}"/>'
    joined = f'<path d="{SQUARE_A} {SQUARE_B}"/>'
    # Only the first child of a switch that applies is drawn.
    assert plugin_inside(f"<switch>{pair}</switch>", "mergePaths") == f"<switch>{pair}</switch>"
    # What a use element draws takes the use's properties (a stroke, markers) too.
    used = f'<defs><g id="s"><g>{pair}</g></g></defs><use href="#s" stroke="#000" stroke-width="20"/>'
    assert plugin_inside(used, "mergePaths") == used
    assert plugin_inside(used.replace('href="#s"', 'href="#t"'), "mergePaths") == (
        used.replace('href="#s"', 'href="#t"').replace(pair, joined))
    # A sheet that paints alike paths alike leaves them joinable ...
    for sheet in [".a{fill:red}", "g&gt;path, #x .b {color:#123;FILL-RULE:evenodd}", "/* c */", "/*/ path{opacity:.5} /*/"]:
        assert plugin_inside(f"<style>{sheet}</style>{pair}", "mergePaths") == f"<style>{sheet}</style>{joined}"
    # ... one that may tell them apart, stroke them or give them effects does not.
    for sheet in ["path{opacity:.5}", "path{Stroke-Width:2}", "path:first-child{fill:red}", "path+path{fill:red}", ".a{stroke:red}",
                  "@media print{path{fill:red}}", "path{fill:url(#g)}", "[d]{fill:red}", "path{fill:red"]:
        assert plugin_inside(f"<style>{sheet}</style>{pair}", "mergePaths") == f"<style>{sheet}</style>{pair}"


@pytest.mark.parametrize("body, expected", [
    ('<defs><rect id="b"/><linearGradient id="a"/><linearGradient/></defs>',
     '<defs><linearGradient/><linearGradient id="a"/><rect id="b"/></defs>'),
    ('<defs><z/><y/><!--c--><b id="2"/><b id="1"/><a/></defs>', '<defs><y/><z/><!-- c --><a/><b id="1"/><b id="2"/></defs>'),
    ('<g><z/><a/></g><defs><g><z/><a/></g></defs>', '<g><z/><a/></g><defs><g><z/><a/></g></defs>'),
    ('<defs><b id="x"/><a id="x"/><b/></defs>', '<defs><a id="x"/><b/><b id="x"/></defs>'),
])
def test_sort_defs_children(body, expected):
    assert plugin_inside(body, "sortDefsChildren") == expected


@pytest.mark.parametrize("name", ["cleanupIds", "cleanupIDs"])
def test_cleanup_ids(name):
    body = ('<defs><linearGradient id="g"/><path id="p"/><path id="s"/><path id="gone"/><path id="f"/></defs>'
            '<rect fill="url(#g)"/><use href="#p"/><style>#s{fill:red}</style><path fill="#fff" class="c"/>')
    assert plugin_inside(body, name) == (
        '<defs><linearGradient id="g"/><path id="p"/><path id="s"/><path/><path id="f"/></defs>'
        '<rect fill="url(#g)"/><use href="#p"/><style>#s{fill:red}</style><path fill="#fff" class="c"/>')


def test_cleanup_ids_reads_the_document_before_removing():
    # a refers to b from an element that loses its own id; both decided on one text.
    assert plugin_inside('<use id="a" href="#b"/><path id="b"/><path id="a2"/>', "cleanupIds") == (
        '<use href="#b"/><path id="b"/><path/>')
    kept = '<path id="x" fill="url(&quot;#x&quot;)"/>'
    assert plugin_inside(kept, "cleanupIds") == kept


def test_cleanup_ids_searches_processing_instructions():
    # An instruction's data may name an id as any text may; one with a long
    # text, and one without data, among them.
    body = '<?a #p?><g id="p"/><?b x #q' + "y" * 100 + '?><g id="q"/><?c?><g id="r"/>'
    assert plugin_inside(body, "cleanupIds") == '<?a #p?><g id="p"/><?b x #q' + "y" * 100 + '?><g id="q"/><?c?><g/>'


def test_cleanup_ids_finds_a_hash_and_the_id_in_any_text():
    # A comment, an attribute value read as meant, a text, an instruction and
    # a sheet in a CDATA section each name the id after their "#"; an id is
    # named by a longer one after a "#" (tex in #text), and the empty id by
    # any "#".
    texts = ('<!-- #comment --><rect fill="url(&quot;#q&amp;&quot;)"/><text>#text</text><?pi #pi?>'
             "<style><![CDATA[#cdata{}]]></style>")
    ids = ["", "cdata", "comment", "missing", "pi", "q&amp;", "tex", "text2"]
    body = texts + "".join(f'<g id="{i}"/>' for i in ids)
    kept = texts + "".join("<g/>" if i in ("missing", "text2") else f'<g id="{i}"/>' for i in ids)
    assert plugin_inside(body, "cleanupIds") == kept


def test_cleanup_ids_reads_references_as_meant():
    # An id holding a character that is written escaped is still referred to.
    body = ('<filter id="a&amp;b"/><mask id="m&lt;"/><g id="q&quot;"/><path filter="url(#a&amp;b)" mask="url(#m&lt;)"/>'
            '<style>#q"{}</style><g id="z&amp;"/>')
    assert plugin_inside(body, "cleanupIds") == (
        '<filter id="a&amp;b"/><mask id="m&lt;"/><g id="q&quot;"/><path filter="url(#a&amp;b)" mask="url(#m&lt;)"/>'
        '<style>#q"{}</style><g/>')


@pytest.mark.parametrize("sheet, expected", [
    # A sheet that tests the id attribute may select an element by its id,
    # as #a does: every id stays.
    ("rect[id]{fill:green}", '<rect id="a"/><g id="b"/>'),
    ("[id^=a]{fill:green}", '<rect id="a"/><g id="b"/>'),
    ('[ id = "b" ]{fill:green}', '<rect id="a"/><g id="b"/>'),
    ("[id|=a], [id~=a], [id$=a], [id*=a]{fill:green}", '<rect id="a"/><g id="b"/>'),
    ("[svg|id], [*|id], [|ID]{fill:green}", '<rect id="a"/><g id="b"/>'),
    ("g:not([id]) rect{fill:green}", '<rect id="a"/><g id="b"/>'),
    ("[i\\64]{fill:green}", '<rect id="a"/><g id="b"/>'),
    ("[/* c */id]{fill:green}", '<rect id="a"/><g id="b"/>'),
    # So does a selector that names an id with an escape (#\61 is #a).
    ("#\\61 {fill:green}", '<rect id="a"/><g id="b"/>'),
    ("g #x\\2e y{fill:green}", '<rect id="a"/><g id="b"/>'),
    # Other attributes, and "[id" in a string or a comment, test no id.
    ("[idx], [data-id], [id-x]{fill:green}", "<rect/><g/>"),
    ('rect{content:"[id]"} /* [id] */', "<rect/><g/>"),
])
def test_cleanup_ids_keeps_ids_that_sheets_test(sheet, expected):
    body = f'<style>{sheet}</style><rect id="a"/><g id="b"/>'
    assert plugin_inside(body, "cleanupIds") == f"<style>{sheet}</style>{expected}"


@pytest.mark.parametrize("sheet", [
    # The cascade reads a style element's text and CDATA pieces joined, its
    # comments left out: so does the search.
    "<style>#a<![CDATA[b]]>{fill:green}</style>",
    "<style>#a<!-- c -->b{fill:green}</style>",
    "<style><![CDATA[#a]]>b{fill:green}</style>",
])
def test_cleanup_ids_reads_a_sheet_of_pieces_whole(sheet):
    body = f'{sheet}<rect id="ab"/>'
    assert plugin_inside(body, "cleanupIds") == body


@pytest.mark.parametrize("sheet, expected", [
    # prefixIds reads a sheet of pieces whole as well, and puts the prefix
    # into the piece where the id begins.
    ("#a<![CDATA[b]]>{fill:green}", "#prefixa<![CDATA[b]]>{fill:green}"),
    ("#a<!-- c -->b{fill:green}", "#prefixa<!-- c -->b{fill:green}"),
    ("<![CDATA[#a]]>b{fill:green}", "<![CDATA[#prefixa]]>b{fill:green}"),
    ("#<![CDATA[ab]]>{fill:green}", "#<![CDATA[prefixab]]>{fill:green}"),
    ("rect{fill:url(#a<![CDATA[b)}]]>", "rect{fill:url(#prefixa<![CDATA[b)}]]>"),
    # The piece after an open comment is a comment too: #ab there names nothing.
    ("/*<![CDATA[ #ab{fill:green}]]>", "/*<![CDATA[ #ab{fill:green}]]>"),
])
def test_prefix_ids_reads_a_sheet_of_pieces_whole(sheet, expected):
    assert plugin_inside(f'<style>{sheet}</style><rect id="ab"/>', "prefixIds") == (
        f'<style>{expected}</style><rect id="prefixab"/>')


# A url() that names an id with an escape, in a style attribute, an attribute
# or a sheet: each names the gradient g, as a renderer reads it.
ESCAPED_URLS = [
    '<rect style="fill:url(#\\67)"/>', '<rect fill="url(#\\67)"/>', '<rect style="fill:url(#\\000067 )"/>',
    '<rect style="fill:url(\\#g)"/>', '<rect style="fill:url(&quot;#\\67&quot;)"/>',
    "<rect style=\"fill:url('\\23 g')\"/>", '<style>rect{fill:url(#\\67)}</style><rect/>',
]


@pytest.mark.parametrize("reference", ESCAPED_URLS)
@pytest.mark.parametrize("plugins", [["cleanupIds"], ["prefixIds"], ["removeUselessDefs"]])
def test_a_url_that_names_an_id_with_an_escape_keeps_it(reference, plugins):
    doc = f'<svg><defs><g><linearGradient id="g"/></g></defs>{reference}</svg>'
    assert optimize(doc, plugins) == optimize(doc)


@pytest.mark.parametrize("gradient, reference", [
    ("g", ESCAPED_URLS[0]), ("g", ESCAPED_URLS[6]), ("a.b", '<rect fill="url(#a\\.b)"/>'),
])
def test_the_default_preset_keeps_a_gradient_named_with_an_escape(gradient, reference):
    drawn = reference.replace("<rect", '<rect width="10" height="10"')
    doc = (f'<svg {NS} viewBox="0 0 10 10"><defs><linearGradient id="{gradient}"><stop stop-color="green"/>'
           f'</linearGradient></defs>{drawn}</svg>')
    assert f'<linearGradient id="{gradient}">' in _lirk.optimize_svg(doc, None)


def test_a_url_escape_reads_as_css_reads_it():
    # The white space after a hexadecimal escape belongs to it, so url(#\67 x)
    # names gx; an escaped ")" does not end the target.
    body = ('<defs><g><linearGradient id="g"/></g><g><linearGradient id="gx"/></g><g><linearGradient id="a)b"/></g>'
            '</defs><rect fill="url(#\\67 x)" stroke="url(#a\\)b)"/>')
    assert plugin_inside(body, "removeUselessDefs") == (
        '<defs><g><linearGradient id="gx"/></g><g><linearGradient id="a)b"/></g></defs>'
        '<rect fill="url(#\\67 x)" stroke="url(#a\\)b)"/>')


def test_cleanup_ids_in_the_default_preset_keeps_an_id_a_sheet_tests():
    sheet = "<style>rect[id]{fill:green}</style>"
    doc = f'<svg {NS} viewBox="0 0 10 10">{sheet}<rect id="a" width="10" height="10"/></svg>'
    assert _lirk.optimize_svg(doc, None) == f'<svg {NS} viewBox="0 0 10 10">{sheet}<rect height="10" id="a" width="10"/></svg>'


@pytest.mark.parametrize("sheet, expected", [
    # A sheet that tests the value of an id would select other elements once
    # the ids change: they stay. One that asks only for an id does not mind.
    ('[id="a"]{fill:green}', '<rect id="a" fill="url(#a)"/>'),
    ("[id^=a]{fill:green}", '<rect id="a" fill="url(#a)"/>'),
    ("[id]{fill:green}", '<rect id="prefixa" fill="url(#prefixa)"/>'),
    # A selector of an escaped id is not rewritten: it would lose its element.
    ("#\\61 {fill:green}", '<rect id="a" fill="url(#a)"/>'),
])
def test_prefix_ids_leaves_ids_whose_values_sheets_test(sheet, expected):
    body = f'<style>{sheet}</style><rect id="a" fill="url(#a)"/>'
    assert plugin_inside(body, "prefixIds") == f"<style>{sheet}</style>{expected}"


@pytest.mark.parametrize("params, expected", [
    (None, '<path id="prefixa"/><use href="#prefixa" fill="url(#prefixa)" mask="url(prefixa)"/><style>#prefixa{}</style>'),
    ({"prefix": "p-"}, '<path id="p-a"/><use href="#p-a" fill="url(#p-a)" mask="url(p-a)"/><style>#p-a{}</style>'),
    ({"prefix": 3}, '<path id="prefixa"/><use href="#prefixa" fill="url(#prefixa)" mask="url(prefixa)"/><style>#prefixa{}</style>'),
    ([1], '<path id="prefixa"/><use href="#prefixa" fill="url(#prefixa)" mask="url(prefixa)"/><style>#prefixa{}</style>'),
])
def test_prefix_ids(params, expected):
    body = '<path id="a"/><use href="#a" fill="url(#a)" mask="url(a)"/><style>#a{}</style>'
    assert plugin_inside(body, "prefixIds", params) == expected


def test_prefix_ids_references():
    # Every reference gets the prefix once; unknown ids, other texts and a
    # document without ids stay.
    body = ('<a id="x"/><a id="xy"/><b k="#x #xy #z #x" u="url(x) url(xy) url(x) url(#xy) url(#xz) url(x"'
            ' href="#x"/><c href="#xz"/>')
    assert plugin_inside(body, "prefixIds", {"prefix": "x"}) == (
        '<a id="xx"/><a id="xxy"/><b k="#x #xy #z #x" u="url(xx) url(xxy) url(xx) url(#xxy) url(#xz) url(x"'
        ' href="#xx"/><c href="#xz"/>')
    assert plugin_inside('<use href="#a"/>', "prefixIds") == '<use href="#a"/>'


def test_prefix_ids_leaves_colours():
    # Colours are no references, even when an id looks like their start.
    body = ('<g id="2"/><g id="a"/><path fill="#2a78c1" stroke="#a" style="fill:#2;stroke:url(\'#2\')"/>'
            '<style>#2a, #a:hover, g#a > #2 {fill:#2a78c1;stroke:url( "#a" )} /* #a */ @media print{#a{fill:#a}}'
            ' @font-face{src:url(#a)} .q{content:"#a"} /*/ #a /*/</style>')
    assert plugin_inside(body, "prefixIds", {"prefix": "p"}) == (
        '<g id="p2"/><g id="pa"/><path fill="#2a78c1" stroke="#a" style="fill:#2;stroke:url(&apos;#p2&apos;)"/>'
        '<style>#2a, #pa:hover, g#pa &gt; #p2 {fill:#2a78c1;stroke:url( "#pa" )} /* #a */ @media print{#pa{fill:#a}}'
        ' @font-face{src:url(#pa)} .q{content:"#a"} /*/ #a /*/</style>')


def test_cleanup_ids_agrees_with_searching_every_value():
    # An id stays exactly when "#" and the id occur together in one value or
    # text; ids and values are drawn from a few letters and "#" so that
    # matches overlap, share prefixes and run over one another; a few ids and
    # more than a few are drawn.
    import random
    rng = random.Random(1216)
    word = lambda n: "".join(rng.choice("ab#") for _ in range(n))
    for _ in range(300):
        ids = [word(rng.randint(1, 4)).replace("#", "a", 1) for _ in range(rng.randint(1, 14))]
        texts = [word(rng.randint(0, 9)) for _ in range(rng.randint(0, 4))]
        body = "".join(f'<g id="{i}" class="{t}"/>' for i, t in zip(ids, texts + [""] * len(ids)))
        body += "".join(f"<text>{t}</text>" for t in texts[len(ids):])
        out = plugin_inside(body, "cleanupIds")
        values = set(ids) | set(texts)
        for i in set(ids):
            kept = any("#" + i in v for v in values)
            assert (f'id="{i}"' in out) == kept, (body, out)


def test_cleanup_ids_with_long_ids_after_a_run_of_hashes():
    # Long ids after a long run of "#": the texts after each "#" would add up
    # to far more than the document, so the other search decides; both must
    # keep only the id that follows a "#".
    ids = ["x" * 3000 + str(k) for k in range(10)]
    body = "".join(f'<g id="{i}"/>' for i in ids) + "<text>" + "#" * 30000 + "#" + ids[3] + "</text>"
    out = plugin_inside(body, "cleanupIds")
    assert [f'id="{i}"' in out for i in ids] == [k == 3 for k in range(10)]


@pytest.mark.parametrize("count", [5, 30])
@pytest.mark.parametrize("size", [2000, 300_000])
def test_cleanup_ids_agrees_with_searching_a_text_dense_in_hashes(count, size):
    # A text dense in "#": with the larger one so many "#" could name an id
    # that the search by sorting gives up and the automaton decides. Each
    # must keep exactly the ids a plain search finds,
    # the empty id (named by any "#") and ids that begin with "#" included.
    import random
    rng = random.Random(count + size)
    ids = {"", "#a"} | {"".join(rng.choice("ab#") for _ in range(rng.randint(1, 12))) for _ in range(count)}
    text = "".join(rng.choice("a#") for _ in range(size))
    body = "".join(f'<g id="{i}"/>' for i in sorted(ids)) + f"<text>{text}</text>"
    out = plugin_inside(body, "cleanupIds")
    kept = {i for i in ids if f'id="{i}"' in out}
    # The ids' own values are searched too.
    assert kept == {i for i in ids if any("#" + i in v for v in ids | {text})}
    assert "" in kept and "#a" in kept and kept != ids
    # Without any "#" the empty id goes too.
    assert plugin_inside('<g id=""/><g id="a"/><text>a</text>', "cleanupIds") == "<g/><g/><text>a</text>"
