// The batch co-registration: the tab's reading into the settings, the case
// folder search, the log's name and numbers, and the run over case folders
// written here with the fixture Aligner and a Studybase that records its
// saves.

#include "plugins/runqueue/BatchCoreg.h"
#include "plugins/runqueue/BatchMoCoResample.h"
#include "plugins/runqueue/BatchRules.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/tests/CoregRunFixtures.h"

#include "parameters/GeneralSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <fstream>
#include <limits>

using namespace batch_test;
using namespace batchcoreg;

namespace {

// Reads a text file into lines without their line ends, so CRLF and LF files compare alike. A file
// that cannot be opened gives an empty vector, which a later size or content check then reports.
std::vector<std::string> ReadLines(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // back() on an empty string is undefined, hence the empty test before it.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(CoregRules, TheTabFillsTheSourceListAndTheSettings) {
  TBatchAttrib b;
  TCoregAttrib coreg;
  CoregValues v;
  setCoregAttrib(v, b, coreg);
  // The design texts of the source fields count as folder names.
  ASSERT_TRUE(b.pCoregSourceFolders);
  // The four default source fields hold the same text and all four arrive in the list: duplicates
  // are kept.
  EXPECT_EQ(b.pCoregSourceFolders->Lines(), std::vector<std::string>(4, "Series to be registered"));
  EXPECT_EQ(b.sCoregReferenceFolder, "Reference series");
  EXPECT_EQ(b.sCoregSourceOutput, ".\\");
  EXPECT_EQ(b.sCoregFilePrefix, "Prefix_");
  EXPECT_EQ(b.sCoregBrainFolder, "ExtractedBrain");
  EXPECT_EQ(b.iCoregInputNotDicom, 0);
  EXPECT_FALSE(coreg.fBrainExtraction);

  // The pointer is remembered to show that a second call refills the existing list instead of
  // replacing it, so a pointer taken earlier stays valid.
  plat::TStringList *kept = b.pCoregSourceFolders.get();
  // Empty fields are skipped and the order of the others is kept: four fields become the two
  // entries FLAIR and DWI.
  v.sources = {"", "FLAIR", "", "DWI"};
  v.inputType = v.outputType = 1;
  v.brainExtraction = true;
  v.saveBrain = false;
  setCoregAttrib(v, b, coreg);
  EXPECT_EQ(b.pCoregSourceFolders.get(), kept);
  EXPECT_EQ(b.pCoregSourceFolders->Lines(), (std::vector<std::string>{"FLAIR", "DWI"}));
  EXPECT_EQ(b.iCoregInputNotDicom, 1);
  EXPECT_EQ(b.iCoregOutputNotDicom, 1);
  EXPECT_FALSE(b.bCoregSaveBrain);
  EXPECT_TRUE(coreg.fBrainExtraction);
  CompileCoregSourceFolders(nullptr, {"x"}); // nothing to fill
}

TEST(CoregRules, CaseFoldersNeedTheReferenceAndASourceAmongTheirListedChildren) {
  const std::string base = ScratchFolder();
  // p1 and p6 hold the exact reference name and a source. p2 has T1_mprage, which counts only with
  // partial matching. p3 lacks a source, p4 lacks the reference, and in p5 the T1 folder lies one
  // level too deep, under x.
  MakeFolders(base, {"p1/T1", "p1/FLAIR", "p2/T1_mprage", "p2/FLAIR", "p3/T1", "p4/FLAIR", "p5/x/T1",
                     "p5/FLAIR", "p6/Series to be registered", "p6/T1"});
  const std::vector<std::string> sources = {"FLAIR", "Series to be registered"};
  struct Case {
    bool subdirs, partial;
    std::vector<std::string> expected;
  } cases[] = {
      {true, false, {base + "/p1", base + "/p6"}},
      {true, true, {base + "/p1", base + "/p2", base + "/p6"}},
      {false, true, {}},
  };
  for (const Case &c : cases) {
    // The search works on the scanned list, not on the disk: when the scan leaves out subfolders,
    // the children of p1 to p6 are not listed and no case is found, even with partial matching.
    const auto listed = batchrules::ScanForDirectories(base, c.subdirs);
    EXPECT_EQ(FindCoregCaseFolders(listed, "T1", sources, c.partial), c.expected) << c.subdirs << c.partial;
  }
}

TEST(CoregRules, LogNameHasNoLeadingZerosAndNumbersUseAPointInEveryLocale) {
  // std::tm counts months from 0 and years from 1900, so day 5, month 0 and year 127 must print as
  // 5.1.2027.
  std::tm t{};
  t.tm_mday = 5;
  t.tm_mon = 0;
  t.tm_year = 2027 - 1900;
  t.tm_hour = 9;
  t.tm_min = 3;
  t.tm_sec = 0;
  EXPECT_EQ(CoregLogName(t), "CoregBatch_5.1.2027_9.3.0.txt");
  t.tm_mday = 28;
  t.tm_mon = 11;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 41;
  EXPECT_EQ(CoregLogName(t), "CoregBatch_28.12.2027_23.59.41.txt");

  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // into a string before the locale changes.
  const std::string kept = std::setlocale(LC_NUMERIC, nullptr);
  // Where the locale is not installed the call returns null and changes nothing; the expectations
  // then run in the locale already set.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // where installed: a decimal comma
  EXPECT_EQ(Fixed(-2.00049, 3), "-2.000");
  // A value that rounds to zero loses its minus sign, while -2.00049 above keeps it.
  EXPECT_EQ(Fixed(-0.0001, 3), "0.000");
  EXPECT_EQ(Fixed(3.0005, 3), "3.001");
  EXPECT_EQ(Fixed(0.5, 4), "0.5000");
  EXPECT_EQ(Fixed(1234.56789, 4), "1234.5679");
  std::setlocale(LC_NUMERIC, kept.c_str());
}

class CoregRun : public ::testing::Test {
protected:
  void SetUp() override {
    saved = *TBatchAttrib::GetInstance();
    savedCoreg = *TCoregAttrib::GetInstance();
    savedGeneral = *GeneralSettings::GetInstance();
    previousSink = setMessageSink(&messages);
    base = ScratchFolder();
    host.windows = &windows;
    host.registered.push_back(&aligner);
    // Action 6 is taken as the store request. What is recorded is the series current at that
    // moment, so a test can check that the reference was current during the store.
    host.Add("Studybase").onPerform = [this](unsigned action) {
      if (action == 6)
        stored.push_back(host.getCurrentDomainIF());
    };
    // The maker has to be in place before performAction(0) below, so that the plugin gets this
    // fixture's view.
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(&view);
    });
    plugin.init(&host);
    ASSERT_TRUE(plugin.performAction(0));
    // The settings are written after performAction(0), so whatever that call does to them cannot
    // replace the values the tests rely on.
    TBatchAttrib &b = batch();
    b.sSearchBaseDir = base;
    b.bIncludePartialMatch = true;
    b.bSortDcm = true;
    b.sCoregReferenceFolder = "T1";
    // A relative folder in backslash form, resolved from the source folder: for c1/FLAIR the
    // result goes to c1/coreg.
    b.sCoregSourceOutput = "..\\coreg";
    b.sCoregFilePrefix = "Prefix_";
    b.sCoregBrainFolder = "ExtractedBrain";
    // A new list instead of clearing the old one, so that a list the saved copy may still point to
    // is not altered.
    b.pCoregSourceFolders.reset(new plat::TStringList());
    for (const char *s : {"FLAIR", "DWI", "Missing"})
      b.pCoregSourceFolders->Add(s);
    TCoregAttrib::GetInstance()->fBrainExtraction = false;
    GeneralSettings::GetInstance()->SkipDicomPixRescale = false;
    // The handler is copied before it is replaced, because the new one calls it; calling
    // aligner.onPerform from inside itself would recurse without end.
    const auto inner = aligner.onPerform;
    aligner.onPerform = [this, inner](unsigned action) {
      // Noted before the registration runs, so the value is the one that the run set for Aligner.
      skipDuring.push_back(GeneralSettings::GetInstance()->SkipDicomPixRescale);
      inner(action);
    };
  }
  // The maker and the sink refer to members of this fixture, so they are detached before those
  // members are destroyed.
  void TearDown() override {
    BatchSettingsView::setMaker({});
    setMessageSink(previousSink);
    *TBatchAttrib::GetInstance() = saved;
    *TCoregAttrib::GetInstance() = savedCoreg;
    *GeneralSettings::GetInstance() = savedGeneral;
  }
  static TBatchAttrib &batch() { return *TBatchAttrib::GetInstance(); }
  // Puts the folder in the view's case list but does not create it; the tests write the files
  // themselves.
  void Case(const std::string &name) { view.cases.Add(base + "/" + name); }
  // Runs the co-registration with a fresh unit and returns the last message shown. EXPECT_FALSE
  // does not stop the function, so the empty case is handled again before back() is called.
  std::string Run() {
    TBatchUnit unit(&plugin, &host);
    unit.doCoreg();
    EXPECT_FALSE(messages.shown.empty());
    return messages.shown.empty() ? "" : messages.shown.back();
  }
  // Returns the lines of the first CoregBatch_ file found in the base folder, or none. Directory
  // order is unspecified, so a test that runs twice has to delete the first log before reading the
  // second.
  std::vector<std::string> Log() {
    for (const auto &entry : fs::directory_iterator(base))
      if (entry.path().filename().string().rfind("CoregBatch_", 0) == 0)
        return ReadLines(entry.path().string());
    return {};
  }

  TBatchAttrib saved;
  TCoregAttrib savedCoreg;
  GeneralSettings savedGeneral;
  Messages messages;
  MessageSink *previousSink = nullptr;
  std::string base;
  // Members are constructed in the order of declaration: host must stay above windows and aligner,
  // which are built with a reference to it.
  coreg_fixture::Host host;
  coreg_fixture::Windows windows{host};
  coreg_fixture::Aligner aligner{host};
  coreg_fixture::View view;
  BatchPluginInstance plugin;
  std::vector<WinDomainInterface *> stored;
  // SkipDicomPixRescale as it stood at each call of Aligner, one entry per call.
  std::vector<bool> skipDuring;
};

TEST_F(CoregRun, EveryCaseGivesItsRowsAndTheRunGoesOnPastFailures) {
  // Each case takes a different way through the run: c1 has one good and one failing source, c2 no
  // reference, c3 a dynamic reference, c4 a reference that cannot be split, c5 a bad source before
  // a good one, and c6 an empty reference folder.
  WriteSeries(base + "/c1/T1", 2, 1);
  WriteSeries(base + "/c1/FLAIR", 2, 1);
  WriteSeries(base + "/c1/DWI", 2, 1);
  WriteSeries(base + "/c2/FLAIR", 2, 1);
  WriteSeries(base + "/c3/T1", 2, 2);
  WriteSeries(base + "/c3/FLAIR", 2, 1);
  WriteSeries(base + "/c4/T1_mosaic_badsplit", 2, 1);
  WriteSeries(base + "/c4/FLAIR", 2, 1);
  WriteSeries(base + "/c5/T1", 2, 1);
  WriteSeries(base + "/c5/FLAIR_unsortable", 2, 1);
  WriteSeries(base + "/c5/DWI", 2, 1);
  fs::create_directories(base + "/c6/T1"); // an empty reference folder
  for (const char *c : {"c1", "c2", "c3", "c4", "c5", "c6"})
    Case(c);
  // The answers are keyed by folder name. DWI fails in c1 with this message; for c5 the handler
  // below overrides the result.
  aligner.answers["DWI"] = {0.0, "Registration did not converge.", true};
  aligner.answers["T1_mosaic_badsplit"] = {};
  aligner.answers["FLAIR"] = {0.5, "", true};
  // The third registration (c5's DWI) succeeds with a warning.
  aligner.onPerform = [this, inner = aligner.onPerform](unsigned action) {
    inner(action);
    // inner has already added the current registration, so size 3 means c1/FLAIR, c1/DWI and now
    // c5/DWI. Cost and message are set after inner, because it would otherwise overwrite them with
    // the answer for DWI.
    if (aligner.registered.size() == 3) {
      aligner.cost = 0.25;
      aligner.message = "Large rotation.";
    }
  };
  const std::string shown = Run();

  const std::string c = base + "/c";
  // A row is the series pair, seven figures (the last is the cost) and a message, parted by eight
  // semicolons. A failed pair leaves the seven figures empty, and a failure outside a registration
  // leaves the pair empty too. The source "Missing" exists in no case and gives no row.
  const std::vector<std::string> expected = {
      CoregLogHeader(),
      c + "1/FLAIR -> " + c + "1/T1 ;4.000;-2.000;1.000;0.000;0.000;3.000;0.500;",
      c + "1/DWI -> " + c + "1/T1 ;;;;;;;;Registration did not converge.",
      ";;;;;;;;There was a problem with the reference folder in " + c +
          "2. Coregistration with this reference folder aborted.",
      ";;;;;;;;The reference series in " + c +
          "3/T1 is a dynamic series. This is not supported. Coregistration with this reference series is "
          "aborted.",
      ";;;;;;;;There was a problem splitting the Mosaic series in the reference folder " + c +
          "4/T1_mosaic_badsplit. Coregistration with this reference series aborted.",
      ";;;;;;;;Sorting or extraction of geometry from input series in " + c +
          "5/FLAIR_unsortable failed: no slice positions. Coregistration aborted.",
      c + "5/DWI -> " + c + "5/T1 ;4.000;-2.000;1.000;0.000;0.000;3.000;0.250;Large rotation.",
      ";;;;;;;;There was a problem reading the reference series in " + c +
          "6/T1. Coregistration with this reference series aborted.\nThe selected directory does not contain "
          "DICOM files with specified file extension or the DICOM files cannot be interpreted.\nMake sure "
          "that "
          "correct dicom directoy and file extension is specified: " +
          c + "6/T1",
  };
  const std::vector<std::string> log = Log();
  // The loading text runs over two lines of the file.
  std::vector<std::string> joined(log.begin(), log.end());
  ASSERT_GE(joined.size(), 3u);
  // The text of the last row holds line feeds, so ReadLines returns eleven lines for nine rows.
  // Line eleven is appended to line ten, then both to row nine. This works only while the row with
  // line feeds is the last one.
  while (joined.size() > expected.size()) {
    joined[joined.size() - 2] += "\n" + joined.back();
    joined.pop_back();
  }
  EXPECT_EQ(joined, expected);

  // The moved (derived) series were saved beside the input folders, named after the first image.
  ASSERT_EQ(windows.saved.size(), 2u);
  EXPECT_EQ(windows.saved[0].folder, c + "1/coreg");
  EXPECT_EQ(windows.saved[0].name, "Prefix_img");
  EXPECT_EQ(windows.saved[0].filter, 6);
  // The container shows that the derived copy was saved, while the folder still names the source
  // it came from.
  EXPECT_EQ(windows.saved[0].series->container, "NewSource");
  EXPECT_EQ(windows.saved[0].series->folder, "FLAIR");
  EXPECT_TRUE(fs::exists(c + "1/coreg/Prefix_img.dcm"));
  EXPECT_EQ(windows.saved[1].folder, c + "5/coreg");

  // Studybase stored every source that reached Aligner, the reference current.
  ASSERT_EQ(stored.size(), 3u);
  for (WinDomainInterface *d : stored)
    EXPECT_EQ(static_cast<coreg_fixture::Series *>(d)->folder, "T1");
  EXPECT_EQ(aligner.registered.size(), 3u);
  // SetUp turned the setting off, so three true entries show that the run turns it on for each
  // registration, and the next check that it is put back afterwards.
  EXPECT_EQ(skipDuring, std::vector<bool>(3, true));
  EXPECT_FALSE(GeneralSettings::GetInstance()->SkipDicomPixRescale);
  EXPECT_EQ(windows.Open(), 0);

  const std::string p1 = c + "1/DWI -> " + c + "1/T1";
  // Failures and warnings of a registration go to the closing message as well as to the log, in
  // the form "pair: text".
  EXPECT_NE(shown.find(p1 + ": Registration did not converge.\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find(c + "5/DWI -> " + c + "5/T1: Large rotation."), std::string::npos);
  // The log's path is on the last line of the message. Without a line feed rfind gives npos, and
  // adding 1 wraps to 0, so the whole text is taken.
  const std::string last = shown.substr(shown.rfind('\n') + 1);
  EXPECT_EQ(last.rfind("Log file for coregistration batch job has been created: " + base + "/CoregBatch_", 0),
            0u)
      << last;
  EXPECT_TRUE(fs::exists(last.substr(last.find(": ") + 2)));
}

TEST_F(CoregRun, MosaicSeriesAreSplitAndTheSplitWindowsMinimised) {
  // These names contain T1, FLAIR and DWI without being equal to them; they are found because
  // SetUp allows partial matches.
  WriteSeries(base + "/m/T1_mosaic", 2, 1);
  WriteSeries(base + "/m/FLAIR_mosaic", 2, 1);
  WriteSeries(base + "/m/DWI_mosaic_badsplit", 2, 1);
  Case("m");
  std::vector<std::string> minimised;
  // The function returns a reference to a replaceable handler. This one captures a local vector,
  // so it is taken out again right after the run.
  batchcoreg::MinimizeSeriesWindow() = [&](WinDomainInterface *d) {
    minimised.push_back(static_cast<coreg_fixture::Series *>(d)->getContainerName());
  };
  Run();
  batchcoreg::MinimizeSeriesWindow() = nullptr;
  // The split series take part: no derived copy, no sorting of the split reference.
  ASSERT_EQ(aligner.registered.size(), 1u);
  EXPECT_EQ(aligner.registered[0].first->getContainerName(), "T1_mosaic_split");
  EXPECT_EQ(aligner.registered[0].second->getContainerName(), "FLAIR_mosaic_split");
  EXPECT_EQ(aligner.registered[0].first->sorts, 0);
  EXPECT_EQ(minimised, (std::vector<std::string>{"T1_mosaic_split", "FLAIR_mosaic_split"}));
  const std::vector<std::string> log = Log();
  // The header, the row of the FLAIR pair and the failed split; the DWI series gets no
  // registration row.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2], ";;;;;;;;Splitting input Mosaic series in " + base +
                        "/m/DWI_mosaic_badsplit failed. Coregistration aborted.");
  // The series that could not be split never reached Aligner and was not stored either.
  EXPECT_EQ(stored.size(), 1u);
  EXPECT_EQ(windows.Open(), 0);
}

TEST_F(CoregRun, NiftiInputRegistersTheLoadedSeriesAndStoresNothingInTheDatabase) {
  for (const char *f : {"/p/T1/t1.nii", "/p/FLAIR/flair.nii"}) {
    fs::create_directories(fs::path(base + f).parent_path());
    std::ofstream(base + f) << "x";
  }
  Case("p");
  batch().iCoregInputNotDicom = batch().iCoregOutputNotDicom = 1;
  Run();
  ASSERT_EQ(aligner.registered.size(), 1u);
  // In a registered pair first is the reference and second the source that is moved.
  auto *moved = aligner.registered[0].second;
  EXPECT_EQ(moved->folder, "FLAIR");
  EXPECT_EQ(moved->getContainerName(), "FLAIR"); // no derived copy
  EXPECT_TRUE(stored.empty());
  ASSERT_EQ(windows.saved.size(), 1u);
  // The prefix is joined to the image file's name without its extension: flair.nii gives
  // Prefix_flair.
  EXPECT_EQ(windows.saved[0].name, "Prefix_flair");
  EXPECT_EQ(windows.saved[0].filter, 1);
}

TEST_F(CoregRun, TheExtractedBrainIsSavedBesideTheReferenceOrReportedMissing) {
  for (const char *p : {"a", "b"}) {
    WriteSeries(base + "/" + p + "/T1", 2, 1);
    WriteSeries(base + "/" + p + "/FLAIR", 2, 1);
    Case(p);
  }
  batch().pCoregSourceFolders->Clear();
  batch().pCoregSourceFolders->Add("FLAIR");
  batch().bCoregSaveBrain = false; // changes nothing
  TCoregAttrib::GetInstance()->fBrainExtraction = true;
  // The second case's registration leaves no brain.
  aligner.onPerform = [this, inner = aligner.onPerform](unsigned action) {
    // Set before inner runs, when the current registration is not yet in the list: the list is
    // empty for case a, which gets a brain, and holds one entry for case b, which gets none.
    aligner.answers["FLAIR"].stripsBrain = aligner.registered.empty();
    inner(action);
  };
  const std::string shown = Run();
  const std::string a = base + "/a/T1", bRef = base + "/b/T1";
  const std::vector<std::string> log = Log();
  // The header, then for each of the two cases a registration row and a brain row, so the brain
  // rows are at 2 and 4.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[2], ";;;;;;;;Brain extracted from " + a + " was saved in " + a + "/ExtractedBrain.");
  EXPECT_EQ(log[4], ";;;;;;;;Extracted brain series not found for " + bRef + ".");
  // The saves come in the order FLAIR of a, brain of a, FLAIR of b, which puts the brain at index
  // 1.
  ASSERT_EQ(windows.saved.size(), 3u);
  EXPECT_EQ(windows.saved[1].folder, a + "/ExtractedBrain");
  EXPECT_EQ(windows.saved[1].series->container, "T1_SkullStripped");
  EXPECT_EQ(windows.saved[1].series->scrolled, 1);
  // A missing brain is shown to the user as well as logged; a saved one is mentioned in the log
  // alone.
  EXPECT_NE(shown.find("Extracted brain series not found for " + bRef + "."), std::string::npos);
  EXPECT_EQ(shown.find("Brain extracted from"), std::string::npos);
}

TEST_F(CoregRun, WithoutAlignerOrStudybaseEachSourceEndsWithAMessage) {
  WriteSeries(base + "/p/T1", 2, 1);
  WriteSeries(base + "/p/FLAIR", 2, 1);
  Case("p");
  const std::string P = base + "/p/FLAIR -> " + base + "/p/T1";

  // Without the database module the registration and the saving still take place, and just the
  // storing is reported as failed.
  host.plugins.erase("Studybase");
  std::string shown = Run();
  EXPECT_NE(shown.find(P + ": Database module not loaded; co-registration not stored in the database."),
            std::string::npos);
  EXPECT_EQ(windows.saved.size(), 1u); // the saved series is kept

  // Deletes the first run's log so that Log() reads the second one. The input series lie in
  // subfolders and are not regular files of base, so they stay.
  for (const auto &entry : fs::directory_iterator(base))
    if (entry.is_regular_file())
      fs::remove(entry.path());
  host.registered.clear();
  shown = Run();
  EXPECT_NE(shown.find(P + ": Co-registration module not loaded."), std::string::npos);
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], P + " ;;;;;;;;Co-registration module not loaded.");
  // Still the one save of the first run: without Aligner nothing is written.
  EXPECT_EQ(windows.saved.size(), 1u);
  EXPECT_EQ(windows.Open(), 0);
}

} // namespace

namespace {

// Adds the motion correction settings to the co-registration fixture, whose TearDown also restores
// them.
class MotionRun : public CoregRun {
protected:
  void SetUp() override {
    // Comes first because it makes the base folder and saves the settings before they are changed
    // below.
    CoregRun::SetUp();
    TBatchAttrib &b = batch();
    b.sBaseDir = base;
    b.mocoFileType = 0;
    b.sMoCoExt = ".dcm";
    b.sMoCoPrefix = "moco_";
    b.sMoCoDir = ".\\moco";
    b.bSaveMCResults = true;
    b.bSplitMEData = false;
  }
  void Correct() {
    TBatchUnit unit(&plugin, &host);
    unit.executeMotionCorrection();
  }
  // Counts how often Aligner corrected a series from the given folder, compared by folder name and
  // not by path; a retry shows up as 2.
  int Corrections(const std::string &folder) const {
    int n = 0;
    for (auto *s : aligner.corrected)
      n += s->folder == folder;
    return n;
  }
};

TEST_F(MotionRun, AWarningIsRetriedOnceTwiceTheSeriesIsSavedButLeftOutOfTheResults) {
  for (const char *m : {"m1", "m2", "m3"}) {
    WriteSeries(base + "/" + m, 2, 3);
    Case(m);
  }
  // An empty folder, to check that a loading failure ends up in the error log.
  fs::create_directories(base + "/m4");
  Case("m4");
  // The number is how many attempts end in a warning. m2 warns once and its second attempt counts;
  // m3 warns twice and gets no third.
  aligner.warnings = {{"m2", 1}, {"m3", 2}};
  Correct();

  EXPECT_EQ(Corrections("m1"), 1);
  EXPECT_EQ(Corrections("m2"), 2);
  EXPECT_EQ(Corrections("m3"), 2);
  ASSERT_EQ(windows.saved.size(), 3u);
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(windows.saved[size_t(m)].folder, base + "/m" + std::to_string(m + 1) + "/moco");
    EXPECT_EQ(windows.saved[size_t(m)].name, "moco_img");
    EXPECT_EQ(windows.saved[size_t(m)].filter, 1); // NIfTI for DICOM input too
  }
  EXPECT_TRUE(fs::exists(base + "/m1/moco/MoCoResults_moco_img.txt"));
  EXPECT_EQ(ReadLines(base + "/m2/moco/MoCoResults_moco_img.txt"),
            (std::vector<std::string>{"scan 1;0.5;0.25", "scan 2;1.5;0.75"}));
  // m3 was saved above, but it gets no results file, and below no line in the table of means.
  EXPECT_FALSE(fs::exists(base + "/m3/moco/MoCoResults_moco_img.txt"));
  // The means are taken over the scans in the results file: (0.5 + 1.5) / 2 = 1.0 and (0.25 +
  // 0.75) / 2 = 0.5.
  EXPECT_EQ(
      ReadLines(base + "/meanTransRot.txt"),
      (std::vector<std::string>{"Filename;Mean Translation (mm);MeanRotation (deg)",
                                base + "/m1/moco_img;1.0000;0.5000", base + "/m2/moco_img;1.0000;0.5000"}));
  // The repeat and failure lines come first, then an empty line, then the messages collected
  // during the run, here the loading failure of m4.
  EXPECT_EQ(ReadLines(base + "/errorlog.txt"),
            (std::vector<std::string>{
                "Repeating motion correction on series: " + base + "/m2",
                "Repeating motion correction on series: " + base + "/m3",
                "Failed to motion correct series: " + base + "/m3",
                "",
                "The selected directory does not contain DICOM images with specified file extension.",
                "Make sure that correct dicom directoy and file extension is specified: " + base + "/m4",
            }));
  ASSERT_FALSE(messages.shown.empty());
  EXPECT_EQ(messages.shown.back(), "Some errors/warnings occurred.\n See errorlog.txt for details");
  EXPECT_FALSE(batch().bMoCoRunning);
  EXPECT_FALSE(batch().bRunning);
}

TEST_F(MotionRun, AnErrorAlignerReportsFailsTheCorrectionAndGoesToTheErrorLogNotADialog) {
  for (const char *m : {"m1", "m2"}) {
    WriteSeries(base + "/" + m, 2, 3);
    Case(m);
  }
  aligner.errors = {{"m1", "no convergence"}};
  Correct();

  EXPECT_EQ(Corrections("m1"), 2);
  // m1 failed twice and its series is still saved, as with a repeated warning.
  EXPECT_EQ(windows.saved.size(), 2u);
  EXPECT_FALSE(fs::exists(base + "/m1/moco/MoCoResults_moco_img.txt"));
  EXPECT_TRUE(fs::exists(base + "/m2/moco/MoCoResults_moco_img.txt"));
  // Both attempts on m1 report the error, so its text stands twice after the empty line.
  EXPECT_EQ(ReadLines(base + "/errorlog.txt"), (std::vector<std::string>{
                                                   "Repeating motion correction on series: " + base + "/m1",
                                                   "Failed to motion correct series: " + base + "/m1",
                                                   "",
                                                   "Coreg error: no convergence",
                                                   "Coreg error: no convergence",
                                               }));
  EXPECT_EQ(messages.shown,
            std::vector<std::string>{"Some errors/warnings occurred.\n See errorlog.txt for details"});
}

TEST_F(MotionRun, SplitEchoesAreSavedAsTE1AndTE2AndWithoutAlignerEverySeriesFails) {
  fs::create_directories(base + "/e1");
  int n = 0;
  // Eight files: im1 to im4 belong to echo 1, im5 to im8 to echo 2. The position alternates
  // between 0 and 1, so each echo holds two slices at two time points, the four images expected
  // below.
  for (int echo = 1; echo <= 2; ++echo)
    for (int i = 0; i < 4; ++i) {
      Slice s;
      s.echoNumber = echo;
      s.z = i % 2;
      WriteSlice(base + "/e1/im" + std::to_string(++n) + ".dcm", s);
    }
  Case("e1");
  batch().bSplitMEData = true;
  Correct();
  ASSERT_EQ(windows.saved.size(), 2u);
  EXPECT_EQ(windows.saved[0].name, "moco_TE1");
  EXPECT_EQ(windows.saved[1].name, "moco_TE2");
  EXPECT_EQ(windows.saved[1].folder, base + "/e1/moco");
  EXPECT_EQ(windows.saved[0].series->getImageCount(), 4);
  EXPECT_FALSE(fs::exists(base + "/errorlog.txt"));

  host.registered.clear();
  TBatchUnit unit(&plugin, &host);
  EXPECT_FALSE(unit.doMotionCorrection(windows.saved[0].series));
  Correct();
  // The second run saves both echoes again although neither was corrected, so two saves become
  // four.
  EXPECT_EQ(windows.saved.size(), 4u);
  const std::vector<std::string> log = ReadLines(base + "/errorlog.txt");
  // One failure line per echo, both naming the folder they came from.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Failed to motion correct series: " + base + "/e1"), 2);
}

} // namespace

namespace {

TEST(ResampleRules, NamesEndInNiftiAndValuesAreStoredTruncatedAndSaturated) {
  // The extension .nii is recognised in either case and written in lower case; another extension
  // is kept and .nii added after it.
  const std::pair<const char *, const char *> names[] = {{"ref", "ref.nii"},
                                                         {"ref.nii", "ref.nii"},
                                                         {"ref.NII", "ref.nii"},
                                                         {"ref.img", "ref.img.nii"},
                                                         {"", ".nii"}};
  for (const auto &[given, found] : names)
    EXPECT_EQ(batchresample::NiftiName(given), found) << given;
  // Fractions are cut towards zero, so -2.9 gives -2. Values beyond the signed 16-bit range stop
  // at its ends: 40000 gives 32767.
  const std::pair<float, int> values[] = {{2.9f, 2},          {-2.9f, -2},        {32766.9f, 32766},
                                          {40000.0f, 32767},  {-40000.f, -32768}, {1e30f, 32767},
                                          {-32768.5f, -32768}};
  for (const auto &[v, stored] : values)
    EXPECT_EQ(batchresample::StoredValue(v), stored) << v;
  // Converting NaN to an integer is undefined in C++, so it needs a result of its own, which is 0.
  EXPECT_EQ(batchresample::StoredValue(std::numeric_limits<float>::quiet_NaN()), 0);
}

class ResampleRun : public CoregRun {
protected:
  void SetUp() override {
    CoregRun::SetUp();
    TBatchAttrib &b = batch();
    // Given without an extension on purpose: the run has to find ref.nii.
    b.sResampleRefFileName = "ref";
    b.sResampleTargetFileName = "target.nii";
    b.sResampledPrefix = "resampled";
    b.sResampledDir = ".\\out";
  }
  void Touch(const std::string &relative) {
    fs::create_directories(fs::path(base + "/" + relative).parent_path());
    std::ofstream(base + "/" + relative) << "x";
  }
};

TEST_F(ResampleRun, FromTheTabTheResultLandsBesideTheCaseFolderAndMissingFilesAreNamed) {
  // Only g1 has both files; g2 lacks the target and g3 the reference.
  Touch("g1/ref.nii");
  Touch("g1/target.nii");
  Touch("g2/ref.nii");
  Touch("g3/target.nii");
  for (const char *g : {"g1", "g2", "g3"})
    Case(g);
  TBatchUnit unit(&plugin, &host);
  unit.doResampleToRef(nullptr);
  ASSERT_EQ(windows.saved.size(), 1u);
  // The relative folder .\out is resolved from the folder that contains g1, not from g1 itself.
  EXPECT_EQ(windows.saved[0].folder, base + "/out");
  // The prefix is put straight before the target's name, with no separator added.
  EXPECT_EQ(windows.saved[0].name, "resampledtarget.nii");
  EXPECT_EQ(windows.saved[0].filter, 1);
  EXPECT_EQ(windows.saved[0].series->folder, "g1"); // a copy of the reference
  EXPECT_EQ(windows.Open(), 0);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], "\nTarget NIFTI images not found: " + base + "/g2/target.nii" +
                                   "\nSource NIFTI images not found: " + base + "/g3/ref.nii");
}

TEST_F(ResampleRun, MasksAreResampledIntoEachImageFolderAndRenamed) {
  Touch("r1/img.nii");
  Touch("r1/brain.nii");
  Touch("r2/img.nii");
  Touch("r2/brain.nii");
  // The vessel mask exists in r1 alone, so the two masks and two image folders give three results
  // and one message.
  Touch("r1/vessels.nii");
  view.images.Add(base + "/r1/img.nii");
  view.images.Add(base + "/r2/img.nii");
  TBatchAttrib &b = batch();
  b.sRoiBrainMask = "brain.nii";
  b.sVesselMask = "vessels";
  b.bResampleMask = b.bResampleExclMask = true;
  TBatchUnit unit(&plugin, &host);
  unit.doPreResample();
  // The setting is renamed to the resampled file, relative to the image folder. A name given
  // without an extension, as for the vessels, stays without one, though the saved file has it.
  EXPECT_EQ(b.sRoiBrainMask, "./resampled_brain.nii");
  EXPECT_EQ(b.sVesselMask, "./resampled_vessels");
  EXPECT_TRUE(b.bResampleNN);
  // The reference's name is taken from the listed images and replaces the "ref" from SetUp.
  EXPECT_EQ(b.sResampleRefFileName, "img.nii");
  ASSERT_EQ(windows.saved.size(), 3u);
  EXPECT_EQ(windows.saved[0].folder, base + "/r1");
  EXPECT_EQ(windows.saved[0].name, "resampled_brain.nii");
  EXPECT_EQ(windows.saved[1].folder, base + "/r2");
  EXPECT_EQ(windows.saved[2].name, "resampled_vessels.nii");
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], "\nTarget NIFTI images not found: " + base + "/r2/vessels.nii");

  // Without the switches the masks stay as they are.
  b.bResampleMask = b.bResampleExclMask = false;
  // A second pass that still resampled would put the prefix on the name again and raise the number
  // of saves above three.
  unit.doPreResample();
  EXPECT_EQ(b.sRoiBrainMask, "./resampled_brain.nii");
  EXPECT_EQ(windows.saved.size(), 3u);
}

} // namespace
