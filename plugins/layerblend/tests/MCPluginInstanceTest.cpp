// The Layerblend instance through the instance suite of the windows over a
// multi-channel domain: the multi-channel window, opened on dynamic series
// too.

#include "plugins/layerblend/MCPluginInstance.h"
#include "plugins/mcshared/tests/TwinPluginInstanceCases.h"

struct LayerblendCase {
  using Instance = MCPluginInstance;
  static TwinInstanceTexts Texts() {
    return {"Layerblend",
            "libLayerblendModule.so",
            "MCForm",
            "VAIForm",
            "Multi Channel analysis (beta version)",
            "Opens the Multi Channel Analysis Module interface",
            "Closing Multi Channel module",
            "Closes the Multi Channel Analysis Module interface",
            "Sorry, unable to determine orientation of input data. Cannot start MC module",
            "MCSettings",
            true};
  }
  static Instance *Load() { return loadMC(); }
  static void Unload() { unloadMC(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Layerblend, TwinPluginInstanceTest, LayerblendCase);
