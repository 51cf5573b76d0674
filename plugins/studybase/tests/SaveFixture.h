/*
 * Builds source images on disk, lets a test script what the window and the user do, and reads back
 * what a save stored. A Source passes through MakeImage, which writes it with CreateSCUnit and
 * DicomIO and returns what Load reads from that file. Series and ValidSeries own such images and
 * hand bare pointers to an ImageList, which a TestWindow then points at. TestHost takes its
 * answers before the save and keeps its records for afterwards, while TestDb names the database.
 * Stored and Files look at the result. Failed steps in the helpers are recorded without stopping
 * the test.
 */
#pragma once
// The saving tests' world: source series written into the scratch folder and
// loaded as the viewer loads them, a host that answers every question and
// dialog as the test says and notes what it was asked, a window to save, a
// fresh database, and the stored files read back with DCMTK.

#include "io/CreateSCUnit.h"
#include "io/ImageRead.h"
#include "io/TBitmap.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/studybase/TDBFormServices.h"
#include "plugins/studybase/TSaveHost.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "tagkit/DicomIO.h"
#include "testsupport/DicomValidator.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace save_test {

namespace fs = std::filesystem;

// An earlier folder of the same name is deleted with its contents, so two uses of one name must
// not overlap. The path ends in a slash because callers append file names to it directly.
inline std::string Folder(const std::string &name) {
  const std::string f = studybase_test::Scratch() + name + "/";
  fs::remove_all(f);
  fs::create_directories(f);
  return f;
}

// The image is returned even when loading fails, as EXPECT_TRUE records the failure and goes on.
inline std::unique_ptr<nImage> Load(const std::string &path) {
  StubWinDomain domain;
  auto image = std::make_unique<nImage>(nullptr, path);
  ImageList frames;
  bool multi = false;
  EXPECT_TRUE(ImageRead::LoadDicomImage(image.get(), &frames, &domain, nullptr, multi, nullptr, nullptr))
      << path;
  // The save looks for the source under filePath; tests point it at a missing file to provoke the
  // save's question.
  image->filePath = path;
  return image;
}

// One source image: side x side 16-bit values base + i.
struct Source {
  std::string patient = "SMITH/JOHN A";
  std::string studyId = "12";
  std::string studyUid = "1.2.826.0.1.77.1";
  // Copied into the image as it is, so an unset description stays unset in the image that gets
  // written.
  std::optional<std::string> description;
  int series = 5;
  int side = 8;
  // With side 8 and base 10 the pixels run from 10 to 73; base + side * side - 1 has to stay
  // within int16_t.
  int base = 10;
  // Runs after the other values are set and before the file is written, so it can override them.
  std::function<void(nImage &, ImagePar &)> fill;
};

// The image written as a file (with a fresh writer, so a series of its own
// per call unless `writer` is given) and loaded back from it.
inline std::unique_ptr<nImage> MakeImage(const std::string &path, const Source &s,
                                         CreateSCUnit *writer = nullptr, int instance = 1) {
  nImage im(nullptr, path);
  im.width = im.height = s.side;
  im.pixelCount = s.side * s.side;
  im.Allocate();
  for (int i = 0; i < im.pixelCount; ++i)
    im.pixels[size_t(i)] = int16_t(s.base + i);
  // Window and image range both span the exact pixel values, 10 to 73 for the default Source.
  im.windowMin = im.imageMin = int16_t(s.base);
  im.windowMax = im.imageMax = int16_t(s.base + im.pixelCount - 1);
  ImagePar &p = *im.GetImageParameters();
  p.patientName = s.patient;
  p.studyId = s.studyId;
  p.studyInstanceUid = s.studyUid;
  p.seriesDescription = s.description;
  p.seriesNumber = s.series;
  p.instanceNumber = instance;
  if (s.fill)
    s.fill(im, p);
  // Constructed in either case, but used only when the caller passed no writer.
  CreateSCUnit own(instance, s.series, s.studyId);
  CreateSCUnit &w = writer ? *writer : own;
  // A negative id means failure. The id ties the steps together: io is a separate object and is
  // told by it which data set to write.
  int id = w.CreateSCImage(path, &im, instance, s.series, s.studyId);
  EXPECT_GE(id, 0) << w.GetLastError();
  DicomIO io;
  EXPECT_TRUE(io.WriteFile(id, "")) << io.GetfLastError();
  io.CloseFile(id);
  return Load(path);
}

// A series of n images of one source series.
struct Series {
  // Owns the images; list holds bare pointers to them and, being declared later, is destroyed
  // first.
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
  Series(const std::string &folder, int n, const Source &s = Source()) {
    CreateSCUnit writer(1, s.series, s.studyId);
    for (int i = 0; i < n; ++i) {
      Source si = s;
      // Steps of 100 keep the images distinguishable: with 8 x 8 pixels the first holds 10 to 73
      // and the second 110 to 173. A side above 10 would make the ranges overlap.
      si.base = s.base + 100 * i;
      images.push_back(MakeImage(folder + "src" + std::to_string(i + 1) + ".dcm", si, &writer, i + 1));
      list.Add(images.back().get());
    }
  }
};

// A series of n slices that the outside validator accepts (an MR series
// with the body part given, or none), loaded as the viewer loads them.
struct ValidSeries {
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
  ValidSeries(const std::string &folder, int n, const std::string &bodyPart) {
    velm_test::ValidMR m;
    m.bodyPart = bodyPart;
    // The suffix gives the series with a body part and the one without different UIDs.
    m.seriesUid += bodyPart.empty() ? ".2" : ".1";
    for (int i = 0; i < n; ++i) {
      m.instance = i + 1;
      const std::string path = folder + "valid" + std::to_string(i + 1) + ".dcm";
      EXPECT_TRUE(velm_test::WriteValidMR(path, m)) << path;
      // Checked before anything is saved, so that a fault of the source shows up here and is not
      // blamed on the save.
      EXPECT_EQ(velm_test::Joined(velm_test::ValidatorErrors(path)), "") << "the source itself";
      images.push_back(Load(path));
      list.Add(images.back().get());
    }
  }
};

// Answers in order (then `fallback`); records every question.
class TestHost : public TSaveHost {
public:
  std::deque<int> answers;
  int fallback = btNo;
  struct Asked {
    int icon, type;
    std::string headline, text;
  };
  std::vector<Asked> asked;
  std::function<void()> onAsk;
  // The question is noted first, then onAsk runs, and the answer is picked last, so onAsk finds
  // the question in asked and may still change answers or fallback.
  int Ask(int icon, int type, const std::string &headline, const std::string &text) override {
    asked.push_back({icon, type, headline, text});
    if (onAsk)
      onAsk();
    if (answers.empty())
      return fallback;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  int Count(const std::string &headline) const {
    int n = 0;
    for (const Asked &a : asked)
      n += a.headline == headline;
    return n;
  }

  bool dialogOK = true;
  int dialogs = 0;
  bool dialogWithWindow = false;
  std::string proposedDescription;
  int proposedSeries = 0, proposedImage = 0;
  int compression = 0;
  std::optional<int> seriesNumber, imageNumber; // the user's numbers, else the proposal
  std::optional<bool> asDisplayed;
  // The proposals are noted before the answer, so they can be checked even when the dialog is
  // refused. A refusal leaves the caller's values untouched.
  bool SaveDialog(const std::string &, WinDomainInterface *domain, std::string &description, int &series,
                  int &image, bool *saveAsDisplayed, int &chosen) override {
    ++dialogs;
    dialogWithWindow = domain != nullptr;
    proposedDescription = description;
    proposedSeries = series;
    proposedImage = image;
    if (!dialogOK)
      return false;
    if (seriesNumber)
      series = *seriesNumber;
    if (imageNumber)
      image = *imageNumber;
    // The pointer may be null, and with asDisplayed unset the caller's preset stands.
    if (saveAsDisplayed && asDisplayed)
      *saveAsDisplayed = *asDisplayed;
    chosen = compression;
    return true;
  }

  // -1 means that ProgressOpen has not been called.
  int progressMax = -1, progressPosition = -1, steps = 0;
  int cancelAfter = -1; // steps after which Cancel reads pressed
  bool closed = false;
  void ProgressOpen(const std::string &, const std::string &, int max, int position) override {
    progressMax = max;
    progressPosition = position;
  }
  void ProgressStep() override { ++steps; }
  // With cancelAfter 2 this reads false after one step and true from the second on; 0 cancels
  // before any step, and a negative value never does.
  bool ProgressCancelled() override { return cancelAfter >= 0 && steps >= cancelAfter; }
  void ProgressClose() override { closed = true; }

  // The window's pictures.
  TBitmap picture, colourPalette, overlayPalette, withRois;
  bool hasPicture = false;
  int roiCalls = 0;
  // Returns false and leaves out alone until a test sets hasPicture. A kind other than image or
  // colour palette gets the overlay palette.
  bool GetPicture(WinDomainInterface *, Picture which, TBitmap &out) override {
    if (!hasPicture)
      return false;
    out = which == pcImage ? picture : which == pcColourPalette ? colourPalette : overlayPalette;
    return true;
  }
  // The caller must size out beforehand as a 24-bit bitmap, since its size is kept. Where withRois
  // is smaller the rest turns black: 8 x 8 into 10 x 6 leaves columns 8 and 9 at 0. This does not
  // depend on hasPicture.
  bool GetPictureWithRois(WinDomainInterface *, TBitmap &out) override {
    ++roiCalls;
    for (int y = 0; y < out.Height(); ++y)
      for (int x = 0; x < out.Width(); ++x)
        for (int k = 0; k < 3; ++k)
          out.ScanLine(y)[3 * x + k] =
              y < withRois.Height() && x < withRois.Width() ? withRois.ScanLine(y)[3 * x + k] : 0;
    return true;
  }
  struct Text {
    int x, y;
    std::string text;
  };
  std::vector<Text> texts;
  // The fixed height lets a test work out where labels go.
  int TextHeight(const std::string &) override { return 13; }
  // Nothing is drawn, so pixel checks see the picture and legend without text.
  void DrawText(TBitmap &, int x, int y, const std::string &text) override { texts.push_back({x, y, text}); }
};

// Pixel bytes lie blue first, and so do the arguments: Plain(1, 4, 0, 0, 255) is red.
inline TBitmap Plain(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  TBitmap bm;
  bm.SetSize(w, h, TBitmap::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bm.ScanLine(y)[3 * x] = b;
      bm.ScanLine(y)[3 * x + 1] = g;
      bm.ScanLine(y)[3 * x + 2] = r;
    }
  return bm;
}

// A window over a list, with what a test sets.
class TestWindow : public StubWinDomain {
public:
  // Not owned; the list and its images have to outlive the window's use.
  ImageList *list = nullptr;
  bool anonymized = false, derived = false, processed = false, overlays = false, zoom = false, pan = false;
  bool multiFrame = false, realigned = false;
  int displayed = 0;
  PaletteType palette = ptGreyscale;
  RoiBufferPtrList rois;
  std::vector<float> matrix;
  std::string refSeries = "1.2.826.0.1.77.9";
  int slices = 12;
  bool barVisible = false;
  int barShown = 0;
  unsigned barMax = 0, barPosition = 0;
  int domainSteps = 0;
  uint8_t overlayIndex = 0;
  nImage *current = nullptr;
  TPaletteBitmap bitmap;

  ImageList *getActiveImageArray() override { return list; }
  bool isAnonymized() override { return anonymized; }
  bool isDerivedWin() override { return derived; }
  bool getIsProcessed() override { return processed; }
  bool hasOverlaySpecList() override { return overlays; }
  RoiBufferPtrList *getRoiBuffer() override { return &rois; }
  PaletteType getActivePaletteType() override { return palette; }
  bool getZoomOn() override { return zoom; }
  bool getPanOn() override { return pan; }
  int getDisplayedImageSize() override { return displayed; }
  bool getIsMultiFrame() override { return multiFrame; }
  bool getIsRealigned() override { return realigned; }
  float *getCoregTrfMatrix() override { return matrix.empty() ? nullptr : matrix.data(); }
  std::string getRefSeriesInsUID() override { return refSeries; }
  int getSliceCount() override { return slices; }
  nImage *getCurrentImage() override { return current; }
  TPaletteBitmap *getBitmap() override { return &bitmap; }
  uint8_t *getCurrentOverlayIndexPtr() override { return &overlayIndex; }
  // barShown counts showings alone, so a bar shown once and hidden again leaves barShown at 1 and
  // barVisible false.
  void setProgressBarVisible(bool v) override {
    barVisible = v;
    barShown += v;
  }
  void setProgressBar(unsigned max, unsigned position) override { barMax = max, barPosition = position; }
  void setProgressBar(unsigned max, unsigned position, unsigned) override {
    barMax = max, barPosition = position;
  }
  void stepProgress() override { ++domainSteps; }
};

// The program's settings pointed at a fresh database.
class TestDb : public TDBFormServices {
public:
  // Set once with the object, so savers sharing a TestDb work on the same database.
  std::string db = studybase_test::FreshDatabase();
  std::string GetDBFile() override { return db; }
};

// A stored file read with DCMTK.
struct Stored {
  DcmFileFormat file;
  explicit Stored(const std::string &path) { EXPECT_TRUE(file.loadFile(path.c_str()).good()) << path; }
  DcmDataset &ds() { return *file.getDataset(); }
  // Several values come joined by backslashes. An element that is present but empty reads as an
  // empty string, which keeps it apart from a missing one.
  std::string text(const DcmTagKey &key) {
    OFString v;
    return ds().findAndGetOFStringArray(key, v).good() ? std::string(v.c_str()) : std::string("<absent>");
  }
  bool has(const DcmTagKey &key) { return ds().tagExists(key); }
  // The transfer syntax stands in the file's meta header, not in the data set.
  std::string syntax() {
    OFString v;
    return file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, v).good() ? std::string(v.c_str())
                                                                                   : "";
  }
  // The elements of a private block, by the creator's reserved block.
  int privateCount(const std::string &creator) {
    int n = 0;
    for (unsigned long i = 0; i < ds().card(); ++i) {
      const DcmTag &t = ds().getElement(i)->getTag();
      // Elements below 0x1000 include the creator entries themselves, which must not be counted as
      // data.
      if (t.getGroup() != 0x0077 || t.getElement() < 0x1000)
        continue;
      // The high byte of the element number names its block: (0077,1005) belongs to the creator
      // held in (0077,0010).
      OFString c;
      if (ds().findAndGetOFString(DcmTagKey(0x0077, t.getElement() >> 8), c).good() && creator == c.c_str())
        ++n;
    }
    return n;
  }
};

// The .dcm files below a folder, sorted.
inline std::vector<std::string> Files(const std::string &folder) {
  // Regular files of any extension are taken, so whatever else a save leaves in the store changes
  // the counts too. A folder that does not exist gives an empty list.
  std::vector<std::string> out;
  if (fs::exists(folder))
    for (const auto &e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file())
        out.push_back(e.path().string());
  // Directory iteration has no fixed order; sorting makes two listings comparable and indexes
  // meaningful. The order is by text, so 10.dcm comes before 2.dcm.
  std::sort(out.begin(), out.end());
  return out;
}

} // namespace save_test
