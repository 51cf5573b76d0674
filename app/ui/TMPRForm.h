#pragma once
// The multi-planar reformat viewer's window as the main window keeps it: made
// for one domain, it reports its closing to its owner (message 0x823A) and
// frees itself. The viewer's planes and its reformatting commands come with
// the viewer itself; until then the window shows no planes and copying the
// reformatted series produces none.

#include <QWidget>

class WinDomain;

class TMPRForm : public QWidget {
  Q_OBJECT
public:
  TMPRForm(QWidget *owner, WinDomain *domain);
  WinDomain *getDomain() const { return domain; }
  // Copies the reformatted series into new image windows.
  void fCopyAllToMainActionExecute();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  QWidget *owner;
  WinDomain *domain;
  bool closingSent = false;
};
