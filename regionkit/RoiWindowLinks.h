#pragma once
// The call the window domain makes on the region curve window, which lives
// in a library above it. That library installs the
// calls when it loads; until then they do nothing.

#include "pixstore/BaseWinInterface.h"

#include <functional>

class TRoiIntensityForm;

struct RoiWindowLinks {
  // TRoiIntensityForm::UpdateDynamicROI: the curve window recomputes its curves.
  std::function<void(TRoiIntensityForm *)> updateDynamicRoi;
};

// Installs `links` and returns the previous ones.
RoiWindowLinks setRoiWindowLinks(RoiWindowLinks links);
void UpdateDynamicROI(TRoiIntensityForm *window);
