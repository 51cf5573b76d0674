#pragma once
// The "Lesion stats" handlers the analysis panels over a multi-channel
// domain (Layerblend's and Vesselscope's) share: the statistics edits, the
// histogram of the lesion's voxel values, the page's buttons and the lines
// of its copy buttons. Header only; each panel instantiates TwinPanelLesion
// over its own class and its settings singleton (the histogram settings
// histBinCount, histRelFreq, histContinuous, histUsePalColors,
// histAutoXscale, histXscaleMin and histXscaleMax).
//
// The panel gives `controls` (by their control names), fMCDomain,
// decimalPoint, histChart and getPaletteAsTColor.

#include "platform/rtl/SysUtils.h"
#include "plugins/mcshared/MCPanelNumbers.h"
#include "plugins/mcshared/PanelFileDialog.h"
#include "plugins/mcshared/TwinLesionHistogram.h"
#include "regionkit/ROIstruct.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/StringEdit.h"

#include <cstddef>
#include <initializer_list>
#include <list>
#include <string>
#include <vector>

// General notation as the copy buttons write their numbers.
inline std::string TwinGeneral(double v, int precision, int digits, char point) {
  return plat::FloatToStrF(v, plat::TFloatFormat::ffGeneral, precision, digits, point);
}

// The texts joined by ';', without a separator at the end.
inline std::string TwinJoined(std::initializer_list<const std::string *> texts) {
  std::string line;
  bool first = true;
  for (const std::string *t : texts) {
    if (!first)
      line += ';';
    line += *t;
    first = false;
  }
  return line;
}

// The lines onto the clipboard.
inline void TwinCopyLines(const std::vector<std::string> &lines) {
  StringEdit list;
  for (const std::string &l : lines)
    list.add(l);
  list.copyToClipboard();
}

template <class Panel, class Settings> struct TwinPanelLesion {
  // The statistics edits from the domain's lesion statistics; false when
  // there are none.
  static bool writeLesionStats(Panel &p) {
    const ROIstruct *r = p.fMCDomain->getLesionStats();
    if (!r)
      return false;
    auto &c = p.controls;
    const int d = c.LesionDecimals;
    const char point = p.decimalPoint;
    c.LesionMeanText = PanelFixed(r->mean, d, point);
    c.LesionMedianText = PanelFixed(r->median, d, point);
    c.LesionSDText = PanelFixed(r->sd, d, point);
    c.LesionMaxText = PanelFixed(r->max, d, point);
    c.LesionMinText = PanelFixed(r->min, d, point);
    c.LesionSkewnessText = PanelFixed(r->skewness, d, point);
    c.LesionKurtosisText = PanelFixed(r->kurtosis, d, point);
    c.LesionVoxelCountText = std::to_string(r->count);
    return true;
  }

  // The bars of the domain's voxel values; an empty list or one repeated
  // value leaves the chart empty.
  static void updateLesionHistogram(Panel &p, const Settings &settings) {
    std::list<double> *values = p.fMCDomain->getRoiPxls();
    if (!values)
      return;
    auto &c = p.controls;
    c.histBars.clear();
    if (p.histChart)
      p.histChart->Redraw();
    if (values->empty())
      return;
    SortVoxelValues(*values);
    LesionHistogramSettings shape;
    shape.bins = settings.histBinCount;
    shape.relative = settings.histRelFreq;
    shape.perValue = settings.histContinuous;
    shape.usePalette = settings.histUsePalColors;
    shape.decimalPoint = p.decimalPoint;
    if (p.histChart) {
      p.histChart->SetBottomAutomatic(settings.histAutoXscale);
      p.histChart->SetLeftAutomatic(true);
      shape.manualRange = !p.histChart->BottomAutomatic();
      shape.axisMin = p.histChart->BottomMin();
      shape.axisMax = p.histChart->BottomMax();
    } else {
      shape.manualRange = !settings.histAutoXscale;
      shape.axisMin = settings.histXscaleMin;
      shape.axisMax = settings.histXscaleMax;
    }
    // Red bars need no palette.
    const std::vector<int> palette =
        shape.usePalette ? Panel::getPaletteAsTColor(p.fMCDomain->getOvlPaletteType()) : std::vector<int>{};
    c.histBars = LesionHistogramBars(*values, shape, palette);
    if (p.histChart)
      p.histChart->Redraw();
  }

  static void UpdateLesionStatsBitBtnClick(Panel &p, Settings &settings) {
    if (p.histChart) {
      p.histChart->SetBottomAutomatic(true);
      p.histChart->SetLeftAutomatic(true);
    }
    settings.histAutoXscale = true;
    p.fMCDomain->updateLesionStats(p.controls.LesionStatsIPDataIndex);
  }

  static void UpdateLesionStatsActionUpdate(Panel &p) {
    auto &c = p.controls;
    c.UpdateLesionStatsEnabled = !c.LesionStatsIPDataItems.empty();
    c.StatsScopeMaskEnabled = p.fMCDomain->getResampledLesionMask() != nullptr;
    c.ShowHistEnabled = c.UpdateLesionStatsEnabled;
  }

  static void ShowHistBitBtnClick(Panel &p) {
    auto &c = p.controls;
    c.HistPanelVisible = !c.HistPanelVisible;
    c.ShowHistCaption = c.HistPanelVisible ? "Hide histogram" : "Show histogram";
    c.ShowHistGlyph = c.HistPanelVisible ? 0 : 1;
  }

  static std::vector<std::string> lesionStatsLines(const Panel &p) {
    const auto &c = p.controls;
    const int i = c.LesionStatsIPDataIndex;
    const std::string map =
        i >= 0 && static_cast<size_t>(i) < c.LesionStatsIPDataItems.size() ? c.LesionStatsIPDataItems[i] : "";
    return {"------------- Parametric map name: " + map + " -------------------",
            "Mean;Median;SD;Max;Min;Skewness;Kurtosis;#pixels",
            TwinJoined({&c.LesionMeanText, &c.LesionMedianText, &c.LesionSDText, &c.LesionMaxText,
                        &c.LesionMinText, &c.LesionSkewnessText, &c.LesionKurtosisText,
                        &c.LesionVoxelCountText})};
  }

  // "Save": the voxel values, sorted in the domain's list, one a line, into
  // the file the panel's dialog gives.
  static void SavePxlBitBtnClick(Panel &p) {
    std::list<double> *values = p.fMCDomain->getRoiPxls();
    if (!values) {
      showGeneralMessage(itInformation, dtOK, "Velmorane", "No pixel data found!");
      return;
    }
    SortVoxelValues(*values);
    std::string path;
    const PanelFileDialog request{true, "Save Lesion Pixel values", "Text files|.txt|All files|.*", ".txt",
                                  "LesionPixels"};
    if (!p.fileDialog || !p.fileDialog(request, path))
      return;
    StringEdit list;
    for (double v : *values)
      list.add(TwinGeneral(v, 7, 6, p.decimalPoint));
    list.saveToFile(path);
  }

  static std::vector<std::string> histDataLines(const Panel &p, const Settings &settings) {
    const bool relative = settings.histRelFreq;
    const char point = p.decimalPoint;
    std::vector<std::string> lines;
    lines.reserve(p.controls.histBars.size());
    for (const HistBar &b : p.controls.histBars)
      lines.push_back(TwinGeneral(b.x, 7, 6, point) + ";" +
                      (relative ? TwinGeneral(b.y, 7, 7, point) : TwinGeneral(b.y, 6, 2, point)));
    return lines;
  }
};
