/*
 * Runs the reformat window: three square views of the planes, the widgets drawn over them, the
 * menus, and the links to the series, the pipeline and the co-registration. Mouse input, actions
 * and numbered messages go to the model, which holds the state; SyncAnnotations then copies that
 * state into lines, labels, buttons and check marks, and paintEvent draws the model's pictures.
 * News comes back through the callbacks set in WireModel and through obsUpdate. Actions must exist
 * before the views, since the views look them up by name. The model borrows the series' pixels, so
 * it is cleared as soon as the series announces its end.
 */
#include "app/mpr/ui/TMPRForm.h"

#include "app/domain/WinDomain.h"
#include "app/mpr/ui/TWinDomainFrame.h"
#include "app/ui/TMainForm.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/BaseWinInterface.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/TDiffusionDomainInterface.h"
#include "stagechain/TManCoregDomainInterface.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TThumbnailForm.h"
#include "utilities/ui/TUiGlobals.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Folds Qt's button flags into the model's own bits, so left and right held together give mprLeft
// | mprRight. Buttons other than these three add nothing, and a side button alone gives 0.
int Buttons(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? mprLeft : 0) | (b & Qt::RightButton ? mprRight : 0) |
         (b & Qt::MiddleButton ? mprMiddle : 0);
}

// A single button converts implicitly to a flag set with one member, so the same mapping serves
// both press and move events.
int Button(Qt::MouseButton b) { return Buttons(b); }

// Cross-hair colours: the frame colour of the plane each line marks.
const char *const kPlaneColour[4] = {"", "blue", "red", "lime"};

} // namespace

// ---- view images

MPRViewImage::MPRViewImage(TMPRForm *f, int v, QWidget *parent) : QWidget(parent), form(f), view(v) {
  setObjectName(QString("fImg%1").arg(v));
  // With tracking on, moves arrive without a pressed button too, so the model can react to mere
  // hovering.
  setMouseTracking(true);
  setAcceptDrops(true);
  // Qt no longer clears the background before painting, so paintEvent has to cover the whole
  // rectangle itself, also when there is no picture to show.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void MPRViewImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const TRGBBitmap &pic = form->Model().fViewPics[static_cast<size_t>(view - 1)];
  // Three bytes a pixel and no row padding: a 256 x 256 picture needs 196608 bytes. A buffer
  // shorter than its declared size would be read past its end, so the view is painted black
  // instead. The row length is passed to QImage because it would otherwise assume rows padded to
  // four bytes.
  if (!form->IsBuilt() || pic.pixels.size() < static_cast<size_t>(pic.width) * pic.height * 3) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  // The picture is stored blue, green, red: as 24-bit RGB its channels are swapped back.
  const QImage img(pic.pixels.data(), pic.width, pic.height, pic.width * 3, QImage::Format_RGB888);
  p.drawImage(rect(), img.rgbSwapped());
}

// Passes the press to the model in view pixels. The model changes only its own state, so the
// widgets over the picture are brought into line afterwards; the other mouse handlers follow the
// same pattern.
void MPRViewImage::mousePressEvent(QMouseEvent *e) {
  form->Model().MouseDown(view, Button(e->button()), e->modifiers() & Qt::ShiftModifier, e->pos().x(),
                          e->pos().y());
  form->SyncAnnotations();
}

// A move event names no single button, so the set of buttons held down is passed here, whereas
// press and release pass the one button that changed.
void MPRViewImage::mouseMoveEvent(QMouseEvent *e) {
  form->Model().MouseMove(view, Buttons(e->buttons()), e->modifiers() & Qt::ShiftModifier, e->pos().x(),
                          e->pos().y());
  form->SyncAnnotations();
}

void MPRViewImage::mouseReleaseEvent(QMouseEvent *e) {
  form->Model().MouseUp(view, Button(e->button()), e->pos().x(), e->pos().y());
  form->SyncAnnotations();
}

// Qt sends a double click in place of the second press. It is handed on as a press first, so that
// the model gets a MouseDown for the release that follows. Only the left button then toggles the
// pane between enlarged and normal.
void MPRViewImage::mouseDoubleClickEvent(QMouseEvent *e) {
  mousePressEvent(e);
  if (e->button() == Qt::LeftButton)
    form->TogglePanelMaxState(view);
}

void MPRViewImage::enterEvent(QEvent *) {
  form->Model().MouseEnter(view);
  form->SyncAnnotations();
}

void MPRViewImage::leaveEvent(QEvent *) {
  form->Model().MouseLeave(view);
  form->SyncAnnotations();
}

// Tells the form of the new size, which the model needs for converting between view pixels and the
// plane, and for keeping the lines in place.
void MPRViewImage::resizeEvent(QResizeEvent *) { form->ViewGeometryChanged(view); }

// A drag is taken only while the data frame exists and the thumbnail frame recognises the drag's
// source. The move handler repeats the test, because Qt asks again while the drag travels over the
// view.
void MPRViewImage::dragEnterEvent(QDragEnterEvent *e) {
  if (form->DataFrame() && TThumbnailFrame::fThumbImgDragOver(e->source()))
    e->acceptProposedAction();
}

void MPRViewImage::dragMoveEvent(QDragMoveEvent *e) {
  if (form->DataFrame() && TThumbnailFrame::fThumbImgDragOver(e->source()))
    e->acceptProposedAction();
}

void MPRViewImage::dropEvent(QDropEvent *e) {
  if (!form->DataFrame())
    return;
  e->acceptProposedAction();
  // The panel may rebuild: show the series after the drop has finished.
  QPointer<TMPRForm> f(form);
  // The form is the timer's context, so the call is dropped if the form goes first. The data frame
  // is looked up again inside, since it may have been removed between the drop and the timer.
  QTimer::singleShot(0, form, [f] {
    if (f && f->DataFrame())
      f->DataFrame()->DisplayActiveThumbnail();
  });
}

// ---- the window

TMPRForm::TMPRForm(QWidget *ownerWidget, WinDomain *d)
    : QWidget(ownerWidget, Qt::Window), owner(ownerWidget), domain(d) {
  setObjectName("MPRForm");
  setWindowTitle("Multi Planar Reconstruction");
  // Closing the window deletes it, so it must be created with new, and a pointer kept elsewhere is
  // stale after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(720, 640);
  // The order matters: CreateViews puts the menu bar into the layout and takes the vertex actions
  // as button defaults, both of which CreateActions makes. The model's callbacks are wired before
  // BuildFromDomain, so that drawing during the build already reaches the views.
  CreateActions();
  CreateViews();
  WireModel();
  // Shows the text and returns whether the warning should appear again. The message box owns the
  // check box, so its state is read before the box goes out of scope.
  onTransfWarning = [this](const QString &text, bool warnAgain) {
    QMessageBox box(QMessageBox::Information, "MPR", text, QMessageBox::Ok, this);
    auto *check = new QCheckBox("Show this warning again");
    check->setChecked(warnAgain);
    box.setCheckBox(check);
    box.exec();
    return check->isChecked();
  };
  // A filter on the application sees the events of its other objects too, not just this window's.
  // The destructor has to remove it.
  qApp->installEventFilter(this);
  if (domain)
    BuildFromDomain();
  PipeLineController::getInstance()->attach(this);
  pipelineObserved = true;
  UpdateModeActions();
  SyncAnnotations();
}

// Takes the window down in order: first the event filter, so no event enters a half-dismantled
// form, then the modes and the data frame, then the observers, then the model. The interaction
// frames go last, since the callbacks wired into the model look them up.
TMPRForm::~TMPRForm() {
  qApp->removeEventFilter(this);
  ClearModes();
  CleanUpDataFrame();
  Detach();
  // The scan must end before the model goes.
  model.Clear();
  TInteractionFrames::DeleteInstance();
}

// Ends the three observations. Each flag or pointer is reset once used, so a second call does
// nothing. The domain is left alone when observing is already false, which is the case after it
// has announced its end; the pipeline controller is only peeked at, so none is needed here.
void TMPRForm::Detach() {
  if (observing && domain)
    domain->detach(this);
  observing = false;
  if (pipelineObserved)
    if (PipeLineController *p = PipeLineController::peekInstance())
      p->detach(this);
  pipelineObserved = false;
  if (coregObserved)
    coregObserved->GetObservable()->detach(this);
  coregObserved = nullptr;
}

// Sorts a notification by its sender: pipeline, co-registration, then the series. The aspects are
// a bit set, so one call can carry several. For the series, aspect 0 means its end and leads to
// the closing of the window; without it only overlay changes are looked at.
void TMPRForm::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source == PipeLineController::peekInstance()) {
    PipelineUpdate(aspects);
    return;
  }
  if (coregObserved && source == coregObserved->GetObservable()) {
    CoregUpdate(aspects);
    return;
  }
  if (source != domain)
    return;
  if (!Domain::containsAspect(aspects, 0)) {
    // The domain redraws after every change of its overlays (added, thresholded,
    // hidden, recoloured) and announces their deletion: the views follow it.
    if (observing && followOverlays &&
        (Domain::containsAspect(aspects, aspUpdateBitmap) ||
         Domain::containsAspect(aspects, aspOverlayDeleted))) {
      // The colour bar depends on whether there are overlays at all, so it is refreshed only if
      // that answer differs before and after.
      const bool had = model.HasOverlays();
      // Starts as true so that the annotations are also refreshed when FollowDomainOverlays
      // throws: by then the overlays have been deleted and the labels and the bar must follow.
      bool changed = true;
      try {
        changed = model.FollowDomainOverlays();
      } catch (const std::exception &e) {
        // An overlay the views cannot take: they go on without the domain's
        // overlays, told once, until the window is built again.
        followOverlays = false;
        model.DeleteOverlays();
        showGeneralMessage(itError, dtOK, "MPR", e.what());
      }
      if (changed) {
        if (had != model.HasOverlays())
          UpdateColourBar();
        SyncAnnotations();
      }
    }
    return;
  }
  // The volumes borrow the series' pixels: nothing of it may be read from now on.
  observing = false;
  // The timer is stopped before the model is cleared, so that it cannot fire again for a scan
  // whose volumes have gone.
  if (scanTimer)
    scanTimer->stop();
  model.Clear();
  // With the pointer null and observing false, neither Detach nor Dispatch touches the ended
  // series during the time until the window closes.
  domain = nullptr;
  SyncAnnotations();
  // Closing deletes the form, which must not happen inside the series' notification call. The
  // timer puts it off until control is back in the event loop.
  QTimer::singleShot(0, this, &QWidget::close);
}

// Makes an action owned by the form, with its name as the key under which Action finds it. Empty
// shortcuts and hints are skipped.
QAction *TMPRForm::AddAction(const char *name, const QString &caption, const QString &shortcut,
                             const QString &hint, bool checkable) {
  auto *a = new QAction(caption, this);
  a->setObjectName(name);
  if (!shortcut.isEmpty())
    a->setShortcut(QKeySequence(shortcut));
  if (!hint.isEmpty())
    a->setStatusTip(hint);
  a->setCheckable(checkable);
  // Adding the action to the window itself keeps its shortcut working even where no menu shows it.
  addAction(a);
  return a;
}

// Looks an action up by its object name and gives null for an unknown one. Many callers use the
// result unchecked, and some put the name together from parts, so a renamed action must be
// followed through these strings as well.
QAction *TMPRForm::Action(const QString &name) const { return findChild<QAction *>(name); }

void TMPRForm::CreateActions() {
  CreateFileActions();
  CreateTransformActions();
  CreateViewActions();
  CreateLineStepActions();
  CreateCommandActions();
  CreateModeActions();
  menuBar = new QMenuBar(this);
  // The same actions fill two menus, the bar of the window and the pop-up of the views; the null
  // argument tells BuildMenus which one is not wanted. An action's check mark or enabled state
  // therefore shows in both.
  BuildMenus(menuBar, nullptr);
  popupMenu = new QMenu(this);
  popupMenu->setObjectName("fPopupMenu");
  BuildMenus(nullptr, popupMenu);
}

// The transformation files, the scan of all planes and the exit.
void TMPRForm::CreateFileActions() {
  AddAction("fImpTrfAction", "Import transformation...");
  AddAction("fExpTrfAction", "Export transformation...", {}, "Export geometric transformation");
  AddAction("fResampleAllPlanes", "Scan all planes...");
  AddAction("fExitAction", "&Exit", "Ctrl+X");
  connect(Action("fExitAction"), &QAction::triggered, this, &QWidget::close);
  connect(Action("fResampleAllPlanes"), &QAction::triggered, this, [this] { ScanAllPlanes(); });
  connect(Action("fImpTrfAction"), &QAction::triggered, this, [this] {
    const QString f = QFileDialog::getOpenFileName(
        this, "Import transformation", "MyTransformation.trf",
        "Transformation files (.trf) (*.trf);;Text files (.txt) (*.txt);;All files (*)");
    // Failures to read the file arrive as exceptions and must be caught here, because an exception
    // must not pass through Qt's event loop. The annotations are refreshed after a failure too.
    try {
      model.ImportTransformation(f.toStdString());
    } catch (const std::exception &e) {
      showGeneralMessage(itError, dtOK, "MPR", e.what());
    }
    SyncAnnotations();
  });
  connect(Action("fExpTrfAction"), &QAction::triggered, this, [this] {
    const QString f = QFileDialog::getSaveFileName(
        this, "Export transformation", "MyTransformation.trf",
        "Transformation files (.trf) (*.trf);;Text files (.txt) (*.txt);;All files (*)");
    try {
      model.ExportTransformation(f.toStdString());
    } catch (const std::exception &e) {
      showGeneralMessage(itError, dtOK, "MPR", e.what());
    }
  });
}

// The transformation modes and their resets, for all views and per view.
void TMPRForm::CreateTransformActions() {
  // The numbers 1 to 3 are the model's fTrfMode values; SyncAnnotations uses them for the check
  // marks and as an index for the reset captions. The actions form no exclusive group, since 0, no
  // mode, is possible as well.
  struct ModeAct {
    const char *name, *caption, *keys;
    int mode;
  } const modes[] = {{"fRotAction", "Rotation", "Ctrl+R", 1},
                     {"fTransAction", "Translation", "Ctrl+T", 2},
                     {"fSclAction", "Scale", "Ctrl+S", 3}};
  for (const ModeAct &m : modes) {
    QAction *a = AddAction(m.name, m.caption, m.keys, {}, true);
    // The action's own check state is ignored: the model decides the mode, and SyncAnnotations
    // then sets the three check marks from it.
    connect(a, &QAction::triggered, this, [this, mode = m.mode] {
      model.SetTrfMode(mode);
      SyncAnnotations();
    });
  }
  struct ResetAct {
    const char *name, *caption, *keys;
    int kind;
  } const resets[] = {{"fRstRotAction", "Reset all rotations", "Ctrl+Shift+R", 0},
                      {"fRstTransAction", "Reset all translations", "Ctrl+Shift+T", 1},
                      {"fRstSclAction", "Reset all scales", "Ctrl+Shift+S", 2},
                      {"fRstVtxAction", "Reset all vertices", "Ctrl+Shift+V", 3},
                      {"fRstTrfAction", "Reset all transformations", "Ctrl+Shift+A", 4}};
  for (const ResetAct &r : resets) {
    QAction *a = AddAction(r.name, r.caption, r.keys);
    // The kind is captured by value, because the table and the loop variable are gone by the time
    // the action is triggered.
    connect(a, &QAction::triggered, this, [this, kind = r.kind] {
      model.RstAll(kind);
      SyncAnnotations();
    });
  }
  // The per-view resets the view buttons take their captions from.
  const char *const viewNames[3] = {"axial", "coronal", "sagittal"};
  // The names follow the pattern that SyncAnnotations puts together, for example fRstTrans3Action
  // for translation in view 3. Of the four actions per view only the vertex one is connected here;
  // for the others the view's reset button calls RstView itself.
  for (int v = 1; v <= 3; ++v) {
    const QString n = viewNames[v - 1];
    AddAction(qPrintable(QString("fRstRot%1Action").arg(v)), "Rotation", {}, "Reset " + n + " rotations");
    AddAction(qPrintable(QString("fRstTrans%1Action").arg(v)), "Translation", {},
              "Reset " + n + " plane translation components");
    AddAction(qPrintable(QString("fRstScl%1Action").arg(v)), "Scale", {}, "Reset " + n + " plane scales");
    QAction *vtx = AddAction(qPrintable(QString("fRstVtx%1Action").arg(v)), "Vertex", {},
                             "Reset " + n + " plane vertex components");
    connect(vtx, &QAction::triggered, this, [this, v] {
      model.RstVtxView(v);
      SyncAnnotations();
    });
  }
}

// The coordinate system, the interpolation and the annotations shown.
void TMPRForm::CreateViewActions() {
  auto *sysGroup = new QActionGroup(this);
  QAction *vol = AddAction("fViewVolTrfAction", "Image volume", "Ctrl+Alt+V",
                           "Display as represented in the image volume coordinate system.", true);
  QAction *mgn = AddAction("fViewMgnTrfAction", "Magnet", "Ctrl+Alt+M",
                           "Display as represented in the magnet coordinate system.", true);
  sysGroup->addAction(vol);
  sysGroup->addAction(mgn);
  // triggered answers the user and not setChecked, so Show and SyncAnnotations can set the check
  // marks from the model without calling back into it. Connecting toggled here instead would make
  // that a loop.
  connect(vol, &QAction::triggered, this, [this] {
    model.SetCoordinateSystem(true);
    SyncAnnotations();
  });
  connect(mgn, &QAction::triggered, this, [this] {
    model.SetCoordinateSystem(false);
    SyncAnnotations();
  });

  auto *interpGroup = new QActionGroup(this);
  const char *const interpNames[3] = {"fIntrplNrNbrAction", "fIntrplTriLnrAction", "fIntrplTriCbcAction"};
  const char *const interpCaptions[3] = {"Nearest neighbor", "Tri-linear", "Tri-cubic"};
  const char *const interpKeys[3] = {"Ctrl+Alt+N", "Ctrl+Alt+L", "Ctrl+Alt+K"};
  // The index is the model's interpolation state: 0 nearest neighbour, 1 tri-linear, 2 tri-cubic.
  // Show uses the same order to check the current one, so both name lists must stay in step.
  for (int i = 0; i < 3; ++i) {
    QAction *a = AddAction(interpNames[i], interpCaptions[i], interpKeys[i], {}, true);
    interpGroup->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] {
      model.SetInterpolation(i);
      SyncAnnotations();
    });
  }
  QAction *simple =
      AddAction("fViewSmplIntrmIntrplAction", "Simplify intermediate interpolation", "Ctrl+Alt+S", {}, true);
  // This one listens to toggled, so it also runs when Show sets the check mark. It then writes
  // back the value just read from the model, which changes nothing there.
  connect(simple, &QAction::toggled, this, [this](bool on) {
    model.fSmplIntrmIntrpl = on;
    GeneralSettings::GetInstance()->MPRSmplIntrmIntrpl = on;
  });
  QAction *cross = AddAction("fViewCrossHairsAction", "Cross hairs", "Ctrl+Alt+H", {}, true);
  QAction *ori = AddAction("fViewOriLabelsAction", "Orientation labels", "Ctrl+Alt+O", {}, true);
  QAction *pix = AddAction("fViewPixLblsAction", "Pixel labels", "Ctrl+Alt+X", {}, true);
  QAction *bar = AddAction("fViewColBarAction", "Color bar", "Ctrl+Alt+B", {}, true);
  connect(cross, &QAction::triggered, this, [this](bool on) {
    model.fCrossHairs = on;
    // The line records may still be null when no planes have been built. The flag in the model is
    // set regardless.
    for (auto &l : model.fLineProps)
      if (l)
        l->fVisible = on;
    SyncAnnotations();
  });
  connect(ori, &QAction::triggered, this, [this](bool on) {
    model.fOriLabels = on;
    model.SetupOriLbls();
    SyncAnnotations();
  });
  connect(pix, &QAction::triggered, this, [this](bool on) { model.fPixLblsOn = on; });
  QAction *impPix = AddAction("fImpPixLblsAction", "Import pixel labels...");
  connect(impPix, &QAction::triggered, this, [this] {
    QFileDialog dlg(this, "Import pixel labels", {}, "Text files (.txt) (*.txt);;All files (*)");
    dlg.setDefaultSuffix("txt");
    dlg.selectFile("MyPixelValues.txt");
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
      ImportPixLbls(dlg.selectedFiles().first().toStdString());
  });
  connect(bar, &QAction::triggered, this, [this](bool on) {
    // Without overlays there is no bar to show, so the check mark that the click has just set is
    // taken back and the model's flag stays as it was.
    if (!model.HasOverlays()) {
      Action("fViewColBarAction")->setChecked(false);
      return;
    }
    model.fColBar = on;
    UpdateColourBar();
  });
}

// Line stepping on the active view.
void TMPRForm::CreateLineStepActions() {
  const char *const stepNames[4] = {"fLineUpAction", "fLineDownAction", "fLineLeftAction",
                                    "fLineRightAction"};
  const char *const stepKeys[4] = {"Shift+Up", "Shift+Down", "Shift+Left", "Shift+Right"};
  const char *const stepCaptions[4] = {"Line up", "Line down", "Line left", "Line right"};
  // The index is the direction LineStep expects: 0 up, 1 down, 2 left, 3 right. The three tables
  // must keep this order.
  for (int i = 0; i < 4; ++i) {
    QAction *a = AddAction(stepNames[i], stepCaptions[i], stepKeys[i]);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [this, i] {
      model.LineStep(i);
      SyncAnnotations();
    });
  }
}

// Builds the widgets from the outside in: menu bar, a row with the left panel and the splitter,
// and the status bar below. The splitter holds the 2 x 2 grid of panes and the right panel.
// Labels, lines and buttons are children of a view, so their positions are in view pixels, the
// same units the model uses.
void TMPRForm::CreateViews() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->setMenuBar(menuBar);
  auto *row = new QHBoxLayout;
  row->setSpacing(0);
  outer->addLayout(row, 1);
  leftPanel = new QWidget(this);
  leftPanel->setObjectName("fLeftPanel");
  leftPanel->setFixedWidth(app::detail::kMPRSidePanelWidth);
  leftPanel->hide();
  row->addWidget(leftPanel);
  // The interaction panel beside the views is as wide as the user drags it
  // (its pages scroll within it), never narrower than designed.
  rightSplitter = new QSplitter(Qt::Horizontal, this);
  rightSplitter->setObjectName("fRightSplitter");
  rightSplitter->setChildrenCollapsible(false);
  auto *viewArea = new QWidget(rightSplitter);
  viewArea->setObjectName("fViewArea");
  grid = new QGridLayout(viewArea);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(2);
  rightPanel = new QWidget(rightSplitter);
  rightPanel->setObjectName("fRightPanel");
  rightPanel->setMinimumWidth(app::detail::kMPRSidePanelWidth);
  rightPanel->hide();
  rightPanel->installEventFilter(this);
  // Extra width of the window goes to the views; the interaction panel keeps the width the user
  // gave it.
  rightSplitter->setStretchFactor(0, 1);
  rightSplitter->setStretchFactor(1, 0);
  row->addWidget(rightSplitter, 1);
  for (int i = 0; i < 4; ++i) {
    panels[i] = new QWidget(this);
    panels[i]->setObjectName(QString("fPanel%1").arg(i + 1));
    panels[i]->setStyleSheet(QString("#fPanel%1 { background: black; }").arg(i + 1));
    // Row i / 2, column i % 2: the axial pane is top left, the coronal top right, the sagittal
    // bottom left, and the fourth bottom right. ApplySplit relies on the same arithmetic.
    grid->addWidget(panels[i], i / 2, i % 2);
  }
  panels[3]->hide();
  for (int v = 1; v <= 3; ++v) {
    QWidget *panel = panels[v - 1];
    auto *img = new MPRViewImage(this, v, panel);
    views[v - 1] = img;
    img->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(img, &QWidget::customContextMenuRequested, this,
            [this, img](const QPoint &at) { popupMenu->popup(img->mapToGlobal(at)); });
    // The view is the largest centred square of its pane (the planes are
    // square, of one spacing): placed at each resize of the pane.
    panel->installEventFilter(this);
    for (int h = 0; h < 2; ++h) {
      auto *line = new QFrame(img);
      line->setObjectName(QString(h == 0 ? "fHLine%1" : "fVLine%1").arg(v));
      // The lines lie on top of the view and would otherwise swallow the mouse events there;
      // passed through, these reach the view and so the model, which does its own hit testing.
      line->setAttribute(Qt::WA_TransparentForMouseEvents);
      // Two entries per view, horizontal first: the vertical line of view 2 is at index 3. Line
      // and SyncAnnotations count the same way.
      lines[2 * (v - 1) + h] = line;
    }
    auto label = [&](const QString &name, const QString &style) {
      auto *l = new QLabel(img);
      l->setObjectName(name);
      l->setStyleSheet(style);
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      l->hide();
      return l;
    };
    udlOriLbls[v - 1] = label(QString("fUdlOriLbl%1").arg(v), "color: white; background: transparent;");
    ovlOriLbls[v - 1] =
        label(QString("fOvlOriLbl%1").arg(v), "color: white; font-style: italic; background: transparent;");
    pixLbls[v - 1] = label(QString("fPixLbl%1").arg(v), "color: yellow; background: transparent;");
    crdLbls[v - 1] = label(QString("fCrdLbl%1").arg(v), "color: white; background: transparent;");
    trfLbls[v - 1] = label(QString("fTrfLbl%1").arg(v), "color: white; background: transparent;");
    trfLbls[v - 1]->setText("0 mm");
    rstBtns[v - 1] = new QToolButton(img);
    rstBtns[v - 1]->setObjectName(QString("fRstBtn%1").arg(v));
    rstBtns[v - 1]->setToolTip("Move axes.");
    rstBtns[v - 1]->hide();
    // The button has no default action, because its meaning changes with the transformation mode.
    // SyncAnnotations gives it the caption and hint of the matching action.
    connect(rstBtns[v - 1], &QToolButton::clicked, this, [this, v] {
      model.RstView(v);
      SyncAnnotations();
    });
    rstVtxBtns[v - 1] = new QToolButton(img);
    rstVtxBtns[v - 1]->setObjectName(QString("fRstVtxBtn%1").arg(v));
    // As the default action it supplies the button's text and hint and is triggered by a click, so
    // no connection is needed here. It must already exist.
    rstVtxBtns[v - 1]->setDefaultAction(Action(QString("fRstVtx%1Action").arg(v)));
    rstVtxBtns[v - 1]->hide();
    vtxMarkers[v - 1] = new QFrame(img);
    vtxMarkers[v - 1]->setObjectName(QString("fVtx%1").arg(v));
    vtxMarkers[v - 1]->setStyleSheet("background: yellow; border-radius: 5px;");
    vtxMarkers[v - 1]->resize(10, 10);
    vtxMarkers[v - 1]->setAttribute(Qt::WA_TransparentForMouseEvents);
    vtxMarkers[v - 1]->hide();
  }
  // The bar belongs to the axial pane and not to the square view inside it, so it is placed in
  // pane coordinates and can use the margin beside the picture.
  palImg = new QLabel(panels[0]);
  palImg->setObjectName("fPalImg");
  palImg->setAttribute(Qt::WA_TransparentForMouseEvents);
  palImg->hide();
  statusBar = new QStatusBar(this);
  // Octant, coordinate system, transformation mode and the application's hint.
  const int widths[4] = {80, 170, 70, 50};
  for (int i = 0; i < 4; ++i) {
    status[i] = new QLabel(statusBar);
    status[i]->setObjectName(QString("fStatusPanel%1").arg(i));
    status[i]->setMinimumWidth(widths[i]);
    statusBar->addWidget(status[i], i == 3 ? 1 : 0);
  }
  outer->addWidget(statusBar);
}

// Connects the model, which knows no widgets, to the window. The interaction interfaces are
// fetched anew at each call and tested for null, since a mode may be off when the model reports a
// change.
void TMPRForm::WireModel() {
  // update only schedules a repaint, so several drawings in a row cost one paint.
  model.onViewDrawn = [this](int v) {
    if (views[v - 1])
      views[v - 1]->update();
  };
  model.onColourBarDrawn = [this] { UpdateColourBar(); };
  model.onCoregChanged = [] {
    if (TManCoregDomainInterface *c = TInteractionFrames::GetInstance()->GetManCoregDomainIF())
      c->UpdateManualTransformation(true);
  };
  model.onDiffusionWindowLevel = [](double w, double l) {
    if (TDiffusionDomainInterface *dd = TInteractionFrames::GetInstance()->GetDiffusionDomainIF())
      dd->SetWindowLevel(w, l);
  };
  model.onDiffusionPosition = [](double x, double y, double z) {
    if (TDiffusionDomainInterface *dd = TInteractionFrames::GetInstance()->GetDiffusionDomainIF())
      dd->SetCurrentPosition(x, y, z);
  };
  model.onScaleWarning = [this](const std::string &text, bool again) {
    QMessageBox box(QMessageBox::Warning, "MPR", QString::fromStdString(text), QMessageBox::Ok, this);
    auto *check = new QCheckBox("Show this warning again");
    check->setChecked(again);
    box.setCheckBox(check);
    box.exec();
    return check->isChecked();
  };
  model.onScanEnded = [this] {
    if (QAction *a = Action("fResampleAllPlanes"))
      a->setEnabled(true);
  };
}

// The planes of the new model: views, pictures and annotations.
void TMPRForm::Show() {
  // Puts the menus in line with the model before anything is drawn. Apart from the simplification,
  // these actions listen to triggered, so setting their marks here does not change the model.
  Action("fViewVolTrfAction")->setChecked(model.fTrfToVol);
  Action("fViewMgnTrfAction")->setChecked(!model.fTrfToVol);
  const char *const interpNames[3] = {"fIntrplNrNbrAction", "fIntrplTriLnrAction", "fIntrplTriCbcAction"};
  Action(interpNames[model.fIntrplState])->setChecked(true);
  Action("fViewSmplIntrmIntrplAction")->setChecked(model.fSmplIntrmIntrpl);
  Action("fViewCrossHairsAction")->setChecked(model.fCrossHairs);
  Action("fViewOriLabelsAction")->setChecked(model.fOriLabels);
  Action("fViewPixLblsAction")->setChecked(true);
  Action("fViewColBarAction")->setChecked(model.fColBar);
  model.SetupUdlBitmaps();
  if (model.HasOverlays()) {
    model.SetupOvlBitmaps();
    // At least one pixel each way, so that a pane not yet laid out does not ask for an empty bar.
    // A pane of 400 x 300 gives a bar of 20 x 150; ViewGeometryChanged applies the same
    // proportions on later resizes.
    model.UpdatePaletteImage(std::max(1, panels[0]->width() / 20), std::max(1, panels[0]->height() / 2));
  }
  // The model needs the view sizes before it can centre the lines, so the geometry is handed over
  // first. The transformations are then updated from the line positions, and the pixels from the
  // transformations.
  for (int v = 1; v <= 3; ++v)
    ViewGeometryChanged(v);
  model.PlaceLinesCentred();
  model.UpdateUdlOvlTrfs();
  model.UpdateUdlOvlPxls();
  model.fActvPanel = 1;
  model.SetupOriLbls();
  model.fStatus[1] = model.fTrfToVol ? "Image volume coordinate system" : "Magnet coordinate system";
}

// Hands a view's current size and that of its pane to the model. It can be called while the form
// is still being built, so a missing view or missing line records are skipped.
void TMPRForm::ViewGeometryChanged(int v) {
  MPRViewImage *img = views[v - 1];
  if (!img)
    return;
  // The former size must be read before SetViewGeometry replaces it, since the lines are scaled by
  // the ratio of the two.
  const MPRModel::ViewGeom old = model.GetViewGeometry(v);
  MPRModel::ViewGeom g;
  // Sizes are never less than 1: the next resize divides by them.
  g.W = std::max(1, img->width());
  g.H = std::max(1, img->height());
  g.panelW = std::max(1, panels[v - 1]->width());
  g.panelH = std::max(1, panels[v - 1]->height());
  model.SetViewGeometry(v, g);
  // The lines keep their place on the picture when the view changes size.
  if (model.fLineProps[0]) {
    // A line at 100 in a view 200 high moves to 150 when the view becomes 300 high. Multiplying
    // before dividing keeps the ratio from being cut to a whole number.
    model.HLine(v).fTop = model.HLine(v).fTop * g.H / std::max(1, old.H);
    model.VLine(v).fLeft = model.VLine(v).fLeft * g.W / std::max(1, old.W);
    if (model.IsBuilt())
      model.UpdateOriLbls(v);
  }
  // The colour bar: 5 % of the axial panel's width and half its height.
  if (v == 1 && model.IsBuilt() && model.HasOverlays())
    model.UpdatePaletteImage(std::max(1, g.panelW / 20), std::max(1, g.panelH / 2));
  SyncAnnotations();
}

// Copies the model's state into the widgets and does not write to the model, so it can be called
// as often as needed. It has to follow any call that may change lines, labels, modes or the active
// view. Before the planes are built it hides what belongs to them.
void TMPRForm::SyncAnnotations() {
  const bool built = model.IsBuilt();
  for (int v = 1; v <= 3; ++v) {
    const size_t k = static_cast<size_t>(v - 1);
    MPRViewImage *img = views[k];
    const MPRModel::ViewGeom &g = model.GetViewGeometry(v);
    for (int h = 0; h < 2; ++h) {
      QFrame *line = lines[2 * k + h];
      if (!built || !model.fLineProps[0]) {
        line->hide();
        continue;
      }
      const TLineProp &rec = h == 0 ? model.HLine(v) : model.VLine(v);
      // The lines take the pen of their view's frame: solid on the active view, else dotted.
      const char *pen = model.fActvPanel == v ? "solid" : "dotted";
      line->setStyleSheet(QString("border: none; border-%1: 1px %2 %3; background: transparent;")
                              .arg(h == 0 ? "top" : "left", pen, kPlaneColour[rec.fMarkedView]));
      if (h == 0)
        line->setGeometry(0, rec.fTop, g.W, 1);
      else
        line->setGeometry(rec.fLeft, 0, 1, g.H);
      line->setVisible(rec.fVisible);
    }
    // Applies one label record to its widget. The text and font are set and the size adjusted
    // before the move, because a centred label is placed by half its own width and height.
    auto show = [&](QLabel *l, const MPRLabel &m, bool centred) {
      if (!built || !m.visible) {
        l->hide();
        return;
      }
      l->setText(QString::fromStdString(m.text));
      if (m.fontHeight > 0) {
        QFont f = l->font();
        f.setPixelSize(m.fontHeight);
        l->setFont(f);
      }
      l->adjustSize();
      if (centred)
        l->move(m.x - l->width() / 2, m.y - l->height() / 2);
      else
        l->move(m.x, m.y);
      // Setting a style sheet replaces the former one whole, so the italics of the overlay's
      // labels have to be added again each time.
      l->setStyleSheet(
          QString("color: %1; background: transparent;%2")
              .arg(m.grey ? "rgb(128,128,128)" : "white", l == ovlOriLbls[k] ? " font-style: italic;" : ""));
      l->show();
      l->raise();
    };
    show(udlOriLbls[k], model.fUdlOriLbls[k], true);
    show(ovlOriLbls[k], model.fOvlOriLbls[k], true);
    show(pixLbls[k], model.fPixLblsShown[k], false);
    // A copy, so that the position set here stays out of the model. The label starts 120 pixels
    // from the right edge: at x = 280 in a view 400 wide.
    MPRLabel crd = model.fCrdLbls[k];
    crd.x = g.W - 120;
    crd.y = 2;
    show(crdLbls[k], crd, false);
    trfLbls[k]->setText(QString::fromStdString(model.fTrfLbls[k]));
    trfLbls[k]->adjustSize();
    trfLbls[k]->move(2, g.H - trfLbls[k]->height() - 2);
    trfLbls[k]->setVisible(built && model.fTrfPanelsShown);
    static const char *const kinds[4] = {"", "Rot", "Trans", "Scl"};
    // Mode 0 has no entry, so the button then keeps its last caption. In mode 2, view 3 reads from
    // fRstTrans3Action.
    if (model.fTrfMode > 0) {
      QAction *a = Action(QString("fRst%1%2Action").arg(kinds[model.fTrfMode]).arg(v));
      rstBtns[k]->setText(a->text());
      rstBtns[k]->setToolTip(a->statusTip());
    }
    rstBtns[k]->move(2, 2);
    rstBtns[k]->setVisible(built && model.fRstPanelsShown);
    rstVtxBtns[k]->move(std::max(0, g.W - rstVtxBtns[k]->width() - 2), 2);
    rstVtxBtns[k]->setVisible(built && model.fVtxPanelsShown);
    panels[k]->setStyleSheet(QString("#fPanel%1 { background: black; border: 1px %2 %3; }")
                                 .arg(v)
                                 .arg(model.fActvPanel == v ? "solid" : "dotted", kPlaneColour[v]));
    img->update();
  }
  UpdateVertexMarkers();
  // Only the first three panels come from the model; the fourth is left for the application's
  // hint.
  for (int i = 0; i < 3; ++i)
    status[static_cast<size_t>(i)]->setText(QString::fromStdString(model.fStatus[static_cast<size_t>(i)]));
  Action("fRotAction")->setChecked(model.fTrfMode == 1);
  Action("fTransAction")->setChecked(model.fTrfMode == 2);
  Action("fSclAction")->setChecked(model.fTrfMode == 3);
  UpdateCommandStates();
  if (built) {
    Action("fViewVolTrfAction")->setChecked(model.fTrfToVol);
    Action("fViewMgnTrfAction")->setChecked(!model.fTrfToVol);
  }
  ApplyCursor();
}

// Shows the vertex of the active transformation in the three views, or hides the markers when
// vertices are off or no transformation is active.
void TMPRForm::UpdateVertexMarkers() {
  const bool on = model.IsBuilt() && model.fVtxPanelsShown && model.fActvAxlTrf;
  for (int v = 1; v <= 3; ++v) {
    QFrame *m = vtxMarkers[static_cast<size_t>(v - 1)];
    if (!on) {
      m->hide();
      continue;
    }
    // The vertex in the axial frame, as a drag point of this view.
    const TVectorD &w = model.fActvAxlTrf->GetVertex();
    // View 1 shows x and y, view 2 x and -z, view 3 y and -z; z is negated because it runs against
    // the downward pixel direction.
    const double a = v == 3 ? w(1) : w(0), b = v == 1 ? w(1) : -w(2);
    const MPRModel::ViewGeom &g = model.GetViewGeometry(v);
    // Scales from plane to view pixels and moves back by half of the 10 pixel marker. With a plane
    // of 200 and a view 400 wide, 50 becomes 100 and the marker starts at 95.
    m->move(static_cast<int>(g.W * a / model.fPlnDim) - 5, static_cast<int>(g.H * b / model.fPlnDim) - 5);
    m->show();
    m->raise();
  }
}

// Turns the model's indexed bar picture into a pixmap, or hides the bar when there are no overlays
// or it is switched off.
void TMPRForm::UpdateColourBar() {
  if (!model.HasOverlays() || !model.fColBar) {
    palImg->hide();
    return;
  }
  const TPaletteBitmap &b = model.fPalBmp;
  QImage img(b.width, b.height, QImage::Format_RGB32);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const int i = b.pixels[static_cast<size_t>(y) * b.width + x];
      // An index beyond the palette, or a missing palette, takes a default entry, so the palette
      // is not read past its end.
      const PaletteEntry e =
          b.palette && i < b.palette->Count() ? b.palette->entries[static_cast<size_t>(i)] : PaletteEntry{};
      img.setPixel(x, y, qRgb(e.red, e.green, e.blue));
    }
  palImg->setPixmap(QPixmap::fromImage(img));
  palImg->resize(b.width, b.height);
  // Centred vertically in the pane: a bar 200 high in a pane of 400 starts at 100.
  palImg->move(2, (panels[0]->height() - b.height) / 2);
  palImg->show();
  palImg->raise();
}

// Translates the model's cursor code into Qt's and sets it on the three views alike; a code
// without a case gives the cross.
void TMPRForm::ApplyCursor() {
  Qt::CursorShape shape = Qt::CrossCursor;
  switch (model.fCursor) {
  case mprCrDefault:
    shape = Qt::ArrowCursor;
    break;
  case mprCrSizeNS:
    shape = Qt::SizeVerCursor;
    break;
  case mprCrSizeWE:
    shape = Qt::SizeHorCursor;
    break;
  case mprCrSizeAll:
    shape = Qt::SizeAllCursor;
    break;
  case mprCrDrag:
    shape = Qt::ClosedHandCursor;
    break;
  case mprCrArrow:
    shape = Qt::ArrowCursor;
    break;
  default:
    break;
  }
  for (MPRViewImage *v : views)
    if (v)
      v->setCursor(shape);
}

QFrame *TMPRForm::Line(int view, bool horizontal) const {
  return lines[static_cast<size_t>(2 * (view - 1) + (horizontal ? 0 : 1))];
}

void TMPRForm::AddOverlays(bool update) {
  model.AddOverlays(update);
  SyncAnnotations();
}

namespace {
// Lets the co-registration, if there is one, take over changed display parameters. The handlers
// below call it before they redraw.
void TellCoregVisualization() {
  if (TManCoregDomainInterface *c = TInteractionFrames::GetInstance()->GetManCoregDomainIF())
    c->UpdateVisualizationParameters();
}
} // namespace

void TMPRForm::CmTransparancyChange() {
  TellCoregVisualization();
  model.UpdateBitmaps(false);
}

void TMPRForm::CmHideOverlay() {
  TellCoregVisualization();
  model.UpdateBitmaps(false);
}

void TMPRForm::CmOverlayPaletteChange() {
  TellCoregVisualization();
  model.UpdateOvlPal();
}

// Flips the flag, so the same message hides the bar and later brings it back. The check mark is
// set without triggering the menu action, which would otherwise handle the change a second time.
void TMPRForm::CmHideColorbar() {
  if (!model.HasOverlays())
    return;
  model.fColBar = !model.fColBar;
  Action("fViewColBarAction")->setChecked(model.fColBar);
  UpdateColourBar();
}

// Handles the numbered messages sent to the window; numbers without a case are ignored. For a
// closed dialog only the pointer is cleared, nothing is deleted here.
void TMPRForm::Dispatch(TMessage &m) {
  switch (m.Msg) {
  case 0x82DA:
    // Rescaled pixels: the three views again.
    for (int v = 1; v <= 3; ++v)
      model.UpdateBitmap(v);
    break;
  case 0x82E4:
    winLWForm = nullptr;
    break;
  case 0x8500:
    ovlSetForm = nullptr;
    break;
  case 0x8474:
    // As the image window does: the dialog's "Delete overlay(s)" on the domain.
    DeleteOverlay(m.WParam != 0);
    break;
  case 0x8564:
    if (domain)
      domain->saveOverlay(nullptr);
    break;
  case 0x862C:
    if (auto *main = qobject_cast<TMainForm *>(owner)) {
      // The main window gets a copy with its result reset, so what it answers does not reach the
      // sender of the original message. An owner of another type gets nothing.
      TMessage pass = m;
      pass.Result = 0;
      main->Dispatch(pass);
    }
    break;
  case 0x844C:
    CmOverlayPaletteChange();
    break;
  case 0x8488:
    CmHideOverlay();
    break;
  case 0x84B0:
    CmHideColorbar();
    break;
  case 0x853C:
    model.UpdatePaletteImage();
    break;
  case 0x85F0:
    CmTransparancyChange();
    break;
  case 0x8668:
    CmOvlWinChange();
    break;
  case 0x86D6:
  case 0x86EA:
    model.UpdateBitmaps(false);
    break;
  case 0x86F4:
    CmInvOverlay();
    break;
  default:
    break;
  }
}

// Removes the overlays from the views only; the series is not touched. The bar is refreshed at
// once, since it has no meaning without them.
void TMPRForm::DeleteOverlays() {
  model.DeleteOverlays();
  UpdateColourBar();
  SyncAnnotations();
}

// ---- layout

void TMPRForm::ApplySplit() {
  if (!grid)
    return;
  // The bars are percentages for the left column and the top row. Maximising view 2 gives 25 and
  // 75: the right column gets 75 % of the width and the top row 75 % of the height.
  const int b0 = split.bar0, b1 = split.bar1;
  grid->setColumnStretch(0, b0);
  grid->setColumnStretch(1, 100 - b0);
  grid->setRowStretch(0, b1);
  grid->setRowStretch(1, 100 - b1);
  // A bar at 0 % leaves only the fourth pane.
  for (int i = 0; i < 3; ++i) {
    const bool leftCol = i % 2 == 0, topRow = i / 2 == 0;
    // A pane whose column or row has shrunk to 0 is hidden, as its minimum size would still take
    // space in the grid. With both bars at 0 the three views disappear; their visibility returns
    // with the next split.
    panels[static_cast<size_t>(i)]->setVisible(!((b0 == 0 && leftCol) || (b1 == 0 && topRow)) &&
                                               !(b0 == 0 && b1 == 0));
  }
}

// Panes 1 to 3 switch between enlarged and even halves. Pane 4 fills the window only while DTI is
// checked, and the menu items for the views are then disabled; without DTI the bars go to 25 and
// the menus stay on.
void TMPRForm::TogglePanelMaxState(int pane) {
  if (pane == 4) {
    bool menus = true;
    const bool dti = Action("fDTIAction")->isChecked();
    split = app::detail::TogglePanel4Max(split, dti, menus);
    ToggleMenuItems(menus);
  } else {
    split = app::detail::ToggleViewMax(split, pane);
  }
  ApplySplit();
}

// Switches the commands that need visible views. Names not found are skipped, and each sub-menu
// exists twice, told apart by the digit at the end of its name.
void TMPRForm::ToggleMenuItems(bool enable) {
  for (const char *name : {"fSaveAsAction", "fImpTrfAction", "fImpPixLblsAction", "fCopyToClpbdAction",
                           "fResampleAllPlanes", "fViewCrossHairsAction", "fViewOriLabelsAction",
                           "fViewColBarAction", "fViewPixLblsAction", "fLoadOverlayAction",
                           "fModifyOverlaysAction", "fDeleteOverlayAction", "fOvlMinAction", "fExpTrfAction"})
    if (QAction *a = Action(name))
      a->setEnabled(enable);
  // The sub-menus of the main menu (1) and of the views' pop-up menu (2).
  for (const char *name : {"fCopyToMnMI", "fTrfMI", "fCoordMI", "fIntrplMI", "fSlcOrdrMI", "fViewCrdLblsMI"})
    for (const char *which : {"1", "2"})
      if (auto *m = findChild<QMenu *>(QString(name) + which))
        m->setEnabled(enable);
  // Stored before UpdateCommandStates runs, so that this call already finds the new value.
  menuItemsEnabled = enable;
  UpdateCommandStates();
}

void TMPRForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (dataFrame)
    dataFrame->ResizeToParent();
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  // The interaction frames are one shared object that may sit in another parent, so they are
  // resized only while they are active and inside this window's right panel.
  if (frames->IsActive() && frames->parentWidget() == rightPanel)
    frames->ResizeToParent();
}

void TMPRForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Qt also sends show events when the window is shown again, and the size the user has chosen
  // must then stay. The flag is set before the resizing and maximising below, which can bring
  // further show events.
  if (modesSetUp)
    return;
  modesSetUp = true;
  // A real show: a square of 80 % of the smaller screen side, larger with a mode.
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                        : QRect(0, 0, 1024, 768);
  // On a screen of 1920 x 1080 this gives a square of 864 pixels.
  const int side = static_cast<int>(0.8 * std::min(screen.width(), screen.height()));
  resize(side, side);
  TUiGlobals::PlaceInWorkArea(this);
  if (model.IsBuilt() && SetupModes()) {
    // This is the size the window falls back to when the user leaves the maximised state, 1536 x
    // 864 on the same screen.
    resize(static_cast<int>(0.8 * screen.width()), static_cast<int>(0.8 * screen.height()));
    showMaximized();
  }
}
