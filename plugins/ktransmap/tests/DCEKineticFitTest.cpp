// The kinetic model fits against independent data: tissue curves made from
// the population blood AIF by the exact model equations on a fine grid,
// noise-free and with noise, and the Levenberg-Marquardt refinement against
// SciPy's curve_fit of the same model.

#include "plugins/ktransmap/tests/DCETestSupport.h"

#include "parameters/PermeabilityAttrib.h"
#include "utilities/math/tests/ExpConvolutionReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace dce_test;

namespace {

using DCEKineticFitTest = DCEFitTest;

// Ktrans within 0.005 /min + 1 %, ve within 0.05, vp within 0.0025
// (fractions; the record holds percent).
void ExpectKtrans(float got, double want) { EXPECT_NEAR(got, want, 0.005 + 0.01 * want) << "Ktrans"; }
// The margin is absolute, so a true ve of 0.1 passes anywhere from 0.05 to 0.15, while 0.5 must be
// met to a tenth of its value.
void ExpectVe(float gotPercent, double want) { EXPECT_NEAR(gotPercent / 100, want, 0.05) << "ve"; }
void ExpectVp(float gotPercent, double want) { EXPECT_NEAR(gotPercent / 100, want, 0.0025) << "vp"; }

// Takes the vector by value because nth_element reorders it. For an even count this is the upper
// of the two middle values: 500 fits give the 251st smallest. The vector must not be empty.
float Median(std::vector<float> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// One forward model serves all three fits: a kep of 0 leaves no return flow and gives the Patlak
// curve, a vp of 0 drops the blood term and gives Tofts-Kermode, and both together give the
// extended model. Each curve is fitted with the model that made it.
TEST_F(DCEKineticFitTest, NoiseFreeToftsFamily) {
  auto unit = Unit();
  for (double ktrans : {0.01, 0.1, 0.35})
    for (double ve : {0.1, 0.3, 0.5})
      for (double vp : {0.01, 0.05, 0.1}) {
        SCOPED_TRACE(testing::Message() << "Ktrans " << ktrans << " ve " << ve << " vp " << vp);
        const std::vector<float> patlak = ToFloat(Samples(ToftsOnGrid(plasma, ktrans, 0, vp)));
        const std::vector<float> tk = ToFloat(Samples(ToftsOnGrid(plasma, ktrans, ktrans / ve, 0)));
        const std::vector<float> et = ToFloat(Samples(ToftsOnGrid(plasma, ktrans, ktrans / ve, vp)));
        PermModelParam r = Fit(*unit, patlak, Patlak);
        EXPECT_EQ(r.model, Patlak);
        ExpectKtrans(r.Ktrans, ktrans);
        ExpectVp(r.vp, vp);
        r = Fit(*unit, tk, ToftsKermode);
        EXPECT_EQ(r.model, ToftsKermode);
        ExpectKtrans(r.Ktrans, ktrans);
        ExpectVe(r.ve, ve);
        // kep is a quotient, so its margin grows with it: Ktrans 0.35 and ve 0.1 give 3.5 /min
        // with a margin of 0.045, while 0.01 and 0.5 give 0.02 with little more than 0.01.
        EXPECT_NEAR(r.kep, ktrans / ve, 0.01 + 0.01 * ktrans / ve);
        r = Fit(*unit, et, ExtendedTofts);
        EXPECT_EQ(r.model, ExtendedTofts);
        ExpectKtrans(r.Ktrans, ktrans);
        ExpectVe(r.ve, ve);
        ExpectVp(r.vp, vp);
        EXPECT_LT(r.chiSq, 1e-3);
      }
}

// Each curve is fitted twice on the same unit, first with the flow as a free result and then with
// the flow imposed through residueFlow.
TEST_F(DCEKineticFitTest, NoiseFreeTwoCompartmentExchange) {
  perf().fTissueScalingFactor = 1;
  perm().fDelT = 2; // the fixed flow is a residue peak: flow times dt
  auto unit = Unit();
  for (double fp : {0.1, 0.6})
    for (double ps : {0.01, 0.2})
      for (double vp : {0.01, 0.1})
        for (double ve : {0.1, 0.5}) {
          SCOPED_TRACE(testing::Message() << "Fp " << fp << " PS " << ps << " vp " << vp << " ve " << ve);
          const std::vector<float> c = ToFloat(Samples(ExchangeOnGrid(plasma, fp, ps, vp, ve)));
          // The curve is made with plasma flow, but the record reports whole-blood flow, hence the
          // division by the plasma share of blood and the factor 100.
          const double bloodFlow = fp / (1 - kHaematocrit) * 100; // mL/100 mL/min
          // Must be set again for each curve, because the second half of the loop body leaves it
          // false and the next curve would otherwise start with the fixed flow.
          perm().useAIFforVOF = true;
          PermModelParam r = Fit(*unit, c, TwoCompartmentExchange);
          EXPECT_EQ(r.model, TwoCompartmentExchange);
          ExpectVp(r.vp, vp);
          ExpectVe(r.ve, ve);
          ExpectKtrans(r.Ktrans, ps);
          EXPECT_NEAR(r.bloodFlow, bloodFlow, 5 + 0.01 * bloodFlow);
          // Extraction is PS / (Fp + PS): Fp 0.1 with PS 0.2 gives 0.67, Fp 0.6 with PS 0.01 gives
          // 0.016. The record holds it in percent.
          EXPECT_NEAR(r.extractionFraction / 100, ps / (fp + ps), 0.05);
          EXPECT_NEAR(r.kep, ps / ve, 0.01 + 0.1 * ps / ve) << "kep";
          // The flow fixed at the deconvolution's residue peak.
          perm().useAIFforVOF = false;
          // Converts mL/100 mL/min to a fraction per sampling step: a flow of 60 at a dt of 2 s
          // becomes 60 / 100 / 60 * 2 = 0.02.
          unit->residueFlow = static_cast<float>(bloodFlow / 100 / 60 * unit->dt);
          r = Fit(*unit, c, TwoCompartmentExchange);
          ExpectVp(r.vp, vp);
          ExpectVe(r.ve, ve);
          // The inverse of the conversion above. The margin is tiny because the flow is handed
          // through and not fitted; only float rounding may separate the two.
          EXPECT_NEAR(r.bloodFlow, 100 * unit->residueFlow / unit->dt * 60, 1e-3);
        }
}

// Single noisy fits may miss the margins, so the median of 500 is held to the same margins as the
// noise-free fits. That makes this a check on bias, not on scatter.
TEST_F(DCEKineticFitTest, NoisyMedians) {
  auto unit = Unit();
  struct Case {
    KineticModel model;
    double ktrans, ve, vp;
  } cases[] = {
      {Patlak, 0.01, 0, 0.01},          {Patlak, 0.1, 0, 0.05},         {Patlak, 0.35, 0, 0.1},
      {ToftsKermode, 0.02, 0.1, 0},     {ToftsKermode, 0.1, 0.3, 0},    {ToftsKermode, 0.35, 0.5, 0},
      {ExtendedTofts, 0.02, 0.5, 0.05}, {ExtendedTofts, 0.1, 0.3, 0.1}, {ExtendedTofts, 0.35, 0.1, 0.01},
  };
  // Cases take the seeds 7, 8, 9 and so on in table order, which keeps runs repeatable. Inserting
  // a row shifts the noise of the rows after it.
  uint64_t seed = 7;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " Ktrans " << c.ktrans << " ve " << c.ve << " vp " << c.vp);
    // Patlak rows carry a ve of 0, so the quotient must not be formed for them.
    const double kep = c.model == Patlak ? 0 : c.ktrans / c.ve;
    const std::vector<double> clean = Samples(ToftsOnGrid(plasma, c.ktrans, kep, c.vp));
    // One generator serves the whole case. Building it inside the loop would repeat the same noisy
    // curve 500 times and make the median meaningless.
    Noise noise(seed++);
    std::vector<float> ktrans, ve, vp;
    for (int n = 0; n < 500; ++n) {
      const PermModelParam r = Fit(*unit, Noisy(clean, 0.02, noise), c.model);
      ktrans.push_back(r.Ktrans);
      ve.push_back(r.ve);
      vp.push_back(r.vp);
    }
    ExpectKtrans(Median(ktrans), c.ktrans);
    // Only parameters that the model has are compared: Patlak has no ve, Tofts-Kermode no vp.
    if (c.model != Patlak)
      ExpectVe(Median(ve), c.ve);
    if (c.model != ToftsKermode)
      ExpectVp(Median(vp), c.vp);
  }
}

// curve_fit of the refinement's model a1·∫ Cp(τ)·e^(−a2·(t − τ)) dτ + a3·Cp(t),
// the AIF taken linearly between samples, on the same noisy curves
// (tests/scipy_nllsq_reference.py, which prints this table): Ktrans and kep
// in 1/min, vp a fraction.
struct Reference {
  KineticModel model;
  double ktrans, ve, vp; // of the clean curve
  uint64_t seed;
  int curve; // the curve's number in its seed's sequence
  double fitKtrans, fitKep, fitVp;
};
// The fitted values belong to particular noise draws, not to the clean curve: the first
// Tofts-Kermode row has a true kep of 0.1 / 0.3 = 0.333, yet its fit is 0.343779. A change to the
// noise generator, the 2 % level, the sampling or the AIF therefore calls for a new table.
const Reference kCurveFit[] = {
    {Patlak, 0.05, 0, 0.05, 101, 0, 0.049922, 0.000000, 0.050069},
    {Patlak, 0.05, 0, 0.05, 101, 1, 0.049580, 0.000000, 0.050061},
    {Patlak, 0.05, 0, 0.05, 101, 2, 0.049723, 0.000000, 0.049461},
    {Patlak, 0.05, 0, 0.05, 101, 3, 0.050054, 0.000000, 0.050010},
    {ToftsKermode, 0.1, 0.3, 0, 102, 0, 0.102001, 0.343779, 0.000000},
    {ToftsKermode, 0.1, 0.3, 0, 102, 1, 0.097768, 0.319563, 0.000000},
    {ToftsKermode, 0.1, 0.3, 0, 102, 2, 0.099085, 0.329994, 0.000000},
    {ToftsKermode, 0.1, 0.3, 0, 102, 3, 0.100273, 0.334606, 0.000000},
    {ExtendedTofts, 0.2, 0.4, 0.03, 103, 0, 0.198842, 0.497021, 0.030585},
    {ExtendedTofts, 0.2, 0.4, 0.03, 103, 1, 0.199665, 0.502979, 0.030708},
    {ExtendedTofts, 0.2, 0.4, 0.03, 103, 2, 0.201723, 0.503823, 0.029668},
    {ExtendedTofts, 0.2, 0.4, 0.03, 103, 3, 0.199332, 0.498716, 0.029958},
    {ExtendedTofts, 0.02, 0.5, 0.05, 104, 0, 0.020294, 0.044327, 0.050896},
    {ExtendedTofts, 0.02, 0.5, 0.05, 104, 1, 0.019735, 0.026632, 0.049514},
    {ExtendedTofts, 0.02, 0.5, 0.05, 104, 2, 0.019322, 0.030174, 0.049973},
    {ExtendedTofts, 0.02, 0.5, 0.05, 104, 3, 0.020026, 0.038034, 0.050394},
};

TEST_F(DCEKineticFitTest, RefinementAgreesWithCurveFit) {
  perm().fApplyNLLSQ = true;
  auto unit = Unit();
  for (const Reference &ref : kCurveFit) {
    SCOPED_TRACE(testing::Message() << ref.model << " Ktrans " << ref.ktrans << " seed " << ref.seed
                                    << " curve " << ref.curve);
    const double kep = ref.model == Patlak ? 0 : ref.ktrans / ref.ve;
    const std::vector<double> clean = Samples(ToftsOnGrid(plasma, ref.ktrans, kep, ref.vp));
    Noise noise(ref.seed);
    std::vector<float> c;
    // Replays the sequence from its seed, keeping the last curve only: curve 3 needs four draws,
    // since each one advances the generator.
    for (int n = 0; n <= ref.curve; ++n)
      c = Noisy(clean, 0.02, noise);
    const PermModelParam r = Fit(*unit, c, ref.model);
    // The constant 0.001 keeps the margin open where the reference is 0, as for kep in the Patlak
    // rows and vp in the Tofts-Kermode rows.
    EXPECT_NEAR(r.Ktrans, ref.fitKtrans, 0.01 * ref.fitKtrans + 0.001) << "Ktrans";
    EXPECT_NEAR(r.kep, ref.fitKep, 0.01 * ref.fitKep + 0.001) << "kep";
    EXPECT_NEAR(r.vp / 100, ref.fitVp, 0.01 * ref.fitVp + 0.001) << "vp";
    EXPECT_LT(r.chiSq, 1000.0f);
  }
}

// Curves of the refinement's own model, made by the independent ramp form on
// the module's time axis: the refinement takes them back whatever the linear
// step started from, from slow to fast exchange and at every sampling.
TEST_F(DCEKineticFitTest, RefinementRecoversCurvesOfItsOwnModel) {
  perm().fApplyNLLSQ = true;
  const double onset = 30;
  // These steps divide both 300 s and the 30 s onset evenly, giving 150, 100 and 60 samples with
  // the onset at sample 15, 10 and 6.
  for (double dt : {2.0, 3.0, 5.0}) {
    const int n = static_cast<int>(std::lround(300 / dt));
    Sampling(0, static_cast<int>(std::lround(onset / dt)), n - 1);
    perm().fDelT = static_cast<float>(dt);
    // The unit below receives pointers to times and aif. It is local to this pass, so it is gone
    // before the next pass replaces them.
    times = UniformTimes(n, dt);
    const std::vector<float> blood = ToFloat(BloodSamples(onset, dt, n));
    aif = AIFRecord(std::vector<double>(blood.begin(), blood.end()));
    const std::vector<float> zeros(n, 0.0f);
    DCEUnit unit(&times, zeros.data(), aif.get());
    std::vector<double> s(n), cp(n);
    for (int k = 0; k < n; ++k) {
      s[k] = static_cast<float>(k * dt);
      // The model convolves plasma concentration, while the AIF handed to the unit is whole blood.
      cp[k] = blood[k] / (1 - kHaematocrit);
    }
    for (double ktrans : {0.02, 0.1, 0.5})
      for (double ve : {0.1, 0.3, 0.6})
        for (double vp : {0.0, 0.02, 0.1}) {
          SCOPED_TRACE(testing::Message()
                       << "dt " << dt << " Ktrans " << ktrans << " ve " << ve << " vp " << vp);
          // Without a blood term the curve is a pure Tofts-Kermode one, so vp is not left as a
          // free parameter for it.
          const KineticModel model = vp > 0 ? ExtendedTofts : ToftsKermode;
          // The time axis is in seconds, so the rates per minute are divided by 60. The fastest
          // case, Ktrans 0.5 with ve 0.1, has a kep of 5 /min and a time constant of 12 s, little
          // more than two samples at a dt of 5 s.
          const std::vector<float> c =
              ToFloat(expconv_reference::Tofts(s, cp, ktrans / 60, ktrans / ve / 60, vp));
          const PermModelParam r = Fit(unit, c, model);
          EXPECT_EQ(r.model, model);
          // Purely relative, and so much tighter than ExpectKtrans at low values: 0.02 must be met
          // within 0.0004 instead of 0.0052.
          EXPECT_NEAR(r.Ktrans, ktrans, 0.02 * ktrans) << "Ktrans";
          EXPECT_NEAR(r.ve / 100, ve, 0.02 * ve) << "ve";
          EXPECT_NEAR(r.vp / 100, vp, 0.02 * vp + 1e-6) << "vp";
          EXPECT_LT(r.chiSq, 1e-3f);
        }
  }
}

} // namespace
