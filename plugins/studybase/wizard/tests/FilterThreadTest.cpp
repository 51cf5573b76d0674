/*
 * Runs the filter thread against a short and a very long row list, with the test acting as the
 * creating thread. Serve runs the handed-over calls, whose callbacks count the updates in a Shown
 * record, and most tests keep the last rows there too. The tests check the names left, the number
 * of updates and the time destruction takes.
 */
#include "plugins/studybase/wizard/FilterThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono;

namespace {

const std::vector<std::string> kRows = {
    "Smith;1;19700101;M;x;2", "SMALL;2;19700101;F;x;3", "smart;3;19700101;O;x;1",
    "Stan;4;19700101;M;x;10", "Bryan;5;19700101;F;x;4", "Sm;6;19700101;M;x;5",
};

struct Shown {
  int calls = 0;
  std::vector<std::string> rows;
};

// Serves the thread until it has shown something or the time is up.
void Serve(FilterThread &t, Shown &shown, int calls) {
  // The limit turns a thread that never answers into a failed expectation instead of a hanging
  // test.
  const auto end = steady_clock::now() + seconds(5);
  while (shown.calls < calls && steady_clock::now() < end)
    t.ServeHandOvers(20);
  // Anything stale still queued is served too.
  t.ServeHandOvers(50);
}

std::vector<std::string> Names(const std::vector<std::string> &rows) {
  std::vector<std::string> out;
  for (const auto &r : rows)
    out.push_back(FilterThread::Part(r, 0));
  return out;
}

TEST(FilterThreadTest, FiltersByPrefixAndInfixIgnoringCase) {
  struct Case {
    std::string filter;
    std::vector<std::string> names;
  };
  // "s*an" keeps Stan but not Bryan, which lacks the leading s. A bare "*" has neither prefix nor
  // infix and lets every name through, so "*;3;;" is decided by the ID alone. The empty filter
  // yields an empty part for each of the four columns.
  const Case cases[] = {
      {"sm;;;", {"Smith", "SMALL", "smart", "Sm"}},
      {"s*an;;;", {"Stan"}},
      {"*an;;;", {"Stan", "Bryan"}},
      {";;;", {"Smith", "SMALL", "smart", "Stan", "Bryan", "Sm"}},
      {"", {"Smith", "SMALL", "smart", "Stan", "Bryan", "Sm"}},
      {"s;;;F", {"SMALL"}},
      {"*;3;;", {"smart"}},
  };
  for (const auto &c : cases) {
    // Declared before the thread so that it outlives it, as the update callback writes into it.
    Shown shown;
    FilterThread t(true, &kRows, [&](const std::vector<std::string> &rows) {
      ++shown.calls;
      shown.rows = rows;
    });
    t.SetFilters(c.filter, 4);
    Serve(t, shown, 1);
    EXPECT_EQ(shown.calls, 1) << c.filter;
    EXPECT_EQ(Names(shown.rows), c.names) << c.filter;
  }
}

TEST(FilterThreadTest, NoMatchEmptiesTheList) {
  Shown shown;
  // The old row proves that an empty result is delivered as an update, not just left out.
  shown.rows = {"old"};
  FilterThread t(true, &kRows, [&](const std::vector<std::string> &rows) {
    ++shown.calls;
    shown.rows = rows;
  });
  t.SetFilters("zz;;;", 4);
  Serve(t, shown, 1);
  EXPECT_EQ(shown.calls, 1);
  EXPECT_TRUE(shown.rows.empty());
}

TEST(FilterThreadTest, QuickSuccessionShowsOnlyTheLast) {
  Shown shown;
  FilterThread t(true, &kRows, [&](const std::vector<std::string> &rows) {
    ++shown.calls;
    shown.rows = rows;
  });
  // Typed without the main thread serving in between.
  t.SetFilters("s;;;", 4);
  t.SetFilters("sm;;;", 4);
  t.SetFilters("sma;;;", 4);
  Serve(t, shown, 1);
  // Leaves time for an update from an overtaken filter to turn up, which would raise the count
  // above 1.
  std::this_thread::sleep_for(milliseconds(50));
  t.ServeHandOvers(50);
  EXPECT_EQ(shown.calls, 1);
  EXPECT_EQ(Names(shown.rows), (std::vector<std::string>{"SMALL", "smart"}));
}

TEST(FilterThreadTest, DestructionNeverHangs) {
  // Enough rows that in the MidRun stage the thread is likely to be still filtering when it is
  // destroyed.
  std::vector<std::string> many(200000, "Smith;1;19700101;M;x;2");
  enum Stage { NeverStarted, Idle, MidRun, WaitingForMainThread };
  // NeverStarted sets no filter, so there is no thread to join.
  for (Stage stage : {NeverStarted, Idle, MidRun, WaitingForMainThread}) {
    Shown shown;
    auto t = std::make_unique<FilterThread>(true, stage == Idle ? &kRows : &many,
                                            [&](const std::vector<std::string> &) { ++shown.calls; });
    if (stage == Idle) {
      t->SetFilters("s;;;", 4);
      Serve(*t, shown, 1);
    } else if (stage == MidRun) {
      t->SetFilters("s*th;1;1970;M", 4);
    } else if (stage == WaitingForMainThread) {
      t->SetFilters("s;;;", 4);
      std::this_thread::sleep_for(milliseconds(300)); // done filtering, waiting to be served
    }
    const auto start = steady_clock::now();
    t.reset();
    EXPECT_LT(steady_clock::now() - start, seconds(1)) << stage;
  }
}

} // namespace
