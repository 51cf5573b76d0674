// The plug-in instance with a fake host and recording domains: the action
// table, the checks before a run, the slice groups, the output windows, the
// multi-channel actions and the analysis window's services.

#include "plugins/ktransmap/tests/DCEPluginTestSupport.h"
#include "plugins/ktransmap/tests/DCETestSupport.h"

#include "mapcalc/ArithmAttrib.h"
#include "modloader/ModloaderReference.h"
#include "parameters/MCAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/ktransmap/DCEPluginInstance.h"
#include "utilities/geometry/TPointList.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dce_test;

namespace {

// Drives one DCEPluginInstance through its public actions against a fake host and recording
// domains. A test puts a domain in the host's active slot, performs an action by number, then
// reads the evidence from three places: the texts caught by the sink, the batch error log, and the
// domain's own log, children and cookies. Settings live in process-wide singletons, so the fixture
// puts a small baseline in place before each test and the tests change only what they need.
class DCEPluginTest : public DCETest {
protected:
  // The base fixture goes first. The arithmetic settings are then overwritten with a
  // default-constructed object, because later tests change their type, source and display flags
  // and those values would otherwise carry over.
  void SetUp() override {
    DCETest::SetUp();
    *ArithmAttrib::GetInstance() = ArithmAttrib();
    AUCMapOnly();
    Sampling(0, 1, 4);
    // Attaches the plug-in to the fake host explicitly, since the default-constructed member has
    // been given none.
    plugin.init(&host);
  }
  // The maker is set on the class rather than on an instance, and a test's maker captures that
  // test's locals by reference. It has to be dropped here, before another test can call it with
  // those locals gone.
  void TearDown() override {
    DCEAnalysisWindow::setMaker(nullptr);
    DCETest::TearDown();
  }
  // The result tells whether the action was taken up, not whether maps were made: refused series
  // also give true. Tests therefore pair it with Ran or Said.
  bool Run(unsigned action, RecordingDomain &d) {
    host.active = &d;
    return plugin.performAction(action);
  }
  // Matches a whole text exactly. Messages checked only by their beginning need a search of their
  // own, as in the image count test.
  bool Said(const std::string &text) const {
    return std::find(sink.texts.begin(), sink.texts.end(), text) != sink.texts.end();
  }
  // Takes the hiding of the progress bar as the sign that a run went past the checks. It does not
  // prove success or output, as a run with no maps selected leaves it too.
  static bool Ran(const RecordingDomain &d) { return d.has("bar hidden"); }

  // Declared before the plug-in so that it is destroyed after it; the plug-in holds a pointer to
  // this host.
  FakeHost host;
  DCEPluginInstance plugin;
};

// Only action 0 belongs in the menu. An index past the table, be it 4 (the first one outside) or
// 17, gives a fixed text instead of failing.
TEST_F(DCEPluginTest, TheActionTable) {
  const char *names[4] = {"DCE analysis", "Batch DCE analysis", "Chanblend DCE analysis (Mo)",
                          "Chanblend DCE analysis (R2)"};
  const char *descriptions[4] = {
      "Opens the DCE analysis Module for the current image series", "Run DCE analysis in batch mode",
      "Run DCE analysis in multi-channel mode (Mo)", "Run DCE analysis in multi-channel mode (R2)"};
  VLMPluginInstanceInterface &p = plugin;
  EXPECT_EQ(p.getName(), "Ktransmap");
  EXPECT_EQ(p.getNumActions(), 4u);
  for (unsigned i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.getActionName(i), names[i]);
    EXPECT_EQ(p.getActionDescription(i), descriptions[i]);
    EXPECT_EQ(p.isMenuAction(i), i == 0);
    EXPECT_FALSE(p.isShortCutAction(i));
    EXPECT_FALSE(p.isCombinedAction(i));
  }
  EXPECT_EQ(p.getQualifiedActionName(2), "Ktransmap::Chanblend DCE analysis (Mo)");
  EXPECT_EQ(p.getActionName(4), "Action not found!");
  EXPECT_EQ(p.getActionDescription(17), "Action not found!");
  EXPECT_EQ(p.getPackageName(), "libKtransmapModule.so");

  // Enabled while the active domain can do image arithmetic.
  EXPECT_FALSE(p.isActionEnabled(0));
  // The fake host had no active domain until here, which is why the check above expects a disabled
  // action.
  RecordingDomain d(1, 6, 2, 2);
  host.active = &d;
  EXPECT_TRUE(p.isActionEnabled(3));
  d.arithmetic = false;
  EXPECT_FALSE(p.isActionEnabled(0));

  // Five version texts from the build's version block, five empty.
  const auto &texts = plugin.getVersionTexts();
  // Entry 8 is the version itself and entry 2 the same with \".0\" appended; the loops below sort
  // the other eight entries into empty and filled.
  EXPECT_EQ(plugin.getVersion(), texts[8]);
  EXPECT_FALSE(plugin.getVersion().empty());
  EXPECT_EQ(texts[2], plugin.getVersion() + ".0");
  for (int k : {1, 3, 5, 6, 9})
    EXPECT_TRUE(texts[static_cast<size_t>(k)].empty()) << k;
  for (int k : {0, 4, 7})
    EXPECT_FALSE(texts[static_cast<size_t>(k)].empty()) << k;
}

// Loading depends on the host reference being set beforehand: with a null reference no instance is
// made, with a host exactly one is made and registered there.
TEST_F(DCEPluginTest, LoadingRegistersOneInstanceWithTheHost) {
  ModloaderReference &ref = *ModloaderReference::getInstance();
  // The reference is shared by the whole process, so the earlier value is kept and put back once
  // the local host is no longer needed.
  VLMHostInterface *saved = ref.getReference();
  ref.setReference(nullptr);
  loadDCE();
  EXPECT_EQ(loadedDCEInstance(), nullptr);
  FakeHost other;
  ref.setReference(&other);
  loadDCE();
  ASSERT_NE(loadedDCEInstance(), nullptr);
  ASSERT_EQ(other.registered.size(), 1u);
  EXPECT_EQ(other.registered[0], loadedDCEInstance());
  EXPECT_EQ(loadedDCEInstance()->getHost(), &other);
  // Unloading comes before the local host goes out of scope, as the loaded instance still points
  // to it.
  unloadDCE();
  EXPECT_EQ(loadedDCEInstance(), nullptr);
  ref.setReference(saved);
  // Made for a host, an instance registers itself there.
  FakeHost third;
  DCEPluginInstance own(&third);
  ASSERT_EQ(third.registered.size(), 1u);
  EXPECT_EQ(third.registered[0], &own);
  EXPECT_EQ(own.getHost(), &third);
}

// Both limits are tested on either side. With one slice the image count equals the number of
// dynamics, so 5 images run and 4 are too few, while 200 run silently and 201 bring up the
// question. A batch run skips the question and goes ahead.
TEST_F(DCEPluginTest, ImageCountsBeforeARun) {
  struct Case {
    const char *name;
    int images;
    bool batch, asked, ran, tooFew;
  } cases[] = {
      {"200 images", 200, false, false, true, false},
      {"201 images", 201, false, true, false, false},
      {"201 in a batch run", 201, true, false, true, false},
      {"5 images", 5, false, false, true, false},
      {"4 images", 4, false, false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sink.texts.clear();
    BatchRun(c.batch);
    // The sink and the error log outlive a single case, so both are emptied to keep one case's
    // messages out of the next.
    batch().sExternalErrors.clear();
    RecordingDomain d(1, c.images, 2, 2);
    EXPECT_TRUE(Run(1, d));
    // Compares only the opening of the question; rfind with position 0 can match nowhere but at
    // the start of the text.
    const bool asked = std::any_of(sink.texts.begin(), sink.texts.end(), [](const std::string &t) {
      return t.rfind("The input dataset does not seem to be a dynamic dataset", 0) == 0;
    });
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(Ran(d), c.ran);
    EXPECT_EQ(Said("Too few dynamic timepoints for DCE analysis"), c.tooFew);
    // Scrolling is handed back on the refusal for too few images, but neither on a run nor when
    // the question ends without one.
    EXPECT_EQ(d.has("scroll on"), c.tooFew);
  }
}

// The same layout of 20 slices with one dynamic is refused as DICOM but runs when the file type is
// left as the domain was made. The multi-echo check applies to series with further dimensions.
TEST_F(DCEPluginTest, SeriesWithoutDynamicsOrWithEchoesAreRefused) {
  RecordingDomain dicom(20, 1, 2, 2);
  dicom.setFileType(FT_DICOM);
  EXPECT_TRUE(Run(1, dicom));
  EXPECT_TRUE(Said("No dynamic data detected. DCE analysis cannot be performed."));
  EXPECT_TRUE(dicom.has("scroll on"));
  EXPECT_FALSE(Ran(dicom));

  sink.texts.clear();
  RecordingDomain nifti(20, 1, 2, 2);
  EXPECT_TRUE(Run(1, nifti));
  EXPECT_FALSE(Said("No dynamic data detected. DCE analysis cannot be performed."));
  EXPECT_TRUE(Ran(nifti));

  RecordingDomain echoes(2, 10, 2, 2);
  echoes.multiDim = true;
  echoes.echoes = 2;
  EXPECT_TRUE(Run(1, echoes));
  EXPECT_TRUE(Said("Cannot perform DCE analysis on multi-echo datasets"));
  // The exact log shows how early the refusal comes: the first combination is chosen and viewed,
  // then scrolling returns, with no selection in between.
  EXPECT_EQ(echoes.log, (std::vector<std::string>{"combo 0", "view 0", "scroll on"}));

  RecordingDomain single(2, 10, 2, 2);
  single.multiDim = true;
  EXPECT_TRUE(Run(1, single));
  ASSERT_GE(single.log.size(), 5u);
  // Only the first five entries are fixed, since the run that follows adds its own. Compared with
  // the refused series, the sequence goes on after \"view 0\" to select and view the next
  // combination.
  EXPECT_EQ(std::vector<std::string>(single.log.begin(), single.log.begin() + 5),
            (std::vector<std::string>{"combo 0", "view 0", "select 1", "combo 1", "view 10"}));
  EXPECT_TRUE(Ran(single));
}

// The text is a notice and not a refusal, so the run still has to take place after it.
TEST_F(DCEPluginTest, RGBSeriesAreAnalysedOnTheirRedChannel) {
  RecordingDomain d(1, 6, 2, 2);
  d.rgb = true;
  BatchRun(true); // shown even in a batch run
  EXPECT_TRUE(Run(1, d));
  EXPECT_TRUE(Said("Series contain RGB images:\nFor RGB images the DCE analysis is done\nbased on the pixel "
                   "values in the RED color channel only"));
  EXPECT_TRUE(Ran(d));
}

// A group collects one slice over all dynamics, and where its images lie depends on which index
// runs fastest. The groups point to the domain's own images, so the checks compare addresses and
// not pixels.
TEST_F(DCEPluginTest, SliceGroupsFollowTheStorageOrder) {
  RecordingDomain fastest(12, 40, 1, 1, true);
  auto groups = DCEPluginInstance::SliceGroups(&fastest);
  ASSERT_EQ(groups.size(), 12u);
  ASSERT_EQ(groups[3]->Count(), 40);
  // With slices fastest, dynamic j of slice 3 is image 3 + 12·j; for j = 2 that is image 27.
  for (int j = 0; j < 40; ++j)
    EXPECT_EQ(groups[3]->getItem(j), fastest.all.getItem(3 + 12 * j)) << j;

  RecordingDomain dynamicsFastest(3, 8, 1, 1, false);
  groups = DCEPluginInstance::SliceGroups(&dynamicsFastest);
  ASSERT_EQ(groups.size(), 3u);
  // With dynamics fastest, each slice is a run of 8 images, so slice 2 starts at 2·8 = 16 and its
  // dynamic 5 is image 21.
  for (int j = 0; j < 8; ++j)
    EXPECT_EQ(groups[2]->getItem(j), dynamicsFastest.all.getItem(j + 16)) << j;

  // With all slices switched off, a single group remains that follows the domain's dynamic order
  // instead of the storage order.
  perm().fDoAllSlices = false;
  groups = DCEPluginInstance::SliceGroups(&fastest);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->Count(), 40);
  EXPECT_EQ(groups[0]->getItem(1), fastest.dynOrder.getItem(1));
}

// The order of the windows is fixed as Ktrans, vp, ve, peak. Code that picks a child by its
// number, as the module test does, relies on it.
TEST_F(DCEPluginTest, OutputWindowsInSwitchOrderWithTheirPalettes) {
  perm().fDoAUCmap = false;
  perm().fDoK12map = perm().fDoVpMap = perm().fDoVeMap = perm().fDoPeakMap = true;
  perm().fPopAIFType = 2; // the bi-exponential population AIF needs no file
  Sampling(0, 2, 9);
  const std::vector<std::string> titles = {"K12 (Ktrans) map", "Vp (plasma volume) map",
                                           "Ve (distribution volume) map", "Peak enhancement map"};
  for (bool grey : {false, true}) {
    SCOPED_TRACE(grey);
    // The greyscale option is tested together with batch mode; every window then has palette 0
    // instead of its own colour palette.
    BatchRun(grey);
    batch().bOpDcmAsGreyscale = grey;
    RecordingDomain d(2, 10, 3, 3);
    EXPECT_TRUE(Run(1, d));
    EXPECT_EQ(batch().sExternalErrors.find("Exception"), std::string::npos);
    EXPECT_FALSE(Said("Exception in Ktransmap: ")) << (sink.texts.empty() ? "" : sink.texts.back());
    ASSERT_EQ(d.children.size(), 4u);
    const int palettes[4] = {2, 1, 2, 1};
    for (size_t i = 0; i < 4; ++i) {
      RecordingDomain &out = *d.child(i);
      EXPECT_EQ(out.containerName, titles[i]);
      EXPECT_EQ(out.palette, grey ? 0 : palettes[i]);
      // One image per slice group, labelled with the title.
      EXPECT_EQ(out.titles, std::vector<std::string>(2, titles[i]));
    }
  }
}

// With the AUC map from the fixture this makes two windows. Each copy is recorded as source first,
// output second, once per window and in the order of the windows.
TEST_F(DCEPluginTest, MapsOfANiftiSeriesTakeItsMirrorFlags) {
  perm().fDoTTPmap = true; // two maps
  struct Case {
    ImageFileType type;
    bool copied;
  } cases[] = {{FT_NIFTI, true}, {FT_DICOM, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // The host is shared by both cases, so copies recorded for the first would otherwise count in
    // the second.
    host.mirrorCopies.clear();
    RecordingDomain d(1, 6, 2, 2);
    d.setFileType(c.type);
    EXPECT_TRUE(Run(1, d));
    ASSERT_EQ(d.children.size(), 2u);
    using Copy = std::pair<WinDomainInterface *, WinDomainInterface *>;
    const std::vector<Copy> expected = {{&d, d.child(0)}, {&d, d.child(1)}};
    EXPECT_EQ(host.mirrorCopies, c.copied ? expected : std::vector<Copy>{});
  }
}

// An empty selection is not an error: the run goes through to its end without a window and without
// an exception text.
TEST_F(DCEPluginTest, NoMapsMakeAUnitButNoWindow) {
  perm().fDoAUCmap = false;
  RecordingDomain d(1, 6, 2, 2);
  EXPECT_TRUE(Run(1, d));
  EXPECT_TRUE(d.children.empty());
  EXPECT_TRUE(Ran(d));
  EXPECT_TRUE(std::none_of(sink.texts.begin(), sink.texts.end(),
                           [](const std::string &t) { return t.rfind("Exception", 0) == 0; }));
}

// Both windows exist although neither accepted an image, so a failure while adding images does not
// remove output windows already created.
TEST_F(DCEPluginTest, AFailingRunReportsAndKeepsTheWindowsMade) {
  perm().fDoTTPmap = true; // two maps
  RecordingDomain d(1, 6, 2, 2);
  d.childFailAddingAfter = 0; // every output refuses its image
  EXPECT_TRUE(Run(1, d));
  EXPECT_TRUE(Said("Exception in Ktransmap: no room for the map"));
  EXPECT_EQ(d.children.size(), 2u);
  // The same in a batch run goes to the log.
  sink.texts.clear();
  BatchRun(true);
  RecordingDomain b(1, 6, 2, 2);
  b.childFailAddingAfter = 0;
  Run(1, b);
  EXPECT_TRUE(sink.texts.empty());
  // In the log the message starts with a newline that separates it from earlier entries. It is
  // searched for rather than compared, as the log may hold more.
  EXPECT_NE(batch().sExternalErrors.find("\nException in Ktransmap: no room for the map"), std::string::npos);
}

// Actions 2 and 3 ignore the active domain and work on a series contained in the multi-channel
// domain. A lone series is taken whatever its description; among several, the description must
// match the action, and without a match nothing runs even though the action returns true.
TEST_F(DCEPluginTest, MultiChannelActionsPickTheirContainedSeries) {
  MCAttrib &mc = *MCAttrib::GetInstance();
  EXPECT_FALSE(plugin.performAction(2)); // no multi-channel domain

  RecordingDomain holder(1, 6, 2, 2), mo(1, 6, 2, 2), r2(1, 6, 2, 2), other(1, 6, 2, 2);
  mo.description = "MoSeries";
  r2.description = "R2Series";
  other.description = "T2";
  mc.setDomain(&holder);
  TFloatPtrList times = UniformTimes(6, 2.0);
  mc.timePoints = &times;
  EXPECT_FALSE(plugin.performAction(2)); // no contained series
  // The flag must be down after an early exit as well as after a run, or a later ordinary run
  // would still count as multi-channel.
  EXPECT_FALSE(mc.dceFromMC);

  struct Case {
    const char *name;
    unsigned action;
    std::vector<RecordingDomain *> contained;
    RecordingDomain *expected;
  } cases[] = {
      {"one series, any name", 2, {&other}, &other},
      {"Mo before R2", 2, {&mo, &r2}, &mo},
      {"R2 last", 3, {&mo, &r2}, &r2},
      {"no matching name", 2, {&other, &r2}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    holder.contained.assign(c.contained.begin(), c.contained.end());
    // Ran reads the log, so a run from an earlier case would be taken for one in this case unless
    // the logs are emptied.
    for (RecordingDomain *d : {&mo, &r2, &other})
      d->log.clear();
    EXPECT_TRUE(plugin.performAction(c.action));
    EXPECT_FALSE(mc.dceFromMC);
    for (RecordingDomain *d : {&mo, &r2, &other})
      EXPECT_EQ(Ran(*d), d == c.expected) << d->description;
    // The maps go to the multi-channel domain.
    if (c.expected) {
      EXPECT_FALSE(holder.children.empty());
    }
  }
  // The plug-in's current domain is the multi-channel domain, not the contained series that was
  // analysed.
  EXPECT_EQ(plugin.getCurrentDomain(), &holder);
}

// Unlike a refused series, a missing domain makes the action return false.
TEST_F(DCEPluginTest, WithoutAnActiveDomainNothingRuns) {
  host.active = nullptr;
  EXPECT_FALSE(plugin.performAction(0));
  EXPECT_FALSE(plugin.performAction(1));
}

// The cookie \"DCEWin\" on the domain records the open window. Action 0 looks it up first, so the
// second call shows no new window and the maker's count stays at 1.
TEST_F(DCEPluginTest, TheAnalysisWindowOpensOncePerDomain) {
  RecordingDomain d(1, 6, 2, 2);
  // Without the user interface's maker nothing opens.
  EXPECT_TRUE(Run(0, d));
  EXPECT_EQ(d.getCookie("DCEWin"), nullptr);

  FakeAnalysisWindow window;
  int made = 0;
  DCEAnalysisWindow::setMaker(
      [&](QWidget *, ImageList *images, WinDomainInterface *domain, DCEPluginInstance *p) {
        ++made;
        // The window is handed the images in dynamic order, not in storage order.
        EXPECT_EQ(images, &static_cast<RecordingDomain *>(domain)->dynOrder);
        EXPECT_EQ(p, &plugin);
        return &window;
      });
  EXPECT_TRUE(Run(0, d));
  EXPECT_EQ(d.getCookie("DCEWin"), static_cast<DCEAnalysisWindow *>(&window));
  EXPECT_TRUE(d.has("poly closed"));
  EXPECT_TRUE(d.has("roi off"));
  EXPECT_TRUE(d.has("zoom off"));
  EXPECT_EQ(window.log.back(), "shown");
  EXPECT_TRUE(Run(0, d));
  EXPECT_EQ(made, 1);

  // A map run through the window takes its AIF and times and minimises it meanwhile.
  const TFloatPtrList times = UniformTimes(6, 2.0);
  // The batch settings offer no times here; the open window supplies them for the run.
  window.times = const_cast<TFloatPtrList *>(&times);
  window.log.clear();
  EXPECT_TRUE(Run(1, d));
  EXPECT_EQ(window.log, (std::vector<std::string>{"minimised", "normal"}));
  EXPECT_EQ(d.children.size(), 1u);

  // Closing clears both cookies and gives region drawing back.
  RecordingDomain conv(1, 6, 2, 2);
  // The two domains refer to each other through cookies: the source names its converted series,
  // and that series names the window. Closing must undo both directions, so both are set up here.
  d.setCookie("ArithmeticDomain", &conv);
  conv.setCookie("DCEWin", &window);
  plugin.DCEWinClose(&d);
  EXPECT_EQ(d.getCookie("DCEWin"), nullptr);
  EXPECT_EQ(d.getCookie("ArithmeticDomain"), nullptr);
  EXPECT_EQ(conv.getCookie("DCEWin"), nullptr);
  EXPECT_TRUE(conv.has("roi on"));
  EXPECT_EQ(d.log.back(), "pixels cleared");
}

// AIF pixels are drawn on the source and on its converted series at the same positions, which
// makes sense only if both windows have the same size. Widths of 600 and 400 give the message and
// no drawing on the source.
TEST_F(DCEPluginTest, AIFPixelsNeedConvertedImagesOfTheSameSize) {
  RecordingDomain d(1, 6, 2, 2), conv(1, 6, 2, 2);
  FakeAnalysisWindow window;
  TPointList pixels;
  window.pixels = &pixels;
  d.setCookie("DCEWin", static_cast<DCEAnalysisWindow *>(&window));
  SizedWindow wide(600), narrow(400);
  d.window = &wide;
  conv.window = &narrow;
  d.setCookie("ArithmeticDomain", &conv);
  plugin.updateAIFPixels(&d);
  EXPECT_TRUE(Said("Raw images and converted images must have same size"));
  EXPECT_FALSE(d.has("pixels shown"));

  narrow.width = 600;
  plugin.updateAIFPixels(&d);
  EXPECT_TRUE(d.has("pixels shown"));
  EXPECT_TRUE(conv.has("pixels shown"));

  // Without a pixel list there is nothing to draw, and the region outline is closed instead.
  window.pixels = nullptr;
  plugin.updateAIFPixels(&d);
  EXPECT_TRUE(d.has("poly closed"));
}

// The first rebuild creates the converted domain and stores it both as a cookie and in the window.
// Later rebuilds empty and refill that same domain, so pointers to it stay valid and no second
// window appears.
TEST_F(DCEPluginTest, TheConvertedSeriesIsRebuilt) {
  RecordingDomain d(1, 6, 2, 2);
  plugin.updateDynPerfSeries(&d); // no window: nothing
  EXPECT_TRUE(d.children.empty());

  FakeAnalysisWindow window;
  d.setCookie("DCEWin", static_cast<DCEAnalysisWindow *>(&window));
  plugin.updateDynPerfSeries(&d);
  ASSERT_EQ(d.children.size(), 1u);
  RecordingDomain *conv = d.child(0);
  EXPECT_EQ(d.getCookie("ArithmeticDomain"), conv);
  EXPECT_EQ(window.arithmDomain, conv);
  EXPECT_EQ(conv->added.size(), 6u); // no conversion: the source images
  EXPECT_EQ(window.log.back(), "mean curve");

  // With a conversion the arithmetic's images replace them in the same domain.
  for (int i = 0; i < 6; ++i)
    for (int p = 0; p < 4; ++p)
      d.dynOrder.getItem(i)->pixels[p] = static_cast<short>(100 + 10 * i);
  window.conversion = true;
  ArithmAttrib::GetInstance()->imArithmType = 0;
  plugin.updateDynPerfSeries(&d);
  EXPECT_EQ(d.children.size(), 1u);
  EXPECT_TRUE(conv->has("cleared"));
  EXPECT_FALSE(conv->added.empty());
  EXPECT_TRUE(ArithmAttrib::GetInstance()->ShowNoiseLevel);

  // A conversion that fails reports its message and closes the analysis window.
  ArithmAttrib::GetInstance()->imSource = 5; // an overlay reference the series lacks
  // A failure also takes away the link to the converted series, so the next rebuild cannot pick up
  // a half-filled one.
  plugin.updateDynPerfSeries(&d);
  EXPECT_TRUE(Said("Overlay selected as reference but no image overlay found"));
  EXPECT_EQ(window.log.back(), "closed");
  EXPECT_EQ(d.getCookie("ArithmeticDomain"), nullptr);
}

// Each rebuild gives the converted images their own display windows and
// closes the region curves that the converted series' window showed.
TEST_F(DCEPluginTest, RebuildingTheConvertedSeriesClosesItsRegionCurves) {
  RecordingDomain d(1, 6, 2, 2);
  FakeAnalysisWindow window;
  d.setCookie("DCEWin", static_cast<DCEAnalysisWindow *>(&window));
  plugin.updateDynPerfSeries(&d);
  ASSERT_EQ(d.children.size(), 1u);
  // The window can be attached only after the first rebuild, because that call creates the
  // converted domain.
  FakeWindow convWindow;
  d.child(0)->window = &convWindow;
  for (bool curvesOpen : {false, true}) {
    SCOPED_TRACE(curvesOpen);
    convWindow.commands.clear();
    // Any non-null address serves as the sign of open curves. It does not point to a real curves
    // form and must never be dereferenced.
    convWindow.roiCurves = curvesOpen ? reinterpret_cast<TRoiIntensityForm *>(&window) : nullptr;
    // Raised before each rebuild so that the check below proves the rebuild itself lowers it.
    ArithmAttrib::GetInstance()->commonDisplayWindow = true;
    plugin.updateDynPerfSeries(&d);
    EXPECT_FALSE(ArithmAttrib::GetInstance()->commonDisplayWindow);
    EXPECT_EQ(convWindow.commands, curvesOpen ? std::vector<BaseWinCommandType>{RoiCurvesWinClose}
                                              : std::vector<BaseWinCommandType>{});
  }
}

} // namespace
