import pytest

import _lirk
from svgcases import RECT, RECT_D, STYLE


def ok(*args):
    code, out, err = _lirk.cli_run(["center", *args])
    assert (code, err) == (0, "")
    return out


def bad(*args):
    code, out, err = _lirk.cli_run(["center", *args])
    assert (code, out) == (1, "")
    return err


def test_emit_forms():
    assert ok("--path", RECT, "--emit", "d") in RECT_D
    assert ok("--path", RECT) in {f'<path style="{STYLE}" d="{d}"/>' for d in RECT_D}
    assert ok("--path", RECT, "--emit", "svg") in {
        f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 101 11"><path style="{STYLE}" d="{d}"/></svg>'
        for d in RECT_D
    }
    styled = ok("--path", RECT, "--linecap", 'a"b', "--linejoin", "bevel", "--stroke-width", "3", "--decimals", "1")
    assert styled.startswith(
        '<path style="fill: none; stroke-linecap: a&quot;b; stroke-width: 3px; stroke-linejoin: bevel;" d="M'
    )


def test_alias():
    code, out, err = _lirk.cli_run(["c", "--path", RECT, "--emit", "d"])
    assert code == 0 and out in RECT_D


def test_path_wins_over_input(tmp_path):
    assert ok("--path", RECT, "--emit", "d", "--input", str(tmp_path / "missing.svg")) in RECT_D


def test_input_files(tmp_path):
    raw = tmp_path / "outline.txt"
    raw.write_text("\n  " + RECT + "  \n")
    assert ok("-i", str(raw), "--emit", "d") in RECT_D
    svg = tmp_path / "in.svg"
    # The first d attribute is found by a byte scan, inside a comment too.
    svg.write_text(f'<svg xmlns="http://www.w3.org/2000/svg"><!-- d="{RECT}" --><path d="M0 0 B"/></svg>')
    assert ok("-i", str(svg), "--emit", "d") in RECT_D
    assert ok("-i", str(svg), "--emit", "d", "--svg-paths", "ALL") in RECT_D
    assert bad("-i", str(svg), "--svg-paths", "all") == "Unsupported path command: B"
    assert ok("-i", str(svg), "--svg-paths", "all", "--keep-failed", "--emit", "d").endswith(
        '\n  <path d="M0 0 B" fill="black"/>\n</svg>'
    )
    none = tmp_path / "none.svg"
    none.write_text("<svg><g/></svg>")
    # Without a d attribute the whole text is read as path data ("s" and "v" are commands).
    assert bad("-i", str(none)) == "Unsupported path command: g"
    assert bad("-i", str(none), "--svg-paths", "all") == "No path elements found in SVG input"
    out = tmp_path / "out.svg"
    assert ok("--path", RECT, "--emit", "d", "-o", str(out)) == ""
    assert out.read_text().rstrip("\n") in RECT_D


@pytest.mark.parametrize(
    "args, message",
    [
        ([], "Provide exactly one of --path or --input"),
        (["--bogus"], "unknown option --bogus"),
        (["--path"], "--path requires a value"),
        (["--scale", "x"], "--scale must be a number"),
        (["--max-size", "-1"], "--max-size must be an integer"),
        (["--curve-samples", "1.5"], "--curve-samples must be an integer"),
        (["--simplify", ""], "--simplify must be a number"),
        (["--min-length", "a"], "--min-length must be a number"),
        (["--decimals", "x"], "--decimals must be an integer"),
        (["--bridge-gap", "1,5"], "--bridge-gap must be a number"),
        (["--path", RECT, "--mode", "Longest"], "--mode must be longest or all"),
        (["--path", RECT, "--fill-rule", "nonzero"], "Only evenodd fill rule is supported"),
        (["--path", RECT, "--scale", "0"], "--scale must be greater than zero"),
        (["--path", RECT, "--stroke-width", "AUTO"], "--stroke-width must be a number or 'auto'"),
    ],
)
def test_failures(args, message):
    assert bad(*args) == message


def test_missing_input_file(tmp_path):
    assert bad("-i", str(tmp_path / "missing")) == "No such file or directory (os error 2)"


def test_switches_and_numbers():
    assert ok("--path", RECT, "--emit", "d", "--polyline", "--simplify", "0").count(" L") == 179
    assert ok("--path", RECT, "--emit", "d", "--scale", "4", "--max-size", "0") in {
        "M5.125 4.875 L94.875 4.875", "M94.875 4.875 L5.125 4.875"}
    bars = "M0 0 L40 0 L40 4 L0 4 Z M44 0 L80 0 L80 4 L44 4 Z"
    assert ok("--path", bars, "--emit", "d", "--mode", "all", "--bridge-gap", "9") == "M2.25 1.75 L77.75 1.75"
    assert ok("--path", bars, "--emit", "d", "--min-length", "0", "--curve-samples", "0").count("M") == 1
