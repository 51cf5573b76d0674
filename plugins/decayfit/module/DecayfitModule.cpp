// The module library libDecayfitModule.so: the host loads it from its
// plugins folder and calls loadDecayfit, and unloadDecayfit before it closes
// the library. Loading also installs the settings windows, so that actions
// 0 and 1 open them. CompareInstanceNo is the exported sort comparator of
// two images (nImage*) by their DICOM instance number.

#include "modloader/ModulePath.h"
#include "plugins/decayfit/RelaxationPluginInstance.h"
#include "plugins/decayfit/ui/DecayfitWindows.h"

class nImage;

// The host calls both as void().
extern "C" void loadDecayfit();
extern "C" void unloadDecayfit();
extern "C" int CompareInstanceNo(void *a, void *b);

extern "C" void loadDecayfit() {
  if (const std::string path = ModulePathOf(&loadDecayfit); !path.empty())
    RelaxationPluginInstance::setPackagePath(path);
  InstallDecayfitWindows();
  loadRelaxation();
}

extern "C" void unloadDecayfit() {
  unloadRelaxation();
  RemoveDecayfitWindows();
}

extern "C" int CompareInstanceNo(void *a, void *b) {
  return CompareImageInstanceNo(static_cast<const nImage *>(a), static_cast<const nImage *>(b));
}
