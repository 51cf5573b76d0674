#include "receptor/TVelm_Receptor.h"

#include "platform/dicomtk/DicomNetwork.h"
#include "platform/dicomtk/DicomToolkit.h"
#include "platform/rtl/Classes.h"
#include "receptor/associations/ListeningThread.h"
#include "receptor/associations/StoreCommit.h"
#include "receptor/commands/NServerSocket.h"
#include "receptor/commands/TSocketHandler.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ReceptorFilesFolders.h"
#include "receptor/service/ReceptorServiceAttrib.h"
#include "receptor/service/ServiceClock.h"
#include "tagkit/InitUnit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

std::atomic<bool> TVelm_Receptor::reset{false};
std::atomic_flag TVelm_Receptor::resetLock = ATOMIC_FLAG_INIT;

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Comparisons of day fractions are made in seconds, a millisecond short.
constexpr double kSlack = 1e-3;

std::string Today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y.%m.%d", &tm);
  return buf;
}

// The text as the log gives a title or a value of the settings file: every
// character beyond printable ASCII written out, so that none reads as
// another or as nothing. Control characters and bytes that are no UTF-8 as
// \x and two hex digits (a tab as \x09), others as \u and four (a no-break
// space as \u00A0).
std::string Printable(const std::string &text) {
  std::string shown;
  ReceptorAttrib::EachCharacter(text, [&shown](char32_t c, bool utf8, const std::string &bytes) {
    if (utf8 && c >= 0x20 && c < 0x7F) {
      shown += bytes;
      return;
    }
    char hex[16];
    if (!utf8 || ReceptorServiceAttrib::IsControl(c))
      std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
    else
      std::snprintf(hex, sizeof hex, c > 0xFFFF ? "\\U%08X" : "\\u%04X", unsigned(c));
    shown += hex;
  });
  return shown;
}

// Older toolkit logs go to OLD/; a move that fails is left alone.
void ArchiveToolkitLogs(const std::string &folder, const std::string &current) {
  std::error_code ec;
  fs::create_directories(folder + "OLD/", ec);
  for (const auto &e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file(ec) && name.rfind("Receptormerge_", 0) == 0 && name != current &&
        !fs::exists(folder + "OLD/" + name, ec))
      fs::rename(e.path(), folder + "OLD/" + name, ec);
  }
}

} // namespace

TVelm_Receptor::TVelm_Receptor(ServiceJobLog &jobLog, ServiceWorkerFactory &workers)
    : fJobLog(jobLog), fWorkers(workers) {}

TVelm_Receptor::~TVelm_Receptor() {
  commandServer.reset();
  retiredServers.clear();
  listener.reset();
  // Send and push threads still running post their end to the call queue:
  // they are waited for while it is there.
  for (auto &p : pushThreads)
    p.reset();
  sendThread.reset();
}

void TVelm_Receptor::Event(uint32_t id, const std::string *text, int level) {
  LogUnit::GetInstance()->ReportSystemEvent(id, 1, text ? 1 : 0, text, level);
}

void TVelm_Receptor::Terminate() {
  fTerminated = true;
  fCallsChanged.notify_all();
}

void TVelm_Receptor::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> g(fCallsLock);
    fCalls.push_back(std::move(call));
  }
  fCallsChanged.notify_all();
}

void TVelm_Receptor::ProcessRequests(int waitMs) {
  std::deque<std::function<void()>> calls;
  {
    std::unique_lock<std::mutex> g(fCallsLock);
    if (waitMs > 0)
      fCallsChanged.wait_for(g, std::chrono::milliseconds(waitMs),
                             [this] { return !fCalls.empty() || fTerminated; });
    calls.swap(fCalls);
  }
  for (auto &call : calls)
    call();
}

void TVelm_Receptor::SetReset(bool value) {
  while (resetLock.test_and_set())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  reset = value;
  resetLock.clear();
}

bool TVelm_Receptor::ReadReset() {
  while (resetLock.test(std::memory_order_acquire))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return reset;
}

unsigned short TVelm_Receptor::CommandPort() const { return commandServer ? commandServer->Port() : 0; }

void TVelm_Receptor::StartCommandServer() {
  ReceptorServiceAttrib *settings = ReceptorServiceAttrib::GetInstance();
  // Control peers and the remote entities' nodes reach the handler, which
  // decides per command.
  std::string peers = settings->controlPeers;
  for (const std::string &node : fJobLog.RemoteNodes())
    peers += "," + node;
  const auto port = static_cast<unsigned>(settings->quillPort);
  // Closed and opened anew, the port would drop the connections waiting to
  // be accepted or served, and a peer that wrote its command and closed
  // would never learn of it.
  if (commandServer && port == fCommandServerPort) {
    commandServer->SetControlPeers(peers);
    return;
  }
  auto fresh = std::make_unique<NServerSocket>(
      port, [this](std::shared_ptr<NClientSocket> c) { ReceptorServerAccept(std::move(c)); }, peers,
      [](const std::string &address) {
        LogUnit::GetInstance()->logToFile("Command connection from " + address + " refused.", 1);
      });
  if (commandServer) {
    commandServer->Retire();
    retiredServers.push_back(std::move(commandServer));
  }
  commandServer = std::move(fresh);
  fCommandServerPort = port;
}

void TVelm_Receptor::ReapRetiredServers() {
  std::erase_if(retiredServers, [](const std::unique_ptr<NServerSocket> &s) { return s->Finished(); });
}

void TVelm_Receptor::ServiceStart() {
  const std::string toolkitLog = "Receptormerge_" + Today() + ".log";
  logFolder = ReceptorFilesFolders::getLogFolder();
  LogUnit::BasePath = logFolder;
  initUnit = std::make_unique<InitUnit>(nullptr);
  initUnit->setLogFile(logFolder + toolkitLog);
  initUnit->setMergeIni(ReceptorFilesFolders::getConfigFolder() + "merge.ini");
  ReceptorFilesFolders::DirAllowAll(ReceptorFilesFolders::getVelmFolder());
  ArchiveToolkitLogs(logFolder, toolkitLog);
  for (auto &slot : pushThreads)
    slot.reset();
  ListeningThread::stopHandlers = false;

  ReceptorServiceAttrib *settings = ReceptorServiceAttrib::GetInstance();
  NoteSettingsWrite();
  // A default configuration that could not be written (a full disk) is no
  // fault of the configuration: the start may succeed once there is room.
  std::string why, unknown;
  if (!WriteDefaultToolkitConfiguration(why))
    ConfigFailure(why, 1);
  else if (!ToolkitConfigurationUsable(why, unknown))
    ConfigFailure(ConfigurationRefusal(why));
  else
    NoteUnknownServices(unknown, true);
  if (!fConfigFailure) {
    initUnit->Init();
    if (!initUnit->getIsRegistered())
      ConfigFailure(initUnit->getfLastError());
  }
  if (!fConfigFailure &&
      !ReceptorFilesFolders::HasValidDICOMConfig(settings->AETitle, std::to_string(settings->quillPort)))
    ConfigFailure("Cannot have same Receptor configuration as Pallido");
  if (!fConfigFailure) {
    // Transfers an earlier run left cut, once the port is this service's
    // (another service may hold it) and before any new one can start: the
    // commands wait for it.
    std::lock_guard<std::mutex> starting(fStarting);
    try {
      StartCommandServer();
      TSocketHandler::RemoveTemporaries();
    } catch (const std::exception &e) {
      ConfigFailure("The command port " + std::to_string(settings->quillPort) +
                    " cannot be used: " + e.what());
    }
  }
  // What a start that goes on takes instead of settings it refused; a start
  // refused for its configuration logs its reason only.
  if (!fConfigFailure)
    NoteRefusedSettings(false, settings->AETitle);
  fStoreFolder = settings->DBFolder;
  fStoreFolderNoticed.clear();
  // What an earlier run left unfinished, before anything new arrives.
  if (!fConfigFailure)
    StoreCommit::CleanUp(fStoreFolder);
}

bool TVelm_Receptor::WriteDefaultToolkitConfiguration(std::string &why) {
  // A first start writes the toolkit's default configuration, as the
  // workstation does; an existing file (or anything in its place) is kept.
  const std::string file = ReceptorFilesFolders::getConfigFolder() + "merge.ini";
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() != fs::file_type::not_found)
    return true;
  errno = 0;
  if (plat::MC_Write_Default_MergeINI(file.c_str()) != plat::MC_NORMAL_COMPLETION) {
    why = "The default toolkit configuration could not be written to " + file + ": " +
          (errno ? std::strerror(errno) : "the write failed");
    return false;
  }
  ReceptorFilesFolders::FileAllowAll(file);
  LogUnit::GetInstance()->logToFile("The default toolkit configuration was written to " + file, 1);
  return true;
}

void TVelm_Receptor::ConfigFailure(const std::string &reason, int code) {
  Event(LogUnit::ToolkitError, &reason, 0);
  fConfigFailure = true;
  fFailureCode = code;
  fConfigReason = reason;
  Terminate();
}

bool TVelm_Receptor::ToolkitConfigurationUsable(std::string &why, std::string &unknown) {
  // Without the list of what it takes, the listener would answer echoes
  // and refuse every image; the sending list is the send's own concern
  // (each job says when it is missing).
  const char *const lists[] = {"Storage_SCP_Service_List"};
  char reason[512] = {0}, names[4096] = {0};
  if (plat::MC_Check_MergeINI(initUnit->getMergeIni().c_str(), lists, 1, reason, sizeof reason, names,
                              sizeof names) == plat::MC_NORMAL_COMPLETION) {
    unknown = names;
    return true;
  }
  why = reason;
  return false;
}

void TVelm_Receptor::NoteUnknownServices(const std::string &unknown, bool always) {
  // A name cut short or mistyped leaves its class out: callers of that
  // class would hear only "no presentation context".
  const std::string text = unknown.empty() ? std::string()
                                           : "The DICOM toolkit configuration " + initUnit->getMergeIni() +
                                                 " is taken, but " + unknown + "; they are left out.";
  const bool said = text == fUnknownServicesNoted;
  fUnknownServicesNoted = text;
  if (!text.empty() && (always || !said))
    Event(LogUnit::ToolkitError, &text, 0);
}

void TVelm_Receptor::ReadToolkitConfigurationAgain() {
  if (!initUnit || !initUnit->getIsRegistered())
    return;
  std::string why, unknown;
  if (!ToolkitConfigurationUsable(why, unknown)) {
    NoteTrouble(fToolkitTrouble, LogUnit::ToolkitError, RefusedConfigurationLine(why));
    return;
  }
  if (initUnit->ReadConfiguration())
    NoteUnknownServices(unknown, false);
}

void TVelm_Receptor::NoteRefusedSettings(bool reload, const std::string &titleInUse) {
  const ReceptorServiceAttrib *settings = ReceptorServiceAttrib::GetInstance();
  const auto say = [this](const std::string &text) { Event(LogUnit::ToolkitError, &text, 0); };
  const std::string still = reload ? "still " : "";
  if (settings->withoutSection)
    say("The settings file " + ReceptorAttrib::SettingsFile() + " has no [ReceptorSettings] section: " +
        (reload ? std::string("the values in use are kept.")
                : "the defaults are taken (AE title " + settings->AETitle + ", command port " +
                      std::to_string(settings->quillPort) + ")."));
  if (!settings->refusedReason.empty())
    say("The AE title \"" + Printable(settings->refusedTitle) + "\" cannot be used: " +
        settings->refusedReason + "; images are " + still + "taken under " + titleInUse + ".");
  if (!settings->refusedPort.empty())
    say("The command port " + Printable(settings->refusedPort) +
        " cannot be used: it is no port from 1 to 65535; commands are " + still + "taken on port " +
        std::to_string(settings->quillPort) + ".");
  if (!settings->refusedRetryTimer.empty())
    say("The RetryTimer " + Printable(settings->refusedRetryTimer) +
        " cannot be used: it is no number of seconds up to " +
        std::to_string(ReceptorServiceAttrib::MaxRetrySeconds) + "; it stays " +
        std::to_string(settings->RetryTimer) + " s.");
}

std::string TVelm_Receptor::ConfigurationRefusal(const std::string &why) const {
  return "The DICOM toolkit configuration " + initUnit->getMergeIni() + " cannot be used: " + why;
}

std::string TVelm_Receptor::RefusedConfigurationLine(const std::string &why) const {
  const bool serving = initUnit->getIsRegistered() && fListeningPort > 0;
  return ConfigurationRefusal(why) + (serving
                                          ? "; images are still taken on port " +
                                                std::to_string(fListeningPort) + " as configured before."
                                          : "; no images are taken until it can be read; tried again every " +
                                                std::to_string(ListenerRestartPause.count()) + " s.");
}

void TVelm_Receptor::NoteTrouble(std::string &last, uint32_t id, const std::string &text) {
  if (text == last)
    return;
  last = text;
  Event(id, &text, 0);
}

void TVelm_Receptor::NoteSettingsWrite() {
  const std::string failure = ReceptorServiceAttrib::GetInstance()->writeBackFailure;
  if (failure.empty() || failure == fWriteBackNoted) {
    fWriteBackNoted = failure;
    return;
  }
  fWriteBackNoted = failure;
  LogUnit::GetInstance()->logToFile(
      "The settings could not be written back (" + failure + "); the service goes on with them as read.", 1);
}

void TVelm_Receptor::StartListener() {
  fListenWanted = true;
  fListenTriedAt = std::chrono::steady_clock::now();
  // Without an application the toolkit can accept nothing; KeepToolkit
  // starts it again, and the listener with it.
  if (!initUnit || !initUnit->getIsRegistered())
    return;
  ReceptorServiceAttrib *settings = ReceptorServiceAttrib::GetInstance();
  ListeningThread::QuietAbortSeconds = settings->QuietAbortSeconds;
  plat::MC_Set_Receive_Budget(size_t(settings->MaxReceiveMemoryMB) << 20);
  int listening = 0;
  char reason[512] = {0};
  const bool bound =
      plat::MC_Listen_On_Configured_Port(&listening, reason, sizeof reason) == plat::MC_NORMAL_COMPLETION;
  if (!bound) {
    char port[64] = {0};
    plat::MC_Get_MergeINI_Value("Network", "ListenPort", sizeof port, port);
    const std::string named = port[0] ? "The DICOM port " + std::string(port) : std::string("The DICOM port");
    if (listening > 0) {
      // Said at every reload that meets it, until the file is mended.
      const std::string text = named + " cannot be used: " + reason + "; images are still taken on port " +
                               std::to_string(listening) + ".";
      Event(LogUnit::ToolkitError, &text, 0);
    } else {
      fListeningPort = 0;
      fListenFailed = true;
      NoteTrouble(fListenTrouble, LogUnit::ToolkitError,
                  named + " cannot be used: " + reason + "; tried again every " +
                      std::to_string(ListenerRestartPause.count()) + " s.");
      return;
    }
  } else if (fListenFailed) {
    LogUnit::GetInstance()->logToFile("Images are taken on port " + std::to_string(listening) + ".", 1);
  }
  fListenFailed = false;
  fListeningPort = listening;
  listener = std::make_unique<ListeningThread>(
      initUnit->getApplicationID(), settings->AETitle, fStoreFolder, fJobLog, [this](const std::string &why) {
        Post([this, why] {
          NoteTrouble(fListenTrouble, LogUnit::AssociationError,
                      "Error on MC_Wait_For_Association (" + why + "): listening again.");
        });
      });
  ++fListenerStarts;
}

void TVelm_Receptor::KeepListening() {
  if (!fListenWanted || fTerminated)
    return;
  const auto now = std::chrono::steady_clock::now();
  if (listener && !listener->Finished()) {
    // A listener that has served a while ends the trouble: the next one is told.
    if (now - fListenTriedAt > std::chrono::minutes(1))
      fListenTrouble.clear();
    return;
  }
  if (now - fListenTriedAt < ListenerRestartPause)
    return;
  // No port at all: the toolkit holds the file as it was read, and a
  // ListenPort mended since would wait for a reset. With no port there is
  // no association to mind the file being read again.
  if (fListenFailed)
    ReadToolkitConfigurationAgain();
  StopListener();
  StartListener();
}

void TVelm_Receptor::KeepToolkit() {
  if (fTerminated || !initUnit || initUnit->getIsRegistered() ||
      std::chrono::steady_clock::now() - fToolkitTriedAt < ListenerRestartPause)
    return;
  fToolkitTriedAt = std::chrono::steady_clock::now();
  std::string why, unknown;
  if (!ToolkitConfigurationUsable(why, unknown)) {
    NoteTrouble(fToolkitTrouble, LogUnit::ToolkitError, RefusedConfigurationLine(why));
    return;
  }
  NoteUnknownServices(unknown, false);
  if (!ResetToolkit())
    return;
  LogUnit::GetInstance()->logToFile("The DICOM toolkit is running again: images are taken under " +
                                        ReceptorServiceAttrib::GetInstance()->AETitle + ".",
                                    1);
  StopListener();
  StartListener();
}

void TVelm_Receptor::Housekeeping() {
  ReapRetiredServers();
  KeepToolkit();
  KeepListening();
}

bool TVelm_Receptor::TitleRegisters(const std::string &title, std::string &why) {
  // Without the toolkit running no title can be tried; the reset that
  // starts it registers the title or reports why not.
  if (!initUnit || !initUnit->getIsInitialized())
    return true;
  int id = -1;
  const plat::MC_STATUS st = plat::MC_Register_Application(&id, title.c_str());
  if (st == plat::MC_NORMAL_COMPLETION)
    plat::MC_Release_Application(&id);
  else if (st != plat::MC_ALREADY_REGISTERED)
    why = plat::MC_Error_Message(st);
  return st == plat::MC_NORMAL_COMPLETION || st == plat::MC_ALREADY_REGISTERED;
}

void TVelm_Receptor::ReloadSettings() {
  ReceptorServiceAttrib *settings = ReceptorServiceAttrib::GetInstance();
  const std::string title = settings->AETitle;
  // A new image store waits for the next start (the settings page stops
  // and starts the service around its copy); it is noted once per value.
  const std::string named = settings->Reload(fStoreFolder);
  NoteSettingsWrite();
  if (named == fStoreFolder) {
    fStoreFolderNoticed.clear();
  } else if (named != fStoreFolderNoticed) {
    fStoreFolderNoticed = named;
    LogUnit::GetInstance()->logToFile("DBFolder changed to " + named +
                                          ": it takes effect at the next start of the service; until then "
                                          "images are stored in " +
                                          fStoreFolder + ".",
                                      1);
  }
  // A title the service cannot register is refused before anything is
  // released: scanners go on reaching it under the one it has. Said at every
  // reload that meets it, until the file is mended.
  std::string why;
  if (settings->AETitle != title && !TitleRegisters(settings->AETitle, why))
    settings->KeepTitle(title, why);
  NoteRefusedSettings(true, title);
}

void TVelm_Receptor::StopListener() {
  if (listener) {
    listener->Terminate();
    listener->WaitFor();
    listener.reset();
  }
}

bool TVelm_Receptor::RegisterAgain() {
  initUnit->setIsRegistered(false);
  initUnit->setIsRegistered(true);
  return initUnit->getIsRegistered();
}

bool TVelm_Receptor::ResetToolkit() {
  bool registered = false;
  if (ListeningThread::threadCounter == 0) {
    registered = initUnit->Reset();
  } else {
    // The toolkit cannot be released under running associations; it takes
    // the file as it stands (a new port among it) all the same. One that
    // cannot be read now keeps what it had.
    (void)initUnit->ReadConfiguration();
    registered = RegisterAgain();
  }
  if (registered) {
    fToolkitTrouble.clear();
    return true;
  }
  // Released and not started again: tried again from the main loop.
  fToolkitTriedAt = std::chrono::steady_clock::now();
  NoteTrouble(fToolkitTrouble, LogUnit::ToolkitError,
              "The DICOM toolkit could not be started again: " + initUnit->getfLastError() +
                  "; no images are taken until it starts; tried again every " +
                  std::to_string(ListenerRestartPause.count()) + " s.");
  return false;
}

bool TVelm_Receptor::ReloadToolkit(const std::string &titleInUse, bool &refused) {
  std::string why, unknown;
  refused = !ToolkitConfigurationUsable(why, unknown);
  if (!refused) {
    NoteUnknownServices(unknown, true);
    return ResetToolkit();
  }
  // Nothing is released: the service goes on with the configuration it has.
  // Said at every reload that meets it.
  const std::string text = RefusedConfigurationLine(why);
  Event(LogUnit::ToolkitError, &text, 0);
  fToolkitTrouble = text;
  if (!initUnit->getIsRegistered())
    return false;
  // A new title is taken on the toolkit in use.
  if (ReceptorServiceAttrib::GetInstance()->AETitle != titleInUse)
    return RegisterAgain();
  return true;
}

bool TVelm_Receptor::PushSlotsFree() const {
  for (const auto &p : pushThreads)
    if (p)
      return false;
  return true;
}

void TVelm_Receptor::RefreshQueue() {
  EmptyPQ();
  // A push row that a running push thread owns is left to it: reset, it
  // would be handed to a second thread.
  fJobLog.resetSending(PushSlotsFree());
  fJobLog.GetPriorityList(jobQueue);
  RunPush();
}

void TVelm_Receptor::ServiceExecute() {
  LogUnit::BasePath = logFolder;
  // A start refused for its configuration (maybe beside a service that runs
  // on the same job log) leaves every row as it is, and its reason is all
  // it logs.
  if (fConfigFailure) {
    Cleanup();
    return;
  }
  ReceptorServiceAttrib *settings = ReceptorServiceAttrib::GetInstance();
  fJobLog.resetSending(true);
  fJobLog.GetPriorityList(jobQueue);
  Event(LogUnit::ServiceStarted, nullptr, 2);
  LogUnit::GetInstance()->logToFile("AETitle: " + settings->AETitle, 2);
  if (!fTerminated)
    StartListener();

  while (!fTerminated) {
    ProcessRequests();
    Housekeeping();
    // B: a new job or a reset.
    if (newJob || reset) {
      if (threadBusy) {
        if (sendThread) {
          sendThread->Terminate();
          // Ended by us, the send was no failed attempt: sent on at once.
          fResumeSending = true;
          fSendEndedByUs = true;
        }
        for (int i = 0; i < 500 && threadBusy && !fTerminated; ++i)
          ProcessRequests(10);
      }
      if (!stopped && !threadBusy && !fTerminated) {
        const std::string before = settings->AETitle;
        bool restarted = false;
        if (reset) {
          TerminatePush();
          StopListener();
          // A reload that meets the port's trouble says it again.
          fListenTrouble.clear();
          ReloadSettings();
          LogUnit::LogLevel = settings->logLevel;
          bool refused = false;
          restarted = ReloadToolkit(before, refused) && !refused;
          try {
            StartCommandServer();
          } catch (const std::exception &e) {
            std::string text = "The command port " + std::to_string(settings->quillPort) +
                               " cannot be used: " + std::string(e.what());
            if (commandServer)
              text += "; commands are still taken on port " + std::to_string(fCommandServerPort) + ".";
            Event(LogUnit::ToolkitError, &text, 0);
          }
          StartListener();
        }
        if (settings->AETitle != before) {
          LogUnit::GetInstance()->logToFile("AETitle: " + settings->AETitle, 2);
          LogUnit::GetInstance()->logToFile("The AE title is now " + settings->AETitle + " (was " + before +
                                                "): calls for " + before + " are refused from now on.",
                                            1);
          // As the reset did, once more; a toolkit that does not start
          // again is started by the main loop, the service never ended.
          if (restarted) {
            StopListener();
            ResetToolkit();
            StartListener();
          }
        }
        SetReset(false);
        RefreshQueue();
        if (!jobQueue.empty() && !fTerminated)
          SendNext();
        newJob = false;
      }
    }
    // C: idle; or stopped, a new job or a reset waiting for CONTINUE
    // meanwhile, and the loop waits as when idle.
    const auto waits = [this] { return stopped || (!newJob && !reset); };
    if (!threadBusy && waits()) {
      bool idle = true;
      if (!stopped && !fTerminated)
        RefreshQueue();
      if (!jobQueue.empty() && !stopped && !fTerminated) {
        idle = false;
        SendNext();
      }
      const int ticks = 4 * settings->RetryTimer;
      for (int j = 0; j < ticks && idle && !fTerminated && waits(); ++j) {
        ProcessRequests();
        Housekeeping();
        if (j % 240 == 0)
          plat::MC_Cleanup_Memory(1);
        else
          ProcessRequests(TickMs);
      }
    }
    // D: pause.
    for (int i = 0; i < 8 && !fTerminated && (stopped || !reset); ++i) {
      ProcessRequests(TickMs);
      Housekeeping();
    }
  }
  Cleanup();
}

bool TVelm_Receptor::IsDue(const Transfer &job, double now, bool newJob, bool tried) {
  const double start = job.getStartDateTime(), finish = job.getFinishDateTime();
  const double since = (now - finish) * kSecondsPerDay;
  return newJob || (start == finish && !tried) || since >= 120 - kSlack ||
         (job.getPriority() == 2 && since >= 60 - kSlack);
}

void TVelm_Receptor::SendNext() {
  // Without an application of its own the toolkit sends nothing: the jobs
  // wait, no attempt booked.
  if (jobQueue.empty() || !initUnit || !initUnit->getIsRegistered() || fTerminated)
    return;
  for (auto it = jobQueue.begin(); it != jobQueue.end() && !fTerminated;) {
    if ((*it)->getFinishDateTime() - (*it)->getStartDateTime() <= 1.0) {
      ++it;
      continue;
    }
    for (int image : (*it)->getImageList())
      fJobLog.UpdateImageStatus(
          image, 2, "Pushing has been attempted for more than 24 hours without success -> aborted");
    it = jobQueue.erase(it);
  }
  if (fTerminated || jobQueue.empty())
    return;
  const bool resumed = fResumeSending;
  fResumeSending = false;
  // The first due job in queue order: one waiting for its retry (a
  // destination that is down) holds back none behind it. A new job or a
  // send this service ended makes the head due only where none is due by
  // itself, so that it buys a job that keeps failing no extra attempt.
  const double now = ServiceClock::Now();
  auto due =
      std::find_if(jobQueue.begin(), jobQueue.end(), [this, now](const std::unique_ptr<Transfer> &job) {
        const auto tried = fTried.find(job->getKey());
        return IsDue(*job, now, false, tried != fTried.end() && tried->second == job->getStartDateTime());
      });
  if (due == jobQueue.end() && (newJob || resumed))
    due = jobQueue.begin();
  if (due == jobQueue.end())
    return;
  std::unique_ptr<Transfer> job = std::move(*due);
  jobQueue.erase(due);
  threadBusy = true;
  fSendEndedByUs = false;
  const int64_t key = job->getKey();
  const double start = job->getStartDateTime();
  sendThread = fWorkers.StartSend(std::move(job), [this, key, start](bool resetWanted) {
    Post([this, resetWanted, key, start] {
      sendThread.reset();
      // An attempt that failed in the second the job came leaves its times
      // equal: it is marked tried all the same. One this service ended was
      // no attempt.
      if (key >= 0 && !fSendEndedByUs) {
        if (fTried.size() > 4096)
          fTried.clear();
        fTried[key] = start;
      }
      if (resetWanted)
        SetReset(true);
      threadBusy = false;
    });
  });
}

void TVelm_Receptor::RunPush() {
  int design = -1, session = -1;
  for (int i = 0; i < PushSlots && !fTerminated; ++i) {
    if (pushThreads[i] || !fJobLog.GetNextPush(design, session))
      continue;
    auto slot = std::make_shared<std::weak_ptr<ServiceWorker>>();
    pushThreads[i] = fWorkers.StartPush(design, session, [this, slot](bool sent) {
      Post([this, slot, sent] {
        const std::shared_ptr<ServiceWorker> ended = slot->lock();
        for (auto &p : pushThreads)
          if (p && p == ended) {
            p.reset();
            break;
          }
        // The slot of a job pushed takes the next waiting job at once; one
        // that failed waits for the next refill, so that a job that keeps
        // failing (a workstation that is off) is not retried in a loop.
        if (sent && !stopped && !fTerminated)
          RunPush();
      });
    });
    *slot = pushThreads[i];
  }
}

void TVelm_Receptor::TerminatePush() {
  for (auto &p : pushThreads)
    if (p)
      p->Terminate();
}

void TVelm_Receptor::EmptyPQ() { jobQueue.clear(); }

void TVelm_Receptor::Cleanup() {
  if (listener)
    listener->Terminate();
  ProcessRequests();
  TerminatePush();
  if (threadBusy) {
    if (sendThread)
      sendThread->Terminate();
    for (int i = 0; i < 10 && threadBusy; ++i)
      ProcessRequests(100);
  }
  ProcessRequests();
  StopListener();
  // Running associations are aborted; their store threads finish the
  // object in hand.
  ListeningThread::stopHandlers = true;
  for (int i = 0; i < 200 && ListeningThread::threadCounter > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ProcessRequests();
  commandServer.reset();
  retiredServers.clear();
  if (initUnit) {
    initUnit->setIsInitialized(false);
    if (initUnit->getIsInitialized()) {
      const std::string text = "(2) " + initUnit->getfLastError();
      Event(LogUnit::ToolkitError, &text, 0);
    }
    initUnit.reset();
  }
  EmptyPQ();
  if (fConfigFailure)
    return;
  fJobLog.resetSending(PushSlotsFree());
  Event(LogUnit::ServiceStopped, nullptr, 2);
}
