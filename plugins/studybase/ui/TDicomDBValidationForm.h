#pragma once
// The database validation dialog, a wizard of four pages: the question, the
// integrity check of the database file, the scan of the image links, and
// the list of rows whose files are missing, to delete.

#include <QDialog>

#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace plat {
class TIBDatabase;
class TIBService;
} // namespace plat
namespace studybase {
class TMaintenanceHost;
}

// What the dialog needs of the database window.
struct TValidationContext {
  studybase::TMaintenanceHost *host = nullptr; // the service and the connection
  plat::TIBService *service = nullptr;         // logged in as the administrator
  plat::TIBDatabase *db = nullptr;             // the window's connection
  std::string databaseFile;
  std::string storeRoot; // the image store, without a trailing '/'
};

class TDicomDBValidationForm : public QDialog {
  Q_OBJECT
public:
  // A null context (no database window behind the dialog) closes it when
  // shown, with a message.
  TDicomDBValidationForm(QWidget *owner, const TValidationContext *context);

  QStackedWidget *Pages;
  QLabel *Label3;
  QPushButton *ContinueButton;
  QPushButton *ExitButton;
  QLabel *Label2;
  QPushButton *ContinueButton2;
  QPushButton *ExitButton2;
  QProgressBar *ProgressBar;
  QLabel *Label1;
  QLabel *Label4;
  QTreeWidget *InvalidList;
  QPushButton *DelSelButton;
  QPushButton *DelAllButton;
  QPushButton *ExitButton3;

  void ContinueButtonClick();
  void ContinueButton2Click();
  void ExitButton2Click();
  void SelectedActionUpdate();
  void SelectedActionExecute();
  void DelAllButtonClick();
  // The manual's section for the active page.
  int HelpSection() const;

protected:
  void showEvent(QShowEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void CreateBitmaps();
  void Finish();

  const TValidationContext *fContext;
  bool receptorWasOn = false;
};
