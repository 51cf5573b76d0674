/*
 * Shows the distribution of a domain's region values and redraws it when the domain reports a
 * change. Values arrive through UpdateCurve, from the domain's notifications or from the window
 * links, are copied into values and turned into points by Redraw. Redraw writes only to the series
 * at currentSeries, the last one, so curves held earlier stay as they were. The window observes
 * the domain from its constructor until it closes or the domain announces its end, and the
 * pointers to the domain and owner count only for that time. Display settings come from RoiAttrib
 * when the window is built and after the options dialog.
 */
#include "regionkit/ui/THistogramForm.h"

#include "parameters/RoiAttrib.h"
#include "regionkit/ui/RoiChart.h"
#include "regionkit/ui/TImHistOptionsForm.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/StringEdit.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"
#include "utilities/ui/TUiGlobals.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace regionkit;

namespace {
// Must match the value that the owner's Dispatch maps to the closing of the histogram.
constexpr uint32_t kHistogramClosed = 0x83C0;
// The shift is done on an unsigned 64-bit one, since the aspects are a 64-bit mask and bit 31 does
// not fit a signed int.
constexpr unsigned long long Aspect(int n) { return 1ULL << n; }
// Aspect 0 ends the observation; 23 and 31 make the window fetch its values again.
constexpr unsigned long long kAspects = Aspect(0) | Aspect(23) | Aspect(31);
} // namespace

// Returns a reference to the one stored function, so a caller can replace the file dialog by
// assigning to it. An empty path means that nothing was chosen.
std::function<QString(QWidget *)> &THistogramForm::FileChooser() {
  static std::function<QString(QWidget *)> chooser = [](QWidget *parent) {
    return QFileDialog::getSaveFileName(parent, "Save ROI Pixel values", "RoiPixels.txt",
                                        "Text files (*.txt);;All files (*.*)");
  };
  return chooser;
}

THistogramForm::THistogramForm(QWidget *parent, RoiMessageTarget *owner, WinDomainInterface *domain)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint), owner(owner), domain(domain) {
  // Closing deletes the window, so whoever keeps a pointer to it needs a guarded one such as
  // QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Image Histogram");
  resize(774, 659);
  auto *box = new QVBoxLayout(this);
  auto *tools = new QHBoxLayout();
  HoldeCurveButton = new QPushButton("Hold curve", this);
  ClearCurveButton = new QPushButton("Clear curve", this);
  OptionsButton = new QPushButton("Options", this);
  CopyFigureButton = new QPushButton("Copy figure", this);
  CopyDataButton = new QPushButton("Copy data", this);
  SavePixelsButton = new QPushButton("Save pixel \nvalues", this);
  SavePixelsButton->setToolTip("Save all pixel values in selected ROI's");
  HelpButton = new QPushButton("Help", this);
  for (QPushButton *b : {HoldeCurveButton, ClearCurveButton, OptionsButton, CopyFigureButton, CopyDataButton,
                         SavePixelsButton, HelpButton})
    tools->addWidget(b);
  tools->addStretch();
  box->addLayout(tools);
  HistoChart = new RoiChart(this);
  HistoChart->SetBottomTitle("Pixel Value");
  HistoChart->SetLeftTitle("Frequency");
  box->addWidget(HistoChart, 1);
  auto *bottom = new QHBoxLayout();
  CloseButton = new QPushButton("Close", this);
  bottom->addStretch();
  bottom->addWidget(CloseButton);
  box->addLayout(bottom);

  const std::pair<QPushButton *, int> glyphs[] = {
      {OptionsButton, 53},  {HoldeCurveButton, 47}, {ClearCurveButton, 18}, {CopyFigureButton, 11},
      {CopyDataButton, 11}, {CloseButton, 8},       {SavePixelsButton, 62}, {HelpButton, 32}};
  for (const auto &[button, image] : glyphs)
    TIconManager::SetGlyph(button, image);

  // The designed first series: bars, whatever the stored chart type.
  RoiChartSeries *first = HistoChart->AddSeries("ROI #1", true);
  // Colours are 0x00BBGGRR: blue 00, green FF and red FF make yellow. It lasts until the first
  // Redraw with values, which applies currentColour.
  first->colour = first->markerColour = 0x00FFFF;
  HistoChart->Refresh(first);

  connect(HoldeCurveButton, &QPushButton::clicked, this, &THistogramForm::HoldCurveButtonClick);
  connect(ClearCurveButton, &QPushButton::clicked, this, &THistogramForm::ClearCurveButtonClick);
  connect(OptionsButton, &QPushButton::clicked, this, &THistogramForm::OptionsButtonClick);
  connect(CopyFigureButton, &QPushButton::clicked, HistoChart, &RoiChart::CopyAsImage);
  connect(CopyDataButton, &QPushButton::clicked, this, &THistogramForm::CopyData1Click);
  connect(SavePixelsButton, &QPushButton::clicked, this, &THistogramForm::SavePixelsButtonClick);
  auto help = [] { HelpSeriesdesk::getInstance()->displaySection(20, 26); };
  connect(HelpButton, &QPushButton::clicked, this, help);
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, help);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
  connect(HistoChart, &RoiChart::seriesClicked, this,
          [this](int index, int, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
            HistoChartClickSeries(index);
          });
  connect(HistoChart, &RoiChart::mouseUp, this, [this](Qt::MouseButton, QPoint) { HistoChartMouseUp(); });

  // Comes after the widgets are built, because a notification leads to Redraw, which needs the
  // chart.
  initObserver(domain);
  RoiAttrib *a = RoiAttrib::GetInstance();
  relative = a->isRelHistFreqScale;
  binCount = ClampBinCount(a->HistBinCount);
  continuous = a->isContinousHist;
  chartType = a->histChartType;
  HistoChart->SetBottomAutomatic(a->HistAutoXscale);
  HistoChart->SetLeftAutomatic(true);
  if (!a->HistAutoXscale) {
    // A stored manual range is used only if it spans something. For 50 to 50, say, the window
    // returns to automatic and corrects the attribute as well, which closeEvent then writes to
    // file with the others.
    if (a->HistXscaleMax > a->HistXscaleMin) {
      HistoChart->SetBottomRange(a->HistXscaleMin, a->HistXscaleMax);
    } else {
      HistoChart->SetBottomAutomatic(true);
      a->HistAutoXscale = true;
    }
  }
}

// Covers a window destroyed without closeEvent, for instance along with its parent. After a normal
// close it finds observable null and does nothing.
THistogramForm::~THistogramForm() { terminateObserver(); }

void THistogramForm::initObserver(WinDomainInterface *newDomain) {
  // Detaching first keeps the window from being attached twice or staying with the former domain.
  terminateObserver();
  domain = newDomain;
  observable = domain ? domain->getObservable() : nullptr;
  if (observable)
    observable->attach(this);
}

void THistogramForm::terminateObserver() {
  if (observable)
    observable->detach(this);
  // Cleared so that a second call does nothing; closeEvent, the destructor and obsUpdate may all
  // come here.
  observable = nullptr;
}

void THistogramForm::obsUpdate(Observable *source, unsigned long long aspects) {
  // Ignores sources other than the attached one and aspects outside the mask.
  if (!source || source != observable || !(aspects & kAspects))
    return;
  // Tested first: if the end of the domain comes together with a change, the domain must not be
  // asked for values any more.
  if (aspects & Aspect(0)) {
    terminateObserver();
    // The domain and its image window are going: nothing may reach them later.
    domain = nullptr;
    owner = nullptr;
    return;
  }
  UpdateFromDomain();
}

void THistogramForm::UpdateFromDomain() {
  if (domain)
    UpdateCurve(domain->getSortedRoiList());
}

void THistogramForm::UpdateCurve(RoiValueList *list) {
  if (!list)
    return;
  // The window works on its own copy, so options can redraw the curve later without the caller's
  // list.
  values = CopyValues(list);
  // With no values Redraw returns early, so the last curve stays visible rather than being
  // emptied.
  hasValues = !values.empty();
  Redraw();
}

void THistogramForm::Redraw() {
  RoiChartSeries *s = HistoChart->Series(static_cast<int>(currentSeries));
  if (!s || !hasValues)
    return;
  HistogramAxis axis;
  // The bins are worked out with the bottom axis as it stands, so its mode and range must be set
  // before drawing. The continuous form uses neither the axis nor the bin count.
  axis.automatic = HistoChart->BottomAutomatic();
  axis.min = HistoChart->BottomMin();
  axis.max = HistoChart->BottomMax();
  const std::vector<HistPoint> points =
      continuous ? ContinuousHistogram(values, relative) : BinnedHistogram(values, binCount, axis, relative);
  s->points.clear();
  for (const HistPoint &p : points)
    s->points.emplace_back(p.x, p.y);
  s->colour = s->markerColour = currentColour;
  HistoChart->Refresh(s);
  // Paints at once instead of waiting for the event loop, so the curve can keep up while a region
  // is being changed.
  HistoChart->repaint();
}

RoiChartSeries *THistogramForm::NewSeries(const QString &title) {
  // Chart type 0 means bars, with a thin outline of 1; other types are drawn as lines of width 3.
  RoiChartSeries *s = HistoChart->AddSeries(title, chartType == 0);
  s->colour = s->markerColour = currentColour;
  s->lineWidth = chartType == 0 ? 1 : 3;
  HistoChart->Refresh(s);
  return s;
}

void THistogramForm::UpdateGraphType() {
  // Bars or lines are fixed when a series is added, so a new type needs new series. Removing from
  // the end keeps the remaining indices valid. Held curves are lost, since only the current values
  // are kept.
  while (HistoChart->SeriesCount() > 0)
    HistoChart->RemoveSeries(HistoChart->SeriesCount() - 1);
  // The chart owns the series, so this pointer would dangle after their removal.
  clickedSeries = nullptr;
  currentSeries = 0;
  // 255 is 0x0000FF, red in this byte order.
  currentColour = 255;
  NewSeries("ROI #1");
  Redraw();
}

void THistogramForm::HoldCurveButtonClick() {
  // Holding means moving on: the old series is no longer written to, and a new empty one receives
  // the next values. From index 0 this goes to index 1, titled "ROI #2".
  ++currentSeries;
  const std::optional<int> colour = HistogramPaletteColour(currentSeries);
  // Once the palette has no colour for the index, the chart supplies one that no series uses.
  currentColour = colour ? *colour : HistoChart->NextFreeColour();
  NewSeries(QString::asprintf("ROI #%u", currentSeries + 1));
}

void THistogramForm::ClearCurveButtonClick() {
  // The first series stays, so there is one left to draw into.
  if (currentSeries == 0)
    return;
  // Compared before the removal, while the pointer still refers to a living series.
  if (HistoChart->Series(static_cast<int>(currentSeries)) == clickedSeries)
    clickedSeries = nullptr;
  HistoChart->RemoveSeries(static_cast<int>(currentSeries));
  --currentSeries;
  // Redraw sets the series to currentColour, so without this the earlier curve would take on the
  // removed one's colour at the next update.
  if (RoiChartSeries *s = HistoChart->Series(static_cast<int>(currentSeries)))
    currentColour = s->colour;
}

void THistogramForm::OptionsButtonClick() {
  const int before = chartType;
  TImHistOptionsForm dialog(this, HistoChart);
  if (dialog.exec() != QDialog::Accepted)
    return;
  const RoiAttrib *a = RoiAttrib::GetInstance();
  relative = a->isRelHistFreqScale;
  binCount = ClampBinCount(a->HistBinCount);
  continuous = a->isContinousHist;
  chartType = a->histChartType;
  if (chartType == before) {
    if (domain)
      UpdateCurve(domain->getSortedRoiList());
    // Needed when there is no domain or it returns no list: the new settings are then applied to
    // the values already held.
    Redraw();
  } else {
    UpdateGraphType();
  }
  HistoChart->SetLeftTitle(relative ? "Rel. Frequency" : "Frequency");
}

void THistogramForm::CopyData1Click() {
  RoiChartSeries *s = HistoChart->Series(static_cast<int>(currentSeries));
  if (!s)
    return;
  std::vector<HistPoint> points;
  // Copies the current series as drawn, without computing it again; held curves are not included.
  for (const QPointF &p : s->points)
    points.push_back({p.x(), p.y(), {}});
  StringEdit list;
  for (const std::string &line : HistogramDataLines(points, relative))
    list.add(line);
  list.copyToClipboard();
}

void THistogramForm::SavePixelsButtonClick() {
  // Nothing has been shown yet, so there is nothing to save and no file is asked for.
  if (!hasValues)
    return;
  const QString path = FileChooser()(this);
  if (path.isEmpty())
    return;
  // A fresh list when the domain has one; else the values the window shows.
  std::vector<float> fresh = domain ? CopyValues(domain->getSortedRoiList()) : std::vector<float>{};
  StringEdit list;
  for (const std::string &line : PixelValueLines(fresh.empty() ? values : fresh))
    list.add(line);
  try {
    list.saveToFile(path.toStdString());
  } catch (const std::exception &e) {
    TMessageBoxes::ShowMessage(e.what());
  }
}

void THistogramForm::HistoChartClickSeries(int index) {
  clickedSeries = HistoChart->Series(index);
  if (clickedSeries) {
    // The labels show only while the button is held; HistoChartMouseUp takes them off again.
    clickedSeries->marksVisible = true;
    HistoChart->Refresh(clickedSeries);
  }
}

void THistogramForm::HistoChartMouseUp() {
  // The series may have been removed since the press. IndexOf looks the pointer up among the
  // living series before it is used.
  if (clickedSeries && HistoChart->IndexOf(clickedSeries) >= 0) {
    clickedSeries->marksVisible = false;
    HistoChart->Refresh(clickedSeries);
  }
  clickedSeries = nullptr;
}

void THistogramForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Runs at each showing, also after the window was hidden, and draws values that came in before.
  if (RoiChartSeries *s = HistoChart->Series(0)) {
    s->title = "ROI #1";
    HistoChart->Refresh(s);
  }
  HistoChart->SetLegendVisible(true);
  Redraw();
  const RoiAttrib *a = RoiAttrib::GetInstance();
  // Restored from its icon, it stays where it was.
  if (!event->spontaneous())
    TUiGlobals::PlaceInWorkArea(this, TUiGlobals::StoredPosition(a->HistogramPosition));
}

void THistogramForm::closeEvent(QCloseEvent *event) {
  RoiAttrib *a = RoiAttrib::GetInstance();
  // Read while the window still exists; showEvent places the next histogram window from these
  // values.
  a->HistogramPosition[0] = x();
  a->HistogramPosition[1] = y();
  try {
    a->SaveToFile();
  } catch (const std::exception &e) {
    TMessageBoxes::ShowMessage(e.what());
  }
  // Detached before the owner hears of the closing, so no notification can reach a window about to
  // be deleted. A failed save above does not stop the close.
  terminateObserver();
  SendRoiMessage(owner, kHistogramClosed);
  event->accept();
}
