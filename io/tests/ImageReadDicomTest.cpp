// The DICOM image load on files written with DCMTK and on the public sample
// files: attributes, window and rescale, the program's private block,
// enhanced multi-frame objects, and the files it refuses.

#include "io/ImageRead.h"

#include "io/tests/DicomFixture.h"
#include "pixstore/nImage.h"
#include "tagkit/DicomIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace io_test;

namespace {

// One load: the image, the frame images it made (the image first) and what
// the load answered.
struct Loaded {
  // Must outlive the use of frames: in a multi-frame load the list's first entry is this same
  // image.
  std::unique_ptr<nImage> image;
  ImageList frames;
  // Owns the frames other than the first. The first is already owned by image, and a second owner
  // would delete it twice.
  std::vector<std::unique_ptr<nImage>> made;
  bool ok = false;
  bool multiFrame = false;
  ImagePar &p() { return *image->GetImageParameters(); }
  nImage *frame(int i) { return frames.getItem(i); }
};

std::unique_ptr<Loaded> Load(const std::string &path, WinDomainInterface *domain,
                             void (*progress)(int, int, void *) = nullptr, void *data = nullptr) {
  auto l = std::make_unique<Loaded>();
  l->image = std::make_unique<nImage>(nullptr, path);
  // Starts out true, so a single-frame load has to clear it actively for the tests that expect
  // false.
  l->multiFrame = true;
  try {
    l->ok =
        ImageRead::LoadDicomImage(l->image.get(), &l->frames, domain, nullptr, l->multiFrame, progress, data);
  } catch (...) {
    // When the load raises partway, the frames made so far are not yet in made, so they are
    // deleted here; the image itself is left to its unique_ptr.
    for (int i = 0; i < l->frames.Count(); ++i)
      if (l->frames.getItem(i) != l->image.get())
        delete l->frames.getItem(i);
    // Passes the original exception on, so that Failure and the PDF test see its type and text.
    throw;
  }
  // On success the further frames move into made; the list keeps plain pointers to them, valid as
  // long as the Loaded lives.
  for (int i = 0; i < l->frames.Count(); ++i)
    if (l->frames.getItem(i) != l->image.get())
      l->made.emplace_back(l->frames.getItem(i));
  return l;
}

// The message a load raises, or "" when it raises none.
std::string Failure(const std::string &path) {
  RecordingDomain d;
  try {
    // The result is dropped: a load that merely answers false gives "" here, the same as one that
    // succeeds.
    Load(path, &d);
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

} // namespace

TEST(ImageReadCodes, TransferSyntaxAndModality) {
  const std::string root = "1.2.840.10008.1.2";
  // Codes 0 to 2 are the uncompressed syntaxes, 3 the listed compressed ones that share one code,
  // 4 JPEG-LS and 5 everything else. The match is on the whole text: ".4.5", ".4.700", ".10" and a
  // leading blank all give 5, so comparing prefixes would break this.
  const std::vector<std::pair<std::string, int>> syntaxes = {
      {root, 0},           {root + ".1", 1},     {root + ".2", 2},       {root + ".5", 3},
      {root + ".4.50", 3}, {root + ".4.57", 3},  {root + ".4.66", 3},    {root + ".4.70", 3},
      {root + ".4.91", 3}, {root + ".4.80", 4},  {root + ".4.81", 4},    {root + ".4.67", 5},
      {root + ".4.90", 5}, {root + ".1.99", 5},  {root + ".4.49", 5},    {"", 5},
      {root + ".4.5", 5},  {root + ".4.700", 5}, {" " + root + ".1", 5}, {root + ".10", 5}};
  for (const auto &[uid, code] : syntaxes)
    EXPECT_EQ(ImageRead::getTS_UID(uid), code) << uid;
  // The match is exact in case and length. "mr" and "MR " fall to 5, the code that OT has as well.
  const std::vector<std::pair<std::string, int>> modalities = {
      {"CR", 0},  {"CT", 1},    {"MR", 2}, {"OT", 5},  {"RTIMAGE", 18}, {"RTRECORD", 22}, {"DX", 24},
      {"SR", 36}, {"IVUS", 37}, {"mr", 5}, {"MR ", 5}, {"", 5},         {"XYZ", 5}};
  for (const auto &[text, code] : modalities)
    EXPECT_EQ(ImageRead::getModality(text), code) << text;
}

TEST(ImageReadDicom, SingleFrameAttributesWindowAndPixels) {
  // Three rows by four columns, so that a swap of the two, or a missing border row, becomes
  // visible.
  DicomFixture f(3, 4);
  f.Set(DCM_PatientName, "Doe^Jane")
      .Set(DCM_ImageType, "ORIGINAL\\PRIMARY\\M")
      .Set(DCM_ScanningSequence, "SE\\IR")
      .Set(DCM_StudyDescription, "")
      .Set(DCM_RepetitionTime, "4000")
      .Set(DCM_EchoNumbers, "2")
      .Set(DCM_InstanceNumber, "7")
      .Set(DCM_ImagePositionPatient, "-120.5\\80\\33.25")
      .Set(DCM_PixelSpacing, "0.5\\0.75")
      .Set(DCM_WindowCenter, "-40.9")
      .Set(DCM_WindowWidth, "200.7")
      .Set(DCM_RescaleIntercept, "-0.6")
      .Set(DCM_RescaleSlope, "0");
  RecordingDomain d;
  auto l = Load(f.Save(), &d);
  ASSERT_TRUE(l->ok);
  EXPECT_FALSE(l->multiFrame);
  // A single-frame file puts nothing into the list, not even its own image.
  EXPECT_EQ(l->frames.Count(), 0);
  ImagePar &p = l->p();
  EXPECT_EQ(p.fileType, FT_DICOM);
  EXPECT_EQ(p.patientName, "Doe^Jane");
  EXPECT_EQ(p.imageType, "ORIGINAL\\PRIMARY\\M");
  EXPECT_EQ(p.scanningSequence, "SE\\IR");
  EXPECT_EQ(p.studyDescription, ""); // present but empty
  // Never set in the file, so the optional stays empty, unlike the study description above, which
  // is present with no value.
  EXPECT_FALSE(p.patientId.has_value());
  EXPECT_EQ(p.modality, MOD_MR);
  EXPECT_EQ(p.modalityText, "MR");
  EXPECT_EQ(p.repetitionTime, 4000.0f);
  EXPECT_EQ(p.echoNumber, 2);
  EXPECT_EQ(p.instanceNumber, 7);
  EXPECT_EQ(p.imagePositionText, "-120.5\\80\\33.25");
  // Between rows first: the step down a column is 0.5, along a row 0.75.
  EXPECT_EQ(p.pixelSpacingText, "0.5\\0.75");
  // The names follow the direction of travel: row is the step along a row, the second value of the
  // text.
  EXPECT_EQ(p.pixelSpacingRow, 0.75f);
  EXPECT_EQ(p.pixelSpacingColumn, 0.5f);
  EXPECT_TRUE(l->image->pixelSpacingKnown);
  EXPECT_EQ(p.rows, 3);
  EXPECT_EQ(p.columns, 4);
  EXPECT_EQ(p.photometricInterpretation, "MONOCHROME2");
  // Window and rescale: centre toward zero, intercept rounded half up, slope 0 stored 1.
  EXPECT_EQ(p.windowCenter, -40);
  // The fraction is cut off, 200.7 to 200, just as the centre goes from -40.9 to -40 and not to
  // -41.
  EXPECT_EQ(p.windowWidth, 200);
  // Half up means floor(x + 0.5): floor(-0.6 + 0.5) = floor(-0.1) = -1.
  EXPECT_EQ(p.rescaleIntercept, -1);
  // A slope of 0 would turn every pixel into the same value, so it is replaced by 1.
  EXPECT_EQ(p.rescaleSlope, 1.0f);
  EXPECT_EQ(l->image->rescaleSlope, 1.0f);
  // 4 x 4 square, rows centred: the last row is the border.
  nImage &im = *l->image;
  // The side of the square is the larger of 3 rows and 4 columns, giving 4 * 4 = 16 pixels.
  EXPECT_EQ(im.width, 4);
  EXPECT_EQ(im.pixelCount, 16);
  // Centre less half the width, -40 - 100 = -140; the maximum is -40 + 100 = 60.
  EXPECT_EQ(im.windowMin, -140);
  EXPECT_EQ(im.windowMax, 60);
  EXPECT_EQ(im.windowWidth, 200);
  EXPECT_EQ(im.windowLevel, -40);
  EXPECT_EQ(im.defaultWindowLevel, -40);
  EXPECT_FALSE(im.invertedGrey);
  EXPECT_FALSE(im.isColour);
  EXPECT_EQ(d.processedCalls, 1);
  EXPECT_FALSE(d.processed);
  // Without the program's private block in the file the domain's matrix must be left alone.
  EXPECT_EQ(d.matrixCalls, 0);
}

TEST(ImageReadDicom, WindowRescaleAndSliceSpacingCases) {
  // A null text means that the attribute is not written. centre and width go in together, as do
  // intercept and slope.
  struct Case {
    const char *centre, *width, *intercept, *slope;
    int wantCentre, wantIntercept;
    float wantSlope;
    // without window attributes the frame's own range decides
    bool fromPixels;
  };
  // The rows sit on the edges: -0.5 rounds half up to 0 and 0.5 to 1, and slope 0 becomes 1. In
  // the third row a width of 0 means no usable window, so the pixel range decides, yet the centre
  // 100 is still kept in the attribute record.
  const Case cases[] = {{"40.9", "10", "-0.5", "2", 40, 0, 2.0f, false},
                        {"-40.9", "10", "0.5", "0", -40, 1, 1.0f, false},
                        {"100", "0", "-0.6", "1", 100, -1, 1.0f, true},
                        {nullptr, nullptr, nullptr, nullptr, 0, 0, 1.0f, true}};
  for (const Case &c : cases) {
    DicomFixture f(2, 2);
    if (c.centre)
      f.Set(DCM_WindowCenter, c.centre).Set(DCM_WindowWidth, c.width);
    if (c.intercept)
      f.Set(DCM_RescaleIntercept, c.intercept).Set(DCM_RescaleSlope, c.slope);
    RecordingDomain d;
    auto l = Load(f.Save(), &d);
    SCOPED_TRACE(c.centre ? c.centre : "none");
    EXPECT_EQ(l->p().windowCenter, c.wantCentre);
    EXPECT_EQ(l->p().rescaleIntercept, c.wantIntercept);
    EXPECT_EQ(l->p().rescaleSlope, c.wantSlope);
    nImage &im = *l->image;
    if (c.fromPixels) {
      EXPECT_EQ(im.windowMin, im.imageMin);
      EXPECT_EQ(im.windowMax, im.imageMax);
      EXPECT_EQ(im.windowWidth, im.imageMax - im.imageMin);
      // Half the range in integers, added to the minimum: 10 to 15 would give 5 / 2 + 10 = 12.
      EXPECT_EQ(im.windowLevel, (im.imageMax - im.imageMin) / 2 + im.imageMin);
    }
  }

  // software and between may be null, in which case the attribute is not written.
  struct Spacing {
    const char *manufacturer, *model, *software;
    const char *between, *thickness;
    float want;
  };
  // In the first row the stored spacing is the gap between slices, so the thickness is added: 1.5
  // + 5 = 6.5. That needs maker, model and software version all to match, with the maker's name in
  // capitals; each of the next four rows misses at least one and keeps 1.5. A missing or zero
  // spacing falls back to the thickness.
  const Spacing spacings[] = {{"SIEMENS", "MAGNETOM VISION", "VB33A", "1.5", "5", 6.5f},
                              {"SIEMENS", "MAGNETOM VISION", "VB31", "1.5", "5", 1.5f},
                              {"Siemens", "MAGNETOM VISION", "VB33A", "1.5", "5", 1.5f},
                              {"GE", "Signa", "VB33", "1.5", "5", 1.5f},
                              {"SIEMENS", "VISION", nullptr, "1.5", "5", 1.5f},
                              {"GE", "Signa", "27", nullptr, "5", 5.0f},
                              {"GE", "Signa", "27", "0", "3", 3.0f}};
  for (const Spacing &s : spacings) {
    DicomFixture f(2, 2);
    f.Set(DCM_Manufacturer, s.manufacturer).Set(DCM_ManufacturerModelName, s.model);
    if (s.software)
      f.Set(DCM_SoftwareVersions, s.software);
    if (s.between)
      f.Set(DCM_SpacingBetweenSlices, s.between);
    f.Set(DCM_SliceThickness, s.thickness);
    RecordingDomain d;
    auto l = Load(f.Save(), &d);
    EXPECT_EQ(l->p().sliceSpacing, s.want) << s.manufacturer << " " << (s.software ? s.software : "-");
    // Set in every row, as each file has a slice thickness.
    EXPECT_TRUE(l->image->sliceThicknessKnown);
  }
}

TEST(ImageReadDicom, ProgramPrivateBlockReachesTheDomain) {
  // sixteen holds 0.5, 1.5 up to 15.5, joined by backslashes, so each matrix cell can be told
  // apart. twelve is a matrix cut short.
  std::string sixteen, twelve;
  for (int i = 0; i < 16; ++i)
    sixteen += (i ? "\\" : "") + std::to_string(i + 0.5);
  for (int i = 0; i < 12; ++i)
    twelve += (i ? "\\" : "") + std::to_string(i);
  struct Case {
    std::string matrix;
    const char *palette;
    PaletteType active;
    bool matrixSet, paletteSet;
  };
  // The matrix is handed over only when all 16 values are there. The stored palette is applied
  // only while the domain still shows greyscale and the stored number is not 0: the second row
  // fails on the active palette, the third on the number.
  const Case cases[] = {{sixteen, "2", ptGreyscale, true, true},
                        {twelve, "2", ptHot, false, false},
                        {sixteen, "0", ptGreyscale, true, false}};
  for (const Case &c : cases) {
    DicomFixture f(2, 2);
    // Three creators share group 0077 and each has an element 01 with a different meaning, so the
    // loader has to find values by creator and not by element number alone.
    f.Private(0x0077, 0x01, "RZM_Velm_ATT", EVR_FL, "0.25")
        .Private(0x0077, 0x02, "RZM_Velm_ATT", EVR_SS, "2")
        .Private(0x0077, 0x01, "AMB_Velm_ATT", EVR_FL, "0.5")
        .Private(0x0077, 0x03, "AMB_Velm_ATT", EVR_SS, c.palette)
        .Private(0x0077, 0x10, "AMB_Velm_ATT", EVR_ST, "params.par")
        .Private(0x0077, 0x01, "AMB_CoReg_ATT", EVR_FL, c.matrix)
        .Private(0x0077, 0x02, "AMB_CoReg_ATT", EVR_UI, "1.2.3.4")
        .Private(0x0077, 0x03, "AMB_CoReg_ATT", EVR_SS, "1")
        .Private(0x0077, 0x04, "AMB_CoReg_ATT", EVR_SS, "24");
    RecordingDomain d;
    // Set before the load, since the loader asks for the active palette while it runs.
    d.active = c.active;
    auto l = Load(f.Save(), &d);
    // The second creator wins where both carry an element; the decimals stay the first's.
    EXPECT_EQ(l->image->pixelScale, 0.5f);
    EXPECT_EQ(l->image->decimals, 2);
    EXPECT_EQ(l->p().parameterFileName, "params.par");
    EXPECT_EQ(d.matrixCalls, c.matrixSet ? 1 : 0);
    // The matrix is looked at only where one was handed over; in the second row there is no
    // element 15 to read.
    if (c.matrixSet) {
      EXPECT_EQ(d.matrix[15], 15.5f);
    }
    EXPECT_EQ(d.palettes.size(), c.paletteSet ? 1u : 0u);
    // These arrive whatever became of the matrix: the row with twelve values still passes on the
    // reference series, the flag and the slice count.
    EXPECT_EQ(d.refUid, "1.2.3.4");
    EXPECT_EQ(l->p().coregRefSeriesUid.value_or(""), "1.2.3.4");
    EXPECT_TRUE(d.realigned);
    EXPECT_EQ(d.volSlices, 24);
    EXPECT_EQ(d.processedCalls, 1);
    EXPECT_FALSE(d.processed);
  }
  // Read without a domain, the image still knows the series it was co-registered to.
  DicomFixture f(2, 2);
  f.Private(0x0077, 0x02, "AMB_CoReg_ATT", EVR_UI, "1.2.3.4");
  // The attribute record is filled apart from the domain, so a null domain must not stop the
  // private block from being read.
  EXPECT_EQ(Load(f.Save(), nullptr)->p().coregRefSeriesUid.value_or(""), "1.2.3.4");
  // A file without the block leaves the field unset, not empty.
  EXPECT_FALSE(Load(DicomFixture(2, 2).Save(), nullptr)->p().coregRefSeriesUid.has_value());
}

TEST(ImageReadDicom, EnhancedMultiFrameGivesOneImagePerFrame) {
  const int n = 4;
  DicomFixture f(2, 3, n);
  f.Set(DCM_SeriesDescription, "ep2d_diff");
  // The shared groups hold for all frames: spacing, thickness and a window of 50 / 100. Per-frame
  // groups below may override them.
  DcmItem &shared = f.Item(DCM_SharedFunctionalGroupsSequence);
  f.Set(f.Item(DCM_PixelMeasuresSequence, 0, &shared), DCM_PixelSpacing, "0.9\\0.8");
  f.Set(f.Item(DCM_PixelMeasuresSequence, 0, &shared), DCM_SliceThickness, "4");
  f.Set(f.Item(DCM_FrameVOILUTSequence, 0, &shared), DCM_WindowCenter, "50");
  f.Set(f.Item(DCM_FrameVOILUTSequence, 0, &shared), DCM_WindowWidth, "100");
  for (int i = 0; i < n; ++i) {
    DcmItem &frame = f.Item(DCM_PerFrameFunctionalGroupsSequence, i);
    // 10, 20, 30 and 40 ms, so a frame that picks up its neighbour's item is noticed.
    f.Set(f.Item(DCM_MREchoSequence, 0, &frame), DCM_EffectiveEchoTime, std::to_string(10 * (i + 1)));
    DcmItem &diffusion = f.Item(DCM_MRDiffusionSequence, 0, &frame);
    // Frame 0 gets a diffusion item without a b value and must read 0, not a value from another
    // frame.
    if (i > 0)
      f.Set(diffusion, DCM_DiffusionBValue, std::to_string(500 * i));
    // Only frame 2 has the standard gradient. It must win there and must not leak into frame 3.
    if (i == 2)
      f.Set(f.Item(DCM_DiffusionGradientDirectionSequence, 0, &diffusion), DCM_DiffusionGradientOrientation,
            "0.6\\0.8\\0");
    f.Set(f.Item(DCM_PlanePositionSequence, 0, &frame), DCM_ImagePositionPatient,
          "0\\0\\" + std::to_string(5 * i));
    // Frame 3 overrides the shared centre of 50; the other frames must keep 50.
    if (i == 3)
      f.Set(f.Item(DCM_FrameVOILUTSequence, 0, &frame), DCM_WindowCenter, "300");
    // Philips per-frame: a zero gradient takes the private one only when all three are there.
    DcmItem &philips = f.PrivateItem(frame, 0x2005, 0x0F, "Philips MR Imaging DD 005");
    f.Private(philips, 0x2005, 0xB0, "Philips MR Imaging DD 001", EVR_FL, "1");
    f.Private(philips, 0x2005, 0xB1, "Philips MR Imaging DD 001", EVR_FL, "2");
    // The third component is given to frame 0 alone, so only that frame may read {1, 2, 3}. Frames
    // 1 and 3 have two components and stay at zero.
    if (i == 0)
      f.Private(philips, 0x2005, 0xB2, "Philips MR Imaging DD 001", EVR_FL, "3");
  }
  RecordingDomain d;
  // The progress callback is a plain function pointer, so the lambda cannot capture anything; the
  // counter reaches it through the data pointer instead.
  int calls = 0;
  auto l = Load(
      f.Save(), &d, [](int, int, void *data) { ++*static_cast<int *>(data); }, &calls);
  ASSERT_TRUE(l->ok);
  EXPECT_TRUE(l->multiFrame);
  EXPECT_TRUE(d.multiFrame);
  ASSERT_EQ(l->frames.Count(), n);
  // The first frame is the opened image itself, not a copy, which is why Load leaves it out when
  // it takes ownership.
  EXPECT_EQ(l->frame(0), l->image.get());
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    nImage &im = *l->frame(i);
    ImagePar &p = *im.GetImageParameters();
    // Frame index 0 becomes image number 1.
    EXPECT_EQ(im.imageNo, i + 1);
    EXPECT_EQ(p.instanceNumber, i + 1);
    EXPECT_EQ(p.diffusionBValue, 500 * i);
    EXPECT_EQ(p.echoTime, 10.0f * (i + 1));
    EXPECT_EQ(p.imagePositionText, "0\\0\\" + std::to_string(5 * i));
    EXPECT_EQ(p.seriesDescription, "ep2d_diff");
    EXPECT_EQ(p.pixelSpacingRow, 0.8f); // the second value: between columns
    EXPECT_EQ(p.pixelSpacingColumn, 0.9f);
    EXPECT_EQ(p.sliceThickness, 4.0f);
    EXPECT_EQ(im.width, 3);
    // The first pixel of frame i is 10 + 100 * i: 10, 110, 210, 310. A wrong frame offset would
    // show as a value from another frame.
    EXPECT_EQ(im.GetPixelAt(0), 10 + 100 * i);
    // Two rows of three are padded to 3 x 3. Index 6 is the start of the third row, which has no
    // data and reads 0.
    EXPECT_EQ(im.GetPixelAt(6), 0); // the border row of the 3 x 3 square
    EXPECT_EQ(p.windowCenter, i == 3 ? 300 : 50);
    const float *g = p.diffusionGradientDirection;
    if (i == 0)
      EXPECT_EQ(std::vector<float>(g, g + 3), (std::vector<float>{1, 2, 3}));
    else if (i == 2)
      EXPECT_EQ(std::vector<float>(g, g + 3), (std::vector<float>{0.6f, 0.8f, 0}));
    else
      EXPECT_EQ(std::vector<float>(g, g + 3), (std::vector<float>{0, 0, 0}));
  }
  // The pixel step alone sets these: only the first image has them.
  EXPECT_TRUE(l->frame(0)->pixelSpacingKnown);
  // Only asks that progress was reported at all, to the callback and to the domain; the number of
  // steps is not fixed.
  EXPECT_GT(calls, 0);
  EXPECT_FALSE(d.progress.empty());
}

TEST(ImageReadDicom, MultiFrameWithoutPerFrameItemsKeepsTheFileValues) {
  // Several frames but no functional groups, so nothing says how the frames differ apart from
  // their pixels.
  DicomFixture f(2, 2, 3);
  // Both a standard b value and a private one are present. The private text alone would give 1000
  // from its last five digits; the standard 700 has to win.
  f.Set(DCM_InstanceNumber, "9")
      .Set(DCM_DiffusionBValue, "700")
      .Private(0x0043, 0x39, "GEMS_PARM_01", EVR_IS, "1000001000");
  RecordingDomain d;
  auto l = Load(f.Save(), &d);
  ASSERT_EQ(l->frames.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    // Every frame keeps the file's number 9. Counting 1, 2, 3 is for objects with per-frame items.
    EXPECT_EQ(l->frame(i)->GetImageParameters()->instanceNumber, 9);
    EXPECT_EQ(l->frame(i)->GetImageParameters()->diffusionBValue, 700);
    EXPECT_EQ(l->frame(i)->GetPixelAt(0), 10 + 100 * i);
  }
}

TEST(ImageReadDicom, VendorDiffusionValues) {
  using Setter = std::function<void(DicomFixture &)>;
  // Each helper returns a function that writes its element later into the fixture of the loop. The
  // captured pointer leads to a string literal, which lasts for the whole program.
  auto philips = [](const char *b) {
    return [=](DicomFixture &f) { f.Private(0x2001, 0x03, "Philips Imaging DD 001", EVR_FL, b); };
  };
  auto ge = [](const char *b) {
    return [=](DicomFixture &f) { f.Private(0x0043, 0x39, "GEMS_PARM_01", EVR_IS, b); };
  };
  // Joins two setters so that a file carries both values and the loader's precedence decides. The
  // setters are captured by copy, as the parameters are gone once both returns.
  auto both = [](Setter a, Setter b) {
    return [=](DicomFixture &f) {
      a(f);
      b(f);
    };
  };
  // The padding is part of the test. Each value starts 100 bytes after the start of its name (23 +
  // 77 and 26 + 74), and the gradient components lie 28 bytes apart (3 + 25, 5 + 23). The leading
  // "xx" keeps the first name away from offset 0.
  const std::string csa = std::string("xxDiffusionDirectionality") + std::string(77, ' ') + "DIRECTIONAL" +
                          std::string(20, '\0') + "DiffusionGradientDirection" + std::string(74, ' ') +
                          "0.5" + std::string(25, ' ') + "-0.25" + std::string(23, ' ') + "0.75" +
                          std::string(30, ' ');
  struct Case {
    const char *name;
    Setter set;
    // The b value and gradient expected on the image; 0 and {0, 0, 0} stand for none found.
    int b;
    std::vector<float> gradient;
  };
  // The rows go from one source to several. Where the b value is packed with other digits, only
  // the last five count: 77701000 gives 01000, that is 1000. A private 0 does not replace a value
  // already found, so 300 stays.
  const Case cases[] = {
      {"Philips alone", philips("800"), 800, {0, 0, 0}},
      {"Philips then GE", both(philips("800"), ge("1000001000")), 1000, {0, 0, 0}},
      {"GE digits before the last five", ge("77701000"), 1000, {0, 0, 0}},
      {"GE zero", both(philips("300"), ge("0")), 300, {0, 0, 0}},
      {"GE gradient",
       [](DicomFixture &f) {
         f.Set(DCM_Manufacturer, "GE MEDICAL SYSTEMS").Set(DCM_InPlanePhaseEncodingDirection, "ROW");
         for (uint8_t e : {0xBB, 0xBC, 0xBD})
           f.Private(0x0019, e, "GEMS_ACQU_01", EVR_DS, std::to_string(e - 0xBA));
       },
       0,
       {-1000, 2, 3}},
      {"GE gradient along columns",
       [](DicomFixture &f) {
         // With phase encoding along columns the three components are taken as they stand.
         f.Set(DCM_Manufacturer, "GE MEDICAL SYSTEMS").Set(DCM_InPlanePhaseEncodingDirection, "COL");
         // The elements BB, BC and BD hold 1, 2 and 3, since BA is taken off each.
         for (uint8_t e : {0xBB, 0xBC, 0xBD})
           f.Private(0x0019, e, "GEMS_ACQU_01", EVR_DS, std::to_string(e - 0xBA));
       },
       0,
       {1, 2, 3}},
      {"GE two components",
       [](DicomFixture &f) {
         f.Set(DCM_Manufacturer, "GE MEDICAL SYSTEMS");
         // Gives the third component another source. The loop below writes only the first two, so
         // they replace x and y and z keeps this 9.
         f.Private(0x2005, 0xB2, "Philips MR Imaging DD 001", EVR_FL, "9");
         for (uint8_t e : {0xBB, 0xBC})
           f.Private(0x0019, e, "GEMS_ACQU_01", EVR_DS, std::to_string(e - 0xBA));
       },
       0,
       {1, 2, 9}},
      {"Siemens directional",
       [](DicomFixture &f) {
         // The direction text is "directional", so the vector is used; of its four values only the
         // first three are read.
         f.Private(0x0019, 0x0C, "SIEMENS MR HEADER", EVR_IS, "1000")
             .Private(0x0019, 0x0D, "SIEMENS MR HEADER", EVR_CS, "directional")
             .Private(0x0019, 0x0E, "SIEMENS MR HEADER", EVR_FD, "0.1\\0.2\\0.3\\0.4");
       },
       1000,
       {0.1f, 0.2f, 0.3f}},
      {"Siemens isotropic",
       [](DicomFixture &f) {
         // The vector is in the file, but "ISOTROPIC" means it has no meaning, so the gradient
         // stays zero while the b value of 500 is kept.
         f.Private(0x0019, 0x0C, "SIEMENS MR HEADER", EVR_IS, "500")
             .Private(0x0019, 0x0D, "SIEMENS MR HEADER", EVR_CS, "ISOTROPIC")
             .Private(0x0019, 0x0E, "SIEMENS MR HEADER", EVR_FD, "0.1\\0.2\\0.3");
       },
       500,
       {0, 0, 0}},
      {"CSA marker",
       [csa](DicomFixture &f) { f.PrivateBytes(0x0029, 0x10, "SIEMENS CSA HEADER", csa); },
       1,
       {0.5f, -0.25f, 0.75f}},
      {"CSA marker and protocol",
       [csa](DicomFixture &f) {
         // The marker alone only says that the image is directional and gives a b value of 1, as
         // in the row before. The protocol text in the second element supplies the real 1000,
         // while the gradient still comes from the first.
         f.PrivateBytes(0x0029, 0x10, "SIEMENS CSA HEADER", csa)
             .PrivateBytes(0x0029, 0x20, "SIEMENS CSA HEADER", "sDiffusion.alBValue[1]  = 1000\n");
       },
       1000,
       {0.5f, -0.25f, 0.75f}},
      {"CSA gradient at its second occurrence",
       [](DicomFixture &f) {
         // The first occurrence of the name is followed by "M" and control bytes instead of a
         // number, so the reader has to go on to the second. There the components are again 28
         // bytes apart (1 + 27), and the "x", which is no number, reads as 0.
         const std::string name = "DiffusionGradientDirection";
         f.PrivateBytes(0x0029, 0x10, "SIEMENS CSA HEADER",
                        "DiffusionDirectionality" + std::string(77, ' ') + "DIRECTIONAL" +
                            std::string(20, ' ') + name + std::string(74, ' ') + "M\x01\x02" +
                            std::string(40, ' ') + name + std::string(74, ' ') + "1" + std::string(27, ' ') +
                            "x" + std::string(27, ' ') + "3" + std::string(20, ' '));
       },
       1,
       {1, 0, 3}},
      {"CSA not directional",
       [](DicomFixture &f) {
         // With "NONE" at the expected place neither the b value of 1 nor a gradient may be set.
         f.PrivateBytes(0x0029, 0x10, "SIEMENS CSA HEADER",
                        "DiffusionDirectionality" + std::string(77, ' ') + "NONE" + std::string(30, ' '));
       },
       0,
       {0, 0, 0}},
      {"standard attributes last",
       both(philips("800"),
            [](DicomFixture &f) {
              // The private 800 is in the same file; the standard attributes are applied after it
              // and win.
              f.Set(DCM_DiffusionBValue, "1500").Set(DCM_DiffusionGradientOrientation, "0\\1\\0");
            }),
       1500,
       {0, 1, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row, so that no vendor's elements linger in the next file.
    DicomFixture f(2, 2);
    c.set(f);
    RecordingDomain d;
    auto l = Load(f.Save(), &d);
    EXPECT_EQ(l->p().diffusionBValue, c.b);
    const float *g = l->p().diffusionGradientDirection;
    EXPECT_EQ(std::vector<float>(g, g + 3), c.gradient);
  }
}

TEST(ImageReadDicom, RefusedFiles) {
  // Raw Data Storage and a missing photometric interpretation raise.
  DicomFixture raw(2, 2);
  // The class UID alone decides the refusal: the fixture still has ordinary pixels.
  raw.Set(DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.66");
  EXPECT_EQ(Failure(raw.Save()), "Velmorane does not support loading of DICOM Raw Data Storage format.");
  DicomFixture noPhotometric(2, 2);
  noPhotometric.Remove(DCM_PhotometricInterpretation);
  // Only the word is looked for. If the load raised nothing, Failure would answer "" and the
  // search would fail.
  EXPECT_NE(Failure(noPhotometric.Save()).find("Photometric"), std::string::npos);

  // Not DICOM: false, the caller reads it as raw.
  const std::string text = tagkit_test::NewPath("notes.txt");
  // 300 bytes are more than the 128-byte preamble and the four-letter prefix, so the content and
  // not a short length makes this no DICOM file.
  tagkit_test::WriteAll(text, std::string(300, 'x'));
  RecordingDomain d;
  auto l = Load(text, &d);
  // Answered with false and not with an exception, so the caller can still try another reader.
  EXPECT_FALSE(l->ok);
}

TEST(ImageReadDicom, EncapsulatedPdfIsSavedNotOpened) {
  DicomFixture f(2, 2);
  // The object has a document and no image, so pixels and rows are taken out; the loader must
  // recognise it before it asks for image attributes.
  f.pixels.clear();
  f.Set(DCM_SOPClassUID, UID_EncapsulatedPDFStorage).Remove(DCM_Rows);
  // 13 characters, an odd length, so DICOM adds one pad byte to make 14. The comparison at the end
  // therefore covers the document's own length only.
  const std::string document = "%PDF-1.4 tiny";
  ASSERT_TRUE(f.Data()
                  .putAndInsertUint8Array(DCM_EncapsulatedDocument,
                                          reinterpret_cast<const Uint8 *>(document.data()), document.size())
                  .good());
  RecordingDomain d;
  try {
    Load(f.Save(), &d);
    // Reached only when the load raises nothing. It returns from the test and does not throw, so
    // the catch is not involved.
    FAIL() << "no exception";
  } catch (const EEncapsulatedDocument &e) {
    // The exception carries two things: the kind of document as its text and the path of the saved
    // file in documentFile.
    EXPECT_STREQ(e.what(), "PDF");
    EXPECT_EQ(e.documentFile.substr(e.documentFile.size() - 4), ".pdf");
    // An even length pad byte may follow; the document itself is all there.
    EXPECT_EQ(tagkit_test::ReadAll(e.documentFile).substr(0, document.size()), document);
  }
}

TEST(ImageReadDicom, UndecodableSyntaxesNameTheSyntax) {
  const std::string dir = tagkit_test::PublicTestFiles();
  if (dir.empty())
    GTEST_SKIP() << "the public DICOM test files are not installed";
  // JPEG-LS has a message of its own; the other two quote the transfer syntax UID, so a user can
  // tell which encoding was met.
  EXPECT_EQ(Failure(dir + "MR_small_jpeg_ls_lossless.dcm"),
            "Sorry, Velm does not currently\nsupport JPEG-LS compressed images");
  EXPECT_EQ(Failure(dir + "MR_small_jp2klossless.dcm"),
            "Unsupported Transfer Syntax: 1.2.840.10008.1.2.4.90.\nThe image data cannot be decoded.");
  EXPECT_EQ(Failure(dir + "image_dfl.dcm"),
            "Unsupported Transfer Syntax: 1.2.840.10008.1.2.1.99.\nThe image data cannot be decoded.");
}

TEST(ImageReadDicom, PublicSamplesLoad) {
  const std::string dir = tagkit_test::PublicTestFiles();
  if (dir.empty())
    GTEST_SKIP() << "the public DICOM test files are not installed";
  struct Case {
    const char *file;
    // The side of the square the image is held in, compared with its width.
    int side;
    bool colour;
    int frames;
  };
  // The set covers both byte orders, RLE, JPEG 2000 and a colour object of two frames.
  const Case cases[] = {{"MR_small.dcm", 64, false, 1},          {"MR_small_bigendian.dcm", 64, false, 1},
                        {"MR_small_RLE.dcm", 64, false, 1},      {"CT_small.dcm", 128, false, 1},
                        {"SC_rgb_rle_2frame.dcm", 100, true, 2}, {"JPEG2000.dcm", 1024, false, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    RecordingDomain d;
    auto l = Load(dir + c.file, &d);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->image->width, c.side);
    EXPECT_EQ(l->image->isColour, c.colour);
    // The list is filled for multi-frame files only; a single frame is expected to leave it at 0.
    EXPECT_EQ(l->frames.Count(), c.frames > 1 ? c.frames : 0);
    if (c.colour) {
      // A colour image has two more planes besides pixels, and its range is the full 0 to 255 of a
      // byte.
      EXPECT_TRUE(l->image->greenPixels && l->image->bluePixels);
      EXPECT_EQ(l->image->imageMax, 255);
      EXPECT_EQ(l->image->imageMin, 0);
    }
  }
  // The same pixels whatever the encoding.
  RecordingDomain d;
  // The same picture stored plainly and as RLE, so the plain load serves as the reference for the
  // decoder.
  auto plain = Load(dir + "MR_small.dcm", &d), rle = Load(dir + "MR_small_RLE.dcm", &d);
  EXPECT_TRUE(
      std::equal(plain->image->pixels.get(), plain->image->pixels.get() + 64 * 64, rle->image->pixels.get()));
}

TEST(ImageReadDicom, MosaicImageCountWhateverItsRepresentation) {
  // The scanner's image count of a mosaic: binary (US) or text (IS), in a
  // file that names its representations and in one that leaves them to the
  // reader's dictionary; or binary passed on as unknown (UN) by a converter.
  struct Case {
    const char *name;
    // Selects how the value is put into the file, which is what varies here; the meaning of the
    // element is the same in all rows.
    DcmEVR vr; // EVR_UNKNOWN: not written; EVR_UN: the value's bytes as they are
    std::string value;
    int count;
  };
  // Passed on as unknown, the value is two bytes, low byte first: 51 00 is 81 and 00 01 is 256.
  // The length 2 is given explicitly, because a plain string constructor would stop at the zero
  // byte.
  const Case cases[] = {
      {"US", EVR_US, "81", 81},
      {"US of one digit", EVR_US, "9", 9},
      {"IS", EVR_IS, "81", 81},
      {"IS of one digit", EVR_IS, "9", 9},
      {"US passed on as UN", EVR_UN, std::string("\x51\x00", 2), 81},
      {"a large US passed on as UN", EVR_UN, std::string("\x00\x01", 2), 256},
      {"absent", EVR_UNKNOWN, "", 0},
  };
  // Implicit little endian does not store the representation, so there the reader depends on its
  // dictionary; explicit little endian names it in the file.
  for (const E_TransferSyntax ts : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ts == EXS_LittleEndianExplicit ? " explicit" : " implicit"));
      DicomFixture f(2, 2);
      // An unknown value must go in byte for byte, while the other rows hand over text to be
      // converted to the representation. EVR_UNKNOWN writes nothing, which makes the "absent" row.
      if (c.vr == EVR_UN)
        f.PrivateBytes(0x0019, 0x0A, "SIEMENS MR HEADER", c.value, EVR_UN);
      else if (c.vr != EVR_UNKNOWN)
        f.Private(0x0019, 0x0A, "SIEMENS MR HEADER", c.vr, c.value);
      RecordingDomain d;
      auto l = Load(f.Save("im.dcm", ts), &d);
      // A file without the element gives 0, so 0 stands for "not a mosaic" as far as this field
      // can tell.
      EXPECT_EQ(l->p().mosaicImageCount, c.count);
    }
}
