/*
 * Builds the vessel analysis window by hand and hands it out through a maker. The constructor
 * first creates the widgets in BuildForm, then lets the shared base connect them to the plugins in
 * Handshake; FormShow does the sizing that depends on the finished frames. Clicks run a method of
 * fTools and then UpdateActions, which a timer also repeats, so the buttons keep up with changes
 * made elsewhere. InstallVesselscopeWindows registers the maker that creates the form, and
 * RemoveVesselscopeWindows clears it.
 */
#include "plugins/vesselscope/ui/TVAIForm.h"

#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/MCAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "plugins/vesselscope/ui/TVAIVolRendFrame.h"
#include "plugins/vesselscope/ui/TVAIWinDomainFrame.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TThumbnailForm.h"
#include "utilities/ui/TUiGlobals.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The margin-free layout lets whatever is added to it fill the panel to its edges. A splitter
// passed as parent takes the panel as its next pane, so the order of calls decides the position.
QFrame *ImagePanel(QWidget *parent, const char *name) {
  auto *p = new QFrame(parent);
  p->setObjectName(name);
  p->setMinimumSize(128, 128);
  p->setAutoFillBackground(true);
  p->setAcceptDrops(true);
  auto *l = new QVBoxLayout(p);
  l->setContentsMargins(0, 0, 0, 0);
  return p;
}

// With an action, the button takes its text, icon, tooltip, enabled and checked state from it, and
// the action's tooltip replaces the hint. The hint therefore shows only on buttons made without an
// action.
QToolButton *Button(QToolBar *bar, const char *name, const QString &hint, QAction *action = nullptr) {
  auto *b = new QToolButton(bar);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setFixedSize(40, 40);
  b->setIconSize(QSize(32, 32));
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  if (action)
    b->setDefaultAction(action);
  bar->addWidget(b);
  return b;
}

// Adding the action to the form lets its shortcut work without a menu entry or button. The default
// empty key sequence means no shortcut.
QAction *Action(QWidget *form, const char *name, const QString &caption, const QKeySequence &keys = {}) {
  auto *a = new QAction(caption, form);
  a->setObjectName(name);
  a->setShortcut(keys);
  form->addAction(a);
  return a;
}

} // namespace

// The panels must exist before Handshake, because the viewers are parented into them. If Handshake
// throws, the destructor below does not run, so Teardown is not reached through it.
TVAIForm::TVAIForm(QWidget *owner, WinDomainInterface *domain, VLMHostInterface *h)
    : TwinForm(owner, domain, h) {
  BuildForm();
  Handshake();
}

// Called here because the child widgets still exist at this point; QWidget's destructor deletes
// them later.
TVAIForm::~TVAIForm() { Teardown(); }

void TVAIForm::BuildForm() {
  setObjectName("VAIForm");
  setWindowTitle("Vessel Architectural Imaging Perfusion Module (beta version)");
  // Until it is maximised at its first show: as designed, within the work area.
  resize(QSize(879, 837).boundedTo(TUiGlobals::WorkArea().size().shrunkBy(TUiGlobals::FrameMargins(this))));

  fRoiAction = Action(this, "fRoiAction", "Measure ROI");
  PixEditAction = Action(this, "PixEditAction", "Lesion segmentation");
  fVoiAction = Action(this, "fVoiAction", "Define VOI", QKeySequence("Ctrl+V"));
  fVoiAction->setEnabled(false); // its update enables it
  ToggleMaskAction = Action(this, "ToggleMaskAction", "Toggle lesion mask", QKeySequence("Ctrl+M"));
  ToggleOvlAction = Action(this, "ToggleOvlAction", "Toggle overlay", QKeySequence("Ctrl+O"));
  ToggleMaskAction->setVisible(false);
  ToggleOvlAction->setVisible(false);
  for (QAction *a : {fRoiAction, PixEditAction, fVoiAction})
    a->setCheckable(true);

  QMenu *file = menuBar()->addMenu("File");
  Exit1 = file->addAction("Exit");
  Exit1->setObjectName("Exit1");
  menuBar()->addMenu("Measure")->addAction(fRoiAction);

  auto *roiBar = addToolBar("RoiToolBar");
  roiBar->setObjectName("RoiToolBar");
  fRoiShapeBtn = Button(roiBar, "fRoiShapeBtn", "Measure pixel stats from selected ROI", fRoiAction);
  auto *interaction = addToolBar("InteractionToolbar");
  interaction->setObjectName("InteractionToolbar");
  PixTraceInteractionToolButton =
      Button(interaction, "PixTraceInteractionToolButton", "Mouse interaction: MPR trace / intensity curves");
  ImgInteractionToolButton =
      Button(interaction, "ImgInteractionToolButton", "Mouse interaction: zoom/pan/intensity");
  ResetToolButton = Button(interaction, "ResetToolButton", "Reset to default view");
  auto *group = new QButtonGroup(this);
  for (QToolButton *b : {PixTraceInteractionToolButton, ImgInteractionToolButton}) {
    b->setCheckable(true);
    group->addButton(b);
  }
  // Sets only the button's state: setChecked emits no clicked signal, so no tool runs at start-up.
  // The group is exclusive by default, so checking one button releases the other.
  PixTraceInteractionToolButton->setChecked(true);
  auto *segmentation = addToolBar("SegmentationToolBar");
  segmentation->setObjectName("SegmentationToolBar");
  ImageVOIButton = Button(segmentation, "ImageVOIButton", "", fVoiAction);
  ImageVOIButton->setContentsMargins(2, 2, 2, 2);
  LesionSegmToolButton = Button(segmentation, "LesionSegmToolButton", "", PixEditAction);

  // The client area scrolls when the window is smaller than its panels.
  auto *scroll = new QScrollArea(this);
  // The panel follows the viewport's size down to its own minimum of 512 by 512; below that the
  // scroll bars appear.
  scroll->setWidgetResizable(true);
  setCentralWidget(scroll);
  BackPanel = new QFrame;
  BackPanel->setObjectName("BackPanel");
  BackPanel->setMinimumSize(512, 512);
  scroll->setWidget(BackPanel);
  auto *row = new QHBoxLayout(BackPanel);
  row->setContentsMargins(3, 3, 3, 3);
  DomainPanel = new QFrame(BackPanel);
  DomainPanel->setObjectName("DomainPanel");
  DomainPanel->setFixedWidth(56);
  DomainPanel->setVisible(false);
  DomainPanel->installEventFilter(this);
  MenuFrameSplitter = new QSplitter(Qt::Horizontal, BackPanel);
  MenuFrameSplitter->setObjectName("MenuFrameSplitter");
  auto *grid = new QSplitter(Qt::Horizontal, MenuFrameSplitter);
  auto *left = new QSplitter(Qt::Vertical, grid);
  auto *right = new QSplitter(Qt::Vertical, grid);
  Panel1 = ImagePanel(left, "Panel1");
  Panel2 = ImagePanel(left, "Panel2");
  // Panel4 comes before Panel3 on purpose: a splitter stacks its panes in order of creation, so
  // clockwise from the top left the panels are 1, 4, 3, 2.
  Panel4 = ImagePanel(right, "Panel4");
  Panel3 = ImagePanel(right, "Panel3");
  for (QFrame *p : {Panel1, Panel2, Panel3, Panel4})
    p->installEventFilter(this);
  Panel4Caption = new QLabel("Drag & Drop perfusion dataset here", Panel4);
  Panel4Caption->setAlignment(Qt::AlignCenter);
  // Mouse events over the caption go to Panel4 instead of stopping at the label.
  Panel4Caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  Panel4->layout()->addWidget(Panel4Caption);
  // The splitter scales these numbers to its real size, so equal values mean halves.
  grid->setSizes({367, 367});
  left->setSizes({363, 363});
  right->setSizes({363, 363});
  VolControlPanel = new QFrame(MenuFrameSplitter);
  VolControlPanel->setObjectName("VolControlPanel");
  VolControlPanel->setMinimumWidth(55);
  new QVBoxLayout(VolControlPanel);
  VolControlPanel->layout()->setContentsMargins(0, 0, 0, 0);
  row->addWidget(DomainPanel);
  row->addWidget(MenuFrameSplitter, 1);
  // The reformat panels take what the analysis panel leaves.
  MenuFrameSplitter->setStretchFactor(0, 1);
  MenuFrameSplitter->setStretchFactor(1, 0);

  connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
  // Wraps a tool method as a slot. The returned lambda holds its own copies of this and the
  // handler, so it stays valid after BuildForm returns. UpdateActions runs straight after the tool
  // rather than at the next timer tick.
  auto tool = [this](void (VAIFormTools::*handler)()) {
    return [this, handler] {
      (fTools.*handler)();
      UpdateActions();
    };
  };
  // The signals used here, triggered and clicked, are not emitted by setChecked, so setting a
  // checked state from code does not run a tool.
  connect(fRoiAction, &QAction::triggered, this, tool(&VAIFormTools::fRoiActionExecute));
  connect(PixEditAction, &QAction::triggered, this, tool(&VAIFormTools::PixEditActionExecute));
  connect(fVoiAction, &QAction::triggered, this, tool(&VAIFormTools::fVoiActionExecute));
  connect(PixTraceInteractionToolButton, &QToolButton::clicked, this,
          tool(&VAIFormTools::PixTraceInteractionToolButtonClick));
  connect(ImgInteractionToolButton, &QToolButton::clicked, this,
          tool(&VAIFormTools::ImgInteractionToolButtonClick));
  connect(ResetToolButton, &QToolButton::clicked, this, tool(&VAIFormTools::ResetToolButtonClick));
  // The actions follow the domain, which the viewers and the panel change too.
  auto *idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, [this] { UpdateActions(); });
  // UpdateActions runs about four times a second for as long as the form lives, so it has to stay
  // cheap.
  idle->start(250);
}

// Uses fFrame and fDomainFrame unchecked, and BuildForm does not create them, so both must be set
// before the first show.
void TVAIForm::FormShow() {
  // The panel's form fits beside its vertical scroll bar.
  const int frameWidth = TVAIVolRendFrame::kFormWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                         2 * fFrame->frameWidth();
  VolControlPanel->setMinimumWidth(std::max(55, frameWidth));
  // The reformat panels get the rest: with a splitter 1000 wide and a frameWidth of 318, the
  // request is 682 and 318. The stretch factors then give the width gained by maximising to the
  // reformat side.
  MenuFrameSplitter->setSizes({MenuFrameSplitter->width() - frameWidth, frameWidth});
  fDomainFrame->Init();
  fStripLaidOut = true;
  // Read after Init, so the strip's current width replaces the provisional 56 before the panel is
  // shown.
  DomainPanel->setFixedWidth(fDomainFrame->width());
  DomainPanel->setVisible(true);
  if (QScreen *screen = this->screen())
    setGeometry(screen->availableGeometry());
  showMaximized();
}

// The maker captures nothing, so it does not depend on this call's scope. An exception from the
// form's constructor passes through it to whoever asked for the window.
void InstallVesselscopeWindows() {
  VAIWindowInterface::setMaker(
      [](QWidget *owner, WinDomainInterface *domain, VLMHostInterface *host) -> VAIWindowInterface * {
        // Before the session reads any series: it starts from the user's perfusion settings.
        VAIAttrib::GetInstance()->TakeUserPerfusion();
        return new TVAIForm(owner, domain, host);
      });
}

// The maker's code lives in this module, so it must be cleared before the library is unloaded.
void RemoveVesselscopeWindows() { VAIWindowInterface::setMaker({}); }
