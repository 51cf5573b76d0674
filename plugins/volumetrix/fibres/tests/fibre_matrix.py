"""Reference placement of stream points read through another grid.

Input (float64): A (16), B (16), d1, d2, sx, sy, sz, then x, y, z per point.
Output (float64): the world position of every point, M = inv(A) @ B.
"""
import sys

import numpy as np

v = np.fromfile(sys.argv[1], dtype=np.float64)
A = v[:16].reshape(4, 4)
B = v[16:32].reshape(4, 4)
d1, d2, sx, sy, sz = v[32:37]
pts = v[37:].reshape(-1, 3)
M = np.linalg.inv(A) @ B
h = np.hstack([pts, np.ones((len(pts), 1))]) @ M.T
out = np.column_stack([h[:, 0] * sx, (d1 - 1 - h[:, 1]) * sy, (d2 - 1 - h[:, 2]) * sz])
out.astype(np.float64).tofile(sys.argv[2])
