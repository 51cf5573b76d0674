/*
 * Pins down how Observable walks its list when observers attach, detach or notify again from
 * inside a call. Recorder objects write "name:aspects" into one shared log and may then run an
 * action on the notifying subject, so the order of the log entries shows which observers were
 * reached and when. Copying and assigning a subject are checked in the same way.
 */
#include "utilities/Observable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records its calls into a shared log and runs an optional action inside.
struct Recorder : Observer {
  std::string name;
  // Not owned; the log has to outlive the recorder.
  std::vector<std::string> *log;
  std::function<void(Observable *)> action;
  Recorder(std::string n, std::vector<std::string> *l) : name(std::move(n)), log(l) {}
  void obsUpdate(Observable *source, unsigned long long aspects) override {
    // Logged before the action runs, so entries caused by a nested notify come after the one that
    // triggered it.
    log->push_back(name + ":" + std::to_string(aspects));
    if (action)
      action(source);
  }
};

using Log = std::vector<std::string>;

struct Scenario {
  const char *what;
  // Sets up the observers on the subject; returns nothing, the log says all.
  std::function<void(Observable &, Recorder &, Recorder &, Recorder &)> setup;
  // Compared in full and in order, so an extra, missing or misplaced call fails the scenario.
  Log expected;
};

TEST(Observable, NotifyScenarios) {
  const std::vector<Scenario> scenarios = {
      {"empty list calls nobody", [](Observable &, Recorder &, Recorder &, Recorder &) {}, {}},
      {"attachment order",
       [](Observable &s, Recorder &a, Recorder &b, Recorder &) {
         s.attach(&a);
         s.attach(&b);
       },
       {"A:5", "B:5"}},
      {"attached twice is called twice",
       [](Observable &s, Recorder &a, Recorder &, Recorder &) {
         s.attach(&a);
         s.attach(&a);
       },
       {"A:5", "A:5"}},
      {"one detach removes both entries",
       [](Observable &s, Recorder &a, Recorder &b, Recorder &) {
         s.attach(&a);
         s.attach(&b);
         s.attach(&a);
         // The list is A, B, A here; all entries of the observer go, not just the first.
         s.detach(&a);
       },
       {"B:5"}},
      {"null entry is skipped",
       [](Observable &s, Recorder &a, Recorder &, Recorder &) {
         s.attach(nullptr);
         s.attach(&a);
         s.attach(nullptr);
       },
       {"A:5"}},
      {"detaching an absent observer does nothing",
       [](Observable &s, Recorder &a, Recorder &b, Recorder &) {
         s.attach(&a);
         s.detach(&b);
       },
       {"A:5"}},
      {"self-detach keeps the walk going",
       [](Observable &s, Recorder &a, Recorder &b, Recorder &) {
         s.attach(&a);
         s.attach(&b);
         // Removing A moves B to the front of the list while the walk stands there. Stepping on by
         // plain index would miss B.
         a.action = [&a](Observable *src) { src->detach(&a); };
       },
       {"A:5", "B:5"}},
      {"attach during a middle call is called in the same walk",
       [](Observable &s, Recorder &a, Recorder &b, Recorder &c) {
         s.attach(&a);
         s.attach(&b);
         // B is still waiting when C is added, so the walk goes on to the new end of the list.
         a.action = [&c](Observable *src) { src->attach(&c); };
       },
       {"A:5", "B:5", "C:5"}},
      {"attach during the last call is not reached",
       [](Observable &s, Recorder &a, Recorder &b, Recorder &c) {
         s.attach(&a);
         s.attach(&b);
         // Together with the case before, this sets the boundary: an attach joins the running walk
         // only while another entry is still waiting. During the last call none is, so C would
         // first hear the next notify.
         b.action = [&c](Observable *src) { src->attach(&c); };
       },
       {"A:5", "B:5"}},
      {"detaching the next observer mid-walk skips it",
       [](Observable &s, Recorder &a, Recorder &b, Recorder &c) {
         s.attach(&a);
         s.attach(&b);
         s.attach(&c);
         // B is still in the list when the walk starts, but is gone before its turn; C moves up
         // and must still be called exactly once.
         a.action = [&b](Observable *src) { src->detach(&b); };
       },
       {"A:5", "C:5"}},
  };
  for (const Scenario &sc : scenarios) {
    SCOPED_TRACE(sc.what);
    Log log;
    Recorder a("A", &log), b("B", &log), c("C", &log);
    // Declared after the recorders and so destroyed before them, while the observers it points to
    // still exist.
    Observable subject;
    sc.setup(subject, a, b, c);
    subject.notify(5);
    EXPECT_EQ(log, sc.expected);
  }
}

TEST(Observable, SelfDetachedObserverIsGoneAfterTheWalk) {
  Log log;
  Recorder a("A", &log), b("B", &log);
  Observable s;
  s.attach(&a);
  s.attach(&b);
  a.action = [&a](Observable *src) { src->detach(&a); };
  s.notify(1);
  s.notify(2);
  // The second notify finds only B, so the detach made during the first walk lasts.
  EXPECT_EQ(log, (Log{"A:1", "B:1", "B:2"}));
}

TEST(Observable, NestedNotifyAndDetachOfOthersIsClean) {
  Log log;
  Recorder a("A", &log), b("B", &log), c("C", &log);
  Observable s;
  s.attach(&a);
  s.attach(&b);
  s.attach(&c);
  // A re-notifies once, then B drops both A and C inside the inner walk.
  bool nested = false;
  a.action = [&](Observable *src) {
    // Without this flag A would notify itself again without end.
    if (!nested) {
      nested = true;
      src->notify(9);
    }
  };
  b.action = [&](Observable *src) {
    src->detach(&a);
    src->detach(&c);
  };
  s.notify(1);
  // The outer walk calls A, whose nested notify gives A:9 and B:9. B then drops A and C, so the
  // inner walk ends there. Back in the outer walk B is still due and gives B:1, while C is reached
  // by neither walk.
  EXPECT_EQ(log, (Log{"A:1", "A:9", "B:9", "B:1"}));
  log.clear();
  s.notify(2);
  EXPECT_EQ(log, (Log{"B:2"}));
}

TEST(Observable, CopyAndAssignment) {
  Log log;
  Recorder a("A", &log), b("B", &log);
  Observable source;
  source.attach(&a);
  source.attach(nullptr);
  source.attach(&a);

  Observable copy(source);
  // The copy holds A, null, A: duplicates are kept and the null entry is skipped as in the source.
  copy.notify(3);
  EXPECT_EQ(log, (Log{"A:3", "A:3"}));

  log.clear();
  // Empties only the copy's list of A; the source must still call A twice.
  copy.detach(&a);
  source.notify(4);
  EXPECT_EQ(log, (Log{"A:4", "A:4"}));

  log.clear();
  Observable other;
  other.attach(&b);
  // Assignment replaces the list: B, attached before, is no longer called.
  other = source;
  other.notify(6);
  EXPECT_EQ(log, (Log{"A:6", "A:6"}));

  log.clear();
  Observable &self = other;
  // Both sides are the same object. An assignment that cleared its own list before copying would
  // leave nobody to call.
  other = self;
  other.notify(7);
  EXPECT_EQ(log, (Log{"A:7", "A:7"}));
}

} // namespace
