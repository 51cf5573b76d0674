/*
 * Keeps the send and receive logs in the database and builds the transfer queue from them.
 * Database work is written as a body for an operation: RunOperation takes the shared lock,
 * connects if needed, commits or rolls back, and notes the time of last use, while a background
 * thread drops the connection once it has been idle long enough. A send job starts as waiting
 * study, series and image rows, which GetPriorityList turns into transfers and the status bookings
 * then carry upwards from image to study. Received objects take another path: concurrent callers
 * queue their records, and one of them writes the whole batch in a single transaction.
 */
#include "receptor/joblog/TLogDBModule.h"

#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ReceptorFilesFolders.h"
#include "receptor/service/ServiceClock.h"
#include "studydb/Statements.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <utility>

namespace sql = studydb::sql;

namespace receptor {

namespace {

constexpr const char *kConnectFailed = "Could not establish a connection to the Dicom Database";

// Builds the parameter list of an IN clause: 3 gives "?, ?, ?". Zero would give an empty list,
// which the caller avoids because its chunks hold at least one image.
std::string Placeholders(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i)
    s += i ? ", ?" : "?";
  return s;
}

// No range check here: a status from outside must have been checked before it comes this far, as
// UpdateImageStatus and UpdateImageStatuses do.
const char *Name(int status) { return LogStatus::Names[status]; }

constexpr const char *kMismatch = "Transfer status mismatch - transfer aborted.";
constexpr const char *kReceiveUser = "%standard%";

} // namespace

// The mutex is created on first use and never deleted, so it can still be locked by code that runs
// while the process shuts down. It must be recursive: RunOperation holds it while it calls
// setDBIsConnected, which locks it again.
std::recursive_mutex &LogDBLock() {
  static auto *lock = new std::recursive_mutex;
  return *lock;
}

// Only settles the paths; the database is opened by the first operation. A failure here is
// reported but not thrown, so the object exists in any case. Without a path no lease can be
// acquired, and operations then fail at their first statement.
TLogDBModule::TLogDBModule(const std::string &databasePath) {
  try {
    const std::string logFolder = ReceptorFilesFolders::getLogFolder();
    if (logFolder.empty())
      throw plat::Exception("no common application-data folder");
    LogUnit::BasePath = logFolder;
    fPath = databasePath.empty() ? ReceptorFilesFolders::getDBFolder() + studydb::DicomDatabase::FileName
                                 : databasePath;
  } catch (...) {
    LogUnit::GetInstance()->ReportSystemEvent(LogUnit::DatabaseConnectFailed, 1, 0, nullptr, 0);
  }
  // Started last, because the thread works on members of this object.
  fCloser = std::thread([this] { CloseWhenIdle(); });
}

// The order matters. The flag is set under fIdleLock so that the thread can't miss it between its
// test and its wait, and the thread is joined before the connection is dropped, so the two can't
// both be at it.
TLogDBModule::~TLogDBModule() {
  {
    std::lock_guard<std::mutex> g(fIdleLock);
    fStopping = true;
  }
  fIdleWake.notify_all();
  fCloser.join();
  std::lock_guard<std::recursive_mutex> lock(LogDBLock());
  Drop();
  LogUnit::GetInstance()->ReportSystemEvent(LogUnit::DatabaseClosed, 1, 0, nullptr, 2);
}

void TLogDBModule::Report(const std::string &text) {
  LogUnit::GetInstance()->ReportSystemEvent(LogUnit::DatabaseError, 1, 1, &text, 0);
}

// Opens or drops the connection. Failing to open is reported but not thrown; a caller learns of it
// from getDBIsConnected or from the exception in Statement.
void TLogDBModule::setDBIsConnected(bool connect) {
  std::lock_guard<std::recursive_mutex> lock(LogDBLock());
  if (!connect) {
    Drop();
    return;
  }
  if (getDBIsConnected())
    return;
  // A lease may still be held here although its connection is gone. It is released before a new
  // one is asked for.
  fLease.reset();
  // The first attempt comes at once and up to kOpenRetries more follow, each after a wait. The
  // lock is held throughout, so other operations wait as well.
  for (int attempt = 0; attempt <= kOpenRetries && !fLease; ++attempt) {
    if (attempt > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(kRetryWaitMs));
    try {
      if (!fPath.empty())
        fLease = studydb::DicomDatabase::Acquire(fPath);
    } catch (...) {
      // tried again until the attempts are used up
    }
  }
  if (!fLease)
    Report(kConnectFailed);
}

bool TLogDBModule::getDBIsConnected() const { return fLease && fLease->Database().Connected(); }

// The caller must hold LogDBLock. Open work is committed first; if that fails, the lease is
// discarded rather than simply given back. CloseIdle comes after the release, as the connection is
// in use until then.
void TLogDBModule::Drop() {
  if (!fLease)
    return;
  try {
    if (fLease->Transaction().InTransaction())
      fLease->Transaction().Commit();
  } catch (...) {
    fLease->Discard();
  }
  fLease.reset();
  studydb::DicomDatabase::CloseIdle(fPath);
}

// Looks about once a second whether the last operation is IdleCloseSeconds or more ago. fIdleLock
// is held except while waiting, which is why the destructor's flag is seen without delay.
void TLogDBModule::CloseWhenIdle() {
  std::unique_lock<std::mutex> g(fIdleLock);
  while (!fStopping) {
    fIdleWake.wait_for(g, std::chrono::seconds(1));
    if (fStopping)
      break;
    // Only tries the lock. If an operation holds it, the database is not idle anyway, and waiting
    // here with fIdleLock held would block the destructor. fLastUse is read under the same lock
    // under which RunOperation writes it.
    std::unique_lock<std::recursive_mutex> lock(LogDBLock(), std::try_to_lock);
    if (lock.owns_lock() && fLease &&
        std::chrono::steady_clock::now() - fLastUse >= std::chrono::seconds(IdleCloseSeconds))
      Drop();
  }
}

// The way for a body to get a query. It remembers the text for failure messages and closes the
// query, so that it can be bound and run afresh. Without a connection it throws, which ends the
// operation.
plat::TIBQuery &TLogDBModule::Statement(const std::string &sql) {
  if (!fLease)
    throw plat::Exception(kConnectFailed);
  fStatement = sql;
  plat::TIBQuery &q = fLease->Statement(sql);
  q.Close();
  // The count starts anew with each operation, and the first statement is number 1. With fFailAt
  // at 3 the third statement throws before it is run; at 0 none does.
  if (++fStatements == fFailAt)
    throw plat::Exception("Failure injected at statement " + std::to_string(fFailAt));
  return q;
}

void TLogDBModule::Exec(plat::TIBQuery &q) { q.ExecSQL(); }
void TLogDBModule::Open(plat::TIBQuery &q) { q.Open(); }

// Runs a body as one transaction and returns whether it was committed. The logged text is what, if
// given; otherwise the last statement when nameStatement is set, or else the error's message. A
// body must not start another operation: the lock would allow it, but the inner one would commit
// or roll back the outer one's work.
bool TLogDBModule::RunOperation(const std::string &what, const std::function<void()> &body,
                                bool nameStatement, uint32_t event, bool *conflict) {
  std::lock_guard<std::recursive_mutex> lock(LogDBLock());
  fStatements = 0;
  fStatement.clear();
  setDBIsConnected(true);
  bool ok = false;
  std::string failure;
  try {
    body();
    // The commit is inside the try, so a failing commit is rolled back and logged like a failing
    // statement.
    if (fLease && fLease->Transaction().InTransaction())
      fLease->Transaction().Commit();
    ok = true;
  } catch (const plat::EIBError &e) {
    failure = nameStatement && !fStatement.empty() ? fStatement : e.what();
    // A caller that passes conflict wants to try again itself, so the clash is flagged and event 0
    // keeps it out of the log. Without the pointer a clash is logged like other errors.
    if (conflict && e.IsConflict()) {
      *conflict = true;
      event = 0;
    }
  } catch (const std::exception &e) {
    failure = nameStatement && !fStatement.empty() ? fStatement : e.what();
  } catch (...) {
    failure = nameStatement && !fStatement.empty() ? fStatement : "Unknown error";
  }
  if (!ok) {
    // Nothing of a failed operation stays.
    try {
      // If even the rollback fails, the connection can't be relied on. The lease is discarded, and
      // the next operation acquires a new one.
      if (fLease && fLease->Transaction().InTransaction())
        fLease->Transaction().Rollback();
    } catch (...) {
      fLease->Discard();
      fLease.reset();
    }
    const std::string text = what.empty() ? failure : what;
    if (event != 0)
      LogUnit::GetInstance()->ReportSystemEvent(event, 1, 1, &text, 0);
  }
  // Set after failures too, and at the end, so a long operation does not count as idle time.
  fLastUse = std::chrono::steady_clock::now();
  return ok;
}

// Gives local time in whole seconds, with the largest unit first, so that sorting the text sorts
// by time. The clock counts in days: 0.5 becomes 43200 seconds. It is rounded rather than cut,
// since a fraction just below a full second would otherwise give the second before.
std::string TLogDBModule::NowText() {
  const double days = ServiceClock::Now();
  const std::time_t t = std::time_t(std::llround(days * 86400.0));
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y.%m.%d %H:%M:%S", &local);
  return text;
}

// The day number of the local date plus the fraction of the day: 18:00:00 adds 64800 / 86400 =
// 0.75. tm counts years from 1900 and months from 0, hence the two corrections.
std::string TLogDBModule::GetDoubleDateTime() {
  const std::time_t t = std::time_t(std::llround(ServiceClock::Now() * 86400.0));
  std::tm local{};
  localtime_r(&t, &local);
  return sql::DayNumberText(
      double(sql::DaysFromEpoch(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday))) +
      (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0);
}

double TLogDBModule::GetDoubleDateTime(const std::string &text) { return sql::DayNumber(text); }

// Makes one line of a message: a newline becomes a space, a carriage return goes, so "a\r\nb"
// gives "a b".
std::string TLogDBModule::NormaliseInfo(const std::string &info) {
  std::string s;
  for (char c : info)
    if (c == '\n')
      s += ' ';
    else if (c != '\r')
      s += c;
  std::string joined;
  // Each pair of spaces becomes one, in a single pass: two spaces give one, three or four give
  // two.
  for (size_t i = 0; i < s.size(); ++i) {
    joined += s[i];
    if (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ')
      ++i;
  }
  return plat::Trim(joined);
}

// Finds the user's row or adds it, and returns its key, or -1 on failure. This is an operation of
// its own, so it must be called before another one starts, not from inside its body.
int TLogDBModule::GetLogUID(const std::string &user) {
  int uid = -1;
  const bool ok = Run("GetLogUID", [&] {
    plat::TIBQuery &find = Statement(sql::SelectLogUser);
    sql::Bind(find, user);
    Open(find);
    if (find.Eof()) {
      plat::TIBQuery &insert = Statement(sql::InsertLogUser);
      sql::Bind(insert, user);
      Exec(insert);
      uid = insert.FieldCount() > 0 ? insert.Fields(0).AsInteger() : -1;
    } else {
      uid = find.FieldCount() > 0 ? find.Fields(0).AsInteger() : -1;
    }
  });
  // The key may have been read although the commit then failed, so it counts only together with
  // ok.
  return ok ? uid : -1;
}

// Registers a send job: one waiting row for each study, series and image found in the database.
// The identifiers are trimmed in place, so the caller's list changes. Unknown images are passed
// over; the result is true only if at least one image was logged.
bool TLogDBModule::AddJobToLog(std::vector<std::string> &images, int remote, int priority,
                               const std::string &user) {
  if (images.empty())
    return false;
  // One time for the whole job. It is also part of the search for existing study and series rows
  // below, so it must not be taken again on the way.
  const std::string now = NowText();
  // Committed on its own before the job starts, so the user's row stays even if the job fails.
  const int logUID = GetLogUID(user);
  if (logUID == -1)
    return false;
  fLookups.clear();
  size_t inserted = 0;
  const bool ok = Run(
      "",
      [&] {
        // Both maps live across the chunks, so a study or series whose images fall into several
        // chunks still gets a single row. The series map is keyed by study row and series
        // together.
        std::map<std::string, int> studies;
        std::map<std::pair<int, std::string>, int> series;
        // Limits the number of parameters in one lookup. Five images with a chunk of two would be
        // looked up as 2, 2 and 1.
        for (size_t from = 0; from < images.size(); from += kChunk) {
          const size_t to = std::min(images.size(), from + kChunk);
          for (size_t i = from; i < to; ++i)
            images[i] = plat::Trim(images[i]);
          fLookups.push_back(to - from);
          plat::TIBQuery &find = Statement(
              R"(SELECT s."StuParent", s."SerInsUID", i."SOPInsUID", i."ImaNum" FROM "SeriesLevel" s )"
              R"(JOIN "ImageLevel" i ON s."SerInsUID" = i."SerParent" WHERE i."SOPInsUID" IN ()" +
              Placeholders(to - from) + R"() ORDER BY s."StuParent", s."SerInsUID", i."ImaNum")");
          for (size_t i = from; i < to; ++i)
            find.SetString(int(i - from), images[i]);
          Open(find);
          struct Found {
            std::string study, series, image;
          };
          // The rows are copied out and the query closed before the inserts begin, so no result is
          // left open while the other statements run.
          std::vector<Found> found;
          for (; !find.Eof(); find.Next())
            found.push_back(
                {find.Fields(0).AsString(), find.Fields(1).AsString(), find.Fields(2).AsString()});
          find.Close();
          for (const Found &f : found) {
            auto study = studies.find(f.study);
            if (study == studies.end()) {
              // Jobs of the same second share a study row only when they go
              // to the same remote entity.
              plat::TIBQuery &q = Statement(R"(SELECT "LogStUID" FROM "StudiesLog" WHERE "StuInsUID" = ? )"
                                            R"(AND "start_datetime" = ? AND "RemoteUID" = ?)");
              sql::Bind(q, f.study, now, remote);
              Open(q);
              int key = -1;
              // A hit means that a job of the same second to the same remote already has this
              // study; the images are added to its row, which keeps its user and priority.
              if (!q.Eof()) {
                key = q.Fields(0).AsInteger();
              } else {
                plat::TIBQuery &insert = Statement(sql::InsertStudiesLog);
                sql::Bind(insert, logUID, f.study, remote, Name(LogStatus::Waiting), now, now, priority);
                Exec(insert);
                key = insert.Fields(0).AsInteger();
              }
              study = studies.emplace(f.study, key).first;
            }
            const auto seriesId = std::make_pair(study->second, f.series);
            auto row = series.find(seriesId);
            if (row == series.end()) {
              plat::TIBQuery &q = Statement(R"(SELECT "LogSeUID" FROM "SeriesLog" WHERE "SerInsUID" = ? )"
                                            R"(AND "start_datetime" = ? AND "LogStUID" = ?)");
              sql::Bind(q, f.series, now, study->second);
              Open(q);
              int key = -1;
              if (!q.Eof()) {
                key = q.Fields(0).AsInteger();
              } else {
                plat::TIBQuery &insert = Statement(sql::InsertSeriesLog);
                sql::Bind(insert, study->second, f.series, Name(LogStatus::Waiting), now, now,
                          std::optional<int64_t>());
                Exec(insert);
                key = insert.Fields(0).AsInteger();
              }
              row = series.emplace(seriesId, key).first;
            }
            plat::TIBQuery &insert = Statement(sql::InsertImageLog);
            sql::Bind(insert, row->second, f.image, Name(LogStatus::Waiting), now, now);
            Exec(insert);
            ++inserted;
          }
        }
      },
      true);
  // A job of which no image was found commits without error, so the count decides whether anything
  // is there to send.
  return ok && inserted > 0;
}

// Works on a copy, because the other overload trims the list it is given.
bool TLogDBModule::AddJobToLog(const std::vector<std::string> &images, int remote, int priority,
                               const std::string &user) {
  std::vector<std::string> copy = images;
  return AddJobToLog(copy, remote, priority, user);
}

void TLogDBModule::UpdateImageStatus(int logImUID, int status, const std::string &info) {
  if (status < 0 || status >= int(std::size(LogStatus::Names)))
    return;
  const std::string now = NowText();
  Run("", [&] { BookImage(logImUID, status, info, now); });
}

// Books several images in one transaction and with one time. Entries with an unknown status are
// left out first, so they can't spoil the group. A single booking takes the ordinary way, as there
// is nothing to group.
void TLogDBModule::UpdateImageStatuses(const std::vector<ImageBooking> &bookings) {
  std::vector<ImageBooking> valid;
  for (const ImageBooking &b : bookings)
    if (b.status >= 0 && b.status < int(std::size(LogStatus::Names)))
      valid.push_back(b);
  if (valid.empty())
    return;
  if (valid.size() == 1)
    return UpdateImageStatus(valid[0].imageLogId, valid[0].status, valid[0].info);
  const std::string now = NowText();
  const bool together = RunQuietly([&] {
    for (const ImageBooking &b : valid)
      BookImage(b.imageLogId, b.status, b.info, now);
  });
  // Nothing of a failed group stays: each booking then goes alone, and a
  // failure is reported as it would be for it alone.
  if (!together)
    for (const ImageBooking &b : valid)
      UpdateImageStatus(b.imageLogId, b.status, b.info);
}

// Must run inside an operation, whose transaction holds all its updates. Sending is special: it
// marks only the study and series and leaves the image row waiting. Other statuses go to the image
// row and from there upwards.
void TLogDBModule::BookImage(int logImUID, int status, const std::string &info, const std::string &now) {
  const std::string text = NormaliseInfo(info);
  if (status == LogStatus::Sending) {
    plat::TIBQuery &q =
        Statement(R"(SELECT i."LogSeUID", s."LogStUID" FROM "ImageLog" i JOIN "SeriesLog" s )"
                  R"(ON s."LogSeUID" = i."LogSeUID" WHERE i."LogImUID" = ? AND s."status" = ?)");
    sql::Bind(q, int64_t(logImUID), Name(LogStatus::Waiting));
    Open(q);
    // Only the first image of a series finds it waiting. For the next ones the series is already
    // marked, and nothing is written.
    if (q.Eof())
      return;
    const int64_t seriesKey = q.Fields(0).AsInt64(), studyKey = q.Fields(1).AsInt64();
    plat::TIBQuery &study = Statement(R"(UPDATE "StudiesLog" SET "status" = ? WHERE "LogStUID" = ?)");
    sql::Bind(study, Name(status), studyKey);
    Exec(study);
    plat::TIBQuery &series = Statement(R"(UPDATE "SeriesLog" SET "status" = ? WHERE "LogSeUID" = ?)");
    sql::Bind(series, Name(status), seriesKey);
    Exec(series);
    return;
  }
  plat::TIBQuery &image = Statement(
      R"(UPDATE "ImageLog" SET "status" = ?, "finish_datetime" = ?, "info" = ? WHERE "LogImUID" = ?)");
  // Binds the first three parameters, the info as a placeholder; its text and the key follow
  // separately at indexes 2 and 3.
  sql::Bind(image, Name(status), now, std::string());
  sql::Text(image, 2, text);
  image.SetInteger(3, logImUID);
  Exec(image);
  // Up one level at a time, each once none of its rows waits.
  struct Level {
    const char *parentOf, *waiting, *update;
  };
  // Each level names its parent query, its count of rows still waiting and its update. With three
  // waiting images, the first two bookings find 2 and 1 left and stop; the third finds 0, so the
  // series is updated and then the study is checked in the same way.
  const Level levels[] = {
      {R"(SELECT "LogSeUID" FROM "ImageLog" WHERE "LogImUID" = ?)",
       R"(SELECT COUNT(*) FROM "ImageLog" WHERE "LogSeUID" = ? AND "status" = ?)",
       R"(UPDATE "SeriesLog" SET "status" = ?, "finish_datetime" = ?, "info" = ? )"
       R"(WHERE "LogSeUID" = ? AND "status" IN (?, ?))"},
      {R"(SELECT "LogStUID" FROM "SeriesLog" WHERE "LogSeUID" = ?)",
       R"(SELECT COUNT(*) FROM "SeriesLog" WHERE "LogStUID" = ? AND "status" = ?)",
       R"(UPDATE "StudiesLog" SET "status" = ?, "finish_datetime" = ?, "info" = ? )"
       R"(WHERE "LogStUID" = ? AND "status" IN (?, ?))"},
  };
  // Holds the image key at first, then the series key, then the study key.
  int64_t key = logImUID;
  for (const Level &level : levels) {
    plat::TIBQuery &parent = Statement(level.parentOf);
    sql::Bind(parent, key);
    Open(parent);
    // Without a parent the key becomes -1, which is expected to match no row, so the steps below
    // change nothing.
    key = parent.Eof() || parent.Fields(0).IsNull() ? -1 : parent.Fields(0).AsInt64();
    plat::TIBQuery &waiting = Statement(level.waiting);
    sql::Bind(waiting, key, Name(LogStatus::Waiting));
    Open(waiting);
    // Booking an image back to Waiting ends here too, since that image itself is then counted.
    if (waiting.Fields(0).AsInt64() > 0)
      return;
    // The parent takes the status and info of the booking that left no row waiting. A parent that
    // is neither Waiting nor Sending keeps what it has.
    plat::TIBQuery &update = Statement(level.update);
    sql::Bind(update, Name(status), now, std::string(), key, Name(LogStatus::Waiting),
              Name(LogStatus::Sending));
    sql::Text(update, 2, text);
    Exec(update);
  }
}

// Puts the study of one image back to waiting. It writes status, finish time and info, and leaves
// start_datetime alone. The new finish time moves the study behind others of the same priority in
// GetPriorityList.
void TLogDBModule::UpdateStartDate(unsigned logImUID, const std::string &info) {
  const std::string now = NowText();
  Run("", [&] {
    plat::TIBQuery &series = Statement(R"(SELECT "LogSeUID" FROM "ImageLog" WHERE "LogImUID" = ?)");
    sql::Bind(series, int64_t(logImUID));
    Open(series);
    const int64_t seriesKey = series.Eof() || series.Fields(0).IsNull() ? -1 : series.Fields(0).AsInt64();
    plat::TIBQuery &study = Statement(R"(SELECT "LogStUID" FROM "SeriesLog" WHERE "LogSeUID" = ?)");
    sql::Bind(study, seriesKey);
    Open(study);
    const int64_t studyKey = study.Eof() || study.Fields(0).IsNull() ? -1 : study.Fields(0).AsInt64();
    // Series already Sent are left out, and so are their images. In the other series only waiting
    // or sending images are touched, so an image with a final status is not sent again. The series
    // go before the images, whose subquery still finds them, as it only excludes Sent.
    const char *updates[] = {
        R"(UPDATE "StudiesLog" SET "status" = ?, "finish_datetime" = ?, "info" = ? WHERE "LogStUID" = ?)",
        R"(UPDATE "SeriesLog" SET "status" = ?, "finish_datetime" = ?, "info" = ? )"
        R"(WHERE "LogStUID" = ? AND "status" <> ?)",
        R"(UPDATE "ImageLog" SET "status" = ?, "finish_datetime" = ?, "info" = ? WHERE "status" IN (?, ?) )"
        R"(AND "LogSeUID" IN (SELECT "LogSeUID" FROM "SeriesLog" WHERE "LogStUID" = ? AND "status" <> ?))",
    };
    const char *waiting = Name(LogStatus::Waiting), *sent = Name(LogStatus::Sent);
    // The statements differ in their parameters, hence the three ways to bind, but the info is at
    // index 2 in each of them.
    for (int step = 0; step < 3; ++step) {
      plat::TIBQuery &q = Statement(updates[step]);
      if (step == 0)
        sql::Bind(q, waiting, now, info, studyKey);
      else if (step == 1)
        sql::Bind(q, waiting, now, info, studyKey, sent);
      else
        sql::Bind(q, waiting, now, info, waiting, Name(LogStatus::Sending), studyKey, sent);
      sql::Text(q, 2, info);
      Exec(q);
    }
  });
}

// Returns rows left in Sending to Waiting, so that they are picked up again. It must not run while
// a transfer is under way, as that would be offered a second time. ImageLog is not listed because
// BookImage never writes Sending to an image row.
void TLogDBModule::resetSending(bool pushRows) {
  Run("", [&] {
    // The send logs first, then the push logs.
    const char *tables[] = {"StudiesLog", "SeriesLog", "DesignLog", "SessionLog", "FilesLog"};
    // The count relies on the order of the table list: the first two are the send logs, and the
    // other three are added only for pushRows.
    for (size_t i = 0; i < (pushRows ? 5u : 2u); ++i) {
      const char *table = tables[i];
      plat::TIBQuery &q =
          Statement(std::string("UPDATE \"") + table + "\" SET \"status\" = ? WHERE \"status\" = ?");
      sql::Bind(q, Name(LogStatus::Waiting), Name(LogStatus::Sending));
      Exec(q);
    }
  });
}

// Removes the frame rows whose image is no longer in ImageLevel. A row without an identifier goes
// too, since null equals nothing.
void TLogDBModule::CleanImageFrameTable() {
  Run("", [&] {
    plat::TIBQuery &q = Statement(R"(DELETE FROM "ImageFrame" f WHERE NOT EXISTS )"
                                  R"((SELECT 1 FROM "ImageLevel" i WHERE i."SOPInsUID" = f."SOPInsUID"))");
    Exec(q);
  });
}

// An empty result can mean that there is no such row or that the query failed; the caller can't
// tell the two apart.
std::string TLogDBModule::GetSOPInsUID(unsigned logImUID) {
  std::string uid;
  Run("", [&] {
    plat::TIBQuery &q = Statement(R"(SELECT "SOPInsUID" FROM "ImageLog" WHERE "LogImUID" = ?)");
    sql::Bind(q, int64_t(logImUID));
    Open(q);
    uid = q.Eof() ? std::string() : q.Fields(0).AsString();
  });
  return uid;
}

double TLogDBModule::ServiceDays(const std::string &text) {
  // Read as local time: the day number checks the form and gives the fields.
  const double days = sql::DayNumber(text);
  // Moves the day number to a count from 1970 and splits it as if it were UTC, just to get the
  // fields back: 25570.5 gives 129600 seconds, that is 2 January 1970, 12:00. mktime then reads
  // these fields as local time, which puts the result on the scale of ServiceClock::Now.
  const std::time_t asUtc = std::time_t(std::llround((days - 25569.0) * 86400.0));
  std::tm local{};
  gmtime_r(&asUtc, &local);
  // gmtime_r leaves this at 0, meaning no summer time. With -1 mktime finds out for itself;
  // otherwise a summer date would be an hour off.
  local.tm_isdst = -1;
  return double(std::mktime(&local)) / 86400.0;
}

// Adds one transfer to the queue for each waiting study that has something to send, highest
// priority first. The rows stay waiting; they change only when the transfer is booked, so a second
// call before that would queue the same studies again.
void TLogDBModule::GetPriorityList(TransferQueue &queue) {
  Run("", [&] {
    struct Study {
      int priority, port;
      std::string aeTitle, host, finish, start;
      int64_t key;
    };
    std::vector<Study> studies;
    // Times have whole seconds: jobs last tried in one second go in the order
    // they were registered, not in one the engine's sort happens to give.
    plat::TIBQuery &waiting = Statement(
        R"(SELECT s."priority", r."storageSCPTitle", r."storageNode", r."storagePort", )"
        R"(s."finish_datetime", s."LogStUID", s."start_datetime" FROM "StudiesLog" s JOIN "RemoteEntities" r )"
        R"(ON s."RemoteUID" = r."uid" WHERE s."status" = ? )"
        R"(ORDER BY s."priority" DESC, s."finish_datetime", s."LogStUID")");
    sql::Bind(waiting, Name(LogStatus::Waiting));
    Open(waiting);
    for (; !waiting.Eof(); waiting.Next())
      studies.push_back({waiting.Fields(0).IsNull() ? -1 : waiting.Fields(0).AsInteger(),
                         waiting.Fields(3).IsNull() ? -1 : waiting.Fields(3).AsInteger(),
                         waiting.Fields(1).AsString(), waiting.Fields(2).AsString(),
                         waiting.Fields(4).AsString(), waiting.Fields(6).AsString(),
                         waiting.Fields(5).AsInt64()});
    waiting.Close();
    // Aborts one series or study row and logs its key. Without this the row would stay waiting and
    // be found again by each later call.
    auto giveUp = [&](const char *table, const char *key, int64_t value, const std::string &line) {
      plat::TIBQuery &q = Statement(std::string("UPDATE \"") + table +
                                    "\" SET \"status\" = ?, \"info\" = ? WHERE \"" + key + "\" = ?");
      sql::Bind(q, Name(LogStatus::Aborted), kMismatch, value);
      Exec(q);
      LogUnit::GetInstance()->logToFile(line + std::to_string(value), 1);
    };
    for (const Study &study : studies) {
      const double start = ServiceDays(study.start), finish = ServiceDays(study.finish);
      plat::TIBQuery &series =
          Statement(R"(SELECT "LogSeUID" FROM "SeriesLog" WHERE "LogStUID" = ? AND "status" = ?)");
      sql::Bind(series, study.key, Name(LogStatus::Waiting));
      Open(series);
      // The keys are collected and the query closed first, because the loop below runs further
      // statements, updates among them.
      std::vector<int64_t> seriesKeys;
      for (; !series.Eof(); series.Next())
        seriesKeys.push_back(series.Fields(0).AsInt64());
      series.Close();
      std::vector<std::string> files;
      std::vector<int> images;
      for (int64_t seriesKey : seriesKeys) {
        plat::TIBQuery &q =
            Statement(R"(SELECT t."Path", i."LogImUID" FROM "InstanceTable" t JOIN "ImageLog" i )"
                      R"(ON t."ImageUID" = i."SOPInsUID" WHERE i."LogSeUID" = ? AND i."status" = ? )"
                      R"(ORDER BY i."LogImUID")");
        sql::Bind(q, seriesKey, Name(LogStatus::Waiting));
        Open(q);
        // The series waits, but none of its images is both waiting and stored with a path. Only
        // this series is given up; the study goes on with its others.
        if (q.Eof())
          giveUp(
              "SeriesLog", "LogSeUID", seriesKey,
              "Series detected with transfer status mismatch between images and series. Aborting LogSeUID: ");
        // Files and images are filled in step: the entries at the same index belong together, and
        // later bookings depend on it.
        for (; !q.Eof(); q.Next()) {
          files.push_back(q.Fields(0).AsString());
          images.push_back(q.Fields(1).IsNull() ? 0 : q.Fields(1).AsInteger());
        }
        q.Close();
      }
      // Reached when no series gave an image, also when the study had no waiting series at all.
      // With two series of which one is empty, the study is still queued with the images of the
      // other.
      if (images.empty()) {
        giveUp("StudiesLog", "LogStUID", study.key,
               "Series detected with transfer status mismatch between images and series/studies. Aborting "
               "LogStUID: ");
        continue;
      }
      queue.push_back(std::make_unique<Transfer>(study.priority, std::move(files), std::move(images),
                                                 study.host, study.port, study.aeTitle, start, finish,
                                                 study.key));
    }
  });
}

int TLogDBModule::AddReceivedToLog(const std::string &sopInstanceUID, const std::string &callingAETitle,
                                   int studyLogId) {
  return AddReceivedToLog(std::vector<std::string>{sopInstanceUID}, callingAETitle, studyLogId);
}

// Logs received objects and returns the key of their study row, which the caller passes in again
// with the association's next objects; 0 means none yet. On failure the key passed in comes back.
// Callers that arrive while one is recording are gathered and written together: if B and C come
// while A records, one of them then writes both.
int TLogDBModule::AddReceivedToLog(const std::vector<std::string> &sopInstanceUIDs,
                                   const std::string &callingAETitle, int studyLogId) {
  if (sopInstanceUIDs.empty())
    return studyLogId;
  // The key of the receive user is remembered, which saves an operation for each call; -1 means it
  // is not known. It is looked up before the record is queued, since GetLogUID is an operation of
  // its own.
  int user = fReceiveUser;
  if (user == -1) {
    user = GetLogUID(kReceiveUser);
    if (user == -1)
      return studyLogId;
    fReceiveUser = user;
  }
  // Lives on this thread's stack while others hold a pointer to it. That works because the method
  // does not go on until done is set, and nobody uses the pointer after that.
  Received me{sopInstanceUIDs, callingAETitle, NowText(), user, studyLogId, studyLogId};
  std::unique_lock<std::mutex> g(fReceivedLock);
  fReceived.push_back(&me);
  while (!me.done) {
    // Someone else is recording. After waking, both conditions are tested again, as this record
    // may have been in that batch or may still be queued.
    if (fRecording) {
      fReceivedDone.wait(g);
      continue;
    }
    fRecording = true;
    std::vector<Received *> batch;
    // This record is still in the list: had another caller taken it, it would be done or
    // fRecording would be set. So the batch is never empty and always includes it.
    batch.swap(fReceived);
    // Released during the database work, so that others can queue up for the next batch.
    g.unlock();
    RecordReceived(batch);
    g.lock();
    for (Received *r : batch)
      r->done = true;
    fRecording = false;
    fReceivedDone.notify_all();
  }
  return me.result;
}

// Writes the batch in one transaction. A single object needs no savepoint, because the rollback of
// the whole operation takes back just its rows and RunOperation reports the failure.
void TLogDBModule::RecordReceived(std::vector<Received *> &batch) {
  const bool alone = batch.size() == 1 && batch.front()->uids.size() == 1;
  auto record = [&] {
    for (Received *r : batch) {
      // Starts from the caller's key on each attempt, so nothing from an attempt that was rolled
      // back is carried over.
      int cur = r->key;
      Refreshed refreshed;
      for (const std::string &uid : r->uids) {
        if (alone) {
          cur = ReceivedRows(*r, uid, cur, refreshed);
          continue;
        }
        // A failing object takes back only its own rows; the next one of
        // its association gets the study row it was given.
        fLease->Statement("SAVEPOINT RECEIVED").ExecSQL();
        // Going back to the savepoint may undo rows that refreshed still remembers, so it is
        // cleared and the next object looks them up again. cur keeps its earlier value, since the
        // failed call did not return.
        auto takeBack = [&](const std::string &why) {
          fLease->Transaction().ExecuteImmediate("ROLLBACK TO SAVEPOINT RECEIVED");
          refreshed = Refreshed();
          Report(why);
        };
        try {
          cur = ReceivedRows(*r, uid, cur, refreshed);
        } catch (const plat::EIBError &e) {
          // A clash redoes the whole record: taking back only this object
          // would lose its rows and its count.
          if (e.IsConflict())
            throw;
          takeBack(e.what());
        } catch (const std::exception &e) {
          takeBack(e.what());
        } catch (...) {
          takeBack("Unknown error");
        }
      }
      r->result = cur;
    }
  };
  // The retrieving workstation books the same retrieve rows when its move
  // ends; a clash with it is redone as it redoes its own.
  bool ok = false;
  // The last attempt passes no pointer, so a clash in it is logged and conflict stays false, which
  // ends the loop. The waits grow: 20 ms after the first attempt, 40 after the second.
  for (int attempt = 1;; ++attempt) {
    bool conflict = false;
    ok = RunOperation("", record, false, kDatabaseError, attempt < kConflictAttempts ? &conflict : nullptr);
    if (ok || !conflict)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
  }
  // Nothing of a failed commit stays, the new study rows included.
  if (!ok) {
    // The user is forgotten as well, so the next call looks it up anew instead of using a key that
    // may have caused the failure.
    fReceiveUser = -1;
    for (Received *r : batch)
      r->result = r->key;
  }
}

// Writes the rows for one object and returns its study row, found or new. An object that is not in
// ImageLevel writes nothing and leaves cur as it was. The order is fixed by the keys: study, then
// series, then image.
int TLogDBModule::ReceivedRows(const Received &r, const std::string &object, int cur, Refreshed &refreshed) {
  const std::string &now = r.now, &callingAETitle = r.callingAETitle;
  const int user = r.user;
  plat::TIBQuery &image =
      Statement(R"(SELECT s."StuParent", s."SerInsUID", i."SOPInsUID" FROM "SeriesLevel" s )"
                R"(JOIN "ImageLevel" i ON s."SerInsUID" = i."SerParent" WHERE i."SOPInsUID" = ?)");
  sql::Bind(image, plat::Trim(object));
  Open(image);
  if (image.Eof())
    return cur;
  const std::string study = image.Fields(0).AsString(), series = image.Fields(1).AsString(),
                    uid = image.Fields(2).AsString();
  image.Close();
  // The study row that the association's previous object found or made has
  // its finish time already.
  const bool known = cur != 0 && refreshed.study == cur && refreshed.studyUID == study;
  // The key comes from an earlier object, which may have been of another study. Only if the row is
  // for this study does it get a new finish time; otherwise cur becomes 0 and a new row is made
  // below.
  if (cur != 0 && !known) {
    plat::TIBQuery &q =
        Statement(R"(SELECT "LogStUID" FROM "StudiesLog" WHERE "LogStUID" = ? AND "StuInsUID" = ?)");
    sql::Bind(q, cur, study);
    Open(q);
    const bool same = !q.Eof();
    q.Close();
    if (same) {
      plat::TIBQuery &u = Statement(R"(UPDATE "StudiesLog" SET "finish_datetime" = ? WHERE "LogStUID" = ?)");
      sql::Bind(u, now, cur);
      Exec(u);
    } else {
      cur = 0;
    }
  }
  if (cur == 0) {
    // Looks for the oldest retrieve of this study that has no study row yet and is pending or
    // still short of images. If there is one, the new row takes its user and remote; otherwise it
    // gets the receive user and no remote.
    plat::TIBQuery &qr =
        Statement(R"(SELECT "LogQRUID", "LogUID", "RemoteUID" FROM "QRLog" WHERE "StuInsUID" = ? )"
                  R"(AND "LogStUID" IS NULL AND ("Status" = ? OR "RecImages" < "NumImages") )"
                  R"(ORDER BY "LogQRUID")");
    sql::Bind(qr, study, Name(LogStatus::Pending));
    Open(qr);
    const bool retrieve = !qr.Eof();
    const int64_t retrieveKey = retrieve ? qr.Fields(0).AsInt64() : 0;
    const int64_t logUID = retrieve ? qr.Fields(1).AsInt64() : user;
    const std::optional<int64_t> remote =
        retrieve ? std::optional<int64_t>(qr.Fields(2).AsInt64()) : std::optional<int64_t>();
    qr.Close();
    plat::TIBQuery &insert = Statement(
        R"(INSERT INTO "StudiesLog" ("LogUID", "StuInsUID", "RemoteUID", "status", "start_datetime", )"
        R"("finish_datetime", "info") VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING "LogStUID")");
    const std::string info = retrieve ? "Retrieved from: " + callingAETitle : callingAETitle;
    sql::Bind(insert, logUID, study, remote, Name(LogStatus::Received), now, now, info);
    sql::Text(insert, 6, info);
    Exec(insert);
    cur = insert.Fields(0).AsInteger();
    // Ties the retrieve to the study row. The counts below find it by this key, and the next new
    // row for the same study no longer takes it.
    if (retrieve) {
      plat::TIBQuery &link = Statement(R"(UPDATE "QRLog" SET "LogStUID" = ? WHERE "LogQRUID" = ?)");
      sql::Bind(link, cur, retrieveKey);
      Exec(link);
    }
  }
  // Another study row makes the remembered series useless, since series rows belong to one study
  // row. Clearing it forces a new lookup.
  if (refreshed.study != cur || refreshed.studyUID != study) {
    refreshed = Refreshed();
    refreshed.study = cur;
    refreshed.studyUID = study;
  }
  // Objects of the same series in a row look it up once: three of them cause one call of
  // ReceivedSeries and three image rows.
  int64_t seriesKey = -1;
  if (refreshed.series >= 0 && refreshed.seriesUID == series) {
    seriesKey = refreshed.series;
  } else {
    seriesKey = ReceivedSeries(r, cur, series);
    refreshed.series = seriesKey;
    refreshed.seriesUID = series;
  }
  plat::TIBQuery &insert = Statement(sql::InsertImageLog);
  sql::Bind(insert, seriesKey, uid, Name(LogStatus::Received), now, now);
  Exec(insert);
  // Counts the object for the linked retrieve, taking null as 0. If the study row belongs to no
  // retrieve, no row matches and nothing happens.
  plat::TIBQuery &count =
      Statement(R"(UPDATE "QRLog" SET "RecImages" = COALESCE("RecImages", 0) + 1 WHERE "LogStUID" = ?)");
  sql::Bind(count, cur);
  Exec(count);
  return cur;
}

// Finds the series below the study row or adds it, and returns its key. RecSeries goes up only for
// a new row, so a series that comes in several parts is counted once.
int64_t TLogDBModule::ReceivedSeries(const Received &r, int cur, const std::string &series) {
  const std::string &now = r.now, &callingAETitle = r.callingAETitle;
  plat::TIBQuery &find =
      Statement(R"(SELECT "LogSeUID" FROM "SeriesLog" WHERE "LogStUID" = ? AND "SerInsUID" = ?)");
  sql::Bind(find, cur, series);
  Open(find);
  int64_t seriesKey = -1;
  if (find.Eof()) {
    find.Close();
    plat::TIBQuery &insert =
        Statement(R"(INSERT INTO "SeriesLog" ("LogStUID", "SerInsUID", "status", "start_datetime", )"
                  R"("finish_datetime", "info") VALUES (?, ?, ?, ?, ?, ?) RETURNING "LogSeUID")");
    sql::Bind(insert, cur, series, Name(LogStatus::Received), now, now, callingAETitle);
    sql::Text(insert, 5, callingAETitle);
    Exec(insert);
    seriesKey = insert.Fields(0).AsInt64();
    plat::TIBQuery &count =
        Statement(R"(UPDATE "QRLog" SET "RecSeries" = COALESCE("RecSeries", 0) + 1 WHERE "LogStUID" = ?)");
    sql::Bind(count, cur);
    Exec(count);
  } else {
    seriesKey = find.Fields(0).AsInt64();
    find.Close();
    // The row exists from an earlier object, so only its finish time moves on; start time and info
    // stay as first written.
    plat::TIBQuery &u = Statement(R"(UPDATE "SeriesLog" SET "finish_datetime" = ? WHERE "LogSeUID" = ?)");
    sql::Bind(u, now, seriesKey);
    Exec(u);
  }
  return seriesKey;
}

// An empty list can mean that no remote entity has a node or that the query failed.
std::vector<std::string> TLogDBModule::RemoteNodes() {
  std::vector<std::string> nodes;
  Run("", [&] {
    plat::TIBQuery &q =
        Statement(R"(SELECT DISTINCT "quillNode" FROM "RemoteEntities" WHERE "quillNode" <> '')");
    Open(q);
    for (; !q.Eof(); q.Next())
      nodes.push_back(plat::Trim(q.Fields(0).AsString()));
  });
  return nodes;
}

// Closes the pending retrieves whose count, kept by ReceivedRows, has reached the announced
// number: 9 of 10 stays pending. A null on either side never compares as equal, so such a row
// stays pending too.
void TLogDBModule::ReceiveFinished() {
  Run("", [&] {
    plat::TIBQuery &q = Statement(
        R"(UPDATE "QRLog" SET "Status" = 'Finished' WHERE "Status" = ? AND "RecImages" = "NumImages")");
    sql::Bind(q, Name(LogStatus::Pending));
    Exec(q);
  });
}

} // namespace receptor
