"""What the bounds of tracing cost: the PNG file, its pixels and its zlib
stream, image JSON that names more pixels than it holds, the components one
trace follows or reports, and the nearest colours of a long palette. Each
case runs in a fresh interpreter beside the trace of a plain image of the
same size (its bare round trip) and must stay within a little more address
space (costs.py)."""
import json

import costs
from costs import SAME_AS_BARE, Cost, refused, returned
from trace_pngs import PLACEHOLDER, checkerboard, checkerboard_json

NONE_SURVIVED = "No traceable components survived --min-area"
TOO_MANY = "Too many components to trace"
TOO_MANY_REPORTED = "Too many components for the components report"
ONE_PIXEL = "'{\"min_area\": 1}'"
# A trace follows up to 2^21 components before it refuses more: some 64
# bytes each.
FOLLOWED = (1 << 21) * 64

PNG = "from trace_pngs import SIGNATURE, chunk, ihdr, write\nimport pathlib, zlib\nfolder = pathlib.Path(folder)\n"


def prepare(folder):
    """The checkerboards and their plain images, of the sides at and beyond
    the bounds; a checkerboard of 512 by 512 pixels as image JSON."""
    assert len(checkerboard(4096)) < 30000  # sixteen million components in 20 kB
    for side in (513, 1024, 1449, 4096):
        (folder / f"board{side}.png").write_bytes(checkerboard(side))
        (folder / f"plain{side}.png").write_bytes(checkerboard(side, 1))
    (folder / "board512.json").write_text(checkerboard_json(512))
    (folder / "plain512.json").write_text(checkerboard_json(512, 1))


def png_setup(width, height, color, raw="b''"):
    """The setup of a PNG of `width` by `height` in colour type `color` whose
    stream holds `raw` (an expression); a palette image has a palette."""
    plte = " + chunk(b'PLTE', bytes(6)) + chunk(b'tRNS', b'\\0')" if color == 3 else ""
    return (PNG + f"path = write(folder, SIGNATURE + ihdr({width}, {height}, color={color}){plte}"
            f" + chunk(b'IDAT', zlib.compress({raw})) + chunk(b'IEND', b''))")


def no_pixels(width, height, color, calls, raw="b''"):
    """Cases of `calls` on the PNG of png_setup, each beside trace_image (or
    its components report) of the same size, whose answer it must give."""
    size = json.dumps({"width": width, "height": height, "pixels": []})
    return [Cost(f"PNG of {width} by {height}, colour type {color}, {call}", png_setup(width, height, color, raw),
                 f"_lirk.{call}(path, None)", SAME_AS_BARE,
                 bare=f"_lirk.trace_image{'_components_json' if 'components' in call else ''}({size!r}, None)")
            for call in calls]


PNG_CALLS = ("trace_png", "trace_png_components_json", "trace_image_zorvane")
# The widest a PNG header may name, in colour types of 1 to 4 bytes a pixel.
WIDEST = (1 << 31) - 1
# Width 0 at the inflated bound: a filter byte for each of its rows.
TALLEST = 5 << 26


# An RGB image of 2048 by 2048 pixels, each of a colour of its own (pixel i
# is i as a 24-bit number: each row a Sub-filtered run of steps of one), and
# a palette of 16384 random colours. The nearest entry of each of the 2^22
# colours is found through a grid of colour cells, in three seconds; a pass
# over the palette for each would take 2^36 distances, two minutes. The bare
# round trip takes the palette's first 64 entries, which a plain pass serves.
# A min_area that no component reaches ends the trace after the grouping.
PALETTE = PNG + """import json, random
steps = b"".join(b"\\0\\1\\1" if x % 256 == 0 else b"\\0\\0\\1" for x in range(1, 2048))
rows = b"".join(b"\\1" + bytes([y >> 5, (y << 3) & 255, 0]) + steps for y in range(2048))
path = write(folder, SIGNATURE + ihdr(2048, 2048, color=2) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
rng = random.Random(1)
entries = ["#%06x" % rng.randrange(1 << 24) for _ in range(1 << 14)]
far, near = [json.dumps({"palette": p, "min_area": 1 << 40}) for p in (entries, entries[:64])]
"""


def board(side, call, options="None"):
    """A case of one call on the checkerboard of `side`, beside the trace of
    the plain image of that size."""
    return dict(setup=f"import os\nboard, plain = os.path.join(shared, 'board{side}.png'), "
                      f"os.path.join(shared, 'plain{side}.png')",
                call=f"_lirk.{call}(board, {options})", bare="_lirk.trace_png(plain, None)")


CASES = [
    # Sizes are checked before anything is allocated.
    Cost("PNG one row past the pixel limit", PNG + "path = write(folder, SIGNATURE + ihdr(8192, 8193)"
         " + chunk(b'IDAT', zlib.compress(b'')))", "_lirk.trace_png(path, None)", refused("PNG image is too large")),
    # 256 MiB of pixels named, one row given: the pixels made are as many as
    # the data can hold.
    Cost("PNG at the pixel limit with one row", PNG + "path = write(folder, SIGNATURE + ihdr(8192, 8192)"
         " + chunk(b'IDAT', zlib.compress(bytes(1 + 4 * 8192))))", "_lirk.trace_png(path, None)",
         refused("PNG image data ended unexpectedly")),
    # Every row of it, in 65 kB: refused before a pixel is made (they would
    # take 256 MiB).
    Cost("PNG one row past the pixel limit, every row given", png_setup(8192, 8193, 0, "bytes(8193 * 8193)"),
         "_lirk.trace_png(path, None)", refused("PNG image is too large")),
    # The two rows of a 2 by 2 image, then 300 MiB more zeros in the stream.
    Cost("PNG stream going on past its rows", PNG + """z = zlib.compressobj()
row = bytes([0]) + bytes([1, 2, 3, 255] * 2)
data = z.compress(row * 2) + b"".join(z.compress(bytes(1 << 20)) for _ in range(300)) + z.flush()
path = write(folder, SIGNATURE + ihdr(2, 2) + chunk(b"IDAT", data))""", "_lirk.trace_png(path, None)",
         refused("PNG image is too large")),
    # No rows, or no pixels in a row: nothing is sized by the width alone,
    # the answer is the one for no visible pixels, at once.
    *[case for color in (0, 2, 3, 4, 6) for case in no_pixels(WIDEST, 0, color, PNG_CALLS)],
    Cost("PNG of no rows, command line", png_setup(WIDEST, 0, 6), "_lirk.cli_run(['trace', '-i', path])",
         returned((1, "", "No visible pixels found"))),
    *no_pixels(0, TALLEST, 6, ["trace_png"], f"bytes({TALLEST})"),
    # One row more, every row in the stream: refused before it is inflated.
    Cost("PNG of no pixels a row, one row past the inflated bound",
         png_setup(0, TALLEST + 1, 6, f"bytes({TALLEST + 1})"), "_lirk.trace_png(path, None)",
         refused("PNG image is too large")),
    # One row of 2^26 pixels named and none given: the row buffers grow with
    # the data, not the width.
    *[Cost(f"PNG of one row of 2^26 pixels, colour type {color}, {call}", png_setup(1 << 26, 1, color),
           f"_lirk.{call}(path, None)", outcome)
      for color in (0, 6) for call, outcome in (("trace_png", refused("PNG image data ended unexpectedly")),
                                                 ("trace_image_zorvane", returned(PLACEHOLDER)))],
    # A sparse file: no space is used, and none must be read.
    *[Cost(f"PNG file beyond 1 GiB, {call}", PNG + """path = folder / "big.png"
with open(path, "wb") as f:
    f.write(SIGNATURE)
    f.truncate((1 << 30) + 1)
path = str(path)""", f"_lirk.{call}(path, None)", refused("PNG file is too large"))
      for call in ("trace_png", "trace_image_zorvane")],
    Cost("image JSON naming more pixels than it holds", "", "_lirk.trace_image('{\"width\": 70000, \"height\": 70000,"
         " \"pixels\": []}', None)", refused("Image has fewer pixels than width times height")),
    # 4096 by 4096 pixels, each its own component, in about 20 kB.
    Cost("checkerboard of 4096, trace", **board(4096, "trace_png"), expected=refused(NONE_SURVIVED)),
    Cost("checkerboard of 4096, components", **board(4096, "trace_png_components_json"),
         expected=refused(NONE_SURVIVED)),
    Cost("checkerboard of 4096, trace of one-pixel components", **board(4096, "trace_png", ONE_PIXEL),
         expected=refused(TOO_MANY), room=FOLLOWED),
    Cost("checkerboard of 4096, components of one pixel", **board(4096, "trace_png_components_json", ONE_PIXEL),
         expected=refused(TOO_MANY_REPORTED)),
    Cost("checkerboard of 4096, command line", **dict(board(4096, ""), call="_lirk.cli_run(['trace', '-i', board])"),
         expected=returned((1, "", NONE_SURVIVED))),
    Cost("checkerboard of 512 as image JSON, trace",
         "import os\nboard, plain = [open(os.path.join(shared, f'{n}512.json')).read() for n in ('board', 'plain')]",
         "_lirk.trace_image(board, None)", refused(NONE_SURVIVED), bare="_lirk.trace_image(plain, None)"),
    Cost("checkerboard of 512 as image JSON, components",
         "import os\nboard, plain = [open(os.path.join(shared, f'{n}512.json')).read() for n in ('board', 'plain')]",
         "_lirk.trace_image_components_json(board, None)", refused(NONE_SURVIVED),
         bare="_lirk.trace_image_components_json(plain, None)"),
    # A million components fit in a document, not in the report, whose
    # entries cost far more than their text until printed.
    Cost("checkerboard of 1024, trace of one-pixel components",
         **dict(board(1024, "trace_png", ONE_PIXEL), call=f"_lirk.trace_png(board, {ONE_PIXEL})[:40]"),
         expected=returned('<svg xmlns="http://www.w3.org/2000/svg" '), room=FOLLOWED),
    Cost("checkerboard of 1024, components of one pixel", **board(1024, "trace_png_components_json", ONE_PIXEL),
         expected=refused(TOO_MANY_REPORTED)),
    # Just past each bound: 1449^2 is the first square beyond 2^21 components,
    # 513^2 the first beyond the 2^18 the report holds.
    Cost("checkerboard of 1449, trace of one-pixel components", **board(1449, "trace_png", ONE_PIXEL),
         expected=refused(TOO_MANY), room=FOLLOWED),
    Cost("checkerboard of 513, components of one pixel", **board(513, "trace_png_components_json", ONE_PIXEL),
         expected=refused(TOO_MANY_REPORTED)),
    Cost("palette of 16384 colours over 2^22 colours", PALETTE, "_lirk.trace_png(path, far)", refused(NONE_SURVIVED),
         bare="_lirk.trace_png(path, near)", timeout=60),
]

cost_of_cases, test_bounded_cost = costs.table_test(CASES, prepare)
