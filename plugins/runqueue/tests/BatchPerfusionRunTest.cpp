// The perfusion runs over case folders written here, in a stand-in program
// with fixture modules: series shape checks, AIF files with carry-over and
// averaging, ADC and T1 maps with their fallbacks, saving the result maps,
// the quality table, ESC, the test-retest loop and the tumour run.

#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/tests/PerfusionRunSupport.h"

#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "utilities/Clipboard.h"
#include "utilities/MessageSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

using namespace batch_test;

namespace {

// Binary mode keeps the carriage returns that the tests look for. A file that cannot be opened
// gives an empty string, so a missing table shows up as a failed comparison.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string &path, const std::string &text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Puts the separator after the last value as well, which the semicolon layout needs: a value
// without one is not read. Numbers use the stream's default of six significant digits, so curves
// read back from such a file match to that precision.
std::string Joined(const std::vector<float> &values, const char *separator) {
  std::string s;
  for (float v : values) {
    std::ostringstream o;
    o << v;
    s += o.str() + separator;
  }
  return s;
}

// Runs the batch unit against a FakeProgram that records module calls, saves and windows, with
// View supplying the case list and Messages catching what would be shown. Settings sit in two
// process-wide objects, so SetUp keeps copies and TearDown restores them together with the working
// directory and the hooks.
class PerfusionRun : public ::testing::Test {
protected:
  void SetUp() override {
    saved = b();
    savedPerf = p();
    cwd = fs::current_path();
    base = ScratchFolder();
    // The maker captures this fixture and the key hook below does too, so TearDown has to clear
    // both before the fixture goes.
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(&view);
    });
    plugin.init(&program);
    ASSERT_TRUE(plugin.performAction(0));
    previousSink = setMessageSink(&messages);
    // Each look for a key raises the counter, and the look numbered escapeAt reports Escape. The
    // counter starts at 0 and is raised before the comparison, so the default of -1 is not
    // reached.
    BatchScreen::takeKey() = [this] {
      ++looks;
      return looks == escapeAt ? BatchScreen::Key::Escape : BatchScreen::Key::None;
    };
    Defaults();
  }
  // Shared by SetUp and Reset, and to be called once base is set, because sBaseDir is taken from
  // it. Settings not named here keep the values they had when the test started.
  void Defaults() {
    b().fgIpFileType = 0;
    b().sPerfExt = ".dcm";
    b().fgOpFileType = 1;
    b().sPerfPrefix = "prefix_";
    b().sOpSubDir = "./";
    b().sBaseDir = base;
    b().bSaveImageQA = b().bAIFFromFile = b().bAvgAIFs = b().bDoVAIAnalysis = b().bGaussSmooth = false;
    b().bMinimizeWin = b().bVAIUseADCImg = b().bVAISplitGRESE = false;
    b().sPerfNiftiImName.clear();
    b().iAIFMode = 0;
    b().pAIF = nullptr;
    p().fMakeBFmap = p().fMakeBVmap = true;
    p().fBaselineMin = 0;
    p().fSIConvType = 0;
    p().fFixedT1Baseline = true;
    p().fDoAIFDeconv = false;
  }
  void TearDown() override {
    fs::current_path(cwd);
    setMessageSink(previousSink);
    BatchSettingsView::setMaker({});
    BatchScreen::takeKey() = nullptr;
    b().pAIF = nullptr;
    b() = saved;
    p() = savedPerf;
  }
  // A fresh start for the next row of a table: new folders, default settings.
  void Reset(const std::string &row) {
    fs::current_path(cwd);
    b().pAIF = nullptr;
    b() = saved;
    p() = savedPerf;
    base = ScratchFolder(row);
    Defaults();
    view.cases.Clear();
    // Clears what the rows count. Windows, patients and hooks such as refuse or leaveAIF stay as
    // they are, so a table test that depends on them has to set them anew itself.
    program.calls.clear();
    program.saves.clear();
    program.closed = 0;
    messages.shown.clear();
  }
  static TBatchAttrib &b() { return *TBatchAttrib::GetInstance(); }
  static PerfusionAttrib &p() { return *PerfusionAttrib::GetInstance(); }

  std::string Case(int c) const { return base + "/case" + std::to_string(c); }
  std::string Series(int c) const { return Case(c) + "/Perf"; }
  // A DICOM case folder caseN/Perf, listed as the run's case.
  void AddCase(int c, int slices = 2, int dynamics = 10) {
    WriteSeries(Series(c), slices, dynamics);
    view.cases.Add(Series(c));
  }
  // A NIfTI case: one file the stand-in program loads without reading it.
  void AddNiftiCase(int c) {
    WriteText(Series(c) + "/perf.nii", "x");
    view.cases.Add(Series(c));
  }
  void Run() {
    // A new unit for each run over the cases listed in view. The list and the settings stay, so a
    // second Run in the same test goes over the same cases again.
    TBatchUnit unit(&plugin, &program);
    unit.doPerfusionAnalysis();
  }
  std::string Shown() const { return messages.shown.empty() ? "" : messages.shown.back(); }
  std::vector<std::string> SavedNames() const {
    std::vector<std::string> names;
    for (const SavedSeries &s : program.saves)
      names.push_back(s.name);
    return names;
  }

  TBatchAttrib saved;
  PerfusionAttrib savedPerf;
  fs::path cwd;
  std::string base;
  View view;
  FakeProgram program;
  BatchPluginInstance plugin;
  Messages messages;
  MessageSink *previousSink = nullptr;
  int looks = 0, escapeAt = -1;
};

TEST_F(PerfusionRun, SavesEachMapWithThePrefixAndReportsTheModulesErrorsPerCase) {
  AddCase(1);
  AddCase(2);
  fs::create_directories(base + "/empty");
  // An empty folder is a case without images: it adds a line to the message but makes no call and
  // no save.
  view.cases.Add(base + "/empty");
  b().sOpSubDir = "maps"; // beside the series folder
  b().bGaussSmooth = true;
  Run();
  ASSERT_EQ(program.calls.size(), 2u);
  EXPECT_EQ(program.calls[0].folder, Series(1));
  EXPECT_EQ(program.calls[1].smoothed, 1);
  ASSERT_EQ(program.saves.size(), 4u);
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"prefix_rBF", "prefix_rBV", "prefix_rBF", "prefix_rBV"}));
  EXPECT_EQ(program.saves[0].folder, Case(1) + "/maps");
  EXPECT_EQ(program.saves[3].folder, Case(2) + "/maps");
  EXPECT_EQ(program.saves[0].filter, 1);
  // The case windows close with their maps.
  EXPECT_TRUE(program.Open().empty());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(Shown(),
            "\n----------------------------------------\nExternal errors for series in directory: " +
                Series(1) + "/\n\nfixture note 1" +
                "\n----------------------------------------\nExternal errors for series in directory: " +
                Series(2) + "/\n\nfixture note 2" +
                "\nThe selected directory does not contain DICOM images with specified file "
                "extension.\nMake sure that correct dicom directoy and file extension is specified: " +
                base + "/empty");
}

TEST_F(PerfusionRun, DicomMapsCountSeriesNumbersOnAndAnUnmakeableFolderFallsBackToTheParent) {
  AddCase(1);
  AddCase(2);
  b().fgOpFileType = 6;
  b().sOpSubDir = "maps";
  // A plain file under the name of the output folder makes creating that folder fail, so the maps
  // of case 2 go into the case folder itself.
  WriteText(Case(2) + "/maps", "a plain file");
  program.seriesNumber = 7;
  Run();
  ASSERT_EQ(program.saves.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // Starting from 7, the two maps of a case get 8 and 9, and the second case starts from 7
    // again: saves 0 to 3 carry 8, 9, 8, 9.
    EXPECT_EQ(program.saves[i].seriesNumber, 8 + int(i % 2)) << i;
    EXPECT_EQ(program.saves[i].filter, 6);
  }
  EXPECT_EQ(program.saves[0].folder, Case(1) + "/maps");
  EXPECT_EQ(program.saves[2].folder, Case(2));
  EXPECT_NE(Shown().find("\nCannot create maps. Current dir used"), std::string::npos);
}

TEST_F(PerfusionRun, ABaselineOffsetBeyondTheDynamicsFallsBackToOneForTheRestOfTheRun) {
  struct Case {
    int offset, used;
    bool noted;
  };
  for (const Case &c : {Case{55, 1, true}, Case{45, 45, false}}) {
    Reset(std::to_string(c.offset));
    AddCase(1, 20, 40);
    AddCase(2, 2, 40);
    p().fBaselineMin = c.offset;
    Run();
    ASSERT_EQ(program.calls.size(), 2u) << c.offset;
    EXPECT_EQ(program.calls[0].baselineMin, c.used);
    EXPECT_EQ(program.calls[1].baselineMin, c.used);
    // With offset 55 case 2 also runs with 1, yet the note names case 1 alone: the replaced value
    // stays in force, so the check does not trip again.
    const std::string note =
        "\nBaseline offset too large compared to total number of dynamic scans in series:" + Series(1) +
        "/. Default value (1) used";
    EXPECT_EQ(Shown().find(note) != std::string::npos, c.noted) << c.offset;
    EXPECT_EQ(Shown().find("series:" + Series(2)), std::string::npos);
  }
}

TEST_F(PerfusionRun, VesselAnalysisNeedsExactlyTwoEchoTimesInAnyOrder) {
  struct Echoes {
    std::vector<float> times;
    bool runs;
  };
  // Two echoes of two dynamics; three echo times; an odd count per position;
  // a series whose window holds no dynamic data.
  const Echoes cases[] = {
      {{90, 30, 90, 30}, true}, {{30, 60, 90, 30}, false}, {{30, 90, 30}, false}, {{30, 90}, false}};
  int c = 0;
  // Case 1 has two distinct echo times over four images, which makes two images per echo. Case 2
  // has three distinct times. Case 3 has two, but its three images do not divide by two.
  for (const Echoes &e : cases) {
    ++c;
    fs::create_directories(Series(c));
    for (size_t i = 0; i < e.times.size(); ++i) {
      Slice s;
      s.instance = int(i) + 1;
      s.echoTime = e.times[i];
      WriteSlice(Series(c) + "/img#" + std::to_string(i + 1) + ".dcm", s);
    }
    view.cases.Add(Series(c));
  }
  program.flatSeries = Series(4);
  b().bDoVAIAnalysis = true;
  // Neither value occurs in the files, and they stand in falling order. The 30 and 90 expected in
  // the call must therefore come from the images, in rising order, although case 1 lists 90 first.
  p().fTE = 100;
  p().fTE2 = 10;
  Run();
  ASSERT_EQ(program.calls.size(), 1u);
  EXPECT_FLOAT_EQ(program.calls[0].te, 30);
  EXPECT_FLOAT_EQ(program.calls[0].te2, 90);
  EXPECT_NE(Shown().find("\nIncorrect number of echo times (should be 2) in series: " + Series(2) + "/"),
            std::string::npos);
  EXPECT_NE(Shown().find("\nInconsistency between number of dynamic scans and number of echoes in series: " +
                         Series(3)),
            std::string::npos);
  EXPECT_NE(Shown().find("\nNo dynamic data found for series: " + Series(4) + "/"), std::string::npos);
  // That window stays open; the others closed.
  ASSERT_EQ(program.Open().size(), 1u);
  EXPECT_EQ(program.Open()[0]->files.front(), Series(4) + "/img#1.dcm");
}

TEST_F(PerfusionRun, FileAIFsAreReadCarriedOverOrRefused) {
  std::vector<std::string> perLine;
  // oneToTen closes each value with a semicolon, nine leaves the 10 open. The reader then gets 9
  // values for 10 dynamics, and case 2 is refused as too short.
  std::string oneToTen, nine;
  for (int i = 1; i <= 10; ++i) {
    oneToTen += std::to_string(i) + ";";
    nine += std::to_string(i) + (i < 10 ? ";" : "");
  }
  for (int c = 1; c <= 5; ++c)
    AddCase(c);
  WriteText(Case(1) + "/AIF.txt", oneToTen + "\r\n");
  WriteText(Case(2) + "/AIF.txt", nine + "\r\n");
  WriteText(Case(3) + "/AIF.txt", "5\n4\n3\n2\n1\n0\n1\n2\n3\n4\n");
  // Case 4 has no file: the AIF of case 3 is carried on.
  WriteText(Case(5) + "/AIF.txt", "1;2;x;4;5;6;7;8;9;10;\r\n");
  b().bAIFFromFile = true;
  b().iAIFMode = 2;
  b().bUseCarryOnAIF = true;
  Run();
  // Cases 1, 3 and 4 are analysed. Case 2 is too short and case 5 has an x in its file; a bad file
  // is refused and is not replaced by the carried AIF.
  ASSERT_EQ(program.calls.size(), 3u);
  EXPECT_EQ(Joined(program.calls[0].aif, ";"), oneToTen);
  EXPECT_FALSE(program.calls[0].carriedOn);
  EXPECT_EQ(Joined(program.calls[1].aif, " "), "5 4 3 2 1 0 1 2 3 4 ");
  EXPECT_EQ(program.calls[2].folder, Series(4));
  EXPECT_EQ(program.calls[2].aif, program.calls[1].aif);
  EXPECT_TRUE(program.calls[2].carriedOn);
  EXPECT_NE(Shown().find("Too few entrires in AIF series in directory: " + Case(2)), std::string::npos);
  EXPECT_NE(Shown().find("\nInvalid value in AIF file: AIF.txt in directory: " + Case(5)), std::string::npos);
  // A case that is not analysed closes its window all the same.
  EXPECT_TRUE(program.Open().empty());

  // Without carry-on the case without a file is not analysed.
  program.calls.clear();
  // The view still lists the five cases. Now case 4 drops out too, which leaves cases 1 and 3.
  b().bUseCarryOnAIF = false;
  Run();
  EXPECT_EQ(program.calls.size(), 2u);
  EXPECT_NE(Shown().find("\nAIF file does not exist: AIF.txt in direcotry: " + Case(4)), std::string::npos);
}

TEST_F(PerfusionRun, AIFsOfOnePatientAreAveragedAfterAlignment) {
  for (int c = 1; c <= 3; ++c)
    AddCase(c);
  // Averaging goes by patient: cases 1 and 2 share a name and case 3 has another, so the average
  // must start afresh there although its curve equals that of case 1.
  program.patients[Series(1)] = program.patients[Series(2)] = "Same^Patient";
  program.patients[Series(3)] = "Other^Patient";
  std::vector<float> first(20, 0.0f), later(20, 0.0f);
  for (int i = 0; i < 20; ++i) {
    // Two bells of the same shape and height 100, with peaks at 5 and 8. Since they differ by a
    // shift alone, their aligned mean is the later curve again, and an error in the lag would
    // lower the peak at 8.
    first[size_t(i)] = float(100 * std::exp(-0.2 * (i - 5) * (i - 5)));
    later[size_t(i)] = float(100 * std::exp(-0.2 * (i - 8) * (i - 8)));
  }
  WriteText(Case(1) + "/AIF.txt", Joined(first, ";") + "\r\n");
  WriteText(Case(2) + "/AIF.txt", Joined(later, ";") + "\r\n");
  WriteText(Case(3) + "/AIF.txt", Joined(first, ";") + "\r\n");
  b().bAIFFromFile = b().bAvgAIFs = true;
  b().iAIFMode = 2;
  Run();
  ASSERT_EQ(program.calls.size(), 3u);
  const std::vector<float> &average = program.calls[1].aif;
  ASSERT_EQ(average.size(), 20u);
  // Aligned by the 3-sample lag, both peaks meet at sample 8.
  EXPECT_NEAR(average[8], 100.0f, 1e-3);
  EXPECT_NEAR(average[7], later[7], 1e-3);
  const std::string line = ReadFile(Case(2) + "/prefix_avgAIF.txt");
  EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 20);
  EXPECT_EQ(line.substr(line.size() - 3), ";\r\n");
  EXPECT_NE(line.find(";100.0000;"), std::string::npos);
  EXPECT_EQ(clipboard().getText(), line);
  EXPECT_FALSE(fs::exists(Case(1) + "/prefix_avgAIF.txt"));
  // Another patient starts anew with its own file.
  EXPECT_EQ(program.calls[2].aif, program.calls[0].aif);
  EXPECT_FALSE(fs::exists(Case(3) + "/prefix_avgAIF.txt"));
}

TEST_F(PerfusionRun, MissingMapsFallBackForTheirCaseOnly) {
  struct Map {
    const char *name;
    std::function<void()> set;
    std::string file, missing;
    // Tells from the recorded call whether the map was used: for T1 it is the fixed value being
    // off, for ADC the image flag being on.
    std::function<bool(const PerfusionCall &)> usesMap;
  };
  const Map maps[] = {
      {"T1",
       [] {
         p().fSIConvType = 3;
         p().fFixedT1Baseline = false;
       },
       "T1map/T1map.nii",
       "\nT1 map not found: %s//T1map/T1map.nii\nDefault fixed T1 value used for this series",
       [](const PerfusionCall &c) { return !c.fixedT1; }},
      {"ADC",
       [] {
         b().bDoVAIAnalysis = true;
         b().bVAIUseADCImg = true;
       },
       "ADC.nii", "\nADC map not found: %s//ADC.nii\nDefault fixed ADC value used for this series",
       [](const PerfusionCall &c) { return c.adcImage; }},
  };
  for (const Map &m : maps) {
    Reset(m.name);
    b().fgIpFileType = 1;
    b().sPerfExt = ".nii";
    for (int c = 1; c <= 3; ++c)
      AddNiftiCase(c);
    // Three outcomes in one run: case 1 has no map and falls back to the fixed value, case 2 has
    // one that fails to load and is skipped, case 3 uses its map. That third case shows that the
    // fallback of case 1 does not last.
    WriteText(Case(2) + "/" + m.file, "map");
    WriteText(Case(3) + "/" + m.file, "map");
    // The map window of case 2 does not open: that case alone is refused.
    program.refuseLoad = [&](const std::string &file) { return file == Case(2) + "/" + m.file; };
    m.set();
    Run();
    ASSERT_EQ(program.calls.size(), 2u) << m.name;
    EXPECT_FALSE(m.usesMap(program.calls[0])) << m.name;
    EXPECT_EQ(program.calls[0].overlays, 0);
    EXPECT_EQ(program.calls[1].folder, Series(3));
    EXPECT_TRUE(m.usesMap(program.calls[1])) << m.name;
    EXPECT_EQ(program.calls[1].overlays, 1);
    std::string missing = m.missing;
    missing.replace(missing.find("%s"), 2, Series(1) + "/");
    EXPECT_NE(Shown().find(missing), std::string::npos) << m.name;
    EXPECT_NE(Shown().find("\nFailed to load " + std::string(m.name) + " map: " + Series(2) + "///" + m.file +
                           "\nNo analysis performed for this series"),
              std::string::npos)
        << m.name << Shown();
    EXPECT_TRUE(program.Open().empty());
  }
}

TEST_F(PerfusionRun, TheQualityTableKeepsEveryAnalysedCase) {
  struct Setup {
    bool autoAIF;
    // Semicolon-separated values in a case line: 9 without AIF figures, 12 with peak, area and
    // roughness.
    size_t fields;
  };
  for (const Setup &s : {Setup{false, 9}, Setup{true, 12}}) {
    Reset(std::to_string(s.fields));
    for (int c = 1; c <= 3; ++c)
      AddCase(c);
    b().bSaveImageQA = true;
    p().fDoAIFDeconv = s.autoAIF;
    b().iAIFMode = s.autoAIF ? 1 : 0;
    // The module refuses the last case: the two good lines stay.
    program.refuse = [](int call) { return call == 3; };
    Run();
    const std::string table = ReadFile(base + "/ImageQA.txt");
    std::vector<std::string> lines;
    // Takes the pieces that end in a carriage return and line feed. Text after the last pair is
    // dropped, so a line without its ending would not count.
    for (size_t at = 0, next; (next = table.find("\r\n", at)) != std::string::npos; at = next + 2)
      lines.push_back(table.substr(at, next - at));
    ASSERT_EQ(lines.size(), 3u) << table;
    EXPECT_EQ(lines[0].substr(0, 33), "Path;Total variance (delR2) ; Max");
    EXPECT_EQ(lines[0].find("Peak AIF") != std::string::npos, s.autoAIF);
    // The 9 extra characters are the slash, a semicolon, 1.0000 and another semicolon. The
    // variance differs between the two cases, so a line written for the wrong case is noticed.
    EXPECT_EQ(lines[1].substr(0, Series(1).size() + 9), Series(1) + "/;1.0000;");
    EXPECT_EQ(lines[2].substr(0, Series(2).size() + 9), Series(2) + "/;2.0000;");
    EXPECT_EQ(size_t(std::count(lines[2].begin(), lines[2].end(), ';')) + 1, s.fields);
    EXPECT_FALSE(b().qualityRecord);
  }
}

TEST_F(PerfusionRun, EscapeStopsAfterTheCaseAndTheTableHoldsTheFinishedOnes) {
  for (int c = 1; c <= 4; ++c)
    AddCase(c);
  b().bSaveImageQA = true;
  // The unit looks for the key once for each case, after its analysis, so Escape at the second
  // look lets two of the four cases finish.
  escapeAt = 2;
  Run();
  EXPECT_EQ(program.calls.size(), 2u);
  const std::string table = ReadFile(base + "/ImageQA.txt");
  EXPECT_NE(table.find(Series(2) + "/;2.0000"), std::string::npos);
  EXPECT_EQ(table.find(Series(3)), std::string::npos);
}

TEST_F(PerfusionRun, TestRetestTabulatesTheAIFsTheRepetitionsEndWith) {
  struct Setup {
    std::vector<std::vector<float>> aifs;
    std::string table;
    int closed;
  };
  // The second row has 2, nothing and 6 over three repetitions: the mean is 8 / 3 = 2.6667, and
  // closed is 2, one for each AIF that was left.
  const Setup setups[] = {
      {{{2, 1}, {4, 1}, {6, 1}}, "4.0000;2.0000;6.0000;2.0000\r\n1.0000;0.0000;1.0000;1.0000\r\n", 3},
      // The repetition without an AIF closes nothing and still counts.
      {{{2}, {}, {6}}, "2.6667;", 2},
  };
  for (const Setup &s : setups) {
    Reset(std::to_string(s.closed));
    AddCase(1);
    p().fDoAIFDeconv = true;
    b().iAIFMode = 1;
    b().iTestRetestIterations = 3;
    program.leaveAIF = [&](int call) { return s.aifs[size_t(call - 1)]; };
    TBatchUnit unit(&plugin, &program);
    unit.doTestRetestPerfusionAnalysis();
    EXPECT_EQ(clipboard().getText().substr(0, s.table.size()), s.table);
    EXPECT_EQ(Shown(), "Copied to clipboard.");
    EXPECT_EQ(program.closed, s.closed);
  }
  Reset("none");
  AddCase(1);
  // Text put in beforehand: finding it again shows that a run without any AIF leaves the clipboard
  // alone.
  clipboard().setText("kept");
  b().iTestRetestIterations = 2;
  TBatchUnit unit(&plugin, &program);
  unit.doTestRetestPerfusionAnalysis();
  EXPECT_EQ(Shown(), "No AIF was left by any repetition.");
  EXPECT_EQ(clipboard().getText(), "kept");
  EXPECT_EQ(program.calls.size(), 2u);
}

TEST_F(PerfusionRun, TumourSegmentationSavesItsResultInEachCaseFolder) {
  for (int c = 1; c <= 3; ++c) {
    fs::create_directories(Case(c));
    view.cases.Add(Case(c));
  }
  WriteText(Case(1) + "/contrast.nii", "1");
  WriteText(Case(3) + "/contrast.nii", "3");
  TBatchUnit unit(&plugin, &program);
  unit.doTumorSegm();
  ASSERT_EQ(program.saves.size(), 2u);
  EXPECT_EQ(program.saves[0].folder, Case(1));
  EXPECT_EQ(program.saves[1].folder, Case(3));
  EXPECT_EQ(program.saves[0].name, "tumor.nii");
  EXPECT_EQ(program.saves[1].filter, 1);
  // Two windows per segmented case, the contrast image and its result; case 2 opens none. Index 2
  // is the image of case 3, loaded by its bare file name.
  ASSERT_EQ(program.windows.size(), 4u);
  EXPECT_EQ(program.windows[2]->files, (std::vector<std::string>{"contrast.nii"}));
  EXPECT_TRUE(program.Open().empty());
  EXPECT_EQ(Shown(), "\nNo NIFTI image of specified name found in directory: " + Case(2));

  program.saves.clear();
  messages.shown.clear();
  // Without the module the run saves nothing and shows the message twice, for the two cases that
  // have an image.
  program.withLesionseg = false;
  unit.doTumorSegm();
  EXPECT_TRUE(program.saves.empty());
  EXPECT_EQ(std::count(messages.shown.begin(), messages.shown.end(), "Tumor segmentation module not found"),
            2);
}

TEST_F(PerfusionRun, ACaseTheModuleRefusesSavesNoMapsOfAnEarlierCase) {
  // Result windows that stay open after their case, as the main program's do.
  struct Row {
    const char *run;
    std::function<void(TBatchUnit &)> start;
    std::vector<std::string> firstCase;
  };
  const Row rows[] = {
      {"perfusion", [](TBatchUnit &u) { u.doPerfusionAnalysis(); }, {"prefix_rBF", "prefix_rBV"}},
      {"tumour", [](TBatchUnit &u) { u.doTumorSegm(); }, {"tumor.nii"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.run);
    Reset(r.run);
    for (int c : {1, 2}) {
      AddNiftiCase(c);
      WriteText(Series(c) + "/contrast.nii", "x");
    }
    b().fgIpFileType = 1;
    b().sPerfExt = ".nii";
    // The folder also holds contrast.nii with the same extension, so the name tells the perfusion
    // run which file is the series.
    b().sPerfNiftiImName = "perf";
    b().sTumorContrastFile = "contrast.nii";
    // Result windows no longer vanish with their case, so the run has to close them itself. Maps
    // of case 1 still open when case 2 is refused could be saved again under case 2; the names and
    // folders below would show it.
    program.resultsOutliveCase = true;
    program.refuse = [](int call) { return call == 2; };
    TBatchUnit unit(&plugin, &program);
    r.start(unit);
    EXPECT_EQ(SavedNames(), r.firstCase);
    for (const SavedSeries &s : program.saves)
      EXPECT_EQ(s.folder.rfind(Case(1), 0), 0u) << s.folder;
    // The first case's maps closed with it.
    EXPECT_TRUE(program.Open().empty());
    // Reset leaves these two alone, so they are emptied here for the next row.
    program.windows.clear();
    program.segmentations = 0;
  }
}

} // namespace

TEST_F(PerfusionRun, AMotionCorrectionThatCannotRunIsReportedAndTheCaseGoesOn) {
  AddCase(1);
  b().bMotionCorrection = true; // and no Aligner to correct with
  Run();
  // The call and the two saved maps show that a failed motion correction ends as a note in the
  // message and does not drop the case.
  ASSERT_EQ(program.calls.size(), 1u);
  EXPECT_EQ(program.saves.size(), 2u);
  EXPECT_NE(Shown().find("\nFailed to motion correct patient: "), std::string::npos) << Shown();
}
