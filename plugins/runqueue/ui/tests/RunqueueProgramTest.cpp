// The batch module inside the real program: its main window loads the
// modules of the build's plug-in folder, the plug-in opens its window from
// the program, and the runner loads, saves and converts case folders
// written here through the program's own image windows and writers.

#include "app/domain/WinDomainContainer.h"
#include "app/host/TPluginManagerModule.h"
#include "app/ui/TMainForm.h"
#include "io/DicomSaveInfo.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "plugins/bolusflow/tests/PerfusionTestSupport.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/ui/TBatchPerfusionTab.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/ui/TMessageBoxes.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

using namespace batch_test;

namespace {

// A NIfTI-1 file's dimensions and its voxels (16-bit or float samples).
struct Nifti {
  // dim[0] holds the number of dimensions in use and dim[1] to dim[4] the x, y, z and t sizes, as
  // in the NIfTI-1 header.
  short dim[8] = {};
  std::vector<float> voxels;
  float at(int x, int y, int z, int t) const {
    // x runs fastest, then y, z and t. In a 64 x 64 x 4 x 10 file, at(1, 2, 3, 5) reads index ((5
    // * 4 + 3) * 64 + 2) * 64 + 1 = 94337. Casting t first keeps the whole product in size_t.
    return voxels[((size_t(t) * dim[3] + z) * dim[2] + y) * dim[1] + x];
  }
};

// Picks the fields it needs out of the raw header at their NIfTI-1 byte offsets, in the machine's
// own byte order. The voxels come back as stored, without slope and intercept, so a caller that
// needs real values applies NiftiScaling itself.
Nifti ReadNifti(const std::string &path) {
  Nifti n;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> header(352);
  in.read(header.data(), 352);
  std::memcpy(n.dim, header.data() + 40, sizeof n.dim);
  short datatype = 0;
  std::memcpy(&datatype, header.data() + 70, 2);
  float offset = 0;
  std::memcpy(&offset, header.data() + 108, 4);
  size_t count = 1;
  // Multiplies only the dimensions in use: 64 x 64 x 4 x 10 gives 163840 voxels.
  for (int d = 1; d <= n.dim[0]; ++d)
    count *= size_t(n.dim[d]);
  in.seekg(std::streamoff(offset));
  // Type code 16 is 32-bit float, which can be read straight into the voxel vector; code 4 is a
  // signed 16-bit integer, which has to be widened.
  if (datatype == 16) {
    n.voxels.resize(count);
    in.read(reinterpret_cast<char *>(n.voxels.data()), std::streamsize(count * 4));
  } else {
    // Another type code fails the test here but does not end the function, so the samples are
    // still read as 16-bit values.
    EXPECT_EQ(datatype, 4);
    std::vector<int16_t> samples(count);
    in.read(reinterpret_cast<char *>(samples.data()), std::streamsize(count * 2));
    n.voxels.assign(samples.begin(), samples.end());
  }
  return n;
}

// Returns the first value of a tag as text. A file that does not load gives a marker instead of an
// empty string, so a failed comparison shows which of the two happened.
std::string DicomText(const std::string &path, const DcmTagKey &key) {
  DcmFileFormat file;
  if (!file.loadFile(path.c_str()).good())
    return "<unreadable>";
  OFString value;
  file.getDataset()->findAndGetOFString(key, value);
  return value.c_str();
}

// Starts a main window with its modules for each test and takes it down again. Message boxes end
// up in boxes and the run's messages in messages, so a test can compare both without a user. Tests
// write their cases below base, run them through Convert or the window's own buttons, then look at
// the files and the two lists.
class RunqueueProgram : public ::testing::Test {
protected:
  void SetUp() override {
    // Has to be set before the main window is built and definePlugins runs, so that the modules
    // come from the build's folder.
    setenv("VELM_PLUGIN_DIR", VELM_PLUGIN_BUILD_DIR, 1);
    // Both settings objects are shared by the whole process and the tests change them, so full
    // copies are kept for TearDown to write back.
    saved = *TBatchAttrib::GetInstance();
    savedGeneral = *GeneralSettings::GetInstance();
    // The hook records the text and answers true at once. It captures this fixture, so it must not
    // outlive it; TearDown clears it.
    TMessageBoxes::TestHook() = [this](TMessageBoxes::Kind, const QString &text) {
      boxes.push_back(text.toStdString());
      return true;
    };
    form = std::make_unique<TMainForm>();
    // One 4D file per case; the program's default writes one file per dynamic.
    // Set once the main window has read the settings file an earlier case's
    // window may have left.
    GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
    form->definePlugins();
    previousSink = setMessageSink(&messages);
    host = TPluginManagerModule::peekInstance();
    // Stays null when there is no host or the module did not load, which is why the tests begin by
    // asserting that plugin is not null.
    plugin = dynamic_cast<BatchPluginInstance *>(host ? host->getPlugin("Runqueue") : nullptr);
    base = ScratchFolder();
  }
  // The order matters. The batch window is a child of the main window, so it is deleted first;
  // once the form was gone, the pointer would dangle. The box hook stays until the form is
  // destroyed, to catch boxes raised while closing. The settings come last, so nothing the form
  // does on its way out can alter the restored values.
  void TearDown() override {
    if (window)
      delete window;
    setMessageSink(previousSink);
    form.reset();
    TMessageBoxes::TestHook() = nullptr;
    unsetenv("VELM_PLUGIN_DIR");
    *TBatchAttrib::GetInstance() = saved;
    *GeneralSettings::GetInstance() = savedGeneral;
  }
  // Opens the window through the plug-in's action, as the program does, and keeps the pointer both
  // for Convert to reuse and for TearDown to delete. The result is null if the plug-in's window is
  // of another type.
  TBatchSettingsForm *OpenWindow() {
    EXPECT_TRUE(plugin->performAction(0));
    window = dynamic_cast<TBatchSettingsForm *>(plugin->getSettingsWindow());
    return window;
  }
  // processEvents alone does not carry out deleteLater requests made at this loop level, so these
  // are sent explicitly. Three rounds let events posted by one deletion be handled too.
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Five case folders base/caseN/dicom of 4 slices x 10 dynamics, 64 x 64.
  void WriteCases(int count = 5) {
    for (int c = 1; c <= count; ++c)
      WriteSeries(base + "/case" + std::to_string(c) + "/dicom", 4, 10, 64, 64);
  }
  // Searches the Image conversion tab's cases and presses "Process".
  void Convert(const std::string &input, int ipType, int opType, const std::string &output,
               const std::string &name) {
    // A window opened earlier in the test is used again, so fields set on it beforehand, such as
    // the patient name, still apply to this run.
    TBatchSettingsForm *w = window ? window : OpenWindow();
    w->setActiveTab("Image conversion");
    w->BaseDirEdit->setText(QString::fromStdString(base));
    w->IncludeSubdirCheckBox->setChecked(true);
    w->ImgConvIPSubDirEdit->setText(QString::fromStdString(input));
    // In both type lists index 0 is DICOM and 1 is NIfTI: the tests pass (0, 1) to write .nii
    // files and (1, 0) to go back to DICOM.
    w->ImgConvIPTypeCombo->setCurrentIndex(ipType);
    w->ImgConvOPImgTypeCombo->setCurrentIndex(opType);
    w->ImgConvOPSubDirEdit->setText(QString::fromStdString(output));
    w->ImgConvFilePrefixEdit->setText(QString::fromStdString(name));
    // The search fills the list of folders that the run works through, so it has to follow the
    // field edits and precede the OK click.
    w->SearchForCBVfilesButtonClick();
    w->OKBtnClick();
    Settle();
  }
  std::string Case(int c, const std::string &rest) const { return base + "/case" + std::to_string(c) + rest; }

  TBatchAttrib saved;
  GeneralSettings savedGeneral;
  Messages messages;
  MessageSink *previousSink = nullptr;
  std::vector<std::string> boxes;
  std::unique_ptr<TMainForm> form;
  // Points to the module manager, which the fixture does not own; it is looked up only after
  // definePlugins.
  VLMHostInterface *host = nullptr;
  BatchPluginInstance *plugin = nullptr;
  // Set by OpenWindow and deleted in TearDown; null in tests that never open the window.
  TBatchSettingsForm *window = nullptr;
  std::string base;
};

TEST_F(RunqueueProgram, ThePluginOpensItsWindowFromTheProgramOnlyWithoutAnActiveImageWindow) {
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->getVersion(), VELM_PROJECT_VERSION);
  EXPECT_EQ(plugin->getPackageName(), "libRunqueueModule.so");
  EXPECT_TRUE(plugin->isActionEnabled(0));
  TBatchSettingsForm *w = OpenWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->parentWidget(), form.get());
  EXPECT_TRUE(w->isVisible());

  WriteSeries(base + "/one", 1, 2);
  plat::TStringList files;
  files.Add(base + "/one/img#1.dcm");
  // Opening a single image is enough to give the program an active image window, and that alone
  // must disable the plug-in's action until closeAll.
  form->loadImages(&files, 1, 1, 1, false, nullptr, nullptr, true);
  Settle();
  EXPECT_FALSE(plugin->isActionEnabled(0));
  form->closeAll();
  Settle();
  EXPECT_TRUE(plugin->isActionEnabled(0));
}

TEST_F(RunqueueProgram, LoadSeriesSortsSlicesAndDynamicsOrRefusesAnIncompleteSeries) {
  ASSERT_NE(plugin, nullptr);
  OpenWindow();
  WriteSeries(base + "/full", 20, 40);
  TBatchUnit unit(plugin, host);
  int perPosition = 0;
  std::string message;
  WinDomainInterface *domain = unit.LoadSeries(base + "/full", ".dcm", FileType::Dicom, perPosition, message);
  ASSERT_NE(domain, nullptr) << message;
  EXPECT_EQ(message, "");
  // 20 slices with 40 dynamics make 800 images; perPosition returns the number of images at one
  // slice position, here the 40 dynamics.
  EXPECT_EQ(perPosition, 40);
  EXPECT_EQ(domain->getImageCount(), 800);
  EXPECT_EQ(domain->getSliceCount(), 20);
  EXPECT_EQ(domain->getDynScanCount(), 40);
  // Closes the loaded series first, so that the later check for no active window says something
  // about the refused load.
  form->closeAll();
  Settle();

  // The 799 images left cannot be shared out evenly over 20 slices, so the load is refused with a
  // message and leaves no image window behind.
  fs::remove(base + "/full/img#800.dcm");
  EXPECT_EQ(unit.LoadSeries(base + "/full", ".dcm", FileType::Dicom, perPosition, message), nullptr);
  EXPECT_EQ(message,
            "\nCannot determine number of slices / dynamic scans in image series: " + base + "/full");
  EXPECT_EQ(host->getActiveDomainIF(), nullptr);
  // This folder was never created. The message names the format that was asked for, not the
  // extension passed along with it.
  EXPECT_EQ(unit.LoadSeries(base + "/none", ".dcm", FileType::Nifti, perPosition, message), nullptr);
  EXPECT_EQ(message, "\nNo NIFTI images found in directory: " + base + "/none");
}

TEST_F(RunqueueProgram, SaveSeriesNamesTheFileAfterTheFirstImageWithThePrefix) {
  ASSERT_NE(plugin, nullptr);
  fs::create_directories(base + "/in");
  Slice s;
  WriteSlice(base + "/in/img#001.dcm", s);
  TBatchUnit unit(plugin, host);
  int perPosition = 0;
  std::string message;
  WinDomainInterface *domain = unit.LoadSeries(base + "/in", ".dcm", FileType::Dicom, perPosition, message);
  ASSERT_NE(domain, nullptr) << message;
  // SaveSeries takes the prefix from the shared settings, not from an argument. The number part of
  // img#001 is dropped, which gives coreg_img.nii.
  TBatchAttrib::GetInstance()->sCoregFilePrefix = "coreg_";
  EXPECT_EQ(unit.SaveSeries(base + "/out", domain, FileType::Nifti), "");
  EXPECT_TRUE(fs::exists(base + "/out/coreg_img.nii"));

  // Folders relative to the series folder, with either separator.
  const struct {
    // The folder as a user would type it, and where the file must land below base. From base/in,
    // "..\a\b" leads to base/a/b, which SaveSeries has to create.
    const char *folder, *lands;
  } rows[] = {{".\\here", "/in/here"}, {"..\\up", "/up"}, {"./slash", "/in/slash"}, {"..\\a\\b", "/a/b"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.folder);
    // On Linux a backslash is an ordinary character in a file name. With the series folder as
    // working directory, a folder name taken literally would show up in base/in, where the last
    // loop looks for it.
    fs::current_path(base + "/in");
    EXPECT_EQ(unit.SaveSeries(r.folder, domain, FileType::Nifti), "");
    EXPECT_TRUE(fs::exists(base + r.lands + "/coreg_img.nii"));
  }
  for (const std::string &name : FileNames(base + "/in"))
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
}

TEST_F(RunqueueProgram, ConvertsEveryCompleteCaseToNiftiAndNamesTheIncompleteOne) {
  ASSERT_NE(plugin, nullptr);
  WriteCases();
  // Leaves 39 images for 4 slices, so case 3 is incomplete while its neighbours stay whole.
  fs::remove(Case(3, "/dicom/img#17.dcm"));
  Convert("dicom", 0, 1, "..\\nii", "conv");
  for (int c : {1, 2, 4, 5}) {
    const std::string out = Case(c, "/nii/conv.nii");
    ASSERT_TRUE(fs::exists(out)) << out;
    const Nifti n = ReadNifti(out);
    EXPECT_EQ(n.dim[1], 64);
    EXPECT_EQ(n.dim[2], 64);
    EXPECT_EQ(n.dim[3], 4);
    EXPECT_EQ(n.dim[4], 10);
    // Each slice and dynamic carries its own base value, whatever the in-plane orientation.
    for (int z = 0; z < 4; ++z)
      for (int t = 0; t < 10; ++t) {
        // The start values lie outside the range of the data, so the first voxel replaces both.
        float lowest = 1e9f, highest = -1e9f;
        for (int y = 0; y < 64; ++y)
          for (int x = 0; x < 64; ++x) {
            lowest = std::min(lowest, n.at(x, y, z, t));
            highest = std::max(highest, n.at(x, y, z, t));
          }
        // The pixels of an image span 4095 above its base value. Slice 2, dynamic 3 must run from
        // 203 to 4298, so a swapped slice or dynamic shows up here.
        EXPECT_FLOAT_EQ(lowest, float(100 * z + t)) << c << " " << z << " " << t;
        EXPECT_FLOAT_EQ(highest, float(100 * z + t + 4095));
      }
  }
  // Not even the output folder may appear for the refused case.
  EXPECT_FALSE(fs::exists(Case(3, "/nii")));
  EXPECT_EQ(messages.shown,
            (std::vector<std::string>{"\nCannot determine number of slices / dynamic scans for series: " +
                                      Case(3, "/dicom")}));
  EXPECT_FALSE(TBatchAttrib::GetInstance()->bRunning);
  EXPECT_EQ(host->getActiveDomainIF(), nullptr);

  // Back to DICOM with running numbers: case 3 is now the third case of the four.
  fs::remove_all(Case(3, ""));
  // Drops the first run's message, so the size check below counts the second run alone.
  messages.shown.clear();
  window->ImConvPNameEdit->setText("Anon");
  window->ImConvPIDEdit->setText("P");
  window->ImConvAccNoEdit->setText("A");
  Convert("nii", 1, 0, "../dcm", "out");
  std::vector<std::string> written;
  // The order of a directory listing is unspecified and the patient tags are expected in any of
  // the files, so the first one found will do.
  for (const auto &entry : fs::directory_iterator(Case(4, "/dcm")))
    written.push_back(entry.path().string());
  ASSERT_FALSE(written.empty());
  // Cases 1, 2, 4 and 5 remain, so case 4 is third in the run and gets number 3: after the name,
  // but before the patient ID and the accession number.
  EXPECT_EQ(DicomText(written[0], DCM_PatientName), "Anon_3");
  EXPECT_EQ(DicomText(written[0], DCM_PatientID), "3_P");
  EXPECT_EQ(DicomText(written[0], DCM_AccessionNumber), "3_A");
  EXPECT_EQ(DicomText(written[0], DCM_SeriesNumber), "1");
  // Four cases were converted, yet the notice about lost geometry must appear only once.
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(
      messages.shown[0],
      "\nImages saved as Dicom secondary capture\nImage geometry information not available in saved data."
      "\nData contains 4D series. Multi-dimentional information was lost during conversion to Dicom "
      "secondary capture");
  EXPECT_EQ(TBatchAttrib::GetInstance()->pDicomAttr, nullptr);
}

TEST_F(RunqueueProgram, ACaseWithCutPixelDataDoesNotStopTheRun) {
  ASSERT_NE(plugin, nullptr);
  WriteCases();
  const std::string cut = Case(3, "/dicom/img#5.dcm");
  // Cutting 3000 bytes off the end leaves the header whole and shortens the pixel data, which
  // takes at least 8192 bytes for 64 x 64 samples of this range.
  Truncate(cut, fs::file_size(cut) - 3000);
  Convert("dicom", 0, 1, "../nii", "conv");
  for (int c : {1, 2, 4, 5})
    EXPECT_TRUE(fs::exists(Case(c, "/nii/conv.nii"))) << c;
  EXPECT_FALSE(fs::exists(Case(3, "/nii/conv.nii")));
  EXPECT_FALSE(TBatchAttrib::GetInstance()->bRunning);
  // The case is named with the file and the reader's reason, once, at the end.
  ASSERT_EQ(messages.shown.size(), 1u);
  // Searching backwards from position 0 tests for a prefix: the result is 0 on a match and npos
  // otherwise. The reader's reason after the file name is left open.
  EXPECT_EQ(messages.shown[0].rfind(
                "\nCorrupted or invalid image files encountered in directory: " + Case(3, "/dicom") +
                    "\n1 file could not be loaded and was skipped.\nimg#5.dcm: ",
                0),
            0u)
      << messages.shown[0];
}

TEST_F(RunqueueProgram, WhatTheNiftiWriterWouldShowGoesIntoTheRunsMessages) {
  ASSERT_NE(plugin, nullptr);
  // Slices of two sizes: the NIfTI writer saves nothing and says why.
  WriteSeries(Case(1, "/dicom"), 2, 1, 64, 64);
  // A third slice of 32 x 32 joins two of 64 x 64. The series still loads, so the refusal comes
  // from the writer.
  Slice small;
  small.rows = small.columns = 32;
  small.z = 2;
  small.instance = 3;
  WriteSlice(Case(1, "/dicom/img#3.dcm"), small);
  Convert("dicom", 0, 1, "../nii", "conv");
  EXPECT_FALSE(fs::exists(Case(1, "/nii/conv.nii")));
  EXPECT_EQ(messages.shown,
            std::vector<std::string>{"\nIt seems like not all the images you want to save have "
                                     "the same dimension. Make sure all images you want to save "
                                     "in a series have the same dimension."});
}

TEST_F(RunqueueProgram, EscapeDuringACaseStopsAfterItOtherKeysDoNothing) {
  ASSERT_NE(plugin, nullptr);
  WriteCases();
  OpenWindow();
  // The pump in place is kept so the wrapper can call it and the test can put it back.
  RunFeedback::EventPump pump = RunFeedback::eventPump();
  int key = Qt::Key_A;
  bool posted = false;
  // The wrapper refers to local variables, so it must be gone before the test returns. Since key
  // and posted are captured by reference, the second run reuses it with Escape.
  RunFeedback::eventPump() = [&](PendingEvents which) {
    BatchStatusLabel *status = plugin->getStatusLabel();
    // Fires once per run, as soon as the status line shows case 2. The label may not exist yet
    // when events are pumped early.
    if (!posted && status && status->caption() == "Processing case # 2 of 5") {
      posted = true;
      // postEvent takes ownership of the event, so each press needs its own object. Posting before
      // the real pump is called lets that same call deliver them.
      QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
      QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    }
    if (pump)
      pump(which);
  };
  Convert("dicom", 0, 1, "../nii", "conv");
  EXPECT_TRUE(posted);
  for (int c = 1; c <= 5; ++c)
    EXPECT_TRUE(fs::exists(Case(c, "/nii/conv.nii"))) << c;

  // Removes the first run's files; otherwise the checks after the second run would find them and
  // prove nothing.
  for (int c = 1; c <= 5; ++c)
    fs::remove_all(Case(c, "/nii"));
  key = Qt::Key_Escape;
  posted = false;
  Convert("dicom", 0, 1, "../nii", "conv");
  // Put back before the checks, directly after the last run that needs it.
  RunFeedback::eventPump() = pump;
  EXPECT_TRUE(posted);
  // Escape lets the case in progress finish: cases 1 and 2 are written, 3 to 5 are not.
  for (int c = 1; c <= 5; ++c)
    EXPECT_EQ(fs::exists(Case(c, "/nii/conv.nii")), c <= 2) << c;
}

// The slope and intercept a NIfTI file scales its samples with (none: 1, 0).
std::pair<float, float> NiftiScaling(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> header(352);
  in.read(header.data(), 352);
  float slope = 0, intercept = 0;
  std::memcpy(&slope, header.data() + 112, 4);
  std::memcpy(&intercept, header.data() + 116, 4);
  // A stored slope of 0 means no scaling in NIfTI-1; multiplying by it would turn each sample into
  // the intercept.
  return {slope == 0 ? 1.0f : slope, intercept};
}

TEST_F(RunqueueProgram, ThePerfusionModuleAnalysesThePhantomInEachCaseFolder) {
  ASSERT_NE(plugin, nullptr);
  ASSERT_NE(host->getPlugin("Bolusflow"), nullptr);
  const RunFeedback::BatchMessageSink previousBatchSink = RunFeedback::batchMessageSink();
  // Two case folders of the noise-free phantom, each with the AIF file beside its series, and a
  // third with only its first four dynamics, too few for the module.
  for (int c = 1; c <= 3; ++c) {
    // Noise 0 and a fixed seed give the same phantom for each case, so both analysed cases can be
    // held against one table of flows.
    auto phantom = bolusflow_test::MakePhantom(bolusflow_test::StandardRegions(), 0, 20261227u);
    fs::create_directories(Case(c, "/Perf"));
    for (size_t k = 0; k < (c == 3 ? 4 : phantom->images.size()); ++k) {
      const nImage &image = *phantom->images[k];
      Slice s;
      s.rows = phantom->height;
      s.columns = phantom->width;
      s.instance = int(k) + 1;
      s.pixels.assign(image.pixels.get(), image.pixels.get() + image.pixelCount);
      WriteSlice(Case(c, "/Perf/img#" + std::to_string(k + 1) + ".dcm"), s);
    }
    std::ofstream aif(Case(c, "/AIF.txt"));
    for (float v : phantom->aifSamples)
      aif << v << ";";
    aif << "\r\n";
    // The analysis settings are shared by the process, so setting them once from one of the equal
    // phantoms serves the whole run. ResetSettings at the end undoes this.
    if (c == 2)
      bolusflow_test::PhantomSettings(*phantom, false);
  }
  TBatchSettingsForm *w = OpenWindow();
  w->setActiveTab("Perfusion analysis");
  TBatchPerfusionTab *tab = w->perfusionTab();
  // Called before the fields are filled in, so that it cannot overwrite the values the test
  // enters.
  tab->initPerfOptions();
  w->BaseDirEdit->setText(QString::fromStdString(base));
  w->IncludeSubdirCheckBox->setChecked(true);
  tab->PerfDirNameEdit->setText("Perf");
  tab->AIFFromFileButton->click();
  tab->PerfUseDcmCheckBox->setChecked(false);
  w->SearchForCBVfilesButtonClick();
  ASSERT_EQ(w->getDirList()->Count(), 3);
  w->OKBtnClick();
  Settle();
  // The refused case saves nothing, not even the maps of the case before it.
  for (const auto &entry : fs::directory_iterator(Case(3, "")))
    EXPECT_NE(entry.path().filename().string().rfind("prefix_", 0), 0u) << entry.path();
  ASSERT_FALSE(messages.shown.empty());
  // Searches inside the last message rather than comparing all of it, so other text may stand
  // around the part that names case 3.
  EXPECT_NE(messages.shown.back().find("External errors for series in directory: " + Case(3, "/Perf/") +
                                       "\n\nToo few dynamic timepoints for perfusion analysis"),
            std::string::npos)
      << messages.shown.back();
  for (int c = 1; c <= 2; ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    const std::string map = Case(c, "/prefix_rBF map.nii");
    ASSERT_TRUE(fs::exists(map)) << (boxes.empty() ? "" : boxes.back())
                                 << (messages.shown.empty() ? "" : messages.shown.back());
    EXPECT_TRUE(fs::exists(Case(c, "/prefix_rBV map.nii")));
    const Nifti n = ReadNifti(map);
    const auto [slope, intercept] = NiftiScaling(map);
    // The standard deconvolution's flows of the phantom's six regions, as its own test holds them.
    const std::pair<const char *, float> flows[] = {{"A", 33.7290f},   {"B", 16.8615f},   {"C", 31.3501f},
                                                    {"A-2", 66.0556f}, {"A+2", 31.9565f}, {"A+4", 31.8295f}};
    // The map is saved square, the phantom's 60 rows in its middle.
    const int top = (n.dim[2] - 60) / 2;
    // The regions lie below one another, 10 rows each, in the order of the table. For a map of 64
    // rows top is 2, so the first region covers rows 2 to 11 and the sixth rows 52 to 61.
    int region = 0;
    for (const auto &[name, flow] : flows) {
      double sum = 0;
      int count = 0;
      for (int y = top + region * 10; y < top + region * 10 + 10; ++y)
        for (int x = 0; x < n.dim[1]; ++x, ++count)
          sum += n.at(x, y, 0, 0) * slope + intercept;
      // Allows 2 percent of the expected flow, about 0.67 for the first region.
      EXPECT_NEAR(sum / count, flow, 0.02 * flow) << name;
      ++region;
    }
  }
  EXPECT_TRUE(fs::exists(base + "/Config_prefix_.txt"));
  bolusflow_test::ResetSettings();
  RunFeedback::batchMessageSink() = previousBatchSink;
}

TEST_F(RunqueueProgram, TumourSegmentationWithoutItsModuleSaysSoForEachLoadedCase) {
  ASSERT_NE(plugin, nullptr);
  // The test only makes sense while the segmentation module is absent from the plug-in folder.
  ASSERT_EQ(host->getPlugin("Lesionseg"), nullptr);
  WriteCases(3);
  // Each case folder gets its contrast image from the conversion run.
  Convert("dicom", 0, 1, "..", "contrast");
  fs::remove(Case(2, "/contrast.nii"));
  ASSERT_TRUE(fs::exists(Case(1, "/contrast.nii")));
  boxes.clear();
  messages.shown.clear();
  // Replaces the list left by the conversion's search with the case folders themselves, because
  // executeTumorSegm is called here without a search.
  window->getDirList()->Clear();
  for (int c = 1; c <= 3; ++c)
    window->getDirList()->Add(Case(c, ""));
  plugin->executeTumorSegm();
  Settle();
  // Cases 1 and 3 load and then miss the module, which raises two boxes. Case 2 has lost its
  // image, so it never gets that far and adds a run message instead.
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Tumor segmentation module not found"), 2);
  EXPECT_EQ(messages.shown, (std::vector<std::string>{
                                "\nNo NIFTI image of specified name found in directory: " + Case(2, "")}));
  EXPECT_EQ(host->getActiveDomainIF(), nullptr);
  EXPECT_FALSE(fs::exists(Case(1, "/tumor.nii")));
}

} // namespace
