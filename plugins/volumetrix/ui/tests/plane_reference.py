"""The grey values an image plane shows through a window-level table.

  plane_reference.py <volume file> <columns> <rows> <slices> <image> <window> <level> <picture file>

Reads little-endian int16 voxels (slice, row, column order) and writes image
<image> (row, column order, float64) as 255 clip((v - (L - W/2)) / W, 0, 1).
"""

import sys

import numpy as np

path, cols, rows, slices, image = sys.argv[1], *map(int, sys.argv[2:6])
window, level, out = float(sys.argv[6]), float(sys.argv[7]), sys.argv[8]
volume = np.fromfile(path, dtype="<i2").reshape(slices, rows, cols).astype(np.float64)
picture = 255.0 * np.clip((volume[image] - (level - window / 2)) / window, 0.0, 1.0)
picture.astype("<f8").tofile(out)
