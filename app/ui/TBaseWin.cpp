/*
 * Implements the image window: it builds the widgets, shows the state of its WinDomain and turns
 * mouse, key, menu and drop input into calls on that domain. The domain answers with aspect bits,
 * and obsUpdate has the Renderer redraw the shared picture for them. RefreshPicture then marks the
 * QImage copy stale, and TImageArea converts and paints it at the next paint event. The measuring
 * line is drawn straight into the same picture, so the screen is refreshed first and the line
 * drawn last. The window owns its domain, and its dialogs must be gone before the domain is.
 */
#include "app/ui/TBaseWin.h"

#include "app/domain/WinDomainContainer.h"
#include "app/mpr/ui/TMPRForm.h"
#include "app/ui/TOverlaySettingsForm.h"
#include "app/ui/TSegmentForm.h"
#include "app/ui/TWinLWForm.h"
#include "app/ui/TZoomForm.h"
#include "app/view/LineProfile.h"
#include "mapcalc/ArithmAttrib.h"
#include "mapcalc/ui/TArithmSettingsForm.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "regionkit/RoiChartWindowLinks.h"
#include "regionkit/ui/TPolyRoiControl.h"
#include "regionkit/ui/TRoiIntensityForm.h"
#include "regionkit/ui/TRoiShapeWidget.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/WindowPlacement.h"
#include "voxelpaint/ui/TPixelEditForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

namespace {

// The margins around the image area. FormSize adds them and ImageAreaSize takes them off again, so
// a 256 picture needs a window of 306 x 301 (20 + 256 + 30 by 25 + 256 + 20).
constexpr int kTopHeight = 25;
constexpr int kLeftWidth = 20;
constexpr int kRightWidth = 30;
constexpr int kBottomHeight = 20;

bool Has(unsigned long long aspects, int n) { return Domain::containsAspect(aspects, n); }

// The QImage first only wraps the bitmap's memory, and copy() gives the result pixels of its own
// that outlive b. The row length is passed because QImage otherwise expects rows padded to 4
// bytes: 5 pixels take 15 bytes here, not 16.
QImage ToQImage(const TRGBBitmap &b) {
  return QImage(b.pixels.data(), b.width, b.height, b.width * 3, QImage::Format_BGR888).copy();
}

// The pixels are palette indices. The table starts all black, so an index beyond the palette's
// count, or any index without a palette, shows black. The conversion to RGB32 makes new pixels, so
// no copy() is needed as in the overload above.
QImage ToQImage(const TPaletteBitmap &b) {
  QImage img(b.pixels.data(), b.width, b.height, b.width, QImage::Format_Indexed8);
  QVector<QRgb> table(256, qRgb(0, 0, 0));
  if (b.palette)
    for (int i = 0; i < std::min(256, b.palette->Count()); ++i) {
      const PaletteEntry &e = b.palette->entries[static_cast<size_t>(i)];
      table[i] = qRgb(e.red, e.green, e.blue);
    }
  img.setColorTable(table);
  return img.convertToFormat(QImage::Format_RGB32);
}

plat::TShiftState ShiftOf(Qt::KeyboardModifiers m) {
  plat::TShiftState s;
  if (m & Qt::ShiftModifier)
    s << plat::ssShift;
  if (m & Qt::AltModifier)
    s << plat::ssAlt;
  if (m & Qt::ControlModifier)
    s << plat::ssCtrl;
  return s;
}

// The virtual key of a key event: letters and digits as their upper-case
// character, function keys from 112, the arrows and page keys as on the
// original keyboard layout.
int VirtualKey(const QKeyEvent *e) {
  const int k = e->key();
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
    return 112 + (k - Qt::Key_F1);
  switch (k) {
  case Qt::Key_Escape:
    return 27;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return 13;
  case Qt::Key_PageUp:
    return 33;
  case Qt::Key_PageDown:
    return 34;
  case Qt::Key_Left:
    return 37;
  case Qt::Key_Up:
    return 38;
  case Qt::Key_Right:
    return 39;
  case Qt::Key_Down:
    return 40;
  case Qt::Key_Shift:
    return 16;
  case Qt::Key_Control:
    return 17;
  default:
    // Qt's codes for letters and digits are already their upper-case characters, so they pass
    // through. Other keys from 128 up that are not listed above give 0, meaning no key.
    return k < 128 ? k : 0;
  }
}

// The image window that has the user's attention: the one holding the
// focus, else the one activated last.
QPointer<TBaseWin> &LastActive() {
  // A QPointer turns null by itself when the window is destroyed. Image1MouseDown and FormActivate
  // set it.
  static QPointer<TBaseWin> last;
  return last;
}

// Climbs from the focused widget through its parents to the first image window, so focus in a
// child such as the image panel counts for its window. The result is null when no image window has
// the focus and none was activated, or the last one is gone.
TBaseWin *ActiveImageWindow() {
  for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (auto *b = qobject_cast<TBaseWin *>(w))
      return b;
  return LastActive().data();
}

// Watches every key of the application: F4 applies preset 3 to the active
// image window (and never reaches the frame's close shortcut); Escape and
// other keys are noted for polling without being taken from their receiver.
class KeyWatcher : public QObject {
public:
  // The watcher is made at the first call and installed on the application once, however many
  // windows ask for it. qApp must exist by then; the image window's constructor is an early enough
  // caller.
  static KeyWatcher &Instance() {
    static KeyWatcher *w = [] {
      auto *k = new KeyWatcher();
      qApp->installEventFilter(k);
      return k;
    }();
    return *w;
  }
  bool escape = false;
  int lastKey = 0;
  // Set while a long loop polls the keys: clicks and close requests wait
  // for the loop's end, so that nothing it works on goes away under it.
  bool polling = false;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // Returning true keeps the event from its receiver. The ignore() matters for a close request,
    // which starts out accepted and would otherwise count as granted.
    if (polling)
      switch (event->type()) {
      case QEvent::Close:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        event->ignore();
        return true;
      default:
        break;
      }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
      auto *k = static_cast<QKeyEvent *>(event);
      // F4 is swallowed both as a key press and as a shortcut override, but the preset is applied
      // for the press only, so one stroke that brings both events sets it once.
      if (k->key() == Qt::Key_F4) {
        if (event->type() == QEvent::KeyPress)
          if (TBaseWin *w = ActiveImageWindow())
            w->getDomain()->setWLPreset(3);
        return true;
      }
      // The application filter also sees the press on its way to the window object behind the
      // widgets, so only deliveries to widgets are noted. Auto-repeats are left out: a key held
      // down does not raise the flag again after it has been read.
      if (event->type() == QEvent::KeyPress && watched->isWidgetType() && !k->isAutoRepeat()) {
        if (k->key() == Qt::Key_Escape)
          escape = true;
        lastKey = VirtualKey(k);
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

} // namespace

namespace {

constexpr const char *kWindowMime = "application/x-velmorane-image-window";

// Every image window alive, so that a drag's identifier is checked before use.
std::set<TBaseWin *> &LiveWindows() {
  static std::set<TBaseWin *> live;
  return live;
}

} // namespace

TImageArea::TImageArea(TBaseWin *w, QWidget *parent) : QWidget(parent), win(w) {
  // Qt does not clear the background of an opaque widget, so paintEvent must cover the whole
  // rectangle itself. With mouse tracking on, moves also arrive while no button is down.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setAcceptDrops(true);
}

void TImageArea::dragEnterEvent(QDragEnterEvent *e) {
  if (e->mimeData()->hasFormat(kWindowMime) || e->mimeData()->hasUrls())
    e->acceptProposedAction();
}

void TImageArea::dropEvent(QDropEvent *e) {
  if (e->mimeData()->hasFormat(kWindowMime)) {
    // The identifier is the window's address as decimal text. Unreadable text parses to 0, which
    // matches no live window.
    const quintptr id = e->mimeData()->data(kWindowMime).toULongLong();
    // The drop's answer may ask the user: it runs once the drag has let the
    // mouse go, with the keys held at the drop.
    QPointer<TBaseWin> source = TBaseWin::FromDragId(id);
    const Qt::KeyboardModifiers keys = e->keyboardModifiers();
    // The call runs from the event loop with win as its context, so it is dropped if win goes
    // first. The source can close in the meantime too, which is why the QPointer is tested again
    // inside.
    if (source)
      QTimer::singleShot(0, win, [this, source, keys] {
        if (source)
          win->DropWindow(source, keys);
      });
  } else if (e->mimeData()->hasUrls()) {
    QStringList files;
    // Only local files are collected. If none of the addresses is local, the list stays empty and
    // DropFiles returns at once.
    for (const QUrl &u : e->mimeData()->urls())
      if (u.isLocalFile())
        files << u.toLocalFile();
    win->DropFiles(files);
  }
  e->acceptProposedAction();
}

void TImageArea::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  // The picture is drawn unscaled at the corner. FormResize gives this widget and the picture the
  // same side, so the black fill shows only while there is a difference.
  p.drawImage(0, 0, win->PictureImage());
  // The 2 pixel pen straddles its line, so the inset by 1 keeps the frame whole: in a 256 wide
  // area it covers columns 0 and 1 and columns 254 and 255.
  if (win->getDomain()->windowLinked) {
    p.setPen(QPen(Qt::red, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(1, 1, -1, -1));
  }
}

void TImageArea::mousePressEvent(QMouseEvent *e) {
  // Only a left press arms a drag; (-1, -1) means that none can start. A double click goes through
  // its own handler and does not arm one.
  pressed = e->button() == Qt::LeftButton ? e->pos() : QPoint(-1, -1);
  win->Image1MouseDown(e->button(), e->modifiers(), false, e->pos().x(), e->pos().y());
}

void TImageArea::mouseDoubleClickEvent(QMouseEvent *e) {
  win->Image1MouseDown(e->button(), e->modifiers(), true, e->pos().x(), e->pos().y());
}

void TImageArea::mouseMoveEvent(QMouseEvent *e) {
  // The distance is the sum of both axes: with a start distance of 10, a move by (6, 4) begins the
  // drag. The press point is cleared before BeginDrag because the drag runs its own event loop,
  // and the move that starts it is not passed on to the tools.
  if ((e->buttons() & Qt::LeftButton) && pressed.x() >= 0 && win->CanDragPicture() &&
      (e->pos() - pressed).manhattanLength() >= QApplication::startDragDistance()) {
    pressed = QPoint(-1, -1);
    win->BeginDrag();
    return;
  }
  win->Image1MouseMove(e->modifiers(), e->pos().x(), e->pos().y());
}

void TImageArea::mouseReleaseEvent(QMouseEvent *e) {
  pressed = QPoint(-1, -1);
  win->Image1MouseUp(e->button(), e->modifiers(), e->pos().x(), e->pos().y());
}

// ---- Construction

TBaseWin::TBaseWin(QWidget *ownerWidget, WinDomain *d) : QWidget(nullptr), owner(ownerWidget) {
  setAttribute(Qt::WA_DeleteOnClose);
  // The domain is still null while the widgets are built. BuildForm may therefore name it only
  // inside the handlers it connects, which run later.
  BuildForm();
  if (d) {
    // A domain handed in is owned by this window from here on and is deleted with it, so the
    // caller must not delete it.
    domain.reset(d);
    domain->baseWin = this;
  } else {
    domain = std::make_unique<WinDomain>(this);
  }
  // From here on the domain's notifications reach obsUpdate, so the widgets must already exist.
  domain->attach(this);
  renderer = std::make_unique<Renderer>(domain.get(), domain->smoothBitmap, domain->compositeStale);
  picture.SetSize(256, 256);
  pictureImage = ToQImage(picture);
  KeyWatcher::Instance();
  LiveWindows().insert(this);
  InstallWindowDialogs();
  // A window owned by another image window goes with it.
  if (auto *o = qobject_cast<TBaseWin *>(ownerWidget))
    connect(o, &QObject::destroyed, this, [this] { close(); });
}

TBaseWin::~TBaseWin() {
  // Leaving the set first means that a drag's identifier can no longer lead to a window being torn
  // down.
  LiveWindows().erase(this);
  // The region's widget forgets its shape before the shape goes.
  delete activeRectWidget;
  RemoveWindowDialogs();
  // The region editor reports its end to this window and its domain.
  if (polyRoi) {
    // The member is cleared before the delete, so whatever the editor calls back on this window
    // finds no region editor any more.
    QWidget *closing = polyRoi.data();
    polyRoi = nullptr;
    delete closing;
  }
  // The QPointer would clear itself only in the base destructor. Until then the deletes below
  // could still find this window as the active one.
  if (LastActive() == this)
    LastActive() = nullptr;
  // These pointers are null for dialogs that were not opened or are already closed, and deleting
  // null does nothing.
  delete zoomForm.data();
  delete winLWForm.data();
  delete overlaySetWin.data();
  // The editors and dialogs on the domain hold it to the end.
  delete segmentDialog.data();
  delete pixEditDlg.data();
  delete arithmSettingsWin.data();
  delete roiMaskWin.data();
  if (domain) {
    // Detaching comes first, so the domain no longer notifies a window that is half gone. The line
    // profile goes while its domain still exists.
    domain->detach(this);
    delete domain->lineProfile;
    domain->lineProfile = nullptr;
    domain->baseWin = nullptr;
  }
  domain.reset();
}

// Creates the child widgets, actions and menus and connects them to the domain. The panels get
// their places later, in FormResize, once the window has its size.
void TBaseWin::BuildForm() {
  setWindowTitle("BaseWin");
  TopPanel = new QFrame(this);
  TopPanel->setFrameShape(QFrame::Panel);
  // The filter lets the caption line start a drag. Presses on the plain labels inside arrive here
  // too, since a QLabel leaves them unhandled and Qt hands them to the parent.
  TopPanel->installEventFilter(this);
  Label1 = new QLabel("Scroll:", TopPanel);
  Label1->setGeometry(4, 4, 36, 17);
  ScrollCombo = new QComboBox(TopPanel);
  ScrollCombo->setGeometry(42, 2, 90, 21);
  ScrollCombo->addItem("All");
  ScrollCombo->hide();
  Label1->hide();
  TopCaptionLabel = new QLabel(TopPanel);
  TopCaptionLabel->setAlignment(Qt::AlignCenter);
  ColorBarMaxLabel = new QLabel("L/W: 1000/500 (2.34/2.2) ", TopPanel);
  ColorBarMaxLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The activated signal comes from the user's choice only, so obsUpdate can set the index without
  // the change coming back to the domain.
  connect(ScrollCombo, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { domain->scrollComboChange(static_cast<unsigned>(std::max(i, 0))); });

  ScrollBar1 = new QScrollBar(Qt::Vertical, this);
  ScrollBar1->setRange(0, 0);
  ScrollBar1->hide();
  // A moving slider sends false as the last argument, its release true. Both signals come from the
  // user's hand, so the setValue in obsUpdate does not scroll the domain again.
  connect(ScrollBar1, &QScrollBar::sliderMoved, this,
          [this](int pos) { domain->scrollAndUpdate(pos, false); });
  connect(ScrollBar1, &QScrollBar::sliderReleased, this,
          [this] { domain->scrollAndUpdate(ScrollBar1->value(), true); });
  // Qt sends this signal before the scroll bar has taken over its new value, so the reading waits
  // for the next turn of the event loop. Slider moves are left out because sliderMoved already
  // handles them.
  connect(ScrollBar1, &QScrollBar::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove)
      QTimer::singleShot(0, this, [this] { domain->scrollAndUpdate(ScrollBar1->value(), true); });
  });

  ColorBar = new QLabel(this);
  ColorBar->setScaledContents(true);

  ImagePanel = new QFrame(this);
  ImagePanel->setAutoFillBackground(true);
  QPalette pal = ImagePanel->palette();
  pal.setColor(QPalette::Window, Qt::black);
  ImagePanel->setPalette(pal);
  Image1 = new TImageArea(this, ImagePanel);
  Image1->setGeometry(0, 0, 256, 256);
  // Yellow, not held to the panel, not anchored: the modules place it and
  // the user moves and sizes it.
  activeRect = std::make_unique<TSizeableShape>(this, 0x00FFFF, false, false, stRectangle);
  // A size of 1 x 1 marks a rectangle that has not been placed yet; displayActiveRect tests for it
  // and then chooses a default.
  activeRect->SetBounds(0, 0, 1, 1);
  activeRectWidget = new TSizeableShapeWidget(ImagePanel, activeRect.get());
  activeRectWidget->hide();
  // The markers are 5 x 5 labels, so the middle pixel lies 2 from the corner. CentreMarker and
  // MarkerCentre rely on that size. The event filter installed here makes them draggable.
  auto marker = [this] {
    auto *m = new QLabel(ImagePanel);
    QPixmap pix(5, 5);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setPen(Qt::red);
    p.setBrush(Qt::yellow);
    p.drawEllipse(0, 0, 4, 4);
    m->setPixmap(pix);
    m->setFixedSize(5, 5);
    m->hide();
    m->installEventFilter(this);
    m->move(0, 0);
    return m;
  };
  StartPoint = marker();
  EndPoint = marker();
  OverlayPaletteImage = new QLabel(ImagePanel);
  OverlayPaletteImage->setScaledContents(true);
  OverlayPaletteImage->setGeometry(0, 64, 18, 128);
  OverlayPaletteImage->hide();
  PosLabel = new QLabel(ImagePanel);
  PosLabel->setStyleSheet("color: white; background: black");
  PosLabel->hide();

  StatusBar1 = new QLabel(this);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setMinimum(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();

  MainPopMenu = new QMenu(this);
  // An action with a key is added to the window as well, since a shortcut works only through a
  // widget holding its action. The context limits the key to this window and its children, so
  // several image windows can use the same keys without a conflict.
  auto action = [this](const char *caption, const char *hint, QKeySequence key = {}) {
    auto *a = new QAction(caption, this);
    a->setStatusTip(hint);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(a);
    }
    return a;
  };
  WinLWAction = action("Intensity / Contrast...", "Change image intensity / contrast");
  // The pop-up menu shows the key; the main window's command of the same key
  // receives it, so that the two never claim it at once.
  WinLWAction->setShortcut(QKeySequence("Ctrl+W"));
  WinLWAction->setShortcutContext(Qt::WidgetShortcut);
  connect(WinLWAction, &QAction::triggered, this, &TBaseWin::DoChangeWinLW);
  ZoomAction = action("Zoom", "Click left button to Zoom image");
  ZoomAction->setCheckable(true);
  // The new mode is worked out from the domain and not from the action's check mark, which Qt has
  // already flipped by the time this runs.
  connect(ZoomAction, &QAction::triggered, this, [this] { domain->setZoom(!domain->getZoomOn(), true); });
  PanAction = action("Pan", "Click left button to Pan zoomed image");
  PanAction->setCheckable(true);
  connect(PanAction, &QAction::triggered, this, [this] { domain->setPan(!domain->getPanOn()); });
  LoadOverlayAction = action("Load...", "Load overlay");
  connect(LoadOverlayAction, &QAction::triggered, this, [this] { domain->loadOverlay(); });
  SaveOverlayAction = action("Save...", "");
  connect(SaveOverlayAction, &QAction::triggered, this, [this] { domain->saveOverlay(nullptr); });
  ModifyOverlayAction = action("Modify...", "Modify overlay settings");
  connect(ModifyOverlayAction, &QAction::triggered, this, &TBaseWin::ModifyOverlay);
  DeleteOverlayAction = action("Delete", "Delete all overlays");
  connect(DeleteOverlayAction, &QAction::triggered, this, [this] { domain->deleteOverlay(true); });
  UpdateAction = action("", "", QKeySequence("Ctrl+U"));
  OvlSetMinAction = action("", "", QKeySequence("Ctrl+F10"));
  connect(OvlSetMinAction, &QAction::triggered, this, [this] { domain->ovlSetMinCutoff(); });
  // Ctrl+F1 sets preset 0 and Ctrl+F4 preset 3, the one that F4 applies through KeyWatcher. The
  // index is captured by value because the loop variable is gone when the action fires.
  for (int i = 0; i < 4; ++i) {
    WinLWPresetAction[i] = action("", "", QKeySequence(QString("Ctrl+F%1").arg(i + 1)));
    connect(WinLWPresetAction[i], &QAction::triggered, this, [this, i] { domain->setWLPreset(i); });
  }
  ResetWLAction = action("", "", QKeySequence("Ctrl+F5"));
  connect(ResetWLAction, &QAction::triggered, this, [this] { domain->setWLPreset(-1); });
  Sort4DByInstanceAction = action("Sort by instance number", "");
  Sort4DbyTimeAction = action("Sort by image time", "");
  SortDataAction = action("Sort data", "Sort series according to Dcm instance number");
  Create4DAction = action("Create 4D series", "");
  PixelMaskAction = action("Image rescale ...", "Set pixels above/below thresholds to specified values");
  connect(PixelMaskAction, &QAction::triggered, this, [this] { domain->doPixelMask(); });
  // The domain returns a text when there is something to tell, and an empty one opens no message
  // box.
  auto sort4D = [this](bool byInstance, bool show) {
    const std::string message = domain->set4D(byInstance, false);
    if (show && !message.empty())
      showGeneralMessage(itInformation, dtOK, "Velmorane", message);
  };
  connect(Sort4DByInstanceAction, &QAction::triggered, this, [sort4D] { sort4D(true, true); });
  connect(Sort4DbyTimeAction, &QAction::triggered, this, [sort4D] { sort4D(false, true); });
  connect(SortDataAction, &QAction::triggered, this, [this] { domain->set4D(true, true); });

  MainPopMenu->addAction(WinLWAction);
  QMenu *overlay = MainPopMenu->addMenu("Overlay");
  overlay->addAction(LoadOverlayAction);
  overlay->addAction(ModifyOverlayAction);
  overlay->addAction(DeleteOverlayAction);
  overlay->addAction(SaveOverlayAction);
  // The main window's region commands, filled in when the window has a main window.
  RoiPopMenu = MainPopMenu->addMenu("ROI");
  MainPopMenu->addAction(ZoomAction);
  MainPopMenu->addAction(PanAction);
  MainPopMenu->addAction(SortDataAction);
  QMenu *create4D = MainPopMenu->addMenu("Create 4D series");
  create4D->addAction(Sort4DByInstanceAction);
  create4D->addAction(Sort4DbyTimeAction);
  MainPopMenu->addAction(PixelMaskAction);
  // This separator and saveSlot hold places in the menu: AddMainFormCommands inserts the main
  // window's commands before them and then hides both.
  splitMosaicSlot = MainPopMenu->addSeparator();
  connect(MainPopMenu->addAction("Series descriptor..."), &QAction::triggered, this,
          &TBaseWin::AddSeriesDescription1Click);
  saveSlot = MainPopMenu->addSeparator();
  // The order counts: the window becomes the active child first, because the main window's
  // commands act on that one. The commands are then added if they are not there yet, and the
  // states are set last, on the complete menu.
  connect(MainPopMenu, &QMenu::aboutToShow, this, [this] {
    BringToFront();
    AddMainFormCommands();
    UpdateActions();
  });
  setContextMenuPolicy(Qt::DefaultContextMenu);
  // The picture reports the click's position in its own coordinates, which are mapped to the
  // screen for the menu.
  Image1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Image1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { MainPopMenu->popup(Image1->mapToGlobal(p)); });

  ResizeClient(FormSize(256));
}

void TBaseWin::BringToFront() {
  QWidget *frame = Frame();
  frame->raise();
  // The main window's commands act on the active child. It takes the focus
  // too: a main window that gets the focus back (from a browser) activates
  // the child holding it.
  if (auto *sub = qobject_cast<QMdiSubWindow *>(frame))
    if (QMdiArea *area = sub->mdiArea()) {
      area->setActiveSubWindow(sub);
      setFocus(Qt::OtherFocusReason);
    }
}

void TBaseWin::AddMainFormCommands() {
  // The flag is set only after a main window has been recognised. A window that stands alone at
  // the first opening of the menu therefore tries again at the next one.
  if (mainFormCommandsAdded)
    return;
  QWidget *main = window();
  if (main == this)
    return;
  // The commands are found by object name, and the menus take the main window's own actions, not
  // copies. Their enabled state and what they do stay with the main window.
  auto command = [main](const char *name) { return main->findChild<QAction *>(name); };
  if (!command("fMeasureRoiMeasureAction"))
    return;
  mainFormCommandsAdded = true;
  auto add = [&command](QMenu *menu, std::initializer_list<const char *> names) {
    for (const char *name : names)
      if (QAction *a = command(name))
        menu->addAction(a);
  };
  add(RoiPopMenu, {"fMeasureRoiMeasureAction"});
  add(RoiPopMenu->addMenu("ROI buffer"), {"fMeasureRoiLdBfrAction", "fMeasureRoiSvBfrAction",
                                          "fMeasureRoiToBfrAction", "fMeasureRoiClrBfrAction"});
  add(RoiPopMenu->addMenu("Current ROI"),
      {"fMeasureRoiLdAction", "fMeasureRoiSvAction", "fMeasureRoiCpAction", "fMeasureRoiPstAction"});
  add(RoiPopMenu, {"fMeasureRoiMskAction"});
  if (QAction *split = command("fFileSplitMosaicAction"))
    MainPopMenu->insertAction(splitMosaicSlot, split);
  for (const char *name : {"fFileSaveDbAction", "fFileSaveAction"})
    if (QAction *a = command(name))
      MainPopMenu->insertAction(saveSlot, a);
  splitMosaicSlot->setVisible(false);
  saveSlot->setVisible(false);
}

// Undoes FormSize: a window of 306 x 301 has an image area of 256 x 256.
QSize TBaseWin::ImageAreaSize() const {
  return QSize(width() - kLeftWidth - kRightWidth, height() - kTopHeight - kBottomHeight);
}

QImage TBaseWin::PictureImage() const {
  // The conversion is put off until the image is asked for, so several RefreshPicture calls
  // between two paints cost one conversion.
  if (pictureStale) {
    pictureImage = ToQImage(picture);
    pictureStale = false;
  }
  return pictureImage;
}

QSize TBaseWin::FormSize(int side) {
  return QSize(kLeftWidth + side + kRightWidth, kTopHeight + side + kBottomHeight);
}

QWidget *TBaseWin::Frame() {
  auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
  return sub ? static_cast<QWidget *>(sub) : this;
}

void TBaseWin::ResizeClient(QSize client) {
  // The frame of a child window is what the user sees and sizes: it follows
  // the window, which its layout then sizes.
  wantedSize = client;
  // Announces the changed size before the frame is measured, since a frame that is not visible yet
  // is judged by its size hint below.
  updateGeometry();
  QWidget *frame = Frame();
  if (frame == this) {
    resize(client);
    return;
  }
  // Title bar and borders: what the frame has beyond the window once laid out.
  const QSize extra = frame->isVisible() ? frame->size() - size() : frame->sizeHint() - client;
  frame->setMinimumSize(minimumSize() + extra);
  frame->setMaximumSize((maximumSize() + extra).boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)));
  frame->resize(client + extra);
}

// Converts at once and returns a pointer to the window's own cached image, so the caller must not
// delete it. What a caller draws into it lasts until the picture is refreshed and converted again.
QImage *TBaseWin::getImagePictureBitmap() {
  pictureImage = ToQImage(picture);
  pictureStale = false;
  return &pictureImage;
}

void TBaseWin::RefreshPicture() {
  // Code that changes the picture has to end here. Without the mark PictureImage goes on returning
  // the old copy.
  pictureStale = true;
  Image1->update();
}

// ---- Showing and resizing

void TBaseWin::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Show events come again when a hidden window reappears, but the limits and the starting size
  // are set only the first time.
  if (!shownOnce) {
    shownOnce = true;
    FormShow();
  }
}

void TBaseWin::FormShow() {
  const QSize start = FormSize(256);
  // The window may range from the size for a 256 picture, 306 x 301, to 818 x 813, which is
  // exactly the size for a 768 one.
  domain->formSizeLimits[0] = start.width();
  domain->formSizeLimits[1] = start.height();
  domain->formSizeLimits[2] = start.width() + 512;
  domain->formSizeLimits[3] = start.height() + 512;
  setMinimumSize(start);
  setMaximumSize(start + QSize(512, 512));
  // A series loaded before the window showed may have asked for a larger size already.
  ResizeClient(FormSize(domain->displayedImageSize));
  colorBarImage = QImage(ColorBar->width() > 0 ? ColorBar->width() : 20, 256, QImage::Format_RGB32);
  colorBarImage.fill(Qt::black);
  Renderer::deletePreviousOutline(&picture);
  RefreshPicture();
  domain->setProgressBarVisible(ProgressBar1->isVisible());
}

void TBaseWin::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TBaseWin::FormResize() {
  if (isMinimized())
    return;
  QSize area = ImageAreaSize();
  // The image area must be a positive multiple of 256 both ways. A width of 300 leaves a remainder
  // of 44, so the window goes back to the 256 size. That resize can call this method again while
  // it is still running; the snapping flag stops a second correction, and a pass with a fitting
  // size does the layout.
  if (area.width() % 256 != 0 || area.height() % 256 != 0 || area.width() <= 0 || area.height() <= 0) {
    // Snap back; the resize comes round again with the right size.
    if (!snapping) {
      snapping = true;
      ResizeClient(FormSize(256));
      snapping = false;
    }
    return;
  }
  const int w = width();
  TopPanel->setGeometry(0, 0, w, kTopHeight);
  ScrollBar1->setGeometry(0, kTopHeight, kLeftWidth, area.height());
  ImagePanel->setGeometry(kLeftWidth, kTopHeight, area.width(), area.height());
  ColorBar->setGeometry(kLeftWidth + area.width() + 5, kTopHeight + 2, 20, std::min(260, area.height() - 4));
  LayoutLines();
  // The picture's side comes from the domain, not from the measured area, so ChangeImSize must
  // store it before it resizes the window.
  const int s = domain->displayedImageSize;
  domain->pictureRect = {0, 0, s, s};
  Image1->setGeometry(0, 0, s, s);
  if (polyRoi)
    polyRoi->setGeometry(Image1->geometry());
  // The picture has its new size before the domain hears of the change, so that drawing set off by
  // imageResized already fits.
  picture.SetSize(s, s);
  RefreshPicture();
  domain->imageResized();
  // The orientation letter stands at the right edge of the new size.
  setPosCaption();
}

void TBaseWin::LayoutLines() {
  // The level/width label and the status line take the room their texts
  // need; the top caption has what is left between the scroll box and the
  // label, the status line what the progress bar leaves while it shows.
  const int w = width(), h = height();
  // isVisibleTo also gives the right answer before the window itself is shown, when isVisible
  // would be false for all its children.
  const int left = ScrollCombo->isVisibleTo(this) ? 136 : 4;
  const int label = std::min(ColorBarMaxLabel->sizeHint().width(), std::max(w - left - 4, 0));
  // With a width of 306, no scroll box and a label of 150, the label starts at 152 and the caption
  // gets 306 - 8 - 150 - 4 = 144, from 4 to 148.
  ColorBarMaxLabel->setGeometry(w - 4 - label, 2, label, 21);
  TopCaptionLabel->setGeometry(left, 2, std::max(w - 8 - label - left, 0), 21);
  TopCaptionLabel->setText(
      TopCaptionLabel->fontMetrics().elidedText(topCaption, Qt::ElideRight, TopCaptionLabel->width()));
  TopCaptionLabel->setToolTip(TopCaptionLabel->text() == topCaption ? QString() : topCaption);
  const int progress = ProgressBar1->isVisibleTo(this) ? 64 : 0;
  StatusBar1->setGeometry(2, h - kBottomHeight, w - 4 - progress, kBottomHeight);
  ProgressBar1->setGeometry(w - 62, h - kBottomHeight + 3, 58, kBottomHeight - 6);
  FitStatusLine();
}

void TBaseWin::FitStatusLine() {
  // A hint longer than a 256 window is set in a smaller type rather than cut;
  // what still does not fit ends in an ellipsis with the whole text as tip.
  const QString text = domain ? QString::fromStdString(domain->getStatusText()) : QString();
  // Each call starts again from the window's own font, so a shorter text gets the normal size
  // back. The loop goes down by half a point and stops once the size is 7 or less. A font set in
  // pixels reports a negative point size and is left as it is.
  QFont font = this->font();
  const int room = StatusBar1->width();
  while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() > 7)
    font.setPointSizeF(font.pointSizeF() - 0.5);
  StatusBar1->setFont(font);
  const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, room);
  StatusBar1->setText(shown);
  StatusBar1->setToolTip(shown == text ? QString() : text);
}

void TBaseWin::ChangeImSize(DisplaySize d) {
  // The wanted size is recorded even if it is none of the three below; such a value leaves the
  // window as it is.
  domain->imageSize = d;
  int s;
  switch (d) {
  case Size256:
    s = 256;
    break;
  case Size512:
    s = 512;
    break;
  case Size768:
    s = 768;
    break;
  default:
    return;
  }
  if (s == domain->displayedImageSize)
    return;
  // This must precede ResizeClient, whose resize event reads it in FormResize. The maximum is
  // widened first because a series can ask for a larger size before FormShow has set the limits.
  domain->displayedImageSize = s;
  const QSize wanted = FormSize(s);
  setMaximumSize(maximumSize().expandedTo(wanted));
  ResizeClient(wanted);
}

// ---- Observer

void TBaseWin::obsUpdate(Observable *source, unsigned long long aspects) {
  // One call can carry several aspects at once, and they are handled in the order written here.
  // The size, for example, is changed before the colour bar is drawn, and a zoomed section is
  // shown before it is smoothed.
  if (source != domain.get())
    return;
  WinDomain &d = *domain;
  if (Has(aspects, aspWindowLinked))
    Image1->update();
  if (Has(aspects, aspStatusText))
    FitStatusLine();
  if (Has(aspects, aspScrollBar)) {
    ScrollBar1->setVisible(d.getScrollBarMax() != 0);
    // The range goes before the value, because Qt clamps a value to the range in force. A maximum
    // of 0 leaves nothing to scroll, and the bar is hidden.
    ScrollBar1->setRange(0, static_cast<int>(d.getScrollBarMax()));
    ScrollBar1->setValue(static_cast<int>(d.getScrollBarPosition()));
  }
  if (Has(aspects, aspSeriesDim)) {
    if (d.isMultiDim()) {
      Label1->show();
      ScrollCombo->show();
      ScrollCombo->clear();
      ScrollCombo->addItems(
          {"All", QString::fromStdString(d.getDim1Text()), QString::fromStdString(d.getDim2Text())});
      ScrollCombo->setCurrentIndex(static_cast<int>(d.getSelectedItem()));
      ScrollCombo->setEnabled(d.getScrollComboEnabled());
    } else {
      Label1->hide();
      ScrollCombo->hide();
      ScrollCombo->clear();
    }
    LayoutLines();
  }
  if (Has(aspects, aspSelectedItem) && d.isMultiDim())
    ScrollCombo->setCurrentIndex(static_cast<int>(d.getSelectedItem()));
  if (Has(aspects, aspDistancePoints)) {
    StartPoint->setVisible(d.getDistancePointsOn());
    EndPoint->setVisible(d.getDistancePointsOn());
    Renderer::deletePreviousOutline(&picture);
    renderer->UpdateScreen(&picture);
  }
  if (Has(aspects, aspDrawMode))
    setDrawEnabled();
  if (Has(aspects, aspUpdateBitmap))
    UpdateBitmap();
  if (Has(aspects, aspUpdateScreen))
    renderer->UpdateScreen(&picture);
  if (Has(aspects, aspImageTools))
    UpdateImageTools();
  if (Has(aspects, aspInterpolate))
    InterpolateImage();
  if (Has(aspects, aspProgress)) {
    if (d.getProgressBarVisible()) {
      ProgressBar1->setRange(static_cast<int>(d.getProgressBarMin()),
                             static_cast<int>(d.getProgressBarMax()));
      ProgressBar1->setValue(static_cast<int>(d.getProgressBarValue()));
      ProgressBar1->show();
    } else {
      ProgressBar1->hide();
    }
    LayoutLines();
  }
  if (Has(aspects, aspSeriesDescription)) {
    // The series' own tool windows carry the new descriptor in their captions.
    const std::string descriptor = d.getSeriesDescription();
    const RoiChartWindowLinks &links = roiChartWindowLinks();
    // The link may be unset, so it is tested before it is called; the result may be null as well,
    // if the domain has no curves window.
    if (TRoiIntensityForm *curves = links.curvesWindow ? links.curvesWindow(&d) : nullptr) {
      curves->seriesDescriptor = descriptor;
      curves->setWindowTitle(QString::fromStdString("ROI curves - Series Descriptor: " + descriptor));
    }
    if (TMPRForm *mpr = d.getMPRWin())
      mpr->setWindowTitle(QString::fromStdString("Multi-Planar Reformat - " + descriptor));
  }
  if (Has(aspects, aspCaption))
    setWindowTitle(QString::fromStdString(d.getCaption()));
  if (Has(aspects, aspTopCaption)) {
    topCaption = QString::fromStdString(d.getTopCaption());
    LayoutLines();
  }
  if (Has(aspects, aspImageSize))
    ChangeImSize(d.getImageSize());
  if (Has(aspects, aspColorBar))
    UpdateColorBar(d.bitmap.get());
  if (Has(aspects, aspColorBarLabel))
    ColorBarMaxLabel->setVisible(d.getColorBarLabelVisible());
  // While a zoom is changing, only the plain section is shown. The smoothing below waits for the
  // finished zoom, so it does not run at each step of the drag.
  if ((Has(aspects, aspZoomChanging) || Has(aspects, aspZoomed)) && d.zoomRect)
    ShowZoomedBuffer();
  if (Has(aspects, aspZoomed) && d.getSmoothOn() && !d.getRoiOn())
    InterpolateImage();
  if (Has(aspects, aspOverlayPalette) || Has(aspects, aspOverlayPaletteLayout)) {
    OverlayPaletteImage->setVisible(d.getOverlayPaletteVisible());
    renderer->UpdateScreen(&picture);
  }
  if (Has(aspects, aspOverlayPaletteLayout))
    StretchOverlayPalette();
  // The editor is toggled only if it is on, so deleting an overlay can end the mode but not start
  // it.
  if (Has(aspects, aspOverlayDeleted) && d.pixelEditorOn)
    togglePixelEditorMode();
  // The repaint is asked for whatever the aspects were, so the branches above may change the
  // picture without doing so themselves.
  RefreshPicture();
}

void TBaseWin::ShowZoomedBuffer() {
  Renderer::deletePreviousOutline(&picture);
  if (domain->imageBufferBitmap && domain->zoomRect)
    Renderer::StretchCopy(*domain->imageBufferBitmap, *domain->zoomRect, picture, domain->displayedImageSize,
                          domain->displayedImageSize);
}

void TBaseWin::StretchOverlayPalette() {
  if (!domain->overlayColorBarBitmap)
    return;
  const int rows = domain->currentImage ? domain->currentImage->height : 0;
  // The bar starts at 64, and each height leaves 64 below it in the matching picture size: 64 +
  // 128 = 192 of 256, 64 + 384 = 448 of 512, 64 + 640 = 704 of 768. Without a current image the
  // rows count as 0 and give the smallest bar.
  const int h = rows <= 256 ? 128 : rows <= 512 ? 384 : 640;
  overlayPaletteImage = ToQImage(*domain->overlayColorBarBitmap);
  OverlayPaletteImage->setGeometry(0, 64, 18, h);
  OverlayPaletteImage->setPixmap(QPixmap::fromImage(overlayPaletteImage));
}

void TBaseWin::setDrawEnabled() {
  WinDomain &d = *domain;
  // One of these modes must be on for a left press to reach a tool; Image1MouseDown,
  // Image1MouseMove and Image1MouseUp all test the result.
  const bool on =
      d.getDistanceOn() || d.getLineProfileOn() || d.getZoomOn() || d.getPanOn() || d.pixelEditorOn;
  if (on != drawEnabled)
    drawEnabled = on;
  // The profile lives only as long as its mode. LineProfile() makes a new one when the mode comes
  // on again, so no one may keep the pointer.
  if (!d.getLineProfileOn() && d.lineProfile) {
    delete d.lineProfile;
    d.lineProfile = nullptr;
  }
}

// ---- Labels and colour bar

void TBaseWin::UpdateBitmap() {
  SetColorBarMaxLabel();
  setPosCaption();
  renderer->UpdateBitmap(&picture);
}

void TBaseWin::SetColorBarMaxLabel() {
  // While the progress bar shows, the label keeps its old text. It is brought up to date by the
  // next call after that.
  if (ProgressBar1->isVisible())
    return;
  nImage *im = domain->currentImage;
  if (!im)
    return;
  std::string text = " L/W: " + std::to_string(im->windowLevel) + "/" + std::to_string(im->windowWidth) + " ";
  // Scaled values are added only if the scale differs from 1: level 1000 and width 500 at a scale
  // of 0.5 add (500.0/250.0).
  if (im->pixelScale != 1.0f) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.1f/%.1f) ", im->windowLevel * static_cast<double>(im->pixelScale),
                  im->windowWidth * static_cast<double>(im->pixelScale));
    text += buf;
  }
  ColorBarMaxLabel->setText(QString::fromStdString(text));
  ColorBarMaxLabel->show();
  LayoutLines();
}

void TBaseWin::setPosCaption() {
  nImage *im = domain->currentImage;
  if (!im)
    return;
  static const char *const letters[] = {"L", "R", "P", "A"};
  // Codes 0 to 3 pick L, R, P or A, and 6 hides the label. Any other code leaves the label showing
  // an empty text, so the array is not read beyond its end.
  const int code = im->positionCaption;
  if (code == 6) {
    PosLabel->hide();
    return;
  }
  PosLabel->setText(code >= 0 && code <= 3 ? letters[code] : "");
  const int w = Image1->width();
  QFont f = PosLabel->font();
  f.setPointSize(w == 256 ? 8 : w == 512 ? 10 : 12);
  PosLabel->setFont(f);
  // The label takes the size of its text before it is moved, because the position is reckoned from
  // its right edge. The margin grows with the picture: 10 at 256, 20 at 512 and 30 at 768. The
  // bottom of the label ends at mid-height.
  PosLabel->adjustSize();
  PosLabel->move(w - PosLabel->width() - w * 10 / 256, Image1->height() / 2 - PosLabel->height());
  PosLabel->show();
}

void TBaseWin::UpdateColorBar(TPaletteBitmap *source) {
  const int M = GeneralSettings::GetInstance()->paletteColors;
  TPaletteBitmap bar;
  bar.SetSize(std::max(ColorBar->width(), 1), 256);
  if (source)
    bar.palette = source->palette;
  // With 255 as the highest colour, row 0 gets index 255 and row 255 gets index 0. An inverted
  // palette turns the rows round, so index 0 is at the top. The tests on i and row keep the writes
  // inside the 256 rows.
  for (int i = 0; i <= M && i < 256; ++i) {
    const int row = domain->paletteInverted ? M - i : i;
    if (row >= 0 && row < 256)
      std::fill_n(bar.ScanLine(row), bar.width, static_cast<uint8_t>(M - i));
  }
  colorBarImage = ToQImage(bar);
  ColorBar->setPixmap(QPixmap::fromImage(colorBarImage));
}

// ---- Tool refresh and interpolation

void TBaseWin::UpdateImageTools() {
  WinDomain &d = *domain;
  if (d.getSmoothOn())
    d.notifyInterpolateImage();
  // The profile gets the picture before the line is drawn into it, the same order as in
  // measureDistanceAndProfile.
  if (d.getLineProfileOn() || d.getDistanceOn()) {
    if (d.getLineProfileOn())
      getLineProfile();
    getLine();
  }
  updateOverlaySettingsOverlayList();
  if (d.getShowNoiseLevel())
    d.cmUpdateNoiseLevel();
  ArithmAttrib::GetInstance()->SourceCurrentIndex = d.getCurrentIndex();
  SetColorBarMaxLabel();
  setPosCaption();
}

void TBaseWin::InterpolateImage() {
  const WinCursorType before = cursorType;
  setCursor(BusyCursor);
  renderer->interpolateImage(&picture);
  // The flag is written directly and not through a notification, since obsUpdate itself calls this
  // method.
  domain->smoothOn = true;
  setCursor(before);
  RefreshPicture();
}

void TBaseWin::CmTransparancyChange(bool sliderMoving) {
  // While the slider moves, the quicker unsmoothed redraw is used even if smoothing is on; the
  // smoothing follows when the slider rests. compositeStale is raised only around that one redraw
  // and is always lowered again.
  if (sliderMoving || !domain->getSmoothOn()) {
    domain->compositeStale = sliderMoving;
    renderer->UpdateScreen(&picture);
    domain->compositeStale = false;
    RefreshPicture();
  } else {
    InterpolateImage();
  }
}

// ---- Mouse

void TBaseWin::Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, bool doubleClick, int x,
                               int y) {
  // With the focus on the image panel, key presses that it does not use climb to this window's
  // keyPressEvent.
  ImagePanel->setFocus();
  LastActive() = this;
  WinDomain &d = *domain;
  // In the pixel editor a double click falls through and counts as an ordinary press, so quick
  // strokes do not duplicate the image.
  if (doubleClick && !d.pixelEditorOn) {
    d.duplicateImage();
    return;
  }
  // The middle button starts an intensity drag whatever tool is on, which is why it comes before
  // the test of drawEnabled.
  if (button == Qt::MiddleButton) {
    d.prepareIntensityChange(x, y);
    return;
  }
  if (button != Qt::LeftButton || !drawEnabled)
    return;
  // Origin and current point start out equal, so a press without a move has no length.
  d.mouseOrigin = d.mouseCurrentPt = {x, y};
  if (d.getDistanceOn() || d.getLineProfileOn()) {
    prepareDistanceAndProfile(x, y);
  } else if (d.pixelEditorOn) {
    Image1->setCursor(Qt::CrossCursor);
    displayActiveRect(true);
    if (pixEditDlg)
      pixEditDlg->updatePixels(x, y, (shift & Qt::ControlModifier) != 0, false);
  } else {
    setDrawingCursor();
  }
  d.mouseDown = true;
}

void TBaseWin::setDrawingCursor() {
  WinDomain &d = *domain;
  if (d.getDistanceOn() || d.getLineProfileOn() || d.getRoiOn())
    return;
  if (d.getPanOn())
    Image1->setCursor(Qt::PointingHandCursor);
  else if (d.getZoomOn())
    Image1->setCursor(Qt::SizeAllCursor);
}

void TBaseWin::Image1MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
  WinDomain &d = *domain;
  // The intensity drag does not depend on the tools either, so it is served before the test that
  // ends the method.
  if (d.intensityDragActive)
    d.changeIntensity(x, y);
  if (!drawEnabled || !d.mouseDown)
    return;
  if (!d.pixelEditorOn)
    dragMouse({x, y});
  else if (pixEditDlg)
    pixEditDlg->updatePixels(x, y, (shift & Qt::ControlModifier) != 0, true);
}

void TBaseWin::dragMouse(plat::TPoint p) {
  WinDomain &d = *domain;
  d.mouseMovePt = p;
  if (d.getDistanceOn() || d.getLineProfileOn()) {
    measureDistanceAndProfile(false);
  } else if (d.getZoomOn()) {
    // A zoom drag is passed on in steps: with x going 10, 14, 20 the domain gets 4 and then 6. The
    // origin therefore follows the mouse, while for a measuring line it must stay at the line's
    // start.
    d.handleZoomPanDrag(p.X - d.mouseOrigin.X, p.Y - d.mouseOrigin.Y);
    d.mouseOrigin = p;
  }
}

void TBaseWin::Image1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
  WinDomain &d = *domain;
  // Cleared before any return, so the release of any button ends an intensity drag, also in
  // polygon mode.
  d.intensityDragActive = false;
  if (d.getRoiOn() && d.getActiveRoiType() == Polygon)
    return;
  if (d.pixelEditorOn) {
    displayActiveRect(false);
    // The editor finishes a stroke only if the press was taken by this window. That is why
    // mouseDown is cleared after the test and not before.
    if (pixEditDlg && d.mouseDown)
      pixEditDlg->UpdateAfterDraw();
  }
  d.mouseDown = false;
  Image1->unsetCursor();
  if (button == Qt::LeftButton && drawEnabled && !d.pixelEditorOn)
    endDragging({x, y});
}

void TBaseWin::endDragging(plat::TPoint p) {
  WinDomain &d = *domain;
  d.mouseMovePt = p;
  // The release may lie beyond the last move that was reported, so its point is handled like one
  // more move before the closing step.
  dragMouse(p);
  if (d.getDistanceOn() || d.getLineProfileOn())
    measureDistanceAndProfile(true);
  else if (d.getZoomOn())
    d.notifyZoomed();
  else if (d.getSmoothOn() && !d.getRoiOn())
    InterpolateImage();
}

// ---- Measuring line

plat::TPoint TBaseWin::Snap(int x, int y) {
  int px = 0, py = 0;
  domain->getNearestImagePixelPoint(x, y, &px, &py);
  return {x, y};
}

// A marker for (100, 50) is placed with its corner at (98, 48), and MarkerCentre gives (100, 50)
// back. Picture coordinates serve as panel coordinates because Image1 lies at (0, 0) in the panel.
// The two markers are also where the ends of the line are kept.
void TBaseWin::CentreMarker(QLabel *marker, plat::TPoint p) { marker->move(p.X - 2, p.Y - 2); }

plat::TPoint TBaseWin::MarkerCentre(QLabel *marker) const { return {marker->x() + 2, marker->y() + 2}; }

void TBaseWin::prepareDistanceAndProfile(int x, int y) {
  const plat::TPoint p = Snap(x, y);
  domain->mouseOrigin = domain->mouseCurrentPt = p;
  // An earlier line is wiped by redrawing the screen. Both markers then start at the same point
  // and are shown.
  Renderer::deletePreviousOutline(&picture);
  renderer->UpdateScreen(&picture);
  CentreMarker(StartPoint, p);
  CentreMarker(EndPoint, p);
  domain->setDistancePoints(true);
  RefreshPicture();
}

void TBaseWin::measureDistanceAndProfile(bool final) {
  WinDomain &d = *domain;
  Renderer::deletePreviousOutline(&picture);
  renderer->UpdateScreen(&picture);
  const plat::TPoint p = Snap(d.mouseMovePt.X, d.mouseMovePt.Y);
  // The profile is computed only at the end of a drag, while the line follows each move. The
  // distance text also follows each move in distance mode, but in profile mode it appears only at
  // the end.
  if (final) {
    d.mouseMovePt = p;
    if (d.getLineProfileOn())
      getLineProfile();
  }
  CentreMarker(EndPoint, p);
  getLine();
  if (d.getDistanceOn() || final)
    displayDistance();
  RefreshPicture();
}

void TBaseWin::getLine() {
  const plat::TPoint a = MarkerCentre(StartPoint), b = MarkerCentre(EndPoint);
  Renderer::DrawLine(picture, a.X, a.Y, b.X, b.Y, 0xFF0000);
  RefreshPicture();
}

TLineProfile *TBaseWin::LineProfile() {
  // The window keeps the profile while the mode is on.
  if (!domain->lineProfile && domain->getLineProfileOn())
    domain->lineProfile = new TLineProfile(domain.get());
  return domain->lineProfile;
}

void TBaseWin::getLineProfile() {
  if (TLineProfile *p = LineProfile()) {
    p->UpdateProfile(&picture);
    RefreshPicture();
  }
}

float TBaseWin::getDistance() {
  WinDomain &d = *domain;
  nImage *im = d.currentImage;
  float dx = static_cast<float>(std::abs(d.mouseOrigin.X - d.mouseMovePt.X));
  float dy = static_cast<float>(std::abs(d.mouseOrigin.Y - d.mouseMovePt.Y));
  // Without an image or a width there is no scale to work with, and the division below would have
  // no meaning.
  if (!im || im->width <= 0)
    return 0.0f;
  const ImagePar *par = im->GetImageParameters();
  if (im->pixelSpacingKnown && par) {
    dx *= par->pixelSpacingRow;
    dy *= par->pixelSpacingColumn;
  }
  // The distance on the screen is scaled by image width over displayed size and by the zoomed part
  // of the width. On a 256 wide image shown at 512, 100 screen pixels across are 50 image pixels,
  // or 25 mm at a spacing of 0.5. A zoom rectangle 128 wide halves that to 12.5 mm.
  const float c = static_cast<float>(im->width);
  const float s = static_cast<float>(d.displayedImageSize);
  const float z = d.zoomRect ? static_cast<float>(d.zoomRect->right - d.zoomRect->left) / c : 1.0f;
  return std::sqrt(dx * dx + dy * dy) * (c / s) * z;
}

void TBaseWin::displayDistance() {
  nImage *im = domain->currentImage;
  char buf[64];
  std::snprintf(buf, sizeof buf,
                im && im->pixelSpacingKnown ? "Distance: %5.1f mm " : "Distance: %5.1f pixels ",
                static_cast<double>(getDistance()));
  domain->setStatusText(buf);
}

void TBaseWin::getLineEndPoints(int *start, int *end) {
  const plat::TPoint a = MarkerCentre(StartPoint), b = MarkerCentre(EndPoint);
  if (start) {
    start[0] = a.X;
    start[1] = a.Y;
  }
  if (end) {
    end[0] = b.X;
    end[1] = b.Y;
  }
}

void TBaseWin::setLineEndPoints(int *start, int *end) {
  // A null pointer leaves that end where it is. Only the markers move: getDistance works from the
  // domain's mouseOrigin and mouseMovePt.
  if (start)
    CentreMarker(StartPoint, {start[0], start[1]});
  if (end)
    CentreMarker(EndPoint, {end[0], end[1]});
}

TRect TBaseWin::getActiveRect() { return activeRect->BoundsRect(); }

void TBaseWin::setActiveRect(int left, int top, int right, int bottom) {
  activeRect->SetBoundsRect({left, top, right, bottom});
}

void TBaseWin::SetActiveRectShape(TShapeType shape) {
  activeRect->Shape = shape;
  activeRectWidget->update();
}

void TBaseWin::displayActiveRect(bool show) {
  // A rectangle that was never placed gets a quarter of the picture's side, centred: at 256 it is
  // 64 x 64 at (96, 96). Later calls keep what the user or a module has set.
  if (show && activeRect->Width == 1 && activeRect->Height == 1) {
    const int s = domain->displayedImageSize, side = std::max(s / 4, 1);
    activeRect->SetBounds((s - side) / 2, (s - side) / 2, side, side);
  }
  activeRectWidget->setVisible(show);
}

QWidget *TBaseWin::ActiveRectWidget() const { return activeRectWidget; }

void TBaseWin::togglePixelEditorMode() { domain->setPixelEditorMode(!domain->pixelEditorOn); }

// ---- Dragging pictures and dropping files

TBaseWin *TBaseWin::FromDragId(quintptr id) {
  // The identifier is only compared with the addresses of live windows and never turned into a
  // pointer, so that of a closed window gives null.
  for (TBaseWin *w : LiveWindows())
    if (reinterpret_cast<quintptr>(w) == id)
      return w;
  return nullptr;
}

void TBaseWin::Image1StartDrag() {
  if (WinDomainContainer *registry = WinDomainContainer::getInstance())
    registry->SetCurrentDomain(domain.get());
}

std::function<void(QDrag *)> &TBaseWin::DragRunner() {
  // Empty by default. A function stored through this reference runs the drag in place of
  // QDrag::exec.
  static std::function<void(QDrag *)> runner;
  return runner;
}

void TBaseWin::BeginDrag() {
  // The dragged series becomes the current domain before the drag starts, so it is already set
  // when the drop is handled.
  Image1StartDrag();
  auto *mime = new QMimeData;
  mime->setData(kWindowMime, QByteArray::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(this))));
  auto *drag = new QDrag(Image1);
  drag->setMimeData(mime);
  drag->setPixmap(
      QPixmap::fromImage(PictureImage().scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  drag->setHotSpot(QPoint(32, 32));
  if (DragRunner())
    DragRunner()(drag);
  else
    drag->exec(Qt::CopyAction);
  drag->deleteLater();
}

void TBaseWin::DropWindow(TBaseWin *source, Qt::KeyboardModifiers keys) {
  if (!source || source == this)
    return;
  // The keys that decide are those held at the drop: a key released while
  // the drag had the keyboard never reached the dragged window. A modifier
  // key pressed alone is no key of its own.
  WinDomain *dropped = source->getDomain();
  const char16_t key = dropped->keyModifier.getKey();
  // 16 and 17 are the codes VirtualKey gives for Shift and Control. They are replaced by 0, and
  // the modifiers held at the drop are set instead.
  dropped->keyModifier = TModifier(key == 16 || key == 17 ? char16_t(0) : key, ShiftOf(keys));
  domain->dragDropDomain(dropped);
}

void TBaseWin::DropFiles(const QStringList &files) {
  if (files.isEmpty())
    return;
  // The list lives on the stack, so the pointer passed below holds only for the length of that
  // call.
  plat::TStringList list;
  for (const QString &f : files)
    list.Add(f.toStdString());
  domain->fileDragDrop(&list);
}

// ---- Keys, wheel, activation, closing

bool TBaseWin::eventFilter(QObject *watched, QEvent *event) {
  if (watched == TopPanel) {
    // The top line drags the series whatever tool has the picture's button.
    const QEvent::Type type = event->type();
    // Events of the caption line are passed on to the panel as usual; only the move that starts a
    // drag is kept from it.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
      return QWidget::eventFilter(watched, event);
    auto *m = static_cast<QMouseEvent *>(event);
    if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton)
      captionPressed = m->pos();
    if (type == QEvent::MouseButtonRelease)
      captionPressed = QPoint(-1, -1);
    if (type == QEvent::MouseMove && (m->buttons() & Qt::LeftButton) && captionPressed.x() >= 0 &&
        (m->pos() - captionPressed).manhattanLength() >= QApplication::startDragDistance()) {
      captionPressed = QPoint(-1, -1);
      BeginDrag();
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }
  auto *marker = qobject_cast<QLabel *>(watched);
  // The cast gives null for anything but a label, which is then passed on like every other object
  // that is not a marker.
  if (marker != StartPoint && marker != EndPoint)
    return QWidget::eventFilter(watched, event);
  // The reference picks the flag of the marker concerned, so one switch serves both ends.
  bool &dragging = marker == StartPoint ? startPointDragging : endPointDragging;
  switch (event->type()) {
  case QEvent::Enter:
    marker->setCursor(Qt::CrossCursor);
    break;
  case QEvent::Leave:
    marker->unsetCursor();
    break;
  case QEvent::MouseButtonPress:
    dragging = true;
    return true;
  case QEvent::MouseButtonRelease:
    dragging = false;
    return true;
  case QEvent::MouseMove:
    if (dragging) {
      // The event's own position is relative to the small marker, which moves along with the
      // mouse, so the global position is mapped to the panel.
      const QPoint p = ImagePanel->mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPos());
      if (marker == EndPoint) {
        // For the end marker the point alone is enough, since the measuring call below places the
        // marker. The start marker also sets the origin, from which the distance is reckoned, and
        // is moved here.
        domain->mouseMovePt = {p.x(), p.y()};
      } else {
        const plat::TPoint s = Snap(p.x(), p.y());
        domain->mouseOrigin = domain->mouseCurrentPt = s;
        Renderer::deletePreviousOutline(&picture);
        renderer->UpdateScreen(&picture);
        CentreMarker(StartPoint, s);
      }
      measureDistanceAndProfile(true);
      return true;
    }
    break;
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

void TBaseWin::keyPressEvent(QKeyEvent *event) {
  char key = static_cast<char>(VirtualKey(event));
  domain->keyModifierDown(key, ShiftOf(event->modifiers()));
  QWidget::keyPressEvent(event);
}

void TBaseWin::keyReleaseEvent(QKeyEvent *event) {
  // The domain is not told which key was released, so any release ends the modifier.
  domain->keyModifierUp();
  QWidget::keyReleaseEvent(event);
}

void TBaseWin::wheelEvent(QWheelEvent *event) {
  // Turning the wheel down goes one image on, turning it up one back. Only the sign of the
  // movement counts, so each event moves by one image.
  domain->scrollImage(event->angleDelta().y() < 0 ? 1 : -1);
  event->accept();
}

void TBaseWin::changeEvent(QEvent *event) {
  // This event comes both when a window gains activation and when it loses it, and only the gain
  // counts.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    FormActivate();
  QWidget::changeEvent(event);
}

void TBaseWin::FormActivate() {
  LastActive() = this;
  if (WinDomainContainer *registry = WinDomainContainer::getInstance())
    registry->SetCurrentDomain(domain.get());
}

namespace {
// Delivers the pending input with clicks and close requests held back.
void PollKeys(KeyWatcher &w) {
  // The old value is restored rather than false, so a poll within a poll does not let clicks
  // through to the outer loop.
  const bool was = w.polling;
  w.polling = true;
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  w.polling = was;
}
} // namespace

bool TBaseWin::isKeyPressed(const char &key) {
  KeyWatcher &w = KeyWatcher::Instance();
  // Clearing the key first means that only a press delivered during this poll counts. The
  // comparison goes through unsigned char, so codes above 127 do not turn negative where char is
  // signed.
  w.lastKey = 0;
  PollKeys(w);
  const bool hit = w.lastKey == static_cast<unsigned char>(key);
  w.lastKey = 0;
  return hit;
}

bool TBaseWin::ESC_pressed() {
  KeyWatcher &w = KeyWatcher::Instance();
  PollKeys(w);
  // Unlike isKeyPressed, this also reports an Escape noted since the last query. Reading it clears
  // the flag, so one press is reported once.
  const bool hit = w.escape;
  w.escape = false;
  return hit;
}

void TBaseWin::closeEvent(QCloseEvent *event) {
  // The close is refused while frames are still being loaded, before anything has been told or
  // changed.
  if (CurrentImageWinLoaders::getNumberOfLoadingFrames() != 0) {
    event->ignore();
    return;
  }
  domain->notifyClosing();
  if (domain->notifyOwnerOnClose)
    if (auto *o = qobject_cast<TBaseWin *>(owner.data())) {
      TMessage m;
      m.Msg = 0x8370;
      o->Dispatch(m);
    }
  GeneralAttrib::GetInstance()->ctWindowPreset = 0;
  event->accept();
  // The MDI frame would stay behind empty. It is deleted later because its child is still handling
  // this event.
  if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
    sub->deleteLater();
}

void TBaseWin::setCursor(WinCursorType cursor) {
  cursorType = cursor;
  if (cursor == BusyCursor)
    QWidget::setCursor(Qt::WaitCursor);
  else
    QWidget::unsetCursor();
}

WinCursorType TBaseWin::getCurrentCursor() { return cursorType == BusyCursor ? BusyCursor : NormalCursor; }

// ---- The two concrete windows

TMainWin::TMainWin(QWidget *owner) : TBaseWin(owner, nullptr) {
  getDomain()->currentImage = nullptr;
  getDomain()->currentIndex = 0;
}

void TMainWin::LoadImages(plat::TStringList *files, int echoes, int slices, int dynamics,
                          void (*progress)(int, int, void *), void *data) {
  getDomain()->loadImages(files, echoes, slices, dynamics, progress, data);
  // The reader leaves the last image current; a user starts at the first.
  getDomain()->gotoFirstImage();
}

TDerivedWin::TDerivedWin(QWidget *owner, bool notifyOwnerOnClose) : TBaseWin(owner, nullptr) {
  WinDomain *d = getDomain();
  // With this flag set, closeEvent sends its message to the owner. The window starts with no
  // images at all.
  d->notifyOwnerOnClose = notifyOwnerOnClose;
  d->currentIndex = 0;
  d->imageSeries.activeImageArray.reset();
  d->imageSeries.imageCount = 0;
  ProgressBar1->hide();
}

// Shows a domain that already exists. The window takes ownership of it, and its images are left as
// they are.
TDerivedWin::TDerivedWin(QWidget *owner, WinDomain *domain) : TBaseWin(owner, domain) {}

void TDerivedWin::setRelativePosition(QWidget *ref) {
  auto *r = qobject_cast<TBaseWin *>(ref);
  if (!r)
    return;
  // Frames are compared, not their contents, because title bar and borders take up room as well.
  QWidget *rf = r->parentWidget() && qobject_cast<QMdiSubWindow *>(r->parentWidget()) ? r->parentWidget() : r;
  QWidget *me = parentWidget() && qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
  // A derived reference gets the window to its right, any other below it. A frame of 314 x 331 at
  // (0, 0) leads to (0, 331) for its first result, and one of that size lying there to (314, 331).
  QPoint pos =
      r->IamADerivedWin() ? QPoint(rf->x() + rf->width(), rf->y()) : QPoint(rf->x(), rf->y() + rf->height());
  QWidget *frame = me->parentWidget();
  // A window without a parent has no limit on the right or below, only the demand that the
  // position is not negative.
  const QSize limit = frame ? frame->size() : QSize(INT32_MAX, INT32_MAX);
  const bool fits = pos.x() >= 0 && pos.y() >= 0 && pos.y() + me->height() <= limit.height() &&
                    pos.x() + me->width() <= limit.width();
  std::vector<QPoint> taken;
  // The parent of a child frame is the area's viewport, so the area itself is one level higher.
  if (auto *area = qobject_cast<QMdiArea *>(frame ? frame->parentWidget() : nullptr))
    for (QMdiSubWindow *sub : area->subWindowList())
      if (sub != me && sub->isVisible())
        taken.push_back(sub->pos());
  if (fits && std::find(taken.begin(), taken.end(), pos) == taken.end()) {
    me->move(pos);
    return;
  }
  // Another result of the same series lies there already, or there is no
  // room beside the reference: a step on, where no other window starts, so
  // that a new window never covers an earlier one exactly.
  if (frame)
    me->move(placement::CascadeFrom(QRect(QPoint(0, 0), limit), me->size(), fits ? pos : rf->pos(), taken));
}

void ShowImageWindow(TBaseWin *window, QWidget *near, bool show) {
  QMdiArea *area = nullptr;
  // Climbs from near to the first MDI area around it. Without one the window is shown on its own,
  // with no frame.
  for (QWidget *w = near; w && !area; w = w->parentWidget())
    area = qobject_cast<QMdiArea *>(w);
  if (!area) {
    window->setVisible(show);
    return;
  }
  // A single border with the system menu and minimising only: the frame
  // follows the display sizes, which maximising would leave.
  QMdiSubWindow *sub =
      area->addSubWindow(window, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                     Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // The frame's system menu would claim Ctrl+W (and Ctrl+F4) for closing: the
  // first is the main window's Intensity/Contrast key, the second the F4 preset.
  if (QMenu *system = sub->systemMenu())
    for (QAction *a : system->actions())
      if (a->shortcuts().contains(QKeySequence("Ctrl+W")) || a->shortcuts().contains(QKeySequence("Ctrl+F4")))
        a->setShortcuts({});
  // Activating the child makes its domain the registry's current one.
  QObject::connect(area, &QMdiArea::subWindowActivated, window, [window, sub](QMdiSubWindow *active) {
    // The signal comes for every child of the area, and with null when none is active, so the
    // window reacts to its own frame only.
    if (active == sub)
      window->FormActivate();
  });
  // A hidden window is already framed and connected by now, but it does not become the active one.
  if (!show)
    return;
  sub->show();
  window->show();
  // A new window is the one the commands act on, also while a browser has
  // the focus, and after: the main window gives the focus back to its holder.
  area->setActiveSubWindow(sub);
  window->setFocus(Qt::OtherFocusReason);
  // Called directly, so the domain is the current one even if the activation above brings no
  // signal.
  window->FormActivate();
}
