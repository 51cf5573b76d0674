// Two processes insert into one database at once, embedded (sharing the
// engine's lock folder) and through a private server: every object ends up
// once, and the counts agree with what was inserted.

#include "studydb/DicomDatabase.h"
#include "studydb/tests/StudyDbTestEnv.h"
#include "testsupport/HelperProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace studydb_test;

namespace {

// What the helpers wrote to their error output.
std::string HelperLog() {
  std::ifstream in(Scratch() + "spawn.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads pairs of object index and InsertImage result until a read fails. A missing or empty file
// gives an empty map, which the callers' size checks then catch; a repeated index keeps its last
// result.
std::map<int, int> Results(const std::string &file) {
  std::map<int, int> r;
  std::ifstream in(file);
  int i = 0, result = 0;
  while (in >> i >> result)
    r[i] = result;
  return r;
}

// Exit codes begin at -1, so a helper that was never waited for cannot pass for one that
// succeeded.
struct Run {
  std::map<int, int> a, b;
  int exitA = -1, exitB = -1;
};

// With sameFiles both helpers get first index 0 and step 1, so they compete for each object.
// Otherwise they get 0 and 1 with step 2: one takes 0, 2, 4 and so on, the other 1, 3, 5, all in
// one study.
Run Insert(const std::string &db, bool sameFiles) {
  const std::string helper = velm_test::HelperProgram("VELM_INSERT_HELPER", "studydb_insert_helper");
  // A moment 1.5 seconds ahead, in wall-clock milliseconds because both processes must read it
  // alike.
  const auto start =
      std::chrono::duration_cast<std::chrono::milliseconds>(
          (std::chrono::system_clock::now() + std::chrono::milliseconds(1500)).time_since_epoch())
          .count();
  const std::string step = sameFiles ? "1" : "2";
  const std::string oneStudy = sameFiles ? "0" : "1";
  const std::string outA = db + ".a", outB = db + ".b";
  pid_t a = Start({helper, db, "0", step, oneStudy, std::to_string(start), outA});
  pid_t b = Start({helper, db, sameFiles ? "0" : "1", step, oneStudy, std::to_string(start), outB});
  Run r;
  // Both helpers run before either is waited for, and their result files are read only after both
  // have ended.
  r.exitA = WaitFor(a);
  r.exitB = WaitFor(b);
  r.a = Results(outA);
  r.b = Results(outB);
  return r;
}

void ExpectCorpus(const std::string &db, bool oneStudy) {
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "InstanceTable")"), "1000");
  EXPECT_EQ(Value(db, R"(SELECT COUNT(DISTINCT "InstanceUID") FROM "InstanceTable")"), "1000");
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "ImageLevel")"), "1000");
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "SeriesLevel")"), "20");
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "StudyLevel")"), oneStudy ? "1" : "2");
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "PatientLevel")"), oneStudy ? "1" : "2");
  for (int s = 0; s < 20; ++s)
    EXPECT_EQ(Value(db, R"(SELECT "NumSerRelIma" FROM "SeriesLevel" WHERE "SerInsUID" = ?)",
                    {Corpus(s, oneStudy).seriesUID}),
              std::to_string(CorpusFrames(s)))
        << s;
  int frames = 0;
  for (int s = 0; s < 20; ++s)
    frames += CorpusFrames(s);
  // Summed over the patient rows, so the expected text is the same for one patient or two; a
  // counter update lost between the writers would make a sum too small.
  EXPECT_EQ(Value(db, R"(SELECT SUM("NumPatRelIma") || ' ' || SUM("NumPatRelSer") FROM "PatientLevel")"),
            std::to_string(frames) + " 20");
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "ImageFrame")"), std::to_string(frames));
}

void SameFilesAtOnce(const std::string &db) {
  Run r = Insert(db, true);
  EXPECT_EQ(r.exitA, 0) << HelperLog();
  EXPECT_EQ(r.exitB, 0) << HelperLog();
  // The sizes must hold first: operator[] below would add a missing index as 0, which reads as
  // inserted.
  ASSERT_EQ(r.a.size(), 1000u);
  ASSERT_EQ(r.b.size(), 1000u);
  int bothOrNeither = 0;
  // Counts the objects without exactly one 0 and one 1; two 0s, two 1s or a 2 on either side are
  // failures.
  for (int i = 0; i < 1000; ++i)
    bothOrNeither += !((r.a[i] == 0 && r.b[i] == 1) || (r.a[i] == 1 && r.b[i] == 0));
  EXPECT_EQ(bothOrNeither, 0);
  ExpectCorpus(db, false);
}

void HalvesOfOneStudy(const std::string &db) {
  Run r = Insert(db, false);
  EXPECT_EQ(r.exitA, 0) << HelperLog();
  EXPECT_EQ(r.exitB, 0) << HelperLog();
  // The halves do not overlap, so no object may be answered 1 here.
  ASSERT_EQ(r.a.size() + r.b.size(), 1000u);
  int notInserted = 0;
  for (auto *m : {&r.a, &r.b})
    for (auto &[i, result] : *m)
      notInserted += result != 0;
  EXPECT_EQ(notInserted, 0);
  ExpectCorpus(db, true);
}

TEST(ConcurrentInsert, EmbeddedSameFiles) { SameFilesAtOnce(FreshDatabase()); }
TEST(ConcurrentInsert, EmbeddedHalvesOfOneStudy) { HalvesOfOneStudy(FreshDatabase()); }

TEST(ConcurrentInsert, ServerSameFilesAndHalvesOfOneStudy) {
  const std::string same = FreshDatabase(), halves = FreshDatabase();
  PrivateServer server;
  server.Select(true);
  SameFilesAtOnce(same);
  HalvesOfOneStudy(halves);
  // Asks the connection itself for its protocol, since an embedded one would report no TCP.
  EXPECT_EQ(Value(same, R"(SELECT TRIM(MON$REMOTE_PROTOCOL) FROM MON$ATTACHMENTS
                          WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION)"),
            "TCPv4");
}

} // namespace
