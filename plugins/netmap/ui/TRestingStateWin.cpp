/*
 * Builds and runs the window for seed-based resting-state analysis: options on the right, the seed
 * curve and a live correlation preview on the left. It observes three senders, the source series,
 * its preprocessed copy and the analysis, and obsUpdate turns their notices into a new curve, a
 * new preview or the closing of the window. The seed goes from the copy's region through the
 * engine into the curve, and the preview then correlates it with the slice chosen on the scroll
 * bar. Process checks the options, repeats the preprocessing if they changed, stores the
 * thresholds and starts the analysis. Closing the window writes the switches back to the shared
 * settings and deletes the analysis.
 */
#include "plugins/netmap/ui/TRestingStateWin.h"

#include "parameters/TRestingStateAttrib.h"
#include "pixstore/TPaletteManager.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/netmap/RestingStateDomain.h"
#include "plugins/netmap/RestingStateProcess.h"
#include "regionkit/ui/RoiChart.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TUiGlobals.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr int kRed = 0x0000FF, kBlue = 0xFF0000, kOlive = 0x008080; // 0x00BBGGRR

// The box rounds what it is given to its decimals and holds it between 0 and the maximum, so a
// value read back can differ from the value set. It has no parent yet; the layout it is added to
// provides one.
QDoubleSpinBox *FloatEdit(int decimals, double maximum) {
  auto *edit = new QDoubleSpinBox;
  edit->setDecimals(decimals);
  edit->setRange(0.0, maximum);
  edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
  edit->setKeyboardTracking(false);
  return edit;
}

// A palette that cannot be loaded gives an empty table, so the exception does not leave Init and
// the window still opens.
PaletteEntries Entries(PaletteType type) {
  try {
    return TPaletteManager::GetInstance()->GetPaletteEntries(type);
  } catch (const std::exception &) {
    return {};
  }
}

void Inform(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Velmorane", text); }

} // namespace

// BuildForm must run before Init, which fills and connects the widgets made there. Because the
// window deletes itself on closing, a pointer to it must not be used after close.
TRestingStateWin::TRestingStateWin(QWidget *owner) : QWidget(owner, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  BuildForm();
  Init();
  // A click on the seed image (in the main window) leaves the window in front.
  TUiGlobals::KeepAboveMainForm(this);
}

// FormClose reads the check boxes, which still exist at this point: the child widgets are
// destroyed by the QWidget base after this body has ended.
TRestingStateWin::~TRestingStateWin() {
  // A window deleted without closing still ends the analysis.
  if (!closed)
    FormClose();
}

void TRestingStateWin::BuildForm() {
  setWindowTitle("Resting State Analysis");
  // This call replaces the whole set of flags, so Qt::Window has to be named again for the form to
  // remain a window of its own.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setMinimumHeight(600);
  resize(1055, 562);

  auto *top = new QHBoxLayout(this);
  SettingPageControl = new QTabWidget;
  SeedBasedTabSheet = new QWidget;
  ICAsheet = new QWidget;
  SettingPageControl->addTab(SeedBasedTabSheet, "Seed based");
  SettingPageControl->addTab(ICAsheet, "Independent Component Analysis");
  // The second page is hidden, but it keeps its index, and the Process button still asks which
  // page is current.
  SettingPageControl->setTabVisible(1, false);
  top->addWidget(SettingPageControl, 1);
  BuildSeedPage();
  top->addLayout(BuildPreprocessingColumn());
}

// The seed page: the seed curve beside the preview, the slice strip below.
void TRestingStateWin::BuildSeedPage() {
  auto *page = new QVBoxLayout(SeedBasedTabSheet);
  auto *upper = new QHBoxLayout;
  SeedChart = new RoiChart;
  SeedChart->setObjectName("ChartPanel");
  SeedChart->SetTitle("Seed Curve");
  SeedChart->SetBottomTitle("Volume");
  SeedChart->SetLegendVisible(false);
  SeedSeries = SeedChart->AddSeries("Seed");
  SeedSeries->colour = kRed;
  upper->addWidget(SeedChart, 1);

  auto *correlationPanel = new QWidget;
  correlationPanel->setObjectName("CorrelationPanel");
  auto *correlation = new QGridLayout(correlationPanel);
  correlation->setContentsMargins(0, 0, 0, 0);
  CorrelationImage = new QLabel;
  CorrelationImage->setMinimumSize(256, 256);
  CorrelationImage->setAlignment(Qt::AlignCenter);
  CorrelationScrollBar = new QScrollBar(Qt::Vertical);
  // The bar counts slices from 1, as the engine does; code that indexes an image list subtracts 1.
  CorrelationScrollBar->setMinimum(1);
  PreProcessingStatusLabel = new QLabel("Preprocessing");
  PreProcessingStatusLabel->setAlignment(Qt::AlignCenter);
  PreProcessingStatusLabel->setStyleSheet("color: green; font-weight: bold;");
  // The preview is resized by the page as well as by the window.
  CorrelationImage->installEventFilter(this);
  correlation->addWidget(CorrelationImage, 0, 0);
  // The label shares the grid cell of the preview and is added after it, so the status text lies
  // on top of the picture.
  correlation->addWidget(PreProcessingStatusLabel, 0, 0, Qt::AlignCenter);
  correlation->addWidget(CorrelationScrollBar, 0, 1);
  upper->addWidget(correlationPanel);
  page->addLayout(upper, 1);

  // The motion graphs cover the page while shown.
  MoCoPanel = new QWidget(SeedBasedTabSheet);
  MoCoPanel->setAutoFillBackground(true);
  auto *moco = new QVBoxLayout(MoCoPanel);
  MoCoChart = new RoiChart;
  moco->addWidget(MoCoChart, 1);
  auto *mocoRow = new QHBoxLayout;
  MoCoGraphChoiceCombo = new QComboBox;
  MoCoGraphChoiceCombo->addItems({"Rotation Graphs", "Translation Graphs"});
  MoCoGraphChoiceCombo->setCurrentIndex(0);
  CloseMoCoPanelButton = new QPushButton("Close");
  mocoRow->addWidget(MoCoGraphChoiceCombo);
  mocoRow->addStretch(1);
  mocoRow->addWidget(CloseMoCoPanelButton);
  moco->addLayout(mocoRow);
  MoCoPanel->hide();

  auto *strip = new QWidget;
  strip->setObjectName("SliceCountPanel");
  auto *stripLayout = new QGridLayout(strip);
  SliceCountLabel = new QLabel;
  DynCountLabel = new QLabel;
  PosCorrCheckBox = new QCheckBox("Positive correlation");
  NegCorrCheckBox = new QCheckBox("Negative correlations");
  PosThresholdBar = new QSlider(Qt::Horizontal);
  NegThresholdBar = new QSlider(Qt::Horizontal);
  // A bar step stands for a thousandth, so 0 to 999 covers thresholds from 0 to 0.999.
  for (QSlider *bar : {PosThresholdBar, NegThresholdBar})
    bar->setRange(0, 999);
  // The edits accept more than a correlation can reach; the value is brought down to 0.999 when
  // editing ends.
  PosThresholdEdit = FloatEdit(3, 1000.0);
  NegThresholdEdit = FloatEdit(3, 1000.0);
  stripLayout->addWidget(SliceCountLabel, 0, 0);
  stripLayout->addWidget(DynCountLabel, 1, 0);
  stripLayout->addWidget(PosCorrCheckBox, 0, 1);
  stripLayout->addWidget(PosThresholdBar, 0, 2);
  stripLayout->addWidget(PosThresholdEdit, 0, 3);
  stripLayout->addWidget(NegCorrCheckBox, 1, 1);
  stripLayout->addWidget(NegThresholdBar, 1, 2);
  stripLayout->addWidget(NegThresholdEdit, 1, 3);
  stripLayout->setColumnStretch(2, 1);
  page->addWidget(strip);
}

// The preprocessing options and Process.
QVBoxLayout *TRestingStateWin::BuildPreprocessingColumn() {
  auto *side = new QVBoxLayout;
  PreProcessGroupBox = new QGroupBox("Preprocessing options");
  auto *options = new QVBoxLayout(PreProcessGroupBox);
  options->setSpacing(4);
  auto *trRow = new QHBoxLayout;
  trRow->addWidget(new QLabel("TR (ms)"));
  TRmaskEdit = FloatEdit(2, 1e7);
  trRow->addWidget(TRmaskEdit);
  options->addLayout(trRow);
  auto *mocoOptions = new QHBoxLayout;
  MoCoCheckBox = new QCheckBox("Motion Correction");
  ShowMoCoResultsButton = new QPushButton("Show Results");
  mocoOptions->addWidget(MoCoCheckBox);
  mocoOptions->addWidget(ShowMoCoResultsButton);
  options->addLayout(mocoOptions);

  auto *noise = new QGroupBox("Noise Thresholding");
  auto *noiseLayout = new QGridLayout(noise);
  ApplyNosieThresholdCheckBox = new QCheckBox("Apply Noise Threshold");
  AutoDetectNoiseCheckBox = new QCheckBox("Auto detect ");
  NoiseLevelLabel = new QLabel("Noise Threshold: ");
  NoiseTrackBar = new QSlider(Qt::Horizontal);
  NoiseTrackBar->setEnabled(false);
  noiseLayout->addWidget(ApplyNosieThresholdCheckBox, 0, 0);
  noiseLayout->addWidget(AutoDetectNoiseCheckBox, 0, 1);
  noiseLayout->addWidget(NoiseLevelLabel, 1, 0);
  noiseLayout->addWidget(NoiseTrackBar, 1, 1);
  options->addWidget(noise);

  auto *smooth = new QGroupBox("Spatial Smoothing");
  auto *smoothLayout = new QGridLayout(smooth);
  GaussianSmoothingCheckBox = new QCheckBox("Do Gaussian Smoothing");
  Smooth2Dbutton = new QRadioButton("2D");
  Smooth3Dbutton = new QRadioButton("3D");
  auto *dimensions = new QButtonGroup(smooth);
  dimensions->addButton(Smooth2Dbutton);
  dimensions->addButton(Smooth3Dbutton);
  FWHMXedit = FloatEdit(2, 1000.0);
  FWHMYedit = FloatEdit(2, 1000.0);
  FWHMZedit = FloatEdit(2, 1000.0);
  smoothLayout->addWidget(GaussianSmoothingCheckBox, 0, 0, 1, 2);
  smoothLayout->addWidget(Smooth2Dbutton, 0, 2);
  smoothLayout->addWidget(Smooth3Dbutton, 0, 3);
  smoothLayout->addWidget(new QLabel("FWHM (mm)"), 1, 0);
  smoothLayout->addWidget(FWHMXedit, 1, 1);
  smoothLayout->addWidget(FWHMYedit, 1, 2);
  smoothLayout->addWidget(FWHMZedit, 1, 3);
  options->addWidget(smooth);

  auto *filter = new QGroupBox("Temporal Bandpass Filter");
  auto *filterLayout = new QGridLayout(filter);
  BandPassFilteringCheckBox = new QCheckBox("Bandpass filter");
  // One decimal more than the 0.001 Hz floor, so that a value below it
  // reaches the check instead of being rounded up to it.
  BandLowEdit = FloatEdit(4, 1000.0);
  BandHighEdit = FloatEdit(4, 1000.0);
  filterLayout->addWidget(BandPassFilteringCheckBox, 0, 0, 1, 3);
  filterLayout->addWidget(BandLowEdit, 1, 0);
  filterLayout->addWidget(BandHighEdit, 1, 1);
  filterLayout->addWidget(new QLabel("Hz"), 1, 2);
  options->addWidget(filter);

  auto *exclude = new QGroupBox("Exclude volumes");
  auto *excludeLayout = new QGridLayout(exclude);
  ExcludeStartSpinEdit = new QSpinBox;
  ExcludeEndSpinEdit = new QSpinBox;
  // This range is only a start. Init narrows it to the length of the series.
  for (QSpinBox *edit : {ExcludeStartSpinEdit, ExcludeEndSpinEdit})
    edit->setRange(0, 10000);
  excludeLayout->addWidget(ExcludeStartSpinEdit, 0, 0);
  excludeLayout->addWidget(new QLabel("from start"), 0, 1);
  excludeLayout->addWidget(ExcludeEndSpinEdit, 1, 0);
  excludeLayout->addWidget(new QLabel("from end"), 1, 1);
  options->addWidget(exclude);
  RedoPreProcessingButton = new QPushButton("Redo Preprocessing");
  options->addWidget(RedoPreProcessingButton);
  side->addWidget(PreProcessGroupBox);
  side->addStretch(1);
  ProcessButton = new QPushButton("Process");
  QFont large = ProcessButton->font();
  large.setPointSize(large.pointSize() + 6);
  large.setBold(true);
  ProcessButton->setFont(large);
  ProcessButton->setMinimumHeight(44);
  side->addWidget(ProcessButton);
  return side;
}

// The order is domains first, then widget values, then the connections. Connecting last keeps the
// initial setValue and setChecked calls from running slots that would recompute the preview or
// alter the copy half-way through.
void TRestingStateWin::Init() {
  hot = Entries(ptHot);
  blue = Entries(ptBlue);
  settings = TRestingStateAttrib::GetInstance();
  // The analysis has to exist already, because it is used at once without a check. The window
  // attaches to it here and deletes it in FormClose.
  analysis = RestingStateDomain::GetInstance(nullptr);
  analysis->attach(this);
  preprocessed = analysis->getPreprocessedDomain();
  source = analysis->getSourceDomain();
  Attach(preprocessed);
  Attach(source);
  if (preprocessed && preprocessed->getRoiOn())
    preprocessed->cmPolyRoiUpdate(false);

  // Without a current image, columns and rows are not set here, and the preview paints plain grey
  // while they are not positive.
  if (preprocessed) {
    if (const nImage *image = preprocessed->getCurrentImage()) {
      columns = image->width;
      rows = image->height;
    }
    dynamics = preprocessed->getDynScanCount();
  }

  MoCoCheckBox->setChecked(settings->DoMoCo);
  BandPassFilteringCheckBox->setChecked(settings->doBandPassFilter);
  ApplyNosieThresholdCheckBox->setChecked(settings->doNoiseThreshold);
  GaussianSmoothingCheckBox->setChecked(settings->doGaussianSmooth);
  (settings->Smooth3D ? Smooth3Dbutton : Smooth2Dbutton)->setChecked(true);
  // The settings hold what the edits show.
  TRmaskEdit->setValue(settings->TRms);
  // The edit may have rounded the number, as with 2000.126, which two decimals turn into 2000.13.
  // Reading it back keeps parametersChanged from reporting a change the user did not make; the
  // same holds for the pairs below.
  settings->TRms = TRmaskEdit->value();
  FWHMXedit->setValue(settings->FWHMX);
  settings->FWHMX = FWHMXedit->value();
  FWHMYedit->setValue(settings->FWHMY);
  settings->FWHMY = FWHMYedit->value();
  FWHMZedit->setValue(settings->FWHMZ);
  settings->FWHMZ = FWHMZedit->value();
  BandLowEdit->setValue(settings->HpCutoff);
  settings->HpCutoff = BandLowEdit->value();
  BandHighEdit->setValue(settings->LpCutoff);
  settings->LpCutoff = BandHighEdit->value();
  PosThresholdEdit->setValue(settings->PosThreshold);
  NegThresholdEdit->setValue(settings->NegThreshold);
  ShowMoCoResultsButton->setVisible(settings->DoMoCo);
  AutoDetectNoiseCheckBox->setEnabled(ApplyNosieThresholdCheckBox->isChecked());
  AutoDetectNoiseCheckBox->setChecked(true);
  // The slider is free only when the threshold is on and automatic detection is off. Detection was
  // just ticked, so it starts locked.
  NoiseTrackBar->setEnabled(ApplyNosieThresholdCheckBox->isChecked() &&
                            !AutoDetectNoiseCheckBox->isChecked());

  const int slices = source ? source->getSliceCount() : 1;
  CorrelationScrollBar->setMaximum(std::max(1, slices));
  DynCountLabel->setText(QString("# of dynamics: %1").arg(dynamics));
  SliceCountLabel->setText(QString("Slice %1 of %2 ").arg(CorrelationScrollBar->value()).arg(slices));
  for (QSpinBox *edit : {ExcludeStartSpinEdit, ExcludeEndSpinEdit}) {
    // Two volumes must be left over: 60 volumes allow 58 to be excluded, and a series of two or
    // fewer allows none.
    edit->setMaximum(std::max(0, dynamics - 2));
    edit->setValue(0);
  }
  Place();

  connect(PosThresholdBar, &QSlider::valueChanged, this, [this] { CorrIntervalTrackBarChange(); });
  connect(NegThresholdBar, &QSlider::valueChanged, this, [this] { CorrIntervalTrackBarChange(); });
  // This signal follows the user's editing, not setValue, so the edits can be written by the
  // sliders without calling back.
  connect(PosThresholdEdit, &QDoubleSpinBox::editingFinished, this, [this] { PosThresholdEditExit(); });
  connect(NegThresholdEdit, &QDoubleSpinBox::editingFinished, this, [this] { NegThresholdEditExit(); });
  connect(PosCorrCheckBox, &QCheckBox::toggled, this, [this] { UpdateCorrelationPreview(); });
  connect(NegCorrCheckBox, &QCheckBox::toggled, this, [this] { UpdateCorrelationPreview(); });
  connect(CorrelationScrollBar, &QScrollBar::valueChanged, this, [this] { UpdateCorrelationPreview(); });
  connect(ShowMoCoResultsButton, &QPushButton::clicked, this, [this] { ShowMoCoResultsButtonClick(); });
  // Choosing the other kind of graph runs the same slot as the button, which rebuilds the chart
  // from the new choice.
  connect(MoCoGraphChoiceCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { ShowMoCoResultsButtonClick(); });
  connect(CloseMoCoPanelButton, &QPushButton::clicked, MoCoPanel, &QWidget::hide);
  connect(RedoPreProcessingButton, &QPushButton::clicked, this,
          [this] { RedoPreProcessingButtonClick(RedoPreProcessingButton); });
  connect(ExcludeStartSpinEdit, qOverload<int>(&QSpinBox::valueChanged), this,
          [this] { ExcludeStartSpinEditChange(); });
  connect(ExcludeEndSpinEdit, qOverload<int>(&QSpinBox::valueChanged), this,
          [this] { ExcludeEndSpinEditChange(); });
  // The clicked signal, unlike toggled, is not sent when code sets the box, so only the user's
  // clicks arrive here.
  connect(ApplyNosieThresholdCheckBox, &QCheckBox::clicked, this,
          [this] { ApplyNosieThresholdCheckBoxClick(); });
  connect(AutoDetectNoiseCheckBox, &QCheckBox::clicked, this, [this] { AutoDetectNoiseCheckBoxClick(); });
  connect(NoiseTrackBar, &QSlider::valueChanged, this, [this] { NoiseChanges(); });
  connect(ProcessButton, &QPushButton::clicked, this, [this] { GoButtonClick(); });
}

void TRestingStateWin::Place() {
  QWidget *main = TUiGlobals::MainForm();
  const QRect screen = TUiGlobals::WorkArea();
  // As designed where the work area holds it, else as large as it does.
  resize(QSize(1300, 600).boundedTo(screen.size().shrunkBy(TUiGlobals::FrameMargins(this))));
  // The size is read back after the resize, since the minimum height can make the window larger
  // than was asked for.
  const int width = this->width(), height = this->height();
  // Without a main form there is nothing to stand beside, and the window keeps its position.
  if (!main)
    return;
  const QPoint o = main->mapToGlobal(QPoint(0, 0));
  const WindowPlacement p = PlaceRestingStateWindow(o.x(), o.y(), main->x(), main->width(), width, height,
                                                    screen.width(), screen.height());
  move(p.left, p.top);
}

void TRestingStateWin::showWindow() {
  SettingPageControl->setCurrentIndex(0);
  show();
}

// A missing domain, or one without an observable, is passed over, so callers need no check of
// their own.
void TRestingStateWin::Attach(WinDomainInterface *domain) {
  if (domain && domain->getObservable())
    domain->getObservable()->attach(this);
}

// The pointer is taken by reference and cleared, which makes a second call on the same member do
// nothing. The closing paths rely on this, because several of them detach before FormClose does.
void TRestingStateWin::Detach(WinDomainInterface *&domain) {
  if (domain && domain->getObservable())
    domain->getObservable()->detach(this);
  domain = nullptr;
}

// ---- Observed changes

void TRestingStateWin::obsUpdate(Observable *from, unsigned long long aspects) {
  // The sender decides what an aspect number means, so number 0 is handled in three different ways
  // below. Each sender's block returns before the next one is tried.
  if (preprocessed && from == preprocessed->getObservable()) {
    if (Domain::containsAspect(aspects, 31)) {
      updateRoiCurve();
      UpdateCorrelationPreview();
    }
    if (Domain::containsAspect(aspects, 32)) {
      updateRoiCurve();
      UpdateCorrelationPreview();
      // The flag is cleared last, because updateRoiCurve sets it again when a region is present.
      // Later previews are then grey until the seed has been read anew.
      seedValid = false;
    }
    if (Domain::containsAspect(aspects, 0)) {
      // The copy is released before closing, so the FormClose that close leads to finds a null
      // pointer and leaves the copy alone.
      Detach(preprocessed);
      close();
    }
    return;
  }
  if (source && from == source->getObservable()) {
    if (Domain::containsAspect(aspects, 17) && preprocessed) {
      // The copy has to be brought up to date first, since both the curve and the preview are
      // computed from it.
      analysis->UpdatePreProcessedDomain();
      updateRoiCurve();
      UpdateCorrelationPreview();
    }
    if (Domain::containsAspect(aspects, 0)) {
      Detach(preprocessed);
      Detach(source);
      close();
    }
    return;
  }
  // After FormClose the analysis pointer is null, and a late notice ends here.
  if (!analysis || from != analysis)
    return;
  if (Domain::containsAspect(aspects, 0)) {
    PreProcessingStatusLabel->setText(QString::fromStdString(analysis->GetStatusText()));
    // The status arrives while this call holds up the event loop, so the label is painted at once
    // and waiting events are handled by hand.
    PreProcessingStatusLabel->repaint();
    QApplication::processEvents();
  }
  if (Domain::containsAspect(aspects, 1)) {
    WinDomainInterface *fresh = analysis->getPreprocessedDomain();
    // A repeated run released the old copy beforehand, leaving null here, so the copy the analysis
    // now holds is attached at this point.
    if (fresh != preprocessed) {
      Detach(preprocessed);
      preprocessed = fresh;
      Attach(preprocessed);
    }
    dynamics = preprocessed ? preprocessed->getDynScanCount() : 0;
    DynCountLabel->setText(preprocessed ? QString("# of dynamics: %1 ").arg(dynamics) : QString());
    updateRoiCurve();
    // The maximum goes first: a slider limits its value to its range, so a higher detected level
    // set before it would be cut.
    NoiseTrackBar->setMaximum(analysis->noiseMax);
    if (AutoDetectNoiseCheckBox->isChecked())
      NoiseTrackBar->setValue(analysis->noiseLevel);
    ShowMoCoResultsButton->setVisible(settings->DoMoCo);
    // Called directly because setValue sends no signal when the number stays the same, and a fresh
    // copy still has to receive the switch and the level.
    NoiseChanges();
  }
  // The preview jumps to the middle slice, 4 of 9 for example. With a single slice the division
  // gives 0, which the bar raises to its minimum of 1.
  if (Domain::containsAspect(aspects, 2))
    CorrelationScrollBar->setValue(CorrelationScrollBar->maximum() / 2);
}

void TRestingStateWin::updateRoiCurve() {
  // The seed is computed only while the copy has a region switched on. Otherwise the old values
  // stay in the member, but the flag keeps them from being drawn or used for the preview.
  if (preprocessed && preprocessed->getRoiOn()) {
    seed = RestingStateProcess::GetInstance()->ComputeIdealFromROI();
    seedValid = true;
  } else {
    seedValid = false;
  }
  updateCurve(seed, dynamics);
}

void TRestingStateWin::updateCurve(const std::vector<double> &values, int count) {
  // The old points are removed even when there is no valid seed, so the curve disappears together
  // with its region.
  SeedSeries->points.clear();
  if (seedValid) {
    // The axis shows volume numbers of the whole series, counted from 1: with 5 volumes excluded
    // at the start, the first point stands at 6.
    const int first = ExcludeStartSpinEdit->value();
    // The loop stops at the shorter of the volume count and the seed, which can differ in length.
    for (int i = 0; i < count && i < static_cast<int>(values.size()); ++i)
      SeedSeries->points.emplace_back(first + i + 1, values[static_cast<size_t>(i)]);
  }
  SeedChart->Refresh(SeedSeries);
}

// ---- The preview

void TRestingStateWin::FillGrey() {
  // The grey picture replaces the stored preview as well, so a later resize scales grey and does
  // not bring back an outdated map.
  preview = QImage(CorrelationImage->size(), QImage::Format_RGB32);
  preview.fill(QColor(128, 128, 128));
  CorrelationImage->setPixmap(QPixmap::fromImage(preview));
}

void TRestingStateWin::ShowPreview() {
  // The map has one pixel per voxel and is stretched to the label. The stored image stays at its
  // own size, so repeated scaling does not blur it.
  const QSize size = CorrelationImage->size();
  CorrelationImage->setPixmap(QPixmap::fromImage(preview.scaled(size, Qt::IgnoreAspectRatio)));
}

void TRestingStateWin::UpdateCorrelationPreview() {
  RestingStateProcess *engine = RestingStateProcess::GetInstance();
  // Grey means there is nothing to correlate: no engine data, no valid seed, no source or no known
  // image size. The checks also protect the calls below, which use the source directly.
  if (!engine->isReady() || !seedValid || !source || columns <= 0 || rows <= 0) {
    FillGrey();
    return;
  }
  const int s = CorrelationScrollBar->value();
  ImageList *slices = source->getSliceSortImageArray();
  // Slice 1 is entry 0 of the list. If the list is missing or too short the anatomy is null, and
  // the colour branch goes on with value 0 in a window from 0 to 1.
  const nImage *anatomy = slices && s - 1 < slices->Count() ? slices->getItem(s - 1) : nullptr;
  const std::vector<double> &r = engine->ComputeOneSlice(s);
  // The loops are limited by the image size and by the number of correlations, so neither is read
  // or written past its end.
  const int n = std::min(columns * rows, static_cast<int>(r.size()));
  if (PosCorrCheckBox->isChecked() || NegCorrCheckBox->isChecked()) {
    preview = QImage(columns, rows, QImage::Format_RGB888);
    // The thresholds come from the edits, not from the settings, which receive them only when
    // Process is pressed. That lets the preview follow the sliders.
    const double p = PosThresholdEdit->value(), q = NegThresholdEdit->value();
    const int lo = anatomy ? anatomy->windowMin : 0, hi = anatomy ? anatomy->windowMax : 1;
    for (int k = 0; k < n; ++k) {
      // An anatomy without pixels, or with fewer than the map has, supplies 0 for the places it
      // lacks.
      const int value = anatomy && anatomy->pixels && k < anatomy->pixelCount ? anatomy->pixels[k] : 0;
      const PaletteEntry c = PreviewColour(r[static_cast<size_t>(k)], value, PosCorrCheckBox->isChecked(),
                                           NegCorrCheckBox->isChecked(), p, q, hot, blue, lo, hi);
      preview.setPixel(k % columns, k / columns, qRgb(c.red, c.green, c.blue));
    }
  } else {
    // With neither sign chosen, the raw correlations are shown through the palette of the source
    // window.
    preview = QImage(columns, rows, QImage::Format_Indexed8);
    QVector<QRgb> table;
    const TPaletteBitmap *bitmap = source->getBitmap();
    if (bitmap && bitmap->palette)
      for (const PaletteEntry &e : bitmap->palette->entries)
        table.push_back(qRgb(e.red, e.green, e.blue));
    // A palette shorter than 256 is filled up with plain greys, so each index the clamp below lets
    // through has a colour.
    for (int i = table.size(); i < 256; ++i)
      table.push_back(qRgb(i, i, i));
    preview.setColorTable(table);
    GreyScale scale;
    // The first pass finds the range of the slice and the second maps it to indices, so the
    // brightness is relative to this slice and not comparable between slices.
    for (int k = 0; k < n; ++k)
      scale.Add(r[static_cast<size_t>(k)]);
    for (int k = 0; k < n; ++k)
      preview.setPixel(k % columns, k / columns,
                       static_cast<uint>(std::clamp(scale.Index(r[static_cast<size_t>(k)]), 0, 255)));
  }
  ShowPreview();
  SliceCountLabel->setText(QString("Slice %1 of %2 ").arg(s).arg(source->getSliceCount()));
}

void TRestingStateWin::NoiseChanges() {
  // The switch and the level are handed to the copy before the preview is made, because the engine
  // takes the noise limit from the copy.
  if (preprocessed) {
    preprocessed->setShowNoiseLevel(ApplyNosieThresholdCheckBox->isChecked());
    preprocessed->setNoiseLevel(NoiseTrackBar->value());
    preprocessed->cmUpdateNoiseLevel();
  }
  NoiseLevelLabel->setText(QString("Noise Threshold: %1").arg(NoiseTrackBar->value()));
  UpdateCorrelationPreview();
}

void TRestingStateWin::ApplyNosieThresholdCheckBoxClick() {
  const bool on = ApplyNosieThresholdCheckBox->isChecked();
  AutoDetectNoiseCheckBox->setEnabled(on);
  NoiseTrackBar->setEnabled(on && !AutoDetectNoiseCheckBox->isChecked());
  // This option goes into the settings at once, and it is not among the values Controls collects,
  // so changing it does not call for new preprocessing.
  settings->doNoiseThreshold = on;
  NoiseChanges();
}

void TRestingStateWin::AutoDetectNoiseCheckBoxClick() {
  NoiseTrackBar->setEnabled(!AutoDetectNoiseCheckBox->isChecked());
  // Setting the slider may already run NoiseChanges through its signal. The call below covers the
  // case where the number did not move.
  if (AutoDetectNoiseCheckBox->isChecked() && analysis)
    NoiseTrackBar->setValue(analysis->noiseLevel);
  NoiseChanges();
}

// ---- Thresholds and exclusions

void TRestingStateWin::CorrIntervalTrackBarChange() {
  // Both edits are rewritten whichever bar moved. At 250 of 999 the edit shows 0.25.
  PosThresholdEdit->setValue(ThresholdOfBar(PosThresholdBar->value(), PosThresholdBar->maximum()));
  NegThresholdEdit->setValue(ThresholdOfBar(NegThresholdBar->value(), NegThresholdBar->maximum()));
  UpdateCorrelationPreview();
}

void TRestingStateWin::PosThresholdEditExit() {
  // The value is limited first, so that the bar gets a position within its range. Moving the bar
  // then refreshes the preview through CorrIntervalTrackBarChange; if the position is unchanged,
  // no refresh follows.
  PosThresholdEdit->setValue(ClampedThreshold(PosThresholdEdit->value()));
  PosThresholdBar->setValue(BarOfThreshold(PosThresholdEdit->value()));
}

void TRestingStateWin::NegThresholdEditExit() {
  NegThresholdEdit->setValue(ClampedThreshold(NegThresholdEdit->value()));
  NegThresholdBar->setValue(BarOfThreshold(NegThresholdEdit->value()));
}

void TRestingStateWin::ExcludeStartSpinEditChange() {
  // The count is taken from the source, because the copy may already lack the excluded volumes and
  // the limit would shrink with each run.
  const int all = source ? source->getDynScanCount() : dynamics;
  // The two boxes limit each other: with 60 volumes and 10 left out at the start, at most 48 can
  // go at the end.
  ExcludeEndSpinEdit->setMaximum(std::max(0, ExclusionMaximum(all, ExcludeStartSpinEdit->value())));
}

void TRestingStateWin::ExcludeEndSpinEditChange() {
  const int all = source ? source->getDynScanCount() : dynamics;
  ExcludeStartSpinEdit->setMaximum(std::max(0, ExclusionMaximum(all, ExcludeEndSpinEdit->value())));
}

// ---- Options and runs

RestingStateControls TRestingStateWin::Controls() const {
  // Validation, comparison and storing all work on this one reading of the widgets, so an option
  // added to the form has to be added here to be noticed by them.
  RestingStateControls c;
  c.moco = MoCoCheckBox->isChecked();
  c.smooth = GaussianSmoothingCheckBox->isChecked();
  c.smooth3D = Smooth3Dbutton->isChecked();
  c.fwhmX = FWHMXedit->value();
  c.fwhmY = FWHMYedit->value();
  c.fwhmZ = FWHMZedit->value();
  c.bandpass = BandPassFilteringCheckBox->isChecked();
  c.low = BandLowEdit->value();
  c.high = BandHighEdit->value();
  c.excludeStart = ExcludeStartSpinEdit->value();
  c.excludeEnd = ExcludeEndSpinEdit->value();
  c.temporalResolution = TRmaskEdit->value();
  return c;
}

bool TRestingStateWin::ValidParameters() {
  std::vector<std::string> messages;
  const bool valid = ValidRestingStateParameters(Controls(), messages);
  // All messages are shown before the result is returned, so the user learns of several wrong
  // values in one go.
  for (const std::string &text : messages)
    Inform(text);
  return valid;
}

bool TRestingStateWin::parametersChanged() { return RestingStateParametersChanged(Controls(), *settings); }

// The sender separates a click from the call made by GoButtonClick. That one passes null, and
// unchanged options then go by without a message.
void TRestingStateWin::RedoPreProcessingButtonClick(QObject *sender) {
  if (!ValidParameters())
    return;
  if (parametersChanged()) {
    // The options are stored before the run, and once stored they equal the controls, so a second
    // click without edits finds nothing to do.
    StoreRestingStateControls(Controls(), *settings);
    // The window lets go of the old copy before the run. It picks up the current one in obsUpdate
    // when the analysis reports aspect 1.
    Detach(preprocessed);
    analysis->RedoPreprocessing();
  } else if (sender) {
    Inform("None of the preprocessing options has been changed.");
  }
}

void TRestingStateWin::GoButtonClick() {
  if (!ValidParameters())
    return;
  // Preprocessing is brought up to date first, so the maps belong to the options on the screen.
  // The thresholds follow before Process, which works from the settings.
  RedoPreProcessingButtonClick(nullptr);
  settings->PosThreshold = PosThresholdEdit->value();
  settings->NegThreshold = NegThresholdEdit->value();
  analysis->Process(AnalysisTypeOf(SettingPageControl->currentWidget() == SeedBasedTabSheet,
                                   PosCorrCheckBox->isChecked(), NegCorrCheckBox->isChecked()));
}

void TRestingStateWin::ShowMoCoResultsButtonClick() {
  // The panel covers the middle of the page: a tenth is left free at each side and a fifth above
  // and below.
  MoCoPanel->setGeometry(SeedBasedTabSheet->width() / 10, SeedBasedTabSheet->height() / 5,
                         SeedBasedTabSheet->width() * 8 / 10, SeedBasedTabSheet->height() * 6 / 10);
  MoCoPanel->show();
  MoCoPanel->raise();
  // Showing the panel again would otherwise add three more curves to those already in the chart.
  while (MoCoChart->SeriesCount() > 0)
    MoCoChart->RemoveSeries(0);
  MoCoChart->SetLeftAutomatic(false);
  const bool rotations = MoCoGraphChoiceCombo->currentIndex() == 0;
  // Rotations are read from parameters 0 to 2 and translations from 6 to 8.
  const int first = rotations ? 0 : 6;
  // Aligner keeps volume 0 as its reference at element 0 and moves volume
  // v at element v: the graph shows each volume's own value.
  auto value = [this](int parameter, int volume) {
    // A volume without an entry counts as no movement, so the curves can still run over all
    // dynamics.
    try {
      return analysis->GetTranslationElement(parameter, volume);
    } catch (const std::out_of_range &) {
      return 0.0;
    }
  };
  // Both limits start at 0, so the zero line is part of the axis even if all movements go one way.
  double minimum = 0, maximum = 0;
  for (int k = first; k < first + 3; ++k)
    for (int v = 0; v < dynamics; ++v) {
      minimum = std::min(minimum, value(k, v));
      maximum = std::max(maximum, value(k, v));
    }
  double low = 0, high = 0;
  // Large movements do not stretch the axis: the range is limited to 3 in either direction plus a
  // small margin, which gives 3.15.
  MotionAxisRange(minimum, maximum, low, high);
  MoCoChart->SetLeftRange(low, high);
  const int colours[3] = {kRed, kBlue, kOlive};
  for (int k = 0; k < 3; ++k) {
    RoiChartSeries *series = MoCoChart->AddSeries(QString(rotations ? "r%1" : "t%1").arg(k + 1));
    series->colour = colours[k];
    series->markerColour = colours[k];
    series->lineWidth = 2;
    // Volumes are drawn from 0 here, so the reference volume stands at the origin, unlike the seed
    // curve, which counts from 1.
    for (int v = 0; v < dynamics; ++v)
      series->points.emplace_back(v, value(first + k, v));
    MoCoChart->Refresh(series);
  }
  MoCoChart->SetLeftTitle(rotations ? "Degrees" : "mm");
  MoCoChart->SetBottomTitle("Number of volumes");
  MoCoChart->RefreshAll();
}

// ---- Size and closing

void TRestingStateWin::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The preview stays square: the window grows sideways rather than taller.
  setMaximumHeight(std::max(minimumHeight(), width() - 400));
  // Together the two limits keep the width at least 400 above the height: a window 600 high cannot
  // be narrower than 1000, and one 1300 wide can be up to 900 high.
  setMinimumWidth(height() + 400);
  if (MoCoPanel->isVisible())
    MoCoPanel->setGeometry(SeedBasedTabSheet->width() / 10, SeedBasedTabSheet->height() / 5,
                           SeedBasedTabSheet->width() * 8 / 10, SeedBasedTabSheet->height() * 6 / 10);
}

bool TRestingStateWin::eventFilter(QObject *watched, QEvent *event) {
  // Setting the width sends another resize event for the label; that one finds equal sides and the
  // sequence ends. The stored picture is only scaled again, so resizing does not recompute
  // correlations.
  if (watched == CorrelationImage && event->type() == QEvent::Resize) {
    // A square preview beside the seed curve.
    if (CorrelationImage->width() != CorrelationImage->height())
      CorrelationImage->setFixedWidth(std::max(256, CorrelationImage->height()));
    if (!preview.isNull())
      ShowPreview();
  }
  // The event is passed on, so the label still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

void TRestingStateWin::closeEvent(QCloseEvent *event) {
  // The flag makes the closing work run once, although the destructor follows when the window
  // deletes itself.
  if (!closed)
    FormClose();
  event->accept();
}

void TRestingStateWin::FormClose() {
  // Set before anything else, so a close request that arrives during the steps below does not
  // start them again.
  closed = true;
  // Only these switches are written on closing. Numbers changed without a run are dropped, since
  // they reach the settings through StoreRestingStateControls.
  settings->DoMoCo = MoCoCheckBox->isChecked();
  settings->doGaussianSmooth = GaussianSmoothingCheckBox->isChecked();
  settings->doBandPassFilter = BandPassFilteringCheckBox->isChecked();
  settings->doNoiseThreshold = ApplyNosieThresholdCheckBox->isChecked();
  seed.clear();
  // Both series are released before the analysis is deleted, so the window hears nothing from them
  // while it is being taken apart.
  Detach(preprocessed);
  Detach(source);
  // The member is emptied before the object is deleted. A notice sent during the deletion then
  // meets a null analysis in obsUpdate and is ignored.
  if (RestingStateDomain *ending = std::exchange(analysis, nullptr)) {
    ending->detach(this);
    delete ending;
  }
}

// Registers the two functions through which other code opens and minimises this window without
// naming its class. Calling it with false puts empty functions in their place.
void InstallRestingStateWindow(bool on) {
  if (!on) {
    RestingStateWindowInterface::setMaker({});
    RestingStatePluginInstance::setMinimiser({});
    return;
  }
  RestingStateWindowInterface::setMaker(
      [](QWidget *owner) -> RestingStateWindowInterface * { return new TRestingStateWin(owner); });
  RestingStatePluginInstance::setMinimiser([](QWidget *form) { form->showMinimized(); });
}
