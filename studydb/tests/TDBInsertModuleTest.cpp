// Inserting parsed objects: the rows of every level with their values, what
// a second call finds, multi-frame objects, texts that look like statements,
// failures that leave nothing behind, and a database that cannot be opened.

#include "studydb/TDBInsertModule.h"
#include "studydb/DicomDatabase.h"
#include "studydb/DicomStore.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>

using namespace studydb;
using namespace studydb_test;
namespace fs = std::filesystem;

namespace {

const char *kAllCounts =
    R"(SELECT (SELECT COUNT(*) FROM "PatientLevel") || ' ' || (SELECT COUNT(*) FROM "StudyLevel")
  || ' ' || (SELECT COUNT(*) FROM "SeriesLevel") || ' ' || (SELECT COUNT(*) FROM "MRSeries") || ' ' ||
  (SELECT COUNT(*) FROM "ImageLevel") || ' ' || (SELECT COUNT(*) FROM "ImageFrame") || ' ' ||
  (SELECT COUNT(*) FROM "InstanceTable") FROM RDB$DATABASE)";

const char *kInsertTimes = R"(SELECT (SELECT "InsertDateTime" FROM "PatientLevel" WHERE "PatID" = ?) || '|' ||
  (SELECT "InsertDateTime" FROM "StudyLevel" WHERE "StuInsUID" = ?) || '|' ||
  (SELECT "InsertDateTime" FROM "SeriesLevel" WHERE "SerInsUID" = ?) || '|' ||
  (SELECT "InsertDateTime" FROM "ImageLevel" WHERE "SOPInsUID" = ?) FROM RDB$DATABASE)";

std::string Times(const std::string &db, const TestObject &s) {
  return Value(db, kInsertTimes, {s.patientID, s.studyUID, s.seriesUID, s.sopUID});
}

void Age(const std::string &db) {
  for (const char *t : {"PatientLevel", "StudyLevel", "SeriesLevel", "ImageLevel"})
    Rows(db, std::string("UPDATE \"") + t + "\" SET \"InsertDateTime\" = '2000.01.01 00:00:00'");
}

TestObject Image(int n, const std::string &series = "1.2.826.0.1.1.1") {
  TestObject s;
  s.seriesUID = series;
  s.sopUID = series + "." + std::to_string(n);
  s.instanceNumber = n;
  s.path = "\\P\\S\\" + std::to_string(n) + ".dcm";
  return s;
}

class InsertTest : public ::testing::Test {
protected:
  void SetUp() override { db = FreshDatabase(); }
  int Insert(const TestObject &s, bool replace = false) {
    auto p = Parse(s);
    TDBInsertModule m(nullptr, db);
    const int r = m.InsertImage(p.get(), replace);
    lastError = m.GetLastError();
    return r;
  }
  std::string db;
  std::string lastError;
  bool first = true;
};

TEST_F(InsertTest, AnMRObjectGivesARowPerLevel) {
  TestObject s;
  s.fileSize = int64_t(5) << 30; // beyond 32 bits
  s.extra = {{0x00101010, "  "},     {0x00101020, " 1.75 "}, {0x00180023, "2D"},
             {0x00180024, "*se2d1"}, {0x00180080, "500"},    {0x00180081, "15"},
             {0x00180083, "2"},      {0x00180088, "5.5"},    {0x00181312, "ROW"},
             {0x00181314, "90"},     {0x00081030, ""},       {0x00080008, "ORIGINAL\\PRIMARY"},
             {0x00180050, "5"},      {0x00201041, "-12.5"}};
  ASSERT_EQ(Insert(s), 0) << lastError;
  EXPECT_EQ(Value(db, kAllCounts), "1 1 1 1 1 1 1");
  auto row = [&](const std::string &sql) {
    auto rows = Rows(db, sql);
    EXPECT_EQ(rows.size(), 1u) << sql;
    std::string all;
    for (auto &v : rows.empty() ? std::vector<std::string>() : rows[0])
      all += (all.empty() ? "" : ",") + v;
    return all;
  };
  const std::string t = Times(db, s);
  ASSERT_TRUE(std::regex_match(t, std::regex(R"((\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d)(\|\1){3})"))) << t;
  const std::string now = t.substr(0, 19);
  EXPECT_EQ(row(R"(SELECT "PatNam", "PatID", "PatBirDat", "PatBirTim", "PatSex", "InsertDateTime",
                   "NumPatRelStu", "NumPatRelSer", "NumPatRelIma" FROM "PatientLevel")"),
            "DOE^JANE,PID-1,19700203,0,unknown," + now + ",1,1,1");
  EXPECT_EQ(row(R"(SELECT "StuDat", "StuInsUID", "RefPhyNam", "StuDes", "PatAge", "PatSiz", "PatWei",
                   "PatParentID", "PatParentName", "NumStuRelSer", "NumStuRelIma" FROM "StudyLevel")"),
            "19000101,1.2.826.0.1.1,unknown,<null>,<null>,1.75,0,PID-1,DOE^JANE,1,1");
  EXPECT_EQ(row(R"(SELECT "Modality", "SerNum", "ProNam", "SerDes", "StuParent", "NumSerRelIma", "VolumeType",
                   "Manufacturer", "Session" FROM "SeriesLevel")"),
            "MR,0,<null>,<null>,1.2.826.0.1.1,1,<null>,<null>,<null>");
  EXPECT_EQ(row(R"(SELECT * FROM "MRSeries")"),
            "1.2.826.0.1.1.1,2D,*se2d1,500,15,2,5.5,<null>,ROW,90,1.2.826.0.1.1");
  EXPECT_EQ(row(R"(SELECT "ImaNum", "SOPInsUID", "SOPClaUID", "NumOfFrames", "SerParent" FROM "ImageLevel")"),
            "1,1.2.826.0.1.1.1.1,1.2.840.10008.5.1.4.1.1.4,1,1.2.826.0.1.1.1");
  EXPECT_EQ(row(R"(SELECT "FrameNum", "SamPerPix", "PhoInt", "Row", "Col", "BitAll", "BitSto", "PixRep",
                   "ImageType", "SliceThickness", "ImaPosx", "ImaPosy", "ImaPosz", "ImaOriRx", "ImaOriCy",
                   "DiffGradDirx", "SliceLoc", "PixelSpacingR", "PixelSpacingC" FROM "ImageFrame")"),
            "1,1,MONOCHROME2,2,2,16,12,0,ORIGINAL\\PRIMARY,5,-10,-20.5,30,1,1,0,-12.5,0.5,0.75");
  EXPECT_EQ(row(R"(SELECT "ImageUID", "SourceAE", "SecondAE", "Path", "FileSize" FROM "InstanceTable")"),
            "1.2.826.0.1.1.1.1,,,\\P\\S\\1.dcm,5368709120");
  EXPECT_NE(Value(db, R"(SELECT "InstanceUID" FROM "InstanceTable")"), "0");
}

TEST_F(InsertTest, OnlyModalityMRGetsAnMRSeriesRow) {
  const struct {
    const char *modality;
    const char *mrRows;
  } cases[] = {{"CT", "0"}, {"mr", "0"}, {"MR ", "0"}, {"MR", "1"}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.modality);
    TestObject s = Image(1, "1.2.3." + std::to_string(++n));
    s.modality = c.modality;
    // The toolkit keeps a trailing blank of a code string only when it is set raw.
    auto p = Parse(s);
    std::snprintf(p->series.Modality, sizeof p->series.Modality, "%s", c.modality);
    TDBInsertModule m(nullptr, db);
    ASSERT_EQ(m.InsertImage(p.get(), false), 0) << m.GetLastError();
    EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "SeriesLevel" WHERE "SerInsUID" = ?)", {s.seriesUID}), "1");
    EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "MRSeries" WHERE "SerInsUID" = ?)", {s.seriesUID}), c.mrRows);
  }
}

TEST_F(InsertTest, ASecondCallFindsWhatTheFirstInserted) {
  const TestObject first = Image(1);
  WriteObject(OnDisk(first.path), first);
  ASSERT_EQ(Insert(first), 0) << lastError;
  ASSERT_EQ(Insert(Image(2)), 0) << lastError; // a new image of a known series: image, frame, instance
  EXPECT_EQ(Value(db, kAllCounts), "1 1 1 1 2 2 2");
  EXPECT_EQ(Value(db, R"(SELECT MIN("InstanceUID") || ' ' || MAX("InstanceUID") FROM "InstanceTable")"),
            "1 2");

  // Present (sent again, written to a new file): refreshed and committed by
  // the time the call returns.
  Age(db);
  {
    TestObject again = first;
    again.path = "\\P\\S\\1b.dcm";
    auto p = Parse(again);
    TDBInsertModule m(nullptr, db);
    EXPECT_EQ(m.InsertImage(p.get(), false), 1);
    EXPECT_EQ(m.GetLastError(), "Image already present in database.");
    EXPECT_EQ(Value(db, kAllCounts), "1 1 1 1 2 2 2");
    const std::string t = Times(db, first);
    EXPECT_EQ(t.find("2000.01.01"), std::string::npos) << t;
  }
  // An image row without its instance row is refused and nothing changes.
  Rows(db, R"(DELETE FROM "InstanceTable" WHERE "ImageUID" = ?)", {first.sopUID});
  Age(db);
  EXPECT_EQ(Insert(first), 2);
  EXPECT_EQ(lastError, "Duplicate entries in ImageLevel");
  EXPECT_EQ(Value(db, kAllCounts), "1 1 1 1 2 2 1");
  EXPECT_EQ(Times(db, first),
            "2000.01.01 00:00:00|2000.01.01 00:00:00|2000.01.01 00:00:00|2000.01.01 00:00:00");
  // A new image in the known series refreshes the three rows above it.
  ASSERT_EQ(Insert(Image(3)), 0) << lastError;
  EXPECT_EQ(Value(db, kAllCounts), "1 1 1 1 3 3 2");
  EXPECT_EQ(Times(db, Image(3)).find("2000.01.01"), std::string::npos);
  // The checks stop at the known series: another patient name on an image
  // of it adds no patient row above the series.
  TestObject renamed = Image(4);
  renamed.patientName = "DOE^JOHN";
  ASSERT_EQ(Insert(renamed), 0) << lastError;
  EXPECT_EQ(Value(db, kAllCounts), "1 1 1 1 4 4 3");
}

// Files lost from the image store (a folder removed, a disk replaced, a
// database restored without its images): an object sent again whose row
// names no file of the store that holds its image is stored in its new file.
// A file left under its temporary name is the row's while a writer holds it,
// and is given its name when no writer does.
TEST_F(InsertTest, AnObjectWhoseFileIsLostIsStoredAgainAndOneWhoseFileIsThereIsPresent) {
  const std::string beside = fs::path(Store()).parent_path().parent_path().string() + "/beside.dcm";
  Write(beside);
  const auto temporary = [](const std::string &f) { return f + TemporarySuffix; };
  // Another image, written where the row's file was or under its temporary name.
  const auto other = [](const std::string &f) { WriteObject(f, Image(2)); };
  const struct {
    const char *what;
    std::string oldPath;
    std::function<void(const std::string &file)> lose; // given the old file
    std::string newPath;
    int result;
    bool held = false; // a writer holds the temporary file meanwhile
    // What the old name holds afterwards: "" unchecked, "named" the image
    // under its name and no temporary file, else the UID of the image kept
    // under the old name (or its temporary one).
    std::string after = "";
  } cases[] = {
      {"its name holds another image", "\\P\\S\\1.dcm", other, "\\P\\S\\2.dcm", 0, false, Image(2).sopUID},
      {"its name holds no image", "\\P\\S\\1.dcm", [](const std::string &f) { Write(f); }, "\\P\\S\\2.dcm",
       0},
      {"left under its temporary name", "\\P\\S\\1.dcm",
       [&](const std::string &f) { fs::rename(f, temporary(f)); }, "\\P\\S\\2.dcm", 1, false, "named"},
      {"under its temporary name, being committed", "\\P\\S\\1.dcm",
       [&](const std::string &f) { fs::rename(f, temporary(f)); }, "\\P\\S\\2.dcm", 1, true, Image(1).sopUID},
      {"its temporary name being written, no header yet", "\\P\\S\\1.dcm",
       [&](const std::string &f) {
         fs::remove(f);
         std::ofstream(temporary(f)).flush();
       },
       "\\P\\S\\2.dcm", 1, true},
      {"its temporary name left empty", "\\P\\S\\1.dcm",
       [&](const std::string &f) {
         fs::remove(f);
         std::ofstream(temporary(f)).flush();
       },
       "\\P\\S\\2.dcm", 0},
      {"its temporary name holds another image", "\\P\\S\\1.dcm",
       [&](const std::string &f) {
         fs::remove(f);
         other(temporary(f));
       },
       "\\P\\S\\2.dcm", 0, true, Image(2).sopUID},
      {"file there", "\\P\\S\\1.dcm", [](const std::string &) {}, "\\P\\S\\2.dcm", 1},
      {"file removed", "\\P\\S\\1.dcm", [](const std::string &f) { fs::remove(f); }, "\\P\\S\\2.dcm", 0},
      {"store removed", "\\P\\S\\1.dcm", [](const std::string &) { fs::remove_all(Store()); },
       "\\P\\S\\2.dcm", 0},
      {"store removed, new file of the old name", "\\P\\S\\1.dcm",
       [](const std::string &) { fs::remove_all(Store()); }, "\\P\\S\\1.dcm", 0},
      {"a folder in its place", "\\P\\S\\1.dcm",
       [](const std::string &f) {
         fs::remove(f);
         fs::create_directories(f);
       },
       "\\P\\S\\2.dcm", 0},
      {"a path out of the store", "\\..\\..\\beside.dcm", [](const std::string &) {}, "\\P\\S\\2.dcm", 0},
      {"no path", "", [](const std::string &) {}, "\\P\\S\\2.dcm", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    db = FreshDatabase();
    fs::remove_all(Store());
    TestObject s = Image(1);
    s.path = c.oldPath;
    if (!c.oldPath.empty())
      WriteObject(OnDisk(c.oldPath), s);
    ASSERT_EQ(Insert(s), 0) << lastError;
    c.lose(OnDisk(c.oldPath));
    Age(db);
    // The caller has written the object again under a new name.
    s.path = c.newPath;
    s.fileSize = 4321;
    WriteObject(OnDisk(c.newPath), s);
    auto p = Parse(s);
    std::snprintf(p->instance.TransferSyntaxUID, sizeof p->instance.TransferSyntaxUID, "1.2.840.10008.1.2.1");
    {
      std::optional<TemporaryHold> writer;
      if (c.held)
        writer.emplace(temporary(OnDisk(c.oldPath)));
      TDBInsertModule m(nullptr, db);
      EXPECT_EQ(m.InsertImage(p.get(), false), c.result) << m.GetLastError();
      if (c.result == 1) {
        EXPECT_EQ(m.GetLastError(), "Image already present in database.");
      }
    }
    const std::string old = OnDisk(c.oldPath);
    if (c.after == "named") {
      EXPECT_EQ(InstanceInFile(old), Image(1).sopUID);
      EXPECT_FALSE(fs::exists(temporary(old)));
    } else if (!c.after.empty()) {
      EXPECT_EQ(InstanceInFile(fs::exists(old) ? old : temporary(old)), c.after);
    }
    const std::string stays = c.result == 1 ? c.oldPath : c.newPath;
    EXPECT_EQ(Rows(db, R"(SELECT "Path", "FileSize", "Transfer" FROM "InstanceTable")"),
              (std::vector<std::vector<std::string>>{
                  {stays, c.result == 1 ? "1234" : "4321", c.result == 1 ? "" : "1.2.840.10008.1.2.1"}}));
    EXPECT_EQ(Value(db, kAllCounts), "1 1 1 1 1 1 1");
    EXPECT_EQ(Times(db, s).find("2000.01.01"), std::string::npos);
    EXPECT_TRUE(fs::exists(beside));
  }
}

// An image whose file was lost, sent again under a corrected patient, study
// or series: filed where its header says, the rows it alone filled gone, the
// counts of both sides right. Its series (or study), kept under another study
// (or patient), follows it with its other images where their files were lost
// too; where one keeps its file, the object is refused and its rows kept.
TEST_F(InsertTest, AnImageWhoseFileWasLostComesBackUnderAnotherSeriesStudyOrPatient) {
  const char *kTree = R"(SELECT p."PatNam" || ' ' || p."NumPatRelStu" || '/' || p."NumPatRelIma" || ' ' ||
    u."StuInsUID" || ' ' || u."NumStuRelSer" || '/' || u."NumStuRelIma" || ' ' || s."SerInsUID" || ' ' ||
    s."NumSerRelIma" FROM "SeriesLevel" s JOIN "StudyLevel" u ON u."StuInsUID" = s."StuParent"
    JOIN "PatientLevel" p ON p."PatID" = u."PatParentID" AND p."PatNam" = u."PatParentName"
    ORDER BY s."SerInsUID")";
  const struct {
    const char *what;
    bool neighbour;                     // another image in the first one's series
    std::string patient, study, series; // of the corrected object ("" unchanged)
    int result;
    std::vector<std::string> tree;
    bool neighbourLost = false; // the other image's file lost too
  } cases[] = {
      // clang-format off
      {"everything corrected, beside another image", true, "NEW^PATIENT", "1.2.9", "1.2.9.1", 0,
       {"DOE^JANE 1/1 1.2.826.0.1.1 1/1 1.2.826.0.1.1.1 1", "NEW^PATIENT 1/1 1.2.9 1/1 1.2.9.1 1"}},
      {"everything corrected, alone", false, "NEW^PATIENT", "1.2.9", "1.2.9.1", 0,
       {"NEW^PATIENT 1/1 1.2.9 1/1 1.2.9.1 1"}},
      {"its series merged into another study, alone", false, "", "1.2.9", "", 0,
       {"DOE^JANE 1/1 1.2.9 1/1 1.2.826.0.1.1.1 1"}},
      {"its series merged into another study, beside another image", true, "", "1.2.9", "", 2,
       {"DOE^JANE 1/2 1.2.826.0.1.1 1/2 1.2.826.0.1.1.1 2"}},
      {"its series merged into another study, beside another image whose file was lost", true, "", "1.2.9", "", 0,
       {"DOE^JANE 1/2 1.2.9 1/2 1.2.826.0.1.1.1 2"}, true},
      {"its patient corrected, beside another image whose file was lost", true, "NEW^PATIENT", "", "", 0,
       {"NEW^PATIENT 1/2 1.2.826.0.1.1 1/2 1.2.826.0.1.1.1 2"}, true},
      {"its patient corrected, beside another image", true, "NEW^PATIENT", "", "", 2,
       {"DOE^JANE 1/2 1.2.826.0.1.1 1/2 1.2.826.0.1.1.1 2"}},
      // clang-format on
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    db = FreshDatabase();
    fs::remove_all(Store());
    TestObject s = Image(1);
    for (const TestObject &o :
         c.neighbour ? std::vector<TestObject>{s, Image(2)} : std::vector<TestObject>{s}) {
      WriteObject(OnDisk(o.path), o);
      ASSERT_EQ(Insert(o), 0) << lastError;
    }
    fs::remove(OnDisk(s.path));
    if (c.neighbourLost)
      fs::remove(OnDisk(Image(2).path));
    if (!c.patient.empty())
      s.patientName = c.patient;
    if (!c.study.empty())
      s.studyUID = c.study;
    if (!c.series.empty())
      s.seriesUID = c.series;
    s.path = "\\P\\S\\3.dcm";
    WriteObject(OnDisk(s.path), s);
    EXPECT_EQ(Insert(s), c.result) << lastError;
    std::vector<std::string> tree;
    for (const auto &row : Rows(db, kTree))
      tree.push_back(row[0]);
    EXPECT_EQ(tree, c.tree);
    if (c.result == 0) {
      const std::vector<std::string> lost = {Image(2).sopUID + ": no file " + Image(2).path};
      EXPECT_EQ(Misfiled(db, Store()), c.neighbourLost ? lost : std::vector<std::string>{});
    } else {
      EXPECT_EQ(lastError, "Image stored before under another series, study or patient could not be moved: "
                           "its series or study holds other images there.");
      EXPECT_EQ(Value(db, R"(SELECT "Path" FROM "InstanceTable" WHERE "ImageUID" = ?)", {s.sopUID}),
                Image(1).path);
    }
  }
}

// A module writing into another image store than the program's own (an
// export into another database) looks for the rows' files there.
TEST_F(InsertTest, TheRowsFilesAreLookedForInTheStoreTheCallerWrites) {
  const std::string other = Scratch() + "other-store";
  fs::remove_all(other);
  TestObject s = Image(1);
  WriteObject(other + "/P/S/1.dcm", s);
  ASSERT_EQ(Insert(s), 0) << lastError;
  s.path = "\\P\\S\\2.dcm";
  WriteObject(other + "/P/S/2.dcm", s);
  auto p = Parse(s);
  TDBInsertModule m(nullptr, db);
  m.SetStoreRoot(other);
  EXPECT_EQ(m.InsertImage(p.get(), false), 1) << m.GetLastError();
  EXPECT_EQ(Value(db, R"(SELECT "Path" FROM "InstanceTable")"), Image(1).path);
}

// A folder's numbering starts past every number that the database's rows
// name there, their files there or not; a database it cannot read makes no
// file.
TEST_F(InsertTest, NewFilesNeverTakeANameThatARowNames) {
  fs::remove_all(Store());
  const std::string root = Store().substr(0, Store().size() - 1);
  for (int n : {1, 7}) {
    TestObject s = Image(n);
    WriteObject(OnDisk(s.path), s);
    ASSERT_EQ(Insert(s), 0) << lastError;
  }
  TestObject upper = Image(3);
  upper.path = "\\P\\S\\SUB\\40.dcm"; // in a folder below: not this folder's
  ASSERT_EQ(Insert(upper), 0) << lastError;
  Lose(Store(), Loss::StoreFolder);
  const std::string folder = root + "/P/S/";
  fs::create_directories(folder);
  StoreNumbering numbering(true, true);
  EXPECT_EQ(numbering.Claim(folder), folder + "1.dcm");
  numbering = StoreNumbering(true, true);
  numbering.FollowRowsOf(db, root);
  EXPECT_EQ(numbering.Claim(folder), folder + "8.dcm");
  EXPECT_EQ(numbering.Claim(folder, 0660, true), folder + "9.dcm");
  int highest = -1;
  std::string error;
  EXPECT_TRUE(HighestNumberNamed(Scratch() + "never-made/" + DicomDatabase::FileName, root, folder, "",
                                 ".dcm", highest, error));
  EXPECT_EQ(highest, 0);
  const std::string broken = Write(Scratch() + "broken/" + DicomDatabase::FileName);
  StoreNumbering unsure(false);
  unsure.FollowRowsOf(broken, root);
  EXPECT_EQ(unsure.Claim(folder), "");
  EXPECT_NE(unsure.Failure().find("The database's rows of " + folder + " could not be read: "),
            std::string::npos)
      << unsure.Failure();
}

TEST_F(InsertTest, StatementsArePreparedOnceAndReusedByLaterCallsAndModules) {
  size_t prepared = 0;
  {
    TDBInsertModule m(nullptr, db);
    for (int i = 1; i <= 2; ++i)
      ASSERT_EQ(m.InsertImage(Parse(Image(i)).get(), false), 0) << m.GetLastError();
    prepared = m.PreparedStatements();
    EXPECT_GT(prepared, 5u);
    for (int i = 3; i <= 10; ++i)
      ASSERT_EQ(m.InsertImage(Parse(Image(i)).get(), false), 0) << m.GetLastError();
    EXPECT_EQ(m.PreparedStatements(), prepared);
  }
  // The next module borrows the same connection, statements and all.
  TDBInsertModule next(nullptr, db);
  EXPECT_EQ(next.PreparedStatements(), prepared);
  ASSERT_EQ(next.InsertImage(Parse(Image(11)).get(), false), 0) << next.GetLastError();
  EXPECT_EQ(next.PreparedStatements(), prepared);
}

TEST_F(InsertTest, AMultiFrameObjectHasARowPerFrame) {
  ASSERT_EQ(Insert(Image(1)), 0) << lastError;
  TestObject s = Image(2);
  s.frames = 3;
  s.instanceNumber = 7;
  ASSERT_EQ(Insert(s), 0) << lastError;
  EXPECT_EQ(Value(db, R"(SELECT "NumOfFrames" FROM "ImageLevel" WHERE "SOPInsUID" = ?)", {s.sopUID}), "3");
  EXPECT_EQ(
      Value(
          db,
          R"(SELECT LIST("FrameNum" || ':' || CAST("ImaPosz" AS INTEGER), ' ') FROM (SELECT "FrameNum", "ImaPosz"
                         FROM "ImageFrame" WHERE "SOPInsUID" = ? ORDER BY "FrameNum"))",
          {s.sopUID}),
      "7:0 8:5 9:10");
  EXPECT_EQ(Value(db, R"(SELECT "NumSerRelIma" FROM "SeriesLevel")"), "4");
  EXPECT_EQ(Value(db, R"(SELECT "NumPatRelIma" FROM "PatientLevel")"), "4");

  Rows(db, R"(DELETE FROM "ImageLevel" WHERE "SOPInsUID" = ?)", {s.sopUID});
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "ImageFrame" WHERE "SOPInsUID" = ?)", {s.sopUID}), "0");
  EXPECT_EQ(Value(db, R"(SELECT "NumSerRelIma" FROM "SeriesLevel")"), "1");
  EXPECT_EQ(
      Value(db, R"(SELECT COUNT(*) FROM "InstanceTable" WHERE "ImageUID" IS NULL AND "Path" = ?)", {s.path}),
      "1");
}

TEST_F(InsertTest, NamesWithQuotesAndStatementsAreOrdinaryText) {
  const char *names[] = {"O'TEST^ANON", "X'; DROP TABLE \"PatientLevel\"; --^'"};
  int n = 0;
  for (const char *name : names) {
    SCOPED_TRACE(name);
    TestObject s = Image(1, "1.2.5." + std::to_string(++n));
    s.patientName = name;
    s.studyUID = "1.2.6." + std::to_string(n);
    WriteObject(OnDisk(s.path), s);
    ASSERT_EQ(Insert(s), 0) << lastError;
    s.path += "b";
    EXPECT_EQ(Insert(s), 1) << lastError;
    EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "PatientLevel" WHERE "PatNam" = ?)", {name}), "1");
    EXPECT_EQ(Value(db, R"(SELECT "PatParentName" FROM "StudyLevel" WHERE "StuInsUID" = ?)", {s.studyUID}),
              name);
  }
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "PatientLevel")"), "2");
}

TEST_F(InsertTest, AFailedCallLeavesNoRowAndOddValuesDoNotFailIt) {
  TestObject s = Image(1);
  s.frames = 3;
  auto p = Parse(s);
  // The third frame repeats the first frame's number: its row cannot be stored.
  p->frame.next->next->FrameNumber = p->frame.FrameNumber;
  TDBInsertModule m(nullptr, db);
  EXPECT_EQ(m.InsertImage(p.get(), false), 2);
  const std::string failed = m.GetLastError();
  EXPECT_EQ(failed.rfind("Insert of new image to the Dicom Database failed.\n Error:\n", 0), 0u) << failed;
  EXPECT_NE(failed.find("PK_ImageFrame"), std::string::npos) << failed;
  EXPECT_EQ(Value(db, kAllCounts), "0 0 0 0 0 0 0");

  // Texts that are no numbers become NULL, a text wider than its column is cut.
  auto good = Parse(Image(2));
  std::strcpy(good->study.PatientSize, "1.80m");
  std::strcpy(good->study.PatientWeight, "");
  std::strcpy(good->frame.AcquisitionTime, "14:30:05");
  std::strcpy(good->frame.ContentTime, "143005.25");
  std::strcpy(good->frame.SliceLocation, "nan");
  std::memset(good->frame.ImageType, 'A', 258);
  good->frame.ImageType[258] = 0;
  EXPECT_EQ(m.InsertImage(good.get(), false), 0);
  EXPECT_EQ(m.GetLastError(), failed);
  EXPECT_EQ(Value(db, kAllCounts), "1 1 1 1 1 1 1");
  EXPECT_EQ(Rows(db, R"(SELECT "PatSiz", "PatWei" FROM "StudyLevel")")[0],
            (std::vector<std::string>{"<null>", "<null>"}));
  EXPECT_EQ(
      Rows(db,
           R"(SELECT "AcqTim", "ContentTime", "SliceLoc", CHAR_LENGTH("ImageType") FROM "ImageFrame")")[0],
      (std::vector<std::string>{"<null>", "143005.25", "<null>", "255"}));
}

TEST_F(InsertTest, AGroupCommitsTogetherAndAFailureTakesTheGroupBack) {
  TDBInsertModule m(nullptr, db);
  auto group = [&](std::vector<std::unique_ptr<DicomParser>> &parsed, std::vector<int> &results) {
    results.clear();
    EXPECT_TRUE(m.BeginGroup()) << m.GetLastError();
    for (auto &p : parsed)
      results.push_back(m.GroupInsert(p.get(), false));
    // Nothing is seen before the commit.
    EXPECT_EQ(Value(db, kAllCounts), first ? "0 0 0 0 0 0 0" : "1 1 1 1 2 2 2");
    const bool committed = m.CommitGroup();
    EXPECT_FALSE(m.InGroup());
    return committed;
  };
  std::vector<std::unique_ptr<DicomParser>> parsed;
  TestObject again = Image(1);
  again.path = "\\P\\S\\1b.dcm";
  WriteObject(OnDisk(Image(1).path), Image(1));
  parsed.push_back(Parse(Image(1)));
  parsed.push_back(Parse(Image(2)));
  parsed.push_back(Parse(again)); // the first again, within the group
  std::vector<int> results;
  ASSERT_TRUE(group(parsed, results)) << m.GetLastError();
  EXPECT_EQ(results, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(m.GetLastError(), "Image already present in database.");
  EXPECT_EQ(Value(db, kAllCounts), "1 1 1 1 2 2 2");

  // A failing object takes the whole group back; alone, each gives its own result.
  first = false;
  TestObject bad = Image(4, "1.2.826.0.1.1.2");
  bad.frames = 3;
  parsed.clear();
  parsed.push_back(Parse(Image(3)));
  parsed.push_back(Parse(bad));
  parsed.push_back(Parse(Image(5)));
  // The bad one's third frame repeats the first frame's number.
  parsed[1]->frame.next->next->FrameNumber = parsed[1]->frame.FrameNumber;
  EXPECT_FALSE(group(parsed, results));
  EXPECT_EQ(results, (std::vector<int>{0, TDBInsertModule::Redo, TDBInsertModule::Redo}));
  EXPECT_EQ(Value(db, kAllCounts), "1 1 1 1 2 2 2");
  std::vector<int> alone;
  for (auto &p : parsed)
    alone.push_back(m.InsertImage(p.get(), false));
  EXPECT_EQ(alone, (std::vector<int>{0, 2, 0}));
  EXPECT_EQ(Value(db, kAllCounts), "1 1 1 1 4 4 4");
}

TEST_F(InsertTest, ADatabaseThatCannotBeOpenedFailsEveryCall) {
  const std::string bad = Scratch() + "not-a-database.ib";
  std::ofstream(bad) << std::string(20000, 'x');
  const auto start = std::chrono::steady_clock::now();
  TDBInsertModule m(nullptr, bad);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(350)); // four pauses of 100 ms
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_FALSE(m.getDBIsConnected());
  EXPECT_EQ(m.GetLastError(), "Could not establish a connection to the Dicom Database");
  auto p = Parse(Image(1));
  EXPECT_EQ(m.InsertImage(p.get(), false), 2);
  EXPECT_EQ(m.GetLastError().rfind("Failed to check tables for insert. \nError:\n", 0), 0u)
      << m.GetLastError();

  // The same module reaches a database that can be opened once it is given one.
  TDBInsertModule good(nullptr, db);
  EXPECT_TRUE(good.getDBIsConnected());
  good.setDBIsConnected(false);
  EXPECT_FALSE(good.getDBIsConnected());
  good.setDBIsConnected(true);
  EXPECT_EQ(good.InsertImage(p.get(), false), 0) << good.GetLastError();
}

TEST(InsertHelpers, NumbersAndTimes) {
  const struct {
    const char *text;
    bool number;
  } cases[] = {{"1.5", true},       {" -2e3 ", true}, {"0", true},    {"1,5", false}, {"1.80m", false},
               {"14:30:05", false}, {"", false},      {"nan", false}, {"inf", false}, {".5", true}};
  for (const auto &c : cases)
    EXPECT_EQ(TDBInsertModule::containsNum(c.text), c.number) << c.text;
  EXPECT_TRUE(std::regex_match(TDBInsertModule::GetInsertDateTime(),
                               std::regex(R"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d)")));
}

} // namespace
