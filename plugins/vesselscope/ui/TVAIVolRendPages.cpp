// The VAI panel widget's pages beside the processing and the lesion
// editing: "Display options", "Overlay", "ROI stats" (TwinRoiPages'), the
// charts and settings of "Dynamic ROI analysis" and "Lesion stats", with the
// chart adapters the panel's curve and histogram handlers draw through.

#include "plugins/vesselscope/ui/TVAIVolRendFrame.h"

#include "plugins/mcshared/ui/TwinFormParts.h"
#include "plugins/vesselscope/ui/TVAIVolRendCharts.h"
#include "regionkit/ui/RoiChart.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Builds the widgets of the display, overlay and chart pages and the lesion statistics, ties their
// signals to VAIVolRendPanel handlers, and copies state between the widgets and fPanel->controls.
// The Build methods must run first, since the connecting, gathering and scattering code
// dereferences the widget pointers they set. A user action goes through Run to a handler that
// takes no arguments, so values travel in the controls: GatherPages writes them from the widgets,
// ScatterPages writes them back. Curves and histogram bars take another way, through the two chart
// adapters and the callbacks handed to fPanel.
QString Q(const std::string &s) { return QString::fromStdString(s); }

// Makes an edit that shows a result but takes no typing. The parent owns it, and the name becomes
// its object name, by which the widget tree can be searched.
QLineEdit *ReadOnly(QWidget *parent, const char *name) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  return e;
}

} // namespace

using twin_form::Named;

// Fills three pages whose layouts already exist. The casts to QVBoxLayout are unchecked, so each
// page must arrive with a layout of that type, and CoregPanel must exist with a layout too,
// because the shift group is placed there and not on the view page.
void TVAIVolRendFrame::BuildDisplayPages(QWidget *view, QWidget *overlay, QWidget *stats) {
  // Display options: window levels, links, interpolation and the overlay shift.
  auto *v = static_cast<QVBoxLayout *>(view->layout());
  auto *levels = new QGroupBox("Window level / width", view);
  auto *form = new QFormLayout(levels);
  auto spin = [](QWidget *parent, const char *name) {
    auto *e = Named(new QSpinBox(parent), name);
    // A QSpinBox starts with the range 0 to 99 and clamps setValue to it, so a level of 1200 would
    // become 99. This range holds the signed and the unsigned 16-bit values.
    e->setRange(-32768, 65535);
    return e;
  };
  MPRwMaxSpinEdit = spin(levels, "MPRwMaxSpinEdit");
  MPRwMinSpinEdit = spin(levels, "MPRwMinSpinEdit");
  FwMaxSpinEdit = spin(levels, "FwMaxSpinEdit");
  FwMinSpinEdit = spin(levels, "FwMinSpinEdit");
  MPRWinLevelResetBitBtn = Named(new QPushButton("Reset", levels), "MPRWinLevelResetBitBtn");
  FuncWinLevelWidthBitBtn = Named(new QPushButton("Reset", levels), "FuncWinLevelWidthBitBtn");
  form->addRow("Struct max:", MPRwMaxSpinEdit);
  form->addRow("Struct min:", MPRwMinSpinEdit);
  form->addRow(MPRWinLevelResetBitBtn);
  form->addRow("Func max:", FwMaxSpinEdit);
  form->addRow("Func min:", FwMinSpinEdit);
  form->addRow(FuncWinLevelWidthBitBtn);
  // The domain starts with both links and spline interpolation on.
  LinkLWCheckBox = Named(new QCheckBox("Link window settings", levels), "LinkLWCheckBox");
  LinkZoomCheckBox = Named(new QCheckBox("Link zoom", levels), "LinkZoomCheckBox");
  // The two radio buttons share the parent "levels", so Qt makes them exclude each other without a
  // button group. Another radio button put under this parent would join the same choice.
  MPRIntplOn = Named(new QRadioButton("Cubic spline", levels), "MPRIntplOn");
  MPRIntplOff = Named(new QRadioButton("Nearest neighbour", levels), "MPRIntplOff");
  LinkLWCheckBox->setChecked(true);
  LinkZoomCheckBox->setChecked(true);
  MPRIntplOn->setChecked(true);
  VolRendButton = Named(new QPushButton("Launch vol render window", levels), "VolRendButton");
  for (QWidget *w : std::initializer_list<QWidget *>{LinkLWCheckBox, LinkZoomCheckBox, MPRIntplOn,
                                                     MPRIntplOff, VolRendButton})
    form->addRow(w);
  // Index 0 puts the group above whatever the page's layout already holds.
  v->insertWidget(0, levels);
  auto *shift = new QGroupBox("Overlay shift", CoregPanel);
  auto *s = new QFormLayout(shift);
  auto move = [&](const char *name) {
    auto *e = Named(new QDoubleSpinBox(shift), name);
    // The default range starts at 0 and would turn a negative shift into 0. With two decimals
    // setValue also rounds: a shift of 1.236 is held as 1.24, and that is what GatherPages reads
    // back.
    e->setRange(-500, 500);
    e->setDecimals(2);
    return e;
  };
  XTransSpinEdit = move("XTransSpinEdit");
  YTransSpinEdit = move("YTransSpinEdit");
  ZTransSpinEdit = move("ZTransSpinEdit");
  CoregResetBitBtn = Named(new QPushButton("Reset", shift), "CoregResetBitBtn");
  s->addRow("X:", XTransSpinEdit);
  s->addRow("Y:", YTransSpinEdit);
  s->addRow("Z:", ZTransSpinEdit);
  s->addRow(CoregResetBitBtn);
  CoregPanel->layout()->addWidget(shift);

  // Overlay.
  auto *o = static_cast<QVBoxLayout *>(overlay->layout());
  auto *ovl = new QGroupBox("Overlay", overlay);
  auto *of = new QFormLayout(ovl);
  ToggleOvlBitBtn = Named(new QPushButton("Show overlay", ovl), "ToggleOvlBitBtn");
  // A click flips the button's checked state by itself; ScatterPages then sets state, enabling and
  // caption from the controls, so the controls have the last word.
  ToggleOvlBitBtn->setCheckable(true);
  CurrentOvlNameLabel = Named(new QLabel(ovl), "CurrentOvlNameLabel");
  PalComboBox = Named(new QComboBox(ovl), "PalComboBox");
  // The order matters: PalIndex in the controls is the position in this list, so "Jet" is 2. Put
  // new entries at the end, or the stored index picks another palette.
  PalComboBox->addItems({"Hot", "Perfusion", "Jet", "Flow"});
  OvlWinMinMaxTrackBar = Named(new QSlider(Qt::Horizontal, ovl), "OvlWinMinMaxTrackBar");
  OvlWinMinMaxTrackBar->setRange(0, 255);
  CurrentOvlWinLWLabel = Named(new QLabel(ovl), "CurrentOvlWinLWLabel");
  ovlWMaxSpinEdit = Named(new QDoubleSpinBox(ovl), "ovlWMaxSpinEdit");
  ovlWMinSpinEdit = Named(new QDoubleSpinBox(ovl), "ovlWMinSpinEdit");
  for (QDoubleSpinBox *e : {ovlWMaxSpinEdit, ovlWMinSpinEdit}) {
    // Without the wide range the default maximum of 99.99 would clamp larger map values. Three
    // decimals also limit what can be held: 0.0004 becomes 0.
    e->setRange(-1e9, 1e9);
    e->setDecimals(3);
  }
  OvlWinLevelResetBitBtn = Named(new QPushButton("Reset", ovl), "OvlWinLevelResetBitBtn");
  OvlOpacityTrackBar = Named(new QSlider(Qt::Horizontal, ovl), "OvlOpacityTrackBar");
  OvlOpacityTrackBar->setRange(0, 100);
  // ConnectPages gives this box, the percentile and the negative-value box no handler of their
  // own. Changing them starts nothing at once; GatherPages picks them up, and the "Update" button
  // is the one with a handler.
  ExcludeAboveCheckBox = Named(new QCheckBox("Exclude above percentile:", ovl), "ExcludeAboveCheckBox");
  OvlPxCutoffSpinEdit = Named(new QSpinBox(ovl), "OvlPxCutoffSpinEdit");
  OvlPxCutoffSpinEdit->setRange(1, 100);
  ExclNegCheckBox = Named(new QCheckBox("Exclude negative values", ovl), "ExclNegCheckBox");
  UpdatePxScaleBitBtn = Named(new QPushButton("Update", ovl), "UpdatePxScaleBitBtn");
  OvlPxValEdit = ReadOnly(ovl, "OvlPxValEdit");
  ToggleMaskBtn = Named(new QPushButton("Show lesion mask", ovl), "ToggleMaskBtn");
  ToggleMaskBtn->setToolTip("Show/hide lesion mask <Ctrl+M>");
  of->addRow(ToggleOvlBitBtn, CurrentOvlNameLabel);
  of->addRow("Palette:", PalComboBox);
  of->addRow("Window:", OvlWinMinMaxTrackBar);
  of->addRow("Level / width:", CurrentOvlWinLWLabel);
  of->addRow("Max:", ovlWMaxSpinEdit);
  of->addRow("Min:", ovlWMinSpinEdit);
  of->addRow(OvlWinLevelResetBitBtn);
  of->addRow("Opacity:", OvlOpacityTrackBar);
  of->addRow(ExcludeAboveCheckBox, OvlPxCutoffSpinEdit);
  of->addRow(ExclNegCheckBox);
  of->addRow(UpdatePxScaleBitBtn);
  of->addRow("Pixel value:", OvlPxValEdit);
  of->addRow(ToggleMaskBtn);
  o->addWidget(ovl);
  // The stretch takes the spare height, so the group keeps its size at the top of the page.
  o->addStretch();

  // ROI stats.
  TwinRoiPages::BuildRoiStatsPage(stats, static_cast<QVBoxLayout *>(stats->layout()));
}

// Needs fPanel, and a ChartPanel without a layout whose parent page has a QVBoxLayout. The charts
// come first, then the controls, and only then the adapters, which are built on the finished chart
// widgets.
void TVAIVolRendFrame::BuildChartPages(QWidget *lesionStats) {
  // Dynamic ROI analysis: the two charts over the same area, the display
  // choice and the settings panel below them.
  auto *chartLayout = new QVBoxLayout(ChartPanel);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  ROIIntensityChart =
      Named(TwinIntensityChart(ChartPanel, "ROI Intensity curves", "Change in R2/R2* (sec^-1)"),
            "ROIIntensityChart");
  // TwinIntensityChart hands back a chart that already has the marker as series 0, so these four
  // become series 1 to 4. GatherPages relies on that order, so a series added between them would
  // shift the visibility flags onto the wrong curves.
  RoiChartSeries *te1 = ROIIntensityChart->AddSeries("TE#1");
  // Colours hold red in the lowest byte, then green, then blue. This number is 0x80FFFF, a pale
  // yellow, and 0x00FFFF further down is full yellow, not cyan.
  te1->colour = 8454143;
  RoiChartSeries *te2 = ROIIntensityChart->AddSeries("TE#2");
  te2->colour = 14530722;
  RoiChartSeries *fit1 = ROIIntensityChart->AddSeries("g-var (TE#1)");
  RoiChartSeries *fit2 = ROIIntensityChart->AddSeries("g-var (TE#2)");
  // Small circles, yellow and white-edged.
  fit1->colour = fit1->markerColour = 0x00FFFF;
  fit2->colour = fit2->markerColour = 0xFFFFFF;
  for (RoiChartSeries *f : {fit1, fit2}) {
    f->markersVisible = true;
    f->markerStyle = 1;
    f->penStyle = 2;
    f->lineWidth = 1;
  }
  // The styles above are set straight on the series' fields, so the refresh comes after the last
  // of them.
  ROIIntensityChart->RefreshAll();
  ROIIntensityChart->setMinimumHeight(320);
  HysteresisChart = Named(new RoiChart(ChartPanel), "HysteresisChart");
  HysteresisChart->SetTitle("SE-GRE hysteresis");
  HysteresisChart->SetBottomTitle("SE- delR2^3/2 (s^-3/2)");
  HysteresisChart->SetLeftTitle("GRE-delR2* (s^-1)");
  TwinBlackChart(HysteresisChart);
  // This must stay series 0 of the hysteresis chart: DrawLoop refills it and keeps its style, and
  // removes each series after it.
  RoiChartSeries *points = HysteresisChart->AddSeries("SE-GRE");
  points->colour = points->markerColour = 0x00FFFF;
  points->markersVisible = true;
  points->lineWidth = 0;
  HysteresisChart->RefreshAll();
  // The same minimum height as the intensity chart, so that switching between the two asks the
  // page for the same room.
  HysteresisChart->setMinimumHeight(320);
  // Starts hidden to agree with ShowTICRadioButton, which is checked below. Later ScatterPages
  // sets the visibility of both charts from the controls.
  HysteresisChart->setVisible(false);
  chartLayout->addWidget(ROIIntensityChart);
  chartLayout->addWidget(HysteresisChart);
  auto *choice = new QHBoxLayout;
  choice->addWidget(new QLabel("Display:", ChartPanel));
  // Both display buttons have ChartPanel as parent, which makes them exclusive. Radio buttons for
  // another choice need another parent or a button group.
  ShowTICRadioButton = Named(new QRadioButton("Dynamic R2 curves", ChartPanel), "ShowTICRadioButton");
  ShowTICRadioButton->setChecked(true);
  ShowLoopsRadioButton = Named(new QRadioButton("Hysteresis curves", ChartPanel), "ShowLoopsRadioButton");
  choice->addWidget(ShowTICRadioButton);
  choice->addWidget(ShowLoopsRadioButton);
  chartLayout->addLayout(choice);
  auto *buttons = new QHBoxLayout;
  CopyCurvesBitBtn = Named(new QPushButton("Copy chart", ChartPanel), "CopyCurvesBitBtn");
  CopyDataBitBtn = Named(new QPushButton("Copy data", ChartPanel), "CopyDataBitBtn");
  SetAsAIFBitBtn = Named(new QPushButton("Set as AIF", ChartPanel), "SetAsAIFBitBtn");
  ShowLesionMaskCurveBitBtn =
      Named(new QPushButton("Show lesion TIC", ChartPanel), "ShowLesionMaskCurveBitBtn");
  for (QPushButton *b : {CopyCurvesBitBtn, CopyDataBitBtn, SetAsAIFBitBtn, ShowLesionMaskCurveBitBtn})
    buttons->addWidget(b);
  chartLayout->addLayout(buttons);
  // Below the intensity chart, and hidden with it: the axis range, the
  // curves' corrections and the marker's choice with the two edits it fills.
  DynSettingsPanel = Named(new QFrame(ChartPanel), "DynSettingsPanel");
  auto *ds = new QVBoxLayout(DynSettingsPanel);
  BuildFixYaxisRow(DynSettingsPanel, ds);
  LeakageCorrCheckBox =
      Named(new QCheckBox("Apply leakage correction", DynSettingsPanel), "LeakageCorrCheckBox");
  LeakageCorrCheckBox->setChecked(true);
  ds->addWidget(LeakageCorrCheckBox);
  // Runs from 1 to 6, starts at 3 and shows one decimal.
  UpscaleFactSpinEdit = Named(twin_form::DSpin(DynSettingsPanel, 1, 6, 3, 1, 1), "UpscaleFactSpinEdit");
  twin_form::Labelled(twin_form::Row(ds), DynSettingsPanel, "Temp res upscale factor:", UpscaleFactSpinEdit);
  BuildMarkerChoice(DynSettingsPanel, ds, {"Baseline max", "Analysis limit (Exclude after)"});
  QHBoxLayout *limits = twin_form::Row(ds);
  // Both edits start empty and get their text from ScatterPages. GatherPages passes the text on
  // unparsed, so an empty edit reaches the panel as an empty string, not as 0.
  baselineMaxEdit = Named(twin_form::Digits(DynSettingsPanel, QString()), "baselineMaxEdit");
  LastImgEdit = Named(twin_form::Digits(DynSettingsPanel, QString()), "LastImgEdit");
  twin_form::Labelled(limits, DynSettingsPanel, "Baseline max: ", baselineMaxEdit);
  twin_form::Labelled(limits, DynSettingsPanel, "Exclude after:", LastImgEdit);
  limits->addStretch();
  chartLayout->addWidget(DynSettingsPanel);
  // The cursor region's size, on the page: it sets the region the
  // statistics read too.
  auto *dyn = static_cast<QVBoxLayout *>(ChartPanel->parentWidget()->layout());
  // The row goes into the layout of ChartPanel's parent, so it stays in view when ChartPanel is
  // hidden.
  BuildRoiSizeRow(ChartPanel->parentWidget(), dyn);
  dyn->addStretch();
  // The frame owns the adapter and fPanel gets a bare pointer to it. If the adapter is ever
  // replaced, fPanel->chart has to be set again, or it points to a destroyed object.
  fCurveChart = std::make_unique<CurveChart>(ROIIntensityChart, fPanel->controls);
  fPanel->chart = fCurveChart.get();
  BuildLesionStatsPage(lesionStats);
}

// Lesion stats: the statistics and the histogram.
void TVAIVolRendFrame::BuildLesionStatsPage(QWidget *lesionStats) {
  auto *ls = static_cast<QVBoxLayout *>(lesionStats->layout());
  // Made without a parent; ls->addLayout below takes ownership. The widgets in it name lesionStats
  // as their parent themselves.
  auto *top = new QFormLayout;
  // Left empty here, since ScatterPages fills it from the controls' item list. Until then its
  // index is -1.
  LesionStatsIPDataComboBox = Named(new QComboBox(lesionStats), "LesionStatsIPDataComboBox");
  top->addRow("Parameter map:", LesionStatsIPDataComboBox);
  auto *scope = new QHBoxLayout;
  // The three scope buttons exclude each other through their common parent. GatherPages does not
  // read them; the choice reaches the panel through their click handlers.
  StatsScopeAllRadioButton = Named(new QRadioButton("All", lesionStats), "StatsScopeAllRadioButton");
  StatsScopeVOIRadioButton = Named(new QRadioButton("VOI", lesionStats), "StatsScopeVOIRadioButton");
  StatsScopeMaskRadioButton = Named(new QRadioButton("Mask", lesionStats), "StatsScopeMaskRadioButton");
  StatsScopeAllRadioButton->setChecked(true);
  for (QRadioButton *b : {StatsScopeAllRadioButton, StatsScopeVOIRadioButton, StatsScopeMaskRadioButton})
    scope->addWidget(b);
  top->addRow("VOI scope:", scope);
  UpdateLesionStatsBitBtn = Named(new QPushButton("Update", lesionStats), "UpdateLesionStatsBitBtn");
  UpdateLesionStatsBitBtn->setToolTip("Update Lesion ROI stats");
  // It shows the target VOI action's state; its click leaves segmentation first.
  SetTargetVOI2SpeedButton =
      Named(new QPushButton("Set target VOI", lesionStats), "SetTargetVOI2SpeedButton");
  SetTargetVOI2SpeedButton->setToolTip("Set target volume of interest");
  // Checkable so that it can show a state: ScatterPages sets it from TargetVOIChecked, whatever
  // the click itself did to it.
  SetTargetVOI2SpeedButton->setCheckable(true);
  top->addRow(UpdateLesionStatsBitBtn, SetTargetVOI2SpeedButton);
  ls->addLayout(top);
  auto *group = new QGroupBox("ROI Stats: ", lesionStats);
  auto *gf = new QFormLayout(group);
  // The table holds the addresses of the member pointers, so that the loop can create each edit
  // and store it in its member. A new statistic needs a row here and one in the ScatterPages
  // table.
  const std::pair<QLineEdit **, const char *> edits[] = {
      {&LesionMeanEdit, "Mean"},   {&LesionMedianEdit, "Median"}, {&LesionSDEdit, "SD"},
      {&LesionMaxEdit, "Max"},     {&LesionMinEdit, "Min"},       {&SkewnessEdit, "Skewness"},
      {&KurtosisEdit, "Kurtosis"}, {&VoxelCountEdit, "# voxels"}};
  // The caption serves twice, as the row's label and as the edit's object name. Rewording a
  // caption therefore also renames the widget.
  for (const auto &[edit, caption] : edits) {
    *edit = ReadOnly(group, caption);
    gf->addRow(caption, *edit);
  }
  SkewnessEdit->setToolTip("Distr assymetry (0=symmetric)");
  KurtosisEdit->setToolTip("Excess Kurtosis (=0 for normal distr)");
  DecimalsSpinEdit = Named(new QSpinBox(group), "DecimalsSpinEdit");
  DecimalsSpinEdit->setRange(0, 8);
  // The value is set after the range and before ConnectPages can have attached a handler, so it
  // starts no recalculation.
  DecimalsSpinEdit->setValue(1);
  gf->addRow("Number of decimals:", DecimalsSpinEdit);
  ExclZeroValPxCheckBox = Named(new QCheckBox("Exclude zero-value pixels", group), "ExclZeroValPxCheckBox");
  ExclZeroValPxCheckBox->setToolTip("Exclude zero-value voxels from analysis");
  ExclZeroValPxCheckBox->setChecked(true);
  gf->addRow(ExclZeroValPxCheckBox);
  CopyLesionStatsButton = Named(new QPushButton("Copy stats >>", group), "CopyLesionStatsButton");
  ShowHistBitBtn = Named(new QPushButton("Show histogram", group), "ShowHistBitBtn");
  gf->addRow(CopyLesionStatsButton, ShowHistBitBtn);
  ls->addWidget(group);
  HistPanel = Named(new QFrame(lesionStats), "HistPanel");
  auto *hist = new QVBoxLayout(HistPanel);
  auto *hb = new QHBoxLayout;
  CopyHistBtn = Named(new QPushButton("Copy figure", HistPanel), "CopyHistBtn");
  CopyHistDataBitBtn = Named(new QPushButton("Copy data", HistPanel), "CopyHistDataBitBtn");
  SavePxlBitBtn = Named(new QPushButton("Save", HistPanel), "SavePxlBitBtn");
  HistOptionsBitBtn = Named(new QPushButton("Options", HistPanel), "HistOptionsBitBtn");
  for (QPushButton *b : {CopyHistBtn, CopyHistDataBitBtn, SavePxlBitBtn, HistOptionsBitBtn})
    hb->addWidget(b);
  hist->addLayout(hb);
  fHistoChart = Named(TwinLesionHistogramChart(HistPanel), "fHistoChart");
  hist->addWidget(fHistoChart);
  // Hidden until the controls say otherwise. GatherPages reads this state back into
  // HistPanelVisible.
  HistPanel->setVisible(false);
  ls->addWidget(HistPanel);
  ls->addStretch();
  // Same ownership as the curve adapter: the frame keeps the object, the panel borrows the
  // pointer.
  fHistChart = std::make_unique<HistChart>(fHistoChart, fPanel->controls);
  fPanel->histChart = fHistChart.get();
  // The callbacks let the panel logic reach the charts without knowing the widgets. They capture
  // the frame itself, so they may be called only while it lives.
  fPanel->loopChanged = [this] { DrawLoop(); };
  // This copies the intensity chart whichever of the two charts is showing.
  fPanel->copyIntensityChart = [this] { ROIIntensityChart->CopyAsImage(); };
}

// The loop's points, and one two-point series an arrow (out of the legend).
void TVAIVolRendFrame::DrawLoop() {
  const VAIPanelControls &c = fPanel->controls;
  // Removing from the end keeps the remaining indices valid. After a loop with two arrows the
  // count is 3: series 2 goes, then series 1, and series 0 stays with its style.
  while (HysteresisChart->SeriesCount() > 1)
    HysteresisChart->RemoveSeries(HysteresisChart->SeriesCount() - 1);
  TwinPutSeries(HysteresisChart, 0, c.loopPoints);
  for (const VAIPanelControls::Arrow &a : c.loopArrows) {
    RoiChartSeries *s = HysteresisChart->AddSeries("arrows");
    s->inLegend = false;
    s->colour = a.colour;
    s->lineWidth = 1;
    // The arrow {1, 2, 8, 5, 0x008000} becomes a green line from (1, 2) to (8, 5).
    s->points = {QPointF(a.x0, a.y0), QPointF(a.x1, a.y1)};
  }
  // One refresh after the last arrow, so the chart is not refreshed in a half-built state.
  HysteresisChart->RefreshAll();
}

// Attaches the handlers, and must be called once, after the pages are built: a second call would
// connect each signal again and run its handler twice. The frame is the context object of these
// connections, so Qt drops them when it goes.
void TVAIVolRendFrame::ConnectPages() {
  // Turns a panel method into a slot. The slot takes no arguments, which Qt allows for signals
  // that carry some, so one helper serves clicked(bool) and valueChanged(int) alike. The method
  // pointer is captured by value because the slot outlives this call.
  auto on = [this](void (VAIVolRendPanel::*handler)()) {
    return [this, handler] { Run([this, handler] { (fPanel.get()->*handler)(); }); };
  };
  // Uses clicked, which setChecked does not emit. That is why ScatterPages can set check boxes and
  // radio buttons without blocking their signals; with toggled each of them would need a blocker.
  auto click = [&](QAbstractButton *b, void (VAIVolRendPanel::*handler)()) {
    connect(b, &QAbstractButton::clicked, this, on(handler));
  };
  // valueChanged comes from setValue too, not just from the user. A spin box connected this way
  // therefore belongs in the blocker list of ScatterPages.
  auto spin = [&](QSpinBox *e, void (VAIVolRendPanel::*handler)()) {
    connect(e, QOverload<int>::of(&QSpinBox::valueChanged), this, on(handler));
  };
  spin(MPRwMaxSpinEdit, &VAIVolRendPanel::MPRwMaxSpinEditChange);
  spin(MPRwMinSpinEdit, &VAIVolRendPanel::MPRwMinSpinEditChange);
  spin(FwMaxSpinEdit, &VAIVolRendPanel::FwMaxSpinEditChange);
  spin(FwMinSpinEdit, &VAIVolRendPanel::FwMinSpinEditChange);
  click(MPRWinLevelResetBitBtn, &VAIVolRendPanel::MPRWinLevelResetBitBtnClick);
  click(FuncWinLevelWidthBitBtn, &VAIVolRendPanel::FuncWinLevelWidthActionExecute);
  click(LinkLWCheckBox, &VAIVolRendPanel::LinkLWCheckBoxClick);
  click(LinkZoomCheckBox, &VAIVolRendPanel::LinkZoomCheckBoxClick);
  click(MPRIntplOn, &VAIVolRendPanel::MPRIntplOnClick);
  click(MPRIntplOff, &VAIVolRendPanel::MPRIntplOffClick);
  // The three edits share one handler, which is not told which of them changed; XTrans, YTrans and
  // ZTrans in the controls carry the values.
  for (QDoubleSpinBox *e : {XTransSpinEdit, YTransSpinEdit, ZTransSpinEdit})
    connect(e, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            on(&VAIVolRendPanel::XTransSpinEditChange));
  click(CoregResetBitBtn, &VAIVolRendPanel::CoregResetBitBtnClick);
  click(ToggleOvlBitBtn, &VAIVolRendPanel::ToggleOverlayActionExecute);
  connect(PalComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          on(&VAIVolRendPanel::PalComboBoxChange));
  connect(OvlWinMinMaxTrackBar, &QSlider::valueChanged, this,
          on(&VAIVolRendPanel::OvlWinMinMaxTrackBarChange));
  connect(OvlOpacityTrackBar, &QSlider::valueChanged, this, on(&VAIVolRendPanel::OvlOpacityTrackBarChange));
  // editingFinished comes on Return or when the edit loses focus, so typing 12.5 gives one call
  // and not one for each digit. setValue does not emit it, so these two edits need no blocker.
  connect(ovlWMaxSpinEdit, &QDoubleSpinBox::editingFinished, this, on(&VAIVolRendPanel::ovlWMaxSpinEditExit));
  connect(ovlWMinSpinEdit, &QDoubleSpinBox::editingFinished, this, on(&VAIVolRendPanel::ovlWMinSpinEditExit));
  click(OvlWinLevelResetBitBtn, &VAIVolRendPanel::OvlWinLevelResetBitBtnClick);
  click(UpdatePxScaleBitBtn, &VAIVolRendPanel::UpdatePxScaleBitBtnClick);
  click(VolRendButton, &VAIVolRendPanel::VolRendButtonClick);
  spin(DecimalsSpinEdit1, &VAIVolRendPanel::DecimalsSpinEdit1Change);
  click(AutoDecCheckBox, &VAIVolRendPanel::AutoDecCheckBoxClick);
  click(ROiExcludeZerovalsCheckBox, &VAIVolRendPanel::ROiExcludeZerovalsCheckBoxClick);
  click(RoiSourceImUdlRadioButton, &VAIVolRendPanel::RoiSourceImUdlRadioButtonClick);
  click(RoiSourceImOvlRadioButton, &VAIVolRendPanel::RoiSourceActionExecute);
  click(CopyRoiStatsButton, &VAIVolRendPanel::CopyRoiStatsButtonClick);
  connect(ROISizeComboBox, &QComboBox::currentTextChanged, this, on(&VAIVolRendPanel::ROISizeComboBoxChange));

  click(ShowTICRadioButton, &VAIVolRendPanel::ShowTICRadioButtonClick);
  click(ShowLoopsRadioButton, &VAIVolRendPanel::ShowLoopsRadioButtonClick);
  // With the chart panel closed there are no curves to redraw. isHidden tests whether the panel
  // itself was hidden, so the rebuild still runs when the panel is open on a tab that is not in
  // front.
  auto rebuild = [this] {
    if (!ChartPanel->isHidden())
      Run([this] { fPanel->updateDynCurves(); });
  };
  connect(LeakageCorrCheckBox, &QCheckBox::clicked, this, rebuild);
  // Not tied to the chart panel being open: a new factor updates the curves in either case.
  connect(UpscaleFactSpinEdit, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          [this] { Run([this] { fPanel->updateDynCurves(); }); });
  click(FixYaxisCheckBox, &VAIVolRendPanel::FixYaxisCheckBoxClick);
  click(CopyCurvesBitBtn, &VAIVolRendPanel::CopyCurvesBitBtnClick);
  click(CopyDataBitBtn, &VAIVolRendPanel::CopyDataBitBtnClick);
  click(SetAsAIFBitBtn, &VAIVolRendPanel::SetAsAIFBitBtnClick);
  click(ShowLesionMaskCurveBitBtn, &VAIVolRendPanel::ShowLesionMaskCurveBitBtnClick);
  // The marker: both charts, always on the intensity chart's marker and axes.
  for (RoiChart *chart : {ROIIntensityChart, HysteresisChart}) {
    // Without a domain the press is dropped before Run. Only the horizontal position is passed on,
    // and any button but the left counts as "not left".
    auto down = [this](Qt::MouseButton button, QPoint pos) {
      if (fPanel->fMCDomain)
        Run([this, button, pos] { fPanel->ROIIntensityChartMouseDown(button == Qt::LeftButton, pos.x()); });
    };
    connect(chart, &RoiChart::mouseDown, this, down);
    // A press that lands on a curve is reported by seriesClicked; it goes to the same function, so
    // the marker can be set there as well. The series and point arguments are not used.
    connect(
        chart, &RoiChart::seriesClicked, this,
        [down](int, int, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos) { down(button, pos); });
    // Mouse moves come in great numbers, so they are filtered here: unless the marker is being
    // dragged, nothing goes through Run.
    connect(chart, &RoiChart::mouseMoved, this, [this](QPoint pos) {
      if (fPanel->fMCDomain && fPanel->fMarkerDragging)
        Run([this, pos] { fPanel->ROIIntensityChartMouseMove(pos.x()); });
    });
    connect(chart, &RoiChart::mouseUp, this, on(&VAIVolRendPanel::ROIIntensityChartMouseUp));
  }

  click(StatsScopeAllRadioButton, &VAIVolRendPanel::StatsScopeAllRadioButtonClick);
  click(StatsScopeVOIRadioButton, &VAIVolRendPanel::StatsScopeVOIRadioButtonClick);
  click(StatsScopeMaskRadioButton, &VAIVolRendPanel::StatsScopeMaskRadioButtonClick);
  click(UpdateLesionStatsBitBtn, &VAIVolRendPanel::UpdateLesionStatsBitBtnClick);
  click(SetTargetVOI2SpeedButton, &VAIVolRendPanel::SetTargetVOI2SpeedButtonClick);
  spin(DecimalsSpinEdit, &VAIVolRendPanel::DecimalsSpinEditChange);
  click(ExclZeroValPxCheckBox, &VAIVolRendPanel::ExclZeroValPxCheckBoxClick);
  click(CopyLesionStatsButton, &VAIVolRendPanel::CopyLesionStatsButtonClick);
  click(ShowHistBitBtn, &VAIVolRendPanel::ShowHistBitBtnClick);
  click(CopyHistDataBitBtn, &VAIVolRendPanel::CopyHistDataBitBtnClick);
  click(HistOptionsBitBtn, &VAIVolRendPanel::HistOptionsBitBtnClick);
  click(SavePxlBitBtn, &VAIVolRendPanel::SavePxlBitBtnClick);
  // Goes straight to the chart, since copying the picture needs neither the panel logic nor the
  // controls.
  connect(CopyHistBtn, &QPushButton::clicked, fHistoChart, &RoiChart::CopyAsImage);
}

// Copies what the user can change into the controls. Captions, enabled states and result texts are
// not read: they flow the other way only, in ScatterPages.
void TVAIVolRendFrame::GatherPages() {
  VAIPanelControls &c = fPanel->controls;
  c.MPRwMax = MPRwMaxSpinEdit->value();
  c.MPRwMin = MPRwMinSpinEdit->value();
  c.FwMax = FwMaxSpinEdit->value();
  c.FwMin = FwMinSpinEdit->value();
  c.LinkLW = LinkLWCheckBox->isChecked();
  c.LinkZoom = LinkZoomCheckBox->isChecked();
  c.XTrans = XTransSpinEdit->value();
  c.YTrans = YTransSpinEdit->value();
  c.ZTrans = ZTransSpinEdit->value();
  // The index is -1 when nothing is selected, here and for the parameter map below.
  c.PalIndex = PalComboBox->currentIndex();
  c.OvlWinPos = OvlWinMinMaxTrackBar->value();
  c.ovlWMax = ovlWMaxSpinEdit->value();
  c.ovlWMin = ovlWMinSpinEdit->value();
  c.OvlOpacityPos = OvlOpacityTrackBar->value();
  c.ExcludeAbove = ExcludeAboveCheckBox->isChecked();
  c.OvlPxCutoff = OvlPxCutoffSpinEdit->value();
  c.ExclNeg = ExclNegCheckBox->isChecked();
  GatherRoiPages(c);
  c.ShowLoops = ShowLoopsRadioButton->isChecked();
  c.LeakageCorr = LeakageCorrCheckBox->isChecked();
  c.UpscaleFact = UpscaleFactSpinEdit->value();
  c.baselineMaxText = baselineMaxEdit->text().toStdString();
  c.LastImgText = LastImgEdit->text().toStdString();
  // The order must match the series order in BuildChartPages. The offset of 1 skips the marker: i
  // = 0 reads series 1, "TE#1", into CurveTE1, and i = 3 reads series 4 into GvarTE2.
  VAIPanelControls::Series *curves[] = {&c.CurveTE1, &c.CurveTE2, &c.GvarTE1, &c.GvarTE2};
  for (int i = 0; i < 4; ++i)
    curves[i]->active = ROIIntensityChart->Series(i + 1)->visible;
  // isHidden, not isVisible: a widget on a tab that is not in front is not visible although nobody
  // hid it. With isVisible a gather from another tab would record the panel as closed, and the
  // next ScatterPages would really close it.
  c.DynSettingsPanelVisible = !DynSettingsPanel->isHidden();
  c.HistPanelVisible = !HistPanel->isHidden();
  c.LesionStatsIPDataIndex = LesionStatsIPDataComboBox->currentIndex();
  c.LesionDecimals = DecimalsSpinEdit->value();
  c.ExclZeroValPx = ExclZeroValPxCheckBox->isChecked();
}

// Writes the controls into the widgets. Where a widget clamps or rounds, the next GatherPages
// brings back the widget's value: an MPRwMax of 70000 is shown, and then read, as 65535.
void TVAIVolRendFrame::ScatterPages() {
  const VAIPanelControls &c = fPanel->controls;
  // The blockers last until the method returns. Without them the first setValue that changes a
  // value would start its handler in the middle of the copy, while later widgets still hold old
  // values.
  const QSignalBlocker blocks[] = {QSignalBlocker(MPRwMaxSpinEdit),
                                   QSignalBlocker(MPRwMinSpinEdit),
                                   QSignalBlocker(FwMaxSpinEdit),
                                   QSignalBlocker(FwMinSpinEdit),
                                   QSignalBlocker(XTransSpinEdit),
                                   QSignalBlocker(YTransSpinEdit),
                                   QSignalBlocker(ZTransSpinEdit),
                                   QSignalBlocker(PalComboBox),
                                   QSignalBlocker(OvlWinMinMaxTrackBar),
                                   QSignalBlocker(OvlOpacityTrackBar),
                                   QSignalBlocker(DecimalsSpinEdit1),
                                   QSignalBlocker(ROISizeComboBox),
                                   QSignalBlocker(UpscaleFactSpinEdit),
                                   QSignalBlocker(MinYEdit),
                                   QSignalBlocker(MaxYEdit),
                                   QSignalBlocker(DecimalsSpinEdit),
                                   QSignalBlocker(LesionStatsIPDataComboBox)};
  MPRwMaxSpinEdit->setValue(c.MPRwMax);
  MPRwMinSpinEdit->setValue(c.MPRwMin);
  FwMaxSpinEdit->setValue(c.FwMax);
  FwMinSpinEdit->setValue(c.FwMin);
  FuncWinLevelWidthBitBtn->setEnabled(c.FuncWinEnabled);
  LinkLWCheckBox->setChecked(c.LinkLW);
  LinkZoomCheckBox->setChecked(c.LinkZoom);
  XTransSpinEdit->setValue(c.XTrans);
  YTransSpinEdit->setValue(c.YTrans);
  ZTransSpinEdit->setValue(c.ZTrans);
  ToggleOvlBitBtn->setEnabled(c.ToggleOvlEnabled);
  ToggleOvlBitBtn->setChecked(c.ToggleOvlChecked);
  ToggleOvlBitBtn->setText(Q(c.ToggleOvlCaption));
  CurrentOvlNameLabel->setText(Q(c.CurrentOvlName));
  PalComboBox->setCurrentIndex(c.PalIndex);
  OvlWinMinMaxTrackBar->setValue(c.OvlWinPos);
  CurrentOvlWinLWLabel->setText(Q(c.CurrentOvlWinLWText));
  ovlWMaxSpinEdit->setValue(c.ovlWMax);
  ovlWMinSpinEdit->setValue(c.ovlWMin);
  OvlOpacityTrackBar->setValue(c.OvlOpacityPos);
  ExclNegCheckBox->setChecked(c.ExclNeg);
  OvlPxValEdit->setText(Q(c.OvlPxValText));
  VolRendButton->setEnabled(c.ShowMaskAsVolRendEnabled);
  // Has to stay within the blockers' lifetime, which is how DecimalsSpinEdit1 and ROISizeComboBox
  // on the shared pages are covered.
  ScatterRoiPages(c);
  // Holds pointers to the texts in the controls, so no string is copied before Q converts it.
  const std::pair<QLineEdit *, const std::string *> stats[] = {
      {LesionMeanEdit, &c.LesionMeanText},   {LesionMedianEdit, &c.LesionMedianText},
      {LesionSDEdit, &c.LesionSDText},       {LesionMaxEdit, &c.LesionMaxText},
      {LesionMinEdit, &c.LesionMinText},     {SkewnessEdit, &c.LesionSkewnessText},
      {KurtosisEdit, &c.LesionKurtosisText}, {VoxelCountEdit, &c.LesionVoxelCountText}};
  for (const auto &[edit, text] : stats)
    edit->setText(Q(*text));
  // Both calls are needed. Qt ignores setChecked(false) on the checked button of an exclusive
  // pair, so when ShowLoops turns true this line does nothing and the next one switches; when it
  // turns false, this line does the switch.
  ShowTICRadioButton->setChecked(!c.ShowLoops);
  ShowLoopsRadioButton->setChecked(c.ShowLoops);
  ShowLoopsRadioButton->setEnabled(c.ShowLoopsEnabled);
  ROIIntensityChart->setVisible(c.RoiIntensityChartVisible);
  HysteresisChart->setVisible(c.HysteresisChartVisible);
  DynSettingsPanel->setVisible(c.DynSettingsPanelVisible);
  SetAsAIFBitBtn->setEnabled(c.SetAsAIFEnabled);
  ShowLesionMaskCurveBitBtn->setEnabled(c.ShowLesionMaskCurveEnabled);
  baselineMaxEdit->setText(Q(c.baselineMaxText));
  LastImgEdit->setText(Q(c.LastImgText));
  // The list is rebuilt each time, which loses the selection: clear drops it and the first addItem
  // selects entry 0. The index is therefore set after the loop; with three items and index 2 the
  // combo goes from 0 to 2. An empty list leaves it at -1.
  LesionStatsIPDataComboBox->clear();
  for (const std::string &item : c.LesionStatsIPDataItems)
    LesionStatsIPDataComboBox->addItem(Q(item));
  LesionStatsIPDataComboBox->setCurrentIndex(c.LesionStatsIPDataIndex);
  UpdateLesionStatsBitBtn->setEnabled(c.UpdateLesionStatsEnabled);
  StatsScopeMaskRadioButton->setEnabled(c.StatsScopeMaskEnabled);
  SetTargetVOI2SpeedButton->setChecked(c.TargetVOIChecked);
  ShowHistBitBtn->setEnabled(c.ShowHistEnabled);
  ShowHistBitBtn->setText(Q(c.ShowHistCaption));
  HistPanel->setVisible(c.HistPanelVisible);
  // An empty title means that none was given, and the chart keeps the one it has.
  if (!c.histFrequencyAxisTitle.empty())
    fHistoChart->SetLeftTitle(Q(c.histFrequencyAxisTitle));
  DecimalsSpinEdit->setValue(c.LesionDecimals);
  ExclZeroValPxCheckBox->setChecked(c.ExclZeroValPx);
}
