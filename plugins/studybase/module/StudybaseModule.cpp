// The module library libStudybaseModule.so: the host loads it from its
// plugins folder and calls loadStudybase, and unloadStudybase before it
// closes the library. The module gives the plug-in its database window and
// the program's own dialogs.

#include "modloader/MainFormInterface.h"
#include "modloader/ModulePath.h"
#include "modloader/VLMHostInterface.h"
#include "plugins/studybase/entry/DBPlugin.h"
#include "plugins/studybase/ui/TDBForm.h"
#include "plugins/studybase/ui/TDBFormUserIO.h"
#include "plugins/studybase/ui/TDBImportForm.h"

#include <QApplication>

#include <memory>

extern "C" void loadStudybase();
extern "C" void unloadStudybase();

namespace {
std::unique_ptr<TDBFormUserIO> gUserIO;
} // namespace

extern "C" void loadStudybase() {
  if (const std::string path = ModulePathOf(&loadStudybase); !path.empty())
    DBPlugin::setPackagePath(path);
  gUserIO = std::make_unique<TDBFormUserIO>();
  DBPlugin::UserIO() = gUserIO.get();
  // Windows only where there is a user interface; otherwise the plug-in's
  // own window without widgets serves the savers.
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    TDBWindow::setMaker([](VLMHostInterface *host, InitUnit *initUnit) -> TDBWindow * {
      MainFormInterface *main = host ? host->getMainFormIF() : nullptr;
      return new TDBForm(main ? main->getComponent() : nullptr, host, initUnit, gUserIO.get());
    });
  DBPlugin::RunWizard() = [](TDBWindow *window) {
    if (auto *form = dynamic_cast<TDBForm *>(window))
      form->RunLoadingWizard();
  };
  DBPlugin::ImportOldDB() = [](TDBWindow *window, InitUnit *initUnit) {
    TDBImportForm import(dynamic_cast<QWidget *>(window), initUnit, window);
    import.ImportOldDB();
  };
  loadDB();
}

extern "C" void unloadStudybase() {
  unloadDB();
  // The window's code goes with the module: it must not outlive it, even
  // where the main window still holds it.
  delete dynamic_cast<TDBForm *>(DBPlugin::DBForm());
  DBPlugin::DBForm() = nullptr;
  TDBWindow::setMaker({});
  DBPlugin::ImportOldDB() = nullptr;
  DBPlugin::RunWizard() = nullptr;
  DBPlugin::UserIO() = nullptr;
  gUserIO.reset();
}
