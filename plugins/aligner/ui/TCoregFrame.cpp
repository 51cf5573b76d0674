/*
 * Builds the co-registration page and runs one co-registration task through it. OpenOn places the
 * single page in its mode area, and init binds the pipeline's current InterCoregTask, its two
 * series and the shared TManCoregDomain. Edits in the controls go into that domain, whose
 * notifications come back through obsUpdate and refresh the controls. The automatic run, started
 * with the settings kept in TCoregAttrib, reports back the same way. Verify, Cancel, a closing
 * series and the destructor end the task through FinishTask, which drops the series pointers
 * before it calls the pipeline.
 */
#include "plugins/aligner/ui/TCoregFrame.h"

#include "matrixkit/TMatrixD.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "pixstore/ui/ThumbnailQImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/aligner/CoregPluginInstance.h"
#include "plugins/aligner/TCoregProcess.h"
#include "plugins/aligner/TManCoregDomain.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/geometry/TGeomTransformation.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using aligner::detail::CoregColumn;

TCoregFrame *TCoregFrame::fgInstance = nullptr;
// The step sizes are static, so they outlive the page: a page built later shows the steps last
// used once init has run, not the texts given in BuildManualPanel.
double TCoregFrame::fgDeltaTrans = 1.0;
double TCoregFrame::fgDeltaRot = 1.0;
double TCoregFrame::fgDeltaScale = 0.1;
double TCoregFrame::fgDeltaVtx = 1.0;

namespace {

constexpr int kYes = 6;
constexpr int kBoxWidth = 262;

const char *const kAxisNames[3] = {"RL", "AP", "IS"};
// Indexed by the CoregColumn value, like the edit arrays and the setter table in SetValue, so the
// enumerators have to stay in the order translation, rotation, scale, vertex.
const char *const kColumnNames[4] = {"Trans", "Rot", "Scale", "Vtx"};

int Column(CoregColumn c) { return static_cast<int>(c); }

QLineEdit *NumberEdit(QWidget *parent, const QString &name, const QString &text, bool enabled) {
  auto *e = new QLineEdit(text, parent);
  e->setObjectName(name);
  e->setEnabled(enabled);
  return e;
}

QCheckBox *Check(QWidget *parent, const char *name, const char *caption) {
  auto *c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  return c;
}

QToolButton *Arrow(QWidget *parent, const QString &name, Qt::ArrowType type) {
  auto *b = new QToolButton(parent);
  b->setObjectName(name);
  b->setArrowType(type);
  return b;
}

} // namespace

// The constructor also enters the new page in fgInstance, so a page created directly is the one
// returned here.
TCoregFrame *TCoregFrame::getInstance() {
  if (!fgInstance)
    fgInstance = new TCoregFrame(nullptr);
  return fgInstance;
}

void TCoregFrame::DeleteInstance() { delete fgInstance; }

void TCoregFrame::OpenOn(QWidget *modeArea) {
  if (!modeArea)
    return;
  TCoregFrame *page = getInstance();
  // A scroll area takes ownership of the page through setWidget, while another widget just becomes
  // its parent. Resizing is switched off so that the page keeps the height UpdateFrameSize gives
  // it.
  if (auto *area = qobject_cast<QScrollArea *>(modeArea)) {
    area->setWidgetResizable(false);
    area->setWidget(page);
  } else {
    page->setParent(modeArea);
  }
  page->Show();
  PipeLineController *p = PipeLineController::getInstance();
  // Opening twice must not leave the page registered twice with the pipeline.
  p->detach(page);
  p->attach(page);
  ::Task *task = p->GetCurrentTask();
  // A page that still holds a task keeps it; init would replace fTask without finishing the old
  // one.
  if (task && task->GetTaskDescr() == "InterCoreg" && !page->fTask)
    page->init();
}

// Takes the page out of its mode area without deleting it; fgInstance stays set and the next
// OpenOn shows the same page.
void TCoregFrame::Close() {
  if (!fgInstance)
    return;
  TCoregFrame *page = fgInstance;
  if (PipeLineController *p = PipeLineController::peekInstance())
    p->detach(page);
  page->end();
  // Inside a scroll area the page's parent is the viewport and the area is its grandparent.
  // takeWidget gives the ownership back, otherwise the area would delete the page along with
  // itself.
  if (auto *area =
          qobject_cast<QScrollArea *>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr))
    if (area->widget() == page)
      area->takeWidget();
  // The base class version is named explicitly because TCoregFrame::setParent throws on null.
  page->QFrame::setParent(nullptr);
  page->hide();
}

// Fills in the hooks through which the plugin instance opens, closes and selects this page, or
// empties them when on is false. The hooks capture nothing, so they look up the frames and the
// page at the time of the call.
void TCoregFrame::InstallPage(bool on) {
  CoregPluginInstance::Page &page = CoregPluginInstance::CoregPage();
  if (!on) {
    page = {};
    return;
  }
  // The mode is registered only where the frames have a parent to show it in.
  page.open = [] {
    TInteractionFrames *frames = TInteractionFrames::GetInstance();
    QWidget *area = frames->parentWidget() ? frames->RegisterMode("Coreg") : nullptr;
    if (!area)
      return false;
    frames->SetManCoregDomainIF(TManCoregDomain::GetInstance());
    OpenOn(area);
    return true;
  };
  page.close = [] {
    Close();
    TInteractionFrames *frames = TInteractionFrames::GetInstance();
    frames->ClearMode("Coreg");
    frames->SetManCoregDomainIF(nullptr);
  };
  page.select = [] { TInteractionFrames::GetInstance()->SelectActivePage("Coreg"); };
}

// The base is built without a parent and the parent is set last, so the UpdateFrameSize call here
// cannot resize it. A null parent is skipped since setParent would throw.
TCoregFrame::TCoregFrame(QWidget *parent) : QFrame(nullptr), fCoregDomain(TManCoregDomain::GetInstance()) {
  setObjectName("TCoregFrame");
  setStyleSheet("#TCoregFrame { background: black; }");
  resize(274, 946);
  fCoregDomain->attach(this);
  if (!fgInstance)
    fgInstance = this;

  BuildTaskPanel();
  BuildTextPanel();
  BuildAutoPanel();
  BuildManualPanel();
  BuildVisualPanel();
  BuildButtons();
  UpdateFrameSize();
  if (parent)
    setParent(parent);
}

// The task panel: the series of the co-registration task, reference >> moving.
void TCoregFrame::BuildTaskPanel() {
  fActionsPanel = new QGroupBox("Co-registration task", this);
  fActionsPanel->setObjectName("fActionsPanel");
  fActionsPanel->setGeometry(4, 0, kBoxWidth, 145);
  ScrollBox1 = new QScrollArea(fActionsPanel);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setGeometry(6, 18, 110, 120);
  auto *arrow = new QLabel(">>", fActionsPanel);
  arrow->setGeometry(122, 70, 20, 16);
  ScrollBox2 = new QScrollArea(fActionsPanel);
  ScrollBox2->setObjectName("ScrollBox2");
  ScrollBox2->setGeometry(146, 18, 110, 120);
  for (QScrollArea *box : {ScrollBox1, ScrollBox2}) {
    // The 106 x 116 contents match the 110 x 120 box less 4 pixels, the size AddThumbnail also
    // passes on.
    auto *contents = new QWidget;
    contents->resize(106, 116);
    box->setWidget(contents);
  }
  fActionsPanel->hide();
}

// The background panel and its short help text.
void TCoregFrame::BuildTextPanel() {
  fBgPanel = new QFrame(this);
  fBgPanel->setObjectName("fBgPanel");
  fBgPanel->hide();
  // Hidden and disabled until init has bound a task; disabling the panel disables the three boxes
  // and the buttons inside it as well.
  fBgPanel->setEnabled(false);
  fTextPanel = new QFrame(fBgPanel);
  fTextPanel->setObjectName("fTextPanel");
  auto *text = new QLabel(fTextPanel);
  text->setTextFormat(Qt::RichText);
  text->setText("<u>Co-registration options:</u><br>- Automatic  (click 'Start')<br>- Manual (use 'Manual "
                "transformations')<br><b>Click 'Verify' to accept and proceed</b>");
  text->setGeometry(4, 2, kBoxWidth - 8, 68);
  fTextPanel->resize(kBoxWidth, 72);
}

// Automatic co-registration.
void TCoregFrame::BuildAutoPanel() {
  fAutoPanel = new QGroupBox("Automatic co-registration", fBgPanel);
  fAutoPanel->setObjectName("fAutoPanel");
  fAutoPanel->resize(kBoxWidth, 277);
  fStartAutoBtn = new QPushButton("Start", fAutoPanel);
  fStartAutoBtn->setObjectName("fStartAutoBtn");
  fStartAutoBtn->setGeometry(8, 20, 80, 24);
  fAutoBtn = Arrow(fAutoPanel, "fAutoBtn", Qt::UpArrow);
  fAutoBtn->setGeometry(kBoxWidth - 24, 4, 18, 16);
  auto row = [this](int y, const char *caption, const char *unit) {
    auto *l = new QLabel(caption, fAutoPanel);
    l->setGeometry(8, y, 110, 20);
    auto *u = new QLabel(unit, fAutoPanel);
    u->setGeometry(190, y, 70, 20);
  };
  fSmooth = Check(fAutoPanel, "fSmooth", "Smooth volumes");
  fExpand = Check(fAutoPanel, "fExpand", "Expand grid");
  fSubSample = Check(fAutoPanel, "fSubSample", "Sub-sample");
  fSmoothHist = Check(fAutoPanel, "fSmoothHist", "Smooth histogram");
  fBETBtn = Check(fAutoPanel, "fBETBtn", "Brain extraction");
  row(52, "Voxel size", "mm");
  // The setting edits start disabled. CheckInputIsInt and CheckInputIsDouble skip disabled edits,
  // so texts written by ShowSetting raise no message box.
  fVoxelSizeBox = NumberEdit(fAutoPanel, "fVoxelSizeBox", "3", false);
  fVoxelSizeBox->setGeometry(120, 52, 64, 20);
  fSmooth->setGeometry(8, 78, 110, 20);
  fSmoothWidth = NumberEdit(fAutoPanel, "fSmoothWidth", "1.2", false);
  fSmoothWidth->setGeometry(120, 78, 64, 20);
  (new QLabel("voxel width", fAutoPanel))->setGeometry(190, 78, 70, 20);
  fExpand->setGeometry(8, 104, 110, 20);
  fExpandFactor = NumberEdit(fAutoPanel, "fExpandFactor", "1.2", false);
  fExpandFactor->setGeometry(120, 104, 64, 20);
  (new QLabel("> 1.0", fAutoPanel))->setGeometry(190, 104, 70, 20);
  fSubSample->setGeometry(8, 130, 110, 20);
  fNSamples = NumberEdit(fAutoPanel, "fNSamples", "3", false);
  fNSamples->setGeometry(120, 130, 64, 20);
  (new QLabel("levels", fAutoPanel))->setGeometry(190, 130, 70, 20);
  row(156, "Histogram", "bins");
  fNHistogramBins = NumberEdit(fAutoPanel, "fNHistogramBins", "32", false);
  fNHistogramBins->setGeometry(120, 156, 64, 20);
  fSmoothHist->setGeometry(8, 182, 150, 20);
  fBETBtn->setGeometry(8, 208, 150, 20);
  for (QCheckBox *c : {fSmooth, fExpand, fSubSample, fSmoothHist})
    c->setEnabled(false);
  connect(fStartAutoBtn, &QPushButton::clicked, this, [this] { fStartAutoBtnClick(); });
  connect(fAutoBtn, &QToolButton::clicked, this, [this] { fAutoBtnClick(); });
  for (QLineEdit *e : {fNSamples, fNHistogramBins})
    connect(e, &QLineEdit::textChanged, this, [this, e] { CheckInputIsInt(e); });
  for (QLineEdit *e : {fVoxelSizeBox, fExpandFactor, fSmoothWidth})
    connect(e, &QLineEdit::textChanged, this, [this, e] { CheckInputIsDouble(e); });
}

// Manual transformations.
void TCoregFrame::BuildManualPanel() {
  fManualParamsBox = new QGroupBox("Manual transformations", fBgPanel);
  fManualParamsBox->setObjectName("fManualParamsBox");
  fManualParamsBox->resize(kBoxWidth, 205);
  fManualBtn = Arrow(fManualParamsBox, "fManualBtn", Qt::UpArrow);
  fManualBtn->setGeometry(kBoxWidth - 24, 4, 18, 16);
  connect(fManualBtn, &QToolButton::clicked, this, [this] { fManualBtnClick(); });
  const char *const headers[5] = {"Axis", "Transl\r\n[mm]", "Rot\r\n[deg]", "Scale", "Vertex\r\n[mm]"};
  for (int h = 0; h < 5; ++h)
    (new QLabel(QString(headers[h]).replace("\r\n", "\n"), fManualParamsBox))
        ->setGeometry(4 + h * 52, 18, 50, 28);
  const char *const axisCaptions[3] = {"R -> L", "A -> P", "I -> S"};
  const char *const axisColours[3] = {"red", "green", "blue"};
  for (int a = 0; a < 3; ++a) {
    auto *panel = new QFrame(fManualParamsBox);
    panel->setObjectName(QString("f%1ManualPanel").arg(kAxisNames[a]));
    panel->setStyleSheet(QString("background: %1;").arg(axisColours[a]));
    panel->setGeometry(2, 48 + a * 30, kBoxWidth - 4, 28);
    (new QLabel(axisCaptions[a], panel))->setGeometry(2, 4, 46, 20);
    for (int c = 0; c < 4; ++c) {
      const auto col = static_cast<CoregColumn>(c);
      // Names are built from axis and column, for example fAPRotEdit with fAPRotSpinUp and
      // fAPRotSpinDown. The two 10 pixel arrows share the 20 pixel height of the edit; column 1
      // starts at x = 102 and its arrows at 141.
      QLineEdit *e = NumberEdit(panel, QString("f%1%2Edit").arg(kAxisNames[a], kColumnNames[c]), "0.0", true);
      e->setGeometry(50 + c * 52, 4, 38, 20);
      fParamEdits[static_cast<size_t>(c)][static_cast<size_t>(a)] = e;
      // A parameter is taken over on Return, not while typing. Column and axis are captured by
      // value because the loop variables are gone when the signal arrives.
      connect(e, &QLineEdit::returnPressed, this, [this, col, a] { ParamEnter(col, a); });
      QToolButton *up = Arrow(panel, QString("f%1%2SpinUp").arg(kAxisNames[a], kColumnNames[c]), Qt::UpArrow);
      QToolButton *down =
          Arrow(panel, QString("f%1%2SpinDown").arg(kAxisNames[a], kColumnNames[c]), Qt::DownArrow);
      up->setGeometry(89 + c * 52, 4, 12, 10);
      down->setGeometry(89 + c * 52, 14, 12, 10);
      connect(up, &QToolButton::clicked, this, [this, col, a] { ParamSpin(col, a, true); });
      connect(down, &QToolButton::clicked, this, [this, col, a] { ParamSpin(col, a, false); });
    }
  }
  (new QLabel("Incr/\ndecr", fManualParamsBox))->setGeometry(4, 140, 46, 28);
  const char *const steps[4] = {"1", "1", "0.1", "1"};
  for (int c = 0; c < 4; ++c) {
    const auto col = static_cast<CoregColumn>(c);
    QLineEdit *e = NumberEdit(fManualParamsBox, QString("fDelta%1Edit").arg(kColumnNames[c]), steps[c], true);
    e->setGeometry(52 + c * 52, 142, 38, 20);
    fStepEdits[static_cast<size_t>(c)] = e;
    connect(e, &QLineEdit::returnPressed, this, [this, col] { StepEnter(col); });
    QToolButton *up = Arrow(fManualParamsBox, QString("fDelta%1SpinUp").arg(kColumnNames[c]), Qt::UpArrow);
    QToolButton *down =
        Arrow(fManualParamsBox, QString("fDelta%1SpinDown").arg(kColumnNames[c]), Qt::DownArrow);
    up->setGeometry(91 + c * 52, 142, 12, 10);
    down->setGeometry(91 + c * 52, 152, 12, 10);
    connect(up, &QToolButton::clicked, this, [this, col] { StepSpin(col, true); });
    connect(down, &QToolButton::clicked, this, [this, col] { StepSpin(col, false); });
    auto *reset = new QPushButton("Reset", fManualParamsBox);
    reset->setObjectName(QString("fReset%1Btn").arg(kColumnNames[c]));
    reset->setGeometry(52 + c * 52, 170, 50, 24);
    connect(reset, &QPushButton::clicked, this, [this, col] { ResetColumn(col); });
  }
}

// Visualization options.
void TCoregFrame::BuildVisualPanel() {
  fVisualBox = new QGroupBox("Visualization options", fBgPanel);
  fVisualBox->setObjectName("fVisualBox");
  fVisualBox->resize(kBoxWidth, 193);
  fVisualBtn = Arrow(fVisualBox, "fVisualBtn", Qt::UpArrow);
  fVisualBtn->setGeometry(kBoxWidth - 24, 4, 18, 16);
  connect(fVisualBtn, &QToolButton::clicked, this, [this] { fVisualBtnClick(); });
  (new QLabel("Opacity:", fVisualBox))->setGeometry(8, 24, 60, 18);
  fOpacityValueLabel = new QLabel("50%", fVisualBox);
  fOpacityValueLabel->setObjectName("fOpacityValueLabel");
  fOpacityValueLabel->setGeometry(70, 24, 40, 18);
  (new QLabel("0%", fVisualBox))->setGeometry(8, 62, 30, 16);
  (new QLabel("100%", fVisualBox))->setGeometry(220, 62, 40, 16);
  fOpacityTrackbar = new QSlider(Qt::Horizontal, fVisualBox);
  fOpacityTrackbar->setObjectName("fOpacityTrackbar");
  fOpacityTrackbar->setRange(0, 100);
  // Set before the connections below are made, so building the panel does not write an opacity
  // into the domain.
  fOpacityTrackbar->setValue(50);
  fOpacityTrackbar->setTickInterval(5);
  fOpacityTrackbar->setTickPosition(QSlider::TicksBelow);
  fOpacityTrackbar->setGeometry(8, 42, 246, 20);
  // Slider position 50 is sent as 0.5. While UpdateVisualControls copies the domain's state into
  // the controls, fUpdatingVisual makes this handler return, so the value is not sent back.
  auto opacity = [this] {
    if (fUpdatingVisual)
      return;
    fCoregDomain->SetOpacity(static_cast<float>(fOpacityTrackbar->value() * 0.01));
    fOpacityValueLabel->setText(QString("%1%").arg(fOpacityTrackbar->value()));
  };
  connect(fOpacityTrackbar, &QSlider::valueChanged, this, opacity);
  connect(fOpacityTrackbar, &QSlider::sliderReleased, this, opacity);
  (new QLabel("Active palette:", fVisualBox))->setGeometry(8, 82, 90, 20);
  fActivePaletteCombo = new QComboBox(fVisualBox);
  fActivePaletteCombo->setObjectName("fActivePaletteCombo");
  fActivePaletteCombo->addItems(
      {"Hot", "Perfusion", "Bone", "Red", "Blue", "Green", "Yellow", "Flow", "Grey", "Segment"});
  fActivePaletteCombo->setGeometry(100, 82, 150, 20);
  connect(fActivePaletteCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
    if (!fUpdatingVisual)
      fCoregDomain->SetPaletteIndex(i);
  });
  fCheckerBoardCheck = Check(fVisualBox, "fCheckerBoardCheck", "Overlay as checker board (F6)");
  fCheckerBoardCheck->setGeometry(8, 106, 240, 20);
  fCheckerBoardLabel = new QLabel("Number of squares:", fVisualBox);
  fCheckerBoardLabel->setObjectName("fCheckerBoardLabel");
  fCheckerBoardLabel->setGeometry(24, 128, 110, 20);
  fCheckerBoardCombo = new QComboBox(fVisualBox);
  fCheckerBoardCombo->setObjectName("fCheckerBoardCombo");
  fCheckerBoardCombo->addItems({"2 x 2", "4 x 4", "8 x 8", "16 x 16", "32 x 32", "64 x 64", "128 x 128"});
  fCheckerBoardCombo->setGeometry(136, 128, 110, 20);
  fCheckerBoardLabel->setEnabled(false);
  fCheckerBoardCombo->setEnabled(false);
  // clicked fires for the user and not for setChecked, so obsUpdate can set this box, the hide box
  // and the preview box without calling the domain again.
  connect(fCheckerBoardCheck, &QCheckBox::clicked, this, [this](bool on) {
    fCoregDomain->SetCheckerBoard(on);
    fCheckerBoardLabel->setEnabled(on);
    fCheckerBoardCombo->setEnabled(on);
  });
  // Index 0 is 2 x 2 and stands for resolution 1, so index 2, 8 x 8, is sent as 3.
  connect(fCheckerBoardCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
    if (!fUpdatingVisual)
      fCoregDomain->SetCheckerBoardResolution(i + 1);
  });
  fHideCheck = Check(fVisualBox, "fHideCheck", "Hide overlay (F7)");
  fHideCheck->setGeometry(8, 150, 240, 20);
  connect(fHideCheck, &QCheckBox::clicked, this, [this](bool on) { fCoregDomain->SetHidden(on); });
  fPreviewCheck = Check(fVisualBox, "fPreviewCheck", "Preview transformation (F8)");
  fPreviewCheck->setGeometry(8, 170, 240, 20);
  fPreviewCheck->setChecked(true);
  connect(fPreviewCheck, &QCheckBox::clicked, this, [this](bool on) {
    fCoregDomain->SetPreview(on);
    fCoregDomain->Preview();
  });
}

// Help, Cancel and Verify.
void TCoregFrame::BuildButtons() {
  fHelpBtn = new QPushButton("Help", fBgPanel);
  fHelpBtn->setObjectName("fHelpBtn");
  fCancelBtn = new QPushButton("Cancel", fBgPanel);
  fCancelBtn->setObjectName("fCancelBtn");
  fVerifyBtn = new QPushButton("Verify", fBgPanel);
  fVerifyBtn->setObjectName("fVerifyBtn");
  connect(fHelpBtn, &QPushButton::clicked, this, [this] { fHelpActionExecute(); });
  connect(fCancelBtn, &QPushButton::clicked, this, [this] { fCancelBtnClick(); });
  connect(fVerifyBtn, &QPushButton::clicked, this, [this] { fVerifyBtnClick(); });
}

// The order matters: FinishTask needs the task and the series, the detach calls need their
// subjects alive, and the domain is deleted after that. FinishTask(false) does not ask for a next
// task. peekInstance may return null, and then there is no pipeline to detach from.
TCoregFrame::~TCoregFrame() {
  FinishTask(false);
  if (PipeLineController *p = PipeLineController::peekInstance())
    p->detach(this);
  fCoregDomain->detach(this);
  Detach();
  delete fSrcThumbnail;
  delete fRefThumbnail;
  TManCoregDomain::DeleteInstance();
  if (fgInstance == this)
    fgInstance = nullptr;
}

// Accepts a widget only; null fails the cast too and throws, which is why Close goes through
// QFrame.
void TCoregFrame::setParent(QObject *parent) {
  auto *w = qobject_cast<QWidget *>(parent);
  if (!w)
    throw plat::Exception("TCoregFrame::setParent(): Improper parent.");
  QFrame::setParent(w);
}

void TCoregFrame::setParentMargins(short left, short widthReduction, short top, short heightReduction) {
  fLeft = left;
  fWidthReduction = widthReduction;
  fTop = top;
  fHeightReduction = heightReduction;
}

// The reductions are subtracted in full and have to cover both margins: with fLeft 4 and
// fWidthReduction 8, a 300 pixel wide parent gives x = 4 and width 292.
void TCoregFrame::resizeToParent() {
  QWidget *p = parentWidget();
  if (!p)
    throw plat::Exception("TCoregFrame::resizeToParent(): Missing parent.");
  setGeometry(fLeft, fTop, p->width() - fWidthReduction, p->height() - fHeightReduction);
}

void TCoregFrame::Show() {
  if (!parentWidget())
    throw plat::Exception("TCoregFrame::Show(): Missing parent.");
  show();
}

// ---- layout

void TCoregFrame::UpdateFrameSize() {
  fBgPanel->move(4, fActionsPanel->height() + 6);
  fTextPanel->move(0, 0);
  // QRect::bottom() is y + height - 1, hence the + 1. Unfolded, the text panel's 72 pixels put the
  // automatic box at 72, the manual box at 349, the visual box at 554 and the buttons at 753.
  fAutoPanel->move(0, fTextPanel->geometry().bottom() + 1);
  fManualParamsBox->move(0, fAutoPanel->geometry().bottom() + 1);
  fVisualBox->move(0, fManualParamsBox->geometry().bottom() + 1);
  const int top = fVisualBox->geometry().bottom() + 1 + 6;
  fHelpBtn->setGeometry(4, top, 80, 25);
  fCancelBtn->setGeometry(92, top, 80, 25);
  fVerifyBtn->setGeometry(180, top, 80, 25);
  const int bottom = top + 25;
  fBgPanel->resize(kBoxWidth, bottom + 3);
  // The page and its parent grow but do not shrink here; folding a box leaves their height as it
  // is. Unfolded, 151 + 778 + 3 = 932 fits in the initial 946.
  resize(width(), std::max(height(), fBgPanel->y() + bottom + 3));
  if (QWidget *p = parentWidget()) {
    p->resize(p->width(), std::max(p->height(), fBgPanel->y() + bottom + 3));
    p->update();
  }
}

void TCoregFrame::ShowBgPanel() {
  fBgPanel->setEnabled(true);
  fBgPanel->show();
  UpdateFrameSize();
}

void TCoregFrame::HideBgPanel() {
  fBgPanel->setEnabled(false);
  UpdateFrameSize();
}

// 50 pixels keep the Start button, which ends at y = 44, within the folded box; the other two
// boxes fold to 25, little more than their title.
void TCoregFrame::MinimizeAutoPanel() {
  fAutoPanel->resize(kBoxWidth, 50);
  fAutoBtn->setArrowType(Qt::DownArrow);
}

void TCoregFrame::MaximizeAutoPanel() {
  fAutoPanel->resize(kBoxWidth, 277);
  fAutoBtn->setArrowType(Qt::UpArrow);
}

void TCoregFrame::MinimizeManualBox() {
  fManualParamsBox->resize(kBoxWidth, 25);
  fManualBtn->setArrowType(Qt::DownArrow);
}

void TCoregFrame::MaximizeManualBox() {
  fManualParamsBox->resize(kBoxWidth, 205);
  fManualBtn->setArrowType(Qt::UpArrow);
}

void TCoregFrame::MinimizeVisualBox() {
  fVisualBox->resize(kBoxWidth, 25);
  fVisualBtn->setArrowType(Qt::DownArrow);
  TCoregAttrib::GetInstance()->SetVisualBoxState(TCoregAttrib::eCollapsed);
}

void TCoregFrame::MaximizeVisualBox() {
  fVisualBox->resize(kBoxWidth, 193);
  fVisualBtn->setArrowType(Qt::UpArrow);
  TCoregAttrib::GetInstance()->SetVisualBoxState(TCoregAttrib::eExpanded);
}

void TCoregFrame::fAutoBtnClick() {
  // The height is the fold state: 50 folded and 277 unfolded, with 249 as a limit between them.
  if (fAutoPanel->height() > 249)
    MinimizeAutoPanel();
  else
    MaximizeAutoPanel();
  UpdateFrameSize();
}

void TCoregFrame::fManualBtnClick() {
  if (fManualParamsBox->height() == 25)
    MaximizeManualBox();
  else
    MinimizeManualBox();
  UpdateFrameSize();
}

void TCoregFrame::fVisualBtnClick() {
  if (fVisualBox->height() == 25)
    MaximizeVisualBox();
  else
    MinimizeVisualBox();
  UpdateFrameSize();
}

void TCoregFrame::UpdateMagneticTransformation() { fCoregDomain->UpdateMgnTrf(); }

void TCoregFrame::PreviewTransformation() {
  fCoregDomain->UpdateMgnTrf();
  fCoregDomain->Preview();
  fCoregDomain->UpdateAutomaticRegistrationParams();
}

double TCoregFrame::GetAngleInRange(double &angle) {
  angle = aligner::detail::AngleInRange(angle);
  return angle;
}

void TCoregFrame::fHelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 96); }

// ---- the task

void TCoregFrame::LoadSettingsIntoControls() {
  const TCoregAttrib *a = TCoregAttrib::GetInstance();
  fSmooth->setChecked(a->fSmoothVolumes);
  fExpand->setChecked(a->fExpandGrid);
  fSmoothHist->setChecked(a->fSmoothHistogram);
  fSubSample->setChecked(a->fSubSample);
  fBETBtn->setChecked(a->fBrainExtraction);
  using F = aligner::detail::CoregSettingField;
  for (F field : {F::ExpandFactor, F::VoxelSize, F::SmoothWidth, F::Levels, F::Bins})
    ShowSetting(field);
}

// Writes one stored setting into its edit. LoadSettingsIntoControls uses it to fill the panel,
// SettingsOK to put back a rejected input.
void TCoregFrame::ShowSetting(aligner::detail::CoregSettingField field) {
  const TCoregAttrib *a = TCoregAttrib::GetInstance();
  using F = aligner::detail::CoregSettingField;
  switch (field) {
  case F::VoxelSize:
    fVoxelSizeBox->setText(QString::fromStdString(aligner::detail::ShortestText(a->fVoxelSize)));
    break;
  case F::ExpandFactor:
    fExpandFactor->setText(QString::fromStdString(aligner::detail::ShortestText(a->fExpandFactor)));
    break;
  case F::SmoothWidth:
    fSmoothWidth->setText(QString::fromStdString(aligner::detail::ShortestText(a->fSmoothWidth)));
    break;
  case F::Levels:
    fNSamples->setText(QString::number(a->fSubSampleLevels));
    break;
  case F::Bins:
    fNHistogramBins->setText(QString::number(a->fHistogramBins));
    break;
  }
}

// Leaves the boxes folded, the panel disabled and the task panel hidden; init shows both panels
// again once the domain has accepted the task.
void TCoregFrame::initControls() {
  UpdateManParamCtrls();
  fTransZeroTol = fRotZeroTol = fVtxZeroTol = 0.0001;
  MinimizeAutoPanel();
  MinimizeManualBox();
  MinimizeVisualBox();
  fBgPanel->setEnabled(false);
  UpdateFrameSize();
  fActionsPanel->hide();
  UpdateFrameSize();
}

// Binds the page to the pipeline's current task; if that is not an InterCoregTask, nothing
// changes.
void TCoregFrame::init() {
  PipeLineController *p = PipeLineController::getInstance();
  auto *task = dynamic_cast<InterCoregTask *>(p->GetCurrentTask());
  if (!task)
    return;
  fTask = task;
  fRefDomainIF = task->GetRefDomain();
  fSrcDomainIF = task->GetSrcDomain();
  // A series may lack a domain or an observable. Where both exist, the notifications tell the page
  // that the series closes.
  for (WinDomainInterface *d : {fRefDomainIF, fSrcDomainIF})
    if (d && d->getObservable())
      d->getObservable()->attach(this);
  AddThumbnail(fRefDomainIF, 1);
  AddThumbnail(fSrcDomainIF, 0);
  UpdateFrameSize();
  LoadSettingsIntoControls();
  initControls();
  if (parentWidget())
    resizeToParent();
  // The domain may refuse the task, which shows in GetTask still differing. The source is then
  // told of the cancellation and RestoreCoregMatrix runs before FinishTask clears fTask and the
  // series pointers.
  fCoregDomain->Reset(fTask);
  if (fCoregDomain->GetTask() != fTask) { // another patient's series, refused
    if (fSrcDomainIF)
      fSrcDomainIF->notifyCoregCancelled();
    fTask->RestoreCoregMatrix();
    FinishTask(true);
    return;
  }
  fCoregDomain->Preview();
  fActionsPanel->show();
  fBgPanel->setEnabled(true);
  fBgPanel->show();
  // Until this is set, obsUpdate ignores notifications from the series.
  fBgShown = true;
  UpdateFrameSize();
}

// Works with either pointer null, as after obsUpdate has dropped a closing series or FinishTask
// has cleared both.
void TCoregFrame::Detach() {
  for (WinDomainInterface *d : {fRefDomainIF, fSrcDomainIF})
    if (d && d->getObservable())
      d->getObservable()->detach(this);
}

// The common end of a task, whatever ended it. Without a task it returns at once, so a second
// call, for instance from the destructor, does nothing.
void TCoregFrame::FinishTask(bool startNext) {
  if (!fTask)
    return;
  fTask->MergeMultiDimDomains();
  if (fRefDomainIF) {
    fRefDomainIF->deleteOverlayLists();
    TInteractionFrames::GetInstance()->SetActiveWinDomain(fRefDomainIF);
  }
  // Detach reads the series pointers, so it has to come before they are cleared.
  Detach();
  delete fSrcThumbnail;
  delete fRefThumbnail;
  fSrcThumbnail = fRefThumbnail = nullptr;
  // The page lets go of the task before calling the pipeline, so notifications sent from there
  // meet a page without a task, and a new init can bind the next one.
  fTask = nullptr;
  fAutoRunning = false;
  fRefDomainIF = fSrcDomainIF = nullptr;
  if (PipeLineController *p = PipeLineController::peekInstance())
    p->FinishTask(startNext);
}

void TCoregFrame::end() { fCoregDomain->End(); }

void TCoregFrame::AddThumbnail(WinDomainInterface *series, int isReference) {
  if (!series)
    return;
  const QString name = QString::fromStdString(series->getContainerName());
  // A series without images gets no thumbnail.
  const QImage bitmap = SeriesThumbnailImage(series);
  if (bitmap.isNull())
    return;
  // slot is a reference to the member, so the delete and the new form act on fRefThumbnail or
  // fSrcThumbnail itself. The reference goes into the right-hand box and the source into the
  // left-hand one.
  TThumbnailForm *&slot = isReference ? fRefThumbnail : fSrcThumbnail;
  QScrollArea *box = isReference ? ScrollBox2 : ScrollBox1;
  delete slot;
  slot = new TThumbnailForm(nullptr, nullptr);
  slot->SetThumbSize(box->height() - 4, box->width() - 4);
  slot->show();
  int col = 0, row = 0;
  slot->GenerateThumbnail(box->widget(), bitmap, name, col, row);
}

// ---- automatic run, verify, cancel

bool TCoregFrame::SettingsOK() {
  const aligner::detail::CoregSettingsTexts texts{
      fVoxelSizeBox->text().toStdString(), fExpandFactor->text().toStdString(),
      fSmoothWidth->text().toStdString(), fNSamples->text().toStdString(),
      fNHistogramBins->text().toStdString()};
  const auto failures = aligner::detail::CheckCoregSettings(texts);
  // A rejected field gets its stored setting back after the message. The result is false even so,
  // and Start has to be clicked again.
  for (const aligner::detail::CoregSettingFailure &f : failures) {
    showGeneralMessage(itWarning, dtOK, f.message, "");
    for (aligner::detail::CoregSettingField field : f.writeBack)
      ShowSetting(field);
  }
  return failures.empty();
}

void TCoregFrame::fStartAutoBtnClick() {
  if (!SettingsOK())
    return;
  // SettingsOK has accepted the texts, so they are now copied into the shared settings. This
  // precedes the run, whose constructor is given the task and the series but no settings.
  TCoregAttrib *a = TCoregAttrib::GetInstance();
  a->fSmoothVolumes = fSmooth->isChecked();
  a->fExpandGrid = fExpand->isChecked();
  a->fSmoothHistogram = fSmoothHist->isChecked();
  a->fSubSample = fSubSample->isChecked();
  aligner::detail::ParseDouble(fExpandFactor->text().toStdString(), a->fExpandFactor);
  aligner::detail::ParseDouble(fVoxelSizeBox->text().toStdString(), a->fVoxelSize);
  aligner::detail::ParseDouble(fSmoothWidth->text().toStdString(), a->fSmoothWidth);
  int levels = a->fSubSampleLevels, bins = a->fHistogramBins;
  aligner::detail::ParseInt(fNSamples->text().toStdString(), levels);
  aligner::detail::ParseInt(fNHistogramBins->text().toStdString(), bins);
  a->fSubSampleLevels = levels;
  a->fHistogramBins = bins;
  a->fBrainExtraction = fBETBtn->isChecked();
  a->SetRegistrationType(TCoregAttrib::eRigidBody);
  // Locks the page during the run; obsUpdate unlocks it through ShowBgPanel.
  fBgPanel->setEnabled(false);
  UpdateFrameSize();
  MinimizeAutoPanel();
  UpdateFrameSize();
  // The run frees itself when it ends; its result reaches the page as aspect 17,
  // and its end, failed or not, as the pipeline's aspect 8.
  fAutoRunning = true;
  // fAutoRunning is already set here, so an end reported while Run is still executing is
  // recognised too.
  auto *process = new TCoregProcess(fTask, fRefDomainIF, fSrcDomainIF, false);
  process->Run();
}

void TCoregFrame::fVerifyBtnClick() {
  if (!fTask || !fSrcDomainIF)
    return;
  if (showGeneralMessage(itInformation, dtYesNo,
                         "The geometry of the overlay data will now be updated. Would you like to proceed?",
                         "") != kYes)
    return;
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  VLMPluginInstanceInterface *db = nullptr;
  bool save = false;
  // Saving is offered if the series can be saved, a host exists and it knows the plugin. db is
  // assigned inside the condition and stays null when an earlier test fails; save can be true only
  // with db set.
  if (fSrcDomainIF->canSaveDicom() && host && (db = host->getPlugin("Studybase")))
    save =
        showGeneralMessage(itInformation, dtYesNo,
                           "Do you want to also save the co-registration information in the image file "
                           "headers?\n\nThis will allow you to retrieve and use the applied transformation "
                           "when re-loading the datasets in a later Velmorane session.",
                           "") == kYes;
  fBgPanel->setEnabled(false);
  UpdateFrameSize();
  fActionsPanel->hide();
  // The domain's transformation, if there is one, is handed to the task; otherwise the task keeps
  // what it had.
  if (TGeomTransformation *t = fCoregDomain->GetMgnTransformation())
    fTask->SetMgnTrf(*t);
  WinDomainInterface *src = fSrcDomainIF, *ref = fRefDomainIF;
  if (TGeomTransformation *t = fTask->GetMgnTrf()) {
    // The matrix goes row by row into a flat array: element (2, 3) becomes values[4 * 2 + 3] =
    // values[11].
    const TMatrixD m = t->GetMatrix();
    float values[16];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        values[4 * i + j] = static_cast<float>(m(i, j));
    // applyCoregTransformation takes no arguments, so the matrix and the reference are handed to
    // the source beforehand.
    src->setCoregTrfMatrix(values);
    src->setRefWinDomainIF(ref);
    src->setRefSeriesInsUID(ref ? ref->getRefSeriesInsUID() : std::string());
    src->applyCoregTransformation();
  }
  fTask->MergeMultiDimDomains();
  if (save && db) {
    host->setCurrentDomainIF(src);
    db->performAction(6);
  }
  src->notifyCoregFinished();
  FinishTask(true);
}

// Cancelling undoes instead of applying: the source is told, RestoreCoregMatrix runs on the task,
// and the pipeline is asked for the next task.
void TCoregFrame::fCancelBtnClick() {
  if (!fTask)
    return;
  if (showGeneralMessage(itInformation, dtYesNo, "Do you want to discard this co-registration task?", "") !=
      kYes)
    return;
  fBgPanel->setEnabled(false);
  UpdateFrameSize();
  fActionsPanel->hide();
  if (fSrcDomainIF)
    fSrcDomainIF->notifyCoregCancelled();
  fTask->RestoreCoregMatrix();
  FinishTask(true);
}

// ---- manual transformations

double &TCoregFrame::Step(CoregColumn c) {
  switch (c) {
  case CoregColumn::Translation:
    return fgDeltaTrans;
  case CoregColumn::Rotation:
    return fgDeltaRot;
  case CoregColumn::Scale:
    return fgDeltaScale;
  default:
    return fgDeltaVtx;
  }
}

QLineEdit *TCoregFrame::Edit(CoregColumn c, int axis) const {
  return fParamEdits[static_cast<size_t>(Column(c))][static_cast<size_t>(axis)];
}

QLineEdit *TCoregFrame::StepEdit(CoregColumn c) const { return fStepEdits[static_cast<size_t>(Column(c))]; }

int TCoregFrame::Digits(CoregColumn c) const {
  switch (c) {
  case CoregColumn::Translation:
    return fTransDigits;
  case CoregColumn::Rotation:
    return fRotDigits;
  case CoregColumn::Scale:
    return fScaleDigits;
  default:
    return fVtxDigits;
  }
}

// Translation and vertex are kept in pixels and shown in millimetres: 6 pixels of 0.5 mm read as
// 3. Rotation, in degrees, and scale pass through unchanged.
double TCoregFrame::StoredValue(CoregColumn c, int axis) const {
  const TManCoregDomain &d = *fCoregDomain;
  const double pd = d.GetPixelDimension();
  switch (c) {
  case CoregColumn::Translation: {
    const double v[3] = {d.GetTranslationRL(), d.GetTranslationAP(), d.GetTranslationIS()};
    return v[axis] * pd;
  }
  case CoregColumn::Rotation: {
    const double v[3] = {d.GetRotationRL(), d.GetRotationAP(), d.GetRotationIS()};
    return v[axis];
  }
  case CoregColumn::Scale: {
    const double v[3] = {d.GetScaleRL(), d.GetScaleAP(), d.GetScaleIS()};
    return v[axis];
  }
  default: {
    const double v[3] = {d.GetVertexRL(), d.GetVertexAP(), d.GetVertexIS()};
    return v[axis] * pd;
  }
  }
}

void TCoregFrame::SetValue(CoregColumn c, int axis, double v) {
  TManCoregDomain &d = *fCoregDomain;
  // Millimetres to the viewer's pixels; an unknown pixel size counts as 1 mm.
  const double pd = d.GetPixelDimension() > 0 ? d.GetPixelDimension() : 1.0;
  using Setter = void (TManCoregDomain::*)(double);
  // Rows follow CoregColumn and columns the axes RL, AP, IS; both indexes are used unchecked, so
  // axis has to be 0, 1 or 2.
  static const Setter setters[4][3] = {
      {&TManCoregDomain::SetTranslationRL, &TManCoregDomain::SetTranslationAP,
       &TManCoregDomain::SetTranslationIS},
      {&TManCoregDomain::SetRotationRL, &TManCoregDomain::SetRotationAP, &TManCoregDomain::SetRotationIS},
      {&TManCoregDomain::SetScaleRL, &TManCoregDomain::SetScaleAP, &TManCoregDomain::SetScaleIS},
      {&TManCoregDomain::SetVertexRL, &TManCoregDomain::SetVertexAP, &TManCoregDomain::SetVertexIS}};
  // The inverse of StoredValue for the two length columns: 3 mm at 0.5 mm per pixel is stored as
  // 6.
  const bool mm = c == CoregColumn::Translation || c == CoregColumn::Vertex;
  (d.*setters[Column(c)][axis])(mm ? v / pd : v);
}

void TCoregFrame::ShowValue(CoregColumn c, int axis, double v) {
  Edit(c, axis)->setText(QString::fromStdString(aligner::detail::FixedText(v, Digits(c))));
}

// Takes over a typed value on Return. Text that is no number is replaced by the stored value
// without a message; otherwise the edit shows what EnterParameter made of the number.
void TCoregFrame::ParamEnter(CoregColumn c, int axis) {
  QLineEdit *e = Edit(c, axis);
  double typed = 0;
  if (!aligner::detail::ParseDouble(e->text().toStdString(), typed)) {
    ShowValue(c, axis, StoredValue(c, axis));
    return;
  }
  const double bound = axis == 0 ? TCoregAttrib::GetInstance()->GetMinScale() : 0.01;
  const double v = aligner::detail::EnterParameter(c, typed, bound);
  // A setter that reports aspect 8, as the translation and scale setters do, makes obsUpdate call
  // UpdateManParamCtrls, which rewrites the twelve parameter edits and the step edits. Text typed
  // into another edit but not entered is lost, and this edit has to be read before the call.
  SetValue(c, axis, v);
  ShowValue(c, axis, v);
  // setText clears the modified flag, so it is set after ShowValue.
  e->setModified(true);
}

void TCoregFrame::ParamSpin(CoregColumn c, int axis, bool up) {
  double current = 0;
  // Starts from the text in the edit, including a number typed but not yet entered, and not from
  // the stored value. What the displayed digits cut off is therefore lost.
  if (!aligner::detail::ParseDouble(Edit(c, axis)->text().toStdString(), current)) {
    showGeneralMessage(itWarning, dtOK, "Input must be double.", "");
    return;
  }
  const double v = aligner::detail::SpinParameter(c, current, Step(c), up);
  SetValue(c, axis, v);
  ShowValue(c, axis, v);
  Edit(c, axis)->setModified(true);
}

void TCoregFrame::StepEnter(CoregColumn c) {
  QLineEdit *e = StepEdit(c);
  double typed = 0;
  if (aligner::detail::ParseDouble(e->text().toStdString(), typed)) {
    Step(c) = aligner::detail::EnterStep(c, typed);
    e->setModified(true);
  }
  // After a valid entry this shows the step EnterStep returned, after an invalid one the step
  // still in force.
  e->setText(QString::fromStdString(aligner::detail::ShortestText(Step(c))));
}

void TCoregFrame::StepSpin(CoregColumn c, bool up) {
  double current = 0;
  if (!aligner::detail::ParseDouble(StepEdit(c)->text().toStdString(), current)) {
    showGeneralMessage(itWarning, dtOK, "Input must be double.", "");
    return;
  }
  if (const std::optional<double> s = aligner::detail::SpinStep(c, current, up)) {
    Step(c) = *s;
    StepEdit(c)->setText(QString::fromStdString(aligner::detail::ShortestText(*s)));
  }
}

void TCoregFrame::ResetColumn(CoregColumn c) {
  switch (c) {
  case CoregColumn::Translation:
    fCoregDomain->ResetTranslations();
    break;
  case CoregColumn::Rotation:
    fCoregDomain->ResetRotations();
    break;
  case CoregColumn::Scale:
    fCoregDomain->ResetScales();
    break;
  default:
    fCoregDomain->ResetVertex();
    break;
  }
  // The values are read back from the domain, so the edits show what it holds after the reset.
  for (int a = 0; a < 3; ++a)
    ShowValue(c, a, StoredValue(c, a));
}

void TCoregFrame::UpdateManParamCtrls() {
  for (int c = 0; c < 4; ++c) {
    const auto col = static_cast<CoregColumn>(c);
    for (int a = 0; a < 3; ++a)
      ShowValue(col, a, StoredValue(col, a));
    StepEdit(col)->setText(QString::fromStdString(aligner::detail::ShortestText(Step(col))));
  }
}

void TCoregFrame::UpdateVisualControls() {
  // Set for the whole copy: the slider and the combo boxes emit their change signals here too, and
  // without the flag a rounded opacity would go back into the domain, 0.256 as 0.26.
  fUpdatingVisual = true;
  fCheckerBoardCheck->setChecked(fCoregDomain->IsCheckerBoard());
  fCheckerBoardLabel->setEnabled(fCoregDomain->IsCheckerBoard());
  fCheckerBoardCombo->setEnabled(fCoregDomain->IsCheckerBoard());
  fCheckerBoardCombo->setCurrentIndex(fCoregDomain->GetCheckerBoardResolution() - 1);
  fHideCheck->setChecked(fCoregDomain->IsHidden());
  // Adding 0.5 before floor rounds to the nearest percent: 0.256 becomes 25.6, then 26.1 and 26,
  // where a plain cast would give 25.
  fOpacityTrackbar->setValue(static_cast<int>(std::floor(fCoregDomain->GetOpacity() * 100 + 0.5)));
  fOpacityValueLabel->setText(QString("%1%").arg(fOpacityTrackbar->value()));
  fActivePaletteCombo->setCurrentIndex(fCoregDomain->GetPaletteIndex());
  fPreviewCheck->setChecked(fCoregDomain->IsPreview());
  fUpdatingVisual = false;
}

void TCoregFrame::CheckInputIsInt(QLineEdit *edit) {
  int v = 0;
  // Runs on text changes, so an empty edit is let through; otherwise clearing it to type a new
  // number would raise the message.
  if (!edit->isEnabled() || edit->text().isEmpty() ||
      aligner::detail::ParseInt(edit->text().toStdString(), v))
    return;
  showGeneralMessage(itWarning, dtOK, "Input must be integer.", "");
}

void TCoregFrame::CheckInputIsDouble(QLineEdit *edit) {
  double v = 0;
  if (!edit->isEnabled() || edit->text().isEmpty() ||
      aligner::detail::ParseDouble(edit->text().toStdString(), v))
    return;
  showGeneralMessage(itWarning, dtOK, "Input must be double.", "");
}

// ---- notifications

void TCoregFrame::obsUpdate(Observable *source, unsigned long long aspects) {
  // Aspect numbers belong to their sender: 8 from the pipeline means the end of a run, 8 from the
  // domain means changed parameters. The source is therefore identified first, and an unknown one
  // is ignored.
  const bool series = (fRefDomainIF && source == fRefDomainIF->getObservable()) ||
                      (fSrcDomainIF && source == fSrcDomainIF->getObservable());
  if (series) {
    if (!fBgShown || !Domain::containsAspect(aspects, 0))
      return;
    // The closing series goes: forget it now, finish the task after this notification.
    source->detach(this);
    // The pointer is cleared so that FinishTask and Detach leave the closing series alone, which
    // is also why the page detaches from it right here.
    if (fRefDomainIF && source == fRefDomainIF->getObservable())
      fRefDomainIF = nullptr;
    else
      fSrcDomainIF = nullptr;
    QPointer<TCoregFrame> self(this);
    InterCoregTask *task = fTask;
    // A zero timer runs from the event loop, after the sender has finished notifying. By then the
    // page may be gone or hold another task; self covers the first and the comparison the second.
    // task is compared and not dereferenced.
    QTimer::singleShot(0, this, [self, task] {
      if (self && self->fTask == task)
        self->FinishTask(true);
    });
    return;
  }
  if (source == PipeLineController::peekInstance()) {
    if (Domain::containsAspect(aspects, 4)) {
      MaximizeManualBox();
      UpdateFrameSize();
    }
    // A run that failed publishes no result: its end alone gives the page back.
    if (Domain::containsAspect(aspects, 8) && fAutoRunning) {
      fAutoRunning = false;
      if (fTask)
        ShowBgPanel();
    }
    return;
  }
  if (source != fCoregDomain)
    return;
  // The chain refreshes for the first match in the order 8, 11, 12, 9, 14 and ignores the rest; 17
  // is tested separately, so it is handled alongside any of them.
  if (Domain::containsAspect(aspects, 8))
    UpdateManParamCtrls();
  else if (Domain::containsAspect(aspects, 11))
    fCheckerBoardCheck->setChecked(fCoregDomain->IsCheckerBoard());
  else if (Domain::containsAspect(aspects, 12))
    fHideCheck->setChecked(fCoregDomain->IsHidden());
  else if (Domain::containsAspect(aspects, 9))
    fPreviewCheck->setChecked(fCoregDomain->IsPreview());
  else if (Domain::containsAspect(aspects, 14))
    UpdateVisualControls();
  // The interactive run's result: the page can be used again.
  if (Domain::containsAspect(aspects, 17) && fTask) {
    // Clearing the flag here lets an aspect 8 that the pipeline sends later pass without effect.
    fAutoRunning = false;
    ShowBgPanel();
  }
}
