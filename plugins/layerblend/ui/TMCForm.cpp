/*
 * Builds the main window of the multi-channel perfusion module and registers it as the window that
 * MCWindowInterface makes. The constructor first creates actions, tool bars and panels, then runs
 * the handshake, and last moves the analysis frame into a scroll area. User input goes from the
 * actions to the handlers in fTools, after which the action states are refreshed; a timer
 * refreshes them as well, because the domain can change elsewhere. The two side columns start with
 * provisional widths and get their real ones in FormShow, once the frames can tell their size.
 */
#include "plugins/layerblend/ui/TMCForm.h"

#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/MCAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "plugins/layerblend/ui/TMCWinDomainFrame.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QAction>
#include <QActionGroup>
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
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

// The style sheet names the panel by its object name, so the black background does not spread to
// the widgets put inside it. The object name must therefore stay equal to the one in the selector.
QFrame *BlackPanel(QWidget *parent, const char *name) {
  auto *p = new QFrame(parent);
  p->setObjectName(name);
  p->setStyleSheet(QString("#%1 { background: black; }").arg(name));
  p->setAcceptDrops(true);
  return p;
}

// Callers that attach a default action afterwards pass empty texts, since QToolButton then takes
// text, icon and tool tip from the action.
QToolButton *Button(QToolBar *bar, const char *name, const QString &text, const QString &hint) {
  auto *b = new QToolButton(bar);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setFixedSize(40, 40);
  b->setIconSize(QSize(32, 32));
  bar->addWidget(b);
  return b;
}

// Bars line up in the top area in the order in which they are created.
QToolBar *Bar(QMainWindow *form, const char *name) {
  auto *bar = new QToolBar(form);
  bar->setObjectName(name);
  bar->setMovable(true);
  bar->setIconSize(QSize(32, 32));
  form->addToolBar(Qt::TopToolBarArea, bar);
  return bar;
}

// Adding the action to the form itself lets its shortcut work without a menu entry, as with the
// two toggle actions. An empty hint makes the caption serve as tool tip.
QAction *Action(QWidget *form, const char *name, const QString &caption, const QString &hint,
                const QKeySequence &shortcut = {}) {
  auto *a = new QAction(caption, form);
  a->setObjectName(name);
  a->setToolTip(hint.isEmpty() ? caption : hint);
  a->setStatusTip(hint);
  a->setShortcut(shortcut);
  form->addAction(a);
  return a;
}

} // namespace

// The map counts sit in a settings object that outlives the window, so they are zeroed here;
// otherwise the next reader would still find the counts of the last processing.
void LayerblendFormTraits::WindowGone() {
  MCAttrib &mc = *MCAttrib::GetInstance();
  mc.numR2Maps = 0;
  mc.numDCEMaps = 0;
}

// The order is fixed: Handshake works on a form whose widgets exist, and ScrollThePanel needs both
// the column from BuildForm and the frame, which it looks up after the handshake.
TMCForm::TMCForm(QWidget *owner, WinDomainInterface *domain, VLMHostInterface *h)
    : TwinForm(owner, domain, h) {
  BuildForm();
  Handshake();
  ScrollThePanel();
}

void TMCForm::ScrollThePanel() {
  // The analysis panel scrolls in its column, so that the window fits a small
  // screen (before its first show, which already takes the window's size).
  QWidget *frame = fFrame;
  // Without a frame the column stays as it is. FormShow allows for this by looking the scroll area
  // up and accepting null.
  if (!frame)
    return;
  auto *scroll = new QScrollArea(VolControlPanel);
  scroll->setObjectName("VolControlScroll");
  scroll->setFrameShape(QFrame::NoFrame);
  // Without a horizontal bar, anything wider than the column would be cut off. FormShow therefore
  // has to make the column wide enough for the frame and the vertical bar.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  // The frame leaves the column's layout before the scroll area takes it over as its child; the
  // scroll area then fills the place that became free.
  VolControlPanel->layout()->removeWidget(frame);
  scroll->setWidget(frame);
  VolControlPanel->layout()->addWidget(scroll);
}

// Teardown runs here, while the members of this class still exist. In a base class destructor they
// would already be gone.
TMCForm::~TMCForm() { Teardown(); }

// Creates all widgets and connections but shows nothing and does not touch the domain. Parts that
// depend on the frames' sizes are left to FormShow.
void TMCForm::BuildForm() {
  setObjectName("MCForm");
  setWindowTitle("MultiChannel Perfusion Module (beta version)");
  // Closing the window does not delete the object, so pointers to it stay valid until its owner
  // deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  QFont f("Tahoma");
  f.setPixelSize(11);
  setFont(f);
  resize(976, 666);

  // Actions.
  fRoiAction = Action(this, "fRoiAction", "Measure ROI", "Measure pixel stats from selected ROI");
  PixEditAction = Action(this, "PixEditAction", "Lesion segmentation", "Lesion segmentation tool");
  fVoiAction = Action(this, "fVoiAction", "Define VOI", "Define volume of interest", QKeySequence("Ctrl+V"));
  ToggleMaskAction = Action(this, "ToggleMaskAction", "Toggle lesion mask", "", QKeySequence("Ctrl+M"));
  ToggleMaskAction->setVisible(false);
  ToggleOvlAction = Action(this, "ToggleOvlAction", "Toggle overlay", "", QKeySequence("Ctrl+O"));
  // The tool buttons with these default actions show the same checked state, so menu, button and
  // code share one state.
  for (QAction *a : {fRoiAction, PixEditAction, fVoiAction})
    a->setCheckable(true);

  // Menus.
  QMenu *file = menuBar()->addMenu("File");
  ExitItem = file->addAction("Exit");
  ExitItem->setObjectName("ExitItem");
  QMenu *measure = menuBar()->addMenu("Measure");
  Measure1 = fRoiAction;
  measure->addAction(fRoiAction);
  ROIPopupMenu = new QMenu(this);
  ROIPopupMenu->setObjectName("ROIPopupMenu");
  // An action group is exclusive by default, so choosing one shape unchecks the other. The spline
  // is the shape ticked at the start.
  auto *shapes = new QActionGroup(this);
  FreehandItem = ROIPopupMenu->addAction("Freehand");
  SplineItem = ROIPopupMenu->addAction("Spline (ellipse)");
  RectangleItem = ROIPopupMenu->addAction("Rectangle");
  for (QAction *a : {FreehandItem, SplineItem, RectangleItem}) {
    a->setCheckable(true);
    shapes->addAction(a);
  }
  SplineItem->setChecked(true);

  // The control bar's three tool bars.
  RoiToolBar = Bar(this, "RoiToolBar");
  fRoiShapeBtn = Button(RoiToolBar, "fRoiShapeBtn", "", "Measure pixel stats from selected ROI");
  fRoiShapeBtn->setDefaultAction(fRoiAction);
  fRoiShapeBtn->setMenu(ROIPopupMenu);
  fRoiShapeBtn->setPopupMode(QToolButton::MenuButtonPopup);
  // The button is wider than the 40 pixels given by Button to leave room for the menu arrow.
  fRoiShapeBtn->setFixedSize(52, 40);
  InteractionToolbar = Bar(this, "InteractionToolbar");
  PixTraceInteractionToolButton = Button(InteractionToolbar, "PixTraceInteractionToolButton", "Trace",
                                         "Mouse interaction: MPR trace / intensity curves");
  ImgInteractionToolButton = Button(InteractionToolbar, "ImgInteractionToolButton", "Image",
                                    "Mouse interaction: zoom/pan/intensity");
  ResetToolButton = Button(InteractionToolbar, "ResetToolButton", "Reset", "Reset to default view");
  // The button group keeps exactly one of the two mouse modes checked. Reset stays out of it
  // because it is a single command and not a mode.
  auto *group = new QButtonGroup(this);
  for (QToolButton *b : {PixTraceInteractionToolButton, ImgInteractionToolButton}) {
    b->setCheckable(true);
    group->addButton(b);
  }
  PixTraceInteractionToolButton->setChecked(true);
  SegmentationToolBar = Bar(this, "SegmentationToolBar");
  ImageVOIButton = Button(SegmentationToolBar, "ImageVOIButton", "", "");
  ImageVOIButton->setDefaultAction(fVoiAction);
  LesionSegmToolButton = Button(SegmentationToolBar, "LesionSegmToolButton", "", "");
  LesionSegmToolButton->setDefaultAction(PixEditAction);
  for (QToolButton *b : {ImageVOIButton, LesionSegmToolButton, PixTraceInteractionToolButton,
                         ImgInteractionToolButton, ResetToolButton})
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);

  // The client area: strip, reformat panels, analysis panel.
  BackPanel = new QFrame(this);
  BackPanel->setObjectName("BackPanel");
  setCentralWidget(BackPanel);
  auto *row = new QHBoxLayout(BackPanel);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  DomainPanel = new QFrame(BackPanel);
  DomainPanel->setObjectName("DomainPanel");
  DomainPanel->setFrameShape(QFrame::Box);
  DomainPanel->setFixedWidth(56);
  // The strip stays hidden at a provisional width until FormShow has laid it out.
  DomainPanel->setVisible(false);
  DomainPanel->installEventFilter(this);
  LMDSplitterPanel1 = new QSplitter(Qt::Horizontal, BackPanel);
  LMDSplitterPanel1->setObjectName("LMDSplitterPanel1");
  auto *left = new QSplitter(Qt::Vertical, LMDSplitterPanel1);
  auto *right = new QSplitter(Qt::Vertical, LMDSplitterPanel1);
  Panel1 = BlackPanel(left, "Panel1");
  Panel2 = BlackPanel(left, "Panel2");
  // A splitter stacks its children in the order of creation, so Panel4 is at the top right and
  // Panel3 below it.
  Panel4 = BlackPanel(right, "Panel4");
  Panel3 = BlackPanel(right, "Panel3");
  for (QFrame *p : {Panel1, Panel2, Panel3, Panel4}) {
    auto *l = new QVBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    // The form sees the events of the panels before the panels do. Together with the accepted
    // drops this lets it handle a drag over any of the four in one place.
    p->installEventFilter(this);
  }
  Panel4Caption = new QLabel("Drag & Drop perfusion dataset here", Panel4);
  Panel4Caption->setObjectName("Panel4Caption");
  Panel4Caption->setAlignment(Qt::AlignCenter);
  Panel4Caption->setStyleSheet("color: white; font: 17px Tahoma;");
  // The label covers the panel, so mouse events have to pass through it to reach Panel4.
  Panel4Caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  Panel4->layout()->addWidget(Panel4Caption);
  LMDSplitterPanel1->setSizes({430, 430});
  left->setSizes({307, 307});
  right->setSizes({307, 307});
  VolControlPanel = new QFrame(BackPanel);
  VolControlPanel->setObjectName("VolControlPanel");
  VolControlPanel->setFrameShape(QFrame::Box);
  VolControlPanel->setFixedWidth(48);
  auto *vol = new QVBoxLayout(VolControlPanel);
  vol->setContentsMargins(0, 0, 0, 0);
  row->addWidget(DomainPanel);
  // The stretch of 1 gives all spare width to the image panels, while the two side columns keep
  // their fixed widths.
  row->addWidget(LMDSplitterPanel1, 1);
  row->addWidget(VolControlPanel);

  // Handlers.
  connect(ExitItem, &QAction::triggered, this, [this] { ExitItemClick(); });
  // Makes a slot from a handler of fTools: it runs the handler and then refreshes the actions at
  // once, so that the buttons do not lag until the next timer tick.
  auto tool = [this](void (MCFormTools::*handler)()) {
    return [this, handler] {
      (fTools.*handler)();
      UpdateActions();
    };
  };
  // The signal is triggered and not toggled, so a check mark set from code does not run the
  // handler again.
  connect(fRoiAction, &QAction::triggered, this, tool(&MCFormTools::fRoiActionExecute));
  connect(PixEditAction, &QAction::triggered, this, tool(&MCFormTools::PixEditActionExecute));
  connect(fVoiAction, &QAction::triggered, this, tool(&MCFormTools::fVoiActionExecute));
  connect(ToggleMaskAction, &QAction::triggered, this, tool(&MCFormTools::ToggleMaskActionExecute));
  connect(ToggleOvlAction, &QAction::triggered, this, tool(&MCFormTools::ToggleOvlActionExecute));
  connect(PixTraceInteractionToolButton, &QToolButton::clicked, this,
          tool(&MCFormTools::PixTraceInteractionToolButtonClick));
  connect(ImgInteractionToolButton, &QToolButton::clicked, this,
          tool(&MCFormTools::ImgInteractionToolButtonClick));
  connect(ResetToolButton, &QToolButton::clicked, this, tool(&MCFormTools::ResetToolButtonClick));
  connect(FreehandItem, &QAction::triggered, this,
          [this] { fTools.SetRoiShape(TMCDomainInterface::rtFreehand); });
  connect(SplineItem, &QAction::triggered, this,
          [this] { fTools.SetRoiShape(TMCDomainInterface::rtSpline); });
  connect(RectangleItem, &QAction::triggered, this,
          [this] { fTools.SetRoiShape(TMCDomainInterface::rtRectangle); });
  // The actions follow the domain, which the viewers and the panel change too.
  auto *idle = new QTimer(this);
  // The refresh runs four times a second for as long as the form lives, so UpdateActions has to
  // stay cheap.
  connect(idle, &QTimer::timeout, this, [this] { UpdateActions(); });
  idle->start(250);
}

// The base class sets its icons first. The picture indexes 2, 3, 1 do not follow the menu order,
// so they have to be matched by shape.
void TMCForm::setupIcons() {
  TwinForm::setupIcons();
  FreehandItem->setIcon(TIconManager::Icon(TIconManager::kRoiPictures[2]));
  SplineItem->setIcon(TIconManager::Icon(TIconManager::kRoiPictures[3]));
  RectangleItem->setIcon(TIconManager::Icon(TIconManager::kRoiPictures[1]));
}

void TMCForm::FormShow() {
  // The panel's form beside its vertical scroll bar.
  auto *scroll = VolControlPanel->findChild<QScrollArea *>("VolControlScroll", Qt::FindDirectChildrenOnly);
  // The size hint is used because the bar has not been laid out yet and has no real width.
  const int scrollBar = scroll ? scroll->verticalScrollBar()->sizeHint().width() : 0;
  // A negative width from the domain counts as 0. With a frame of 300, a bar of 16 and a border of
  // 1, the column becomes 318 wide and the window grows by 316.
  const int frameWidth = std::max(0, fMCDomain->getFrameWidth()) + scrollBar;
  VolControlPanel->setFixedWidth(frameWidth + 2 * VolControlPanel->frameWidth());
  resize(width() + frameWidth, height());
  VolControlPanel->setVisible(true);
  // The strip has to be initialised before its width is read below; the width decides the column
  // and the second growth of the window.
  fDomainFrame->Init();
  fStripLaidOut = true;
  const int stripWidth = fDomainFrame->width();
  DomainPanel->setFixedWidth(stripWidth + 2 * DomainPanel->frameWidth());
  resize(width() + stripWidth, height());
  DomainPanel->setVisible(true);
  // Without a window manager maximising does nothing: the screen's work area then.
  if (QScreen *screen = this->screen())
    setGeometry(screen->availableGeometry());
  showMaximized();
  update();
}

void InstallLayerblendWindows() {
  // The maker captures nothing, so it can be kept and called at any later time. It returns a new
  // form, whose lifetime is up to the owner widget or the caller.
  MCWindowInterface::setMaker(
      [](QWidget *owner, WinDomainInterface *domain, VLMHostInterface *host) -> MCWindowInterface * {
        return new TMCForm(owner, domain, host);
      });
}

// An empty maker replaces the one above, so no further form of this class is made through it.
// Windows that are already open are not touched.
void RemoveLayerblendWindows() { MCWindowInterface::setMaker({}); }
