"""The benchmark's peer for the whole extraction: DIPY's median_otsu (median
radius 2, one pass) on the same head the benchmark strips. Started as
`python3 median_otsu_peer.py peer`, it says "ready", then for every line
"<file> <nx> <ny> <nz>" reads the voxels (int16, x fastest) from <file> and
the brain (uint8) from <file>.brain, and answers "<seconds> <dice>".
"""
import sys
import time

import numpy as np


def main():
    from dipy.segment.mask import median_otsu
    sys.stdout.write('ready\n')
    sys.stdout.flush()
    for line in sys.stdin:
        path, nx, ny, nz = line.split()
        shape = (int(nz), int(ny), int(nx))
        voxels = np.fromfile(path, dtype=np.int16).reshape(shape).astype(np.float64)
        brain = np.fromfile(path + '.brain', dtype=np.uint8).reshape(shape).astype(bool)
        start = time.perf_counter()
        _, mask = median_otsu(voxels, median_radius=2, numpass=1)
        seconds = time.perf_counter() - start
        dice = 2.0 * np.logical_and(mask, brain).sum() / (mask.sum() + brain.sum())
        sys.stdout.write('%.6f %.6f\n' % (seconds, dice))
        sys.stdout.flush()


if __name__ == '__main__':
    if len(sys.argv) > 1 and sys.argv[1] == 'peer':
        main()
