# The NumPy peer of the mean-curve benchmark: the analyser's extraction
# vectorised over all voxels at once (the noise threshold, the validity test
# of every echo's curve, the means of the valid curves and their ΔR2) on the
# stored values the benchmark writes. Answers each request line with the
# seconds of one extraction and the sum of both mean ΔR2 curves.
import sys
import time

import numpy as np

f32 = np.float32
raw = open(sys.argv[1], "rb").read()
nx, ny, nz, n, echoes, B, noise = np.frombuffer(raw, dtype="<i4", count=7)
te = np.frombuffer(raw, dtype="<f4", count=2, offset=28)
data = np.frombuffer(raw, dtype="<i2", offset=36).reshape(echoes * n, nz * ny * nx)
print("ready", flush=True)


def extract():
    used = data[0] > noise
    total = 0.0
    m = B + 1
    for e in range(echoes):
        c = data[e * n : (e + 1) * n].astype(f32)
        minimum = np.minimum(c.min(axis=0), f32(1000))
        base = c[: min(m, n)]
        s = base.sum(axis=0, dtype=f32)
        mu = s / f32(m)
        if m >= 2:
            spread = ((base * base).sum(axis=0, dtype=f32) - s * s / f32(m)) / f32(m - 1)
        else:
            spread = f32(0.1) * mu
        late = c[max(0, n - 10) :].sum(axis=0, dtype=f32) / f32(10)
        valid = used & ~(late > mu + f32(2) * spread) & ~(minimum.astype(np.float64) > 0.9 * mu.astype(np.float64))
        count = max(int(valid.sum()), 1)
        mean = (data[e * n : (e + 1) * n][:, valid].sum(axis=1, dtype=np.int64) / count).astype(f32)
        s0 = mean[:m].sum(dtype=f32) / f32(m)
        r = mean / s0 if s0 != 0 else np.zeros_like(mean)
        dr2 = np.where(r > 0, -np.log(np.where(r > 0, r, f32(1))) / te[e], f32(0))
        total += float(dr2.sum(dtype=np.float64))
    return total


for line in sys.stdin:
    t = time.perf_counter()
    total = extract()
    print(time.perf_counter() - t, total, flush=True)
