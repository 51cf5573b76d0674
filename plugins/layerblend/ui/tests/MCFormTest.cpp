// The multi-channel window through the window suite of the windows over a
// multi-channel domain, with a fake Volumetrix and DCE module; and the ROI
// shape menu, which only this window has.

#include "plugins/layerblend/MCPluginInstance.h"
#include "plugins/layerblend/ui/TMCForm.h"
#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "plugins/mcshared/tests/TwinFormCases.h"

struct LayerblendFormCase {
  using Instance = MCPluginInstance;
  using Form = TMCForm;
  using Frame = TMCVolRendFrame;
  static constexpr const char *kPlugin = "Layerblend";
  static constexpr const char *kPartner = "Ktransmap";
  static constexpr const char *kTitle = "MultiChannel Perfusion Module (beta version)";
  static constexpr const char *kObjectName = "MCForm";
  static constexpr const char *kFormCookie = "MCForm";
  static constexpr const char *kFrameParentCookie = "MCVolRendFrameParent";
  static constexpr const char *kNoPartner = "DCE module not found!";
  static constexpr const char *kNoDomain = "TMCForm():\tTMCDomain interface not found.";
  static constexpr const char *kActiveModule = "setActiveModule(1)";
  static inline const std::vector<std::string> kMPRDomainCalls = {"setMPRDomain(ptr, false)"};
  // The window before the panel cookies; the panel, bound once the viewers
  // are open, and the strip after.
  static inline const std::vector<bool> kLookups = {false, true, true};
  static constexpr bool kStripAtViewers = false;
  static constexpr bool kFollowsReformatDomain = true;
  static constexpr bool kOverlayActionVisible = true;
  static constexpr bool kResetsMapCounts = true;
  static constexpr const char *kDumpFile = "MCForm-tree.txt";
  using Settings = MCAttrib;
  // The marker's three limits (as the construction writes them) and the
  // signal conversion.
  static inline const std::vector<TwinControlRow> kOwnPageRows = {
      {"MarkedImageAsComboBox", "Marker", "Set marked (red line)  image number as:", "",
       "Baseline max|Max TTP (R2*)|Analysis limit (Exclude after) @0"},
      {"baselineMaxEdit", "Marker", "Baseline max: ", "", "2"},
      {"maxTTPEdit", "Marker", "TTP max: ", "", "0"},
      {"LastImgEdit", "Marker", "Exclude after:", "", "0"},
      {"ROISizeComboBox", "Signal", "Cursror trace ROI size (pixels): ", "", "1|5|9 @0, editable"},
      {"MEDispComboBox", "Signal", "Multi-echo display:", "", "Raw (selected echo)|R2*|Mo @0"},
      {"SIConvComboBox", "Signal", "SI-> R1 signal conversion:", "", "R1 from SPGR|R1 from SR|SI->delSI @2"},
      {"ShowNoiseLevelCheckBox", "Pre-processing", "Show noise level", "Show noise level as red in image",
       "off"},
  };
  static void Install() { InstallLayerblendWindows(); }
  static void Remove() { RemoveLayerblendWindows(); }
  static QAction *Exit(TMCForm &form) { return form.ExitItem; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Layerblend, TwinFormTest, LayerblendFormCase);

namespace {

using MCFormTest = TwinFormTest<LayerblendFormCase>;

TEST_F(MCFormTest, TheRoiShapeMenuSetsTheShapeOfTheNextRoi) {
  TMCForm *form = Open();
  const std::pair<QAction *, const char *> shapes[] = {{form->RectangleItem, "setRoiType(2)"},
                                                       {form->FreehandItem, "setRoiType(1)"},
                                                       {form->SplineItem, "setRoiType(0)"}};
  for (const auto &[item, call] : shapes) {
    item->trigger();
    EXPECT_EQ(domain.Calls("setRoiType").back(), call);
  }
  EXPECT_TRUE(form->SplineItem->isChecked());
}

} // namespace
