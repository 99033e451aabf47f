#!/usr/bin/env python3
"""Writes pictures of real download size into a fuzz corpus folder: a 1024 x 1024 PNG of
noise (about 4 MB, so the inflater works through megabytes) and a progressive JPEG with one
of its scans repeated until it is 8 MB (the decoder must refuse it from its markers)."""
import os
import random
import struct
import sys
import zlib


def png(path, width, height):
    rng = random.Random(7)
    rows = b"".join(b"\0" + bytes(rng.getrandbits(8) for _ in range(width * 4)) for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 1))
                  + chunk(b"IEND", b""))


def scan_bomb(path, source, size):
    jpeg = open(source, "rb").read()
    last, end = jpeg.rfind(b"\xff\xda"), jpeg.rfind(b"\xff\xd9")
    scan = jpeg[last:end]
    body = bytearray(jpeg[:end])
    while len(body) < size:
        body += scan
    open(path, "wb").write(bytes(body) + b"\xff\xd9")


if __name__ == "__main__":
    folder = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    png(os.path.join(folder, "noise-1024.png"), 1024, 1024)
    scan_bomb(os.path.join(folder, "scan-bomb-8mb.jpg"), os.path.join(here, "corpus/picture/stripe.jpg"), 8 << 20)
