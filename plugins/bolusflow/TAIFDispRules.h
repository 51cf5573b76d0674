#pragma once
// The rules of the AIF curves dialog: one curve per candidate pixel of the
// automatic AIF search, and removing the candidates whose curves the user
// switched off.

#include "plugins/bolusflow/TAIFClusterUnit.h"

#include <string>
#include <utility>
#include <vector>

class ImageList;

namespace bolusflow {

struct AIFPixelCurve {
  std::string title; // "x=12;y=40"
  std::vector<std::pair<double, double>> points;
  std::vector<std::string> labels; // the x values, 2 decimals
};

// The curves of the candidates over the images, in list order.
std::vector<AIFPixelCurve> BuildAIFPixelCurves(const ClusterCandidates &candidates, const ImageList *images,
                                               float timeStep);

// Applies the legend's boxes: with none active (or no curve) the message is
// shown and nothing changes; otherwise the candidates of inactive curves go,
// the others keep their order. Answers whether the list changed.
bool ApplyAIFCurveSelection(ClusterCandidates &candidates, const std::vector<bool> &active);

} // namespace bolusflow
