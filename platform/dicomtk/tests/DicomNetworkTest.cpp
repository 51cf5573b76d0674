/*
 * Exercises the toolkit's network calls over real loopback connections, in both roles: as acceptor
 * it is called by DCMTK's command line tools, as requestor it calls DCMTK's storage server, a bare
 * socket or its own acceptor on another thread. A global environment writes the configuration and
 * registers one application before the first test, and the tests share its folder, port and
 * application number. Helpers spawn the tools, capture their output and retry until a listener is
 * up. Most checks pair the status returned here with what the other end saw.
 */
#include "platform/dicomtk/DicomNetwork.h"
#include "testsupport/FreePort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace plat;
using namespace std::chrono;

extern char **environ;

namespace {

// Filled in by the environment's SetUp and empty until then. It ends in a slash, so file names are
// appended directly.
std::string gFolder;
int gPort = 0;
// The registration test releases and registers this again, so its value can differ between tests;
// use the variable, not a fixed number.
int gApp = -1;

// The toolkit started once per test program, listening on a free port.
class NetworkEnvironment : public ::testing::Environment {
public:
  // The order matters: the folder must exist before the ini file is written into it, and the ini
  // path must be set before the library is initialized from it.
  void SetUp() override {
    // A variable that is set but empty counts as unset. The process id in the folder name keeps
    // test programs running at the same time apart.
    const char *base = std::getenv("VELM_TEST_TMP");
    gFolder = std::string(base && *base ? base : "/tmp/velm-testtmp") + "/dicomnet-" +
              std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(gFolder);
    gPort = velm_test::FreePort();
    const std::string ini = gFolder + "merge.ini";
    std::ofstream(ini) << "[Network]\nListenPort = " << gPort
                       << "\n[Storage_SCP_Service_List]\nServices = STANDARD_MR, STANDARD_CT\n"
                          "[Query_SCU_Service_List]\nServices = PATIENT_ROOT_QR_FIND, STUDY_ROOT_QR_MOVE\n"
                          "[Storage_SCU_Service_List]\nServices = STANDARD_MR, STANDARD_CT\n";
    ASSERT_EQ(MC_Set_MergeINI(ini.c_str()), MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Library_Initialization(nullptr, nullptr, nullptr), MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Register_Application(&gApp, "VELM_SCP"), MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Set_String_Config_Value(MC_CONFIG_LOG_FILE, (gFolder + "Receptormerge_test.log").c_str()),
              MC_NORMAL_COMPLETION);
    ::setenv("TCP_NODELAY", "1", 1);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a leftover file cannot fail a finished
    // run.
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
  }
};
// Runs during static initialization, ahead of the test run, and GoogleTest takes ownership of the
// object, so nothing here deletes it.
const auto *gEnvironment = ::testing::AddGlobalTestEnvironment(new NetworkEnvironment);

// One of DCMTK's tools, its output in a file.
struct Tool {
  // The arguments are taken by value because argv points into these strings, and they must live
  // until the spawn has returned. The counter gives each tool its own log, as several can run in
  // one test program.
  explicit Tool(std::vector<std::string> args) : log(gFolder + "tool-" + std::to_string(++counter) + ".log") {
    std::vector<char *> argv;
    for (std::string &a : args)
      argv.push_back(a.data());
    // The argument array must end in a null pointer, which is how the spawned program finds its
    // end.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must come after the open of descriptor 1: the actions run in order, and the reverse would
    // send the error output to the test program's own standard output.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    // posix_spawn does not search PATH, so the first argument has to be a path to the tool. The
    // child inherits the environment as it stands at this moment, TCP_NODELAY included.
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Marks the child as reaped. Without it the destructor would send SIGKILL to a process id the
    // system may have given to another process.
    pid = -1;
    // A tool ended by a signal has no exit code and yields -1, which no normal exit can produce.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Reads the log as it is now, so call Wait first when the complete text is needed.
  std::string Output() const {
    std::stringstream s;
    s << std::ifstream(log).rdbuf();
    return s.str();
  }
  ~Tool() {
    // Reached with a live child when a test leaves early or when the tool is a server that does
    // not end by itself. The Wait after the kill keeps a zombie from staying behind.
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      Wait();
    }
  }
  static inline int counter = 0;
  std::string log;
  pid_t pid = -1;
};

// Nothing is put between the two parts, so the macro has to end in a slash. Tests that need the
// file skip themselves when it is absent.
const std::string kSample = std::string(VELM_PUBLIC_SAMPLES) + "MR_small.dcm";

// Waits up to 10 seconds for a caller, checks who it says it is and accepts it. The checks are
// EXPECTs because the function returns a value, so after a failure it still returns, possibly with
// -1, and the caller's next ASSERT stops the test.
int Accepted(const char *expectCaller) {
  int app = -1, assoc = -1;
  EXPECT_EQ(MC_Wait_For_Association("Storage_SCP_Service_List", 10, &app, &assoc), MC_NORMAL_COMPLETION);
  EXPECT_EQ(app, gApp);
  AssocInfo info;
  EXPECT_EQ(MC_Get_Association_Info(assoc, &info), MC_NORMAL_COMPLETION);
  EXPECT_STREQ(info.RemoteApplicationTitle, expectCaller);
  EXPECT_STREQ(info.LocalApplicationTitle, "VELM_SCP");
  EXPECT_STREQ(info.RemoteIPAddress, "127.0.0.1");
  EXPECT_EQ(MC_Accept_Association(assoc), MC_NORMAL_COMPLETION);
  return assoc;
}

} // namespace

namespace {

// An echo from DCMTK's tool, accepted for gApp's title and answered.
void AnswerEcho() {
  // The tool runs as a separate process while this thread goes on to play the acceptor, so both
  // ends of the echo make progress without a second thread.
  Tool echo({VELM_ECHOSCU, "-aet", "ECHOSCU", "-aec", "VELM_SCP", "127.0.0.1", std::to_string(gPort)});
  int assoc = Accepted("ECHOSCU");
  int msg = -1, command = 0;
  char service[65];
  ASSERT_EQ(MC_Read_Message(assoc, 5, &msg, service, sizeof service, &command), MC_NORMAL_COMPLETION);
  EXPECT_EQ(command, C_ECHO_RQ);
  EXPECT_STREQ(service, "STANDARD_VERIFICATION");
  int rsp = -1;
  ASSERT_EQ(MC_Open_Message(&rsp, service, C_ECHO_RSP), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Send_Response_Message(assoc, 0, rsp), MC_NORMAL_COMPLETION);
  MC_Free_Message(&msg);
  MC_Free_Message(&rsp);
  // The tool releases the association once it has its answer. The closed state is reported on each
  // further read, as the second call shows, and the id stays in use until the close below resets
  // it to -1.
  EXPECT_EQ(MC_Read_Message(assoc, 5, &msg, service, sizeof service, &command), MC_ASSOCIATION_CLOSED);
  EXPECT_EQ(MC_Read_Message(assoc, 5, &msg, service, sizeof service, &command), MC_ASSOCIATION_CLOSED);
  EXPECT_EQ(MC_Close_Association(&assoc), MC_NORMAL_COMPLETION);
  EXPECT_EQ(assoc, -1);
  EXPECT_EQ(echo.Wait(), 0) << echo.Output();
}

} // namespace

TEST(DicomNetwork, EchoFromDcmtkToolIsAnswered) { AnswerEcho(); }

TEST(DicomNetwork, ATitleIsFoundHoweverOftenItWasRegisteredAgainAndWhateverElseIsRegistered) {
  // Each reload of the service releases its title and registers it again.
  for (int i = 0; i < 300; ++i) {
    // Both calls take the address of gApp: the release gives the number back and the registration
    // stores the new one, so the rest of the program follows along.
    ASSERT_EQ(MC_Release_Application(&gApp), MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Register_Application(&gApp, "VELM_SCP"), MC_NORMAL_COMPLETION);
  }
  EXPECT_EQ(gApp, 1) << "a released number is taken again";
  AnswerEcho();

  // A title whose number lies beyond a hundred others.
  std::vector<int> others(100, -1);
  // Released first so that the others take the low numbers: OTHER_0 gets 1, OTHER_99 gets 100, and
  // the title registered last gets 101. An incoming call must still be matched to it.
  ASSERT_EQ(MC_Release_Application(&gApp), MC_NORMAL_COMPLETION);
  for (size_t i = 0; i < others.size(); ++i)
    ASSERT_EQ(MC_Register_Application(&others[i], ("OTHER_" + std::to_string(i)).c_str()),
              MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Register_Application(&gApp, "VELM_SCP"), MC_NORMAL_COMPLETION);
  EXPECT_EQ(gApp, 101);
  AnswerEcho();
  for (int &other : others)
    EXPECT_EQ(MC_Release_Application(&other), MC_NORMAL_COMPLETION);
}

TEST(DicomNetwork, WaitWithoutCallerTimesOut) {
  int app = -1, assoc = -1;
  const auto start = steady_clock::now();
  EXPECT_EQ(MC_Wait_For_Association("Storage_SCP_Service_List", 2, &app, &assoc), MC_TIMEOUT);
  const auto took = steady_clock::now() - start;
  // The timeout is given in seconds. The lower bound leaves 100 ms for timer rounding, the upper
  // one allows for a busy machine while still catching a wait that runs on.
  EXPECT_GE(took, milliseconds(1900));
  EXPECT_LT(took, milliseconds(4000));
}

TEST(DicomNetwork, RejectionForTooManyAssociationsIsTransient) {
  if (!std::filesystem::exists(kSample))
    GTEST_SKIP() << "public sample files not installed";
  Tool store(
      {VELM_STORESCU, "-aet", "STORESCU", "-aec", "VELM_SCP", "127.0.0.1", std::to_string(gPort), kSample});
  int app = -1, assoc = -1;
  ASSERT_EQ(MC_Wait_For_Association("Storage_SCP_Service_List", 10, &app, &assoc), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Reject_Association(assoc, TRANSIENT_LOCAL_LIMIT_EXCEEDED), MC_NORMAL_COMPLETION);
  // A rejected association is gone at once: its id is no longer valid, and no close follows.
  AssocInfo info;
  EXPECT_EQ(MC_Get_Association_Info(assoc, &info), MC_INVALID_ASSOC_ID);
  // Waiting for the exit also completes the log, which the next check searches for the reason the
  // caller was given.
  EXPECT_NE(store.Wait(), 0);
  EXPECT_NE(store.Output().find("Reason: Local Limit Exceeded"), std::string::npos) << store.Output();
}

TEST(DicomNetwork, StoredObjectArrivesAsMessageAndTheResponseStatusReachesThePeer) {
  if (!std::filesystem::exists(kSample))
    GTEST_SKIP() << "public sample files not installed";
  Tool store({VELM_STORESCU, "-v", "-aet", "STORESCU", "-aec", "VELM_SCP", "127.0.0.1", std::to_string(gPort),
              kSample});
  int assoc = Accepted("STORESCU");
  char service[65];
  // The configured list names MR before CT, yet CT is expected first: on the accepting side the
  // order comes from the caller's proposal. The requestor's side, tested further down, keeps the
  // order of its list.
  std::vector<std::string> services;
  for (MC_STATUS st = MC_Get_First_Acceptable_Service(assoc, service, sizeof service);
       st == MC_NORMAL_COMPLETION; st = MC_Get_Next_Acceptable_Service(assoc, service, sizeof service))
    services.push_back(service);
  EXPECT_EQ(services, (std::vector<std::string>{"STANDARD_CT", "STANDARD_MR"})); // the list's, as proposed
  int msg = -1, command = 0;
  ASSERT_EQ(MC_Read_Message(assoc, 5, &msg, service, sizeof service, &command), MC_NORMAL_COMPLETION);
  EXPECT_EQ(command, C_STORE_RQ);
  EXPECT_STREQ(service, "STANDARD_MR");
  char uid[65];
  // 0008,0018 is the SOP Instance UID and 0028,0010 below is Rows. Together they show that both
  // text and binary values survive the transfer.
  ASSERT_EQ(MC_Get_Value_To_String(msg, 0x00080018, sizeof uid, uid), MC_NORMAL_COMPLETION);
  EXPECT_STREQ(uid, "1.3.6.1.4.1.5962.1.1.4.1.1.20040826185059.5457");
  unsigned rows = 0;
  EXPECT_EQ(MC_Get_Value_To_UInt(msg, 0x00280010, &rows), MC_NORMAL_COMPLETION);
  EXPECT_EQ(rows, 64u);
  // Starts as the invalid value so that a call which reports success without storing anything is
  // noticed.
  TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX;
  EXPECT_EQ(MC_Get_Message_Transfer_Syntax(msg, &ts), MC_NORMAL_COMPLETION);
  EXPECT_EQ(ts, EXPLICIT_LITTLE_ENDIAN);
  int rsp = -1;
  ASSERT_EQ(MC_Open_Message(&rsp, service, C_STORE_RSP), MC_NORMAL_COMPLETION);
  // 0xA700 is the DICOM storage status for lack of resources. Sending a failure rather than 0 lets
  // the tool's log prove that the status itself travelled, not just some response.
  EXPECT_EQ(MC_Send_Response_Message(assoc, 0xA700, rsp), MC_NORMAL_COMPLETION);
  // One response per request.
  EXPECT_EQ(MC_Send_Response_Message(assoc, 0, rsp), MC_INVALID_CALL_STATE);
  MC_Free_Message(&msg);
  MC_Free_Message(&rsp);
  EXPECT_EQ(MC_Read_Message(assoc, 5, &msg, service, sizeof service, &command), MC_ASSOCIATION_CLOSED);
  EXPECT_EQ(MC_Close_Association(&assoc), MC_NORMAL_COMPLETION);
  // The exit code is not looked at; the evidence is the text in the log, complete once the tool
  // has ended.
  store.Wait();
  EXPECT_NE(store.Output().find("Refused: OutOfResources"), std::string::npos) << store.Output();
}

TEST(DicomNetwork, RequestorProposesItsListAndSendsAQuery) {
  // Both ends live in this process, so the acceptor needs its own thread: each side blocks until
  // the other has done its part.
  std::thread acceptor([] {
    int app = -1, assoc = -1;
    ASSERT_EQ(MC_Wait_For_Association("Query_SCU_Service_List", 10, &app, &assoc), MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Accept_Association(assoc), MC_NORMAL_COMPLETION);
    int msg = -1, command = 0;
    char service[65];
    ASSERT_EQ(MC_Read_Message(assoc, 5, &msg, service, sizeof service, &command), MC_NORMAL_COMPLETION);
    EXPECT_EQ(command, C_FIND_RQ);
    EXPECT_STREQ(service, "PATIENT_ROOT_QR_FIND");
    char name[65];
    EXPECT_EQ(MC_Get_Value_To_String(msg, 0x00100010, sizeof name, name), MC_NORMAL_COMPLETION);
    EXPECT_STREQ(name, "DOE*");
    // 0000,0900 is the Status attribute, which belongs to responses. Asking a request for it gives
    // an invalid tag, not an empty value.
    EXPECT_EQ(MC_Get_Value_To_String(msg, 0x00000900, sizeof name, name), MC_INVALID_TAG);
    MC_Free_Message(&msg);
    EXPECT_EQ(MC_Read_Message(assoc, 5, &msg, service, sizeof service, &command), MC_ASSOCIATION_CLOSED);
    MC_Close_Association(&assoc);
  });
  int assoc = -1, port = gPort;
  // The listener starts with the acceptor's first wait.
  MC_STATUS opened = MC_NETWORK_FAILURE;
  // Tries at once, then every 50 ms, for about 5 seconds in all. Only a network failure is
  // retried; any other status ends the loop and reaches the check below.
  for (int i = 0; i < 100 && opened == MC_NETWORK_FAILURE; ++i) {
    std::this_thread::sleep_for(milliseconds(i ? 50 : 0));
    opened = MC_Open_Association(gApp, &assoc, "VELM_SCP", &port, "127.0.0.1", "Query_SCU_Service_List");
  }
  ASSERT_EQ(opened, MC_NORMAL_COMPLETION);
  std::vector<std::string> services;
  char service[65];
  for (MC_STATUS st = MC_Get_First_Acceptable_Service(assoc, service, sizeof service);
       st == MC_NORMAL_COMPLETION; st = MC_Get_Next_Acceptable_Service(assoc, service, sizeof service))
    services.push_back(service);
  EXPECT_EQ(services, (std::vector<std::string>{"PATIENT_ROOT_QR_FIND", "STUDY_ROOT_QR_MOVE"}));
  // Four bytes cannot hold even the first name, and the call must say so instead of cutting it
  // short.
  char tiny[4];
  EXPECT_EQ(MC_Get_First_Acceptable_Service(assoc, tiny, sizeof tiny), MC_BUFFER_TOO_SMALL);
  int msg = -1;
  ASSERT_EQ(MC_Open_Message(&msg, "PATIENT_ROOT_QR_FIND", C_FIND_RQ), MC_NORMAL_COMPLETION);
  // 0008,0052 is the Query/Retrieve Level and 0010,0010 the Patient's Name, whose trailing
  // asterisk is a wildcard. The acceptor checks that it arrives unchanged.
  ASSERT_EQ(MC_Set_Value_From_String(msg, 0x00080052, "PATIENT"), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Set_Value_From_String(msg, 0x00100010, "DOE*"), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Send_Request_Message(assoc, msg), MC_NORMAL_COMPLETION);
  MC_Free_Message(&msg);
  // Has to come before the join: the acceptor's last read is waiting for this close and expects to
  // see the association end.
  EXPECT_EQ(MC_Close_Association(&assoc), MC_NORMAL_COMPLETION);
  acceptor.join();

  // DICOM limits an application title to 16 characters and this one has 30, so the call is refused
  // for its title.
  EXPECT_EQ(MC_Open_Association(gApp, &assoc, "VELM_SCP_WITH_A_TOO_LONG_TITLE", &port, "127.0.0.1",
                                "Query_SCU_Service_List"),
            MC_INVALID_AE_TITLE);
}

TEST(DicomNetwork, TransferSyntaxCodes) {
  const std::pair<const char *, TRANSFER_SYNTAX> cases[] = {
      {"1.2.840.10008.1.2", IMPLICIT_LITTLE_ENDIAN},
      {"1.2.840.10008.1.2.1", EXPLICIT_LITTLE_ENDIAN},
      {"1.2.840.10008.1.2.5", RLE},
      {"1.2.840.10008.1.2.4.50", JPEG_BASELINE},
      {"1.2.840.10008.1.2.4.51", JPEG_EXTENDED_2_4},
      {"1.2.840.10008.1.2.4.70", JPEG_LOSSLESS_HIER_14}};
  // Checks the numbers behind the names as well, so that reordering the enumeration, which would
  // keep the name comparison true, fails here.
  const int codes[] = {100, 101, 105, 106, 107, 123};
  for (size_t i = 0; i < 6; ++i) {
    TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX;
    EXPECT_EQ(MC_Get_Enum_From_Transfer_Syntax(cases[i].first, &ts), MC_NORMAL_COMPLETION);
    EXPECT_EQ(ts, cases[i].second);
    EXPECT_EQ(int(ts), codes[i]);
  }
  unsigned long bytes = 0;
  EXPECT_EQ(MC_Report_Memory(&bytes), MC_NORMAL_COMPLETION);
  // The reported figure must exceed 1 MiB, 1048576 bytes.
  EXPECT_GT(bytes, 1ul << 20);
}

TEST(DicomNetwork, GarbageFromACallerEndsTheWait) {
  std::thread caller([] {
    // Gives the main thread time to enter its wait, so that the connection arrives while the wait
    // is running.
    std::this_thread::sleep_for(milliseconds(300));
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(gPort));
    if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
      // An array rather than a pointer, so sizeof covers the embedded zero bytes and the
      // terminating one: 16 bytes in all, where strlen would stop after the first.
      const char junk[] = "\x01\x00\x00\x00\xff\xff\xff\xffGARBAGE";
      ::send(s, junk, sizeof junk, 0);
    }
    ::close(s);
  });
  int app = -1, assoc = -1;
  // The bad caller ends the wait with its own status; MC_TIMEOUT here would mean that the
  // connection went unnoticed for the full 5 seconds.
  EXPECT_EQ(MC_Wait_For_Association("Storage_SCP_Service_List", 5, &app, &assoc), MC_NEGOTIATION_ABORTED);
  caller.join();
  // The network's own warnings have their file, the toolkit's log file.
  EXPECT_TRUE(std::filesystem::exists(gFolder + "Receptormerge_test.log"));
}

namespace {

// DCMTK's storage acceptor on a free port, once it listens.
struct Storescp {
  // The folder name is built from the port, which works because port is declared before folder and
  // members are initialized in that order.
  explicit Storescp(std::vector<std::string> options)
      : port(velm_test::FreePort()), folder(gFolder + "scp-" + std::to_string(port) + "/") {
    std::filesystem::create_directories(folder);
    std::vector<std::string> args{VELM_STORESCP, "-aet", "PEER", "-od", folder};
    // Options go in front of the port, which the tool expects as its final argument.
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(std::to_string(port));
    tool = std::make_unique<Tool>(args);
  }
  // Opens an association to it, waiting for its listener.
  MC_STATUS Open(int &assoc) {
    MC_STATUS st = MC_NETWORK_FAILURE;
    // Only a network failure, as seen while nobody listens yet, is tried again. A rejection is
    // returned at once, and the refusal test depends on that.
    for (int i = 0; i < 100 && st == MC_NETWORK_FAILURE; ++i) {
      std::this_thread::sleep_for(milliseconds(i ? 50 : 0));
      // The call takes a pointer to the port, so each attempt gets a fresh copy and the member
      // stays as it was.
      int p = port;
      st = MC_Open_Association(gApp, &assoc, "PEER", &p, "127.0.0.1", "Storage_SCU_Service_List");
    }
    return st;
  }
  int port;
  std::string folder;
  // Held by pointer because the tool can start only after its output folder exists. Destroying
  // this object destroys the tool, which kills the server.
  std::unique_ptr<Tool> tool;
};

// Runs a shell command and returns its standard output. A command that cannot be started yields an
// empty string, so callers searching for a text fail with an empty dump.
std::string Output(const std::string &command) {
  std::string out;
  if (FILE *p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
      out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Builds a minimal MR store request and returns its message id, which the caller must free. The
// instance UID is set twice: once in the data set and once as the command's Affected SOP Instance
// UID, since the receiver gets the two separately.
int StoreRequest(const char *instance) {
  int msg = -1;
  EXPECT_EQ(MC_Open_Empty_Message(&msg), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Set_Value_From_String(msg, 0x00080016, "1.2.840.10008.5.1.4.1.1.4"), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Set_Value_From_String(msg, 0x00080018, instance), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Set_Value_From_String(msg, 0x00100010, "STORE^TEST"), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Set_Message_Transfer_Syntax(msg, EXPLICIT_LITTLE_ENDIAN), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Set_Service_Command(msg, "STANDARD_MR", C_STORE_RQ), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Set_Value_From_String(msg, MC_ATT_AFFECTED_SOP_INSTANCE_UID, instance), MC_NORMAL_COMPLETION);
  return msg;
}

} // namespace

TEST(DicomNetwork, StoreRequestsReachStorescpInTheSyntaxItAccepted) {
  struct Case {
    std::vector<std::string> options;
    TRANSFER_SYNTAX accepted;
    const char *dumped;
  };
  // The second case makes storescp accept only implicit little endian, while StoreRequest marks
  // its message as explicit. The file must then come out implicit, which shows that the message is
  // sent in the syntax accepted and not in its own.
  const Case cases[] = {{{}, EXPLICIT_LITTLE_ENDIAN, "LittleEndianExplicit"},
                        {{"+xi"}, IMPLICIT_LITTLE_ENDIAN, "LittleEndianImplicit"}};
  for (const Case &c : cases) {
    Storescp scp(c.options);
    int assoc = -1;
    ASSERT_EQ(scp.Open(assoc), MC_NORMAL_COMPLETION);
    std::vector<std::pair<std::string, TRANSFER_SYNTAX>> services;
    ServiceInfo info;
    for (MC_STATUS st = MC_Get_First_Acceptable_Service(assoc, &info); st == MC_NORMAL_COMPLETION;
         st = MC_Get_Next_Acceptable_Service(assoc, &info))
      services.emplace_back(info.ServiceName, info.SyntaxType);
    EXPECT_EQ(services, (std::vector<std::pair<std::string, TRANSFER_SYNTAX>>{{"STANDARD_MR", c.accepted},
                                                                              {"STANDARD_CT", c.accepted}}));
    const std::string uids[2] = {"1.2.826.0.1.3680043.2.1125.7.1", "1.2.826.0.1.3680043.2.1125.7.2"};
    for (const std::string &uid : uids) {
      int msg = StoreRequest(uid.c_str());
      ASSERT_EQ(MC_Send_Request_Message(assoc, msg), MC_NORMAL_COMPLETION);
      // The request's own attributes stay on the message.
      char back[65];
      EXPECT_EQ(MC_Get_Value_To_String(msg, MC_ATT_AFFECTED_SOP_INSTANCE_UID, sizeof back, back),
                MC_NORMAL_COMPLETION);
      MC_Free_Message(&msg);
      int rsp = -1, command = 0;
      char service[65];
      ASSERT_EQ(MC_Read_Message(assoc, 5, &rsp, service, sizeof service, &command), MC_NORMAL_COMPLETION);
      EXPECT_EQ(command, C_STORE_RSP);
      EXPECT_STREQ(service, "STANDARD_MR");
      // Starts at a value other than success, so the 0 expected below has to come from the
      // response.
      unsigned status = 99;
      EXPECT_EQ(MC_Get_Value_To_UInt(rsp, MC_ATT_STATUS, &status), MC_NORMAL_COMPLETION);
      EXPECT_EQ(status, 0u);
      char comment[256];
      EXPECT_NE(MC_Get_Value_To_String(rsp, MC_ATT_ERROR_COMMENT, sizeof comment, comment),
                MC_NORMAL_COMPLETION);
      MC_Free_Message(&rsp);
    }
    EXPECT_EQ(MC_Close_Association(&assoc), MC_NORMAL_COMPLETION);
    for (const std::string &uid : uids) {
      // storescp names its files by modality prefix and instance UID, so the name alone already
      // shows that the right UID arrived.
      const std::string file = scp.folder + "MR." + uid;
      ASSERT_TRUE(std::filesystem::exists(file)) << file;
      // Prints just the transfer syntax, the patient name and the command's instance UID. The last
      // must be missing from the file.
      const std::string dump = Output("dcmdump +P 0002,0010 +P 0010,0010 +P 0000,1000 " + file);
      EXPECT_NE(dump.find(c.dumped), std::string::npos) << dump;
      EXPECT_NE(dump.find("STORE^TEST"), std::string::npos) << dump;
      // Command attributes travel in the command set only.
      EXPECT_EQ(dump.find("(0000,1000)"), std::string::npos) << dump;
    }
  }
}

namespace {

// A plain TCP listener on a loopback port; -1 when it cannot listen.
int LoopbackListener(int port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Allows binding a port that still has old connections in TIME_WAIT.
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Once listen has succeeded the kernel completes connections by itself, before accept is called.
  // Tests that use this listener can therefore open an association right away, with no retry loop.
  if (::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0) {
    ::close(listener);
    return -1;
  }
  return listener;
}

} // namespace

TEST(DicomNetwork, FailedAssociationRequestsAreToldApart) {
  {
    // The inner scope ends this server before the next part starts.
    Storescp refusing({"--refuse"});
    int assoc = -1;
    EXPECT_EQ(refusing.Open(assoc), MC_ASSOCIATION_REJECTED);
  }
  // A peer that takes the connection and closes it before answering.
  const int port = velm_test::FreePort();
  const int listener = LoopbackListener(port);
  ASSERT_GE(listener, 0);
  // The connection succeeds and is then dropped, which must be told apart from the refused
  // connection tested next on the same port.
  std::thread closer([listener] {
    const int c = ::accept(listener, nullptr, nullptr);
    if (c >= 0)
      ::close(c);
  });
  int assoc = -1, p = port;
  EXPECT_EQ(MC_Open_Association(gApp, &assoc, "PEER", &p, "127.0.0.1", "Storage_SCU_Service_List"),
            MC_NEGOTIATION_ABORTED);
  closer.join();
  ::close(listener);
  // Nobody listening.
  EXPECT_EQ(MC_Open_Association(gApp, &assoc, "PEER", &p, "127.0.0.1", "Storage_SCU_Service_List"),
            MC_NETWORK_FAILURE);
  // A list the configuration does not have: nothing to propose, nobody asked.
  EXPECT_EQ(MC_Open_Association(gApp, &assoc, "PEER", &p, "127.0.0.1", "No_Such_Service_List"),
            MC_EMPTY_SERVICE_LIST);
}

TEST(DicomNetwork, AnOutgoingConnectionSendsAtOnceAndLeavesTheEnvironmentAlone) {
  // Other threads of the program read the environment at any time (the
  // database engine does): the network layer must not write it.
  ::unsetenv("TCP_NODELAY");
  const int port = velm_test::FreePort();
  const int listener = LoopbackListener(port);
  ASSERT_GE(listener, 0);
  // Stays -1 when the caller's socket is not found, so the check at the end fails in that case
  // too. The thread writes it and the test reads it only after the join.
  int noDelay = -1;
  std::thread peer([&] {
    const int c = ::accept(listener, nullptr, nullptr);
    // Receiving a byte proves that the caller has connected and begun to send, so its socket
    // options are settled when they are inspected.
    char first;
    if (c < 0 || ::recv(c, &first, 1, 0) != 1)
      return;
    // The caller's end of the connection is a descriptor of this process.
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
      const int fd = std::atoi(e.path().filename().c_str());
      sockaddr_in to{};
      socklen_t length = sizeof to;
      int value = 0;
      socklen_t size = sizeof value;
      // Both ends of the connection are open in this process. Only the caller's end has the
      // listener's port as its peer; the accepted end sees the caller's temporary port.
      // Descriptors that are not connected sockets fail getpeername and are passed over.
      if (::getpeername(fd, reinterpret_cast<sockaddr *>(&to), &length) == 0 && to.sin_family == AF_INET &&
          ntohs(to.sin_port) == port && ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0)
        noDelay = value;
    }
    ::close(c);
  });
  int assoc = -1, p = port;
  EXPECT_EQ(MC_Open_Association(gApp, &assoc, "PEER", &p, "127.0.0.1", "Storage_SCU_Service_List"),
            MC_NEGOTIATION_ABORTED);
  peer.join();
  ::close(listener);
  EXPECT_EQ(noDelay, 1);
  // The variable was removed at the start of the test, so finding it now would mean that opening
  // the association had set it.
  EXPECT_EQ(std::getenv("TCP_NODELAY"), nullptr);
  // DCMTK's tools in the other tests.
  ::setenv("TCP_NODELAY", "1", 1);
}

TEST(DicomNetwork, OnlyAPeerThatAbortsOrClosesTheNegotiationHasItAborted) {
  struct Case {
    const char *what;
    std::string answer; // sent once the request is in
    bool close;         // then the peer closes, else it waits for the caller to
    MC_STATUS expected;
  };
  // The answers contain zero bytes, so their lengths are given explicitly; built from the literal
  // alone, a string would end at the first zero.
  const Case cases[] = {
      {"closes the connection", "", true, MC_NEGOTIATION_ABORTED},
      {"answers with an A-ABORT", std::string("\x07\x00\x00\x00\x00\x04\x00\x00\x00\x00", 10), false,
       MC_NEGOTIATION_ABORTED},
      {"answers with an A-ABORT and closes", std::string("\x07\x00\x00\x00\x00\x04\x00\x00\x00\x00", 10),
       true, MC_NEGOTIATION_ABORTED},
      {"answers with no PDU of the protocol", std::string("\x0a\x00\x00\x00\x00\x02\x00\x00", 8), false,
       MC_NETWORK_FAILURE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int port = velm_test::FreePort();
    const int listener = LoopbackListener(port);
    ASSERT_GE(listener, 0);
    std::thread peer([&] {
      const int s = ::accept(listener, nullptr, nullptr);
      if (s < 0)
        return;
      // Bounds each receive to 5 seconds, so the thread ends and can be joined even if the caller
      // keeps its connection open.
      timeval tv{5, 0};
      ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      char buf[65536];
      if (::recv(s, buf, sizeof buf, 0) > 0) {
        if (!c.answer.empty())
          ::send(s, c.answer.data(), c.answer.size(), MSG_NOSIGNAL);
        // When the peer is not the one to close, it holds the connection until the caller does.
        // The result then has to come from the answer itself and not from a lost connection.
        while (!c.close && ::recv(s, buf, sizeof buf, 0) > 0) {
        }
      }
      ::close(s);
    });
    int assoc = -1, p = port;
    const auto start = steady_clock::now();
    EXPECT_EQ(MC_Open_Association(gApp, &assoc, "PEER", &p, "127.0.0.1", "Storage_SCU_Service_List"),
              c.expected);
    // Shows that the caller reacted to the answer or the close and did not sit out a long timeout.
    EXPECT_LT(steady_clock::now() - start, seconds(5));
    peer.join();
    ::close(listener);
  }
}

TEST(DicomNetwork, DefaultSenderListProposesEveryStorageClassDcmtkSends) {
  const std::string ini = gFolder + "default-merge.ini";
  ASSERT_EQ(MC_Write_Default_MergeINI(ini.c_str()), MC_NORMAL_COMPLETION);
  std::stringstream text;
  text << std::ifstream(ini).rdbuf();
  const std::string all = text.str();
  const size_t section = all.find("[Storage_SCU_Service_List]");
  ASSERT_NE(section, std::string::npos);
  // 11 is the length of "Services = ". Searching from the section's heading finds this section's
  // own list and not that of an earlier one.
  const size_t start = all.find("Services = ", section) + 11;
  std::stringstream list(all.substr(start, all.find('\n', start) - start));
  std::vector<std::string> names;
  for (std::string name; std::getline(list, name, ',');)
    names.push_back(name.substr(name.find_first_not_of(' ')));
  EXPECT_EQ(names.size(), 120u);
  // A set, so two names that map to the same UID would leave it smaller than the list of names.
  std::set<std::string> uids;
  for (const std::string &name : names) {
    char uid[65], back[65];
    ASSERT_EQ(MC_Get_UID_From_MergeCOM_Service(name.c_str(), uid, sizeof uid), MC_NORMAL_COMPLETION) << name;
    // Goes from name to UID and back, which fails if two services share a UID or either lookup
    // table has a wrong entry.
    ASSERT_EQ(MC_Get_MergeCOM_Service(uid, back, sizeof back), MC_NORMAL_COMPLETION);
    EXPECT_EQ(name, back);
    EXPECT_LT(name.size(), 48u);
    uids.insert(uid);
  }
  EXPECT_EQ(uids.size(), 120u);
  char name[65];
  ASSERT_EQ(MC_Get_MergeCOM_Service("1.2.840.10008.5.1.4.1.1.9.1.3", name, sizeof name),
            MC_NORMAL_COMPLETION);
  EXPECT_STREQ(name, "STANDARD_AMBULATORY_ECG_WAVEFORM");
}

TEST(DicomNetwork, AnAbortClosesAtOnceAlsoWhenThePeerReadsNothing) {
  // This program's own acceptor takes the association and then reads nothing.
  std::atomic<bool> done{false};
  std::atomic<int> accepted{-1};
  std::thread peer([&] {
    int app = -1, assoc = -1;
    if (MC_Wait_For_Association("Storage_SCP_Service_List", 10, &app, &assoc) != MC_NORMAL_COMPLETION)
      return;
    MC_Accept_Association(assoc);
    // Published only after the accept call has returned, so the main thread does not abort while
    // the association is still being accepted.
    accepted = assoc;
    while (!done)
      std::this_thread::sleep_for(milliseconds(20));
    MC_Abort_Association(&assoc);
  });
  int assoc = -1;
  MC_STATUS opened = MC_NETWORK_FAILURE;
  for (int i = 0; i < 100 && opened == MC_NETWORK_FAILURE; ++i) {
    std::this_thread::sleep_for(milliseconds(i ? 50 : 0)); // until the acceptor listens
    int port = gPort;
    opened = MC_Open_Association(gApp, &assoc, "VELM_SCP", &port, "127.0.0.1", "Storage_SCU_Service_List");
  }
  // An EXPECT, so that a failure still reaches the lines that release and join the thread;
  // destroying a joinable thread would terminate the program.
  EXPECT_EQ(opened, MC_NORMAL_COMPLETION);
  // Waits up to 5 seconds, 500 times 10 ms, and outside the timed part, so a slow acceptor does
  // not count against the abort.
  for (int i = 0; i < 500 && accepted < 0; ++i)
    std::this_thread::sleep_for(milliseconds(10));
  const auto start = steady_clock::now();
  EXPECT_EQ(MC_Abort_Association(&assoc), MC_NORMAL_COMPLETION);
  EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
  EXPECT_EQ(assoc, -1);
  // Must be set before the join: the acceptor loops until it sees this and only then aborts its
  // own end.
  done = true;
  peer.join();
}
