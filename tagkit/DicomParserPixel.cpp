// What the anonymiser needs beyond the insertion parse: frame of reference and
// equipment, decoded pixel frames with any palette, the product's own private
// values, GE diffusion parameters and the raw Siemens CSA header blocks.

#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomTags.h"
#include "tagkit/TagkitDetail.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

using namespace plat;

namespace detail = tagkit::detail;

namespace {

// The first two names are alternative blocks with the same element numbers. parsePrivate asks for
// the first and falls back to the second.
const char *kAlt = "RZM_Velm_ATT";
const char *kOurs = "AMB_Velm_ATT";
const char *kCoReg = "AMB_CoReg_ATT";
const char *kGeAcqu = "GEMS_ACQU_01";
const char *kGeParm = "GEMS_PARM_01";
const char *kSiemensAcqu = "SIEMENS CM VA0  ACQU";
const char *kCsa = "SIEMENS CSA HEADER";
const unsigned short kGroup = 0x0077;

// Grows a C-allocated block by steps of 8096 elements until it holds need.
template <class T> bool Grow(T *&data, int32_t &capacity, int32_t need) {
  // Capacity counts elements, not bytes: from 16192 a need of 20000 leads to 24288. If realloc
  // fails, the old block is still valid and still has to be freed, but capacity has already been
  // raised, so the caller must stop using the buffer.
  if (capacity >= need)
    return true;
  while (capacity < need)
    capacity += 8096;
  void *p = std::realloc(data, size_t(capacity) * sizeof(T));
  if (!p)
    return false;
  data = static_cast<T *>(p);
  return true;
}

// An empty result skips realloc, whose behaviour for size 0 varies; the block then remains
// allocated and its owner still frees it. A failed shrink is harmless, as the larger block stays
// in use.
template <class T> void Shrink(T *&data, int32_t &capacity, int32_t size) {
  if (size > 0) {
    if (void *p = std::realloc(data, size_t(size) * sizeof(T)))
      data = static_cast<T *>(p);
  }
  capacity = size;
}

} // namespace

// Needs the frame and image records of an earlier ParseForInsert, because parsePixel takes its
// dimensions from them. The first two steps return 1 in any case, so their results are not
// checked.
int DicomParser::ParseForAnonymize() {
  if (msgId == -1)
    return MC_INVALID_MESSAGE_ID;
  parseRefFrame();
  parseEquipment();
  TRY(parsePixel());
  return parsePrivate();
}

// The position indicator is looked up only when a frame of reference UID was found. Neither
// absence is treated as an error.
int DicomParser::parseRefFrame() {
  if (readText(DicomTags::FrameOfReferenceUID, refFrame.FrameOfReferenceUID, 65) != MC_NORMAL_COMPLETION)
    refFrame.FrameOfReferenceUID[0] = 0;
  else if (readText(DicomTags::PositionReferenceIndicator, refFrame.PositionReferenceIndicator, 65) !=
           MC_NORMAL_COMPLETION)
    refFrame.PositionReferenceIndicator[0] = 0;
  return 1;
}

// The model name is likewise read only after a manufacturer was found.
int DicomParser::parseEquipment() {
  if (readText(DicomTags::Manufacturer, equipment.Manufacturer, 65) != MC_NORMAL_COMPLETION)
    equipment.Manufacturer[0] = 0;
  else if (readText(DicomTags::ManufacturerModelName, equipment.ManufacturerModelName, 65) !=
           MC_NORMAL_COMPLETION)
    equipment.ManufacturerModelName[0] = 0;
  return 1;
}

// Nothing in the pixel record changes until the whole image has been read and counted. A failure
// before that point leaves the frames of an earlier parse in place.
int DicomParser::parsePixel() {
  signed char coding;
  {
    DicomIO io;
    TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX;
    coding = io.CheckTransferSyntax(msgId, ts);
  }
  if (coding == -1) {
    lastError =
        "Failed to get image pixel date.\nError: Unsupported transfer syntax, unable to decompress image";
    return 4133;
  }
  // sizes in 64 bits, checked against the data before anything is allocated
  if (!detail::PixelsFit(msgId, frame.Rows, frame.Columns, frame.SamplesPerPixel, image.NumberOfFrames,
                         frame.BitsAllocated, coding == 1)) {
    lastError = "Failed to get image pixel data.\nError: Wrong image dimensions, or corrupt pixel data.";
    return MC_CANNOT_COMPLY;
  }
  // These products are plain ints, which is why the size check has to come first. An image of 512
  // x 512 with one sample and 10 frames has a frameSize of 262144 and expects 2621440 samples.
  const int frameSize = frame.Columns * frame.Rows * frame.SamplesPerPixel;
  PIXEL_BUFFER pb;
  pb.frames = nullptr;
  pb.frameSize = frameSize;
  pb.frameCount = image.NumberOfFrames;
  pb.received = 0;
  pb.expected = frameSize * pb.frameCount;
  pb.bitsAllocated = frame.BitsAllocated;
  pb.progress = nullptr;
  pb.userData = nullptr;
  const MC_STATUS read = detail::CatchAll<plat::Exception>(
      lastError, "Failed to load pixeldata.", MC_STATUS(MC_CANNOT_COMPLY), [&] {
        MC_STATUS st;
        if (coding == 1) {
          // Encapsulated data is fetched with one call per frame. This call brings the first
          // frame, so the loop starts at 1, and -1 as the previous count lets its first round
          // through.
          st = MC_Get_Encapsulated_Value_To_Function(msgId, DicomTags::PixelData, &pb, DicomIO::getPixelData);
          // a frame that brings no samples ends the read: the image is incomplete
          for (int k = 1, before = -1;
               k < pb.frameCount && (st == MC_NORMAL_COMPLETION || st == MC_END_OF_FRAME) &&
               pb.received != before;
               ++k) {
            // Remembered before the call, so that the loop condition can tell whether the call
            // added any samples.
            before = pb.received;
            st = MC_Get_Next_Encapsulated_Value_To_Function(msgId, DicomTags::PixelData, &pb,
                                                            DicomIO::getPixelData);
          }
          // The end of the last frame is the normal way to finish, not a failure.
          if (st == MC_END_OF_FRAME)
            st = MC_NORMAL_COMPLETION;
        } else {
          // Native data needs a single call, during which the callback receives all frames.
          st = MC_Get_Value_To_Function(msgId, DicomTags::PixelData, &pb, DicomIO::getPixelData);
        }
        return st == MC_NORMAL_COMPLETION ? st : fail("Failed to get image pixel data.\nError: ", st);
      });
  if (read != MC_NORMAL_COMPLETION)
    return read;
  // A read can complete normally and still bring fewer samples than the dimensions promise; such
  // an image is refused instead of being stored half filled.
  if (pb.received < pb.expected) {
    lastError = "Failed to get image pixel data.\nError: Wrong image dimensions, or corrupt pixel data.";
    return MC_CANNOT_COMPLY;
  }
  // A second parse replaces what the first one stored.
  releasePixelFrames();
  // The pointer is moved out of the local buffer, so that the frames have one owner.
  pixel.frames = std::exchange(pb.frames, nullptr);
  pixel.frameSize = frameSize;

  if (std::strcmp(frame.PhotometricInterpretation, "PALETTE COLOR") == 0) {
    struct {
      unsigned long descriptorTag, dataTag;
      int32_t *descriptor;
      int32_t *count;
      unsigned short **data;
    } colours[] = {
        {DicomTags::RedPaletteColorLookupTableDescriptor, DicomTags::RedPaletteColorLookupTableData,
         pixel.redLutDescriptor, &pixel.redLutCount, &pixel.redLutData},
        {DicomTags::GreenPaletteColorLookupTableDescriptor, DicomTags::GreenPaletteColorLookupTableData,
         pixel.greenLutDescriptor, &pixel.greenLutCount, &pixel.greenLutData},
        {DicomTags::BluePaletteColorLookupTableDescriptor, DicomTags::BluePaletteColorLookupTableData,
         pixel.blueLutDescriptor, &pixel.blueLutCount, &pixel.blueLutData}};
    // All descriptors are read before any table data, because the third number decides how
    // getBytes interprets the bytes. A missing number becomes 0.
    for (auto &c : colours)
      for (int k = 0; k < 3; ++k)
        if ((k ? MC_Get_Next_Value_To_Int(msgId, c.descriptorTag, &c.descriptor[k])
               : MC_Get_Value_To_Int(msgId, c.descriptorTag, &c.descriptor[k])) != MC_NORMAL_COMPLETION)
          c.descriptor[k] = 0;
    for (auto &c : colours) {
      // The old table is released and its count cleared first, so a colour whose data cannot be
      // read ends up null with 0 entries.
      std::free(*c.data);
      *c.data = nullptr;
      *c.count = 0;
      lutReader.data = nullptr;
      lutReader.capacity = lutReader.count = 0;
      lutReader.bitsPerEntry = c.descriptor[2];
      if (MC_Get_Value_To_Function(msgId, c.dataTag, &lutReader, getBytes) == MC_NORMAL_COMPLETION) {
        *c.data = lutReader.data;
        *c.count = lutReader.count;
      } else {
        // A read that breaks off may leave a partly filled block, which nobody else owns.
        std::free(lutReader.data);
      }
      // The table now belongs to the pixel record. The reader must forget it, since getBytes frees
      // whatever it finds there when a new value starts.
      lutReader.data = nullptr;
      lutReader.capacity = lutReader.count = 0;
    }
  }
  return 1;
}

// The toolkit calls this once per piece of the value. The first piece starts a new block, each
// piece is appended, and the last one trims the block to its size. After a failure the block stays
// in the buffer for the caller to free.
MC_STATUS DicomParser::getBytes(int, unsigned long, void *userInfo, int dataSize, void *dataBuffer,
                                int isFirst, int isLast) {
  auto *b = static_cast<LUT_BUFFER *>(userInfo);
  if (!b)
    return MC_CANNOT_COMPLY;
  if (isFirst) {
    b->count = 0;
    b->capacity = 16192;
    std::free(b->data);
    b->data = static_cast<unsigned short *>(std::malloc(16192 * sizeof(unsigned short)));
    if (!b->data)
      return MC_CANNOT_COMPLY;
  }
  const bool wide = b->bitsPerEntry == 16;
  // Entries are stored as 16 bits in both cases. A piece of 512 bytes gives 256 entries when the
  // descriptor says 16 bits; otherwise each byte is widened, which gives 512.
  const int entries = wide ? dataSize / 2 : dataSize;
  if (!Grow(b->data, b->capacity, b->count + entries))
    return MC_CANNOT_COMPLY;
  if (wide) {
    std::memcpy(b->data + b->count, dataBuffer, size_t(entries) * 2);
  } else {
    const auto *bytes = static_cast<const unsigned char *>(dataBuffer);
    for (int k = 0; k < entries; ++k)
      b->data[b->count + k] = bytes[k];
  }
  b->count += entries;
  if (isLast)
    Shrink(b->data, b->capacity, b->count);
  return MC_NORMAL_COMPLETION;
}

// Collects pieces in the same way as getBytes, but keeps them as plain bytes. parsePrivate takes
// over the finished block or frees a partial one.
MC_STATUS DicomParser::getOtherBytes(int, unsigned long, void *userInfo, int dataSize, void *dataBuffer,
                                     int isFirst, int isLast) {
  auto *b = static_cast<BYTE_BUFFER *>(userInfo);
  if (!b)
    return MC_CANNOT_COMPLY;
  if (isFirst) {
    b->size = 0;
    b->capacity = 16192;
    std::free(b->data);
    b->data = static_cast<unsigned char *>(std::malloc(16192));
    if (!b->data)
      return MC_CANNOT_COMPLY;
  }
  if (!Grow(b->data, b->capacity, b->size + dataSize))
    return MC_CANNOT_COMPLY;
  std::memcpy(b->data + b->size, dataBuffer, size_t(dataSize));
  b->size += dataSize;
  if (isLast)
    Shrink(b->data, b->capacity, b->size);
  return MC_NORMAL_COMPLETION;
}

namespace {

// A private float of the product's blocks, with the text fallback for values
// the toolkit cannot deliver as a float.
bool PrivateFloat(int id, const char *code, unsigned short group, unsigned char element, float &out) {
  // The toolkit is told the type of the private element before it is read. On failure out is
  // unchanged, which allows calls for two blocks to be chained.
  MC_Set_pValue_Representation(id, code, group, element, FL);
  float v = 0;
  MC_STATUS st = MC_Get_pValue_To_Float(id, code, group, element, &v);
  if (st == MC_NORMAL_COMPLETION) {
    out = v;
    return true;
  }
  if (st != MC_NOT_REPRESENTABLE)
    return false;
  char text[16];
  double d = 0;
  if (MC_Get_pValue_To_String(id, code, group, element, sizeof text, text) != MC_NORMAL_COMPLETION ||
      !TryStrToFloat(text, d))
    return false;
  out = float(d);
  return true;
}

bool PrivateShort(int id, const char *code, unsigned char element, int16_t &out) {
  MC_Set_pValue_Representation(id, code, kGroup, element, SS);
  short v = 0;
  MC_STATUS st = MC_Get_pValue_To_ShortInt(id, code, kGroup, element, &v);
  if (st == MC_NORMAL_COMPLETION) {
    out = v;
    return true;
  }
  if (st != MC_NOT_REPRESENTABLE)
    return false;
  char text[16];
  int32_t i = 0;
  // The text goes through a 32-bit integer and is then narrowed to 16 bits, so it has to lie in
  // the range of a short.
  if (MC_Get_pValue_To_String(id, code, kGroup, element, sizeof text, text) != MC_NORMAL_COMPLETION ||
      !TryStrToInt(text, i))
    return false;
  out = int16_t(i);
  return true;
}

bool PrivateText(int id, const char *code, unsigned short group, unsigned char element, MC_VR vr, char *field,
                 int size) {
  // Size includes the terminator. After a failure the content of the field is not defined here, so
  // callers that keep the field write an empty text themselves.
  MC_Set_pValue_Representation(id, code, group, element, vr);
  return MC_Get_pValue_To_String(id, code, group, element, size, field) == MC_NORMAL_COMPLETION;
}

} // namespace

// Private values are optional, so the result is 1 whatever is found. Absence shows in the record
// as -1, 0, an empty text or a null block, depending on the field.
int DicomParser::parsePrivate() {
  // The second block is read only if the first has no usable value, and -1 is set only if both
  // fail.
  if (!PrivateFloat(msgId, kAlt, kGroup, 0x01, priv.PixScale) &&
      !PrivateFloat(msgId, kOurs, kGroup, 0x01, priv.PixScale))
    priv.PixScale = -1;
  if (!PrivateShort(msgId, kAlt, 0x02, priv.NumOfDecimalDigits) &&
      !PrivateShort(msgId, kOurs, 0x02, priv.NumOfDecimalDigits))
    priv.NumOfDecimalDigits = -1;
  if (!PrivateShort(msgId, kOurs, 0x03, priv.ActivePalette))
    priv.ActivePalette = 0;

  {
    char first[256];
    if (PrivateText(msgId, kOurs, kGroup, 0x04, CS, first, sizeof first)) {
      std::string all = first;
      char next[129];
      while (MC_Get_Next_pValue_To_String(msgId, kOurs, kGroup, 0x04, sizeof next, next) ==
             MC_NORMAL_COMPLETION)
        all += std::string("\\") + next;
      // The cut at 255 leaves the last of the 256 bytes for the terminator. Without a first value
      // the field is not touched.
      all = all.substr(0, 255);
      std::memcpy(priv.ImageType, all.c_str(), all.size() + 1);
    }
  }

  {
    // An array left by an earlier parse is used again. New memory is not initialised, so it may be
    // kept only if all 16 values arrive.
    if (!priv.CoRegMatrix)
      priv.CoRegMatrix = new float[16];
    float *m = priv.CoRegMatrix;
    int stored = 0;
    MC_Set_pValue_Representation(msgId, kCoReg, kGroup, 0x01, FL);
    MC_STATUS st = MC_Get_pValue_To_Float(msgId, kCoReg, kGroup, 0x01, &m[0]);
    if (st == MC_NORMAL_COMPLETION) {
      stored = 1;
      // stored is both the number of values read and the next index; testing it first keeps the
      // 17th value from being written.
      while (stored < 16 &&
             MC_Get_Next_pValue_To_Float(msgId, kCoReg, kGroup, 0x01, &m[stored]) == MC_NORMAL_COMPLETION)
        ++stored;
    } else if (st == MC_NOT_REPRESENTABLE) {
      char text[16];
      double d = 0;
      // The text route starts again at the first value, with stored still 0.
      st = MC_Get_pValue_To_String(msgId, kCoReg, kGroup, 0x01, sizeof text, text);
      while (stored < 16 && st == MC_NORMAL_COMPLETION && TryStrToFloat(text, d)) {
        m[stored++] = float(d);
        st = MC_Get_Next_pValue_To_String(msgId, kCoReg, kGroup, 0x01, sizeof text, text);
      }
    }
    // An incomplete matrix is dropped, so readers find either 16 values or null. The array comes
    // from new[], so it needs delete[], unlike the blocks from the C allocator.
    if (stored < 16) {
      delete[] priv.CoRegMatrix;
      priv.CoRegMatrix = nullptr;
    }
  }
  if (!PrivateText(msgId, kCoReg, kGroup, 0x02, UI, priv.CoRegRefSeries, 64))
    priv.CoRegRefSeries[0] = 0;
  if (!PrivateShort(msgId, kCoReg, 0x03, priv.IsRealigned))
    priv.IsRealigned = -1;
  if (!PrivateShort(msgId, kCoReg, 0x04, priv.CoRegVolSlices))
    priv.CoRegVolSlices = -1;

  if (!PrivateText(msgId, kAlt, kGroup, 0x10, ST, priv.Siemens_ParameterFileName, 256) &&
      !PrivateText(msgId, kOurs, kGroup, 0x10, ST, priv.Siemens_ParameterFileName, 256))
    priv.Siemens_ParameterFileName[0] = 0;
  // An empty name counts as missing here too, so a first block that holds an empty text still
  // leads to the Siemens element.
  if (priv.Siemens_ParameterFileName[0] == 0 &&
      !PrivateText(msgId, kSiemensAcqu, 0x0019, 0x10, SH, priv.Siemens_ParameterFileName, 256))
    priv.Siemens_ParameterFileName[0] = 0;

  const unsigned char ge[3] = {0xBB, 0xBC, 0xBD};
  for (int k = 0; k < 3; ++k) {
    char text[64];
    double d = 0;
    if (!PrivateText(msgId, kGeAcqu, 0x0019, ge[k], DS, text, sizeof text) || !TryStrToFloat(text, d)) {
      // The first component carries the mark for the whole direction. If the third cannot be read,
      // the first, already stored, is overwritten with -1, and the other two must then be ignored.
      priv.geDiffusionDirection[0] = -1;
      break;
    }
    priv.geDiffusionDirection[k] = float(d);
  }

  MC_Set_pValue_Representation(msgId, kGeParm, 0x0043, 0x39, IS);
  // the first read starts at the first value, whatever was read of it before
  int b = 0;
  // Collection goes on from the present count and stops at six, the size of the array, or at the
  // first value that cannot be read.
  for (bool first = true; priv.geBValueCount < 6; first = false) {
    MC_STATUS st = first ? MC_Get_pValue_To_Int(msgId, kGeParm, 0x0043, 0x39, &b)
                         : MC_Get_Next_pValue_To_Int(msgId, kGeParm, 0x0043, 0x39, &b);
    if (st != MC_NORMAL_COMPLETION)
      break;
    priv.geBValues[priv.geBValueCount++] = b;
  }

  for (unsigned char element : {0x10, 0x20}) {
    // References pick the destination, so one body serves both header blocks: 0x10 fills the image
    // header and 0x20 the series header.
    unsigned char *&block = element == 0x10 ? priv.csaImageHeader : priv.csaSeriesHeader;
    int32_t &length = element == 0x10 ? priv.csaImageHeaderLength : priv.csaSeriesHeaderLength;
    std::free(block);
    block = nullptr;
    length = 0;
    blockReader.data = nullptr;
    blockReader.capacity = blockReader.size = 0;
    MC_Set_pValue_Representation(msgId, kCsa, 0x0029, element, OB);
    if (MC_Get_pValue_To_Function(msgId, kCsa, 0x0029, element, &blockReader, getOtherBytes) ==
        MC_NORMAL_COMPLETION) {
      // Ownership passes to the record, which must release the block with free, as it was
      // allocated by getOtherBytes.
      block = blockReader.data;
      length = blockReader.size;
    } else {
      std::free(blockReader.data);
    }
    // Cleared so that the next round, or a later first piece, does not free a block that the
    // record now owns.
    blockReader.data = nullptr;
    blockReader.capacity = blockReader.size = 0;
  }
  return 1;
}
