/*
 * Checks how the double vector manages its storage and bounds: construction, resizing, borrowed
 * arrays, assignment, sub-vectors, checked access and printing. Short vectors keep their elements
 * inside the object and longer ones outside, and a vector may also work on an array it does not
 * own. Refused operations report through the error handler, and those on a target vector mark it
 * invalid, so tests call MakeValid before reusing such a target.
 */
#include "matrixkit/TVectorD.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

std::vector<double> Elements(const TVectorD &v) {
  return std::vector<double>(v.GetMatrixArray(), v.GetMatrixArray() + v.GetNrows());
}

// Tells whether the element array lies within the bytes of the vector object itself. Comparing
// char pointers keeps the range in bytes, to match sizeof.
bool InsideObject(const TVectorD &v) {
  const char *p = reinterpret_cast<const char *>(v.GetMatrixArray());
  const char *o = reinterpret_cast<const char *>(&v);
  return p >= o && p < o + sizeof(TVectorD);
}

TEST(TVectorDTest, ConstructionAndStorage) {
  TVectorD empty(0, 1e-3, false);
  EXPECT_EQ(0, empty.GetNrows());
  EXPECT_EQ(nullptr, empty.GetMatrixArray());
  EXPECT_EQ(0, empty.GetLwb());
  EXPECT_EQ(-1, empty.GetUpb());

  // Five elements are the most that fit inside the object, so these two sizes sit on either side
  // of the limit.
  TVectorD five(5), six(6);
  EXPECT_TRUE(InsideObject(five));
  EXPECT_FALSE(InsideObject(six));
  EXPECT_EQ((std::vector<double>(6, 0.0)), Elements(six));

  const double e[] = {4, 5, 6};
  // The second vector has bounds -1..1, which puts the middle value 5 at index 0. It names no
  // tolerance and gets the default.
  TVectorD fromData(3, e, 0.5, true), bounded(-1, 1, e);
  EXPECT_EQ(0.5, fromData.GetTol());
  EXPECT_TRUE(fromData.TestBit(0x400));
  EXPECT_EQ(5.0, bounded(0));
  EXPECT_EQ(TMatrixDBase::kDefaultTol, bounded.GetTol());

  TVectorD copy(fromData);
  // Writing to the copy must not reach the source, so the copy needs elements of its own.
  copy(1) = 50;
  EXPECT_EQ(5.0, fromData(1));
  EXPECT_EQ(0.5, copy.GetTol());
  TVectorD moved(std::move(copy));
  EXPECT_EQ(50.0, moved(1));
}

TEST(TVectorDTest, ArgumentListEndsWithEnd) {
  ErrorState state;
  RecordingHandler rec;
  // The values are written with a decimal point because a variadic call does not convert integers
  // to double. The closing text marks the end of the values.
  TVectorD v(1, 3, 1.5, 2.5, 3.5, "END");
  EXPECT_EQ(1, v.GetLwb());
  EXPECT_EQ((std::vector<double>{1.5, 2.5, 3.5}), Elements(v));
  EXPECT_TRUE(rec.Messages().empty());
  // The terminator is case-sensitive. A wrong one is reported, but the values already read are
  // kept and the vector stays valid.
  TVectorD w(1, 3, 1.5, 2.5, 3.5, "end");
  EXPECT_EQ(Elements(v), Elements(w));
  EXPECT_TRUE(w.IsValid());
  ASSERT_EQ(1u, rec.Messages().size());
  EXPECT_EQ("2000|0|TLAObject::TVectorD(int, int, ...)|argument list must be terminated by \"END\"",
            rec.Last());
}

TEST(TVectorDTest, ResizeKeepsTheCommonIndices) {
  const double abc[] = {1, 2, 3};
  TVectorD g(0, 2, abc);
  g.SetTol(0.1);
  // Growing from 3 to 8 moves the elements out of the object, fills the new ones with 0 and sets
  // the tolerance back to the default.
  g.ResizeTo(8);
  EXPECT_FALSE(InsideObject(g));
  EXPECT_EQ((std::vector<double>{1, 2, 3, 0, 0, 0, 0, 0}), Elements(g));
  EXPECT_EQ(TMatrixDBase::kDefaultTol, g.GetTol());

  // Values stay with their index, not with their position. Going from 0..2 to 1..4 keeps indices 1
  // and 2, so 2 and 3 move to the front. Going to -1..1 keeps indices 0 and 1 behind a new zero.
  TVectorD up(0, 2, abc), down(0, 2, abc);
  up.ResizeTo(1, 4);
  EXPECT_EQ((std::vector<double>{2, 3, 0, 0}), Elements(up));
  down.ResizeTo(-1, 1);
  EXPECT_EQ((std::vector<double>{0, 1, 2}), Elements(down));

  std::vector<double> seven{1, 2, 3, 4, 5, 6, 7};
  TVectorD heap(3, 9, seven.data());
  // Indices 6 and 7 held 4 and 5, and with only two elements left the data moves back into the
  // object.
  heap.ResizeTo(6, 7);
  EXPECT_TRUE(InsideObject(heap));
  EXPECT_EQ((std::vector<double>{4, 5}), Elements(heap));

  TVectorD z(5, 9);
  z.SetTol(0.2);
  // Resizing to no elements empties the vector but keeps its lower bound 5 and its tolerance,
  // unlike the other resizes here. It can be given elements again afterwards.
  z.ResizeTo(0, -1);
  EXPECT_EQ(5, z.GetLwb());
  EXPECT_EQ(0, z.GetNrows());
  EXPECT_EQ(0.2, z.GetTol());
  z.ResizeTo(2, 3);
  EXPECT_EQ(2, z.GetNrows());

  TVectorD fixed(3, 0.3, true);
  TVectorD other(3);
  // With the last constructor argument true, assignment leaves the tolerance at 0.3 instead of
  // taking that of the source. The resize below still resets it.
  fixed = other;
  EXPECT_EQ(0.3, fixed.GetTol());
  fixed.ResizeTo(4);
  EXPECT_EQ(TMatrixDBase::kDefaultTol, fixed.GetTol());
}

TEST(TVectorDTest, AdoptedStorageRefusesResizing) {
  ErrorState state;
  RecordingHandler rec;
  double data[3] = {1, 2, 3};
  TVectorD v;
  v.Use(3, data);
  v(2) = 30;
  EXPECT_EQ(30.0, data[2]);
  // The bounds asked for are the ones it already has, and the call is refused all the same:
  // ownership decides, not whether anything would change.
  v.ResizeTo(0, 2);
  EXPECT_EQ("2000|0|TLAObject::ResizeTo(lwb,upb)|Not owner of data array,cannot resize", rec.Last());
  EXPECT_FALSE(v.IsValid());
  EXPECT_EQ(data, v.GetMatrixArray());
  TVectorD owner(2), window;
  // The window works on the owner's elements, so the owner has to outlive it. Declaring the owner
  // first ensures this, since locals are destroyed in reverse order.
  window.Use(owner);
  window(0) = 4;
  EXPECT_EQ(4.0, owner(0));
}

TEST(TVectorDTest, AssignmentNeedsEqualBounds) {
  ErrorState state;
  RecordingHandler rec;
  // Both have three elements, but 0..2 and 1..3 are different bounds, and assignment does not
  // adjust them.
  TVectorD a(0, 2), b(1, 3);
  a = b;
  EXPECT_EQ("2000|0|TLAObject::operator=(const TVectorD &)|vectors not compatible", rec.Last());
  EXPECT_FALSE(a.IsValid());
  TVectorD c(1, 3);
  c(2) = 7;
  b = c;
  EXPECT_EQ(7.0, b(2));
  b = b;
  EXPECT_EQ(7.0, b(2));
}

TEST(TVectorDTest, SubVectors) {
  ErrorState state;
  RecordingHandler rec;
  std::vector<double> d{10, 11, 12, 13, 14, 15};
  TVectorD v(0, 5, d.data());
  // The option works in either case and makes the result start at index 0 instead of 2.
  for (const char *opt : {"S", "s"}) {
    TVectorD t;
    v.GetSub(2, 4, t, opt);
    EXPECT_EQ(0, t.GetLwb());
    EXPECT_EQ((std::vector<double>{12, 13, 14}), Elements(t));
  }
  TVectorD kept = v.GetSub(2, 4, "");
  EXPECT_EQ(2, kept.GetLwb());
  EXPECT_EQ(4, kept.GetUpb());

  struct Case {
    int lwb, upb;
    const char *message;
  } cases[] = {
      {-1, 2, "row_lwb out of bounds"}, {1, 6, "row_upb out of bounds"}, {3, 2, "row_upb < row_lwb"}};
  for (const Case &c : cases) {
    TVectorD t(1);
    v.GetSub(c.lwb, c.upb, t);
    EXPECT_EQ(std::string("2000|0|TLAObject::GetSub|") + c.message, rec.Last());
    EXPECT_FALSE(t.IsValid());
  }

  double one[1] = {-1};
  TVectorD window;
  window.Use(1, one);
  // Five elements do not fit the borrowed single one, and the window may not be resized.
  v.GetSub(0, 4, window);
  EXPECT_EQ(-1.0, one[0]); // the refused target receives nothing

  TVectorD target(1, 4);
  TVectorD src(7, 8);
  src(7) = 1;
  src(8) = 2;
  // The source's own bounds 7..8 play no part: its elements go to indices 3 and 4 of the target.
  target.SetSub(3, src);
  EXPECT_EQ((std::vector<double>{0, 0, 1, 2}), Elements(target));
  target.SetSub(0, src);
  EXPECT_EQ("2000|0|TLAObject::SetSub|row_lwb outof bounds", rec.Last());
  EXPECT_FALSE(target.IsValid());
  target.MakeValid();
  // Two elements starting at index 4 would need index 5, past the upper bound. Nothing is copied,
  // not even the element that would fit.
  target.SetSub(4, src);
  EXPECT_EQ("2000|0|TLAObject::SetSub|source vector too large", rec.Last());
  EXPECT_EQ((std::vector<double>{0, 0, 1, 2}), Elements(target));
}

TEST(TVectorDTest, ElementAccessIsChecked) {
  ErrorState state;
  TError::SetUseMessageBox(false);
  TVectorD v(2, 4);
  v(4) = 1;
  testing::internal::CaptureStderr();
  EXPECT_THROW(v(5) = 2, plat::EAbort);
  testing::internal::GetCapturedStderr();
  RecordingHandler rec;
  // Square brackets treat a bad index more mildly than parentheses: they report it and return a
  // spare element, so the write goes nowhere and the vector keeps its zeros.
  v[1] = 3; // scratch element
  EXPECT_EQ(0.0, v(2) + v(3));
  EXPECT_EQ(1u, rec.Messages().size());
}

TEST(TVectorDTest, PrintLayout) {
  ErrorState state;
  std::string shown;
  // The sink holds a reference to the local string, so the string must exist for as long as the
  // sink can be called.
  TLAObject::SetShowMessageSink([&](const std::string &t) { shown = t; });
  TVectorD v(-1, 0);
  v(-1) = 2.5;
  v.Print("v");
  EXPECT_EQ(
      "\nVector (2) v is as follows\n\n     |        1  |\n------------------\n  -1 |2.5 \n   0 |0 \n\n",
      shown);
  TVectorD empty;
  empty.Print("e");
  EXPECT_EQ("\nVector (0) e is as follows\n\n     |        1  |\n------------------\n\n", shown);
}

TEST(TVectorDTest, ShiftAndSetTol) {
  TVectorD v(3);
  // Shift moves both bounds by the same amount, from 0..2 to 4..6, without touching the number of
  // elements.
  v.Shift(4);
  EXPECT_EQ(4, v.GetLwb());
  EXPECT_EQ(6, v.GetUpb());
  EXPECT_EQ(TMatrixDBase::kDefaultTol, v.SetTol(-1));
  v.SetTol(0.5);
  EXPECT_EQ(0.5, v.GetTol());
}

} // namespace
