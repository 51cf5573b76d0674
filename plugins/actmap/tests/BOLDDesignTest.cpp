// Paradigm design: entries, stimulus courses, the convolved design matrix,
// contrasts, and the design file reader.

#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BoldResponseFunction.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/detail/DesignText.h"
#include "plugins/actmap/tests/BoldTestSupport.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <clocale>
#include <cmath>
#include <locale>

namespace {

// Holds one series of 100 dynamics with its response function and design. A test may load several
// files into the same design, so a second load also shows whether leftovers of the first are
// replaced.
class BOLDDesignTest : public BoldTest {
protected:
  void SetUp() override {
    BoldTest::SetUp();
    // With the default file's TR of 2 s and 100 samples per second, the 100 dynamics give the
    // 20000 samples that the tests count on.
    series = std::make_unique<FakeSeries>(2, 2, 1, 100);
    hrf = std::make_unique<BoldResponseFunction>(nullptr, series.get());
    design = std::make_unique<CBOLDDesign>(nullptr, series.get(), hrf.get());
  }
  void TearDown() override {
    // Released in order of dependence: the design uses the response function and the series, the
    // response function uses the series. The base class cleans up last.
    design.reset();
    hrf.reset();
    series.reset();
    BoldTest::TearDown();
  }
  // Writes the file into the scratch folder and returns the reader's verdict. The path is the same
  // for each call, so a later load overwrites the earlier file.
  bool Load(const DesignFile &file) {
    const std::string path = root + "design.des";
    file.Write(path);
    pugi::xml_document doc;
    return design->ReadXMLFromFile(&doc, path);
  }
  DesignFile WithParadigm(const std::string &paradigm, const std::string &contrasts = "") {
    DesignFile f;
    f.design = paradigm;
    // A blank keeps the Contrasts element in the file without any contrast in it. Leaving the
    // element out is a different case, which makes the reader show a message.
    f.contrasts = contrasts.empty() ? std::string(" ") : contrasts;
    return f;
  }
  // Settings are looked up by series, so this is the object the design reader fills for the
  // fixture's series.
  BOLDAttrib &settings() { return *BOLDAttrib::GetInstance(series.get()); }

  std::unique_ptr<FakeSeries> series;
  std::unique_ptr<BoldResponseFunction> hrf;
  std::unique_ptr<CBOLDDesign> design;
};

TEST_F(BOLDDesignTest, AnEntryInSecondsOrScansFillsItsSamples) {
  // Both forms describe the same block: 20 s, or 10 scans at TR 2 s, which is 2000 samples at 100
  // per second. The second form also separates its fields with tabs instead of blanks.
  for (const auto &[paradigm, inSeconds] :
       {std::pair{"1 0 20 3", "True"}, std::pair{"1\t0\t10\t3", "False"}}) {
    DesignFile f = WithParadigm(paradigm);
    f.inSeconds = inSeconds;
    ASSERT_TRUE(Load(f)) << paradigm;
    EXPECT_EQ(design->GetNoOfSamples(), 20000);
    const TMatrixD &stim = *design->GetStimMatrix();
    ASSERT_EQ(stim.GetNrows(), 20000);
    ASSERT_EQ(stim.GetNcols(), 1);
    EXPECT_EQ(stim(0, 0), 3.0);
    // The block is half open: samples 0 to 1999 carry the amplitude 3, and sample 2000 is the
    // first one after it.
    EXPECT_EQ(stim(1999, 0), 3.0);
    EXPECT_EQ(stim(2000, 0), 0.0);
    // The stimulus vector has one entry per active sample, not one per row of the matrix.
    EXPECT_EQ(design->GetStimVector(0).size(), 2000u);
  }
  EXPECT_TRUE(sink.All().empty());
}

TEST_F(BOLDDesignTest, ParadigmLimitsAndOnsets) {
  struct Case {
    const char *paradigm;
    bool ok;
    const char *message;
  };
  // The series lasts 100 * 2 = 200 s. A block from 180 s for 20 s ends exactly there and passes,
  // while 20.01 s runs over. Equal onsets are refused within one condition but allowed between
  // two; the block from 10 to 15 s collides with an onset at 12 s. A zero duration is accepted.
  const Case cases[] = {
      {"1 180 20 1", true, nullptr},
      {"1 180 20.01 1", false,
       "Could not load the specified paradigm; The duration of the paradigm is to long."},
      {"1 10 5 1, 1 10 2 1", false,
       "Could not load the specified paradigm; Two condition onsets cannot start at the same time."},
      {"1 10 5 1, 2 10 5 1", true, nullptr},
      {"1 10 5 1, 1 12 5 1", false,
       "Could not load the specified paradigm; Two onset blocks from the same condition is overlapping."},
      {"1 10 0 1", true, nullptr},
      {"", false, "Error in the design file; The paradigm is specified wrongly. Loading is aborted."},
      {" , ", false,
       "Error in the design file; A paradigm need to specified in order to run the general linear model "
       "(GLM) "
       "analysis."},
  };
  for (const Case &c : cases) {
    // The sink collects messages across loads, so it is emptied to compare just this case's text.
    sink.Clear();
    EXPECT_EQ(Load(WithParadigm(c.paradigm)), c.ok) << c.paradigm;
    if (c.message)
      EXPECT_EQ(sink.Texts(itInformation), std::vector<std::string>{c.message}) << c.paradigm;
    else
      EXPECT_TRUE(sink.All().empty()) << c.paradigm;
    // A failed paradigm drops the whole design.
    EXPECT_EQ(design->GetStimMatrix() != nullptr, c.ok);
  }
}

TEST_F(BOLDDesignTest, SampleCountsBeyondAMatrixAreRefused) {
  const char *const tooLong =
      "Could not load the specified paradigm; The duration of the paradigm is to long.";
  // At 100 samples per second, 100 volumes of 1e9 s make 1e13 samples and of 2e7 s make 2e11. Both
  // exceed a 32-bit row count, so the reader has to refuse them before it sizes a matrix.
  for (const char *tr : {"1e9", "2e7"}) {
    sink.Clear();
    DesignFile f = WithParadigm("1 0 20 1, 2 0 20 1");
    f.settings = std::string("<Volumes> 100 </Volumes><RepetitionTime> ") + tr + " </RepetitionTime>";
    EXPECT_FALSE(Load(f)) << tr;
    EXPECT_EQ(sink.Texts(itInformation), std::vector<std::string>{tooLong}) << tr;
  }
  sink.Clear();
  // The onset is a valid double but far beyond any integer sample index, so the limit has to be
  // checked before the value is converted.
  EXPECT_FALSE(Load(WithParadigm("1 1e300 1 1")));
  EXPECT_EQ(sink.Texts(itInformation), std::vector<std::string>{tooLong});
}

TEST_F(BOLDDesignTest, ParseLineReportsEachFieldAndRefusesHugeIds) {
  // Fields are read in the order ID, onset, duration, amplitude, and the first bad one decides the
  // message. A line that ends after the duration, with or without a trailing blank, is reported as
  // an unreadable duration, not as a missing amplitude.
  const std::pair<const char *, const char *> cases[] = {
      {"1", "Error in the specified paradigm; Could not read a condition ID."},
      {"0 1 1 1", "Error in the specified paradigm; All condition IDs must be an integer greater than zero."},
      {"2000000000 0 1 1", "Error in the specified paradigm; Condition IDs must not exceed 256."},
      {"1 5", "Error in the specified paradigm; Could not read a condition onset."},
      {"1 -5 1 1", "There is an error in the design file; Condition onsets must be positive."},
      {"1 5 2", "Error in the specified paradigm; Could not read the duration of a condition."},
      {"1 5 -2 1", "Error in the specified paradigm; Condition durations must be positive."},
      {"1 5 2 ", "Error in the specified paradigm; Could not read the duration of a condition."},
      {"1 5 2 0", "Error in the specified paradigm; Condition amplitude must be greater than zero."},
      {"1 x 2 1", "Could not read the specified paradigm; 'x' is not a valid floating point value"},
  };
  for (const auto &[line, message] : cases) {
    sink.Clear();
    // Drops conditions that an earlier line may have added, so a message about overlaps or equal
    // onsets cannot come from a previous case.
    design->ClearPrevDesign();
    std::string text = line;
    EXPECT_FALSE(design->ParseLine(text)) << line;
    EXPECT_EQ(sink.Texts(itInformation), std::vector<std::string>{message}) << line;
  }
  design->ClearPrevDesign();
  std::string huge = "2000000000 0 1 1";
  design->ParseLine(huge);
  // The refused ID must leave no trace. Conditions are kept in a list as long as the highest ID,
  // so growing it first would ask for two billion entries.
  EXPECT_EQ(design->GetNoOfConditions(), 0);
  std::string top = "256\t0\t1\t1", blanks = "3  7   2 4";
  EXPECT_TRUE(design->ParseLine(top));
  // 256 is the highest ID accepted, and the count follows the highest ID instead of the number of
  // different IDs: one line with ID 256 gives 256 conditions.
  EXPECT_EQ(design->GetNoOfConditions(), 256);
  EXPECT_TRUE(design->ParseLine(blanks));
  // ID 3 is found at index 2, and runs of several blanks count as one separator: \"3  7   2 4\"
  // gives onset 7, duration 2 and amplitude 4.
  EXPECT_EQ(design->GetConditions(2).at(0).onset, 7.0);
  EXPECT_EQ(design->GetConditions(2).at(0).amplitude, 4.0);
}

TEST_F(BOLDDesignTest, GapsInConditionIdsGiveZeroColumns) {
  // ID 2 is not used, yet column 1 has to exist, because a condition's column is its ID minus one
  // and contrast weights are matched by position.
  ASSERT_TRUE(Load(WithParadigm("1 0 20 1, 3 30 20 2")));
  const TMatrixD &stim = *design->GetStimMatrix();
  ASSERT_EQ(stim.GetNcols(), 3);
  // A stride of 97 samples probes the zero column along its whole length without 20000 assertions.
  for (int r = 0; r < stim.GetNrows(); r += 97)
    ASSERT_EQ(stim(r, 1), 0.0);
  // Condition 3 starts at 30 s, which is sample 30 * 100 = 3000, the first one with its amplitude
  // of 2.
  EXPECT_EQ(stim(3000, 2), 2.0);
}

TEST_F(BOLDDesignTest, DesignMatrixIsTheDirectConvolutionSampledPerScan) {
  int m = 0, g = 0;
  // Convolution by blocks: a transform of 8192 points with a response of 3200 samples leaves 8192
  // - 3200 + 1 = 4993 valid output samples per block.
  CBOLDDesign::GetBlockSizes(3200, m, g);
  EXPECT_EQ(m, 8192);
  EXPECT_EQ(g, 4993);
  // Blocks of differing length, spacing and amplitude over the 200 s, so the responses overlap and
  // the output spans several transform blocks of 4993 samples.
  ASSERT_TRUE(Load(WithParadigm("1 0 20 1, 1 40 20 1, 1 130 7 2, 2 20 20 1, 2 60 33 0.5, 2 195 5 1")));
  design->CalcDesignMatrix();
  const TMatrixD &x = *design->GetDesignMatrix();
  ASSERT_EQ(x.GetNrows(), 100);
  ASSERT_EQ(x.GetNcols(), 3);
  const TMatrixD &stim = *design->GetStimMatrix();
  const TVectorD &h = *hrf->GetResponseFunction();
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 100; ++i) {
      // A scan covers 2 s * 100 = 200 samples and is read at its second one: scan 0 at sample 1,
      // scan 99 at sample 19801.
      const int at = i * 200 + 1;
      double y = 0;
      // The bound j <= at stops at the start of the stimulus; before sample 0 there is no input,
      // so those terms count as zero.
      for (int j = 0; j < h.GetNrows() && j <= at; ++j)
        y += h[j] * stim(at - j, c);
      // The tolerance leaves room for the rounding of the transforms, whose result cannot match
      // the direct sum bit for bit.
      ASSERT_NEAR(x(i, c), y, 1e-12) << c << " " << i;
    }
  // The column after the conditions is the constant term, which is why two conditions give three
  // columns.
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(x(i, 2), 1.0);

  design->DesignFreqRespMag();
  const TMatrixD &mag = *design->GetDesignFreqRespMag();
  EXPECT_EQ(mag.GetNrows(), 256);
  // The magnitudes cover the two condition columns only; the constant column has none.
  EXPECT_EQ(mag.GetNcols(), 2);
  double sum = 0;
  for (int i = 0; i < 100; ++i)
    sum += x(i, 0);
  // At frequency zero a Fourier transform is the plain sum of its input, so row 0 has to equal the
  // absolute sum of the column. Padding with zeros does not change it.
  EXPECT_NEAR(mag(0, 0), std::fabs(sum), 1e-9);
}

TEST_F(BOLDDesignTest, MissingResponseAndAccuracyRaise) {
  ASSERT_TRUE(Load(WithParadigm("1 0 20 1")));
  // A design may be built without a response function. The lack is reported only when the matrix
  // is calculated.
  CBOLDDesign bare(nullptr, series.get(), nullptr);
  try {
    bare.CalcDesignMatrix();
    // FAIL returns from the test instead of throwing, so the handler below sees just the exception
    // of the call under test.
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "CBOLDDesign::CalcDesignMatrix() : No response function is present!!");
  }
  FakeSeries other(2, 2, 1, 30);
  // Has to be set before the design is constructed, since the constructor itself reads the
  // accuracy and raises.
  BOLDAttrib::GetInstance(&other)->Accuracy = -1;
  try {
    CBOLDDesign refused(nullptr, &other, nullptr);
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "BOLDAttrib::GetAccuracy() : Should be greater than zero. ");
  }
}

TEST_F(BOLDDesignTest, ContrastRulesAndTitle) {
  // Weights that sum to zero pass, as 1 + 1 - 2 + 0 does, and so does a single nonzero weight. 1 1
  // 0 sums to 2 with two weights and fails. All zeros fail although their sum is zero, so the sum
  // alone does not decide.
  const std::pair<std::vector<double>, bool> cases[] = {
      {{1, -1, 0}, true}, {{2, 0, 0}, true}, {{1, 1, 0}, false}, {{0, 0, 0}, false}, {{1, 1, -2, 0}, true}};
  for (const auto &[weights, valid] : cases) {
    BOLDContrast c;
    c.SetContrast(TVectorD(static_cast<int>(weights.size()), weights.data()));
    EXPECT_EQ(c.CheckContrast(), valid) << weights[0] << weights[1];
  }
  BOLDContrast c;
  EXPECT_EQ(c.GetNoOfEntries(), 0);
  EXPECT_EQ(c.GetContrastName(), " ");
  const double w[] = {1, -1, 0};
  c.SetContrast(TVectorD(3, w));
  c.SetContrastName("A-B");
  // The title leaves out the last weight, the one for the constant column, so three weights show
  // as two.
  EXPECT_EQ(c.GetContrastTitle(), "[  1  -1 ]    A-B");
  c.Resize();
  // Resize adds one entry to the three that were set.
  EXPECT_EQ(c.GetNoOfEntries(), 4);
}

// ---- The file

TEST_F(BOLDDesignTest, ChildrenInAnyOrderReadTheSame) {
  DesignFile f;
  f.process = DesignFile::AllSteps("true");
  ASSERT_TRUE(Load(f));
  // A copy, not a reference, because the next load replaces the design's matrix.
  const TMatrixD first = *design->GetStimMatrix();
  ASSERT_EQ(design->GetNoOfContrasts(), 1);
  EXPECT_TRUE(settings().MotionOn && settings().GlmOn && settings().TemporalOn);
  // The paradigm now comes before the settings. Turning it into samples needs the TR and the
  // volume count, so the reader cannot simply work through the children in file order.
  f.order = {"Design", "Contrasts", "Process", "Settings"};
  // Clears the step flags, so the ones checked below must have been set by the second load.
  settings().CleanUpSelected();
  ASSERT_TRUE(Load(f));
  // Still one: a load replaces the contrasts of the previous one instead of adding to them.
  EXPECT_EQ(design->GetNoOfContrasts(), 1);
  EXPECT_EQ(design->GetContrast(0)->GetContrastName(), "A-B");
  EXPECT_TRUE(settings().MotionOn && settings().GlmOn && settings().TemporalOn && settings().SmoothOn);
  EXPECT_DOUBLE_EQ(settings().FwhmX, 3.0);
  // The Set fields tell a given width from a missing one: 1 for the X width that was read, 0 for
  // the Z width.
  EXPECT_DOUBLE_EQ(settings().FwhmXSet, 1.0);
  EXPECT_DOUBLE_EQ(settings().FwhmZSet, 0.0);
  EXPECT_DOUBLE_EQ(settings().HpWavelength, 100.0);
  const TMatrixD &second = *design->GetStimMatrix();
  ASSERT_EQ(second.GetNoElements(), first.GetNoElements());
  for (int i = 0; i < first.GetNoElements(); i += 11)
    ASSERT_EQ(first.GetMatrixArray()[i], second.GetMatrixArray()[i]);
  EXPECT_EQ(settings().Volumes, 100);
  EXPECT_DOUBLE_EQ(settings().RepetitionTime, 2.0);
}

TEST_F(BOLDDesignTest, WithoutProcessEveryStepIsOff) {
  DesignFile f;
  f.process = std::nullopt;
  // Everything is switched on beforehand, so the off state checked below can only come from the
  // reader.
  settings().GlmOn = settings().MotionOn = settings().PreProcOn = true;
  settings().SliceTimeOn = settings().SmoothOn = settings().TemporalOn = true;
  // A missing Process element costs the steps but not the design, so the load still succeeds.
  ASSERT_TRUE(Load(f));
  EXPECT_EQ(sink.Texts(itInformation),
            std::vector<std::string>{
                "The processing steps could not be read from the design.  All steps are turned off."});
  EXPECT_FALSE(settings().GlmOn || settings().MotionOn || settings().PreProcOn || settings().SliceTimeOn ||
               settings().SmoothOn || settings().TemporalOn);
}

TEST_F(BOLDDesignTest, TruthValuesAreCaseSensitiveButTheUnitIsNot) {
  DesignFile f;
  std::string process = DesignFile::AllSteps("true");
  // The pattern is 16 characters long: 10 for the tag and 6 for the value with its blanks. If the
  // generated text no longer held it, find would return npos and replace would throw.
  process.replace(process.find("<MotionOn> true "), 16, "<MotionOn> TRUE ");
  f.process = process;
  // The unit is accepted with blanks around it and in any letter case, unlike the step flags.
  f.inSeconds = " TRUE ";
  ASSERT_TRUE(Load(f));
  EXPECT_FALSE(settings().MotionOn);
  EXPECT_TRUE(settings().DesignInSecons);
  EXPECT_EQ(sink.Texts(itInformation),
            std::vector<std::string>{"Motion correction was not defined correctly. It is turned off."});
  f.inSeconds = "yes";
  sink.Clear();
  EXPECT_FALSE(Load(f));
  // The faulty motion flag is still in the file and adds its own message, so the paradigm error is
  // looked for at the end of the list.
  EXPECT_EQ(sink.Texts(itInformation).back(),
            "Error in the specified paradigm; The condition onsets and duration must be specified in either "
            "seconds or scans. Please correct the paradigm and try again.");
}

TEST_F(BOLDDesignTest, SettingsChecks) {
  struct Case {
    std::string settings;
    bool ok;
    std::string message;
  };
  const std::string tr = "<RepetitionTime> 2 </RepetitionTime>";
  // The first five cases abort the load. The last three only warn: an offset of -1, an offset of
  // 101 out of 100 volumes, and 40 + 40 discarded volumes, which would leave 20 where 25 are
  // needed. Volumes must be a plain integer, so 1e2 is refused although it equals 100.
  const Case cases[] = {
      {"<Volumes> 120 </Volumes>" + tr, false,
       "Could not load the design; The number of volumes in the time-series must be identical to the number "
       "of "
       "volumes specified in the design."},
      {"<Volumes>  </Volumes>" + tr, false,
       "Could not load the design; The number of volumes in the time-series is not specified correctly."},
      {"<Volumes> 100 </Volumes><RepetitionTime> 0 </RepetitionTime>", false,
       "Could not load the design; The repetition time (TR) should be given by a number greater than zero."},
      {"<Volumes> 100 </Volumes>", false,
       "Could not load the design; The repetition time (TR) is not specified correctly."},
      {"<Volumes> 1e2 </Volumes>" + tr, false,
       "Could not load the design; '1e2' is not a valid integer value"},
      {"<Volumes> 100 </Volumes><VolumeStartOffset> -1 </VolumeStartOffset>" + tr, true,
       "Please check your paradigm. Cannot discard selected dynamic scans at the beginning of the "
       "time-series."},
      {"<Volumes> 100 </Volumes><VolumeEndOffset> 101 </VolumeEndOffset>" + tr, true,
       "Please check your paradigm. Cannot discard selected dynamic scans at the end of the time-series."},
      {"<Volumes> 100 </Volumes><VolumeStartOffset> 40 </VolumeStartOffset><VolumeEndOffset> 40 "
       "</VolumeEndOffset>" +
           tr,
       true,
       "Please check your paradigm. Cannot discard specified dynamic scans from the time-series, as there "
       "should "
       "be at least 25 dynamic scans in the problem."},
  };
  for (const Case &c : cases) {
    sink.Clear();
    DesignFile f = WithParadigm("1 0 20 1");
    f.settings = c.settings;
    EXPECT_EQ(Load(f), c.ok) << c.settings;
    EXPECT_EQ(sink.Texts(itInformation), std::vector<std::string>{c.message}) << c.settings;
    // After a warning both offsets fall back to zero and the series keeps its full length, even if
    // just one of the two was out of range.
    if (c.ok) {
      EXPECT_EQ(settings().VolumeStartOffset, 0);
      EXPECT_EQ(settings().VolumeEndOffset, 0);
      EXPECT_EQ(settings().Volumes, 100);
    }
  }
  sink.Clear();
  DesignFile offsets = WithParadigm("1 0 20 1");
  offsets.settings = "<Volumes> 100 </Volumes><VolumeStartOffset> 3 </VolumeStartOffset><VolumeEndOffset> 7 "
                     "</VolumeEndOffset>" +
                     tr;
  ASSERT_TRUE(Load(offsets));
  // Discarding 3 volumes at the start and 7 at the end leaves 90, and 90 * 2 s * 100 samples per
  // second are 18000.
  EXPECT_EQ(settings().Volumes, 90);
  EXPECT_EQ(design->GetNoOfSamples(), 18000);
  // The file names 20 volumes as well, so the comparison with the series passes and the minimum of
  // 25 is what stops the load.
  FakeSeries small(2, 2, 1, 20);
  CBOLDDesign few(nullptr, &small, hrf.get());
  DesignFile f = WithParadigm("1 0 20 1");
  f.settings = "<Volumes> 20 </Volumes>" + tr;
  f.Write(root + "few.des");
  sink.Clear();
  EXPECT_FALSE(few.ReadXMLFromFile(nullptr, root + "few.des"));
  EXPECT_EQ(sink.Texts(itInformation),
            std::vector<std::string>{
                "Could not load the design; The time-series should contain at least 25 volumes."});
  f.settings = std::nullopt;
  f.Write(root + "few.des");
  sink.Clear();
  EXPECT_FALSE(few.ReadXMLFromFile(nullptr, root + "few.des"));
  // Only the first message is checked here; the test leaves open whether others follow.
  EXPECT_EQ(sink.Texts(itInformation).at(0),
            "Could not load the design; The Repetition time (TR) and/or the number "
            "of volumes in the time-series is not specified correctly.");
}

TEST_F(BOLDDesignTest, ProcessGroupsAndTheirMessages) {
  struct Case {
    std::string process;
    std::vector<std::string> messages;
    // May be null for cases where the messages say enough.
    std::function<void(BOLDAttrib &)> check;
  };
  // Valid Motion, Gaussian and Temporal groups without SliceTime, so a case can put its own slice
  // group in front and get messages about that group alone.
  const std::string rest = "<Motion><MotionOn> false </MotionOn></Motion><Gaussian><SmoothOn> false "
                           "</SmoothOn></Gaussian><Temporal><TemporalOn> true </TemporalOn><CutOff> 100 "
                           "</CutOff></Temporal>";
  const std::string sliceOk =
      "<SliceTime><SliceTimeOn> true </SliceTimeOn><InterleavedOn> false </InterleavedOn>"
      "<AscendingOn> false </AscendingOn><OddOn> true </OddOn></SliceTime>";
  // The slice order flags are needed only when the correction is on. A wavelength of 1.5 lies
  // below the minimum of 2, so the filter goes off and the wavelength becomes 100000. An unknown
  // dimension falls back to 2D, and a width of -1 counts as not set. A width that is no number at
  // all abandons the whole group of steps, including the slice timing that was well formed.
  const Case cases[] = {
      {sliceOk + rest,
       {},
       [](BOLDAttrib &s) {
         EXPECT_TRUE(s.SliceTimeOn);
         EXPECT_FALSE(s.SliceTimeInterleaved || s.SliceTimeAscending);
         EXPECT_TRUE(s.TemporalOn);
       }},
      {rest, {"Slice timing correction was not defined correctly. It is turned off."}, nullptr},
      {"<SliceTime><SliceTimeOn> true </SliceTimeOn></SliceTime>" + rest,
       {"Slice timing correction was not defined correctly. It is turned off."},
       nullptr},
      {"<SliceTime><SliceTimeOn> false </SliceTimeOn></SliceTime>" + rest, {}, nullptr},
      {sliceOk +
           "<Gaussian><SmoothOn> true </SmoothOn><GaussDim> 4D </GaussDim><X_dir> -1 </X_dir></Gaussian>"
           "<Motion><MotionOn> true </MotionOn></Motion><Temporal><TemporalOn> true </TemporalOn><CutOff> "
           "1.5 "
           "</CutOff></Temporal>",
       {"The dimension Gaussian (spatial) smoothing filter was not defined correctly. The default value is "
        "used.",
        "High-pass filtering is turned off. The wavelength should be given by a number in the interval "
        "[2,>."},
       [](BOLDAttrib &s) {
         EXPECT_TRUE(s.SmoothOn && s.MotionOn);
         EXPECT_FALSE(s.TemporalOn);
         EXPECT_EQ(s.SpatialSmoothingDim, "2D");
         EXPECT_DOUBLE_EQ(s.FwhmXSet, 0.0);
         EXPECT_DOUBLE_EQ(s.HpWavelength, 100000.0);
       }},
      {sliceOk + "<Motion/><Gaussian><SmoothOn> true </SmoothOn><Z_dir> 2.5 "
                 "</Z_dir></Gaussian><Temporal><TemporalOn>"
                 " true </TemporalOn><CutOff> </CutOff></Temporal>",
       {"Motion correction was not defined correctly. It is turned off.",
        "High-pass filtering was not defined correctly. It is turned off."},
       [](BOLDAttrib &s) {
         EXPECT_DOUBLE_EQ(s.FwhmZ, 2.5);
         EXPECT_DOUBLE_EQ(s.FwhmZSet, 1.0);
         EXPECT_FALSE(s.TemporalOn || s.MotionOn);
       }},
      {sliceOk + rest + "<PreProcOn> maybe </PreProcOn><GlmOn> true </GlmOn>",
       {},
       [](BOLDAttrib &s) {
         EXPECT_FALSE(s.PreProcOn);
         EXPECT_TRUE(s.GlmOn);
       }},
      {sliceOk + "<Gaussian><SmoothOn> true </SmoothOn><X_dir> wide </X_dir></Gaussian>" + rest,
       {"Error in the design file; 'wide' is not a valid floating point value",
        "The processing steps could not be read from the design.  All steps are turned off."},
       [](BOLDAttrib &s) { EXPECT_FALSE(s.SmoothOn || s.SliceTimeOn); }},
  };
  for (const Case &c : cases) {
    sink.Clear();
    // Resets the settings, so a flag left on by the previous case cannot satisfy this one.
    settings().CleanUp();
    DesignFile f;
    f.process = c.process;
    // Faults in the processing steps produce messages but do not fail the load.
    ASSERT_TRUE(Load(f)) << c.process;
    EXPECT_EQ(sink.Texts(itInformation), c.messages) << c.process;
    if (c.check)
      c.check(settings());
  }
}

TEST_F(BOLDDesignTest, ContrastsNeedOneWeightPerCondition) {
  const std::string paradigm = "1 0 20 1, 2 30 20 1, 3 60 20 1";
  ASSERT_TRUE(Load(WithParadigm(paradigm, "<Contrast name=\"c\">\t1 -1  0 </Contrast>")));
  ASSERT_EQ(design->GetNoOfContrasts(), 1);
  const TVectorD &w = *design->GetContrast(0)->GetContrast();
  // Three weights are given and four stored: the reader appends a zero for the constant column.
  ASSERT_EQ(w.GetNrows(), 4);
  EXPECT_EQ(std::vector<double>(w.GetMatrixArray(), w.GetMatrixArray() + 4),
            (std::vector<double>{1, -1, 0, 0}));
  EXPECT_TRUE(sink.All().empty());
  const char *const failed = "Error in the specified contrasts. Loading of at least one contrast failed.";
  // Too few weights, too many, none, and weights that sum to 2. The fourth weight is refused even
  // though it is zero, since the file may name conditions only.
  for (const char *text : {"1 -1", "1 -1 0 0", "", "1 1 0"}) {
    sink.Clear();
    ASSERT_TRUE(Load(WithParadigm(paradigm, std::string("<Contrast name=\"x\">") + text +
                                                "</Contrast><Contrast name=\"ok\">0 0 1</Contrast>")));
    // The faulty contrast is skipped and the valid one after it is still read, so it ends up at
    // index 0.
    EXPECT_EQ(design->GetNoOfContrasts(), 1) << text;
    EXPECT_EQ(design->GetContrast(0)->GetContrastName(), "ok");
    EXPECT_EQ(sink.Texts(itInformation), std::vector<std::string>{failed}) << text;
  }
  sink.Clear();
  DesignFile none = WithParadigm(paradigm);
  ASSERT_TRUE(Load(none));
  // An empty Contrasts element is silent, while a missing one below gives the message. The design
  // loads in both cases.
  EXPECT_TRUE(sink.All().empty());
  none.contrasts = std::nullopt;
  ASSERT_TRUE(Load(none));
  EXPECT_EQ(sink.Texts(itInformation), std::vector<std::string>{failed});
  EXPECT_EQ(design->GetNoOfContrasts(), 0);
}

TEST_F(BOLDDesignTest, FilesThatAreNoXmlRaise) {
  const std::string path = root + "broken.des";
  ScratchEnv::writeFile(path, "<DesignFile><Settings>");
  // Broken XML and a missing file raise an exception, unlike faults in the content, which show a
  // message and return false.
  EXPECT_THROW(design->ReadXMLFromFile(nullptr, path), plat::Exception);
  EXPECT_THROW(design->ReadXMLFromFile(nullptr, root + "missing.des"), plat::Exception);
  // The name is stored before the file is read, so it names the last file tried even after a
  // failure.
  EXPECT_EQ(design->GetFileName(), root + "missing.des");
}

TEST_F(BOLDDesignTest, NumbersAndNamesRoundTripInTheFileForm) {
  const char *previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because the next setlocale call may overwrite the string the pointer refers
  // to.
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // German writes 2,5 for 2.5. Both the C and the C++ locale are switched, so number code that
  // relies on either one would show a comma or stop reading at the point.
  std::locale::global(std::locale("de_DE.UTF-8"));
  DesignFile f = WithParadigm("1\t" + actmap::detail::FormatDesignNumber(2.5) + "\t" +
                              actmap::detail::FormatDesignNumber(12.25) + "\t1");
  f.settings = "<Volumes> 100 </Volumes><RepetitionTime> " + actmap::detail::FormatDesignNumber(2.5) +
               " </RepetitionTime>";
  const std::string name =
      "Kontrast \xC3\xA4\xE2\x80\x93\xC3\x9C \xE2\x82\xAC"; // a umlaut, en dash, U umlaut, euro
  f.contrasts = "<Contrast name=\"" + name + "\"> 1 </Contrast><Contrast name=\"\xCE\xB1\"> 1 </Contrast>";
  const std::string bytes = f.Xml();
  // In Windows-1252 each of the special characters is one byte, whereas the UTF-8 text above takes
  // two or three.
  EXPECT_NE(bytes.find("Kontrast \xE4\x96\xDC \x80"), std::string::npos);
  const bool loaded = Load(f);
  // The locales go back before the first ASSERT, which leaves the test on failure and would
  // otherwise pass the German setting on to later tests.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(actmap::detail::FormatDesignNumber(2.5), "2.5");
  EXPECT_DOUBLE_EQ(settings().RepetitionTime, 2.5);
  EXPECT_DOUBLE_EQ(design->GetConditions(0).at(0).duration, 12.25);
  ASSERT_EQ(design->GetNoOfContrasts(), 2);
  EXPECT_EQ(design->GetContrast(0)->GetContrastName(), name);
  // Greek alpha has no place in Windows-1252, so it is written, and read back, as a question mark.
  EXPECT_EQ(design->GetContrast(1)->GetContrastName(), "?");
}

} // namespace
