#pragma once
// dcmqrscp as the query/retrieve peer of the tests and benchmarks: its own
// configuration, storage area and free loopback port, filled by storescu.

#include "receptor/tests/ServiceTestSupport.h"
#include "testsupport/FreePort.h"

#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/scp.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qr_test {

using namespace std::chrono;

// Sets further attributes of a written file.
inline void Amend(const std::string &path, const std::vector<std::pair<DcmTagKey, std::string>> &values) {
  DcmFileFormat f;
  ASSERT_TRUE(f.loadFile(path.c_str()).good());
  for (const auto &[tag, value] : values)
    f.getDataset()->putAndInsertString(tag, value.c_str());
  ASSERT_TRUE(f.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

// A dcmqrscp of its own: storage area, AE title QRSCP, a free loopback port,
// the receiving service in its host table unless left out.
class QRServer {
public:
  QRServer(const receptor_test::ServiceSetup &setup, const std::vector<std::string> &options = {},
           bool knowsReceiver = true, const std::string &title = "QRSCP",
           const std::vector<std::pair<std::string, int>> &moreHosts = {})
      : fPort(receptor_test::FreePort()), fTitle(title) {
    const std::string dir = setup.common + "qrscp-" + std::to_string(fPort) + "/";
    std::filesystem::create_directories(dir + "store");
    std::ofstream cfg(dir + "dcmqrscp.cfg");
    cfg << "NetworkTCPPort = " << fPort << "\nMaxPDUSize = 16384\nMaxAssociations = 16\n"
        << "HostTable BEGIN\n";
    if (knowsReceiver)
      cfg << "rcv = (" << setup.aeTitle << ", 127.0.0.1, " << setup.dicomPort << ")\n";
    int n = 0;
    for (const auto &[ae, port] : moreHosts)
      cfg << "peer" << ++n << " = (" << ae << ", 127.0.0.1, " << port << ")\n";
    cfg << "HostTable END\nVendorTable BEGIN\nVendorTable END\nAETable BEGIN\n"
        << title << " " << dir << "store RW (200, 1024mb) ANY\nAETable END\n";
    cfg.close();
    std::vector<std::string> args = {receptor_test::Tool("dcmqrscp"), "-v", "-c", dir + "dcmqrscp.cfg"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(std::to_string(fPort));
    fProcess = std::make_unique<receptor_test::Process>(args);
    const auto end = steady_clock::now() + seconds(10);
    while (!velm_test::LoopbackAccepts(fPort) && steady_clock::now() < end)
      std::this_thread::sleep_for(milliseconds(20));
  }
  int Port() const { return fPort; }
  void Fill(const std::vector<std::string> &files) {
    std::vector<std::string> args = {receptor_test::Tool("storescu"), "-aec", fTitle, "127.0.0.1",
                                     std::to_string(fPort)};
    args.insert(args.end(), files.begin(), files.end());
    receptor_test::Process p(args);
    ASSERT_EQ(p.Wait(), 0) << p.Output();
  }
  // Associations the server has taken so far.
  int Associations() const {
    const std::string log = fProcess->Output();
    int n = 0;
    for (size_t at = log.find("Association Received"); at != std::string::npos;
         at = log.find("Association Received", at + 1))
      ++n;
    return n;
  }

private:
  int fPort;
  std::string fTitle;
  std::unique_ptr<receptor_test::Process> fProcess;
};

// A peer of the tests' own making on a free loopback port, offering the
// classes in both little endian syntaxes. The subclass answers and calls
// Start at the end of its constructor and Stop first in its destructor.
class ScpPeer : public DcmSCP {
public:
  ScpPeer(const std::string &title, const std::vector<const char *> &classes)
      : fPort(receptor_test::FreePort()) {
    getConfig().setPort(Uint16(fPort));
    getConfig().setAETitle(title.c_str());
    getConfig().setConnectionBlockingMode(DUL_NOBLOCK);
    getConfig().setConnectionTimeout(1);
    getConfig().setHostLookupEnabled(OFFalse);
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    for (const char *sopClass : classes)
      getConfig().addPresentationContext(sopClass, syntaxes);
  }
  ~ScpPeer() override { Stop(); }
  int Port() const { return fPort; }

protected:
  void Start() {
    fThread = std::thread([this] { listen(); });
    const auto end = steady_clock::now() + seconds(5);
    while (!velm_test::LoopbackAccepts(fPort) && steady_clock::now() < end)
      std::this_thread::sleep_for(milliseconds(10));
  }
  void Stop() {
    fStop = true;
    if (fThread.joinable())
      fThread.join();
  }
  OFBool stopAfterConnectionTimeout() override { return fStop; }
  OFBool stopAfterCurrentAssociation() override { return fStop; }
  std::atomic<bool> fStop{false};

private:
  int fPort;
  std::thread fThread;
};

} // namespace qr_test
