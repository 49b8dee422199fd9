import pytest

import _lirk
from svgcases import RECT, centerline


def test_blank_options_are_the_defaults():
    want = centerline(RECT, None)
    assert want == {
        "ctx": {"height": 54, "min_x": 0.0, "min_y": 0.0, "pad": 16, "scale": 2.0, "width": 234},
        "d": "M94.75 4.75 L5.25 4.75",
        "stroke_width": 10.0,
    }
    for text in ["", "  \n ", "{}", "[]", '{"other": [1, 2]}']:
        assert centerline(RECT, text) == want


def test_result_keys_and_float_width():
    text = _lirk.centerline_path_data_json(RECT, None)
    assert text.startswith('{"ctx":{"height":54,"min_x":0.0,"min_y":0.0,"pad":16,"scale":2.0,"width":234},"d":')
    assert text.endswith(',"stroke_width":10.0}')


@pytest.mark.parametrize(
    "options, message",
    [
        ('{"mode": "all", "mode": "all"}', "duplicate field `mode` at line 1 column 22"),
        ("5", "invalid type: integer `5`, expected struct CenterlineOptionsCore at line 1 column 1"),
        ('{"stroke_width": 2}', "invalid type: integer `2`, expected a string at line 1 column 18"),
        ('{"decimals": 2.5}', "invalid type: floating point `2.5`, expected usize at line 1 column 16"),
        ('{"max_size": -1}', "invalid type: integer `-1`, expected usize at line 1 column 15"),
        ('["d", "all", 2.0, 1600, -24]', "invalid type: integer `-24`, expected usize at line 1 column 27"),
        ('{"polyline": null}', "invalid type: null, expected a boolean at line 1 column 17"),
        ("[", "EOF while parsing a list at line 1 column 1"),
    ],
)
def test_reading_faults(options, message):
    with pytest.raises(ValueError) as e:
        centerline(RECT, options)
    assert str(e.value) == "Invalid centerline options JSON: " + message


def test_array_form_and_kinds():
    # emit, mode, scale: the integer 4 reads as a float scale.
    assert centerline(RECT, '["d", "all", 4]')["ctx"]["scale"] == 4.0
    assert centerline(RECT, '{"scale": 3}')["ctx"]["pad"] == 24
    assert centerline(RECT, '{"stroke_width": "4"}')["stroke_width"] == 4.0
    seventeen = ['"path"', '"longest"', "2", "1600", "24", "6", "20", '"auto"', '"round"', '"round"', "3", "false",
                 '"evenodd"', '"first"', "false", "0", "1"]
    with pytest.raises(ValueError) as e:
        centerline(RECT, "[" + ",".join(seventeen) + "]")
    assert str(e.value).startswith("Invalid centerline options JSON: invalid length")


@pytest.mark.parametrize(
    "path, options, ctx",
    [
        # The longer side is capped at max_size pixels; the margin is 8 user units, at least 8 pixels.
        ("M0 0 L4000 0 L4000 100 L0 100 Z", None, {"scale": 0.4, "pad": 8, "width": 1618, "height": 58}),
        (RECT, '{"max_size": 50}', {"scale": 0.5, "pad": 8, "width": 68, "height": 23}),
        ("M0 0 L3000 0 L3000 10 L0 10 Z", '{"max_size": 0}', {"scale": 2.0, "pad": 16, "width": 6034, "height": 54}),
        # A stray point widens the bounds although it is never filled.
        (RECT + " M200 200", None, {"scale": 2.0, "pad": 16, "width": 434, "height": 434}),
    ],
)
def test_raster_frame(path, options, ctx):
    got = centerline(path, options)["ctx"]
    assert {k: got[k] for k in ctx} == ctx
