#!/usr/bin/python3
"""Writes the peer values of the kinetic model tests: tissue curves of the
extended Tofts model (and a pure Tofts and a steadily rising one) against
the population AIF the fitting unit builds from its settings, and what
numpy.linalg.lstsq and the slope fits find on the unit's design: rows from
the sample before the wash-in start, columns the AIF's and the tissue's
running trapezoid integrals (negated for the tissue) and the AIF itself.

    /usr/bin/python3 kinetic_peer.py > data/kinetic_peer.txt

Lines: "curve <name> <60 float32 values>" and
"fit <curve> <code> <fixed Vp or 0> <a1> <a2> <a3>" (a1 = Ktrans + kep Vp
and a2 = kep per second, a3 = Vp; the slope fits as the unit stores them).
"""
import numpy as np

f32 = np.float32
N, DT, XMIN = 60, 2.0, 5
R1, D, A1, A2, M1, M2 = 3.5, 0.1, 4.0, 4.77, 0.144, 0.0111
x = np.arange(N, dtype=np.float64) * DT

# The unit's AIF: element j0 + k (1-based) holds the model at the time of
# sample k, j0 = max(x min, 1); 0-based that is sample j0 - 1 + k.
start = max(XMIN, 1) - 1
cp = np.zeros(N)
for k in range(N - start):
    t = x[k] / 60.0
    cp[start + k] = f32(R1 * D * (A1 * np.exp(-M1 * t) + A2 * np.exp(-M2 * t)))
onset = x[start]


def tofts(ktrans, kep, vp):
    """The continuous extended Tofts curve of the same AIF (a jump at its onset)."""
    out = np.zeros(N)
    for i in range(N):
        u = x[i] - onset
        if u < 0:
            continue
        c = 0.0
        for a, m in ((A1, M1), (A2, M2)):
            ms, ks = m / 60.0, kep / 60.0
            c += R1 * D * a * (np.exp(-ms * u) - np.exp(-ks * u)) / (ks - ms)
        out[i] = ktrans / 60.0 * c + vp * cp[i]
    return out.astype(f32).astype(np.float64)


def running(v, s, j):
    """getAUC of j uniform samples from s: ends weighted 0.5 (one sample 0.5)."""
    w = np.ones(j)
    w[0] = 0.5
    w[-1] = 0.5
    return float(np.sum(w * v[s:s + j]) * (x[s + 1] - x[s]))


def design(ct):
    s = max(XMIN - 1, 0)
    L = N - s
    rows = []
    for j in range(1, L + 1):
        rows.append([running(cp, s, j), -running(ct, s, j), cp[s + j - 1], ct[s + j - 1]])
    return np.array(rows)


def fits(name, ct):
    d = design(ct)
    L = len(d)
    out = []
    p = np.linalg.lstsq(d[:, :3], d[:, 3], rcond=None)[0]
    out.append((200, 0.0, p[0], p[1], p[2]))  # raw, before the unit clamps
    p = np.linalg.lstsq(d[:, :2], d[:, 3], rcond=None)[0]
    out.append((150, 0.0, p[0], p[1], 0.0))
    fixed = np.column_stack([d[:, 0] + 0.2 * d[:, 2], d[:, 1]])
    p = np.linalg.lstsq(fixed, d[:, 3], rcond=None)[0]
    out.append((200, 0.2, p[0], p[1], 0.2))
    r0 = max(1, int(0.25 * L)) - 1
    c3 = np.where(d[:, 2] == 0, 1.0, d[:, 2])
    px, py = d[r0:, 0] / c3[r0:], d[r0:, 3] / c3[r0:]
    slope, intercept = np.polyfit(px, py, 1)
    out.append((100, 0.0, slope, 0.0, intercept))
    X, Y = d[r0:, 0], d[r0:, 3]
    out.append((999, 0.0, float(X @ Y / (X @ X)), 0.0, 0.0))
    X, Y = d[:, 2], d[:, 3]
    out.append((50, 0.0, 0.0, 0.0, float(X @ Y / (X @ X))))
    for code, vp, a1, a2, a3 in out:
        print("fit", name, code, vp, "%.10g %.10g %.10g" % (a1, a2, a3))


curves = {
    "extended": tofts(0.25, 0.6, 0.05),
    "tofts": tofts(0.25, 0.6, 0.0),
    # Accumulating faster than any washout: the kep of the solution is negative.
    "rising": (np.maximum(x - onset, 0) ** 2 * 1e-4).astype(f32).astype(np.float64),
}
print("aif", " ".join("%.9g" % v for v in cp))
for name, ct in curves.items():
    print("curve", name, " ".join("%.9g" % v for v in ct))
for name, ct in curves.items():
    fits(name, ct)
