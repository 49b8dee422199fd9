"""Trace options, the alternative option set and its mapping, the image JSON."""
import json

import pytest

import _lirk
from trace_pngs import PLACEHOLDER, SIGNATURE, image_json, ihdr, rgba_png, write

RED = image_json([[255, 0, 0, 255]] * 4, 2, 2)


def trace(options, image=RED):
    return _lirk.trace_image(image, options)


@pytest.mark.parametrize("options", [None, "", "  \n ", "\u3000", "{}", "[]", '{"color_mode": "binary"}',
                                     '{"title": null}', '{"scale": 1}'])
def test_blank_and_default_options_agree(options):
    assert trace(options) == trace("{}")


@pytest.mark.parametrize("options,message", [
    ("null", "invalid type: null, expected struct TraceOptionsCore at line 1 column 4"),
    ("5", "invalid type: integer `5`, expected struct TraceOptionsCore at line 1 column 1"),
    ('{"mode": "palette", "mode": "exact"}', "duplicate field `mode` at line 1 column 26"),
    ('{"quantize": 256}', "invalid value: integer `256`, expected u8 at line 1 column 16"),
    ('{"alpha_threshold": -1}', "invalid value: integer `-1`, expected u8 at line 1 column 22"),
    ('{"palette": "ff0000"}', 'invalid type: string "ff0000", expected a sequence at line 1 column 20'),
    ("[" + ",".join(["null"] * 13) + "]", "invalid type: null, expected a string at line 1 column 5"),
    ("{", "EOF while parsing an object at line 1 column 1"),
])
def test_trace_option_reading_faults(options, message):
    with pytest.raises(ValueError) as e:
        trace(options)
    assert str(e.value) == "Invalid trace options JSON: " + message


def test_array_form_fills_fields_in_order():
    # mode "exact", alpha_threshold 0: the transparent pixel is traced too.
    img = image_json([[0, 0, 0, 0]] * 4, 2, 2)
    assert 'fill="#000000"' in trace('["exact", 0]', img)
    with pytest.raises(ValueError) as e:
        trace('["exact"]', img)
    assert str(e.value) == "No visible pixels found"


@pytest.mark.parametrize("text,message", [
    ("", "EOF while parsing a value at line 1 column 0"),
    ("5", "invalid type: integer `5`, expected struct ImageCore at line 1 column 1"),
    ("{}", "missing field `width` at line 1 column 2"),
    ('{"width": 1, "pixels": []}', "missing field `height` at line 1 column 26"),
    ('{"width": 1, "width": 2, "height": 1, "pixels": []}', "duplicate field `width` at line 1 column 20"),
    ("[1, 1]", "invalid length 2, expected struct ImageCore with 3 elements at line 1 column 6"),
    ("[1, 1, [], 0]", "invalid length 4, expected struct ImageCore with 3 elements at line 1 column 13"),
    ('[1, 1, [[1, 2, 3]]]', "invalid length 3, expected an array of length 4 at line 1 column 17"),
    ('[1, 1, [[1, 2, 3, 256]]]', "invalid value: integer `256`, expected u8 at line 1 column 21"),
    ('[-1, 1, []]', "invalid value: integer `-1`, expected usize at line 1 column 3"),
])
def test_image_json_faults_come_before_option_faults(text, message):
    for fn in (_lirk.trace_image, _lirk.trace_image_components_json):
        with pytest.raises(ValueError) as e:
            fn(text, "[")
        assert str(e.value) == "Invalid image JSON: " + message


def test_image_json_forms():
    obj = {"width": 1, "height": 1, "pixels": [[255, 0, 0, 255]], "extra": {"any": [1]}}
    assert trace('{"min_area": 1}', json.dumps(obj)) == trace('{"min_area": 1}', "[1, 1, [[255, 0, 0, 255]]]")
    # A longer list traces its first width * height entries.
    assert trace('{"min_area": 1}', image_json([[9, 9, 9, 255]] * 2 + [[255, 0, 0, 255]], 2, 1)).count("<path") == 1
    # A shorter list is refused when traced, never read past its end.
    with pytest.raises(ValueError) as e:
        trace(None, '{"width": 3, "height": 1, "pixels": [[1, 1, 1, 255]]}')
    assert str(e.value) == "Image has fewer pixels than width times height"
    with pytest.raises(ValueError) as e:
        trace(None, '{"width": 18446744073709551615, "height": 18446744073709551615, "pixels": []}')
    assert str(e.value) == "Image has fewer pixels than width times height"
    with pytest.raises(ValueError) as e:
        trace(None, '{"width": 1, "height": 1, "pixels": [], "extra": true}')
    assert str(e.value) == "Image has fewer pixels than width times height"


def zorvane(tmp_path, options, data=None):
    path = write(tmp_path, data if data is not None else rgba_png([[255, 0, 0, 255]] * 4, 2, 2))
    return _lirk.trace_image_zorvane(path, options)




@pytest.mark.parametrize("options,message", [
    ('{"color_mode": "black"}', "--color-mode must be color or binary"),
    ('{"color_mode": "black", "color_precision": 0}', "--color-mode must be color or binary"),
    ('{"hierarchical": "flat"}', "--hierarchical must be stacked or cutout"),
    ('{"curve_mode": "Spline"}', "--curve-mode must be pixel, polygon, or spline"),
    ('{"color_precision": 0}', "--color-precision must be between 1 and 8"),
    ('{"color_precision": 9}', "--color-precision must be between 1 and 8"),
    ('{"segment_length": 0}', "--segment-length must be greater than zero"),
    ('{"segment_length": -1.5}', "--segment-length must be greater than zero"),
    ('{"segment_length": "4"}',
     'Invalid Zorvane options JSON: invalid type: string "4", expected f64 at line 1 column 22'),
    ("7", "Invalid Zorvane options JSON: invalid type: integer `7`, expected struct ZorvaneOptionsCore"
          " at line 1 column 1"),
])
def test_alternative_option_checks_come_before_the_file(tmp_path, options, message):
    with pytest.raises(ValueError) as e:
        _lirk.trace_image_zorvane(str(tmp_path / "missing.png"), options)
    assert str(e.value) == message


def test_alternative_options_map_onto_the_tracer(tmp_path):
    assert len(PLACEHOLDER) == 62
    base = zorvane(tmp_path, None)
    for same in ["", '{"curve_mode": "polygon", "segment_length": 0.5}', '{"hierarchical": "cutout"}',
                 '["color", "stacked", 6, 1, 4, "pixel", 1, 1.0, 1, 1, 8]']:
        assert zorvane(tmp_path, same) == base
    # filter_speckle 0 keeps single pixels; path_precision sets the decimals.
    one = rgba_png([[0, 0, 255, 255]], 1, 1)
    assert 'd="M0 0 L1 0 L1 1 L0 1 Z"' in zorvane(tmp_path, '{"filter_speckle": 0}', one)
    with pytest.raises(ValueError) as e:
        zorvane(tmp_path, '{"filter_speckle": 2}', one)
    assert str(e.value) == "No traceable components survived --min-area"


@pytest.mark.parametrize("precision,mode,expected", [
    (3, "color", {"mode": "palette", "max_colors": 8, "quantize": 32}),
    (3, "binary", {"mode": "alpha", "max_colors": 8, "quantize": 32}),
    (1, "color", {"mode": "palette", "max_colors": 2, "quantize": 128}),
    (8, "color", {"mode": "palette", "max_colors": 16, "quantize": 1}),
])
def test_precision_and_colour_mode_mapping(tmp_path, precision, mode, expected):
    # A gradient of many colours compared with the native tracer on the mapped options.
    w, h = 16, 4
    pixels = [[x * 16, y * 60, 255 - x * 16, 255] for y in range(h) for x in range(w)]
    path = write(tmp_path, rgba_png(pixels, w, h), "g.png")
    native = dict(expected, min_area=4, decimals=8)
    got = _lirk.trace_image_zorvane(path, json.dumps({"color_precision": precision, "color_mode": mode}))
    assert got == _lirk.trace_png(path, json.dumps(native))


@pytest.mark.parametrize("data", [
    SIGNATURE,
    SIGNATURE + b"garbage" * 10,
    SIGNATURE + ihdr(2, 2, depth=16),
    rgba_png([[1, 2, 3, 255]] * 4, 2, 2)[:-30],
])
def test_placeholder_for_files_with_the_signature(tmp_path, data):
    assert zorvane(tmp_path, None, data) == PLACEHOLDER


def test_no_placeholder_for_other_failures(tmp_path):
    for data, message in [(b"\xff\xd8\xff\xe0JFIF", "Input is not a PNG file"),
                          (rgba_png([[1, 2, 3, 0]] * 4, 2, 2), "No visible pixels found")]:
        with pytest.raises(ValueError) as e:
            zorvane(tmp_path, None, data)
        assert str(e.value) == message
    with pytest.raises(ValueError) as e:
        _lirk.trace_image_zorvane(str(tmp_path / "none.png"), None)
    assert str(e.value) == "No such file or directory (os error 2)"
