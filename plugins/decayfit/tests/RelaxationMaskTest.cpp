// Which voxels are fitted: the noise threshold, the region connected to the
// centre, the batch run's level from the volume and the 5D variant.

#include "pixstore/TImageVolume.h"
#include "plugins/decayfit/tests/RelaxationTestSupport.h"
#include "utilities/RunFeedback.h"

#include <gtest/gtest.h>

namespace {

class RelaxationMaskTest : public RelaxationTest {
protected:
  void SetUp() override {
    RelaxationTest::SetUp();
    for (int e = 1; e <= 4; ++e)
      t2().fTEList.push_back(20.0f * e);
  }
  // A T2 decay of T2 60 ms from level(s, p) at the first echo.
  static void Decay(RelaxationDomain &d, const std::function<double(int, int)> &level) {
    d.fill([&](int s, int k, int p) { return level(s, p) * std::exp(-20.0 * k / 60.0); });
  }
  static std::vector<int> Excluded(const RelaxationUnit &unit) {
    std::vector<int> out(static_cast<size_t>(unit.getVoxelCount()));
    for (int i = 0; i < unit.getVoxelCount(); ++i)
      out[static_cast<size_t>(i)] = unit.getRecords()[i].excluded;
    return out;
  }
  static int Pixel(int x, int y) { return y * kSide + x; }
};

TEST_F(RelaxationMaskTest, AVoxelAtTheNoiseLevelIsBackgroundButStaysIn5D) {
  const int edge = Pixel(16, 5); // inside the disc
  for (bool fiveD : {false, true}) {
    t2().bIs5DData = fiveD;
    RelaxationDomain d(1, 4);
    d.fill([&](int, int k, int p) { return k == 0 && p == edge ? 40 : InDisc(p) ? 1000 : 0; });
    RelaxationUnit unit(&d, d.slices(), &codes, false);
    EXPECT_EQ(unit.getRecords()[edge].excluded, fiveD ? 0 : 1) << fiveD;
    EXPECT_EQ(unit.getRecords()[Pixel(16, 16)].excluded, 0);
    EXPECT_EQ(unit.getRecords()[Pixel(0, 0)].excluded, 1);
  }
  // Below the level the 5D variant excludes too.
  t2().bIs5DData = true;
  RelaxationDomain d(1, 4);
  d.fill([&](int, int, int p) { return p == edge ? 39 : 1000; });
  RelaxationUnit unit(&d, d.slices(), &codes, false);
  EXPECT_EQ(unit.getRecords()[edge].excluded, 1);
}

TEST_F(RelaxationMaskTest, SeedAfterADarkCentreAndOnlyItsBlobStays) {
  // The centre slice is dark; the first bright voxel after the centre in
  // memory order is the blob of slice 2, and slice 0's disc is cut off.
  RelaxationDomain d(3, 4);
  Decay(d, [](int s, int p) {
    const int x = p % kSide, y = p / kSide;
    if (s == 0)
      return InDisc(p) ? 1000.0 : 0.0;
    if (s == 2)
      return x >= 2 && x < 6 && y >= 2 && y < 6 ? 1000.0 : 0.0;
    return 0.0;
  });
  RelaxationUnit unit(&d, d.slices(), &codes, false);
  const int plane = kSide * kSide;
  const auto excluded = Excluded(unit);
  EXPECT_EQ(excluded[2 * plane + Pixel(2, 2)], 0);
  EXPECT_EQ(excluded[2 * plane + Pixel(5, 5)], 0);
  EXPECT_EQ(excluded[Pixel(16, 16)], 1);
  EXPECT_GT(unit.getRecords()[2 * plane + Pixel(3, 3)].t2, 0.0f);
  EXPECT_EQ(unit.getRecords()[Pixel(16, 16)].t2, 0.0f);

  // Brain extraction off: the plain threshold keeps both.
  t2().bBrainExtraction = false;
  RelaxationUnit plain(&d, d.slices(), &codes, false);
  EXPECT_EQ(Excluded(plain)[Pixel(16, 16)], 0);
  EXPECT_EQ(Excluded(plain)[2 * plane + Pixel(2, 2)], 0);
  EXPECT_EQ(Excluded(plain)[Pixel(0, 0)], 1);
}

TEST_F(RelaxationMaskTest, ABlobMeetingTheDiscOnlyAcrossARowEndStaysOut) {
  // The disc reaches the right edge along row 16; a blob starts at the left
  // edge of row 17. In the linear index they touch, in the image they do not.
  RelaxationDomain d(1, 4);
  Decay(d, [](int, int p) {
    const int x = p % kSide, y = p / kSide;
    if (InDisc(p) || (y == 16 && x >= 16))
      return 1000.0;
    return x <= 2 && y >= 17 && y <= 19 ? 1000.0 : 0.0;
  });
  RelaxationUnit unit(&d, d.slices(), &codes, false);
  const auto excluded = Excluded(unit);
  EXPECT_EQ(excluded[Pixel(31, 16)], 0);
  for (int y = 17; y <= 19; ++y)
    for (int x = 0; x <= 2; ++x)
      EXPECT_EQ(excluded[Pixel(x, y)], 1) << x << " " << y;
}

TEST_F(RelaxationMaskTest, NoSeedFitsNothingAndABatchRunLogsIt) {
  for (bool batchRun : {false, true}) {
    *TBatchAttrib::GetInstance() = TBatchAttrib();
    batch().bRunning = batchRun;
    batch().bNoiseSeedGrow = true;
    // The batch runner's message sink, as it installs it for a case.
    const BatchMessageScope log(batchRun ? RunFeedback::BatchMessageSink(&TBatchAttrib::AppendExternalError)
                                         : RunFeedback::BatchMessageSink());
    sink.texts.clear();
    RelaxationDomain d(2, 4);
    Decay(d, [](int, int) { return 0.0; });
    RelaxationUnit unit(&d, d.slices(), &codes, false);
    for (int v : Excluded(unit))
      ASSERT_EQ(v, 1);
    if (batchRun) {
      EXPECT_TRUE(sink.texts.empty());
      EXPECT_EQ(batch().sExternalErrors, "\nCannot find valid seed point in brain extractor");
    } else {
      ASSERT_EQ(sink.texts.size(), 1u);
      EXPECT_EQ(sink.texts[0], "Cannot find valid seed point in brain extractor");
    }
  }
}

TEST_F(RelaxationMaskTest, BatchNoiseLevels) {
  EXPECT_EQ(relaxation::LowCutoffLevel(50, 41), 21);
  EXPECT_EQ(relaxation::LowCutoffLevel(20, 41), 8);
  EXPECT_EQ(relaxation::LowCutoffLevel(100, 41), 41);

  // A faint background (20, below the set level of 40) around the disc.
  RelaxationDomain d(3, 4);
  Decay(d, [](int, int p) { return InDisc(p) ? 1000.0 : 20.0; });
  batch().bRunning = true;
  batch().bUseLowNoiseCutoff = true;

  // At 0 %: the cutoff is off and every voxel is fitted, though the mask
  // still excludes the background.
  batch().iNoiseLowCutoff = 0;
  {
    RelaxationUnit unit(&d, d.slices(), &codes, false);
    EXPECT_FALSE(unit.getApplyNoiseCutoff());
    EXPECT_EQ(unit.getRecords()[Pixel(0, 0)].excluded, 1);
    EXPECT_NEAR(unit.getRecords()[Pixel(0, 0)].t2, 60, 20);
  }
  // At 50 %: half the level the volume's noise range gives.
  batch().iNoiseLowCutoff = 50;
  TImageVolume volume(&d, nullptr, false);
  int lower = 0, upper = 0;
  volume.FindNoiseRange(lower, upper, -1, false);
  RelaxationUnit unit(&d, d.slices(), &codes, false);
  EXPECT_TRUE(unit.getApplyNoiseCutoff());
  EXPECT_EQ(unit.getNoiseLevel(), relaxation::LowCutoffLevel(50, static_cast<int16_t>(lower)));
  // Without the low threshold, the detected level itself.
  batch().bUseLowNoiseCutoff = false;
  RelaxationUnit detected(&d, d.slices(), &codes, false);
  EXPECT_EQ(detected.getNoiseLevel(), static_cast<int16_t>(lower));
}

TEST_F(RelaxationMaskTest, OneListOfAMultiSliceWindowTakesItsSlicesMask) {
  // Slice 3 holds a smaller disc than the others; the unit gets its list
  // alone and keeps that slice's mask.
  t2().bBrainExtraction = false;
  RelaxationDomain d(3, 4);
  Decay(d, [](int s, int p) {
    const int x = p % kSide - 16, y = p / kSide - 16;
    return s == 2 ? (x * x + y * y <= 25 ? 1000.0 : 0.0) : (InDisc(p) ? 1000.0 : 0.0);
  });
  const std::vector<ImageList *> one{(*d.slices())[2]};
  RelaxationUnit unit(&d, &one, &codes, false);
  ASSERT_EQ(unit.getVoxelCount(), kSide * kSide);
  EXPECT_EQ(unit.getRecords()[Pixel(16, 16)].excluded, 0);
  EXPECT_EQ(unit.getRecords()[Pixel(16, 16) + 8].excluded, 1); // in the large disc only
  EXPECT_GT(unit.getRecords()[Pixel(16, 16)].t2, 0.0f);
  EXPECT_EQ(unit.getRecords()[Pixel(16, 16) + 8].t2, 0.0f);
}

TEST_F(RelaxationMaskTest, T1KeepsAVoxelAboveTheLevelAtAnyInversionTime) {
  // Inversion recovery of 1000 ms tissue with a 2500 ms block that the first
  // (displayed) time nulls, and spots whose signal the rows give; the level 40.
  const std::vector<float> tis{1733, 100, 600, 3000};
  t1().fSeqType = 0;
  t1().fTIFAList = tis;
  t1().iNoiseLevel = 40;
  auto block = [](int x, int y) { return x >= 10 && x < 15 && y >= 10 && y < 15; };
  struct Row {
    const char *name;
    int x, y;
    std::vector<double> signal; // one a time; empty: the phantom's own
    int excluded;
  };
  const Row rows[] = {
      {"background", 1, 1, {12, 25, 30, 8}, 1},
      {"tissue", 20, 20, {}, 0},
      {"tissue nulled at the displayed time", 12, 12, {}, 0},
      {"exactly at the level", 22, 16, {40, 40, 40, 40}, 1},
      {"above the level at a later time only", 22, 18, {0, 0, 41, 0}, 0},
      {"signed data, a negative displayed sample", 18, 22, {-500, -18000, -9000, 9000}, 0},
      {"signed data, at the level below zero", 16, 24, {-40, 20, -40, 30}, 1},
      {"signed background", 2, 30, {-30, 35, -39, 20}, 1},
  };
  RelaxationDomain d(3, 4);
  d.fill([&](int, int k, int p) {
    const int x = p % kSide, y = p / kSide;
    for (const Row &r : rows)
      if (x == r.x && y == r.y && !r.signal.empty())
        return r.signal[static_cast<size_t>(k)];
    if (!InDisc(p))
      return 0.0;
    return IRSignal(tis[static_cast<size_t>(k)], block(x, y) ? 2500 : 1000);
  });
  ASSERT_LE(std::abs(d.image(1, 0)->pixels[Pixel(12, 12)]), 1);
  const int plane = kSide * kSide;
  struct Run {
    const char *name;
    bool batch, oneList, extraction;
  };
  for (const Run &run :
       {Run{"window", false, false, true}, Run{"without brain extraction", false, false, false},
        Run{"one list of the window", false, true, true}, Run{"batch", true, false, true}}) {
    SCOPED_TRACE(run.name);
    t1().bBrainExtraction = run.extraction;
    batch().bRunning = run.batch;
    const std::vector<ImageList *> one{(*d.slices())[1]};
    RelaxationUnit unit(&d, run.oneList ? &one : d.slices(), &codes, true);
    // The batch run's level is the volume's own; the spots kept out stay
    // at or below it.
    if (run.batch) {
      ASSERT_GE(unit.getNoiseLevel(), 40);
    }
    const int offset = run.oneList ? 0 : plane; // the middle slice
    for (const Row &r : rows) {
      if (!run.batch || r.signal.empty() || r.excluded) {
        EXPECT_EQ(unit.getRecords()[offset + Pixel(r.x, r.y)].excluded, r.excluded) << r.name;
      }
    }
    for (int y = 10; y < 15; ++y)
      for (int x = 10; x < 15; ++x) {
        ASSERT_EQ(unit.getRecords()[offset + Pixel(x, y)].excluded, 0) << x << " " << y;
        EXPECT_NEAR(unit.getRecords()[offset + Pixel(x, y)].t1, 2500, 25) << x << " " << y;
      }
  }
  // The T2 decay keeps the first echo's test: a voxel dark there stays out.
  t2().fTEList = {20, 40, 60, 80};
  RelaxationUnit t2Unit(&d, d.slices(), &codes, false);
  EXPECT_EQ(t2Unit.getRecords()[plane + Pixel(12, 12)].excluded, 1);
  EXPECT_EQ(t2Unit.getRecords()[plane + Pixel(22, 18)].excluded, 1);
  EXPECT_EQ(t2Unit.getRecords()[plane + Pixel(20, 20)].excluded, 0);
}

} // namespace

namespace {

class RecordingProgress : public RunProgress {
public:
  explicit RecordingProgress(std::vector<std::string> *log) : log(log) {}
  void setMax(int max) override { log->push_back("max " + std::to_string(max)); }
  void setStep(int step) override { log->push_back("step " + std::to_string(step)); }
  void setCancelVisible(bool visible) override { log->push_back(visible ? "cancel" : "no cancel"); }
  void setStatText(const std::string &text) override { log->push_back(text); }
  void setPos(int) override {}
  void Step() override { log->push_back("Step"); }
  void StepBy(int) override {}
  void Show() override { log->push_back("Show"); }
  bool getCanceled() const override { return false; }
  ~RecordingProgress() override { log->push_back("gone"); }

private:
  std::vector<std::string> *log;
};

TEST_F(RelaxationMaskTest, ProgressOneStepAListExceptFor5D) {
  std::vector<std::string> log;
  RunFeedback::progressMaker() = [&log] { return std::make_unique<RecordingProgress>(&log); };
  RelaxationDomain d(3, 4);
  Decay(d, [](int, int p) { return InDisc(p) ? 1000.0 : 0.0; });
  { RelaxationUnit unit(&d, d.slices(), &codes, false); }
  const std::vector<std::string> expected{"max 2",
                                          "step 1",
                                          "no cancel",
                                          "Show",
                                          "Processing slice 1 of 3 ...",
                                          "Step",
                                          "Processing slice 2 of 3 ...",
                                          "Step",
                                          "Processing slice 3 of 3 ...",
                                          "Step",
                                          "gone"};
  EXPECT_EQ(log, expected);
  log.clear();
  t2().bIs5DData = true;
  { RelaxationUnit unit(&d, d.slices(), &codes, false); }
  EXPECT_TRUE(log.empty());
  // A set-up that fails on its values makes no window.
  t2().bIs5DData = false;
  t2().fTEList.resize(2);
  EXPECT_NE(FailureOf([&] { RelaxationUnit unit(&d, d.slices(), &codes, false); }), "");
  EXPECT_TRUE(log.empty());
  RunFeedback::progressMaker() = nullptr;
}

} // namespace
