#pragma once
// The folder import dialog "Dicom DB import": the user picks a folder, a scan
// lists every file in it (and its sub-folders when asked), and after a
// summary every listed file is imported, with counters, a transfer rate, an
// Escape to abort and a log file. The rules are TFolderImport's; this form
// shows them.

#include "plugins/studybase/import/FolderImport.h"

#include <QDialog>
#include <QString>

#include <deque>
#include <memory>
#include <string>

class InitUnit;
class QAction;
class QCheckBox;
class QFileSystemModel;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeView;
class TDBFormServices;

class TDBImportForm : public QDialog {
  Q_OBJECT
public:
  // `db` (not owned) names the database; null: the program's own.
  TDBImportForm(QWidget *owner, InitUnit *initUnit, TDBFormServices *db = nullptr);
  ~TDBImportForm() override;

  // The folder of the old archive that the plug-in offers to import once.
  static std::string OldArchiveFolder();

  // The folder chosen in the tree; SetFolder chooses one.
  QString SelectedFolder() const { return fFolder; }
  void SetFolder(const QString &folder);

  void ScanButtonClick();
  // The unattended run for the old archive: shown, the archive chosen with
  // its sub-folders, scanned and imported at once.
  void ImportOldDB();

  const TFolderImport &Run() const { return *fRun; }
  std::string LogPath() const { return fRun->ImportLog().Path(); }

  QLabel *Label1;
  QTreeView *DirectoryListBox;
  QCheckBox *SubCheckBox;
  QPushButton *ScanButton;
  QPushButton *CancelButton;
  QFrame *ScanPanel;
  QLabel *ScanLabel;
  QFrame *StatusPanel;
  QLabel *ImportLabel;
  QLabel *FileLabel;
  QProgressBar *ProgressBar;
  QLabel *SpeedLabel;
  QLabel *EscLabel;
  QGroupBox *StatusBox;
  QLabel *ImportedLabel;
  QLabel *FailedLabel;
  QLabel *SkippedLabel;
  QLabel *TotalLabel;
  QAction *SelectedAction;
  QAction *HelpAction;

public slots:
  void reject() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class Host;
  void SelectedActionUpdate();
  void HelpActionExecute();
  void SetScanGlyph(bool next);

  InitUnit *fInitUnit;
  QFileSystemModel *fTreeModel;
  QString fFolder;
  std::unique_ptr<Host> fHost;
  std::unique_ptr<TFolderImport> fRun;
  // Key presses for this dialog while a run is on, first one first:
  // 1 Escape, 2 another key.
  std::deque<int> fPendingKeys;
  bool fWatchingKeys = false;
};
