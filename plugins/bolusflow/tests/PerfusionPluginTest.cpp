// The plug-in instance: action table, the checks before an action, the map
// kinds and names of the output windows, and the module the host loads.

#include "plugins/bolusflow/BolusflowSeams.h"
#include "plugins/bolusflow/PerfusionPluginInstance.h"
#include "plugins/bolusflow/tests/PerfusionTestSupport.h"

#include "app/tests/AppTestSupport.h"
#include "mapcalc/ArithmAttrib.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/MCAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

using namespace bolusflow_test;

namespace {

// Drives one plug-in instance against a recording host and a fake domain, and reads the outcome
// from the return value, the shown messages, the batch error log and the domains the action
// derives. Settings live in process-wide singletons, so each test starts from a reset and sets its
// switches before calling performAction. The message sink below puts itself in place when built
// and gives the earlier one back when destroyed. Window tests also install a maker for the AIF
// window, and the last part loads the built module through the dynamic loader.
class Messages : public MessageSink {
public:
  Messages() : previous(setMessageSink(this)) {}
  ~Messages() override { setMessageSink(previous); }
  // Returns at once, so no test waits for a user: yes/no dialogs get `answer`, every other kind
  // gets 1. Only the text is kept, in the order shown.
  int showMessage(EIconType, EDialogType buttons, const std::string &, const std::string &text) override {
    shown.push_back(text);
    return buttons == dtYesNo ? answer : 1;
  }
  std::vector<std::string> shown;
  int answer = 7;

private:
  MessageSink *previous;
};

class PerfusionPlugin : public ::testing::Test {
protected:
  void SetUp() override {
    // init reads the program's settings file: the defaults come after it.
    plugin.init(&host);
    ResetSettings();
    // The host's active domain is what the actions work on; tests swap it for their own or for
    // null.
    host.active = &domain;
  }
  void TearDown() override {
    // The reset comes first so that it cannot undo bRunState, which must still be true when the
    // members are destroyed after TearDown.
    ResetSettings();
    // No settings file is written when the instance goes away.
    TBatchAttrib::GetInstance()->bRunState = true;
  }
  // Sends the text of later checks to sExternalErrors instead of `messages`. Call it after
  // ResetSettings, which ends this mode again.
  void Unattended() {
    TBatchAttrib::GetInstance()->bRunning = true;
    TBatchAttrib::GetInstance()->bRunState = true;
    RunFeedback::batchMessageSink() = &TBatchAttrib::AppendExternalError;
  }
  const std::string &Log() { return TBatchAttrib::GetInstance()->sExternalErrors; }

  // Members are destroyed in reverse order, so the plug-in goes first, while its domain, the
  // message sink and the host still exist.
  RecordingHost host;
  Messages messages;
  FakeDomain domain;
  PerfusionPluginInstance plugin;
};

// The text as the unattended log holds it, with a leading newline as in the other logged checks.
// The attended dialog words it differently.
const char *const kNotDynamic =
    "\nThe input dataset does not seem to be a dynamic dataset \nor it was not recognized as Dicom images\n";

} // namespace

TEST_F(PerfusionPlugin, ActionTable) {
  EXPECT_EQ(plugin.getName(), "Bolusflow");
  EXPECT_EQ(plugin.getNumActions(), 3u);
  EXPECT_EQ(plugin.getActionName(0), "Perfusion analysis");
  EXPECT_EQ(plugin.getActionName(1), "Batch Perfusion analysis");
  EXPECT_EQ(plugin.getActionDescription(2), "Performs VAI analysis");
  EXPECT_EQ(plugin.getQualifiedActionName(1), "Bolusflow::Batch Perfusion analysis");
  // Valid indices are 0 to 2. One past the end gives a placeholder text, not an exception or an
  // empty string.
  EXPECT_EQ(plugin.getActionName(3), "Action not found!");
  EXPECT_EQ(plugin.getActionDescription(3), "Action not found!");
  EXPECT_TRUE(plugin.isMenuAction(0));
  EXPECT_FALSE(plugin.isMenuAction(1));
  EXPECT_FALSE(plugin.isShortCutAction(0));
  EXPECT_TRUE(plugin.isActionEnabled(0));
  int dce = 0;
  // The cookie holds the address of a plain int, so the enabling check may test it for presence
  // but must not use it as a window.
  domain.setCookie("DCEWin", &dce);
  EXPECT_FALSE(plugin.isActionEnabled(1));
  host.active = nullptr;
  EXPECT_FALSE(plugin.isActionEnabled(0));
}

TEST_F(PerfusionPlugin, NonDynamicSeriesAboveFourHundredImagesAsk) {
  domain.Fill(400, 2, 2, 100);
  Unattended();
  // Index 3 has no entry in the action table, so this shows the checks alone, with no window or
  // map run behind them. It still answers true.
  EXPECT_TRUE(plugin.performAction(3));
  EXPECT_EQ(Log().find("does not seem"), std::string::npos);
  // The limit is inclusive: 400 images passed without a word, and one more brings the message.
  domain.Fill(1, 2, 2, 100);
  EXPECT_TRUE(plugin.performAction(3));
  EXPECT_EQ(Log(), kNotDynamic);

  // Back to attended mode with the same images: the text now reaches the message sink, and the
  // default answer still makes performAction return true.
  ResetSettings();
  EXPECT_TRUE(plugin.performAction(3));
  ASSERT_EQ(messages.shown.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
  // the text is left open.
  EXPECT_EQ(messages.shown[0].rfind("The input dataset does not seem to be a dynamic dataset (Velmorane", 0),
            0u);
}

TEST_F(PerfusionPlugin, ChecksStopTheActionWithTheirMessage) {
  // Four images are too few and five are enough. Two echoes stop an ordinary run but not one
  // started from the vessel analysis, and a multi-dimensional series with one echo passes.
  struct Case {
    int images;
    bool multiDim;
    int echoes;
    bool vai;
    const char *log; // "" when the checks pass
  } cases[] = {
      {4, false, 1, false, "\nToo few dynamic timepoints for perfusion analysis"},
      {5, false, 1, false, ""},
      {10, true, 2, false, "\nCannot perform perfusion analysis on multi-echo datasets"},
      {10, true, 2, true, ""},
      {10, true, 1, false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.images);
    FakeDomain d;
    d.Fill(c.images, 2, 2, 100);
    d.multiDim = c.multiDim;
    d.teCount = c.echoes;
    // Each image counts as its own scan, so the number of time points equals the number of images.
    d.scans = c.images;
    d.scrollEnabled = false;
    host.active = &d;
    ResetSettings();
    Unattended();
    if (c.vai) {
      PerfusionAttrib::GetInstance()->fRunFromVAI = true;
      VAIAttrib::GetInstance()->setPerfDomain(&d);
    }
    EXPECT_TRUE(plugin.performAction(3));
    EXPECT_EQ(Log(), c.log);
    // Scrolling was switched off above, so a true value can only come from the call: a check that
    // stops the action turns scrolling on again, while a passed check leaves it alone.
    EXPECT_EQ(d.scrollEnabled, *c.log != 0);
    // The flag holds for one call. In the fourth case it was set above, so performAction itself
    // must have cleared it; otherwise the next ordinary run would count as a vessel run.
    EXPECT_FALSE(PerfusionAttrib::GetInstance()->fRunFromVAI);
  }
}

TEST_F(PerfusionPlugin, VesselModeWithoutItsSeriesAnswersFalse) {
  domain.Fill(10, 2, 2, 100);
  // The flag is set without setPerfDomain, so the run has no series to work on. It ends with false
  // and no message, unlike the failed checks, which answer true.
  PerfusionAttrib::GetInstance()->fRunFromVAI = true;
  EXPECT_FALSE(plugin.performAction(1));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PerfusionPlugin, SingleScanOfSeveralDicomSlicesIsNotDynamic) {
  domain.Fill(10, 2, 2, 100);
  domain.owned[0]->GetImageParameters()->fileType = FT_DICOM;
  domain.slices = 10;
  // Ten images would satisfy the five-point minimum by count, but here they are ten slices of one
  // scan, so there is no time course.
  domain.scans = 1;
  EXPECT_TRUE(plugin.performAction(3));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], "No dynamic data detected. Perfusion analysis cannot be performed.");
}

TEST_F(PerfusionPlugin, WindowActionOpensNothingYet) {
  domain.Fill(10, 2, 2, 100);
  // No window maker is installed, so the action is accepted but leaves no cookie and no derived
  // domain.
  EXPECT_TRUE(plugin.performAction(0));
  EXPECT_EQ(domain.getCookie("AIFWin"), nullptr);
  EXPECT_TRUE(domain.derived.empty());
}

TEST_F(PerfusionPlugin, MapsWithoutKindsGiveOneBloodVolumeWindow) {
  auto phantom = MakePhantom({{"A", 60, 4, 0}}, 0, 1u);
  for (int i = 0; i < phantom->list.Count(); ++i)
    domain.images.Add(phantom->list.getItem(i));
  domain.scans = phantom->list.Count();
  // With both corrections on, the name gains the leakage suffix first and the vessel suffix
  // second. A command-line run changes the palette, not the name.
  struct Case {
    bool leakage, vessels, commandLine;
    const char *name;
    PaletteType palette;
  } cases[] = {
      {false, false, false, "rBVMap", ptPerfusion},
      {true, true, false, "rBVMap_LeakageCorrected_VesselMasked", ptPerfusion},
      {false, false, true, "rBVMap", ptGreyscale},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The phantom's settings go in before the case's switches, so that the switches have the last
    // word.
    PhantomSettings(*phantom, false);
    PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    p.fMakeBVmap = p.fMakeBFmap = p.fMakeMTTmap = p.fMakeTTPmap = false;
    p.fLeakageCorrect = c.leakage;
    p.fRemoveVessels = c.vessels;
    TBatchAttrib::GetInstance()->bRunState = c.commandLine;
    // Output domains pile up from run to run; without this the count of one below would fail in
    // the second case.
    domain.derived.clear();
    EXPECT_TRUE(plugin.performAction(1));
    EXPECT_EQ(Log(), "");
    ASSERT_EQ(domain.derived.size(), 1u);
    const FakeDomain &out = *domain.derived[0];
    EXPECT_EQ(out.containerName, c.name);
    EXPECT_EQ(out.palette, c.palette);
    ASSERT_EQ(out.received.size(), 1u);
    const auto &lines = out.received[0]->infoLines->Lines();
    // Stops the test here if lines are missing, since indices 1 to 3 are read next.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Image Type: Blood Volume");
    EXPECT_EQ(lines[2], "AIF Deconvolution (SVD)");
    EXPECT_EQ(lines[3], "Pixels units: mL/100g");
    EXPECT_GT(domain.progressHidden, 0);
  }
}

TEST_F(PerfusionPlugin, MapsOfANiftiSeriesTakeItsFlags) {
  auto phantom = MakePhantom({{"A", 60, 4, 0}}, 0, 1u);
  for (int i = 0; i < phantom->list.Count(); ++i)
    domain.images.Add(phantom->list.getItem(i));
  domain.scans = phantom->list.Count();
  for (ImageFileType type : {FT_NIFTI, FT_DICOM, FT_RAW}) {
    SCOPED_TRACE(type);
    for (int i = 0; i < phantom->list.Count(); ++i)
      phantom->list.getItem(i)->GetImageParameters()->fileType = type;
    PhantomSettings(*phantom, false);
    PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    p.fMakeBVmap = p.fMakeBFmap = true; // two maps
    p.fMakeMTTmap = p.fMakeTTPmap = false;
    domain.derived.clear();
    host.mirrorCopies.clear();
    EXPECT_TRUE(plugin.performAction(1));
    ASSERT_EQ(domain.derived.size(), 2u);
    using Copy = std::pair<WinDomainInterface *, WinDomainInterface *>;
    // One pair per output, source first and in the order the maps were made. Only the NIfTI round
    // expects them; the other two expect an empty list.
    const std::vector<Copy> expected = {{&domain, domain.derived[0].get()},
                                        {&domain, domain.derived[1].get()}};
    EXPECT_EQ(host.mirrorCopies, type == FT_NIFTI ? expected : std::vector<Copy>{});
  }
}

TEST_F(PerfusionPlugin, ShortcutModeWithoutAnAIFDropsTheDeconvolution) {
  auto phantom = MakePhantom({{"A", 60, 4, 0}}, 0, 1u);
  for (int i = 0; i < phantom->list.Count(); ++i)
    domain.images.Add(phantom->list.getItem(i));
  domain.scans = phantom->list.Count();
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  // Deconvolution is asked for, but PhantomSettings is not called, so no AIF is given and the
  // baseline is set by hand.
  p.fDoAIFDeconv = true;
  p.fAutoDetectNoiseLevel = false;
  p.fBaselineMin = 1;
  p.fBaselineMax = 9;
  EXPECT_TRUE(plugin.performAction(1));
  ASSERT_FALSE(messages.shown.empty());
  EXPECT_EQ(messages.shown[0].rfind("AIF Deconvolution is not performed in shortcut-mode", 0), 0u);
  // The plug-in switches the shared setting off and carries on, so the maps are still made.
  EXPECT_FALSE(p.fDoAIFDeconv);
  // The test sets no map switch, so the four windows come from the reset settings.
  EXPECT_EQ(domain.derived.size(), 4u);
}

namespace {

// Stands in for the AIF window and records what the plug-in passes to it. Tests keep it on their
// stack and hand out its address, so it stays theirs. Refusing signal conversion makes the
// arithmetic domain receive plain copies.
class FakeAIFWindow : public AIFWindowInterface {
public:
  AIFAttrib *getAIFAttrib() override { return nullptr; }
  TPointList *GetAIFPixels() override { return pixels; }
  bool wantsSignalConversion() override { return false; }
  void setArithmDomain(WinDomainInterface *d) override { arith = d; }
  void updateMeanSICurve(bool) override { ++curveUpdates; }
  void minimise() override {}
  void restore() override {}
  TPointList *pixels = nullptr;
  WinDomainInterface *arith = nullptr;
  int curveUpdates = 0;
};

} // namespace

TEST_F(PerfusionPlugin, PerfusionWindowLifeCycle) {
  domain.Fill(10, 2, 2, 100);
  FakeAIFWindow window;
  int made = 0;
  AIFWindowInterface::setMaker([&](WinDomainInterface *, ImageList *images, PerfusionPluginInstance *owner) {
    EXPECT_EQ(images->Count(), 10);
    EXPECT_EQ(owner, &plugin);
    ++made;
    return &window;
  });
  EXPECT_TRUE(plugin.performAction(0));
  EXPECT_TRUE(plugin.performAction(0)); // already open: nothing more
  // The maker is shared by all tests and its lambda refers to this test's locals, so it is taken
  // out as soon as the window is open.
  AIFWindowInterface::setMaker({});
  EXPECT_EQ(made, 1);
  EXPECT_EQ(domain.getCookie("AIFWin"), &window);
  EXPECT_FALSE(domain.roiAllowed);

  plugin.updateDynPerfSeries(&domain);
  auto *arith = static_cast<FakeDomain *>(domain.getCookie("ArithmeticDomain"));
  ASSERT_NE(arith, nullptr);
  EXPECT_EQ(window.arith, arith);
  EXPECT_EQ(arith->received.size(), 10u); // unconverted copies
  EXPECT_EQ(window.curveUpdates, 1);
  plugin.updateDynPerfSeries(&domain); // the same domain, refilled
  EXPECT_EQ(domain.getCookie("ArithmeticDomain"), arith);
  // Ten again, not twenty: a refill replaces the earlier images.
  EXPECT_EQ(arith->received.size(), 10u);

  // The address of an int serves as a token: it is only passed on and compared, never read as a
  // point list.
  TPointList *pixels = reinterpret_cast<TPointList *>(&made);
  window.pixels = pixels;
  plugin.updateAIFPixels(&domain);
  EXPECT_EQ(domain.segmentPixels, pixels);
  EXPECT_EQ(arith->segmentPixels, pixels);

  // Switched off first, so that the check below proves that closing turns it on.
  domain.scrollEnabled = false;
  plugin.AIFWinClose(&domain);
  EXPECT_EQ(domain.getCookie("AIFWin"), nullptr);
  EXPECT_EQ(domain.getCookie("ArithmeticDomain"), nullptr);
  EXPECT_TRUE(domain.scrollEnabled);
  EXPECT_TRUE(domain.roiAllowed);
  EXPECT_EQ(domain.segmentPixels, nullptr);
}

// Each rebuild of the converted series gives its images their own display
// windows and closes the region curves its window showed of the old ones.
TEST_F(PerfusionPlugin, RebuildingTheConvertedSeriesClosesItsRegionCurves) {
  domain.Fill(10, 2, 2, 100);
  FakeAIFWindow window;
  AIFWindowInterface::setMaker(
      [&](WinDomainInterface *, ImageList *, PerfusionPluginInstance *) { return &window; });
  EXPECT_TRUE(plugin.performAction(0));
  AIFWindowInterface::setMaker({});
  plugin.updateDynPerfSeries(&domain);
  auto *arith = static_cast<FakeDomain *>(domain.getCookie("ArithmeticDomain"));
  ASSERT_NE(arith, nullptr);
  FakeWindow arithWindow;
  // The arithmetic domain exists only after the first update, so its window can be attached no
  // earlier.
  arith->window = &arithWindow;
  for (bool curvesOpen : {false, true}) {
    SCOPED_TRACE(curvesOpen);
    arithWindow.commands.clear();
    // Any non-null pointer means that curves are open; this one must not be used as a form.
    arithWindow.roiCurves = curvesOpen ? reinterpret_cast<TRoiIntensityForm *>(&window) : nullptr;
    // Set to true in each round, so that the false below can only come from the rebuild.
    ArithmAttrib::GetInstance()->commonDisplayWindow = true;
    plugin.updateDynPerfSeries(&domain);
    EXPECT_FALSE(ArithmAttrib::GetInstance()->commonDisplayWindow);
    EXPECT_EQ(arithWindow.commands, curvesOpen ? std::vector<BaseWinCommandType>{RoiCurvesWinClose}
                                               : std::vector<BaseWinCommandType>{});
  }
  // The fixture's domain outlives the windows on this stack, so its cookie to them is dropped
  // before they go.
  plugin.AIFWinClose(&domain);
}

TEST(BolusflowModule, TheHostLoadsIt) {
  ResetSettings();
  TBatchAttrib::GetInstance()->bRunState = true;
  // The entry function takes no argument, yet the plug-in lands in this host's list, so the host
  // must exist before load is called.
  RecordingHost host;
  // RTLD_NOW resolves the functions at once, so a missing symbol fails here with the loader's text
  // instead of at a later call.
  void *library = dlopen(BOLUSFLOW_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto load = reinterpret_cast<PluginEntryFunction>(dlsym(library, "loadBolusflow"));
  auto unload = reinterpret_cast<PluginEntryFunction>(dlsym(library, "unloadBolusflow"));
  ASSERT_NE(load, nullptr);
  ASSERT_NE(unload, nullptr);
  load();
  ASSERT_EQ(host.registered.size(), 1u);
  VLMPluginInstanceInterface *plugin = host.registered[0];
  EXPECT_EQ(plugin->getName(), "Bolusflow");
  EXPECT_EQ(plugin->getPackageName(), "libBolusflowModule.so");
  EXPECT_EQ(plugin->getNumActions(), 3u);
  EXPECT_TRUE(plugin->isMenuAction(0));
  // Unload comes before dlclose because its code lies in the library, and `plugin` must not be
  // used afterwards.
  unload();
  dlclose(library);
  ResetSettings();
}

// A vessel-analysis run maps only the brain its mask gives: voxels outside it
// stay 0 however much contrast they take up.
TEST_F(PerfusionPlugin, AVesselAnalysisRunMapsOnlyTheBrainOfItsMask) {
  // Both regions have the same values, so only the mask can make their maps differ.
  auto phantom = MakePhantom({{"A", 60, 4, 0}, {"B", 60, 4, 0}}, 0, 1u);
  for (int i = 0; i < phantom->list.Count(); ++i)
    domain.images.Add(phantom->list.getItem(i));
  domain.scans = phantom->list.Count();
  const int pixels = phantom->width * phantom->height;
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked);
    ResetSettings();
    PhantomSettings(*phantom, false);
    PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    p.fMakeBFmap = p.fMakeMTTmap = p.fMakeTTPmap = false;
    p.fMakeBVmap = true;
    // Set anew in each round, because performAction clears the flag.
    p.fRunFromVAI = true;
    VAIAttrib::GetInstance()->setPerfDomain(&domain);
    if (masked) {
      // Region B only.
      auto mask = std::make_unique<uint8_t[]>(pixels);
      for (int j = 0; j < pixels; ++j)
        mask[j] = phantom->RegionOf(j) == 1;
      // The mask holds one byte per pixel, 1 in region B and 0 elsewhere, and the attribute object
      // takes ownership of it.
      VAIAttrib::GetInstance()->lesionMask = std::move(mask);
    }
    domain.derived.clear();
    EXPECT_TRUE(plugin.performAction(1));
    ASSERT_FALSE(domain.derived.empty());
    ASSERT_FALSE(domain.derived[0]->received.empty());
    const nImage &map = *domain.derived[0]->received[0];
    int mappedA = 0, mappedB = 0;
    for (int j = 0; j < pixels; ++j)
      (phantom->RegionOf(j) == 0 ? mappedA : mappedB) += map.pixels[j] != 0;
    // Checked in both rounds, so that an empty map cannot pass for a well-masked one.
    EXPECT_GT(mappedB, pixels / 4);
    if (masked)
      EXPECT_EQ(mappedA, 0);
    else
      EXPECT_GT(mappedA, pixels / 4);
  }
}
