#!/usr/bin/python3
"""The fibre tracking benchmark's peer: DIPY's LocalTracking with a peaks
direction getter (PeaksAndMetrics holding the same principal directions),
FA stopping at the same threshold, a step of one voxel, return_all.

Usage: tracking_peer.py <field file>. The file holds, little-endian:
  int32 nx, ny, nz; float32 fa threshold, largest turning angle (degrees);
  float32 direction[nz][ny][nx][3]; float32 fa[nz][ny][nx];
  int32 seeds; int32 seed voxel[seeds][3] (x, y, z)
Prints "ready", then for every line "track" tracks from all seeds and
prints its own seconds and the number of streamlines.
"""

import sys
import time
import warnings

import numpy as np

warnings.filterwarnings("ignore")

from dipy.data import default_sphere  # noqa: E402
from dipy.direction.peaks import PeaksAndMetrics  # noqa: E402
from dipy.tracking.local_tracking import LocalTracking  # noqa: E402
from dipy.tracking.stopping_criterion import ThresholdStoppingCriterion  # noqa: E402


def main():
    raw = open(sys.argv[1], "rb").read()
    nx, ny, nz = np.frombuffer(raw, dtype="<i4", count=3)
    threshold, angle = np.frombuffer(raw, dtype="<f4", count=2, offset=12)
    off = 20
    n = int(nx) * int(ny) * int(nz)
    d = np.frombuffer(raw, dtype="<f4", count=3 * n, offset=off).reshape(nz, ny, nx, 3)
    off += 12 * n
    fa = np.frombuffer(raw, dtype="<f4", count=n, offset=off).reshape(nz, ny, nx)
    off += 4 * n
    count = int(np.frombuffer(raw, dtype="<i4", count=1, offset=off)[0])
    seeds = np.frombuffer(raw, dtype="<i4", count=3 * count, offset=off + 4).reshape(count, 3)
    seeds = seeds.astype(np.float64)
    dirs = np.ascontiguousarray(d.transpose(2, 1, 0, 3)).astype(np.float64)  # x, y, z, 3
    fa = np.ascontiguousarray(fa.transpose(2, 1, 0)).astype(np.float64)

    pam = PeaksAndMetrics()
    pam.sphere = default_sphere
    pam.peak_dirs = dirs[:, :, :, None, :]
    pam.peak_values = fa[:, :, :, None]
    pam.peak_indices = np.zeros(fa.shape + (1,), dtype=np.int32)
    pam.qa_thr = 0.0
    pam.ang_thr = float(angle)
    pam.total_weight = 0.5
    criterion = ThresholdStoppingCriterion(fa, float(threshold))

    def track():
        lines = LocalTracking(pam, criterion, seeds, np.eye(4), step_size=1.0, return_all=True)
        return float(sum(1 for _ in lines))

    sys.stdout.write("ready\n")
    sys.stdout.flush()
    for line in sys.stdin:
        if line.strip() != "track":
            break
        start = time.perf_counter()
        check = track()
        sys.stdout.write("%.6f %.6f\n" % (time.perf_counter() - start, check))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
