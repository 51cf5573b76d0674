/*
 * Fixes the text format of stored transformations: line layout, number formatting, and which
 * inputs the reader accepts or rejects. The current layout has 21 lines: version, three vertex
 * values, scale rows, rotation rows, three angles, order code, unit code and translation rows. The
 * older one has neither version nor angles, so the angles come from the rotation matrix. Tests
 * write through the utility class or place raw text with the helpers, then read back. Line numbers
 * in the checks count from zero.
 */
#include "utilities/geometry/TGeomTransformationUtils.h"

#include "GeomTestSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

using geomtest::Near;
using geomtest::TempPath;
using geomtest::Vec;
using U = TGeomTransformationUtils;

// Binary mode keeps the carriage returns, which the layout tests compare byte for byte.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

const char *const kUnitRow[] = {"1;0;0;0", "0;1;0;0", "0;0;1;0", "0;0;0;1"};

// The two equal blocks in the loop are scale and rotation; the three zeros after them are the
// angles, followed by order code 1 and unit code 1. Some tests edit this text by searching for
// patterns, so a changed line can shift what they replace.
std::string UnitFile(const char *version = "Ver=1.1") {
  std::string s = std::string(version) + "\r\n0\r\n0\r\n0\r\n";
  for (int m = 0; m < 2; ++m)
    for (const char *r : kUnitRow)
      s += std::string(r) + "\r\n";
  s += "0\r\n0\r\n0\r\n1\r\n1\r\n";
  for (const char *r : kUnitRow)
    s += std::string(r) + "\r\n";
  return s;
}

TGeomTransformation Sample(std::mt19937 &gen, std::uniform_real_distribution<double> &d) {
  const TMatrixD t = U::GetTranslationMatrix(d(gen), d(gen), d(gen));
  const TMatrixD r = U::GetRotationMatrix(d(gen), d(gen), d(gen));
  const TMatrixD s = U::GetScaleMatrix(d(gen), d(gen), d(gen));
  // The factors spread the vertex from tiny to about 1e11, so both plain and exponent notation get
  // written.
  const TVectorD v = Vec({d(gen) / 7, d(gen) * 1e-6, d(gen) * 1e9, 1});
  return TGeomTransformation(t, r, s, v, false, 0.001);
}

TEST(TransformationFile, UnitTransformationLayout) {
  const std::string path = TempPath("unit.trf");
  U::WriteTransformation(path, TGeomTransformation());
  EXPECT_EQ(ReadAll(path), UnitFile());
  // Writing again replaces the whole content.
  WriteAll(path, std::string(4000, 'x'));
  U::WriteTransformation(path, TGeomTransformation());
  EXPECT_EQ(ReadAll(path), UnitFile());
}

TEST(TransformationFile, NumberFormat) {
  TGeomTransformation t;
  TMatrixD m = t.GetTranslation();
  m(0, 0) = 0.00001;
  m(0, 1) = 0.0001;
  m(0, 2) = 1e15;
  m(0, 3) = 1.0 / 3.0;
  m(1, 0) = -2.5;
  m(1, 1) = -0.0;
  m(1, 2) = 999999999999999.0;
  m(1, 3) = 2.5e20;
  t.SetTranslation(m);
  const std::string path = TempPath("numbers.trf");
  U::WriteTransformation(path, t);
  plat::TStringList lines;
  lines.LoadFromFile(path);
  ASSERT_EQ(lines.Count(), 21);
  // Values carry up to 15 significant digits. Below 0.0001 and from 1E15 upwards the exponent form
  // takes over, and negative zero loses its sign.
  EXPECT_EQ(lines.Get(17), "1E-5;0.0001;1E15;0.333333333333333");
  EXPECT_EQ(lines.Get(18), "-2.5;0;999999999999999;2.5E20");
}

TEST(TransformationFile, RoundTripKeepsFifteenDigits) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> d(-100.0, 100.0);
  TGeomTransformation t(Sample(gen, d));
  // The inverted matrices are written as they stand, so the reader returns them with the flag off.
  t.Invert(); // the flag is not stored
  t.eulerAngles = TEulerAngles(d(gen) / 50, d(gen) / 50, d(gen) / 50, TEulerAngles::eRadians,
                               TEulerAngles::eXZY, true, 0.0);
  const std::string path = TempPath("random.trf");
  U::WriteTransformation(path, t);
  const TGeomTransformation r = U::ReadTransformation(path);
  EXPECT_FALSE(r.IsInverse());
  // The file holds three vertex values; the fourth element is set to 1 on reading.
  EXPECT_EQ(r.GetVertex()[3], 1.0);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(r.GetVertex()[i], t.GetVertex()[i], 1e-13 * std::abs(t.GetVertex()[i]));
  // The tolerance grows with the element above 1 and stays absolute below, which matches a loss
  // after the fifteenth digit.
  auto same = [](const TMatrixD &a, const TMatrixD &b) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (std::abs(a(i, j) - b(i, j)) > 5e-15 * std::max(1.0, std::abs(b(i, j))))
          return false;
    return true;
  };
  EXPECT_TRUE(same(r.GetScale(), t.GetScale()));
  EXPECT_TRUE(same(r.GetRotation(), t.GetRotation()));
  EXPECT_TRUE(same(r.GetTranslation(), t.GetTranslation()));
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(r.eulerAngles[i], t.eulerAngles[i], 1e-15 * 10);
  EXPECT_EQ(r.eulerAngles.GetOrder(), TEulerAngles::eXZY);
  EXPECT_EQ(r.eulerAngles.GetRepresentation(), TEulerAngles::eRadians);
}

TEST(TransformationFile, DegreesAreWrittenAsRadiansWithTheirCode) {
  TGeomTransformation t;
  t.eulerAngles = TEulerAngles(90.0, -45.0, 0.0, TEulerAngles::eDegrees, TEulerAngles::eYXZ);
  const std::string path = TempPath("degrees.trf");
  U::WriteTransformation(path, t);
  EXPECT_EQ(t.eulerAngles[0], 90.0); // the caller's object is untouched
  plat::TStringList lines;
  lines.LoadFromFile(path);
  // Pi/2 at 15 digits is 1.57079632679490, and the final zero is dropped. The next two lines are
  // the order code, 0 for eYXZ, and the unit code, 1 for radians.
  EXPECT_EQ(lines.Get(12), "1.5707963267949");
  EXPECT_EQ(lines.Get(15), "0");
  EXPECT_EQ(lines.Get(16), "1");
  const TGeomTransformation r = U::ReadTransformation(path);
  EXPECT_EQ(r.eulerAngles.GetRepresentation(), TEulerAngles::eRadians);
  TEulerAngles back = r.eulerAngles;
  back.ToDegrees();
  EXPECT_NEAR(back[0], 90.0, 1e-12);
  EXPECT_NEAR(back[1], -45.0, 1e-12);
}

TEST(TransformationFile, OlderLayoutTakesAnglesFromTheRotation) {
  const TMatrixD r =
      U::GetRotationMatrix(TEulerAngles(0.1, -0.2, 0.3, TEulerAngles::eRadians, TEulerAngles::eZXY));
  // Starts straight with the vertex and uses bare line feeds, both of which the reader must
  // accept.
  std::string s = "1.5\n-2\n3\n";
  for (const char *row : kUnitRow)
    s += std::string(row) + "\n";
  for (int i = 0; i < 4; ++i)
    s += plat::FloatToStr(r(i, 0)) + ";" + plat::FloatToStr(r(i, 1)) + ";" + plat::FloatToStr(r(i, 2)) + ";" +
         plat::FloatToStr(r(i, 3)) + "\n";
  s += "1;0;0;7\n0;1;0;8\n0;0;1;9\n0;0;0;1\n";
  const std::string path = TempPath("old.trf");
  WriteAll(path, s);
  const TGeomTransformation t = U::ReadTransformation(path);
  EXPECT_TRUE(geomtest::NearVec(t.GetVertex(), {1.5, -2, 3, 1}, 0));
  // The matrix was built in ZXY order, the one the reader extracts with, so the original angles
  // return up to the precision of the text.
  EXPECT_NEAR(t.eulerAngles[0], 0.1, 1e-13);
  EXPECT_NEAR(t.eulerAngles[1], -0.2, 1e-13);
  EXPECT_NEAR(t.eulerAngles[2], 0.3, 1e-13);
  EXPECT_EQ(t.eulerAngles.GetOrder(), TEulerAngles::eZXY);
  EXPECT_EQ(t.eulerAngles.GetRepresentation(), TEulerAngles::eRadians);
  EXPECT_TRUE(Near(t.GetTranslation(), U::GetTranslationMatrix(7.0, 8.0, 9.0), 0));
}

TEST(TransformationFile, LenientAndStrictReading) {
  const std::string path = TempPath("variants.trf");
  std::string blanks = UnitFile("Ver=1.10");
  // Blanks around elements are allowed. The next edit searches from the end to hit the last angle
  // and the two codes after it, and turns the order into 7, which the reader passes on as it is.
  blanks.replace(blanks.find("1;0;0;0"), 7, "1 ; 0;0 ;0");
  blanks.replace(blanks.rfind("0\r\n1\r\n1\r\n"), 9, "0\r\n7\r\n1\r\n"); // order code 7
  blanks += "extra\r\nlines\r\nare\r\nignored\r\n";
  WriteAll(path, blanks);
  const TGeomTransformation t = U::ReadTransformation(path);
  EXPECT_TRUE(t.IsUnitTransformation());
  EXPECT_EQ(static_cast<int>(t.eulerAngles.GetOrder()), 7);

  struct Bad {
    const char *what, *from, *to;
  } bad[] = {{"three elements", "0;1;0;0", "0;1;0"},
             {"five elements", "0;1;0;0", "0;1;0;0;0"},
             {"comma", "0;1;0;0", "0;1,0;0;0"},
             {"empty line", "Ver=1.1\r\n0\r\n", "Ver=1.1\r\n\r\n"}};
  // Each replacement hits the first match: the second scale row, or the first vertex value in the
  // last case.
  for (const Bad &b : bad) {
    std::string s = UnitFile();
    s.replace(s.find(b.from), std::string(b.from).size(), b.to);
    WriteAll(path, s);
    EXPECT_THROW(U::ReadTransformation(path), plat::EConvertError) << b.what;
  }
  std::string s = UnitFile();
  // Turns the unit code into a letter; the order code before it stays valid.
  s.replace(s.rfind("1\r\n1\r\n"), 6, "1\r\nx\r\n");
  WriteAll(path, s);
  EXPECT_THROW(U::ReadTransformation(path), plat::EConvertError);

  std::string truncated = UnitFile();
  // Dropping the last translation row raises the string list's error for a missing line, not a
  // conversion error.
  truncated.erase(truncated.rfind("0;0;0;1\r\n"));
  WriteAll(path, truncated); // 20 lines
  EXPECT_THROW(U::ReadTransformation(path), plat::EStringListError);
  WriteAll(path, "");
  EXPECT_THROW(U::ReadTransformation(path), plat::EStringListError);
  WriteAll(path, "Ver=2.0\r\n");
  // The lone line is rejected for its content before a second one is asked for, hence the
  // conversion error.
  EXPECT_THROW(U::ReadTransformation(path), plat::EConvertError);
  EXPECT_THROW(U::ReadTransformation(TempPath("missing-dir/none.trf")), plat::EFOpenError);
  EXPECT_THROW(U::WriteTransformation(TempPath("missing-dir/none.trf"), TGeomTransformation()),
               plat::EFCreateError);
}

} // namespace
