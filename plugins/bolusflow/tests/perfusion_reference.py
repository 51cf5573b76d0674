#!/usr/bin/python3
"""Independent reference of the perfusion phantom: the same noise-free
series, converted and deconvolved by a Tikhonov-filtered SVD in NumPy.
Prints the values PerfusionPhantomTest.cpp keeps (region, mode, rBF, MTT,
rBV, delay)."""
import numpy as np

SCANS, DT, TE, S0 = 80, 1.0, 0.030, 2000.0
BASE_MIN, BASE_MAX, LAST = 1, 9, 79
H = 0.01
REGIONS = [("A", 60, 4, 0), ("B", 30, 2, 0), ("C", 45, 6, 0),
           ("A-2", 60, 4, -2), ("A+2", 60, 4, 2), ("A+4", 60, 4, 4)]


def aif_fine():
    t = np.arange(0, SCANS * DT + H / 2, H)
    k = 300.0 / (4.5 ** 3 * np.exp(-3.0))
    s = np.clip(t - 10.0, 0, None)
    return k * s ** 3 * np.exp(-s / 1.5)


def tissue_samples(cbf, cbv, shift):
    a = aif_fine()
    mtt = cbv / cbf * 60.0
    decay = np.exp(-H / mtt)
    f = cbf / 6000.0
    y = np.zeros_like(a)
    acc = 0.0
    for i in range(len(a)):
        acc = acc * decay + a[i] * H
        y[i] = f * acc
    idx = np.arange(SCANS) * 100 - int(round(shift / H))
    c = np.where((idx >= 0) & (idx < len(y)), y[np.clip(idx, 0, len(y) - 1)], 0.0)
    s = S0 * np.exp(-TE * c)
    return np.round(s * 10.0) / 10.0


def analyse(signal, delay_insensitive):
    first = BASE_MIN
    end = BASE_MAX - BASE_MIN
    last = LAST - BASE_MIN
    points = last + 1
    sig = signal[first:first + points]
    s0 = sig[:end + 1].mean()
    conc = -np.log(sig / s0) / TE
    d = last - end + 1
    pad = d if delay_insensitive else 0
    n = 2 * d if delay_insensitive else d
    buf = np.zeros(points + pad + 1)
    buf[pad + 1:pad + 1 + points] = conc
    aifs = aif_fine()[np.arange(SCANS) * 100]
    window = aifs[BASE_MAX:LAST + 1]
    aif = np.zeros(n)
    aif[:len(window)] = window
    w = np.ones(len(window)); w[0] = w[-1] = 0.5
    aif_area = DT * np.sum(w * window)
    A = np.zeros((n, n))
    for r in range(n):
        A[r, :r + 1] = aif[r::-1]
    U, s, Vt = np.linalg.svd(A)
    lam = 0.2 * s.max()
    c = np.array([buf[end + i] if end + i < len(buf) else 0.0 for i in range(1, n + 1)])
    res = Vt.T @ ((s / (s * s + lam * lam)) * (U.T @ c))
    j = int(np.argmax(np.where(res[:-1] > 0, res[:-1], 0)))
    peak = max(res[j], 0.0)
    frac = peak / DT
    if frac > 1 or frac < 0:
        frac = 0
    tw = np.ones(d); tw[0] = tw[-1] = 0.5
    volume = DT * np.sum(tw * conc[end:last + 1]) / aif_area
    mtt = volume / frac if frac > 0 else 0
    return 100 * 60 * frac, mtt, 100 * volume, (j - pad) * DT


for name, cbf, cbv, shift in REGIONS:
    sig = tissue_samples(cbf, cbv, shift)
    for mode in (False, True):
        bf, mtt, bv, delay = analyse(sig, mode)
        print(f'{{"{name}", {str(mode).lower()}, {bf:.4f}f, {mtt:.4f}f, {bv:.4f}f, {delay:.1f}f}},')
