// The Vesselscope instance through the instance suite of the windows over a
// multi-channel domain: the VAI window, which a multi-dimensional image
// window does not open (it is opened on the structural series).

#include "plugins/vesselscope/VAIPluginInstance.h"
#include "plugins/mcshared/tests/TwinPluginInstanceCases.h"

struct VesselscopeCase {
  using Instance = VAIPluginInstance;
  static TwinInstanceTexts Texts() {
    return {"Vesselscope",
            "libVesselscopeModule.so",
            "VAIForm",
            "MCForm",
            "VAI analysis (beta version)",
            "Opens the VAI Analysis Module interface",
            "Closing VAI module",
            "Closes the VAI Analysis Module interface",
            "Sorry, unable to determine orientation of input data. Cannot start VAI module",
            "VAISettings",
            false};
  }
  static Instance *Load() { return loadVAI(); }
  static void Unload() { unloadVAI(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Vesselscope, TwinPluginInstanceTest, VesselscopeCase);
