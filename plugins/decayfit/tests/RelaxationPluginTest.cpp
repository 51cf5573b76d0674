// The plug-in instance as the host drives it, and the T1 and T2 map drivers:
// how the window's images become the unit's lists, what each run reports
// and which windows it opens.

#include "plugins/decayfit/tests/RelaxationPluginSupport.h"

#include <gtest/gtest.h>

namespace {

// Drives the plug-in instance through a fake host and fake image windows, then checks the windows
// it opens, the calls it logs and the messages it reports. Settings go into the shared T1, T2 and
// batch objects first, the window is filled with signals computed from known relaxation times, and
// an action or map driver is run. Results come back as child windows, whose scaled pixels are
// compared with the known times. Error texts are expected in the message sink in an interactive
// run and in the batch error string in a batch run.
class FakeForm : public RelaxationSettingsWindow {
public:
  void showWindow() override { ++shown; }
  void closeWindow() override {}
  int shown = 0;
};

// Installs makers of fake T1 and T2 forms for one test.
struct FormMakers {
  // The maker captures this object and hands out raw pointers, while the forms stay owned here.
  // The destructor therefore puts an empty maker back before the forms go, and the object must
  // outlive each use of a form.
  FormMakers() {
    RelaxationSettingsWindow::setMaker(
        [this](bool t1, QWidget *, WinDomainInterface *, RelaxationPluginInstance *) {
          forms.push_back(std::make_unique<FakeForm>());
          kinds.push_back(t1);
          return forms.back().get();
        });
  }
  ~FormMakers() { RelaxationSettingsWindow::setMaker({}); }
  std::vector<std::unique_ptr<FakeForm>> forms;
  std::vector<bool> kinds;
};

// Median of the physical values of the disc of image k of window w.
double DiscMedian(const PluginDomain &w, size_t k) {
  std::vector<double> values;
  for (int q = 0; q < kSide * kSide; ++q)
    if (InDisc(q))
      values.push_back(w.value(k, q));
  return Median(values);
}

using InstanceTexts = InstanceTest;

TEST_F(InstanceTexts, NamesActionsAndPackage) {
  RelaxationPluginInstance &p = plugin();
  EXPECT_EQ(p.getName(), "Decayfit");
  EXPECT_EQ(p.getPackageName(), "libDecayfitModule.so");
  EXPECT_EQ(p.getNumActions(), 3u);
  const char *const table[4][2] = {
      {"T1 Relaxation analysis", "Opens the T1 Relaxation settings dialog for the current window"},
      {"T2 Relaxation analysis", "Opens the T2 Relaxation settings dialog for the current window"},
      {"Batch T1 Relaxation analysis", "Performs T1 relaxation analysis in Batch mode"},
      {"Batch T2 Relaxation analysis", "Performs T2 relaxation analysis in batch mode"}};
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(p.getActionName(i), table[i][0]);
    EXPECT_EQ(p.getActionDescription(i), table[i][1]);
    EXPECT_EQ(p.getQualifiedActionName(i), std::string("Decayfit::") + table[i][0]);
    // Of the four actions, only the T1 batch action (index 2) is kept out of the menu.
    EXPECT_EQ(p.isMenuAction(i), i != 2) << i;
    EXPECT_FALSE(p.isShortCutAction(i));
    EXPECT_FALSE(p.isCombinedAction(i));
  }
  // Indices past the last action answer a fixed text instead of throwing.
  EXPECT_EQ(p.getActionName(4), "Action not found!");
  EXPECT_EQ(p.getActionDescription(9), "Action not found!");
  EXPECT_FALSE(p.getVersion().empty());
}

TEST_F(InstanceTexts, ActionsNeedAnActiveWindowThatAllowsArithmetic) {
  // No window is active yet, so each action is disabled and performing one answers false.
  for (unsigned i = 0; i < 4; ++i)
    EXPECT_FALSE(plugin().isActionEnabled(i));
  EXPECT_FALSE(plugin().performAction(0));
  PluginDomain w(1, 4);
  host.active = &w;
  EXPECT_TRUE(plugin().isActionEnabled(3));
  w.arithmetic = false;
  EXPECT_FALSE(plugin().isActionEnabled(0));
  EXPECT_FALSE(plugin().performAction(4));
}

TEST_F(InstanceTexts, CompareInstanceNumbers) {
  PluginDomain w(1, 2);
  nImage *a = w.all.getItem(0), *b = w.all.getItem(1);
  // Replaces the numbers 1 and 2 that the window's constructor gave, so the order must come from
  // this field.
  a->GetImageParameters()->instanceNumber = 7;
  b->GetImageParameters()->instanceNumber = 12;
  EXPECT_EQ(CompareImageInstanceNo(a, b), -1);
  EXPECT_EQ(CompareImageInstanceNo(b, a), 1);
  EXPECT_EQ(CompareImageInstanceNo(a, a), 0);
}

TEST_F(InstanceTexts, SettingsAreSavedAtUnload) {
  IniSeriesdesk::getInstance(nullptr)->init("1.0");
  t1().fMinTI = 77;
  t2().fDelTE = 4.5f;
  // Destroying the instance is what writes the settings. TearDown resets the same pointer again,
  // which does nothing once it is empty.
  owned.reset();
  // Back to defaults first, so that the values checked below can only have come from the file.
  t1() = TT1RelaxationAttrib();
  t2() = TT2RelaxationAttrib();
  t1().LoadFromFile();
  t2().LoadFromFile();
  EXPECT_FLOAT_EQ(t1().fMinTI, 77);
  EXPECT_FLOAT_EQ(t2().fDelTE, 4.5f);
}

TEST_F(InstanceTexts, SettingsFormsOneAWindowAndTheirClosing) {
  FormMakers makers;
  PluginDomain w(1, 4);
  w.multiDim = false;
  host.active = &w;
  for (unsigned action : {0u, 1u}) {
    const char *cookie = action == 0 ? "T1RelaxSettingsWin" : "T2RelaxSettingsWin";
    SCOPED_TRACE(cookie);
    const size_t before = makers.forms.size();
    EXPECT_TRUE(plugin().performAction(action));
    // The second call finds the form under the window's cookie: no further form is made, and the
    // first one is not shown again.
    EXPECT_TRUE(plugin().performAction(action));
    ASSERT_EQ(makers.forms.size(), before + 1);
    EXPECT_EQ(makers.kinds.back(), action == 0);
    EXPECT_EQ(makers.forms.back()->shown, 1);
    EXPECT_EQ(w.getCookie(cookie), makers.forms.back().get());
    EXPECT_EQ(w.log.back(), "scroll off");
    if (action == 0)
      plugin().CloseT1RelaxSettings(&w);
    else
      plugin().CloseT2RelaxSettings(&w);
    // Closing must clear the cookie, or the next action would take the closed form for an open
    // one.
    EXPECT_EQ(w.getCookie(cookie), nullptr);
    EXPECT_EQ(w.log.back(), "scroll on");
  }
  EXPECT_EQ(plugin().getActionDomain(), &w);
}

TEST_F(InstanceTexts, NoT1FormOnMultiEchoWindows) {
  FormMakers makers;
  PluginDomain w(2, 4, 3);
  host.active = &w;
  for (bool batchRun : {false, true}) {
    batch().bRunning = batchRun;
    // The log grows across runs, so without this the second pass would be compared with the
    // entries of both.
    w.log.clear();
    EXPECT_TRUE(plugin().performAction(0));
    EXPECT_TRUE(makers.forms.empty());
    EXPECT_EQ(w.getCookie("T1RelaxSettingsWin"), nullptr);
    // The scroll state is reset first, then the selector comes back.
    EXPECT_EQ(w.log, (std::vector<std::string>{"combo 0", "view 0", "select 1", "combo 1", "view 12",
                                               "scroll off", "scroll on"}));
  }
  const char text[] = "Cannot perform T1 relaxation analysis on multi-echo datasets";
  // One text in each place after two runs: the interactive run reports to the sink only, the batch
  // run to the error string only, with a newline in front.
  EXPECT_EQ(sink.texts, std::vector<std::string>{text});
  EXPECT_EQ(batch().sExternalErrors, std::string("\n") + text);
}

// ---- Input lists

TEST(RelaxationLists, T1ListsOfSlicesAndDynamics) {
  {
    // One dynamic over five slices: the slices are the sampling points.
    PluginDomain w(5, 1);
    const auto lists = RelaxationPluginInstance::T1Lists(&w);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0]->Count(), 5);
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(lists[0]->getItem(k), w.dynOrder.getItem(k));
  }
  for (bool seq : {true, false}) {
    SCOPED_TRACE(seq);
    // Slice 2, dynamic 3 is stored at 2 + 3 * 5 = 17 with slices fastest and at 3 + 2 * 6 = 15
    // with dynamics fastest. Both layouts must give the same lists, one per slice in dynamic
    // order.
    PluginDomain w(5, 6, 1, [seq](int s, int d, int) { return seq ? s + d * 5 : d + s * 6; });
    w.seqSlices = seq;
    const auto lists = RelaxationPluginInstance::T1Lists(&w);
    ASSERT_EQ(lists.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(lists[static_cast<size_t>(i)]->Count(), 6);
      for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(lists[static_cast<size_t>(i)]->getItem(p), w.all.getItem(seq ? i + p * 5 : p + i * 6));
        EXPECT_EQ(lists[static_cast<size_t>(i)]->getItem(p), w.at(i, p, 0));
      }
    }
  }
  PluginDomain w(5, 6);
  // The window now answers null for its full array, which T1Lists turns into an exception.
  w.fullArray = false;
  EXPECT_EQ(FailureOf([&] { RelaxationPluginInstance::T1Lists(&w); }), "Inconsistency in data");
}

TEST(RelaxationLists, T2ListsOfEchoesPerSliceOrDynamic) {
  {
    // A window that isn't multi-dimensional gives a single list, with its eight dynamics standing
    // in for the echoes.
    PluginDomain w(1, 8);
    w.multiDim = false;
    const auto lists = RelaxationPluginInstance::T2Lists(&w);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->Count(), 8);
  }
  // Three slices of four echoes, slices sequential: slice d, echo t at d + t S.
  PluginDomain w(3, 1, 4, [](int s, int, int e) { return s + e * 3; });
  w.seqSlices = true;
  auto lists = RelaxationPluginInstance::T2Lists(&w);
  ASSERT_EQ(lists.size(), 3u);
  for (int d = 0; d < 3; ++d)
    for (int t = 0; t < 4; ++t)
      EXPECT_EQ(lists[static_cast<size_t>(d)]->getItem(t), w.at(d, 0, t));
  // One slice, dynamics of four echoes each stored echoes fastest: d P + t.
  PluginDomain dyn(1, 3, 4);
  lists = RelaxationPluginInstance::T2Lists(&dyn);
  ASSERT_EQ(lists.size(), 3u);
  for (int d = 0; d < 3; ++d)
    for (int t = 0; t < 4; ++t)
      EXPECT_EQ(lists[static_cast<size_t>(d)]->getItem(t), dyn.all.getItem(d * 4 + t));
}

// ---- Runs

class DriverTest : public InstanceTest {
protected:
  // One slice of six inversion times, T1 800 ms in the disc.
  std::unique_ptr<PluginDomain> T1Window() {
    t1().fSeqType = 0;
    t1().fTIFAList = {100, 200, 400, 800, 1600, 3200};
    auto w = std::make_unique<PluginDomain>(1, 6);
    w->multiDim = false;
    w->fill([&](int, int d, int) { return IRSignal(t1().fTIFAList[static_cast<size_t>(d)], 800); });
    host.active = w.get();
    return w;
  }
};

TEST_F(DriverTest, T1RunOpensAWindowPerMapWithItsCaption) {
  auto w = T1Window();
  // The T1 and R1 maps are on by default, so these two flags bring the count to four windows.
  t1().bMakeChiSqMap = t1().bMakeM0Map = true;
  EXPECT_TRUE(plugin().performAction(2));
  ASSERT_EQ(w->children.size(), 4u);
  const char *const captions[4] = {"T1Map", "R1Map", "Chi_square_map", "MoMap"};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(w->child(k)->containerName, captions[k]);
    EXPECT_EQ(w->child(k)->titles, std::vector<std::string>{captions[k]});
    // The fake starts with palette -1, so -1 means that no palette was set. Only the chi-square
    // map gets one.
    EXPECT_EQ(w->child(k)->palette, k == 2 ? ptHot : -1);
  }
  EXPECT_NEAR(DiscMedian(*w->child(0), 0), 800, 8);
  // R1 is in 1/s while T1 is in ms: 1000 / 800 = 1.25. The tolerances here are 1% of the expected
  // value.
  EXPECT_NEAR(DiscMedian(*w->child(1), 0), 1.25, 0.0125);
  EXPECT_NEAR(DiscMedian(*w->child(3), 0), kM0, 0.01 * kM0);
  EXPECT_TRUE(w->has("bar hidden"));
  // The streamed front() is evaluated only when the check fails, so it never reads an empty list.
  EXPECT_TRUE(sink.texts.empty()) << sink.texts.front();
  EXPECT_TRUE(host.mirrorCopies.empty());
}

TEST_F(DriverTest, T1RunFromFourInversionTimesInImageOrder) {
  // From the first start alone these come out as 835 and 768 ms.
  for (const double truth : {1000.0, 1400.0}) {
    SCOPED_TRACE(truth);
    t1().fSeqType = 0;
    // The times are unsorted and image d is filled from entry d, so each time must stay paired
    // with its image throughout the fit.
    t1().fTIFAList = {1733, 100, 600, 3000};
    auto w = std::make_unique<PluginDomain>(1, 4);
    w->multiDim = false;
    w->fill([&](int, int d, int) { return IRSignal(t1().fTIFAList[static_cast<size_t>(d)], truth); });
    host.active = w.get();
    EXPECT_TRUE(plugin().performAction(2));
    ASSERT_FALSE(w->children.empty());
    // The 1% limit allows 10 ms at 1000 and 14 ms at 1400, far too little for either of the wrong
    // results named above.
    EXPECT_NEAR(DiscMedian(*w->child(0), 0), truth, 0.01 * truth);
  }
}

TEST_F(DriverTest, T1MapsKeepTissueThatTheShownInversionTimeNulls) {
  // Three slices of four inversion times; the window shows the last time,
  // as the T1 window leaves it, which nulls a 2500 ms block inside 1000 ms
  // tissue. Both storage orders.
  t1().fSeqType = 0;
  // Inversion recovery crosses zero at T1 * ln 2, and 2500 * 0.693 gives about 1733, so the last
  // time nulls the block.
  t1().fTIFAList = {100, 400, 1000, 1733};
  auto block = [](int q) {
    const int x = q % kSide, y = q / kSide;
    return x >= 10 && x < 15 && y >= 10 && y < 15;
  };
  for (const bool seqSlices : {false, true}) {
    SCOPED_TRACE(seqSlices ? "slices stored fastest" : "times stored fastest");
    PluginDomain w(3, 4, 1,
                   seqSlices ? PluginDomain::Index([](int s, int d, int) { return s + 3 * d; }) : nullptr);
    w.seqSlices = seqSlices;
    w.fillPixels([&](int, int d, int, int q) {
      return IRSignal(t1().fTIFAList[static_cast<size_t>(d)], block(q) ? 2500 : 1000);
    });
    ImageList shown;
    for (int slice = 0; slice < 3; ++slice)
      shown.Add(w.at(slice, 3, 0));
    // The window keeps only a pointer, so the list must live until the maps are made.
    w.active = &shown;
    // Confirms the premise: pixel (12, 12) lies in the block and is almost black in the shown
    // image. Otherwise the test would prove nothing about nulled tissue.
    ASSERT_LE(w.at(1, 3, 0)->pixels[12 * kSide + 12], 1);
    host.active = &w;
    plugin().makeT1Maps(&w);
    ASSERT_FALSE(w.children.empty());
    ASSERT_EQ(w.child(0)->added.size(), 3u);
    for (size_t slice = 0; slice < 3; ++slice)
      for (int q = 0; q < kSide * kSide; ++q)
        if (block(q)) {
          // An assertion stops at the first bad pixel instead of reporting up to 75 of them.
          ASSERT_NEAR(w.child(0)->value(slice, q), 2500, 25) << "slice " << slice << " pixel " << q;
        }
    // Pixel (20, 20) is in the disc but outside the block, so the surrounding tissue must still
    // come out at its own T1.
    EXPECT_NEAR(w.child(0)->value(1, 20 * kSide + 20), 1000, 10);
  }
}

TEST_F(DriverTest, MissingFullArrayIsReportedAndOpensNothing) {
  for (bool batchRun : {false, true}) {
    batch().bRunning = batchRun;
    PluginDomain w(5, 6);
    w.fullArray = false;
    host.active = &w;
    // The exception from the list building must not escape. The driver catches it, puts its own
    // prefix before the message and opens no window.
    plugin().makeT1Maps(&w);
    EXPECT_TRUE(w.children.empty());
  }
  const char text[] = "Exception in T1 relaxation Module: Inconsistency in data";
  EXPECT_EQ(sink.texts, std::vector<std::string>{text});
  EXPECT_EQ(batch().sExternalErrors, std::string("\n") + text);
}

TEST_F(DriverTest, T2RunWithoutOutputsFitsAndOpensNoWindow) {
  for (int e = 1; e <= 8; ++e)
    t2().fTEList.push_back(10.0f * e);
  t2().bMakeT2Map = t2().bMakeR2Map = false;
  PluginDomain w(1, 8);
  w.multiDim = false;
  // A decay with T2 = 60 ms, sampled at the echo times 10 to 80 set above.
  w.fill([](int, int d, int) { return kM0 * std::exp(-10.0 * (d + 1) / 60); });
  plugin().DoRelaxationMaps(pmT2Relaxation, &w);
  EXPECT_TRUE(w.children.empty());
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_TRUE(w.has("bar hidden"));
  // Fewer echo times than images: the unit did read the series.
  t2().fTEList.resize(1);
  plugin().DoRelaxationMaps(pmT2Relaxation, &w);
  ASSERT_EQ(sink.texts.size(), 1u);
  // rfind from position 0 that answers 0 is a prefix test, so the rest of the message may vary.
  EXPECT_EQ(sink.texts[0].rfind("Exception in T2 relaxation Module: RelaxationUnit::setParameters():", 0), 0u)
      << sink.texts[0];
}

TEST_F(DriverTest, NiftiFlagsAndTheChiSquarePalette) {
  auto w = T1Window();
  // The file type must be changed before the run, since flags are copied only for NIfTI sources.
  // The DICOM windows of the earlier test copy none.
  w->forEachImage([](int, int, int, ImagePar &p) { p.fileType = FT_NIFTI; });
  t1().bMakeChiSqMap = true;
  batch().bRunning = batch().bOpDcmAsGreyscale = true;
  EXPECT_TRUE(plugin().performAction(2));
  ASSERT_EQ(w->children.size(), 3u);
  ASSERT_EQ(host.mirrorCopies.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    // Each copy goes from the source window to one map window, in the order the maps were opened.
    EXPECT_EQ(host.mirrorCopies[k].first, w.get());
    EXPECT_EQ(host.mirrorCopies[k].second, w->child(k));
  }
  EXPECT_EQ(w->child(2)->palette, -1); // grey in a greyscale batch run
  EXPECT_TRUE(batch().sExternalErrors.empty()) << batch().sExternalErrors;

  // T2: the hot palette always, and no flags copied.
  t2().fTEList = {10, 20, 30, 40, 50, 60};
  t2().bMakeChiSqMap = true;
  PluginDomain t2w(1, 6);
  t2w.multiDim = false;
  t2w.forEachImage([](int, int, int, ImagePar &p) { p.fileType = FT_NIFTI; });
  t2w.fill([](int, int d, int) { return kM0 * std::exp(-10.0 * (d + 1) / 60); });
  host.active = &t2w;
  EXPECT_TRUE(plugin().performAction(3));
  ASSERT_EQ(t2w.children.size(), 3u);
  // The greyscale batch flags are still set here, yet the T2 chi-square map is hot.
  EXPECT_EQ(t2w.child(2)->palette, ptHot);
  // Still the three copies of the T1 run, so the T2 run added none.
  EXPECT_EQ(host.mirrorCopies.size(), 3u);
}

TEST_F(DriverTest, BatchActionsResetTheScrollStateOfMultiDimWindows) {
  auto w = T1Window();
  // T1Window switches this off, and the reset is expected only for multi-dimensional windows.
  w->multiDim = true;
  EXPECT_TRUE(plugin().performAction(2));
  // Only the first five entries are compared because the run itself logs more after them. The
  // final view is 3, half of the six images.
  EXPECT_EQ(std::vector<std::string>(w->log.begin(), w->log.begin() + 5),
            (std::vector<std::string>{"combo 0", "view 0", "select 1", "combo 1", "view 3"}));
}

} // namespace
