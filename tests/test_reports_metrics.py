"""The document metrics report."""
import json

import pytest

import _lirk


def metrics(text, decimals=None, error=None):
    return json.loads(_lirk.svg_metrics_json(text, decimals, error))


def test_empty_document():
    assert _lirk.svg_metrics_json("<svg/>", None, None) == (
        '{"bbox":null,"length":0.0,"path_count":0,"paths":[],"source":null,"warnings":[]}'
    )


def test_records_indices_and_totals():
    doc = (
        '<svg><path id="a" d="M0 0L10 0"/><path/><rect width="0" height="1"/>'
        '<path d=""/><path d="M0 0"/>'
        '<g transform="translate(10)"><path d="M0 0H3" transform="scale(2)"/></g></svg>'
    )
    out = metrics(doc)
    assert [(p["index"], p["element"], p["id"], p["d"]) for p in out["paths"]] == [
        (0, "path", "a", "M0 0L10 0"),
        (2, "path", "", "M0 0"),  # the empty d used up index 1
        (3, "path", "", "M10 0L16 0"),  # scaled first, then moved
    ]
    assert out["paths"][1]["bbox"] is None and out["paths"][1]["segments"] == 0
    assert out["path_count"] == 3
    assert out["length"] == 16.0
    assert out["bbox"] == {"cx": 8.0, "cy": 0.0, "height": 0.0, "width": 16.0,
                           "x": 0.0, "x2": 16.0, "y": 0.0, "y2": 0.0}
    assert out["warnings"] == []


def test_warnings():
    doc = (
        '<svg><g transform="translate(1)"><path d=""><path d="M0 0L1 1"/></path></g>'
        '<g transform="rotate(1,2)"><path d="M0 0L1 0"/></g></svg>'
    )
    out = metrics(doc)
    assert out["warnings"] == [
        "Could not parse <path> geometry: No SVG path tokens found",
        "Could not parse transform on <g>: rotate() transform requires 1 or 3 values",
    ]
    # The element below the unparsable path is not visited; the one below the
    # bad transform is measured with the matrix above it.
    assert [(p["index"], p["d"]) for p in out["paths"]] == [(0, "M0 0L1 0")]


def test_shapes_and_decimals():
    doc = '<svg><circle id="c" cx="1" r="1.23456"/><line x2="3" y2="4"/><line x2="1" y2="1"/></svg>'
    out = metrics(doc, 2)
    circle, line, diagonal = out["paths"]
    assert circle["d"] == "M-.23 0A1.23 1.23 0 1 0 2.23 0A1.23 1.23 0 1 0-.23 0Z"
    assert circle["bbox"]["x"] == -0.23 and circle["bbox"]["y2"] == 1.23
    assert line["length"] == 5.0 and diagonal["length"] == 1.41
    # The total is the rounded sum of the rounded lengths.
    assert out["length"] == round(circle["length"] + 5.0 + 1.41, 2)
    assert out["bbox"]["x"] == -0.23 and out["bbox"]["y2"] == 4.0


def test_totals_take_the_numbers_as_printed():
    # A length or a width beyond a float is printed null, and the totals
    # count it 0.
    out = metrics('<svg><path d="M-1e308 0L1e308 2"/><path d="M0 0L3 4"/></svg>')
    wide, plain = out["paths"]
    assert wide["length"] is None and wide["bbox"]["width"] is None and plain["length"] == 5.0
    assert out["length"] == 5.0
    assert out["bbox"] == {"cx": 0.0, "cy": 2.0, "height": 4.0, "width": None,
                           "x": -1e308, "x2": 1e308, "y": 0.0, "y2": 4.0}


def test_transformed_shape_printed_with_decimals():
    out = metrics('<svg transform="scale(3)"><rect width="1" height="1.23456"/></svg>', 3)
    # The shape is printed with the decimals first (1.235), then transformed.
    assert out["paths"][0]["d"] == "M0 0L3 0L3 3.705L0 3.705Z"


def test_tolerance_default():
    doc = '<svg><path d="M0 0C1 2 3 4 5 0"/></svg>'
    assert _lirk.svg_metrics_json(doc, None, None) == _lirk.svg_metrics_json(doc, None, 0.01)


def test_errors(tmp_path):
    assert metrics(str(tmp_path)) == {"error": "Is a directory (os error 21)", "source": str(tmp_path)}
    out = metrics("<svg")
    assert out["error"].startswith("XML parse error: Could not parse SVG: Malformed XML. ")
    assert out["source"] is None
    bad = tmp_path / "bad.svg"
    bad.write_text("<svg>", encoding="utf-8")
    assert metrics(str(bad))["source"] == str(bad)


def test_file_input(tmp_path):
    path = tmp_path / "a.svg"
    path.write_text('<svg><path d="M0 0L0 2"/></svg>', encoding="utf-8")
    out = metrics(str(path))
    assert out["source"] == str(path) and out["length"] == 2.0


@pytest.mark.parametrize("args", [("<svg/>", -1, None), ("<svg/>", None, "x"), (1, None, None)])
def test_argument_kinds(args):
    with pytest.raises((TypeError, ValueError, OverflowError)):
        _lirk.svg_metrics_json(*args)


def test_deep_document_does_not_overflow():
    depth = 20000
    doc = "<svg>" + "<g transform='translate(1)'>" * depth + '<path d="M0 0L1 0"/>' + "</g>" * depth + "</svg>"
    out = metrics(doc)
    assert out["paths"][0]["d"] == "M20000 0L20001 0"
