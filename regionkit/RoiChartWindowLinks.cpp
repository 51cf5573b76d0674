/*
 * Keeps the window calls in one function-local static, which the setter swaps out whole and the
 * getter exposes by reference.
 */
#include "regionkit/RoiChartWindowLinks.h"

#include <utility>

namespace {
RoiChartWindowLinks &Links() {
  static RoiChartWindowLinks links;
  return links;
}
} // namespace

RoiChartWindowLinks setRoiChartWindowLinks(RoiChartWindowLinks links) {
  return std::exchange(Links(), std::move(links));
}

const RoiChartWindowLinks &roiChartWindowLinks() { return Links(); }
