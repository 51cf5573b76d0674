#!/usr/bin/python3
"""The AIF search benchmark's peer: scikit-learn's KMeans (Lloyd, 50
initialisations, one thread) on the benchmark's candidate features.

Usage: kmeans_peer.py <data file> <clusters>. The data file holds two int32
(candidate count, feature count), then the float32 features candidate by
candidate. Prints "ready", then for every "run" line clusters once and prints
its own seconds and the number of passes of the best initialisation.
"""

import os

os.environ.setdefault("OMP_NUM_THREADS", "1")

import sys
import time

import numpy as np
from sklearn.cluster import KMeans
from threadpoolctl import threadpool_limits


def main():
    raw = open(sys.argv[1], "rb").read()
    clusters = int(sys.argv[2])
    count, features = np.frombuffer(raw, dtype="<i4", count=2)
    x = np.frombuffer(raw, dtype="<f4", offset=8).astype(np.float64).reshape(count, features)
    print("ready", flush=True)
    for line in sys.stdin:
        if line.strip() != "run":
            continue
        with threadpool_limits(limits=1):
            start = time.perf_counter()
            km = KMeans(n_clusters=clusters, n_init=50, algorithm="lloyd", random_state=0).fit(x)
            seconds = time.perf_counter() - start
        print(f"{seconds:.6f} {km.n_iter_}", flush=True)


if __name__ == "__main__":
    main()
