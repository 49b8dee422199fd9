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
    # One wide loop, which the halving rule splits 660 times at the default
    # tolerance: the search that finds the point measures it 33 times more,
    # within the work that the call allows beyond its one segment.
    loop = "M0 0 C700 -500 -300 500 1000 0"
    finest = json.loads(point_at_length_json(loop, 600, 1e-9))
    assert json.loads(point_at_length_json(loop, 600, None)) == pytest.approx(finest, abs=1e-4)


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


def _gauss_legendre(n):
    """Nodes and weights of the n-point Gauss-Legendre rule on [0, 1], by Newton's method."""
    out = []
    for i in range(1, n + 1):
        x = math.cos(math.pi * (i - 0.25) / (n + 0.5))
        for _ in range(100):
            p0, p1 = 1.0, x
            for k in range(2, n + 1):
                p0, p1 = p1, ((2 * k - 1) * x * p1 - (k - 1) * p0) / k
            dp = n * (x * p1 - p0) / (x * x - 1)
            step = p1 / dp
            x -= step
            if abs(step) < 1e-17:
                break
        out.append(((x + 1) / 2, 1 / ((1 - x * x) * dp * dp)))
    return out


_NODES = _gauss_legendre(20)


def reference_length(p0, p1, p2, p3):
    """The length of a cubic by 20-point Gauss-Legendre quadrature of its speed on a
    fixed mesh: the curve is cut where the speed may dip (where the derivative of x or
    y is zero or least in size) and each piece is graded geometrically towards its ends."""
    d = [(b[0] - a[0], b[1] - a[1]) for a, b in ((p0, p1), (p1, p2), (p2, p3))]

    def speed(t):
        s = 1 - t
        return 3 * math.hypot(*(s * s * d[0][k] + 2 * s * t * d[1][k] + t * t * d[2][k] for k in (0, 1)))

    cuts = {0.0, 1.0}
    for k in (0, 1):
        a, b, c = d[0][k] - 2 * d[1][k] + d[2][k], 2 * (d[1][k] - d[0][k]), d[0][k]
        if a == 0:
            cuts |= {-c / b} if b else set()
        elif b * b >= 4 * a * c:
            r = math.sqrt(b * b - 4 * a * c)
            cuts |= {(-b - r) / (2 * a), (-b + r) / (2 * a)}
        else:
            cuts.add(-b / (2 * a))
    cuts = sorted(t for t in cuts if 0 <= t <= 1)
    terms = []
    for a, b in zip(cuts, cuts[1:]):
        m = (a + b) / 2
        mesh = sorted({a, m, b} | {a + (m - a) * 2.0 ** -k for k in range(1, 60)}
                      | {b - (b - m) * 2.0 ** -k for k in range(1, 60)})
        for u, v in zip(mesh, mesh[1:]):
            terms += [w * (v - u) * speed(u + (v - u) * x) for x, w in _NODES]
    return math.fsum(terms)


# The 2000 wide curves of a path whose whole once measured up to 21 % longer
# than the sum of its curves measured one by one.
WIDE = ["M0 0C%d %d %d %d 1000 0" % (i * 7 % 1000, i * 13 % 1000 - 500, i * 29 % 1000, i * 31 % 1000 - 500)
        for i in range(2000)]


def test_length_of_a_path_is_the_sum_of_its_curves():
    whole = " ".join(WIDE[:300])
    parts = [path_length(s, 1e-9) for s in WIDE[:300]]
    assert abs(path_length(whole, 1e-9) / math.fsum(parts) - 1) < 1e-12
    assert abs(json.loads(path_metrics_json(whole, None, 1e-9))["length"] / math.fsum(parts) - 1) < 1e-12
    # the point halfway along is where the coarse measure puts it too
    fine = json.loads(point_at_length_json(whole, math.fsum(parts) / 2, 1e-9))
    coarse = json.loads(point_at_length_json(whole, math.fsum(parts) / 2, None))
    assert math.dist((fine["x"], fine["y"]), (coarse["x"], coarse["y"])) < 0.05


@pytest.mark.parametrize("curve", [
    ((0, 0), (0, 10), (10, 10), (10, 0)),
    ((0, 0), (700, -500), (-300, 500), (1000, 0)),  # a wide loop
    ((0, 0), (10, 10), (0, 10), (10, 0)),  # a cusp: the speed is zero at t = 0.5
    ((0, 0), (10, 10), (0.00023611214359372834, 10), (10, 0)),  # almost a cusp
    ((0, 0), (-82.95723853281727, 78.06161637086652), (245.71173881089553, -229.5111248018643),
     (261.34402480528195, -271.24625834917885)),  # almost a cusp, which the halving cannot resolve
    ((0, 0), (10, 0), (-5, 0), (5, 0)),  # straight, turning back twice
    ((39.48635889127149, 0), (16.314642140010434, 0), (-36.83481541635102, 0), (-5.822859514802559, 0)),
    ((3, 4), (3, 4), (-40, 17), (25, -9)),  # at rest at its start
    ((19.2879, 0.013742), (87208483, 19.2879), (0.013742, 87208483), (19.2879, 0.013742)),  # huge
    ((1e15, 1e15), (1e15 + 10, 1e15 + 20), (1e15 + 30, 1e15), (1e15 + 40, 1e15 + 10)),  # far from the origin
    ((0, 0), (1e-3, 2e-3), (3e-3, -1e-3), (4e-3, 1e-3)),  # tiny
])
@pytest.mark.parametrize("tolerance", [0.1, 0.01, 1e-3, 1e-4, 1e-6, 1e-9])
def test_length_within_tolerance(curve, tolerance):
    path = "M%r %r C%r %r %r %r %r %r" % tuple(v for point in curve for v in point)
    exact = reference_length(*curve)
    # within the tolerance, or within the rounding of a figure that large
    assert abs(path_length(path, tolerance) - exact) <= tolerance + 1e-14 * exact


@pytest.mark.parametrize("path, tolerance, expected", [
    (" ".join(WIDE), 0.01, 2192006.257402843),
    (" ".join(WIDE[:300]), None, 330204.35740687634),
    ("M0 0 Q5 10 10 0", None, 14.78942968748865),
    (" ".join(WIDE), 0.1, 2192007.9785475745),
    ("M0 0 C0 10 10 10 10 0", None, 20.000000039011031),
    ("M10 0 A10 10 0 0 1 0 10", 0.001, 15.710166983814448),
], ids=["wide", "wide at None", "quadratic", "wide at 0.1", "curve", "arc at 1e-3"])
def test_halving_figures_stay(path, tolerance, expected):
    # At the default tolerance or a coarser one, curves that the halving of
    # chord and control polygon measures within a few thousand splits keep
    # its figures to the last bit; at finer ones, curves it measures within a
    # few dozen.
    assert path_length(path, tolerance) == expected


def test_length_of_many_huge_curves_stays_bounded():
    # Each of these curves is far larger than the tolerance and would split
    # into 2^16 pieces; thousands of them once took about a minute. They are
    # measured within the tolerance all the same, each like the curve alone.
    curve = " C87208483 19.2879 0.013742 87208483 19.2879 0.013742"
    one = _lirk.path_length("M19.2879 0.013742" + curve, 0.01)
    p = (19.2879, 0.013742)
    assert abs(one - reference_length(p, (87208483, 19.2879), (0.013742, 87208483), p)) <= 0.01
    assert _lirk.path_length("M19.2879 0.013742" + curve * 3000, 0.01) == pytest.approx(3000 * one, rel=1e-12)
