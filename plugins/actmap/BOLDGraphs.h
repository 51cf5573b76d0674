#pragma once
// What the BOLD window's graphs plot: the regressors of the design matrix,
// the condition boxcars with their steps at the volume boundaries, the
// motion estimate and the magnitude response of the regressors with the
// high-pass cut-off. The chart draws; these give series and axis ranges.

#include <string>
#include <utility>
#include <vector>

class TMatrixD;

namespace actmap {

struct GraphSeries {
  std::string title;
  unsigned colour = 0; // 0x00BBGGRR
  int width = 2;
  std::vector<std::pair<double, double>> points;
};

struct Graph {
  double axisMin = 0.0, axisMax = 0.0; // the left axis
  std::vector<GraphSeries> series;
};

// Series colour by index: red, blue, purple, olive, maroon, green, then purple.
unsigned GraphColour(int index);

// The regressors "x1".."xK" of a V x (K + 1) design matrix over TR * volume;
// the last, constant column is left out.
Graph DesignGraphs(const TMatrixD &design, double tr);

// The boxcars of the K conditions of a stimulus matrix sampled at `accuracy`
// samples a second, from sample `offset` on, for `volumes` volumes: each
// volume boundary a step 2 / S seconds wide (S samples a volume). Samples
// past the matrix read its last row.
Graph BoxcarGraphs(const TMatrixD &stimulus, int offset, double accuracy, double tr, int volumes);

// Three motion vectors (rotations in degrees or translations in mm) over the
// volumes between the start and end offsets; the axis spans at least -3..3.
Graph MotionGraphs(const std::vector<std::vector<double>> &vectors, bool rotations, int startOffset,
                   int endOffset);

// The first half of the M rows of the magnitude response, at j / M: every
// regressor ("X1".."XK") or only `selected` (red); and "Fc" at the cut-off
// when the field holds a number.
Graph FrequencyGraph(const TMatrixD &response, bool all, int selected, const std::string &cutoffText);

} // namespace actmap
