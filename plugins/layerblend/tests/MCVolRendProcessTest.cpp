// The signal conversion of the dynamic curve and the processing of the
// target through the DCE module.

#include "platform/rtl/Types.h"
#include "plugins/layerblend/tests/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// ---- Conversion

std::vector<float> Convert(PanelFixture &f, std::list<float> curve, int mode) {
  // The domain double hands out this raw pointer, and the list is a parameter that dies on return,
  // so the pointer is set for the conversion and cleared again before leaving.
  f.domain.r_getMCDynVoxelList = &curve;
  // convertSIR1 gets a bare pointer and no length, so the buffer must hold one float per curve
  // value. The -99 fill makes a slot that was never written show up in the comparison.
  std::vector<float> out(curve.size(), -99.0f);
  f.panel->convertSIR1(out.data(), mode);
  f.domain.r_getMCDynVoxelList = nullptr;
  return out;
}

// Mode 2 subtracts a baseline from each signal value. With fBaselineMax at 2 and display window 4
// the baseline is the mean of images 0 to 2: for 90, 100, 110 that is 100, so 150 becomes 50.
TEST(MCVolRendConversion, SignalDifferenceBaselinePerWindow) {
  PanelFixture f;
  f.panel->fBaselineMax = 2;
  f.domain.r_getActiveDispWin = 4;
  EXPECT_EQ(Convert(f, {100, 100, 100, 150}, 2), (std::vector<float>{0, 0, 0, 50}));
  EXPECT_EQ(Convert(f, {90, 100, 110, 150}, 2), (std::vector<float>{-10, 0, 10, 50}));
  // An MPR window takes the first value alone.
  f.domain.r_getActiveDispWin = 1;
  // The same curve now has baseline 90 instead of 100, which moves every result up by 10.
  EXPECT_EQ(Convert(f, {90, 100, 110, 150}, 2), (std::vector<float>{0, 10, 20, 60}));
  EXPECT_EQ(f.domain.Calls("getMCDynVoxelList").back(), "getMCDynVoxelList(true)");
  // A baseline mean of 0 gives the raw signal.
  for (int mode : {0, 1})
    EXPECT_EQ(Convert(f, {0, 5, 7}, mode), (std::vector<float>{0, 5, 7}));
  // An empty curve writes nothing.
  std::list<float> empty;
  // Set by hand rather than through Convert, because Convert would size its buffer to zero and
  // leave no float in which a stray write could be seen.
  f.domain.r_getMCDynVoxelList = &empty;
  float untouched = 3;
  f.panel->convertSIR1(&untouched, 0);
  EXPECT_EQ(untouched, 3);
}

// One conversion setting with the rate changes expected for the last three curve samples. Mode 0
// is the SPGR model and mode 1 saturation recovery; linear goes to LinearSIR1Conv.
struct ModelCase {
  int mode;
  bool linear;
  double expected[3];
  double tolerance;
};

// The test builds signals from known relaxation rates with its own forward models and checks that
// the panel gets the rate changes back.
TEST(MCVolRendConversion, SpgrAndSaturationRecoveryRecoverTheRateChange) {
  // Times are in milliseconds and rates per second, hence the factors of 1000: a T1 of 1300 gives
  // R10 = 0.769. These constants must agree with the attributes set in the loop below, or forward
  // model and conversion would describe different scans.
  const double pi = 3.1415927, flip = 20 * pi / 180, tr = 30, td = 50, t10 = 1300, r10 = 1000 / t10;
  auto spgr = [&](double r1) {
    const double e = std::exp(-tr * r1 / 1000);
    return 1000 * std::sin(flip) * (1 - e) / (1 - std::cos(flip) * e);
  };
  auto sr = [&](double r1) { return 1000 * (1 - std::exp(-td * r1 / 1000)); };
  // The exact rows return the changes that were put in. The linear rows hold what follows when
  // exp(-x) is taken as 1 - x; for saturation recovery that is R10 * (S / S0 - 1), so a change of
  // 3 reads 0.769 * (171.8 / 37.73 - 1) = 2.73. Their tolerance is half a unit of the fourth
  // decimal to which they are written.
  const ModelCase cases[] = {
      {0, false, {0.5, 1, 3}, 1e-4},
      {0, true, {0.4930, 0.9806, 2.8768}, 5e-5},
      {1, false, {0.5, 1, 3}, 1e-4},
      {1, true, {0.4844, 0.9568, 2.7326}, 5e-5},
  };
  for (const ModelCase &k : cases) {
    PanelFixture f;
    GeneralAttrib &g = *GeneralAttrib::GetInstance();
    g.flipAngle = 20;
    g.TR = 30;
    g.TD = 50;
    f.panel->controls.BaselineT1 = t10;
    f.panel->controls.LinearSIR1Conv = k.linear;
    f.panel->fBaselineMax = 2;
    f.domain.r_getActiveDispWin = 4;
    // The two lambdas have different types, so both are wrapped in std::function to give the
    // conditional one common type.
    auto s = k.mode == 0 ? std::function<double(double)>(spgr) : std::function<double(double)>(sr);
    std::list<float> curve;
    for (double r1 : {r10, r10, r10, r10 + 0.5, r10 + 1, r10 + 3})
      curve.push_back(static_cast<float>(s(r1)));
    const std::vector<float> out = Convert(f, curve, k.mode);
    // Images 0 to 2 were made at R10 and form the baseline, so their rate change has to be zero in
    // both models, exact and linear.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(out[i], 0, 1e-5) << k.mode << k.linear;
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(out[3 + i], k.expected[i], k.tolerance) << k.mode << k.linear << i;
  }
}

// In display window 1 the first value, 100, is the whole baseline, and it fixes the scale of the
// models. The later values are chosen around the largest signal that scale allows.
TEST(MCVolRendConversion, LimitsOfTheTwoModels) {
  PanelFixture f;
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  g.flipAngle = 20;
  g.TR = 30;
  g.TD = 50;
  f.panel->controls.BaselineT1 = 1300;
  f.domain.r_getActiveDispWin = 1;
  const float r10 = 1000.0f / 1300.0f;
  // SPGR is held to -1..200, and a sample the exact model cannot solve stays at R10.
  f.panel->controls.LinearSIR1Conv = true;
  // With exp(-x) taken as 1 - x, a first value of 100 puts the signal ceiling near 355. 377 lies
  // just above it and solves to a rate far over 200, while 10000 solves to a negative rate below
  // the lower limit.
  std::vector<float> out = Convert(f, {100, 377, 1e4f}, 0);
  EXPECT_FLOAT_EQ(out[1], 200);
  EXPECT_FLOAT_EQ(out[2], -1);
  f.panel->controls.LinearSIR1Conv = false;
  // Here the ceiling is about 358.33. 358.29 is just under it and gives a change of about 210, cut
  // to 200. 370 would need the logarithm of a negative number, so its change is 0. For 1e6 the
  // exponential term comes out above 1, which means a negative rate, cut to -1.
  out = Convert(f, {100, 358.29f, 370, 1e6f}, 0);
  EXPECT_FLOAT_EQ(out[1], 200);
  EXPECT_NEAR(out[2], 0, 1e-6);
  EXPECT_FLOAT_EQ(out[3], -1);
  // SR has no limits; a signal past the model's maximum gives -R10.
  out = Convert(f, {100, 2000, 1e5f}, 1);
  EXPECT_GT(out[1], 0);
  EXPECT_FLOAT_EQ(out[2], -r10);
  f.panel->controls.LinearSIR1Conv = true;
  // The linear form gives 0.769 * (400 - 1), about 307, which shows that the SPGR limit of 200 is
  // not applied here.
  out = Convert(f, {100, 40000}, 1);
  EXPECT_GT(out[1], 200);
}

// ---- Processing

// A DICOM series of n dynamics with its scan times, a VOI, and K12 alone asked for.
struct ProcessFixture : PanelFixture {
  // The panel's domain keeps a plain pointer to this member, so it lives in the fixture beside the
  // panel that uses it.
  CookieWinDomain func;
  explicit ProcessFixture(int n = 10) {
    domain.r_getFuncDomain = &func;
    domain.r_getDynScansCount = n;
    domain.r_getVoiIsSet = true;
    std::vector<float> t;
    // Scan times are two seconds apart, 0, 2, 4 and so on, so image i was taken at 2 * i. The
    // marker expectations below rely on this.
    for (int i = 0; i < n; ++i)
      t.push_back(2.0f * i);
    domain.SetTimes(t);
    panel->controls.maxTTPText = "5";
  }
  // The update comes before the click because it sets which controls are enabled, and a map whose
  // box is disabled is not computed even when it is ticked.
  void Process() {
    panel->ProcessActionUpdate();
    panel->ProcessBitBtnClick();
  }
};

// Each case spoils one condition of a fixture that would otherwise process, so the message can be
// tied to that condition. The click must then end before data is derived or a module is run.
TEST(MCVolRendProcess, MessagesThatEndTheClick) {
  struct Case {
    const char *text;
    std::function<void(ProcessFixture &)> setUp;
  };
  const Case cases[] = {
      {"Target analysis is set to lesion mask but no lesion mask is defined.\nSelect VOI target or define "
       "lesion "
       "mask and try again",
       [](ProcessFixture &f) {
         // The scopes are independent flags here, so the old one has to be switched off when the
         // other is switched on.
         f.panel->controls.VoiScope.on = false;
         f.panel->controls.MaskScope.on = true;
       }},
      {"Target analysis is set to VOI but volume of interest not defined.\nPlease define VOI on structural "
       "data "
       "\nbefore proceeding with analysis",
       [](ProcessFixture &f) { f.domain.r_getVoiIsSet = false; }},
      {"Processing of Nifti data requires manual setting of image parameters.\nPlease confirm correct "
       "sequence "
       "parameters under <Image format> tab before processing data",
       [](ProcessFixture &f) { f.panel->fFuncNotDicom = true; }},
      {"No valid link to temporal resolution values found",
       [](ProcessFixture &f) {
         f.domain.times.reset();
         f.domain.r_getFuncDomain = nullptr;
       }},
      {"Too few temporal resolution values found/specified",
       [](ProcessFixture &f) {
         // Three times stand against the ten dynamics of the series.
         f.domain.SetTimes({0, 2, 4});
       }},
      {"Nothing to do!", [](ProcessFixture &f) { f.panel->controls.K12.on = false; }},
  };
  for (const Case &c : cases) {
    // A new fixture per case also resets the shared settings objects, so nothing carries over from
    // the case before.
    ProcessFixture f;
    c.setUp(f);
    f.Process();
    // Comparing the whole list also proves that no second message follows the first.
    EXPECT_EQ(f.messages.texts, std::vector<std::string>{c.text});
    EXPECT_TRUE(f.ktransmap.runs.empty());
    EXPECT_EQ(f.domain.Count("DCEProcess"), 0);
    EXPECT_EQ(f.domain.Count("UpdateDerivedDomans"), 0);
  }
}

TEST(MCVolRendProcess, MarkerLimits) {
  ProcessFixture f(50);
  f.panel->controls.baselineMaxText = "45";
  f.panel->controls.maxTTPText = "48";
  f.Process();
  ASSERT_EQ(f.ktransmap.runs.size(), 1u);
  const PermeabilityAttrib &s = f.ktransmap.runs[0].permeability;
  // The baseline marker asked for is 45, but it is held to 40.
  EXPECT_EQ(s.baselineMax, 40);
  EXPECT_EQ(s.baselineMin, 0);
  EXPECT_TRUE(s.autoTTP);
  EXPECT_EQ(s.fLastImage, 49);
  // The peak time counts from the end of the baseline: image 48 is at 96 s and the capped baseline
  // image 40 at 80 s, which leaves 16 s. With the uncapped 45 it would be 6 s.
  EXPECT_FLOAT_EQ(f.ktransmap.runs[0].mc.maxPeakTime, 96 - 80);
  // The settings carry the domain's own list and not a copy, so that list must stay alive while
  // the module runs.
  EXPECT_EQ(f.ktransmap.runs[0].mc.timePoints, f.domain.times.get());

  // Limits at or below the baseline are replaced by the last image, with a message each.
  ProcessFixture g(10);
  // These flags mark both limits as set by the user, which is why autoTTP is false further down,
  // unlike in the first part.
  g.panel->fMaxTTPSet = g.panel->fLastImgSet = true;
  g.panel->controls.maxTTPText = "2";
  g.panel->controls.LastImgText = "1";
  g.Process();
  EXPECT_EQ(g.messages.texts,
            (std::vector<std::string>{"TTPmax must be greater than baseline max.\nValue ignored",
                                      "Image range must be greater than baseline max.\nValue "
                                      "ignored"}));
  ASSERT_EQ(g.ktransmap.runs.size(), 1u);
  // Ten images are numbered from 0, so the last one is 9.
  EXPECT_EQ(g.ktransmap.runs[0].permeability.ttpMax, 9);
  EXPECT_FALSE(g.ktransmap.runs[0].permeability.autoTTP);
  EXPECT_EQ(g.ktransmap.runs[0].permeability.fLastImage, 9);

  // A time list longer than the series is cut to it.
  ProcessFixture h(4);
  h.domain.SetTimes({0, 1, 2, 3, 4, 5});
  h.panel->controls.maxTTPText = "3";
  h.Process();
  EXPECT_EQ(h.domain.Times().size(), 4u);
}

// Ten times have indexes 0 to 9, so marker 12 has no entry and the list access raises. The update
// stays outside the EXPECT_THROW so that the exception is tied to the click.
TEST(MCVolRendProcess, MarkerBeyondTheTimeListRaisesBeforeAnyModule) {
  ProcessFixture f(10);
  f.panel->controls.maxTTPText = "12";
  f.panel->ProcessActionUpdate();
  EXPECT_THROW(f.panel->ProcessBitBtnClick(), plat::EListError);
  EXPECT_TRUE(f.ktransmap.runs.empty());
  EXPECT_EQ(f.domain.Count("DCEProcess"), 0);
}

// K21 and Ve are ticked on purpose: the Patlak model must drop them through their disabled state,
// and the map count of 2 stands for K12 and Vp.
TEST(MCVolRendProcess, PatlakDisablesK21AndVe) {
  ProcessFixture f;
  f.panel->controls.KinModelIndex = 2;
  f.panel->KinModelComboBoxChange();
  EXPECT_EQ(f.panel->fKinModel, 100);
  f.panel->controls.K21.on = f.panel->controls.Ve.on = f.panel->controls.Vp.on = true;
  f.Process();
  EXPECT_FALSE(f.panel->controls.K21.enabled || f.panel->controls.Ve.enabled);
  ASSERT_EQ(f.ktransmap.runs.size(), 1u);
  const PermeabilityAttrib &s = f.ktransmap.runs[0].permeability;
  EXPECT_FALSE(s.fDoK21map || s.fDoVeMap);
  EXPECT_TRUE(s.fDoK12map && s.fDoVpMap);
  EXPECT_EQ(s.KineticModel, 100);
  EXPECT_EQ(f.ktransmap.runs[0].mc.numDCEMaps, 2);
  // The code table; an index outside it keeps the code.
  const int codes[][2] = {{0, 200}, {1, 150}, {3, 250}, {4, 1000}, {7, 1000}};
  // The order of the pairs matters. Index 7 has no code of its own and expects the 1000 left
  // behind by index 4.
  for (const auto &[index, code] : codes) {
    f.panel->controls.KinModelIndex = index;
    f.panel->KinModelComboBoxChange();
    EXPECT_EQ(f.panel->fKinModel, code);
  }
  f.panel->ProcessActionUpdate();
  EXPECT_TRUE(f.panel->controls.ModelSelection.enabled);
}

// One echo time gives no R2* maps, so the R2 boxes are disabled although two are ticked. With K12
// off as well, nothing is left to compute.
TEST(MCVolRendProcess, SingleEchoAsksR2StarMapsAloneNothingToDo) {
  ProcessFixture f;
  f.domain.te = std::make_unique<std::list<float>>(std::list<float>{30});
  f.panel->controls.K12.on = false;
  f.panel->controls.R2Peak.on = f.panel->controls.R2AUC.on = true;
  f.Process();
  EXPECT_FALSE(f.panel->controls.R2Peak.enabled || f.panel->controls.R2AUC.enabled ||
               f.panel->controls.R2BF.enabled);
  EXPECT_EQ(f.messages.texts, std::vector<std::string>{"Nothing to do!"});
  EXPECT_TRUE(f.ktransmap.runs.empty());
}

// The module works from shared settings that the panel fills anew for each action. The double
// copies them at every run, so the settings of action 2 can still be read after action 3 has
// overwritten them.
TEST(MCVolRendProcess, BothGroupsRunActionTwoThenThree) {
  ProcessFixture f;
  // Two echo times are what enables the R2 boxes.
  f.domain.te = std::make_unique<std::list<float>>(std::list<float>{10, 25});
  MCPanelControls &c = f.panel->controls;
  c.SIConvIndex = 0;
  f.panel->SIConvComboBoxChange();
  c.WashIn.on = true;
  c.R2Peak.on = c.R2BF.on = true;
  // BF and R2BF end up in the same flag, fDoBFmap. With BF off the flag must be false in the first
  // run and true in the second, where it stands for R2BF.
  c.BF.on = false;
  c.RemoveOutl = c.SpatSmooth = c.ExcludeLatePeaks = true;
  c.BaselineT1 = 1450;
  c.PixelWiseDelay = false;
  c.WholeImageScope.on = true;
  c.VoiScope.on = false;
  c.NoiseLevelPos = 77;
  f.Process();
  ASSERT_EQ(f.ktransmap.runs.size(), 2u);
  const auto &[a2, s2, mc2] = f.ktransmap.runs[0];
  EXPECT_EQ(a2, 2u);
  EXPECT_TRUE(s2.fDoK12map && s2.fDoWashInMap);
  EXPECT_FALSE(s2.fDoBFmap || s2.fDoAUCmap || s2.fDoPeakMap || s2.fDoTTPmap || s2.fDoBATmap ||
               s2.fDoErrorMap);
  // Index 0 of the conversion list stands for type 3 in action 2; action 3 runs with type 2
  // whatever was chosen.
  EXPECT_EQ(s2.fSIConvType, 3);
  EXPECT_EQ(s2.KineticModel, 200);
  EXPECT_TRUE(s2.fLinearSIR1Conv);
  EXPECT_TRUE(s2.fRemoveSpikes && s2.doSmooth && s2.fFixedT1Baseline && s2.ShowNoiseLevel);
  EXPECT_FALSE(s2.fSetOutliersToZero || s2.fEstimatePixelWiseDelay);
  EXPECT_EQ(s2.fT1BaselineValue, 1450.0f);
  EXPECT_EQ(s2.NoiseLevel, 0);
  // K12 and WashIn make up one count, R2Peak and R2BF the other. Both totals are already set when
  // the first action runs.
  EXPECT_EQ(mc2.numDCEMaps, 2);
  EXPECT_EQ(mc2.numR2Maps, 2);
  EXPECT_TRUE(mc2.multiEchoR2 && mc2.excludeLatePeaks);
  EXPECT_EQ(mc2.voiAnalysisScope, 2);
  // The noise level is 0 while the modules run and goes back to the slider position, 77,
  // afterwards.
  EXPECT_EQ(f.domain.Calls("setNoiseLevel"),
            (std::vector<std::string>{"setNoiseLevel(0)", "setNoiseLevel(77)"}));

  const auto &[a3, s3, mc3] = f.ktransmap.runs[1];
  EXPECT_EQ(a3, 3u);
  EXPECT_FALSE(s3.fDoK12map || s3.fDoK21map || s3.fDoVeMap || s3.fDoVpMap || s3.fDoWashInMap ||
               s3.fDoWashOutMap);
  EXPECT_TRUE(s3.fDoPeakMap && s3.fDoBFmap);
  EXPECT_FALSE(s3.fDoAUCmap);
  EXPECT_EQ(s3.fSIConvType, 2);
  // Two module runs share one update of the derived domains.
  EXPECT_EQ(f.domain.Count("UpdateDerivedDomans"), 1);
  EXPECT_GT(f.domain.calls.size(), 0u);
}

// An AIF list alone is not enough: it reaches the module only while its own option is selected.
// Until then the pointer in the settings is null.
TEST(MCVolRendProcess, UserAifOnlyAfterSetAsAifAndWhileSelected) {
  ProcessFixture f;
  f.panel->ProcessActionUpdate();
  EXPECT_FALSE(f.panel->controls.UserDefAIF.enabled);
  f.panel->controls.roiSeries = {{0, 1.5}, {2, 2.5}, {4, 8}};
  f.panel->SetAsAIFBitBtnClick();
  ASSERT_TRUE(f.panel->fUserAIF);
  ASSERT_EQ(f.panel->fUserAIF->Samples.size(), 3u);
  // The samples keep the second number of each pair, so {4, 8} gives 8.
  EXPECT_EQ(*f.panel->fUserAIF->Samples[2], 8.0f);
  f.panel->ProcessActionUpdate();
  EXPECT_TRUE(f.panel->controls.UserDefAIF.enabled);

  f.Process();
  ASSERT_EQ(f.ktransmap.runs.size(), 1u);
  EXPECT_EQ(f.ktransmap.runs[0].mc.aif, nullptr);
  f.panel->controls.PopAIF.on = false;
  f.panel->controls.UserDefAIF.on = true;
  f.Process();
  ASSERT_EQ(f.ktransmap.runs.size(), 2u);
  // The module receives the panel's own object, so a later rebuild of the AIF leaves an older copy
  // of these settings with a stale pointer.
  EXPECT_EQ(f.ktransmap.runs[1].mc.aif, f.panel->fUserAIF.get());

  // A second "Set as AIF" of another length rebuilds the list.
  f.panel->controls.roiSeries = {{0, 4}, {1, 5}};
  f.panel->SetAsAIFBitBtnClick();
  EXPECT_EQ(f.panel->fUserAIF->Samples.size(), 2u);
  EXPECT_EQ(*f.panel->fUserAIF->Samples[0], 4.0f);
}

// Deriving the data is skipped when neither the scope nor the mask or VOI has changed since the
// last click. The counts go 1, 1, 2, 2, 3: a repeat adds nothing, while a new scope or a modified
// mask adds one.
TEST(MCVolRendProcess, DataReDerivedOnlyWhenSomethingChanged) {
  ProcessFixture f;
  f.Process();
  EXPECT_EQ(f.domain.Count("DCEProcess"), 1);
  f.Process();
  EXPECT_EQ(f.domain.Count("DCEProcess"), 1);
  f.panel->controls.VoiScope.on = false;
  f.panel->controls.WholeImageScope.on = true;
  f.Process();
  EXPECT_EQ(f.domain.Count("DCEProcess"), 2);
  f.Process();
  EXPECT_EQ(f.domain.Count("DCEProcess"), 2);
  f.domain.r_getIsModifiedMaskVoi = true;
  f.Process();
  EXPECT_EQ(f.domain.Count("DCEProcess"), 3);
  EXPECT_EQ(f.domain.Calls("setIsModifiedMaskVoi").back(), "setIsModifiedMaskVoi(false)");
  EXPECT_FALSE(f.panel->fReprocessData);
}

TEST(MCVolRendProcess, PixelEditingLeftBeforeProcessing) {
  ProcessFixture f;
  f.domain.r_getPixEditOn = true;
  f.domain.r_targetVoiOn = true;
  f.Process();
  // The count covers the whole of Process, update and click together. The checks on front() look
  // at the first call of each kind and leave later ones open.
  EXPECT_EQ(f.domain.Count("setGuiPixEditOff"), 2);
  EXPECT_EQ(f.domain.Calls("setInteractionMode").front(), "setInteractionMode(1, true)");
  EXPECT_EQ(f.domain.Calls("setDisplayLesionMask").front(), "setDisplayLesionMask(false)");
  EXPECT_TRUE(f.panel->controls.lesionSegmSheetEnabled);
}

} // namespace
