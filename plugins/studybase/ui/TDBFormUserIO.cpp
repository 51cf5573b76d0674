/*
 * Passes the database window's requests on to a modal dialog, shared singletons, a detached
 * process or the application cursor. The only object it keeps is the savers' dialog host.
 */
#include "plugins/studybase/ui/TDBFormUserIO.h"

#include "plugins/studybase/ui/TSaveDialogHost.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/THelpTipManager.h"

#include <QApplication>
#include <QProcess>
#include <QStringList>

TDBFormUserIO::TDBFormUserIO() = default;
// Defined here because deleting fSaveHost needs the complete TSaveDialogHost, which the header
// only declares.
TDBFormUserIO::~TDBFormUserIO() = default;

int TDBFormUserIO::Message(int icon, int dialogType, const std::string &headline, const std::string &text) {
  TGeneralDialogForm dialog(nullptr, EIconType(icon), EDialogType(dialogType),
                            QString::fromStdString(headline), QString::fromStdString(text));
  return dialog.GetBtnClick();
}

void TDBFormUserIO::Tip(const std::string &tag, const std::string &text, const std::string &caption) {
  THelpTipManager::getInstance()->displayTip(tag, text, caption);
}

int TDBFormUserIO::Question(const std::string &tag, const std::string &text) {
  return THelpTipManager::getInstance()->displayQuestion(tag, text);
}

void TDBFormUserIO::SuppressTag(const std::string &tag) { THelpTipManager::getInstance()->registerTag(tag); }

void TDBFormUserIO::OpenDocument(const std::string &path) {
  QProcess::startDetached("xdg-open", QStringList{QString::fromStdString(path)});
}

void TDBFormUserIO::OpenManual(int chapter, int section) {
  HelpSeriesdesk::getInstance()->displaySection(chapter, section);
}

void TDBFormUserIO::Busy(bool on) {
  // Qt stacks override cursors, so two calls with true need two with false before the normal
  // cursor is back.
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

TSaveHost *TDBFormUserIO::SaveHost() {
  // Built at first use. The caller gets a borrowed pointer that is valid only as long as this
  // object.
  if (!fSaveHost)
    fSaveHost = std::make_unique<TSaveDialogHost>();
  return fSaveHost.get();
}
