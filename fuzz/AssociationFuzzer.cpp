// The bytes a peer sends on a storage association, from its association
// request to its release, read by the network layer as the receiving service
// reads them: the association taken (or refused for a title other than the
// service's), every request read, a storage request's data set parsed as the
// store thread parses it and written out as a file (in memory), and each
// request answered. The bytes come through one end of a loopback connection
// that the network layer takes as its next accepted connection; the other end
// holds them and the answers, and the end of the bytes ends the connection.

#include "fuzz/FuzzSupport.h"

#include "platform/dicomtk/DicomNetwork.h"
#include "receptor/insert/ReceptorParser.h"
#include "tagkit/DicomIO.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/dul.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace plat;

namespace {

const char *const kTitle = fuzzsupport::kServiceTitle;

MC_STATUS Collect(char *, void *user, int size, void *data, int, int) {
  if (size > 0)
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), size_t(size));
  return MC_NORMAL_COMPLETION;
}

// The toolkit started once with its configuration in the scratch folder; the
// listen port is never bound, since every connection is handed over.
int Application() {
  static const int app = [] {
    const std::string ini = fuzzsupport::Scratch() + "merge.ini";
    int id = -1;
    if (MC_Write_Default_MergeINI(ini.c_str()) != MC_NORMAL_COMPLETION ||
        MC_Set_MergeINI(ini.c_str()) != MC_NORMAL_COMPLETION ||
        MC_Library_Initialization(nullptr, nullptr, nullptr) != MC_NORMAL_COMPLETION ||
        MC_Register_Application(&id, kTitle) != MC_NORMAL_COMPLETION) {
      std::fprintf(stderr, "fuzz_association: the toolkit did not start\n");
      std::abort();
    }
    return id;
  }();
  return app;
}

// What the store thread does with a received object, in memory.
int Store(int msg) {
  ReceptorParser parser(msg);
  const bool parsed = parser.ParseForInsert() == 1;
  DicomIO io;
  std::string bytes;
  if (parsed && io.MessageToFile(msg, "", kTitle))
    MC_Write_File(msg, 0, &bytes, Collect);
  return parsed ? 0 : 0xC000;
}

void Serve(int assoc) {
  AssocInfo info{};
  if (MC_Get_Association_Info(assoc, &info) != MC_NORMAL_COMPLETION ||
      std::string(info.LocalApplicationTitle) != kTitle) {
    MC_Reject_Association(assoc, PERMANENT_NO_REASON_GIVEN);
    return;
  }
  if (MC_Accept_Association(assoc) != MC_NORMAL_COMPLETION) {
    MC_Reject_Association(assoc, PERMANENT_NO_REASON_GIVEN);
    return;
  }
  char service[65];
  int first = MC_Get_First_Acceptable_Service(assoc, service, sizeof service);
  while (first == MC_NORMAL_COMPLETION)
    first = MC_Get_Next_Acceptable_Service(assoc, service, sizeof service);
  for (;;) {
    int msg = -1, command = 0;
    const MC_STATUS st = MC_Read_Message(assoc, -1, &msg, service, sizeof service, &command);
    if (st == MC_ASSOCIATION_CLOSED) {
      MC_Close_Association(&assoc);
      return;
    }
    if (st != MC_NORMAL_COMPLETION)
      break;
    int status = 0, response = C_STORE_RSP;
    if (command == C_STORE_RQ) {
      status = Store(msg);
    } else if (command == C_ECHO_RQ) {
      response = C_ECHO_RSP;
    } else {
      MC_Free_Message(&msg);
      break;
    }
    MC_Free_Message(&msg);
    int rsp = -1;
    if (MC_Open_Message(&rsp, service, response) != MC_NORMAL_COMPLETION)
      break;
    MC_Send_Response_Message(assoc, status, rsp);
    MC_Free_Message(&rsp);
  }
  MC_Abort_Association(&assoc);
}

// A loopback TCP connection (the layer sets TCP options on it, which a
// local socket pair refuses): ends[0] the service's, ends[1] the peer's,
// which holds all of the input and the answers to it.
bool Connection(int ends[2]) {
  static const int listener = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(s, 4) != 0) {
      std::fprintf(stderr, "fuzz_association: no loopback listener\n");
      std::abort();
    }
    return s;
  }();
  sockaddr_in a{};
  socklen_t length = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length);
  ends[1] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int room = 1 << 20;
  setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  if (ends[1] < 0 || !fuzzsupport::Connect(ends[1], a) || (ends[0] = fuzzsupport::Accept(listener)) < 0) {
    std::fprintf(stderr, "fuzz_association: no loopback connection (%s)\n", std::strerror(errno));
    std::abort();
  }
  setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  fuzzsupport::ResetOnClose(ends[0]);
  fuzzsupport::ResetOnClose(ends[1]);
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Application();
  int ends[2];
  if (!Connection(ends))
    return 0;
  fuzzsupport::SendAll(ends[1], data, size, MSG_DONTWAIT);
  ::shutdown(ends[1], SHUT_WR);
  dcmExternalSocketHandle.set(ends[0]);
  int app = -1, assoc = -1;
  if (MC_Wait_For_Association("Storage_SCP_Service_List", -1, &app, &assoc) == MC_NORMAL_COMPLETION)
    Serve(assoc);
  // the layer closes the end it took with the association; one it never took stays here
  if (dcmExternalSocketHandle.get() == ends[0]) {
    dcmExternalSocketHandle.set(DCMNET_INVALID_SOCKET);
    ::close(ends[0]);
  }
  ::close(ends[1]);
  return 0;
}
