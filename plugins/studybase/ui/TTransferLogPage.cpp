/*
 * Shows the transfer log in a grid, with filters, a details panel and buttons that act on the
 * current row. A command typically copies the filter controls into the log object, lets it do the
 * work, then brings rows, details and button states up to date through AfterRefresh(). Moving in
 * the grid takes another path: the cursor's AfterScroll hook hands the row number to the log
 * before the details are read. Grid cursor and log object share one query, so the cursor must be
 * refreshed after the log has changed it.
 */
#include "plugins/studybase/ui/TTransferLogPage.h"

#include "platform/db/IBQuery.h"
#include "plugins/studybase/ui/TIBQueryCursor.h"
#include "rowpane/TSDBGrid.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The chrono parts convert to numbers only explicitly, hence the casts; month and day go through
// unsigned first.
QDate ToQDate(studybase::Date d) {
  return QDate(int(d.year()), int(unsigned(d.month())), int(unsigned(d.day())));
}

studybase::Date FromQDate(const QDate &d) {
  return studybase::Date{std::chrono::year{d.year()}, std::chrono::month{unsigned(d.month())},
                         std::chrono::day{unsigned(d.day())}};
}

QString Q(const std::string &s) { return QString::fromStdString(s); }

// Errors of a command (a refused "STOP", a lost connection) are shown as the
// log shows its own; none may reach the event loop.
template <class Fn> void Guarded(studybase::TTransferLog &log, Fn &&fn) {
  try {
    fn();
  } catch (const std::exception &e) {
    // Without an error hook the exception is passed on instead of being swallowed, so the owner
    // has to set the hook before commands can fail.
    if (!log.error)
      throw;
    log.error("Error", e.what());
  }
}

} // namespace

// The cursor is built on the log's query, so fLog must stay declared before fSource in the class;
// members are initialised in declaration order.
TTransferLogPage::TTransferLogPage(QWidget *parent, plat::TIBDatabase &db)
    : QWidget(parent), fLog(std::make_unique<studybase::TTransferLog>(db)),
      fSource(std::make_unique<TIBQueryCursor>(fLog->LogQuery())) {
  auto *top = new QHBoxLayout;
  RefreshLogButton = new QPushButton("Refresh", this);
  RefreshLogButton->setToolTip("Refresh the log information.");
  ResendButton = new QPushButton("Resend", this);
  ResendButton->setToolTip("Send the selected element again.");
  AbortButton = new QPushButton("Abort", this);
  AbortButton->setToolTip("Abort the selected transfer.");
  DeleteButton2 = new QPushButton("Delete", this);
  DeleteButton2->setToolTip("Delete selected transfer from log.");
  ClearButton = new QPushButton("Clear", this);
  ClearButton->setToolTip("Clear all sent elements from log");
  LQFilterButton = new QPushButton("Filters", this);
  HelpButton3 = new QPushButton("Help", this);
  CloseButton3 = new QPushButton("Close", this);
  LogTypeCombo = new QComboBox(this);
  LogTypeCombo->addItems({"Series", "Sessions", "Designs"});
  // The combo stays hidden here, yet its index is still read as the view, so the page starts with
  // view 0, the series.
  LogTypeCombo->setVisible(false);
  for (QWidget *w :
       std::initializer_list<QWidget *>{RefreshLogButton, ResendButton, AbortButton, DeleteButton2,
                                        ClearButton, LQFilterButton, LogTypeCombo})
    top->addWidget(w);
  top->addStretch();
  top->addWidget(HelpButton3);
  top->addWidget(CloseButton3);

  LQPanel = new QWidget(this);
  auto *dates = new QGroupBox("Date", LQPanel);
  LQFromDate = new QDateEdit(dates);
  LQToDate = new QDateEdit(dates);
  for (QDateEdit *d : {LQFromDate, LQToDate}) {
    d->setDisplayFormat("yyyy-MM-dd");
    d->setCalendarPopup(true);
    // The filter catches Return and Enter in the date fields, which refresh the log like the
    // button does.
    d->installEventFilter(this);
  }
  LQTodayButton = new QPushButton("Today", dates);
  LQYesterdayButton = new QPushButton("Yesterday", dates);
  auto *dateGrid = new QGridLayout(dates);
  dateGrid->addWidget(new QLabel("From:", dates), 0, 0);
  dateGrid->addWidget(LQFromDate, 0, 1);
  dateGrid->addWidget(LQTodayButton, 0, 2);
  dateGrid->addWidget(new QLabel("To:", dates), 1, 0);
  dateGrid->addWidget(LQToDate, 1, 1);
  dateGrid->addWidget(LQYesterdayButton, 1, 2);
  auto *patient = new QGroupBox("Patient", LQPanel);
  LQNameCombo = new QComboBox(patient);
  LQIDCombo = new QComboBox(patient);
  for (QComboBox *c : {LQNameCombo, LQIDCombo}) {
    c->setEditable(true);
    // Typed text serves as a filter without being added to the list of known patients.
    c->setInsertPolicy(QComboBox::NoInsert);
  }
  auto *patientGrid = new QGridLayout(patient);
  patientGrid->addWidget(new QLabel("Name:", patient), 0, 0);
  patientGrid->addWidget(LQNameCombo, 0, 1);
  patientGrid->addWidget(new QLabel("ID:", patient), 1, 0);
  patientGrid->addWidget(LQIDCombo, 1, 1);
  LQClearButton = new QPushButton("Reset", LQPanel);
  LQClearButton->setToolTip("Removes all filters");
  auto *filters = new QHBoxLayout(LQPanel);
  filters->addWidget(dates);
  filters->addWidget(patient);
  filters->addWidget(LQClearButton);
  LQPanel->setVisible(false);

  LogPanel = new QLabel("   Log", this);
  Log = new TSDBGrid(this);
  Log->SetReadOnly(true);
  Log->SetShowTitles(true);
  // The order matters: LogTypeComboSelect() retitles columns 4 and 5 by index, and LogTitleClick()
  // turns a column index into the field name given here.
  Log->SetColumns({{"DateTime", "Date "},
                   {"status", "Status"},
                   {"PatParentName", "Patient name"},
                   {"PatParentID", "Patient ID"},
                   {"SerNum", "Series Number"},
                   {"Description", "Description"}});
  Log->SetDataSource(fSource.get());

  DetailsPanel = new QWidget(this);
  // Stays disabled until TransferSheetShow() has loaded the log for the first time.
  DetailsPanel->setEnabled(false);
  auto *details = new QGridLayout(DetailsPanel);
  auto text = [this](const char *s = "") { return new QLabel(s, DetailsPanel); };
  InfoHeadLabel = text("Series");
  StatusText = text();
  QFont big = StatusText->font();
  big.setPointSize(big.pointSize() + 4);
  StatusText->setFont(big);
  details->addWidget(InfoHeadLabel, 0, 0);
  details->addWidget(StatusText, 0, 1);
  int row = 1;
  // Puts a label and a new value label side by side in the current grid row, then moves down one
  // row. The value pointer is passed by reference because this call creates the widget; the
  // returned label lets callers keep those whose text or visibility changes later.
  auto line = [&](QLabel *label, QLabel *&value, int column = 0) {
    value = text();
    details->addWidget(label, row, column);
    details->addWidget(value, row, column + 1);
    ++row;
    return label;
  };
  line(text("Patient name:"), PatientNameText);
  line(text("Patient ID:"), PatientIdText);
  line(text("Started:"), StartedText);
  line(text("Finished:"), FinishedText);
  DetailsInfoLabel = line(text("Info:"), InfoText);
  StudyLabel = line(text("Study ID:"), StuIDText);
  SeriesLabel = line(text("Series number:"), SerNumText);
  CountLabel = line(text("Images:"), ImageCountLabel);
  SeriesCountLabel = text();
  DesignCountLabel = text();
  OtherFilesLabel = line(text("Other files:"), FileCountLabel);
  details->addWidget(SeriesCountLabel, 6, 2);
  details->addWidget(DesignCountLabel, 7, 2);
  // Starts again at row 1, now in columns 3 and 4, so that the remote lines stand beside the
  // patient lines.
  row = 1;
  line(text("Remote name:"), RemoteNameText, 3);
  line(text("Remote node:"), RemoteNodeText, 3);
  line(text("Remote port:"), RemotePortText, 3);
  line(text("Remote AE-title:"), RemoteTitleText, 3);
  ShowDetailsLabel = new QLabel("Show details", this);
  ShowDetailsLabel->installEventFilter(this);
  DetailsPanel->setVisible(false);

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(LQPanel);
  layout->addWidget(LogPanel);
  // The grid alone has a stretch factor, so it gives or takes the height when a panel slides.
  layout->addWidget(Log, 1);
  layout->addWidget(ShowDetailsLabel);
  layout->addWidget(DetailsPanel);

  using A = studybase::TTransferLog;
  // Wraps a member command for connect() so that its errors end up in Guarded(). The member
  // pointer is copied into the inner lambda, as this function's locals are gone when a click
  // arrives.
  const auto guarded = [this](void (TTransferLogPage::*command)()) {
    return [this, command] { Guarded(*fLog, [&] { (this->*command)(); }); };
  };
  const auto action = [this](A::Action a) {
    return [this, a] { Guarded(*fLog, [&] { LogButtonClick(a); }); };
  };
  connect(RefreshLogButton, &QPushButton::clicked, this, guarded(&TTransferLogPage::RefreshLogButtonClick));
  connect(ResendButton, &QPushButton::clicked, this, action(A::acResend));
  connect(AbortButton, &QPushButton::clicked, this, action(A::acAbort));
  connect(DeleteButton2, &QPushButton::clicked, this, action(A::acDelete));
  connect(ClearButton, &QPushButton::clicked, this, guarded(&TTransferLogPage::ClearButtonClick));
  connect(LQFilterButton, &QPushButton::clicked, this, &TTransferLogPage::LQFilterButtonClick);
  connect(LQTodayButton, &QPushButton::clicked, this, guarded(&TTransferLogPage::LQTodayButtonClick));
  connect(LQYesterdayButton, &QPushButton::clicked, this, guarded(&TTransferLogPage::LQYesterdayButtonClick));
  connect(LQClearButton, &QPushButton::clicked, this,
          [this] { Guarded(*fLog, [&] { LQClearButtonClick(true); }); });
  connect(LQNameCombo, QOverload<int>::of(&QComboBox::activated), this,
          guarded(&TTransferLogPage::RefreshLogButtonClick));
  connect(LQIDCombo, QOverload<int>::of(&QComboBox::activated), this,
          guarded(&TTransferLogPage::RefreshLogButtonClick));
  connect(LogTypeCombo, QOverload<int>::of(&QComboBox::activated), this,
          guarded(&TTransferLogPage::LogTypeComboSelect));
  Log->OnCellClick = [this](int) { Guarded(*fLog, [&] { LogCellClick(true); }); };
  Log->OnTitleClick = [this](int column) { Guarded(*fLog, [&] { LogTitleClick(column); }); };
  // The log must be on the new row before LogCellClick() runs, otherwise the details and the
  // button states would belong to the row just left.
  fSource->AfterScroll = [this] {
    fLog->MoveTo(fSource->RecNo());
    LogCellClick(false);
  };
  // Runs last because it fills controls created above. Passing false sets the filters without
  // refreshing; the first load comes with TransferSheetShow().
  LQClearButtonClick(false);
}

// The grid is a child widget and is deleted by the QWidget base, after this class's members. It is
// detached first so that it does not keep a pointer to a destroyed cursor.
TTransferLogPage::~TTransferLogPage() {
  Log->SetDataSource(nullptr);
  fSource.reset();
}

bool TTransferLogPage::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ShowDetailsLabel && event->type() == QEvent::MouseButtonRelease) {
    ShowDetailsLabelClick();
    return true;
  }
  // Both the main Return key and the keypad's Enter count. Returning true consumes the key press,
  // so the date field does not handle it as well.
  if ((watched == LQFromDate || watched == LQToDate) && event->type() == QEvent::KeyPress &&
      (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return ||
       static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter)) {
    Guarded(*fLog, [&] { RefreshLogButtonClick(); });
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Copies the controls into the log's filter. The log does not see the widgets, so a command that
// depends on the filters has to call this first, or it would run with the values of the previous
// one.
void TTransferLogPage::ReadFilters() {
  studybase::LogFilter &f = fLog->filter;
  f.view = LogTypeCombo->currentIndex();
  f.from = FromQDate(LQFromDate->date());
  f.to = FromQDate(LQToDate->date());
  f.name = LQNameCombo->currentText().toStdString();
  f.id = LQIDCombo->currentText().toStdString();
}

// Common end of the commands. The cursor is refreshed first, since that may change the current row
// on which the details and button states depend.
void TTransferLogPage::AfterRefresh() {
  fSource->Refresh();
  ShowDetails();
  UpdateActions();
}

void TTransferLogPage::RefreshLogButtonClick() {
  ReadFilters();
  fLog->Refresh();
  AfterRefresh();
}

void TTransferLogPage::TransferSheetShow() {
  ReadFilters();
  fLog->Show();
  AfterRefresh();
  DetailsPanel->setEnabled(true);
}

// The details are redrawn only when the log reports true, but the buttons are updated in either
// case, as another row can allow other actions.
void TTransferLogPage::LogCellClick(bool withColumn) {
  if (fLog->CellClick(withColumn))
    ShowDetails();
  UpdateActions();
}

// Copies the log's prepared details into the labels; texts and visibility flags are decided there,
// not here.
void TTransferLogPage::ShowDetails() {
  const studybase::LogDetails &d = fLog->details;
  StatusText->setText(Q(d.status));
  PatientNameText->setText(Q(d.patientName));
  PatientIdText->setText(Q(d.patientId));
  StartedText->setText(Q(d.started));
  FinishedText->setText(Q(d.finished));
  DetailsInfoLabel->setText(Q(d.infoLabel));
  InfoText->setText(Q(d.info));
  StudyLabel->setText(Q(d.studyLabel));
  StudyLabel->setVisible(d.studyLabelShown);
  StuIDText->setText(Q(d.stuId));
  StuIDText->setVisible(d.stuIdShown);
  SeriesLabel->setText(Q(d.seriesLabel));
  SerNumText->setText(Q(d.serNum));
  SerNumText->setVisible(d.serNumShown);
  CountLabel->setText(Q(d.countLabel));
  ImageCountLabel->setText(Q(d.imageCount));
  CountLabel->setVisible(d.countsShown);
  ImageCountLabel->setVisible(d.countsShown);
  SeriesCountLabel->setText(Q(d.seriesCount));
  DesignCountLabel->setText(Q(d.designCount));
  FileCountLabel->setText(Q(d.fileCount));
  for (QLabel *l : {SeriesCountLabel, DesignCountLabel, FileCountLabel, OtherFilesLabel})
    l->setVisible(d.sessionCountsShown);
  RemoteNameText->setText(Q(d.remoteName));
  RemoteNodeText->setText(Q(d.remoteNode));
  RemotePortText->setText(Q(d.remotePort));
  RemoteTitleText->setText(Q(d.remoteTitle));
  // With remoteLines 0 the remote values are hidden, with 1 to 3 only the name shows, and from 4
  // on node, port and title appear too.
  RemoteNameText->setVisible(d.remoteLines >= 1);
  for (QLabel *l : {RemoteNodeText, RemotePortText, RemoteTitleText})
    l->setVisible(d.remoteLines >= 4);
  DetailsPanel->update();
}

void TTransferLogPage::LogTitleClick(int column) {
  const auto &columns = Log->Columns();
  if (column < 0 || column >= int(columns.size()))
    return;
  // The log gets the field name, not the title, so sorting does not depend on the view: column 4
  // is "SerNum" even while its title reads "Type:".
  ReadFilters();
  fLog->TitleClick(columns[size_t(column)].fieldName);
  AfterRefresh();
}

void TTransferLogPage::LogTypeComboSelect() {
  ReadFilters();
  fLog->SelectView(LogTypeCombo->currentIndex());
  // Works on a copy, which takes effect only with SetColumns() below. Column 4 is hidden for
  // sessions, so the other two cases must switch it on again.
  std::vector<TSDBGridColumn> columns = Log->Columns();
  switch (LogTypeCombo->currentIndex()) {
  case 0:
    InfoHeadLabel->setText("Series");
    columns[4].title = "Series number:";
    columns[4].visible = true;
    columns[5].title = "Description:";
    break;
  case 1:
    InfoHeadLabel->setText("Session");
    columns[4].visible = false;
    columns[5].title = "Name:";
    break;
  default:
    InfoHeadLabel->setText("Design");
    columns[4].title = "Type:";
    columns[4].visible = true;
    columns[5].title = "Name:";
    break;
  }
  Log->SetColumns(columns);
  AfterRefresh();
}

int &TTransferLogPage::SlideDelay() {
  static int delay = 64;
  return delay;
}

// Animates inside this call, without returning to the event loop, so the page takes no input until
// the slide ends. Opening from 1 to 64 passes 19, 37 and 55, then is set to 64; closing from 64
// passes 46, 28 and 10, then ends at 1 and hides the panel.
void TTransferLogPage::Slide(QWidget *panel, int to) {
  // After a slide the fixed height is also the maximum height, so it tells where the panel stands.
  // A hidden panel starts from 1.
  int h = panel->isVisible() ? panel->maximumHeight() : 1;
  if (h > 10000) // never slid: its natural height
    h = panel->sizeHint().height();
  panel->setVisible(true);
  const int step = to > h ? 18 : -18;
  while ((step > 0 && h + step < to) || (step < 0 && h + step > to)) {
    h += step;
    panel->setFixedHeight(h);
    // Painted at once with repaint(), because update() would wait for the event loop and the steps
    // would not be seen.
    panel->repaint();
    Log->repaint();
    if (SlideDelay() > 0)
      QThread::msleep(unsigned(SlideDelay()));
  }
  panel->setFixedHeight(to);
  panel->setVisible(to > 1);
  update();
}

void TTransferLogPage::LQFilterButtonClick() { Slide(LQPanel, LQPanel->isVisible() ? 1 : 64); }

void TTransferLogPage::LQClearButtonClick(bool fromButton) {
  fLog->ClearFilters(false);
  LQNameCombo->clear();
  LQIDCombo->clear();
  for (const std::string &n : fLog->patientNames)
    LQNameCombo->addItem(Q(n));
  for (const std::string &n : fLog->patientIds)
    LQIDCombo->addItem(Q(n));
  // Adding the first item to an empty combo selects it, which would leave the first patient as a
  // filter. The empty edit text undoes that.
  LQNameCombo->setEditText(QString());
  LQIDCombo->setEditText(QString());
  const QDate today = ToQDate(fLog->clock());
  // The range comes before the dates, because a date edit keeps its value within its limits; a
  // maximum left from an earlier day would hold back today's date.
  for (QDateEdit *d : {LQFromDate, LQToDate})
    d->setDateRange(QDate(1899, 1, 1), today);
  LQFromDate->setDate(QDate(1899, 1, 1));
  LQToDate->setDate(today);
  if (fromButton)
    RefreshLogButtonClick();
}

void TTransferLogPage::LQTodayButtonClick() {
  const QDate today = ToQDate(fLog->clock());
  LQFromDate->setDate(today);
  // Both ends are the same day, so the filter covers that one day; the patient filters stay as
  // they are.
  LQToDate->setDate(today);
  RefreshLogButtonClick();
}

void TTransferLogPage::LQYesterdayButtonClick() {
  const QDate yesterday = ToQDate(studybase::DayBefore(fLog->clock()));
  LQFromDate->setDate(yesterday);
  LQToDate->setDate(yesterday);
  RefreshLogButtonClick();
}

// The flag is flipped before the details are fetched, so the log already sees the new state. The
// labels are filled before Slide() is called, because the target height comes from the panel's
// size hint, which depends on their texts.
void TTransferLogPage::ShowDetailsLabelClick() {
  fLog->logDetailsShown = !fLog->logDetailsShown;
  if (fLog->logDetailsShown) {
    LogCellClick(false);
    ShowDetailsLabel->setText("Hide details");
  } else {
    ShowDetailsLabel->setText("Show details");
  }
  Slide(DetailsPanel, fLog->logDetailsShown ? DetailsPanel->sizeHint().height() : 1);
}

// Resend, abort and delete share this path and differ only in the value passed on; the refresh
// afterwards shows their effect on the list.
void TTransferLogPage::LogButtonClick(studybase::TTransferLog::Action action) {
  ReadFilters();
  fLog->LogButtonClick(action);
  AfterRefresh();
}

void TTransferLogPage::ClearButtonClick() {
  ReadFilters();
  fLog->ClearButtonClick();
  AfterRefresh();
}

void TTransferLogPage::StudiesDisplayUpdate(QAction *sender) {
  if (sender)
    sender->setEnabled(fLog->SubLogHasStudies());
}

// Asks the log about each action for its current row. Refresh and Clear do not depend on a row and
// are left alone.
void TTransferLogPage::UpdateActions() {
  using A = studybase::TTransferLog;
  ResendButton->setEnabled(fLog->ActionEnabled(A::acResend));
  AbortButton->setEnabled(fLog->ActionEnabled(A::acAbort));
  DeleteButton2->setEnabled(fLog->ActionEnabled(A::acDelete));
}
