/*
 * Runs whole folder imports against a temporary store and database and compares file lists, counts
 * and the exact text of the log. The fixture hands each test empty source and log folders and a
 * scripted Host in place of the user interface. A run goes through BeginScan, ScanSelectedFolder,
 * EndScan and ImportSelectedFolder in that order, the import working on the list the scan has
 * left. The name helpers and the log's rotation are also tested by themselves, without a run.
 */
#include "plugins/studybase/import/FolderImport.h"
#include "plugins/studybase/import/tests/ImportFixture.h"

#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace import_test;
using studybase::TImportLog;

namespace {

// The log's text (ASCII) without its byte order mark; "" when the mark is missing.
std::string LogText(const std::string &path) {
  const std::string bytes = ReadAll(path);
  // The marker text differs from any log a test expects, so a missing mark or an unreadable file
  // shows up in the failed comparison.
  if (bytes.size() < 2 || bytes.substr(0, 2) != "\xFF\xFE")
    return "<no byte order mark>";
  std::string text;
  // Each character is two bytes, the low one first: 61 00 gives "a". A high byte other than 0
  // gives "?", and an odd byte at the end is dropped.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += bytes[i + 1] == 0 ? bytes[i] : '?';
  return text;
}

struct Host : TFolderImportHost {
  int escapeAfter = -1;
  int files = 0;
  int logFailed = 0;
  // Counts its own calls and reports a key on exactly one of them. The default of -1 is never
  // reached, as the count starts at 1.
  int TakeKey() override { return ++files == escapeAfter ? 1 : 0; }
  void LogFailed() override { ++logFailed; }
  std::string NowText() override { return "NOW"; }
};

struct FolderImportTest : ::testing::Test {
  void SetUp() override {
    fs::remove_all(studybase_test::Store());
    src = Folder("folder-src");
    logs = Folder("folder-logs");
  }
  // Members are built in the order of declaration and before SetUp runs; db has to stand before
  // services, which takes its value.
  std::string db = studybase_test::FreshDatabase();
  FixedDb services{db};
  std::string src, logs;
  Host host;
};

// The files share a series but each has its own SOP UID. With equal ones, the second file would
// count as already in the database and not as imported.
DicomFile Numbered(int i) {
  DicomFile f;
  f.sopUID = "1.2.826.0.1.6.1." + std::to_string(i + 1);
  f.seriesUID = "1.2.826.0.1.6.1";
  return f;
}

} // namespace

TEST(FolderImportNames, AssumedDicomAndShownPath) {
  // The table fixes the less obvious cases: a name without an extension passes, "scan.dc.bak"
  // passes although it ends in ".bak", and the mixed-case "y.Dcm" does not.
  const std::vector<std::pair<const char *, bool>> names = {
      {"a.dcm", true}, {"b.DICOM", true}, {"c", true},           {"d.txt", false}, {"scan.dc.bak", true},
      {"x.DC", true},  {"IM0001", true},  {"report.pdf", false}, {"y.Dcm", false}, {"z.dicom", true}};
  for (const auto &[name, dicom] : names)
    EXPECT_EQ(studybase::AssumedDicomName(name), dicom) << name;

  const std::string p31 = "/data/scans/patient/series/a.dc"; // 31 characters
  ASSERT_EQ(p31.size(), 31u);
  EXPECT_EQ(studybase::ShownPath(p31), p31);
  const std::string p32 = "/data/scans/patient/series/ab.dc";
  // At 32 characters the path is shortened to its last folder and the file name.
  EXPECT_EQ(studybase::ShownPath(p32), ".../series/ab.dc");
  // Characters, not bytes.
  const std::string wide = "/data/sc\xC3\xA4ns/patient/series/a.dc";
  // The umlaut takes two bytes, so this path has 32 bytes but 31 characters and stays whole.
  EXPECT_EQ(studybase::ShownPath(wide), wide);
  // U+1F600 needs a surrogate pair, D83D DE00, stored as 3D D8 00 DE. The stray byte FF is no
  // valid UTF-8 and is taken as U+00FF. The length of 10 is given because the text contains zero
  // bytes.
  EXPECT_EQ(studybase::Utf16le("a\xC3\xA4\xF0\x9F\x98\x80\xFF"),
            std::string("a\0\xE4\0\x3D\xD8\x00\xDE\xFF\0", 10));
}

TEST_F(FolderImportTest, ScanCountsListsAndImportsEveryFile) {
  WriteDicom(src + "a.dcm", Numbered(0));
  WriteDicom(src + "b.DICOM", Numbered(1));
  WriteDicom(src + "c", Numbered(2));
  std::ofstream(src + "d.txt") << "text\n";
  std::ofstream(src + ".hidden.dcm") << "hidden\n";
  DicomIO io;
  // The reason is fetched from DicomIO itself, so the expected log does not depend on the wording
  // of its message.
  io.OpenFileHeader(src + "d.txt", nullptr, nullptr, DicomTags::PixelDataGroupLength);
  const std::string reason = io.GetfLastError();

  TFolderImport run(host, logs + "ImportLog.txt", &services);
  run.BeginScan();
  ASSERT_TRUE(run.ScanSelectedFolder(src, false));
  const std::string scan = run.EndScan();
  EXPECT_EQ(scan, "Files found: \r\n\r\nAssumed dicom: \t\t3\r\nAssumed non dicom: \t1\r\nTotal: \t\t\t4");
  EXPECT_EQ(run.FileList(),
            (std::vector<std::string>{src + "a.dcm", src + "b.DICOM", src + "c", src + "d.txt"}));
  ASSERT_TRUE(run.ImportSelectedFolder());
  EXPECT_EQ(run.LogResult(),
            "Result: \r\n\r\nImported: \t\t3\r\nFailed: \t\t\t0\r\nSkipped: \t\t\t1\r\nTotal: \t\t\t4");
  EXPECT_EQ(studybase_test::Value(db, "select count(*) from \"ImageLevel\""), "3");

  // Entries are headed by the path of the file in work; the result follows the last file and so
  // repeats the path of d.txt.
  const std::string expected =
      "\r\n\r\n----------------------------------------------------------------"
      "\r\nImport started: NOW\r\n"
      "\r\n\r\nScan result:\r\n"
      "\r\n\r\n" +
      scan + "\r\n" + "\r\n" + src + "a.dcm\r\nInserted into Database\r\n" + "\r\n" + src +
      "b.DICOM\r\nInserted into Database\r\n" + "\r\n" + src + "c\r\nInserted into Database\r\n" + "\r\n" +
      src + "d.txt\r\nSkipped: " + reason + "\r\n" + "\r\n" + src + "d.txt\r\n" + run.LogResult() + "\r\n";
  // LogResult above wrote the result a second time.
  EXPECT_EQ(LogText(logs + "ImportLog.txt"), expected + "\r\n" + src + "d.txt\r\n" + run.message + "\r\n");
}

TEST_F(FolderImportTest, SubfoldersFirstAndLinksNotFollowed) {
  fs::create_directories(src + "sub/deeper");
  fs::create_directories(src + ".hiddendir");
  std::ofstream(src + "top.dcm") << "x";
  std::ofstream(src + "sub/s.dcm") << "x";
  std::ofstream(src + "sub/deeper/d.dcm") << "x";
  std::ofstream(src + ".hiddendir/h.dcm") << "x";
  // The link leads back to the source folder; following it would list top.dcm again and go round
  // in circles.
  fs::create_directory_symlink("..", src + "sub/up");
  TFolderImport run(host, logs + "ImportLog.txt", &services);
  run.BeginScan();
  ASSERT_TRUE(run.ScanSelectedFolder(src + "", true));
  EXPECT_EQ(run.FileList(),
            (std::vector<std::string>{src + "sub/deeper/d.dcm", src + "sub/s.dcm", src + "top.dcm"}));
  // BeginScan empties the list, otherwise the three files of the first scan would still be in it.
  run.BeginScan();
  EXPECT_TRUE(run.ScanSelectedFolder(src, false));
  EXPECT_EQ(run.FileList(), std::vector<std::string>{src + "top.dcm"});
  run.BeginScan();
  EXPECT_FALSE(run.ScanSelectedFolder(src + "nothing", true));
  EXPECT_TRUE(run.FileList().empty());
  EXPECT_NE(LogText(logs + "ImportLog.txt").find("\r\n" + src + "nothing\r\nFolder does not exist.\r\n"),
            std::string::npos);
}

TEST_F(FolderImportTest, EscapeAfterThirtyOfAHundredSkipsTheRest) {
  for (int i = 0; i < 100; ++i)
    WriteDicom(src + "f" + std::to_string(1000 + i) + ".dcm", Numbered(i));
  // The key arrives with the 30th poll. The file of that poll still counts as imported, which
  // leaves 100 - 30 = 70 skipped.
  host.escapeAfter = 30;
  TFolderImport run(host, logs + "ImportLog.txt", &services);
  run.BeginScan();
  run.ScanSelectedFolder(src, false);
  run.EndScan();
  run.ImportSelectedFolder();
  EXPECT_EQ(run.Count(TFolderImportHost::Imported), 30);
  EXPECT_EQ(run.Count(TFolderImportHost::Skipped), 70);
  EXPECT_EQ(run.Count(TFolderImportHost::Failed), 0);
  EXPECT_EQ(run.Count(TFolderImportHost::Total), 100);
  EXPECT_NE(LogText(logs + "ImportLog.txt").find("\r\n\r\nImport aborted by user.\r\n"), std::string::npos);
  EXPECT_EQ(studybase_test::Value(db, "select count(*) from \"ImageLevel\""), "30");
}

TEST_F(FolderImportTest, LogsRotateOverThreeGenerations) {
  for (int run = 1; run <= 4; ++run) {
    TImportLog log(logs + "ImportLog.txt");
    // The first write of each log moves the older files up by one. The log is released at the end
    // of the loop body, so the next run can rotate again.
    EXPECT_EQ(log.Log("", "run " + std::to_string(run)), TImportLog::Written);
    // While one dialog holds the log, another cannot make its own.
    TImportLog other(logs + "ImportLog.txt");
    EXPECT_EQ(other.Log("", "intruder"), TImportLog::Failed);
    EXPECT_EQ(other.Log("", "again"), TImportLog::Off);
  }
  // After four runs the newest three remain, and the text of run 1 is gone.
  EXPECT_EQ(LogText(logs + "ImportLog.txt"), "\r\n\r\nrun 4\r\n");
  EXPECT_EQ(LogText(logs + "ImportLog2.txt"), "\r\n\r\nrun 3\r\n");
  EXPECT_EQ(LogText(logs + "ImportLog3.txt"), "\r\n\r\nrun 2\r\n");
  EXPECT_FALSE(fs::exists(logs + "ImportLog4.txt"));
}

TEST_F(FolderImportTest, UnwritableLogFolderIsReportedOnce) {
  // A plain file where a folder is expected makes opening the log fail for any user, even one whom
  // access rights would not stop.
  std::ofstream(logs + "notafolder") << "x";
  TFolderImport run(host, logs + "notafolder/ImportLog.txt", &services);
  run.BeginScan();
  run.ScanSelectedFolder(src, false);
  run.EndScan();
  // The scan has several things to log, but the first failure switches logging off, so the host
  // hears of it once.
  EXPECT_EQ(host.logFailed, 1);
  EXPECT_FALSE(run.ImportLog().LoggingOn());
}
