// The command port's dispatch. Commands that steer the service (STOP,
// CONTINUE, RESET) come only from the control peers; jobs, designs and
// sessions also from the remote entities' nodes; anyone the command server
// hands over may PING.
#include "receptor/TVelm_Receptor.h"
#include "receptor/commands/NClientSocket.h"
#include "receptor/commands/TSocketHandler.h"
#include "receptor/commands/detail/LineBuffer.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ReceptorServiceAttrib.h"

namespace {

void Reply(const std::shared_ptr<NClientSocket> &c) { c->SendText("OK\r\nEOT\r\n"); }

void Log(const std::string &text, int level = 2) { LogUnit::GetInstance()->logToFile(text, level); }

} // namespace

void TVelm_Receptor::ReceptorServerAccept(std::shared_ptr<NClientSocket> c) {
  // Served once the start has removed what an earlier run left.
  { std::lock_guard<std::mutex> started(fStarting); }
  try {
    Dispatch(c);
  } catch (const NClientSocket::LineTooLong &) {
    // No command is that long: the connection ends without a word.
  }
}

void TVelm_Receptor::Dispatch(const std::shared_ptr<NClientSocket> &c) {
  const std::string line = c->ReadLine(TSocketHandler::LineTimeoutMs);
  std::string address;
  try {
    address = c->RemoteHost();
  } catch (...) {
    return;
  }
  const bool control =
      receptor_core::detail::PeerAllowed(ReceptorServiceAttrib::GetInstance()->ControlPeers(), address);
  bool node = false;
  if (!control && (line == "NEWJOB" || line == "ADDDESIGN" || line == "ADDSESSION")) {
    std::string nodes;
    for (const std::string &n : fJobLog.RemoteNodes())
      nodes += n + ",";
    node = receptor_core::detail::PeerAllowed(nodes, address);
  }
  auto refused = [&] { Log("Command " + line + " from " + address + " refused.", 1); };
  // Files pushed while space is short would fail half way: the pusher hears
  // nothing, so that it keeps them waiting and tries again.
  auto shortOfSpace = [&] {
    const std::string folder = ReceptorServiceAttrib::GetInstance()->ShortOfSpace();
    if (!folder.empty())
      Log("Command " + line + " from " + address + " turned away: too little free space in " + folder + ".",
          1);
    return !folder.empty();
  };

  if (line == "NEWJOB") {
    if (!control && !node)
      return refused();
    Log("NewJob connection accepted");
    if (TSocketHandler::OnConnectSeries(c, fJobLog)) {
      newJob = true;
      Log("NewJob added.");
    }
  } else if (line == "REGISTERNEWJOB") {
  } else if (line == "ADDDESIGN") {
    if (!control && !node)
      return refused();
    if (shortOfSpace())
      return;
    Log("Push Design connection accepted");
    if (TSocketHandler::OnConnectDesign(c, fJobLog))
      Log("New design added.");
  } else if (line == "ADDSESSION") {
    if (!control && !node)
      return refused();
    if (shortOfSpace())
      return;
    Log("Push Session connection accepted");
    if (TSocketHandler::OnConnectSession(c, fJobLog))
      Log("New session added.");
  } else if (line == "PING") {
    c->ReadLine(TSocketHandler::LineTimeoutMs);
    Reply(c);
    LogUnit::GetInstance()->ReportSystemEvent(LogUnit::PingReceived, 1, 1, &address, 2);
  } else if (line == "STOP") {
    if (!control)
      return refused();
    c->ReadLine(TSocketHandler::LineTimeoutMs);
    Reply(c);
    stopped = true;
  } else if (line == "CONTINUE") {
    if (!control)
      return refused();
    c->ReadLine(TSocketHandler::LineTimeoutMs);
    Reply(c);
    SetReset(true);
    stopped = false;
  } else if (line == "RESET") {
    if (!control)
      return refused();
    SetReset(true);
    c->ReadLine(TSocketHandler::LineTimeoutMs);
    Reply(c);
    LogUnit::GetInstance()->ReportSystemEvent(LogUnit::ResetRequested, 1, 0, nullptr, 2);
  }
}
