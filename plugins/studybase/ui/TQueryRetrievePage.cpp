/*
 * Builds a page for querying remote DICOM servers and drives the retrieves that follow, with the
 * widgets holding most of the state. A query copies the criteria into a record, lets the client in
 * fUnit run it, and refills the study grid so that grid row r shows result entry r, which series
 * queries and retrieves then rely on. Retrieve jobs are tracked through the retrieve log in the
 * database: one timer refreshes the queue grid and decides when a finished job's series can be
 * handed to loadSeries. The client is created on first need, so a null fUnit means that nothing
 * has needed it yet. The code expects calls on the page's own thread; WakeUp is the way in from
 * others.
 */
#include "plugins/studybase/ui/TQueryRetrievePage.h"

#include "plugins/studybase/queryretrieve/RetrieveLog.h"
#include "plugins/studybase/window/RemoteEntities.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/THelpTipManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>
#include <string>
#include <vector>

namespace {

// Both directions go through UTF-8, which is how QString reads and writes a std::string.
QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QString &s) { return s.toStdString(); }

// Starts with one blank row; the study, series and queue grids fall back to such a row when they
// have nothing to show. Code that reads a current row therefore has to check that a record stands
// behind it. Selection is by whole rows, one at a time, so currentRow() is enough to name a
// record.
QTableWidget *Grid(QWidget *parent, const char *name, const QStringList &titles) {
  auto *g = new QTableWidget(1, titles.size(), parent);
  g->setObjectName(name);
  g->setHorizontalHeaderLabels(titles);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->hide();
  return g;
}

// Reuses an existing item, so a refill in place keeps the selection and data stored on the item,
// such as the server uid under Qt::UserRole. A new item belongs to the table after setItem.
void SetCell(QTableWidget *g, int row, int column, const QString &text) {
  auto *item = g->item(row, column);
  if (!item)
    g->setItem(row, column, new QTableWidgetItem(text));
  else
    item->setText(text);
}

// A cell without an item, or a row of -1, reads as an empty string, so callers can pass
// currentRow() unchecked when an empty text means "nothing".
QString Cell(const QTableWidget *g, int row, int column) {
  const auto *item = g->item(row, column);
  return item ? item->text() : QString();
}

using studybase::RetrieveLog;
// The queue grid's columns.
using enum RetrieveLog::Column;
// Stands in the queue grid for a value not known yet. QRUpdateMoves compares the patient ID cell
// with it to see whether the patient columns still have to be filled.
const char *const kDash = RetrieveLog::Dash;

} // namespace

TQueryRetrievePage::TQueryRetrievePage(QWidget *parent, const std::string &dbFile, InitUnit *initUnit)
    : TQueryRetrievePage(parent, nullptr, initUnit) {
  // The other constructor has already built the widgets with a null fDatabase, so nothing it runs
  // may read the database. The lease is kept as a member because fDatabase points into what it
  // holds.
  fLease = studydb::DicomDatabase::Acquire(dbFile);
  fDatabase = &fLease->Database();
}

// The three Build calls create every widget that the last two calls touch: QRClearButtonClick
// needs the criteria fields and the scroll box, and UpdateActions reads the study and queue grids
// and their buttons. Moving either call up would use pointers that are not set yet.
TQueryRetrievePage::TQueryRetrievePage(QWidget *parent, plat::TIBDatabase *database, InitUnit *initUnit)
    : QWidget(parent), fDatabase(database), fInitUnit(initUnit) {
  setObjectName("QueryPage");
  // Held as a function object, so the question can be answered by something other than the help
  // tip manager. QueryButtonClick goes on with the answers 1 and -1 and stops on any other.
  askQuestion = [this](const std::string &tag, const std::string &text) {
    return THelpTipManager::getInstance(this)->displayQuestion(tag, text);
  };
  auto *top = new QVBoxLayout(this);
  top->addLayout(BuildCriteria());
  top->addLayout(BuildServers());
  BuildResults(top);
  QRClearButtonClick();
  UpdateActions();
}

// The query criteria: patient, modality and study.
QLayout *TQueryRetrievePage::BuildCriteria() {
  auto *criteria = new QHBoxLayout;
  auto *patient = new QGroupBox("Patient", this);
  auto *pl = new QGridLayout(patient);
  QRPatNamEdit = new QLineEdit(patient);
  QRPatNamEdit->setObjectName("QRPatNamEdit");
  QRPatNamEdit->setToolTip("Patient name to query for, use * as a wildcard.");
  QRPatIDEdit = new QLineEdit(patient);
  QRPatIDEdit->setObjectName("QRPatIDEdit");
  QRPatIDEdit->setToolTip("Patient ID to query for, use * as a wildcard.");
  pl->addWidget(new QLabel("Name:", patient), 0, 0);
  pl->addWidget(QRPatNamEdit, 0, 1);
  pl->addWidget(new QLabel("ID:", patient), 1, 0);
  pl->addWidget(QRPatIDEdit, 1, 1);
  criteria->addWidget(patient);

  auto *modality = new QGroupBox("Modality", this);
  auto *ml = new QGridLayout(modality);
  // The position in this list is the modality index that Criteria() reports, so both lists and the
  // names must keep the same order: 0 is "All", 3 is "MR", 8 is "Other:".
  QRadioButton **radios[] = {&QRModAll, &QRModCR, &QRModCT, &QRModMR,   &QRModNM,
                             &QRModOT,  &QRModSC, &QRModUS, &QRModOther};
  const char *const names[] = {"All", "CR", "CT", "MR", "NM", "OT", "SC", "US", "Other:"};
  for (int i = 0; i < 9; ++i) {
    *radios[i] = new QRadioButton(names[i], modality);
    // Three to a line: "MR" with i = 3 lands in row 1, column 0, and "Other:" with i = 8 in row 2,
    // column 2, just above its edit field in row 3.
    ml->addWidget(*radios[i], i / 3, i % 3);
  }
  QRModAll->setChecked(true);
  QROtherEdit = new QLineEdit(modality);
  QROtherEdit->setObjectName("QROtherEdit");
  QROtherEdit->setEnabled(false);
  ml->addWidget(QROtherEdit, 3, 0, 1, 3);
  // The field starts disabled because "All" is checked, then follows the "Other:" button. Its text
  // stays when another modality is picked; Criteria() passes it along with the index.
  connect(QRModOther, &QRadioButton::toggled, QROtherEdit, &QLineEdit::setEnabled);
  criteria->addWidget(modality);

  auto *study = new QGroupBox("Study", this);
  auto *sl = new QGridLayout(study);
  QRFromCheck = new QCheckBox("From:", study);
  QRFromCheck->setToolTip("Check this box to only query studies after a specific date");
  QRToCheck = new QCheckBox("To:", study);
  QRToCheck->setToolTip("Check this box to only query studies before a specific date");
  QRFromDate = new QDateEdit(study);
  QRToDate = new QDateEdit(study);
  QRFromDate->setCalendarPopup(true);
  QRToDate->setCalendarPopup(true);
  auto *todayButton = new QPushButton("Today", study);
  todayButton->setToolTip("Sets a date range so that only studies performed today will match.");
  auto *yesterdayButton = new QPushButton("Yesterday", study);
  yesterdayButton->setToolTip("Sets a date range so that only studies performed yesterday will match.");
  QRAccNoEdit = new QLineEdit(study);
  QRStudyIDEdit = new QLineEdit(study);
  sl->addWidget(QRFromCheck, 0, 0);
  sl->addWidget(QRFromDate, 0, 1);
  sl->addWidget(todayButton, 0, 2);
  sl->addWidget(QRToCheck, 1, 0);
  sl->addWidget(QRToDate, 1, 1);
  sl->addWidget(yesterdayButton, 1, 2);
  sl->addWidget(new QLabel("Accession #:", study), 2, 0);
  sl->addWidget(QRAccNoEdit, 2, 1, 1, 2);
  sl->addWidget(new QLabel("Study ID:", study), 3, 0);
  sl->addWidget(QRStudyIDEdit, 3, 1, 1, 2);
  criteria->addWidget(study);
  connect(todayButton, &QPushButton::clicked, this, [this] { QRTodayButtonClick(); });
  connect(yesterdayButton, &QPushButton::clicked, this, [this] { QRYesterdayButtonClick(); });
  return criteria;
}

// The servers and the options share one place; a tab picks which is shown.
// The page's buttons stand beside them.
QLayout *TQueryRetrievePage::BuildServers() {
  auto *servers = new QHBoxLayout;
  auto *serverBox = new QVBoxLayout;
  QRTabs2 = new QTabBar(this);
  QRTabs2->addTab("Query SCP / Server");
  QRTabs2->addTab("Options");
  serverBox->addWidget(QRTabs2);
  // SelectedServer reads the AE title from column 2 and the server's uid from the item in column
  // 0, so a change of columns has to be made there and in QueryPageShow too.
  QREntitiesGrid = Grid(this, "QREntitiesGrid", {"Name", "Description", "AE Title"});
  serverBox->addWidget(QREntitiesGrid, 1);
  QRSettingsPanel = new QWidget(this);
  QRSettingsPanel->setObjectName("QRSettingsPanel");
  QWidget *options = QRSettingsPanel;
  auto *ol = new QGridLayout(options);
  QRMaxResults = new QComboBox(options);
  // Entry 0 means no limit; QueryButtonClick tests for that index before it warns about a very
  // large query. Criteria() passes the text itself, not a number.
  QRMaxResults->addItems({"All", "10", "20", "50", "100", "150"});
  QRMaxResults->setToolTip("Gives the maximum number of matches to get from the server.");
  QRAppendCheck = new QCheckBox("Append wildcard to Patient name/id", options);
  QRAppendCheck->setChecked(true);
  QRLoadCheck = new QCheckBox("Load when retrieved", options);
  QRLoadCheck->setChecked(true);
  QRLoadCheck->setToolTip("Loads the retrieved series automatically when the retrieve is finished.");
  ScrollUpdateCheck = new QCheckBox("Update when scrolling", options);
  ScrollUpdateCheck->setToolTip("Update sublevels when scrolling a table.");
  ol->addWidget(new QLabel("Max query results:", options), 0, 0);
  ol->addWidget(QRMaxResults, 0, 1);
  ol->addWidget(QRAppendCheck, 1, 0, 1, 2);
  ol->addWidget(QRLoadCheck, 2, 0, 1, 2);
  ol->addWidget(ScrollUpdateCheck, 3, 0, 1, 2);
  ol->setRowStretch(4, 1);
  serverBox->addWidget(QRSettingsPanel, 1);
  QRSettingsPanel->hide();
  servers->addLayout(serverBox, 1);
  // Connected after the tabs were added, so the first tab's own change signal does not reach
  // ShowTab2. The starting state is the hide() above: servers shown, options hidden.
  connect(QRTabs2, &QTabBar::currentChanged, this, [this](int tab) { ShowTab2(tab); });
  auto *buttons = new QVBoxLayout;
  QueryButton = new QPushButton("Query", this);
  QueryButton->setToolTip("Performs a query towards the selected server with the entered criteria.");
  QRClearButton = new QPushButton("Clear", this);
  QRClearButton->setToolTip("Clears the query criteria and empties the old query results.");
  QRHelpButton = new QPushButton("Help", this);
  QRCloseButton = new QPushButton("Close", this);
  buttons->addWidget(QueryButton);
  buttons->addWidget(QRClearButton);
  buttons->addStretch();
  buttons->addWidget(QRHelpButton);
  buttons->addWidget(QRCloseButton);
  servers->addLayout(buttons);
  connect(QueryButton, &QPushButton::clicked, this, [this] { QueryButtonClick(); });
  connect(QRClearButton, &QPushButton::clicked, this, [this] { QRClearButtonClick(); });
  // The callback is looked up at the click, so it may be set any time after construction; without
  // one the button does nothing. The same holds for "Close".
  connect(QRHelpButton, &QPushButton::clicked, this, [this] {
    if (helpAction)
      helpAction();
  });
  connect(QRCloseButton, &QPushButton::clicked, this, [this] {
    if (closeWindow)
      closeWindow();
  });
  // Uses clicked, which only a user action emits. The temporary unchecking in SuspendScroll
  // therefore never overwrites the stored setting.
  connect(ScrollUpdateCheck, &QCheckBox::clicked, this, [this](bool on) { *fScroll = on; });
  return servers;
}

// The query results (studies and their series) and the retrieve queue, one
// shown at a time, and the queue's refresh timer.
void TQueryRetrievePage::BuildResults(QVBoxLayout *top) {
  QRTabs = new QTabBar(this);
  QRTabs->addTab("Query Result");
  QRTabs->addTab("Queue");
  top->addWidget(QRTabs);
  EscLabel = new QLabel("Press <esc> to cancel...", this);
  EscLabel->hide();
  top->addWidget(EscLabel);
  QStudiesGrid = Grid(this, "QStudiesGrid",
                      {"Patient ID", "Patient name", "Sex", "Birth date", "Accession Number", "Study ID",
                       "Study Date", "Study Description", "StudyInstanceUID"});
  // The UID is kept in the last column but not shown. Hidden or not it takes index 8, which is why
  // SortStudies stops at 7.
  QStudiesGrid->setColumnHidden(8, true);
  QSeriesGrid = Grid(this, "QSeriesGrid", {"Series Number", "Modality", "Series Description", "Images"});
  top->addWidget(QStudiesGrid, 2);
  top->addWidget(QSeriesGrid, 1);
  QRetrievePanel = new QWidget(this);
  auto *rl = new QHBoxLayout(QRetrievePanel);
  QRetrieveButton = new QPushButton("Retrieve", QRetrievePanel);
  rl->addStretch();
  rl->addWidget(QRetrieveButton);
  top->addWidget(QRetrievePanel);
  // The titles must follow the order of RetrieveLog::Column, since the rows are written and read
  // by those values. "LogUID" is the cJob column, from which SelectedJob and QRUpdateMoves take
  // the job's number.
  QRQueueGrid = Grid(this, "QRQueueGrid",
                     {"Started", "Transfer", "Patient ID", "Patient name", "Study ID", "Images", "Inserted",
                      "Last inserted", "Series", "Received", "LogUID"});
  QRQueueGrid->hide();
  top->addWidget(QRQueueGrid, 3);
  QRQueuePanel = new QWidget(this);
  auto *ql = new QHBoxLayout(QRQueuePanel);
  QRMoveRefreshButton = new QPushButton("Refresh", QRQueuePanel);
  QRMoveCancelButton = new QPushButton("Cancel", QRQueuePanel);
  QRMoveCancelButton->setToolTip("Sends a cancel command to the server regarding this retrieve.");
  QRMoveDeleteButton = new QPushButton("Delete", QRQueuePanel);
  QRMoveDeleteButton->setToolTip("Deletes the selected record from this log.");
  QRMoveClearButton = new QPushButton("Clear", QRQueuePanel);
  QRMoveClearButton->setToolTip("Deletes all entries from this log that are not 'pending'.");
  QRMoveLoadButton = new QPushButton("Load", QRQueuePanel);
  QRMoveLoadButton->setToolTip("Loads the selected retrieve into Velm workspace.");
  for (auto *b :
       {QRMoveRefreshButton, QRMoveCancelButton, QRMoveDeleteButton, QRMoveClearButton, QRMoveLoadButton})
    ql->addWidget(b);
  QRQueuePanel->hide();
  top->addWidget(QRQueuePanel);

  connect(QRTabs, &QTabBar::currentChanged, this, [this](int tab) { ShowTab(tab); });
  connect(QRetrieveButton, &QPushButton::clicked, this, [this] { QRetrieveButtonClick(); });
  // The signal also fires when only the column changes, and with row -1 when no cell is current;
  // neither may start a series query. The buttons are updated in every case.
  connect(QStudiesGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
    if (row != previous && row >= 0 && ScrollUpdateCheck->isChecked())
      SelectStudy(row);
    UpdateActions();
  });
  // With scroll updating on, the change of the current row has already fetched the series, so a
  // click acts only when it is off. That also lets a click on the row already current fetch them.
  connect(QStudiesGrid, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (!ScrollUpdateCheck->isChecked())
      SelectStudy(row);
  });
  connect(QStudiesGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortStudies(column); });
  connect(QSeriesGrid, &QTableWidget::cellClicked, this, [this](int row, int) { SelectSeries(row); });
  connect(QRQueueGrid, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });
  connect(QRMoveRefreshButton, &QPushButton::clicked, this, [this] { QRMoveRefreshButtonClick(true); });
  connect(QRMoveCancelButton, &QPushButton::clicked, this, [this] { QRMoveCancelButtonClick(); });
  connect(QRMoveDeleteButton, &QPushButton::clicked, this, [this] { QRMoveDeleteButtonClick(); });
  connect(QRMoveClearButton, &QPushButton::clicked, this, [this] { QRMoveClearButtonClick(); });
  connect(QRMoveLoadButton, &QPushButton::clicked, this, [this] { QRMoveLoadButtonClick(); });
  QRTimer = new QTimer(this);
  QRTimer->setInterval(1500);
  // Queue cells are refreshed only while they can be seen, but waiting loads are served even when
  // the page is hidden. The timer ends itself once the page is hidden and no load waits;
  // QueryPageShow and LoadRetrieved start it again.
  connect(QRTimer, &QTimer::timeout, this, [this] {
    if (isVisible() && QRTabs->currentIndex() == 1)
      QRUpdateMoves();
    LoadWaitingJobs();
    if (!isVisible() && fWaitingLoads.empty())
      QRTimer->stop();
  });
}

// The client was given this page as its host, so it is destroyed here in the body, while the
// page's members and widgets still exist, and not left to the order in which members are declared.
TQueryRetrievePage::~TQueryRetrievePage() {
  QRTimer->stop();
  // Workers stop without being served; their jobs keep their status. The
  // connection goes after them.
  fUnit.reset();
}

// Needed before queries and before cancelling or deleting a job, because the queue can list jobs
// from the log although no query has been made on this page.
void TQueryRetrievePage::EnsureClient() {
  if (!fUnit)
    fUnit = std::make_unique<DicomQRUnit>(this, fInitUnit);
}

// Replaces the page's own box and stored flag with ones shared from outside; both are needed,
// otherwise the page keeps its own. The page only keeps the pointers, so both must outlive its use
// of them. Clicks on the new box are not connected here: whoever owns it has to write them to the
// store.
void TQueryRetrievePage::ShareScrollSetting(bool *store, QCheckBox *box) {
  if (!store || !box)
    return;
  ScrollUpdateCheck->hide();
  ScrollUpdateCheck = box;
  fScroll = store;
}

// Unchecks the box while grids are cleared or refilled, so that the changing current row does not
// set off series queries. The user's choice stays in *fScroll: if that is true,
// SuspendScroll(true) shows the box off and SuspendScroll(false) turns it on again. Calls do not
// nest; the first SuspendScroll(false) restores it. Signals are blocked so that listeners on a
// shared box do not take this for a user's change.
void TQueryRetrievePage::SuspendScroll(bool suspend) {
  const QSignalBlocker block(ScrollUpdateCheck);
  ScrollUpdateCheck->setChecked(suspend ? false : *fScroll);
}

// ---- host side

const QRCriteria &TQueryRetrievePage::Criteria() {
  // The same member is refilled at each call, so a reference from an earlier call shows the new
  // values. It reads widgets and so has to run on the page's thread.
  QRCriteria &c = fCriteria;
  c.patientName = S(QRPatNamEdit->text());
  c.patientID = S(QRPatIDEdit->text());
  c.appendWildcard = QRAppendCheck->isChecked();
  c.fromChecked = QRFromCheck->isChecked();
  // The date is filled in even when its box is unchecked; fromChecked and toChecked tell whether
  // it counts. 5 March 2024 becomes "20240305".
  c.fromDate = S(QRFromDate->date().toString("yyyyMMdd"));
  c.toChecked = QRToCheck->isChecked();
  c.toDate = S(QRToDate->date().toString("yyyyMMdd"));
  c.accessionNumber = S(QRAccNoEdit->text());
  c.studyID = S(QRStudyIDEdit->text());
  QRadioButton *radios[] = {QRModAll, QRModCR, QRModCT, QRModMR,   QRModNM,
                            QRModOT,  QRModSC, QRModUS, QRModOther};
  c.modality = 0;
  for (int i = 0; i < 9; ++i)
    if (radios[i]->isChecked()) {
      c.modality = i;
      break;
    }
  c.otherModality = S(QROtherEdit->text());
  c.maxResults = S(QRMaxResults->currentText());
  c.loadWhenRetrieved = QRLoadCheck->isChecked();
  return c;
}

// Returns false without a current row or without an AE title, which is what an empty server grid
// gives. The uid is -1 when the name cell has no item.
bool TQueryRetrievePage::SelectedServer(std::string &title, int &uid) {
  const int row = QREntitiesGrid->currentRow();
  if (row < 0 || !QREntitiesGrid->item(row, 2))
    return false;
  title = S(Cell(QREntitiesGrid, row, 2));
  uid = QREntitiesGrid->item(row, 0) ? QREntitiesGrid->item(row, 0)->data(Qt::UserRole).toInt() : -1;
  return !title.empty();
}

void TQueryRetrievePage::ShowMessage(const std::string &caption, const std::string &text, Icon icon) {
  showGeneralMessage(EIconType(icon), dtOK, caption, text);
}

// Handles pending events first, so that a waiting key press reaches eventFilter and can set
// fEscape. Reading clears the flag: one press is reported once.
bool TQueryRetrievePage::EscapePressed() {
  QCoreApplication::processEvents();
  const bool pressed = fEscape;
  fEscape = false;
  return pressed;
}

// May be called from another thread: the queued call runs later on the page's thread, and Qt drops
// it if the page is gone by then. fUnit is checked at that time, not at the call, because it may
// have been reset in between.
void TQueryRetrievePage::WakeUp() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (fUnit)
          fUnit->ServeHandOvers(0);
      },
      Qt::QueuedConnection);
}

// Installed on the application only while QueryButtonClick runs its query, so it sees the events
// of all widgets. Events are still processed then through EscapePressed, and swallowing keys and
// mouse input keeps a second query or a close click from starting in the middle. Paint and timer
// events pass through.
bool TQueryRetrievePage::eventFilter(QObject *watched, QEvent *e) {
  if (fQuerying) {
    switch (e->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
        fEscape = true;
      return true;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      return true; // the user waits for the query or presses Esc
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// ---- queries

void TQueryRetrievePage::QRClearButtonClick() {
  SuspendScroll(true);
  // Level 1 is the study and level 2 a single series; QRetrieveButtonClick uses it to choose what
  // is fetched.
  qrSelectedLevel = 1;
  if (fUnit) {
    // The grid is refilled right after the result is emptied, because its rows stand for entries
    // of that result. Without a client there has been no result to clear.
    fUnit->ClearResult();
    UpdateQRGrids();
    fUnit->setfStudySortIndex(0);
  }
  QRPatNamEdit->clear();
  QRPatIDEdit->clear();
  QRModAll->setChecked(true);
  // Only starting values for the editors: the two check boxes are cleared below, so these dates do
  // not limit a query until the user ticks them. The options, such as the maximum number of
  // results, are left alone.
  QRFromDate->setDate(QDate(1980, 1, 1));
  QRToDate->setDate(today());
  QRAccNoEdit->clear();
  QRStudyIDEdit->clear();
  QROtherEdit->clear();
  QRFromCheck->setChecked(false);
  QRToCheck->setChecked(false);
  SuspendScroll(false);
}

// Uses the same day at both ends and ticks both boxes, so the range covers exactly one day.
void TQueryRetrievePage::QRTodayButtonClick() {
  QRFromCheck->setChecked(true);
  QRToCheck->setChecked(true);
  QRFromDate->setDate(today());
  QRToDate->setDate(today());
}

void TQueryRetrievePage::QRYesterdayButtonClick() {
  QRFromCheck->setChecked(true);
  QRToCheck->setChecked(true);
  // QDate does the calendar arithmetic: on 1 March 2024 both ends become 29 February 2024.
  QRFromDate->setDate(today().addDays(-1));
  QRToDate->setDate(today().addDays(-1));
}

void TQueryRetrievePage::QueryButtonClick() {
  // Asks first when nothing narrows the query by name, ID, study ID, date or number of results. A
  // modality or an accession number alone does not count here, so the question still comes.
  if (QRPatNamEdit->text().isEmpty() && QRPatIDEdit->text().isEmpty() && QRStudyIDEdit->text().isEmpty() &&
      !QRFromCheck->isChecked() && !QRToCheck->isChecked() && QRMaxResults->currentIndex() == 0) {
    const int answer = askQuestion(
        "QueryAll",
        "This query can return massive amounts of information, and may take a very long time. Are you "
        "sure you would like to proceed? \n If you continue, please note that you can stop by "
        "pressing the <esc> button.\n\n");
    if (answer != 1 && answer != -1)
      return;
  }
  EnsureClient();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The old result is dropped and the grids emptied before the query runs, so no row is left that
  // points at a record already gone. Scroll updating is off meanwhile, as emptying the grid can
  // change its current row.
  SuspendScroll(true);
  fUnit->ClearResult();
  UpdateQRGrids();
  fUnit->setfStudySortIndex(0);
  SuspendScroll(false);
  EscLabel->show();
  EscLabel->repaint();
  // Forgets an Esc from before this query, which would otherwise cancel it at the first check.
  // fQuerying has to be true for the filter to act at all.
  fEscape = false;
  fQuerying = true;
  qApp->installEventFilter(this);
  const bool ok = fUnit->InitiateQuery() && fUnit->PerformQuery();
  qApp->removeEventFilter(this);
  fQuerying = false;
  if (ok)
    UpdateQRGrids();
  QApplication::restoreOverrideCursor();
  // A missing server selection has had its own dialog already.
  if (!ok && !fUnit->getfLastError().empty())
    ShowMessage("Error", fUnit->getfLastError(), Error);
  EscLabel->hide();
  // The new result is on the first tab. Changing the index emits currentChanged, and ShowTab swaps
  // the grids; nothing else is needed here.
  if (QRTabs->currentIndex() == 1)
    QRTabs->setCurrentIndex(0); // runs ShowTab
}

// Refills the studies in the result's own order, so that row r stays the index of the study in
// fUnit->getfResult(). The series grid is blanked since its rows belonged to an earlier selection.
// An empty result leaves one blank row, for which UpdateActions disables "Retrieve".
void TQueryRetrievePage::UpdateQRGrids() {
  QSeriesGrid->clearContents();
  QSeriesGrid->setRowCount(1);
  QStudiesGrid->clearContents();
  static const std::vector<std::unique_ptr<PatientStudyRecord>> none;
  const auto &result = fUnit ? fUnit->getfResult() : none;
  QStudiesGrid->setRowCount(std::max<int>(1, int(result.size())));
  for (int r = 0; r < int(result.size()); ++r) {
    const PatientStudyRecord &p = *result[size_t(r)];
    // Same order as the titles given in BuildResults; entry 8 goes to the hidden UID column.
    const std::string *cells[] = {&p.patientID, &p.patientName,      &p.sex,
                                  &p.birthDate, &p.accessionNumber,  &p.studyID,
                                  &p.studyDate, &p.studyDescription, &p.studyInstanceUID};
    for (int c = 0; c < 9; ++c)
      SetCell(QStudiesGrid, r, c, Q(*cells[c]));
  }
  UpdateActions();
}

// The blank row of an empty result is caught by the size check: row 0 is not below size 0.
// Choosing a study also goes back to level 1, so "Retrieve" then takes the whole study until a
// series is clicked.
void TQueryRetrievePage::QuerySeries() {
  const int row = QStudiesGrid->currentRow();
  if (!fUnit || row < 0 || row >= int(fUnit->getfResult().size()))
    return;
  qrSelectedLevel = 1;
  PatientStudyRecord *study = fUnit->getfResult()[size_t(row)].get();
  // Series already fetched are kept on the study record, so going back to a study costs no new
  // request. A study that came back without series is asked for again.
  const bool ok = !study->series.empty() || fUnit->QuerySeries(study);
  QSeriesGrid->clearContents();
  QSeriesGrid->setRowCount(ok ? std::max<int>(1, int(study->series.size())) : 1);
  if (!ok)
    return;
  for (int r = 0; r < int(study->series.size()); ++r) {
    const SeriesRecord &s = *study->series[size_t(r)];
    SetCell(QSeriesGrid, r, 0, Q(s.seriesNumber));
    SetCell(QSeriesGrid, r, 1, Q(s.modality));
    SetCell(QSeriesGrid, r, 2, Q(s.seriesDescription));
    SetCell(QSeriesGrid, r, 3, Q(s.numberOfImages));
  }
}

void TQueryRetrievePage::SelectStudy(int row) {
  if (QStudiesGrid->currentRow() != row)
    QStudiesGrid->setCurrentCell(row, 0);
  QuerySeries();
  UpdateActions();
}

void TQueryRetrievePage::SelectSeries(int row) {
  if (QSeriesGrid->currentRow() != row)
    QSeriesGrid->setCurrentCell(row, 0);
  qrSelectedLevel = 2;
}

// The grid does not sort by itself, as that would break the match between row and result index.
// The sort column goes to the client and the rows are read again from its result.
void TQueryRetrievePage::SortStudies(int column) {
  if (!fUnit || column < 0 || column > 7)
    return;
  fUnit->setfStudySortIndex(column);
  UpdateQRGrids();
}

void TQueryRetrievePage::QRetrieveButtonClick() {
  if (!fUnit) {
    ShowMessage("WARNING", "You need to perform a query and select a study/series before trying to retrieve.",
                Warning);
    return;
  }
  // The check is optional: without a receptorOff callback the retrieve goes ahead.
  if (receptorOff && receptorOff()) {
    ShowMessage(
        "WARNING",
        "Receptor service is not running.\nReceptor service must be running in order to retrieve images, "
        "please restart the service under 'Settings'",
        Warning);
    return;
  }
  const int row = QStudiesGrid->currentRow();
  if (row < 0 || row >= int(fUnit->getfResult().size()))
    return;
  // -1 asks for the whole study. For example, with level 2 and the third series current, 2 is
  // passed; with level 1 the series grid's current row is ignored.
  const int series = qrSelectedLevel == 2 ? QSeriesGrid->currentRow() : -1;
  PatientStudyRecord *study = fUnit->getfResult()[size_t(row)].get();
  // A series level over an empty series grid names no series: nothing is sent.
  if (qrSelectedLevel == 2 && (series < 0 || series >= int(study->series.size())))
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = fUnit->RetrieveSelected(study, series);
  QApplication::restoreOverrideCursor();
  if (!ok) {
    ShowMessage("ERROR", fUnit->getfLastError(), Error);
    return;
  }
  QThread::msleep(500);
  // ShowTab then reads the log and shows the queue. The "Retrieve" button is hidden on the queue
  // tab, so the index does change here and the signal is sent.
  QRTabs->setCurrentIndex(1);
}

// The queue is read before its grid becomes visible, so it appears with the current jobs and not
// with those of the last visit.
void TQueryRetrievePage::ShowTab(int tab) {
  const bool queue = tab == 1;
  QStudiesGrid->setVisible(!queue);
  QRetrievePanel->setVisible(!queue);
  QSeriesGrid->setVisible(!queue);
  if (queue)
    QRMoveRefreshButtonClick();
  QRQueueGrid->setVisible(queue);
  QRQueuePanel->setVisible(queue);
}

void TQueryRetrievePage::ShowTab2(int tab) {
  QREntitiesGrid->setVisible(tab == 0);
  QRSettingsPanel->setVisible(tab == 1);
}

// Runs each time the page is shown, so servers changed in the database meanwhile are picked up;
// the current server goes back to the first one. A database error is reported, and the scroll box,
// the queue and the timer are still set up.
void TQueryRetrievePage::QueryPageShow() {
  QREntitiesGrid->clearContents();
  QREntitiesGrid->setRowCount(0);
  try {
    const auto servers = studybase::RemoteEntities(*fDatabase).QueryServers();
    QREntitiesGrid->setRowCount(int(servers.size()));
    for (int r = 0; r < int(servers.size()); ++r) {
      const auto &server = servers[size_t(r)];
      SetCell(QREntitiesGrid, r, 0, Q(server.name));
      SetCell(QREntitiesGrid, r, 1, Q(server.description));
      SetCell(QREntitiesGrid, r, 2, Q(server.title));
      // The uid travels on the name item, where SelectedServer looks for it. SetCell above
      // guarantees that the item exists.
      QREntitiesGrid->item(r, 0)->setData(Qt::UserRole, server.uid);
    }
    if (!servers.empty())
      QREntitiesGrid->setCurrentCell(0, 0);
  } catch (const std::exception &e) {
    ShowMessage("Error", std::string("Failed to load RemoteEntities from database.\n") + e.what(), Error);
  }
  SuspendScroll(false);
  ScrollUpdateCheck->setEnabled(true);
  ScrollUpdateCheck->setVisible(true);
  QRMoveRefreshButtonClick();
  QRTimer->start();
}

void TQueryRetrievePage::QueryPageHide() {
  // Retrieved jobs still to be loaded keep it running.
  if (fWaitingLoads.empty())
    QRTimer->stop();
}

void TQueryRetrievePage::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  QueryPageShow();
}

void TQueryRetrievePage::hideEvent(QHideEvent *e) {
  QueryPageHide();
  QWidget::hideEvent(e);
}

// ---- jobs

void TQueryRetrievePage::QRMoveRefreshButtonClick(bool fromButton) {
  std::vector<std::vector<std::string>> rows;
  try {
    const int user = GetLogUID("active"), service = GetLogUID("%standard%");
    rows = RetrieveLog(*fDatabase).Jobs(user, service);
  } catch (const std::exception &e) {
    ShowMessage("WARNING", std::string("Failed to read the retrieve log.\n") + e.what(), Warning);
    return;
  }
  const int count = std::max<int>(1, int(rows.size()));
  // With an unchanged number of jobs the cells are overwritten in place, which keeps the current
  // row. The second condition matters when the last job goes: one row becomes one blank row, the
  // count is still 1, and without clearing the old job's text would stay.
  if (QRQueueGrid->rowCount() != count || rows.empty()) {
    QRQueueGrid->clearContents();
    QRQueueGrid->setRowCount(count);
  }
  for (int r = 0; r < int(rows.size()); ++r)
    for (int c = 0; c <= cJob; ++c) {
      std::string v = rows[size_t(r)][size_t(c)];
      // A negative image count, such as "-1", is shown as the dash.
      if (c == cImages && !v.empty() && v[0] == '-')
        v = kDash;
      SetCell(QRQueueGrid, r, c, Q(v));
    }
  // The first job is selected only on the "Refresh" button's own click; the other callers leave
  // the selection as it is.
  if (fromButton && !rows.empty())
    QRQueueGrid->setCurrentCell(0, 0);
  UpdateActions();
}

// Asks the log only about jobs that can still change: pending ones and finished ones with images
// missing. "Finished" with 120 images and 118 inserted is read again, with 120 of 120 it is
// skipped. The grid's cells are the only memory between turns, and the Images cell is not written
// here.
void TQueryRetrievePage::QRUpdateMoves() {
  for (int r = 0; r < QRQueueGrid->rowCount(); ++r) {
    const QString transfer = Cell(QRQueueGrid, r, cTransfer);
    const bool finishedShort =
        transfer == "Finished" && Cell(QRQueueGrid, r, cImages) != Cell(QRQueueGrid, r, cInserted);
    if (transfer != "Pending" && !finishedShort)
      continue;
    const int job = Cell(QRQueueGrid, r, cJob).toInt();
    try {
      RetrieveLog::Progress v;
      if (!RetrieveLog(*fDatabase).JobProgress(job, v))
        continue; // not linked to its study yet
      // The dash marks a job whose patient was unknown when the queue was read. Once filled in,
      // these three cells are left alone.
      if (Cell(QRQueueGrid, r, cPatientID) == kDash) {
        SetCell(QRQueueGrid, r, cPatientID, Q(v.patientID));
        SetCell(QRQueueGrid, r, cPatientName, Q(v.patientName));
        SetCell(QRQueueGrid, r, cStudyID, Q(v.studyID));
      }
      SetCell(QRQueueGrid, r, cTransfer, Q(v.status));
      SetCell(QRQueueGrid, r, cInserted, Q(v.receivedImages));
      SetCell(QRQueueGrid, r, cLast, Q(v.last));
      SetCell(QRQueueGrid, r, cReceived, Q(v.receivedSeries));
    } catch (const std::exception &) {
      // No dialog here: the timer comes back every 1.5 seconds, and the job is simply tried again
      // then.
      continue;
    }
    // Looks at the cells just written, so it applies on the turn in which a job becomes complete;
    // from the next turn on, the test at the top skips the row.
    if (QRLoadCheck->isChecked() && Cell(QRQueueGrid, r, cTransfer) == "Finished" &&
        Cell(QRQueueGrid, r, cImages) == Cell(QRQueueGrid, r, cInserted))
      LoadRetrieved(job);
  }
  UpdateActions();
}

// Puts a job on the waiting list and looks at the list at once, so a job that is already complete
// loads without waiting for the timer. For a job already waiting, try_emplace changes nothing and
// the first deadline stands. The received count starts at -1, so that even a first count of 0
// registers as a change. The timer is started if needed, also for a hidden page.
void TQueryRetrievePage::LoadRetrieved(int job) {
  if (fLoadedJobs.count(job))
    return; // already loaded by the timer or the worker
  // The service may record the last images after the final response.
  fWaitingLoads.try_emplace(
      job, WaitingLoad{std::chrono::steady_clock::now() + std::chrono::seconds(kLoadWaitSeconds), -1,
                       std::chrono::steady_clock::now()});
  LoadWaitingJobs();
  if (!fWaitingLoads.empty() && !QRTimer->isActive())
    QRTimer->start();
}

// Decides for each waiting job whether to load it, give up or wait. A job with series in the log
// loads when all its images are in, when its count has stood still for kCountStands, or when its
// deadline has passed. With 120 of 120 it goes at once; with 118 of 120 it waits for one of the
// other two. A job without series is not given up for a standing count, only when complete or
// late.
void TQueryRetrievePage::LoadWaitingJobs() {
  const auto now = std::chrono::steady_clock::now();
  // Decided first, done afterwards: loading and dialogs run the event loop,
  // and with it this timer.
  std::vector<int> load, nothing;
  for (auto it = fWaitingLoads.begin(); it != fWaitingLoads.end();) {
    const int job = it->first;
    WaitingLoad &w = it->second;
    int expected = -1, received = 0;
    bool linked = false;
    try {
      const RetrieveLog log(*fDatabase);
      if (!log.JobCounts(job, expected, received)) {
        it = fWaitingLoads.erase(it); // deleted meanwhile
        continue;
      }
      linked = !log.ReceivedSeries(job).empty();
    } catch (const std::exception &) {
      // Tried again at the next turn, until its time is up.
      it = now >= w.deadline ? fWaitingLoads.erase(it) : std::next(it);
      continue;
    }
    // A negative expected count means the total is unknown; then only a standing count or the
    // deadline can end the wait.
    const bool complete = expected >= 0 && received >= expected;
    const bool late = now >= w.deadline;
    if (received != w.received) {
      w.received = received;
      w.since = now;
    }
    // The count has stopped growing once it has stood for a while: the
    // service may take longer than a turn to record the next images.
    const bool standing = now - w.since >= kCountStands;
    if (linked && (complete || standing || late)) {
      it = fWaitingLoads.erase(it);
      load.push_back(job);
    } else if (!linked && (complete || late)) {
      it = fWaitingLoads.erase(it);
      nothing.push_back(job);
    } else {
      ++it;
    }
  }
  for (int job : load)
    if (fLoadedJobs.insert(job).second && LoadJob(job) == 0)
      fLoadedJobs.erase(job);
  for (size_t i = 0; i < nothing.size(); ++i)
    ShowMessage("WARNING", "No images were received for the retrieve job.", Warning);
}

// Returns the number of series handed to loadSeries, or 0 without that callback. After an
// exception it returns those handed over so far, so a partly loaded job still counts as loaded for
// LoadWaitingJobs.
int TQueryRetrievePage::LoadJob(int job) {
  if (refreshDatabasePage)
    refreshDatabasePage();
  int handed = 0;
  try {
    for (const std::string &series : RetrieveLog(*fDatabase).ReceivedSeries(job))
      if (!series.empty() && loadSeries) {
        loadSeries(series);
        ++handed;
      }
  } catch (const std::exception &e) {
    ShowMessage("WARNING", std::string("Failed to load retrieved series.\n") + e.what(), Warning);
  }
  return handed;
}

// Gives -1 without a current row and also on the blank row of an empty queue, where the job cell
// does not read as a number.
int TQueryRetrievePage::SelectedJob() const {
  const int row = QRQueueGrid->currentRow();
  bool ok = false;
  const int job = row < 0 ? -1 : Cell(QRQueueGrid, row, cJob).toInt(&ok);
  return ok ? job : -1;
}

void TQueryRetrievePage::QRMoveCancelButtonClick() {
  EnsureClient();
  fUnit->CancelMoveRQ(SelectedJob());
  QRMoveRefreshButtonClick();
}

void TQueryRetrievePage::QRMoveDeleteButtonClick() {
  EnsureClient();
  fUnit->DeleteMove(SelectedJob());
  if (refreshDatabasePage)
    refreshDatabasePage();
  QRMoveRefreshButtonClick();
}

// Goes straight to LoadJob and past fLoadedJobs, so the user can load a job again that was already
// loaded automatically.
void TQueryRetrievePage::QRMoveLoadButtonClick() {
  const int job = SelectedJob();
  if (job >= 0)
    LoadJob(job);
}

void TQueryRetrievePage::QRMoveClearButtonClick() {
  try {
    // The same pair of log users as in QRMoveRefreshButtonClick, so clearing covers the jobs that
    // the queue lists. The list is read again even if clearing fails.
    const int user = GetLogUID("active"), service = GetLogUID("%standard%");
    RetrieveLog(*fDatabase).ClearFinished(user, service);
  } catch (const std::exception &e) {
    ShowMessage("WARNING", std::string("Failed to clear retrieve log.\n") + e.what(), Warning);
  }
  QRMoveRefreshButtonClick();
}

// Works from the cells alone, so it has to be called after each change of their text; changing a
// text does not emit currentCellChanged. An empty patient ID counts as no study, and an empty
// transfer state as no job. "Load" needs a finished job with every image inserted: 120 of 120
// enables it, 118 of 120 does not.
void TQueryRetrievePage::UpdateActions() {
  const int study = QStudiesGrid->currentRow();
  QRetrieveButton->setEnabled(study >= 0 && !Cell(QStudiesGrid, study, 0).isEmpty());
  const int row = QRQueueGrid->currentRow();
  const QString transfer = row < 0 ? QString() : Cell(QRQueueGrid, row, cTransfer);
  QRMoveCancelButton->setEnabled(transfer == "Pending");
  QRMoveDeleteButton->setEnabled(!transfer.isEmpty());
  QRMoveLoadButton->setEnabled(transfer == "Finished" &&
                               Cell(QRQueueGrid, row, cImages) == Cell(QRQueueGrid, row, cInserted));
}
