// Deleting levels and the clean-up of the files they leave: what goes, what
// stays (the store, files outside it, files that cannot be deleted) and how
// a failure in the middle of a run ends it.

#include "plugins/studybase/maintenance/TDBDeletion.h"
#include "plugins/studybase/maintenance/tests/MaintenanceFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace maint_test;
using studybase::TDBDeletion;
namespace fs = std::filesystem;

namespace {

// Runs a TDBDeletion on the fixture's connection and the scratch store. Step counts its calls, so
// a test can tell that the deletion reports progress.
class DeletionTest : public DatabaseTest {
protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    del = std::make_unique<TDBDeletion>(db, StoreRoot());
    del->SettleMs = 0;
    del->Step = [this] { ++steps; };
  }
  void TearDown() override {
    // The deletion object was built on db, so it goes before the base class closes the connection.
    del.reset();
    DatabaseTest::TearDown();
  }
  int Count(const char *table) const {
    // The quotes are needed because the engine folds unquoted names to upper case and would not
    // find a mixed-case table.
    return std::stoi(Value(std::string("SELECT COUNT(*) FROM \"") + table + "\""));
  }
  std::unique_ptr<TDBDeletion> del;
  int steps = 0;
};

// A row of the instance table that no image owns any more, as a deletion leaves it.
void Orphan(const DatabaseTest &t, const std::string &relative) {
  // The path is bound as a parameter, so it reaches the table with its backslashes unchanged.
  studybase_test::Rows(t.path, "INSERT INTO \"InstanceTable\" (\"InstanceUID\", \"Path\") VALUES (0, ?)",
                       {relative});
}

} // namespace

TEST_F(DeletionTest, SeriesGoWithImagesFilesAndFoldersButNotTheStudy) {
  // Three series of two images each, six images in all. Deleting series 1 and 2 must leave one
  // series row, two image rows and two instance rows.
  for (int n = 1; n <= 2; ++n) {
    Add(Image("ANNA", 1, 1, n));
    Add(Image("ANNA", 1, 2, n));
    Add(Image("ANNA", 1, 3, n));
  }
  const auto a = Image("ANNA", 1, 1, 1), b = Image("ANNA", 1, 2, 1), c = Image("ANNA", 1, 3, 1);

  // Nothing selected: nothing deleted.
  EXPECT_FALSE(del->DeleteSeries({}).deleted);
  EXPECT_EQ(Count("SeriesLevel"), 3);

  const auto out = del->DeleteSeries({a.seriesUID, b.seriesUID});
  EXPECT_TRUE(out.deleted);
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(Count("SeriesLevel"), 1);
  EXPECT_EQ(Count("ImageLevel"), 2);
  EXPECT_EQ(Count("InstanceTable"), 2);
  EXPECT_EQ(Count("StudyLevel"), 1);
  // The check is on the series folder, not on the file: a folder emptied by the deletion has to go
  // too.
  EXPECT_FALSE(fs::exists(fs::path(Disk(a.path)).parent_path()));
  EXPECT_FALSE(fs::exists(fs::path(Disk(b.path)).parent_path()));
  EXPECT_TRUE(fs::exists(Disk(c.path)));

  // The study's last series: the study row stays.
  EXPECT_TRUE(del->DeleteSeries({c.seriesUID}).deleted);
  EXPECT_EQ(Count("StudyLevel"), 1);
  EXPECT_EQ(Count("InstanceTable"), 0);
}

TEST_F(DeletionTest, TheStoresLastImageTakesItsFoldersButNotTheStore) {
  const auto a = Image("BERT", 1, 1, 1);
  Add(a);
  Add(Image("BERT", 1, 1, 2));
  // One of the two images goes, so the folder still holds a file and one image row is left for
  // DeletePatient to take.
  EXPECT_TRUE(del->DeleteImages({a.sopUID}).deleted);
  EXPECT_FALSE(fs::exists(Disk(a.path)));
  EXPECT_EQ(Count("ImageLevel"), 1);
  EXPECT_TRUE(del->DeletePatient("BERT", "ID-BERT").deleted);
  EXPECT_EQ(Count("PatientLevel"), 0);
  EXPECT_EQ(Count("InstanceTable"), 0);
  EXPECT_FALSE(fs::exists(Disk("\\BERT")));
  EXPECT_TRUE(fs::is_directory(StoreRoot()));
  EXPECT_GT(steps, 0);

  // A patient that is not there.
  const auto none = del->DeletePatient("BERT", "ID-BERT");
  EXPECT_FALSE(none.deleted);
  // rfind with position 0 returns 0 only when the text starts with the given words; what follows
  // them is left open.
  EXPECT_EQ(none.error.rfind("Patient could not be deleted.\n", 0), 0u);
}

TEST_F(DeletionTest, CleanupKeepsWhatItCannotOrMayNotDelete) {
  fs::create_directories(Disk("\\K\\1\\1"));
  fs::create_directories(Disk("\\M\\1"));
  // A file that cannot be deleted: a non-empty folder in its place.
  fs::create_directories(Disk("\\K\\1\\1\\stuck.dcm\\inner"));
  std::ofstream(Disk("\\K\\1\\1\\stuck.dcm\\inner\\x")) << "x";
  // Two folders above the store's root, which is where the orphan path \..\..\outside.dcm leads
  // when it is resolved.
  const std::string outside = fs::path(StoreRoot()).parent_path().parent_path().string() + "/outside.dcm";
  std::ofstream(outside) << "keep";
  Orphan(*this, "\\K\\1\\1\\stuck.dcm");
  Orphan(*this, "\\M\\1\\missing.dcm");
  Orphan(*this, "\\..\\..\\outside.dcm");

  // Of the three orphan rows the missing file's is dropped. The stuck one stays because its file
  // could not be deleted, and the outside one because its path leaves the store: no file deleted,
  // one row deleted, two kept.
  studybase::TCleanupReport r = del->Cleanup();
  EXPECT_EQ(r.filesDeleted, 0);
  EXPECT_EQ(r.rowsDeleted, 1); // the missing file's
  EXPECT_EQ(r.rowsKept, 2);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::is_directory(Disk("\\M\\1"))); // a missing file's folders stay
  // The inner query sorts the paths so that the list has a fixed order; a dot sorts before the
  // letter K.
  EXPECT_EQ(Value("SELECT LIST(\"Path\", '|') FROM (SELECT \"Path\" FROM \"InstanceTable\" ORDER BY 1)"),
            "\\..\\..\\outside.dcm|\\K\\1\\1\\stuck.dcm");

  // Once it is a plain file, the next clean-up takes it with its folders.
  fs::remove_all(Disk("\\K\\1\\1\\stuck.dcm"));
  std::ofstream(Disk("\\K\\1\\1\\stuck.dcm")) << "x";
  r = del->Cleanup();
  EXPECT_EQ(r.filesDeleted, 1);
  // With the file gone the folders 1\1 and K are empty one after the other, so the whole branch is
  // removed up to the store's root.
  EXPECT_FALSE(fs::exists(Disk("\\K")));
  EXPECT_EQ(Value("SELECT LIST(\"Path\") FROM \"InstanceTable\""), "\\..\\..\\outside.dcm");
  // This file lies outside the store, so the test takes it away itself.
  fs::remove(outside);
}

TEST_F(DeletionTest, AFailureEndsTheRunAndNamesItsStep) {
  for (int s = 1; s <= 3; ++s)
    Add(Image("CARL", 1, s, 1));
  const auto a = Image("CARL", 1, 1, 1), b = Image("CARL", 1, 2, 1), c = Image("CARL", 1, 3, 1);
  Sql("CREATE EXCEPTION \"E_KEEP\" 'kept by the test'");
  Sql("CREATE TRIGGER \"T_KEEP_SERIES\" FOR \"SeriesLevel\" BEFORE DELETE AS BEGIN IF (OLD.\"SerInsUID\" = "
      "'" +
      b.seriesUID + "') THEN EXCEPTION \"E_KEEP\"; END");
  // Raises for any patient row, so the DeletePatient call further down must fail whatever it has
  // deleted before.
  Sql("CREATE TRIGGER \"T_KEEP_PATIENT\" FOR \"PatientLevel\" BEFORE DELETE AS BEGIN EXCEPTION \"E_KEEP\"; "
      "END");
  // The exception and triggers were created through the database's path, not through db; reopening
  // lets the deletion start on a connection that begins with them in place.
  db.Close();
  db.Open();

  // The order of the UIDs matters: a is deleted, the trigger stops b, and c comes after the
  // failure, so its row and file show that the run ended there.
  const auto out = del->DeleteSeries({a.seriesUID, b.seriesUID, c.seriesUID});
  EXPECT_EQ(out.error.rfind("An error occured when deleting images.\n", 0), 0u) << out.error;
  EXPECT_NE(out.error.find("kept by the test"), std::string::npos);
  EXPECT_EQ(Count("SeriesLevel"), 2); // the first went, the rest were not tried
  EXPECT_TRUE(fs::exists(Disk(c.path)));

  const auto patient = del->DeletePatient("CARL", "ID-CARL");
  EXPECT_FALSE(patient.deleted);
  EXPECT_EQ(patient.error.rfind("Patient could not be deleted.\n", 0), 0u) << patient.error;
  // The patient row is still there although its trigger fired during the deletion.
  EXPECT_EQ(Count("PatientLevel"), 1);
}

TEST(DeletionTexts, QuestionsCountTheirItems) {
  EXPECT_EQ(TDBDeletion::SeriesQuestion(2, "N", "I"),
            "You have selected to delete 2 series from this patient:\nName:\tN\nID:\tI\n"
            "\nAre you sure you would like to delete these series and all images belonging to them?");
  // Only a count above one takes the plural wording at the end, so zero reads "this series" and
  // "it".
  EXPECT_EQ(TDBDeletion::SeriesQuestion(0, "N", "I"),
            "You have selected to delete 0 series from this patient:\nName:\tN\nID:\tI\n"
            "\nAre you sure you would like to delete this series and all images belonging to it?");
  EXPECT_EQ(TDBDeletion::ImagesQuestion(1, "N", "I"),
            "You have selected to delete 1 image from this patient:\nName:\tN\nID:\tI\n"
            "\nAre you sure you would like to delete this image?");
  // The first 46 characters end right after "from this", which covers the number and the plural
  // "images".
  EXPECT_EQ(TDBDeletion::ImagesQuestion(3, "N", "I").substr(0, 46),
            "You have selected to delete 3 images from this");
}
