#!/usr/bin/env python3
"""How well each bullet stands out against the stone and the water, measured on the game's own
screenshots.

Builds a throwaway content folder (the real content plus one extra scene) in which every bullet
sprite lies over stone cells and over water cells, and renders it twice with the game: once with
the bullets, once without. For each bullet the pixels of its solid body are split into the outline
band (its outer edge) and the fill inside it; each band's mean relative luminance is compared with
the mean luminance of exactly the same pixels without the bullet (the stone or water under it), as
a WCAG contrast ratio. A bullet stands out where either band reaches 3:1 (a graphic reads by its
outline or by its fill, as WCAG counts non-text contrast).

    tools/bullet-contrast.py [--game build/release/gemwake] [--keep DIR]

Pure Python (zlib only), so it runs on a bare Debian 12.
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# kind: sprite, body shape in world units (circle radius, or ellipse half-width and half-height),
# outline band width in world units. The body is the solid part of the sprite (see
# content/sprites/README.md); the rest is glow or halo.
KINDS = [
    ("small_amber", "sprites/bullets/small_amber.svg", (0.11, 0.11), 0.04),
    ("small_cyan", "sprites/bullets/small_cyan.svg", (0.11, 0.11), 0.04),
    ("small_magenta", "sprites/bullets/small_magenta.svg", (0.11, 0.11), 0.04),
    ("large_amber", "sprites/bullets/large_amber.svg", (0.21, 0.21), 0.05),
    ("large_cyan", "sprites/bullets/large_cyan.svg", (0.21, 0.21), 0.05),
    ("large_magenta", "sprites/bullets/large_magenta.svg", (0.21, 0.21), 0.05),
    ("long_amber", "sprites/bullets/long_amber.svg", (0.08, 0.27), 0.03),
    ("long_cyan", "sprites/bullets/long_cyan.svg", (0.08, 0.27), 0.03),
    ("long_magenta", "sprites/bullets/long_magenta.svg", (0.08, 0.27), 0.03),
    ("arc_lime", "sprites/arcs/arc_bullet.svg", (0.125, 0.125), 0.04),
    ("curve_violet", "sprites/arcs/curve_bullet.svg", (0.085, 0.24), 0.03),
]
GROUNDS = {"stone": ["sprites/course/path_c.svg", "sprites/course/path_l2.svg"],
           "water": ["sprites/course/water_a.svg", "sprites/course/water_d.svg"]}
CELL = 3.84
PER_UNIT = 50  # screenshot pixels per world unit (540 x 960 for the 10.8 x 19.2 view)
W, H = 540, 960


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        n, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6), "8-bit RGB or RGBA expected"
        elif tag == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = 4 if kind == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, bpp)])
        prev = line
    return rows


def luminance(rgb):
    def lin(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    hi, lo = max(a, b), min(a, b)
    return (hi + 0.05) / (lo + 0.05)


def layout():
    """(kind, ground, x, y) for every bullet: each kind twice on each ground."""
    spots = []
    xs = {"stone": [-4.0, -2.7, -1.4], "water": [1.4, 2.7, 4.0]}
    ys = [8.2 - 1.45 * k for k in range(len(KINDS))]
    for k, (name, *_rest) in enumerate(KINDS):
        for ground in ("stone", "water"):
            for j, x in enumerate(xs[ground][:2] if k % 2 else xs[ground][1:]):
                spots.append((k, ground, x + 0.31 * j, ys[k] - 0.35 * j))
    return spots


def scene(with_bullets):
    objects = [{"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
                "components": [{"type": "Camera", "orthographicSize": 9.6,
                                "backgroundColor": [0, 0, 0, 1]}]}]
    for ground, cx in (("stone", -2.7), ("water", 2.7)):
        for r in range(6):
            sprite = GROUNDS[ground][r % 2]
            objects.append({"name": f"{ground}{r}", "position": [cx, 9.6 - CELL / 2 - r * CELL, 0],
                            "components": [{"type": "SpriteRenderer", "sprite": sprite, "sortingOrder": 0}]})
    if with_bullets:
        for i, (k, ground, x, y) in enumerate(layout()):
            objects.append({"name": f"b{i}", "position": [x, y, 0],
                            "components": [{"type": "SpriteRenderer", "sprite": KINDS[k][1], "sortingOrder": 20}]})
    return {"objects": objects}


def render(game, content, scene_name, out):
    env = dict(os.environ, GEMWAKE_CONTENT_DIR=content)
    subprocess.run([game, "--headless", "--scene", scene_name, "--frames", "3", "--screenshot", out],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_png(out)


def measure(shot, ground_shot, x, y, shape, band):
    rx, ry = shape
    px, py = W / 2 + x * PER_UNIT, H / 2 - y * PER_UNIT
    band_px = band * PER_UNIT
    sums = {"edge": [0.0, 0.0, 0], "fill": [0.0, 0.0, 0]}
    for j in range(int(py - ry * PER_UNIT) - 1, int(py + ry * PER_UNIT) + 2):
        for i in range(int(px - rx * PER_UNIT) - 1, int(px + rx * PER_UNIT) + 2):
            ox, oy = i + 0.5 - px, j + 0.5 - py
            d = ((ox / (rx * PER_UNIT)) ** 2 + (oy / (ry * PER_UNIT)) ** 2) ** 0.5
            if d > 1.0:
                continue
            # Distance to the body's boundary along the ray from its centre, in pixels.
            inside = (ox * ox + oy * oy) ** 0.5 * (1.0 / d - 1.0) if d > 0 else float("inf")
            part = "edge" if inside <= band_px else "fill" if inside > band_px + 0.5 else None
            if part:
                s = sums[part]
                s[0] += luminance(shot[j][i])
                s[1] += luminance(ground_shot[j][i])
                s[2] += 1
    return {part: contrast(s[0] / s[2], s[1] / s[2]) if s[2] else 0.0 for part, s in sums.items()}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--game", default=os.path.join(ROOT, "build/release/gemwake"))
    ap.add_argument("--keep", help="keep the screenshots in this folder")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="gemwake-contrast-")
    try:
        content = os.path.join(work, "content")
        os.mkdir(content)
        src = os.path.join(ROOT, "content")
        for entry in os.listdir(src):
            if entry not in ("settings.json", "scenes"):
                os.symlink(os.path.join(src, entry), os.path.join(content, entry))
        os.mkdir(os.path.join(content, "scenes"))
        settings = json.load(open(os.path.join(src, "settings.json")))
        settings["scenes"] = settings["scenes"] + ["ContrastBullets", "ContrastGround"]
        json.dump(settings, open(os.path.join(content, "settings.json"), "w"))
        for name in settings["scenes"][:-2]:
            os.symlink(os.path.join(src, "scenes", name + ".json"), os.path.join(content, "scenes", name + ".json"))
        json.dump(scene(True), open(os.path.join(content, "scenes", "ContrastBullets.json"), "w"))
        json.dump(scene(False), open(os.path.join(content, "scenes", "ContrastGround.json"), "w"))
        out = args.keep or work
        os.makedirs(out, exist_ok=True)
        shot = render(args.game, content, "ContrastBullets", os.path.join(out, "bullets.png"))
        ground = render(args.game, content, "ContrastGround", os.path.join(out, "ground.png"))
        results = {}
        for k, g, x, y in layout():
            m = measure(shot, ground, x, y, KINDS[k][2], KINDS[k][3])
            r = results.setdefault((KINDS[k][0], g), {"edge": [], "fill": []})
            for part in m:
                r[part].append(m[part])
        print(f"{'bullet':<15}{'ground':<7}{'outline':>9}{'fill':>8}{'stands out':>12}")
        worst = None
        for (name, g), r in results.items():
            edge, fill = min(r["edge"]), min(r["fill"])
            best = max(edge, fill)
            worst = best if worst is None else min(worst, best)
            print(f"{name:<15}{g:<7}{edge:>8.2f}:1{fill:>6.2f}:1{best:>10.2f}:1")
        print(f"weakest bullet: {worst:.2f}:1 (3:1 wanted)")
        return 0 if worst >= 3.0 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
