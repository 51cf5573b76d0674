#pragma once
// The query/retrieve client of the database window: negotiates the
// information model a remote server offers, queries it with C-FIND at
// patient, study and series level, keeps the matches as a tree of records,
// and starts C-MOVE retrieves whose responses a MoveThread per job waits for.
// The images themselves arrive at the receiving service, which counts them
// into the job's QRLog row.
//
// The client reads the filters from a criteria record that its host (the
// query page) fills, never from widgets. Queries run on the caller's thread
// and block it; only Esc (polled through the host before each 2 s read) ends
// one early: the server's answer to the cancel ends it with the matches so
// far, and a server silent for 5 s has its association aborted. Worker calls that must run on the main thread
// are handed over and served by ServeHandOvers, which the host calls when woken.

#include "platform/db/IBDatabase.h"
#include "plugins/studybase/queryretrieve/HandOver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class InitUnit;

// The page's filters as they stood when Query or Retrieve was pressed (UTF-8).
struct QRCriteria {
  std::string patientName;
  std::string patientID;
  bool appendWildcard = false;
  bool fromChecked = false;
  std::string fromDate; // yyyymmdd
  bool toChecked = false;
  std::string toDate; // yyyymmdd
  std::string accessionNumber;
  std::string studyID;
  // 0 all, 1..7 CR, CT, MR, NM, OT, SC, US, 8 other (otherModality).
  int modality = 0;
  std::string otherModality;
  // The "Max query results" item: "All" or a number.
  std::string maxResults = "All";
  bool loadWhenRetrieved = false;
};

struct ImageRecord {
  std::string sopInstanceUID, instanceNumber, retrieveAETitle;
};

struct SeriesRecord {
  std::vector<std::unique_ptr<ImageRecord>> images;
  std::string seriesInstanceUID, seriesNumber, modality, seriesDescription, retrieveAETitle, numberOfImages;
};

struct PatientStudyRecord {
  PatientStudyRecord() = default;
  // Copies the patient part only; series and study fields start empty.
  PatientStudyRecord(const PatientStudyRecord &other);
  PatientStudyRecord &operator=(const PatientStudyRecord &) = delete;

  std::vector<std::unique_ptr<SeriesRecord>> series;
  std::string patientName, patientID, birthDate, sex;
  std::string studyDate, studyTime, accessionNumber, studyID, studyInstanceUID, studyDescription;
  std::string retrieveAETitle;
};

// What the client needs of the window it serves.
class DicomQRHost {
public:
  enum Icon { Information = 0, Warning = 1, Error = 2 };
  virtual ~DicomQRHost() = default;
  virtual const QRCriteria &Criteria() = 0;
  // The server row selected in the page's list; false when none is.
  virtual bool SelectedServer(std::string &querySCPTitle, int &uid) = 0;
  // The window's open connection, for RemoteEntities and QRLog.
  virtual plat::TIBDatabase &Database() = 0;
  virtual void ShowMessage(const std::string &caption, const std::string &text, Icon icon) = 0;
  // The Log row of the user ("active": the user running the program).
  virtual int GetLogUID(const std::string &user);
  // The local AE title, the move destination (the receiving service's).
  virtual std::string LocalAETitle();
  // Polled before each response read: true once per Esc pressed.
  virtual bool EscapePressed() { return false; }
  virtual void RefreshMoves() {}
  virtual void LoadRetrieved(int /*logID*/) {}
  // A worker has handed a call over: ServeHandOvers should run soon, on the
  // client's thread. May be called from any thread.
  virtual void WakeUp() {}
};

class DicomQRUnit;

class MoveThread {
public:
  MoveThread(bool createSuspended, DicomQRUnit *qrUnit, int associationID, int logID, bool loadWhenDone,
             int qrModel, const std::string &serverAETitle);
  ~MoveThread();
  MoveThread(const MoveThread &) = delete;
  MoveThread &operator=(const MoveThread &) = delete;

  void Start();
  void Terminate() { fTerminated = true; }
  // Joins the thread (after Terminate: within one read time-out).
  void WaitFor();
  bool Finished() const { return fFinished; }

  std::atomic<bool> cancelRequested{false};
  const int logID;

private:
  void Execute();
  void doFinish();
  void showError();

  DicomQRUnit *qrUnit;
  int associationID;
  bool loadWhenDone;
  int qrModel;
  bool finished = false, canceled = false;
  int completed = -1; // of the final response; -1 when it gave none
  std::string errorText;
  std::string serverAETitle;
  std::atomic<bool> fTerminated{false};
  std::atomic<bool> fFinished{false};
  std::thread fThread;
};

class DicomQRUnit {
public:
  DicomQRUnit(DicomQRHost *host, InitUnit *initUnit);
  ~DicomQRUnit();
  DicomQRUnit(const DicomQRUnit &) = delete;
  DicomQRUnit &operator=(const DicomQRUnit &) = delete;

  static const char *const LevelNames[4];
  static const char *const StatusNames[4];

  void ClearResult();
  std::string getfLastError() const { return fLastError; }
  std::vector<std::unique_ptr<PatientStudyRecord>> &getfResult() { return fResult; }
  int getfQRModel() const { return fQRModel; }
  int getfLevel() const { return fLevel; }
  const std::string &getfRemoteAE() const { return fRemoteAE; }

  static int getfStudySortIndex() { return fStudySortIndex; }
  void setfStudySortIndex(int column);
  static int getfSeriesSortIndex() { return fSeriesSortIndex; }
  static void setfSeriesSortIndex(int column) { fSeriesSortIndex = column; }
  static int compareStudies(const PatientStudyRecord *a, const PatientStudyRecord *b);

  bool InitiateQuery();
  bool PerformQuery();
  bool QuerySeries(PatientStudyRecord *study);

  // ---- Retrieves
  bool RetrieveSelected(PatientStudyRecord *study, int seriesIndex);
  // A job that expected no count takes the final response's completed
  // sub-operations (when given, >= 0) as its count, so that the images
  // still on their way to the receiving service are linked to it.
  void MoveDone(int job, int status, int completed = -1);
  void DeleteMoveThread(int job);
  void CancelMoveRQ(int job);
  void DeleteMove(int job);
  // Ids of the jobs with a running worker.
  std::vector<int> RunningJobs() const;
  // Runs the workers' handed-over calls (see DicomQRHost::WakeUp).
  bool ServeHandOvers(int timeoutMs = 0) { return fHandOver.Serve(timeoutMs); }

private:
  friend class MoveThread;
  struct MoveEntry {
    std::unique_ptr<MoveThread> worker;
    int logID;
  };

  bool setQRModel();
  bool setRemoteInfo();
  bool OpenAssociation();
  void ReleaseOrAbort();
  bool sendCFind();
  bool buildCFindRQ(int msg);
  bool CancelCFindRQ();
  bool readCFindRSP(int msg);
  bool readPatient(int msg, PatientStudyRecord &r);
  bool readStudy(int msg, PatientStudyRecord &r);
  bool readSeries(int msg, SeriesRecord &r);
  bool readImage(int msg, ImageRecord &r);
  bool buildCMoveRQ(int msg);
  int logRetrieve();
  void ExecStatement(const std::string &sql, const std::function<void(plat::TIBQuery &)> &bind);
  // Worker side: runs the call on the client's thread unless destruction has begun.
  bool HandToMain(std::function<void()> call) { return fHandOver.Run(std::move(call)); }

  DicomQRHost *fHost;
  InitUnit *fInitUnit;
  int fQRModel = -1;
  int fLevel = 0;
  int fAssocID = -1;
  std::string fRemoteAE;
  int fRemotePort = 0;
  std::string fRemoteNode;
  int fRemoteUID = -1;
  std::string fLastError;
  std::vector<std::unique_ptr<PatientStudyRecord>> fResult;
  std::vector<std::unique_ptr<MoveEntry>> fMoveEntries;
  PatientStudyRecord *fCurrentStudy = nullptr;
  SeriesRecord *fCurrentSeries = nullptr;
  ImageRecord *fCurrentImage = nullptr;
  // Workers whose entry is gone, kept until they have ended.
  std::vector<std::unique_ptr<MoveThread>> fRetired;
  std::atomic<bool> fDestroying{false};
  studybase::detail::HandOver fHandOver;

  static int fStudySortIndex, fStudySortDirection, fSeriesSortIndex, fSeriesSortDirection;
};
