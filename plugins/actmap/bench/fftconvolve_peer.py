#!/usr/bin/python3
"""The response-function edit benchmark's peer: scipy's fftconvolve of every
stimulus column with the sampled response, one call per column.

Usage: fftconvolve_peer.py <data file> <repetitions>. The data file holds two
int32 (samples N, columns K), one int32 (response length L), the stimulus
matrix as float64 (N x K, row-major) and the response as float64 (L). Prints
"ready" once its imports went through, then the median seconds of the K
convolutions and the sum of the first column's result over the first N
samples.
"""

import sys
import time

import numpy as np
from scipy.signal import fftconvolve


def main():
    # The benchmark waits for this line: the imports went through.
    print("ready", flush=True)
    raw = open(sys.argv[1], "rb").read()
    repetitions = int(sys.argv[2])
    n, k, l = np.frombuffer(raw, dtype="<i4", count=3)
    stim = np.frombuffer(raw, dtype="<f8", offset=12, count=n * k).reshape(n, k)
    response = np.frombuffer(raw, dtype="<f8", offset=12 + 8 * n * k, count=l)
    columns = [np.ascontiguousarray(stim[:, c]) for c in range(k)]
    times = []
    first = None
    for _ in range(repetitions):
        start = time.perf_counter()
        results = [fftconvolve(column, response)[:n] for column in columns]
        times.append(time.perf_counter() - start)
        first = results[0]
    times.sort()
    print("%.9f %.9f" % (times[len(times) // 2], float(first.sum())))


if __name__ == "__main__":
    main()
