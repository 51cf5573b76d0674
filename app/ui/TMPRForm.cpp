/*
 * Keeps a top-level window for one domain, reports its first close to the main window and is then
 * deleted by Qt.
 */
#include "app/ui/TMPRForm.h"

#include "app/ui/TMainForm.h"
#include "pixstore/BaseWinInterface.h"

#include <QCloseEvent>

TMPRForm::TMPRForm(QWidget *ownerWidget, WinDomain *d)
    : QWidget(ownerWidget, Qt::Window), owner(ownerWidget), domain(d) {
  setObjectName("MPRForm");
  setAttribute(Qt::WA_DeleteOnClose);
  resize(640, 480);
}

void TMPRForm::fCopyAllToMainActionExecute() {}

void TMPRForm::closeEvent(QCloseEvent *event) {
  event->accept();
  if (closingSent)
    return;
  // Set before Dispatch, so a close repeated meanwhile reports nothing.
  closingSent = true;
  if (auto *main = qobject_cast<TMainForm *>(owner)) {
    TMessage m;
    m.Msg = 0x823A;
    main->Dispatch(m);
  }
}
