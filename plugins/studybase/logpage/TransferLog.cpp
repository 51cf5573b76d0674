/*
 * Keeps the transfer log page's list, details and queue actions in step with the log tables. The
 * filter is turned into a parameterised statement, Refresh runs it, and CellClick turns the
 * current row into the details. The actions change rows through one shared query, commit, and are
 * followed by another Refresh, so the list shows the new state. The list, the detail lookups and
 * the changes run in separate transactions, and a query has to be closed before its transaction is
 * ended or its text replaced.
 */
#include "plugins/studybase/logpage/TransferLog.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/rtl/Exception.h"
#include "plugins/studybase/joblog/TLogDBModule.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <pwd.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace studybase {

namespace {

// The result columns in select order: ORDER BY names a column by its
// position, so no text of the caller reaches the statement.
constexpr std::array<const char *, 13> kLogColumns = {
    "DateTime", "finish_datetime", "status", "info",        "RemoteUID", "PatParentName", "PatParentID",
    "StuID",    "SerNum",          "UID",    "Description", "StuParent", "SerInsUID"};

// The OR of the two owners is in parentheses because LogStatement appends further AND conditions,
// which would otherwise bind to the second owner alone.
const char *const kSeriesSelect =
    "SELECT DISTINCT l.\"start_datetime\" AS \"DateTime\", l.\"finish_datetime\", l.\"status\", l.\"info\", "
    "s.\"RemoteUID\", st.\"PatParentName\", st.\"PatParentID\", st.\"StuID\", se.\"SerNum\", "
    "l.\"LogSeUID\" AS \"UID\", se.\"SerDes\" AS \"Description\", se.\"StuParent\", l.\"SerInsUID\" "
    "FROM \"StudyLevel\" st, \"SeriesLog\" l, \"SeriesLevel\" se, \"StudiesLog\" s "
    "WHERE st.\"StuInsUID\" = se.\"StuParent\" AND se.\"SerInsUID\" = l.\"SerInsUID\" "
    "AND s.\"LogStUID\" = l.\"LogStUID\" AND (s.\"LogUID\" = ? OR s.\"LogUID\" = ?)";
// The aliases fit session data into the column names of the series list: StuID carries the bold
// series, SerNum the DTI series. The order must follow kLogColumns, since sorting goes by
// position.
const char *const kSessionSelect =
    "SELECT DISTINCT l.\"start_datetime\" AS \"DateTime\", l.\"finish_datetime\", l.\"status\", l.\"info\", "
    "l.\"RemoteUID\", f.\"PatNam\" AS \"PatParentName\", f.\"PatID\" AS \"PatParentID\", "
    "f.\"BoldSeries\" AS \"StuID\", f.\"DTISeries\" AS \"SerNum\", l.\"LogSesUID\" AS \"UID\", "
    "f.\"SessionName\" AS \"Description\" "
    "FROM \"SessionLog\" l, \"SessionFile\" f WHERE l.\"SessionID\" = f.\"SessionID\"";
const char *const kDesignSelect =
    "SELECT DISTINCT l.\"start_datetime\" AS \"DateTime\", l.\"finish_datetime\", l.\"status\", l.\"info\", "
    "l.\"RemoteUID\", f.\"PatNam\" AS \"PatParentName\", f.\"PatID\" AS \"PatParentID\", "
    "f.\"TypeID\" AS \"StuID\", t.\"Description\" AS \"SerNum\", l.\"LogDesUID\" AS \"UID\", "
    "f.\"Name\" AS \"Description\" "
    "FROM \"DesignLog\" l, \"DesignFile\" f, \"Types\" t "
    "WHERE l.\"DesignID\" = f.\"DesignID\" AND f.\"TypeID\" = t.\"TypeID\"";

std::string Upper(std::string s) {
  for (char &c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Makes the pattern for a comparison with an UPPER() column: "smi*" becomes "SMI%". Without a
// wildcard the whole value has to match, apart from case.
std::string LikeText(const std::string &typed) {
  std::string s = Upper(typed);
  std::replace(s.begin(), s.end(), '*', '%');
  return s;
}

// An empty string counts as blank too, as all_of is true for an empty range.
bool Blank(const std::string &s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// Zero-padded with the year first, so that comparing such texts as strings gives the order of the
// dates. NowText writes its date part the same way.
std::string DotDate(Date d) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d.%02u.%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return b;
}

std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y.%m.%d %H:%M:%S", &tm);
  return b;
}

// Like a plain field read, but a closed or empty query and an unknown column all give an empty
// string instead of an error.
std::string FieldText(const plat::TIBQuery &q, const char *name) {
  if (!q.Active() || q.IsEmpty())
    return std::string();
  for (int i = 0; i < q.FieldCount(); ++i)
    if (q.Fields(i).Name() == name)
      return q.Fields(i).AsString();
  return std::string();
}

} // namespace

// Accepts the columns of the widest view. StuParent and SerInsUID pass here, yet LogStatement
// refuses them outside the series view.
bool IsLogColumn(const std::string &field) {
  return std::find(kLogColumns.begin(), kLogColumns.end(), field) != kLogColumns.end();
}

// The parameters must be added in the order of their question marks: the two owners (series view
// only), the date bounds, then name and ID if they are set.
SqlText LogStatement(const LogFilter &filter, int userUID, int serviceUID) {
  const auto column = std::find(kLogColumns.begin(), kLogColumns.end(), filter.sortField);
  // The series select has 13 columns, the other two have 11. Sorting sessions by SerInsUID, at
  // index 12, is therefore refused before the database would see a position it doesn't have.
  const int columns = filter.view == lvSeriesLog ? 13 : 11;
  if (column == kLogColumns.end() || column - kLogColumns.begin() >= columns)
    throw std::invalid_argument("The log cannot be sorted by " + filter.sortField);
  if (filter.sortOrder != "ASC" && filter.sortOrder != "DESC")
    throw std::invalid_argument("No sort direction: " + filter.sortOrder);
  SqlText s;
  if (filter.view == lvSeriesLog) {
    s.text = kSeriesSelect;
    s.params = {int64_t(userUID), int64_t(serviceUID)};
  } else {
    s.text = filter.view == lvSessionLog ? kSessionSelect : kDesignSelect;
  }
  // Both ends are inclusive and the time is filled up to the last second, so equal from and to
  // dates cover that whole day.
  s.text += " AND l.\"start_datetime\" >= ? AND l.\"start_datetime\" <= ?";
  s.params.emplace_back(DotDate(filter.from) + " 00:00:00");
  s.params.emplace_back(DotDate(filter.to) + " 23:59:59");
  const bool series = filter.view == lvSeriesLog;
  const std::string nameColumn = series ? "st.\"PatParentName\"" : "f.\"PatNam\"";
  const std::string idColumn = series ? "st.\"PatParentID\"" : "f.\"PatID\"";
  // In the series view a name of spaces alone still filters. The other views treat it as no
  // filter.
  if (!filter.name.empty() && (series || !Blank(filter.name))) {
    s.text += " AND UPPER(" + nameColumn + ") LIKE ?";
    s.params.emplace_back(LikeText(filter.name));
  }
  if (!filter.id.empty() && (series || !Blank(filter.id))) {
    s.text += " AND UPPER(" + idColumn + ") LIKE ?";
    s.params.emplace_back(LikeText(filter.id));
  }
  // SQL counts columns from 1: "DateTime" at index 0 becomes ORDER BY 1, "status" at index 2
  // becomes ORDER BY 3.
  s.text += " ORDER BY " + std::to_string(column - kLogColumns.begin() + 1) + " " + filter.sortOrder;
  return s;
}

// Asks for the effective user first and falls back to the USER variable if there is no account
// name. Both are cut to 260 bytes, and the result is empty if neither exists.
std::string ActiveUser() {
  if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
    return std::string(pw->pw_name).substr(0, 260);
  if (const char *u = std::getenv("USER"))
    return std::string(u).substr(0, 260);
  return std::string();
}

// With the list sorted by "status" ASC, a click on "status" gives DESC, and a click on "info" then
// gives "info" ASC. The field is not checked here; LogStatement does that.
void ToggleSort(LogFilter &filter, const std::string &field) {
  if (field == filter.sortField) {
    filter.sortOrder = filter.sortOrder == "ASC" ? "DESC" : "ASC";
  } else {
    filter.sortField = field;
    filter.sortOrder = "ASC";
  }
}

// fRemote shares fSubTr with fSub, so ending that transaction concerns both queries. The default
// sendCommand keeps a reference to db, one more reason why the connection must outlive the page.
TTransferLog::TTransferLog(plat::TIBDatabase &db)
    : fDb(db), fLogTr(std::make_unique<plat::TIBTransaction>(db)),
      fSubTr(std::make_unique<plat::TIBTransaction>(db)), fExecTr(std::make_unique<plat::TIBTransaction>(db)),
      fLog(std::make_unique<plat::TIBQuery>(db, *fLogTr)),
      fSub(std::make_unique<plat::TIBQuery>(db, *fSubTr)),
      fExec(std::make_unique<plat::TIBQuery>(db, *fExecTr)),
      fRemote(std::make_unique<plat::TIBQuery>(db, *fSubTr)) {
  sendCommand = [&db](const std::string &command) { TLogDBModule::GetInstance(&db)->SendCommand(command); };
  sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  now = NowText;
}

// The queries are closed first, as they still read within the transactions that are rolled back
// next. Changes not yet committed are dropped.
TTransferLog::~TTransferLog() {
  fLog->Close();
  fSub->Close();
  fExec->Close();
  fRemote->Close();
  for (auto *t : {fLogTr.get(), fSubTr.get(), fExecTr.get()})
    if (t->InTransaction())
      t->Rollback();
}

std::string TTransferLog::Now() const { return now ? now() : NowText(); }

void TTransferLog::Rollback(plat::TIBTransaction &t) {
  if (t.InTransaction())
    t.Rollback();
}

void TTransferLog::CommitExec() {
  if (fExecTr->InTransaction())
    fExecTr->Commit();
}

// Every call returns the same query object, closed and with its parameters still to be set.
// Results of the previous statement must be copied out before the next call. Unchanged text is not
// set again.
plat::TIBQuery &TTransferLog::Exec(const char *sql) {
  fExec->Close();
  if (fExec->SQL() != sql)
    fExec->SetSQL(sql);
  return *fExec;
}

int TTransferLog::GetLogUID(const std::string &user) {
  const std::string name = user == "active" ? ActiveUser() : user;
  auto read = [&] {
    plat::TIBQuery &q = Exec("SELECT \"LogUID\" FROM \"Log\" WHERE \"user\" = ?");
    q.SetString(0, name, true);
    q.Open();
  };
  read();
  if (fExec->Eof()) {
    fExec->Close();
    plat::TIBQuery &q = Exec("INSERT INTO \"Log\" (\"LogUID\", \"user\") VALUES (0, ?)");
    q.SetString(0, name, true);
    q.ExecSQL();
    CommitExec();
    // The row is inserted with LogUID 0, so the key is taken from the table by a second read and
    // not assumed.
    read();
  }
  int uid = -1;
  if (!fExec->Eof())
    uid = fExec->FieldByName("LogUID").AsInteger();
  fExec->Close();
  // A later call must see rows that others added meanwhile.
  CommitExec();
  return uid;
}

plat::TIBQuery &TTransferLog::LogQuery() { return *fLog; }

std::string TTransferLog::Current(const char *field) const { return FieldText(*fLog, field); }

// Reloads the list and puts the cursor back where it was, if that row can still be found. The
// details are refilled even when the same row is current, since its status may have changed.
void TTransferLog::Refresh() {
  const int userUID = GetLogUID("active");
  const int serviceUID = GetLogUID("%standard%");
  const plat::TBookmark mark = fLog->GetBookmark();
  // Built while the old list is still open: a sort that is refused raises here and leaves that
  // list as it was.
  const SqlText statement = LogStatement(filter, userUID, serviceUID);
  fLog->Close();
  Rollback(*fLogTr);
  fRemote->Close();
  fSub->Close();
  // fRemote and fSub both had to be closed for this. Ending the transactions lets the next reads
  // start new ones and see what the receiving service has committed meanwhile.
  Rollback(*fSubTr);
  Apply(*fLog, statement);
  fLog->Prepare();
  fLog->Open();
  if (filter.view == lvDesignLog)
    fLog->FetchAll();
  if (fLogTr->InTransaction() && mark.recNo > 0) {
    fLog->FetchAll();
    if (fLog->BookmarkValid(mark))
      fLog->GotoBookmark(mark);
  }
  CellClick(true);
}

// Moves the cursor only. The details keep showing the earlier row until CellClick is called.
void TTransferLog::MoveTo(int64_t recNo) {
  if (fLog->Active())
    fLog->SetRecNo(recNo);
}

// The statement must take the UID as its only parameter and name its result "images". fSub is
// closed again before returning, so calls can follow one another.
int TTransferLog::Count(const char *sql, int uid) {
  fSub->Close();
  if (fSub->SQL() != sql)
    fSub->SetSQL(sql);
  fSub->SetInteger(0, uid);
  fSub->Open();
  const int n = fSub->Eof() ? 0 : fSub->FieldByName("images").AsInteger();
  fSub->Close();
  return n;
}

bool TTransferLog::CellClick(bool withColumn) {
  if (!logDetailsShown || !fLog->Active())
    return false;
  // An empty list gives -1, the same value currentLogUID starts with. A click without a column
  // then changes nothing.
  int uid = -1;
  if (!fLog->IsEmpty()) {
    const std::string text = Current("UID");
    uid = text.empty() ? -1 : std::stoi(text);
  }
  if (uid == currentLogUID && !withColumn)
    return false;
  currentLogUID = uid;
  // Filled in a local and moved to details at the end, so a query that raises halfway leaves the
  // shown details untouched.
  LogDetails d;
  d.status = Current("status");
  d.patientName = Current("PatParentName");
  d.patientId = Current("PatParentID");
  d.started = Current("DateTime");
  d.finished = Current("finish_datetime");
  d.info = Current("info");
  d.stuId = Current("StuID");
  d.serNum = Current("SerNum");
  d.infoLabel = d.status == "Received" ? "From:" : "Info:";
  const bool sending = d.status == "Sending" || d.status == "Sent";
  d.countLabel = sending ? "Images sent/total:" : "Images:";
  bool remoteFound = false;
  const std::string remote = Current("RemoteUID");
  fRemote->Close();
  if (!remote.empty()) {
    const char *sql = "SELECT * FROM \"RemoteEntities\" WHERE \"uid\" = ?";
    if (fRemote->SQL() != sql)
      fRemote->SetSQL(sql);
    fRemote->SetInteger(0, std::stoll(remote));
    fRemote->Open();
    fRemote->First();
    remoteFound = !fRemote->Eof();
    if (remoteFound) {
      d.remoteName = FieldText(*fRemote, "name");
      d.remoteNode = FieldText(*fRemote, "storageNode");
      d.remotePort = FieldText(*fRemote, "storagePort");
      d.remoteTitle = FieldText(*fRemote, "storageSCPTitle");
    }
  }
  switch (filter.view) {
  case lvSeriesLog: {
    const int total =
        Count("SELECT COUNT(\"LogImUID\") AS \"images\" FROM \"ImageLog\" WHERE \"LogSeUID\" = ?", uid);
    d.imageCount = std::to_string(total);
    // With 40 images of which 12 are sent, a series in "Sending" or "Sent" shows "12/40". Any
    // other status shows just "40".
    if (sending)
      d.imageCount = std::to_string(Count("SELECT COUNT(\"LogImUID\") AS \"images\" FROM \"ImageLog\" "
                                          "WHERE \"LogSeUID\" = ? AND \"status\" = 'Sent'",
                                          uid)) +
                     "/" + d.imageCount;
    d.studyLabel = "Study ID:";
    d.seriesLabel = "Series number:";
    d.studyLabelShown = d.stuIdShown = d.serNumShown = d.countsShown = true;
    d.remoteLines = remoteFound ? 4 : 0;
    break;
  }
  case lvSessionLog:
    d.seriesCount = std::to_string(
        Count("SELECT COUNT(*) AS \"images\" FROM \"SeriesLog\" WHERE \"LogSesUID\" = ?", uid));
    d.designCount = std::to_string(
        Count("SELECT COUNT(*) AS \"images\" FROM \"DesignLog\" WHERE \"LogSesUID\" = ?", uid));
    d.fileCount =
        std::to_string(Count("SELECT COUNT(*) AS \"images\" FROM \"FilesLog\" WHERE \"LogSesUID\" = ?", uid));
    d.sessionCountsShown = true;
    d.studyLabel = "Number of series:";
    d.seriesLabel = "Number of designs:";
    d.studyLabelShown = true;
    d.remoteLines = remoteFound ? 1 : 0;
    break;
  default:
    d.seriesLabel = "Design type:";
    d.serNumShown = true;
    d.remoteLines = remoteFound ? 1 : 0;
    break;
  }
  details = std::move(d);
  return true;
}

void TTransferLog::TitleClick(const std::string &field) {
  ToggleSort(filter, field);
  Refresh();
}

void TTransferLog::Show() {
  filter.sortField = "DateTime";
  filter.sortOrder = "DESC";
  Refresh();
}

void TTransferLog::SelectView(int view) {
  filter.view = view;
  // The sort goes back to the default because the old column may not exist in the new view, as
  // with StuParent, and LogStatement would raise.
  filter.sortField = "DateTime";
  filter.sortOrder = "DESC";
  Refresh();
  // No row has this value, so the next call fills the details for a list with rows. On an empty
  // list it returns false.
  currentLogUID = -1;
  CellClick(false);
}

// Reloads the patient lists from PatientLevel, not from the log, so they also offer patients
// without a transfer. With refresh false the shown list keeps its old filter until the next
// Refresh.
void TTransferLog::ClearFilters(bool refresh) {
  auto list = [&](const char *sql) {
    std::vector<std::string> out;
    plat::TIBQuery &q = Exec(sql);
    q.Open();
    for (; !q.Eof(); q.Next())
      out.push_back(q.Fields(0).AsString());
    q.Close();
    return out;
  };
  patientNames = list("SELECT DISTINCT \"PatNam\" FROM \"PatientLevel\"");
  patientIds = list("SELECT DISTINCT \"PatID\" FROM \"PatientLevel\"");
  CommitExec();
  filter.name.clear();
  filter.id.clear();
  filter.from = Date{std::chrono::year{1899}, std::chrono::January, std::chrono::day{1}};
  filter.to = clock();
  if (refresh)
    Refresh();
}

void TTransferLog::TodayClick() {
  filter.from = filter.to = clock();
  Refresh();
}

void TTransferLog::YesterdayClick() {
  filter.from = filter.to = DayBefore(clock());
  Refresh();
}

bool TTransferLog::SubLogHasStudies() const {
  if (!fSub->Active())
    return false;
  for (int i = 0; i < fSub->FieldCount(); ++i)
    if (fSub->Fields(i).Name() == "LogStUID")
      return true;
  return false;
}

// An empty but open list has an empty status, which disables resend and abort. Delete stays
// enabled, and LogButtonClick ignores it when there is no row.
bool TTransferLog::ActionEnabled(Action action) {
  if (!fLog->Active())
    return false;
  const std::string status = Current("status");
  switch (action) {
  case acResend:
    return status == "Sent" || status == "Aborted";
  case acAbort:
    return status == "Waiting" || status == "Sending";
  default:
    return true;
  }
}

// Outside the series view, or without a row, no action runs, but both refreshes still do. The UID
// is read first because it belongs to the row current at the click.
void TTransferLog::LogButtonClick(Action action) {
  if (filter.view == lvSeriesLog && fLog->Active() && !fLog->IsEmpty()) {
    const int uid = std::stoi(Current("UID"));
    switch (action) {
    case acResend:
      ResendSeries(uid);
      break;
    case acAbort:
      AbortSeries(uid);
      break;
    case acDelete:
      DeleteSeries(uid);
      break;
    }
  }
  if (refreshDatabase)
    refreshDatabase();
  Refresh();
}

// Leaves study unchanged when it returns false. The query stays open until the next Exec closes
// it.
bool TTransferLog::StudyOfSeries(int logSeUID, int64_t &study) {
  plat::TIBQuery &q = Exec("SELECT \"LogStUID\" FROM \"SeriesLog\" WHERE \"LogSeUID\" = ?");
  q.SetInteger(0, logSeUID);
  q.Open();
  if (q.Eof() || q.Fields(0).IsNull())
    return false;
  study = q.Fields(0).AsInt64();
  return true;
}

void TTransferLog::ResendSeries(int logSeUID) {
  try {
    const std::string t = Now();
    // Begins a new transaction, so the updates work on the current rows and nothing pending is
    // committed with them.
    Rollback(*fExecTr);
    plat::TIBQuery *q = &Exec("UPDATE \"SeriesLog\" SET \"status\" = 'Waiting', \"start_datetime\" = ?, "
                              "\"finish_datetime\" = ? WHERE \"LogSeUID\" = ?");
    q->SetString(0, t);
    q->SetString(1, t);
    q->SetInteger(2, logSeUID);
    q->ExecSQL();
    int64_t study = 0;
    if (StudyOfSeries(logSeUID, study)) {
      q = &Exec("UPDATE \"StudiesLog\" SET \"status\" = 'Waiting', \"start_datetime\" = ?, "
                "\"finish_datetime\" = ? WHERE \"LogStUID\" = ?");
      q->SetString(0, t);
      q->SetString(1, t);
      q->SetInteger(2, study);
      q->ExecSQL();
    }
    q = &Exec("UPDATE \"ImageLog\" SET \"status\" = 'Waiting', \"start_datetime\" = ?, "
              "\"finish_datetime\" = ? WHERE \"LogSeUID\" = ?");
    q->SetString(0, t);
    q->SetString(1, t);
    q->SetInteger(2, logSeUID);
    q->ExecSQL();
    // The commit has to come before "RESET": the service works on the same rows and can't see them
    // as "Waiting" until then.
    CommitExec();
    if (receptorOn())
      sendCommand("RESET");
  } catch (const std::exception &e) {
    if (error)
      error("Error", std::string("Could not resend transfer.\n") + e.what());
  }
}

void TTransferLog::WhileReceiverPaused(int waitMs, const char *failure, const std::function<void()> &work) {
  // Read once, so that "CONTINUE" is sent exactly when "STOP" was, even if the shown state changes
  // during the work.
  const bool on = receptorOn();
  if (on) {
    // Outside the try block on purpose of order: if "STOP" raises, the work does not run and the
    // exception goes to the caller.
    sendCommand("STOP");
    sleep(waitMs);
  }
  try {
    work();
  } catch (const std::exception &e) {
    if (error)
      error("Error", failure + std::string(e.what()));
  }
  // Reached after a reported failure as well, since the catch above doesn't rethrow; the service
  // would otherwise stay stopped.
  if (on)
    sendCommand("CONTINUE");
}

void TTransferLog::AbortSeries(int logSeUID) {
  WhileReceiverPaused(250, "Could not abort transfer.\n", [&] {
    const std::string t = Now();
    Rollback(*fExecTr);
    // The status condition is checked again in the statement because the list may be outdated. A
    // series sent in the meantime keeps "Sent".
    plat::TIBQuery *q =
        &Exec("UPDATE \"SeriesLog\" SET \"status\" = 'Aborted', \"finish_datetime\" = ? "
              "WHERE \"LogSeUID\" = ? AND (\"status\" = 'Waiting' OR \"status\" = 'Sending')");
    q->SetString(0, t);
    q->SetInteger(1, logSeUID);
    q->ExecSQL();
    int64_t study = 0;
    if (StudyOfSeries(logSeUID, study)) {
      // Runs after the series update so that this series already counts as aborted. If another
      // series of the study is "Sent", the study keeps its status. NULL keys are left out of the
      // subquery, since a single one would stop NOT IN from being true for any row.
      q = &Exec("UPDATE \"StudiesLog\" SET \"status\" = 'Aborted', \"finish_datetime\" = ? "
                "WHERE \"LogStUID\" = ? AND (\"status\" = 'Waiting' OR \"status\" = 'Sending') "
                "AND \"LogStUID\" NOT IN (SELECT \"LogStUID\" FROM \"SeriesLog\" "
                "WHERE \"status\" <> 'Aborted' AND \"LogStUID\" IS NOT NULL)");
      q->SetString(0, t);
      q->SetInteger(1, study);
      q->ExecSQL();
    }
    // Only images still waiting are changed, so those already sent keep their status and stay in
    // the sent count.
    q = &Exec("UPDATE \"ImageLog\" SET \"status\" = 'Aborted', \"finish_datetime\" = ? "
              "WHERE \"LogSeUID\" = ? AND \"status\" = 'Waiting'");
    q->SetString(0, t);
    q->SetInteger(1, logSeUID);
    q->ExecSQL();
    CommitExec();
  });
}

void TTransferLog::DeleteSeries(int logSeUID) {
  WhileReceiverPaused(500, "Could not delete transfer.\n", [&] {
    Rollback(*fExecTr);
    plat::TIBQuery *q = &Exec("DELETE FROM \"SeriesLog\" WHERE \"LogSeUID\" = ?");
    q->SetInteger(0, logSeUID);
    q->ExecSQL();
    // Looks for a study transfer that no series refers to any more, which can only show up after
    // the delete above.
    q = &Exec("SELECT DISTINCT \"LogStUID\" FROM \"StudiesLog\" WHERE \"LogStUID\" NOT IN "
              "(SELECT \"LogStUID\" FROM \"SeriesLog\" WHERE \"LogStUID\" IS NOT NULL)");
    q->Open();
    if (!q->Eof()) {
      // Copied before the next Exec, which closes the query it comes from.
      const int64_t study = q->Fields(0).AsInt64();
      q = &Exec("DELETE FROM \"StudiesLog\" WHERE \"LogStUID\" = ?");
      q->SetInteger(0, study);
      q->ExecSQL();
    }
    CommitExec();
  });
}

// Both owners are looked up first, because GetLogUID uses the same query and commits its
// transaction. The series list joins SeriesLog to StudiesLog, so the series of a removed study
// transfer are gone from it after Refresh.
void TTransferLog::ClearButtonClick() {
  const int userUID = GetLogUID("active");
  const int serviceUID = GetLogUID("%standard%");
  Rollback(*fExecTr);
  plat::TIBQuery &q =
      Exec("DELETE FROM \"StudiesLog\" WHERE (\"status\" = 'Sent' OR \"status\" = 'Received') "
           "AND (\"LogUID\" = ? OR \"LogUID\" = ?)");
  q.SetInteger(0, userUID);
  q.SetInteger(1, serviceUID);
  q.ExecSQL();
  CommitExec();
  if (refreshDatabase)
    refreshDatabase();
  Refresh();
}

} // namespace studybase
