# The SciPy peer of the "Fit Curve" benchmark: scipy.optimize.curve_fit
# ("lm") of the mono-exponential T2 model on the samples and start values the
# benchmark writes (the fitting unit's own). Answers each request line with
# the seconds of one fit and the fitted rate.
import sys
import time

import numpy as np
from scipy.optimize import curve_fit

raw = open(sys.argv[1], "rb").read()
n, ma = np.frombuffer(raw, dtype="<i4", count=2)
values = np.frombuffer(raw, dtype="<f8", offset=8)
x, y, start = values[:n], values[n : 2 * n], values[2 * n : 2 * n + ma]


def model(t, a, r2):
    return a * np.exp(-r2 * t)


print("ready", flush=True)
for line in sys.stdin:
    t0 = time.perf_counter()
    p, _ = curve_fit(model, x, y, p0=start, method="lm")
    print(time.perf_counter() - t0, float(p[1]), flush=True)
