# The scikit-learn peer of the ICA benchmark: FastICA (parallel, logcosh,
# unit-variance whitening, tolerance 1e-4) on the matrix the benchmark
# writes (int32 rows, int32 columns, int32 components, then the values as
# little-endian doubles, row after row). Answers each request line with the
# seconds of one fit, its iteration count and the seconds of its iterations. One thread: the benchmark sets
# the BLAS thread variables before it starts this script.
import sys
import time
import warnings

import numpy as np
from sklearn.decomposition import FastICA, _fastica

raw = open(sys.argv[1], "rb").read()
rows, cols, comps = (int(v) for v in np.frombuffer(raw, dtype="<i4", count=3))
x = np.frombuffer(raw, dtype="<f8", offset=12).reshape(rows, cols).copy()
# The fixed-point iterations alone are timed around scikit-learn's own loop
# (the whitening before them and the sources after them are not).
loop_seconds = [0.0]
_ica_par = _fastica._ica_par


def timed_ica_par(*args, **kwargs):
    t = time.perf_counter()
    result = _ica_par(*args, **kwargs)
    loop_seconds[0] = time.perf_counter() - t
    return result


_fastica._ica_par = timed_ica_par
print("ready", flush=True)

for line in sys.stdin:
    ica = FastICA(n_components=comps, algorithm="parallel", fun="logcosh", whiten="unit-variance",
                  tol=1e-4, max_iter=1000, random_state=0)
    t0 = time.perf_counter()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ica.fit_transform(x)
    print(time.perf_counter() - t0, ica.n_iter_, loop_seconds[0], flush=True)
