/*
 * Holds four replaceable hooks as function-local statics and routes a run's progress window,
 * cursor, events and messages through them. Each hook starts empty, and an empty one means no
 * window, no cursor change, no event pumping, or a message shown through showGeneralMessage. The
 * scope classes undo their change when they end, so nested ones have to end in reverse order.
 */
#include "utilities/RunFeedback.h"

#include <utility>

RunFeedback::ProgressMaker &RunFeedback::progressMaker() {
  static ProgressMaker maker;
  return maker;
}

RunFeedback::BusyCursorSetter &RunFeedback::busyCursor() {
  static BusyCursorSetter setter;
  return setter;
}

RunFeedback::EventPump &RunFeedback::eventPump() {
  static EventPump pump;
  return pump;
}

RunFeedback::BatchMessageSink &RunFeedback::batchMessageSink() {
  static BatchMessageSink sink;
  return sink;
}

std::unique_ptr<RunProgress> RunFeedback::CreateProgress() {
  return progressMaker() ? progressMaker()() : nullptr;
}

void RunFeedback::ProcessPendingEvents(PendingEvents which) {
  if (eventPump())
    eventPump()(which);
}

bool RunFeedback::PassToBatch(const std::string &text) {
  if (!batchMessageSink())
    return false;
  batchMessageSink()(text);
  return true;
}

namespace {
unsigned long errorCount = 0;
} // namespace

unsigned long RunFeedback::errorsPassed() { return errorCount; }

void RunFeedback::Tell(EIconType icon, const std::string &text) {
  // PassToBatch doubles as the test for a sink, so an error shown on screen leaves errorCount as
  // it was.
  if (!PassToBatch("\n" + text))
    showGeneralMessage(icon, dtOK, "Velmorane", text);
  else if (icon == itError)
    ++errorCount;
}

int RunFeedback::Ask(EIconType icon, EDialogType buttons, const std::string &text) {
  if (!batchMessageSink())
    return showGeneralMessage(icon, buttons, "Velmorane", text);
  const bool yes = buttons == dtYesNo || buttons == dtYesCancelNo;
  PassToBatch("\n" + text + (yes ? " Yes" : " OK"));
  return yes ? 6 : 1;
}

BatchMessageScope::BatchMessageScope(RunFeedback::BatchMessageSink sink)
    : previous(std::exchange(RunFeedback::batchMessageSink(), std::move(sink))) {}

BatchMessageScope::~BatchMessageScope() { RunFeedback::batchMessageSink() = std::move(previous); }

BusyCursorScope::BusyCursorScope() {
  if (RunFeedback::busyCursor())
    restore = RunFeedback::busyCursor()();
}

void BusyCursorScope::Restore() {
  if (!restore)
    return;
  // Emptied before the call, so a nested or later Restore, the destructor's included, finds
  // nothing to run. A moved-from std::function has no guaranteed state, hence the explicit null.
  std::function<void()> once = std::move(restore);
  restore = nullptr;
  once();
}
