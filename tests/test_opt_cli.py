"""The opt and plugins commands and the --lirk optimizer flags."""
import json

import pytest

import _lirk
from svgcases import SVG_NS
DOC = '<?xml version="1.0"?>\n<!--c-->\n<svg width="2">\n  <text>x</text>\n</svg>\n'
OUT = f'<svg width="2" xmlns="{SVG_NS}"><text>x</text></svg>'


@pytest.fixture
def svg_file(tmp_path):
    path = tmp_path / "in.svg"
    path.write_text(DOC, encoding="utf-8")
    return str(path)


def opt(*args):
    return _lirk.cli_run(["opt", *args])


def test_plugin_list():
    names = json.loads(_lirk.builtin_plugins_json())
    expected = "\n".join(f"{n}\tplugin" for n in names)
    assert _lirk.cli_run(["plugins"]) == (0, expected, "")
    assert _lirk.cli_run(["l"]) == (0, expected, "")
    assert len(names) == 57
    # The list needs no input, ignores --output and comes before other checks.
    assert opt("--lirk-list-plugins") == (0, expected, "")
    assert opt("-i", "/no/such.svg", "--lirk-preset", "bad", "--lirk-list-plugins") == (0, expected, "")


def test_list_plugins_writes_no_file(tmp_path):
    target = tmp_path / "out.svg"
    assert opt("--lirk-list-plugins", "-o", str(target))[0] == 0
    assert not target.exists()


def test_optimizes_a_file(svg_file, tmp_path):
    assert opt("-i", svg_file) == (0, OUT, "")
    assert opt("--input", svg_file, "--lirk", "--lirk-order", "before") == (0, OUT, "")
    target = tmp_path / "out.svg"
    assert opt("-i", svg_file, "-o", str(target)) == (0, "", "")
    assert target.read_text(encoding="utf-8") == OUT + "\n"
    assert opt("-i", svg_file, "--output", str(target), "--lirk-final-newline") == (0, "", "")
    assert target.read_text(encoding="utf-8") == OUT + "\n"


@pytest.mark.parametrize("flags, expected", [
    (["--lirk-preset", "none"], OUT),
    (["--lirk-disable", "removeComments", "--lirk-disable", "sortAttrs"], OUT),
    (["--lirk-pretty", "--lirk-indent", "1"], f'<svg width="2" xmlns="{SVG_NS}">\n <text>x</text>\n</svg>'),
    (["--lirk-pretty", "--lirk-indent", "+03", "--lirk-eol", "crlf", "--lirk-final-newline"],
     f'<svg width="2" xmlns="{SVG_NS}">\r\n   <text>x</text>\r\n</svg>\n'),
    (["--lirk-datauri", "unenc", "--lirk-multipass"], "data:image/svg+xml," + OUT),
    # Without a viewBox the width is the document's size and stays.
    (["--lirk-plugin", "removeDimensions", "--lirk-plugin", "addClassesToSVGElement:{\"class\": \"a:b\"}"],
     f'<svg width="2" xmlns="{SVG_NS}" class="a:b"><text>x</text></svg>'),
    (["--lirk-plugin", 'addAttributesToSVGElement: {"k": "v"} ', "--lirk-plugin", "removeXMLNS"],
     '<svg width="2" k="v"><text>x</text></svg>'),
    (["--lirk-precision", "100", "--lirk-config", "no/such/file.json"], OUT),
    (["--lirk-preset", "bad", "--lirk-preset", "default"], OUT),
])
def test_flags(svg_file, flags, expected):
    assert opt("-i", svg_file, *flags) == (0, expected, "")


@pytest.mark.parametrize("flags, message", [
    ([], "--input is required"),
    (["--lirk-preset", "none"], "--input is required"),
    (["--bogus"], "unknown option --bogus"),
    (["-i", "x.svg", "--lirk-bogus"], "unknown option --lirk-bogus"),
    (["--lirk-config"], "--lirk-config requires a value"),
    (["--lirk-plugin"], "--lirk-plugin requires a value"),
    (["--lirk-precision", "abc"], "--lirk-precision must be an integer"),
    (["--lirk-precision", "-1"], "--lirk-precision must be an integer"),
    (["--lirk-indent", "2.0"], "--lirk-indent must be an integer"),
    (["--lirk-plugin", "x:[1]"], "Plugin params for x must be a JSON object"),
    (["--lirk-plugin", ":5"], "Plugin params for  must be a JSON object"),
    (["--lirk-plugin", "x:"], "Invalid JSON params for plugin x: EOF while parsing a value at line 1 column 0"),
    (["--lirk-plugin", "x:{} y"], "Invalid JSON params for plugin x: trailing characters at line 1 column 4"),
])
def test_flag_faults(flags, message):
    assert opt(*flags) == (1, "", message)


def test_optimizer_faults(svg_file, tmp_path):
    # The file is read first, then the optimizer checks its options.
    assert opt("-i", str(tmp_path / "missing.svg"), "--lirk-preset", "bad") == (
        1, "", "No such file or directory (os error 2)")
    assert opt("-i", svg_file, "--lirk-preset", "bad") == (1, "", "--lirk-preset must be default or none")
    assert opt("-i", svg_file, "--lirk-datauri", "BASE64") == (1, "", "--lirk-datauri must be base64, enc, or unenc")
    assert opt("-i", svg_file, "--lirk-plugin", "removeUnknown") == (1, "", "Unknown LIRK plugin: removeUnknown")
    # The command line passes its precision on uncapped, so the limit shows.
    assert opt("-i", svg_file, "--lirk-precision", "70000") == (
        1, "", "--lirk-precision must be at most 65535, got 70000")
    assert opt("-i", svg_file, "--lirk-indent", "2000") == (1, "", "--lirk-indent must be at most 1024, got 2000")
    broken = tmp_path / "broken.svg"
    broken.write_text("<svg><g></svg>", encoding="utf-8")
    assert opt("-i", str(broken)) == (1, "", "Could not parse SVG: Malformed XML. 1:11 mismatched tag")
