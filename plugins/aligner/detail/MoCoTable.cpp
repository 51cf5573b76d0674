/*
 * Turns the matrix cookie IntraInterCoregTrf of a dynamic series into text lines, two summary
 * figures and graph points. Column c - 1 belongs to volume c, as volume 0 has none; rows 0 to 2
 * are translations and rows 3 to 5 rotations in radians. MoCoResults and GraphRow both read
 * through Entry, so a matrix that is too small yields zeros.
 */
#include "plugins/aligner/detail/MoCoTable.h"

#include "matrixkit/TMatrixD.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Classes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace aligner::detail {

namespace {
constexpr double kRadToDeg = 57.29577951308232;

// Columns past the matrix are not read: they count as 0.
double Entry(const TMatrixD *m, int row, int column) {
  if (!m || row >= m->GetNrows() || column >= m->GetNcols())
    return 0.0;
  return (*m)(m->GetRowLwb() + row, m->GetColLwb() + column);
}
} // namespace

std::string FixedText(float value) {
  char buffer[64];
  // The first pass rounds to 6 significant digits, the second to 4 decimals: 1234.5679 becomes
  // 1.23457e+03, then 1234.5700.
  std::snprintf(buffer, sizeof buffer, "%.5e", static_cast<double>(value));
  std::snprintf(buffer, sizeof buffer, "%.4f", std::strtod(buffer, nullptr));
  return buffer;
}

void MoCoResults(WinDomainInterface *series, plat::TStringList *lines, float *summary) {
  if (!series)
    return;
  if (lines)
    lines->Add("Translation#1;Translation#2;Translation#3; Rotation#1;Rotation#2; Rotation#3");
  const auto *m = static_cast<const TMatrixD *>(series->getCookie("IntraInterCoregTrf"));
  const int n = series->getDynScanCount();
  double sums[6] = {0, 0, 0, 0, 0, 0};
  for (int c = 1; m && c < n; ++c) {
    std::string line;
    for (int k = 0; k < 6; ++k) {
      double d = Entry(m, k, c - 1);
      if (k >= 3)
        d *= kRadToDeg;
      sums[k] += std::fabs(d);
      line += FixedText(static_cast<float>(d)) + ";";
    }
    if (lines)
      lines->Add(line);
  }
  if (summary) {
    summary[0] = summary[1] = 0.0f;
    if (m && n > 0) {
      // The divisor n counts volume 0 as unmoved: with n = 3, shifts of 1 and 2 average 1.
      summary[0] = static_cast<float>((sums[0] / n + sums[1] / n + sums[2] / n) / 3.0);
      summary[1] = static_cast<float>((sums[3] / n + sums[4] / n + sums[5] / n) / 3.0);
    }
  }
}

std::vector<double> GraphRow(WinDomainInterface *series, int row) {
  std::vector<double> out;
  if (!series)
    return out;
  const auto *m = static_cast<const TMatrixD *>(series->getCookie("IntraInterCoregTrf"));
  if (!m)
    return out;
  const int n = series->getDynScanCount();
  // Written as i + 1 < n, so 0 or 1 scans give no points.
  for (int i = 0; i + 1 < n; ++i)
    out.push_back(Entry(m, row, i) * (row >= 3 && row <= 5 ? kRadToDeg : 1.0));
  return out;
}

} // namespace aligner::detail
