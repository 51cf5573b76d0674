"""The grey values a windowed MIP with the editor's opacity shows.

  mip_window_reference.py <volume file> <columns> <rows> <slices> <window> <level> <points> <picture file>

Reads little-endian int16 voxels (slice, row, column order); m is the maximum
along the slices with negative values as 0 (the volume holds them so), and
the picture (row, column order, float64) is
255 clip((m - (L - W/2)) / W, 0, 1) opacity(m), opacity running linearly
through the points "x:percent,x:percent,...".
"""

import sys

import numpy as np

path, cols, rows, slices = sys.argv[1], *map(int, sys.argv[2:5])
window, level, points, out = float(sys.argv[5]), float(sys.argv[6]), sys.argv[7], sys.argv[8]
xs, ys = zip(*[(float(a), float(b) / 100.0) for a, b in (p.split(":") for p in points.split(","))])
volume = np.fromfile(path, dtype="<i2").reshape(slices, rows, cols).astype(np.float64)
m = np.maximum(volume, 0.0).max(axis=0)
grey = np.clip((m - (level - window / 2)) / window, 0.0, 1.0)
picture = 255.0 * grey * np.interp(m, xs, ys)
picture.astype("<f8").tofile(out)
