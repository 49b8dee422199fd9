"""The path command: raw path data, d attributes inside SVG text, selections,
operations, the optimizer road and output files."""
import re

import pytest

import _lirk


def path_cmd(*args):
    return _lirk.cli_run(["path", *args])


@pytest.fixture
def write(tmp_path):
    def make(text, name="in.svg"):
        p = tmp_path / name
        p.write_bytes(text.encode("utf-8"))
        return str(p)
    return make


@pytest.mark.parametrize("args, out", [
    (["--path", "M0 0 L10 10", "--op", "translate:2,-1"], "M2 -1 L12 9"),
    (["--path", "  M0 0 L10 10\n", "--op", "scale:2,2", "--op", "translate:1,1"], "M1 1 L21 21"),
    (["--path", "M0 0 L0.125 0.5", "--decimals", "2"], "M0 0 L0.13 0.5"),
    (["--path", "M0 0 L0.5 -0.5", "--minify"], "M0 0L.5-.5"),
    (["--path", "M0 0 L5 5", "--op", "relative"], "m0 0 l5 5"),
    (["--path", "M0 0 L0 0 L10 0", "--op", "optimize"], "M0 0 H10"),
    (["p", "--path", "M1 1"], "M1 1"),
    # radii whose squares overflow: the translated arc is its chord
    (["--path", "M0 0 A1e308 1e308 0 0 1 1 1", "--op", "translate:0,0"], "M0 0 C0.3333 0.3333 0.6667 0.6667 1 1"),
])
def test_raw_path_data(args, out):
    if args[0] == "p":
        assert _lirk.cli_run(args) == (0, out, "")
    else:
        assert path_cmd(*args) == (0, out, "")


@pytest.mark.parametrize("args, err", [
    (["--path", "M0 0", "--input", "/no/such/file.svg"], "Use either --path or --input, not both"),
    ([], "Provide --path or --input"),
    (["--decimals", "x", "--path", "M0 0"], "--decimals must be an integer"),
    (["--decimals", "-1", "--path", "M0 0"], "--decimals must be an integer"),
    (["--path", "M0 0", "--bogus"], "unknown option --bogus"),
    (["--path", "M0 0", "--op"], "--op requires a value"),
    (["--path", "M0 0 L1 1", "--op", "Scale:1,1"], "Unknown operation: Scale"),
    (["--path", "M0 0 L1 1", "--op", "translate:1,1", "--op", "rotate:90"],
     "rotate:90 requires 3 comma-separated numbers"),
    (["--path", "0 0"], "Path data must begin with a command"),
    (["--path", "M0 0", "--lirk", "--lirk-datauri", "base64"],
     "--lirk-datauri cannot be used when optimizing raw path d data"),
    (["--path", "M0 0", "--lirk", "--lirk-order", "before", "--lirk-datauri", "enc"],
     "--lirk-datauri cannot be used when optimizing raw path d data"),
])
def test_refusals(args, err):
    assert path_cmd(*args) == (1, "", err)


def test_optimizer_order():
    # any order other than before and after edits without optimizing
    assert path_cmd("--path", "M0 0 L1 1", "--lirk", "--lirk-order", "never", "--lirk-datauri", "x") == (
        0, "M0 0 L1 1", "")
    # without --lirk the optimizer flags are read but nothing runs
    assert path_cmd("--path", "M0 0 L1 1", "--lirk-datauri", "x") == (0, "M0 0 L1 1", "")


def test_raw_path_goes_through_a_minimal_document():
    path = "M0 0 L10 0 L10 10 L0 0 Z"
    doc = f'<svg xmlns="http://www.w3.org/2000/svg"><path d="{path}"/></svg>'
    expected = re.search(r' d="([^"]*)"', _lirk.optimize_svg(doc, None)).group(1)
    assert path_cmd("--path", path, "--lirk") == (0, expected, "")
    # Before the editing, the optimized data is read again and printed by the path command.
    reprinted = path_cmd("--path", expected)
    assert path_cmd("--path", path, "--lirk", "--lirk-order", "before") == reprinted


def test_path_data_file_is_trimmed(write):
    name = write("\n\n  M0 0 L1 1  \n\n", "raw.txt")
    assert path_cmd("--input", name, "--op", "translate:1,0", "--select", "9") == (0, "M1 0 L2 1", "")


SVG = """<svg xmlns="http://www.w3.org/2000/svg">
  <!-- a comment d="M9 9" -->
  <path id="a" d = 'M0 0 L5 5'/>
  <path data-d="M1 1" d="M10 10 L20 20"/>
</svg>
"""


def test_svg_without_operations_comes_back_byte_for_byte(write):
    name = write(SVG)
    assert path_cmd("--input", name, "--decimals", "0", "--minify") == (0, SVG, "")


def test_svg_attributes_are_rewritten_in_place(write):
    name = write(SVG)
    code, out, err = path_cmd("--input", name, "--op", "translate:1,1")
    assert (code, err) == (0, "")
    assert out == SVG.replace('d="M9 9"', 'd="M10 10"').replace("d = 'M0 0 L5 5'", "d='M1 1 L6 6'").replace(
        'data-d="M1 1"', 'data-d="M2 2"').replace('d="M10 10 L20 20"', 'd="M11 11 L21 21"')


@pytest.mark.parametrize("select, edited", [
    ("1", [1]), ("0,,2", [0, 2]), ("3,", [3]), (" 2 , 2 ", [2]), ("+1", [1]), ("all", [0, 1, 2, 3]),
])
def test_selection(write, select, edited):
    name = write(SVG)
    out = path_cmd("--input", name, "--select", select, "--op", "scale:2,2")[1]
    values = re.findall(r'(?<![A-Za-z0-9])d\s*=\s*["\']([^"\']*)', out)
    originals = ["M9 9", "M0 0 L5 5", "M1 1", "M10 10 L20 20"]
    doubled = ["M18 18", "M0 0 L10 10", "M2 2", "M20 20 L40 40"]
    assert values == [doubled[i] if i in edited else originals[i] for i in range(4)]


@pytest.mark.parametrize("select, err", [
    ("1a", "select index must be a non-negative integer: 1a"),
    ("0, -1", "select index must be a non-negative integer: -1"),
    ("4", "select index 4 is out of range; file has 4 path d attributes"),
    ("99999999999999999999999", "select index must be a non-negative integer: 99999999999999999999999"),
])
def test_selection_refusals(write, select, err):
    name = write(SVG)
    assert path_cmd("--input", name, "--select", select) == (1, "", err)


def test_svg_without_d_attributes(write):
    text = '<svg xmlns="http://www.w3.org/2000/svg"><rect width="1"/></svg>'
    name = write(text)
    assert path_cmd("--input", name) == (0, text, "")
    assert path_cmd("--input", name, "--op", "reverse") == (1, "", "No path d attributes found in SVG input")
    assert path_cmd("--input", name, "--select", "0") == (
        1, "", "select index 0 is out of range; file has 0 path d attributes")


def test_markup_test_is_case_insensitive(write):
    name = write("<PATH D='x' d='M0 0'/>")
    assert path_cmd("--input", name, "--op", "translate:1,1") == (0, "<PATH D='x' d='M1 1'/>", "")
    gradient = write("<linearGradient d='M0 0'/>", "g.svg")
    assert path_cmd("--input", gradient, "--op", "translate:1,1")[1] == "<linearGradient d='M1 1'/>"


def test_scan_skips_unclosed_quotes_and_other_names(write):
    name = write('<svg><path id="d" d=\'M0 0"/><path dd="M3 3" d="M5 5"/></svg>')
    assert path_cmd("--input", name, "--op", "translate:1,0") == (
        0, '<svg><path id="d" d=\'M0 0"/><path dd="M3 3" d="M6 5"/></svg>', "")


def test_first_failing_attribute_ends_the_command(write, tmp_path):
    name = write('<svg><path d="M0 0"/><path d="0 0"/><path d="M1 2 3"/></svg>')
    target = tmp_path / "out.svg"
    target.write_text("old")
    assert path_cmd("--input", name, "--op", "translate:1,0", "-o", str(target)) == (
        1, "", "Path data must begin with a command")
    assert target.read_text() == "old"


def test_output_file(tmp_path):
    target = tmp_path / "out.txt"
    assert path_cmd("--path", "M0 0 L10 10", "--op", "translate:2,-1", "--output", str(target)) == (0, "", "")
    assert target.read_text() == "M2 -1 L12 9\n"


def test_svg_optimized_after_editing(write):
    name = write(SVG)
    edited = path_cmd("--input", name, "--op", "translate:1,1")[1]
    assert path_cmd("--input", name, "--op", "translate:1,1", "--lirk") == (
        0, _lirk.optimize_svg(edited, None), "")


def test_missing_input_file():
    code, out, err = path_cmd("--input", "/no/such/dir/x.svg")
    assert (code, out) == (1, "") and err.endswith("(os error 2)")


def test_list_plugins_comes_first():
    # before the input checks: no --path or --input is needed
    assert path_cmd("--lirk-list-plugins") == _lirk.cli_run(["plugins"])
