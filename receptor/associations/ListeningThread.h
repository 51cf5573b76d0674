#pragma once
// ListeningThread waits for storage associations and admits at most
// MaxAssociations at a time, each served by a HandleAssociationThread. A
// handler answers C-ECHO and, for C-STORE, answers only once its store
// thread has stored (or failed to store) the object. Handlers run on after
// the listener that started them is stopped (a reset never cuts an
// association); only the end of the service asks them to stop. The
// admitted associations, of every listener, stand in one table, where the
// listener sees each one's progress without waiting for its handler: while
// every place is taken and a caller was turned away, it ends one that holds
// its place without storing, so that the caller's next attempt gets in.

#include "receptor/associations/stor_scp_options.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class ServiceJobLog;

class ListeningThread {
public:
  static constexpr int MaxAssociations = 5;

  // Starts waiting at once; aeTitle and storeFolder from the settings.
  // `waitFailed` is told why (on this thread) when waiting fails and the
  // listener ends; its owner starts a listener again, paced, and says so.
  ListeningThread(int applicationId, const std::string &aeTitle, const std::string &storeFolder,
                  ServiceJobLog &jobLog, std::function<void(const std::string &why)> waitFailed);
  // Terminates and waits.
  ~ListeningThread();
  ListeningThread(const ListeningThread &) = delete;
  ListeningThread &operator=(const ListeningThread &) = delete;

  void Terminate() { fTerminated = true; }
  void WaitFor();
  // Ended without being asked to: its wait failed, or an error escaped.
  bool Finished() const { return fFinished; }

  static void DecreaseThreadCount();
  // Running handlers.
  static std::atomic<int> threadCounter;
  // The service is ending: every handler aborts its association.
  static std::atomic<bool> stopHandlers;
  // Read time-out of a handler in seconds and the time-outs in a row it
  // tolerates (5 s and 60; settable for tests through the environment).
  static int ReadTimeout;
  static int MaxTimeouts;
  // How long a handler waits after answering an echo before it reads again
  // (0; settable for tests through the environment, to hold it where the
  // listener may pick it meanwhile).
  static int EchoHoldMs;
  // Above this much toolkit memory (the process's resident size) each
  // request is answered 5 s late; 0xC7FFFFF bytes unless the environment
  // names megabytes (sanitizer builds of the tests run far above it).
  static unsigned long MemoryLimit;
  // While every place is taken and a caller was turned away since, one
  // association that holds its place without storing gives it up (the
  // settings' QuietAbortSeconds): one per burst of refusals.
  static std::atomic<int> QuietAbortSeconds;
  static std::atomic<bool> turnedAway;
  // Where an admitted association stands, as the listener sees it.
  struct Standing {
    // Since its last object answered success, or since its acceptance.
    std::chrono::steady_clock::duration sinceSuccess{};
    // The service is storing or inserting its object, or its data set
    // waits for room in the receive budget.
    bool working = false;
    // PDV values it moved over the last QuietAbortSeconds (a little more
    // time at most), as the floor inside a message counts them.
    unsigned long long valueBytes = 0;
  };
  // Whether such an association may give up its place to a turned-away
  // caller: nothing stored for more than QuietAbortSeconds, no work of the
  // service's under way, and less than QuietBytesPerSecond moved.
  static bool QuietTakesAPlace(const Standing &standing);
  static constexpr unsigned long long QuietBytesPerSecond = 16 * 1024;

private:
  void Execute();

  // With every place taken and a caller turned away, ends the association
  // the rule picks, if any, without waiting for its handler.
  static void GiveWay();

  stor_scp_options fTemplate;
  ServiceJobLog &fJobLog;
  std::function<void(const std::string &)> fWaitFailed;
  std::atomic<bool> fTerminated{false};
  std::atomic<bool> fFinished{false};
  std::thread fThread;
};

namespace receptor_detail {
struct Admitted;
}

// Serves one association and deletes itself at the end.
class HandleAssociationThread {
public:
  static void Start(const stor_scp_options &options, ServiceJobLog &jobLog);

private:
  HandleAssociationThread(const stor_scp_options &options, ServiceJobLog &jobLog,
                          std::shared_ptr<receptor_detail::Admitted> admitted);
  ~HandleAssociationThread();
  void Execute();

  stor_scp_options fOptions;
  ServiceJobLog &fJobLog;
  int32_t fStudyLogId = 0;
  // Its entry in the listener's table of associations.
  std::shared_ptr<receptor_detail::Admitted> fAdmitted;
};
