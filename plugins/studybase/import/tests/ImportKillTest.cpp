/*
 * A helper process imports 500 files and is killed outright once at least 100 images are in the
 * database. The test then has the database validated, compares the rows with one another and with
 * the files in the store, and imports the same folder again in its own process. The second pass
 * must skip exactly the images that survived the kill and add the rest.
 */
#include "plugins/studybase/import/ImportImage.h"
#include "plugins/studybase/import/tests/ImportFixture.h"
#include "testsupport/HelperProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>
#include <thread>

using namespace import_test;
using studybase_test::Rows;
using studybase_test::Value;

namespace {

// Standard error is merged into the result. If the command can't be started the text says so, and
// Damage keeps that line, so the check on the validation fails instead of passing on an empty
// report.
std::string Output(const std::string &command) {
  std::string out;
  FILE *p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p)
    return "cannot run " + command;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  ::pclose(p);
  return out;
}

// What the engine's validation finds damaged. A process killed while the
// engine writes for it may leave pages allocated but not yet linked, or the
// full and empty marks of a pointer page behind its data pages: validation
// counts those as warnings (space lost, nothing damaged), and a kill lands on
// one more often the busier the machine is. Every other line is kept.
std::string Damage(const std::string &report) {
  std::string kept;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string::npos)
      end = report.size();
    const std::string line = report.substr(start, end - start);
    // The heading has to go along with the warnings, or a report holding nothing else would not
    // come back empty.
    if (!line.empty() && line != "Summary of validation errors" &&
        line.find(" warnings\t:") == std::string::npos)
      kept += line + "\n";
    start = end + 1;
  }
  return kept;
}

} // namespace

// A folder import killed part-way leaves a consistent database and store,
// and importing again completes it without doubles.
TEST(ImportKill, KilledImportLeavesConsistentDatabase) {
  const std::string helper = velm_test::HelperProgram("VELM_IMPORT_HELPER", "studybase_import_helper");
  fs::remove_all(studybase_test::Store());
  const std::string store = studybase_test::Store();
  const std::string src = Folder("kill-src");
  const std::string db = studybase_test::FreshDatabase();
  for (int i = 0; i < 500; ++i) {
    // Five series of 100 images each. The multiples of 10 all fall into series ".0", which
    // therefore holds 50 images of 3 frames and 50 of one, 200 frames in all. There a count of
    // images can't pass for a count of frames.
    DicomFile f;
    f.sopUID = "1.2.826.0.1.9.1." + std::to_string(i % 5) + "." + std::to_string(i + 1);
    f.seriesUID = "1.2.826.0.1.9.1." + std::to_string(i % 5);
    f.series = 1 + i % 5;
    f.frames = i % 10 == 0 ? 3 : 1;
    char name[32];
    std::snprintf(name, sizeof name, "im%04d.dcm", i);
    WriteDicom(src + name, f);
  }

  const pid_t pid = studybase_test::Start({helper, db, src});
  // Ends the polling if the helper dies early or hangs; the check for 100 rows below then reports
  // it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::stoi(Value(db, "SELECT COUNT(*) FROM \"ImageLevel\"")) < 100 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(pid, SIGKILL);
  // Counting starts after the child has ended, so that the number can't move any more; the second
  // import is measured against it.
  studybase_test::WaitFor(pid);
  const int rows = std::stoi(Value(db, "SELECT COUNT(*) FROM \"ImageLevel\""));
  ASSERT_GE(rows, 100);
  ASSERT_LT(rows, 500) << "the import ended before it was killed";

  const std::string validation = Output(std::string(VELM_FB_GFIX) + " -v -full -user SYSDBA " + db);
  EXPECT_EQ(Damage(validation), "") << validation;
  std::set<std::string> recorded;
  for (const auto &r : Rows(db, "SELECT \"Path\" FROM \"InstanceTable\"")) {
    std::string path = store.substr(0, store.size() - 1) + r[0];
    std::replace(path.begin(), path.end(), '\\', '/');
    EXPECT_TRUE(fs::exists(path)) << path;
    recorded.insert(path);
  }
  // For each image the stated number of frames must match its frame rows, and it must have exactly
  // one file row. An image written by halves would break one of the two.
  for (const auto &r :
       Rows(db, "SELECT i.\"SOPInsUID\", i.\"NumOfFrames\", "
                "(SELECT COUNT(*) FROM \"ImageFrame\" f WHERE f.\"SOPInsUID\" = i.\"SOPInsUID\"), "
                "(SELECT COUNT(*) FROM \"InstanceTable\" t WHERE t.\"ImageUID\" = i.\"SOPInsUID\") "
                "FROM \"ImageLevel\" i")) {
    EXPECT_EQ(r[1], r[2]) << r[0];
    EXPECT_EQ(r[3], "1") << r[0];
  }
  // The series counter is held against the sum of frames, not the number of images.
  for (const auto &r :
       Rows(db, "SELECT s.\"SerInsUID\", s.\"NumSerRelIma\", (SELECT SUM(i.\"NumOfFrames\") FROM "
                "\"ImageLevel\" i WHERE i.\"SerParent\" = s.\"SerInsUID\") FROM \"SeriesLevel\" s"))
    EXPECT_EQ(r[1], r[2]) << r[0];
  int orphans = 0;
  for (const auto &f : FilesBelow(store))
    orphans += recorded.count(f) == 0;
  // One file without a row is allowed: the one being imported when the kill came. The opposite
  // case, a row without its file, is refused above.
  EXPECT_LE(orphans, 1);

  FixedDb services(db);
  DicomImporter importer(&services);
  int skipped = 0;
  for (const auto &e : fs::directory_iterator(src)) {
    const int r = importer.ImportImage(e.path().string(), nullptr);
    // A refused file also answers 1, so the warning prefix is what shows that the image was found
    // present.
    if (r == 1) {
      EXPECT_EQ(importer.getfLastError().rfind("Warning! \n", 0), 0u) << importer.getfLastError();
      ++skipped;
    } else {
      EXPECT_EQ(r, 2) << importer.getfLastError();
    }
  }
  EXPECT_EQ(skipped, rows);
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"ImageLevel\""), "500");
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"InstanceTable\""), "500");
}
