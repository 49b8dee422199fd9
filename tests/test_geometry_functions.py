"""The path transform functions, the matrix functions and the shape functions."""
import math

import pytest

import _lirk
from _lirk import (circle_to_path, ellipse_to_path, identity, line_to_path, matrix_to_3x3, multiply_matrices,
                   path_to_cubics, polygon_to_path, polyline_to_path, rect_to_path, rotate_2d, scale_2d,
                   transform_2d, transform_path, translate_2d)

MATRIX_MESSAGE = "matrix must contain 6 SVG affine values or 9 row-major 3x3 values"
COS90 = 6.123233995736766e-17


@pytest.mark.parametrize("path, matrix, expected", [
    ("M0 0 L1 2 Z", [1, 0, 0, 1, 5, 5], "M5 5 L6 7 Z"),
    ("M1 2 C1 1 2 2 3 3 Q4 4 5 5", [2, 0, 0, 0, 2, 0, 0, 0, 1], "M2 4 C2 2 4 4 6 6 Q8 8 10 10"),
    ("M0 0 A5 5 0 0 1 10 0", [1, 0, 0, 1, 0, 0], "M0 0 C0 -2.7614 2.2386 -5 5 -5 C7.7614 -5 10 -2.7614 10 0"),
    ("M0 0 A5 5 0 0 1 10 0", (1, 0, 0, -1, 0, 0), "M0 0 C0 2.7614 2.2386 5 5 5 C7.7614 5 10 2.7614 10 0"),
    # radii too small for the ends are scaled up
    ("M0 0 A1 1 0 0 1 10 0", [1, 0, 0, 1, 0, 0], "M0 0 C0 -2.7614 2.2386 -5 5 -5 C7.7614 -5 10 -2.7614 10 0"),
    ("M0 0 A5 5 0 0 1 0 0", [1, 0, 0, 1, 1, 1], "M1 1 L1 1"),
    ("m10 10 h5", [0, 1, -1, 0, 0, 0], "M-10 10 L-10 15"),
])
def test_transform_path(path, matrix, expected):
    assert transform_path(path, matrix) == expected


def test_full_arc_sweeps_into_four_pieces():
    text = transform_path("M0 0 A5 5 0 1 1 0 0.001", [1, 0, 0, 1, 0, 0], 1)
    assert text.count("C") == 4


def test_transform_path_failures_in_order():
    with pytest.raises(ValueError) as e:
        transform_path("M0 0", [1, 0, 0, 1])
    assert str(e.value) == MATRIX_MESSAGE
    with pytest.raises(ValueError) as e:
        transform_path("0 0", [1, 0, 0, 1])
    assert str(e.value) == "Path data must begin with a command"
    with pytest.raises(TypeError) as e:
        transform_path("M0 0", "1 0 0 1 0 0")
    assert e.value.__notes__ == ["while processing 'matrix'"]


def test_transform_path_minify_and_decimals():
    assert transform_path("M0 0 L0.5 0.25", [1, 0, 0, 1, 0, 0], 1, True) == "M0 0L.5.3"


@pytest.mark.parametrize("path, expected", [
    ("M0 0 L3 0 Z", "M0 0 C1 0 2 0 3 0 C2 0 1 0 0 0 Z"),
    ("M0 0 L3 0 L0 0 Z", "M0 0 C1 0 2 0 3 0 C2 0 1 0 0 0 Z"),
    ("m0 0 q3 3 6 0 t6 0", "M0 0 C2 2 4 2 6 0 C8 -2 10 -2 12 0"),
    ("M0 0 A5 5 0 0 0 10 0", "M0 0 C0 2.7614 2.2386 5 5 5 C7.7614 5 10 2.7614 10 0"),
])
def test_path_to_cubics(path, expected):
    assert path_to_cubics(path) == expected


def test_matrix_builders():
    assert translate_2d(3, None) == [1.0, 0.0, 0.0, 1.0, 3.0, 0.0]
    assert scale_2d(2, None) == [2.0, 0.0, 0.0, 2.0, 0.0, 0.0]
    assert scale_2d(2, 3) == [2.0, 0.0, 0.0, 3.0, 0.0, 0.0]
    with pytest.raises(TypeError):
        translate_2d(3)


@pytest.mark.parametrize("args, expected", [
    ((0,), [1.0, 0.0, 0.0, 1.0, 0.0, 0.0]),
    ((90, 0.0, 0.0, True), [COS90, 1.0, -1.0, COS90, 0.0, 0.0]),
    ((1.5707963267948966,), [COS90, 1.0, -1.0, COS90, 0.0, 0.0]),
    ((90, 10, 0, True), [COS90, 1.0, -1.0, COS90, 10.0, -10.0]),
])
def test_rotate_2d(args, expected):
    assert rotate_2d(*args) == expected


def test_rotate_2d_details():
    m = rotate_2d(180, 5, 5, degrees=True)
    assert (m[4], m[5]) == (10.0, 10.0)
    # radians pass through degrees and back
    assert rotate_2d(0.1)[0] == math.cos(0.10000000000000002)
    assert rotate_2d(0.5)[0] == math.cos(0.5)
    assert str(rotate_2d(0)[2]) == "0.0"
    nan = rotate_2d(float("nan"))
    assert all(v != v for v in nan)


def test_multiply_transform_and_3x3():
    assert multiply_matrices([1, 0, 0, 1, 10, 0], [2, 0, 0, 2, 0, 0]) == [2.0, 0.0, 0.0, 2.0, 10.0, 0.0]
    assert multiply_matrices([2, 0, 0, 2, 0, 0], [1, 0, 0, 1, 10, 0]) == [2.0, 0.0, 0.0, 2.0, 20.0, 0.0]
    assert transform_2d([2, 0, 0, 2, 10, 0], 1, 1) == (12.0, 2.0)
    assert transform_2d([1, 0, 7, 0, 1, 8, 9, 9, 9], 0, 0) == (7.0, 8.0)
    assert matrix_to_3x3([1, 2, 3, 4, 5, 6]) == [[1.0, 3.0, 5.0], [2.0, 4.0, 6.0], [0.0, 0.0, 1.0]]
    assert matrix_to_3x3([1, 2, 3, 4, 5, 6, 7, 8, 9]) == [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0], [0.0, 0.0, 1.0]]


@pytest.mark.parametrize("call", [
    lambda: multiply_matrices([1, 0, 0, 1, 0], [1, 0, 0, 1, 0, 0]),
    lambda: multiply_matrices([1, 0, 0, 1, 0, 0], []),
    lambda: transform_2d([1] * 10, 0, 0),
    lambda: matrix_to_3x3([1, 2, 3, 4]),
])
def test_matrix_count_refusals(call):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == MATRIX_MESSAGE


def test_matrix_conversion_order():
    with pytest.raises(TypeError) as e:
        multiply_matrices("abcdef", [1])
    assert e.value.__notes__ == ["while processing 'left'"]
    with pytest.raises(TypeError) as e:
        transform_2d([1, 0, 0, 1, 0], None, 0)
    assert e.value.__notes__ == ["while processing 'x'"]


def test_identity():
    assert identity(1) == [[1.0]]
    assert identity(3) == [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    rows = identity(2)
    rows[0][1] = 5.0
    assert rows[1] == [0.0, 1.0]
    with pytest.raises(ValueError) as e:
        identity(0)
    assert str(e.value) == "identity size must be positive"
    with pytest.raises(OverflowError) as e:
        identity(-1)
    assert e.value.__notes__ == ["while processing 'size'"]
    with pytest.raises(TypeError):
        identity(2.0)


@pytest.mark.parametrize("kwargs, expected", [
    ({}, ""),
    ({"width": 10, "height": 20, "decimals": 4}, "M0 0 L10 0 L10 20 L0 20 Z"),
    ({"width": 10, "height": 20, "decimals": 4, "minify": True}, "M0 0L10 0L10 20L0 20Z"),
    ({"width": 0, "height": 5}, ""),
    ({"x": 1, "y": 2, "width": 10, "height": 20, "rx": -2, "ry": 0}, "M1 2 L11 2 L11 22 L1 22 Z"),
    ({"width": 10, "height": 20, "rx": 3, "decimals": 2},
     "M3 0 L7 0 C8.66 0 10 1.34 10 3 L10 17 C10 18.66 8.66 20 7 20 L3 20 C1.34 20 0 18.66 0 17 L0 3 "
     "C0 1.34 1.34 0 3 0 Z"),
    ({"width": 10, "height": 20, "rx": 8, "decimals": 2},
     "M5 0 L5 0 C7.76 0 10 2.24 10 5 L10 15 C10 17.76 7.76 20 5 20 L5 20 C2.24 20 0 17.76 0 15 L0 5 "
     "C0 2.24 2.24 0 5 0 Z"),
    ({"width": 10, "height": 20, "rx": 8, "ry": 15, "decimals": 2},
     "M5 0 L5 0 C7.76 0 10 4.48 10 10 L10 10 C10 15.52 7.76 20 5 20 L5 20 C2.24 20 0 15.52 0 10 L0 10 "
     "C0 4.48 2.24 0 5 0 Z"),
])
def test_rect_to_path(kwargs, expected):
    assert rect_to_path(**kwargs) == expected


def test_circle_ellipse_line():
    assert ellipse_to_path(0, 0, 10, 5, 2).startswith("M0 -5 C5.52 -5 10 -2.76 10 0 ")
    assert ellipse_to_path(0, 0, 10, 5, 2).endswith(" Z")
    assert ellipse_to_path(0, 0, 0, 5) == ""
    assert circle_to_path(0, 0, 0) == ""
    circle = circle_to_path(0, 0, 1)
    assert circle.split(" C")[1] == "0.55228474983079356431 -1 1 -0.55228474983079356431 1 0"
    assert circle.count("C") == 4 and circle.endswith(" Z")
    assert line_to_path(0.5, 0.25, 1e21, 3) == "M0.5 0.25 L1000000000000000000000 3"
    assert line_to_path(0.1, 0, 0, 0) == "M0.10000000000000000555 0 L0 0"
    assert line_to_path(1, 2, 3, 4, 0, True) == "M1 2L3 4"


@pytest.mark.parametrize("call, message", [
    (lambda: rect_to_path(width=-1), "rect width and height must be non-negative"),
    (lambda: rect_to_path(width=0, height=-5), "rect width and height must be non-negative"),
    (lambda: circle_to_path(0, 0, -1), "circle radius must be non-negative"),
    (lambda: ellipse_to_path(0, 0, 5, -1), "ellipse radii must be non-negative"),
    (lambda: polyline_to_path("[[0,0],[1]]"), "points must contain two numeric values"),
    (lambda: polygon_to_path("[[0,0,0]]"), "points must contain two numeric values"),
    (lambda: polyline_to_path('[[0,0],["a",1]]'),
     'points must be JSON pairs: invalid type: string "a", expected f64 at line 1 column 11'),
    # every pair is read as numbers before any pair's size is checked
    (lambda: polyline_to_path('[[0],["a",1]]'),
     'points must be JSON pairs: invalid type: string "a", expected f64 at line 1 column 9'),
    (lambda: polyline_to_path('{"a": 1}'), "points must be JSON pairs: invalid type: map, expected a sequence at line 1 column 0"),
])
def test_shape_refusals(call, message):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == message


def test_points_json_that_is_not_json():
    with pytest.raises(ValueError) as e:
        polyline_to_path("[[0,0]")
    assert str(e.value).startswith("points must be JSON pairs: ")


@pytest.mark.parametrize("call", [
    lambda: line_to_path(float("nan"), 0, 1, 1),
    lambda: line_to_path(0, 0, float("inf"), 1),
    lambda: circle_to_path(0, float("nan"), 1),
    lambda: circle_to_path(0, 0, float("inf")),
    lambda: ellipse_to_path(float("-inf"), 0, 1, 1),
    lambda: rect_to_path(width=10, height=10, rx=float("nan")),
    # an infinite corner radius is refused like a NaN one, not clamped
    lambda: rect_to_path(width=10, height=10, rx=float("inf")),
    lambda: rect_to_path(width=10, height=10, rx=1, ry=float("inf")),
    lambda: rect_to_path(width=float("inf"), height=10),
    lambda: polyline_to_path("[[0,0],[1e999,1]]"),
])
def test_non_finite_shape_inputs_are_refused(call):
    with pytest.raises(ValueError):
        call()


def test_polylines_and_polygons():
    pts = "[[0,0],[10,0],[10,10]]"
    assert polyline_to_path(pts) == "M0 0 L10 0 L10 10"
    assert polygon_to_path(pts) == "M0 0 L10 0 L10 10 Z"
    assert polygon_to_path(pts, 4, True) == "M0 0L10 0L10 10Z"
    assert polyline_to_path("[]") == "" and polygon_to_path("[]") == ""
    assert polyline_to_path("[[0.1, 2.5e-7]]", 8) == "M0.1 0.00000025"


def test_shape_argument_conversion():
    with pytest.raises(TypeError):
        rect_to_path(decimals=None)
    assert rect_to_path(ry=None) == ""
    with pytest.raises(TypeError):
        line_to_path(1, 2, 3)
    with pytest.raises(TypeError) as e:
        circle_to_path(0, 0, 1, 4, 0)
    assert e.value.__notes__ == ["while processing 'minify'"]


@pytest.mark.parametrize("name, signature", [
    ("line_to_path", "(x1, y1, x2, y2, decimals=20, minify=False)"),
    ("rect_to_path", "(x=0.0, y=0.0, width=0.0, height=0.0, rx=0.0, ry=None, decimals=20, minify=False)"),
    ("rotate_2d", "(angle, cx=0.0, cy=0.0, degrees=False)"),
    ("transform_path", "(path_data, matrix, decimals=4, minify=False)"),
    ("path_metrics_json", "(path_data, decimals, error)"),
    ("identity", "(size)"),
])
def test_signatures(name, signature):
    assert getattr(_lirk, name).__text_signature__ == signature
