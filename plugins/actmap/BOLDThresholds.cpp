/*
 * Converts between t and its two-sided p, and turns typed threshold texts into usable values. The
 * p-to-t direction has no closed form here, so TValueOfP settles the two end values and
 * InverseBetaFunction searches for the rest by evaluating the same beta integral as PValueOfT. The
 * field checks return a result struct with messages and leave showing them to the caller.
 */
#include "plugins/actmap/BOLDThresholds.h"

#include "platform/rtl/SysUtils.h"
#include "utilities/math/MathUtils.h"

#include <cmath>
#include <cstdio>

namespace actmap {

double PValueOfT(double t, double df) { return MathUtils::betai(df * 0.5, 0.5, df / (df + t * t)); }

// The substitution maps t from 0 to infinity onto u from 1 down to 0, so a q that is too large
// moves u down. For example, u = 0.5 tests t = 1; if q > p, the next u is 0.25, which tests t = 3.
double InverseBetaFunction(double p, double df, double tMax) {
  double u = 0.5, step = 0.5, t = 0.0;
  for (;;) {
    t = 1.0 / u - 1.0;
    const bool capped = t >= tMax;
    if (capped)
      t = tMax;
    step *= 0.5;
    const double q = MathUtils::betai(df * 0.5, 0.5, df / (t * t + df));
    if (std::fabs(q - p) <= 1e-14)
      return t;
    // The requested p lies below that of the largest t: nothing larger is shown.
    if (capped && q > p)
      return tMax;
    const double next = q > p ? u - step : u + step;
    if (next == u)
      return t;
    u = next;
  }
}

double TValueOfP(double p, double df, double tMax) {
  // The end values are settled here because t is infinite at p = 0.
  if (p == 0.0)
    return tMax;
  if (p == 1.0)
    return 0.0;
  return InverseBetaFunction(p, df, tMax);
}

int MapOverlayPalette(int index) {
  switch (index) {
  case 0:
    return 2;
  case 1:
    return 10;
  case 2:
    return 9;
  default:
    return 11;
  }
}

int OverlayWindowMinimum(double t, float scale) { return MathUtils::round(static_cast<float>(t / scale)); }

TValueCheck CheckTValue(const std::string &text, bool statisticsShown, double tMax) {
  TValueCheck c;
  if (!plat::TryStrToFloat(text, c.value)) {
    c.message = "T-value must be given by a number.";
    return c;
  }
  if (c.value < 0.0) {
    c.message = "T-value cannot be negative.";
    c.value = -c.value;
    c.rewrite = true;
  }
  // Without statistics there is no maximum to compare with, so proceed stays false even for a
  // number.
  if (!statisticsShown)
    return c;
  // A field that shows the largest t, as written back here, holds it: its
  // 12 digits may round above it.
  if (c.value > tMax && ThresholdText(c.value) == ThresholdText(tMax))
    c.value = tMax;
  // With tMax 3, a typed -5 becomes 5 and then 3, and both messages are set.
  if (c.value > tMax) {
    (c.message.empty() ? c.message : c.message2) = "T-value is too large. It is set to its maximum value.";
    c.value = tMax;
    c.rewrite = true;
  }
  c.proceed = true;
  return c;
}

PValueCheck CheckPValue(const std::string &text) {
  PValueCheck c;
  const char *range = "The P-value should be given by a number in the range [0 1].";
  if (!plat::TryStrToFloat(text, c.value)) {
    c.message = range;
    return c;
  }
  if (c.value > 1.0 || c.value < 0.0) {
    c.message = range;
    c.value = c.value > 1.0 ? 1.0 : 0.0;
    c.rewrite = true;
  }
  c.proceed = true;
  return c;
}

std::string ThresholdText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.12g", value);
  return buffer;
}

int BarPosition(double x) {
  // For example, x = 2.9999999999 becomes slightly more than 3 and truncates to 3, not 2.
  const double p = x * (1.0 + 1e-9);
  return std::isfinite(p) && std::fabs(p) < 2147483647.0 ? static_cast<int>(p) : 0;
}

} // namespace actmap
