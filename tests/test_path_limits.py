"""What the bounds of path data, numbers and JSON cost: the printer's
decimals and the room it sets aside, the numbers an operation reads, and the
nesting of every JSON reader. Each case runs in a fresh interpreter beside
the bare round trip of its input and must stay within a little more address
space (costs.py)."""
import pytest

import _lirk
import costs
from costs import Cost, refused, returned
from svgcases import RECT, value_error
from trace_pngs import image_json, rgba_png

DECIMALS = "decimals must be at most 65535, got 65536"
# A million segments.
LONG_PATH = "d = 'M0 0' + ' L1 1' * 1_000_000\np = _lirk.PathData.parse(d)"
# Twenty million numbers where six are read, and a matrix of the same length.
LONG_MATRIX = ("p = _lirk.PathData.parse('M0 0')\nop = 'matrix:' + '1,' * 20_000_000\n"
               "plain = 'matrix:1,0,0,1,0,0' + ' ' * (len(op) - 18)")
# Twenty million arrays, each inside the one before.
DEEP = "text = '[' * 20_000_000"
NESTING = "recursion limit exceeded at line 1 column 129"

CASES = [
    # Refused before the path is read.
    Cost("path printed with decimals one past the limit", LONG_PATH, "_lirk.path_to_absolute(d, 65536)",
         refused(DECIMALS), bare="_lirk.path_to_absolute(d, 4)"),
    Cost("PathData printed with decimals one past the limit", LONG_PATH, "p.to_string(65536)", refused(DECIMALS),
         bare="p.to_string(4)"),
    # The printer sets aside room for a chunk of segments at a time: for all
    # million at once it would be 135 MB beside a text of 5 MB.
    Cost("PathData of a million segments printed", LONG_PATH, "p.to_string(4) == d", returned(True)),
    Cost("matrix operation of twenty million numbers", LONG_MATRIX, "p.apply_operation(op, None)",
         refused("matrix requires 6 comma- or space-separated numbers"), bare="p.apply_operation(plain, None)"),
    Cost("optimizer options nested twenty million deep", DEEP, "_lirk.optimize_svg('<svg/>', text)",
         refused("Invalid optimizer options JSON: " + NESTING)),
    Cost("image JSON nested twenty million deep", DEEP, "_lirk.trace_image(text, None)",
         refused("Invalid image JSON: " + NESTING)),
    Cost("centerline options nested twenty million deep", DEEP, "_lirk.centerline_path_data_json('M0 0', text)",
         refused("Invalid centerline options JSON: " + NESTING)),
]

cost_of_cases, test_bounded_cost = costs.table_test(CASES)


@pytest.fixture(scope="module")
def png_path(tmp_path_factory):
    path = tmp_path_factory.mktemp("png") / "red.png"
    path.write_bytes(rgba_png([[255, 0, 0, 255]] * 4, 2, 2))
    return str(path)


RED = image_json([[255, 0, 0, 255]] * 4, 2, 2)
READERS = [
    ("optimizer options", lambda text, png: _lirk.optimize_svg("<svg/>", text)),
    ("image", lambda text, png: _lirk.trace_image(text, None)),
    ("trace options", lambda text, png: _lirk.trace_image(RED, text)),
    ("Zorvane options", lambda text, png: _lirk.trace_image_zorvane(png, text)),
    ("centerline options", lambda text, png: _lirk.centerline_path_data_json(RECT, text)),
]


@pytest.mark.parametrize("what, read", READERS, ids=[r[0] for r in READERS])
def test_json_nesting_ends_past_128_levels(what, read, png_path):
    # 128 levels are read (and then refused for what they hold); the 129th
    # opening bracket is refused where it stands.
    def message(depth):
        return value_error(read, "[" * depth + "]" * depth, png_path)
    assert message(128).startswith(f"Invalid {what} JSON: ") and "recursion" not in message(128)
    assert message(129) == f"Invalid {what} JSON: {NESTING}"
    assert message(129) == value_error(read, "[" * 129 + " x", png_path)
