#pragma once
// The modal dialog "Diffusion Gradient Configuration": the gradient table of
// the current tensor series as a list of rows, with its b value, the
// transformation into the image frame and the rotate-to-slice flag; vendor
// tables, stored user configurations, import and export, list commands.
// OK rebuilds the table unless it is an untouched header table; the table
// changes nowhere else (but for the time of an export).

#include "plugins/anisoplug/GradConfigRules.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QGroupBox;
class QTabWidget;
class QTableWidget;
class WinDomainInterface;

class TDTIGradConfigForm : public QDialog {
  Q_OBJECT
public:
  TDTIGradConfigForm(QWidget *owner, WinDomainInterface *domain, int imagesPerSlice);

  // Chooses the file to import or to export to; replaceable for tests (empty: cancelled).
  static std::function<QString(QWidget *parent, bool save)> &FileChooser();

  // What the dialog does when it is shown.
  void FormShow();
  const GradConfigList &List() const { return list; }
  bool Modified() const { return modified; }
  bool Accepted() const { return accepted; }
  int CurrentRow() const;
  void SelectRow(int row);

  QLabel *Label1;
  QTableWidget *ValueListEditor;
  QLineEdit *bValueEdit;
  QPushButton *RememberButton, *OkButton, *HelpButton, *CancelButton, *DefineMatrixButton;
  QTabWidget *PageControl1;
  QGroupBox *PhilipsReleaseGroup, *PhilipsSchemeGroup, *GESchemeGroup, *SIEMENSSchemeGroup;
  QButtonGroup *PhilipsRelease, *PhilipsScheme, *GEScheme, *SiemensScheme;
  QComboBox *PhilipsOverplusComboBox, *PhilipsFoldoverComboBox, *PhilipsFatShiftComboBox;
  QComboBox *UserConfigComboBox;
  QPushButton *DeleteUserConfigButton, *DeleteAllUserConfigButton, *LoadButton, *ExportButton;
  QCheckBox *OverrideConfigCheckBox;
  QFrame *MatrixPanel;
  QLineEdit *Edits[3][3];
  QCheckBox *RotateToSliceCheckBox;
  QMenu *RowMenu;

public slots:
  void OkButtonClick();
  void RememberButtonClick();
  void DefineMatrixButtonClick();
  void HelpActionExecute();
  void GEApply();
  void SiemensApply();
  void PhilipsApply();
  void OverplusChange();
  void FoldoverChange();
  void UserConfigChosen(int index);
  void DeleteUserConfigButtonClick();
  void DeleteAllUserConfigButtonClick();
  void OverrideConfigCheckBoxClick();
  void LoadButtonClick();
  void ExportButtonClick();
  void MatrixEditChange(int i, int j);
  void RotateToSliceClick();
  void CellSelected(int row);
  // The row menu's commands.
  void InsertExcluded(bool here);
  void InsertBZero(bool here);
  void DuplicateTable(int times);
  void DeleteEntry();
  void ClearTable();

protected:
  void done(int result) override;

private:
  void ShowList();
  void ShowMatrix();
  void ClearUserSelection();
  // A row of `value` at the current row (`here`) or at the end.
  void InsertValue(bool here, const std::string &value);
  void ClearVendorSelections(int keep);
  void FillUserConfigs();
  void LoadTable(const std::string &path);
  void LoadVendor(int vendor, int scheme, bool overplus, int release);
  // Deletes the file of the selected description; false when no file went.
  bool DeleteSelected();
  void UpdateButtons();

  WinDomainInterface *domain;
  int imagesPerSlice;
  bool accepted = false;
  bool modified = false;
  bool shown = false;
  bool filling = false;
  GradConfigList list;
};
