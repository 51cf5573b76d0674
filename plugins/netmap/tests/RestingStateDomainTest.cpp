// The analysis object: one at a time, the checks of the source series, the
// preprocessed copy with the values it derives, and what its destructor
// puts back.

#include "plugins/netmap/tests/NetmapTestSupport.h"
#include "utilities/Clipboard.h"
#include "utilities/geometry/TPointList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace netmap_test;

namespace {

// Runs the analysis object through its life: a test fills a source series, opens the single
// analysis on it, lets PrepareDomains make the derived copy and PreProcess work on that copy, then
// checks the domains, settings and messages. The analysis is a singleton, so it has to be deleted
// before another domain can have one. Tests that call Open() leave that to TearDown, while those
// that loop over local domains call GetInstance directly and delete the analysis themselves.
class RestingStateDomainTest : public NetmapTest {};

TEST_F(RestingStateDomainTest, OneAnalysisAtATime) {
  MakeSeries(*source, {});
  RestingStateDomain *a = Open();
  EXPECT_EQ(a->getSourceDomain(), source.get());
  // With an analysis already open, a null source returns that one, so callers can fetch it without
  // knowing its domain.
  EXPECT_EQ(RestingStateDomain::GetInstance(nullptr), a);
  WinDomain other;
  try {
    RestingStateDomain::GetInstance(&other);
    FAIL() << "a second analysis was opened";
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "RestingStateDomain already initialized with domain");
  }
  // The refused attempt must leave the first analysis in place.
  EXPECT_EQ(RestingStateDomain::GetInstance(nullptr), a);
}

TEST_F(RestingStateDomainTest, DestructorPutsEverythingBack) {
  MakeSeries(*source, {});
  Settings(true, false, false);
  RestingStateDomain *a = Open();
  // Records the actions sent to it. The destructor of the analysis sends one, so this object has
  // to outlive the analysis.
  velm_test::FakePlugin plugin("Netmap");
  a->setPluginInstance(&plugin);
  a->PrepareDomains();
  a->PreProcess();
  WinDomainInterface *copy = a->getPreprocessedDomain();
  ASSERT_NE(copy, nullptr);
  EXPECT_GT(TRestingStateAttrib::GetInstance()->TRms, 0.0);
  EXPECT_GT(TRestingStateAttrib::GetInstance()->FWHMX, 0.0);
  ASSERT_NE(RestingStatePreprocess::instance()->getMotionVectors(), nullptr);
  ASSERT_TRUE(RestingStateProcess::GetInstance()->isReady());

  delete a;
  // Cleared because TearDown deletes whatever this points at, and the object is already gone.
  analysis = nullptr;
  EXPECT_EQ(TRestingStateAttrib::GetInstance()->TRms, -1.0);
  EXPECT_EQ(TRestingStateAttrib::GetInstance()->FWHMX, -1.0);
  // WindowOf only compares addresses, so the copy is not dereferenced after the analysis has been
  // deleted.
  EXPECT_TRUE(window.WindowOf(copy)->closed);
  EXPECT_EQ(plugin.performed, std::vector<unsigned>{100});
  // Both singletons went: fresh ones come back.
  EXPECT_FALSE(RestingStateProcess::GetInstance()->isReady());
  EXPECT_EQ(RestingStatePreprocess::instance()->getMotionVectors(), nullptr);
  // The two checks above created both singletons anew, so they are removed before the next
  // analysis opens.
  RestingStateProcess::DeleteInstance();
  RestingStatePreprocess::DeleteInstance();
  // A new analysis can be opened.
  analysis = RestingStateDomain::GetInstance(source.get());
  EXPECT_NE(analysis, nullptr);
}

// ---- Checks, in order

struct ValidityCase {
  const char *name;
  std::function<void(WinDomain &)> make;
  bool valid;
  // Empty when the series should pass without a message.
  std::string message;
  // Whether the check is expected to turn the scroll combo back on. The loop turns it off
  // beforehand, so false means it stays off.
  bool scrollEnabledAgain;
};

// 20 slices of one dynamic scan, browsed as slices and dynamics.
void OneDynamic(WinDomain &d, ImageFileType type) {
  SeriesSpec s;
  s.slices = 20;
  s.dynamics = 1;
  s.type = type;
  MakeSeries(d, s);
  // MakeSeries skips set4D for a single dynamic, so the slice and dynamic layout and its counts
  // are set by hand. The result is 20 slices by 1 dynamic, which the cases below expect to be
  // refused for DICOM and accepted for NIfTI.
  d.setMultiDim(WinDomain::SERIES_SLICE, WinDomain::SERIES_DYNSCAN);
  d.imageSeries.dynScanCount = 1;
  d.imageSeries.sliceCount = 20;
  d.imageSeries.teCount = 1;
}

TEST_F(RestingStateDomainTest, ChecksOfTheSourceSeries) {
  const std::vector<ValidityCase> cases = {
      {"RGB",
       [](WinDomain &d) {
         MakeSeries(d, {});
         d.imageSeries.RGBimages = true;
       },
       false, "Resting state analysis cannot be performed on RGB images.", false},
      {"one image per slice",
       [](WinDomain &d) {
         SeriesSpec s;
         // Three slices by one dynamic: set4D is not called and sliceCount becomes 3, the number
         // of images, so the series is never sorted into volumes.
         s.dynamics = 1;
         MakeSeries(d, s);
       },
       false,
       "The input dataset does not seem to be a dynamic dataset (Velmorane was not able to detect that it "
       "contains several slices and volumes). Aborting analysis.",
       false},
      {"one dynamic of 20 DICOM slices", [](WinDomain &d) { OneDynamic(d, FT_DICOM); }, false,
       "No dynamic data detected. Resting state analysis cannot be performed.", true},
      {"one dynamic of 20 NIfTI slices", [](WinDomain &d) { OneDynamic(d, FT_NIFTI); }, true, "", false},
      {"two echoes",
       [](WinDomain &d) {
         MakeSeries(d, {});
         // Only the echo count changes; the series is otherwise the same as in the valid "one
         // echo" case.
         d.imageSeries.teCount = 2;
       },
       false, "Cannot perform resting state analysis on multi-echo datasets", true},
      {"one echo", [](WinDomain &d) { MakeSeries(d, {}); }, true, "", false},
  };
  for (const ValidityCase &c : cases) {
    SCOPED_TRACE(c.name);
    WinDomain domain(&window);
    c.make(domain);
    domain.setScrollComboEnabled(false);
    messages.texts.clear();
    RestingStateDomain *a = RestingStateDomain::GetInstance(&domain);
    EXPECT_EQ(a->CheckValidityOfDomain(), c.valid);
    EXPECT_EQ(messages.texts,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(domain.getScrollComboEnabled(), c.scrollEnabledAgain);
    // The source stays whole and usable.
    EXPECT_EQ(domain.getActiveImageArray()->Count(), domain.imageSeries.imageCount);
    // Has to go before the next case, since GetInstance throws for a different domain while an
    // analysis exists, and before the domain it was opened on leaves scope.
    delete a;
  }
}

// ---- The preprocessed copy

TEST_F(RestingStateDomainTest, PrepareDomainsLeavesVolumesOutOfTheCopyOnly) {
  SeriesSpec s;
  s.columns = s.rows = 64;
  s.slices = 10;
  s.dynamics = 200;
  s.spacingRow = s.spacingColumn = 3.4375f;
  s.sliceSpacing = 4.0f;
  // Each pixel holds its volume's index from 0, so a pixel value tells which source volume an
  // image came from.
  s.value = [](int, int d, int) { return d; };
  MakeSeries(*source, s);
  TRestingStateAttrib *settings = TRestingStateAttrib::GetInstance();
  settings->ExcludeStart = 2;
  settings->ExcludeEnd = 3;
  // Starts off so that the check below shows PrepareDomains turning it on.
  settings->Smooth3D = false;
  RestingStateDomain *a = Open();
  a->PrepareDomains();
  WinDomain *copy = Preprocessed();
  ASSERT_NE(copy, nullptr);
  // 200 volumes less 2 at the start and 3 at the end leave 195, source indices 2 to 196.
  EXPECT_EQ(copy->getDynScanCount(), 195);
  EXPECT_EQ(copy->getSliceCount(), 10);
  EXPECT_TRUE(copy->isMultiDim());
  EXPECT_FALSE(copy->getScrollComboEnabled());
  EXPECT_EQ(source->getDynScanCount(), 200);
  EXPECT_EQ(source->getAllImageArray()->Count(), 2000);
  // The copy starts at volume 3 of the source.
  EXPECT_EQ(copy->getAllImageArray()->First()->pixels[0], 2);
  EXPECT_EQ(copy->getAllImageArray()->Last()->pixels[0], 196);
  // The source is browsed by slice and draws no regions.
  EXPECT_EQ(source->getSelectedItem(), 1u);
  EXPECT_FALSE(source->canRoi());
  EXPECT_FALSE(source->getScrollComboEnabled());

  // The widths come out as twice the voxel size: 2 x 3.4375 = 6.875 in the plane and 2 x 4.0 = 8.0
  // across slices.
  EXPECT_DOUBLE_EQ(settings->FWHMX, 6.875);
  EXPECT_DOUBLE_EQ(settings->FWHMY, 6.875);
  EXPECT_DOUBLE_EQ(settings->FWHMZ, 8.0);
  EXPECT_TRUE(settings->Smooth3D);
  EXPECT_DOUBLE_EQ(settings->TRms, 2000.0);
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(RestingStateDomainTest, TemporalResolutionFromTheImages) {
  struct Case {
    const char *name;
    int ident;
    bool times, sliceTimes;
    int slices;
    // Differs from the 2000 ms between volumes, so the expected value shows which source was used:
    // 2000 from the image times, the case's own value from the repetition time, 3000 from the
    // default. A chosen source that is lacking leads to the default, not to the other source.
    float tr;
    double expected;
    bool warned;
  };
  // Volumes 2 s apart; the slices of a volume in between, or at its time.
  const std::vector<Case> cases = {
      {"slices timed through the volume", 0, true, true, 3, 1500.0f, 2000.0, false},
      {"ten slices timed through the volume", 0, true, true, 10, 1500.0f, 2000.0, false},
      {"one time per volume", 0, true, false, 3, 1500.0f, 2000.0, false},
      {"repetition time", 2, false, true, 3, 2500.0f, 2500.0, false},
      {"no image times", 0, false, true, 3, 2500.0f, 3000.0, true},
      {"no repetition time", 2, true, true, 3, 0.0f, 3000.0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WinDomain domain(&window);
    SeriesSpec s;
    s.times = c.times;
    s.sliceTimes = c.sliceTimes;
    s.slices = c.slices;
    s.repetitionTime = c.tr;
    MakeSeries(domain, s);
    ResetSettings();
    // Set after ResetSettings, which puts it back to 0.
    GeneralSettings::GetInstance()->tempResIdent = c.ident;
    messages.texts.clear();
    RestingStateDomain *a = RestingStateDomain::GetInstance(&domain);
    a->PrepareDomains();
    EXPECT_DOUBLE_EQ(TRestingStateAttrib::GetInstance()->TRms, c.expected);
    EXPECT_EQ(messages.texts,
              c.warned ? std::vector<std::string>{"Unable to extract temporal resolution for image series.\n"
                                                  "Default value 3000.00 ms used."}
                       : std::vector<std::string>{});
    delete a;
  }
  // A value already there is kept.
  WinDomain domain(&window);
  MakeSeries(domain, {});
  ResetSettings();
  TRestingStateAttrib::GetInstance()->TRms = 1234.0;
  TRestingStateAttrib::GetInstance()->FWHMX = 5.0;
  RestingStateDomain *a = RestingStateDomain::GetInstance(&domain);
  a->PrepareDomains();
  EXPECT_EQ(TRestingStateAttrib::GetInstance()->TRms, 1234.0);
  EXPECT_EQ(TRestingStateAttrib::GetInstance()->FWHMX, 5.0);
  // The widths are not filled in one by one: with FWHMX already set, FWHMY keeps its unset value
  // of -1.0.
  EXPECT_EQ(TRestingStateAttrib::GetInstance()->FWHMY, -1.0);
  delete a;
}

TEST_F(RestingStateDomainTest, MiddleSliceOfTen) {
  SeriesSpec s;
  s.slices = 10;
  MakeSeries(*source, s);
  RestingStateDomain *a = Open();
  a->PrepareDomains();
  // Created after PrepareDomains, so only the notifications of SetToMiddleSlices are recorded.
  AspectRecorder aspects(a, false);
  a->SetToMiddleSlices();
  // Ten slices have two in the middle, and the lower one is taken: index 4 counted from 0, which
  // is slice number 5 counted from 1.
  EXPECT_EQ(source->getCurrentIndex(), 4);
  EXPECT_EQ(source->getCurrentImage()->sliceNo, 5);
  EXPECT_EQ(aspects.sets, std::vector<unsigned long long>{Domain::makeAspectSet(2)});
}

TEST_F(RestingStateDomainTest, StatusTextNotifiesAspectZero) {
  RestingStateDomain *a = Open();
  AspectRecorder aspects(a, false);
  a->SetStatusText("Smoothing...");
  EXPECT_EQ(a->GetStatusText(), "Smoothing...");
  a->notifyStatusTextChanged();
  // One notification from SetStatusText and one from the explicit call; the total of 2 shows that
  // no other aspect was sent.
  EXPECT_EQ(aspects.count(0), 2);
  EXPECT_EQ(aspects.total(), 2);
}

// ---- The seed region and the two domains side by side

// Draws a rectangle on the preprocessed copy, as the user does after CreateROI.
void DrawSeed(WinDomain &copy) {
  // The editor exists only while region mode is on, so CreateROI has to run before this helper.
  auto *window = static_cast<RoiChildWindow *>(copy.getBaseWinIF());
  ASSERT_NE(window->editor, nullptr);
  copy.activeRoiType = Rectangle;
  TPointList points;
  points.Add(new plat::TPoint(20, 10));
  points.Add(new plat::TPoint(60, 40));
  window->editor->CreateRoi(&points, ruAllImages);
  // The points were allocated here and are freed once the editor has made its region from them.
  points.deleteItems();
}

TEST_F(RestingStateDomainTest, CreateROIStartsARegionOnTheCopy) {
  Settings(false, false, false);
  MakeSeries(*source, {});
  RestingStateDomain *a = Open();
  a->PrepareDomains();
  a->PreProcess();
  WinDomain *copy = Preprocessed();
  EXPECT_FALSE(copy->getRoiOn());
  a->CreateROI();
  EXPECT_TRUE(copy->getRoiOn());
  // The source draws no regions of its own.
  EXPECT_FALSE(source->getRoiOn());
}

TEST_F(RestingStateDomainTest, RedoPreprocessingKeepsTheSeedRegion) {
  Settings(false, false, false);
  SeriesSpec s;
  s.columns = s.rows = 64;
  MakeSeries(*source, s);
  RestingStateDomain *a = Open();
  a->PrepareDomains();
  a->PreProcess();
  WinDomain *first = Preprocessed();
  a->CreateROI();
  DrawSeed(*first);
  clipboard().setText("");
  // Puts the region's position on the clipboard as text, which gives a form that can be compared
  // between two copies.
  first->saveRoiPos(false);
  const std::string drawn = clipboard().getText();
  ASSERT_NE(drawn, "");

  AspectRecorder aspects(a, false);
  a->RedoPreprocessing();
  EXPECT_TRUE(window.WindowOf(first)->closed);
  WinDomain *second = Preprocessed();
  // The window still holds the closed first domain, so its address cannot be reused and a
  // different pointer proves a new copy.
  ASSERT_NE(second, first);
  EXPECT_EQ(aspects.count(1), 1);
  EXPECT_TRUE(second->getRoiOn());
  // Overwrites the first copy's text, so a match can only come from what the second copy saves.
  clipboard().setText("");
  second->saveRoiPos(false);
  EXPECT_EQ(clipboard().getText(), drawn);
  EXPECT_TRUE(RestingStateProcess::GetInstance()->isReady());

  // Without a region the copy is made again without one.
  a->RedoPreprocessing();
  WinDomain *third = Preprocessed();
  ASSERT_NE(third, second);
  EXPECT_TRUE(third->getRoiOn());
  // The previous redo still carried the region over. Turning it off on the current copy is what
  // makes the next one start without a region.
  third->setRoi(false);
  a->RedoPreprocessing();
  EXPECT_FALSE(Preprocessed()->getRoiOn());
}

TEST_F(RestingStateDomainTest, CopyFollowsTheSourceSlice) {
  Settings(false, false, false);
  SeriesSpec s;
  s.slices = 4;
  s.dynamics = 6;
  MakeSeries(*source, s);
  RestingStateDomain *a = Open();
  a->PrepareDomains();
  a->PreProcess();
  WinDomain *copy = Preprocessed();
  // The copy shows the dynamics of one slice.
  EXPECT_EQ(copy->getSelectedItem(), 2u);
  EXPECT_EQ(copy->getActiveImageArray()->Count(), 6);
  // Index 3 is dynamic 4. The update below must change the copy's slice to that of the source
  // while keeping this dynamic.
  copy->scrollAndUpdate(3, true);
  source->scrollAndUpdate(2, true); // the source shows slices: slice 3
  a->UpdatePreProcessedDomain();
  EXPECT_EQ(copy->getSelectedItem(), 2u);
  EXPECT_EQ(copy->getCurrentImage()->sliceNo, 3);
  EXPECT_EQ(copy->getCurrentImage()->dynamicNo, 4);
  // Takes an index from 0, so 1 leads to slice number 2.
  a->GoToSlice(1);
  EXPECT_EQ(source->getCurrentImage()->sliceNo, 2);
}

TEST_F(RestingStateDomainTest, ClosingTheCopyByItselfIsNoticed) {
  Settings(false, false, false);
  MakeSeries(*source, {});
  RestingStateDomain *a = Open();
  a->PrepareDomains();
  WinDomainInterface *copy = a->getPreprocessedDomain();
  ASSERT_NE(copy, nullptr);
  // Destroys the copy directly through its owner, without going through the analysis, which must
  // then return null instead of a dangling pointer.
  for (auto &d : window.domains)
    if (d.get() == copy)
      d.reset();
  EXPECT_EQ(a->getPreprocessedDomain(), nullptr);
  a->PreProcess(); // nothing to preprocess
  EXPECT_FALSE(RestingStateProcess::GetInstance()->isReady());
}

} // namespace
