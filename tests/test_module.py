"""Module start-up and the binding conventions shared by every function."""
import pytest

import _lirk
from svgcases import VERSION

# The names the module adds, in the order it adds them.
ALL_NAMES = [
    "__version__", "PathData", "parse_path_json", "path_to_absolute", "path_to_relative",
    "transform_path", "path_to_cubics", "translate_2d", "scale_2d", "rotate_2d",
    "multiply_matrices", "transform_2d", "matrix_to_3x3", "identity", "rect_to_path",
    "line_to_path", "circle_to_path", "ellipse_to_path", "polyline_to_path", "polygon_to_path",
    "path_length", "path_bbox_json", "path_metrics_json", "point_at_length_json",
    "svg_metrics_json", "builtin_plugins_json", "optimize_svg", "validate_svg_json",
    "get_svg_info_json", "to_plain_svg", "sanitize_svg", "inline_styles_svg",
    "convert_shapes_svg", "flatten_svg", "set_viewbox_svg", "fit_viewbox_svg", "resize_svg",
    "trace_image", "trace_png", "trace_image_components_json", "trace_png_components_json",
    "trace_image_zorvane", "centerline_path_data_json", "centerline_svg_text", "cli_run",
]


def test_all_names_in_order_and_no_others():
    assert isinstance(_lirk.__all__, list)
    assert _lirk.__all__ == ALL_NAMES
    # No public name beyond them: no exception type, state or helper.
    assert {n for n in vars(_lirk) if not n.startswith("__")} == set(ALL_NAMES) - {"__version__"}
    assert isinstance(_lirk.PathData, type)
    for n in ALL_NAMES[2:]:
        fn = getattr(_lirk, n)
        assert type(fn).__name__ == "builtin_function_or_method" and fn.__module__ == "_lirk"
        assert fn.__name__ == n and fn.__doc__ is None and fn.__text_signature__.startswith("(")


def test_version_and_doc():
    assert _lirk.__version__ == VERSION
    assert _lirk.__doc__ == ""


@pytest.mark.parametrize("name, signature", [
    ("parse_path_json", "(path_data)"),
    ("path_to_absolute", "(path_data, decimals=4, minify=False)"),
    ("path_to_relative", "(path_data, decimals=4, minify=False)"),
])
def test_text_signature_is_the_only_doc(name, signature):
    fn = getattr(_lirk, name)
    assert fn.__text_signature__ == signature
    assert fn.__doc__ is None
    assert fn.__name__ == name


@pytest.mark.parametrize("kwargs, exc, param", [
    ({"decimals": -1}, OverflowError, "decimals"),
    ({"decimals": 2**64}, OverflowError, "decimals"),
    ({"decimals": None}, TypeError, "decimals"),
    ({"decimals": 1.0}, TypeError, "decimals"),
    ({"decimals": "2"}, TypeError, "decimals"),
    ({"minify": 1}, TypeError, "minify"),
    ({"minify": None}, TypeError, "minify"),
    ({"path_data": b"M0 0"}, TypeError, "path_data"),
    ({"path_data": None}, TypeError, "path_data"),
])
def test_conversion_failures_carry_the_parameter_note(kwargs, exc, param):
    args = {"path_data": "M0 0", **kwargs}
    with pytest.raises(exc) as e:
        _lirk.path_to_absolute(**args)
    assert e.value.__notes__ == [f"while processing '{param}'"]


def test_conversion_order_first_failure_wins():
    with pytest.raises(TypeError) as e:
        _lirk.path_to_absolute(None, -1, 1)
    assert e.value.__notes__ == ["while processing 'path_data'"]


def test_lone_surrogate_is_the_interpreter_encoding_error():
    with pytest.raises(UnicodeEncodeError) as e:
        _lirk.path_to_absolute("M0 0\udc80")
    assert e.value.__notes__ == ["while processing 'path_data'"]


class Index:
    def __index__(self):
        return 2


class Str(str):
    pass


def test_accepted_kinds():
    assert _lirk.path_to_absolute(Str("M0.123 1"), Index(), False) == "M0.12 1"
    assert _lirk.path_to_absolute("M0.5 1", True) == "M0.5 1"  # a bool counts as 1 decimal
    assert _lirk.path_to_absolute(path_data="M1 1", minify=True) == "M1 1"


class ClaimsMore:
    """A sequence whose length promises more items than it holds."""
    def __len__(self):
        return 2**62

    def __getitem__(self, i):
        if i >= 6:
            raise IndexError("no such item")
        return 1.0


def test_sequence_length_is_not_trusted_for_room():
    # The missing item's own error comes back, not a failed allocation.
    with pytest.raises(IndexError) as e:
        _lirk.matrix_to_3x3(ClaimsMore())
    assert str(e.value) == "no such item"
    assert e.value.__notes__ == ["while processing 'matrix'"]


@pytest.mark.parametrize("call", [
    lambda: _lirk.path_to_absolute(),
    lambda: _lirk.path_to_absolute("M0 0", 4, False, 1),
    lambda: _lirk.path_to_absolute("M0 0", bogus=1),
    lambda: _lirk.path_to_absolute("M0 0", path_data="M0 0"),
    lambda: _lirk.parse_path_json("M0 0", "x"),
])
def test_argument_matching_is_type_error_before_conversion(call):
    with pytest.raises(TypeError) as e:
        call()
    assert not getattr(e.value, "__notes__", None)


def test_core_failure_is_value_error_with_exact_message():
    with pytest.raises(ValueError) as e:
        _lirk.path_to_absolute("10 10")
    assert e.value.args == ("Path data must begin with a command",)


def test_decimals_above_printer_limit_are_refused():
    assert _lirk.path_to_absolute("M0.5 1", 65535) == "M0.5 1"
    with pytest.raises(ValueError) as e:
        _lirk.path_to_absolute("M0 0", 65536)
    assert str(e.value) == "decimals must be at most 65535, got 65536"
