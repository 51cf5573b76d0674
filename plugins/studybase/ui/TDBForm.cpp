/*
 * Ties a TDBBrowser, which holds the four level queries and the filter panel, to the window's
 * grids, buttons and pages. Grid cursor moves arrive in CursorScrolled and go to the browser,
 * which answers through callbacks such as levelChanged and openLevel. The database page has no
 * layout manager: fHeights holds its heights, Relayout applies them and fSteps queues the
 * animation. The constructor builds the widgets, then the browser, then the pages that need it,
 * and loads the settings last; the destructor saves the settings before it takes the pages down.
 */
#include "plugins/studybase/ui/TDBForm.h"

#include "platform/db/IBQuery.h"
#include "platform/db/IBServices.h"
#include "plugins/studybase/export/BrowserSelection.h"
#include "plugins/studybase/export/SelectionCommands.h"
#include "plugins/studybase/maintenance/TDBDeletion.h"
#include "plugins/studybase/maintenance/TDBMaintenance.h"
#include "plugins/studybase/maintenance/TReceptorControl.h"
#include "plugins/studybase/ui/TAnonymizeEditForm.h"
#include "plugins/studybase/ui/TDBDeleteCommands.h"
#include "plugins/studybase/ui/TDBDeletePage.h"
#include "plugins/studybase/ui/TDBFormUserIO.h"
#include "plugins/studybase/ui/TDBImportForm.h"
#include "plugins/studybase/ui/TDBSettingsPage.h"
#include "plugins/studybase/ui/TExportDialog.h"
#include "plugins/studybase/ui/TIBQueryCursor.h"
#include "plugins/studybase/ui/TLoadingWizard.h"
#include "plugins/studybase/ui/TQueryRetrievePage.h"
#include "plugins/studybase/ui/TReceptorBox.h"
#include "plugins/studybase/ui/TSelectDialog.h"
#include "studydb/DicomStore.h"

#include "plugins/studybase/ui/TTransferLogPage.h"
#include "plugins/studybase/window/DicomDBAttrib.h"
#include "rowpane/TSDBGrid.h"
#include "tagkit/InitUnit.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TUiGlobals.h"
#include <QInputDialog>
#include <QMenu>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

using namespace studybase;

namespace studybase::detail {

// A level's query as the grid's record cursor.
class TDBQueryCursor : public TRecordCursor {
public:
  // The query is borrowed from the browser. The destructor of TDBForm detaches grids and listeners
  // from the cursors before these are released.
  explicit TDBQueryCursor(plat::TIBQuery &query) : q(query) {}
  bool Active() const override { return q.Active(); }
  // A closed query is reported as having no rows, no position and no fields, so the grid can ask
  // for these numbers while a level is not filled.
  int RecordCount() const override { return q.Active() ? int(q.RecordCount()) : 0; }
  int RecNo() const override { return q.Active() ? int(q.RecNo()) : 0; }
  bool Eof() const override { return q.Eof(); }
  bool Bof() const override { return q.Bof(); }
  int FieldCount() const override { return q.Active() ? q.FieldCount() : 0; }
  std::string FieldName(int field) const override { return q.Fields(field).Name(); }
  std::string DisplayText(int recNo, int field) const override {
    // Reading another row means moving the query there and back: with row 5 current, a request for
    // row 2 goes to 2, reads the text and returns to 5. The moves go straight to q and not through
    // the cursor's own methods, so painting a cell is not taken for the user scrolling.
    const int64_t at = q.RecNo();
    if (!q.SetRecNo(recNo))
      return {};
    std::string text = q.Fields(field).AsString();
    q.SetRecNo(at);
    return text;
  }

protected:
  void DoFirst() override { q.First(); }
  void DoLast() override { q.Last(); }
  void DoNext() override { q.Next(); }
  void DoPrior() override { q.Prior(); }
  int DoMoveBy(int n) override { return int(q.MoveBy(n)); }
  bool DoSetRecNo(int n) override { return q.SetRecNo(n); }

private:
  plat::TIBQuery &q;
};

} // namespace studybase::detail

namespace {

const char *const kLevelTitles[4] = {"   Patient level", "   Study level", "   Series level",
                                     "   Image level"};
// These arrays are indexed by level, so their order must stay patient, study, series, image.
const char *const kLevelNames[4] = {"PatientLevel", "StudyLevel", "SeriesLevel", "ImageLevel"};
const char *const kPanelNames[4] = {"PatientPanel", "StudyPanel", "SeriesPanel", "ImagePanel"};
// The title panels' colours: the selected level's and the others'.
const QColor kActiveCaption(185, 209, 234);
const QColor kInactiveCaption(215, 228, 242);

// The chrono month and day types convert to unsigned only, hence the double cast on the way to
// QDate's int parameters.
QDate ToQDate(Date d) { return QDate(int(d.year()), int(unsigned(d.month())), int(unsigned(d.day()))); }
Date FromQDate(const QDate &d) {
  return Date(std::chrono::year(d.year()), std::chrono::month(unsigned(d.month())),
              std::chrono::day(unsigned(d.day())));
}

// Errors of a command are shown as the program shows any unexpected error;
// none may reach the event loop.
template <class Fn> void Guarded(TDBUserIO *io, Fn &&fn) {
  // An exception ends fn at the call that threw, while the code after Guarded still runs. A step
  // that must follow even a failed command therefore belongs outside fn. Exceptions not derived
  // from std::exception pass through.
  try {
    fn();
  } catch (const std::exception &e) {
    io->Message(2, 0, "Error", e.what());
  }
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption) {
  auto *b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

} // namespace

TDBForm::TDBForm(QWidget *owner, VLMHostInterface *host, InitUnit *initUnit, TDBUserIO *userIo,
                 const std::string &dbFile)
    : QWidget(owner, Qt::Window), io(userIo), fInitUnit(initUnit) {
  fHost = host;
  // A userIo passed in stays the caller's property and must outlive the window. Only the fallback
  // is owned, through fOwnIo; io itself is a plain pointer to whichever is in use.
  if (!io) {
    fOwnIo = std::make_unique<TDBFormUserIO>();
    io = fOwnIo.get();
  }
  setObjectName("DBForm");
  setWindowTitle("Velmorane Database");
  // The designed size, held inside the work area: on a 1280 x 800 screen the
  // lists of the pages give up the difference.
  const QRect area = TUiGlobals::WorkArea();
  const QMargins frame = TUiGlobals::FrameMargins(this);
  // The limit works on width and height separately: if 1280 x 750 is left inside the frame, the
  // window becomes 1038 x 750.
  resize(QSize(1038, 876).boundedTo(area.size().shrunkBy(frame)));
  TUiGlobals::PlaceInWorkArea(this);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  TabControl = new QTabWidget(this);
  TabControl->setObjectName("TabControl");
  outer->addWidget(TabControl, 1);
  DatabaseTab = new QWidget;
  DatabaseTab->setObjectName("DatabaseTab");
  QueryPage = new QWidget;
  QueryPage->setObjectName("QueryPage");
  SettingsSheet = new QWidget;
  SettingsSheet->setObjectName("SettingsSheet");
  TransferSheet = new QWidget;
  TransferSheet->setObjectName("TransferSheet");
  DeleteSheet = new QWidget;
  DeleteSheet->setObjectName("DeleteSheet");
  TabControl->addTab(DatabaseTab, "Database");
  TabControl->addTab(QueryPage, "Query/Retrieve");
  TabControl->addTab(SettingsSheet, "Settings");
  TabControl->addTab(TransferSheet, "Transfer Log");
  TabControl->addTab(DeleteSheet, "DeletePatients");
  // The delete page keeps its place as index 4 but shows no tab. It is reached from the "Delete
  // many..." command, which makes it the current page.
  TabControl->setTabVisible(4, false);

  auto *bar = new QWidget(this);
  bar->setObjectName("ControlBar1");
  auto *barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(4, 2, 4, 2);
  EscLabel = new QLabel("Press <esc> to cancel...", bar);
  EscLabel->setVisible(false);
  StatusBar = new QProgressBar(bar);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setTextVisible(false);
  StatusBar->setVisible(false);
  ScrollUpdateCheck = new QCheckBox("Update when scrolling", bar);
  ScrollUpdateCheck->setToolTip("Update sublevels when scrolling a table.");
  barLayout->addWidget(EscLabel);
  barLayout->addWidget(StatusBar, 1);
  barLayout->addStretch();
  barLayout->addWidget(ScrollUpdateCheck);
  outer->addWidget(bar);

  // The timer runs only while height steps are waiting: Animate starts it and the last step stops
  // it.
  fAnimation = new QTimer(this);
  fAnimation->setInterval(kLevelStepMs);
  connect(fAnimation, &QTimer::timeout, this, [this] { AnimationStep(); });

  HelpAction = new QAction("Help", this);
  HelpAction->setShortcut(QKeySequence(Qt::Key_F1));
  HelpAction->setShortcutContext(Qt::WindowShortcut);
  // The action has to be added to the window itself, or its F1 shortcut would have no widget to
  // work from.
  addAction(HelpAction);
  connect(HelpAction, &QAction::triggered, this, &TDBForm::HelpActionExecute);
  LoadAction = new QAction("Load", this);
  connect(LoadAction, &QAction::triggered, this, &TDBForm::LoadButtonClick);
  fCloseAction = new QAction("Close", this);
  connect(fCloseAction, &QAction::triggered, this, &TDBForm::CloseButtonClick);

  BuildDatabasePage();
  BuildOtherPages();

  // The patient grid is open from the start.
  fHeights.grid = {2, 1, 1, 1};

  // The browser comes after the database page, whose grids the loop below connects, and before the
  // other pages, which ask it for the database file and its queries.
  browser = std::make_unique<TDBBrowser>(host, io, dbFile);
  for (int level = 0; level < 4; ++level) {
    fCursors[size_t(level)] = std::make_unique<detail::TDBQueryCursor>(browser->Query(level));
    // The window listens to all four cursors, and CursorScrolled works out which level moved.
    fCursors[size_t(level)]->AddListener(this);
    Levels[size_t(level)]->SetDataSource(fCursors[size_t(level)].get());
  }
  BuildQueryPage();
  BuildTransferPage();
  BuildMaintenancePages();
  // A service that cannot be reached is reported once, when the window opens.
  Guarded(io, [&] { SettingsPage->ReceptorBox->ReceptorStatus(); });
  // This agrees with the starting heights {2, 1, 1, 1}: a grid counts as open when its height is
  // above 1, so only the patient grid is.
  browser->gridOpen = {true, false, false, false};
  // The grid is told that its rows changed. For the series level the Load command is checked again
  // as well, so a changed series list enables or disables it.
  browser->levelChanged = [this](int level) {
    fCursors[size_t(level)]->NotifyDataChanged();
    if (level == lvSeries)
      LoadActionUpdate();
  };
  browser->openLevel = [this](int level) { ShowLevel(level); };
  browser->panelChanged = [this] { WidgetsFromPanel(); };
  browser->selectedLevelChanged = [this] { PaintTitles(); };
  browser->progress.changedData = StatusBar;
  // The lambda captures nothing and receives the bar through changedData, so that pointer has to
  // be a QProgressBar.
  browser->progress.changed = [](TDBProgress &p, void *bar) {
    auto *b = static_cast<QProgressBar *>(bar);
    b->setMaximum(p.max);
    b->setValue(p.position);
    b->setVisible(p.visible);
  };
  WidgetsFromPanel();
  LoadActionUpdate();
  PaintTitles();

  browser->dbScroll = true;
  qrScroll = false;
  // Loading writes into the query page's widgets and the settings page, so both must exist by now.
  // It also replaces the two scroll defaults set just above.
  LoadSettings();
  CreateBitmaps();
  // The page is chosen before the signal is connected, which is why DatabaseTabShow is called by
  // hand for the first time.
  TabControl->setCurrentIndex(0);
  DatabaseTabShow();
  // One check box serves two settings: it shows browser->dbScroll on the database page and
  // qrScroll on the query page. Setting it here may fire toggled, but the tab index has already
  // changed by then, so the handler below stores the value under the page it belongs to.
  connect(TabControl, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 0)
      DatabaseTabShow();
    else if (index == 1)
      ScrollUpdateCheck->setChecked(qrScroll);
    else if (index == 2)
      Guarded(io, [&] { SettingsPage->SettingsSheetShow(); });
    else if (index == 3)
      Guarded(io, [&] { LogPage->TransferSheetShow(); });
  });
  connect(ScrollUpdateCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (TabControl->currentIndex() == 0)
      browser->dbScroll = on;
    else if (TabControl->currentIndex() == 1)
      qrScroll = on;
  });
  DatabaseTab->installEventFilter(this);
  // The first fit is made by hand, because the filter just installed reacts only to later resizes.
  fHeights = ResizedLevels(fHeights, DatabaseTab->height());
  Relayout();
}

TDBForm::~TDBForm() {
  // The shared pointer is cleared only if it still names this window, so another window registered
  // in the meantime keeps its entry.
  if (DBPlugin::DBForm() == this)
    DBPlugin::DBForm() = nullptr;
  // Saving reads the query page's widgets and SettingsPage->backupPath, so it has to come before
  // any page is deleted.
  SaveSettings();
  // The pages read through the connections released below.
  delete SettingsPage;
  SettingsPage = nullptr;
  delete DeletePage;
  DeletePage = nullptr;
  delete LogPage;
  LogPage = nullptr;
  // These go in the reverse order of their creation in BuildTransferPage: the cursor refers to the
  // query, and the query to its transaction.
  fCommands.reset();
  RemoteSource.reset();
  fRemoteQuery.reset();
  fRemoteTransaction.reset();
  // The grids are child widgets and are destroyed by the QWidget base, after the members of this
  // class. Without this step they would still point at cursors that are gone.
  for (int level = 0; level < 4; ++level) {
    Levels[size_t(level)]->SetDataSource(nullptr);
    fCursors[size_t(level)]->RemoveListener(this);
  }
}

// Builds the toolbar, filter panel, titles and grids as plain children of DatabaseTab; only their
// inner parts use layouts. Relayout gives them position and size, so a new top-level part of this
// page needs a place there too.
void TDBForm::BuildDatabasePage() {
  TopPanel = new QWidget(DatabaseTab);
  TopPanel->setObjectName("TopPanel");
  auto *top = new QHBoxLayout(TopPanel);
  top->setContentsMargins(2, 2, 2, 2);
  RefreshButton = Button(TopPanel, "RefreshButton", "Refresh");
  LoadButton = Button(TopPanel, "LoadButton", "Load");
  SendButton = Button(TopPanel, "SendButton", "Send");
  ExportButton = Button(TopPanel, "ExportButton", "Export");
  AnonymizeButton = Button(TopPanel, "AnonymizeButton", "Anonymize");
  ImportButton = Button(TopPanel, "ImportButton", "Import");
  HelpButton = Button(TopPanel, "HelpButton", "Help");
  CloseButton = Button(TopPanel, "CloseButton", "Close");
  QFilterButton = Button(TopPanel, "QFilterButton", "Filters");
  for (QPushButton *b : {RefreshButton, LoadButton, SendButton, ExportButton, AnonymizeButton, ImportButton,
                         HelpButton, CloseButton})
    top->addWidget(b);
  top->addStretch();
  top->addWidget(QFilterButton);
  connect(RefreshButton, &QPushButton::clicked, this, &TDBForm::RefreshButtonClick);
  // The button triggers the action instead of calling LoadButtonClick, so a disabled LoadAction
  // blocks it as well.
  connect(LoadButton, &QPushButton::clicked, LoadAction, &QAction::trigger);
  connect(HelpButton, &QPushButton::clicked, this, &TDBForm::HelpActionExecute);
  connect(ImportButton, &QPushButton::clicked, this, &TDBForm::ImportButtonClick);
  PopupMenu = new QMenu(this);
  PMenuSend = PopupMenu->addAction("Send", this, &TDBForm::SendButtonClick);
  PMenuExport = PopupMenu->addAction("Export", this, &TDBForm::ExportButtonClick);
  PMenuAnonymize = PopupMenu->addAction("Anonymize", this, &TDBForm::AnonymizeButtonClick);
  PMenuSerDesc = PopupMenu->addAction("Edit description", this, &TDBForm::PMenuSerDescClick);
  PMenuDelete = PopupMenu->addAction("Delete selected", this, &TDBForm::PMenuDeleteClick);
  PMenuDeleteMany = PopupMenu->addAction("Delete many...", this, &TDBForm::PMenuDeleteManyClick);
  connect(SendButton, &QPushButton::clicked, this, &TDBForm::SendButtonClick);
  connect(ExportButton, &QPushButton::clicked, this, &TDBForm::ExportButtonClick);
  connect(AnonymizeButton, &QPushButton::clicked, this, &TDBForm::AnonymizeButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &TDBForm::CloseButtonClick);
  connect(QFilterButton, &QPushButton::clicked, this, &TDBForm::QFilterButtonClick);

  QPanel = new QWidget(DatabaseTab);
  QPanel->setObjectName("QPanel");
  auto *grid = new QGridLayout(QPanel);
  grid->setContentsMargins(4, 4, 4, 4);
  QNameCombo = new QComboBox(QPanel);
  QNameCombo->setEditable(true);
  QIDCombo = new QComboBox(QPanel);
  QIDCombo->setEditable(true);
  grid->addWidget(new QLabel("Patient name:", QPanel), 0, 0);
  grid->addWidget(QNameCombo, 0, 1);
  grid->addWidget(new QLabel("Patient ID:", QPanel), 1, 0);
  grid->addWidget(QIDCombo, 1, 1);
  QApplyButton = Button(QPanel, "QApplyButton", "Apply");
  QClearButton = Button(QPanel, "QClearButton", "Clear");
  QClearButton->setToolTip("Removes all filters");
  grid->addWidget(QApplyButton, 2, 0);
  grid->addWidget(QClearButton, 2, 1);
  auto *dates = new QWidget(QPanel);
  dates->setToolTip("Study Date");
  auto *dl = new QGridLayout(dates);
  QFromDateTimePicker = new QDateEdit(dates);
  QToDateTimePicker = new QDateEdit(dates);
  for (QDateEdit *d : {QFromDateTimePicker, QToDateTimePicker}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat("dd.MM.yyyy");
  }
  QTodayButton = Button(dates, "QTodayButton", "Today");
  QYesterdayButton = Button(dates, "QYesterdayButton", "Yesterday");
  dl->addWidget(new QLabel("Study Date", dates), 0, 0);
  dl->addWidget(new QLabel("From:", dates), 1, 0);
  dl->addWidget(QFromDateTimePicker, 1, 1);
  dl->addWidget(QTodayButton, 1, 2);
  dl->addWidget(new QLabel("To:", dates), 2, 0);
  dl->addWidget(QToDateTimePicker, 2, 1);
  dl->addWidget(QYesterdayButton, 2, 2);
  grid->addWidget(dates, 0, 2, 3, 1);
  auto *mods = new QWidget(QPanel);
  auto *ml = new QGridLayout(mods);
  ml->addWidget(new QLabel("Modality", mods), 0, 0);
  // The check boxes fill columns of four below the heading: index 5 goes to row 5 % 4 + 1 = 2 and
  // column 5 / 4 = 1.
  for (size_t i = 0; i < kModalityCodes.size(); ++i) {
    Modalities[i] = new QCheckBox(kModalityCodes[i], mods);
    Modalities[i]->setObjectName(QString("Mod") + kModalityCodes[i]);
    ml->addWidget(Modalities[i], int(i % 4) + 1, int(i / 4));
  }
  ModOther = new QCheckBox("Other:", mods);
  OtherEdit = new QLineEdit(mods);
  OtherEdit->setEnabled(false);
  ml->addWidget(ModOther, 4, 1);
  ml->addWidget(OtherEdit, 4, 2);
  grid->addWidget(mods, 0, 3, 3, 1);
  connect(ModOther, &QCheckBox::toggled, OtherEdit, &QLineEdit::setEnabled);
  connect(QApplyButton, &QPushButton::clicked, this, &TDBForm::QApplyButtonClick);
  connect(QClearButton, &QPushButton::clicked, this, &TDBForm::QClearButtonClick);
  connect(QTodayButton, &QPushButton::clicked, this, &TDBForm::QTodayButtonClick);
  connect(QYesterdayButton, &QPushButton::clicked, this, &TDBForm::QYesterdayButtonClick);

  for (int level = 0; level < 4; ++level) {
    auto *title = new QPushButton(kLevelTitles[level], DatabaseTab);
    title->setObjectName(kPanelNames[level]);
    title->setFlat(true);
    title->setAutoFillBackground(true);
    title->setStyleSheet("text-align: left;");
    TitlePanels[size_t(level)] = title;
    connect(title, &QPushButton::clicked, this, [this, level] { TitlePanelClick(level); });

    auto *g = new TSDBGrid(DatabaseTab);
    g->setObjectName(kLevelNames[level]);
    // Only series and images can be selected in numbers. Patient and study commands work on the
    // current row, and TakeSelection copies just the two lower levels.
    g->SetMultiSelect(level >= lvSeries);
    g->SetReadOnly(true);
    std::vector<TSDBGridColumn> columns;
    // The grid's columns follow GridColumns one to one, so that a title click can turn its column
    // index back into a field name.
    for (const GridColumn &c : GridColumns(level)) {
      TSDBGridColumn column;
      column.fieldName = c.field;
      column.title = c.title;
      columns.push_back(column);
    }
    g->SetColumns(columns);
    // The grids' pop-up menu: the commands of the other pages join it.
    g->setContextMenuPolicy(Qt::ActionsContextMenu);
    g->addAction(LoadAction);
    g->addAction(fCloseAction);
    g->OnCellClick = [this, level](int) { Guarded(io, [&] { browser->CellClick(level); }); };
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // PopupMenuPopup has to run before the menu opens, because it decides which entries are
    // visible for this level.
    connect(g, &QWidget::customContextMenuRequested, this, [this, level, g](const QPoint &at) {
      PopupMenuPopup(level);
      PopupMenu->popup(g->mapToGlobal(at));
    });
    g->OnTitleClick = [this, level](int column) {
      const auto &cols = GridColumns(level);
      // A column index outside the list, such as -1, is ignored.
      if (column >= 0 && size_t(column) < cols.size())
        Guarded(io, [&] { browser->TitleClick(level, cols[size_t(column)].field); });
    };
    g->OnDblClick = [this, level] {
      // A patient row has no load command on double click; for the other levels the action must be
      // enabled.
      if (level != lvPatient && LoadAction->isEnabled())
        LoadButtonClick();
    };
    g->OnKeyUp = [this, level](int &key, TShiftState) { GridKeyUp(level, key); };
    Levels[size_t(level)] = g;
  }
  auto *imagePanel = TitlePanels[lvImage];
  auto *il = new QHBoxLayout(imagePanel);
  il->setContentsMargins(120, 0, 4, 0);
  il->addStretch();
  il->addWidget(new QLabel("Select echo number:", imagePanel));
  EchoNoComboBox = new QComboBox(imagePanel);
  EchoNoComboBox->setObjectName("EchoNoComboBox");
  // The position in this list is what LoadButtonClick hands to the browser as echoFilter: 0 for
  // all, 1 to 3 for the echo of that number. New entries must keep this match.
  EchoNoComboBox->addItems({"<all>", "1", "2", "3"});
  il->addWidget(EchoNoComboBox);
  ShowImagesButton2 = Button(imagePanel, "ShowImagesButton2", "Images");
  ShowImagesButton2->setToolTip("Show list of images belonging to selected series:");
  il->addWidget(ShowImagesButton2);
  connect(ShowImagesButton2, &QPushButton::clicked, this, [this] { TitlePanelClick(lvImage); });
}

void TDBForm::BuildOtherPages() {
  // The query page needs the database: it is placed once the browser exists.
  new QVBoxLayout(QueryPage);
}

void TDBForm::BuildQueryPage() {
  QRPage = new TQueryRetrievePage(QueryPage, browser->DBFile(), fInitUnit);
  QueryPage->layout()->addWidget(QRPage);
  QRMaxResults = QRPage->QRMaxResults;
  QRAppendCheck = QRPage->QRAppendCheck;
  QRLoadCheck = QRPage->QRLoadCheck;
  QStudiesGrid = QRPage->QStudiesGrid;
  QSeriesGrid = QRPage->QSeriesGrid;
  QRQueueGrid = QRPage->QRQueueGrid;
  QRPage->loadSeries = [this](const std::string &uid) {
    Guarded(io, [&] { browser->LoadSeries(uid, false, nullptr, nullptr); });
  };
  // Refreshes after a page changed the database keep the filters; only the
  // user's Refresh resets them.
  QRPage->refreshDatabasePage = [this] { RefreshGrids(); };
  // The state is read afresh at each call, so a service stopped while the window is open is
  // noticed. Any state other than Running counts as off.
  QRPage->receptorOff = [] {
    return studybase::TReceptorControl().ReadState().kind != studybase::TReceptorState::Running;
  };
  // The control bar's box shows and stores the persisted qrScroll on this page.
  QRPage->ShareScrollSetting(&qrScroll, ScrollUpdateCheck);
  QRPage->helpAction = [this] { HelpActionExecute(); };
  QRPage->closeWindow = [this] { CloseButtonClick(); };
  QRPage->askQuestion = [this](const std::string &tag, const std::string &text) {
    return io->Question(tag, text);
  };
}

void TDBForm::BuildTransferPage() {
  // The transfer log, the remote query and the selection commands share the database of this
  // lease. It is separate from browser->Disconnect, so DisconnectAll has to close it as well.
  fLogLease = studydb::DicomDatabase::Acquire(browser->DBFile());
  LogPage = new TTransferLogPage(TransferSheet, fLogLease->Database());
  (new QVBoxLayout(TransferSheet))->addWidget(LogPage);
  studybase::TTransferLog &log = LogPage->TransferLog();
  log.refreshDatabase = [this] { RefreshGrids(); };
  log.error = [this](const std::string &caption, const std::string &text) {
    io->Message(2, 0, caption, text);
  };
  log.receptorOn = [] {
    return studybase::TReceptorControl().ReadState().kind == studybase::TReceptorState::Running;
  };
  fRemoteTransaction = std::make_unique<plat::TIBTransaction>(fLogLease->Database());
  fRemoteQuery = std::make_unique<plat::TIBQuery>(fLogLease->Database(), *fRemoteTransaction);
  RemoteSource = std::make_unique<TIBQueryCursor>(*fRemoteQuery);
  fCommands = std::make_unique<studybase::TSelectionCommands>(fLogLease->Database(), browser->DBFile());
  fCommands->message = [this](int icon, const std::string &caption, const std::string &text) {
    io->Message(icon, 0, caption, text);
  };
  fCommands->receptorOff = [] {
    return studybase::TReceptorControl().ReadState().kind != studybase::TReceptorState::Running;
  };
  fCommands->refreshWindow = [this] { RefreshGrids(); };
  fCommands->exportQuestion = [this](const std::string &caption, const std::string &text) {
    return ExportQuestion(this, caption, text);
  };
  connect(LogPage->CloseButton3, &QPushButton::clicked, this, &TDBForm::CloseButtonClick);
  connect(LogPage->HelpButton3, &QPushButton::clicked, this, &TDBForm::HelpActionExecute);
}

void TDBForm::SendButtonClick() {
  Guarded(io, [&] {
    // The dialog gets the address of sendPriority, so the choice is kept for the next time. The
    // destination travels through RemoteSource: its current row after the dialog is what
    // Destination reads.
    TSelectDialog dialog(this, RemoteSource.get(), &sendPriority);
    if (dialog.exec() != QDialog::Accepted)
      return;
    // The images are collected only after OK. An empty result ends the command without sending.
    const std::vector<std::string> images = fCommands->Collect(studybase::SelectionOf(*browser));
    if (!images.empty())
      fCommands->SendList(images, TSelectDialog::Destination(*RemoteSource), sendPriority);
  });
}

void TDBForm::ExportButtonClick() {
  Guarded(io, [&] {
    // The anonymisation record starts from the defaults at each export, so edits to it last for
    // this one command. The folder choices and the prefix are members passed by address and come
    // back in the next dialog.
    studybase::AnonymizeInfo info = studybase::DefaultAnonymizeInfo();
    TExportDialog dialog(this, &patientFolder, &studyFolder, &seriesFolder, &anonymise, &prefix, &info,
                         QString::fromStdString(exportDir));
    if (dialog.exec() != QDialog::Accepted)
      return;
    exportDir = dialog.Folder().toStdString();
    studybase::ExportChoice choice;
    choice.patientFolder = patientFolder;
    choice.studyFolder = studyFolder;
    choice.seriesFolder = seriesFolder;
    choice.anonymise = anonymise;
    choice.prefix = prefix;
    choice.compression = dialog.CompressionCombo->currentIndex();
    choice.exportDir = exportDir;
    const std::vector<std::string> images = fCommands->Collect(studybase::SelectionOf(*browser));
    if (images.empty())
      return;
    TExportProgressBar bar(StatusBar);
    fCommands->progress = &bar;
    fCommands->ExportList(images, choice, info, studydb::StoreRoot());
    fCommands->progress = nullptr;
  });
}

void TDBForm::AnonymizeButtonClick() {
  Guarded(io, [&] {
    // As in the export, the record is filled anew each time. The dialog is a local that outlives
    // exec, so its check boxes can still be read after OK.
    studybase::AnonymizeInfo info = studybase::DefaultAnonymizeInfo();
    TAnonymizeEditForm dialog(this, &info);
    dialog.DeleteCheck->setVisible(true);
    if (dialog.exec() != QDialog::Accepted)
      return;
    deleteOriginals = dialog.DeleteCheck->isChecked();
    info.FullAnonymize = dialog.FullAnonymizeCheck->isChecked();
    const std::vector<std::string> images = fCommands->Collect(studybase::SelectionOf(*browser));
    if (images.empty())
      return;
    TExportProgressBar bar(StatusBar);
    fCommands->progress = &bar;
    fCommands->AnonymizeList(images, info, deleteOriginals, studydb::StoreRoot());
    fCommands->progress = nullptr;
  });
}

void TDBForm::PopupMenuPopup(int level) {
  PMenuSerDesc->setVisible(false);
  PMenuDeleteMany->setVisible(false);
  // A right click is treated like a cell click on this level before the menu opens. "Delete
  // selected" later goes by browser->selectedLevel, so it must not be left at another grid's
  // level.
  Guarded(io, [&] { browser->CellClick(level); });
  if (level == lvSeries)
    PMenuSerDesc->setVisible(true);
  else if (level == lvPatient)
    PMenuDeleteMany->setVisible(true);
}

// Returns a reference to one function shared by all windows, so a caller can put another question
// in its place. Cancel gives back the current text, which PMenuSerDescClick takes as no change.
std::function<std::string(QWidget *, const std::string &)> &TDBForm::AskSeriesDescription() {
  static std::function<std::string(QWidget *, const std::string &)> ask = [](QWidget *owner,
                                                                             const std::string &current) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner, "Edit series description", "Series description: ", QLineEdit::Normal,
                              QString::fromStdString(current), &ok);
    return ok ? text.toStdString() : current;
  };
  return ask;
}

void TDBForm::PMenuSerDescClick() {
  Guarded(io, [&] {
    plat::TIBQuery &series = browser->Query(lvSeries);
    if (series.IsEmpty())
      return;
    const std::string current = series.FieldByName("SerDes").AsString();
    const std::string answer = AskSeriesDescription()(this, current);
    // The comparison uses the answer as typed, before trimming. Cancel and an unedited text both
    // end here, so nothing is written.
    if (answer == current)
      return;
    // Blanks and tabs are cut from both ends: "  T1 axial " gives b = 2 and e = 9, hence the 8
    // characters "T1 axial". An answer made only of blanks finds no first character and becomes
    // the empty text.
    const size_t b = answer.find_first_not_of(" \t"), e = answer.find_last_not_of(" \t");
    const std::string text = b == std::string::npos ? std::string() : answer.substr(b, e - b + 1);
    const studybase::Selection selection = studybase::SelectionOf(*browser);
    io->Busy(true);
    fCommands->EditSeriesDescription(selection.selectedSeries, text, studydb::StoreRoot());
    io->Busy(false);
  });
}

void TDBForm::RunLoadingWizard() {
  // The wizard works on the leased database by pointer. exec returns only when the wizard is
  // closed, so the local lease covers its whole run.
  studydb::DicomDatabase::Lease lease = studydb::DicomDatabase::Acquire(browser->DBFile());
  TLoadingWizard wizard(this, &lease->Database(), fHost,
                        [this](const std::string &uid, void (*progress)(int, int, void *), void *bar) {
                          browser->LoadSeries(uid, true, progress, bar);
                        });
  wizard.exec();
}

void TDBForm::SetStringGridHeaders() {
  auto headers = [](QTableWidget *grid, const QStringList &titles) {
    // The columns must exist before they are labelled, since the table labels only columns it has.
    // Setting the row count to 0 drops the rows a grid held.
    grid->setColumnCount(titles.size());
    grid->setHorizontalHeaderLabels(titles);
    grid->setRowCount(0);
  };
  headers(QStudiesGrid, {"Patient ID", "Patient name", "Sex", "Birth date", "Accession Number", "Study ID",
                         "Study Date", "Study Description"});
  headers(QSeriesGrid, {"Series Number", "Modality", "Series Description", "Images"});
  headers(QRQueueGrid, {"Started", "Transfer", "Patient ID", "Patient name", "Study ID", "Images", "Inserted",
                        "Last inserted", "Series", "Received", "LogUID"});
}

void TDBForm::CreateBitmaps() {
  // The filter button has two pictures, 5 for an open panel and 2 for a closed one.
  // QFilterButtonClick switches between the same two.
  TIconManager::SetGlyph(QFilterButton, fHeights.filter > 1 ? 5 : 2);
  TIconManager::SetGlyph(RefreshButton, 61);
  TIconManager::SetGlyph(QClearButton, 61);
  TIconManager::SetGlyph(LoadButton, 47);
  TIconManager::SetGlyph(QApplyButton, 47);
  TIconManager::SetGlyph(ExportButton, 27);
  TIconManager::SetGlyph(SendButton, 69);
  TIconManager::SetGlyph(ImportButton, 34);
  TIconManager::SetGlyph(AnonymizeButton, 0);
  TIconManager::SetGlyph(CloseButton, 8);
  TIconManager::SetGlyph(HelpButton, 32);
}

void TDBForm::LoadSettings() {
  // The file is read into the static fields of DicomDBAttrib first, and the window then copies
  // them into its widgets and members. MaxQResult is a position in the combo box, not a number of
  // results.
  DicomDBAttrib::LoadFromFile();
  qrScroll = DicomDBAttrib::QrScroll;
  browser->dbScroll = DicomDBAttrib::DbScroll;
  QRMaxResults->setCurrentIndex(DicomDBAttrib::MaxQResult);
  QRAppendCheck->setChecked(DicomDBAttrib::AppendWildcard);
  QRLoadCheck->setChecked(DicomDBAttrib::LoadRetrieved);
  exportDir = DicomDBAttrib::ExportDir;
  backupPath = DicomDBAttrib::BackupPath;
  if (SettingsPage)
    SettingsPage->backupPath = backupPath;
}

void TDBForm::SaveSettings() {
  DicomDBAttrib::QrScroll = qrScroll;
  DicomDBAttrib::DbScroll = browser->dbScroll;
  DicomDBAttrib::MaxQResult = QRMaxResults->currentIndex();
  DicomDBAttrib::AppendWildcard = QRAppendCheck->isChecked();
  DicomDBAttrib::LoadRetrieved = QRLoadCheck->isChecked();
  DicomDBAttrib::ExportDir = exportDir;
  // The settings page may have changed the folder since LoadSettings gave it out, so its copy
  // wins. Without a page the window's own value is kept.
  if (SettingsPage)
    backupPath = SettingsPage->backupPath;
  DicomDBAttrib::BackupPath = backupPath;
  DicomDBAttrib::SaveToFile();
}

// ---- TDBWindow

void TDBForm::ShowWindow() {
  // A plain show would leave a minimised window minimised, so that case needs showNormal. Raising
  // and activating then bring the window to the front.
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

bool TDBForm::SeriesExists(const std::string &seriesUid) { return browser->SeriesExists(seriesUid); }

int TDBForm::GetHighestSeriesNo(const std::string &studyUid) { return browser->GetHighestSeriesNo(studyUid); }

// ---- Layout of the database page

void TDBForm::Relayout() {
  const int width = DatabaseTab->width();
  int y = 0;
  // Each call puts a widget at full width directly below the one before and moves y down by its
  // height. The order of the calls is therefore the order on the page: toolbar, filter panel, then
  // title and grid of each level.
  auto place = [&](QWidget *w, int h) {
    w->setGeometry(0, y, width, h);
    y += h;
  };
  place(TopPanel, kTitleHeight);
  place(QPanel, fHeights.filter);
  for (int level = 0; level < 4; ++level) {
    place(TitlePanels[size_t(level)], kTitleHeight);
    place(Levels[size_t(level)], fHeights.grid[size_t(level)]);
  }
  // The browser's open flags follow the heights after every layout, so they change during an
  // animation too. A closed grid has height 1, not 0, hence the test for more than 1.
  for (int level = 0; level < 4; ++level)
    browser->gridOpen[size_t(level)] = fHeights.grid[size_t(level)] > 1;
}

// The control is either kFilterPanel or a level from 0 to 3; no other value may be passed, as it
// is used as an index.
int TDBForm::LevelHeight(int control) const {
  return control == kFilterPanel ? fHeights.filter : fHeights.grid[size_t(control)];
}

bool TDBForm::Animating() const { return !fSteps.empty(); }

void TDBForm::Animate(std::vector<LevelHeights> steps) {
  FinishAnimation();
  if (steps.empty())
    return;
  fSteps = std::move(steps);
  // The first step is applied at once and the timer takes the rest: of three steps, one is shown
  // here and two come from ticks. A single step never starts the timer.
  AnimationStep();
  if (!fSteps.empty())
    fAnimation->start();
}

void TDBForm::AnimationStep() {
  if (fSteps.empty()) {
    fAnimation->stop();
    return;
  }
  // The step is copied out before it is erased. When the list becomes empty the timer stops, which
  // is also what Animating reports as finished.
  fHeights = fSteps.front();
  fSteps.erase(fSteps.begin());
  Relayout();
  if (fSteps.empty())
    fAnimation->stop();
}

void TDBForm::FinishAnimation() {
  if (fSteps.empty())
    return;
  // Jumps to the heights the animation was heading for, skipping the steps between. Calculations
  // made afterwards then start from a settled layout and not from a half-open grid.
  fHeights = fSteps.back();
  fSteps.clear();
  fAnimation->stop();
  Relayout();
}

void TDBForm::ShowLevel(int control) {
  // Animate finishes a running animation too, but its argument is worked out before it is entered.
  // Without this call the new steps would start from heights in the middle of the old movement.
  FinishAnimation();
  Animate(ShowLevelSteps(fHeights, control, DatabaseTab->height()));
}

void TDBForm::HideLevel(int control) {
  FinishAnimation();
  Animate(HideLevelSteps(fHeights, control, DatabaseTab->height()));
}

bool TDBForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == DatabaseTab && event->type() == QEvent::Resize) {
    // The waiting steps were worked out for the old page height, so they are finished before the
    // heights are fitted to the new one. The event is still passed on below.
    FinishAnimation();
    fHeights = ResizedLevels(fHeights, DatabaseTab->height());
    Relayout();
  }
  return QWidget::eventFilter(watched, event);
}

void TDBForm::PaintTitles() {
  for (int level = 0; level < 4; ++level) {
    QPalette p = TitlePanels[size_t(level)]->palette();
    p.setColor(QPalette::Button, level == browser->selectedLevel ? kActiveCaption : kInactiveCaption);
    p.setColor(QPalette::Window, level == browser->selectedLevel ? kActiveCaption : kInactiveCaption);
    TitlePanels[size_t(level)]->setPalette(p);
  }
}

void TDBForm::TitlePanelClick(int level) {
  Guarded(io, [&] { TitlePanelToggle(level); });
}

void TDBForm::TitlePanelToggle(int level) {
  FinishAnimation();
  // An open level is closed and nothing else happens; the filling below concerns only a level
  // about to be opened.
  if (LevelHeight(level) > 1) {
    HideLevel(level);
    return;
  }
  // The grid shows the rows of the current row above it; a closed level
  // between them that was never filled is filled on the way.
  for (int l = lvStudy; l <= level; ++l) {
    plat::TIBQuery &above = browser->Query(l - 1);
    // Without a row above there is nothing to fill from, so the walk stops. The clicked level is
    // still opened, with whatever it holds.
    if (!above.Active() || above.IsEmpty())
      break;
    // Levels on the way are skipped if they are open or already have an active query, while the
    // clicked level itself is always filled again. Clicking the image title with study and series
    // closed and never filled updates study, series and image in turn, each from the current row
    // of the one before.
    if (l < level && (browser->gridOpen[size_t(l)] || browser->Query(l).Active()))
      continue;
    if (l == lvStudy)
      browser->UpdateStudyLevel();
    else if (l == lvSeries)
      browser->UpdateSeriesLevel();
    else
      browser->UpdateImageLevel();
  }
  ShowLevel(level);
}

void TDBForm::DatabaseTabShow() {
  // The shared check box goes back to the database page's own setting, and is shown again in case
  // ActiveSheetUpdate had hidden it.
  ScrollUpdateCheck->setChecked(browser->dbScroll);
  ScrollUpdateCheck->setEnabled(true);
  ScrollUpdateCheck->setVisible(true);
}

// ---- Cursor moves of the grids

void TDBForm::CursorScrolled(TRecordCursor &cursor) {
  // The four cursors report to this one listener, so the level is found by comparing addresses. A
  // cursor that is none of them is ignored.
  for (int level = 0; level < 4; ++level)
    if (fCursors[size_t(level)].get() == &cursor)
      Guarded(io, [&] { browser->Scrolled(level); });
}

void TDBForm::GridKeyUp(int level, int key) {
  if (key == Qt::Key_Delete)
    DeleteLevel(level);
  else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && level != lvPatient)
    LoadButtonClick();
}

// ---- Filters

void TDBForm::PanelFromWidgets() {
  // The browser filters by its panel and not by the widgets, so what the user typed or ticked has
  // no effect until it is copied here.
  FilterPanel &p = browser->panel;
  p.name = QNameCombo->currentText().toStdString();
  p.id = QIDCombo->currentText().toStdString();
  p.from = FromQDate(QFromDateTimePicker->date());
  p.to = FromQDate(QToDateTimePicker->date());
  for (size_t i = 0; i < Modalities.size(); ++i)
    p.modalities[i] = Modalities[i]->isChecked();
  p.other = ModOther->isChecked();
  p.otherCode = OtherEdit->text().toStdString();
}

void TDBForm::WidgetsFromPanel() {
  const FilterPanel &p = browser->panel;
  auto fill = [](QComboBox *combo, const std::vector<std::string> &items, const std::string &text) {
    QStringList list;
    for (const std::string &s : items)
      list << QString::fromStdString(s);
    // The text has to be set last: clearing empties the edit field, and filling an empty combo box
    // makes its first item current. The filter text would otherwise be lost or replaced by the
    // first name.
    combo->clear();
    combo->addItems(list);
    combo->setCurrentText(QString::fromStdString(text));
  };
  fill(QNameCombo, browser->patientNames, p.name);
  fill(QIDCombo, browser->patientIds, p.id);
  // The range is set before the dates, because a date edit holds its value inside the range in
  // force; the old range could alter a new date.
  for (QDateEdit *d : {QFromDateTimePicker, QToDateTimePicker})
    d->setDateRange(ToQDate(browser->earliest), ToQDate(browser->latest));
  QFromDateTimePicker->setDate(ToQDate(p.from));
  QToDateTimePicker->setDate(ToQDate(p.to));
  for (size_t i = 0; i < Modalities.size(); ++i)
    Modalities[i]->setChecked(p.modalities[i]);
  ModOther->setChecked(p.other);
}

void TDBForm::QApplyButtonClick() {
  Guarded(io, [&] {
    PanelFromWidgets();
    browser->Apply();
  });
}

void TDBForm::QClearButtonClick() {
  Guarded(io, [&] { browser->Clear(); });
}

void TDBForm::RefreshButtonClick() {
  Guarded(io, [&] { browser->Refresh(TDBBrowser::sdRefreshButton); });
}

void TDBForm::RefreshGrids() {
  Guarded(io, [&] { browser->Refresh(); });
}

void TDBForm::QFilterButtonClick() {
  // A height of 1 is the closed panel, as it is for the grids.
  if (LevelHeight(kFilterPanel) <= 1) {
    ShowLevel(kFilterPanel);
    TIconManager::SetGlyph(QFilterButton, 5);
  } else {
    TIconManager::SetGlyph(QFilterButton, 2);
    HideLevel(kFilterPanel);
  }
}

void TDBForm::QTodayButtonClick() {
  // The other filter fields are saved first. A panelChanged callback refills the widgets from the
  // panel, and unsaved typing would disappear with it.
  PanelFromWidgets();
  browser->TodayClick();
}

void TDBForm::QYesterdayButtonClick() {
  PanelFromWidgets();
  browser->YesterdayClick();
}

void TDBForm::LoadActionUpdate() {
  const bool enabled = browser->LoadEnabled();
  // The action and the button are switched together: the action guards the double click and the
  // shared trigger, while the button only shows the state.
  LoadAction->setEnabled(enabled);
  LoadButton->setEnabled(enabled);
}

// ---- Loading

void TDBForm::TakeSelection() {
  // Row numbers are copied from the two grids that allow several selected rows. The browser does
  // not see the widgets' selection, so a command that reads it needs this call first.
  for (int level = lvSeries; level <= lvImage; ++level) {
    std::vector<int64_t> rows;
    for (int r : Levels[size_t(level)]->SelectedRows().Items())
      rows.push_back(r);
    browser->selection[size_t(level)] = rows;
  }
}

void TDBForm::LoadButtonClick() {
  TakeSelection();
  browser->echoFilter = EchoNoComboBox->currentIndex();
  // busy is declared outside Guarded, so it lasts until the method ends, also when loading failed
  // and the error has been shown.
  TDBBusy busy(io);
  Guarded(io, [&] { browser->LoadButtonClick(); });
}

// ---- Window

void TDBForm::ImportButtonClick() {
  {
    // The extra block ends the import dialog before the grids are read again.
    TDBImportForm dialog(this, fInitUnit, this);
    dialog.exec();
  }
  // The grids show what came in, with the filters cleared.
  Guarded(io, [&] {
    browser->Refresh();
    browser->Clear();
  });
  // Applying comes last and takes the filter from the widgets, so it works with what Clear left in
  // them.
  QApplyButtonClick();
}

void TDBForm::HelpActionExecute() {
  static const int kSections[4] = {40, 41, 42, 43};
  const int page = TabControl->currentIndex();
  // The section follows the tab: the query page, index 1, opens 41. The hidden delete page, index
  // 4, and the case of no page at all, -1, fall back to 39.
  io->OpenManual(20, page >= 0 && page < 4 ? kSections[page] : 39);
}

void TDBForm::CloseButtonClick() { close(); }

// The window refuses to close while images are still being loaded; closeEvent asks here.
bool TDBForm::FormCloseQuery() const { return CurrentImageWinLoaders::getNumberOfLoadingFrames() == 0; }

void TDBForm::ActiveSheetUpdate() {
  const bool database = TabControl->currentWidget() == DatabaseTab;
  ScrollUpdateCheck->setVisible(database);
  ScrollUpdateCheck->setEnabled(database);
}

void TDBForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  Guarded(io, [&] { browser->Connect(); });
  // An active study query is left alone, so hiding and showing the window keeps its rows.
  // Otherwise, as on the first showing, the current filter is applied to fill the grids.
  if (!browser->Query(lvStudy).Active())
    QApplyButtonClick();
}

// Closing only hides: the window lives as long as the main window.
void TDBForm::closeEvent(QCloseEvent *event) {
  // The event is ignored in both cases, so Qt never closes the window itself. SaveSettings thus
  // runs in the destructor and not when the user presses Close.
  event->ignore();
  if (FormCloseQuery())
    hide();
}

// ---- Deleting

void TDBForm::WithDeletion(const std::function<void(TDBDeleteCommands &)> &fn) {
  Guarded(io, [&] {
    // The store folder may have moved since the last command.
    studybase::TDBDeletion deletion(browser->Database(), studydb::StoreRoot());
    // commands keeps a reference to deletion and hooks into its Step callback, so deletion is
    // declared first and is destroyed last.
    TDBDeleteCommands commands(deletion, StatusBar, [this] { RefreshGrids(); });
    fn(commands);
  });
}

void TDBForm::PMenuDeleteClick() { DeleteLevel(browser->selectedLevel); }

void TDBForm::DeleteLevel(int level) {
  // A level outside the four would index no query, so it ends with the message before Query is
  // called.
  if (level < lvPatient || level > lvImage) {
    TDBDeleteCommands::NothingSelected();
    return;
  }
  plat::TIBQuery &q = browser->Query(level);
  if (!q.Active() || q.IsEmpty() || q.Eof()) {
    // No current row: nothing to ask about.
    TDBDeleteCommands::NothingSelected();
    return;
  }
  // Brings the browser's row selection up to date before SelectionOf turns it into the UIDs to
  // delete.
  TakeSelection();
  // Each value is copied out of the current row as a string before the command starts, so the
  // refresh at its end, which may move the query, cannot change what was asked about.
  const auto field = [&q](const char *name) { return q.FieldByName(name).AsString(); };
  WithDeletion([&](TDBDeleteCommands &c) {
    switch (level) {
    case lvPatient:
      c.DeletePatient(field("PatNam"), field("PatID"));
      break;
    case lvStudy:
      c.DeleteStudy(field("StuInsUID"), field("StuID"), field("PatParentName"), field("PatParentID"));
      break;
    case lvSeries:
      // The current row supplies only the study used to find the patient for the question. What is
      // deleted is the list of selected series; images below work in the same way.
      c.DeleteSeries(field("StuParent"), studybase::SelectionOf(*browser).selectedSeries);
      break;
    default:
      c.DeleteImages(field("SerParent"), studybase::SelectionOf(*browser).selectedImages);
      break;
    }
  });
}

void TDBForm::PMenuDeleteManyClick() {
  Guarded(io, [&] {
    // The list is filled before the page is shown, so it opens with the patient grid's present
    // rows.
    DeletePage->FillDeleteList();
    TabControl->setCurrentWidget(DeleteSheet);
  });
}

// ---- Settings and maintenance

void TDBForm::BuildMaintenancePages() {
  TDBDeletePage::Hooks dh;
  dh.patientRows = [this] {
    auto rows = TDBDeletePage::RowsOf(browser->Query(lvPatient));
    // RowsOf has moved the patient query to its end behind the cursor's back, so the grid is told
    // to look at it again.
    fCursors[lvPatient]->NotifyDataChanged();
    return rows;
  };
  dh.deletePatient = [this](const std::string &name, const std::string &id) {
    // The value stays false if the deletion throws, because WithDeletion shows the error and
    // returns normally. The page then counts the patient as not deleted.
    bool deleted = false;
    WithDeletion([&](TDBDeleteCommands &c) { deleted = c.DeleteNamedPatient(name, id); });
    return deleted;
  };
  dh.refresh = [this] { RefreshGrids(); };
  dh.showDatabasePage = [this] { TabControl->setCurrentWidget(DatabaseTab); };
  dh.enableWindow = [this](bool on) {
    TabControl->setEnabled(on);
    CloseButton->setEnabled(on);
  };
  DeletePage = new TDBDeletePage(DeleteSheet, std::move(dh));
  auto *dl = new QVBoxLayout(DeleteSheet);
  dl->setContentsMargins(0, 0, 0, 0);
  dl->addWidget(DeletePage);

  // The service belongs to the window and the settings page gets only a pointer to it. The
  // destructor deletes that page explicitly, before the members go.
  fService = std::make_unique<plat::TIBService>();
  studybase::AdminLogin(*fService);
  TDBSettingsPage::Hooks sh;
  sh.db = &browser->Database();
  sh.databaseFile = browser->DBFile();
  sh.service = fService.get();
  sh.disconnect = [this] { DisconnectAll(); };
  sh.reconnect = [this] { ReconnectAll(); };
  sh.refreshGrids = [this] { RefreshGrids(); };
  sh.resetToolkit = [this] {
    if (fInitUnit)
      fInitUnit->Reset();
  };
  const auto start = [](const std::string &current) {
    return current.empty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                           : QString::fromStdString(current);
  };
  // start is captured by value because the hook is called long after this method has returned. A
  // cancelled dialog gives an empty string.
  sh.pickFolder = [this, start](const std::string &current) {
    return QFileDialog::getExistingDirectory(this, "Select folder", start(current)).toStdString();
  };
  sh.pickFile = [this, start](bool save, const std::string &current) {
    const QString filter = "Database file (*.IBBACKUP)";
    QFileDialog dialog(this, save ? "Backup" : "Restore backup");
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix("IBBACKUP");
    // With no earlier file the dialog begins in the documents folder with a proposed name. When
    // saving, the default suffix completes a name typed without one: BACKUP becomes
    // BACKUP.IBBACKUP.
    if (current.empty()) {
      dialog.setDirectory(start(current));
      dialog.selectFile(save ? "BACKUP" : "BACKUP.IB");
    } else {
      dialog.selectFile(QString::fromStdString(current));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return std::string();
    // Qt gives paths with forward slashes; they are turned into the platform's own form before
    // they leave the dialog. Cancel returns an empty string above.
    return QDir::toNativeSeparators(dialog.selectedFiles().front()).toStdString();
  };
  SettingsPage = new TDBSettingsPage(SettingsSheet, std::move(sh));
  SettingsPage->backupPath = backupPath;
  SettingsPage->ReceptorBox->StatusBar = StatusBar;
  auto *sl = new QVBoxLayout(SettingsSheet);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->addWidget(SettingsPage);
}

void TDBForm::DeleteRemoteButtonClick() {
  Guarded(io, [&] { SettingsPage->DeleteRemoteButtonClick(); });
}

void TDBForm::DisconnectAll() {
  // The window reaches the database through the browser, the log's lease and the query page. Each
  // has to be closed here, and ReconnectAll opens the same ones, so a new connection must be added
  // to both.
  browser->Disconnect();
  if (RemoteSource)
    RemoteSource->NotifyDataChanged();
  fLogLease->Database().Close();
  if (QRPage)
    QRPage->Database().Close();
}

void TDBForm::ReconnectAll() {
  // One connection that fails to open keeps none of the others closed; the
  // first failure is raised after all were tried.
  std::exception_ptr failure;
  // Each opening runs in its own try block, and only the first exception is kept. If the browser
  // and the query page both fail, the log's connection is still opened and the browser's error is
  // the one raised.
  const auto attempt = [&failure](const std::function<void()> &open) {
    try {
      open();
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
  };
  attempt([this] { browser->Reconnect(); });
  attempt([this] {
    // A connection that is already open is left as it is, so the method can run after a partial
    // failure.
    if (!fLogLease->Database().Connected())
      fLogLease->Database().Open();
  });
  attempt([this] {
    if (QRPage && !QRPage->Database().Connected())
      QRPage->Database().Open();
  });
  if (failure)
    std::rethrow_exception(failure);
}
