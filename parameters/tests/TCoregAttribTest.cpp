#include "parameters/TCoregAttrib.h"

#include "SettingsTestEnv.h"

#include <gtest/gtest.h>

namespace {

using C = TCoregAttrib;

class TCoregAttribFileTest : public SettingsTest {};

TEST_F(TCoregAttribFileTest, LoadParamsFillsOnlyTheStoredSetUntilReset) {
  put("CoregSettings", "GaussFWHHRL", "5");
  put("CoregSettings", "MaxIter", "65555");
  put("CoregSettings", "ZeroPadFraction", "0.3");
  C c;
  c.LoadParams();
  EXPECT_DOUBLE_EQ(c.GetGaussFWHHRL(), 3.0);
  EXPECT_DOUBLE_EQ(c.fStored.fGaussFWHHRL, 5.0);
  EXPECT_EQ(c.fStored.fMaxIter, 19); // 65555 keeps its low 16 bits
  c.ResetIntraModParams();
  EXPECT_DOUBLE_EQ(c.GetGaussFWHHRL(), 5.0);
  EXPECT_DOUBLE_EQ(c.GetZeroPadFraction(), 0.1);
  c.ResetManualParams();
  EXPECT_DOUBLE_EQ(c.GetZeroPadFraction(), 0.3);

  c.SetMaxIter(25);
  c.SaveParams();
  EXPECT_EQ(value("CoregSettings", "MaxIter"), "25");
  EXPECT_EQ(c.fStored.fMaxIter, 19);
  c.Reset();
  EXPECT_EQ(c.GetMaxIter(), 19);
}

TEST(TCoregAttribTest, ResetGroupsCopyOnlyTheirMembers) {
  C c;
  c.fStored.fInterpolBoxState = C::eExpanded;
  c.fStored.fScaleBoxState = C::eExpanded;
  c.fStored.fVisualBoxState = C::eExpanded;
  c.fStored.fZeroPadFraction = 0.5;
  c.fStored.fMaxIter = 7;
  c.fStored.fDelta = 0.9;
  c.fStored.fAxisSigns[2] = -1;
  c.fStored.fInitState = C::eInitialised;

  c.ResetInterModParams();
  c.ResetBoxes();
  EXPECT_EQ(c.GetInterpolBoxState(), C::eExpanded);
  EXPECT_EQ(c.GetScaleBoxState(), C::eExpanded);
  EXPECT_EQ(c.GetVisualBoxState(), C::eExpanded);
  EXPECT_DOUBLE_EQ(c.GetZeroPadFraction(), 0.1);
  EXPECT_EQ(c.GetMaxIter(), 19);

  c.ResetCommonParams();
  EXPECT_EQ(c.GetMaxIter(), 7);
  EXPECT_EQ(c.GetAxisSigns()[2], -1);
  EXPECT_TRUE(c.IsInitState(C::eInitialised));
  EXPECT_DOUBLE_EQ(c.GetDelta(), 0.7);
  EXPECT_DOUBLE_EQ(c.GetZeroPadFraction(), 0.1);

  c.ResetParams();
  EXPECT_DOUBLE_EQ(c.GetDelta(), 0.9);
  EXPECT_DOUBLE_EQ(c.GetZeroPadFraction(), 0.5);
}

TEST(TCoregAttribTest, StepsStopAtZero) {
  C c;
  c.SetDelta(0.005);
  c.DecrementDelta();
  EXPECT_DOUBLE_EQ(c.GetDelta(), 0.005);
  c.DecrementMaxFlipRotation();
  EXPECT_DOUBLE_EQ(c.GetMaxFlipRotation(), -0.02);
  c.IncrementMaxFlipRot();
  EXPECT_NEAR(c.GetMaxFlipRotation(), -0.01, 1e-12);
  c.SetMaxIter(0);
  c.DecrementMaxIter();
  EXPECT_EQ(c.GetMaxIter(), 0);
  c.SetMaxIter(65535);
  c.IncrementMaxIter();
  EXPECT_EQ(c.GetMaxIter(), 0); // 16-bit arithmetic
  c.DecrementRefScanIndex();
  EXPECT_EQ(c.GetRefScanIndex(), 0);
  c.IncrementRefScanIndex();
  c.IncrementRefScanIndex();
  c.DecrementRefScanIndex();
  EXPECT_EQ(c.GetRefScanIndex(), 1);
  c.IncrementMinShear();
  EXPECT_NEAR(c.GetMinShear(), 0.002, 1e-12);
  c.DecrementTranslationThreshold();
  EXPECT_NEAR(c.GetTranslationThreshold(), 0.01, 1e-12);
  c.DecrementScaleThreshold();
  EXPECT_NEAR(c.GetScaleThreshold(), 0.0, 1e-12);
  c.DecrementRotationThreshold();
  EXPECT_DOUBLE_EQ(c.GetRotationThreshold(), 0.000523598775598299);
  c.IncrementGaussFWHHIS();
  c.DecrementGaussFWHHRL();
  EXPECT_NEAR(c.GetGaussFWHHIS(), 2.01, 1e-12);
  EXPECT_NEAR(c.GetGaussFWHHRL(), 2.99, 1e-12);
}

TEST(TCoregAttribTest, InterpolationMethodFollowsTheState) {
  C c;
  EXPECT_EQ(c.GetInterpolationMethod(), C::eCubic);
  c.SetInterpolationState(C::eIntermediate);
  c.SetIntermInterpolationMethod(C::eFourier);
  EXPECT_EQ(c.GetInterpolationMethod(), C::eFourier);
  c.SetInterpolationState(static_cast<C::EInterpolState>(2));
  try {
    c.GetInterpolationMethod();
    FAIL() << "no exception";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "TCoregAttrib::GetInterpolationMethod():\tUnknown interpolation state:\t2");
  }
}

TEST(TCoregAttribTest, DisplayListsAreBuiltOnceUntilCleanUp) {
  C c;
  plat::TStringList *weights = c.GetWeightStrings();
  EXPECT_EQ(c.GetWeightStrings(), weights);
  EXPECT_EQ(weights->Lines(), (std::vector<std::string>{"Original image", "Smoothed image",
                                                        "Smoothed image in Frequency", "Dynamic variance"}));
  EXPECT_EQ(c.GetInterpolationStrings()->Lines(),
            (std::vector<std::string>{"Linear interpolation", "Cubic interpolation", "Quintic interpolation",
                                      "Heptic interpolation", "Fourier interpolation"}));
  EXPECT_EQ(c.GetRegistrationStrings()->Lines(),
            (std::vector<std::string>{"Rigid body", "Rigid body + scale"}));
  EXPECT_EQ(c.GetScaleStrings()->Lines(), (std::vector<std::string>{"Linear scaling", "Cubic scaling",
                                                                    "Quintic scaling", "Heptic scaling"}));
  c.SetMaxIter(33);
  c.CleanUp();
  EXPECT_FALSE(c.fWeightStrings);
  EXPECT_FALSE(c.fScaleStrings);
  EXPECT_EQ(c.GetMaxIter(), 33);
  EXPECT_EQ(c.GetWeightStrings()->Count(), 4);
}

TEST(TCoregAttribTest, LimitsAndAxisSigns) {
  C c;
  EXPECT_DOUBLE_EQ(c.GetMinIntraInterScaling(), -0.06);
  EXPECT_DOUBLE_EQ(c.GetMaxIntraInterScaling(), 0.02);
  const std::pair<double, double> symmetric[] = {{c.GetMaxMotionCorrTrans(), c.GetMinMotionCorrTrans()},
                                                 {c.GetMaxMotionCorrRot(), c.GetMinMotionCorrRot()},
                                                 {c.GetMaxInterTrans(), c.GetMinInterTrans()},
                                                 {c.GetMaxInterRot(), c.GetMinInterRot()},
                                                 {c.GetMaxIntraInterTrans(), c.GetMinIntraInterTrans()},
                                                 {c.GetMaxIntraInterRot(), c.GetMinIntraInterRot()},
                                                 {c.GetMaxIntraInterShear(), c.GetMinIntraInterShear()}};
  const double maxima[] = {10.0, 10.0, 50.0, 15.0, 4.0, 4.0, 0.1};
  for (int i = 0; i < 7; ++i) {
    EXPECT_DOUBLE_EQ(symmetric[i].first, maxima[i]) << i;
    EXPECT_DOUBLE_EQ(symmetric[i].second, -maxima[i]) << i;
  }

  c.SetAxisSigns(-1, 1, -1);
  EXPECT_EQ(c.GetAxisSigns()[0], -1);
  EXPECT_EQ(c.GetAxisSigns()[2], -1);
  c.SetAxes(C::eAxis2, C::eAxis0, C::eAxis1);
  c.SetAxisSigns(5, 6, 7); // sign of axis 2 first
  EXPECT_EQ(c.GetAxisSigns()[2], 5);
  EXPECT_EQ(c.GetAxisSigns()[0], 6);
  EXPECT_EQ(c.GetAxisSigns()[1], 7);
  // An axis outside 0..2 names no sign and writes nothing.
  c.SetAxes(static_cast<C::EAxis>(7), C::eAxis0, C::eAxis1);
  c.SetAxisSigns(9, 1, 1);
  EXPECT_EQ(c.GetAxisSigns()[2], 5);
}

} // namespace
