/*
 * Turns matrices and motion vectors into titled, coloured point lists plus the range of the left
 * axis, and draws nothing itself. Each builder first finds the smallest and largest value, widens
 * that range by a small margin so curves do not touch the frame, and then adds its series. The
 * builders share no changing state, so they can be called in any order.
 */
#include "plugins/actmap/BOLDGraphs.h"

#include "matrixkit/TMatrixD.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace actmap {

namespace {

constexpr unsigned kRed = 0x0000FF, kBlue = 0xFF0000, kPurple = 0x800080, kOlive = 0x008080;

// Smallest and largest element.
std::pair<double, double> Range(const TMatrixD &m) {
  // Starting from the extreme values lets the first element replace both. If nothing did, as with
  // an empty matrix, `lo` stays above `hi` and the range becomes 0..0. NaN elements fail both
  // comparisons and are passed over.
  double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
  for (int r = 0; r < m.GetNrows(); ++r)
    for (int c = 0; c < m.GetNcols(); ++c) {
      lo = std::min(lo, m(r, c));
      hi = std::max(hi, m(r, c));
    }
  if (lo > hi)
    lo = hi = 0.0;
  return {lo, hi};
}

} // namespace

unsigned GraphColour(int index) {
  static const unsigned colours[] = {kRed, kBlue, kPurple, kOlive, 0x000080, 0x008000};
  return index >= 0 && index < 6 ? colours[index] : kPurple;
}

Graph DesignGraphs(const TMatrixD &design, double tr) {
  Graph g;
  const auto [lo, hi] = Range(design);
  g.axisMin = lo - 0.05;
  g.axisMax = hi + 0.05;
  // Stops one short of the last column, so three columns give x1 and x2. The axis range above
  // still includes the constant column.
  for (int i = 0; i + 1 < design.GetNcols(); ++i) {
    GraphSeries s{"x" + std::to_string(i + 1), GraphColour(i), 2, {}};
    for (int j = 0; j < design.GetNrows(); ++j)
      s.points.emplace_back(tr * j, design(j, i));
    g.series.push_back(std::move(s));
  }
  return g;
}

Graph BoxcarGraphs(const TMatrixD &stimulus, int offset, double accuracy, double tr, int volumes) {
  Graph g;
  const auto [lo, hi] = Range(stimulus);
  g.axisMin = lo - 0.05;
  g.axisMax = hi + 0.05;
  const int rows = stimulus.GetNrows();
  // Must come before any sample is read, since clamping to 0..rows - 1 needs at least one row.
  if (rows == 0)
    return g;
  // Samples per volume, rounded to the nearest whole number: 100 samples a second and a TR of 2 s
  // give S = 200 and a half step `d` of 0.01 s.
  const int S = static_cast<int>(std::floor(accuracy * tr + 0.5));
  const double d = S > 0 ? 2.0 / S : 0.0;
  auto at = [&](long row, int c) {
    return stimulus(static_cast<int>(std::clamp<long>(row, 0, rows - 1)), c);
  };
  for (int i = 0; i < stimulus.GetNcols(); ++i) {
    GraphSeries s{"x" + std::to_string(i + 1), GraphColour(i), 2, {}};
    s.points.emplace_back(0.0, at(offset, i));
    // Three points for each boundary make the line turn steeply there. With a TR of 2 s and S =
    // 200 the first boundary has points at 1.99, 2.00 and 2.01 s.
    for (int j = 1; j < volumes; ++j) {
      const long b = static_cast<long>(S) * j;
      s.points.emplace_back(tr * j - d, at(b - 1, i));
      s.points.emplace_back(tr * j, at(offset + b, i));
      s.points.emplace_back(tr * j + d, at(offset + b + 2, i));
    }
    g.series.push_back(std::move(s));
  }
  return g;
}

Graph MotionGraphs(const std::vector<std::vector<double>> &vectors, bool rotations, int startOffset,
                   int endOffset) {
  Graph g;
  double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
  for (const auto &v : vectors)
    for (double x : v) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  // With no values `lo` and `hi` keep their extreme starting values, and the min and max here
  // still give the plain -3..3 range.
  g.axisMin = std::min(-3.0, lo) - 0.005;
  g.axisMax = std::max(3.0, hi) + 0.005;
  const unsigned colours[] = {kRed, kBlue, kOlive};
  for (size_t k = 0; k < vectors.size() && k < 3; ++k) {
    const int v = rotations ? static_cast<int>(k) : static_cast<int>(k) + 6;
    // Translations are numbered from 6, so subtracting 5 brings the titles back to t1..t3.
    GraphSeries s{(rotations ? "r" : "t") + std::to_string(rotations ? v + 1 : v - 5), colours[k], 2, {}};
    const int n = static_cast<int>(vectors[k].size());
    // The x axis counts from the first volume kept: 10 values with offsets 2 and 1 give x = 0..6,
    // read from elements 2..8. The test below skips indices outside the vector.
    for (int i = 0; i < n - startOffset - endOffset; ++i)
      if (startOffset + i >= 0 && startOffset + i < n)
        s.points.emplace_back(i, vectors[k][startOffset + i]);
    g.series.push_back(std::move(s));
  }
  return g;
}

Graph FrequencyGraph(const TMatrixD &response, bool all, int selected, const std::string &cutoffText) {
  Graph g;
  // Taken over all regressors even when one is shown, so the axis stays the same when the
  // selection changes.
  const auto [lo, hi] = Range(response);
  g.axisMin = lo - 0.001;
  g.axisMax = hi + 0.001;
  // An odd row count is cut down: M = 9 gives 4 points, at 0 to 3/9.
  const int M = response.GetNrows(), half = static_cast<int>(std::trunc(0.5 * M));
  auto add = [&](int i, unsigned colour) {
    // A selection outside the columns adds no series.
    if (i < 0 || i >= response.GetNcols())
      return;
    GraphSeries s{"X" + std::to_string(i + 1), colour, 2, {}};
    for (int j = 0; j < half; ++j)
      s.points.emplace_back(static_cast<double>(j) / M, response(j, i));
    g.series.push_back(std::move(s));
  };
  if (all)
    for (int i = 0; i < response.GetNcols(); ++i)
      add(i, GraphColour(i));
  else
    add(selected, kRed);
  double cutoff = 0.0;
  // Two points with the same x make a vertical line from 0 to the top of the axis.
  if (plat::TryStrToFloat(cutoffText, cutoff))
    g.series.push_back({"Fc", kPurple, 3, {{cutoff, 0.0}, {cutoff, hi + 0.001}}});
  return g;
}

} // namespace actmap
