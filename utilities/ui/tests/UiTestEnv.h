#pragma once
// Shared set-up of the widget tests: one QApplication on the offscreen
// platform, with a private runtime folder, for the whole test binary.

#include <QApplication>
#include <QString>

#include <functional>

namespace uitest {

// The scratch folder of this test process (below $VELM_TEST_TMP), created;
// removed when the process ends.
QString ScratchDir();
// A folder below $VELM_TEST_TMP whose files stay for a look after the run.
QString KeptDir();

// Runs fn from the event loop as soon as the next modal loop (or any event
// processing) starts: the way tests answer windows that block their caller.
void WhenIdle(std::function<void()> fn);

// Runs `answer` on the next modal dialog when it is of type D.
template <typename D> void Answer(std::function<void(D &)> answer) {
  WhenIdle([answer] {
    if (auto *d = qobject_cast<D *>(QApplication::activeModalWidget()))
      answer(*d);
  });
}

} // namespace uitest
