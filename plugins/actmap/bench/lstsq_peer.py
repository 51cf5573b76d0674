#!/usr/bin/python3
"""The BOLD model benchmark's peer: numpy's least-squares solve of the same
model on the same stored values, one call with the voxels as columns.

Usage: lstsq_peer.py <data file> <repetitions>. The data file holds three
int32 (volumes N, regressors p, voxels V), the design matrix as float64 (N x p,
row-major) and the stored values as int16 (N x V, row-major). Prints "ready"
once its imports went through, then the median seconds of the solves and the
mean of the first regressor's betas.
"""

import sys
import time

import numpy as np


def main():
    # The benchmark waits for this line: the imports went through.
    print("ready", flush=True)
    raw = open(sys.argv[1], "rb").read()
    repetitions = int(sys.argv[2])
    n, p, v = np.frombuffer(raw, dtype="<i4", count=3)
    x = np.frombuffer(raw, dtype="<f8", offset=12, count=n * p).reshape(n, p)
    y = np.frombuffer(raw, dtype="<i2", offset=12 + 8 * n * p, count=n * v).reshape(n, v).astype(np.float64)
    times = []
    beta = None
    for _ in range(repetitions):
        start = time.perf_counter()
        beta = np.linalg.lstsq(x, y, rcond=None)[0]
        times.append(time.perf_counter() - start)
    times.sort()
    print("%.9f %.9f" % (times[len(times) // 2], float(beta[0].mean())))


if __name__ == "__main__":
    main()
