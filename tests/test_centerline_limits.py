"""What the bounds of centerlines cost: the pixels of one raster grid, the
grids of one document, and the samples of a curve or an arc. Each grid case
runs in a fresh interpreter and must be refused within a little more address
space than the interpreter holds (costs.py)."""
import json

import pytest

import costs
from costs import Cost, refused, returned
from svgcases import RECT, centerline

GRID = "Raster grid of {} x {} pixels exceeds the limit of 16777216 pixels"
EXACT = "'{\"max_size\": 0, \"scale\": 1}'"
# Fifty squares of 800 units in 1.4 kB, and sixty of 1000 units after a long
# comment: beyond the document's budget, and beyond that of any document.
SMALL = "doc = '<svg xmlns=\"http://www.w3.org/2000/svg\">' + '<path d=\"M0 0H800V800H0Z\"/>' * 50 + '</svg>'"
LARGE = ("doc = ('<svg xmlns=\"http://www.w3.org/2000/svg\"><!--' + 'x' * 120_000 + '-->'"
         " + '<path d=\"M0 0H1000V1000H0Z\"/>' * 60 + '<path d=\"M0 0 B\"/>' * 5 + '</svg>')")

# A curve and an arc a trillion units long, which would take a sample every
# 8 units if the count asked for (2^64 - 1) were not capped: 10^11 points.
# Capped, they draw as the cap itself does.
SAMPLED = "_lirk.centerline_path_data_json({!r}, '{{\"curve_samples\": {}}}')"
LONG_CURVE = "M0 0 C0 -1e12 1e12 -1e12 1e12 0 Z"
LONG_ARC = "M0 0 A5e11 5e11 0 0 1 1e12 0 Z"

# 48 bands one pixel high, each on a zigzag of amplitude 1 across 4000
# columns: each skeleton chain is its own zigzag, whose peaks all lie at the
# same distance from the chord, so simplification at 0.01 splits off one
# peak at a time, some n^2 / 4 distances a chain: 192 million in all, past
# the budget of 2^27 and 64 a point (146 million). The bare round trip
# simplifies the same chains at 5, which keeps only the ends of each.
ZIGZAGS = """wave = [0, 1, 0, -1]
bands = []
for k in range(48):
    line = [(0, 6 * k)] + [(j + 0.5, 6 * k + wave[j % 4]) for j in range(4000)] + [(4000, 6 * k - 1)]
    edge = [(x, y + 0.5) for x, y in line] + [(x, y - 0.5) for x, y in reversed(line)]
    bands.append("M" + " L".join(f"{x} {y}" for x, y in edge) + "Z")
d = "".join(bands)
"""
PIXEL_EXACT = {"max_size": 0, "scale": 1, "mode": "all", "simplify": 0.01, "polyline": True, "min_length": 1}

# The grids are refused before anything is allocated: the smallest of them
# would take some 180 MiB, the largest terabytes.
CASES = [
    # At scale 1 the grid is 18 pixels wider and taller than the outline.
    Cost("grid one column past", "", f"_lirk.centerline_path_data_json('M0 0H4079V4078H0Z', {EXACT})",
         refused(GRID.format(4097, 4096))),
    Cost("grid one pixel wide past", "", f"_lirk.centerline_path_data_json('M0 0H16777199V1H0Z', {EXACT})",
         refused(GRID.format(16777217, 19))),
    Cost("grid of a million times the outline", "",
         f"_lirk.centerline_path_data_json({RECT!r}, '{{\"scale\": 1000000, \"max_size\": 0}}')",
         refused(GRID.format(116000002, 26000002))),
    Cost("grids of a small document", SMALL, "_lirk.centerline_svg_text(doc, None)",
         refused("Raster grids of 133497800 pixels in all exceed the limit of 18206720 pixels per document")),
    Cost("grids of a large document", LARGE, "_lirk.centerline_svg_text(doc, '{\"keep_failed\": true}')",
         refused("Raster grids of 159023040 pixels in all exceed the limit of 134217728 pixels per document")),
    Cost("simplification of 48 zigzags", ZIGZAGS, f"_lirk.centerline_path_data_json(d, {json.dumps(PIXEL_EXACT)!r})",
         refused("Centerline simplification exceeds its work limit"),
         bare=f"_lirk.centerline_path_data_json(d, {json.dumps(dict(PIXEL_EXACT, simplify=5))!r})"),
    Cost("samples of a curve a trillion units long", "",
         f"{SAMPLED.format(LONG_CURVE, 2 ** 64 - 1)} == {SAMPLED.format(LONG_CURVE, 160)}", returned(True)),
    Cost("samples of an arc a trillion units long", "",
         f"{SAMPLED.format(LONG_ARC, 2 ** 64 - 1)} == {SAMPLED.format(LONG_ARC, 60)}", returned(True)),
]

cost_of_cases, test_bounded_cost = costs.table_test(CASES)


@pytest.mark.parametrize("outline, cap", [
    # A long cubic band: each curve is sampled at most 160 times.
    ("M0 0 C0 -3000 3000 -3000 3000 0 L3000 100 C3000 -2900 0 -2900 0 100 Z", 160),
    # A long arc band: an arc at most 240 times, four times the curve count.
    ("M0 0 A1500 1500 0 0 1 3000 0 L2900 0 A1400 1400 0 0 0 100 0 Z", 60),
], ids=["curves", "arcs"])
def test_samples_stop_at_their_cap(outline, cap):
    # Any larger count draws what the cap draws, however large; one less
    # draws otherwise.
    def drawn(samples):
        return centerline(outline, json.dumps({"curve_samples": samples, "polyline": True}))["d"]
    assert drawn(2 ** 64 - 1) == drawn(cap + 1) == drawn(cap) != drawn(cap - 1)
