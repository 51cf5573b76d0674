#!/usr/bin/python3
"""Writes the peer values of the region curve analyser tests:

- mean1, mean2: the ΔR2 curves of the mean of the bolus voxels of the
  16 x 16 x 4 phantom (60 dynamics, echoes of 30 and 100 ms), built here as
  ROIAnalyzerCurvesTest.cpp builds it;
- gauss, gamma: 200 noisy curves each (60 dynamics, 1.5 s apart, baseline end
  2, noise 3 % of the peak), the bolus window and start values the analyser
  takes from the smoothed curve, and what scipy.optimize.curve_fit (method
  "lm") fits from those start values on the same points, with its chi-square;
- lstsq: the leakage coefficient numpy.linalg.lstsq finds for a noisy curve.

    /usr/bin/python3 vessel_peer.py > data/vessel_peer.txt
"""
import math

import numpy as np
from scipy.optimize import curve_fit

f32 = np.float32
N, DT, B = 60, 1.5, 2
TE = (0.030, 0.100)


def gamma_dr2(t, peak):
    """A gamma variate (onset 12 s, exponent 3, rate 1/1.5 s) peaking at `peak`."""
    d = t - 12.0
    if d <= 0.0:
        return 0.0
    T = 4.5
    return peak * math.pow(d / T, 3.0) * math.exp(3.0 * (1.0 - d / T))


def stored(v):
    return float(math.floor(v + 0.5))


def phantom_value(x, y, s, t, echo):
    """Stored value of pixel (x, y) of slice s at dynamic t of echo 0 or 1."""
    if x < 2 or x >= 14 or y < 2 or y >= 14:
        return float((x + y + s + t) % 7 + 3)
    if y < 5:  # flat, below 1000
        return float((800 + 10 * x + 5 * s) if echo == 0 else (500 + 10 * x))
    if y < 8:  # rises late above the baseline
        base = (1100 + 5 * x) if echo == 0 else (700 + 5 * x)
        if t >= 45:
            return float(base + 300)
        return stored(base * math.exp(-TE[echo] * gamma_dr2(t * DT, 10.0)))
    s0 = (1200 + 20 * x + 30 * s) if echo == 0 else (900 + 15 * x + 20 * s)
    peak = 10.0 * (1.0 + 0.05 * (x % 3))
    return stored(s0 * math.exp(-TE[echo] * gamma_dr2(t * DT, peak)))


def mean_curves():
    out = []
    for echo in (0, 1):
        sums = np.zeros(N)
        count = 0
        for s in range(4):
            for y in range(8, 14):
                for x in range(2, 14):
                    count += 1
                    for t in range(N):
                        sums[t] += phantom_value(x, y, s, t, echo)
        mean = (sums / count).astype(f32)
        s0 = f32(mean[: B + 1].sum(dtype=f32)) / f32(B + 1)
        r = mean / s0
        out.append((-np.log(r) / f32(TE[echo])).astype(f32))
    return out


def lowpass(y):
    """The analyser's smoothing: Gaussian weights on the spectrum of the curve
    padded with its end values to twice the next power of two."""
    n = len(y)
    L = 1
    while L < n:
        L *= 2
    L *= 2
    lift = -min(1000.0, float(y.min())) if y.min() < 0 else 0.0
    yl = y.astype(np.float64) + lift
    s = max(1, (L - n) // 2)
    c = np.empty(L)
    c[: s - 1] = yl[0]
    c[s - 1 : s - 1 + n] = yl
    c[s - 1 + n :] = yl[-1]
    cut = f32(f32((1.0 - 0.5) * n) / f32(L))
    b = f32(f32(L) * cut)
    idx = np.arange(L)
    f = np.where(idx <= L // 2, idx, L - idx).astype(np.float64)
    w = np.exp(-f * f / (float(b) * float(b))).astype(f32).astype(np.float64)
    res = np.abs(np.fft.ifft(np.fft.fft(c) * w))
    return (res[s - 1 : s - 1 + n] - lift).astype(f32)


def find_peak(sm):
    best, peak = -10000.0, 0
    for k in range(1, len(sm) + 1):
        if sm[k - 1] > best:
            best, peak = float(sm[k - 1]), k
    return peak, best


def gauss_window(sm):
    m = len(sm)
    peak, P = find_peak(sm)
    last = m
    for k in range(peak + 1, m + 1):
        if sm[k - 1] <= f32(0.4) * f32(P):
            last = k
            break
    return peak, 1, last, [P, peak * DT, 1.0 / (5.0 * DT)]


def gamma_window(sm):
    m = len(sm)
    peak, P = find_peak(sm)
    th = f32(0.2) * f32(P)
    first = 1
    for k in range(peak - 1, 0, -1):
        if sm[k - 1] <= th:
            first = k
            break
    last = m
    for k in range(peak + 1, m + 1):
        if sm[k - 1] <= th:
            last = k
            break
    last = min(last, m - 1)
    T = (peak - first) * DT or 0.1
    j = np.arange(1, last - first + 1)
    tau = j * DT / T
    X = 1.0 + np.log(tau) - tau
    v = sm[first + j - 1].astype(np.float64)
    Y = np.log(np.where(v <= 0.0, 0.00001, v))
    slope = np.polyfit(X, Y, 1)[0] if len(j) >= 2 else 0.0
    alpha = slope if slope > 0 else 1.0
    return peak, first, last, [first * DT, alpha, alpha / T, P * (2.718281 / T) ** alpha]


def gauss_model(x, A, c, w):
    return A * np.exp(-((w * (x - c)) ** 2))


def gamma_model(x, t0, alpha, r, K):
    d = x - t0
    dp = np.where(d > 0, d, 1.0)
    return np.where(d > 0, K * dp**alpha * np.exp(-r * dp), 0.0)


def fits(kind, rng, out):
    t = np.arange(N) * DT
    if kind == "gauss":
        clean = gauss_model(t, 20.0, 25.0, 0.15)
        model, window = gauss_model, gauss_window
    else:
        clean = gamma_model(t, 12.0, 3.0, 1.0 / 1.5, 2.0)
        model, window = gamma_model, gamma_window
    sigma = 0.03 * clean.max()
    for _ in range(200):
        curve = (clean + rng.normal(0.0, sigma, N)).astype(f32)
        y = curve[B:].astype(np.float64)
        x = np.arange(len(y)) * DT
        peak, first, last, start = window(lowpass(curve[B:]))
        try:
            p, _ = curve_fit(model, x[:last], y[:last], p0=start, method="lm", maxfev=20000)
            chi2 = float(np.sum((model(x[:last], *p) - y[:last]) ** 2))
        except RuntimeError:
            p, chi2 = [0.0] * len(start), -1.0
        fields = [kind, peak, first, last, len(start)]
        fields += ["%.9g" % v for v in curve]
        fields += ["%.9g" % v for v in start]
        fields += ["%.9g" % v for v in p]
        fields.append("%.9g" % chi2)
        out.append(" ".join(str(f) for f in fields))


def leakage(rng, out):
    """A curve of 0.7 x the mean curve plus 0.03 x its running sum, with noise;
    the leakage coefficient is the first lstsq coefficient over dynamics B on."""
    t = np.arange(N) * DT
    mean = np.array([gamma_dr2(v, 10.0) for v in t], dtype=f32)
    cum = np.cumsum(mean, dtype=f32)
    curve = (0.7 * mean + 0.03 * cum + rng.normal(0.0, 0.2, N)).astype(f32)
    A = np.stack([cum[B:], mean[B:]], axis=1).astype(np.float64)
    k = np.linalg.lstsq(A, curve[B:].astype(np.float64), rcond=None)[0]
    out.append("lstsq %d %s %s %s %.9g" % (N, " ".join("%.9g" % v for v in mean),
                                          " ".join("%.9g" % v for v in cum),
                                          " ".join("%.9g" % v for v in curve), k[0]))


def main():
    rng = np.random.default_rng(20261228)
    out = []
    for name, curve in zip(("mean1", "mean2"), mean_curves()):
        out.append("%s %d %s" % (name, N, " ".join("%.9g" % v for v in curve)))
    fits("gauss", rng, out)
    fits("gamma", rng, out)
    leakage(rng, out)
    print("\n".join(out))


if __name__ == "__main__":
    main()
