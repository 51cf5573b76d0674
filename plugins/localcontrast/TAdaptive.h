#pragma once
// Contrast-limited adaptive histogram equalisation of one 16-bit image: each
// output pixel is the clipped cumulative histogram, at the pixel's own value,
// of the square window centred on it (cut off at the image borders), with the
// clipped-off counts spread evenly over the value range. The window's
// histogram slides down each column, one row in and one row out per step.

#include "modloader/MakerSlot.h"

#include <cstdint>
#include <memory_resource>
#include <string>

// The clip limit of a window of nominal area w x w over the range d with
// clip factor c: w x w for c 0 (nothing clipped), 0 for w 0.
int64_t AdaptiveClipLimit(int windowSize, int clipFactor, int range);

// Equalises `source` (columns x rows, row-major) into `output`. The bins run
// from 0 to d: d = maximum - minimum with the values offset by the minimum
// when the minimum is negative, else d = maximum. A value outside minimum …
// maximum falls into bin 0 or d. The output lies in 0 … d; for d above 32767
// it is scaled by 32767 / d into 0 … 32767. The d + 1 counters come from
// `memory`; when they cannot be had the output is a copy of the source and
// the answer is 0, else 1.
int doAdaptiveHistAnalysis(const int16_t *source, int16_t *output, int columns, int rows, int16_t maximum,
                           int16_t minimum, int windowSize, int clipFactor,
                           std::pmr::memory_resource *memory = std::pmr::get_default_resource());

// The largest value the equalisation gives for an image of that minimum and
// maximum: its range, at most 32767.
int AdaptiveOutputMaximum(int16_t maximum, int16_t minimum);

// The settings dialog of one run, bound to its clip factor and window size,
// which it writes only on OK. Its maker is installed by the user interface;
// without one a run stops before it starts.
class AdaptiveSettingsDialog
    : public MakerSlot<AdaptiveSettingsDialog, AdaptiveSettingsDialog *(int *clipFactor, int *windowSize)> {
public:
  virtual ~AdaptiveSettingsDialog() = default;
  // Shows the dialog modally; answers whether it was closed with OK.
  virtual bool ask() = 0;
};
VELM_DECLARE_MAKER_SLOT(AdaptiveSettingsDialog);

// Why the settings dialog refuses a clip factor and window size (as the
// dialog holds them, before their truncation), or "" for values it takes:
// each within its edit's range, and a window of at least 2 pixels (a window
// of one pixel maps every pixel to the top of the range).
std::string AdaptiveSettingsRefusal(double clipFactor, double windowSize);
inline constexpr double kAdaptiveClipFactorMax = 1000, kAdaptiveWindowSizeMax = 500;

// The window size and clip factor of one run, filled by the settings dialog.
class TAdaptive {
public:
  // Asks the settings dialog; false when it was not closed with OK.
  bool setOptions();
  int doAdaptiveHistAnalysis(const int16_t *source, int16_t *output, int columns, int rows, int16_t maximum,
                             int16_t minimum) const {
    return ::doAdaptiveHistAnalysis(source, output, columns, rows, maximum, minimum, windowSize, clipFactor);
  }

  // Set by the dialog's OK; a run whose dialog was not closed with OK stops
  // before they are read.
  int32_t windowSize = 0;
  int32_t clipFactor = 0;
};
