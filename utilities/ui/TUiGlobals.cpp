#include "utilities/ui/TUiGlobals.h"

#include "utilities/NApplicationGlobals.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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

void TUiGlobals::KeepMessageOnTop(QWidget *message) {
  message->setWindowFlag(Qt::WindowStaysOnTopHint);
  QTimer::singleShot(0, message, [message] {
    message->raise();
    message->activateWindow();
  });
}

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

void TUiGlobals::CentreOn(QWidget *window, QWidget *owner) {
  const QRect around = owner ? owner->window()->frameGeometry() : WorkArea();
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
