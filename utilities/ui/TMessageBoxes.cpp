#include "utilities/ui/TMessageBoxes.h"

#include "utilities/ui/TUiGlobals.h"

#include <QMessageBox>

TMessageBoxes::Hook &TMessageBoxes::TestHook() {
  static Hook hook;
  return hook;
}

void TMessageBoxes::ShowMessage(const QString &text) {
  if (TestHook()) {
    TestHook()(mbMessage, text);
    return;
  }
  QMessageBox::information(TUiGlobals::MainForm(), QString(), text);
}

void TMessageBoxes::Warn(const QString &text) {
  if (TestHook()) {
    TestHook()(mbWarning, text);
    return;
  }
  QMessageBox::warning(TUiGlobals::MainForm(), QString(), text);
}

bool TMessageBoxes::AskYesNo(const QString &text) {
  if (TestHook())
    return TestHook()(mbQuestion, text);
  return QMessageBox::warning(TUiGlobals::MainForm(), QString(), text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}
