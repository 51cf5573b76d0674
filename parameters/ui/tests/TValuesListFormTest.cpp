/*
 * Covers the value list in two layers. The first tests call TValuesListRules directly to fix how
 * numbers are written and which texts are accepted. The others run the dialog on a local vector
 * and check that this vector changes only through an accepted OK, with a recorder collecting the
 * messages and a replaced chooser supplying file names.
 */
#include "parameters/ui/TValuesListForm.h"

#include "utilities/ui/tests/UiTestEnv.h"
#include "utilities/ui/tests/UiTestMessages.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Values = std::vector<float>;

TEST(ValuesListRulesTest, FourSignificantDigitsInGeneralFormat) {
  // Rounding to four digits comes before the choice of notation: 9999.6 rounds to 10000 and is
  // therefore written as 1E4, while 1000 stays plain. On the small side 0.00001 is still plain and
  // 0.000001 gets an exponent.
  const std::pair<double, const char *> cases[] = {{0, "0"},
                                                   {1000, "1000"},
                                                   {10000, "1E4"},
                                                   {0.0025, "0.0025"},
                                                   {12.345678, "12.35"},
                                                   {-3.5, "-3.5"},
                                                   {9999.6, "1E4"},
                                                   {0.00001, "0.00001"},
                                                   {0.000001, "1E-6"},
                                                   {123456, "1.235E5"},
                                                   {500, "500"},
                                                   {2.0, "2"},
                                                   {0.1, "0.1"},
                                                   // as the general format writes what is no finite number
                                                   {HUGE_VAL, "INF"},
                                                   {-HUGE_VAL, "-INF"},
                                                   {std::nan(""), "NAN"}};
  for (auto [v, text] : cases)
    EXPECT_EQ(TValuesListRules::FormatValue(v), text) << v;
}

TEST(ValuesListRulesTest, ParsesChecksAndReports) {
  // Lines that are no number are skipped silently as long as at least one value remains. The
  // caller's count matters only with checkCount set. A wrong count returns no values, but a wrong
  // order returns them with accepted false, so callers have to look at the flag. 1e39 is a valid
  // double yet exceeds the float range, and "1,5" fails because a comma is no decimal point.
  struct Case {
    std::vector<std::string> lines;
    size_t callerCount;
    bool checkCount, increasing;
    bool accepted;
    Values values;
    std::vector<std::string> messages;
  } cases[] = {
      {{"0", "500", "1000"}, 3, false, false, true, {0, 500, 1000}, {}},
      {{"250 ", "", "abc", "750"}, 0, false, false, true, {250, 750}, {}},
      {{"0", "500", "500"},
       3,
       false,
       true,
       false,
       {0, 500, 500},
       {"Invalid entries. List must contain values with increasing magnitude"}},
      {{"0", "500", "500"}, 3, false, false, true, {0, 500, 500}, {}},
      {{"1", "2", "3"},
       5,
       true,
       false,
       false,
       {},
       {"Incorrect number of x-values in list (3).\nThe list should contain 5 entries."}},
      {{"x", "y z", "1,5"}, 2, false, false, false, {}, {"No valid values found in list"}},
      {{"\t2.5E-1\t", " 1e3"}, 2, true, true, true, {0.25f, 1000}, {}},
      // no finite number in single precision: skipped as text is
      {{"1e39", "nan", "inf", "-1e40", "5", "-INF"}, 0, false, false, true, {5}, {}},
      {{"nan"}, 0, false, true, false, {}, {"No valid values found in list"}},
  };
  for (const Case &c : cases) {
    auto r = TValuesListRules::Parse(c.lines, c.callerCount, c.checkCount, c.increasing);
    EXPECT_EQ(r.accepted, c.accepted) << c.lines[0];
    EXPECT_EQ(r.values, c.values) << c.lines[0];
    EXPECT_EQ(r.messages, c.messages) << c.lines[0];
  }
}

class ValuesListFormTest : public ::testing::Test {
protected:
  // The test's lambda may refer to a local path, so it is dropped here. This leaves the chooser
  // empty, and each test that loads a file has to set its own.
  void TearDown() override { TValuesListForm::FileChooser() = nullptr; }
  uitest::MessageRecorder fMessages;
};

TEST_F(ValuesListFormTest, OpensWithTheCallersValuesAndCaptions) {
  Values v{0.0025f, 10000, 1000};
  TValuesListForm d(nullptr, &v, "b-values", "Enter the b-values (s/mm2)", false, false);
  EXPECT_EQ(d.windowTitle(), "b-values");
  EXPECT_EQ(d.ValuesDescriptorLabel->text(), "Enter the b-values (s/mm2)");
  EXPECT_EQ(d.Label1->text(), "NB: One value per line");
  EXPECT_EQ(d.MCEdit->toPlainText(), "0.0025\n1E4\n1000");
  EXPECT_EQ(d.LoadFromFileButton->text(), "Load...");
}

TEST_F(ValuesListFormTest, OKOnTheOpeningTextGivesBackTheExactValues) {
  // 12345.678 is displayed as 1.235E4, which would be read back as 12350. Since the text is
  // unchanged, OK leaves the vector alone and the comparison can be exact.
  Values v{0.0025f, 12345.678f};
  const Values original = v;
  TValuesListForm d(nullptr, &v, "x", "", false, false);
  d.show();
  QTest::mouseClick(d.OKButton, Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(v, original);
}

TEST_F(ValuesListFormTest, OKReplacesTheListOnlyWhenAccepted) {
  Values v{1, 2, 3, 4, 5};
  TValuesListForm d(nullptr, &v, "x values", "", true, true);
  d.show();
  // Three values against the caller's five: the count check refuses them, and the dialog stays
  // open with result 0.
  d.MCEdit->setPlainText("10\n20\n30");
  QTest::mouseClick(d.OKButton, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.result(), 0);
  EXPECT_EQ(v, (Values{1, 2, 3, 4, 5}));
  EXPECT_EQ(fMessages.texts,
            QStringList{"Incorrect number of x-values in list (3).\nThe list should contain 5 entries."});

  // Not increasing: refused, but the caller's list is kept all the same.
  d.MCEdit->setPlainText("1\n2\n2\n4\n5");
  // The count now fits, so the order check decides. The working list does take the refused 1, 2,
  // 2, 4, 5, but the caller's vector does not.
  QTest::mouseClick(d.OKButton, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(v, (Values{1, 2, 3, 4, 5}));

  // Seven lines, of which the blank one and "abc" are skipped; the five left match the required
  // count and increase, so OK accepts them without a message.
  d.MCEdit->setPlainText("250 \n\nabc\n750\n800\n900\n1000");
  fMessages.texts.clear();
  QTest::mouseClick(d.OKButton, Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(v, (Values{250, 750, 800, 900, 1000}));
  EXPECT_TRUE(fMessages.texts.isEmpty());
}

TEST_F(ValuesListFormTest, EmptyOrNonNumericTextKeepsTheDialogOpen) {
  Values v{7};
  TValuesListForm d(nullptr, &v, "x", "", false, false);
  d.show();
  d.MCEdit->clear();
  EXPECT_FALSE(d.SetValuesList());
  EXPECT_TRUE(fMessages.texts.isEmpty()); // no lines: no message
  d.MCEdit->setPlainText("a\nb");
  QTest::mouseClick(d.OKButton, Qt::LeftButton);
  EXPECT_EQ(fMessages.texts, QStringList{"No valid values found in list"});
  EXPECT_TRUE(d.isVisible());
  QTest::mouseClick(d.CancelButton, Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(v, Values{7});

  // Without a list there is nothing to write to, so even the valid text "1" is refused.
  TValuesListForm none(nullptr, nullptr, "x", "", false, false);
  none.MCEdit->setPlainText("1");
  EXPECT_FALSE(none.SetValuesList());
}

TEST_F(ValuesListFormTest, LoadReadsAFileIntoTheWorkingList) {
  const QString path = uitest::ScratchDir() + "/Values.txt";
  {
    // The inner block closes the file, and so flushes it, before the dialog reads it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Twelve values from 0 to 1100 with Windows line ends, followed by a line of text: 13 lines,
    // of which 12 count as datapoints.
    for (int i = 0; i < 12; ++i)
      f.write(QByteArray::number(i * 100) + "\r\n");
    f.write("comment\r\n");
  }
  Values v{5, 6};
  TValuesListForm d(nullptr, &v, "x", "", false, true);
  TValuesListForm::FileChooser() = [&](QWidget *) { return path; };
  d.LoadFromFileButtonClick();
  EXPECT_EQ(fMessages.texts, QStringList{"Successfully loaded 12 datapoints from file"});
  EXPECT_EQ(d.WorkingValues().size(), 12u);
  EXPECT_EQ(v, (Values{5, 6})); // only OK hands the values over
  // The loaded text differs from the opening text, so OK copies the working list; 12 values may
  // replace 2 because the count check is off.
  d.OKButtonClick();
  EXPECT_EQ(v.size(), 12u);
  EXPECT_EQ(v.back(), 1100);

  // A file that cannot be read is reported; the dialog stays.
  fMessages.texts.clear();
  TValuesListForm::FileChooser() = [&](QWidget *) { return path + ".missing"; };
  d.LoadFromFileButtonClick();
  EXPECT_EQ(fMessages.texts.size(), 1);
  // A cancelled choice does nothing.
  TValuesListForm::FileChooser() = [](QWidget *) { return QString(); };
  d.MCEdit->setPlainText("3");
  // A cancelled choice returns before the editor is cleared, so the typed "3" survives.
  d.LoadFromFileButtonClick();
  EXPECT_EQ(d.MCEdit->toPlainText(), "3");
}

} // namespace
