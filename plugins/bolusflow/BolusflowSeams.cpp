#include "plugins/bolusflow/BolusflowSeams.h"

#include <chrono>

BolusflowSeams::ProgressMaker &BolusflowSeams::progressMaker() {
  static ProgressMaker maker;
  return maker;
}

std::function<std::function<void()>()> &BolusflowSeams::waitCursor() {
  static std::function<std::function<void()>()> hook;
  return hook;
}

std::function<void()> &BolusflowSeams::processEvents() {
  static std::function<void()> hook;
  return hook;
}

BolusflowSeams::AIFWindowMaker &BolusflowSeams::aifWindowMaker() {
  static AIFWindowMaker maker;
  return maker;
}

std::unique_ptr<PerfusionProgress> BolusflowSeams::CreateProgress() {
  return progressMaker() ? progressMaker()() : nullptr;
}

void BolusflowSeams::ProcessPendingEvents() {
  if (processEvents())
    processEvents()();
}

std::function<uint32_t()> &BolusflowSeams::seedSource() {
  static std::function<uint32_t()> source;
  return source;
}

uint32_t BolusflowSeams::NextSeed() {
  if (seedSource())
    return seedSource()();
  return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

WaitCursorGuard::WaitCursorGuard() {
  if (BolusflowSeams::waitCursor())
    restore = BolusflowSeams::waitCursor()();
}

WaitCursorGuard::~WaitCursorGuard() {
  if (restore)
    restore();
}
