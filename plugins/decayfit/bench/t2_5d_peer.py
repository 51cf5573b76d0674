# The NumPy peer of the log-linear T2 benchmarks (the unit's, and the 5D
# analysis'): the T2 of every curve at once (numpy.linalg.lstsq of ln S
# against TE, over all voxels and dynamics) on the stored values the
# benchmark writes. Answers each request line with
# the seconds of one fit and the mean T2 (ms).
import sys
import time

import numpy as np

raw = open(sys.argv[1], "rb").read()
curves, n = np.frombuffer(raw, dtype="<i4", count=2)
x = np.frombuffer(raw, dtype="<f4", count=n, offset=8).astype(np.float64) / 1000.0
s = np.frombuffer(raw, dtype="<i2", offset=8 + 4 * n).reshape(n, curves).astype(np.float64)
A = np.vstack([x, np.ones(n)]).T
print("ready", flush=True)
for line in sys.stdin:
    t = time.perf_counter()
    z = np.log(np.where(s > 0, s, 1.0))
    coef = np.linalg.lstsq(A, z, rcond=None)[0]
    r2 = -coef[0]
    t2 = np.where(r2 > 0, 1000.0 / np.where(r2 > 0, r2, 1.0), 0.0)
    print(time.perf_counter() - t, float(np.mean(np.minimum(t2, 5000.0))), flush=True)
