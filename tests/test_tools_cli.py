"""The sanitize, viewbox and convert commands."""
import pytest

import _lirk
from svgcases import PARSE_ERROR, SVG_NS

DOC = '<svg width="100" height="50"><rect x="10" y="20" width="30" height="40"/></svg>'
RECT = '<rect x="10" y="20" width="30" height="40"/>'


@pytest.fixture
def files(tmp_path):
    def make(text):
        path = tmp_path / "in.svg"
        path.write_text(text, encoding="utf-8")
        return str(path)
    return make


@pytest.mark.parametrize("word", ["sanitize", "s", "viewbox", "b", "convert", "x"])
def test_flag_errors_before_reading(word):
    assert _lirk.cli_run([word]) == (1, "", "--input is required")
    assert _lirk.cli_run([word, "--bogus"]) == (1, "", "unknown option --bogus")
    assert _lirk.cli_run([word, "--precision", "1.5"]) == (1, "", "--precision must be an integer")
    assert _lirk.cli_run([word, "--precision", "-1", "-i", "x"]) == (1, "", "--precision must be an integer")
    # Above the printer's limit, named by the flag the user gave.
    assert _lirk.cli_run([word, "--precision", "65536", "-i", "x"]) == (
        1, "", "--precision must be at most 65535, got 65536")
    assert _lirk.cli_run([word, "-i"]) == (1, "", "--input requires a value")
    code, out, err = _lirk.cli_run([word, "-i", "/no/such/file.svg"])
    assert (code, out) == (1, "") and err.endswith("(os error 2)")


def test_sanitize(files, tmp_path):
    src = files('<svg><!--x--><path d="M0 0"/></svg>')
    expected = f'<svg xmlns="{SVG_NS}"><path d="M0 0"/></svg>'
    flags = ["--remove-external-refs", "--disallow-data-images", "--remove-styles", "--remove-raster-images"]
    assert _lirk.cli_run(["sanitize", "-i", src]) == (0, expected, "")
    assert _lirk.cli_run(["s", "--input", src, "--precision", "2", *flags]) == (0, expected, "")
    target = tmp_path / "out.svg"
    assert _lirk.cli_run(["sanitize", "-i", src, "-o", str(target)]) == (0, "", "")
    assert target.read_text(encoding="utf-8") == expected + "\n"
    # Sanitizing fails with the bare message.
    assert _lirk.cli_run(["sanitize", "-i", files("<x")]) == (1, "", PARSE_ERROR)


@pytest.mark.parametrize("flags, root", [
    (["--set", "0,0,10,5"], '<svg width="100" height="50" viewBox="0 0 10 5">'),
    (["--set", "0 0 1.23456 5", "--precision", "1", "--remove-dimensions"], '<svg viewBox="0 0 1.2 5">'),
    (["--set", "0 0 10 5", "--padding", "3"], '<svg width="100" height="50" viewBox="0 0 10 5">'),
    (["--fit-content", "--padding", "5"], '<svg width="100" height="50" viewBox="5 15 40 50">'),
    (["--fit-content", "--set", "1 2 3 4", "--remove-dimensions"], '<svg viewBox="10 20 30 40">'),
    (["--set", "0 0 10 5", "--width", "20"], '<svg width="20" height="50" viewBox="0 0 10 5">'),
    (["--width", "20.00000001"], '<svg width="20" height="50" viewBox="0 0 100 50">'),
    (["--height", "1e1"], '<svg width="100" height="10" viewBox="0 0 100 50">'),
    (["--width", "2em", "--height", "3em", "--width", "4em"], '<svg width="4em" height="3em" viewBox="0 0 100 50">'),
])
def test_viewbox(files, flags, root):
    assert _lirk.cli_run(["viewbox", "-i", files(DOC), *flags]) == (0, root + RECT + "</svg>", "")


@pytest.mark.parametrize("doc, flags, message", [
    (DOC, [], "Provide --set, --fit-content, --width, or --height"),
    (DOC, ["--padding", "2"], "Provide --set, --fit-content, --width, or --height"),
    (DOC, ["--remove-dimensions"], "--remove-dimensions requires --set or --fit-content"),
    (DOC, ["--remove-dimensions", "--width", "5"], "--remove-dimensions requires --set or --fit-content"),
    (DOC, ["--set", "0 0 1"], "viewBox requires four numbers: min-x min-y width height"),
    (DOC, ["--set", "0 0 1 -1"], "viewBox width and height must be non-negative"),
    ("<g/>", ["--set", "0 0 1 1"], "Root element is not <svg>"),
    ("<g/>", ["--width", "1"], "ValueError: Root element is not <svg>"),
    ("<x", ["--set", "0 0 1 1"], PARSE_ERROR),
    ("<x", ["--height", "1"], "ValueError: " + PARSE_ERROR),
    ("<x", ["--fit-content"], "ValueError: XML parse error: " + PARSE_ERROR),
    ("<svg><g/></svg>", ["--fit-content", "--width", "1"],
     "ValueError: Cannot fit viewBox: SVG has no measurable geometry"),
])
def test_viewbox_failures(files, doc, flags, message):
    assert _lirk.cli_run(["b", "-i", files(doc), *flags]) == (1, "", message)


@pytest.mark.parametrize("flags, message", [
    (["--padding", "abc"], "--padding must be a number"),
    (["--padding"], "--padding requires a value"),
    (["--set"], "--set requires a value"),
])
def test_viewbox_flag_errors(flags, message):
    assert _lirk.cli_run(["viewbox", *flags]) == (1, "", message)


def test_viewbox_failure_writes_no_file(files, tmp_path):
    target = tmp_path / "out.svg"
    assert _lirk.cli_run(["viewbox", "-i", files(DOC), "--set", "1", "-o", str(target)])[0] == 1
    assert not target.exists()
    assert _lirk.cli_run(["viewbox", "-i", files(DOC), "--set", "0 0 1 1", "-o", str(target)]) == (0, "", "")
    assert target.read_text(encoding="utf-8").endswith("</svg>\n")


# On an unreadable document the final conversion shows which tool ran: plain
# conversion fails bare, shape conversion and flattening as a ValueError.
# The sanitize step (bare) and the style step (ValueError) come first.
@pytest.mark.parametrize("flags, message", [
    ([], "ValueError: " + PARSE_ERROR),
    (["--shapes-to-paths"], "ValueError: " + PARSE_ERROR),
    (["--to-plain"], PARSE_ERROR),
    (["--to-plain", "--shapes-to-paths"], "ValueError: " + PARSE_ERROR),
    (["--flatten-groups"], "ValueError: " + PARSE_ERROR),
    (["--sanitize"], PARSE_ERROR),
    (["--all"], PARSE_ERROR),
    (["--inline-styles", "--to-plain"], "ValueError: " + PARSE_ERROR),
])
def test_convert_failure_kinds(files, flags, message):
    assert _lirk.cli_run(["convert", "-i", files("<x"), *flags]) == (1, "", message)


@pytest.mark.parametrize("flags", [[], ["--all"], ["--to-plain"], ["--sanitize"], ["--inline-styles"],
                                   ["--flatten-transforms", "--precision", "3"]])
def test_convert(files, flags):
    src = files('<?xml version="1.0"?>\n<svg>\n <path d="M0 0"/>\n</svg>\n')
    expected = f'<svg xmlns="{SVG_NS}"><path d="M0 0"/></svg>'
    assert _lirk.cli_run(["x", "-i", src, *flags]) == (0, expected, "")
