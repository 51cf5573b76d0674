// Hand-over to the main thread, cooperative termination and the waits that
// must not deadlock.

#include "platform/thread/Thread.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Thread whose Execute runs a callable that receives the thread itself, so a test can write the
// worker's body inline and still reach Synchronize and Terminated. The tests declare the locals a
// body captures before the thread object. Locals are destroyed in reverse order, so the thread is
// joined while those locals still exist.
class LambdaThread : public plat::TThread {
public:
  explicit LambdaThread(std::function<void(LambdaThread &)> body, bool *deleted = nullptr)
      : body(std::move(body)), deleted(deleted) {}
  // The wait has to happen in this destructor and not only in the base class. By the time a base
  // destructor runs, `body` is already destroyed, and a worker still inside Execute would be
  // running a dead callable.
  ~LambdaThread() override {
    Terminate();
    WaitFor();
    // Set only after the wait, so a true flag also means the worker has ended. The flag belongs to
    // the test and can be read after the object is gone.
    if (deleted)
      *deleted = true;
  }
  using TThread::Terminated;

protected:
  void Execute() override { body(*this); }

private:
  std::function<void(LambdaThread &)> body;
  bool *deleted;
};

// Serves the main thread's queue until `done` holds (or a generous limit).
template <class F> bool ServeUntil(F done) {
  // The steady clock is immune to changes of the system time. With a limit, a hand-over that never
  // completes shows up as a false result and a failed assertion instead of a hanging test run.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit)
      return false;
    plat::CheckSynchronize(5);
  }
  return true;
}

// The worker blocks in Synchronize until the main thread serves the call, so the main thread must
// keep serving rather than just wait.
TEST(ThreadTest, SynchronizeRunsOnTheMainThreadAndCarriesResultsAndErrors) {
  const std::thread::id mainId = std::this_thread::get_id();
  std::thread::id ranOn;
  int value = 0;
  std::string error;
  // Atomic because the main thread polls it while the worker runs. It is set last, after `error`
  // has been written.
  std::atomic<bool> ended{false};
  LambdaThread t([&](LambdaThread &self) {
    self.Synchronize([&] {
      ranOn = std::this_thread::get_id();
      value = 42;
    });
    try {
      // The lambda throws on the main thread, yet the catch around Synchronize is in the worker:
      // the exception has to travel back with its type and message.
      self.Synchronize([] { throw plat::Exception("from the main thread"); });
    } catch (const plat::Exception &e) {
      error = e.Message();
    }
    ended = true;
  });
  EXPECT_TRUE(plat::TThread::IsMainThread());
  t.Start();
  ASSERT_TRUE(ServeUntil([&] { return ended.load(); }));
  t.WaitFor();
  EXPECT_EQ(ranOn, mainId);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(error, "from the main thread");
  // On the main thread itself the call runs at once.
  bool direct = false;
  // The thread has already ended here, so no worker takes part. `direct` is checked without any
  // serving in between, which proves the call did not go through the queue.
  t.Synchronize([&] { direct = true; });
  EXPECT_TRUE(direct);
}

// `handled` is shared by both blocks: the first thread ends by itself and raises it to 1, the
// second is stopped by Terminate and must leave it at 1.
TEST(ThreadTest, OnTerminateRunsOnTheMainThreadOnlyAfterAnOwnEnd) {
  int handled = 0;
  {
    LambdaThread t([](LambdaThread &) {});
    t.OnTerminate = [&] {
      EXPECT_TRUE(plat::TThread::IsMainThread());
      ++handled;
    };
    t.Start();
    ASSERT_TRUE(ServeUntil([&] { return t.Finished(); }));
    // Checked as soon as Finished holds, with no further serving, so the handler must have run
    // before the thread counts as finished.
    EXPECT_EQ(handled, 1);
  }
  {
    std::atomic<bool> running{false};
    LambdaThread t([&](LambdaThread &self) {
      running = true;
      while (!self.Terminated())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    t.OnTerminate = [&] { ++handled; };
    t.Start();
    // Makes sure the body is really looping before the request is made, so the test covers
    // stopping a running thread and not one that has yet to begin.
    while (!running)
      std::this_thread::yield();
    t.Terminate();
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
    EXPECT_EQ(handled, 1);
  }
}

// The worker blocks in a hand-over while the main thread decides to stop it:
// WaitFor serves the pending call, the worker sees the request and ends.
TEST(ThreadTest, WaitForServesTheCallTheWorkerWaitsFor) {
  std::atomic<bool> handedOver{false};
  int served = 0, steps = 0;
  bool handler = false;
  LambdaThread t([&](LambdaThread &self) {
    for (int i = 0; i < 1000 && !self.Terminated(); ++i) {
      handedOver = true;
      self.Synchronize([&] { ++served; });
      ++steps;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  t.OnTerminate = [&] { handler = true; };
  t.Start();
  // Yields without serving the queue, so the worker's first Synchronize stays pending until
  // WaitFor takes it. The flag is set after the loop's first Terminated test, so that first call
  // is made even though Terminate follows at once, hence `served` is at least 1.
  while (!handedOver)
    std::this_thread::yield();
  t.Terminate();
  t.WaitFor();
  EXPECT_GE(served, 1);
  // Fewer than 1000 steps shows that the loop ended through Terminated and not by running out.
  EXPECT_LT(steps, 1000);
  EXPECT_FALSE(handler);
}

// The worker waits for the call to return, and the call, running on the main thread, waits for the
// worker to end. Neither could go on, so WaitFor is expected to throw.
TEST(ThreadTest, WaitForInsideACallOfTheSameThreadRaisesInsteadOfHanging) {
  std::string message;
  LambdaThread *self = nullptr;
  LambdaThread t([&](LambdaThread &me) {
    me.Synchronize([&] {
      // Caught inside the call, so the exception does not travel back into the worker and the
      // thread can end normally.
      try {
        self->WaitFor();
      } catch (const plat::Exception &e) {
        message = e.Message();
      }
    });
  });
  self = &t;
  t.Start();
  ASSERT_TRUE(ServeUntil([&] { return t.Finished(); }));
  EXPECT_EQ(message, "TThread::WaitFor() : The thread waits for the call that waits for it.");
}

TEST(ThreadTest, FreeOnTerminateDeletesOnTheNextServeAndNeverDuringItsWait) {
  bool deleted = false;
  // Created with new and not deleted by the test, since the thread frees itself. After `deleted`
  // turns true the pointer must not be used.
  auto *t = new LambdaThread([](LambdaThread &) {}, &deleted);
  t->SetFreeOnTerminate(true);
  t->Start();
  ASSERT_TRUE(ServeUntil([&] { return deleted; }));

  // Waited for: the object outlives WaitFor and goes at the next serve.
  deleted = false;
  std::atomic<bool> running{false};
  t = new LambdaThread(
      [&](LambdaThread &self) {
        running = true;
        while (!self.Terminated())
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      &deleted);
  t->SetFreeOnTerminate(true);
  t->Start();
  while (!running)
    std::this_thread::yield();
  t->Terminate();
  t->WaitFor();
  // The object must still exist here, because the next line reads Finished through the same
  // pointer. The explicit CheckSynchronize afterwards is what deletes it.
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(t->Finished());
  plat::CheckSynchronize();
  EXPECT_TRUE(deleted);
}

TEST(ThreadTest, WakeupHookHearsEveryHandOverAndUnstartedThreadsNeedNoWait) {
  std::atomic<int> wakes{0};
  // The hook refers to the local `wakes`, so it is removed again below before that variable goes
  // out of scope.
  plat::SetSynchronizeWakeup([&] { ++wakes; });
  {
    LambdaThread t([](LambdaThread &self) { self.Synchronize([] {}); });
    t.Start();
    ASSERT_TRUE(ServeUntil([&] { return t.Finished(); }));
  }
  plat::SetSynchronizeWakeup(nullptr);
  EXPECT_GE(wakes.load(), 2); // the call and the end
  // The body would record a failure if it ever ran. Both the explicit WaitFor and the one in the
  // destructor must return for a thread that was not started.
  LambdaThread never([](LambdaThread &) { FAIL(); });
  never.WaitFor();
  EXPECT_FALSE(never.Started());
  EXPECT_FALSE(plat::CheckSynchronize());
}

} // namespace

// An exception that leaves Execute ends the thread, not the process: the
// installed handler hears it on the main thread with the thread's action
// name, OnTerminate still runs, and an abort stays silent.
TEST(ThreadTest, AnExceptionEndsTheThreadAndIsReportedOnTheMainThread) {
  std::vector<std::string> reports;
  plat::SetThreadFailureHandler([&](const std::string &action, const std::string &message) {
    EXPECT_TRUE(plat::TThread::IsMainThread());
    reports.push_back(action + ": " + message);
  });
  // The cases cover an exception with a text, a thrown int that carries none together with an
  // empty action name, where stock texts are expected for both, and an abort, which gives no
  // report.
  const struct {
    const char *action;
    std::function<void()> raise;
    const char *report; // null: none
  } cases[] = {
      {"Scan all planes", [] { throw std::runtime_error("no volume"); }, "Scan all planes: no volume"},
      {"", [] { throw 42; }, "A worker thread: An unknown error occurred."},
      {"Fit", [] { throw plat::EAbort(); }, nullptr},
  };
  for (const auto &c : cases) {
    reports.clear();
    int terminated = 0;
    LambdaThread t([&](LambdaThread &) { c.raise(); });
    t.SetActionName(c.action);
    t.OnTerminate = [&] { ++terminated; };
    t.Start();
    ASSERT_TRUE(ServeUntil([&] { return t.Finished(); })) << c.action;
    t.WaitFor();
    // Holds for the abort too: it counts as an exception that ended the thread, although nothing
    // is reported.
    EXPECT_TRUE(t.FatalException()) << c.action;
    EXPECT_EQ(terminated, 1) << c.action;
    // Comparing the whole list also catches a report delivered twice.
    EXPECT_EQ(reports, c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{})
        << c.action;
  }
  plat::SetThreadFailureHandler(nullptr);
  // Without a handler the text goes to the error stream, from the worker.
  testing::internal::CaptureStderr();
  {
    LambdaThread t([](LambdaThread &) { throw std::runtime_error("nobody listens"); });
    t.SetActionName("Lonely");
    t.Start();
    // The worker must have ended before the captured text is read below, otherwise its line could
    // still be missing.
    t.WaitFor();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lonely: nobody listens\n");
}
