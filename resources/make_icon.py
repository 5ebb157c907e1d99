#!/usr/bin/env python3
"""Draws the application icon and writes Norvex_Dimming.ico beside this script.

Thirteen images: 48, 32, 24 and 16 pixels with 16 colours, the same with 256 colours, and 256,
48, 32, 24 and 16 pixels with 32-bit colour (the 256-pixel one stored as PNG). The picture: a
bulb on a dark tile, its left half lit and its right half dimmed.
Standard library only; the output is the same on every run.
"""
import math
import os
import struct
import zlib

SAMPLES = 4  # per pixel and axis


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def over(top, bottom):
    """Straight-alpha RGBA 'top over bottom', components 0..1."""
    ta, ba = top[3], bottom[3]
    a = ta + ba * (1 - ta)
    if a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((top[i] * ta + bottom[i] * ba * (1 - ta)) / a for i in range(3)) + (a,)


def rounded_square(x, y, radius):
    """Inside test of the unit tile with rounded corners."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and 0 <= x <= 1 and 0 <= y <= 1


def sample(x, y, flat):
    """Colour of the picture at (x, y) in the unit square; flat: no gradient and no glow, for
    images with a colour table."""
    colour = (0.0, 0.0, 0.0, 0.0)
    if not rounded_square(x, y, 0.18):
        return colour
    if flat:
        colour = (0.08, 0.16, 0.4, 1.0)
    else:
        colour = mix((0.13, 0.19, 0.38, 1.0), (0.04, 0.06, 0.16, 1.0), y)
    bx, by, br = 0.5, 0.42, 0.25
    d = math.hypot(x - bx, y - by)
    if x < bx and not flat:  # the glow of the lit half
        glow = max(0.0, 1 - d / 0.46) ** 2 * 0.55
        colour = over((1.0, 0.85, 0.3, glow), colour)
    if d <= br or (abs(x - bx) <= 0.14 and by < y <= 0.66):
        lit = (1.0, 0.84, 0.24, 1.0)
        dim = (0.42, 0.35, 0.14, 1.0)
        colour = lit if x < bx else dim
        if x < bx and math.hypot(x - 0.42, y - 0.34) < 0.07:
            colour = (1.0, 0.97, 0.8, 1.0)  # the shine
    if abs(x - bx) <= 0.12 and 0.66 < y <= 0.82:
        colour = (0.72, 0.74, 0.8, 1.0)
        if int((y - 0.66) / 0.04) % 2 == 1:
            colour = (0.5, 0.52, 0.6, 1.0)
    return colour


def render(size, flat):
    """Rows of (r, g, b, a) bytes, top row first."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = sample((px + (sx + 0.5) / SAMPLES) / size,
                                        (py + (sy + 0.5) / SAMPLES) / size, flat)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / n
            if a > 0:
                rgb = [min(255, round(c / acc[3] * 255)) for c in acc[:3]]
            else:
                rgb = [0, 0, 0]
            row.append((rgb[0], rgb[1], rgb[2], round(a * 255)))
        rows.append(row)
    return rows


VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
       (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CUBE = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
GREYS = [(v, v, v) for v in (round(i * 255 / 41) for i in range(1, 41))]
PALETTE_256 = CUBE + GREYS


def nearest(palette, rgb):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][k] - rgb[k]) ** 2 for k in range(3)))


def mask_rows(rows):
    """The AND mask, bottom row first: 1 where the pixel is transparent."""
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    out = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def dib(rows, bit_count):
    """A BITMAPINFOHEADER image with its colour table, colour bits and AND mask."""
    size = len(rows)
    palette = {4: VGA, 8: PALETTE_256}.get(bit_count)
    stride = ((size * bit_count + 31) // 32) * 4
    pixels = b""
    for row in reversed(rows):
        line = bytearray()
        if bit_count == 32:
            for r, g, b, a in row:
                line += bytes((b, g, r, a))
        else:
            indices = [nearest(palette, p[:3]) if p[3] >= 128 else 0 for p in row]
            if bit_count == 4:
                for x in range(0, size, 2):
                    hi = indices[x]
                    lo = indices[x + 1] if x + 1 < size else 0
                    line.append((hi << 4) | lo)
            else:
                line += bytes(indices)
        line += bytes(stride - len(line))
        pixels += bytes(line)
    mask = mask_rows(rows)
    colours = 0 if palette is None else len(palette)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bit_count, 0,
                         len(pixels) + len(mask), 0, 0, colours, 0)
    table = b"" if palette is None else b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    if palette is not None and len(palette) < (1 << bit_count):
        table += bytes(4 * ((1 << bit_count) - len(palette)))
    return header + table + pixels + mask


def png(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    plan = [(48, 4), (32, 4), (24, 4), (16, 4), (48, 8), (32, 8), (24, 8), (16, 8),
            (256, 32), (48, 32), (32, 32), (24, 32), (16, 32)]
    pictures = {}
    for size, bits in plan:
        pictures.setdefault((size, bits < 32), render(size, bits < 32))
    images = []
    for size, bits in plan:
        picture = pictures[(size, bits < 32)]
        data = png(picture) if size == 256 else dib(picture, bits)
        images.append((size, bits, data))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bits == 4 else 0, 0, 1,
                           bits, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, _, data in images)
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Norvex_Dimming.ico")
    with open(target, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
