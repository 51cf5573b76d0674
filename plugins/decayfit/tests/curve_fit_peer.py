#!/usr/bin/python3
"""Writes the peer values of the relaxation fit tests: 200 noisy voxels for
each non-linear fit (flip angles, modulus inversion recovery, T2 decay) and
the log-linear T2, their stored 16-bit signals, and the parameters that
scipy.optimize.curve_fit (method "lm") and numpy.polyfit find from the start
values the unit takes; for the modulus inversion recovery also from a start
of every polarity, the lowest fit kept.

    /usr/bin/python3 curve_fit_peer.py > data/curve_fit_peer.txt
"""
import math
import warnings

import numpy as np
from scipy.optimize import OptimizeWarning, curve_fit

# A trial start of a polarity far from the data leaves a covariance that
# cannot be estimated; only the parameters are used.
warnings.simplefilter("ignore", OptimizeWarning)

M0 = 20000.0
COUNT = 200
rng = np.random.default_rng(20261228)
f32 = np.float32


def stored(v):
    return np.clip(np.floor(v + 0.5), -32768, 32767)


def rician(s, sigma):
    re = s + rng.normal(0.0, sigma, s.shape)
    im = rng.normal(0.0, sigma, s.shape)
    return np.sqrt(re * re + im * im)


def first_max(y):
    return int(np.argmax(np.abs(y)))


def first_min(y):
    return int(np.argmin(np.abs(y)))


def flip_angles():
    angles = [3.0, 8.0, 15.0, 25.0]
    x = np.array([f32(a) * f32(0.017453292) for a in angles], dtype=np.float64)
    tr = float(f32(15.0) / f32(1000.0))
    rows = []
    for _ in range(COUNT):
        t1 = rng.uniform(800, 1600)
        e = math.exp(-15.0 / t1)
        s = M0 * np.sin(x) * (1 - e) / (1 - np.cos(x) * e)
        y = stored(s + rng.normal(0.0, s.max() / 50, s.shape))
        m = first_max(y)
        cm = math.cos(x[m])
        l = math.log(cm) if cm > 0 else 0.1745329277777778
        a2 = -l / tr
        if a2 <= 0:
            a2 = 1.0
        em = math.exp(-tr * a2)
        d = 1 - em * cm
        if d == 0:
            d = 1.0
        f = math.sin(x[m]) * (1 - em) / d
        a1 = y[m] / f if f > 0 else y[m]

        def model(xx, a1, a2):
            ee = np.exp(-tr * a2)
            return a1 * np.sin(xx) * (1 - ee) / (1 - np.cos(xx) * ee)

        p, _ = curve_fit(model, x, y, p0=[a1, a2], method="lm")
        rows.append((y, p))
    return "flipangle", angles, rows


def inversion_recovery():
    tis = [100.0, 200.0, 400.0, 800.0, 1600.0, 3200.0]
    x = np.array([f32(t) / f32(1000.0) for t in tis], dtype=np.float64)
    rows = []
    for _ in range(COUNT):
        t1 = rng.uniform(800, 1600)
        y = stored(rician(M0 * np.abs(1 - 2 * np.exp(-x * 1000 / t1)), M0 / 50))
        a3 = float(f32(0.7) / f32(abs(x[first_min(y)])))
        a1 = 1.2 * (abs(y[0]) if abs(y[0]) > abs(y[-1]) else abs(y[-1]))

        def model(xx, a1, a3):
            return a1 * np.abs(1 - 2.0 * np.exp(-a3 * xx))

        p, _ = curve_fit(model, x, y, p0=[a1, a3], method="lm")
        p = lowest_of_every_polarity(model, x, y, p)
        rows.append((y, p))
    return "inversion", tis, rows


def lowest_of_every_polarity(model, x, y, p):
    """The fit from the start above, or where a fit from the best trial of
    any polarity (its null between two other times, amplitude by linear
    least squares) ends lower, that one."""
    def cost(q):
        return float(np.sum((y - model(x, *q)) ** 2))

    best, best_cost = p, cost(p)
    edges = [0.01 * math.log(2)] + sorted(x) + [20 * math.log(2)]
    for lo, hi in zip(edges[:-1], edges[1:]):
        nulls = np.geomspace(lo, hi, 402)[1:-1]
        trials = []
        for null in nulls:
            rate = math.log(2) / null
            g = np.abs(1 - 2 * np.exp(-rate * x))
            amplitude = float(g @ y / (g @ g))
            trials.append((float(np.sum((y - amplitude * g) ** 2)), amplitude, rate))
        _, amplitude, rate = min(trials)
        q, _ = curve_fit(model, x, y, p0=[amplitude, rate], method="lm")
        if cost(q) < best_cost * (1 - 1e-6):
            best, best_cost = q, cost(q)
    return best


def t2_decay(loglinear):
    tes = [10.0 * k for k in range(1, 17)] if not loglinear else [10.0 * k for k in range(1, 9)]
    x = np.array([f32(t) / f32(1000.0) for t in tes], dtype=np.float64)
    rows = []
    for _ in range(COUNT):
        t2 = rng.uniform(40, 150)
        y = stored(rician(M0 * np.exp(-x * 1000 / t2), M0 / 50))
        z = np.where(y > 0, np.log(np.where(y > 0, y, 1)), 0.0)
        b, c = np.polyfit(x, z, 1)
        if loglinear:
            rows.append((y, np.array([math.exp(c), -b])))
            continue
        a1 = math.exp(c)
        a2 = -b if b < 0 else 10.0

        def model(xx, a1, a2):
            return a1 * np.exp(-a2 * xx)

        p, _ = curve_fit(model, x, y, p0=[a1, a2], method="lm")
        rows.append((y, p))
    return ("loglinear" if loglinear else "t2"), tes, rows


for name, values, rows in (flip_angles(), inversion_recovery(), t2_decay(False), t2_decay(True)):
    print(name, len(values), len(rows))
    print(" ".join("%g" % v for v in values))
    for y, p in rows:
        print(" ".join("%d" % v for v in y), "|", " ".join("%.9g" % v for v in p))
