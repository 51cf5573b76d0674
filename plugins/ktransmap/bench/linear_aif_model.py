"""The DCE refinement's model for the benchmarks' SciPy peers: the
convolution of the AIF, taken linearly between its samples, with
exp(-a2 * (t - tau)) from the first sample on,

    f(t) = a1 * integral from t_1 to t of Cp(tau) * exp(-a2 * (t - tau)) dtau + a3 * Cp(t),

formed as the AIF's first value plus a ramp at each sample where its slope
changes, each convolved in closed form.
"""

import numpy as np


def step_response(T, rate):
    """Integral over [0, T] of exp(-rate * (T - u))."""
    x = rate * T
    small = np.abs(x) < 1e-6
    safe = np.where(small, 1.0, x)
    return np.where(small, T * (1 - x / 2), -np.expm1(-safe) / safe * T)


def ramp_response(T, rate):
    """Integral over [0, T] of u * exp(-rate * (T - u))."""
    x = rate * T
    small = np.abs(x) < 1e-3
    safe = np.where(small, 1.0, x)
    series = 0.5 - x / 6 + x * x / 24 - x * x * x / 120
    return T * T * np.where(small, series, (safe + np.expm1(-safe)) / (safe * safe))


def convolution_model(t, aif):
    """model(a1, a2, a3) at the sample times t for the sampled AIF."""
    slopes = np.diff(aif) / np.diff(t)
    bends = np.diff(np.concatenate(([0.0], slopes)))  # slope changes at t[0 .. n-2]
    since = np.maximum(t[:, None] - t[None, :-1], 0.0)
    first = t - t[0]

    def model(a1, a2, a3):
        return a1 * (aif[0] * step_response(first, a2) + ramp_response(since, a2) @ bends) + a3 * aif

    return model
