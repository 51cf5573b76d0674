/*
 * Checks the places where sparse matrices meet dense matrices and vectors: conversion, assignment,
 * windows, row and diagonal views, and the in-place product. Sample supplies the same small matrix
 * to the tests, and the expected numbers are read off its dense form. Refusals are checked by
 * creating a RecordingHandler before the failing call and comparing the text that Last returns.
 */
#include "matrixkit/TMatrixDSparse.h"
#include "matrixkit/TVectorD.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

// The bounds are rows 1..2 and columns 0..2, so the dense form is 1 0 2 over 0 3 0.
TMatrixDSparse Sample() {
  int row[] = {1, 1, 2};
  int col[] = {0, 2, 1};
  double data[] = {1.0, 2.0, 3.0};
  return TMatrixDSparse(1, 2, 0, 2, 3, row, col, data);
}

TEST(TMatrixDSparseMixedTest, DenseMatrixFromAndAssignedASparseOne) {
  const TMatrixDSparse s = Sample();
  const TMatrixD d(s);
  EXPECT_EQ(1, d.GetRowLwb());
  EXPECT_EQ(1.0, d(1, 0));
  EXPECT_EQ(0.0, d(1, 1));
  EXPECT_EQ(2.0, d(1, 2));
  EXPECT_EQ(3.0, d(2, 1));

  // The nines show that assignment also writes zeros where s stores nothing.
  const double nines[] = {9, 9, 9, 9, 9, 9};
  TMatrixD e(1, 2, 0, 2, nines);
  e = s;
  EXPECT_EQ(0.0, e(2, 2));
  EXPECT_EQ(3.0, e(2, 1));

  ErrorState state;
  RecordingHandler rec;
  // Columns 1..3 against 0..2: the shape agrees, but differing bounds are enough for a refusal.
  TMatrixD f(1, 2, 1, 3);
  f = s;
  EXPECT_FALSE(f.IsValid());
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixDSparse &|matrices not compatible", rec.Last());
}

TEST(TMatrixDSparseMixedTest, DenseWindowsMoveToAndFromSparseMatrices) {
  ErrorState state;
  RecordingHandler rec;
  const double d[] = {1, 0, 2, 0, 3, 0};
  const TMatrixD dense(2, 3, d);
  TMatrixDSparse target(2, 2);
  // The window keeps the source numbering, so target ends up with columns 1..2.
  dense.GetSub(0, 1, 1, 2, target);
  EXPECT_TRUE(target.IsValid());
  const TMatrixDSparse &ct = target;
  EXPECT_EQ(1, ct.GetColLwb());
  EXPECT_EQ(0.0, ct(0, 1));
  EXPECT_EQ(2.0, ct(0, 2));
  EXPECT_EQ(3.0, ct(1, 1));
  EXPECT_TRUE(rec.Messages().empty()) << rec.Last();

  TMatrixD back(2, 3);
  // Placement follows the given corner, not the bounds of the source: its element (1, 0) lands at
  // (0, 0).
  back.SetSub(0, 0, Sample());
  EXPECT_EQ(1.0, back(0, 0));
  EXPECT_EQ(2.0, back(0, 2));
  EXPECT_EQ(3.0, back(1, 1));
  EXPECT_EQ(0.0, back(1, 2));
}

TEST(TMatrixDSparseMixedTest, VectorsFromSparseViews) {
  const TMatrixDSparse s = Sample();
  TVectorD row(0, 2);
  row = 7.0;
  row = s[1];
  EXPECT_EQ(1.0, row(0));
  EXPECT_EQ(0.0, row(1));
  EXPECT_EQ(2.0, row(2));

  TVectorD diag(2);
  diag = TMatrixDSparseDiag_const(s);
  // Diagonal positions count from 0 whatever the matrix bounds, so these are elements (1, 0) and
  // (2, 1).
  EXPECT_EQ(1.0, diag(0));
  EXPECT_EQ(3.0, diag(1));

  ErrorState state;
  RecordingHandler rec;
  TVectorD shifted(1, 3);
  shifted = s[1];
  EXPECT_FALSE(shifted.IsValid());
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixDSparseRow_const &)|vector and row not compatible",
            rec.Last());
  TVectorD longer(3);
  longer = TMatrixDSparseDiag_const(s);
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixDSparseDiag_const &)|vector and matrix-diagonal not "
            "compatible",
            rec.Last());
}

TEST(TMatrixDSparseMixedTest, VectorTimesSparseInPlace) {
  const TMatrixDSparse s = Sample();
  const double v[] = {1, 2, 3};
  TVectorD x(3, v);
  // The result is s times x: 1*1 + 2*3 = 7 and 3*2 = 6, with the row bounds of s.
  x *= s;
  EXPECT_EQ(1, x.GetLwb());
  EXPECT_EQ(2, x.GetNrows());
  EXPECT_EQ(7.0, x(1));
  EXPECT_EQ(6.0, x(2));

  ErrorState state;
  RecordingHandler rec;
  double storage[3] = {1, 2, 3};
  TVectorD view;
  view.Use(3, storage);
  // The length would go from 3 to 2, which borrowed storage does not allow.
  view *= s;
  EXPECT_FALSE(view.IsValid());
  EXPECT_EQ("2000|0|TLAObject::operator*=(const TMatrixDSparse &)|vector has to be resized but not owner",
            rec.Last());
}

} // namespace
