/*
 * Turns typed text into numbers and numbers back into text, and bounds what typing and spinning
 * can yield. CheckCoregSettings parses all five settings first and then runs an ordered table of
 * checks over the results. The Enter and spin functions work on doubles that are already parsed
 * and pick their range by column. Nothing is kept between calls, so they can be called in any
 * order.
 */
#include "plugins/aligner/detail/CoregFrameRules.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace aligner::detail {

namespace {

// Repeated spinning leaves rounding residue: 0.3 less three steps of 0.1 ends near -2.8e-17, which
// Snapped turns into 0.
constexpr double kZeroTol = 0.0001;

std::string Trimmed(const std::string &t) {
  const size_t b = t.find_first_not_of(" \t");
  if (b == std::string::npos)
    return {};
  const size_t e = t.find_last_not_of(" \t");
  return t.substr(b, e - b + 1);
}

double Snapped(double v) { return std::fabs(v) < kZeroTol ? 0.0 : v; }

} // namespace

bool ParseDouble(const std::string &text, double &value) {
  // Read in the "C" locale: the edits show what FixedText and ShortestText write.
  double v = 0;
  if (!plat::TryStrToFloat(text, v) || !std::isfinite(v))
    return false;
  value = v;
  return true;
}

bool ParseInt(const std::string &text, int &value) {
  const std::string t = Trimmed(text);
  // from_chars does not accept a leading plus, so it is skipped here. The end check below then
  // rejects trailing text such as "12.5", and a number too large for int comes back as an error;
  // `value` is written on success only.
  const char *b = t.c_str() + (!t.empty() && t[0] == '+' ? 1 : 0);
  const char *e = t.c_str() + t.size();
  int v = 0;
  const auto r = std::from_chars(b, e, v);
  if (t.empty() || r.ec != std::errc() || r.ptr != e)
    return false;
  value = v;
  return true;
}

std::vector<CoregSettingFailure> CheckCoregSettings(const CoregSettingsTexts &texts) {
  double voxel = 0, expand = 0, smooth = 0;
  int levels = 0, bins = 0;
  const bool voxelOk = ParseDouble(texts.voxelSize, voxel);
  const bool expandOk = ParseDouble(texts.expandFactor, expand);
  const bool smoothOk = ParseDouble(texts.smoothWidth, smooth);
  const bool levelsOk = ParseInt(texts.levels, levels);
  const bool binsOk = ParseInt(texts.bins, bins);
  using F = CoregSettingField;
  // An unreadable text fails the first check of its field, and the Ok flags keep the later ones
  // from judging its value. The resolution check joins two fields: voxel size 4 with 8 levels
  // gives 32, above 30.
  struct Check {
    bool fails;
    const char *message;
    std::vector<F> back;
  } const checks[] = {
      {!voxelOk || voxel <= 0, "Voxel size must be larger than zero.", {F::VoxelSize}},
      {voxelOk && voxel > 10,
       "Voxel size is too large. Consider using more sub-sample levels instead.",
       {F::VoxelSize}},
      {!expandOk || expand <= 1.0, "Expand factor must be larger than 1.0.", {F::ExpandFactor}},
      {expandOk && expand > 2.0,
       "Expand factor is too large. Consider applying initial manual co-registration instead.",
       {F::ExpandFactor}},
      {!smoothOk || smooth <= 0, "Smooth width must be larger than zero.", {F::SmoothWidth}},
      {smoothOk && smooth > 3.0, "Smooth width is too large.", {F::SmoothWidth}},
      {!levelsOk || levels < 1, "Number of samples must be larger than zero.", {F::Levels}},
      {voxelOk && levelsOk && voxel * levels > 30,
       "Possible resolution problem. Consider fewer sub-samples or smaller voxel size.",
       {F::Levels, F::VoxelSize}},
      {!binsOk || bins <= 3, "Number of bins must be larger than 3.", {F::Bins}},
      {binsOk && bins >= 513, "Number of bins is too large.", {F::Bins}},
  };
  std::vector<CoregSettingFailure> out;
  int n = 0;
  for (const Check &c : checks) {
    // Counts passing checks too, so the number is the position in the table and rows must keep
    // their order.
    ++n;
    if (c.fails)
      out.push_back({n, c.message, c.back});
  }
  return out;
}

double AngleInRange(double a) {
  // Infinity less 360 is still infinity, so the loops below would never end on it. Finite
  // examples: 270 becomes -90, and -180 becomes 180.
  if (!std::isfinite(a))
    return a;
  while (a > 180)
    a -= 360;
  while (a <= -180)
    a += 360;
  return a;
}

std::string FixedText(double value, int decimals) {
  std::string s = plat::Format("%.*f", decimals, value);
  // A value that rounds to zero shows without its sign.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
    s.erase(0, 1);
  return s;
}

std::string ShortestText(double value) {
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double. It
  // adds no terminator, so the length comes from r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

double EnterParameter(CoregColumn column, double typed, double scaleBound) {
  switch (column) {
  case CoregColumn::Rotation:
    return AngleInRange(typed);
  case CoregColumn::Scale:
    return typed > scaleBound ? typed : scaleBound;
  default:
    return typed;
  }
}

double SpinParameter(CoregColumn column, double current, double step, bool up) {
  // The step is applied before the range rule, so a rotation of 175 spun up by 10 wraps from 185
  // to -175.
  const double v = up ? current + step : current - step;
  switch (column) {
  case CoregColumn::Rotation:
    return Snapped(AngleInRange(v));
  case CoregColumn::Scale:
    return v > 0.01 ? v : 0.01;
  default:
    return Snapped(v);
  }
}

double EnterStep(CoregColumn column, double typed) {
  double s = std::fabs(typed);
  switch (column) {
  case CoregColumn::Rotation:
    if (s < 0.1)
      s = 0.1;
    while (s >= 360)
      s -= 360;
    return s;
  case CoregColumn::Scale:
    return std::clamp(s, 0.01, 10.0);
  default:
    return std::clamp(s, 0.1, 100.0);
  }
}

std::optional<double> SpinStep(CoregColumn column, double current, bool up) {
  // A click changes the step tenfold. Translation and rotation refuse a result outside their
  // range, so 0.1 spun down gives nothing, while scale stops at its limit: 5 spun up gives 10.
  const double s = up ? current * 10 : current * 0.1;
  switch (column) {
  case CoregColumn::Rotation:
    if (s >= 0.1 && s < 360)
      return s;
    return std::nullopt;
  case CoregColumn::Scale:
    return up ? std::min(s, 10.0) : std::max(s, 0.01);
  default:
    if (s >= 0.1 && s <= 100)
      return s;
    return std::nullopt;
  }
}

} // namespace aligner::detail
