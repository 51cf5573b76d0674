"""The grey value a MIP of a volume shows, as the screenshot test expects it.

  mip_reference.py <volume file> <columns> <rows> <slices> <picture file>

Reads little-endian int16 voxels (slice, row, column order); m is the maximum
of |value| along the slices, and the picture (row, column order, float64) is
255 min(1, 2 m / max) opacity(m), with the opacity ramp through (0, 0),
(max / 3, 0.2), (max / 2, 0.5) and 0.5 above: the grey ramp reaching 2.0 at
the volume's maximum, over black.
"""

import sys

import numpy as np

path, cols, rows, slices, out = sys.argv[1], *map(int, sys.argv[2:5]), sys.argv[5]
volume = np.fromfile(path, dtype="<i2").reshape(slices, rows, cols).astype(np.float64)
m = np.abs(volume).max(axis=0)
top = m.max()
opacity = np.interp(m, [0.0, top / 3, top / 2], [0.0, 0.2, 0.5])
picture = 255.0 * np.minimum(1.0, 2.0 * m / top) * opacity
picture.astype("<f8").tofile(out)
