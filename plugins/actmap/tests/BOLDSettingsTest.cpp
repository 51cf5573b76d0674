// Per-window settings and the haemodynamic response function.

#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BoldResponseFunction.h"
#include "plugins/actmap/tests/BoldTestSupport.h"

#include "matrixkit/TVectorD.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/IniFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// Keeps whole masks rather than bit numbers, so the values 1 and 2 checked below are aspects 0 and
// 1.
class AspectRecorder : public Observer {
public:
  void obsUpdate(Observable *, unsigned long long aspects) override { seen.push_back(aspects); }
  std::vector<unsigned long long> seen;
};

using BOLDSettingsTest = BoldTest;

// The key is in the file before the object is made, yet HrfPeak1 starts at 5.4: creating the
// settings does not read the file, only LoadParams does. Repeated calls for one domain return the
// same object.
TEST_F(BOLDSettingsTest, OneObjectPerDomainWithDefaultsUntilLoadParams) {
  FakeSeries a(2, 2, 1, 1), b(2, 2, 1, 1);
  plat::TIniFile(IniSeriesdesk::getFileName()).WriteString("BOLDSettings", "HrfPeak1", "7.5");
  BOLDAttrib *sa = BOLDAttrib::GetInstance(&a);
  EXPECT_EQ(sa, BOLDAttrib::GetInstance(&a));
  EXPECT_NE(sa, BOLDAttrib::GetInstance(&b));
  // Null is a valid key with one object of its own, which code without a window can use.
  BOLDAttrib *none = BOLDAttrib::GetInstance(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none, BOLDAttrib::GetInstance(nullptr));
  EXPECT_DOUBLE_EQ(sa->HrfPeak1, 5.4);
  EXPECT_DOUBLE_EQ(sa->Accuracy, 100.0);
  EXPECT_TRUE(sa->DesignInSecons);
  EXPECT_EQ(sa->SpatialSmoothingDim, "2D");
  EXPECT_EQ(sa->MinDynScans, 25);
  EXPECT_TRUE(sa->VoxelThresholdOn);
  sa->LoadParams();
  EXPECT_DOUBLE_EQ(sa->HrfPeak1, 7.5);
  EXPECT_DOUBLE_EQ(sa->HrfFwhm1, 5.2); // a missing key keeps the field
}

// Both loaders pass over what is missing in the file and leave the fields as they were, so a fresh
// installation works with the defaults.
TEST_F(BOLDSettingsTest, LoadParamsWithoutTheSectionKeepsEveryDefault) {
  BOLDAttrib *s = BOLDAttrib::GetInstance(nullptr);
  s->LoadParams();
  s->LoadFromFile();
  EXPECT_TRUE(s->SliceTimeInterleaved && s->SliceTimeAscending && s->SliceTimeOdd && s->DesignInSecons);
  EXPECT_FALSE(s->TValueThresholdAll);
  EXPECT_EQ(s->SpatialSmoothingDim, "2D");
  EXPECT_DOUBLE_EQ(s->HrfLenSec, 32.0);
  EXPECT_DOUBLE_EQ(s->HrfDip, 0.35);
  EXPECT_TRUE(BOLDAttrib::ViewContrastsInMPR);
}

// Most settings belong to one domain, but ViewContrastsInMPR is static and shared by all of them,
// so saving from any domain writes the same flag.
TEST_F(BOLDSettingsTest, SaveToFileWritesThirteenKeysWithTheSharedFlag) {
  FakeSeries a(2, 2, 1, 1), b(2, 2, 1, 1);
  BOLDAttrib *sa = BOLDAttrib::GetInstance(&a);
  sa->HrfDip = 0.5;
  sa->SpatialSmoothingDim = "3D";
  BOLDAttrib::ViewContrastsInMPR = false;
  sa->SaveToFile();
  plat::TIniFile ini(IniSeriesdesk::getFileName());
  plat::TStringList keys;
  ini.ReadSection("BOLDSettings", &keys);
  const std::vector<std::string> expected{"SliceTimeInterleaved",
                                          "SliceTimeAscending",
                                          "SliceTimeOdd",
                                          "SpatialSmoothingDim",
                                          "HrfLenSec",
                                          "HrfPeak1",
                                          "HrfFwhm1",
                                          "HrfPeak2",
                                          "HrfFwhm2",
                                          "HrfDip",
                                          "TValueThresholdAll",
                                          "DesignInSecons",
                                          "ViewContrastsInMPR"};
  // Compares order as well as names; a key added, dropped or moved in SaveToFile must be changed
  // here too.
  EXPECT_EQ(keys.Lines(), expected);
  EXPECT_EQ(ini.ReadString("BOLDSettings", "SpatialSmoothingDim", ""), "3D");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("BOLDSettings", "HrfDip", 0), 0.5);
  EXPECT_FALSE(ini.ReadBool("BOLDSettings", "ViewContrastsInMPR", true));
  // Domain b never touched the flag itself, yet its save keeps false in the file because it writes
  // the shared value.
  BOLDAttrib::GetInstance(&b)->SaveToFile();
  EXPECT_FALSE(
      plat::TIniFile(IniSeriesdesk::getFileName()).ReadBool("BOLDSettings", "ViewContrastsInMPR", true));
  // Set back to true in memory first, so that the false read afterwards can only have come from
  // the file.
  BOLDAttrib::ViewContrastsInMPR = true;
  BOLDAttrib::GetInstance(&b)->LoadFromFile();
  EXPECT_FALSE(BOLDAttrib::ViewContrastsInMPR);
}

TEST_F(BOLDSettingsTest, CleanUpSelectedKeepsAccuracyAndWidthsCleanUpResetsThem) {
  BOLDAttrib *s = BOLDAttrib::GetInstance(nullptr);
  // Moves every checked field away from its reset value. It runs again before CleanUp because
  // CleanUpSelected has already reset part of them, and a field that is already clean would prove
  // nothing.
  auto dirty = [&] {
    s->GlmOn = s->TemporalOn = s->MotionOn = s->PreProcOn = s->SliceTimeOn = s->SmoothOn = true;
    s->HpWavelength = 50;
    s->Volumes = 90;
    s->RepetitionTime = 2;
    s->VolumeEndOffset = 3;
    s->VolumeStartOffset = 4;
    s->VoxelThresholdOn = false;
    s->MinDynScans = 10;
    s->Accuracy = 50;
    s->FwhmX = s->FwhmY = s->FwhmZ = 3;
    s->FwhmXSet = s->FwhmYSet = s->FwhmZSet = 1;
  };
  dirty();
  s->CleanUpSelected();
  EXPECT_FALSE(s->GlmOn || s->TemporalOn || s->MotionOn || s->PreProcOn || s->SliceTimeOn || s->SmoothOn);
  EXPECT_DOUBLE_EQ(s->HpWavelength, 100000.0);
  // One sum stands for three checks: the fields held 90, 3 and 4 before, together 97.
  EXPECT_EQ(s->Volumes + s->VolumeEndOffset + s->VolumeStartOffset, 0);
  EXPECT_DOUBLE_EQ(s->RepetitionTime, 0.0);
  EXPECT_TRUE(s->VoxelThresholdOn);
  EXPECT_EQ(s->MinDynScans, 25);
  EXPECT_DOUBLE_EQ(s->Accuracy, 50.0);
  // Three widths of 3 add up to 9, so CleanUpSelected left them alone, as it did the accuracy of
  // 50. CleanUp below returns them to 0 and the accuracy to 100.
  EXPECT_DOUBLE_EQ(s->FwhmX + s->FwhmY + s->FwhmZ, 9.0);
  EXPECT_DOUBLE_EQ(s->FwhmXSet, 1.0);
  dirty();
  s->CleanUp();
  EXPECT_FALSE(s->GlmOn);
  EXPECT_DOUBLE_EQ(s->Accuracy, 100.0);
  EXPECT_DOUBLE_EQ(s->FwhmX + s->FwhmY + s->FwhmZ + s->FwhmXSet + s->FwhmYSet + s->FwhmZSet, 0.0);
}

TEST_F(BOLDSettingsTest, GetDesignPathCreatesTheFolder) {
  // Asking for the path also creates the folder. The result ends in a slash, so a file name can be
  // appended directly.
  const std::string path = BOLDAttrib::GetDesignPath();
  EXPECT_EQ(path, filesFolders::getCommonVelmoraneFolder() + "BOLD_Designs/");
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// ---- Response function

double DoubleGamma(double t, double p1, double w1, double p2, double w2, double dip) {
  // Shape and scale come from the peak time p and the width w so that their product is p: for 5.4
  // and 5.2 they are about 5.98 and 0.903, which gives 5.4 again. Each curve therefore has its
  // maximum at its own peak time.
  const double a1 = 8 * std::log(2.0) * p1 * p1 / (w1 * w1), b1 = w1 * w1 / (8 * std::log(2.0) * p1);
  const double a2 = 8 * std::log(2.0) * p2 * p2 / (w2 * w2), b2 = w2 * w2 / (8 * std::log(2.0) * p2);
  // At t = p1 the first term is exactly 1, and at t = 0 both are 0. dip scales the second curve,
  // so 0 leaves a single gamma curve.
  return std::pow(t / p1, a1) * std::exp(-(t - p1) / b1) -
         dip * std::pow(t / p2, a2) * std::exp(-(t - p2) / b2);
}

// The constructor already computes the response. 32 seconds at an accuracy of 100 samples per
// second give 3200 values, so index i stands for i x 0.01 s.
TEST_F(BOLDSettingsTest, DefaultResponseIsTheNormalisedDoubleGamma) {
  BoldResponseFunction hrf(nullptr, nullptr);
  const TVectorD &h = *hrf.GetResponseFunction();
  ASSERT_EQ(h.GetNrows(), 3200);
  // The reference curve is not normalised; its sum is collected here so that the comparison below
  // can divide by it.
  double sum = 0, reference = 0;
  int peak = 0, dip = 0;
  for (int i = 0; i < 3200; ++i) {
    sum += h[i];
    reference += DoubleGamma(i * 0.01, 5.4, 5.2, 10.8, 7.35, 0.35);
    if (h[i] > h[peak])
      peak = i;
    if (h[i] < h[dip])
      dip = i;
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_EQ(h[0], 0.0);
  // 5.24 s, slightly before the 5.4 s of the first curve because the second is already being
  // subtracted. The lowest point at 12.26 s comes after 10.8 s, as the tail of the first curve
  // still lifts the values before it.
  EXPECT_EQ(peak, 524);
  EXPECT_EQ(dip, 1226);
  for (int i = 0; i < 3200; i += 7)
    ASSERT_NEAR(h[i], DoubleGamma(i * 0.01, 5.4, 5.2, 10.8, 7.35, 0.35) / reference, 1e-12) << i;
}

// Setting a parameter only notifies. The curve stays as it was until ComputeResponseFunction(0); a
// call with 1 does not replace it either.
TEST_F(BOLDSettingsTest, DipZeroIsTheSingleGammaAndChangesWaitForTheComputation) {
  BoldResponseFunction hrf(nullptr, nullptr);
  AspectRecorder recorder;
  hrf.attach(&recorder);
  // A copy, not a reference: the pointer leads to the live response, which would change along with
  // the object.
  const TVectorD before = *hrf.GetResponseFunction();
  hrf.SetHrfDip(0.0);
  EXPECT_EQ(recorder.seen, std::vector<unsigned long long>{1});
  EXPECT_EQ((*hrf.GetResponseFunction())[1226], before[1226]);
  hrf.ComputeResponseFunction(1);
  EXPECT_EQ((*hrf.GetResponseFunction())[1226], before[1226]);
  hrf.ComputeResponseFunction(0);
  EXPECT_EQ(recorder.seen.back(), 2u);
  const TVectorD &h = *hrf.GetResponseFunction();
  double reference = 0;
  for (int i = 0; i < 3200; ++i)
    reference += DoubleGamma(i * 0.01, 5.4, 5.2, 10.8, 7.35, 0.0);
  for (int i = 1; i < 3200; i += 13)
    ASSERT_NEAR(h[i], DoubleGamma(i * 0.01, 5.4, 5.2, 10.8, 7.35, 0.0) / reference, 1e-12);
  // With no second curve to subtract, no value may fall below zero.
  for (int i = 0; i < 3200; ++i)
    ASSERT_GE(h[i], 0.0);
  // The recorder was declared after hrf and is destroyed before it, so it must not stay attached.
  hrf.detach(&recorder);
}

// The accuracy is set to 0 only after construction, because the constructor computes a response
// too. The failed computation also discards that earlier response, so a caller that catches the
// exception has to expect null.
TEST_F(BOLDSettingsTest, AccuracyZeroRaisesAndLeavesNoResponse) {
  FakeSeries series(2, 2, 1, 1);
  BoldResponseFunction hrf(nullptr, &series);
  BOLDAttrib::GetInstance(&series)->Accuracy = 0.0;
  try {
    hrf.ComputeResponseFunction(0);
    // Reached only if nothing was thrown; it records the failure and leaves the test.
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(),
              "BOLDAttrib::GetInstance(fWinDomain)->GetAccuracy() : Should be greater than zero. ");
  }
  EXPECT_EQ(hrf.GetResponseFunction(), nullptr);
}

} // namespace
