// The receiving service's command port: what a peer sends on one connection
// goes through the service's dispatch and its exchanges (send jobs, design
// files, sessions, the steering commands), with the peer taken as a control
// peer, a remote entity's node or neither (the first input byte). Every byte
// is buffered before the dispatch runs, so the waits of the exchanges are
// cut to nothing: a line or a round that is not there has ended. What the
// exchanges store is registered in a job log that checks where each file
// lies and is swept away after each input.

#include "fuzz/FuzzSupport.h"

#include "receptor/TVelm_Receptor.h"
#include "receptor/commands/NClientSocket.h"
#include "receptor/commands/TSocketHandler.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ReceptorFilesFolders.h"
#include "receptor/service/ReceptorServiceAttrib.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

// A stored file must lie straight in the folder of its kind.
void CheckIn(const std::string &path, const std::string &folder) {
  if (fs::path(path).parent_path() != fs::path(folder).parent_path() || !fs::exists(path)) {
    std::fprintf(stderr, "fuzz_command_handler: %s stored outside %s\n", path.c_str(), folder.c_str());
    std::abort();
  }
}

class FuzzJobLog : public NullJobLog {
public:
  bool node = false;
  std::string designs, sessions;
  bool AddJobToLog(const std::vector<std::string> &, int, int, const std::string &) override { return true; }
  int AddDesign(const std::string &path, const std::string &) override {
    CheckIn(path, designs);
    return 1;
  }
  int AddSession(const std::string &path) override {
    CheckIn(path, sessions);
    return 1;
  }
  int AddSessionToLog(int, const std::string &) override { return 1; }
  void AddFilesToLog(int, const std::string &path) override { CheckIn(path, sessions); }
  std::vector<std::string> RemoteNodes() override {
    if (node)
      return {"127.0.0.1"};
    return {};
  }
};

struct Port {
  FuzzJobLog jobLog;
  NullWorkerFactory workers;
  TVelm_Receptor service{jobLog, workers};
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor{context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
  sockaddr_in address{};
  long runs = 0;

  Port() {
    fuzzsupport::Scratch();
    TSocketHandler::LineTimeoutMs = 0;
    TSocketHandler::DataWaitSeconds = 0;
    jobLog.designs = ReceptorFilesFolders::GetBOLDDesignFileFolder();
    jobLog.sessions = TSocketHandler::SessionFolder();
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(acceptor.local_endpoint().port());
  }

  // Everything the exchanges stored goes, the log now and then.
  void Sweep() {
    std::error_code ec;
    for (const std::string &folder : {jobLog.designs, jobLog.sessions})
      for (const auto &e : fs::directory_iterator(folder, ec))
        fs::remove_all(e.path(), ec);
    if (++runs % 1000 == 0)
      fs::remove_all(ReceptorFilesFolders::getLogFolder(), ec);
  }
};

Port &P() {
  static Port *port = new Port;
  return *port;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  Port &p = P();
  ReceptorServiceAttrib::GetInstance()->controlPeers = data[0] & 1 ? "127.0.0.1" : "";
  p.jobLog.node = data[0] & 2;
  const int peer = ::socket(AF_INET, SOCK_STREAM, 0);
  if (peer < 0 || !fuzzsupport::Connect(peer, p.address)) {
    std::fprintf(stderr, "fuzz_command_handler: no loopback connection (%s)\n", std::strerror(errno));
    std::abort();
  }
  auto socket = std::make_shared<asio::ip::tcp::socket>(p.context);
  boost::system::error_code accepted;
  do
    p.acceptor.accept(*socket, accepted);
  while (accepted == asio::error::interrupted);
  if (accepted) {
    std::fprintf(stderr, "fuzz_command_handler: no accepted connection (%s)\n", accepted.message().c_str());
    std::abort();
  }
  // The peer ends the connection before the service's end closes (in an
  // orderly way, so the peer's end would wait a minute for each run).
  fuzzsupport::ResetOnClose(peer);
  {
    auto connection = std::make_shared<NClientSocket>(socket);
    const size_t length = size - 1;
    fuzzsupport::SendAll(peer, data + 1, length, 0);
    ::shutdown(peer, SHUT_WR);
    // the dispatch starts once the connection holds every byte
    std::vector<char> seen(length + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (size_t(connection->PeekBuf(seen.data(), int(seen.size()))) < length &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    p.service.ReceptorServerAccept(connection);
    ::close(peer);
  }
  p.service.stopped = false;
  p.service.newJob = false;
  TVelm_Receptor::SetReset(false);
  p.Sweep();
  return 0;
}
