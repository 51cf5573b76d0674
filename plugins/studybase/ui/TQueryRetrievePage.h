#pragma once
// The database window's "Query/Retrieve" page: a remote query server picked
// from RemoteEntities, the query criteria, the matching studies and their
// series, retrieves of a study or a series, and the retrieve jobs of QRLog
// ("Queue"), refreshed every 1500 ms while shown. A self-contained widget:
// the window places it on its page and lends it the database connection; the
// page owns its query client.

#include "plugins/studybase/queryretrieve/DicomQRUnit.h"
#include "studydb/DicomDatabase.h"

#include <QDate>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTableWidget;
class QTimer;
class QVBoxLayout;

class TQueryRetrievePage : public QWidget, public DicomQRHost {
  Q_OBJECT
public:
  // The connection and the toolkit start-up object must outlive the page.
  TQueryRetrievePage(QWidget *parent, plat::TIBDatabase *database, InitUnit *initUnit);
  // The same on a connection of its own to the database file.
  TQueryRetrievePage(QWidget *parent, const std::string &dbFile, InitUnit *initUnit);
  ~TQueryRetrievePage() override;

  // ---- What the window supplies
  // Loads one series into the viewer (the window's LoadSeries, with a window).
  std::function<void(const std::string &seriesUid)> loadSeries;
  // Refreshes the database page.
  std::function<void()> refreshDatabasePage;
  // Whether the receiving service is switched off on the settings page.
  std::function<bool()> receptorOff = [] { return false; };
  // The question window: 1 OK, 2 Cancel, -1 suppressed.
  std::function<int(const std::string &tag, const std::string &text)> askQuestion;
  // The window's help action and close handler ("Help", "Close").
  std::function<void()> helpAction, closeWindow;
  // Today's date (tests fix it).
  std::function<QDate()> today = [] { return QDate::currentDate(); };

  DicomQRUnit *qrUnit() const { return fUnit.get(); }

  // ---- Handlers
  void QueryButtonClick();
  void QRClearButtonClick();
  void QRTodayButtonClick();
  void QRYesterdayButtonClick();
  void QRetrieveButtonClick();
  void QueryPageShow();
  void QueryPageHide();
  void UpdateQRGrids();
  void QuerySeries();
  // Selecting a study row; a click on a series row sets the series level.
  void SelectStudy(int row);
  void SelectSeries(int row);
  void SortStudies(int column);
  void QRMoveRefreshButtonClick(bool fromButton = false);
  void QRUpdateMoves();
  // The worker's completion and the timer: each job is loaded once, by
  // whichever comes first, once its series have arrived. Until then it is
  // tried again on every timer turn, whatever tab is shown.
  void LoadRetrieved(int job) override;
  // The jobs waiting to be loaded: each is loaded once its series are
  // linked and its count is complete or has stood for kCountStands, at the latest
  // kLoadWaitSeconds after its final response; a job that brought nothing
  // by then is given up with a warning.
  void LoadWaitingJobs();
  static constexpr int kLoadWaitSeconds = 60;
  static constexpr std::chrono::seconds kCountStands{5};
  // The job's received series into the viewer ("Load"): how many were
  // handed over.
  int LoadJob(int job);
  void QRMoveCancelButtonClick();
  void QRMoveDeleteButtonClick();
  void QRMoveClearButtonClick();
  void QRMoveLoadButtonClick();
  void ShowTab(int tab);  // 0 "Query Result", 1 "Queue"
  void ShowTab2(int tab); // 0 "Query SCP / Server", 1 "Options"
  // The window's shared "Update when scrolling" box and its persisted
  // choice stand in for the page's own; both must outlive the page.
  void ShareScrollSetting(bool *store, QCheckBox *box);
  void UpdateActions();

  // ---- DicomQRHost
  const QRCriteria &Criteria() override;
  bool SelectedServer(std::string &title, int &uid) override;
  plat::TIBDatabase &Database() override { return *fDatabase; }
  void ShowMessage(const std::string &caption, const std::string &text, Icon icon) override;
  bool EscapePressed() override;
  void RefreshMoves() override { QRMoveRefreshButtonClick(); }
  void WakeUp() override;

  // Controls, named as on the form.
  QLineEdit *QRPatNamEdit, *QRPatIDEdit, *QROtherEdit, *QRAccNoEdit, *QRStudyIDEdit;
  QRadioButton *QRModAll, *QRModCR, *QRModCT, *QRModMR, *QRModNM, *QRModOT, *QRModSC, *QRModUS, *QRModOther;
  QCheckBox *QRFromCheck, *QRToCheck, *QRAppendCheck, *QRLoadCheck, *ScrollUpdateCheck;
  QDateEdit *QRFromDate, *QRToDate;
  QComboBox *QRMaxResults;
  QTableWidget *QREntitiesGrid, *QStudiesGrid, *QSeriesGrid, *QRQueueGrid;
  QTabBar *QRTabs, *QRTabs2;
  QPushButton *QueryButton, *QRClearButton, *QRetrieveButton, *QRHelpButton, *QRCloseButton;
  QPushButton *QRMoveRefreshButton, *QRMoveCancelButton, *QRMoveDeleteButton, *QRMoveClearButton,
      *QRMoveLoadButton;
  QLabel *EscLabel;
  QTimer *QRTimer;
  QWidget *QRetrievePanel, *QRQueuePanel, *QRSettingsPanel;
  int qrSelectedLevel = 1;
  bool qrScroll = true;

protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;

private:
  QLayout *BuildCriteria();
  QLayout *BuildServers();
  void BuildResults(QVBoxLayout *top);
  void EnsureClient();
  void SuspendScroll(bool suspend);
  int SelectedJob() const;

  studydb::DicomDatabase::Lease fLease;
  plat::TIBDatabase *fDatabase;
  InitUnit *fInitUnit;
  std::unique_ptr<DicomQRUnit> fUnit;
  QRCriteria fCriteria;
  std::set<int> fLoadedJobs;
  struct WaitingLoad {
    std::chrono::steady_clock::time_point deadline;
    int received = -1;                           // at the previous turn
    std::chrono::steady_clock::time_point since; // when that count was first seen
  };
  std::map<int, WaitingLoad> fWaitingLoads;
  bool *fScroll = &qrScroll;
  bool fQuerying = false;
  bool fEscape = false;
};
