#pragma once
// The program's application object. A failure thrown out of an event handler
// (a menu command, a plug-in action, a timer) ends that handler only: the
// user reads its message and the program goes on with its windows and their
// work, instead of ending. A silent abort shows nothing.

#include <QApplication>

class QEvent;
class QObject;

// Delivers `event` to `receiver` as `app` does, showing what a handler
// throws; false when it threw.
bool NotifyShowingFailures(QApplication &app, QObject *receiver, QEvent *event);

class TVelmApplication : public QApplication {
public:
  TVelmApplication(int &argc, char **argv) : QApplication(argc, argv) {}
  bool notify(QObject *receiver, QEvent *event) override {
    return NotifyShowingFailures(*this, receiver, event);
  }
};
