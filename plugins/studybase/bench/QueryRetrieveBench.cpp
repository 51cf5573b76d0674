// A patient-root query over 200 patients (one patient C-FIND, then a study
// C-FIND per patient on the same association) by the query client, beside
// DCMTK's DcmSCU sending the same 201 C-FINDs to the same dcmqrscp. The
// server's work dominates both; memory: only the result records are kept,
// so the resident size stays flat over repeated queries.
//
// A 1,000-image C-MOVE from dcmqrscp into the receiving service (parse,
// write, insert, commit), beside movescu storing the same move with -od;
// both on tmpfs, database included.
#include "benchsupport/RatioReporter.h"
#include "platform/db/IBQuery.h"
#include "platform/dicomtk/DicomNetwork.h"
#include "plugins/studybase/queryretrieve/DicomQRUnit.h"
#include "plugins/studybase/queryretrieve/tests/QRServer.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "studydb/DicomDatabase.h"
#include "tagkit/InitUnit.h"

#include <dcmtk/dcmnet/scu.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace std::chrono;

namespace {

// Every patient gets one study, so this is also the record count BM_QueryClient demands and the
// study count BM_DcmSCU demands; one patient C-FIND plus 200 study C-FINDs make the 201.
constexpr int kPatients = 200;

// Stands in for the user interface behind DicomQRUnit: criteria are set directly on the public
// member, and messages go to stderr.
class Host : public DicomQRHost {
public:
  explicit Host(const std::string &db) : lease(studydb::DicomDatabase::Acquire(db)) {}
  const QRCriteria &Criteria() override { return criteria; }
  // Title and uid must match the RemoteEntities row that World and MoveWorld insert, since that
  // row holds the node and port of the server.
  bool SelectedServer(std::string &title, int &uid) override {
    title = "QRSCP";
    uid = 1;
    return true;
  }
  plat::TIBDatabase &Database() override { return lease->Database(); }
  void ShowMessage(const std::string &, const std::string &text, Icon) override {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  QRCriteria criteria;
  studydb::DicomDatabase::Lease lease;
};

// Members are destroyed in reverse order of declaration, so the unit goes before the host it
// points to, and the server before the setup it was built from.
struct World {
  World() {
    // Set before the server starts, because a child process inherits the environment as it is at
    // its launch.
    setenv("TCP_NODELAY", "1", 1);
    // Append mode keeps what the file already holds. The temporary stream closes at the end of the
    // statement, so the section is on disk before Init and the unit run.
    std::ofstream(setup.common + "Config/merge.ini", std::ios::app)
        << "[Query_SCU_Service_List]\nServices = PATIENT_ROOT_QR_FIND, PATIENT_ROOT_QR_MOVE\n";
    server = std::make_unique<qr_test::QRServer>(setup, std::vector<std::string>{"-QS"});
    std::vector<std::string> files;
    // One single-image series per patient: p = 0 gives BENCH^0, ID B0 and a study UID ending in
    // .1, and p = 199 gives BENCH^199, B199 and .200. Distinct study UIDs keep the expected count
    // at 200.
    for (int p = 0; p < kPatients; ++p) {
      receptor_test::ImageSpec s;
      s.patientName = "BENCH^" + std::to_string(p);
      s.patientID = "B" + std::to_string(p);
      s.studyUID = "1.2.826.0.1.3680043.95." + std::to_string(p + 1);
      s.seriesUID = s.studyUID + ".1";
      auto f = receptor_test::WriteSeries(setup.common + "files/" + std::to_string(p), 1, s);
      files.insert(files.end(), f.begin(), f.end());
    }
    server->Fill(files);
    {
      auto lease = studydb::DicomDatabase::Acquire(setup.database);
      plat::TIBTransaction tr(lease->Database());
      tr.StartTransaction();
      plat::TIBQuery q(lease->Database(), tr);
      q.SetSQL("INSERT INTO \"RemoteEntities\" (\"uid\", \"name\", \"querySCPTitle\", \"queryNode\", "
               "\"queryPort\") "
               "VALUES (1, 'Q', 'QRSCP', '127.0.0.1', ?)");
      // The port is bound at run time because it is known only once the server object exists.
      q.SetInteger(0, server->Port());
      q.ExecSQL();
      tr.Commit();
    }
    init = InitUnit::GetInstance(nullptr);
    init->Init();
    host = std::make_unique<Host>(setup.database);
    // The pattern brings its own star, the same text BM_DcmSCU sends, so both sides ask for the
    // same patients.
    host->criteria.patientName = "BENCH^*";
    host->criteria.appendWildcard = false;
    unit = std::make_unique<DicomQRUnit>(host.get(), init);
    // Negotiation runs here, during set-up, and not in the timed loop of BM_QueryClient.
    if (!unit->InitiateQuery())
      std::fprintf(stderr, "negotiation failed: %s\n", unit->getfLastError().c_str());
  }
  receptor_test::ServiceSetup setup;
  std::unique_ptr<qr_test::QRServer> server;
  InitUnit *init = nullptr;
  std::unique_ptr<Host> host;
  std::unique_ptr<DicomQRUnit> unit;
};

// Built on the first call and then shared by both query benchmarks and their repetitions. They
// call it ahead of their loops, so filling the server is not timed.
World &W() {
  static World w;
  return w;
}

unsigned long Rss() {
  unsigned long bytes = 0;
  plat::MC_Report_Memory(&bytes);
  return bytes;
}

// Checks the record count on each pass and reports memory growth between the first pass and the
// end.
void BM_QueryClient(benchmark::State &state) {
  World &w = W();
  unsigned long first = 0;
  for (auto _ : state) {
    // The check below wants exactly 200 records from this pass, so those of the pass before are
    // dropped first.
    w.unit->ClearResult();
    if (!w.unit->PerformQuery() || w.unit->getfResult().size() != kPatients)
      state.SkipWithError(w.unit->getfLastError().c_str());
    // Sampled after the first query, so one-time allocations of that query do not count as growth.
    if (!first)
      first = Rss();
  }
  // Readings are unsigned, so the smaller one is subtracted to avoid wrapping when memory shrank.
  // From 52,428,800 to 53,477,376 bytes the counter shows 1024.
  state.counters["rss_growth_kb"] = double(Rss() - std::min(first, Rss())) / 1024.0;
}
// Wall-clock time is used because much of the work happens in the server, which this process's CPU
// time would leave out.
BENCHMARK(BM_QueryClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The baseline opens, uses and releases one association per iteration, all inside the timed part.
void BM_DcmSCU(benchmark::State &state) {
  World &w = W();
  for (auto _ : state) {
    DcmSCU scu;
    scu.setAETitle("VELM_RCV");
    scu.setPeerAETitle("QRSCP");
    scu.setPeerHostName("127.0.0.1");
    scu.setPeerPort(Uint16(w.server->Port()));
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    scu.addPresentationContext(UID_FINDPatientRootQueryRetrieveInformationModel, syntaxes);
    if (scu.initNetwork().bad() || scu.negotiateAssociation().bad()) {
      state.SkipWithError("association");
      break;
    }
    const T_ASC_PresentationContextID pres =
        scu.findPresentationContextID(UID_FINDPatientRootQueryRetrieveInformationModel, "");
    OFList<QRResponse *> patients;
    DcmDataset q;
    q.putAndInsertString(DCM_QueryRetrieveLevel, "PATIENT");
    q.putAndInsertString(DCM_PatientName, "BENCH^*");
    q.putAndInsertString(DCM_PatientID, "");
    q.putAndInsertString(DCM_PatientBirthDate, "");
    q.putAndInsertString(DCM_PatientSex, "");
    scu.sendFINDRequest(pres, &q, &patients);
    size_t studies = 0;
    // The list can hold a final status response that carries no data set; such entries are passed
    // over.
    for (QRResponse *r : patients) {
      OFString id;
      if (!r->m_dataset || r->m_dataset->findAndGetOFString(DCM_PatientID, id).bad())
        continue;
      DcmDataset s;
      s.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
      s.putAndInsertString(DCM_PatientID, id.c_str());
      for (const DcmTagKey &k : {DCM_StudyDate, DCM_StudyTime, DCM_AccessionNumber, DCM_StudyID,
                                 DCM_StudyInstanceUID, DCM_StudyDescription})
        s.putAndInsertString(k, "");
      OFList<QRResponse *> found;
      scu.sendFINDRequest(pres, &s, &found);
      for (QRResponse *f : found) {
        if (f->m_dataset)
          ++studies;
        // The caller owns the responses, so each is deleted whether or not it was counted.
        delete f;
      }
    }
    for (QRResponse *r : patients)
      delete r;
    scu.releaseAssociation();
    // The results of the C-FIND calls are not looked at one by one; a failed or short query shows
    // up here as a count other than 200.
    if (studies != kPatients)
      state.SkipWithError("study count");
  }
}
BENCHMARK(BM_DcmSCU)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// Must stay a multiple of 10, as MoveWorld splits it over ten series: 1000 gives 100 each, while
// 1005 would still write 1000 and miss the count check.
constexpr int kMoveImages = 1000;
const char *const kMoveStudy = "1.2.826.0.1.3680043.97.1";

// The receiver and a dcmqrscp that knows it and movescu, on tmpfs.
struct MoveWorld {
  MoveWorld() {
    setenv("TCP_NODELAY", "1", 1);
    root = "/dev/shm/velm-qr-bench-" + std::to_string(::getpid());
    const char *before = std::getenv("VELM_TEST_TMP");
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    saved = before ? before : "";
    setenv("VELM_TEST_TMP", root.c_str(), 1);
    setup = std::make_unique<receptor_test::ServiceSetup>();
    std::ofstream(setup->common + "Config/merge.ini", std::ios::app)
        << "[Query_SCU_Service_List]\nServices = STUDY_ROOT_QR_FIND, STUDY_ROOT_QR_MOVE\n";
    receiver = std::make_unique<receptor_test::Receptor>(*setup);
    // Chosen before the server is built, because the server's peer list must already name the port
    // on which movescu will listen.
    moveScuPort = receptor_test::FreePort();
    server = std::make_unique<qr_test::QRServer>(
        *setup, std::vector<std::string>{}, true, "QRSCP",
        std::vector<std::pair<std::string, int>>{{"MOVESCU", moveScuPort}});
    receptor_test::ImageSpec s;
    s.patientName = "MOVE^BENCH";
    s.patientID = "MB1";
    s.studyUID = kMoveStudy;
    std::vector<std::string> files;
    // All ten series share one study UID, so a single study-level move fetches everything. Series
    // 0 gets number 1 and a UID ending in .1, series 9 gets 10 and .10.
    for (int series = 0; series < 10; ++series) {
      s.seriesNumber = series + 1;
      s.seriesUID = s.studyUID + std::string(".") + std::to_string(series + 1);
      auto f =
          receptor_test::WriteSeries(setup->common + "files/" + std::to_string(series), kMoveImages / 10, s);
      files.insert(files.end(), f.begin(), f.end());
    }
    server->Fill(files);
    auto lease = studydb::DicomDatabase::Acquire(setup->database);
    {
      plat::TIBTransaction tr(lease->Database());
      tr.StartTransaction();
      plat::TIBQuery q(lease->Database(), tr);
      q.SetSQL("INSERT INTO \"RemoteEntities\" (\"uid\", \"name\", \"querySCPTitle\", \"queryNode\", "
               "\"queryPort\") VALUES (1, 'Q', 'QRSCP', '127.0.0.1', ?)");
      q.SetInteger(0, server->Port());
      q.ExecSQL();
      tr.Commit();
    }
    init = InitUnit::GetInstance(nullptr);
    init->Init();
    host = std::make_unique<Host>(setup->database);
    unit = std::make_unique<DicomQRUnit>(host.get(), init);
    if (!unit->InitiateQuery())
      std::fprintf(stderr, "negotiation failed: %s\n", unit->getfLastError().c_str());
  }
  // The unit goes first because it uses the host; server and receiver are gone before their
  // directory is removed. The environment variable is then put back for whatever runs next.
  ~MoveWorld() {
    unit.reset();
    host.reset();
    server.reset();
    receiver.reset();
    std::filesystem::remove_all(root);
    if (saved.empty())
      unsetenv("VELM_TEST_TMP");
    else
      setenv("VELM_TEST_TMP", saved.c_str(), 1);
  }
  std::string root, saved;
  std::unique_ptr<receptor_test::ServiceSetup> setup;
  std::unique_ptr<receptor_test::Receptor> receiver;
  int moveScuPort = 0;
  std::unique_ptr<qr_test::QRServer> server;
  InitUnit *init = nullptr;
  std::unique_ptr<Host> host;
  std::unique_ptr<DicomQRUnit> unit;
};

// Has a MoveWorld of its own, so the receiver starts with an empty database and the final count
// covers this move alone.
void BM_RetrieveIntoReceiver(benchmark::State &state) {
  MoveWorld w;
  PatientStudyRecord study;
  study.studyInstanceUID = kMoveStudy;
  study.patientID = "MB1";
  study.retrieveAETitle = "QRSCP";
  for (auto _ : state) {
    const auto start = steady_clock::now();
    if (!w.unit->RetrieveSelected(&study, -1)) {
      state.SkipWithError(w.unit->getfLastError().c_str());
      break;
    }
    // A successful RetrieveSelected only starts the job. The loop serves hand-overs until no job
    // is left, and the clock stops after that.
    while (!w.unit->RunningJobs().empty())
      w.unit->ServeHandOvers(5);
    state.SetIterationTime(duration<double>(steady_clock::now() - start).count());
  }
  const std::string stored = studybase_test::Value(w.setup->database, "SELECT COUNT(*) FROM \"ImageLevel\"");
  if (stored != std::to_string(kMoveImages))
    state.SkipWithError(("images in the database: " + stored).c_str());
}
// One iteration only: a second would send images the database already holds and time different
// work.
BENCHMARK(BM_RetrieveIntoReceiver)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MoveSCU(benchmark::State &state) {
  MoveWorld w;
  const std::string out = w.root + "/movescu";
  for (auto _ : state) {
    // Clearing the folder stays outside the timed span; starting and ending the movescu process
    // falls inside it.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const auto start = steady_clock::now();
    // The server sends to the address it has registered for MOVESCU, so the -aem title and the
    // --port value must match the peer entry made in MoveWorld.
    receptor_test::Process p({receptor_test::Tool("movescu"), "-S", "-aet", "MOVESCU", "-aec", "QRSCP",
                              "-aem", "MOVESCU", "--port", std::to_string(w.moveScuPort), "-od", out, "-k",
                              "QueryRetrieveLevel=STUDY", "-k", std::string("StudyInstanceUID=") + kMoveStudy,
                              "127.0.0.1", std::to_string(w.server->Port())});
    const int code = p.Wait();
    state.SetIterationTime(duration<double>(steady_clock::now() - start).count());
    if (code != 0)
      state.SkipWithError(p.Output().c_str());
  }
}
BENCHMARK(BM_MoveSCU)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  setenv("TCP_NODELAY", "1", 1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Patient-root query of 200 patients (201 C-FINDs on one association)");
  rep.PrintRatio("query client against DcmSCU", "BM_QueryClient", "BM_DcmSCU", "goal: within 1.1");
  rep.PrintTitle("1,000-image C-MOVE from dcmqrscp, both on tmpfs");
  // Here the receiver is the divisor, so larger is better for it: 8 s for movescu against 10 s for
  // the receiver gives 0.8. In the query ratio above the client comes first, so smaller is better.
  rep.PrintRatio("movescu -od / the receiver (parse, write, insert, commit)", "BM_MoveSCU",
                 "BM_RetrieveIntoReceiver", "goal: at least 0.8");
  return 0;
}
