/*
 * Holds the 3D viewers' settings as static members and moves them to and from the settings file
 * through one table, kKeys, which pairs a key name with the address of its member. Loading and
 * saving both walk this table, so a new setting needs an entry there besides its definition. Reset
 * does not use the table and repeats the defaults, which must be kept equal to the definitions by
 * hand.
 */
#include "plugins/volumetrix/core/ThreeDAttrib.h"

#include "utilities/IniSeriesdesk.h"

#include <variant>

namespace {
const char kSection[] = "3DSettings";
}

short ThreeDAttrib::TextureMappingSupported = -1;
bool ThreeDAttrib::DTIViewerFiberColorDir = true;
bool ThreeDAttrib::DTIViewerWinLevel = false;
bool ThreeDAttrib::DTIViewerOrientationBox = true;
bool ThreeDAttrib::DTIViewerTextureInterpolation = true;
int ThreeDAttrib::DTIViewerPosition[2] = {-1, -1};
int ThreeDAttrib::AVIFrameRate = 5;
int ThreeDAttrib::DTIViewerAnimationOutput = 0;
bool ThreeDAttrib::DTIViewerFiberProperties = true;
int ThreeDAttrib::DTIViewerFiberOpacity = 20;
bool ThreeDAttrib::DTIViewerUseRoi = true;
bool ThreeDAttrib::DTIViewerExportEnabled = false;

namespace {

// The keys in file order; the first is only read.
struct Key {
  const char *name;
  // The type also decides what is saved: SaveToFile passes over short members, so a setting that
  // is to be written must be a bool or an int.
  std::variant<short *, bool *, int *> value;
};
const Key kKeys[] = {{"TextureMappingSupported", &ThreeDAttrib::TextureMappingSupported},
                     {"DTIViewerFiberColorDir", &ThreeDAttrib::DTIViewerFiberColorDir},
                     {"DTIViewerWinLevel", &ThreeDAttrib::DTIViewerWinLevel},
                     {"DTIViewerOrientationBox", &ThreeDAttrib::DTIViewerOrientationBox},
                     {"DTIViewerTextureInterpolation", &ThreeDAttrib::DTIViewerTextureInterpolation},
                     {"DTIViewerPosition[0]", &ThreeDAttrib::DTIViewerPosition[0]},
                     {"DTIViewerPosition[1]", &ThreeDAttrib::DTIViewerPosition[1]},
                     {"AVIFrameRate", &ThreeDAttrib::AVIFrameRate},
                     {"DTIViewerAnimationOutput", &ThreeDAttrib::DTIViewerAnimationOutput},
                     {"DTIViewerFiberProperties", &ThreeDAttrib::DTIViewerFiberProperties},
                     {"DTIViewerFiberOpacity", &ThreeDAttrib::DTIViewerFiberOpacity},
                     {"DTIViewerUseRoi", &ThreeDAttrib::DTIViewerUseRoi},
                     {"DTIViewerExportEnabled", &ThreeDAttrib::DTIViewerExportEnabled}};

} // namespace

// setSection must come first, since the keys are given without a section. std::visit hands
// loadValue each member in its own type.
void ThreeDAttrib::LoadFromFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection(kSection);
  for (const Key &k : kKeys)
    std::visit([&](auto *v) { ini.loadValue(k.name, *v); }, k.value);
}

void ThreeDAttrib::SaveToFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection(kSection);
  {
    // The inner block ends the life of `held` before writeSection runs; keep that order when
    // adding to it.
    IniSeriesdesk::HeldSaves held(ini);
    for (const Key &k : kKeys)
      if (!std::holds_alternative<short *>(k.value))
        std::visit([&](auto *v) { ini.saveValue(k.name, *v); }, k.value);
  }
  ini.writeSection();
}

// Changes the members only; the file keeps its old values until SaveToFile is called.
void ThreeDAttrib::Reset() {
  TextureMappingSupported = -1;
  DTIViewerFiberColorDir = true;
  DTIViewerWinLevel = false;
  DTIViewerOrientationBox = true;
  DTIViewerTextureInterpolation = true;
  DTIViewerPosition[0] = DTIViewerPosition[1] = -1;
  AVIFrameRate = 5;
  DTIViewerAnimationOutput = 0;
  DTIViewerFiberProperties = true;
  DTIViewerFiberOpacity = 20;
  DTIViewerUseRoi = true;
  DTIViewerExportEnabled = false;
}
