#pragma once
// Serves the event loop until the database window's level panels have stopped
// moving (at most five seconds), then once more.

#include "plugins/studybase/ui/TDBForm.h"

#include <QApplication>
#include <QElapsedTimer>

namespace dbform_test {

inline void Settle(TDBForm &form) {
  QElapsedTimer t;
  t.start();
  while (form.Animating() && t.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::processEvents();
}

} // namespace dbform_test
