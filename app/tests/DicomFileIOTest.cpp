// The file handlers and their registry, and the DICOM handler's loading and
// saving, on files written in the test with DCMTK.

#include "app/fileio/DicomFileIO.h"

#include "app/domain/WinDomain.h"
#include "app/domain/WinDomainContainer.h"
#include "app/fileio/FileIOFactory.h"
#include "app/tests/AppTestSupport.h"
#include "io/TBitmap.h"
#include "io/tests/DicomFixture.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/SysUtils.h"
#include "seriesdesk/SeriesDialogs.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/RunFeedback.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace io_test;

namespace {

// Each test starts with a freshly filled registry and ends with default settings. Loading itself
// changes global state, such as the default pixel size in ImageFormat, so leaving out a reset here
// would let one test alter the next.
class HandlerTest : public ::testing::Test {
protected:
  void SetUp() override { setupFileHandlers(); }
  void TearDown() override {
    FileIOFactory::clearInstance();
    WinDomainContainer::deleteInstance();
    // The factories set by the tests capture a local vector by reference, so they must not outlive
    // the test.
    DicomFileIO::writerFactory() = nullptr;
    *GeneralSettings::GetInstance() = GeneralSettings();
    *ImageFormat::GetInstance() = ImageFormat();
    TBatchAttrib::GetInstance()->bRunning = false;
  }

  // n MR slices of 4 x 4 at z = 0, 1, ...; `more` adds to file i.
  std::vector<std::string> Series(int n, const std::function<void(DicomFixture &, int)> &more = {},
                                  const std::string &extension = ".dcm") {
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i) {
      // Pixel k of file i is 10 + i + k, so three files hold values from 10 to 27. The instance
      // number counts from 1, the z position from 0.
      DicomFixture f(4, 4, 1, 10 + i);
      f.Set(DCM_InstanceNumber, std::to_string(i + 1))
          .Set(DCM_SeriesNumber, "3")
          .Set(DCM_SeriesDescription, "t1 axial")
          .Set(DCM_ImagePositionPatient, "0\\0\\" + std::to_string(i))
          .Set(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0")
          .Set(DCM_PixelSpacing, "0.5\\0.5")
          .Set(DCM_SliceThickness, "1");
      // Runs after the standard attributes are set, so `more` can overwrite or remove any of them.
      if (more)
        more(f, i);
      files.push_back(f.Save("im" + std::to_string(i) + extension));
    }
    return files;
  }
  static plat::TStringList List(const std::vector<std::string> &files) {
    plat::TStringList l;
    for (const std::string &f : files)
      l.Add(f);
    return l;
  }
  // `slices` 0 means one slice per file. The list is local and lives only for the length of the
  // call.
  static void Load(WinDomain &d, const std::vector<std::string> &files, int slices = 0) {
    plat::TStringList l = List(files);
    d.loadImages(&l, 1, slices ? slices : int(files.size()), 1, nullptr, nullptr);
  }

  MessageCatcher messages;
};

// Answers the create-series dialog and records what was asked.
class Dialogs : public SeriesDialogs {
public:
  // Installs itself and puts the previous dialogs back at the end of its life, so it must be alive
  // during the save it is to answer.
  Dialogs() : previous(setSeriesDialogs(this)) {}
  ~Dialogs() override { setSeriesDialogs(previous); }
  bool CreateDicomSeries(QWidget *, const std::string &, int &series, int &first, DicomSaveInfo *,
                         int &compression) override {
    ++asked;
    // The proposed number has to be kept before the answer overwrites it. The answers are filled
    // in even when `accept` is false; only the return value says whether the user agreed.
    proposedSeries = series;
    series = 7;
    first = 5;
    compression = 3;
    return accept;
  }
  bool accept = true;
  int asked = 0, proposedSeries = 0;

private:
  SeriesDialogs *previous;
};

// Records the objects a save writes instead of writing them.
struct Written {
  // The numbers are copied at the moment of the call, so they show what the image carried when it
  // was handed to the writer.
  std::string name;
  int instance, series, compression;
  bool picture, geometry, modified;
};
// A save may make its own writer through the factory, so the records go to a vector of the test,
// which must outlive the writer.
class RecordingWriter : public DicomObjectWriter {
public:
  explicit RecordingWriter(std::vector<Written> &w) : written(w) {}
  void CreateDicomSeries(const std::string &name, nImage *im, TBitmap *rgb, int compression,
                         bool geometry) override {
    const ImagePar &p = *im->GetImageParameters();
    // A bitmap is passed only when the picture is captured instead of the pixel values, so its
    // presence is what `picture` records.
    written.push_back({plat::ExtractFileName(name), p.instanceNumber, p.seriesNumber, compression,
                       rgb != nullptr, geometry, false});
    if (rgb) {
      EXPECT_EQ(rgb->PixelFormat(), TBitmap::pf24bit);
    }
  }
  void SaveModifiedDicom(const std::string &, const std::string &target, ImagePar *p) override {
    // This call has no compression and no geometry argument; 0 and false only fill those fields.
    written.push_back(
        {plat::ExtractFileName(target), p->instanceNumber, p->seriesNumber, 0, false, false, true});
  }
  std::vector<Written> &written;
};

// A window whose ESC key is down from the n-th time it is asked.
class EscapeWindow : public FakeWindow {
public:
  explicit EscapeWindow(int n) : at(n) {}
  // Counts the questions: with n = 4 the answers are no, no, no and then yes from there on.
  bool ESC_pressed() override { return ++asked >= at; }
  int at, asked = 0;
};

} // namespace

TEST_F(HandlerTest, RegistryAndHandlerChoice) {
  FileIOFactory &f = *FileIOFactory::getInstance();
  // DICOM, raw, Analyze/NIfTI with its overlay and mosaic keys, BMP, JPEG, TIFF and AVI
  EXPECT_EQ(f.handlerCount(), 9);
  ImageFileIO *dicom = f.getHandler(".dcm");
  ImageFileIO *raw = f.getHandler(".raw");
  ImageFileIO *nifti = f.getHandler(".nii");
  ASSERT_TRUE(dicom && raw && nifti);
  EXPECT_EQ(f.getHandler(".hdr"), nifti);
  EXPECT_EQ(f.getHandler(".img"), nifti);
  EXPECT_NE(dicom, raw);
  EXPECT_FALSE(dynamic_cast<DicomFileIO *>(dicom)->isFiletypeRaw());
  EXPECT_TRUE(dynamic_cast<DicomFileIO *>(raw)->isFiletypeRaw());
  // Only the last extension of the file name counts, and its case does not. A name without one
  // goes to DICOM, also when a folder has a dot as in /d.x/IM1; an unknown one such as .gz goes to
  // raw.
  const std::vector<std::pair<std::string, ImageFileIO *>> names = {
      {"/d/a.dcm", dicom}, {"/d/a.dc", dicom},   {"/d/A.DCM", dicom},  {"/d/IM0001", dicom},
      {"/d.x/IM1", dicom}, {"/d/a.raw", raw},    {"/d/a.nii", nifti},  {"/d/a.NII", nifti},
      {"/d/a.xyz", raw},   {"/d/a.tar.gz", raw}, {"/d/a.b.Dcm", dicom}};
  for (const auto &[name, handler] : names)
    EXPECT_EQ(WinDomain::genGetHandler(name), handler) << name;
  // A second registration under a key is refused; the handler stays the caller's.
  auto spare = std::make_unique<RAWFileIO>();
  // Keys ignore case, so .DCM clashes with .dcm. After the refusal the same object can still be
  // registered under a free key.
  EXPECT_FALSE(f.registerHandler(spare.get(), ".DCM"));
  EXPECT_TRUE(f.registerHandler(spare.get(), ".xyz"));
  // The registry owns the handler now; without the release it would be freed twice.
  spare.release();
  EXPECT_EQ(f.handlerCount(), 10);
  // The second call finds no instance and must do no harm. The instance made afterwards is empty
  // until setupFileHandlers runs again.
  FileIOFactory::clearInstance();
  FileIOFactory::clearInstance();
  EXPECT_EQ(FileIOFactory::getInstance()->getHandler(".dcm"), nullptr);
  EXPECT_EQ(WinDomain::genGetHandler("x.dcm"), nullptr);
}

TEST_F(HandlerTest, SeriesFileNames) {
  struct Case {
    int number, count;
    bool pad;
    const char *want;
  };
  // The number gets as many digits as the count has, but at least two: 99 gives 03, 100 gives 003.
  // A count of 0 gives five digits, and a number that is longer than the width, 123 for a count of
  // 10, is not cut.
  const Case cases[] = {{3, 0, true, "x#00003"},     {3, 99, true, "x#03"},     {3, 100, true, "x#003"},
                        {3, 999, true, "x#003"},     {3, 1000, true, "x#0003"}, {3, 9999, true, "x#0003"},
                        {3, 10000, true, "x#00003"}, {3, 12, false, "x#3"},     {123, 10, true, "x#123"}};
  for (const Case &c : cases) {
    GeneralSettings::GetInstance()->EnableZeroPad = c.pad;
    EXPECT_EQ(ImageFileIO::seriesFileName("x", c.number, c.count), c.want) << c.count;
  }
  GeneralSettings::GetInstance()->EnableZeroPad = true;
  EXPECT_EQ(ImageFileIO::seriesFileName("t1", 7, 250), "t1#007");
}

TEST_F(HandlerTest, MixedFormatsRefuseTheLoad) {
  const std::vector<std::string> files = Series(1);
  const std::string nifti = tagkit_test::NewPath("vol.nii");
  // The zero bytes are no usable volume, but the load must already stop at the mix of handlers,
  // which the text of the exception shows.
  tagkit_test::WriteAll(nifti, std::string(400, '\0'));
  FakeWindow w;
  WinDomain d(&w);
  try {
    Load(d, {files[0], nifti});
    // Reached only if the load went through; FAIL records that and leaves the test.
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_STREQ(e.what(), "Trying to load image files in different format, loading aborted!");
  }
  EXPECT_EQ(d.getImageCount(), 0);
  // ".dcm" and ".dc" share one handler.
  const std::vector<std::string> dc = Series(1, {}, ".dc");
  Load(d, {files[0], dc[0]});
  EXPECT_EQ(d.getImageCount(), 2);
}

TEST_F(HandlerTest, LoadsASeriesIntoTheDomain) {
  FakeWindow w;
  WinDomain d(&w);
  AspectRecorder r(&d);
  Load(d, Series(3));
  ASSERT_EQ(d.getImageCount(), 3);
  EXPECT_EQ(d.getActiveImageArray()->Count(), 3);
  // After a load of single-frame files the last image is the current one; its index counts from 0
  // while the status text counts from 1.
  EXPECT_EQ(d.getCurrentImage(), d.getActiveImageArray()->Last());
  EXPECT_EQ(d.getCurrentIndex(), 2);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(d.getActiveImageArray()->getItem(i)->imageNo, i + 1);
  EXPECT_EQ(d.getSeriesDescription(), "t1 axial");
  EXPECT_FALSE(d.getProgressBarVisible());
  EXPECT_EQ(d.getStatusText(), "Image: 3");
  EXPECT_EQ(d.getTopCaption(), " ");
  EXPECT_FALSE(d.getIsMultiFrame());
  // The largest pixel is in the third file, which starts at 12 and has 16 pixels; the smallest is
  // the first pixel of the first file.
  EXPECT_EQ(d.imageSeries.maxPixelValue, 12 + 15);
  EXPECT_EQ(d.imageSeries.minPixelValue, 10);
  // A CT or MR series is sorted and its geometry read: no warning.
  EXPECT_TRUE(dynamic_cast<DicomFileIO *>(WinDomain::genGetHandler("a.dcm"))->sortOnLoad);
  // The distance between the z positions 0, 1 and 2.
  EXPECT_EQ(d.getImageGeometry_zdim(), 1.0f);
  EXPECT_TRUE(messages.texts.empty());
  // The pixel spacing of the loaded files, 0.5, becomes the default for later images without one.
  EXPECT_EQ(ImageFormat::GetInstance()->defXdim, 0.5f);
  EXPECT_EQ(CurrentImageWinLoaders::getNumberOfLoadingFrames(), 0);
}

TEST_F(HandlerTest, EscapeKeepsTheImagesReadAndDoesNotSort) {
  // The remaining questions come after each image: the second and third answer no, the fourth yes,
  // so three of the ten images have been read when the load stops.
  EscapeWindow w(4); // the first question, before the loop, drops an earlier Escape
  WinDomain d(&w);
  Load(d, Series(10));
  EXPECT_EQ(d.getImageCount(), 3);
  EXPECT_EQ(d.getActiveImageArray()->Count(), 3);
  // An interrupted load turns the sorting off, since the series is not complete.
  EXPECT_FALSE(dynamic_cast<DicomFileIO *>(WinDomain::genGetHandler("a.dcm"))->sortOnLoad);
}

TEST_F(HandlerTest, LongSeriesAreDrawnAtTheEnd) {
  // 400 is the last length at which each image is drawn as it arrives; with 401 there is a single
  // bitmap update for the whole load.
  for (const auto &[n, drawnEachTime] : {std::pair{400, true}, std::pair{401, false}}) {
    const std::vector<std::string> files = Series(n);
    WinDomain d;
    AspectRecorder r(&d);
    Load(d, files);
    ASSERT_EQ(d.getImageCount(), n);
    EXPECT_EQ(r.count(aspUpdateBitmap), drawnEachTime ? n : 1) << n;
  }
}

TEST_F(HandlerTest, FailedFilesAreSkippedAndCounted) {
  std::vector<std::string> files = Series(4);
  DicomFixture refused(2, 2);
  // This SOP class is one the loader refuses. Files 1 and 3 are replaced, so files 0 and 2 remain.
  refused.Set(DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.66");
  files[1] = refused.Save("raw-data.dcm");
  files[3] = refused.Save("raw-data2.dcm");
  WinDomain d;
  Load(d, files);
  EXPECT_EQ(d.getImageCount(), 2);
  // One message for the whole load, with a line for each skipped file in the order of the list,
  // and not one message per file.
  ASSERT_EQ(messages.texts.size(), 1u);
  const std::string why = ": Velmorane does not support loading of DICOM Raw Data Storage format.";
  EXPECT_EQ(messages.texts[0], "2 files could not be loaded and were skipped.\n" +
                                   plat::ExtractFileName(files[1]) + why + "\n" +
                                   plat::ExtractFileName(files[3]) + why);
  EXPECT_FALSE(dynamic_cast<DicomFileIO *>(WinDomain::genGetHandler("a.dcm"))->sortOnLoad);

  // One file that fails: the failure reaches the caller, nothing stays loaded.
  WinDomain single;
  try {
    Load(single, {files[1]});
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_STREQ(e.what(), "Velmorane does not support loading of DICOM Raw Data Storage format.");
  }
  EXPECT_EQ(single.getImageCount(), 0);
  EXPECT_EQ(single.getCurrentImage(), nullptr);

  // The same holds for several files when every one of them fails.
  WinDomain none;
  EXPECT_THROW(Load(none, {files[1], files[3]}), plat::Exception);
  // The count of running loads must fall back to zero after an exception too.
  EXPECT_EQ(CurrentImageWinLoaders::getNumberOfLoadingFrames(), 0);
}

TEST_F(HandlerTest, GeometryWarning) {
  struct Case {
    const char *modality;
    bool geometry;
    bool warned;
  };
  // The warning needs both a CT or MR image and missing geometry; ultrasound without geometry is
  // accepted silently.
  const Case cases[] = {{"MR", true, false}, {"US", false, false}, {"CT", false, true}, {"MR", false, true}};
  for (const Case &c : cases) {
    messages.texts.clear();
    std::vector<std::string> files = Series(2, [&](DicomFixture &f, int) {
      f.Set(DCM_Modality, c.modality);
      if (!c.geometry)
        f.Remove(DCM_ImagePositionPatient).Remove(DCM_ImageOrientationPatient).Remove(DCM_PixelSpacing);
    });
    WinDomain d;
    Load(d, files, 1);
    EXPECT_EQ(messages.texts.size(), c.warned ? 1u : 0u) << c.modality << c.geometry;
    if (c.warned) {
      // rfind with position 0 tests only the start of the text, so the message may go on after
      // this part.
      EXPECT_EQ(
          messages.texts[0].rfind("Velmorane was unable to extract any geometry information for the image. "
                                  "All measurements and co-registration with other images (overlay) will "
                                  "be based on user supplied and/or default values. Any reported measurement "
                                  "and the visual presentation of these images may not be correct!",
                                  0),
          0u);
    }
  }
  // A batch run shows nothing.
  messages.texts.clear();
  TBatchAttrib::GetInstance()->bRunning = true;
  WinDomain d;
  // Without the batch flag a CT series that lacks geometry would be warned about, so an empty list
  // here shows the effect of the flag.
  Load(d, Series(2, [](DicomFixture &f, int) { f.Set(DCM_Modality, "CT").Remove(DCM_PixelSpacing); }), 1);
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(HandlerTest, RawFilesAndTheirDefaults) {
  ImageFormat &f = *ImageFormat::GetInstance();
  f.defXdim = 0.8f;
  f.defZdim = 4.0f;
  const std::string path = tagkit_test::NewPath("scan.bin"); // an extension without a handler
  // 64 x 64 pixels of two bytes are 8192 bytes; the 10 bytes more must not keep the width from
  // being found as 64.
  tagkit_test::WriteAll(path, std::string(2 * 64 * 64 + 10, '\x01'));
  WinDomain d;
  Load(d, {path});
  ASSERT_EQ(d.getImageCount(), 1);
  const ImagePar &p = *d.getCurrentImage()->GetImageParameters();
  // The file has no attributes of its own, so the spacings checked below must come from the
  // defaults set above.
  EXPECT_EQ(p.fileType, FT_RAW);
  EXPECT_EQ(d.getCurrentImage()->width, 64);
  EXPECT_EQ(p.pixelSpacingRow, 0.8f);
  EXPECT_EQ(p.sliceSpacing, 4.0f);
  EXPECT_EQ(messages.texts.size(), 1u); // no geometry in a raw file

  // A multi-frame raw file of 2 slices x 3 scans becomes slices by dynamic scans.
  f.isMultiFrameRaw = true;
  f.Slices = 2;
  f.ScansPerSlice = 3;
  f.MatrixWidth = f.MatrixHeight = 2;
  // Six frames of 2 x 2 pixels with two bytes each, 48 bytes, as the format above describes.
  tagkit_test::WriteAll(path, std::string(6 * 4 * 2, '\x02'));
  WinDomain multi;
  // Two names are given but six images expected: one multi-frame file fills the series and the
  // second is not added.
  Load(multi, {path, path});
  EXPECT_TRUE(multi.getIsMultiFrame());
  EXPECT_EQ(multi.getImageCount(), 6);
  ASSERT_TRUE(multi.isMultiDim());
  EXPECT_EQ(multi.getSliceCount(), 2);
  EXPECT_EQ(multi.getDynScanCount(), 3);
  EXPECT_TRUE(multi.getSeqDynScans());
  EXPECT_FALSE(multi.getSeqSlices());
  ASSERT_NE(multi.getAllImageArray(), nullptr);
  // The scans of one slice lie next to each other: indexes 0 to 2 are slice 1 and 3 to 5 slice 2,
  // so index 4 belongs to slice 2.
  EXPECT_EQ(multi.getAllImageArray()->getItem(4)->sliceNo, 2);
}

TEST_F(HandlerTest, OneMultiFrameFileFillsTheSeries) {
  DicomFixture mf(2, 2, 3);
  // Each frame gets its own z position in its per-frame item, so the three frames form a stack.
  for (int i = 0; i < 3; ++i)
    mf.Set(mf.Item(DCM_PlanePositionSequence, 0, &mf.Item(DCM_PerFrameFunctionalGroupsSequence, i)),
           DCM_ImagePositionPatient, "0\\0\\" + std::to_string(i));
  // The single-frame file comes second and must add nothing to the three frames.
  const std::vector<std::string> files = {mf.Save("enhanced.dcm"), Series(1)[0]};
  WinDomain d;
  Load(d, files, 3);
  EXPECT_TRUE(d.getIsMultiFrame());
  ASSERT_EQ(d.getImageCount(), 3);
  // A multi-frame load shows its first image, unlike a load of single files, which ends on the
  // last.
  EXPECT_EQ(d.getCurrentImage(), d.getActiveImageArray()->First());
  EXPECT_EQ(d.getCurrentIndex(), 0);
  EXPECT_EQ(d.getActiveImageArray()->getItem(2)->GetImageParameters()->instanceNumber, 3);
  EXPECT_EQ(d.getActiveImageArray()->getItem(2)->GetPixelAt(0), 210);
}

TEST_F(HandlerTest, UnchangedSeriesIsCopiedAndExistingFilesKept) {
  const std::vector<std::string> files = Series(3);
  WinDomain d;
  Load(d, files);
  const std::string folder = tagkit_test::NewPath("out");
  std::filesystem::create_directory(folder);
  ImageFileIO *h = WinDomain::genGetHandler("a.dcm");
  nImage *shown = d.getCurrentImage();
  h->saveAllImages(folder + "/copy", ".dcm", nullptr, &d);
  // Nothing in the series was changed, so the files must be equal byte for byte. Three images give
  // a number of two digits.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(tagkit_test::ReadAll(folder + "/copy#0" + std::to_string(i + 1) + ".dcm"),
              tagkit_test::ReadAll(files[size_t(i)]));
  // Saving the series must leave the image that was on view in place.
  EXPECT_EQ(d.getCurrentImage(), shown);
  EXPECT_TRUE(messages.texts.empty());

  // The second save finds its targets already there; the changed content proves that an existing
  // file is not overwritten, and the message must name it.
  tagkit_test::WriteAll(folder + "/copy#02.dcm", "mine");
  h->saveAllImages(folder + "/copy", ".dcm", nullptr, &d);
  EXPECT_EQ(tagkit_test::ReadAll(folder + "/copy#02.dcm"), "mine");
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("copy#02.dcm"), std::string::npos);

  // The current image alone: the base name with ".dcm", no number.
  h->saveImage(folder + "/single.dcm", nullptr, &d, ".dcm");
  // The load left the third image as the current one, hence files[2].
  EXPECT_EQ(tagkit_test::ReadAll(folder + "/single.dcm"), tagkit_test::ReadAll(files[2]));
}

TEST_F(HandlerTest, WhileABatchRunTakesTheMessagesTheWritersShowNoDialog) {
  const std::vector<std::string> files = Series(3);
  std::string log;
  // While this object lives, messages go to the function given to it and not to the message sink,
  // so `log` must be declared before it.
  const BatchMessageScope batch([&log](const std::string &text) { log += text; });
  const std::string folder = tagkit_test::NewPath("batch");
  std::filesystem::create_directory(folder);
  ImageFileIO *dicom = WinDomain::genGetHandler("a.dcm");
  struct Row {
    const char *name;
    std::function<void(WinDomain &)> save;
    std::string logged;
    size_t newObjects;
  };
  std::vector<Written> written;
  DicomFileIO::writerFactory() = [&] { return std::make_unique<RecordingWriter>(written); };
  // Only the second target exists beforehand, so only it may appear in the log of the first row.
  tagkit_test::WriteAll(folder + "/copy#02.dcm", "mine");
  const Row rows[] = {
      {"files a plain copy keeps",
       [&](WinDomain &d) { dicom->saveAllImages(folder + "/copy", ".dcm", nullptr, &d); },
       "\nThese files already exist and were kept unchanged:\n" + folder + "/copy#02.dcm", 0},
      // The question takes its first answer: the pixels are written as they are.
      {"modified pixels",
       [&](WinDomain &d) {
         // Marks the pixels as changed, so the files can no longer be copied and a question would
         // come up; the log holds the question with the answer taken, and three new objects are
         // written.
         d.setModifiedPixelsFlag(true);
         dicom->saveAllImages(folder + "/modified", ".dcm", nullptr, &d);
       },
       "\nPixels have been modified. Save modified dicom images as new series? Yes", 3},
      {"images of two sizes as NIfTI",
       [&](WinDomain &d) {
         // The flag alone makes the writer refuse; the loaded images really have the same size.
         d.imageSeries.matrixDiffers = true;
         FileIOFactory::getInstance()->getHandler(".nii")->saveAllImages(folder + "/mixed", ".nii", nullptr,
                                                                         &d);
       },
       "\nIt seems like not all the images you want to save have the same dimension. Make sure all images "
       "you "
       "want to save in a series have the same dimension.",
       0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    log.clear();
    written.clear();
    WinDomain d;
    Load(d, files);
    // Loading may show messages of its own; clearing them here leaves only those of the save.
    messages.texts.clear();
    r.save(d);
    EXPECT_EQ(log, r.logged);
    EXPECT_TRUE(messages.texts.empty());
    // A plain copy never reaches the recording writer, so its row expects 0 objects although files
    // are copied.
    EXPECT_EQ(written.size(), r.newObjects);
  }
}

TEST_F(HandlerTest, HowEachImageIsWritten) {
  const std::vector<std::string> files = Series(3);
  std::vector<Written> written;
  DicomFileIO::writerFactory() = [&] { return std::make_unique<RecordingWriter>(written); };
  const std::string base = tagkit_test::NewPath("w");
  ImageFileIO *h = WinDomain::genGetHandler("a.dcm");

  struct Case {
    const char *name;
    std::function<void(WinDomain &)> set;
    bool askSeries;
    bool picture, modified;
  };
  // The three states lead to three ways of writing: new objects after the series dialog, copies
  // with changed attributes, and pictures in colour. Only the first asks the user.
  const Case cases[] = {
      {"derived: new objects in a new series", [](WinDomain &d) { d.isDerived = true; }, true, false, false},
      {"edited attributes: modified copies", [](WinDomain &d) { d.anonymized = true; }, false, false, true},
      {"colour palette: captures of the picture", [](WinDomain &d) { d.setActivePaletteType(ptHot); }, false,
       true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    written.clear();
    // Made anew for each case, so `asked` starts at 0 and counts the questions of one save; three
    // images must cause a single question.
    Dialogs dialogs;
    WinDomain d;
    Load(d, files);
    c.set(d);
    h->saveAllImages(base, ".dcm", nullptr, &d);
    // An ASSERT, since the loop below reads three entries.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(dialogs.asked, c.askSeries ? 1 : 0);
    for (int i = 0; i < 3; ++i) {
      const Written &w = written[size_t(i)];
      EXPECT_EQ(w.name, plat::ExtractFileName(base) + "#0" + std::to_string(i + 1) + ".dcm");
      EXPECT_EQ(w.picture, c.picture);
      EXPECT_EQ(w.modified, c.modified);
      if (c.askSeries) {
        // The loaded series has number 3 and the dialog proposes the next one. Its answers then
        // apply to every object: series 7, compression 3 and instance numbers 5, 6 and 7.
        EXPECT_EQ(dialogs.proposedSeries, 4);
        EXPECT_EQ(w.series, 7);
        EXPECT_EQ(w.instance, 5 + i);
        EXPECT_EQ(w.compression, 3);
      } else {
        // Without the dialog the objects keep the numbers of the files they came from.
        EXPECT_EQ(w.series, 3);
        EXPECT_EQ(w.instance, i + 1);
      }
    }
  }
  // Cancelling the dialog writes nothing.
  written.clear();
  Dialogs cancel;
  // The dialog still fills in its numbers, so an empty record shows that the save obeys the return
  // value.
  cancel.accept = false;
  WinDomain d;
  Load(d, files);
  d.isDerived = true;
  h->saveAllImages(base, ".dcm", nullptr, &d);
  EXPECT_TRUE(written.empty());
}
