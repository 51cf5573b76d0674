#pragma once
// What the analysis frames over a multi-channel domain (Layerblend's and
// Vesselscope's) show for their panels: the file dialog of a panel's
// request, the histogram options dialog over the plug-in's settings, the
// lesion histogram's chart, and the button glyphs from the shared icon list.

#include "platform/rtl/Exception.h"
#include "plugins/mcshared/PanelFileDialog.h"
#include "plugins/mcshared/TwinLesionHistogram.h"
#include "regionkit/ui/RoiChart.h"
#include "regionkit/ui/TImHistOptionsForm.h"
#include "utilities/ui/TIconManager.h"

#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QStringList>

#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// "Name|pattern|..." as Qt's filter list; ".txt" stands for "*.txt".
inline QString TwinFilterOf(const std::string &filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1].trimmed();
    if (pattern.startsWith('.'))
      pattern.prepend('*');
    if (pattern == "*.*")
      pattern = "*";
    const QString name = parts[i].trimmed();
    out << (name.contains('(') ? name : name + " (" + pattern + ")");
  }
  return out.join(";;");
}

// The panel's file dialog; false when cancelled.
inline bool TwinFileDialog(QWidget *owner, const PanelFileDialog &request, std::string &path) {
  QFileDialog dialog(owner, QString::fromStdString(request.title), QString(), TwinFilterOf(request.filter));
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt).remove(0, 1));
  dialog.selectFile(QString::fromStdString(request.fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  path = dialog.selectedFiles().first().toStdString();
  return true;
}

// "MultiChannel Histogram Options" over the histogram settings of the
// plug-in's settings singleton, modal on the frame's histogram chart.
template <class Settings> void TwinHistOptionsDialog(QWidget *owner, RoiChart *chart, Settings &a) {
  HistOptionsSettings settings;
  settings.binCount = &a.histBinCount;
  settings.continuous = &a.histContinuous;
  settings.autoX = &a.histAutoXscale;
  settings.relFreq = &a.histRelFreq;
  settings.xMax = &a.histXscaleMax;
  settings.xMin = &a.histXscaleMin;
  TImHistOptionsForm form(owner, chart, "MultiChannel Histogram Options", settings);
  form.exec();
}

// One picture of the shared icon list and the buttons that show it.
struct TwinGlyph {
  int icon;
  std::vector<QPushButton *> buttons;
};

// The frame's glyph list in the given order: each picture is kept in
// `bitmaps` and set on its buttons.
inline void TwinCreateGlyphs(std::initializer_list<TwinGlyph> glyphs,
                             std::vector<std::unique_ptr<QImage>> &bitmaps) {
  for (const TwinGlyph &g : glyphs) {
    auto bitmap = std::make_unique<QImage>();
    try {
      TIconManager::GetInstance()->GetBitmap(TIconManager::elPlain, g.icon, *bitmap);
    } catch (const plat::Exception &) {
      // The program loads the pictures at start; without them the buttons show text only.
    }
    for (QPushButton *b : g.buttons)
      TIconManager::SetGlyph(b, g.icon);
    bitmaps.push_back(std::move(bitmap));
  }
}

// The lesion histogram of a panel's controls: each palette colour in a bar
// series of its own, all of the histogram's spacing, so that every bar keeps
// its colour.
template <class Controls> class TwinFrameHistChart : public TwinHistChart {
public:
  TwinFrameHistChart(RoiChart *chart, const Controls &controls) : chart(chart), c(controls) {}
  void Redraw() override {
    while (chart->SeriesCount() > 0)
      chart->RemoveSeries(chart->SeriesCount() - 1);
    const std::vector<HistBar> &bars = c.histBars;
    const double spacing = bars.size() > 1 ? std::fabs(bars[1].x - bars[0].x) : 1.0;
    std::map<int, RoiChartSeries *> byColour;
    for (const HistBar &b : bars) {
      RoiChartSeries *&s = byColour[b.colour];
      if (!s) {
        s = chart->AddSeries("Current ROI", true);
        s->colour = b.colour;
        s->barSpacing = spacing;
        s->inLegend = false;
      }
      s->points.emplace_back(b.x, b.y);
    }
    chart->RefreshAll();
  }
  bool BottomAutomatic() const override { return chart->BottomAutomatic(); }
  void SetBottomAutomatic(bool on) override { chart->SetBottomAutomatic(on); }
  void SetLeftAutomatic(bool on) override { chart->SetLeftAutomatic(on); }
  double BottomMin() const override { return chart->BottomMin(); }
  double BottomMax() const override { return chart->BottomMax(); }

private:
  RoiChart *chart;
  const Controls &c;
};
