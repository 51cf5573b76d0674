#pragma once
// The NIfTI/Analyze browser ("NIfTI  File Manager"): a folder tree and the
// ".nii" files of the chosen folder. It loads nothing itself: it remembers
// the folder and tells its owner (in the program the main window, through
// SeriesBrowserOwner) that files are ready (0x824E all, 0x8258 selected;
// 0x8244 when it closes).

#include "platform/rtl/Classes.h"
#include "seriesdesk/ui/SeriesBrowsers.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeView;

class TSPMSeriesdeskForm : public QWidget, public NiftiBrowserWindow {
  Q_OBJECT
public:
  explicit TSPMSeriesdeskForm(QWidget *owner);

  // The folder the browser opens at: a value of the running program only.
  static QString &NiftiFolder();

  // ---- NiftiBrowserWindow
  plat::TStringList *GetAllFileNames() override;
  plat::TStringList *GetSelectedFileNames() override;
  void UpdateCurrentDir() override;

  // Shows the files of a folder.
  void SetFolder(const QString &folder);
  QString Folder() const { return folder; }
  void LoadAllButtonClick();
  void LoadSelectedButtonClick();
  // The name filters of the listed files: "*" and each name up to its "#".
  QStringList FilterItems() const;

  QTreeView *SPMDirectoryListBox;
  QListWidget *SPMFileListBox;
  QLabel *SelFilesLabel;
  QLabel *Label2;
  QComboBox *FilterComboBox;
  QPushButton *HelpButton, *CancelButton, *LoadSelectedButton, *LoadAllButton;

signals:
  void OwnerMessage(unsigned number);

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void Send(unsigned number);
  void SPMFileListBoxChange();

  QWidget *owner;
  QFileSystemModel *folders;
  QString folder;
  QString extension = ".nii";
  plat::TStringList fileNames;
  bool closingSent = false;
};
