// The "Outlier detection" dialog offscreen: its design values and axis
// titles, finding and clearing outliers through its buttons, the plotted
// series, and the source choice it stores when it closes.

#include "parameters/ASLAttrib.h"
#include "plugins/spinlabel/ui/TOutlierForm.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

namespace {

// 20 pairs whose mean differences alternate 99 and 101, pair 7 at 130.
std::list<stats> Pairs() {
  std::list<stats> out;
  for (int j = 0; j < 20; ++j) {
    stats s;
    // Pair 7 is tested first because 7 is odd and would otherwise get 101.
    s.meanDiff = j == 7 ? 130.0f : j % 2 ? 101.0f : 99.0f;
    // Control is label plus difference, so the raw values agree with the differences: pair 7 has
    // 1130 against 1000.
    s.meanControl = 1000 + s.meanDiff;
    s.meanLabel = 1000;
    // The same deviation everywhere, so that pairs differ only in their means.
    s.sdDiff = s.sdControl = s.sdLabel = 4;
    // This number is what the dialog reports in the outlier list, so the outlier is expected there
    // as 7.
    s.index = j;
    out.push_back(s);
  }
  return out;
}

class OutlierFormTest : public ::testing::Test {
protected:
  // The dialog stores its source choice in the shared settings when it goes away. Resetting them
  // here keeps one test from changing the start of the next.
  void SetUp() override { *ASLAttrib::GetInstance() = ASLAttrib(); }
  // The forms get a pointer to this list and write into it, so it has to outlive them.
  std::list<int> outliers;
};

TEST_F(OutlierFormTest, StartsFromItsDesignValues) {
  TOutlierForm form(nullptr, Pairs(), &outliers);
  EXPECT_EQ(form.windowTitle(), "Outlier detection");
  EXPECT_EQ(form.OutlierChart->title(), "Time series analysis");
  EXPECT_EQ(form.bottomAxis->titleText(), "Scan #");
  // The design text stays until a handler retitles the axis; after switching away and back the
  // same choice reads "deltaM(mean)". In the same way the count label has two spaces before the 0
  // until a button rewrites it.
  EXPECT_EQ(form.leftAxis->titleText(), "delM(mean)");
  EXPECT_EQ(form.Series1->name(), "Volume Avg");
  EXPECT_EQ(form.Series2->name(), "Global average");
  EXPECT_EQ(form.Series3->name(), "Outlier cutoff");
  EXPECT_EQ(form.Series4->name(), ".");
  EXPECT_EQ(form.MaxRemovedLMDExtSpinEdit->value(), 10);
  EXPECT_EQ(form.MaxRemovedLMDExtSpinEdit->minimum(), 1);
  EXPECT_EQ(form.MaxRemovedLMDExtSpinEdit->maximum(), 100);
  EXPECT_TRUE(form.IterativeCheckBox->isChecked());
  EXPECT_DOUBLE_EQ(form.pValue->value(), 0.05);
  EXPECT_EQ(form.pValue->decimals(), 5);
  EXPECT_TRUE(form.SourceIsPerfButton->isChecked());
  EXPECT_FALSE(form.UseSDCheckBox->isChecked());
  EXPECT_EQ(form.RemoveButton->text(), "Find outliers");
  EXPECT_EQ(form.Button1->text(), "Clear outlier list");
  EXPECT_EQ(form.CountLabel->text(), "Outliers removed:  0");
  EXPECT_EQ(form.BitBtn1->text(), "Done");
  // One point for each pair, as the perfusion source is chosen at the start.
  EXPECT_EQ(form.Series1->count(), 20);
  EXPECT_EQ(form.Series2->count(), 20);
  EXPECT_TRUE(form.RemoveButton->isEnabled());
}

TEST_F(OutlierFormTest, FindsAndClearsOutliers) {
  TOutlierForm form(nullptr, Pairs(), &outliers);
  form.RemoveButton->click();
  EXPECT_EQ(outliers, std::list<int>{7});
  EXPECT_EQ(form.CountLabel->text(), "Outliers removed: 1");
  // With the outliers found, the button stays off until the list is cleared, which also brings the
  // plot from 19 points back to 20.
  EXPECT_FALSE(form.RemoveButton->isEnabled());
  EXPECT_EQ(form.Series1->count(), 19);
  // The cut-off lines lie symmetric about the average.
  const double mean = form.Series2->at(0).y();
  // Compared with a tolerance because the pair values are floats and rounding can differ on the
  // two sides.
  EXPECT_NEAR(form.Series3->at(0).y() - mean, mean - form.Series4->at(0).y(), 1e-4);

  form.Button1->click();
  EXPECT_TRUE(outliers.empty());
  EXPECT_EQ(form.CountLabel->text(), "Outliers removed: 0");
  EXPECT_EQ(form.Series1->count(), 20);
  EXPECT_TRUE(form.RemoveButton->isEnabled());
}

TEST_F(OutlierFormTest, TheSourceAndSDHandlersRetitleAndReplot) {
  TOutlierForm form(nullptr, Pairs(), &outliers);
  form.UseSDCheckBox->click();
  EXPECT_EQ(form.leftAxis->titleText(), "deltaM(SD)");
  // The SD choice stays on while the source changes, so the title has to combine both switches.
  form.SourceIsRawButton->click();
  EXPECT_EQ(form.leftAxis->titleText(), "Signal Intensity(SD)");
  form.UseSDCheckBox->click();
  EXPECT_EQ(form.leftAxis->titleText(), "Signal Intensity(mean)");
  // Control then label of each pair.
  ASSERT_EQ(form.Series1->count(), 40);
  // Pair j lies at points 2j and 2j + 1, control before label. Pair 7 is therefore at 14, with
  // 1000 + 130, and at 15, with 1000.
  EXPECT_DOUBLE_EQ(form.Series1->at(14).y(), 1130.0);
  EXPECT_DOUBLE_EQ(form.Series1->at(15).y(), 1000.0);
  form.SourceIsPerfButton->click();
  EXPECT_EQ(form.leftAxis->titleText(), "deltaM(mean)");
}

TEST_F(OutlierFormTest, ThePValueMovesTheCutOffWhenTheEditIsLeft) {
  TOutlierForm form(nullptr, Pairs(), &outliers);
  const double before = form.Series3->at(0).y();
  // A new value alone must not move the line; the dialog waits for editingFinished, which the test
  // emits itself because no key is pressed.
  form.pValue->setValue(0.000005);
  EXPECT_DOUBLE_EQ(form.Series3->at(0).y(), before);
  emit form.pValue->editingFinished();
  // A smaller p value makes the test stricter, so the upper cut-off moves away from the average.
  EXPECT_GT(form.Series3->at(0).y(), before);
}

TEST_F(OutlierFormTest, ClosingStoresTheSourceChoice) {
  {
    // The inner block destroys the dialog, and the choice is stored by then without a call to
    // close.
    TOutlierForm form(nullptr, Pairs(), &outliers);
    form.SourceIsRawButton->click();
  }
  EXPECT_TRUE(ASLAttrib::GetInstance()->fOutlUseRawSI);
  { TOutlierForm form(nullptr, Pairs(), &outliers); }
  // The second dialog is left untouched and stores false, so a new dialog starts from the
  // perfusion source and not from the choice stored before.
  EXPECT_FALSE(ASLAttrib::GetInstance()->fOutlUseRawSI);
}

// The dialog renders to a PNG under the kept test folder, for a look by eye.
TEST_F(OutlierFormTest, RendersItsChartAndControls) {
  TOutlierForm form(nullptr, Pairs(), &outliers);
  form.show();
  // Lets the pending show and layout events run before the picture is taken.
  QApplication::processEvents();
  const QImage picture = form.grab().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(665, 460));
  int blue = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      // Adds 1 for each nearly pure blue pixel; pale pixels on blended edges do not count. More
      // than 20 in all means over one pixel per plotted point on average.
      blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
    }
  // The 20 blue points of "Volume Avg".
  EXPECT_GT(blue, 20);
  EXPECT_TRUE(picture.save(uitest::KeptDir() + "/OutlierForm.png"));
}

} // namespace
