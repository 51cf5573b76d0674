#!/usr/bin/python3
"""The DCE kinetic benchmark's peer: SciPy's curve_fit of the extended Tofts
convolution model on the benchmark's curves.

Usage: curve_fit_peer.py <data file> <haematocrit>. The data file holds two
int32 (curve count, dynamics), then float32 times (s), the AIF and every
curve. The model is the one the refinement fits (linear_aif_model.py),
started from typical values (Ktrans 0.1 /min, kep 0.5 /min, vp 0.05). Prints
"ready", then for every "run" line fits all curves and prints its own
seconds and the mean Ktrans (1/min).
"""

import sys
import time

import numpy as np
from scipy.optimize import curve_fit

from linear_aif_model import convolution_model


def main():
    raw = open(sys.argv[1], "rb").read()
    pf = 1.0 - float(sys.argv[2])
    count, n = np.frombuffer(raw, dtype="<i4", count=2)
    values = np.frombuffer(raw, dtype="<f4", offset=8).astype(np.float64)
    t = values[:n]
    aif = values[n:2 * n]
    curves = values[2 * n:].reshape(count, n)
    fitted = convolution_model(t, aif)

    def model(_, a1, a2, a3):
        return fitted(a1, a2, a3)

    p0 = [0.1 / (pf * 60), 0.5 / 60, 0.05 / pf]

    def work():
        total = 0.0
        for y in curves:
            try:
                p, _ = curve_fit(model, t, y, p0=p0)
                total += p[0] * 60 * pf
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
