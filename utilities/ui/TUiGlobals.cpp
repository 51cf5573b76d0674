#include "utilities/ui/TUiGlobals.h"

#include "utilities/NApplicationGlobals.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QWidget *TUiGlobals::MainForm() { return NApplicationGlobals::GetInstance()->mainForm; }

void TUiGlobals::CentreOnMainForm(QWidget *window) {
  QWidget *main = MainForm();
  QRect area;
  if (main)
    area = main->frameGeometry();
  else if (window->screen())
    area = window->screen()->availableGeometry();
  else
    return;
  window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void TUiGlobals::MoveInsideWorkArea(QWidget *window, int left, int top) {
  QScreen *screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  if (left + window->width() > area.width())
    left = area.width() - window->width();
  else if (left < 0)
    left = 0;
  if (top + window->height() > area.height())
    top = area.height() - window->height();
  else if (top < 0)
    top = 0;
  window->move(left, top);
}
