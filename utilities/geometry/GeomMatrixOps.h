#pragma once
// Vector operations of the geometry types by the names the image container
// calls: the matrix library's own, with a shape check before the product of a
// matrix and a vector, which the library leaves to the caller.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

namespace utilities::detail {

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

} // namespace utilities::detail
