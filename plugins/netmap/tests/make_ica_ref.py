#!/usr/bin/python3
"""Writes tests/data/ica/sklearn_sources.txt: scikit-learn's FastICA sources of
the mixture the ICA tests build (IcaMixture in RestingStateICATest.cpp).

5000 voxels (rows) x 20 dynamics; three sources over the voxels, t = i / 5000:
sign(sin(2 pi 37 t + 0.1)), frac(23 t) - 0.5 and sin(2 pi 11 t)^3, mixed into
the dynamics by A[r][c] = cos(1.3 r + 0.7 c) + 0.5 sin(0.9 r c + 0.3).

Run with /usr/bin/python3 (needs python3-sklearn)."""
import os

import numpy as np
from sklearn.decomposition import FastICA

VOXELS, DYNAMICS = 5000, 20


def mixture():
    t = np.arange(VOXELS) / VOXELS
    s = np.stack([np.sign(np.sin(2 * np.pi * 37 * t + 0.1)),
                  np.mod(23 * t, 1.0) - 0.5,
                  np.sin(2 * np.pi * 11 * t) ** 3], axis=1)
    r = np.arange(3)[:, None]
    c = np.arange(DYNAMICS)[None, :]
    a = np.cos(1.3 * r + 0.7 * c) + 0.5 * np.sin(0.9 * r * c + 0.3)
    return s, s @ a


def main():
    _, x = mixture()
    ica = FastICA(n_components=3, algorithm="parallel", fun="logcosh", whiten="unit-variance",
                  tol=1e-4, max_iter=1000, random_state=0)
    sources = ica.fit_transform(x)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "ica", "sklearn_sources.txt")
    np.savetxt(out, sources, fmt="%.7g",
               header="scikit-learn FastICA sources, %d voxels x 3 (make_ica_ref.py)" % VOXELS)
    print("iterations", ica.n_iter_)


if __name__ == "__main__":
    main()
