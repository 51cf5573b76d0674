#pragma once
// The transfer log page without its widgets: the log users, the log list of
// series, session or design transfers with its date, name and ID filters and
// its sort, the details of the current row, and what the user does to the
// queue from the page (resend, abort, delete, clear).
//
// The page reads and writes the log tables on the window's connection with
// three transactions of its own: one for the list, one for the counts and one
// for the changes. The receiving service works on the same rows; abort and
// delete pause it with "STOP" and resume it with "CONTINUE", a resend is
// followed by "RESET". Main thread only; database errors are raised
// (plat::EIBError) except where an operation reports them itself.

#include "plugins/studybase/window/DBQueryText.h"

#include <functional>
#include <memory>
#include <string>

namespace plat {
class TIBDatabase;
class TIBTransaction;
class TIBQuery;
} // namespace plat

namespace studybase {

enum LogView { lvSeriesLog = 0, lvSessionLog = 1, lvDesignLog = 2 };

struct LogFilter {
  int view = lvSeriesLog;
  Date from{std::chrono::year{1899}, std::chrono::January, std::chrono::day{1}};
  Date to = Today();
  std::string name; // '*' is a wildcard
  std::string id;
  // A result column of the log and "ASC" or "DESC".
  std::string sortField = "DateTime";
  std::string sortOrder = "DESC";
};

// The result columns every view answers with.
bool IsLogColumn(const std::string &field);
// The log statement of the filter's view for the owners userUID and
// serviceUID (series view only). Raises std::invalid_argument for a sort
// that is no result column or direction.
SqlText LogStatement(const LogFilter &filter, int userUID, int serviceUID);
// The name of the process's user ("active").
std::string ActiveUser();
// The clicked column: the same column again switches the direction, another
// one sorts ascending by it.
void ToggleSort(LogFilter &filter, const std::string &field);

// What the details panel shows of the current row.
struct LogDetails {
  std::string status, patientName, patientId, started, finished, info, stuId, serNum;
  std::string infoLabel = "Info:";
  std::string countLabel = "Images:";
  std::string imageCount;
  std::string studyLabel, seriesLabel;
  std::string seriesCount, designCount, fileCount;
  bool studyLabelShown = false, stuIdShown = false, serNumShown = false;
  bool countsShown = false;        // CountLabel and ImageCountLabel
  bool sessionCountsShown = false; // the three session counts and "Other files:"
  // 0: no remote lines, 1: the name only, 4: name, node, port and AE title.
  int remoteLines = 0;
  std::string remoteName, remoteNode, remotePort, remoteTitle;
};

class TTransferLog {
public:
  // The connection must outlive the page.
  explicit TTransferLog(plat::TIBDatabase &db);
  ~TTransferLog();
  TTransferLog(const TTransferLog &) = delete;
  TTransferLog &operator=(const TTransferLog &) = delete;

  LogFilter filter;
  bool logDetailsShown = false;
  int currentLogUID = -1;
  LogDetails details;

  // ---- Hooks of the window
  // One command to the receiving service; raises when it cannot be reached.
  // By default the job log's command client on the configured port.
  std::function<void(const std::string &)> sendCommand;
  // The service is shown as running.
  std::function<bool()> receptorOn = [] { return false; };
  // Styled error message (icon kind 2, OK alone).
  std::function<void(const std::string &caption, const std::string &text)> error;
  // The database page's refresh.
  std::function<void()> refreshDatabase;
  std::function<void(int ms)> sleep;
  // Now as "yyyy.mm.dd hh:nn:ss".
  std::function<std::string()> now;
  std::function<Date()> clock = Today;

  // The user's LogUID, the Log row made when unknown; "active" is the
  // process's user. -1 when the row cannot be read back.
  int GetLogUID(const std::string &user);

  // ---- The list
  void Refresh();
  plat::TIBQuery &LogQuery();
  // Fills the details for the current row; with no column only when the row
  // changed. True when the details were filled.
  bool CellClick(bool withColumn);
  void TitleClick(const std::string &field);
  // The page is shown: newest first.
  void Show();
  void SelectView(int view);
  // The filter panel's Reset: the patient lists, the full date span.
  void ClearFilters(bool refresh);
  void TodayClick();
  void YesterdayClick();
  std::vector<std::string> patientNames, patientIds;
  // Moves to row n (1-based) of the list.
  void MoveTo(int64_t recNo);

  // The count query is open with a column LogStUID.
  bool SubLogHasStudies() const;

  // ---- Actions
  enum Action { acResend, acAbort, acDelete };
  bool ActionEnabled(Action action);
  // The three actions on the current row (series view only), then both refreshes.
  void LogButtonClick(Action action);
  void ResendSeries(int logSeUID);
  void AbortSeries(int logSeUID);
  void DeleteSeries(int logSeUID);
  // Removes the finished study transfers of this user and of the service.
  void ClearButtonClick();

private:
  // The study transfer the series transfer belongs to, when it has one.
  bool StudyOfSeries(int logSeUID, int64_t &study);
  // Runs `work` with the receiving service stopped (when it runs) for
  // `waitMs` first; a failure is shown after `failure`.
  void WhileReceiverPaused(int waitMs, const char *failure, const std::function<void()> &work);
  std::string Now() const;
  std::string Current(const char *field) const;
  void Rollback(plat::TIBTransaction &t);
  void CommitExec();
  plat::TIBQuery &Exec(const char *sql);
  int Count(const char *sql, int uid);

  plat::TIBDatabase &fDb;
  std::unique_ptr<plat::TIBTransaction> fLogTr, fSubTr, fExecTr;
  std::unique_ptr<plat::TIBQuery> fLog, fSub, fExec, fRemote;
};

} // namespace studybase
