#pragma once
// Vector arithmetic of the geometry types: they report through the matrix
// library's handler with the library's texts, and stand in for the vector's
// own operations until the library offers them.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

namespace geomops {

// v := m * v, from a copy of v; m must be square with v's size (else an
// error, v unchanged).
void PreMult(TVectorD &v, const TMatrixD &m);

// Divides by the Euclidean length; a zero vector is fatal.
void Normalize(TVectorD &v);
// Elements below the tolerance squared in magnitude become 0.
void Trim(TVectorD &v);
// The dot product; incompatible vectors are an error and give 0.
double Dot(const TVectorD &a, const TVectorD &b);
// a := a + b; incompatible vectors are an error and make a invalid.
void AddTo(TVectorD &a, const TVectorD &b);

} // namespace geomops
