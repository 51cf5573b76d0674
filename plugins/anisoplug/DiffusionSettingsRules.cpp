/*
 * Works out the settings dialog's values and enabled states without touching a widget or any
 * shared state. Extract turns the series' b values into a list with b=0 first, or falls back to
 * Uniform; Enable maps the model choice and the number of b values to control states. The rest
 * convert and check numbers typed as text.
 */
#include "plugins/anisoplug/DiffusionSettingsRules.h"

#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <numbers>

DiffusionSettingsRules::BValues DiffusionSettingsRules::Extract(const std::vector<int> &b, int n,
                                                                float defaultLow, float defaultIncrement) {
  BValues r;
  // Resets every flag, so a list rejected halfway leaves no trace and valid stays false.
  const auto fallback = [&] {
    r = BValues();
    r.low = defaultLow;
    r.increment = defaultIncrement;
    r.values = Uniform(defaultLow, defaultIncrement, n);
    return r;
  };
  if (n < 1 || static_cast<int>(b.size()) < n)
    return fallback();
  // The smaller end of the set is taken as b=0. For 500, 1000, 0 with n = 3 the last entry wins:
  // the values become 0, 500, 1000, the increment is 500 and boIsLast is true.
  const bool first = b[static_cast<size_t>(n - 1)] > b[0];
  const int b0 = first ? b[0] : b[static_cast<size_t>(n - 1)];
  const int from = first ? 1 : 0, to = first ? n - 1 : n - 2;
  std::vector<float> values{static_cast<float>(b0)};
  float increment = defaultIncrement;
  bool variable = false;
  for (int i = from, k = 1; i <= to; ++i, ++k) {
    const int v = b[static_cast<size_t>(i)];
    if (static_cast<float>(v) == values[static_cast<size_t>(k - 1)] || v <= 0)
      return fallback();
    values.push_back(static_cast<float>(v));
    const float step = values[static_cast<size_t>(k)] - values[static_cast<size_t>(k - 1)];
    // The first step is the reported increment; a later step that differs only marks the list as
    // variable.
    if (k == 1)
      increment = step;
    else if (step != increment)
      variable = true;
  }
  r.valid = true;
  r.boIsLast = !first;
  r.variable = variable;
  r.low = static_cast<float>(b0);
  r.increment = increment;
  r.values = std::move(values);
  return r;
}

std::vector<float> DiffusionSettingsRules::Uniform(float low, float increment, int n) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i)
    v.push_back(low + static_cast<float>(i) * increment);
  return v;
}

DiffusionSettingsRules::Enabling DiffusionSettingsRules::Enable(int nB, bool mono, bool three, bool logLinear,
                                                                bool mixedChosen) {
  Enabling e{};
  e.adc = e.t2Corrected = mono;
  e.bMax = e.anisotropy = mono && three;
  e.biExpMaps = !mono;
  e.baseline = nB >= 3 && mono && !logLinear;
  e.temporalSmoothing = nB > 5;
  e.lowPass = e.temporalSmoothing;
  e.chiSquare = e.biExp = nB > 2;
  // The mixed model needs four b values because its F-test divides by terms that vanish at three.
  e.mixed = nB > 3;
  e.logLinear = e.weighting = e.chiSquare;
  e.cutoffVisible = !mono;
  e.pValueVisible = mixedChosen;
  return e;
}

std::string DiffusionSettingsRules::Fixed(double value, int digits) {
  return plat::Format("%.*f", digits, value);
}

bool DiffusionSettingsRules::ToNumber(const std::string &text, double &value) {
  return plat::TryStrToFloat(plat::Trim(text), value) && std::isfinite(value);
}

std::string DiffusionSettingsRules::CheckFAScale(const std::string &text, float &value) {
  double v = 0;
  if (!ToNumber(text, v))
    return "Wrong value format of FA scale!";
  // Zero is refused and 1 is accepted; on an error value keeps its old content.
  if (v <= 0 || v > 1)
    return "FA scaling value must be between 0 and 1!";
  value = static_cast<float>(v);
  return {};
}

float DiffusionSettingsRules::AngleToCosine(double degrees) {
  return static_cast<float>(std::cos(degrees * std::numbers::pi / 180.0));
}

double DiffusionSettingsRules::CosineToAngle(float cosine) {
  // Expects -1 to 1, outside of which acos gives no number. A cosine of 0.5 gives 60 degrees.
  return std::acos(static_cast<double>(cosine)) * 180.0 / std::numbers::pi;
}
