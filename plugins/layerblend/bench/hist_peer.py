# The NumPy peer of the lesion histogram benchmark, on the values the
# benchmark writes (float64). Each request line names the work; the answer
# is its seconds: "binned" sorts and bins into 20 bins, "unique" counts the
# distinct values, "save" writes the first 100000 values with "%.7g".
import os
import sys
import time

import numpy as np

v = np.fromfile(sys.argv[1], dtype="<f8")
out = sys.argv[1] + ".txt"
print("ready", flush=True)
for line in sys.stdin:
    what = line.strip()
    t = time.perf_counter()
    if what == "binned":
        s = np.sort(v)
        h = np.histogram(s, bins=20, range=(s[0], s[-1]))
    elif what == "unique":
        u = np.unique(v, return_counts=True)
    else:
        np.savetxt(out, np.sort(v[:100000]), fmt="%.7g")
    print(time.perf_counter() - t, flush=True)
if os.path.exists(out):
    os.remove(out)
