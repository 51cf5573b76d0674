#include "utilities/ui/TUiGlobals.h"

#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/WindowPlacement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

QWidget *TUiGlobals::MainForm() { return NApplicationGlobals::GetInstance()->mainForm; }

QWidget *TUiGlobals::MessageOwner() {
  QWidget *owner = QApplication::activeModalWidget();
  if (!owner)
    owner = QApplication::activeWindow();
  // A menu (a pop-up) closes, and so does a frameless window (the splash, a
  // backdrop) by itself: the window below stays.
  while (owner && (owner->windowType() == Qt::Popup || owner->windowFlags() & Qt::FramelessWindowHint))
    owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
  return owner ? owner : MainForm();
}

namespace {

// Set on a window that stays on top only while it is modal: the hint was
// given as it showed, and goes again when it closes.
constexpr char kOnTopWhileModal[] = "velmOnTopWhileModal";

void SetStaysOnTop(QWidget *window, bool on) {
  // The hint goes to the widget and its native window as they stand, without
  // making them anew (the window system has not mapped the window yet, or
  // no longer shows it).
  window->overrideWindowFlags(window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
  if (QWindow *handle = window->windowHandle())
    handle->setFlags(handle->flags().setFlag(Qt::WindowStaysOnTopHint, on));
}

} // namespace

void TUiGlobals::KeepOnTop(QWidget *window) {
  if (!(window->windowFlags() & Qt::WindowStaysOnTopHint)) {
    SetStaysOnTop(window, true);
    window->setProperty(kOnTopWhileModal, true);
  }
  QTimer::singleShot(0, window, [window] {
    if (!window->isVisible())
      return;
    window->raise();
    window->activateWindow();
  });
}

namespace {

class ModalWindowsOnTop : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *object, QEvent *event) override {
    if (!object->isWidgetType())
      return false;
    auto *w = static_cast<QWidget *>(object);
    if (!w->isWindow())
      return false;
    if (event->type() == QEvent::Show && w->isModal()) {
      TUiGlobals::KeepOnTop(w);
      if (w->windowModality() == Qt::ApplicationModal)
        AboveWhatItBlocks(w);
    } else if (event->type() == QEvent::Hide && !event->spontaneous() && !w->isMinimized()) {
      // Closed, not minimised: a window that is modal only at times (a
      // settings dialog that is also a window of its own) opens next time
      // in its own layer. A dialog that stays on top by itself never gets here.
      if (w->property(kOnTopWhileModal).toBool()) {
        SetStaysOnTop(w, false);
        w->setProperty(kOnTopWhileModal, QVariant());
      }
      GiveBackOwner(w);
    }
    return false;
  }

private:
  // A window that blocks the whole program is modal for each of its windows.
  // The window manager keeps a window above its transient parent only: one
  // that stays on top by itself, once raised (by a click, or as the focus
  // comes back to it from a dialog that closed), covers a box transient for
  // another window (the main window). A dialog without a transient parent is
  // transient for the program's window group, kept above each window of the
  // program however it is raised; one that opens from another blocking window
  // goes above that one, which takes it along when it is raised. This runs as
  // the window is about to map, whatever owner it was made with.
  void AboveWhatItBlocks(QWidget *w) {
    QWindow *handle = w->windowHandle();
    if (!handle)
      return;
    QWidget *outer = QApplication::activeModalWidget();
    QWindow *over = outer && outer != w && outer->isVisible() ? outer->windowHandle() : nullptr;
    const bool lent = std::any_of(fLent.begin(), fLent.end(), [w](const Lent &l) { return l.window == w; });
    if (!lent)
      fLent.push_back({w, handle->transientParent()});
    handle->setTransientParent(over);
  }
  // A window that blocks the program only at times (the BOLD window as a
  // series' settings) is transient for its own owner again once it closes.
  void GiveBackOwner(QWidget *w) {
    for (auto it = fLent.begin(); it != fLent.end();) {
      if (it->window && it->window != w) {
        ++it;
        continue;
      }
      if (it->window)
        if (QWindow *handle = w->windowHandle())
          handle->setTransientParent(it->own);
      it = fLent.erase(it);
    }
  }
  struct Lent {
    QPointer<QWidget> window;
    QPointer<QWindow> own;
  };
  std::vector<Lent> fLent;
};

// Runs as each widget program's application object is made, whoever makes it.
void WatchModalWindows() {
  if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
    app->installEventFilter(new ModalWindowsOnTop(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchModalWindows)

QRect TUiGlobals::WorkArea() {
  QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QMargins TUiGlobals::FrameMargins(const QWidget *window) {
  if (window->isVisible())
    if (const QWindow *handle = window->windowHandle())
      if (const QMargins own = handle->frameMargins(); !own.isNull())
        return own;
  const QWidget *main = MainForm();
  if (main && main != window && main->isVisible())
    if (const QWindow *handle = main->windowHandle())
      return handle->frameMargins();
  return {};
}

QPoint TUiGlobals::ClientPlace(const QRect &area, const QSize &client, const QMargins &frame,
                               QPoint frameTopLeft) {
  const QSize outer = client.grownBy(frame);
  int left = std::min(frameTopLeft.x(), area.right() + 1 - outer.width());
  int top = std::min(frameTopLeft.y(), area.bottom() + 1 - outer.height());
  left = std::max(left, area.left());
  top = std::max(top, area.top());
  return {left + frame.left(), top + frame.top()};
}

void TUiGlobals::CentreOnMainForm(QWidget *window) {
  QWidget *main = MainForm();
  if (main && main != window) {
    CentreOn(window, main);
    return;
  }
  const QRect area = window->screen() ? window->screen()->availableGeometry() : WorkArea();
  const QSize outer = window->size().grownBy(FrameMargins(window));
  MoveInsideWorkArea(window, area.center().x() - outer.width() / 2, area.center().y() - outer.height() / 2);
}

namespace {
QRect GlobalRect(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
} // namespace

void TUiGlobals::CentreOn(QWidget *window, QWidget *owner) {
  // A window of its own by its frame; one that lies inside another (an image
  // window in the main window's work space) where it shows on the screen:
  // its geometry is relative to the window that holds it.
  const QRect around = !owner ? WorkArea() : owner->isWindow() ? owner->frameGeometry() : GlobalRect(owner);
  const QSize outer = window->size().grownBy(FrameMargins(window));
  MoveInsideWorkArea(window, around.center().x() - outer.width() / 2,
                     around.center().y() - outer.height() / 2);
}

void TUiGlobals::MoveInsideWorkArea(QWidget *window, int left, int top) {
  // The client rectangle, so that the frame lands where it is meant to
  // whether or not the window manager has framed the window yet.
  const QPoint client = ClientPlace(WorkArea(), window->size(), FrameMargins(window), {left, top});
  window->setGeometry(QRect(client, window->size()));
}

namespace {

// The main window's image window area, when it shows one.
QMdiArea *ImageArea() {
  auto *main = qobject_cast<QMainWindow *>(TUiGlobals::MainForm());
  return main && main->isVisible() ? qobject_cast<QMdiArea *>(main->centralWidget()) : nullptr;
}

} // namespace

QRect TUiGlobals::FreeWorkArea() {
  QRect area = WorkArea();
  if (QMdiArea *images = ImageArea()) {
    const int top = GlobalRect(images).top();
    // A main window that leaves too little room below its bars frees nothing.
    if (top > area.top() && top < area.bottom() - area.height() / 4)
      area.setTop(top);
  }
  return area;
}

void TUiGlobals::PlaceInWorkArea(QWidget *window, std::optional<QPoint> stored) {
  const QRect area = FreeWorkArea();
  const QMargins frame = FrameMargins(window);
  // A window larger than the room below the bars gives up the difference, as far as it can.
  const QSize room = area.size().shrunkBy(frame);
  if (window->width() > room.width() || window->height() > room.height())
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
  const QSize outer = window->size().grownBy(frame);
  if (stored && area.contains(*stored)) {
    window->setGeometry(QRect(ClientPlace(area, window->size(), frame, *stored), window->size()));
    return;
  }
  std::optional<QPoint> from;
  std::vector<QPoint> taken;
  QWidget *active = QApplication::activeWindow();
  QMdiArea *images = ImageArea();
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (w == window || !w->isVisible() || w->isMinimized() || w == MainForm() ||
        w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
      continue;
    taken.push_back(w->frameGeometry().topLeft());
    if (w == active)
      from = taken.back();
  }
  if (images)
    for (QMdiSubWindow *sub : images->subWindowList()) {
      if (!sub->isVisible() || sub->isMinimized())
        continue;
      taken.push_back(GlobalRect(sub).topLeft());
      if (!from && sub == images->currentSubWindow())
        from = taken.back();
    }
  const QPoint at = placement::CascadeFrom(area, outer, from, taken);
  window->setGeometry(QRect(ClientPlace(area, window->size(), frame, at), window->size()));
}

std::optional<QPoint> TUiGlobals::StoredPosition(const int32_t (&position)[2]) {
  if (position[0] == -1 && position[1] == -1)
    return std::nullopt;
  return QPoint(position[0], position[1]);
}

void TUiGlobals::KeepAboveMainForm(QWidget *window) {
  QWidget *main = MainForm();
  if (!main || main == window)
    return;
  const QRect placed = window->geometry();
  window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  window->setGeometry(placed);
  window->winId();
  main->winId();
  if (QWindow *handle = window->windowHandle())
    handle->setTransientParent(main->windowHandle());
}

void TUiGlobals::ScrollPages(QTabWidget *tabs) {
  for (int i = 0; i < tabs->count(); ++i) {
    QWidget *page = tabs->widget(i);
    if (qobject_cast<QScrollArea *>(page))
      continue;
    const QString label = tabs->tabText(i);
    const bool enabled = tabs->isTabEnabled(i);
    const bool current = tabs->currentIndex() == i;
    tabs->removeTab(i);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(page->objectName() + "Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    scroll->setMinimumWidth(page->minimumSizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width());
    tabs->insertTab(i, scroll, label);
    tabs->setTabEnabled(i, enabled);
    if (current)
      tabs->setCurrentIndex(i);
  }
}
