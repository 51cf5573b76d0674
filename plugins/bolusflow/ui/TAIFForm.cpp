/*
 * Builds the perfusion window and keeps its controls, chart and child windows in step with a rules
 * object, model. Handlers wrapped in Connect call a rule and then run Sync, which copies the
 * rules' state back to the controls; the rules call the form to redraw series, open child windows
 * or ask for files. Blocked signals and the syncing flag keep that copying from being taken for
 * user input. Construction depends on the order Build, model, Connect, Sync, and the window
 * deletes itself once closed.
 */
#include "plugins/bolusflow/ui/TAIFForm.h"

#include "plugins/bolusflow/ResidueFunction.h"
#include "plugins/bolusflow/ui/TAIFDispForm.h"
#include "plugins/bolusflow/ui/TPerfusionSettingsForm.h"
#include "plugins/bolusflow/ui/TResFuncForm.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "regionkit/ui/RoiChart.h"
#include "regionkit/ui/TAxisOptionsForm.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace {

// The box rounds to the given decimals and clamps to the range, so with 2 decimals a rule value of
// 30.456 is shown, and later read by Edits, as 30.46.
QDoubleSpinBox *Spin(QWidget *parent, double min, double max, int decimals) {
  auto *s = new QDoubleSpinBox(parent);
  s->setRange(min, max);
  s->setDecimals(decimals);
  return s;
}

// A control set from the rules does not act itself.
template <class T> void Set(T *w, bool on) {
  // Silences this one widget until the function returns. A radio button that Qt unchecks as a side
  // effect still emits its signal; the syncing flag covers that case.
  const QSignalBlocker block(w);
  w->setChecked(on);
}

template <class T, class V> void SetValue(T *w, V v) {
  const QSignalBlocker block(w);
  w->setValue(v);
}

} // namespace

// Hands out a reference to one shared function, so a caller can replace the file dialogs for all
// perfusion windows. The bool picks saving or opening, and a cancelled dialog gives an empty name.
std::function<QString(QWidget *, bool)> &TAIFForm::FileChooser() {
  static std::function<QString(QWidget *, bool)> chooser = [](QWidget *parent, bool save) {
    if (save)
      return QFileDialog::getSaveFileName(parent, QString(), "AIF.txt", "ASCII text file (*.txt)");
    return QFileDialog::getOpenFileName(parent, "Load AIF from ASCII file", "AIF.txt",
                                        "ASCII text file (*.txt);;All files (*)");
  };
  return chooser;
}

// The rules receive this form as their window while the constructor still runs, so the controls
// and chart have to exist before model is made. When calls is null, the plug-in calls are
// forwarded to plugin.
TAIFForm::TAIFForm(QWidget *owner, ImageList *series, WinDomainInterface *domain,
                   PerfusionPluginInstance *plugin, std::unique_ptr<AIFFormPlugin> calls)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Perfusion Module");
  setObjectName("AIFForm");
  Build();
  model = std::make_unique<TAIFFormRules>(series, domain,
                                          calls ? std::move(calls) : AIFFormPlugin::Forwarding(plugin), this);
  // Bottom axis: not automatic, from 0 to the last image's time.
  const auto &times = model->fTimes;
  // With a last image at 90 s the axis runs from 0 to 90. Without images it ends at 1, and a last
  // time of 0 is raised to 0.001 so that the range is not empty.
  setBottomAxis(0, times.empty() ? 1.0 : std::max(1e-3, static_cast<double>(times.back())),
                model->fTempRes * 0.5);
  // Size and place: 1.2 times as high as wide, inside the screen.
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  resize(560, 672);
  const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                     : QRect(0, 0, 1280, 1024);
  if (height() > screen.height())
    resize(width(), screen.height());
  // A stored coordinate below 0 counts as no stored position. On a 1920 by 1080 area a 560 by 672
  // window then starts at 960, 270, and the limits below allow at most 1359 and 407. Taking the
  // maximum with 0 last keeps the top left corner in view even when the window does not fit.
  int left = p.PerfusionWinPosition[0] >= 0 ? p.PerfusionWinPosition[0] : screen.width() / 2;
  int top = p.PerfusionWinPosition[1] >= 0 ? p.PerfusionWinPosition[1] : screen.height() / 4;
  left = std::max(0, std::min(left, screen.right() - width()));
  top = std::max(0, std::min(top, screen.bottom() - height()));
  move(left, top);
  // Connect binds its handlers to the rules object, so it must follow the creation of model.
  Connect();
  Sync();
  // Calls to seriesChanged made while the rules were being constructed returned early because
  // model was still null, so all five series are copied here.
  for (int s = 0; s < 5; ++s)
    seriesChanged(s);
}

// Remembers the window position for the next window, then frees the child windows before the
// rules, since the AIF display holds a pointer to model->fAIFCandidates. Deleting that display
// directly does not run its closeEvent, so no AifWinClose comes back into the half-destroyed form.
// FormClose is not called here; it belongs to closeEvent.
TAIFForm::~TAIFForm() {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.PerfusionWinPosition[0] = x();
  p.PerfusionWinPosition[1] = y();
  delete fAIFDisplay;
  delete fResidueForm;
  model.reset();
}

// Creates the widgets from top to bottom: menu, chart, tabs, buttons. No signal is connected yet,
// so the starting values set by the page builders reach no rule, and the first Sync replaces those
// it covers.
void TAIFForm::Build() {
  auto *box = new QVBoxLayout(this);
  BuildMenu(box);
  BuildChart(box);

  Tabs = new QTabWidget(this);
  box->addWidget(Tabs);
  BuildMainPage();
  BuildPreprocessPage();
  BuildParametersPage();
  BuildAIFPage();
  BuildBottomPanel(box);
}

void TAIFForm::BuildMenu(QVBoxLayout *box) {
  auto *menu = new QMenuBar(this);
  QMenu *file = menu->addMenu("File");
  SaveAIFAction = file->addAction("Save AIF");
  SaveAIFAction->setShortcut(QKeySequence("Ctrl+S"));
  LoadAIFAction = file->addAction("Load AIF");
  ExitAction = file->addAction("Exit");
  ExitAction->setShortcut(QKeySequence("Ctrl+X"));
  QMenu *edit = menu->addMenu("Edit");
  CopyAIFAction = edit->addAction("Copy Data");
  CopyAIFAction->setShortcut(QKeySequence("Ctrl+C"));
  CopyFigureAction = edit->addAction("Copy Figure");
  QMenu *options = menu->addMenu("Options");
  AxisOptionsAction = options->addAction("Axis options ...");
  QMenu *help = menu->addMenu("Help");
  HelpAction = help->addAction("Perfusion analysis Help");
  HelpAction->setShortcut(QKeySequence("F1"));
  box->setMenuBar(menu);
}

void TAIFForm::BuildChart(QVBoxLayout *box) {
  AIFChart = new RoiChart(this);
  AIFChart->setObjectName("AIFChart");
  AIFChart->SetBottomTitle("Time [sec]");
  AIFChart->SetLeftTitle("SI / delR2");
  AIFChart->SetInteractive(false);
  // The position in this table is the series index used everywhere else: seriesChanged copies
  // model->chart[i] into series i, ChartMouseDown takes 0 and 1 as the draggable lines, and
  // LegendBox is asked for 2, 3 and 4. Reordering the rows means changing all of these and the
  // rules' chart array.
  const struct {
    const char *title;
    int colour;
    bool legend;
  } series[5] = {{"LVertLineSeries", 33023, false},
                 {"RVertLineSeries", 33023, false},
                 {"Current ROI", 0x8000, true},
                 {"Current AIF", 0xFF, true},
                 {"Gamma Variate fit  ", 0xFFFF, true}};
  for (const auto &s : series) {
    RoiChartSeries *line = AIFChart->AddSeries(s.title);
    line->colour = line->markerColour = s.colour;
    line->inLegend = s.legend;
    line->lineWidth = s.legend ? 2 : 4;
  }
  AIFChart->Series(4)->penStyle = 2;
  AIFChart->Series(4)->markersVisible = true;
  // Legend boxes are made for the series in the legend; one more series rebuilds them.
  AIFChart->RemoveSeries(AIFChart->SeriesCount() - 1);
  // The replacement lands on index 4 again, so code that addresses the gamma curve by index is
  // unaffected. Its colour and style have to be set anew because the first series object is gone.
  RoiChartSeries *gamma = AIFChart->AddSeries(series[4].title);
  gamma->colour = gamma->markerColour = series[4].colour;
  gamma->penStyle = 2;
  gamma->markersVisible = true;
  // With this policy Qt makes the right-click menu from the chart's own actions; Connect adds Copy
  // Data to them.
  AIFChart->setContextMenuPolicy(Qt::ActionsContextMenu);
  box->addWidget(AIFChart, 1);
  // A child of the chart, so ChartSeriesClicked can place it in chart coordinates. While visible
  // it is also part of the picture that CopyFigure takes.
  CoordLabel = new QLabel(AIFChart);
  CoordLabel->hide();
}

void TAIFForm::BuildMainPage() {
  auto *main = new QWidget(Tabs);
  auto *mainGrid = new QGridLayout(main);
  auto *range = new QGroupBox("Input range ", main);
  auto *rg = new QGridLayout(range);
  PreBolusRangeButton = new QPushButton("Pre-bolus range", range);
  // A checkable button flips by itself when clicked, but Sync then sets it from fPreBolusMode, so
  // the rules have the last word on its state.
  PreBolusRangeButton->setCheckable(true);
  MaxRangeButton = new QPushButton("Last image", range);
  MaxRangeButton->setCheckable(true);
  PreBolusMinEdit = new QSpinBox(range);
  PreBolusMinEdit->setRange(0, 100);
  PreBolusMaxEdit = new QSpinBox(range);
  PreBolusMaxEdit->setRange(0, 500);
  AutoDetectBaselineRangeCheckBox = new QCheckBox("Auto-detect", range);
  MaxRangeEdit = new QSpinBox(range);
  MaxRangeEdit->setRange(0, 100000);
  rg->addWidget(PreBolusRangeButton, 0, 0);
  rg->addWidget(PreBolusMinEdit, 0, 1);
  rg->addWidget(PreBolusMaxEdit, 0, 2);
  rg->addWidget(AutoDetectBaselineRangeCheckBox, 0, 3);
  rg->addWidget(MaxRangeButton, 1, 0);
  rg->addWidget(MaxRangeEdit, 1, 1);
  mainGrid->addWidget(range, 0, 0);
  auto *out = new QGroupBox("Output images", main);
  auto *og = new QGridLayout(out);
  rBFCheckBox = new QCheckBox("rBF", out);
  rBVCheckBox = new QCheckBox("rBV", out);
  MTTCheckBox = new QCheckBox("MTT", out);
  TTPCheckBox = new QCheckBox("TTP / Delay", out);
  LeakageCheckBox = new QCheckBox("Leakage map", out);
  ExtractCheckBox = new QCheckBox("Extraction map", out);
  CurrentSliceRadioButton = new QRadioButton("Current slice", out);
  AllSlicesRadioButton = new QRadioButton("All slices", out);
  LeakageCorrectionCheckBox = new QCheckBox("Apply contrast agent leakage correction", out);
  int at = 0;
  // Fills rows of three: rBF, rBV and MTT get row 0, and TTP with at = 3 gets row 1, column 0. The
  // increment after the comma runs once the widget is placed.
  for (QWidget *w : std::initializer_list<QWidget *>{rBFCheckBox, rBVCheckBox, MTTCheckBox, TTPCheckBox,
                                                     LeakageCheckBox, ExtractCheckBox})
    og->addWidget(w, at / 3, at % 3), ++at;
  og->addWidget(CurrentSliceRadioButton, 2, 0);
  og->addWidget(AllSlicesRadioButton, 2, 1);
  og->addWidget(LeakageCorrectionCheckBox, 3, 0, 1, 3);
  mainGrid->addWidget(out, 1, 0);
  Tabs->addTab(main, "        Main             ");
}

void TAIFForm::BuildPreprocessPage() {
  auto *pre = new QWidget(Tabs);
  auto *pg = new QGridLayout(pre);
  auto *noise = new QGroupBox("Noise threshold", pre);
  auto *ng = new QGridLayout(noise);
  ShowNoiseLevelCheckBox = new QCheckBox("Apply noise threshold", noise);
  AutoDetectNoiseLevelCheckBox = new QCheckBox("Auto detect", noise);
  SetNoiseLevelTrackBar = new QSlider(Qt::Horizontal, noise);
  SetNoiseLevelTrackBar->setMaximum(500);
  NoiseLevelLabel = new QLabel(noise);
  ng->addWidget(ShowNoiseLevelCheckBox, 0, 0);
  ng->addWidget(AutoDetectNoiseLevelCheckBox, 0, 1);
  ng->addWidget(SetNoiseLevelTrackBar, 1, 0, 1, 2);
  ng->addWidget(NoiseLevelLabel, 2, 0);
  pg->addWidget(noise, 0, 0);
  auto *prep = new QGroupBox("Pre-processing  ", pre);
  auto *ppg = new QGridLayout(prep);
  fSpatSmoothCheckBox = new QCheckBox("Spatial smoothing == >", prep);
  GaussSmoothSpinEdit = Spin(prep, 0.2, 10, 1);
  GaussSmoothSpinEdit->setToolTip("Gaussian FWHH (pxls)");
  fTempSmoothCheckBox = new QCheckBox("Temporal smoothing ==>", prep);
  TempSmoothLMDTrackBar = new QSlider(Qt::Horizontal, prep);
  TempSmoothLMDTrackBar->setRange(0, 70);
  TempSmoothLMDTrackBar->setValue(5);
  LPfilterText = new QLabel(prep);
  MotionCorrectBtn = new QPushButton("Motion correction", prep);
  ppg->addWidget(fSpatSmoothCheckBox, 0, 0);
  ppg->addWidget(GaussSmoothSpinEdit, 0, 1);
  ppg->addWidget(fTempSmoothCheckBox, 1, 0);
  ppg->addWidget(TempSmoothLMDTrackBar, 1, 1);
  ppg->addWidget(LPfilterText, 1, 2);
  ppg->addWidget(MotionCorrectBtn, 2, 0);
  pg->addWidget(prep, 1, 0);
  Tabs->addTab(pre, "Pre-process");
}

void TAIFForm::BuildParametersPage() {
  auto *par = new QWidget(Tabs);
  auto *parg = new QGridLayout(par);
  SIConvComboBox = new QComboBox(par);
  // The item index is the conversion type itself: SIConvComboBoxChange receives it and Sync
  // selects item fConvType. The items must therefore stay in the order of ConversionItem.
  for (int t = 0; t < 6; ++t)
    SIConvComboBox->addItem(TAIFFormRules::ConversionItem(t));
  BaselineT1SpinEdit = new QSpinBox(par);
  BaselineT1SpinEdit->setRange(50, 10000);
  BaselineT1SpinEdit->setValue(1000);
  BLEditStaticText = new QLabel("Baseline T1 (ms)", par);
  TRMaskEdit = Spin(par, 0.1, 10000, 2);
  FlipMaskEdit = Spin(par, 1, 100, 2);
  TDMaskEdit = Spin(par, 0.1, 5000, 2);
  TEMaskEdit = Spin(par, 0.1, 5000, 2);
  TempResMaskEdit = Spin(par, 0.1, 5000, 2);
  UpdateValuesButton = new QPushButton("Update", par);
  ResetTEandDelTBitBtn = new QPushButton("Reset", par);
  parg->addWidget(SIConvComboBox, 0, 0, 1, 2);
  parg->addWidget(BLEditStaticText, 1, 0);
  parg->addWidget(BaselineT1SpinEdit, 1, 1);
  // The two arrays run in parallel, so a label and its box must share an index. Rows 0 and 1 are
  // taken above, which puts the five fields in rows 2 to 6 and the buttons in row 7.
  const char *names[5] = {"TE (ms)", "TR (ms)", "Flip angle", "TD (ms)", "Temp. res. (s)"};
  QDoubleSpinBox *fields[5] = {TEMaskEdit, TRMaskEdit, FlipMaskEdit, TDMaskEdit, TempResMaskEdit};
  for (int i = 0; i < 5; ++i) {
    parg->addWidget(new QLabel(names[i], par), 2 + i, 0);
    parg->addWidget(fields[i], 2 + i, 1);
  }
  parg->addWidget(UpdateValuesButton, 7, 0);
  parg->addWidget(ResetTEandDelTBitBtn, 7, 1);
  Tabs->addTab(par, "Parameters");
}

void TAIFForm::BuildAIFPage() {
  auto *aif = new QWidget(Tabs);
  auto *ag = new QGridLayout(aif);
  ClearAIFButton = new QPushButton("Clear AIF", aif);
  ShowResidueButton = new QPushButton("Show residue", aif);
  ShowResidueButton->setCheckable(true);
  ShowAifPixelsButton = new QPushButton("Show AIF curves", aif);
  auto *deconv = new QGroupBox("Vascular deconvolution", aif);
  auto *dg = new QHBoxLayout(deconv);
  // Qt makes radio buttons with the same parent exclusive. OFF and ON share deconv while the four
  // detection modes share det; giving them one common parent would merge the two choices into one.
  AIFOffButton = new QRadioButton("OFF", deconv);
  AIFOnButton = new QRadioButton("ON", deconv);
  UpdateAIFSpeedButton = new QPushButton("Find AIF", deconv);
  dg->addWidget(AIFOffButton);
  dg->addWidget(AIFOnButton);
  dg->addWidget(UpdateAIFSpeedButton);
  auto *det = new QGroupBox("AIF determination", aif);
  // Kept as a member so that Sync can hide the whole box, with everything in it, in one call.
  AIFDeterminationGroup = det;
  auto *detg = new QGridLayout(det);
  AutoAIFButton = new QRadioButton("Automatic detection from current slice  ==>", det);
  BlindAIFButton = new QRadioButton("Unsupervised  global detection", det);
  CurrentRoiButton = new QRadioButton("From current ROI", det);
  PopAIFRadioButton = new QRadioButton("Population based  AIF", det);
  AIFPixelsSpinEdit = new QSpinBox(det);
  AIFPixelsSpinEdit->setRange(1, 500);
  AIFPixelsSpinEdit->setValue(5);
  ShowAIFRoiCheckBox = new QCheckBox("Set AIF search region", det);
  detg->addWidget(AutoAIFButton, 0, 0);
  detg->addWidget(new QLabel("Number of  AIF pixels:", det), 0, 1);
  detg->addWidget(AIFPixelsSpinEdit, 0, 2);
  detg->addWidget(ShowAIFRoiCheckBox, 1, 1, 1, 2);
  detg->addWidget(BlindAIFButton, 2, 0);
  detg->addWidget(CurrentRoiButton, 3, 0);
  detg->addWidget(PopAIFRadioButton, 4, 0);
  AIFfromFileLabel = new QLabel("AIF loaded from file", aif);
  ag->addWidget(ClearAIFButton, 0, 0);
  ag->addWidget(ShowResidueButton, 0, 1);
  ag->addWidget(ShowAifPixelsButton, 0, 2);
  ag->addWidget(deconv, 1, 0, 1, 3);
  ag->addWidget(det, 2, 0, 1, 3);
  ag->addWidget(AIFfromFileLabel, 3, 0, 1, 3);
  Tabs->addTab(aif, "Arterial Input Function");
}

void TAIFForm::BuildBottomPanel(QVBoxLayout *box) {
  auto *bottom = new QHBoxLayout();
  CloseBitBtn = new QPushButton("&Close", this);
  AnalysisOptionsSpeedButton = new QPushButton("Options ...", this);
  ProcessBitBtn = new QPushButton("Process", this);
  ProcessBitBtn->setDefault(true);
  bottom->addWidget(CloseBitBtn);
  bottom->addStretch();
  bottom->addWidget(AnalysisOptionsSpeedButton);
  bottom->addWidget(ProcessBitBtn);
  box->addLayout(bottom);
}

void TAIFForm::Connect() {
  // The lambdas below capture r by reference, which binds them to the rules object and not to this
  // local name. They stay usable after Connect returns, as long as model is not replaced by
  // another object.
  TAIFFormRules &r = *model;
  // Every handler runs through here: no exception may reach Qt's event loop.
  auto after = [this](auto f) {
    return [this, f](auto... args) {
      // Stops signals raised by Sync itself, which would otherwise come back as user actions, and
      // signals that arrive once the destructor has reset model.
      if (syncing || !model)
        return;
      try {
        f(args...);
      } catch (const std::exception &e) {
        showGeneralMessage(itError, dtOK, "Perfusion Module", e.what());
      } catch (...) {
        showGeneralMessage(itError, dtOK, "Perfusion Module", "Unexpected error in the perfusion window");
      }
      // Runs after a caught exception as well, so the controls return to what the rules really
      // hold, for example when a rule did not take over the value just typed.
      Sync();
    };
  };
  connect(SaveAIFAction, &QAction::triggered, this, after([&r](bool) { r.SaveAIFActionExecute(); }));
  connect(LoadAIFAction, &QAction::triggered, this, after([&r](bool) { r.LoadAIF1Click(); }));
  // Exit closes directly. The Close button goes through CloseBitBtnClick, which calls
  // updatePerfusionAttrib first.
  connect(ExitAction, &QAction::triggered, this, [this] { close(); });
  connect(CopyAIFAction, &QAction::triggered, this, [&r] { r.CopyAIFActionExecute(); });
  connect(CopyFigureAction, &QAction::triggered, this, &TAIFForm::CopyFigure);
  connect(AxisOptionsAction, &QAction::triggered, this, &TAIFForm::AxisOptions);
  connect(HelpAction, &QAction::triggered, this, [] { HelpSeriesdesk::getInstance()->displayChapter(10); });
  AIFChart->addAction(CopyAIFAction);

  connect(PreBolusRangeButton, &QPushButton::clicked, this,
          after([&r](bool) { r.PreBolusRangeButtonClick(); }));
  connect(MaxRangeButton, &QPushButton::clicked, this, after([&r](bool) { r.MaxRangeButtonClick(); }));
  connect(PreBolusMinEdit, QOverload<int>::of(&QSpinBox::valueChanged), this,
          after([&r](int v) { r.PreBolusMinEditChange(v); }));
  connect(PreBolusMaxEdit, QOverload<int>::of(&QSpinBox::valueChanged), this,
          after([&r](int v) { r.PreBolusMaxEditChange(v); }));
  connect(MaxRangeEdit, QOverload<int>::of(&QSpinBox::valueChanged), this,
          after([&r](int v) { r.MaxRangeEditChange(v); }));
  connect(AutoDetectBaselineRangeCheckBox, &QCheckBox::toggled, this,
          after([&r](bool on) { r.AutoDetectBaselineClick(on); }));
  auto store = [&](QCheckBox *box, bool TAIFFormRules::*field) {
    // The member pointer is captured by value because store's parameters are gone when the box is
    // toggled. Writing the rules' field before the wrapper's Sync matters: otherwise Sync would
    // set the box back to its old state.
    connect(box, &QCheckBox::toggled, this, after([&r, field](bool on) { r.*field = on; }));
  };
  store(rBFCheckBox, &TAIFFormRules::rBF);
  store(rBVCheckBox, &TAIFFormRules::rBV);
  store(MTTCheckBox, &TAIFFormRules::MTT);
  store(TTPCheckBox, &TAIFFormRules::TTP);
  store(LeakageCheckBox, &TAIFFormRules::leakageMap);
  store(ExtractCheckBox, &TAIFFormRules::extractMap);
  store(fSpatSmoothCheckBox, &TAIFFormRules::spatSmooth);
  // The two slice buttons exclude each other, so this one signal reports both choices: true for
  // all slices, false for the current one.
  connect(AllSlicesRadioButton, &QRadioButton::toggled, this, after([&r](bool on) { r.allSlices = on; }));
  connect(LeakageCorrectionCheckBox, &QCheckBox::toggled, this,
          after([&r](bool on) { r.LeakageCorrectionCheckBoxClick(on); }));
  connect(ShowNoiseLevelCheckBox, &QCheckBox::toggled, this,
          after([this, &r](bool on) { r.ShowNoiseLevelClick(on, SetNoiseLevelTrackBar->value()); }));
  connect(AutoDetectNoiseLevelCheckBox, &QCheckBox::toggled, this,
          after([&r](bool on) { r.AutoDetectNoiseLevelClick(on); }));
  // While the handle is dragged the rule gets false with each new value; keyboard or wheel steps
  // pass true at once. The release handler below sends the final value with true, since letting go
  // need not change the value and so may raise no valueChanged.
  connect(SetNoiseLevelTrackBar, &QSlider::valueChanged, this,
          after([this, &r](int v) { r.NoiseSliderMoved(v, !SetNoiseLevelTrackBar->isSliderDown()); }));
  connect(SetNoiseLevelTrackBar, &QSlider::sliderReleased, this,
          after([this, &r] { r.NoiseSliderMoved(SetNoiseLevelTrackBar->value(), true); }));
  connect(GaussSmoothSpinEdit, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          after([&r](double v) { r.smoothWidth = static_cast<float>(v); }));
  connect(fTempSmoothCheckBox, &QCheckBox::toggled, this,
          after([this, &r](bool on) { r.TempSmoothClick(on, TempSmoothLMDTrackBar->value()); }));
  // The position is stored on each step because Sync runs straight afterwards and would otherwise
  // push the handle back under the mouse. TempSmoothSliderEnd waits for the release during a drag,
  // but follows at once for a keyboard or wheel step.
  connect(TempSmoothLMDTrackBar, &QSlider::valueChanged, this, after([this, &r](int v) {
            r.tempSmoothSlider = v;
            if (!TempSmoothLMDTrackBar->isSliderDown())
              r.TempSmoothSliderEnd(v);
          }));
  connect(TempSmoothLMDTrackBar, &QSlider::sliderReleased, this,
          after([this, &r] { r.TempSmoothSliderEnd(TempSmoothLMDTrackBar->value()); }));
  connect(MotionCorrectBtn, &QPushButton::clicked, this, after([&r](bool) { r.MotionCorrectBtnClick(); }));
  // The activated signal comes from a choice by the user and not from setCurrentIndex. It also
  // fires when the item already selected is chosen again.
  connect(SIConvComboBox, QOverload<int>::of(&QComboBox::activated), this,
          after([&r](int t) { r.SIConvComboBoxChange(t); }));
  connect(BaselineT1SpinEdit, QOverload<int>::of(&QSpinBox::valueChanged), this,
          after([&r](int v) { r.BaselineT1Change(static_cast<float>(v)); }));
  // valueChanged reports each new number, while editingFinished comes when Enter is pressed or the
  // box loses the focus; the rules have a separate method for each.
  connect(BaselineT1SpinEdit, &QSpinBox::editingFinished, this, after([&r] { r.BaselineT1Exit(); }));
  // The five parameter boxes have no handlers of their own; their numbers reach the rules through
  // this button. Sync rewrites them from the rules, so a typed number lasts until Update is
  // pressed or another wrapped handler runs.
  connect(UpdateValuesButton, &QPushButton::clicked, this,
          after([this, &r](bool) { r.UpdateValuesButtonClick(Edits()); }));
  connect(ResetTEandDelTBitBtn, &QPushButton::clicked, this,
          after([&r](bool) { r.ResetTEandDelTBitBtnClick(); }));
  connect(ClearAIFButton, &QPushButton::clicked, this, after([&r](bool) { r.ClearAIFButtonClick(); }));
  connect(ShowResidueButton, &QPushButton::clicked, this, after([&r](bool on) { r.ShowResidueClick(on); }));
  connect(ShowAifPixelsButton, &QPushButton::clicked, this,
          after([&r](bool) { r.ShowAifPixelsButtonClick(); }));
  // Despite the method's name, the argument is the state of the ON button: true when ON is chosen,
  // false when OFF is.
  connect(AIFOnButton, &QRadioButton::toggled, this, after([&r](bool on) { r.AIFOffButtonClick(on); }));
  connect(UpdateAIFSpeedButton, &QPushButton::clicked, this, after([&r](bool) { r.UpdateAIFButtonClick(); }));
  // These numbers are the values of fAIFMode that Sync compares with, and they differ from the
  // order on the page: the current ROI button is third there but has mode 1.
  const std::pair<QRadioButton *, int> modes[4] = {
      {AutoAIFButton, 0}, {CurrentRoiButton, 1}, {BlindAIFButton, 2}, {PopAIFRadioButton, 3}};
  for (const auto &m : modes) {
    const int mode = m.second;
    connect(m.first, &QRadioButton::toggled, this, after([&r, mode](bool on) {
              // Changing the mode toggles two buttons, the new one on and the old one off. Without
              // this test the old button would ask the rules for the mode being left.
              if (on)
                r.AIFModeClick(mode);
            }));
  }
  connect(AIFPixelsSpinEdit, QOverload<int>::of(&QSpinBox::valueChanged), this,
          after([&r](int v) { r.aifPixelCount = v; }));
  connect(ShowAIFRoiCheckBox, &QCheckBox::toggled, this, after([&r](bool on) { r.ShowAIFRoiClick(on); }));
  connect(CloseBitBtn, &QPushButton::clicked, this, &TAIFForm::CloseBitBtnClick);
  connect(AnalysisOptionsSpeedButton, &QPushButton::clicked, this,
          after([&r](bool) { r.AnalysisOptionsClick(); }));
  connect(ProcessBitBtn, &QPushButton::clicked, this, after([&r](bool) { r.ProcessBitBtnClick(); }));
  // Legend boxes are rebuilt when a series is added, and a rebuilt box would not carry this
  // connection, so series have to be in place before Connect runs.
  if (QCheckBox *box = LegendBox(4))
    connect(box, &QCheckBox::toggled, this, after([&r](bool on) { r.AIFChartClickLegend(on); }));
  // The mouse handlers are connected without the wrapper; the move and release handlers call Sync
  // themselves.
  connect(AIFChart, &RoiChart::mouseDown, this, &TAIFForm::ChartMouseDown);
  connect(AIFChart, &RoiChart::mouseMoved, this, &TAIFForm::ChartMouseMove);
  connect(AIFChart, &RoiChart::mouseUp, this, [this](Qt::MouseButton, QPoint) { ChartMouseUp(); });
  connect(AIFChart, &RoiChart::seriesClicked, this,
          [this](int s, int p, Qt::MouseButton, Qt::KeyboardModifiers m, QPoint pos) {
            ChartSeriesClicked(s, p, m, pos);
          });
}

// The chart tags each legend box with its series pointer, and the search compares that tag. The
// result is null for a series without a box, so callers test it before use.
QCheckBox *TAIFForm::LegendBox(int series) const {
  RoiChartSeries *s = AIFChart->Series(series);
  for (QCheckBox *box : AIFChart->findChildren<QCheckBox *>())
    if (box->property("series").value<void *>() == s)
      return box;
  return nullptr;
}

AIFFormParamEdits TAIFForm::Edits() const {
  AIFFormParamEdits e;
  e.tempRes = static_cast<float>(TempResMaskEdit->value());
  e.echoTime = static_cast<float>(TEMaskEdit->value());
  e.repTime = static_cast<float>(TRMaskEdit->value());
  e.delayTime = static_cast<float>(TDMaskEdit->value());
  // The box shows two decimals but the rules take a whole number, and the cast drops the fraction:
  // 25.75 becomes 25.
  e.flipAngle = static_cast<int>(FlipMaskEdit->value());
  return e;
}

// The idle update of the window: every control from the rules.
void TAIFForm::Sync() {
  if (!model)
    return;
  // Stays set until the last control is written. It makes wrapped handlers return at once and
  // keeps controlsChanged from starting a nested Sync.
  syncing = true;
  const TAIFFormRules &r = *model;
  const AIFFormControlState s = r.ControlState();
  Set(PreBolusRangeButton, r.fPreBolusMode);
  Set(MaxRangeButton, r.fLastImageMode);
  SetValue(PreBolusMinEdit, r.preBolusMinEdit);
  SetValue(PreBolusMaxEdit, r.preBolusMaxEdit);
  SetValue(MaxRangeEdit, r.maxRangeEdit);
  for (QWidget *w :
       std::initializer_list<QWidget *>{PreBolusMinEdit, PreBolusMaxEdit, AutoDetectBaselineRangeCheckBox})
    w->setEnabled(r.fPreBolusMode);
  MaxRangeEdit->setEnabled(r.fLastImageMode);
  Set(AutoDetectBaselineRangeCheckBox, r.fAutoBaseline);
  Set(rBFCheckBox, r.rBF);
  Set(rBVCheckBox, r.rBV);
  Set(MTTCheckBox, r.MTT);
  Set(TTPCheckBox, r.TTP);
  Set(LeakageCheckBox, r.leakageMap);
  Set(ExtractCheckBox, r.extractMap);
  LeakageCheckBox->setEnabled(s.leakageMapEnabled);
  ExtractCheckBox->setEnabled(s.extractMapEnabled);
  Set(AllSlicesRadioButton, r.allSlices);
  Set(CurrentSliceRadioButton, !r.allSlices);
  AllSlicesRadioButton->setEnabled(r.allSlicesEnabled);
  Set(LeakageCorrectionCheckBox, r.fLeakageCorrection);
  Set(ShowNoiseLevelCheckBox, r.fApplyNoise);
  Set(AutoDetectNoiseLevelCheckBox, r.fAutoNoise);
  {
    // The range goes first because setValue clamps to the range in force. Both calls are covered
    // by the block, since changing the range can move the value and emit too. The upper end is at
    // least one above the lower: a minimum of 0 with fNoiseMax 0 gives 0 to 1.
    const bool blocked = SetNoiseLevelTrackBar->blockSignals(true);
    SetNoiseLevelTrackBar->setRange(r.noiseSliderMin, std::max(r.noiseSliderMin + 1, r.fNoiseMax));
    SetNoiseLevelTrackBar->setValue(r.fNoiseThreshold);
    SetNoiseLevelTrackBar->blockSignals(blocked);
  }
  SetNoiseLevelTrackBar->setEnabled(!r.fAutoNoise);
  NoiseLevelLabel->setText(QString::fromStdString(s.noiseLabel));
  Set(fSpatSmoothCheckBox, r.spatSmooth);
  SetValue(GaussSmoothSpinEdit, r.smoothWidth);
  Set(fTempSmoothCheckBox, r.fTempSmooth);
  SetValue(TempSmoothLMDTrackBar, r.tempSmoothSlider);
  LPfilterText->setText(QString::fromStdString(s.filterText));
  {
    const bool blocked = SIConvComboBox->blockSignals(true);
    SIConvComboBox->setCurrentIndex(r.fConvType);
    SIConvComboBox->blockSignals(blocked);
  }
  BaselineT1SpinEdit->setVisible(r.baselineT1Visible);
  BLEditStaticText->setVisible(r.baselineT1Visible);
  SetValue(BaselineT1SpinEdit, static_cast<int>(r.fBaselineT1));
  SetValue(TEMaskEdit, r.fEchoTime);
  SetValue(TRMaskEdit, r.fRepTime);
  SetValue(FlipMaskEdit, r.fFlipAngle);
  SetValue(TDMaskEdit, r.fDelayTime);
  SetValue(TempResMaskEdit, r.fTempRes);
  TEMaskEdit->setEnabled(s.teEnabled);
  TRMaskEdit->setEnabled(s.trEnabled);
  FlipMaskEdit->setEnabled(s.faEnabled);
  TDMaskEdit->setEnabled(s.tdEnabled);
  TempResMaskEdit->setEnabled(s.tempResEnabled);
  AIFChart->SetLeftTitle(QString::fromStdString(s.leftAxisTitle));
  ClearAIFButton->setEnabled(s.clearAIFEnabled);
  Set(ShowResidueButton, r.fResidueShown);
  // Stays enabled while the residue is shown, even if a new one could not be opened, so the user
  // can always switch it off.
  ShowResidueButton->setEnabled(s.showResidueEnabled || r.fResidueShown);
  ShowAifPixelsButton->setEnabled(s.showAIFCurvesEnabled);
  // Qt ignores unchecking the checked button of an exclusive group. When deconvolution goes off,
  // this call therefore changes nothing, and checking OFF on the next line is what unchecks ON.
  // That emits ON's toggled signal unblocked, and the syncing flag stops it. The four mode buttons
  // below rely on the same behaviour.
  Set(AIFOnButton, r.fDeconvolution);
  Set(AIFOffButton, !r.fDeconvolution);
  UpdateAIFSpeedButton->setEnabled(s.findAIFEnabled);
  UpdateAIFSpeedButton->setText(QString::fromStdString(r.updateAIFCaption));
  AIFDeterminationGroup->setVisible(s.aifGroupVisible);
  Set(AutoAIFButton, r.fAIFMode == 0);
  Set(CurrentRoiButton, r.fAIFMode == 1);
  Set(BlindAIFButton, r.fAIFMode == 2);
  Set(PopAIFRadioButton, r.fAIFMode == 3);
  SetValue(AIFPixelsSpinEdit, r.aifPixelCount);
  AIFPixelsSpinEdit->setEnabled(s.searchRegionEnabled);
  ShowAIFRoiCheckBox->setEnabled(s.searchRegionEnabled);
  Set(ShowAIFRoiCheckBox, r.showAIFRoi);
  AIFfromFileLabel->setVisible(r.aifFromFileShown);
  SaveAIFAction->setEnabled(!r.fMeasuredAIF->isEmpty());
  if (QCheckBox *box = LegendBox(3))
    box->setVisible(s.aifInLegend);
  if (QCheckBox *box = LegendBox(2))
    box->setVisible(s.curveInLegend);
  RoiChartSeries *curve = AIFChart->Series(2);
  const QString title = QString::fromStdString(s.curveTitle);
  // Sync runs after each wrapped action, so the curve is refreshed just when its title has really
  // changed.
  if (curve->title != title) {
    curve->title = title;
    AIFChart->Refresh(curve);
  }
  if (QCheckBox *box = LegendBox(4))
    Set(box, r.fGammaShown);
  syncing = false;
}

// Copies one series of the rules' chart into the chart widget, replacing its points and
// visibility. An index outside 0 to 4 is ignored, and so is a call made before model is set.
void TAIFForm::seriesChanged(int index) {
  if (!model || index < 0 || index > 4)
    return;
  RoiChartSeries *s = AIFChart->Series(index);
  const AIFChartSeries &data = model->chart[static_cast<size_t>(index)];
  s->points.clear();
  for (const AIFChartPoint &p : data.points)
    s->points.emplace_back(p.x, p.y);
  s->visible = data.visible;
  AIFChart->Refresh(s);
}

// Called by the rules when their state changes outside a control's own handler. During a Sync it
// does nothing, which prevents recursion.
void TAIFForm::controlsChanged() {
  if (!syncing)
    Sync();
}

void TAIFForm::leftAxisRange(double &min, double &max) {
  min = AIFChart->LeftMin();
  max = AIFChart->LeftMax();
}

void TAIFForm::setBottomAxis(double min, double max, double) {
  AIFChart->SetBottomAutomatic(false);
  // An empty or reversed range is widened to one unit: 5 to 5 becomes 5 to 6.
  AIFChart->SetBottomRange(min, max > min ? max : min + 1);
}

// The name is converted to UTF-8, and an empty string means the user cancelled.
std::string TAIFForm::chooseSaveFile() { return FileChooser()(this, true).toStdString(); }
std::string TAIFForm::chooseOpenFile() { return FileChooser()(this, false).toStdString(); }

void TAIFForm::openAIFDisplay() {
  if (fAIFDisplay)
    return;
  // The display gets the address of the rules' candidate list, not a copy, so OK there edits the
  // list in place. Its showEvent draws the curves, which is why no update call follows show().
  fAIFDisplay = new TAIFDispForm(this, &model->fAIFCandidates, model->fConvSeries, model->fTempRes);
  fAIFDisplay->show();
}

void TAIFForm::updateAIFDisplay() {
  // UpdateCurves keeps its earlier images when fConvSeries is null and its earlier step when
  // fTempRes is not above 0.
  if (fAIFDisplay)
    fAIFDisplay->UpdateCurves(model->fConvSeries, &model->fAIFCandidates, model->fTempRes);
}

// Closes the display on the form's initiative. The pointer is cleared and forgetOwner called
// before close(), so the display's closeEvent does not report back through AifWinClose; the
// display then deletes itself.
void TAIFForm::closeAIFDisplay() {
  TAIFDispForm *display = fAIFDisplay;
  fAIFDisplay = nullptr;
  if (display) {
    display->forgetOwner();
    display->close();
  }
}

// Reached from the display's closeEvent when the user closes it or presses OK. The display is
// about to delete itself, so the pointer is dropped before the rules are told, and Sync then
// updates the buttons.
void TAIFForm::AifWinClose() {
  fAIFDisplay = nullptr;
  if (model)
    model->AifWinClose();
  Sync();
}

// Makes the residue window follow model->residue(): with none, an open window is closed without a
// call back; with one, the window is opened if needed and its curve redrawn. A model that is not
// set yet counts as no residue.
void TAIFForm::residueChanged() {
  ResidueFunction *residue = model ? model->residue() : nullptr;
  if (!residue) {
    TResFuncForm *form = fResidueForm;
    fResidueForm = nullptr;
    if (form) {
      form->forgetOwner();
      form->close();
    }
    return;
  }
  if (!fResidueForm) {
    fResidueForm = new TResFuncForm(this);
    fResidueForm->show();
  }
  fResidueForm->UpdateCurve(*residue);
}

void TAIFForm::ResFuncWinClose() {
  fResidueForm = nullptr;
  if (model)
    model->ResFuncWinClose();
  Sync();
}

void TAIFForm::runSettingsDialog() {
  TPerfusionSettingsForm dialog(this);
  dialog.exec();
}

void TAIFForm::requestClose() {
  // Waits for the event loop, so the rule that asked for the close can return before the window
  // starts to shut down. Passing this as context cancels the call if the form is destroyed first.
  QTimer::singleShot(0, this, [this] { close(); });
}

void TAIFForm::minimise() { showMinimized(); }
void TAIFForm::restore() { showNormal(); }

void TAIFForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Show events can come again, for instance after the window was minimised, but FormShow must run
  // once.
  if (shownOnce || !model)
    return;
  shownOnce = true;
  model->FormShow();
  Sync();
}

void TAIFForm::closeEvent(QCloseEvent *event) {
  // The flag lets the shutdown run once even if another close event arrives before the deferred
  // deletion. The child windows and the residue go first, while the rules are still in their
  // working state, and FormClose comes last.
  if (!closing && model) {
    closing = true;
    closeAIFDisplay();
    if (model->residue())
      model->closeResidue();
    model->FormClose();
  }
  QWidget::closeEvent(event);
}

void TAIFForm::CloseBitBtnClick() {
  if (model)
    model->updatePerfusionAttrib();
  close();
}

// Puts the chart on the clipboard twice, as a bitmap and as SVG, so the receiving program can take
// the form it supports. The view box equals the chart size, so one SVG unit is one chart pixel.
void TAIFForm::CopyFigure() {
  const QImage picture = AIFChart->grab().toImage();
  QByteArray svg;
  QBuffer buffer(&svg);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(AIFChart->size());
  generator.setViewBox(QRect(QPoint(0, 0), AIFChart->size()));
  {
    // The inner block ends the painter, and with it the SVG document, before the bytes are handed
    // to the clipboard data.
    QPainter painter(&generator);
    AIFChart->render(&painter);
  }
  auto *data = new QMimeData();
  data->setImageData(picture);
  data->setData("image/svg+xml", svg);
  // The clipboard takes ownership of the data, so it is deleted here just when there is no
  // clipboard.
  if (QClipboard *clip = QApplication::clipboard())
    clip->setMimeData(data);
  else
    delete data;
}

void TAIFForm::AxisOptions() {
  if (!model)
    return;
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  // GeneralAttrib is one shared object, so these three values remain in it after the dialog
  // closes.
  g.tempRes = model->fTempRes;
  g.preBolusMin = model->fBaseFirst;
  g.preBolusMax = model->fBaseLast;
  TAxisOptionsForm dialog(this, AIFChart, &model->fTimes, model->fSeries, nullptr, nullptr);
  dialog.exec();
  update();
}

void TAIFForm::ChartMouseDown(Qt::MouseButton button, QPoint pos) {
  if (button != Qt::LeftButton || !model)
    return;
  // Finds a vertical line's horizontal pixel position from its first point. The left axis minimum
  // merely completes the point, as the height does not affect x. A line without points is taken to
  // stand at 0.
  auto screenX = [this](int series) {
    const auto &points = model->chart[static_cast<size_t>(series)].points;
    return AIFChart->PositionOf(QPointF(points.empty() ? 0.0 : points[0].x, AIFChart->LeftMin())).x();
  };
  const int line = model->LineUnder(pos.x(), screenX(0), screenX(1), 5);
  // The result is the index of the line that was hit; a negative one means the press missed both
  // and starts no drag.
  if (line >= 0)
    model->BeginLineDrag(line);
}

void TAIFForm::ChartMouseMove(QPoint pos) {
  if (!model || model->dragLine < 0)
    return;
  // The rules work in axis units, so the pixel is converted first, and the visible ends of the
  // bottom axis go along with it.
  model->LineDragMove(AIFChart->ValueAt(pos).x(), AIFChart->BottomMin(), AIFChart->BottomMax());
  Sync();
}

void TAIFForm::ChartMouseUp() {
  if (!model)
    return;
  // Runs on each release, whether or not a line was being dragged, and also removes the coordinate
  // label shown by ChartSeriesClicked.
  model->EndLineDrag();
  CoordLabel->hide();
  Sync();
}

// Shows the coordinates of a clicked point while Shift is held. The point index is checked against
// the present series because it comes from the chart's signal.
void TAIFForm::ChartSeriesClicked(int series, int point, Qt::KeyboardModifiers modifiers, QPoint pos) {
  if (!(modifiers & Qt::ShiftModifier) || !model)
    return;
  const RoiChartSeries *s = AIFChart->Series(series);
  if (!s || point < 0 || point >= static_cast<int>(s->points.size()))
    return;
  // Numbers are padded to five characters with one decimal: the point 12.34, 5.678 reads "x=
  // 12.3,y=  5.7".
  CoordLabel->setText(QString::asprintf("x=%5.1f,y=%5.1f", s->points[static_cast<size_t>(point)].x(),
                                        s->points[static_cast<size_t>(point)].y()));
  CoordLabel->adjustSize();
  CoordLabel->move(pos.x(), pos.y() - 2);
  CoordLabel->show();
  CoordLabel->raise();
}

// Makes and shows a perfusion window for domain, or returns null without one. The returned pointer
// is the rules object inside the form, which deletes itself on closing, so the pointer must not be
// used after that. The image parameters are set and the cookie stored before show(), because the
// first show event runs FormShow.
AIFWindowInterface *TAIFForm::Open(WinDomainInterface *domain, ImageList *series,
                                   PerfusionPluginInstance *plugin) {
  if (!domain)
    return nullptr;
  auto *form = new TAIFForm(domain->getComponent(), series, domain, plugin);
  form->rules().UpdateImageParameters(domain->getZoomRect(), domain->getDisplayedImageSize());
  // The converted series is made on first show and needs the window on the domain.
  AIFWindowInterface *window = &form->rules();
  domain->setCookie("AIFWin", window);
  form->show();
  return window;
}

void InstallAIFWindowMaker(bool install) {
  if (install) {
    AIFWindowInterface::setMaker(&TAIFForm::Open);
    return;
  }
  // The maker is removed before the windows are closed, so no new one can be opened through it
  // meanwhile.
  AIFWindowInterface::setMaker({});
  // No perfusion window outlives the plug-in instance it calls.
  if (!QApplication::instance())
    return;
  // Collected first because closing and deleting windows changes the set of widgets. A QPointer
  // turns null when its form is destroyed, so one that disappears along with an earlier form is
  // skipped.
  std::vector<QPointer<TAIFForm>> open;
  for (QWidget *w : QApplication::allWidgets())
    if (auto *form = qobject_cast<TAIFForm *>(w))
      open.emplace_back(form);
  for (QPointer<TAIFForm> &form : open)
    if (form) {
      // close() runs the orderly shutdown in closeEvent, including FormClose, which the destructor
      // does not do. The deletion it schedules would wait for the event loop, so the form is
      // deleted here at once; Qt then drops the pending request.
      form->close();
      delete form.data();
    }
}
