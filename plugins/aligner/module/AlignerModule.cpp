// The module library libAlignerModule.so: the host loads it from its plugins
// folder and calls loadAligner, and unloadAligner before it closes the
// library. The correction graphs open in the module's own window.

#include "modloader/ModulePath.h"
#include "plugins/aligner/CoregPluginInstance.h"
#include "plugins/aligner/ui/TCoregFrame.h"
#include "plugins/aligner/ui/TIntraInterGraphsForm.h"

extern "C" void loadAligner();
extern "C" void unloadAligner();

extern "C" void loadAligner() {
  if (const std::string path = ModulePathOf(&loadAligner); !path.empty())
    CoregPluginInstance::setPackagePath(path);
  CoregPluginInstance::ShowGraphs() = [](WinDomainInterface *series) { TIntraInterGraphsForm::Open(series); };
  TCoregFrame::InstallPage();
  loadCoreg();
}

extern "C" void unloadAligner() {
  unloadCoreg();
  CoregPluginInstance::ShowGraphs() = nullptr;
  TCoregFrame::InstallPage(false);
  TCoregFrame::DeleteInstance();
}
