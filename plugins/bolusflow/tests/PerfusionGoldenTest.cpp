// The records and output maps of the phantom under the settings that change
// the per-pixel chain (signal conversions, smoothing, delay-insensitive
// padding, leakage corrections, fits, the regularisation), hashed; the hash
// was taken from the first implementation and holds every later one to its
// values, bit for bit.

#include "plugins/bolusflow/BolusflowSeams.h"
#include "plugins/bolusflow/PerfusionUnit.h"
#include "plugins/bolusflow/tests/PerfusionTestSupport.h"

#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/nImage.h"
#include "testsupport/KernelForms.h"
#include "testsupport/OutputHash.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace bolusflow_test;

namespace {

// Values enter the hash in this order. Adding, removing or moving a field changes the hash of
// every variant, even when the analysis itself computes the same numbers.
void HashRecord(velm_test::OutputHash &h, const PerfModelParam &r) {
  for (float v : {r.timeToPeak,
                  r.mtt,
                  r.flow,
                  r.volume,
                  r.volumeUncorrected,
                  r.volumeUnmasked,
                  r.volumeEcho2,
                  r.arrivalTime,
                  r.k2,
                  r.k2Echo2,
                  r.extraction,
                  r.chiSquare,
                  r.firstMoment,
                  r.baselineSignal,
                  r.baselineSignalEcho2,
                  r.curveVariance,
                  r.baselineVariance,
                  r.baselineSD,
                  r.regIndex,
                  r.roughness,
                  r.tailAverage,
                  r.gammaAlpha,
                  r.gammaRate,
                  r.gammaAmplitude,
                  r.vaiVolumeFraction,
                  r.vaiVesselSize,
                  r.vaiVortexArea,
                  r.vaiPeakShift,
                  r.vaiVesselCaliber,
                  r.vaiVortexDirection})
    h.Add(v);
  // A braced list in a range-for needs elements of one type, so the byte fields have a loop of
  // their own, apart from the floats above.
  for (uint8_t v : {r.excluded, r.inBrain, r.vessel, r.lesion, r.whiteMatter, r.greyMatter, r.highFlowClass,
                    r.clusterIndex})
    h.Add(v);
  h.Add(r.pixelIndex);
  h.Add(r.slice);
}

// One row of the test: set changes only what differs from the phantom's usual settings, and hash
// is the expected text of the combined hash over records and maps.
struct Variant {
  const char *name;
  std::function<void(PerfusionAttrib &, TBatchAttrib &)> set;
  const char *hash;
  bool rising = false; // the signal rises with the agent (the T1 conversions)
};

// The table is built on the first call and then shared, so the reference stays valid for the whole
// run.
const std::vector<Variant> &Variants() {
  static const std::vector<Variant> variants = {
      {"standard", [](PerfusionAttrib &, TBatchAttrib &) {}, "0x335412986973c968"},
      {"delay-insensitive", [](PerfusionAttrib &p, TBatchAttrib &) { p.IsDelayInsensitiveSVD = true; },
       "0x10dd44e084381631"},
      {"percent change", [](PerfusionAttrib &p, TBatchAttrib &) { p.fSIConvType = 1; }, "0x64d0839fc399e769",
       true},
      {"difference", [](PerfusionAttrib &p, TBatchAttrib &) { p.fSIConvType = 2; }, "0xb89e1c9fc244b720",
       true},
      {"spoiled T1",
       [](PerfusionAttrib &p, TBatchAttrib &) {
         // The repetition time and flip angle are set in this variant alone; the other conversions
         // run with the values already there.
         p.fSIConvType = 3;
         p.fTR = 5;
         p.fFA = 15;
       },
       "0xc11c95dc5769e6c1", true},
      {"saturation", [](PerfusionAttrib &p, TBatchAttrib &) { p.fSIConvType = 4; }, "0x46d26ede8d6d7a26",
       true},
      {"temporal smoothing",
       [](PerfusionAttrib &p, TBatchAttrib &) {
         p.fDoTempSmooth = true;
         p.fLowPassFilterFact = 30;
       },
       "0xe2a0c721aed8c22a"},
      {"spatial smoothing", [](PerfusionAttrib &p, TBatchAttrib &) { p.fDoSpatSmooth = true; },
       "0xf18db8728300aafa"},
      {"low threshold", [](PerfusionAttrib &p, TBatchAttrib &) { p.ThresSVD = 0.05f; }, "0xda59b214ae930307"},
      {"volume from residue", [](PerfusionAttrib &p, TBatchAttrib &) { p.getCBVFromRes = true; },
       "0xb1c0fa53312ca162"},
      {"weisskoff leakage",
       [](PerfusionAttrib &p, TBatchAttrib &) {
         // Method 0 here and method 1 in the next variant take separate correction paths, so each
         // needs a hash of its own.
         p.fLeakageCorrect = true;
         p.fLeakageCorrMethod = 0;
       },
       "0xbd0cdf15d2e623aa"},
      {"residue leakage",
       [](PerfusionAttrib &p, TBatchAttrib &) {
         // The parametric fit is switched on together with method 1. The global residue variant
         // below uses method 1 too, but leaves this switch as it was.
         p.fLeakageCorrect = true;
         p.fLeakageCorrMethod = 1;
         p.fParametricResidueFit = true;
       },
       "0x7b5dd6e59db2865c"},
      {"gamma fit", [](PerfusionAttrib &p, TBatchAttrib &) { p.FPfit_type = 2; }, "0x246f8ca2ba0d097d"},
      {"l-curve", [](PerfusionAttrib &p, TBatchAttrib &) { p.SVDThresType = 1; }, "0x139e196d46f7c540"},
      {"global residue",
       [](PerfusionAttrib &p, TBatchAttrib &b) {
         // The only variant that also changes the batch settings, which is why set takes both
         // objects.
         p.fLeakageCorrect = true;
         p.fLeakageCorrMethod = 1;
         b.bGlobalResCorr = true;
       },
       "0x7b4fe658db90bab5"},
  };
  return variants;
}

} // namespace

TEST(PerfusionGolden, RecordsAndMapsKeepTheirValues) {
  // Both phantoms come from the same arguments and seed. They are built once and reused by every
  // variant and kernel form, so an analysis that wrote into the images would change the input of
  // the runs after it.
  auto falling = MakePhantom(StandardRegions(), 50, 777u, 60);
  auto rising = MakePhantom(StandardRegions(), 50, 777u, 60);
  // Turns the signal drop into a rise. Halving keeps the result of a non-negative pixel within 16
  // bits: 1000 becomes 29500 and a dip to 200 becomes 29900, while 32767 still gives 13617.
  for (const auto &image : rising->images)
    for (int i = 0; i < image->pixelCount; ++i)
      image->pixels[i] = static_cast<int16_t>(30000 - image->pixels[i] / 2);
  const std::vector<int> kinds{0, 3, 4, 5};
  // The tissue clustering of the leakage corrections draws its seeds.
  BolusflowSeams::seedSource() = [] { return 5u; };
  // Each kernel form is held to the same hashes, so the forms must agree with each other bit for
  // bit, not just within a tolerance.
  velm_test::ForEachKernelForm([&] {
    for (const Variant &v : Variants()) {
      SCOPED_TRACE(v.name);
      Phantom *phantom = v.rising ? rising.get() : falling.get();
      // The order matters: common settings first, then the last image, then the variant, whose
      // changes must win. All of it has to stand before the unit is constructed, because the
      // constructor runs the analysis.
      PhantomSettings(*phantom, false);
      PerfusionAttrib::GetInstance()->fLastImage = 59;
      v.set(*PerfusionAttrib::GetInstance(), *TBatchAttrib::GetInstance());
      SliceLists slices{&phantom->list};
      velm_test::OutputHash h;
      {
        // The inner block destroys the unit before ResetSettings, so it lives entirely under the
        // settings it was built with.
        PerfusionUnit unit(&slices, nullptr, TBatchAttrib::GetInstance()->pAIF, &kinds, nullptr, true);
        int usable = 0;
        for (const PerfModelParam &r : unit.records()) {
          HashRecord(h, r);
          usable += r.flow > 0;
        }
        // Makes sure that the hash covers a real result: an analysis that left nearly all flows at
        // zero would also give a stable hash.
        EXPECT_GT(usable, 1000);
        ImageList *maps = unit.CreateOutputMaps(0);
        // Ends the lambda on a null list, which the lines below would dereference.
        ASSERT_NE(maps, nullptr);
        // The count goes in as well, so the number of maps is held fixed along with their
        // contents.
        h.Add(maps->Count());
        for (int i = 0; i < maps->Count(); ++i) {
          const nImage *m = maps->getItem(i);
          h.Array(m->pixels.get(), size_t(m->pixelCount));
          // The display window and scaling are hashed beside the pixels, since the same pixels
          // with another scale would show other values.
          for (int16_t x : {m->windowMax, m->windowMin, m->imageMax, m->imageMin})
            h.Add(x);
          h.Add(m->windowWidth);
          h.Add(m->windowLevel);
          h.Add(m->pixelScale);
        }
        unit.CleanUpTempParameters();
      }
      // An EXPECT lets the loop go on, so one run reports every variant whose values moved.
      EXPECT_EQ(h.Hex(), v.hash);
      ResetSettings();
    }
  });
  BolusflowSeams::seedSource() = nullptr;
}
