#!/usr/bin/python3
"""Makes data/clahe/: a 128 x 128 phantom slice with values 0 ... 255 and
OpenCV's CLAHE of it, against which AdaptiveReferenceTest.cpp checks the
adaptive equalisation. Needs python3-opencv and python3-numpy; run with
Debian's python3: /usr/bin/python3 make_clahe_ref.py

whole_c<c>.pgm: a 1 x 1 tile grid (the whole image is every window), with
OpenCV's clip set to the equalisation's clip limit L of a window size of 255
(clipLimit = (L + 0.5) * 256 / A; OpenCV truncates its product), or no clip
for c 0. tiles_c300.pgm: a 4 x 4 grid of 32-pixel tiles with the clip of the
default window size 30 and clip factor 300."""
import os

import cv2
import numpy as np

SIDE = 128
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "clahe")


def clip_limit(w, c, d):
    n = w * w
    g = 3 * (n // d) or 1
    q = (n - g) or 1
    p = int((100 * g - 100) / q) or 1
    return (p * n + c) // (p + c)


def phantom():
    rng = np.random.default_rng(1361)
    y, x = np.mgrid[0:SIDE, 0:SIDE].astype(np.float64)
    cx, cy = SIDE / 2 - 0.5, SIDE / 2 - 0.5

    def ellipse(ax, ay, dx=0.0, dy=0.0):
        return ((x - cx - dx) / ax) ** 2 + ((y - cy - dy) / ay) ** 2 <= 1.0

    img = np.zeros((SIDE, SIDE))
    img[ellipse(54, 60)] = 210  # scalp and skull
    img[ellipse(49, 55)] = 95  # grey matter
    img[ellipse(40, 46)] = 135  # white matter
    img[ellipse(9, 15, -10, -4)] = 35  # ventricles
    img[ellipse(9, 15, 10, -4)] = 35
    img[ellipse(6, 6, 18, 24)] = 175  # a lesion
    bias = 1.0 + 0.25 * (x - cx) / SIDE - 0.15 * (y - cy) / SIDE
    img = img * bias + rng.normal(0.0, 4.0, img.shape) * (img > 0)
    img = np.clip(np.rint(img), 0, 255).astype(np.uint8)
    img[int(cy) - 40, int(cx)] = 255  # the range is 0 ... 255
    return img


def write_pgm(path, img):
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (img.shape[1], img.shape[0]))
        f.write(img.tobytes())


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    src = phantom()
    assert src.min() == 0 and src.max() == 255
    write_pgm(os.path.join(OUT, "phantom.pgm"), src)
    area = SIDE * SIDE
    for c in (0, 10, 300):
        limit = 0.0 if c == 0 else (clip_limit(255, c, 255) + 0.5) * 256 / area
        out = cv2.createCLAHE(clipLimit=limit, tileGridSize=(1, 1)).apply(src)
        write_pgm(os.path.join(OUT, "whole_c%d.pgm" % c), out)
    tile = 32 * 32
    limit = (clip_limit(30, 300, 255) + 0.5) * 256 / tile
    out = cv2.createCLAHE(clipLimit=limit, tileGridSize=(SIDE // 32, SIDE // 32)).apply(src)
    write_pgm(os.path.join(OUT, "tiles_c300.pgm"), out)
