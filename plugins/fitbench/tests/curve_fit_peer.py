#!/usr/bin/python3
"""Writes the peer values of the curve-fit engine tests: 200 seeded noisy
curves for each non-linear model, the start values the fitting unit takes
from them, and what scipy.optimize.curve_fit (method "lm") finds from those
starts with the held parameters held: the parameters and the least-squares
chi-square. The gamma-variate block also has noise-free curves (rows whose
chi-square is 0) whose truth the test recovers.

    /usr/bin/python3 curve_fit_peer.py > data/curve_fit_peer.txt

Each block: "<name> <samples> <rows> <parameters>", the x values as the
region curve window holds them, then per row: signals | start | fitted chi2.
"""
import math

import numpy as np
from scipy.optimize import curve_fit

COUNT = 200
rng = np.random.default_rng(20261228)
f32 = np.float32


def lm(func, jac, x, y, start, free):
    """curve_fit over the free parameters; the others stay at the start."""
    start = np.array(start, dtype=np.float64)
    idx = [k for k in range(len(start)) if free[k]]

    def f(xx, *p):
        a = start.copy()
        a[idx] = p
        return func(xx, a)

    def j(xx, *p):
        a = start.copy()
        a[idx] = p
        return jac(xx, a)[:, idx]

    p, _ = curve_fit(f, x, y, p0=start[idx], method="lm", jac=j, xtol=1e-12, ftol=1e-12, maxfev=100000)
    a = start.copy()
    a[idx] = p
    r = y - func(x, a)
    return a, float(np.sum(r * r))


def mono(x, a):
    return a[0] * np.exp(-a[1] * x) + a[2]


def mono_jac(x, a):
    e = np.exp(-a[1] * x)
    return np.stack([e, -a[0] * x * e, np.ones_like(x), np.zeros_like(x)][: len(a)], axis=1)


def ir_mod(x, a):
    return a[0] * np.abs(1 - a[1] * np.exp(-a[2] * x)) + a[3]


def ir_mod_jac(x, a):
    e = np.exp(-a[2] * x)
    v = 1 - a[1] * e
    s = np.sign(v)
    return np.stack([np.abs(v), -a[0] * s * e, a[0] * s * a[1] * x * e, np.ones_like(x)], axis=1)


def multi_fa(x, a):
    e = np.exp(-a[1] * a[2])
    return a[0] * np.sin(x) * (1 - e) / (1 - np.cos(x) * e)


def multi_fa_jac(x, a):
    e = np.exp(-a[1] * a[2])
    d = 1 - np.cos(x) * e
    g = np.sin(x) * (1 - e) / d
    # d/dR1 of (1 - e)/(1 - cos e) with de/dR1 = -TR e
    dg = np.sin(x) * (a[2] * e * d - (1 - e) * np.cos(x) * a[2] * e) / (d * d)
    return np.stack([g, a[0] * dg, np.zeros_like(x)], axis=1)


def gamma(x, a):
    t = x - a[0]
    out = np.zeros_like(x)
    m = t > 0
    out[m] = a[3] * t[m] ** a[1] * np.exp(-a[2] * t[m])
    return out


def gamma_jac(x, a):
    t = x - a[0]
    j = np.zeros((len(x), 4))
    m = t > 0
    tm = t[m]
    v = a[3] * tm ** a[1] * np.exp(-a[2] * tm)
    j[m, 0] = v * (a[2] - a[1] / tm)
    j[m, 1] = v * np.log(tm)
    j[m, 2] = -v * tm
    j[m, 3] = v / a[3]
    return j


def emit(name, xs, rows):
    print(name, len(xs), len(rows), len(rows[0][1]))
    print(" ".join("%.9g" % v for v in xs))
    for y, start, fitted, chi2 in rows:
        print(" ".join("%.9g" % v for v in y), "|", " ".join("%.10g" % v for v in start), "|",
              " ".join("%.10g" % v for v in fitted), "%.10g" % chi2)


def t2_block():
    te = np.array([10.0 * (i + 1) for i in range(16)], dtype=f32)
    x = (te / f32(1000)).astype(np.float64)
    rows = []
    for _ in range(COUNT):
        s0, t2, c = rng.uniform(800, 1500), rng.uniform(30, 120), rng.uniform(20, 120)
        y = (s0 * np.exp(-x * 1000 / t2) + c + rng.normal(0, 8, x.shape)).astype(f32).astype(np.float64)
        m = 16 // 2 - 1
        h = math.log(y[0] / y[m]) / (x[m] - x[0])
        start = [y[0] * math.exp(x[0] * h), h, 0.5 * y[-1], 0.0]
        a, chi2 = lm(mono, mono_jac, x, y, start, [1, 1, 1, 0])
        rows.append((y, start, a, chi2))
    emit("t2offset", te, rows)


def ir_block():
    ti = np.array([50, 150, 350, 700, 1200, 2000, 3500], dtype=f32)
    x = (ti / f32(1000)).astype(np.float64)
    rows = []
    for _ in range(COUNT):
        a0, b, t1, c = rng.uniform(1500, 3000), rng.uniform(1.7, 1.95), rng.uniform(500, 1500), rng.uniform(10, 60)
        y = a0 * np.abs(1 - b * np.exp(-x * 1000 / t1)) + c + rng.normal(0, 15, x.shape)
        y = y.astype(f32).astype(np.float64)
        below = [i for i in range(len(y)) if abs(y[i]) < 1000]
        nul = min(below, key=lambda i: (abs(y[i]), i)) if below else 0
        r1 = 0.7 / x[nul]
        d = 1 - 2 * math.exp(-r1 * x[0])
        a1 = abs(y[0] / d) if d != 0 else abs(y[0])
        start = [max(a1, y[-1]), 2.0, r1, y[nul]]
        a, chi2 = lm(ir_mod, ir_mod_jac, x, y, start, [1, 1, 1, 1])
        rows.append((y, start, a, chi2))
    emit("irmodulus", ti, rows)


def fa_block():
    deg = np.array([2, 5, 10, 15, 20, 30], dtype=f32)
    x = (deg * f32(0.017453292)).astype(f32).astype(np.float64)
    tr = float(f32(15) / f32(1000))
    rows = []
    for _ in range(COUNT):
        m0, t1 = rng.uniform(4000, 9000), rng.uniform(0.6, 1.8)
        s = multi_fa(x, [m0, 1 / t1, tr])
        y = (s + rng.normal(0, s.max() / 60, x.shape)).astype(f32).astype(np.float64)
        p = int(np.argmax(y))
        cp = math.cos(x[p])
        r1 = 1.0
        if cp > 0 and -math.log(cp) / tr > 0:
            r1 = -math.log(cp) / tr
        e = math.exp(-tr * r1)
        den = 1 - cp * e
        if den == 0:
            den = 1.0
        sv = math.sin(x[p]) * (1 - e) / den
        start = [y[p] / sv if sv > 0 else y[p], r1, tr]
        a, chi2 = lm(multi_fa, multi_fa_jac, x, y, start, [1, 1, 0])
        rows.append((y, start, a, chi2))
    emit("multiflip", deg, rows)


def dwi_block():
    b = np.array([0, 200, 400, 600, 800, 1000], dtype=f32)
    x = b.astype(np.float64)
    rows = []
    for _ in range(COUNT):
        s0, adc = rng.uniform(500, 1500), rng.uniform(0.0005, 0.002)
        s = (s0 * np.exp(-x * adc) + rng.normal(0, s0 / 100, x.shape)).astype(f32)
        y = (s / s[0]).astype(np.float64)
        start = [1.0, math.log(y[0] / y[-1]) / (x[-1] - x[0]), 0.0]
        a, chi2 = lm(mono, mono_jac, x, y, start, [1, 1, 0])
        rows.append((s.astype(np.float64), start, a, chi2))
    emit("dwimono", b, rows)


def gamma_start(x, y, xmin, xmax):
    n = xmax + 1
    pos = [i for i in range(n) if y[i] > 0]
    p = max(pos, key=lambda i: (y[i], -i)) if pos else 0
    to = x[xmin]
    tt = x[p] - to if xmin < p else x[1] - x[0]
    xs, ys = [], []
    for j in range(xmin + 1, xmax):
        u = (x[j] - to) / tt
        xs.append(math.log(u) + 1 - u)
        ys.append(math.log(y[j]) if y[j] > 0 else math.log(1e-5))
    xs, ys = np.array(xs), np.array(ys)
    xm = xs.mean()
    d = np.sum((xs - xm) ** 2)
    alpha = float(np.sum((xs - xm) * ys) / d) if d != 0 else 0.0
    p0 = float((ys.sum() - xs.sum() * alpha) / len(xs))
    if tt ** alpha > 0 and 0 < alpha <= 100 and p0 <= 100:
        return [to, alpha, alpha / tt, math.exp(alpha) * math.exp(p0) / tt ** alpha]
    dd = math.log(tt) - 1
    alpha = math.log(max(y[p], 1.0)) / dd if dd != 0 else 5.0
    if alpha <= 0:
        alpha = 5.0
    return [to, alpha, alpha / tt, 2.5]


def gamma_block():
    x = np.arange(30, dtype=np.float64)
    xmin, xmax = 3, 29
    rows = []
    truths = [[4.3, 3.0, 1 / 1.5, 20.0], [5.6, 2.2, 0.5, 35.0], [3.5, 4.0, 1.1, 60.0], [6.2, 1.6, 0.35, 90.0]]
    for t in truths:
        y = gamma(x, t).astype(f32).astype(np.float64)
        rows.append((y, gamma_start(x, y, xmin, xmax), t, 0.0))
    for _ in range(COUNT):
        t = [rng.uniform(3.2, 4.8), rng.uniform(2.5, 3.5), rng.uniform(0.5, 0.9), rng.uniform(20, 80)]
        s = gamma(x, t)
        y = (s + rng.normal(0, s.max() / 100, x.shape)).astype(f32).astype(np.float64)
        start = gamma_start(x, y, xmin, xmax)
        a, chi2 = lm(gamma, gamma_jac, x, y, start, [1, 1, 1, 1])
        rows.append((y, start, a, chi2))
    emit("gamma", x, rows)


np.seterr(all="ignore")  # the gamma variate's steps may overflow on the way
t2_block()
ir_block()
fa_block()
dwi_block()
gamma_block()
