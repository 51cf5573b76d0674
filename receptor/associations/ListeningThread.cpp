#include "receptor/associations/ListeningThread.h"

#include "platform/dicomtk/DicomNetwork.h"
#include "receptor/associations/TSaveInsertThread.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ServiceJobLog.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using namespace plat;

std::atomic<int> ListeningThread::threadCounter{0};
std::atomic<bool> ListeningThread::stopHandlers{false};
std::atomic<bool> ListeningThread::turnedAway{false};
std::atomic<int> ListeningThread::QuietAbortSeconds{30};

namespace {

int FromEnvironment(const char *name, int fallback) {
  const char *v = std::getenv(name);
  const int n = v && *v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

void Event(uint32_t id, const std::string &text, int level) {
  LogUnit::GetInstance()->ReportSystemEvent(id, 1, 1, &text, level);
}

std::string ErrorText(MC_STATUS st) { return MC_Error_Message(st); }

using Clock = std::chrono::steady_clock;

} // namespace

namespace receptor_detail {

// An admitted association in the listener's table.
struct Admitted {
  // What its handler is doing.
  enum State { Reading, Working, Picked };

  explicit Admitted(int id) : associationId(id) {}
  const int associationId;
  const Clock::time_point acceptedAt = Clock::now();
  // Its last object answered success (acceptedAt before the first), set by
  // the handler.
  std::atomic<Clock::rep> lastSuccess{acceptedAt.time_since_epoch().count()};
  // Reading between or inside messages, Working while the service stores
  // its object; Picked, by the listener, once it was chosen to give way.
  std::atomic<int> state{Reading};
  // Kept by the listener under the table's lock: the value bytes moved
  // as sampled (the first at acceptance), back to QuietAbortSeconds ago,
  // and whether it was inside a message when sampled last.
  std::deque<std::pair<Clock::time_point, unsigned long long>> samples{{acceptedAt, 0}};
  bool insideMessage = false;
};

} // namespace receptor_detail

using receptor_detail::Admitted;

namespace {

// The admitted associations; never destroyed, as handlers may outlive
// static data.
struct Table {
  std::mutex lock;
  std::vector<std::shared_ptr<Admitted>> entries;
};
Table &Associations() {
  static Table *t = new Table;
  return *t;
}

} // namespace

int ListeningThread::ReadTimeout = FromEnvironment("VELM_RECEPTOR_READ_TIMEOUT", 5);
int ListeningThread::MaxTimeouts = FromEnvironment("VELM_RECEPTOR_MAX_TIMEOUTS", 60);
int ListeningThread::EchoHoldMs = FromEnvironment("VELM_RECEPTOR_ECHO_HOLD_MS", 0);
unsigned long ListeningThread::MemoryLimit = [] {
  const unsigned long mb = static_cast<unsigned long>(FromEnvironment("VELM_RECEPTOR_MEMORY_LIMIT_MB", 0));
  return mb ? mb * 1024 * 1024 : 0xC7FFFFFul;
}();

void ListeningThread::DecreaseThreadCount() {
  --threadCounter;
  // A place is free: whoever was turned away gets it.
  turnedAway = false;
}

bool ListeningThread::QuietTakesAPlace(const Standing &standing) {
  const int quiet = std::max(1, QuietAbortSeconds.load());
  return standing.sinceSuccess > std::chrono::seconds(quiet) && !standing.working &&
         standing.valueBytes < QuietBytesPerSecond * (unsigned long long)quiet;
}

void ListeningThread::GiveWay() {
  const auto now = Clock::now();
  const int quiet = std::max(1, QuietAbortSeconds.load());
  Table &t = Associations();
  std::unique_lock<std::mutex> g(t.lock);
  // Every association's progress is sampled, caller or not, so that the
  // bytes of the last QuietAbortSeconds are known when one comes.
  bool pending = false;
  // What each association was seen at now; none for one the toolkit no
  // longer knows.
  std::vector<std::optional<AssociationProgress>> seen;
  for (const std::shared_ptr<Admitted> &a : t.entries) {
    AssociationProgress p{};
    seen.emplace_back();
    if (MC_Get_Association_Progress(a->associationId, &p) == MC_NORMAL_COMPLETION) {
      seen.back() = p;
      a->samples.emplace_back(now, p.valueBytes);
      a->insideMessage = p.insideMessage;
    }
    // The oldest sample kept is the last one at least QuietAbortSeconds old.
    while (a->samples.size() > 2 && a->samples[1].first <= now - std::chrono::seconds(quiet))
      a->samples.pop_front();
    pending = pending || a->state == Admitted::Picked;
  }
  // One place for each burst of refusals: while the association picked
  // for it still holds its place, no other goes.
  if (!turnedAway || pending || threadCounter < MaxAssociations)
    return;
  std::shared_ptr<Admitted> pick;
  Clock::duration longest{};
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const std::shared_ptr<Admitted> &a = t.entries[i];
    Standing s;
    s.sinceSuccess = now - Clock::time_point(Clock::duration(a->lastSuccess.load()));
    s.working = a->state != Admitted::Reading || !seen[i] || seen[i]->waitingForRoom;
    s.valueBytes = a->samples.back().second - a->samples.front().second;
    // Of several, the one longest without a success.
    if (QuietTakesAPlace(s) && (!pick || s.sinceSuccess > longest)) {
      pick = a;
      longest = s.sinceSuccess;
    }
  }
  int reading = Admitted::Reading;
  if (!pick || !pick->state.compare_exchange_strong(reading, Admitted::Picked))
    return;
  turnedAway = false;
  // Its handler may be inside a read that holds the association: the read
  // fails at once, and the handler ends the association. Cut before it is
  // logged, so that a log that cannot be written keeps no place taken.
  MC_Shut_Down_Association(pick->associationId);
  const bool insideMessage = pick->insideMessage;
  g.unlock();
  Event(LogUnit::AssociationError,
        "Association quiet for more than " + std::to_string(quiet) + " s aborted" +
            (insideMessage ? " inside a message slower than 16 KiB/s" : "") +
            ": another one was turned away.",
        1);
}

ListeningThread::ListeningThread(int applicationId, const std::string &aeTitle,
                                 const std::string &storeFolder, ServiceJobLog &jobLog,
                                 std::function<void(const std::string &)> waitFailed)
    : fJobLog(jobLog), fWaitFailed(std::move(waitFailed)) {
  fTemplate.applicationId = applicationId;
  fTemplate.aeTitle = aeTitle;
  fTemplate.storeFolder = storeFolder;
  fThread = std::thread([this] {
    // An error that escapes ends the listener, as a failed wait does; its
    // owner starts another.
    try {
      Execute();
    } catch (...) {
    }
    fFinished = true;
  });
}

ListeningThread::~ListeningThread() {
  Terminate();
  WaitFor();
}

void ListeningThread::WaitFor() {
  if (fThread.joinable())
    fThread.join();
}

void ListeningThread::Execute() {
  while (!fTerminated) {
    // After each wait (2 s at most): the associations' progress is followed
    // and a caller turned away since gets a place.
    GiveWay();
    int appId = -1;
    const MC_STATUS st =
        MC_Wait_For_Association("Storage_SCP_Service_List", 2, &appId, &fTemplate.associationId);
    if (st == MC_TIMEOUT)
      continue;
    if (st == MC_UNKNOWN_HOST_CONNECTED) {
      Event(LogUnit::AssociationError, "Unknown host connected, association rejected", 1);
      continue;
    }
    if (st == MC_NEGOTIATION_ABORTED) {
      Event(LogUnit::AssociationError, "Association aborted during negotiation", 1);
      continue;
    }
    if (st != MC_NORMAL_COMPLETION) {
      // Only the listener is started again (a reset would end the sends
      // and pushes under way, over and over while the port stays unusable);
      // its owner says why, once.
      if (fWaitFailed)
        fWaitFailed(MC_Error_Message(st));
      break;
    }
    // A call for another title than ours is refused, never left open, and
    // the caller learns why.
    AssocInfo info{};
    const bool known = MC_Get_Association_Info(fTemplate.associationId, &info) == MC_NORMAL_COMPLETION;
    if (appId != fTemplate.applicationId || !known || fTemplate.aeTitle != info.LocalApplicationTitle) {
      MC_Reject_Association(fTemplate.associationId, known && fTemplate.aeTitle != info.LocalApplicationTitle
                                                         ? PERMANENT_CALLED_AE_TITLE_NOT_RECOGNIZED
                                                         : PERMANENT_NO_REASON_GIVEN);
      Event(LogUnit::AssociationError, "Unexpected application identifier on MC_Wait_For_Association.", 0);
      continue;
    }
    if (threadCounter < MaxAssociations) {
      ++threadCounter;
      HandleAssociationThread::Start(fTemplate, fJobLog);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
      MC_Reject_Association(fTemplate.associationId, TRANSIENT_LOCAL_LIMIT_EXCEEDED);
      Event(LogUnit::AssociationError, "Maximum number of incoming associations exceeded.", 1);
      // An association that holds its place without storing gives it to the
      // caller's next attempt (at the next turn of the loop).
      turnedAway = true;
    }
  }
}

namespace {

// The association leaves the table as its place comes free, so that the
// listener never sees the place free while the one picked for it stands.
void Leave(const std::shared_ptr<Admitted> &admitted) {
  Table &t = Associations();
  std::lock_guard<std::mutex> g(t.lock);
  t.entries.erase(std::remove(t.entries.begin(), t.entries.end(), admitted), t.entries.end());
  ListeningThread::DecreaseThreadCount();
}

} // namespace

void HandleAssociationThread::Start(const stor_scp_options &options, ServiceJobLog &jobLog) {
  std::shared_ptr<Admitted> admitted;
  HandleAssociationThread *handler = nullptr;
  try {
    admitted = std::make_shared<Admitted>(options.associationId);
    {
      Table &t = Associations();
      std::lock_guard<std::mutex> g(t.lock);
      t.entries.push_back(admitted);
    }
    handler = new HandleAssociationThread(options, jobLog, admitted);
    // The count comes down once the handler is gone, so that whoever waits
    // for it (the service's end) never outlives the handler's last call.
    std::thread([handler, admitted] {
      try {
        handler->Execute();
      } catch (...) {
        // An error that escapes ends the association.
        int id = handler->fOptions.associationId;
        MC_Abort_Association(&id);
      }
      delete handler;
      Leave(admitted);
    }).detach();
  } catch (...) {
    // No thread to be had: the association goes, the count comes back.
    int id = options.associationId;
    MC_Abort_Association(&id);
    delete handler;
    Leave(admitted);
  }
}

HandleAssociationThread::HandleAssociationThread(const stor_scp_options &options, ServiceJobLog &jobLog,
                                                 std::shared_ptr<Admitted> admitted)
    : fOptions(options), fJobLog(jobLog), fAdmitted(std::move(admitted)) {}

HandleAssociationThread::~HandleAssociationThread() {
  try {
    fJobLog.ReceiveFinished();
    fJobLog.CleanImageFrameTable();
  } catch (...) {
  }
}

void HandleAssociationThread::Execute() {
  int assoc = fOptions.associationId;
  AssocInfo info{};
  MC_STATUS st = MC_Get_Association_Info(assoc, &info);
  if (st != MC_NORMAL_COMPLETION) {
    MC_Reject_Association(assoc, PERMANENT_NO_REASON_GIVEN);
    Event(LogUnit::AssociationError, "Error on MC_Get_Association_Info \n" + ErrorText(st), 0);
    return;
  }
  fOptions.callingAETitle = info.RemoteApplicationTitle;
  Event(LogUnit::AssociationInitiated, fOptions.callingAETitle, 2);
  st = MC_Accept_Association(assoc);
  if (st != MC_NORMAL_COMPLETION) {
    MC_Reject_Association(assoc, PERMANENT_NO_REASON_GIVEN);
    Event(LogUnit::AssociationError, "Error on MC_Accept_Association \n" + ErrorText(st), 0);
    return;
  }

  std::unique_ptr<TSaveInsertThread> store;
  int timeouts = 0;
  bool slowNoted = false;
  Admitted &admitted = *fAdmitted;
  // The listener picked this association to give way: its connection is
  // shut, whatever the read gave. It is ended without a read error of its
  // own (the listener has said why).
  auto picked = [&] { return admitted.state == Admitted::Picked; };
  // Answers the request read last; false when no response could be made
  // (the association is aborted then). Here and below, what a failure
  // holds is freed before the failure is logged.
  auto answer = [&](const char *service, int responseCommand, int status) {
    int rsp = -1;
    MC_STATUS sent = MC_Open_Message(&rsp, service, responseCommand);
    if (sent != MC_NORMAL_COMPLETION) {
      MC_Abort_Association(&assoc);
      Event(LogUnit::ToolkitError, "Could not create response message. \n" + ErrorText(sent), 0);
      return false;
    }
    const MC_STATUS answered = MC_Send_Response_Message(assoc, status, rsp);
    sent = MC_Free_Message(&rsp);
    if (answered != MC_NORMAL_COMPLETION)
      Event(LogUnit::AssociationError, "MC_Send_Response_Message failed. \n" + ErrorText(answered), 0);
    if (sent != MC_NORMAL_COMPLETION)
      Event(LogUnit::ToolkitError, "MC_Free_Message for response message failed. \n" + ErrorText(sent), 0);
    return true;
  };
  for (;;) {
    int msg = -1, command = 0;
    char service[65] = {0};
    st = MC_Read_Message(assoc, ListeningThread::ReadTimeout, &msg, service, sizeof service, &command);
    // From a whole store request on until it is answered the service works
    // on it, and the association is not picked; one picked before is ended.
    int reading = Admitted::Reading;
    if (picked() || (st == MC_NORMAL_COMPLETION && command == C_STORE_RQ && !ListeningThread::stopHandlers &&
                     !admitted.state.compare_exchange_strong(reading, Admitted::Working))) {
      if (msg >= 0)
        MC_Free_Message(&msg);
      MC_Abort_Association(&assoc);
      break;
    }
    if (st == MC_NORMAL_COMPLETION && !ListeningThread::stopHandlers) {
      timeouts = 0;
      int responseCommand = C_STORE_RSP;
      int status = 0;
      if (command == C_STORE_RQ) {
        if (!store)
          store = std::make_unique<TSaveInsertThread>(fOptions, fJobLog, &fStudyLogId);
        std::future<uint16_t> stored = store->Add(msg);
        unsigned long memory = 0;
        if (MC_Report_Memory(&memory) == MC_NORMAL_COMPLETION && memory > ListeningThread::MemoryLimit) {
          if (!slowNoted)
            LogUnit::GetInstance()->logToFile("Slowing down transfer to avoid running out of memory", 2);
          slowNoted = true;
          std::this_thread::sleep_for(std::chrono::seconds(5));
        }
        status = stored.get();
        if (status == TSaveInsertThread::Stored)
          admitted.lastSuccess = std::chrono::steady_clock::now().time_since_epoch().count();
      } else if (command == C_ECHO_RQ) {
        MC_Free_Message(&msg);
        responseCommand = C_ECHO_RSP;
      } else {
        // No response of that kind can be built: the association ends.
        MC_Free_Message(&msg);
        MC_Abort_Association(&assoc);
        Event(LogUnit::ToolkitError, "Error on MC_Read_Message \n" + ErrorText(MC_UNEXPECTED_COMMAND), 0);
        break;
      }
      const bool answered = answer(service, responseCommand, status);
      if (responseCommand == C_ECHO_RSP && ListeningThread::EchoHoldMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ListeningThread::EchoHoldMs));
      // Back to reading only from working: a pick the listener made since
      // the read returned stands, and the next read ends the association.
      int working = Admitted::Working;
      admitted.state.compare_exchange_strong(working, Admitted::Reading);
      if (!answered)
        break;
      continue;
    }
    // A store request whose data set does not decode, or would pass the
    // memory for received objects, is refused alone; the peer goes on
    // with its next one.
    if ((st == MC_PARSE_ERROR || st == MC_RECEIVE_BUDGET_EXCEEDED) && command == C_STORE_RQ &&
        !ListeningThread::stopHandlers) {
      timeouts = 0;
      if (st == MC_PARSE_ERROR)
        Event(LogUnit::ToolkitError, "Error when parsing message. \n" + ErrorText(st), 0);
      else
        LogUnit::GetInstance()->logToFile("Object refused: " + ErrorText(st), 1);
      if (!answer(service, C_STORE_RSP,
                  st == MC_PARSE_ERROR ? TSaveInsertThread::CannotUnderstand
                                       : TSaveInsertThread::OutOfResources))
        break;
      continue;
    }
    if (st == MC_TIMEOUT && timeouts < ListeningThread::MaxTimeouts && !ListeningThread::stopHandlers) {
      ++timeouts;
      continue;
    }
    if (msg >= 0)
      MC_Free_Message(&msg);
    if (st == MC_ASSOCIATION_CLOSED) {
      MC_Close_Association(&assoc);
      break;
    }
    if (st == MC_ASSOCIATION_ABORTED || st == MC_NETWORK_FAILURE || st == MC_INVALID_ASSOC_ID) {
      MC_Abort_Association(&assoc);
      Event(LogUnit::AssociationError, "Error on MC_Read_Message \n" + ErrorText(st), 0);
      break;
    }
    MC_Abort_Association(&assoc);
    Event(LogUnit::ToolkitError, "Error on MC_Read_Message \n" + ErrorText(st), 0);
    break;
  }
  Event(LogUnit::AssociationClosed, fOptions.callingAETitle, 2);
  if (store) {
    store->LastImageRecieved();
    store->WaitFor();
    store.reset();
  }
}
