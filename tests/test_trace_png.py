"""The PNG reader, seen through trace_png and its components report."""
import json
import os
import pathlib
import random
import struct
import zlib

import pytest

import _lirk
from streams import feed_fifo
from trace_pngs import BPP, PLACEHOLDER, SIGNATURE, chunk, decode_reference, ihdr, image_json, png, raw_rows, rgba_png, write

EXACT = json.dumps({"mode": "exact", "quantize": 1, "min_area": 1, "alpha_threshold": 0})


def components(path):
    return json.loads(_lirk.trace_png_components_json(path, EXACT))


def pixel_sample(w, h):
    return [((x * 37 + y * 11) % 256, (x * 5 + y * 91) % 256, (x * y * 13) % 256, (x + y * 7) % 256 or 1)
            for y in range(h) for x in range(w)]


@pytest.mark.parametrize("filters", [[0], [1], [2], [3], [4], [0, 1, 2, 3, 4], [4, 3, 2, 1]])
def test_every_row_filter_decodes_to_the_source_pixels(tmp_path, filters):
    w, h = 7, 6
    pixels = pixel_sample(w, h)
    path = write(tmp_path, rgba_png(pixels, w, h, filters))
    expected = _lirk.trace_image_components_json(image_json(pixels, w, h), EXACT)
    assert _lirk.trace_png_components_json(path, EXACT) == expected


@pytest.mark.parametrize("color,width,height", [
    (0, 61, 9), (2, 61, 9), (3, 61, 9), (4, 61, 9), (6, 61, 9),
    # Over 256 KiB of rows, which do not divide it evenly.
    (2, 1001, 90), (6, 1001, 70),
])
def test_every_filter_of_every_colour_type_matches_the_plain_reading(tmp_path, color, width, height):
    rng = random.Random(width + color)
    bpp = BPP[color]
    # Runs of extreme and random samples (sums past 255), and slopes where the
    # corner above left is the mean of left and above (Paeth ties).
    rows = [[rng.choice([0, 1, 127, 128, 255, rng.randrange(256)]) if (i // 40 + y) % 3 == 0
             else (10 * (i // bpp) - 10 * y + 5 * (i % bpp)) % 256
             for i in range(width * bpp)] for y in range(height)]
    data = png(width, height, rows, color, filters=[4, 3, 1, 2, 0, 4, 4, 3],
               plte=bytes(range(256)) * 3 if color == 3 else None)
    w, h, pixels = decode_reference(data)
    assert components(write(tmp_path, data)) == json.loads(
        _lirk.trace_image_components_json(image_json(pixels, w, h), EXACT))


def test_rows_wider_than_the_first_window(tmp_path):
    # Rows of 270 kB, past the window's first 256 KiB: it doubles as they
    # come, up to four rows, and keeps the row above for the filter that
    # reads it (each row after the first is the one above plus 40).
    width, height = 270000, 5
    first = bytes(x // 997 * 7 % 256 for x in range(width))
    raw = b"\x00" + first + (b"\x02" + bytes([40]) * width) * (height - 1)
    data = SIGNATURE + ihdr(width, height, color=0) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    # The image JSON written straight as text: a million pixels.
    grey = [f"[{v}, {v}, {v}, 255]" for v in range(256)]
    pixels = ", ".join(grey[(s + 40 * y) % 256] for y in range(height) for s in first)
    image = f'{{"width": {width}, "height": {height}, "pixels": [{pixels}]}}'
    assert components(write(tmp_path, data)) == json.loads(_lirk.trace_image_components_json(image, EXACT))


@pytest.mark.parametrize("color,row,pixel", [
    (0, [200], [200, 200, 200, 255]),
    (2, [1, 2, 3], [1, 2, 3, 255]),
    (4, [90, 40], [90, 90, 90, 40]),
    (6, [9, 8, 7, 66], [9, 8, 7, 66]),
])
def test_colour_types_become_rgba(tmp_path, color, row, pixel):
    path = write(tmp_path, png(1, 1, [row], color))
    expected = _lirk.trace_image_components_json(image_json([pixel], 1, 1), EXACT)
    assert _lirk.trace_png_components_json(path, EXACT) == expected


def test_palette_with_short_transparency(tmp_path):
    # 7 bytes of PLTE give two entries; tRNS covers index 0 only.
    plte = bytes([10, 20, 30, 40, 50, 60, 70])
    path = write(tmp_path, png(2, 1, [[0, 1]], 3, plte=plte, trns=b"\x05"))
    expected = _lirk.trace_image_components_json(image_json([[10, 20, 30, 5], [40, 50, 60, 255]], 2, 1), EXACT)
    assert _lirk.trace_png_components_json(path, EXACT) == expected
    bad = write(tmp_path, png(1, 1, [[2]], 3, plte=plte), "bad.png")
    with pytest.raises(ValueError) as e:
        _lirk.trace_png(bad, None)
    assert str(e.value) == "PNG palette index out of range"


def test_palette_longer_than_a_byte_can_index(tmp_path):
    # 300 entries: only the first 256 can be named, the rest are never read.
    plte = bytes(range(256)) * 3 + bytes([7, 8, 9]) * 44
    path = write(tmp_path, png(2, 1, [[0, 255]], 3, plte=plte))
    expected = _lirk.trace_image_components_json(image_json([[0, 1, 2, 255], [253, 254, 255, 255]], 2, 1), EXACT)
    assert _lirk.trace_png_components_json(path, EXACT) == expected


def test_rgb_transparency_chunk_is_ignored(tmp_path):
    path = write(tmp_path, png(1, 1, [[1, 2, 3]], 2, trns=b"\x00\x01\x00\x02\x00\x03"))
    assert components(path)["components"][0]["color"] == "#010203"


def test_wrong_crcs_missing_iend_and_split_idat(tmp_path):
    data = zlib.compress(raw_rows([[255, 0, 0, 255] * 2] * 2))
    half = len(data) // 2
    bad = b"\x00\x00\x00\x00"
    body = (SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0), crc=False) + bad
            + chunk(b"IDAT", data[:half], crc=False) + bad + chunk(b"tEXt", b"k\x00v", crc=False) + bad
            + chunk(b"IDAT", data[half:], crc=False))
    path = write(tmp_path, body)
    report = components(path)
    assert report["components"][0]["area"] == 4 and report["viewBox"] == "0 0 2 2"


def test_later_header_replaces_earlier_and_extra_rows_are_ignored(tmp_path):
    rows = raw_rows([[0, 0, 255, 255]] * 3)
    data = SIGNATURE + ihdr(5, 5) + ihdr(1, 2) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    assert components(write(tmp_path, data))["viewBox"] == "0 0 1 2"


def test_zero_sized_images_decode_empty(tmp_path):
    # Width 0 needs one filter byte per row (any value); height 0 needs none.
    for w, h, raw in [(0, 3, b"\x07\x07\x07"), (4, 0, b"")]:
        data = SIGNATURE + ihdr(w, h) + chunk(b"IDAT", zlib.compress(raw))
        with pytest.raises(ValueError) as e:
            _lirk.trace_png(write(tmp_path, data), None)
        assert str(e.value) == "No visible pixels found"


def rgba_file(idat_raw=None, header=None, tail=b""):
    head = header if header is not None else ihdr(2, 2)
    raw = idat_raw if idat_raw is not None else raw_rows([[1, 2, 3, 255] * 2] * 2)
    return SIGNATURE + head + chunk(b"IDAT", zlib.compress(raw)) + tail


ROW = bytes([0]) + bytes([1, 2, 3, 255] * 2)

FAULTS = [
    (b"hello world", "Input is not a PNG file"),
    (SIGNATURE[:7], "Input is not a PNG file"),
    (SIGNATURE, "PNG is missing IHDR"),
    (SIGNATURE + b"\x00" * 7, "PNG is missing IHDR"),
    (SIGNATURE + struct.pack(">I", 100) + b"IEND" + b"\x00" * 8, "PNG chunk length exceeds file size"),
    (SIGNATURE + struct.pack(">I", 100) + b"abcd" + b"\x00" * 8, "PNG chunk length exceeds file size"),
    (SIGNATURE + chunk(b"IHDR", b"\x00" * 12), "PNG IHDR has invalid length"),
    (SIGNATURE + ihdr(2, 2, interlace=1), "Only non-interlaced standard PNG files are supported"),
    # PNG defines only compression method 0 and filter method 0.
    (rgba_file(header=ihdr(2, 2, compression=1)), "Only non-interlaced standard PNG files are supported"),
    (rgba_file(header=ihdr(2, 2, filter=1)), "Only non-interlaced standard PNG files are supported"),
    (SIGNATURE + chunk(b"tEXt", b"a") + chunk(b"IEND", b""), "PNG is missing IHDR"),
    (SIGNATURE + ihdr(2, 2, depth=16), "Only 8-bit PNG files are supported"),
    (SIGNATURE + ihdr(2, 2, color=5), "Unsupported PNG color type: 5"),
    (SIGNATURE + ihdr(2, 2), "Could not decompress PNG image data"),
    (SIGNATURE + ihdr(2, 2) + chunk(b"IDAT", zlib.compress(ROW * 2)[:-3]), "Could not decompress PNG image data"),
    (SIGNATURE + ihdr(2, 2) + chunk(b"IDAT", b"not zlib at all"), "Could not decompress PNG image data"),
    (rgba_file(ROW), "PNG image data ended unexpectedly"),
    (rgba_file(ROW + ROW[:5]), "PNG image row ended unexpectedly"),
    (rgba_file(bytes([5]) + ROW[1:] + ROW), "Unsupported PNG row filter: 5"),
    # A row fault is found before a bad palette index of an earlier row.
    (SIGNATURE + ihdr(1, 2, color=3) + chunk(b"IDAT", zlib.compress(b"\x00\x09")), "PNG image data ended unexpectedly"),
    (SIGNATURE + ihdr(1, 1, color=3) + chunk(b"IDAT", zlib.compress(b"\x00\x00")), "PNG palette index out of range"),
    # Sizes are checked before anything is allocated.
    (SIGNATURE + ihdr(0xFFFFFFFF, 0xFFFFFFFF) + chunk(b"IDAT", zlib.compress(b"")), "PNG image is too large"),
    (SIGNATURE + ihdr(0, 0xFFFFFFFF) + chunk(b"IDAT", zlib.compress(b"")), "PNG image is too large"),
    (SIGNATURE + ihdr(9000, 9000) + chunk(b"IDAT", zlib.compress(b"")), "PNG image is too large"),
]


@pytest.mark.parametrize("data,message", FAULTS)
def test_decoding_faults(tmp_path, data, message):
    path = write(tmp_path, data)
    for fn in (_lirk.trace_png, _lirk.trace_png_components_json):
        with pytest.raises(ValueError) as e:
            fn(path, None)
        assert str(e.value) == message


def test_components_report_refuses_millions_of_components(tmp_path):
    # A few kilobytes of checkerboard hold millions of one-pixel components; the
    # report refuses them before building any.
    side = 1450
    even = b"\x00" + bytes([0, 255] * (side // 2))
    odd = b"\x00" + bytes([255, 0] * (side // 2))
    data = SIGNATURE + ihdr(side, side, color=0) + chunk(b"IDAT", zlib.compress((even + odd) * (side // 2), 9))
    path = write(tmp_path, data)
    with pytest.raises(ValueError) as e:
        _lirk.trace_png_components_json(path, '{"min_area": 1}')
    assert str(e.value) == "Too many components for the components report"
    assert _lirk.cli_run(["trace", "-i", path, "--min-area", "1", "--components-json"]) == \
        (1, "", "Too many components for the components report")
    # Only the components that pass --min-area count.
    with pytest.raises(ValueError) as e:
        _lirk.trace_png_components_json(path, None)
    assert str(e.value) == "No traceable components survived --min-area"


def test_missing_file_gives_the_system_message(tmp_path):
    with pytest.raises(ValueError) as e:
        _lirk.trace_png(str(tmp_path / "none.png"), "[")
    assert str(e.value) == "No such file or directory (os error 2)"


CORPUS = next((p for p in [pathlib.Path(__file__).resolve().parents[2] / "shared/corpus/pngsuite",
                           pathlib.Path("/work/shared/corpus/pngsuite")] if p.is_dir()), None)


@pytest.mark.skipif(CORPUS is None, reason="conformance images not present")
def test_conformance_images_decode_or_fail_cleanly():
    outcomes = {}
    for f in sorted(CORPUS.glob("*.png")):
        try:
            outcomes[f.name] = json.loads(_lirk.trace_png_components_json(str(f), EXACT))
        except ValueError as e:
            outcomes[f.name] = str(e)
    # Every 8-bit non-interlaced image gives the pixels of the plain reading.
    checked = 0
    for f in sorted(CORPUS.glob("*.png")):
        if f.name.startswith("x"):
            continue
        ref = decode_reference(f.read_bytes())
        if ref is None:
            continue
        w, h, pixels = ref
        assert outcomes[f.name] == json.loads(
            _lirk.trace_image_components_json(image_json(pixels, w, h), EXACT)), f.name
        checked += 1
    assert checked > 40
    assert outcomes["basi0g08.png"] == "Only non-interlaced standard PNG files are supported"
    assert outcomes["basn0g16.png"] == "Only 8-bit PNG files are supported"
    assert outcomes["basn0g01.png"] == "Only 8-bit PNG files are supported"
    assert outcomes["xs1n0g01.png"] == "Input is not a PNG file"
    assert isinstance(outcomes["basn6a08.png"], dict) and outcomes["basn6a08.png"]["viewBox"] == "0 0 32 32"
    assert isinstance(outcomes["basn3p08.png"], dict)


@pytest.mark.parametrize("fn", [_lirk.trace_png, _lirk.trace_png_components_json, _lirk.trace_image_zorvane])
def test_pipes_and_devices_are_read_whole(tmp_path, fn):
    # A FIFO (as /dev/stdin or <(...) are) and a device read as a file of
    # what they give; a directory fails as its read names it.
    regular = write(tmp_path, rgba_png([(255, 0, 0, 255)] * 4 + [(0, 0, 255, 255)] * 2, 3, 2, [0]))
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    done = feed_fifo(fifo, regular)
    try:
        assert fn(str(fifo), None) == fn(regular, None)
    finally:
        done()
    if fn is _lirk.trace_image_zorvane:
        # A stream that holds the signature and then stops is read once: the
        # placeholder, as for a file.
        done = feed_fifo(fifo, write(tmp_path, SIGNATURE + b"cut", "cut.png"))
        try:
            assert fn(str(fifo), None) == PLACEHOLDER
        finally:
            done()
    for name, message in [(os.devnull, "Input is not a PNG file"), (str(tmp_path), "Is a directory (os error 21)")]:
        with pytest.raises(ValueError) as e:
            fn(name, None)
        assert str(e.value) == message


@pytest.mark.skipif(not os.path.exists("/dev/zero"), reason="no /dev/zero")
@pytest.mark.parametrize("fn", [_lirk.trace_png, _lirk.trace_image_zorvane])
def test_endless_stream_is_cut_off_at_the_file_limit(fn):
    with pytest.raises(ValueError) as e:
        fn("/dev/zero", None)
    assert str(e.value) == "PNG file is too large"
