#!/usr/bin/python3
"""Writes the scikit-learn references of the ICA tests (RestingStateICATest.cpp):

tests/data/ica/sklearn_sources.txt: FastICA sources of the mixture IcaMixture
builds. 5000 voxels (rows) x 20 dynamics; three sources over the voxels,
t = i / 5000: sign(sin(2 pi 37 t + 0.1)), frac(23 t) - 0.5 and
sin(2 pi 11 t)^3, mixed into the dynamics by
A[r][c] = cos(1.3 r + 0.7 c) + 0.5 sin(0.9 r c + 0.3).

tests/data/ica/sklearn_networks.txt: FastICA sources (four components) of the
four-network series NetworkSeries builds: 16 x 16 pixels, 6 slices, 80
dynamics; voxel row s * 256 + y * 16 + x. Network k is a sum of Gaussian
blobs (sigma 2 pixels in the plane, 0.8 slices across) with the course
sin(2 pi f_k d / 80 + 0.4 k), f = 3, 5, 7, 11; a voxel of dynamic d is
floor(1000 + 300 sum_k map_k course_k + 0.5) plus the noise (state % 21) - 10
of the generator state = (1103515245 state + 12345) mod 2^31 from state 7,
drawn dynamic by dynamic, voxel by voxel.

Run with /usr/bin/python3 (needs python3-sklearn)."""
import os

import numpy as np
from sklearn.decomposition import FastICA

VOXELS, DYNAMICS = 5000, 20

SIDE, SLICES, VOLUMES = 16, 6, 80
# (slice, x, y) of each network's blobs.
BLOBS = [[(1, 4, 4), (4, 11, 11)],
         [(0, 12, 3), (3, 3, 12)],
         [(2, 8, 8)],
         [(5, 4, 11), (1, 12, 12)]]
FREQUENCIES = [3, 5, 7, 11]


def mixture():
    t = np.arange(VOXELS) / VOXELS
    s = np.stack([np.sign(np.sin(2 * np.pi * 37 * t + 0.1)),
                  np.mod(23 * t, 1.0) - 0.5,
                  np.sin(2 * np.pi * 11 * t) ** 3], axis=1)
    r = np.arange(3)[:, None]
    c = np.arange(DYNAMICS)[None, :]
    a = np.cos(1.3 * r + 0.7 * c) + 0.5 * np.sin(0.9 * r * c + 0.3)
    return s, s @ a


def network_series():
    maps = np.zeros((SLICES * SIDE * SIDE, len(BLOBS)))
    for k, blobs in enumerate(BLOBS):
        for s in range(SLICES):
            for y in range(SIDE):
                for x in range(SIDE):
                    maps[s * SIDE * SIDE + y * SIDE + x, k] = sum(
                        np.exp(-((x - bx) ** 2 + (y - by) ** 2) / 8.0 - (s - bs) ** 2 / (2 * 0.64))
                        for bs, bx, by in blobs)
    x = np.zeros((maps.shape[0], VOLUMES))
    state = 7
    for d in range(VOLUMES):
        course = [np.sin(2 * np.pi * f * d / VOLUMES + 0.4 * k) for k, f in enumerate(FREQUENCIES)]
        for v in range(maps.shape[0]):
            state = (1103515245 * state + 12345) % 2 ** 31
            signal = 1000 + 300 * sum(maps[v, k] * course[k] for k in range(len(BLOBS)))
            x[v, d] = np.floor(signal + 0.5) + (state % 21) - 10
    return maps, x


def write(name, sources, header):
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "ica", name)
    np.savetxt(out, sources, fmt="%.7g", header=header)


def fast_ica(x, components):
    ica = FastICA(n_components=components, algorithm="parallel", fun="logcosh", whiten="unit-variance",
                  tol=1e-4, max_iter=1000, random_state=0)
    sources = ica.fit_transform(x)
    return sources, ica.n_iter_


def main():
    _, x = mixture()
    sources, iterations = fast_ica(x, 3)
    write("sklearn_sources.txt", sources,
          "scikit-learn FastICA sources, %d voxels x 3 (make_ica_ref.py)" % VOXELS)
    print("mixture iterations", iterations)

    maps, x = network_series()
    sources, iterations = fast_ica(x, len(BLOBS))
    write("sklearn_networks.txt", sources,
          "scikit-learn FastICA sources of the four-network series, %d voxels x 4 (make_ica_ref.py)"
          % maps.shape[0])
    best = [max(abs(np.corrcoef(sources[:, c], maps[:, k])[0, 1]) for c in range(len(BLOBS)))
            for k in range(len(BLOBS))]
    print("network iterations", iterations, "best |corr| with the maps", np.round(best, 4))


if __name__ == "__main__":
    main()
