# The NumPy/SciPy peer of the Netmap benchmark: the same steps on the stored
# values the benchmark writes. Gaussian smoothing of every volume
# (scipy.ndimage.gaussian_filter, sigma = FWHM / 2.3548 in voxels), then the
# band-pass as the temporal filter does it (mean removed, zero padding,
# |H|^2 gains of the first-order high- and low-pass prototypes, rounding
# after each pass) in chunks of 4096 voxels, then a vectorised Pearson
# correlation with the seed stored as 16-bit values scaled by 32766.
# Answers each request line with the seconds of the three steps and the
# mean stored value.
import sys
import time

import numpy as np
from scipy import ndimage

raw = open(sys.argv[1], "rb").read()
side, slices, volumes = (int(v) for v in np.frombuffer(raw, dtype="<i4", count=3))
voxel, fwhm = (float(v) for v in np.frombuffer(raw, dtype="<f4", count=2, offset=12))
seed = np.frombuffer(raw, dtype="<f8", count=volumes, offset=20)
stored = np.frombuffer(raw, dtype="<i2", offset=20 + 8 * volumes).reshape(volumes, slices, side, side)
TR = 2.0
print("ready", flush=True)


def gains(n, fc, high):
    r = (np.arange(n // 2) / (n * TR)) / fc
    g = r * r / (1 + r * r) if high else 1 / (1 + r * r)
    return np.append(g, g[0])


def filter_pass(x, g, n, o):
    mean = x.mean(axis=1, keepdims=True)
    padded = np.zeros((x.shape[0], n))
    padded[:, o:o + x.shape[1]] = x - mean
    y = np.fft.irfft(np.fft.rfft(padded, axis=1) * g, n, axis=1)
    return np.floor(y[:, o:o + x.shape[1]] + mean + 0.5)


def run():
    t0 = time.perf_counter()
    sigma = fwhm / 2.3548 / voxel
    v = np.empty(stored.shape, dtype=np.float64)
    for k in range(volumes):
        v[k] = np.floor(ndimage.gaussian_filter(stored[k].astype(np.float64), sigma) + 0.5)
    t1 = time.perf_counter()
    series = v.reshape(volumes, -1).T.copy()
    b = 2
    while b < volumes:
        b *= 2
    n = 2 * b
    o = volumes // 2
    hp, lp = gains(n, 0.01, True), gains(n, 0.08, False)
    for start in range(0, series.shape[0], 4096):
        chunk = series[start:start + 4096]
        chunk = filter_pass(chunk, hp, n, o)
        series[start:start + 4096] = filter_pass(chunk, lp, n, o)
    t2 = time.perf_counter()
    x = seed - seed.mean()
    y = series - series.mean(axis=1, keepdims=True)
    root = np.sqrt((x * x).sum() * (y * y).sum(axis=1))
    r = np.where(root < 1e-20, 0.0, (y @ x) / np.where(root < 1e-20, 1.0, root))
    out = np.trunc((r * 32766).astype(np.float32)).astype(np.int16)
    t3 = time.perf_counter()
    return t1 - t0, t2 - t1, t3 - t2, float(out.mean())


for line in sys.stdin:
    a, b, c, check = run()
    print(a, b, c, check, flush=True)
