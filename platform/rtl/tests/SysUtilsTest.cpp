#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace plat;

TEST(Exception, AbortThrowsSilentAbortThatIsAnException) {
  try {
    Abort();
    FAIL() << "Abort returned";
  } catch (const Exception &e) {
    EXPECT_NE(dynamic_cast<const EAbort *>(&e), nullptr);
  }
  Exception e("disk full");
  EXPECT_EQ(e.Message(), "disk full");
  EXPECT_STREQ(e.what(), "disk full");
}

TEST(FileNames, NamePathAndExtension) {
  struct Case {
    const char *path, *name, *folder, *ext;
  } cases[] = {
      {"/data/series/IM0001.dcm", "IM0001.dcm", "/data/series/", ".dcm"},
      {"C:\\Images\\brain.nii.gz", "brain.nii.gz", "C:\\Images\\", ".gz"},
      {"plain", "plain", "", ""},
      {"folder/", "", "folder/", ""},
      {"", "", "", ""},
      {"a.b/noext", "noext", "a.b/", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
  }
}

TEST(NumberText, FloatToStrGeneralForm) {
  struct Case {
    double v;
    const char *text;
  } cases[] = {
      {0, "0"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},
      {0.0001, "0.0001"},
      {1e-5, "1E-5"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FloatToStr(c.v), c.text);
  EXPECT_EQ(FloatToStr(NAN), "NAN");
  EXPECT_EQ(FloatToStr(-INFINITY), "-INF");
}

TEST(NumberText, FloatToStrFFixedForm) {
  struct Case {
    double v;
    int digits;
    const char *text;
  } cases[] = {
      {52.34, 1, "52.3"},          {0.5, 3, "0.500"},         {0.0, 3, "0.000"}, {1.2345678, 3, "1.235"},
      {1234.5678, 3, "1234.600"},  {-0.0001, 3, "0.000"},     {-2.5, 1, "-2.5"}, {99999.4, 0, "99999"},
      {123456.7, 2, "1.2346E+05"}, {0.000123456, 3, "0.000"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FloatToStrF(c.v, 5, c.digits), c.text) << c.v;
}

TEST(NumberText, FloatToStrFGeneralAndFixedForms) {
  struct Case {
    double v;
    TFloatFormat format;
    int precision, digits;
    const char *text;
  } cases[] = {
      {9.07369, TFloatFormat::ffGeneral, 6, 0, "9.07369"},
      {1234567.0, TFloatFormat::ffGeneral, 6, 0, "1.23457E6"},
      {123456.4, TFloatFormat::ffGeneral, 6, 0, "123456"},
      {0.0001, TFloatFormat::ffGeneral, 6, 0, "0.0001"},
      {0.000015, TFloatFormat::ffGeneral, 6, 2, "1.5E-05"},
      {1.5e20, TFloatFormat::ffGeneral, 7, 3, "1.5E020"},
      {-2.5, TFloatFormat::ffGeneral, 6, 0, "-2.5"},
      {-0.0, TFloatFormat::ffGeneral, 6, 0, "0"},
      {1.0 / 3, TFloatFormat::ffGeneral, 6, 0, "0.333333"},
      {60.75, TFloatFormat::ffFixed, 6, 4, "60.7500"},
      {1234567.0, TFloatFormat::ffFixed, 6, 4, "1.23457E+06"},
      {0.6666666, TFloatFormat::ffFixed, 6, 6, "0.666667"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FloatToStrF(c.v, c.format, c.precision, c.digits), c.text) << c.v;
  EXPECT_EQ(FloatToStrF(2.5, TFloatFormat::ffGeneral, 6, 0, ','), "2,5");
  EXPECT_EQ(FloatToStrF(2.5, TFloatFormat::ffFixed, 6, 2, ','), "2,50");
}

TEST(NumberText, StrToFloatAcceptsNumbersAndRefusesTheRest) {
  struct Case {
    const char *text;
    bool ok;
    double v;
  } cases[] = {
      {"1.5", true, 1.5}, {" -2e3 ", true, -2000}, {"+0.25", true, 0.25}, {"1e-400", true, 0},
      {"1,5", false, 0},  {"", false, 0},          {"abc", false, 0},     {"1.5x", false, 0},
      {"--1", false, 0},  {"1e400", false, 0},     {"+-1", false, 0},
  };
  for (const Case &c : cases) {
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.text;
    }
    EXPECT_EQ(StrToFloatDef(c.text, 7.0), c.ok ? c.v : 7.0) << c.text;
  }
  try {
    StrToFloat("1,5");
    FAIL();
  } catch (const EConvertError &e) {
    EXPECT_EQ(e.Message(), "'1,5' is not a valid floating point value");
  }
}

TEST(NumberText, StrToIntRangesAndErrors) {
  EXPECT_EQ(StrToInt("42"), 42);
  EXPECT_EQ(StrToInt(" -7 "), -7);
  EXPECT_EQ(StrToInt("$FF"), 255);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(StrToIntDef("2147483648", -1), -1);
  EXPECT_EQ(StrToIntDef("1.0", -1), -1);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  int64_t big;
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
  EXPECT_THROW(StrToInt("x1"), EConvertError);
  EXPECT_EQ(IntToStr(-12), "-12");
}

TEST(NumberText, FormatHandlesLongOutput) {
  std::string long_arg(5000, 'x');
  EXPECT_EQ(Format("<%s>", long_arg.c_str()), "<" + long_arg + ">");
  EXPECT_EQ(Format("%d %.3f", 3, 2.5), "3 2.500");
}

// A comma-decimal locale in the environment must change nothing we write or read.
TEST(NumberText, CommaLocaleChangesNothing) {
  const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  const char *set = nullptr;
  for (const char *n : names)
    if ((set = std::setlocale(LC_ALL, n)) != nullptr)
      break;
  if (!set)
    GTEST_SKIP() << "no comma locale installed";
  ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
  EXPECT_EQ(FloatToStr(2.5), "2.5");
  EXPECT_EQ(Format("%.2f", 0.25), "0.25");
  EXPECT_EQ(FloatToStrF(12.3456, 6, 3), "12.346");
  EXPECT_EQ(FloatToStrF(12.3456, TFloatFormat::ffFixed, 6, 2, ','), "12,35");
  EXPECT_EQ(StrToFloat("3.75"), 3.75);
  double v;
  EXPECT_FALSE(TryStrToFloat("3,75", v));
  std::setlocale(LC_ALL, "C");
}
