"""The packed colour of every source voxel, as the colour volume test expects it.

  pack_colours.py <rgb file> <columns> <rows> <slices> <packed file>

Reads 8-bit red, green and blue per voxel (slice, row, column order, channels
last) and writes b' + 50 (g' + 50 r') as little-endian int32 in the same
order, each channel scaled to 0..49 and rounded to the nearest level.
"""

import sys

import numpy as np

path, cols, rows, slices, out = sys.argv[1], *map(int, sys.argv[2:5]), sys.argv[5]
rgb = np.fromfile(path, dtype=np.uint8).reshape(slices, rows, cols, 3).astype(np.float64)
q = np.floor(49.0 * rgb / 255.0 + 0.5).astype(np.int64)
packed = q[..., 2] + 50 * (q[..., 1] + 50 * q[..., 0])
packed.astype("<i4").tofile(out)
