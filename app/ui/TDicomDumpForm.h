#pragma once
// The DICOM dump window of an image window: the current image's DICOM
// header as a compact tag, description and value table, or on request the
// toolkit's full listing. It follows the domain (aspect 23: a new image,
// 29: a new series description, 0: the domain closes), searches, copies and
// saves its text, and tells its owner when it closes (message 0x820D).

#include "utilities/Observable.h"

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class WinDomainInterface;

class TDicomDumpForm : public QDialog, public Observer {
  Q_OBJECT
public:
  TDicomDumpForm(QWidget *owner, WinDomainInterface *domain);
  // The form only: no domain, no text.
  explicit TDicomDumpForm(QWidget *owner);
  ~TDicomDumpForm() override;

  void initObserver(WinDomainInterface *domain);
  void terminateObserver();
  void MakeSimple();
  void AddDcmInfo();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // Searches from behind the last match; false (with the not-found message) when absent.
  bool FindDialog1Find(const QString &text, bool matchCase);
  void SearchFind1FindDialogClose() { searchStart = 0; }
  // Writes the shown text (full listing or compact table) to the file.
  bool SaveTo(const std::string &fileName);
  void SaveDumpButtonClick();
  void Copy1Click();

  const std::vector<std::string> &FullListing() const { return fullListing; }
  const std::vector<std::string> &CompactTable() const { return compactTable; }

  QPlainTextEdit *DicomDumpMemo;
  QCheckBox *DetailsCheck;
  QPushButton *HelpButton;
  QPushButton *SaveDumpButton;
  QPushButton *CloseButton;
  QAction *SearchFind1;
  QAction *HelpAction;
  QMenu *PopupMenu1;

signals:
  // The closing notice, as the owner receives it.
  void ClosingNotice(unsigned number);

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void BuildForm();
  void Fetch(bool frameOnly);
  void ShowFindDialog();

  QWidget *owner;
  WinDomainInterface *domain = nullptr;
  Observable *observed = nullptr;
  std::vector<std::string> fullListing;
  std::vector<std::string> compactTable;
  long searchStart = 0;
  bool closingSent = false;
  QString findText = "text";
};
