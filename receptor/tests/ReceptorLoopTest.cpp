// The service object in this process with a recording job log and send
// threads that only note what they were given: the main loop's scheduling,
// its restarts, and the command protocol against the log's calls.
#include "platform/rtl/Exception.h"
#include "receptor/TVelm_Receptor.h"
#include "receptor/associations/ListeningThread.h"
#include "receptor/associations/StoreCommit.h"
#include "receptor/associations/TSaveInsertThread.h"
#include "receptor/commands/TSocketHandler.h"
#include "receptor/forwarding/TSendToDBThread.h"
#include "receptor/insert/ReceptorDBInsertModule.h"
#include "receptor/joblog/TLogDBModule.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ReceptorFilesFolders.h"
#include "receptor/service/ReceptorServiceAttrib.h"
#include "receptor/service/ServiceClock.h"
#include "receptor/tests/InsertFixture.h"
#include "receptor/tests/Scratch.h"
#include "receptor/tests/ServiceTestSupport.h"
#include "studydb/TDBInsertModule.h"
#include "studydb/tests/StudyDbTestEnv.h"
#include "tagkit/InitUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace receptor_test;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// Times are in days, so a second is 1/86400. The first image number also identifies the job, in
// the log's clean-up and in the list of sent jobs.
struct JobSpec {
  int priority;
  double start, finish;
  std::vector<int> images;
};

// Stands in for the job log's database. The service's threads and the test both reach it, so the
// lists are read and changed under the lock. A send changes nothing here: a job is offered again
// with the same times at each pass until a status is booked for its first image.
class RecordingJobLog : public ServiceJobLog {
public:
  void resetSending(bool) override {}
  // Builds new Transfer objects from the specs at each call, in the order of the list and without
  // sorting, so a test decides which job is the head. A job without images gets -1 in place of its
  // first image.
  void GetPriorityList(TransferQueue &queue) override {
    std::lock_guard<std::mutex> g(lock);
    for (const JobSpec &j : jobs)
      queue.push_back(std::make_unique<Transfer>(j.priority, j.start, j.finish, j.images,
                                                 j.images.empty() ? -1 : j.images.front()));
  }
  // The waiting design pushes, one per call.
  bool GetNextPush(int &design, int &session) override {
    std::lock_guard<std::mutex> g(lock);
    if (pushes.empty())
      return false;
    design = pushes.front();
    session = -1;
    pushes.pop_front();
    return true;
  }
  void UpdateStartDate(unsigned, const std::string &) override {}
  // Called once per image. For a job with images 11 and 12, the call for 11 removes the job and
  // the call for 12 finds none to remove, yet both are noted.
  void UpdateImageStatus(int id, int status, const std::string &info) override {
    std::lock_guard<std::mutex> g(lock);
    statuses.push_back({id, status, info});
    // An aborted job no longer waits.
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                              [&](const JobSpec &j) { return !j.images.empty() && j.images.front() == id; }),
               jobs.end());
  }
  int AddReceivedToLog(const std::string &, const std::string &, int id) override { return id; }
  void ReceiveFinished() override {}
  void CleanImageFrameTable() override {}
  bool AddJobToLog(const std::vector<std::string> &images, int remote, int priority,
                   const std::string &user) override {
    std::lock_guard<std::mutex> g(lock);
    // Notes the number of images and not their UIDs: one image for remote 4 at priority 2 from
    // alice becomes "AddJobToLog 1 4 2 alice".
    calls.push_back("AddJobToLog " + std::to_string(images.size()) + " " + std::to_string(remote) + " " +
                    std::to_string(priority) + " " + user);
    return true;
  }
  int AddDesign(const std::string &path, const std::string &type) override {
    std::lock_guard<std::mutex> g(lock);
    calls.push_back("AddDesign " + path + " " + type);
    return 1;
  }
  int AddSession(const std::string &path) override {
    std::lock_guard<std::mutex> g(lock);
    calls.push_back("AddSession " + path);
    // The fixed numbers here and in AddSessionToLog differ so that a test can follow them: 7 must
    // come back as the session and 9 as the log id of the files.
    return 7;
  }
  int AddSessionToLog(int session, const std::string &remote) override {
    std::lock_guard<std::mutex> g(lock);
    calls.push_back("AddSessionToLog " + std::to_string(session) + " " + remote);
    return 9;
  }
  void AddFilesToLog(int logId, const std::string &path) override {
    std::lock_guard<std::mutex> g(lock);
    calls.push_back("AddFilesToLog " + std::to_string(logId) + " " + path);
  }
  std::vector<std::string> RemoteNodes() override { return {"127.0.0.3"}; }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> g(lock);
    return calls;
  }
  struct Status {
    int id, status;
    std::string info;
  };
  // Public because tests hold it themselves while they look at statuses or add jobs. It is not
  // recursive: a test that holds it must not call Calls(), and must let it go before it waits for
  // the loop.
  std::mutex lock;
  std::deque<int> pushes;
  std::vector<JobSpec> jobs;
  std::vector<Status> statuses;
  std::vector<std::string> calls;
};

// Notes each send and ends it at once.
class RecordingWorkers : public ServiceWorkerFactory {
public:
  // The handle has nothing to stop. A held push is therefore not ended by Terminate, only by
  // Release.
  struct Done : ServiceWorker {
    void Terminate() override {}
  };
  std::shared_ptr<ServiceWorker> StartSend(std::unique_ptr<Transfer> job,
                                           std::function<void(bool)> ended) override {
    {
      // The inner block frees the lock before ended runs. That callback belongs to the service,
      // and if it led to another send or push here, a lock still held would block the thread for
      // good.
      std::lock_guard<std::mutex> g(lock);
      sent.push_back(job->getPriority());
      sentJobs.push_back(job->getImageUID(0));
      // Keeps how often the listener had been started when the send began, which lets a test prove
      // the order of restart and send. It is 0 when no service was set.
      listenersAtSend.push_back(service ? service->ListenerStarts() : 0);
    }
    // The end is reported before the handle is returned, so the caller hears of it while still
    // inside StartSend.
    ended(false);
    return std::make_shared<Done>();
  }
  // Ends at once, or, holding pushes, when Release says.
  std::shared_ptr<ServiceWorker> StartPush(int design, int, std::function<void(bool)> ended) override {
    // A unique_lock, since the branch that ends at once must unlock before it calls ended, while
    // the other branch stores the callback under the lock.
    std::unique_lock<std::mutex> g(lock);
    pushed.push_back(design);
    if (!holdPushes) {
      g.unlock();
      ended(false);
    } else {
      held.push_back(std::move(ended));
    }
    return std::make_shared<Done>();
  }
  size_t Pushes() {
    std::lock_guard<std::mutex> g(lock);
    return pushed.size();
  }
  // The index is the position among the held pushes, counted from 0. The callback is moved out but
  // its place stays, so later indexes do not shift; release each index once. An index not yet held
  // makes at() throw.
  void Release(size_t i) {
    std::function<void(bool)> ended;
    {
      std::lock_guard<std::mutex> g(lock);
      ended = std::move(held.at(i));
    }
    ended(true);
  }
  size_t Sent() {
    std::lock_guard<std::mutex> g(lock);
    return sent.size();
  }
  std::mutex lock;
  std::vector<int> sent;
  // The first image of each job sent.
  std::vector<int> sentJobs;
  std::vector<int> pushed;
  // To be set before Start(), since the loop may ask for pushes in its first pass.
  bool holdPushes = false;
  std::vector<std::function<void(bool)>> held;
  std::vector<int> listenersAtSend;
  TVelm_Receptor *service = nullptr;
};

// Waits until done() holds; the limit is only reached by a failing case, and
// a loaded machine may take several times the usual seconds for a pass.
template <class F> bool Eventually(F done, int ms = 30000) {
  // The condition is tested before the clock, so it is tried at least once, and once more after
  // the last sleep. A lock that the condition takes inside itself is free again during the sleep,
  // which lets the service go on.
  const auto end = steady_clock::now() + milliseconds(ms);
  while (!done()) {
    if (steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// The service running its main loop on a thread of this process.
class ServiceLoop : public ::testing::Test {
protected:
  // The directory and both ports must be there before the settings are written, and the settings
  // before they are loaded. The settings object is shared by the whole process, so without the
  // load a test would run with the values of the one before.
  void SetUp() override {
    common = NewCommonDir();
    dicomPort = FreePort();
    commandPort = FreePort();
    WriteSettings("VELM_LOOP");
    ReceptorServiceAttrib::GetInstance()->LoadFromFile();
    LogUnit::LogLevel = 2;
    LogUnit::BasePath = "";
    // The sink may be called from any thread of the service, hence its own lock. It captures the
    // fixture, so TearDown has to take it away again.
    LogUnit::SetEventSink([this](int, uint16_t, uint32_t id, const std::string &) {
      std::lock_guard<std::mutex> g(eventsLock);
      events.push_back(id);
    });
    workers.service = nullptr;
  }
  // Tests fill the job log before this call if the first pass is to see the jobs. ServiceStart
  // runs on the test's thread and must leave exit code 0 before the loop gets its own thread; the
  // wait then makes sure that later counts of listener starts begin at 1.
  void Start() {
    service = std::make_unique<TVelm_Receptor>(jobLog, workers);
    workers.service = service.get();
    service->ServiceStart();
    ASSERT_EQ(service->ExitCode(), 0);
    loop = std::thread([this] { service->ServiceExecute(); });
    ASSERT_TRUE(Eventually([this] { return service->ListenerStarts() == 1; }));
  }
  void TearDown() override {
    // A test that ends the loop itself must also reset service, or this would join a thread that
    // has already been joined, which throws.
    if (service) {
      service->Terminate();
      loop.join();
    }
    LogUnit::SetEventSink(nullptr);
  }
  void WriteSettings(const std::string &ae) {
    WriteFile(common + "Config/Receptor.ini",
              "[ReceptorSettings]\nAETitle=" + ae + "\nquillPort=" + std::to_string(commandPort) +
                  "\nDBFolder=" + common + "Store\nlogLevel=2\ncontrolPeers=127.0.0.1\n");
    WriteFile(common + "Config/merge.ini", "[Network]\nListenPort = " + std::to_string(dicomPort) +
                                               "\n[Storage_SCP_Service_List]\nServices = STANDARD_MR\n");
  }
  bool HasEvent(uint32_t id) {
    std::lock_guard<std::mutex> g(eventsLock);
    return std::find(events.begin(), events.end(), id) != events.end();
  }
  // Joins the files of the log folder in whatever order the directory gives them, so a search
  // should stay within one line. A folder that cannot be read gives an empty text.
  std::string Log() {
    std::string text;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(ReceptorFilesFolders::getLogFolder(), ec)) {
      std::stringstream s;
      s << std::ifstream(e.path()).rdbuf();
      text += s.str();
    }
    return text;
  }

  std::string common;
  int dicomPort = 0, commandPort = 0;
  RecordingJobLog jobLog;
  RecordingWorkers workers;
  // Declared after the job log and the workers it was given, so it is destroyed before them.
  std::unique_ptr<TVelm_Receptor> service;
  std::thread loop;
  std::mutex eventsLock;
  std::vector<uint32_t> events;
};

} // namespace

// The table pins the limits: after 90 s a job of priority 2 is due and one of priority 1 is not,
// after 30 s priority 2 is not due either, and a newly registered job makes even one tried 10 s
// ago due. Equal start and finish times look the same for a job never tried and one tried in its
// first second; the last column tells them apart.
TEST(ServiceScheduling, DueJobsByPriorityAndLastAttempt) {
  // The day number is arbitrary, as only differences count: 90 s ago is now - 90/86400.
  const double now = 20000.0, second = 1.0 / 86400.0;
  const struct {
    const char *name;
    int priority;
    double start, finish;
    bool newJob, due;
    bool tried = false;
  } cases[] = {
      {"never attempted", 1, now - 10 * second, now - 10 * second, false, true},
      {"attempted in the second it was registered", 1, now - 10 * second, now - 10 * second, false, false,
       true},
      {"attempted in that second, a new job registered", 1, now, now, true, true, true},
      {"90 s ago, priority 1", 1, now - 200 * second, now - 90 * second, false, false},
      {"90 s ago, priority 2", 2, now - 200 * second, now - 90 * second, false, true},
      {"30 s ago, priority 2", 2, now - 200 * second, now - 30 * second, false, false},
      {"2 min ago", 0, now - 300 * second, now - 120 * second, false, true},
      {"3 days 30 s ago", 1, now - 3.5, now - 3 - 30 * second, false, true},
      {"a new job was registered", 1, now - 200 * second, now - 10 * second, true, true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TVelm_Receptor::IsDue(Transfer(c.priority, c.start, c.finish, {}), now, c.newJob, c.tried),
              c.due)
        << c.name;
}

// Patient names are cut to 20 characters, study and series numbers to 8. Each byte outside the
// permitted set becomes an underscore in a patient name, so the two bytes of the umlaut give two.
// In a study, separators and control characters are dropped instead: "../x" becomes "..x", a plain
// name, while ".." itself becomes 0.
TEST(StoreFolders, NamesFollowTheStoreRulesAndNeverClimb) {
  const struct {
    std::string patient, study;
    int series;
    std::string folders;
  } cases[] = {
      {"DOE^JOHN", "12", 3, "DOE_JOHN/12/3"},
      {"", "", 0, "Anonymous/0/0"},
      {"  ", "  ", 0, "Anonymous/0/0"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "123456789", 123456789, "ABCDEFGHIJKLMNOPQRST/12345678/12345678"},
      {"M\xC3\xBCller", "..", -1, "M__ller/0/-1"},
      {"../..", "../x", 5, "_____/..x/5"},
      {"A", "a/b\\c", 7, "A/abc/7"},
      {"A", "\x01\x02", 7, "A/0/7"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TSaveInsertThread::PatientFolder(c.patient) + "/" + TSaveInsertThread::StudyFolder(c.study) +
                  "/" + TSaveInsertThread::SeriesFolder(c.series),
              c.folders)
        << c.patient << " " << c.study;
}

TEST(StoreFolders, EmptiedFolderRemovalStopsBelowTheStore) {
  const std::string root = NewCommonDir() + "Store";
  fs::create_directories(root + "/P/S/3");
  fs::create_directories(root + "/Q");
  // The file itself need not exist; its path tells where to begin. The empty folders 3, S and P go
  // in turn, while Q, just as empty, is not on the way and stays.
  TSaveInsertThread::RemoveEmptiedFolders(root + "/P/S/3/1.dcm", root);
  EXPECT_FALSE(fs::exists(root + "/P"));
  EXPECT_TRUE(fs::is_directory(root + "/Q"));
  // With Q gone, removing P leaves the store empty too, so nothing but the limit keeps it. The
  // limit is now given with a closing slash, which must not hide that it is the same folder.
  fs::remove(root + "/Q");
  fs::create_directories(root + "/P/S");
  TSaveInsertThread::RemoveEmptiedFolders(root + "/P/S/1.dcm", root + "/");
  EXPECT_TRUE(fs::is_directory(root)) << "the store itself stays";
}

TEST(StoreCleanUp, ACommittedFileGetsItsNameAndEveryOtherUnfinishedOneGoes) {
  ServiceSetup setup;
  LogUnit::BasePath = "";
  const std::string series = setup.store + "/DOE_JOHN/12/3/";
  fs::create_directories(series);
  fs::create_directories(setup.store + "/GONE/1/1");
  // Number n ends the object UID, so the files written and the rows inserted below refer to the
  // same object when they use the same n.
  auto spec = [](int n) {
    ImageSpec s;
    s.sopUID = s.seriesUID + "." + std::to_string(n);
    s.instance = n;
    return s;
  };
  // 1: its row is committed and names it; 2: no row; 3: a row for the
  // object names another file; 4 and the one in GONE: no DICOM object.
  for (int n = 1; n <= 3; ++n)
    WriteImage(series + std::to_string(n) + ".dcm.part", spec(n));
  WriteFile(series + "4.dcm.part", "");
  WriteFile(setup.store + "/GONE/1/1/1.dcm.part", "cut short");
  // Object 3 already has its finished file, 7.dcm. Its row names that one, so 3.dcm.part is a
  // leftover although the object is in the database.
  WriteImage(series + "7.dcm", spec(3));
  // The rows hold paths relative to the store, with backslashes; the clean-up has to match them
  // with the real paths on disk.
  for (const auto &[n, path] :
       {std::pair<int, const char *>{1, "\\DOE_JOHN\\12\\3\\1.dcm"}, {3, "\\DOE_JOHN\\12\\3\\7.dcm"}}) {
    studydb_test::TestObject row;
    row.patientName = "DOE^JOHN";
    row.sopUID = spec(n).sopUID;
    row.path = path;
    auto parsed = studydb_test::Parse(row);
    ReceptorDBInsertModule m;
    std::string error;
    ASSERT_EQ(m.InsertImage(parsed.get(), error), 0) << error;
  }

  StoreCommit::CleanUp(setup.store);
  std::vector<std::string> left;
  // The store's own path is cut off and the rest sorted, since the directory order is not fixed.
  // Folders are listed as well, which shows that GONE went together with its last file.
  for (const auto &e : fs::recursive_directory_iterator(setup.store))
    left.push_back(e.path().string().substr(setup.store.size()));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"/DOE_JOHN", "/DOE_JOHN/12", "/DOE_JOHN/12/3",
                                            "/DOE_JOHN/12/3/1.dcm", "/DOE_JOHN/12/3/7.dcm"}));
  const std::string log = setup.LogText();
  EXPECT_NE(log.find("The committed file " + series + "1.dcm was given its name."), std::string::npos) << log;
  EXPECT_NE(log.find("The unfinished file " + series + "2.dcm.part was removed."), std::string::npos) << log;
}

TEST_F(ServiceLoop, AListenerWhoseWaitFailsTellsItsOwnerWhyAndEnds) {
  // No listen port: waiting for an association fails at once.
  WriteFile(common + "Config/merge.ini", "[Storage_SCP_Service_List]\nServices = STANDARD_MR\n");
  // The callback may run on the listener's thread. The text is set before the counter goes up, and
  // the test reads both only once Finished() holds.
  std::atomic<int> failures{0};
  std::string why;
  ListeningThread listener(1, "VELM_LOOP", common + "Store", jobLog, [&](const std::string &text) {
    why = text;
    ++failures;
  });
  ASSERT_TRUE(Eventually([&] { return listener.Finished(); }));
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(TVelm_Receptor::ReadReset()) << "only the listener is started again";
}

TEST_F(ServiceLoop, FirstPassSendsAndJobsTriedForADayAreAborted) {
  const double now = ServiceClock::Now();
  // The third job has equal start and finish times, so it has not been trying for a day and is the
  // one left to send. The second runs from now - 1.5 to now - 0.25, which is 1.25 days and over
  // the limit.
  jobLog.jobs = {{1, now - 2, now - 0.5, {11, 12}}, {1, now - 2, now - 0.5, {21}}, {1, now, now, {31}}};
  jobLog.jobs[0].finish = now; // more than a day after its start
  jobLog.jobs[1] = {1, now - 1.5, now - 0.25, {21}};
  Start();
  ASSERT_TRUE(Eventually([&] { return workers.Sent() >= 1; }));
  std::lock_guard<std::mutex> g(jobLog.lock);
  // Two jobs but three entries: the status is booked for each image, here 11, 12 and 21.
  ASSERT_EQ(jobLog.statuses.size(), 3u);
  for (const auto &s : jobLog.statuses) {
    EXPECT_EQ(s.status, 2);
    EXPECT_EQ(s.info, "Pushing has been attempted for more than 24 hours without success -> aborted");
  }
}

TEST_F(ServiceLoop, AJobWaitingForItsRetryHoldsBackNoDueJobBehindIt) {
  const double now = ServiceClock::Now(), second = 1.0 / 86400.0;
  // Nothing is due: the first pass, which follows the start as a new job
  // does, sends the head; tried for more than a day, the last job is given
  // up though it is not the head.
  jobLog.jobs = {{2, now - 300 * second, now - 10 * second, {11}},
                 {1, now - 300 * second, now - 10 * second, {12}},
                 {1, now - 2, now - 0.5, {13}}};
  Start();
  ASSERT_TRUE(Eventually([&] { return workers.Sent() >= 1; }));
  {
    // The block gives the lock back before the wait below; the loop needs it to fetch the list
    // that now includes job 21.
    std::lock_guard<std::mutex> g(jobLog.lock);
    std::vector<int> aborted;
    for (const auto &st : jobLog.statuses)
      aborted.push_back(st.id);
    EXPECT_EQ(aborted, std::vector<int>{13});
    // A job never tried, of the lowest priority, behind both.
    jobLog.jobs.push_back({0, now, now, {21}});
  }
  // It goes in the next pass. The recording log keeps its times as they
  // were, as a log does after an attempt that failed in the second the job
  // came: tried, it does not go again at once, and neither of those waiting
  // for their retry goes again.
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> g(workers.lock);
    return std::count(workers.sentJobs.begin(), workers.sentJobs.end(), 21) >= 1;
  }));
  // Leaves time for further passes, in which a wrongly repeated 11 or 21, or an early 12, would
  // show up in the list.
  std::this_thread::sleep_for(milliseconds(4500));
  std::lock_guard<std::mutex> g(workers.lock);
  EXPECT_EQ(workers.sentJobs, (std::vector<int>{11, 21}));
}

TEST_F(ServiceLoop, AFailingSendResetsTheServiceOnceAndTheJobIsSentAgain) {
  // The first attempt loses its association, the second sends everything.
  struct FailingOnce : receptor::StorageUser {
    // The factory makes a new object for each send, so the count of attempts has to live outside
    // it, in the test.
    explicit FailingOnce(std::atomic<int> &t) : tries(t) {}
    void setRemoteAE(const std::string &) override {}
    void setRemoteHost(const std::string &) override {}
    void setRemotePort(int) override {}
    std::string getRemoteAE() const override { return "PEER"; }
    std::string getLastError() const override { return ""; }
    int StoreImages(const std::vector<std::string> &files, const std::vector<int> &,
                    const std::function<bool()> &, bool &) override {
      // The first attempt sees 0 and throws, the second sees 1 and reports the full number of
      // files as stored.
      if (tries++ == 0)
        throw plat::Exception("association lost");
      return int(files.size());
    }
    std::atomic<int> &tries;
  };
  // Registered three minutes ago: once tried, its retry is due at once (a
  // lost association leaves the job's times as they were).
  const double now = ServiceClock::Now(), second = 1.0 / 86400.0;
  jobLog.jobs = {{1, now - 180 * second, now - 180 * second, {11}}};
  std::atomic<int> tries{0};
  receptor::SendWorkerFactory send(jobLog, [&] { return std::make_unique<FailingOnce>(tries); });
  // A service of its own with the real send factory, in place of the fixture's. The fixture's
  // pointer stays null, so TearDown leaves it alone and the test must end and join this one
  // itself.
  TVelm_Receptor own(jobLog, send);
  own.ServiceStart();
  ASSERT_EQ(own.ExitCode(), 0);
  std::thread ownLoop([&] { own.ServiceExecute(); });
  // Waiting for threadBusy to clear as well makes sure the second send is over before the listener
  // starts are counted: one at the start, one for the reset.
  EXPECT_TRUE(Eventually([&] { return tries >= 2 && !own.threadBusy; }));
  EXPECT_TRUE(HasEvent(LogUnit::SendFailed));
  EXPECT_EQ(own.ListenerStarts(), 2) << "one reset, after the failed attempt only";
  own.Terminate();
  ownLoop.join();
}

TEST_F(ServiceLoop, FromTheJobLogAJobADayOldIsSentAndOneASecondOlderAborted) {
  const std::string db = studydb_test::FreshDatabase();
  // The jobs below are addressed to node 1, which is entered first.
  studydb_test::Rows(db, R"(INSERT INTO "RemoteEntities" ("uid", "name") VALUES (1, 'PACS'))");
  std::vector<std::string> uids;
  {
    studydb::TDBInsertModule insert(nullptr, db);
    for (int i = 0; i < 3; ++i) {
      studydb_test::TestObject o;
      // The first two images go into study 51, the third into study 52. One call to AddJobToLog
      // thus gives two studies in the log, whose times can be set apart.
      o.studyUID = "1.2.826.0.1.5" + std::to_string(i < 2 ? 1 : 2);
      o.seriesUID = o.studyUID + ".1";
      o.sopUID = o.seriesUID + "." + std::to_string(i + 1);
      o.instanceNumber = i + 1;
      auto p = studydb_test::Parse(o);
      ASSERT_EQ(insert.InsertImage(p.get(), false), 0) << insert.GetLastError();
      uids.push_back(o.sopUID);
    }
  }
  receptor::TLogDBModule log(db);
  ASSERT_TRUE(log.AddJobToLog(uids, 1, 0, "alice"));
  // Last tried an hour ago, the older job a minute before; each started
  // exactly a day, or a day and a second, before its last try. The queue
  // takes the longest waiting first: jobs last tried in the same second would
  // come in the database's order, which follows the digits of their times,
  // and as the recording send books nothing, the job it gets first it would
  // get again each round, ahead of the other.
  const std::time_t tried = std::time(nullptr) - 3600;
  // Writes a time the way the log's columns hold it, in local time and whole seconds, so that a
  // difference of one second survives.
  auto text = [](std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char s[32];
    std::strftime(s, sizeof s, "%Y.%m.%d %H:%M:%S", &local);
    return std::string(s);
  };
  // The two rows lie on either side of the limit: 86400 s between start and last try is still
  // sent, 86401 s is aborted. The span is taken from start to last try, so the hour since then
  // does not count.
  for (const auto &[study, last, start] :
       {std::tuple<std::string, std::time_t, std::time_t>{"1.2.826.0.1.51", tried, tried - 86400},
        {"1.2.826.0.1.52", tried - 60, tried - 60 - 86401}})
    studydb_test::Rows(
        db, R"(UPDATE "StudiesLog" SET "start_datetime" = ?, "finish_datetime" = ? WHERE "StuInsUID" = ?)",
        {text(start), text(last), study});
  TVelm_Receptor own(log, workers);
  own.ServiceStart();
  ASSERT_EQ(own.ExitCode(), 0);
  std::thread ownLoop([&] { own.ServiceExecute(); });
  EXPECT_TRUE(Eventually([&] {
    return workers.Sent() >= 1 &&
           studydb_test::Value(
               db,
               R"(SELECT COUNT(*) FROM "ImageLog" WHERE "status" = 'Aborted' AND "info" = )"
               R"('Pushing has been attempted for more than 24 hours without success -> aborted')") == "1";
  }));
  own.Terminate();
  ownLoop.join();
  // Both images of study 51 still wait, because the recording send reports no result to the log.
  EXPECT_EQ(studydb_test::Value(db, R"(SELECT COUNT(*) FROM "ImageLog" WHERE "status" = 'Waiting')"), "2");
  EXPECT_EQ(
      studydb_test::Value(db, R"(SELECT "status" FROM "StudiesLog" WHERE "StuInsUID" = '1.2.826.0.1.52')"),
      "Aborted");
}

TEST_F(ServiceLoop, StoppedSendsNothingUntilContinueRestartsTheNetworkSide) {
  Start();
  Client stop(commandPort);
  stop.Send("STOP\r\nEOT\r\n");
  EXPECT_EQ(stop.Read("EOT\r\n"), "OK\r\nEOT\r\n");
  {
    // Added only after STOP was answered, so no earlier pass can have sent it. Its start and
    // finish are equal, as for a job not tried yet.
    std::lock_guard<std::mutex> g(jobLog.lock);
    jobLog.jobs = {{1, 100, 100, {1}}};
  }
  Client job(commandPort);
  // The lines are the number of images, the remote node, the priority, the user and then one UID
  // per image. The job is taken into the log even while sending is stopped.
  job.Send("NEWJOB\r\n1\r\n4\r\n2\r\nalice\r\n1.2.3\r\nEOT\r\n");
  // The text waited for is not expected; the call merely gives the service up to 500 ms with the
  // connection still open.
  job.Read("never", 500);
  ASSERT_TRUE(Eventually([&] { return !jobLog.Calls().empty(); }));
  EXPECT_EQ(jobLog.Calls().front(), "AddJobToLog 1 4 2 alice");
  std::this_thread::sleep_for(milliseconds(2500));
  EXPECT_EQ(workers.Sent(), 0u);
  EXPECT_EQ(service->ListenerStarts(), 1);

  Client go(commandPort);
  go.Send("CONTINUE\r\nEOT\r\n");
  EXPECT_EQ(go.Read("EOT\r\n"), "OK\r\nEOT\r\n");
  ASSERT_TRUE(Eventually([&] { return workers.Sent() >= 1; }));
  std::lock_guard<std::mutex> g(workers.lock);
  // The first start came from Start(), the second from CONTINUE, so 2 at the first send means the
  // restart was already done.
  EXPECT_EQ(workers.listenersAtSend.front(), 2) << "the listener restarts before the send";
}

namespace {

// The descriptor of this process's socket that listens on the port; -1 when none.
int ListeningSocket(int port) {
  std::error_code ec;
  for (const auto &e : fs::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(e.path().filename().c_str());
    sockaddr_in at{};
    socklen_t length = sizeof at;
    int listening = 0;
    socklen_t size = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length) == 0 && at.sin_family == AF_INET &&
        ntohs(at.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 &&
        listening)
      return fd;
  }
  return -1;
}

// Runs echoscu as a process of its own; exit code 0 counts as an answer, so a refused title and a
// port nobody serves both give false.
bool EchoAnswered(int port, const std::string &calledAE) {
  Process echo({Tool("echoscu"), "-aet", "LOOPSCU", "-aec", calledAE, "127.0.0.1", std::to_string(port)});
  return echo.Wait() == 0;
}

} // namespace

TEST_F(ServiceLoop, AListenerWhoseWaitFailsWhileStoppedIsStartedAgainAtOnce) {
  Start();
  Client stop(commandPort);
  stop.Send("STOP\r\nEOT\r\n");
  EXPECT_EQ(stop.Read("EOT\r\n"), "OK\r\nEOT\r\n");
  // Echo is answered although the service is stopped: STOP holds back the sending, not the
  // listener. It also shows that the listener is up before its socket is broken.
  ASSERT_TRUE(EchoAnswered(dicomPort, "VELM_LOOP"));
  // The listen socket fails under the listener: its wait fails and it ends.
  const int fd = ListeningSocket(dicomPort);
  ASSERT_GE(fd, 0);
  ::shutdown(fd, SHUT_RDWR);
  // Stopped, with the reset it asked for waiting for CONTINUE: a listener
  // is started again all the same, on a port bound afresh.
  EXPECT_TRUE(Eventually([&] { return service->ListenerStarts() == 2; }, 10000));
  EXPECT_TRUE(Eventually([&] { return EchoAnswered(dicomPort, "VELM_LOOP"); }, 10000));
  EXPECT_TRUE(HasEvent(0x80000117u));
  EXPECT_EQ(workers.Sent(), 0u);
  // CONTINUE carries out the reset that waited.
  Client go(commandPort);
  go.Send("CONTINUE\r\nEOT\r\n");
  EXPECT_EQ(go.Read("EOT\r\n"), "OK\r\nEOT\r\n");
  // Start, replacement and the reset that waited make three starts. The second condition checks
  // that the request was used up and will not cause a fourth.
  EXPECT_TRUE(Eventually([&] { return service->ListenerStarts() == 3 && !TVelm_Receptor::ReadReset(); }));
  EXPECT_TRUE(Eventually([&] { return EchoAnswered(dicomPort, "VELM_LOOP"); }, 10000));
}

TEST_F(ServiceLoop, ResetAfterAnAETitleChangeRestartsTheListenerTwice) {
  Start();
  // The running service still has the old title; the file takes effect with the RESET below. Start
  // and the two restarts add up to the 3 expected.
  WriteSettings("VELM_OTHER");
  Client reset(commandPort);
  reset.Send("RESET\r\nEOT\r\n");
  EXPECT_EQ(reset.Read("EOT\r\n"), "OK\r\nEOT\r\n");
  EXPECT_TRUE(Eventually([&] { return service->ListenerStarts() == 3; }));
  EXPECT_TRUE(Eventually([&] { return Log().find("AETitle: VELM_OTHER") != std::string::npos; }));
  EXPECT_TRUE(Eventually([&] { return HasEvent(0x40000120); }));
}

TEST_F(ServiceLoop, FivePushesRunAtATimeAndAFreedSlotTakesTheNext) {
  jobLog.pushes = {1, 2, 3, 4, 5, 6};
  workers.holdPushes = true;
  Start();
  ASSERT_TRUE(Eventually([this] { return workers.Pushes() == 5; }));
  // Gives a wrong sixth push time to appear before the count is checked again.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(workers.Pushes(), 5u);
  // Index 2 is design 3, so the slot freed is one from the middle. The sixth push is then held at
  // index 5.
  workers.Release(2);
  ASSERT_TRUE(Eventually([this] { return workers.Pushes() == 6; }));
  EXPECT_EQ(workers.pushed, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // Ends the remaining pushes so that none is open when TearDown stops the service; 2 is left out
  // as it has been released.
  for (size_t i : {0, 1, 3, 4, 5})
    workers.Release(i);
}

TEST_F(ServiceLoop, AStopRequestEndsTheLoopAtOnce) {
  Start();
  const auto asked = steady_clock::now();
  service->Terminate();
  loop.join();
  EXPECT_LT(steady_clock::now() - asked,
            milliseconds(6000)); // a tick and the listener's 2 s wait, not a retry period
  EXPECT_TRUE(HasEvent(0x40000106));
  // The loop is already joined, so the pointer is cleared to keep TearDown from joining it again.
  service.reset();
}

TEST_F(ServiceLoop, CommandsArePeerBoundAndJobsChecked) {
  Start();
  // Steering from a remote node is refused; a job from it is taken.
  Client stop(commandPort, "127.0.0.3");
  stop.Send("STOP\r\nEOT\r\n");
  EXPECT_EQ(stop.Read("EOT\r\n", 3000), "");
  EXPECT_FALSE(service->stopped);
  EXPECT_TRUE(
      Eventually([&] { return Log().find("Command STOP from 127.0.0.3 refused.") != std::string::npos; }));

  Client wrongCount(commandPort, "127.0.0.3");
  // Announces 3 images but sends two UIDs, so the job is turned down as a whole and nothing
  // reaches the log. With the right count below, the same job is accepted.
  wrongCount.Send("NEWJOB\r\n3\r\n4\r\n1\r\nbob\r\n1.2.3.1\r\n1.2.3.2\r\nEOT\r\n");
  EXPECT_EQ(wrongCount.Read("never", 1000), "");
  EXPECT_TRUE(Eventually([&] { return HasEvent(0x40000114); }));
  EXPECT_TRUE(Eventually(
      [&] { return Log().find("An error occured during transfer of images.") != std::string::npos; }));
  EXPECT_TRUE(jobLog.Calls().empty());

  Client ok(commandPort, "127.0.0.3");
  ok.Send("NEWJOB\r\n2\r\n4\r\n1\r\nbob\r\n1.2.3.1\r\n1.2.3.2\r\nEOT\r\n");
  ok.Read("never", 500);
  EXPECT_TRUE(
      Eventually([&] { return jobLog.Calls() == std::vector<std::string>{"AddJobToLog 2 4 1 bob"}; }));
}

TEST_F(ServiceLoop, DesignsAreNamedAfreshBoundedAndChecked) {
  Start();
  const std::string folder = ReceptorFilesFolders::GetBOLDDesignFileFolder();
  // plan.xml and plan1.xml are taken, so the new design has to become plan2.xml and the old
  // contents stay.
  WriteFile(folder + "plan.xml", "old");
  WriteFile(folder + "plan1.xml", "old");
  {
    Client c(commandPort);
    c.Send("ADDDESIGN\r\nplan.xml\r\n5\r\nEOT\r\n");
    EXPECT_EQ(c.Read("OK\r\n"), "OK\r\n");
    // Five announced bytes in two pieces, which must be put together. The search for 5 allows for
    // a count sent after the first piece.
    c.Send("hel");
    c.Send("lo");
    std::string counts = c.Read("5\r\n");
    EXPECT_NE(counts.find("5\r\n"), std::string::npos) << counts;
    c.Send("EOT\r\n");
    EXPECT_EQ(c.Read("EOT\r\n"), "5\r\nOK\r\nEOT\r\n");
  }
  std::stringstream body;
  body << std::ifstream(folder + "plan2.xml").rdbuf();
  EXPECT_EQ(body.str(), "hello");
  EXPECT_EQ(jobLog.Calls().back(), "AddDesign " + folder + "plan2.xml BOLD");

  {
    Client c(commandPort);
    // Everything up to the last separator is dropped, the backslash included, so the file lands in
    // the design folder as x.xml and not one level above.
    c.Send("ADDDESIGN\r\n..\\x.xml\r\n1\r\nEOT\r\n");
    EXPECT_EQ(c.Read("OK\r\n"), "OK\r\n");
    c.Send("x");
    c.Read("1\r\n");
    c.Send("EOT\r\n");
    EXPECT_EQ(c.Read("EOT\r\n"), "1\r\nOK\r\nEOT\r\n");
  }
  EXPECT_TRUE(fs::exists(folder + "x.xml"));
  EXPECT_FALSE(fs::exists(folder + "../x.xml"));

  Client noEot(commandPort);
  // The line after the size has to be EOT. The transfer is refused before any content, and
  // plan3.xml, the next free name, must not appear.
  noEot.Send("ADDDESIGN\r\nplan.xml\r\n5\r\nSOMETHING\r\n");
  EXPECT_EQ(noEot.Read("EOT\r\n"), "0\r\nFAIL\r\nMissing 'EOT' in transfer\r\nEOT\r\n");
  EXPECT_FALSE(fs::exists(folder + "plan3.xml"));
  EXPECT_TRUE(Eventually([&] { return HasEvent(0xC0000126); }));
}

TEST_F(ServiceLoop, SessionsGoToTheProductFolder) {
  Start();
  {
    Client none(commandPort);
    none.Send("ADDSESSION\r\n0\r\nEOT\r\n");
    EXPECT_EQ(none.Read("EOT\r\n"), "FAIL\r\nSession did not contain any files.\r\nEOT\r\n");
  }
  Client c(commandPort);
  // The exchange has a fixed order: the number of files, then name and size of each with an OK
  // after each, then the contents in the same order, each closed by EOT. The last one is answered
  // with RECEIVED as well.
  c.Send("ADDSESSION\r\n2\r\nEOT\r\n");
  EXPECT_EQ(c.Read("OK\r\n"), "OK\r\n");
  c.Send("session.xml\r\n3\r\nEOT\r\n");
  EXPECT_EQ(c.Read("OK\r\n"), "OK\r\n");
  // The directory part is dropped: the file is stored as run.dat in the session folder.
  c.Send("/etc/run.dat\r\n2\r\nEOT\r\n");
  EXPECT_EQ(c.Read("OK\r\n"), "OK\r\n");
  c.Send("abc");
  c.Read("3\r\n");
  c.Send("EOT\r\n");
  EXPECT_EQ(c.Read("OK\r\n"), "OK\r\n");
  c.Send("de");
  c.Read("2\r\n");
  c.Send("EOT\r\n");
  EXPECT_EQ(c.Read("EOT\r\n"), "RECEIVED\r\nOK\r\nEOT\r\n");
  const std::string folder = ReceptorFilesFolders::getVelmFolder() + "Sessions/";
  EXPECT_TRUE(fs::exists(folder + "session.xml"));
  EXPECT_TRUE(fs::exists(folder + "run.dat"));
  // The first file is entered as the session itself and the other as a file belonging to it. The 7
  // and the 9 are the numbers the recording log gave out, handed on to the next call.
  const auto calls = jobLog.Calls();
  EXPECT_EQ(calls,
            (std::vector<std::string>{"AddSession " + folder + "session.xml", "AddSessionToLog 7 127.0.0.1",
                                      "AddFilesToLog 9 " + folder + "run.dat"}));
}

TEST_F(ServiceLoop, ASessionFileThatCannotBeCreatedIsReceivedBeforeTheAnswer) {
  // A plain file where the session folder should be.
  WriteFile(ReceptorFilesFolders::getVelmFolder() + "Sessions", "in the way");
  Start();
  Client c(commandPort);
  c.Send("ADDSESSION\r\n1\r\nEOT\r\n");
  EXPECT_EQ(c.Read("OK\r\n"), "OK\r\n");
  c.Send("session.xml\r\n5\r\nEOT\r\n");
  EXPECT_EQ(c.Read("OK\r\n"), "OK\r\n");
  // The content is still read and counted although it cannot be saved, so the client can finish
  // sending. The failure follows its EOT, and the log gets no session.
  c.Send("hello");
  EXPECT_EQ(c.Read("5\r\n"), "5\r\n");
  c.Send("EOT\r\n");
  EXPECT_EQ(c.Read("EOT\r\n"), "FAIL\r\nFailed to save file. Not a directory\r\nEOT\r\n");
  EXPECT_TRUE(Eventually([&] { return HasEvent(LogUnit::SessionReceiveError); }));
  EXPECT_TRUE(jobLog.Calls().empty());
}

// The receiving side as the program runs it, in this process: associations,
// the store thread and the insertion (whose leaks this program's own exit
// check sees; the program started as a process runs without that check).
TEST_F(ServiceLoop, ImagesStoredOverAnAssociationGetTheirFilesAndRows) {
  // The database has to be in place before the service starts, as the insertion writes to it.
  const std::string db = FreshServiceDatabase();
  Start();
  ImageSpec spec;
  const std::vector<std::string> files = WriteSeries(common + "in", 3, spec);
  std::vector<std::string> args = {Tool("storescu"), "-aec", "VELM_LOOP", "127.0.0.1",
                                   std::to_string(dicomPort)};
  args.insert(args.end(), files.begin(), files.end());
  Process storescu(args, {"TCP_NODELAY=1"});
  EXPECT_EQ(storescu.Wait(), 0) << storescu.Output();
  // The service is ended and destroyed before the counts, so none of its threads can still be
  // adding files or rows.
  service->Terminate();
  loop.join();
  service.reset();
  EXPECT_EQ(studydb_test::Value(db, R"(SELECT COUNT(*) FROM "InstanceTable")"), "3");
  size_t stored = 0;
  for (const auto &e : fs::recursive_directory_iterator(common + "Store"))
    stored += e.path().extension() == ".dcm";
  EXPECT_EQ(stored, 3u);
}

TEST_F(ServiceLoop, AToolkitLeftWithoutItsApplicationIsStartedAgainOnceItsConfigurationCanBeRead) {
  Start();
  ASSERT_TRUE(EchoAnswered(dicomPort, "VELM_LOOP"));
  // Moved within the same directory tree, so the rename takes the file away, and later puts it
  // back, in one step; a half-written configuration cannot be read.
  const std::string file = common + "Config/merge.ini", aside = common + "merge.ini.aside";
  fs::rename(file, aside);
  // As a reset that released the toolkit and could not set it up again
  // leaves it.
  std::atomic<bool> released{false};
  // Post hands the release over to the service. The function refers to local variables of this
  // test, which is one more reason to wait until it has run.
  service->Post([&] {
    InitUnit::GetInstance(nullptr)->Release();
    released = true;
  });
  ASSERT_TRUE(Eventually([&] { return released.load(); }));
  const std::string line = "The DICOM toolkit configuration " + file +
                           " cannot be used: it cannot be read (No such file or directory); no images are "
                           "taken until it can be read; tried again every 2 s.";
  ASSERT_TRUE(Eventually([&] { return Log().find(line) != std::string::npos; }, 10000)) << Log();
  EXPECT_FALSE(EchoAnswered(dicomPort, "VELM_LOOP"));
  // Tried again every 2 s, said once.
  std::this_thread::sleep_for(milliseconds(4500));
  // The 4.5 s cover at least two more tries at 2 s each, and still the line may be in the log just
  // once.
  EXPECT_EQ(Occurrences(Log(), line), 1u) << Log();
  // The file back: served again without a reset.
  fs::rename(aside, file);
  EXPECT_TRUE(Eventually([&] { return EchoAnswered(dicomPort, "VELM_LOOP"); }, 10000)) << Log();
  EXPECT_NE(Log().find("The DICOM toolkit is running again: images are taken under VELM_LOOP."),
            std::string::npos);
  // The toolkit came back through the repeated tries alone, with no reset asked for.
  EXPECT_FALSE(TVelm_Receptor::ReadReset());
}
