"""Small PNG files for the trace tests, built with zlib and struct."""
import json
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
BPP = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
# What the alternative trace gives for a PNG it cannot decode.
PLACEHOLDER = '<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0"/></svg>'


def chunk(kind, data, crc=True):
    body = kind + data
    tail = struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF) if crc else b""
    return struct.pack(">I", len(data)) + body + tail


def ihdr(width, height, depth=8, color=6, interlace=0, compression=0, filter=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color, compression, filter, interlace))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp):
    """Encodes one row of samples with the PNG filter `kind` (0 to 4)."""
    out = bytearray()
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i] if prev else 0
        c = prev[i - bpp] if prev and i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, _paeth(a, b, c)][kind]
        out.append((x - pred) % 256)
    return bytes([kind]) + bytes(out)


def raw_rows(rows, color=6, filters=None):
    """The inflated image data of `rows` (lists of sample bytes)."""
    bpp = BPP[color]
    data = b""
    prev = None
    for k, row in enumerate(rows):
        kind = filters[k % len(filters)] if filters else 0
        data += filter_row(kind, bytes(row), prev, bpp)
        prev = bytes(row)
    return data


def png(width, height, rows, color=6, filters=None, extra=b"", plte=None, trns=None):
    """A whole PNG file of 8-bit samples."""
    out = SIGNATURE + ihdr(width, height, 8, color)
    if plte is not None:
        out += chunk(b"PLTE", plte)
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(raw_rows(rows, color, filters))) + extra
    return out + chunk(b"IEND", b"")


def rgba_png(pixels, width, height, filters=None):
    """An RGBA PNG of a row-major list of [r, g, b, a] pixels."""
    rows = [sum((list(pixels[y * width + x]) for x in range(width)), []) for y in range(height)]
    return png(width, height, rows, 6, filters)


def checkerboard(side, colours=2):
    """A black and white palette PNG of side by side pixels in which no pixel
    has a neighbour of its colour, so that each is a component of its own;
    with one colour, the plain black image of that size."""
    even = b"\x00" + bytes(x % colours for x in range(side))
    odd = b"\x00" + bytes((x + 1) % colours for x in range(side))
    rows = b"".join(odd if y % 2 else even for y in range(side))
    return (SIGNATURE + ihdr(side, side, color=3) + chunk(b"PLTE", bytes([0, 0, 0, 255, 255, 255]))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def checkerboard_json(side, colours=2):
    """The checkerboard's pixels as the image JSON of image_json, written
    straight as text."""
    pixels = ["[0, 0, 0, 255]", "[255, 255, 255, 255]"]
    rows = [", ".join(pixels[(x + y) % colours] for x in range(side)) for y in range(min(side, 2))]
    return json.dumps({"width": side, "height": side, "pixels": []}).replace(
        "[]", "[" + ", ".join(rows[y % 2] for y in range(side)) + "]")


def image_json(pixels, width, height):
    return json.dumps({"width": width, "height": height, "pixels": [list(p) for p in pixels]})


def write(tmp_path, data, name="img.png"):
    p = tmp_path / name
    p.write_bytes(data)
    return str(p)


def unfilter_rows(raw, width, height, bpp):
    """Reconstructs filtered rows (the plain reading of the PNG filter rules)."""
    stride = width * bpp
    rows, prev, pos = [], bytes(stride), 0
    for _ in range(height):
        kind, row = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += stride + 1
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            row[i] = (row[i] + [0, a, b, (a + b) // 2, _paeth(a, b, c)][kind]) % 256
        rows.append(bytes(row))
        prev = bytes(row)
    return rows


def decode_reference(data):
    """(width, height, pixels) of an 8-bit non-interlaced PNG, or None."""
    pos, idat, plte, trns, head = 8, b"", b"", b"", None
    while pos + 8 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"PLTE":
            plte = body
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IEND":
            break
        pos += 12 + length
    w, h, depth, color, _, _, interlace = head
    if depth != 8 or interlace or color not in BPP:
        return None
    bpp = BPP[color]
    pixels = []
    for row in unfilter_rows(zlib.decompress(idat), w, h, bpp):
        for x in range(w):
            s = row[x * bpp:(x + 1) * bpp]
            if color == 0:
                pixels.append([s[0], s[0], s[0], 255])
            elif color == 2:
                pixels.append([*s, 255])
            elif color == 3:
                i = s[0]
                pixels.append([*plte[3 * i:3 * i + 3], trns[i] if i < len(trns) else 255])
            elif color == 4:
                pixels.append([s[0], s[0], s[0], s[1]])
            else:
                pixels.append(list(s))
    return w, h, pixels
