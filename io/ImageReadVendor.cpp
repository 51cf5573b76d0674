// The vendors' private attributes and the diffusion values of one DICOM
// file, and the functional groups of enhanced multi-frame objects.
//
// b-value sources, each overriding what came before when present: Philips
// (only into a zero b-value), GE, the Siemens header or the marker 1 of its
// CSA header, the Siemens protocol text, Diffusion B Value. Gradient sources:
// Philips, GE (x -1000 marks a GE gradient), Siemens, Diffusion Gradient
// Orientation. The functional groups then set both per frame.

#include "io/ImageRead.h"

#include "io/detail/IODetail.h"
#include "io/detail/ReadHelpers.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace io::detail;

namespace {

// Fills an image's parameter record from private and standard attributes. LoadVendorValues works
// on the top level of a file, block by block, and the order of its blocks decides which value
// remains. LoadSharedMultiFrameValues and LoadMultiFrameValues start from a functional group item,
// and ApplyFrameGroups passes the first item of each sequence found to the method that reads it.
// Item ids go to the same read calls as file ids, with -1 for no item. Most absent attributes
// leave their field alone, but the diffusion sequence first resets its fields.
const unsigned long kMRImageFrameTypeSequence = 0x00189226;
const unsigned long kPhilipsInversionDelay = 0x20051572; // read by its full tag number

const char *const kPhilipsImaging = "Philips Imaging DD 001";
const char *const kPhilipsMR = "Philips MR Imaging DD 001";
const char *const kSiemensHeader = "SIEMENS MR HEADER";
const char *const kSiemensCsa = "SIEMENS CSA HEADER";

// A sequence's first item; -1 when the sequence is absent or empty.
int FirstItem(DicomIO *io, int id, unsigned long tag) {
  int item = -1;
  return io->ReadAttribute(id, tag, item) ? item : -1;
}

// The number of images of a Siemens mosaic, 0 when not given. Scanners store
// it binary (US), some writers as text (IS); a file without representations
// leaves it to the reader as raw bytes. Reading it as text first would turn
// the binary value into a text that is no number.
int MosaicImageCount(DicomIO *io, int id) {
  int number = 0;
  // A negative count is reported as 0, the same as no count.
  if (io->ReadPrivateAttribute(id, kSiemensHeader, 0x0019, 0x0A, number, -1))
    return std::max(number, 0);
  std::string bytes;
  // Two raw bytes are joined low byte first: 30 00 (hex) gives 48. Any other length counts as not
  // given.
  if (io->ReadPrivateByteAttribute(id, kSiemensHeader, 0x0019, 0x0A, bytes, -1) && bytes.size() == 2)
    return static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
  return 0;
}

// The Philips image block of a file or a per-frame item.
void ReadPhilipsImaging(DicomIO *io, int id, ImagePar &p) {
  float bValue;
  if (io->ReadPrivateAttribute(id, kPhilipsImaging, 0x2001, 0x03, bValue, plat::FL)) {
    // The value as read is kept here in any case; the general b-value below takes it only while
    // that is still 0, so a value set earlier wins.
    p.philipsDiffusionBValue = bValue;
    if (p.diffusionBValue == 0 && bValue > 0)
      p.diffusionBValue = TruncToInt(bValue);
  }
  std::string text;
  if (io->ReadPrivateAttribute(id, kPhilipsImaging, 0x2001, 0x04, text, plat::CS))
    p.philipsDiffusionDirection = text;
  int number;
  if (io->ReadPrivateAttribute(id, kPhilipsImaging, 0x2001, 0x08, number, plat::IS))
    p.philipsPhaseNumber = number;
  if (io->ReadPrivateAttribute(id, kPhilipsImaging, 0x2001, 0x0A, number, plat::IS))
    p.philipsSliceNumber = number;
  if (io->ReadPrivateAttribute(id, kPhilipsImaging, 0x2001, 0x12, text, plat::CS))
    p.philipsDynamicSeries = text;
  if (io->ReadPrivateAttribute(id, kPhilipsImaging, 0x2001, 0x17, number, plat::SL))
    p.philipsNumberOfPhases = number;
  if (io->ReadPrivateAttribute(id, kPhilipsImaging, 0x2001, 0x18, number, plat::SL))
    p.philipsNumberOfSlices = number;
  float delay;
  if (io->ReadPrivateAttribute(id, kPhilipsImaging, 0x2001, 0x1B, delay, plat::FL))
    p.delayTime = delay;
  if (io->ReadPrivateAttribute(id, kPhilipsImaging, 0x2001, 0x1C, text, plat::CS))
    p.philipsText1C = text;
}

// The text as a number; false when it is none.
bool Number(const std::string &text, float &value) {
  double v;
  if (!plat::TryStrToFloat(text, v))
    return false;
  value = static_cast<float>(v);
  return true;
}

// 1-based position of `what` in `text`, 0 when absent.
size_t Pos(const std::string &what, const std::string &text) {
  const size_t at = text.find(what);
  return at == std::string::npos ? 0 : at + 1;
}

// The n characters from 1-based position `from`, cut short at the end.
std::string Copy(const std::string &text, size_t from, size_t n) {
  // The range check turns a start beyond the end into an empty text, where substr could throw.
  // Copy("abcdef", 5, 20) gives "ef".
  return from >= 1 && from <= text.size() ? text.substr(from - 1, n) : std::string();
}

// The gradient of a Siemens CSA header whose diffusion is directional; the
// b-value becomes the marker 1 that the protocol text replaces.
void SearchCsaHeader(DicomIO *io, int id, ImagePar &p) {
  std::string csa;
  if (!io->ReadPrivateAttribute(id, kSiemensCsa, 0x0029, 0x10, csa, plat::OB))
    return;
  // The value is expected at a fixed distance from its name: for a name at position 501, the 20
  // characters from 601 are trimmed and compared.
  const size_t d = Pos("DiffusionDirectionality", csa);
  if (d < 1 || Trim(Copy(csa, d + 100, 20)) != "DIRECTIONAL")
    return;
  const std::string name = "DiffusionGradientDirection";
  size_t c = Pos(name, csa);
  if (c < 1)
    return;
  std::string text = csa;
  float *g = p.diffusionGradientDirection;
  // The first occurrence of the name may carry no number. The search then goes on in the text cut
  // off 100 characters further, and c becomes a position in that cut text: with c = 1000, a second
  // hit at 301 lies at 1400 of the header.
  if (!Number(Trim(Copy(text, c + 100, 20)), g[0])) {
    text = Copy(text, c + 100, std::string::npos);
    const size_t again = Pos(name, text);
    if (again >= 1) {
      c = again;
      Number(Trim(Copy(text, c + 100, 20)), g[0]);
    }
  }
  // The three components lie 28 characters apart, at 100, 128 and 156 from the start of the name.
  Number(Trim(Copy(text, c + 128, 20)), g[1]);
  Number(Trim(Copy(text, c + 156, 20)), g[2]);
  // parseSiemensASCCONV multiplies a b-value below 10 by the protocol's: the marker 1 with 1000
  // gives 1000, while 0 stays 0. Without the marker a directional image would not get the
  // protocol's value.
  p.diffusionBValue = 1;
}

// Shared and per-frame groups hold the same sequences.
void ApplyFrameGroups(DicomIO *io, nImage *image, int item) {
  namespace t = DicomTags;
  int seq;
  // FirstItem runs before each test, so seq can be reused. A sequence that is absent leaves the
  // image's present values in place.
  if ((seq = FirstItem(io, item, t::MRDiffusionSequence)) >= 0)
    ImageRead::LoadMRDiffusionSeq(io, image, seq);
  if ((seq = FirstItem(io, item, kMRImageFrameTypeSequence)) >= 0)
    ImageRead::LoadMRImageFrameTypeSeq(io, image, seq);
  if ((seq = FirstItem(io, item, t::PlanePositionSequence)) >= 0)
    ImageRead::LoadPlanePositionSeq(io, image, seq);
  if ((seq = FirstItem(io, item, t::PlaneOrientationSequence)) >= 0)
    ImageRead::LoadPlaneOrientationSeq(io, image, seq);
  if ((seq = FirstItem(io, item, t::PixelMeasuresSequence)) >= 0)
    ImageRead::LoadPixelMeasuresSeq(io, image, seq);
  if ((seq = FirstItem(io, item, t::FrameVOILUTSequence)) >= 0)
    ImageRead::LoadFrameVOILUTSeq(io, image, seq);
  if ((seq = FirstItem(io, item, t::PixelValueTransformationSequence)) >= 0)
    ImageRead::LoadPixelValueTransformationSeq(io, image, seq);
}

} // namespace

// p and g refer to the image's own record, so each read below changes it at once and later blocks
// see what earlier ones stored.
void io::detail::LoadVendorValues(DicomIO *io, nImage *image, int id) {
  namespace t = DicomTags;
  ImagePar &p = *image->GetImageParameters();
  float *g = p.diffusionGradientDirection;

  ReadPhilipsImaging(io, id, p);
  ReadReal(*io, id, t::TriggerTime, p.displayTriggerTime);
  float value;
  if (io->ReadPrivateAttribute(id, kPhilipsMR, 0x2005, 0x0D, value, plat::FL))
    p.philipsScaleIntercept = value;
  if (io->ReadPrivateAttribute(id, kPhilipsMR, 0x2005, 0x0E, value, plat::FL))
    p.philipsScaleSlope = value;
  std::string text;
  // Text that is no number sets the time to 0; an absent attribute keeps the old time.
  if (io->ReadAttribute(id, kPhilipsInversionDelay, text) && !Number(text, p.vendorInversionTime))
    p.vendorInversionTime = 0;
  // The three elements are read independently, so a missing one leaves that component as it was.
  for (unsigned char e = 0xB0; e <= 0xB2; ++e)
    if (io->ReadPrivateAttribute(id, kPhilipsMR, 0x2005, e, value, plat::FL))
      g[e - 0xB0] = value;

  // GE: the gradient, and -1000 in x when it was not measured along the columns.
  std::string direction;
  const bool hasDirection = io->ReadAttribute(id, t::InPlanePhaseEncodingDirection, direction);
  int read = 0;
  // Stops at the first missing component, and read counts those stored. The mark in x below needs
  // all three and a manufacturer already in the record.
  while (read < 3 && io->ReadPrivateAttribute(id, "GEMS_ACQU_01", 0x0019,
                                              static_cast<unsigned char>(0xBB + read), value, plat::DS))
    g[read++] = value;
  if (read == 3 && (!hasDirection || direction.find("COL") == std::string::npos) && p.manufacturer &&
      plat::LowerCase(*p.manufacturer).find("ge") != std::string::npos)
    g[0] = -1000.0f;
  int number;
  if (io->ReadPrivateAttribute(id, "GEMS_PARM_01", 0x0043, 0x39, number, plat::IS) && number > 0) {
    // Only the last five digits hold the b-value for this record: 1000001000 is cut to "01000" and
    // gives 1000.
    const std::string digits = std::to_string(number);
    int32_t b;
    if (plat::TryStrToInt(Trim(digits.size() > 5 ? digits.substr(digits.size() - 5) : digits), b))
      p.diffusionBValue = b;
  }

  if (io->ReadPrivateAttribute(id, kSiemensHeader, 0x0051, 0x0B, text, plat::CS))
    p.acquisitionMatrixText = text;
  // Assigned without a test, so a file that gives no count also clears an older one.
  p.mosaicImageCount = MosaicImageCount(io, id);
  if (io->ReadPrivateAttribute(id, "SIEMENS MR VA0  COAD", 0x0019, 0x10, value, plat::DS))
    p.totalMeasurementTime = value;
  if (io->ReadPrivateAttribute(id, "SIEMENS MR VA0  GEN", 0x0021, 0x4F, text, plat::SH))
    p.sliceAcquisitionOrder = text;
  // Has to precede the protocol text, whose parser uses this count to pick the last slice when the
  // text holds no count of its own.
  if (io->ReadPrivateAttribute(id, "SIEMENS MR VA0  GEN", 0x0021, 0x40, value, plat::DS))
    p.numberOfSlices = TruncToInt(value);

  // Being present is what counts: even a b-value of 0 here keeps the CSA header from being
  // searched.
  if (io->ReadPrivateAttribute(id, kSiemensHeader, 0x0019, 0x0C, number, plat::IS)) {
    p.diffusionBValue = number;
    if (io->ReadPrivateAttribute(id, kSiemensHeader, 0x0019, 0x0D, text, plat::CS) &&
        plat::UpperCase(Trim(text)) == "DIRECTIONAL") {
      double *v = nullptr;
      const int n = io->ReadPrivateAttribute(id, kSiemensHeader, 0x0019, 0x0E, &v, plat::FD);
      // The array is owned only when values were returned; with fewer than three the gradient
      // stays unchanged but the array is still freed.
      const std::unique_ptr<double[]> owned(n > 0 ? v : nullptr);
      if (n >= 3)
        for (int i = 0; i < 3; ++i)
          g[i] = static_cast<float>(v[i]);
    }
  } else {
    SearchCsaHeader(io, id, p);
  }
  // Must follow the b-value block, because the parser multiplies the b-value found there. A value
  // of 10 or more is left alone by it.
  if (io->ReadPrivateAttribute(id, kSiemensCsa, 0x0029, 0x20, text, plat::OB))
    ImageRead::parseSiemensASCCONV(image, text);

  ReadInteger(*io, id, t::DiffusionBValue, p.diffusionBValue);
  float *orientation = nullptr;
  const int n = io->ReadAttribute(id, t::DiffusionGradientOrientation, &orientation);
  const std::unique_ptr<float[]> owned(n > 0 ? orientation : nullptr);
  // Fewer than three values replace just the leading components.
  for (int i = 0; i < n && i < 3; ++i)
    g[i] = orientation[i];
}

// Without a shared item the image is left unchanged.
void ImageRead::LoadSharedMultiFrameValues(DicomIO *io, nImage *image, int fileId) {
  const int item = FirstItem(io, fileId, DicomTags::SharedFunctionalGroupsSequence);
  if (item >= 0)
    ApplyFrameGroups(io, image, item);
}

void ImageRead::LoadMultiFrameValues(DicomIO *io, nImage *image, int itemId) {
  int seq = FirstItem(io, itemId, DicomTags::MREchoSequence);
  if (seq >= 0)
    LoadMREchoSeq(io, image, seq);
  // Comes before the private Philips item, which fills only gaps: it takes a b-value if that is
  // still 0 and a gradient if all components are 0. LoadMRDiffusionSeq leaves just these zeros
  // when its sequence lacks the values. In the reverse order it would wipe out the private values.
  ApplyFrameGroups(io, image, itemId);
  if (io->ReadPrivateAttribute(itemId, "Philips MR Imaging DD 005", 0x2005, 0x0F, seq, plat::SQ) && seq >= 0)
    LoadPhilipsPrivateSeq(io, image, seq);
}

void ImageRead::LoadMRDiffusionSeq(DicomIO *io, nImage *image, int itemId) {
  namespace t = DicomTags;
  ImagePar &p = *image->GetImageParameters();
  int b;
  // A sequence without a b-value means 0 here, so no value from the file level or an earlier call
  // stays behind.
  p.diffusionBValue = io->ReadAttribute(itemId, t::DiffusionBValue, b) ? b : 0;
  float *g = p.diffusionGradientDirection;
  // Cleared before the direction item is looked up, so the early return below, or a count other
  // than three, leaves a zero gradient.
  g[0] = g[1] = g[2] = 0;
  const int item = FirstItem(io, itemId, t::DiffusionGradientDirectionSequence);
  if (item < 0)
    return;
  double *v = nullptr;
  const int n = io->ReadAttribute(item, t::DiffusionGradientOrientation, &v);
  const std::unique_ptr<double[]> owned(n > 0 ? v : nullptr);
  if (n == 3)
    for (int i = 0; i < 3; ++i)
      g[i] = static_cast<float>(v[i]);
}

void ImageRead::LoadPlanePositionSeq(DicomIO *io, nImage *image, int itemId) {
  ReadJoined(*io, itemId, DicomTags::ImagePositionPatient, image->GetImageParameters()->imagePositionText);
}

void ImageRead::LoadPlaneOrientationSeq(DicomIO *io, nImage *image, int itemId) {
  ReadJoined(*io, itemId, DicomTags::ImageOrientationPatient,
             image->GetImageParameters()->imageOrientationText);
}

void ImageRead::LoadPixelMeasuresSeq(DicomIO *io, nImage *image, int itemId) {
  ImagePar &p = *image->GetImageParameters();
  if (ReadReal(*io, itemId, DicomTags::SliceThickness, p.sliceThickness)) {
    // The thickness stands in for the slice spacing only when no spacing between slices is
    // recorded.
    if (p.spacingBetweenSlices == 0)
      p.sliceSpacing = p.sliceThickness;
    image->sliceThicknessKnown = true;
  }
  float *v = nullptr;
  const int n = io->ReadAttribute(itemId, DicomTags::PixelSpacing, &v);
  const std::unique_ptr<float[]> owned(n > 0 ? v : nullptr);
  if (n >= 2) {
    // Between rows first, then between columns; the record's row spacing is
    // the step along a row.
    p.pixelSpacingRow = v[1];
    // For the file's pair 0.5\0.75 the row spacing becomes 0.75 and the column spacing 0.5, while
    // the text below keeps the file's order.
    p.pixelSpacingColumn = v[0];
    p.pixelSpacingText = plat::FloatToStr(v[0]) + "\\" + plat::FloatToStr(v[1]);
    image->pixelSpacingKnown = true;
  }
}

void ImageRead::LoadPhilipsPrivateSeq(DicomIO *io, nImage *image, int itemId) {
  namespace t = DicomTags;
  ImagePar &p = *image->GetImageParameters();
  ReadText(*io, itemId, t::SOPInstanceUID, p.sopInstanceUid);
  ReadInteger(*io, itemId, t::EchoNumbers, p.echoNumber);
  ReadInteger(*io, itemId, t::EchoTrainLength, p.echoTrainLength);
  ReadPhilipsImaging(io, itemId, p);
  ReadReal(*io, itemId, t::TriggerTime, p.displayTriggerTime);
  float *g = p.diffusionGradientDirection;
  // One nonzero component is enough to keep the gradient already found; the private elements are
  // read only for an all-zero one.
  if (g[0] != 0 || g[1] != 0 || g[2] != 0)
    return;
  for (int i = 0; i < 3; ++i) {
    float value;
    if (!io->ReadPrivateAttribute(itemId, kPhilipsMR, 0x2005, static_cast<unsigned char>(0xB0 + i), value,
                                  plat::FL)) {
      // A missing component also discards those read before it, so the gradient is either complete
      // or zero.
      g[0] = g[1] = g[2] = 0;
      return;
    }
    g[i] = value;
  }
}

// The effective echo time replaces echoTime, for which the record has no separate field here.
void ImageRead::LoadMREchoSeq(DicomIO *io, nImage *image, int itemId) {
  ReadReal(*io, itemId, DicomTags::EffectiveEchoTime, image->GetImageParameters()->echoTime);
}

void ImageRead::LoadFrameVOILUTSeq(DicomIO *io, nImage *image, int itemId) {
  ImagePar &p = *image->GetImageParameters();
  float value;
  // Centre and width are taken separately, so a frame that gives one of them keeps the other. Each
  // also becomes the image's default.
  if (io->ReadAttribute(itemId, DicomTags::WindowCenter, value))
    p.windowCenter = image->windowLevel = image->defaultWindowLevel = TruncToInt(value);
  if (io->ReadAttribute(itemId, DicomTags::WindowWidth, value))
    p.windowWidth = image->windowWidth = image->defaultWindowWidth = TruncToInt(value);
}

void ImageRead::LoadPixelValueTransformationSeq(DicomIO *io, nImage *image, int itemId) {
  ImagePar &p = *image->GetImageParameters();
  float value;
  if (io->ReadAttribute(itemId, DicomTags::RescaleIntercept, value))
    p.rescaleIntercept = image->rescaleIntercept = RoundHalfUp(value);
  if (io->ReadAttribute(itemId, DicomTags::RescaleSlope, value)) {
    // A slope of 0 would turn every pixel into the intercept, so it is replaced by 1; the image
    // gets the corrected value too.
    p.rescaleSlope = value == 0 ? 1.0f : value;
    image->rescaleSlope = p.rescaleSlope;
  }
}

// Reads nothing, so finding this sequence in ApplyFrameGroups changes no field.
void ImageRead::LoadMRImageFrameTypeSeq(DicomIO *, nImage *, int) {}
