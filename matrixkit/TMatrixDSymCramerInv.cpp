/*
 * Inverts symmetric matrices of order 2 to 6 in place by closed formulas, on a dense array that
 * holds both triangles row by row. The public entry points hand their matrix and a fixed order to
 * CramerInvert, while the kernels defined here do the arithmetic for double and float elements. A
 * kernel first forms its minors or cofactors, then rejects a zero determinant, and only after that
 * stores results, so a false return leaves the elements as they were. Orders 4 to 6 build larger
 * minors from smaller ones, store the upper half and mirror it; orders 2 and 3 write both halves
 * directly. No state survives a call.
 */
#include "matrixkit/TMatrixDSymCramerInv.h"

#include "matrixkit/TMatrixDSym.h"
#include "matrixkit/detail/SymKernels.h"

#include <cmath>

namespace detail = matrixkit::detail;

namespace {

// Copies element (j, i) above the diagonal onto (i, j) below it. For N = 4, i = 2 and j = 1, a[9]
// takes the value of a[6]. Sources lie above the diagonal and targets below it, so no copy reads
// what an earlier one wrote and the loop order does not matter.
template <int N, class Element> void MirrorUpper(Element *a) {
  // Row 0 has nothing below the diagonal, hence the start at 1. The inner loop stops before j
  // reaches i, which leaves the diagonal alone.
  for (int i = 1; i < N; ++i)
    for (int j = 0; j < i; ++j)
      a[i * N + j] = a[j * N + i];
}

} // namespace

// The closed forms on the element array, shared with the float symmetric
// matrix: every 2x2 minor is formed in the element type and widened to
// double, everything above it is double.
namespace matrixkit::detail {

// Orders 4 to 6 by Laplace expansion: every minor on rows R and columns C is
// expanded along its first row, columns ascending, signs + - + ..., each
// formed once from the minors below it. A minor and its mirror image are the
// same number for a symmetric matrix; only one of them is formed. Names read
// m<order>_<row mask>_<column mask>.

template <class Element> bool CramerInv4(Element *a, double *determ) {
  // Bit k of a mask stands for row or column k, so 0c means 2 and 3, and this is the bottom right
  // 2x2 block. a[14] lies below the diagonal: orders 4 to 6 read both halves of the array, so a
  // caller must fill both with equal values, not just the upper one.
  const double m2_0c_0c = a[10] * a[15] - a[11] * a[14];
  const double m2_0a_0c = a[6] * a[15] - a[7] * a[14];
  const double m2_06_0c = a[6] * a[11] - a[7] * a[10];
  const double m2_0a_0a = a[5] * a[15] - a[7] * a[13];
  const double m2_06_0a = a[5] * a[11] - a[7] * a[9];
  const double m2_06_06 = a[5] * a[10] - a[6] * a[9];
  const double m2_09_0c = a[2] * a[15] - a[3] * a[14];
  const double m2_05_0c = a[2] * a[11] - a[3] * a[10];
  const double m2_09_0a = a[1] * a[15] - a[3] * a[13];
  const double m2_05_0a = a[1] * a[11] - a[3] * a[9];
  // Rows 1 and 2 against columns 0 and 3. The smaller mask is written first, as the row mask, so a
  // minor on rows 0 and 3 and columns 1 and 2 is also found under this name.
  const double m2_06_09 = a[4] * a[11] - a[7] * a[8];
  const double m2_05_06 = a[1] * a[10] - a[2] * a[9];
  const double m2_03_0a = a[1] * a[7] - a[3] * a[5];
  const double m2_03_06 = a[1] * a[6] - a[2] * a[5];
  // The lowest bit of the row mask gives the expansion row; the other bits are the rows of the
  // smaller minors. Here 0e is rows 1 to 3, so the factors come from row 1 and the minors lie on
  // rows 2 and 3. Taking column 2 out of 0e leaves 0a, the column mask that belongs to a[6].
  const double m3_0e_0e = a[5] * m2_0c_0c - a[6] * m2_0a_0c + a[7] * m2_06_0c;
  const double m3_0d_0e = a[1] * m2_0c_0c - a[2] * m2_0a_0c + a[3] * m2_06_0c;
  const double m3_0b_0e = a[1] * m2_0a_0c - a[2] * m2_0a_0a + a[3] * m2_06_0a;
  const double m3_07_0e = a[1] * m2_06_0c - a[2] * m2_06_0a + a[3] * m2_06_06;
  const double m3_0d_0d = a[0] * m2_0c_0c - a[2] * m2_09_0c + a[3] * m2_05_0c;
  const double m3_0b_0d = a[0] * m2_0a_0c - a[2] * m2_09_0a + a[3] * m2_05_0a;
  // The columns are 0, 2 and 3. The last term needs rows 1 and 2 on columns 0 and 2, which is 06
  // by 05, and m2_05_06 supplies it. Exchanging the two masks transposes the block, which changes
  // neither its value nor its sign.
  const double m3_07_0d = a[0] * m2_06_0c - a[2] * m2_06_09 + a[3] * m2_05_06;
  const double m3_0b_0b = a[0] * m2_0a_0a - a[1] * m2_09_0a + a[3] * m2_03_0a;
  const double m3_07_0b = a[0] * m2_06_0a - a[1] * m2_06_09 + a[3] * m2_03_06;
  const double m3_07_07 = a[0] * m2_06_06 - a[1] * m2_05_06 + a[2] * m2_03_06;
  // Expansion along row 0. Its four minors are the same ones that become the first row of the
  // inverse, so the determinant needs no minors of its own.
  const double det = a[0] * m3_0e_0e - a[1] * m3_0d_0e + a[2] * m3_0b_0e - a[3] * m3_07_0e;
  // The determinant is optional, and a null pointer skips it. It is stored ahead of the zero test,
  // so a caller that asked for it receives the zero together with the false return.
  if (determ)
    *determ = det;
  // The comparison is exact. There is no tolerance, so a nearly singular matrix with a tiny
  // nonzero determinant is still inverted, and judging the quality of the result is left to the
  // caller.
  if (det == 0.0)
    return false;
  // Inverse element (i, j) is the minor without row i and column j, divided by the determinant and
  // negated when i + j is odd; r and mr carry the two signs. With 2, 1, 1, 1 as the upper left
  // block and ones on the rest of the diagonal, det is 2 * 1 - 1 * 1 = 1 and a[1] becomes 1 * -1 =
  // -1.
  const double r = 1.0 / det, mr = -r;
  // All minors are formed; the inverse may overwrite the elements.
  a[0] = m3_0e_0e * r;
  a[1] = m3_0d_0e * mr;
  a[2] = m3_0b_0e * r;
  a[3] = m3_07_0e * mr;
  a[5] = m3_0d_0d * r;
  // Element (1, 2): striking row 1 from 0f leaves 0d and striking column 2 leaves 0b. The sum 1 +
  // 2 is odd, so the factor is mr.
  a[6] = m3_0b_0d * mr;
  a[7] = m3_07_0d * r;
  a[10] = m3_0b_0b * r;
  a[11] = m3_07_0b * mr;
  a[15] = m3_07_07 * r;
  // The stores above touch only the diagonal and the upper half, so the lower half still holds the
  // input at this point. Returning without this step would leave a mix of matrix and inverse.
  MirrorUpper<4>(a);
  return true;
}

template <class Element> bool CramerInv5(Element *a, double *determ) {
  // With five rows, element (i, j) is a[5 * i + j] and a mask has five bits, 18 being rows 3 and
  // 4. The same mask in another order's kernel names the same rows but different array indices, so
  // lines cannot be copied between kernels unchanged.
  const double m2_18_18 = a[18] * a[24] - a[19] * a[23];
  const double m2_14_18 = a[13] * a[24] - a[14] * a[23];
  const double m2_0c_18 = a[13] * a[19] - a[14] * a[18];
  const double m2_14_14 = a[12] * a[24] - a[14] * a[22];
  const double m2_0c_14 = a[12] * a[19] - a[14] * a[17];
  const double m2_0c_0c = a[12] * a[18] - a[13] * a[17];
  const double m2_12_18 = a[8] * a[24] - a[9] * a[23];
  const double m2_0a_18 = a[8] * a[19] - a[9] * a[18];
  const double m2_12_14 = a[7] * a[24] - a[9] * a[22];
  const double m2_0a_14 = a[7] * a[19] - a[9] * a[17];
  const double m2_0c_12 = a[11] * a[19] - a[14] * a[16];
  const double m2_0a_0c = a[7] * a[18] - a[8] * a[17];
  const double m2_06_14 = a[7] * a[14] - a[9] * a[12];
  const double m2_06_0c = a[7] * a[13] - a[8] * a[12];
  const double m2_11_14 = a[2] * a[24] - a[4] * a[22];
  const double m2_09_14 = a[2] * a[19] - a[4] * a[17];
  // Rows 2 and 3 against columns 0 and 4. Both a[10] and a[15] come from column 0 below the
  // diagonal, another place where the lower half of the input is read.
  const double m2_0c_11 = a[10] * a[19] - a[14] * a[15];
  const double m2_09_0c = a[2] * a[18] - a[3] * a[17];
  const double m2_05_0c = a[2] * a[13] - a[3] * a[12];
  const double m2_12_12 = a[6] * a[24] - a[9] * a[21];
  const double m2_0a_12 = a[6] * a[19] - a[9] * a[16];
  const double m2_0a_0a = a[6] * a[18] - a[8] * a[16];
  const double m2_06_12 = a[6] * a[14] - a[9] * a[11];
  const double m2_06_0a = a[6] * a[13] - a[8] * a[11];
  const double m2_03_0c = a[2] * a[8] - a[3] * a[7];
  const double m2_06_06 = a[6] * a[12] - a[7] * a[11];
  // These lines need the complete 2x2 block above. Results are shared between larger minors: this
  // one enters m4_1e_1e, m4_1d_1e and m4_1d_1d, so a mistake in one line spreads to several
  // elements of the inverse.
  const double m3_1c_1c = a[12] * m2_18_18 - a[13] * m2_14_18 + a[14] * m2_0c_18;
  const double m3_1a_1c = a[7] * m2_18_18 - a[8] * m2_14_18 + a[9] * m2_0c_18;
  const double m3_16_1c = a[7] * m2_14_18 - a[8] * m2_14_14 + a[9] * m2_0c_14;
  const double m3_0e_1c = a[7] * m2_0c_18 - a[8] * m2_0c_14 + a[9] * m2_0c_0c;
  const double m3_1a_1a = a[6] * m2_18_18 - a[8] * m2_12_18 + a[9] * m2_0a_18;
  const double m3_16_1a = a[6] * m2_14_18 - a[8] * m2_12_14 + a[9] * m2_0a_14;
  const double m3_0e_1a = a[6] * m2_0c_18 - a[8] * m2_0c_12 + a[9] * m2_0a_0c;
  const double m3_16_16 = a[6] * m2_14_14 - a[7] * m2_12_14 + a[9] * m2_06_14;
  const double m3_0e_16 = a[6] * m2_0c_14 - a[7] * m2_0c_12 + a[9] * m2_06_0c;
  const double m3_0e_0e = a[6] * m2_0c_0c - a[7] * m2_0a_0c + a[8] * m2_06_0c;
  const double m3_19_1c = a[2] * m2_18_18 - a[3] * m2_14_18 + a[4] * m2_0c_18;
  const double m3_15_1c = a[2] * m2_14_18 - a[3] * m2_14_14 + a[4] * m2_0c_14;
  const double m3_0d_1c = a[2] * m2_0c_18 - a[3] * m2_0c_14 + a[4] * m2_0c_0c;
  const double m3_19_1a = a[1] * m2_18_18 - a[3] * m2_12_18 + a[4] * m2_0a_18;
  const double m3_15_1a = a[1] * m2_14_18 - a[3] * m2_12_14 + a[4] * m2_0a_14;
  const double m3_0d_1a = a[1] * m2_0c_18 - a[3] * m2_0c_12 + a[4] * m2_0a_0c;
  // Rows 1, 2 and 4 on columns 0, 3 and 4. Row 1 supplies a[5], a[8] and a[9], and rows 2 and 4
  // remain, mask 14. The middle term wants 14 by 11 and takes its mirror image m2_11_14.
  const double m3_16_19 = a[5] * m2_14_18 - a[8] * m2_11_14 + a[9] * m2_09_14;
  const double m3_15_16 = a[1] * m2_14_14 - a[2] * m2_12_14 + a[4] * m2_06_14;
  const double m3_0d_16 = a[1] * m2_0c_14 - a[2] * m2_0c_12 + a[4] * m2_06_0c;
  const double m3_0e_19 = a[5] * m2_0c_18 - a[8] * m2_0c_11 + a[9] * m2_09_0c;
  const double m3_0e_15 = a[5] * m2_0c_14 - a[7] * m2_0c_11 + a[9] * m2_05_0c;
  const double m3_0d_0e = a[1] * m2_0c_0c - a[2] * m2_0a_0c + a[3] * m2_06_0c;
  const double m3_13_1a = a[1] * m2_12_18 - a[3] * m2_12_12 + a[4] * m2_0a_12;
  const double m3_0b_1a = a[1] * m2_0a_18 - a[3] * m2_0a_12 + a[4] * m2_0a_0a;
  const double m3_13_16 = a[1] * m2_12_14 - a[2] * m2_12_12 + a[4] * m2_06_12;
  const double m3_0b_16 = a[1] * m2_0a_14 - a[2] * m2_0a_12 + a[4] * m2_06_0a;
  const double m3_0e_13 = a[5] * m2_0c_12 - a[6] * m2_0c_11 + a[9] * m2_03_0c;
  const double m3_0b_0e = a[1] * m2_0a_0c - a[2] * m2_0a_0a + a[3] * m2_06_0a;
  const double m3_07_16 = a[1] * m2_06_14 - a[2] * m2_06_12 + a[4] * m2_06_06;
  const double m3_07_0e = a[1] * m2_06_0c - a[2] * m2_06_0a + a[3] * m2_06_06;
  // The fifteen 4x4 minors match the fifteen elements on and above the diagonal. The bit missing
  // from a mask names the struck row or column: 1e lacks 0, 1d lacks 1, 1b lacks 2, 17 lacks 3 and
  // 0f lacks 4.
  const double m4_1e_1e = a[6] * m3_1c_1c - a[7] * m3_1a_1c + a[8] * m3_16_1c - a[9] * m3_0e_1c;
  const double m4_1d_1e = a[1] * m3_1c_1c - a[2] * m3_1a_1c + a[3] * m3_16_1c - a[4] * m3_0e_1c;
  const double m4_1b_1e = a[1] * m3_1a_1c - a[2] * m3_1a_1a + a[3] * m3_16_1a - a[4] * m3_0e_1a;
  const double m4_17_1e = a[1] * m3_16_1c - a[2] * m3_16_1a + a[3] * m3_16_16 - a[4] * m3_0e_16;
  const double m4_0f_1e = a[1] * m3_0e_1c - a[2] * m3_0e_1a + a[3] * m3_0e_16 - a[4] * m3_0e_0e;
  const double m4_1d_1d = a[0] * m3_1c_1c - a[2] * m3_19_1c + a[3] * m3_15_1c - a[4] * m3_0d_1c;
  const double m4_1b_1d = a[0] * m3_1a_1c - a[2] * m3_19_1a + a[3] * m3_15_1a - a[4] * m3_0d_1a;
  const double m4_17_1d = a[0] * m3_16_1c - a[2] * m3_16_19 + a[3] * m3_15_16 - a[4] * m3_0d_16;
  const double m4_0f_1d = a[0] * m3_0e_1c - a[2] * m3_0e_19 + a[3] * m3_0e_15 - a[4] * m3_0d_0e;
  const double m4_1b_1b = a[0] * m3_1a_1a - a[1] * m3_19_1a + a[3] * m3_13_1a - a[4] * m3_0b_1a;
  const double m4_17_1b = a[0] * m3_16_1a - a[1] * m3_16_19 + a[3] * m3_13_16 - a[4] * m3_0b_16;
  // Signs follow the position within the minor, not the column number of the full matrix. The
  // columns here are 0, 1, 3 and 4, so a[3] is the third factor and takes a plus although its
  // column is odd.
  const double m4_0f_1b = a[0] * m3_0e_1a - a[1] * m3_0e_19 + a[3] * m3_0e_13 - a[4] * m3_0b_0e;
  const double m4_17_17 = a[0] * m3_16_16 - a[1] * m3_15_16 + a[2] * m3_13_16 - a[4] * m3_07_16;
  const double m4_0f_17 = a[0] * m3_0e_16 - a[1] * m3_0e_15 + a[2] * m3_0e_13 - a[4] * m3_07_0e;
  const double m4_0f_0f = a[0] * m3_0e_0e - a[1] * m3_0d_0e + a[2] * m3_0b_0e - a[3] * m3_07_0e;
  // For a diagonal matrix 2, 1, 1, 1, 4 only the first term is nonzero: m4_1e_1e is 4 and det is
  // 8. The stores below then give a[0] = 4 / 8 = 0.5 and a[24] = 2 / 8 = 0.25.
  const double det = a[0] * m4_1e_1e - a[1] * m4_1d_1e + a[2] * m4_1b_1e - a[3] * m4_17_1e + a[4] * m4_0f_1e;
  if (determ)
    *determ = det;
  // Nothing has been written to the array so far, so on this return the caller still holds the
  // original matrix and can try another method.
  if (det == 0.0)
    return false;
  const double r = 1.0 / det, mr = -r;
  // All minors are formed; the inverse may overwrite the elements.
  a[0] = m4_1e_1e * r;
  a[1] = m4_1d_1e * mr;
  a[2] = m4_1b_1e * r;
  a[3] = m4_17_1e * mr;
  a[4] = m4_0f_1e * r;
  // The index jumps from 4 to 6 because a[5] is element (1, 0), below the diagonal. Each further
  // row skips one more element in the same way, and MirrorUpper fills the gaps.
  a[6] = m4_1d_1d * r;
  a[7] = m4_1b_1d * mr;
  a[8] = m4_17_1d * r;
  a[9] = m4_0f_1d * mr;
  a[12] = m4_1b_1b * r;
  a[13] = m4_17_1b * mr;
  // Element (2, 4): without row 2 the mask is 1b, without column 4 it is 0f, and 2 + 4 is even, so
  // the sign is plus.
  a[14] = m4_0f_1b * r;
  a[18] = m4_17_17 * r;
  a[19] = m4_0f_17 * mr;
  a[24] = m4_0f_0f * r;
  MirrorUpper<5>(a);
  return true;
}

template <class Element> bool CramerInv6(Element *a, double *determ) {
  // Element (i, j) is a[6 * i + j] and 30 is rows 4 and 5. Four levels follow, from 2x2 to 5x5
  // minors. A level reads only the array and the level just before it, so the blocks must keep
  // this order.
  const double m2_30_30 = a[28] * a[35] - a[29] * a[34];
  const double m2_28_30 = a[22] * a[35] - a[23] * a[34];
  const double m2_18_30 = a[22] * a[29] - a[23] * a[28];
  const double m2_28_28 = a[21] * a[35] - a[23] * a[33];
  const double m2_18_28 = a[21] * a[29] - a[23] * a[27];
  const double m2_18_18 = a[21] * a[28] - a[22] * a[27];
  const double m2_24_30 = a[16] * a[35] - a[17] * a[34];
  const double m2_14_30 = a[16] * a[29] - a[17] * a[28];
  const double m2_24_28 = a[15] * a[35] - a[17] * a[33];
  const double m2_14_28 = a[15] * a[29] - a[17] * a[27];
  const double m2_18_24 = a[20] * a[29] - a[23] * a[26];
  const double m2_14_18 = a[15] * a[28] - a[16] * a[27];
  const double m2_0c_28 = a[15] * a[23] - a[17] * a[21];
  const double m2_0c_18 = a[15] * a[22] - a[16] * a[21];
  const double m2_22_28 = a[9] * a[35] - a[11] * a[33];
  const double m2_12_28 = a[9] * a[29] - a[11] * a[27];
  const double m2_18_22 = a[19] * a[29] - a[23] * a[25];
  const double m2_12_18 = a[9] * a[28] - a[10] * a[27];
  const double m2_0a_18 = a[9] * a[22] - a[10] * a[21];
  const double m2_24_24 = a[14] * a[35] - a[17] * a[32];
  const double m2_14_24 = a[14] * a[29] - a[17] * a[26];
  const double m2_14_14 = a[14] * a[28] - a[16] * a[26];
  const double m2_0c_24 = a[14] * a[23] - a[17] * a[20];
  const double m2_0c_14 = a[14] * a[22] - a[16] * a[20];
  const double m2_06_18 = a[9] * a[16] - a[10] * a[15];
  const double m2_0c_0c = a[14] * a[21] - a[15] * a[20];
  const double m2_21_28 = a[3] * a[35] - a[5] * a[33];
  const double m2_11_28 = a[3] * a[29] - a[5] * a[27];
  // Rows 3 and 4 against columns 0 and 5, that is a[18], a[23], a[24] and a[29]. Column 0 enters
  // through the lower half here, as a[18] and a[24].
  const double m2_18_21 = a[18] * a[29] - a[23] * a[24];
  const double m2_11_18 = a[3] * a[28] - a[4] * a[27];
  const double m2_09_18 = a[3] * a[22] - a[4] * a[21];
  const double m2_05_18 = a[3] * a[16] - a[4] * a[15];
  const double m2_22_30 = a[10] * a[35] - a[11] * a[34];
  const double m2_12_30 = a[10] * a[29] - a[11] * a[28];
  const double m2_0a_28 = a[9] * a[23] - a[11] * a[21];
  const double m2_22_24 = a[8] * a[35] - a[11] * a[32];
  const double m2_12_24 = a[8] * a[29] - a[11] * a[26];
  const double m2_14_22 = a[13] * a[29] - a[17] * a[25];
  const double m2_12_14 = a[8] * a[28] - a[10] * a[26];
  const double m2_0a_24 = a[8] * a[23] - a[11] * a[20];
  const double m2_0a_14 = a[8] * a[22] - a[10] * a[20];
  const double m2_0c_22 = a[13] * a[23] - a[17] * a[19];
  const double m2_0c_12 = a[13] * a[22] - a[16] * a[19];
  const double m2_0a_0c = a[8] * a[21] - a[9] * a[20];
  const double m2_03_18 = a[3] * a[10] - a[4] * a[9];
  const double m2_06_24 = a[8] * a[17] - a[11] * a[14];
  const double m2_06_14 = a[8] * a[16] - a[10] * a[14];
  const double m2_06_0c = a[8] * a[15] - a[9] * a[14];
  // From this level on an array element is multiplied by a double, so float input is also carried
  // in double. Rounding already done in the float 2x2 products stays in the result, so moving the
  // point of widening would change the float results.
  const double m3_38_38 = a[21] * m2_30_30 - a[22] * m2_28_30 + a[23] * m2_18_30;
  const double m3_34_38 = a[15] * m2_30_30 - a[16] * m2_28_30 + a[17] * m2_18_30;
  const double m3_2c_38 = a[15] * m2_28_30 - a[16] * m2_28_28 + a[17] * m2_18_28;
  const double m3_1c_38 = a[15] * m2_18_30 - a[16] * m2_18_28 + a[17] * m2_18_18;
  const double m3_34_34 = a[14] * m2_30_30 - a[16] * m2_24_30 + a[17] * m2_14_30;
  const double m3_2c_34 = a[14] * m2_28_30 - a[16] * m2_24_28 + a[17] * m2_14_28;
  const double m3_1c_34 = a[14] * m2_18_30 - a[16] * m2_18_24 + a[17] * m2_14_18;
  const double m3_2c_2c = a[14] * m2_28_28 - a[15] * m2_24_28 + a[17] * m2_0c_28;
  const double m3_1c_2c = a[14] * m2_18_28 - a[15] * m2_18_24 + a[17] * m2_0c_18;
  const double m3_1c_1c = a[14] * m2_18_18 - a[15] * m2_14_18 + a[16] * m2_0c_18;
  const double m3_32_38 = a[9] * m2_30_30 - a[10] * m2_28_30 + a[11] * m2_18_30;
  const double m3_2a_38 = a[9] * m2_28_30 - a[10] * m2_28_28 + a[11] * m2_18_28;
  const double m3_1a_38 = a[9] * m2_18_30 - a[10] * m2_18_28 + a[11] * m2_18_18;
  const double m3_32_34 = a[8] * m2_30_30 - a[10] * m2_24_30 + a[11] * m2_14_30;
  const double m3_2a_34 = a[8] * m2_28_30 - a[10] * m2_24_28 + a[11] * m2_14_28;
  const double m3_1a_34 = a[8] * m2_18_30 - a[10] * m2_18_24 + a[11] * m2_14_18;
  const double m3_2c_32 = a[13] * m2_28_30 - a[16] * m2_22_28 + a[17] * m2_12_28;
  const double m3_2a_2c = a[8] * m2_28_28 - a[9] * m2_24_28 + a[11] * m2_0c_28;
  const double m3_1a_2c = a[8] * m2_18_28 - a[9] * m2_18_24 + a[11] * m2_0c_18;
  const double m3_1c_32 = a[13] * m2_18_30 - a[16] * m2_18_22 + a[17] * m2_12_18;
  const double m3_1c_2a = a[13] * m2_18_28 - a[15] * m2_18_22 + a[17] * m2_0a_18;
  const double m3_1a_1c = a[8] * m2_18_18 - a[9] * m2_14_18 + a[10] * m2_0c_18;
  const double m3_26_34 = a[8] * m2_24_30 - a[10] * m2_24_24 + a[11] * m2_14_24;
  const double m3_16_34 = a[8] * m2_14_30 - a[10] * m2_14_24 + a[11] * m2_14_14;
  const double m3_26_2c = a[8] * m2_24_28 - a[9] * m2_24_24 + a[11] * m2_0c_24;
  const double m3_16_2c = a[8] * m2_14_28 - a[9] * m2_14_24 + a[11] * m2_0c_14;
  // Row 2 of the array starts at a[12], so columns 1, 2 and 5 are a[13], a[14] and a[17]. What
  // remains is rows 3 and 4, mask 18, paired in turn with 24, 22 and 06; the last pair is stored
  // as m2_06_18.
  const double m3_1c_26 = a[13] * m2_18_24 - a[14] * m2_18_22 + a[17] * m2_06_18;
  const double m3_16_1c = a[8] * m2_14_18 - a[9] * m2_14_14 + a[10] * m2_0c_14;
  const double m3_0e_2c = a[8] * m2_0c_28 - a[9] * m2_0c_24 + a[11] * m2_0c_0c;
  const double m3_0e_1c = a[8] * m2_0c_18 - a[9] * m2_0c_14 + a[10] * m2_0c_0c;
  const double m3_31_34 = a[2] * m2_30_30 - a[4] * m2_24_30 + a[5] * m2_14_30;
  const double m3_29_34 = a[2] * m2_28_30 - a[4] * m2_24_28 + a[5] * m2_14_28;
  const double m3_19_34 = a[2] * m2_18_30 - a[4] * m2_18_24 + a[5] * m2_14_18;
  const double m3_2c_31 = a[12] * m2_28_30 - a[16] * m2_21_28 + a[17] * m2_11_28;
  const double m3_29_2c = a[2] * m2_28_28 - a[3] * m2_24_28 + a[5] * m2_0c_28;
  const double m3_19_2c = a[2] * m2_18_28 - a[3] * m2_18_24 + a[5] * m2_0c_18;
  const double m3_25_2c = a[2] * m2_24_28 - a[3] * m2_24_24 + a[5] * m2_0c_24;
  const double m3_15_2c = a[2] * m2_14_28 - a[3] * m2_14_24 + a[5] * m2_0c_14;
  const double m3_1c_31 = a[12] * m2_18_30 - a[16] * m2_18_21 + a[17] * m2_11_18;
  const double m3_1c_29 = a[12] * m2_18_28 - a[15] * m2_18_21 + a[17] * m2_09_18;
  const double m3_19_1c = a[2] * m2_18_18 - a[3] * m2_14_18 + a[4] * m2_0c_18;
  const double m3_1c_25 = a[12] * m2_18_24 - a[14] * m2_18_21 + a[17] * m2_05_18;
  const double m3_15_1c = a[2] * m2_14_18 - a[3] * m2_14_14 + a[4] * m2_0c_14;
  const double m3_0d_1c = a[2] * m2_0c_18 - a[3] * m2_0c_14 + a[4] * m2_0c_0c;
  const double m3_32_32 = a[7] * m2_30_30 - a[10] * m2_22_30 + a[11] * m2_12_30;
  const double m3_2a_32 = a[7] * m2_28_30 - a[10] * m2_22_28 + a[11] * m2_12_28;
  const double m3_1a_32 = a[7] * m2_18_30 - a[10] * m2_18_22 + a[11] * m2_12_18;
  const double m3_2a_2a = a[7] * m2_28_28 - a[9] * m2_22_28 + a[11] * m2_0a_28;
  const double m3_1a_2a = a[7] * m2_18_28 - a[9] * m2_18_22 + a[11] * m2_0a_18;
  const double m3_1a_1a = a[7] * m2_18_18 - a[9] * m2_12_18 + a[10] * m2_0a_18;
  const double m3_26_32 = a[7] * m2_24_30 - a[10] * m2_22_24 + a[11] * m2_12_24;
  const double m3_16_32 = a[7] * m2_14_30 - a[10] * m2_14_22 + a[11] * m2_12_14;
  const double m3_26_2a = a[7] * m2_24_28 - a[9] * m2_22_24 + a[11] * m2_0a_24;
  const double m3_16_2a = a[7] * m2_14_28 - a[9] * m2_14_22 + a[11] * m2_0a_14;
  const double m3_1a_26 = a[7] * m2_18_24 - a[8] * m2_18_22 + a[11] * m2_06_18;
  const double m3_16_1a = a[7] * m2_14_18 - a[9] * m2_12_14 + a[10] * m2_0a_14;
  const double m3_23_2c = a[2] * m2_22_28 - a[3] * m2_22_24 + a[5] * m2_0c_22;
  const double m3_13_2c = a[2] * m2_12_28 - a[3] * m2_12_24 + a[5] * m2_0c_12;
  const double m3_0e_2a = a[7] * m2_0c_28 - a[9] * m2_0c_22 + a[11] * m2_0a_0c;
  const double m3_0e_1a = a[7] * m2_0c_18 - a[9] * m2_0c_12 + a[10] * m2_0a_0c;
  const double m3_1c_23 = a[12] * m2_18_22 - a[13] * m2_18_21 + a[17] * m2_03_18;
  const double m3_13_1c = a[2] * m2_12_18 - a[3] * m2_12_14 + a[4] * m2_0c_12;
  const double m3_0b_1c = a[2] * m2_0a_18 - a[3] * m2_0a_14 + a[4] * m2_0a_0c;
  const double m3_26_26 = a[7] * m2_24_24 - a[8] * m2_22_24 + a[11] * m2_06_24;
  const double m3_16_26 = a[7] * m2_14_24 - a[8] * m2_14_22 + a[11] * m2_06_14;
  const double m3_16_16 = a[7] * m2_14_14 - a[8] * m2_12_14 + a[10] * m2_06_14;
  const double m3_0e_26 = a[7] * m2_0c_24 - a[8] * m2_0c_22 + a[11] * m2_06_0c;
  const double m3_0e_16 = a[7] * m2_0c_14 - a[8] * m2_0c_12 + a[10] * m2_06_0c;
  const double m3_07_1c = a[2] * m2_06_18 - a[3] * m2_06_14 + a[4] * m2_06_0c;
  const double m3_0e_0e = a[7] * m2_0c_0c - a[8] * m2_0a_0c + a[9] * m2_06_0c;
  // Rows 2 to 5, expanded along row 2. Four terms give the signs + - + -, so the last product is
  // subtracted, unlike in the 3x3 and 5x5 lines.
  const double m4_3c_3c = a[14] * m3_38_38 - a[15] * m3_34_38 + a[16] * m3_2c_38 - a[17] * m3_1c_38;
  const double m4_3a_3c = a[8] * m3_38_38 - a[9] * m3_34_38 + a[10] * m3_2c_38 - a[11] * m3_1c_38;
  const double m4_36_3c = a[8] * m3_34_38 - a[9] * m3_34_34 + a[10] * m3_2c_34 - a[11] * m3_1c_34;
  const double m4_2e_3c = a[8] * m3_2c_38 - a[9] * m3_2c_34 + a[10] * m3_2c_2c - a[11] * m3_1c_2c;
  const double m4_1e_3c = a[8] * m3_1c_38 - a[9] * m3_1c_34 + a[10] * m3_1c_2c - a[11] * m3_1c_1c;
  const double m4_3a_3a = a[7] * m3_38_38 - a[9] * m3_32_38 + a[10] * m3_2a_38 - a[11] * m3_1a_38;
  const double m4_36_3a = a[7] * m3_34_38 - a[9] * m3_32_34 + a[10] * m3_2a_34 - a[11] * m3_1a_34;
  const double m4_2e_3a = a[7] * m3_2c_38 - a[9] * m3_2c_32 + a[10] * m3_2a_2c - a[11] * m3_1a_2c;
  const double m4_1e_3a = a[7] * m3_1c_38 - a[9] * m3_1c_32 + a[10] * m3_1c_2a - a[11] * m3_1a_1c;
  const double m4_36_36 = a[7] * m3_34_34 - a[8] * m3_32_34 + a[10] * m3_26_34 - a[11] * m3_16_34;
  const double m4_2e_36 = a[7] * m3_2c_34 - a[8] * m3_2c_32 + a[10] * m3_26_2c - a[11] * m3_16_2c;
  const double m4_1e_36 = a[7] * m3_1c_34 - a[8] * m3_1c_32 + a[10] * m3_1c_26 - a[11] * m3_16_1c;
  const double m4_2e_2e = a[7] * m3_2c_2c - a[8] * m3_2a_2c + a[9] * m3_26_2c - a[11] * m3_0e_2c;
  const double m4_1e_2e = a[7] * m3_1c_2c - a[8] * m3_1c_2a + a[9] * m3_1c_26 - a[11] * m3_0e_1c;
  const double m4_1e_1e = a[7] * m3_1c_1c - a[8] * m3_1a_1c + a[9] * m3_16_1c - a[10] * m3_0e_1c;
  const double m4_39_3c = a[2] * m3_38_38 - a[3] * m3_34_38 + a[4] * m3_2c_38 - a[5] * m3_1c_38;
  const double m4_35_3c = a[2] * m3_34_38 - a[3] * m3_34_34 + a[4] * m3_2c_34 - a[5] * m3_1c_34;
  const double m4_2d_3c = a[2] * m3_2c_38 - a[3] * m3_2c_34 + a[4] * m3_2c_2c - a[5] * m3_1c_2c;
  const double m4_1d_3c = a[2] * m3_1c_38 - a[3] * m3_1c_34 + a[4] * m3_1c_2c - a[5] * m3_1c_1c;
  const double m4_39_3a = a[1] * m3_38_38 - a[3] * m3_32_38 + a[4] * m3_2a_38 - a[5] * m3_1a_38;
  const double m4_35_3a = a[1] * m3_34_38 - a[3] * m3_32_34 + a[4] * m3_2a_34 - a[5] * m3_1a_34;
  const double m4_2d_3a = a[1] * m3_2c_38 - a[3] * m3_2c_32 + a[4] * m3_2a_2c - a[5] * m3_1a_2c;
  const double m4_1d_3a = a[1] * m3_1c_38 - a[3] * m3_1c_32 + a[4] * m3_1c_2a - a[5] * m3_1a_1c;
  const double m4_36_39 = a[6] * m3_34_38 - a[9] * m3_31_34 + a[10] * m3_29_34 - a[11] * m3_19_34;
  const double m4_35_36 = a[1] * m3_34_34 - a[2] * m3_32_34 + a[4] * m3_26_34 - a[5] * m3_16_34;
  const double m4_2d_36 = a[1] * m3_2c_34 - a[2] * m3_2c_32 + a[4] * m3_26_2c - a[5] * m3_16_2c;
  const double m4_1d_36 = a[1] * m3_1c_34 - a[2] * m3_1c_32 + a[4] * m3_1c_26 - a[5] * m3_16_1c;
  const double m4_2e_39 = a[6] * m3_2c_38 - a[9] * m3_2c_31 + a[10] * m3_29_2c - a[11] * m3_19_2c;
  const double m4_2e_35 = a[6] * m3_2c_34 - a[8] * m3_2c_31 + a[10] * m3_25_2c - a[11] * m3_15_2c;
  const double m4_2d_2e = a[1] * m3_2c_2c - a[2] * m3_2a_2c + a[3] * m3_26_2c - a[5] * m3_0e_2c;
  const double m4_1d_2e = a[1] * m3_1c_2c - a[2] * m3_1c_2a + a[3] * m3_1c_26 - a[5] * m3_0e_1c;
  const double m4_1e_39 = a[6] * m3_1c_38 - a[9] * m3_1c_31 + a[10] * m3_1c_29 - a[11] * m3_19_1c;
  const double m4_1e_35 = a[6] * m3_1c_34 - a[8] * m3_1c_31 + a[10] * m3_1c_25 - a[11] * m3_15_1c;
  const double m4_1e_2d = a[6] * m3_1c_2c - a[8] * m3_1c_29 + a[9] * m3_1c_25 - a[11] * m3_0d_1c;
  const double m4_1d_1e = a[1] * m3_1c_1c - a[2] * m3_1a_1c + a[3] * m3_16_1c - a[4] * m3_0e_1c;
  const double m4_33_3a = a[1] * m3_32_38 - a[3] * m3_32_32 + a[4] * m3_2a_32 - a[5] * m3_1a_32;
  const double m4_2b_3a = a[1] * m3_2a_38 - a[3] * m3_2a_32 + a[4] * m3_2a_2a - a[5] * m3_1a_2a;
  const double m4_1b_3a = a[1] * m3_1a_38 - a[3] * m3_1a_32 + a[4] * m3_1a_2a - a[5] * m3_1a_1a;
  const double m4_33_36 = a[1] * m3_32_34 - a[2] * m3_32_32 + a[4] * m3_26_32 - a[5] * m3_16_32;
  const double m4_2b_36 = a[1] * m3_2a_34 - a[2] * m3_2a_32 + a[4] * m3_26_2a - a[5] * m3_16_2a;
  const double m4_1b_36 = a[1] * m3_1a_34 - a[2] * m3_1a_32 + a[4] * m3_1a_26 - a[5] * m3_16_1a;
  const double m4_2e_33 = a[6] * m3_2c_32 - a[7] * m3_2c_31 + a[10] * m3_23_2c - a[11] * m3_13_2c;
  const double m4_2b_2e = a[1] * m3_2a_2c - a[2] * m3_2a_2a + a[3] * m3_26_2a - a[5] * m3_0e_2a;
  const double m4_1b_2e = a[1] * m3_1a_2c - a[2] * m3_1a_2a + a[3] * m3_1a_26 - a[5] * m3_0e_1a;
  const double m4_1e_33 = a[6] * m3_1c_32 - a[7] * m3_1c_31 + a[10] * m3_1c_23 - a[11] * m3_13_1c;
  const double m4_1e_2b = a[6] * m3_1c_2a - a[7] * m3_1c_29 + a[9] * m3_1c_23 - a[11] * m3_0b_1c;
  const double m4_1b_1e = a[1] * m3_1a_1c - a[2] * m3_1a_1a + a[3] * m3_16_1a - a[4] * m3_0e_1a;
  const double m4_27_36 = a[1] * m3_26_34 - a[2] * m3_26_32 + a[4] * m3_26_26 - a[5] * m3_16_26;
  const double m4_17_36 = a[1] * m3_16_34 - a[2] * m3_16_32 + a[4] * m3_16_26 - a[5] * m3_16_16;
  const double m4_27_2e = a[1] * m3_26_2c - a[2] * m3_26_2a + a[3] * m3_26_26 - a[5] * m3_0e_26;
  const double m4_17_2e = a[1] * m3_16_2c - a[2] * m3_16_2a + a[3] * m3_16_26 - a[5] * m3_0e_16;
  // Columns 0, 1, 2 and 5 on rows 1 to 4. The value is used twice, in m5_1f_37 with a[4] and in
  // m5_1f_2f with a[3], both times as the mirror image of the minor that the expansion asks for.
  const double m4_1e_27 = a[6] * m3_1c_26 - a[7] * m3_1c_25 + a[8] * m3_1c_23 - a[11] * m3_07_1c;
  const double m4_17_1e = a[1] * m3_16_1c - a[2] * m3_16_1a + a[3] * m3_16_16 - a[4] * m3_0e_16;
  const double m4_0f_2e = a[1] * m3_0e_2c - a[2] * m3_0e_2a + a[3] * m3_0e_26 - a[5] * m3_0e_0e;
  const double m4_0f_1e = a[1] * m3_0e_1c - a[2] * m3_0e_1a + a[3] * m3_0e_16 - a[4] * m3_0e_0e;
  // The 5x5 minors are the last level, twenty-one for the elements on and above the diagonal. The
  // missing bit again tells what was struck: 3e lacks 0, 3d lacks 1, 3b lacks 2, 37 lacks 3, 2f
  // lacks 4 and 1f lacks 5.
  const double m5_3e_3e =
      a[7] * m4_3c_3c - a[8] * m4_3a_3c + a[9] * m4_36_3c - a[10] * m4_2e_3c + a[11] * m4_1e_3c;
  const double m5_3d_3e =
      a[1] * m4_3c_3c - a[2] * m4_3a_3c + a[3] * m4_36_3c - a[4] * m4_2e_3c + a[5] * m4_1e_3c;
  const double m5_3b_3e =
      a[1] * m4_3a_3c - a[2] * m4_3a_3a + a[3] * m4_36_3a - a[4] * m4_2e_3a + a[5] * m4_1e_3a;
  const double m5_37_3e =
      a[1] * m4_36_3c - a[2] * m4_36_3a + a[3] * m4_36_36 - a[4] * m4_2e_36 + a[5] * m4_1e_36;
  const double m5_2f_3e =
      a[1] * m4_2e_3c - a[2] * m4_2e_3a + a[3] * m4_2e_36 - a[4] * m4_2e_2e + a[5] * m4_1e_2e;
  const double m5_1f_3e =
      a[1] * m4_1e_3c - a[2] * m4_1e_3a + a[3] * m4_1e_36 - a[4] * m4_1e_2e + a[5] * m4_1e_1e;
  const double m5_3d_3d =
      a[0] * m4_3c_3c - a[2] * m4_39_3c + a[3] * m4_35_3c - a[4] * m4_2d_3c + a[5] * m4_1d_3c;
  const double m5_3b_3d =
      a[0] * m4_3a_3c - a[2] * m4_39_3a + a[3] * m4_35_3a - a[4] * m4_2d_3a + a[5] * m4_1d_3a;
  const double m5_37_3d =
      a[0] * m4_36_3c - a[2] * m4_36_39 + a[3] * m4_35_36 - a[4] * m4_2d_36 + a[5] * m4_1d_36;
  const double m5_2f_3d =
      a[0] * m4_2e_3c - a[2] * m4_2e_39 + a[3] * m4_2e_35 - a[4] * m4_2d_2e + a[5] * m4_1d_2e;
  const double m5_1f_3d =
      a[0] * m4_1e_3c - a[2] * m4_1e_39 + a[3] * m4_1e_35 - a[4] * m4_1e_2d + a[5] * m4_1d_1e;
  const double m5_3b_3b =
      a[0] * m4_3a_3a - a[1] * m4_39_3a + a[3] * m4_33_3a - a[4] * m4_2b_3a + a[5] * m4_1b_3a;
  // Row 3 and column 2 are struck. The columns left are 0, 1, 3, 4 and 5, so the signs + - + - +
  // fall on a[0], a[1], a[3], a[4] and a[5]. This becomes a[15], element (2, 3), where the odd sum
  // adds the minus.
  const double m5_37_3b =
      a[0] * m4_36_3a - a[1] * m4_36_39 + a[3] * m4_33_36 - a[4] * m4_2b_36 + a[5] * m4_1b_36;
  const double m5_2f_3b =
      a[0] * m4_2e_3a - a[1] * m4_2e_39 + a[3] * m4_2e_33 - a[4] * m4_2b_2e + a[5] * m4_1b_2e;
  const double m5_1f_3b =
      a[0] * m4_1e_3a - a[1] * m4_1e_39 + a[3] * m4_1e_33 - a[4] * m4_1e_2b + a[5] * m4_1b_1e;
  const double m5_37_37 =
      a[0] * m4_36_36 - a[1] * m4_35_36 + a[2] * m4_33_36 - a[4] * m4_27_36 + a[5] * m4_17_36;
  const double m5_2f_37 =
      a[0] * m4_2e_36 - a[1] * m4_2e_35 + a[2] * m4_2e_33 - a[4] * m4_27_2e + a[5] * m4_17_2e;
  const double m5_1f_37 =
      a[0] * m4_1e_36 - a[1] * m4_1e_35 + a[2] * m4_1e_33 - a[4] * m4_1e_27 + a[5] * m4_17_1e;
  const double m5_2f_2f =
      a[0] * m4_2e_2e - a[1] * m4_2d_2e + a[2] * m4_2b_2e - a[3] * m4_27_2e + a[5] * m4_0f_2e;
  const double m5_1f_2f =
      a[0] * m4_1e_2e - a[1] * m4_1e_2d + a[2] * m4_1e_2b - a[3] * m4_1e_27 + a[5] * m4_0f_1e;
  const double m5_1f_1f =
      a[0] * m4_1e_1e - a[1] * m4_1d_1e + a[2] * m4_1b_1e - a[3] * m4_17_1e + a[4] * m4_0f_1e;
  // Six terms along row 0, so the one with a[5] is subtracted, where order 5 ends on an added
  // term.
  const double det = a[0] * m5_3e_3e - a[1] * m5_3d_3e + a[2] * m5_3b_3e - a[3] * m5_37_3e + a[4] * m5_2f_3e -
                     a[5] * m5_1f_3e;
  if (determ)
    *determ = det;
  // A matrix of all ones ends here: its 2x2 minors are 1 - 1 = 0, the larger minors built on them
  // are zero as well, and so is det.
  if (det == 0.0)
    return false;
  const double r = 1.0 / det, mr = -r;
  // All minors are formed; the inverse may overwrite the elements.
  a[0] = m5_3e_3e * r;
  a[1] = m5_3d_3e * mr;
  a[2] = m5_3b_3e * r;
  a[3] = m5_37_3e * mr;
  a[4] = m5_2f_3e * r;
  // Element (0, 5) has an odd sum, so row 0 ends on mr here, while in order 5 it ends on r.
  a[5] = m5_1f_3e * mr;
  a[7] = m5_3d_3d * r;
  a[8] = m5_3b_3d * mr;
  a[9] = m5_37_3d * r;
  a[10] = m5_2f_3d * mr;
  a[11] = m5_1f_3d * r;
  a[14] = m5_3b_3b * r;
  a[15] = m5_37_3b * mr;
  a[16] = m5_2f_3b * r;
  a[17] = m5_1f_3b * mr;
  a[21] = m5_37_37 * r;
  a[22] = m5_2f_37 * mr;
  a[23] = m5_1f_37 * r;
  a[28] = m5_2f_2f * r;
  // Element (4, 5): 2f lacks 4 and 1f lacks 5, and 4 + 5 is odd. The name puts 1f first because
  // the smaller mask leads.
  a[29] = m5_1f_2f * mr;
  a[35] = m5_1f_1f * r;
  MirrorUpper<6>(a);
  return true;
}

// The determinant and the three quotients in the element type.
template <class Element> bool CramerInv2(Element *a, double *determ) {
  // Only a[0], a[1] and a[3] are read, so the lower element a[2] has no influence on the result.
  // For float elements the determinant is rounded to float before it is widened into *determ.
  const Element det = a[0] * a[3] - a[1] * a[1];
  if (determ)
    *determ = det;
  if (det == 0)
    return false;
  // The next statement overwrites a[0], whose old value is still needed for a[3].
  const Element a00 = a[0];
  // The diagonal elements change places and are divided by det. For 4, 2, 2, 3 det is 12 - 4 = 8,
  // which gives a[0] = 3 / 8 = 0.375 and a[3] = 4 / 8 = 0.5.
  a[0] = a[3] / det;
  a[3] = a00 / det;
  // The quotient is computed from the old a[1] before either store takes place. In the same
  // example both off-diagonal elements become -2 / 8 = -0.25.
  a[1] = a[2] = -a[1] / det;
  return true;
}

template <class Element> bool CramerInv3(Element *a, double *determ) {
  // Six values from the upper half describe the whole matrix, so the lower half is not read for
  // this order. Keeping the copies in the element type makes the products below round in that type
  // too.
  const Element a00 = a[0], a01 = a[1], a02 = a[2], a11 = a[4], a12 = a[5], a22 = a[8];
  // These are signed cofactors, not plain minors: the minus for odd positions is already built
  // into c01 and c12 by the order of their products. One common factor is therefore enough for all
  // stores at the end.
  const double c00 = a11 * a22 - a12 * a12;
  const double c01 = a12 * a02 - a01 * a22;
  const double c02 = a01 * a12 - a11 * a02;
  const double c11 = a00 * a22 - a02 * a02;
  const double c12 = a01 * a02 - a00 * a12;
  const double c22 = a00 * a11 - a01 * a01;
  // Pivot row by the magnitudes of column 0; ties go to row 2, then row 0.
  double q, pivot;
  // The determinant is not expanded directly. In a 3x3 matrix a 2x2 cofactor of the cofactor
  // matrix equals the determinant times the matching original element, so q is det * pivot in all
  // the branches. Choosing the largest element of column 0 keeps the later quotient away from a
  // small or zero divisor where the column offers a better one.
  if (std::fabs(a00) >= std::fabs(a01)) {
    if (std::fabs(a02) >= std::fabs(a00)) {
      // c12 * c01 - c11 * c02 equals det * a02, so q must stay paired with this pivot.
      q = c12 * c01 - c11 * c02;
      pivot = a02;
    } else {
      // For a diagonal matrix 2, 4, 5 the cofactors are c11 = 10, c22 = 8 and c12 = 0, so q is 80,
      // and with pivot 2 the determinant is 80 / 2 = 40.
      q = c11 * c22 - c12 * c12;
      pivot = a00;
    }
  } else if (std::fabs(a02) >= std::fabs(a01)) {
    q = c12 * c01 - c11 * c02;
    pivot = a02;
  } else {
    // Reached when a01 is strictly larger in magnitude than both a00 and a02. The expression
    // equals det * a01.
    q = c02 * c12 - c01 * c22;
    pivot = a01;
  }
  // A zero pivot means that column 0 is entirely zero, because the largest of the three was
  // chosen. On this return *determ is not written, whereas the kernels of the other orders store
  // it before their test.
  if (q == 0.0 || pivot == 0.0)
    return false;
  // Since q is det * pivot, this quotient is the reciprocal of the determinant. In the 2, 4, 5
  // example it is 2 / 80 = 0.025, *determ becomes 40 and a[0] becomes 20 * 0.025 = 0.5.
  const double s = pivot / q;
  if (determ)
    *determ = 1.0 / s;
  a[0] = c00 * s;
  // Each off-diagonal cofactor goes to both of its positions at once, so no mirroring pass
  // follows.
  a[1] = a[3] = c01 * s;
  a[2] = a[6] = c02 * s;
  a[4] = c11 * s;
  a[5] = a[7] = c12 * s;
  a[8] = c22 * s;
  return true;
}

// The template bodies are visible only in this source file, so code elsewhere links against the
// instances made here. A further element type needs its own use of the macro, and a new kernel
// needs its own line in it.
#define MK_SYM_CRAMER_INSTANTIATE(Element)                                                                   \
  template bool CramerInv2<Element>(Element *, double *);                                                    \
  template bool CramerInv3<Element>(Element *, double *);                                                    \
  template bool CramerInv4<Element>(Element *, double *);                                                    \
  template bool CramerInv5<Element>(Element *, double *);                                                    \
  template bool CramerInv6<Element>(Element *, double *);
MK_SYM_CRAMER_INSTANTIATE(double)
MK_SYM_CRAMER_INSTANTIATE(float)
#undef MK_SYM_CRAMER_INSTANTIATE

} // namespace matrixkit::detail

// The order is a constant of the entry point and m is not compared with it in this function. The
// template arguments name the matrix class and its element type, and the bool comes back
// unchanged.
bool TMatrixDSymCramerInv::Inv2x2(TMatrixDSym &m, double *determ) {
  return detail::CramerInvert<TMatrixDSym, double>(m, 2, determ);
}

// determ is forwarded as received, null included, and CramerInv3 stores through it only when the
// pointer is set and the matrix was not rejected.
bool TMatrixDSymCramerInv::Inv3x3(TMatrixDSym &m, double *determ) {
  return detail::CramerInvert<TMatrixDSym, double>(m, 3, determ);
}

// From this order up the kernels take the lower half of the array as input too, so both halves of
// m have to agree before the call.
bool TMatrixDSymCramerInv::Inv4x4(TMatrixDSym &m, double *determ) {
  return detail::CramerInvert<TMatrixDSym, double>(m, 4, determ);
}

bool TMatrixDSymCramerInv::Inv5x5(TMatrixDSym &m, double *determ) {
  return detail::CramerInvert<TMatrixDSym, double>(m, 5, determ);
}

// Order 6 is the largest with a closed form here; a larger matrix needs a different method.
bool TMatrixDSymCramerInv::Inv6x6(TMatrixDSym &m, double *determ) {
  return detail::CramerInvert<TMatrixDSym, double>(m, 6, determ);
}
