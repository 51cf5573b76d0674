#pragma once
// What the domain's in-place processing asks of the user interface: the
// smoothing and pixel-rescale dialogs it opens modally, and the samples and
// recomputation of the window's line profile. The program installs the real
// dialogs; without them the unattended answers below apply, and tests
// install their own answers.

#include "utilities/geometry/GaussSmoothStruct.h"

#include <cstdint>
#include <vector>

class QWidget;
class TLineProfile;
class WinDomain;

// The rescale dialog's record: limits and replacement values, the target
// mean and the four switches.
struct PixelMaskSettings {
  float greaterThan = 0, lessThan = 0, equalValue = 0;
  float greaterValue = 0, lessValue = 0, equalReplacement = 0;
  float targetMean = 0;
  bool setLess = false, setGreater = false, setEqual = false, rescale = false;
};

// One sample of a line profile.
struct LineProfileSample {
  int32_t x = 0, y = 0;
  int32_t screenValue = 0; // the displayed grey level
  float value = 0;         // the pixel value
};

class ProcessDialogs {
public:
  virtual ~ProcessDialogs() = default;

  // The smoothing dialog over the voxel sizes of `settings`: fills in the
  // widths and the 3-D switch; true for OK. Unattended: cancelled, since the
  // smoothing rewrites the pixels.
  virtual bool GaussSmooth(QWidget *owner, GaussSmoothStruct &settings, bool &threeD);
  // The rescale dialog: edits the record in place; true for OK. Unattended: cancelled.
  virtual bool PixelRescale(QWidget *owner, PixelMaskSettings &settings);
  // The samples of the profile's last update, first to last; unattended none.
  virtual std::vector<LineProfileSample> LineProfileSamples(TLineProfile *profile);
  // Recomputes the domain's line profile from its end points; unattended nothing.
  virtual void UpdateLineProfile(WinDomain &domain);
};

// The installed dialogs (the unattended ones when none is).
ProcessDialogs &processDialogs();
// Installs `dialogs` (null restores the unattended ones) and returns the
// previous; the caller keeps ownership.
ProcessDialogs *setProcessDialogs(ProcessDialogs *dialogs);
