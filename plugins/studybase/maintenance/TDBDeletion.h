#pragma once
// Deleting patients, studies, series and images from the database, and the
// clean-up that follows every deletion: the files of the instance rows that
// lost their image, with the folders they leave empty.
//
// The level rows go one at a time with a commit each; the schema removes what
// lies below them and leaves each instance row with a null ImageUID. The
// clean-up then deletes those files, but only files inside the image store,
// and never the store folder itself. A row whose file still exists and could
// not be deleted (or lies outside the store) keeps its row, so that the file
// stays findable for the next clean-up; a file already gone counts as deleted.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class TIBDatabase;
class TIBTransaction;
} // namespace plat

namespace studybase {

struct TCleanupReport {
  int filesDeleted = 0;
  int rowsDeleted = 0; // files deleted or already missing
  int rowsKept = 0;    // files that could not be deleted, or outside the store
};

// The clean-up on the transaction (rolled back first when active, committed
// at the end). storeRoot: the image store folder, without a trailing '/'.
TCleanupReport DeleteInstances(plat::TIBDatabase &db, plat::TIBTransaction &tr, const std::string &storeRoot);

// The outcome of a deletion command: whether rows were deleted and the error
// text to show (empty when none).
struct TDeleteOutcome {
  bool deleted = false;
  std::string error;
};

class TDBDeletion {
public:
  TDBDeletion(plat::TIBDatabase &db, std::string storeRoot);
  ~TDBDeletion();
  TDBDeletion(const TDBDeletion &) = delete;
  TDBDeletion &operator=(const TDBDeletion &) = delete;

  // Called at each progress step.
  std::function<void()> Step;
  // The pause between a level deletion and its clean-up.
  int SettleMs = 200;

  // The patient row of that name and ID (deleted is the result).
  TDeleteOutcome DeletePatient(const std::string &patNam, const std::string &patID);
  TDeleteOutcome DeleteStudy(const std::string &stuInsUID);
  // One deletion, commit and clean-up per UID in order; the first failure
  // stops the run.
  TDeleteOutcome DeleteSeries(const std::vector<std::string> &serInsUIDs);
  TDeleteOutcome DeleteImages(const std::vector<std::string> &sopInsUIDs);

  // The owning patient (name, ID) of a study, or of a series; false when
  // there is none.
  bool StudyOwner(const std::string &stuInsUID, std::string &patNam, std::string &patID);
  bool SeriesOwner(const std::string &serInsUID, std::string &patNam, std::string &patID);

  // The clean-up on this object's own transaction.
  TCleanupReport Cleanup();

  // The questions asked before each kind of deletion.
  static std::string PatientQuestion(const std::string &patNam, const std::string &patID);
  static std::string StudyQuestion(const std::string &stuID, const std::string &patNam,
                                   const std::string &patID);
  static std::string SeriesQuestion(int n, const std::string &patNam, const std::string &patID);
  static std::string ImagesQuestion(int n, const std::string &patNam, const std::string &patID);

private:
  // The patient (name, ID) of the row the statement finds by `uid`.
  bool Owner(const char *sql, const std::string &uid, std::string &patNam, std::string &patID);
  void Tick();
  void Settle() const;
  // Runs the clean-up, once more after a failure that is no product error.
  void CleanupWithRetry();
  // Deletes by the statement and its parameters, then commits; the rows deleted.
  int64_t DeleteRows(const std::string &sql, const std::vector<std::string> &params);
  // One patient or study: the rows, then the files they leave behind. `what`
  // heads the messages; with `notThere`, deleting nothing is a failure.
  TDeleteOutcome DeleteLevel(const std::string &sql, const std::vector<std::string> &params,
                             const std::string &what, const char *notThere);
  // One row per UID by the statement, each followed by the clean-up; the
  // first failure stops the run with its message after the given head.
  TDeleteOutcome DeleteEach(const char *sql, const std::vector<std::string> &uids, const char *filesFailed,
                            const char *failed);

  plat::TIBDatabase &fDb;
  std::string fStoreRoot;
  std::unique_ptr<plat::TIBTransaction> fExec;      // the level deletions
  std::unique_ptr<plat::TIBTransaction> fInstances; // the clean-up
};

} // namespace studybase
