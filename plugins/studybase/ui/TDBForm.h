#pragma once
// The database window: one per process, made by the plug-in's first action
// that needs it, owned by the main window and only hidden when closed. Its
// pages are the database browser ("Database"), "Query/Retrieve",
// "Settings", "Transfer Log" and the hidden "DeletePatients". The database
// page shows the four level grids under their title panels, which open and
// close with an animation, above them the filter panel, and loads into the
// viewer; its logic is TDBBrowser's.

#include "plugins/studybase/entry/DBPlugin.h"
#include "plugins/studybase/window/LevelHeights.h"
#include "plugins/studybase/window/TDBBrowser.h"
#include "rowpane/TRecordCursor.h"
#include "studydb/DicomDatabase.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class InitUnit;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class TDBDeleteCommands;
class TDBDeletePage;
class TDBSettingsPage;
class TDBUserIO;
class TQueryRetrievePage;
class TTransferLogPage;
class TIBQueryCursor;
namespace studybase {
class TDBDeletion;
class TSelectionCommands;
} // namespace studybase
namespace plat {
class TIBQuery;
class TIBService;
class TIBTransaction;
} // namespace plat
class TSDBGrid;
class VLMHostInterface;

namespace studybase::detail {
class TDBQueryCursor;
}

class TDBForm : public QWidget, public TDBWindow, private TRecordCursorListener {
  Q_OBJECT
public:
  // io null: the program's own dialogs, tips, manual and viewer. Raises
  // when the database cannot be opened.
  TDBForm(QWidget *owner, VLMHostInterface *host, InitUnit *initUnit, TDBUserIO *io = nullptr,
          const std::string &dbFile = studybase::GetDBFile());
  // Saves the settings.
  ~TDBForm() override;

  // ---- TDBWindow
  void ShowWindow() override;
  bool SeriesExists(const std::string &seriesUid) override;
  std::string GetDBFile() override { return browser->DBFile(); }
  int GetHighestSeriesNo(const std::string &studyUid) override;

  void LoadSettings();
  void SaveSettings();
  void SetStringGridHeaders();
  // The BOLD/DTI loading wizard, modal, on this window's database.
  void RunLoadingWizard();
  void CreateBitmaps();
  // control: a level (0-3) or studybase::kFilterPanel.
  void ShowLevel(int control);
  void HideLevel(int control);
  bool Animating() const;
  // Ends a running animation at its last step.
  void FinishAnimation();
  int LevelHeight(int control) const;

  std::unique_ptr<TDBBrowser> browser;
  TDBUserIO *io;
  bool qrScroll = false;
  std::string exportDir;
  std::string backupPath;

  QTabWidget *TabControl;
  QWidget *DatabaseTab, *QueryPage, *SettingsSheet, *TransferSheet, *DeleteSheet;
  QLabel *EscLabel;
  QProgressBar *StatusBar;
  QCheckBox *ScrollUpdateCheck;
  QWidget *TopPanel;
  QPushButton *RefreshButton, *LoadButton, *SendButton, *ExportButton, *AnonymizeButton, *ImportButton,
      *HelpButton, *CloseButton, *QFilterButton;
  QWidget *QPanel;
  QComboBox *QNameCombo, *QIDCombo;
  QPushButton *QApplyButton, *QClearButton, *QTodayButton, *QYesterdayButton;
  QDateEdit *QFromDateTimePicker, *QToDateTimePicker;
  std::array<QCheckBox *, 7> Modalities;
  QCheckBox *ModOther;
  QLineEdit *OtherEdit;
  std::array<QPushButton *, 4> TitlePanels; // PatientPanel .. ImagePanel
  std::array<TSDBGrid *, 4> Levels;         // PatientLevel .. ImageLevel
  QComboBox *EchoNoComboBox;
  QPushButton *ShowImagesButton2;
  QComboBox *QRMaxResults;
  QCheckBox *QRAppendCheck, *QRLoadCheck;
  QTableWidget *QStudiesGrid, *QSeriesGrid, *QRQueueGrid;
  // The "Query/Retrieve" page; the option controls and grids above are its own.
  TQueryRetrievePage *QRPage = nullptr;
  VLMHostInterface *fHost = nullptr;
  // The "Transfer Log" page, on a connection of its own.
  TTransferLogPage *LogPage = nullptr;
  studydb::DicomDatabase::Lease fLogLease;
  // The send, export and anonymise commands on the selection, on the log's
  // connection, and the entities the destination dialog lists.
  std::unique_ptr<plat::TIBTransaction> fRemoteTransaction;
  std::unique_ptr<plat::TIBQuery> fRemoteQuery;
  std::unique_ptr<TIBQueryCursor> RemoteSource;
  std::unique_ptr<studybase::TSelectionCommands> fCommands;
  int sendPriority = 1;
  QMenu *PopupMenu = nullptr;
  QAction *PMenuSend = nullptr, *PMenuExport = nullptr, *PMenuAnonymize = nullptr, *PMenuSerDesc = nullptr;
  QAction *PMenuDelete = nullptr, *PMenuDeleteMany = nullptr;
  // The "Settings" page (entities, service, store folder, maintenance) and
  // the hidden "DeletePatients" page.
  TDBSettingsPage *SettingsPage = nullptr;
  TDBDeletePage *DeletePage = nullptr;
  bool patientFolder = true, studyFolder = true, anonymise = false, deleteOriginals = false;
  int seriesFolder = 1;
  std::string prefix;
  QAction *LoadAction, *HelpAction;

public slots:
  void CloseButtonClick();
  void HelpActionExecute();
  void LoadButtonClick();
  void QApplyButtonClick();
  void QClearButtonClick();
  void RefreshButtonClick();
  void SendButtonClick();
  void ExportButtonClick();
  void AnonymizeButtonClick();
  // The grids' pop-up menu: the level under it becomes active; the series
  // level offers "Edit description".
  void PopupMenuPopup(int level);
  void PMenuSerDescClick();
  // The input box of "Edit description"; tests answer it.
  static std::function<std::string(QWidget *, const std::string &)> &AskSeriesDescription();
  void QFilterButtonClick();
  void QTodayButtonClick();
  void QYesterdayButtonClick();
  void TitlePanelClick(int level);
  void DatabaseTabShow();
  void ImportButtonClick();
  // "Delete selected" on the active level; the Delete key on a grid's.
  void PMenuDeleteClick();
  void DeleteLevel(int level);
  // "Delete many...": the patient list on the hidden page.
  void PMenuDeleteManyClick();
  void DeleteRemoteButtonClick();
  // The scroll check shows, enabled, while the database page is active.
  void ActiveSheetUpdate();
  // False while image windows are being loaded anywhere in the program.
  bool FormCloseQuery() const;
  // Every connection of this window to the database closed, and opened
  // again with the grids re-read (maintenance needs the file alone).
  void DisconnectAll();
  void ReconnectAll();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void CursorScrolled(TRecordCursor &cursor) override;
  void CursorDataChanged(TRecordCursor &) override {}
  void TitlePanelToggle(int level);
  void BuildDatabasePage();
  void BuildOtherPages();
  void BuildQueryPage();
  void BuildTransferPage();
  void BuildMaintenancePages();
  // Re-reads the grids keeping the filters (a refresh not asked by the
  // Refresh button).
  void RefreshGrids();
  // The grids' selected series and image rows into the browser.
  void TakeSelection();
  // The deletion commands on the browser's connection and the current store.
  void WithDeletion(const std::function<void(TDBDeleteCommands &)> &fn);
  void Relayout();
  void PaintTitles();
  void PanelFromWidgets();
  void WidgetsFromPanel();
  void LoadActionUpdate();
  void AnimationStep();
  void Animate(std::vector<studybase::LevelHeights> steps);
  void GridKeyUp(int level, int key);

  InitUnit *fInitUnit;
  QAction *fCloseAction;
  std::unique_ptr<TDBUserIO> fOwnIo;
  std::array<std::unique_ptr<studybase::detail::TDBQueryCursor>, 4> fCursors;
  studybase::LevelHeights fHeights;
  std::vector<studybase::LevelHeights> fSteps;
  QTimer *fAnimation;
  std::unique_ptr<plat::TIBService> fService;
};
