#!/usr/bin/python3
"""The perfusion benchmark's peer: the same chain in vectorised float64
NumPy. Signal to concentration, area, one SVD of the AIF matrix, the
Tikhonov filter (fixed, or the L-curve corner per curve), one matrix product
over all voxels, the maps.

Usage: perfusion_peer.py <data file>. The file holds five int32 (voxels,
scans, first baseline scan, last baseline scan, last scan), two float32 (dt
s, TE ms), the AIF (float32, one per scan) and every voxel's int16 signals
(pixel scale 0.1). Prints "ready"; then for every "fixed" or "lcurve" line
runs the chain and prints its seconds and the mean rBF.
"""

import sys
import time

import numpy as np


def main():
    raw = open(sys.argv[1], "rb").read()
    voxels, scans, first, base_max, last = (int(v) for v in np.frombuffer(raw, dtype="<i4", count=5))
    dt, te = (float(v) for v in np.frombuffer(raw, dtype="<f4", count=2, offset=20))
    aif_all = np.frombuffer(raw, dtype="<f4", count=scans, offset=28).astype(np.float64)
    signals = np.frombuffer(raw, dtype="<i2", offset=28 + 4 * scans).reshape(voxels, scans)
    end = base_max - first
    points = last - first + 1
    window = aif_all[base_max:last + 1]
    n = len(window)
    w = np.ones(n); w[0] = w[-1] = 0.5
    aif_area = dt * np.sum(w * window)

    def work(lcurve):
        s = signals[:, first:first + points].astype(np.float64) * 0.1
        s0 = s[:, :end + 1].mean(axis=1, keepdims=True)
        with np.errstate(all="ignore"):
            conc = -np.log(s / s0) / (te / 1000.0)
        conc[~np.isfinite(conc)] = 0.0
        area = dt * (conc[:, end:] @ w) / aif_area
        A = np.zeros((n, n))
        for r in range(n):
            A[r, :r + 1] = window[r::-1]
        U, sv, Vt = np.linalg.svd(A)
        beta = conc[:, end:] @ U  # one projection per curve
        smax = sv.max()
        if lcurve:
            lam0 = 0.05 * smax
            lams = [lam0]
            for _ in range(69):
                l = lams[-1]
                lams.append(l + (0.2 if l < 2 else 1.0 if l < 10 else 3.0))
            b2 = beta * beta
            best = np.full(len(conc), lam0)
            best_k = np.full(len(conc), -1e6)
            s2 = sv * sv
            for l in lams:
                f = s2 / (l * l + s2)
                rho = ((1 - f) ** 2 * b2).sum(axis=1)
                eta = (f * f / s2 * b2).sum(axis=1)
                deta = -4.0 * ((1 - f) * f * f / s2 * b2).sum(axis=1) / l
                with np.errstate(all="ignore"):
                    k = (2 * eta * rho / deta) * (l * l * deta * rho + 2 * l * eta * rho + l ** 4 * eta * deta) / \
                        (rho * rho + l * l * eta * eta) ** 1.5
                k[~np.isfinite(k)] = -1e4
                better = k > best_k
                best = np.where(better, l, best)
                best_k = np.where(better, k, best_k)
            fixed = 0.2 * smax
            lam = np.where(best < lam0 + 0.4, fixed, best)[:, None]
            filt = sv[None, :] / (sv[None, :] ** 2 + lam ** 2)
        else:
            lam = 0.2 * smax
            filt = (sv / (sv * sv + lam * lam))[None, :]
        res = (beta * filt) @ Vt  # residues of all voxels
        peak = np.clip(res[:, :-1].max(axis=1), 0, None)
        frac = peak / dt
        frac[(frac > 1) | (frac < 0)] = 0
        flow = 100 * 60 * frac
        with np.errstate(all="ignore"):
            mtt = np.where(frac > 0, area / frac, 0)
        delay = res[:, :-1].argmax(axis=1) * dt
        return flow, 100 * area, mtt, delay

    print("ready", flush=True)
    for line in sys.stdin:
        mode = line.strip()
        start = time.perf_counter()
        flow, _, _, _ = work(mode == "lcurve")
        seconds = time.perf_counter() - start
        print(f"{seconds:.6f} {flow.mean():.6f}", flush=True)


if __name__ == "__main__":
    main()
