"""The optimizer options of optimize_svg: defaults, the object and array
forms, and the exact faults with their positions."""
import pytest

import _lirk
from svgcases import SVG_NS, value_error
DOC = "<!--c--><svg><text>x</text></svg>"


def opt(options, doc=DOC):
    return _lirk.optimize_svg(doc, options)


def fault(options, doc=DOC):
    return value_error(opt, options, doc)


@pytest.mark.parametrize("options", [None, "", "   \n", "\u3000", "{}", "[]"])
def test_defaults(options):
    assert opt(options) == f'<svg xmlns="{SVG_NS}"><text>x</text></svg>'


def test_object_and_array_forms():
    # Unknown keys are ignored, whatever they hold.
    assert opt('{"other": [1, {"x": 2}], "preset": "none", "pretty": true, "indent": 1}') == (
        f'<svg xmlns="{SVG_NS}">\n <text>x</text>\n</svg>')
    # The array form: preset, plugins, disabled, float_precision, multipass,
    # pretty, indent, eol, final_newline, datauri.
    assert opt('["none", [{"name": "removeTitle"}], [], 2]') == f'<svg xmlns="{SVG_NS}"><text>x</text></svg>'
    assert opt('["none", [], [], null, false, true, 3, "crlf", true, "unenc"]') == (
        f'data:image/svg+xml,<svg xmlns="{SVG_NS}">\r\n   <text>x</text>\r\n</svg>\n')
    # A request as an array: the name, then the params.
    assert opt('{"plugins": [["addClassesToSVGElement", {"class": "k"}]]}') == (
        f'<svg xmlns="{SVG_NS}" class="k"><text>x</text></svg>')
    assert opt('{"plugins": [["removeTitle"]]}') == f'<svg xmlns="{SVG_NS}"><text>x</text></svg>'
    # Null is "absent" for the three optional fields.
    assert opt('{"float_precision": null, "eol": null, "datauri": null}') == opt(None)


@pytest.mark.parametrize("options, message", [
    ("[", "EOF while parsing a list at line 1 column 1"),
    ('{"indent": 1, "indent": 2}', "duplicate field `indent` at line 1 column 22"),
    ('{"float_precision": -1}', "invalid value: integer `-1`, expected usize at line 1 column 22"),
    ('{"float_precision": 2.5}', "invalid type: floating point `2.5`, expected usize at line 1 column 23"),
    ('{"float_precision": 1e2}', "invalid type: floating point `100.0`, expected usize at line 1 column 23"),
    ('{"float_precision": "3"}', 'invalid type: string "3", expected usize at line 1 column 23'),
    ('{"float_precision": 18446744073709551616}',
     "invalid type: floating point `1.8446744073709552e+19`, expected usize at line 1 column 40"),
    ('{"indent": null}', "invalid type: null, expected usize at line 1 column 15"),
    ('{\n  "pretty": true,\n  "indent": "2"\n}', 'invalid type: string "2", expected usize at line 3 column 15'),
    ('{"preset": 1}', "invalid type: integer `1`, expected a string at line 1 column 12"),
    ('{"multipass": 1}', "invalid type: integer `1`, expected a boolean at line 1 column 15"),
    ('{"eol": 5}', "invalid type: integer `5`, expected a string at line 1 column 9"),
    ('{"disabled": "x"}', 'invalid type: string "x", expected a sequence at line 1 column 16'),
    ('{"disabled": [1]}', "invalid type: integer `1`, expected a string at line 1 column 15"),
    ('{"plugins": ["removeTitle"]}',
     'invalid type: string "removeTitle", expected struct PluginSpecCore at line 1 column 26'),
    ('{"plugins": [{"params": {}}]}', "missing field `name` at line 1 column 27"),
    ('{"plugins": [{"name": "a", "name": "b"}]}', "duplicate field `name` at line 1 column 33"),
    ('{"plugins": [{"name": "a", "params": 1, "params": 2}]}', "duplicate field `params` at line 1 column 48"),
    ('{"plugins": [[]]}', "invalid length 0, expected struct PluginSpecCore with 2 elements at line 1 column 15"),
    ('{"plugins": [["a", {}, 3]]}',
     "invalid length 3, expected struct PluginSpecCore with 2 elements at line 1 column 25"),
    ('["none", [], [], null, false, false, 2, null, false, null, 0]',
     "invalid length 11, expected struct OptimizeOptionsCore with 10 elements at line 1 column 61"),
    ("5", "invalid type: integer `5`, expected struct OptimizeOptionsCore at line 1 column 1"),
    ("null", "invalid type: null, expected struct OptimizeOptionsCore at line 1 column 4"),
])
def test_reading_faults(options, message):
    assert fault(options) == "Invalid optimizer options JSON: " + message


def test_options_are_read_before_the_document():
    assert fault("{", "<svg").startswith("Invalid optimizer options JSON: ")


def test_values_checked_when_the_optimizer_runs():
    # Reading succeeds; the optimizer refuses, before reading the document.
    assert fault('{"preset": "fast"}', "<svg") == "--lirk-preset must be default or none"
    assert fault('{"preset": "Default"}') == "--lirk-preset must be default or none"
    assert fault('{"datauri": "utf8"}') == "--lirk-datauri must be base64, enc, or unenc"
    # Only the exact small-letter line-end names convert.
    assert opt('{"pretty": true, "eol": "CRLF"}') == opt('{"pretty": true}')


def test_limits_before_any_work():
    assert fault('{"indent": 1025, "pretty": true}') == "--lirk-indent must be at most 1024, got 1025"
    assert opt('{"indent": 1024, "pretty": true}').count(" " * 1024 + "<text>x</text>") == 1
    # The Python function caps the precision at 20, so no limit is reached
    # (the command line passes it on and is refused, see test_opt_cli).
    assert opt('{"float_precision": 70000}') == opt('{"float_precision": 20}')
