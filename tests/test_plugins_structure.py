"""The structural plugins, each run alone: groups, defs, empty containers,
path merging, defs order, id clean-up and id prefixes."""
import json

import pytest

import _lirk

NS = 'xmlns="http://www.w3.org/2000/svg"'


def run(body, name, params=None):
    request = {"name": name} if params is None else {"name": name, "params": params}
    out = _lirk.optimize_svg(f"<svg {NS}>{body}</svg>", json.dumps({"preset": "none", "plugins": [request]}))
    head, tail = f"<svg {NS}>", "</svg>"
    if out == f"<svg {NS}/>":
        return ""
    assert out.startswith(head) and out.endswith(tail), out
    return out[len(head):-len(tail)]


@pytest.mark.parametrize("body, expected", [
    ('<g><g><path d="M0 0"/></g></g>', '<path d="M0 0"/>'),
    ('<g><path d="M0 0"/>t<!--c--><g><rect/></g></g><rect/>', '<path d="M0 0"/>t<!-- c --><rect/><rect/>'),
    ('<g id="a"><path/></g>', '<g id="a"><path/></g>'),
    ('<g class="c"><g><path/></g></g>', '<g class="c"><path/></g>'),
    ('<g/>', ''),
    ('<a><g xmlns:x="urn:x"><x:p/></g></a>', '<a><x:p xmlns:x="urn:x"/></a>'),
])
def test_collapse_groups(body, expected):
    assert run(body, "collapseGroups") == expected


def test_collapse_groups_keeps_a_bare_root_group():
    out = _lirk.optimize_svg("<g><g><p/></g></g>", json.dumps({"preset": "none", "plugins": [{"name": "collapseGroups"}]}))
    assert out == "<g><p/></g>"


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
    assert run(body, name) == (body if expected is None else expected)
    if name == "removeEmptyContainers":
        assert run("<g>" * DEEP + "</g>" * DEEP, name) == ""


@pytest.mark.parametrize("body, expected", [
    ("<defs><linearGradient/></defs>", ""),
    ('<defs><linearGradient id="a"/></defs>', '<defs><linearGradient id="a"/></defs>'),
    ('<defs><style>.a{}</style><rect id="r"/></defs>', '<defs><rect id="r"/></defs>'),
    ('<defs><g><rect id="inner"/></g></defs>', ""),
    ('<defs>text<!--c--></defs><g><defs id="d"><path/></defs></g>', "<g/>"),
    ('<defs id="o"><defs id="i"><path/></defs></defs>', ""),
    ('<g><rect/></g>', '<g><rect/></g>'),
])
def test_remove_useless_defs(body, expected):
    assert run(body, "removeUselessDefs") == expected


@pytest.mark.parametrize("body, expected", [
    ('<clipPath id="c" clip-rule="evenodd"/><pattern id="p"> </pattern><use href="#c"/>', '<use href="#c"/>'),
    ("<g><![CDATA[text]]></g><mask><!--c--></mask>", ""),
    ("<g>x</g>", "<g>x</g>"),
    ("<g><g><g/></g></g><symbol><marker/></symbol>", ""),
    ("<g><rect/><g/></g>", "<g><rect/></g>"),
    ("<switch/><text/>", "<switch/><text/>"),
])
def test_remove_empty_containers(body, expected):
    assert run(body, "removeEmptyContainers") == expected


@pytest.mark.parametrize("body, expected", [
    ('<path fill="red" d="M0 0"/><path d="M1 1" fill="red"/><path fill="red" d="M2 2"/>',
     '<path fill="red" d="M0 0 M1 1 M2 2"/>'),
    # The joined text is trimmed at both ends; spaces inside stay.
    ('<path d=" M0 0"/><path d="M1 1"/><path d=" M2 2 "/>', '<path d="M0 0 M1 1  M2 2"/>'),
    ('<path fill="red" d="M0 0"/><path fill="blue" d="M1 1"/>', '<path fill="red" d="M0 0"/><path fill="blue" d="M1 1"/>'),
    ('<path d="M0 0"/><!--c--><path d="M1 1"/>', '<path d="M0 0"/><!-- c --><path d="M1 1"/>'),
    ('<path d="M0 0"/><path/>', '<path d="M0 0"/><path/>'),
    ('<path d="M0 0"/><rect/><path d="M1 1"/>', '<path d="M0 0"/><rect/><path d="M1 1"/>'),
    ('<path d="M0 0"/><path d="M1 1"><title>t</title></path>', '<path d="M0 0 M1 1"/>'),
    ('<path d=""/><path d=" "/>', '<path d=""/>'),
    ('<g><path a="1" b="2" d="M0 0"/><path b="2" a="1" d="M1 1"/></g>', '<g><path a="1" b="2" d="M0 0 M1 1"/></g>'),
])
def test_merge_paths(body, expected):
    assert run(body, "mergePaths") == expected


@pytest.mark.parametrize("body, expected", [
    ('<defs><rect id="b"/><linearGradient id="a"/><linearGradient/></defs>',
     '<defs><linearGradient/><linearGradient id="a"/><rect id="b"/></defs>'),
    ('<defs><z/><y/><!--c--><b id="2"/><b id="1"/><a/></defs>', '<defs><y/><z/><!-- c --><a/><b id="1"/><b id="2"/></defs>'),
    ('<g><z/><a/></g><defs><g><z/><a/></g></defs>', '<g><z/><a/></g><defs><g><z/><a/></g></defs>'),
    ('<defs><b id="x"/><a id="x"/><b/></defs>', '<defs><a id="x"/><b/><b id="x"/></defs>'),
])
def test_sort_defs_children(body, expected):
    assert run(body, "sortDefsChildren") == expected


@pytest.mark.parametrize("name", ["cleanupIds", "cleanupIDs"])
def test_cleanup_ids(name):
    body = ('<defs><linearGradient id="g"/><path id="p"/><path id="s"/><path id="gone"/><path id="f"/></defs>'
            '<rect fill="url(#g)"/><use href="#p"/><style>#s{fill:red}</style><path fill="#fff" class="c"/>')
    assert run(body, name) == (
        '<defs><linearGradient id="g"/><path id="p"/><path id="s"/><path/><path id="f"/></defs>'
        '<rect fill="url(#g)"/><use href="#p"/><style>#s{fill:red}</style><path fill="#fff" class="c"/>')


def test_cleanup_ids_reads_the_document_before_removing():
    # a refers to b from an element that loses its own id; both decided on one text.
    assert run('<use id="a" href="#b"/><path id="b"/><path id="a2"/>', "cleanupIds") == (
        '<use href="#b"/><path id="b"/><path/>')
    assert run('<path id="x" fill="url(&quot;#x&quot;)"/>', "cleanupIds") == '<path id="x" fill="url(&quot;#x&quot;)"/>'


@pytest.mark.parametrize("params, expected", [
    (None, '<path id="prefixa"/><use href="#prefixa" fill="url(#prefixa)" mask="url(prefixa)"/><style>#a{}</style>'),
    ({"prefix": "p-"}, '<path id="p-a"/><use href="#p-a" fill="url(#p-a)" mask="url(p-a)"/><style>#a{}</style>'),
    ({"prefix": 3}, '<path id="prefixa"/><use href="#prefixa" fill="url(#prefixa)" mask="url(prefixa)"/><style>#a{}</style>'),
    ([1], '<path id="prefixa"/><use href="#prefixa" fill="url(#prefixa)" mask="url(prefixa)"/><style>#a{}</style>'),
])
def test_prefix_ids(params, expected):
    body = '<path id="a"/><use href="#a" fill="url(#a)" mask="url(a)"/><style>#a{}</style>'
    assert run(body, "prefixIds", params) == expected


def test_prefix_ids_references():
    # Every place gets the prefix once; unknown ids and a document without ids stay.
    body = '<a id="x"/><a id="xy"/><b k="#x #xy #z #x" u="url(x) url(xy) url(x" href="#x"/>'
    assert run(body, "prefixIds", {"prefix": "x"}) == (
        '<a id="xx"/><a id="xxy"/><b k="#xx #xxy #z #xx" u="url(xx) url(xxy) url(x" href="#xx"/>')
    assert run('<use href="#a"/>', "prefixIds") == '<use href="#a"/>'
