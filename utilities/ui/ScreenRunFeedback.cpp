/*
 * Connects the run feedback hooks to Qt: a progress dialog, a wait cursor and event processing.
 * Installing only stores three functions; each looks for the application when it is called, so a
 * process without one gets no dialog or cursor and pumps nothing. Removing clears all three hooks.
 */
#include "utilities/ui/ScreenRunFeedback.h"

#include "utilities/RunFeedback.h"
#include "utilities/ui/TProgressDialog.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>

#include <memory>
#include <string>

namespace {

// Forwards each progress call to a dialog without a parent, which it owns and destroys with
// itself.
class DialogProgress final : public RunProgress {
public:
  DialogProgress() : dialog(std::make_unique<TProgressDialog>(nullptr)) {}
  void setMax(int max) override { dialog->setMax(max); }
  void setStep(int step) override { dialog->setStep(step); }
  void setCancelVisible(bool visible) override { dialog->setCancelVisible(visible); }
  void setStatText(const std::string &text) override { dialog->setStatText(QString::fromStdString(text)); }
  void setPos(int pos) override { dialog->setPos(pos); }
  void Step() override { dialog->Step(); }
  void StepBy(int n) override { dialog->StepBy(n); }
  void Show() override { dialog->show(); }
  bool getCanceled() const override { return dialog->getCanceled(); }

private:
  std::unique_ptr<TProgressDialog> dialog;
};

// A plain QCoreApplication or QGuiApplication fails the cast, as does no application at all.
bool HasWidgets() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

} // namespace

void InstallScreenRunFeedback() {
  RunFeedback::progressMaker() = []() -> std::unique_ptr<RunProgress> {
    if (!HasWidgets())
      return nullptr;
    return std::make_unique<DialogProgress>();
  };
  RunFeedback::busyCursor() = []() -> std::function<void()> {
    if (!HasWidgets())
      return {};
    // Qt stacks override cursors, so the returned function must be called exactly once for each
    // call here.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    return [] { QApplication::restoreOverrideCursor(); };
  };
  RunFeedback::eventPump() = [](PendingEvents which) {
    if (!QCoreApplication::instance())
      return;
    // Excluded user input is not lost: Qt delivers it at a later pass that allows it.
    QCoreApplication::processEvents(
        which == PendingEvents::ExceptUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
  };
}

void RemoveScreenRunFeedback() {
  RunFeedback::progressMaker() = nullptr;
  RunFeedback::busyCursor() = nullptr;
  RunFeedback::eventPump() = nullptr;
}
