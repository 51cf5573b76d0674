// The query/retrieve client against dcmqrscp (filled by storescu), moving
// into the real receiving service.
#include "plugins/studybase/queryretrieve/DicomQRUnit.h"
#include "plugins/studybase/queryretrieve/tests/QRServer.h"

#include "platform/db/IBQuery.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "receptor/tests/Scratch.h"
#include "receptor/tests/ServiceTestSupport.h"
#include "studydb/DicomDatabase.h"
#include "tagkit/InitUnit.h"

#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/scp.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono;
using qr_test::Amend;
using qr_test::QRServer;
using receptor_test::ImageSpec;
using studybase_test::Value;
using studydb::DicomDatabase;
using velm_test::LoopbackAccepts;

namespace {

// A peer with the answers dcmqrscp never gives: responses without Retrieve
// AE Title, odd final statuses, a cancel answered with 0xFE00 and moves that
// stay pending until canceled or aborted.
class OddPeer : public qr_test::ScpPeer {
public:
  // Without offerMove the peer lists the find model alone, so a client can query it but gets no
  // presentation context for a C-MOVE.
  explicit OddPeer(bool offerMove = true)
      : ScpPeer("PEER", offerMove
                            ? std::vector<const char *>{UID_FINDStudyRootQueryRetrieveInformationModel,
                                                        UID_MOVEStudyRootQueryRetrieveInformationModel}
                            : std::vector<const char *>{UID_FINDStudyRootQueryRetrieveInformationModel}) {
    Start();
  }
  // Stop is called here because, once the base destructor runs, the fields below and the
  // handleIncomingCommand override are already gone.
  ~OddPeer() override { Stop(); }

  int findMatches = 3;
  // Counts matches from 1, so 0 fits no match and the peer then never waits for a cancel.
  int cancelExpectedAfter = 0;
  Uint16 findFinal = 0x0000;
  std::atomic<bool> cancelSeen{false}, moveEnded{false};
  std::atomic<Uint16> moveFinal{0};

protected:
  // Answers a C-FIND with findMatches made-up studies and then findFinal, and holds a C-MOVE
  // pending until it is canceled or its association fails. It sends no image for a move.
  OFCondition handleIncomingCommand(T_DIMSE_Message *msg, const DcmPresentationContextInfo &info) override {
    const T_ASC_PresentationContextID pres = info.presentationContextID;
    if (msg->CommandField == DIMSE_C_FIND_RQ) {
      T_DIMSE_C_FindRQ &rq = msg->msg.CFindRQ;
      DcmDataset *query = nullptr;
      OFCondition c = receiveFINDRequest(rq, pres, query);
      // The content of the query does not matter here. It is deleted before the result is checked,
      // so that the early return does not leak it.
      delete query;
      if (c.bad())
        return c;
      for (int i = 0; i < findMatches; ++i) {
        DcmDataset r;
        r.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
        r.putAndInsertString(DCM_PatientName, ("ODD^" + std::to_string(i)).c_str());
        r.putAndInsertString(DCM_StudyInstanceUID,
                             ("1.2.826.0.1.3680043.90." + std::to_string(i + 1)).c_str());
        // The description is present but empty, and no Retrieve AE Title is set at all;
        // OddFindResponses checks what the client makes of both.
        r.putAndInsertString(DCM_StudyDescription, "");
        sendFINDResponse(pres, rq.MessageID, rq.AffectedSOPClassUID, &r, STATUS_Pending);
        // Where the client is expected to cancel, the peer waits for it.
        const auto until = steady_clock::now() + milliseconds(i + 1 == cancelExpectedAfter ? 2000 : 0);
        // Checked once after every match even when no wait is due, so a cancel that comes early
        // still ends the query.
        bool canceled = checkForCANCEL(pres, rq.MessageID).good();
        while (!canceled && steady_clock::now() < until) {
          std::this_thread::sleep_for(milliseconds(5));
          canceled = checkForCANCEL(pres, rq.MessageID).good();
        }
        if (canceled) {
          cancelSeen = true;
          return sendFINDResponse(pres, rq.MessageID, rq.AffectedSOPClassUID, nullptr,
                                  STATUS_FIND_Cancel_MatchingTerminatedDueToCancelRequest);
        }
      }
      return sendFINDResponse(pres, rq.MessageID, rq.AffectedSOPClassUID, nullptr, findFinal);
    }
    if (msg->CommandField == DIMSE_C_MOVE_RQ) {
      T_DIMSE_C_MoveRQ &rq = msg->msg.CMoveRQ;
      DcmDataset *query = nullptr;
      OFString destination;
      OFCondition c = receiveMOVERequest(rq, pres, query, destination);
      delete query;
      if (c.bad())
        return c;
      // Sends a pending response with one sub-operation remaining about every 100 ms. The loop
      // ends on a cancel, on a failed send, on a lost association or when the peer is stopped.
      while (!fStop) {
        if (sendMOVEResponse(pres, rq.MessageID, rq.AffectedSOPClassUID, nullptr, STATUS_Pending, nullptr, 1)
                .bad())
          break;
        c = checkForCANCEL(pres, rq.MessageID);
        if (c.good()) {
          cancelSeen = true;
          moveFinal = STATUS_MOVE_Cancel_SubOperationsTerminatedDueToCancelIndication;
          sendMOVEResponse(pres, rq.MessageID, rq.AffectedSOPClassUID, nullptr, moveFinal);
          break;
        }
        // DIMSE_NODATAAVAILABLE only says that no cancel has come yet. Another condition, such as
        // an abort or a release by the client, ends the move.
        if (c != DIMSE_NODATAAVAILABLE)
          break;
        std::this_thread::sleep_for(milliseconds(100));
      }
      // Reached from every exit of the loop, so it tells a test that the move is over, not how it
      // ended; cancelSeen tells that.
      moveEnded = true;
      return EC_Normal;
    }
    return DcmSCP::handleIncomingCommand(msg, info);
  }
};

struct Message {
  std::string caption, text;
};

// A host without a window: it hands out criteria and a server that the test sets, and records
// message boxes and load requests for the test to check. Criteria returns a reference, so a change
// between two queries takes effect without a new client.
class TestHost : public DicomQRHost {
public:
  explicit TestHost(const std::string &db) : fLease(DicomDatabase::Acquire(db)) {}
  const QRCriteria &Criteria() override { return criteria; }
  bool SelectedServer(std::string &title, int &uid) override {
    title = server;
    uid = serverUID;
    // An empty title stands for no row selected in the server list.
    return !server.empty();
  }
  plat::TIBDatabase &Database() override { return fLease->Database(); }
  void ShowMessage(const std::string &caption, const std::string &text, Icon) override {
    messages.push_back({caption, text});
  }
  // With no escape function set, Esc is never pressed. The function itself must return true only
  // once per press.
  bool EscapePressed() override { return escape && escape(); }
  void LoadRetrieved(int job) override { loads.push_back(job); }

  QRCriteria criteria;
  std::string server = "QRSCP";
  int serverUID = 1;
  std::vector<Message> messages;
  std::vector<int> loads;
  std::function<bool()> escape;

private:
  // Held as long as the host lives, because Database returns a reference into it.
  DicomDatabase::Lease fLease;
};

// Gives each test a scratch database and configuration, the toolkit and a host. Tests add their
// servers as RemoteEntities rows and drive the client on their own thread, which therefore has to
// serve the workers' calls too.
class QRTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The client's toolkit configuration: the query services beside the
    // receiving service's lists.
    std::ofstream(setup.common + "Config/merge.ini", std::ios::app)
        << "[Query_SCU_Service_List]\nServices = PATIENT_ROOT_QR_FIND, PATIENT_ROOT_QR_MOVE, "
           "STUDY_ROOT_QR_FIND, "
           "STUDY_ROOT_QR_MOVE, PATIENT_STUDY_ONLY_QR_FIND, PATIENT_STUDY_ONLY_QR_MOVE\n";
    // The stream above is a temporary that ends with its statement, so the added section is
    // flushed and closed before Init runs.
    init = InitUnit::GetInstance(nullptr);
    ASSERT_TRUE(init->Init()) << init->getfLastError();
    host = std::make_unique<TestHost>(setup.database);
  }
  // The title goes into both name and querySCPTitle, and host->server must equal it for the client
  // to find the row. The commit makes the row visible to other transactions.
  void AddServer(int uid, const std::string &title, int port) {
    auto lease = DicomDatabase::Acquire(setup.database);
    plat::TIBTransaction tr(lease->Database());
    tr.StartTransaction();
    plat::TIBQuery q(lease->Database(), tr);
    q.SetSQL(
        "INSERT INTO \"RemoteEntities\" (\"uid\", \"name\", \"querySCPTitle\", \"queryNode\", \"queryPort\") "
        "VALUES (?, ?, ?, '127.0.0.1', ?)");
    q.SetInteger(0, uid);
    q.SetString(1, title);
    q.SetString(2, title);
    q.SetInteger(3, port);
    q.ExecSQL();
    tr.Commit();
  }
  // n studies of one patient, one image each: study i gets UID prefix.i.
  std::vector<std::string> Studies(int n, const std::string &patient, const std::string &prefix,
                                   const std::vector<std::pair<DcmTagKey, std::string>> &extra = {}) {
    // Studies(3, "DATED^ONE", "1.2.826.0.1.3680043.79") gives the studies 79.1 to 79.3 with the
    // series 79.1.1 to 79.3.1, all with the patient ID "ID-DATED^ONE". With one image per study,
    // the file at index i belongs to study i, which callers use to amend single studies.
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i) {
      ImageSpec s;
      s.patientName = patient;
      s.patientID = "ID-" + patient;
      s.studyUID = prefix + "." + std::to_string(i + 1);
      s.seriesUID = s.studyUID + ".1";
      auto f = receptor_test::WriteSeries(setup.common + "files/" + s.studyUID, 1, s);
      for (auto &path : f)
        Amend(path, extra);
      files.insert(files.end(), f.begin(), f.end());
    }
    return files;
  }
  std::string Status(int job) {
    return Value(setup.database, "SELECT \"Status\" FROM \"QRLog\" WHERE \"LogQRUID\" = ?",
                 {std::to_string(job)});
  }
  // Serves the workers until the job has no worker or the time is up.
  bool WaitForJob(DicomQRUnit &unit, int job, int ms = 15000) {
    const auto end = steady_clock::now() + milliseconds(ms);
    while (steady_clock::now() < end) {
      // Serving is what lets a job end: a worker blocks in its hand-over until this thread runs
      // the call. The 50 ms also pace the loop. A job that is not running at all counts as done on
      // the first pass.
      unit.ServeHandOvers(50);
      const auto running = unit.RunningJobs();
      if (std::find(running.begin(), running.end(), job) == running.end())
        return true;
    }
    return false;
  }
  // The highest id is the job just started only while nothing else inserts into QRLog.
  // JobIdComesFromItsOwnInsert adds a foreign row and so takes its id from RunningJobs instead.
  int LastJob() { return std::stoi(Value(setup.database, "SELECT MAX(\"LogQRUID\") FROM \"QRLog\"")); }

  // Declared before the host and so destroyed after it: the host's lease on the database is given
  // back before the setup goes.
  receptor_test::ServiceSetup setup;
  InitUnit *init = nullptr;
  std::unique_ptr<TestHost> host;
};

TEST_F(QRTest, NegotiationPrefersStudyRootThenPatientRoot) {
  struct Case {
    std::vector<std::string> options;
    int model;
  };
  // -QS and -QP switch off study root and patient root in dcmqrscp. With neither switched off the
  // client takes model 1, without study root model 0, and without both model 2, patient/study
  // only.
  const Case cases[] = {{{}, 1}, {{"-QS"}, 0}, {{"-QS", "-QP"}, 2}};
  int uid = 1;
  for (const auto &c : cases) {
    QRServer server(setup, c.options, true, "QRSCP" + std::to_string(uid));
    AddServer(uid, "QRSCP" + std::to_string(uid), server.Port());
    host->server = "QRSCP" + std::to_string(uid);
    // The increment comes last because the title, the row and the server of this case all use the
    // same uid.
    host->serverUID = uid++;
    DicomQRUnit unit(host.get(), init);
    EXPECT_EQ(unit.InitiateQuery(), true) << unit.getfLastError();
    EXPECT_EQ(unit.getfQRModel(), c.model);
    if (c.model == 2) {
      // Patient/study only has no series level, so QuerySeries must refuse by itself. The
      // unchanged count of associations shows that the server was not even contacted.
      const int before = server.Associations();
      PatientStudyRecord study;
      study.studyInstanceUID = "1.2.3";
      EXPECT_FALSE(unit.QuerySeries(&study));
      EXPECT_EQ(unit.getfLastError(), "This level of information is not supported by the query/retrieve SCP");
      EXPECT_EQ(server.Associations(), before);
    }
  }
}

// A title without a row is reported through the last error alone, while a missing selection also
// opens a message box. That is why exactly one message is there after both failures.
TEST_F(QRTest, UnknownOrMissingServer) {
  host->server = "NOWHERE";
  DicomQRUnit unit(host.get(), init);
  EXPECT_FALSE(unit.InitiateQuery());
  EXPECT_EQ(unit.getfLastError(), "No query server with AE title NOWHERE in the database.");
  host->server.clear();
  EXPECT_FALSE(unit.InitiateQuery());
  ASSERT_EQ(host->messages.size(), 1u);
  EXPECT_EQ(host->messages[0].text, "No Query-SCP/Server selected.");
}

TEST_F(QRTest, PatientRootRunsStudyQueriesOnOneAssociation) {
  QRServer server(setup, {"-QS"});
  std::vector<std::string> files;
  for (const char *p : {"SMITH^A", "SMITH^B", "SMITH^C", "JONES^D"}) {
    // Each call adds one file, so files.size() + 10 runs from 10 to 13 and the study UIDs end in
    // 77.10.1, 77.11.1, 77.12.1 and 77.13.1, one patient each.
    auto f = Studies(1, p, std::string("1.2.826.0.1.3680043.77.") + std::to_string(files.size() + 10));
    files.insert(files.end(), f.begin(), f.end());
  }
  server.Fill(files);
  AddServer(1, "QRSCP", server.Port());
  host->criteria.patientName = "SMITH";
  // SMITH alone equals none of the stored names; with the wildcard it matches the three SMITH
  // patients and leaves out JONES^D.
  host->criteria.appendWildcard = true;
  DicomQRUnit unit(host.get(), init);
  ASSERT_TRUE(unit.InitiateQuery()) << unit.getfLastError();
  ASSERT_EQ(unit.getfQRModel(), 0);
  const int before = server.Associations();
  ASSERT_TRUE(unit.PerformQuery()) << unit.getfLastError();
  // Patient root finds the patients first and then the studies of each. The count may rise by one
  // only, however many patients matched.
  EXPECT_EQ(server.Associations(), before + 1);
  // A second query starts at the patient level again.
  unit.ClearResult();
  ASSERT_TRUE(unit.PerformQuery()) << unit.getfLastError();
  ASSERT_EQ(unit.getfResult().size(), 3u);
  for (const auto &r : unit.getfResult()) {
    EXPECT_EQ(r->patientName.rfind("SMITH^", 0), 0u);
    // Shows that each study was kept with its own patient's data and not with that of another
    // match.
    EXPECT_EQ(r->patientID, "ID-" + r->patientName);
    EXPECT_FALSE(r->studyInstanceUID.empty()); // a study record, not a patient record
    EXPECT_EQ(r->retrieveAETitle, "QRSCP");
  }
}

TEST_F(QRTest, LimitDateRangeAndSorting) {
  QRServer server(setup);
  // More studies than the limit of 10 set below, so the client has to cut the answer short.
  auto files = Studies(25, "MANY^ONE", "1.2.826.0.1.3680043.78");
  auto dated = Studies(3, "DATED^ONE", "1.2.826.0.1.3680043.79");
  const char *dates[] = {"20231231", "20240115", "20240201"};
  for (int i = 0; i < 3; ++i)
    Amend(dated[size_t(i)], {{DCM_StudyDate, dates[i]}, {DCM_StudyDescription, i == 0 ? "" : "Head"}});
  files.insert(files.end(), dated.begin(), dated.end());
  server.Fill(files);
  AddServer(1, "QRSCP", server.Port());
  DicomQRUnit unit(host.get(), init);
  ASSERT_TRUE(unit.InitiateQuery()) << unit.getfLastError();

  host->criteria.patientName = "MANY^ONE";
  host->criteria.maxResults = "10";
  ASSERT_TRUE(unit.PerformQuery()) << unit.getfLastError();
  EXPECT_EQ(unit.getfResult().size(), 10u);

  struct Case {
    bool from, to;
    size_t matches;
  };
  host->criteria.patientName = "DATED^ONE";
  host->criteria.maxResults = "All";
  host->criteria.fromDate = "20240101";
  host->criteria.toDate = "20240131";
  // The dates stay filled in throughout, so only the check marks decide. From 20240101 keeps 0115
  // and 0201, up to 20240131 keeps 20231231 and 0115, both keep 0115 alone, and neither keeps all
  // three. The open case stands last because the sorting below needs all three records.
  for (const Case c :
       {Case{true, false, 2}, Case{false, true, 2}, Case{true, true, 1}, Case{false, false, 3}}) {
    unit.ClearResult();
    host->criteria.fromChecked = c.from;
    host->criteria.toChecked = c.to;
    ASSERT_TRUE(unit.PerformQuery()) << unit.getfLastError();
    EXPECT_EQ(unit.getfResult().size(), c.matches) << c.from << c.to;
  }
  // The empty description still makes a record; sorting twice reverses.
  unit.setfStudySortIndex(6);
  // Sort column and direction are static members of the client, so they outlast a single unit. The
  // first call puts the oldest date in front, the second call on the same column turns the order
  // round.
  ASSERT_EQ(unit.getfResult().size(), 3u);
  EXPECT_EQ(unit.getfResult()[0]->studyDate, "20231231");
  EXPECT_EQ(unit.getfResult()[0]->studyDescription, "");
  unit.setfStudySortIndex(6);
  EXPECT_EQ(unit.getfResult()[0]->studyDate, "20240201");
}

TEST_F(QRTest, EscapeEndsWithTheMatchesSoFar) {
  QRServer server(setup);
  server.Fill(Studies(20, "ESC^ONE", "1.2.826.0.1.3680043.80"));
  AddServer(1, "QRSCP", server.Port());
  DicomQRUnit unit(host.get(), init);
  ASSERT_TRUE(unit.InitiateQuery());
  int polls = 0;
  // True at the fifth poll only. Esc is polled before each response is read, so four matches are
  // in by then. The server may have sent more before it sees the cancel, hence a lower bound of 4
  // and an upper one of 20. Ending this way still counts as success.
  host->escape = [&] { return ++polls == 5; };
  ASSERT_TRUE(unit.PerformQuery()) << unit.getfLastError();
  EXPECT_GE(unit.getfResult().size(), 4u);
  EXPECT_LE(unit.getfResult().size(), 20u);
}

TEST_F(QRTest, RetrieveLogsExpectedCounts) {
  QRServer server(setup);
  AddServer(1, "QRSCP", server.Port());
  DicomQRUnit unit(host.get(), init);
  ASSERT_TRUE(unit.InitiateQuery());
  PatientStudyRecord study;
  study.studyInstanceUID = "1.2.826.0.1.3680043.99";
  study.retrieveAETitle = "QRSCP";
  // Joins expected series, expected images and status. Callers compare the first five characters
  // only, since the status behind them depends on how far the worker has come.
  auto row = [&](int job) {
    return Value(setup.database,
                 "SELECT \"NumSeries\" || '/' || \"NumImages\" || '/' || \"Status\" FROM \"QRLog\" WHERE "
                 "\"LogQRUID\" = ?",
                 {std::to_string(job)});
  };
  // dcmqrscp answers a move of an unknown study with success at once.
  ASSERT_TRUE(unit.RetrieveSelected(&study, -1)) << unit.getfLastError();
  const int first = LastJob();
  // A series index of -1 retrieves the whole study. No series has been queried yet, so 0 series
  // are logged and the image count is unknown, -1.
  EXPECT_EQ(row(first).substr(0, 5), "0/-1/");
  for (const char *n : {"10", "20", "30"}) {
    auto s = std::make_unique<SeriesRecord>();
    s->seriesInstanceUID = study.studyInstanceUID + "." + n;
    s->numberOfImages = n;
    study.series.push_back(std::move(s));
  }
  ASSERT_TRUE(unit.RetrieveSelected(&study, -1));
  // The whole study now expects 10 + 20 + 30 = 60 images in three series, whereas index 1 below
  // picks the second series alone with its 20.
  EXPECT_EQ(row(LastJob()).substr(0, 5), "3/60/");
  ASSERT_TRUE(unit.RetrieveSelected(&study, 1));
  EXPECT_EQ(row(LastJob()).substr(0, 5), "1/20/");
  // A series index without a listed series leaves no job.
  const int jobs = LastJob();
  // The study lists three series, so index 7 is out of range. The highest job id must stay the
  // same, which shows that the check comes before the job is logged.
  EXPECT_FALSE(unit.RetrieveSelected(&study, 7));
  EXPECT_EQ(LastJob(), jobs);
  EXPECT_TRUE(WaitForJob(unit, jobs));
  EXPECT_TRUE(WaitForJob(unit, first));
}

TEST_F(QRTest, RetrieveMovesIntoTheReceiverAndLoadsOnce) {
  // The service has to run before the retrieve starts, because the images go to it over
  // associations of their own and not to the client.
  receptor_test::Receptor receiver(setup);
  QRServer server(setup);
  ImageSpec spec;
  spec.patientName = "MOVE^ME";
  spec.patientID = "ID-MOVE";
  spec.studyUID = "1.2.826.0.1.3680043.81.1";
  spec.seriesUID = spec.studyUID + ".1";
  server.Fill(receptor_test::WriteSeries(setup.common + "files/move", 4, spec));
  AddServer(1, "QRSCP", server.Port());
  host->criteria.patientName = "MOVE^ME";
  host->criteria.loadWhenRetrieved = true;
  DicomQRUnit unit(host.get(), init);
  ASSERT_TRUE(unit.InitiateQuery());
  ASSERT_TRUE(unit.PerformQuery()) << unit.getfLastError();
  ASSERT_EQ(unit.getfResult().size(), 1u);
  ASSERT_TRUE(unit.QuerySeries(unit.getfResult()[0].get())) << unit.getfLastError();
  ASSERT_EQ(unit.getfResult()[0]->series.size(), 1u);
  ASSERT_TRUE(unit.RetrieveSelected(unit.getfResult()[0].get(), -1)) << unit.getfLastError();
  const int job = LastJob();
  ASSERT_TRUE(WaitForJob(unit, job));
  EXPECT_EQ(Status(job), "Finished");
  // One entry with this job's id: the load was asked for, and only once.
  EXPECT_EQ(host->loads, std::vector<int>{job});
  EXPECT_TRUE(host->messages.empty()) << host->messages.front().text;
  EXPECT_EQ(Value(setup.database, "SELECT COUNT(*) FROM \"ImageLevel\""), "4");
}

// A study retrieve's job is linked to the images it brought and counts them
// whatever comes first, the move's final response or the service's record
// of the last images: from an archive whose answers give no counts
// (dcmqrscp's own) and from one whose answers give them (filled in as its
// series answers would). The same study sent again later, unasked, adds
// nothing to the job.
TEST_F(QRTest, ARetrievesJobCountsTheImagesItBrought) {
  receptor_test::Receptor receiver(setup);
  QRServer server(setup);
  struct Case {
    std::string study;
    bool counted;
  };
  const Case cases[] = {{"1.2.826.0.1.3680043.84.1", false}, {"1.2.826.0.1.3680043.84.2", true}};
  // Images in series 1 and 2, 6 + 7 = 13 per study. The sizes differ so that a mix-up of the
  // series would show in the counts.
  const int perSeries[] = {6, 7};
  std::vector<std::string> files, first;
  for (const Case &c : cases)
    for (int s = 1; s <= 2; ++s) {
      ImageSpec spec;
      spec.patientName = "COUNT^ME";
      spec.patientID = "ID-COUNT";
      spec.studyUID = c.study;
      spec.seriesNumber = s;
      spec.seriesUID = c.study + "." + std::to_string(s);
      auto f = receptor_test::WriteSeries(setup.common + "files/" + spec.seriesUID, perSeries[s - 1], spec);
      files.insert(files.end(), f.begin(), f.end());
      // Keeps the files of the study without counts, which are sent once more at the end.
      if (!c.counted)
        first.insert(first.end(), f.begin(), f.end());
    }
  server.Fill(files);
  AddServer(1, "QRSCP", server.Port());
  host->criteria.patientName = "COUNT^ME";
  DicomQRUnit unit(host.get(), init);
  ASSERT_TRUE(unit.InitiateQuery());
  ASSERT_TRUE(unit.PerformQuery()) << unit.getfLastError();
  ASSERT_EQ(unit.getfResult().size(), 2u);
  // Gives status, expected images, received images and received series, so a complete job reads
  // "Finished 13 13 2".
  auto job = [&](int id) {
    return Value(setup.database,
                 "SELECT \"Status\" || ' ' || \"NumImages\" || ' ' || \"RecImages\" || ' ' || \"RecSeries\" "
                 "FROM \"QRLog\" WHERE \"LogQRUID\" = ?",
                 {std::to_string(id)});
  };
  std::vector<std::pair<int, std::string>> jobs;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.study);
    PatientStudyRecord *study = nullptr;
    for (auto &r : unit.getfResult())
      if (r->studyInstanceUID == c.study)
        study = r.get();
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(unit.QuerySeries(study)) << unit.getfLastError();
    ASSERT_EQ(study->series.size(), 2u);
    for (auto &series : study->series) {
      EXPECT_EQ(series->numberOfImages, "");
      // Indexed by series number, since the server's order of the series is not to be relied on:
      // series 2 takes perSeries[1], which is 7. The other study keeps its empty counts, and its
      // 13 has to come from the completed sub-operations in the final response.
      if (c.counted)
        series->numberOfImages = std::to_string(perSeries[std::stoi(series->seriesNumber) - 1]);
    }
    ASSERT_TRUE(unit.RetrieveSelected(study, -1)) << unit.getfLastError();
    const int id = LastJob();
    ASSERT_TRUE(WaitForJob(unit, id));
    // The service may record the last images after the final response.
    const auto end = steady_clock::now() + seconds(15);
    while (job(id) != "Finished 13 13 2" && steady_clock::now() < end)
      std::this_thread::sleep_for(milliseconds(50));
    // Compared again after the loop, so that a time-out fails the test and prints the row as it
    // stood.
    EXPECT_EQ(job(id), "Finished 13 13 2");
    // The job must point to the StudiesLog row of its own study, whose info names the server the
    // images were retrieved from.
    EXPECT_EQ(
        Value(setup.database,
              "SELECT st.\"StuInsUID\" || ' ' || st.\"info\" FROM \"StudiesLog\" st JOIN \"QRLog\" q ON "
              "q.\"LogStUID\" = st.\"LogStUID\" WHERE q.\"LogQRUID\" = ?",
              {std::to_string(id)}),
        c.study + " Retrieved from: QRSCP");
    jobs.push_back({id, job(id)});
  }
  EXPECT_TRUE(host->messages.empty()) << host->messages.front().text;
  // A scanner sends the first study again.
  std::vector<std::string> args = {
      receptor_test::Tool("storescu"), "-aet", "SCANNER", "-aec", setup.aeTitle, "127.0.0.1",
      std::to_string(setup.dicomPort)};
  args.insert(args.end(), first.begin(), first.end());
  receptor_test::Process store(args);
  ASSERT_EQ(store.Wait(), 0) << store.Output();
  const auto end = steady_clock::now() + seconds(15);
  auto again = [&] {
    return Value(
        setup.database,
        "SELECT COUNT(*) FROM \"ImageLog\" i JOIN \"SeriesLog\" s ON s.\"LogSeUID\" = i.\"LogSeUID\" "
        "JOIN \"StudiesLog\" st ON st.\"LogStUID\" = s.\"LogStUID\" WHERE st.\"info\" = 'SCANNER'");
  };
  // All 13 images of the second sending have to be recorded before the jobs are compared; an
  // earlier look could miss a wrong count that comes with the last image.
  while (again() != "13" && steady_clock::now() < end)
    std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(again(), "13");
  for (const auto &[id, row] : jobs)
    EXPECT_EQ(job(id), row);
}

TEST_F(QRTest, UnknownDestinationFailsTheJob) {
  // The false leaves the server without an entry for the local AE title, so it refuses the move
  // destination.
  QRServer server(setup, {}, false);
  server.Fill(Studies(1, "NODEST^ONE", "1.2.826.0.1.3680043.82"));
  AddServer(1, "QRSCP", server.Port());
  host->criteria.patientName = "NODEST^ONE";
  // Switched on so that the empty list of loads at the end means something: a failed job must not
  // load.
  host->criteria.loadWhenRetrieved = true;
  DicomQRUnit unit(host.get(), init);
  ASSERT_TRUE(unit.InitiateQuery());
  ASSERT_TRUE(unit.PerformQuery());
  ASSERT_EQ(unit.getfResult().size(), 1u);
  ASSERT_TRUE(unit.RetrieveSelected(unit.getfResult()[0].get(), -1));
  const int job = LastJob();
  ASSERT_TRUE(WaitForJob(unit, job));
  EXPECT_EQ(Status(job), "Failed");
  ASSERT_EQ(host->messages.size(), 1u);
  EXPECT_EQ(host->messages[0].caption, "ERROR");
  EXPECT_EQ(host->messages[0].text, "Retrieve from QRSCP failed.\nLocal AE Title unknown to server.");
  EXPECT_TRUE(host->loads.empty());
}

TEST_F(QRTest, JobIdComesFromItsOwnInsert) {
  QRServer server(setup);
  AddServer(1, "QRSCP", server.Port());
  DicomQRUnit unit(host.get(), init);
  ASSERT_TRUE(unit.InitiateQuery());
  PatientStudyRecord study;
  study.studyInstanceUID = "1.2.826.0.1.3680043.83";
  study.retrieveAETitle = "QRSCP";
  ASSERT_TRUE(unit.RetrieveSelected(&study, -1));
  // Read before the foreign row is added. The job is still listed, as its worker cannot finish
  // without the calls that WaitForJob serves later.
  const auto jobs = unit.RunningJobs();
  ASSERT_EQ(jobs.size(), 1u);
  // Another workstation's row right after ours must not take our status.
  {
    auto lease = DicomDatabase::Acquire(setup.database);
    plat::TIBTransaction tr(lease->Database());
    tr.StartTransaction();
    plat::TIBQuery q(lease->Database(), tr);
    // Selecting from Log borrows an existing LogUID for the new row. Its id is higher than that of
    // our job, so a client that updated the newest row would change this one.
    q.SetSQL(
        "INSERT INTO \"QRLog\" (\"StuInsUID\", \"RemoteUID\", \"LogUID\", \"NumSeries\", \"NumImages\", "
        "\"Start_datetime\", \"Status\") SELECT 'other', 1, \"LogUID\", 0, -1, 'x', 'Pending' FROM \"Log\" "
        "ROWS 1");
    q.ExecSQL();
    tr.Commit();
  }
  ASSERT_TRUE(WaitForJob(unit, jobs[0]));
  EXPECT_EQ(Status(jobs[0]), "Finished");
  EXPECT_EQ(Value(setup.database, "SELECT \"Status\" FROM \"QRLog\" WHERE \"StuInsUID\" = 'other'"),
            "Pending");
}

TEST_F(QRTest, OddFindResponses) {
  OddPeer peer;
  AddServer(1, "PEER", peer.Port());
  host->server = "PEER";
  DicomQRUnit unit(host.get(), init);
  ASSERT_TRUE(unit.InitiateQuery()) << unit.getfLastError();
  ASSERT_EQ(unit.getfQRModel(), 1);
  // A failure as the final status, sent after three ordinary matches. The query reports the
  // failure, yet the matches read before it stay in the result.
  peer.findFinal = 0xA700;
  EXPECT_FALSE(unit.PerformQuery());
  EXPECT_EQ(unit.getfLastError(), "Encountered an unknow response message from the server.");
  ASSERT_EQ(unit.getfResult().size(), 3u);
  // The peer sent no Retrieve AE Title, so the client filled in the title of the server it had
  // queried.
  EXPECT_EQ(unit.getfResult()[0]->retrieveAETitle, "PEER");
  EXPECT_EQ(unit.getfResult()[0]->studyDescription, "");
  unit.ClearResult();
  peer.findMatches = 25;
  // After the tenth match the peer waits up to 2 s for the cancel that the limit of 10 calls for.
  // Without this wait it could send all 25 before the cancel arrives, and cancelSeen would depend
  // on timing.
  peer.cancelExpectedAfter = 10;
  host->criteria.maxResults = "10";
  EXPECT_TRUE(unit.PerformQuery()) << unit.getfLastError();
  EXPECT_TRUE(peer.cancelSeen);
  EXPECT_EQ(unit.getfResult().size(), 10u);
}

// A request that fails after its job was logged ends the job "Failed": a
// job left "Pending" would take the next retrieve of the study.
TEST_F(QRTest, SendFailureAfterLoggingFailsTheJob) {
  OddPeer peer(false); // no move service
  AddServer(1, "PEER", peer.Port());
  host->server = "PEER";
  DicomQRUnit unit(host.get(), init);
  ASSERT_TRUE(unit.InitiateQuery()) << unit.getfLastError();
  PatientStudyRecord study;
  study.studyInstanceUID = "1.2.826.0.1.3680043.92";
  study.retrieveAETitle = "PEER";
  EXPECT_FALSE(unit.RetrieveSelected(&study, -1));
  // rfind with position 0 tests for a prefix only, as the toolkit's own error text follows the
  // line break.
  EXPECT_EQ(unit.getfLastError().rfind("Failed to send move message to PEER.\n", 0), 0u)
      << unit.getfLastError();
  // No worker may be left behind for a request that was never sent.
  EXPECT_TRUE(unit.RunningJobs().empty());
  EXPECT_EQ(Status(LastJob()), "Failed");
}

// Starts each test with one retrieve that the peer keeps pending, so that cancel, delete and
// destruction all meet a worker that is still waiting. Loading is switched on to show that none of
// these ways of ending triggers it where loads are checked.
class PendingMoveTest : public QRTest {
protected:
  void SetUp() override {
    QRTest::SetUp();
    AddServer(1, "PEER", peer.Port());
    host->server = "PEER";
    host->criteria.loadWhenRetrieved = true;
    unit = std::make_unique<DicomQRUnit>(host.get(), init);
    ASSERT_TRUE(unit->InitiateQuery()) << unit->getfLastError();
    study.studyInstanceUID = "1.2.826.0.1.3680043.91";
    study.retrieveAETitle = "PEER";
    ASSERT_TRUE(unit->RetrieveSelected(&study, -1)) << unit->getfLastError();
    job = unit->RunningJobs().at(0);
    // Gives the move up to 300 ms to reach the peer and send its first pending responses before
    // the test interferes.
    unit->ServeHandOvers(300);
  }
  OddPeer peer;
  // Declared after the peer and so destroyed before it: the client lets go of its association
  // while the peer still runs.
  std::unique_ptr<DicomQRUnit> unit;
  PatientStudyRecord study;
  int job = -1;
};

TEST_F(PendingMoveTest, CancelEndsCanceledWithoutDialogOrLoad) {
  const auto start = steady_clock::now();
  // Only asks for the cancel. The job ends once the peer has answered and WaitForJob has served
  // the worker's last calls.
  unit->CancelMoveRQ(job);
  ASSERT_TRUE(WaitForJob(*unit, job, 5000));
  EXPECT_LT(steady_clock::now() - start, milliseconds(2500));
  EXPECT_TRUE(peer.cancelSeen);
  // The canceled status is a result of its own, neither "Failed" with an error box nor "Finished"
  // with a load.
  EXPECT_EQ(Status(job), "Canceled");
  EXPECT_TRUE(host->messages.empty());
  EXPECT_TRUE(host->loads.empty());
  unit->CancelMoveRQ(job); // no worker any more
  ASSERT_EQ(host->messages.size(), 1u);
  EXPECT_EQ(host->messages[0].text, "The requesting association to the server is unavailable.");
}

TEST_F(PendingMoveTest, DeleteRemovesTheRowAndStillCancels) {
  unit->DeleteMove(job);
  // The row must be gone at once, before the worker has ended, so what the worker reports later
  // finds no row to update.
  EXPECT_EQ(
      Value(setup.database, "SELECT COUNT(*) FROM \"QRLog\" WHERE \"LogQRUID\" = ?", {std::to_string(job)}),
      "0");
  ASSERT_TRUE(WaitForJob(*unit, job, 5000));
  EXPECT_TRUE(peer.cancelSeen);
  EXPECT_TRUE(host->messages.empty());
}

TEST_F(PendingMoveTest, DestroyingTheClientStopsTheWorker) {
  const auto start = steady_clock::now();
  // Nobody serves the hand-overs from here on. The destructor has to release a worker that waits
  // in one and then join it; if it did not, this line would hang.
  unit.reset();
  EXPECT_LT(steady_clock::now() - start, milliseconds(2500));
  const auto end = steady_clock::now() + seconds(5);
  // The peer notices the lost association only at its next send or check, so moveEnded may follow
  // a little after the client is gone.
  while (!peer.moveEnded && steady_clock::now() < end)
    std::this_thread::sleep_for(milliseconds(20));
  EXPECT_TRUE(peer.moveEnded); // its association went away
  EXPECT_FALSE(peer.cancelSeen);
  // Destruction drops the association without a C-CANCEL and without running the worker's
  // finishing call, so the row keeps the status it was logged with.
  EXPECT_EQ(Status(job), "Pending");
}

} // namespace
