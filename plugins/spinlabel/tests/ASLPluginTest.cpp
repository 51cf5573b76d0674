// The plug-in instance on a fake window domain: its actions and their
// refusals, the batch outputs with their names and normalisation, mosaic
// splitting, the ASL window's cookie, and the window's perfusion and time
// series through a render stub.

#include "plugins/spinlabel/ASLPluginInstance.h"
#include "plugins/spinlabel/ASLUnit.h"
#include "plugins/spinlabel/tests/ASLTestSupport.h"
#include "testsupport/FakeHost.h"
#include "utilities/RunFeedback.h"

#include <gtest/gtest.h>

namespace {

using velm_test::FakeHost;

// Row 5, column 6 of an image stored row by row, the one pixel at which the tests below compare
// quantified values.
constexpr int kTissuePixel = 5 * kSide + 6;

// The ASL window as far as the outputs use it: slice s of the perfusion is
// 10 x (s + 1) everywhere, pair q of slice s of the time series q x 100 + s.
class RenderStub : public ASLWindowInterface {
public:
  void showWindow() override { ++shown; }
  void getSlicePixels(nImage *image, int slice) override {
    // Fills pixelCount values, so the caller must have allocated the image and set its size first.
    std::fill(image->pixels.get(), image->pixels.get() + image->pixelCount,
              static_cast<int16_t>(10 * (slice + 1)));
    // With this scale a stored 10 x (s + 1) reads as 5 x (s + 1), so a test that expects 5, 10 and
    // 15 also proves that the scale reaches the output.
    image->pixelScale = 0.5f;
  }
  void getTimeSlicePixels(nImage *image, int slice, int pair) override {
    // The value encodes both arguments: pair 2 of slice 1 gives 201. A swapped pair and slice
    // shows up in the pixels as long as there are fewer than 100 slices.
    std::fill(image->pixels.get(), image->pixels.get() + image->pixelCount,
              static_cast<int16_t>(pair * 100 + slice));
    calls.emplace_back(slice, pair);
  }
  int shown = 0;
  std::vector<std::pair<int, int>> calls;
};

// Turns progress calls into lines of text in the order they arrive, so a test can compare the
// sequence. The vector belongs to the test and must outlive the recorder; setStep, setPos and
// StepBy leave no trace.
class RecordingProgress : public RunProgress {
public:
  explicit RecordingProgress(std::vector<std::string> *log) : log(log) {}
  void setMax(int max) override { log->push_back("max " + std::to_string(max)); }
  void setStep(int) override {}
  void setCancelVisible(bool visible) override { log->push_back(visible ? "cancel" : "no cancel"); }
  void setStatText(const std::string &text) override { log->push_back(text); }
  void setPos(int) override {}
  void Step() override { log->push_back("step"); }
  void StepBy(int) override {}
  void Show() override { log->push_back("shown"); }
  // A run that asks is told to go on, so a recorded run goes through to its end.
  bool getCanceled() const override { return false; }
  std::vector<std::string> *log;
};

// Holds one plug-in instance on a fake host. A test points host.active at its own domain, calls
// performAction with 0 for the window or 1 for the batch, and then inspects the domain's child
// windows, the message sink and the recorded form states.
class ASLPluginTest : public ASLTest {
protected:
  void SetUp() override {
    ASLTest::SetUp();
    plugin = std::make_unique<ASLPluginInstance>(&host);
    // The hook outlives the fixture and captures it by this, so TearDown has to clear it.
    ASLPluginInstance::setFormState(
        [this](QWidget *form, bool minimised) { states.emplace_back(form, minimised); });
  }
  void TearDown() override {
    // The instance goes first, while the host and the hooks still exist. The hooks are then
    // emptied because those set by the tests capture locals by reference that are gone by now; a
    // later test would otherwise call into them.
    plugin.reset();
    ASLPluginInstance::setFormState({});
    ASLWindowInterface::setMaker({});
    RunFeedback::progressMaker() = {};
    ASLTest::TearDown();
  }
  // Declared before the plug-in, which keeps a pointer to it, so that it is also destroyed after
  // it.
  SeriesHost host;
  std::unique_ptr<ASLPluginInstance> plugin;
  std::vector<std::pair<QWidget *, bool>> states;
};

TEST_F(ASLPluginTest, NamesItsActionsAndEnablesThemForMultiDimensionalOrMosaicWindows) {
  ASSERT_EQ(host.registered.size(), 1u);
  EXPECT_EQ(plugin->getName(), "Spinlabel");
  EXPECT_EQ(plugin->getPackageName(), "libSpinlabelModule.so");
  EXPECT_FALSE(plugin->getVersion().empty());
  EXPECT_EQ(plugin->getNumActions(), 2u);
  EXPECT_EQ(plugin->getActionName(0), "ASL analysis");
  EXPECT_EQ(plugin->getActionDescription(0), "Opens the ASL Analysis Module interface");
  EXPECT_EQ(plugin->getActionName(1), "ASL batch analysis");
  EXPECT_EQ(plugin->getActionDescription(1), "Run ASL Analysis in shortcut or batch mode");
  // With two actions, index 2 is the first one out of range; it yields a text instead of an
  // exception.
  EXPECT_EQ(plugin->getActionName(2), "Action not found!");
  EXPECT_EQ(plugin->getActionDescription(7), "Action not found!");
  EXPECT_EQ(plugin->getQualifiedActionName(1), "Spinlabel::ASL batch analysis");
  EXPECT_TRUE(plugin->isMenuAction(0));
  EXPECT_FALSE(plugin->isMenuAction(1));
  EXPECT_FALSE(plugin->isShortCutAction(0));
  EXPECT_FALSE(plugin->isCombinedAction(0));

  // No window has been made active yet, and the query has to cope with that.
  EXPECT_FALSE(plugin->isActionEnabled(0));
  ASLDomain w(kSide, 1, 4);
  host.active = &w;
  struct Case {
    bool multiDim, mosaic, enabled;
  };
  for (const Case &c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
    w.multiDim = c.multiDim;
    w.mosaic = c.mosaic;
    EXPECT_EQ(plugin->isActionEnabled(0), c.enabled);
    EXPECT_EQ(plugin->isActionEnabled(1), c.enabled);
  }
}

TEST_F(ASLPluginTest, RefusesOddAndShortSeries) {
  struct Case {
    int dynamics;
    const char *text;
  };
  // 5 fails the test for pairs. 2 is even and passes it, but a single pair is too short; other
  // tests here run with 4 dynamics, which is enough.
  const Case cases[] = {
      {5, "Image series does not contain an even number of dynamic scans required for ASL label-control "
          "subtraction.\nASL analysis cannot be performed on selected dataset"},
      {2, "Image series does not contain sufficient number of dynamic scans. \nASL analysis cannot be "
          "performed on selected dataset"},
  };
  for (const Case &c : cases) {
    for (unsigned action : {0u, 1u}) {
      // The sink collects across calls, so without this the second action would see the first
      // one's message as well.
      sink.texts.clear();
      ASLDomain w(kSide, 1, c.dynamics);
      host.active = &w;
      EXPECT_FALSE(plugin->performAction(action));
      EXPECT_EQ(sink.texts, std::vector<std::string>{c.text});
      EXPECT_TRUE(w.children.empty());
    }
  }
  // No window: nothing to do.
  host.active = nullptr;
  // The active window was reset first because it still pointed at the last loop's domain, which no
  // longer exists. Having no window counts as done, unlike the refusals above, which return false.
  EXPECT_TRUE(plugin->performAction(1));
}

TEST_F(ASLPluginTest, RefusesASeriesWhoseImagesDifferInSize) {
  int made = 0;
  ASLWindowInterface::setMaker(
      [&](QWidget *, WinDomainInterface *, ASLPluginInstance *, VLMHostInterface *) -> ASLWindowInterface * {
        // Counting the calls shows that the size check comes before the window is asked for: the
        // count must still be 0 after action 0.
        ++made;
        return nullptr;
      });
  for (unsigned action : {0u, 1u}) {
    sink.texts.clear();
    ASLDomain w(kSide, 2, 4);
    FillPhantomWithSmallImage(w, 1, 2);
    host.active = &w;
    EXPECT_FALSE(plugin->performAction(action));
    EXPECT_EQ(sink.texts, std::vector<std::string>{TASLUnit::kSizesDiffer});
    EXPECT_TRUE(w.children.empty());
  }
  EXPECT_EQ(made, 0);
}

TEST_F(ASLPluginTest, TheBatchMakesThePerfusionAndTheAverageSeries) {
  asl().MoSource = 2;
  asl().fSTD = 40;
  asl().fDoAvgMap = true;
  ASLDomain w(kSide, 3, 20);
  FillPhantom(w);
  host.active = &w;
  ASSERT_TRUE(plugin->performAction(1));
  ASSERT_EQ(w.children.size(), 2u);
  // The perfusion window is made before the average window, so the child index tells them apart.
  ASLDomain &perf = *w.child(0), &avg = *w.child(1);
  ASSERT_EQ(perf.addedCount(), 3);
  ASSERT_EQ(avg.addedCount(), 3);
  EXPECT_EQ(perf.containerName, "ASL perfusion image");
  EXPECT_EQ(avg.containerName, "");
  const double cbf[] = {41.9368, 42.9658, 44.0202};
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    // The suffix _avg goes on the perfusion image; the average raw image keeps the plain name of
    // its source slice.
    EXPECT_EQ(perf.added(s)->fileName, w.perSlice.getItem(s)->fileName + "_avg");
    EXPECT_EQ(perf.added(s)->GetImageParameters()->seriesDescription.value_or(""), "ASL perfusion image");
    EXPECT_EQ(perf.captions[static_cast<size_t>(s)], "ASL perfusion image");
    EXPECT_EQ(perf.added(s)->sliceNo, s + 1);
    // The tolerance is relative, 0.05%: about 0.021 for the first slice.
    EXPECT_NEAR(perf.value(s, kTissuePixel), cbf[s], cbf[s] * 5e-4);
    EXPECT_EQ(avg.added(s)->fileName, w.perSlice.getItem(s)->fileName);
    EXPECT_EQ(avg.added(s)->GetImageParameters()->seriesDescription.value_or(""), "Average raw data image");
    EXPECT_NEAR(avg.value(s, kTissuePixel), 19950.0f, 1.0f);
  }
  // The unit's statistics of the rendered slices.
  EXPECT_NEAR(asl().Stats.Mean, (cbf[0] + cbf[1] + cbf[2]) / 3, 0.05);
  EXPECT_GT(asl().Stats.CoV, 0.0f);
}

TEST_F(ASLPluginTest, ASeriesWhoseListsMissItsPairsIsReported) {
  ASLDomain w(kSide, 2, 4);
  w.withAll = false;
  host.active = &w;
  // An exception during the run is turned into a message and the action still returns true; false
  // is kept for a series refused beforehand.
  EXPECT_TRUE(plugin->performAction(1));
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0].rfind("Exception in Spinlabel: ", 0), 0u) << sink.texts[0];
  EXPECT_TRUE(w.children.empty());
}

TEST_F(ASLPluginTest, TheBatchWindowsFollowTheRequestedMaps) {
  struct Case {
    bool perf, avg;
    size_t windows;
    int images;
  };
  // With the perfusion map off, the average series takes the first child window. With both maps
  // off one window is still made, and it stays empty.
  for (const Case &c : {Case{false, true, 1, 2}, Case{false, false, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.perf << c.avg);
    asl().fDoPerfMap = c.perf;
    asl().fDoAvgMap = c.avg;
    ASLDomain w(kSide, 2, 4);
    FillPhantom(w);
    host.active = &w;
    ASSERT_TRUE(plugin->performAction(1));
    ASSERT_EQ(w.children.size(), c.windows);
    EXPECT_EQ(w.child(0)->addedCount(), c.images);
    if (c.images) {
      EXPECT_EQ(w.child(0)->added(0)->GetImageParameters()->seriesDescription.value_or(""),
                "Average raw data image");
    }
  }
}

TEST_F(ASLPluginTest, GlobalNormalisationScalesToTheTargetMean) {
  asl().CBFNormType = 3;
  asl().MoSource = 2;
  asl().fSTD = 40;
  ASLDomain w(kSide, 3, 20);
  FillPhantom(w);
  host.active = &w;
  ASSERT_TRUE(plugin->performAction(1));
  EXPECT_NEAR(asl().Stats.Mean, 50.0f, 1e-3);
  const float v0 = w.child(0)->value(0, kTissuePixel), v2 = w.child(0)->value(2, kTissuePixel);
  // One common factor keeps the ratio between slices: 50 / 42.974 = 1.1635 takes 41.94 to about
  // 48.79 and 44.02 to about 51.22.
  EXPECT_NEAR(v2 / v0, 44.0202 / 41.9368, 1e-3);
  EXPECT_NEAR((v0 + w.child(0)->value(1, kTissuePixel) + v2) / 3, 50.0f, 0.01f);

  // Slice-wise normalisation already scaled the slices: the batch leaves them.
  asl().fSliceWiseNorm = true;
  // A fresh domain, because the first one already has a child 0 from the run above.
  ASLDomain sliced(kSide, 3, 20);
  FillPhantom(sliced);
  host.active = &sliced;
  ASSERT_TRUE(plugin->performAction(1));
  for (int s = 0; s < 3; ++s)
    EXPECT_NEAR(sliced.child(0)->value(s, kTissuePixel), 50.0f, 0.05f);
}

// Traces the rescaling by hand. The 13 non-zero values add up to 171, which is 42.75 after the
// scale of 0.25, a mean of 3.288. The factor to reach 50 is therefore about 15.20, and the peak of
// 33 becomes about 125.4.
TEST_F(ASLPluginTest, NormalisationTruncatesAndCountsOnlyTheStoredNonZeroPixels) {
  asl().fGlobalCBF = 50;
  ASLDomain window(4, 0, 0);
  nImage image(nullptr, "n");
  image.width = image.height = 4;
  image.pixelCount = 16;
  image.Allocate();
  const int16_t stored[16] = {0, 7, 10, 20, 33, 1, 0, 0, 3, 5, 9, 11, 13, 17, 19, 23};
  std::copy(stored, stored + 16, image.pixels.get());
  image.pixelScale = 0.25f;
  window.addImage(&image, nullptr, nullptr, true);
  plugin->normalizeOutput(&window);

  // The same steps in single precision, as the series stores them.
  float sum = 0;
  int n = 0;
  for (int16_t v : stored)
    if (v) {
      sum += v * 0.25f;
      ++n;
    }
  // h stretches the new peak to a stored 5000, here about 39.86, so a stored v ends up near v x
  // 5000 / 33.
  const float factor = 50 / (sum / n), h = 5000 / (33 * 0.25f * factor);
  bool roundingDiffers = false;
  float kept = 0;
  int keptCount = 0;
  for (int i = 0; i < 16; ++i) {
    // Types and order of the products matter: the peak lands on or right beside 5000, where
    // truncation turns the smallest rounding difference into a whole step.
    const double x = static_cast<double>(stored[i] * 0.25f * factor) * h;
    EXPECT_EQ(window.added(0)->pixels[i], static_cast<int16_t>(std::trunc(x))) << i;
    // Keeps the test meaningful: at least one pixel must tell truncation from rounding. 7 does, as
    // it gives 1060.6, stored as 1060 and not 1061.
    roundingDiffers |= std::floor(x + 0.5) != std::trunc(x);
    if (std::trunc(x) != 0) {
      kept += stored[i] * 0.25f * factor;
      ++keptCount;
    }
  }
  EXPECT_TRUE(roundingDiffers);
  EXPECT_NEAR(window.added(0)->pixelScale, 1 / h, 1e-7);
  // The mean is taken from the values before truncation. Taken from the stored integers it would
  // be lower by about 0.014, well outside this tolerance.
  EXPECT_NEAR(asl().Stats.Mean, kept / keptCount, 1e-3);
}

TEST_F(ASLPluginTest, ASeriesWithoutAStoredValueIsLeftAsItIs) {
  // A value that cannot come from the data, so the 0 expected below must have been written by the
  // call.
  asl().Stats.Mean = 12;
  ASLDomain window(4, 0, 0);
  nImage image(nullptr, "n");
  image.width = image.height = 4;
  image.pixelCount = 16;
  // Nothing fills the pixels afterwards; the test counts on them being zero.
  image.Allocate();
  image.pixelScale = 0.5f;
  window.addImage(&image, nullptr, nullptr, true);
  // Without a non-zero pixel the mean would be 0 / 0 and the peak 0, so no factor can be formed
  // and the scale has to stay at 0.5.
  plugin->normalizeOutput(&window);
  EXPECT_FLOAT_EQ(asl().Stats.Mean, 0.0f);
  EXPECT_FLOAT_EQ(window.added(0)->pixelScale, 0.5f);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(window.added(0)->pixels[i], 0);
}

TEST_F(ASLPluginTest, AMosaicIsSplitAndItsWindowMinimised) {
  ASLDomain mosaic(kSide, 1, 1);
  mosaic.mosaic = true;
  mosaic.multiDim = false;
  host.active = &mosaic;
  // A mosaic that cannot be split: nothing happens.
  EXPECT_TRUE(plugin->performAction(1));
  EXPECT_TRUE(states.empty());

  ASLDomain split(kSide, 2, 4);
  FillPhantom(split);
  mosaic.split = &split;
  EXPECT_TRUE(plugin->performAction(1));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].first, mosaic.getComponent());
  EXPECT_TRUE(states[0].second);
  EXPECT_EQ(split.log.front(), "size 0");
  // The host's active window is still the mosaic, but the plug-in now works on the split series,
  // and the output becomes a child of that one.
  EXPECT_EQ(plugin->getASLDomain(), &split);
  EXPECT_EQ(split.children.size(), 1u);
  EXPECT_TRUE(mosaic.children.empty());
}

TEST_F(ASLPluginTest, TheWindowActionOpensOneASLWindowPerDomain) {
  ASLDomain w(kSide, 2, 4);
  host.active = &w;
  // Without a window maker nothing opens.
  EXPECT_TRUE(plugin->performAction(0));
  EXPECT_EQ(w.getCookie("ASLForm"), nullptr);

  // The form lives on the test's stack; the plug-in gets a bare pointer and must not delete it.
  RenderStub form;
  int made = 0;
  ASLWindowInterface::setMaker([&](QWidget *owner, WinDomainInterface *domain, ASLPluginInstance *p,
                                   VLMHostInterface *h) -> ASLWindowInterface * {
    EXPECT_EQ(owner, w.getComponent());
    EXPECT_EQ(domain, &w);
    EXPECT_EQ(p, plugin.get());
    EXPECT_EQ(h, &host);
    ++made;
    return &form;
  });
  w.log.clear();
  EXPECT_TRUE(plugin->performAction(0));
  EXPECT_EQ(w.log, (std::vector<std::string>{"select 1", "combo 1", "view 1"}));
  EXPECT_EQ(w.getCookie("ASLForm"), &form);
  EXPECT_EQ(form.shown, 1);
  // The second call finds the cookie and does not ask the maker again.
  EXPECT_TRUE(plugin->performAction(0));
  EXPECT_EQ(made, 1);
  // Closing has to remove the cookie, or the domain would keep a pointer to a form that is gone.
  plugin->ASLFormClose(&w);
  EXPECT_EQ(w.getCookie("ASLForm"), nullptr);
}

TEST_F(ASLPluginTest, TheWindowsPerfusionSeriesIsRenderedByTheWindow) {
  ASLDomain w(kSide, 3, 4);
  host.active = &w;
  RenderStub form;
  ASLWindowInterface::setMaker(
      [&](QWidget *, WinDomainInterface *, ASLPluginInstance *, VLMHostInterface *) { return &form; });
  // Before the window exists nothing is made.
  plugin->createOutput();
  EXPECT_TRUE(w.children.empty());
  ASSERT_TRUE(plugin->performAction(0));
  plugin->createOutput();
  ASSERT_EQ(w.children.size(), 1u);
  ASLDomain &out = *w.child(0);
  ASSERT_EQ(out.addedCount(), 3);
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(out.added(s)->fileName, w.perSlice.getItem(s)->fileName);
    EXPECT_EQ(out.added(s)->GetImageParameters()->seriesDescription.value_or(""), "ASL perfusion image");
    EXPECT_FLOAT_EQ(out.value(s, 0), 5.0f * (s + 1));
  }
  EXPECT_EQ(out.containerName, "");

  // With global normalisation the window's series is normalised too.
  asl().CBFNormType = 3;
  // In the batch this flag leaves the finished series alone, but here the series is scaled all the
  // same: the stub's slices read 5, 10 and 15, a mean of 10, and the check wants 50.
  asl().fSliceWiseNorm = true;
  plugin->createOutput();
  ASSERT_EQ(w.children.size(), 2u);
  EXPECT_NEAR((w.child(1)->value(0, 0) + w.child(1)->value(1, 0) + w.child(1)->value(2, 0)) / 3, 50.0f,
              0.05f);
}

TEST_F(ASLPluginTest, TheTimeSeriesHasOneImagePerPairAndSlice) {
  // Both input orders must give the same output, with the slices of one pair next to each other.
  for (bool seq : {true, false}) {
    SCOPED_TRACE(seq);
    ASLDomain w(kSide, 3, 20, seq);
    host.active = &w;
    RenderStub form;
    ASLWindowInterface::setMaker(
        [&](QWidget *, WinDomainInterface *, ASLPluginInstance *, VLMHostInterface *) { return &form; });
    std::vector<std::string> progress;
    // The maker captures this pass's vector by reference, so it is emptied again at the end of the
    // loop body, before the vector goes.
    RunFeedback::progressMaker() = [&] { return std::make_unique<RecordingProgress>(&progress); };
    ASSERT_TRUE(plugin->performAction(0));
    // Drops what opening the window may have recorded, so that the two states checked below belong
    // to the time series.
    states.clear();
    plugin->createTimeSeriesOutput();
    ASSERT_EQ(w.children.size(), 1u);
    ASLDomain &out = *w.child(0);
    ASSERT_EQ(out.addedCount(), 30);
    for (int q = 0; q < 10; ++q)
      for (int s = 0; s < 3; ++s) {
        // For pair q = 2 and slice s = 1 this is image 7, with dynamicNo 3, imageNo 8, sliceNo 2
        // and pixel value 201.
        nImage *im = out.added(q * 3 + s);
        EXPECT_EQ(im->fileName, "ASLTimeSeriesImage");
        EXPECT_EQ(im->dynamicNo, q + 1);
        EXPECT_EQ(im->imageNo, q * 3 + s + 1);
        // The template is the first image of the pair in that slice.
        EXPECT_EQ(im->sliceNo, s + 1);
        EXPECT_EQ(im->pixels[0], q * 100 + s);
      }
    EXPECT_EQ(out.captions.front(), "ASL time series");
    // Ten pairs give a maximum of 9, while the status text counts the volumes from 1.
    EXPECT_EQ(progress[0], "max 9");
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Subtracting volume 3 of 10 ..."), progress.end());
    EXPECT_EQ(progress.back(), "step");
    // The new window's series: 3 slices by 10 pairs, slices consecutive.
    EXPECT_EQ(out.series.imageCount, 30);
    EXPECT_EQ(out.series.sliceCount, 3);
    EXPECT_EQ(out.series.dynScanCount, 10);
    EXPECT_TRUE(out.series.seqSlices);
    EXPECT_FALSE(out.series.seqDynScans);
    ASSERT_NE(out.series.allImageArray, nullptr);
    EXPECT_EQ(out.series.allImageArray->Count(), 30);
    EXPECT_EQ(out.dims, "Slice/Dyn. scan");
    EXPECT_EQ(out.log, (std::vector<std::string>{"scroll on", "scroll bar"}));
    ASSERT_EQ(states.size(), 2u);
    // The first call minimises and the second restores, so no window is left minimised after the
    // run.
    EXPECT_TRUE(states[0].second);
    EXPECT_FALSE(states[1].second);
    RunFeedback::progressMaker() = {};
  }
}

TEST_F(ASLPluginTest, TheSettingsAreLoadedAtInitAndSavedWithTheInstance) {
  IniSeriesdesk::getInstance(nullptr)->init("1.0");
  asl().fPLD = 1234;
  // Destroying the instance is what saves the settings. The defaults are then put back, so 1234
  // can only come from the stored copy that init reads.
  plugin.reset();
  asl() = ASLAttrib();
  ASLPluginInstance second;
  second.init(&host);
  EXPECT_FLOAT_EQ(asl().fPLD, 1234);
}

} // namespace
