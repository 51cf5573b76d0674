/*
 * Turns an image's attribute record into a fixed sequence of labelled text rows. Optional texts
 * pass through Lines::text and leave no row when absent, while numbers are formatted by Fmt and
 * usually tested first, so that a value taken as unset is left out. Some rows come from the image
 * object instead of the record: file name, matrix size, window, extremes and pixel scale. Rows
 * holding one space part the blocks. The order of the statements is the order of the rows, and the
 * image is only read.
 */
#include "app/view/ImageInfoText.h"

#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// printf into a string of any length.
std::string Fmt(const char *format, ...) {
  // Formatting runs twice, first to measure and then to write. The first vsnprintf uses up its
  // argument list, so the second needs the copy taken before it, and both lists need their own
  // va_end.
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // A formatting error gives a negative count, which like a zero count ends in an empty string.
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size passed counts the terminator as well; it lands on the string's own closing null, so
  // the text is not cut by one character.
  if (n > 0)
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

// Holds a reference, so the list must outlive it. In ImageInfoLines the list lives on the heap and
// stays at its address when the owning pointer is returned.
struct Lines {
  plat::TStringList &list;
  void add(const std::string &line) { list.Add(line); }
  // A text row, when the text is present (also when empty).
  void text(const char *label, const OptText &value) {
    if (value)
      add(std::string(label) + *value);
  }
};

// Indexed by the numeric file type, as is kKindRule. Both must follow the order of that
// enumeration, and a further kind needs an entry in each and a higher limit in the range check of
// ImageInfoLines.
const char *const kKindName[8] = {"DICOM", "ACR-NEMA 2.0", "Raw Data",    "Windows Bitmap",
                                  "JPEG",  "TIFF",         "Analyze 7.5", "NIfTI-1"};
const char *const kKindRule[8] = {
    "---------------------------------- DICOM header data  ----------------------------------",
    "---------------------------------- ACR-NEMA header data  ----------------------------------",
    "--------------------------------------------",
    "--------------------------------------------",
    "--------------------------------------------",
    "--------------------------------------------",
    "--------------------- Analyze7.5 header data ---------------------------------",
    "--------------------- NIfTI-1 header data ---------------------------------"};

// The order text is dereferenced without a test, so the caller must check that it is present.
// Without a parsed protocol the text is returned as it stands. With one it is taken as a code:
// "0x1" and "0x2" have their own names, and other texts, "0x4" or an empty one alike, read as
// interleaved.
std::string SliceOrder(const ImagePar &p) {
  const std::string &order = *p.sliceAcquisitionOrder;
  if (!p.protocolParsed)
    return order;
  if (order == "0x1")
    return "ASCENDING (Siemens Syngo)";
  if (order == "0x2")
    return "DESCENDING (Siemens Syngo)";
  return "INTERLEAVED (Siemens Syngo)";
}

} // namespace

std::unique_ptr<plat::TStringList> ImageInfoLines(const nImage &image) {
  auto list = std::make_unique<plat::TStringList>();
  const ImagePar *record = image.GetImageParameters();
  // The result is an empty list and not a null pointer, so a caller can walk it without a test.
  if (!record)
    return list;
  const ImagePar &p = *record;
  Lines l{*list};
  const std::string &path = image.filePath;
  // Both separators count, whichever comes last. "/data/a.dcm" gives the path "/data/", with its
  // closing separator, and a bare "a.dcm" gives an empty path.
  const size_t slash = path.find_last_of("/\\");

  l.add("Filename: " + image.fileName);
  l.add("Path: " + (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)));
  l.add(" ");
  const int kind = static_cast<int>(p.fileType);
  // A kind outside 0 to 7 would read past the two tables. It loses its name and ruler rows, and
  // the rest of the list is built as usual.
  if (kind >= 0 && kind < 8) {
    l.add(std::string("Image Type: ") + kKindName[kind]);
    l.add(" ");
    l.add(kKindRule[kind]);
  }
  l.add(" ");
  l.add(" ");
  l.text("Patient's name (0010,0010): ", p.patientName);
  l.text("Patient's birth date (0010,0030): ", p.patientBirthDate);
  l.text("Accession No (0008,0050): ", p.accessionNumber);
  l.text("Patient ID (0010,0020): ", p.patientId);
  l.add(" ");
  l.text("Institution name (0008,0080): ", p.institutionName);
  l.text("Station name (0008,1010): ", p.stationName);
  l.text("Scan date (0008,0020): ", p.studyDate);
  l.text("Series Time (0008,0031): ", p.seriesTime);
  l.text("Image Time (0008,0008): ", p.contentTime);
  l.text("Acquisition Time (0008,0032): ", p.acquisitionTime);
  l.text("Referring Physician (0008,0090): ", p.referringPhysicianName);
  // Added without a presence test, since translateModality gives a text and not an optional one.
  l.add("Modality (0008,0060): " + p.translateModality());
  l.text("Series description (0008,103E): ", p.seriesDescription);
  l.text("Study description (0008,1030): ", p.studyDescription);
  l.text("Image type (0008,0008): ", p.imageType);
  l.text("Manufacturer (0008,0070): ", p.manufacturer);
  l.text("Manufacure's model name (0008,1090): ", p.manufacturerModelName);
  l.text("Patient's sex (0010,0040): ", p.patientSex);
  // Numbers carry no presence mark here: zero or less counts as absent and leaves no row. The same
  // test guards many of the numeric rows below.
  if (p.patientWeight > 0)
    l.add(Fmt("Patient's weight (kg) (0010,0030): %3.1f", p.patientWeight));
  l.text("Scanning sequenece (0018,0020): ", p.scanningSequence);
  l.text("Scanning variant (0018,0021): ", p.sequenceVariant);
  l.text("Scan options (0018,0022): ", p.scanOptions);
  l.text("Acquisition type (0018,0023): ", p.mrAcquisitionType);
  l.text("Scan (Sequence) Name (0018,0024): ", p.sequenceName);
  l.text("Protocol Name (0018,1030): ", p.protocolName);
  l.text("Body part examined (0018,0015): ", p.bodyPartExamined);
  if (p.repetitionTime > 0)
    l.add(Fmt("Repetition time, TR (ms)(0018,0080): %4.1f", p.repetitionTime));
  if (p.echoTime > 0)
    l.add(Fmt("Echo time, TE (ms) (0018,0081): %4.1f", p.echoTime));
  if (p.inversionTime > 0)
    l.add(Fmt("Inversion time, TI (ms) (0018,0082): %4.3f", p.inversionTime));
  // The cast fits the value to %d and drops a fraction, so 89.9 would show as 89.
  if (p.flipAngle > 0)
    l.add(Fmt("Flip angle (deg) (0018,1314): %d", static_cast<int>(p.flipAngle)));
  if (p.triggerTime > 0)
    l.add(Fmt("Trigger time (ms) (0018,1060): %4.3f", p.triggerTime));
  // The image's flag decides and not the values, so spacings held in the record are shown only
  // when they are marked as known.
  if (image.pixelSpacingKnown) {
    l.add(Fmt("Pixel spacing X (mm) (0028,0030): %9.4f", p.pixelSpacingRow));
    l.add(Fmt("Pixel spacing Y (mm) (0028,0030): %9.4f", p.pixelSpacingColumn));
  }
  // One flag covers both rows: the spacing between slices appears or stays away together with the
  // thickness.
  if (image.sliceThicknessKnown) {
    l.add(Fmt("Slice thickness (mm) (0018,0050): %9.4f", p.sliceThickness));
    l.add(Fmt("Slice spacing or gap (mm) (0018,0088): %8.4f", p.spacingBetweenSlices));
  }
  if (image.pixelSpacingKnown) {
    // Matrix size times spacing: 256 columns of 0.9375 mm give 240 mm.
    float frequency = p.columns * p.pixelSpacingRow;
    float phase = p.rows * p.pixelSpacingColumn;
    // The stated fields of view replace the computed ones only as a pair, so a stated length is
    // never set beside a computed one.
    if (p.readoutFieldOfView > 0 && p.phaseFieldOfView > 0) {
      frequency = p.readoutFieldOfView;
      phase = p.phaseFieldOfView;
    }
    // The phase share may come as a percentage or as a fraction. 75 becomes 0.75, 0.75 stays, and
    // zero or less means the full field. Exactly 1 is taken as the whole and not as one percent.
    float factor = p.percentPhaseFieldOfView;
    if (factor > 1.0f)
      factor /= 100.0f;
    else if (factor <= 0)
      factor = 1.0f;
    // The share shortens the phase direction alone: 240 by 240 mm with 0.75 reads 240 * 180.
    l.add(Fmt("FoV (freq*phase, mm): %9.4f * %9.4f", frequency, phase * factor));
    l.add(Fmt("Rect. FoV percentage: %3.1f", factor * 100.0f));
  }
  if (p.phaseEncodingSteps > 0)
    l.add(Fmt("No of PE steps (0018,0089): %d", p.phaseEncodingSteps));
  if (p.echoTrainLength > 0)
    l.add(Fmt("Turbo Factor (ETL) (0018,0091): %d", p.echoTrainLength));
  if (p.percentSampling > 0)
    l.add(Fmt("Scan Percentage (0018,0093): %3.1f", p.percentSampling));
  if (p.pixelBandwidth > 0)
    l.add(Fmt("Pixel Bandwidth (Hz) (0018,0095): %3.1f", p.pixelBandwidth));
  if (p.numberOfAverages > 0)
    l.add(Fmt("Number of averages (0018,0083): %d", p.numberOfAverages));
  if (p.echoNumber > 0)
    l.add(Fmt("Echo number (0018,0086): %d", p.echoNumber));
  // Rows and columns appear together or not at all, so one zero hides both.
  if (p.columns != 0 && p.rows != 0) {
    l.add(Fmt("Recon resolution (Rows) (0028,0010): %d", p.rows));
    l.add(Fmt("Recon resolution (Columns) (0028,0011): %d", p.columns));
  }
  // Width and height of the image object, shown even when the record has no rows and columns.
  l.add(Fmt("Image matrix size (X * Y pixels): %d * %d", image.width, image.height));
  if (p.acquisitionNumber > 0)
    l.add(Fmt("Scan number (0020,0012): %d", p.acquisitionNumber));
  if (p.instanceNumber > 0)
    l.add(Fmt("Image (instance) number (0020,0013): %d", p.instanceNumber));
  if (p.seriesNumber > 0)
    l.add(Fmt("Series number (0020,0011): %d", p.seriesNumber));
  l.add(" ");
  l.text("SOP class UID (0008,0016): ", p.sopClassUid);
  l.text("SOP instance UID (0008,0018): ", p.sopInstanceUid);
  l.text("Series instance UID (0020,000E): ", p.seriesInstanceUid);
  l.text("Media Storage SOP instance UID (0002,0003): ", p.mediaStorageSopInstanceUid);
  l.add(" ");
  // The strength is kept as text. strtod reads the leading number, so "1.5T" gives 1.5, and a text
  // without a number shows 0.0.
  if (p.magneticFieldStrength)
    l.add(
        Fmt("Field strenght (T) (0018,0087) %3.1f", std::strtod(p.magneticFieldStrength->c_str(), nullptr)));
  l.text("Software version (0018,1020): ", p.softwareVersions);
  l.text("Image comment (0020,4000): ", p.additionalComment);
  l.text("Image position (X,Y,Z) (0020,0032):", p.imagePositionText);
  l.text("Image orientation (0020,0037):", p.imageOrientationText);
  // A location of zero or below is a valid place, so the file kind is tested here and not the
  // value.
  if (p.fileType == FT_DICOM || p.fileType == FT_ACRNEMA)
    l.add(Fmt("Slice location (mm) (0020,1041): %4.3f", p.sliceLocation));
  if (p.numberOfTemporalPositions > 0)
    l.add(Fmt("Number of dynamic scans (0020,0105):%d", p.numberOfTemporalPositions));
  if (p.temporalPositionIdentifier > 0)
    l.add(Fmt("Dynamic scan number (0020,0100):%d", p.temporalPositionIdentifier));
  l.text("Dynamic scan? (Philips private):", p.philipsDynamicSeries);
  if (p.philipsNumberOfPhases > 0)
    l.add(Fmt("Number of phases(Philips private):%d", p.philipsNumberOfPhases));
  if (p.philipsPhaseNumber > 0)
    l.add(Fmt("Phase number (Philips private):%d", p.philipsPhaseNumber));
  if (p.philipsNumberOfSlices > 0)
    l.add(Fmt("Number of slices(Philips private):%d", p.philipsNumberOfSlices));
  l.text("Parameter filename (Siemens private): ", p.parameterFileName);
  l.text("Sequence filename (Siemens private): ", p.sequenceFileName);
  // This test must stay in front of SliceOrder, which dereferences the text.
  if (p.sliceAcquisitionOrder)
    l.add("Slice acquisition order (Siemens private): " + SliceOrder(p));
  if (p.totalMeasurementTime > 0)
    l.add(Fmt("Total measurement time (sec)(Siemens private): %4.4f", p.totalMeasurementTime));
  // The limit is one and not zero, so a single slice leaves no row.
  if (p.numberOfSlices > 1)
    l.add(Fmt("Number of slices (Siemens private): %d", p.numberOfSlices));
  if (p.sliceRows > 0)
    l.add(Fmt("No. of Rows in slice (Siemens private): %d", p.sliceRows));
  if (p.sliceColumns > 0)
    l.add(Fmt("No. of Columns in slice (Siemens private): %d", p.sliceColumns));
  // Coordinates can be zero or negative, so the parsed flag stands in for a value test. The three
  // entries are printed in the order sagittal, coronal, transverse.
  if (p.protocolParsed) {
    l.add(Fmt("Siemens: sPosition.dSag (mm): %12.9f", p.firstSlicePosition[0]));
    l.add(Fmt("Siemens: sPosition.dCor (mm): %12.9f", p.firstSlicePosition[1]));
    l.add(Fmt("Siemens: sPosition.dTra (mm): %12.9f", p.firstSlicePosition[2]));
  }
  // The direction text decides for both rows: a b-value of 0 is shown beside a direction, and a
  // b-value without a direction is not shown.
  if (p.philipsDiffusionDirection) {
    l.add(Fmt("Diffusion b-value (s/mm^2) (Philips private): %4.1f", p.philipsDiffusionBValue));
    l.add("Diffusion direction (Philips private): " + *p.philipsDiffusionDirection);
  }
  l.text("Image comment (0020,4000): ", p.imageComments);
  // The bit layout rows have no test, so zeros are printed too.
  l.add(Fmt("Bits Allocated (0028,0100): %d", p.bitsAllocated));
  l.add(Fmt("Bits Stored (0028,0101): %d", p.bitsStored));
  l.add(Fmt("High bit (0028,0102): %d", p.highBit));
  // Zero means unsigned; other values read as two's complement.
  l.add(std::string("Pixel representation (0028,0103): ") +
        (p.pixelRepresentation == 0 ? "Unsigned" : "2's complement"));
  l.text("Photometric Interpretation (0028,0004): ", p.photometricInterpretation);
  // Tested against zero and not for being positive, because intercepts are often negative, such as
  // -1024. An intercept of zero leaves no row.
  if (p.rescaleIntercept != 0)
    l.add(Fmt("Rescale intercept (0028,1052): %d", p.rescaleIntercept));
  if (p.rescaleSlope != 0)
    l.add(Fmt("Rescale slope (0028,1053): %3.2f", p.rescaleSlope));
  // A centre below zero is valid and is shown; a centre of exactly zero leaves no row.
  if (p.windowCenter != 0)
    l.add(Fmt("Window center (0028,1050): %d", p.windowCenter));
  if (p.windowWidth != 0)
    l.add(Fmt("Window width (0028,1051): %d", p.windowWidth));
  l.add(" ");
  // State of the image at the time of the call. Renderer::rescaleWhenNeeded rewrites the two image
  // extremes, so a list made before a pending rescale can differ from one made after it.
  l.add(Fmt("Window Max: %d", image.windowMax));
  l.add(Fmt("Window Min: %d", image.windowMin));
  l.add(Fmt("Image Max: %d", image.imageMax));
  l.add(Fmt("Image Min: %d", image.imageMin));
  // The stored extreme times the pixel scale: 1000 at a scale of 0.5 shows 500.00. TLineProfile
  // scales its samples the same way when no vendor scaling applies.
  l.add(Fmt("Pixel Max: %4.2f", image.imageMax * image.pixelScale));
  l.add(Fmt("Pixel Min: %4.2f", image.imageMin * image.pixelScale));
  l.add(Fmt("Pixel Scale: %6.4f", image.pixelScale));
  l.add(" ");
  return list;
}
