#pragma once
// The database window's hidden page for deleting many patients at once: a
// sortable multi-select list of the patient grid's rows, each row showing
// how its deletion went.

#include "plugins/studybase/maintenance/TDeleteList.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace plat {
class TIBQuery;
}
namespace studybase {
class TDBDeletion;
}

class TDBDeletePage : public QWidget {
  Q_OBJECT
public:
  // What the page needs of the window.
  struct Hooks {
    // The patient grid's rows as its filters leave them: name, ID, birth
    // date, sex, inserted.
    std::function<std::vector<std::vector<std::string>>()> patientRows;
    // The named deletion (no question; it shows its own errors).
    std::function<bool(const std::string &name, const std::string &id)> deletePatient;
    // Re-reads the grids.
    std::function<void()> refresh;
    // Makes the database page the active one.
    std::function<void()> showDatabasePage;
    // Enables or disables the page control and the close button.
    std::function<void(bool)> enableWindow;
  };

  TDBDeletePage(QWidget *parent, Hooks hooks);

  QPushButton *RefreshDeleteListBtn;
  QPushButton *DeletePatientsButton;
  QPushButton *CancelDeleteBtn;
  QTreeWidget *PatientListBox;

  void FillDeleteList();
  void RefreshDeleteListBtnClick();
  void CancelDeleteBtnClick();
  void PatientListBoxHeaderSectionClick(int section);
  void DeletePatientsButtonClick();
  const studybase::TDeleteList &List() const { return fList; }

  // The rows of a patient query from its first row on.
  static std::vector<std::vector<std::string>> RowsOf(plat::TIBQuery &patientQuery);
  // The named deletion with its error shown under "ERROR".
  static bool DeleteAndReport(studybase::TDBDeletion &deletion, const std::string &name,
                              const std::string &id);

private:
  // Copies the list's items into the widget, keeping the selection.
  void ShowItems();
  void ShowStatus(size_t row);
  void TakeSelection();

  Hooks fHooks;
  studybase::TDeleteList fList;
};
