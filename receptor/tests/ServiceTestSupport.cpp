/*
 * Supplies the pieces that service-level tests share: DICOM test images, child processes, a
 * throwaway service configuration, raw socket clients and DICOM peers. Process underlies most of
 * it: it starts a program with its output in a log file, reaps it and fails the test on a
 * sanitizer report. A ServiceSetup must have chosen its ports and written its ini files before a
 * Receptor, which runs the service as a Process, is built from it. The socket helpers and the
 * wrapped DCMTK tools then reach the service through the ports held in that same setup. Waits on a
 * running service poll against steady_clock deadlines, so wall-clock changes don't affect them.
 */
#include "receptor/tests/ServiceTestSupport.h"

#include "receptor/tests/InsertFixture.h"
#include "receptor/tests/Scratch.h"
#include "utilities/filesFolders.h"

#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/scu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace receptor_test {

namespace fs = std::filesystem;
using namespace std::chrono;

// Builds a 16-bit MONOCHROME2 MR image and saves it as Explicit Little Endian. The ASSERT macros
// return from the function on failure but do not stop the caller, so a test that must not go on
// has to check for a fatal failure itself.
void WriteImage(const std::string &path, const ImageSpec &s) {
  DcmFileFormat file;
  DcmDataset *d = file.getDataset();
  // An empty value leaves the attribute out altogether rather than writing it with zero length, so
  // a spec can describe an image that lacks, say, its PatientID. An ASSERT in here leaves only the
  // lambda.
  auto put = [&](const DcmTagKey &tag, const std::string &value) {
    if (!value.empty()) {
      ASSERT_TRUE(d->putAndInsertString(tag, value.c_str()).good());
    }
  };
  put(DCM_SOPClassUID, UID_MRImageStorage);
  put(DCM_SOPInstanceUID, s.sopUID);
  put(DCM_StudyInstanceUID, s.studyUID);
  put(DCM_SeriesInstanceUID, s.seriesUID);
  put(DCM_PatientName, s.patientName);
  put(DCM_PatientID, s.patientID);
  put(DCM_StudyID, s.studyID);
  put(DCM_SeriesNumber, std::to_string(s.seriesNumber));
  put(DCM_InstanceNumber, std::to_string(s.instance));
  put(DCM_Modality, "MR");
  put(DCM_SeriesDescription, s.seriesDescription);
  put(DCM_StudyDate, "20260101");
  put(DCM_PhotometricInterpretation, "MONOCHROME2");
  put(DCM_PixelSpacing, "0.5\\0.5");
  // The z position follows the instance number, so the images of a series form a stack with one
  // unit between neighbouring slices.
  put(DCM_ImagePositionPatient, "0\\0\\" + std::to_string(s.instance));
  put(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
  ASSERT_TRUE(d->putAndInsertUint16(DCM_SamplesPerPixel, 1).good());
  ASSERT_TRUE(d->putAndInsertUint16(DCM_Rows, Uint16(s.size)).good());
  ASSERT_TRUE(d->putAndInsertUint16(DCM_Columns, Uint16(s.size)).good());
  ASSERT_TRUE(d->putAndInsertUint16(DCM_BitsAllocated, 16).good());
  ASSERT_TRUE(d->putAndInsertUint16(DCM_BitsStored, 12).good());
  ASSERT_TRUE(d->putAndInsertUint16(DCM_HighBit, 11).good());
  ASSERT_TRUE(d->putAndInsertUint16(DCM_PixelRepresentation, 0).good());
  // The pattern depends on the instance, so neighbouring images differ in their pixels: in
  // instance 3, pixel 2 is 2 * 7 + 3 = 17. The mask keeps each value within the 12 bits declared
  // by BitsStored and HighBit.
  std::vector<Uint16> pixels(size_t(s.size) * size_t(s.size));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = Uint16((i * 7 + size_t(s.instance)) & 0xFFF);
  ASSERT_TRUE(d->putAndInsertUint16Array(DCM_PixelData, pixels.data(), pixels.size()).good());
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
}

// Writes n images numbered from first and returns their paths in that order. With first 1, n 2 and
// series UID "1.2" it writes img1.dcm and img2.dcm with SOP UIDs "1.2.1" and "1.2.2". The spec is
// a private copy; the instance and sopUID the caller put in it are overwritten.
std::vector<std::string> WriteSeries(const std::string &folder, int n, ImageSpec spec, int first) {
  fs::create_directories(folder);
  std::vector<std::string> paths;
  const std::string series = spec.seriesUID;
  for (int i = first; i < first + n; ++i) {
    spec.instance = i;
    spec.sopUID = series + "." + std::to_string(i);
    paths.push_back(folder + "/img" + std::to_string(i) + ".dcm");
    WriteImage(paths.back(), spec);
  }
  return paths;
}

// Starts args[0] at once. posix_spawn does not search PATH, so args[0] has to be a path, which is
// what Tool looks up. The test's own environment is passed on, with env added behind it.
Process::Process(const std::vector<std::string> &args, const std::vector<std::string> &env) {
  static int counter = 0;
  const char *base = std::getenv("VELM_TEST_TMP");
  // The pid separates test programs running side by side, the counter the processes within one of
  // them. Spawning creates the log file but not its folder.
  fLog = std::string(base && *base ? base : "/tmp/velm-testtmp") + "/receptor-proc-" +
         std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".log";
  // argv and envp hold bare pointers into the strings of a and e, so both vectors must be complete
  // before the pointers are taken and must outlive the spawn call.
  std::vector<std::string> a = args;
  std::vector<char *> argv;
  for (std::string &s : a)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> e;
  for (char **p = environ; *p; ++p)
    e.push_back(*p);
  for (const std::string &kv : env)
    e.push_back(kv);
  std::vector<char *> envp;
  for (std::string &s : e)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The order matters: descriptor 1 is opened on the log first and then duplicated to 2. Both
  // share one file offset, so stdout and stderr land in one file without overwriting each other.
  posix_spawn_file_actions_addopen(&fa, 1, fLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  EXPECT_EQ(posix_spawn(&fPid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0) << args[0];
  posix_spawn_file_actions_destroy(&fa);
}

// Kills a program that still runs and then reaps it, so no zombie stays behind. Since Wait also
// looks for sanitizer reports, the destructor can still fail the test.
Process::~Process() {
  if (fPid > 0) {
    ::kill(fPid, SIGKILL);
    Wait();
  }
}

// Blocks without a limit. Gives -1 when the process was already reaped or never started, because
// WaitFor then leaves code alone.
int Process::Wait() {
  int code = -1;
  WaitFor(-1, code);
  return code;
}

// A negative ms blocks until the process ends, 0 looks once, and a positive ms polls every 20 ms
// until the deadline. The end is reported by a single call: after it fPid is -1 and further calls
// return false without touching code, so callers have to remember the first true.
bool Process::WaitFor(int ms, int &code) {
  if (fPid <= 0)
    return false;
  const auto end = steady_clock::now() + milliseconds(ms);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(fPid, &status, ms < 0 ? 0 : WNOHANG);
    if (r == fPid) {
      // Once reaped, the pid may be given to another process. Clearing it keeps Signal and the
      // destructor from hitting a stranger.
      fPid = -1;
      // A normal exit gives its status and a death by signal the negated signal number: exit(3)
      // becomes 3, SIGKILL becomes -9.
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      CheckSanitizerReports();
      return true;
    }
    if (ms >= 0 && steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

// A sanitizer build's report fails the test, also where the test does not
// look at the exit code (a program it kills, one expected to fail).
void Process::CheckSanitizerReports() const {
  const std::string out = Output();
  for (const char *report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", ": runtime error: "})
    if (out.find(report) != std::string::npos) {
      // One failure per program is enough, as it carries the whole output.
      ADD_FAILURE() << "sanitizer report of a started program:\n" << out;
      return;
    }
}

void Process::Signal(int sig) {
  if (fPid > 0)
    ::kill(fPid, sig);
}

// Opens the log anew on each call, so it also works while the program still writes. An empty or
// missing log gives an empty string: it sets only the stream's fail bit, which str() ignores.
std::string Process::Output() const {
  std::stringstream s;
  s << std::ifstream(fLog).rdbuf();
  return s.str();
}

// Signal 0 checks for existence without delivering anything. The pid > 0 test is needed because
// kill takes 0 and negative numbers as process groups. A child that ended but was not reaped still
// counts as alive.
bool Alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// Gives 0 when the pid file is missing or does not start with a number, which Alive reports as not
// running.
pid_t DetachedServicePid() {
  pid_t pid = 0;
  std::ifstream(filesFolders::getCommonVelmoraneFolder() + "Receptor/receptor.pid") >> pid;
  return pid;
}

// Asks the service to end and gives it up to 100 * 100 ms = 10 s. It polls Alive because waitpid
// works only on the caller's own children.
StopsTheDetachedService::~StopsTheDetachedService() {
  const pid_t pid = DetachedServicePid();
  if (!Alive(pid))
    return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100 && Alive(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Reads one value from /proc/<pid>/status. For the key "VmRSS" it finds the line starting
// "VmRSS:", and atol skips the blanks and stops at the unit. The colon keeps a key from matching a
// longer name. A missing key or an ended process gives 0.
long StatusKb(pid_t pid, const std::string &key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key + ":", 0) == 0)
      return std::atol(line.c_str() + key.size() + 1);
  return 0;
}

// Counts the open descriptors through /proc/<pid>/fd. The error_code overloads make a process that
// has gone end the count instead of throwing.
int Descriptors(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// Finds the full path that Process needs. If neither folder has the tool, the bare name comes back
// and is taken relative to the working directory.
std::string Tool(const std::string &name) {
  for (const char *dir : {"/usr/bin/", "/usr/local/bin/"})
    if (fs::exists(std::string(dir) + name))
      return std::string(dir) + name;
  return name;
}

// The ports have to be picked before Write, since both ini files carry them.
ServiceSetup::ServiceSetup() {
  common = NewCommonDir();
  store = common + "Store";
  database = FreshServiceDatabase();
  dicomPort = FreePort();
  commandPort = FreePort();
  Write();
}

// Writes both ini files from the current fields, so a test that changes a field has to call it
// again before the service reads them. Stage uses it to write a second set elsewhere.
void ServiceSetup::Write() const {
  const std::string config = common + "Config/";
  WriteFile(config + "Receptor.ini", "[ReceptorSettings]\nAETitle=" + aeTitle +
                                         "\nquillPort=" + std::to_string(commandPort) +
                                         "\nDBFolder=" + store + "\nlogLevel=" + std::to_string(logLevel) +
                                         "\nRetryTimer=30\ncontrolPeers=" + controlPeers + "\n");
  WriteFile(config + "merge.ini", "[Network]\nListenPort = " + std::to_string(dicomPort) +
                                      "\n[Storage_SCP_Service_List]\nServices = STANDARD_MR, STANDARD_CT\n"
                                      "[Holder_SCU_Service_List]\nServices = STANDARD_MR\n"
                                      "[Storage_SCU_Service_List]\nServices = STANDARD_MR, STANDARD_CT\n");
}

// Joins the text of the log files named Receptor_*. Directory order is unspecified, so with
// several files the position of a text says nothing about when it was logged. A missing folder
// gives an empty string.
std::string ServiceSetup::LogText() const {
  std::string text;
  std::error_code ec;
  const std::string folder = common + "Receptor/Logfiles/";
  for (const auto &e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().rfind("Receptor_", 0) == 0) {
      std::stringstream s;
      s << std::ifstream(e.path()).rdbuf();
      text += s.str();
    }
  return text;
}

// Looks at the whole log, so a text logged before the call matches at once. To wait for a repeated
// message, compare counts from Occurrences instead.
bool ServiceSetup::WaitForLog(const std::string &text, int ms) const {
  const auto end = steady_clock::now() + milliseconds(ms);
  while (steady_clock::now() < end) {
    if (LogText().find(text) != std::string::npos)
      return true;
    std::this_thread::sleep_for(milliseconds(50));
  }
  // One more look catches what was written during the last sleep, and makes a wait of 0 ms a
  // single check.
  return LogText().find(text) != std::string::npos;
}

namespace {
// Sanitizers multiply the resident size the service's back-pressure reads.
std::vector<std::string> WithMemoryLimit(std::vector<std::string> env) {
  env.push_back("VELM_RECEPTOR_MEMORY_LIMIT_MB=100000");
  return env;
}
} // namespace

// With ready false the constructor returns right after the spawn, for tests that watch the start
// themselves. Otherwise it waits for the start message and then for a C-ECHO that succeeds, so the
// test can send straight away.
Receptor::Receptor(const ServiceSetup &setup, bool ready, const std::vector<std::string> &env)
    : fSetup(setup), fProcess({VELM_RECEPTOR_PROGRAM, "--foreground"}, WithMemoryLimit(env)) {
  if (!ready)
    return;
  EXPECT_TRUE(setup.WaitForLog("Service started successfully.")) << fProcess.Output();
  // The listener answers once it waits.
  for (int i = 0; i < 300; ++i) {
    // echoscu exits with 0 only if the echo went through. Up to 300 tries with 100 ms between them
    // allow at least 30 s.
    Process echo({Tool("echoscu"), "-aet", "READY", "-aec", setup.aeTitle, "127.0.0.1",
                  std::to_string(setup.dicomPort)});
    if (echo.Wait() == 0)
      return;
    std::this_thread::sleep_for(milliseconds(100));
  }
  ADD_FAILURE() << "the receiver never answered an echo\n" << fProcess.Output() << setup.LogText();
}

// Returns the exit code, or -15 if SIGTERM itself killed the service instead of being handled.
// After 20 s without an end the test fails and the code stays -1; the Process destructor then
// kills the service.
int Receptor::Stop() {
  fProcess.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(fProcess.WaitFor(20000, code)) << "receptor did not stop";
  return code;
}

// Sends bytes over a fresh connection and returns what arrives until the peer closes or ms have
// passed. A peer that keeps the connection open therefore costs the full ms. An empty result can
// mean a refused connection as well as silence.
std::string Exchange(int port, const std::string &bytes, int ms, const std::string &source) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  // Binding before connecting sets the address the service sees as its peer. Linux accepts any
  // 127.x.x.x address here, so a test can pose as another host. The port stays 0 and the kernel
  // picks one.
  if (::bind(s, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
    ::close(s);
    return "<bind failed>";
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(uint16_t(port));
  if (::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
    ::close(s);
    return "";
  }
  // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and end
  // the whole test program.
  if (!bytes.empty())
    (void)::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string got;
  const auto end = steady_clock::now() + milliseconds(ms);
  for (;;) {
    // The time left is worked out anew on each round, so ms limits the whole exchange and not each
    // single read.
    const int left = int(duration_cast<milliseconds>(end - steady_clock::now()).count());
    if (left <= 0)
      break;
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0)
      break;
    char buf[4096];
    const ssize_t n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0)
      break;
    got.append(buf, size_t(n));
  }
  ::close(s);
  return got;
}

// Keeps its connection open between calls, unlike Exchange, so a test can hold a dialogue. A
// failed bind or connect marks the test as failed, but the object is still constructed.
Client::Client(int port, const std::string &source) {
  s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(uint16_t(port));
  EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
}

Client::~Client() { ::close(s); }

void Client::Send(const std::string &bytes) { (void)::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// Returns the number of bytes appended, 0 when the peer closed or the read failed, and -1 when the
// deadline passed first. Closed depends on the difference between 0 and -1.
int Client::Receive(steady_clock::time_point end, std::string &into) {
  const int left = int(duration_cast<milliseconds>(end - steady_clock::now()).count());
  pollfd p{s, POLLIN, 0};
  if (left <= 0 || ::poll(&p, 1, left) <= 0)
    return -1;
  char buf[4096];
  const ssize_t n = ::recv(s, buf, sizeof buf, 0);
  if (n <= 0)
    return 0;
  into.append(buf, size_t(n));
  return int(n);
}

// Returns everything received, including bytes that came in behind until, and leaves got empty. On
// a timeout or a closed connection it returns what there is, so the caller has to check for the
// marker. Searching the collected text also finds a marker split over two receives.
std::string Client::Read(const std::string &until, int ms) {
  const auto end = steady_clock::now() + milliseconds(ms);
  while (got.find(until) == std::string::npos && Receive(end, got) > 0) {
  }
  std::string all;
  all.swap(got);
  return all;
}

// True once the peer has ended the connection, false if it is still open after ms. Data arriving
// meanwhile is thrown away and can't be had from Read later.
bool Client::Closed(int ms) {
  const auto end = steady_clock::now() + milliseconds(ms);
  for (;;) {
    std::string dropped;
    const int n = Receive(end, dropped);
    if (n <= 0)
      return n == 0;
  }
}

// Calls done at least once, even with ms 0. The deadline is checked only after a failed call, so a
// slow done can overrun it.
bool Eventually(const std::function<bool()> &done, int ms) {
  const auto end = steady_clock::now() + milliseconds(ms);
  while (!done()) {
    if (steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return true;
}

std::string ReadFile(const std::string &path) {
  std::stringstream s;
  s << std::ifstream(path, std::ios::binary).rdbuf();
  return s.str();
}

// Runs the service program with --stop, behind the words of runner if there are any, and returns
// its exit code. If service is given, its end is awaited too and its exit code goes to code, or -1
// if it did not end in time.
int StopAsAnAdministrator(std::string *out, Process *service, int *code,
                          const std::vector<std::string> &runner) {
  std::vector<std::string> args = runner;
  args.insert(args.end(), {VELM_RECEPTOR_PROGRAM, "--stop"});
  Process stop(args);
  int stopCode = -1, serviceCode = -1;
  bool ended = false, answered = false;
  // Both processes are polled together because an ended child stays a zombie, which a check by pid
  // still finds, until this program reaps it. Waiting for the stop command first could keep it
  // waiting on a service that has already ended.
  Eventually(
      [&] {
        // WaitFor reports an end only once, so each result is kept and the process is not asked
        // again.
        ended = ended || (service && service->WaitFor(0, serviceCode));
        answered = answered || stop.WaitFor(0, stopCode);
        // A stop command that failed ends the wait at once, as the service may well go on running.
        return answered && (ended || !service || stopCode != 0);
      },
      40000);
  // Past the 40 s this waits without a limit, so that there is an exit code to return.
  if (!answered)
    stopCode = stop.Wait();
  if (out)
    *out = stop.Output();
  if (code)
    *code = serviceCode;
  return stopCode;
}

// Opens a design transfer and leaves it in the middle: the header announces the full size, but
// only the first 50 bytes follow. The connection stays open until Finish sends the rest or the
// object goes away.
HalfSentDesign::HalfSentDesign(const ServiceSetup &setup, const std::string &name)
    : fTransfer(setup.commandPort),
      fDesign(
          "<?xml version=\"1.0\"?>\n<DesignFile><VersionInfo><UID>4.77.9</UID></VersionInfo><PatientInfo/>"
          "<Settings><Volumes>10</Volumes><Slices>5</Slices><RepetitionTime>2.5</RepetitionTime></Settings>"
          "</DesignFile>\n") {
  fTransfer.Send("ADDDESIGN\r\n" + name + "\r\n" + std::to_string(fDesign.size()) + "\r\nEOT\r\n");
  // An exact comparison, so a reply with anything before or after the OK counts as not started.
  started = fTransfer.Read("OK\r\n") == "OK\r\n";
  fTransfer.Send(fDesign.substr(0, 50));
  fTransfer.Read("50\r\n");
}

std::string HalfSentDesign::Finish() {
  // Has to go on at the same offset, 50, at which the constructor stopped, or the total would not
  // match the announced size.
  fTransfer.Send(fDesign.substr(50) + "EOT\r\n");
  return fTransfer.Read("EOT\r\n");
}

// Builds the command without running it, so a test can also start it as a Process of its own.
// Options go before the peer's address and port, and the files come last, as storescu expects.
std::vector<std::string> StoreSCUCommand(const ServiceSetup &setup, const std::vector<std::string> &files,
                                         const std::string &callingAE, bool verbose,
                                         const std::vector<std::string> &options) {
  std::vector<std::string> args = {Tool("storescu")};
  if (verbose)
    args.push_back("-v");
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(),
              {"-aet", callingAE, "-aec", setup.aeTitle, "127.0.0.1", std::to_string(setup.dicomPort)});
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

int StoreSCU(const ServiceSetup &setup, const std::vector<std::string> &files, std::string *output,
             const std::string &callingAE, bool verbose, const std::vector<std::string> &options) {
  Process p(StoreSCUCommand(setup, files, callingAE, verbose, options), {"TCP_NODELAY=1"});
  const int code = p.Wait();
  if (output)
    *output = p.Output();
  return code;
}

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t Occurrences(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
    ++n;
  return n;
}

// The lines land in [ReceptorSettings], the only section Write puts into this file.
void AppendSettings(const ServiceSetup &setup, const std::string &lines) {
  std::ofstream(setup.common + "Config/Receptor.ini", std::ios::app) << lines;
}

// Replaces the configuration under a running service. The files are written in a side folder and
// renamed into place; within one file system that is atomic, so a reader finds either the old file
// or the complete new one. staged is a copy, so changing its common does not affect the caller.
void Stage(const ServiceSetup &setup, ServiceSetup staged, bool toolkitConfiguration) {
  staged.common = setup.common + "staged/";
  staged.Write();
  fs::rename(staged.common + "Config/Receptor.ini", setup.common + "Config/Receptor.ini");
  if (toolkitConfiguration)
    fs::rename(staged.common + "Config/merge.ini", setup.common + "Config/merge.ini");
}

// A single attempt without retries; wrap it in Eventually where the service may need time.
bool Echoes(const ServiceSetup &setup) {
  Process echo({Tool("echoscu"), "-aet", "RELOADED", "-aec", setup.aeTitle, "127.0.0.1",
                std::to_string(setup.dicomPort)});
  return echo.Wait() == 0;
}

// Returns a connected socket that the caller must close, or -1 if nobody accepts.
int ConnectTo(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(uint16_t(port));
  if (::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0)
    return s;
  ::close(s);
  return -1;
}

// Makes a real connection and drops it, which the listener sees as a client that leaves without a
// word.
bool Listens(int port) {
  const int s = ConnectTo(port);
  if (s < 0)
    return false;
  ::close(s);
  return true;
}

void WriteAndClose(int port, const std::string &bytes) {
  const int s = ConnectTo(port);
  ASSERT_GE(s, 0);
  EXPECT_EQ(::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  ::close(s);
}

// Checks each UID against the database and the disk, and returns one line for each that lacks a
// row or a file, such as "1.2.3: no row". An empty result means that all of them are stored. A row
// with an empty Path is reported as no row too.
std::vector<std::string> Unstored(const ServiceSetup &setup, const std::vector<std::string> &uids) {
  std::map<std::string, std::string> paths;
  for (const auto &row :
       studydb_test::Rows(setup.database, R"(SELECT "ImageUID", "Path" FROM "InstanceTable")"))
    paths[row[0]] = row[1];
  std::vector<std::string> missing;
  for (const std::string &uid : uids) {
    auto it = paths.find(uid);
    std::string path = it == paths.end() ? std::string() : it->second;
    // Paths in the table may contain backslashes, which would be ordinary file name characters on
    // Linux.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || !fs::is_regular_file(setup.store + path))
      missing.push_back(uid + (path.empty() ? ": no row" : ": no file " + path));
  }
  return missing;
}

// Counts through all subfolders. The extension includes its dot and is matched by case, so ".dcm"
// does not count "A.DCM".
int StoreFiles(const ServiceSetup &setup, const std::string &extension) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(setup.store, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    n += it->path().extension() == extension ? 1 : 0;
  return n;
}

// Not handed to the programs a test starts: the port comes free when the
// test lets it go.
TakenPort::TakenPort() : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_ANY);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  EXPECT_EQ(::listen(fd, 1), 0);
  // sin_port was left 0, so the kernel chose a free port at bind; getsockname writes it back into
  // at.
  socklen_t length = sizeof at;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length);
  port = ntohs(at.sin_port);
}

TakenPort::~TakenPort() { ::close(fd); }

// Runs the service in a mount namespace of its own with a 1 MB tmpfs over folder. The mount is
// private, so the rest of the system does not see it and it vanishes with the service.
ServiceOnASmallDisk::ServiceOnASmallDisk(const std::string &folder, bool seeded, bool fullAtStart)
    : fFolder(folder), fFilled(fullAtStart) {
  fs::create_directories(fFolder);
  // With sh -c, the word after the script becomes $0, here the folder, and the rest becomes "$@",
  // the service's command line. Passing them as arguments spares quoting them in the script.
  std::string script = "set -e; mount -t tmpfs -o size=1m velmsmall \"$0\"; ";
  if (seeded) {
    // The mount hides what the folder already holds, so the content is copied aside first and put
    // into the tmpfs from there. A seed left by an earlier start is removed so that old files
    // don't mix in.
    fs::remove_all(fFolder + ".seed");
    fs::copy(fFolder, fFolder + ".seed", fs::copy_options::recursive);
    script += "cp -a \"$0\".seed/. \"$0\"/; ";
  }
  // dd runs until the disk is full and so ends with an error; without "|| true", set -e would stop
  // the script before the service starts.
  if (fullAtStart)
    script += "dd if=/dev/zero of=\"$0\"/filler bs=4k 2>/dev/null || true; ";
  // unshare and the final exec replace the running program without forking, so the pid held by
  // Process is the service's own. Stop and Inside rely on that.
  fProcess = std::make_unique<Process>(
      std::vector<std::string>{"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                               script + "exec \"$@\"", fFolder, VELM_RECEPTOR_PROGRAM, "--foreground"},
      std::vector<std::string>{"VELM_RECEPTOR_MEMORY_LIMIT_MB=100000"});
}

// Leads into the small disk through the service's own view of the file system. The plain folder
// path would show this test the directory beneath the mount. It works only while the service
// lives.
std::string ServiceOnASmallDisk::Inside() const {
  return "/proc/" + std::to_string(fProcess->Pid()) + "/root" + fFolder;
}

// Writes until the disk refuses, so no room is left whatever the service has stored by then.
void ServiceOnASmallDisk::Fill() {
  const int fd = ::open((Inside() + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << Inside();
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Checked before close, which could change errno. Another error would mean that the disk is not
  // really full.
  EXPECT_EQ(errno, ENOSPC);
  ::close(fd);
  fFilled = true;
}

// Also removes the filler the start script wrote, since fFilled starts out as fullAtStart.
void ServiceOnASmallDisk::Free() {
  if (fFilled)
    fs::remove(Inside() + "/filler");
  fFilled = false;
}

bool ServiceOnASmallDisk::Running() {
  int code = 0;
  return !fProcess->WaitFor(0, code);
}

int ServiceOnASmallDisk::Stop() {
  fProcess->Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(fProcess->WaitFor(20000, code)) << "receptor did not stop";
  return code;
}

// Mounting needs root, so tests with a small disk have to ask this first.
bool SmallDisksAvailable() { return ::geteuid() == 0 && fs::exists("/usr/bin/unshare"); }

// Sends a series of three images and returns how many the service accepted, 0 to 3. The series
// number is added to the default series UID, so calls with different numbers send different series
// and images.
int StoreThreeImages(const ServiceSetup &setup, int series, std::string *output) {
  ImageSpec spec;
  spec.seriesNumber = series;
  spec.seriesUID = ImageSpec{}.seriesUID + "." + std::to_string(series);
  const auto files = WriteSeries(setup.common + "in/" + std::to_string(series), 3, spec);
  std::string out;
  // The success lines counted below are printed only in verbose mode, hence the true.
  StoreSCU(setup, files, &out, "SCANNER", true, {"-ta", "10"});
  if (output)
    *output = out;
  return int(Occurrences(out, "Received Store Response (Success)"));
}

// Negotiates an association and keeps it open for the object's lifetime, to occupy the service.
// Verification is the only context offered, so it can echo but not store. ok tells whether the
// negotiation succeeded.
HeldAssociation::HeldAssociation(const ServiceSetup &setup, const std::string &callingAE)
    : fScu(std::make_unique<DcmSCU>()) {
  fScu->setAETitle(callingAE.c_str());
  fScu->setPeerHostName("127.0.0.1");
  fScu->setPeerPort(Uint16(setup.dicomPort));
  fScu->setPeerAETitle(setup.aeTitle.c_str());
  fScu->setACSETimeout(10);
  fScu->setDIMSETimeout(10);
  OFList<OFString> syntaxes;
  syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
  fScu->addPresentationContext(UID_VerificationSOPClass, syntaxes);
  ok = fScu->initNetwork().good() && fScu->negotiateAssociation().good();
}

// Defined here because unique_ptr needs the complete DcmSCU type to destroy it.
HeldAssociation::~HeldAssociation() = default;

// Context 0 leaves it to DcmSCU to pick the accepted one. Without an association nothing is sent.
bool HeldAssociation::Echo() { return ok && fScu->sendECHORequest(0).good(); }

// Starts a storescp as a forwarding target and enters it in the service's database, so that jobs
// can name it. The output folder is created first because storescp expects it to exist.
ForwardingPeer::ForwardingPeer(const ServiceSetup &s, const std::vector<std::string> &options)
    : setup(s), received(s.common + "peer/") {
  fs::create_directories(received);
  std::vector<std::string> args{Tool("storescp")};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-aet", "PEER", "-od", received, std::to_string(port)});
  storescp = std::make_unique<Process>(args, std::vector<std::string>{"TCP_NODELAY=1"});
  studydb_test::Rows(setup.database,
                     R"(INSERT INTO "RemoteEntities" ("uid", "name", "storageSCPTitle", "storageNode", )"
                     R"("storagePort") VALUES (1, 'PEER', 'PEER', '127.0.0.1', )" +
                         std::to_string(port) + ")");
}

// Takes rows as studydb_test::Rows returns them and uses their first column as the UID. The count
// in the header must match the number of UID lines. The reply is dropped, so follow the outcome
// through Sent or Arrived.
void ForwardingPeer::SendJob(const std::vector<std::vector<std::string>> &uids) const {
  std::string job = "NEWJOB\r\n" + std::to_string(uids.size()) + "\r\n1\r\n1\r\nalice\r\n";
  for (const auto &row : uids)
    job += row[0] + "\r\n";
  Exchange(setup.commandPort, job + "EOT\r\n", 500);
}

// Counts over the whole table, so several jobs on one database add up.
int ForwardingPeer::Sent() const {
  return std::stoi(
      studydb_test::Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLog" WHERE "status" = 'Sent')"));
}

// Gives names only, as a set, so the order of arrival does not matter in a comparison.
std::set<std::string> ForwardingPeer::Arrived() const {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(received))
    names.insert(e.path().filename().string());
  return names;
}

// Runs a dcmqrscp as a query and retrieve archive. Its HostTable names the service's title and
// port, which is how the archive finds the target of a C-MOVE.
Archive::Archive(const ServiceSetup &s) : setup(s), folder(s.common + "archive/") {
  fs::create_directories(folder);
  // The temporary stream is closed at the end of this statement, so the configuration is complete
  // on disk before dcmqrscp starts and reads it.
  std::ofstream(folder + "dcmqrscp.cfg") << "NetworkTCPPort = " << port
                                         << "\nMaxPDUSize = 16384\nMaxAssociations = 16\n"
                                            "HostTable BEGIN\nreceiver = ("
                                         << setup.aeTitle << ", 127.0.0.1, " << setup.dicomPort
                                         << ")\nHostTable END\nVendorTable BEGIN\nVendorTable END\n"
                                            "AETable BEGIN\nARCHIVE "
                                         << folder << " RW (200, 1024mb) ANY\nAETable END\n";
  // Its single-process mode falls over after the first association: it forks.
  dcmqrscp =
      std::make_unique<Process>(std::vector<std::string>{Tool("dcmqrscp"), "-c", folder + "dcmqrscp.cfg"},
                                std::vector<std::string>{"TCP_NODELAY=1"});
}

// Fills the archive with files. The constructor does not wait until dcmqrscp listens, so failed
// attempts are repeated, up to 50 times with 100 ms between them. Returns 0 on success, otherwise
// the last exit code.
int Archive::Load(const std::vector<std::string> &files) {
  std::vector<std::string> args = {Tool("storescu"),    "-aet", "LOADER", "-aec", "ARCHIVE", "127.0.0.1",
                                   std::to_string(port)};
  args.insert(args.end(), files.begin(), files.end());
  int loaded = -1;
  for (int i = 0; i < 50 && loaded != 0; ++i) {
    Process load(args, {"TCP_NODELAY=1"});
    loaded = load.Wait();
    if (loaded != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return loaded;
}

// Asks the archive to send a study to the service, which receives it over a separate association
// from the archive. Returns movescu's exit code.
int Archive::MoveStudy(const std::string &studyUID, std::string *output) {
  Process move({Tool("movescu"), "-S", "-aet", "MOVESCU", "-aec", "ARCHIVE", "-aem", setup.aeTitle, "-k",
                "QueryRetrieveLevel=STUDY", "-k", "StudyInstanceUID=" + studyUID, "127.0.0.1",
                std::to_string(port)},
               {"TCP_NODELAY=1"});
  const int code = move.Wait();
  if (output)
    *output = move.Output() + dcmqrscp->Output();
  return code;
}

} // namespace receptor_test
