/*
 * Checks the double and int arrays through resizing, bounds reports, sums, copying and adoption of
 * a heap block. Values copies the storage into a std::vector, so size and contents are compared in
 * one step. The bounds test reads each report back from a RecordingHandler as one string with
 * fields separated by bars.
 */
#include "matrixkit/TArrayD.h"
#include "matrixkit/TArrayI.h"

#include <gtest/gtest.h>

#include <cctype>

#include "TestSupport.h"

namespace {

std::vector<double> Values(const TArrayD &a) {
  return std::vector<double>(a.GetArray(), a.GetArray() + a.GetSize());
}

TEST(TArrayTest, ResizeKeepsTheHeadAndZeroesTheTail) {
  TArrayD a(3);
  EXPECT_EQ((std::vector<double>{0, 0, 0}), Values(a));
  a[0] = 1;
  a[1] = 2;
  a[2] = 3;
  a.Set(5);
  EXPECT_EQ((std::vector<double>{1, 2, 3, 0, 0}), Values(a));
  const double *before = a.GetArray();
  // A negative size and the current size both leave the storage alone, so the pointer taken before
  // still holds.
  a.Set(-1);
  a.Set(5);
  EXPECT_EQ(before, a.GetArray());
  a.Set(2);
  EXPECT_EQ((std::vector<double>{1, 2}), Values(a));
  a.Set(0);
  EXPECT_EQ(nullptr, a.GetArray());
  EXPECT_EQ(0, a.GetSize());
}

TEST(TArrayTest, OutOfBoundsIsReportedAndNeverTouchesMemory) {
  mktest::ErrorState state;
  mktest::RecordingHandler rec;
  TArrayD a(4);
  EXPECT_EQ(0.0, a.At(-1));
  const std::string head = "2000|0|TArrayD::At|index -1 out of bounds (size: 4, this: 0x";
  const std::string last = rec.Last();
  // The address is eight lower-case hex digits, then the closing bracket: nine characters after
  // the head.
  ASSERT_EQ(head.size() + 9, last.size()) << last;
  EXPECT_EQ(head, last.substr(0, head.size()));
  for (size_t i = head.size(); i < head.size() + 8; ++i)
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(last[i])) &&
                !std::isupper(static_cast<unsigned char>(last[i])));
  EXPECT_EQ(')', last.back());
  // Index 4 is the first one past the end; the value 9 is dropped.
  a.AddAt(9, 4);
  EXPECT_EQ(0u, rec.Last().find("2000|0|TArrayD::AddAt|index 4 out of bounds (size: 4"));
  EXPECT_EQ((std::vector<double>{0, 0, 0, 0}), Values(a));
  a[7] = 5; // falls back to the first element
  EXPECT_EQ(5.0, a[0]);
  EXPECT_EQ(0u, rec.Last().find("2000|0|TArrayD::operator[]|index 7 out of bounds (size: 4"));

  TArrayD empty;
  empty[0] = 3; // no element to fall back to: nothing is written
  EXPECT_EQ(0, empty.GetSize());
  // The cast selects the const overload, which also yields 0 when there is no element.
  EXPECT_EQ(0.0, static_cast<const TArrayD &>(empty)[0]);

  TArrayI ints(2);
  EXPECT_EQ(0, ints.At(2));
  EXPECT_EQ(0u, rec.Last().find("2000|0|TArrayI::At|index 2 out of bounds (size: 2"));
}

TEST(TArrayTest, AddAtReplaces) {
  TArrayD a(3);
  a.AddAt(1.0, 1);
  a.AddAt(2.5, 1);
  EXPECT_EQ(2.5, a.At(1));
}

TEST(TArrayTest, IntSumIsFormedInDouble) {
  const int v[] = {1, 2, 2147483647};
  TArrayI a(3, v);
  // The sum is 3 above the largest int, so adding in int would overflow.
  EXPECT_EQ(2147483650.0, a.GetSum());
  a.Reset(4);
  EXPECT_EQ(12.0, a.GetSum());
  a.Reset();
  EXPECT_EQ(0.0, a.GetSum());
}

TEST(TArrayTest, AssignmentCopiesIntoExistingStorage) {
  const double v[] = {1, 2, 3}, w[] = {4, 5, 6};
  TArrayD a(3, v), b(3, w);
  const double *storage = a.GetArray();
  a = b;
  EXPECT_EQ(storage, a.GetArray());
  EXPECT_EQ((std::vector<double>{4, 5, 6}), Values(a));
  a = a;
  EXPECT_EQ((std::vector<double>{4, 5, 6}), Values(a));
  TArrayD c(a);
  // The copy owns its elements: writing to c leaves a[0] at 4.
  c[0] = 9;
  EXPECT_EQ(4.0, a[0]);
  TArrayD d;
  c.Copy(d);
  EXPECT_EQ((std::vector<double>{9, 5, 6}), Values(d));
}

TEST(TArrayTest, NullSourceGivesZeroedElements) {
  TArrayD a(3, nullptr);
  EXPECT_EQ((std::vector<double>{0, 0, 0}), Values(a));
  const double v[] = {1, 2};
  a.Set(2, v);
  // A null source overwrites the old 1, 2 with zeros.
  a.Set(2, nullptr);
  EXPECT_EQ((std::vector<double>{0, 0}), Values(a));
}

TEST(TArrayTest, AdoptTakesOverTheArray) {
  TArrayI a(2);
  int *p = new int[3]{7, 8, 9};
  // The array owns p from here on, so the test doesn't delete it.
  a.Adopt(3, p);
  EXPECT_EQ(p, a.GetArray());
  EXPECT_EQ(8, a[1]);
}

} // namespace
