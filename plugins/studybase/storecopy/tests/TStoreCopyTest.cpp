// Copying the image store: the estimate's text and timing, paths kept,
// existing targets and escaping paths as failures, "0" paths skipped.

#include "plugins/studybase/storecopy/TStoreCopy.h"

#include "platform/db/IBDatabase.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "studydb/DicomDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using studybase::TStoreCopy;
namespace fs = std::filesystem;

TEST(StoreCopy, RemainingTimeText) {
  // One second as a fraction of a day, so the cases below read in seconds.
  const double s = 1.0 / 86400;
  struct Case {
    double days;
    // The cases cover each branch: seconds are kept at one minute, even when 0, and dropped at
    // five; less than a second gives no text; and a whole day on top of 3660 s is left out.
    const char *want;
  } cases[] = {{80 * s, "1 min. 20 sec. "},
               {320 * s, "5 min. "},
               {(2 * 3600 + 180) * s, "2 hour. 3 min. "},
               {0.4 * s, ""},
               {0, ""},
               {45 * s, "45 sec. "},
               {60 * s, "1 min. 0 sec. "},
               {1 + (3600 + 60) * s, "1 hour. 1 min. "}};
  for (const Case &c : cases)
    EXPECT_EQ(studybase::RemainingTimeText(c.days), c.want) << c.days * 86400;
}

TEST(StoreCopy, EstimateTiming) {
  // 2000 rows are still too few for an estimate at any count; the one row more below makes the
  // difference.
  for (int64_t n = 1; n <= 2000; ++n)
    ASSERT_FALSE(studybase::EstimateDue(2000, n)) << n;
  int64_t first = 0;
  for (int64_t n = 1; n <= 2001 && !first; ++n)
    if (studybase::EstimateDue(2001, n))
      first = n;
  EXPECT_EQ(first, 310);
}

namespace {

// Sets up a database with an open connection and an old store holding the folder P/1/1. The new
// folder is left for CopyAll to make.
class CopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    path = studybase_test::FreshDatabase();
    studydb::DicomDatabase::UseEngine();
    db.DatabaseName = path;
    db.UserName = "SYSDBA";
    db.Open();
    from = studybase_test::Scratch() + "old";
    to = studybase_test::Scratch() + "new";
    fs::create_directories(from + "/P/1/1");
  }
  // Adds a row and, unless `file` is false, the file it names. The stream makes no folders, so
  // such a path must lie in one that SetUp made. The content carries the uid, which lets a test
  // tell the copies apart.
  void Row(int uid, const std::string &relative, bool file = true) {
    studybase_test::Rows(path,
                         "INSERT INTO \"InstanceTable\" (\"InstanceUID\", \"Path\") VALUES (" +
                             std::to_string(uid) + ", ?)",
                         {relative});
    if (file) {
      std::string p = from;
      for (char c : relative)
        p += c == '\\' ? '/' : c;
      std::ofstream(p) << "image " << uid;
    }
  }
  std::string path, from, to;
  plat::TIBDatabase db;
};

// A missing file reads as an empty string, so comparing with the expected content also checks that
// the file exists.
std::string Slurp(const std::string &f) {
  std::ifstream in(f);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(CopyTest, CopiesEveryFileAtItsPathAndCountsFailures) {
  Row(1, "\\P\\1\\1\\1.dcm");
  Row(2, "\\P\\1\\1\\2.dcm");
  Row(3, "0", false);
  Row(4, "\\..\\escape.dcm", false);
  // The file exists just where the escaping path leads, so the failure comes from the path being
  // refused and not from a missing source.
  std::ofstream(studybase_test::Scratch() + "escape.dcm") << "outside";
  int64_t rows = 0, last = 0;
  {
    TStoreCopy copy(db, from, to);
    copy.OnStart = [&](int64_t r) { rows = r; };
    copy.OnStep = [&](int64_t n) { last = n; };
    EXPECT_FALSE(copy.CopyAll()); // the escaping path
    EXPECT_EQ(copy.Copied(), 2);
    EXPECT_EQ(copy.Failed(), 1);
  }
  // The row count takes in the "0" path and the escaping one, unlike the step count below.
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(last, 3); // the "0" path is not counted
  EXPECT_EQ(Slurp(to + "/P/1/1/2.dcm"), "image 2");

  // Existing targets are failures and stay as they were.
  std::ofstream(to + "/P/1/1/1.dcm") << "changed";
  // Without the escaping row, only the targets that already exist can make the second run fail.
  studybase_test::Rows(path, "DELETE FROM \"InstanceTable\" WHERE \"InstanceUID\" = 4");
  TStoreCopy again(db, from, to);
  EXPECT_FALSE(again.CopyAll());
  EXPECT_EQ(Slurp(to + "/P/1/1/1.dcm"), "changed");
  EXPECT_EQ(Slurp(from + "/P/1/1/1.dcm"), "image 1");
}

TEST_F(CopyTest, LargeStoresShowEstimatesFromTheTenthAfterThreeHundred) {
  // The paths run from \E\0 to \E\2000 and no such files exist. Every copy fails, yet failures
  // count as steps, so the estimates come without 2001 real files.
  studybase_test::Rows(
      path, "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 2001) DO BEGIN "
            "INSERT INTO \"InstanceTable\" (\"InstanceUID\", \"Path\") VALUES (:i, '\\E\\' || :i); "
            "i = i + 1; END END");
  TStoreCopy copy(db, from, to);
  // Every call of the clock moves one second on.
  TStoreCopy::Clock::time_point t{};
  // CopyAll reads the clock once at the start and once per estimate, so exactly 1 s has passed at
  // the first one.
  copy.Now = [&] { return t += std::chrono::seconds(1); };
  int64_t at = 0, count = 0;
  std::string first;
  // OnStep runs before OnEstimate for the same file, so `at` holds the count the estimate was made
  // for.
  copy.OnStep = [&](int64_t n) { at = n; };
  copy.OnEstimate = [&](const std::string &text) {
    if (count++ == 0)
      first = text + "@" + std::to_string(at);
  };
  copy.CopyAll();
  EXPECT_EQ(first, "5 sec. @310"); // 1691 files left at 1 s per 310
  // One estimate at each ten from 310 to 2000, which makes 170.
  EXPECT_EQ(count, (2000 - 310) / 10 + 1);
}
