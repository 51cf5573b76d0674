#include "receptor/associations/ListeningThread.h"

#include "platform/dicomtk/DicomNetwork.h"
#include "receptor/associations/TSaveInsertThread.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ServiceJobLog.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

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

} // namespace

int ListeningThread::ReadTimeout = FromEnvironment("VELM_RECEPTOR_READ_TIMEOUT", 5);
int ListeningThread::MaxTimeouts = FromEnvironment("VELM_RECEPTOR_MAX_TIMEOUTS", 60);
unsigned long ListeningThread::MemoryLimit = [] {
  const unsigned long mb = static_cast<unsigned long>(FromEnvironment("VELM_RECEPTOR_MEMORY_LIMIT_MB", 0));
  return mb ? mb * 1024 * 1024 : 0xC7FFFFFul;
}();

void ListeningThread::DecreaseThreadCount() {
  --threadCounter;
  // A place is free: whoever was turned away gets it.
  turnedAway = false;
}

bool ListeningThread::QuietTakesAPlace(std::chrono::steady_clock::duration quiet) {
  if (quiet <= std::chrono::seconds(QuietAbortSeconds.load()) || threadCounter < MaxAssociations)
    return false;
  // One place for each refusal: of several quiet associations one goes.
  return turnedAway.exchange(false);
}

ListeningThread::ListeningThread(int applicationId, const std::string &aeTitle,
                                 const std::string &storeFolder, ServiceJobLog &jobLog,
                                 std::function<void()> requestReset)
    : fJobLog(jobLog), fRequestReset(std::move(requestReset)) {
  fTemplate.applicationId = applicationId;
  fTemplate.aeTitle = aeTitle;
  fTemplate.storeFolder = storeFolder;
  fThread = std::thread([this] {
    // An error that escapes (the log cannot be written) ends the listener,
    // as it ends after a failed wait.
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
      Event(LogUnit::AssociationError, "Error on MC_Wait_For_Association, reset requested.", 0);
      if (fRequestReset)
        fRequestReset();
      break;
    }
    // A call for another title than ours is refused, never left open, and
    // the caller learns why.
    AssocInfo info{};
    const bool known = MC_Get_Association_Info(fTemplate.associationId, &info) == MC_NORMAL_COMPLETION;
    if (appId != fTemplate.applicationId || !known || fTemplate.aeTitle != info.LocalApplicationTitle) {
      Event(LogUnit::AssociationError, "Unexpected application identifier on MC_Wait_For_Association.", 0);
      MC_Reject_Association(fTemplate.associationId, known && fTemplate.aeTitle != info.LocalApplicationTitle
                                                         ? PERMANENT_CALLED_AE_TITLE_NOT_RECOGNIZED
                                                         : PERMANENT_NO_REASON_GIVEN);
      continue;
    }
    if (threadCounter < MaxAssociations) {
      ++threadCounter;
      HandleAssociationThread::Start(fTemplate, fJobLog);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
      Event(LogUnit::AssociationError, "Maximum number of incoming associations exceeded.", 1);
      MC_Reject_Association(fTemplate.associationId, TRANSIENT_LOCAL_LIMIT_EXCEEDED);
      // A quiet association gives its place to the caller's next attempt.
      turnedAway = true;
    }
  }
}

void HandleAssociationThread::Start(const stor_scp_options &options, ServiceJobLog &jobLog) {
  auto *handler = new HandleAssociationThread(options, jobLog);
  try {
    // The count comes down once the handler is gone, so that whoever waits
    // for it (the service's end) never outlives the handler's last call.
    std::thread([handler] {
      try {
        handler->Execute();
      } catch (...) {
        // An error that escapes (the log cannot be written) ends the
        // association.
        int id = handler->fOptions.associationId;
        MC_Abort_Association(&id);
      }
      delete handler;
      ListeningThread::DecreaseThreadCount();
    }).detach();
  } catch (...) {
    // No thread to be had: the association goes, the count comes back.
    int id = options.associationId;
    MC_Abort_Association(&id);
    delete handler;
    ListeningThread::DecreaseThreadCount();
  }
}

HandleAssociationThread::HandleAssociationThread(const stor_scp_options &options, ServiceJobLog &jobLog)
    : fOptions(options), fJobLog(jobLog) {}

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
  auto lastHeard = std::chrono::steady_clock::now();
  // Answers the request read last; false when no response could be made
  // (the association is aborted then).
  auto answer = [&](const char *service, int responseCommand, int status) {
    int rsp = -1;
    MC_STATUS sent = MC_Open_Message(&rsp, service, responseCommand);
    if (sent != MC_NORMAL_COMPLETION) {
      Event(LogUnit::ToolkitError, "Could not create response message. \n" + ErrorText(sent), 0);
      MC_Abort_Association(&assoc);
      return false;
    }
    sent = MC_Send_Response_Message(assoc, status, rsp);
    if (sent != MC_NORMAL_COMPLETION)
      Event(LogUnit::AssociationError, "MC_Send_Response_Message failed. \n" + ErrorText(sent), 0);
    sent = MC_Free_Message(&rsp);
    if (sent != MC_NORMAL_COMPLETION)
      Event(LogUnit::ToolkitError, "MC_Free_Message for response message failed. \n" + ErrorText(sent), 0);
    return true;
  };
  for (;;) {
    int msg = -1, command = 0;
    char service[65] = {0};
    st = MC_Read_Message(assoc, ListeningThread::ReadTimeout, &msg, service, sizeof service, &command);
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
      } else if (command == C_ECHO_RQ) {
        MC_Free_Message(&msg);
        responseCommand = C_ECHO_RSP;
      } else {
        // No response of that kind can be built: the association ends.
        MC_Free_Message(&msg);
        Event(LogUnit::ToolkitError, "Error on MC_Read_Message \n" + ErrorText(MC_UNEXPECTED_COMMAND), 0);
        MC_Abort_Association(&assoc);
        break;
      }
      lastHeard = std::chrono::steady_clock::now();
      if (!answer(service, responseCommand, status))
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
      lastHeard = std::chrono::steady_clock::now();
      if (!answer(service, C_STORE_RSP,
                  st == MC_PARSE_ERROR ? TSaveInsertThread::CannotUnderstand
                                       : TSaveInsertThread::OutOfResources))
        break;
      continue;
    }
    if (st == MC_TIMEOUT && !ListeningThread::stopHandlers &&
        ListeningThread::QuietTakesAPlace(std::chrono::steady_clock::now() - lastHeard)) {
      Event(LogUnit::AssociationError,
            "Association quiet for more than " + std::to_string(ListeningThread::QuietAbortSeconds) +
                " s aborted: another one was turned away.",
            1);
      MC_Abort_Association(&assoc);
      break;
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
      Event(LogUnit::AssociationError, "Error on MC_Read_Message \n" + ErrorText(st), 0);
      MC_Abort_Association(&assoc);
      break;
    }
    Event(LogUnit::ToolkitError, "Error on MC_Read_Message \n" + ErrorText(st), 0);
    MC_Abort_Association(&assoc);
    break;
  }
  Event(LogUnit::AssociationClosed, fOptions.callingAETitle, 2);
  if (store) {
    store->LastImageRecieved();
    store->WaitFor();
    store.reset();
  }
}
