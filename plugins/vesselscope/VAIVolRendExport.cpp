// The VAI panel's curve and loop data as semicolon-separated lines.

#include "platform/rtl/SysUtils.h"
#include "plugins/mcshared/TwinPanelLesion.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"

#include "utilities/StringEdit.h"

#include <cstddef>

std::vector<std::string> VAIVolRendPanel::reformatForSave() const {
  const VAIPanelControls &c = controls;
  // Uses the panel's decimal sign; with semicolons between the fields, a decimal comma stays
  // unambiguous.
  auto number = [this](double v) {
    return plat::FloatToStrF(v, plat::TFloatFormat::ffGeneral, 7, 3, decimalPoint);
  };
  std::vector<std::string> lines;
  if (c.ShowLoops) {
    lines.push_back("R2_SE:;R2_GRE:;");
    for (const auto &[x, y] : c.loopPoints)
      lines.push_back(number(x) + ";" + number(y));
    return lines;
  }
  const bool fit1 = c.GvarTE1.active, echo2 = c.CurveTE2.active, fit2 = c.GvarTE2.active;
  std::string header = "Time (s):;Mean ROI (TE1):;";
  if (fit1)
    header += "Gamma var (TE1):;";
  if (echo2)
    header += "Mean ROI (TE2):;";
  if (fit2)
    header += "Gamma var (TE2):;";
  lines.push_back(header);
  const auto &raw = c.CurveTE1.points;
  const auto &fit = c.GvarTE1.points;
  const bool fitted = fit1 || fit2;
  size_t factor = 1;
  // Fitted rows per measured point: 200 fitted and 40 measured points give 5.
  if (fitted && !raw.empty())
    factor = fit.size() / raw.size();
  // A fit shorter than the measured curve divides to 0, which would make the modulo below divide
  // by zero.
  if (factor == 0)
    factor = 1;
  const size_t rows = fitted ? fit.size() : raw.size();
  // Pads a series that is shorter than the row count with zeros instead of reading past its end.
  auto y = [](const std::vector<std::pair<double, double>> &points, size_t i) {
    return i < points.size() ? points[i].second : 0.0;
  };
  size_t r = 0;
  // One row per fitted point, or per measured point without a fit. The time and measured values
  // repeat within an interval: with a factor of 5, rows 0 to 4 show measured point 0, and r moves
  // on after the fifth.
  for (size_t k = 0; k < rows && r < raw.size(); ++k) {
    std::string row = number(raw[r].first) + ";" + number(raw[r].second) + ";";
    if (fit1)
      row += number(y(fit, k)) + ";";
    if (echo2)
      row += number(y(c.CurveTE2.points, r)) + ";";
    if (fit2)
      row += number(y(c.GvarTE2.points, k));
    lines.push_back(row);
    if ((k + 1) % factor == 0)
      ++r;
  }
  return lines;
}

void VAIVolRendPanel::CopyDataBitBtnClick() { TwinCopyLines(reformatForSave()); }

void VAIVolRendPanel::CopyCurvesBitBtnClick() {
  if (copyIntensityChart)
    copyIntensityChart();
}
