#!/usr/bin/env python3
"""Reference values of the Spinlabel tests, computed independently of the
code under test (python3-numpy, python3-scipy).

CBF: the single-compartment model,
  6000 * lambda * dM * exp(PLD/T1b) * (1 - exp(-TR_M0/T1ref))
  / (2 * alpha * T1b * (1 - exp(-tau/T1b)) * M0)             (pCASL)
  6000 * lambda * dM * exp((PLD+TI1)/T1b) * (1 - exp(-TR_M0/T1ref))
  / (2 * alpha * TI1 * M0)                                   (PASL)
with times in s; slice k is read PLD + k * delay after labelling.

Thompson tau: tau = (n-1) t / (sqrt(n) sqrt(n-2+t^2)) with t the first
point of the 0.05 grid from 0.1 past the two-tailed 5 % Student t, found
with scipy's regularised incomplete beta function.
"""
import numpy as np
from scipy.special import betainc


def cbf_pcasl(dm, m0, pld, tau=1.8, t1b=1.65, alpha=0.85, lam=0.9, tr=5.0, t1ref=1.4):
    return (6000 * lam * dm * np.exp(pld / t1b) * (1 - np.exp(-tr / t1ref))
            / (2 * alpha * t1b * (1 - np.exp(-tau / t1b)) * m0))


def cbf_pasl(dm, m0, pld, ti1, t1b=1.65, alpha=0.98, lam=0.9, tr=5.0, t1ref=1.4):
    return (6000 * lam * dm * np.exp((pld + ti1) / t1b) * (1 - np.exp(-tr / t1ref))
            / (2 * alpha * ti1 * m0))


def grid_t(dof, p=0.05):
    t = np.float32(0.1)
    while True:
        prob = betainc(0.5 * dof, 0.5, dof / (dof + float(t) * float(t)))
        t = np.float32(t + np.float32(0.05))
        if prob <= p:
            return float(t)


def tau(n):
    t = grid_t(n - 1)
    return t, (n - 1) * t / (np.sqrt(n) * np.sqrt(n - 2 + t * t))


if __name__ == "__main__":
    for k in range(3):
        print("pCASL slice %d: %.4f" % (k, cbf_pcasl(100.0, 20000.0, 1.8 + 0.04 * k)))
    print("PASL slice 0: %.4f" % cbf_pasl(100.0, 20000.0, 1.0, 0.8))
    for n in (20, 19):
        t, v = tau(n)
        print("tau n=%d: t %.2f tau %.6f" % (n, t, v))
