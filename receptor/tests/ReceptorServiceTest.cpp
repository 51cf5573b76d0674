// The receiving service as a process: associations from DCMTK's tools,
// files in the image store, rows in the database, the log, and the commands.
#include "receptor/tests/ServiceTestSupport.h"

#include "platform/dicomtk/DicomNetwork.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include <dcmtk/dcmdata/dctk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace receptor_test;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// Ends in a slash, so callers append either a file name or a subfolder such as "0" directly.
std::string Files(const ServiceSetup &s) { return s.common + "files/"; }

// The table name is spliced in because an identifier cannot be a bound parameter, and it is quoted
// to keep its mixed case. std::stoi throws if the answer is not a number.
int Count(const ServiceSetup &s, const std::string &table) {
  return std::stoi(studydb_test::Value(s.database, "SELECT COUNT(*) FROM \"" + table + "\""));
}

} // namespace

TEST(ReceptorService, EchoStoreAndStopAsAUserSeesThem) {
  ServiceSetup setup;
  Receptor receptor(setup);

  // TCP_NODELAY=1 makes DCMTK's tools send small packets at once instead of holding them back,
  // which matters most in the tests with thousands of short messages.
  Process echo({Tool("echoscu"), "-aet", "ECHOSCU", "-aec", setup.aeTitle, "127.0.0.1",
                std::to_string(setup.dicomPort)},
               {"TCP_NODELAY=1"});
  EXPECT_EQ(echo.Wait(), 0) << echo.Output();
  // A call for another title hears why it is refused.
  Process wrong({Tool("echoscu"), "-aet", "ECHOSCU", "-aec", "NOT_THE_TITLE", "127.0.0.1",
                 std::to_string(setup.dicomPort)});
  EXPECT_NE(wrong.Wait(), 0);
  EXPECT_NE(wrong.Output().find("Reason: Called AE Title Not Recognized"), std::string::npos)
      << wrong.Output();

  // A query finds no context here, and the receiver goes on.
  Process find({Tool("findscu"), "-S", "-aet", "FINDSCU", "-aec", setup.aeTitle, "-k",
                "QueryRetrieveLevel=STUDY", "127.0.0.1", std::to_string(setup.dicomPort)});
  // The exit code is left open on purpose; the text printed by the tool decides.
  find.Wait();
  EXPECT_NE(find.Output().find("No Acceptable Presentation Contexts"), std::string::npos) << find.Output();

  const auto files = WriteSeries(Files(setup), 10, ImageSpec{});
  std::string out;
  EXPECT_EQ(StoreSCU(setup, files, &out), 0) << out;
  // The exit code alone does not show how many objects were answered, so the responses are counted
  // as well.
  EXPECT_EQ(Occurrences(out, "Received Store Response (Success)"), 10u) << out;
  // The folders come from patient name, study ID and series number, and the file name is a number
  // counted up from 1 within the series folder.
  for (int i = 1; i <= 10; ++i)
    EXPECT_TRUE(fs::is_regular_file(setup.store + "/DOE_JOHN/12/3/" + std::to_string(i) + ".dcm")) << i;
  EXPECT_FALSE(fs::exists(setup.store + "/DOE_JOHN/12/3/11.dcm"));
  // The database keeps paths relative to the store, with a leading backslash and backslashes
  // between the parts. Ten rows together with ten different expected paths mean that no path is
  // used twice.
  const auto rows = studydb_test::Rows(setup.database, R"(SELECT "ImageUID", "Path" FROM "InstanceTable")");
  ASSERT_EQ(rows.size(), 10u);
  std::set<std::string> paths;
  for (const auto &r : rows)
    paths.insert(r[1]);
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(paths.count("\\DOE_JOHN\\12\\3\\" + std::to_string(i) + ".dcm"), 1u) << i;
  // The sender can exit before the receiver has written its closing line, so the test waits for
  // that line before it reads the whole log.
  EXPECT_TRUE(setup.WaitForLog("Association with STORESCU closed."));
  const std::string log = setup.LogText();
  EXPECT_NE(log.find("Association from STORESCU initiated."), std::string::npos) << log;

  // Stop comes before the last look at the log, because the line about stopping is written only on
  // the way out.
  EXPECT_EQ(receptor.Stop(), 0);
  EXPECT_NE(setup.LogText().find("Service stopped."), std::string::npos);
}

TEST(ReceptorService, OutcomesReachThePeerAndPeerTextsStayInsideTheStore) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string dir = Files(setup);
  // Each case has its own SOP instance UID suffix, so none is taken for a resend of another.
  // Slashes are dropped from a folder name: "../x" becomes "..x", an ordinary name that no longer
  // climbs, and "a/b" becomes "ab".
  const struct {
    const char *name;
    ImageSpec spec;
    const char *response;
    std::string folder; // below the store; "" when nothing is kept
  } cases[] = {
      {"climbing study",
       [] {
         ImageSpec s;
         s.studyID = "../x";
         s.sopUID += ".1";
         return s;
       }(),
       "Success", "DOE_JOHN/..x/3/1.dcm"},
      {"dot-dot study",
       [] {
         // Nothing but dots would still mean the parent folder, so this study ID is replaced by
         // "0" instead of being kept.
         ImageSpec s;
         s.studyID = "..";
         s.sopUID += ".2";
         return s;
       }(),
       "Success", "DOE_JOHN/0/3/1.dcm"},
      {"slash in study",
       [] {
         ImageSpec s;
         s.studyID = "a/b";
         s.sopUID += ".3";
         return s;
       }(),
       "Success", "DOE_JOHN/ab/3/1.dcm"},
      {"blank name",
       [] {
         // A name of blanks only would leave an empty folder name; "Anonymous" takes its place.
         ImageSpec s;
         s.patientName = "   ";
         s.sopUID += ".4";
         return s;
       }(),
       "Success", "Anonymous/12/3/1.dcm"},
      {"long name",
       [] {
         // The caret becomes an underscore and the result is cut at 20 characters: 10 letters, the
         // underscore and 9 more letters end at S.
         ImageSpec s;
         s.patientName = "ABCDEFGHIJ^KLMNOPQRST^UVW";
         s.sopUID += ".5";
         return s;
       }(),
       "Success", "ABCDEFGHIJ_KLMNOPQRS/12/3/1.dcm"},
      {"no patient ID",
       [] {
         // The one case expected to fail: the parser needs a patient ID, and the peer must hear an
         // error status instead of success.
         ImageSpec s;
         s.patientID = "";
         s.sopUID += ".6";
         return s;
       }(),
       "Error: CannotUnderstand", ""},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "case" + std::to_string(++n) + ".dcm";
    fs::create_directories(dir);
    WriteImage(file, c.spec);
    std::string out;
    // The exit code is not checked here, since the last case is meant to be refused. The response
    // text compared next covers both outcomes.
    StoreSCU(setup, {file}, &out);
    EXPECT_NE(out.find(std::string("Received Store Response (") + c.response), std::string::npos) << out;
    if (!c.folder.empty()) {
      EXPECT_TRUE(fs::is_regular_file(setup.store + "/" + c.folder)) << c.folder;
    }
  }
  // Walks the whole common folder, not just the expected places, for anything written below a
  // folder "x" that the climbing study ID might have reached.
  for (const auto &e : fs::recursive_directory_iterator(setup.common))
    EXPECT_EQ(e.path().string().find("/x/"), std::string::npos) << e.path();
  // Six cases less the one without a patient ID.
  EXPECT_EQ(Count(setup, "InstanceTable"), 5);

  // A plain file where the series folder belongs: refused, nothing kept.
  ImageSpec blocked;
  blocked.patientName = "BLOCKED";
  blocked.sopUID += ".7";
  // The study folder is made beforehand so that only the series level is in the way: "3" is a
  // file, and no folder of that name can be created.
  fs::create_directories(setup.store + "/BLOCKED/12");
  std::ofstream(setup.store + "/BLOCKED/12/3") << "not a folder";
  WriteImage(dir + "blocked.dcm", blocked);
  std::string out;
  StoreSCU(setup, {dir + "blocked.dcm"}, &out);
  EXPECT_NE(out.find("Refused: OutOfResources"), std::string::npos) << out;
  // Still 5, so the refused image has left no row that points to a file which was never stored.
  EXPECT_EQ(Count(setup, "InstanceTable"), 5);

  // A resent object: one row, one file, success and the warning.
  ImageSpec again;
  again.patientName = "AGAIN";
  WriteImage(dir + "again.dcm", again);
  // Both copies travel in one association. The second must be answered with success too, or a peer
  // that repeats an object after a lost answer would see a failure.
  EXPECT_EQ(StoreSCU(setup, {dir + "again.dcm", dir + "again.dcm"}, &out), 0);
  EXPECT_EQ(Occurrences(out, "Received Store Response (Success)"), 2u) << out;
  // The five kept earlier plus one, although two were sent.
  EXPECT_EQ(Count(setup, "InstanceTable"), 6);
  EXPECT_TRUE(fs::exists(setup.store + "/AGAIN/12/3/1.dcm"));
  EXPECT_FALSE(fs::exists(setup.store + "/AGAIN/12/3/2.dcm"));
  EXPECT_TRUE(
      setup.WaitForLog("A warning occured when trying to insert image in the database. - Image already "
                       "present in database."));
  EXPECT_EQ(receptor.Stop(), 0);
}

// Five senders write into one series at once, first with different images and then with the same
// ones. File numbers, rows and the series counter must come out as if the images had arrived one
// after another.
TEST(ReceptorService, ConcurrentAssociationsIntoOneSeriesNeverShareANumber) {
  ServiceSetup setup;
  Receptor receptor(setup);
  std::vector<std::vector<std::string>> batches;
  // The last argument is the first instance number: batch 2 starts at 401 and ends at 600. No
  // instance is shared between batches, so all 1000 must be kept.
  for (int b = 0; b < 5; ++b)
    batches.push_back(WriteSeries(Files(setup) + std::to_string(b), 200, ImageSpec{}, 1 + 200 * b));
  auto sendAll = [&](bool same) {
    // All senders are started before the first is waited for; waiting inside the first loop would
    // run the associations one by one and test no overlap.
    std::vector<std::unique_ptr<Process>> senders;
    for (int b = 0; b < 5; ++b) {
      std::vector<std::string> args = {Tool("storescu"), "-aet",      "SENDER" + std::to_string(b),   "-aec",
                                       setup.aeTitle,    "127.0.0.1", std::to_string(setup.dicomPort)};
      const auto &files = same ? batches[0] : batches[size_t(b)];
      args.insert(args.end(), files.begin(), files.end());
      senders.push_back(std::make_unique<Process>(args, std::vector<std::string>{"TCP_NODELAY=1"}));
    }
    for (auto &s : senders)
      EXPECT_EQ(s->Wait(), 0) << s->Output();
  };
  sendAll(false);
  EXPECT_EQ(Count(setup, "ImageLevel"), 1000);
  EXPECT_EQ(Count(setup, "InstanceTable"), 1000);
  // The series row holds a running count. Two associations that both read the old value before
  // writing would leave it below 1000. The query has no condition because the database holds just
  // this series.
  EXPECT_EQ(studydb_test::Value(setup.database, R"(SELECT "NumSerRelIma" FROM "SeriesLevel")"), "1000");
  const std::string folder = setup.store + "/DOE_JOHN/12/3/";
  const auto rows = studydb_test::Rows(setup.database, R"(SELECT "ImageUID", "Path" FROM "InstanceTable")");
  std::set<std::string> paths;
  for (const auto &r : rows) {
    paths.insert(r[1]);
    std::string file = r[1];
    // Turns the stored path into one this system can open: "\DOE_JOHN\12\3\7.dcm" becomes
    // "/DOE_JOHN/12/3/7.dcm", which is appended to the store folder.
    std::replace(file.begin(), file.end(), '\\', '/');
    DcmFileFormat f;
    ASSERT_TRUE(f.loadFile((setup.store + file).c_str()).good()) << file;
    OFString uid;
    f.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
    // Compares the UID inside the file with that of its row. Matching counts would not reveal two
    // associations that had swapped or overwritten each other's files.
    EXPECT_EQ(std::string(uid.c_str()), r[0]) << file;
  }
  // With 1000 rows, finding each number from 1 to 1000 shows that there are neither gaps nor
  // repeats.
  for (int i = 1; i <= 1000; ++i)
    EXPECT_EQ(paths.count("\\DOE_JOHN\\12\\3\\" + std::to_string(i) + ".dcm"), 1u) << i;

  // The same 200 from all five: nothing more kept.
  ServiceSetup second;
  Receptor other(second);
  // The files are written anew below the second setup's folder, and all five senders then use this
  // one batch.
  batches[0] = WriteSeries(Files(second), 200, ImageSpec{});
  {
    std::vector<std::unique_ptr<Process>> senders;
    for (int b = 0; b < 5; ++b) {
      std::vector<std::string> args = {
          Tool("storescu"), "-v",           "-aet",      "SAME" + std::to_string(b),
          "-aec",           second.aeTitle, "127.0.0.1", std::to_string(second.dicomPort)};
      args.insert(args.end(), batches[0].begin(), batches[0].end());
      senders.push_back(std::make_unique<Process>(args, std::vector<std::string>{"TCP_NODELAY=1"}));
    }
    size_t successes = 0;
    for (auto &s : senders) {
      EXPECT_EQ(s->Wait(), 0);
      successes += Occurrences(s->Output(), "Received Store Response (Success)");
    }
    // Five times 200: the senders that lose the race for an image still get success for it, though
    // only 200 are kept.
    EXPECT_EQ(successes, 1000u);
  }
  EXPECT_EQ(Count(second, "ImageLevel"), 200);
  EXPECT_EQ(Count(second, "InstanceTable"), 200);
  // Counts the files on disk as well as the rows, so a copy written by a losing association and
  // left behind would show.
  size_t files = 0;
  for (const auto &e : fs::directory_iterator(second.store + "/DOE_JOHN/12/3/"))
    files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 200u);
  EXPECT_EQ(other.Stop(), 0);
  EXPECT_EQ(receptor.Stop(), 0);
}

namespace {

// Associations held open by this process, as a silent peer would.
class Holder {
public:
  explicit Holder(const ServiceSetup &setup) {
    // The toolkit is set up once per process, whatever the number of holders. The order matters:
    // the configuration file is named first, then the library is started, then the application is
    // registered. The static keeps the first holder's outcome, so the configuration of the first
    // setup serves later holders too.
    static bool started = [&] {
      const std::string ini = setup.common + "Config/merge.ini";
      return plat::MC_Set_MergeINI(ini.c_str()) == plat::MC_NORMAL_COMPLETION &&
             plat::MC_Library_Initialization(nullptr, nullptr, nullptr) == plat::MC_NORMAL_COMPLETION &&
             plat::MC_Register_Application(&app, "HOLDER") == plat::MC_NORMAL_COMPLETION;
    }();
    EXPECT_TRUE(started);
    // The call takes the port by address, so it needs a variable of its own.
    int port = setup.dicomPort;
    EXPECT_EQ(plat::MC_Open_Association(app, &assoc, setup.aeTitle.c_str(), &port, "127.0.0.1",
                                        "Holder_SCU_Service_List"),
              plat::MC_NORMAL_COMPLETION);
  }
  ~Holder() { Release(); }
  // Runs from a test and again from the destructor. The guard skips an id that is not positive,
  // such as the -1 it starts with.
  void Release() {
    if (assoc > 0)
      plat::MC_Close_Association(&assoc);
  }
  int assoc = -1;
  // Shared by all holders, since the application is registered only in the first constructor.
  static inline int app = -1;
};

} // namespace

TEST(ReceptorService, FiveAssociationsAtMostAndSilentOnesAreAborted) {
  ServiceSetup setup;
  // The small values make the receiver give up on silent peers well within the 15 seconds the test
  // waits further down.
  Receptor receptor(setup, true, {"VELM_RECEPTOR_READ_TIMEOUT=1", "VELM_RECEPTOR_MAX_TIMEOUTS=3"});
  std::vector<std::unique_ptr<Holder>> held;
  for (int i = 0; i < 5; ++i)
    held.push_back(std::make_unique<Holder>(setup));
  ASSERT_TRUE(setup.WaitForLog("Association from HOLDER initiated."));
  const auto files = WriteSeries(Files(setup), 1, ImageSpec{});
  std::string out;
  // The five holders take every place, so the sixth caller must be rejected. The reason tells it
  // that the limit is to blame and not its title.
  EXPECT_NE(StoreSCU(setup, files, &out), 0);
  EXPECT_NE(out.find("Association Rejected"), std::string::npos) << out;
  EXPECT_NE(out.find("Reason: Local Limit Exceeded"), std::string::npos) << out;
  EXPECT_TRUE(setup.WaitForLog("Maximum number of incoming associations exceeded."));

  // The place is free only when the receiver has noticed the release, so the test waits for the
  // closing line before it sends again.
  held[0]->Release();
  ASSERT_TRUE(setup.WaitForLog("Association with HOLDER closed."));
  EXPECT_EQ(StoreSCU(setup, files, &out), 0) << out;

  // The others say nothing: after the time-outs in a row they are aborted.
  EXPECT_TRUE(setup.WaitForLog("Error on MC_Read_Message", 15000));
  // The toolkit's abort waits for the peer to hang up.
  held.clear();
  // Measured from here to show that stopping does not hang on associations that ended by abort.
  const auto stop = steady_clock::now();
  EXPECT_EQ(receptor.Stop(), 0);
  EXPECT_LT(steady_clock::now() - stop, seconds(5));
  // One holder released by the test and four aborted. The sender used the title STORESCU, so its
  // own closing line is not counted.
  EXPECT_EQ(Occurrences(setup.LogText(), "Association with HOLDER closed."), 5u) << setup.LogText();
}

// Success sent to a peer is a promise, as the peer may delete its copy. The receiver is killed in
// the middle of a series, and each acknowledged image must then have its row and a complete file.
TEST(ReceptorService, WhatWasAcknowledgedSurvivesAKill) {
  ServiceSetup setup;
  const auto files = WriteSeries(Files(setup), 200, ImageSpec{});
  std::vector<std::string> args = {
      Tool("storescu"), "-v",          "-aet",      "STORESCU",
      "-aec",           setup.aeTitle, "127.0.0.1", std::to_string(setup.dicomPort)};
  args.insert(args.end(), files.begin(), files.end());
  size_t acknowledged = 0;
  {
    Receptor receptor(setup);
    Process sender(args, {"TCP_NODELAY=1"});
    const auto end = steady_clock::now() + seconds(30);
    // Waits for 50 answers so that the kill falls into the running transfer; the 30 seconds keep a
    // stuck sender from hanging the test.
    while (Occurrences(sender.Output(), "Received Store Response (Success)") < 50 &&
           steady_clock::now() < end)
      std::this_thread::sleep_for(milliseconds(1));
    // SIGKILL cannot be caught, so the receiver gets no chance to flush, commit or tidy up.
    receptor.process().Signal(SIGKILL);
    int code = 0;
    receptor.process().WaitFor(10000, code);
    sender.Wait();
    // Counted again after the sender has ended, because more answers may have arrived between the
    // last poll and the kill.
    acknowledged = Occurrences(sender.Output(), "Received Store Response (Success)");
  }
  // Both bounds are needed: too few answers would check little, and all 200 would mean that
  // nothing was interrupted.
  ASSERT_GE(acknowledged, 50u);
  ASSERT_LT(acknowledged, 200u) << "the kill came too late to show anything";
  // The sender works through its files in order and waits for each answer, so the acknowledged
  // images are the first ones. With 73 answers, the UIDs ending in .1 to .73 are checked.
  for (size_t i = 0; i < acknowledged; ++i) {
    const std::string uid = ImageSpec{}.seriesUID + "." + std::to_string(i + 1);
    const auto row = studydb_test::Rows(setup.database, R"(SELECT "Path", "FileSize" FROM "InstanceTable"
      WHERE "ImageUID" = ?)",
                                        {uid});
    ASSERT_EQ(row.size(), 1u) << uid;
    std::string file = row[0][0];
    std::replace(file.begin(), file.end(), '\\', '/');
    // The size in the row must equal the size on disk; a file cut short by the kill would differ
    // here or fail to load below.
    EXPECT_EQ(std::to_string(fs::file_size(setup.store + file)), row[0][1]) << file;
    DcmFileFormat f;
    EXPECT_TRUE(f.loadFile((setup.store + file).c_str()).good()) << file;
  }

  Receptor again(setup);
  std::string out;
  // Sends all 200 again, including those already stored. The count and the distinct count must
  // both be 200, so the gaps are filled and nothing is doubled.
  EXPECT_EQ(StoreSCU(setup, files, &out, "STORESCU", false), 0) << out;
  EXPECT_EQ(Count(setup, "ImageLevel"), 200);
  EXPECT_EQ(studydb_test::Value(setup.database, R"(SELECT COUNT(DISTINCT "SOPInsUID") FROM "ImageLevel")"),
            "200");
  EXPECT_EQ(again.Stop(), 0);
}

TEST(ReceptorService, AKillInABurstLeavesEveryFileWithExactlyOneRowOnceResent) {
  ServiceSetup setup;
  // Three associations into one series and one into another, 150 each.
  std::vector<std::vector<std::string>> batches;
  // The first numbers are 1, 151, 301 and again 1. The fourth batch may start over because its
  // longer series UID keeps its instance UIDs apart from those of the first.
  for (int b = 0; b < 4; ++b) {
    ImageSpec spec;
    if (b == 3) {
      spec.seriesNumber = 4;
      spec.seriesUID += "0";
    }
    batches.push_back(WriteSeries(Files(setup) + std::to_string(b), 150, spec, 1 + 150 * (b % 3)));
  }
  // Starts one sender per batch and returns without waiting. It is used for the burst and again
  // for the resend, so both offer exactly the same files.
  auto senders = [&] {
    std::vector<std::unique_ptr<Process>> all;
    for (size_t b = 0; b < batches.size(); ++b) {
      std::vector<std::string> args = {
          Tool("storescu"), "-v",          "-aet",      "BURST" + std::to_string(b),
          "-aec",           setup.aeTitle, "127.0.0.1", std::to_string(setup.dicomPort)};
      args.insert(args.end(), batches[b].begin(), batches[b].end());
      all.push_back(std::make_unique<Process>(args, std::vector<std::string>{"TCP_NODELAY=1"}));
    }
    return all;
  };
  auto acknowledged = [](const std::vector<std::unique_ptr<Process>> &all) {
    size_t n = 0;
    for (const auto &p : all)
      n += Occurrences(p->Output(), "Received Store Response (Success)");
    return n;
  };
  {
    Receptor receptor(setup);
    auto burst = senders();
    const auto end = steady_clock::now() + seconds(60);
    // 120 of 600 answers leaves all four associations room to be in the middle of their work when
    // the kill comes.
    while (acknowledged(burst) < 120 && steady_clock::now() < end)
      std::this_thread::sleep_for(milliseconds(2));
    receptor.process().Signal(SIGKILL);
    int code = 0;
    // The old process must be gone before the block ends, as the next receiver uses the same
    // ports, store and database.
    ASSERT_TRUE(receptor.process().WaitFor(10000, code));
    for (auto &p : burst)
      p->Wait();
    ASSERT_GE(acknowledged(burst), 120u);
    ASSERT_LT(acknowledged(burst), 600u) << "the kill came too late to show anything";
  }

  // The restart settles what the kill left; the resend fills the gaps.
  Receptor again(setup);
  auto resend = senders();
  for (auto &p : resend)
    EXPECT_EQ(p->Wait(), 0) << p->Output();
  // Images that survived the kill are offered again and must be answered with success as well, so
  // the total is 600 whatever was stored before.
  EXPECT_EQ(acknowledged(resend), 600u);
  // Stopped before the comparison, so that no file or row is still being written while the two
  // sides are read.
  EXPECT_EQ(again.Stop(), 0);

  // Paths are cut to the part below the store, so they start with a slash just like the converted
  // paths from the rows.
  std::multiset<std::string> files;
  for (const auto &e : fs::recursive_directory_iterator(setup.store))
    if (e.is_regular_file())
      files.insert(e.path().string().substr(setup.store.size()));
  // Multisets keep repeats: two rows naming one file would vanish in a set but make the two sides
  // differ here.
  std::multiset<std::string> rowFiles, images;
  for (const auto &r : studydb_test::Rows(setup.database, R"(SELECT "ImageUID", "Path", "FileSize"
      FROM "InstanceTable")")) {
    std::string file = r[1];
    std::replace(file.begin(), file.end(), '\\', '/');
    rowFiles.insert(file);
    images.insert(r[0]);
    EXPECT_EQ(std::to_string(fs::file_size(setup.store + file)), r[2]) << file;
  }
  // Equality works both ways: a file without a row fails the test, and so does a row without a
  // file.
  EXPECT_EQ(files, rowFiles);
  EXPECT_EQ(images.size(), 600u);
  EXPECT_EQ(std::set<std::string>(images.begin(), images.end()).size(), 600u);
  EXPECT_EQ(Count(setup, "ImageLevel"), 600);
}

// Two studies arrive by the same route, and only one of them has a retrieve waiting for it. The
// log must treat the first as unasked and tie the second to its request.
TEST(ReceptorService, ReceivedImagesAndAnAwaitedRetrieveReachTheReceiveLog) {
  ServiceSetup setup;
  const std::string db = setup.database;
  ImageSpec other;
  // A different study UID is what separates the two series: the retrieve entered below names only
  // this one.
  other.studyUID += "9";
  other.seriesUID = other.studyUID + ".3";
  const std::vector<std::string> a = WriteSeries(Files(setup) + "a", 10, ImageSpec()),
                                 b = WriteSeries(Files(setup) + "b", 10, other);
  studydb_test::Rows(db, R"(INSERT INTO "RemoteEntities" ("uid", "name") VALUES (1, 'ARCHIVE'))");
  studydb_test::Rows(db, R"(INSERT INTO "Log" ("user") VALUES ('bob'))");
  const std::string bob = studydb_test::Value(db, R"(SELECT "LogUID" FROM "Log" WHERE "user" = 'bob')");
  // Stands for a retrieve that "bob" has started: one series and ten images expected, nothing
  // received yet, and the remote entity 1 entered above.
  studydb_test::Rows(db,
                     R"(INSERT INTO "QRLog" ("StuInsUID", "RemoteUID", "LogUID", "NumSeries", "NumImages", )"
                     R"("RecSeries", "RecImages", "Start_datetime", "Status") VALUES (?, 1, ?, 1, 10, 0, 0, )"
                     R"('2026.01.01 00:00:00', 'Pending'))",
                     {other.studyUID, bob});
  Receptor receptor(setup);
  auto send = [&](const std::vector<std::string> &files) {
    // No calling title is given, so storescu uses its default, STORESCU, which the log entries
    // below must show.
    std::vector<std::string> args = {Tool("storescu"), "-aec", setup.aeTitle, "127.0.0.1",
                                     std::to_string(setup.dicomPort)};
    args.insert(args.end(), files.begin(), files.end());
    Process p(args, {"TCP_NODELAY=1"});
    EXPECT_EQ(p.Wait(), 0) << p.Output();
  };
  send(a);
  send(b);
  // The retrieve is finished at the end of the association, so the receiver is stopped before any
  // log table is read.
  EXPECT_EQ(receptor.Stop(), 0);
  // Unasked: one study row with the caller's title, its series, its images.
  const auto unasked = studydb_test::Rows(
      db, R"(SELECT "LogStUID", "status", "info", "RemoteUID" FROM "StudiesLog" WHERE "StuInsUID" = ?)",
      {ImageSpec().studyUID});
  ASSERT_EQ(unasked.size(), 1u);
  // "<null>" is how the query helper shows a NULL: no remote entity was asked for this study, so
  // none may be recorded.
  EXPECT_EQ(unasked[0][1] + "|" + unasked[0][2] + "|" + unasked[0][3], "Received|STORESCU|<null>");
  EXPECT_EQ(studydb_test::Value(db,
                                R"(SELECT COUNT(*) FROM "ImageLog" i JOIN "SeriesLog" s ON s."LogSeUID" = )"
                                R"(i."LogSeUID" WHERE s."LogStUID" = ? AND i."status" = 'Received')",
                                {unasked[0][0]}),
            "10");
  // Awaited: linked to its retrieve, counted, and finished once the association ended.
  EXPECT_EQ(studydb_test::Value(
                db, R"(SELECT q."Status" || '|' || q."RecSeries" || '|' || q."RecImages" || '|' || )"
                    R"(s."info" FROM "QRLog" q JOIN "StudiesLog" s ON s."LogStUID" = q."LogStUID")"),
            "Finished|1|10|Retrieved from: STORESCU");
}

TEST(ReceptorService, FiveAssociationsOfTwoThousandEachAreStoredOnceAndMemoryStaysFlat) {
  ServiceSetup setup;
  const int kEach = 2000;
  std::vector<std::string> folders;
  // Associations 0, 2 and 4 share series 10, and 1 and 3 share series 11. Within a series, b / 2
  // moves the first number on by 2000: association 4 starts at 4001. That gives 6000 and 4000
  // different images.
  for (int b = 0; b < 5; ++b) {
    ImageSpec spec;
    spec.size = 32;
    spec.seriesNumber = 10 + b % 2; // two series, shared by the associations
    spec.seriesUID += std::to_string(b % 2);
    folders.push_back(Files(setup) + std::to_string(b));
    WriteSeries(folders.back(), kEach, spec, 1 + kEach * (b / 2));
  }
  Receptor receptor(setup);
  std::vector<std::unique_ptr<Process>> senders;
  // The +sd option lets storescu read a whole folder, which spares a command line with 2000 file
  // names.
  for (int b = 0; b < 5; ++b)
    senders.push_back(std::make_unique<Process>(
        std::vector<std::string>{Tool("storescu"), "-v", "-aet", "SOAK" + std::to_string(b), "-aec",
                                 setup.aeTitle, "+sd", "127.0.0.1", std::to_string(setup.dicomPort),
                                 folders[size_t(b)]},
        std::vector<std::string>{"TCP_NODELAY=1"}));
  auto acknowledged = [&] {
    size_t n = 0;
    for (const auto &p : senders)
      n += Occurrences(p->Output(), "Received Store Response (Success)");
    return n;
  };
  const pid_t pid = receptor.process().Pid();
  const auto end = steady_clock::now() + seconds(240);
  // The first memory reading waits until 2000 images have been answered, so start-up costs and
  // filled caches are already part of the baseline.
  while (acknowledged() < 2000 && steady_clock::now() < end)
    std::this_thread::sleep_for(milliseconds(20));
  // VmHWM is the peak resident size that Linux keeps for a process. It never falls, so a short
  // spike between the two readings cannot be missed.
  const long after2000 = StatusKb(pid, "VmHWM");
  for (auto &p : senders)
    EXPECT_EQ(p->Wait(), 0) << p->Output();
  // Must be read before the receiver stops, because its status entry goes with the process. The
  // allowance is a tenth: a first peak of 60000 kB permits at most 66000 kB here.
  const long after10000 = StatusKb(pid, "VmHWM");
  EXPECT_EQ(acknowledged(), 10000u);
  EXPECT_EQ(Count(setup, "ImageLevel"), 10000);
  EXPECT_EQ(Count(setup, "InstanceTable"), 10000);
  EXPECT_EQ(studydb_test::Value(setup.database, R"(SELECT COUNT(DISTINCT "Path") FROM "InstanceTable")"),
            "10000");
  // Summed because the images are spread over two series rows, each with its own counter.
  EXPECT_EQ(studydb_test::Value(setup.database, R"(SELECT SUM("NumSerRelIma") FROM "SeriesLevel")"), "10000");
  size_t files = 0;
  for (const auto &e : fs::recursive_directory_iterator(setup.store))
    files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 10000u);
  // Peak resident memory after the first 2,000 and after all 10,000.
  std::cout << "peak resident memory: " << after2000 << " kB after 2,000 images, " << after10000
            << " kB after 10,000\n";
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer holds freed blocks back in its quarantine, so a
  // sanitizer build's resident size says nothing about ours.
  EXPECT_LE(after10000, after2000 + after2000 / 10);
#endif
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(ReceptorService, CommandsAnswerOnlyWhomTheyMay) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const int port = setup.commandPort;
  // STOP is acknowledged, but the receiver goes on: it still answers the PING and the RESET below.
  EXPECT_EQ(Exchange(port, "STOP\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  // Command words are matched with their case; the lower-case form gets no answer at all, not even
  // a failure.
  EXPECT_EQ(Exchange(port, "stop\r\nEOT\r\n"), "");
  for (const char *command : {"STOP\r\nEOT\r\n", "RESET\r\nEOT\r\n"})
    EXPECT_EQ(Exchange(port, command, 3000, "127.0.0.2"), "") << command;
  EXPECT_TRUE(setup.WaitForLog("Command connection from 127.0.0.2 refused."));

  const auto start = steady_clock::now();
  // The closing EOT line is left out here. The ping is still answered, but only after the receiver
  // has waited at least 4.5 seconds for more.
  EXPECT_EQ(Exchange(port, "PING\r\n"), "OK\r\nEOT\r\n");
  EXPECT_GE(steady_clock::now() - start, milliseconds(4500));
  EXPECT_TRUE(setup.WaitForLog("Receptor received a ping from '127.0.0.1'."));

  const auto big = steady_clock::now();
  // Announces 1073741824 bytes and sends none. The refusal must come from the announced size
  // alone, which exceeds the limit of 67108864, and the 3-second check shows that the receiver did
  // not wait for the data.
  EXPECT_EQ(Exchange(port, "ADDDESIGN\r\nbig.xml\r\n1073741824\r\nEOT\r\n"),
            "0\r\nFAIL\r\nFailed to receive file. Size limit is 67108864 bytes.\r\nEOT\r\n");
  EXPECT_LT(steady_clock::now() - big, seconds(3));

  EXPECT_EQ(Exchange(port, "RESET\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  EXPECT_TRUE(setup.WaitForLog("Reset of Receptor was requested."));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(ReceptorService, ATakenCommandPortEndsTheStartWithExitTwo) {
  ServiceSetup setup;
  // The test itself binds and listens on the command port before the receiver starts, on all
  // addresses, so the receiver finds it taken whichever address it tries.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(uint16_t(setup.commandPort));
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(s, 1), 0);
  Receptor receptor(setup, false);
  int code = -1;
  // The process has to end by itself; the test sends no stop request, and exit code 2 marks a
  // start that failed.
  EXPECT_TRUE(receptor.process().WaitFor(20000, code));
  EXPECT_EQ(code, 2);
  // Its log has the reason only.
  const std::string log = setup.LogText();
  EXPECT_EQ(log.find("Service started successfully."), std::string::npos) << log;
  EXPECT_EQ(log.find("Service stopped."), std::string::npos) << log;
  // Whoever started it reads the reason too.
  EXPECT_NE(receptor.process().Output().find("receptor: The command port " +
                                             std::to_string(setup.commandPort) + " cannot be used"),
            std::string::npos)
      << receptor.process().Output();
  ::close(s);
}

TEST(ReceptorService, AFirstStartWritesTheDefaultToolkitConfiguration) {
  ServiceSetup setup;
  const std::string file = setup.common + "Config/merge.ini";
  // Takes away the file that belongs to the setup, so the receiver has to write its own.
  fs::remove(file);
  {
    Receptor receptor(setup, false);
    ASSERT_TRUE(setup.WaitForLog("Service started successfully.")) << receptor.process().Output();
    EXPECT_EQ(receptor.Stop(), 0) << receptor.process().Output();
  }
  const std::string reference = setup.common + "reference.ini";
  // The reference comes from the same toolkit function, so the test needs no copy of the default
  // text and follows changes to it. What the default must contain is checked separately below.
  ASSERT_EQ(plat::MC_Write_Default_MergeINI(reference.c_str()), plat::MC_NORMAL_COMPLETION);
  auto text = [](const std::string &path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
  };
  EXPECT_EQ(text(file), text(reference));
  // With the services the forwarding proposes.
  const std::string written = text(file);
  const size_t senders = written.find("[Storage_SCU_Service_List]\nServices = STANDARD_");
  EXPECT_NE(senders, std::string::npos) << written;
  // Group members need write access, or only the account that ran the first start could change the
  // configuration.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::group_write, fs::perms::group_write);
  EXPECT_NE(setup.LogText().find("The default toolkit configuration was written to " + file),
            std::string::npos);

  // Something in its place that is no configuration stops the start, with
  // the reason on stderr.
  fs::remove(file);
  // A link to a missing file: the name is taken, yet opening it fails. The receiver must report
  // this and not treat it as a first start.
  fs::create_symlink(setup.common + "nowhere.ini", file);
  Receptor refused(setup, false);
  int code = -1;
  ASSERT_TRUE(refused.process().WaitFor(20000, code));
  EXPECT_EQ(code, 2);
  EXPECT_NE(refused.process().Output().find("receptor: The DICOM toolkit configuration " + file +
                                            " cannot be used: it cannot be read (No such file or directory)"),
            std::string::npos)
      << refused.process().Output();
}

// A move has three parties: the requester asks the archive, and the archive opens its own
// association to the receiver it was told to use. The receiver therefore logs ARCHIVE as the
// caller and not the requester.
TEST(ReceptorService, AMoveThroughAnArchiveNamingTheReceiverStoresTheStudy) {
  ServiceSetup setup;
  Receptor receptor(setup);
  Archive archive(setup);
  // The images go to the archive first, so whatever the receiver holds afterwards can only have
  // come through the move.
  ASSERT_EQ(archive.Load(WriteSeries(Files(setup), 4, ImageSpec{})), 0) << archive.dcmqrscp->Output();
  std::string out;
  EXPECT_EQ(archive.MoveStudy(ImageSpec{}.studyUID, &out), 0) << out;
  EXPECT_EQ(Count(setup, "ImageLevel"), 4);
  EXPECT_TRUE(setup.WaitForLog("Association from ARCHIVE initiated."));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(ReceptorService, DetachedServiceStopsOnRequest) {
  ServiceSetup setup;
  // The command returns with 0 while the service keeps running as a process of its own, so the
  // test follows it through the log and the pid file.
  Process start({VELM_RECEPTOR_PROGRAM});
  EXPECT_EQ(start.Wait(), 0) << start.Output();
  const std::string pidFile = setup.common + "Receptor/receptor.pid";
  ASSERT_TRUE(setup.WaitForLog("Service started successfully."));
  EXPECT_TRUE(fs::exists(pidFile));
  std::stringstream pid;
  pid << std::ifstream(pidFile).rdbuf();
  // A second start finds the first running and leaves its pid file alone.
  Process again({VELM_RECEPTOR_PROGRAM});
  // Exit code 2 again means a failed start. The message has to name the running process, whose
  // number is the first line of the pid file.
  EXPECT_EQ(again.Wait(), 2);
  EXPECT_NE(again.Output().find("is in use by the service running as process " +
                                pid.str().substr(0, pid.str().find('\n'))),
            std::string::npos)
      << again.Output();
  std::stringstream kept;
  kept << std::ifstream(pidFile).rdbuf();
  // Compares the whole content, since a second start that rewrote the file with its own number
  // would leave --stop with the wrong process.
  EXPECT_EQ(kept.str(), pid.str());
  Process stop({VELM_RECEPTOR_PROGRAM, "--stop"});
  // The pid file and the log are checked at once, without waiting, so --stop may return only when
  // the service has really ended.
  EXPECT_EQ(stop.Wait(), 0) << stop.Output();
  EXPECT_FALSE(fs::exists(pidFile));
  EXPECT_NE(setup.LogText().find("Service stopped."), std::string::npos);
}

TEST(ReceptorService, NumbersContinueAfterTheLargestAndNeverReplaceAFile) {
  ServiceSetup setup;
  const std::string series = setup.store + "/DOE_JOHN/12/3/";
  fs::create_directories(series);
  // Only names made up of digits count towards the next number. The largest is 7, so the new files
  // are 8 and 9; reading "12a" as 12 would give 13 instead. The gap from 2 to 6 is not filled.
  for (const char *name : {"1.dcm", "7.dcm", "notes.dcm", "12a.dcm"})
    std::ofstream(series + name) << "kept";
  Receptor receptor(setup);
  const auto files = WriteSeries(Files(setup), 2, ImageSpec{});
  EXPECT_EQ(StoreSCU(setup, files), 0);
  EXPECT_TRUE(fs::is_regular_file(series + "8.dcm"));
  EXPECT_TRUE(fs::is_regular_file(series + "9.dcm"));
  // The old files have no database rows, so only a look into the folder can keep them from being
  // overwritten.
  for (const char *name : {"1.dcm", "7.dcm"}) {
    std::stringstream s;
    s << std::ifstream(series + name).rdbuf();
    EXPECT_EQ(s.str(), "kept") << name;
  }
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(ReceptorService, AResetWithANewTitleLetsTheRunningAssociationFinish) {
  ServiceSetup setup;
  Receptor receptor(setup);
  // Enough images that the association outlasts the reset on an idle machine
  // too: stopping the listener alone may take its 2 s wait for a caller.
  const int images = 4500;
  const auto files = WriteSeries(Files(setup), images, ImageSpec{});
  std::vector<std::string> args = {
      Tool("storescu"), "-v",          "-aet",      "STORESCU",
      "-aec",           setup.aeTitle, "127.0.0.1", std::to_string(setup.dicomPort)};
  args.insert(args.end(), files.begin(), files.end());
  Process sender(args, {"TCP_NODELAY=1"});
  const auto end = steady_clock::now() + seconds(20);
  // Waits for 20 answers so that the association is certainly under way when the reset arrives.
  while (Occurrences(sender.Output(), "Received Store Response (Success)") < 20 && steady_clock::now() < end)
    std::this_thread::sleep_for(milliseconds(1));
  // A copy with another title, written over the configuration the running receiver was started
  // with. The original object keeps the old title for the last check.
  ServiceSetup changed = setup;
  changed.aeTitle = "VELM_NEW";
  changed.Write();
  EXPECT_EQ(Exchange(setup.commandPort, "RESET\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  ASSERT_TRUE(setup.WaitForLog("AETitle: VELM_NEW"));
  // The sender was accepted under the old title and must still deliver all of its images, with no
  // abort in between.
  EXPECT_EQ(sender.Wait(), 0) << sender.Output();
  EXPECT_EQ(Occurrences(sender.Output(), "Received Store Response (Success)"), size_t(images));
  EXPECT_EQ(Count(setup, "ImageLevel"), images);
  ASSERT_TRUE(setup.WaitForLog("Association with STORESCU closed."));
  const std::string log = setup.LogText();
  // Compares positions in the log: the new title has to appear before the association closes, or
  // the two never overlapped and the test proves nothing.
  EXPECT_LT(log.find("AETitle: VELM_NEW"), log.find("Association with STORESCU closed."))
      << "the association ended before the reset: nothing shown";
  // The new title is served, the old one refused.
  changed.dicomPort = setup.dicomPort;
  // Starts at 4501, an instance that has not been sent before, so this is a new image and not a
  // resend.
  const auto one = WriteSeries(Files(setup) + "one", 1, ImageSpec{}, images + 1);
  EXPECT_EQ(StoreSCU(changed, one), 0);
  EXPECT_NE(StoreSCU(setup, one), 0);
  EXPECT_EQ(receptor.Stop(), 0);
}

// The whole way of a forwarding job: images are received, a job naming them arrives on the command
// port, they are sent to a peer, and the image, series and study logs must all agree with what
// arrived there.
TEST(ReceptorService, AJobFromTheCommandPortIsForwardedAndItsRowsAreSent) {
  ServiceSetup setup;
  Receptor receptor(setup);
  std::vector<std::string> files;
  for (int series = 1; series <= 3; ++series) {
    ImageSpec spec;
    spec.seriesNumber = series;
    spec.seriesUID = "1.2.826.0.1.3680043.77.1." + std::to_string(series);
    spec.sopUID = spec.seriesUID + ".1";
    // 33 + 33 + 34 makes 100 images in three series, so the per-series log can be checked apart
    // from the per-image log.
    const int n = series == 3 ? 34 : 33;
    const auto some = WriteSeries(Files(setup) + std::to_string(series), n, spec);
    files.insert(files.end(), some.begin(), some.end());
  }
  ASSERT_EQ(StoreSCU(setup, files, nullptr, "STORESCU", false), 0);
  const auto uids = studydb_test::Rows(setup.database, R"(SELECT "ImageUID" FROM "InstanceTable")");
  ASSERT_EQ(uids.size(), 100u);

  const ForwardingPeer peer(setup);
  peer.SendJob(uids);

  auto sent = [&] { return peer.Sent(); };
  const auto end = steady_clock::now() + seconds(60);
  // The job runs in the background after it has been accepted, so its progress is polled, for a
  // minute at most.
  while (sent() < 100 && steady_clock::now() < end)
    std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(sent(), 100) << setup.LogText();
  EXPECT_EQ(
      studydb_test::Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLog" WHERE "info" = 'Sent ok')"),
      "100");
  EXPECT_EQ(
      studydb_test::Value(setup.database, R"(SELECT COUNT(*) FROM "SeriesLog" WHERE "status" = 'Sent')"),
      "3");
  EXPECT_EQ(studydb_test::Value(setup.database, R"(SELECT "status" FROM "StudiesLog" WHERE "RemoteUID" = 1)"),
            "Sent");
  // Looks at the files on the peer's side, so a log that claims success without a transfer cannot
  // pass.
  const std::set<std::string> arrived = peer.Arrived();
  EXPECT_EQ(arrived.size(), 100u);
  for (const auto &row : uids)
    EXPECT_EQ(arrived.count("MR." + row[0]), 1u) << row[0];
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(ReceptorService, AForwardingKilledMidJobCompletesAfterARestartAndNothingSentIsMissing) {
  ServiceSetup setup;
  // Held by pointer so that the killed receiver can be taken down before its successor starts on
  // the same setup.
  auto receptor = std::make_unique<Receptor>(setup);
  const auto files = WriteSeries(Files(setup), 200, ImageSpec{});
  ASSERT_EQ(StoreSCU(setup, files, nullptr, "STORESCU", false), 0);
  const auto uids = studydb_test::Rows(setup.database, R"(SELECT "ImageUID" FROM "InstanceTable")");
  ASSERT_EQ(uids.size(), 200u);
  const ForwardingPeer peer(setup);
  const std::string &received = peer.received;
  peer.SendJob(uids);
  auto sent = [&] { return peer.Sent(); };
  auto end = steady_clock::now() + seconds(60);
  // Polls every 2 ms, as a longer pause could let all 200 images go out before the kill.
  while (sent() < 50 && steady_clock::now() < end)
    std::this_thread::sleep_for(milliseconds(2));
  receptor->process().Signal(SIGKILL);
  // The count is taken only after the process has ended; until then more images could still be
  // marked as sent.
  receptor->process().Wait();
  const int atKill = sent();
  EXPECT_GE(atKill, 50);
  EXPECT_LT(atKill, 200) << "the kill came too late to test anything";
  // No image is "Sent" without its answer, so without its file at the peer.
  for (const auto &row :
       studydb_test::Rows(setup.database, R"(SELECT "SOPInsUID" FROM "ImageLog" WHERE "status" = 'Sent')"))
    EXPECT_TRUE(fs::exists(received + "MR." + row[0])) << row[0];
  receptor.reset();

  Receptor again(setup);
  end = steady_clock::now() + seconds(120);
  // The job is not submitted a second time, so the restarted receiver has to pick up the rest from
  // what was recorded before the kill.
  while (sent() < 200 && steady_clock::now() < end)
    std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(sent(), 200) << setup.LogText();
  const std::set<std::string> arrived = peer.Arrived();
  // At least once: every instance arrived, each "Sent" row's among them.
  for (const auto &row : studydb_test::Rows(setup.database, R"(SELECT "SOPInsUID" FROM "ImageLog")"))
    EXPECT_EQ(arrived.count("MR." + row[0]), 1u) << row[0];
  // An image in flight at the kill may be sent twice, but it arrives under the same name, so there
  // are still exactly 200 different ones.
  EXPECT_EQ(arrived.size(), 200u);
  EXPECT_EQ(again.Stop(), 0);
}
