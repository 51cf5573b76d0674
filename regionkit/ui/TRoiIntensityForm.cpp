/*
 * Charts the mean intensity of image regions as curves over the image series, and passes a chosen
 * curve to a curve-fitting plug-in. The numbers live in the curve set `curves`; the chart holds a
 * drawn copy, where series 0 and 1 are the range lines and series i + 2 belongs to curve i. A
 * change usually runs through the curve set, then SyncSeries to bind curves to series again, then
 * RenderROIcurve to copy the points. Notifications from the image window and the fitting frame
 * both enter through obsUpdate. Titles, menu ticks and range lines wait for a timer, which acts on
 * them once `needsRefresh` is set.
 */
#include "regionkit/ui/TRoiIntensityForm.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/RoiAttrib.h"
#include "platform/rtl/Exception.h"
#include "regionkit/ui/RoiChart.h"
#include "regionkit/ui/TAxisOptionsForm.h"
#include "regionkit/ui/TSeriesPropsForm.h"
#include "utilities/Clipboard.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/StringEdit.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TImageList.h"
#include "utilities/ui/TMessageBoxes.h"
#include "utilities/ui/TUiGlobals.h"
#include "utilities/ui/WindowPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

using namespace regionkit;

namespace {

// Sent to the owner as the last message of closeEvent, after the settings were saved and the timer
// stopped.
constexpr uint32_t kCurvesClosed = 0x8230;
// The shift is made on a 64-bit one because bit 32 is in use: 1 << 32 on a 32-bit int is
// undefined.
constexpr unsigned long long Aspect(int n) { return 1ULL << n; }
// The notifications let through from the image domain. Of these, obsUpdate acts on 0, the domain
// closing, and 31, the curves to be read again; the other three pass the mask and change nothing.
constexpr unsigned long long kDomainAspects = Aspect(0) | Aspect(19) | Aspect(23) | Aspect(31) | Aspect(32);

// Leads the texts SetupDataModelling throws, which Curvefit1Click shows to the user.
const char *const kFitError = "TRoiIntensityUnit::SetUpCurveFitFrame():\t";

// A picture of the icon lists on an action; nothing while the lists are not loaded.
void SetIcon(QAction *action, TIconManager::EList list, int index) {
  TIconManager *icons = TIconManager::GetInstance();
  const TImageList *images =
      list == TIconManager::elPlain ? icons->GetImageList() : icons->GetMaskedImageList();
  // An index past the end of the list leaves the action with its text and no icon.
  if (!images || index >= images->Count())
    return;
  QImage picture;
  icons->GetBitmap(list, index, picture);
  action->setIcon(QIcon(QPixmap::fromImage(picture)));
}

QRect WorkArea() {
  QScreen *s = QGuiApplication::primaryScreen();
  // Without a screen the placement still gets a rectangle to work with, 1024 by 768.
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// Returns a reference to the one stored chooser, so assigning to it replaces the dialog for later
// calls from each window of this class. The flag is true for saving and false for opening. An
// empty string means the user cancelled, and both callers then return without touching the data.
std::function<QString(QWidget *, bool)> &TRoiIntensityForm::FileChooser() {
  static std::function<QString(QWidget *, bool)> chooser = [](QWidget *parent, bool save) {
    return save ? QFileDialog::getSaveFileName(parent, "Save Figure Data", "Data.txt",
                                               "ASCII text file (*.txt);;All (*.*)")
                : QFileDialog::getOpenFileName(parent, "Open text file", QString(),
                                               "Text File (*.txt);;All Files (*.*)");
  };
  return chooser;
}

// `images` points to the window's list pointer and is dereferenced at each use, so a list
// exchanged later is picked up. The three chart series must exist before ResetRoiLists runs at the
// end, since SyncSeries binds the curves to series 2 and up.
TRoiIntensityForm::TRoiIntensityForm(QWidget *parent, RoiMessageTarget *owner, WinDomainInterface *domain,
                                     ImageList **images, RoiUpdateScope *scope, ImageList *allImages)
    : QMainWindow(parent, Qt::Window | Qt::WindowStaysOnTopHint), owner(owner), domain(domain),
      images(images), allImages(allImages), scope(scope) {
  // The window destroys itself after closing, so it has to be created with new, and a pointer to
  // it is dead once the close has been carried out.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Dynamic ROI Analysis");
  resize(849, 627);

  auto *central = new QWidget(this);
  auto *row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  ROIIntensityChart = new RoiChart(central);
  ROIIntensityChart->SetTitle("ROI time intensity");
  ROIIntensityChart->SetBottomTitle("Image #");
  ROIIntensityChart->SetLeftTitle("Signal Intensity (a.u.)");
  row->addWidget(ROIIntensityChart, 1);
  fRightScroll = new QScrollArea(central);
  fRightScroll->setObjectName("fRightScroll");
  fRightScroll->setFrameShape(QFrame::NoFrame);
  fRightScroll->setWidgetResizable(true);
  // Kept off until WidenForFitPanel finds a screen too low for the panel.
  fRightScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fRightPanel = new QWidget;
  fRightPanel->setObjectName("fRightPanel");
  fRightPanel->setFixedWidth(20);
  fRightScroll->setWidget(fRightPanel);
  fRightScroll->hide();
  row->addWidget(fRightScroll);
  setCentralWidget(central);
  Label1 = new QLabel(ROIIntensityChart);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->hide();
  MinLabel = new QLabel("Min: ", ROIIntensityChart);
  MaxLabel = new QLabel("Max:", ROIIntensityChart);
  MinLabel->hide();
  MaxLabel->hide();
  // The readouts sit in the chart's bottom corners, apart from each other and
  // from the legend: placed again whenever the chart or their text changes.
  ROIIntensityChart->installEventFilter(this);

  // Series 0 and 1: the range lines.
  for (const char *name : {"PreLine1", "PreLine2"}) {
    // These two must be added first. They hold chart indexes 0 and 1 even while hidden, and the
    // rest of the code turns a chart index into a curve index by subtracting 2.
    RoiChartSeries *line = ROIIntensityChart->AddSeries(name);
    line->colour = line->markerColour = 0;
    line->lineWidth = 3;
    line->markerStyle = 0;
    line->markersVisible = true;
    line->inLegend = false;
    line->visible = false;
  }
  // Series 2: the first curve, red, solid whatever the default pen style.
  const RoiAttrib *a = RoiAttrib::GetInstance();
  RoiChartSeries *first = ROIIntensityChart->AddSeries("ROI #1");
  first->colour = first->markerColour = 255;
  first->lineWidth = a->defLineWidth;
  first->markersVisible = a->defPointerVisible;
  first->markerStyle = a->defPointerStyle;
  ROIIntensityChart->RefreshAll();

  auto act = [this](QMenu *menu, const QString &text, const QKeySequence &key = {}) {
    QAction *x = menu->addAction(text);
    if (!key.isEmpty())
      x->setShortcut(key);
    return x;
  };
  QMenu *file = menuBar()->addMenu("&File");
  SaveData = act(file, "Save Data", QKeySequence("Ctrl+S"));
  ImportData1 = act(file, "Import Data", QKeySequence("Ctrl+I"));
  Close1 = act(file, "&Exit", QKeySequence("Ctrl+X"));
  QMenu *edit = menuBar()->addMenu("&Edit");
  CopyFigure = act(edit, "&Copy Figure", QKeySequence("Ctrl+C"));
  CopyData = act(edit, "Copy &Data", QKeySequence("Ctrl+D"));
  PasteItem = act(edit, "Paste Data", QKeySequence("Ctrl+V"));
  QMenu *curve = menuBar()->addMenu("&Curve");
  Addcurve1 = act(curve, "Add curve", QKeySequence("Ctrl+A"));
  Addcurve1->setToolTip("Add new ROI curve and hold the current curve");
  DeleteCurveAction = act(curve, "Delete curve", QKeySequence(Qt::Key_Delete));
  DeleteCurveAction->setToolTip("Delete selected curve");
  QAction *curveOptions = act(curve, "Curve options");
  curveOptions->setVisible(false);
  curveOptions->setEnabled(false);
  QMenu *scopeMenu = menuBar()->addMenu("&Scope");
  QMenu *update = scopeMenu->addMenu("ROI update");
  auto *scopes = new QActionGroup(this);
  Allimages1 = act(update, "All images");
  Currentimage1 = act(update, "Current image");
  CurrentEnd1 = act(update, "Current->Last");
  CurrentStart1 = act(update, "Current->First");
  // k is the scope value itself: SetScope casts it to RoiUpdateScope, and ToScopeMenu uses the
  // same order to find the item to tick. "Current->Last" is the third item and so sets value 2.
  // Reordering the list needs the same change there. The lambda takes k by value, as the variable
  // is gone when the action fires.
  int k = 0;
  for (QAction *x : {Allimages1, Currentimage1, CurrentEnd1, CurrentStart1}) {
    x->setCheckable(true);
    scopes->addAction(x);
    connect(x, &QAction::triggered, this, [this, k] { SetScope(k); });
    ++k;
  }
  // Only the initial tick. setChecked does not emit triggered, so SetScope is not run and no
  // message goes to the owner; ToScopeMenu sets the tick from the real scope on the next refresh.
  CurrentEnd1->setChecked(true);
  QMenu *multi = scopeMenu->addMenu("Multi-slice analysis");
  auto *multiGroup = new QActionGroup(this);
  MultiSliceOff = act(multi, "Off");
  MultiSliceOn = act(multi, "On");
  for (QAction *x : {MultiSliceOff, MultiSliceOn}) {
    x->setCheckable(true);
    multiGroup->addAction(x);
  }
  MultiSliceOff->setChecked(true);
  QMenu *axis = menuBar()->addMenu("&Axis");
  Options1 = act(axis, "Options ...");
  QMenu *processing = menuBar()->addMenu("&Processing");
  Curvefit1 = act(processing, "Data Modelling ...");
  QMenu *transforms = processing->addMenu("Transforms");
  FFT1 = act(transforms, "FFT");
  Differentiate = act(transforms, "Differentiate");
  AutoCorrelation = act(transforms, "AutoCorrelation");
  Lowpassfilter1 = act(transforms, "Low-pass filter");
  FFT1->setCheckable(true);
  AutoCorrelation->setCheckable(true);
  QMenu *help = menuBar()->addMenu("&Help");
  HelpAction = act(help, "Dynamic ROI Analysis  Help", QKeySequence(Qt::Key_F1));
  PopupMenu = new QMenu(this);
  SeriesSetting = PopupMenu->addAction("Series Settings ...");
  SetAIFMenu = PopupMenu->addAction("Set AIF");

  QToolBar *tools = addToolBar("ToolBar1");
  tools->addAction(Addcurve1);
  tools->addAction(DeleteCurveAction);
  QAction *axisButton = tools->addAction("Axis options");
  QAction *fitButton = tools->addAction("Data modelling");
  SetIcon(Addcurve1, TIconManager::elMasked, 47);
  SetIcon(axisButton, TIconManager::elMasked, 53);
  SetIcon(fitButton, TIconManager::elMasked, 13);
  SetIcon(DeleteCurveAction, TIconManager::elMasked, 18);
  const std::pair<QAction *, int> menuIcons[] = {{Close1, 11},      {Curvefit1, 13},  {HelpAction, 32},
                                                 {ImportData1, 34}, {CopyFigure, 11}, {CopyData, 11},
                                                 {PasteItem, 55},   {SaveData, 62},   {Options1, 53}};
  for (const auto &[action, index] : menuIcons)
    SetIcon(action, TIconManager::elMasked, index);

  connect(SaveData, &QAction::triggered, this, &TRoiIntensityForm::SaveDataClick);
  connect(ImportData1, &QAction::triggered, this, [this] { GetImportedData(true); });
  connect(Close1, &QAction::triggered, this, &TRoiIntensityForm::Close1Click);
  connect(CopyFigure, &QAction::triggered, ROIIntensityChart, &RoiChart::CopyAsImage);
  connect(CopyData, &QAction::triggered, this, &TRoiIntensityForm::CopyDataClick);
  connect(PasteItem, &QAction::triggered, this, [this] { GetImportedData(false); });
  connect(Addcurve1, &QAction::triggered, this, &TRoiIntensityForm::Addcurve1Click);
  connect(DeleteCurveAction, &QAction::triggered, this, &TRoiIntensityForm::DeleteCurveActionExecute);
  connect(MultiSliceOff, &QAction::triggered, this, [this] { SetMultiSlice(false); });
  connect(MultiSliceOn, &QAction::triggered, this, [this] { SetMultiSlice(true); });
  connect(Options1, &QAction::triggered, this, &TRoiIntensityForm::Options1Click);
  connect(axisButton, &QAction::triggered, this, &TRoiIntensityForm::Options1Click);
  connect(Curvefit1, &QAction::triggered, this, &TRoiIntensityForm::Curvefit1Click);
  connect(fitButton, &QAction::triggered, this, &TRoiIntensityForm::Curvefit1Click);
  connect(FFT1, &QAction::triggered, this, &TRoiIntensityForm::FFT1Click);
  connect(AutoCorrelation, &QAction::triggered, this, &TRoiIntensityForm::AutoCorrelationClick);
  connect(Lowpassfilter1, &QAction::triggered, this, &TRoiIntensityForm::Lowpassfilter1Click);
  connect(Differentiate, &QAction::triggered, this, &TRoiIntensityForm::DifferentiateClick);
  connect(HelpAction, &QAction::triggered, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(20, 60); });
  connect(SeriesSetting, &QAction::triggered, this, &TRoiIntensityForm::SeriesSettingClick);
  connect(SetAIFMenu, &QAction::triggered, this, &TRoiIntensityForm::SetAIFMenuClick);
  connect(ROIIntensityChart, &RoiChart::seriesClicked, this,
          &TRoiIntensityForm::ROIIntensityChartClickSeries);
  connect(ROIIntensityChart, &RoiChart::mouseDown, this, &TRoiIntensityForm::ROIIntensityChartMouseDown);
  connect(ROIIntensityChart, &RoiChart::mouseMoved, this, &TRoiIntensityForm::ROIIntensityChartMouseMove);
  connect(ROIIntensityChart, &RoiChart::mouseUp, this, &TRoiIntensityForm::ROIIntensityChartMouseUp);

  initObserver(domain);
  // The frame near the work area's bottom right corner.
  const QRect area = WorkArea();
  // The position counts the window frame, which size() leaves out. QRect::right() is the last
  // pixel inside, hence the + 1: with a work area 1920 wide and an outer width of 865, the left
  // edge is 1920 - 865 - 10 = 1045. FormShow places the window again from the stored position.
  const QSize outer = size().grownBy(TUiGlobals::FrameMargins(this));
  TUiGlobals::MoveInsideWorkArea(this, area.right() + 1 - outer.width() - 10,
                                 area.bottom() + 1 - outer.height() - 10);
  // Zero stands for the number of images in the current list.
  ResetRoiLists(0);

  // Started last, when the widgets and curves that UpdateActionUpdate uses exist. closeEvent stops
  // it.
  idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, &TRoiIntensityForm::UpdateActionUpdate);
  idle->start(150);
}

TRoiIntensityForm::~TRoiIntensityForm() {
  // No notification of the data modelling may reach a destroyed window.
  if (dataModObservable)
    dataModObservable->detach(this);
  terminateObserver();
}

// Leaves the old domain before joining the new one, so the window is attached to one image domain
// at a time. A null domain just detaches.
void TRoiIntensityForm::initObserver(WinDomainInterface *newDomain) {
  terminateObserver();
  domain = newDomain;
  observable = domain ? domain->getObservable() : nullptr;
  if (observable)
    observable->attach(this);
}

void TRoiIntensityForm::terminateObserver() {
  if (observable)
    observable->detach(this);
  observable = nullptr;
  // With dataMod null, obsUpdate ignores what the fitting frame still sends. dataModObservable is
  // kept, and the destructor still detaches from it.
  dataMod = nullptr;
}

// Sorts notifications by sender first, because the two senders number their aspects separately: 31
// asks for new curves from the image domain, 5 does so from the fitting frame. `aspects` is a bit
// mask, so one call can carry several requests, handled in the order of the tests below.
void TRoiIntensityForm::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source && source == observable) {
    if (!(aspects & kDomainAspects))
      return;
    // Closing is handled before the other bits and ends the call. The pointers into the image
    // window are cleared here, and the methods below test images, domain and scope before
    // following them, so the window can stay open with the curves it has.
    if (aspects & Aspect(0)) {
      terminateObserver();
      // The domain and its image window are going: nothing may reach them later.
      domain = nullptr;
      owner = nullptr;
      images = nullptr;
      allImages = nullptr;
      scope = nullptr;
      return;
    }
    if (aspects & Aspect(31))
      UpdateDynamicROI();
    return;
  }
  if (!dataMod || !source || source != dataModObservable)
    return;
  if (aspects & Aspect(0))
    CloseDataModelling();
  if (aspects & Aspect(1))
    setDataForCurveFit();
  if (aspects & Aspect(5))
    UpdateDynamicROI();
  // dataMod is tested again because CloseDataModelling, run above when bit 0 is set in the same
  // call, has cleared it.
  if ((aspects & Aspect(2)) && dataMod)
    AddFittedCurveToChart();
  if ((aspects & Aspect(3)) && dataMod) {
    // The fitting frame moved the range: its two indexes are taken over and SetupRangeLines checks
    // them against the x values before drawing.
    curves.rangeStart = dataMod->getXmin();
    curves.rangeEnd = dataMod->getXmax();
    SetupRangeLines();
  }
}

// ---- Curve data

void TRoiIntensityForm::SyncSeries() {
  // Trims the chart to the curves and binds them again by position: 3 curves need 5 series, and
  // curve 2 gets series 4. Surplus series go from the end, so whoever deletes a curve in the
  // middle must remove its own series first, or the last curve's series would be lost instead. No
  // series are added here.
  const int wanted = static_cast<int>(curves.curves.size()) + 2;
  while (ROIIntensityChart->SeriesCount() > wanted) {
    RoiChartSeries *last = ROIIntensityChart->Series(ROIIntensityChart->SeriesCount() - 1);
    // The selection must not go on pointing to a series that is being removed.
    if (last == selectedSeries)
      selectedSeries = nullptr;
    ROIIntensityChart->RemoveSeries(ROIIntensityChart->SeriesCount() - 1);
  }
  for (size_t i = 0; i < curves.curves.size(); ++i)
    curves.curves[i]->series = ROIIntensityChart->Series(static_cast<int>(i) + 2);
}

// Starts the curves afresh with n points. Zero asks for one point per image, which is again zero
// when there is no image list; a data import passes its own point count.
void TRoiIntensityForm::ResetRoiLists(int n) {
  if (n == 0)
    n = (images && *images) ? (*images)->Count() : 0;
  curves.ResetRoiLists(n);
  SyncSeries();
}

void TRoiIntensityForm::ConvertROIlist(int i) { curves.ConvertROIlist(i, images ? *images : nullptr); }

void TRoiIntensityForm::UpdateDynamicROI() {
  // Nothing is read while the user scrolls through the images.
  if (domain && domain->getIsScrolling())
    return;
  ImageList *list = images ? *images : nullptr;
  // Without a domain the images count as one slice.
  curves.ReadCurve(list, allImages, domain ? domain->getSliceCount() : 1,
                   domain ? domain->getSeqSlices() : true);
  SyncSeries();
  // An active transform is applied again to the values just read, so the chart stays in its mode
  // when the region or the images change. The click handlers keep the two modes from being on
  // together. SyncSeries comes before RenderROIcurve because the latter draws through the series
  // pointer of the curve.
  if (curves.fftMode) {
    curves.doFFT(RangeLinesActive(), list);
    SyncSeries();
    if (LineProps *c = curves.Current())
      RenderROIcurve(*c);
  } else if (curves.autoCorrMode) {
    try {
      curves.doAutoCorrelation();
    } catch (const std::exception &e) {
      // The failure is shown and the curve is drawn with the values it has. Without the catch the
      // exception would leave through obsUpdate into the sender of the notification.
      TMessageBoxes::ShowMessage(e.what());
    }
    if (LineProps *c = curves.Current())
      RenderROIcurve(*c);
  } else if (LineProps *c = curves.Current()) {
    RenderROIcurve(*c);
  }
}

void TRoiIntensityForm::RenderROIcurve(LineProps &c) {
  RoiChartSeries *s = c.series;
  if (!s)
    return;
  // The smoothing is applied to the drawn means only; the values in the curve stay as they are.
  const std::vector<float> means = RoiCurveSet::DrawnMeans(c, GeneralAttrib::GetInstance()->tempSmooth);
  s->points.clear();
  for (size_t i = 0; i < means.size(); ++i) {
    // A fitted curve may begin later on the axis: with xOffset 5 its first point is drawn at
    // xValues[5]. Beyond the end of the x values the index itself serves as x, so xValues is not
    // read out of range.
    const size_t xi = i + static_cast<size_t>(std::max(c.xOffset, 0));
    const float x = xi < curves.xValues.size() ? curves.xValues[xi] : static_cast<float>(xi);
    s->points.emplace_back(x, means[i]);
  }
  ROIIntensityChart->Refresh(s);
}

// ---- Curves and series

void TRoiIntensityForm::Addcurve1Click() {
  // A new curve is refused until there is a live one with points.
  const int live = curves.LastLiveCurve();
  if (live < 0 || curves.curves[static_cast<size_t>(live)]->Count() == 0)
    return;
  // The selected curve gets its own markers back before the new one takes over as the current
  // curve.
  ClearSelection();
  const RoiAttrib *a = RoiAttrib::GetInstance();
  // The number in the title comes from colourIndex as it stands before AppendCurve runs: a value
  // of 1 gives "ROI #2".
  AddRoiListToChart(QString("ROI #%1").arg(curves.colourIndex + 1), a->defPointerVisible, a->defLineWidth,
                    a->defPenStyle, 0, a->defPointerStyle);
}

void TRoiIntensityForm::AddRoiListToChart(const QString &title, bool markersVisible, int lineWidth,
                                          int penStyle, int, int markerStyle) {
  // The curve is appended before its series is made, because AddChartSeries writes colour and
  // markers into curves.Current(), which has to be the new curve by then. The unnamed int argument
  // is not used.
  LineProps &c = curves.AppendCurve();
  c.series = AddChartSeries(title, markersVisible, lineWidth, penStyle, markerStyle);
  SyncSeries();
}

RoiChartSeries *TRoiIntensityForm::AddChartSeries(const QString &title, bool markersVisible, int lineWidth,
                                                  int penStyle, int markerStyle) {
  RoiChartSeries *s = ROIIntensityChart->AddSeries(title);
  s->markerStyle = markerStyle;
  s->markersVisible = markersVisible;
  s->penStyle = penStyle;
  s->lineWidth = lineWidth;
  const std::optional<int> colour = CurvePaletteColour(curves.colourIndex);
  // When the palette has no colour for this index, the chart supplies a free one.
  s->colour = s->markerColour = colour ? *colour : ROIIntensityChart->NextFreeColour();
  // The curve keeps its own record of the marker look. Selecting a curve changes the series alone,
  // and RestoreMarkers puts it back from this record.
  if (LineProps *c = curves.Current()) {
    c->colour = s->colour;
    c->markerStyle = markerStyle;
    c->markersVisible = markersVisible;
  }
  ROIIntensityChart->Refresh(s);
  // Each added curve, a fitted or filtered one as well, turns the update scope to all images.
  // Unlike SetScope this sends no message to the owner.
  if (scope)
    *scope = ruAllImages;
  Allimages1->setChecked(true);
  return s;
}

// Gives the curve the user has clicked, or -1 for none. It is worked out from the place of the
// series in the chart, so series 3 means curve 1. This differs from curves.currentCurve, which can
// name a curve while nothing is selected.
int TRoiIntensityForm::SelectedCurve() const {
  if (!selectedSeries)
    return -1;
  const int i = ROIIntensityChart->IndexOf(selectedSeries) - 2;
  return i >= 0 && i < static_cast<int>(curves.curves.size()) ? i : -1;
}

void TRoiIntensityForm::RestoreMarkers(RoiChartSeries *s) {
  const int i = ROIIntensityChart->IndexOf(s) - 2;
  if (!s || i < 0 || i >= static_cast<int>(curves.curves.size()))
    return;
  // Undoes the grey selection look. A series that belongs to no curve, such as a range line, is
  // left alone.
  const LineProps &c = *curves.curves[static_cast<size_t>(i)];
  s->markersVisible = c.markersVisible;
  s->markerColour = c.colour;
  s->markerStyle = c.markerStyle;
  ROIIntensityChart->Refresh(s);
}

void TRoiIntensityForm::ClearSelection() {
  if (selectedSeries)
    RestoreMarkers(selectedSeries);
  selectedSeries = nullptr;
}

void TRoiIntensityForm::ROIIntensityChartClickSeries(int index, int point, Qt::MouseButton button,
                                                     Qt::KeyboardModifiers modifiers, QPoint pos) {
  RoiChartSeries *s = ROIIntensityChart->Series(index);
  if (!s)
    return;
  // With Shift held, a click only shows the values of the point beside the mouse, on a range line
  // too, and leaves the selection unchanged. The label goes away when the button is released.
  if (modifiers & Qt::ShiftModifier) {
    if (point >= 0 && point < static_cast<int>(s->points.size())) {
      const QPointF p = s->points[static_cast<size_t>(point)];
      Label1->setText(QString::fromStdString(PointReadout(p.x(), p.y())));
      Label1->adjustSize();
      Label1->move(pos.x(), pos.y() - 2);
      Label1->show();
    }
    return;
  }
  // The range lines cannot be selected.
  if (index < 2)
    return;
  // Must come before selectedSeries changes, or the previous curve would stay grey.
  if (selectedSeries)
    RestoreMarkers(selectedSeries);
  selectedSeries = s;
  curves.currentCurve = index - 2;
  s->markersVisible = true;
  s->markerColour = 0x808080;
  s->markerStyle = 0;
  ROIIntensityChart->Refresh(s);
  // The title is kept apart from the selection because setDataForCurveFit clears the selection,
  // while AddFittedCurveToChart still needs the name of the source curve later.
  selectedTitle = s->title;
  if (button == Qt::RightButton)
    PopupMenu->popup(ROIIntensityChart->View()->mapToGlobal(pos));
}

void TRoiIntensityForm::DeleteCurveActionExecute() {
  // The last remaining curve cannot be deleted, so there is always one left for the region to
  // fill.
  if (curves.curves.size() == 1 || !selectedSeries)
    return;
  const int i = curves.currentCurve;
  if (i < 0 || i >= static_cast<int>(curves.curves.size()))
    return;
  // The series is removed before the curve so that the others stay paired. Deleting curve 1 of 3
  // removes series 3; curve 2 becomes curve 1, its series moves from 4 to 3, and SyncSeries binds
  // them again. The last curve then becomes the current one.
  ROIIntensityChart->RemoveSeries(i + 2);
  curves.curves.erase(curves.curves.begin() + i);
  curves.currentCurve = static_cast<int>(curves.curves.size()) - 1;
  selectedSeries = nullptr;
  SyncSeries();
}

void TRoiIntensityForm::SetAIFMenuClick() {
  const int i = SelectedCurve();
  if (i < 0) {
    TMessageBoxes::ShowMessage("No curve selected.");
    return;
  }
  // Copies the means shown at this moment. The copy replaces an earlier one and does not follow
  // the curve when the region is moved later.
  curves.aifValues.clear();
  curves.hasAif = true;
  for (const ROIstruct &r : curves.curves[static_cast<size_t>(i)]->shownValues)
    curves.aifValues.push_back(r.mean);
  if (curves.aifValues.empty()) {
    TMessageBoxes::ShowMessage("Failed to copy values to AIF");
    return;
  }
  TMessageBoxes::ShowMessage(QString("%1 values successfully copied to AIF").arg(curves.aifValues.size()));
  // An open fitting frame is told at once; otherwise setDataForCurveFit passes the values on when
  // a curve is requested.
  if (dataModOpen && dataMod)
    dataMod->setAIF(&curves.aifValues);
}

void TRoiIntensityForm::SeriesSettingClick() {
  const int i = SelectedCurve();
  if (i < 0) {
    TMessageBoxes::ShowMessage("No curve selected.");
    return;
  }
  // The dialog edits the series itself, so the grey selection look has to go first or it would be
  // taken for the curve's own. The result is then copied into the curve, or the next
  // RestoreMarkers would undo it.
  RestoreMarkers(selectedSeries);
  TSeriesPropsForm dialog(this, selectedSeries);
  dialog.exec();
  LineProps &c = *curves.curves[static_cast<size_t>(i)];
  c.markersVisible = selectedSeries->markersVisible;
  c.colour = selectedSeries->markerColour;
  c.markerStyle = selectedSeries->markerStyle;
  ROIIntensityChart->Refresh(selectedSeries);
  RenderROIcurve(c);
}

void TRoiIntensityForm::Options1Click() {
  // The lines were placed for the old axes, so they are hidden before the dialog opens. After OK,
  // needsRefresh lets the timer draw them again if the model in use wants them.
  rangeLinesActive = false;
  for (int l = 0; l < 2; ++l)
    if (RoiChartSeries *s = ROIIntensityChart->Series(l)) {
      s->visible = false;
      ROIIntensityChart->Refresh(s);
    }
  const YAxisScale before = curves.yScale;
  TAxisOptionsForm dialog(this, ROIIntensityChart, &curves.xValues, images ? *images : nullptr,
                          &curves.yScale, &curves.xScale);
  if (dialog.exec() != QDialog::Accepted)
    return;
  // All curves are drawn again, since the x values may have changed as well. Values are converted
  // only when the y scale did change, and not for fitted curves: AddFittedCurveToChart fills only
  // their shownValues and leaves rawValues blank.
  for (size_t i = 0; i < curves.curves.size(); ++i) {
    if (curves.yScale != before && !curves.curves[i]->isFitted)
      ConvertROIlist(static_cast<int>(i));
    RenderROIcurve(*curves.curves[i]);
  }
  curves.needsRefresh = true;
}

// Runs for a choice in the menu. The value is stored before the message is sent, so the owner
// finds the new scope when it reacts.
void TRoiIntensityForm::SetScope(int value) {
  if (scope)
    *scope = static_cast<RoiUpdateScope>(value);
  ToScopeMenu();
  SendRoiMessage(owner, CM_ROIUPDATESCOPE, 1);
}

void TRoiIntensityForm::ToScopeMenu() {
  // Without a scope the first item is ticked; a value outside the four items leaves the menu
  // unchanged.
  const int v = scope ? static_cast<int>(*scope) : 0;
  QAction *items[] = {Allimages1, Currentimage1, CurrentEnd1, CurrentStart1};
  if (v >= 0 && v < 4)
    items[v]->setChecked(true);
}

void TRoiIntensityForm::SetMultiSlice(bool on) {
  curves.multiSlice = on;
  (on ? MultiSliceOn : MultiSliceOff)->setChecked(true);
  // The curves are read again at once, because the switch changes what ReadCurve has to gather.
  UpdateDynamicROI();
}

// ---- Range lines

bool TRoiIntensityForm::RangeLinesActive() const { return rangeLinesActive; }

// Draws a range line as two points with the same x. With axisSpan it covers the whole left axis,
// as during a drag. Otherwise it runs from the lowest to the highest shown mean of the current
// curve: means of 120, 300 and 180 give a line from 120 to 300. A curve without points falls back
// to the axis.
void TRoiIntensityForm::DrawRangeLine(int line, double x, bool axisSpan) {
  RoiChartSeries *s = ROIIntensityChart->Series(line);
  if (!s)
    return;
  double lo = ROIIntensityChart->LeftMin(), hi = ROIIntensityChart->LeftMax();
  if (LineProps *c = curves.Current(); c && c->Count() > 0 && !axisSpan) {
    const auto [mn, mx] =
        std::minmax_element(c->shownValues.begin(), c->shownValues.end(),
                            [](const ROIstruct &a, const ROIstruct &b) { return a.mean < b.mean; });
    lo = mn->mean;
    hi = mx->mean;
  }
  s->points = {QPointF(x, lo), QPointF(x, hi)};
  s->visible = true;
  ROIIntensityChart->Refresh(s);
}

void TRoiIntensityForm::SetupRangeLines() {
  const int n = static_cast<int>(curves.xValues.size());
  // The checked pair is written back first, as both values are then used as indexes into xValues.
  // With fewer than two x values, or a negative end, no line is drawn and the labels stay as they
  // were.
  std::tie(curves.rangeStart, curves.rangeEnd) = CheckedRangeLines(curves.rangeStart, curves.rangeEnd, n);
  if (n < 2 || curves.rangeEnd < 0)
    return;
  const float x0 = curves.xValues[static_cast<size_t>(curves.rangeStart)];
  const float x1 = curves.xValues[static_cast<size_t>(curves.rangeEnd)];
  DrawRangeLine(0, x0, false);
  DrawRangeLine(1, x1, false);
  MinLabel->setText(QString::fromStdString(RangeLineLabel(true, x0, curves.rangeStart)));
  MaxLabel->setText(QString::fromStdString(RangeLineLabel(false, x1, curves.rangeEnd)));
  PlaceRangeLabels();
}

void TRoiIntensityForm::PlaceRangeLabels() {
  const int margin = 4;
  // The sizes must follow the new text before the positions are worked out from them. In a chart
  // 800 wide, a Max label of 60 starts at 800 - 4 - 60 = 736.
  for (QLabel *label : {MinLabel, MaxLabel})
    label->adjustSize();
  const int bottom = ROIIntensityChart->height() - margin;
  MinLabel->move(margin, bottom - MinLabel->height());
  MaxLabel->move(ROIIntensityChart->width() - margin - MaxLabel->width(), bottom - MaxLabel->height());
}

// Only watches the resize; the event is passed on, so the chart still handles it itself.
bool TRoiIntensityForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ROIIntensityChart && event->type() == QEvent::Resize)
    PlaceRangeLabels();
  return QMainWindow::eventFilter(watched, event);
}

void TRoiIntensityForm::ROIIntensityChartMouseDown(Qt::MouseButton button, QPoint pos) {
  if (button != Qt::LeftButton)
    return;
  draggedLine = -1;
  if (rangeLinesActive) {
    // A press within 4 pixels of a line takes hold of it: a line at 200 is caught at 203 but not
    // at 205. When both lines are that near, the loop runs on and the second one, the end of the
    // range, wins.
    for (int l = 0; l < 2; ++l) {
      RoiChartSeries *s = ROIIntensityChart->Series(l);
      if (s && !s->points.empty() && std::abs(ROIIntensityChart->PositionOf(s->points[0]).x() - pos.x()) <= 4)
        draggedLine = l;
    }
  }
  if (draggedLine >= 0) {
    dragging = true;
    // The chart's own mouse handling is off during the drag and comes back in
    // ROIIntensityChartMouseUp.
    ROIIntensityChart->SetInteractive(false);
    return;
  }
  ClearSelection();
}

void TRoiIntensityForm::ROIIntensityChartMouseMove(QPoint pos) {
  LineProps *c = curves.Current();
  if (!dragging || !c || c->Count() == 0)
    return;
  // 1 - draggedLine is the other line, whose x limits the movement along with the axis ends. If it
  // has no points yet, the axis end on its side takes its place.
  RoiChartSeries *other = ROIIntensityChart->Series(1 - draggedLine);
  const double otherX = other && !other->points.empty() ? other->points[0].x()
                                                        : (draggedLine == 0 ? ROIIntensityChart->BottomMax()
                                                                            : ROIIntensityChart->BottomMin());
  const double v = ClampRangeLine(draggedLine, ROIIntensityChart->ValueAt(pos).x(),
                                  ROIIntensityChart->BottomMin(), ROIIntensityChart->BottomMax(), otherX);
  DrawRangeLine(draggedLine, v, true);
  (draggedLine == 0 ? MinLabel : MaxLabel)
      ->setText(QString(draggedLine == 0 ? "Min: " : "Max: ") + QString::number(v, 'f', 1));
  PlaceRangeLabels();
}

void TRoiIntensityForm::ROIIntensityChartMouseUp(Qt::MouseButton, QPoint pos) {
  Label1->hide();
  if (!dragging)
    return;
  // The line may be dropped between two images, but the range is kept as indexes, so it snaps to
  // an x value. The index goes both to the curve set, for drawing, and to GeneralAttrib, from
  // which the fitting frame gets its range below. A negative index, when there is nothing to snap
  // to, keeps the old range.
  const int i = SnapToXIndex(curves.xValues, ROIIntensityChart->ValueAt(pos).x());
  if (i >= 0) {
    const float x = curves.xValues[static_cast<size_t>(i)];
    GeneralAttrib *g = GeneralAttrib::GetInstance();
    if (draggedLine == 1) {
      curves.rangeEnd = i;
      MaxLabel->setText(QString::fromStdString(RangeLineLabel(false, x, i)));
      g->lastDynamic = i;
    } else {
      curves.rangeStart = i;
      MinLabel->setText(QString::fromStdString(RangeLineLabel(true, x, i)));
      g->preBolusMax = i;
    }
    DrawRangeLine(draggedLine, x, true);
    PlaceRangeLabels();
  }
  // Reached whether or not an index was found, so the chart cannot remain locked after a drag.
  dragging = false;
  ROIIntensityChart->SetInteractive(true);
  if (dataModOpen && dataMod) {
    dataMod->setXdataRange(GeneralAttrib::GetInstance()->preBolusMax,
                           GeneralAttrib::GetInstance()->lastDynamic);
    dataMod->updateXDataRangeVals();
  }
}

// ---- Idle update

void TRoiIntensityForm::UpdateActionUpdate() {
  // The range lines belong to three models only, and only while the fitting frame is open. This
  // part runs on each tick, so changing the model in the frame shows or hides the labels without a
  // notification.
  const bool wanted = dataModOpen && dataMod &&
                      (dataMod->getDataModel() == dmKinetic || dataMod->getDataModel() == dmGammaVariate ||
                       dataMod->getDataModel() == dmLinear);
  auto applyLines = [this, wanted] {
    rangeLinesActive = wanted;
    MinLabel->setVisible(wanted);
    MaxLabel->setVisible(wanted);
    // The lines are only hidden here. Showing them is left to SetupRangeLines, which knows their
    // positions.
    for (int l = 0; l < 2; ++l)
      if (RoiChartSeries *s = ROIIntensityChart->Series(l); s && !wanted && s->visible) {
        s->visible = false;
        ROIIntensityChart->Refresh(s);
      }
  };
  applyLines();
  DeleteCurveAction->setEnabled(curves.curves.size() != 1 && selectedSeries);
  // The rest is done once per change. Whoever alters scales, modes or curves in a way the titles
  // or lines depend on has to set needsRefresh.
  if (!curves.needsRefresh)
    return;
  ToScopeMenu();
  static const char *kTitles[5][2] = {{"ROI signal intensity", "Pixel Intensity [a.u.]"},
                                      {"ROI signal intensity change", "Change in Pixel Intensity [a.u.]"},
                                      {"ROI % Change in Signal Intensity", "Change in Pixel Intensity [%]"},
                                      {"ROI Log signal intensity", "log2(Pixel Intensity) [a.u.]"},
                                      {"ROI Change in R2", "Change in R2 [1/sec]"}};
  static const char *kBottom[6] = {
      "Image Number",    "Time [sec]", "Echo Time [ms]", "Inversion Time [ms]", "Diffusion b-value [s/mm^2]",
      "Flip angle [deg]"};
  // The rows of kTitles follow the order of the y scales, and kBottom that of the x scales. The
  // clamp keeps a scale outside the tables from reading past them.
  const int y = std::clamp(static_cast<int>(curves.yScale), 0, 4);
  ROIIntensityChart->SetTitle(kTitles[y][0]);
  ROIIntensityChart->SetLeftTitle(kTitles[y][1]);
  QString bottomTitle = kBottom[std::clamp(static_cast<int>(curves.xScale), 0, 5)];
  Addcurve1->setEnabled(true);
  Curvefit1->setEnabled(!curves.fftMode);
  // A spectrum has no y or x scale of the image data, so its titles replace those just chosen, and
  // curve fitting is disabled in this mode.
  if (curves.fftMode) {
    bottomTitle = "Rel. Frequency";
    ROIIntensityChart->SetTitle("ROI Fourier Transform");
    ROIIntensityChart->SetLeftTitle("Rel. Intensity");
  }
  ROIIntensityChart->SetBottomTitle(bottomTitle);
  applyLines();
  if (wanted)
    SetupRangeLines();
  curves.needsRefresh = false;
}

// ---- Transforms

void TRoiIntensityForm::FFT1Click() {
  // A second click only ends the mode; the untransformed values come with the next
  // UpdateDynamicROI. The tick is set by hand to agree with the mode, which does not call this
  // method again, as setChecked does not emit triggered.
  if (curves.fftMode) {
    curves.fftMode = false;
    FFT1->setChecked(false);
    return;
  }
  curves.fftMode = true;
  FFT1->setChecked(true);
  // The two transforms exclude each other, so the other mode is cleared before the curve is worked
  // out.
  AutoCorrelation->setChecked(false);
  curves.autoCorrMode = false;
  curves.doFFT(RangeLinesActive(), images ? *images : nullptr);
  SyncSeries();
  if (LineProps *c = curves.Current())
    RenderROIcurve(*c);
}

void TRoiIntensityForm::AutoCorrelationClick() {
  if (curves.autoCorrMode) {
    curves.autoCorrMode = false;
    AutoCorrelation->setChecked(false);
    return;
  }
  curves.autoCorrMode = true;
  AutoCorrelation->setChecked(true);
  FFT1->setChecked(false);
  curves.fftMode = false;
  // A failure is reported and the mode stays on; the curve is drawn with the values it has.
  try {
    curves.doAutoCorrelation();
  } catch (const std::exception &e) {
    TMessageBoxes::ShowMessage(e.what());
  }
  if (LineProps *c = curves.Current())
    RenderROIcurve(*c);
}

void TRoiIntensityForm::Lowpassfilter1Click() {
  // A smoothing setting of 0 would leave the curve unfiltered, so 20 is used for this command.
  int p = GeneralAttrib::GetInstance()->tempSmooth;
  if (p == 0)
    p = 20;
  // The values must be worked out first, because Addcurve1Click makes a new curve the current one,
  // and that is the curve filled below.
  const std::vector<float> filtered = curves.FilteredMeans(p);
  Addcurve1Click();
  if (LineProps *c = curves.Current()) {
    curves.FillCurve(*c, filtered, 0.0f);
    RenderROIcurve(*c);
  }
  curves.needsRefresh = true;
}

void TRoiIntensityForm::DifferentiateClick() {
  // Taken before the new curve is added, for the same reason as in Lowpassfilter1Click.
  const std::vector<float> d = curves.Derivative(GeneralAttrib::GetInstance()->tempSmooth);
  Addcurve1Click();
  if (LineProps *c = curves.Current()) {
    curves.FillCurve(*c, d, 0.0f);
    RenderROIcurve(*c);
  }
  curves.needsRefresh = true;
}

// ---- Text

void TRoiIntensityForm::ReformatForSave(StringEdit *list) {
  // The namespace is needed: the plain name would find this method itself and not the free
  // function that writes the lines. The decimal separator is the one GetImportedData reads with,
  // so text copied here can be pasted back under the same locale.
  for (const std::string &line :
       regionkit::ReformatForSave(curves, SelectedCurve(), LocaleDecimalSeparator()))
    list->add(line);
}

void TRoiIntensityForm::CopyDataClick() {
  StringEdit list;
  list.clear();
  ReformatForSave(&list);
  list.copyToClipboard();
}

void TRoiIntensityForm::SaveDataClick() {
  if (curves.curves.empty()) {
    TMessageBoxes::ShowMessage("No data selected\nUse 'Hold Curve' to select data series for saving");
    return;
  }
  const QString path = FileChooser()(this, true);
  if (path.isEmpty())
    return;
  StringEdit list;
  ReformatForSave(&list);
  try {
    list.saveToFile(path.toStdString());
  } catch (const std::exception &e) {
    TMessageBoxes::ShowMessage(e.what());
  }
}

void TRoiIntensityForm::GetImportedData(bool fromFile) {
  std::vector<std::string> lines;
  if (fromFile) {
    const QString path = FileChooser()(this, false);
    if (path.isEmpty())
      return;
    StringEdit text;
    try {
      text.loadFromFile(path.toStdString());
    } catch (const std::exception &e) {
      TMessageBoxes::ShowMessage(e.what());
      return;
    }
    for (int i = 0; i < text.getCount(); ++i)
      lines.push_back(text.getLine(i));
  } else {
    lines = SplitLines(clipboard().getText());
  }
  const ImportedCurve in = ParseCurveText(lines, LocaleDecimalSeparator());
  if (in.firstLineBadSd)
    TMessageBoxes::ShowMessage("Invalid SD values\nSD set to 1.0");
  const int count = static_cast<int>(in.points.size());
  if (count == 0) {
    TMessageBoxes::ShowMessage(
        "No valid data points could be read.\nPlease make sure the data has a valid numeric format.");
    return;
  }
  LineProps *c = curves.Current();
  // The import starts a new set when the point count does not match the x axis, when there is no
  // curve, or when the current curve has data and none is selected. With 60 x values, 40 points
  // start afresh, while 60 points overwrite the selected curve or fill an empty one.
  if (count != static_cast<int>(curves.xValues.size()) || (!selectedSeries && c && c->Count() > 0) || !c) {
    // The selection is dropped before the reset may remove its series, and the current curve is
    // fetched again below because the old pointer may no longer hold.
    selectedSeries = nullptr;
    ResetRoiLists(count);
    // The index of the last point but one: 40 points give 38.
    GeneralAttrib::GetInstance()->lastDynamic = count - 2;
    curves.fftMode = curves.autoCorrMode = false;
    FFT1->setChecked(false);
    AutoCorrelation->setChecked(false);
    c = curves.Current();
  } else if (c->Count() != count) {
    // The loop below writes to both lists by index, so they must have exactly `count` entries
    // first.
    curves.ChangeListLength(*c, count);
  }
  for (int i = 0; i < count; ++i) {
    ROIstruct r;
    r.mean = in.points[static_cast<size_t>(i)].first;
    r.sd = in.points[static_cast<size_t>(i)].second;
    // Raw and shown values start out equal; only a y scale other than ysNone needs the conversion
    // that follows.
    c->rawValues[static_cast<size_t>(i)] = r;
    c->shownValues[static_cast<size_t>(i)] = r;
  }
  if (curves.yScale != ysNone)
    ConvertROIlist(curves.currentCurve);
  RenderROIcurve(*c);
  SetupRangeLines();
}

// ---- Curve fitting

void TRoiIntensityForm::Curvefit1Click() {
  // SetupDataModelling reports its failures by throwing; they end here as a message.
  try {
    SetupDataModelling();
  } catch (const std::exception &e) {
    TMessageBoxes::ShowMessage(e.what());
  }
}

void TRoiIntensityForm::SetupDataModelling() {
  // A second call while the frame is open changes nothing. dataModOpen is set only after the last
  // step that can throw, so a failed attempt can be repeated.
  if (dataModOpen)
    return;
  if (domain) {
    // Both cookies must be in place before performAction opens the frame, as they give the plug-in
    // the panel to build in and the observer to notify. The cast picks the Observer base of this
    // window, whose address can differ from that of the window.
    domain->setCookie("CurveFitFrameParent", fRightPanel);
    domain->setCookie("DataModDomainObserver", static_cast<Observer *>(this));
  }
  // The plug-in is looked up once and kept; while it is not found, the next attempt looks again.
  if (!fitPlugin) {
    VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
    fitPlugin = host ? host->getPlugin(std::string("Fitbench")) : nullptr;
    if (!fitPlugin)
      throw plat::Exception(std::string(kFitError) + "Data modelling has not been loaded.");
  }
  if (!fitPlugin->performAction(0))
    throw plat::Exception(std::string(kFitError) + "Curve fit frame could not be opened.");
  // Read only after performAction has succeeded, since the frame has to exist before its interface
  // can be found.
  dataMod =
      domain ? static_cast<TDataModDomainInterface *>(domain->getCookie("DataModDomainInterface")) : nullptr;
  if (!dataMod)
    throw plat::Exception(std::string(kFitError) + "TDataModDomain interface not found.");
  dataModObservable = dataMod->getObservable();
  const int w = dataMod->getFrameWidth();
  // WidenForFitPanel reads this width, so it has to be set before the call.
  fRightPanel->setFixedWidth(std::max(w, 0));
  WidenForFitPanel();
  dataModOpen = true;
  // The frame gets the x values and no points yet; a curve follows when it asks for one, through
  // setDataForCurveFit.
  dataMod->setModelData(&curves.xValues, nullptr);
  dataMod->setXdataRange(curves.rangeStart, curves.rangeEnd);
  dataMod->updateXDataRangeVals();
  curves.needsRefresh = true;
}

void TRoiIntensityForm::WidenForFitPanel() {
  // Widened by the panel and as tall as it needs, the window stays on its
  // screen: moved left and up by what runs past the right edge and the
  // bottom, and no larger than the screen, the panel scrolling in what is
  // left beside the chart.
  const QMargins frame = TUiGlobals::FrameMargins(this);
  const QRect client = geometry();
  const int chart = client.width();
  const QScreen *own = screen();
  const QRect area = own ? own->availableGeometry() : WorkArea();
  const int gap = centralWidget()->layout()->spacing();
  const int panel = fRightPanel->width();
  // The placement works on the outer window, so the frame margins are added here and taken off the
  // result again.
  QRect grown = client.marginsAdded(frame);
  grown.setWidth(grown.width() + gap + panel);
  const int width = placement::Grown(area, grown).marginsRemoved(frame).width();
  // A chart (nearly) as wide as the screen gives way to a quarter of the window.
  const int view = std::max(width - chart - gap, std::min(panel, width / 4));
  // A view narrower than the panel shows a horizontal scroll bar, whose height has to be added so
  // that it does not cover the panel.
  const int bar = view < panel ? fRightScroll->horizontalScrollBar()->sizeHint().height() : 0;
  fRightScroll->setFixedWidth(view);
  fRightScroll->setMinimumHeight(fRightPanel->minimumSizeHint().height() + bar);
  fRightScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fRightScroll->show();
  // Both layouts are brought up to date now, the inner one first; otherwise minimumSizeHint below
  // would still give the height without the panel.
  centralWidget()->layout()->activate();
  layout()->activate();
  const int needed = std::max(client.height(), minimumSizeHint().height());
  grown.setHeight(needed + frame.top() + frame.bottom());
  const QRect placed = placement::Grown(area, grown).marginsRemoved(frame);
  if (placed.height() < needed) { // a screen too low for the panel: it scrolls down as well
    // The full panel height as a minimum would keep the window from becoming as low as the screen
    // requires.
    fRightScroll->setMinimumHeight(0);
    fRightScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    centralWidget()->layout()->activate();
    layout()->activate();
  }
  setGeometry(placed);
}

void TRoiIntensityForm::CloseDataModelling() {
  // The plug-in attaches the window again when the frame is opened again.
  if (dataModObservable)
    dataModObservable->detach(this);
  dataModObservable = nullptr;
  dataModOpen = false;
  // Measured before the panel is hidden. isHidden is used because it depends on the panel's own
  // state, even when the whole window is not on screen. A window of 1255 loses 400 + 6 and is back
  // at 849.
  const int panel =
      !fRightScroll->isHidden() ? fRightScroll->width() + centralWidget()->layout()->spacing() : 0;
  fRightScroll->hide();
  // The minimum width the panel set goes before the window narrows.
  centralWidget()->layout()->activate();
  layout()->activate();
  // The width does not go below 100, and the height is kept.
  resize(std::max(width() - panel, 100), height());
  dataMod = nullptr;
  curves.needsRefresh = true;
}

void TRoiIntensityForm::setDataForCurveFit() {
  if (!dataMod)
    return;
  // No points until a curve is taken; the x values stay, for the frame's
  // range edits to keep within the curve after a refused request.
  dataMod->setModelData(&curves.xValues, nullptr);
  const int i = SelectedCurve();
  if (i < 0) {
    TMessageBoxes::ShowMessage(
        "No series has been selected.\nPlease click on desired series for data modelling");
    return;
  }
  LineProps &c = *curves.curves[static_cast<size_t>(i)];
  if (c.isFitted) {
    TMessageBoxes::ShowMessage(
        "Cannot do data modelling on a fitted curve.\nPlease select an other curve as input.");
    return;
  }
  if (c.Count() == 0) {
    TMessageBoxes::ShowMessage(
        "Active series has no data-points.\nPlease select another series or update current series.");
    return;
  }
  dataMod->setModelData(&curves.xValues, &c.shownValues);
  dataMod->setXaxisScale(curves.xScale);
  dataMod->setYaxisScale(curves.yScale);
  dataMod->setXdataRange(curves.rangeStart, curves.rangeEnd);
  // A null pointer tells the frame that no AIF has been set.
  dataMod->setAIF(curves.hasAif ? &curves.aifValues : nullptr);
  // The curve has been taken, so its markers return to normal. Another request needs a new click
  // on a curve, and selectedTitle keeps the name for the fitted one.
  ClearSelection();
}

void TRoiIntensityForm::AddFittedCurveToChart() {
  if (!dataMod)
    return;
  const std::vector<ROIstruct> *fitted = dataMod->getFittedCurve();
  const DataModel model = dataMod->getDataModel();
  // The title names the model and the source, such as "Linear fit (ROI #1)". A model not listed
  // gives an empty title. Only two models supply an offset; for the others the fitted curve starts
  // at the first x value.
  QString prefix;
  int offset = 0;
  switch (model) {
  case dmKinetic:
    prefix = "Permeability fit (";
    break;
  case dmT1InversionRecovery:
  case dmT1MultiFlip:
    prefix = "T1 relaxation fit (";
    break;
  case dmT2:
    prefix = "T2 relaxation fit (";
    break;
  case dmGammaVariate:
    prefix = "Gamma var fit (";
    offset = dataMod->getXDataOffset();
    break;
  case dmLinear:
    prefix = "Linear fit (";
    offset = dataMod->getXAxisOffset();
    break;
  case dmDWI:
    prefix = "DWI fit (";
    break;
  }
  const QString title = prefix.isEmpty() ? QString() : prefix + selectedTitle + ")";
  AddRoiListToChart(title, false, 4, 2, 0, RoiAttrib::GetInstance()->defPointerStyle);
  // Refers to the new curve, which AddRoiListToChart has just made the current one.
  LineProps &c = *curves.Current();
  c.isFitted = true;
  c.xOffset = std::max(offset, 0);
  const int n = fitted ? static_cast<int>(fitted->size()) : 0;
  // The fitted points must stay on the x values the curve is drawn at.
  const int room = std::max(static_cast<int>(curves.xValues.size()) - c.xOffset, 0);
  c.rawValues.assign(static_cast<size_t>(std::min(n, room)), ROIstruct{});
  c.shownValues.assign(c.rawValues.size(), ROIstruct{});
  for (size_t i = 0; i < c.shownValues.size(); ++i)
    c.shownValues[i] = (*fitted)[i];
  RenderROIcurve(c);
}

// ---- Showing and closing

void TRoiIntensityForm::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // Runs each time the window is shown, so the range lines and the position start from their
  // defaults again.
  FormShow();
}

void TRoiIntensityForm::FormShow() {
  setWindowTitle(QString::fromStdString("Dynamic ROI Analysis - Series Descriptor: " + seriesDescriptor));
  const int n = (images && *images) ? (*images)->Count() : 0;
  std::tie(curves.rangeStart, curves.rangeEnd) = RangeLineDefaults(n);
  rangeLinesActive = false;
  MinLabel->hide();
  MaxLabel->hide();
  fRightPanel->setFixedWidth(20);
  MultiSliceOff->setChecked(true);
  // Multi-slice analysis reads from the list of all images, so the choice is greyed out without
  // one.
  MultiSliceOff->setEnabled(allImages != nullptr);
  MultiSliceOn->setEnabled(allImages != nullptr);
  const RoiAttrib *a = RoiAttrib::GetInstance();
  // The stored position may come from another screen layout, so it is fitted into the present work
  // area.
  TUiGlobals::PlaceInWorkArea(this, TUiGlobals::StoredPosition(a->CurvesPosition));
}

void TRoiIntensityForm::Close1Click() {
  // The scales must be stored before close(), because closeEvent writes the settings to the file.
  // Closing the window by its title bar stores the position but not the scales.
  RoiAttrib *a = RoiAttrib::GetInstance();
  a->yAxisScale = curves.yScale;
  a->xAxisScale = curves.xScale;
  close();
}

void TRoiIntensityForm::closeEvent(QCloseEvent *event) {
  RoiAttrib *a = RoiAttrib::GetInstance();
  a->CurvesPosition[0] = x();
  a->CurvesPosition[1] = y();
  try {
    a->SaveToFile();
  } catch (const std::exception &e) {
    // Settings that cannot be written are reported, and the window closes all the same.
    TMessageBoxes::ShowMessage(e.what());
  }
  // Deletion follows the close only later, so the timer is stopped here to keep the idle update
  // from running in between.
  idle->stop();
  SendRoiMessage(owner, kCurvesClosed);
  event->accept();
}
