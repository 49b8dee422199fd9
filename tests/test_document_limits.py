"""What the bounds of document work cost: the reader's entity expansion, the
indentation of pretty output, style texts read by every plugin that reads
sheets, inlined declarations, a long style merged, a long value searched for
"url(", a sheet searched for a property's declarations and cleanupIds on a
text dense in "#". Each case runs in a fresh
interpreter beside the bare round trip of its document and must stay within
a little more address space (costs.py); shape conversion and baked
transforms run beside the same plugin over the paths they make. Last, what a
thread keeps for the next document."""
import pytest

import costs
from costs import SAME_AS_BARE, UNDER_ASAN, Cost, refused, returned
from svgcases import NS, ROOT, optimize, run_plugin

NONE = '{"preset": "none"}'
BARE = f"_lirk.optimize_svg(doc, {NONE!r})"


def alone(plugin, doc="doc"):
    """The call of one plugin alone on the document named `doc`."""
    options = '{"preset": "none", "plugins": [{"name": "%s"}]}' % plugin
    return f"_lirk.optimize_svg({doc}, {options!r})"


# Ten levels of entities, each of ten references to the one below: three
# gigabytes once expanded.
ENTITIES = """levels = ['<!ENTITY l0 "lol">'] + [f'<!ENTITY l{i} "{("&l%d;" % (i - 1)) * 10}">' for i in range(1, 10)]
dtd = "<!DOCTYPE svg [" + "".join(levels) + "]>"
unused = dtd + "<svg/>"
"""
AMPLIFIED = "limit on input amplification factor (from DTD and entities) breached"

# A chain of groups: pretty output indents each level once more, so its
# indentation grows with the square of the depth; 5793 levels is the first
# depth beyond 2^26 bytes of it at two spaces a level.
CHAIN = "doc = '<svg>' + '<g>' * {0} + '</g>' * {0} + '</svg>'"
PRETTY = '{"preset": "none", "pretty": true}'
INDENTATION = "Could not serialize SVG: pretty output would need more than 67108864 bytes of indentation"
# The refusal comes once that much indentation is written: the bound's
# 64 MiB, held once more while the text grows.
WRITTEN_INDENTATION = 2 << 26

# 2000 style elements, each inside the one before: the text of each holds
# the text of all below it, half a gigabyte in all where read level by level.
NESTED = "('<style>' + '.a{fill:red}' * 20) * 2000 + '</style>' * 2000"

# For each plugin that reads style sheets, a tail it changes when the sheet
# .a{fill:red} is read. Beyond the reading budget the sheets are not known,
# and the plugin leaves the tail as the bare round trip writes it.
SHEET_READERS = [
    ("inlineStyles", '<p class="a"/>'),
    ("cleanupIds", '<g id="unused"/>'),
    ("prefixIds", '<g id="a"/>'),
    ("mergePaths", '<path d="M0 0"/><path d="M1 1"/>'),
    ("convertTransform", '<g transform="scale(2)"><path d="M1 1"/></g>'),
    ("convertShapeToPath", '<rect width="1" height="1"/>'),
    ("convertStyleToAttrs", '<rect style="stroke:red"/>'),
    ("removeHiddenElems", '<rect display="none"/>'),
    ("collapseGroups", '<g><path d="M0 0"/></g>'),
    ("removeEmptyContainers", "<g/>"),
    # An id-less child of defs goes unless it holds what a reference names.
    ("removeUselessDefs", '<defs><g><path id="p"/></g></defs>'),
    ("removeEmptyText", "<text/>"),
]
OUTER = ROOT + "<style>.a{fill:red}"


def nested_sheets(tail):
    """The setup of a document of the nested style elements and `tail`."""
    return f"doc = {ROOT!r} + {NESTED} + {tail!r} + '</svg>'"


# 1000 elements that a universal rule would give 70 kB of declarations each.
GROWTH = """sheet = "*{" + ";".join(f"p{i}:{'v' * 60}" for i in range(1000)) + "}"
doc = f"<svg><style>{sheet}</style>" + "<p/>" * 1000 + "</svg>"
"""

# Nine ids and ten million "#g": each "#" followed by the first byte of an
# id, so each is an entry of the search by sorting (24 bytes), past the room
# of a quarter of the text. Without that bound the entries take 424 MiB.
HASHES = ("doc = ('<svg xmlns=\"http://www.w3.org/2000/svg\">' + ''.join(f'<g id=\"g{i}\"/>' for i in range(9))"
          " + '<desc>' + '#g' * 10_000_000 + '</desc></svg>')")
# An id of four million bytes and 300000 "#" a hundred bytes apart, each
# followed by the id's first bytes: entries within that room, whose texts
# (each cut to the longest id) hold 10^12 bytes, past four times the text.
# Sorting them compares megabytes a step: without that bound the call runs
# past its timeout (a third as many under an id of a megabyte took 70 s);
# within it the call takes a second.
LONG_ID = ("doc = ('<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"' + 'g' * 4_000_000 + '\"/><desc>'"
           " + ('#' + 'g' * 99) * 300_000 + '</desc></svg>')")

# 20000 gradients, each linking to the next: a pass of the default preset
# drops the one that nothing links to (cleanupIds, then removeUselessDefs),
# one a pass (test_opt_driver.py checks the ten passes on a short chain).
# Multipass stops after ten passes, in two seconds; run to its end it would
# make 20000, far past the call's timeout.
LINKED = ("doc = ('<svg xmlns=\"http://www.w3.org/2000/svg\"><defs>'"
          " + ''.join(f'<linearGradient id=\"c{i:05d}\" href=\"#c{i + 1:05d}\"/>' for i in range(20_000))"
          " + '<linearGradient id=\"c20000\"/></defs><path d=\"M0 0h1v1z\"/></svg>')")

# A style of a million declarations, each name before the one it follows in
# byte order: mergeStyles lists the first 48 and, past them, takes the map of
# them all (in under a second), which gives the text of the same style in
# order; sorting all of them by insertion would take 5 * 10^11 steps. The
# map holds some 120 bytes a declaration, three and a half times what the
# bare round trip of the ordered style takes.
REVERSED = ("style = ';'.join(f'p{i:06d}:1' for i in range(999_999, -1, -1))\n"
            "doc = f'<svg><g style=\"{style}\"/></svg>'\n"
            "merged = '<svg><g style=\"' + ';'.join(sorted(style.split(';'))) + '\"/></svg>'")

# A value of "(" and ten million "U" before a url(#a): each "U" may begin
# "url(" and is looked at in turn, and the search for the next "u" after one
# reads a window of 64 bytes, not the rest of the text each time (5 * 10^13
# bytes in all). prefixIds gives the id and its reference their prefix.
UPPER = ("doc = '<svg><path id=\"a\" fill=\"(' + 'U' * 10_000_000 + ' url(#a)\"/></svg>'\n"
         "prefixed = doc.replace('\"a\"', '\"prefixa\"').replace('#a', '#prefixa')")

# A sheet of a million "fill:", each of which may begin a declaration whose
# value runs to the end of the sheet: tested one by one, those values hold
# 2.5 * 10^12 bytes (20000 of them took five seconds). Each begins inside
# the first, whose test they would fail with it: the transform is baked at
# once.
FILLS = "doc = '<svg><style>' + 'fill:' * 1_000_000 + '</style><g transform=\"scale(2)\"><path d=\"M0 0h1\"/></g></svg>'"
# A "display" and a million "/*display": each name found in the one comment
# is followed by a "/*", whose end is the same as the last one's; looked for
# from each, it would be 4.5 * 10^12 bytes of searching.
COMMENTED = "doc = '<svg><style>display' + '/*display' * 1_000_000 + '</style><rect display=\"none\"/></svg>'"

# Each shape kind beside the path it becomes. Converting 200000 shapes holds
# their paths for the document's life, and may cost half as much again as the
# plugin over the document of those paths, which gives the same output: the
# shapes' own attributes are in the tree until each is converted. The polygon
# has more segments than the printer writes on the stack.
PAIRS = [f"{i} {i * 7 % 31}" for i in range(24)]
SHAPES = [
    ("rects", '<rect x="1.5" y="2" width="3" height="4"/>', "M1.5 2h3V6h-3Z"),
    ("rounded rects", '<rect x="1.5" y="2" width="30" height="40" rx="3"/>',
     "M4.5 2L28.5 2A3 3 0 0 1 31.5 5L31.5 39A3 3 0 0 1 28.5 42L4.5 42A3 3 0 0 1 1.5 39L1.5 5A3 3 0 0 1 4.5 2Z"),
    ("circles", '<circle cx="10" cy="12" r="5"/>', "M5 12A5 5 0 1 0 15 12A5 5 0 1 0 5 12Z"),
    ("ellipses", '<ellipse cx="10" cy="12" rx="5" ry="3"/>', "M5 12A5 3 0 1 0 15 12A5 3 0 1 0 5 12Z"),
    ("lines", '<line x1="1" y1="2" x2="30" y2="40"/>', "M1 2L30 40"),
    ("polylines", '<polyline points="1 2 30 40 5 6"/>', "M1 2L30 40L5 6"),
    ("polygons", f'<polygon points="{" ".join(PAIRS)}"/>', "M" + "L".join(PAIRS) + "Z"),
]
COUNT = 200_000
# convertTransform bakes a group's translation into the paths below it.
MOVED = '<path d="M2.5 4L5.5 4L5.5 8L2.5 8Z"/>'


def many(name, start, item, end):
    """The setup of the document `name`: `item` COUNT times between `start`
    and `end`."""
    return f"{name} = {start!r} + {item!r} * {COUNT} + {end!r}\n"


def beside_result(plugin, setup):
    """The case of `plugin` on `doc`, held to 1.5 times its run on `paths`,
    which `setup` makes as what `doc` should become."""
    return dict(setup=setup, call=alone(plugin), expected=SAME_AS_BARE, bare=alone(plugin, "paths"), scale=1.5)


CASES = [
    Cost("entity expansion in content", ENTITIES + "doc = dtd + '<svg>&l9;</svg>'",
         f"refusal(_lirk.optimize_svg, doc, None).endswith({AMPLIFIED!r})", returned(True),
         bare=f"_lirk.optimize_svg(unused, {NONE!r})"),
    Cost("entity expansion in an attribute", ENTITIES + "doc = dtd + '<svg a=\"&l9;\"/>'",
         f"refusal(_lirk.optimize_svg, doc, None).endswith({AMPLIFIED!r})", returned(True),
         bare=f"_lirk.optimize_svg(unused, {NONE!r})"),
    Cost("pretty indentation one level past", CHAIN.format(5793), f"_lirk.optimize_svg(doc, {PRETTY!r})",
         refused(INDENTATION), bare=BARE, room=WRITTEN_INDENTATION),
    Cost("pretty indentation of 100000 levels", CHAIN.format(100_000), f"_lirk.optimize_svg(doc, {PRETTY!r})",
         refused(INDENTATION), bare=BARE, room=WRITTEN_INDENTATION),
    # Refused before the document is read.
    Cost("indent beyond 1024", CHAIN.format(100_000),
         "_lirk.optimize_svg(doc, '{\"preset\": \"none\", \"pretty\": true, \"indent\": 1025}')",
         refused("--lirk-indent must be at most 1024, got 1025")),
    *[Cost(f"{plugin} beyond the style reading budget", nested_sheets(tail), alone(plugin), SAME_AS_BARE, bare=BARE)
      for plugin, tail in SHEET_READERS],
    Cost("the default preset beyond the style reading budget",
         nested_sheets('<p class="a"/><rect style="stroke:red"/>'), "_lirk.optimize_svg(doc, None)", SAME_AS_BARE,
         bare=BARE),
    # The link goes; so do the style levels the budget no longer covers, as
    # not shown safe, while the outer ones are checked and stay.
    Cost("removeUnsafeLinks beyond the style reading budget", nested_sheets('<a href="javascript:x"/>'),
         f"(lambda out: (out.startswith({OUTER!r}), 0 < out.count('<style>') < 2000, out.endswith('<a/></svg>')))"
         f"({alone('removeUnsafeLinks')})", returned((True, True, True)), bare=BARE),
    # The inner levels, read within the budget, give the family. The report
    # keeps one text at a time, so what the budget saves here is time: read
    # level by level, 50000 levels are 1.25 billion element visits (20000
    # took 36 s), where the budget ends it in a tenth of a second.
    Cost("info report beyond the style reading budget",
         f"import json\ndoc = {ROOT!r} + ('<style>' + '.a{{color:red;font-family:x;}}') * 50_000"
         " + '</style>' * 50_000 + '</svg>'",
         "json.loads(_lirk.get_svg_info_json(doc))['fonts']", returned(["x"]), bare=BARE),
    Cost("inlined declarations beyond the work bound", GROWTH, alone("inlineStyles"), SAME_AS_BARE, bare=BARE),
    Cost("inlined declarations beyond the work bound, style elements removed", GROWTH,
         "_lirk.optimize_svg(doc, '{\"preset\": \"none\", \"plugins\": [{\"name\": \"inlineStyles\","
         " \"params\": {\"removeStyleElement\": true}}]}')", SAME_AS_BARE, bare=BARE),
    Cost("mergeStyles on a million declarations in reverse order", REVERSED, alone("mergeStyles"), SAME_AS_BARE,
         bare=f"_lirk.optimize_svg(merged, {NONE!r})", scale=3.5),
    Cost("prefixIds on a value of ten million U", UPPER, alone("prefixIds"), SAME_AS_BARE,
         bare=f"_lirk.optimize_svg(prefixed, {NONE!r})"),
    Cost("convertTransform under a sheet of a million fill:", FILLS,
         f"{alone('convertTransform')}.endswith('<g><path d=\"M0 0L2 0\"/></g></svg>')", returned(True), bare=BARE),
    Cost("removeHiddenElems under a million display in an open comment", COMMENTED,
         f"'<rect' in {alone('removeHiddenElems')}", returned(False), bare=BARE),
    # No "#" names an id, so all nine go; the default preset drops the desc too.
    Cost("cleanupIds on a text of #g", HASHES, f"'id=' not in {alone('cleanupIds')}", returned(True), bare=BARE),
    Cost("the default preset on a text of #g", HASHES, "_lirk.optimize_svg(doc, None)", returned(f"<svg {NS}/>"),
         bare=BARE),
    *[Cost(f"convertShapeToPath on {COUNT} {kind}",
           **beside_result("convertShapeToPath", many("doc", "<svg>", shape, "</svg>")
                           + many("paths", "<svg>", f'<path d="{d}"/>', "</svg>")))
      for kind, shape, d in SHAPES],
    Cost(f"convertTransform on {COUNT} paths under a translation",
         **beside_result("convertTransform",
                         many("doc", '<svg><g transform="translate(1 2)">', '<path d="M1.5 2h3v4h-3z"/>', "</g></svg>")
                         + many("paths", "<svg><g>", MOVED, "</g></svg>"))),
    Cost("cleanupIds on a long id and # followed by its first bytes", LONG_ID, f"'id=' not in {alone('cleanupIds')}",
         returned(True), bare=BARE),
    Cost("multipass over gradients that go one a pass", LINKED,
         "_lirk.optimize_svg(doc, '{\"multipass\": true}').count('<linearGradient')", returned(20_001 - 10), bare=BARE),
]

cost_of_cases, test_bounded_cost = costs.table_test(CASES)


@pytest.mark.parametrize("plugin, tail", SHEET_READERS)
def test_each_sheet_reader_acts_on_a_sheet_it_can_read(plugin, tail):
    # The tails of the budget cases are ones each plugin changes when the
    # sheet is read, so that leaving them is the budget's doing.
    doc = f"{ROOT}<style>.a{{fill:red}}</style>{tail}</svg>"
    assert run_plugin(doc, plugin) != optimize(doc)


# What a thread keeps for the next document is bounded: it keeps the XML
# parser, and frees it after a document of a megabyte or more (each of these
# is), whatever the plugins read of the document's sheets and styles.
@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's allocator keeps memory of its own")
@pytest.mark.parametrize("setup, call", [
    ("doc = '<svg>' + ('<g a=\"' + 'x' * 1000 + '\"/>') * 10_000 + '</svg>'", BARE),
    ("doc = '<svg><style>' + '.a{fill:red}' * 200_000 + '</style><p class=\"a\"/></svg>'", alone("inlineStyles")),
    ("doc = '<svg>' + ''.join(f'<p style=\"fill:#{i:06x};stroke:blue\"/>' for i in range(200_000)) + '</svg>'",
     alone("mergeStyles")),
], ids=["reader of 10 MB", "sheet of 2 MB", "200000 styles"])
def test_what_a_thread_keeps_after_a_large_document_stays_small(setup, call):
    assert costs.retained(setup, call) < 4 << 20

