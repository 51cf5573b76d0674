#pragma once
// What the tests of the running service share: DICOM files made on disk,
// DCMTK's tools and the receptor program started as processes, and plain
// TCP exchanges with the command port (from a chosen loopback source).

#include "testsupport/FreePort.h"

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

class DcmSCU;

namespace receptor_test {

using velm_test::FreePort;

struct ImageSpec {
  std::string patientName = "DOE^JOHN";
  std::string patientID = "PID-7";
  std::string studyID = "12";
  int seriesNumber = 3;
  std::string studyUID = "1.2.826.0.1.3680043.77.1";
  std::string seriesUID = "1.2.826.0.1.3680043.77.1.3";
  std::string sopUID = "1.2.826.0.1.3680043.77.1.3.1";
  int instance = 1;
  int size = 16; // rows and columns
  std::string seriesDescription;
};
// Writes an MR image file (explicit little endian).
void WriteImage(const std::string &path, const ImageSpec &spec);
// n images of one series, numbered from first, in folder; their paths.
std::vector<std::string> WriteSeries(const std::string &folder, int n, ImageSpec spec, int first = 1);

// A program started with this process's environment plus `env`, its output
// (stdout and stderr) in a file.
class Process {
public:
  Process(const std::vector<std::string> &args, const std::vector<std::string> &env = {});
  ~Process(); // kills it when still running
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;
  int Wait(); // exit code, -signal when killed
  bool WaitFor(int ms, int &code);
  void Signal(int sig);
  std::string Output() const;
  pid_t Pid() const { return fPid; }

private:
  void CheckSanitizerReports() const;
  std::string fLog;
  pid_t fPid = -1;
};

// Whether done() holds within ms, asked every 50 ms.
bool Eventually(const std::function<bool()> &done, int ms = 20000);
// A file's bytes ("" when it cannot be read).
std::string ReadFile(const std::string &path);

// Kilobytes of a line of /proc/<pid>/status ("VmRSS", "VmHWM"); 0 when absent.
long StatusKb(pid_t pid, const std::string &key);
// The process's open descriptors.
int Descriptors(pid_t pid);

// Whether a process of that pid is alive.
bool Alive(pid_t pid);
// The pid in the pid file of a detached service of the common folder
// (Receptor/receptor.pid), 0 when there is none.
pid_t DetachedServicePid();
// Ends, with the test, a detached service that a failed test left running.
struct StopsTheDetachedService {
  StopsTheDetachedService() = default;
  ~StopsTheDetachedService();
  StopsTheDetachedService(const StopsTheDetachedService &) = delete;
  StopsTheDetachedService &operator=(const StopsTheDetachedService &) = delete;
};

// A DCMTK tool by name (storescu, echoscu, findscu, ...).
std::string Tool(const std::string &name);

// The service's world in a fresh common folder: settings, toolkit
// configuration, a fresh database and the image store.
struct ServiceSetup {
  ServiceSetup();
  std::string common; // $VELM_COMMON_DIR, ending with '/'
  std::string store;  // DBFolder, without trailing '/'
  std::string database;
  std::string aeTitle = "VELM_RCV";
  int dicomPort = 0;
  int commandPort = 0;
  std::string controlPeers = "127.0.0.1";
  int logLevel = 2;
  void Write() const;          // Receptor.ini and merge.ini
  std::string LogText() const; // today's text log
  // Waits until the log holds the text.
  bool WaitForLog(const std::string &text, int ms = 10000) const;
};

// receptor --foreground for the setup, started and waited for until its
// listener answers (echo) unless `ready` is false.
class Receptor {
public:
  explicit Receptor(const ServiceSetup &setup, bool ready = true, const std::vector<std::string> &env = {});
  // SIGTERM and the exit code.
  int Stop();
  Process &process() { return fProcess; }

private:
  const ServiceSetup &fSetup;
  Process fProcess;
};

// One command exchange from `source` (a loopback address): sends `bytes`,
// then reads until the peer closes or `ms` pass; "" when the connection was
// refused or closed at once.
std::string Exchange(int port, const std::string &bytes, int ms = 10000,
                     const std::string &source = "127.0.0.1");

// An interactive exchange: sends, then reads what arrives within ms.
class Client {
public:
  explicit Client(int port, const std::string &source = "127.0.0.1");
  ~Client();
  Client(const Client &) = delete;
  Client &operator=(const Client &) = delete;
  void Send(const std::string &bytes);
  // Reads until `until` has arrived (or the peer closed, or ms passed).
  std::string Read(const std::string &until, int ms = 8000);
  // Whether the peer closes the connection within ms (what it sends meanwhile is dropped).
  bool Closed(int ms);

private:
  // Takes what arrives before `end` into `into`: its count, 0 when the peer
  // closed, -1 when the time passed.
  int Receive(std::chrono::steady_clock::time_point end, std::string &into);
  int s = -1;
  std::string got;
};

// receptor --stop as an administrator runs it (after `runner`, a program
// and its arguments that run it, nsenter for one): its exit code, its output
// in `out`. A `service` started by this process is gone for --stop, which
// waits for that, only once reaped: it is reaped meanwhile, its exit code
// in `code` (-1 while it runs on).
int StopAsAnAdministrator(std::string *out = nullptr, Process *service = nullptr, int *code = nullptr,
                          const std::vector<std::string> &runner = {});

// A design file on its way over the command port, half of it sent: the
// service holds it under a temporary name until the rest comes.
class HalfSentDesign {
public:
  HalfSentDesign(const ServiceSetup &setup, const std::string &name);
  // Sends the rest; what the service answers.
  std::string Finish();
  bool started = false;

private:
  Client fTransfer;
  std::string fDesign;
};

// storescu's command line for the files; -aec and the port from the setup,
// `options` before them.
std::vector<std::string> StoreSCUCommand(const ServiceSetup &setup, const std::vector<std::string> &files,
                                         const std::string &callingAE = "STORESCU", bool verbose = true,
                                         const std::vector<std::string> &options = {});
// Runs it.
int StoreSCU(const ServiceSetup &setup, const std::vector<std::string> &files, std::string *output = nullptr,
             const std::string &callingAE = "STORESCU", bool verbose = true,
             const std::vector<std::string> &options = {});

// How often `what` stands in the text (a log, a tool's output).
size_t Occurrences(const std::string &text, const std::string &what);
// Lines added to the setup's settings file.
void AppendSettings(const ServiceSetup &setup, const std::string &lines);
// Puts `staged`'s settings file (and its toolkit configuration when asked)
// in the place of `setup`'s at once, so that a reload never reads half a file.
void Stage(const ServiceSetup &setup, ServiceSetup staged, bool toolkitConfiguration = false);
// Whether an echo to the setup's title and port is answered.
bool Echoes(const ServiceSetup &setup);
// A socket connected to a port on 127.0.0.1; -1 when the connection is refused.
int ConnectTo(int port);
// Whether anything takes connections on the port.
bool Listens(int port);
// A connection that writes its bytes whole and closes at once, as the
// database window sends its jobs.
void WriteAndClose(int port, const std::string &bytes);
// Of the instances answered with success, those without their row or their
// file in the store.
std::vector<std::string> Unstored(const ServiceSetup &setup, const std::vector<std::string> &uids);
// Files of the store with the extension (".dcm" stored, ".part" temporary).
int StoreFiles(const ServiceSetup &setup, const std::string &extension);
// A port another program listens on (on every address).
struct TakenPort {
  TakenPort();
  ~TakenPort();
  TakenPort(const TakenPort &) = delete;
  TakenPort &operator=(const TakenPort &) = delete;
  int fd = -1;
  int port = 0;
};

// receptor --foreground in a mount namespace of its own, where `folder` (of
// the common folder) is a 1 MiB memory file system: one holding a copy of
// what the folder held when `seeded`, filled to the last block before the
// start when `fullAtStart`. The test reaches it through the process's root.
// Needs root and unshare (SmallDisksAvailable).
class ServiceOnASmallDisk {
public:
  ServiceOnASmallDisk(const std::string &folder, bool seeded, bool fullAtStart = false);
  ~ServiceOnASmallDisk() { Free(); }
  ServiceOnASmallDisk(const ServiceOnASmallDisk &) = delete;
  ServiceOnASmallDisk &operator=(const ServiceOnASmallDisk &) = delete;
  // The folder as the service sees it.
  std::string Inside() const;
  // Takes every block left.
  void Fill();
  void Free();
  bool Running();
  // SIGTERM and the exit code.
  int Stop();
  std::string Output() const { return fProcess->Output(); }

private:
  const std::string fFolder;
  bool fFilled;
  std::unique_ptr<Process> fProcess;
};
bool SmallDisksAvailable();

// Three images of a series of their own stored under the setup's title; the
// number answered with success.
int StoreThreeImages(const ServiceSetup &setup, int series, std::string *output = nullptr);

// An association of DCMTK's service user (verification only) to the
// setup's title and port, held idle until it goes.
class HeldAssociation {
public:
  explicit HeldAssociation(const ServiceSetup &setup, const std::string &callingAE = "HOLDER");
  ~HeldAssociation();
  HeldAssociation(const HeldAssociation &) = delete;
  HeldAssociation &operator=(const HeldAssociation &) = delete;
  // An echo over it, answered.
  bool Echo();
  bool ok = false;

private:
  std::unique_ptr<DcmSCU> fScu;
};

// storescp as the remote entity 1 ("PEER") of the service's database, which
// writes what it receives to `received` as MR.<SOP Instance UID>.
struct ForwardingPeer {
  // `options` go to storescp before the port.
  explicit ForwardingPeer(const ServiceSetup &s, const std::vector<std::string> &options = {});
  // NEWJOB of the instances (the first field of each row) to the peer; it
  // has no answer.
  void SendJob(const std::vector<std::vector<std::string>> &uids) const;
  // Images of the job log sent.
  int Sent() const;
  // The names of the files the peer wrote.
  std::set<std::string> Arrived() const;
  const ServiceSetup &setup;
  int port = FreePort();
  std::string received;
  std::unique_ptr<Process> storescp;
};

// dcmqrscp as the archive "ARCHIVE", which knows the setup's service as a
// move destination by its title.
struct Archive {
  explicit Archive(const ServiceSetup &s);
  // Stores the files into the archive (retried while it starts); storescu's
  // exit code.
  int Load(const std::vector<std::string> &files);
  // movescu's study-level move of the study to the service; its exit code.
  int MoveStudy(const std::string &studyUID, std::string *output = nullptr);
  const ServiceSetup &setup;
  std::string folder;
  int port = FreePort();
  std::unique_ptr<Process> dcmqrscp;
};

} // namespace receptor_test
