#!/usr/bin/env python3
"""Gives COUNT games of a library file their own small PNG icon (SIZE x SIZE, a distinct
colour gradient each) written into FOLDER, spread evenly over the library; folders are left
alone. With --first-screen N, the first N entries of the library's root in the grid's order
(folders first, then games, by lower-cased name) get one too, folders included, so that the
first screen shows pictures. Rewrites the library in place.

    add_icons.py games.json FOLDER --count 2000 --size 128 [--first-screen 60]
"""
import argparse
import json
import os
import struct
import zlib


def png(size, seed):
    r0, g0, b0 = (seed * 37) % 256, (seed * 91) % 256, (seed * 53) % 256
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            row += bytes(((r0 + x) % 256, (g0 + y) % 256, (b0 + x + y) % 256))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("library")
    ap.add_argument("folder")
    ap.add_argument("--count", type=int, default=2000)
    ap.add_argument("--size", type=int, default=128)
    ap.add_argument("--first-screen", type=int, default=0)
    a = ap.parse_args()
    with open(a.library, encoding="utf-8") as f:
        games = json.load(f)
    os.makedirs(a.folder, exist_ok=True)
    candidates = [g for g in games if g.get("platform") != "Folder"]
    step = max(1, len(candidates) // a.count)
    for i, g in enumerate(candidates[::step][:a.count]):
        path = os.path.join(os.path.abspath(a.folder), "icon%05d.png" % i)
        with open(path, "wb") as f:
            f.write(png(a.size, i))
        g["icon"] = path
    root = [g for g in games if not g.get("parent")]
    root.sort(key=lambda g: (g.get("platform") != "Folder", str(g.get("name", "")).lower()))
    for i, g in enumerate(root[:a.first_screen]):
        path = os.path.join(os.path.abspath(a.folder), "first%03d.png" % i)
        with open(path, "wb") as f:
            f.write(png(a.size, 7919 + i))
        g["icon"] = path
    with open(a.library, "w", encoding="utf-8") as f:
        f.write(json.dumps(games, indent=2, ensure_ascii=False))


if __name__ == "__main__":
    main()
