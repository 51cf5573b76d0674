#pragma once
// What the widget tests of Fitbench share.

#include "plugins/fitbench/ui/TCurveFitFrame.h"

#include <QApplication>

// Drops the frame left from a test, and the ones hidden in it.
inline void FlushFrames() {
  delete TCurveFitFrame::existingInstance();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
