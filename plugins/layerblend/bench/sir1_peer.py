# The NumPy peer of the SPGR conversion benchmark: the exact SI to R1
# conversion of every curve at once, vectorised, on the float32 signals the
# benchmark writes. Answers each request line with the seconds of one
# conversion and the mean result (1/s).
import sys
import time

import numpy as np

raw = open(sys.argv[1], "rb").read()
curves, n, baseline_end = np.frombuffer(raw, dtype="<i4", count=3)
flip, tr, t10 = np.frombuffer(raw, dtype="<f8", count=3, offset=12)
s = np.frombuffer(raw, dtype="<f4", offset=36).reshape(curves, n)
print("ready", flush=True)
for line in sys.stdin:
    t = time.perf_counter()
    alpha = flip * 3.1415927 / 180.0
    cos_a = np.cos(alpha)
    trs = tr / 1000.0
    r10 = 1000.0 / t10
    e1 = np.exp(-tr / t10)
    h = (1.0 - e1) / (1.0 - e1 * cos_a)
    s0 = s[:, : baseline_end + 1].mean(axis=1, dtype=np.float32)
    m = (s / s0[:, None]).astype(np.float64)
    p = m * h
    div = p * cos_a - 1.0
    q = np.where(div != 0.0, (p - 1.0) / np.where(div != 0.0, div, 1.0), 0.0)
    r1 = np.where(q > 0.0, -np.log(np.where(q > 0.0, q, 1.0)) / trs, r10)
    out = np.clip(r1.astype(np.float32) - r10, -1.0, 200.0).astype(np.float32)
    print(time.perf_counter() - t, float(out.mean()), flush=True)
