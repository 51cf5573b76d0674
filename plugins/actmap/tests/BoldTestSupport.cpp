/*
 * Tests get an in-memory image series, derived map domains and a message recorder here, so the
 * engine runs without windows or stored scans. BoldSetup::Make ties them together: it builds the
 * series, the response function and the design, writes a DesignFile to disk, reads it back and
 * computes the matrix that FillSynthetic later turns into pixel values. Domains own their images
 * and hand out lists of raw pointers to them. Progress and message records are written under a
 * mutex, while hooks such as onSmooth let a test act in the middle of a call.
 */
#include "plugins/actmap/tests/BoldTestSupport.h"

#include "pixstore/ImagePar.h"
#include "platform/rtl/Classes.h"
#include "platform/thread/Thread.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BoldResponseFunction.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/detail/DesignText.h"
#include "stagechain/PipeLineController.h"

#include "matrixkit/TMatrixD.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>

// ---- FakeMapDomain

std::atomic<int> FakeMapDomain::alive{0};

FakeMapDomain::FakeMapDomain() { ++alive; }

FakeMapDomain::~FakeMapDomain() {
  // Observers hear about the end while the members still exist; the count drops only after they
  // have been told.
  observable.notify(Domain::makeAspectSet(0));
  --alive;
}

void FakeMapDomain::addImage(nImage *image, OverlaySpecList *, std::string *description, bool) {
  // The map gets its own image, so later changes to the caller's pixels do not reach the stored
  // copy.
  auto copy = std::make_unique<nImage>(nullptr, image->filePath);
  copy->width = image->width;
  copy->height = image->height;
  copy->pixelCount = image->pixelCount;
  copy->pixelScale = image->pixelScale;
  copy->decimals = image->decimals;
  copy->imageMin = image->imageMin;
  copy->imageMax = image->imageMax;
  copy->windowMin = image->windowMin;
  copy->windowMax = image->windowMax;
  copy->windowWidth = image->windowWidth;
  copy->windowLevel = image->windowLevel;
  copy->imageNo = image->imageNo;
  copy->sliceNo = image->sliceNo;
  if (image->parameters)
    *copy->parameters = *image->parameters;
  // Applied after the parameter copy, so a given description wins over the one copied from the
  // source.
  if (description)
    copy->parameters->seriesDescription = *description;
  if (image->infoLines) {
    copy->infoLines = std::make_unique<plat::TStringList>();
    for (const std::string &line : image->infoLines->Lines())
      copy->infoLines->Add(line);
  }
  // The dimensions are set before the buffer is allocated, and the copy below then moves
  // pixelCount 16-bit values into it.
  copy->Allocate();
  std::memcpy(copy->pixels.get(), image->pixels.get(), sizeof(int16_t) * image->pixelCount);
  // The list borrows the raw pointer; moving the unique_ptr into images does not change the
  // address it holds.
  list.Add(copy.get());
  images.push_back(std::move(copy));
}

void FakeMapDomain::clearImages() {
  // Borrowed pointers go first, so the list never refers to images already destroyed.
  list.Clear();
  images.clear();
}

// ---- FakeSeries

FakeSeries::FakeSeries(int width, int height, int slices, int dynamics, bool seqDynScans)
    : width(width), height(height), slices(slices), dynamics(dynamics), seqDynScans(seqDynScans) {
  const int count = slices * dynamics;
  for (int i = 0; i < count; ++i) {
    auto image = std::make_unique<nImage>(nullptr, "/data/series/image" + std::to_string(i) + ".dcm");
    image->width = width;
    image->height = height;
    image->pixelCount = width * height;
    image->Allocate();
    all.Add(image.get());
    owned.push_back(std::move(image));
  }
  for (int s = 0; s < slices; ++s)
    for (int d = 0; d < dynamics; ++d) {
      // Numbers stored in the images count from 1, while the arguments of Image count from 0.
      // Going through Image keeps the numbering right in both storage orders, but needs the list
      // to be complete.
      Image(s, d)->sliceNo = s + 1;
      Image(s, d)->dynamicNo = d + 1;
    }
}

FakeSeries::~FakeSeries() { Close(); }

void FakeSeries::Close() {
  if (!closed) {
    // Set before notifying, so an observer that calls Close again, or the destructor later, causes
    // no second notification.
    closed = true;
    observable.notify(Domain::makeAspectSet(0));
  }
}

nImage *FakeSeries::Image(int slice, int dynamic) {
  // With 4 slices and 100 scans, Image(2, 3) is item 3 * 4 + 2 = 14 in the default order and 2 *
  // 100 + 3 = 203 when the scans of a slice lie together.
  return all.getItem(seqDynScans ? slice * dynamics + dynamic : dynamic * slices + slice);
}

void FakeSeries::Fill(const std::function<int16_t(int, int, int)> &value) {
  for (int s = 0; s < slices; ++s)
    for (int d = 0; d < dynamics; ++d)
      for (int k = 0; k < width * height; ++k)
        Pixel(s, d, k) = value(s, d, k);
}

void FakeSeries::generateImageArray(int slice, int dynCount, int sliceCount, bool seq, ImageList *out) {
  // Here slice counts from 1, and the layout comes from the arguments, not from the series' own
  // fields. Slice 3 of 4 without seq appends items 2, 6, 10 and so on; out is not emptied first.
  for (int d = 0; d < dynCount; ++d)
    out->Add(all.getItem(seq ? (slice - 1) * dynCount + d : d * sliceCount + slice - 1));
}

void *FakeSeries::getCookie(std::string name) {
  // Looking up with find avoids the null entry that operator[] would insert for an unknown name.
  auto it = cookies.find(name);
  return it == cookies.end() ? nullptr : it->second;
}

void FakeSeries::splitMultiDim(int primary) {
  split = true;
  // Kept after a merge too, so a test can still read it; getNumberOfContainedDomains uses it only
  // while split is set.
  splitArgument = primary;
  ++splits;
}

void FakeSeries::mergeMultiDim() {
  split = false;
  ++merges;
}

WinDomainInterface *FakeSeries::newDerivedDomainIF(bool, bool, bool, QWidget *) {
  // Freed by its Delete method; FakeMapDomain::alive shows whether one is still around.
  return new FakeMapDomain();
}

void FakeSeries::setStatusText(std::string text) {
  std::lock_guard<std::mutex> guard(lock);
  statusTexts.push_back(text);
}

void FakeSeries::setProgressBar(unsigned max, unsigned) {
  std::lock_guard<std::mutex> guard(lock);
  // The start value is ignored and progressSteps is not reset, so steps add up over several runs.
  progressMax = max;
  progressVisible = true;
}

void FakeSeries::stepProgress() {
  std::lock_guard<std::mutex> guard(lock);
  ++progressSteps;
}

void FakeSeries::setProgressBarVisible(bool visible) {
  std::lock_guard<std::mutex> guard(lock);
  progressVisible = visible;
}

void FakeSeries::setGaussRes(GaussSmoothStruct *record, ImagePar *attributes) {
  // Without attributes the voxel is a unit cube.
  record->voxelX = attributes ? attributes->pixelSpacingRow : 1.0f;
  record->voxelY = attributes ? attributes->pixelSpacingColumn : 1.0f;
  record->voxelZ = attributes ? attributes->sliceThickness : 1.0f;
}

void FakeSeries::smoothImages(GaussSmoothStruct *record, bool threeD, void (*progress)(int, int, void *)) {
  // No pixel changes: the call is recorded as a copy of the record, and onSmooth may drive the
  // progress callback.
  smoothedWith = *record;
  smoothed3D = threeD;
  if (onSmooth)
    onSmooth(progress);
}

// ---- RecordingSink

int RecordingSink::showMessage(EIconType icon, EDialogType, const std::string &, const std::string &text) {
  {
    // The inner block releases the mutex before onMessage runs. The hook may therefore call Texts
    // or All, which take the same non-recursive mutex.
    std::lock_guard<std::mutex> guard(lock);
    messages.emplace_back(icon, text);
  }
  if (onMessage)
    onMessage(text);
  // Every message is answered with 1, whatever its dialog type.
  return 1;
}

std::vector<std::string> RecordingSink::Texts(EIconType icon) const {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<std::string> out;
  for (const auto &[i, text] : messages)
    if (i == icon)
      out.push_back(text);
  return out;
}

std::vector<std::string> RecordingSink::All() const {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<std::string> out;
  for (const auto &m : messages)
    out.push_back(m.second);
  return out;
}

void RecordingSink::Clear() {
  std::lock_guard<std::mutex> guard(lock);
  messages.clear();
}

// ---- DesignFile

std::string DesignFile::AllSteps(const std::string &v) {
  // Values are padded with blanks, and one value switches every step on or off together. The Z
  // width stays blank, matching the 2D setting.
  const std::string b = " " + v + " ";
  return "<PreProcOn>" + b + "</PreProcOn><GlmOn>" + b + "</GlmOn><SliceTime><SliceTimeOn>" + b +
         "</SliceTimeOn><InterleavedOn>" + b + "</InterleavedOn><AscendingOn>" + b + "</AscendingOn><OddOn>" +
         b + "</OddOn></SliceTime><Motion><MotionOn>" + b + "</MotionOn></Motion><Gaussian><SmoothOn>" + b +
         "</SmoothOn><GaussDim> 2D </GaussDim><X_dir> 3 </X_dir><Y_dir> 3 </Y_dir><Z_dir> </Z_dir></Gaussian>"
         "<Temporal><TemporalOn>" +
         b + "</TemporalOn><CutOff> 100 </CutOff></Temporal>";
}

std::string DesignFile::Xml() const {
  std::string xml = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<DesignFile>\n"
                    "  <VersionInfo>\n    <Version> BOLD Module version: 1.0 </Version>\n  </VersionInfo>\n";
  // A part is written where its name stands in order, and twice if named twice; a name that is
  // unknown or whose part is unset adds nothing.
  for (const std::string &part : order) {
    if (part == "Settings" && settings)
      xml += "  <Settings>" + *settings + "</Settings>\n";
    else if (part == "Process" && process)
      xml += "  <Process>" + *process + "</Process>\n";
    else if (part == "Contrasts" && contrasts)
      xml += "  <Contrasts>" + *contrasts + "</Contrasts>\n";
    else if (part == "Design" && design)
      xml += "  <Design inSeconds=\"" + inSeconds + "\">" + *design + "</Design>\n";
  }
  return actmap::detail::Utf8ToWindows1252(xml + "</DesignFile>\n");
}

// The temporary stream closes at the end of the statement, so the file is complete on return.
// Binary mode keeps the line ends as they are.
void DesignFile::Write(const std::string &path) const { std::ofstream(path, std::ios::binary) << Xml(); }

// ---- BoldTest

void BoldTest::SetUp() {
  ScratchEnv::SetUp();
  IniSeriesdesk::getInstance(nullptr)->init("1.0");
  previousSink = setMessageSink(&sink);
}

void BoldTest::TearDown() {
  // Shared state is taken down while the recorder is still installed; the previous sink returns
  // before the fixture, and its sink member, is destroyed.
  PipeLineController::deleteInstance();
  BOLDAttrib::ClearInstances();
  // A static flag outlives the test, so it is put back to true for the next one.
  BOLDAttrib::ViewContrastsInMPR = true;
  setMessageSink(previousSink);
  ScratchEnv::TearDown();
}

bool ServeUntil(const std::function<bool()> &done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    // The limit is checked between serves, and a condition that already holds returns true even
    // without time left.
    if (std::chrono::steady_clock::now() > limit)
      return false;
    plat::CheckSynchronize(5);
  }
  // Threads that ended are deleted at the next serve, right after they end.
  while (plat::CheckSynchronize(100)) {
  }
  return true;
}

// ---- BoldSetup

bool BoldSetup::Make(const std::string &folder, int width, int height, int slices, int dynamics,
                     const DesignFile &file) {
  series = std::make_unique<FakeSeries>(width, height, slices, dynamics);
  hrf = std::make_unique<BoldResponseFunction>(nullptr, series.get());
  design = std::make_unique<CBOLDDesign>(nullptr, series.get(), hrf.get());
  const std::string path = folder + "setup.des";
  file.Write(path);
  // On failure the three objects stay set, but no design matrix has been computed by this call.
  if (!design->ReadXMLFromFile(nullptr, path))
    return false;
  design->CalcDesignMatrix();
  return true;
}

BoldSetup::~BoldSetup() {
  // The design was given raw pointers to the other two, and the response function one to the
  // series, so users go before what they use.
  design.reset();
  hrf.reset();
  series.reset();
}

void BoldSetup::FillSynthetic(double base, double amplitude, int patch, double noise, unsigned seed) {
  // A fixed seed makes the noise repeat from run to run with the same standard library.
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0.0, noise);
  const TMatrixD &x = *design->GetDesignMatrix();
  for (int s = 0; s < series->slices; ++s)
    for (int d = 0; d < series->dynamics; ++d)
      for (int k = 0; k < series->width * series->height; ++k) {
        // The remainder is the column and the quotient the row: at width 8 and patch 2, pixels 0,
        // 1, 8 and 9 are active in each slice.
        const bool active = k % series->width < patch && k / series->width < patch;
        // Scans beyond the matrix rows get no signal. Noise is drawn for every pixel, active or
        // not, so changing the patch leaves the noise sequence as it was.
        const double v = base + (active && d < x.GetNrows() ? amplitude * x(d, 0) : 0.0) + normal(random);
        // Rounded to the nearest integer, as a plain cast would cut 100.6 down to 100; the result
        // has to fit into 16 bits.
        series->Pixel(s, d, k) = static_cast<int16_t>(std::lround(v));
      }
}
