// Images sent again after their files were lost from the image store (the
// store folder removed, or only its files), by a scanner or by a retrieve
// from an archive: stored again, each row naming its new file; sent once
// more with the files there, found present and nothing is doubled.
#include "receptor/tests/ServiceTestSupport.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "studydb/DicomDatabase.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace receptor_test;
using studydb_test::Loss;
namespace fs = std::filesystem;

namespace {

// Grouped: one association, each image in a group commit. Retrieve: the
// same from an archive's move. Alone: each image goes alone, after the
// group commit that held it met another writer of its rows and was taken back.
enum class Route { Grouped, Retrieve, Alone };

// A transaction of the test that has changed an image row and holds it. The
// service's insertion of that image, which refreshes the row, waits for it
// and, once the test commits, meets a changed row.
class HeldImageRow {
public:
  HeldImageRow(const std::string &db, const std::string &sopUID) : fDb(db), fTr(fConn), fQuery(fConn, fTr) {
    fConn.DatabaseName = studydb::DicomDatabase::ConnectionName(db);
    fConn.UserName = "SYSDBA";
    fConn.Open();
    fQuery.SetSQL(
        R"(UPDATE "ImageLevel" SET "InsertDateTime" = '2001.01.01 00:00:00' WHERE "SOPInsUID" = ?)");
    fQuery.SetString(0, sopUID);
    fQuery.ExecSQL();
    fQuery.SetSQL("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    fQuery.Open();
    fAttachment = fQuery.Fields(0).AsString();
    fQuery.Close();
  }
  // Whether another attachment's update of the row waits for it within ms.
  bool Awaited(int ms) {
    return Eventually(
        [&] {
          return studydb_test::Value(fDb, R"(SELECT COUNT(*) FROM MON$STATEMENTS
            WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID NOT IN (CURRENT_CONNECTION, ?)
            AND MON$SQL_TEXT STARTING WITH 'UPDATE "ImageLevel"')",
                                     {fAttachment}) != "0";
        },
        ms);
  }
  void Commit() { fTr.Commit(); }

private:
  std::string fDb;
  plat::TIBDatabase fConn;
  plat::TIBTransaction fTr;
  plat::TIBQuery fQuery;
  std::string fAttachment;
};

class LostFiles : public ::testing::Test {
protected:
  // Sends the three images by the route; the count answered with success
  // (the archive's move: 3 when movescu succeeded).
  int Send(Route route) {
    if (route == Route::Retrieve) {
      std::string out;
      const int code = archive->MoveStudy(spec.studyUID, &out);
      EXPECT_EQ(code, 0) << out;
      return code == 0 ? 3 : 0;
    }
    if (route == Route::Grouped) {
      std::string out;
      StoreSCU(setup, files, &out);
      return int(Occurrences(out, "Received Store Response (Success)"));
    }
    int stored = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      HeldImageRow held(setup.database, uids[i]);
      Process scu(StoreSCUCommand(setup, {files[i]}), {"TCP_NODELAY=1"});
      EXPECT_TRUE(held.Awaited(10000)) << files[i];
      held.Commit();
      scu.Wait();
      stored += int(Occurrences(scu.Output(), "Received Store Response (Success)"));
    }
    return stored;
  }
  std::map<std::string, std::string> Paths() {
    std::map<std::string, std::string> paths;
    for (const auto &row :
         studydb_test::Rows(setup.database, R"(SELECT "ImageUID", "Path" FROM "InstanceTable")"))
      paths[row[0]] = row[1];
    return paths;
  }
  size_t Present() { return Occurrences(setup.LogText(), "Image already present in database."); }

  ServiceSetup setup;
  ImageSpec spec;
  std::vector<std::string> files, uids;
  std::unique_ptr<Archive> archive;
};

} // namespace

TEST_F(LostFiles, ImagesSentAgainAfterTheirFilesWereLostAreStoredAgainAndOnceMoreArePresent) {
  const struct {
    const char *what;
    Loss loss;
    Route route;
  } cases[] = {
      {"store folder removed, sent again", Loss::StoreFolder, Route::Grouped},
      {"files removed, retrieved again", Loss::Files, Route::Retrieve},
      {"store folder removed, each image alone", Loss::StoreFolder, Route::Alone},
      {"files removed, each image alone", Loss::Files, Route::Alone},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    setup = ServiceSetup();
    Receptor receptor(setup);
    files = WriteSeries(setup.common + "in/", 3, spec);
    uids.clear();
    for (int i = 1; i <= 3; ++i)
      uids.push_back(spec.seriesUID + "." + std::to_string(i));
    if (c.route == Route::Retrieve) {
      archive = std::make_unique<Archive>(setup);
      ASSERT_EQ(archive->Load(files), 0) << archive->dcmqrscp->Output();
    }
    ASSERT_EQ(Send(c.route == Route::Retrieve ? Route::Retrieve : Route::Grouped), 3);
    ASSERT_EQ(Unstored(setup, uids), std::vector<std::string>{});

    studydb_test::Lose(setup.store, c.loss);
    EXPECT_EQ(Send(c.route), 3);
    EXPECT_EQ(Unstored(setup, uids), std::vector<std::string>{});
    EXPECT_EQ(StoreFiles(setup, ".dcm"), 3);
    EXPECT_EQ(Present(), 0u);
    const auto paths = Paths();
    EXPECT_EQ(paths.size(), 3u);

    // With the files there: present, and nothing more is kept.
    EXPECT_EQ(Send(c.route), 3);
    EXPECT_TRUE(Eventually([&] { return Present() == 3; }, 10000)) << setup.LogText();
    EXPECT_EQ(Paths(), paths);
    EXPECT_EQ(StoreFiles(setup, ".dcm"), 3);
    EXPECT_EQ(StoreFiles(setup, ".part"), 0);
    EXPECT_EQ(studydb_test::Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLevel")"), "3");
    EXPECT_EQ(receptor.Stop(), 0);
    archive.reset();
  }
}

namespace {

// What comes back to a service whose files were lost, or never got their
// names, and how.
enum class Resend {
  LastFirst,       // the whole store lost, a restart, the images sent back last first
  NewImageFirst,   // the same, but a new image of the series arrives first
  NamesNeverGiven, // the files left under their temporary names, then sent again
  Corrected,       // the whole store lost, a restart, one image sent again corrected
  Merged,          // the whole store lost, a restart, the images sent back in another study
};

} // namespace

// Whatever the order the images come back in, each row comes to name a file
// that holds its own image, filed under the series, study and patient that
// its file says; nothing answered stored is dropped.
TEST_F(LostFiles, ImagesSentAgainInAnyOrderEachComeToNameTheirOwnFile) {
  const struct {
    const char *what;
    Resend resend;
  } cases[] = {
      {"the store lost, sent back last first", Resend::LastFirst},
      {"the store lost, a new image of the series first", Resend::NewImageFirst},
      {"committed files left under their temporary names", Resend::NamesNeverGiven},
      {"the store lost, one image sent again under another patient, study and series", Resend::Corrected},
      {"the store lost, the series sent back last first, merged into another study", Resend::Merged},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    setup = ServiceSetup();
    auto receptor = std::make_unique<Receptor>(setup);
    files = WriteSeries(setup.common + "in/", 4, spec);
    uids.clear();
    for (int i = 1; i <= 4; ++i)
      uids.push_back(spec.seriesUID + "." + std::to_string(i));
    ASSERT_EQ(Send(Route::Grouped), 4);
    ASSERT_EQ(Unstored(setup, uids), std::vector<std::string>{});

    std::vector<std::string> again;
    size_t present = 0;
    ImageSpec corrected = spec;
    if (c.resend == Resend::NamesNeverGiven) {
      // The rows committed, the names never given (a rename that failed):
      // the service goes on running.
      for (const auto &e : fs::recursive_directory_iterator(setup.store))
        if (e.path().extension() == ".dcm")
          fs::rename(e.path(), e.path().string() + ".part");
      again = files;
      present = 4;
    } else {
      studydb_test::Lose(setup.store, Loss::StoreFolder);
      EXPECT_EQ(receptor->Stop(), 0);
      receptor.reset();
      receptor = std::make_unique<Receptor>(setup);
      again.assign(files.rbegin(), files.rend());
      if (c.resend == Resend::NewImageFirst) {
        const auto fifth = WriteSeries(setup.common + "new/", 1, spec, 5);
        uids.push_back(spec.seriesUID + ".5");
        std::string out;
        StoreSCU(setup, fifth, &out);
        EXPECT_EQ(Occurrences(out, "Received Store Response (Success)"), 1u) << out;
        again = files;
      } else if (c.resend == Resend::Corrected) {
        corrected.patientName = "CORRECTED^PATIENT";
        corrected.patientID = "PID-8";
        corrected.studyID = "1";
        corrected.seriesNumber = 1;
        corrected.studyUID = spec.studyUID + ".9";
        corrected.seriesUID = corrected.studyUID + ".1";
        const std::string file = setup.common + "corrected/img2.dcm";
        fs::create_directories(setup.common + "corrected");
        corrected.sopUID = uids[1];
        corrected.instance = 2;
        WriteImage(file, corrected);
        // The others as they were.
        again = {file, files[0], files[2], files[3]};
      } else if (c.resend == Resend::Merged) {
        corrected.studyUID = spec.studyUID + ".8";
        again = WriteSeries(setup.common + "merged/", 4, corrected);
        std::reverse(again.begin(), again.end());
      }
    }
    std::string out;
    StoreSCU(setup, again, &out);
    EXPECT_EQ(Occurrences(out, "Received Store Response (Success)"), again.size()) << out;
    EXPECT_EQ(Unstored(setup, uids), std::vector<std::string>{});
    EXPECT_EQ(studydb_test::Misfiled(setup.database, setup.store), std::vector<std::string>{});
    EXPECT_EQ(StoreFiles(setup, ".dcm"), int(uids.size()));
    EXPECT_EQ(StoreFiles(setup, ".part"), 0);
    EXPECT_TRUE(Eventually([&] { return Present() == present; }, 2000)) << setup.LogText();
    // Filed under what its file says; the series, study and patient it left
    // count the others, or are gone with the last image.
    const std::vector<std::vector<std::string>> tree = studydb_test::Rows(
        setup.database, R"(SELECT s."SerInsUID", s."NumSerRelIma", u."StuInsUID", u."NumStuRelSer",
        u."NumStuRelIma", p."PatNam", p."NumPatRelStu", p."NumPatRelIma" FROM "SeriesLevel" s
        JOIN "StudyLevel" u ON u."StuInsUID" = s."StuParent"
        JOIN "PatientLevel" p ON p."PatID" = u."PatParentID" AND p."PatNam" = u."PatParentName"
        ORDER BY s."SerInsUID")");
    if (c.resend == Resend::Corrected) {
      EXPECT_EQ(tree, (std::vector<std::vector<std::string>>{
                          {spec.seriesUID, "3", spec.studyUID, "1", "3", spec.patientName, "1", "3"},
                          {corrected.seriesUID, "1", corrected.studyUID, "1", "1", corrected.patientName, "1",
                           "1"}}));
    } else if (c.resend == Resend::Merged) {
      EXPECT_EQ(tree, (std::vector<std::vector<std::string>>{
                          {spec.seriesUID, "4", corrected.studyUID, "1", "4", spec.patientName, "1", "4"}}));
    }
    EXPECT_EQ(receptor->Stop(), 0);
  }
}
