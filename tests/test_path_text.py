"""Reading path data and printing it back."""
import json
import math
import random

import pytest

import _lirk
from _lirk import parse_path_json, path_to_absolute, path_to_relative
from svgcases import NS, run_plugin


def items(path):
    return [(i["command"], i["args"]) for i in json.loads(parse_path_json(path))]


def test_command_items_compact_text():
    assert parse_path_json("M0 0 L1 2 Z") == (
        '[{"args":[0.0,0.0],"command":"M","index":0},'
        '{"args":[1.0,2.0],"command":"L","index":1},'
        '{"args":[],"command":"Z","index":2}]'
    )


def test_command_items_arc_flags_are_floats_and_nonfinite_is_null():
    assert parse_path_json("M0 0 A5 6 30 1 0 10 0") == (
        '[{"args":[0.0,0.0],"command":"M","index":0},'
        '{"args":[5.0,6.0,30.0,1.0,0.0,10.0,0.0],"command":"A","index":1}]'
    )
    # 1e400 overflows to infinity; a relative step from it gives NaN
    assert json.loads(parse_path_json("M1e400 0 l-1e400 0")) == [
        {"args": [None, 0.0], "command": "M", "index": 0}, {"args": [None, 0.0], "command": "L", "index": 1}]


@pytest.mark.parametrize("path, expected", [
    ("L1 1", [("L", [1.0, 1.0])]),
    ("z", [("Z", [])]),
    ("m1 1 2 2", [("M", [1.0, 1.0]), ("L", [3.0, 3.0])]),
    ("M1 2 z m1 1", [("M", [1.0, 2.0]), ("Z", []), ("M", [2.0, 3.0])]),
    ("M0 0 C L2 2", [("M", [0.0, 0.0]), ("L", [2.0, 2.0])]),
    ("M0 0 C", [("M", [0.0, 0.0])]),
    ("M0 0 C1 1 2 2 3 3 S5 5 6 6",
     [("M", [0.0, 0.0]), ("C", [1.0, 1.0, 2.0, 2.0, 3.0, 3.0]), ("C", [4.0, 4.0, 5.0, 5.0, 6.0, 6.0])]),
    ("M0 0 L1 1 S2 2 3 3", [("M", [0.0, 0.0]), ("L", [1.0, 1.0]), ("C", [1.0, 1.0, 2.0, 2.0, 3.0, 3.0])]),
    ("M0 0 Q1 1 2 2 T4 4", [("M", [0.0, 0.0]), ("Q", [1.0, 1.0, 2.0, 2.0]), ("Q", [3.0, 3.0, 4.0, 4.0])]),
    ("M0 0 Q1 1 2 2 L3 3 T4 4", [("M", [0.0, 0.0]), ("Q", [1.0, 1.0, 2.0, 2.0]), ("L", [3.0, 3.0]),
                                 ("Q", [3.0, 3.0, 4.0, 4.0])]),
    # a command that reads no group keeps the reflection state
    ("M0 0 C1 1 2 2 3 3 Q S5 5 6 6",
     [("M", [0.0, 0.0]), ("C", [1.0, 1.0, 2.0, 2.0, 3.0, 3.0]), ("C", [4.0, 4.0, 5.0, 5.0, 6.0, 6.0])]),
    ("M0 0 A-5 -5 0 1 0 10 0", [("M", [0.0, 0.0]), ("A", [5.0, 5.0, 0.0, 1.0, 0.0, 10.0, 0.0])]),
    ("M0 0 a5 5 0 11 10 0", [("M", [0.0, 0.0]), ("A", [5.0, 5.0, 0.0, 1.0, 1.0, 10.0, 0.0])]),
    ("M1 1 h2 v3 H0 V0", [("M", [1.0, 1.0]), ("L", [3.0, 1.0]), ("L", [3.0, 4.0]), ("L", [0.0, 4.0]),
                          ("L", [0.0, 0.0])]),
    ("M1 1 c1 1 2 2 3 3 s1 1 2 2 q1 0 2 0 t2 0",
     [("M", [1.0, 1.0]), ("C", [2.0, 2.0, 3.0, 3.0, 4.0, 4.0]), ("C", [5.0, 5.0, 5.0, 5.0, 6.0, 6.0]),
      ("Q", [7.0, 6.0, 8.0, 6.0]), ("Q", [9.0, 6.0, 10.0, 6.0])]),
    ("M1e1-2.5.5.5", [("M", [10.0, -2.5]), ("L", [0.5, 0.5])]),
])
def test_parse(path, expected):
    assert items(path) == expected


@pytest.mark.parametrize("path, message", [
    ("", "No SVG path tokens found"),
    (" ,, \t", "No SVG path tokens found"),
    ("10 10", "Path data must begin with a command"),
    ("M0 0 b1 2", "Unsupported path command: b"),
    ("M0 0e", "Unsupported path command: e"),
    ("M", "M command requires x y"),
    ("M1", "M command requires x y"),
    ("M1 L", "M command requires x y"),
    ("M0 0 L5", "Unexpected end of path data"),
    ("M0 0 5", "Unexpected end of path data"),
    ("M0 0 C1 2 3 4 L5 6", "x requires a number"),
    ("M0 0 L1 -", "Invalid numeric token: -"),
    ("M0 0 L1 -e5", "Invalid numeric token: -e5"),
    ("M0 0 A1 1 0 L", "Arc command requires large-arc-flag"),
    ("M0 0 A1 1 0 1", "Arc command requires sweep-flag"),
    ("M0 0 A1 1 0 2 0 1 1", "Arc command large-arc-flag must be 0 or 1"),
    ("M0 0 A1 1 0 0 .5 1 1", "Arc command sweep-flag must be 0 or 1"),
    ("M0 0 A1 L", "ry requires a number"),
    ("M0 0 A1 1 L", "x-axis-rotation requires a number"),
    ("L", "Path did not produce any commands"),
    ("C", "Path did not produce any commands"),
    ("M0 0 z 5", "Unexpected number after Z: 5"),
])
def test_parse_refusals(path, message):
    with pytest.raises(ValueError) as e:
        parse_path_json(path)
    assert e.value.args == (message,)
    with pytest.raises(ValueError) as e:
        path_to_absolute(path)
    assert e.value.args == (message,)


@pytest.mark.parametrize("path, decimals, minify, absolute, relative", [
    ("M10 10 h5 v5 z", 4, False, "M10 10 L15 10 L15 15 Z", "m10 10 l5 0 l0 5 z"),
    ("M10 10 h5 v5 z", 4, True, "M10 10L15 10L15 15Z", "m10 10l5 0l0 5z"),
    ("M1 0.5", 4, True, "M1 .5", "m1 .5"),
    ("M0.5 0.25", 4, True, "M.5.25", "m.5.25"),
    ("M-1-2", 4, True, "M-1-2", "m-1-2"),
    ("M0.5 -0.25 L1.5 0.5", 4, True, "M.5-.25L1.5.5", "m.5-.25l1 .75"),
    ("M0.4 0.6", 0, False, "M0 1", "m0 1"),
    ("M1.23456 0", 2, False, "M1.23 0", "m1.23 0"),
    ("M0 0 C1 1 2 2 3 3 Q4 4 5 5 A1 2 3 1 0 6 6", 4, False,
     "M0 0 C1 1 2 2 3 3 Q4 4 5 5 A1 2 3 1 0 6 6", "m0 0 c1 1 2 2 3 3 q1 1 2 2 a1 2 3 1 0 1 1"),
    ("M1 1 L2 2 Z L3 3 z M5 5", 4, False, "M1 1 L2 2 Z L3 3 Z M5 5", "m1 1 l1 1 z l2 2 z m4 4"),
    ("M0 0 L1e-5 1", 4, False, "M0 0 L0 1", "m0 0 l0 1"),
    ("M0 0 L0.1 0", 20, False, "M0 0 L0.10000000000000000555 0", "m0 0 l0.10000000000000000555 0"),
])
def test_print_absolute_and_relative(path, decimals, minify, absolute, relative):
    assert path_to_absolute(path, decimals, minify) == absolute
    assert path_to_relative(path, decimals, minify) == relative


BEYOND_RANGE = "Path data holds a number beyond the float range"


@pytest.mark.parametrize("call", [
    lambda: _lirk.path_to_absolute("M1e400 -1e999 l-1e400 0"),
    lambda: _lirk.path_to_relative("M0 0 L1e400 0"),
    lambda: _lirk.transform_path("M0 0 L1e300 0", [1e300, 0, 0, 1, 0, 0]),
    # the long way round a circle that reaches past the float range
    lambda: _lirk.path_to_cubics("M0 0 A1e308 1e308 0 1 1 1e308 1e308"),
    lambda: _lirk.PathData.parse("M0 0 L1e999 0").to_string(),
])
def test_numbers_beyond_the_float_range_are_refused(call):
    # inf and NaN would be printed as words that no path reader takes back.
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == BEYOND_RANGE
    assert _lirk.cli_run(["path", "--path", "M0 0 L1e999 0"]) == (1, "", BEYOND_RANGE)


def test_minified_output_reads_back_to_the_same_numbers():
    rng = random.Random(3)
    letters = "MLCQAZHVST"
    parts = ["M0 0"]
    for _ in range(300):
        c = rng.choice(letters)
        n = {"M": 2, "L": 2, "C": 6, "Q": 4, "Z": 0, "H": 1, "V": 1, "S": 4, "T": 2}.get(c)
        if c == "A":
            parts.append("A%g %g %g %d %d %g %g" % (rng.uniform(0, 9), rng.uniform(0, 9), rng.uniform(-90, 90),
                                                     rng.randint(0, 1), rng.randint(0, 1),
                                                     rng.uniform(-9, 9), rng.uniform(-9, 9)))
            continue
        parts.append(c + " ".join("%g" % rng.choice([rng.uniform(-2, 2), rng.randint(-50, 50), 0.5, -0.5])
                                  for _ in range(n)))
    path = " ".join(parts)
    for printer in (path_to_absolute, path_to_relative):
        minified = printer(path, 3, True)
        plain = printer(path, 3, False)
        assert len(minified) < len(plain)
        assert parse_path_json(minified) == parse_path_json(plain)
    absolute = json.loads(parse_path_json(path_to_absolute(path, 3, True)))
    exact = json.loads(parse_path_json(path))
    for a, b in zip(absolute, exact, strict=True):
        assert a["command"] == b["command"]
        assert all(math.isclose(x, y, abs_tol=6e-4) for x, y in zip(a["args"], b["args"], strict=True))


def test_random_bytes_never_crash():
    rng = random.Random(11)
    alphabet = "MmLlHhVvCcSsQqTtAaZz0123456789.+-eE, \t\n"
    for _ in range(3000):
        text = "".join(rng.choice(alphabet) if rng.random() < 0.9 else chr(rng.randint(1, 0x2FFF))
                       for _ in range(rng.randint(0, 30)))
        try:
            path_to_relative(text, 2, True)
        except ValueError:
            pass


def test_long_path_is_linear_and_exact():
    path = "M0 0" + " l1 1" * 200000
    out = path_to_absolute(path, 0)
    assert out.endswith("L200000 200000")
    assert out.count("L") == 200000


@pytest.mark.parametrize("d, expected", [
    # A capped dot keeps one zero-length segment; a zero-length segment beside
    # real drawing goes.
    ("M10 10 L10 10 L10 10", "M10 10h0"),
    ("M10 10 Z M20 20 L20 20 L30 30", "M10 10ZM20 20L30 30"),
    ("M10 10 c0 0 0 0 0 0 M5 5", "M10 10c0 0 0 0 0 0M5 5"),
])
def test_convert_path_data_keeps_dots(d, expected):
    doc = f'<svg {NS}><path d="{d}" stroke="#000" stroke-linecap="round"/></svg>'
    assert run_plugin(doc, "convertPathData") == doc.replace(d, expected)
