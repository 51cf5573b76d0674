// The derived objects of a computed or processed window, and the private
// blocks every stored object carries.

#include "plugins/studybase/DicomSaver.h"

#include "io/SeriesAttributes.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/studybase/TSaveHost.h"
#include "plugins/studybase/detail/SaveSteps.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"
#include "tagkit/ValueSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using plat::Variant;

namespace {

// A grey image with negative values in the 8 unsigned bits of lossy
// compression: its whole range, zero included, with the rescale that gives
// every value back within half a step and turns no sign.
struct SignedReduction {
  std::vector<int16_t> samples;
  double slope = 1, intercept = 0;
};

SignedReduction ReduceSigned(const nImage &image) {
  const int16_t *p = image.pixels.get();
  const auto [lo, hi] = std::minmax_element(p, p + image.pixelCount);
  const tagkit::ValueSteps steps(*lo, *hi, 255);
  SignedReduction r;
  r.slope = steps.slope;
  r.intercept = steps.intercept;
  r.samples.resize(size_t(image.pixelCount));
  for (size_t k = 0; k < r.samples.size(); ++k)
    r.samples[k] = steps(p[k]);
  return r;
}

} // namespace

bool DicomSaver::saveDerivedInfo(nImage *image, int id) {
  namespace st = studybase::detail;
  if (!image || !image->GetImageParameters())
    return false;
  ImagePar *par = image->GetImageParameters();
  DicomIO &io = *fIO;
  if (fFile) {
    if (!io.FileToMessage(id))
      return false;
    fFile = false;
  }
  if (!st::SetCompression(io, id, fCompression))
    return false;
  const bool colour = image->isColour;
  // A map of an 8-bit source whose values its bytes cannot hold is written
  // in 16-bit words, as the maps of 16-bit sources are.
  const bool words =
      !colour && par->bitsAllocated <= 8 && (fSeriesOutsideBytes || st::HoldsOutsideBytes(*image));
  const short bitsAllocated = words ? 16 : par->bitsAllocated, bitsStored = words ? 16 : par->bitsStored,
              highBit = words ? 15 : par->highBit, representation = words ? 1 : par->pixelRepresentation;
  // The source's smallest and largest values are not those of what is
  // written; a reduction below writes its own.
  if (!io.DeleteAttribute(id, DicomTags::SmallestImagePixelValue) ||
      !io.DeleteAttribute(id, DicomTags::LargestImagePixelValue))
    return false;
  if (!colour) {
    if (!io.WriteAttribute(id, DicomTags::SamplesPerPixel, Variant(1)) ||
        !io.WriteAttribute(id, DicomTags::RescaleIntercept, Variant(0)) ||
        !io.WriteAttribute(id, DicomTags::RescaleSlope, Variant(1)) ||
        !io.WriteAttribute(id, DicomTags::PhotometricInterpretation,
                           Variant(par->photometricInterpretation.value_or(""))) ||
        !io.WriteAttribute(id, DicomTags::SliceThickness, Variant(par->sliceThickness)))
      return false;
    if (!st::WriteMulti(io, id, DicomTags::ImagePositionPatient, par->imagePositionText, true) ||
        !st::WriteMulti(io, id, DicomTags::ImageOrientationPatient, par->imageOrientationText, true) ||
        !st::WriteSpacing(io, id, *par, true) ||
        !io.WriteAttribute(id, DicomTags::SpacingBetweenSlices, Variant(par->spacingBetweenSlices)) ||
        !io.WriteAttribute(id, DicomTags::BitsAllocated, Variant(bitsAllocated)) ||
        !io.WriteAttribute(id, DicomTags::BitsStored, Variant(bitsStored)) ||
        !io.WriteAttribute(id, DicomTags::HighBit, Variant(highBit)) ||
        !io.WriteAttribute(id, DicomTags::PixelRepresentation, Variant(representation)) ||
        !io.WriteAttribute(id, DicomTags::WindowCenter, Variant(image->windowLevel)) ||
        !io.WriteAttribute(id, DicomTags::WindowWidth, Variant(image->windowWidth)))
      return false;
  }
  FRAMEDATA frame;
  bool crop = false;
  if (!st::ImageFrame(io, id, *image, frame, crop))
    return false;
  FRAMEDATA *reduced = nullptr;
  struct Release {
    FRAMEDATA *&f;
    ~Release() { DicomIO::DeleteFrameData(f, true); }
  } release{reduced};
  FRAMEDATA *pixels = &frame;
  FRAMEDATA signedFrame;
  SignedReduction signedValues;
  bool rescaled = false;
  // The bits written decide, not the record's: a colour image's record
  // keeps its source's.
  if (st::SyntaxOf(fCompression) == plat::JPEG_BASELINE &&
      (colour ? par->bitsAllocated : bitsAllocated) >= 9) {
    if (!fLossyConfirmed) {
      char bits[16];
      std::snprintf(bits, sizeof bits, "%hd", colour ? par->bitsStored : bitsStored);
      const std::string text =
          std::string("Lossy compression requires 8 bit pixel values.\n") +
          "A recalculation of pixel values will have to be performed to reduce it from " + bits +
          " bit to 8 bit. \n" +
          "This might cause the image to be visually altered.\n\nWould you like to continue?";
      const int answer = fHost
                             ? fHost->Ask(TSaveHost::icWarning, TSaveHost::dtOKCancel, "Velm - WARNING", text)
                             : TSaveHost::btOK;
      if (answer == TSaveHost::btCancel)
        throw plat::Exception("Cancel");
      fLossyConfirmed = true;
    }
    if (!colour && (fSeriesHoldsNegative || st::HoldsNegative(*image))) {
      // Scaling by the largest value alone would keep the negative values,
      // which unsigned bytes cannot hold.
      signedValues = ReduceSigned(*image);
      signedFrame = frame;
      signedFrame.pixels = signedValues.samples.data();
      pixels = &signedFrame;
      rescaled = true;
      if (!io.WriteAttribute(id, DicomTags::BitsAllocated, Variant(8)) ||
          !io.WriteAttribute(id, DicomTags::BitsStored, Variant(8)) ||
          !io.WriteAttribute(id, DicomTags::HighBit, Variant(7)))
        return false;
    } else {
      if (!io.SetTransferSyntax(id, plat::EXPLICIT_LITTLE_ENDIAN) || !io.WritePixels(id, &frame, crop) ||
          !io.RescalePixels(id, 8) || io.ReadPixels(id, &reduced) < 1 || !reduced ||
          !io.SetTransferSyntax(id, plat::JPEG_BASELINE))
        return false;
      pixels = reduced;
      // The read-back frames are squares of the object's own larger side.
      crop = true;
    }
  }
  // The pixel write declares the bits and the sign of what it writes.
  if (!io.WritePixels(id, pixels, crop))
    return false;
  if (rescaled && (!io.WriteAttribute(id, DicomTags::RescaleIntercept, Variant(signedValues.intercept)) ||
                   !io.WriteAttribute(id, DicomTags::RescaleSlope, Variant(signedValues.slope))))
    return false;
  // What the stored values mean, where every reader looks for it: the
  // map's values are those read through the rescale, times its scale. A
  // picture has no such values; what its source said goes.
  if (colour ? !io.DeleteAttribute(id, DicomTags::RealWorldValueMappingSequence)
             : !io.WriteMapScale(id, image->pixelScale, par->seriesDescription.value_or("")))
    return false;
  if (!io.WriteAttribute(id, DicomTags::SeriesInstanceUID, Variant(fSeriesUID)) ||
      !io.WriteAttribute(id, DicomTags::SeriesNumber, Variant(par->seriesNumber)) ||
      !io.WriteAttribute(id, DicomTags::SOPInstanceUID,
                         Variant(DicomIO::createUID(3, image->imageNo > 0 ? image->imageNo : 1))) ||
      !io.WriteAttribute(id, DicomTags::InstanceNumber, Variant(par->instanceNumber)))
    return false;
  if (par->seriesDescription &&
      !io.WriteAttribute(id, DicomTags::SeriesDescription, Variant(*par->seriesDescription)))
    return false;
  if (!io.WriteAttribute(id, DicomTags::ImageType, Variant("DERIVED")) ||
      !io.AddValue(id, DicomTags::ImageType, Variant("SECONDARY")) ||
      !io.AddValue(id, DicomTags::ImageType, Variant("OTHER")))
    return false;
  if (par->protocolName && !io.WriteAttribute(id, DicomTags::ProtocolName, Variant(*par->protocolName)))
    return false;
  // A secondary capture has no image plane: Patient Orientation names the
  // directions of the Image Orientation it keeps (a value the source gave
  // stays where none can be named), and Laterality is required (empty,
  // unknown) but beside an unpaired body part.
  std::string given;
  if ((!io::PatientOrientationOf(par->imageOrientationText).empty() ||
       !io.ReadAttribute(id, DicomTags::PatientOrientation, given)) &&
      !io::WritePatientOrientation(io, id, par->imageOrientationText))
    return false;
  std::string part, side;
  const bool knownPart = io.ReadAttribute(id, DicomTags::BodyPartExamined, part);
  if (!io.ReadAttribute(id, DicomTags::Laterality, side) &&
      io::WrittenLaterality(knownPart ? OptText(part) : std::nullopt, std::nullopt) &&
      !io.WriteEmptyAttribute(id, DicomTags::Laterality))
    return false;
  const std::string scClass = io.GetDicomUID("STANDARD_SEC_CAPTURE");
  if (scClass.empty() || !io.WriteAttribute(id, DicomTags::SOPClassUID, Variant(scClass)))
    return false;
  const st::CaptureTime now = st::Now();
  if (io.WriteAttribute(id, DicomTags::DateOfSecondaryCapture, Variant(now.date)))
    io.WriteAttribute(id, DicomTags::TimeOfSecondaryCapture, Variant(now.time));
  if (!io.WriteAttribute(id, DicomTags::ConversionType, Variant("WSD")))
    return false;
  return addVelmPrivate(image, id);
}

bool DicomSaver::addVelmPrivate(nImage *image, int id) {
  if (!image)
    return true;
  studybase::detail::WriteVelmPrivate(*fIO, id, *image, fDomain, true);
  return true;
}
