// The DICOM folder browser's rules over folder trees written with DCMTK:
// rows, filter boxes, sorting, the selection tools and the layout counts.

#include "seriesdesk/DicomBrowserModel.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/tests/TestEnv.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Defaults describe one complete MR image, so a test names only the attributes it cares about. The
// tests use designated initializers, which C++ accepts only in declaration order, so reordering
// these fields breaks the callers. The doubled backslash is a single one in the value, the DICOM
// separator between multiple values.
struct Attrs {
  std::string instance = "1", position = "0\\0\\0", studyDate = "20240101",
              imageType = "ORIGINAL\\PRIMARY\\M", patient = "Doe^John", time = "120000.000000", echo = "1",
              series = "3";
};

// Returns void because a gtest ASSERT can only be used in such a function. A failed save ends this
// helper, not the test that called it.
void Write(const std::string &path, const Attrs &a) {
  DcmFileFormat file;
  DcmDataset *ds = file.getDataset();
  char uid[100];
  ds->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
  // A fresh instance UID per call keeps files written from equal Attrs distinct as DICOM
  // instances.
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  ds->putAndInsertString(DCM_Modality, "MR");
  ds->putAndInsertString(DCM_InstanceNumber, a.instance.c_str());
  ds->putAndInsertString(DCM_ImagePositionPatient, a.position.c_str());
  // An empty study date leaves the element out of the file instead of storing it without a value.
  if (!a.studyDate.empty())
    ds->putAndInsertString(DCM_StudyDate, a.studyDate.c_str());
  ds->putAndInsertString(DCM_ImageType, a.imageType.c_str());
  ds->putAndInsertString(DCM_PatientName, a.patient.c_str());
  ds->putAndInsertString(DCM_AcquisitionTime, a.time.c_str());
  ds->putAndInsertString(DCM_EchoNumbers, a.echo.c_str());
  ds->putAndInsertString(DCM_SeriesNumber, a.series.c_str());
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

std::string Tree(const std::string &name) {
  const std::string root = tagkit_test::NewPath(name);
  fs::create_directories(root);
  return root;
}

// Keeps the row order, so comparing a column also checks the sorting. The index is not
// bounds-checked.
std::vector<std::string> Column(const DicomBrowserModel &m, int value) {
  std::vector<std::string> out;
  for (const DicomBrowserRow &r : m.rows)
    out.push_back(r.values[static_cast<size_t>(value)]);
  return out;
}

// hhmmss.ffffff of a second count within one day.
std::string Clock(double seconds) {
  // Integer division splits off hours and minutes, and the rest keeps its fraction. For 43210.0
  // that is 43210 / 3600 = 12, 720 % 60 = 0 and 43210 - 43200 = 10, giving "120010.000000". The
  // width of 9 pads seconds below ten, so 2 becomes "02.000000".
  const int s = static_cast<int>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%09.6f", s / 3600, s / 60 % 60, seconds - s / 60 * 60);
  return text;
}

} // namespace

TEST(DicomBrowserModel, ScanListsTheTreeWithoutDicomdirAndNormalisesValues) {
  const std::string root = Tree("scan");
  // "-0.000" here and "0" in IM10 are different texts for one X position, so the X box must merge
  // them into a single entry.
  Write(root + "/a/IM2", {.instance = "2", .position = "-0.000\\10.50\\-120.50"});
  Write(root + "/a/b/IM10",
        {.instance = "10", .position = "0\\10.5\\-120.5", .imageType = "DERIVED\\PRIMARY\\DIFFUSION\\ADC"});
  Write(root + "/IM100", {.instance = "100", .imageType = "DERIVED\\PRIMARY\\M\\ND"});
  // This is a readable MR image like the others, so only its name can keep it out of the rows.
  Write(root + "/DICOMDIR", {});
  tagkit_test::WriteAll(root + "/notes.txt", "not an image");
  const std::string cwd = fs::current_path();

  DicomBrowserModel m;
  m.Scan(root, {}, {});
  EXPECT_EQ(fs::current_path(), cwd); // the walk goes by path
  ASSERT_EQ(m.rows.size(), 3u);
  // Ascending image numbers, although the files lie at three folder depths. The zero padding makes
  // text order agree with number order: unpadded, "10" would come before "2".
  EXPECT_EQ(Column(m, 1), (std::vector<std::string>{"0002", "0010", "0100"}));
  const auto &imageNo = m.boxes[DicomBrowserModel::ImageNo];
  EXPECT_EQ(imageNo.entries, (std::vector<std::string>{"0002", "0010", "0100", "All"}));
  EXPECT_TRUE(imageNo.enabled);
  // The sign of a negative zero is dropped.
  EXPECT_EQ(m.rows[0].values[3], "0");
  EXPECT_EQ(m.rows[0].values[5], "-120.5");
  EXPECT_EQ(m.boxes[DicomBrowserModel::XPos].entries, (std::vector<std::string>{"0", "All"}));
  // One real value: shown and disabled.
  EXPECT_EQ(m.boxes[DicomBrowserModel::XPos].Shown(), "0");
  EXPECT_FALSE(m.boxes[DicomBrowserModel::XPos].enabled);
  // The first two parts go in both rows, but the rest is not treated alike: "DIFFUSION\ADC" loses
  // its last part, while "M\ND" keeps both.
  EXPECT_EQ(m.rows[1].values[10], "DIFFUSION");
  EXPECT_EQ(m.rows[2].values[10], "M\\ND");
  // Filtering on the image type keeps its rows only.
  auto &type = m.boxes[DicomBrowserModel::ImageType];
  type.index = static_cast<int>(std::find(type.entries.begin(), type.entries.end(), "DIFFUSION") -
                                type.entries.begin());
  // Applies the changed box to the rows without another Scan.
  m.UpdateImageList();
  ASSERT_EQ(m.rows.size(), 1u);
  EXPECT_EQ(m.rows[0].values[1], "0010");
}

TEST(DicomBrowserModel, SortableNumbersAndImageTypes) {
  // Numbers are padded to four characters, zeros going before a minus sign, but zero itself gives
  // only three. As plain text this still sorts by value: "00-3" comes before "000" because '-'
  // precedes '0', and "000" comes before "0007" because it is its prefix. Text that is no number
  // gives "NA".
  const std::pair<const char *, const char *> numbers[] = {{"7", "0007"},  {"42", "0042"},  {"0", "000"},
                                                           {"-3", "00-3"}, {"100", "0100"}, {"2024", "2024"},
                                                           {"x", "NA"}};
  for (const auto &[in, out] : numbers)
    EXPECT_EQ(DicomBrowserModel::CreateSortableNumber(in), out) << in;
  // A type with a single part has nothing to strip and comes back whole.
  EXPECT_EQ(DicomBrowserModel::ReduceImageType("ORIGINAL"), "ORIGINAL");
  EXPECT_EQ(DicomBrowserModel::PositionValues(nullptr)[2], "NA");
}

// Positions read and print with a point in any locale; a text with a number
// at its start shows that number.
TEST(DicomBrowserModel, PositionValuesIgnoreACommaLocale) {
  // Copied at once, because a later setlocale call may overwrite the string that the returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // A failed setlocale changes nothing, so the skip needs no restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no comma locale installed";
  // The texts cover spaces around a value, a negative zero, a trailing unit, a part with no number
  // and a leading plus sign. A part without a number reads as "0", unlike a missing position,
  // which gives "NA".
  const std::string position = "-10.5\\ 2.25 \\-0";
  const std::string odd = "12.5mm\\x\\+3";
  const auto values = DicomBrowserModel::PositionValues(&position);
  const auto rest = DicomBrowserModel::PositionValues(&odd);
  // The locale belongs to the whole process, so it goes back before anything else runs. Both
  // conversions must stay above this line, or they would no longer run under the comma locale.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(values[0], "-10.5");
  EXPECT_EQ(values[1], "2.25");
  EXPECT_EQ(values[2], "0");
  EXPECT_EQ(rest[0], "12.5");
  EXPECT_EQ(rest[1], "0");
  EXPECT_EQ(rest[2], "3");
}

// The positions print as printf's "%.15g" in the C locale does: values of
// every magnitude, subnormal to huge, halves and long fractions, signs, and
// the texts that read as no finite number.
TEST(DicomBrowserModel, PositionValuesPrintAsTheCFormatDoes) {
  // Several values sit where "%.15g" changes its form: 1e-4 prints as 0.0001 but 1e-5 with an
  // exponent, and 1e15 is the first power of ten to need one. 99999.99999999999 has 16 digits, so
  // rounding to 15 carries all the way up to 100000.
  std::vector<double> values = {0.5,
                                -0.5,
                                1e-310,
                                -4.9e-324,
                                1e15,
                                1e16,
                                123456789012345678.0,
                                0.1,
                                1.0 / 3,
                                2.0 / 3,
                                1e-5,
                                1e-4,
                                99999.99999999999,
                                1e300,
                                -1.7976931348623157e308};
  // A fixed seed makes a failing value come back on the next run.
  uint64_t seed = 12345;
  for (int k = 0; k < 3000; ++k) {
    // Unsigned arithmetic wraps modulo 2^64 by definition, so the overflow is intended and well
    // defined.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    double v;
    // The shift clears the top bit, which is the sign bit of a double. The sign is then chosen by
    // k: odd steps add the positive value, even steps the negative one.
    const uint64_t bits = seed >> 1;
    std::memcpy(&v, &bits, sizeof v);
    // Random bit patterns also form infinities and NaNs. They have their own cases below.
    if (std::isfinite(v))
      values.push_back(k % 2 ? v : -v);
    // The shift leaves 24 bits, 0 to 16777215. Subtracting 2^23 and dividing by 1024 gives
    // multiples of 1/1024 from -8192 up to just under 8192, which a double holds exactly.
    values.push_back(double(int64_t(seed >> 40) - (int64_t(1) << 23)) / 1024.0); // short fractions
  }
  // A position takes three values, so they are used in threes and up to two left at the end go
  // untested.
  for (size_t k = 0; k + 2 < values.size(); k += 3) {
    std::string text;
    // 17 significant digits identify a double exactly, so the model reads back the very value that
    // is then formatted with 15 digits for comparison.
    for (size_t i = 0; i < 3; ++i)
      text += (i ? "\\" : "") + plat::Format("%.17g", values[k + i]);
    const auto printed = DicomBrowserModel::PositionValues(&text);
    for (size_t i = 0; i < 3; ++i)
      ASSERT_EQ(printed[i], plat::Format("%.15g", values[k + i])) << text;
  }
  // NaN and infinity spelled as words keep their spelling and sign, while a number too large for a
  // double, 1e999, reads as "0".
  const std::pair<const char *, std::array<std::string, 3>> odd[] = {
      {"nan\\inf\\-inf", {"nan", "inf", "-inf"}}, {"-nan\\1e999\\-0", {"-nan", "0", "0"}}};
  for (const auto &[text, want] : odd) {
    const std::string position = text;
    EXPECT_EQ(DicomBrowserModel::PositionValues(&position), want) << text;
  }
}

TEST(DicomBrowserModel, DateScopeBeforeAndInvalidUserTag) {
  const std::string root = Tree("dates");
  // The reference day is 10 March 2024. The ninth is kept in both spellings, with and without
  // dots. The nine-digit text is no date and drops out, and so does the reference day itself, as
  // "before" is strict.
  Write(root + "/eight", {.instance = "1", .studyDate = "20240309"});
  Write(root + "/dots", {.instance = "2", .studyDate = "2024.03.09"});
  Write(root + "/nine", {.instance = "3", .studyDate = "202403091"});
  Write(root + "/same", {.instance = "4", .studyDate = "20240310"});
  DicomBrowserModel m;
  m.dateScope = DicomBrowserModel::BeforeDate;
  m.referenceDay = DicomBrowserModel::DayNumber(2024, 3, 10);
  // G is no hex digit. The bad tag is reported once and does not stop the scan: the rows still
  // appear, with "NA" in the user-defined column.
  m.userGroup = "00G8";
  std::vector<std::string> messages;
  m.Scan(root, {}, [&](const std::string &s) { messages.push_back(s); });
  EXPECT_EQ(messages, std::vector<std::string>{"Invalid user defined Dcm Group number tag (HEX value)"});
  EXPECT_EQ(Column(m, 1), (std::vector<std::string>{"0001", "0002"}));
  EXPECT_EQ(Column(m, 6), (std::vector<std::string>{"NA", "NA"}));
}

TEST(DicomBrowserModel, CancelledWalkReadsNothing) {
  const std::string root = Tree("cancel");
  Write(root + "/sub/IM1", {});
  DicomBrowserModel m;
  // The callback asks to stop from its first call, so the image in the subfolder is never listed.
  // The boxes must still be usable and hold "All".
  m.Scan(root, [] { return true; }, {});
  EXPECT_TRUE(m.rows.empty());
  for (const DicomFilterBox &box : m.boxes)
    EXPECT_EQ(box.entries, std::vector<std::string>{"All"});
}

TEST(DicomBrowserModel, LayoutCounts) {
  struct Case {
    int rows, positions, times, echoes;
    bool patientAll;
    int e, s, t;
  } cases[] = {{60, 3, 20, 1, false, 1, 3, 20},
               {40, 1, 20, 2, false, 2, 1, 20},
               {50, 3, 17, 1, false, 1, 1, 1},
               {60, 3, 20, 1, true, 1, 1, 1}};
  for (const Case &c : cases) {
    DicomBrowserModel m;
    for (int i = 0; i < c.rows; ++i) {
      DicomBrowserRow r;
      r.caption = "/x/IM" + std::to_string(i);
      // Each attribute cycles with its own period. In the 40-row case the echo follows the parity
      // of the time, so there are only 20 different time and echo pairs, each twice. The expected
      // 2, 1, 20 therefore rests on the distinct counts, not on the pairs.
      r.values[2] = Clock(100 + i % c.times);
      r.values[3] = r.values[4] = "0";
      r.values[5] = std::to_string(i % c.positions);
      r.values[9] = std::to_string(1 + i % c.echoes);
      m.rows.push_back(r);
    }
    auto &patient = m.boxes[DicomBrowserModel::PatID];
    patient.entries = {"All", "doe^john"};
    patient.index = c.patientAll ? 0 : 1;
    // Starting at zero shows that the call writes all three counts, since no expected count is
    // zero.
    int e = 0, s = 0, t = 0;
    m.SetupScrollSortParameters(DicomBrowserModel::stAll, &e, &s, &t);
    EXPECT_EQ(e, c.e) << c.rows;
    EXPECT_EQ(s, c.s) << c.rows;
    EXPECT_EQ(t, c.t) << c.rows;
  }
}

TEST(DicomBrowserModel, SelectionTools) {
  DicomBrowserModel m;
  m.timeTolerance = 1;
  for (double seconds : {0.0, 2.0, 4.0, 10.0}) {
    DicomBrowserRow r;
    r.values[2] = Clock(43200 + seconds);
    m.rows.push_back(r);
  }
  auto selected = [&] {
    std::vector<int> out;
    for (size_t i = 0; i < m.rows.size(); ++i)
      if (m.rows[i].selected)
        out.push_back(static_cast<int>(i));
    return out;
  };
  m.rows[1].selected = true;
  // The times are 0, 2, 4 and 10 s. From row 1 the run grows both ways over the 2 s gaps and ends
  // before the 6 s gap, which differs by more than the tolerance of 1.
  ASSERT_TRUE(m.SelectTimeRun());
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
  // Zero clears the selection. Otherwise the rows of the first run would still be selected below.
  m.SelectEvery(0);
  m.rows[3].selected = true;
  ASSERT_TRUE(m.SelectTimeRun());
  // From the last row the first gap is 6 s, so row 2 joins. The next gap of 2 s no longer fits and
  // ends the run.
  EXPECT_EQ(selected(), (std::vector<int>{2, 3}));
  // 51 characters end inside the last title, so only the start of the heading line is compared.
  EXPECT_EQ(m.CopyTimesText("User defined").substr(0, 51),
            "Acq. time;X-position;Y-position;Z-position;User def");

  // Adds eight unselected default rows to the four. Every third of 12 selects four, replacing the
  // earlier run, and leaves eight for the not-selected list.
  m.rows.resize(12);
  m.SelectEvery(3);
  EXPECT_EQ(selected(), (std::vector<int>{0, 3, 6, 9}));
  EXPECT_EQ(m.SelectedCount(), 4);
  EXPECT_EQ(m.FileNames(DicomBrowserModel::stNotSelected).size(), 8u);
}
