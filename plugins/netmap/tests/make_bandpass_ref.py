#!/usr/bin/python3
"""Writes tests/data/bandpass/: a 2 x 2 x 1 x 200 series at TR 2000 ms whose
pixels carry 1000 + 200 sin(2 pi f t) for f = 0.005, 0.04 and 0.2 Hz and a
constant 1000, and the same series band-passed as the resting-state
preprocessing does it: each pixel's course, mean removed, sits in zero
padding (centred at offset d/2 in 2b values, b the power of two from 2 not
below d); its spectrum is weighted with |H(j 2 pi f)|^2 of the first-order
high-pass prototype (wc = 2 pi 0.01), with the Nyquist term at the
zero-frequency gain; the mean comes back and the values are rounded; then the
same with the low-pass prototype (wc = 2 pi 0.08).

Run with /usr/bin/python3 (NumPy and SciPy); prints the least-squares
amplitudes kept and the |H|^2 products."""

import os

import numpy as np
from scipy import signal

TR = 2.0  # s
D = 200
FREQS = [0.005, 0.04, 0.2]
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "bandpass")


def gains(b, a, n):
    f = np.arange(n // 2) / (n * TR)
    _, h = signal.freqs(b, a, worN=2 * np.pi * f)
    g = np.abs(h) ** 2
    return np.append(g, g[0])  # the Nyquist term takes the zero-frequency gain


def filter_pass(x, b, a):
    d = len(x)
    m = 2
    while m < d:
        m *= 2
    n = 2 * m
    o = d // 2
    mean = x.mean()
    padded = np.zeros(n)
    padded[o:o + d] = x - mean
    y = np.fft.irfft(np.fft.rfft(padded) * gains(b, a, n), n)
    return np.floor(y[o:o + d] + mean + 0.5)


def bandpass(x):
    wh = 2 * np.pi * 0.01
    wl = 2 * np.pi * 0.08
    x = filter_pass(x, [1.0, 0.0], [1.0, wh])
    return filter_pass(x, [wl], [1.0, wl])


def series():
    t = np.arange(D) * TR
    courses = [np.round(1000 + 200 * np.sin(2 * np.pi * f * t)) for f in FREQS]
    courses.append(np.full(D, 1000.0))
    return t, courses


def amplitude(y, f, t):
    basis = np.column_stack([np.sin(2 * np.pi * f * t), np.cos(2 * np.pi * f * t), np.ones_like(t)])
    c, *_ = np.linalg.lstsq(basis, y, rcond=None)
    return np.hypot(c[0], c[1]), c[2]


def main():
    os.makedirs(OUT, exist_ok=True)
    t, courses = series()
    filtered = [bandpass(c) for c in courses]
    np.savetxt(os.path.join(OUT, "input.txt"), np.column_stack(courses), fmt="%d")
    np.savetxt(os.path.join(OUT, "filtered.txt"), np.column_stack(filtered), fmt="%d")
    wh, wl = 2 * np.pi * 0.01, 2 * np.pi * 0.08
    for f, x, y in zip(FREQS, courses, filtered):
        a_in, _ = amplitude(x, f, t)
        a_out, mean = amplitude(y, f, t)
        w = 2 * np.pi * f
        h2 = (w * w / (w * w + wh * wh)) * (wl * wl / (w * w + wl * wl))
        print(f"f {f}: kept {a_out / a_in:.3f}, |H|^2 product {h2:.3f}, mean {mean:.2f}")


if __name__ == "__main__":
    main()
