"""Editing a path: the operation language, reversing, origins, cubic conversion
and optimisation profiles."""
import pytest

from _lirk import PathData, path_length


def edited(path, *ops, decimals=4, minify=False):
    p = PathData.parse(path)
    for op in ops:
        p.apply_operation(op, None)
    return p.to_string(decimals, minify)


@pytest.mark.parametrize("path, op, expected", [
    ("M1 2 L3 4", "scale:2,3", "M2 6 L6 12"),
    ("M1 2 L3 4", "translate:2,-1", "M3 1 L5 3"),
    ("M1 0", "rotate:0,0,90", "M0 1"),
    ("M20 10", "rotate:10,10,90", "M10 20"),
    ("M0 0 L1 1", "matrix(1 0 0 1 5 5)", "M5 5 L6 6"),
    ("M0 0 L1 1", "matrix:1,0,0,1,5,5", "M5 5 L6 6"),
    ("M0 0 L1 1", "matrix(1,0 0\t1\n5,,5)", "M5 5 L6 6"),
    ("M0 0 L1 1", "scale: 2 , 2 ,", "M0 0 L2 2"),
    ("M0 0 L10 0 L10 10", "reverse", "M10 10 L10 0 L0 0"),
    ("M0 0 L10 0 L10 10 Z", "reverse", "M0 0 L10 10 L10 0 L0 0 Z"),
    ("M0 0 L10 0 L10 10 Z", "reverse:", "M0 0 L10 10 L10 0 L0 0 Z"),
    ("M0 0 L1 1 M5 5 L6 6", "reverse:3", "M0 0 L1 1 M6 6 L5 5"),
    ("M0 0 C1 1 2 2 3 3 Q4 4 5 5 A5 6 7 0 1 9 9", "reverse",
     "M9 9 A5 6 7 0 0 5 5 Q4 4 3 3 C2 2 1 1 0 0"),
    ("M0 0 L10 0 L10 10 Z", "origin:2", "M10 0 L10 10 L0 0 L10 0 Z"),
    ("M0 0 L10 0 L10 10 L0 0 Z", "origin:2", "M10 0 L10 10 L0 0 L10 0 Z"),
    ("M0 0 L1 1 M5 5 L6 6", "origin:1:subpath", "M5 5 L6 6 M0 0 L1 1"),
    ("M0 0 L1 1 Z M5 5 L6 6 Z", "origin:1:other", "M0 0 L1 1 L0 0 Z M5 5 L6 6 Z"),
    ("L1 1 L2 2", "origin:0", "L1 1 L2 2"),
    ("M0 0 L3 0 Z", "cubic", "M0 0 C1 0 2 0 3 0 C2 0 1 0 0 0 Z"),
    ("M0 0 Q3 3 6 0", "toCubics", "M0 0 C2 2 4 2 6 0"),
    ("M0 0 L3 0", "to-cubics", "M0 0 C1 0 2 0 3 0"),
    ("M0 0 A5 5 0 0 1 10 0", "cubics", "M0 0 C0 -2.7614 2.2386 -5 5 -5 C7.7614 -5 10 -2.7614 10 0"),
    # an arc without a centre form stays a line
    ("M0 0 A0 5 0 0 1 10 0", "cubics", "M0 0 L10 0"),
    ("M0 0 L5 5", "relative", "m0 0 l5 5"),
    ("M0 0 L5 5", "relative:anything", "m0 0 l5 5"),
])
def test_operations(path, op, expected):
    assert edited(path, op) == expected


def controls(path, op="translate:0,0"):
    return [float(v) for v in edited(path, op, decimals=15).replace("C", " ").split()[2:6]]


@pytest.mark.parametrize("radii", ["1e16 1e16 0", "1e20 1e20 0", "1e100 3e99 30", "1e308 1e308 0",
                                   "1e308 1e300 -45"])
def test_arcs_with_radii_far_beyond_their_chord(radii):
    # Such an arc is its chord to the last digit: the cubic has its controls
    # at a third and two thirds of it, whether the radii overflow on the way
    # or only dwarf the chord (which once put the controls at 8192, or at 0).
    assert controls(f"M0 0 A{radii} 0 1 1 1") == pytest.approx([1 / 3, 1 / 3, 2 / 3, 2 / 3], abs=1e-12)
    assert edited(f"M0 0 A{radii} 0 1 1 1", "cubic") == "M0 0 C0.3333 0.3333 0.6667 0.6667 1 1"


def test_arcs_as_large_as_the_float_range():
    # A quarter circle of radius 1e308 lies within the range, though its
    # diameter does not: its cubic is the unit one scaled.
    unit = [float(v) for v in edited("M0 0 A1 1 0 0 1 1 0.5", "cubic", decimals=12).replace("C", " ").split()[2:]]
    huge = edited("M0 0 A1e308 1e308 0 0 1 1e308 5e307", "cubic", decimals=0).replace("C", " ").split()[2:]
    assert [float(v) / 1e308 for v in huge] == pytest.approx(unit, abs=1e-12)


def test_arcs_far_beyond_their_chord_measure_and_stay_in_range():
    assert path_length("M0 0 A1e308 1e308 0 0 1 1 1", 0.01) == pytest.approx(2 ** 0.5, rel=1e-12)
    # The two ways of working an arc out meet where one hands over to the
    # other, a million chords of radius.
    below = controls(f"M0 0 A{0.999999e6 * 2 ** 0.5} {0.999999e6 * 2 ** 0.5} 0 0 1 1 1")
    above = controls(f"M0 0 A{1.000001e6 * 2 ** 0.5} {1.000001e6 * 2 ** 0.5} 0 0 1 1 1")
    assert below == pytest.approx(above, abs=1e-9)
    # The long way round a huge circle is as large as the circle: finite up to
    # radii whose diameter is past the float range.
    big = [float(v) for v in edited("M0 0 A1e300 1e300 0 1 1 1 1", "translate:0,0").replace("C", " ").split()[2:]]
    assert big[-2:] == [1, 1] and 1e300 < max(map(abs, big)) < 3e300
    with pytest.raises(ValueError, match="^Path data holds a number beyond the float range$"):
        edited("M0 0 A1e308 1e308 0 1 1 1 1", "translate:0,0")


def test_absolute_after_relative_and_cubic_clears_relative():
    assert edited("M0 0 L5 5", "relative", "absolute") == "M0 0 L5 5"
    assert edited("M0 0 L3 0", "relative", "cubic") == "M0 0 C1 0 2 0 3 0"


@pytest.mark.parametrize("op, message", [
    ("rotate:90", "rotate:90 requires 3 comma-separated numbers"),
    ("scale:2x,1", "scale:2x,1 contains an invalid number"),
    ("translate:1", "translate:1 requires 2 comma-separated numbers"),
    ("Scale:1,1", "Unknown operation: Scale"),
    ("scale", "scale requires 2 comma-separated numbers"),
    ("", "Unknown operation: "),
    ("matrix()", "matrix requires 6 comma- or space-separated numbers"),
    ("matrix:1,2,3,4,5,6,7", "matrix requires 6 comma- or space-separated numbers"),
    ("matrix(1 0 0 1 5 5", "Unknown operation: matrix(1 0 0 1 5 5"),
    ("matrix(1 0 0 1 x\t\"5)", 'Invalid matrix value in "1 0 0 1 x\\t\\"5"'),
    ("origin", "origin requires itemIndex"),
    ("origin::subpath", "origin requires itemIndex"),
    ("origin:-1", "origin itemIndex must be a non-negative integer: -1"),
    ("origin:0", "origin item index 0 is not a drawable item in its subpath"),
    ("origin:3", "origin item index 3 is not a drawable item in its subpath"),
    ("origin:9", "item index 9 is out of range"),
    ("origin:2:subpath", "origin subpath index 2 is out of range"),
    ("reverse:x", "reverse itemIndex must be a non-negative integer: x"),
    ("reverse:9", "item index 9 is out of range"),
    ("optimize:SAFE", "Unknown optimize option: SAFE"),
])
def test_operation_failures_leave_the_path_unchanged(op, message):
    p = PathData.parse("M0 0 L10 0 L10 10 Z M20 20 L30 30 Z")
    p.optimize("use-hv")
    before = (p.to_string(6), p.command_items_json())
    with pytest.raises(ValueError) as e:
        p.apply_operation(op, None)
    assert str(e.value) == message
    assert (p.to_string(6), p.command_items_json()) == before


def test_origin_refuses_open_subpaths():
    with pytest.raises(ValueError) as e:
        edited("M0 0 L10 0 L10 10", "origin:1")
    assert str(e.value) == "origin can only rotate closed subpaths"


@pytest.mark.parametrize("profile, path, expected", [
    ("safe", "M0 0 L0 0 L5 5 Z", "M0 0 L5 5 Z"),
    # A subpath that would lose all its drawing keeps one zero-length segment,
    # which shows as a dot with round or square caps.
    ("safe", "M0 0 Z M1 1 L2 2", "M0 0 Z M1 1 L2 2"),
    ("safe", "M0 0 L0 0 L0 0 M1 1 L2 2 M3 3 Q3 3 3 3", "M0 0 H0 M1 1 L2 2 M3 3 Q3 3 3 3"),
    ("safe", "M0 0 L0 0 Z L0 0 C0 0 0 0 0 0", "M0 0 Z H0"),
    ("all", "M0 0 L0 0 M1 1 M2 2", "M0 0 Z"),
    ("safe", "M0 0 M1 1 L2 2", "M0 0 M1 1 L2 2"),
    ("all", "M0 0 M1 1 L2 2 M3 3", "M1 1 L2 2"),
    ("all", "M5 5", ""),
    ("closed", "M0 0 L10 0 L10 10 L0 0", "M0 0 H10 V10 Z"),
    ("closed", "M0 0 L10 0 C10 10 0 10 0 0", "M0 0 H10 C10 10 0 10 0 0"),
    ("safe", "M0 0 C1 1 2 2 3 3 C4 4 5 5 6 6", "M0 0 C1 1 2 2 3 3 S5 5 6 6"),
    ("safe", "M100 100 L101 101", "M100 100 l1 1"),
    # a zero-length line goes, a closed loop curve draws something and stays
    ("safe", "M0 0 C10 10 -10 10 0 0", "M0 0 C10 10 -10 10 0 0"),
    ("safe", "M0 0 Q5 5 0 0", "M0 0 Q5 5 0 0"),
    ("safe", "M0 0 C0 0 0 0 0 0 Q0 0 0 0 L0 0 L1 0", "M0 0 H1"),
    ("size", "M101 1 L100 0 L0 0", "M0 0 H100 l1 1"),
    ("size", "M0 0 L100 0 L101 1", "M0 0 H100 l1 1"),
    ("removeOrphanDots", "M0 0 M1 1 L2 2 M3 3", "M1 1 L2 2"),
    (" use-hv , useReverse ,", "M0 0 L10 0", "M0 0 H10"),
])
def test_optimize_profiles(profile, path, expected):
    p = PathData.parse(path)
    p.optimize(profile)
    assert p.to_string() == expected


def test_optimize_defaults_to_safe_and_options_accumulate():
    a, b = PathData.parse("M0 0 L0 0 L5 0"), PathData.parse("M0 0 L0 0 L5 0")
    a.optimize(None)
    b.apply_operation("optimize", None)
    assert a.to_string() == b.to_string() == "M0 0 H5"
    p = PathData.parse("M0 0 L10 0 L10 10 L0 0")
    p.optimize("closed")
    p.optimize("use-shorthands")
    assert p.to_string() == "M0 0 H10 V10 Z"


@pytest.mark.parametrize("profile, item", [
    ("SAFE", "SAFE"), ("Safe", "Safe"), ("safe ", "safe"), ("safe,useReverse", "safe"), ("a,,b", "a"),
])
def test_optimize_option_refusals(profile, item):
    p = PathData.parse("M0 0 L0 0 L5 5")
    with pytest.raises(ValueError) as e:
        p.optimize(profile)
    assert str(e.value) == f"Unknown optimize option: {item}"
    assert p.to_string() == "M0 0 L0 0 L5 5"


def test_long_operation_texts_are_refused_plainly():
    with pytest.raises(ValueError) as e:
        edited("M0 0", "matrix:" + ",".join(["1"] * 200000))
    assert str(e.value) == "matrix requires 6 comma- or space-separated numbers"
    with pytest.raises(ValueError) as e:
        edited("M0 0", "optimize:" + "use-hv," * 100000 + "nope")
    assert str(e.value) == "Unknown optimize option: nope"
