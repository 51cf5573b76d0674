"""The grid points of a slice outline that lie inside it.

  slice_roi_reference.py <polygon file> <size u> <size v> <output file>

Reads the outline's in-plane vertices (float64 pairs u, v) and walks a grid
from its lower bounds to its upper bounds in steps of one voxel (both ends
included). Writes "iu iv" per grid point that matplotlib puts inside, the
voxel indexes being the coordinates divided by the voxel sizes, truncated.
"""

import sys

import numpy as np
from matplotlib.path import Path

path, su, sv, out = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
polygon = np.fromfile(path, dtype="<f8").reshape(-1, 2)
lo, hi = polygon.min(axis=0), polygon.max(axis=0)
us = [lo[0] + i * su for i in range(int((hi[0] - lo[0]) / su) + 2) if lo[0] + i * su <= hi[0]]
vs = [lo[1] + j * sv for j in range(int((hi[1] - lo[1]) / sv) + 2) if lo[1] + j * sv <= hi[1]]
grid = np.array([(u, v) for u in us for v in vs])
inside = Path(polygon, closed=False).contains_points(grid)
with open(out, "w") as f:
    for u, v in grid[inside]:
        f.write(f"{int(u / su)} {int(v / sv)}\n")
