#pragma once
// The small window that copies the image store to a new folder and shows
// the progress and the estimated time left.

#include <QDialog>

#include <string>

class QLabel;
class QProgressBar;

namespace plat {
class TIBDatabase;
}

class TCopyDialog : public QDialog {
  Q_OBJECT
public:
  // db: the window's open database; folders without a trailing '/'.
  TCopyDialog(QWidget *owner, plat::TIBDatabase &db, std::string oldFolder, std::string newFolder);

  QLabel *CopyLabel;
  QProgressBar *CopyProgressBar;
  QLabel *EstimateLabel;
  QLabel *TimeLabel;

  // True when every file was copied; otherwise the warning has been shown.
  bool CopyAll();
  bool HadErrors() const { return hadErrors; }

private:
  bool hadErrors = false;
  plat::TIBDatabase &fDb;
  std::string oldFolder, newFolder;
};
