"""One table of CSS texts that every reader of CSS text is held against.

Each row is a style sheet (sometimes two, or one in pieces) with a place in
it where a reader's own rule stands, and says which readers read the rule
there. Every reader is a plugin asking its own question of the sheets, told
by the output it gives: inlining applies a simple rule, cleanupIds keeps the
ids a selector tests, prefixIds renames the id a selector names,
collapseGroups keeps a group that a selector may match through, mergePaths
keeps apart the paths that a rule strokes, removeUselessDefs keeps what a
url() names, removeHiddenElems keeps what a sheet may show and
convertStyleToAttrs keeps in the style what a sheet declares. A style
attribute is read by the same lexer: where a row has a style text,
convertStyleToAttrs says whether its declaration is read.

Readers that err towards keeping (a url() or a declaration in a comment still
counts for them) read more than CSS does; none reads less, and so none
changes what is drawn.
"""
import re

import pytest

from svgcases import optimize

READERS = ["inline", "cleanupIds", "prefixIds", "collapse", "merge", "defs", "hidden", "attrs"]
SHEET_READERS = " ".join(READERS)
EVERY = SHEET_READERS + " style"


def sheets(template, rule):
    """The template's markup with the rule in its place, split after its
    first two bytes ({head}{tail}) so that a row can put the two in pieces."""
    return template.replace("{head}", rule[:2]).replace("{tail}", rule[2:])


def inline(markup):
    out = optimize(f'<svg><style>{markup}</style><rect class="a"/></svg>', ["inlineStyles"])
    return 'class="a" style="fill:green"' in out


def cleanup_ids(markup):
    return 'id="a"' in optimize(f'<svg><style>{markup}</style><rect id="a"/></svg>', ["cleanupIds"])


def prefix_ids(markup):
    out = optimize(f'<svg><style>{markup}</style><rect id="a"/></svg>', [("prefixIds", {"prefix": "p"})])
    assert 'id="pa"' in out
    return "#pa" in re.sub(r"<rect.*", "", out)


def collapse(markup):
    return "<g>" in optimize(f"<svg><style>{markup}</style><g><rect/></g></svg>", ["collapseGroups"])


def merge(markup):
    out = optimize(f'<svg><style>{markup}</style><path d="M0 0h1"/><path d="M0 2h1"/></svg>', ["mergePaths"])
    return out.count("<path") == 2


def defs(markup):
    doc = f'<svg><style>{markup}</style><defs><g><linearGradient id="a"/></g></defs><rect/></svg>'
    return "linearGradient" in optimize(doc, ["removeUselessDefs"])


def hidden(markup):
    return "<rect" in optimize(f'<svg><style>{markup}</style><rect display="none"/></svg>', ["removeHiddenElems"])


def attrs(markup):
    out = optimize(f'<svg><style>{markup}</style><rect style="stroke:red"/></svg>', ["convertStyleToAttrs"])
    return 'style="stroke:red"' in out


# Each reader with its rule, which the sheet may or may not let it read.
RULES = {
    "inline": (".a{fill:green}", inline),
    "cleanupIds": ("[id]{fill:green}", cleanup_ids),
    "prefixIds": ("#a{fill:green}", prefix_ids),
    "collapse": ("g > rect{fill:green}", collapse),
    "merge": ("path{stroke:green}", merge),
    "defs": ("rect{fill:url(#a)}", defs),
    "hidden": ("rect{display:inline}", hidden),
    "attrs": ("rect{stroke:green}", attrs),
}

# The sheet around each reader's rule, the style text around the declaration
# fill:green (None where a style attribute has no such thing), and the
# readers that read the rule there ("style": the declaration is read in the
# style text).
ROWS = [
    # Comments: "/*" to the first "*/" after it, so that "/*/" opens one and
    # the next "/*/" closes it.
    ("{head}{tail}", "{decl}", EVERY),
    ("/* c */ {head}{tail} /* c */", "/* c */ {decl}; /* c */", EVERY),
    ("/*/ {head}{tail} /*/", "/*/ {decl} /*/", "defs hidden"),
    ("/*/ x /*/ {head}{tail}", "/*/ x /*/ {decl}", EVERY),
    ("/* a /*/ {head}{tail}", "/* a /*/ {decl}", EVERY),
    ("/* open {head}{tail}", "/* open {decl}", "merge defs hidden"),
    ("{head}{tail} /* open", "{decl}; /* open", EVERY),
    # Quotes: braces, semicolons and comment marks inside them are text, an
    # escaped quote goes on with the string, a line feed ends one left open.
    ('.q{content:"}/*"} {head}{tail}', 'content:"}/*";{decl}', EVERY),
    (".q{content:'x\\'} {head}{tail}'}", "content:'x\\';{decl}'", "merge defs hidden attrs"),
    ('.q{content:"x\n} {head}{tail}', 'content:"x\n;{decl}', EVERY),
    ('.q{content:"open {head}{tail}', 'content:"open;{decl}', "merge defs hidden"),
    # Escapes: an escaped brace closes no block, an escaped semicolon ends no
    # declaration.
    (".q{a:\\}} {head}{tail}", "a:\\;{decl}", SHEET_READERS),
    # Parentheses: a brace or a semicolon inside them is text.
    (".q{fill:url(x{)} {head}{tail}", "fill:url(x;);{decl}", EVERY),
    # Blocks: a rule inside a block left open is a declaration of it; a "}"
    # that closes no block stands in the next rule's selector.
    (".q{fill:red {head}{tail}", None, "cleanupIds collapse merge defs hidden attrs"),
    ("{head}{tail} .q{fill:red", None, SHEET_READERS),
    ("} {head}{tail}", None, "cleanupIds prefixIds collapse merge defs hidden attrs"),
    # At-rules: those whose blocks hold rules, nested too; one that styles
    # nothing; ones that no list names, which CSS drops.
    ("@media screen{@supports (fill:red){{head}{tail}}}", None, "cleanupIds prefixIds collapse merge defs hidden attrs"),
    ("@font-face{{head}{tail}}", None, "cleanupIds collapse merge defs hidden"),
    ("@frob{{head}{tail}}", None, "cleanupIds collapse merge defs hidden attrs"),
    ("@mediax{{head}{tail}}", None, "cleanupIds collapse merge defs hidden attrs"),
    # A sheet of a text and CDATA pieces is read whole.
    ("{head}<![CDATA[{tail}]]>", None, SHEET_READERS),
    ("<![CDATA[/*]]>*/ {head}{tail}", None, SHEET_READERS),
    # Each style element is a sheet of its own: what one leaves open ends
    # with it.
    ("/* open</style><style>{head}{tail}", None, SHEET_READERS),
    ('.q{content:"open</style><style>{head}{tail}', None, SHEET_READERS),
    (".q{mask:url(x</style><style>{head}{tail}", None, SHEET_READERS),
    ("@media x</style><style>{head}{tail}", None, SHEET_READERS),
]


@pytest.mark.parametrize("reader", READERS)
@pytest.mark.parametrize("template, style, readers", ROWS)
def test_every_reader_reads_a_sheet_as_css_does(template, style, readers, reader):
    rule, read = RULES[reader]
    assert read(sheets(template, rule)) == (reader in readers.split())


@pytest.mark.parametrize("template, style, readers", [row for row in ROWS if row[1] is not None])
def test_a_style_attribute_is_read_by_the_same_rules(template, style, readers):
    # convertStyleToAttrs makes the declaration fill:green, where it reads
    # one, an attribute.
    value = style.replace("{decl}", "fill:green").replace('"', "&quot;").replace("\n", "&#10;")
    out = optimize(f'<svg><rect style="{value}"/></svg>', ["convertStyleToAttrs"])
    assert (' fill="green"' in out) == ("style" in readers.split())
