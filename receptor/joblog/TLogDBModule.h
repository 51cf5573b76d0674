#pragma once
// TLogDBModule: the receiving service's one gateway to the job log tables of
// the DICOM database (Log, StudiesLog, SeriesLog, ImageLog and the push logs'
// status): send jobs registered from NEWJOB, each image's status rolled up to
// its series and study, a failed attempt put back to waiting, interrupted
// work reset.
//
// Every operation holds LogDBLock for its whole run and is one transaction:
// committed at its end, rolled back whole on a failure. No operation throws;
// a failure is reported as the database error event and the operation gives
// its failure result. The connection is a lease of the process's connections
// to the file (its statements stay prepared), kept between operations and
// given back once the module has been idle for IdleCloseSeconds, so that an
// idle service holds none.

#include "receptor/service/ServiceJobLog.h"
#include "studydb/DicomDatabase.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat {
class TIBQuery;
}
namespace pugi {
class xml_node;
}

namespace receptor {

// Held by every operation of the job log, from before it opens the
// connection until after it is done with it; never destroyed.
std::recursive_mutex &LogDBLock();

class TLogDBModule : public ServiceJobLog {
public:
  // On the service's database (DicomDB.ib in its database folder) unless a
  // path is given; also points the service's text log at its log folder.
  explicit TLogDBModule(const std::string &databasePath = std::string());
  ~TLogDBModule() override;
  TLogDBModule(const TLogDBModule &) = delete;
  TLogDBModule &operator=(const TLogDBModule &) = delete;

  static constexpr size_t kChunk = 200; // UIDs per look-up of a job
  static constexpr int kOpenRetries = 5;
  static constexpr int kRetryWaitMs = 100;
  // A receive record that clashed with another writer of the same rows (the
  // retrieving workstation booking its job) is redone, this often in all.
  static constexpr int kConflictAttempts = 5;
  static inline int IdleCloseSeconds = 5;

  // Opens the connection (one attempt and kOpenRetries more, kRetryWaitMs
  // apart; reported, not thrown, when all fail), or gives it back.
  void setDBIsConnected(bool connect);
  bool getDBIsConnected() const;

  // The user's Log row's key, the row made when missing; -1 on failure.
  int GetLogUID(const std::string &user);
  // The current time as a day number (days since 30 December 1899) in
  // decimal, a point as separator whatever the locale.
  static std::string GetDoubleDateTime();
  // "yyyy.mm.dd hh:nn:ss" as a day number; raises plat::Exception when the
  // text is not of that form.
  static double GetDoubleDateTime(const std::string &text);
  // "yyyy.mm.dd hh:nn:ss" of ServiceClock::Now, local time.
  static std::string NowText();
  // The info text as stored: line feeds become blanks, carriage returns go,
  // each pair of blanks becomes one (one pass), the ends are trimmed.
  static std::string NormaliseInfo(const std::string &info);

  // Registers a send job of the images (trimmed in place) to the remote
  // entity. A study's rows are shared by jobs of the same second to the same
  // remote only. False when nothing was registered.
  bool AddJobToLog(std::vector<std::string> &images, int remote, int priority, const std::string &user);
  bool AddJobToLog(const std::vector<std::string> &images, int remote, int priority,
                   const std::string &user) override;
  // "Sending" marks the image's waiting series and its study; "Sent" and
  // "Aborted" set the image and roll up to the series and the study once
  // none of theirs waits.
  void UpdateImageStatus(int logImUID, int status, const std::string &info) override;
  // In one operation and one commit; when it fails, each alone.
  void UpdateImageStatuses(const std::vector<ImageBooking> &bookings) override;
  // A failed attempt of the image's job: the study, its series not sent and
  // their waiting or sending images back to "Waiting" with this finish time.
  void UpdateStartDate(unsigned logImUID, const std::string &info) override;
  // Every "Sending" row of the study and series logs back to "Waiting", and
  // with pushRows those of the design, session and file logs.
  void resetSending(bool pushRows) override;
  // Deletes the frame rows whose image row is gone.
  void CleanImageFrameTable() override;
  // The image log row's SOP instance UID ("" when there is none).
  std::string GetSOPInsUID(unsigned logImUID);

  // Appends a job per waiting study of a known remote entity, most urgent
  // first (priority down, then the last attempt's time up), with its waiting
  // images' files series after series. A study or series whose rows no
  // longer agree (nothing of it waits below it) is given up. On a failure
  // the jobs already appended stay.
  void GetPriorityList(TransferQueue &queue) override;
  // Records a received object under the association's study row
  // `studyLogId` (0: none yet), the study linked to an open retrieve of it.
  // The objects of all associations that arrive while one such record is
  // committed share the next commit, each in a savepoint of its own;
  // the study row now current for the association (the one given on any
  // failure, the user row's included, or for an object the database does
  // not hold).
  int AddReceivedToLog(const std::string &sopInstanceUID, const std::string &callingAETitle,
                       int studyLogId) override;
  // Several objects of one association at once, in arrival order: one
  // commit for all of them.
  int AddReceivedToLog(const std::vector<std::string> &sopInstanceUIDs, const std::string &callingAETitle,
                       int studyLogId) override;
  // Every pending retrieve that received all it expected is finished.
  void ReceiveFinished() override;
  // The command nodes of the remote entities (they may hand over jobs).
  std::vector<std::string> RemoteNodes() override;
  // ---- received designs and sessions (reported as the design and the
  // session receive error events; the failure result is -1)

  // Registers the design file at the path under the type description: its
  // new DesignFile key. A file without a design identifier is given one.
  int AddDesign(const std::string &path, const std::string &type) override;
  // Reads the design file's values (a blank identifier is made and saved
  // into the file); false, reported, when volumes, slices or repetition time
  // are missing or no number. Raises plat::Exception when the file cannot be
  // read or lacks VersionInfo, PatientInfo or Settings.
  bool ParseDesign(const std::string &path, int &volumes, int &slices, float &repetitionTime,
                   std::string &patientSeries, std::string &designName, std::string &keyword,
                   std::string &patientName, std::string &patientCode, int &date, int &time,
                   std::string &designUID);
  // The Types key of the description; 0 when there is none. Raises on a
  // database error. Runs inside an operation.
  int GetTypeDescriptionID(const std::string &description);
  // Registers the session file at the path: its new SessionFile key.
  int AddSession(const std::string &path) override;
  // Fills the session state from the file; raises plat::Exception.
  void ParseSession(const std::string &path);
  // Walks the element's child nodes into the session state.
  void ParseSession(const pugi::xml_node &element);
  // The patient of the series in the database; false when it is not there.
  bool GetPatientInfo(const std::string &seriesUID, std::string &patientName, std::string &patientID);

  // The session state of the last parse.
  struct SessionState {
    std::string name, patientName, patientID;
    int bold = 0, dti = 0, dsc = 0, structural = 0;
  };
  const SessionState &LastSession() const { return fSession; }

  // ---- the push logs (DesignLog, SessionLog, FilesLog)

  // The most urgent waiting design (priority down, then finish time up),
  // else the most urgent waiting session none of whose series is unsent;
  // the other output -1. False, outputs unchanged, when none waits.
  bool GetNextPush(int &designLogId, int &sessionLogId) override;
  std::unique_ptr<std::vector<std::string>> GetDesignTransfer(int logDesUID, std::string &name,
                                                              std::string &node, std::string &port) override;
  std::unique_ptr<std::vector<std::string>> GetSessionTransfer(int logSesUID, std::string &name,
                                                               std::string &node, std::string &port) override;
  // Status (a LogStatus index), finish time and the info text as stored
  // (NormaliseInfo); a session's files rows share them.
  void UpdateDesignStatus(int logDesUID, int status, const std::string &info) override;
  void UpdateSessionStatus(int logSesUID, int status, const std::string &info) override;
  // A received design or session: a "Received" row, its new key or -1.
  int AddDesignToLog(int designId, const std::string &info);
  int AddSessionToLog(int sessionId, const std::string &info) override;
  void AddFilesToLog(int logSesUID, const std::string &path) override;

  // A time text as a day count on the service's clock (ServiceClock::Now);
  // raises plat::Exception as GetDoubleDateTime does.
  static double ServiceDays(const std::string &text);

  // The UIDs bound per look-up by the last job.
  const std::vector<size_t> &LastLookups() const { return fLookups; }
  // For tests: the n-th statement (from 1) of the next operations raises.
  void FailAtStatement(int n) { fFailAt = n; }

private:
  // Runs `body` as one operation; `what` names it in the report (the
  // statement running is named instead when `nameStatement`).
  template <class Body> bool Run(const std::string &what, Body &&body, bool nameStatement = false) {
    return RunOperation(what, body, nameStatement, kDatabaseError);
  }
  // The same, a failure not reported.
  template <class Body> bool RunQuietly(Body &&body) { return RunOperation("", body, false, 0); }
  // One operation: under the lock, connected, committed; on a failure
  // rolled back and reported as `event` (unless 0) with `what`, else the
  // failure's text. With `conflict`, a clash with another writer is not
  // reported but told there, for the caller to redo the operation.
  bool RunOperation(const std::string &what, const std::function<void()> &body, bool nameStatement,
                    uint32_t event, bool *conflict = nullptr);
  static constexpr uint32_t kDatabaseError = 0xC0000109;
  std::unique_ptr<std::vector<std::string>> GetTransfer(bool design, int id, std::string &name,
                                                        std::string &node, std::string &port);
  // A "Received" row of a design or session log from the insert (id, status,
  // start, finish, info, returning the key): its key, or -1 reported.
  int AddReceivedLogRow(const std::string &insert, int id, const std::string &info, uint32_t event,
                        const std::string &insertFailed, const std::string &keyFailed);
  // One image's booking (UpdateImageStatus) inside the running operation.
  void BookImage(int logImUID, int status, const std::string &info, const std::string &now);
  plat::TIBQuery &Statement(const std::string &sql);
  void Exec(plat::TIBQuery &q);
  void Open(plat::TIBQuery &q);
  void Report(const std::string &text);
  void Drop();
  void CloseWhenIdle();

  // One received object waiting for the receive log's next commit.
  struct Received {
    const std::vector<std::string> &uids;
    std::string callingAETitle, now;
    int user, key, result;
    bool done = false;
  };
  // The study and series log rows that the current record found or made
  // for an association, their finish times set (to the record's time).
  struct Refreshed {
    int study = 0;
    std::string studyUID;
    int64_t series = -1;
    std::string seriesUID;
  };
  void RecordReceived(std::vector<Received *> &batch);
  // The rows of one object; the study row now current.
  int ReceivedRows(const Received &r, const std::string &uid, int cur, Refreshed &refreshed);
  // The series log row of the object under the study row `cur`, found (its
  // finish time set) or made.
  int64_t ReceivedSeries(const Received &r, int cur, const std::string &series);

  std::string fPath;
  studydb::DicomDatabase::Lease fLease;
  // The receive log's group commit: the objects of every association that
  // arrive while a commit is in flight share the next one.
  std::mutex fReceivedLock;
  std::condition_variable fReceivedDone;
  std::vector<Received *> fReceived;
  bool fRecording = false;
  std::atomic<int> fReceiveUser{-1};
  std::vector<size_t> fLookups;
  SessionState fSession;
  std::string fStatement;
  int fStatements = 0;
  int fFailAt = 0;
  std::chrono::steady_clock::time_point fLastUse;
  std::mutex fIdleLock;
  std::condition_variable fIdleWake;
  bool fStopping = false;
  std::thread fCloser;
};

} // namespace receptor
