// The module as the workstation runs it: the host loads libKtransmapModule.so,
// the batch route runs action 1 on a synthetic phantom (SPGR signals of
// extended-Tofts tissue, the blood AIF as the batch record), and the region
// medians of the maps give back the tissue parameters.

#include "plugins/ktransmap/tests/DCEPhantom.h"
#include "plugins/ktransmap/tests/DCEPluginTestSupport.h"
#include "plugins/ktransmap/tests/DCETestSupport.h"

#include "app/host/TPluginManagerModule.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"

#include <gtest/gtest.h>

using namespace dce_test;

namespace {

class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int) override { return active; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  WinDomainInterface *active = nullptr;
};

class DCEModuleTest : public DCETest {
protected:
  void SetUp() override {
    DCETest::SetUp();
    host = TPluginManagerModule::getInstance(&frame);
  }
  void TearDown() override {
    TPluginManagerModule::deleteInstance();
    DCETest::TearDown();
  }
  Frame frame;
  TPluginManagerModule *host = nullptr;
};

TEST_F(DCEModuleTest, TheBatchRouteMapsAPhantom) {
  const MapPhantom phantomData;
  constexpr int kSize = MapPhantom::kSize, kSlices = MapPhantom::kSlices, kDynamics = MapPhantom::kDynamics;
  RecordingDomain phantom(kSlices, kDynamics, kSize, kSize, true);
  phantom.useSliceVolume();
  for (int s = 0; s < kSlices; ++s)
    for (int d = 0; d < kDynamics; ++d)
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
          phantom.all.getItem(s + d * kSlices)->pixels[y * kSize + x] = phantomData.signal(s, d, y, x);
  // The batch module's state: its AIF record (delta R1 of blood), SPGR with a fixed T1, the settings'
  // baseline.
  auto aif = AIFRecord(phantomData.bloodR1);
  TBatchAttrib &b = batch();
  BatchRun(true);
  b.iDCEAIFMode = 2;
  b.pAIF = aif.get();
  b.bFixBaselineMax = true;
  b.bUseDicomPar = false;

  ASSERT_TRUE(host->loadPlugin(KTRANSMAP_MODULE_PATH)) << host->GetLastLoadError();
  VLMPluginInstanceInterface *plugin = host->getPlugin("Ktransmap");
  ASSERT_NE(plugin, nullptr);
  // Loading read the settings: the run's own come after it.
  MapPhantom::ApplyTo(perm());

  frame.active = &phantom;
  EXPECT_TRUE(plugin->performAction(1));
  EXPECT_TRUE(sink.texts.empty()) << (sink.texts.empty() ? "" : sink.texts[0]);
  EXPECT_EQ(b.sExternalErrors.find("Exception"), std::string::npos) << b.sExternalErrors;
  ASSERT_EQ(phantom.children.size(), 3u);
  RecordingDomain &k12 = *phantom.child(0), &vp = *phantom.child(1), &ve = *phantom.child(2);
  EXPECT_EQ(k12.containerName, "K12 (Ktrans) map");
  EXPECT_EQ(vp.containerName, "Vp (plasma volume) map");
  EXPECT_EQ(ve.containerName, "Ve (distribution volume) map");
  ASSERT_EQ(k12.added.size(), static_cast<size_t>(kSlices));
  MapPhantom::ExpectTissueMedians([&](int map, int slice) {
    const nImage &im = *(map == 0 ? k12 : map == 1 ? ve : vp).added[static_cast<size_t>(slice)];
    std::vector<float> v(static_cast<size_t>(im.pixelCount));
    for (int i = 0; i < im.pixelCount; ++i)
      v[static_cast<size_t>(i)] = im.pixels[i] * im.pixelScale;
    return v;
  });
  // The background stays 0.
  EXPECT_EQ(k12.added[0]->pixels[0], 0);

  // A refusal of the same route lands in the batch log, not on the screen.
  RecordingDomain shortSeries(1, 4, 8, 8);
  frame.active = &shortSeries;
  b.sExternalErrors.clear();
  EXPECT_TRUE(plugin->performAction(1));
  EXPECT_EQ(b.sExternalErrors, "\nToo few dynamic timepoints for DCE analysis");
  EXPECT_TRUE(sink.texts.empty());
  b.pAIF = nullptr;
}

} // namespace
