// The analysis of a phantom of known perfusion: standard and delay-
// insensitive deconvolution against truth and against the NumPy reference
// of the same filter (perfusion_reference.py beside this file).

#include "plugins/bolusflow/BolusflowSeams.h"
#include "plugins/bolusflow/PerfusionUnit.h"
#include "plugins/bolusflow/tests/PerfusionTestSupport.h"

#include "parameters/TBatchAttrib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace bolusflow_test;

namespace {

// Expected region means for one mode. The columns are tied by mtt = 60 x volume / flow: for A in
// the standard mode, 60 x 4.0041 / 33.7290 = 7.123.
struct Reference {
  const char *region;
  bool delayInsensitive;
  float flow, mtt, volume, delay;
};
// Printed by perfusion_reference.py.
const Reference kReference[] = {
    {"A", false, 33.7290f, 7.1229f, 4.0041f, 1.0f},   {"A", true, 31.7429f, 7.5685f, 4.0041f, 2.0f},
    {"B", false, 16.8615f, 7.1241f, 2.0020f, 1.0f},   {"B", true, 15.8688f, 7.5697f, 2.0020f, 2.0f},
    {"C", false, 31.3501f, 11.4821f, 5.9994f, 2.0f},  {"C", true, 30.5863f, 11.7688f, 5.9994f, 3.0f},
    {"A-2", false, 66.0556f, 3.6021f, 3.9656f, 0.0f}, {"A-2", true, 31.7132f, 7.5028f, 3.9656f, 0.0f},
    {"A+2", false, 31.9565f, 7.5179f, 4.0041f, 4.0f}, {"A+2", true, 31.7429f, 7.5685f, 4.0041f, 4.0f},
    {"A+4", false, 31.8295f, 7.5479f, 4.0041f, 6.0f}, {"A+4", true, 31.7429f, 7.5685f, 4.0041f, 6.0f},
};

// Holds sums while the records are read and means after the division at the end of RunPhantom.
struct Means {
  double flow = 0, mtt = 0, volume = 0, delay = 0;
};

// Analyses the standard phantom once and returns the mean of each region by name. An snr of 0
// gives the series without noise. The settings are reset before returning, so two calls in one
// test do not affect each other.
std::map<std::string, Means> RunPhantom(float snr, bool delayInsensitive) {
  auto phantom = MakePhantom(StandardRegions(), snr, 20261227u);
  PhantomSettings(*phantom, delayInsensitive);
  SliceLists slices{&phantom->list};
  const std::vector<int> kinds{0, 3, 4, 5};
  PerfusionUnit unit(&slices, nullptr, TBatchAttrib::GetInstance()->pAIF, &kinds, nullptr, true);
  EXPECT_TRUE(unit.isAIFDeconvolution());
  // Only the delay-insensitive mode pads the curves, so a nonzero offset in the standard mode
  // would mean that the wrong mode ran.
  EXPECT_EQ(unit.getPadOffset(), delayInsensitive ? 71 : 0);
  std::map<std::string, Means> means;
  std::map<std::string, int> counts;
  const auto &records = unit.records();
  for (size_t i = 0; i < records.size(); ++i) {
    // The index of a record is also its pixel's place in the phantom, which is how RegionOf finds
    // the region. Regions that share a name would be averaged together.
    const std::string &name = phantom->regions[phantom->RegionOf(static_cast<int>(i))].name;
    Means &m = means[name];
    m.flow += records[i].flow;
    m.mtt += records[i].mtt;
    m.volume += records[i].volume;
    // The delay that the tests compare is the record's timeToPeak.
    m.delay += records[i].timeToPeak;
    ++counts[name];
  }
  // A name enters the map only together with its first count, so n is at least 1.
  for (auto &[name, m] : means) {
    const int n = counts[name];
    m.flow /= n;
    m.mtt /= n;
    m.volume /= n;
    m.delay /= n;
  }
  ResetSettings();
  return means;
}

// An unknown name gives 0. The tolerances are fractions of the truth, so they shrink to 0 as well
// and a misspelt region fails instead of passing.
float Truth(const std::string &region) {
  for (const Region &r : StandardRegions())
    if (r.name == region)
      return r.cbv;
  return 0;
}

} // namespace

TEST(PerfusionPhantom, NoiseFreeMatchesTruthAndTheReferenceFilter) {
  for (bool di : {false, true}) {
    const auto means = RunPhantom(0, di);
    // The table holds both modes, and each pass compares only the rows of its own.
    for (const Reference &ref : kReference) {
      if (ref.delayInsensitive != di)
        continue;
      SCOPED_TRACE(std::string(ref.region) + (di ? " delay-insensitive" : " standard"));
      const Means &m = means.at(ref.region);
      const float truth = Truth(ref.region);
      // A-2 gets twice the tolerance because its volume comes out lower even in the reference:
      // 3.9656 against 4.0041 for A, about one percent.
      EXPECT_NEAR(m.volume, truth, (std::string(ref.region) == "A-2" ? 0.02 : 0.01) * truth);
      EXPECT_NEAR(m.flow, ref.flow, 0.02 * ref.flow);
      EXPECT_NEAR(m.mtt, ref.mtt, 0.02 * ref.mtt);
      // An absolute tolerance, since the reference delay of A-2 is 0 and a relative one would
      // leave no room there.
      EXPECT_NEAR(m.delay, ref.delay, 0.5);
    }
    // The filter underestimates a sharp residue's peak.
    EXPECT_GT(means.at("A").flow, 0.52 * 60);
    // The bounds are 31.2 and 34.2. Both modes must fall between them: the reference gives 33.7
    // for standard and 31.7 for delay-insensitive.
    EXPECT_LT(means.at("A").flow, 0.57 * 60);
  }
}

TEST(PerfusionPhantom, DelayInsensitiveDeconvolutionIgnoresTheArrival) {
  const auto di = RunPhantom(0, true);
  const auto standard = RunPhantom(0, false);
  // A is the baseline; the three copies have other arrivals and must still give its flow within
  // three percent.
  const double a = di.at("A").flow;
  for (const char *copy : {"A-2", "A+2", "A+4"}) {
    SCOPED_TRACE(copy);
    EXPECT_NEAR(di.at(copy).flow, a, 0.03 * a);
  }
  EXPECT_NEAR(di.at("A-2").delay - di.at("A").delay, -2.0, 1.0);
  EXPECT_NEAR(di.at("A+2").delay - di.at("A").delay, 2.0, 1.0);
  EXPECT_NEAR(di.at("A+4").delay - di.at("A").delay, 4.0, 1.0);
  // The counterpart that shows the arrival does matter without the padding: the reference flows
  // are 66.1 for A-2 and 33.7 for A, a difference far above the required 30 percent.
  EXPECT_GT(std::fabs(standard.at("A-2").flow - standard.at("A").flow), 0.3 * standard.at("A").flow);
}

TEST(PerfusionPhantom, NoisySeriesKeepTheRegionMeans) {
  for (bool di : {false, true}) {
    SCOPED_TRACE(di ? "delay-insensitive" : "standard");
    const auto noisy = RunPhantom(50, di);
    // The transit time is compared with the run without noise and not with the truth, because the
    // filter's own bias is in both runs and only the effect of the noise remains.
    const auto clean = RunPhantom(0, di);
    for (const char *region : {"A", "B", "C"}) {
      SCOPED_TRACE(region);
      EXPECT_NEAR(noisy.at(region).volume, Truth(region), 0.05 * Truth(region));
      // B has half the volume of A and so a weaker signal at the same noise, hence the wider
      // limit.
      const double tolerance = std::string(region) == "B" ? 0.15 : 0.10;
      EXPECT_NEAR(noisy.at(region).mtt, clean.at(region).mtt, tolerance * clean.at(region).mtt);
    }
    // The ratio cancels the filter's underestimate, which is common to both: 33.73 / 16.86 is 2.0.
    EXPECT_NEAR(noisy.at("A").flow / noisy.at("B").flow, 2.0, 0.2);
  }
}

TEST(PerfusionPhantom, BlindDetectionFindsTheArteries) {
  auto phantom = BlindPhantom();
  auto unit = BlindSearch(*phantom);
  ExpectTheArteriesCurve(*unit);
  double a = 0, b = 0;
  for (size_t i = 0; i < unit->records().size(); ++i) {
    // The conditional picks the sum to add to: region 1 goes to a and region 2 to b, while the
    // pixels of other regions add 0 to a.
    const int region = phantom->RegionOf(static_cast<int>(i));
    (region == 1 ? a : region == 2 ? b : a) += region == 1 || region == 2 ? unit->records()[i].flow : 0.0;
  }
  // a and b are sums, not means, so the ratio is that of the flows when both regions have equally
  // many pixels.
  EXPECT_NEAR(a / b, 2.0, 0.2);
  ResetSettings();
}

// A DSC series of two arteries among grey and white matter: the arteries'
// concentration peaks at three to four times grey matter's, arrives earlier
// and is narrower. With every pre-filter of the search on (the rough-curve
// exclusion too) and noise on the signal, the AIF is the arteries' curve.
TEST(PerfusionPhantom, AutomaticAIFOfTwoArteriesAmongTissue) {
  // Arteries are an eighth of the pixels, fewer than the quarter that the
  // rough-curve exclusion drops.
  std::vector<Region> regions;
  // Seven grey, seven white and two artery regions make 16, hence the eighth. The arteries sit
  // among the tissue and have arrivals of 0 and 0.5, ahead of 1.0 for grey and 1.5 for white.
  for (int i = 0; i < 7; ++i) {
    regions.push_back({"grey", 50.0f + 5 * i, 3.5f + 0.2f * i, 1.0f});
    regions.push_back({"white", 20.0f + 2 * i, 1.8f + 0.1f * i, 1.5f});
    if (i == 2 || i == 5)
      regions.push_back({"artery", 0, 0, i == 2 ? 0.0f : 0.5f});
  }
  for (float snr : {100.0f, 200.0f, 400.0f}) {
    SCOPED_TRACE(testing::Message() << "SNR " << snr);
    auto phantom = MakePhantom(regions, snr, 11u);
    BolusflowSeams::seedSource() = [] { return 5u; };
    PhantomSettings(*phantom, false);
    // Set after PhantomSettings so that it is not overwritten. The unit below gets a null AIF and
    // has to find one itself.
    TBatchAttrib::GetInstance()->iAIFMode = 1; // automatic
    PerfusionAttrib::GetInstance()->AIFTargetPixelCount = 8;
    // A precondition of the test: with the exclusion off, the run would not show that the arteries
    // survive it.
    ASSERT_TRUE(PerfusionAttrib::GetInstance()->exclSpikes);
    SliceLists slices{&phantom->list};
    const std::vector<int> kinds{0, 3};
    PerfusionUnit unit(&slices, nullptr, nullptr, &kinds, nullptr, true);
    // The seed is needed only while the constructor searches, so the override ends here, ahead of
    // the checks.
    BolusflowSeams::seedSource() = nullptr;
    // One grey-matter pixel among the eight would lower the peak by a tenth.
    ExpectTheArteriesCurve(unit);
    const std::vector<float> &aif = unit.getAIFCurve();
    // The limit is 28.5. A tenth less than 30 is 27, so a single grey pixel in the average already
    // fails.
    EXPECT_GT(*std::max_element(aif.begin() + 1, aif.end()), 0.95 * 30.0);
    ResetSettings();
  }
}
