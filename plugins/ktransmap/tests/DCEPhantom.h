#pragma once
// The map phantom: four slices of 64 x 64 pixels, each with four 12 x 12
// blocks of extended-Tofts tissue (SPGR signals of a fixed baseline T1 with
// 1 % noise), 60 dynamics 2 s apart and the bolus arriving at 20 s. The
// blood AIF as delta R1 is the AIF record of a batch run; the block medians
// of the Ktrans, ve and vp maps give back the tissue parameters.

#include "parameters/PermeabilityAttrib.h"
#include "plugins/ktransmap/PermModelParam.h"
#include "plugins/ktransmap/tests/DCESynthetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace dce_test {

struct Tissue {
  double ktrans, ve, vp; // 1/min, fractions
};

class MapPhantom {
public:
  static constexpr int kSize = 64, kSlices = 4, kDynamics = 60, kBlock = 12;
  static constexpr double kStep = 2.0, kOnset = 20.0;         // s
  static constexpr double kTR = 5.0, kT10 = 1000.0, kFA = 30; // ms, ms, degrees
  static constexpr double kRelaxivity = 3.5;                  // 1/(mM s)
  // Four tissues per slice: Ktrans 0.03 ... 0.3 /min, ve 0.1 ... 0.5, vp 0.01 ... 0.1, kep >= 0.1 /min.
  static constexpr Tissue kTissues[kSlices][4] = {
      {{0.03, 0.1, 0.01}, {0.1, 0.3, 0.05}, {0.2, 0.5, 0.1}, {0.3, 0.4, 0.03}},
      {{0.05, 0.2, 0.1}, {0.15, 0.1, 0.02}, {0.25, 0.3, 0.07}, {0.08, 0.5, 0.05}},
      {{0.3, 0.2, 0.01}, {0.04, 0.25, 0.04}, {0.12, 0.45, 0.08}, {0.18, 0.15, 0.06}},
      {{0.22, 0.35, 0.09}, {0.06, 0.3, 0.02}, {0.1, 0.1, 0.1}, {0.28, 0.5, 0.01}},
  };

  // Block b (0 ... 3) of a slice: rows and columns 6 + 28·(b / 2 or b % 2) onward.
  static int BlockX(int b) { return 6 + 28 * (b % 2); }
  static int BlockY(int b) { return 6 + 28 * (b / 2); }

  MapPhantom() : pixels(static_cast<size_t>(kSize) * kSize * kSlices * kDynamics, 0) {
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
        const Tissue &t = kTissues[s][b];
        const std::vector<double> c =
            Sampled(ToftsOnGrid(plasma, t.ktrans, t.ktrans / t.ve, t.vp), kStep, kDynamics);
        for (int y = BlockY(b); y < BlockY(b) + kBlock; ++y)
          for (int x = BlockX(b); x < BlockX(b) + kBlock; ++x)
            for (int d = 0; d < kDynamics; ++d) {
              const double signal =
                  M0 * spgr(R10 + kRelaxivity * c[static_cast<size_t>(d)]) + 0.01 * S0 * noise.Normal();
              pixels[Index(s, d, y, x)] = static_cast<short>(std::lround(signal));
            }
      }
    const std::vector<double> blood = BloodSamples(kOnset, kStep, kDynamics);
    bloodR1.resize(blood.size());
    std::transform(blood.begin(), blood.end(), bloodR1.begin(), [](double cb) { return kRelaxivity * cb; });
  }

  short signal(int slice, int dynamic, int y, int x) const { return pixels[Index(slice, dynamic, y, x)]; }

  // The analysis settings the phantom was made for: the Ktrans, vp and ve
  // maps of the extended Tofts model, SPGR with the fixed baseline T1, and
  // the baseline up to dynamic 8 (the bolus arrives at dynamic 10).
  static void ApplyTo(PermeabilityAttrib &s) {
    s.fDoK12map = s.fDoVpMap = s.fDoVeMap = true;
    s.fDoK21map = s.fDoWashInMap = s.fDoWashOutMap = s.fDoTTPmap = s.fDoAUCmap = s.fDoPeakMap = false;
    s.fSIConvType = 3;
    s.fFixedT1Baseline = true;
    s.fT1BaselineValue = static_cast<float>(kT10);
    s.fTR = static_cast<float>(kTR);
    s.fFA = static_cast<int>(kFA);
    s.fDelT = static_cast<float>(kStep);
    s.KineticModel = ExtendedTofts;
    s.baselineMin = 0;
    s.baselineMax = 8;
    s.fLastImage = kDynamics - 1;
  }

  // The three maps' medians of every block against the tissue made there;
  // `slice(map, s)` gives slice s of a map (0 Ktrans, 1 ve, 2 vp; ve and vp
  // in percent) as kSize x kSize scaled values, rows first.
  static void ExpectTissueMedians(const std::function<std::vector<float>(int map, int slice)> &slice) {
    for (int sl = 0; sl < kSlices; ++sl) {
      const std::vector<float> k12 = slice(0, sl), ve = slice(1, sl), vp = slice(2, sl);
      ASSERT_EQ(k12.size(), static_cast<size_t>(kSize * kSize)) << "slice " << sl;
      ASSERT_EQ(ve.size(), k12.size());
      ASSERT_EQ(vp.size(), k12.size());
      for (int bl = 0; bl < 4; ++bl) {
        SCOPED_TRACE(testing::Message() << "slice " << sl << " block " << bl);
        auto median = [&](const std::vector<float> &map) {
          std::vector<float> v;
          for (int y = BlockY(bl); y < BlockY(bl) + kBlock; ++y)
            for (int x = BlockX(bl); x < BlockX(bl) + kBlock; ++x)
              v.push_back(map[static_cast<size_t>(y * kSize + x)]);
          std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
          return v[v.size() / 2];
        };
        const Tissue &t = kTissues[sl][bl];
        EXPECT_GE(t.ktrans / t.ve, 0.1) << "kep of the tissue";
        EXPECT_NEAR(median(k12), t.ktrans, 0.005 + 0.01 * t.ktrans) << "Ktrans";
        EXPECT_NEAR(median(ve) / 100, t.ve, 0.05) << "ve";
        EXPECT_NEAR(median(vp) / 100, t.vp, 0.0025) << "vp";
      }
    }
  }

  std::vector<double> bloodR1; // the AIF record: delta R1 of blood per dynamic, 1/s

private:
  static size_t Index(int s, int d, int y, int x) {
    return ((static_cast<size_t>(d) * kSlices + s) * kSize + y) * kSize + x;
  }
  std::vector<short> pixels;
};

} // namespace dce_test
