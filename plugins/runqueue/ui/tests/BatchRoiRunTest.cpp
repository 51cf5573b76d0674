// The ROI analysis and Dice Coefficient tabs and runs in the real program's
// main window: NIfTI images and masks written here, the file searches, the
// tables on the clipboard, the pixel value files, the messages and the save
// dialog answered through its seam.

#include "app/host/TPluginManagerModule.h"
#include "app/ui/TMainForm.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/BatchRoiFiles.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/ui/TBatchRoiTabs.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/Clipboard.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

using namespace batch_test;

namespace {

// Reads in binary mode so that CRLF pairs arrive unchanged, which the comparisons with the
// clipboard text and Lines depend on. A file that cannot be opened gives an empty string.
std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The lines of a CRLF text (a lone LF stays inside its line).
std::vector<std::string> Lines(const std::string &text) {
  // For "a\r\nb\nc\r\n" the result is "a" and "b\nc": a closing CRLF adds no empty last line,
  // while a tail without CRLF still counts as a line.
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  if (at < text.size())
    lines.push_back(text.substr(at));
  return lines;
}

// The length of values has to equal the product of the four sizes. WriteNifti copies both to the
// file without comparing them, so a mismatch would produce a header that disagrees with its data.
struct Volume {
  int nx = 2, ny = 2, nz = 1, nt = 1;
  std::vector<int16_t> values; // nx * ny * nz * nt, x fastest
  float slope = 1;
  float dx = 1, dy = 1, dz = 1;
};

// A 16-bit NIfTI-1 file.
void WriteNifti(const std::string &path, const Volume &v) {
  // The 348 header bytes are followed by four zero bytes, meaning no header extension, so the
  // voxels start at byte 352. Fields not set below stay zero.
  std::vector<char> header(352, 0);
  auto put = [&](size_t at, const auto &value) { std::memcpy(header.data() + at, &value, sizeof value); };
  put(0, int32_t(348));
  // The first entry is the number of dimensions. It becomes 4 as soon as there is more than one
  // time point, and that is what makes an image count as a time series.
  const int16_t dim[8] = {
      int16_t(v.nt > 1 ? 4 : 3), int16_t(v.nx), int16_t(v.ny), int16_t(v.nz), int16_t(v.nt), 1, 1, 1};
  std::memcpy(header.data() + 40, dim, sizeof dim);
  // Type 4 is a signed 16-bit integer and has to agree with the 16 bits per voxel in the next
  // field and with the two bytes per value written at the end.
  put(70, int16_t(4));
  put(72, int16_t(16));
  const float pixdim[8] = {1, v.dx, v.dy, v.dz, 1, 0, 0, 0};
  std::memcpy(header.data() + 76, pixdim, sizeof pixdim);
  // The data offset is a float in this format and must match the size of the header buffer.
  put(108, 352.0f);
  // A reader computes value = stored * slope + intercept. With slope 0.5 a stored 3 means 1.5; the
  // intercept after it stays 0.
  put(112, v.slope);
  put(116, 0.0f);
  // This magic marks header and voxels as sharing one file.
  std::memcpy(header.data() + 344, "n+1\0", 4);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(header.data(), std::streamsize(header.size()));
  out.write(reinterpret_cast<const char *>(v.values.data()), std::streamsize(v.values.size() * 2));
}

// Keeps the default size of 2 x 2 x 1, so callers must pass exactly four values.
Volume Flat(std::vector<int16_t> values, float slope = 1) {
  Volume v;
  v.values = std::move(values);
  v.slope = slope;
  return v;
}

// Gives a single time point; a caller that wants more has to set nt and supply the extra values
// itself.
Volume Filled(int nx, int ny, int nz, int16_t value) {
  Volume v;
  v.nx = nx;
  v.ny = ny;
  v.nz = nz;
  v.values.assign(size_t(nx * ny * nz), value);
  return v;
}

// Both helpers return references into the one shared settings object, so an assignment through
// them is what the next run reads. The fixture has to put the old values back afterwards.
TBatchAttrib &B() { return *TBatchAttrib::GetInstance(); }
StatSettings &St() { return B().fStatSettings; }

// Only the mean and the pixel count, no file name.
void MeanAndCount() {
  // Starts from fresh defaults, so nothing a test set earlier survives, and then turns columns
  // off. What stays on gives the header "Mean;# pixels in mask;".
  StatSettings &s = St();
  s = StatSettings();
  s.showFileSpecs = false;
  s.doSD = s.doMedian = s.doIQR = s.doPercentiles = s.doPercentileMeans = s.doHistogram = s.doMinMax =
      s.doMaskVol = false;
  // Upper outliers stay in, so that the expected means can be worked out by hand from the listed
  // pixels.
  s.ExclHighOutliers = false;
}

// Runs the batch analyses against a real main window and its plug-in host. A test writes images
// with AddEntry or AddFile, adjusts the shared settings through B and St, and calls RunRoi or
// RunDice, which return the table read back from the clipboard. Messages go to a recording sink
// and the save dialog is replaced by a function, so no dialog waits for a user. SetUp changes
// process-wide state (settings, environment, hooks, message sink), and TearDown has to undo it.
class RoiRun : public ::testing::Test {
protected:
  void SetUp() override {
    base = ScratchFolder();
    // These copies must be taken before anything below changes the shared objects, because
    // TearDown writes them back.
    savedBatch = B();
    savedGeneral = *GeneralSettings::GetInstance();
    GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
    fs::create_directories(base + "/modules");
    // The variable has to be set before the main window is built and defines its plug-ins. The
    // folder it names was just created and is empty.
    setenv("VELM_PLUGIN_DIR", (base + "/modules").c_str(), 1);
    // Answers each message box with true instead of showing it; a modal box would stop the test.
    TMessageBoxes::TestHook() = [](TMessageBoxes::Kind, const QString &) { return true; };
    mainForm = std::make_unique<TMainForm>();
    mainForm->definePlugins();
    previousSink = setMessageSink(&messages);
    host = TPluginManagerModule::peekInstance();
    window = std::make_unique<TBatchSettingsForm>(nullptr, &plugin, host);
    // The plug-in is handed the window the fixture already owns, so the tests can reach its edits
    // and lists directly. The window must therefore exist before the plug-in's action is
    // performed.
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(window.get());
    });
    plugin.init(host);
    // A failure here is fatal for SetUp, and the test body is then not run.
    ASSERT_TRUE(plugin.performAction(0));
    window->BaseDirEdit->setText(QString::fromStdString(base));
    B().sBaseDir = base;
    B().bResampleMask = B().bResampleExclMask = false;
    B().sRoiBrainMask = "mask.nii";
    B().sVesselMask.clear();
    B().iMaskCutoff = B().iExclMaskCutoff = 0;
    B().saveRoiDataToFile = B().bExportPixelValues = false;
    MeanAndCount();
    // Stands in for the save dialog: it notes the suggested file name and answers with saveTo.
    // While saveTo is empty it returns false, like a cancelled dialog.
    batchroi::tableSaveDialog() = [this](const std::string &start, std::string &path) {
      offered.push_back(start);
      path = saveTo;
      return !saveTo.empty();
    };
  }
  void TearDown() override {
    // Images are closed and their pending deletions carried out while the windows still exist; the
    // windows themselves go further down.
    mainForm->closeAll();
    Settle();
    // The function captures the fixture, which is about to be destroyed, so it must not stay
    // installed. The same holds for the window maker below.
    batchroi::tableSaveDialog() = nullptr;
    BatchScreen::takeKey() = nullptr;
    BatchSettingsView::setMaker({});
    window.reset();
    mainForm.reset();
    // The sink in use is a member of this fixture, so the earlier one has to return before the
    // fixture ends.
    setMessageSink(previousSink);
    TMessageBoxes::TestHook() = nullptr;
    unsetenv("VELM_PLUGIN_DIR");
    B() = savedBatch;
    *GeneralSettings::GetInstance() = savedGeneral;
    // Later tests start from the temporary folder, whatever working directory the run left behind.
    fs::current_path(fs::temp_directory_path());
  }
  // Handling one event can post another, hence several rounds. Deferred deletions are sent
  // explicitly because processEvents does not deliver them when no event loop is running.
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  std::string Case(int c) const { return base + "/case" + std::to_string(c); }
  // Lists base/caseN/img.nii for the run.
  std::string AddEntry(int c, const Volume &image, const std::string &name = "img.nii") {
    // Each case has its own folder, since masks are looked up beside the image. The order of the
    // calls is the order in which the run visits the entries.
    const std::string path = Case(c) + "/" + name;
    WriteNifti(path, image);
    window->getImgList()->Add(path);
    return path;
  }
  // Writes a file without listing it, as is needed for masks and for files that a search has to
  // find by itself.
  void AddFile(int c, const std::string &name, const Volume &v) { WriteNifti(Case(c) + "/" + name, v); }
  // Clipboard and messages are emptied first, so what is read afterwards belongs to this run. If
  // the run copies nothing, the result is an empty vector.
  std::vector<std::string> RunRoi() {
    clipboard().setText("");
    messages.shown.clear();
    TBatchUnit(&plugin, host).doROIMaskAnalysis();
    Settle();
    return Lines(clipboard().getText());
  }
  // Works like RunRoi, but the directories must already have been listed by the tab's scan.
  std::vector<std::string> RunDice() {
    clipboard().setText("");
    messages.shown.clear();
    TBatchUnit(&plugin, host).doDCAnalysis();
    Settle();
    return Lines(clipboard().getText());
  }
  // Pixel k of the file's first image as the program reads it.
  float LoadedValue(const std::string &path, int k) {
    // Loads the file through the main window as a single image and multiplies the stored pixel by
    // its scale, so a test can use the exact float the program works with rather than a decimal
    // literal.
    plat::TStringList list;
    list.Add(path);
    mainForm->loadImages(&list, 1, 1, 1, false, nullptr, nullptr, true);
    WinDomainInterface *d = host->getActiveDomainIF();
    const nImage *image = d && d->getActiveImageArray() ? d->getActiveImageArray()->getItem(0) : nullptr;
    // The value is copied before the images are closed, as the pixel data belongs to them. If
    // nothing was loaded, the large negative number makes the caller's comparison fail.
    const float v = image ? float(image->pixels[k]) * image->pixelScale : -1e9f;
    mainForm->closeAll();
    Settle();
    return v;
  }
  // Prints a float widened to double with 15 digits, so rounding of the float shows: 0.2f becomes
  // 0.200000002980232.
  static std::string Text(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", double(v));
    return text;
  }
  std::string Shown() const { return messages.shown.empty() ? std::string() : messages.shown.back(); }

  // An empty saveTo means that the user cancels the save dialog.
  std::string base, saveTo;
  std::vector<std::string> offered;
  TBatchAttrib savedBatch;
  GeneralSettings savedGeneral;
  Messages messages;
  MessageSink *previousSink = nullptr;
  std::unique_ptr<TMainForm> mainForm;
  VLMHostInterface *host = nullptr;
  // The plug-in's destructor saves the batch settings. It runs after TearDown, so by then the
  // shared object holds its original values again.
  BatchPluginInstance plugin;
  std::unique_ptr<TBatchSettingsForm> window;
};

} // namespace

// Each case leaves a different subset of four pixels, and the row's mean and count together tell
// which ones were kept.
TEST_F(RoiRun, MasksAndValueFiltersSelectThePixels) {
  struct Selection {
    const char *name;
    std::vector<int16_t> image, mask;
    float maskSlope;
    // In these cases criterion 2 keeps mask values above the cutoff, 1 those equal to it and 0
    // those at or below it. For the mask 0, 1, 2, -1 and cutoff 0, criterion 2 keeps 20 and 30
    // (mean 25), and criterion 0 keeps 10 and 60 (mean 35).
    int criterion, cutoff;
    std::vector<int16_t> exclusion; // none when empty
    // Pixels whose exclusion value lies above this cutoff are dropped. With exclusion values 0, 1,
    // 2, 0 and cutoff 1 only the 30 goes, leaving (10 + 20 + 60) / 3 = 30.
    int exclusionCutoff;
    // Of -10, 20, 0, 60 the negative switch drops only the -10, so the zero still counts: 80 / 3 =
    // 26.67 over three pixels. With the zeros switch as well, 20 and 60 remain, with mean 40.
    bool negative, zeros;
    const char *row; // mean;count;
  } const cases[] = {
      {"greater than 0", {10, 20, 30, 60}, {0, 1, 2, -1}, 1, 2, 0, {}, 0, false, false, "25;2;"},
      {"at most 0", {10, 20, 30, 60}, {0, 1, 2, -1}, 1, 0, 0, {}, 0, false, false, "35;2;"},
      {"equal to 2", {10, 20, 30, 60}, {0, 1, 2, -1}, 1, 1, 2, {}, 0, false, false, "30;1;"},
      {"scaled mask", {10, 20, 30, 60}, {0, 1, 2, 3}, 0.5f, 2, 1, {}, 0, false, false, "60;1;"},
      {"exclusion", {10, 20, 30, 60}, {1, 1, 1, 1}, 1, 2, 0, {0, 1, 2, 0}, 1, false, false, "30;3;"},
      {"negative dropped",
       {-10, 20, 0, 60},
       {1, 1, 1, 1},
       1,
       2,
       0,
       {},
       0,
       true,
       false,
       "26.6666660308838;3;"},
      {"zeros dropped too", {-10, 20, 0, 60}, {1, 1, 1, 1}, 1, 2, 0, {}, 0, true, true, "40;2;"},
  };
  for (const Selection &c : cases) {
    SCOPED_TRACE(c.name);
    window->getImgList()->Clear();
    // Removes the previous case's files, so that an exclusion mask written earlier cannot be found
    // by a later case.
    fs::remove_all(Case(1));
    AddEntry(1, Flat(c.image));
    // The cutoff is compared with scaled mask values: stored 0 to 3 at slope 0.5 become 0, 0.5, 1
    // and 1.5, so above 1 only the last pixel is left. Unscaled values would let two pixels
    // through.
    AddFile(1, "mask.nii", Flat(c.mask, c.maskSlope));
    St().pixInclude = c.criterion;
    B().iMaskCutoff = c.cutoff;
    B().sVesselMask = c.exclusion.empty() ? "" : "excl.nii";
    if (!c.exclusion.empty())
      AddFile(1, "excl.nii", Flat(c.exclusion));
    B().iExclMaskCutoff = c.exclusionCutoff;
    St().ExclNegative = c.negative;
    St().ExclZeros = c.zeros;
    const auto table = RunRoi();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0], "Mean;# pixels in mask;");
    EXPECT_EQ(table[1], c.row);
    EXPECT_EQ(Shown(), "ROI data from 1 cases copied to clipboard");
  }
}

TEST_F(RoiRun, AbsoluteCutoffKeepsTheValueAtTheCutoff) {
  // About 0.05 and 0.04 as the program reads them; the cutoff is the first one's value.
  const std::string path = AddEntry(1, Flat({5, 4, 100, 100}, 0.01f));
  // The program shows the file mirrored in both directions: its first voxel is the last pixel.
  const float at = LoadedValue(path, 3), below = LoadedValue(path, 2), top = LoadedValue(path, 0);
  ASSERT_NEAR(at, 0.05f, 1e-3);
  ASSERT_LT(below, at);
  // Without an inclusion mask name all pixels of the image are considered.
  B().sRoiBrainMask.clear();
  St().doMean = false;
  St().doMinMax = true;
  St().applyCutoff = true;
  // The pixel equal to the cutoff must stay: about 0.05, 1 and 1 remain, which is a count of 3. A
  // strict comparison would give 2 and a minimum of 1.
  St().cutoff = at;
  const auto table = RunRoi();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1], Text(at) + ";" + Text(top) + ";3;");
}

// Each of the six entries has a different mask situation. A missing or ill-fitting inclusion mask
// and an ill-fitting exclusion mask cost the entry its row. A missing exclusion mask is reported
// but the row is still written, and an empty selection gets a row without a message.
TEST_F(RoiRun, MissingAndInconsistentMasksAndAnEmptySelection) {
  AddEntry(1, Flat({1, 2, 3, 4})); // no mask
  const std::string second = AddEntry(2, Flat({1, 2, 3, 4}));
  AddFile(2, "mask.nii", Flat({1, 1, 1, 1})); // no exclusion mask
  AddEntry(3, Flat({1, 2, 3, 4}));
  AddFile(3, "mask.nii", Filled(2, 2, 2, 1));
  AddFile(3, "excl.nii", Flat({0, 0, 0, 0}));
  AddEntry(4, Flat({1, 2, 3, 4}));
  AddFile(4, "mask.nii", Flat({1, 1, 1, 1}));
  AddFile(4, "excl.nii", Filled(2, 2, 2, 0));
  AddEntry(5, Flat({1, 2, 3, 4}));
  AddFile(5, "mask.nii", Flat({1, 1, 1, 1}));
  // All values exceed the exclusion cutoff of 0, so no pixel is left.
  AddFile(5, "excl.nii", Flat({5, 5, 5, 5}));
  AddEntry(6, Flat({1, 2, 3, 4}));
  AddFile(6, "mask.nii", Filled(3, 3, 1, 1)); // one slice of another matrix
  B().sVesselMask = "excl.nii";
  St().showFileSpecs = true;
  St().doHistogram = true;
  St().histBins = 2;
  St().histBinFract = true;
  St().doMean = St().doMaskVoxCount = false;
  const auto table = RunRoi();
  // The header and the rows of entries 2 and 5.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[1].substr(0, second.size() + 1), second + ";");
  EXPECT_EQ(table[2], Case(5) + "/img.nii;0;0;;No pixels");
  // Problems are collected in the order of the entries, each on a new line, and shown once instead
  // of the success message.
  EXPECT_EQ(Shown(),
            "\nROI mask file does not exist: " + Case(1) + "/mask.nii" +
                "\nROI exclusion mask file does not exist: " + Case(2) + "/excl.nii" +
                "\nInconsistent dimensions for image and ROI mask in directory: " + Case(3) + "/" +
                "\nInconsistent dimensions for image and exclusion ROI mask in directory:" + Case(4) + "/" +
                "\nInconsistent dimensions for image and ROI mask in directory: " + Case(6) + "/");
}

// A uniform image makes the statistics predictable: mean, median and percentiles are all 3 and the
// standard deviation is 0, so the row mainly checks column order, units and histogram.
TEST_F(RoiRun, HeaderRowAreaAndVolume) {
  Volume image = Filled(20, 20, 1, 3);
  // 400 pixels of 0.5 x 0.5 mm cover 100 square mm, which is 1 square cm. With 2 mm slices that
  // makes 200 cubic mm, or 0.2 mL.
  image.dx = image.dy = 0.5f;
  image.dz = 2;
  AddEntry(1, image);
  B().sRoiBrainMask.clear();
  // Undoes the reduction made in SetUp, so that the full set of columns appears.
  St() = StatSettings();
  St().iPercentExcluded = 5;
  St().histBins = 2;
  // Two bins over 0 to 4 are 2 wide with centres 1 and 3. The value 3 falls into the second, hence
  // heights 0 and 1 and a peak of 1 at 3.
  St().histMinX = 0;
  St().histMaxX = 4;
  St().ExclHighOutliers = false;
  const auto table = RunRoi();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0], "FileName;Mean;Median;SD;5 percentile;95 percentile;Q1;Q3;Min;Max;Mean of low 5 "
                      "percentile;Mean of high 5 percentile;HistPeak;X at Peak;# pixels in mask;Mask area "
                      "(cm^2);Mask vol (mL);Centre location of 1. bin;Centre location of 2. bin;Height of 1. "
                      "bin;Height of 2. bin;");
  EXPECT_EQ(table[1], Case(1) + "/img.nii;3;3;0;3;3;3;3;3;3;3;3;1;3;400;1;0.200000002980232;1;3;0;1;");
  // From the third bin on the header carries just the number. The upper percentile is 100 minus
  // the set one, so 10 gives 10 and 90.
  St().histBins = 4;
  St().iPercentExcluded = 10;
  const auto numbered = RunRoi();
  EXPECT_NE(numbered[0].find("10 percentile;90 percentile;"), std::string::npos);
  EXPECT_NE(numbered[0].find("Centre location of 2. bin;3.;4.;Height of 1. bin;Height of 2. bin;3.;4.;"),
            std::string::npos);
}

TEST_F(RoiRun, TimePointsGiveOneMedianEach) {
  Volume image;
  image.nz = 2;
  image.nt = 3;
  // Per time point the first slice holds 10t + 1, 2, 3 and 9, and the second holds 50s. The median
  // of the first slice is 10t + 2.5 while its mean is 10t + 3.75, so the two cannot be confused.
  for (int t = 0; t < 3; ++t)
    for (int16_t v : {1, 2, 3, 9, 50, 50, 50, 50})
      image.values.push_back(int16_t(v < 50 ? 10 * t + v : v));
  const std::string path = AddEntry(1, image);
  AddEntry(2, Flat({1, 2, 3, 4})); // not 4D: no row
  // The mask selects the first slice. If the 50s were included, the first median would be (9 + 50)
  // / 2 = 29.5.
  Volume mask = Filled(2, 2, 2, 0);
  std::fill(mask.values.begin(), mask.values.begin() + 4, 1);
  AddFile(1, "mask.nii", mask);
  AddFile(2, "mask.nii", Flat({1, 1, 1, 0}));
  St().showFileSpecs = true;
  St().doMedian = true;
  St().doDynStats = true;
  const auto table = RunRoi();
  ASSERT_EQ(table.size(), 2u);
  // The mean is still switched on, yet in this mode the header names just the median, and once for
  // all time points.
  EXPECT_EQ(table[0], "FileName;Median;");
  EXPECT_EQ(table[1], path + ";2.5;12.5;22.5;");
}

// The same settings are written twice with differences: the block in the table includes the
// inclusion criterion, the one in the pixel value file does not.
TEST_F(RoiRun, SettingsBlockAndPixelValueFile) {
  const std::string path = AddEntry(1, Flat({30, 10, 20, 40}));
  AddFile(1, "mask.nii", Flat({1, 1, 1, 0}));
  B().sVesselMask = "excl.nii";
  AddFile(1, "excl.nii", Flat({0, 0, 0, 0}));
  B().iExclMaskCutoff = 2;
  B().bExportPixelValues = true;
  B().sPixelValueFileName = "PixelValues_";
  St().showStatsSettings = true;
  const auto table = RunRoi();
  // Header, one data row and ten entries of settings. The mask name and its criterion are joined
  // by a lone LF and so count as one entry.
  ASSERT_EQ(table.size(), 12u);
  const std::vector<std::string> block(table.begin() + 2, table.end());
  EXPECT_EQ(block, (std::vector<std::string>{
                       "  ", "  ", "-----------Stats settings --------------------------------",
                       "Exlude upper outliers from stats; false", "Exlude lower outliers from stats; false",
                       "Exclude zero-values from stats; false", "Set negative values to zero; false",
                       "Use abs. cutoff value; false",
                       "ROI mask name; mask.nii\nMask inclusion criterion: Pixels greater "
                       "than ; 0",
                       "Exclusion mask name; excl.niiExclusion mask cutoff; 2"}));
  // The file lies beside the image; its name is the set prefix plus the image name without
  // extension. The selected 30, 10 and 20 are written in ascending order.
  const std::string values = ReadText(Case(1) + "/PixelValues_img.txt");
  EXPECT_EQ(values,
            "Input file name; " + path +
                "\r\n-----------Stats settings --------------------------------\r\nExlude upper outliers "
                "from stats; false\r\nExlude lower outliers from stats; false\r\nExclude zero-values from "
                "stats; false\r\nSet negative values to zero; false\r\nUse abs. cutoff value; false\r\n"
                "ROI mask name; mask.nii\r\nExclusion mask name; excl.niiExclusion mask cutoff; 2\r\n"
                "\nImage pixel values\n-------------------------------------------\r\n10.0000;\r\n"
                "20.0000;\r\n30.0000;\r\n");
}

TEST_F(RoiRun, PreResampledMaskNamesAreWrittenAndRestored) {
  AddEntry(1, Flat({30, 10, 20, 40}));
  AddFile(1, "mask.nii", Flat({1, 0, 0, 1}));
  // The run switches to the resampled mask it writes, which shows in the settings block, and must
  // put the user's own name back at the end.
  B().bResampleMask = true;
  St().showStatsSettings = true;
  const auto table = RunRoi();
  ASSERT_GE(table.size(), 3u);
  EXPECT_EQ(table[1], "35;2;");
  EXPECT_EQ(table.back(),
            "ROI mask name; ./resampled_mask.nii\nMask inclusion criterion: Pixels greater than ; 0");
  EXPECT_EQ(B().sRoiBrainMask, "mask.nii");
  EXPECT_TRUE(fs::exists(Case(1) + "/resampled_mask.nii"));
}

// Ten entries are far more than the three that should be processed, so a run that ignored the key
// would show at once in the table size.
TEST_F(RoiRun, EscapeStopsAfterTheCurrentEntryAndErrorsReplaceTheMessage) {
  for (int c = 1; c <= 10; ++c) {
    AddEntry(c, Flat({1, 2, 3, 4}));
    AddFile(c, "mask.nii", Flat({1, 1, 1, 1}));
  }
  int looks = 0;
  // The key is asked for once per entry. Escape at the third look still lets the third row be
  // written, giving the header and three rows.
  BatchScreen::takeKey() = [&] { return ++looks == 3 ? BatchScreen::Key::Escape : BatchScreen::Key::None; };
  B().saveRoiDataToFile = true;
  saveTo = base + "/roi.txt";
  auto table = RunRoi();
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(offered, std::vector<std::string>{"ROI_Data.txt"});
  EXPECT_EQ(Shown(), "ROI data from 3 cases copied to clipboard and saved to file: " + saveTo);
  EXPECT_EQ(Lines(ReadText(saveTo)), table);

  // The failing second entry also uses up a look, so the run again ends after entry 3, now with
  // the rows of 1 and 3.
  looks = 0;
  fs::remove(Case(2) + "/mask.nii");
  table = RunRoi();
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(Shown(), "\nROI mask file does not exist: " + Case(2) + "/mask.nii");
}

// ---- Dice

namespace {

// The index runs through the slices one after another, 100 voxels each; index 150 is the middle of
// the second slice.
Volume Mask(int nz, const std::function<int16_t(int)> &value) {
  Volume v = Filled(10, 10, nz, 0);
  for (size_t i = 0; i < v.values.size(); ++i)
    v.values[i] = value(int(i));
  return v;
}

} // namespace

TEST_F(RoiRun, DiceRowsOfOneMask) {
  // A fixed seed gives the same masks on each run. Both masks draw from this one generator, so
  // their order matters.
  std::mt19937 random(3);
  Volume a = Mask(2, [&](int) { return int16_t(random() % 2); });
  Volume b = Mask(2, [&](int) { return int16_t(random() % 3); });
  int na = 0, nb = 0, both = 0;
  for (size_t i = 0; i < a.values.size(); ++i) {
    na += a.values[i] > 0;
    nb += b.values[i] > 0;
    both += a.values[i] > 0 && b.values[i] > 0;
  }
  // Dice is twice the overlap divided by the sum of both sizes; 2.0 keeps the division from being
  // done in integers.
  char dice[16];
  std::snprintf(dice, sizeof dice, "%6.4f", 2.0 * both / (na + nb));
  struct Pair {
    Volume ref, mask;
    // Two empty masks must give 0.0000 rather than the result of 0 / 0. In the fourth case
    // negative voxels do not count as mask, so 2 * 50 / (100 + 50) = 0.6667.
    std::string row;
  } const cases[] = {
      {Mask(1, [](int) { return int16_t(1); }), Mask(1, [](int) { return int16_t(1); }),
       "100;100;100;1.0000"},
      {Mask(2, [](int i) { return int16_t(i < 100); }), Mask(2, [](int i) { return int16_t(i >= 150); }),
       "100;50;0;0.0000"},
      {Mask(1, [](int) { return int16_t(0); }), Mask(1, [](int) { return int16_t(0); }), "0;0;0;0.0000"},
      {Mask(1, [](int) { return int16_t(1); }), Mask(1, [](int i) { return int16_t(i < 50 ? -5 : 2); }),
       "100;50;50;0.6667"},
      {a, b, std::to_string(na) + ";" + std::to_string(nb) + ";" + std::to_string(both) + ";" + dice},
  };
  int c = 0;
  for (const Pair &one : cases) {
    ++c;
    AddFile(c, "RefMask.nii", one.ref);
    AddFile(c, "Mask2.nii", one.mask);
  }
  // With the first field blank, the mask from the second field is still headed mask1: columns are
  // numbered by the masks in use, not by field.
  window->diceTab()->MaskEdits[0]->setText("");
  window->diceTab()->MaskEdits[1]->setText("Mask2.nii");
  // The scan fills the list that the run works through, so it has to come first.
  window->diceTab()->scanForDCAnalysisFiles();
  EXPECT_EQ(window->Label6->text().toStdString(), "Valid mask directories detected: 5");
  saveTo = base + "/dice.txt";
  const auto table = RunDice();
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[0], "Directory;#reference;#mask1;#ref AND mask1;DC ref & mask1");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(table[i + 1], Case(i + 1) + ";" + cases[i].row) << i;
  EXPECT_EQ(offered, std::vector<std::string>{"DC_Analysis_Data.txt"});
  EXPECT_EQ(Shown(), "DC analysis from 5 cases copied to clipboard and saved to file: " + saveTo);
  EXPECT_EQ(ReadText(saveTo), clipboard().getText());
}

TEST_F(RoiRun, DiceWithFourMasksAndAShortMask) {
  // Every second of 200 voxels is set, which gives 100 for each count and a coefficient of 1.
  const Volume full = Mask(2, [](int i) { return int16_t(i % 2); });
  for (int c = 1; c <= 2; ++c) {
    AddFile(c, "RefMask.nii", full);
    for (int j = 1; j <= 4; ++j)
      AddFile(c, "Mask" + std::to_string(j) + ".nii",
              c == 2 && j == 2 ? Mask(1, [](int) { return 1; }) : full);
  }
  for (int j = 0; j < 4; ++j)
    window->diceTab()->MaskEdits[j]->setText(QString("Mask%1.nii").arg(j + 1));
  window->diceTab()->scanForDCAnalysisFiles();
  const auto table = RunDice();
  // One mask with a single slice is enough to drop the whole second directory from the table,
  // although its other masks fit.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0],
            "Directory;#reference;#mask1;#mask2;#mask3;#mask4;#ref AND mask1;#ref AND mask2;#ref AND "
            "mask3;#ref AND mask4;#DC ref & mask1;DC ref & mask2;DC ref & mask3;DC ref & mask4");
  EXPECT_EQ(table[1], Case(1) + ";100;100;100;100;100;100;100;100;100;1.0000;1.0000;1.0000;1.0000");
  EXPECT_EQ(Shown(),
            "\nInconsistent mask size or slice count between ref and mask2 in directory: " + Case(2));
}

// ---- The tabs

TEST_F(RoiRun, RoiSearchListsTheFilesOfFoldersWithTheInclusionMask) {
  // Folder 1 has the inclusion mask and folder 2 does not, so only folder 1's images may be
  // listed. The exclusion mask named below exists in neither, which must not keep folder 1 out.
  AddFile(1, "rCBV.nii", Flat({1, 1, 1, 1}));
  AddFile(1, "rCBF.nii", Flat({1, 1, 1, 1}));
  AddFile(1, "mask.nii", Flat({1, 1, 1, 1}));
  AddFile(2, "rCBV.nii", Flat({1, 1, 1, 1}));
  TBatchRoiTab &tab = *window->roiTab();
  tab.ImMapEdits[1]->setText("rCBF.nii");
  tab.VesselMaskEdit->setText("excl.nii");
  window->setActiveTab("ROI analysis");
  window->SearchForCBVfilesButtonClick();
  plat::TStringList &files = *window->getImgList();
  ASSERT_EQ(files.Count(), 2);
  EXPECT_EQ(files.Get(0), Case(1) + "/rCBV.nii");
  EXPECT_EQ(files.Get(1), Case(1) + "/rCBF.nii");
  EXPECT_EQ(window->Label6->text().toStdString(), "Image files detected: 2");

  // A search that finds nothing must also empty the list of the previous one, or the process
  // button would run on old files.
  tab.RoiBrainMaskEdit->setText("none.nii");
  window->SearchForCBVfilesButtonClick();
  EXPECT_EQ(files.Count(), 0);
  messages.shown.clear();
  window->OKBtnClick();
  EXPECT_EQ(Shown(), "No image files detected");
}

TEST_F(RoiRun, DefaultSetsItsValuesAndLeavesTheRest) {
  TBatchRoiTab &tab = *window->roiTab();
  // These values differ from what the button sets, so each check below shows either a real change
  // or a value left untouched.
  St().doIQR = St().doMaskVol = St().ExclHighOutliers = true;
  St().iPercentExcluded = 12;
  St().histBins = 7;
  St().showStatsSettings = true;
  St().histBinFract = false;
  B().sRoiBrainMask = "brain.nii";
  tab.RoiStatsDefaultBtnClick();
  EXPECT_FALSE(St().doIQR);
  EXPECT_FALSE(St().doMaskVol);
  EXPECT_FALSE(St().ExclHighOutliers);
  EXPECT_TRUE(St().histLowPass);
  EXPECT_FLOAT_EQ(St().cutoff, 0.05f);
  EXPECT_EQ(tab.PercentExludedLMDSpinEdit->value(), 5);
  EXPECT_EQ(tab.HistBinsSpinEdit->value(), 100);
  EXPECT_TRUE(tab.OPStatsSettingCheckBox->isChecked()); // left alone
  EXPECT_FALSE(tab.GetHistBinFractCheckBox->isChecked());
  EXPECT_EQ(tab.RoiBrainMaskEdit->text().toStdString(), "brain.nii");

  tab.ExportPixelValuesCheckBox->click();
  // Compares the two states with each other, so the check holds whichever way the click turned the
  // box.
  EXPECT_EQ(tab.PixelValueFileNameEdit->isEnabled(), tab.ExportPixelValuesCheckBox->isChecked());
  // The edit accepts fractions but the stored cutoff is an integer: 2.7 is cut to 2, not rounded
  // to 3.
  tab.LMDMaskCutoffEdit->setValue(2.7);
  tab.PercentExludedLMDSpinEdit->setValue(8);
  tab.setRoiAttrib();
  EXPECT_EQ(B().iMaskCutoff, 2);
  EXPECT_EQ(St().iPercentExcluded, 8);
}
