# The NumPy peer of the Spinlabel benchmark: the same quantification chain
# vectorised over all pixels (M0 from the control images per pair, noise
# threshold, 99th percentile clip, negatives to 0, per-slice quantification
# scale, 16-bit storage), on the stored values the benchmark writes. With
# "lag" the labels are interpolated to the control times by
# scipy.interpolate.CubicSpline with the same clamped end slopes. Answers
# each request line with the seconds of one run and the mean stored value.
import sys
import time

import numpy as np
from scipy.interpolate import CubicSpline

raw = open(sys.argv[1], "rb").read()
slices, pairs, pixels, threshold = np.frombuffer(raw, dtype="<i4", count=4)
qscale = np.frombuffer(raw, dtype="<f4", count=slices, offset=16).astype(np.float64)
stored = np.frombuffer(raw, dtype="<i2", offset=16 + 4 * slices).reshape(slices, pairs, 2, pixels)
scl_max = 5000.0
print("ready", flush=True)


def run(lag):
    v = stored.astype(np.float64)
    label, control = v[:, :, 0, :], v[:, :, 1, :]
    mask = stored[:, 0, 1, :] >= threshold
    divisor = np.where(control > 0, control, 1.0)
    if lag:
        x = 2.0 * np.arange(pairs)
        lab = np.moveaxis(label, 1, 0).reshape(pairs, -1)
        s1 = (lab[1] - lab[0]) / 2.0
        sn = (lab[-1] - lab[-2]) / 2.0
        y = CubicSpline(x, lab, axis=0, bc_type=((1, s1), (1, sn)))(x + 1.0)
        y = np.moveaxis(y.reshape(pairs, slices, pixels), 0, 1)
        diff = ((control - y) / divisor).mean(axis=1)
    else:
        diff = ((control - label) / divisor).mean(axis=1)
    perf = np.where(mask, diff, 0.0).astype(np.float32)
    avg = np.where(mask, (label + control).mean(axis=1) / 2.0, 0.0)
    pmax, pmin = perf.max(), perf.min()
    if pmax > pmin:
        pos = np.sort(perf[perf > 0])
        m = pos.size
        if m:
            pmax = pos[min(int(np.floor(m * 0.99 + 0.5)), m) - 1]
        pmin = 0.0
        perf = np.where(perf > pmax, pmax, perf)
        perf = np.where((perf < 0) & (perf != 0), 0.0, perf)
    pmin = min(pmin, 0.0)
    if pmin >= pmax:
        pmax = pmin + 1
    g = qscale[-1]
    d = scl_max / (g * pmax - g * pmin)
    out = np.floor(d * perf * qscale[:, None].astype(np.float32) + 0.5).astype(np.int16)
    return float(out.mean()) + 0.0 * float(avg[0, 0])


for line in sys.stdin:
    t = time.perf_counter()
    check = run(line.strip() == "lag")
    print(time.perf_counter() - t, check, flush=True)
