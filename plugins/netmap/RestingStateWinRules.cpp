/*
 * Moves the option values between the window's controls and the stored settings, and holds the
 * arithmetic the window needs around them. The settings fill a control record, which is checked,
 * compared with the settings to see whether preprocessing has to run again, and stored back. The
 * preview functions build on each other: the overlay colour is looked up by the distance above a
 * threshold, and a pixel that gets no overlay falls back to the anatomy's grey. The functions keep
 * no state of their own apart from the running extremes of the grey scale.
 */
#include "plugins/netmap/RestingStateWinRules.h"

#include "parameters/TRestingStateAttrib.h"

#include <cmath>
#include <cstdlib>

RestingStateControls ControlsFromSettings(const TRestingStateAttrib &s) {
  RestingStateControls c;
  c.moco = s.DoMoCo;
  c.smooth = s.doGaussianSmooth;
  c.smooth3D = s.Smooth3D;
  c.fwhmX = s.FWHMX;
  c.fwhmY = s.FWHMY;
  c.fwhmZ = s.FWHMZ;
  c.bandpass = s.doBandPassFilter;
  c.low = s.HpCutoff;
  c.high = s.LpCutoff;
  c.excludeStart = s.ExcludeStart;
  c.excludeEnd = s.ExcludeEnd;
  c.temporalResolution = s.TRms;
  return c;
}

// The width and cutoff rules run on after a failure, so one call can report several messages:
// widths of 0.05 with cutoffs 0.0005 and 0.0002 give all three. Messages are appended; the caller
// empties the list. Values of a filter that is off are not checked.
bool ValidRestingStateParameters(const RestingStateControls &c, std::vector<std::string> &messages) {
  bool valid = true;
  if (c.smooth && (c.fwhmX < 0.1 || c.fwhmY < 0.1 || c.fwhmZ < 0.1)) {
    messages.push_back("Gaussian filter dimensions cannot be smaller than 0.1 mm.");
    valid = false;
  }
  if (c.bandpass && (c.low < 0.001 || c.high < 0.001)) {
    messages.push_back("Bandpass filter cutoff values cannot be smaller than 0.001Hz.");
    valid = false;
  }
  if (c.bandpass && c.low >= c.high) {
    messages.push_back("The highpass cutoff frequency must be lower than the lowpass cutoff frequency.");
    return false;
  }
  return valid;
}

// Widths count only while smoothing is on and cutoffs only while the band-pass is on, so editing a
// value of a disabled filter is no change. The doubles are compared exactly, without a tolerance.
bool RestingStateParametersChanged(const RestingStateControls &c, const TRestingStateAttrib &s) {
  if (c.moco != s.DoMoCo || c.smooth != s.doGaussianSmooth || c.bandpass != s.doBandPassFilter ||
      c.excludeStart != s.ExcludeStart || c.excludeEnd != s.ExcludeEnd)
    return true;
  if (c.smooth &&
      (c.smooth3D != s.Smooth3D || c.fwhmX != s.FWHMX || c.fwhmY != s.FWHMY || c.fwhmZ != s.FWHMZ))
    return true;
  if (c.bandpass && (c.low != s.HpCutoff || c.high != s.LpCutoff))
    return true;
  return c.temporalResolution != s.TRms;
}

void StoreRestingStateControls(const RestingStateControls &c, TRestingStateAttrib &s) {
  s.DoMoCo = c.moco;
  s.doGaussianSmooth = c.smooth;
  s.Smooth3D = c.smooth3D;
  s.FWHMX = c.fwhmX;
  s.FWHMY = c.fwhmY;
  s.FWHMZ = c.fwhmZ;
  s.doBandPassFilter = c.bandpass;
  s.HpCutoff = c.low;
  s.LpCutoff = c.high;
  s.ExcludeStart = c.excludeStart;
  s.ExcludeEnd = c.excludeEnd;
  s.TRms = c.temporalResolution;
}

// The extra 1 keeps the result below 1, which OverlayEntry needs for its divisor: with a maximum
// of 999, position 250 gives 0.25 and position 999 gives 0.999.
double ThresholdOfBar(int position, int maximum) { return static_cast<double>(position) / (maximum + 1); }

double ClampedThreshold(double value) { return value > 0.999 ? 0.999 : value; }

// Digits beyond the thousandths are dropped, not rounded: 0.2509 gives 250.
int BarOfThreshold(double value) { return static_cast<int>(std::trunc(value * 1000.0)); }

// With 60 volumes and 10 excluded at the other end the limit is 48.
int ExclusionMaximum(int dynamics, int other) { return dynamics - other - 2; }

RestingStateAnalysisType AnalysisTypeOf(bool seedPage, bool positive, bool negative) {
  if (!seedPage)
    return ratNone;
  if (positive && negative)
    return ratPositiveNegativeOverlay;
  if (positive)
    return ratPositiveOverlay;
  if (negative)
    return ratNegativeOverlay;
  return ratCorrelationMap;
}

WindowPlacement PlaceRestingStateWindow(int originX, int originY, int mainLeft, int mainWidth, int width,
                                        int height, int screenWidth, int screenHeight) {
  // The preferred place comes first, then the flip to the left side; the screen limits follow
  // because either may leave the screen.
  WindowPlacement p{originX + 341, originY + 40};
  if (p.left > mainLeft + mainWidth)
    p.left = originX - width - 10;
  if (p.left + width > screenWidth)
    p.left = screenWidth - width;
  else if (p.left < 0)
    p.left = 0;
  if (p.top + height > screenHeight)
    p.top = screenHeight - height;
  else if (p.top < 0)
    p.top = 0;
  return p;
}

// Needs t below 1 and r not below t, since only the upper end is limited. With n = 256 and t =
// 0.5, r = 0.75 gives entry 128, and r = 1 computes 256 and is held at 255.
int OverlayEntry(double r, double t, int n) {
  const double k = n / (1.0 - t);
  const int entry = static_cast<int>(std::floor(0.5 + k * (r - t)));
  return entry < n - 1 ? entry : n - 1;
}

// In a range of 100 to 300 the value 200 gives 127, and 400 is held at 254. An empty range would
// divide by zero, so there everything from the minimum up takes 254.
int AnatomyGrey(int v, int displayMin, int displayMax) {
  const int d = v - displayMin;
  if (d < 0)
    return -1;
  const int range = displayMax - displayMin;
  const double g = range != 0 ? std::floor(d * 254.0 / range) : 254.0;
  return g < 255 ? static_cast<int>(g) : 254;
}

void GreyScale::Add(double r) {
  if (r < minimum)
    minimum = r;
  // Not an else branch: the first value added has to become both minimum and maximum.
  if (r > maximum)
    maximum = r;
}

int GreyScale::Index(double r) const {
  // A flat slice gets the factor 1 instead of a division by almost zero, so its pixels land on
  // index 0. For a range of -0.5 to 0.5 the factor is 254 and r = 0 gives 127.
  const double c = maximum - minimum > 1e-9 ? 254.0 / (maximum - minimum) : 1.0;
  return static_cast<int>(std::floor((r - minimum) * c + 0.5));
}

PaletteEntry PreviewColour(double r, int anatomy, bool positive, bool negative, double p, double n,
                           const PaletteEntries &hot, const PaletteEntries &blue, int displayMin,
                           int displayMax) {
  // The strict comparison keeps the table index from going negative. An empty table counts as no
  // overlay.
  if (r > p && positive && !hot.empty())
    return hot[static_cast<size_t>(OverlayEntry(r, p, static_cast<int>(hot.size())))];
  // The magnitude is passed on, so stronger negative correlations take higher entries of the blue
  // table.
  if (r < -n && negative && !blue.empty())
    return blue[static_cast<size_t>(OverlayEntry(std::fabs(r), n, static_cast<int>(blue.size())))];
  const int g = AnatomyGrey(anatomy, displayMin, displayMax);
  if (g < 0)
    return {};
  const auto level = static_cast<uint8_t>(g);
  return {level, level, level, 0};
}

void MotionAxisRange(double minimum, double maximum, double &low, double &high) {
  // Beyond 3 the axis stops at 3.15, which is 3 with the same 5 percent margin: a maximum of 2
  // gives 2.1, one of 20.6 gives 3.15.
  low = minimum < -3 ? -3.15 : 1.05 * minimum;
  high = maximum > 3 ? 3.15 : 1.05 * maximum;
}
