"""The shared input step of the document reports and the info report."""
import json
import os

import pytest

import _lirk
from streams import feed_fifo


def info(text):
    return json.loads(_lirk.get_svg_info_json(text))


def test_markup_summary():
    doc = (
        '  <svg width="10" viewBox="0 0 10 10"><defs><rect/><circle/></defs>'
        '<svg:g xmlns:svg="http://www.w3.org/2000/svg"><svg:rect/></svg:g>'
        "<path/><path/><image/><text><tspan/></text><line/><polygon/></svg>\n"
    )
    assert info(doc) == {
        "bytes": len(doc.encode()),
        "element_counts": {
            "circle": 1, "defs": 1, "g": 1, "image": 1, "line": 1, "path": 2, "polygon": 1,
            "rect": 2, "svg": 1, "text": 1, "tspan": 1,
        },
        "elements": 13,
        "fonts": [],
        "height": None,
        "images": 1,
        "paths": 2,
        "shapes": 5,
        "source": None,
        "text": 2,
        "viewBox": "0 0 10 10",
        "width": "10",
    }


def test_output_is_compact_with_sorted_keys():
    out = _lirk.get_svg_info_json("<svg/>")
    assert out == (
        '{"bytes":6,"element_counts":{"svg":1},"elements":1,"fonts":[],"height":null,"images":0,'
        '"paths":0,"shapes":0,"source":null,"text":0,"viewBox":null,"width":null}'
    )


def test_attributes_of_other_namespaces_are_not_svg_ones():
    doc = '<svg xmlns:x="urn:x" x:width="5" x:viewBox="0 0 1 1"><text x:font-family="A"/></svg>'
    got = info(doc)
    assert (got["width"], got["viewBox"], got["fonts"]) == (None, None, [])


def test_root_other_than_svg_is_summarised():
    assert info("<html><svg/></html>")["element_counts"] == {"html": 1, "svg": 1}


@pytest.mark.parametrize(
    "body, fonts",
    [
        # Attribute, style declaration and duplicates in mixed quotes.
        ("""<text font-family="'Open Sans', &quot;Open Sans&quot;, Open Sans"/>""", ["Open Sans"]),
        ('<text style="font-family: B, \'\'A\'\'; fill: red"/>', ["A", "B"]),
        ('<text font-family="Arial"/><text font-family="arial"/>', ["Arial", "arial"]),
        # The style property name must match exactly.
        ('<text style="Font-Family: Arial"/>', []),
        # A style sheet: pieces between semicolons, name compared in any case.
        ("<style>p { font-family: Arial; }</style>", []),
        ("<style>p { color: red; font-family: Arial }</style>", ["Arial }"]),
        ("<style>p { color: red; Font-Family: X, , 'Y' }</style>", ["X", "Y' }"]),
        ('<text font-family=" , \'\' "/>', []),
    ],
)
def test_fonts(body, fonts):
    assert info(f"<svg>{body}</svg>")["fonts"] == fonts


def test_file_input(tmp_path):
    path = tmp_path / "a.svg"
    data = '<svg height="3">\u00e9</svg>'
    path.write_text(data, encoding="utf-8")
    out = info(str(path))
    assert out["source"] == str(path)
    assert out["bytes"] == len(data.encode())
    assert out["height"] == "3"


def test_read_failures(tmp_path):
    assert info(str(tmp_path)) == {"error": "Is a directory (os error 21)"}
    bad = tmp_path / "bad.svg"
    bad.write_bytes(b"<svg>\xff</svg>")
    assert info(str(bad)) == {"error": "stream did not contain valid UTF-8"}


REPORTS = [
    _lirk.get_svg_info_json,
    lambda name: _lirk.validate_svg_json(name, False),
    lambda name: _lirk.svg_metrics_json(name, None, None),
]


def with_source(report, name):
    out = json.loads(report)
    if "source" in out:
        out["source"] = name
    return out


@pytest.mark.parametrize("report", REPORTS, ids=["info", "validate", "metrics"])
def test_pipes_and_devices_are_read_whole(tmp_path, report):
    # Any kind of entry counts: a FIFO (as /dev/stdin or <(...) are) reads as
    # a file of what it gives, /dev/null as an empty file.
    data = "<svg xmlns='http://www.w3.org/2000/svg' width='3'><rect width='1' height='2'/></svg>"
    regular = tmp_path / "a.svg"
    regular.write_text(data, encoding="utf-8")
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    done = feed_fifo(fifo, regular)
    try:
        assert json.loads(report(str(fifo))) == with_source(report(str(regular)), str(fifo))
    finally:
        done()
    empty = tmp_path / "empty.svg"
    empty.write_bytes(b"")
    assert json.loads(report(os.devnull)) == with_source(report(str(empty)), os.devnull)


@pytest.mark.skipif(not os.path.exists("/dev/zero"), reason="no /dev/zero")
def test_endless_stream_is_cut_off_at_the_text_limit():
    assert info("/dev/zero") == {"error": "Input file is too large"}


def test_not_markup_and_not_a_file():
    out = info("no-such-file.svg")
    assert list(out) == ["error"]
    assert out["error"].startswith("XML parse error: Malformed XML. ")
    assert info("<svg>")["error"].startswith("XML parse error: Malformed XML. ")


def test_markup_wins_over_a_file_name(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "<svg>").write_text("<svg><path/></svg>", encoding="utf-8")
    assert info("<svg>")["error"].startswith("XML parse error: ")
    assert info(" <svg/>")["bytes"] == 7


def test_nested_style_elements_stay_linear():
    # Each style element's text holds all the text nested in it; reading every
    # one whole would be quadratic in the nesting. The outermost is still read.
    doc = "<svg>" + "<style>a;font-family:X;" * 20000 + "</style>" * 20000 + "</svg>"
    info = json.loads(_lirk.get_svg_info_json(doc))
    assert info["fonts"] == ["X"]
    assert info["element_counts"]["style"] == 20000
