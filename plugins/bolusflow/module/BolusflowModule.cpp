// The module the host loads: the one plug-in instance, and the progress
// window, hourglass and event handling the headless engine asks for.

#include "plugins/bolusflow/BolusflowSeams.h"
#include "plugins/bolusflow/PerfusionPluginInstance.h"
#include "plugins/bolusflow/ui/TAIFForm.h"

#include "modloader/ModloaderReference.h"
#include "modloader/ModulePath.h"
#include "modloader/VLMHostInterface.h"
#include "utilities/ui/TProgressDialog.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>

#include <memory>
#include <string>

namespace {

PerfusionPluginInstance *instance = nullptr;

class DialogProgress final : public PerfusionProgress {
public:
  DialogProgress() : dialog(std::make_unique<TProgressDialog>(nullptr)) {}
  void setMax(int max) override { dialog->setMax(max); }
  void setStep(int step) override { dialog->setStep(step); }
  void setCancelVisible(bool visible) override { dialog->setCancelVisible(visible); }
  void setStatText(const std::string &text) override { dialog->setStatText(QString::fromStdString(text)); }
  void setPos(int pos) override { dialog->setPos(pos); }
  void StepBy(int n) override { dialog->StepBy(n); }
  void Show() override { dialog->show(); }

private:
  std::unique_ptr<TProgressDialog> dialog;
};

void InstallSeams() {
  BolusflowSeams::progressMaker() = []() -> std::unique_ptr<PerfusionProgress> {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
      return nullptr;
    return std::make_unique<DialogProgress>();
  };
  BolusflowSeams::waitCursor() = []() -> std::function<void()> {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
      return {};
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    return [] { QApplication::restoreOverrideCursor(); };
  };
  // Paint and timer events only: the user cannot close the series mid-run.
  BolusflowSeams::processEvents() = [] {
    if (QCoreApplication::instance())
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  // Action 0 opens the perfusion window where there is a user interface.
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    InstallAIFWindowMaker(true);
}

void RemoveSeams() {
  BolusflowSeams::progressMaker() = nullptr;
  BolusflowSeams::waitCursor() = nullptr;
  BolusflowSeams::processEvents() = nullptr;
  InstallAIFWindowMaker(false);
}

std::string LibraryPath() { return ModulePathOf(&InstallSeams); }

} // namespace

// Runs the package's loadPerfusion: nothing without a host.
extern "C" __attribute__((visibility("default"))) void loadBolusflow() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!host)
    return;
  auto &block = PerfusionPluginInstance::packageVersionBlock();
  block = {"Velmorane", "DSC perfusion analysis", BOLUSFLOW_VERSION, "Bolusflow",       "",
           "",          "libBolusflowModule.so",  "Velmorane",       BOLUSFLOW_VERSION, ""};
  InstallSeams();
  auto created = std::make_unique<PerfusionPluginInstance>();
  created->setPackagePath(LibraryPath());
  instance = created.get();
  try {
    host->registerPlugin(instance);
  } catch (...) {
    instance = nullptr;
    RemoveSeams();
    throw;
  }
  created.release();
}

extern "C" __attribute__((visibility("default"))) void unloadBolusflow() {
  // Open perfusion windows close while the instance they call still lives.
  InstallAIFWindowMaker(false);
  delete instance;
  instance = nullptr;
  RemoveSeams();
}
