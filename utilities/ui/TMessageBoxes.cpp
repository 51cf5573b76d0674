#include "utilities/ui/TMessageBoxes.h"

#include "utilities/ui/TUiGlobals.h"

#include <QMessageBox>
#include <QPointer>

namespace {

// Owned by the window the user works in (above it, whatever stays on top,
// as every modal window). The box goes with its owner should that close
// while it shows.
int Run(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons) {
  QPointer<QMessageBox> box = new QMessageBox(icon, QString(), text, buttons, TUiGlobals::MessageOwner());
  const int answer = box->exec();
  delete box.data();
  return answer;
}

} // namespace

TMessageBoxes::Hook &TMessageBoxes::TestHook() {
  static Hook hook;
  return hook;
}

void TMessageBoxes::ShowMessage(const QString &text) {
  if (TestHook()) {
    TestHook()(mbMessage, text);
    return;
  }
  Run(QMessageBox::Information, text, QMessageBox::Ok);
}

void TMessageBoxes::Warn(const QString &text) {
  if (TestHook()) {
    TestHook()(mbWarning, text);
    return;
  }
  Run(QMessageBox::Warning, text, QMessageBox::Ok);
}

bool TMessageBoxes::AskYesNo(const QString &text) {
  if (TestHook())
    return TestHook()(mbQuestion, text);
  return Run(QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
