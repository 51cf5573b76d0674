#pragma once
// The vector product shared by the sparse matrix's operators.

class TMatrixDSparse;
class TVectorD;

namespace matrixkit::detail {

// v := a * v for the vector products of the sparse matrix; `method` names
// the calling operation in messages.
TVectorD &SparseTimesVector(TVectorD &v, const TMatrixDSparse &a, const char *method);

} // namespace matrixkit::detail
