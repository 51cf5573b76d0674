// The image store's folder names, file numbers, relative paths and the
// clean-up of emptied folders, with names that try to leave the store.

#include "studydb/DicomStore.h"
#include "studydb/SafeFolderName.h"
#include "studydb/tests/StudyDbTestEnv.h"
#include "tagkit/ReceptorAttrib.h"
#include "utilities/filesFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace studydb;
namespace fs = std::filesystem;

namespace {

// Store ends in a slash, which is cut here because the functions under test take the root without
// one.
std::string Root() {
  const std::string s = studydb_test::Store();
  return s.substr(0, s.size() - 1);
}

// Emptied first, so that files of an earlier run cannot raise the numbers. The folder keeps its
// final slash, since the expected names are made by appending to it.
std::string FreshSeries(const std::string &name) {
  const std::string folder = Root() + "/numbers-" + name + "/";
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The temporary stream is closed at the end of the statement, so the file is complete on disk when
// the next line runs. An existing file is overwritten.
void Touch(const std::string &file) { std::ofstream(file) << "x"; }

} // namespace

TEST(StorePath, FolderNames) {
  struct Case {
    std::string got, want;
  };
  // The two patient rules differ in order. The saver drops the slash first and then cuts to 8, so
  // SMITH/JOHN A becomes SMITHJOH; the series rule cuts to 8 characters first and then drops quote
  // and slash, so O"NEIL/ANN leaves the 6 letters ONEILA. The case with a NUL passes its length,
  // as a plain literal would end at the NUL and be an empty text.
  const Case cases[] = {
      {SaverPatientFolder("SMITH/JOHN A"), "SMITHJOH"},
      {SaverPatientFolder(""), "Anonymou"},
      {SaverPatientFolder("  / //  "), "Anonymou"},
      {SaverPatientFolder("DOE"), "DOE"},
      {SeriesPatientFolder("O\"NEIL/ANN"), "ONEILA"},
      {SeriesPatientFolder(""), "Anonymou"},
      {SeriesPatientFolder("   "), "Anonymou"},
      {StudyFolder(""), "0"},
      {StudyFolder("  12  "), "12"},
      {StudyFolder("AB CD EFGH"), "AB CD EF"},
      {SeriesFolder(123456789), "12345678"},
      {SeriesFolder(5), "5"},
      // Names that would climb out of the store or name a deeper folder.
      {StudyFolder(".."), "0"},
      {StudyFolder("."), "0"},
      {StudyFolder("../../x"), "....x"},
      {StudyFolder("a\\.."), "a.."},
      {StudyFolder(std::string("a\x01\x1f") + "b"), "ab"},
      {StudyFolder(std::string("\0", 1)), "0"},
      {SaverPatientFolder(".."), "Anonymou"},
      {SeriesPatientFolder("..\\..\\"), "...."},
      {SafeFolderName("/\\", "F"), "F"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.want);
}

TEST(StorePath, HostileNamesStayUnderTheRoot) {
  // canonical resolves links and dots, so the comparison below is between real places and not
  // between spellings. It needs existing paths, which is why the file is claimed first.
  const std::string real = fs::canonical(Root()).string();
  for (const char *name : {"..", ".", "../../x", "a\\..", "\x01..\x02", "../..", "/etc"}) {
    const std::string folder = MakeSeriesFolder(Root(), SeriesPatientFolder(name), StudyFolder(name), "1");
    StoreNumbering n(false);
    const std::string file = n.Claim(folder);
    ASSERT_FALSE(file.empty()) << name;
    const std::string where = fs::canonical(file).string();
    // The slash belongs to the compared prefix; without it a sibling folder whose name merely
    // begins like the root would pass.
    EXPECT_EQ(where.compare(0, real.size() + 1, real + "/"), 0) << name << " -> " << where;
    // Exactly four slashes after the root: patient, study, series and file. A name that added or
    // lost a level would change the count.
    EXPECT_EQ(std::count(where.begin() + long(real.size()), where.end(), '/'), 4) << where;
  }
}

TEST(StorePath, RunningNumbers) {
  const std::string a = FreshSeries("a"), b = FreshSeries("b");
  Touch(a + "1.dcm");
  Touch(a + "7.dcm");
  Touch(a + "x.dcm");
  StoreNumbering saver(true);
  // The highest number is 7, so 8 comes next: the gap from 2 to 6 is not filled, and x.dcm has no
  // number.
  EXPECT_EQ(saver.Claim(a), a + "8.dcm");
  // Without a rescan: a file far above the remembered number is not seen.
  Touch(a + "50.dcm");
  EXPECT_EQ(saver.Claim(a), a + "9.dcm");
  EXPECT_EQ(saver.Claim(a), a + "10.dcm");
  // Alternating folders rescan at every change.
  Touch(b + "4.dcm");
  // Another folder means a scan: 4 is the highest in b, so 5 follows. Going back to a scans again
  // and now finds 50, hence 51.
  EXPECT_EQ(saver.Claim(b), b + "5.dcm");
  EXPECT_EQ(saver.Claim(a), a + "51.dcm");
  // A claim creates an empty file, which holds the number until the caller writes its data.
  EXPECT_EQ(fs::file_size(a + "51.dcm"), 0u);
}

TEST(StorePath, TheNumberScanIgnoresCase) {
  const std::string a = FreshSeries("case");
  for (const char *name : {"IMG1.DCM", "img4.Dcm", "Img7.txt", "IMGx.dcm", "OTHER9.dcm", "12.DCM"})
    Touch(a + name);
  struct Case {
    std::string prefix, extension;
    // Between prefix and extension there must be digits only. For IMG and .dcm that leaves 1 and
    // 4, as Img7.txt has another extension and IMGx no number; an empty prefix matches just
    // 12.DCM. No match gives 0, so numbering starts at 1.
    int highest;
  } cases[] = {
      {"IMG", ".dcm", 4}, {"img", ".DCM", 4}, {"", ".dcm", 12}, {"IMG", ".TXT", 7}, {"X", ".dcm", 0}};
  for (const Case &c : cases)
    EXPECT_EQ(HighestFileNumber(a, c.prefix, c.extension), c.highest) << c.prefix << "*" << c.extension;
  EXPECT_EQ(HighestFileNumber(a), 12);
  StoreNumbering receiver(true, true);
  EXPECT_EQ(receiver.Claim(a), a + "13.dcm");
}

TEST(StorePath, ANumberTakenByAnotherWriterMovesOn) {
  const std::string a = FreshSeries("other");
  StoreNumbering saver(true);
  ASSERT_EQ(saver.Claim(a), a + "1.dcm");
  // Written behind the saver's back: it remembers 1 and would try 2 next. The claim must step on
  // to 3 and leave this content untouched.
  std::ofstream(a + "2.dcm") << "the receiver's file";
  EXPECT_EQ(saver.Claim(a), a + "3.dcm");
  std::ifstream in(a + "2.dcm");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "the receiver's file");
}

TEST(StorePath, TheReceiversRuleRescansOnceWhenTheNextNumberIsTaken) {
  const std::string a = FreshSeries("rescan");
  // The second flag chooses the receiver's rule. Each object remembers its own last number, so
  // after the first two claims the receiver stands at 1 and the saver at 2.
  StoreNumbering receiver(true, true);
  StoreNumbering saver(true);
  ASSERT_EQ(receiver.Claim(a), a + "1.dcm");
  ASSERT_EQ(saver.Claim(a), a + "2.dcm");
  Touch(a + "5.dcm");
  // The receiver finds 2 taken and goes past the highest file; the saver
  // steps on into the gap.
  EXPECT_EQ(receiver.Claim(a), a + "6.dcm");
  EXPECT_EQ(saver.Claim(a), a + "3.dcm");
  // A number still free needs no scan: 20 is not seen.
  Touch(a + "20.dcm");
  // The receiver remembers 6 and finds 7 free.
  EXPECT_EQ(receiver.Claim(a), a + "7.dcm");
}

TEST(StorePath, ANumberIsHeldUnderItsTemporaryNameToo) {
  const std::string a = FreshSeries("temporary");
  StoreNumbering receiver(true, true), saver(true);
  // The receiver's file waits under its temporary name; the number is taken.
  const std::string first = receiver.Claim(a, 0660, true);
  // The name returned is the final one, although the file on disk still carries the .part ending.
  ASSERT_EQ(first, a + "1.dcm");
  EXPECT_TRUE(fs::exists(a + "1.dcm.part"));
  EXPECT_FALSE(fs::exists(a + "1.dcm"));
  EXPECT_EQ(saver.Claim(a), a + "2.dcm");
  // The scan counts 1.dcm.part as well as 2.dcm, so the highest is 2.
  EXPECT_EQ(HighestFileNumber(a), 2);
  // A temporary name left over from before counts in a scan, and a claim
  // under either name steps over a number the other name holds.
  Touch(a + "5.dcm.part");
  Touch(a + "6.dcm");
  StoreNumbering fresh(true, true);
  EXPECT_EQ(HighestFileNumber(a), 6);
  EXPECT_EQ(fresh.Claim(a, 0660, true), a + "7.dcm");
  Touch(a + "8.dcm.part");
  // The saver remembers 2 and finds 3 and 4 free. Then 5 and 8 are held by temporary names, 6 by a
  // final one and 7 by the claim of fresh, so its third claim lands on 9.
  EXPECT_EQ(saver.Claim(a), a + "3.dcm");
  EXPECT_EQ(saver.Claim(a), a + "4.dcm");
  EXPECT_EQ(saver.Claim(a), a + "9.dcm");
  Touch(a + "10.dcm");
  // fresh remembers 7 and finds 8 taken; the scan it then makes finds 10 as the highest, so it
  // claims 11.
  EXPECT_EQ(fresh.Claim(a, 0660, true), a + "11.dcm");
  EXPECT_FALSE(fs::exists(a + "10.dcm.part"));
  EXPECT_EQ(FinalName(a + "11.dcm.part"), a + "11.dcm");
  EXPECT_EQ(FinalName(a + "11.dcm"), a + "11.dcm");
}

TEST(StorePath, TheFileIsCreatedWithTheModeGiven) {
  const std::string a = FreshSeries("mode");
  // With a umask of 0 the files get precisely the mode bits asked for. The umask belongs to the
  // whole process, so it is put back before the ASSERT, which could leave the test early.
  const mode_t kept = ::umask(0);
  StoreNumbering numbering(false);
  const std::string shared = numbering.Claim(a), group = numbering.Claim(a, 0660);
  ::umask(kept);
  ASSERT_FALSE(group.empty());
  // The claim without a mode shows the default, 0664.
  EXPECT_EQ(fs::status(shared).permissions(), fs::perms(0664));
  EXPECT_EQ(fs::status(group).permissions(), fs::perms(0660));
}

TEST(StorePath, RelativePathAndRoot) {
  // The stored form begins with a backslash and uses backslashes throughout; OnDisk in the test
  // environment turns it back into a path.
  EXPECT_EQ(RelativeStorePath("/data/store", "/data/store/SMITHJOH/12/5/3.dcm"), "\\SMITHJOH\\12\\5\\3.dcm");
  ReceptorAttrib &r = *ReceptorAttrib::GetInstance();
  // DBFolder belongs to a shared instance that Store reads too, so it is kept here and put back at
  // the end.
  const std::string kept = r.DBFolder;
  r.DBFolder = "/data/store/";
  EXPECT_EQ(StoreRoot(), "/data/store");
  r.DBFolder = "";
  std::string fallback = filesFolders::getDefaultImageDataFolder();
  fallback.pop_back();
  EXPECT_EQ(StoreRoot(), fallback);
  // Guards the comparison above, which would also hold if both sides were empty.
  EXPECT_NE(StoreRoot(), "");
  r.DBFolder = kept;
}

TEST(StorePath, EmptiedFoldersGoUpToTheRootOnly) {
  const std::string root = Root() + "/walk";
  fs::remove_all(root);
  fs::create_directories(root + "/P/S/1");
  fs::create_directories(root + "/Q/S");
  Touch(root + "/Q/S/1.dcm");
  // This file is never created: the function is given the path of a file that is already gone and
  // begins with its folder.
  const std::string file = root + "/P/S/1/1.dcm";
  // Each folder becomes empty only when the one below it is removed, so 1, S and P go in that
  // order, and the walk ends at the root.
  RemoveEmptiedFolders(file, root);
  EXPECT_FALSE(fs::exists(root + "/P"));
  EXPECT_TRUE(fs::exists(root));
  // A folder that still holds something stops the walk.
  fs::create_directories(root + "/Q/S/2");
  RemoveEmptiedFolders(root + "/Q/S/2/1.dcm", root);
  EXPECT_FALSE(fs::exists(root + "/Q/S/2"));
  EXPECT_TRUE(fs::exists(root + "/Q/S/1.dcm"));
  // The root itself, emptied, stays; so do its parents.
  fs::remove_all(root + "/Q");
  fs::create_directories(root + "/R");
  RemoveEmptiedFolders(root + "/R/1.dcm", root);
  EXPECT_TRUE(fs::exists(root));
  // A file directly in the root has no folder between them, so nothing may be removed even though
  // the root is empty.
  RemoveEmptiedFolders(root + "/1.dcm", root);
  EXPECT_TRUE(fs::exists(root));
}
