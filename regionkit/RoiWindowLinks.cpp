/*
 * Keeps the installed calls in one function-local static, built on first use, so installing works
 * during program start-up too.
 */
#include "regionkit/RoiWindowLinks.h"

#include <utility>

namespace {

RoiWindowLinks &Links() {
  static RoiWindowLinks links;
  return links;
}

} // namespace

RoiWindowLinks setRoiWindowLinks(RoiWindowLinks links) { return std::exchange(Links(), std::move(links)); }

void UpdateDynamicROI(TRoiIntensityForm *window) {
  if (window && Links().updateDynamicRoi)
    Links().updateDynamicRoi(window);
}
