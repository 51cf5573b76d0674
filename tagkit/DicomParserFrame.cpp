// The insertion parse and the frame step: image-level values of the first
// frame, diffusion values wherever the scanner vendor put them, and one frame
// record per item of an enhanced multi-frame object.

#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"
#include "tagkit/TagkitDetail.h"

#include "platform/rtl/SysUtils.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace plat;

namespace {

// Private attributes are addressed by one of these block names together with a group and an
// element. The text is matched as data, so spelling, case and spaces must stay exactly as written.
const char *kCsa = "SIEMENS CSA HEADER";
const char *kGeAcqu = "GEMS_ACQU_01";
const char *kGeParm = "GEMS_PARM_01";
const char *kPhilips = "Philips Imaging DD 001";
const char *kPhilipsMr = "Philips MR Imaging DD 001";
const char *kPhilipsMr5 = "Philips MR Imaging DD 005";

// At most size - 1 characters are copied and the terminator is written in every case, so a
// 20-character text in a 17-byte field keeps its first 16. The size must be at least 1: with 0 the
// subtraction would turn into a huge count.
void CopyText(char *field, int size, const std::string &text) {
  size_t n = std::min(text.size(), size_t(size - 1));
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

// Array fields get their size from the type, which rules out a wrong length at the call. Fields
// reached through a char pointer, as in the tables further down, need the form with an explicit
// size.
template <size_t N> void CopyText(char (&field)[N], const std::string &text) {
  CopyText(field, int(N), text);
}

// Removes the characters up to and including the space at both ends.
std::string Trimmed(const std::string &s) {
  // The kept text is the half-open range from a to b. Null bytes and control characters count as
  // blanks too, which strips the padding of values cut out of a binary header. The unsigned cast
  // keeps bytes above 127 from comparing as negative and being removed. Text made of blanks alone
  // ends with a equal to b and gives an empty string.
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ')
    ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ')
    --b;
  return s.substr(a, b - a);
}

// A window of the header that never reaches past its end.
std::string Window(const std::string &block, size_t from, size_t n) {
  // substr shortens a count that is too long by itself but throws when the start lies beyond the
  // end, hence the test on the start.
  return from < block.size() ? block.substr(from, n) : std::string();
}

// On any status other than normal completion, out keeps its old content. With next set, the read
// goes on from the toolkit's current value of the same tag, so a plain read of that tag has to
// come first.
MC_STATUS ValueText(int id, unsigned long tag, std::string &out, bool next = false) {
  char buffer[1025];
  MC_STATUS st = next ? MC_Get_Next_Value_To_String(id, tag, sizeof buffer, buffer)
                      : MC_Get_Value_To_String(id, tag, sizeof buffer, buffer);
  if (st == MC_NORMAL_COMPLETION)
    out = buffer;
  return st;
}

// All values joined by backslashes, at most max characters; false when the
// first value is missing.
bool Joined(int id, unsigned long tag, char *field, int max) {
  // The field must have room for max + 1 bytes. When false is returned it has not been touched,
  // and the caller supplies the default.
  std::string first;
  if (ValueText(id, tag, first) != MC_NORMAL_COMPLETION)
    return false;
  std::string all = first.substr(0, size_t(max));
  std::string v;
  // The first read that does not complete normally ends the list. Values SE and IR become SE\IR;
  // the limit is applied to the joined text, so the cut may fall inside a value.
  while (ValueText(id, tag, v, true) == MC_NORMAL_COMPLETION)
    all += "\\" + v;
  CopyText(field, max + 1, all);
  return true;
}

// An empty value still gets its separator, so the positions in the list survive: A, empty, B
// becomes A\\B. With n at 0 the result is empty.
std::string JoinList(const std::string *values, int n) {
  std::string all;
  for (int k = 0; k < n; ++k)
    all += (k ? "\\" : "") + values[k];
  return all;
}

} // namespace

// The order matters: parseFrame reads image.InstanceNumber and image.NumberOfFrames, so parseImage
// has to run before it. ParseForAnonymize in turn builds on the frame and image records filled
// here.
int DicomParser::ParseForInsert() {
  if (msgId == -1) {
    lastError = "Invalid message/file id.";
    return MC_INVALID_MESSAGE_ID;
  }
  TRY(parsePatient());
  TRY(parseStudy());
  TRY(parseSeries());
  // The status is dropped on purpose of the flow: an object without MR values still goes on to its
  // image and frame.
  parseMRSeries();
  TRY(parseImage());
  TRY(parseFrame());
  return parseInstance();
}

// PhotometricInterpretation must already be set in the record, because windows are taken for the
// two monochrome kinds alone. If the first centre or width cannot be read, the record keeps the
// windows it had, which lets a frame keep inherited ones. Entries from windowCount upwards carry
// no meaning.
void DicomParser::readWindows(int id, frameInfo *f) {
  if (std::strcmp(f->PhotometricInterpretation, "MONOCHROME1") != 0 &&
      std::strcmp(f->PhotometricInterpretation, "MONOCHROME2") != 0)
    return;
  int c = 0, w = 0;
  if (MC_Get_Value_To_Int(id, DicomTags::WindowCenter, &c) != MC_NORMAL_COMPLETION ||
      MC_Get_Value_To_Int(id, DicomTags::WindowWidth, &w) != MC_NORMAL_COMPLETION)
    return;
  f->WindowCenter[0] = c;
  f->WindowWidth[0] = w;
  f->windowCount = 1;
  // The count is tested first, so nothing is written past the six slots. Centres and widths are
  // stepped through side by side: centres 40\300 with widths 400\1500 give the pairs 40/400 and
  // 300/1500 and a count of 2. The shorter list ends the loop, and a centre without a width is not
  // stored.
  while (f->windowCount < 6 &&
         MC_Get_Next_Value_To_Int(id, DicomTags::WindowCenter, &c) == MC_NORMAL_COMPLETION &&
         MC_Get_Next_Value_To_Int(id, DicomTags::WindowWidth, &w) == MC_NORMAL_COMPLETION) {
    f->WindowCenter[f->windowCount] = c;
    f->WindowWidth[f->windowCount] = w;
    ++f->windowCount;
  }
}

// Fills the member record from the top level of the object. An absent attribute gets a default of
// its own instead of failing the parse, so for a single-frame object the result is 1. The
// diffusion sources in the middle depend on their order, and the multi-frame step must stay last.
int DicomParser::parseFrame() {
  DicomIO io;
  frameInfo *f = &frame;
  const int id = msgId;
  // A starting value: parsePhilipsPrivateSeq reads the instance number into the same field again,
  // and parseMultiFrames counts further frames up from it.
  f->FrameNumber = image.InstanceNumber;

  const struct {
    unsigned long tag;
    int32_t *field;
    int absent;
  } numbers[] = {{DicomTags::SamplesPerPixel, &f->SamplesPerPixel, 0},
                 {DicomTags::Rows, &f->Rows, 0},
                 {DicomTags::Columns, &f->Columns, 0},
                 {DicomTags::BitsAllocated, &f->BitsAllocated, 0},
                 {DicomTags::BitsStored, &f->BitsStored, 0},
                 {DicomTags::PixelRepresentation, &f->PixelRepresentation, 0}};
  for (const auto &n : numbers)
    if (MC_Get_Value_To_Int(id, n.tag, n.field) != MC_NORMAL_COMPLETION)
      *n.field = n.absent;
  // The text "unknown" matches neither monochrome name nor PALETTE COLOR, so such an image gets no
  // windows here and no palette in parsePixel.
  if (readText(DicomTags::PhotometricInterpretation, f->PhotometricInterpretation, 17) !=
      MC_NORMAL_COMPLETION)
    CopyText(f->PhotometricInterpretation, "unknown");

  std::string v;
  // Row and column direction are two values of one attribute. When the second is missing, the
  // first is kept without a separator.
  if (ValueText(id, DicomTags::PatientOrientation, v) == MC_NORMAL_COMPLETION) {
    std::string second;
    if (ValueText(id, DicomTags::PatientOrientation, second, true) == MC_NORMAL_COMPLETION)
      v += "\\" + second;
    CopyText(f->PatientOrientation, v);
  } else {
    f->PatientOrientation[0] = 0;
  }
  if (!Joined(id, DicomTags::ImageType, f->ImageType, 255))
    CopyText(f->ImageType, "unknown");

  // Dates are numbers in yyyymmdd form, so a missing one becomes 1 January 1900 and still looks
  // like a date to whoever reads the record.
  if (readDate(DicomTags::AcquisitionDate, f->AcquisitionDate) != MC_NORMAL_COMPLETION)
    f->AcquisitionDate = 19000101;
  if (readDate(DicomTags::ContentDate, f->ContentDate) != MC_NORMAL_COMPLETION)
    f->ContentDate = 19000101;
  // Inside the pairs the arrays have decayed to pointers, so the size 17 is passed by hand and
  // must match both fields. checkValidTime works on the text in place and is run only on a value
  // that was really read.
  for (auto [tag, field] : {std::pair{DicomTags::AcquisitionTime, f->AcquisitionTime},
                            std::pair{DicomTags::ContentTime, f->ContentTime}}) {
    if (readText(tag, field, 17) == MC_NORMAL_COMPLETION)
      checkValidTime(field);
    else
      std::strcpy(field, "0");
  }
  if (MC_Get_Value_To_Int(id, DicomTags::AcquisitionNumber, &f->AcquisitionNumber) != MC_NORMAL_COMPLETION)
    f->AcquisitionNumber = 0;
  if (MC_Get_Value_To_Int(id, DicomTags::EchoNumbers, &f->EchoNumbers) != MC_NORMAL_COMPLETION)
    f->EchoNumbers = 0;

  if (readText(DicomTags::SliceThickness, f->SliceThickness, 17) != MC_NORMAL_COMPLETION)
    CopyText(f->SliceThickness, "0");
  // The first component needs the plain read, which starts the value list, and the others continue
  // it. Each component falls back to "0" by itself. Seventeen bytes hold the 16 characters a
  // decimal string may have, plus the terminator.
  for (int k = 0; k < 3; ++k)
    if ((k ? MC_Get_Next_Value_To_String(id, DicomTags::ImagePositionPatient, 17, f->ImagePositionPatient[k])
           : MC_Get_Value_To_String(id, DicomTags::ImagePositionPatient, 17, f->ImagePositionPatient[k])) !=
        MC_NORMAL_COMPLETION)
      CopyText(f->ImagePositionPatient[k], "0");
  for (int k = 0; k < 6; ++k)
    if ((k ? MC_Get_Next_Value_To_String(id, DicomTags::ImageOrientationPatient, 17,
                                         f->ImageOrientationPatient[k])
           : MC_Get_Value_To_String(id, DicomTags::ImageOrientationPatient, 17,
                                    f->ImageOrientationPatient[k])) != MC_NORMAL_COMPLETION)
      CopyText(f->ImageOrientationPatient[k], "0");

  {
    // The standard direction is taken whole or not at all. The chain stops at the first failure,
    // and the unfilled buffers are then not looked at. Three times "0" is the mark for a missing
    // direction that parsePhilipsPrivateTags tests later.
    char d[3][65];
    bool all = MC_Get_Value_To_String(id, DicomTags::DiffusionGradientOrientation, 65, d[0]) ==
                   MC_NORMAL_COMPLETION &&
               MC_Get_Next_Value_To_String(id, DicomTags::DiffusionGradientOrientation, 65, d[1]) ==
                   MC_NORMAL_COMPLETION &&
               MC_Get_Next_Value_To_String(id, DicomTags::DiffusionGradientOrientation, 65, d[2]) ==
                   MC_NORMAL_COMPLETION;
    for (int k = 0; k < 3; ++k)
      CopyText(f->DiffusionGradientOrientation[k], all ? d[k] : "0");
  }
  // Runs after the standard attribute because a direction found in the Siemens header replaces it.
  readSiemensDirection(io, f);

  std::string phase;
  // The GE components are taken only when the phase encoding text contains COL. Each one read
  // replaces its own component, and one that is missing leaves the earlier value standing.
  if (io.ReadAttribute(id, DicomTags::InPlanePhaseEncodingDirection, phase) &&
      phase.find("COL") != std::string::npos) {
    const unsigned char elements[3] = {0xBB, 0xBC, 0xBD};
    for (int k = 0; k < 3; ++k) {
      std::string c;
      if (io.ReadPrivateAttribute(id, kGeAcqu, 0x0019, elements[k], c, DS))
        CopyText(f->DiffusionGradientOrientation[k], c);
    }
  }
  // The b-value has to be settled before the Philips step, which fills it only while it is below
  // 1.
  readBValue(io, f);
  // The object itself is passed as the item here; for multi-frame objects the same method is
  // called with a nested item. Fields that are read again further down, such as ScanningSequence
  // and InversionTime, end up with the later result.
  parsePhilipsPrivateSeq(io, f, id);

  if (readText(DicomTags::SliceLocation, f->SliceLocation, 17) != MC_NORMAL_COMPLETION)
    f->SliceLocation[0] = 0;
  if (MC_Get_Value_To_String(id, DicomTags::PixelSpacing, 17, f->PixelSpacing[0]) != MC_NORMAL_COMPLETION)
    CopyText(f->PixelSpacing[0], "0");
  if (MC_Get_Next_Value_To_String(id, DicomTags::PixelSpacing, 17, f->PixelSpacing[1]) !=
      MC_NORMAL_COMPLETION)
    CopyText(f->PixelSpacing[1], "0");

  // Zero is a real value for PlanarConfiguration, so -1 marks an absent attribute here and in
  // HighBit.
  if (MC_Get_Value_To_Int(id, DicomTags::HighBit, &f->HighBit) != MC_NORMAL_COMPLETION)
    f->HighBit = -1;
  if (MC_Get_Value_To_Int(id, DicomTags::PlanarConfiguration, &f->PlanarConfiguration) !=
      MC_NORMAL_COMPLETION)
    f->PlanarConfiguration = -1;
  {
    // A ratio with one half missing is useless, so both numbers are stored or both become 0.
    int a = 0, b = 0;
    bool both = MC_Get_Value_To_Int(id, DicomTags::PixelAspectRatio, &a) == MC_NORMAL_COMPLETION &&
                MC_Get_Next_Value_To_Int(id, DicomTags::PixelAspectRatio, &b) == MC_NORMAL_COMPLETION;
    f->PixelAspectRatio[0] = both ? a : 0;
    f->PixelAspectRatio[1] = both ? b : 0;
  }

  if (readText(DicomTags::ContrastBolusAgent, f->ContrastBolusAgent, 65) != MC_NORMAL_COMPLETION)
    f->ContrastBolusAgent[0] = 0;
  if (!Joined(id, DicomTags::ScanningSequence, f->ScanningSequence, 64))
    f->ScanningSequence[0] = 0;
  if (!Joined(id, DicomTags::SequenceVariant, f->SequenceVariant, 64))
    f->SequenceVariant[0] = 0;
  if (!Joined(id, DicomTags::ScanOptions, f->ScanOptions, 128))
    f->ScanOptions[0] = 0;

  if (MC_Get_Value_To_Int(id, DicomTags::EchoTrainLength, &f->EchoTrainLength) != MC_NORMAL_COMPLETION)
    f->EchoTrainLength = -1;
  // The fields are plain pointers, so each row carries the byte size of its array; a row must be
  // changed together with the field. Empty text stands for absent.
  const struct {
    unsigned long tag;
    char *field;
    int size;
  } optional[] = {
      {DicomTags::InversionTime, f->InversionTime, 17},       {DicomTags::TriggerTime, f->TriggerTime, 17},
      {DicomTags::RescaleIntercept, f->RescaleIntercept, 17}, {DicomTags::RescaleSlope, f->RescaleSlope, 17},
      {DicomTags::RescaleType, f->RescaleType, 65},           {DicomTags::KVP, f->KVP, 17}};
  for (const auto &o : optional)
    if (readText(o.tag, o.field, o.size) != MC_NORMAL_COMPLETION)
      o.field[0] = 0;
  if (!Joined(id, DicomTags::SpecificCharacterSet, f->SpecificCharacterSet, 64))
    f->SpecificCharacterSet[0] = 0;
  readWindows(id, f);
  if (readText(DicomTags::ImageComments, f->ImageComments, 129) != MC_NORMAL_COMPLETION)
    f->ImageComments[0] = 0;

  // Has to follow all the reads above, since initFrame copies this finished record into each
  // further frame.
  if (image.NumberOfFrames >= 2)
    return parseMultiFrames(io);
  return 1;
}

// Picks the direction out of the raw Siemens header by searching for names and taking text at
// fixed distances from them. Unless the header declares the frame DIRECTIONAL and both names are
// found in the expected order, the record stays as it is.
void DicomParser::readSiemensDirection(DicomIO &io, frameInfo *f) {
  std::string csa;
  if (!io.ReadPrivateAttribute(msgId, kCsa, 0x0029, 0x10, csa, OB))
    return;
  size_t key = csa.find("DiffusionDirectionality");
  if (key == std::string::npos || Trimmed(Window(csa, key + 100, 20)) != "DIRECTIONAL")
    return;
  // The third component starts at p + 156, that is 100 + 2 x 28, and ImageGroup must begin after
  // that point. With p at 1000 the components are read at 1100, 1128 and 1156, up to 20 bytes
  // each, and q must be at least 1157.
  size_t p = csa.find("DiffusionGradientDirection");
  size_t q = csa.find("ImageGroup");
  if (p == std::string::npos || q == std::string::npos || q <= p + 156)
    return;
  std::string c[3];
  bool ok = true;
  // Conversion serves only as a test that the text is a number. Once one component fails, ok stays
  // false.
  for (int k = 0; k < 3; ++k) {
    c[k] = Trimmed(Window(csa, p + 100 + 28 * size_t(k), 20));
    double d = 0;
    ok = ok && TryStrToFloat(c[k], d);
  }
  // The header's own text is stored, not the converted number, so no digits are lost. One bad
  // component sets all three to "0", which lets the Philips step supply a direction.
  for (int k = 0; k < 3; ++k)
    CopyText(f->DiffusionGradientOrientation[k], ok ? c[k] : "0");
}

// Sources are tried in a fixed order: the standard attribute, the Siemens series header, the GE
// element, and last the diffusion item inside the per-frame groups.
void DicomParser::readBValue(DicomIO &io, frameInfo *f) {
  if (io.ReadAttribute(msgId, DicomTags::DiffusionBValue, f->DiffusionBValue))
    return;
  std::string csa;
  if (io.ReadPrivateAttribute(msgId, kCsa, 0x0029, 0x20, csa, OB)) {
    const std::string key = "sDiffusion.alBValue[1]";
    size_t at = csa.find(key);
    if (at != std::string::npos) {
      // The key is 22 characters long, so the window starts one character behind it and covers 50
      // characters in which the equals sign is searched.
      std::string w = Window(csa, at + 23, 50);
      size_t eq = w.find('=');
      if (eq != std::string::npos) {
        // The number lies between the equals sign and the line feed, or the end of the window if
        // there is none. From "= 1000" followed by a line feed, the part " 1000" is trimmed to
        // "1000".
        size_t lf = w.find('\n', eq + 1);
        std::string t = Trimmed(w.substr(eq + 1, lf == std::string::npos ? std::string::npos : lf - eq - 1));
        int32_t v = 0;
        // A negative field counts as unset and takes the value; otherwise the two are multiplied.
        // With 1000 in the header, a field of -1 becomes 1000 and a field of 2 becomes 2000.
        if (!t.empty() && TryStrToInt(t, v))
          f->DiffusionBValue = f->DiffusionBValue < 0 ? v : f->DiffusionBValue * v;
      }
    }
    // Once the Siemens block exists the search ends here, even if it holds no usable b-value.
    return;
  }
  if (io.ReadPrivateAttribute(msgId, kGeParm, 0x0043, 0x39, f->DiffusionBValue, IS))
    return;
  int item = -1, diffusion = -1;
  // The second read needs the item handle delivered by the first, so the chain must stop at the
  // first one that is missing.
  if (io.ReadAttribute(msgId, DicomTags::PerFrameFunctionalGroupsSequence, item) &&
      io.ReadAttribute(item, DicomTags::MRDiffusionSequence, diffusion))
    io.ReadAttribute(diffusion, DicomTags::DiffusionBValue, f->DiffusionBValue);
}

// Builds a doubly linked list with the member frame as its head and one allocated record for each
// further item. The head is part of the parser and must not be freed like the others.
int DicomParser::parseMultiFrames(DicomIO &io) {
  int *items = nullptr;
  int n = io.ReadAttribute(msgId, DicomTags::PerFrameFunctionalGroupsSequence, &items);
  // The array comes from ReadAttribute and belongs to the caller; holding it here releases it on
  // the early return as well.
  const std::unique_ptr<int[]> owned(items);
  // One item per declared frame is required. On a mismatch no record has been added or changed
  // yet.
  if (n != image.NumberOfFrames)
    return 4087;
  // Shared values go into the head before the loop, so that initFrame passes them on and each item
  // can then override them. Later frames also inherit what item 0 wrote to the head, apart from
  // the fields initFrame resets.
  parseSharedMultiFrameValues(io, &frame, msgId);
  frameInfo *target = &frame;
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      auto *f = static_cast<frameInfo *>(std::calloc(1, sizeof(frameInfo)));
      // Must come before the linking, because it clears both links of the new record.
      initFrame(f);
      target->next = f;
      f->prev = target;
      target = f;
    }
    parseMultiFrameValues(io, target, items[i]);
    // An item without a number of its own leaves the one inherited from the head, and the frame is
    // then numbered after its predecessor. If the head has 1 and no item brings a number, three
    // frames become 1, 2 and 3. The head has no predecessor and is left alone.
    if (target->prev && target->FrameNumber == frame.FrameNumber)
      target->FrameNumber = target->prev->FrameNumber + 1;
  }
  return 1;
}

// The copy includes the head's links, which may already point into the list, so they are cleared
// at the end. f must be a separate record, not the head itself.
void DicomParser::initFrame(frameInfo *f) {
  std::memcpy(f, &frame, sizeof(frameInfo));
  for (int k = f->windowCount; k < 6; ++k)
    f->WindowCenter[k] = f->WindowWidth[k] = 0;
  // Direction, b-value and slice location belong to one frame and must not be inherited from the
  // head. "0" and -1 are the marks parsePhilipsPrivateTags takes as missing, so it can still fill
  // them.
  for (auto &d : f->DiffusionGradientOrientation)
    CopyText(d, "0");
  f->DiffusionBValue = -1;
  CopyText(f->SliceLocation, "0");
  f->prev = f->next = nullptr;
}

// Each functional group is optional: one that is absent leaves its fields as they were, and the
// results of the single steps are not looked at. item is reused, but only after a read has
// succeeded.
int DicomParser::parseSharedMultiFrameValues(DicomIO &io, frameInfo *target, int id) {
  int shared = -1;
  if (!io.ReadAttribute(id, DicomTags::SharedFunctionalGroupsSequence, shared))
    return 1;
  int item = -1;
  if (io.ReadAttribute(shared, DicomTags::MRDiffusionSequence, item))
    parseMRDiffusionSeq(io, target, item);
  if (io.ReadAttribute(shared, DicomTags::PlanePositionSequence, item))
    parsePlanePositionSeq(io, target, item);
  if (io.ReadAttribute(shared, DicomTags::PlaneOrientationSequence, item))
    parsePlaneOrientationSeq(io, target, item);
  if (io.ReadAttribute(shared, DicomTags::PixelMeasuresSequence, item))
    parsePixelMeasuresSeq(io, target, item);
  if (io.ReadAttribute(shared, DicomTags::FrameVOILUTSequence, item))
    parseFrameVOILUTSeq(io, target, item);
  if (io.ReadAttribute(shared, DicomTags::PixelValueTransformationSequence, item))
    parsePixelValueTransformationSeq(io, target, item);
  if (io.ReadAttribute(shared, DicomTags::MRTimingAndRelatedParametersSequence, item))
    parseMRTimingParametersSeq(io, target, item);
  return 1;
}

// Same pattern as the shared groups, applied to a record that already holds inherited values, so a
// group present here wins.
int DicomParser::parseMultiFrameValues(DicomIO &io, frameInfo *target, int perFrame) {
  int item = -1;
  if (io.ReadAttribute(perFrame, DicomTags::MRDiffusionSequence, item))
    parseMRDiffusionSeq(io, target, item);
  if (io.ReadAttribute(perFrame, DicomTags::PlanePositionSequence, item))
    parsePlanePositionSeq(io, target, item);
  if (io.ReadAttribute(perFrame, DicomTags::PlaneOrientationSequence, item))
    parsePlaneOrientationSeq(io, target, item);
  if (io.ReadAttribute(perFrame, DicomTags::PixelMeasuresSequence, item))
    parsePixelMeasuresSeq(io, target, item);
  if (io.ReadAttribute(perFrame, DicomTags::FrameVOILUTSequence, item))
    parseFrameVOILUTSeq(io, target, item);
  if (io.ReadAttribute(perFrame, DicomTags::PixelValueTransformationSequence, item))
    parsePixelValueTransformationSeq(io, target, item);
  // Comes last because the private b-value and direction only fill gaps left by the standard
  // diffusion group above.
  if (MC_Get_pValue_To_Int(perFrame, kPhilipsMr5, 0x2005, 0x0F, &item) == MC_NORMAL_COMPLETION)
    parsePhilipsPrivateSeq(io, target, item);
  return 1;
}

// For a frame marked ISOTROPIC the b-value is set to -1 whatever the item says, which also leaves
// it open to the private fallback. Without a directionality text the b-value is still read.
int DicomParser::parseMRDiffusionSeq(DicomIO &io, frameInfo *f, int item) {
  std::string directionality;
  if (io.ReadAttribute(item, DicomTags::DiffusionDirectionality, directionality) &&
      directionality.find("ISOTROPIC") != std::string::npos)
    f->DiffusionBValue = -1;
  else
    io.ReadAttribute(item, DicomTags::DiffusionBValue, f->DiffusionBValue);
  int gradient = -1;
  // No gradient sequence keeps the present direction, while an incomplete one sets all three
  // components to "0" instead of mixing two directions.
  if (io.ReadAttribute(item, DicomTags::DiffusionGradientDirectionSequence, gradient)) {
    char d[3][65];
    bool all = MC_Get_Value_To_String(gradient, DicomTags::DiffusionGradientOrientation, 65, d[0]) ==
                   MC_NORMAL_COMPLETION &&
               MC_Get_Next_Value_To_String(gradient, DicomTags::DiffusionGradientOrientation, 65, d[1]) ==
                   MC_NORMAL_COMPLETION &&
               MC_Get_Next_Value_To_String(gradient, DicomTags::DiffusionGradientOrientation, 65, d[2]) ==
                   MC_NORMAL_COMPLETION;
    for (int k = 0; k < 3; ++k)
      CopyText(f->DiffusionGradientOrientation[k], all ? d[k] : "0");
  }
  return 1;
}

int DicomParser::parseMRImageFrameTypeSeq(DicomIO &, frameInfo *, int) { return 1; }

// All three components are collected before the record is changed. If one fails, the whole
// position becomes "0", and the toolkit's status is returned.
int DicomParser::parsePlanePositionSeq(DicomIO &, frameInfo *f, int item) {
  char p[3][17];
  MC_STATUS st = MC_Get_Value_To_String(item, DicomTags::ImagePositionPatient, 17, p[0]);
  for (int k = 1; k < 3 && st == MC_NORMAL_COMPLETION; ++k)
    st = MC_Get_Next_Value_To_String(item, DicomTags::ImagePositionPatient, 17, p[k]);
  for (int k = 0; k < 3; ++k)
    CopyText(f->ImagePositionPatient[k], st == MC_NORMAL_COMPLETION ? p[k] : "0");
  return st;
}

// Components are written one by one, unlike the position: a failure at index 2 leaves 0 and 1
// replaced and 2 to 5 as they were.
int DicomParser::parsePlaneOrientationSeq(DicomIO &, frameInfo *f, int item) {
  for (int k = 0; k < 6; ++k) {
    char v[17];
    MC_STATUS st = k ? MC_Get_Next_Value_To_String(item, DicomTags::ImageOrientationPatient, 17, v)
                     : MC_Get_Value_To_String(item, DicomTags::ImageOrientationPatient, 17, v);
    if (st != MC_NORMAL_COMPLETION)
      return st;
    CopyText(f->ImageOrientationPatient[k], v);
  }
  return 1;
}

int DicomParser::parsePixelMeasuresSeq(DicomIO &, frameInfo *f, int item) {
  MC_Get_Value_To_String(item, DicomTags::SliceThickness, 17, f->SliceThickness);
  // The second spacing continues the value list begun by the first, so it is asked for only after
  // that read succeeded.
  if (MC_Get_Value_To_String(item, DicomTags::PixelSpacing, 17, f->PixelSpacing[0]) == MC_NORMAL_COMPLETION)
    MC_Get_Next_Value_To_String(item, DicomTags::PixelSpacing, 17, f->PixelSpacing[1]);
  return 1;
}

// The group item carries no photometric interpretation; readWindows takes that from the record,
// where it was set from the top level.
int DicomParser::parseFrameVOILUTSeq(DicomIO &, frameInfo *f, int item) {
  readWindows(item, f);
  return 1;
}

int DicomParser::parsePixelValueTransformationSeq(DicomIO &, frameInfo *f, int item) {
  MC_Get_Value_To_String(item, DicomTags::RescaleIntercept, 17, f->RescaleIntercept);
  MC_Get_Value_To_String(item, DicomTags::RescaleSlope, 17, f->RescaleSlope);
  MC_Get_Value_To_String(item, DicomTags::RescaleType, 65, f->RescaleType);
  return 1;
}

int DicomParser::parseMRTimingParametersSeq(DicomIO &io, frameInfo *f, int item) {
  std::string tr;
  // Repetition time lives in the series record, which all frames share, so the last item that
  // brings one decides.
  if (io.ReadAttribute(item, DicomTags::RepetitionTime, tr))
    CopyText(mrSeries.RepetitionTime, tr);
  io.ReadAttribute(item, DicomTags::EchoTrainLength, f->EchoTrainLength);
  return 1;
}

// Reads from the top-level object, not from a frame's item. When nothing can be read, value is
// left alone, so the caller must set a default first. A value the toolkit cannot represent as a
// float is fetched as text of up to 15 characters and converted.
void DicomParser::readPhilipsScale(unsigned char element, float &value) {
  MC_Set_pValue_Representation(msgId, kPhilipsMr, 0x2005, element, FL);
  float v = 0;
  MC_STATUS st = MC_Get_pValue_To_Float(msgId, kPhilipsMr, 0x2005, element, &v);
  if (st == MC_NORMAL_COMPLETION) {
    value = v;
  } else if (st == MC_NOT_REPRESENTABLE) {
    char t[16];
    double d = 0;
    if (MC_Get_pValue_To_String(msgId, kPhilipsMr, 0x2005, element, sizeof t, t) == MC_NORMAL_COMPLETION &&
        TryStrToFloat(t, d))
      value = float(d);
  }
}

int DicomParser::parsePhilipsPrivateTags(DicomIO &io, frameInfo *f, int item) {
  // Values of 0 and -1 both count as not yet known. The private float is cut to a whole number, so
  // 999.9 becomes 999.
  if (f->DiffusionBValue < 1) {
    float b = 0;
    if (io.ReadPrivateAttribute(item, kPhilips, 0x2001, 0x03, b, FL))
      f->DiffusionBValue = int32_t(b);
  }
  if (f->DiffusionGradientOrientation[0][0] == '0' && f->DiffusionGradientOrientation[1][0] == '0' &&
      f->DiffusionGradientOrientation[2][0] == '0') {
    // Three temporaries keep a partly readable private direction from overwriting single
    // components.
    std::string d[3];
    if (io.ReadPrivateAttribute(item, kPhilipsMr, 0x2005, 0xB0, d[0], FL) &&
        io.ReadPrivateAttribute(item, kPhilipsMr, 0x2005, 0xB1, d[1], FL) &&
        io.ReadPrivateAttribute(item, kPhilipsMr, 0x2005, 0xB2, d[2], FL))
      for (int k = 0; k < 3; ++k)
        CopyText(f->DiffusionGradientOrientation[k], d[k]);
  }
  return 1;
}

// Takes either the whole object or a nested private item and overwrites only what that item
// contains. The private tags go through a virtual method, so a derived parser can replace that
// step.
int DicomParser::parsePhilipsPrivateSeq(DicomIO &io, frameInfo *f, int item) {
  io.ReadAttribute(item, DicomTags::InstanceNumber, f->FrameNumber);
  parsePhilipsPrivateTags(io, f, item);
  // Intercept 0 and slope 1 leave pixel values unchanged, and they stand when the object has no
  // scale.
  priv.philipsScaleIntercept = 0;
  readPhilipsScale(0x0D, priv.philipsScaleIntercept);
  priv.philipsScaleSlope = 1;
  readPhilipsScale(0x0E, priv.philipsScaleSlope);

  std::string t;
  if (io.ReadAttribute(item, DicomTags::EchoTime, t))
    CopyText(mrSeries.EchoTime, t);
  io.ReadAttribute(item, DicomTags::EchoNumbers, f->EchoNumbers);
  io.ReadAttribute(item, DicomTags::EchoTrainLength, f->EchoTrainLength);
  if (io.ReadAttribute(item, DicomTags::RepetitionTime, t))
    CopyText(mrSeries.RepetitionTime, t);
  const struct {
    unsigned long tag;
    char *field;
    int max;
  } lists[] = {{DicomTags::ImageType, f->ImageType, 255},
               {DicomTags::ScanningSequence, f->ScanningSequence, 64},
               {DicomTags::SequenceVariant, f->SequenceVariant, 64},
               {DicomTags::ScanOptions, f->ScanOptions, 128}};
  // ReadAttribute hands over an array that has to be released in each round. A count of 0 or less
  // keeps the earlier text, and max + 1 must equal or stay below the size of the field.
  for (const auto &l : lists) {
    std::string *values = nullptr;
    int n = io.ReadAttribute(item, l.tag, &values);
    const std::unique_ptr<std::string[]> owned(values);
    if (n > 0)
      CopyText(l.field, l.max + 1, JoinList(values, n));
    if (l.tag == DicomTags::ImageType && io.ReadAttribute(item, DicomTags::SliceLocation, t))
      CopyText(f->SliceLocation, t);
  }
  if (io.ReadAttribute(item, DicomTags::InversionTime, t))
    CopyText(f->InversionTime, t);
  return 1;
}
