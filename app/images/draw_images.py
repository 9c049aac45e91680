#!/usr/bin/env python3
"""Draws the window's three images and writes them as XPM sources.

Run from anywhere: python3 app/images/draw_images.py
Each image is built from a few shapes; the XPM files are the sources the
build reads, so they can also be touched up by hand afterwards. The window
icon is also drawn at 256 x 256 (window_icon_256.png) for the desktop's large
icon sizes.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# One character per pixel. Left out: '"' and '\\' (would need escaping),
# ' ' (trips up naive parsers), '/', '*' and '?' (comment and trigraph
# look-alikes); '.' is kept for the transparent colour.
KEY_CHARS = (
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    "#$%&()+-:;<=>@[]^_{|}~"
)
NONE_CHAR = "."


def write_xpm(file_name, pixels, keys=None, hotspot=None):
    """pixels: rows of '#RRGGBB' strings or None (transparent)."""
    height = len(pixels)
    width = len(pixels[0])
    keys = dict(keys or {})
    used = []
    for row in pixels:
        for colour in row:
            if colour is not None and colour not in used:
                used.append(colour)
    used.sort(key=lambda c: (c not in keys, c))
    free = [ch for ch in KEY_CHARS if ch not in keys.values()]
    for colour in used:
        if colour not in keys:
            keys[colour] = free.pop(0)
    has_none = any(c is None for row in pixels for c in row)
    ncolours = len(used) + (1 if has_none else 0)
    name = os.path.splitext(file_name)[0] + "_xpm"
    values = f"{width} {height} {ncolours} 1"
    if hotspot is not None:
        values += f" {hotspot[0]} {hotspot[1]}"
    lines = ["/* XPM */", f"static const char *const {name}[] = {{", f'"{values}",']
    if has_none:
        lines.append(f'"{NONE_CHAR} c None",')
    for colour in used:
        lines.append(f'"{keys[colour]} c {colour.upper()}",')
    for i, row in enumerate(pixels):
        text = "".join(NONE_CHAR if c is None else keys[c] for c in row)
        lines.append(f'"{text}"' + ("," if i + 1 < height else ""))
    lines.append("};")
    with open(os.path.join(HERE, file_name), "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")
    return ncolours


def blank(size):
    return [[None] * size for _ in range(size)]


def hexrgb(rgb):
    return "#%02X%02X%02X" % tuple(max(0, min(255, int(round(v)))) for v in rgb)


def rgbhex(text):
    return tuple(int(text[i : i + 2], 16) for i in (1, 3, 5))


def outline(img, inside, colour):
    """Paints the pixels of a mask that touch a pixel outside it."""
    n = len(img)
    for y in range(n):
        for x in range(n):
            if not inside[y][x]:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                xx, yy = x + dx, y + dy
                if not (0 <= xx < n and 0 <= yy < n) or not inside[yy][xx]:
                    img[y][x] = colour
                    break


# --------------------------------------------------------------------------
# Window icon: 16 colours.

ICON = {
    "black": "#000000",
    "dgrey": "#404040",
    "grey": "#808080",
    "lgrey": "#C0C0C0",
    "white": "#FFFFFF",
    "green": "#00C000",
    "dgreen": "#008000",
    "cyan": "#00FFFF",
    "dcyan": "#008080",
    "yellow": "#FFFF00",
    "dyellow": "#C0A000",
    "red": "#FF0000",
    "dred": "#A00000",
}
ICON_KEYS = {
    "#000000": "k",
    "#404040": "d",
    "#808080": "g",
    "#C0C0C0": "l",
    "#FFFFFF": "w",
    "#00C000": "G",
    "#008000": "E",
    "#00FFFF": "C",
    "#008080": "T",
    "#FFFF00": "Y",
    "#C0A000": "O",
    "#FF0000": "R",
    "#A00000": "M",
}


def draw_window_icon():
    c = ICON
    n = 32
    img = blank(n)

    # Grey-framed board of green and cyan squares.
    x0, y0, x1, y1 = 0, 0, 27, 27
    cell = 6
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = min(x - x0, y - y0, x1 - x, y1 - y)
            if edge == 0:
                img[y][x] = c["dgrey"]
            elif edge == 1:
                img[y][x] = c["lgrey"] if (x - x0 < 2 or y - y0 < 2) else c["grey"]
            else:
                cx, cy = (x - x0 - 2) // cell, (y - y0 - 2) // cell
                ix, iy = (x - x0 - 2) % cell, (y - y0 - 2) % cell
                green = (cx + cy) % 2 == 0
                if ix == cell - 1 or iy == cell - 1:
                    img[y][x] = c["dgreen"] if green else c["dcyan"]
                else:
                    img[y][x] = c["green"] if green else c["cyan"]

    # Crumbs below the eraser.
    crumbs = [
        (14, 30, "lgrey"), (15, 30, "grey"), (15, 31, "dgrey"), (14, 31, "grey"),
        (18, 29, "red"), (18, 30, "dred"), (19, 30, "dred"),
        (21, 30, "lgrey"), (22, 30, "grey"), (22, 31, "dgrey"), (21, 31, "grey"),
        (25, 29, "red"), (26, 29, "red"), (25, 30, "dred"), (26, 30, "dred"),
        (28, 30, "grey"), (29, 30, "dgrey"), (28, 31, "dgrey"),
        (30, 28, "red"), (30, 29, "dred"), (24, 31, "red"),
    ]

    # Eraser lying from lower left to upper right.
    ux, uy = 1 / math.sqrt(2), -1 / math.sqrt(2)
    vx, vy = 1 / math.sqrt(2), 1 / math.sqrt(2)
    cx0, cy0 = 15.5, 14.0
    half_len, half_w, depth = 14.5, 4.6, 3

    def face(px, py):
        du, dv = px - cx0, py - cy0
        u = du * ux + dv * uy
        v = du * vx + dv * vy
        if abs(u) <= half_len and abs(v) <= half_w:
            return u, v
        return None

    def material(u, v):
        # Patterns in pixel diagonals so the stripes and squares stay crisp.
        s = int(round(v * math.sqrt(2) + 28.5))  # x + y of the pixel
        t = int(round(u * math.sqrt(2) + 1.5))  # x - y of the pixel
        if u > 5.5:
            return "yellow"
        if u > -5.0:
            return "red" if s in (24, 25, 32, 33) else "white"
        x, y = (s + t) // 2, (s - t) // 2
        return "red" if (x // 2 + y // 2) % 2 == 0 else "white"

    dark = {"yellow": "dyellow", "white": "lgrey", "red": "dred"}
    inside = [[False] * n for _ in range(n)]
    top = [[False] * n for _ in range(n)]
    for y in range(n):
        for x in range(n):
            px, py = x + 0.5, y + 0.5
            hit = face(px, py)
            if hit:
                img[y][x] = c[material(*hit)]
                inside[y][x] = top[y][x] = True
                continue
            for k in range(1, depth + 1):
                hit = face(px, py - k)
                if hit:
                    img[y][x] = c[dark[material(*hit)]]
                    inside[y][x] = True
                    break
    outline(img, inside, c["black"])
    # Edge between the top and the side.
    for y in range(1, n):
        for x in range(n):
            if inside[y][x] and not top[y][x] and top[y - 1][x] and img[y][x] != c["black"]:
                img[y][x] = c["black"] if img[y - 1][x] == c["black"] else img[y][x]
    for x, y, name in crumbs:
        if not inside[y][x]:
            img[y][x] = c[name]
    return img


# --------------------------------------------------------------------------
# The window icon at 256 x 256 for the desktop's large sizes: the same design as
# the 32 x 32 pixels, drawn from its shapes in the same 32-unit coordinates
# with smooth edges and lines sized for the larger picture.


def write_png(file_name, pixels):
    """pixels: rows of (r, g, b, a) tuples; an 8-bit RGBA PNG, the same bytes on every run."""
    height = len(pixels)
    width = len(pixels[0])
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(os.path.join(HERE, file_name), "wb") as out:
        out.write(data)


def convex_hull(points):
    """The hull's corners in counter-clockwise order (y down), by the monotone chain."""
    points = sorted(set(points))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in points:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(points):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def depth_inside(hull, px, py):
    """How far a point lies inside a convex hull (negative outside)."""
    depth = math.inf
    for (ax, ay), (bx, by) in zip(hull, hull[1:] + hull[:1]):
        length = math.hypot(bx - ax, by - ay)
        depth = min(depth, ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / length)
    return depth


# Crumbs below the eraser as (centre x, centre y, radius x, radius y, colours
# from the lit upper left to the lower right), where the pixels have them.
LARGE_CRUMBS = [
    (15.0, 31.0, 1.0, 0.85, ("lgrey", "grey", "dgrey")),
    (18.9, 30.2, 1.0, 0.8, ("red", "red", "dred")),
    (22.0, 31.0, 1.0, 0.85, ("lgrey", "grey", "dgrey")),
    (24.5, 31.5, 0.5, 0.45, ("red", "red", "dred")),
    (26.0, 30.0, 1.05, 0.9, ("red", "red", "dred")),
    (28.9, 30.9, 1.0, 0.8, ("grey", "grey", "dgrey")),
    (30.5, 29.0, 0.6, 0.95, ("red", "red", "dred")),
]


def large_icon_sampler():
    """The drawing as a function from a point (32-unit coordinates) to (r, g, b) or None."""
    c = {name: rgbhex(value) for name, value in ICON.items()}
    r2 = math.sqrt(2)
    cx0, cy0 = 15.5, 14.0
    half_len, half_w, depth = 14.5, 4.6, 3.0
    outline, edge = 0.55, 0.22  # black lines: around the eraser, between its top and sides
    dark = {"yellow": "dyellow", "white": "lgrey", "red": "dred"}
    corners = []
    for su in (-1, 1):
        for sv in (-1, 1):
            x = cx0 + (su * half_len + sv * half_w) / r2
            y = cy0 + (-su * half_len + sv * half_w) / r2
            corners += [(x, y), (x, y + depth)]
    silhouette = convex_hull(corners)

    def material(fu, fv):
        if fu > 5.5:
            return "yellow"
        if fu > -5.0:
            return "red" if 3.0 <= abs(fv) * r2 <= 5.0 else "white"
        fx = cx0 + (fu + fv) / r2
        fy = cy0 + (fv - fu) / r2
        return "red" if (math.floor(fx / 2) + math.floor(fy / 2)) % 2 == 0 else "white"

    def eraser(px, py):
        a, b = (px - cx0) - (py - cy0), (px - cx0) + (py - cy0)  # u and v times sqrt 2
        if abs(a) <= half_len * r2 and abs(b) <= half_w * r2:
            u, v = a / r2, b / r2
            if depth_inside(silhouette, px, py) < outline:
                return c["black"]
            # The two lower edges of the face border the sides.
            if min(half_w - v, u + half_len) < edge:
                return c["black"]
            return c[material(u, v)]
        # The side shows the face point straight above it, shifted down by t.
        end_low = -half_len * r2 - a
        long_low = b - half_w * r2
        t_low = max(end_low, long_low, 0.0)
        t_high = min(half_len * r2 - a, b + half_w * r2, depth)
        if t_low > t_high:
            return None
        if depth_inside(silhouette, px, py) < outline:
            return c["black"]
        name = material((a + t_low) / r2, (b - t_low) / r2)
        # The long side faces away from the light, the end at the lower left less so.
        return mix(c[dark[name]], c[name], 0.35) if end_low >= long_low else c[dark[name]]

    def crumb(px, py):
        for x, y, rx, ry, tones in LARGE_CRUMBS:
            dx, dy = (px - x) / rx, (py - y) / ry
            if dx * dx + dy * dy <= 1.0:
                lit = (dx + dy) / r2
                return c[tones[0] if lit < -0.35 else tones[2] if lit > 0.35 else tones[1]]
        return None

    def board(px, py):
        # A dark rim, a bevel lit from the upper left, then squares with a dark lower edge.
        size = 28.0
        if not (0.0 <= px < size and 0.0 <= py < size):
            return None
        near = min(px, py, size - px, size - py)
        if near < 0.75:
            return c["dgrey"]
        if near < 2.0:
            return c["lgrey"] if min(px, py) <= min(size - px, size - py) else c["grey"]
        cell = 6.0
        green = (int((px - 2.0) // cell) + int((py - 2.0) // cell)) % 2 == 0
        if (px - 2.0) % cell > cell - 0.75 or (py - 2.0) % cell > cell - 0.75:
            return c["dgreen"] if green else c["dcyan"]
        return c["green"] if green else c["cyan"]

    def sample(px, py):
        for layer in (eraser, crumb, board):
            colour = layer(px, py)
            if colour is not None:
                return colour
        return None

    return sample


def mix(a, b, share):
    return tuple(x + (y - x) * share for x, y in zip(a, b))


def draw_large_window_icon(size=256, samples=4):
    """Each pixel averages samples x samples points of the drawing, weighted by opacity."""
    sample = large_icon_sampler()
    scale = 32.0 / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    colour = sample((x + (sx + 0.5) / samples) * scale,
                                    (y + (sy + 0.5) / samples) * scale)
                    if colour is not None:
                        hits += 1
                        for i in range(3):
                            total[i] += colour[i]
            if hits == 0:
                row.append((0, 0, 0, 0))
            else:
                r, g, b = (int(round(v / hits)) for v in total)
                row.append((r, g, b, int(round(255 * hits / (samples * samples)))))
        rows.append(row)
    return rows


# --------------------------------------------------------------------------
# Header picture: up to 256 colours, drawn smooth and then quantised.


def seg_dist(px, py, ax, ay, bx, by):
    """Distance to a segment and the position along it (0..1)."""
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy), t


def side_of(px, py, ax, ay, bx, by):
    """Signed offset from the line a->b (positive to its right in screen space)."""
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    return ((px - ax) * (-dy) + (py - ay) * dx) / length * -1


LIGHT = (-0.6, -0.8)  # from the upper left


def spanner_sdf(px, py):
    """Signed distance (negative inside) to a double open-ended spanner."""
    ax, ay, bx, by = 7.5, 24.5, 23.5, 8.5
    ux, uy = (bx - ax), (by - ay)
    length = math.hypot(ux, uy)
    ux, uy = ux / length, uy / length
    shaft, _ = seg_dist(px, py, ax, ay, bx, by)
    d = shaft - 1.9

    def head(hx, hy, radius, jaw, dirx, diry):
        body = math.hypot(px - hx, py - hy) - radius
        # The jaw opens along the shaft, turned 15 degrees like a real spanner.
        ang = math.radians(15)
        jx = dirx * math.cos(ang) - diry * math.sin(ang)
        jy = dirx * math.sin(ang) + diry * math.cos(ang)
        rx, ry = px - (hx + jx * radius * 0.05), py - (hy + jy * radius * 0.05)
        along = rx * jx + ry * jy
        across = abs(-rx * jy + ry * jx)
        slot = across - jaw if along >= 0 else math.hypot(along, across) - jaw
        return max(body, -slot)

    d = min(d, head(bx + ux * 0.6, by + uy * 0.6, 5.9, 2.3, ux, uy))
    d = min(d, head(ax - ux * 0.4, ay - uy * 0.4, 5.0, 1.9, -ux, -uy))
    return d


def screwdriver_parts(px, py):
    """Returns (sdf, part, across) of the screwdriver's nearest part."""
    tipx, tipy = 5.0, 5.0
    fx, fy = 17.0, 17.0  # ferrule start
    hx, hy = 19.0, 19.0  # handle start
    ex, ey = 28.0, 28.0  # handle end
    across = side_of(px, py, tipx, tipy, ex, ey)
    blade, t = seg_dist(px, py, tipx, tipy, fx, fy)
    # Flat tip: a little wider near the end.
    width = 1.05 + (0.35 if t < 0.1 else 0.0)
    d_blade = blade - width
    d_ferrule = seg_dist(px, py, fx, fy, hx + 0.5, hy + 0.5)[0] - 2.0
    d_handle = seg_dist(px, py, hx + 1.2, hy + 1.2, ex - 1.2, ey - 1.2)[0] - 3.2
    parts = [(d_blade, "blade"), (d_ferrule, "ferrule"), (d_handle, "handle")]
    d, part = min(parts)
    return d, part, across


def shade(base_dark, base_light, level):
    level = max(0.0, min(1.0, level))
    return tuple(a + (b - a) * level for a, b in zip(base_dark, base_light))


def grad(sdf, px, py):
    e = 0.25
    gx = sdf(px + e, py) - sdf(px - e, py)
    gy = sdf(px, py + e) - sdf(px, py - e)
    length = math.hypot(gx, gy) or 1.0
    return gx / length, gy / length


def header_sample(px, py):
    """Colour (r,g,b) or None of the drawing at a point, top layer first."""
    d_sd, part, across = screwdriver_parts(px, py)
    d_sp = spanner_sdf(px, py)
    edge_col = (40, 40, 48)
    # Screwdriver blade lies under the spanner, the handle is unobstructed.
    if d_sp < 0:
        if d_sp > -0.55:
            return edge_col
        nx, ny = grad(spanner_sdf, px, py)
        facing = -(nx * LIGHT[0] + ny * LIGHT[1])  # outward normal vs light
        level = 0.62 + 0.15 * ((px - py) / 32.0)
        if d_sp > -1.35:
            level += -0.45 * facing
        return shade((90, 94, 104), (250, 252, 255), level)
    if d_sd < 0:
        if d_sd > -0.45:
            return (20, 50, 20) if part == "handle" else edge_col
        if part == "handle":
            # Round handle: light on the upper right side, grooves along it.
            r = max(-1.0, min(1.0, across / 3.2))
            level = 0.55 + 0.45 * (-r) - 0.35 * r * r
            if abs(across) < 2.6 and int(round(across * 1.25)) % 2 == 0 and abs(across) > 0.4:
                level -= 0.25
            return shade((0, 70, 10), (150, 240, 130), level)
        r = max(-1.0, min(1.0, across / 1.3))
        level = 0.7 - 0.45 * r
        return shade((70, 78, 92), (225, 232, 240), level)
    return None


def blurred_shadow(mask, radius):
    n = len(mask)
    out = [[0.0] * n for _ in range(n)]
    for y in range(n):
        for x in range(n):
            total, weight = 0.0, 0.0
            for yy in range(y - radius, y + radius + 1):
                for xx in range(x - radius, x + radius + 1):
                    w = 1.0 / (1.0 + (xx - x) ** 2 + (yy - y) ** 2)
                    weight += w
                    if 0 <= xx < n and 0 <= yy < n:
                        total += w * mask[yy][xx]
            out[y][x] = total / weight
    return out


def quantise(pixels, count):
    """Median cut, then a few k-means rounds, over the opaque pixels."""
    colours = [c for row in pixels for c in row if c is not None]
    boxes = [colours]
    while len(boxes) < count:
        boxes.sort(key=lambda b: max(max(p[i] for p in b) - min(p[i] for p in b) for i in range(3)))
        box = boxes.pop()
        spans = [max(p[i] for p in box) - min(p[i] for p in box) for i in range(3)]
        if max(spans) == 0:
            boxes.append(box)
            break
        axis = spans.index(max(spans))
        box.sort(key=lambda p: p[axis])
        mid = len(box) // 2
        boxes += [box[:mid], box[mid:]]
    centres = [tuple(sum(p[i] for p in b) / len(b) for i in range(3)) for b in boxes if b]
    for _ in range(8):
        groups = [[] for _ in centres]
        for p in colours:
            k = min(range(len(centres)), key=lambda j: sum((p[i] - centres[j][i]) ** 2 for i in range(3)))
            groups[k].append(p)
        centres = [
            tuple(sum(p[i] for p in g) / len(g) for i in range(3)) if g else centres[j]
            for j, g in enumerate(groups)
        ]
    palette = [hexrgb(cen) for cen in centres]

    def nearest(p):
        k = min(range(len(centres)), key=lambda j: sum((p[i] - centres[j][i]) ** 2 for i in range(3)))
        return palette[k]

    return [[None if c is None else nearest(c) for c in row] for row in pixels]


def draw_header_picture():
    n = 32
    ss = 4
    colour = [[None] * n for _ in range(n)]
    cover = [[0.0] * n for _ in range(n)]
    shadow_mask = [[0.0] * n for _ in range(n)]
    off = 1.5
    for y in range(n):
        for x in range(n):
            acc = [0.0, 0.0, 0.0]
            hits = 0
            sh = 0
            for sy in range(ss):
                for sx in range(ss):
                    px = x + (sx + 0.5) / ss
                    py = y + (sy + 0.5) / ss
                    c = header_sample(px, py)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
                    if header_sample(px - off, py - off) is not None:
                        sh += 1
            cover[y][x] = hits / (ss * ss)
            shadow_mask[y][x] = sh / (ss * ss)
            if hits:
                colour[y][x] = tuple(v / hits for v in acc)
    shadow = blurred_shadow(shadow_mask, 2)
    pixels = [[None] * n for _ in range(n)]
    for y in range(n):
        for x in range(n):
            s = min(1.0, shadow[y][x] * 1.6)
            sh_col = shade((212, 212, 216), (140, 140, 148), s) if s > 0.25 else None
            a = cover[y][x]
            if a >= 0.5:
                if sh_col is not None and a < 1.0:
                    pixels[y][x] = tuple(colour[y][x][i] * a + sh_col[i] * (1 - a) for i in range(3))
                else:
                    pixels[y][x] = colour[y][x]
            elif sh_col is not None:
                if a > 0:
                    pixels[y][x] = tuple(colour[y][x][i] * a + sh_col[i] * (1 - a) for i in range(3))
                else:
                    pixels[y][x] = sh_col
    return quantise(pixels, 48)


# --------------------------------------------------------------------------
# Link pointer: 16 colours, 16 x 16, doubled when built.

CURSOR_KEYS = {
    "#000000": "k",
    "#404040": "d",
    "#808080": "g",
    "#FFFFFF": "w",
    "#0000C0": "B",
    "#000080": "N",
    "#4080FF": "b",
    "#00C000": "G",
    "#008000": "E",
    "#00FFFF": "C",
    "#00C0C0": "T",
    "#FF0000": "R",
    "#A00000": "M",
}

# Hand-drawn: k outline, C/T lens, B/N/b sea, G/E land, w highlights,
# d/g collar, R/M handle.
CURSOR_ART = [
    "....kkkkk.......",
    "..kkwwCCCkk.....",
    ".kkwBBGGBCkk....",
    ".kCwbBGGGBCk....",
    "kCwbBBGGEBBCk...",
    "kCBBGBBGBBBCk...",
    "kCBGGGBBBGBCk...",
    "kCBGGGEBGGNCk...",
    "kCBBGEBBGENCk...",
    ".kCBBGBBENCk....",
    ".kkCBBNNNCddk...",
    "..kkCCCCCkgRMk..",
    "....kkkkk.kRRMk.",
    "...........kRRMk",
    "............kRRk",
    ".............kk.",
]


def draw_link_cursor():
    colours = {v: k for k, v in CURSOR_KEYS.items()}
    return [[None if ch == "." else colours[ch] for ch in row] for row in CURSOR_ART]


def main():
    counts = {
        "window_icon.xpm": write_xpm("window_icon.xpm", draw_window_icon(), ICON_KEYS),
        "header_picture.xpm": write_xpm("header_picture.xpm", draw_header_picture()),
        "link_cursor.xpm": write_xpm("link_cursor.xpm", draw_link_cursor(), CURSOR_KEYS, hotspot=(8, 8)),
    }
    write_png("window_icon_256.png", draw_large_window_icon())
    for name, count in counts.items():
        print(f"{name}: {count} colours")


if __name__ == "__main__":
    main()
