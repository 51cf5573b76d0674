/*
 * Checks the static parameters of TSegmentationAttrib: their starting values, what the two resets
 * put back, and how the step methods treat their bounds. The parameters are shared by the whole
 * process, so the tests depend on order: the first one needs values that no other test has
 * touched, and the step tests reset before and after they run.
 */
#include "plugins/skullstrip/tests/SkullstripSupport.h"

using A = TSegmentationAttrib;

TEST(SegmentationAttrib, StartsAtTheDefaultsWithAnEmptyFileName) {
  EXPECT_EQ(A::fgBrainMatterThreshold, 0.1);
  EXPECT_EQ(A::fgD1, 7);
  EXPECT_EQ(A::fgD2, 3);
  EXPECT_EQ(A::fgFractionalThreshold, 0.5);
  EXPECT_EQ(A::fgGradientThreshold, 0.0);
  // Compared as floats: the float nearest to 0.02 is not equal to the double 0.02.
  EXPECT_EQ(A::fgLowCumulativeFrac, 0.02f);
  EXPECT_EQ(A::fgUpCumulativeFrac, 0.98f);
  EXPECT_EQ(A::fgNIterations, 1000);
  EXPECT_EQ(A::fgNIntersectionsMax, 4000.0);
  EXPECT_EQ(A::fgNormalUpdateFraction, 0.05);
  EXPECT_EQ(A::fgRMax, 10.0);
  EXPECT_EQ(A::fgRMin, 3.33);
  EXPECT_FALSE(A::fgSaveMesh);
  EXPECT_FALSE(A::fgShow3DMesh);
  EXPECT_FALSE(A::fgUserDefinedCOG);
  EXPECT_FALSE(A::fgUserDefinedRad);
  EXPECT_FALSE(A::GetCOG().has_value());
  // Holds until the first reset, which sets "untitled.off" instead.
  EXPECT_EQ(A::GetMeshFileName(), "");
}

TEST(SegmentationAttrib, ResetsRestoreDefaultsButNotTheUsersCentre) {
  for (auto reset : {&A::ResetBrainExtractionParams, &A::ResetAllParams}) {
    // Set again for each reset, so the second one also starts from changed values.
    A::fgBrainMatterThreshold = 0.4;
    A::fgD1 = 2;
    A::fgUpCumulativeFrac = 0.5f;
    A::fgRMin = 1.0;
    A::fgSaveMesh = true;
    A::SetMeshFileName("/tmp/brain.off");
    A::SetCOG(TVector3D<double>(1, 2, 3));
    A::fgR = 42.0;
    A::fgUserDefinedCOG = true;
    A::fgUserDefinedRad = true;
    reset();
    EXPECT_EQ(A::fgBrainMatterThreshold, 0.1);
    EXPECT_EQ(A::fgD1, 7);
    EXPECT_EQ(A::fgUpCumulativeFrac, 0.98f);
    EXPECT_EQ(A::fgRMin, 3.33);
    EXPECT_FALSE(A::fgSaveMesh);
    EXPECT_EQ(A::GetMeshFileName(), "untitled.off");
    // Stops here if the centre is gone, because the next line reads through it.
    ASSERT_TRUE(A::GetCOG().has_value());
    EXPECT_EQ(A::GetCOG()->z, 3.0);
    EXPECT_EQ(A::fgR, 42.0);
    EXPECT_TRUE(A::fgUserDefinedCOG);
    EXPECT_TRUE(A::fgUserDefinedRad);
  }
}

TEST(SegmentationAttrib, StepsChangeAValueOnlyWhileItsBoundHolds) {
  A::ResetAllParams();
  A::fgRMin = 9.995;
  // The bound is tested before the step and the result is not clamped: 9.995 is below 10, so the
  // step is taken and ends at 10.005. The second call finds 10.005 above 10 and does nothing.
  A::IncrementRMin(0.01);
  EXPECT_DOUBLE_EQ(A::fgRMin, 10.005); // one step beyond fgRMax
  A::IncrementRMin(0.01);
  EXPECT_DOUBLE_EQ(A::fgRMin, 10.005);

  struct Case {
    const char *name;
    // A reference, because an atomic can't be copied and op changes the parameter itself.
    std::atomic<double> &value;
    void (*op)(double);
    double start, expected;
  };
  // The lower bound in the fgRMax rows below: at 3.33 a step down is refused, at 10.0 it is taken.
  A::fgRMin = 3.33;
  const Case cases[] = {
      {"gradient at -1", A::fgGradientThreshold, &A::DecrementGradientThreshold, -1.0, -1.0},
      {"gradient above -1", A::fgGradientThreshold, &A::DecrementGradientThreshold, -0.995, -1.005},
      {"gradient at 1", A::fgGradientThreshold, &A::IncrementGradientThreshold, 1.0, 1.0},
      {"fraction at 0", A::fgFractionalThreshold, &A::DecrementFractionalThreshold, 0.0, 0.0},
      {"fraction below 1", A::fgFractionalThreshold, &A::IncrementFractionalThreshold, 0.995, 1.005},
      {"brain matter at 1", A::fgBrainMatterThreshold, &A::IncrementBrainMatterThreshold, 1.0, 1.0},
      {"brain matter at 0", A::fgBrainMatterThreshold, &A::DecrementBrainMatterThreshold, 0.0, 0.0},
      {"normal update at 1", A::fgNormalUpdateFraction, &A::IncrementNormalUpdateFraction, 1.0, 1.0},
      {"normal update above 0", A::fgNormalUpdateFraction, &A::DecrementNormalUpdateFraction, 0.05, 0.04},
      {"rmax at 20", A::fgRMax, &A::IncrementRMax, 20.0, 20.0},
      {"rmax at rmin", A::fgRMax, &A::DecrementRMax, 3.33, 3.33},
      {"rmax above rmin", A::fgRMax, &A::DecrementRMax, 10.0, 9.99},
      {"rmin at 0", A::fgRMin, &A::DecrementRMin, 0.0, 0.0},
  };
  for (const Case &c : cases) {
    c.value = c.start;
    c.op(0.01);
    // Not an exact comparison, since 0.05 - 0.01 need not round to the double nearest to 0.04.
    EXPECT_NEAR(c.value, c.expected, 1e-12) << c.name;
    // Undoes the step, so an overshoot such as 1.005 does not stay in a parameter.
    c.value = c.start;
  }
  A::ResetAllParams();
}

TEST(SegmentationAttrib, CumulativeFractionsStepInSinglePrecision) {
  A::ResetAllParams();
  A::IncrementLowCumulativeFrac(0.01);
  // The expected sum is worked in float as well; one worked in double could differ in the last
  // bits.
  EXPECT_EQ(A::fgLowCumulativeFrac, 0.02f + 0.01f);
  A::DecrementUpCumulativeFrac(0.01);
  EXPECT_EQ(A::fgUpCumulativeFrac, 0.98f - 0.01f);
  // The bounds are each other.
  A::fgLowCumulativeFrac = 0.5f;
  A::fgUpCumulativeFrac = 0.5f;
  // A step of either would put the low fraction above the upper one, so both calls must leave 0.5.
  A::IncrementLowCumulativeFrac(0.01);
  A::DecrementUpCumulativeFrac(0.01);
  EXPECT_EQ(A::fgLowCumulativeFrac, 0.5f);
  EXPECT_EQ(A::fgUpCumulativeFrac, 0.5f);
  A::fgUpCumulativeFrac = 1.0f;
  A::IncrementUpCumulativeFrac(0.01);
  EXPECT_EQ(A::fgUpCumulativeFrac, 1.0f);
  A::fgLowCumulativeFrac = 0.0f;
  A::DecrementLowCumulativeFrac(0.01);
  EXPECT_EQ(A::fgLowCumulativeFrac, 0.0f);
  A::ResetAllParams();
}
