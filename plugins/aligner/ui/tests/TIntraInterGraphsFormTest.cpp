/*
 * Checks how the nine-row matrix stored under the cookie "IntraInterCoregTrf" becomes text lines,
 * summaries and chart curves. The fixture gives each cell a value that tells its row, column and
 * sign, so a swapped row or a lost unit conversion shows up as a wrong number. One test calls
 * MoCoResults directly; the others go through the form, with and without its window. Flags writes
 * to a shared settings instance, so it has to run before the form that should see the switches is
 * built.
 */
#include "plugins/aligner/ui/TIntraInterGraphsForm.h"
#include "matrixkit/TMatrixD.h"
#include "platform/rtl/Classes.h"
#include "plugins/aligner/detail/MoCoTable.h"
#include "plugins/aligner/tests/CoregRunSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

namespace {

using namespace QtCharts;

constexpr double kDeg = 0.017453292519943295;

class Graphs : public CoregRunTest {
protected:
  // A series of `scans` dynamic scans whose cookie holds value (r + 1) / 10
  // + c / 100 in row r, column c (rotations as that many degrees).
  std::unique_ptr<VolumeSeries> Corrected(int scans, int columns) {
    // One Motion goes with each scan after the first, so scans - 1 matrix columns fit the series
    // exactly; fewer columns make a matrix that is too short.
    auto s = std::make_unique<VolumeSeries>(4, 4, 1, 1, 1, 1, Blobs, std::vector<Motion>(scans - 1));
    auto *m = new TMatrixD(9, columns);
    // Rows 3 to 5 are stored in radians and odd columns are negative: row 3, column 1 is -0.41
    // degrees, stored as about -0.00716.
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < columns; ++c)
        (*m)(r, c) = ((r + 1) / 10.0 + c / 100.0) * (r >= 3 && r <= 5 ? kDeg : 1.0) * (c % 2 ? -1 : 1);
    s->setCookie("IntraInterCoregTrf", m);
    return s;
  }
  void Flags(bool motion, bool eddy) {
    TCoregAttrib::GetInstance()->fMotionCorrection = motion;
    TCoregAttrib::GetInstance()->fEddyCurrentCorrection = eddy;
  }
};

std::vector<std::string> Lines(const plat::TStringList &l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.Count(); ++i)
    out.push_back(l.Get(i));
  return out;
}

// Compared character by character, so the blanks before Rotation#1 and Rotation#3 count, as does
// the lack of a closing semicolon, which the value rows do have.
const char *const kHeader = "Translation#1;Translation#2;Translation#3; Rotation#1;Rotation#2; Rotation#3";

TEST_F(Graphs, BatchTableAndSummaries) {
  auto s = Corrected(3, 2);
  plat::TStringList lines;
  // A mean of absolute values cannot be -1, so a summary that was never written is noticed.
  float summary[2] = {-1, -1};
  aligner::detail::MoCoResults(s.get(), &lines, summary);
  EXPECT_EQ(Lines(lines), (std::vector<std::string>{kHeader, "0.1000;0.2000;0.3000;0.4000;0.5000;0.6000;",
                                                    "-0.1100;-0.2100;-0.3100;-0.4100;-0.5100;-0.6100;"}));
  // Mean absolute values per axis over the 3 scans.
  EXPECT_FLOAT_EQ(summary[0], ((0.1 + 0.11) + (0.2 + 0.21) + (0.3 + 0.31)) / 3.0 / 3.0);
  // (0.81 + 1.01 + 1.21) / 9 is about 0.3367. One division by 3 is for the scans, where the first
  // adds zero, the other for the axes.
  EXPECT_FLOAT_EQ(summary[1], ((0.4 + 0.41) + (0.5 + 0.51) + (0.6 + 0.61)) / 3.0 / 3.0);
  // Six significant digits are kept before the text is filled up to four decimals: 123.456789
  // becomes 123.457, then 123.4570.
  EXPECT_EQ(aligner::detail::FixedText(123.456789f), "123.4570");

  // One scan, no cookie, or fewer columns than scans: nothing past the matrix.
  auto one = Corrected(1, 1);
  auto none = std::make_unique<VolumeSeries>(4, 4, 1, 1, 1, 1, Blobs, std::vector<Motion>(4));
  for (VolumeSeries *series : {one.get(), none.get()}) {
    plat::TStringList l;
    float sum[2] = {-1, -1};
    aligner::detail::MoCoResults(series, &l, sum);
    EXPECT_EQ(Lines(l), std::vector<std::string>{kHeader});
    EXPECT_EQ(sum[0], 0.0f);
    EXPECT_EQ(sum[1], 0.0f);
  }
  auto short_ = Corrected(4, 1);
  plat::TStringList l;
  // A null summary is accepted here. Of the three value rows only the first has a matrix column;
  // the others must read as zeros.
  aligner::detail::MoCoResults(short_.get(), &l, nullptr);
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Get(3), "0.0000;0.0000;0.0000;0.0000;0.0000;0.0000;");
}

TEST_F(Graphs, ChoiceFollowsTheCorrectionSwitches) {
  auto s = Corrected(5, 4);
  const struct {
    bool motion, eddy;
    std::vector<QString> items;
  } cases[] = {
      {true, false, {"Rotations (deg)", "Translations (mm)"}},
      {true, true, {"Rotations (deg)", "Translations (mm)", "Shear / Scale"}},
      {false, true, {"Shear / Scale", "Translations (mm)"}},
      {false, false, {}},
  };
  for (const auto &c : cases) {
    Flags(c.motion, c.eddy);
    TIntraInterGraphsForm form(nullptr, s.get(), true);
    std::vector<QString> items;
    for (int i = 0; i < form.ComboBox1->count(); ++i)
      items.push_back(form.ComboBox1->itemText(i));
    EXPECT_EQ(items, c.items);
    const auto series = form.Chart1->chart()->series();
    // Three curves are expected even with both switches off, when the combo box has no items.
    ASSERT_EQ(series.size(), 3);
    // Rotations first when motion is corrected; otherwise rows 6 to 8.
    auto *first = static_cast<QLineSeries *>(series[0]);
    EXPECT_EQ(first->name(), c.motion ? "r1" : "c1");
    ASSERT_EQ(first->count(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(first->at(i).x(), i + 1.0);
      // For i = 1 this gives -0.41 from row 3 with motion correction, and -0.71 from row 6 without
      // it.
      const double want = ((c.motion ? 4 : 7) / 10.0 + i / 100.0) * (i % 2 ? -1 : 1);
      EXPECT_NEAR(first->at(i).y(), want, 1e-9);
    }
    EXPECT_EQ(first->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(static_cast<QLineSeries *>(series[2])->pen().color(), QColor(128, 128, 0));
  }
  Flags(true, false);
  TIntraInterGraphsForm form(nullptr, s.get(), true);
  form.ComboBox1->setCurrentIndex(1);
  // The handler is called directly, so the check on "t2" does not depend on a signal reaching it.
  form.ComboBox1Change();
  EXPECT_EQ(form.Chart1->chart()->series()[1]->name(), "t2");
  EXPECT_EQ(form.windowTitle(), "Co-registration results");
}

TEST_F(Graphs, HiddenWindowDrawsNothingButGivesTheTable) {
  auto s = Corrected(5, 4);
  TIntraInterGraphsForm form(nullptr, s.get(), false);
  EXPECT_TRUE(form.Chart1->chart()->series().isEmpty());
  plat::TStringList lines;
  float summary[2];
  form.getMoCoResults(&lines, summary);
  EXPECT_EQ(lines.Count(), 5);
}

} // namespace
