#!/usr/bin/python3
"""The DCE map-run benchmark's peer: a NumPy/SciPy pipeline over the same
signals, the spoiled gradient-echo conversion to delta R1 and then SciPy's
curve_fit of the extended Tofts convolution per pixel.

Usage: map_run_peer.py <data file>. The data file holds four int32 (curve
count, dynamics, baseline samples, flip angle in degrees), four float32 (TR
ms, T10 ms, haematocrit, unused), then float32 times (s), the AIF (delta R1 of
blood) and every curve's int16 signals. Prints "ready", then for every "run"
line converts and fits all curves and prints its own seconds and the mean
Ktrans (1/min).
"""

import sys
import time

import numpy as np
from scipy.optimize import curve_fit

from linear_aif_model import convolution_model


def main():
    raw = open(sys.argv[1], "rb").read()
    count, n, baseline, flip = (int(v) for v in np.frombuffer(raw, dtype="<i4", count=4))
    tr, t10, hct, _ = (float(v) for v in np.frombuffer(raw, dtype="<f4", count=4, offset=16))
    floats = np.frombuffer(raw, dtype="<f4", count=2 * n, offset=32).astype(np.float64)
    t = floats[:n]
    aif = floats[n:] / (1.0 - hct)
    signals = np.frombuffer(raw, dtype="<i2", offset=32 + 8 * n).astype(np.float64).reshape(count, n)
    cos_fa = np.cos(flip * 3.1415927 / 180.0)
    e10 = np.exp(-tr / t10)
    t1_factor = (1.0 - e10 * cos_fa) / (1.0 - e10)
    fitted = convolution_model(t, aif)

    def model(_, a1, a2, a3):
        return fitted(a1, a2, a3)

    p0 = [0.1 / 60, 0.5 / 60, 0.05]

    def work():
        # The conversion, for every curve at once.
        s0 = signals[:, :baseline].mean(axis=1, keepdims=True)
        k = signals / s0
        q = (t1_factor - k) / (t1_factor - k * cos_fa)
        with np.errstate(all="ignore"):
            r1 = -1000.0 * np.log(q) / tr
        delta = np.nan_to_num(r1 - 1000.0 / t10)
        total = 0.0
        for y in delta:
            try:
                p, _ = curve_fit(model, t, y, p0=p0)
                total += p[0] * 60
            except RuntimeError:
                pass
        return total / count

    sys.stdout.write("ready\n")
    sys.stdout.flush()
    for _ in sys.stdin:
        start = time.perf_counter()
        mean = work()
        sys.stdout.write("%.9f %.6f\n" % (time.perf_counter() - start, mean))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
