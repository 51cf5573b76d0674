#pragma once
// Shared set-up of the widget tests: one QApplication on the offscreen
// platform, with a private runtime folder, for the whole test binary.

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>

class MessageSink;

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

// What a test reads of a modal window while it shows: that it shows,
// whether the window system is told to keep it above every window (the
// widget's flags and its native window's), its native window and the one it
// is transient for (none: the window manager keeps a dialog above every
// window of the program).
struct ModalSeen {
  std::string type, title;
  bool shown = false, onTop = false, nativeOnTop = false;
  const QWindow *window = nullptr, *transientParent = nullptr;
};
ModalSeen See(QWidget &window);

// While it lives: calls `with` on the next modal window other than `outer`
// (and one for which `which` holds, when given) once it shows (looked for
// every few milliseconds: some sites open theirs after other events), then
// closes it unless `with` did.
class NextModal {
public:
  explicit NextModal(std::function<void(QWidget &)> with, QWidget *outer = nullptr,
                     std::function<bool(QWidget &)> which = nullptr);
  ~NextModal();
  NextModal(const NextModal &) = delete;
  NextModal &operator=(const NextModal &) = delete;
  bool Found() const { return fFound; }

private:
  std::function<void(QWidget &)> fWith;
  QPointer<QWidget> fOuter;
  std::function<bool(QWidget &)> fWhich;
  QTimer *fTimer;
  bool fFound = false;
};

// The first modal window that `open` shows (for which `which` holds, when
// given; the others are left to `open`), as seen while it shows (then closed).
ModalSeen SeeModalOf(const std::function<void()> &open,
                     const std::function<bool(QWidget &)> &which = nullptr);

// While it lives a test may set the program's main form and message sink to
// its own (a local window, TGeneralDialogForm::InstallAsMessageSink, a local
// sink); when it ends, however the test ends (a failed assertion returns at
// once), both are put back as they were, so that neither points at what the
// test destroys or shows real dialogs to the tests after it. Make it after
// the window and the sink it guards, so that it ends before them.
class KeepMainFormAndSink {
public:
  KeepMainFormAndSink();
  ~KeepMainFormAndSink();
  KeepMainFormAndSink(const KeepMainFormAndSink &) = delete;
  KeepMainFormAndSink &operator=(const KeepMainFormAndSink &) = delete;

private:
  QWidget *fMainForm;
  MessageSink *fSink;
};

} // namespace uitest
