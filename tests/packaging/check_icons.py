#!/usr/bin/python3
"""check_icons.py DRAWING.xpm HICOLOR_DIR NAME: each NxN/apps/NAME.png under HICOLOR_DIR must be
the drawing resampled by area: every pixel the average of the part of the drawing it covers,
weighted by covered area and opacity, rounded half up. Computed here with exact fractions from
PIL's reading of the XPM, apart from the build's own tool.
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


def main():
    drawing, hicolor, name = sys.argv[1:4]
    source_image = Image.open(drawing).convert("RGBA")
    side = source_image.width
    source = source_image.load()
    sizes = sorted(int(entry.split("x")[0]) for entry in os.listdir(hicolor))
    if not {16, 32, 48, 256} <= set(sizes):
        print(f"check_icons: sizes {sizes} lack some of 16, 32, 48, 256", file=sys.stderr)
        return 1
    for size in sizes:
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
                          f"the drawing gives {colour} alpha {alpha}", file=sys.stderr)
                    return 1
        print(f"check_icons: {size}x{size} is the drawing resampled by area")
    return 0


if __name__ == "__main__":
    sys.exit(main())
