#include "utilities/ui/TUiGlobals.h"

#include "utilities/NApplicationGlobals.h"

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
