#!/usr/bin/env python3
"""Draws the application icon and writes it as one .ico file with 13 images.

The drawing is plain geometry sampled on a fixed grid, so every run writes
the same bytes: run it again after changing the drawing and commit the
result.  Usage: draw_icon.py [output.ico]  (default: quillon.ico beside it)
"""
import os
import struct
import sys
import zlib

# (size, bits per pixel); 256 px is stored as PNG, the others as bitmaps.
IMAGES = [(16, 32), (20, 32), (24, 32), (32, 32), (40, 32), (48, 32), (64, 32), (256, 32),
          (16, 8), (20, 8), (24, 8), (32, 8), (48, 8)]

BLUE_TOP = (0x2A, 0x6C, 0xC0)
BLUE_BOTTOM = (0x12, 0x3C, 0x78)
BORDER = (0x0B, 0x27, 0x52)
CHIP = (0xF2, 0xF4, 0xF7)
PIN = (0xC9, 0xD1, 0xDC)
ARROW = (0xF3, 0x9A, 0x1E)


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def colour_at(x, y):
    """The drawing in unit coordinates (0..1, y down): an adapter chip with
    an arrow pointing into it on a blue tile. None where transparent."""
    if not in_rounded_rect(x, y, 0.04, 0.04, 0.96, 0.96, 0.18):
        return None
    # Arrow: shaft and head, drawn over the chip's top edge.
    if 0.43 <= x <= 0.57 and 0.12 <= y <= 0.36:
        return ARROW
    if in_triangle(x, y, (0.28, 0.33), (0.72, 0.33), (0.50, 0.56)):
        return ARROW
    if in_rounded_rect(x, y, 0.27, 0.42, 0.73, 0.84, 0.05):
        return CHIP
    for i in range(3):
        top = 0.49 + i * 0.11
        if top <= y <= top + 0.06 and (0.15 <= x <= 0.27 or 0.73 <= x <= 0.85):
            return PIN
    if not in_rounded_rect(x, y, 0.08, 0.08, 0.92, 0.92, 0.15):
        return BORDER
    t = y
    return tuple(round(a + (b - a) * t) for a, b in zip(BLUE_TOP, BLUE_BOTTOM))


def render(size):
    """Rows of (r, g, b, a), top row first, averaged over a grid of samples."""
    samples = 4 if size > 64 else 8
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size,
                                  (py + (sy + 0.5) / samples) / size)
                    if c is not None:
                        r, g, b, covered = r + c[0], g + c[1], b + c[2], covered + 1
            if covered:
                row.append((round(r / covered), round(g / covered), round(b / covered),
                            round(255 * covered / (samples * samples))))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def palette():
    """A fixed 256-colour palette: the 6x6x6 colour cube and 40 greys."""
    levels = [0, 51, 102, 153, 204, 255]
    colours = [(r, g, b) for r in levels for g in levels for b in levels]
    colours += [(round(i * 255 / 39),) * 3 for i in range(40)]
    return colours


def nearest(colours, rgb):
    return min(range(len(colours)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(colours[i], rgb)))


def and_mask(rows, size):
    """1 bit per pixel, bottom row first, rows padded to 4 bytes; 1 = transparent."""
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def bitmap_image(rows, size, bits):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    body = bytearray()
    if bits == 32:
        for row in reversed(rows):
            for r, g, b, a in row:
                body += bytes((b, g, r, a))
    else:
        colours = palette()
        body_palette = b''.join(bytes((b, g, r, 0)) for r, g, b in colours)
        header += body_palette
        stride = (size + 3) // 4 * 4
        cache = {}
        for row in reversed(rows):
            line = bytearray(stride)
            for x, (r, g, b, a) in enumerate(row):
                if a >= 128:
                    key = (r, g, b)
                    if key not in cache:
                        cache[key] = nearest(colours, key)
                    line[x] = cache[key]
            body += line
    return header + bytes(body) + and_mask(rows, size)


def png_image(rows, size):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in rows)
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), 'quillon.ico')
    renders = {}
    blobs = []
    for size, bits in IMAGES:
        if size not in renders:
            renders[size] = render(size)
        rows = renders[size]
        blobs.append(png_image(rows, size) if size == 256 else bitmap_image(rows, size, bits))
    directory = struct.pack('<HHH', 0, 1, len(IMAGES))
    offset = len(directory) + 16 * len(IMAGES)
    entries = b''
    for (size, bits), blob in zip(IMAGES, blobs):
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    with open(output, 'wb') as f:
        f.write(directory + entries + b''.join(blobs))


if __name__ == '__main__':
    main()
