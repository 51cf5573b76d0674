#!/usr/bin/python3
"""The perfusion window benchmark's peers.

gamma_peer.py fit <file>: the gamma-variate fits of the window with
scipy.optimize.curve_fit (Levenberg-Marquardt, float64) on the same points
and start values. The file holds int32 curves, then per curve int32 points,
float32 t[points], y[points] and the four start values (t0, alpha, rate, K).
For every "run" it prints the seconds of all fits, then one line
"t0 alpha rate K" per curve ("nan" for a failed fit).

gamma_peer.py mean <file>: the mean curve S[:, mask].mean(1) of int16 images.
The file holds int32 images, pixels, threshold, then the images' int16
pixels; the mask is the first image's pixels at or above the threshold.
For every "run" it prints the seconds and the curve's sum.

Both read their file and imports first, then print "ready" and answer every
"run" line on stdin.
"""

import sys
import time
import warnings

import numpy as np


def gamma(t, t0, alpha, rate, k):
    s = t - t0
    out = np.zeros_like(t)
    pos = s > 0
    out[pos] = k * s[pos] ** alpha * np.exp(-s[pos] * rate)
    return out


def fit(path):
    from scipy.optimize import curve_fit

    raw = open(path, "rb").read()
    count = int(np.frombuffer(raw, dtype="<i4", count=1)[0])
    at = 4
    curves = []
    for _ in range(count):
        n = int(np.frombuffer(raw, dtype="<i4", count=1, offset=at)[0])
        at += 4
        t = np.frombuffer(raw, dtype="<f4", count=n, offset=at).astype(np.float64)
        at += 4 * n
        y = np.frombuffer(raw, dtype="<f4", count=n, offset=at).astype(np.float64)
        at += 4 * n
        a = np.frombuffer(raw, dtype="<f4", count=4, offset=at).astype(np.float64)
        at += 16
        curves.append((t, y, a))
    warnings.simplefilter("ignore")

    def run():
        results = []
        start = time.perf_counter()
        for t, y, a in curves:
            try:
                p, _ = curve_fit(gamma, t, y, p0=a, method="lm")
            except Exception:
                p = [float("nan")] * 4
            results.append(p)
        seconds = time.perf_counter() - start
        print(seconds)
        for p in results:
            print(" ".join(repr(float(v)) for v in p))

    return run


def mean(path):
    raw = open(path, "rb").read()
    images, pixels, threshold = (int(v) for v in np.frombuffer(raw, dtype="<i4", count=3))
    S = np.frombuffer(raw, dtype="<i2", offset=12).reshape(images, pixels)
    mask = S[0] >= threshold

    def run():
        start = time.perf_counter()
        curve = S[:, mask].mean(1)
        seconds = time.perf_counter() - start
        print(seconds, float(curve.sum()))

    return run


if __name__ == "__main__":
    run = {"fit": fit, "mean": mean}[sys.argv[1]](sys.argv[2])
    print("ready", flush=True)
    for line in sys.stdin:
        if line.strip() == "run":
            run()
            sys.stdout.flush()
