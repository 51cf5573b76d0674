#pragma once
// The arithmetic behind the threshold controls of the BOLD maps: Student's t
// and its two-sided p value, the p-to-t search, the overlay palettes by index and the checks of the typed t
// and p values. Main thread or any thread: nothing here keeps state.

#include <string>

namespace actmap {

// Two-sided p of t at `df` degrees of freedom: I_x(df/2, 1/2), x = df/(df + t^2).
double PValueOfT(double t, double df);

// The t whose two-sided p is `p` (0 < p < 1), by bisection on u in (0, 1)
// with t = 1/u - 1 capped at `tMax`: ends when the p is within 1e-14, when
// the cap is reached with a p still above the requested one (tMax), or when
// halving the step no longer changes u (the last t).
double InverseBetaFunction(double p, double df, double tMax);

// The threshold of a typed p: tMax for 0, 0 for 1, else the search.
double TValueOfP(double p, double df, double tMax);

// Palette type of the map laid as overlay `index` of the structural window:
// the hot palette, blue, green, then yellow.
int MapOverlayPalette(int index);

// The stored overlay minimum that shows values above t: round(t / scale).
int OverlayWindowMinimum(double t, float scale);

// What leaving the t field does with its text.
struct TValueCheck {
  bool proceed = false; // the value is a number: go on
  double value = 0.0;   // the value to use
  bool rewrite = false; // the field shows `value` afterwards
  std::string message;  // shown first when not empty
  std::string message2; // shown second (too large after negative)
};
TValueCheck CheckTValue(const std::string &text, bool statisticsShown, double tMax);

// What leaving the p field does with its text.
struct PValueCheck {
  bool proceed = false;
  double value = 0.0;
  bool rewrite = false;
  std::string message;
};
PValueCheck CheckPValue(const std::string &text);

// t or p written in the general format with 12 significant digits.
std::string ThresholdText(double value);

// The track bar position x = maximum t / largest t, truncated, except that x
// just below a whole number by rounding alone (relative 1e-9) is that
// number: the t of a position, also as ThresholdText writes it, maps back to
// that position. 0 for an x that is not finite or beyond int.
int BarPosition(double x);

} // namespace actmap
