/*
 * Writes the job log: rows for studies, series, images, sessions, designs and files that are to be
 * sent, all through a connection lent by the owner and one shared transaction. AddJobToLog does a
 * whole job by itself: it looks up the user, stops the receptor, inserts and commits, then lets
 * the receptor go on. The other Add methods leave their rows pending in the transaction until
 * something commits it. New rows start with the first status text and take fJobStartTime as it
 * stands at that moment.
 */
#include "plugins/studybase/joblog/TLogDBModule.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/service/ServiceControl.h"
#include "platform/service/ServiceStatus.h"
#include "plugins/studybase/maintenance/TReceptorControl.h"
#include "studydb/Statements.h"
#include "utilities/filesFolders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

// Rows store the text itself, and new ones take entry 0, so changing the order or the wording
// changes what goes into the database.
const char *const TLogDBModule::Status[9] = {"Waiting", "Sent",     "Aborted", "Sending", "Received",
                                             "Pending", "Imported", "Saved",   "Mixed"};

namespace sql = studydb::sql;

namespace {

// Its owner frees it with the connection it lent; one left at exit is not
// destroyed, as its connection may already be gone.
struct Instance {
  std::unique_ptr<TLogDBModule> module;
  ~Instance() { (void)module.release(); }
} gInstance;

// Serialises the user look-up and the registration of send jobs.
std::recursive_mutex &Lock() {
  // Created on first use, which the language makes safe between threads. Being recursive, it can
  // be taken again by a thread that already holds it.
  static std::recursive_mutex m;
  return m;
}

constexpr int kOpenAttempts = 5;
// Waited between attempts and not before the first, so five attempts add at most four waits, one
// second in all, to the time the opening itself takes.
constexpr auto kRetryWait = std::chrono::milliseconds(250);
constexpr int kConnectTimeoutMs = 2000;

std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y.%m.%d %H:%M:%S", &local);
  return text;
}

bool FileExists(const std::string &path) {
  struct stat st {};
  // Links are followed, and a folder or an empty path counts as no file.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Keys of the rows inserted so far, so that images sharing a study or series hang below one row. A
// series is filed under its study row as well as its UID.
struct TLogDBModule::JobRows {
  std::map<std::string, int> studies;
  std::map<std::pair<int, std::string>, int> series;
};

TLogDBModule::TLogDBModule(plat::TIBDatabase &connection)
    : fConnection(connection), DicomTransaction(std::make_unique<plat::TIBTransaction>(connection)) {
  // Both queries and the insert statements made later share this transaction, so one Commit or
  // Rollback settles all their work together. The transaction must therefore exist first.
  LogQuery = std::make_unique<plat::TIBQuery>(connection, *DicomTransaction);
  LogQuery2 = std::make_unique<plat::TIBQuery>(connection, *DicomTransaction);
}

TLogDBModule::~TLogDBModule() {
  DeleteSessionLists();
  // Statements first: they belong to the transaction.
  fInsertStudy.reset();
  fInsertSeries.reset();
  fInsertImage.reset();
  LogQuery.reset();
  LogQuery2.reset();
  DicomTransaction.reset();
}

// The connection matters on the first call alone; once the module exists the argument is ignored
// and may be null. The module keeps a reference to it, so DeleteInstance has to come before the
// connection is destroyed.
TLogDBModule *TLogDBModule::GetInstance(plat::TIBDatabase *connection) {
  if (!gInstance.module) {
    if (!connection)
      throw plat::Exception("The job log needs the database window's connection.");
    gInstance.module = std::make_unique<TLogDBModule>(*connection);
  }
  return gInstance.module.get();
}

// Pointers handed out earlier are dead after this, and the next GetInstance needs a connection
// again.
void TLogDBModule::DeleteInstance() { gInstance.module.reset(); }

void TLogDBModule::DeleteSessionLists() {
  for (auto &list : fSessionLists)
    list.reset();
}

// The text is set when the query is first made and kept from then on, which saves setting it for
// each row. A given pointer must therefore be passed with the same statement each time.
plat::TIBQuery &TLogDBModule::Query(std::unique_ptr<plat::TIBQuery> &q, const char *sql) {
  if (!q) {
    q = std::make_unique<plat::TIBQuery>(fConnection, *DicomTransaction);
    q->SetSQL(sql);
  }
  return *q;
}

void TLogDBModule::SendCommand(const std::string &command) {
  studybase::detail::WriteToReceptor(studybase::TReceptorControl::CommandBytes(command), kConnectTimeoutMs);
  // No answer is read here, so a fixed pause stands in for one and gives the receptor time to act
  // on the command.
  std::this_thread::sleep_for(std::chrono::milliseconds(CommandWaitMs));
}

void TLogDBModule::setDBIsConnected(bool connect) {
  if (connect) {
    // An open connection skips the loop, so callers can ask for it before each piece of work at no
    // cost. Errors of single attempts are swallowed, and the caller gets one general message at
    // the end.
    for (int attempt = 0; !fConnection.Connected() && attempt < kOpenAttempts; ++attempt) {
      if (attempt > 0)
        std::this_thread::sleep_for(kRetryWait);
      try {
        fConnection.Open();
      } catch (const plat::Exception &) {
        // tried again until the attempts are used up
      }
    }
    if (!fConnection.Connected())
      throw plat::Exception("Could not establish a connection to the Dicom Database");
    return;
  }
  if (fConnection.Connected()) {
    // Pending rows are made durable before the connection closes.
    Commit();
    fConnection.Close();
  }
}

bool TLogDBModule::getDBIsConnected() const { return fConnection.Connected(); }

void TLogDBModule::Commit() {
  // Without an open transaction this does nothing, so it may be called at any time.
  if (DicomTransaction->InTransaction())
    DicomTransaction->Commit();
}

// Finds the user's key, or inserts the user and takes the key which that statement returns; -1
// means that no key came back. The Commit at the end covers the shared transaction, so rows still
// pending from earlier Add calls become durable here too.
int TLogDBModule::GetLogUID(const std::string &user) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  setDBIsConnected(true);
  try {
    plat::TIBQuery &q = *LogQuery;
    q.SetSQL(sql::SelectLogUser);
    q.SetString(0, user);
    q.Open();
    int uid = -1;
    if (q.Eof()) {
      q.Close();
      plat::TIBQuery &insert = *LogQuery2;
      insert.SetSQL(sql::InsertLogUser);
      insert.SetString(0, user);
      insert.ExecSQL();
      if (insert.FieldCount() > 0 && !insert.Fields(0).IsNull())
        uid = insert.Fields(0).AsInteger();
      insert.Close();
    } else {
      if (q.FieldCount() > 0 && !q.Fields(0).IsNull())
        uid = q.Fields(0).AsInteger();
      q.Close();
    }
    Commit();
    return uid;
  } catch (const plat::Exception &e) {
    throw plat::Exception("Failure when communication with db.\n" + e.Message());
  }
}

// The first image of a study inserts the row and the later ones get its key from the map, so a job
// of 300 images from two studies makes two study rows.
int TLogDBModule::StudyRow(JobRows &rows, const std::string &study, int logUID, int remote, int priority) {
  if (auto it = rows.studies.find(study); it != rows.studies.end())
    return it->second;
  plat::TIBQuery &q = Query(fInsertStudy, sql::InsertStudiesLog);
  sql::Bind(q, logUID, study, remote, Status[0], fJobStartTime, fJobStartTime, priority);
  q.ExecSQL();
  const int key = q.Fields(0).AsInteger();
  q.Close();
  rows.studies[study] = key;
  return key;
}

int TLogDBModule::SeriesRow(JobRows &rows, int studyRow, const std::string &series, int session) {
  const auto id = std::make_pair(studyRow, series);
  if (auto it = rows.series.find(id); it != rows.series.end())
    return it->second;
  plat::TIBQuery &q = Query(fInsertSeries, sql::InsertSeriesLog);
  // A negative session means none and is stored as null, so the column does not hold a made-up
  // number.
  const std::optional<int64_t> sessionRow = session < 0 ? std::nullopt : std::optional<int64_t>(session);
  sql::Bind(q, studyRow, series, Status[0], fJobStartTime, fJobStartTime, sessionRow);
  q.ExecSQL();
  const int key = q.Fields(0).AsInteger();
  q.Close();
  rows.series[id] = key;
  return key;
}

void TLogDBModule::ImageRow(int seriesRow, const std::string &image) {
  plat::TIBQuery &q = Query(fInsertImage, sql::InsertImageLog);
  sql::Bind(q, seriesRow, image, Status[0], fJobStartTime, fJobStartTime);
  q.ExecSQL();
}

void TLogDBModule::RegisterImages(const std::vector<std::string> &images, int logUID, int remote,
                                  int priority) {
  // Lives across all chunks: a study whose images are split over two look-ups still gets a single
  // row.
  JobRows rows;
  // The images are looked up in portions to bound the number of parameters in one statement. With
  // a kChunk of 100, 250 images would take look-ups of 100, 100 and 50.
  for (size_t from = 0; from < images.size(); from += kChunk) {
    std::vector<std::string> uids;
    for (size_t i = from; i < std::min(images.size(), from + kChunk); ++i)
      if (std::string uid = plat::Trim(images[i]); !uid.empty())
        uids.push_back(std::move(uid));
    // Notes the size of each portion after blanks are left out, so a portion of nothing but blanks
    // is noted as 0 although no query runs for it.
    fLookups.push_back(int(uids.size()));
    if (uids.empty())
      continue;
    std::string sql =
        "SELECT s.\"StuParent\", s.\"SerInsUID\", i.\"SOPInsUID\" FROM \"ImageLevel\" i "
        "JOIN \"SeriesLevel\" s ON s.\"SerInsUID\" = i.\"SerParent\" WHERE i.\"SOPInsUID\" IN (";
    // One placeholder per UID, so three give "?, ?, ?". The UIDs are bound as values further down
    // and do not become part of the statement's text.
    for (size_t i = 0; i < uids.size(); ++i)
      sql += i ? ", ?" : "?";
    // Sorted by study and then series, so the rows of one series are inserted together.
    sql += ") ORDER BY 1, 2";
    plat::TIBQuery &q = *LogQuery;
    q.SetSQL(sql);
    for (size_t i = 0; i < uids.size(); ++i)
      q.SetString(int(i), uids[i]);
    q.Open();
    struct Found {
      std::string study, series, image;
    };
    // The result is read out in full and the query closed before the first insert, so no result
    // stays open while the log rows are written.
    std::vector<Found> found;
    for (; !q.Eof(); q.Next())
      found.push_back({q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString()});
    q.Close();
    for (const auto &f : found) {
      const int study = StudyRow(rows, f.study, logUID, remote, priority);
      ImageRow(SeriesRow(rows, study, f.series, -1), f.image);
    }
  }
}

// An empty list returns before anything is touched. The receptor is told to stop before the rows
// are written and to continue after the commit, so it resumes with the job complete or absent.
void TLogDBModule::AddJobToLog(const std::vector<std::string> &images, int remote, int priority,
                               const std::string &user) {
  if (images.empty())
    return;
  fJobStartTime = NowText();
  const int logUID = GetLogUID(user);
  if (logUID == -1)
    return;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  fLookups.clear();
  // Held back so that CONTINUE is sent whatever went wrong, even when STOP itself failed; leaving
  // early would keep the receptor stopped.
  std::exception_ptr failure;
  try {
    SendCommand("STOP");
    setDBIsConnected(true);
    try {
      RegisterImages(images, logUID, remote, priority);
      Commit();
    } catch (const plat::Exception &e) {
      // Nothing of a failed job may become durable with a later commit.
      if (DicomTransaction->InTransaction())
        DicomTransaction->Rollback();
      throw plat::Exception("Failed to register series for sending.\n" + e.Message());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    SendCommand("CONTINUE");
  } catch (...) {
    // The earlier failure is the one reported, since it is the cause; an error from CONTINUE
    // counts only when all went well before it.
    if (!failure)
      failure = std::current_exception();
  }
  if (failure)
    std::rethrow_exception(failure);
}

// Registers the images of one series, in the order of their numbers. The rows stay pending: the
// caller has to commit, or a later commit on the shared transaction does.
void TLogDBModule::AddSeriesToJob(const std::string &series, int remote, int priority,
                                  const std::string &user, int session) {
  const int logUID = GetLogUID(user);
  if (logUID == -1)
    throw plat::Exception("Failed to retrieve user id from database.");
  setDBIsConnected(true);
  plat::TIBQuery &q = *LogQuery;
  q.SetSQL("SELECT s.\"StuParent\", s.\"SerInsUID\", i.\"SOPInsUID\", i.\"ImaNum\" FROM \"ImageLevel\" i "
           "JOIN \"SeriesLevel\" s ON s.\"SerInsUID\" = i.\"SerParent\" WHERE s.\"SerInsUID\" = ? "
           "ORDER BY i.\"ImaNum\"");
  q.SetString(0, plat::Trim(series));
  q.Open();
  std::vector<std::string> images;
  std::string study, seriesUID;
  for (; !q.Eof(); q.Next()) {
    // The join repeats study and series on each image's row, so the values left from the last row
    // hold for them all.
    study = q.Fields(0).AsString();
    seriesUID = q.Fields(1).AsString();
    images.push_back(q.Fields(2).AsString());
  }
  q.Close();
  if (images.empty())
    throw plat::Exception("Series not found in database. (" + series + ")");
  JobRows rows;
  const int seriesRow = SeriesRow(rows, StudyRow(rows, study, logUID, remote, priority), seriesUID, session);
  for (const auto &image : images)
    ImageRow(seriesRow, image);
}

int TLogDBModule::AddSessionToJob(int session, int remote) {
  setDBIsConnected(true);
  plat::TIBQuery &q = *LogQuery2;
  q.SetSQL(sql::InsertSessionLog);
  sql::Bind(q, session, remote, Status[0], fJobStartTime, fJobStartTime);
  q.ExecSQL();
  // The key of the new session row, for the caller to hang series, designs and files on; -1 if the
  // statement returned none.
  const int key = q.FieldCount() > 0 && !q.Fields(0).IsNull() ? q.Fields(0).AsInteger() : -1;
  q.Close();
  return key;
}

void TLogDBModule::AddDesignToJob(const std::string &design, int remote, int priority, int session) {
  setDBIsConnected(true);
  // The design comes as UID and name joined by a semicolon: "17;Plan A" gives "17" and "Plan A".
  // Without a semicolon the whole text is the UID and the name stays empty. Later semicolons
  // belong to the name.
  const size_t semi = design.find(';');
  const std::string uid = semi == std::string::npos ? design : design.substr(0, semi);
  const std::string name = semi == std::string::npos ? std::string() : design.substr(semi + 1);
  plat::TIBQuery &q = *LogQuery;
  int designID = -1;
  std::string path;
  // Leaves designID at -1 when no row matches, which is what leads from the search by UID to the
  // one by name and then to the error.
  const auto find = [&](const char *sql, const std::string &value) {
    q.SetSQL(sql);
    q.SetString(0, value);
    q.Open();
    if (!q.Eof()) {
      designID = q.Fields(0).AsInteger();
      path = q.Fields(1).AsString();
    }
    q.Close();
  };
  find("SELECT \"DesignID\", \"Path\" FROM \"DesignFile\" WHERE \"DesignUID\" = ?", uid);
  if (designID == -1)
    find("SELECT \"DesignID\", \"Path\" FROM \"DesignFile\" WHERE \"Name\" = ?", name);
  if (designID == -1)
    throw plat::Exception("Design could not be found in database. (" + name + ")");
  // Checked before the insert, so a design whose file is gone leaves no row behind.
  if (!FileExists(path))
    throw plat::Exception("Designfile " + name + " could not be found. (" + path + ")");
  plat::TIBQuery &insert = *LogQuery2;
  insert.SetSQL(sql::InsertDesignLog);
  sql::Bind(insert, session, designID, remote, Status[0], fJobStartTime, fJobStartTime, priority);
  insert.ExecSQL();
}

void TLogDBModule::AddFilesToJob(const std::string &path, int session) {
  setDBIsConnected(true);
  // As with designs, the file must exist when it is registered; its row stays pending until a
  // commit.
  if (!FileExists(path))
    throw plat::Exception("File could not be found. (" + path + ")");
  plat::TIBQuery &insert = *LogQuery2;
  insert.SetSQL(sql::InsertFilesLog);
  sql::Bind(insert, session, path, Status[0], fJobStartTime, fJobStartTime);
  insert.ExecSQL();
}

bool TLogDBModule::IsReceptorRunning() {
  // Running while the service's program holds its lock (a number in a pid
  // file may name any process by now).
  const plat::TServiceQuery q = plat::TServiceControl::Instance().QueryStatus(
      ServiceName, filesFolders::getReceptorLockFile(), ServiceProgram);
  // No answer is not taken for "not running": the caller gets an exception, so false does mean
  // that the service reported itself stopped, stopping or paused.
  if (q.stage != plat::TServiceQuery::Answered)
    throw plat::Exception(plat::ServiceQueryFailureText(q, ServiceName) +
                          "\nUnable to verify running status of Receptor.");
  using S = plat::TServiceState;
  // Whatever is not one of these three counts as running, a service that is still starting
  // included.
  return q.state != S::Stopped && q.state != S::StopPending && q.state != S::Paused;
}

std::string TLogDBModule::LastSystemError() {
  // Read first, because any later library call may change it.
  const int code = errno;
  char buf[256];
  // The returned pointer is used, not buf: the GNU form of strerror_r may return a fixed text and
  // leave buf unwritten.
  return strerror_r(code, buf, sizeof buf);
}

std::string TLogDBModule::GetDoubleDateTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Taken from the same reading of the clock as the seconds above, so the fraction belongs to that
  // second.
  const int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  // Whole days plus the part of the local day gone by: 18:00:00 is 64800 of 86400 seconds and adds
  // 0.75. The C library counts years from 1900 and months from 0, hence the two corrections.
  const double value =
      double(sql::DaysFromEpoch(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday))) +
      (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + double(ms) / 1000.0) / 86400.0;
  return sql::DayNumberText(value);
}

double TLogDBModule::GetDoubleDateTime(const std::string &text) { return sql::DayNumber(text); }
