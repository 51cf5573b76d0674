// The resampling, co-registration and motion correction runs inside the
// real program: NIfTI images and DICOM series written here, loaded,
// resampled, registered or corrected by the real Aligner module through the
// program's image windows, and saved by its writers.

#include "app/host/TPluginManagerModule.h"
#include "app/ui/TMainForm.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/tests/CoregVolumes.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace batch_test;

namespace {

// The voxels of a NIfTI-1 file (16-bit or float samples) and its pixel scale.
struct NiftiVolume {
  // In the NIfTI-1 layout dim[0] holds the number of dimensions, and dim[1] to dim[3] the sizes
  // along x, y and z.
  short dim[8] = {};
  float slope = 0;
  std::vector<float> voxels;
  // x runs fastest, then y, then z: with dim 20 x 20 x 6, at(3, 2, 1) reads index (1 * 20 + 2) *
  // 20 + 3 = 443. Indices are not checked, and the value is the stored one, without slope applied.
  float at(int x, int y, int z) const { return voxels[(size_t(z) * dim[2] + y) * dim[1] + x]; }
};

// Picks the few header fields the tests need by their byte offsets, in the machine's own byte
// order, and loads the first three dimensions only. If the file can't be opened the header stays
// zeroed, so the datatype check below fails and prints the path, and the volume comes back empty.
NiftiVolume ReadVolume(const std::string &path) {
  NiftiVolume n;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> header(352);
  in.read(header.data(), 352);
  std::memcpy(n.dim, header.data() + 40, sizeof n.dim);
  short datatype = 0;
  std::memcpy(&datatype, header.data() + 70, 2);
  float offset = 0;
  std::memcpy(&offset, header.data() + 108, 4);
  std::memcpy(&n.slope, header.data() + 112, 4);
  const size_t count = size_t(n.dim[1]) * n.dim[2] * n.dim[3];
  // The header stores the start of the voxel data as a float, hence the cast.
  in.seekg(std::streamoff(offset));
  // Code 16 is 32-bit float and code 4 is signed 16-bit; another code is reported as a failure but
  // still read as 16-bit.
  if (datatype == 16) {
    n.voxels.resize(count);
    in.read(reinterpret_cast<char *>(n.voxels.data()), std::streamsize(count * 4));
  } else {
    EXPECT_EQ(datatype, 4) << path;
    std::vector<int16_t> samples(count);
    in.read(reinterpret_cast<char *>(samples.data()), std::streamsize(count * 2));
    n.voxels.assign(samples.begin(), samples.end());
  }
  return n;
}

// The lines of the co-registration log in `folder`.
std::vector<std::string> LogRows(const std::string &folder) {
  std::vector<std::string> rows;
  // Looks at the folder itself, not below it. Several logs would be joined in directory order, so
  // a caller that expects an exact row count also checks that the folder holds one run's log.
  for (const auto &entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("CoregBatch_", 0) == 0) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        // getline leaves the carriage return of a CRLF line end in place where files are not
        // translated, and it would spoil comparisons against the end of a row.
        if (!line.empty() && line.back() == '\r')
          line.pop_back();
        rows.push_back(line);
      }
    }
  return rows;
}

// Brings up the main form with its plugins for each test and drives the batch plugin through its
// settings window. The settings objects are process-wide singletons, so they are copied before the
// form exists and put back after it is gone; whatever the form or a test changes in between does
// not reach the next test.
class BatchCoregProgram : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("VELM_PLUGIN_DIR", VELM_PLUGIN_BUILD_DIR, 1);
    saved = *TBatchAttrib::GetInstance();
    savedCoreg = *TCoregAttrib::GetInstance();
    savedGeneral = *GeneralSettings::GetInstance();
    // Replies true to each message box handed to the hook, as no user is there to click.
    TMessageBoxes::TestHook() = [](TMessageBoxes::Kind, const QString &) { return true; };
    form = std::make_unique<TMainForm>();
    // One 4D file per series, whatever settings file an earlier case's window left.
    GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
    form->definePlugins();
    previousSink = setMessageSink(&messages);
    host = TPluginManagerModule::peekInstance();
    // A missing host, a missing plugin and a plugin of another type all end as null here, so the
    // one assertion below covers them. When it fails, the test body is skipped but TearDown still
    // runs, with window still null.
    plugin = dynamic_cast<BatchPluginInstance *>(host ? host->getPlugin("Runqueue") : nullptr);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->performAction(0));
    window = dynamic_cast<TBatchSettingsForm *>(plugin->getSettingsWindow());
    base = ScratchFolder();
  }
  void TearDown() override {
    // The window goes first, while the form and the plugin it was obtained from still exist.
    delete window;
    // The sink points at the messages member, so it is unhooked before the fixture is destroyed.
    setMessageSink(previousSink);
    form.reset();
    TMessageBoxes::TestHook() = nullptr;
    unsetenv("VELM_PLUGIN_DIR");
    *TBatchAttrib::GetInstance() = saved;
    *TCoregAttrib::GetInstance() = savedCoreg;
    *GeneralSettings::GetInstance() = savedGeneral;
  }
  // Registers base/p1/FLAIR onto base/p1/T1 as "Process" runs it, input
  // and output of the type.
  void RegisterCase(FileType type, const std::string &output) {
    TBatchAttrib &b = *TBatchAttrib::GetInstance();
    b.sSearchBaseDir = base;
    b.sCoregReferenceFolder = "T1";
    b.pCoregSourceFolders.reset(new plat::TStringList());
    b.pCoregSourceFolders->Add("FLAIR");
    b.sCoregSourceOutput = output;
    b.sCoregFilePrefix = "Prefix_";
    // One choice sets both ends: 0 for DICOM, 1 for any other type.
    b.iCoregInputNotDicom = b.iCoregOutputNotDicom = type == Dicom ? 0 : 1;
    // The list takes the case folder; the T1 and FLAIR names set above are looked up beneath it.
    window->getDirList()->Clear();
    window->getDirList()->Add(base + "/p1");
    // As "Process" sets it: the writers ask nothing.
    b.bRunning = true;
    // Callers read the log and the saved images right after this method, so they rely on the run
    // being finished when it returns.
    plugin->executeCoreg();
    b.bRunning = false;
  }

  TBatchAttrib saved;
  TCoregAttrib savedCoreg;
  GeneralSettings savedGeneral;
  Messages messages;
  MessageSink *previousSink = nullptr;
  std::unique_ptr<TMainForm> form;
  VLMHostInterface *host = nullptr;
  BatchPluginInstance *plugin = nullptr;
  TBatchSettingsForm *window = nullptr;
  std::string base;
};

TEST_F(BatchCoregProgram, AShiftedTargetComesBackOnTheReferenceGrid) {
  using namespace coreg_volumes;
  // A smooth field; the target's grid lies two voxels further along x.
  const auto field = [](double x, double y, double z) {
    // The constant 1000 outweighs the swing of 300, which keeps the samples well above zero; the
    // relative error below divides by them.
    return 1000 + 300 * std::sin(x / 5.0) * std::cos(y / 4.0) + 40 * z + 3 * x;
  };
  const int n = 20, slices = 6, shift = 2;
  const Grid grid{n, n, slices, 1, 1, 1, 10, 5, 3};
  Grid moved = grid;
  moved.x0 += shift;
  WriteNifti(base + "/case1/ref.nii", grid, field);
  WriteNifti(base + "/case1/target.nii", moved, field, Motion{-shift});
  const NiftiVolume ref = ReadVolume(base + "/case1/ref.nii");

  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.sResampleRefFileName = "ref.nii";
  b.sResampleTargetFileName = "target";
  b.sResampledPrefix = "resampled";
  b.sResampledDir = ".\\";
  window->getDirList()->Clear();
  window->getDirList()->Add(base + "/case1");
  // Both interpolations must give the same picture, because a shift of whole voxels needs no
  // values between samples.
  for (const bool nearest : {true, false}) {
    b.bResampleNN = nearest;
    TBatchUnit(plugin, host).doResampleToRef(nullptr);
    // Beside the case folder: the output folder is relative to its parent.
    const std::string out = base + "/resampledtarget.nii";
    ASSERT_TRUE(fs::exists(out));
    const NiftiVolume v = ReadVolume(out);
    ASSERT_EQ(v.dim[1], n);
    ASSERT_EQ(v.dim[3], slices);
    // NIfTI treats a slope of 0 as no scaling, so 0 and 1 both mean the stored numbers are the
    // real values. ReadVolume does not apply a slope, so the comparison depends on this.
    EXPECT_TRUE(v.slope == 0 || v.slope == 1.0f) << v.slope;
    double worst = 0;
    // Compares x from 4 to 17 and y from 2 to 17. The target has no data for the first two
    // reference columns, and a further margin of two voxels keeps the edges out of the
    // interpolation.
    for (int z = 0; z < slices; ++z)
      for (int y = 2; y < n - 2; ++y)
        for (int x = shift + 2; x < n - 2; ++x) {
          if (nearest) {
            ASSERT_EQ(v.at(x, y, z), ref.at(x, y, z)) << x << " " << y << " " << z;
          }
          // The worst relative error over the compared voxels, so a single bad voxel can fail the
          // test.
          worst = std::max(worst, std::fabs(double(v.at(x, y, z)) - ref.at(x, y, z)) / ref.at(x, y, z));
        }
    EXPECT_LT(worst, 0.01) << (nearest ? "nearest" : "tri-cubic");
    EXPECT_EQ(host->getActiveDomainIF(), nullptr);
    // Without this the second pass could find the first pass's file and succeed without writing
    // one.
    fs::remove(out);
  }
}

} // namespace

namespace {

TEST_F(BatchCoregProgram, AlignerRecoversTheMotionOfAMovedCopy) {
  using namespace coreg_volumes;
  // The origin centres the volume on zero: 127 * 1.5 / 2 = 95.25 and 63 * 2.5 / 2 = 78.75. The
  // rotation therefore turns about the middle of the head.
  const Grid grid{128, 128, 64, 1.5, 1.5, 2.5, -95.25, -95.25, -78.75};
  const Motion motion{4, -2, 1, 0, 0, 3};
  WriteNifti(base + "/p1/T1/t1.nii", grid, Head);
  WriteNifti(base + "/p1/FLAIR/flair.nii", grid, Head, motion);
  RegisterCase(Nifti, ".\\");

  // One heading row and one row for the single case.
  const std::vector<std::string> rows = LogRows(base);
  ASSERT_EQ(rows.size(), 2u);
  const std::string prefix = base + "/p1/FLAIR -> " + base + "/p1/T1 ;";
  ASSERT_EQ(rows[1].rfind(prefix, 0), 0u) << rows[1];
  std::vector<double> logged;
  std::stringstream fields(rows[1].substr(prefix.size()));
  // After the prefix come three translations, three rotations and the similarity value; the size
  // test stops the loop before any later field is parsed.
  for (std::string f; std::getline(fields, f, ';') && logged.size() < 7;)
    logged.push_back(std::stod(f));
  ASSERT_EQ(logged.size(), 7u) << rows[1];
  // The true inverse: rotation -3 degrees about z, translation -R^-1 t.
  const double a = 3 * 3.141592653589793 / 180;
  // Worked out, this is about -3.89, 2.21 and -1 mm, then 0, 0 and -3 degrees. Merely negating the
  // motion would give -4 and 2 for the first two, so the rotation has to be undone on the
  // translation as well.
  const double expected[6] = {-(std::cos(a) * motion.tx + std::sin(a) * motion.ty),
                              -(-std::sin(a) * motion.tx + std::cos(a) * motion.ty),
                              -motion.tz,
                              0,
                              0,
                              -3};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(logged[size_t(i)], expected[i], 0.5) << "translation " << i << ": " << rows[1];
  for (int i = 3; i < 6; ++i)
    EXPECT_NEAR(logged[size_t(i)], expected[i], 0.5) << "rotation " << i - 3 << ": " << rows[1];
  // Only a similarity that was really computed is asked for; its sign and size are left open.
  EXPECT_GT(std::fabs(logged[6]), 1e-7);
  EXPECT_TRUE(fs::exists(base + "/p1/FLAIR/Prefix_flair.nii"));
  EXPECT_EQ(host->getActiveDomainIF(), nullptr); // the case's windows are closed
}

} // namespace

namespace {

TEST_F(BatchCoregProgram, DicomInputIsRegisteredAsADerivedCopyAndSavedAsDicom) {
  WriteSeries(base + "/p1/T1", 12, 1, 48, 48);
  WriteSeries(base + "/p1/FLAIR", 12, 1, 48, 48);
  TBatchAttrib::GetInstance()->bSortDcm = true;
  // The output folder is relative to the source series, so this lands in p1/coreg, whereas ".\\"
  // in the NIfTI case stays in p1/FLAIR.
  RegisterCase(Dicom, "..\\coreg");
  // The derived copy is written beside the input folder, one DICOM file an image.
  std::vector<std::string> saved;
  for (const auto &entry : fs::directory_iterator(base + "/p1/coreg"))
    saved.push_back(entry.path().filename().string());
  ASSERT_EQ(saved.size(), 12u);
  for (const std::string &name : saved) {
    EXPECT_EQ(name.rfind("Prefix_img", 0), 0u) << name;
    EXPECT_EQ(fs::path(name).extension(), ".dcm") << name;
  }
  const std::vector<std::string> rows = LogRows(base);
  ASSERT_EQ(rows.size(), 2u);
  // Identical series: the normalized mutual information is at its maximum of 2.
  const std::string P = base + "/p1/FLAIR -> " + base + "/p1/T1 ;";
  ASSERT_EQ(rows[1].rfind(P, 0), 0u) << rows[1];
  // The log holds the similarity negated, as the last field of the row; the eight characters
  // include both separators.
  EXPECT_EQ(rows[1].substr(rows[1].size() - 8), ";-2.000;") << rows[1];
  ASSERT_FALSE(messages.shown.empty());
  EXPECT_EQ(messages.shown.back().rfind("Log file for coregistration batch job has been created: ", 0), 0u)
      << messages.shown.back();
  EXPECT_EQ(host->getActiveDomainIF(), nullptr);
}

} // namespace

namespace {

TEST_F(BatchCoregProgram, MotionCorrectionSavesNiftiAndTheResultsOfTheRealAligner) {
  // Two cases show that the run goes through the whole list and gives each series its own output
  // folder.
  for (const char *c : {"c1", "c2"})
    WriteSeries(base + "/" + c + "/Perf", 6, 4, 32, 32);
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.sBaseDir = base;
  b.mocoFileType = 0;
  b.sMoCoExt = ".dcm";
  b.sMoCoPrefix = "moco_";
  b.sMoCoDir = "..\\moco";
  b.bSaveMCResults = true;
  b.bSplitMEData = false;
  window->getDirList()->Clear();
  window->getDirList()->Add(base + "/c1/Perf");
  window->getDirList()->Add(base + "/c2/Perf");
  plugin->executeMotionCorr();
  for (const char *c : {"c1", "c2"}) {
    EXPECT_TRUE(fs::exists(base + "/" + c + "/moco/moco_img.nii")) << c;
    EXPECT_TRUE(fs::exists(base + "/" + c + "/moco/MoCoResults_moco_img.txt")) << c;
  }
  const std::vector<std::string> summary = [&] {
    std::vector<std::string> lines;
    std::ifstream in(base + "/meanTransRot.txt");
    for (std::string line; std::getline(in, line);)
      lines.push_back(line.substr(0, line.find('\r')));
    return lines;
  }();
  ASSERT_EQ(summary.size(), 3u);
  EXPECT_EQ(summary[0], "Filename;Mean Translation (mm);MeanRotation (deg)");
  // The row names the input folder joined with the prefixed output name, not the moco folder where
  // the file is saved.
  EXPECT_EQ(summary[1].rfind(base + "/c1/Perf/moco_img;", 0), 0u) << summary[1];
  EXPECT_FALSE(b.bMoCoRunning);
  // Each series' window was closed as it was saved.
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    // processEvents does not deliver deferred deletions outside an event loop, so they are sent
    // explicitly. Repeating the pair also handles events posted by an earlier round.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(host->getActiveDomainIF(), nullptr);
}

} // namespace

namespace {

TEST_F(BatchCoregProgram, AMaskOnTheImagesOwnGridComesBackAsItIs) {
  using namespace coreg_volumes;
  // A 2 x 2 x 2 mask on the grid of the image it belongs to; the reader shows
  // both mirrored in rows and columns (their qform has no rotation).
  const Grid grid{2, 2, 2, 1, 1, 2, 10, 5, 3};
  WriteNifti(base + "/r1/img.nii", grid, [](double x, double, double) { return 100 + x; });
  // Only one column is non-zero, with 1 in one slice and 2 in the other, so a mirror along any
  // axis would move or swap values and show up in the comparison.
  WriteNifti(base + "/r1/brain.nii", grid,
             [](double x, double y, double z) { return x < 0 && y < 0 ? 1 + (z > 0) : 0; });
  const NiftiVolume mask = ReadVolume(base + "/r1/brain.nii");
  ASSERT_EQ(mask.at(0, 0, 0), 1);
  ASSERT_EQ(mask.at(0, 0, 1), 2);
  // The flip setting must make no difference: both rows expect the same voxels.
  const struct {
    const char *name;
    bool flip; // "Apply img flip for SPM compatibility"
  } rows[] = {{"flip on", true}, {"flip off", false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    GeneralSettings::GetInstance()->imgFlipSPM = row.flip;
    TBatchAttrib &b = *TBatchAttrib::GetInstance();
    // Set again on each pass, since the run replaces the name with that of the resampled mask, as
    // checked below.
    b.sRoiBrainMask = "brain.nii";
    b.bResampleMask = true;
    b.bResampleExclMask = false;
    window->getImgList()->Clear();
    window->getImgList()->Add(base + "/r1/img.nii");
    TBatchUnit(plugin, host).doPreResample();
    EXPECT_EQ(b.sRoiBrainMask, "./resampled_brain.nii");
    const NiftiVolume out = ReadVolume(base + "/r1/resampled_brain.nii");
    ASSERT_EQ(out.voxels.size(), mask.voxels.size());
    EXPECT_EQ(out.voxels, mask.voxels);
    EXPECT_EQ(host->getActiveDomainIF(), nullptr);
    fs::remove(base + "/r1/resampled_brain.nii");
  }
}

} // namespace
