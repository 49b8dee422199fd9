"""The position in a message of unreadable markup counts lines and columns in
the text the caller gave, as an editor shows them, whatever the reading trims
off first and whatever the optimizer removes from the text before reading:
a line ends at a line feed, a carriage return or the pair of both, and a
column is one character. Every call and command that reads a document says
the same."""
import json
import subprocess
import sys

import pytest

import _lirk

MALFORMED = "Could not parse SVG: Malformed XML. "

# Documents that do not read, with white space before the root, and the line
# and column of the fault with the reader's reason.
LEADING = [
    pytest.param("\n\n<svg>\n<g>\n</svg>\n", "5:3 mismatched tag", id="blank lines"),
    pytest.param("\r\n\r\n<svg>\r\n<g>\r\n</svg>", "5:3 mismatched tag", id="crlf"),
    pytest.param("\r\n\r<svg>\r<g>\n</svg>", "5:3 mismatched tag", id="crlf, cr and lf"),
    pytest.param("\u2028\u00a0\u3000 \n\u0085\u3000<svg><g></svg>", "2:13 mismatched tag",
                 id="unicode white space"),
    pytest.param("\n\n<svg>", "3:6 no element found", id="end of the text"),
]

# Documents that do not read, with markup before the fault that the optimizer
# removes first: comments, and (with the preset default) XML declarations
# and document type declarations.
COMMENTS = [
    pytest.param("<svg>\n<!-- one\ntwo\nthree -->\n<g>\n</svg>", "6:3 mismatched tag", id="comment over lines"),
    pytest.param("<svg>\r\n<!-- a\r\nb -->\r\n<g>\r\n</svg>", "5:3 mismatched tag", id="comment, crlf"),
    pytest.param("<svg>\r<!-- a\rb -->\r<g>\r</svg>", "5:3 mismatched tag", id="comment, cr"),
    pytest.param("<svg>\n<!--\n-->&foo;</svg>", "3:4 undefined entity", id="comment before the fault"),
    pytest.param("<svg><text>\u00e9\u20ac\U0001F600</text><!-- \u00e9 --><g></svg>", "1:37 mismatched tag",
                 id="characters of several bytes"),
]
DECLARATIONS = [
    pytest.param('<?xml version="1.0"?><svg><g></svg>', "1:32 mismatched tag", id="xml declaration"),
    pytest.param('<!DOCTYPE svg [\n  <!ELEMENT svg ANY>\n]>\n<svg><g></svg>', "4:11 mismatched tag",
                 id="doctype with a subset"),
]


def value_error(call):
    with pytest.raises(ValueError) as e:
        call()
    return str(e.value)


def json_error(text):
    return json.loads(text)["error"]


# Each call on a document, and what it says of the reader's message m.
CALLS = {
    "optimize_svg": (lambda s: value_error(lambda: _lirk.optimize_svg(s, None)), lambda m: m),
    "optimize_svg multipass": (lambda s: value_error(lambda: _lirk.optimize_svg(s, '{"multipass": true}')),
                               lambda m: m),
    "sanitize_svg": (lambda s: value_error(lambda: _lirk.sanitize_svg(s)), lambda m: m),
    "to_plain_svg": (lambda s: value_error(lambda: _lirk.to_plain_svg(s, None)), lambda m: m),
    "flatten_svg": (lambda s: value_error(lambda: _lirk.flatten_svg(s)), lambda m: m),
    "convert_shapes_svg": (lambda s: value_error(lambda: _lirk.convert_shapes_svg(s, None)), lambda m: m),
    "inline_styles_svg": (lambda s: value_error(lambda: _lirk.inline_styles_svg(s)), lambda m: m),
    "set_viewbox_svg": (lambda s: value_error(lambda: _lirk.set_viewbox_svg(s, "0 0 1 1")), lambda m: m),
    "resize_svg": (lambda s: value_error(lambda: _lirk.resize_svg(s, "1", None)), lambda m: m),
    "fit_viewbox_svg": (lambda s: value_error(lambda: _lirk.fit_viewbox_svg(s)),
                        lambda m: "XML parse error: " + m),
    "get_svg_info_json": (lambda s: json_error(_lirk.get_svg_info_json(s)),
                          lambda m: "XML parse error: " + m.removeprefix("Could not parse SVG: ")),
    "validate_svg_json": (lambda s: json_error(_lirk.validate_svg_json(s, False)),
                          lambda m: "XML parse error: " + m.removeprefix("Could not parse SVG: ")),
    "svg_metrics_json": (lambda s: json_error(_lirk.svg_metrics_json(s, None, 0.01)),
                         lambda m: "XML parse error: " + m),
    "centerline_svg_text": (lambda s: value_error(lambda: _lirk.centerline_svg_text(s, None)),
                            lambda m: "Could not parse SVG input: " + m),
}


# What the calls and commands that read a document after removals remove.
REMOVES = {
    "optimize_svg": COMMENTS + DECLARATIONS,
    "optimize_svg multipass": COMMENTS + DECLARATIONS,
    "sanitize_svg": COMMENTS,
    "to_plain_svg": COMMENTS,
    "opt": COMMENTS + DECLARATIONS,
    "sanitize": COMMENTS,
    "path": COMMENTS + DECLARATIONS,
    "path before": COMMENTS + DECLARATIONS,
}


def cases(names):
    return [pytest.param(name, *doc.values, id=f"{name}: {doc.id}")
            for name in names for doc in LEADING + REMOVES.get(name, [])]


@pytest.mark.parametrize("call, doc, where", cases(CALLS))
def test_calls(call, doc, where):
    run, message = CALLS[call]
    assert run(doc) == message(MALFORMED + where)


# Each command on a file, and what it says of the reader's message m.
COMMANDS = {
    "opt": (["opt"], lambda m: (1, "", m)),
    "info": (["info"], lambda m: (1, "", "XML parse error: " + m.removeprefix("Could not parse SVG: "))),
    "validate": (["validate"],
                 lambda m: (1, "invalid\nerror: XML parse error: " + m.removeprefix("Could not parse SVG: "), "")),
    "sanitize": (["sanitize"], lambda m: (1, "", m)),
    "viewbox": (["viewbox", "--set", "0 0 1 1"], lambda m: (1, "", m)),
    "convert": (["convert"], lambda m: (1, "", "ValueError: " + m)),
    "center": (["center", "--svg-paths", "all"], lambda m: (1, "", "Could not parse SVG input: " + m)),
    "path": (["path", "--lirk"], lambda m: (1, "", m)),
    "path before": (["path", "--lirk", "--lirk-order", "before"], lambda m: (1, "", m)),
}


def file_of(tmp_path, doc):
    path = tmp_path / "doc.svg"
    path.write_bytes(doc.encode())
    return str(path)


@pytest.mark.parametrize("command, doc, where", cases(COMMANDS))
def test_commands(tmp_path, command, doc, where):
    args, outcome = COMMANDS[command]
    assert tuple(_lirk.cli_run([*args, "-i", file_of(tmp_path, doc)])) == outcome(MALFORMED + where)


@pytest.mark.parametrize("doc, where", LEADING)
def test_measure_command(tmp_path, doc, where):
    assert _lirk.cli_run(["measure", "-i", file_of(tmp_path, doc)]) == (
        1, "", "XML parse error: " + MALFORMED + where)


@pytest.mark.parametrize("doc, ops, where", [
    # The rewritten data before the fault is longer, then shorter, than the
    # data the file holds.
    ('<svg>\n<path d="M 0,0 L 1,1"/><path d="M0 0"/><g></svg>', ["translate:1000.5,0"], "2:45"),
    ('<svg><path d="M 0.000,0.000 L 1.000,1.000"/><g></svg>', ["scale:1,1"], "1:50"),
])
def test_path_command_counts_in_the_file_before_its_edits(tmp_path, doc, ops, where):
    args = ["path", "-i", file_of(tmp_path, doc), "--lirk", *(a for op in ops for a in ("--op", op))]
    assert _lirk.cli_run(args) == (1, "", MALFORMED + where + " mismatched tag")


@pytest.mark.parametrize("doc, where", [
    # A comment opener formed where a comment was cut out goes too.
    ("<svg><!<!-- a -->-- b --><g></svg>", "1:31 mismatched tag"),
    # Comments, an XML declaration out of its place and a doctype go, each
    # removal working on what the one before left.
    ('<!-- c1 --><?xml version="1.0"?><!DOCTYPE svg><!-- c2\n--><svg><g></svg>', "2:14 mismatched tag"),
    # Comments side by side, and one directly before the fault.
    ("<!-- x --><!-- y -->\n<!-- z --><svg><!-- w -->&e;</svg>", "2:26 undefined entity"),
])
def test_optimizer_counts_in_the_text_before_its_removals(doc, where):
    assert value_error(lambda: _lirk.optimize_svg(doc, None)) == MALFORMED + where


def test_launcher(tmp_path):
    # The report a user ran into: the optimizer and the info report agree on
    # line 4, where the fault stands.
    path = file_of(tmp_path, '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg">\n<g>\n</svg>\n')
    for command, message in (["opt", MALFORMED], ["info", "XML parse error: Malformed XML. "]):
        p = subprocess.run([sys.executable, "-m", "lirk", command, "-i", path], capture_output=True, timeout=60,
                           stdin=subprocess.DEVNULL)
        assert (p.returncode, p.stdout, p.stderr) == (1, b"", f"{message}4:3 mismatched tag\n".encode())
