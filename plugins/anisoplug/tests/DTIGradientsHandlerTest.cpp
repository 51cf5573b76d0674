/*
 * Checks how a gradient table is filled, queried, copied and rotated. Small tests build local
 * tables entry by entry, while those that need an image series go through Init on the shared
 * singleton, which takes its entries from the image headers or from a stored text configuration.
 * Entries are numbered from 0 and lookups answer with a kind: 0 for b=0, 1 for a direction, 2 for
 * an excluded entry, -1 outside the table. Repetition figures are read after UpdateTableInfo.
 * Matrices use indices 1 to 3, and messages to the user are collected in sink.
 */
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "matrixkit/TMatrixD.h"
#include "platform/rtl/Exception.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/tests/DiffusionTestSupport.h"
#include "utilities/math/MathUtils.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Table = DTIGradientsHandler;

class GradientTableTest : public DiffusionTest {
protected:
  // The singleton keeps its entries, name and matrices between calls, so a later Init or
  // ResetTable in the same test replaces what an earlier step built.
  Table &table() { return *Table::GetInstance(); }
  static std::string userFolder() { return DTIAttrib::GetInstance()->GetConfigurationPath(true); }
  // Sets the header's diffusion attributes of image i.
  static void header(FakeSlice &s, int i, int b, float x, float y, float z) {
    // Taken by reference, so the writes land in the image's own header, where Init reads them.
    ImagePar &p = *s.image(i)->GetImageParameters();
    p.diffusionBValue = b;
    p.diffusionGradientDirection[0] = x;
    p.diffusionGradientDirection[1] = y;
    p.diffusionGradientDirection[2] = z;
  }
  // Flattens a matrix with indices 1 to 3 row by row, so vectors can be compared in one step:
  // element [2][3] ends up at index 5.
  static std::vector<float> matrix(float **m) {
    std::vector<float> v;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        v.push_back(m[i][j]);
    return v;
  }
};

// kC already has length 1 (0.36 + 0.64), so after doubling and normalising it comes back as the
// same direction.
const float kA[3] = {1, 0, 0}, kB[3] = {0, 1, 0}, kC[3] = {0, 0.6f, 0.8f};

TEST_F(GradientTableTest, RepeatedDirectionsFormChainsAndAverage) {
  struct Case {
    const char *name;
    std::vector<int> order; // 0, 1, 2: directions A, B, C
  } cases[] = {{"consecutive", {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}},
               {"interleaved", {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}}};
  const float *dirs[3] = {kA, kB, kC};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    // The b=0 entry takes index 0, which puts the twelve directions at entries 1 to 12; hence
    // order[e - 1] below.
    t.AddbZero();
    for (int d : c.order) {
      float v[3] = {dirs[d][0] * 2, dirs[d][1] * 2, dirs[d][2] * 2}; // normalised when added
      t.AddDirection(v);
    }
    t.UpdateTableInfo();
    // Four occurrences count as three repetitions, because the first one is not a repeat.
    EXPECT_EQ(t.GetNumberOfRepetitions(), 3);
    EXPECT_EQ(t.GetNumberOfDirections(), 3);
    EXPECT_TRUE(t.CanAverage());
    EXPECT_EQ(t.GetNumberOfbZeroImages(), 1);
    // Each direction's entries are one forward chain ending in -1.
    int chains = 0;
    // An entry is the head of a chain when no earlier entry links to it. Counting heads shows that
    // each direction has a single chain rather than several partial ones.
    for (int e = 1; e <= 12; ++e) {
      bool isHead = true;
      for (int f = 1; f < e; ++f)
        isHead = isHead && t.GetNextRepeatedEntry(f) != e;
      if (!isHead)
        continue;
      ++chains;
      int length = 1;
      // Follows the links until -1. In the interleaved order direction A runs through entries 1,
      // 4, 7 and 10, in the consecutive order through 1, 2, 3 and 4.
      for (int n = t.GetNextRepeatedEntry(e); n >= 0; n = t.GetNextRepeatedEntry(n)) {
        EXPECT_EQ(c.order[n - 1], c.order[e - 1]);
        ++length;
      }
      EXPECT_EQ(length, 4);
    }
    EXPECT_EQ(chains, 3);
    float g[3];
    // Entry 12 is the last one. It was added with length 2 and must come back with length 1.
    ASSERT_EQ(t.GetDirection(12, g), 1);
    EXPECT_NEAR(std::hypot(g[0], g[1], g[2]), 1.0, 1e-6);
  }

  Table odd;
  for (int i = 0; i < 12; ++i) {
    float v[3] = {std::cos(0.2f * i), std::sin(0.2f * i), 0.3f};
    odd.AddDirection(v);
  }
  // Equal to the vector of i = 0, so one direction occurs twice and the other eleven once. Such an
  // uneven table cannot be averaged, and its direction count stays at the 13 entries instead of
  // the 12 distinct directions.
  float again[3] = {1, 0, 0.3f};
  odd.AddDirection(again);
  odd.UpdateTableInfo();
  EXPECT_EQ(odd.GetNumberOfRepetitions(), 1);
  EXPECT_EQ(odd.GetNumberOfDirections(), 13);
  EXPECT_FALSE(odd.CanAverage());
}

TEST_F(GradientTableTest, LookupsOutsideAndOnSpecialEntries) {
  Table t;
  t.AddbZero();
  t.AddDummy();
  // Length 5, stored as 0, 0.6, 0.8 at entry 2, behind the b=0 entry and the excluded one.
  float v[3] = {0, 3, 4};
  t.AddDirection(v);
  // The sevens reveal any write. Lookups outside the table, on b=0 and on an excluded entry must
  // leave the output alone, which the check of out[0] confirms before entry 2 is read.
  float out[3] = {7, 7, 7};
  EXPECT_EQ(t.GetDirection(-1, out), -1);
  // With three entries the valid indices are 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(t.GetDirection(3, out), -1);
  EXPECT_EQ(t.GetNextRepeatedEntry(t.GetNumberOfEntries()), -1);
  EXPECT_EQ(t.GetNextRepeatedEntry(0), -1);
  EXPECT_EQ(t.GetDirection(0, out), 0);
  EXPECT_EQ(t.GetTransformedDirection(1, out), 2);
  EXPECT_EQ(out[0], 7.0f);
  // A table that was never given a transformation returns the normalised direction unchanged.
  EXPECT_EQ(t.GetTransformedDirection(2, out), 1);
  EXPECT_FLOAT_EQ(out[1], 0.6f);
  EXPECT_FLOAT_EQ(out[2], 0.8f);
  EXPECT_EQ(t.GetNumberOfDirections(), 1);
  EXPECT_EQ(t.GetNumberOfbZeroImages(), 1);
  t.ResetTable();
  EXPECT_EQ(t.GetNumberOfEntries(), 0);
  EXPECT_EQ(t.GetCurrentConfiguration(), "Not specified");
}

// Every entry's answers, the counts and both matrices; the copy owns its own.
TEST_F(GradientTableTest, CopyIsEqualAndIndependent) {
  // Seven images, to match the seven entries added below; HasValidConfig is later asked about this
  // series.
  FakeSlice s(7, 2, 2);
  s.setManufacturer("SIEMENS");
  // Init has to come before the manual entries, since it replaces the table's contents. It also
  // ties the table to the series and its vendor.
  table().Init(&s);
  table().ResetTable();
  // b=0, A, C, A, excluded, b=0, C: each direction repeated once.
  table().AddbZero();
  for (const float *d : {kA, kC, kA}) {
    float v[3] = {d[0], d[1], d[2]};
    table().AddDirection(v);
  }
  table().AddDummy();
  table().AddbZero();
  float c[3] = {kC[0], kC[1], kC[2]};
  table().AddDirection(c);
  table().UpdateTableInfo();
  table().SetBvalue(800);
  table().SetCurrentConfiguration("mine");
  float **t = MathUtils::GetMatrix(1, 3, 1, 3);
  // Nine different values from 0.4 to 1.2, so an element that is lost or transposed in the copy
  // shows up.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      t[i][j] = static_cast<float>(i * 3 + j) / 10.0f;
  table().SetTransformationMatrix(t);
  // Released before the table is used again, so its later answers must not depend on t. The bounds
  // have to be those given to GetMatrix.
  MathUtils::FreeMatrix(t, 1, 3, 1, 3);
  table().SetupRotationMatrix();
  // Written through the returned pointer after the matrix has been set up, to give the rotation an
  // element that a recomputed one would not reproduce.
  table().GetRotationMatrix()[1][2] = 0.25f;

  const Table copy(table());
  const auto same = [](const Table &a, const Table &b) {
    EXPECT_EQ(a.GetNumberOfEntries(), b.GetNumberOfEntries());
    EXPECT_EQ(a.GetNumberOfDirections(), b.GetNumberOfDirections());
    EXPECT_EQ(a.GetNumberOfRepetitions(), b.GetNumberOfRepetitions());
    EXPECT_EQ(a.GetNumberOfbZeroImages(), b.GetNumberOfbZeroImages());
    EXPECT_EQ(a.GetBvalue(), b.GetBvalue());
    EXPECT_EQ(a.GetVendor(), b.GetVendor());
    EXPECT_EQ(a.GetRotateToSlice(), b.GetRotateToSlice());
    EXPECT_EQ(a.CanAverage(), b.CanAverage());
    EXPECT_EQ(a.GetCurrentConfiguration(), b.GetCurrentConfiguration());
    EXPECT_EQ(matrix(a.GetRotationMatrix()), matrix(b.GetRotationMatrix()));
    // Runs from -1 to the entry count inclusive, so both tables must also agree just outside their
    // range.
    for (int e = -1; e <= a.GetNumberOfEntries(); ++e) {
      // Equal starting values make outputs that a lookup leaves untouched compare as equal.
      float ga[3] = {7, 7, 7}, gb[3] = {7, 7, 7};
      EXPECT_EQ(a.GetTransformedDirection(e, ga), b.GetTransformedDirection(e, gb)) << e;
      EXPECT_EQ(std::vector<float>(ga, ga + 3), std::vector<float>(gb, gb + 3)) << e;
      EXPECT_EQ(a.GetNextRepeatedEntry(e), b.GetNextRepeatedEntry(e)) << e;
    }
  };
  same(copy, table());
  EXPECT_EQ(copy.GetNumberOfRepetitions(), 1);
  EXPECT_TRUE(copy.CanAverage());
  EXPECT_TRUE(copy.HasValidConfig(&s));
  // Equal contents are not enough: a shared pointer would let a change to one table reach the
  // other.
  EXPECT_NE(copy.GetRotationMatrix(), table().GetRotationMatrix());

  // A second copy serves as the reference from here on, because the original is about to be
  // changed.
  const Table before(copy);
  table().GetTransformationMatrix()[1][1] = 5;
  table().GetRotationMatrix()[1][1] = 5;
  table().Init(&s); // finds no configuration: an empty table
  ASSERT_EQ(table().GetNumberOfEntries(), 0);
  same(copy, before);
  // The motion rotation of the copy starts from its own directions as read.
  Table rotated(copy);
  // No motion parameters are attached to the series in this test, so the call must leave the
  // directions as they were.
  rotated.ApplyMotionRotations();
  same(rotated, before);
}

TEST_F(GradientTableTest, VectorTextsRoundTrip) {
  const float diagonal[3] = {std::sqrt(0.5f), std::sqrt(0.5f), 0};
  EXPECT_EQ(Table::ConvertVectorToString(diagonal), "0.7071, 0.7071, 0.0000");
  const float mixed[3] = {-0.123456f, 12.34567f, 1e-6f};
  // The second number becomes 12.3460, not 12.3457: the text looks like a value cut to five
  // significant digits and then padded to four decimals. The third shows that a tiny value prints
  // as zero without an exponent.
  EXPECT_EQ(Table::ConvertVectorToString(mixed), "-0.1235, 12.3460, 0.0000");
  float v[3];
  Table::ExtractVectorFromString("0.7071, 0.7071, 0.0000", v);
  EXPECT_FLOAT_EQ(v[0], 0.7071f);
  EXPECT_FLOAT_EQ(v[1], 0.7071f);
  EXPECT_FLOAT_EQ(v[2], 0.0f);
  // Blanks before and after the numbers and commas are accepted.
  Table::ExtractVectorFromString("  -1 ,0.5,   2  ", v);
  EXPECT_FLOAT_EQ(v[0], -1.0f);
  EXPECT_FLOAT_EQ(v[2], 2.0f);
  EXPECT_THROW(Table::ExtractVectorFromString("1, 2", v), plat::EConvertError);
  // The word that stored configurations use for an excluded entry is not a vector and raises, just
  // as a missing component does.
  EXPECT_THROW(Table::ExtractVectorFromString("EXCLUDED", v), plat::EConvertError);
}

TEST_F(GradientTableTest, HeaderTableByVendor) {
  struct Case {
    const char *manufacturer;
    int vendor;
    int isotropicKind; // an image with b 1000 and gradient 0, 0, 0
    // Expected transformation, flattened row by row. For GE the last element is -1, which turns
    // the z component round.
    std::vector<float> T;
    bool rotate;
  } cases[] = {
      {"Philips Medical Systems", 2, 2, {1, 0, 0, 0, 1, 0, 0, 0, 1}, true},
      {"SIEMENS", 1, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, true},
      {"GE MEDICAL SYSTEMS", 0, 0, {1, 0, 0, 0, 1, 0, 0, 0, -1}, false},
      {"Acme Imaging", 3, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.manufacturer);
    FakeSlice s(4, 4, 4);
    s.setManufacturer(c.manufacturer);
    header(s, 0, 0, 0, 0, 0);
    header(s, 1, 1000, 0, 0, 0);
    // Length 2, to show that header gradients are normalised too. Its b value of 800 differs from
    // that of the last image.
    header(s, 2, 800, 0, 2, 0);
    header(s, 3, 1000, 0, 0, 1);
    table().Init(&s);
    EXPECT_EQ(table().GetVendor(), c.vendor);
    EXPECT_EQ(table().GetCurrentConfiguration(), "Extracted from header");
    EXPECT_EQ(table().GetBvalue(), 1000); // the last non-zero one
    EXPECT_TRUE(table().HasValidConfig(&s));
    float g[3];
    // A b value without a gradient is excluded for Philips but taken as b=0 for the other three
    // vendors.
    EXPECT_EQ(table().GetDirection(1, g), c.isotropicKind);
    EXPECT_EQ(table().GetDirection(2, g), 1);
    EXPECT_FLOAT_EQ(g[1], 1.0f);
    // Images 2 and 3; the image without a gradient does not count as a direction for any vendor.
    EXPECT_EQ(table().GetNumberOfDirections(), 2);
    EXPECT_EQ(matrix(table().GetTransformationMatrix()), c.T);
    EXPECT_EQ(table().GetRotateToSlice(), c.rotate);
    EXPECT_TRUE(sink.texts.empty());
  }
  FakeSlice other(2, 2, 2);
  // A table of four entries does not fit a series of two images.
  EXPECT_FALSE(table().HasValidConfig(&other));
  // Without any b value the header gives no table.
  table().Init(&other);
  EXPECT_EQ(table().GetCurrentConfiguration(), "Not specified");
  EXPECT_EQ(table().GetNumberOfEntries(), 0);
}

TEST_F(GradientTableTest, UnsortedInstanceNumbersWarnOnce) {
  FakeSlice s(4, 2, 2);
  s.setManufacturer("SIEMENS");
  for (int i = 0; i < 4; ++i)
    header(s, i, i ? 1000 : 0, 1, static_cast<float>(i), 0);
  // The number falls from 9 at image 1 to 1 at image 3, so the order is broken somewhere between
  // them whatever image 2 carries.
  s.image(1)->GetImageParameters()->instanceNumber = 9;
  s.image(3)->GetImageParameters()->instanceNumber = 1;
  s.teSorted = true;
  table().Init(&s);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.icons[0], itWarning);
  EXPECT_EQ(sink.texts[0],
            "The images in this dataset are not sorted according to Image Number. This could affect "
            "the determination/specification of the DTI gradient configuration setup, and possibly "
            "result in a mismatch between the gradient matrix and the images.");
  EXPECT_EQ(table().GetNumberOfEntries(), 4); // processing went on
  // A different series number is no disorder.
  sink.texts.clear();
  // Image 3 keeps the lower number 1 but now belongs to another series, so the drop no longer
  // counts.
  s.image(3)->GetImageParameters()->seriesNumber = 6;
  s.image(1)->GetImageParameters()->instanceNumber = 2;
  table().Init(&s);
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(GradientTableTest, GeMarkerReadsNothingAndFallsBackToUserConfigurations) {
  FakeSlice s(3, 2, 2);
  s.setManufacturer("GE MEDICAL SYSTEMS");
  header(s, 0, 0, 0, 0, 0);
  // The -1000 in the x component is enough to reject the header as a whole: image 2 has an
  // ordinary direction, yet no entry is made for it either.
  header(s, 1, 1000, -1000, 0, 1);
  header(s, 2, 1000, 0, 1, 0);
  table().Init(&s);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0],
            "Interpretation of gradient information in DTI images from GE machines with encoding "
            "direction that is not coloumn wise is not supported. Gradients are not extracted from "
            "the header.");
  EXPECT_EQ(table().GetNumberOfEntries(), 0);
  EXPECT_FALSE(table().HasValidConfig(&s));

  // The number before the underscore is the image count the file applies to, and the text after
  // it, up to the first dot, becomes the configuration name.
  writeFile(userFolder() + "3_my scheme.txt", "0=0, 0, 0\n1=1, 0, 0\n2=0, 1, 0\nbvalue=700\nrotate=0\n");
  table().Init(&s);
  EXPECT_EQ(table().GetCurrentConfiguration(), "my scheme");
  // The b value comes from the file, not from the 1000 still present in the header.
  EXPECT_EQ(table().GetBvalue(), 700);
  EXPECT_EQ(table().GetNumberOfEntries(), 3);
  EXPECT_TRUE(table().HasValidConfig(&s));
}

TEST_F(GradientTableTest, UserConfigurationIsChosenByItsCount) {
  FakeSlice s(30, 2, 2); // no diffusion attributes in the header
  // Builds 30 entries: one b=0, two excluded, and 27 directions (first, i, 0). The argument
  // `first` makes the files differ in content, so it is visible which one was read.
  auto config = [](float first, const std::string &tail) {
    std::string text = "0=0,0,0\n1=EXCLUDED\n2=100, 100, 100\n";
    for (int i = 3; i < 30; ++i)
      text += std::to_string(i) + "=" + std::to_string(first) + ", " + std::to_string(i) + ", 0\n";
    return text + tail;
  };
  // Would come first by name, but the prefix 030 is not accepted for 30 images.
  writeFile(userFolder() + "030_zero.txt", config(9, "bvalue=100\n"));
  writeFile(userFolder() + "30_beta.txt", config(2, "bvalue=900\n"));
  // Chosen over beta, being first by name. The name ends at the first dot, giving "alpha". The
  // matrix keys replace single elements and leave the others as in the identity.
  writeFile(userFolder() + "30_alpha.v2.txt", config(1, "bvalue=1000\nTransfMatrix1[1][1]=-1.0000\n"
                                                        "TransfMatrix1[2][3]=0.5000\nrotate=2\n"));
  // Has the right count and sorts before alpha, but the extension rules it out.
  writeFile(userFolder() + "30_aardvark.dat", config(5, "bvalue=5\n"));
  // Init searches a folder for files; the working directory of the process must be the same
  // afterwards.
  const std::filesystem::path cwd = std::filesystem::current_path();
  table().Init(&s);
  EXPECT_EQ(std::filesystem::current_path(), cwd);
  EXPECT_EQ(table().GetCurrentConfiguration(), "alpha");
  EXPECT_EQ(table().GetBvalue(), 1000);
  EXPECT_EQ(table().GetNumberOfEntries(), 30);
  EXPECT_EQ(table().GetNumberOfbZeroImages(), 1);
  EXPECT_EQ(table().GetNumberOfDirections(), 27);
  float g[3] = {};
  EXPECT_EQ(table().GetDirection(1, g), 2);
  // The vector 100, 100, 100 is another way of writing an excluded entry, equivalent to the word
  // in entry 1.
  EXPECT_EQ(table().GetDirection(2, g), 2);
  EXPECT_EQ(table().GetDirection(3, g), 1);
  // Entry 3 was stored as (1, 3, 0), whose length is the square root of 10.
  EXPECT_NEAR(g[0], 1 / std::sqrt(10.0f), 1e-6);
  EXPECT_EQ(matrix(table().GetTransformationMatrix()), (std::vector<float>{-1, 0, 0, 0, 1, 0.5f, 0, 0, 1}));
  // "rotate" other than 1 keeps the identity.
  EXPECT_FALSE(table().GetRotateToSlice());
  EXPECT_EQ(matrix(table().GetRotationMatrix()), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  // With the override on the stored configuration wins over the header.
  for (int i = 0; i < 30; ++i) {
    s.image(i)->GetImageParameters()->diffusionBValue = i ? 1000 : 0;
    s.image(i)->GetImageParameters()->diffusionGradientDirection[0] = static_cast<float>(i);
    s.image(i)->GetImageParameters()->diffusionGradientDirection[1] = 1;
  }
  table().Init(&s);
  // A usable header takes precedence by default, although the matching files are still in the
  // folder.
  EXPECT_EQ(table().GetCurrentConfiguration(), "Extracted from header");
  DTIAttrib::GetInstance()->DTIConfigOverrideHeader = true;
  table().Init(&s);
  EXPECT_EQ(table().GetCurrentConfiguration(), "alpha");
}

TEST_F(GradientTableTest, BadStoredNumbersRaiseAndLeaveTheTableUnnamed) {
  FakeSlice s(3, 2, 2);
  // Covers an index above 3, an index of 0, a key without indices, values that are not numbers,
  // and a line without a key.
  const char *tails[] = {
      "TransfMatrix1[4][1]=1\n", "TransfMatrix1[1][0]=1\n", "TransfMatrix=1\n", "bvalue=high\n", "1, 0, 0\n",
      "TransfMatrix1[1][1]=x\n"};
  for (const char *tail : tails) {
    SCOPED_TRACE(tail);
    // The same file is overwritten on each pass and its first three lines are valid, so the
    // failure can come from the tail alone.
    writeFile(userFolder() + "3_bad.txt", std::string("0=0, 0, 0\n1=1, 0, 0\n2=0, 1, 0\n") + tail);
    // The exception leaves Init and reaches the caller. The table must then carry no configuration
    // name and have its transformation at the identity, even though valid lines preceded the bad
    // one.
    EXPECT_THROW(table().Init(&s), plat::EConvertError);
    EXPECT_EQ(table().GetCurrentConfiguration(), "Not specified");
    EXPECT_EQ(matrix(table().GetTransformationMatrix()), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  }
}

TEST_F(GradientTableTest, PhilipsTransformationFollowsOrientationFoldOverAndFatShift) {
  // orientation (0 sag, 1 ax, 2 cor), fold-over (0 FH, 1 AP, 2 LR), swap,
  // and the fat-shift letters of sign codes 0, 1, 2.
  struct Row {
    int orientation, foldOver;
    bool swap;
    const char *codes[3];
  } rows[] = {
      {1, 1, true, {"RFA", "LP", "H"}},  {1, 2, false, {"LFA", "RP", "H"}}, {2, 0, true, {"RHA", "LF", "P"}},
      {2, 2, false, {"LHA", "RF", "P"}}, {0, 0, true, {"LHA", "FP", "R"}},  {0, 1, false, {"LHP", "FA", "R"}},
  };
  // The position of a letter is the fat-shift code handed over: R is 0, L 1, F 2, H 3, A 4, P 5.
  const std::string letters = "RLFHAP";
  FakeSlice s(1, 2, 2);
  // Ties the table to the slice. The orientation is changed afterwards and has no parameter of its
  // own in the calls below, so the table must read it from s each time.
  table().Init(&s);
  float **t = MathUtils::GetMatrix(1, 3, 1, 3);
  for (const Row &r : rows)
    for (int code = 0; code < 3; ++code)
      for (char letter : std::string(r.codes[code])) {
        SCOPED_TRACE(std::to_string(r.orientation) + "/" + std::to_string(r.foldOver) + "/" + letter);
        s.orientation = r.orientation;
        // Starts as true, so the false expected below has to be written by the call.
        bool rotate = true;
        table().GetPhilipsTransformation(false, 0, rotate, t, static_cast<int>(letters.find(letter)),
                                         r.foldOver);
        // The sign code selects the one axis that is negated. For the first row with R the code is
        // 0, so d1 is -1 and the swapped matrix is 0, -1, 0 / -1, 0, 0 / 0, 0, 1.
        const float d1 = code == 0 ? -1 : 1, d2 = code == 1 ? -1 : 1, d3 = code == 2 ? -1 : 1;
        const std::vector<float> expected = r.swap ? std::vector<float>{0, -d2, 0, d1, 0, 0, 0, 0, d3}
                                                   : std::vector<float>{d1, 0, 0, 0, d2, 0, 0, 0, d3};
        EXPECT_EQ(matrix(t), expected);
        EXPECT_FALSE(rotate);
      }
  bool rotate = true;
  s.orientation = 1;
  table().GetPhilipsTransformation(false, 0, rotate, t, 0, 0); // axial FH: refused by the editor
  EXPECT_EQ(matrix(t), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_FALSE(rotate);
  // An orientation outside 0 to 2 gives the identity as well.
  s.orientation = 3;
  table().GetPhilipsTransformation(false, 0, rotate, t, 0, 1);
  EXPECT_EQ(matrix(t), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // With the first argument true, the call sets rotate, which the calls before had left false.
  table().GetPhilipsTransformation(true, 0, rotate, t, 0, 1);
  EXPECT_TRUE(rotate);
  MathUtils::FreeMatrix(t, 1, 3, 1, 3);
}

TEST_F(GradientTableTest, RotationIntoAnObliqueSliceIsOrthonormal) {
  FakeSlice s(2, 2, 2);
  const Eigen::Matrix3d rot =
      (Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized())).toRotationMatrix();
  const double dims[3] = {0.9, 1.1, 3.0};
  for (int i = 0; i < 3; ++i) {
    // Each column is a slice axis scaled by its voxel size. The sizes differ, so a rotation that
    // failed to divide them out would not be orthonormal.
    for (int j = 0; j < 3; ++j)
      s.geometry[i][j] = static_cast<float>(rot(i, j) * dims[j]);
    s.geometry[i][3] = 10.0f * (i + 1);
    s.voxel[i] = static_cast<float>(dims[i]);
  }
  s.setManufacturer("SIEMENS");
  table().Init(&s);
  table().SetupRotationMatrix();
  ASSERT_TRUE(table().GetRotateToSlice());
  float **r = table().GetRotationMatrix();
  Eigen::Matrix3d R;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      R(i, j) = r[i + 1][j + 1];
  EXPECT_LT((R * R.transpose() - Eigen::Matrix3d::Identity()).norm(), 1e-5);
  // A determinant of +1 rules out a mirrored system, which the orthogonality check alone would let
  // through.
  EXPECT_NEAR(R.determinant(), 1.0, 1e-5);
  // The table's matrix leads from the magnet frame into the slice, the inverse of rot; for a
  // rotation that is the transpose.
  EXPECT_LT((R - rot.transpose()).norm(), 1e-5);
  // The magnet-frame direction of the slice's row axis becomes x.
  float v[3] = {static_cast<float>(rot(0, 0)), static_cast<float>(rot(1, 0)), static_cast<float>(rot(2, 0))};
  table().TransformVectorToImageSystem(v);
  EXPECT_NEAR(v[0], 1.0, 1e-5);
  EXPECT_NEAR(v[1], 0.0, 1e-5);
  std::string text = "0, 1, 0";
  // Sets the rotation back to the identity so that the transformation matrix acts alone in the
  // text check.
  table().InitRotationMatrix();
  float **T = MathUtils::GetMatrix(1, 3, 1, 3);
  bool rotate = false;
  Table::GetGETransformation(0, rotate, T);
  // Negates y, the one component present in the text, so 0, 1, 0 becomes 0, -1, 0.
  T[2][2] = -1;
  table().SetTransformationMatrix(T);
  MathUtils::FreeMatrix(T, 1, 3, 1, 3);
  // The text overload rewrites its argument in place, with four decimals.
  table().TransformVectorToImageSystem(text);
  EXPECT_EQ(text, "0.0000, -1.0000, 0.0000");
}

TEST_F(GradientTableTest, MotionRotationsStartFromTheDirectionsAsRead) {
  FakeSlice s(5, 2, 2);
  table().Init(&s);
  float d0[3] = {0, 0, 1}, d1[3] = {1, 0, 0}, d2[3] = {0.6f, 0.8f, 0}, d3[3] = {0, 1, 1};
  table().AddDirection(d0); // entry 0: the reference volume
  table().AddDirection(d1);
  table().AddbZero();
  table().AddDirection(d2);
  table().AddDirection(d3);
  // Taken from the table, not from the input arrays, because d3 was normalised when it was added.
  std::vector<Eigen::Vector3d> read;
  for (int e = 0; e < 5; ++e) {
    float g[3] = {};
    table().GetDirection(e, g);
    read.emplace_back(g[0], g[1], g[2]);
  }
  // One column for each entry after the reference: column e - 1 belongs to entry e. The b=0 entry
  // 2 has a column too, although there is no direction to turn.
  TMatrixD cookie(9, 4);
  for (int k = 0; k < 4; ++k) {
    // Rows 3, 4 and 5 hold the angles about x, y and z in radians. The x angle grows with the
    // column, so a column shifted by one entry gives a wrong direction.
    cookie(3, k) = 0.1 * (k + 1);
    cookie(4, k) = -0.2;
    cookie(5, k) = 0.3;
  }
  s.setCookie("IntraInterCoregTrf", &cookie);
  // The second run must give the same result as the first; rotating the already rotated directions
  // would add the angles up.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    table().ApplyMotionRotations();
    for (int e = 0; e < 5; ++e) {
      float g[3] = {9, 9, 9};
      const int kind = table().GetDirection(e, g);
      if (kind != 1)
        continue;
      Eigen::Vector3d expected = read[e];
      if (e > 0) {
        // The product applies z first, then x, then y. With three nonzero angles, another order
        // gives a different direction.
        const Eigen::Matrix3d R = (Eigen::AngleAxisd(-0.2, Eigen::Vector3d::UnitY()) *
                                   Eigen::AngleAxisd(0.1 * e, Eigen::Vector3d::UnitX()) *
                                   Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()))
                                      .toRotationMatrix();
        expected = R * read[e];
      }
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(g[i], expected[i], 1e-6) << "entry " << e;
    }
  }
  EXPECT_TRUE(sink.texts.empty());

  // Three columns cannot serve the four entries after the reference, so the parameters are refused
  // with a message.
  TMatrixD tooFew(9, 3);
  tooFew(3, 0) = 1;
  s.setCookie("IntraInterCoregTrf", &tooFew);
  table().ApplyMotionRotations();
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "Motion correction parameters do not match the gradient table");
  float g[3];
  table().GetDirection(1, g);
  // The accepted parameters had turned entry 1 to an x of about 0.93. The value 1 shows that a
  // refused set also takes back the earlier rotation.
  EXPECT_FLOAT_EQ(g[0], 1.0f);
}

} // namespace
