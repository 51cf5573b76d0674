#!/usr/bin/python3
"""The diffusion benchmark's peers: DIPY's TensorModel (ordinary least
squares) and IvimModel (trust-region fit), and NumPy's polyfit.

Usage: diffusion_peer.py <data folder>. The folder holds, as little-endian
raw arrays written by the benchmark:
  tensor.bin  int32 nx, ny, nz, n; float32 b[n]; float32 g[n][3];
              int16 signals[nz][n][ny][nx]
  dwi.bin     int32 pixels, n; float32 b[n]; int16 signals[n][pixels]
  ivim.bin    the same layout as dwi.bin
Prints "ready", then for every line "tensor", "polyfit" or "ivim" runs that
fit and prints its own seconds and a check value (mean FA, mean ADC in
mm²/s, mean D in mm²/s).
"""

import os
import sys
import time
import warnings

import numpy as np

warnings.filterwarnings("ignore")

from dipy.core.gradients import gradient_table  # noqa: E402
from dipy.reconst.dti import TensorModel  # noqa: E402
from dipy.reconst.ivim import IvimModel  # noqa: E402


def read_tensor(folder):
    raw = open(os.path.join(folder, "tensor.bin"), "rb").read()
    nx, ny, nz, n = np.frombuffer(raw, dtype="<i4", count=4)
    off = 16
    b = np.frombuffer(raw, dtype="<f4", count=n, offset=off).astype(np.float64)
    off += 4 * n
    g = np.frombuffer(raw, dtype="<f4", count=3 * n, offset=off).astype(np.float64).reshape(n, 3)
    off += 12 * n
    s = np.frombuffer(raw, dtype="<i2", offset=off).reshape(nz, n, ny, nx)
    data = np.ascontiguousarray(s.transpose(3, 2, 0, 1)).astype(np.float64)  # x, y, z, n
    return gradient_table(b, g, b0_threshold=0), data


def read_series(folder, name):
    raw = open(os.path.join(folder, name), "rb").read()
    pixels, n = np.frombuffer(raw, dtype="<i4", count=2)
    b = np.frombuffer(raw, dtype="<f4", count=n, offset=8).astype(np.float64)
    s = np.frombuffer(raw, dtype="<i2", offset=8 + 4 * n).reshape(n, pixels).astype(np.float64)
    return b, s


def main():
    folder = sys.argv[1]
    gtab, tensor_data = read_tensor(folder)
    dwi_b, dwi = read_series(folder, "dwi.bin")
    ivim_b, ivim = read_series(folder, "ivim.bin")
    vec = np.zeros((len(ivim_b), 3))
    vec[ivim_b > 0, 0] = 1
    ivim_tab = gradient_table(ivim_b, vec, b0_threshold=0)
    ivim_model = IvimModel(ivim_tab, fit_method="trr")

    def tensor():
        fit = TensorModel(gtab, fit_method="OLS").fit(tensor_data)
        return float(np.nanmean(fit.fa))

    def polyfit():
        y = np.log(np.maximum(dwi, 1) / np.maximum(dwi[0], 1))
        slope = np.polyfit(dwi_b, y, 1)[0]
        return float(np.mean(-slope))

    def ivim_fit():
        fit = ivim_model.fit(ivim.T)
        return float(np.mean(fit.D))

    runs = {"tensor": tensor, "polyfit": polyfit, "ivim": ivim_fit}
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    for line in sys.stdin:
        work = runs.get(line.strip())
        if not work:
            break
        start = time.perf_counter()
        check = work()
        sys.stdout.write("%.9f %.9g\n" % (time.perf_counter() - start, check))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
