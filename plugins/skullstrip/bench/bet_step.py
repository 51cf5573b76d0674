"""The surface deformation step of the brain extraction, vectorised in NumPy.

One step moves every vertex at once from the current positions: the
tangential and curvature-weighted normal parts of the difference to the mean
of its neighbours, and an intensity term from up to d1 samples taken 1 mm
apart along the inward normal. The benchmark runs it as its peer
(`python3 bet_step.py peer`), and tests/head_phantom.py uses it for the whole
extraction on a synthetic head.
"""
import sys
import time

import numpy as np


class Mesh:
    """Vertices (n x 3, mm) and triangles (m x 3 vertex indices)."""

    def __init__(self, pos, tris):
        self.pos = np.array(pos, dtype=np.float64)
        self.tris = np.array(tris, dtype=np.int64)
        n = len(self.pos)
        edges = np.concatenate([self.tris[:, [0, 1]], self.tris[:, [1, 2]], self.tris[:, [2, 0]]])
        edges = np.concatenate([edges, edges[:, ::-1]])
        edges = np.unique(edges, axis=0)
        self.nb_from, self.nb_to = edges[:, 0], edges[:, 1]
        self.nb_count = np.bincount(self.nb_from, minlength=n).astype(np.float64)
        self.tri_flat = self.tris.ravel()

    def neighbour_mean(self, pos):
        n = len(pos)
        return np.stack([np.bincount(self.nb_from, pos[self.nb_to, k], n) for k in range(3)], 1) / self.nb_count[:, None]

    def mean_edge_length(self):
        d = np.linalg.norm(self.pos[self.nb_to] - self.pos[self.nb_from], axis=1)
        return float(np.mean(np.bincount(self.nb_from, d, len(self.pos)) / self.nb_count))

    def normals(self, pos):
        p, q, r = pos[self.tris[:, 0]], pos[self.tris[:, 1]], pos[self.tris[:, 2]]
        tn = np.cross(r - p, q - p)
        n = len(pos)
        w = np.repeat(tn, 3, axis=0)
        s = np.stack([np.bincount(self.tri_flat, w[:, k], n) for k in range(3)], 1)
        length = np.linalg.norm(s, axis=1)
        out = np.zeros_like(s)
        ok = length > 0
        out[ok] = s[ok] / length[ok, None]
        return out


def icosphere(levels):
    """The subdivided unit icosahedron, vertices and faces in the engine's order."""
    a, b = 0.8506508084, 0.5257311121
    pts = [(a, b, 0), (-a, b, 0), (-a, -b, 0), (a, -b, 0), (b, 0, a), (b, 0, -a), (-b, 0, -a), (-b, 0, a),
           (0, a, b), (0, -a, b), (0, -a, -b), (0, a, -b)]
    faces = [(4, 7, 8), (4, 9, 7), (5, 11, 6), (5, 6, 10), (0, 3, 4), (0, 5, 3), (2, 1, 7), (2, 6, 1), (8, 11, 0),
             (8, 1, 11), (9, 3, 10), (9, 10, 2), (8, 0, 4), (11, 5, 0), (4, 3, 9), (5, 10, 3), (7, 1, 8), (6, 11, 1),
             (7, 9, 2), (6, 2, 10)]
    pts = [np.array(p, dtype=np.float64) for p in pts]
    for _ in range(levels - 1):
        made = {}
        new_faces = []
        for p, q, r in faces:
            mid = {}
            for key in ((q, r), (p, r), (p, q)):
                e = tuple(sorted(key))
                if e not in made:
                    made[e] = len(pts)
                    pts.append((pts[key[0]] + pts[key[1]]) * 0.5)
                mid[key] = made[e]
            mqr, mpr, mpq = mid[(q, r)], mid[(p, r)], mid[(p, q)]
            new_faces += [(mpq, mqr, mpr), (mpr, p, mpq), (mqr, r, mpr), (mpq, q, mqr)]
        faces = new_faces
        pts = [p / np.linalg.norm(p) for p in pts]
    return np.array(pts), np.array(faces)


def step(mesh, vol, dims, p, iteration, state):
    """One step; `p` holds the settings and the volume's thresholds, `state` l."""
    bt0 = p['fractional'] ** 0.275
    e = (1 / p['rmin'] + 1 / p['rmax']) * 0.5
    f = 6 / (1 / p['rmin'] - 1 / p['rmax'])
    if iteration == 50 or iteration % 100 == 0:
        state['l'] = mesh.mean_edge_length()
    l = state['l']
    pos = mesh.pos
    n = mesh.normals(pos)
    s = mesh.neighbour_mean(pos) - pos
    sdn = np.einsum('ij,ij->i', s, n)
    sn = sdn[:, None] * n
    st = s - sn
    f2 = (1 + np.tanh(f * (2 * np.abs(sdn) / l ** 2 - e))) * 0.5
    bt = np.full(len(pos), bt0)
    if p['gradient'] != 0:
        bt = np.clip(bt0 + p['gradient'] * (pos[:, 2] - p['cz']) / p['radius'], 0, 1)
    shape = np.array(vol.shape[::-1])  # x, y, z
    u = n / dims
    c = pos / dims + 0.5 - u
    d1, last = p['d1'], max(1, min(p['d2'] - 1, p['d1'] - 1))
    samples = np.empty((d1, len(pos)))
    outside = np.zeros(len(pos), dtype=bool)
    for k in range(d1):
        idx = np.trunc(c).astype(np.int64)
        ok = np.all((idx >= 0) & (idx < shape), axis=1)
        if k == 0 or k == d1 - 1:
            outside |= ~ok
        clipped = np.clip(idx, 0, shape - 1)
        samples[k] = np.where(ok, vol[clipped[:, 2], clipped[:, 1], clipped[:, 0]], 0)
        c = c - u
    imin = np.maximum(p['tlow'], np.minimum(p['tm'], samples.min(axis=0)))
    imax = np.minimum(p['tm'], np.maximum(p['t'], samples[:last].max(axis=0)))
    tl = (imax - p['tlow']) * bt + p['tlow']
    span = imax - p['tlow']
    f3 = 2 * (imin - tl)
    f3 = np.where(span > 0, f3 / np.where(span > 0, span, 1), f3)
    f3[outside] = 0
    mesh.pos = pos + 0.5 * st + f2[:, None] * sn + (p['normal'] * l * f3)[:, None] * n


def peer():
    """Answers each request line "path" with the seconds of the steps it runs."""
    sys.stdout.write('ready\n')
    sys.stdout.flush()
    for line in sys.stdin:
        path = line.strip()
        with open(path) as fh:
            head = fh.readline().split()
        nx, ny, nz, npts, ntri, steps = (int(v) for v in head[:6])
        dims = np.array([float(v) for v in head[6:9]])
        keys = ['t', 'tlow', 'tm', 'radius', 'cz', 'fractional', 'gradient', 'rmin', 'rmax', 'normal', 'd1', 'd2']
        vals = [float(v) for v in head[9:21]]
        p = dict(zip(keys, vals))
        p['d1'], p['d2'] = int(p['d1']), int(p['d2'])
        raw = np.fromfile(path + '.bin', dtype=np.float64, count=npts * 3).reshape(npts, 3)
        tris = np.fromfile(path + '.tri', dtype=np.int32).reshape(ntri, 3)
        vol = np.fromfile(path + '.vol', dtype=np.int16).reshape(nz, ny, nx)
        mesh = Mesh(raw, tris)
        state = {'l': 0.0}
        start = time.perf_counter()
        for i in range(steps):
            step(mesh, vol, dims, p, i, state)
        seconds = time.perf_counter() - start
        mesh.pos.tofile(path + '.out')
        sys.stdout.write('%.9f\n' % seconds)
        sys.stdout.flush()


if __name__ == '__main__':
    if len(sys.argv) > 1 and sys.argv[1] == 'peer':
        peer()
