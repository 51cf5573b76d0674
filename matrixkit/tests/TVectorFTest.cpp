/*
 * Exercises the single-precision vector through small literal cases and compares results exactly,
 * without a tolerance, so the inputs are mostly numbers that float holds exactly. A typical test
 * builds a vector with Make, runs an operation and reads the result back through Elements. Tests
 * that expect or rule out messages declare an ErrorState and then a RecordingHandler; the handler
 * returns to its caller, so a refused call carries on and its text can be compared as
 * level|abort|location|message. The lower bounds matter as much as the lengths, because many of
 * the refusals come from bounds that differ.
 */
#include "matrixkit/TVectorF.h"
#include "matrixkit/TMatrixFSym.h"
#include "matrixkit/TVectorD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

// Reads by storage position, so the lower bound drops out: a vector indexed 1..3 yields entries
// 0..2. Bounds need a check of their own.
std::vector<float> Elements(const TVectorF &v) {
  return std::vector<float>(v.GetMatrixArray(), v.GetMatrixArray() + v.GetNrows());
}

// The upper bound follows from the length: lwb 1 with three elements gives 1..3. The tests use the
// result after `e` is gone, so they count on the constructor copying the elements.
TVectorF Make(int lwb, std::vector<float> e) {
  TVectorF v(lwb, lwb + static_cast<int>(e.size()) - 1, e.data());
  return v;
}

// Compares addresses as bytes over the half-open range of the object itself; true means the
// elements sit in the vector's own body and not in separate storage.
bool InsideObject(const TVectorF &v) {
  const char *p = reinterpret_cast<const char *>(v.GetMatrixArray());
  const char *o = reinterpret_cast<const char *>(&v);
  return p >= o && p < o + sizeof(TVectorF);
}

TEST(TVectorFTest, StorageAndTolerance) {
  TVectorF five(5), six(6);
  // Five elements still fit inside the object and the sixth moves them out, so this pair pins the
  // size limit from both sides.
  EXPECT_TRUE(InsideObject(five));
  EXPECT_FALSE(InsideObject(six));
  EXPECT_EQ(std::vector<float>(6, 0.0f), Elements(six));
  // The double vectors' tolerance, not the float epsilon.
  EXPECT_EQ(std::ldexp(1.0f, -52), six.GetTol());

  // Only magnitudes up to the squared tolerance count as zero.
  TVectorF tiny = Make(0, {std::ldexp(1.0f, -105), -std::ldexp(1.0f, -104)});
  // The tolerance 2^-52 squares to 2^-104, so the second element lies exactly on the bound and
  // still counts as zero.
  EXPECT_TRUE(tiny.IsZero());
  // Magnitudes decide, not signed values: -1 is below the bound as a number, yet it is not zero.
  EXPECT_FALSE(Make(0, {-1, -2}).IsZero());
  EXPECT_FALSE(Make(0, {std::ldexp(1.0f, -103)}).IsZero());
  // Trim treats the bound the other way from IsZero: 2^-105 is below it and becomes 0, while
  // -2^-104 equals it and is kept.
  tiny.Trim();
  EXPECT_EQ((std::vector<float>{0.0f, -std::ldexp(1.0f, -104)}), Elements(tiny));
}

TEST(TVectorFTest, ArgumentListHoldsExactlyTheValuesGiven) {
  ErrorState state;
  RecordingHandler rec;
  // Bounds 0..1 call for two numbers, and the string "END" must follow them directly.
  TVectorF v(0, 1, 1.5f, 2.5, "END");
  EXPECT_EQ((std::vector<float>{1.5f, 2.5f}), Elements(v));
  // Further numbers are read as double and rounded to float.
  TVectorF r(-1, 1, 0.1f, 0.1, 1e300, "END");
  EXPECT_EQ(-1, r.GetLwb());
  EXPECT_EQ(0.1f, r(0));
  // 1e300 is far beyond the largest float, about 3.4e38, so it arrives as infinity, and no message
  // is raised.
  EXPECT_TRUE(std::isinf(r(1)));
  EXPECT_TRUE(rec.Messages().empty());
  // The terminator is case-sensitive. Its absence is reported, but the elements already read are
  // kept.
  TVectorF w(0, 1, 1.5f, 2.5, "end");
  EXPECT_EQ(Elements(v), Elements(w));
  EXPECT_EQ((std::vector<std::string>{
                "2000|0|TLAObject::TVectorF(int, int, ...)|argument list must be terminated by \"END\""}),
            rec.Messages());
}

TEST(TVectorFTest, ConversionsBetweenThePrecisions) {
  ErrorState state;
  RecordingHandler rec;
  // 0.1 has no exact binary form and differs between float and double, so it shows where rounding
  // takes place; -3 is exact in both.
  const double tenth[] = {0.1, -3};
  TVectorD d(2, 3, tenth);
  d.SetTol(0.1);
  d.SetUniqueID(7);
  // Conversion carries over the bounds, the tolerance (rounded to float) and the unique ID along
  // with the elements.
  TVectorF f(d);
  EXPECT_EQ(2, f.GetLwb());
  EXPECT_EQ((std::vector<float>{0.1f, -3.0f}), Elements(f));
  EXPECT_EQ(0.1f, f.GetTol());
  EXPECT_EQ(7u, f.GetUniqueID());
  // This is the exact decimal value of the float nearest to 0.1, which shows that the stored
  // element really was rounded.
  EXPECT_EQ(0.100000001490116119384765625, static_cast<double>(f(2)));

  // Widening is exact but does not bring back lost digits: the result is the float's value, not
  // the double 0.1.
  TVectorD back(f);
  EXPECT_EQ(static_cast<double>(0.1f), back(2));
  EXPECT_EQ(static_cast<double>(0.1f), back.GetTol());

  // A fixed tolerance stays; the elements are rounded.
  TVectorF fixed(2, 0.5f, true);
  // Moves the bounds from 0..1 to 2..3. Assignment needs equal bounds as well as equal length, so
  // without the shift the next line would be refused.
  fixed.Shift(2);
  fixed = d;
  EXPECT_EQ(0.5f, fixed.GetTol());
  EXPECT_EQ(0.1f, fixed(2));
  TVectorD wide(2);
  wide.Shift(2);
  wide = f;
  EXPECT_EQ(static_cast<double>(0.1f), wide(2));
  EXPECT_TRUE(rec.Messages().empty());

  TVectorF other(2);
  // Both hold two elements, but 0..1 is not 2..3. The refusal also leaves the target invalid,
  // which the last AreCompatible check below relies on.
  other = d;
  EXPECT_FALSE(other.IsValid());
  TVectorD otherD(3);
  otherD = f;
  EXPECT_FALSE(otherD.IsValid());
  EXPECT_EQ(
      (std::vector<std::string>{"2000|0|TLAObject::operator=(const TVectorD &)|vectors not compatible",
                                "2000|0|TLAObject::operator=(const TVectorF &)|vectors not compatible"}),
      rec.Messages());

  rec.Clear();
  EXPECT_TRUE(AreCompatible(f, d, 1));
  EXPECT_TRUE(AreCompatible(d, f, 1));
  EXPECT_FALSE(AreCompatible(TVectorF(2), d, 1));
  // `other` was invalidated by the refused assignment above, so the complaint is about vector 2
  // itself and not about a mismatch.
  EXPECT_FALSE(AreCompatible(d, other, 1));
  EXPECT_EQ((std::vector<std::string>{"2000|0|AreCompatible|vectors 1 and 2 not compatible",
                                      "2000|0|AreCompatible|vector 2 not initialized"}),
            rec.Messages());
}

TEST(TVectorFTest, RandomizeDrawsWhatTheDoubleVectorDraws) {
  TVectorF f(7);
  TVectorD d(7);
  double seedF = 65539, seedD = 65539;
  f.Randomize(0, 1, seedF);
  d.Randomize(0, 1, seedD);
  // The seed is passed by reference and advanced by the call; equal seeds afterwards mean both
  // vectors consumed the same number of draws.
  EXPECT_EQ(seedD, seedF);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(static_cast<float>(d(i)), f(i)) << i;

  // A general range: (u + alpha / d) * d in float.
  double seed = 65539, check = 65539;
  f.Randomize(-1.5f, 2.5f, seed);
  for (int i = 0; i < 7; ++i) {
    // Advances `check` in step with the draws the vector made, so the two seeds can be compared
    // after the loop.
    const float u = Frand(check);
    // Here d is the width 2.5 - (-1.5) = 4, so u = 0.5 gives (0.5 - 0.375) * 4 = 0.5 and u = 0
    // gives the lower end, -1.5.
    EXPECT_EQ((u + -1.5f / 4.0f) * 4.0f, f(i)) << i;
  }
  EXPECT_EQ(check, seed);

  // An empty range gives its one value; the seed advances once per element.
  double seedA = 11, seedB = 11;
  f.Randomize(3, 3, seedA);
  d.Randomize(3, 3, seedB);
  EXPECT_EQ(std::vector<float>(7, 3.0f), Elements(f));
  EXPECT_EQ(seedB, seedA);
  double expected = 11;
  // Replays seven draws, one for each element, to get the seed the vector should have left behind.
  for (int i = 0; i < 7; ++i)
    Drand(expected);
  EXPECT_EQ(expected, seedA);
}

TEST(TVectorFTest, ArithmeticRunsInFloat) {
  // 9 + 16 + 144 = 169 is a perfect square, so the norm is exactly 13 and the quotients after
  // Normalize can be compared without a tolerance. The -4 separates Norm1 (19) from Sum (11).
  TVectorF v = Make(1, {3, -4, 12});
  EXPECT_EQ(169.0f, v.Norm2Sqr());
  EXPECT_EQ(19.0f, v.Norm1());
  EXPECT_EQ(12.0f, v.NormInf());
  EXPECT_EQ(11.0f, v.Sum());
  EXPECT_EQ(-4.0f, v.Min());
  EXPECT_EQ(12.0f, v.Max());
  v.Normalize();
  EXPECT_EQ(3.0f / 13.0f, v(1));
  EXPECT_EQ(12.0f / 13.0f, v(3));

  TVectorF s = Make(0, {2, 0.5f});
  s.Sqrt();
  // The expected root is taken in double and then rounded to float.
  EXPECT_EQ(static_cast<float>(std::sqrt(2.0)), s(0));
  TVectorF a = Make(0, {1, 2, 3}), b = Make(0, {4, 5, 6});
  EXPECT_EQ(32.0f, a * b);
  // Adds 2 * b / 2 to each element, so a becomes {1 + 4, 2 + 5, 3 + 6}.
  AddElemDiv(a, 2.0f, b, Make(0, {2, 2, 2}));
  EXPECT_EQ((std::vector<float>{5, 7, 9}), Elements(a));
  TVectorF sel = Make(0, {0, 1, 0});
  // Only position 1 is selected: 7 * 5 = 35 there, while 5 and 9 stay as they were.
  ElementMult(a, b, sel);
  EXPECT_EQ((std::vector<float>{5, 35, 9}), Elements(a));
  TVectorF sum = 2.0f * b - Make(0, {1, 1, 1});
  EXPECT_EQ((std::vector<float>{7, 9, 11}), Elements(sum));
  EXPECT_TRUE(sum > 6.5f);
  // One matching element is not enough: the first is 7, but 9 and 11 are not.
  EXPECT_FALSE(sum == 7.0f);
}

TEST(TVectorFTest, SelectionTestsPairElementsByPosition) {
  const TVectorF select = Make(0, {0, 1, 0});
  struct Case {
    std::vector<float> v;
    bool matches, positive;
  } cases[] = {{{0, 7, 0}, true, true}, {{0, 7, 2}, false, true}, {{1, -7, 0}, false, false}};
  for (const Case &c : cases) {
    TVectorF v = Make(0, c.v);
    EXPECT_EQ(c.matches, v.MatchesNonZeroPattern(select));
    EXPECT_EQ(c.positive, v.SomePositive(select));
  }
  TVectorF v = Make(0, {1, 2, 3});
  v.AddSomeConstant(0.5f, select);
  EXPECT_EQ((std::vector<float>{1, 2.5f, 3}), Elements(v));
  v.SelectNonZeros(select);
  EXPECT_EQ((std::vector<float>{0, 2.5f, 0}), Elements(v));
}

TEST(TVectorFTest, ProductsWithFloatMatrices) {
  // A 2x3 matrix with row bounds 1..2 and column bounds -1..1.
  TMatrixF m(1, 2, -1, 1);
  for (int i = 1; i <= 2; ++i)
    for (int j = -1; j <= 1; ++j)
      m(i, j) = static_cast<float>(i + j + 1);
  // The vector's bounds equal the matrix's column bounds, and the product takes its lower bound
  // from the rows. Row 1 holds {1, 2, 3} and row 2 holds {2, 3, 4}, giving 14 and 20.
  TVectorF v = Make(-1, {1, 2, 3});
  TVectorF p = m * v;
  EXPECT_EQ(1, p.GetLwb());
  EXPECT_EQ((std::vector<float>{1 * 1 + 2 * 2 + 3 * 3, 2 * 1 + 3 * 2 + 4 * 3}), Elements(p));

  TMatrixFSym s(0, 2);
  const float upper[3][3] = {{2, 1, 0}, {1, 3, -1}, {0, -1, 4}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      s(i, j) = upper[i][j];
  TVectorF w = Make(0, {1, 2, 3});
  // Multiplies in place with the matrix on the left: 2 + 2 = 4, 1 + 6 - 3 = 4 and -2 + 12 = 10.
  w *= s;
  EXPECT_EQ((std::vector<float>{4, 4, 10}), Elements(w));
  EXPECT_EQ(Elements(w), Elements(s * Make(0, {1, 2, 3})));

  // The same numbers in a general square matrix, so FastPreMult must reproduce the symmetric
  // product.
  TMatrixF sq(0, 2, 0, 2);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      sq(i, j) = upper[i][j];
  TVectorF fast = Make(0, {1, 2, 3});
  fast.FastPreMult(sq);
  EXPECT_EQ(Elements(w), Elements(fast));
}

TEST(TVectorFTest, ViewsCopyIntoVectors) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixF m(1, 2, 3, 5);
  mktest::FillIndexed(m);
  // A row is indexed by column, so the new vector starts at 3. With the fill 10 * i + j, row 2
  // reads 23, 24, 25.
  TVectorF row(TMatrixFRow_const(m, 2));
  EXPECT_EQ(3, row.GetLwb());
  EXPECT_EQ((std::vector<float>{23, 24, 25}), Elements(row));
  TVectorF col(TMatrixFColumn_const(m, 4));
  EXPECT_EQ((std::vector<float>{14, 24}), Elements(col));
  // The braces are needed: with parentheses around `m` this line would declare a function. The
  // diagonal pairs rows and columns by position, so it holds m(1, 3) = 13 and m(2, 4) = 24.
  TVectorF diag(TMatrixFDiag_const{m});
  EXPECT_EQ((std::vector<float>{13, 24}), Elements(diag));
  EXPECT_TRUE(rec.Messages().empty());
  // `row` is indexed 3..5 and the column 1..2, so the copy is refused and `row` becomes invalid.
  row = TMatrixFColumn_const(m, 3);
  EXPECT_FALSE(row.IsValid());
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixFColumn_const &)|vector and column not compatible",
            rec.Last());
}

// Every refusal names the float operation; a few texts keep their odd forms.
TEST(TVectorFTest, RefusalsReportTheFloatTexts) {
  ErrorState state;
  RecordingHandler rec;
  // Shared by the cases and const; each case that needs a target makes its own, since a refused
  // operation can leave its target invalid.
  const TVectorF two(2), three(3);
  TMatrixF m23(2, 3);
  TMatrixFSym s3(3);
  struct Case {
    std::function<void()> run;
    // Location and message only; the loop puts the common "2000|0|" in front.
    std::string expected;
  } cases[] = {
      {[&] {
         TVectorF t(2);
         t = three;
       },
       "TLAObject::operator=(const TVectorF &)|vectors not compatible"},
      {[&] {
         TVectorF t(2);
         t = TMatrixFRow_const(m23, 0);
       },
       "TLAObject::operator=(const TMatrixFRow_const &)|vector and row not compatible"},
      {[&] {
         TVectorF t(2);
         // The temporary matrix lives until the end of the statement, which is as long as the view
         // on it is used.
         t = TMatrixFDiag_const(TMatrixF(3, 3));
       },
       "TLAObject::operator=(const TMatrixFDiag_const &)|vector and matrix-diagonal not compatible"},
      {[&] {
         TVectorF t(2);
         float e[2];
         // After Use the vector works on the caller's array without owning it, so a change of size
         // must be refused.
         t.Use(2, e);
         t.ResizeTo(3);
       },
       "TLAObject::ResizeTo(lwb,upb)|Not owner of data array,cannot resize"},
      {[&] {
         TVectorF t;
         three.GetSub(1, 5, t);
       },
       "TLAObject::GetSub|row_upb out of bounds"},
      {[&] {
         TVectorF t(3);
         // Three elements starting at index 1 would end at index 3, past the last index 2.
         t.SetSub(1, three);
       },
       "TLAObject::SetSub|source vector too large"},
      {[&] {
         TVectorF t(2);
         t.SetSub(4, two);
       },
       "TLAObject::SetSub|row_lwb outof bounds"},
      {[&] {
         TVectorF t(2);
         t.SelectNonZeros(three);
       },
       "TLAObject::SelectNonZeros(const TVectorF &|vector's not compatible"},
      {[&] {
         TVectorF t(2);
         t += three;
       },
       "TLAObject::operator+=(const TVectorF &)|vector's not compatible"},
      {[&] {
         TVectorF t(2);
         t -= three;
       },
       "TLAObject::operator-=(const TVectorF &)|vector's not compatible"},
      {[&] {
         TVectorF t(2);
         t *= m23;
       },
       "TLAObject::operator*=(const TMatrixF &)|vector and matrix incompatible"},
      {[&] {
         TVectorF t(3);
         float e[3];
         t.Use(3, e);
         // The shapes fit, since three columns meet three elements, but the result has two
         // elements and the borrowed array cannot be resized.
         t *= TMatrixF(2, 3);
       },
       "TLAObject::operator*=(const TMatrixF &)|vector has to be resized but not owner"},
      {[&] {
         TVectorF t(2);
         t *= s3;
       },
       "TLAObject::operator*=(const TMatrixFSym &)|vector and matrix incompatible"},
      {[&] {
         TVectorF t(2);
         t.MatchesNonZeroPattern(three);
       },
       "TLAObject::MatchesNonZeroPattern(const TVectorF&)|vector's not compatible"},
      {[&] {
         TVectorF t(2);
         t.SomePositive(three);
       },
       "TLAObject::SomePositive(const TVectorF&)|vector's not compatible"},
      {[&] {
         TVectorF t(2);
         t.AddSomeConstant(1, three);
       },
       "TLAObject::AddSomeConstant(float,const TVectorF &)|vector's not compatible"},
      {[&] { (void)(two * three); },
       "operator*(const TVectorF &,const TVectorF &)|vector's are incompatible"},
      {[&] {
         TVectorF t(2);
         Add(t, 2, three);
       },
       "Add(TVectorF &,float,const TVectorF &)|vector's are incompatible"},
      {[&] {
         TVectorF t(2);
         AddElemMult(t, 2, two, three);
       },
       "AddElemMult(TVectorF &,float,const TVectorF &,const TVectorF &)|vector's are incompatible"},
      {[&] {
         TVectorF t(2);
         // Only the last argument, the selection vector, has the wrong length, so this reaches the
         // check of the longer overload.
         AddElemMult(t, 2, two, two, three);
       },
       "AddElemMult(TVectorF &,float,const TVectorF &,const TVectorF &,const TVectorF &)|vector's are "
       "incompatible"},
      {[&] {
         TVectorF t(2);
         AddElemDiv(t, 2, three, two);
       },
       "AddElemDiv(TVectorF &,float,const TVectorF &,const TVectorF &)|vector's are incompatible"},
      {[&] {
         TVectorF t(2);
         AddElemDiv(t, 2, two, two, three);
       },
       "AddElemDiv(TVectorF &,float,const TVectorF &,const TVectorF &,const TVectorF &)|vector's are "
       "incompatible"},
      {[&] {
         TVectorF t(2);
         ElementMult(t, three);
       },
       "ElementMult(TVectorF &,const TVectorF &)|vector's are incompatible"},
      {[&] {
         TVectorF t(2);
         ElementMult(t, two, three);
       },
       "ElementMult(TVectorF &,const TVectorF &,const TVectorF &)|vector's are incompatible"},
      {[&] {
         TVectorF t(2);
         ElementDiv(t, three);
       },
       "ElementDiv(TVectorF &,const TVectorF &)|vector's are incompatible"},
      {[&] {
         TVectorF t(2);
         ElementDiv(t, two, three);
       },
       "ElementDiv(TVectorF &,const TVectorF &,const TVectorF &)|vector's are incompatible"},
      {[&] { Compare(two, three); }, "Compare(const TVectorF &,const TVectorF &)|vectors are incompatible"},
  };
  for (const Case &c : cases) {
    // Starts each case with an empty record, so the count below shows that a refusal is reported
    // exactly once.
    rec.Clear();
    c.run();
    EXPECT_EQ("2000|0|" + c.expected, rec.Last());
    EXPECT_EQ(1u, rec.Messages().size()) << c.expected;
  }
}

TEST(TVectorFTest, CompareAndVerifyPrintWidenedNumbers) {
  ErrorState state;
  RecordingHandler rec;
  const TVectorF a = Make(1, {1, 2, 4}), b = Make(1, {1, 2.5f, 4});
  testing::internal::CaptureStdout();
  Compare(a, b);
  const std::string out = testing::internal::GetCapturedStdout();
  // Position 0 pins the start of the output; the later searches accept their lines anywhere after
  // it.
  EXPECT_EQ(0u, out.find("\n\nComparison of two TVectorFs:\n\nMaximal discrepancy    \t\t0.5"));
  EXPECT_NE(std::string::npos, out.find("\n   occured at the point\t\t(2)"));
  // The deviation 0.5 is divided by the mean of the two elements: 0.5 / ((2 + 2.5) / 2) =
  // 0.222222.
  EXPECT_NE(std::string::npos, out.find("\n Relative error\t\t\t\t0.222222\n"));
  // The norms are sums of magnitudes, 7 and 7.5: 0.5 / sqrt(7 * 7.5) = 0.0690066.
  EXPECT_NE(std::string::npos, out.find("/sqrt(||Vector1|| ||Vector2||)\t0.0690066\n\n"));

  testing::internal::CaptureStdout();
  EXPECT_FALSE(VerifyVectorValue(a, 1.0f, 1, 2.5f));
  // The deviation equals the limit of 0.5 and passes, so the limit is inclusive and only the call
  // before it leaves a message.
  EXPECT_TRUE(VerifyVectorIdentity(a, b, 1, 0.5f));
  EXPECT_EQ("Largest dev for (3); dev = |4 - 1| = 3\nLargest dev for (2); dev = |2 - 2.5| = 0.5\n",
            testing::internal::GetCapturedStdout());
  EXPECT_EQ((std::vector<std::string>{"2000|0|VerifyVectorValue|Deviation > 2.5\n"}), rec.Messages());

  std::string shown;
  // The sink refers to the local string; `state` removes it again when the test ends.
  TLAObject::SetShowMessageSink([&shown](const std::string &text) { shown = text; });
  Make(0, {0.1f}).Print("v");
  EXPECT_EQ("\nVector (1) v is as follows\n\n     |        1  |\n------------------\n   0 |0.1 \n\n", shown);
}

} // namespace
