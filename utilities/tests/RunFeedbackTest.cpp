/*
 * Checks the process-wide hooks through which running work reports progress, pumps events, passes
 * texts to a batch run and shows a busy cursor. Each test installs its own functions or none, and
 * TearDown clears the hooks again. The scope classes are tested for putting back what they found,
 * also when nested, ended early or left by an exception.
 */
#include "utilities/RunFeedback.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

enum Shape { Busy, Normal, Cross };

// A window whose cursor the scopes change; it records every change.
struct Window {
  // BusyCursorScope uses a window through this getter and the setter below.
  Shape getCurrentCursor() const { return shape; }
  void setCursor(Shape s) {
    shape = s;
    changes.push_back(s);
  }
  Shape shape = Normal;
  std::vector<Shape> changes;
};

class RunFeedbackTest : public ::testing::Test {
protected:
  // The hooks outlive the test, and the installed lambdas capture its locals by reference; left in
  // place they would refer to dead variables.
  void TearDown() override {
    RunFeedback::progressMaker() = nullptr;
    RunFeedback::busyCursor() = nullptr;
    RunFeedback::eventPump() = nullptr;
    RunFeedback::batchMessageSink() = nullptr;
  }
};

TEST_F(RunFeedbackTest, NothingInstalledShowsNothing) {
  EXPECT_EQ(RunFeedback::CreateProgress(), nullptr);
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  // With no sink installed the text is not taken, and false tells the caller so.
  EXPECT_FALSE(RunFeedback::PassToBatch("\nNo dynamic data detected"));
  BusyCursorScope cursor;
  cursor.Restore();
}

TEST_F(RunFeedbackTest, TheEventPumpHearsWhichEventsMayPass) {
  std::vector<PendingEvents> pumped;
  RunFeedback::eventPump() = [&](PendingEvents which) { pumped.push_back(which); };
  RunFeedback::ProcessPendingEvents(PendingEvents::ExceptUserInput);
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  EXPECT_EQ(pumped, (std::vector<PendingEvents>{PendingEvents::ExceptUserInput, PendingEvents::All}));
}

TEST_F(RunFeedbackTest, TheBatchSinkGetsTheTextAsTheSitePassesIt) {
  std::string log;
  {
    const BatchMessageScope run([&](const std::string &text) { log += text; });
    EXPECT_TRUE(RunFeedback::PassToBatch("\nCoreg error: " + std::string("no overlap")));
    EXPECT_TRUE(RunFeedback::PassToBatch("Unable to determine arterial input function"));
    {
      // An empty sink inside a run: shown again until the inner scope ends.
      const BatchMessageScope none(nullptr);
      EXPECT_FALSE(RunFeedback::PassToBatch("shown"));
    }
    // The end of the inner scope brought the outer sink back.
    EXPECT_TRUE(RunFeedback::PassToBatch("\n"));
  }
  // The texts are joined without separators; line breaks come only from the callers.
  EXPECT_EQ(log, "\nCoreg error: no overlapUnable to determine arterial input function\n");
  EXPECT_FALSE(RunFeedback::PassToBatch("after the run"));
}

TEST_F(RunFeedbackTest, TheWindowGetsItsOwnCursorBack) {
  Window w;
  // Set directly instead of through setCursor, so that it does not appear in the recorded changes.
  w.shape = Cross;
  {
    BusyCursorScope outer(&w, Busy);
    EXPECT_EQ(w.shape, Busy);
    { BusyCursorScope inner(&w, Busy); }
    // The inner scope found the busy cursor and put it back.
    EXPECT_EQ(w.shape, Busy);
  }
  // In order: outer start, inner start, inner end, outer end. The inner scope sets the cursor even
  // though it is already busy.
  EXPECT_EQ(w.changes, (std::vector<Shape>{Busy, Busy, Busy, Cross}));

  // Restored early, the end of the scope changes nothing more.
  w.changes.clear();
  {
    BusyCursorScope cursor(&w, Busy);
    cursor.Restore();
    // Stands for a cursor chosen after the early restore; a second restore at the end of the scope
    // would overwrite it with Cross.
    w.setCursor(Normal);
  }
  EXPECT_EQ(w.changes, (std::vector<Shape>{Busy, Cross, Normal}));

  // A scope given the cursor of its end leaves that one, whatever the window
  // showed before, also when the step fails.
  w.shape = Cross;
  w.changes.clear();
  try {
    BusyCursorScope outer(&w, Busy);
    BusyCursorScope inner(&w, Busy, Normal);
    throw std::runtime_error("the step failed");
  } catch (const std::runtime_error &) {
  }
  // Unwinding ends the inner scope first, with its given Normal instead of the Busy it found; the
  // outer one then restores Cross.
  EXPECT_EQ(w.changes, (std::vector<Shape>{Busy, Busy, Normal, Cross}));

  Window *none = nullptr;
  // A null window is accepted at both ends of the scope.
  BusyCursorScope nothing(none, Busy);
  BusyCursorScope nothingEither(none, Busy, Normal);
}

TEST_F(RunFeedbackTest, TheApplicationCursorComesBackAlsoOnFailure) {
  int shown = 0, restored = 0;
  // The hook shows the cursor and returns the function that takes it back, so each scope holds its
  // own undo step.
  RunFeedback::busyCursor() = [&]() -> std::function<void()> {
    ++shown;
    return [&] { ++restored; };
  };
  try {
    BusyCursorScope cursor;
    EXPECT_EQ(restored, 0);
    throw std::runtime_error("the run failed");
  } catch (const std::runtime_error &) {
  }
  {
    BusyCursorScope cursor;
    cursor.Restore();
    cursor.Restore();
  }
  EXPECT_EQ(shown, 2);
  // Two scopes give two restores: neither the second Restore call nor the destructor after it runs
  // the undo function again.
  EXPECT_EQ(restored, 2);
}

} // namespace
