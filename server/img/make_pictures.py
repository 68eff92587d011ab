#!/usr/bin/env python3
"""Draws the offer pictures the reference server serves (128 x 128 PNGs).

Run from this folder: python3 make_pictures.py
"""
import math
import struct
import zlib

SIZE = 128


def png(path, pixel):
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            rows.extend(pixel(x + 0.5, y + 0.5))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def rounded(x, y, r=26):
    # Inside a rounded square covering the picture.
    cx = min(max(x, r), SIZE - r)
    cy = min(max(y, r), SIZE - r)
    return math.hypot(x - cx, y - cy) <= r


def star(x, y, cx, cy, outer, inner):
    a = math.atan2(y - cy, x - cx) + math.pi / 2
    d = math.hypot(x - cx, y - cy)
    seg = (a % (2 * math.pi / 5)) / (2 * math.pi / 5)
    edge = inner + (outer - inner) * abs(1 - 2 * seg) ** 1.6
    return d <= edge


def ad(x, y):
    if not rounded(x, y):
        return (0, 0, 0, 0)
    # A play triangle in a white ring on blue.
    d = math.hypot(x - 64, y - 64)
    if 38 <= d <= 46:
        return (255, 255, 255, 255)
    if x >= 52 and abs(y - 64) <= (84 - x) * 0.62 and x <= 84:
        return (255, 255, 255, 255)
    return (47, 111, 214, 255)


def rate(x, y):
    if not rounded(x, y):
        return (0, 0, 0, 0)
    if star(x, y, 64, 68, 50, 22):
        return (255, 205, 40, 255)
    return (231, 84, 60, 255)


def partner(x, y):
    if not rounded(x, y):
        return (0, 0, 0, 0)
    # A gift box: ribbon across a green box.
    if 30 <= x <= 98 and 52 <= y <= 104:
        if abs(x - 64) <= 7 or abs(y - 70) <= 6:
            return (230, 60, 70, 255)
        return (60, 180, 110, 255)
    if 26 <= x <= 102 and 40 <= y <= 52:
        return (230, 60, 70, 255) if abs(x - 64) <= 7 else (80, 200, 130, 255)
    if math.hypot(x - 54, y - 32) <= 9 or math.hypot(x - 74, y - 32) <= 9:
        return (230, 60, 70, 255)
    return (250, 240, 220, 255)


png("offer_ad.png", ad)
png("offer_rate.png", rate)
png("offer_partner.png", partner)
