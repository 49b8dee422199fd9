"""Reading SVG text into the document tree and writing it back.

The tree is reached through optimize_svg with the preset "none" and no
plugins, which only reads and writes (and gives an svg root without a default
namespace the SVG one)."""
import os
import resource
import subprocess
import sys

import pytest

import _lirk
from costs import python
from svgcases import SVG_NS, optimize, run_plugin, value_error
NONE = '{"preset": "none"}'
PRETTY = '{"preset": "none", "pretty": true}'
MANY = "".join(f' a{i}="{i}"' for i in range(18))


def rt(text, options=NONE):
    return _lirk.optimize_svg(text, options)


def parse_error(text):
    return value_error(rt, text)


@pytest.mark.parametrize("text, message", [
    ("", "1:1 no element found"),
    (" \n\t\u3000", "2:3 no element found"),
    ("<svg>", "1:6 no element found"),
    ("<svg><g></svg>", "1:11 mismatched tag"),
    ("hello", "1:1 syntax error"),
    ('<svg a="1" a="2"/>', "1:12 duplicate attribute"),
    ("<svg>\n  <g>\n   <x:y/></g></svg>", "3:4 unbound prefix"),
    ("<svg>&foo;</svg>", "1:6 undefined entity"),
    ("<svg>&#1;</svg>", "1:6 reference to invalid character number"),
    # Expat skips unknown entities silently when an external subset is named;
    # here they are faults, in content and in attribute values alike.
    ('<!DOCTYPE svg SYSTEM "x.dtd"><svg>&foo;</svg>', "1:35 undefined entity"),
    ('<!DOCTYPE svg SYSTEM "x.dtd"><svg a="&foo;"/>', "1:30 undefined entity"),
    ('<!DOCTYPE svg SYSTEM "x.dtd"><svg><g a="&foo;"/></svg>', "1:35 undefined entity"),
    ('<!DOCTYPE svg [<!ENTITY % p "">%p;]><svg a="&foo;"/>', "1:37 undefined entity"),
    ('<?xml version="1.0"?>\n<!-- c -->\n<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "x.dtd">\n<svg>\n<g a="&foo;"/></svg>',
     "5:1 undefined entity"),
    # Without a document type declaration expat finds them itself.
    ('<!-- <!DOCTYPE --><svg a="&foo;"/>', "1:19 undefined entity"),
])
def test_parse_faults(text, message):
    assert parse_error(text) == "Could not parse SVG: Malformed XML. " + message


def test_entity_bomb_is_refused():
    levels = ['<!ENTITY l0 "lol">'] + [
        f'<!ENTITY l{i} "{("&l%d;" % (i - 1)) * 10}">' for i in range(1, 10)]
    dtd = "<!DOCTYPE svg [" + "".join(levels) + "]>"
    for body in ("<svg>&l9;</svg>", '<svg a="&l9;"/>'):
        message = parse_error(dtd + body)
        assert message.startswith("Could not parse SVG: Malformed XML. 1:")
        assert message.endswith("limit on input amplification factor (from DTD and entities) breached")


def test_external_entities_are_never_fetched(tmp_path):
    secret = tmp_path / "secret.txt"
    secret.write_text("SECRET")
    doc = f'<!DOCTYPE svg [<!ENTITY x SYSTEM "file://{secret}">]><svg>&x;</svg>'
    assert "SECRET" not in rt(doc)


def test_internal_entities_are_expanded():
    doc = ('<!DOCTYPE svg [<!ENTITY ns "http://www.w3.org/2000/svg">]>'
           '<svg xmlns="&ns;" a="&ns;">&ns;</svg>')
    assert rt(doc) == f'<svg xmlns="{SVG_NS}" a="{SVG_NS}">{SVG_NS}</svg>'


def test_deep_nesting_reads_writes_and_frees():
    n = 100_000
    doc = "<svg>" + "<g>" * n + "</g>" * n + "</svg>"
    out = rt(doc)
    assert out == f'<svg xmlns="{SVG_NS}">' + "<g>" * (n - 1) + "<g/>" + "</g>" * (n - 1) + "</svg>"
    # Pretty output of such a tree would grow with the square of its depth.
    with pytest.raises(ValueError) as e:
        rt(doc, PRETTY)
    assert str(e.value) == "Could not serialize SVG: pretty output would need more than 67108864 bytes of indentation"
    assert rt(doc, '{"preset": "none", "pretty": true, "indent": 0}').count("\n") == 2 * n


def test_many_namespace_scopes():
    n = 20_000
    doc = "<svg>" + "".join(f'<g xmlns:p{i}="u{i}">' for i in range(n)) + "</g>" * n + "</svg>"
    assert rt(doc) == doc.replace("<svg>", f'<svg xmlns="{SVG_NS}">', 1).replace(f'"u{n - 1}"></g>', f'"u{n - 1}"/>')


def test_many_prefixes_in_one_tag():
    # Linear in the prefixes of one tag: 200000 attributes, each of a prefix
    # of its own (a list of every prefix the tag uses, searched for each
    # name, would take minutes).
    code = """if True:
        import _lirk
        n = 200_000
        decls = "".join(f' xmlns:p{i}="u{i}"' for i in range(n))
        ordered = "".join(f' xmlns:p{i}="u{i}"' for i in sorted(range(n), key=lambda i: f"p{i}"))
        names = "".join(f' p{i}:a="{i}"' for i in range(n))
        out = _lirk.optimize_svg(f"<svg{decls}{names}/>", '{"preset": "none"}')
        print(out == f'<svg{ordered}{names} xmlns="%s"/>')
    """ % SVG_NS
    p = python(["-c", code], timeout=60)
    assert (p.returncode, p.stdout, p.stderr) == (0, b"True\n", b"")


def test_deep_trees_are_freed_without_recursion():
    # On a stack of 1 MiB, a chain of 40000 elements that each declare a
    # prefix, and so a chain of 40000 namespace scopes, is read, written and
    # freed.
    code = """if True:
        import _lirk
        n = 40_000
        doc = "<svg>" + "".join(f'<g xmlns:p{i}="u">' for i in range(n)) + "</g>" * n + "</svg>"
        print(_lirk.optimize_svg(doc, '{"preset": "none"}').count("<g "))
    """
    p = python(["-c", code], limits=[(resource.RLIMIT_STACK, 1 << 20)])
    assert (p.returncode, p.stdout, p.stderr) == (0, b"40000\n", b"")


def test_each_document_draws_its_own_hash_salt():
    # The reader keeps its parser between documents, but the salt of the
    # parser's hash tables is drawn from the system for every document: a
    # process forked after reading one does not go on with its parent's
    # salts. With EXPAT_ENTROPY_DEBUG set, the parser reports each salt drawn.
    code = """if True:
        import os, _lirk
        doc, options = "<svg><g/></svg>", '{"preset": "none"}'
        _lirk.optimize_svg(doc, options)
        pid = os.fork()
        _lirk.optimize_svg(doc, options)
        if pid == 0:
            os._exit(0)
        os.waitpid(pid, 0)
    """
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), EXPAT_ENTROPY_DEBUG="1")
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, env=env, timeout=120,
                       stdin=subprocess.DEVNULL)
    salts = [line.split("-->")[1].split()[0] for line in p.stderr.decode().splitlines() if "Entropy:" in line]
    assert p.returncode == 0
    assert len(salts) == 3 and len(set(salts)) == 3, p.stderr


def test_many_declarations_in_force_at_one_element():
    # Linear in the declarations in force: a root that makes them all, and a
    # path that collapseGroups lifts out of groups that make one each.
    n = 20_000
    decls = "".join(f' xmlns:p{i}="u{i}"' for i in reversed(range(n)))
    ordered = "".join(f' xmlns:p{i}="u{i}"' for i in sorted(range(n), key=lambda i: f"p{i}"))
    assert rt(f"<svg{decls}/>") == f'<svg{ordered} xmlns="{SVG_NS}"/>'
    nested = "<svg>" + "".join(f'<g xmlns:p{i}="u{i}">' for i in range(n)) + "<path/>" + "</g>" * n + "</svg>"
    assert run_plugin(nested, "collapseGroups") == f'<svg xmlns="{SVG_NS}"><path{ordered}/></svg>'


@pytest.mark.parametrize("text, expected", [
    # Declarations and the document type go; the default namespace comes first.
    ('<?xml version="1.0"?><!DOCTYPE svg><svg xmlns="http://www.w3.org/2000/svg"><rect></rect></svg>',
     '<svg xmlns="http://www.w3.org/2000/svg"><rect/></svg>'),
    # An attribute's prefix is dropped, the declaration stays on the root.
    ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">'
     '<use xlink:href="#a"/></svg>',
     '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><use href="#a"/></svg>'),
    # An attribute of another namespace keeps its prefix and is never merged
    # with one of its local name; so does one in the SVG namespace.
    ('<svg xmlns:x="u" href="1" id="i" x:href="2"/>', '<svg xmlns:x="u" href="1" id="i" x:href="2" xmlns="%s"/>' % SVG_NS),
    ('<svg xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" version="1.1" inkscape:version="0.46"/>',
     '<svg xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" version="1.1" inkscape:version="0.46" '
     'xmlns="%s"/>' % SVG_NS),
    ('<svg xmlns="%s" xmlns:s="%s" width="1" s:width="2"/>' % (SVG_NS, SVG_NS),
     '<svg xmlns="%s" xmlns:s="%s" width="1" s:width="2"/>' % (SVG_NS, SVG_NS)),
    # Of href and xlink:href (with any prefix), href wins in its own place.
    ('<svg xmlns:xlink="http://www.w3.org/1999/xlink"><use xlink:href="#a" x="1" href="#b"/>'
     '<use href="#b" x="1" xlink:href="#a"/><use xlink:href="#a" xlink:title="t" title="u"/></svg>',
     '<svg xmlns:xlink="http://www.w3.org/1999/xlink" xmlns="%s"><use x="1" href="#b"/><use href="#b" x="1"/>'
     '<use href="#a" title="u"/></svg>' % SVG_NS),
    ('<svg xmlns:l="http://www.w3.org/1999/xlink"><use l:href="#a" href="#b"/></svg>',
     '<svg xmlns:l="http://www.w3.org/1999/xlink" xmlns="%s"><use href="#b"/></svg>' % SVG_NS),
    # The same in a tag of many attributes (read through an index).
    ('<svg xmlns:l="http://www.w3.org/1999/xlink"><use l:href="#a"%s href="#b" l:title="t" title="u"/></svg>' % MANY,
     '<svg xmlns:l="http://www.w3.org/1999/xlink" xmlns="%s"><use%s href="#b" title="u"/></svg>' % (SVG_NS, MANY)),
    # Any XLink attribute, not only href, meets a plain one of its local name
    # read after it, and other prefixes meet neither; in few attributes and
    # in many.
    ('<svg xmlns:l="http://www.w3.org/1999/xlink" xmlns:p="u"><use l:title="t" p:title="p" x="1" title="u"/>'
     '<use l:title="t"%s p:title="p" title="u" p:x="1"/></svg>' % MANY,
     '<svg xmlns:l="http://www.w3.org/1999/xlink" xmlns:p="u" xmlns="%s"><use title="u" p:title="p" x="1"/>'
     '<use title="u"%s p:title="p" p:x="1"/></svg>' % (SVG_NS, MANY)),
    # XML white space between tags goes...
    ("<svg>\n <g> <a/>\t</g>\r\n</svg>", '<svg xmlns="%s"><g><a/></g></svg>' % SVG_NS),
    # Other white space stays in the tree; compact writing drops it between tags.
    ("<svg><a/>\u00a0<b/></svg>", '<svg xmlns="%s"><a/><b/></svg>' % SVG_NS),
    ("<svg><a/> \u00a0 x<b/></svg>", '<svg xmlns="%s"><a/> \u00a0 x<b/></svg>' % SVG_NS),
    # Pieces of character data and references merge before the white-space test.
    ("<svg>a &amp; &#x20; <![CDATA[x]]>  b</svg>", '<svg xmlns="%s">a &amp;   <![CDATA[x]]>  b</svg>' % SVG_NS),
    ("<svg><g>&#32;&#x9;</g></svg>", '<svg xmlns="%s"><g/></svg>' % SVG_NS),
    # Escapes of attribute values and text.
    ('<svg a="x&#10;y&#9;z&#13;&apos;&quot;&lt;&gt;&amp;">\'"&gt;&lt;&amp;</svg>',
     '<svg a="x&#xA;y\tz&#xD;&apos;&quot;&lt;&gt;&amp;" xmlns="%s">\'"&gt;&lt;&amp;</svg>' % SVG_NS),
    # Comments, CDATA and processing instructions; the clean-up acts inside them.
    ("<svg><![CDATA[ a<b ]]> <!-- />--> <?pi  data ?><?pi?><!---->x</svg>",
     '<svg xmlns="%s"><![CDATA[ a<b ]]><!--/> --><?pi data ?><?pi?><!--  -->x</svg>' % SVG_NS),
    ("<svg><!--\tx--><!--y\n--></svg>", '<svg xmlns="%s"><!--\tx --><!-- y\n--></svg>' % SVG_NS),
    # ...but never joins an instruction's target to its data.
    ("<svg><?pi />d?></svg>", '<svg xmlns="%s"><?pi />d?></svg>' % SVG_NS),
    # Only the first top-level element counts; what follows it is not read.
    ("<svg/><g/>", '<svg xmlns="%s"/>' % SVG_NS),
    ("<svg/>junk<<", '<svg xmlns="%s"/>' % SVG_NS),
    # The text is trimmed of Unicode white space; a byte-order mark is fine.
    ("\u2003\n<svg/>\u00a0", '<svg xmlns="%s"/>' % SVG_NS),
    ("\ufeff<svg/>", '<svg xmlns="%s"/>' % SVG_NS),
    # The text is UTF-8 whatever the declaration says.
    ('<?xml version="1.0" encoding="ISO-8859-1"?><svg>\u00e9</svg>', '<svg xmlns="%s">\u00e9</svg>' % SVG_NS),
    # Attribute defaults of the internal subset apply.
    ('<!DOCTYPE svg [ <!ATTLIST svg foo CDATA "d"> ]><svg/>', '<svg foo="d" xmlns="%s"/>' % SVG_NS),
    # A root other than svg gets no namespace.
    ("<g><path/></g>", "<g><path/></g>"),
])
def test_compact_round_trip(text, expected):
    assert rt(text) == expected


@pytest.mark.parametrize("text, expected", [
    # Inside text content white space is a glyph: the reader keeps it and the
    # compact clean-up leaves it, at any depth, Unicode white space included.
    ("<svg><text><tspan>a</tspan> <tspan>b</tspan></text></svg>",
     '<svg xmlns="%s"><text><tspan>a</tspan> <tspan>b</tspan></text></svg>' % SVG_NS),
    ("<text>\n <a><tspan>a</tspan>\u00a0<tspan>b</tspan></a> <![CDATA[c]]></text>",
     "<text>\n <a><tspan>a</tspan>\u00a0<tspan>b</tspan></a> <![CDATA[c]]></text>"),
    ("<text><textPath> <tspan>a</tspan>\t</textPath></text>", "<text><textPath> <tspan>a</tspan>\t</textPath></text>"),
    # ...and nowhere else.
    ("<g> <text>a</text> <g>\u00a0<rect/></g> </g>", "<g><text>a</text><g><rect/></g></g>"),
    # Attributes of the XML namespace keep their prefix.
    ('<svg xml:space="preserve" space="x" xml:lang="en"><text xml:space="default"> a </text></svg>',
     '<svg xml:space="preserve" space="x" xml:lang="en" xmlns="%s"><text xml:space="default"> a </text></svg>'
     % SVG_NS),
    # A style sheet instruction before the root stays in front of it; the rest goes.
    ('<?xml version="1.0"?>\n<!--c--><?xml-stylesheet type="text/css" href="s.css"?><?other x?>\n'
     '<?xml-stylesheet href="t.css"?><svg/>',
     '<?xml-stylesheet type="text/css" href="s.css"?><?xml-stylesheet href="t.css"?><svg xmlns="%s"/>' % SVG_NS),
])
def test_drawn_content_survives(text, expected):
    out = rt(text)
    assert out == expected
    assert rt(out).endswith(out[out.index(">"):])  # read again, only the root's declaration moves


def test_style_sheet_instruction_in_pretty_output():
    assert rt('<?xml-stylesheet href="s.css"?><g><a/></g>', PRETTY) == (
        '<?xml-stylesheet href="s.css"?>\n<g>\n  <a />\n</g>')


@pytest.mark.parametrize("text, expected", [
    # A prefix redeclared deeper is declared where it changes, and again
    # where the earlier binding comes back in force.
    ('<svg xmlns="%s" xmlns:x="u1"><g xmlns:x="u2"><x:a/></g><g xmlns:x="u1"><x:b/></g></svg>' % SVG_NS,
     '<svg xmlns="%s" xmlns:x="u1"><g xmlns:x="u2"><x:a/></g><g><x:b/></g></svg>' % SVG_NS),
    ('<svg xmlns:x="u1"><g xmlns:x="u2"><g xmlns:x="u1"><x:b/></g></g></svg>',
     '<svg xmlns:x="u1" xmlns="%s"><g xmlns:x="u2"><g xmlns:x="u1"><x:b/></g></g></svg>' % SVG_NS),
    # An element keeps its prefix.
    ('<s:svg xmlns:s="%s"><s:rect/></s:svg>' % SVG_NS,
     '<s:svg xmlns:s="%s" xmlns="%s"><s:rect/></s:svg>' % (SVG_NS, SVG_NS)),
    # A foreign default namespace below the root.
    ('<svg xmlns="%s"><foreignObject><div xmlns="http://www.w3.org/1999/xhtml"><p/></div></foreignObject></svg>'
     % SVG_NS,
     '<svg xmlns="%s"><foreignObject><div xmlns="http://www.w3.org/1999/xhtml"><p/></div></foreignObject></svg>'
     % SVG_NS),
    # An empty default namespace is never declared; reserved prefixes never are.
    ('<svg xmlns="%s"><g xmlns=""><a/></g></svg>' % SVG_NS, '<svg xmlns="%s"><g><a/></g></svg>' % SVG_NS),
    ('<svg xmlns:xml="http://www.w3.org/XML/1998/namespace" xml:space="preserve"/>',
     '<svg xml:space="preserve" xmlns="%s"/>' % SVG_NS),
    # URIs are escaped like attribute values, so the output stays readable.
    ('<a xmlns="u&quot;&lt;"/>', '<a xmlns="u&quot;&lt;"/>'),
])
def test_namespace_declarations(text, expected):
    out = rt(text)
    assert out == expected
    rt(out)  # and the output reads back


def test_pretty_layout():
    doc = "<svg><g><path/></g><text>Hi</text></svg>"
    assert rt(doc, PRETTY) == (f'<svg xmlns="{SVG_NS}">\n  <g>\n    <path />\n  </g>\n'
                               "  <text>Hi</text>\n</svg>")
    assert rt(doc, '{"preset": "none", "pretty": true, "indent": 0}') == (
        f'<svg xmlns="{SVG_NS}">\n<g>\n<path />\n</g>\n<text>Hi</text>\n</svg>')
    # Inside text content a line break would be drawn as a space: none is added.
    assert rt("<text>Hi<tspan>x</tspan></text>", PRETTY) == "<text>Hi<tspan>x</tspan></text>"
    assert rt("<g><text><tspan>a</tspan><tspan>b</tspan></text></g>", PRETTY) == (
        "<g>\n  <text><tspan>a</tspan><tspan>b</tspan></text>\n</g>")
    # Markup after text follows it on the line; the end tag then gets a line.
    assert rt("<g>Hi<a/></g>", PRETTY) == "<g>Hi<a />\n</g>"
    # A CDATA section never gets a line break before it; comments and
    # processing instructions are markup.
    assert rt("<g><a/><![CDATA[c]]><!--m--><?p d?></g>", PRETTY) == (
        "<g>\n  <a /><![CDATA[c]]><!-- m -->\n  <?p d?>\n</g>")
    # Pretty output keeps white space that compact output removes.
    assert rt("<g><a/>\u00a0<b/></g>", PRETTY) == "<g>\n  <a />\u00a0<b />\n</g>"
    assert rt("<g><!-- a /> b --></g>", PRETTY) == "<g>\n  <!-- a /> b -->\n</g>"


@pytest.mark.parametrize("params, message", [
    ({"1a": "v"}, 'attribute name "1a" is not an XML name'),
    ({"a b": "v"}, 'attribute name "a b" is not an XML name'),
    ({"a:b:c": "v"}, 'attribute name "a:b:c" is not an XML name'),
    ({":a": "v"}, 'attribute name ":a" is not an XML name'),
    ({"\u0301x": "v"}, 'attribute name "\u0301x" is not an XML name'),
    # Names the reader refuses: letters of later Unicode versions, characters
    # beyond U+FFFF, a name character that cannot start a name.
    ({"a\u0132": "v"}, 'attribute name "a\u0132" is not an XML name'),
    ({"a\U00010000": "v"}, 'attribute name "a\U00010000" is not an XML name'),
    ({"\u00b7": "v"}, 'attribute name "\u00b7" is not an XML name'),
    # Prefixes and declarations the reader refuses.
    ({"x:y": "v"}, 'attribute name "x:y" uses the undeclared prefix "x"'),
    ({"xmlns:x": "u", "x:a": "1", "y:a": "2"}, 'attribute name "y:a" uses the undeclared prefix "y"'),
    ({"xmlns:a": "u", "xmlns:b": "u", "a:x": "1", "b:x": "2"}, 'attributes "a:x" and "b:x" are one attribute'),
    # Past the eight prefixes a tag lists: a ninth and a tenth bound to one
    # namespace, a tenth not bound.
    ({**{f"xmlns:p{i}": f"u{min(i, 8)}" for i in range(10)}, **{f"p{i}:x": "1" for i in range(10)}},
     'attributes "p8:x" and "p9:x" are one attribute'),
    ({**{f"xmlns:p{i}": f"u{i}" for i in range(9)}, **{f"p{i}:x": "1" for i in range(10)}},
     'attribute name "p9:x" uses the undeclared prefix "p9"'),
    ({"xmlns:x": ""}, 'the prefix "x" cannot be undeclared'),
    ({"xmlns:xmlns": "u"}, 'the prefix "xmlns" cannot be declared'),
    ({"xmlns:xml": "u"}, 'the prefix "xml" cannot be bound to "u"'),
    ({"xmlns:x": "http://www.w3.org/2000/xmlns/"}, 'the prefix "x" cannot be bound to "http://www.w3.org/2000/xmlns/"'),
    ({"xmlns": "http://www.w3.org/XML/1998/namespace"},
     'the default namespace cannot be bound to "http://www.w3.org/XML/1998/namespace"'),
    ({"a": "\u0001"}, "the character U+0001 cannot be written in XML"),
    ({"a": "\uffff"}, "the character U+FFFF cannot be written in XML"),
])
def test_writer_refuses_what_xml_cannot_hold(params, message):
    assert value_error(run_plugin, "<svg/>", "addAttributesToSVGElement", params) == (
        "Could not serialize SVG: " + message)


@pytest.mark.parametrize("params", [
    {"xml:lang": "en"}, {"xmlns:x": "u", "x:a": "1"}, {"xmlns:xml": "http://www.w3.org/XML/1998/namespace"},
    {"xmlns:a": "u", "xmlns:b": "v", "a:x": "1", "b:x": "2"}, {"a\u00e9\u00b7": "1"}, {"xmlns:p": "u", "p:\u0e01": "1"},
])
def test_what_the_writer_takes_reads_back(params):
    out = run_plugin("<svg/>", "addAttributesToSVGElement", params)
    for key, value in params.items():
        assert f' {key}="{value}"' in out
    assert rt(out)


def test_escaping_at_every_offset():
    import random
    rnd = random.Random(7)
    pieces = ["a", "&", "<", ">", '"', "'", "\t", "\n", "\r", "\u00e9", "\ud7ff", "\ue000", "\ufffd", "0123456789abcdef"]
    attr = {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;", "\n": "&#xA;", "\r": "&#xD;"}
    for _ in range(200):
        value = "".join(rnd.choice(pieces) for _ in range(rnd.randrange(1, 60)))
        text = "".join(f"&#{ord(c)};" for c in value)
        out = run_plugin(f"<svg><text>{text}</text></svg>", "addAttributesToSVGElement", {"a": value})
        escaped_text = value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        assert out == (f'<svg xmlns="{SVG_NS}" a="{"".join(attr.get(c, c) for c in value)}">'
                       f"<text>{escaped_text}</text></svg>")
    for n in range(40):
        for bad, name in [("\x01", "U+0001"), ("\x1f", "U+001F"), ("\uffff", "U+FFFF"), ("\ufffe", "U+FFFE")]:
            params = {"a": "x" * n + bad + "y" * 20}
            assert value_error(run_plugin, "<svg/>", "addAttributesToSVGElement", params) == (
                f"Could not serialize SVG: the character {name} cannot be written in XML")


@pytest.mark.parametrize("declared, added, twice", [
    ("ab", "ab", True), ("ab", "ac", False),
    # Names longer than seven bytes that differ only after them, or not at all.
    ("abcdefgh", "abcdefgh", True), ("abcdefgh", "abcdefgi", False), ("abcdefgh", "abcdefghi", False),
    # Names that differ only between their first and last eight bytes.
    ("abXdefghijk", "abXdefghijk", True), ("abXdefghijk", "abYdefghijk", False),
])
def test_declaration_written_twice(declared, added, twice):
    doc = f'<svg xmlns:{declared}="u"/>'
    params = {f"xmlns:{added}": "v"}
    if twice:
        assert value_error(run_plugin, doc, "addAttributesToSVGElement", params) == (
            f'Could not serialize SVG: attribute "xmlns:{added}" written twice in one tag')
    else:
        assert run_plugin(doc, "addAttributesToSVGElement", params) == (
            f'<svg xmlns:{declared}="u" xmlns="{SVG_NS}" xmlns:{added}="v"/>')


@pytest.mark.parametrize("others", [0, 20])
def test_a_repeated_name_is_named_alike_among_many(others):
    # Two names written twice, the later in byte order repeated first, and
    # two pairs of names that are one attribute, the pair later in byte
    # order first: the first repeat is named, however many other names the
    # tag holds.
    add = lambda params: ("addAttributesToSVGElement", params)
    padding = " ".join(f'p{i}="1"' for i in range(others))
    doc = f'<svg xmlns:b="u1" xmlns:a="u2" {padding}/>'
    assert value_error(optimize, doc, [add({"xmlns:b": "v"}), add({"xmlns:a": "w"})]) == (
        'Could not serialize SVG: attribute "xmlns:b" written twice in one tag')
    params = {**{f"xmlns:{p}": "u" for p in "abcd"}, "a:y": "1", "b:y": "2", "c:x": "3", "d:x": "4",
              **{f"xmlns:q{i}": f"w{i}" for i in range(others)}, **{f"q{i}:z": "1" for i in range(others)}}
    assert value_error(optimize, "<svg/>", [add(params)]) == (
        'Could not serialize SVG: attributes "a:y" and "b:y" are one attribute')


def test_writer_refuses_an_attribute_written_twice():
    # The root declares the default namespace and a plugin adds the attribute xmlns.
    options = '{"preset": "none", "plugins": [{"name": "addAttributesToSVGElement", "params": {"xmlns": "v"}}]}'
    with pytest.raises(ValueError) as e:
        rt('<svg xmlns="u"/>', options)
    assert str(e.value) == 'Could not serialize SVG: attribute "xmlns" written twice in one tag'
    # Without a declaration of its own the xmlns attribute is replaced in place.
    assert rt("<svg/>", options) == '<svg xmlns="v"/>'
    assert rt("<svg/>", options.replace('"xmlns"', '"\u00e9"')) == f'<svg xmlns="{SVG_NS}" \u00e9="v"/>'
