// The standard modules of an anonymised message: together they are the white
// list of what the new message holds.

#include "tagkit/DicomAnonymizer.h"

#include "tagkit/BodyParts.h"

#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"
#include "tagkit/TagkitDetail.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <vector>

using namespace plat;

namespace {

// Fills the new message newMsgId one group of attributes at a time, from the parser, currentFrame
// and the caller's replacement values. The create methods go through small put and append writers,
// which turn a toolkit status into 1 or the result of fail. A put sets the whole value of a tag
// and an append adds one value behind those present, so createGeneralImage has to write Image Type
// before createMRImage or createCTImage extends it. A missing source value is left out or written
// as null, depending on the attribute. Pixel and palette data pass through the shared member
// pixelChunks, one write at a time.
std::vector<std::string> Split(const std::string &text) {
  std::vector<std::string> pieces;
  size_t from = 0;
  for (;;) {
    size_t at = text.find('\\', from);
    // The piece is stored before the end test, so the text after the last backslash is kept and an
    // empty text gives one empty piece, not none. "A\\B" with two backslashes in a row gives "A",
    // "" and "B", which keeps the positions of the values.
    pieces.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos)
      return pieces;
    from = at + 1;
  }
}

// The comparison is exact, so a padded or lower-case text does not count as monochrome.
bool IsMonochrome(const char *pi) {
  return !std::strcmp(pi, "MONOCHROME1") || !std::strcmp(pi, "MONOCHROME2");
}

} // namespace

// ---- writers

// A value the toolkit stored with a warning (characters or a form its
// representation does not allow, such as the mark "unknown") is written.
bool DicomAnonymizer::stored(MC_STATUS st) {
  return st == MC_NORMAL_COMPLETION || st == MC_INVALID_CHARS_IN_VALUE || st == MC_INVALID_VALUE_FOR_VR;
}

// An empty value becomes a null element, so callers that want the element absent have to test for
// empty text themselves. A value with backslashes goes out in one call as several values.
int DicomAnonymizer::putText(unsigned long tag, const std::string &value, const char *failText) {
  if (value.empty())
    return putNull(tag, failText);
  MC_STATUS st = MC_Set_Value_From_String(newMsgId, tag, value.c_str());
  return stored(st) ? 1 : fail(failText, st);
}

int DicomAnonymizer::putNull(unsigned long tag, const char *failText) {
  MC_STATUS st = MC_Set_Value_To_NULL(newMsgId, tag);
  return st == MC_NORMAL_COMPLETION ? 1 : fail(failText, st);
}

// Unlike the text writers this accepts normal completion alone; a warning from the toolkit is a
// failure here.
int DicomAnonymizer::putInt(unsigned long tag, int value, const char *failText) {
  MC_STATUS st = MC_Set_Value_From_Int(newMsgId, tag, value);
  return st == MC_NORMAL_COMPLETION ? 1 : fail(failText, st);
}

// Adds one value behind those the tag already holds, so calling it twice for a tag gives two
// values. An empty text is passed on as it is and does not turn the whole element into null as in
// putText.
int DicomAnonymizer::appendText(unsigned long tag, const std::string &value, const char *failText) {
  MC_STATUS st = MC_Set_Next_Value_From_String(newMsgId, tag, value.c_str());
  return stored(st) ? 1 : fail(failText, st);
}

int DicomAnonymizer::appendInt(unsigned long tag, int value, const char *failText) {
  MC_STATUS st = MC_Set_Next_Value_From_Int(newMsgId, tag, value);
  return st == MC_NORMAL_COMPLETION ? 1 : fail(failText, st);
}

// Appends the pieces one by one and stops at the first that fails, leaving the earlier ones in the
// message. The tag should hold no value beforehand, because nothing is cleared. An empty first
// piece is passed on too, so a text that starts with a backslash does not move its second value to
// first place.
int DicomAnonymizer::putSplit(unsigned long tag, const std::string &value, const char *failText) {
  for (const std::string &piece : Split(value))
    if (int r = appendText(tag, piece, failText); r != 1)
      return r;
  return 1;
}

// Hands the data to the toolkit through the callback setBytes, which gets the address of
// pixelChunks. The data is pointed to, not copied, at this stage, so it has to stay valid until
// the toolkit call returns.
int DicomAnonymizer::putSamples(unsigned long tag, const unsigned short *data, int count, int bits,
                                const char *failText) {
  pixelChunks.data = data;
  // Null data forces the count to 0, whatever count the caller gave, so the chunk state never
  // promises samples behind a null pointer.
  pixelChunks.count = data ? count : 0;
  // The same member serves the three palettes and then the pixel data, so each write has to start
  // again from position 0.
  pixelChunks.position = 0;
  pixelChunks.bitsAllocated = bits;
  MC_STATUS st = MC_Set_Value_From_Function(newMsgId, tag, &pixelChunks, setBytes);
  // Comes before the status is looked at, so it runs after a failed write as well.
  freeNarrow();
  return st == MC_NORMAL_COMPLETION ? 1 : fail(failText, st);
}

// Looks up the UID of the named service and leaves it in the member sopClassUID as well as in the
// message. createMRImage, createCTImage and createSCImage each call this, and since putText
// replaces the value, the last of them to run decides the class of the message.
int DicomAnonymizer::sopClass(const char *service) {
  MC_STATUS st = MC_Get_UID_From_MergeCOM_Service(service, sopClassUID, 64);
  if (st != MC_NORMAL_COMPLETION)
    return fail("Failed setting SOP Class UID.", st);
  return putText(DicomTags::SOPClassUID, sopClassUID, "Failed setting SOP Class UID.");
}

// ---- modules

int DicomAnonymizer::createPatient() {
  const PATIENT_INFO &p = parser->patient;
  // A flag that is off carries the source's value into this copy only; the
  // replacement value stays the caller's, so no patient's value reaches the
  // copy of another.
  std::string name = APatNam ? PatNam : p.PatientName;
  // With the flag on and no replacement given, the default is also stored in the member, so later
  // copies use the same name. With the flag off only the local variable changes.
  if (APatNam && PatNam.empty())
    name = PatNam = "Anonymous";
  // Catches an empty name from the source: with APatNam off and no source name, "Anonymous" is
  // written while PatNam stays as the caller set it. The patient id below follows the same two
  // steps with "1".
  TRY(putText(DicomTags::PatientName, name.empty() ? "Anonymous" : name, "Failed setting patient name."));
  std::string id = APatID ? PatID : p.PatientID;
  if (APatID && PatID.empty())
    id = PatID = "1";
  TRY(putText(DicomTags::PatientID, id.empty() ? "1" : id, "Failed setting patient id."));
  // The source keeps the date as a number, whose decimal digits are the text to write. An empty
  // replacement goes out as null through putText.
  TRY(putText(DicomTags::PatientBirthDate, ABirthDate ? BirthDate : std::to_string(p.PatientBirthDate),
              "Failed setting patient birth date."));
  // The source's mark "unknown" is no valid code for this attribute, so it is turned into empty
  // text and from there into a null element.
  return putText(DicomTags::PatientSex, std::strcmp(p.PatientSex, "unknown") == 0 ? "" : p.PatientSex,
                 "Failed setting patient sex.");
}

int DicomAnonymizer::createStudy() {
  const STUDY_INFO &s = parser->study;
  TRY(putText(DicomTags::StudyInstanceUID, newStudyUID, "Failed setting study instance uid."));
  // A fixed date replaces the source's in every copy and the time is left null. createGeneralImage
  // uses the same date for content and acquisition.
  TRY(putText(DicomTags::StudyDate, "19000101", "Failed setting study date."));
  TRY(putNull(DicomTags::StudyTime, "Failed setting study time."));
  TRY(putNull(DicomTags::ReferringPhysicianName, "Failed setting referring physician."));
  TRY(putText(DicomTags::StudyID, std::to_string(StuID), "Failed setting study ID."));
  const std::string desc = AStuDesc ? StuDesc : s.StudyDescription;
  // An empty description leaves the element out, whereas the accession number below is always
  // written, as null when empty.
  if (!desc.empty())
    TRY(putText(DicomTags::StudyDescription, desc, "Failed setting study description."));
  TRY(putText(DicomTags::AccessionNumber, AAccNo ? AccNo : s.AccessionNumber,
              "Failed setting Accession Number."));
  if (s.PatientAge[0])
    TRY(putText(DicomTags::PatientAge, s.PatientAge, "Failed setting patient age."));
  if (s.PatientSize[0])
    TRY(putText(DicomTags::PatientSize, s.PatientSize, "Failed setting patient size."));
  if (s.PatientWeight[0])
    TRY(putText(DicomTags::PatientWeight, s.PatientWeight, "Failed setting patient weight."));
  return 1;
}

int DicomAnonymizer::createSeries() {
  const SERIES_INFO &s = parser->series;
  TRY(putText(DicomTags::Modality, s.Modality, "Failed setting Modality."));
  TRY(putText(DicomTags::SeriesInstanceUID, newSeriesUID, "Failed setting Series Instance UID."));
  TRY(putInt(DicomTags::SeriesNumber, SerNum, "Failed setting Series Number."));
  if (s.Laterality[0])
    TRY(putText(DicomTags::Laterality, s.Laterality, "Failed setting Laterality."));
  else if (!UnpairedBodyPart(s.BodyPartExamined)) // required, as unknown, but beside an unpaired part
    TRY(putNull(DicomTags::Laterality, "Failed setting Laterality."));
  // Tested separately from the laterality above, so an empty body part can still lead to a null
  // laterality while its own element is left out.
  if (s.BodyPartExamined[0])
    TRY(putText(DicomTags::BodyPartExamined, s.BodyPartExamined, "Failed setting Body Part Examined."));
  const std::string desc = ASerDesc ? SerDesc : s.SeriesDescription;
  if (!desc.empty())
    TRY(putText(DicomTags::SeriesDescription, desc, "Failed setting Series Description."));
  const std::string protocol = AProtNam ? ProtNam : s.ProtocolName;
  if (!protocol.empty())
    TRY(putText(DicomTags::ProtocolName, protocol, "Failed setting Protocol name."));
  // A source position is copied for every modality. Without one, only MR and CT get a null
  // element; for other modalities it is left out.
  if (s.PatientPosition[0])
    TRY(putText(DicomTags::PatientPosition, s.PatientPosition, "Failed setting Patient Position."));
  else if (!std::strcmp(s.Modality, "MR") || !std::strcmp(s.Modality, "CT"))
    TRY(putNull(DicomTags::PatientPosition, "Failed setting Patient Position."));
  return 1;
}

// Writes what images of all kinds share. It sets the first two values of Image Type, so it has to
// run before the MR or CT method adds the later ones.
int DicomAnonymizer::createGeneralImage() {
  const frameInfo &f = *currentFrame;
  TRY(putInt(DicomTags::InstanceNumber, imageCounter, "Failed setting instance(image) number."));
  TRY(putText(DicomTags::ContentDate, "19000101", "Failed setting content date (image date)."));
  TRY(putText(DicomTags::AcquisitionDate, "19000101", "Failed setting acquisition date."));
  // "0" is the parser's mark for a time the source did not have; such a time is left out, not
  // written as midnight.
  if (std::strcmp(f.ContentTime, "0") != 0)
    TRY(putText(DicomTags::ContentTime, f.ContentTime, "Failed setting content time (image time)."));
  if (std::strcmp(f.AcquisitionTime, "0") != 0)
    TRY(putText(DicomTags::AcquisitionTime, f.AcquisitionTime, "Failed setting acquisition time."));
  if (f.PatientOrientation[0]) {
    const std::string o = f.PatientOrientation;
    // Cuts at the last backslash: "L\P" gives "L" and "P". A text without a backslash is taken as
    // the second value, so "P" goes out as "\P" with an empty first value.
    const size_t at = o.rfind('\\');
    const std::string first = at == std::string::npos ? "" : o.substr(0, at);
    const std::string second = at == std::string::npos ? o : o.substr(at + 1);
    // both values in one write, so that an empty first value keeps its place
    TRY(putText(DicomTags::PatientOrientation, first + "\\" + second, "Failed setting Patient Orientation."));
  }
  if (f.ImageType[0]) {
    const std::string t = f.ImageType;
    const size_t at = t.find('\\');
    // Keeps the first value and sets the second to SECONDARY: "ORIGINAL\PRIMARY\AXIAL" becomes
    // "ORIGINAL\SECONDARY". The third value and those after it are dropped here; createMRImage and
    // createCTImage read them again from the frame.
    TRY(putText(DicomTags::ImageType, (at == std::string::npos ? "" : t.substr(0, at)) + "\\SECONDARY",
                "Failed setting Image Type."));
  }
  const std::string comments = AImCom ? ImCom : f.ImageComments;
  if (!comments.empty())
    TRY(putText(DicomTags::ImageComments, comments, "Failed setting Image Comment."));
  if (IsMonochrome(f.PhotometricInterpretation))
    for (int k = 0; k < f.windowCount && k < 6; ++k) {
      // Centre and width are appended in step, so value k of one belongs to value k of the other.
      // At most six pairs go out, and a windowCount of 0 writes neither element.
      TRY(appendInt(DicomTags::WindowCenter, f.WindowCenter[k], "Failed setting window center."));
      TRY(appendInt(DicomTags::WindowWidth, f.WindowWidth[k], "Failed setting window width."));
    }
  return 1;
}

int DicomAnonymizer::createImagePixel() {
  const frameInfo &f = *currentFrame;
  const PIXELDATA_INFO &px = parser->pixel;
  // The rescale values are written only when the source has them. For CT, createCTImage adds the
  // null elements under the opposite test, so the two methods never write the same tag.
  if (f.RescaleIntercept[0])
    TRY(putText(DicomTags::RescaleIntercept, f.RescaleIntercept, "Failed setting rescale intercept."));
  if (f.RescaleSlope[0])
    TRY(putText(DicomTags::RescaleSlope, f.RescaleSlope, "Failed setting rescale Slope."));
  if (f.RescaleType[0])
    TRY(putText(DicomTags::RescaleType, f.RescaleType, "Failed setting rescale Type."));
  TRY(putInt(DicomTags::SamplesPerPixel, f.SamplesPerPixel, "Failed setting samples per pixel."));
  TRY(putText(DicomTags::PhotometricInterpretation, f.PhotometricInterpretation,
              "Failed setting photometric interpretation."));
  TRY(putInt(DicomTags::Rows, f.Rows, "Failed setting number of rows."));
  TRY(putInt(DicomTags::Columns, f.Columns, "Failed setting number of columns."));
  TRY(putInt(DicomTags::BitsAllocated, f.BitsAllocated, "Failed setting bits allocated."));
  TRY(putInt(DicomTags::BitsStored, f.BitsStored, "Failed setting bits stored."));
  TRY(putInt(DicomTags::HighBit, f.HighBit, "Failed setting high bit."));
  TRY(putInt(DicomTags::PixelRepresentation, f.PixelRepresentation, "Failed setting pixel representation."));
  // The planar layout has a meaning only with several samples per pixel, so grey and palette
  // images go without it.
  if (f.SamplesPerPixel >= 2)
    TRY(putInt(DicomTags::PlanarConfiguration, f.PlanarConfiguration, "Failed setting planar configuration"));
  // Two zeros mean the source gave no ratio. Otherwise the first number starts the value afresh
  // and the second is appended behind it.
  if (f.PixelAspectRatio[0] != 0 || f.PixelAspectRatio[1] != 0) {
    TRY(putInt(DicomTags::PixelAspectRatio, f.PixelAspectRatio[0], "Failed setting vertical aspect ratio"));
    TRY(appendInt(DicomTags::PixelAspectRatio, f.PixelAspectRatio[1],
                  "Failed setting horizontal aspect ratio."));
  }
  if (std::strcmp(f.PhotometricInterpretation, "PALETTE COLOR") == 0) {
    // One row per colour keeps tags, data and failure texts together, so the loops below treat
    // red, green and blue alike. All three descriptors are written before any of the data.
    const struct {
      unsigned long descriptorTag, dataTag;
      const int32_t *descriptor;
      int32_t count;
      const unsigned short *data;
      const char *descriptorText, *dataText;
    } colours[] = {
        {DicomTags::RedPaletteColorLookupTableDescriptor, DicomTags::RedPaletteColorLookupTableData,
         px.redLutDescriptor, px.redLutCount, px.redLutData, "Failed setting red palette description.",
         "Failed setting red palette data."},
        {DicomTags::GreenPaletteColorLookupTableDescriptor, DicomTags::GreenPaletteColorLookupTableData,
         px.greenLutDescriptor, px.greenLutCount, px.greenLutData,
         "Failed setting green palette description.", "Failed setting green palette data."},
        {DicomTags::BluePaletteColorLookupTableDescriptor, DicomTags::BluePaletteColorLookupTableData,
         px.blueLutDescriptor, px.blueLutCount, px.blueLutData, "Failed setting blue palette description.",
         "Failed setting blue palette data."}};
    for (const auto &c : colours)
      for (int k = 0; k < 3; ++k)
        TRY(appendInt(c.descriptorTag, c.descriptor[k], c.descriptorText));
    // palette entries go out as the 16-bit words the parser keeps
    for (const auto &c : colours)
      TRY(putSamples(c.dataTag, c.data, c.count, 16, c.dataText));
  }
  // frameIndex counts from 0, so with 20 frames 0 to 19 are valid. Any other index, or a parser
  // without frames, gives null, for which putSamples sets the count to 0 in spite of px.frameSize.
  const unsigned short *samples = px.frames && frameIndex >= 0 && frameIndex < parser->image.NumberOfFrames
                                      ? px.frames[frameIndex]
                                      : nullptr;
  return putSamples(DicomTags::PixelData, samples, px.frameSize, f.BitsAllocated,
                    "Failed setting pixel data.");
}

int DicomAnonymizer::createSOP() {
  // The copy gets a UID of its own, made with imageCounter, the number that createGeneralImage
  // writes as the instance number.
  TRY(putText(DicomTags::SOPInstanceUID, DicomIO::createUID(3, imageCounter),
              "Failed setting SOP Instance UID."));
  // Texts copied from the source are still in its encoding, so the character set has to travel
  // with them. Its values are appended one by one, in source order.
  if (currentFrame->SpecificCharacterSet[0])
    TRY(putSplit(DicomTags::SpecificCharacterSet, currentFrame->SpecificCharacterSet,
                 "Failed setting specific character set."));
  return 1;
}

// Both elements are always written; an empty source text becomes null through putText.
int DicomAnonymizer::createFrameOfReference() {
  TRY(putText(DicomTags::FrameOfReferenceUID, parser->refFrame.FrameOfReferenceUID,
              "Failed setting Frame Of Reference."));
  return putText(DicomTags::PositionReferenceIndicator, parser->refFrame.PositionReferenceIndicator,
                 "Failed setting Position Reference.");
}

int DicomAnonymizer::createGeneralEquipment() {
  TRY(putText(DicomTags::Manufacturer, parser->equipment.Manufacturer, "Failed setting Manufacturer."));
  if (parser->equipment.ManufacturerModelName[0])
    TRY(putText(DicomTags::ManufacturerModelName, parser->equipment.ManufacturerModelName,
                "Failed setting manufacturers model name."));
  return 1;
}

// Adds the MR attributes, after createGeneralImage has written the first two values of Image Type.
// How a missing value is marked differs by field: an empty text, "0", 0 or -1, so each test below
// has to match its own field.
int DicomAnonymizer::createMRImage() {
  const frameInfo &f = *currentFrame;
  const MRSERIES_INFO &m = parser->mrSeries;
  TRY(sopClass("STANDARD_MR"));
  const std::vector<std::string> types = Split(f.ImageType);
  // Starts at the third value, because the first two are already in the message.
  // "ORIGINAL\PRIMARY\M\SE" adds "M" and "SE". A further PRIMARY or SECONDARY becomes "OTHER", so
  // that those words stand only in second place.
  for (size_t k = 2; k < types.size(); ++k)
    TRY(appendText(DicomTags::ImageType,
                   types[k] == "PRIMARY" || types[k] == "SECONDARY" ? "OTHER" : types[k],
                   "Failed setting Image Type."));
  bool inversion = false;
  if (f.ScanningSequence[0]) {
    TRY(putSplit(DicomTags::ScanningSequence, f.ScanningSequence, "Failed setting scanning sequence."));
    // One value equal to "IR" is enough, so "SE\IR" counts as inversion. Without a scanning
    // sequence the flag stays false and the inversion time is not written, even if the source has
    // one.
    for (const std::string &s : Split(f.ScanningSequence))
      inversion = inversion || s == "IR";
  }
  if (inversion)
    TRY(putText(DicomTags::InversionTime, f.InversionTime, "Failed setting Inversion Time."));
  if (f.SequenceVariant[0])
    TRY(putSplit(DicomTags::SequenceVariant, f.SequenceVariant, "Failed setting sequence variant."));
  if (f.ScanOptions[0])
    TRY(putSplit(DicomTags::ScanOptions, f.ScanOptions, "Failed setting scan options."));
  else
    TRY(putNull(DicomTags::ScanOptions, "Failed setting scan options."));
  // "0" marks a value the source did not have; a value such as 0.9 is real
  auto present = [](const char *t) { return std::strcmp(t, "0") != 0; };
  // The mark "0" leaves the element out, while an empty text passes the test and goes out as null
  // through putText.
  if (present(m.MRAcquisitionType))
    TRY(putText(DicomTags::MRAcquisitionType, m.MRAcquisitionType, "Failed setting MR Acquisition Type."));
  if (m.RepetitionTime[0])
    TRY(putText(DicomTags::RepetitionTime, m.RepetitionTime, "Failed setting Repetition Time."));
  if (present(m.EchoTime))
    TRY(putText(DicomTags::EchoTime, m.EchoTime, "Failed setting Echo Time."));
  // Here -1 means missing and is written as null, so a length of 0 is still written as a number.
  if (f.EchoTrainLength == -1)
    TRY(putNull(DicomTags::EchoTrainLength, "Failed setting Echo Train Length."));
  else
    TRY(putInt(DicomTags::EchoTrainLength, f.EchoTrainLength, "Failed setting Echo Train Length."));
  if (f.TriggerTime[0])
    TRY(putText(DicomTags::TriggerTime, f.TriggerTime, "Failed setting Trigger Time."));
  if (present(m.NumberOfAverages))
    TRY(putText(DicomTags::NumberOfAverages, m.NumberOfAverages, "Failed setting number of averages."));
  if (f.EchoNumbers != 0)
    TRY(putInt(DicomTags::EchoNumbers, f.EchoNumbers, "Failed setting echo number."));
  if (present(m.SpacingBetweenSlices))
    TRY(putText(DicomTags::SpacingBetweenSlices, m.SpacingBetweenSlices,
                "Failed setting spacing between slices."));
  if (m.NumberOfPhaseEncodingSteps != 0)
    TRY(putInt(DicomTags::NumberOfPhaseEncodingSteps, m.NumberOfPhaseEncodingSteps,
               "Failed setting Number of Phase Encoding Steps."));
  if (present(m.InPlanePhaseEncodingDirection))
    TRY(putText(DicomTags::InPlanePhaseEncodingDirection, m.InPlanePhaseEncodingDirection,
                "Failed setting phase encoding direction."));
  if (present(m.FlipAngle))
    TRY(putText(DicomTags::FlipAngle, m.FlipAngle, "Failed setting flip angle."));
  return 1;
}

int DicomAnonymizer::createCTImage() {
  const frameInfo &f = *currentFrame;
  TRY(sopClass("STANDARD_CT"));
  std::string t = f.ImageType;
  // Drops the first two values, then the cut below keeps just the third:
  // "ORIGINAL\PRIMARY\AXIAL\X" becomes "PRIMARY\AXIAL\X", then "AXIAL\X", then "AXIAL".
  for (int k = 0; k < 2; ++k)
    if (size_t at = t.find('\\'); at != std::string::npos)
      t = t.substr(at + 1);
  t = t.substr(0, t.find('\\'));
  // A source with two values, such as "ORIGINAL\PRIMARY", has no second backslash to cut at, so
  // "PRIMARY" is left over. This test keeps it from being appended as a third value.
  if (t != "SECONDARY" && t != "PRIMARY")
    TRY(appendText(DicomTags::ImageType, t, "Failed setting Image Type."));
  TRY(putText(DicomTags::KVP, f.KVP, "Failed setting KVP."));
  if (!f.RescaleIntercept[0])
    TRY(putNull(DicomTags::RescaleIntercept, "Failed setting rescale intercept."));
  if (!f.RescaleSlope[0])
    TRY(putNull(DicomTags::RescaleSlope, "Failed setting rescale Slope."));
  TRY(putInt(DicomTags::AcquisitionNumber, f.AcquisitionNumber, "Failed setting Acquisition number."));
  if (f.ScanOptions[0])
    TRY(putSplit(DicomTags::ScanOptions, f.ScanOptions, "Failed setting scan options."));
  return 1;
}

int DicomAnonymizer::createSCEquipment() {
  return putText(DicomTags::ConversionType, "WSD", "Failed setting conversion type.");
}

// Only the SOP class decides success. The capture date and time are extras: if the date is not
// stored normally, the method still returns 1 and skips the time. Both come from one clock
// reading, so they cannot fall on different sides of midnight.
int DicomAnonymizer::createSCImage() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm local;
  localtime_r(&tv.tv_sec, &local);
  TRY(sopClass("STANDARD_SEC_CAPTURE"));
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give "2024" and "03".
  const std::string date = Format("%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  if (MC_Set_Value_From_String(newMsgId, DicomTags::DateOfSecondaryCapture, date.c_str()) !=
      MC_NORMAL_COMPLETION)
    return 1;
  // The fraction has six digits but carries milliseconds only: 123456 microseconds give ".123000".
  const std::string time =
      Format("%02d%02d%02d.%03d000", local.tm_hour, local.tm_min, local.tm_sec, int(tv.tv_usec / 1000));
  MC_Set_Value_From_String(newMsgId, DicomTags::TimeOfSecondaryCapture, time.c_str());
  return 1;
}

int DicomAnonymizer::createImagePlane() {
  const frameInfo &f = *currentFrame;
  auto mark = [](const char *t) { return std::strcmp(t, "0") == 0; };
  // One real spacing is enough to write both, since the element needs its pair of values. If both
  // are "0" the element is written as null.
  if (!mark(f.PixelSpacing[0]) || !mark(f.PixelSpacing[1])) {
    TRY(putText(DicomTags::PixelSpacing, f.PixelSpacing[0], "Failed setting Pixel Spacing (Rows)."));
    TRY(appendText(DicomTags::PixelSpacing, f.PixelSpacing[1], "Failed setting Pixel Spacing (Columns)."));
  } else {
    TRY(putNull(DicomTags::PixelSpacing, "Failed setting Pixel Spacing to NULL."));
  }
  // A single "0" is a normal component, as in 1, 0, 0, 0, 1, 0; only when all six are "0" is the
  // orientation taken as missing. It is then left out, not written as null.
  bool allMarks = true;
  for (const auto &t : f.ImageOrientationPatient)
    allMarks = allMarks && mark(t);
  if (!allMarks) {
    static const char *texts[6] = {
        "Failed setting Image Orientation (Rows X).",    "Failed setting Image Orientation (Rows Y).",
        "Failed setting Image Orientation (Rows Z).",    "Failed setting Image Orientation (Columns X).",
        "Failed setting Image Orientation (Columns Y).", "Failed setting Image Orientation (Columns Z)."};
    for (int k = 0; k < 6; ++k)
      TRY(appendText(DicomTags::ImageOrientationPatient, f.ImageOrientationPatient[k], texts[k]));
  }
  allMarks = true;
  for (const auto &t : f.ImagePositionPatient)
    allMarks = allMarks && mark(t);
  if (!allMarks) {
    static const char *texts[3] = {"Failed setting Image Position (X).", "Failed setting Image Position (Y).",
                                   "Failed setting Image Position (Z)."};
    for (int k = 0; k < 3; ++k)
      TRY(appendText(DicomTags::ImagePositionPatient, f.ImagePositionPatient[k], texts[k]));
  }
  if (f.SliceThickness[0] && !mark(f.SliceThickness))
    TRY(putText(DicomTags::SliceThickness, f.SliceThickness, "Failed setting Slice Thickness."));
  else
    TRY(putNull(DicomTags::SliceThickness, "Failed setting Slice Thickness to NULL."));
  // Only an empty location is missing; unlike the thickness above, "0" is written as a real value.
  if (f.SliceLocation[0])
    TRY(putText(DicomTags::SliceLocation, f.SliceLocation, "Failed setting Slice Location."));
  return 1;
}

int DicomAnonymizer::createContrast() {
  if (currentFrame->ContrastBolusAgent[0])
    return putText(DicomTags::ContrastBolusAgent, currentFrame->ContrastBolusAgent,
                   "Failed setting contrast/bolus agent.");
  return 1;
}
