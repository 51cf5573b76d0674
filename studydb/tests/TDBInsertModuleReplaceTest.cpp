// Replacing a stored object: rows written again, the old file removed only
// after the commit and only inside the image store, rows that stay because
// they hold others, and a failed replacement that changes nothing.

#include "studydb/DicomStore.h"
#include "studydb/TDBInsertModule.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace studydb;
using namespace studydb_test;
namespace fs = std::filesystem;

namespace {

// Only the path differs between two of these objects; the UIDs stay the defaults, so inserting a
// second one means the same image arriving in another file.
TestObject At(const std::string &path) {
  TestObject s;
  s.path = path;
  return s;
}

// Each test starts on an empty database, so InstanceUID values count from 1 and show whether the
// instance row was written anew.
class ReplaceTest : public ::testing::Test {
protected:
  void SetUp() override { db = FreshDatabase(); }
  // Uses a new module per call, so lastError belongs to this call alone. breakAFrame needs an
  // object of at least two frames, since it writes through frame.next; the repeated number then
  // clashes with the key of the frame rows.
  int Insert(const TestObject &s, bool replace, bool breakAFrame = false) {
    auto p = Parse(s);
    if (breakAFrame)
      p->frame.next->FrameNumber = p->frame.FrameNumber;
    TDBInsertModule m(nullptr, db);
    const int r = m.InsertImage(p.get(), replace);
    lastError = m.GetLastError();
    return r;
  }
  std::string Instance() {
    return Value(db, R"(SELECT "InstanceUID" || ' ' || "Path" FROM "InstanceTable" WHERE "ImageUID" = ?)",
                 {TestObject().sopUID});
  }
  std::string db;
  std::string lastError;
};

TEST_F(ReplaceTest, EveryRowIsWrittenAgainAndTheOldFileGoesAfterTheCommit) {
  const std::string oldPath = "\\P\\S\\old.dcm";
  WriteObject(OnDisk(oldPath), At(oldPath));
  ASSERT_EQ(Insert(At(oldPath), false), 0) << lastError;
  // Marks the study row by hand: "before" surviving means the row was left alone, "after" that it
  // was written again.
  Rows(db, R"(UPDATE "StudyLevel" SET "StuDes" = 'before')");
  EXPECT_EQ(Instance(), "1 " + oldPath);

  // A replacement that fails changes nothing, on disk or in the rows.
  TestObject broken = At("\\P\\S\\new.dcm");
  broken.frames = 2;
  WriteObject(OnDisk(broken.path), broken);
  EXPECT_EQ(Insert(broken, true, true), 2);
  EXPECT_TRUE(fs::exists(OnDisk(oldPath)));
  EXPECT_EQ(Instance(), "1 " + oldPath);
  EXPECT_EQ(Value(db, R"(SELECT "StuDes" FROM "StudyLevel")"), "before");

  TestObject next = At("\\P\\S\\new.dcm");
  next.extra = {{0x00081030, "after"}};
  ASSERT_EQ(Insert(next, true), 0) << lastError;
  EXPECT_FALSE(fs::exists(OnDisk(oldPath)));
  EXPECT_TRUE(fs::exists(OnDisk(next.path)));
  // The failed attempt left no gap in the numbering: the row goes from 1 straight to 2.
  EXPECT_EQ(Instance(), "2 " + next.path);
  EXPECT_EQ(Value(db, R"(SELECT "StuDes" FROM "StudyLevel")"), "after");
  // The old image has to be counted off before the new one is counted, otherwise these would read
  // 2.
  EXPECT_EQ(Value(db, R"(SELECT "NumSerRelIma" || ' ' || "NumPatRelIma" FROM "SeriesLevel", "PatientLevel")"),
            "1 1");

  // Written over its own file: the file stays.
  ASSERT_EQ(Insert(next, true), 0) << lastError;
  // Old and new path are the same here, so removing the old file would lose the image just stored.
  EXPECT_TRUE(fs::exists(OnDisk(next.path)));
}

TEST_F(ReplaceTest, AStudyAndPatientThatHoldOthersStay) {
  // Gives one patient two studies, the first of them with two series. Only the image to be
  // replaced gets a file; the other two are just rows.
  TestObject other = At("\\P\\S\\other.dcm");
  other.seriesUID = "1.2.826.0.1.1.2";
  other.sopUID = "1.2.826.0.1.1.2.1";
  TestObject otherStudy = other;
  otherStudy.studyUID = "1.2.826.0.1.2";
  otherStudy.seriesUID = "1.2.826.0.1.2.1";
  otherStudy.sopUID = "1.2.826.0.1.2.1.1";
  const TestObject mine = At("\\P\\S\\mine.dcm");
  WriteObject(OnDisk(mine.path), mine);
  for (const TestObject &s : {mine, other, otherStudy})
    ASSERT_EQ(Insert(s, false), 0) << lastError;
  // Result 1 comes with the message about the kept patient, yet the image's own rows are replaced:
  // the three inserts took 1 to 3, so its instance row is now 4.
  EXPECT_EQ(Insert(mine, true), 1);
  EXPECT_EQ(lastError, "Patient could not be deleted for overwrite since it contains other studies");
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "ImageLevel")"), "3");
  EXPECT_EQ(Value(db, R"(SELECT "NumStuRelSer" FROM "StudyLevel" WHERE "StuInsUID" = ?)", {mine.studyUID}),
            "2");
  EXPECT_EQ(Value(db, R"(SELECT "NumPatRelStu" FROM "PatientLevel")"), "2");
  EXPECT_EQ(Instance(), "4 " + mine.path);
}

TEST_F(ReplaceTest, ARowWithoutAFileOfTheStoreIsReplacedAndNothingOutsideIsDeleted) {
  // A file beside the image store, that a crafted path would reach.
  const std::string foreign = fs::path(Store()).parent_path().parent_path().string() + "/x.dcm";
  Write(foreign);
  TestObject another = At("\\P\\S\\another.dcm");
  another.sopUID += ".2";
  const struct {
    const char *path;
    bool folder;  // a folder where the file was
    bool another; // another image's file under its name
  } cases[] = {{"\\..\\..\\x.dcm", false, false},
               {"\\P\\S\\missing.dcm", false, false},
               {"", false, false},
               {"\\P\\S\\folder.dcm", true, false},
               {"\\P\\S\\another.dcm", false, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    // A new database per case keeps the expected InstanceUID at 2; the store's files carry over
    // between cases.
    db = FreshDatabase();
    // Inserts the row only; no file is written for it.
    ASSERT_EQ(Insert(At(c.path), false), 0) << lastError;
    if (c.folder)
      fs::create_directories(OnDisk(c.path));
    if (c.another)
      WriteObject(OnDisk(c.path), another);
    TestObject next = At("\\P\\S\\new.dcm");
    next.fileSize = 77;
    WriteObject(OnDisk(next.path), next);
    EXPECT_EQ(Insert(next, true), 0) << lastError;
    EXPECT_EQ(Instance(), "2 " + next.path);
    EXPECT_EQ(Value(db, R"(SELECT "FileSize" FROM "InstanceTable")"), "77");
    EXPECT_EQ(Value(db, R"(SELECT COUNT(*) || ' ' || SUM("NumSerRelIma") FROM "SeriesLevel")"), "1 1");
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(OnDisk(next.path)));
    // fs::remove also deletes an empty folder, so the folder's survival has to be checked.
    if (c.folder) {
      EXPECT_TRUE(fs::is_directory(OnDisk(c.path)));
    }
    if (c.another) {
      // Existence alone would not show whose image the file holds, so its UID is read back.
      EXPECT_EQ(studydb::InstanceInFile(OnDisk(c.path)), another.sopUID);
    }
  }
}

} // namespace
