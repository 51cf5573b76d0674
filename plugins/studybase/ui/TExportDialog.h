#pragma once
// "Export settings": the target folder, the folder layout (patient, study,
// series number or protocol name), the file-name prefix, anonymisation and
// compression of an export, with a preview of the folder tree. Every choice
// goes to the caller's variables whenever the preview is redrawn.
//
// The dialog browses a folder tree of its own, starting in the folder it is
// given; the process's current folder is left alone.

#include "plugins/studybase/export/DBExporter.h"

#include <QDialog>
#include <QString>

#include <string>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeView;
class QTreeWidget;

// The exporter's question after a failure as the styled message (error,
// Retry/Abort/Ignore): the answer 4, 3 or 5, 0 when closed unanswered.
int ExportQuestion(QWidget *owner, const std::string &caption, const std::string &text);

// The window's progress bar as the exporter's progress.
class TExportProgressBar : public studybase::ExportProgress {
public:
  explicit TExportProgressBar(QProgressBar *bar) : fBar(bar) {}
  void Start(int maximum) override;
  void AddMaximum(int n) override;
  void Step() override;
  void Hide() override;

private:
  QProgressBar *fBar;
};

class TExportDialog : public QDialog {
  Q_OBJECT
public:
  TExportDialog(QWidget *owner, bool *patientFolder, bool *studyFolder, int *seriesFolder, bool *anonymise,
                std::string *prefix, studybase::AnonymizeInfo *info, const QString &startFolder);
  ~TExportDialog() override;

  // The folder chosen in the list.
  QString Folder() const { return fFolder; }
  void SetFolder(const QString &folder);

  QTreeView *DirectoryListBox;
  QCheckBox *PatientNameCheck, *StudyIDCheck, *SeriesNoCheck, *ProtocolCheck, *AnonymizeCheck;
  QLineEdit *FilenameEdit;
  QTreeWidget *PreviewTree;
  QPushButton *EditValuesButton, *OKBtn, *CancelBtn, *HelpBtn;
  QComboBox *CompressionCombo;

  // The common handler of every choice; `fromFilename` when leaving the prefix.
  void UpdatePreview(bool fromFilename = false);
  // The idle-time enabling of the series levels and the settings button.
  void UpdateActions();
  void EditValuesButtonClick();

private:
  bool *patientFolder, *studyFolder;
  int *seriesFolder;
  bool *anonymise;
  std::string *prefix;
  studybase::AnonymizeInfo *info;
  QString fFolder;
  QFileSystemModel *fFolders;
};
