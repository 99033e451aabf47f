#!/usr/bin/env python3
"""Writes the cross-promotion pictures of content/promo/ (small PNGs, one per entry).

Each picture is a soft two-colour gradient with a round badge and a simple mark, drawn
with the standard library only so that the pictures can be made anew anywhere:
    python3 content/tools/gen_promo.py
"""
import math
import os
import struct
import zlib

SIZE = 256
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "promo")

# name: (top colour, bottom colour, badge colour, mark)
PICTURES = {
    "bubble-garden": ((0.99, 0.55, 0.72), (0.55, 0.35, 0.95), (1.0, 0.95, 0.55), "dots"),
    "squish-lab": ((0.35, 0.90, 0.65), (0.10, 0.55, 0.75), (0.95, 0.45, 0.85), "blob"),
    "balloon-party": ((0.45, 0.75, 1.00), (0.95, 0.50, 0.40), (1.0, 1.0, 1.0), "ring"),
}


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def coverage(distance):
    """Anti-aliased coverage of a pixel whose centre is `distance` pixels inside an edge."""
    return max(0.0, min(1.0, distance + 0.5))


def pixel(x, y, top, bottom, badge, mark):
    c = mix(top, bottom, (x + y) / (2.0 * SIZE))
    cx = cy = SIZE / 2.0
    dx, dy = x + 0.5 - cx, y + 0.5 - cy
    r = math.hypot(dx, dy)
    c = mix(c, badge, coverage(SIZE * 0.36 - r) * 0.9)
    ink = (0.2, 0.15, 0.35)
    if mark == "dots":
        for ox, oy in ((-30, -25), (30, -25), (0, 30)):
            c = mix(c, ink, coverage(22 - math.hypot(dx - ox, dy - oy)))
    elif mark == "blob":
        wobble = 50 + 10 * math.sin(5 * math.atan2(dy, dx))
        c = mix(c, ink, coverage(wobble - r))
    else:
        c = mix(c, ink, coverage(14 - abs(r - 48)))
    # Rounded corners, transparent outside.
    q = max(abs(dx) - (SIZE / 2 - 40), 0), max(abs(dy) - (SIZE / 2 - 40), 0)
    alpha = coverage(40 - math.hypot(*q))
    return bytes(int(round(v * 255)) for v in c) + bytes([int(round(alpha * 255))])


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (top, bottom, badge, mark) in PICTURES.items():
        rows = [b"".join(pixel(x, y, top, bottom, badge, mark) for x in range(SIZE))
                for y in range(SIZE)]
        with open(os.path.join(OUT, name + ".png"), "wb") as f:
            f.write(png(rows))


if __name__ == "__main__":
    main()
