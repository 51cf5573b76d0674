/*
 * Deletes patients, studies, series or images from the database, then the files they leave behind.
 * The row at the chosen level is deleted and committed first; the cleanup then takes InstanceTable
 * rows without an image, removes their files and emptied folders, and drops those rows. The two
 * phases run in separate transactions, so a failed cleanup does not bring the deleted rows back,
 * and a later cleanup finds what was left. An outcome can therefore say deleted and carry an error
 * as well.
 */
#include "plugins/studybase/maintenance/TDBDeletion.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "studydb/DicomStore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace studybase {

namespace {

std::string WithMessage(const std::string &head, const std::exception &e) { return head + e.what(); }

} // namespace

// Removing a file cannot be rolled back, so files go first and rows last. If a run breaks off in
// between, the rows remain, and the next run finds their files gone and drops them then.
TCleanupReport DeleteInstances(plat::TIBDatabase &db, plat::TIBTransaction &tr,
                               const std::string &storeRoot) {
  // A run that threw may have left its transaction open; it is dropped so that this run starts
  // afresh.
  if (tr.InTransaction())
    tr.Rollback();
  TCleanupReport report;
  // If this comes back empty, no path can be shown to lie inside the store, and rows whose file is
  // still there are kept.
  const std::string realRoot = studydb::RealPath(storeRoot);
  // Keys are collected during the scan and deleted after it, so the deletes do not disturb the
  // query being read.
  std::vector<int64_t> done;
  {
    plat::TIBQuery q(db, tr);
    q.SetSQL("SELECT \"InstanceUID\", \"Path\" FROM \"InstanceTable\" WHERE \"ImageUID\" IS NULL");
    q.Open();
    for (; !q.Eof(); q.Next()) {
      const int64_t uid = q.Fields(0).AsInt64();
      const std::string lexical = studydb::StorePathOnDisk(storeRoot, q.Fields(1).AsString());
      struct stat st {};
      // lstat does not follow links, so a link with a missing target counts as present and is not
      // mistaken for a file already gone. Other errors, such as a denied permission, do not count
      // as gone either.
      if (::lstat(lexical.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        done.push_back(uid); // already gone: nothing left to find
        continue;
      }
      // Only regular files inside the store are deleted; anything else keeps
      // its row.
      const std::string real = realRoot.empty() ? std::string() : studydb::RealPath(lexical);
      // The order matters: unlink comes last and is reached after the path has resolved, lies
      // inside the store and names a regular file. Checks and removal use the same resolved path.
      if (real.empty() || !studydb::StrictlyInside(real, realRoot) || ::stat(real.c_str(), &st) != 0 ||
          !S_ISREG(st.st_mode) || ::unlink(real.c_str()) != 0) {
        ++report.rowsKept;
        continue;
      }
      ++report.filesDeleted;
      done.push_back(uid);
      // The real path's folders lie inside the store up to its root, which stays.
      std::string folder = real;
      // With root /store and file /store/p/s/1.dcm, the loop tries /store/p/s, then /store/p. The
      // next slash is at 6, the length of the root, which ends it. A folder that still holds
      // something makes rmdir fail, and its parents cannot be empty then.
      for (size_t cut = folder.rfind('/'); cut != std::string::npos && cut > realRoot.size();
           cut = folder.rfind('/')) {
        folder.erase(cut);
        if (::rmdir(folder.c_str()) != 0)
          break;
      }
    }
    q.Close();
  }
  // The rows go in batches of one statement each.
  constexpr size_t kBatch = 100;
  plat::TIBQuery del(db, tr);
  for (size_t from = 0; from < done.size(); from += kBatch) {
    const size_t n = std::min(kBatch, done.size() - from);
    // The text is built again when the number of parameters changes: 250 rows run as 100, 100 and
    // 50, with new text for the first and third batch. Repeating the ImageUID test spares a row
    // that has gained an image since the scan.
    if (from == 0 || n != kBatch) {
      std::string sql = "DELETE FROM \"InstanceTable\" WHERE \"ImageUID\" IS NULL AND \"InstanceUID\" IN (?";
      for (size_t i = 1; i < n; ++i)
        sql += ", ?";
      del.SetSQL(sql + ")");
    }
    for (size_t i = 0; i < n; ++i)
      del.SetInteger(int(i), done[from + i]);
    del.ExecSQL();
  }
  if (tr.InTransaction())
    tr.Commit();
  report.rowsDeleted = int(done.size());
  return report;
}

TDBDeletion::TDBDeletion(plat::TIBDatabase &db, std::string storeRoot)
    : fDb(db), fStoreRoot(std::move(storeRoot)), fExec(std::make_unique<plat::TIBTransaction>(db)),
      fInstances(std::make_unique<plat::TIBTransaction>(db)) {}

TDBDeletion::~TDBDeletion() = default;

// Step is optional. A DeleteLevel that succeeds calls it five times: at the start, before and
// after the commit in DeleteRows, and before and after the cleanup. DeleteEach reaches it twice
// per UID, through DeleteRows.
void TDBDeletion::Tick() {
  if (Step)
    Step();
}

// Pause between the committed delete and the cleanup; zero or less skips it.
void TDBDeletion::Settle() const {
  if (SettleMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
}

TCleanupReport TDBDeletion::Cleanup() { return DeleteInstances(fDb, *fInstances, fStoreRoot); }

// A second run is possible because Cleanup first drops the open transaction and accepts files the
// first run already removed. A plat::Exception is passed on without a repeat, and a failure of the
// second run goes to the caller.
void TDBDeletion::CleanupWithRetry() {
  try {
    Cleanup();
  } catch (const plat::Exception &) {
    throw;
  } catch (const std::exception &) {
    // A failure of the run-time rather than of the database or the files:
    // one more run.
    Cleanup();
  }
}

// Commits its own work and returns the number of rows the statement affected. If it throws, the
// transaction may still be open, and the callers roll it back.
int64_t TDBDeletion::DeleteRows(const std::string &sql, const std::vector<std::string> &params) {
  plat::TIBQuery q(fDb, *fExec);
  q.SetSQL(sql);
  for (size_t i = 0; i < params.size(); ++i)
    q.SetString(int(i), params[i]);
  q.ExecSQL();
  const int64_t n = q.RowsAffected();
  Tick();
  fExec->Commit();
  Tick();
  return n;
}

// Patient and study deletes share these steps. notThere is the text for a delete that matched no
// row; when it is null, no match counts as success.
TDeleteOutcome TDBDeletion::DeleteLevel(const std::string &sql, const std::vector<std::string> &params,
                                        const std::string &what, const char *notThere) {
  TDeleteOutcome out;
  Tick();
  try {
    if (fExec->InTransaction())
      fExec->Rollback();
    if (DeleteRows(sql, params) == 0 && notThere) {
      out.error = what + " could not be deleted.\n" + notThere;
      return out;
    }
  } catch (const std::exception &e) {
    if (fExec->InTransaction())
      fExec->Rollback();
    out.error = WithMessage(what + " could not be deleted.\n", e);
    return out;
  }
  // Set once the rows are committed, so a cleanup that fails below adds an error but leaves
  // deleted true.
  out.deleted = true;
  Settle();
  Tick();
  try {
    CleanupWithRetry();
  } catch (const std::exception &e) {
    out.error = WithMessage(what + " image files could not be deleted.\n", e);
  }
  Tick();
  return out;
}

TDeleteOutcome TDBDeletion::DeletePatient(const std::string &patNam, const std::string &patID) {
  return DeleteLevel("DELETE FROM \"PatientLevel\" WHERE \"PatNam\" = ? AND \"PatID\" = ?", {patNam, patID},
                     "Patient", "The patient is not in the database.");
}

// Passes no text for a missing row, so an unknown study reports deleted and the cleanup still
// runs.
TDeleteOutcome TDBDeletion::DeleteStudy(const std::string &stuInsUID) {
  return DeleteLevel("DELETE FROM \"StudyLevel\" WHERE \"StuInsUID\" = ?", {stuInsUID}, "Study", nullptr);
}

// Each UID is committed and its files cleaned up before the next one, and the first failure ends
// the run. If the second of three fails to delete, the first stays deleted, the third is
// untouched, and the outcome has both deleted and an error. An empty list gives neither.
TDeleteOutcome TDBDeletion::DeleteEach(const char *sql, const std::vector<std::string> &uids,
                                       const char *filesFailed, const char *failed) {
  TDeleteOutcome out;
  for (const std::string &uid : uids) {
    try {
      DeleteRows(sql, {uid});
      out.deleted = true;
      try {
        CleanupWithRetry();
      } catch (const std::exception &e) {
        // Thrown to reach the outer handler, which puts its own text in front: the message then
        // holds the general failure, the file failure and the cause.
        throw plat::Exception(WithMessage(filesFailed, e));
      }
    } catch (const std::exception &e) {
      if (fExec->InTransaction())
        fExec->Rollback();
      out.error = WithMessage(failed, e);
      return out;
    }
  }
  return out;
}

TDeleteOutcome TDBDeletion::DeleteSeries(const std::vector<std::string> &serInsUIDs) {
  // The owner lookups read through fExec without committing, so a transaction may still be open
  // here.
  if (fExec->InTransaction())
    fExec->Rollback();
  return DeleteEach("DELETE FROM \"SeriesLevel\" WHERE \"SerInsUID\" = ?", serInsUIDs,
                    "Series image files could not be deleted.\n", "An error occured when deleting images.\n");
}

TDeleteOutcome TDBDeletion::DeleteImages(const std::vector<std::string> &sopInsUIDs) {
  return DeleteEach("DELETE FROM \"ImageLevel\" WHERE \"SOPInsUID\" = ?", sopInsUIDs,
                    "Image files could not be deleted.\n", "Images could not be deleted.\n");
}

// The statement must yield the patient's name first and the ID second. When no row matches, it
// returns false and leaves both outputs as they were.
bool TDBDeletion::Owner(const char *sql, const std::string &uid, std::string &patNam, std::string &patID) {
  plat::TIBQuery q(fDb, *fExec);
  q.SetSQL(sql);
  q.SetString(0, uid);
  q.Open();
  if (q.Eof())
    return false;
  patNam = q.Fields(0).AsString();
  patID = q.Fields(1).AsString();
  return true;
}

bool TDBDeletion::StudyOwner(const std::string &stuInsUID, std::string &patNam, std::string &patID) {
  return Owner("SELECT \"PatParentName\", \"PatParentID\" FROM \"StudyLevel\" WHERE \"StuInsUID\" = ?",
               stuInsUID, patNam, patID);
}

// A series row is not asked for its patient directly; the join goes up to its study, which carries
// name and ID.
bool TDBDeletion::SeriesOwner(const std::string &serInsUID, std::string &patNam, std::string &patID) {
  return Owner(
      "SELECT st.\"PatParentName\", st.\"PatParentID\" FROM \"StudyLevel\" st JOIN \"SeriesLevel\" se "
      "ON st.\"StuInsUID\" = se.\"StuParent\" WHERE se.\"SerInsUID\" = ?",
      serInsUID, patNam, patID);
}

std::string TDBDeletion::PatientQuestion(const std::string &patNam, const std::string &patID) {
  return "You have selected to delete this patient:\nName:\t" + patNam + "\nID:\t" + patID + "\n" +
         "\nAre you sure you would like to delete this patient, including all studies" +
         ", series and images belonging to this patient?";
}

std::string TDBDeletion::StudyQuestion(const std::string &stuID, const std::string &patNam,
                                       const std::string &patID) {
  return "You have selected to delete this study:\nStudy ID:\t" + stuID + "\nFrom this patient:\nName:\t" +
         patNam + "\nID:\t" + patID + "\n" + "\nAre you sure you would like to delete this study, and all " +
         "series and images belonging to this study?";
}

// The word series is the same in singular and plural, so n changes the closing question alone.
std::string TDBDeletion::SeriesQuestion(int n, const std::string &patNam, const std::string &patID) {
  return "You have selected to delete " + std::to_string(n) + " series from this patient:\nName:\t" + patNam +
         "\nID:\t" + patID + "\n" +
         (n > 1 ? "\nAre you sure you would like to delete these series and all images belonging to them?"
                : "\nAre you sure you would like to delete this series and all images belonging to it?");
}

// Here n changes two places, the noun after the number and the closing question.
std::string TDBDeletion::ImagesQuestion(int n, const std::string &patNam, const std::string &patID) {
  return "You have selected to delete " + std::to_string(n) +
         (n > 1 ? " images from this patient:\nName:\t" : " image from this patient:\nName:\t") + patNam +
         "\nID:\t" + patID + "\n" +
         (n > 1 ? "\nAre you sure you would like to delete these images?"
                : "\nAre you sure you would like to delete this image?");
}

} // namespace studybase
