/*
 * Checks the base object's status word, its copy rules, its names and the way its member reports
 * reach TError. Bits are set on one object and read back as a whole word, so a change to any other
 * bit shows up as well. Member reports pass through TError with "TLAObject::" put before the
 * location, and a RecordingHandler or a box sink shows the result.
 */
#include "matrixkit/TLAObject.h"
#include "matrixkit/TMatrixD.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// A new object starts with 0x02000000, and SetBit cannot reach the top byte: both calls below
// leave the word as it was. MakeZombie does set 0x04000000 there.
TEST(TLAObjectTest, StatusWordKeepsItsTopByte) {
  TLAObject o;
  EXPECT_EQ(0x02000000u, o.GetStatusWord());
  o.SetBit(0x02000000);
  o.SetBit(0x04000000);
  EXPECT_EQ(0x02000000u, o.GetStatusWord());
  o.InvertBit(0x4000);
  EXPECT_TRUE(o.TestBit(0x4000));
  o.InvertBit(0x4000);
  EXPECT_FALSE(o.TestBit(0x4000));
  o.SetBit(0x401, true);
  EXPECT_EQ(0x401u, o.TestBits(0xFFFF));
  o.SetBit(0x400, false);
  // Of this mask just bit 0 takes effect, clearing what is left of 0x401; the top byte stays.
  o.ResetBit(0xFF000001);
  EXPECT_EQ(0x02000000u, o.GetStatusWord());
  o.MakeZombie();
  EXPECT_TRUE(o.TestBit(0x04000000));
}

TEST(TLAObjectTest, CopyingCarriesIdentityButNotTheTargetsToleranceBit) {
  TLAObject src;
  src.SetUniqueID(7);
  // The word becomes 0x02004011. A copy keeps 0x4000 and drops the 0x11 bits, giving 0x02004000.
  src.SetBit(0x11 | 0x4000);
  TLAObject copy(src);
  EXPECT_EQ(7u, copy.GetUniqueID());
  EXPECT_EQ(0x02004000u, copy.GetStatusWord());

  // Bit 0x400 belongs to the target: assignment neither clears it here nor brings it over from a
  // source below.
  TLAObject fixedTarget;
  fixedTarget.SetBit(0x400);
  fixedTarget = src;
  EXPECT_TRUE(fixedTarget.TestBit(0x400));
  EXPECT_FALSE(fixedTarget.TestBit(0x11));

  TLAObject plainTarget;
  TLAObject fixedSource;
  fixedSource.SetBit(0x400);
  plainTarget = fixedSource;
  EXPECT_FALSE(plainTarget.TestBit(0x400));

  TLAObject target;
  target.SetBit(0x400);
  src.Copy(target);
  EXPECT_EQ(7u, target.GetUniqueID());
  // 0x4000 came from the source and 0x400 is the target's own.
  EXPECT_EQ(0x02004400u, target.GetStatusWord());
}

TEST(TLAObjectTest, NamesAndPrint) {
  TLAObject o;
  EXPECT_STREQ("TLAObject", o.ClassName());
  EXPECT_STREQ("TLAObject", o.GetName());
  EXPECT_STREQ("Basic linear algebra object", o.GetTitle());
  testing::internal::CaptureStdout();
  o.Print("ignored");
  EXPECT_EQ("OBJ: TLAObject\tTLAObject\tBasic linear algebra object\n",
            testing::internal::GetCapturedStdout());
}

TEST(TLAObjectTest, MemberMessagesCarryTheClassName) {
  mktest::ErrorState state;
  mktest::RecordingHandler rec;
  TLAObject o;
  o.Warning("Foo(int)", "n=%d", 3);
  o.AbstractMethod("Bar()");
  o.MayNotUse("Baz()");
  o.Fatal("F", "x");
  EXPECT_EQ((std::vector<std::string>{
                "1000|0|TLAObject::Foo(int)|n=3", "1000|0|TLAObject::Bar()|this method must be overridden!",
                "1000|0|TLAObject::Baz()|may not use this method", "5000|1|TLAObject::F|x"}),
            rec.Messages());
  // The static call has no object, so its location gets no class prefix.
  TError::AbstractMethod("Static()");
  EXPECT_EQ("1000|0|Static()|this method must be overridden!", rec.Last());
}

TEST(TLAObjectTest, MismatchedAssignmentReportsUnderTheMemberLocation) {
  mktest::ErrorState state;
  mktest::RecordingHandler rec;
  // The shapes differ, so the assignment reports and leaves the target invalid. The location names
  // TLAObject although the objects are matrices.
  TMatrixD a(2, 2), b(3, 3);
  a = b;
  EXPECT_EQ("2000|0|TLAObject::operator=(const TMatrixD &)|matrices not compatible", rec.Last());
  EXPECT_FALSE(a.IsValid());
}

TEST(TLAObjectTest, DefaultBoxCaptionForAMemberError) {
  mktest::ErrorState state;
  std::string caption;
  TError::SetMessageBoxSink([&](const char *, const char *c, TError::EIcon) { caption = c; });
  TLAObject o;
  o.Error("Method()", "m");
  EXPECT_EQ("Error in <TLAObject::Method()>", caption);
}

} // namespace
