/*
 * Opens or refreshes the two header views of an image window. It looks for the view among the
 * window's direct children, creates it with the series description in its title if there is none,
 * then shows it and brings it to the front.
 */
#include "app/ui/THeaderWindows.h"

#include "app/domain/WinDomain.h"
#include "app/ui/TBaseWin.h"
#include "app/ui/TDicomDumpForm.h"
#include "app/ui/TImageInfoWin.h"

#include <memory>

namespace {

template <class Form> Form *Existing(TBaseWin *window) {
  // Only the window's own views, not those of windows it owns.
  return window->findChild<Form *>(QString(), Qt::FindDirectChildrenOnly);
}

void Raise(QWidget *w) {
  // Also brings back a minimized view, which raising and activating alone would leave minimized.
  w->showNormal();
  w->raise();
  w->activateWindow();
}

} // namespace

void OpenHeaderWindow(TBaseWin *window, BaseWinCommandType command) {
  WinDomain *domain = window->getDomain();
  const std::string series = domain->getSeriesDescription();
  if (command == InfoWinOpen) {
    TImageInfoWin *info = Existing<TImageInfoWin>(window);
    if (!info) {
      info = new TImageInfoWin(window, domain);
      info->setWindowTitle(QString::fromStdString("Image Info - " + series));
    }
    // Fetched on every request, so a view that was already open gets fresh lines too.
    const std::unique_ptr<plat::TStringList> lines = domain->getImageInfoText();
    info->UpdateInfo(lines.get());
    info->show();
    Raise(info);
  } else if (command == DicomDumpWinOpen) {
    TDicomDumpForm *dump = Existing<TDicomDumpForm>(window);
    if (!dump) {
      dump = new TDicomDumpForm(window, domain);
      dump->setWindowTitle(QString::fromStdString("Dicom Dump - " + series));
    }
    dump->show();
    Raise(dump);
  }
}
