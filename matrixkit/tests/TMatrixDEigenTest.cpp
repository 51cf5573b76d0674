/*
 * Tests the split of a square matrix into eigenvalues and eigenvectors, using inputs whose
 * spectrum can be worked out by hand and a random matrix checked through A V = V D. Real and
 * imaginary parts come back as two vectors, while GetEigenValues packs them into one matrix.
 * Refused inputs are judged by the message text that the recording handler picked up, so the
 * handler is created before the call under test.
 */
#include "matrixkit/TMatrixDEigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

double MaxAbs(const TMatrixD &m) {
  double d = 0;
  for (int k = 0; k < m.GetNoElements(); ++k)
    d = std::max(d, std::fabs(m.GetMatrixArray()[k]));
  return d;
}

TEST(TMatrixDEigenTest, RotationGivesOneConjugatePair) {
  const double rot[] = {0, -1, 1, 0};
  // The characteristic polynomial is x^2 + 1, so the eigenvalues are +i and -i with zero real
  // part.
  TMatrixDEigen eig(TMatrixD(2, 2, rot));
  EXPECT_NEAR(0.0, eig.GetEigenValuesRe()(0), 1e-15);
  EXPECT_NEAR(0.0, eig.GetEigenValuesRe()(1), 1e-15);
  EXPECT_EQ(1.0, eig.GetEigenValuesIm()(0));
  EXPECT_EQ(-1.0, eig.GetEigenValuesIm()(1));
  TMatrixD d = eig.GetEigenValues();
  // A complex pair fills a 2x2 block, with the positive imaginary part above the diagonal and the
  // negative one below it.
  EXPECT_EQ(1.0, d(0, 1));
  EXPECT_EQ(-1.0, d(1, 0));
}

TEST(TMatrixDEigenTest, RandomMatrixSatisfiesAVEqualsVD) {
  TMatrixD a(8, 8);
  double seed = 17;
  a.Randomize(-1, 1, seed);
  TMatrixDEigen eig(a);
  const TMatrixD &v = eig.GetEigenVectors();
  TMatrixD av(a, TMatrixDBase::kMult, v);
  TMatrixD vd(v, TMatrixDBase::kMult, eig.GetEigenValues());
  EXPECT_LT(MaxAbs(av - vd), 1e-10);
  // Ordered by decreasing modulus, a pair staying together with its positive member first.
  const double *re = eig.GetEigenValuesRe().GetMatrixArray(), *im = eig.GetEigenValuesIm().GetMatrixArray();
  for (int i = 0; i + 1 < 8; ++i) {
    // The 1e-12 slack absorbs rounding between equal moduli, as within a conjugate pair.
    EXPECT_GE(re[i] * re[i] + im[i] * im[i] + 1e-12, re[i + 1] * re[i + 1] + im[i + 1] * im[i + 1]);
    if (im[i] < 0) {
      EXPECT_GT(im[i - 1], 0) << i;
    }
  }
}

TEST(TMatrixDEigenTest, DiagonalZeroAndSmallCases) {
  TMatrixD diag(1, 3, 1, 3);
  diag(1, 1) = 1, diag(2, 2) = -3, diag(3, 3) = 2;
  TMatrixDEigen eig(diag);
  EXPECT_EQ(1, eig.GetEigenValuesRe().GetLwb());
  EXPECT_EQ(1, eig.GetEigenVectors().GetRowLwb());
  EXPECT_EQ(-3.0, eig.GetEigenValuesRe()(1));
  EXPECT_EQ(2.0, eig.GetEigenValuesRe()(2));
  EXPECT_EQ(1.0, eig.GetEigenValuesRe()(3));
  // The value -3 came from row 2 and now sorts first, so column 1 has its unit entry in row 2. An
  // eigenvector's sign is arbitrary, hence the absolute value.
  EXPECT_EQ(1.0, std::fabs(eig.GetEigenVectors()(2, 1)));
  EXPECT_EQ(1.0, std::fabs(eig.GetEigenVectors()(1, 3)));

  TMatrixD one(1, 1);
  one(0, 0) = 5;
  TMatrixDEigen e1(one);
  EXPECT_EQ(5.0, e1.GetEigenValuesRe()(0));
  EXPECT_EQ(1.0, e1.GetEigenVectors()(0, 0));

  TMatrixDEigen ez(TMatrixD(3, 3));
  EXPECT_TRUE(ez.GetEigenValuesRe() == 0.0);
  EXPECT_TRUE(ez.GetEigenVectors().IsUnitMatrix());

  ErrorState state;
  RecordingHandler rec;
  TMatrixDEigen bad(TMatrixD(2, 3));
  EXPECT_EQ("2000|0|TMatrixDEigen(TMatrixD &)|matrix should be square", rec.Last());
  EXPECT_EQ(0, bad.GetEigenValuesRe().GetNrows());
}

TEST(TMatrixDEigenTest, EigenVectorsOfAMatrix) {
  ErrorState state;
  RecordingHandler rec;
  const double sym[] = {2, 1, 1, 2};
  TVectorD values;
  TMatrixD v = TMatrixD(2, 2, sym).EigenVectors(values);
  EXPECT_TRUE(rec.Messages().empty());
  EXPECT_NEAR(3.0, values(0), 1e-14);
  EXPECT_NEAR(1.0, values(1), 1e-14);
  EXPECT_NEAR(std::fabs(v(0, 0)), std::fabs(v(1, 0)), 1e-14);
  const double nonsym[] = {2, 1, 0, 3};
  // The matrix is triangular, so its eigenvalues are the diagonal entries 2 and 3. The message
  // does not stop the call from filling values, larger modulus first.
  TMatrixD(2, 2, nonsym).EigenVectors(values);
  EXPECT_EQ("1000|0|TLAObject::EigenVectors(TVectorD &)|Only real part of eigen-values will be returned",
            rec.Last());
  EXPECT_NEAR(3.0, values(0), 1e-14);
}

} // namespace
