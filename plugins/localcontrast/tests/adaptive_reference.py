#!/usr/bin/python3
"""Direct NumPy computation of the adaptive equalisation on a small image,
every window's histogram built afresh: the values AdaptiveReferenceTest.cpp
holds. Run with Debian's python3 (python3-numpy): /usr/bin/python3 adaptive_reference.py"""
import numpy as np

COLUMNS, ROWS = 9, 7


def image():
    x, y = np.meshgrid(np.arange(COLUMNS), np.arange(ROWS))
    return ((x * 3 + y * 5 + x * y) % 11 * 90 - 100).astype(np.int64)


def clip_limit(w, c, d):
    n = w * w
    g = 3 * (n // d) or 1
    q = (n - g) or 1
    p = int((100 * g - 100) / q) or 1  # truncates toward zero
    return (p * n + c) // (p + c)


def equalise(src, w, c, minimum, maximum):
    offset, d = (minimum, maximum - minimum) if minimum < 0 else (0, maximum)
    bins = np.clip(src - offset, 0, d)
    r = max(0, int((w - 1) / 2))
    limit = clip_limit(w, c, d)
    out = np.zeros_like(bins)
    rows, columns = bins.shape
    for y in range(rows):
        for x in range(columns):
            win = bins[max(0, y - r):min(rows, y + r + 1), max(0, x - r):min(columns, x + r + 1)]
            counts = np.minimum(np.bincount(win.ravel(), minlength=d + 1), limit)
            a, t, v = win.size, int(counts.sum()), int(bins[y, x])
            h = int(counts[:v + 1].sum())
            out[y, x] = (h + (a - t) * v // d) * d // a
    return out


if __name__ == "__main__":
    src = image()
    for w, c in ((5, 0), (5, 20), (4, 1), (7, 100), (30, 300)):
        out = equalise(src, w, c, int(src.min()), int(src.max()))
        print(f"// W {w}, c {c}")
        print("{" + ", ".join(str(v) for v in out.ravel()) + "},")
