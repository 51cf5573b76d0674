#pragma once
// The DICOM folder browser ("Dicom Reader"): scans the folder in its
// directory box and every folder below it, lists one row per DICOM file,
// narrows the list with its filter boxes, sorts it, selects rows with its
// tools and hands the chosen files with their series layout to its owner,
// in the program the main window (messages 0x826C, 0x8276, 0x827B; 0x8262
// when it closes), through SeriesBrowserOwner.

#include "platform/rtl/Classes.h"
#include "seriesdesk/DicomBrowserModel.h"
#include "seriesdesk/ui/SeriesBrowsers.h"

#include <QWidget>

#include <array>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TDicomManagerForm : public QWidget, public DicomBrowserWindow {
  Q_OBJECT
public:
  explicit TDicomManagerForm(QWidget *owner);
  ~TDicomManagerForm() override;

  // The folder into the directory box, then a scan.
  void SetScanDirectory(const QString &folder);
  void ScanActionExecute();
  // The visible rows from the scan and the filter boxes.
  void UpdateImageList();
  void DicomListViewColumnClick(int column);
  void DicomListViewClick();
  // A press on the list: the right button selects the time run.
  void DicomListViewMouseDown(Qt::MouseButton button);
  void SelectAlternateActionExecute();
  // "Adv. Selection...": blocks of rows through the advanced selection dialog.
  void AdvSelectionActionExecute();
  void CopyTimesActionExecute();
  void LoadAllActionExecute();
  void LoadSelectedActionExecute();
  void LoadNotSelectedActionExecute();

  // ---- DicomBrowserWindow
  plat::TStringList *GetAllFileNames(int *echoes, int *slices, int *dynamics) override;
  plat::TStringList *GetSelectedFileNames() override;
  plat::TStringList *GetNOTSelectedFileNames() override;

  DicomBrowserModel model;
  QPlainTextEdit *DicomRichEdit;
  QTreeWidget *DicomListView;
  QLineEdit *DirectoryEdit;
  QPushButton *DirectoryButton;
  QComboBox *DateScopeCombo;
  QDateEdit *DateTimePicker1;
  QLineEdit *userDefGroupNoMaskEdit;
  QLineEdit *userDefElemNoMaskEdit;
  QComboBox *UserDefTagComboBox;
  QCheckBox *UserDefinedTagCheckBox;
  QLabel *FilesSelectedLabel;
  QComboBox *ItemSelectComboBox;
  std::array<QComboBox *, DicomBrowserModel::BoxCount> filterBoxes{};
  QAction *ScanAction;
  QAction *LoadAllAction;
  QAction *LoadSelectedAction;
  QAction *LoadNotSelectedAction;
  QAction *SelectAlternateAction;
  QAction *AdvSelectionAction;
  QAction *CopyTimesAction;
  QAction *HelpAction;

signals:
  // A message to the owner, as its dispatch receives it.
  void OwnerMessage(unsigned number);

protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildForm();
  void Send(unsigned number);
  void ShowRows();
  void ShowBoxes();
  void ReadSelection();
  void WriteSelection();
  void UpdateEnabled();
  void SetColumnCaptions();
  plat::TStringList *Names(DicomBrowserModel::SelectType type, int *echoes, int *slices, int *dynamics);

  QWidget *owner;
  plat::TStringList fileNames;
  bool scanning = false;
  bool cancelScan = false;
  bool closingSent = false;
  std::string userCaption = "User defined";
};
