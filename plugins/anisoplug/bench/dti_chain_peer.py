#!/usr/bin/python3
"""The DTI chain benchmark's peer: DIPY's TensorModel (ordinary least
squares) over the whole series, FA and colour FA, then LocalTracking set up
as in the fibre tracking benchmark (a peaks direction getter holding the
principal eigenvectors, FA stopping at the threshold, a step of one voxel,
return_all) from every voxel whose FA reaches the threshold.

Usage: dti_chain_peer.py <series file>. The file holds, little-endian:
  int32 nx, ny, nz, images; float32 fa threshold, largest turning angle
  (degrees); float32 b[images]; float32 g[images][3];
  int16 pixels[nz][images][ny][nx]
Prints "ready", then for every line "run" runs the chain and prints its own
seconds, the number of streamlines and its peak resident size in MB.
"""

import resource
import sys
import time
import warnings

import numpy as np

warnings.filterwarnings("ignore")

from dipy.core.gradients import gradient_table  # noqa: E402
from dipy.data import default_sphere  # noqa: E402
from dipy.direction.peaks import PeaksAndMetrics  # noqa: E402
from dipy.reconst.dti import TensorModel, color_fa  # noqa: E402
from dipy.tracking.local_tracking import LocalTracking  # noqa: E402
from dipy.tracking.stopping_criterion import ThresholdStoppingCriterion  # noqa: E402


def peak_mb():
    # VmHWM is this process's own high-water mark; ru_maxrss would carry the
    # size of the parent it was forked from.
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return float(line.split()[1]) / 1024.0
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def main():
    raw = open(sys.argv[1], "rb").read()
    nx, ny, nz, n = (int(v) for v in np.frombuffer(raw, dtype="<i4", count=4))
    threshold, angle = np.frombuffer(raw, dtype="<f4", count=2, offset=16)
    off = 24
    bvals = np.frombuffer(raw, dtype="<f4", count=n, offset=off).astype(np.float64)
    off += 4 * n
    bvecs = np.frombuffer(raw, dtype="<f4", count=3 * n, offset=off).reshape(n, 3).astype(np.float64)
    off += 12 * n
    pixels = np.frombuffer(raw, dtype="<i2", count=nx * ny * nz * n, offset=off).reshape(nz, n, ny, nx)
    data = np.ascontiguousarray(pixels.transpose(3, 2, 0, 1))  # x, y, z, images
    del raw, pixels
    gtab = gradient_table(bvals, bvecs)

    def run():
        fit = TensorModel(gtab, fit_method="OLS").fit(data)
        fa = np.nan_to_num(fit.fa)
        rgb = color_fa(fa, fit.evecs)
        pam = PeaksAndMetrics()
        pam.sphere = default_sphere
        pam.peak_dirs = np.ascontiguousarray(fit.evecs[..., 0])[:, :, :, None, :]
        pam.peak_values = fa[:, :, :, None]
        pam.peak_indices = np.zeros(fa.shape + (1,), dtype=np.int32)
        pam.qa_thr = 0.0
        pam.ang_thr = float(angle)
        pam.total_weight = 0.5
        criterion = ThresholdStoppingCriterion(fa, float(threshold))
        seeds = np.argwhere(fa >= threshold).astype(np.float64)
        lines = LocalTracking(pam, criterion, seeds, np.eye(4), step_size=1.0, return_all=True)
        count = sum(1 for _ in lines)
        return float(count) + 0.0 * float(rgb[0, 0, 0, 0])

    sys.stdout.write("ready\n")
    sys.stdout.flush()
    for line in sys.stdin:
        if line.strip() != "run":
            break
        start = time.perf_counter()
        check = run()
        seconds = time.perf_counter() - start
        peak = peak_mb()
        sys.stdout.write("%.6f %.6f %.3f\n" % (seconds, check, peak))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
