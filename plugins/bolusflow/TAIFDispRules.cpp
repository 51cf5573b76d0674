/*
 * Turns the candidate pixels of an AIF search into labelled curves for display and removes those
 * whose curves were switched off. The two functions are tied together by position: flag k of the
 * selection belongs to candidate k, and so to curve k. The list must therefore not be reordered
 * between the two calls.
 */
#include "plugins/bolusflow/TAIFDispRules.h"

#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"

#include <cstdio>

namespace bolusflow {

std::vector<AIFPixelCurve> BuildAIFPixelCurves(const ClusterCandidates &candidates, const ImageList *images,
                                               float timeStep) {
  std::vector<AIFPixelCurve> curves;
  const nImage *first = images && images->Count() ? images->First() : nullptr;
  const long stride = first ? first->width : 0;
  for (const auto &c : candidates) {
    AIFPixelCurve curve;
    char title[64];
    std::snprintf(title, sizeof title, "x=%ld;y=%ld", static_cast<long>(c->PixelX),
                  static_cast<long>(c->PixelY));
    curve.title = title;
    for (int i = 0; images && i < images->Count(); ++i) {
      const nImage &image = *images->getItem(i);
      const float x = static_cast<float>(i) * timeStep;
      const long index = static_cast<long>(c->PixelY) * stride + c->PixelX;
      // Missing pixel data or a position outside the image gives 0, so each curve still has one
      // point per image.
      float y = 0.0f;
      if (image.pixels && index >= 0 && index < image.pixelCount)
        y = static_cast<int16_t>(image.pixels[static_cast<size_t>(index)]) * image.pixelScale;
      curve.points.emplace_back(x, y);
      curve.labels.push_back(plat::Format("%.2f", x));
    }
    curves.push_back(std::move(curve));
  }
  return curves;
}

bool ApplyAIFCurveSelection(ClusterCandidates &candidates, const std::vector<bool> &active) {
  size_t on = 0;
  for (bool a : active)
    on += a ? 1 : 0;
  if (active.empty() || on == 0) {
    showGeneralMessage(
        itWarning, dtOK, "Arterial Input Function",
        "All AIF curves have been disabled.\nNeed at least one enabled AIF curve.\nAction cancelled");
    return false;
  }
  if (on == active.size())
    return false;
  ClusterCandidates kept;
  // Candidates beyond the flags stay: flags on, off with three candidates keep the first and the
  // third.
  for (size_t k = 0; k < candidates.size(); ++k)
    if (k >= active.size() || active[k])
      kept.push_back(std::move(candidates[k]));
  candidates = std::move(kept);
  candidates.shrink_to_fit();
  return true;
}

} // namespace bolusflow
