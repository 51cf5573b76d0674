#pragma once
// What a long run shows of itself while it works: a progress window, the busy
// cursor, the pending events it lets through, and where an unattended run
// keeps the messages a run would otherwise show. The engines call these; the
// program installs the screen forms once at start-up and an unattended run its
// batch message sink. Where nothing is installed (tests, tools, the receiving
// service) a run shows nothing and its messages go to the message sink.

#include "utilities/MessageSink.h"

#include <functional>
#include <memory>
#include <string>

// The progress window of one run.
class RunProgress {
public:
  virtual ~RunProgress() = default;
  virtual void setMax(int max) = 0;
  virtual void setStep(int step) = 0;
  virtual void setCancelVisible(bool visible) = 0;
  virtual void setStatText(const std::string &text) = 0;
  virtual void setPos(int pos) = 0;
  // Advances by the step and repaints the bar at once.
  virtual void Step() = 0;
  virtual void StepBy(int n) = 0;
  virtual void Show() = 0;
  // Whether the user pressed Cancel.
  virtual bool getCanceled() const = 0;
};

// Which of the pending events a run lets through.
enum class PendingEvents {
  All,
  // Paint and timer events only; input waits, so the user cannot close the
  // series a run works on.
  ExceptUserInput
};

class RunFeedback {
public:
  using ProgressMaker = std::function<std::unique_ptr<RunProgress>()>;
  // Shows the application-wide busy cursor and answers what puts the
  // previous one back.
  using BusyCursorSetter = std::function<std::function<void()>()>;
  using EventPump = std::function<void(PendingEvents)>;
  // Appends a message's text to the unattended run's log.
  using BatchMessageSink = std::function<void(const std::string &)>;

  static ProgressMaker &progressMaker();
  static BusyCursorSetter &busyCursor();
  static EventPump &eventPump();
  static BatchMessageSink &batchMessageSink();

  // A new progress window; null when none is installed.
  static std::unique_ptr<RunProgress> CreateProgress();
  static void ProcessPendingEvents(PendingEvents which);
  // Passes `text`, as the run's log wants it (with its leading line break or
  // prefix), to the batch message sink; false when no unattended run
  // installed one, and the caller shows its message instead.
  static bool PassToBatch(const std::string &text);
  // How many error messages Tell has passed to the batch message sink so
  // far: a caller that takes a step's messages tells a failure from a note
  // by its growth.
  static unsigned long errorsPassed();
  // A message of a step that a batch run reaches (a reader, a writer): to the
  // batch message sink after a line break while one is installed, else shown.
  static void Tell(EIconType icon, const std::string &text);
  // A question of such a step: while a batch message sink is installed it
  // takes the dialog's first button (Yes, or OK) and writes the question with
  // that answer to the sink; else it is asked. Answers the button value.
  static int Ask(EIconType icon, EDialogType buttons, const std::string &text);
};

// An unattended run's batch message sink, installed while the scope lives;
// the previous one (usually none) comes back at its end. An empty sink
// installs none.
class BatchMessageScope {
public:
  explicit BatchMessageScope(RunFeedback::BatchMessageSink sink);
  ~BatchMessageScope();
  BatchMessageScope(const BatchMessageScope &) = delete;
  BatchMessageScope &operator=(const BatchMessageScope &) = delete;

private:
  RunFeedback::BatchMessageSink previous;
};

// The busy cursor while a step runs; the previous cursor comes back however
// the step ends, or earlier through Restore().
class BusyCursorScope {
public:
  // The application-wide busy cursor, as the program installs it.
  BusyCursorScope();
  // The cursor of one window (the image window's BaseWinInterface): `busy`
  // while the scope lives, then the window's own cursor again. A null window
  // changes nothing.
  template <class Window, class Cursor> BusyCursorScope(Window *window, Cursor busy) {
    if (!window)
      return;
    const Cursor previous = window->getCurrentCursor();
    window->setCursor(busy);
    restore = [window, previous] { window->setCursor(previous); };
  }
  // The same, but `after` comes back at the end, whatever cursor the window
  // showed before.
  template <class Window, class Cursor> BusyCursorScope(Window *window, Cursor busy, Cursor after) {
    if (!window)
      return;
    window->setCursor(busy);
    restore = [window, after] { window->setCursor(after); };
  }
  ~BusyCursorScope() { Restore(); }
  BusyCursorScope(const BusyCursorScope &) = delete;
  BusyCursorScope &operator=(const BusyCursorScope &) = delete;

  // Puts the previous cursor back now; the scope's end does nothing more.
  void Restore();

private:
  std::function<void()> restore;
};
