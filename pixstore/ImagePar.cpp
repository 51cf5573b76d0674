/*
 * Clears, copies and partly merges image attribute records, and converts between their
 * backslash-separated position and orientation texts and 4x4 matrices. The texts are the stored
 * form: the getters parse them anew on each call and return objects the caller owns, and the
 * update methods write matrices back as text. Orientation passes through an inversion in both
 * directions, so getter and updater must keep the same convention. The pointer tables at the top
 * drive the loops that clear or copy texts, so a text missing from a table is skipped by the loops
 * over it.
 */
#include "pixstore/ImagePar.h"

#include "matrixkit/TMatrixD.h"
#include "platform/rtl/SysUtils.h"

#include <cstddef>

namespace {

constexpr double kMatrixTol = 2.220446049250313e-16;

using TextField = OptText ImagePar::*;

// Holds every optional text of the record. A new OptText member must be added here too, or clear()
// leaves its old value in place.
const TextField kTexts[] = {&ImagePar::patientId,
                            &ImagePar::patientName,
                            &ImagePar::patientBirthDate,
                            &ImagePar::patientAddress,
                            &ImagePar::accessionNumber,
                            &ImagePar::seriesDescription,
                            &ImagePar::studyDescription,
                            &ImagePar::sequenceName,
                            &ImagePar::protocolName,
                            &ImagePar::imageComments,
                            &ImagePar::patientSex,
                            &ImagePar::scanningSequence,
                            &ImagePar::imagePositionText,
                            &ImagePar::imageOrientationText,
                            &ImagePar::sequenceVariant,
                            &ImagePar::scanOptions,
                            &ImagePar::referringPhysicianName,
                            &ImagePar::magneticFieldStrength,
                            &ImagePar::inPlanePhaseEncodingDirection,
                            &ImagePar::mrAcquisitionType,
                            &ImagePar::studyDate,
                            &ImagePar::studyTime,
                            &ImagePar::seriesDate,
                            &ImagePar::seriesTime,
                            &ImagePar::contentTime,
                            &ImagePar::acquisitionDate,
                            &ImagePar::acquisitionTime,
                            &ImagePar::institutionName,
                            &ImagePar::spareText1,
                            &ImagePar::manufacturer,
                            &ImagePar::manufacturerModelName,
                            &ImagePar::softwareVersions,
                            &ImagePar::additionalComment,
                            &ImagePar::modalityText,
                            &ImagePar::imageType,
                            &ImagePar::stationName,
                            &ImagePar::studyId,
                            &ImagePar::pixelSpacingText,
                            &ImagePar::photometricInterpretation,
                            &ImagePar::bodyPartExamined,
                            &ImagePar::laterality,
                            &ImagePar::sopInstanceUid,
                            &ImagePar::sopClassUid,
                            &ImagePar::seriesInstanceUid,
                            &ImagePar::mediaStorageSopInstanceUid,
                            &ImagePar::studyInstanceUid,
                            &ImagePar::spareText2,
                            &ImagePar::implementationClassUid,
                            &ImagePar::implementationVersionName,
                            &ImagePar::frameOfReferenceUid,
                            &ImagePar::coregRefSeriesUid,
                            &ImagePar::philipsDiffusionDirection,
                            &ImagePar::philipsDynamicSeries,
                            &ImagePar::philipsText1C,
                            &ImagePar::parameterFileName,
                            &ImagePar::sequenceFileName,
                            &ImagePar::sliceAcquisitionOrder,
                            &ImagePar::acquisitionMatrixText};

// The identity texts a record takes over from its prototype.
const TextField kIdentityTexts[] = {&ImagePar::patientName,      &ImagePar::patientId,
                                    &ImagePar::patientBirthDate, &ImagePar::patientAddress,
                                    &ImagePar::accessionNumber,  &ImagePar::seriesDescription,
                                    &ImagePar::studyDescription, &ImagePar::imageComments};

// Indexed directly by DCM_MODALITY, so order and count must follow that enum: MOD_MR is 2 and
// finds the third text. Each entry begins with a blank.
const char *const kModalityTexts[] = {" Computed Radiography (CR)",
                                      " Computed Tomography (CT)",
                                      " Magnetic Resonance (MR)",
                                      " Nuclear Medicine (NM)",
                                      " Ultrasound (US)",
                                      " Other (OT)",
                                      " Biomagnetic imaging (BI)",
                                      " Color flow Doppler ",
                                      " Duplex Doppler ",
                                      " Diaphanography (DG)",
                                      " Endoscopy (ES)",
                                      " Laser surface scan (LS)",
                                      " Positron emission tomography (PET)",
                                      " Radiographic imaging (conventional film/screen) (RG)",
                                      " Single-photon emission computed tomography (SPECT)",
                                      " Thermography (TG)",
                                      " X-Ray Angiography (XA)",
                                      " Radio Fluoroscopy (RF)",
                                      " Radiotherapy Image (RTIMAGE)",
                                      " Radiotherapy Dose",
                                      " Radiotherapy Structure Set",
                                      " Radiotherapy Plan",
                                      " RT Treatment Record",
                                      " Hard Copy (HC)",
                                      " Digital Radiography (DX)",
                                      " Mammography (MG)",
                                      " Intra-oral Radiography (IO)",
                                      " Panoramic X-Ray (PX)",
                                      " General Microscopy (GM)",
                                      " Slide Microscopy (SM)",
                                      " External-camera Photography ",
                                      " Presentation State (PS)",
                                      " Audio (AU)",
                                      " Electrocardiography (ECG)",
                                      " Cardiac Electrophysiology (EPS)",
                                      " Hemodynamic Waveform (HD)",
                                      " Structured  Report (SR) Document",
                                      " Intravascular Ultrasound (IVUS)"};

// Numbers separated by backslashes; a missing or malformed piece raises the
// conversion error.
void SplitNumbers(const std::string &text, double *values, int count) {
  // Pieces beyond count are ignored. With "1\2" and count 3, the third pass starts at the end of
  // the text, gets an empty piece and fails in the conversion.
  size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    size_t end = text.find('\\', pos);
    std::string piece = end == std::string::npos ? text.substr(pos < text.size() ? pos : text.size())
                                                 : text.substr(pos, end - pos);
    values[i] = plat::StrToFloat(piece);
    // Parking pos at the end of the text makes each further pass see an empty piece instead of
    // reading the last number again.
    pos = end == std::string::npos ? text.size() : end + 1;
  }
}

// Fixed seven decimals, so a value written and parsed again is rounded: 0.5 becomes "0.5000000",
// and anything smaller than half of the last decimal becomes zero.
std::string JoinSeven(double a, double b, double c) { return plat::Format("%.7f\\%.7f\\%.7f", a, b, c); }

} // namespace

// Numbers other than delayTime keep their values, so a cleared record is not the same as a newly
// constructed one.
void ImagePar::clear() {
  for (TextField f : kTexts)
    (this->*f).reset();
  delayTime = 0;
  transversalNumbering = false;
  sagittalNumbering = false;
  coronalNumbering = false;
}

void ImagePar::copyAttributes(const ImagePar *source, bool withScaling) {
  // Copying a record onto itself goes through a temporary, because clear() below would otherwise
  // wipe the texts of the source before they are read. The nested call sees a different address
  // and so recurses only once.
  if (source == this) {
    const ImagePar own(*this);
    copyAttributes(&own, withScaling);
    return;
  }
  // Taken before anything is overwritten, since the target's own values are put back after the
  // full assignment.
  const ImagePar kept(*this);
  clear();
  *this = *source;
  // These two fields stay with the target whatever withScaling says.
  spareShort = kept.spareShort;
  vendorInversionTime = kept.vendorInversionTime;
  // Slope and intercept stay together as pairs: a target with rescaleSlope 2 that copies from a
  // source with slope 1 still has 2 afterwards, along with its own intercept.
  if (!withScaling) {
    philipsScaleSlope = kept.philipsScaleSlope;
    philipsScaleIntercept = kept.philipsScaleIntercept;
    rescaleSlope = kept.rescaleSlope;
    rescaleIntercept = kept.rescaleIntercept;
  }
  // Vendor-private descriptions do not hold for a derived image.
  philipsDiffusionDirection.reset();
  philipsDynamicSeries.reset();
  philipsText1C.reset();
  parameterFileName.reset();
  sequenceFileName.reset();
  // Only positions, numbering flags and the parsed mark are reset; other slice values, such as
  // numberOfSlices and sliceAcquisitionOrder, come over from the source.
  for (int i = 0; i < 3; ++i) {
    firstSlicePosition[i] = 0;
    lastSlicePosition[i] = 0;
  }
  transversalNumbering = false;
  sagittalNumbering = false;
  coronalNumbering = false;
  protocolParsed = false;
}

// Absence is copied as well: an identity text the prototype lacks becomes absent here, even if it
// had a value.
void ImagePar::initFromPrototype(ImagePar *prototype) {
  for (TextField f : kIdentityTexts)
    this->*f = prototype->*f;
  fileType = prototype->fileType;
}

// Replaces a text only where both records have one, so it neither adds nor removes texts. A
// present but empty text counts as present and can overwrite a filled one.
void ImagePar::updateFromPrototype(ImagePar *prototype) {
  for (TextField f : kIdentityTexts)
    if ((this->*f).has_value() && (prototype->*f).has_value())
      this->*f = prototype->*f;
}

std::string ImagePar::translateModality(DCM_MODALITY code) {
  const int n = static_cast<int>(sizeof kModalityTexts / sizeof kModalityTexts[0]);
  // The enum has a fixed 32-bit base, so a code cast from a number can lie outside the table on
  // either side.
  if (code < 0 || code >= n)
    return "unknown";
  return kModalityTexts[code];
}

// Returns nine values: the two direction vectors from the text, then their cross product as the
// slice normal. A present text with fewer than six numbers raises the conversion error instead of
// giving null.
std::unique_ptr<double[]> ImagePar::getOrientationParameters() const {
  if (!imageOrientationText)
    return nullptr;
  double v[6];
  SplitNumbers(*imageOrientationText, v, 6);
  auto p = std::make_unique<double[]>(9);
  for (int i = 0; i < 6; ++i)
    p[i] = v[i];
  // For "1\0\0\0\1\0" the normal is (0, 0, 1). It is not normalised, so it has unit length only if
  // the two vectors are perpendicular unit vectors.
  p[6] = v[1] * v[5] - v[2] * v[4];
  p[7] = v[2] * v[3] - v[0] * v[5];
  p[8] = v[0] * v[4] - v[1] * v[3];
  return p;
}

std::unique_ptr<double[]> ImagePar::getPositionParameters() const {
  if (!imagePositionText)
    return nullptr;
  auto p = std::make_unique<double[]>(3);
  SplitNumbers(*imagePositionText, p.get(), 3);
  return p;
}

// Gives the rotation from image axes to patient axes, with the unit matrix supplying the fourth
// row and column.
std::unique_ptr<TMatrixD> ImagePar::getOrientationMatrix() const {
  auto o = getOrientationParameters();
  if (!o)
    return nullptr;
  auto m = std::make_unique<TMatrixD>(4, 4, kMatrixTol);
  m->UnitMatrix();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      (*m)(r, c) = o[r * 3 + c];
  // The vectors were filled in as rows. For perpendicular unit vectors the inverse equals the
  // transpose, so they end up as columns, as multiplication with a column vector needs. Parallel
  // vectors give a zero normal, and such a matrix has no inverse.
  m->Invert();
  return m;
}

// A pure translation: the position stands in the fourth column, where updatePosition() reads it
// back.
std::unique_ptr<TMatrixD> ImagePar::getPositionMatrix() const {
  auto p = getPositionParameters();
  if (!p)
    return nullptr;
  auto m = std::make_unique<TMatrixD>(4, 4, kMatrixTol);
  m->UnitMatrix();
  for (int r = 0; r < 3; ++r)
    (*m)(r, 3) = p[r];
  return m;
}

std::unique_ptr<TMatrixD> ImagePar::getTransformationMatrix() const {
  // Both texts are checked first because the two matrices are dereferenced below without a further
  // test.
  if (!imagePositionText || !imageOrientationText)
    return nullptr;
  std::unique_ptr<TMatrixD> position = getPositionMatrix();
  std::unique_ptr<TMatrixD> orientation = getOrientationMatrix();
  TMatrixD s(4, 4, kMatrixTol);
  s.UnitMatrix();
  s(0, 0) = pixelSpacingRow;
  s(1, 1) = pixelSpacingColumn;
  s(2, 2) = sliceSpacing;
  // Applied to a column vector from right to left: scale, rotate, then shift. With unit
  // orientation, spacings 0.5, 0.5 and 3 and position (-100, -50, 20), index (10, 20, 2) becomes
  // (5, 10, 6) and then (-95, -40, 26). Another order would scale or rotate the position too.
  auto m = std::make_unique<TMatrixD>(*position * *orientation * s);
  m->SetTol(kMatrixTol);
  return m;
}

// Expects the form getOrientationMatrix() returns and leaves an absent text absent.
void ImagePar::updateOrientation(const TMatrixD *orientation) {
  if (!imageOrientationText || !orientation)
    return;
  // Inverting a copy turns the direction vectors back into rows and leaves the caller's matrix
  // unchanged. Only the first two rows are stored, as the normal is computed again on reading.
  TMatrixD inv(*orientation);
  inv.Invert();
  imageOrientationText =
      JoinSeven(inv(0, 0), inv(0, 1), inv(0, 2)) + "\\" + JoinSeven(inv(1, 0), inv(1, 1), inv(1, 2));
}

// Reads the fourth column alone, so a full transformation matrix serves as well as a pure
// translation. A record without a position text does not gain one.
void ImagePar::updatePosition(const TMatrixD *position) {
  if (!imagePositionText || !position)
    return;
  imagePositionText = JoinSeven((*position)(0, 3), (*position)(1, 3), (*position)(2, 3));
}
