#pragma once
// The retrieve jobs of QRLog as the query/retrieve page's queue shows them:
// the jobs of the user and of the receiving service, the progress of one job,
// the series it received and the clean-up of the finished ones. Every call
// runs in a transaction of its own on the window's connection; a failure
// raises.

#include <string>
#include <vector>

namespace plat {
class TIBDatabase;
}

namespace studybase {

class RetrieveLog {
public:
  // The queue's columns, in the page's order.
  enum Column {
    cStarted,
    cTransfer,
    cPatientID,
    cPatientName,
    cStudyID,
    cImages,
    cInserted,
    cLast,
    cSeries,
    cReceived,
    cJob,
    ColumnCount
  };
  // What a column holds that a job does not fill yet.
  static constexpr const char *Dash = " - ";

  struct Progress {
    std::string status, patientID, patientName, studyID, receivedSeries, receivedImages, last;
  };

  // The connection must outlive the object.
  explicit RetrieveLog(plat::TIBDatabase &db) : fDb(db) {}

  // The jobs of the two Log users, each as the queue's columns: those still
  // waiting for their first image (no study yet) first, then the others,
  // newest first in each group.
  std::vector<std::vector<std::string>> Jobs(int user, int service) const;
  // The job's progress; false while it is not linked to its study yet.
  bool JobProgress(int job, Progress &progress) const;
  // The job's expected images (-1: unknown) and those received so far;
  // false when the job is gone.
  bool JobCounts(int job, int &expected, int &received) const;
  // The series of the job's study that arrived.
  std::vector<std::string> ReceivedSeries(int job) const;
  // Deletes the two users' jobs that no longer wait.
  void ClearFinished(int user, int service) const;

private:
  plat::TIBDatabase &fDb;
};

} // namespace studybase
