/*
 * Runs the analysis window of one BOLD series through three stacked pages: choosing a design,
 * processing, and thresholding the contrast maps. A registry keyed by the series' domain finds
 * each window again. Clicks act on four worker objects (response function, design, preprocessing,
 * process), and the window observes each of them; their notices come back through obsUpdate, which
 * enables, locks and fills the controls to match. A control's state therefore doubles as a record
 * of how far the analysis has got. The objects hold plain pointers to one another, so they are
 * cleared in the order process, design, response.
 */
#include "plugins/actmap/ui/TBoldForm.h"

#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BOLDPluginInstance.h"
#include "plugins/actmap/BOLDThresholds.h"
#include "plugins/actmap/BoldFormRules.h"
#include "plugins/actmap/BoldResponseFunction.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/CBOLDPreprocessing.h"
#include "plugins/actmap/TBOLDProcess.h"
#include "plugins/actmap/ui/BOLDToggleGraphics.h"
#include "plugins/actmap/ui/TBoldHrfForm.h"
#include "plugins/actmap/ui/TEditDesignForm.h"
#include "regionkit/ui/RoiChart.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TUiGlobals.h"

#include <pugixml.hpp>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

using Registry = std::map<WinDomainInterface *, TBoldForm *>;

// A null pointer here means that no window is registered, so every user of the registry tests it
// before looking inside.
std::unique_ptr<Registry> &TheRegistry() {
  static std::unique_ptr<Registry> registry;
  return registry;
}

// Called after entries have been erased, so that the map goes together with its last window and
// the next CreateInstance starts a new one.
void DropRegistryWhenEmpty() {
  if (TheRegistry() && TheRegistry()->empty())
    TheRegistry().reset();
}

// The outer layout has no margins or spacing, so these heights add up directly: 233 for the pages
// alone, 533 with the drop-down panel open, 795 with the graph panel open as well.
constexpr int kMainHeight = 233, kDropDownHeight = 300, kGraphHeight = 262;

// The default icon of -1 leaves the button without a glyph; 0 and above are passed on as glyph
// numbers. The parent owns the button, so callers need not delete it.
QPushButton *Button(const char *text, QWidget *parent, int icon = -1) {
  auto *b = new QPushButton(QString::fromUtf8(text), parent);
  if (icon >= 0)
    TIconManager::SetGlyph(b, icon);
  return b;
}

// Qt converts std::string as UTF-8 in both directions, so a design name keeps its non-ASCII
// letters on its way through the list and back.
QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QString &s) { return s.toStdString(); }

} // namespace

// A small pair of buttons that reports through OnClick, with true for up and false for down.
// OnClick is looked at when the click comes, so it can be set after construction, and a click
// without one does nothing.
TBoldArrows::TBoldArrows(QWidget *parent) : QWidget(parent) {
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  Up = new QPushButton(QStringLiteral("\u25B2"), this);
  Down = new QPushButton(QStringLiteral("\u25BC"), this);
  for (QPushButton *b : {Up, Down}) {
    b->setFixedSize(17, 11);
    l->addWidget(b);
  }
  connect(Up, &QPushButton::clicked, this, [this] {
    if (OnClick)
      OnClick(true);
  });
  connect(Down, &QPushButton::clicked, this, [this] {
    if (OnClick)
      OnClick(false);
  });
}

// ---- Registry

TBoldForm *TBoldForm::CreateInstance(QWidget *owner, WinDomainInterface *domain) {
  // Windows whose series has closed are swept out here, so they do not pile up from one analysis
  // to the next.
  ClearInstances();
  auto *form = new TBoldForm(owner, domain);
  // ClearInstances may just have dropped an emptied registry, so this test has to come after it.
  if (!TheRegistry())
    TheRegistry() = std::make_unique<Registry>();
  (*TheRegistry())[domain] = form;
  return form;
}

// Looks up with find rather than the index operator, so asking for an unknown domain returns null
// and adds no empty entry.
TBoldForm *TBoldForm::GetInstance(WinDomainInterface *domain) {
  if (!TheRegistry())
    return nullptr;
  auto it = TheRegistry()->find(domain);
  return it == TheRegistry()->end() ? nullptr : it->second;
}

// A window stays registered under its old key after its series closes, with fBoldDomain set to
// null by then. Comparing the two tells such a leftover from a window that still has its series.
bool TBoldForm::IsInitialized(WinDomainInterface *domain) {
  TBoldForm *f = GetInstance(domain);
  return f && f->fBoldDomain == domain;
}

// Returns a copy of the pointers, so a caller's loop does not walk the registry itself. Windows
// whose series has closed are included until ClearInstances removes them. The order is that of the
// domain pointers, not of creation.
std::vector<TBoldForm *> TBoldForm::GetInstances() {
  std::vector<TBoldForm *> out;
  if (TheRegistry())
    for (auto &[domain, form] : *TheRegistry())
      out.push_back(form);
  return out;
}

// Deletes the windows that lost their series in obsUpdate, which hides them but does not destroy
// them. Pointers taken earlier from GetInstances may be dangling after this call.
void TBoldForm::ClearInstances() {
  if (!TheRegistry())
    return;
  for (auto it = TheRegistry()->begin(); it != TheRegistry()->end();) {
    if (!it->second->fBoldDomain) {
      // The entry is still in the map while the destructor runs; fGoing, which the destructor sets
      // first, marks the window as leaving during that time.
      delete it->second;
      it = TheRegistry()->erase(it);
    } else {
      ++it;
    }
  }
  DropRegistryWhenEmpty();
}

// Does nothing for a domain without a window. The window is destroyed before its entry is erased,
// so code called from the destructor can still find it in the registry.
void TBoldForm::DeleteInstance(WinDomainInterface *domain) {
  if (!TheRegistry())
    return;
  auto it = TheRegistry()->find(domain);
  if (it == TheRegistry()->end())
    return;
  delete it->second;
  TheRegistry()->erase(it);
  DropRegistryWhenEmpty();
}

// Returns a reference to the function that runs the design editor, so assigning to it replaces the
// modal exec for all windows at once. The result is compared with mrCancel by the callers.
std::function<int(TEditDesignForm &)> &TBoldForm::RunEditor() {
  static std::function<int(TEditDesignForm &)> run = [](TEditDesignForm &f) { return f.exec(); };
  return run;
}

// Replaceable in the same way as RunEditor. An empty string means that the user cancelled, and
// ImportDesignButtonClick then stops.
std::function<std::string()> &TBoldForm::ChooseImportFile() {
  // Owned by the window whose button asked for it: the BOLD window.
  static std::function<std::string()> choose = [] {
    return QFileDialog::getOpenFileName(TUiGlobals::MessageOwner(), QStringLiteral("Open Design file..."),
                                        QDir::homePath(), QStringLiteral("Design files (*.des)"))
        .toStdString();
  };
  return choose;
}

// ---- Construction

TBoldForm::TBoldForm(QWidget *owner, WinDomainInterface *domain)
    : QDialog(owner), fBoldDomain(domain), fXml(std::make_unique<pugi::xml_document>()) {
  setWindowTitle(QStringLiteral("BOLD General Linear Model Analysis"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setAcceptDrops(true);
  // The controls have to exist before anything below, which writes the settings and the suggested
  // values straight into them.
  BuildControls();
  if (fBoldDomain && fBoldDomain->getObservable())
    fBoldDomain->getObservable()->attach(this);
  BOLDAttrib *settings = BOLDAttrib::GetInstance(fBoldDomain);
  // The stored settings are read first because the smoothing widths are overwritten further down
  // with values derived from this series' voxels.
  settings->LoadParams();
  CheckVoxelThresholdOn->setChecked(settings->VoxelThresholdOn);

  fResponse = std::make_unique<BoldResponseFunction>(nullptr, fBoldDomain);
  fResponse->getObservable()->attach(this);
  PageControlMain->setCurrentIndex(0);
  // The slider's signals are already connected here. It still stands at its initial 0, so neither
  // call changes the value and the release handler does not run.
  TValueLMDTrackBar->setRange(0, 100);
  TValueLMDTrackBar->setValue(0);

  // Twice the voxel size, to one decimal.
  nImage *image = fBoldDomain ? fBoldDomain->getCurrentImage() : nullptr;
  // Without an image there is no voxel size; the three width fields then stay empty and the loaded
  // widths stay as they are.
  if (image && image->parameters) {
    const ImagePar &p = *image->parameters;
    const double sizes[3] = {p.pixelSpacingRow, p.pixelSpacingColumn, p.sliceThickness};
    double *widths[3] = {&settings->FwhmX, &settings->FwhmY, &settings->FwhmZ};
    QLineEdit *edits[3] = {fXSmoothEdit, fYSmoothEdit, fZSmoothEdit};
    // Adding 0.5 before the floor rounds to the nearest tenth. A spacing of 3.44 gives 6.88, then
    // 68.8 + 0.5 = 69.3, floored to 69, so the width is 6.9 and the field shows 6.90.
    for (int k = 0; k < 3; ++k) {
      *widths[k] = std::floor(2.0 * sizes[k] * 10.0 + 0.5) / 10.0;
      edits[k]->setText(QString::number(*widths[k], 'f', 2));
    }
    settings->FwhmXSet = settings->FwhmYSet = settings->FwhmZSet = 1.0;
  }

  fPreprocessing = std::make_unique<CBOLDPreprocessing>(fBoldDomain);
  fPreprocessing->getObservable()->attach(this);
  // The suggestion goes both into the field and to the series as its noise level, so that the
  // number shown and the level in use start out equal.
  const int suggested = fPreprocessing->EstimateSugestedThreshold();
  fThresholdVoxelsEdit->setText(QString::number(suggested));
  if (fBoldDomain)
    fBoldDomain->setNoiseLevel(suggested);
  // Setting a check box from code emits no clicked signal, so the two handlers are called by hand
  // below to bring the dependent controls and the display in line with the boxes.
  CheckThreshold->setChecked(true);
  CheckThresholdClick();
  CheckVoxelThresholdOnClick();
  // Pressing an image window in the main window to drag a series here must
  // not hide this window.
  TUiGlobals::KeepAboveMainForm(this);
  // It still opens where a dialog opens: centred on its owner or the screen.
  setAttribute(Qt::WA_Moved, false);
}

// Each observed object is detached before it is destroyed, so no notice from it can reach a
// half-destroyed window. The maps go first and the BOLD page is told last, when nothing of this
// analysis is left for it to pick up.
TBoldForm::~TBoldForm() {
  // Its maps leave the structural before the page hears of it, and the
  // page lists it no more from here on.
  fGoing = true;
  DeleteStructuralOverlays();
  DetachStructural();
  if (fHrfForm)
    delete fHrfForm.data();
  if (fPreprocessing)
    fPreprocessing->getObservable()->detach(this);
  fPreprocessing.reset();
  // The process was built with a plain pointer to the design, and the design with one to the
  // response function, so they have to go in this order.
  ClearProcess();
  ClearDesignObject();
  if (fResponse)
    fResponse->getObservable()->detach(this);
  fResponse.reset();
  if (fBoldDomain) {
    // The series can outlive this window, so the noise marking is switched off and the level put
    // back to 0 before the refresh; otherwise its image would keep marks that no window controls.
    fBoldDomain->setShowNoiseLevel(false);
    fBoldDomain->setNoiseLevel(0);
    fBoldDomain->cmUpdateNoiseLevel();
    BOLDAttrib *settings = BOLDAttrib::GetInstance(fBoldDomain);
    settings->CleanUp();
    settings->SaveToFile();
    // The member is already null while Unwatch runs, so whatever looks at it from there no longer
    // sees this series in that part.
    Unwatch(std::exchange(fBoldDomain, nullptr));
  }
  Unwatch(std::exchange(fDesignMatrixWin, nullptr));
  TellBoldPage();
}

// The order of the calls matters. The contrasts page copies a tooltip from a button of the process
// page, the three settings pages add themselves to the tab control that BuildDropDownPanel
// creates, and ConnectControls needs all the widgets to exist.
void TBoldForm::BuildControls() {
  setFixedWidth(544);
  auto *top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  // This constraint keeps the window at the size its layout asks for, so it grows and shrinks by
  // itself when the drop-down and graph panels are shown or hidden.
  top->setSizeConstraint(QLayout::SetFixedSize);

  PageControlMain = new QStackedWidget(this);
  PageControlMain->setFixedSize(544, kMainHeight);
  top->addWidget(PageControlMain);
  // The order of these three pages fixes their indexes, which the rest of the class uses as bare
  // numbers: 0 for the design list, 1 for processing, 2 for contrasts.
  BuildLoadPage();
  QPushButton *help2 = BuildProcessPage();
  QPushButton *help3 = BuildContrastsPage();

  BuildDropDownPanel(top);
  BuildDesignPage();
  BuildPreprocessingPage();
  BuildGLMSettingsPage();
  BuildEditContrastsPage();

  BuildGraphPanel(top);
  ConnectControls(help2, help3);
}

void TBoldForm::BuildLoadPage() {
  auto *load = new QWidget;
  auto *lg = new QGridLayout(load);
  lg->addWidget(new QLabel(QStringLiteral("Select Design"), load), 0, 0);
  DesignListBox = new QListWidget(load);
  // With sorting on, a row does not tell an item's place in GetDesignList, so a design is always
  // looked up here by its item's text.
  DesignListBox->setSortingEnabled(true);
  DesignListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  lg->addWidget(DesignListBox, 1, 0, 5, 1);
  BtnEditDesign = Button("Edit Design", load, 24);
  HelpButton = Button("Help", load, 32);
  ImportDesignButton = Button("Import Design...", load);
  BtnCreateDesign = Button("Create Design", load);
  BtnNext = Button("Next", load, 4);
  // Goes on when a design is selected or its settings have been read, and off again on a reset or
  // when the design is cleared.
  BtnNext->setEnabled(false);
  int row = 1;
  for (QPushButton *b : {BtnEditDesign, ImportDesignButton, BtnCreateDesign, HelpButton, BtnNext})
    lg->addWidget(b, row++, 1);
  PageControlMain->addWidget(load);
}

// Returns its Help button, which no member holds, so that BuildControls can hand it to
// ConnectControls. BuildContrastsPage does the same.
QPushButton *TBoldForm::BuildProcessPage() {
  auto *process = new QWidget;
  auto *pg = new QGridLayout(process);
  pg->addWidget(new QLabel(QStringLiteral("Design Loaded:"), process), 0, 0);
  LabelDesignName1 = new QLabel(QStringLiteral(" "), process);
  pg->addWidget(LabelDesignName1, 0, 1);
  auto *group = new QGroupBox(QStringLiteral("Process"), process);
  auto *gl = new QVBoxLayout(group);
  CheckPreproc = new QCheckBox(QStringLiteral("Preprocessing"), group);
  CheckGLM = new QCheckBox(QStringLiteral("GLM"), group);
  gl->addWidget(CheckPreproc);
  gl->addWidget(CheckGLM);
  pg->addWidget(group, 1, 0, 3, 2);
  BtnProcess = Button("Process", process, 47);
  BtnProcess->setEnabled(false);
  BtnAdvanced = Button("Advanced", process, 2);
  auto *help2 = Button("Help", process, 32);
  BtnResetCpy = Button("Reset", process, 61);
  BtnPreviousCpy = Button("Previous", process, 3);
  BtnNextCpy = Button("Next", process, 4);
  // Stays off until the process reports an estimated model, since the contrasts page has nothing
  // to show before that.
  BtnNextCpy->setEnabled(false);
  int row = 0;
  for (QPushButton *b : {BtnProcess, BtnAdvanced, help2, BtnResetCpy, BtnPreviousCpy, BtnNextCpy})
    pg->addWidget(b, row++, 2);
  PageControlMain->addWidget(process);
  return help2;
}

QPushButton *TBoldForm::BuildContrastsPage() {
  auto *contrasts = new QWidget;
  auto *cg = new QGridLayout(contrasts);
  cg->addWidget(new QLabel(QStringLiteral("Design Loaded:"), contrasts), 0, 0);
  LabelDesignName = new QLabel(QStringLiteral(" "), contrasts);
  cg->addWidget(LabelDesignName, 0, 1);
  auto *cgroup = new QGroupBox(QStringLiteral("Contrast(s)"), contrasts);
  auto *cl = new QVBoxLayout(cgroup);
  listContrast = new QListWidget(cgroup);
  listContrast->setContextMenuPolicy(Qt::CustomContextMenu);
  listContrast->setToolTip(
      QStringLiteral("Drag and drop a structural volume dataset onto this region in order to "
                     "visualize the activation maps"));
  RegisterStructuralText = new QLabel(QStringLiteral("Drag and drop structural volume here!"), cgroup);
  RegisterStructuralText->setStyleSheet(QStringLiteral("color: red"));
  cl->addWidget(listContrast);
  cl->addWidget(RegisterStructuralText);
  cg->addWidget(cgroup, 1, 0, 4, 1);
  auto *tgroup = new QGroupBox(QStringLiteral("Threshold Maps"), contrasts);
  auto *tl = new QGridLayout(tgroup);
  CheckThresholdAll = new QCheckBox(QStringLiteral("Threshold All Maps"), tgroup);
  tl->addWidget(CheckThresholdAll, 0, 0, 1, 2);
  tl->addWidget(new QLabel(QStringLiteral("T-Value:"), tgroup), 1, 0);
  TValueEdit = new QLineEdit(tgroup);
  tl->addWidget(TValueEdit, 1, 1);
  tl->addWidget(new QLabel(QStringLiteral("P-Value:"), tgroup), 2, 0);
  PValueEdit = new QLineEdit(tgroup);
  tl->addWidget(PValueEdit, 2, 1);
  TValueLMDTrackBar = new QSlider(Qt::Horizontal, tgroup);
  TValueLMDTrackBar->setEnabled(false);
  tl->addWidget(TValueLMDTrackBar, 3, 0, 1, 2);
  cg->addWidget(tgroup, 1, 1, 4, 1);
  BtnEditContrast = Button("Edit Contrast", contrasts, 2);
  auto *help3 = Button("Help", contrasts, 32);
  BtnClearAll = Button("Reset", contrasts, 61);
  BtnClearAll->setToolTip(QStringLiteral("Deletes loaded design and estimated GLM"));
  // Both Reset buttons run the same handler, so they share one tooltip. BtnResetCpy comes from
  // BuildProcessPage, which must have run by now.
  BtnResetCpy->setToolTip(BtnClearAll->toolTip());
  BtnPrevious = Button("Previous", contrasts, 3);
  MPRButton = Button("MPR", contrasts, 45);
  int row = 0;
  for (QPushButton *b : {BtnEditContrast, help3, BtnClearAll, BtnPrevious, MPRButton})
    cg->addWidget(b, row++, 2);
  PageControlMain->addWidget(contrasts);
  return help3;
}

// The stacked widget gets the advanced tabs as page 0 here and the contrast editor as page 1
// later. ClosePanelDropDown relies on those two indexes to find the button that opened the panel.
void TBoldForm::BuildDropDownPanel(QVBoxLayout *top) {
  PanelDropDown = new QWidget(this);
  PanelDropDown->setFixedSize(544, kDropDownHeight);
  PanelDropDown->hide();
  auto *dl = new QVBoxLayout(PanelDropDown);
  PageControlDropDown = new QStackedWidget(PanelDropDown);
  dl->addWidget(PageControlDropDown);
  top->addWidget(PanelDropDown);

  PageControlAdvanced = new QTabWidget;
  PageControlDropDown->addWidget(PageControlAdvanced);
}

void TBoldForm::BuildDesignPage() {
  auto *designPage = new QWidget;
  auto *dpl = new QHBoxLayout(designPage);
  BtnViewDesign = Button("Design Matrix", designPage);
  BtnViewDesignGraphs = Button("Design Graph", designPage, 2);
  BtnHRF = Button("Edit HRF", designPage, 13);
  // Both views need a computed design matrix and are enabled when the design reports one. The HRF
  // button needs no such wait, because BtnHRFClick creates the design object itself if there is
  // none.
  BtnViewDesign->setEnabled(false);
  BtnViewDesignGraphs->setEnabled(false);
  for (QPushButton *b : {BtnViewDesign, BtnViewDesignGraphs, BtnHRF})
    dpl->addWidget(b);
  PageControlAdvanced->addTab(designPage, QStringLiteral("Design"));
}

void TBoldForm::BuildPreprocessingPage() {
  auto *prePage = new QWidget;
  auto *ppl = new QHBoxLayout(prePage);
  auto *steps = new QGroupBox(QStringLiteral("Preprocessing Steps"), prePage);
  auto *sl = new QGridLayout(steps);
  CheckAqTimeCorr = new QCheckBox(QStringLiteral("Slice Time Correction"), steps);
  CheckAqTimeCorr->setToolTip(QStringLiteral("Perform acquisition time correction"));
  CheckMotionCorr = new QCheckBox(QStringLiteral("Motion Correction"), steps);
  CheckMotionCorr->setToolTip(QStringLiteral("Perform motion correction"));
  CheckSpatialSmoothing = new QCheckBox(QStringLiteral("Gaussian Smoothing (Spatial )"), steps);
  CheckSpatialSmoothing->setToolTip(QStringLiteral("Perform Gaussian spatial smoothing"));
  CheckHighpassFilter = new QCheckBox(QStringLiteral("High-Pass Filter"), steps);
  CheckHighpassFilter->setToolTip(QStringLiteral("Perform high-pass temporal filtering"));
  BtnEditSliceTime = Button("", steps, 4);
  BtnEditSliceTime->setToolTip(QStringLiteral("Edit acquisition time correction settings"));
  BtnEditMotion = Button("", steps, 4);
  BtnEditMotion->setToolTip(QStringLiteral("Display motion correction results"));
  BtnEditGaussianSmoothing = Button("", steps, 4);
  BtnEditGaussianSmoothing->setToolTip(QStringLiteral("Edit Gaussian filter settings"));
  BtnEditHighpassFilter = Button("", steps, 4);
  BtnEditHighpassFilter->setToolTip(QStringLiteral("Edit high-pass filter settings"));
  // The two arrays run in parallel: box k and detail button k belong to the same step.
  // ConnectControls passes the same k to BtnEditDetailClick, so a new step needs the same place in
  // each of these lists.
  QCheckBox *boxes[] = {CheckAqTimeCorr, CheckMotionCorr, CheckSpatialSmoothing, CheckHighpassFilter};
  QPushButton *details[] = {BtnEditSliceTime, BtnEditMotion, BtnEditGaussianSmoothing, BtnEditHighpassFilter};
  for (int k = 0; k < 4; ++k) {
    sl->addWidget(boxes[k], k, 0);
    sl->addWidget(details[k], k, 1);
  }
  ppl->addWidget(steps);
  PreprocPageControl = new QStackedWidget(prePage);
  PreprocPageControl->hide();
  ppl->addWidget(PreprocPageControl);
  // Added in the order of the steps, which gives slice time page 0, motion 1, Gaussian 2 and
  // high-pass 3. ClosePanelGraph depends on motion being page 1.
  BuildSliceTimePage();
  BuildMotionPage();
  BuildGaussianPage();
  BuildHighPassPage();
  PageControlAdvanced->addTab(prePage, QStringLiteral("Preprocessing"));
}

void TBoldForm::BuildSliceTimePage() {
  auto *slicePage = new QGroupBox(QStringLiteral("Slice Time Acquisition Mode"));
  auto *spl = new QGridLayout(slicePage);
  // Builds one row with two radio buttons. Each pair sits in a group box of its own because Qt
  // makes radio buttons exclusive among those with the same parent; in one common box the three
  // choices would cancel each other. The first of the pair starts out checked.
  auto pair = [&](const char *a, const char *b, QRadioButton *&ra, QRadioButton *&rb, int r) {
    auto *g = new QGroupBox(slicePage);
    auto *l = new QHBoxLayout(g);
    ra = new QRadioButton(QString::fromUtf8(a), g);
    rb = new QRadioButton(QString::fromUtf8(b), g);
    ra->setChecked(true);
    l->addWidget(ra);
    l->addWidget(rb);
    spl->addWidget(g, r, 0);
    return g;
  };
  pair("Interleaved", "Sequential", RadioInterleaved, RadioSequential, 0);
  pair("Ascending", "Descending", RadioAscending, RadioDescending, 1);
  // The group box of this pair is kept in a member because the pair is enabled or disabled as a
  // whole, depending on whether the acquisition is interleaved.
  RadioOddEven = pair("Odd", "Even", RadioOdd, RadioEven, 2);
  PreprocPageControl->addWidget(slicePage);
}

void TBoldForm::BuildMotionPage() {
  auto *motionPage = new QWidget;
  auto *mpl = new QVBoxLayout(motionPage);
  MotionGraphLabel = new QLabel(QStringLiteral("Motion graphs available after analysis"), motionPage);
  MotionGraphLabel->setStyleSheet(QStringLiteral("color: red"));
  BtnViewMotionGraph = Button("Motion Graph", motionPage, 2);
  // Enabled by DisableStepControls when motion correction has run, which also hides the red label.
  BtnViewMotionGraph->setEnabled(false);
  mpl->addWidget(MotionGraphLabel);
  mpl->addWidget(BtnViewMotionGraph);
  PreprocPageControl->addWidget(motionPage);
}

void TBoldForm::BuildGaussianPage() {
  auto *gaussPage = new QGroupBox(QStringLiteral("Gaussian Smoothing Settings"));
  auto *gpl = new QGridLayout(gaussPage);
  auto *dim = new QGroupBox(QStringLiteral("Dimension"), gaussPage);
  auto *diml = new QHBoxLayout(dim);
  Radio2D = new QRadioButton(QStringLiteral("2D "), dim);
  Radio3D = new QRadioButton(QStringLiteral("3D"), dim);
  Radio2D->setChecked(true);
  diml->addWidget(Radio2D);
  diml->addWidget(Radio3D);
  gpl->addWidget(dim, 0, 0, 1, 3);
  const char *axes[] = {"X-direction", "Y-direction", "Z-direction"};
  // These hold the addresses of the member pointers, so the loop can create each axis' field and
  // arrows and store them in the right member.
  QLineEdit **smooth[] = {&fXSmoothEdit, &fYSmoothEdit, &fZSmoothEdit};
  TBoldArrows **arrows[] = {&UpDownX, &UpDownY, &UpDownZ};
  for (int k = 0; k < 3; ++k) {
    gpl->addWidget(new QLabel(QString::fromUtf8(axes[k]), gaussPage), k + 1, 0);
    *smooth[k] = new QLineEdit(gaussPage);
    *arrows[k] = new TBoldArrows(gaussPage);
    gpl->addWidget(*smooth[k], k + 1, 1);
    gpl->addWidget(*arrows[k], k + 1, 2);
  }
  // Smoothing starts as 2D, where the Z width has no part. FillPanelFromSettings enables both
  // controls again for 3D settings.
  fZSmoothEdit->setEnabled(false);
  UpDownZ->setEnabled(false);
  PreprocPageControl->addWidget(gaussPage);
}

// The two fields describe one setting in two ways, the cutoff frequency being 1 divided by the
// wavelength, so whatever changes one has to rewrite the other.
void TBoldForm::BuildHighPassPage() {
  auto *hpPage = new QGroupBox(QStringLiteral("High-Pass Filter Settings"));
  auto *hpl = new QGridLayout(hpPage);
  hpl->addWidget(new QLabel(QStringLiteral("Wavelength in Seconds:"), hpPage), 0, 0);
  fWavelengthEdit = new QLineEdit(hpPage);
  fWavelengthUpDown = new TBoldArrows(hpPage);
  hpl->addWidget(fWavelengthEdit, 0, 1);
  hpl->addWidget(fWavelengthUpDown, 0, 2);
  hpl->addWidget(new QLabel(QStringLiteral("Cutoff Frequency in Hz: "), hpPage), 1, 0);
  fCutoffFreqEdit = new QLineEdit(hpPage);
  fCutoffFreqUpDown = new TBoldArrows(hpPage);
  hpl->addWidget(fCutoffFreqEdit, 1, 1);
  hpl->addWidget(fCutoffFreqUpDown, 1, 2);
  BtnDesInFreq = Button("View Design In Frequency", hpPage, 2);
  hpl->addWidget(BtnDesInFreq, 2, 0, 1, 3);
  PreprocPageControl->addWidget(hpPage);
}

void TBoldForm::BuildGLMSettingsPage() {
  auto *glmPage = new QWidget;
  auto *glml = new QHBoxLayout(glmPage);
  auto *noise = new QGroupBox(QStringLiteral("Noise threshold"), glmPage);
  auto *nl = new QGridLayout(noise);
  CheckVoxelThresholdOn = new QCheckBox(QStringLiteral("Auto-detect noise threshold"), noise);
  // Just a starting state: the constructor sets this box again from the loaded settings.
  CheckVoxelThresholdOn->setChecked(true);
  CheckThreshold = new QCheckBox(QStringLiteral("Show noise level cutoff"), noise);
  LabelVoxThreshold = new QLabel(QStringLiteral("Noise threshold:"), noise);
  fThresholdVoxelsEdit = new QLineEdit(noise);
  ThresholdVoxelsUpDown = new TBoldArrows(noise);
  nl->addWidget(CheckVoxelThresholdOn, 0, 0, 1, 3);
  nl->addWidget(CheckThreshold, 1, 0, 1, 3);
  nl->addWidget(LabelVoxThreshold, 2, 0);
  nl->addWidget(fThresholdVoxelsEdit, 2, 1);
  nl->addWidget(ThresholdVoxelsUpDown, 2, 2);
  glml->addWidget(noise);
  auto *temporal = new QGroupBox(QStringLiteral("Temporal Smoothing"), glmPage);
  auto *tml = new QGridLayout(temporal);
  CheckTempSmooth = new QCheckBox(QStringLiteral("Temporal Smoothing On"), temporal);
  CheckTempSmooth->setChecked(true);
  fTempSmoothEdit = new QLineEdit(QStringLiteral("4.00"), temporal);
  fTempSmoothUpDown = new TBoldArrows(temporal);
  tml->addWidget(CheckTempSmooth, 0, 0, 1, 3);
  tml->addWidget(new QLabel(QStringLiteral("FWHM  in Seconds: "), temporal), 1, 0);
  tml->addWidget(fTempSmoothEdit, 1, 1);
  tml->addWidget(fTempSmoothUpDown, 1, 2);
  glml->addWidget(temporal);
  BtnBeta = Button("Display Beta's", glmPage);
  BtnBeta->hide();
  BtnBeta->setEnabled(false);
  PageControlAdvanced->addTab(glmPage, QStringLiteral("GLM Settings"));
}

void TBoldForm::BuildEditContrastsPage() {
  auto *editContrasts = new QWidget;
  auto *ecl = new QGridLayout(editContrasts);
  auto *define = new QGroupBox(QStringLiteral("Define Contrast"), editContrasts);
  auto *defl = new QVBoxLayout(define);
  ScrollContrast = new QWidget(define);
  ScrollContrast->setMinimumHeight(70);
  defl->addWidget(ScrollContrast);
  ecl->addWidget(define, 0, 0, 1, 3);
  ecl->addWidget(new QLabel(QStringLiteral("Name"), editContrasts), 1, 0);
  EditContrastName = new QLineEdit(editContrasts);
  // The name and the Delete button stay off while there is no contrast to act on; obsUpdate
  // enables them once a design's contrasts have been listed.
  EditContrastName->setEnabled(false);
  ecl->addWidget(EditContrastName, 1, 1, 1, 2);
  BtnAddContrast = Button("Add Contrast", editContrasts);
  BtnDeleteContrast = Button("Delete Contrast", editContrasts);
  BtnAddContrast->setEnabled(false);
  BtnDeleteContrast->setEnabled(false);
  ecl->addWidget(BtnAddContrast, 2, 1);
  ecl->addWidget(BtnDeleteContrast, 2, 2);
  PageControlDropDown->addWidget(editContrasts);
}

// The panel holds two pages: 0 with the chart and its selection list, 1 with the frequency
// response of the design.
void TBoldForm::BuildGraphPanel(QVBoxLayout *top) {
  PanelGraph = new QWidget(this);
  PanelGraph->setFixedSize(544, kGraphHeight);
  PanelGraph->hide();
  auto *grl = new QVBoxLayout(PanelGraph);
  GraphPageControl = new QStackedWidget(PanelGraph);
  grl->addWidget(GraphPageControl);
  top->addWidget(PanelGraph);
  auto *chartPage = new QWidget;
  auto *chl = new QVBoxLayout(chartPage);
  ComboDisplay = new QComboBox(chartPage);
  Chart1 = new RoiChart(chartPage);
  Chart1->SetTitle(QStringLiteral("Design Graphs"));
  chl->addWidget(ComboDisplay);
  chl->addWidget(Chart1);
  GraphPageControl->addWidget(chartPage);
  auto *freqPage = new QWidget;
  auto *frl = new QVBoxLayout(freqPage);
  auto *frow = new QHBoxLayout;
  CheckAllFreq = new QCheckBox(QStringLiteral("View All"), freqPage);
  ComboDesignFreq = new QComboBox(freqPage);
  frow->addWidget(CheckAllFreq);
  frow->addWidget(ComboDesignFreq);
  frl->addLayout(frow);
  fFrequencyChart = new RoiChart(freqPage);
  fFrequencyChart->SetTitle(QStringLiteral("Magnitude Response of Design Matrix"));
  fFrequencyChart->SetBottomTitle(QStringLiteral("Frequency (Hz)"));
  fFrequencyChart->SetLeftTitle(QStringLiteral("Magnitude Response"));
  frl->addWidget(fFrequencyChart);
  GraphPageControl->addWidget(freqPage);
}

// Most connections use signals that a user's action alone emits (clicked, textEdited, activated,
// sliderMoved), so code can set those controls without running the handlers. The list's
// itemSelectionChanged, the tabs' currentChanged and the slider's valueChanged also fire on
// changes made by code, and their handlers have to allow for that.
void TBoldForm::ConnectControls(QPushButton *help2, QPushButton *help3) {
  QPushButton *details[] = {BtnEditSliceTime, BtnEditMotion, BtnEditGaussianSmoothing, BtnEditHighpassFilter};
  QLineEdit *smooth[] = {fXSmoothEdit, fYSmoothEdit, fZSmoothEdit};
  TBoldArrows *arrows[] = {UpDownX, UpDownY, UpDownZ};
  auto click = [this](QPushButton *b, void (TBoldForm::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  // Next and Previous exist on more than one page and share their handlers, which step from
  // whichever page is showing.
  click(BtnNext, &TBoldForm::BtnNextClick);
  click(BtnNextCpy, &TBoldForm::BtnNextClick);
  click(BtnPrevious, &TBoldForm::BtnPreviousClick);
  click(BtnPreviousCpy, &TBoldForm::BtnPreviousClick);
  click(BtnEditDesign, &TBoldForm::BtnEditDesignClick);
  click(BtnCreateDesign, &TBoldForm::BtnCreateDesignClick);
  click(ImportDesignButton, &TBoldForm::ImportDesignButtonClick);
  click(BtnHRF, &TBoldForm::BtnHRFClick);
  click(BtnProcess, &TBoldForm::BtnProcessClick);
  click(BtnClearAll, &TBoldForm::BtnClearAllClick);
  click(BtnResetCpy, &TBoldForm::BtnClearAllClick);
  click(BtnAdvanced, &TBoldForm::BtnAdvancedClick);
  click(BtnEditContrast, &TBoldForm::BtnEditContrastClick);
  click(BtnAddContrast, &TBoldForm::BtnAddContrastClick);
  click(BtnDeleteContrast, &TBoldForm::BtnDeleteContrastClick);
  click(BtnBeta, &TBoldForm::BtnBetaClick);
  click(MPRButton, &TBoldForm::MPRActionExecute);
  click(BtnViewDesign, &TBoldForm::BtnViewDesignClick);
  click(BtnViewDesignGraphs, &TBoldForm::BtnViewDesignGraphsClick);
  click(BtnViewMotionGraph, &TBoldForm::BtnViewMotionGraphClick);
  click(BtnDesInFreq, &TBoldForm::BtnDesInFreqClick);
  HelpAction = new QAction(QStringLiteral("Help"), this);
  HelpAction->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(HelpAction);
  connect(HelpAction, &QAction::triggered, this, &TBoldForm::HelpActionExecute);
  for (QPushButton *h : {HelpButton, help2, help3})
    connect(h, &QPushButton::clicked, this, &TBoldForm::HelpActionExecute);
  connect(DesignListBox, &QListWidget::itemSelectionChanged, this, [this] { DesignListBoxClick(); });
  connect(DesignListBox, &QListWidget::itemDoubleClicked, this, [this] { LoadSelectedDesign(); });
  connect(listContrast, &QListWidget::itemClicked, this, [this] { listContrastClick(); });
  connect(EditContrastName, &QLineEdit::textEdited, this,
          [this](const QString &t) { EditContrastNameChange(S(t)); });
  connect(TValueEdit, &QLineEdit::editingFinished, this, [this] { TValueEditExit(); });
  connect(PValueEdit, &QLineEdit::editingFinished, this, [this] { PValueEditExit(); });
  connect(TValueLMDTrackBar, &QSlider::sliderMoved, this, [this] { TValueTrackBarChange(); });
  connect(TValueLMDTrackBar, &QSlider::sliderReleased, this, [this] { TValueTrackBarMouseUp(); });
  // A move by key, wheel or a click beside the handle has no release to wait for.
  connect(TValueLMDTrackBar, &QSlider::valueChanged, this, [this] {
    // valueChanged also fires at each step of a drag, and this test leaves those steps to
    // sliderMoved and the release. A setValue from code that moves the bar does get through,
    // unless the slider's signals are blocked.
    if (!TValueLMDTrackBar->isSliderDown())
      TValueTrackBarMouseUp();
  });
  connect(CheckThresholdAll, &QCheckBox::clicked, this, [this] { CheckThresholdAllClick(); });
  for (QCheckBox *b :
       {CheckPreproc, CheckAqTimeCorr, CheckMotionCorr, CheckSpatialSmoothing, CheckHighpassFilter, CheckGLM})
    connect(b, &QCheckBox::clicked, this, [this, b] { CheckStepClick(b); });
  for (int k = 0; k < 4; ++k)
    connect(details[k], &QPushButton::clicked, this, [this, k] { BtnEditDetailClick(k); });
  for (QRadioButton *r : {RadioInterleaved, RadioSequential})
    connect(r, &QRadioButton::clicked, this, [this] { RadioInterSeqClick(); });
  for (QRadioButton *r : {RadioAscending, RadioDescending})
    connect(r, &QRadioButton::clicked, this, [this] { RadioAscDescClick(); });
  for (QRadioButton *r : {RadioOdd, RadioEven})
    connect(r, &QRadioButton::clicked, this, [this] { RadioOddEvenClick(); });
  for (QRadioButton *r : {Radio2D, Radio3D})
    connect(r, &QRadioButton::clicked, this, [this] { RadioSpatialSmoothingClick(); });
  // The index k is captured by value and stands for the axis, 0 to 2 for X, Y and Z, in both
  // handlers.
  for (int k = 0; k < 3; ++k) {
    connect(smooth[k], &QLineEdit::editingFinished, this, [this, k] { SmoothEditExit(k); });
    arrows[k]->OnClick = [this, k](bool up) { SmoothUpDownClick(k, up); };
  }
  connect(fWavelengthEdit, &QLineEdit::editingFinished, this, [this] { fWavelengthEditExit(); });
  fWavelengthUpDown->OnClick = [this](bool up) { fWavelengthUpDownClick(up); };
  connect(fCutoffFreqEdit, &QLineEdit::editingFinished, this, [this] { fCutoffFreqEditExit(); });
  fCutoffFreqUpDown->OnClick = [this](bool up) { fCutoffFreqUpDownClick(up); };
  connect(fTempSmoothEdit, &QLineEdit::editingFinished, this, [this] { fTempSmoothEditExit(); });
  fTempSmoothUpDown->OnClick = [this](bool up) { fTempSmoothUpDownClick(up); };
  connect(CheckVoxelThresholdOn, &QCheckBox::clicked, this, [this] { CheckVoxelThresholdOnClick(); });
  connect(CheckThreshold, &QCheckBox::clicked, this, [this] { CheckThresholdClick(); });
  connect(fThresholdVoxelsEdit, &QLineEdit::editingFinished, this, [this] { fThresholdVoxelsEditExit(); });
  ThresholdVoxelsUpDown->OnClick = [this](bool up) { ThresholdVoxelsUpDownClick(up); };
  connect(ComboDisplay, QOverload<int>::of(&QComboBox::activated), this, [this] { ComboDisplayChange(); });
  connect(CheckAllFreq, &QCheckBox::clicked, this, [this] { DisplayDesignInFreq(); });
  // The list picks a single condition, which has no effect on the chart while "View All" is
  // checked, so redrawing is skipped then.
  connect(ComboDesignFreq, QOverload<int>::of(&QComboBox::activated), this, [this] {
    if (!CheckAllFreq->isChecked())
      DisplayDesignInFreq();
  });
  connect(PageControlAdvanced, &QTabWidget::currentChanged, this, [this] { PageControlAdvancedChange(); });
}

// ---- Panels

void TBoldForm::ShowPanel(QWidget *panel, bool show) { panel->setVisible(show); }

// Works as a toggle. Closing also closes the graph panel, whose opening buttons sit inside this
// one; opening goes back to the first page and the first tab.
void TBoldForm::BtnAdvancedClick() {
  if (PanelDropDown->isVisible()) {
    ShowPanel(PanelDropDown, false);
    TIconManager::SetGlyph(BtnAdvanced, 2);
    ClosePanelGraph();
    return;
  }
  PageControlDropDown->setCurrentIndex(0);
  PageControlAdvanced->setCurrentIndex(0);
  ShowPanel(PanelDropDown, true);
  TIconManager::SetGlyph(BtnAdvanced, 5);
  // The chart's title and list are put back to the design entries each time the panel opens.
  // Filling the list from code emits no activated signal, so nothing is drawn until the user asks
  // for a graph.
  Chart1->SetTitle(QStringLiteral("Design Graphs"));
  ComboDisplay->clear();
  ComboDisplay->addItems({QStringLiteral("Design Graphs"), QStringLiteral("Boxcar Graphs")});
  ComboDisplay->setCurrentIndex(0);
}

// The glyph goes back on the button that opened the panel: BtnAdvanced when the tabs are showing,
// BtnEditContrast when the contrast editor is.
void TBoldForm::ClosePanelDropDown() {
  if (!PanelDropDown->isVisible())
    return;
  ShowPanel(PanelDropDown, false);
  TIconManager::SetGlyph(PageControlDropDown->currentIndex() == 0 ? BtnAdvanced : BtnEditContrast, 2);
  ClosePanelGraph();
}

// Works out which button opened the graph from the page still showing below it. On the
// preprocessing tab (index 1) that is the motion button for step page 1 and otherwise the
// frequency button; on the other tabs it is the design graph button. Closing the graph after
// changing the tab would therefore reset another button's glyph.
void TBoldForm::ClosePanelGraph() {
  if (!PanelGraph->isVisible())
    return;
  ShowPanel(PanelGraph, false);
  QPushButton *opener = BtnViewDesignGraphs;
  if (PageControlAdvanced->currentIndex() == 1)
    opener = PreprocPageControl->currentIndex() == 1 ? BtnViewMotionGraph : BtnDesInFreq;
  TIconManager::SetGlyph(opener, 2);
}

// ---- Design list and designs

std::vector<std::string> TBoldForm::GetDesignList() const {
  return actmap::GetDesignList(BOLDAttrib::GetDesignPath());
}

// Reads the design folder again only when the list is empty or `refill` is set, so coming back to
// the page keeps the selection.
void TBoldForm::TabLoadDesignShow(bool refill) {
  if (DesignListBox->count() == 0 || refill) {
    DesignListBox->clear();
    for (const std::string &name : GetDesignList())
      DesignListBox->addItem(Q(name));
  }
}

// Also runs when the selection is cleared, so it has to check that the current item is still
// selected. It does not switch Next off; the reset does that.
void TBoldForm::DesignListBoxClick() {
  if (DesignListBox->currentItem() && DesignListBox->currentItem()->isSelected())
    BtnNext->setEnabled(true);
}

void TBoldForm::DeleteDesignFileClick() {
  QListWidgetItem *item = DesignListBox->currentItem();
  if (!item || !item->isSelected())
    return;
  // The name is copied before the item is deleted, because deleting an item takes it out of the
  // list and frees its text.
  const std::string name = S(item->text());
  delete item;
  DeleteDesignFile(name);
}

void TBoldForm::DeleteDesignFile(const std::string &name) {
  actmap::DeleteDesignFile(BOLDAttrib::GetDesignPath(), name);
}

// Creates the design object on first need and does nothing after that. It is given a plain pointer
// to the response function, which must stay alive as long as the design does.
void TBoldForm::EnsureDesign() {
  if (fDesign)
    return;
  fDesign = std::make_unique<CBOLDDesign>(nullptr, fBoldDomain, fResponse.get());
  fDesign->getObservable()->attach(this);
}

// The answer is read from the GLM box: obsUpdate disables it when a model has been estimated and
// enables it when the model is cleared. Checked and disabled together mean "estimated", so do not
// disable a checked GLM box for another reason.
bool TBoldForm::ModelEstimated() const { return CheckGLM->isChecked() && !CheckGLM->isEnabled(); }

// Replaces the loaded design. It returns false both when the user keeps the old design and when
// reading fails, but only a failed read clears the design and the names on the pages.
bool TBoldForm::LoadDesign(const std::string &rawName) {
  const std::string name = actmap::DesignNameOnly(rawName);
  EnsureDesign();
  // The question comes before the maps or the loaded design are touched, so any answer other than
  // OK (1) leaves the analysis as it was.
  if (ModelEstimated() &&
      showGeneralMessage(
          itInformation, dtOKCancel, "Information",
          "Previously estimated general linear module (GLM) will be deleted. Press OK to continue "
          "loading the new design.") != 1)
    return false;
  // The maps on the structural belong to the design being replaced, so they go before the new one
  // is read, and stay gone if the read fails.
  DeleteStructuralOverlays();
  bool ok = false;
  // An exception is shown to the user and then treated like a false result, so both kinds of
  // failure go through the same cleanup below.
  try {
    ok = fDesign->ReadXMLFromFile(fXml.get(), actmap::DesignFilePath(BOLDAttrib::GetDesignPath(), name));
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Error", e.what());
    ok = false;
  }
  if (ok) {
    // Whoever asked for it (the design list, the loading wizard), the pages
    // name the design now loaded.
    fDesignName = name;
    LabelDesignName->setText(Q(name));
    LabelDesignName1->setText(Q(name));
    return true;
  }
  // Unchecked and disabled does not count as estimated in ModelEstimated. The box is enabled again
  // when a design next reports its matrix.
  CheckGLM->setChecked(false);
  CheckGLM->setEnabled(false);
  fDesign->ClearPrevDesign();
  // No design is loaded now: the pages name none, as after a reset.
  LabelDesignName->setText(QStringLiteral(" "));
  LabelDesignName1->setText(QStringLiteral(" "));
  return false;
}

// Returns true only if a design is selected and was really loaded; BtnNextClick stays on its page
// otherwise.
bool TBoldForm::LoadSelectedDesign() {
  QListWidgetItem *item = DesignListBox->currentItem();
  if (!item || !item->isSelected())
    return false;
  // The pages are named by the load itself: a design kept at the question
  // about the estimated model keeps its name there.
  if (!LoadDesign(S(item->text())))
    return false;
  BtnNext->setEnabled(true);
  return true;
}

void TBoldForm::BtnNextClick() {
  QListWidgetItem *item = DesignListBox->currentItem();
  if (!item || !item->isSelected())
    return;
  const std::string path = actmap::DesignFilePath(BOLDAttrib::GetDesignPath(), S(item->text()));
  // The design is loaded only if its file is not the one already in fDesign. Stepping on from the
  // processing page with the same selection therefore keeps the estimated model instead of asking
  // to delete it.
  if ((!fDesign || fDesign->GetFileName() != path) && !LoadSelectedDesign())
    return;
  ClosePanelDropDown();
  // Stops at the last page: with three pages, index 2 gives min(3, 2) = 2.
  PageControlMain->setCurrentIndex(
      std::min(PageControlMain->currentIndex() + 1, PageControlMain->count() - 1));
}

void TBoldForm::BtnPreviousClick() {
  DesignListBox->setEnabled(false);
  ClosePanelDropDown();
  // Stops at the first page: index 0 gives max(-1, 0) = 0.
  PageControlMain->setCurrentIndex(std::max(PageControlMain->currentIndex() - 1, 0));
  DesignListBox->setEnabled(true);
}

void TBoldForm::ImportDesignButtonClick() {
  const std::string source = ChooseImportFile()();
  if (source.empty())
    return;
  // The refill has to be forced, since a list that already has entries would not be read again and
  // the imported design would not appear.
  if (actmap::ImportDesign(BOLDAttrib::GetDesignPath(), source))
    TabLoadDesignShow(true);
  else
    showGeneralMessage(itError, dtOK, "Error", "The design already exists");
}

// Passing null in place of a design is what sets this apart from EditSelectedDesign, which hands
// over the loaded one. Any result but mrCancel counts as created.
bool TBoldForm::CreateDesign() {
  TEditDesignForm editor(this, fBoldDomain, fXml.get(), DesignListBox, nullptr);
  return RunEditor()(editor) != TEditDesignForm::mrCancel;
}

void TBoldForm::BtnCreateDesignClick() {
  // Loads whichever design is selected in the list once the editor has closed; the editor is given
  // the list for that reason among others.
  if (CreateDesign())
    LoadSelectedDesign();
}

void TBoldForm::BtnEditDesignClick() {
  QListWidgetItem *item = DesignListBox->currentItem();
  if (!item || !item->isSelected()) {
    showGeneralMessage(itWarning, dtOK, "Warning", "No design selected.");
    return;
  }
  const std::string path = actmap::DesignFilePath(BOLDAttrib::GetDesignPath(), S(item->text()));
  // If another design is loaded, the selected one is read first so that the editor opens on it.
  // The second load after the editor closes brings in what was changed.
  if (!fDesign || fDesign->GetFileName() != path)
    LoadSelectedDesign();
  TEditDesignForm editor(this, fBoldDomain, fXml.get(), DesignListBox, fDesign.get());
  if (RunEditor()(editor) != TEditDesignForm::mrCancel)
    LoadSelectedDesign();
}

// Unlike BtnEditDesignClick, this neither checks the selection nor loads anything before or after;
// the caller has to see to both.
bool TBoldForm::EditSelectedDesign() {
  TEditDesignForm editor(this, fBoldDomain, fXml.get(), DesignListBox, fDesign.get());
  return RunEditor()(editor) != TEditDesignForm::mrCancel;
}

void TBoldForm::BtnHRFClick() {
  // The HRF window is given the design's pointer, so the object must exist even if no design has
  // been read yet.
  EnsureDesign();
  if (fHrfForm) {
    fHrfForm->raise();
    fHrfForm->activateWindow();
    return;
  }
  fHrfForm = new TBoldHrfForm(this, fResponse.get(), fDesign.get(), fBoldDomain);
  // BtnViewDesign is enabled when the design reports its matrix and disabled when the design is
  // cleared, so its state tells the new window whether there is a matrix.
  fHrfForm->SetDesignStat(BtnViewDesign->isEnabled());
  fHrfForm->SetGLMstat(!CheckGLM->isEnabled());
  fHrfForm->show();
}

// ---- Processing

void TBoldForm::ShowAsSettings() {
  // While this flag is set, BtnProcessClick just accepts the dialog instead of starting a run.
  // exec blocks until then, after which the button texts and the hidden buttons are restored for
  // normal use.
  fSettingsMode = true;
  BtnViewDesign->hide();
  BtnProcess->setText(QStringLiteral("OK"));
  for (QPushButton *b : {BtnResetCpy, BtnPreviousCpy, BtnNextCpy})
    b->hide();
  PageControlMain->setCurrentIndex(1);
  exec();
  BtnProcess->setText(QStringLiteral("Process"));
  for (QPushButton *b : {BtnResetCpy, BtnPreviousCpy, BtnNextCpy, BtnViewDesign})
    b->show();
  fSettingsMode = false;
}

// Starts a run with the controls as they stand, exactly as a click on Process would, after turning
// to the page that shows them.
void TBoldForm::InitiateProcessing() {
  PageControlMain->setCurrentIndex(1);
  BtnProcessClick();
}

// Gathers the state of the controls, lets PlanRun decide what is to be done, applies the changes
// the plan asks for and hands its steps to a worker. What the worker finishes is reported through
// obsUpdate, not here.
void TBoldForm::BtnProcessClick() {
  if (fSettingsMode) {
    done(QDialog::Accepted);
    return;
  }
  // Both states are passed on because they mean different things: a step that has already run
  // keeps its check mark but is disabled, so the mark alone does not ask for a run.
  auto box = [](QCheckBox *b) { return actmap::StepBox{b->isChecked(), b->isEnabled()}; };
  actmap::RunControls c;
  c.preproc = box(CheckPreproc);
  c.sliceTime = box(CheckAqTimeCorr);
  c.motion = box(CheckMotionCorr);
  c.spatial = box(CheckSpatialSmoothing);
  c.highpass = box(CheckHighpassFilter);
  c.glm = box(CheckGLM);
  c.tempSmooth = CheckTempSmooth->isChecked();
  c.tempSmoothText = S(fTempSmoothEdit->text());
  // A model estimated on the data as it was before these preprocessing steps would no longer fit
  // it, so it is dropped first.
  if (c.preproc.On() && fProcess)
    fProcess->ClearGLM();
  const actmap::RunPlan plan = actmap::PlanRun(c, *BOLDAttrib::GetInstance(fBoldDomain));
  // These changes are made even if the plan was abandoned, so they have to stay above that test.
  if (plan.uncheckSpatial)
    CheckSpatialSmoothing->setChecked(false);
  if (plan.uncheckHighpass)
    CheckHighpassFilter->setChecked(false);
  if (plan.updateNoiseDisplay && fBoldDomain)
    fBoldDomain->cmUpdateNoiseLevel();
  if (plan.abandoned)
    return;
  if (plan.uncheckTempSmooth)
    CheckTempSmooth->setChecked(false);
  // Shows the width the run really uses, in the usual form: an entry of 4 becomes 4.00.
  if (c.glm.On())
    fTempSmoothEdit->setText(QString::number(plan.fwhm, 'f', 2));
  // The run object frees itself when its worker ends.
  auto *run = new TBOLDProcess(fBoldDomain, fProcess.get(), fPreprocessing.get(), this);
  BOLDThread *thread = run->GetThread();
  // The thread takes at most kMaxSteps steps. They are copied one by one because the plan is a
  // local of this method, whereas the run goes on after it returns.
  const int n = std::min<int>(static_cast<int>(plan.steps.size()), BOLDThread::kMaxSteps);
  for (int k = 0; k < n; ++k)
    thread->steps[k] = plan.steps[static_cast<size_t>(k)];
  thread->stepCount = n;
  thread->temporalSmoothing = plan.smoothing;
  thread->temporalFwhm = plan.fwhm;
  run->Run();
}

// Removes the contrasts, the model and the process object, in that order, and does nothing when
// there is no process. It has to run before ClearDesignObject, because the process points to the
// design.
void TBoldForm::ClearProcess() {
  if (!fProcess)
    return;
  fClearing = true;
  // Goes from the last contrast to the first, so that a deletion does not shift the rows still to
  // come. Each row is made current beforehand because the delete handler takes no row of its own.
  for (int i = fProcess->GetNoOfContrasts() - 1; i >= 0; --i) {
    listContrast->setCurrentRow(i);
    BtnDeleteContrastClick();
  }
  fClearing = false;
  // Done while the window is still attached, so that any notice about the cleared model still
  // reaches obsUpdate and unlocks the controls.
  fProcess->ClearGLM();
  fProcess->getObservable()->detach(this);
  fProcess.reset();
}

// Clears the design before detaching, so that obsUpdate can still react to it by closing the
// matrix and HRF windows and disabling the buttons.
void TBoldForm::ClearDesignObject() {
  if (!fDesign)
    return;
  fDesign->ClearPrevDesign();
  fDesign->getObservable()->detach(this);
  fDesign.reset();
}

void TBoldForm::BtnClearAllClick() {
  ClearProcess();
  ClearDesignObject();
  DeleteStructuralOverlays();
  ClosePanelDropDown();
  PageControlMain->setCurrentIndex(0);
  BtnNext->setEnabled(false);
  EditContrastName->setText(QStringLiteral(" "));
  LabelDesignName->setText(QStringLiteral(" "));
  LabelDesignName1->setText(QStringLiteral(" "));
  // Disabled boxes are left alone: they stand for steps already applied to the series, which a
  // reset of the design does not undo.
  for (QCheckBox *b :
       {CheckAqTimeCorr, CheckMotionCorr, CheckSpatialSmoothing, CheckHighpassFilter, CheckPreproc})
    if (b->isEnabled())
      b->setChecked(false);
  // This triggers DesignListBoxClick, which leaves Next disabled because the current item is no
  // longer selected.
  DesignListBox->clearSelection();
}

void TBoldForm::closeEvent(QCloseEvent *event) {
  // Ignoring the event keeps Qt from closing the dialog. It is merely hidden, so the design, the
  // model and the maps are still there when it is shown again.
  event->ignore();
  hide();
  // A closed window marks no noise on its series; showing it again does.
  ShowNoiseLevel(false);
}

void TBoldForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // The noise is marked only if both boxes are checked: the automatic threshold and the display of
  // the cutoff.
  ShowNoiseLevel(CheckVoxelThresholdOn->isChecked() && CheckThreshold->isChecked());
}

// The flag alone does not change the image; the update call after it does. Without a series there
// is nothing to mark.
void TBoldForm::ShowNoiseLevel(bool show) {
  if (!fBoldDomain)
    return;
  fBoldDomain->setShowNoiseLevel(show);
  fBoldDomain->cmUpdateNoiseLevel();
}

// ---- Reactions

void TBoldForm::FillPanelFromSettings() {
  // A group of fields is filled only while its box is enabled. A disabled box means that the step
  // has already run, and its fields should go on showing what was applied rather than the new
  // design's settings.
  BOLDAttrib *s = BOLDAttrib::GetInstance(fBoldDomain);
  if (CheckAqTimeCorr->isEnabled()) {
    CheckAqTimeCorr->setChecked(s->SliceTimeOn);
    (s->SliceTimeInterleaved ? RadioInterleaved : RadioSequential)->setChecked(true);
    (s->SliceTimeAscending ? RadioAscending : RadioDescending)->setChecked(true);
    (s->SliceTimeOdd ? RadioOdd : RadioEven)->setChecked(true);
    // Whether odd or even slices come first has a meaning only for interleaved acquisition, so the
    // pair is off for sequential.
    RadioOddEven->setEnabled(s->SliceTimeInterleaved);
  }
  if (CheckMotionCorr->isEnabled())
    CheckMotionCorr->setChecked(s->MotionOn);
  if (CheckSpatialSmoothing->isEnabled()) {
    CheckSpatialSmoothing->setChecked(s->SmoothOn);
    fXSmoothEdit->setText(QString::number(s->FwhmX, 'f', 2));
    fYSmoothEdit->setText(QString::number(s->FwhmY, 'f', 2));
    fZSmoothEdit->setText(QString::number(s->FwhmZ, 'f', 2));
    const bool three = s->SpatialSmoothingDim == "3D";
    (three ? Radio3D : Radio2D)->setChecked(true);
    fZSmoothEdit->setEnabled(three);
    UpDownZ->setEnabled(three);
  }
  if (CheckHighpassFilter->isEnabled()) {
    CheckHighpassFilter->setChecked(s->TemporalOn);
    // A wavelength of 128 s shows as 128.0000 with a cutoff of 1 / 128, shown as 0.0078. A value
    // below the minimum, such as 0 from a design without one, is replaced by the default before
    // the division, and the filter is left unchecked.
    if (s->HpWavelength >= s->MinHpWavelength) {
      fWavelengthEdit->setText(QString::number(s->HpWavelength, 'f', 4));
      fCutoffFreqEdit->setText(QString::number(1.0 / s->HpWavelength, 'f', 4));
    } else {
      s->HpWavelength = s->DefaultHpWavelength;
      fWavelengthEdit->setText(QString::number(s->HpWavelength, 'f', 4));
      fCutoffFreqEdit->setText(QString::number(1.0 / s->HpWavelength, 'f', 4));
      CheckHighpassFilter->setChecked(false);
    }
  }
  if (CheckPreproc->isEnabled())
    CheckPreproc->setChecked(s->PreProcOn);
  CheckGLM->setChecked(s->GlmOn);
  BtnNext->setEnabled(true);
  BtnProcess->setEnabled(true);
}

// Locks the controls of the given step and of every step before it, because an earlier step cannot
// be applied any more once a later one has changed the data. Step 2, for example, locks slice
// time, motion and smoothing; step 3 locks the preprocessing box as well.
void TBoldForm::DisableStepControls(int step) {
  std::vector<QWidget *> off;
  if (step >= 0)
    off.insert(off.end(), {CheckAqTimeCorr, RadioInterleaved, RadioSequential, RadioAscending,
                           RadioDescending, RadioOddEven});
  if (step >= 1)
    off.push_back(CheckMotionCorr);
  if (step >= 2)
    off.insert(off.end(), {CheckSpatialSmoothing, Radio2D, Radio3D, fXSmoothEdit, fYSmoothEdit, fZSmoothEdit,
                           UpDownX, UpDownY, UpDownZ});
  if (step >= 3)
    off.insert(off.end(), {CheckPreproc, CheckHighpassFilter, fCutoffFreqEdit, fCutoffFreqUpDown,
                           fWavelengthEdit, fWavelengthUpDown});
  for (QWidget *w : off)
    w->setEnabled(false);
  // Tests for exactly 1, not "at least 1": a later step may have run without motion correction,
  // and then there is no graph to show.
  if (step == 1) {
    BtnViewMotionGraph->setEnabled(true);
    MotionGraphLabel->hide();
  }
}

// The one place where the window reacts to its objects. The source decides the branch and the
// aspect numbers mean something different in each. The worker objects' branches return, while the
// checks for image windows run one after another, since one window may be the matrix, the
// structural and the series at once.
void TBoldForm::obsUpdate(Observable *source, unsigned long long aspects) {
  auto has = [aspects](int n) { return Domain::containsAspect(aspects, n); };
  try {
    if (fDesign && source == fDesign->getObservable()) {
      if (has(0))
        FillPanelFromSettings();
      // Computing the matrix is left to this reaction, so whoever changes the design need only
      // announce it. The finished matrix comes back as aspect 3.
      if (has(1))
        fDesign->CalcDesignMatrix();
      // The contrasts need the process object, which aspect 3 creates; a notice that comes earlier
      // is passed over. The old contrasts are cleared first, so that the rows of the list match
      // the indexes of the process.
      if (has(2) && fProcess) {
        ClearAllContrasts();
        fProcess->SetContrastFromFile();
        for (int i = 0; i < fProcess->GetNoOfContrasts(); ++i)
          listContrast->addItem(Q(fProcess->GetContrastTitle(i)));
        if (fProcess->GetNoOfContrasts() > 0) {
          listContrast->setCurrentRow(0);
          EditContrastName->setText(Q(fProcess->GetContrastName(0)));
          if (fToggles.empty())
            InitContrastGraphics();
          UpdateCGraphics(0);
          BtnDeleteContrast->setEnabled(true);
          EditContrastName->setEnabled(true);
        }
      }
      if (has(3)) {
        // A new matrix makes an earlier model worthless, so an existing process drops it and is
        // kept. Otherwise this is where the process is created and first observed.
        if (fProcess) {
          fProcess->ClearGLM();
        } else {
          fProcess = std::make_unique<CBOLDProcess>(fBoldDomain, fDesign.get());
          fProcess->getObservable()->attach(this);
        }
        ComboDesignFreq->clear();
        // Conditions are counted from 0 in the design but shown from 1, so three conditions appear
        // as X1, X2 and X3.
        for (int k = 0; k < fDesign->GetNoOfConditions(); ++k)
          ComboDesignFreq->addItem(QStringLiteral("X%1").arg(k + 1));
        ComboDesignFreq->setCurrentIndex(0);
        if (fDesignMatrixWin)
          DisplayDesignMatrix(true);
        if (PanelGraph->isVisible())
          DisplayDesignGraphs();
        if (fHrfForm)
          fHrfForm->SetDesignStat(true);
        for (QWidget *w : std::initializer_list<QWidget *>{BtnViewDesign, BtnProcess, BtnViewDesignGraphs,
                                                           BtnAddContrast, BtnNext, CheckGLM})
          w->setEnabled(true);
      }
      // The counterpart of aspect 3: what needs a matrix is disabled and the windows showing the
      // old design are closed.
      if (has(4)) {
        for (QWidget *w : std::initializer_list<QWidget *>{BtnViewDesign, BtnViewDesignGraphs, BtnProcess,
                                                           BtnAddContrast, BtnBeta, BtnNext})
          w->setEnabled(false);
        ComboDesignFreq->clear();
        // The member is emptied and the window unwatched before Delete, so that the closing of the
        // matrix window is not handled a second time by the check further down.
        if (WinDomainInterface *w = std::exchange(fDesignMatrixWin, nullptr)) {
          Unwatch(w);
          w->Delete();
        }
        // The HRF window was given a pointer to the design. Forgetting it here makes the next
        // click on the HRF button build a new window with the current state.
        if (fHrfForm) {
          fHrfForm->close();
          fHrfForm = nullptr;
        }
        // The model estimated on the design goes with it, and its maps.
        if (fProcess)
          fProcess->ClearGLM();
      }
      return;
    }
    // The same split as for the design: one aspect asks for the function to be computed, the other
    // says that there is something to redraw in an open HRF window.
    if (fResponse && source == fResponse->getObservable()) {
      if (has(0))
        fResponse->ComputeResponseFunction(0);
      if (has(1) && fHrfForm)
        fHrfForm->VisualizeHRF();
      return;
    }
    if (fPreprocessing && source == fPreprocessing->getObservable()) {
      // Looks for the highest step reported and stops there, since DisableStepControls locks the
      // earlier ones too. A notice for steps 0 and 2 becomes a single call with 2.
      for (int step = 3; step >= 0; --step)
        if (has(step)) {
          DisableStepControls(step);
          break;
        }
      return;
    }
    if (fProcess && source == fProcess->getObservable()) {
      if (has(0)) {
        // This is the mark that ModelEstimated reads. The settings disabled below went into the
        // model, so they stay fixed for as long as it exists.
        CheckGLM->setEnabled(false);
        BtnBeta->setEnabled(true);
        // The noise marking would lie over the series during the work with the maps, so it is
        // switched off; the handler is called because setChecked does not trigger it.
        CheckThreshold->setChecked(false);
        CheckThresholdClick();
        for (QWidget *w : std::initializer_list<QWidget *>{fThresholdVoxelsEdit, ThresholdVoxelsUpDown,
                                                           CheckVoxelThresholdOn, fTempSmoothEdit,
                                                           fTempSmoothUpDown, CheckTempSmooth})
          w->setEnabled(false);
        BtnNextCpy->setEnabled(true);
        if (fHrfForm)
          fHrfForm->SetGLMstat(true);
        ClosePanelDropDown();
        PageControlMain->setCurrentIndex(2);
        SetThresholdAll(BOLDAttrib::GetInstance(fBoldDomain)->TValueThresholdAll);
      }
      // Undoes, control by control, what aspect 0 did. A control added to one of the two lists
      // belongs in the other as well, or it stays locked or unlocked after the model is cleared.
      if (has(1)) {
        CheckGLM->setEnabled(true);
        BtnBeta->setEnabled(false);
        CheckThreshold->setChecked(true);
        CheckThresholdClick();
        for (QWidget *w : std::initializer_list<QWidget *>{fThresholdVoxelsEdit, ThresholdVoxelsUpDown,
                                                           CheckVoxelThresholdOn, fTempSmoothEdit,
                                                           fTempSmoothUpDown, CheckTempSmooth})
          w->setEnabled(true);
        BtnNextCpy->setEnabled(false);
        if (fHrfForm)
          fHrfForm->SetGLMstat(false);
        // The contrasts page makes no sense without a model, so a user who is on it is taken back
        // to processing; the other pages stay as they are.
        if (PageControlMain->currentIndex() == 2)
          PageControlMain->setCurrentIndex(1);
        fProcess->ClearStat();
      }
      // Reached for every notice from the process, including those handled above; the same aspects
      // are passed on for the reactions to the statistics.
      ProcessStatisticsAspects(aspects);
      return;
    }
    // A window that plays several parts gets each part's reaction.
    if (fDesignMatrixWin && source == fDesignMatrixWin->getObservable() && has(0))
      Unwatch(std::exchange(fDesignMatrixWin, nullptr));
    // Either notice ends the window's part as structural. The BOLD page is told after the
    // detaching, so that it finds the state without it.
    if (fStructural && source == fStructural->getObservable() && (has(0) || has(27))) {
      DetachStructural();
      TellBoldPage();
    }
    if (fBoldDomain && source == fBoldDomain->getObservable() && has(0)) {
      // The member is emptied first, which from then on marks this window as one without a series.
      // It is hidden but not deleted, as its own method is still running; ClearInstances deletes
      // it later.
      WinDomainInterface *closing = std::exchange(fBoldDomain, nullptr);
      Unwatch(closing);
      hide();
      // The analysis of a closed series shows its maps nowhere; those of
      // the others on its structural stay there (a closing series drops
      // its own overlays).
      if (fStructural != closing)
        DeleteStructuralOverlays();
      DetachStructural();
      TellBoldPage();
    }
  } catch (const std::exception &e) {
    // Errors from any of the reactions end here as a message, so that none passes through the
    // object that sent the notice. Reactions after the one that failed are skipped.
    showGeneralMessage(itError, dtOK, "Error", e.what());
  }
}

void TBoldForm::HelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(21, 1); }
