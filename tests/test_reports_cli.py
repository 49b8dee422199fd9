"""The info, validate and measure commands."""
import json

import _lirk

GOOD = '<svg viewBox="0 0 4 4"><path d="M0 0L3 4"/></svg>'
BAD = '<svg viewBox="0 0 4 4"><script/><foo/></svg>'


def run(*args):
    return _lirk.cli_run(list(args))


def test_info_markup_and_aliases():
    code, out, err = run("info", "-i", GOOD)
    assert (code, err) == (0, "")
    assert out == json.dumps(json.loads(_lirk.get_svg_info_json(GOOD)), indent=2, sort_keys=True)
    assert run("i", "--input", GOOD, "--compact") == (0, _lirk.get_svg_info_json(GOOD), "")


def test_info_failures(tmp_path):
    assert run("info") == (1, "", "--input is required")
    assert run("info", "-i", GOOD, "--strict") == (1, "", "unknown option --strict")
    assert run("info", "-i") == (1, "", "--input requires a value")
    assert run("info", "-i", str(tmp_path)) == (1, "", "Is a directory (os error 21)")
    code, out, err = run("info", "-i", "<svg")
    assert (code, out) == (1, "") and err.startswith("XML parse error: ")


def test_info_output_file(tmp_path):
    target = tmp_path / "out.json"
    assert run("info", "-i", GOOD, "--compact", "-o", str(target)) == (0, "", "")
    assert target.read_text() == _lirk.get_svg_info_json(GOOD) + "\n"


def test_validate_text_report(tmp_path):
    assert run("validate", "-i", GOOD) == (0, "valid", "")
    expected = "invalid\nerror: SVG contains a <script> element\nwarning: Unknown or uncommon SVG element: foo"
    assert run("v", "-i", BAD, "--compact") == (1, expected, "")
    target = tmp_path / "report.txt"
    assert run("validate", "-i", BAD, "-o", str(target)) == (1, "", "")
    assert target.read_text() == expected + "\n"


def test_validate_strict_and_json():
    warn = '<svg viewBox="0 0 1 1"><foo/></svg>'
    assert run("validate", "-i", warn)[0] == 0
    assert run("validate", "-i", warn, "--strict")[0] == 1
    assert run("validate", "-i", BAD, "--json", "--compact") == (1, _lirk.validate_svg_json(BAD, False), "")
    code, out, _ = run("validate", "-i", "<svg", "--json")
    assert code == 1 and json.loads(out)["valid"] is False


def test_validate_failures():
    assert run("validate") == (1, "", "--input is required")
    assert run("validate", "-i", GOOD, "-x") == (1, "", "unknown option -x")


def test_measure_path():
    code, out, err = run("measure", "--path", "M0 0L3 4", "--compact")
    assert (code, out, err) == (0, '{"bbox":{"cx":1.5,"cy":2.0,"height":4.0,"width":3.0,"x":0.0,"x2":3.0,'
                                   '"y":0.0,"y2":4.0},"length":5.0,"segments":1}', "")
    assert run("m", "--path", "M0 0L3 4")[1] == json.dumps(json.loads(out), indent=2)


def test_measure_failures():
    assert run("measure") == (1, "", "Provide --path or --input")
    assert run("measure", "--at", "x") == (1, "", "--at must be a number")
    assert run("measure", "--decimals", "1.5") == (1, "", "--decimals must be an integer")
    assert run("measure", "--error", "abc") == (1, "", "--error must be a number")
    assert run("measure", "--bogus") == (1, "", "unknown option --bogus")
    assert run("measure", "--path", "") == (1, "", "No SVG path tokens found")
    assert run("measure", "-i", "/no/such/file") == (1, "", "No such file or directory (os error 2)")


def test_measure_path_wins_over_input():
    assert run("measure", "--path", "M0 0L3 4", "-i", "/no/such/file")[0] == 0


def test_measure_point():
    code, out, _ = run("measure", "--path", "M0 0L3 0", "--at", "1.00125", "--decimals", "3", "--compact")
    assert code == 0
    assert json.loads(out)["point"] == {"x": 1.001, "y": 0.0}
    # Halves round away from zero.
    out = run("measure", "--path", "M-1 0L3 0", "--at", "0.5", "--decimals", "0", "--compact")[1]
    assert json.loads(out)["point"] == {"x": -1.0, "y": 0.0}
    code, out, _ = run("measure", "--path", "M0 0L3 0", "--at", "5", "--compact")
    assert json.loads(out)["point"] == {"x": 3.0, "y": 0.0}
    assert list(json.loads(out)) == ["bbox", "length", "point", "segments"]


def test_measure_input_files(tmp_path):
    one = tmp_path / "one.svg"
    one.write_text('<svg><g transform="translate(1)"><path d="M0 0L4 0"/></g></svg>', encoding="utf-8")
    out = json.loads(run("measure", "-i", str(one), "--at", "1", "--compact")[1])
    assert out["point"] == {"x": 2.0, "y": 0.0} and out["paths"][0]["d"] == "M1 0L5 0"
    two = tmp_path / "two.svg"
    two.write_text('<svg><path d="M0 0L1 0"/><line x2="1"/></svg>', encoding="utf-8")
    assert run("measure", "-i", str(two), "--at", "1") == (
        1, "", "--at requires raw path input or an SVG with exactly one measurable path")
    raw = tmp_path / "raw.txt"
    raw.write_text("\n  M0 0L0 7 \n", encoding="utf-8")
    assert json.loads(run("measure", "-i", str(raw))[1])["length"] == 7.0
    assert run("measure", "-i", str(raw), "--at", "1")[2] == (
        "--at requires raw path input or an SVG with exactly one measurable path")
    # A file whose text names another file is measured as its own text; the
    # named file is not read.
    named = tmp_path / "<svg"
    named.write_text('<svg><path d="M0 0L4 0"/></svg>', encoding="utf-8")
    pointer = tmp_path / "pointer.txt"
    pointer.write_text(str(named), encoding="utf-8")
    code, out, err = run("measure", "-i", str(pointer), "--compact")
    assert (code, out) == (1, "") and err.startswith("XML parse error: Could not parse SVG: ")


def test_measure_of_a_document_that_does_not_read_fails(tmp_path):
    # The report's error text is the command's failure, as for info, and the
    # output file is not made; the Python function keeps its error object.
    cut = tmp_path / "cut.svg"
    cut.write_text('<svg xmlns="http://www.w3.org/2000/svg"><rect', encoding="utf-8")
    target = tmp_path / "out.json"
    message = "XML parse error: Could not parse SVG: Malformed XML. 1:41 unclosed token"
    assert run("measure", "-i", str(cut), "-o", str(target)) == (1, "", message)
    assert not target.exists()
    assert json.loads(_lirk.svg_metrics_json(str(cut), None, 0.01)) == {"error": message, "source": str(cut)}


def test_measure_point_error_and_tolerance():
    code, _, err = run("measure", "--path", "M0 0", "--at", "1")
    assert code == 1 and err.startswith("ValueError: ")
    curve = "M0 0C0 10 10 10 10 0"
    loose = json.loads(run("measure", "--path", curve, "--error", "0.5", "--at", "3")[1])
    assert loose["length"] == json.loads(_lirk.svg_metrics_json(f'<svg><path d="{curve}"/></svg>', None, 0.5))["length"]
