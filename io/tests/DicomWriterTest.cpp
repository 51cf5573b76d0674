// The secondary-capture and derived-series writers, checked on the files
// they write (read back with DCMTK and with the program's own loader).

#include "io/CreateSCUnit.h"
#include "io/DicomUtils.h"
#include "io/ImageRead.h"
#include "io/TBitmap.h"
#include "io/tests/DicomFixture.h"
#include "pixstore/nImage.h"
#include "tagkit/DicomIO.h"
#include "testsupport/DicomValidator.h"

#include <dcmtk/dcmdata/dcmetinf.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

using namespace io_test;

namespace {

// An 8 x 8 grey image with values -100 + 3 i and an attribute record.
std::unique_ptr<nImage> GreyImage(const std::function<void(nImage &, ImagePar &)> &fill = {}) {
  // The image is built with a null host. The private-element test leans on that: with neither a
  // host nor a domain, it expects no elements of the program's own in the file.
  auto im = std::make_unique<nImage>(nullptr, "/data/src.dcm");
  // Allocate takes no size, so width, height and pixelCount (8 * 8 = 64) have to be set before it,
  // and the loop needs the buffer it makes.
  im->width = im->height = 8;
  im->pixelCount = 64;
  im->Allocate();
  // The values run from -100 at i = 0 to -100 + 3 * 63 = 89 at i = 63. The first 34 are negative,
  // so a writer or reader that loses the sign shows up in a pixel comparison.
  for (int i = 0; i < 64; ++i)
    im->pixels[size_t(i)] = int16_t(-100 + 3 * i);
  // The range is stated here, not computed from the pixels, so a change to the loop's formula must
  // be carried into the image range and the window below.
  im->imageMin = -100;
  im->imageMax = 89;
  im->windowMin = -100;
  im->windowMax = 89;
  // The callback runs last, so a test can override any default set above, such as the window 100
  // to 301 in WindowFromDisplayRange. An empty std::function converts to false, which is what the
  // default argument relies on.
  if (fill)
    fill(*im, *im->GetImageParameters());
  return im;
}

// A written file, opened with DCMTK.
struct Written {
  // Owns the dataset. References from ds(), and items or arrays looked up through it, point into
  // this object and last only as long as it does.
  DcmFileFormat file;
  // A constructor cannot use the ASSERT macros, which return from a void function, so a failed
  // load is recorded with the path and the test goes on.
  explicit Written(const std::string &path) { EXPECT_TRUE(file.loadFile(path.c_str()).good()) << path; }
  DcmDataset &ds() { return *file.getDataset(); }
  // Answers one value, counted from 0: "DERIVED\SECONDARY" gives "DERIVED" at position 0. An
  // element that is present without a value gives "", a missing one "<absent>", and many checks
  // below depend on that difference.
  std::string text(const DcmTagKey &key, unsigned long pos = 0) {
    OFString v;
    return ds().findAndGetOFString(key, v, pos).good() ? std::string(v.c_str()) : std::string("<absent>");
  }
  // Answers the whole value with its backslashes, for attributes whose order or number of values
  // matters. For a pixel spacing of "0.75\0.5", text() would show 0.75 alone.
  std::string all(const DcmTagKey &key) {
    OFString v;
    return ds().findAndGetOFStringArray(key, v).good() ? std::string(v.c_str()) : std::string("<absent>");
  }
  // Looks at the top level of the dataset only; an element inside a sequence item does not count.
  bool has(const DcmTagKey &key) { return ds().tagExists(key); }
  // Elements of group 0077 other than the creators.
  int privateCount() {
    // Walks the direct elements of the dataset. Private creators sit at elements 0010 to 00FF and
    // the data they reserve starts at 1000, so (0077,0010) is passed over and (0077,1001) is
    // counted.
    int n = 0;
    for (unsigned long i = 0; i < ds().card(); ++i) {
      const DcmTag &t = ds().getElement(i)->getTag();
      if (t.getGroup() == 0x0077 && t.getElement() > 0x00FF)
        ++n;
    }
    return n;
  }
  // The file meta information (group 0002) is kept apart from the dataset, so ds() lookups cannot
  // reach the transfer syntax or the media storage UIDs.
  std::string meta(const DcmTagKey &key) {
    OFString v;
    return file.getMetaInfo()->findAndGetOFString(key, v).good() ? std::string(v.c_str()) : "<absent>";
  }
};

// Builds, writes and closes one object; the path.
std::string WriteSC(CreateSCUnit &w, nImage *im, int instance = -1, int series = -1) {
  const std::string path = tagkit_test::NewPath("sc.dcm");
  // With -1 for instance and series the writer uses its own running numbers; NumbersAndSeriesUids
  // sees 5, 6 and 7 this way. The returned id stands for the built object, and a negative one
  // means the build failed.
  int id = w.CreateSCImage(path, im, instance, series, "");
  EXPECT_GE(id, 0) << w.GetLastError();
  // The id is good outside the writer: a DicomIO created here can write and close the object that
  // CreateSCImage built.
  DicomIO io;
  EXPECT_TRUE(io.WriteFile(id, "")) << io.GetfLastError();
  // The checks above do not end the function, so the close is reached after a failed write as
  // well.
  io.CloseFile(id);
  return path;
}

// Owns the loaded image. The reference from p() belongs to that image, so the Reloaded must
// outlive it.
struct Reloaded {
  std::unique_ptr<nImage> image;
  ImagePar &p() { return *image->GetImageParameters(); }
};

// Loads a written file with the program's own loader. The fallback domain dies on return, so a
// test that wants to see what reached the domain passes its own, as
// PrivateElementsFollowScaleDecimalsAndDomain does with back.
Reloaded Reload(const std::string &path, WinDomainInterface *domain = nullptr) {
  RecordingDomain fallback;
  Reloaded r;
  r.image = std::make_unique<nImage>(nullptr, path);
  // The writers' files hold one frame, and for such a file the loader leaves this list empty, so
  // there are no frame images to take over here.
  ImageList frames;
  bool multi = false;
  EXPECT_TRUE(ImageRead::LoadDicomImage(r.image.get(), &frames, domain ? domain : &fallback, nullptr, multi,
                                        nullptr, nullptr));
  return r;
}

// A domain with known co-registration values for the writer to store. They differ from what an
// untouched domain would plausibly hold, and the reload through a separate RecordingDomain shows
// that they travelled through the file.
class CoregDomain : public RecordingDomain {
public:
  // Null means that the domain has no matrix. The writer then stores the identity, which the
  // reload in the private-element test confirms.
  float *getCoregTrfMatrix() override { return withMatrix ? m : nullptr; }
  std::string getRefSeriesInsUID() override { return "1.2.3.9"; }
  bool getIsRealigned() override { return true; }
  int getSliceCount() override { return 12; }
  float m[16] = {};
  bool withMatrix = false;
};

// Checks the form DICOM asks of a UID: at most 64 characters, numeric parts joined by dots, and no
// leading zero unless the part is "0" itself. "1.0.3" passes, "1.02.3" fails at "02" and "1..3" at
// its empty part.
bool ValidUid(const std::string &uid) {
  // The empty test comes first because front() and back() may not be called on an empty string.
  if (uid.empty() || uid.size() > 64 || uid.front() == '.' || uid.back() == '.')
    return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = uid.find('.', start);
    // substr takes a length, not an end. In "1.2.3" the second part starts at 2 with its dot at 3,
    // so the length is 1; the last part has no dot and takes the rest.
    const std::string part = uid.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
        (part.size() > 1 && part[0] == '0'))
      return false;
    // Returns only after the last part has passed the test above, so a bad ending such as "1.2.07"
    // is still caught.
    if (dot == std::string::npos)
      return true;
    start = dot + 1;
  }
}

} // namespace

TEST(CreateSCUnit, AnonymousImageGetsPlaceholderIdentity) {
  // Starts at instance 1, series 1. The image carries no patient or study attributes, so every
  // identity value below comes from the writer.
  CreateSCUnit w(1, 1, "");
  auto im = GreyImage();
  Written f(WriteSC(w, im.get()));
  EXPECT_EQ(f.text(DCM_PatientName), "unknown");
  EXPECT_EQ(f.text(DCM_PatientID), "00");
  EXPECT_EQ(f.text(DCM_PatientBirthDate), "19000101");
  EXPECT_TRUE(f.has(DCM_PatientSex));
  EXPECT_EQ(f.text(DCM_PatientSex), ""); // present, no value
  EXPECT_EQ(f.text(DCM_AccessionNumber), "1");
  EXPECT_EQ(f.text(DCM_Modality), "MR");
  EXPECT_EQ(f.all(DCM_ImageType), "DERIVED\\SECONDARY");
  EXPECT_EQ(f.text(DCM_ConversionType), "WSD");
  EXPECT_EQ(f.text(DCM_SOPClassUID), "1.2.840.10008.5.1.4.1.1.7");
  // The meta header must name the same class (Secondary Capture Image Storage) and the same
  // instance as the dataset, since readers may go by the header alone.
  EXPECT_EQ(f.meta(DCM_MediaStorageSOPClassUID), "1.2.840.10008.5.1.4.1.1.7");
  EXPECT_EQ(f.meta(DCM_MediaStorageSOPInstanceUID), f.text(DCM_SOPInstanceUID));
  // HHMMSS.FFFFFF is 6 + 1 + 6 = 13 characters. The last three, from index 10, are the
  // microseconds below a millisecond, so "000" shows a time kept to milliseconds, as in
  // 101500.250000.
  EXPECT_EQ(f.text(DCM_TimeOfSecondaryCapture).size(), 13u);
  EXPECT_EQ(f.text(DCM_TimeOfSecondaryCapture).substr(10), "000");
  // Without a photometric interpretation the image is written as the model
  // holds it and keeps none itself.
  EXPECT_EQ(f.text(DCM_PhotometricInterpretation), "MONOCHROME2");
  EXPECT_FALSE(im->GetImageParameters()->photometricInterpretation.has_value());
  // The pixels as held: signed 16 bits.
  EXPECT_EQ(f.text(DCM_BitsAllocated), "16");
  EXPECT_EQ(f.text(DCM_BitsStored), "16");
  // The high bit is bits stored less one. Together with pixel representation 1 (two's complement),
  // this is what lets a reader get -100 back.
  EXPECT_EQ(f.text(DCM_HighBit), "15");
  EXPECT_EQ(f.text(DCM_PixelRepresentation), "1");
  // No study UID in the source: one made for the writer, not "0".
  const std::string study = f.text(DCM_StudyInstanceUID);
  EXPECT_NE(study, "0");
  EXPECT_TRUE(ValidUid(study)) << study;
  // A second file from the same writer. The UID it made has to be kept and used again, or the
  // images of one run would fall into different studies.
  Written g(WriteSC(w, im.get()));
  EXPECT_EQ(g.text(DCM_StudyInstanceUID), study);
}

TEST(CreateSCUnit, SexIsWrittenOnlyWhenStandard) {
  // The match is exact: a lower-case "m" is not turned into "M" but dropped, just like a word
  // outside the standard's codes.
  const std::pair<const char *, const char *> cases[] = {{"m", ""}, {"F", "F"}, {"O", "O"}, {"UNKNOWN", ""}};
  // One writer serves all four cases, so a value carried over from the image before would show:
  // "UNKNOWN" after "O" must give an empty sex, not "O".
  CreateSCUnit w(1, 1, "");
  for (const auto &[given, written] : cases) {
    // A structured binding cannot be captured by a lambda in C++17, so the value is copied into an
    // ordinary variable first.
    const std::string sex = given;
    auto im = GreyImage([&](nImage &, ImagePar &p) { p.patientSex = sex; });
    Written f(WriteSC(w, im.get()));
    EXPECT_EQ(f.text(DCM_PatientSex), written) << given;
  }
}

TEST(CreateSCUnit, CompressionOutsideTheCodesIsNone) {
  CreateSCUnit w(1, 1, "");
  // The first pair is spelt out so that the list's element type can be deduced; the bare braces
  // after it convert to that type. Here 7 and -1 lie outside the codes and become 0, while 0, 1
  // and 3 are kept.
  for (const auto &[given, stored] : {std::pair{7, 0}, {-1, 0}, {3, 3}, {1, 1}, {0, 0}}) {
    // The setter answers the code it stored, not the one it was given, and the getter must agree
    // with it.
    EXPECT_EQ(w.setCompression(given), stored) << given;
    EXPECT_EQ(w.getCompression(), stored);
  }
}

TEST(CreateSCUnit, NumbersAndSeriesUids) {
  // First instance number 5, series number 3, study ID "ST1".
  CreateSCUnit w(5, 3, "ST1");
  // The blanks around the UID must be gone in the file, where "1.2.3" is expected; a UID holds
  // digits and dots only.
  auto im = GreyImage([](nImage &, ImagePar &p) { p.studyInstanceUid = " 1.2.3 "; });
  std::vector<std::string> series;
  std::set<std::string> instances;
  for (int i = 0; i < 3; ++i) {
    Written f(WriteSC(w, im.get()));
    instances.insert(f.text(DCM_SOPInstanceUID));
    EXPECT_TRUE(ValidUid(f.text(DCM_SOPInstanceUID))) << f.text(DCM_SOPInstanceUID);
    // The counter moves on by one with each image: 5, 6, 7.
    EXPECT_EQ(f.text(DCM_InstanceNumber), std::to_string(5 + i));
    EXPECT_EQ(f.text(DCM_SeriesNumber), "3");
    EXPECT_EQ(f.text(DCM_StudyID), "ST1");
    EXPECT_EQ(f.text(DCM_StudyInstanceUID), "1.2.3");
    series.push_back(f.text(DCM_SeriesInstanceUID));
  }
  EXPECT_EQ(instances.size(), 3u);
  EXPECT_TRUE(ValidUid(series[0])) << series[0];
  // Images written under one series number share one series UID, or a viewer would show them as
  // three series.
  EXPECT_EQ(series[0], series[1]);
  EXPECT_EQ(series[1], series[2]);
  // Changing the number, then going back, makes two new UIDs.
  Written changed(WriteSC(w, im.get(), -1, 4));
  // An explicit instance number together with the return to series 3.
  Written back(WriteSC(w, im.get(), 20, 3));
  EXPECT_EQ(back.text(DCM_InstanceNumber), "20");
  std::set<std::string> uids{series[0], changed.text(DCM_SeriesInstanceUID),
                             back.text(DCM_SeriesInstanceUID)};
  // The writer must not hand out the first UID again for series 3: the three series UIDs differ
  // even though two of them share a number.
  EXPECT_EQ(uids.size(), 3u);
  // An explicit number also moves the counter: after 20 the next is 21, not the 10 that counting
  // five files on from 5 would give.
  EXPECT_EQ(w.getInstanceNumber(), 21);
}

TEST(CreateSCUnit, PrivateElementsFollowScaleDecimalsAndDomain) {
  CreateSCUnit w(1, 1, "");
  auto plain = GreyImage();
  EXPECT_EQ(Written(WriteSC(w, plain.get())).privateCount(), 0); // no host, no domain

  CoregDomain d;
  // The palette in use is stored too and is expected back as the single palette set on reload.
  d.active = ptHot;
  w.setDomain(&d);
  // 0.25 is exact in binary, both as float and as double, so the comparisons below can ask for
  // equality.
  auto scaled = GreyImage([](nImage &im, ImagePar &) {
    im.pixelScale = 0.25f;
    im.decimals = 3;
  });
  Written f(WriteSC(w, scaled.get()));
  // The reload below accounts for seven values: scale, decimals, matrix, reference series UID,
  // realigned flag, slice count and palette.
  EXPECT_EQ(f.privateCount(), 7);
  // The scale where other readers look: the whole signed range of the words
  // times it, in no unit; the plain image has no such item.
  EXPECT_FALSE(Written(WriteSC(w, plain.get())).has(DCM_RealWorldValueMappingSequence));
  // Both pointers lead into the dataset of f, which keeps ownership; they are not to be deleted
  // and f has to outlive them.
  DcmItem *item = nullptr, *unit = nullptr;
  ASSERT_TRUE(f.ds().findAndGetSequenceItem(DCM_RealWorldValueMappingSequence, item, 0).good());
  // Each variable starts at something other than the value expected of it, so a lookup that leaves
  // it untouched cannot pass.
  Float64 slope = 0, intercept = 1;
  Sint16 first = 0, last = 0;
  EXPECT_TRUE(item->findAndGetFloat64(DCM_RealWorldValueSlope, slope).good());
  EXPECT_TRUE(item->findAndGetFloat64(DCM_RealWorldValueIntercept, intercept).good());
  // The mapped range takes its type from the pixels. They are signed, so the limits are read as
  // signed 16-bit values, -32768 to 32767.
  EXPECT_TRUE(item->findAndGetSint16(DCM_RealWorldValueFirstValueMapped, first).good());
  EXPECT_TRUE(item->findAndGetSint16(DCM_RealWorldValueLastValueMapped, last).good());
  EXPECT_EQ(slope, 0.25);
  EXPECT_EQ(intercept, 0.0);
  EXPECT_EQ(first, -32768);
  EXPECT_EQ(last, 32767);
  ASSERT_TRUE(item->findAndGetSequenceItem(DCM_MeasurementUnitsCodeSequence, unit, 0).good());
  OFString meaning;
  unit->findAndGetOFString(DCM_CodeMeaning, meaning);
  EXPECT_EQ(std::string(meaning.c_str()), "no units");
  // A separate domain, not d, so that whatever it records can only have come from the file.
  RecordingDomain back;
  Reloaded r = Reload(WriteSC(w, scaled.get()), &back);
  EXPECT_EQ(r.image->pixelScale, 0.25f);
  EXPECT_EQ(r.image->decimals, 3);
  ASSERT_EQ(back.matrix.size(), 16u);
  // In a 4 x 4 matrix the diagonal lies at 0, 5, 10 and 15, the indices divisible by 5.
  for (int i = 0; i < 16; ++i) // no matrix on the domain: the identity
    EXPECT_EQ(back.matrix[size_t(i)], i % 5 == 0 ? 1.0f : 0.0f) << i;
  EXPECT_EQ(back.refUid, "1.2.3.9");
  EXPECT_TRUE(back.realigned);
  EXPECT_EQ(back.volSlices, 12);
  ASSERT_EQ(back.palettes.size(), 1u);
  EXPECT_EQ(back.palettes[0], ptHot);
}

TEST(DicomUtils, DerivedSeriesWithNegativeValuesReloadsUnchanged) {
  // Code 0 writes plain explicit little endian, code 3 RLE. Both must give the same pixels and
  // geometry back.
  for (int compression : {0, 3}) {
    DicomUtils u;
    // The spacing is given twice, as text and as numbers, and the two agree: the text's first
    // value is the step between rows, pixelSpacingColumn, and its second the step along a row,
    // pixelSpacingRow.
    auto im = GreyImage([](nImage &, ImagePar &p) {
      p.modalityText = "MR";
      p.imagePositionText = "-120.5\\80\\33.25";
      p.imageOrientationText = "1\\0\\0\\0\\1\\0";
      p.pixelSpacingText = "0.75\\0.5";
      p.pixelSpacingRow = 0.5f; // along a row
      p.pixelSpacingColumn = 0.75f;
      p.sliceThickness = 3.0f;
      p.spacingBetweenSlices = 3.5f;
      p.repetitionTime = 2000;
      p.seriesNumber = 7;
      p.instanceNumber = 4;
    });
    const std::string path = tagkit_test::NewPath("derived.dcm");
    // No picture is given, and the last argument asks for the geometry (position, orientation,
    // slice values), which is checked after the reload.
    u.CreateDicomSeries(path, im.get(), nullptr, compression, true);
    Written f(path);
    EXPECT_EQ(f.meta(DCM_TransferSyntaxUID), compression ? "1.2.840.10008.1.2.5" : "1.2.840.10008.1.2.1");
    EXPECT_EQ(f.text(DCM_PixelRepresentation), "1");
    // Between rows (down a column) first, then between columns.
    EXPECT_EQ(f.all(DCM_PixelSpacing), "0.75\\0.5");
    Reloaded r = Reload(path);
    // Stops here on a wrong size, since the loop below indexes 64 pixels.
    ASSERT_EQ(r.image->width, 8);
    // RLE packs the high and low bytes of a word separately. -100 is FF9C, so swapped or lost high
    // bytes would change the negative values first.
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(r.image->pixels[size_t(i)], -100 + 3 * i) << "compression " << compression << " pixel " << i;
    EXPECT_EQ(r.p().imagePositionText, "-120.5\\80\\33.25");
    EXPECT_EQ(r.p().imageOrientationText, "1\\0\\0\\0\\1\\0");
    EXPECT_EQ(r.p().pixelSpacingRow, 0.5f);
    EXPECT_EQ(r.p().pixelSpacingColumn, 0.75f);
    EXPECT_EQ(r.p().pixelSpacingText, "0.75\\0.5");
    EXPECT_EQ(r.p().sliceThickness, 3.0f);
    EXPECT_EQ(r.p().spacingBetweenSlices, 3.5f);
    EXPECT_EQ(r.p().repetitionTime, 2000.0f);
    EXPECT_EQ(r.p().seriesNumber, 7);
    EXPECT_EQ(r.p().instanceNumber, 4);
  }
}

TEST(DicomUtils, WindowFromDisplayRange) {
  DicomUtils u;
  auto im = GreyImage([](nImage &im, ImagePar &) {
    // Width is 301 - 100 = 201. The middle is 200.5, which the integer level holds as 200.
    im.windowMin = 100;
    im.windowMax = 301;
  });
  const std::string path = tagkit_test::NewPath("window.dcm");
  u.CreateDicomSeries(path, im.get(), nullptr, 0, false);
  // Writing also sets the window on the image itself: GreyImage gives it a range but neither width
  // nor level.
  EXPECT_EQ(im->windowWidth, 201);
  EXPECT_EQ(im->windowLevel, 200);
  Written f(path);
  EXPECT_EQ(f.text(DCM_WindowWidth), "201");
  EXPECT_EQ(f.text(DCM_WindowCenter), "200");
  // no geometry asked for
  EXPECT_FALSE(f.has(DCM_SliceThickness));
  EXPECT_FALSE(f.has(DCM_SliceLocation));
}

TEST(DicomUtils, AcquisitionValuesByModality) {
  struct Case {
    const char *modality;
    int bValue;
    float gradient[3];
    bool spacingText;
    float spacing;
  };
  // The timing, the b value and the gradient belong to MR, so they are written only when the
  // source says it is MR. The third row adds a real gradient and a spacing text, the second has a
  // zero gradient.
  const Case cases[] = {{"CT", 1000, {0, 0, 1}, false, 1.0f},
                        {"MR", 1000, {0, 0, 0}, false, 1.0f},
                        {"MR", 500, {0, 0.6f, 0.8f}, true, 1.0f},
                        {"", 1000, {0, 0, 1}, false, 1.0f},
                        {nullptr, 1000, {0, 0, 1}, false, 1.0f}}; // labelled MR, but not known to be
  for (const Case &c : cases) {
    DicomUtils u;
    auto im = GreyImage([&](nImage &, ImagePar &p) {
      if (c.modality)
        p.modalityText = c.modality;
      p.repetitionTime = 2000;
      p.echoTime = 30;
      p.flipAngle = 90;
      // An inversion time of 0 counts as not set; the element is expected in none of the files, MR
      // or not.
      p.inversionTime = 0;
      p.diffusionBValue = c.bValue;
      std::copy(c.gradient, c.gradient + 3, p.diffusionGradientDirection);
      // Pixel spacing goes into the file only where the source had it as text.
      if (c.spacingText)
        p.pixelSpacingText = "1\\1";
      p.manufacturer = "Philips Medical";
      // A slope in the private element (2005,100E), checked at the end of the loop; like the
      // timing, it is carried for MR alone.
      p.philipsScaleSlope = 2.0f;
    });
    const std::string path = tagkit_test::NewPath("acq.dcm");
    u.CreateDicomSeries(path, im.get(), nullptr, 0, true);
    Written f(path);
    // False for an empty or missing modality, although the file is labelled MR in both cases: the
    // label is a default and does not open the way for acquisition values.
    const bool mr = c.modality && std::string(c.modality) == "MR";
    SCOPED_TRACE((c.modality ? std::string("'") + c.modality + "'" : "none") + std::to_string(c.bValue));
    EXPECT_EQ(f.text(DCM_Modality), c.modality && *c.modality ? c.modality : "MR");
    EXPECT_TRUE(f.has(DCM_SliceThickness));
    EXPECT_EQ(f.has(DCM_RepetitionTime), mr);
    EXPECT_EQ(f.has(DCM_EchoTime), mr);
    EXPECT_EQ(f.has(DCM_FlipAngle), mr);
    EXPECT_FALSE(f.has(DCM_InversionTime));
    EXPECT_EQ(f.has(DCM_DiffusionBValue), mr);
    // The third component stands for the whole vector, because every non-zero gradient in the
    // table has one. A new row such as {1, 0, 0} would need a fuller test here.
    EXPECT_EQ(f.has(DCM_DiffusionGradientOrientation), mr && c.gradient[2] != 0);
    EXPECT_EQ(f.has(DCM_PixelSpacing), c.spacingText);
    EXPECT_EQ(f.has(DcmTagKey(0x2005, 0x100E)), mr);
  }
}

TEST(DicomUtils, PictureIsWrittenAsItsColourBytes) {
  DicomUtils u;
  auto im = GreyImage();
  TBitmap bmp;
  bmp.SetSize(3, 2, TBitmap::pf24bit);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      // A scan line holds three bytes a pixel in the order blue, green, red, so pixel c starts at
      // byte 3 * c. Each byte encodes its place: row 1, column 2 is blue 12, green 112, red 212.
      uint8_t *px = bmp.ScanLine(r) + 3 * c;
      px[0] = uint8_t(10 * r + c);       // blue
      px[1] = uint8_t(100 + 10 * r + c); // green
      px[2] = uint8_t(200 + 10 * r + c); // red
    }
  const std::string path = tagkit_test::NewPath("picture.dcm");
  u.CreateDicomSeries(path, im.get(), &bmp, 0, false);
  Written f(path);
  EXPECT_EQ(f.text(DCM_Columns), "3");
  EXPECT_EQ(f.text(DCM_Rows), "2");
  EXPECT_EQ(f.text(DCM_PhotometricInterpretation), "RGB");
  EXPECT_EQ(f.text(DCM_SamplesPerPixel), "3");
  // Its bytes are unsigned: a reader that takes the header at its word reads
  // a red of 200 as 200, not as -56.
  EXPECT_EQ(f.text(DCM_PixelRepresentation), "0");
  // Points into the dataset of f; nothing to free.
  const Uint8 *bytes = nullptr;
  unsigned long n = 0;
  ASSERT_TRUE(f.ds().findAndGetUint8Array(DCM_PixelData, bytes, &n).good());
  // 3 columns * 2 rows * 3 samples = 18 bytes. A longer value is accepted, since DICOM pads to an
  // even length.
  ASSERT_GE(n, 18u);
  EXPECT_EQ(bytes[0], 200); // red, green, blue of the first pixel
  EXPECT_EQ(bytes[1], 100);
  EXPECT_EQ(bytes[2], 0);
  // The last pixel starts at (1 * 3 + 2) * 3 = 15 with its red; its blue follows two bytes later.
  EXPECT_EQ(bytes[15], 212); // last pixel (row 1, column 2)
  EXPECT_EQ(bytes[17], 12);
  EXPECT_EQ(im->width, 8); // the given image is left as it was
  Reloaded r = Reload(path);
  // Must hold before greenPixels is read below. For a colour image, pixels carries the red plane.
  ASSERT_TRUE(r.image->isColour);
  EXPECT_EQ(r.image->pixels[0], 200);
  EXPECT_EQ(r.image->greenPixels[0], 100);
}

TEST(DicomUtils, BuildFailureRaisesTheWriterText) {
  DicomUtils u;
  auto im = GreyImage();
  // An ordinary file stands where the path below needs a directory, so nothing can be created
  // beneath it, whatever rights the test runs with.
  const std::string blocker = tagkit_test::NewPath("blocked");
  tagkit_test::WriteAll(blocker, "x");
  try {
    u.CreateDicomSeries(blocker + "/x.dcm", im.get(), nullptr, 0, true);
    // FAIL returns from the test rather than throwing, so the catch below cannot swallow it.
    FAIL();
  } catch (const std::exception &e) {
    // The text has to name the file, as that is what a user sees of a failed export.
    EXPECT_NE(std::string(e.what()).find("x.dcm"), std::string::npos) << e.what();
  }
  // the writer goes on with the next file
  const std::string path = tagkit_test::NewPath("after.dcm");
  // The same DicomUtils is used again, so a half-built object left behind by the failure would
  // show up here.
  u.CreateDicomSeries(path, im.get(), nullptr, 0, true);
  EXPECT_TRUE(Written(path).has(DCM_SliceThickness));
}

TEST(DicomUtils, ModifiedCopyChangesOnlyWhatIsGiven) {
  DicomFixture src(4, 4);
  src.Set(DCM_PatientName, "Old^Name").Set(DCM_PatientID, "P1").Set(DCM_SeriesDescription, "T1");
  const std::string from = src.Save("source.dcm");
  const std::string to = tagkit_test::NewPath("copy.dcm");
  // A field that is not set in the record means "keep what the file has"; only the patient name is
  // set.
  ImagePar edits;
  edits.patientName = "New^Name";
  DicomUtils::SaveModifiedDicom(from, to, &edits);
  Written f(to);
  EXPECT_EQ(f.text(DCM_PatientName), "New^Name");
  EXPECT_EQ(f.text(DCM_PatientID), "P1");
  EXPECT_EQ(f.text(DCM_SeriesDescription), "T1");
  // The copy stays the same instance: its SOP Instance UID is carried over, not made anew.
  EXPECT_EQ(f.text(DCM_SOPInstanceUID), "1.2.826.0.1.3680043.9.7.1");

  // Rewrites the copy in place: the path read is the path written.
  DicomUtils::AnonymizeDicomFile(to, "Anon", "0", "19000101");
  Written a(to);
  EXPECT_EQ(a.text(DCM_PatientName), "Anon");
  EXPECT_EQ(a.text(DCM_PatientID), "0");
  EXPECT_EQ(a.text(DCM_PatientBirthDate), "19000101");
  // A source that cannot be opened raises rather than leaving the caller with no sign of it.
  EXPECT_THROW(DicomUtils::SaveModifiedDicom(tagkit_test::NewPath("missing.dcm"), to, &edits),
               plat::Exception);
}

TEST(DicomUids, ShippedDefaultsGiveDistinctValidUids) {
  std::set<std::string> seen;
  // The first argument runs through 0 to 3 again and again, so the UIDs have to stay distinct
  // although it repeats.
  for (int i = 0; i < 10000; ++i) {
    const std::string uid = DicomIO::createUID(i % 4, i);
    // Stops at the first bad UID instead of reporting thousands of them.
    ASSERT_TRUE(ValidUid(uid)) << uid;
    seen.insert(uid);
  }
  EXPECT_EQ(seen.size(), 10000u);
  const std::string impl = nImage::ImplementationClassUid();
  EXPECT_TRUE(ValidUid(impl)) << impl;
  EXPECT_EQ(impl.rfind("2.25.", 0), 0u);
  // a UUID's value: at most 39 digits, beyond 2^64
  EXPECT_GT(impl.size() - 5, 20u);
  // The 5 is the length of "2.25.". A UUID is a 128-bit number, at most 39 decimal digits, while
  // 2^64 has 20.
  EXPECT_LE(impl.size() - 5, 39u);
}

// Every kind of object the writers make, from a source with an unpaired body
// part and from one without a body part, as the outside validator judges it:
// the source's body part and laterality are kept, and Patient Orientation
// follows the Image Orientation the object carries.
TEST(WrittenFiles, SecondaryCapturesPassTheValidator) {
  // geometry is passed on to CreateDicomSeries, picture hands it a bitmap in place of the grey
  // pixels, and plainWriter goes through CreateSCUnit directly.
  struct Kind {
    const char *name;
    bool geometry, picture, plainWriter;
  };
  const Kind kinds[] = {{"secondary capture", false, false, true},
                        {"derived series with geometry", true, false, false},
                        {"derived series without geometry", false, false, false},
                        {"picture", false, true, false}};
  for (const std::string part : {"HEAD", ""}) {
    velm_test::ValidMR source;
    source.bodyPart = part;
    const std::string sourcePath = tagkit_test::NewPath("valid-source.dcm");
    ASSERT_TRUE(velm_test::WriteValidMR(sourcePath, source));
    // The source is judged first, so that an error found later can be laid to the writer and not
    // to the input.
    ASSERT_EQ(velm_test::Joined(velm_test::ValidatorErrors(sourcePath)), "") << "the source itself";
    // One loaded image feeds all four kinds in turn, so a writer that left changes behind in it
    // could spoil the next file.
    Reloaded loaded = Reload(sourcePath);
    for (const Kind &k : kinds) {
      SCOPED_TRACE(std::string(k.name) + (part.empty() ? ", no body part" : ", " + part));
      std::string path;
      if (k.plainWriter) {
        CreateSCUnit w(1, 7, "");
        path = WriteSC(w, loaded.image.get());
      } else {
        DicomUtils u;
        TBitmap bmp;
        bmp.SetSize(4, 3, TBitmap::pf24bit);
        path = tagkit_test::NewPath("written.dcm");
        u.CreateDicomSeries(path, loaded.image.get(), k.picture ? &bmp : nullptr, 0, k.geometry);
      }
      EXPECT_EQ(velm_test::Joined(velm_test::ValidatorErrors(path)), "");
      Written f(path);
      EXPECT_EQ(f.text(DCM_BodyPartExamined), part.empty() ? "<absent>" : part);
      // With no body part the side cannot be ruled out, so Laterality is present and empty. HEAD
      // is unpaired, and there the element must be missing altogether.
      EXPECT_EQ(f.has(DCM_Laterality), part.empty());
      EXPECT_EQ(f.text(DCM_Laterality), part.empty() ? "" : "<absent>");
      EXPECT_TRUE(f.has(DCM_PatientOrientation));
      // Only the kind with geometry carries an Image Orientation, from which "L\P" follows; the
      // others have nothing to derive it from and write it empty.
      EXPECT_EQ(f.all(DCM_PatientOrientation), k.geometry ? "L\\P" : "");
    }
  }
}

TEST(WrittenFiles, LateralityFollowsTheBodyPart) {
  // The optionals keep "not given" apart from "given but empty"; both lead to the same result for
  // the body part.
  struct Case {
    std::optional<std::string> bodyPart, laterality;
    std::string written; // "<absent>" for none
  };
  const Case cases[] = {
      {"HEAD", std::nullopt, "<absent>"}, // unpaired: none, not even empty
      {"HEAD", "R", "<absent>"},
      {"BRAIN", "L", "<absent>"},
      {"KNEE", "R", "R"},               // a paired part keeps its side
      {"KNEE", std::nullopt, ""},       // a paired part of unknown side: empty, as required
      {std::nullopt, std::nullopt, ""}, // unknown part: empty
      {std::nullopt, "L", "L"},
      {"", std::nullopt, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bodyPart.value_or("<none>") + " / " + c.laterality.value_or("<none>"));
    CreateSCUnit w(1, 1, "");
    auto im = GreyImage([&](nImage &, ImagePar &p) {
      p.bodyPartExamined = c.bodyPart;
      p.laterality = c.laterality;
    });
    Written f(WriteSC(w, im.get()));
    EXPECT_EQ(f.text(DCM_Laterality), c.written);
    // An empty body part is treated like none: the element is left out, not written without a
    // value.
    EXPECT_EQ(f.text(DCM_BodyPartExamined),
              c.bodyPart && !c.bodyPart->empty() ? *c.bodyPart : std::string("<absent>"));
  }
}

TEST(WrittenFiles, PatientOrientationFromImageOrientation) {
  // The first three numbers are the direction along a row, the last three down a column. Positive
  // x, y, z give L, P, H and negative ones R, A, F, largest first. "0.1\0.2\-0.97468" sorts to z,
  // y, x and gives "FPL"; "0\0.98\0.2" gives "PH", as a zero part adds no letter.
  const struct {
    std::optional<std::string> orientation;
    std::string patientOrientation;
  } cases[] = {
      {"1\\0\\0\\0\\1\\0", "L\\P"},                    // axial
      {"-1\\0\\0\\0\\-1\\0", "R\\A"},                  // axial, turned
      {"0\\1\\0\\0\\0\\-1", "P\\F"},                   // sagittal
      {"1\\0\\0\\0\\0\\-1", "L\\F"},                   // coronal
      {"0.866025\\0.5\\0\\0\\0\\-1", "LP\\F"},         // oblique: main direction first
      {"0.1\\0.2\\-0.97468\\0\\0.98\\0.2", "FPL\\PH"}, // three letters at most
      {"1\\0\\0", ""},                                 // not six values
      {"a\\b\\c\\d\\e\\f", ""},
      {"0\\0\\0\\0\\1\\0", ""}, // a null direction
      {std::nullopt, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.orientation.value_or("<none>"));
    DicomUtils u;
    auto im = GreyImage([&](nImage &, ImagePar &p) { p.imageOrientationText = c.orientation; });
    const std::string path = tagkit_test::NewPath("orientation.dcm");
    // Geometry is asked for, because Patient Orientation stays empty in a file that carries no
    // Image Orientation.
    u.CreateDicomSeries(path, im.get(), nullptr, 0, true);
    Written f(path);
    // The element has to be there even when no letters can be derived, as for five of the ten
    // rows.
    EXPECT_TRUE(f.has(DCM_PatientOrientation));
    EXPECT_EQ(f.all(DCM_PatientOrientation), c.patientOrientation);
  }
}
