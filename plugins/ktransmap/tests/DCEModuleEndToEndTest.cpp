// The module as the workstation runs it: the host loads libKtransmapModule.so,
// the batch route runs action 1 on a synthetic phantom (SPGR signals of
// extended-Tofts tissue, the blood AIF as the batch record), and the region
// medians of the maps give back the tissue parameters.

#include "plugins/ktransmap/tests/DCEPluginTestSupport.h"
#include "plugins/ktransmap/tests/DCETestSupport.h"

#include "app/host/TPluginManagerModule.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

struct Tissue {
  double ktrans, ve, vp; // 1/min, fractions
};

constexpr int kSize = 64, kSlices = 4, kDynamics = 60, kBlock = 12;
constexpr double kStep = 2.0, kOnset = 20.0;         // s
constexpr double kTR = 5.0, kT10 = 1000.0, kFA = 30; // ms, ms, degrees
constexpr double kRelaxivity = 3.5;                  // 1/(mM s)

// Block b (0 ... 3) of a slice: rows and columns 4 + 16·(b % 2 or b / 2) onward.
int BlockX(int b) { return 6 + 28 * (b % 2); }
int BlockY(int b) { return 6 + 28 * (b / 2); }

float Median(std::vector<float> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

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
  // Four tissues per slice: Ktrans 0.03 ... 0.3 /min, ve 0.1 ... 0.5, vp 0.01 ... 0.1, kep >= 0.1 /min.
  const Tissue tissues[kSlices][4] = {
      {{0.03, 0.1, 0.01}, {0.1, 0.3, 0.05}, {0.2, 0.5, 0.1}, {0.3, 0.4, 0.03}},
      {{0.05, 0.2, 0.1}, {0.15, 0.1, 0.02}, {0.25, 0.3, 0.07}, {0.08, 0.5, 0.05}},
      {{0.3, 0.2, 0.01}, {0.04, 0.25, 0.04}, {0.12, 0.45, 0.08}, {0.18, 0.15, 0.06}},
      {{0.22, 0.35, 0.09}, {0.06, 0.3, 0.02}, {0.1, 0.1, 0.1}, {0.28, 0.5, 0.01}},
  };
  RecordingDomain phantom(kSlices, kDynamics, kSize, kSize, true);
  phantom.useSliceVolume();
  const double cosFA = std::cos(kFA * 3.1415927 / 180), R10 = 1000 / kT10;
  auto spgr = [&](double R1) {
    const double E = std::exp(-kTR * R1 / 1000);
    return (1 - E) / (1 - cosFA * E);
  };
  const double S0 = 1000, M0 = S0 / spgr(R10);
  const std::vector<double> plasma = PlasmaOnGrid(kOnset, kStep * kDynamics);
  Noise noise(2026);
  for (int s = 0; s < kSlices; ++s)
    for (int b = 0; b < 4; ++b) {
      const Tissue &t = tissues[s][b];
      ASSERT_GE(t.ktrans / t.ve, 0.1);
      const std::vector<double> c =
          Sampled(ToftsOnGrid(plasma, t.ktrans, t.ktrans / t.ve, t.vp), kStep, kDynamics);
      for (int y = BlockY(b); y < BlockY(b) + kBlock; ++y)
        for (int x = BlockX(b); x < BlockX(b) + kBlock; ++x)
          for (int d = 0; d < kDynamics; ++d) {
            const double signal =
                M0 * spgr(R10 + kRelaxivity * c[static_cast<size_t>(d)]) + 0.01 * S0 * noise.Normal();
            phantom.all.getItem(s + d * kSlices)->pixels[y * kSize + x] =
                static_cast<short>(std::lround(signal));
          }
    }
  // The batch module's state: its AIF record (delta R1 of blood), SPGR with a fixed T1, the settings'
  // baseline.
  const std::vector<double> blood = BloodSamples(kOnset, kStep, kDynamics);
  std::vector<double> bloodR1(blood.size());
  std::transform(blood.begin(), blood.end(), bloodR1.begin(), [](double cb) { return kRelaxivity * cb; });
  auto aif = AIFRecord(bloodR1);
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
  PermeabilityAttrib &s = perm();
  s.fDoK12map = s.fDoVpMap = s.fDoVeMap = true;
  s.fDoK21map = s.fDoWashInMap = s.fDoWashOutMap = s.fDoTTPmap = s.fDoAUCmap = s.fDoPeakMap = false;
  s.fSIConvType = 3;
  s.fFixedT1Baseline = true;
  s.fT1BaselineValue = static_cast<float>(kT10);
  s.fTR = static_cast<float>(kTR);
  s.fFA = static_cast<int>(kFA);
  s.fDelT = static_cast<float>(kStep);
  s.KineticModel = ExtendedTofts;
  Sampling(0, 8, kDynamics - 1); // the bolus arrives at dynamic 10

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
  for (int sl = 0; sl < kSlices; ++sl)
    for (int bl = 0; bl < 4; ++bl) {
      SCOPED_TRACE(testing::Message() << "slice " << sl << " block " << bl);
      auto median = [&](RecordingDomain &map) {
        const nImage &im = *map.added[static_cast<size_t>(sl)];
        std::vector<float> v;
        for (int y = BlockY(bl); y < BlockY(bl) + kBlock; ++y)
          for (int x = BlockX(bl); x < BlockX(bl) + kBlock; ++x)
            v.push_back(im.pixels[y * kSize + x] * im.pixelScale);
        return Median(v);
      };
      const Tissue &t = tissues[sl][bl];
      EXPECT_NEAR(median(k12), t.ktrans, 0.005 + 0.01 * t.ktrans) << "Ktrans";
      EXPECT_NEAR(median(ve) / 100, t.ve, 0.05) << "ve";
      EXPECT_NEAR(median(vp) / 100, t.vp, 0.0025) << "vp";
    }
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
