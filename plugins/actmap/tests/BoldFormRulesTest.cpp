// The BOLD window's design files and the steps of a processing run.

#include "plugins/actmap/BoldFormRules.h"

#include "plugins/actmap/BOLDAttrib.h"
#include "utilities/MessageSink.h"
#include "utilities/tests/ScratchEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace actmap;

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the next line looks at it.
void Write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// A file that cannot be opened reads as an empty string, the same as an empty file; the tests
// therefore ask fs::exists when absence matters.
std::string Read(const std::string &path) {
  std::ostringstream s;
  s << std::ifstream(path).rdbuf();
  return s.str();
}

class DesignFiles : public ScratchEnv {};

TEST_F(DesignFiles, ListDeleteAndImport) {
  const std::string folder = root + "designs";
  fs::create_directories(folder + "/sub.des");
  Write(folder + "/a.design.des", "a");
  Write(folder + "/B.DES", "B upper");
  Write(folder + "/B.des", "B lower");
  Write(folder + "/c.txt", "c");
  EXPECT_EQ(GetDesignList(folder), (std::vector<std::string>{"B", "a.design"}));
  EXPECT_TRUE(GetDesignList(root + "missing").empty());

  // One listed name may stand for two files, so deleting it has to remove both spellings;
  // otherwise B would still be in the list.
  DeleteDesignFile(folder, "B");
  EXPECT_FALSE(fs::exists(folder + "/B.des"));
  EXPECT_FALSE(fs::exists(folder + "/B.DES"));

  // Names never reach outside the folder.
  Write(root + "x.des", "outside");
  // Everything up to the last separator is dropped, with a slash as with a backslash, so "../x"
  // becomes x.des inside the folder.
  EXPECT_EQ(DesignFilePath(folder, "../x"), folder + "/x.des");
  EXPECT_EQ(DesignFilePath(folder, "..\\x"), folder + "/x.des");
  // The folder holds no x.des, so this deletes nothing, and the file of that name one level up has
  // to survive.
  DeleteDesignFile(folder, "../x");
  EXPECT_TRUE(fs::exists(root + "x.des"));

  // Importing keeps an existing design as it is.
  Write(root + "a.design.des", "other");
  EXPECT_FALSE(ImportDesign(folder, root + "a.design.des"));
  EXPECT_EQ(Read(folder + "/a.design.des"), "a");
  Write(root + "new.des", "new design");
  EXPECT_TRUE(ImportDesign(folder, root + "new.des"));
  EXPECT_EQ(Read(folder + "/new.des"), "new design");
  // A source that does not exist gives false and must not leave an empty design behind.
  EXPECT_FALSE(ImportDesign(folder, root + "absent.des"));
  EXPECT_FALSE(fs::exists(folder + "/absent.des"));
}

// Answers every question with the next of its answers and records it.
class Answers : public MessageSink {
public:
  // When the prepared answers run out it returns 1, which the planner takes as OK; 2 makes it
  // abandon the run.
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
    asked.push_back(text);
    return next < answers.size() ? answers[next++] : 1;
  }
  std::vector<int> answers;
  size_t next = 0;
  std::vector<std::string> asked;
};

// Starts from settings that raise no question: all three kernel widths are 1 and the wavelength is
// 128. Each case then spoils one value, so the question asked can be traced to it.
class RunSteps : public ::testing::Test {
protected:
  void SetUp() override {
    previous = setMessageSink(&sink);
    settings.FwhmXSet = settings.FwhmYSet = settings.FwhmZSet = 1.0;
    settings.HpWavelength = 128.0;
  }
  void TearDown() override { setMessageSink(previous); }
  // Ticks all six boxes through pointers to the members. The boxes are enabled and temporal
  // smoothing is on by default, so only the ticks and the width text have to be filled in.
  RunControls All() {
    RunControls c;
    for (StepBox *b : {&c.preproc, &c.sliceTime, &c.motion, &c.spatial, &c.highpass, &c.glm})
      b->checked = true;
    c.tempSmoothText = "4";
    return c;
  }
  Answers sink;
  MessageSink *previous = nullptr;
  BOLDAttrib settings;
};

const char *kGauss =
    "The Gaussian kernel is not specified correctly. Press OK to process without Gaussian smoothing.";
const char *kHighpass =
    "The cutoff frequency of the high-pass filter is not specified correctly. Press OK to "
    "process without highpass filtering.";
const char *kTemporal =
    "The FWHM for the temporal smoothing filter for the general linear model (GLM) is not "
    "correct. Press OK to process without smoothing.";

TEST_F(RunSteps, StepsInOrderAndDoneStepsLeftOut) {
  RunPlan p = PlanRun(All(), settings);
  // Six ticked boxes also give six steps, but not one each: the preprocessing box has no step of
  // its own, while the GLM box adds both the estimation and the statistics.
  EXPECT_EQ(p.steps, (std::vector<std::string>{"SliceTimeCorrection", "MotionCorrection", "GaussianSmoothing",
                                               "HighpassFiltering", "ProcessGLM", "ProcessStat"}));
  // Set when preprocessing steps are planned; the plan with only the GLM below leaves it false.
  EXPECT_TRUE(p.clearModel);
  EXPECT_TRUE(p.smoothing);
  EXPECT_EQ(p.fwhm, 4.0);
  EXPECT_TRUE(sink.asked.empty());

  RunControls c;
  c.glm.checked = true;
  c.tempSmooth = false;
  // The blanks around the number are ignored. The width is read even with smoothing unticked, so
  // fwhm is 2.5 while smoothing is false.
  c.tempSmoothText = " 2.5 ";
  p = PlanRun(c, settings);
  EXPECT_EQ(p.steps, (std::vector<std::string>{"ProcessGLM", "ProcessStat"}));
  EXPECT_FALSE(p.clearModel);
  EXPECT_FALSE(p.smoothing);
  EXPECT_EQ(p.fwhm, 2.5);

  // Steps already carried out keep their boxes disabled and are not repeated.
  c = All();
  // The boxes stay ticked, so it is the disabled state alone that keeps their steps out of the
  // plan.
  c.sliceTime.enabled = c.motion.enabled = false;
  c.glm.enabled = false;
  p = PlanRun(c, settings);
  EXPECT_EQ(p.steps, (std::vector<std::string>{"GaussianSmoothing", "HighpassFiltering"}));
  // The disabled preprocessing box takes the spatial and highpass steps with it although their own
  // boxes are still ticked and enabled. With the GLM disabled as well, nothing is left.
  c.preproc.enabled = false;
  EXPECT_TRUE(PlanRun(c, settings).steps.empty());
}

// Answer 1 goes on without the part that cannot be used, answer 2 abandons the run. A bad kernel
// or cutoff removes its step, but a bad temporal width only turns smoothing off: the GLM and
// statistics steps remain.
TEST_F(RunSteps, UnusableParametersAsk) {
  struct Case {
    double fwhmYSet, wavelength;
    const char *tempText;
    std::vector<int> answers;
    std::vector<std::string> asked;
    bool abandoned;
    std::vector<std::string> steps;
  } cases[] = {
      {0.0,
       128.0,
       "4",
       {1},
       {kGauss},
       false,
       {"SliceTimeCorrection", "MotionCorrection", "HighpassFiltering", "ProcessGLM", "ProcessStat"}},
      {0.0, 128.0, "4", {2}, {kGauss}, true, {"SliceTimeCorrection", "MotionCorrection"}},
      {1.0,
       1.5,
       "4",
       {1},
       {kHighpass},
       false,
       {"SliceTimeCorrection", "MotionCorrection", "GaussianSmoothing", "ProcessGLM", "ProcessStat"}},
      {1.0,
       1.5,
       "4",
       {2},
       {kHighpass},
       true,
       {"SliceTimeCorrection", "MotionCorrection", "GaussianSmoothing"}},
      {1.0,
       128.0,
       "",
       {1},
       {kTemporal},
       false,
       {"SliceTimeCorrection", "MotionCorrection", "GaussianSmoothing", "HighpassFiltering", "ProcessGLM",
        "ProcessStat"}},
      {1.0,
       128.0,
       "0",
       {2},
       {kTemporal},
       true,
       {"SliceTimeCorrection", "MotionCorrection", "GaussianSmoothing", "HighpassFiltering"}},
      {1.0,
       128.0,
       "-3",
       {1},
       {kTemporal},
       false,
       {"SliceTimeCorrection", "MotionCorrection", "GaussianSmoothing", "HighpassFiltering", "ProcessGLM",
        "ProcessStat"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.tempText + std::to_string(k.wavelength) + std::to_string(k.answers[0]));
    // Only the Y width is spoilt while X and Z stay at 1, so one unusable width is enough to raise
    // the question.
    settings.FwhmYSet = k.fwhmYSet;
    settings.HpWavelength = k.wavelength;
    // Assigning a fresh object clears the recorded questions and the position in the answers. The
    // address stays the same, so the sink installed in SetUp remains the right one.
    sink = Answers();
    sink.answers = k.answers;
    RunControls c = All();
    c.tempSmoothText = k.tempText;
    const RunPlan p = PlanRun(c, settings);
    EXPECT_EQ(sink.asked, k.asked);
    EXPECT_EQ(p.abandoned, k.abandoned);
    // For an abandoned plan only the number of steps is limited; which steps it still lists is
    // left open.
    if (p.abandoned)
      EXPECT_TRUE(p.steps.size() <= k.steps.size());
    else
      EXPECT_EQ(p.steps, k.steps);
    // The box is to be unticked after either answer, so this does not depend on whether the run
    // was abandoned.
    EXPECT_EQ(p.uncheckSpatial, k.fwhmYSet == 0.0);
    EXPECT_EQ(p.uncheckHighpass, k.wavelength < 2.0);
    // Wrapped in std::string so that the characters are compared and not the addresses of two
    // literals.
    if (!p.abandoned && std::string(k.tempText) != "4") {
      EXPECT_TRUE(p.uncheckTempSmooth);
      EXPECT_FALSE(p.smoothing);
      EXPECT_EQ(p.fwhm, 0.0);
    }
  }
  // An empty width with temporal smoothing unticked still asks.
  sink = Answers();
  RunControls c;
  c.glm.checked = true;
  c.tempSmooth = false;
  // No answers are prepared, so the question gets the default 1. The plan itself is not looked at,
  // only that the question was asked once.
  PlanRun(c, settings);
  EXPECT_EQ(sink.asked, std::vector<std::string>{kTemporal});
}

} // namespace
