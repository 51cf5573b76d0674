// The analysis panel's form: nine pages above the "Process" button, built
// page by page; the "Lesion segmentation" page is TwinLesionPage's, the
// "ROI stats" page and the region controls of "Dynamic ROI analysis"
// TwinRoiPages'.

#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "plugins/mcshared/ui/TwinFormParts.h"
#include "plugins/mcshared/ui/TwinFrameDialogs.h"
#include "regionkit/ui/RoiChart.h"

#include <QAction>
#include <QButtonGroup>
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
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using namespace twin_form;

// BuildHelpPage shows this with setPlainText, so "<Ctrl>" and "<Shift>" appear as written; as rich
// text they would be taken for tags and vanish. The Ctrl+O and Ctrl+M entries repeat the shortcuts
// set in BuildActions, so a change to one has to be made in both places.
const char *const kHelpText = "Keyboard shortcuts:\n"
                              "  <Ctrl>+O  toggle the overlay\n"
                              "  <Ctrl>+M  toggle the lesion mask\n"
                              "  <Ctrl>+V  toggle the volume of interest\n"
                              "\n"
                              "Mouse inside the image frame:\n"
                              "  Left button: move the cursor and the cursor trace ROI\n"
                              "  <Shift>+left button: reposition the overlay\n"
                              "  Right button: window level and width\n"
                              "  Wheel: browse slices\n"
                              "\n"
                              "Mouse outside the image frame:\n"
                              "  Left button: rotate the volume of interest\n"
                              "  Right button: zoom\n";

} // namespace

// The order of calls matters. TabControl has to exist before the first AddPage, a page's index is
// simply its place in the calls below (Display options 0, Lesion segmentation 3, Help 8), and
// BuildTabButtons and BuildActions run last because they read what the earlier steps made.
void TMCVolRendFrame::BuildForm() {
  resize(495, 886);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  // The page control shows its tabs as flat buttons in rows, all of them
  // visible: the tab widget's own single-row bar is replaced by that.
  auto *tabRows = new QWidget(this);
  // This layout stays empty until BuildTabButtons fills it at the end. Its widget goes into the
  // outer layout now, so that the buttons stand above the pages although they are made after them.
  auto *rows = new QVBoxLayout(tabRows);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(1);
  outer->addWidget(tabRows);
  TabControl = new QTabWidget(this);
  TabControl->setObjectName("TabControl");
  TabControl->setDocumentMode(true);
  // With the bar hidden, the user changes pages through the buttons of fTabButtons; the tab widget
  // still keeps the captions, the order and the current index.
  TabControl->tabBar()->hide();
  // The stretch of 1 gives spare height to the pages; the tab rows and the bottom panel have none
  // and keep the height they need.
  outer->addWidget(TabControl, 1);
  fTabButtons = new QButtonGroup(this);
  // Exclusive, so checking one page's button releases the one checked before, also when the check
  // comes from code.
  fTabButtons->setExclusive(true);
  Panel10 = new QFrame(this);
  auto *bottom = new QHBoxLayout(Panel10);
  ProcessBitBtn = new QPushButton("Process", Panel10);
  bottom->addStretch();
  bottom->addWidget(ProcessBitBtn);
  outer->addWidget(Panel10);

  BuildDisplayPage();
  BuildOverlayPage();
  BuildRoiStatsPage();
  // Only the sheet and its layout are made here. The inherited BuildLesionPage fills them, and the
  // call stands fourth so that the page gets index 3.
  QVBoxLayout *seg = AddPage(LesionSegmSheet, "LesionSegmSheet", "Lesion segmentation");
  BuildLesionPage(LesionSegmSheet, seg);
  BuildDynamicPage();
  BuildPerfusionPage();
  BuildLesionStatsPage();
  BuildImageFormatPage();
  BuildHelpPage();
  // Has to follow the last AddPage: the tabs are counted once, so a page added after this call
  // would have no button to reach it.
  BuildTabButtons(rows);
  BuildActions();
}

// The sheet is passed by reference, so the member is set before the caller goes on to use it as
// the parent of its controls. The returned layout is installed on the sheet and owned by it. Calls
// append, so moving a call moves the page and its button.
QVBoxLayout *TMCVolRendFrame::AddPage(QWidget *&sheet, const char *name, const QString &caption) {
  sheet = new QWidget(TabControl);
  sheet->setObjectName(name);
  TabControl->addTab(sheet, caption);
  return new QVBoxLayout(sheet);
}

void TMCVolRendFrame::BuildDisplayPage() {
  QVBoxLayout *view = AddPage(ViewOptionsTab, "ViewOptionsTab", "Display options");
  QVBoxLayout *mpr = Group(view, ViewOptionsTab, "Structural window");
  // The variable r is used again for row after row in these builders; a control lands in whichever
  // row was assigned last, so adding one means placing it before the next Row call.
  QHBoxLayout *r = Row(mpr);
  MPRwMaxSpinEdit = Spin(ViewOptionsTab, -32768, 65535, 0);
  MPRwMinSpinEdit = Spin(ViewOptionsTab, -32768, 65535, 0);
  MPRWinLevelResetBitBtn = new QPushButton("Reset", ViewOptionsTab);
  Labelled(r, ViewOptionsTab, "Max:", MPRwMaxSpinEdit);
  Labelled(r, ViewOptionsTab, "Min:", MPRwMinSpinEdit);
  r->addWidget(MPRWinLevelResetBitBtn);
  r = Row(mpr);
  LinkLWCheckBox = Check(ViewOptionsTab, "Link window settings", true);
  LinkZoomCheckBox = Check(ViewOptionsTab, "Link zoom", true);
  r->addWidget(LinkLWCheckBox);
  r->addWidget(LinkZoomCheckBox);
  QVBoxLayout *func = Group(view, ViewOptionsTab, "Functional window");
  r = Row(func);
  FwMaxSpinEdit = Spin(ViewOptionsTab, -32768, 65535, 0);
  FwMinSpinEdit = Spin(ViewOptionsTab, -32768, 65535, 0);
  FuncWinLevelResetBitBtn = new QPushButton("Reset", ViewOptionsTab);
  Labelled(r, ViewOptionsTab, "Max:", FwMaxSpinEdit);
  Labelled(r, ViewOptionsTab, "Min:", FwMinSpinEdit);
  r->addWidget(FuncWinLevelResetBitBtn);
  QVBoxLayout *intpl = Group(view, ViewOptionsTab, "Interpolation");
  r = Row(intpl);
  MPRIntplOn = new QRadioButton("Cubic spline", ViewOptionsTab);
  MPRIntplOff = new QRadioButton("Nearest neighbour", ViewOptionsTab);
  // No button group is needed for this pair. Both go into the same row and share a parent, and Qt
  // makes sibling radio buttons exclude each other.
  MPRIntplOn->setChecked(true);
  r->addWidget(MPRIntplOn);
  r->addWidget(MPRIntplOff);
  VolRendButton = new QPushButton("Launch vol render window", ViewOptionsTab);
  view->addWidget(VolRendButton);
  CheckCoregBitBtn = new QPushButton("Show struct <-> func coreg", ViewOptionsTab);
  view->addWidget(CheckCoregBitBtn);
  // The registration controls are children of this one frame, so a single show or hide switches
  // them together.
  CoregPanel = new QFrame(ViewOptionsTab);
  CoregPanel->setFrameShape(QFrame::StyledPanel);
  auto *coreg = new QVBoxLayout(CoregPanel);
  // No effective limits; only the spin buttons change them.
  for (QDoubleSpinBox **e :
       {&XTransSpinEdit, &YTransSpinEdit, &ZTransSpinEdit, &XRotSpinEdit, &YRotSpinEdit, &ZRotSpinEdit}) {
    *e = DSpin(CoregPanel, -1e9, 1e9, 0, 1, 3);
    // The flag goes on the line edit inside the spin box, not on the box itself. A read-only
    // QDoubleSpinBox also refuses its step buttons, whereas this blocks typing and leaves stepping
    // alive.
    if (auto *text = (*e)->findChild<QLineEdit *>())
      text->setReadOnly(true);
  }
  // Rotations are shown but closed to the user, while the three translations stay open. A disabled
  // box still takes a value from setValue, so code can display a rotation here.
  for (QDoubleSpinBox *rot : {XRotSpinEdit, YRotSpinEdit, ZRotSpinEdit})
    rot->setEnabled(false);
  r = Row(coreg);
  Labelled(r, CoregPanel, "X:", XTransSpinEdit);
  Labelled(r, CoregPanel, "Y:", YTransSpinEdit);
  Labelled(r, CoregPanel, "Z:", ZTransSpinEdit);
  r = Row(coreg);
  Labelled(r, CoregPanel, "Rx:", XRotSpinEdit);
  Labelled(r, CoregPanel, "Ry:", YRotSpinEdit);
  Labelled(r, CoregPanel, "Rz:", ZRotSpinEdit);
  r = Row(coreg);
  CoregBitBtn = new QPushButton("Auto coreg", CoregPanel);
  CoregBitBtn->setEnabled(false);
  CoregResetBitBtn = new QPushButton("Reset", CoregPanel);
  r->addWidget(CoregBitBtn);
  r->addWidget(CoregResetBitBtn);
  coreg->addWidget(new QLabel("Press <shift>+Left mouse btn \rto reposition overlay ", CoregPanel));
  // An explicit hide outlasts the showing of the page: the frame stays out of sight, and takes no
  // room in the layout, until something shows it by name.
  CoregPanel->hide();
  view->addWidget(CoregPanel);
  view->addStretch();
}

void TMCVolRendFrame::BuildOverlayPage() {
  QVBoxLayout *ovl = AddPage(OverlayTabSheet, "OverlayTabSheet", "Overlay");
  QWidget *p = OverlayTabSheet;
  QVBoxLayout *win = Group(ovl, p, "Overlay window");
  QHBoxLayout *r = Row(win);
  // The two limits differ in step as well as in start value: the lower one moves by 0.05 from 0,
  // the upper one by 1 from 400. Both keep three decimals, so a step of 0.05 is not rounded away.
  ovlWMinSpinEdit = DSpin(p, -1e6, 1e6, 0, 0.05, 3);
  OvlWinMinMaxTrackBar = Track(p, 0, 255, 128);
  ovlWMaxSpinEdit = DSpin(p, -1e6, 1e6, 400, 1, 3);
  r->addWidget(ovlWMinSpinEdit);
  // Only the slider stretches, so the two limit boxes keep their width at its ends when the panel
  // is widened.
  r->addWidget(OvlWinMinMaxTrackBar, 1);
  r->addWidget(ovlWMaxSpinEdit);
  r = Row(win);
  CurrentOvlWinLW = new QLabel(p);
  OvlWinLevelResetBitBtn = new QPushButton("Reset", p);
  r->addWidget(CurrentOvlWinLW, 1);
  r->addWidget(OvlWinLevelResetBitBtn);
  QVBoxLayout *px = Group(ovl, p, "Overlay pixels");
  r = Row(px);
  ExclNegCheckBox = Check(p, "Set negative values to zero");
  ExcludeAboveCheckBox = Check(p, "Exclude above");
  r->addWidget(ExclNegCheckBox);
  r->addWidget(ExcludeAboveCheckBox);
  r = Row(px);
  // The percentile is held between 80 and 99 and opens at 99, so the strongest cut a user can
  // choose is at the 80th percentile.
  OvlPxCutoffSpinEdit = Spin(p, 80, 99, 99);
  UpdatePxScaleBitBtn = new QPushButton("<= Update", p);
  Labelled(r, p, "Percentile cut-off:", OvlPxCutoffSpinEdit);
  r->addWidget(UpdatePxScaleBitBtn);
  QVBoxLayout *pal = Group(ovl, p, "Palette");
  r = Row(pal);
  // The position in this list is what identifies a palette: PalImageList holds its strips in the
  // same order. A palette inserted in one has to be inserted at the same place in the other. Index
  // 1 makes "Perfusion" the first choice.
  PalComboBox = Combo(p, {"Hot", "Perfusion", "Jet", "Flow"}, 1);
  r->addWidget(PalComboBox);
  PalPanel = new QFrame(p);
  auto *palLayout = new QHBoxLayout(PalPanel);
  palLayout->setContentsMargins(0, 0, 0, 0);
  ColorBar = new QLabel(PalPanel);
  // The same size as a strip in PalImageList, so a palette's picture fits the label without
  // scaling or cropping.
  ColorBar->setFixedSize(130, 20);
  palLayout->addWidget(ColorBar);
  r->addWidget(PalPanel);
  r = Row(pal);
  OvlOpacityTrackBar = Track(p, 0, 100, 50);
  Labelled(r, p, "Opacity:", OvlOpacityTrackBar);
  r = Row(ovl);
  CurrentOvlName = new QLabel(p);
  r->addWidget(CurrentOvlName, 1);
  r = Row(ovl);
  ToggleOvlBitBtn = new QPushButton("Show overlay", p);
  // ToggleMaskBtn is an inherited member, not one this class declares. It is made on this page so
  // that the two show and hide buttons sit side by side; anything that connects it has to run
  // after this page is built.
  ToggleMaskBtn = new QPushButton("Show lesion mask", p);
  ToggleMaskBtn->setToolTip("Show/hide lesion mask");
  r->addWidget(ToggleOvlBitBtn);
  r->addWidget(ToggleMaskBtn);
  r = Row(ovl);
  OvlPxValEdit = new QLineEdit(p);
  // An output field only: the text can be selected and copied, but not typed over.
  OvlPxValEdit->setReadOnly(true);
  Labelled(r, p, "Overlay value:", OvlPxValEdit);
  ovl->addStretch();
}

void TMCVolRendFrame::BuildRoiStatsPage() {
  QVBoxLayout *roi = AddPage(RoiStatsTabSheet, "RoiStatsTabSheet", "ROI stats");
  // The base has a builder of the same name that takes the sheet and its layout. This class's own
  // BuildRoiStatsPage hides it, so the call does not compile without the qualifier.
  TwinRoiPages::BuildRoiStatsPage(RoiStatsTabSheet, roi);
}

void TMCVolRendFrame::BuildDynamicPage() {
  QVBoxLayout *dyn = AddPage(DynAnalysisTabSheet, "DynAnalysisTabSheet", "Dynamic ROI analysis");
  QWidget *p = DynAnalysisTabSheet;
  ShowRoiIntensityBitBtn = new QPushButton(p);
  dyn->addWidget(ShowRoiIntensityBitBtn);
  // The chart, its copy buttons and the row for the Y axis share this frame, so hiding the frame
  // folds the whole block away and leaves the marker and signal groups in place.
  ChartPanel = new QFrame(p);
  auto *chart = new QVBoxLayout(ChartPanel);
  chart->setContentsMargins(0, 0, 0, 0);
  ROIIntensityChart = TwinIntensityChart(ChartPanel, "ROI Intensity curve", "Signal Intensity (a.u.)");
  // The marker's legend box hides and shows it; the curve has none.
  RoiChartSeries *curve = ROIIntensityChart->AddSeries("Current ROI");
  // Line and markers get one colour, so the points read as part of the curve.
  curve->colour = curve->markerColour = 8454143;
  // Has to be set before the next series is added or removed, because the legend picks the flag up
  // when it is rebuilt then.
  curve->inLegend = false;
  // The legend is rebuilt when a series comes or goes: this one leaves the curve out.
  ROIIntensityChart->AddSeries(QString());
  // The index has to name the blank series added just above. If another series is ever added
  // earlier, this number must move with it; otherwise the call removes a real curve and leaves the
  // blank one in the chart.
  ROIIntensityChart->RemoveSeries(2);
  ROIIntensityChart->RefreshAll();
  // Keeps the curve readable when the page is short of height; the layout may enlarge the chart
  // but not squeeze it below 320 pixels.
  ROIIntensityChart->setMinimumHeight(320);
  chart->addWidget(ROIIntensityChart);
  QHBoxLayout *r = new QHBoxLayout;
  chart->addLayout(r);
  CopyCurvesBitBtn = new QPushButton("Copy chart", ChartPanel);
  CopyCurvesBitBtn->setToolTip("Copy chart to clipboard");
  CopyFigureBitBtn = new QPushButton("Copy figure", ChartPanel);
  CopyDataBitBtn = new QPushButton("Copy data", ChartPanel);
  for (QPushButton *b : {CopyCurvesBitBtn, CopyFigureBitBtn, CopyDataBitBtn})
    r->addWidget(b);
  ShowLesionMaskCurveBitBtn = new QPushButton("Show lesion TIC", ChartPanel);
  r->addWidget(ShowLesionMaskCurveBitBtn);
  BuildFixYaxisRow(ChartPanel, chart);
  dyn->addWidget(ChartPanel);
  QVBoxLayout *marker = Group(dyn, p, "Marker");
  // The three choices stand in the same order as the three edits below: baseline maximum, latest
  // peak, and the image after which the analysis stops. Keep both orders alike when one is
  // changed.
  BuildMarkerChoice(p, marker, {"Baseline max", "Max TTP (R2*)", "Analysis limit (Exclude after)"});
  r = Row(marker);
  // These three fields hold text, not numbers, so whoever reads them has to convert and allow for
  // an emptied field. They open at 3, 10 and 3.
  baselineMaxEdit = Digits(p, "3");
  baselineMaxEdit->setObjectName("baselineMaxEdit");
  maxTTPEdit = Digits(p, "10");
  maxTTPEdit->setObjectName("maxTTPEdit");
  LastImgEdit = Digits(p, "3");
  LastImgEdit->setObjectName("LastImgEdit");
  Labelled(r, p, "Baseline max: ", baselineMaxEdit);
  Labelled(r, p, "TTP max: ", maxTTPEdit);
  Labelled(r, p, "Exclude after:", LastImgEdit);
  SetAsAIFBitBtn = new QPushButton("Set as AIF", p);
  marker->addWidget(SetAsAIFBitBtn);
  QVBoxLayout *conv = Group(dyn, p, "Signal");
  r = Row(conv);
  // Entries are told apart by position, and 0 opens the box on the raw signal of the selected
  // echo. A new entry is best appended, since inserting one shifts the indices of those after it.
  MEDispComboBox = Combo(p, {"Raw (selected echo)", "R2*", "Mo"}, 0);
  MEDispComboBox->setObjectName("MEDispComboBox");
  Labelled(r, p, "Multi-echo display:", MEDispComboBox);
  r = Row(conv);
  // Opens on the first conversion, "R1 from SPGR". As with the box above, the index changes
  // meaning if the entries are put in another order.
  SIConvComboBox = Combo(p, {"R1 from SPGR", "R1 from SR", "SI->delSI"}, 0);
  SIConvComboBox->setObjectName("SIConvComboBox");
  Labelled(r, p, "SI-> R1 signal conversion:", SIConvComboBox);
  r = Row(conv);
  LinearSIR1ConvCheckBox = Check(p, "Linear SI to R1 approximation");
  // The baseline T1 is a whole number of milliseconds from 200 to 10000 and opens at 1300; a value
  // set from code outside that range is pulled to the nearer limit.
  BaselineT1SpinEdit = Spin(p, 200, 10000, 1300);
  r->addWidget(LinearSIR1ConvCheckBox);
  Labelled(r, p, "T1 baseline (ms):", BaselineT1SpinEdit);
  // The row for the region size comes from TwinRoiPages and is placed under the signal settings by
  // handing it that group's layout.
  BuildRoiSizeRow(p, conv);
  dyn->addStretch();
}

void TMCVolRendFrame::BuildPerfusionPage() {
  QVBoxLayout *perf = AddPage(PerfAnalysisTabSheet, "PerfAnalysisTabSheet", "Perfusion Analysis");
  QWidget *p = PerfAnalysisTabSheet;
  QVBoxLayout *t1 = Group(perf, p, "T1-weighted / Mo maps");
  // One map is ticked at the start in each family, Ktrans here and Peak under R2*, so a first run
  // with untouched boxes has something to compute.
  K12CheckBox = Check(p, "Ktrans", true);
  K21CheckBox = Check(p, "Kep");
  VpCheckBox = Check(p, "Vp");
  VeCheckBox = Check(p, "Ve");
  BFCheckBox = Check(p, "BF");
  WashInCheckBox = Check(p, "Wash-in");
  WashOutCheckBox = Check(p, "Wash-out");
  ModelSelectionCheckBox = Check(p, "Model selection");
  QHBoxLayout *r = Row(t1);
  for (QCheckBox *c : {K12CheckBox, K21CheckBox, VpCheckBox, VeCheckBox})
    r->addWidget(c);
  r = Row(t1);
  for (QCheckBox *c : {BFCheckBox, WashInCheckBox, WashOutCheckBox, ModelSelectionCheckBox})
    r->addWidget(c);
  QVBoxLayout *r2 = Group(perf, p, "R2* maps");
  r = Row(r2);
  R2PeakCheckBox = Check(p, "Peak", true);
  R2AUCCheckBox = Check(p, "AUC");
  // The second box captioned "BF" on this page. This one belongs to the R2* maps and BFCheckBox to
  // the T1-weighted ones; the caption alone does not tell them apart.
  R2BFCheckBox = Check(p, "BF");
  for (QCheckBox *c : {R2PeakCheckBox, R2AUCCheckBox, R2BFCheckBox})
    r->addWidget(c);
  QVBoxLayout *pre = Group(perf, p, "Pre-processing");
  r = Row(pre);
  RemoveOutlCheckBox = Check(p, "Remove outliers");
  SpatSmoothCheckBox = Check(p, "Spatial smoothing");
  ExcludeLatePeaksCheckBox = Check(p, "Exclude late peaks");
  for (QCheckBox *c : {RemoveOutlCheckBox, SpatSmoothCheckBox, ExcludeLatePeaksCheckBox})
    r->addWidget(c);
  r = Row(pre);
  SetNoiseLevelTrackBar = Track(p, 0, 500, 0);
  NoiseLevelLabel = new QLabel("100", p);
  // A fixed minimum keeps the slider beside it from changing length as the number goes from one
  // digit to three.
  NoiseLevelLabel->setMinimumWidth(40);
  ShowNoiseLevelCheckBox = Check(p, "Show noise level");
  ShowNoiseLevelCheckBox->setObjectName("ShowNoiseLevelCheckBox");
  ShowNoiseLevelCheckBox->setToolTip("Show noise level as red in image");
  r->addWidget(ShowNoiseLevelCheckBox);
  r->addWidget(SetNoiseLevelTrackBar, 1);
  r->addWidget(NoiseLevelLabel);
  QVBoxLayout *model = Group(perf, p, "Model and AIF");
  // The caption of each entry gives the number of fitted parameters, except the last, which goes
  // through all the models. The box opens on the extended Tofts model, index 0.
  KinModelComboBox =
      Combo(p,
            {"Extended Tofts (3 parameter)", "Standard Tofts (2 parameter)", "Patlak (2 parameter)",
             "2-Comp Exchange (4 parameter)", "Incremental model (all models)"},
            0);
  model->addWidget(KinModelComboBox);
  PixelWiseDelayCheckBox = Check(p, "Pixel-wise delay", true);
  model->addWidget(PixelWiseDelayCheckBox);
  // An explicit group keeps this pair exclusive within itself. The page has a second set of radio
  // buttons for the target, and choosing one there must not clear the choice of AIF, whichever
  // parent the layouts give the buttons.
  auto *aif = new QButtonGroup(p);
  r = Row(model);
  PopAIFRadioButton = new QRadioButton("Population AIF", p);
  UserDefAIFRadioButton = new QRadioButton("User defined AIF", p);
  aif->addButton(PopAIFRadioButton);
  aif->addButton(UserDefAIFRadioButton);
  PopAIFRadioButton->setChecked(true);
  r->addWidget(PopAIFRadioButton);
  r->addWidget(UserDefAIFRadioButton);
  QVBoxLayout *target = Group(perf, p, "Target");
  // The second independent set on this page: exactly one of volume of interest, lesion mask or
  // whole image is the target, with the volume of interest chosen at the start.
  auto *scope = new QButtonGroup(p);
  r = Row(target);
  VoiScopeRadioButton = new QRadioButton("Current VOI", p);
  MaskScopeRadioButton = new QRadioButton("Current Lesion mask", p);
  WholeImageScopeRadioButton = new QRadioButton("Whole image", p);
  for (QRadioButton *b : {VoiScopeRadioButton, MaskScopeRadioButton, WholeImageScopeRadioButton}) {
    scope->addButton(b);
    r->addWidget(b);
  }
  VoiScopeRadioButton->setChecked(true);
  perf->addStretch();
}

void TMCVolRendFrame::BuildLesionStatsPage() {
  QVBoxLayout *les = AddPage(TabSheet1, "TabSheet1", "Lesion stats");
  QWidget *p = TabSheet1;
  QHBoxLayout *r = Row(les);
  // Created empty, so until entries are added its current index is -1 and its current text is
  // empty.
  LesionStatsIPDataComboBox = new QComboBox(p);
  Labelled(r, p, "Parameter map:", LesionStatsIPDataComboBox);
  // The box must already be in the row, or setStretchFactor finds nothing and has no effect; hence
  // it follows Labelled. The map names then get the spare width.
  r->setStretchFactor(LesionStatsIPDataComboBox, 1);
  r = Row(les);
  r->addWidget(new QLabel("VOI scope:", p));
  // Separate from the target group of the perfusion page: this scope applies to the statistics,
  // and it opens on "All" rather than on the volume of interest.
  auto *statsScope = new QButtonGroup(p);
  StatsScopeAllRadioButton = new QRadioButton("All", p);
  StatsScopeVOIRadioButton = new QRadioButton("VOI", p);
  StatsScopeMaskRadioButton = new QRadioButton("Mask", p);
  for (QRadioButton *b : {StatsScopeAllRadioButton, StatsScopeVOIRadioButton, StatsScopeMaskRadioButton}) {
    statsScope->addButton(b);
    r->addWidget(b);
  }
  StatsScopeAllRadioButton->setChecked(true);
  r->addStretch();
  UpdateLesionStatsBitBtn = new QPushButton("Update", p);
  UpdateLesionStatsBitBtn->setToolTip("Update Lesion ROI stats");
  r->addWidget(UpdateLesionStatsBitBtn);
  LesionStatsGroupBox = new QGroupBox("ROI Stats: ", p);
  auto *stats = new QFormLayout(LesionStatsGroupBox);
  les->addWidget(LesionStatsGroupBox);
  // Each entry pairs the address of a member with its row label, because the members are still
  // unset and the loop has to fill them in. The order here is the order on screen, so a further
  // figure needs its member and one entry.
  const std::pair<QLineEdit **, const char *> edits[] = {{&MeanEdit, "Mean"},
                                                         {&MedianEdit, "Median"},
                                                         {&SDEdit, "SD"},
                                                         {&MaxEdit, "Max"},
                                                         {&MinEdit, "Min"},
                                                         {&SkewnessEdit, "Skewness"},
                                                         {&KurtosisEdit, "Kurtosis"},
                                                         {&VoxelCountEdit, "# voxels"}};
  for (const auto &[edit, label] : edits) {
    *edit = new QLineEdit(LesionStatsGroupBox);
    (*edit)->setReadOnly(true);
    // addRow makes the label itself and ties it to the edit; the form layout keeps the labels and
    // the values in two aligned columns.
    stats->addRow(label, *edit);
  }
  SkewnessEdit->setToolTip("Distr assymetry (0=symmetric)");
  KurtosisEdit->setToolTip("Excess Kurtosis (=0 for normal distr)");
  r = Row(les);
  // Between 0 and 8 decimals, opening at 1, so a mean of 12.345 is shown as 12.3 until the user
  // asks for more.
  DecimalsSpinEdit = Spin(p, 0, 8, 1);
  Labelled(r, p, "Number of decimals:", DecimalsSpinEdit);
  CopyLesionStatsButton = new QPushButton("Copy stats >>", p);
  r->addWidget(CopyLesionStatsButton);
  // Ticked from the start, so background zeros stay out of the figures unless the user wants them
  // in.
  ExclZeroValPxCheckBox = Check(p, "Exclude zero-value pixels", true);
  ExclZeroValPxCheckBox->setToolTip("Exclude zero-value voxels from analysis");
  les->addWidget(ExclZeroValPxCheckBox);
  ShowHistBitBtn = new QPushButton(p);
  les->addWidget(ShowHistBitBtn);
  // Holds the histogram together with its four buttons, so that one hide takes all of them away
  // and the rest of the page moves up.
  HistPanel = new QFrame(p);
  auto *hist = new QVBoxLayout(HistPanel);
  hist->setContentsMargins(0, 0, 0, 0);
  r = Row(hist);
  CopyHistBtn = new QPushButton("Copy figure", HistPanel);
  CopyHistDataBitBtn = new QPushButton("Copy data", HistPanel);
  SavePxlBitBtn = new QPushButton("Save", HistPanel);
  HistOptionsBitBtn = new QPushButton("Options", HistPanel);
  for (QPushButton *b : {CopyHistBtn, CopyHistDataBitBtn, SavePxlBitBtn, HistOptionsBitBtn})
    r->addWidget(b);
  fHistoChart = TwinLesionHistogramChart(HistPanel);
  hist->addWidget(fHistoChart);
  les->addWidget(HistPanel);
  les->addStretch();
}

void TMCVolRendFrame::BuildImageFormatPage() {
  QVBoxLayout *fmt = AddPage(SettingsTabSheet, "SettingsTabSheet", "Image format");
  QWidget *p = SettingsTabSheet;
  QVBoxLayout *echo = Group(fmt, p, "Multi-echo data");
  QHBoxLayout *r = Row(echo);
  TEcountSpinEdit = Spin(p, 0, 1000, 0);
  // The echo count is shown, not entered: the user cannot change it, but setValue from code still
  // works within 0 to 1000.
  TEcountSpinEdit->setEnabled(false);
  Labelled(r, p, "Echoes:", TEcountSpinEdit);
  TESortComboBox = Combo(p, {"All  echoes per dynamic ", "All dynamics per echo"}, 0);
  r->addWidget(TESortComboBox);
  EdiTEBitBtn = new QPushButton("Set Echo Times", p);
  echo->addWidget(EdiTEBitBtn);
  QVBoxLayout *dynamics = Group(fmt, p, "Dynamic data");
  r = Row(dynamics);
  // Opens at 2 seconds and moves by 0.1. The lower limit of 0.1 rules out zero, so the value may
  // be divided by.
  TempResLMDExtSpinEdit = DSpin(p, 0.1, 500, 2, 0.1, 2);
  Labelled(r, p, "Temporal resolution (s):", TempResLMDExtSpinEdit);
  EditDynScanTimes = new QPushButton("Edit dyn. scantimes", p);
  dynamics->addWidget(EditDynScanTimes);
  QVBoxLayout *seq = Group(fmt, p, "Sequence parameters");
  r = Row(seq);
  // These three pass no step or decimals and take the helper's defaults. Their lower limits, 1, 1
  // and 5, keep zero out of all of them.
  FlipSpinEdit = DSpin(p, 1, 90, 20);
  TRSpinEdit = DSpin(p, 1, 5000, 30);
  TDSpinEdit = DSpin(p, 5, 10000, 50);
  Labelled(r, p, "Flip:", FlipSpinEdit);
  Labelled(r, p, "TR:", TRSpinEdit);
  Labelled(r, p, "TD:", TDSpinEdit);
  UseDcmParCheckBox = Check(p, "Use DICOM parameters", true);
  seq->addWidget(UseDcmParCheckBox);
  SeqParUpdateBitBtn = new QPushButton("Update settings  ", p);
  seq->addWidget(SeqParUpdateBitBtn);
  fmt->addStretch();
}

void TMCVolRendFrame::BuildHelpPage() {
  QVBoxLayout *help = AddPage(HelpTabSheet, "HelpTabSheet", "Help");
  HelpHintsRichEdit = new QTextEdit(HelpTabSheet);
  HelpHintsRichEdit->setReadOnly(true);
  HelpHintsRichEdit->setPlainText(kHelpText);
  help->addWidget(HelpHintsRichEdit);
}

// Three rows of three tab buttons.
void TMCVolRendFrame::BuildTabButtons(QVBoxLayout *rows) {
  // The layout was installed on its widget by its constructor in BuildForm, so the widget can be
  // had back from it and made the parent of the buttons.
  QWidget *tabRows = rows->parentWidget();
  QButtonGroup *tabButtons = fTabButtons;
  QHBoxLayout *row = nullptr;
  for (int i = 0; i < TabControl->count(); ++i) {
    // A new row starts at every third tab. With nine pages that is at 0, 3 and 6, so "Lesion
    // segmentation", index 3, is the first button of the second row.
    if (i % 3 == 0) {
      row = new QHBoxLayout;
      row->setSpacing(1);
      rows->addLayout(row);
    }
    auto *b = new QToolButton(tabRows);
    b->setText(TabControl->tabText(i));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setChecked(i == 0);
    // The id is the tab index. Both connections below rely on that: one passes the id on as a page
    // index, the other looks a button up by page index.
    tabButtons->addButton(b, i);
    row->addWidget(b);
    // Only a full row gets the stretch that pushes its buttons to the left; it is added after the
    // third button, for instance at index 2, 5 or 8.
    if (i % 3 == 2)
      row->addStretch();
  }
  // From button to page. idClicked comes from the user's clicks and not from setChecked, so the
  // connection below cannot start a loop with this one.
  connect(tabButtons, &QButtonGroup::idClicked, TabControl, &QTabWidget::setCurrentIndex);
  // From page to button, for page changes made in code. The group is the context object, so the
  // connection ends with it, and button(i) gives null for the index -1 of an empty tab widget.
  connect(TabControl, &QTabWidget::currentChanged, tabButtons, [tabButtons](int i) {
    if (QAbstractButton *b = tabButtons->button(i))
      b->setChecked(true);
  });
}

void TMCVolRendFrame::BuildActions() {
  // Makes an action, stores it in the member and names it. Without a shortcut the action is not
  // added to the widget; it then acts only when it is triggered or connected in code.
  auto action = [this](QAction *&a, const char *name, const QString &shortcut = {}) {
    a = new QAction(this);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
      a->setShortcut(QKeySequence(shortcut));
      // Limits the shortcut to the time when the focus is in this panel or one of its children, so
      // it does not take the same keys from other windows. The context counts only for widgets
      // that hold the action, so addAction must follow.
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(a);
    }
  };
  action(RoiIntensityUpdateAction, "RoiIntensityUpdateAction");
  action(ToggleOverlayAction, "ToggleOverlayAction", "Ctrl+O");
  action(ShowMaskAsVolRendAction, "ShowMaskAsVolRendAction");
  action(FuncWinLevelWidthAction, "FuncWinLevelWidthAction");
  action(UpdateLesionStatsAction, "UpdateLesionStatsAction");
  // This action, ToggleLesionMaskAction and SetOvlAsMaskAction are stored in inherited members;
  // they are made here with the others so that they belong to this panel.
  action(RegisterLesionMaskAction, "RegisterLesionMaskAction");
  action(ToggleLesionMaskAction, "ToggleLesionMaskAction", "Ctrl+M");
  action(RoiSourceAction, "RoiSourceAction");
  action(ProcessAction, "ProcessAction");
  action(SetOvlAsMaskAction, "SetOvlAsMaskAction");
  ProcessAction->setText("Process");
  ProcessAction->setToolTip("Generate selected perfusion/DCE maps ");
  // The text is copied once. The button is not bound to the action, so a later change of the
  // action's tool tip, text or enabled state does not reach it by itself.
  ProcessBitBtn->setToolTip(ProcessAction->toolTip());
}
