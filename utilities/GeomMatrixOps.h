#pragma once
// Products, inverses and vector arithmetic on the small matrices and vectors
// of the geometry types. They report through the matrix library's handler
// with the library's texts, and stand in for the library's own operations
// until it offers them.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

namespace geomops {

// a * b, a new matrix with the default tolerance; incompatible shapes are an
// error and give an invalid matrix.
TMatrixD Mul(const TMatrixD &a, const TMatrixD &b);
// a := a * b, a keeps its tolerance.
void MulAssign(TMatrixD &a, const TMatrixD &b);
// v := m * v, from a copy of v; m must be square with v's size.
void PreMult(TVectorD &v, const TMatrixD &m);

// Closed-form (cofactor) inverse of a 4x4 matrix in place; a determinant of
// exactly 0 is reported as "matrix is singular" and marks m invalid with its
// elements kept. Other sizes go to InvertLU.
TMatrixD &InvertFast(TMatrixD &m, double *det = nullptr);
// Inverse by LU decomposition with partial pivoting; a pivot below the
// matrix's tolerance is reported from "TDecompLU::InvertLU" and marks m invalid.
TMatrixD &InvertLU(TMatrixD &m, double *det = nullptr);

// Divides by the Euclidean length; a zero vector is fatal.
void Normalize(TVectorD &v);
// Elements below the tolerance squared in magnitude become 0.
void Trim(TVectorD &v);
// The dot product; incompatible vectors are an error and give 0.
double Dot(const TVectorD &a, const TVectorD &b);
// a := a + b; incompatible vectors are an error and make a invalid.
void AddTo(TVectorD &a, const TVectorD &b);

} // namespace geomops
