#pragma once
// The database plug-in's side of the transfer job log: registers send jobs
// (images for one remote entity with a priority, on behalf of a user) as
// "Waiting" rows of StudiesLog, SeriesLog and ImageLog, and the session,
// design and file pushes of a session job. While a send job is written the
// receiving service's sending is paused with "STOP" on its command port and
// resumed with "CONTINUE" once the job is committed, so that the service
// only ever reads whole jobs.
//
// The module has no connection of its own: it works on the database window's
// open connection, lent by its owner, with a transaction of its own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class TIBDatabase;
class TIBTransaction;
class TIBQuery;
} // namespace plat

class TLogDBModule {
public:
  // The connection must outlive the module.
  explicit TLogDBModule(plat::TIBDatabase &connection);
  ~TLogDBModule();
  TLogDBModule(const TLogDBModule &) = delete;
  TLogDBModule &operator=(const TLogDBModule &) = delete;

  // The single instance, made on first use on the owner's connection (which
  // later calls may omit); DeleteInstance frees it, as its owner does when
  // the connection goes.
  static TLogDBModule *GetInstance(plat::TIBDatabase *connection = nullptr);
  static void DeleteInstance();

  // The job status texts by index: "Waiting", "Sent", "Aborted", "Sending",
  // "Received", "Pending", "Imported", "Saved", "Mixed".
  static const char *const Status[9];

  // Sends one command to the receiving service's command port on this
  // machine (ReceptorAttrib's quillPort) and waits 250 ms. Raises when the
  // service cannot be reached or the command cannot be written.
  void SendCommand(const std::string &command);
  // Opens the connection (five attempts, 250 ms apart), or commits the
  // module's transaction and closes it.
  void setDBIsConnected(bool connect);
  bool getDBIsConnected() const;

  // The user's LogUID, the Log row made when missing.
  int GetLogUID(const std::string &user);
  // One send job: the images (SOP instance UIDs) for the remote entity.
  void AddJobToLog(const std::vector<std::string> &images, int remote, int priority, const std::string &user);
  // Every image of one series as a send job within the session job.
  void AddSeriesToJob(const std::string &series, int remote, int priority, const std::string &user,
                      int session);
  // A session push job; its LogSesUID, -1 when it cannot be read back.
  int AddSessionToJob(int session, int remote);
  // The push of a design file ("uid;name") within the session job.
  void AddDesignToJob(const std::string &design, int remote, int priority, int session);
  // The push of one file within the session job.
  void AddFilesToJob(const std::string &path, int session);

  // Whether the receiving service runs (or is starting). Raises when the
  // service manager or the service cannot be asked.
  static bool IsReceptorRunning();
  // The system's text for the calling thread's last error code.
  static std::string LastSystemError();
  // Now as a day number with fraction (days since 30 December 1899), with a
  // point as decimal separator whatever the locale.
  static std::string GetDoubleDateTime();
  // "yyyy.mm.dd hh:nn:ss" read by position, as a day number.
  static double GetDoubleDateTime(const std::string &text);
  void DeleteSessionLists();

  // The start time of the last send job, "yyyy.mm.dd hh:nn:ss".
  const std::string &JobStartTime() const { return fJobStartTime; }
  // The UIDs looked up per query by the last send job.
  const std::vector<int> &LastLookups() const { return fLookups; }
  static constexpr int kChunk = 200;
  // The pause after each command, in milliseconds; benchmarks leave it out.
  static inline int CommandWaitMs = 250;
  static constexpr const char *ServiceName = "Velm_Receptor";
  static constexpr const char *ServiceProgram = "receptor";

private:
  // Study and series rows of one call, by UID.
  struct JobRows;
  int StudyRow(JobRows &rows, const std::string &study, int logUID, int remote, int priority);
  int SeriesRow(JobRows &rows, int studyRow, const std::string &series, int session);
  void ImageRow(int seriesRow, const std::string &image);
  void RegisterImages(const std::vector<std::string> &images, int logUID, int remote, int priority);
  void Commit();
  plat::TIBQuery &Query(std::unique_ptr<plat::TIBQuery> &q, const char *sql);

  plat::TIBDatabase &fConnection;
  std::unique_ptr<plat::TIBTransaction> DicomTransaction;
  std::unique_ptr<plat::TIBQuery> LogQuery;
  std::unique_ptr<plat::TIBQuery> LogQuery2;
  std::unique_ptr<plat::TIBQuery> fInsertStudy, fInsertSeries, fInsertImage;
  std::string fJobStartTime;
  std::unique_ptr<std::vector<std::string>> fSessionLists[3];
  std::vector<int> fLookups;
};
