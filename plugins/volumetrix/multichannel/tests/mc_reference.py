"""NumPy references of the multi-channel tests.

roimean SERIES.i16 V S N IDX.i32 SLICE OUT.f64
    series (V volumes, S slices, N pixels): per volume the mean over the listed
    pixels of one slice.
logfit VALUES.f64 K E TE.f64 OUT.f64
    per row of K x E values: slope and intercept of numpy.polyfit(TE, log(v), 1),
    log(v) taken as 0 where v <= 0.
stats VALUES.f64 OUT.f64
    mean, standard deviation (ddof 1), median, bias-corrected skewness and
    excess kurtosis (scipy.stats' bias=False formulas).
"""
import sys

import numpy as np


def roimean(args):
    path, v, s, n, idx, slice_, out = args
    series = np.fromfile(path, dtype=np.int16).astype(np.float64).reshape(int(v), int(s), int(n))
    index = np.fromfile(idx, dtype=np.int32)
    series[:, int(slice_), index].mean(axis=1).tofile(out)


def logfit(args):
    path, k, e, te, out = args
    values = np.fromfile(path, dtype=np.float64).reshape(int(k), int(e))
    times = np.fromfile(te, dtype=np.float64)
    y = np.where(values > 0, np.log(np.where(values > 0, values, 1.0)), 0.0)
    coeffs = np.polyfit(times, y.T, 1)  # rows: slope, intercept
    np.stack([coeffs[0], coeffs[1]], axis=1).astype(np.float64).tofile(out)


def stats(args):
    path, out = args
    x = np.fromfile(path, dtype=np.float64)
    n = x.size
    d = x - x.mean()
    m2, m3, m4 = (d**2).mean(), (d**3).mean(), (d**4).mean()
    skew = np.sqrt(n * (n - 1)) / (n - 2) * m3 / m2**1.5
    kurt = (n - 1) / ((n - 2) * (n - 3)) * ((n + 1) * m4 / m2**2 - 3 * (n - 1))
    np.array([x.mean(), x.std(ddof=1), np.median(x), skew, kurt], dtype=np.float64).tofile(out)


if __name__ == "__main__":
    {"roimean": roimean, "logfit": logfit, "stats": stats}[sys.argv[1]](sys.argv[2:])
