#!/usr/bin/env python3
"""Draws Velmora's icon: a night-sky tile with a bright four-pointed star, the sky-quality
meter's subject, and two faint stars beside it. Writes one 32-bit PNG per size to
resources/icons/ and the icon file resources/velmora.ico that holds all of them as PNG images.
Standard library only: the shapes are sampled several times per pixel for smooth edges."""

import math
import os
import struct
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources")

SKY_TOP = (20, 40, 74)
SKY_BOTTOM = (46, 86, 134)
RIM = (118, 152, 196)
STAR = (255, 228, 150)
STAR_CORE = (255, 250, 230)


def rounded_square(x, y, inset, radius):
    """Signed distance (negative inside) to a square of side 1 - 2*inset with round corners."""
    half = 0.5 - inset
    qx = abs(x - 0.5) - (half - radius)
    qy = abs(y - 0.5) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def sparkle(x, y, cx, cy, r):
    """True inside a four-pointed star (an astroid) of radius r."""
    dx = abs(x - cx) / r
    dy = abs(y - cy) / r
    return dx ** (2 / 3) + dy ** (2 / 3) <= 1.0


def shade(x, y, size):
    """Colour and coverage of one sample point in unit coordinates."""
    # Small sizes use a thicker rim and a larger star, so the emblem stays readable.
    small = size <= 24
    edge = rounded_square(x, y, 0.02, 0.2)
    if edge > 0:
        return None
    rim_width = 1.0 / size * (1.0 if small else 1.5)
    if edge > -rim_width:
        return RIM
    star_radius = 0.40 if small else 0.34
    if sparkle(x, y, 0.5, 0.5, star_radius):
        core = math.hypot(x - 0.5, y - 0.5) < star_radius * 0.16
        return STAR_CORE if core else STAR
    if size >= 32:
        for cx, cy, r in ((0.22, 0.25, 0.09), (0.79, 0.76, 0.07)):
            if sparkle(x, y, cx, cy, r):
                return (205, 218, 240)
    t = y
    return tuple(round(a + (b - a) * t) for a, b in zip(SKY_TOP, SKY_BOTTOM))


def render(size):
    samples = 8 if size <= 48 else 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    colour = shade(x, y, size)
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            n = samples * samples
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, image in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return header + entries + data


def main():
    os.makedirs(os.path.join(OUT, "icons"), exist_ok=True)
    images = []
    for size in SIZES:
        image = png(size, render(size))
        with open(os.path.join(OUT, "icons", f"velmora-{size}.png"), "wb") as f:
            f.write(image)
        images.append((size, image))
    with open(os.path.join(OUT, "velmora.ico"), "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
