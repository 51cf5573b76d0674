# The SciPy peer of the curve benchmark: the region's ΔR2 conversion, the
# leakage correction of each echo by a two-column least squares on the
# reference curve and its running sum, and a gamma-variate fit of each echo
# with scipy.optimize.curve_fit from the analyser's start values, its model
# sampled u times per dynamic. The first request line carries the numbers
# (see CurvesBench.cpp); it and every later one are answered with the
# seconds of one build and the sum of both model curves.
import sys
import time

import numpy as np
from scipy.optimize import curve_fit

print("ready", flush=True)
first = sys.stdin.readline().split()
n, B = int(first[0]), int(first[1])
dt, te1, te2 = float(first[2]), float(first[3]), float(first[4])
u = int(first[5])
v = np.array(first[6 : 6 + 6 * n], dtype=np.float64).reshape(6, n)
s1, s2, mean1, mean2, cum1, cum2 = v
rest = first[6 + 6 * n :]
fits = [(int(rest[5 * e]), np.array(rest[5 * e + 1 : 5 * e + 5], dtype=np.float64)) for e in range(2)]


def gamma(t, t0, alpha, rate, scale):
    d = t - t0
    out = np.zeros_like(t)
    k = d > 0
    out[k] = scale * d[k] ** alpha * np.exp(-rate * d[k])
    return out


def gamma_jac(t, t0, alpha, rate, scale):
    d = t - t0
    j = np.zeros((t.size, 4))
    k = d > 0
    dk = d[k]
    core = dk**alpha * np.exp(-rate * dk)
    val = scale * core
    j[k, 0] = (rate - alpha / dk) * val
    j[k, 1] = np.log(dk) * val
    j[k, 2] = -dk * val
    j[k, 3] = core
    return j


def build():
    total = 0.0
    for s, te, mean, cum, (last, p0) in ((s1, te1, mean1, cum1, fits[0]), (s2, te2, mean2, cum2, fits[1])):
        s0 = s[: B + 1].mean()
        dr2 = np.where(s > 0, -np.log(np.where(s > 0, s / s0, 1.0)) / te, 0.0)
        a = np.column_stack((cum[B:], mean[B:]))
        k = np.linalg.lstsq(a, dr2[B:], rcond=None)[0]
        dr2[B:] -= k[0] * cum[B:]
        x = dt * np.arange(n - B)
        y = dr2[B:]
        try:
            p, _ = curve_fit(gamma, x[:last], y[:last], p0=p0, jac=gamma_jac, maxfev=2000)
        except RuntimeError:
            p = p0
        model = gamma(np.arange(n * u) * dt / u, *p)
        total += float(model.sum())
    return total


print(0.0, build(), flush=True)
for line in sys.stdin:
    t = time.perf_counter()
    total = build()
    print(time.perf_counter() - t, total, flush=True)
