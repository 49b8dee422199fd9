"""Measuring paths: length, bounds, metrics and point at length."""
import _lirk
import json
import math

import pytest

from _lirk import path_bbox_json, path_length, path_metrics_json, point_at_length_json


@pytest.mark.parametrize("path, expected", [
    ("M0 0 L3 4", 5.0),
    ("M0 0 L3 4 Z", 10.0),
    ("M0 0 L3 0 L3 0 L3 4", 7.0),
    ("M0 0 Q5 10 10 0", path_length("M0 0 C3.3333333333333335 6.666666666666667 6.666666666666666 6.666666666666667 10 0", None)),
])
def test_length(path, expected):
    assert path_length(path, None) == expected


def test_length_of_curves_and_arcs():
    assert round(path_length("M0 0 C0 10 10 10 10 0", 0.01), 9) == 20.000000039
    # the cubic piece of a quarter arc is measured, not the circle
    assert round(path_length("M10 0 A10 10 0 0 1 0 10", None), 3) == 15.71
    assert path_length("M0 0 A0 5 0 0 1 3 4", None) == 5.0


def test_empty_length_is_negative_zero():
    for path in ("M0 0", "M5 5 M6 6", "M0 0 L0 0", "M1 1 C1 1 1 1 1 1"):
        v = path_length(path, None)
        assert v == 0 and math.copysign(1, v) == -1


def test_tolerance_floor():
    curve = "M0 0 C0 100 100 100 100 0"
    fine = path_length(curve, 1e-9)
    assert path_length(curve, 0) == path_length(curve, -1) == path_length(curve, float("nan")) == fine
    assert path_length(curve, None) == path_length(curve, 0.01) != fine


@pytest.mark.parametrize("path, decimals, expected", [
    ("M0 0 L10 20", None, {"cx": 5.0, "cy": 10.0, "height": 20.0, "width": 10.0, "x": 0.0, "x2": 10.0, "y": 0.0,
                           "y2": 20.0}),
    ("M0 0 L3 4", 2, {"cx": 1.5, "cy": 2.0, "height": 4.0, "width": 3.0, "x": 0.0, "x2": 3.0, "y": 0.0, "y2": 4.0}),
    ("M0 0 C0 10 10 10 10 0", None, {"cx": 5.0, "cy": 3.75, "height": 7.5, "width": 10.0, "x": 0.0, "x2": 10.0,
                                     "y": 0.0, "y2": 7.5}),
    ("M0 0 L1.23456 2.5", 2, {"cx": 0.62, "cy": 1.25, "height": 2.5, "width": 1.23, "x": 0.0, "x2": 1.23,
                              "y": 0.0, "y2": 2.5}),
    ("M0 0 L-2.5 0.5", 0, {"cx": -1.0, "cy": 0.0, "height": 1.0, "width": 3.0, "x": -3.0, "x2": 0.0, "y": 0.0,
                           "y2": 1.0}),
    # a quarter arc bulges to its radius
    ("M10 0 A10 10 0 0 1 0 10", 6, {"cx": 5.0, "cy": 5.0, "height": 10.0, "width": 10.0, "x": 0.0, "x2": 10.0,
                                    "y": 0.0, "y2": 10.0}),
])
def test_bounds(path, decimals, expected):
    assert json.loads(path_bbox_json(path, decimals)) == expected


def test_bounds_text_and_null():
    assert path_bbox_json("M0 0 L10 20", None) == (
        '{"cx":5.0,"cy":10.0,"height":20.0,"width":10.0,"x":0.0,"x2":10.0,"y":0.0,"y2":20.0}')
    assert path_bbox_json("M0 0", None) == "null"


def test_metrics():
    assert path_metrics_json("M5 5", None, None) == '{"bbox":null,"length":-0.0,"segments":0}'
    assert path_metrics_json("M0 0 L0 0", 3, None) == '{"bbox":null,"length":-0.0,"segments":0}'
    assert json.loads(path_metrics_json("M0 0 C0 10 10 10 10 0 L20 0", 3, None)) == {
        "bbox": {"cx": 10.0, "cy": 3.75, "height": 7.5, "width": 20.0, "x": 0.0, "x2": 20.0, "y": 0.0, "y2": 7.5},
        "length": 30.0, "segments": 2}
    curve = "M0 0 C0 100 100 100 100 0"
    assert path_metrics_json(curve, None, None) == path_metrics_json(curve, None, 0.01)
    assert path_metrics_json(curve, None, 0) == path_metrics_json(curve, None, 1e-9)


@pytest.mark.parametrize("distance, expected", [
    (15, {"x": 10.0, "y": 5.0}), (0, {"x": 0.0, "y": 0.0}), (-3, {"x": 0.0, "y": 0.0}),
    (float("nan"), {"x": 0.0, "y": 0.0}), (100, {"x": 10.0, "y": 10.0}), (10, {"x": 10.0, "y": 0.0}),
])
def test_point_at_length_on_lines(distance, expected):
    assert json.loads(point_at_length_json("M0 0 L10 0 L10 10", distance, None)) == expected


def test_point_at_length_on_curves():
    p = json.loads(point_at_length_json("M0 0 C0 10 10 10 10 0", 10, None))
    assert p["x"] == pytest.approx(5.0, abs=1e-3) and p["y"] == pytest.approx(7.5, abs=1e-3)
    q = json.loads(point_at_length_json("M0 0 Q5 0 10 0", 2.5, 1e-12))
    assert q == {"x": pytest.approx(2.5, abs=1e-6), "y": 0.0}
    assert point_at_length_json("M0 0 L1 0", 0.5, None) == '{"x":0.5,"y":0.0}'


@pytest.mark.parametrize("path, message", [
    ("M0 0", "Path contains no drawable segments"),
    ("M0 0 M5 5 L5 5", "Path contains no drawable segments"),
    ("0 0", "Path data must begin with a command"),
])
def test_point_at_length_failures(path, message):
    with pytest.raises(ValueError) as e:
        point_at_length_json(path, 1, None)
    assert str(e.value) == message


@pytest.mark.parametrize("fn, args", [
    (path_length, ("M0 0 L1", None)),
    (path_bbox_json, ("M0 0 L1", None)),
    (path_metrics_json, ("M0 0 L1", None, None)),
])
def test_parse_failures(fn, args):
    with pytest.raises(ValueError) as e:
        fn(*args)
    assert str(e.value) == "Unexpected end of path data"


def test_argument_conversion():
    with pytest.raises(TypeError) as e:
        point_at_length_json("M0 0 L1 0", None, None)
    assert e.value.__notes__ == ["while processing 'distance_value'"]
    with pytest.raises(OverflowError) as e:
        path_bbox_json("M0 0 L1 0", -1)
    assert e.value.__notes__ == ["while processing 'decimals'"]
    with pytest.raises(TypeError):
        path_length("M0 0 L1 0")


def test_non_finite_coordinates_measure_at_once():
    # 1e400 reads as infinity; the curves' lengths are not finite and come back
    # without subdividing each of them to the depth limit
    path = "M0 0" + " C1e400 0 0 1 1 1 C0 0 0 0 2 2" * 5000
    assert path_length(path, 1e-9) == math.inf
    assert json.loads(path_metrics_json(path, None, 1e-9))["length"] is None
    point = json.loads(point_at_length_json(path, 5, 1e-9))
    assert set(point) == {"x", "y"}
    nan_path = "M0 0 C0 0 1 1 2 2 l1e400 0 l-1e400 0" + " C1 1 2 2 3 3" * 5000
    assert math.isnan(path_length(nan_path, 1e-9))


def test_bounds_ignore_nan_coordinates():
    # the second relative step lands on NaN; the box keeps its numbers
    box = json.loads(path_bbox_json("M0 0 L2 3 l1e400 0 l-1e400 0", None))
    assert (box["x"], box["y"], box["y2"], box["x2"]) == (0.0, 0.0, 3.0, None)


def test_length_of_many_huge_curves_stays_bounded():
    # Each of these curves is far larger than the tolerance and would split
    # into 2^16 pieces; thousands of them once took about a minute. Past the
    # call's budget a piece is measured as it stands: between the curve's own
    # length (one of them measures exactly) and its control polygon's.
    curve = " C87208483 19.2879 0.013742 87208483 19.2879 0.013742"
    one = _lirk.path_length("M19.2879 0.013742" + curve, 0.01)
    polygon = 2 * math.hypot(87208483 - 19.2879, 19.2879 - 0.013742) + math.hypot(87208483, 87208483)
    assert one == pytest.approx(125594160.62, rel=1e-9)
    assert 3000 * one <= _lirk.path_length("M19.2879 0.013742" + curve * 3000, 0.01) <= 3000 * polygon
