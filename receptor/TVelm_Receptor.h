#pragma once
// TVelm_Receptor: the receiving service. It starts the toolkit under the
// local AE title, the association listener and the command server, and runs
// the main loop on the thread that calls ServiceExecute: it works off send
// and push jobs, restarts the network side on a reset request, and carries
// out the calls other threads post to it (the end handlers of send and push
// threads), until Terminate is asked.

#include "receptor/service/ServiceJobLog.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class InitUnit;
class ListeningThread;
class NClientSocket;
class NServerSocket;

class TVelm_Receptor {
public:
  TVelm_Receptor(ServiceJobLog &jobLog, ServiceWorkerFactory &workers);
  ~TVelm_Receptor();
  TVelm_Receptor(const TVelm_Receptor &) = delete;
  TVelm_Receptor &operator=(const TVelm_Receptor &) = delete;

  void ServiceStart();
  // The main loop; returns after Terminate, once Cleanup has run.
  void ServiceExecute();
  // 0 after a stop; 2 when the configuration kept the service from starting
  // (AE title not registered, a toolkit configuration it cannot use,
  // Pallido's title or port, command port taken), with its reason; 1 when
  // what kept it is no fault of the configuration and may clear (the
  // toolkit's default configuration could not be written).
  int ExitCode() const { return fConfigFailure ? fFailureCode : 0; }
  const std::string &ConfigFailureReason() const { return fConfigReason; }

  // Any thread, also a signal handler: the main loop ends at its next check.
  void Terminate();
  bool Terminated() const { return fTerminated; }

  // Gives up the jobs tried for more than a day and starts the first due
  // job of the queue, if any.
  void SendNext();
  void RunPush();
  void TerminatePush();
  void EmptyPQ();
  void Cleanup();

  static void SetReset(bool value);
  static bool ReadReset();

  // The command server's handler: one connection, one command.
  void ReceptorServerAccept(std::shared_ptr<NClientSocket> connection);

  // Runs `call` on the main loop (at its next handling of requests).
  void Post(std::function<void()> call);
  // Runs the posted calls, waiting up to waitMs for the first one.
  void ProcessRequests(int waitMs = 0);

  // Whether the job is to be sent now (times in days); newJob makes it due.
  // `tried`: this service attempted it since it was registered (or sent
  // again), though its times, of whole seconds, may not tell.
  static bool IsDue(const Transfer &job, double now, bool newJob, bool tried = false);
  // The command server's port (0 while there is none).
  unsigned short CommandPort() const;
  // Listeners started so far (at start and on each restart).
  int ListenerStarts() const { return fListenerStarts; }
  size_t QueuedJobs() const { return jobQueue.size(); }

  std::atomic<bool> newJob{true};
  std::atomic<bool> stopped{false};
  std::atomic<bool> threadBusy{false};

  static constexpr int TickMs = 250;
  static constexpr std::chrono::seconds ListenerRestartPause{2};
  static constexpr int PushSlots = 5;

private:
  // Listens on the toolkit configuration's port (a new one bound before the
  // old one closes; one that cannot be bound leaves the old one serving,
  // which the log says) and starts a listener there. Where no port can be
  // listened on, or the toolkit has no application registered, none is
  // started: KeepListening tries again.
  void StartListener();
  // Starts a listener again that ended without being asked to (its wait
  // failed), or that could not be started, stopped or not: a reset would
  // wait for CONTINUE and an idle send thread, and end the sends and pushes
  // under way. Tried at most every ListenerRestartPause.
  void KeepListening();
  // Starts the toolkit again where it lost its application (a reset that
  // failed once it had released the toolkit), every ListenerRestartPause,
  // once its configuration can be used; then the listener.
  void KeepToolkit();
  // Logs a line of trouble (with the DICOM port, with the toolkit) once
  // while that trouble lasts, `last` holding the line logged last: the same
  // line is not repeated at every try.
  void NoteTrouble(std::string &last, uint32_t id, const std::string &text);
  // That the toolkit configuration cannot be used, and why.
  std::string ConfigurationRefusal(const std::string &why) const;
  // The same with what is served meanwhile.
  std::string RefusedConfigurationLine(const std::string &why) const;
  // Whether the toolkit configuration file could be taken; else why not.
  // What its storage service list names that the toolkit does not know
  // goes to `unknown` ("" when nothing).
  bool ToolkitConfigurationUsable(std::string &why, std::string &unknown);
  // Says, at level 0, what the configuration being taken names that the
  // toolkit does not know: at every start and reload (`always`), else once
  // while it stays the same.
  void NoteUnknownServices(const std::string &unknown, bool always);
  // Reads the toolkit configuration file again where it can be used (else
  // says once why not): for a DICOM port that could not be listened on,
  // mended in the file since.
  void ReadToolkitConfigurationAgain();
  // Says what the settings load refused or did not find (a title, the
  // command port, RetryTimer, the whole section), each in one level-0
  // line: at a reload the values in use were kept (`titleInUse` the title
  // served), at a start the defaults taken.
  void NoteRefusedSettings(bool reload, const std::string &titleInUse);
  // A failed write-back of the settings, logged once per reason.
  void NoteSettingsWrite();
  // Starts the toolkit anew on the configuration file as it now stands, or
  // keeps the one in use where that file cannot be used (logged), a new
  // title then registered on it. Whether an application is registered.
  bool ReloadToolkit(const std::string &titleInUse, bool &refused);
  // Registers the settings' title anew on the toolkit as it runs.
  bool RegisterAgain();
  // What every tick of the main loop looks after besides the posted calls.
  void Housekeeping();
  // Whether the toolkit registers the title, tried before anything of the
  // running service is released; else why not.
  bool TitleRegisters(const std::string &title, std::string &why);
  // Writes the toolkit's default configuration where there is none; false
  // when it had to and could not (a full disk), with the line saying why.
  bool WriteDefaultToolkitConfiguration(std::string &why);
  // Reports the reason and ends the service with exit 2 (or `code`).
  void ConfigFailure(const std::string &reason, int code = 2);
  void StopListener();
  // Reloads the settings; the image store stays the one of the start, and
  // an AE title that cannot be registered leaves the one in use, which the
  // log says.
  void ReloadSettings();
  // Releases and starts the toolkit again, registering the AE title; while
  // associations run, the toolkit reads its configuration anew and
  // registers the title again without a release, so that they finish on
  // the toolkit they began with while new callers meet the new port.
  bool ResetToolkit();
  // Opens the command port; on a reload keeps it open where its number is
  // unchanged (with the new list of peers), else opens the new one and
  // lets the old one serve what it took before it closes.
  void StartCommandServer();
  // Frees the command servers retired that have served all they took.
  void ReapRetiredServers();
  // The command of one connection and what follows it.
  void Dispatch(const std::shared_ptr<NClientSocket> &connection);
  void RefreshQueue();
  bool PushSlotsFree() const;
  void Event(uint32_t id, const std::string *text, int level);

  ServiceJobLog &fJobLog;
  ServiceWorkerFactory &fWorkers;
  std::unique_ptr<NServerSocket> commandServer;
  // The port the settings named for commandServer.
  unsigned fCommandServerPort = 0;
  std::vector<std::unique_ptr<NServerSocket>> retiredServers;
  TransferQueue jobQueue;
  std::shared_ptr<ServiceWorker> sendThread;
  std::unique_ptr<ListeningThread> listener;
  std::array<std::shared_ptr<ServiceWorker>, PushSlots> pushThreads;
  std::unique_ptr<InitUnit> initUnit;
  std::string logFolder;
  // The image store, as the settings named it at the start; reloads keep it.
  std::string fStoreFolder;
  // The other folder the settings file names, once its notice is written.
  std::string fStoreFolderNoticed;

  std::atomic<bool> fTerminated{false};
  bool fConfigFailure = false;
  int fFailureCode = 2;
  std::string fConfigReason;
  int fListenerStarts = 0;
  // A listener is kept (from the first one on, until the end).
  bool fListenWanted = false;
  std::chrono::steady_clock::time_point fListenTriedAt, fToolkitTriedAt;
  // The port listened on (0 while none is), and whether the last try found none.
  int fListeningPort = 0;
  bool fListenFailed = false;
  // The last line of port or toolkit trouble logged.
  std::string fListenTrouble, fToolkitTrouble;
  // The settings' write-back failure logged last.
  std::string fWriteBackNoted;
  // The line of unknown service names logged last ("" when none was).
  std::string fUnknownServicesNoted;
  // A send this service ended (a reset or a new job) is no failed attempt:
  // the head of the queue is due when sending resumes, if no job is due by
  // itself.
  bool fResumeSending = false;
  // The jobs attempted in this run, each with its start as it was then (a
  // job sent again from the log gets a new start).
  std::map<int64_t, double> fTried;
  // The running send was ended by this service (a new job, a reset).
  bool fSendEndedByUs = false;

  // Held while the start takes the command port and clears what an earlier
  // run left: the commands it takes meanwhile wait for it.
  std::mutex fStarting;

  std::mutex fCallsLock;
  std::condition_variable fCallsChanged;
  std::deque<std::function<void()>> fCalls;

  static std::atomic<bool> reset;
  static std::atomic_flag resetLock;
};
