/*
 * Runs the job log against a fresh database file and a command server inside the test process,
 * then checks the result by querying the file directly and not through the module. The fixture
 * lends the module a leased connection and points the process-wide quillPort at its server before
 * each test. Tests of failing jobs check both the error text and that no rows of the job remain.
 * The day-number and service-state tests need no database; the latter put a fake in the
 * process-wide service control and take it out again.
 */
#include "plugins/studybase/joblog/TLogDBModule.h"

#include "platform/db/IBDatabase.h"
#include "platform/rtl/Exception.h"
#include "platform/service/ServiceStatus.h"
#include "plugins/studybase/tests/CommandListener.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "studydb/DicomDatabase.h"
#include "studydb/TDBInsertModule.h"
#include "tagkit/ReceptorAttrib.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using studybase_test::Rows;
using studybase_test::Value;

namespace {

// Gives the prepared answer whatever service is asked about, so a test sets stage, then state or
// error, before each call.
struct FakeService : plat::TServiceControl {
  plat::TServiceQuery answer;
  plat::TServiceQuery QueryStatus(const std::string &, const std::string &, const std::string &) override {
    return answer;
  }
};

const std::string kStudy = "1.2.826.0.1.8";

struct JobLogTest : ::testing::Test {
  void SetUp() override {
    // Set anew for every test, so the dead port that one test puts here does not reach the next.
    ReceptorAttrib::GetInstance()->quillPort = server.Port();
    Rows(db, "INSERT INTO \"RemoteEntities\" (\"uid\", \"name\") VALUES (1, 'PACS')");
    Rows(db, "INSERT INTO \"RemoteEntities\" (\"uid\", \"name\") VALUES (2, 'ARCHIVE')");
  }
  void TearDown() override {
    // The module uses the lease's connection and must be gone before the lease is given back.
    module.reset();
    lease.reset();
  }
  // count images in two series of one study.
  std::vector<std::string> Insert(int count) {
    // Images alternate between series 1 and 2, while the last number keeps counting: i = 0 gives
    // kStudy.1.1, i = 1 gives kStudy.2.2, i = 2 gives kStudy.1.3. A count of 2 or more therefore
    // fills both series.
    studydb::TDBInsertModule insert(nullptr, db);
    std::vector<std::string> uids;
    for (int i = 0; i < count; ++i) {
      studybase_test::TestObject o;
      o.studyUID = kStudy;
      o.seriesUID = kStudy + "." + std::to_string(1 + i % 2);
      o.sopUID = o.seriesUID + "." + std::to_string(i + 1);
      o.instanceNumber = i + 1;
      o.path = "\\P\\S\\" + std::to_string(i + 1) + ".dcm";
      auto p = studybase_test::Parse(o);
      EXPECT_EQ(insert.InsertImage(p.get(), false), 0) << insert.GetLastError();
      uids.push_back(o.sopUID);
    }
    return uids;
  }
  std::string Count(const char *table) {
    return Value(db, std::string("SELECT COUNT(*) FROM \"") + table + "\"");
  }

  // The order of these members matters: the lease is taken on db, and the module is built on the
  // lease's connection.
  studybase_test::CommandServer server;
  std::string db = studybase_test::FreshDatabase();
  studydb::DicomDatabase::Lease lease = studydb::DicomDatabase::Acquire(db);
  std::unique_ptr<TLogDBModule> module = std::make_unique<TLogDBModule>(lease->Database());
};

} // namespace

TEST_F(JobLogTest, OneJobInChunksBetweenStopAndContinue) {
  // 450 is no multiple of the chunk size, so the last look-up is a short one: 200, 200, 50.
  std::vector<std::string> uids = Insert(450);
  // Blanks around a UID must not lose the image; with this entry dropped, the counts below would
  // be 449.
  uids[7] = "  " + uids[7] + " ";
  std::vector<std::string> committedAt;
  // Counts the image rows at the moment each command arrives. "STOP 0" and "CONTINUE 450" together
  // show that the job is committed before sending resumes; a commit after CONTINUE would give
  // "CONTINUE 0".
  server.onCommand = [&](const std::string &command) {
    committedAt.push_back(command + " " + Count("ImageLog"));
    // The service writes the same tables meanwhile.
    if (command == "STOP")
      Rows(db, "INSERT INTO \"StudiesLog\" (\"StuInsUID\", \"status\") VALUES ('9.9', 'Sending')");
  };
  module->AddJobToLog(uids, 1, 2, "anna");

  EXPECT_EQ(module->LastLookups(), (std::vector<int>{200, 200, 50}));
  EXPECT_EQ(server.Received(), (std::vector<std::string>{"STOP\r\nEOT\r\n", "CONTINUE\r\nEOT\r\n"}));
  EXPECT_EQ(committedAt, (std::vector<std::string>{"STOP 0", "CONTINUE 450"}));
  // Selected by study UID because the callback has added a row of its own, for study 9.9, to the
  // same table.
  const auto study = Rows(db,
                          "SELECT \"LogStUID\", \"RemoteUID\", \"priority\", \"status\", \"start_datetime\", "
                          "\"finish_datetime\", \"LogUID\" FROM \"StudiesLog\" WHERE \"StuInsUID\" = ?",
                          {kStudy});
  ASSERT_EQ(study.size(), 1u);
  EXPECT_EQ(study[0][1], "1");
  EXPECT_EQ(study[0][2], "2");
  EXPECT_EQ(study[0][3], "Waiting");
  EXPECT_EQ(study[0][4], module->JobStartTime());
  EXPECT_EQ(study[0][5], module->JobStartTime());
  EXPECT_EQ(study[0][6], Value(db, "SELECT \"LogUID\" FROM \"Log\" WHERE \"user\" = 'anna'"));
  // Every series and image row hangs under this job's own study row.
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"SeriesLog\" WHERE \"LogStUID\" = ?", {study[0][0]}), "2");
  EXPECT_EQ(
      Value(db,
            "SELECT COUNT(*) FROM \"ImageLog\" i JOIN \"SeriesLog\" s ON s.\"LogSeUID\" = i.\"LogSeUID\" "
            "WHERE s.\"LogStUID\" = ? AND i.\"status\" = 'Waiting' AND i.\"start_datetime\" = ? AND "
            "i.\"finish_datetime\" = i.\"start_datetime\"",
            {study[0][0], module->JobStartTime()}),
      "450");
  EXPECT_EQ(Value(db, "SELECT COUNT(DISTINCT \"SOPInsUID\") FROM \"ImageLog\""), "450");
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"ImageLog\" WHERE \"SOPInsUID\" = ?", {uids[8]}), "1");
}

TEST_F(JobLogTest, UnknownAndEmptyListsAndTheUsersRow) {
  // An empty list ends before anything happens: no command is sent and no user row is made.
  module->AddJobToLog({}, 1, 1, "anna");
  EXPECT_TRUE(server.Received().empty());
  EXPECT_EQ(Count("Log"), "0");

  // With entries in the list but none that can be found, the job still sends its STOP and
  // CONTINUE, yet leaves no study or image rows.
  module->AddJobToLog({"1.2.3.404", " "}, 1, 1, "anna");
  EXPECT_EQ(server.Received().size(), 2u);
  EXPECT_EQ(Count("StudiesLog"), "0");
  EXPECT_EQ(Count("ImageLog"), "0");
  const int uid = module->GetLogUID("anna");
  EXPECT_EQ(module->GetLogUID("anna"), uid);
  EXPECT_NE(module->GetLogUID("bert"), uid);
  // One row each for anna and bert: asking again for anna returned her row and added none.
  EXPECT_EQ(Count("Log"), "2");
}

TEST_F(JobLogTest, JobsOfOneStudyToTwoDestinationsKeepTheirOwnRows) {
  const auto uids = Insert(4);
  // The same images twice, for different remotes. The second job must not hang its series or
  // images under the first job's study row, so each study row ends up with exactly 4 images.
  module->AddJobToLog(uids, 1, 1, "anna");
  module->AddJobToLog(uids, 2, 1, "anna");
  const auto studies = Rows(db, "SELECT \"LogStUID\", \"RemoteUID\" FROM \"StudiesLog\" ORDER BY 1");
  ASSERT_EQ(studies.size(), 2u);
  EXPECT_EQ(studies[0][1], "1");
  EXPECT_EQ(studies[1][1], "2");
  for (const auto &s : studies)
    EXPECT_EQ(
        Value(db,
              "SELECT COUNT(*) FROM \"ImageLog\" i JOIN \"SeriesLog\" s ON s.\"LogSeUID\" = i.\"LogSeUID\" "
              "WHERE s.\"LogStUID\" = ?",
              {s[0]}),
        "4");
}

TEST_F(JobLogTest, NoListenerRaisesWritesNothingAndFreesTheLock) {
  const auto uids = Insert(2);
  ReceptorAttrib::GetInstance()->quillPort = 1; // nothing listens there
  try {
    module->AddJobToLog(uids, 1, 1, "anna");
    ADD_FAILURE() << "no error";
  } catch (const plat::Exception &e) {
    EXPECT_NE(e.Message().find("Socket Error # "), std::string::npos) << e.Message();
  }
  EXPECT_EQ(Count("StudiesLog"), "0");
  // Asked from another thread, since a lock that the failed job still held might not stop the
  // thread that owns it. The call also shows that the module remains usable after the error.
  auto other = std::async(std::launch::async, [&] { return module->GetLogUID("bert"); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_GT(other.get(), 0);
}

TEST_F(JobLogTest, FailureAfterTheFirstChunkCommitsNothingEver) {
  // The first chunk covers indexes 0 to 199 and goes through; index 250 lies in the second, so the
  // failure comes when rows of this job have already been written.
  std::vector<std::string> uids = Insert(300);
  uids[250] = std::string(100, '7'); // wider than the column: the engine refuses the look-up
  try {
    module->AddJobToLog(uids, 1, 1, "anna");
    ADD_FAILURE() << "no error";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message().rfind("Failed to register series for sending.\n", 0), 0u) << e.Message();
  }
  // Both commands arrive although the job failed: sending is resumed after an error too, or the
  // service would stay paused.
  EXPECT_EQ(server.Received().size(), 2u);
  EXPECT_EQ(Count("ImageLog"), "0");
  // A later commit of the module brings none of it back.
  module->AddJobToLog({uids[0]}, 1, 1, "anna");
  // Closing commits the module's transaction. Had the failed job's first 200 rows still been
  // pending there, they would show up now; the single row is the one from the job just above.
  module->setDBIsConnected(false);
  EXPECT_EQ(Count("ImageLog"), "1");
  EXPECT_EQ(Count("StudiesLog"), "1");
}

TEST_F(JobLogTest, PushJobsAndTheirMessages) {
  // RETURNING hands back the new SessionID, which the session job then refers to.
  const int file5 = std::stoi(
      Value(db, "INSERT INTO \"SessionFile\" (\"Path\") VALUES ('/x/session.xml') RETURNING \"SessionID\""));
  const int session = module->AddSessionToJob(file5, 1);
  EXPECT_GT(session, 0);
  const std::string file = studybase_test::Scratch() + "push.txt";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the module looks for it.
  std::ofstream(file) << "x";
  module->AddFilesToJob(file, session);
  try {
    module->AddFilesToJob(file + ".gone", session);
    ADD_FAILURE();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "File could not be found. (" + file + ".gone)");
  }
  try {
    // The design comes as "uid;name", and the message shows only the part after the semicolon.
    module->AddDesignToJob("1.2.3;Finger tapping", 1, 1, session);
    ADD_FAILURE();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Design could not be found in database. (Finger tapping)");
  }
  try {
    module->AddSeriesToJob("4.5.6", 1, 1, "anna", session);
    ADD_FAILURE();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Series not found in database. (4.5.6)");
  }
  // Closing commits the pushes, so the query on the file can see the FilesLog row. The connection
  // is then opened again to show that it can be used both ways.
  module->setDBIsConnected(false);
  EXPECT_EQ(Value(db, "SELECT \"Path\" FROM \"FilesLog\" WHERE \"LogSesUID\" = ?", {std::to_string(session)}),
            file);
  EXPECT_FALSE(module->getDBIsConnected());
  module->setDBIsConnected(true);
  EXPECT_TRUE(module->getDBIsConnected());
}

TEST(JobLogTimes, DayNumbers) {
  // 5 March 2024 is day 45356 counted from 30 December 1899. 14:07:09 is 50,829 seconds, about
  // 0.5883 of a day.
  const double d = TLogDBModule::GetDoubleDateTime("2024.03.05 14:07:09");
  EXPECT_DOUBLE_EQ(d, 45356.0 + (14 * 3600 + 7 * 60 + 9) / 86400.0);
  // Turns the fraction back into milliseconds, 50,829,000 here; a remainder after division by 1000
  // would mean the time had drifted off the whole second.
  const double ms = std::round((d - std::floor(d)) * 86400000.0);
  EXPECT_EQ(std::fmod(ms, 1000.0), 0.0);
  EXPECT_THROW(TLogDBModule::GetDoubleDateTime("2024-03"), plat::Exception);

  // Copied into a string because a later setlocale call may overwrite the text it points to.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no de_DE locale";
  const std::string now = TLogDBModule::GetDoubleDateTime();
  // Restored before std::stod below, which follows the locale and would stop reading at the point
  // under a decimal comma.
  std::setlocale(LC_NUMERIC, old.c_str());
  EXPECT_NE(now.find('.'), std::string::npos) << now;
  EXPECT_EQ(now.find(','), std::string::npos) << now;
  EXPECT_GT(std::stod(now), 45356.0);
}

TEST(JobLogService, RunningStates) {
  FakeService fake;
  plat::TServiceControl::SetInstance(&fake);
  using S = plat::TServiceState;
  // Paused and StopPending count as not running, while PausePending still counts as running, as do
  // the two states on the way up.
  const std::pair<S, bool> table[] = {
      {S::Stopped, false}, {S::StopPending, false},    {S::Paused, false},     {S::StartPending, true},
      {S::Running, true},  {S::ContinuePending, true}, {S::PausePending, true}};
  fake.answer.stage = plat::TServiceQuery::Answered;
  for (const auto &[state, running] : table) {
    fake.answer.state = state;
    EXPECT_EQ(TLogDBModule::IsReceptorRunning(), running) << int(state);
  }
  // When the question itself fails there is no state to judge, so the call raises and does not
  // return false. The message carries the error code in brackets and differs between no manager
  // and no service.
  fake.answer.stage = plat::TServiceQuery::NoManager;
  fake.answer.error = 2;
  try {
    TLogDBModule::IsReceptorRunning();
    ADD_FAILURE();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Unable to read the state of the systemd unit Velm_Receptor.service (2)\nUnable "
                           "to verify running status of Receptor.");
  }
  fake.answer.stage = plat::TServiceQuery::NoService;
  fake.answer.error = 5;
  try {
    TLogDBModule::IsReceptorRunning();
    ADD_FAILURE();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Unable to find the systemd unit Velm_Receptor.service (5)\nUnable to verify "
                           "running status of Receptor.");
  }
  // The fake is a local of this test, so the pointer to it must be withdrawn before it goes out of
  // scope.
  plat::TServiceControl::SetInstance(nullptr);
}

TEST_F(JobLogTest, SingleInstanceOnTheLentConnection) {
  // Without an instance and without a connection there is nothing to build on, so the call raises.
  // Once made, the instance is returned with no argument needed.
  EXPECT_THROW(TLogDBModule::GetInstance(), plat::Exception);
  TLogDBModule *one = TLogDBModule::GetInstance(&lease->Database());
  EXPECT_EQ(TLogDBModule::GetInstance(), one);
  EXPECT_GT(one->GetLogUID("anna"), 0);
  // Freed while the lease is still held, because the instance works on that connection. The call
  // after it raises again, which shows that the old connection is not remembered.
  TLogDBModule::DeleteInstance();
  EXPECT_THROW(TLogDBModule::GetInstance(), plat::Exception);
}
