"""The validation report."""
import json

import pytest

import _lirk

SVG = '<svg viewBox="0 0 1 1">{}</svg>'


def validate(text, strict=False):
    return json.loads(_lirk.validate_svg_json(text, strict))


def issues(text, strict=False):
    return [(i["level"], i["reason"]) for i in validate(text, strict)["issues"]]


def test_clean_document():
    assert _lirk.validate_svg_json(SVG.format("<g><path/></g>"), False) == (
        '{"error":null,"issues":[],"source":null,"valid":true}'
    )


def test_root_checks():
    assert validate("<html><svg/></html>") == {
        "error": None,
        "issues": [
            {"level": "error", "reason": "Root element is not <svg>"},
            {"level": "warning", "reason": "SVG has neither viewBox nor width/height dimensions"},
            {"level": "warning", "reason": "Unknown or uncommon SVG element: html"},
        ],
        "source": None,
        "valid": False,
    }
    assert issues('<svg width="1" height="x"/>') == []
    assert issues('<svg width="1"/>') == [("warning", "SVG has neither viewBox nor width/height dimensions")]


@pytest.mark.parametrize(
    "body, found",
    [
        ("<script/>", [("error", "SVG contains a <script> element")]),
        ("<feGaussianBlur/><foreignObject/>", [
            ("warning", "Unknown or uncommon SVG element: feGaussianBlur"),
            ("warning", "Unknown or uncommon SVG element: foreignObject"),
        ]),
        ('<g onclick="x" ONLOAD="y" on="z"/>', [
            ("error", "Event handler attribute on <g>: onclick"),
            ("error", "Event handler attribute on <g>: ONLOAD"),
            ("error", "Event handler attribute on <g>: on"),
        ]),
        ('<a onclick="f()" href=" JavaScript:alert(1)"/>', [
            ("error", "Event handler attribute on <a>: onclick"),
            ("error", "Potentially unsafe href on <a>"),
        ]),
        ('<a href=" "/><a href="java script:x"/><a HREF="javascript:x"/>', []),
        ('<use xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="javascript:x"/>',
         [("error", "Potentially unsafe href on <use>")]),
        ('<g style="fill: url(javascript:x)"/>', [("error", "Potentially unsafe style on <g>")]),
        ('<g style="\'data:text/html,x\'"/>', [("error", "Potentially unsafe style on <g>")]),
        ('<g style="fill: red"/><g style="data:image/png;base64,AA"/>', []),
        ('<g inkscape-version="1" data-figma-id="2" Sketch="3"/>', [
            ("warning", "Editor-specific attribute on <g>: inkscape-version"),
            ("warning", "Editor-specific attribute on <g>: data-figma-id"),
        ]),
        # An attribute of another namespace is named with its prefix; the event
        # rule looks at its local part.
        ('<g xmlns:inkscape="urn:x" inkscape:label="L" xmlns:x="urn:y" x:onclick="1"/>', [
            ("warning", "Editor-specific attribute on <g>: inkscape:label"),
            ("error", "Event handler attribute on <g>: x:onclick"),
        ]),
        # One attribute can raise several issues.
        ('<g onsketch="x"/>', [
            ("error", "Event handler attribute on <g>: onsketch"),
            ("warning", "Editor-specific attribute on <g>: onsketch"),
        ]),
    ],
)
def test_element_and_attribute_rules(body, found):
    assert issues(SVG.format(body)) == found


def test_verdict():
    warn_only = SVG.format("<foo/>")
    assert validate(warn_only)["valid"] is True
    assert validate(warn_only, True)["valid"] is False
    assert validate(SVG.format(""), True)["valid"] is True
    assert validate(SVG.format("<script/>"))["valid"] is False


def test_unreadable_input(tmp_path):
    assert validate(str(tmp_path)) == {
        "error": "Is a directory (os error 21)",
        "issues": [{"level": "error", "reason": "Is a directory (os error 21)"}],
        "valid": False,
    }
    out = validate("<svg")
    assert out["error"].startswith("XML parse error: Malformed XML. ")
    assert out["issues"] == [{"level": "error", "reason": out["error"]}]
    assert "source" not in out


def test_file_source(tmp_path):
    path = tmp_path / "a.svg"
    path.write_text(SVG.format(""), encoding="utf-8")
    assert validate(str(path))["source"] == str(path)
