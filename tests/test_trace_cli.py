"""The trace and trace2 commands."""
import json

import pytest

import _lirk
from trace_pngs import PLACEHOLDER, SIGNATURE, rgba_png, write

RED = [255, 0, 0, 255]


@pytest.fixture
def red_png(tmp_path):
    return write(tmp_path, rgba_png([RED] * 6, 3, 2))


def run(*args):
    return _lirk.cli_run(list(args))


def test_trace_matches_the_python_function(red_png, tmp_path):
    for word in ("trace", "t"):
        assert run(word, "-i", red_png, "--scale", "2", "--title", "x") == \
            (0, _lirk.trace_png(red_png, '{"scale": 2, "title": "x"}'), "")
    code, out, err = run("trace", "--input", red_png, "--components-json")
    assert (code, err) == (0, "") and out == _lirk.trace_png_components_json(red_png, None)
    target = tmp_path / "out.json"
    assert run("trace", "-i", red_png, "--components-json", "-o", str(target)) == (0, "", "")
    assert target.read_text() == out + "\n"


def test_trace_flags_reach_the_options(tmp_path):
    pixels = [[250, 250, 250, 255], [0, 0, 0, 8], [10, 200, 30, 255], [10, 200, 30, 255]]
    path = write(tmp_path, rgba_png(pixels, 4, 1))
    options = {"mode": "exact", "curve_mode": "exact", "alpha_threshold": 5, "white_threshold": 240,
               "drop_white": True, "quantize": 1, "max_colors": 3, "min_area": 1, "decimals": 1,
               "palette": ["#000000", "0ac81e"]}
    args = ["trace", "-i", path, "--mode", "exact", "--curve-mode", "exact", "--alpha-threshold", "5",
            "--white-threshold", "240", "--drop-white", "--quantize", "1", "--max-colors", "3", "--min-area", "1",
            "--decimals", "1", "--palette", "ff0000", "--palette", " #000000 ,, 0ac81e ,"]
    assert run(*args) == (0, _lirk.trace_png(path, json.dumps(options)), "")


@pytest.mark.parametrize("args,message", [
    (["--alpha-threshold", "256"], "--alpha-threshold must be an integer"),
    (["--white-threshold", "-1"], "--white-threshold must be an integer"),
    (["--quantize", "x"], "--quantize must be an integer"),
    (["--max-colors", "1.5"], "--max-colors must be an integer"),
    (["--min-area", ""], "--min-area must be an integer"),
    (["--decimals", "a"], "--decimals must be an integer"),
    (["--scale", "two"], "--scale must be a number"),
    (["--scale"], "--scale requires a value"),
    (["--bogus"], "unknown option --bogus"),
    (["--compact"], "unknown option --compact"),
    ([], "--input is required"),
    (["--mode", "bad", "-i", "/nonexistent/x.png"], "No such file or directory (os error 2)"),
    (["--scale", "nan"], "--scale must be greater than zero"),
    (["--max-colors", "0"], "--max-colors must be at least 1"),
    (["--curve-mode", "spline"], "--curve-mode must be pixel or exact for lirk trace; use lirk trace2 for fitted tracing"),
    (["--curve-mode", "spline", "--components-json"], "--curve-mode must be pixel or exact for lirk trace components"),
    (["--mode", "bad"], "--mode must be palette, alpha, or exact"),
])
def test_trace_failures(red_png, args, message):
    if "-i" not in args and args != [] and "--bogus" not in args:
        args = ["-i", red_png] + args
    assert run("trace", *args) == (1, "", message)


def test_trace_refuses_a_broken_png(tmp_path):
    path = write(tmp_path, SIGNATURE + b"junk")
    assert run("trace", "-i", path) == (1, "", "PNG is missing IHDR")


def test_trace2_matches_the_python_function(red_png, tmp_path):
    expected = _lirk.trace_image_zorvane(red_png, '{"color_precision": 2, "path_precision": 1}')
    for word in ("trace2", "t2"):
        assert run(word, "-i", red_png, "--color-precision", "2", "--path-precision", "1") == (0, expected, "")
    flags = ["--color-mode", "binary", "--hierarchical", "cutout", "--gradient-step", "3", "--filter-speckle", "0",
             "--curve-mode", "polygon", "--corner-threshold", "1", "--segment-length", "0.5", "--max-iterations", "2",
             "--splice-threshold", "7"]
    assert run("trace2", "-i", red_png, *flags) == (0, _lirk.trace_image_zorvane(red_png, json.dumps({
        "color_mode": "binary", "filter_speckle": 0})), "")
    assert run("trace2", "-i", red_png, "--clustering", "cutout") == run("trace2", "-i", red_png, "--hierarchical", "cutout")


@pytest.mark.parametrize("args,message", [
    (["--color-precision", "0"], "--color-precision must be between 1 and 8"),
    (["--color-mode", "black", "--color-precision", "0"], "--color-mode must be color or binary"),
    (["--clustering", "flat"], "--hierarchical must be stacked or cutout"),
    (["--curve-mode", "bezier"], "--curve-mode must be pixel, polygon, or spline"),
    (["--segment-length", "0"], "--segment-length must be greater than zero"),
    (["--segment-length", "nan"],
     "Invalid Zorvane options JSON: invalid type: null, expected f64 at line 1 column 170"),
    (["--segment-length", "-inf"],
     "Invalid Zorvane options JSON: invalid type: null, expected f64 at line 1 column 170"),
    (["--segment-length", "x"], "--segment-length must be a number"),
    (["--gradient-step", "-1"], "--gradient-step must be an integer"),
    (["--filter-speckle", "a"], "--filter-speckle must be an integer"),
    (["--corner-threshold", "a"], "--corner-threshold must be an integer"),
    (["--max-iterations", "a"], "--max-iterations must be an integer"),
    (["--splice-threshold", "a"], "--splice-threshold must be an integer"),
    (["--path-precision", "a"], "--path-precision must be an integer"),
    (["--clustering"], "--hierarchical requires a value"),
    (["--scale", "2"], "unknown option --scale"),
])
def test_trace2_option_faults_come_before_the_file(tmp_path, args, message):
    assert run("trace2", "-i", str(tmp_path / "missing.png"), *args) == (1, "", message)


def test_trace2_input_and_placeholder(tmp_path):
    assert run("trace2", "--color-precision", "0") == (1, "", "--input is required")
    broken = write(tmp_path, SIGNATURE + b"garbage")
    assert run("trace2", "-i", broken) == (0, PLACEHOLDER, "")
    target = tmp_path / "out.svg"
    assert run("trace2", "-i", broken, "-o", str(target)) == (0, "", "")
    assert target.read_text() == PLACEHOLDER + "\n"
    text = write(tmp_path, b"just text", "t.txt")
    assert run("trace2", "-i", text) == (1, "", "Input is not a PNG file")
    assert run("trace2", "-i", str(tmp_path / "none.png")) == (1, "", "No such file or directory (os error 2)")
    clear = write(tmp_path, rgba_png([[0, 0, 0, 0]] * 4, 2, 2), "clear.png")
    assert run("trace2", "-i", clear) == (1, "", "No visible pixels found")
