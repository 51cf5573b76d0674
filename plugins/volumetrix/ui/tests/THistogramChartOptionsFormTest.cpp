/*
 * Checks the histogram options dialog against a live chart and an options record: what it loads,
 * how it prints axis limits, and what OK, Cancel and refused input leave behind. The fixture owns
 * chart and record and passes their addresses to each form, so reading them after a click shows
 * what the dialog wrote. Widgets are set and clicked in code without running the dialog, and a
 * MessageRecorder made before the click collects the messages. The colour picker is replaced
 * through a static hook, which has to be reset because it outlives the form.
 */
#include "plugins/volumetrix/ui/THistogramChartOptionsForm.h"

#include "regionkit/ui/RoiChart.h"
#include "utilities/ui/tests/UiTestEnv.h"
#include "utilities/ui/tests/UiTestMessages.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// A chart with manual axes 0..1000 and 0..50 and a record that differs from
// every default of the dialog.
class HistogramOptionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    chart.SetBottomAutomatic(false);
    chart.SetBottomRange(0, 1000);
    chart.SetLeftAutomatic(false);
    chart.SetLeftRange(0, 50);
    options.chartType = 1;
    options.binCount = 64;
    options.continuous = false;
    // The low byte is red and the third byte blue, so this is red 0x99, green 0x66, blue 0x33.
    options.backgroundColor = 0x00336699;
  }
  // Repeats the values of SetUp, so the two must change together. The background colour is left
  // out because the colour test changes it on purpose and still calls this.
  void ExpectChartAndRecordUnchanged() {
    EXPECT_FALSE(chart.BottomAutomatic());
    EXPECT_DOUBLE_EQ(chart.BottomMin(), 0);
    EXPECT_DOUBLE_EQ(chart.BottomMax(), 1000);
    EXPECT_DOUBLE_EQ(chart.LeftMin(), 0);
    EXPECT_DOUBLE_EQ(chart.LeftMax(), 50);
    EXPECT_FALSE(chart.LeftLogarithmic());
    EXPECT_EQ(options.chartType, 1);
    EXPECT_EQ(options.binCount, 64);
    EXPECT_FALSE(options.continuous);
  }
  RoiChart chart;
  ChartOptions options;
};

TEST_F(HistogramOptionsTest, LoadsChartAndRecord) {
  THistogramChartOptionsForm form(nullptr, &chart, &options);
  EXPECT_EQ(form.windowTitle(), "Histogram Options");
  EXPECT_EQ(form.MaxXEdit->text(), "1000.0");
  EXPECT_EQ(form.MinXEdit->text(), "0.0");
  EXPECT_EQ(form.MaxYEdit->text(), "50.0");
  EXPECT_TRUE(form.ManualXscaleButton->isChecked());
  EXPECT_TRUE(form.ManualYscaleButton->isChecked());
  EXPECT_TRUE(form.LinearRadioButton->isChecked());
  EXPECT_EQ(form.BinCountEdit->value(), 64);
  // The bin count can be edited because the record is not continuous.
  EXPECT_TRUE(form.BinCountEdit->isEnabled());
  EXPECT_EQ(form.ColorShape->palette().color(QPalette::Window), ColourFromBgr(0x336699));
}

// Up to four significant digits are kept and at least one decimal is shown: 1234.56 becomes
// 1235.0, and 0.04 shrinks to 0.0. 9999 still prints plainly, while 12346 takes an exponent of
// three digits.
TEST(HistogramOptionsFormat, LimitTexts) {
  const struct {
    double value;
    const char *text;
  } cases[] = {{1000, "1000.0"},       {0, "0.0"},    {12.34, "12.3"},  {1234.56, "1235.0"},
               {-2.26, "-2.3"},        {0.04, "0.0"}, {9999, "9999.0"}, {12346, "1.235E+004"},
               {-1.5e6, "-1.500E+006"}};
  for (const auto &c : cases)
    EXPECT_EQ(THistogramChartOptionsForm::FormatLimit(c.value), c.text) << c.value;
}

// Equal limits are refused as well, so the minimum must be strictly smaller. The dialog still ends
// as Accepted, so its result does not tell a refusal from a change.
TEST_F(HistogramOptionsTest, RefusedLimitsChangeNothingAndStillClose) {
  const struct {
    const char *minX, *maxX;
    const char *message;
  } cases[] = {{"0", "0", "Minimum axis values must be less than maximum values"},
               {"20", "10", "Minimum axis values must be less than maximum values"},
               {"abc", "abc", "Invalid number format in axis limit specifications"},
               {"", "10", "Invalid number format in axis limit specifications"}};
  for (const auto &c : cases) {
    uitest::MessageRecorder messages;
    THistogramChartOptionsForm form(nullptr, &chart, &options);
    // These three edits are valid by themselves. They would show in the chart or record if OK
    // stored anything before it had checked the limits.
    form.LogYscaleCheckBox->setChecked(true);
    form.HistogramRadioButton->setChecked(true);
    form.ContinousCheckBox->setChecked(true);
    form.MinXEdit->setText(c.minX);
    form.MaxXEdit->setText(c.maxX);
    form.OKButton->click();
    // One message only: an unreadable number skips the comparison.
    ASSERT_EQ(messages.texts.size(), 1) << c.minX;
    EXPECT_EQ(messages.texts[0], c.message);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ExpectChartAndRecordUnchanged();
  }
}

TEST_F(HistogramOptionsTest, OkWritesManualLimitsEvenWhileAutomatic) {
  uitest::MessageRecorder messages;
  THistogramChartOptionsForm form(nullptr, &chart, &options);
  form.AutoXscaleButton->setChecked(true);
  form.MinXEdit->setText("10");
  form.MaxXEdit->setText("20");
  // The fixture's lower limit of 0 has no place on a logarithmic axis, so the minimum is raised to
  // 1.
  form.MinYEdit->setText("1");
  form.MaxYEdit->setText("500");
  form.LogYscaleCheckBox->setChecked(true);
  form.HistogramRadioButton->setChecked(true);
  form.BinCountEdit->setValue(128);
  form.OKButton->click();
  EXPECT_TRUE(messages.texts.isEmpty());
  EXPECT_TRUE(chart.BottomAutomatic());
  EXPECT_FALSE(chart.LeftAutomatic());
  EXPECT_TRUE(chart.LeftLogarithmic());
  EXPECT_DOUBLE_EQ(chart.LeftMin(), 1);
  EXPECT_DOUBLE_EQ(chart.LeftMax(), 500);
  // The histogram button stands for type 0; the fixture started at 1.
  EXPECT_EQ(options.chartType, 0);
  EXPECT_EQ(options.binCount, 128);
  // The limits were stored under the automatic flag: they show once it is off.
  chart.SetBottomAutomatic(false);
  EXPECT_DOUBLE_EQ(chart.BottomMin(), 10);
  EXPECT_DOUBLE_EQ(chart.BottomMax(), 20);
}

// OK is never clicked, so the enabling must follow the toggles themselves. The X and Y choices
// work separately: MinYEdit stays enabled while X is automatic.
TEST_F(HistogramOptionsTest, EnablingFollowsTheChoices) {
  THistogramChartOptionsForm form(nullptr, &chart, &options);
  form.ContinousCheckBox->setChecked(true);
  EXPECT_FALSE(form.BinCountEdit->isEnabled());
  form.ContinousCheckBox->setChecked(false);
  EXPECT_TRUE(form.BinCountEdit->isEnabled());
  form.AutoXscaleButton->setChecked(true);
  EXPECT_FALSE(form.MinXEdit->isEnabled());
  EXPECT_FALSE(form.MaxXEdit->isEnabled());
  EXPECT_TRUE(form.MinYEdit->isEnabled());
  form.AutoYscaleButton->setChecked(true);
  EXPECT_FALSE(form.MaxYEdit->isEnabled());
}

TEST_F(HistogramOptionsTest, ColourIsKeptAfterCancel) {
  // The hook stands in for the colour picker: it writes the choice through the reference and
  // returns true for accepted.
  THistogramChartOptionsForm::ColourDialogHook() = [](QColor &c) {
    c = QColor(0x12, 0x34, 0x56);
    return true;
  };
  {
    THistogramChartOptionsForm form(nullptr, &chart, &options);
    form.ColorButton->click();
    EXPECT_EQ(form.ColorShape->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    form.CancelButton->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  // The pick reaches the record at once, so Cancel does not take it back. Red 0x12 lands in the
  // low byte and blue 0x56 in the third.
  EXPECT_EQ(options.backgroundColor, 0x563412u);
  // A dialog the user cancels leaves the colour alone.
  THistogramChartOptionsForm::ColourDialogHook() = [](QColor &c) {
    // The colour is changed although the answer is false, so the form has to go by the return
    // value.
    c = Qt::red;
    return false;
  };
  THistogramChartOptionsForm form(nullptr, &chart, &options);
  form.ColorButton->click();
  // The hook is static and would otherwise answer for later tests too.
  THistogramChartOptionsForm::ColourDialogHook() = nullptr;
  EXPECT_EQ(options.backgroundColor, 0x563412u);
  ExpectChartAndRecordUnchanged();
}

} // namespace
