/*
 * Collect resolves a selection into image UIDs, and SendList, ExportList and AnonymizeList each
 * take such a list; EditSeriesDescription works on series UIDs instead. Reading runs on queries
 * that share the transaction fTr, while deletes and updates go through Exec on fExecTr, so a
 * failed delete is rolled back without touching the reads. Rows are copied into vectors and the
 * query is closed before the next step uses them. Whether a run succeeded is judged by AllFinished
 * on the exporter's finished UIDs, and originals are deleted only after that test passes.
 */
#include "plugins/studybase/export/SelectionCommands.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/studybase/joblog/TLogDBModule.h"
#include "plugins/studybase/logpage/TransferLog.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace studybase {

namespace {

// The file of a stored path when it lies inside the store, else "".
std::string InsideStore(const std::string &store, const std::string &relative) {
  // Stored paths may use backslashes: "\Anonymous\2\1.dcm" becomes "/Anonymous/2/1.dcm".
  // relative_path then drops the leading slash, because joining an absolute path with the /
  // operator would replace the store instead of extending it.
  std::string r = relative;
  std::replace(r.begin(), r.end(), '\\', '/');
  std::error_code ec;
  // Both paths are resolved the same way, so ".." steps and links are gone before the texts are
  // compared. The weak form also accepts a file that does not exist.
  const fs::path root = fs::weakly_canonical(store, ec);
  if (ec)
    return std::string();
  const fs::path file = fs::weakly_canonical(fs::path(store) / fs::path(r).relative_path(), ec);
  if (ec)
    return std::string();
  // The closing slash matters: without it a neighbour such as /data/store2 would pass as lying
  // inside /data/store. The store folder itself does not pass either.
  const std::string rootText = root.string() + "/";
  const std::string fileText = file.string();
  return fileText.compare(0, rootText.size(), rootText) == 0 ? fileText : std::string();
}

} // namespace

bool AllFinished(const std::vector<std::string> &listed, const std::vector<std::string> &finished) {
  // Order and duplicates play no part, and an empty list of wanted UIDs counts as finished.
  const std::set<std::string> done(finished.begin(), finished.end());
  return std::all_of(listed.begin(), listed.end(), [&](const std::string &u) { return done.count(u) > 0; });
}

TSelectionCommands::TSelectionCommands(plat::TIBDatabase &db, std::string dbFile)
    : fDb(db), fDBFile(std::move(dbFile)), fTr(std::make_unique<plat::TIBTransaction>(db)),
      fExecTr(std::make_unique<plat::TIBTransaction>(db)),
      fSeries(std::make_unique<plat::TIBQuery>(db, *fTr)),
      fImages(std::make_unique<plat::TIBQuery>(db, *fTr)),
      fInstance(std::make_unique<plat::TIBQuery>(db, *fTr)),
      fExec(std::make_unique<plat::TIBQuery>(db, *fExecTr)) {
  // A default that the owner may replace. It holds the connection by reference, one of the reasons
  // why the connection must outlive this object.
  addJobToLog = [&db](const std::vector<std::string> &images, int remote, int priority,
                      const std::string &user) {
    TLogDBModule::GetInstance(&db)->AddJobToLog(images, remote, priority, user);
  };
}

TSelectionCommands::~TSelectionCommands() {
  // Queries are closed before their transactions end. Work that is still uncommitted here is
  // discarded, so each command has to commit its own.
  for (auto *q : {fSeries.get(), fImages.get(), fInstance.get(), fExec.get()})
    q->Close();
  for (auto *t : {fTr.get(), fExecTr.get()})
    if (t->InTransaction())
      t->Rollback();
}

void TSelectionCommands::Message(int icon, const std::string &caption, const std::string &text) {
  if (message)
    message(icon, caption, text);
}

void TSelectionCommands::Busy(bool on) {
  if (busy)
    busy(on);
}

// Returns the one shared write query, closed and holding the given statement. The caller sets the
// parameters, runs it and commits fExecTr; the next call reuses the same object. The text is set
// only when it differs, so a loop over many UIDs sets it once.
plat::TIBQuery &TSelectionCommands::Exec(const std::string &sql) {
  fExec->Close();
  if (fExec->SQL() != sql)
    fExec->SetSQL(sql);
  return *fExec;
}

// The list is extended, not cleared, so Collect can gather several series into one list. Nothing
// filters out duplicates, and ending the read transaction is left to the caller.
void TSelectionCommands::AddToSelected(const std::string &serInsUID, std::vector<std::string> &list) {
  const char *sql = "SELECT \"SOPInsUID\" FROM \"ImageLevel\" WHERE \"ImageLevel\".\"SerParent\" = ? "
                    "ORDER BY \"ImageLevel\".\"ImaNum\"";
  fImages->Close();
  if (fImages->SQL() != sql)
    fImages->SetSQL(sql);
  fImages->SetString(0, serInsUID, true);
  fImages->Open();
  fImages->FetchAll();
  for (fImages->First(); !fImages->Eof(); fImages->Next()) {
    const std::string uid = fImages->Fields(0).AsString();
    if (uid.empty())
      break;
    list.push_back(uid);
  }
  fImages->Close();
}

// The studies are tested first at every level, so even selected images yield nothing when the
// current patient has no study rows. At levels 0 and 1 series without images give an empty list
// with no message from here; SendList tests for that itself.
std::vector<std::string> TSelectionCommands::Collect(const Selection &s) {
  std::vector<std::string> list;
  if (s.studies.empty()) {
    Message(kNoImages);
    return list;
  }
  switch (s.level) {
  case 0:
    for (const std::string &study : s.studies) {
      // The placeholder of StuParent comes first in the text, so its value must be first in
      // params, followed by those of the filter. The parentheses keep an OR inside the filter from
      // reaching past the study condition. Only this level applies the filter.
      SqlText q;
      q.text = "SELECT * FROM \"SeriesLevel\" WHERE \"StuParent\" = ?";
      q.params.emplace_back(study);
      if (!s.seriesFilter.Empty()) {
        q.text += " AND (" + s.seriesFilter.text + ")";
        q.params.insert(q.params.end(), s.seriesFilter.params.begin(), s.seriesFilter.params.end());
      }
      q.text += " ORDER BY \"SerNum\"";
      fSeries->Close();
      Apply(*fSeries, q);
      fSeries->Open();
      fSeries->FetchAll();
      std::vector<std::string> series;
      for (fSeries->First(); !fSeries->Eof(); fSeries->Next())
        series.push_back(fSeries->FieldByName("SerInsUID").AsString());
      fSeries->Close();
      for (const std::string &uid : series)
        AddToSelected(uid, list);
    }
    break;
  case 1:
    for (const std::string &uid : s.series)
      AddToSelected(uid, list);
    break;
  case 2:
    if (s.selectedSeries.empty()) {
      Message("No images selected.\nTry to click on wanted series and try again");
      return list;
    }
    for (const std::string &uid : s.selectedSeries)
      AddToSelected(uid, list);
    break;
  // Image UIDs are taken over without a database lookup. Empty ones are dropped, so a selection of
  // nothing but empty UIDs also ends in the message.
  default:
    for (const std::string &uid : s.selectedImages)
      if (!uid.empty())
        list.push_back(uid);
    if (list.empty()) {
      Message("No images selected..");
      return list;
    }
    break;
  }
  // Ends the read transaction the queries worked in. At image level no query has run, hence the
  // test.
  if (fTr->InTransaction())
    fTr->Commit();
  return list;
}

// The service is tested before the list, so a stopped service is reported even when nothing is
// selected. The receptorOff hook has a default and is called without a test for being unset,
// unlike message and busy.
void TSelectionCommands::SendList(const std::vector<std::string> &images, int destination, int priority) {
  if (receptorOff()) {
    Message(1, "WARNING", "Receptor service is not running, please restart the service under 'Settings'");
    return;
  }
  if (images.empty()) {
    Message(kNoImages);
    return;
  }
  Busy(true);
  try {
    addJobToLog(images, destination, priority, ActiveUser());
  } catch (const std::exception &e) {
    // The hourglass goes off before the message, on this path as on the successful one.
    Busy(false);
    Message(2, "Transfer error", std::string("Failed to register images for transfer.\n") + e.what());
    return;
  }
  Busy(false);
  Message(0, "INFORMATION",
          std::string("Images has been added to transfer-queue.\n") +
              "Please check/use Transfer Log to verify transfer details.");
}

int TSelectionCommands::ExportList(const std::vector<std::string> &images, const ExportChoice &choice,
                                   const AnonymizeInfo &info, const std::string &storeFolder) {
  Busy(true);
  // A new exporter for each call, so its finished and written lists describe this run alone.
  DBExporter exporter(nullptr, choice.patientFolder, choice.studyFolder, choice.seriesFolder,
                      choice.anonymise);
  exporter.question = exportQuestion;
  exporter.databaseFile = fDBFile;
  int n = 0;
  try {
    n = exporter.ExportImages(images, progress, *fInstance, choice.exportDir, choice.prefix, &info,
                              storeFolder, choice.compression);
  } catch (...) {
    // The hourglass has no guard object, so it is taken off by hand before the exception goes on
    // to the caller.
    Busy(false);
    throw;
  }
  if (fTr->InTransaction())
    fTr->Commit();
  Busy(false);
  const std::string where = " images were exported to \"" + choice.exportDir + "\"";
  // The count n cannot decide success: full anonymisation of one image with 3 frames returns 3 for
  // a single listed UID. The finished UIDs are compared instead.
  if (!AllFinished(images, exporter.finishedImages()))
    Message(1, "Export failed", "Export failed, \n" + std::to_string(n) + where + "\n\n");
  else
    Message(0, "Exported", std::to_string(n) + where);
  return n;
}

int TSelectionCommands::AnonymizeList(const std::vector<std::string> &images, const AnonymizeInfo &info,
                                      bool deleteOriginals, const std::string &storeFolder) {
  Busy(true);
  DBExporter exporter(nullptr, true, true, 1, true);
  exporter.question = exportQuestion;
  exporter.databaseFile = fDBFile;
  const size_t c = images.size();
  int n = 0;
  try {
    // The store folder is passed both as the target and as the store, which makes the exporter
    // insert rows for the new files.
    n = exporter.ExportImages(images, progress, *fInstance, storeFolder, "", &info, storeFolder, ecNone);
  } catch (...) {
    Busy(false);
    throw;
  }
  if (fTr->InTransaction())
    fTr->Commit();
  // One unfinished image is enough to leave here, before the deletion below, so all originals
  // stay.
  if (!AllFinished(images, exporter.finishedImages())) {
    const size_t m = n == 0 ? 0 : exporter.writtenFiles().size();
    for (const std::string &file : exporter.writtenFiles()) {
      fs::path folder = fs::path(file).parent_path();
      std::error_code ec;
      // rmdir refuses a folder that still has entries, so the climb from the file's folder upwards
      // ends at the first one in use. The length test stops it near the root.
      while (folder.string().size() > 3 && ::rmdir(folder.c_str()) == 0)
        folder = folder.parent_path();
      (void)ec;
    }
    Busy(false);
    Message(1, "Anonymization failed",
            "Anonymization not completed.\n" + std::to_string(m) + " of " + std::to_string(c) +
                " images anonymized and inserted." +
                (deleteOriginals ? "\n\nNo orginal images deleted!" : ""));
    return n;
  }
  std::string text = std::to_string(n) + " images were anonymized and imported successfully.";
  if (deleteOriginals) {
    bool failed = false;
    // Each deletion is committed by itself, so those already done stay done when a later one
    // fails.
    auto remove = [&](const std::string &uid) {
      plat::TIBQuery &q = Exec("DELETE FROM \"ImageLevel\" WHERE \"SOPInsUID\" = ?");
      q.SetString(0, uid, true);
      q.ExecSQL();
      if (fExecTr->InTransaction())
        fExecTr->Commit();
    };
    for (const std::string &uid : images) {
      try {
        remove(uid);
      } catch (const std::exception &) {
        // A failed deletion is rolled back, then tried once more after a refresh. If A goes
        // through and B fails twice, failed is set and C gets a single attempt; should C fail too,
        // the loop ends. A retry that succeeds leaves failed unset, so the next UID has its second
        // chance again.
        if (fExecTr->InTransaction())
          fExecTr->Rollback();
        if (failed)
          break;
        if (refreshWindow)
          refreshWindow();
        try {
          remove(uid);
        } catch (const std::exception &) {
          if (fExecTr->InTransaction())
            fExecTr->Rollback();
          failed = true;
        }
      }
    }
    // Runs even after failed deletions, since the images that did go may have left files behind.
    try {
      if (deleteInstances)
        deleteInstances();
    } catch (const std::exception &) {
      failed = true;
    }
    text += failed ? std::string("\nProblem during deletion of original images.\n") +
                         "Some may still be left in the database."
                   : "\n All orignal images removed from database.";
  }
  if (refreshWindow)
    refreshWindow();
  Busy(false);
  Message(0, "Dicom DB", text);
  return n;
}

// Files are rewritten first and rows afterwards. The first failure ends the work on files for all
// remaining series, but series completed before it still get their rows updated. With two files in
// A and a failure on the second file of B, changed is 3 and only A's row follows.
void TSelectionCommands::EditSeriesDescription(const std::vector<std::string> &series,
                                               const std::string &typed, const std::string &storeFolder) {
  if (series.empty())
    return;
  Busy(true);
  const std::string text = plat::Trim(typed);
  DicomIO io;
  int changed = 0;
  std::string failure;
  std::vector<std::string> rewritten;
  for (const std::string &uid : series) {
    const char *sql = "SELECT it.\"Path\" FROM \"InstanceTable\" it JOIN \"ImageLevel\" im "
                      "ON it.\"ImageUID\" = im.\"SOPInsUID\" WHERE im.\"SerParent\" = ? "
                      "ORDER BY im.\"ImaNum\"";
    fInstance->Close();
    if (fInstance->SQL() != sql)
      fInstance->SetSQL(sql);
    fInstance->SetString(0, uid, true);
    fInstance->Open();
    fInstance->FetchAll();
    std::vector<std::string> paths;
    for (fInstance->First(); !fInstance->Eof(); fInstance->Next())
      paths.push_back(fInstance->Fields(0).AsString());
    fInstance->Close();
    for (const std::string &path : paths) {
      const std::string file = InsideStore(storeFolder, path);
      // An empty result means the path leads out of the store or could not be resolved; such a
      // file is never opened.
      if (file.empty()) {
        failure = "The file \"" + path + "\" is not inside the image store.";
        break;
      }
      int id = io.OpenFile(file);
      if (id < 0) {
        failure = io.GetfLastError();
        break;
      }
      if (!io.WriteAttribute(id, DicomTags::SeriesDescription, plat::Variant(text)) ||
          !io.WriteFile(id, "")) {
        // The error text is taken before CloseFile, so closing cannot replace it.
        failure = io.GetfLastError();
        io.CloseFile(id);
        break;
      }
      io.CloseFile(id);
      ++changed;
    }
    if (!failure.empty())
      break;
    // Reached only when no file of the series failed; a series without any files gets here too.
    rewritten.push_back(uid);
  }
  if (fTr->InTransaction())
    fTr->Commit();
  if (!failure.empty())
    Message(2, "Velmorane - Error",
            std::string("Failure when setting new series description in image headers.\n") +
                (changed > 0 ? "Header changed in " + std::to_string(changed) + " images.\n" : "") +
                "Error: \n" + failure);
  // All rows are updated in one transaction, committed once after the loop.
  for (const std::string &uid : rewritten) {
    plat::TIBQuery &q = Exec("UPDATE \"SeriesLevel\" SET \"SerDes\" = ? WHERE \"SerInsUID\" = ?");
    q.SetString(0, text, true);
    q.SetString(1, uid, true);
    q.ExecSQL();
  }
  if (fExecTr->InTransaction())
    fExecTr->Commit();
  if (refreshWindow)
    refreshWindow();
  Busy(false);
}

} // namespace studybase
