#!/usr/bin/python3
"""Reference values of the DCE refinement test (DCEKineticFitTest.cpp).

Makes the test's noisy tissue curves bit for bit as the test does (the
population blood AIF arriving at 10 s, the Tofts family on a 0.01 s grid,
splitmix64 with Box-Muller noise of SD 0.02 mM, float32 samples every second
for 300 s) and fits each with SciPy's curve_fit to the model that the
refinement fits, the convolution of the AIF taken linearly between samples:

    f(t) = a1 * integral from t_1 to t of Cp(tau) * exp(-a2 * (t - tau)) dtau + a3 * Cp(t)

with a2 held at 0 for Patlak and a3 at 0 for Tofts-Kermode (the model of
bench/linear_aif_model.py, which forms the integral in closed form). Prints
the rows of the test's table. Run once with Debian's python3 (python3-scipy); the
printed rows are kept in the test.
"""

import math
import os
import sys

import numpy as np
from scipy.optimize import curve_fit

# The model the benchmarks' peers fit too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
from linear_aif_model import convolution_model  # noqa: E402

HCT = 0.45
GRID = 0.01
COUNT = 300
ONSET = 10.0
MASK = 0xFFFFFFFFFFFFFFFF


def blood(seconds):
    if seconds < 0:
        return 0.0
    t = seconds / 60.0
    A1, A2, T1, T2, S1, S2 = 0.809, 0.330, 0.17046, 0.365, 0.0563, 0.132
    alpha, beta, s, tau = 1.050, 0.1685, 38.078, 0.483
    root2pi = 2.5066282746310002
    g1 = A1 / (S1 * root2pi) * math.exp(-(t - T1) * (t - T1) / (2 * S1 * S1))
    g2 = A2 / (S2 * root2pi) * math.exp(-(t - T2) * (t - T2) / (2 * S2 * S2))
    return g1 + g2 + alpha * math.exp(-beta * t) / (1 + math.exp(-s * (t - tau)))


class Noise:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def uniform(self):
        return (self.next() >> 11) * (1.0 / 9007199254740992.0)

    def normal(self):
        u1 = self.uniform()
        u2 = self.uniform()
        return math.sqrt(-2.0 * math.log(1.0 - u1)) * math.cos(2.0 * 3.141592653589793 * u2)


def plasma_on_grid():
    n = round((COUNT - 1) / GRID) + 1
    return [blood(g * GRID - ONSET) / (1 - HCT) for g in range(n)]


def tofts_on_grid(cp, ktrans, kep, vp):
    k = ktrans / 60
    e = math.exp(-kep / 60 * GRID)
    c = [vp * cp[0]]
    conv = 0.0
    for g in range(1, len(cp)):
        conv = conv * e + GRID / 2 * (cp[g] + cp[g - 1] * e)
        c.append(vp * cp[g] + k * conv)
    return c


def main():
    cp_grid = plasma_on_grid()
    t = np.arange(COUNT, dtype=np.float32).astype(np.float64)
    aif = np.array([np.float32(blood(k * 1.0 - ONSET)) for k in range(COUNT)], dtype=np.float64)
    model = convolution_model(t, aif)

    sets = [
        ("Patlak", 0.05, 0.0, 0.05, 101),
        ("ToftsKermode", 0.1, 0.3, 0.0, 102),
        ("ExtendedTofts", 0.2, 0.4, 0.03, 103),
        ("ExtendedTofts", 0.02, 0.5, 0.05, 104),
    ]
    pf = 1 - HCT
    for name, ktrans, ve, vp, seed in sets:
        kep = 0.0 if name == "Patlak" else ktrans / ve
        grid = tofts_on_grid(cp_grid, ktrans, kep, vp)
        clean = [grid[k * 100] for k in range(COUNT)]
        noise = Noise(seed)
        for curve in range(4):
            y = np.array([np.float32(v + 0.02 * noise.normal()) for v in clean], dtype=np.float64)
            a1 = ktrans / (pf * 60)
            a2 = kep / 60
            a3 = vp / pf
            if name == "Patlak":
                f = lambda _, p1, p3: model(p1, 0.0, p3)
                p, _ = curve_fit(f, t, y, p0=[a1, a3], xtol=1e-12, ftol=1e-12)
                a = (p[0], 0.0, p[1])
            elif name == "ToftsKermode":
                f = lambda _, p1, p2: model(p1, p2, 0.0)
                p, _ = curve_fit(f, t, y, p0=[a1, a2], xtol=1e-12, ftol=1e-12)
                a = (p[0], p[1], 0.0)
            else:
                f = lambda _, p1, p2, p3: model(p1, p2, p3)
                p, _ = curve_fit(f, t, y, p0=[a1, a2, a3], xtol=1e-12, ftol=1e-12)
                a = tuple(p)
            print("    {%s, %g, %g, %g, %d, %d, %.6f, %.6f, %.6f}," %
                  (name, ktrans, ve, vp, seed, curve, a[0] * 60 * pf, a[1] * 60, a[2] * pf))


if __name__ == "__main__":
    main()
