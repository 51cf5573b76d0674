// The downsampling, axial reformat and normalise-and-mask runs in the real
// program's main window, offscreen, over case folders, NIfTI and DICOM
// series and region buffer files written here; the saved files are read
// back and checked against the values worked out in the tests.

#include "app/fileio/RoiFiles.h"
#include "app/host/TPluginManagerModule.h"
#include "app/mpr/ui/TMPRForm.h"
#include "app/ui/TMainForm.h"
#include "io/DicomSaveInfo.h"
#include "mapcalc/ArithmAttrib.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/ui/TBatchArithmTabs.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

using namespace batch_test;

namespace {

using Voxel = std::function<int(int x, int y, int z)>;

// A 16-bit NIfTI-1 volume with pixel scale `slope`; volume t holds voxel(x, y, z) + t.
void WriteNifti(const std::string &path, int nx, int ny, int nz, int nt, const Voxel &voxel,
                float slope = 1.0f) {
  // Adding t makes the volumes of a series differ by one stored step each, so a mix-up between
  // time points would show. The voxel function gives stored values; the physical ones are these
  // times `slope`.
  WriteNiftiVolume(
      path, nx, ny, nz, nt, [&](int x, int y, int z, int t) { return voxel(x, y, z) + t; }, slope);
}

// A saved NIfTI-1 file: its dimensions and physical values (slope and intercept applied).
struct Volume {
  int nx = 0, ny = 0, nz = 0;
  double step = 1; // the physical value of one stored step
  std::vector<double> values;
  // x runs fastest, then y, then z. In a 4 x 4 volume, voxel (1, 1, 2) is value (2 * 4 + 1) * 4 +
  // 1 = 37. The index is not range-checked, so tests compare nz before they read.
  double at(int x, int y, int z) const { return values[size_t((z * ny + y) * nx + x)]; }
};

// Reads the file whole and takes the header fields at their fixed NIfTI-1 offsets, in the byte
// order of the machine.
Volume ReadNifti(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Volume v;
  // 348 header bytes and 4 extension bytes come before the data. A missing or cut-off file gives
  // an empty Volume with nz 0, which the callers' checks on nz then report.
  if (bytes.size() < 352)
    return v;
  // The size follows from the argument: passing the array `dim` copies its 16 bytes, passing a
  // float copies 4. Copying also avoids unaligned reads.
  auto get = [&](size_t at, auto &value) { std::memcpy(&value, bytes.data() + at, sizeof value); };
  int16_t dim[8], type = 0;
  float offset = 0, slope = 0, intercept = 0;
  get(40, dim);
  get(70, type);
  get(108, offset);
  get(112, slope);
  get(116, intercept);
  // In NIfTI a slope of 0 means that no scaling is stored, so the raw values count as they are.
  if (slope == 0)
    slope = 1;
  v.step = slope;
  v.nx = dim[1];
  v.ny = dim[2];
  // dim[0] is the number of dimensions used; a file with two has a single slice.
  v.nz = dim[0] >= 3 ? dim[3] : 1;
  // The time dimension is left out of the count, so a 4D file yields its first volume.
  const size_t n = size_t(v.nx) * v.ny * v.nz;
  for (size_t i = 0; i < n; ++i) {
    double raw = 0;
    const size_t at = size_t(offset);
    // Types other than the four handled here leave `raw` at 0, and each voxel then reads as the
    // intercept.
    if (type == 4 || type == 512) {
      int16_t s = 0;
      std::memcpy(&s, bytes.data() + at + 2 * i, 2);
      // The same two bytes are reinterpreted for the unsigned type: a stored 40000 would otherwise
      // come out as -25536.
      raw = type == 4 ? double(s) : double(uint16_t(s));
    } else if (type == 16) {
      float f = 0;
      std::memcpy(&f, bytes.data() + at + 4 * i, 4);
      raw = f;
    } else if (type == 2) {
      // Plain char may be signed, and without the cast a byte of 200 would read as -56.
      raw = uint8_t(bytes[at + i]);
    }
    v.values.push_back(raw * slope + intercept);
  }
  return v;
}

std::vector<std::string> FilesIn(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code takes the place of exceptions: a folder that does not exist gives an empty
  // list, which the tests rely on when a run must save nothing. Subfolders are not entered.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file())
      names.push_back(it->path().filename().string());
  // Directory order is unspecified; sorting makes the exact list comparisons repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// A region buffer file with one rectangle (display coordinates of the
// 256-pixel view) on each of `slices` images.
void WriteBuffer(const std::string &path, int slices, TRect rect) {
  // The lists get their final size before addresses are taken, since growing the vector later
  // would leave the pointers in `images` dangling.
  std::vector<RoiBufferList> lists;
  lists.resize(size_t(slices));
  std::vector<const RoiBufferList *> images;
  for (RoiBufferList &list : lists) {
    list.push_back(std::make_unique<RoiBufferItem>());
    list.back()->roiType = Rectangle;
    list.back()->label = "r";
    list.back()->bounds = rect;
    images.push_back(&list);
  }
  const std::string bytes = roifiles::BufferBytes(Size256, {}, images);
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Sets DICOM attributes of a written slice.
void Retag(const std::string &path, const std::vector<std::pair<DcmTagKey, std::string>> &tags) {
  // An ASSERT in a helper returns from the helper alone, so after a failed load the calling test
  // carries on with the failure recorded. Existing values of the tags are replaced.
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile(path.c_str()).good());
  for (const auto &[key, value] : tags)
    file.getDataset()->putAndInsertString(key, value.c_str());
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

// An unreadable file or an absent tag gives an empty string, which fails the comparison with the
// expected number.
std::string SeriesNumberOf(const std::string &path) {
  DcmFileFormat file;
  OFString value;
  if (file.loadFile(path.c_str()).good())
    file.getDataset()->findAndGetOFString(DCM_SeriesNumber, value);
  return value.c_str();
}

// Answers every message with `answer` and keeps the texts.
class Answers : public MessageSink {
public:
  // The return value plays the part of the pressed button. Tests set `answer` to 1 to agree and to
  // 2 to decline.
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
    shown.push_back(text);
    return answer;
  }
  std::vector<std::string> shown;
  int answer = 1;
};

// The common ground of the tests: a scratch folder, the real main window, and a batch plug-in
// whose settings view is the fixture's own list of cases. A test writes input with AddCase,
// adjusts the shared settings through B() and starts a routine through Run. Those settings are
// process-wide singletons, so SetUp copies them before changing anything and TearDown puts them
// back.
class BatchArithmRun : public ::testing::Test {
protected:
  void SetUp() override {
    base = ScratchFolder();
    savedBatch = *TBatchAttrib::GetInstance();
    savedArithm = *ArithmAttrib::GetInstance();
    savedGeneral = *GeneralSettings::GetInstance();
    GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
    fs::create_directories(base + "/modules");
    // Set before the main window is created and definePlugins runs; the folder it names has just
    // been made and is empty.
    setenv("VELM_PLUGIN_DIR", (base + "/modules").c_str(), 1);
    // Answers message boxes with yes, as an open modal box would halt an offscreen run for good.
    TMessageBoxes::TestHook() = [](TMessageBoxes::Kind, const QString &) { return true; };
    form = std::make_unique<TMainForm>();
    form->definePlugins();
    // Installed after the window's start-up, so messages from that phase are not recorded. The
    // earlier sink is kept for TearDown.
    previousSink = setMessageSink(&messages);
    host = TPluginManagerModule::peekInstance();
    // The maker has to be in place before performAction(0) below. It hands out a pointer to a
    // member of the fixture, which stays the owner.
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(&view);
    });
    plugin.init(host);
    ASSERT_TRUE(plugin.performAction(0));
    TBatchAttrib &b = B();
    b.bRunning = true; // as "Process" sets it: no dialogs while saving
    b.bSortDcm = false;
    b.arithmIpFileType = 1;
    b.sArithmExt = ".nii";
    b.arithmOpFileType = 1;
    // With this value the output lands in the parent of the listed folder: input in case1/FLAIR is
    // saved to case1. A plain name such as "out" gives case1/out.
    b.sArithmOpSubDir = ".\\";
    b.sArithmPrefix = "prefix_";
    b.iImAvg = 2;
    b.bDoMPRReformat = false;
    b.sNrmOpSubDir = "opDir";
    b.sNrmOpPrefix = "masked_";
    b.sNrmNormRoiBuf = "normROI";
    b.sNrmMaskRoiBuf = "maskROI";
    b.bNrmIsBinaryRoiMask = false;
  }
  void TearDown() override {
    // Image windows are closed and their deferred deletions carried out while the main window, the
    // plug-in and the message sink are still there.
    form->closeAll();
    Settle();
    // The maker and the key hook capture the fixture or a test's locals, so neither may outlive
    // the test.
    BatchSettingsView::setMaker({});
    BatchScreen::takeKey() = nullptr;
    form.reset();
    // Restored after the main window is gone, so messages sent while it closes still reach a live
    // object.
    setMessageSink(previousSink);
    TMessageBoxes::TestHook() = nullptr;
    unsetenv("VELM_PLUGIN_DIR");
    // Must come before the saved settings are copied back: that copy overwrites the pointer, and
    // an object made during the test would leak.
    delete B().pDicomAttr;
    B().pDicomAttr = nullptr;
    *TBatchAttrib::GetInstance() = savedBatch;
    *ArithmAttrib::GetInstance() = savedArithm;
    *GeneralSettings::GetInstance() = savedGeneral;
    // A search can leave the process inside a case folder, as the test of findNormAndMaskImgFiles
    // shows, so later tests start from a neutral place.
    fs::current_path(fs::temp_directory_path());
  }
  static TBatchAttrib &B() { return *TBatchAttrib::GetInstance(); }
  static void Settle() {
    // processEvents alone does not carry out deletions requested with deleteLater from this level,
    // hence the explicit second call. Handling one round can post further events, so it is
    // repeated.
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  std::string Case(int c) const { return base + "/case" + std::to_string(c); }
  // base/caseN/<sub>, listed as a case folder.
  std::string AddCase(int c, const std::string &sub) {
    // The path is returned without a closing slash; the messages of the downsampling run add one,
    // which is why those tests append "/" themselves.
    const std::string folder = Case(c) + "/" + sub;
    fs::create_directories(folder);
    view.cases.Add(folder);
    return folder;
  }
  void Run(const std::function<void(TBatchUnit &)> &routine) {
    // Shown() and messages.shown therefore cover the latest run alone. Each run gets a fresh unit,
    // which stays alive until the events it caused have been handled.
    messages.shown.clear();
    TBatchUnit unit(&plugin, host);
    routine(unit);
    Settle();
  }
  std::string Shown() const {
    // The texts are joined without a separator, so an extra message of any wording breaks an exact
    // comparison.
    std::string all;
    for (const std::string &text : messages.shown)
      all += text;
    return all;
  }

  std::string base;
  TBatchAttrib savedBatch;
  ArithmAttrib savedArithm;
  GeneralSettings savedGeneral;
  Answers messages;
  MessageSink *previousSink = nullptr;
  std::unique_ptr<TMainForm> form;
  VLMHostInterface *host = nullptr;
  View view;
  BatchPluginInstance plugin;
};

// ---- Downsampling

TEST_F(BatchArithmRun, BlocksOfSlicesAverageIntoTheParentFolderWithTheCountChecks) {
  ArithmAttrib::GetInstance()->averageWeight = 1;
  struct Row {
    int slices, factor;
    int expected; // output slices, 0 when refused
    std::string message;
  };
  // 24 slices by 2 divide evenly into 12. 25 by 2 also give 12, with one slice left over, and are
  // saved with a warning. 3 slices cannot fill a block of 4, so that series is refused.
  const Row rows[] = {
      {24, 2, 12, ""},
      {25, 2, 12,
       "\nDownsample factor not divisible with slice-count\nleading to incorrect slice thickness "
       "specification "
       "for last image in series: "},
      {3, 4, 0, "\nDownsample factor > number of slices for series:"},
  };
  // Voxel (x, y, z) stored as 10 z + x + y, at pixel scale 0.5.
  const Voxel voxel = [](int x, int y, int z) { return 10 * z + x + y; };
  // Each row writes to a case folder of its own, so files from an earlier row cannot enter the
  // count.
  int c = 0;
  for (const Row &r : rows) {
    view.cases.Clear();
    // Also clears away the series a refused run leaves open, which would upset the window counts.
    form->closeAll();
    Settle();
    const std::string folder = AddCase(++c, "FLAIR");
    WriteNifti(folder + "/flair.nii", 4, 4, r.slices, 1, voxel, 0.5f);
    B().iImAvg = r.factor;
    Run([](TBatchUnit &u) { u.doArithmAnalysis(); });

    // These are set by the run itself from the batch settings: the block size is the downsampling
    // factor and blocks start at the first slice.
    EXPECT_EQ(ArithmAttrib::GetInstance()->imArithmType, 3);
    EXPECT_EQ(ArithmAttrib::GetInstance()->blockSize, r.factor);
    EXPECT_EQ(ArithmAttrib::GetInstance()->blockOffset, 0);
    // The input lies one level deeper, in FLAIR, and FilesIn does not descend, so what is listed
    // here is output.
    const std::vector<std::string> saved = FilesIn(Case(c));
    if (r.message.empty())
      EXPECT_TRUE(messages.shown.empty()) << Shown();
    else
      EXPECT_EQ(Shown(), r.message + folder + "/");
    if (r.expected == 0) {
      EXPECT_TRUE(saved.empty());
      EXPECT_EQ(form->ImageWindowCount(), 1) << "the refused series stays open";
      continue;
    }
    EXPECT_EQ(form->ImageWindowCount(), 0);
    ASSERT_EQ(saved.size(), 1u) << r.slices;
    // rfind with position 0 can match at the start alone, so this tests for the prefix.
    EXPECT_EQ(saved[0].rfind("prefix_", 0), 0u) << saved[0];
    const Volume out = ReadNifti(Case(c) + "/" + saved[0]);
    ASSERT_EQ(out.nz, r.expected);
    for (int j = 0; j < r.expected; ++j)
      for (int p : {0, 5, 15}) {
        // The positions 0, 5 and 15 are the pixels (0,0), (1,1) and (3,3) of the 4 x 4 slice.
        const int x = p % 4, y = p / 4;
        // The first 0.5 forms the mean of two slices, the last one is the pixel scale. For pixel
        // (1,1) of output slice 0 the stored values are 2 and 12, their mean 7 and the physical
        // value 3.5. The factor 2 is written in because the row with factor 4 never gets here.
        // With 25 slices the last block uses slices 22 and 23, and slice 24 is unused.
        const double mean = 0.5 * (voxel(x, y, 2 * j) + voxel(x, y, 2 * j + 1)) * 0.5;
        // Saved values are rounded to whole stored steps, so one step of the output is the
        // tolerance.
        EXPECT_NEAR(out.at(x, y, j), mean, out.step) << j << " " << p;
      }
  }
}

TEST_F(BatchArithmRun, DynamicSeriesAreRefusedByBothRuns) {
  B().arithmIpFileType = 0;
  B().sArithmExt = ".dcm";
  // The fixture switches sorting off; this test turns it on for its series with several time
  // points.
  B().bSortDcm = true;
  const std::string folder = AddCase(1, "FLAIR");
  WriteSeries(folder, 3, 4);
  // The same input goes through both branches, which differ in wording. Windows are closed first
  // so that a series left by the first pass does not affect the second.
  for (bool reformat : {false, true}) {
    form->closeAll();
    Settle();
    B().bDoMPRReformat = reformat;
    Run([](TBatchUnit &u) { u.doArithmAnalysis(); });
    EXPECT_EQ(Shown(), std::string(reformat ? "\nCannot do MPR reformat of on dynamic (4D) series:"
                                            : "\nCannot do slice resampling on dynamic (4D) series:") +
                           folder + "/");
    EXPECT_TRUE(FilesIn(Case(1)).empty());
  }
}

TEST_F(BatchArithmRun, DicomOutputTakesTheNextSeriesNumberAndNiftiInputEndsWithTheNote) {
  // DICOM in, series 7: the saved series is 8.
  const std::string dicom = AddCase(1, "FLAIR");
  // Four slices at the fixture's factor of 2 make the two output files expected below.
  WriteSeries(dicom, 4, 1);
  for (const std::string &name : FilesIn(dicom))
    Retag(dicom + "/" + name, {{DCM_SeriesNumber, "7"}});
  B().arithmIpFileType = 0;
  B().sArithmExt = ".dcm";
  // In these settings 6 selects DICOM output and 1 NIfTI, as the rows of the downsampling tab test
  // show.
  B().arithmOpFileType = 6;
  B().sArithmOpSubDir = "out";
  Run([](TBatchUnit &u) { u.doArithmAnalysis(); });
  EXPECT_TRUE(messages.shown.empty()) << Shown();
  const std::vector<std::string> saved = FilesIn(Case(1) + "/out");
  ASSERT_EQ(saved.size(), 2u);
  for (const std::string &name : saved)
    EXPECT_EQ(SeriesNumberOf(Case(1) + "/out/" + name), "8") << name;

  // NIfTI in, DICOM out: every folder succeeds, the note alone is shown.
  view.cases.Clear();
  const std::string nifti = AddCase(2, "FLAIR");
  WriteNifti(nifti + "/flair.nii", 4, 4, 4, 1, [](int x, int, int z) { return x + z; });
  B().arithmIpFileType = 1;
  B().sArithmExt = ".nii";
  Run([](TBatchUnit &u) { u.doArithmAnalysis(); });
  // Comparing the complete list shows that the note comes once and that no folder is named as
  // failed.
  EXPECT_EQ(messages.shown, (std::vector<std::string>{"\nImages saved as Dicom secondary capture\nImage "
                                                      "geometry information not available in saved data."}));
  EXPECT_EQ(FilesIn(Case(2) + "/out").size(), 2u);
}

// ---- Reformat

TEST_F(BatchArithmRun, SagittalSeriesLeavesTheViewersCopyAllStackSavedAndAnOpenViewerAlone) {
  B().arithmIpFileType = 0;
  B().sArithmExt = ".dcm";
  B().bDoMPRReformat = true;
  const std::string folder = AddCase(1, "SAG");
  const int slices = 48;
  for (int s = 0; s < slices; ++s) {
    // The slices are stacked along x, one unit apart, with rows along +y and columns along -z,
    // which makes the series sagittal. The value grows by 10 per slice, so a step along x is
    // visible after the reformat.
    Slice slice;
    slice.rows = slice.columns = 16;
    slice.instance = s + 1;
    slice.value = 10 * s;
    const std::string path = folder + "/img#" + std::to_string(s + 1) + ".dcm";
    WriteSlice(path, slice);
    Retag(path, {{DCM_ImagePositionPatient, std::to_string(s) + "\\0\\0"},
                 {DCM_ImageOrientationPatient, "0\\1\\0\\0\\0\\-1"}});
  }
  // What the viewer's copy-all makes of the series, through the main window's reformat.
  {
    plat::TStringList files;
    for (const std::string &name : FilesIn(folder))
      files.Add(folder + "/" + name);
    form->loadImages(&files, 1, slices, 1, false, nullptr, nullptr, true);
    form->runMPRReformat();
    Settle();
  }
  WinDomainInterface *expected = host->getActiveDomainIF();
  // Guards against comparing with the source series: the active window must be the one derived by
  // the reformat.
  ASSERT_TRUE(expected && expected->isDerivedWin());
  // The pixels are copied, since closing the windows below would take the images with them. The
  // pixel scale is read before closing for the same reason.
  std::vector<std::vector<int16_t>> stack;
  for (int i = 0; i < expected->getActiveImageArray()->Count(); ++i) {
    nImage *image = expected->getActiveImageArray()->getItem(i);
    stack.emplace_back(image->pixels.get(), image->pixels.get() + image->pixelCount);
  }
  const float scale = expected->getPixScale();
  form->closeAll();
  Settle();

  Run([](TBatchUnit &u) { u.doArithmAnalysis(); });
  EXPECT_TRUE(messages.shown.empty()) << Shown();
  const std::vector<std::string> saved = FilesIn(Case(1));
  ASSERT_EQ(saved.size(), 1u);
  const Volume out = ReadNifti(Case(1) + "/" + saved[0]);
  // Both sizes must agree before the loop, which uses the stack's slice size to index the saved
  // values. Comparing at equal indexes also checks that rows and slices are saved in the viewer's
  // order.
  ASSERT_EQ(size_t(out.nz), stack.size());
  ASSERT_EQ(size_t(out.nx * out.ny), stack[0].size());
  for (size_t k = 0; k < stack.size(); ++k)
    for (size_t i = 0; i < stack[k].size(); i += 7)
      EXPECT_NEAR(out.values[k * stack[0].size() + i], stack[k][i] * scale, 0.01) << k << " " << i;
  EXPECT_EQ(form->ImageWindowCount(), 0);

  // With a viewer open the reformat does nothing: nothing saved, the viewer stays.
  fs::remove(Case(1) + "/" + saved[0]);
  // The earlier output has been removed, so any file found afterwards would come from the second
  // run.
  plat::TStringList files;
  files.Add(folder + "/img#1.dcm");
  form->loadImages(&files, 1, 1, 1, false, nullptr, nullptr, true);
  form->launchMPR(host->getActiveDomainIF());
  // Makes sure that a viewer really is open; otherwise the next checks would say nothing about
  // that case.
  ASSERT_EQ(form->findChildren<TMPRForm *>().size(), 1);
  Run([](TBatchUnit &u) { u.doMPRReformat(); });
  EXPECT_TRUE(FilesIn(Case(1)).empty());
  EXPECT_EQ(form->findChildren<TMPRForm *>().size(), 1);
}

// ---- Normalise and mask

// Slices of 16 x 16: 20 (z + 1) in the central block 6 ... 9 that holds the
// normalisation region, 20 (z + 1) + 3x elsewhere. Both regions lie
// centred, so the view's orientation of the image leaves them in place.
int NormVoxel(int x, int y, int z) {
  // For z = 1 the block holds 40, while x = 10 outside it holds 40 + 30 = 70. The block is one
  // pixel wider on each side than the normalisation region, so the region's mean does not depend
  // on how its edge is treated, and a region shifted well to one side would change the mean.
  const bool centre = x >= 6 && x <= 9 && y >= 6 && y <= 9;
  return centre ? 20 * (z + 1) : 20 * (z + 1) + 3 * x;
}
// One image pixel covers 256 / 16 = 16 display units: 112 / 16 = 7 and 144 / 16 = 9, the far edge
// not included. For the mask, 64 and 192 give 4 and 12 in the same way.
const TRect kNormRegion{112, 112, 144, 144}; // image pixels 7 and 8
const TRect kMaskRegion{64, 64, 192, 192};   // image pixels 4 ... 11

// Builds cases for the normalise-and-mask run. The flags of AddNormCase leave out one ingredient
// at a time, so the reports on incomplete cases can be tested separately.
class BatchNormAndMask : public BatchArithmRun {
protected:
  // base/caseN/ipDir with img.nii and the buffers asked for.
  std::string AddNormCase(int c, bool normBuffer = true, bool maskBuffer = true, bool image = true) {
    const std::string folder = AddCase(c, "ipDir");
    if (image)
      WriteNifti(folder + "/img.nii", 16, 16, 3, 1, NormVoxel);
    if (normBuffer)
      WriteBuffer(folder + "/normROI.buf", 3, kNormRegion);
    if (maskBuffer)
      WriteBuffer(folder + "/maskROI.buf", 3, kMaskRegion);
    return folder;
  }
  std::string Output(int c) const { return Case(c) + "/opDir/masked_img.nii"; }
};

TEST_F(BatchNormAndMask, RatioMaskOrMaskedRatioSavedAsNiftiBesideTheCase) {
  AddNormCase(1);
  struct Row {
    bool normalise, mask, allSlices;
  };
  // In order: ratio to each slice's own mean, ratio to the mean over the slices, mask alone, and
  // both together.
  const Row rows[] = {{true, false, false}, {true, false, true}, {false, true, false}, {true, true, true}};
  for (const Row &r : rows) {
    // The rows share one case, so the previous row's output has to go before the folder is listed
    // again.
    fs::remove_all(Case(1) + "/opDir");
    B().bNrmDoNormalize = r.normalise;
    B().bNrmDoRoiMask = r.mask;
    B().bNrmAvgROI = r.allSlices;
    Run([](TBatchUnit &u) { u.doNormalizeAndMask(); });
    const std::string label =
        std::to_string(r.normalise) + std::to_string(r.mask) + std::to_string(r.allSlices);
    EXPECT_TRUE(messages.shown.empty()) << Shown();
    EXPECT_EQ(FilesIn(Case(1) + "/opDir"), (std::vector<std::string>{"masked_img.nii"})) << label;
    const Volume out = ReadNifti(Output(1));
    ASSERT_EQ(out.nz, 3) << label;
    EXPECT_EQ(form->ImageWindowCount(), 0) << label;
    // The mean of the three slices' region means is 40.
    for (int z = 0; z < 3; ++z)
      for (const auto &[x, y] :
           std::vector<std::pair<int, int>>{{0, 0}, {8, 8}, {5, 10}, {10, 5}, {2, 8}, {15, 15}}) {
        // The mask reaches from 4 to 11, but this inner range is enough: none of the sampled
        // points lies on the rim pixels 4 or 11, where edge treatment could matter.
        const bool inside = x >= 5 && x <= 10 && y >= 5 && y <= 10;
        // Pixel (10,5) of slice 0 holds 20 + 30 = 50. Divided by the slice mean 20 it becomes 2.5,
        // by the overall mean 40 it becomes 1.25. It lies inside the mask and keeps that value,
        // while (2,8) becomes 0 when masked.
        double expected = NormVoxel(x, y, z);
        if (r.normalise)
          expected /= r.allSlices ? 40.0 : 20.0 * (z + 1);
        if (r.mask && !inside)
          expected = 0;
        EXPECT_NEAR(out.at(x, y, z), expected, out.step) << label << " " << x << "," << y << "," << z;
      }
  }
  EXPECT_FALSE(ArithmAttrib::GetInstance()->doSmooth);
  EXPECT_EQ(ArithmAttrib::GetInstance()->imArithmType, 1) << "Mapcalc keeps the run's choice";
  EXPECT_EQ(ArithmAttrib::GetInstance()->imSource, 4);
}

TEST_F(BatchNormAndMask, CasesWithoutBuffersOrImagesAreReportedAndEscapeStopsAfterTheCase) {
  B().bNrmDoNormalize = B().bNrmDoRoiMask = true;
  // Cases 1 to 3 each lack one ingredient, cases 4 and 5 are complete. Escape is reported at the
  // first look, which falls after case 4, so case 4 is saved and case 5 is not started.
  const std::string noNorm = AddNormCase(1, false, true);
  const std::string noMask = AddNormCase(2, true, false);
  const std::string noImage = AddNormCase(3, true, true, false);
  AddNormCase(4);
  AddNormCase(5);
  int looks = 0;
  BatchScreen::takeKey() = [&] { return ++looks == 1 ? BatchScreen::Key::Escape : BatchScreen::Key::None; };
  Run([](TBatchUnit &u) { u.doNormalizeAndMask(); });
  // The three reports arrive joined in a single message, in the order of the cases, even though
  // the run was stopped early.
  EXPECT_EQ(messages.shown,
            (std::vector<std::string>{"\nNo normalization ROI buffer file found in directory: " + noNorm +
                                      "\nNo ROI buffer mask file found in directory: " + noMask +
                                      "\nNo NIFTI images found in directory: " + noImage}));
  EXPECT_EQ(looks, 1) << "only a processed case looks for the key";
  for (int c : {1, 2, 3, 5})
    EXPECT_FALSE(fs::exists(Output(c))) << c;
  EXPECT_TRUE(fs::exists(Output(4)));
}

TEST_F(BatchNormAndMask, ImageFilesAreThePlainNiftiFilesOfTheFolder) {
  const std::string folder = AddCase(1, "ipDir");
  for (const char *name : {"a.nii", "b.nii", "c.txt", "d.nii.gz"})
    std::ofstream(folder + "/" + name) << "x";
  // A folder with a matching name, to show that the extension alone does not qualify an entry.
  fs::create_directories(folder + "/e.nii");
  plat::TStringList list;
  // An entry from before, which must be gone afterwards: the search replaces the list's contents.
  list.Add("stale");
  TBatchUnit unit(&plugin, host);
  unit.findNormAndMaskImgFiles(&list, folder);
  std::vector<std::string> found;
  for (int i = 0; i < list.Count(); ++i)
    found.push_back(list.Get(i));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{folder + "/a.nii", folder + "/b.nii"}));
  // The search changes the working directory of the process to the searched folder and leaves it
  // there.
  EXPECT_EQ(fs::current_path(), fs::path(folder));
}

// ---- The tabs

class BatchArithmTabs : public BatchArithmRun {
protected:
  void SetUp() override {
    BatchArithmRun::SetUp();
    // Built on the plug-in and host that the base SetUp prepared. The maker is then replaced and
    // the action performed again, so that the plug-in works with this window in place of the plain
    // view.
    window = std::make_unique<TBatchSettingsForm>(nullptr, &plugin, host);
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(window.get());
    });
    ASSERT_TRUE(plugin.performAction(0));
    window->BaseDirEdit->setText(QString::fromStdString(base));
    // Borrowed pointers: the window owns both tabs, so they end with it.
    arithm = window->arithmTab();
    norm = window->normAndMaskTab();
  }
  void TearDown() override {
    // The window goes first because it holds pointers to the plug-in and the host, whose main
    // window the base TearDown destroys.
    window.reset();
    BatchArithmRun::TearDown();
  }
  std::unique_ptr<TBatchSettingsForm> window;
  TBatchArithmTab *arithm = nullptr;
  TBatchNormAndMaskTab *norm = nullptr;
};

TEST_F(BatchArithmTabs, DownsamplingTabFillsFromAndReadsBackIntoTheSettings) {
  struct Row {
    int ipType, opType;
    const char *extension, *output;
  };
  const Row rows[] = {{0, 6, ".dcm", "Dicom"}, {1, 1, ".nii", "NiFTI"}};
  for (const Row &r : rows) {
    B().arithmIpFileType = r.ipType;
    B().arithmOpFileType = r.opType;
    B().iImAvg = 3;
    B().bDoMPRReformat = true;
    // The reformat choice was switched on in the settings just above, yet the box must come up
    // unticked: it has to be chosen anew each time, unlike the other options.
    arithm->initArithmOptions();
    EXPECT_EQ(arithm->arithmIpDataExtEdit->text().toStdString(), r.extension);
    EXPECT_EQ(arithm->arithmOpDataTypeComboBox->currentText().toStdString(), r.output);
    EXPECT_EQ(arithm->ImAvgSpinEdit->value(), 3);
    EXPECT_FALSE(arithm->doMPRReformatCheckBox->isChecked()) << "not restored";
  }
  // NIfTI in, DICOM out: the identity of the image conversion tab.
  arithm->arithmIpDataTypeComboBox->setCurrentIndex(1);
  // Position 0 in the list is "Dicom", while the settings store it as 6; the tab translates
  // between the two.
  arithm->arithmOpDataTypeComboBox->setCurrentIndex(0);
  arithm->ImAvgSpinEdit->setValue(2);
  arithm->arithmPrefixEdit->setText("avg_");
  window->ImConvPIDEdit->setText("PID7");
  window->AddRunnNoCheckBox->setChecked(false);
  arithm->setArithmAttrib();
  EXPECT_EQ(B().arithmOpFileType, 6);
  EXPECT_EQ(B().sArithmPrefix, "avg_");
  // Checked with ASSERT because the next line follows the pointer. The object is left in the
  // settings and freed in TearDown.
  ASSERT_NE(B().pDicomAttr, nullptr);
  EXPECT_EQ(B().pDicomAttr->patientId, "PID7");
  EXPECT_FALSE(B().bAddRunNo);
  EXPECT_EQ(ArithmAttrib::GetInstance()->imArithmType, 3);
  EXPECT_EQ(ArithmAttrib::GetInstance()->blockSize, 2);
  EXPECT_EQ(ArithmAttrib::GetInstance()->blockOffset, 0);

  window->setActiveTab("Downsampling");
  messages.shown.clear();
  // No folder has been listed in the window, so the run ends with the message before any image is
  // loaded.
  window->OKBtnClick();
  EXPECT_EQ(messages.shown, (std::vector<std::string>{"No image directories detected"}));
}

TEST_F(BatchArithmTabs, NormaliseTabStoresBufferNamesWithoutExtensionAndAsksBeforeABinaryMask) {
  B().bNrmAvgROI = true;
  norm->initNormalizeAndMaskOptions();
  EXPECT_TRUE(norm->nrmAvgROIRadioButton->isChecked());
  EXPECT_FALSE(norm->nrmCurrentROIRadioButton->isChecked());
  const std::string warning =
      "Binary ROI mask will be created an underlying pixel values will be lost. Continue?";
  struct Row {
    bool ticked;
    int answer;
    bool stored, asked;
  };
  // Agreeing stores the binary mask, declining leaves it off although the box is ticked, and an
  // unticked box asks nothing.
  const Row rows[] = {{true, 1, true, true}, {true, 2, false, true}, {false, 1, false, false}};
  for (const Row &r : rows) {
    // Starts from the opposite of the expected value, so the check cannot pass unless the setting
    // was written.
    B().bNrmIsBinaryRoiMask = !r.stored;
    norm->nrmIsBinaryRoiMaskCheckBox->setChecked(r.ticked);
    messages.shown.clear();
    messages.answer = r.answer;
    norm->setNormalizeAndMaskAttrib();
    EXPECT_EQ(B().bNrmIsBinaryRoiMask, r.stored) << r.ticked << r.answer;
    EXPECT_EQ(messages.shown == std::vector<std::string>{warning}, r.asked) << r.ticked << r.answer;
  }
  messages.answer = 1;

  // Neither box: refused. A name typed with ".buf" is stored without it and found.
  window->setActiveTab("Normalize and Mask");
  const std::string folder = base + "/c1/ipDir";
  fs::create_directories(folder);
  WriteNifti(folder + "/img.nii", 16, 16, 3, 1, NormVoxel);
  WriteBuffer(folder + "/normROI.buf", 3, kNormRegion);
  // The case is put straight into the window's list, without the folder search.
  window->getDirList()->Add(folder);
  norm->nrmDoNormalizeCheckBox->setChecked(false);
  norm->nrmDoRoiMaskCheckBox->setChecked(false);
  messages.shown.clear();
  window->OKBtnClick();
  EXPECT_EQ(messages.shown, (std::vector<std::string>{"Nothing to do!"}));
  norm->nrmDoNormalizeCheckBox->setChecked(true);
  norm->nrmNormRoiBufEdit->setText("normROI.buf");
  // Just the last ".buf" is removed, so "maskROI.txt.buf" becomes "maskROI.txt". No such buffer
  // exists in the folder, which does not matter here because masking is unticked.
  norm->nrmMaskROIBufEdit->setText("maskROI.txt.buf");
  messages.shown.clear();
  window->OKBtnClick();
  Settle();
  EXPECT_EQ(B().sNrmNormRoiBuf, "normROI");
  EXPECT_EQ(B().sNrmMaskRoiBuf, "maskROI.txt");
  EXPECT_TRUE(messages.shown.empty()) << Shown();
  EXPECT_TRUE(fs::exists(base + "/c1/opDir/masked_img.nii"));
}

} // namespace
