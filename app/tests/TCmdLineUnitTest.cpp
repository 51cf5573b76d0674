/*
 * Runs the command line unit on small DICOM series and judges it by what fake windows recorded and
 * by the log text. A test writes its input with Series, decides what the fake perfusion module
 * will do, calls Run and then reads the log from the folder above the input. CmdHost hands out a
 * FakeMainForm, whose onPerfusion callback supplies the result windows the unit saves. Settings
 * singletons and the current folder are shared by the whole process, so the CmdLine fixture resets
 * them around each test. Switch parsing and time comparison are tested without the fixture.
 */
#include "app/host/TCmdLineUnit.h"

#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "app/tests/AppTestSupport.h"

#include "modloader/MainFormInterface.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/nImage.h"
#include "stagechain/tests/PipelineFakes.h"
#include "tagkit/tests/TestEnv.h"
#include "utilities/RunFeedback.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A small MR file at slice position z.
void WriteMR(const std::string &path, int z, int instance) {
  DcmFileFormat file;
  DcmDataset *ds = file.getDataset();
  char uid[100];
  ds->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
  // Each file gets its own instance UID, so no two images of a series count as the same object.
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  ds->putAndInsertString(DCM_Modality, "MR");
  // A backslash separates the values of a DICOM element: z = 1 gives 0\0\1, that is x 0, y 0, z 1.
  // Only z differs between files, so it alone tells the slices apart.
  ds->putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(z)).c_str());
  ds->putAndInsertString(DCM_InstanceNumber, std::to_string(instance).c_str());
  ds->putAndInsertUint16(DCM_Rows, 2);
  ds->putAndInsertUint16(DCM_Columns, 2);
  ds->putAndInsertUint16(DCM_BitsAllocated, 16);
  ds->putAndInsertUint16(DCM_BitsStored, 16);
  ds->putAndInsertUint16(DCM_HighBit, 15);
  ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
  ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  const Uint16 pixels[4] = {1, 2, 3, 4};
  // Two rows by two columns of 16 bits make these four values, 8 bytes. Pixel data has the highest
  // tag of the elements here, so it ends the file; the damaged-file test relies on that when it
  // cuts bytes off the end.
  ds->putAndInsertUint16Array(DCM_PixelData, pixels, 4);
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
}

// `n` files in `slices` positions, the position varying fastest.
std::string Series(const std::string &name, int n, int slices) {
  // The extra "/input" level gives every series a parent folder of its own, where the unit puts
  // its log and, without a usable output folder, its results.
  const std::string folder = tagkit_test::NewPath(name) + "/input";
  fs::create_directories(folder);
  for (int i = 0; i < n; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "IM%04d.dcm", i);
    // With n = 40 and slices = 2 the positions run 0, 1, 0, 1 and the instance numbers 1 to 40,
    // which makes 20 files for each position. If n is no multiple of slices, the first positions
    // get one file more.
    WriteMR(folder + "/" + file, i % slices, i + 1);
  }
  return folder;
}

std::string Log(const std::string &input) { return tagkit_test::ReadAll(input + "/../Velmorane_log.txt"); }

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class FakeMainForm : public MainFormInterface {
public:
  QWidget *getComponent() override { return nullptr; }
  void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics, bool noWindow,
                  LoadProgressCallback, void *, bool isDicom) override {
    // Counted before the list is cleared below. A null list gives -1, so 0 can only mean that
    // nothing was loaded or the list was empty.
    loaded = files ? files->Count() : -1;
    layout = {echoes, slices, dynamics};
    windowless = noWindow;
    dicom = isDicom;
    // Standing in for the image window: the files load into its domain.
    if (into && files)
      into->loadImages(files, echoes, slices, dynamics, nullptr, nullptr);
    // The list comes back empty, so a caller that needs the file names or their count after
    // loading must have kept them itself.
    if (files)
      files->Clear();
  }
  void runBolusflow() override {
    ++perfusionRuns;
    // Runs inside the unit's own call, so windows set here exist only from the perfusion run on,
    // as with a real module.
    if (onPerfusion)
      onPerfusion();
  }
  void runKtransmap() override {}
  void runDecayfit(bool) override {}
  void runFieldfix() override {}
  void runLesionseg() override {}
  void runSpinlabel() override {}
  void runDWIModule() override {}
  void closeAll() override {}
  void runMPRReformat() override {}

  int loaded = 0;
  std::vector<int> layout;
  // windowless starts out true and dicom false, the opposite of what the perfusion test expects,
  // so its checks also fail if loadImages is never called.
  bool windowless = true, dicom = false;
  int perfusionRuns = 0;
  std::function<void()> onPerfusion;
  WinDomain *into = nullptr;
};

// A result window of the perfusion module.
class MapDomain : public StubWinDomain {
public:
  explicit MapDomain(std::string name) : name(std::move(name)) {}
  bool isDerivedWin() override { return true; }
  std::string getSeriesDescription() override { return name; }
  void setFileFilterIndex(int index) override { filter = index; }
  void saveStdImages(bool all, std::string fileName) override {
    savedAll = all;
    savedAs = fileName;
    // The name passed in is relative, so the folder that is current at this moment decides where
    // the files would go. It has to be noted now, as the fixture changes the folder back later.
    savedIn = fs::current_path().string();
    if (onSave)
      onSave();
  }
  std::string name, savedAs, savedIn;
  // What the writer says while it saves.
  std::function<void()> onSave;
  int filter = 0;
  bool savedAll = false;
};

// The loaded series, with two dynamic scans 1.5 s apart.
class SeriesDomain : public StubWinDomain {
public:
  SeriesDomain() {
    for (int i = 0; i < 2; ++i) {
      auto *im = new nImage(nullptr, "dyn");
      // Trigger times are in milliseconds: 0 for the first scan and 1500 for the second.
      im->GetImageParameters()->triggerTime = 1500.0f * static_cast<float>(i);
      dyn.Add(im);
    }
  }
  // The list does not free its images by itself; the domain created them and deletes them here.
  ~SeriesDomain() { dyn.deleteItems(); }
  ImageList *getDynScanSortImageArray() override { return &dyn; }
  ImageList dyn;
};

class CmdHost : public FakeHost {
public:
  WinDomainInterface *getActiveDomainIF() override { return active; }
  WinDomainInterface *active = nullptr;
  MainFormInterface *getMainFormIF() override { return &form; }
  WinDomainInterface *getCurrentDomainIF() override { return current; }
  // Counts one more than there are result windows. With three windows the count is 4 and
  // getDomainIF(3) returns null, so a caller that walks up to the count has to cope with a null
  // domain.
  int getNumberOfDomains() override { return static_cast<int>(windows.size()) + 1; }
  WinDomainInterface *getDomainIF(int i) override {
    return i < static_cast<int>(windows.size()) ? windows[static_cast<size_t>(i)] : nullptr;
  }
  FakeMainForm form;
  WinDomainInterface *current = nullptr;
  std::vector<WinDomainInterface *> windows;
};

class CmdLine : public ::testing::Test {
protected:
  void SetUp() override {
    cwd = fs::current_path();
    // Both values sit in singletons and would carry over from an earlier test: a selector from its
    // command line, or error text that makes a later run look failed.
    GeneralSettings::GetInstance()->tempResIdent = 0;
    TBatchAttrib::GetInstance()->sExternalErrors.clear();
    ASSERT_TRUE(dcmDataDict.isDictionaryLoaded());
  }
  // The unit makes the output folder current while it saves, and one test changes the folder
  // itself; later tests must not start from there.
  void TearDown() override { fs::current_path(cwd); }
  bool Run(std::vector<std::string> args) {
    TCmdLineUnit unit(nullptr, std::move(args));
    // Replaces the real window action, which has no window to act on here, by a counter.
    unit.MinimizeMainWindow = [this] { ++minimised; };
    unit.evaluateCmdLine();
    return unit.Succeeded();
  }
  // The perfusion module makes two result windows.
  void TwoMaps() {
    // The window in the middle is a plain stub that is no perfusion result. It must be passed
    // over, so the log speaks of 2 series and not 3.
    host.form.onPerfusion = [this] { host.windows = {&rcbv, &plain, &mtt}; };
  }
  // The two maps, of a series that loads into `loaded` and is the host's
  // current one.
  void MapsOfTheLoadedSeries() {
    TwoMaps();
    setupFileHandlers();
    host.form.into = &loaded;
    host.current = &series;
  }

  fs::path cwd;
  // Holds plain pointers to the windows and domains below and deletes none of them; the fixture
  // owns them all.
  CmdHost host;
  MapDomain rcbv{"rCBV"}, mtt{"MTT"};
  StubWinDomain plain;
  WinDomain loaded;
  SeriesDomain series;
  int minimised = 0;
};

} // namespace

// A switch starts with one dash or a slash and ignores case, so "/T" answers to "t", while "--s"
// is no switch "s". Its value is simply the next argument, even one that starts with a dash:
// "perf" gets "--s". "opath" stands last, so it is present without a value. The leading path
// starts with a slash but does not count as "inipath".
TEST(CmdLineSwitches, SwitchesAndTheirValues) {
  const std::vector<std::string> p = {"/data/inipath", "-ini", "perf.ini", "/T", "3",
                                      "-PERF",         "--s",  "-opath"};
  const struct {
    const char *name;
    bool present;
    const char *value; // null: no value
  } cases[] = {{"ini", true, "perf.ini"},  {"t", true, "3"},         {"perf", true, "--s"},
               {"s", false, nullptr},      {"opath", true, nullptr}, {"ipath", false, nullptr},
               {"inipath", false, nullptr}};
  for (const auto &c : cases) {
    EXPECT_EQ(TCmdLineUnit::FindCmdLineSwitch(p, c.name), c.present) << c.name;
    std::string value = "unchanged";
    EXPECT_EQ(TCmdLineUnit::GetSwitchValue(p, c.name, value), c.value != nullptr) << c.name;
    if (c.value) {
      EXPECT_EQ(value, c.value) << c.name;
    }
  }
}

// Selector 3 compares trigger times: 20 against 10 gives 1, and -1 the other way round. Selector 0
// compares acquisition times: 101500.250 is before 101500.500, so -1. Equal or missing times, and
// the unknown selector 4, give 0, which leaves the two images in no particular order.
TEST(CmdLineSwitches, TimeComparisonFollowsTheSelector) {
  nImage a(nullptr, "a"), b(nullptr, "b"), bare(nullptr, "bare");
  a.GetImageParameters()->triggerTime = 20;
  b.GetImageParameters()->triggerTime = 10;
  a.GetImageParameters()->acquisitionTime = "101500.250";
  b.GetImageParameters()->acquisitionTime = "101500.500";
  a.GetImageParameters()->contentTime = "1";
  b.GetImageParameters()->contentTime = "1";
  const struct {
    int selector;
    nImage *x, *y;
    int result;
  } cases[] = {{3, &a, &b, 1}, {3, &b, &a, -1},   {0, &a, &b, -1}, {1, &a, &b, 0},
               {2, &a, &b, 0}, {0, &a, &bare, 0}, {4, &a, &b, 0}};
  for (const auto &c : cases) {
    GeneralSettings::GetInstance()->tempResIdent = c.selector;
    EXPECT_EQ(TCmdLineUnit::CompareTriggerTime(c.x, c.y), c.result) << c.selector;
  }
  // The tests outside the fixture have no SetUp or TearDown to reset the selector for them.
  GeneralSettings::GetInstance()->tempResIdent = 0;
}

TEST_F(CmdLine, PerfusionRunLoadsSavesAndLogs) {
  const std::string input = Series("perf", 40, 2);
  const std::string output = tagkit_test::NewPath("maps");
  MapsOfTheLoadedSeries();
  EXPECT_TRUE(Run({"-ipath", input, "-perf", "-opath", output, "/t", "3"}));
  EXPECT_EQ(minimised, 1);
  EXPECT_EQ(host.form.loaded, 40);
  // One echo, two slices and 40 / 2 = 20 dynamic scans, worked out from the positions in the files
  // before anything is loaded.
  EXPECT_EQ(host.form.layout, (std::vector<int>{1, 2, 20}));
  EXPECT_FALSE(host.form.windowless);
  EXPECT_TRUE(host.form.dicom);
  EXPECT_EQ(loaded.getImageCount(), 40);
  EXPECT_EQ(loaded.getSliceCount(), 2);
  EXPECT_EQ(loaded.getDynScanCount(), 20);
  FileIOFactory::clearInstance();
  EXPECT_EQ(GeneralSettings::GetInstance()->tempResIdent, 3);
  // Comes from the trigger times in SeriesDomain, not from the files, which carry none: (1500 - 0)
  // ms between the two scans is 1.5 s.
  EXPECT_FLOAT_EQ(GeneralAttrib::GetInstance()->tempRes, 1.5f);
  for (MapDomain *m : {&rcbv, &mtt}) {
    EXPECT_EQ(m->savedAs, m->name + "/Image");
    EXPECT_TRUE(m->savedAll);
    EXPECT_EQ(m->filter, 6);
    EXPECT_TRUE(fs::is_directory(output + "/" + m->name));
    // The current folder is reported with links resolved, so the expected path must be resolved
    // too before they can be compared.
    EXPECT_EQ(fs::path(m->savedIn), fs::canonical(output));
  }
  EXPECT_FALSE(TBatchAttrib::GetInstance()->bRunning);

  const std::string log = Log(input);
  std::vector<std::string> lines;
  // Splits at "\r\n" only. Some entries hold a bare "\n" inside, such as the dashes under the
  // start line, and these stay part of one line. Text after the last "\r\n" is dropped.
  for (size_t at = 0, next; (next = log.find("\r\n", at)) != std::string::npos; at = next + 2)
    lines.push_back(log.substr(at, next - at));
  ASSERT_GE(lines.size(), 8u);
  // rfind with position 0 tests for a prefix; the time that follows differs from run to run.
  EXPECT_EQ(lines.back().rfind("Velmorane perfusion analysis completed at: ", 0), 0u) << log;
  EXPECT_EQ(lines[0].rfind("Velmorane perfusion analysis started at:", 0), 0u);
  EXPECT_TRUE(Has(lines[0], "\n" + std::string(60, '-')));
  EXPECT_TRUE(
      Has(log, "Temporal resolution read from dcm tag: Trigger time (18,1060)\nTemp res set to: 1.5\n"));
  EXPECT_TRUE(Has(log, "\r\nReading input data from directory " + input + "\r\n"));
  EXPECT_TRUE(Has(log, "\r\nSaving perfusion series: rCBV to directory: " + output + "//rCBV\r\n"));
  EXPECT_TRUE(Has(log, "\r\nSuccessfully generated 2 perfusion series.\r\n" + std::string(60, '-') + "\r\n"));
  EXPECT_FALSE(Has(log, "error messages"));
}

TEST_F(CmdLine, UnevenSeriesIsRefusedBeforeLoading) {
  // 41 files over two positions leave 21 at the first and 20 at the second, so there is no whole
  // number of dynamic scans.
  const std::string input = Series("uneven", 41, 2);
  TwoMaps();
  EXPECT_FALSE(Run({"-perf", "-ipath", input}));
  EXPECT_EQ(host.form.loaded, 0);
  EXPECT_EQ(host.form.perfusionRuns, 0);
  const std::string log = Log(input);
  EXPECT_TRUE(
      Has(log, "\r\nCannot determine number of slices / dynamic scans in image series:" + input + "\r\n"));
  // No module ran, so the error text between the heading and the failure line is blank.
  EXPECT_TRUE(Has(log, "\r\nPerfusion Module returned following error messages:\n\r\n\r\n \r\n"
                       "Failed to generate perfusion series\r\n"));
  EXPECT_TRUE(Has(log, "Velmorane perfusion analysis terminated at: "));
}

TEST_F(CmdLine, ASeriesWithADamagedFileIsNotAnalysedAndTheLogSaysWhy) {
  const std::string input = Series("damaged", 40, 2);
  // Takes off 4 of the 8 pixel bytes. The header stays readable, so the series still counts as 40
  // files in two slices and loading starts; only reading the pixels of this one file fails, which
  // leaves 39 images.
  fs::resize_file(input + "/IM0007.dcm", fs::file_size(input + "/IM0007.dcm") - 4);
  MapsOfTheLoadedSeries();
  // As the program installs it for the unattended run.
  const BatchMessageScope errors(&TBatchAttrib::AppendExternalError);
  EXPECT_FALSE(Run({"-ipath", input, "-perf"}));
  FileIOFactory::clearInstance();
  EXPECT_EQ(loaded.getImageCount(), 39);
  EXPECT_EQ(host.form.perfusionRuns, 0);
  const std::string log = Log(input);
  EXPECT_TRUE(Has(log, "\r\nCorrupted or invalid image files encountered in directory: " + input + "\r\n"))
      << log;
  EXPECT_TRUE(Has(log,
                  "Perfusion Module returned following error messages:\n\n1 file could not be loaded and "
                  "was skipped.\nIM0007.dcm: "))
      << log;
  EXPECT_TRUE(Has(log, "Failed to generate perfusion series"));
}

TEST_F(CmdLine, AWritersQuestionOrNoteIsLoggedAndOnlyItsErrorFailsTheSave) {
  const std::string input = Series("notes", 40, 2);
  const std::string output = tagkit_test::NewPath("noted-maps");
  const std::string question = "Pixels have been modified. Save modified dicom images as new series?";
  rcbv.onSave = [&] { RunFeedback::Ask(itWarning, dtYesNo, question); };
  // An error told during the save fails that one series. The run as a whole still succeeds,
  // because rCBV was saved.
  mtt.onSave = [] { RunFeedback::Tell(itError, "Save failed"); };
  MapsOfTheLoadedSeries();
  const BatchMessageScope errors(&TBatchAttrib::AppendExternalError);
  EXPECT_TRUE(Run({"-ipath", input, "-perf", "-opath", output}));
  FileIOFactory::clearInstance();
  const std::string log = Log(input);
  // With nobody there to answer, the question goes into the log together with the answer it was
  // given, Yes, and the series still counts as saved.
  EXPECT_TRUE(Has(log, "\r\nSaving perfusion series: rCBV to directory: " + output + "//rCBV\r\n" + question +
                           " Yes\r\n"))
      << log;
  EXPECT_TRUE(Has(log, "\r\nFailed to save perfusion series: MTT\nSave failed\r\n")) << log;
  EXPECT_TRUE(Has(log, "\r\nSuccessfully generated 1 perfusion series.\r\n")) << log;
}

TEST_F(CmdLine, FailuresAndTheirLogs) {
  // Two DICOM files and a text file are too few.
  const std::string few = Series("few", 2, 1);
  tagkit_test::WriteAll(few + "/notes.txt", "not an image");
  EXPECT_FALSE(Run({"-ipath", few, "-perf"}));
  EXPECT_TRUE(Has(Log(few), "No (or too few) valid images found in specified input directory: " + few +
                                "\nAnalysis aborted\r\n"));

  // A missing folder: the log goes beside the current folder.
  const std::string scratch = tagkit_test::NewPath("missing");
  fs::create_directories(scratch + "/here");
  // Without an input folder there is no parent to take, so the log lands one level above the
  // current folder, which is scratch.
  fs::current_path(scratch + "/here");
  EXPECT_FALSE(Run({"-ipath", scratch + "/nothing", "-perf"}));
  EXPECT_TRUE(Has(tagkit_test::ReadAll(scratch + "/Velmorane_log.txt"),
                  "Specified input directory: " + scratch + "/nothing does not exist.\r\n"));

  // The module reports errors: nothing is saved.
  const std::string input = Series("moderr", 6, 3);
  host.form.onPerfusion = [this] {
    host.windows = {&rcbv};
    // Set while the module runs, since SetUp has cleared it before. The window exists by then, yet
    // the error text alone keeps it from being saved.
    TBatchAttrib::GetInstance()->sExternalErrors = "\nNo dynamic data detected.";
  };
  EXPECT_FALSE(Run({"-ipath", input, "-perf", "-t", "4"}));
  EXPECT_TRUE(rcbv.savedAs.empty());
  const std::string log = Log(input);
  EXPECT_TRUE(Has(log, "\r\nInvalid value specification for temp res tag (should be [0..3])\r\n"));
  // The value 4 is refused and the selector keeps its earlier value; the run itself goes on.
  EXPECT_EQ(GeneralSettings::GetInstance()->tempResIdent, 0);
  EXPECT_TRUE(
      Has(log, "Perfusion Module returned following error messages:\n\nNo dynamic data detected.\r\n"));
}

TEST_F(CmdLine, RunThatSavesNothingFailsAndOddFoldersAreHandled) {
  const std::string input = Series("nothing", 6, 3);
  // No onPerfusion is set, so the module runs but makes no window, and a run without any saved
  // series counts as failed.
  EXPECT_FALSE(Run({"-ipath", input, "-perf"}));
  const std::string log = Log(input);
  EXPECT_TRUE(Has(log, "\r\nFailed to generate perfusion series\r\n"));
  EXPECT_TRUE(Has(log, "Velmorane perfusion analysis terminated at: "));

  // An output folder that cannot be made: the input's parent is used and
  // the log says so; a description naming another folder stays inside.
  const std::string blocked = tagkit_test::NewPath("blocked");
  // A plain file cannot hold a folder, so creating blocked/out is bound to fail.
  tagkit_test::WriteAll(blocked, "a file where the folder should be");
  MapDomain escape("../../outside");
  host.form.onPerfusion = [&] { host.windows = {&escape}; };
  EXPECT_TRUE(Run({"-ipath", input, "-perf", "-opath", blocked + "/out"}));
  const std::string parent = fs::canonical(input + "/..").string();
  EXPECT_TRUE(Has(Log(input), "Failed to create output directory: " + blocked +
                                  "/out\nUsing output directory: " + parent + "\r\n"));
  // Each slash in the description becomes an underscore, so "../../outside" turns into the single
  // folder name ".._.._outside" and cannot climb out of the output folder.
  EXPECT_EQ(escape.savedAs, ".._.._outside/Image");
  EXPECT_TRUE(fs::is_directory(parent + "/.._.._outside"));
}

TEST_F(CmdLine, WithoutPerfTheSeriesOnlyOpens) {
  const std::string input = Series("open", 4, 2);
  TwoMaps();
  // Succeeded stays false here although the files load, since it reports a finished analysis and
  // not an opened series.
  EXPECT_FALSE(Run({"/IPATH", input}));
  EXPECT_EQ(minimised, 0);
  EXPECT_EQ(host.form.loaded, 4);
  EXPECT_EQ(host.form.layout, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(host.form.perfusionRuns, 0);
  EXPECT_FALSE(fs::exists(input + "/../Velmorane_log.txt"));
  // Nothing at all without -ipath.
  Run({"-perf"});
  EXPECT_EQ(host.form.loaded, 4);
}

TEST_F(CmdLine, SortingOrdersByTimeThenEachDynamicByInstance) {
  // Two slices by two dynamic scans, handed over out of order.
  const struct {
    int instance;
    float trigger;
    const char *position;
  } images[] = {{4, 1000, "0\\0\\1"}, {1, 0, "0\\0\\0"}, {3, 1000, "0\\0\\0"}, {2, 0, "0\\0\\1"}};
  WinDomain d;
  FillSeries(d, 4, [&](int i) {
    return NewImage(4, 4, [&](nImage &, ImagePar &p) {
      p.instanceNumber = images[i].instance;
      p.triggerTime = images[i].trigger;
      p.imagePositionText = images[i].position;
      p.modality = MOD_MR;
    });
  });
  d.imageSeries.sliceCount = 2;
  d.imageSeries.dynScanCount = 2;
  d.imageSeries.setupScrollParameters(&d);
  ASSERT_TRUE(d.imageSeries.allImageArray);
  // The unit is not given the domain; it reaches it through the host as the active one.
  host.active = &d;
  GeneralSettings::GetInstance()->tempResIdent = 3;
  TCmdLineUnit(nullptr, {}).sortImageArray();
  std::vector<int> order, dynamicNo;
  for (int i = 0; i < 4; ++i) {
    nImage *im = d.imageSeries.allImageArray->getItem(i);
    order.push_back(im->GetImageParameters()->instanceNumber);
    dynamicNo.push_back(im->dynamicNo);
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  // Dynamic numbers start at 1, and each covers sliceCount = 2 images in a row. The step of 1000
  // ms between them gives the resolution of 1.0 s checked below.
  EXPECT_EQ(dynamicNo, (std::vector<int>{1, 1, 2, 2}));
  EXPECT_FLOAT_EQ(GeneralAttrib::GetInstance()->tempRes, 1.0f);
}
