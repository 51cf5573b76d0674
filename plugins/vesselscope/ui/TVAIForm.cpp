#include "plugins/vesselscope/ui/TVAIForm.h"

#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "plugins/vesselscope/ui/TVAIVolRendFrame.h"
#include "plugins/vesselscope/ui/TVAIWinDomainFrame.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TThumbnailForm.h"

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

const char *const kCookies[] = {"VAIVolRendFrameParent", "MPRImgPanel1", "MPRImgPanel2", "MPRImgPanel3",
                                "MPRImgPanel4"};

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

QAction *Action(QWidget *form, const char *name, const QString &caption, const QKeySequence &keys = {}) {
  auto *a = new QAction(caption, form);
  a->setObjectName(name);
  a->setShortcut(keys);
  form->addAction(a);
  return a;
}

} // namespace

TVAIForm::TVAIForm(QWidget *owner, WinDomainInterface *domain, VLMHostInterface *h)
    : QMainWindow(owner, Qt::Window), fWinDomain(domain), host(h), fOwnerDomain(domain) {
  BuildForm();
  fVolumetrixPlugin = host ? host->getPlugin("Volumetrix") : nullptr;
  fBolusflowPlugin = host ? host->getPlugin("Bolusflow") : nullptr;
  fStudybasePlugin = host ? host->getPlugin("Studybase") : nullptr;
  // Without either module the window holds only its controls and closes
  // itself once shown. Studybase is optional.
  if (!fVolumetrixPlugin) {
    showGeneralMessage(itError, dtOK, "3D module not found!", "");
    return;
  }
  if (!fBolusflowPlugin) {
    showGeneralMessage(itError, dtOK, "Perfusion module not found!", "");
    return;
  }
  fWinDomain->setCookie("VAIVolRendFrameParent", VolControlPanel);
  fVolumetrixPlugin->performAction(7);
  fMCDomain = static_cast<TMCDomainInterface *>(fWinDomain->getCookie("MCDomainInterface"));
  if (!fMCDomain) {
    fWinDomain->setCookie("VAIVolRendFrameParent", nullptr);
    throw plat::Exception("TVAIForm():\tTMCDomain interface not found.");
  }
  // 0: Vesselscope drives the domain. Volumetrix keeps the reformat domain.
  fMCDomain->setActiveModule(static_cast<TMCDomainInterface::ActiveModule>(0));
  TVAIVolRendFrame *frame = TVAIVolRendFrame::getInstance();
  fFrame = frame;
  frame->setParent(VolControlPanel);
  VolControlPanel->layout()->addWidget(frame);
  frame->logic().fVolumetrixPlugin = fVolumetrixPlugin;
  frame->logic().fBolusflowPlugin = fBolusflowPlugin;
  frame->logic().fStudybasePlugin = fStudybasePlugin;
  // The panel gets its window before the panel cookies and the viewers exist.
  frame->SetWinDomain(fWinDomain);
  QFrame *panels[4] = {Panel1, Panel2, Panel3, Panel4};
  for (int i = 0; i < 4; ++i)
    fWinDomain->setCookie(kCookies[i + 1], panels[i]);
  fDomainFrame = new TVAIWinDomainFrame(this, host, fWinDomain);
  frame->Show();
  fDomainFrame->setParent(DomainPanel);
  fDomainFrame->SetupThumbnails();
  fDomainFrame->show();
  fTools = VAIFormTools(fMCDomain);
  fIsClosing = false;
  fMCDomain->attach(this);
  Observe(fWinDomain);
  setupIcons();
  UpdateActions();
  fVolumetrixPlugin->performAction(4);
}

TVAIForm::~TVAIForm() {
  if (fIsClosing)
    return;
  VLMPluginInstanceInterface *vesselscope = host ? host->getPlugin("Vesselscope") : nullptr;
  if (fMCDomain) {
    DetachFromDomain();
    // The strip goes after the domain.
    if (fDomainFrame)
      fDomainFrame->DetachFromDomain();
    if (fVolumetrixPlugin)
      fVolumetrixPlugin->performAction(6);
    fMCDomain = nullptr;
  }
  if (vesselscope)
    vesselscope->performAction(2);
  // The owner image window may be going first: only windows the host still
  // lists are touched.
  for (auto it = fObserved.begin(); it != fObserved.end();)
    it = Listed(it->first) ? std::next(it) : fObserved.erase(it);
  if (!Listed(fOwnerDomain))
    fOwnerDomain = nullptr;
  ClearCookies();
  StopObserving();
}

void TVAIForm::BuildForm() {
  setObjectName("VAIForm");
  setWindowTitle("Vessel Architectural Imaging Perfusion Module (beta version)");
  resize(879, 837);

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
  PixTraceInteractionToolButton->setChecked(true);
  auto *segmentation = addToolBar("SegmentationToolBar");
  segmentation->setObjectName("SegmentationToolBar");
  ImageVOIButton = Button(segmentation, "ImageVOIButton", "", fVoiAction);
  ImageVOIButton->setContentsMargins(2, 2, 2, 2);
  LesionSegmToolButton = Button(segmentation, "LesionSegmToolButton", "", PixEditAction);

  // The client area scrolls when the window is smaller than its panels.
  auto *scroll = new QScrollArea(this);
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
  Panel4 = ImagePanel(right, "Panel4");
  Panel3 = ImagePanel(right, "Panel3");
  for (QFrame *p : {Panel1, Panel2, Panel3, Panel4})
    p->installEventFilter(this);
  Panel4Caption = new QLabel("Drag & Drop perfusion dataset here", Panel4);
  Panel4Caption->setAlignment(Qt::AlignCenter);
  Panel4Caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  Panel4->layout()->addWidget(Panel4Caption);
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
  auto tool = [this](void (VAIFormTools::*handler)()) {
    return [this, handler] {
      (fTools.*handler)();
      UpdateActions();
    };
  };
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
  idle->start(250);
}

void TVAIForm::setupIcons() {
  fRoiAction->setIcon(TIconManager::Icon(57));
  PixTraceInteractionToolButton->setIcon(TIconManager::Icon(TIconManager::eiCurves));
  ImgInteractionToolButton->setIcon(TIconManager::Icon(TIconManager::eiPan));
  ResetToolButton->setIcon(TIconManager::Icon(TIconManager::eiReset));
  fVoiAction->setIcon(TIconManager::Icon(TIconManager::eiMpr));
  PixEditAction->setIcon(TIconManager::Icon(TIconManager::eiEdit));
}

void TVAIForm::UpdateActions() {
  const MCToolButtons &b = fTools.buttons;
  if (b.imgInteractionDown)
    ImgInteractionToolButton->setChecked(true);
  else if (b.pixTraceDown)
    PixTraceInteractionToolButton->setChecked(true);
  if (!fMCDomain)
    return;
  const MCToolStates s = fTools.Update();
  if (s.roiIcon >= 0)
    fRoiAction->setIcon(TIconManager::Icon(s.roiIcon));
  fRoiAction->setChecked(s.roiChecked);
  fRoiAction->setEnabled(s.roiEnabled);
  PixEditAction->setEnabled(s.pixEditEnabled);
  PixEditAction->setChecked(s.pixEditChecked);
  PixTraceInteractionToolButton->setEnabled(s.pixTraceEnabled);
  ImgInteractionToolButton->setEnabled(s.imgInteractionEnabled);
  fVoiAction->setEnabled(s.voiEnabled);
  fVoiAction->setChecked(s.voiChecked);
  ToggleMaskAction->setEnabled(s.maskEnabled);
}

void TVAIForm::showWindow() { show(); }

void TVAIForm::restoreWindow() {
  showNormal();
  raise();
  activateWindow();
}

void TVAIForm::deleteAnalysisFrame() { TVAIVolRendFrame::deleteInstance(); }

void TVAIForm::release() { deleteLater(); }

void TVAIForm::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (fShown)
    return;
  fShown = true;
  if (!fMCDomain) {
    // Half built without Volumetrix or Bolusflow: nothing to show.
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  FormShow();
}

void TVAIForm::FormShow() {
  // The panel's form fits beside its vertical scroll bar.
  const int frameWidth = TVAIVolRendFrame::kFormWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                         2 * fFrame->frameWidth();
  VolControlPanel->setMinimumWidth(std::max(55, frameWidth));
  MenuFrameSplitter->setSizes({MenuFrameSplitter->width() - frameWidth, frameWidth});
  fDomainFrame->Init();
  fStripLaidOut = true;
  DomainPanel->setFixedWidth(fDomainFrame->width());
  DomainPanel->setVisible(true);
  if (QScreen *screen = this->screen())
    setGeometry(screen->availableGeometry());
  showMaximized();
}

bool TVAIForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == DomainPanel) {
    // The strip follows its panel's height.
    if (event->type() == QEvent::Resize && fDomainFrame && fDomainFrame->parentWidget() == DomainPanel &&
        fStripLaidOut)
      fDomainFrame->ResizeToParent();
    return false;
  }
  switch (event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    auto *e = static_cast<QDragMoveEvent *>(event);
    if (fDomainFrame && TThumbnailFrame::fThumbImgDragOver(e->source()))
      e->acceptProposedAction();
    else
      e->ignore();
    return true;
  }
  case QEvent::Drop: {
    auto *e = static_cast<QDropEvent *>(event);
    if (!fDomainFrame || !TThumbnailFrame::fThumbImgDragOver(e->source())) {
      e->ignore();
      return true;
    }
    e->acceptProposedAction();
    if (watched == Panel4)
      fDomainFrame->UpdateNonMPRSeries();
    else
      fDomainFrame->UpdateMPRSeries();
    return true;
  }
  default:
    return false;
  }
}

void TVAIForm::Observe(WinDomainInterface *window) {
  Observable *o = window ? window->getObservable() : nullptr;
  if (!o)
    return;
  o->attach(this);
  fObserved.emplace_back(window, o);
}

void TVAIForm::Unobserve(WinDomainInterface *window) {
  auto it = std::find_if(fObserved.begin(), fObserved.end(), [window](auto &e) { return e.first == window; });
  if (it == fObserved.end())
    return;
  it->second->detach(this);
  fObserved.erase(it);
}

void TVAIForm::StopObserving() {
  for (auto &[window, observable] : fObserved)
    observable->detach(this);
  fObserved.clear();
  fWinDomain = nullptr;
  fFuncDomain = nullptr;
}

void TVAIForm::obsUpdate(Observable *source, unsigned long long aspects) {
  if (fMCDomain && source == fMCDomain) {
    if (Domain::containsAspect(aspects, 52)) {
      fTools.PixEditSwitchedOff();
      PixEditAction->setChecked(false);
    }
    // A new reformat domain (41) leaves the window on the one it was opened on.
    if (Domain::containsAspect(aspects, 28)) {
      Unobserve(fFuncDomain);
      fFuncDomain = fMCDomain->getFuncDomain();
      Observe(fFuncDomain);
    }
    return;
  }
  if (!Domain::containsAspect(aspects, 0))
    return;
  const bool fromWindow = fWinDomain && source == fWinDomain->getObservable();
  const bool fromFunc = fFuncDomain && source == fFuncDomain->getObservable();
  if (fromWindow || fromFunc)
    close();
}

void TVAIForm::closeEvent(QCloseEvent *event) {
  event->accept();
  if (fIsClosing)
    return;
  fIsClosing = true;
  VLMPluginInstanceInterface *vesselscope = host ? host->getPlugin("Vesselscope") : nullptr;
  if (!fMCDomain) {
    ClearCookies();
    if (vesselscope)
      vesselscope->performAction(2);
    StopObserving();
    release();
    return;
  }
  // Every series is still there: the strip lets go of them all.
  if (fDomainFrame)
    fDomainFrame->removeObservables();
  DetachFromDomain();
  if (vesselscope) {
    vesselscope->performAction(1);
  } else {
    if (fVolumetrixPlugin)
      fVolumetrixPlugin->performAction(6);
    deleteAnalysisFrame();
    release();
  }
  fMCDomain = nullptr;
  ClearCookies();
  StopObserving();
}

void TVAIForm::DetachFromDomain() {
  if (fFrame)
    fFrame->logic().DetachFromDomain();
  fMCDomain->detach(this);
}

void TVAIForm::ClearCookies() {
  if (!fOwnerDomain)
    return;
  if (fOwnerDomain->getCookie("VAIForm") == static_cast<VAIWindowInterface *>(this))
    fOwnerDomain->setCookie("VAIForm", nullptr);
  for (const char *name : kCookies)
    if (fOwnerDomain->getCookie(name))
      fOwnerDomain->setCookie(name, nullptr);
  fOwnerDomain = nullptr;
}

bool TVAIForm::Listed(WinDomainInterface *window) const {
  if (!window || !host)
    return false;
  for (int i = 0, n = host->getNumberOfDomains(); i < n; ++i)
    if (host->getDomainIF(i) == window)
      return true;
  return false;
}

void InstallVesselscopeWindows() {
  VAIWindowInterface::setMaker(
      [](QWidget *owner, WinDomainInterface *domain, VLMHostInterface *host) -> VAIWindowInterface * {
        return new TVAIForm(owner, domain, host);
      });
}

void RemoveVesselscopeWindows() { VAIWindowInterface::setMaker({}); }
