/*
 * Builds and runs the DCE analysis window: a chart of time curves, five tabs of settings and a
 * bottom row of buttons. The constructor creates the controls, connects their signals, then fills
 * them from the permeability settings and the image list. User actions pass through a guarded
 * wrapper into handlers, after which the idle rules bring captions and enabled states back in line
 * with the fields; a timer repeats those rules. The form observes two domains, the source series
 * and the converted one, and obsUpdate drops a domain that goes away, rebuilds curves and mirrors
 * zooming between the two. Converting the series and making maps are delegated to replaceable
 * functions that call the plugin by default. Closing saves the choices and detaches from both
 * domains before the converted window is closed.
 */
#include "plugins/ktransmap/ui/TDCEForm.h"

#include "mapcalc/ArithmAttrib.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/ktransmap/DCEPluginInstance.h"
#include "plugins/ktransmap/ui/TDCEFormShared.h"
#include "plugins/ktransmap/ui/TPermeabilitySettingsForm.h"
#include "regionkit/ui/RoiChart.h"
#include "regionkit/ui/TAxisOptionsForm.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TUiGlobals.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

using namespace ktransmap::dceform;

namespace {

// The operand is 64 bits wide because obsUpdate tests aspects 35 and 36, which a 32-bit shift
// could not represent; Bit(35) is 0x800000000.
constexpr unsigned long long Bit(int aspect) { return 1ull << aspect; }

QToolButton *RangeButton(const QString &caption, const QString &hint, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setText(caption);
  b->setToolTip(hint);
  // Checkable so that the button can stay pressed while its range mode is on; UpdateActionUpdate
  // sets that state from the mode flags.
  b->setCheckable(true);
  return b;
}

QCheckBox *Box(const QString &caption, const QString &hint, QWidget *parent) {
  auto *b = new QCheckBox(caption, parent);
  b->setToolTip(hint);
  return b;
}

// A range of images: its box, "Min:" and "Max:" labels, their edits (from 0
// to the tops given) and an auto-detect box, checked.
std::tuple<QGroupBox *, QLabel *, QLabel *, QSpinBox *, QSpinBox *, QCheckBox *>
RangeGroup(QWidget *parent, int minTop, int maxTop) {
  auto *box = new QGroupBox(parent);
  auto *layout = new QHBoxLayout(box);
  auto *minLabel = new QLabel("Min:", box);
  auto *maxLabel = new QLabel("Max:", box);
  auto *minEdit = new QSpinBox(box);
  minEdit->setRange(0, minTop);
  minEdit->setToolTip("Min of pre-bolus range");
  auto *maxEdit = new QSpinBox(box);
  maxEdit->setRange(0, maxTop);
  maxEdit->setToolTip("Max of pre-bolus range");
  auto *autoDetect = new QCheckBox("Auto-detect", box);
  autoDetect->setChecked(true);
  for (QWidget *w : std::initializer_list<QWidget *>{minLabel, minEdit, maxLabel, maxEdit, autoDetect})
    layout->addWidget(w);
  // The order must match the std::tie calls in BuildMainPage: both labels come before both edits.
  // Swapping two members of the same type would still compile and would mix up minimum and
  // maximum.
  return {box, minLabel, maxLabel, minEdit, maxEdit, autoDetect};
}

// Indexed by chart series number, in the order in which BuildChart adds them. The red byte is the
// lowest: 0x0080FF is red FF, green 80, blue 00, so orange, while 0xFF0000 is blue.
const int kColours[6] = {0x0080FF, 0x0080FF, 0x008000, 0x0000FF, 0xFF0000, 0x00FFFF}; // 0x00BBGGRR

} // namespace

// Returns a reference to a function-local static, so a caller can assign another function and each
// form in the process then uses it. The default does nothing if the plugin or the domain is null.
// Calls in this form do not test for an empty function, so an assigned one must be callable.
std::function<void(DCEPluginInstance *, WinDomainInterface *)> &TDCEForm::SeriesBuilder() {
  static std::function<void(DCEPluginInstance *, WinDomainInterface *)> f = [](DCEPluginInstance *p,
                                                                               WinDomainInterface *d) {
    if (p && d)
      p->updateDynPerfSeries(d);
  };
  return f;
}

// Works like SeriesBuilder, but for the step that computes the maps; ProcessBitBtnClick calls it
// once the choices have passed their check.
std::function<void(DCEPluginInstance *, WinDomainInterface *)> &TDCEForm::MapsRunner() {
  static std::function<void(DCEPluginInstance *, WinDomainInterface *)> f = [](DCEPluginInstance *p,
                                                                               WinDomainInterface *d) {
    if (p && d)
      p->doDCEMaps(d);
  };
  return f;
}

// Replaceable like the two functions above. It gets the parent, whether to save or load, and a
// suggested name, and returns the chosen path. A cancelled dialog gives a null QString, so callers
// must test for an empty result before they open a file.
std::function<QString(QWidget *, bool, const QString &)> &TDCEForm::FileChooser() {
  static std::function<QString(QWidget *, bool, const QString &)> f = [](QWidget *parent, bool save,
                                                                         const QString &name) {
    QFileDialog dialog(parent);
    // Qt appends this suffix when the typed name has none, so "curve" becomes "curve.txt".
    dialog.setDefaultSuffix("txt");
    dialog.selectFile(name);
    if (save) {
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setNameFilter("ASCII text file (*.txt)");
    } else {
      dialog.setWindowTitle("Load AIF from ASCII file");
      dialog.setFileMode(QFileDialog::ExistingFile);
      dialog.setNameFilters({"ASCII text file (*.txt)", "All files (*)"});
    }
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
  };
  return f;
}

// ---- construction

TDCEForm::TDCEForm(QWidget *owner, ImageList *images, WinDomainInterface *domain, DCEPluginInstance *plugin)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), fDomain(domain), fPlugin(plugin) {
  // close() also deletes the form, so whoever holds a pointer to it must drop that pointer once
  // the window has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("DCE Analysis Module");
  fInitialised = false;
  // BuildControls ends by connecting the signals, so from here on setting a control to a different
  // value can run its handler. That holds for signals such as toggled and valueChanged; clicked,
  // activated and sliderReleased do not come from setting a value in code.
  BuildControls();
  CreateBitmaps();
  fImages = images;
  // Stays null for a missing or empty list; the uses of it below test for that.
  nImage *first = images && images->Count() ? images->First() : nullptr;
  fIsCT = first && first->GetImageParameters() && first->GetImageParameters()->modality == MOD_CT;
  if (fDomain && fDomain->getObservable())
    fDomain->getObservable()->attach(this);
  fConvType = Perm().fSIConvType;
  ExtractSequencePar(images);
  fNoiseRangeMax = 0;
  setNoiseRange(Perm().autoDetectNoiseLevel);

  // The window's set-up from the settings.
  PermeabilityAttrib &s = Perm();
  // The acquisition values go from the form's fields into the settings, whereas the check boxes
  // below are filled from the settings. The flip angle is cut to a whole number: 12.7 is stored as
  // 12, while fFlipAngle keeps its fraction.
  s.fDelT = fTempResolution;
  s.fTE = fEchoTime;
  s.fTR = fRepetitionTime;
  s.fFA = static_cast<int32_t>(fFlipAngle);
  setWindowTitle("DCE Image Analysis Module");
  K12CheckBox->setChecked(s.fDoK12map);
  K21CheckBox->setChecked(s.fDoK21map);
  AUCCheckBox->setChecked(s.fDoAUCmap);
  VeCheckBox->setChecked(s.fDoVeMap);
  VpCheckBox->setChecked(s.fDoVpMap);
  BFCheckBox->setChecked(s.fDoBFmap);
  BATCheckBox->setChecked(s.fDoBATmap);
  WashInCheckBox->setChecked(s.fDoWashInMap);
  WashOutCheckBox->setChecked(s.fDoWashOutMap);
  pTTPCheckBox->setChecked(s.fDoTTPmap);
  PeakCheckBox->setChecked(s.fDoPeakMap);
  AIFPixelsSpinEdit->setValue(s.AIFTargetPixelCount);
  fLeftBound = static_cast<float>(s.baselineMin);
  AutoDetectWashInRangeCheckBox->setChecked(s.fAutoDetectWashInRange);
  InitialRanges(images);
  fShowNoiseLevel = s.ShowNoiseLevel;
  fAutoNoiseLevel = s.autoDetectNoiseLevel;
  fSpatSmoothCheckBox->setChecked(s.doSmooth);
  GaussSmoothSpinEdit->setValue(s.fGaussFWHH);
  fTempSmoothCheckBox->setChecked(s.doTempSmooth);
  fTempSmoothFactor = s.lowPassFilterFact;

  ArithmAttrib::GetInstance()->imSource = 1;
  GeneralAttrib::GetInstance()->preBolusMin = fPreBolusMin;
  GeneralAttrib::GetInstance()->preBolusMax = fPreBolusMax;
  // The range has to be set before the value, because a slider forces its value into the current
  // range. A negative maximum is raised to 0. For CT the minimum is the lowest pixel of the first
  // image, which may be negative; if it lies above the maximum, Qt raises the maximum to it.
  SetNoiseLevelTrackBar->setMaximum(std::max(fNoiseRangeMax, 0));
  SetNoiseLevelTrackBar->setMinimum(
      fIsCT && first && first->pixelCount > 0
          ? *std::min_element(first->pixels.get(), first->pixels.get() + first->pixelCount)
          : 0);
  SetNoiseLevelTrackBar->setValue(fNoiseLevel);
  // Its work runs exactly once, whether or not the box changes.
  if (AutoDetectNoiseLevelCheckBox->isChecked() == fAutoNoiseLevel)
    AutoDetectNoiseLevelCheckBoxClick();
  else
    AutoDetectNoiseLevelCheckBox->setChecked(fAutoNoiseLevel);
  // The box reports clicked, which setChecked does not emit, so the field is copied from it by
  // hand.
  fTempSmooth = fTempSmoothCheckBox->isChecked();
  ShowNoiseLevelCheckBox->setChecked(fShowNoiseLevel);
  TempSmoothLMDTrackBar->setValue(fTempSmoothFactor);
  AutoDetectBaselineRangeCheckBox->setChecked(fAutoBaselineRange);
  PreBolusMaxEdit->setValue(fPreBolusMax);
  PreBolusMinEdit->setValue(fPreBolusMin);
  WashInMaxEdit->setValue(fWashInMax);
  WashInMinEdit->setValue(fWashInMin);
  fArithmDomain = nullptr;
  fSyncBaseline = true;
  fZoomSyncBusy = false;
  fAIFSource = 0;
  fDragging = false;
  fDraggedLine = -1;
  UpdateChartXaxis();
  // Image numbers start at 0, so a series of 40 images ends at 39. With no images this is -1,
  // which the wide range of MaxRangeEdit lets through unchanged.
  fLastImage = fNumImages - 1;
  MaxRangeEdit->setValue(fLastImage);
  fRightBound = static_cast<float>(fLastImage);
  fYMax = fYMin = 0;
  fLeftLinePos = fLeftBound;
  fRightLinePos = static_cast<float>(fLastImage);
  CoordLabel->hide();
  fRoiCurveShown = false;
  fSIConversion = true;
  fT1ImagesSet = false;
  fPreBolusChanged = false;
  if (fIsCT)
    fConvType = 2;
  {
    const QSignalBlocker block(SIConvComboBox);
    // Translates the conversion type into a row of the combo box, whose order differs. Type 0
    // gives row 4, "SI to delR2"; type 2, which CT is forced to above, gives row 0, "SI to delSI";
    // type 5 gives row 5, "None". The clamp keeps a stray setting inside the table.
    static const int items[6] = {4, 1, 0, 2, 3, 5};
    SIConvComboBox->setCurrentIndex(items[std::clamp(fConvType, 0, 5)]);
  }
  // Translates conversion types 0 to 4 into the codes that ArithmAttrib expects. Type 5 means no
  // conversion and has no entry, so the previous code is left in place and fSIConversion is
  // cleared further down.
  static const int operations[5] = {5, 2, 0, 6, 7};
  if (fConvType >= 0 && fConvType <= 4)
    ArithmAttrib::GetInstance()->imArithmType = operations[fConvType];
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  if (fConvType == 0)
    g.TE = fEchoTime;
  // Each conversion hands over just the acquisition values it depends on: type 0 the echo time,
  // type 3 the flip angle and repetition time, type 4 the delay time. UpdateActionUpdate enables
  // the edit fields by the same rule.
  if (fConvType == 3) {
    g.flipAngle = static_cast<int32_t>(fFlipAngle);
    g.TR = fRepetitionTime;
  }
  if (fConvType == 4)
    g.TD = fDelayTime;
  if (fConvType == 5)
    fSIConversion = false;
  // A baseline T1 matters for the two 1/T1 conversions, types 3 and 4, so for the others both ways
  // of giving it are disabled.
  T1RelImgButton->setEnabled(fConvType == 3 || fConvType == 4);
  T1FixedButton->setEnabled(T1RelImgButton->isEnabled());
  if (fSIConversion)
    ArithmAttrib::GetInstance()->imSource = 1;
  ShowAcquisition();
  fMeanCurvePeak = 0;
  // 1.2 times as high as wide, its frame inside the work area.
  const QMargins frame = TUiGlobals::FrameMargins(this);
  // resize() sets the size without the frame, so the frame margins are taken off the work area
  // first. The wanted height is 1.2 * 696 = 835; on a work area 768 high with margins of 30 and 8
  // the window gets 730 instead.
  resize(696, std::min(static_cast<int>(1.2 * 696),
                       TUiGlobals::WorkArea().height() - frame.top() - frame.bottom()));
  TUiGlobals::PlaceInWorkArea(this);
  // Called directly because toggled is not sent when setChecked changes nothing: the box is built
  // checked, so a setting of true would otherwise leave the handler without a run.
  ShowNoiseLevelCheckBoxClick();
  {
    const QSignalBlocker block(BaselineT1Edit);
    BaselineT1Edit->setValue(static_cast<int>(s.fT1BaselineValue));
  }
  // Taken from the setting and not from the edit, which shows whole numbers between 50 and 10000.
  // A setting of 20 is shown as 50 but still used as 20 here.
  fBaselineT1 = s.fT1BaselineValue;
  ArithmAttrib::GetInstance()->t1Baseline = s.fT1BaselineValue;
  // Setting the radio buttons in code sends no clicked signal, so the matching input, number or
  // image panel, is shown and hidden by hand below.
  T1FixedButton->setChecked(s.fFixedT1Baseline);
  T1RelImgButton->setChecked(!T1FixedButton->isChecked());
  T1BaselineImagePanel->setVisible(!T1FixedButton->isChecked());
  BaselineT1Edit->setVisible(T1FixedButton->isChecked());
  setZooming(true);
  // The flags are cleared before getPopulationAIF, so the form starts with no curve marked as set,
  // whatever source is chosen later.
  fAutoAIFSet = fRoiAIFSet = fPopAIFSet = false;
  fInitialised = true;
  AIFfromFileLabel->hide();
  getPopulationAIF(true);
  setActive(3, false);

  // State that the idle rules depend on can change outside this form's handlers, for instance
  // through a domain's notification, so the rules are also run four times a second. The timer is a
  // child of the form and ends with it. The direct call below makes the controls right before the
  // first tick.
  idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, &TDCEForm::UpdateActionUpdate);
  idle->start(250);
  UpdateActionUpdate();
}

TDCEForm::~TDCEForm() {
  // The points were allocated with new in GetAIFPixels, while the unique_ptr owns the list object,
  // so the points are released explicitly first.
  if (fPixelList)
    fPixelList->deleteItems();
  CloseAIFWindow(fAIFWin);
  if (fDomain) {
    if (BaseWinInterface *w = fDomain->getBaseWinIF())
      w->displayActiveRect(false);
  }
  // The position goes into the settings here and not in closeEvent, so it is also kept when the
  // owner deletes the form without closing it.
  Perm().DCEWinPosition[0] = x();
  Perm().DCEWinPosition[1] = y();
  // Destroyed with its owner: no domain may notify it afterwards.
  if (!detached) {
    if (fDomain && fDomain->getObservable())
      fDomain->getObservable()->detach(this);
    if (fArithmDomain && fArithmDomain->getObservable())
      fArithmDomain->getObservable()->detach(this);
  }
}

// The order matters: the page builders add their tabs to PageControl1, so it must exist before
// them. Connecting comes last, so the default values set while building run no handlers and no
// handler meets a control that does not exist yet.
void TDCEForm::BuildControls() {
  auto *top = new QVBoxLayout(this);
  BuildMenu(top);
  BuildChart(top);

  PageControl1 = new QTabWidget(this);
  // The tabs keep a fixed height, and the chart, added with stretch 1, takes up what a taller
  // window offers.
  PageControl1->setFixedHeight(230);
  top->addWidget(PageControl1);

  BuildMainPage();
  BuildPreprocessPage();
  BuildParametersPage();
  BuildAIFPage();
  BuildROIPage();
  PageControl1->setCurrentWidget(AnalysisTabSheet);
  BuildBottomPanel(top);
  ConnectControls();
}

void TDCEForm::BuildMenu(QVBoxLayout *top) {
  MainMenu1 = new QMenuBar(this);
  top->setMenuBar(MainMenu1);
  QMenu *file = MainMenu1->addMenu("File");
  SaveAIF2 = file->addAction("Save AIF");
  SaveAIF2->setShortcut(QKeySequence("Ctrl+S"));
  SaveAIF2->setToolTip("Save current AIF to ascii file");
  SaveVOF = file->addAction("Save VOF");
  LoadAIF1 = file->addAction("Load AIF");
  LoadAIF1->setToolTip("Load AIF from ascii file");
  Exit1 = file->addAction("Exit");
  // Several usual editing keys have their own meaning in this window: Ctrl+X closes it, Ctrl+C
  // copies the data, Ctrl+A copies the AIF and Ctrl+V pastes one. A text field that has the focus
  // can still claim such keys for itself.
  Exit1->setShortcut(QKeySequence("Ctrl+X"));
  QMenu *edit = MainMenu1->addMenu("Edit");
  CopyAIF1 = edit->addAction("Copy Data");
  CopyAIF1->setShortcut(QKeySequence("Ctrl+C"));
  CopyFigure1 = edit->addAction("Copy Figure");
  CopyAIF = edit->addAction("Copy AIF");
  CopyAIF->setShortcut(QKeySequence("Ctrl+A"));
  PasteAIF = edit->addAction("Paste AIF");
  PasteAIF->setShortcut(QKeySequence("Ctrl+V"));
  Axisoptions1 = MainMenu1->addMenu("Axis Options")->addAction("Options ...");
  Perfusionhelp1 = MainMenu1->addMenu("Help")->addAction("DCE analysis Help");
  Perfusionhelp1->setShortcut(QKeySequence("F1"));
}

void TDCEForm::BuildChart(QVBoxLayout *top) {
  AIFChart = new RoiChart(this);
  AIFChart->SetBottomTitle("Time [s]");
  AIFChart->SetLeftTitle("SI / delR2");
  // The positions are a contract for the whole form, which addresses curves as Series(n): 0 and 1
  // are the left and right vertical lines, 2 the mean or ROI curve, 3 the AIF, 4 the VOF and 5 the
  // model fit. Inserting a title in the middle would shift those numbers and the colours.
  const char *titles[6] = {"LVertLineSeries", "RVertLineSeries", "Mean Curve  ",
                           "Current AIF  ",   "Current VOF  ",   "Model fit"};
  for (int i = 0; i < 6; ++i) {
    RoiChartSeries *s = AIFChart->AddSeries(titles[i]);
    s->colour = kColours[i];
    // The condition groups as (i < 2 || i == 5) ? 1 : 2, so the vertical lines and the model fit
    // are thin and the three measured curves are thick. showEvent later widens the two vertical
    // lines to 3.
    s->lineWidth = i < 2 || i == 5 ? 1 : 2;
    s->inLegend = i >= 2;
    s->visible = i >= 2;
  }
  // A child of the chart outside any layout, so it floats over the plot and can be moved freely.
  CoordLabel = new QLabel(AIFChart);
  CoordLabel->setStyleSheet("color: white; font-weight: bold; background: transparent;");
  top->addWidget(AIFChart, 1);
}

void TDCEForm::BuildMainPage() {
  // Created without a parent; addTab at the end of the method hands the page to the tab widget,
  // which then owns it. The other page builders do the same.
  GeneralTabSheet = new QWidget;
  auto *main = new QHBoxLayout(GeneralTabSheet);
  auto *range = new QGroupBox("Input range ", GeneralTabSheet);
  auto *rl = new QGridLayout(range);
  PreBolusRangeButton = RangeButton("Pre-bolus range", "Set range of pre-bolus (basline) images", range);
  MaxRangeButton = RangeButton("Last image", "Set last image included in analysis", range);
  WashInRangeButton = RangeButton("Wash-in range", "Set range of pre-bolus (basline) images", range);
  std::tie(PreBolusRangeGrpBox, MinLabel, MaxLabel, PreBolusMinEdit, PreBolusMaxEdit,
           AutoDetectBaselineRangeCheckBox) = RangeGroup(range, 100, 500);
  MaxRangeGrpBox = new QGroupBox(range);
  auto *ml = new QHBoxLayout(MaxRangeGrpBox);
  MaxRangeEdit = new QSpinBox(MaxRangeGrpBox);
  MaxRangeEdit->setRange(-1000000, 1000000);
  MaxRangeEdit->setToolTip("Max image range");
  ml->addWidget(MaxRangeEdit);
  std::tie(WashInRangeGroupBox, Label1, Label2, WashInMinEdit, WashInMaxEdit, AutoDetectWashInRangeCheckBox) =
      RangeGroup(range, 500, 1000);
  rl->addWidget(PreBolusRangeButton, 0, 0);
  rl->addWidget(PreBolusRangeGrpBox, 0, 1);
  rl->addWidget(MaxRangeButton, 1, 0);
  rl->addWidget(MaxRangeGrpBox, 1, 1);
  rl->addWidget(WashInRangeButton, 2, 0);
  rl->addWidget(WashInRangeGroupBox, 2, 1);
  // Disabling a group box also disables what is inside it, so the pre-bolus auto-detect box is
  // blocked here too. The wash-in group box itself is not in the list, so its auto-detect box
  // stays usable. The edits are disabled one by one as well, so enabling a box alone does not open
  // them.
  for (QWidget *w : std::initializer_list<QWidget *>{PreBolusRangeGrpBox, MinLabel, MaxLabel, PreBolusMinEdit,
                                                     PreBolusMaxEdit, MaxRangeGrpBox, MaxRangeEdit,
                                                     WashInMinEdit, WashInMaxEdit, Label1, Label2})
    w->setEnabled(false);
  main->addWidget(range);
  auto *output = new QGroupBox("Output images", GeneralTabSheet);
  auto *ol = new QGridLayout(output);
  K12CheckBox = Box("K12 (Ktrans)", "Ktrans (K12) = Transfer constant from plasma to EES", output);
  K21CheckBox = Box("K21 (kep)", "Transfer constant from EES to plasma (Kep)", output);
  VpCheckBox = Box("Vp", "Relative Plasma Volume", output);
  VeCheckBox = Box("Ve", "Relative Extracellular, Extravascular Volume (EES)", output);
  BFCheckBox = Box("Perfusion (BF)", "Relative flow (perfusion)|Requires AIF determination", output);
  BATCheckBox =
      Box("Bolus arrival time (BAT)", "Bolus arrival time rel to AIF|Requires AIF determination", output);
  pTTPCheckBox = Box("TTP", "Time to Peak enhancement", output);
  PeakCheckBox = Box("Peak", "Maximum enhancement", output);
  AUCCheckBox = Box("AUC", "Area Under Dynamic Curve", output);
  WashInCheckBox = Box("Wash-in", "Peak up-slope of dynamic curve", output);
  WashOutCheckBox = Box("Wash-out", "Peak down-slope of dynamic curve", output);
  int row = 0;
  // The left column holds the maps that Choices counts only while their boxes are enabled; those
  // in the right column count as soon as they are checked.
  for (QCheckBox *b : {K12CheckBox, K21CheckBox, VpCheckBox, VeCheckBox, BFCheckBox, BATCheckBox})
    ol->addWidget(b, row++, 0);
  row = 0;
  for (QCheckBox *b : {pTTPCheckBox, PeakCheckBox, AUCCheckBox, WashInCheckBox, WashOutCheckBox})
    ol->addWidget(b, row++, 1);
  main->addWidget(output);
  auto *scope = new QGroupBox("Scope", GeneralTabSheet);
  auto *sl = new QVBoxLayout(scope);
  CurrentSliceRadioButton = new QRadioButton("Current slice", scope);
  CurrentSliceRadioButton->setToolTip("Create perfusion maps for current slice only");
  AllSlicesRadioButton = new QRadioButton("All slices", scope);
  AllSlicesRadioButton->setToolTip("Create perfusion maps for all slices");
  // A starting value; showEvent replaces it by the stored setting, or by the current slice when
  // the domain is not multi-dimensional.
  AllSlicesRadioButton->setChecked(true);
  sl->addWidget(CurrentSliceRadioButton);
  sl->addWidget(AllSlicesRadioButton);
  main->addWidget(scope);
  PageControl1->addTab(GeneralTabSheet, "        Main             ");
}

void TDCEForm::BuildPreprocessPage() {
  AnalysisTabSheet = new QWidget;
  auto *pre = new QHBoxLayout(AnalysisTabSheet);
  auto *noise = new QGroupBox("Noise threshold", AnalysisTabSheet);
  auto *nl = new QVBoxLayout(noise);
  ShowNoiseLevelCheckBox = Box(
      "Apply noise threshold",
      "Apply noise level cutoff to input data|Pixels below noise threshold, shown in red are discarded from "
      "analysis",
      noise);
  ShowNoiseLevelCheckBox->setChecked(true);
  AutoDetectNoiseLevelCheckBox = Box("Auto detect", "Auto-detect image noise level", noise);
  NoiseLevelLabel = new QLabel("Noise level:", noise);
  SetNoiseLevelTrackBar = new QSlider(Qt::Horizontal, noise);
  // A provisional range; the constructor sets the real limits from the noise range and, for CT,
  // from the lowest pixel.
  SetNoiseLevelTrackBar->setRange(0, 500);
  for (QWidget *w : std::initializer_list<QWidget *>{ShowNoiseLevelCheckBox, AutoDetectNoiseLevelCheckBox,
                                                     NoiseLevelLabel, SetNoiseLevelTrackBar})
    nl->addWidget(w);
  pre->addWidget(noise);
  auto *preproc = new QGroupBox("Pre-processing ", AnalysisTabSheet);
  auto *ppl = new QGridLayout(preproc);
  fSpatSmoothCheckBox =
      Box("Spatial smoothing ==>",
          "Spatial smoothing of  raw data |Spatial smoothing of raw data prior to analysis", preproc);
  fSpatSmoothCheckBox->setChecked(true);
  GaussSmoothSpinEdit = new QDoubleSpinBox(preproc);
  // The limits also apply to the value loaded from the settings: a stored width of 0.1 becomes 0.2
  // in the box, and Choices reads the box.
  GaussSmoothSpinEdit->setRange(0.2, 10);
  GaussSmoothSpinEdit->setDecimals(2);
  GaussSmoothSpinEdit->setSingleStep(0.1);
  GaussSmoothSpinEdit->setValue(1);
  fTempSmoothCheckBox =
      Box("Temporal smoothing ==>", "Temporal smoothing of raw data (low-pass filter)", preproc);
  TempSmoothLMDTrackBar = new QSlider(Qt::Horizontal, preproc);
  TempSmoothLMDTrackBar->setRange(0, 70);
  TempSmoothLMDTrackBar->setSingleStep(5);
  TempSmoothLMDTrackBar->setValue(5);
  TempSmoothLMDTrackBar->setToolTip("Set temporal smoothing factor (high = strong smoothing)");
  // The text is a placeholder until UpdateActionUpdate writes the slider's value into it.
  LPfilterText = new QLabel("50", preproc);
  MotionCorrectBtn = new QPushButton("Motion correction", preproc);
  ppl->addWidget(fSpatSmoothCheckBox, 0, 0);
  ppl->addWidget(GaussSmoothSpinEdit, 0, 1);
  ppl->addWidget(new QLabel("Gaussian FWHH (pxls)", preproc), 0, 2);
  ppl->addWidget(fTempSmoothCheckBox, 1, 0);
  ppl->addWidget(new QLabel("Min", preproc), 1, 1);
  ppl->addWidget(TempSmoothLMDTrackBar, 1, 2);
  ppl->addWidget(new QLabel("Max", preproc), 1, 3);
  ppl->addWidget(LPfilterText, 1, 4);
  ppl->addWidget(MotionCorrectBtn, 2, 0);
  pre->addWidget(preproc);
  PageControl1->addTab(AnalysisTabSheet, "Pre-process");
}

void TDCEForm::BuildParametersPage() {
  TabSheet1 = new QWidget;
  auto *par = new QHBoxLayout(TabSheet1);
  auto *conv = new QGroupBox("Signal (SI) conversion", TabSheet1);
  auto *cl = new QVBoxLayout(conv);
  SIConvComboBox = new QComboBox(conv);
  // The row order is tied to the table in the constructor that turns a conversion type into a row.
  // Moving or adding an entry means changing that table as well.
  SIConvComboBox->addItems(
      {"SI to delSI", "SI to relSI (%)", "1/T1 from SPGR", "1/T1 from SR", "SI to delR2", "None"});
  cl->addWidget(SIConvComboBox);
  par->addWidget(conv);
  auto *t1 = new QGroupBox("Baseline T1 ", TabSheet1);
  auto *tl = new QGridLayout(t1);
  T1FixedButton = new QRadioButton("Set T1 value", t1);
  T1RelImgButton = new QRadioButton("Drag T1 images", t1);
  BaselineT1Edit = new QSpinBox(t1);
  BaselineT1Edit->setRange(50, 10000);
  BaselineT1Edit->setValue(1000);
  BaselineT1Edit->setToolTip("Max image range");
  // The caption is also state: obsUpdate sets it to "Loaded" once the baseline images are in
  // place, and ProcessBitBtnClick compares against that exact word. Changing or translating the
  // word in one place alone would break the check.
  T1BaselineImagePanel = new QLabel("T1 Image", t1);
  T1BaselineImagePanel->setAcceptDrops(true);
  // The panel's events go to this form's eventFilter first, which lets the form deal with images
  // dropped on a plain QLabel without a subclass.
  T1BaselineImagePanel->installEventFilter(this);
  T1BaselineImage = new QLabel(T1BaselineImagePanel);
  // Leaves an edge of 2 pixels on each side of the 66 by 66 panel: 2 + 62 + 2 = 66. The contents
  // are scaled, so thumbnails of other sizes fill the same square.
  T1BaselineImage->setGeometry(2, 2, 62, 62);
  T1BaselineImage->setScaledContents(true);
  T1BaselineImagePanel->setMinimumSize(66, 66);
  tl->addWidget(T1FixedButton, 0, 0);
  tl->addWidget(T1RelImgButton, 1, 0);
  tl->addWidget(BaselineT1Edit, 0, 1);
  tl->addWidget(T1BaselineImagePanel, 1, 1);
  par->addWidget(t1);
  auto *acq = new QGroupBox(TabSheet1);
  auto *al = new QFormLayout(acq);
  TRMaskEdit = new QLineEdit(acq);
  FlipMaskEdit = new QLineEdit(acq);
  TDMaskEdit = new QLineEdit(acq);
  TEMaskEdit = new QLineEdit(acq);
  TempResMaskEdit = new QLineEdit(acq);
  al->addRow("TR (ms) :", TRMaskEdit);
  al->addRow("Flip angle (deg):", FlipMaskEdit);
  al->addRow("TD  (ms) :", TDMaskEdit);
  al->addRow("TE (ms) :", TEMaskEdit);
  al->addRow("Temp. res. (s) :", TempResMaskEdit);
  auto *buttons = new QHBoxLayout;
  UpdateValuesButton = new QPushButton("Update", acq);
  ResetTEandDelTBitBtn = new QPushButton("Reset", acq);
  EditTempResBitBtn = new QPushButton("Edit", acq);
  buttons->addWidget(UpdateValuesButton);
  buttons->addWidget(ResetTEandDelTBitBtn);
  buttons->addWidget(EditTempResBitBtn);
  al->addRow(buttons);
  par->addWidget(acq);
  PageControl1->addTab(TabSheet1, "Parameters");
}

void TDCEForm::BuildAIFPage() {
  AIFTabSheet = new QWidget;
  auto *aif = new QHBoxLayout(AIFTabSheet);
  SetAIFGroupBox = new QGroupBox("AIF/VOF determination", AIFTabSheet);
  auto *sal = new QVBoxLayout(SetAIFGroupBox);
  PopAIFRadioButton = new QRadioButton("Population based  AIF", SetAIFGroupBox);
  PopAIFRadioButton->setToolTip("Use population based bi-exp AIF");
  // Agrees with fAIFSource = 0 in the constructor, the source for which
  // AnalysisOptionsSpeedButtonClick redraws the population curve. Changing the default choice
  // means changing both.
  PopAIFRadioButton->setChecked(true);
  AutoAIFButton = new QRadioButton("Automatic detection from current slice ==>", SetAIFGroupBox);
  AutoAIFButton->setToolTip("Automatic AIF detection");
  CurrentRoiButton = new QRadioButton("From current ROI", SetAIFGroupBox);
  CurrentRoiButton->setToolTip("Use current ROI as AIF");
  UpdateAIFSpeedButton = new QPushButton("Set AIF", SetAIFGroupBox);
  UpdateAIFSpeedButton->setToolTip("Update AIF according to current AIF range and settings");
  AIFfromFileLabel = new QLabel("AIF loaded from file", SetAIFGroupBox);
  AIFfromFileLabel->setStyleSheet("color: blue; font-weight: bold;");
  ClearAIFButton = new QPushButton("Clear AIF/VOF", SetAIFGroupBox);
  ClearAIFButton->setToolTip("Clear current AIF");
  ShowAifPixelsButton = new QPushButton("Show AIF curves", SetAIFGroupBox);
  ShowAifPixelsButton->setToolTip("Show time intensity curves for all selected AIF voxels");
  for (QWidget *w : std::initializer_list<QWidget *>{PopAIFRadioButton, AutoAIFButton, CurrentRoiButton,
                                                     UpdateAIFSpeedButton, AIFfromFileLabel, ClearAIFButton,
                                                     ShowAifPixelsButton})
    sal->addWidget(w);
  aif->addWidget(SetAIFGroupBox);
  AutoAIFGroupBox = new QGroupBox("Automatic AIF/VOF detection: ", AIFTabSheet);
  auto *aal = new QFormLayout(AutoAIFGroupBox);
  AIFPixelsSpinEdit = new QSpinBox(AutoAIFGroupBox);
  AIFPixelsSpinEdit->setRange(1, 500);
  AIFPixelsSpinEdit->setValue(5);
  AIFPixelsSpinEdit->setToolTip("Target number of pixels to set at AIF ");
  aal->addRow("Number of  AIF/VOF pixels:", AIFPixelsSpinEdit);
  ShowAIFRoiCheckBox =
      Box("Set AIF/VOF search region", "Limit AIF search to selected rectangular region", AutoAIFGroupBox);
  aal->addRow(ShowAIFRoiCheckBox);
  aif->addWidget(AutoAIFGroupBox);
  PVCGroupBox = new QGroupBox("Partial volume (PV) correction", AIFTabSheet);
  auto *pvl = new QFormLayout(PVCGroupBox);
  usePVCCheckBox = Box("Apply PV correction", "Apply partial volume correction to AIF", PVCGroupBox);
  PVFMaskEdit = new QLineEdit("1", PVCGroupBox);
  // Displays the factor and takes no typing; the text "1" stands for an unchanged curve until
  // another factor is put in.
  PVFMaskEdit->setReadOnly(true);
  UpdateVOFSpeedButton = new QPushButton("Find VOF", PVCGroupBox);
  UpdateVOFSpeedButton->setToolTip("Update Venous Output Function (VOF)  according to current settings");
  pvl->addRow(usePVCCheckBox);
  pvl->addRow("PV correction factor:", PVFMaskEdit);
  pvl->addRow(UpdateVOFSpeedButton);
  aif->addWidget(PVCGroupBox);
  PageControl1->addTab(AIFTabSheet, "Arterial Input Function");
}

void TDCEForm::BuildROIPage() {
  ROITabSheet = new QWidget;
  auto *roi = new QVBoxLayout(ROITabSheet);
  EnableROIFitCheckBox =
      Box("Enable interactive curve fitting from current ROI",
          "Exclude pixels below the defined noise level from analysis|Apply noise level threshold "
          "to exclude noisy pixels from analysis",
          ROITabSheet);
  DataModInfo = new QPlainTextEdit(ROITabSheet);
  DataModInfo->setReadOnly(true);
  // Without wrapping, each line of the fit report stays whole and long ones scroll sideways.
  DataModInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  CopyFitBitBtn = new QPushButton("<- Copy to clipboard", ROITabSheet);
  roi->addWidget(EnableROIFitCheckBox);
  roi->addWidget(DataModInfo, 1);
  roi->addWidget(CopyFitBitBtn);
  PageControl1->addTab(ROITabSheet, "ROI Analysis");
}

void TDCEForm::BuildBottomPanel(QVBoxLayout *top) {
  auto *bottom = new QHBoxLayout;
  CloseBitBtn = new QPushButton("&Close", this);
  AnalysisOptionsSpeedButton = new QPushButton("Options ...", this);
  ProcessBitBtn = new QPushButton("Process", this);
  ProcessBitBtn->setDefault(true);
  ProcessBitBtn->setToolTip("Make perfusion maps");
  QFont bold = ProcessBitBtn->font();
  bold.setBold(true);
  ProcessBitBtn->setFont(bold);
  bottom->addWidget(CloseBitBtn);
  bottom->addWidget(AnalysisOptionsSpeedButton);
  bottom->addStretch();
  bottom->addWidget(ProcessBitBtn);
  top->addLayout(bottom);
}

// Every handler ends with the idle rules; none lets an exception out.
void TDCEForm::ConnectControls() {
  // Wraps a handler without arguments so that it suits signals with any arguments, since Qt drops
  // those a slot does not take. Passing this as the context ends the connection when the form is
  // destroyed. UpdateActionUpdate stands outside Guarded, so the controls are brought up to date
  // even after a handler has failed.
  auto on = [this](auto *sender, auto signal, void (TDCEForm::*handler)()) {
    connect(sender, signal, this, [this, handler] {
      Guarded([&] { (this->*handler)(); });
      UpdateActionUpdate();
    });
  };
  on(SaveAIF2, &QAction::triggered, &TDCEForm::SaveAIFActionExecute);
  on(SaveVOF, &QAction::triggered, &TDCEForm::SaveVOFClick);
  on(LoadAIF1, &QAction::triggered, &TDCEForm::LoadAIF1Click);
  connect(Exit1, &QAction::triggered, this, &QWidget::close);
  on(CopyAIF1, &QAction::triggered, &TDCEForm::CopyAIFActionExecute);
  connect(CopyFigure1, &QAction::triggered, this, [this] { AIFChart->CopyAsImage(); });
  on(CopyAIF, &QAction::triggered, &TDCEForm::CopyAIFClick);
  on(PasteAIF, &QAction::triggered, &TDCEForm::PasteAIFClick);
  on(Axisoptions1, &QAction::triggered, &TDCEForm::Axisoptions1Click);
  connect(Perfusionhelp1, &QAction::triggered, this,
          [] { HelpSeriesdesk::getInstance()->displayChapter(15); });
  on(PreBolusRangeButton, &QToolButton::clicked, &TDCEForm::PreBolusRangeButtonClick);
  on(MaxRangeButton, &QToolButton::clicked, &TDCEForm::MaxRangeButtonClick);
  on(WashInRangeButton, &QToolButton::clicked, &TDCEForm::WashInRangeButtonClick);
  on(PreBolusMinEdit, QOverload<int>::of(&QSpinBox::valueChanged), &TDCEForm::PreBolusMinEditChange);
  on(PreBolusMaxEdit, QOverload<int>::of(&QSpinBox::valueChanged), &TDCEForm::PreBolusMaxEditChange);
  on(MaxRangeEdit, QOverload<int>::of(&QSpinBox::valueChanged), &TDCEForm::MaxRangeEditChange);
  on(WashInMinEdit, QOverload<int>::of(&QSpinBox::valueChanged), &TDCEForm::WashInMinEditChange);
  on(WashInMaxEdit, QOverload<int>::of(&QSpinBox::valueChanged), &TDCEForm::WashInMaxEditChange);
  // The choice of signal matters: clicked comes from the user alone, whereas toggled also follows
  // setChecked in code. The two noise boxes below use toggled, which is why the constructor takes
  // care over how often their handlers run.
  on(AutoDetectBaselineRangeCheckBox, &QCheckBox::clicked, &TDCEForm::AutoDetectBaselineRangeCheckBoxClick);
  on(AutoDetectNoiseLevelCheckBox, &QCheckBox::toggled, &TDCEForm::AutoDetectNoiseLevelCheckBoxClick);
  on(ShowNoiseLevelCheckBox, &QCheckBox::toggled, &TDCEForm::ShowNoiseLevelCheckBoxClick);
  on(SetNoiseLevelTrackBar, &QSlider::valueChanged, &TDCEForm::SetNoiseLevelTrackBarChange);
  // valueChanged above reports each step of the slider, while this comes once, when a drag ends.
  on(SetNoiseLevelTrackBar, &QSlider::sliderReleased, &TDCEForm::SetNoiseLevelTrackBarTrack);
  on(fTempSmoothCheckBox, &QCheckBox::clicked, &TDCEForm::fTempSmoothCheckBoxClick);
  on(TempSmoothLMDTrackBar, &QSlider::sliderReleased, &TDCEForm::TempSmoothLMDTrackBarTrack);
  on(MotionCorrectBtn, &QPushButton::clicked, &TDCEForm::doMotionCorrection);
  // activated comes when the user picks a row, even the current one, and not when the code sets
  // the index.
  on(SIConvComboBox, QOverload<int>::of(&QComboBox::activated), &TDCEForm::SIConvComboBoxChange);
  on(T1FixedButton, &QRadioButton::clicked, &TDCEForm::T1FixedButtonClick);
  on(T1RelImgButton, &QRadioButton::clicked, &TDCEForm::T1FixedButtonClick);
  // Waits for Enter or loss of focus, so half-typed numbers do not reach the handler.
  on(BaselineT1Edit, &QSpinBox::editingFinished, &TDCEForm::BaselineT1EditExit);
  on(UpdateValuesButton, &QPushButton::clicked, &TDCEForm::UpdateValuesButtonClick);
  on(ResetTEandDelTBitBtn, &QPushButton::clicked, &TDCEForm::ResetTEandDelTBitBtnClick);
  on(EditTempResBitBtn, &QPushButton::clicked, &TDCEForm::EditTempResBitBtnClick);
  on(PopAIFRadioButton, &QRadioButton::clicked, &TDCEForm::PopAIFRadioButtonClick);
  on(AutoAIFButton, &QRadioButton::clicked, &TDCEForm::AutoAIFButtonClick);
  on(CurrentRoiButton, &QRadioButton::clicked, &TDCEForm::CurrentRoiButtonClick);
  on(UpdateAIFSpeedButton, &QPushButton::clicked, &TDCEForm::UpdateAIFButtonClick);
  on(UpdateVOFSpeedButton, &QPushButton::clicked, &TDCEForm::UpdateVOFSpeedButtonClick);
  on(usePVCCheckBox, &QCheckBox::clicked, &TDCEForm::usePVCCheckBoxClick);
  on(ClearAIFButton, &QPushButton::clicked, &TDCEForm::ClearAIFButtonClick);
  on(ShowAifPixelsButton, &QPushButton::clicked, &TDCEForm::ShowAifPixelsButtonClick);
  on(ShowAIFRoiCheckBox, &QCheckBox::clicked, &TDCEForm::ShowAIFroiCheckBoxClick);
  on(EnableROIFitCheckBox, &QCheckBox::clicked, &TDCEForm::EnableROIFitCheckBoxClick);
  on(CopyFitBitBtn, &QPushButton::clicked, &TDCEForm::CopyFitBitBtnClick);
  connect(CloseBitBtn, &QPushButton::clicked, this, &TDCEForm::CloseBitBtnClick);
  on(AnalysisOptionsSpeedButton, &QPushButton::clicked, &TDCEForm::AnalysisOptionsSpeedButtonClick);
  on(ProcessBitBtn, &QPushButton::clicked, &TDCEForm::ProcessBitBtnClick);
  connect(AIFChart, &RoiChart::mouseDown, this,
          [this](Qt::MouseButton b, QPoint p) { AIFChartMouseDown(b, p); });
  connect(AIFChart, &RoiChart::mouseMoved, this, [this](QPoint p) { AIFChartMouseMove(p); });
  connect(AIFChart, &RoiChart::mouseUp, this, [this](Qt::MouseButton, QPoint) { AIFChartMouseUp(); });
  // A click on a curve is first treated as an ordinary press at that point and then as a click on
  // the series, so the second handler sees the state that the first one leaves behind.
  connect(AIFChart, &RoiChart::seriesClicked, this,
          [this](int s, int i, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
            AIFChartMouseDown(b, p);
            AIFChartClickSeries(s, i, m, p);
          });
}

void TDCEForm::CreateBitmaps() {
  // Each entry names either an action or a button and leaves the other null; the loop sets the
  // icon on whichever is present.
  struct Glyph {
    QAction *action;
    QAbstractButton *button;
    TIconManager::EList list;
    int index;
  };
  const Glyph glyphs[] = {{Perfusionhelp1, nullptr, TIconManager::elMasked, 32},
                          {nullptr, MotionCorrectBtn, TIconManager::elMasked, 12},
                          {SaveAIF2, nullptr, TIconManager::elMasked, 62},
                          {SaveVOF, nullptr, TIconManager::elMasked, 62},
                          {LoadAIF1, nullptr, TIconManager::elMasked, 48},
                          {Exit1, nullptr, TIconManager::elMasked, 8},
                          {CopyAIF1, nullptr, TIconManager::elMasked, 11},
                          {nullptr, CloseBitBtn, TIconManager::elMasked, 8},
                          {nullptr, ProcessBitBtn, TIconManager::elMasked, 47},
                          {nullptr, PreBolusRangeButton, TIconManager::elMasked, 2},
                          {nullptr, MaxRangeButton, TIconManager::elMasked, 2},
                          {nullptr, UpdateValuesButton, TIconManager::elMasked, 47}};
  for (const Glyph &g : glyphs) {
    QImage bitmap;
    try {
      TIconManager::GetInstance()->GetBitmap(g.list, g.index, bitmap);
    } catch (...) {
      continue; // the icons are not loaded: plain captions
    }
    // An empty picture is skipped like a failed load, so one absent icon does not keep the others
    // from being set.
    if (bitmap.isNull())
      continue;
    const QIcon icon(QPixmap::fromImage(bitmap));
    if (g.action)
      g.action->setIcon(icon);
    if (g.button)
      g.button->setIcon(icon);
  }
}

void TDCEForm::ShowAcquisition() {
  TempResMaskEdit->setText(Num(fTempResolution));
  TEMaskEdit->setText(Num(fEchoTime));
  TRMaskEdit->setText(Num(fRepetitionTime));
  TDMaskEdit->setText(Num(fDelayTime));
  FlipMaskEdit->setText(Num(fFlipAngle));
}

// Takes a snapshot of the controls, so the code that checks or stores the choices needs no access
// to widgets. A map whose box is checked but disabled counts as not wanted: if K21 is checked and
// the idle rules disable it, k21 is false here, yet the check mark stays and counts again once the
// box is enabled.
DCEFormChoices TDCEForm::Choices() const {
  DCEFormChoices c;
  c.k12 = K12CheckBox->isChecked() && K12CheckBox->isEnabled();
  c.k21 = K21CheckBox->isChecked() && K21CheckBox->isEnabled();
  c.ve = VeCheckBox->isChecked() && VeCheckBox->isEnabled();
  c.vp = VpCheckBox->isChecked() && VpCheckBox->isEnabled();
  c.bf = BFCheckBox->isChecked() && BFCheckBox->isEnabled();
  c.bat = BATCheckBox->isChecked() && BATCheckBox->isEnabled();
  c.washIn = WashInCheckBox->isChecked();
  c.washOut = WashOutCheckBox->isChecked();
  c.ttp = pTTPCheckBox->isChecked();
  c.peak = PeakCheckBox->isChecked();
  c.auc = AUCCheckBox->isChecked();
  c.autoWashIn = AutoDetectWashInRangeCheckBox->isChecked();
  c.spatSmooth = fSpatSmoothCheckBox->isChecked();
  c.gaussWidth = static_cast<float>(GaussSmoothSpinEdit->value());
  c.tempSmooth = fTempSmoothCheckBox->isChecked();
  c.allSlices = AllSlicesRadioButton->isChecked() && AllSlicesRadioButton->isEnabled();
  c.t1Fixed = T1FixedButton->isChecked();
  c.aifPixels = AIFPixelsSpinEdit->value();
  return c;
}

// ---- window interface

void TDCEForm::setMinimised(bool minimised) {
  if (minimised)
    showMinimized();
  else
    showNormal();
}

// Keeps the form attached to at most one converted domain. Setting the same domain again returns
// early, which avoids attaching twice, and the old domain is detached before the new one is
// attached. Null is allowed and clears the image array too.
void TDCEForm::setArithmDomain(WinDomainInterface *domain) {
  if (fArithmDomain == domain)
    return;
  if (fArithmDomain && fArithmDomain->getObservable())
    fArithmDomain->getObservable()->detach(this);
  fArithmDomain = domain;
  if (fArithmDomain && fArithmDomain->getObservable())
    fArithmDomain->getObservable()->attach(this);
  fConvImages = fArithmDomain ? fArithmDomain->getActiveImageArray() : nullptr;
}

// Without a converted domain, the builder is asked to make one and the pointer is tested again,
// since the builder may do nothing, for example when there is no plugin. The mean curve then stays
// as it was.
void TDCEForm::updateMeanSICurve(bool check) {
  if (!fArithmDomain)
    SeriesBuilder()(fPlugin, fDomain);
  if (!fArithmDomain)
    return;
  // Fetched again on each call, so the curve follows the domain's active array and not one
  // remembered from earlier.
  fConvImages = fArithmDomain->getActiveImageArray();
  DCEFormCore::updateMeanSICurve(fConvImages, fImages && fImages->Count() ? fImages->First() : nullptr,
                                 check);
}

// The form keeps ownership of the returned list, so callers must not delete it. The next
// successful call frees its points and fills it anew, so pointers to single points must not be
// kept. Null means that no AIF pixels are set.
TPointList *TDCEForm::GetAIFPixels() {
  if (!fHasAIFPixels)
    return nullptr;
  if (!fPixelList)
    fPixelList = std::make_unique<TPointList>();
  fPixelList->deleteItems();
  for (const auto &[x, y] : fAIFPixels)
    fPixelList->Add(new plat::TPoint{x, y});
  return fPixelList.get();
}

void TDCEForm::UpdateImageParameters(TRect *zoomRect, int displayedImageSize) {
  // Stores the caller's pointer and not a copy, so the rectangle must outlive its use here. Null
  // means not zoomed.
  fZoomRect = zoomRect;
  // The share of the image width that is in view: a rectangle 64 wide on an image of 256 gives
  // 0.25. The scale below is image pixels per screen pixel: the same image displayed at 512 gives
  // 0.5. Without a rectangle or a positive size the result is 1, which avoids dividing by zero.
  fZoomFactor =
      zoomRect && fImageWidth > 0 ? static_cast<float>(zoomRect->right - zoomRect->left) / fImageWidth : 1.0f;
  fPixelScale = displayedImageSize > 0 ? static_cast<float>(fImageWidth) / displayedImageSize : 1.0f;
}

void TDCEForm::showOnMainPage() {
  show();
  // Needed although showEvent selects the same page, because show() sends no event when the window
  // is already visible.
  PageControl1->setCurrentWidget(GeneralTabSheet);
}

void TDCEForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A window restored from its icon is not shown anew.
  if (event->spontaneous() || !fSyncBaseline)
    return;
  // The two range lines start hidden and the range modes are switched off below, so each new
  // showing begins without a range being edited.
  for (int i = 0; i < 2; ++i) {
    AIFChart->Series(i)->visible = false;
    AIFChart->Series(i)->lineWidth = 3;
  }
  fPreBolusMode = fMaxRangeMode = fWashInMode = false;
  // Acts as a guard while the series is built: if the builder causes the window to be shown again,
  // the nested call finds the flag false and returns at the top.
  fSyncBaseline = false;
  SeriesBuilder()(fPlugin, fDomain);
  if (fDomain && fDomain->isMultiDim()) {
    CurrentSliceRadioButton->setChecked(!Perm().fDoAllSlices);
    AllSlicesRadioButton->setChecked(Perm().fDoAllSlices);
  } else {
    // Without several dimensions there is just the current slice. Disabling the button also makes
    // Choices report allSlices as false, whatever its mark says.
    AllSlicesRadioButton->setEnabled(false);
    CurrentSliceRadioButton->setChecked(true);
  }
  fSyncBaseline = true;
  PageControl1->setCurrentWidget(GeneralTabSheet);
  fInitialised = true;
  RebuildSeries();
}

void TDCEForm::closeEvent(QCloseEvent *event) {
  // The choices are read while the controls still exist, and the guard keeps a failure in saving
  // from stopping the rest of the close.
  Guarded([&] { updatePermeabilityAttrib(Choices()); });
  if (fDomain) {
    fDomain->setShowNoiseLevel(false);
    fDomain->cmUpdateNoiseLevel();
    WinDomainInterface *d = fDomain;
    // Detached before the plugin is told, so notifications sent by this domain during DCEWinClose
    // do not come back to a form that is closing.
    if (d->getObservable())
      d->getObservable()->detach(this);
    if (fPlugin)
      fPlugin->DCEWinClose(d);
  }
  if (fArithmDomain && fArithmDomain->getObservable())
    fArithmDomain->getObservable()->detach(this);
  // Tells the destructor that both domains have been detached, so it does not do so again. When
  // the owner deletes the form without a close event, the flag is still false and the destructor
  // does the detaching. The converted window is closed below, after the detach, so its own closing
  // notice no longer arrives here.
  detached = true;
  // The converted series is this window's working copy and goes with it.
  if (BaseWinInterface *window = fArithmDomain ? fArithmDomain->getBaseWinIF() : nullptr)
    window->CloseWindow();
  fArithmDomain = nullptr;
  QWidget::closeEvent(event);
}

// ---- observation

void TDCEForm::ShowBySlice(WinDomainInterface *d) {
  // Does nothing if the domain is already sorted by slice or has a single dimension. Otherwise it
  // goes to the first image under entry 0, switches the selection to entry 1, locks the combo box
  // and shows the middle image: with 20 images, number 10.
  if (d->getSelectedItemText() != "Slice" && d->isMultiDim()) {
    d->scrollComboChange(0u);
    d->scrollAndUpdate(0, true);
    d->setSelectedItem(1);
    d->scrollComboChange(1u);
    d->setScrollComboEnabled(false);
    d->scrollAndUpdate(d->getImageCount() / 2, true);
  }
}

// The aspects are bits and several may be set in one call, so most are tested one after another
// and not as alternatives. The source is compared with the observables of both domains to find out
// which one speaks. The body is a lambda inside Guarded, so a return in it ends just that lambda.
void TDCEForm::obsUpdate(Observable *source, unsigned long long aspects) {
  Guarded([&] {
    WinDomainInterface *from = nullptr;
    if (fArithmDomain && source == fArithmDomain->getObservable()) {
      from = fArithmDomain;
      if (aspects & Bit(31)) {
        fArithmDomain->hideRoiDisplayWin();
        updateRoiCurve();
      }
      if (aspects & Bit(23) && fPlugin)
        fPlugin->updateAIFPixels(fDomain);
      // On this aspect the form lets go of the converted domain: it detaches, forgets the pointer
      // and the image array, and clears the cookie in the source domain so that no stale pointer
      // is found there. The next updateMeanSICurve then asks for a new series.
      if (aspects & Bit(0)) {
        source->detach(this);
        fArithmDomain = nullptr;
        fConvImages = nullptr;
        if (fDomain)
          fDomain->setCookie("ArithmeticDomain", nullptr);
      }
    }
    if (fDomain && source == fDomain->getObservable()) {
      from = fDomain;
      if (aspects & Bit(17)) {
        if (fPlugin)
          fPlugin->updateAIFPixels(fDomain);
        // In slice order the form takes over the domain's sorted image array as its input and has
        // the converted series built again from it.
        if (fDomain->getSelectedItemText() == "Slice" && fDomain->getDynScanSortImageArray()) {
          fImages = fDomain->getDynScanSortImageArray();
          SeriesBuilder()(fPlugin, fDomain);
        }
      }
      // The alternative is an else branch because fDomain is null after this one and must not be
      // used.
      if (aspects & Bit(0)) {
        source->detach(this);
        fDomain = nullptr;
      } else if (aspects & (Bit(35) | Bit(36))) {
        PipeLineController *pipe = PipeLineController::peekInstance();
        Task *task = pipe ? pipe->GetCurrentTask() : nullptr;
        // Task notices also come for other work, so they count only while this form waits for the
        // T1 alignment and the current task is that one. The controller may be absent, in which
        // case there is no task.
        if (task && fWaitingForT1Coreg && task->GetTaskDescr() == "InterCoreg") {
          ShowBySlice(fDomain);
          // Both aspects end the waiting, but only aspect 35 takes over the T1 images. The
          // settings are updated after the overlay is in place and before the series is built
          // again, so the conversion runs with the new baseline. If the cookie holds no domain,
          // the panel stays as it was.
          if (aspects & Bit(35)) {
            if (auto *t1 = static_cast<WinDomainInterface *>(fDomain->getCookie("T1BaselineImageDomain"))) {
              SetT1BaselineThumbnail(t1, T1BaselineImage);
              SetT1BaselineAsNonVisibleOverlay(t1);
              updatePermeabilityAttrib(Choices());
              SeriesBuilder()(fPlugin, fDomain);
              T1BaselineImagePanel->setText("Loaded");
              fT1ImagesSet = true;
            }
          }
          // Cleared on either outcome, so a later task of the same kind is not mistaken for this
          // one.
          fWaitingForT1Coreg = false;
          if (isMinimized())
            showNormal();
        }
      }
    }
    // A zoom on either window is mirrored on the other once.
    WinDomainInterface *other = from == fDomain ? fArithmDomain : fDomain;
    if (from && (aspects & (Bit(19) | Bit(10)))) {
      // Zooming the other window makes it send a notice of its own, which would be sent back here
      // without end. The flag makes the form ignore that echo; the outer call resets it when both
      // windows agree.
      if (fZoomSyncBusy)
        return;
      fZoomSyncBusy = true;
      UpdateImageParameters(from->getZoomRect(), from->getDisplayedImageSize());
      if (other) {
        if (aspects & Bit(19)) {
          // No rectangle means that the source is not zoomed, so the other window's zoom is
          // switched off and not set to an empty area.
          if (TRect *r = from->getZoomRect()) {
            other->setZoom(true, true);
            other->setZoomRect(r, true);
          } else {
            other->setZoom(false, true);
          }
        }
        if (aspects & Bit(10))
          other->setImageSize(from->getImageSize());
      }
      fZoomSyncBusy = false;
    }
  });
}

// ---- idle rules

void TDCEForm::UpdateActionUpdate() {
  // Derives the state of the controls from the fields, so it can run at any time and as often as
  // needed. setChecked on these buttons sends no clicked signal, so no handler is started from
  // here. It also corrects a button that toggled itself when clicked although the mode did not
  // change.
  PreBolusRangeButton->setChecked(fPreBolusMode);
  MaxRangeButton->setChecked(fMaxRangeMode);
  WashInRangeButton->setChecked(fWashInMode);
  // Source 3 locks the AIF button, the VOF button and the three source buttons below; the VOF
  // button is also off for source 0, the population curve.
  UpdateAIFSpeedButton->setEnabled(fAIFSource != 3);
  UpdateVOFSpeedButton->setEnabled(fAIFSource != 0 && fAIFSource != 3);
  UpdateAIFSpeedButton->setText(AutoAIFButton->isChecked() ? "Find AIF" : "Set AIF");
  UpdateVOFSpeedButton->setText(CurrentRoiButton->isChecked() ? "Set VOF" : "Find VOF");
  LPfilterText->setText(QString::number(TempSmoothLMDTrackBar->value()));
  ShowAifPixelsButton->setEnabled(fAIFClusters && AutoAIFButton->isChecked());
  ShowAIFRoiCheckBox->setEnabled(AutoAIFButton->isChecked());
  AIFPixelsSpinEdit->setEnabled(AutoAIFButton->isChecked());
  ClearAIFButton->setEnabled(!fAIFAttrib->Samples.empty());
  SaveAIF2->setEnabled(!fAIFAttrib->Samples.empty());
  NoiseLevelLabel->setText("Noise level: " + QString::number(SetNoiseLevelTrackBar->value()));
  TEMaskEdit->setEnabled(fConvType == 0);
  TDMaskEdit->setEnabled(fConvType == 4);
  FlipMaskEdit->setEnabled(fConvType == 3);
  TRMaskEdit->setEnabled(fConvType == 3);
  T1RelImgButton->setEnabled(fConvType == 3 || fConvType == 4);
  T1FixedButton->setEnabled(T1RelImgButton->isEnabled());
  // With irregular timing no single temporal resolution describes the series, so it cannot be
  // typed in.
  TempResMaskEdit->setEnabled(!fIrregularTiming);
  for (QRadioButton *b : {PopAIFRadioButton, AutoAIFButton, CurrentRoiButton})
    b->setEnabled(fAIFSource != 3);
  // Indexed by the conversion type and not by the combo box row: type 1, shown as "SI to relSI
  // (%)", gives "SI change [%]". The clamp sends a type above 5 to the last title.
  static const char *const titles[6] = {"Change in R2 [1/s]", "SI change [%]",      "SI change [a.u]",
                                        "Change in R1 [1/s]", "Change in R1 [1/s]", "Pixel Intensity [a.u.]"};
  AIFChart->SetLeftTitle(titles[std::clamp(fConvType, 0, 5)]);
  K21CheckBox->setEnabled(K21Enabled());
  VeCheckBox->setEnabled(K21Enabled());
  VpCheckBox->setEnabled(VpEnabled());
  BATCheckBox->setEnabled(BATEnabled());
  RoiChartSeries *curve = AIFChart->Series(2);
  const QString title = fRoiCurveShown ? "Current ROI  " : "Mean Curve  ";
  // A curve is listed in the legend while it has points; the VOF needs the partial volume
  // correction switched on as well. The two vertical lines are never listed, and the loops below
  // start at 2 to leave them alone.
  const bool legend[6] = {false,
                          false,
                          !curve->points.empty(),
                          !AIFChart->Series(3)->points.empty(),
                          !AIFChart->Series(4)->points.empty() && usePVCCheckBox->isChecked(),
                          !AIFChart->Series(5)->points.empty()};
  // The state is compared first because this method runs four times a second; the chart is redrawn
  // only when a title or a legend entry differs.
  bool changed = curve->title != title;
  for (int i = 2; i < 6; ++i)
    changed = changed || AIFChart->Series(i)->inLegend != legend[i];
  if (changed) {
    curve->title = title;
    for (int i = 2; i < 6; ++i)
      AIFChart->Series(i)->inLegend = legend[i];
    AIFChart->RefreshAll();
  }
}

// ---- processing and commands

void TDCEForm::ProcessBitBtnClick() {
  EIconType icon = itError;
  // An empty text means that the maps can be made. Otherwise the text is shown with the icon,
  // which starts as an error and can be replaced by the check, and nothing is computed.
  const std::string problem = ProcessingProblem(Choices(), T1BaselineImagePanel->text() == "Loaded", icon);
  if (!problem.empty()) {
    Message(icon, problem);
    return;
  }
  MapsRunner()(fPlugin, fDomain);
}

void TDCEForm::CloseBitBtnClick() { close(); }

void TDCEForm::Axisoptions1Click() {
  // The shared attributes receive the form's current timing and pre-bolus range before the dialog
  // is opened.
  GeneralAttrib::GetInstance()->tempRes = fTempResolution;
  GeneralAttrib::GetInstance()->preBolusMin = fPreBolusMin;
  GeneralAttrib::GetInstance()->preBolusMax = fPreBolusMax;
  // The dialog may respace the time values; the curves then follow them.
  const std::vector<float> before = fXValues;
  // The dialog gets a pointer to fXValues and edits the vector in place, so the copy above is the
  // one record of the earlier values.
  TAxisOptionsForm dialog(this, AIFChart, &fXValues, fImages, nullptr, nullptr);
  dialog.exec();
  // The curves need one time value for each point, so a changed count is undone: if 40 values come
  // back as 39, the 40 earlier ones return. With the same count but other values, the chart's axis
  // is updated; with no change, nothing is recomputed.
  if (fXValues.size() != before.size())
    fXValues = before;
  else if (fXValues != before)
    UpdateChartXaxis();
  update();
}

void TDCEForm::AnalysisOptionsSpeedButtonClick() {
  {
    // The inner block destroys the dialog before the curve is drawn again. The redraw applies to
    // the population curve, source 0, and only if a curve exists; it passes on whether that curve
    // is visible now, so a hidden one stays hidden.
    TPermeabilitySettingsForm dialog(this);
    dialog.exec();
  }
  if (fAIFSource == 0 && !fAIFAttrib->Samples.empty())
    drawPopulationAIF(AIFChart->Series(3)->visible);
}

// ---- the maker

void InstallDCEWindowMaker() {
  // Registers the way to create this window, so code that knows only DCEAnalysisWindow can open
  // one. The new form belongs to its owner widget and deletes itself on closing, so the caller
  // must not delete it after that.
  DCEAnalysisWindow::setMaker([](QWidget *owner, ImageList *images, WinDomainInterface *domain,
                                 DCEPluginInstance *plugin) -> DCEAnalysisWindow * {
    return new TDCEForm(owner, images, domain, plugin);
  });
}

// Registers null in place of the function above; windows that are already open are not touched by
// this.
void RemoveDCEWindowMaker() { DCEAnalysisWindow::setMaker(nullptr); }
