# The peer of the ROI run benchmark: per case folder below the base folder,
# the values of rCBV.nii inside mask.nii and their statistics as the batch
# ROI run computes them by default (5 percent tails, upper tail left out of
# mean, SD and extremes, 100-bin histogram over 0 ... 20).
import sys

import nibabel
import numpy

base, cases = sys.argv[1], int(sys.argv[2])
for c in range(1, cases + 1):
    img = numpy.asarray(nibabel.load(f'{base}/case{c}/rCBV.nii').dataobj)
    mask = numpy.asarray(nibabel.load(f'{base}/case{c}/mask.nii').dataobj)
    v = numpy.sort(img[mask > 0].astype(numpy.float32), kind='stable')
    n = v.size
    lo, hi = int(n * 0.05), min(int(n * 0.95), n - 1)
    kept = v[:hi + 1]
    figures = [kept.mean(dtype=numpy.float64), kept.std(ddof=1, dtype=numpy.float64), numpy.median(v),
               v[n // 4], v[3 * n // 4], kept.min(), kept.max(), v[lo], v[hi],
               v[:lo + 1].mean(dtype=numpy.float64), v[hi:].mean(dtype=numpy.float64), kept.size]
    counts, _ = numpy.histogram(v, bins=100, range=(0, 20))
    heights = counts / max(1, counts.sum())
    print(c, figures, heights.max())
