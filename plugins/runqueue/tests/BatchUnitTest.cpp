// The runner's file machinery on case folders written here: the folder
// lookup, the series file lists with their per-position counts, the double
// echo split with its refusals, and the NIfTI name filters.

#include "modloader/MainFormInterface.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "testsupport/FakeHost.h"

#include "io/ImageRead.h"
#include "io/ShortFileInfo.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

using namespace batch_test;

namespace {

// Fixture for the file searches. The searches read their options from process-wide settings
// objects, so each test starts from a copy taken in SetUp and puts it back in TearDown; a switch
// set in one test would otherwise still be on in the next.
class BatchUnitTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = batch();
    savedPerf = *PerfusionAttrib::GetInstance();
    base = ScratchFolder();
  }
  void TearDown() override {
    batch() = saved;
    *PerfusionAttrib::GetInstance() = savedPerf;
  }
  // Returns a reference, so a test writes straight into the settings object that the unit reads.
  static TBatchAttrib &batch() { return *TBatchAttrib::GetInstance(); }
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the next search. Its single byte is no image header: such a file can only be matched by
  // its name.
  static void Touch(const std::string &path) { std::ofstream(path) << "x"; }

  TBatchAttrib saved;
  PerfusionAttrib savedPerf;
  std::string base;
  // Built without plugin and host, so the searches tested here have to work without either.
  TBatchUnit unit{nullptr, nullptr};
  plat::TStringList files;
};

TEST_F(BatchUnitTest, FindFolderMatchesTheBeginningOnlyWhenPartial) {
  MakeFolders(base, {"Perf_2", "xPerf"});
  Touch(base + "/Perfusion.txt");
  EXPECT_EQ(unit.findFolder(base, "Perf"), "");
  batch().bIncludePartialMatch = true;
  // "xPerf" also contains the name but does not begin with it, so "Perf_2" is the one folder that
  // fits.
  EXPECT_EQ(unit.findFolder(base, "Perf"), base + "/Perf_2");
  MakeFolders(base, {"Perf"});
  batch().bIncludePartialMatch = false;
  EXPECT_EQ(unit.findFolder(base, "Perf"), base + "/Perf");
  // The first match is a file: nothing.
  batch().bIncludePartialMatch = true;
  // "Perfu" is longer than "Perf" and does not begin "Perf_2", which leaves only Perfusion.txt.
  EXPECT_EQ(unit.findFolder(base, "Perfu"), "");
}

TEST_F(BatchUnitTest, DicomListCountsImagesPerPositionAndSkipsUnreadableHeaders) {
  // 20 positions with 40 images each make the 800 files expected below; the two files touched next
  // must not add to them.
  WriteSeries(base + "/dicom", 20, 40);
  Touch(base + "/dicom/broken.dcm");
  Touch(base + "/dicom/notes.txt");
  // Starts at a value no search can give, so a count that is never written fails the test.
  int perPosition = -1;
  unit.findImageFiles(&files, base + "/dicom", perPosition, ".dcm", Dicom);
  EXPECT_EQ(files.Count(), 800);
  EXPECT_EQ(perPosition, 40);
  EXPECT_EQ(files.Count() / perPosition, 20);
  EXPECT_EQ(files.IndexOf(base + "/dicom/broken.dcm"), -1);
  EXPECT_NE(files.IndexOf(base + "/dicom/img#1.dcm"), -1);
}

TEST_F(BatchUnitTest, TwoEchoTimesSetBothEchoTimesOfThePerfusionSettings) {
  Slice s;
  // The longer echo time goes into the file that comes first by name and by writing, so 30 and 90
  // land in fTE and fTE2 by size and not by the order of the files.
  s.echoTime = 90;
  WriteSlice(base + "/a.dcm", s);
  s.echoTime = 30;
  WriteSlice(base + "/b.DCM", s); // the extension matches whatever its case
  // Repeats echo time 30: three files, but still two different echo times.
  WriteSlice(base + "/c.dcm", s);
  int perPosition = 0, echoes = 0;
  unit.findImageFiles(&files, base, perPosition, ".dcm", Dicom, &echoes);
  EXPECT_EQ(files.Count(), 3);
  EXPECT_EQ(echoes, 2);
  EXPECT_FLOAT_EQ(PerfusionAttrib::GetInstance()->fTE, 30);
  EXPECT_FLOAT_EQ(PerfusionAttrib::GetInstance()->fTE2, 90);
}

TEST_F(BatchUnitTest, NiftiListsFollowTheImageNameAndTheVesselSwitchesOfThePerfusionRunOnly) {
  for (const char *name : {"GRE.nii", "SE.nii", "perf.nii", "other.nii"})
    Touch(base + "/" + name);
  int perPosition = 0;
  unit.findImageFiles(&files, base, perPosition, ".nii", Nifti);
  EXPECT_EQ(files.Count(), 4);
  // With no positions to read from these files, the count per position equals the number of files.
  EXPECT_EQ(perPosition, 4);
  batch().sPerfNiftiImName = "perf";
  // The same list is passed again without clearing; the exact comparison shows that a search
  // replaces the earlier four entries.
  unit.findImageFiles(&files, base, perPosition, ".nii", Nifti, nullptr, NiftiPick::Perfusion());
  EXPECT_EQ(files.Lines(), (std::vector<std::string>{base + "/perf.nii"}));
  batch().bDoVAIAnalysis = true;
  batch().bVAISplitGRESE = true;
  // sPerfNiftiImName is still "perf" here, so the two vessel switches together take precedence
  // over the image name.
  unit.findImageFiles(&files, base, perPosition, ".nii", Nifti, nullptr, NiftiPick::Perfusion());
  EXPECT_EQ(files.Lines(), (std::vector<std::string>{base + "/GRE.nii", base + "/SE.nii"}));
  // Another run's search takes no part of the perfusion tab's choice.
  unit.findImageFiles(&files, base, perPosition, ".nii", Nifti);
  EXPECT_EQ(files.Count(), 4);

  plat::TStringList one;
  // Unlike findImageFiles, this adds the bare file name without its folder, and a missing file
  // adds nothing.
  unit.getNIFTIfile(&one, base, "SE.nii");
  unit.getNIFTIfile(&one, base, "missing.nii");
  EXPECT_EQ(one.Lines(), (std::vector<std::string>{"SE.nii"}));
}

TEST_F(BatchUnitTest, DoubleEchoRefusalsNameTheFolder) {
  // Spreads the images over the positions in turn: 6 images on 3 positions get z = 0, 1, 2, 0, 1,
  // 2, two for each. The echo number is part of the file name, so several echoes can share a
  // folder.
  auto write = [&](const std::string &folder, int echo, int count, int positions, bool withPosition = true) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
      Slice s;
      s.echoNumber = echo;
      s.z = i % positions;
      s.withPosition = withPosition;
      WriteSlice(folder + "/e" + std::to_string(echo) + "_" + std::to_string(i) + ".dcm", s);
    }
  };
  // Each row gets past the checks before its own. "dynamics" has equal counts, but 4 images on 2
  // positions give 2 scans and 4 on 4 give 1; "slices" has equal series, but 5 images do not
  // divide over 2 positions.
  struct Case {
    const char *name;
    int echo1, echo2, positions1, positions2;
    const char *message;
  } cases[] = {
      {"none", 0, 0, 1, 1, "No dicom images with specified extension found in directory: "},
      {"no1", 0, 4, 2, 2, "No first echo images found in directory: "},
      {"no2", 4, 0, 2, 2, "No second echo images found in directory: "},
      {"sizes", 4, 6, 2, 2, "Different number of images for first and second echo series in directory: "},
      {"dynamics", 4, 4, 2, 4,
       "Different number of dynamic scans for first and second echo series in directory: "},
      {"slices", 5, 5, 2, 2, "Cannot determine number of slices / dynamic scans for series in directory: "},
  };
  // Shared by all rows and the good folder without clearing, so the final counts of 6 also show
  // that nothing is left over from earlier searches.
  plat::TStringList e1, e2;
  for (const Case &c : cases) {
    const std::string folder = base + "/" + c.name;
    fs::create_directories(folder);
    write(folder, 1, c.echo1, c.positions1);
    write(folder, 2, c.echo2, c.positions2);
    // In the "none" row these two images are the only files, and the folder still counts as having
    // no images.
    write(folder, 3, 2, 1); // a third echo and files without position are left out
    int perPosition = 0, positions = 0;
    // Old text shows that the message is replaced, not appended to.
    std::string message = "old";
    EXPECT_FALSE(unit.findDoubleEchoImageFiles(&e1, &e2, folder, perPosition, positions, ".dcm", &message));
    EXPECT_EQ(message, c.message + folder) << c.name;
  }
  const std::string good = base + "/good";
  write(good, 1, 6, 3);
  write(good, 2, 6, 3);
  int perPosition = 0, positions = 0;
  std::string message;
  EXPECT_TRUE(unit.findDoubleEchoImageFiles(&e1, &e2, good, perPosition, positions, ".dcm", &message));
  EXPECT_EQ(message, "");
  EXPECT_EQ(perPosition, 2);
  EXPECT_EQ(positions, 3);
  EXPECT_EQ(e1.Count(), 6);
  EXPECT_EQ(e2.Count(), 6);
}

TEST(ShortFileInfoTest, HeaderOfAFileWithCutPixelDataStillReads) {
  const std::string folder = ScratchFolder();
  Slice s;
  // 64 x 64 pixels take at least 4096 bytes, so cutting 4000 from the end reaches only pixel data
  // and leaves the header whole.
  s.rows = s.columns = 64;
  s.echoTime = 42.5f;
  s.echoNumber = 2;
  s.z = 7;
  WriteSlice(folder + "/cut.dcm", s);
  Truncate(folder + "/cut.dcm", fs::file_size(folder + "/cut.dcm") - 4000);
  ShortFileInfo info;
  ASSERT_TRUE(ImageRead::GetFileInfo(folder + "/cut.dcm", &info, 0));
  EXPECT_FLOAT_EQ(info.echoTime, 42.5f);
  EXPECT_EQ(info.echoNumber, 2);
  // DICOM separates the values of one element with a backslash, doubled here by C++ escaping: x =
  // 0, y = 0, z = 7.
  EXPECT_EQ(info.imagePosition.value_or(""), "0\\0\\7");
}

} // namespace

namespace {

class CaseLoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = *TBatchAttrib::GetInstance();
    for (int c = 1; c <= 5; ++c)
      view.cases.Add("c" + std::to_string(c));
    host.mainFormIF = &mainForm;
    // Has to be in place before performAction(0) below, so that the plugin gets this fixture's
    // view as its settings window.
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(&view);
    });
    plugin.init(&host);
    ASSERT_TRUE(plugin.performAction(0));
    BatchScreen::mainWindowState() = [this](MainFormInterface *, bool minimized) {
      states.push_back(minimized);
    };
    // Counts each look and hands out the keys in rotation: with two keys, looks 1, 2, 3 give keys
    // 0, 1, 0. The test for an empty list also keeps the modulo from dividing by zero.
    BatchScreen::takeKey() = [this] {
      ++looks;
      return keys.empty() ? BatchScreen::Key::None : keys[size_t(looks - 1) % keys.size()];
    };
  }
  void TearDown() override {
    // The hooks are static and capture this fixture, so they must be gone before it is destroyed.
    BatchSettingsView::setMaker({});
    BatchScreen::mainWindowState() = nullptr;
    BatchScreen::takeKey() = nullptr;
    *TBatchAttrib::GetInstance() = saved;
  }
  TBatchAttrib saved;
  View view;
  CountingMainForm mainForm;
  velm_test::FakeHost host;
  // Declared after the view, the main form and the host it works with, so it is destroyed before
  // them.
  BatchPluginInstance plugin;
  std::vector<bool> states;
  std::vector<BatchScreen::Key> keys;
  int looks = 0;
};

TEST_F(CaseLoopTest, AFailingCaseIsReportedAndTheRunGoesOn) {
  TBatchAttrib::GetInstance()->bMinimizeWin = true;
  // A module whose action raises what is no exception of the program.
  host.Add("Bolusflow").onPerform = [](unsigned) { throw 42; };
  TBatchUnit unit(&plugin, &host);
  std::vector<std::string> visited;
  std::string messages;
  unit.RunCases(
      [&](int, const std::string &folder) {
        visited.push_back(folder);
        if (folder == "c2")
          host.getPlugin("Bolusflow")->performAction(1);
        if (folder == "c3")
          throw std::runtime_error("pixel data cut short");
        return folder != "c4"; // a skipped case: no look for ESC
      },
      messages);
  EXPECT_EQ(visited, (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5"}));
  // An exception derived from std::exception contributes its own text; the thrown int has none and
  // gets the general sentence.
  EXPECT_EQ(messages, "\nProcessing failed for series in directory: c2\nAn unknown error occurred."
                      "\nProcessing failed for series in directory: c3\npixel data cut short");
  // One closing for each case that threw; the skipped c4 adds none.
  EXPECT_EQ(mainForm.closed, 2);
  // c1, c2, c3 and c5: a failed case is still followed by a look for ESC.
  EXPECT_EQ(looks, 4);
  EXPECT_EQ(view.rows, (std::vector<int>{0, 1, 2, 3, 4}));
  // Failed and skipped cases advance the bar too, so it reaches its end.
  EXPECT_EQ(view.steps, 5);
  EXPECT_EQ(view.captions.front(), "Processing case # 1 of 5");
  EXPECT_EQ(view.captions[4], "Processing case # 5 of 5");
  // The run ends with a word in the status line.
  EXPECT_EQ(view.captions.back(), "Batch run finished: 5 of 5 cases processed, 2 failed or with warnings");
  EXPECT_FALSE(view.visible) << "the progress bar";
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

TEST_F(CaseLoopTest, EscapeStopsAfterTheCaseAndOtherKeysDoNot) {
  TBatchUnit unit(&plugin, &host);
  int cases = 0;
  std::string messages;
  // The first case is followed by Other and goes on; the second by Escape, which leaves three of
  // the five cases unvisited.
  keys = {BatchScreen::Key::Other, BatchScreen::Key::Escape};
  // Counts the case and returns true, since a skipped case would not look at the keys.
  unit.RunCases([&](int, const std::string &) { return ++cases > 0; }, messages);
  EXPECT_EQ(cases, 2);
  EXPECT_EQ(view.caption(), "Batch run finished: 2 of " + std::to_string(view.cases.Count()) +
                                " cases processed, 0 failed or with warnings (stopped by the user)");
  // Not minimised, but set back to normal all the same.
  EXPECT_EQ(states, (std::vector<bool>{false}));
}

TEST_F(CaseLoopTest, EntryPointsWithoutCasesOrWindowDoNothing) {
  BatchPluginInstance lonely;
  lonely.executeImgConv(); // no window: no run
  view.cases.Clear();
  plugin.executeImgConv();
  // An empty case list does not even produce the closing status line.
  EXPECT_TRUE(view.captions.empty());
  // Two calls, but a single change of window state is recorded, back to normal.
  EXPECT_EQ(states, (std::vector<bool>{false}));
}

} // namespace
