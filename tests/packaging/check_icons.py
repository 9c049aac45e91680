#!/usr/bin/python3
"""check_icons.py SMALL.xpm LARGE.png HICOLOR_DIR NAME: each NxN/apps/NAME.png under HICOLOR_DIR
must be the smallest drawing at least N pixels wide resampled by area: every pixel the average of
the part of the drawing it covers, weighted by covered area and opacity, rounded half up. So no
size is a drawing scaled up. Computed here with exact fractions from PIL's reading of the
drawings, apart from the build's own tool. The large drawing must be the small one's design: shrunk
to its size, the two differ little, where another picture differs a lot.
"""

import math
import os
import sys
from fractions import Fraction

from PIL import Image


def expected_pixel(source, side, size, x, y):
    scale = Fraction(side, size)
    x0, x1, y0, y1 = x * scale, (x + 1) * scale, y * scale, (y + 1) * scale
    weight = Fraction(0)
    sums = [Fraction(0)] * 3
    for sy in range(math.floor(y0), math.ceil(y1)):
        height = min(y1, sy + 1) - max(y0, sy)
        for sx in range(math.floor(x0), math.ceil(x1)):
            area = (min(x1, sx + 1) - max(x0, sx)) * height
            r, g, b, a = source[sx, sy]
            weight += area * a
            for i, c in enumerate((r, g, b)):
                sums[i] += area * a * c
    alpha = weight / (scale * scale)
    rounded = lambda value: math.floor(value + Fraction(1, 2))
    if weight == 0:
        return None, 0
    return tuple(rounded(s / weight) for s in sums), rounded(alpha)


def shrunk_difference(large, small):
    """Mean difference per channel (0..255, colours weighted by opacity) of the large drawing
    averaged down to the small one's size and the small one."""
    factor = large.width // small.width
    big, little = large.load(), small.load()
    total = Fraction(0)
    for y in range(small.height):
        for x in range(small.width):
            sums = [0, 0, 0, 0]
            for sy in range(y * factor, (y + 1) * factor):
                for sx in range(x * factor, (x + 1) * factor):
                    r, g, b, a = big[sx, sy]
                    for i, c in enumerate((r * a, g * a, b * a, a * 255)):
                        sums[i] += c
            r, g, b, a = little[x, y]
            for i, c in enumerate((r * a, g * a, b * a)):
                total += abs(Fraction(sums[i], factor * factor * 255) - Fraction(c, 255))
    return total / (3 * small.width * small.height)


def main():
    small_path, large_path, hicolor, name = sys.argv[1:5]
    drawings = sorted((Image.open(path).convert("RGBA") for path in (small_path, large_path)),
                      key=lambda image: image.width)
    small, large = drawings
    if small.width != 32 or large.width != 256 or any(d.width != d.height for d in drawings):
        print(f"check_icons: the drawings are {small.size} and {large.size}, not 32 and 256 square",
              file=sys.stderr)
        return 1
    difference = shrunk_difference(large, small)
    if difference > 30:
        print(f"check_icons: the 256 px drawing shrunk to 32 px differs from the 32 px one by "
              f"{float(difference):.1f} per channel: not the same design", file=sys.stderr)
        return 1
    print(f"check_icons: the 256 px drawing shrunk to 32 px is within {float(difference):.1f} "
          "per channel of the 32 px one")
    sizes = sorted(int(entry.split("x")[0]) for entry in os.listdir(hicolor))
    if not {16, 32, 48, 256} <= set(sizes):
        print(f"check_icons: sizes {sizes} lack some of 16, 32, 48, 256", file=sys.stderr)
        return 1
    for size in sizes:
        drawing = next((d for d in drawings if d.width >= size), None)
        if drawing is None:
            print(f"check_icons: no drawing is {size} px wide or more", file=sys.stderr)
            return 1
        side = drawing.width
        source = drawing.load()
        png = Image.open(os.path.join(hicolor, f"{size}x{size}", "apps", f"{name}.png"))
        if png.size != (size, size):
            print(f"check_icons: {size}x{size} icon is {png.size}", file=sys.stderr)
            return 1
        pixels = png.convert("RGBA").load()
        for y in range(size):
            for x in range(size):
                colour, alpha = expected_pixel(source, side, size, x, y)
                r, g, b, a = pixels[x, y]
                if a != alpha or (alpha > 0 and (r, g, b) != colour):
                    print(f"check_icons: {size}x{size} pixel ({x}, {y}) is {(r, g, b, a)}, "
                          f"the {side} px drawing gives {colour} alpha {alpha}", file=sys.stderr)
                    return 1
        print(f"check_icons: {size}x{size} is the {side} px drawing resampled by area")
    return 0


if __name__ == "__main__":
    sys.exit(main())
