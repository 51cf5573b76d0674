// The settings windows' rules: timing values read from the images, the
// edited list's checks, the enabled states and the noise level.

#include "plugins/decayfit/RelaxationFormRules.h"
#include "plugins/decayfit/tests/RelaxationPluginSupport.h"

#include <gtest/gtest.h>

namespace {

using R = RelaxationFormRules;
using Values = std::vector<float>;
using Texts = std::vector<std::string>;

// A one-slice window whose images carry `values` through `set`.
std::unique_ptr<PluginDomain> Series(const Values &values, void (*set)(ImagePar &, float)) {
  // One image is made per value, so the index d below stays inside `values`. `set` is a plain
  // function pointer and accepts only lambdas without captures; a test that needs a local variable
  // has to call forEachImage itself.
  auto w = std::make_unique<PluginDomain>(1, static_cast<int>(values.size()));
  w->forEachImage([&](int, int d, int, ImagePar &p) { set(p, values[static_cast<size_t>(d)]); });
  return w;
}

TEST(RelaxationFormRules, InversionTimes) {
  struct Case {
    Values tis;
    float first, step;
    const char *caption;
    bool stepEnabled;
    Values values;
    Texts messages;
  };
  // An uneven list still reports its first difference as the step, 200 - 100 = 100, but the step
  // edit is disabled because one increment cannot describe the list.
  const Case cases[] = {
      {{100, 200, 400, 800}, 100, 100, "Variable TI/TD incr.", false, {100, 200, 400, 800}, {}},
      {{50, 100, 150}, 50, 50, "Constant TI/TD incr.", true, {50, 100, 150}, {}},
      // No time at all: the offered list starts at the least time the edit takes.
      {{0, 0, 0},
       1,
       30,
       "Constant TI/TD incr.",
       true,
       {1, 31, 61},
       {"Valid Inversion Times (TI) not found.\nPlease specify manually."}},
  };
  for (const Case &c : cases) {
    auto w = Series(c.tis, [](ImagePar &p, float v) { p.triggerTime = v; });
    // Source 1 reads the trigger times. The last two arguments are the stored first time and
    // increment; when no valid time is found the increment 30 is kept but the start becomes 1,
    // giving 1, 31, 61.
    const R::Timing t = R::ExtractTIValues(&w->dynOrder, true, 1, 30, 30);
    EXPECT_EQ(t.first, c.first);
    EXPECT_EQ(t.step, c.step);
    EXPECT_EQ(t.stepCaption, c.caption);
    EXPECT_EQ(t.stepEnabled, c.stepEnabled);
    EXPECT_EQ(t.values, c.values);
    EXPECT_EQ(t.messages, c.messages);
  }
  // The attribute the general setting names, and the manual list.
  auto w = Series({100, 200}, [](ImagePar &p, float v) {
    // The vendor time is twice the standard one, so the returned list reveals which attribute was
    // read: 100, 200 for source 0 and 200, 400 for source 2.
    p.inversionTime = v;
    p.vendorInversionTime = 2 * v;
  });
  EXPECT_EQ(R::ExtractTIValues(&w->dynOrder, true, 0, 30, 30).values, (Values{100, 200}));
  EXPECT_EQ(R::ExtractTIValues(&w->dynOrder, true, 2, 30, 30).values, (Values{200, 400}));
  // With the DICOM source off, the list is built from the given start and increment, 20 and 20 +
  // 5, one entry for each image.
  EXPECT_EQ(R::ExtractTIValues(&w->dynOrder, false, 0, 20, 5).values, (Values{20, 25}));
  // Trigger times empty: the images' Inversion Time stands in, and says so.
  const R::Timing standard = R::ExtractTIValues(&w->dynOrder, true, 1, 30, 30);
  EXPECT_EQ(standard.values, (Values{100, 200}));
  // The substitution is reported in the status text and not as a message. The status stays empty
  // when source 0 was asked for directly, as the last check shows.
  EXPECT_TRUE(standard.messages.empty());
  EXPECT_NE(standard.status.find("Inversion Time (0018,0082)"), std::string::npos);
  EXPECT_EQ(R::ExtractTIValues(&w->dynOrder, true, 0, 30, 30).status, "");
}

TEST(RelaxationFormRules, FlipAnglesAndTR) {
  struct Case {
    Values angles;
    float tr; // of every image
    Values values;
    float trShown;
    const char *caption;
    Texts messages;
  };
  const char bad[] = "Unable to extract valid flip angles from Dicom headers.\nDefault values used.";
  const char noTR[] = "Unable to extract TR value from Dicom header.\nDefault value used.";
  // A repeated angle or a zero angle rejects the whole list, and the default start 10 and step 10
  // fill it: 10, 20, 30, 40 for four images. A missing TR is handled on its own and leaves valid
  // angles in place.
  const Case cases[] = {
      {{2, 5, 10, 15}, 12, {2, 5, 10, 15}, 12, "Variable FA incr/decr.", {}},
      {{5, 10, 15}, 12, {5, 10, 15}, 12, "Constant FA incr/decr.", {}},
      {{2, 5, 5, 10}, 12, {10, 20, 30, 40}, 12, "Constant FA incr/decr.", {bad}},
      {{0, 5}, 12, {10, 20}, 12, "Constant FA incr/decr.", {bad}},
      {{5, 10, 15}, 0, {5, 10, 15}, 30, "Constant FA incr/decr.", {noTR}},
  };
  for (const Case &c : cases) {
    auto w = Series(c.angles, [](ImagePar &p, float v) { p.flipAngle = v; });
    // The repetition time is written in a second pass because this lambda captures `c`, which the
    // function pointer of Series does not allow.
    w->forEachImage([&](int, int, int, ImagePar &p) { p.repetitionTime = c.tr; });
    // `tr` goes in as the default and comes out as the value to show, so it must be set again for
    // each case: a header TR of 12 replaces the 30, a TR of 0 leaves it.
    float tr = 30;
    const R::Timing t = R::ExtractFlipAngles(&w->dynOrder, true, 10, 10, tr);
    EXPECT_EQ(t.values, c.values);
    EXPECT_EQ(tr, c.trShown);
    EXPECT_EQ(t.stepCaption, c.caption);
    // rfind with position 0 matches only at the start of the text, so this asks whether the
    // caption begins with "Constant".
    EXPECT_EQ(t.stepEnabled, std::string(c.caption).rfind("Constant", 0) == 0);
    EXPECT_EQ(t.messages, c.messages);
  }
}

TEST(RelaxationFormRules, EditedListsCount) {
  Texts messages;
  const Values list{1, 2, 3, 4};
  const Values three{5, 6, 7}, five{5, 6, 7, 8, 9};
  // The three edited entries are dropped as a whole and the previous list is returned, not padded
  // with old values.
  EXPECT_EQ(R::CheckEditedList(list, &three, 4, messages), list);
  EXPECT_EQ(messages, Texts{"Too few entries specified (3).\nShould be 4 entries"});
  // CheckEditedList adds to `messages` and does not empty it, so the test clears it between calls.
  messages.clear();
  EXPECT_EQ(R::CheckEditedList(list, &five, 4, messages), (Values{5, 6, 7, 8}));
  EXPECT_EQ(messages, Texts{"Too many entries specified.\nSome values are ignored"});
  messages.clear();
  // Cancelled: a list longer than the series is cut all the same.
  EXPECT_EQ(R::CheckEditedList(five, nullptr, 4, messages), (Values{5, 6, 7, 8}));
  EXPECT_EQ(messages.size(), 1u);
}

TEST(RelaxationFormRules, T1States) {
  using E = R::T1Enabling;
  // The states are flattened in this order, which the rows below follow. Between the two rows of
  // type 0 only the fourth and the sixth change, baseline and inversionPulse.
  auto tuple = [](const E &e) {
    return std::vector<bool>{e.flipAngleGroup, e.inversionGroup, e.modulusReal,
                             e.baseline,       e.lookLocker,     e.inversionPulse};
  };
  EXPECT_EQ(tuple(R::EnableT1(0, true, false)), (std::vector<bool>{false, true, true, true, true, true}));
  EXPECT_EQ(tuple(R::EnableT1(0, false, true)), (std::vector<bool>{false, true, true, false, true, false}));
  EXPECT_EQ(tuple(R::EnableT1(1, true, true)), (std::vector<bool>{false, true, false, false, false, true}));
  EXPECT_EQ(tuple(R::EnableT1(2, true, false)), (std::vector<bool>{true, false, false, false, false, false}));
}

TEST(RelaxationFormRules, EchoTimes) {
  struct Case {
    Values tes;
    bool fiveD;
    float first, step;
    const char *caption;
    Values values;
    Texts messages;
    bool uncheck5D;
  };
  const char bad[] = "Unable to extract valid echo times from Dicom headers.\nDefault values used.";
  const char inconsistent[] = "Inconsistency between number of dynamic scans and number of echoes";
  const Values cycling12{10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30};
  const Values cycling10{10, 20, 30, 10, 20, 30, 10, 20, 30, 10};
  // One zero echo time discards the list in favour of the edits' 2, 5, 8. For 5D data only the
  // distinct times are kept: 12 images at 3 times fit, but 10 images do not divide by 3, so the
  // current list {7} stays and the 5D box is to be unchecked.
  const Case cases[] = {
      {{10, 20, 30, 40}, false, 10, 10, "Delta TE (ms)", {10, 20, 30, 40}, {}, false},
      {{10, 20, 40}, false, 10, 10, "Variable delta TE", {10, 20, 40}, {}, false},
      {{10, 0, 30}, false, 2, 3, "Delta TE (ms)", {2, 5, 8}, {bad}, false},
      {cycling12, true, 10, 20, "Variable delta TE", {10, 20, 30}, {}, false},
      {cycling10, true, 2, 3, "Variable delta TE", {7}, {inconsistent}, true},
      {{25}, false, 25, 3, "Delta TE (ms)", {25}, {}, false}, // one image: the stored increment
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tes.size());
    auto w = Series(c.tes, [](ImagePar &p, float v) { p.echoTime = v; });
    // {7} is the current echo list, and 2 and 3 are the first echo and increment from the edits;
    // they differ from all image values, so a fallback is easy to tell from a reading.
    const R::EchoTimes t = R::ExtractTEs(&w->dynOrder, true, false, {7}, c.fiveD, 2, 3);
    EXPECT_EQ(t.first, c.first);
    EXPECT_EQ(t.step, c.step);
    EXPECT_EQ(t.stepCaption, c.caption);
    EXPECT_EQ(t.stepEnabled, std::string(c.caption) == "Delta TE (ms)");
    EXPECT_EQ(t.values, c.values);
    EXPECT_EQ(t.messages, c.messages);
    EXPECT_EQ(t.uncheck5D, c.uncheck5D);
    EXPECT_FALSE(t.keepCaption);
  }
  // Without DICOM attributes, or ignored with no list: the edits' uniform list.
  auto w = Series({10, 20, 30}, [](ImagePar &p, float v) { p.echoTime = v; });
  // Both pairs lead to the same result without reading the images: three entries from 2 in steps
  // of 3, and the caption on screen is left alone.
  for (auto [hasDicom, ignore] : {std::pair{false, false}, std::pair{true, true}}) {
    const R::EchoTimes t = R::ExtractTEs(&w->dynOrder, hasDicom, ignore, {}, false, 2, 3);
    EXPECT_TRUE(t.keepCaption);
    EXPECT_EQ(t.values, (Values{2, 5, 8}));
  }
  // Ignored but with a list: read again.
  EXPECT_EQ(R::ExtractTEs(&w->dynOrder, true, true, {1}, false, 2, 3).values, (Values{10, 20, 30}));
}

TEST(RelaxationFormRules, T2States) {
  using E = R::T2Enabling;
  // The five states are written in the order E takes them: 2 enables none, 3 enables the first
  // four, and 4 with the flag set drops the second and third but adds the last.
  EXPECT_EQ(R::EnableT2(2, false), (E{false, false, false, false, false}));
  EXPECT_EQ(R::EnableT2(3, false), (E{true, true, true, true, false}));
  EXPECT_EQ(R::EnableT2(4, true), (E{true, false, false, true, true}));
}

TEST(RelaxationFormRules, NoiseLevelAndCaptions) {
  PluginDomain w(1, 1);
  // 0 outside the disc; the disc 1 ... 100 cycling: 90 % of the values >= 1 lie at or below 90.
  int k = 0;
  for (int q = 0; q < kSide * kSide; ++q)
    w.all.getItem(0)->pixels[q] = InDisc(q) ? static_cast<int16_t>(k++ % 100 + 1) : 0;
  const int upper = R::HistogramUpper(w.all.getItem(0));
  // The disc need not end on a full cycle of 100 values, so the level may be off by one.
  EXPECT_NEAR(upper, 90, 1);
  EXPECT_EQ(R::ManualNoiseLevel(40, upper), 40);
  // A level above the histogram's upper value is replaced by half of that value in integer
  // division, 91 / 2 = 45; a level of 40 is within the range and stays.
  EXPECT_EQ(R::ManualNoiseLevel(120, upper), upper / 2);
  EXPECT_EQ(R::ManualNoiseLevel(120, 91), 45);
  EXPECT_EQ(R::TemporalSmoothingCaption(25), "Apply temporal smoothing: (25%)");
}

} // namespace
