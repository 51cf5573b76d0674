"""Reference box selection: the streamlines DIPY's target() keeps for a box mask.

Input (float64): dims (3), spacing (3), box (6: x0 x1 y0 y1 z0 z1, upper bounds
excluded), fibre count, then per fibre its point count and x, y, z per point.
Output (int64): the indices of the kept fibres, in order.
"""
import sys

import numpy as np
from dipy.tracking.utils import target

v = np.fromfile(sys.argv[1], dtype=np.float64)
dims = v[0:3].astype(int)
s = v[3:6]
b = v[6:12].astype(int)
count = int(v[12])
at = 13
fibres = []
for _ in range(count):
    n = int(v[at])
    fibres.append(v[at + 1:at + 1 + 3 * n].reshape(n, 3))
    at += 1 + 3 * n
mask = np.zeros(dims, dtype=bool)
mask[b[0]:b[1], b[2]:b[3], b[4]:b[5]] = True
# Shifted by half a voxel, DIPY's rounding to the nearest voxel is our floor.
affine = np.diag([s[0], s[1], s[2], 1.0])
affine[:3, 3] = 0.5 * s
kept = {id(f) for f in target(fibres, affine, mask, include=True)}
np.array([i for i, f in enumerate(fibres) if id(f) in kept], dtype=np.int64).tofile(sys.argv[2])
