// The storage service user against DCMTK's storescp and against a test peer
// made of the network layer's acceptor, which answers with chosen statuses:
// what arrives, and how each answer books the job's images.

#include "receptor/forwarding/StorageHandler.h"
#include "receptor/forwarding/TPrepStoreThread.h"
#include "receptor/joblog/TLogDBModule.h"
#include "receptor/tests/ServiceTestSupport.h"
#include "receptor/tests/StoragePeer.h"
#include "tagkit/tests/ProgramValues.h"
#include "testsupport/SignedSeries.h"

#include "platform/dicomtk/DicomNetwork.h"
#include "receptor/log/LogUnit.h"
#include "tagkit/InitUnit.h"
#include "tagkit/ReceptorAttrib.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace plat;
using namespace std::chrono;
using receptor::AcceptedServices;
using receptor::StorageHandler;
using receptor::TPrepStoreThread;
using receptor_test::FreePort;
using receptor_test::ImageSpec;
using receptor_test::Process;
using receptor_test::TestPeer;

namespace fs = std::filesystem;

namespace {

// The numbers are compared with what the handler books, so the order has to stay: Waiting 0, Sent
// 1, Aborted 2, Sending 3.
enum { Waiting, Sent, Aborted, Sending };

// One recorded call to the job log. The defaulted comparison covers all three fields, so an
// expected booking checks the info text as well as the status.
struct Booking {
  int image;
  int status; // -1: UpdateStartDate
  std::string info;
  bool operator==(const Booking &) const = default;
};

// Lets a failed expectation print the booking, as in {101,2,"text"}.
std::ostream &operator<<(std::ostream &o, const Booking &b) {
  return o << "{" << b.image << "," << b.status << ",\"" << b.info << "\"}";
}

// Takes the place of the job log and keeps the calls in the order they come. The lock allows
// bookings from a thread other than the one that reads them; resets are only counted.
struct RecordingJobLog : NullJobLog {
  void UpdateImageStatus(int id, int status, const std::string &info) override {
    std::lock_guard<std::mutex> g(lock);
    bookings.push_back({id, status, info});
  }
  void UpdateStartDate(unsigned id, const std::string &info) override {
    std::lock_guard<std::mutex> g(lock);
    bookings.push_back({int(id), -1, info});
  }
  void resetSending(bool) override { ++resets; }
  // The last booking of each image other than "Sending".
  std::map<int, Booking> Final() {
    std::lock_guard<std::mutex> g(lock);
    // Later bookings overwrite earlier ones. An image whose only booking is "Sending" has no
    // entry, so a count of 0 means that no outcome was booked.
    std::map<int, Booking> out;
    for (const Booking &b : bookings)
      if (b.status != Sending)
        out[b.image] = b;
    return out;
  }
  std::mutex lock;
  std::vector<Booking> bookings;
  std::atomic<int> resets{0};
};

// Filled in by SetUp before the first test. The folder name ends in a slash, so names are appended
// directly.
std::string gCommon;
int gListenPort = 0;
InitUnit *gInit = nullptr;

// Runs once around all tests and creates the image store and the toolkit configuration they share.
// The order counts: the ini file has to be written and named before Init is called.
class ToolkitEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    const char *base = std::getenv("VELM_TEST_TMP");
    // The process id keeps runs at the same time apart.
    gCommon = std::string(base && *base ? base : "/tmp/velm-testtmp") + "/storage-" +
              std::to_string(::getpid()) + "/";
    fs::create_directories(gCommon + "Store");
    gListenPort = FreePort();
    std::ofstream(gCommon + "merge.ini")
        << "[Network]\nListenPort = " << gListenPort
        << "\n[Storage_SCU_Service_List]\nServices = STANDARD_MR, STANDARD_CT\n"
           "[Peer_List]\nServices = STANDARD_MR, STANDARD_CT\n[CT_Only_List]\nServices = STANDARD_CT\n";
    ReceptorAttrib::GetInstance()->AETitle = "VELM_RCV";
    // Job file names are relative to this folder, so "\job20\IM1" is read from Store/job20/IM1.
    ReceptorAttrib::GetInstance()->DBFolder = gCommon + "Store";
    gInit = InitUnit::GetInstance(nullptr);
    gInit->setMergeIni(gCommon + "merge.ini");
    ASSERT_TRUE(gInit->Init());
    ::setenv("TCP_NODELAY", "1", 1);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so leftovers cannot fail the run.
    std::error_code ec;
    fs::remove_all(gCommon, ec);
  }
};
// The variable exists only to have the registration run before main; the test framework owns the
// environment object and deletes it.
const auto *gEnvironment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// n images in `series` series, relative to the store; their SOP instance UIDs.
std::vector<std::string> WriteJob(const std::string &folder, int n, int series,
                                  std::vector<std::string> *uids) {
  std::vector<std::string> files;
  fs::create_directories(gCommon + "Store/" + folder);
  for (int i = 0; i < n; ++i) {
    ImageSpec spec;
    // Images go round the series: with three series, images 1 to 4 fall in 1, 2, 3 and 1. The
    // image number ends the instance UID, so that of image 4 ends in 1.4 and none repeats within a
    // job. Two jobs do share UIDs.
    spec.seriesNumber = 1 + i % series;
    spec.seriesUID = "1.2.826.0.1.3680043.77.1." + std::to_string(spec.seriesNumber);
    spec.instance = i + 1;
    spec.sopUID = spec.seriesUID + "." + std::to_string(i + 1);
    // The job names its files with backslashes, which TPrepStoreThread reads as slashes; the file
    // itself is written under the slash form.
    const std::string name = "\\" + folder + "\\IM" + std::to_string(i + 1);
    receptor_test::WriteImage(gCommon + "Store/" + folder + "/IM" + std::to_string(i + 1), spec);
    files.push_back(name);
    if (uids)
      uids->push_back(spec.sopUID);
  }
  return files;
}

// Image ids start at 100 by default, so in the tests below 101 is the second file of a job.
std::vector<int> Ids(size_t n, int first = 100) {
  std::vector<int> ids;
  for (size_t i = 0; i < n; ++i)
    ids.push_back(first + int(i));
  return ids;
}

// A command that cannot be started gives an empty string, which then fails the search for the
// expected text.
std::string Shell(const std::string &command) {
  std::string out;
  if (FILE *p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
      out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

struct Pixels {
  std::string bytes;
  E_TransferSyntax syntax = EXS_Unknown;
};
// Gives the pixel bytes in one common syntax, so files stored in different syntaxes can be
// compared. A file that cannot be loaded gives no bytes, and two of those would compare equal,
// hence the separate checks for empty bytes.
Pixels Read(const std::string &path) {
  Pixels p;
  DcmFileFormat ff;
  if (ff.loadFile(path.c_str()).bad())
    return p;
  p.syntax = ff.getMetaInfo() ? DcmXfer(ff.getDataset()->getOriginalXfer()).getXfer() : EXS_Unknown;
  ff.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
  const Uint8 *data = nullptr;
  unsigned long count = 0;
  // The pointer belongs to the dataset, so the bytes are copied before ff goes out of scope.
  if (ff.getDataset()->findAndGetUint8Array(DCM_PixelData, data, &count).good() && data)
    p.bytes.assign(reinterpret_cast<const char *>(data), count);
  return p;
}

// DCMTK's storescp as a child process with a port and folder of its own. The constructor returns
// once a connection is accepted, or after 200 tries 20 ms apart (about 4 seconds), without telling
// which.
struct Storescp {
  explicit Storescp(std::vector<std::string> options = {})
      : port(FreePort()), folder(gCommon + "scp-" + std::to_string(port) + "/") {
    fs::create_directories(folder);
    std::vector<std::string> args{receptor_test::Tool("storescp"), "-aet", "PEER", "-od", folder};
    args.insert(args.end(), options.begin(), options.end());
    // The port is storescp's positional argument and comes after the options.
    args.push_back(std::to_string(port));
    process = std::make_unique<Process>(args, std::vector<std::string>{"TCP_NODELAY=1"});
    // Listening once a connection is taken.
    for (int i = 0; i < 200 && !Listening(); ++i)
      std::this_thread::sleep_for(milliseconds(20));
  }
  bool Listening() const { return velm_test::LoopbackAccepts(port); }
  // storescp names a file by modality and instance UID; the jobs here hold MR images.
  std::string File(const std::string &uid) const { return folder + "MR." + uid; }
  // Declared before folder, since the folder's name is built from it during initialisation.
  int port;
  std::string folder;
  std::unique_ptr<Process> process;
};

// A storage handler aimed at a local port, together with the log it books into and the reset wish
// it hands back.
struct Handler {
  Handler(int port, const std::string &ae = "PEER") : handler(gInit, LogUnit::GetInstance(), log) {
    handler.setRemoteAE(ae);
    handler.setRemoteHost("127.0.0.1");
    handler.setRemotePort(port);
  }
  int Store(
      const std::vector<std::string> &files, const std::vector<int> &ids,
      const std::function<bool()> &terminated = [] { return false; }) {
    return handler.StoreImages(files, ids, terminated, reset);
  }
  // Declared before the handler that refers to it, so the log is built first and destroyed last.
  RecordingJobLog log;
  StorageHandler handler;
  bool reset = false;
};

} // namespace

TEST(StorageHandler, StorescpGetsTheWholeJobAndEveryImageIsSent) {
  Storescp scp;
  std::vector<std::string> uids;
  const auto files = WriteJob("job20", 20, 3, &uids);
  Handler h(scp.port);
  const int before = MC_Open_Object_Count();
  EXPECT_EQ(h.Store(files, Ids(20)), 20) << h.handler.getLastError();
  EXPECT_EQ(MC_Open_Object_Count(), before); // no message left open
  EXPECT_FALSE(h.reset);
  EXPECT_EQ(h.log.resets, 0);
  // Both services of [Storage_SCU_Service_List] come back with code 101, which the
  // TPrepStoreThread cases below pair with explicit little endian.
  EXPECT_EQ(h.handler.getAcceptedServices(),
            (AcceptedServices{{"STANDARD_MR", "101"}, {"STANDARD_CT", "101"}}));
  // Each image "Sending", then "Sent", in job order.
  ASSERT_EQ(h.log.bookings.size(), 40u);
  // Image i has its "Sending" at 2i and its "Sent" at 2i + 1, so for i = 3 entries 6 and 7 carry
  // id 103.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(h.log.bookings[size_t(2 * i)], (Booking{100 + i, Sending, ""}));
    EXPECT_EQ(h.log.bookings[size_t(2 * i + 1)], (Booking{100 + i, Sent, "Sent ok"}));
  }
  for (int i = 0; i < 20; ++i) {
    const Pixels got = Read(scp.File(uids[size_t(i)]));
    const Pixels sent = Read(gCommon + "Store/job20/IM" + std::to_string(i + 1));
    ASSERT_FALSE(got.bytes.empty()) << uids[size_t(i)];
    EXPECT_EQ(got.bytes, sent.bytes);
  }
}

TEST(StorageHandler, EmptyJobOpensAndReleasesAnAssociationOnly) {
  Storescp scp({"-v"});
  Handler h(scp.port);
  EXPECT_EQ(h.Store({}, {}), 0);
  EXPECT_TRUE(h.log.bookings.empty());
  EXPECT_EQ(h.log.resets, 0);
  EXPECT_FALSE(h.reset);
  // Both services were negotiated although there was no file to need them.
  EXPECT_EQ(h.handler.getAcceptedServices().size(), 2u);
}

TEST(StorageHandler, FilesAreConvertedToTheSyntaxThePeerAccepted) {
  // storescp +xi takes implicit little endian only.
  Storescp implicitOnly({"+xi"});
  std::vector<std::string> uids;
  const auto files = WriteJob("jobxi", 3, 1, &uids);
  Handler h(implicitOnly.port);
  const int before = MC_Open_Object_Count();
  EXPECT_EQ(h.Store(files, Ids(3)), 3) << h.handler.getLastError();
  EXPECT_EQ(MC_Open_Object_Count(), before);
  // Code 100 is implicit little endian, where the default peer of the first test gave 101.
  EXPECT_EQ(h.handler.getAcceptedServices().at("STANDARD_MR"), "100");
  for (size_t i = 0; i < uids.size(); ++i) {
    const std::string file = implicitOnly.File(uids[i]);
    // Tag (0002,0010) in the file's meta header names the transfer syntax it was stored in.
    EXPECT_NE(Shell("dcmdump +P 0002,0010 " + file).find("LittleEndianImplicit"), std::string::npos);
    EXPECT_EQ(Read(file).bytes, Read(gCommon + "Store/jobxi/IM" + std::to_string(i + 1)).bytes);
  }

  // A JPEG lossless source arrives uncompressed at a default storescp, as
  // dcmdjpeg decodes it.
  Storescp plain;
  const std::string source = gCommon + "Store/jobxi/IM1";
  const std::string jpeg = gCommon + "Store/jobxi/JPEG1", decoded = gCommon + "decoded.dcm";
  // The lossless copy keeps its source's instance UID, so it arrives at the peer under the UID of
  // IM1.
  ASSERT_EQ(std::system(("dcmcjpeg +e1 " + source + " " + jpeg).c_str()), 0);
  ASSERT_EQ(std::system(("dcmdjpeg " + jpeg + " " + decoded).c_str()), 0);
  Handler j(plain.port);
  EXPECT_EQ(j.Store({"\\jobxi\\JPEG1"}, Ids(1)), 1) << j.handler.getLastError();
  const std::string got = plain.File(uids[0]);
  EXPECT_NE(Shell("dcmdump +P 0002,0010 " + got).find("LittleEndianExplicit"), std::string::npos);
  EXPECT_EQ(Read(got).bytes, Read(decoded).bytes);
  // Guards the comparison above, which two unreadable files would also pass.
  EXPECT_FALSE(Read(got).bytes.empty());
}

// Each case runs the thread on the same stored file with another list of accepted services and
// checks the message it leaves. "Unknown" is the error text's initial value and stays when nothing
// failed.
TEST(TPrepStoreThread, PreparesTheRequestOrSaysWhyNot) {
  std::vector<std::string> uids;
  const auto files = WriteJob("prep", 1, 1, &uids);
  struct Case {
    const char *name;
    std::string file;
    AcceptedServices accepted;
    TRANSFER_SYNTAX syntax; // of the request; INVALID: none made
    std::string error;
  };
  // The last case has no entry for the file's class: the missing code reads as an empty string,
  // and turning that into a number gives the error text.
  const Case cases[] = {
      {"as stored", files[0], {{"STANDARD_MR", "101"}}, EXPLICIT_LITTLE_ENDIAN, "Unknown"},
      {"converted", files[0], {{"STANDARD_MR", "100"}}, IMPLICIT_LITTLE_ENDIAN, "Unknown"},
      {"code 0 is implicit", files[0], {{"STANDARD_MR", "0"}}, IMPLICIT_LITTLE_ENDIAN, "Unknown"},
      {"class not accepted",
       files[0],
       {{"STANDARD_CT", "101"}},
       INVALID_TRANSFER_SYNTAX,
       "Failed to load image;\t'' is not a valid integer value"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int before = MC_Open_Object_Count();
    TPrepStoreThread prep(false, c.file, &c.accepted);
    // The getters do not lock, so the results are read only after the thread has ended.
    prep.WaitFor();
    int id = prep.getMessageID();
    EXPECT_EQ(prep.getErrorText(), c.error);
    // The name comes back resolved, with the store folder in front and the backslashes turned into
    // slashes.
    EXPECT_EQ(prep.getFileName(), gCommon + "Store/prep/IM1");
    if (c.syntax == INVALID_TRANSFER_SYNTAX) {
      EXPECT_EQ(id, -1);
    } else {
      // Asserted rather than expected, since the calls below need a valid message.
      ASSERT_GE(id, 0);
      TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX;
      EXPECT_EQ(MC_Get_Message_Transfer_Syntax(id, &ts), MC_NORMAL_COMPLETION);
      EXPECT_EQ(ts, c.syntax);
      // A UID has at most 64 characters; the rest leaves room for the terminator.
      char affected[66];
      EXPECT_EQ(MC_Get_Value_To_String(id, MC_ATT_AFFECTED_SOP_INSTANCE_UID, sizeof affected, affected),
                MC_NORMAL_COMPLETION);
      EXPECT_EQ(affected, uids[0]);
      // The message belongs to the thread's creator, which has to free it before the open objects
      // are counted again.
      MC_Free_Message(&id);
    }
    // The unconverted message is gone.
    EXPECT_EQ(MC_Open_Object_Count(), before);
  }
  // A file that is not there: DicomIO's open error.
  AcceptedServices mr{{"STANDARD_MR", "101"}};
  TPrepStoreThread missing(false, "\\prep\\NOPE", &mr);
  missing.WaitFor();
  EXPECT_EQ(missing.getMessageID(), -1);
  // The expected text is taken from DicomIO itself, so the test does not depend on its wording.
  DicomIO io;
  EXPECT_LT(io.OpenFile(gCommon + "Store/prep/NOPE"), 0);
  EXPECT_EQ(missing.getErrorText(), io.GetfLastError());
  EXPECT_FALSE(missing.getErrorText().empty());
}

// Accepted as JPEG baseline, the image is copied lossy, and a value that
// can be negative (a signed MR, a CT under its intercept, a t map) comes
// back as other readers and the program read the copy, none of another
// sign. The running service proposes no lossy syntax, so no peer accepts
// one from it (SignedForwarding): this guards the copy should it ever.
TEST(TPrepStoreThread, ALossyCopyForAPeerGivesNegativeValuesBack) {
  // Code 106 has to come out as JPEG_BASELINE, which is checked on the message below.
  const AcceptedServices jpeg{{"STANDARD_MR", "106"}};
  fs::create_directories(gCommon + "Store/lossy");
  int n = 0;
  for (const velm_test::SignedSource &s : velm_test::kSignedSources) {
    SCOPED_TRACE(s.name);
    velm_test::ValidMR m;
    // Each source gets an instance UID of its own, numbered like its file.
    m.sop = "1.2.826.0.1.3680043.77.9." + std::to_string(++n);
    const std::string name = "IM" + std::to_string(n);
    ASSERT_TRUE(velm_test::WriteSignedSource(gCommon + "Store/lossy/" + name, s, m));
    TPrepStoreThread prep(false, "\\lossy\\" + name, &jpeg);
    prep.WaitFor();
    int id = prep.getMessageID();
    ASSERT_GE(id, 0) << prep.getErrorText();
    TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX;
    EXPECT_EQ(MC_Get_Message_Transfer_Syntax(id, &ts), MC_NORMAL_COMPLETION);
    EXPECT_EQ(ts, JPEG_BASELINE);
    // What the peer receives, as a file.
    DicomIO io;
    const std::string sent = gCommon + "Store/lossy/sent" + std::to_string(n) + ".dcm";
    ASSERT_TRUE(io.MessageToFile(id, sent, "") && io.WriteFile(id, "")) << io.GetfLastError();
    io.CloseObject(id);
    EXPECT_EQ(velm_test::LossyFindings(sent, s, 3, velm_test::ProgramValues(sent)), "");
  }
}

namespace {

// Brings a raw info text into the form NormaliseInfo gives it, in which the expected texts below
// are written; the recording log holds the text as the handler passed it.
std::string Stored(const std::string &info) { return receptor::TLogDBModule::NormaliseInfo(info); }

} // namespace

// Three images go to a peer that accepts the first, answers the second with the case's status and
// would accept the third. Three outcomes are told apart: the job goes on with the second image
// sent, goes on with it aborted, or ends there and aborts the third image too.
TEST(StorageHandler, EachAnswerOfThePeerBooksItsImage) {
  std::vector<std::string> uids;
  const auto files = WriteJob("statuses", 3, 1, &uids);
  const std::string host = "Status received from host: ";
  const std::string refused = host + "ERROR: REFUSED, NO RESOURCES.";
  const std::string invalid = host + "ERROR: INVALID_DATASET.";
  const std::string cannot = host + "ERROR: CANNOT UNDERSTAND.";
  struct Case {
    unsigned status;     // of the second image
    std::string comment; // with it
    int second, third;   // their final statuses
    std::string info;    // the second's final info
    int handled;
  };
  // The handled count shows the difference: 0x0110 aborts one image and still gives 3, while
  // 0xA700 ends the job and gives 1, the first image only.
  const Case cases[] = {
      {0x0000, "", Sent, Sent, "Sent ok", 3},
      {0xB000, "", Sent, Sent, host + "Warning: Element Coersion.", 3},
      {0x0116, "", Sent, Sent, host + "Warning: Unknown status (0x0116)... Continuing.", 3},
      {0xA700, "", Aborted, Aborted, refused, 1},
      {0xA701, "", Aborted, Aborted, refused, 1},
      {0xA900, "", Aborted, Aborted, invalid, 1},
      {0xC000, "", Aborted, Aborted, cannot, 1},
      {0xC001, "", Aborted, Aborted, cannot, 1},
      {0x0110, "disk full", Aborted, Sent, host + "ERROR: PROCESSING FAILURE. disk full", 3},
      // Every other status stored nothing: this image fails, the job goes on.
      {0x0122, "", Aborted, Sent, host + "ERROR: Failure status (0x0122).", 3},
      {0xFE00, "", Aborted, Sent, host + "ERROR: Failure status (0xfe00).", 3},
      {0xA000, "", Aborted, Sent, host + "ERROR: Failure status (0xa000).", 3},
      {0xA801, "", Aborted, Sent, host + "ERROR: Failure status (0xa801).", 3},
      {0xD000, "", Aborted, Sent, host + "ERROR: Failure status (0xd000).", 3},
      {0x0300, "", Aborted, Sent, host + "ERROR: Failure status (0x0300).", 3},
  };
  for (const Case &c : cases) {
    // Printed in decimal, so 0xA700 shows as 42752.
    SCOPED_TRACE(std::to_string(c.status));
    TestPeer peer({{}, {c.status, c.comment}});
    ASSERT_TRUE(peer.ready);
    Handler h(peer.port);
    EXPECT_EQ(h.Store(files, Ids(3)), c.handled);
    auto final = h.log.Final();
    EXPECT_EQ(final[100], (Booking{100, Sent, "Sent ok"}));
    EXPECT_EQ(final[101].status, c.second);
    EXPECT_EQ(Stored(final[101].info), c.info);
    EXPECT_EQ(final[102].status, c.third);
    // When the job ended early, the third image carries the second's info although it was not
    // sent, as the number of requests below shows.
    if (c.third == Sent)
      EXPECT_EQ(final[102].info, "Sent ok");
    else
      EXPECT_EQ(Stored(final[102].info), c.info);
    // A job that ended on a failure waits no more, and asks for a reset.
    EXPECT_EQ(h.reset, c.third != Sent);
    // Requests in job order, each naming its file's instance.
    const auto received = peer.Received();
    ASSERT_EQ(received.size(), c.third == Sent ? 3u : 2u);
    for (size_t i = 0; i < received.size(); ++i) {
      EXPECT_EQ(received[i].first, uids[i]);
      EXPECT_EQ(received[i].second, uids[i]);
    }
  }
}

namespace {

// A job log slow to book the first image "Sent": it waits until the peer has
// the second request (five seconds at most). Each "Sent" must come after its
// own request reached the peer.
struct SlowFirstSentLog : RecordingJobLog {
  void UpdateImageStatus(int id, int status, const std::string &info) override {
    if (status == Sent) {
      // Ids start at 100, so image 101 may be booked only when more than one request has arrived.
      EXPECT_GT(peer->Received().size(), size_t(id - 100)) << "booked Sent before its request: " << id;
      // Only image 100 waits, 500 times 10 ms at most. If the handler sent the next request only
      // after this call returned, the loop would run out and overlapped would stay false.
      for (int i = 0; id == 100 && i < 500 && peer->Received().size() < 2; ++i)
        std::this_thread::sleep_for(milliseconds(10));
      if (id == 100)
        overlapped = peer->Received().size() >= 2;
    }
    // The base class takes the lock only here, so the wait above does not hold it.
    RecordingJobLog::UpdateImageStatus(id, status, info);
  }
  // Not owned. It has to be set before the job starts, since the booking call uses it unchecked.
  TestPeer *peer = nullptr;
  std::atomic<bool> overlapped{false};
};

} // namespace

TEST(StorageHandler, TheNextRequestGoesOutWhileTheLastAnswerIsBooked) {
  const auto files = WriteJob("overlap", 3, 1, nullptr);
  TestPeer peer({});
  ASSERT_TRUE(peer.ready);
  // The handler is set up by hand in this test because Handler brings a plain RecordingJobLog of
  // its own.
  SlowFirstSentLog log;
  log.peer = &peer;
  StorageHandler handler(gInit, LogUnit::GetInstance(), log);
  handler.setRemoteAE("PEER");
  handler.setRemoteHost("127.0.0.1");
  handler.setRemotePort(peer.port);
  bool reset = false;
  EXPECT_EQ(handler.StoreImages(
                files, Ids(3), [] { return false; }, reset),
            3);
  EXPECT_TRUE(log.overlapped);
  EXPECT_FALSE(reset);
  // Every booking is in the log when the job returns, in job order.
  std::vector<Booking> expected;
  for (int i = 0; i < 3; ++i) {
    expected.push_back({100 + i, Sending, ""});
    expected.push_back({100 + i, Sent, "Sent ok"});
  }
  // Compared as a whole, so a missing, extra or swapped booking fails the test.
  EXPECT_EQ(log.bookings, expected);
}

TEST(StorageHandler, AnAnswerToAnotherRequestSendsTheJobBackToWaiting) {
  const auto files = WriteJob("mismatch", 2, 1, nullptr);
  // The two runs set one flag each, so the answer fails to match its request in two different
  // ways.
  for (const TestPeer::Answer &answer :
       {TestPeer::Answer{0, "", true, false}, TestPeer::Answer{0, "", false, true}}) {
    TestPeer peer({answer});
    Handler h(peer.port);
    // The peer's status is success, yet nothing counts as handled, because the answer does not
    // belong to the request sent.
    EXPECT_EQ(h.Store(files, Ids(2)), 0);
    auto final = h.log.Final();
    EXPECT_EQ(final[100].status, -1); // UpdateStartDate: never "Sent"
    EXPECT_EQ(final.count(101), 0u);
    EXPECT_TRUE(h.reset);
    EXPECT_EQ(h.log.resets, 1);
  }
}

TEST(StorageHandler, AStatusThatCannotBeReadFailsForGood) {
  // Port 1 is not contacted: the response is handed to CheckResponseMessage directly.
  Handler h(1);
  int response = -1;
  // An empty message carries no status element, which gives the unreadable status the test needs.
  ASSERT_EQ(MC_Open_Empty_Message(&response), MC_NORMAL_COMPLETION);
  EXPECT_EQ(h.handler.CheckResponseMessage(response), StorageHandler::FailedForGood);
  EXPECT_EQ(h.handler.getLastError(), "");
  MC_Free_Message(&response);
}

TEST(StorageHandler, AFileThePeerCannotTakeIsSkippedAndCountedAsHandled) {
  const auto files = WriteJob("mronly", 2, 1, nullptr);
  // This peer takes CT only, so the MR files of the job find no accepted syntax for their class.
  TestPeer ctOnly({}, 0, true);
  Handler h(ctOnly.port);
  // Skipped files count as handled: 2 comes back though no request reached the peer, and no reset
  // is asked for.
  EXPECT_EQ(h.Store(files, Ids(2)), 2);
  auto final = h.log.Final();
  for (int id : {100, 101})
    EXPECT_EQ(
        final[id],
        (Booking{id, Aborted, "File loading error: Failed to load image;\t'' is not a valid integer value"}));
  EXPECT_FALSE(h.reset);
  EXPECT_TRUE(ctOnly.Received().empty());
  // A missing file: DicomIO's open error.
  TestPeer peer({});
  Handler m(peer.port);
  EXPECT_EQ(m.Store({"\\mronly\\GONE"}, Ids(1)), 1);
  DicomIO io;
  io.OpenFile(gCommon + "Store/mronly/GONE");
  EXPECT_EQ(m.log.Final()[100], (Booking{100, Aborted, "File loading error: " + io.GetfLastError()}));
}

// Each block is one way for a job to end early, with a peer and a handler of its own. A status of
// -1 is the UpdateStartDate call; only the peer that closes at once is expected to give "Aborted".
TEST(StorageHandler, AssociationFailuresAndTerminationLeaveTheJobWaiting) {
  const auto files = WriteJob("failures", 3, 1, nullptr);
  {
    Storescp refusing({"--refuse"});
    Handler h(refusing.port);
    EXPECT_EQ(h.Store(files, Ids(3)), 0);
    // One booking covers the whole job and is made on its first image; the other two have none.
    ASSERT_EQ(h.log.bookings.size(), 1u);
    EXPECT_EQ(h.log.bookings[0], (Booking{100, -1,
                                          "No association could be established to PEER \n" +
                                              std::string(MC_Error_Message(MC_ASSOCIATION_REJECTED))}));
    EXPECT_TRUE(h.reset);
  }
  {
    // A peer that closes the connection at once: only the first image is aborted.
    const int port = FreePort();
    T_ASC_Network *net = nullptr;
    // Listening starts here, before the thread runs, so the handler can connect no matter when the
    // thread gets to accept.
    ASSERT_TRUE(ASC_initializeNetwork(NET_ACCEPTOR, port, 30, &net).good());
    std::thread closer([net] {
      T_ASC_Association *a = nullptr;
      ASC_receiveAssociation(net, &a, ASC_DEFAULTMAXPDU, nullptr, nullptr, OFFalse, DUL_BLOCK, 10);
      if (a) {
        // Drops the connection without having accepted or rejected the association.
        ASC_dropAssociation(a);
        ASC_destroyAssociation(&a);
      }
    });
    Handler h(port);
    EXPECT_EQ(h.Store(files, Ids(3)), 0);
    // The thread uses the network object, so it is joined before that is dropped.
    closer.join();
    ASC_dropNetwork(&net);
    ASSERT_EQ(h.log.bookings.size(), 1u);
    EXPECT_EQ(h.log.bookings[0].image, 100);
    EXPECT_EQ(h.log.bookings[0].status, Aborted);
    EXPECT_TRUE(h.reset);
  }
  {
    // This storescp aborts the association after it has received a request and before it answers,
    // so the first image is out with no status.
    Storescp aborting({"--abort-after"});
    Handler h(aborting.port);
    EXPECT_EQ(h.Store(files, Ids(3)), 0);
    auto final = h.log.Final();
    EXPECT_EQ(final[100].status, -1);
    EXPECT_EQ(h.log.resets, 1);
    EXPECT_TRUE(h.reset);
  }
  {
    // The peer holds its answer back far longer than the time allowed below, so the stop request
    // has to end the wait.
    TestPeer sleeping({}, 30000);
    Handler h(sleeping.port);
    std::atomic<bool> stop{false};
    std::thread terminator([&] {
      std::this_thread::sleep_for(milliseconds(300));
      stop = true;
    });
    const auto start = steady_clock::now();
    h.Store(files, Ids(3), [&] { return stop.load(); });
    terminator.join();
    // 300 ms until the stop is set, plus 2.5 seconds for the handler to notice it and return.
    EXPECT_LT(steady_clock::now() - start, milliseconds(300 + 2500));
    EXPECT_EQ(h.handler.getLastError(), "Transfer was terminated.");
    EXPECT_GE(h.log.resets, 1);
    EXPECT_TRUE(h.reset);
    // Ended with its answer awaited: no attempt that failed (no new finish
    // time), and nothing aborted.
    for (const Booking &b : h.log.bookings) {
      EXPECT_NE(b.status, Aborted);
      EXPECT_NE(b.status, -1) << b.info;
    }
  }
  {
    // A configuration without the list of services to propose: nothing is
    // asked of the peer, and the job waits with the section's name.
    Storescp peer;
    Handler h(peer.port);
    // The merge.ini written by SetUp has no section of this name.
    h.handler.setServiceList("Missing_SCU_Service_List");
    EXPECT_EQ(h.Store(files, Ids(3)), 0);
    ASSERT_EQ(h.log.bookings.size(), 1u);
    EXPECT_EQ(h.log.bookings[0],
              (Booking{100, -1,
                       "No association could be established to PEER \nThe section [Missing_SCU_Service_List] "
                       "of merge.ini is missing or names no service to propose."}));
    EXPECT_TRUE(h.reset);
  }
  // The setters cut values that are too long: 17 characters of title become 16, and 100 of host
  // become 99. Nothing is sent, so the port does not matter.
  Handler titles(1);
  titles.handler.setRemoteAE(std::string(16, 'A') + "B");
  titles.handler.setRemoteHost(std::string(99, 'h') + "x");
  EXPECT_EQ(titles.handler.getRemoteAE(), std::string(16, 'A'));
  EXPECT_EQ(titles.handler.getRemoteHost(), std::string(99, 'h'));
}
