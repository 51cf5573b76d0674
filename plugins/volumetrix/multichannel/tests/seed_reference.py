"""References of the lesion mask tests, by scipy.ndimage.

  label VOLUME NZ NY NX REF TOL SZ SY SX R2 Z0 Z1 Y0 Y1 X0 X1 CONN OUT
      VOLUME: int16 voxels (slice, row, column). The component of the seed in
      {|v - REF| <= TOL} within squared distance R2 of the seed and the box
      (both ends included); CONN 26 (3D) or 8 (one slice). OUT: uint8.
  morph MASK NZ NY NX OP N DIM OUT
      MASK: uint8 (slice, row, column). OP erode or dilate, N times, with the
      structuring element of the mask editor's morphology, DIM 3d or 2d (in plane).
  stats VALUES OUT
      VALUES: float64. OUT: mean, sd (ddof 1), median, n as float64.
"""
import sys

import numpy as np
from scipy import ndimage


def label(args):
    path = args[0]
    nz, ny, nx = (int(a) for a in args[1:4])
    ref, tol = np.float32(args[4]), np.float32(args[5])
    sz, sy, sx, r2 = (int(a) for a in args[6:10])
    z0, z1, y0, y1, x0, x1 = (int(a) for a in args[10:16])
    conn, out = int(args[16]), args[17]
    v = np.fromfile(path, dtype=np.int16).reshape(nz, ny, nx).astype(np.float64)
    allowed = np.abs(np.float64(ref) - v) <= np.float64(tol)
    z, y, x = np.ogrid[0:nz, 0:ny, 0:nx]
    allowed &= (x - sx) ** 2 + (y - sy) ** 2 + (z - sz) ** 2 <= r2
    box = np.zeros_like(allowed)
    box[z0:z1 + 1, y0:y1 + 1, x0:x1 + 1] = True
    allowed &= box
    allowed[sz, sy, sx] = True
    if conn == 26:
        structure = np.ones((3, 3, 3), bool)
    else:
        structure = np.zeros((3, 3, 3), bool)
        structure[1] = True
    labels, _ = ndimage.label(allowed, structure=structure)
    (labels == labels[sz, sy, sx]).astype(np.uint8).tofile(out)


# Offsets (slice, row, column) of the editor's 3D element besides the centre.
ELEMENT = [(0, 0, -1), (0, 0, 1), (0, -1, 0), (0, 1, 0), (-1, 0, 0), (1, 0, 0), (0, -1, -1), (0, -1, 1),
           (0, 1, -1), (0, 1, 1), (-1, -1, 0), (-1, 0, -1)]


def morph(args):
    path = args[0]
    nz, ny, nx = (int(a) for a in args[1:4])
    op, n, dim, out = args[4], int(args[5]), args[6], args[7]
    m = np.fromfile(path, dtype=np.uint8).reshape(nz, ny, nx).astype(bool)
    structure = np.zeros((3, 3, 3), bool)
    structure[1, 1, 1] = True
    for dz, dy, dx in (ELEMENT if dim == "3d" else ELEMENT[:4]):
        structure[1 + dz, 1 + dy, 1 + dx] = True
    f = ndimage.binary_erosion if op == "erode" else ndimage.binary_dilation
    for _ in range(n):
        m = f(m, structure=structure)
    m.astype(np.uint8).tofile(out)


def stats(args):
    v = np.fromfile(args[0], dtype=np.float64)
    r = [v.mean(), v.std(ddof=1) if v.size > 1 else 0.0, np.median(v), float(v.size)]
    np.array(r, dtype=np.float64).tofile(args[1])


if __name__ == "__main__":
    {"label": label, "morph": morph, "stats": stats}[sys.argv[1]](sys.argv[2:])
