"""The brain extraction on the synthetic head of HeadPhantomTest, in NumPy.

An independent emulation for the Dice values the test asks for: the head is
built the same way (NumPy's own noise, so not the same voxels), the
thresholds are the 2 % and 98 % points of the voxel values (the engine
narrows a histogram onto them), the steps are bench/bet_step.py's, and the
mask is the drawn surface filled from the vertices' mean by SciPy. Run with
/usr/bin/python3 (NumPy and SciPy); it prints one Dice value a case.

Values printed here (engine's in brackets, as the test prints them):
  1.5 mm, noise 20            0.941  (0.941)
  1.5 mm, noise 40            0.957  (0.958)
  1 x 1 x 3 mm                0.949  (0.949)
  fractional threshold 0.3    0.957  (0.957)
  fractional threshold 0.7    0.921  (0.922)
"""
import os
import sys

import numpy as np
from scipy import ndimage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'bench'))
import bet_step  # noqa: E402


def head(nx, ny, nz, d, sigma, seed=1234):
    dx, dy, dz = d
    z, y, x = np.meshgrid(np.arange(nz), np.arange(ny), np.arange(nx), indexing='ij')
    px, py, pz = x * dx - (nx - 1) * 0.5 * dx, y * dy - (ny - 1) * 0.5 * dy, z * dz - (nz - 1) * 0.5 * dz
    rho = np.sqrt((px / 62) ** 2 + (py / 78) ** 2 + (pz / 58) ** 2)
    r = np.sqrt(px ** 2 + py ** 2 + pz ** 2)
    az = np.arctan2(py, px)
    el = np.where(r > 0, np.arcsin(np.divide(pz, r, out=np.zeros_like(r), where=r > 0)), 0)
    rb = 1 + 0.03 * np.sin(7 * az) * np.sin(7 * el)
    csf, skull, scalp = 2 / 66, 7 / 66, 11 / 66
    v = np.select([rho <= 0.93 * rb, rho <= rb, rho <= rb + csf, rho <= rb + skull, rho <= rb + scalp],
                  [600, 450, 150, 80, 700], 0).astype(np.float64)
    inhead = rho <= rb + scalp
    v[inhead] += np.random.default_rng(seed).normal(0, sigma, inhead.sum())
    return np.round(v).astype(np.int16), rho <= rb


def extract(vol, d, fraction):
    dims = np.array(d, dtype=np.float64)
    values = vol.astype(np.float64).ravel()
    tlow, tup = np.percentile(values, [2, 98]).astype(int)
    t = int(tlow + (tup - tlow) * 0.1)
    z, y, x = np.nonzero(vol > t)
    w = np.minimum(vol[z, y, x].astype(np.float64) - tlow, tup - tlow)
    cog = np.array([np.sum(w * x), np.sum(w * y), np.sum(w * z)]) / w.sum() * dims
    radius = (0.75 * len(x) * dims.prod() / np.pi) ** (1 / 3)
    zz, yy, xx = np.meshgrid(*[np.arange(n) for n in vol.shape], indexing='ij')
    dist = np.sqrt((xx * dims[0] - cog[0]) ** 2 + (yy * dims[1] - cog[1]) ** 2 + (zz * dims[2] - cog[2]) ** 2)
    sample = vol[(vol >= tlow) & (vol <= tup) & (dist < radius)]
    tm = float(np.sort(sample)[max(len(sample) // 2, 1) - 1])
    pts, tris = bet_step.icosphere(5)
    mesh = bet_step.Mesh(cog + pts * 0.5 * radius, tris)
    p = dict(t=t, tlow=tlow, tm=tm, radius=radius, cz=cog[2], fractional=fraction, gradient=0.0, rmin=3.33,
             rmax=10.0, normal=0.05, d1=7, d2=3)
    state = {'l': 0.0}
    for i in range(1000):
        bet_step.step(mesh, vol, dims, p, i, state)
    return mask_of(mesh, vol.shape, dims)


def mask_of(mesh, shape, dims):
    surface = np.zeros(shape, dtype=bool)
    e = 0.5 * dims.min()
    for a, b, c in mesh.tris:
        P, Q, R = mesh.pos[a], mesh.pos[b], mesh.pos[c]
        lpq = np.linalg.norm(P - Q)
        A = Q + np.arange(0, lpq + 1e-12, e)[:, None] * ((P - Q) / lpq)
        for pa in A:
            lar = np.linalg.norm(pa - R)
            B = R + np.arange(0, lar + 1e-12, e)[:, None] * ((pa - R) / lar if lar > 0 else 0)
            idx = np.floor(B / dims + 0.5).astype(int)
            ok = np.all((idx >= 0) & (idx < np.array(shape[::-1])), axis=1)
            surface[idx[ok, 2], idx[ok, 1], idx[ok, 0]] = True
    seed = tuple(np.trunc(mesh.pos.mean(axis=0) / dims).astype(int)[::-1])
    labels, _ = ndimage.label(~surface)
    return surface | (labels == labels[seed])


def main():
    cases = [('1.5 mm, noise 20', (128, 128, 100), (1.5, 1.5, 1.5), 20, 0.5),
             ('1.5 mm, noise 40', (128, 128, 100), (1.5, 1.5, 1.5), 40, 0.5),
             ('1 x 1 x 3 mm', (192, 192, 50), (1.0, 1.0, 3.0), 20, 0.5),
             ('fractional threshold 0.3', (128, 128, 100), (1.5, 1.5, 1.5), 20, 0.3),
             ('fractional threshold 0.7', (128, 128, 100), (1.5, 1.5, 1.5), 20, 0.7)]
    for name, n, d, sigma, fraction in cases:
        vol, brain = head(*n, d, sigma)
        mask = extract(vol, d, fraction)
        print('%-27s %.3f' % (name, 2 * np.sum(mask & brain) / (mask.sum() + brain.sum())))


if __name__ == '__main__':
    main()
