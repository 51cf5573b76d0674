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
  // or running on (AE title not registered, Pallido's title or port, command
  // port taken), with its reason.
  int ExitCode() const { return fConfigFailure ? 2 : 0; }
  const std::string &ConfigFailureReason() const { return fConfigReason; }

  // Any thread, also a signal handler: the main loop ends at its next check.
  void Terminate();
  bool Terminated() const { return fTerminated; }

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

  // Whether the job is to be sent now (times in days).
  static bool IsDue(const Transfer &job, double now, bool newJob);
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
  // which the log says) and starts a listener there.
  void StartListener();
  // Starts a listener again that ended without being asked to (its wait
  // failed), stopped or not: a reset would wait for CONTINUE and an idle
  // send thread. One whose wait keeps failing is started again at most every
  // ListenerRestartPause.
  void KeepListening();
  // What every tick of the main loop looks after besides the posted calls.
  void Housekeeping();
  // Whether the toolkit registers the title, tried before anything of the
  // running service is released; else why not.
  bool TitleRegisters(const std::string &title, std::string &why);
  void WriteDefaultToolkitConfiguration();
  // Reports the reason (with the prefix) and ends the service with exit 2.
  void ConfigFailure(const std::string &reason, const std::string &prefix = "");
  void StopListener();
  // Reloads the settings; the image store stays the one of the start, and
  // an AE title that cannot be registered leaves the one in use, which the
  // log says.
  void ReloadSettings();
  // Releases and starts the toolkit again, registering the AE title; while
  // associations run, it only registers the title anew, so that they finish
  // on the toolkit they began with.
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
  std::string fConfigReason;
  int fListenerStarts = 0;
  std::chrono::steady_clock::time_point fListenerStartedAt;

  std::mutex fCallsLock;
  std::condition_variable fCallsChanged;
  std::deque<std::function<void()>> fCalls;

  static std::atomic<bool> reset;
  static std::atomic_flag resetLock;
};
