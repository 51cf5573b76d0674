// The design editor's rules without widgets: number lists and ranges,
// condition entry, unit conversion, contrasts, the process fields, the
// session page checks and the design graph.

#include "plugins/actmap/DesignEditorRules.h"

#include "matrixkit/TVectorD.h"
#include "platform/rtl/Exception.h"
#include "plugins/actmap/tests/DesignEditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using actmap::DesignEditorRules;

namespace {

// Includes the last entry, the weight of the constant, so the result is one longer than the number
// of conditions with entries.
std::vector<double> Weights(const BOLDContrast &c) {
  std::vector<double> w;
  for (int i = 0; i < c.GetNoOfEntries(); ++i)
    w.push_back((*c.GetContrast())[i]);
  return w;
}

std::vector<double> Onsets(const std::vector<DesignCondition> &entries) {
  std::vector<double> v;
  for (const DesignCondition &e : entries)
    v.push_back(e.onset);
  return v;
}

// Fields are compared as numbers where the spelling does not matter; text that is no number throws
// and fails the test.
double Value(const std::string &text) { return std::stod(text); }

} // namespace

// Each test starts with a repetition time of 2 s already accepted, so 100 scans last 200 s. The
// helpers imitate a user: they set the field's text and its modified flag, then call the handler
// for leaving the field. Refusals show up as texts collected in answers.
class RulesTest : public DesignEditorTest {
protected:
  void SetUp() override {
    DesignEditorTest::SetUp();
    rules = std::make_unique<DesignEditorRules>(series.get(), nullptr);
    rules->f.tr = "2";
    // Setting the text alone is just typing; the exit handler is what makes the value the accepted
    // one.
    rules->TrExit();
  }
  void TearDown() override {
    // The rules hold a pointer to the base fixture's series, so they go before the base tears
    // down.
    rules.reset();
    DesignEditorTest::TearDown();
  }
  void Onset(const std::string &text) {
    rules->f.onset = text;
    rules->f.onsetModified = true;
    rules->EditConditionOnsetExit();
  }
  void Duration(const std::string &text) {
    rules->f.duration = text;
    rules->f.durationModified = true;
    rules->EditConditionDurationExit();
  }
  // A new condition with these entries stored.
  bool Condition(const std::string &onsets, const std::string &durations) {
    // Comes first because the typed entries belong to the selected condition, which is the one
    // just added.
    rules->AddCondition();
    Onset(onsets);
    Duration(durations);
    return rules->UpdateCondition();
  }
  std::unique_ptr<DesignEditorRules> rules;
};

TEST(DesignEditorNumbers, FillVecReadsBlankSeparatedListsAndRefusesNegatives) {
  std::vector<double> v;
  // The vector is replaced, not extended: the next call with "7" leaves a single element. Runs of
  // blanks, tabs and a trailing blank add no elements.
  EXPECT_TRUE(actmap::FillVec(v, "1  2\t3.5 "));
  EXPECT_EQ(v, (std::vector<double>{1, 2, 3.5}));
  EXPECT_TRUE(actmap::FillVec(v, "7"));
  EXPECT_EQ(v, (std::vector<double>{7}));
  // Two kinds of refusal: a negative number gives false, text that is no number throws.
  EXPECT_FALSE(actmap::FillVec(v, "1 -2 3"));
  EXPECT_THROW(actmap::FillVec(v, "1 x"), plat::EConvertError);
}

TEST_F(RulesTest, OnsetTextsGiveRangesListsOrTheirMessages) {
  const std::string increasing =
      "Please ensure that the condition onset vector lies in sequential, increasing, order.";
  const std::string syntax =
      "The onset vector could not be set. Please ensure it is given by the right syntax.";
  const std::string positive = "The condition onsets must be defined by positive numbers.";
  struct Case {
    const char *text;
    std::vector<double> onsets; // empty: refused
    std::string message;
  };
  // A range reads first:step:last. 0:30:100 stops at 90 because 120 would pass 100, and 5:1:5
  // gives the single onset 5. Lists must strictly increase, so an equal neighbour is refused too.
  // At 2 s per scan, 200 s is scan 100, which already counts as beyond the series.
  const Case cases[] = {
      {"0:30:120", {0, 30, 60, 90, 120}, ""},
      {"0:30:100", {0, 30, 60, 90}, ""},
      {"5:1:5", {5}, ""},
      {" 0 \t 20  40 ", {0, 20, 40}, ""},
      {"10 20 20", {}, increasing},
      {"0 20 10", {}, increasing},
      {"0:0:10", {}, syntax},
      {":5:10", {}, syntax},
      {"0:5", {}, syntax},
      {"0::10", {}, syntax},
      {"-5:5:10", {}, positive},
      {"0:-5:10", {}, positive},
      {"20:5:10", {}, "The first onset time cannot be greater than the last onset time."},
      {"0 -10", {}, "Please ensure that the condition onset vector do not have negative values."},
      {"0 ten", {}, "Please ensure that condition onset vector only contain numbers."},
      {"0 200",
       {},
       "Please ensure that condition onsets do not exceed the number of dynamic scans in the problem."},
  };
  // One condition serves all cases. The first refused text follows an accepted one, so the check
  // also shows that an earlier vector does not survive a refusal.
  rules->AddCondition();
  for (const Case &c : cases) {
    answers.Clear();
    Onset(c.text);
    if (c.onsets.empty()) {
      EXPECT_FALSE(rules->OnsetVec()) << c.text;
      EXPECT_EQ(answers.texts, std::vector<std::string>{c.message}) << c.text;
    } else {
      // Stops the test before the next line dereferences an empty result.
      ASSERT_TRUE(rules->OnsetVec()) << c.text;
      EXPECT_EQ(*rules->OnsetVec(), c.onsets) << c.text;
      EXPECT_TRUE(answers.texts.empty()) << c.text;
    }
  }
  // 199 s is 99.5 scans, below the 100 available.
  Onset("0 199");
  EXPECT_TRUE(rules->OnsetVec());
  // Onsets in seconds cannot be checked against the scan count without a repetition time, and here
  // the handler throws instead of recording a message.
  rules->f.tr = "";
  rules->f.onset = "0 10";
  rules->f.onsetModified = true;
  EXPECT_THROW(rules->EditConditionOnsetExit(), plat::Exception);
}

TEST_F(RulesTest, DurationsAndAmplitudeAreStoredPerOnset) {
  rules->AddCondition();
  Onset("0 30 60");
  struct Case {
    const char *durations;
    bool stored;
    std::vector<double> expected;
  };
  // One duration is spread over all three onsets. Two equal ones also pass and become 10 for each,
  // but 10 and 20 cannot be matched to three onsets and are refused; three values go one to each
  // onset.
  const Case cases[] = {{"10", true, {10, 10, 10}},
                        {"10 10", true, {10, 10, 10}},
                        {"10 20", false, {}},
                        {"5 10 15", true, {5, 10, 15}}};
  for (const Case &c : cases) {
    answers.Clear();
    // Typed again for every case, so each starts from the same three onsets.
    Onset("0 30 60");
    Duration(c.durations);
    EXPECT_EQ(rules->UpdateCondition(), c.stored) << c.durations;
    if (!c.stored) {
      EXPECT_EQ(answers.texts.back(),
                "Please ensure, when varying the duration of onsets, that each onset have a "
                "corresponding duration, and vice versa.");
      // Nothing new was stored, so there are no entries of this case to compare.
      continue;
    }
    std::vector<double> durations;
    for (const DesignCondition &e : rules->Condition(0)) {
      durations.push_back(e.duration);
      // No amplitude was typed, so the default of 1 applies.
      EXPECT_EQ(e.amplitude, 1);
    }
    EXPECT_EQ(durations, c.expected) << c.durations;
    EXPECT_EQ(Onsets(rules->Condition(0)), (std::vector<double>{0, 30, 60}));
  }
  // The field is rewritten from the stored onsets, with a blank after each number. Rows hold
  // onset, duration and amplitude as text; the last case stored 5 10 15, so row 2 reads 60, 15, 1.
  EXPECT_EQ(rules->f.onset, "0 30 60 ");
  ASSERT_EQ(rules->f.rows.size(), 3u);
  EXPECT_EQ(rules->f.rows[2], (std::array<std::string, 3>{"60", "15", "1"}));

  // A single zero spoils the whole list. The durations are then unset, so the update is refused as
  // well, with a message of its own.
  Duration("0 5");
  EXPECT_EQ(answers.texts.back(), "The duration of condition onsets must be greater than zero.");
  EXPECT_FALSE(rules->DurationVec());
  EXPECT_FALSE(rules->UpdateCondition());
  EXPECT_EQ(answers.texts.back(), "Please specify the duration of condition onsets correctly and try again.");

  // One amplitude holds for the whole condition: of "2 3" only the first number is kept, without
  // relying on a refusal.
  rules->f.height = "2 3";
  rules->f.heightModified = true;
  rules->EditConditionHeightExit();
  EXPECT_EQ(rules->f.height, "2");
  EXPECT_EQ(*rules->HeightVec(), std::vector<double>{2});
  // The amplitude of 2 accepted just before is dropped, not kept as a fallback.
  rules->f.height = "0";
  rules->f.heightModified = true;
  rules->EditConditionHeightExit();
  EXPECT_EQ(answers.texts.back(), "The condition amplitude should be greater than zero.");
  EXPECT_FALSE(rules->HeightVec());
}

TEST_F(RulesTest, BlocksMustFitTheScansAndNotOverlap) {
  // 100 scans at 2 s: 200 s available.
  EXPECT_TRUE(Condition("0 180", "20"));
  // 180 + 20 ends exactly at 200 s and fits; 180 + 20.5 ends at 200.5 s and does not.
  EXPECT_FALSE(Condition("0 180", "20.5"));
  EXPECT_EQ(
      answers.texts.back(),
      "Please ensure that condition onsets, including their duration, do not exceed the number of dynamic "
      "scans.");
  // The first block runs from 0 to 15 and covers the second onset at 10.
  EXPECT_FALSE(Condition("0 10", "15"));
  EXPECT_EQ(
      answers.texts.back(),
      "Could not load the specified paradigm; Two onset blocks from the same condition is overlapping.");
  // Touching blocks are fine.
  EXPECT_TRUE(Condition("0 10", "10"));
  // In scans: 95 + 5 ends at the last scan.
  rules->f.inSeconds = false;
  // The flag is changed first, as a click would do, and the handler then converts. From here on
  // numbers are scans, and 95 + 6 = 101 is past the 100 available.
  rules->SwitchUnit();
  EXPECT_TRUE(Condition("0 95", "5"));
  EXPECT_FALSE(Condition("0 95", "6"));
}

TEST_F(RulesTest, SwitchingTheUnitConvertsStoredAndTypedEntries) {
  ASSERT_TRUE(Condition("0 30 60", "10"));
  rules->f.inSeconds = false;
  rules->SwitchUnit();
  // Seconds are divided by the repetition time of 2: onsets 30 and 60 become 15 and 30, and the
  // duration of 10 becomes 5.
  EXPECT_EQ(Onsets(rules->Condition(0)), (std::vector<double>{0, 15, 30}));
  EXPECT_EQ(rules->Condition(0).front().duration, 5);
  EXPECT_EQ(rules->f.onset, "0 15 30 ");
  // Equal durations are shown as one number, not one per onset.
  EXPECT_EQ(rules->f.duration, "5");
  // Typed but not stored entries of an empty condition follow too.
  rules->AddCondition();
  // These are scans, so the switch back doubles them: 4 and 8 become 8 and 16, durations 2 and 3
  // become 4 and 6. Condition 0 is converted as well although it is not the selected one.
  Onset("4 8");
  Duration("2 3");
  rules->f.inSeconds = true;
  rules->SwitchUnit();
  EXPECT_EQ(Onsets(rules->Condition(0)), (std::vector<double>{0, 30, 60}));
  EXPECT_EQ(rules->f.onset, "8 16 ");
  EXPECT_EQ(rules->f.duration, "4 6");
  // The repetition time cannot change while conditions are in seconds.
  rules->f.tr = "3";
  // A refused value is replaced by the accepted one in the field.
  rules->TrExit();
  EXPECT_EQ(rules->f.tr, "2");
  EXPECT_EQ(answers.texts.back(), "Could not alter repetition time (TR) since this might invalidate the "
                                  "previously specified conditions.");
  // Once the entries are in scans they no longer depend on the repetition time, so 3 is accepted.
  rules->f.inSeconds = false;
  rules->SwitchUnit();
  rules->f.tr = "3";
  rules->TrExit();
  EXPECT_EQ(rules->AcceptedTr(), 3);
  rules->f.tr = "";
  // Converting needs a repetition time, so a blank one throws.
  EXPECT_THROW(rules->SwitchUnit(), plat::Exception);
}

TEST_F(RulesTest, ContrastsFollowAddedAndDeletedConditions) {
  rules->AddContrast();
  EXPECT_EQ(rules->ContrastCount(), 0) << "no condition has entries";
  ASSERT_TRUE(Condition("0 40", "20"));
  rules->AddCondition(); // stays empty for now
  ASSERT_TRUE(Condition("20 60", "20"));
  rules->AddContrast();
  ASSERT_EQ(rules->ContrastCount(), 1);
  // Two conditions with entries plus the constant make three weights; the empty condition has
  // none.
  EXPECT_EQ(Weights(rules->Contrast(0)), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(rules->f.toggleCount, 2);
  // Toggles cover the conditions with entries but not the constant, which is why two values go
  // with three weights, and the title shows two.
  rules->ToggleChanged({1, -1});
  EXPECT_EQ(rules->ContrastTitles().front(), "[  1  -1 ]     ");
  rules->RenameContrast("A-B");
  EXPECT_EQ(rules->ContrastTitles().front(), "[  1  -1 ]    A-B");

  // The empty condition between them gets entries: a 0 at its place.
  rules->SelectCondition(1);
  Onset("100");
  Duration("10");
  ASSERT_TRUE(rules->UpdateCondition());
  // The weights 1, -1, 0 gain a 0 in the middle because the condition sits second in the list,
  // even though it was filled last.
  EXPECT_EQ(Weights(rules->Contrast(0)), (std::vector<double>{1, 0, -1, 0}));
  EXPECT_EQ(rules->f.toggleCount, 3);

  // Deleting the first condition removes its weight; the constant stays last.
  rules->SelectCondition(0);
  // A 2 answers the question with Cancel, and it is used up by the first attempt. The second
  // attempt asks again and goes ahead, hence a count of 2 for the question.
  answers.answers = {2};
  EXPECT_FALSE(rules->DeleteCondition()) << "Cancel keeps it";
  EXPECT_EQ(rules->ConditionCount(), 3);
  EXPECT_TRUE(rules->DeleteCondition());
  EXPECT_EQ(
      answers.Count("You are about to delete a condition. This will also alter the contrasts. Press OK to "
                    "proceed."),
      2);
  // From 1, 0, -1, 0 the first weight goes, leaving 0, -1, 0.
  EXPECT_EQ(Weights(rules->Contrast(0)), (std::vector<double>{0, -1, 0}));
  // The index stays at 0 but now means the former second condition, whose onset of 100 appears in
  // the field.
  EXPECT_EQ(rules->f.selectedCondition, 0);
  EXPECT_EQ(rules->f.onset, "100 ");
  EXPECT_EQ(rules->f.toggleCount, 2) << "toggles made again for the shown contrast";
  EXPECT_EQ(rules->ConditionItems(), (std::vector<std::string>{"Condition # 1", "Condition # 2"}));
}

TEST_F(RulesTest, DeletingTheOnlyConditionWithEntriesBehindAnEmptyOne) {
  rules->AddCondition(); // empty
  ASSERT_TRUE(Condition("0 40", "20"));
  rules->AddContrast();
  rules->ToggleChanged({1});
  // The weight removed is the condition's own (position 0 among conditions
  // with entries), not the constant; with no entries left the contrasts go.
  rules->SelectCondition(1);
  // List index 1 corresponds to weight 0 here, since the empty condition in front has no weight.
  // Mixing up the two indices would remove the constant.
  EXPECT_TRUE(rules->DeleteCondition());
  EXPECT_EQ(rules->ConditionCount(), 1);
  EXPECT_EQ(rules->ContrastCount(), 0);
  EXPECT_EQ(rules->f.contrastName, " ");
  EXPECT_EQ(rules->f.toggleCount, 0);
  EXPECT_TRUE(rules->f.conditionInputsEnabled);
}

TEST_F(RulesTest, DeletingContrastsSelectsThePreviousOne) {
  // Contrasts can be added only once a condition has entries.
  ASSERT_TRUE(Condition("0 40", "20"));
  for (const char *name : {"a", "b", "c"}) {
    rules->AddContrast();
    // The name goes to the contrast just added, as adding selects it.
    rules->RenameContrast(name);
  }
  rules->SelectContrast(0);
  // There is nothing before index 0, so the selection stays there and shows the next contrast,
  // "b". Two more deletions empty the list and disable the button.
  rules->DeleteContrast();
  EXPECT_EQ(rules->ContrastCount(), 2);
  EXPECT_EQ(rules->f.selectedContrast, 0);
  EXPECT_EQ(rules->f.contrastName, "b");
  rules->DeleteContrast();
  rules->DeleteContrast();
  EXPECT_EQ(rules->ContrastCount(), 0);
  EXPECT_EQ(rules->f.contrastName, " ");
  EXPECT_EQ(rules->f.toggleCount, 0);
  EXPECT_FALSE(rules->f.deleteContrastEnabled);
}

TEST_F(RulesTest, GraphOfOneConditionAndLineColours) {
  ASSERT_TRUE(Condition("10 40", "10"));
  rules->f.displayAll = false;
  const actmap::DesignGraph g = rules->Graph();
  ASSERT_EQ(g.lines.size(), 1u);
  // Each block is drawn as a step: a zero point 0.0005 before the onset, the height at both ends,
  // and a zero point 0.0005 after. The last point returns to the end of the paradigm at 50.
  // Expected values use the same subtraction as written here because the pairs are compared
  // exactly.
  const std::vector<std::pair<double, double>> expected = {{0, 0},       {10 - 0.0005, 0}, {10, 1}, {20, 1},
                                                           {20.0005, 0}, {40 - 0.0005, 0}, {40, 1}, {50, 1},
                                                           {50.0005, 0}, {50, 0}};
  EXPECT_EQ(g.lines[0].points, expected);
  EXPECT_EQ(g.lines[0].colour, 0x0000FF);
  // The axes reach a little past the data, by 0.05 beyond the end at 50 and beyond the height of
  // 1.
  EXPECT_DOUBLE_EQ(g.bottomMax, 50.05);
  EXPECT_DOUBLE_EQ(g.leftMax, 1.05);
  EXPECT_EQ(g.leftMin, -0.05);
  EXPECT_EQ(g.bottomTitle, "Time in seconds");

  // A block at 0 starts without the lead-in points.
  ASSERT_TRUE(Condition("0", "10"));
  rules->f.displayAll = true;
  const actmap::DesignGraph all = rules->Graph();
  ASSERT_EQ(all.lines.size(), 2u);
  EXPECT_EQ(all.lines[1].points.front(), (std::pair<double, double>{0, 1}));
  // The second line also runs to 50, the end of the longest condition, though its own block stops
  // at 10.
  EXPECT_EQ(all.lines[1].points.back(), (std::pair<double, double>{50, 0}));

  // The first six colours differ; indices 6 and 7 both repeat the colour of index 2.
  const int colours[] = {0x0000FF, 0xFF0000, 0x800080, 0x008080, 0x000080, 0x008000, 0x800080, 0x800080};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(actmap::ConditionColour(i), colours[i]) << i;
}

TEST_F(RulesTest, HighPassAndSmoothingFieldsCorrectThemselves) {
  struct Case {
    const char *field; // "w" wavelength, "f" frequency
    const char *text;
    double wavelength, frequency;
    bool message;
  };
  // Each field is the reciprocal of the other, so 100 gives 0.01. Out-of-range input is treated
  // differently: a wavelength of 1.5 falls back to 100000, while a frequency of 0.7 is cut to 0.5,
  // giving a wavelength of 2. A blank wavelength and a negative frequency also end at 100000.
  const Case cases[] = {
      {"w", "1.5", 100000, 0.00001, true}, {"w", "100", 100, 0.01, false},
      {"w", "", 100000, 0.00001, true},    {"f", "0.7", 2, 0.5, true},
      {"f", "-1", 100000, 0.00001, true},  {"f", "0.25", 4, 0.25, false},
  };
  for (const Case &c : cases) {
    answers.Clear();
    // Wrapped in a string so that the text is compared, not the pointer.
    if (std::string(c.field) == "w") {
      rules->f.wavelength = c.text;
      rules->WavelengthExit();
    } else {
      rules->f.cutoff = c.text;
      rules->CutoffExit();
    }
    EXPECT_DOUBLE_EQ(Value(rules->f.wavelength), c.wavelength) << c.text;
    EXPECT_DOUBLE_EQ(Value(rules->f.cutoff), c.frequency) << c.text;
    EXPECT_EQ(answers.texts.size(), c.message ? 1u : 0u) << c.text;
  }
  // A step down from 2.5 stops at the lower limit of 2 instead of reaching 1.5, and a further one
  // changes nothing. The frequency follows, to 0.5.
  rules->f.wavelength = "2.5";
  rules->WavelengthStep(false);
  EXPECT_EQ(rules->f.wavelength, "2");
  rules->WavelengthStep(false);
  EXPECT_EQ(rules->f.wavelength, "2");
  EXPECT_EQ(rules->f.cutoff, "0.5");
  rules->WavelengthStep(true);
  EXPECT_EQ(rules->f.wavelength, "3");
  // Stepping up is capped at 0.5, even when the start is closer to the limit than a full step.
  rules->f.cutoff = "0.4999";
  rules->CutoffStep(true);
  EXPECT_EQ(rules->f.cutoff, "0.5");
  rules->CutoffStep(true);
  EXPECT_EQ(rules->f.cutoff, "0.5");

  // Widths step by 0.1 and stop at 0, so 0.05 does not go negative. Three steps up must read "0.3"
  // exactly, without the rounding tail that repeated addition can leave.
  rules->f.xSmooth = "0.05";
  rules->SmoothStep(0, false);
  EXPECT_EQ(rules->f.xSmooth, "0");
  rules->SmoothStep(0, true);
  rules->SmoothStep(0, true);
  rules->SmoothStep(0, true);
  EXPECT_EQ(rules->f.xSmooth, "0.3");
  // The sign is dropped and the user told; argument 1 stands for y.
  rules->f.ySmooth = "-2";
  answers.Clear();
  rules->SmoothExit(1);
  EXPECT_EQ(rules->f.ySmooth, "2");
  EXPECT_EQ(answers.texts, std::vector<std::string>{"Please ensure that the FWHM of the Gaussian filter in "
                                                    "the y-direction is given by positive numbers."});
  rules->f.zSmooth = "";
  rules->SmoothExit(2);
  EXPECT_EQ(rules->f.zSmooth, "") << "a blank width stays blank";
  // The first step from a blank width gives 0, not 0.1.
  rules->SmoothStep(2, true);
  EXPECT_EQ(rules->f.zSmooth, "0");
}

TEST_F(RulesTest, SessionPageChecks) {
  const std::string tooFew = "There are not enough dynamic scans present in the analysis. There should at "
                             "least be 25 dynamic scans.";
  // An offset of 0 says nothing, even when the series is too short.
  rules->f.endOffset = "90";
  rules->f.startOffset = "0";
  rules->StartOffsetExit();
  EXPECT_TRUE(answers.texts.empty());
  rules->EndOffsetExit();
  EXPECT_EQ(answers.texts, std::vector<std::string>{tooFew});
  EXPECT_EQ(rules->f.endOffset, "90");
  rules->f.endOffset = "0";
  // Unlike a too large offset, a negative one is corrected to 0.
  rules->f.startOffset = "-3";
  answers.Clear();
  rules->StartOffsetExit();
  EXPECT_EQ(rules->f.startOffset, "0");
  EXPECT_EQ(answers.texts, std::vector<std::string>{
                               "Can only discard a positive number of dynamic scans from the time-series."});

  // Next with a paradigm longer than the series warns and still moves on.
  ASSERT_TRUE(Condition("0 150", "40"));
  // The last block ends at 190 s, or scan 95, which fits the full 100 scans, so the condition was
  // stored. With 20 scans discarded only 80 remain, and the paradigm is too long.
  rules->f.endOffset = "20";
  answers.Clear();
  EXPECT_TRUE(rules->Next1());
  EXPECT_EQ(rules->f.page, 1);
  EXPECT_EQ(answers.texts,
            std::vector<std::string>{"The length of the paradigm exceeds the number of dynamic "
                                     "scans present in the time-series."});
  // Put back by hand because the previous call moved on; a name made of blanks then keeps the page
  // where it is.
  rules->f.page = 0;
  rules->f.designName = "  ";
  EXPECT_FALSE(rules->Next1());
  EXPECT_EQ(rules->f.page, 0);
}

TEST_F(RulesTest, WizardQuestionsCanStopThePage) {
  // The first question gets Cancel and the second OK, so the same call fails once and then moves
  // to page 2.
  answers.answers = {2, 1};
  EXPECT_FALSE(rules->Next2());
  EXPECT_TRUE(rules->Next2());
  EXPECT_EQ(rules->f.page, 2);
  // With a condition but no contrast, the third page asks its question, and Cancel stops it.
  ASSERT_TRUE(Condition("0", "10"));
  answers.answers = {2};
  EXPECT_FALSE(rules->Next3());
  EXPECT_EQ(
      answers.texts.back(),
      "No contrasts have been specified. To generate statistical maps after estimating the 'General Linear "
      "Model' (GLM) these are needed. Press Cancel to abort, and add contrasts.");
}

// Built on the base fixture because each step constructs its own rules object from a design, and
// the constructor is what is being tested.
TEST_F(DesignEditorTest, OpeningExistingDesigns) {
  const std::string tooFew = "There are not enough dynamic scans present in the analysis. There should at "
                             "least be 25 dynamic scans.";
  auto hrf = std::make_unique<BoldResponseFunction>(nullptr, series.get());
  auto design = std::make_unique<CBOLDDesign>(nullptr, series.get(), hrf.get());
  {
    // Read nothing: no stimulus matrix, so no conditions and contrasts.
    DesignEditorRules rules(series.get(), design.get());
    EXPECT_EQ(rules.ConditionCount(), 0);
    EXPECT_EQ(rules.ContrastCount(), 0);
  }
  DesignFile file;
  file.settings =
      "<Volumes> 100 </Volumes><VolumeStartOffset> 0 </VolumeStartOffset>"
      "<VolumeEndOffset> 0 </VolumeEndOffset><Slices> 4 </Slices><RepetitionTime> 2 </RepetitionTime>";
  // Conditions 1 and 3: the contrasts have one entry more than the two
  // conditions with entries ask for.
  file.design = "\n\t1\t0\t20\t1,\n\t3\t40\t20\t1,\n";
  file.contrasts = "<Contrast name=\"x\"> 1 0 -1 </Contrast>";
  // The dot inside the name checks that only the last extension is removed: the design is called
  // "Motor.B".
  file.Write(root + "Motor.B.des");
  ASSERT_TRUE(design->ReadXMLFromFile(nullptr, root + "Motor.B.des"));
  answers.Clear();
  {
    DesignEditorRules rules(series.get(), design.get());
    EXPECT_EQ(rules.f.designName, "Motor.B");
    EXPECT_EQ(rules.f.tr, "2");
    // The highest number in the paradigm decides: conditions 1 and 3 make three, with an empty one
    // between them.
    EXPECT_EQ(rules.ConditionCount(), 3);
    EXPECT_EQ(rules.ContrastCount(), 0);
    EXPECT_EQ(answers.texts, std::vector<std::string>{
                                 "The contrasts do not have the right length and will not be included."});
    EXPECT_EQ(rules.f.onset, "0 ");
  }
  // The series got shorter than its stored offsets allow: told once, still open.
  Settings().VolumeEndOffset = 80;
  answers.Clear();
  DesignEditorRules rules(series.get(), design.get());
  EXPECT_EQ(answers.Count(tooFew), 1);
  EXPECT_EQ(rules.f.endOffset, "80");
}
