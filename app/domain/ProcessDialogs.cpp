/*
 * Supplies the do-nothing answers of the base dialogs and keeps one process-wide pointer to an
 * installed replacement; while that pointer is null, lookups fall back to the static unattended
 * object.
 */
#include "app/domain/ProcessDialogs.h"

namespace {
ProcessDialogs gUnattended;
ProcessDialogs *gInstalled = nullptr;
} // namespace

bool ProcessDialogs::GaussSmooth(QWidget *, GaussSmoothStruct &, bool &) { return false; }
bool ProcessDialogs::PixelRescale(QWidget *, PixelMaskSettings &) { return false; }
std::vector<LineProfileSample> ProcessDialogs::LineProfileSamples(TLineProfile *) { return {}; }
void ProcessDialogs::UpdateLineProfile(WinDomain &) {}

ProcessDialogs &processDialogs() { return gInstalled ? *gInstalled : gUnattended; }

ProcessDialogs *setProcessDialogs(ProcessDialogs *dialogs) {
  ProcessDialogs *previous = gInstalled;
  gInstalled = dialogs;
  return previous;
}
