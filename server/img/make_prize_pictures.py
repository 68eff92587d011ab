#!/usr/bin/env python3
"""Draws the gift and prize pictures the reference server serves (512 x 384 PNGs).

Run from this folder: python3 make_prize_pictures.py
"""
import zlib, struct, math, sys
def png(path, w, h, px):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(px(x, y))
    def chunk(t, d):
        c = struct.pack('>I', len(d)) + t + d
        return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) \
        + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)
def card(bg, fg, shape):
    def px(x, y):
        u, v = x / 512, y / 384
        inside = shape(u, v)
        if inside: return bytes(fg + (255,))
        t = v
        return bytes(tuple(int(c * (1 - 0.35 * t)) for c in bg) + (255,))
    return px
coin = lambda u, v: (u - .5) ** 2 + ((v - .5) * .75) ** 2 < .06 and not ((u - .5) ** 2 + ((v - .5) * .75) ** 2 < .03 and abs(u - .5) < .02)
cardshape = lambda u, v: .3 < u < .7 and .3 < v < .7 and not (.36 < u < .64 and .55 < v < .62)
cup = lambda u, v: (.38 < u < .62 and .25 < v < .55 and (u - .5) ** 2 * 3 < (.6 - v) * .12) or (.47 < u < .53 and .55 < v < .7) or (.38 < u < .62 and .7 < v < .75)
png('gift_coins.png', 512, 384, card((40, 60, 115), (255, 214, 77), coin))
png('gift_akbil.png', 512, 384, card((30, 90, 160), (232, 238, 248), cardshape))
png('prize1_en.png', 512, 384, card((247, 165, 43), (255, 255, 255), cup))
png('prize1_tr.png', 512, 384, card((229, 72, 62), (255, 255, 255), cup))
