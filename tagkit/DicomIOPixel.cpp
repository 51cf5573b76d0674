// Pixel data: frames read into centred squares of 16-bit samples, frame
// records written back native or compressed, rescaling to fewer bits before
// lossy compression, copies into another transfer syntax and service UIDs.

#include "tagkit/DicomIO.h"

#include "parameters/GeneralSettings.h"
#include "platform/rtl/Exception.h"
#include "tagkit/DicomTags.h"
#include "tagkit/TagkitDetail.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace plat;

namespace detail = tagkit::detail;

namespace {

// Where the image starts in its square: a column offset for tall images, a
// row offset for wide ones.
void Centring(int rows, int columns, int &dim, int &rowOffset, int &columnOffset) {
  dim = std::max(rows, columns);
  rowOffset = columnOffset = 0;
  if (rows > columns)
    columnOffset = int((rows - columns) * 0.5);
  else if (rows < columns)
    rowOffset = int(std::floor((columns - rows) * 0.5));
}

int CountRecords(const FRAMEDATA *list) {
  int n = 0;
  for (; list; list = list->next)
    ++n;
  return n;
}

// A chain of frame records that frees them with their buffers when it goes,
// unless it was handed on with release().
class FrameList {
public:
  FrameList() = default;
  explicit FrameList(FRAMEDATA *head) : fHead(head), fLast(head) {
    while (fLast && fLast->next)
      fLast = fLast->next;
  }
  FrameList(const FrameList &) = delete;
  FrameList &operator=(const FrameList &) = delete;
  ~FrameList() { DicomIO::DeleteFrameData(fHead, true); }

  FRAMEDATA *head() const { return fHead; }
  // A new empty record at the end of the chain.
  FRAMEDATA *append() {
    auto *rec = new FRAMEDATA();
    (fLast ? fLast->next : fHead) = rec;
    return fLast = rec;
  }
  FRAMEDATA *release() {
    fLast = nullptr;
    return std::exchange(fHead, nullptr);
  }

private:
  FRAMEDATA *fHead = nullptr;
  FRAMEDATA *fLast = nullptr;
};

} // namespace

// ---- reading

bool DicomIO::ReadInterceptSlope(int id, double &intercept, double &slope, int &frameIndex, int &frameCount) {
  double i = 0, s = 1;
  if (ReadAttribute(id, DicomTags::RescaleIntercept, i) && ReadAttribute(id, DicomTags::RescaleSlope, s)) {
    if (s == 0)
      s = 1;
  } else {
    i = 0;
    s = 1;
  }
  if (frameCount >= 2) {
    int *items = nullptr;
    int n = ReadAttribute(id, DicomTags::PerFrameFunctionalGroupsSequence, &items);
    const std::unique_ptr<int[]> owned(items);
    if (n == frameCount && frameIndex >= 0 && frameIndex < n) {
      int transform = -1;
      if (ReadAttribute(items[frameIndex], DicomTags::PixelValueTransformationSequence, transform) &&
          ReadAttribute(transform, DicomTags::RescaleIntercept, i) &&
          ReadAttribute(transform, DicomTags::RescaleSlope, s) && s == 0)
        s = 1;
    }
  }
  intercept = i;
  slope = s;
  return intercept != 0 || slope != 1;
}

int DicomIO::ReadPixels(int id, FRAMEDATA **out, ProgressCallback progress, void *userData) {
  int rows = 0, columns = 0, bits = 0, frames = 1;
  if (!ReadAttribute(id, DicomTags::Rows, rows) || !ReadAttribute(id, DicomTags::Columns, columns) ||
      !ReadAttribute(id, DicomTags::BitsAllocated, bits)) {
    prefixError("Failed to get image pixel data.\n");
    return 0;
  }
  if (!ReadAttribute(id, DicomTags::NumberOfFrames, frames) || frames < 1)
    frames = 1;
  TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX;
  const signed char coding = CheckTransferSyntax(id, ts);
  if (coding == -1) {
    fLastError = "Failed to get image pixel date.\n";
    fLastError += "Error: Unsupported transfer syntax, unable to decompress image";
    return 0;
  }
  int samples = 1;
  if (!ReadAttribute(id, DicomTags::SamplesPerPixel, samples))
    samples = 1;
  std::string photometric;
  if (!ReadAttribute(id, DicomTags::PhotometricInterpretation, photometric)) {
    prefixError("Failed to get image pixel data.\n");
    return 0;
  }
  if (coding == 1 && (ts == JPEG_BASELINE || ts == JPEG_EXTENDED_2_4) &&
      (photometric == "YBR_FULL" || photometric == "YBR_FULL_422")) {
    WriteAttribute(id, DicomTags::PhotometricInterpretation, Variant("RGB"));
    photometric = "RGB";
  }
  // Unsigned stored values stay positive; signed ones keep their sign.
  int representation = 0;
  if (!ReadAttribute(id, DicomTags::PixelRepresentation, representation))
    representation = 0;

  // Frame k starts at sample k x Rows x Columns x Samples per Pixel.
  PIXEL_BUFFER pb;
  pb.frameSize = rows * columns * samples;
  pb.frameCount = frames;
  pb.received = 0;
  pb.expected = pb.frameSize * frames;
  pb.bitsAllocated = bits;
  pb.progress = coding == 1 ? nullptr : progress;
  pb.userData = coding == 1 ? nullptr : userData;
  return detail::CatchAll<plat::Exception>(fLastError, "Failed to load pixeldata.", -1, [&] {
    MC_STATUS st;
    if (coding == 1) {
      if (progress)
        progress(frames / 2 + 1, frames, userData);
      st = MC_Get_Encapsulated_Value_To_Function(id, DicomTags::PixelData, &pb, getPixelData);
      for (int i = 1; i < frames && (st == MC_NORMAL_COMPLETION || st == MC_END_OF_FRAME); ++i) {
        if (progress)
          progress(frames / 2 + i / 2, frames, userData);
        st = MC_Get_Next_Encapsulated_Value_To_Function(id, DicomTags::PixelData, &pb, getPixelData);
      }
      if (st == MC_END_OF_FRAME)
        st = MC_NORMAL_COMPLETION;
      if (progress)
        progress(frames, frames, userData);
    } else {
      st = MC_Get_Value_To_Function(id, DicomTags::PixelData, &pb, getPixelData);
    }
    if (st != MC_NORMAL_COMPLETION) {
      failStatus("Failed to get image pixel data.\nError: ", st);
      return 0;
    }
    if (pb.received < rows * columns * frames * samples || !pb.frames) {
      fLastError = "Failed to get image pixel data.\n";
      fLastError += "Error: Wrong image dimensions, or corrupt pixel data.";
      return 0;
    }
    int dim, rowOffset, columnOffset;
    Centring(rows, columns, dim, rowOffset, columnOffset);
    const bool skipRescale = GeneralSettings::GetInstance()->SkipDicomPixRescale;
    const bool unsignedWords = bits > 8 && representation == 0;
    FrameList records;
    for (int f = 0; f < frames; ++f) {
      FRAMEDATA *rec = records.append();
      rec->dim = dim;
      const unsigned short *src = pb.frames[f];
      auto value = [&](int k) -> double {
        return unsignedWords || bits <= 8 ? double(src[k]) : double(static_cast<short>(src[k]));
      };
      if (samples == 3) {
        int planar = 0;
        if (!ReadAttribute(id, DicomTags::PlanarConfiguration, planar)) {
          prefixError("Failed to read image pixel data.\n");
          return 0;
        }
        short *planes[3];
        for (auto &p : planes) {
          p = new short[size_t(dim) * dim]();
        }
        rec->pixels = planes[0];
        rec->green = planes[1];
        rec->blue = planes[2];
        rec->samplesPerPixel = 3;
        const int n = rows * columns;
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < columns; ++c) {
            const int pix = r * columns + c;
            const size_t to = size_t(r + rowOffset) * dim + size_t(c + columnOffset);
            for (int s = 0; s < 3; ++s)
              planes[s][to] = static_cast<short>(src[planar == 0 ? 3 * pix + s : s * n + pix]);
          }
        continue;
      }
      short padding;
      if (photometric == "MONOCHROME2")
        padding = 0;
      else if (photometric == "MONOCHROME1")
        padding = 32767;
      else {
        fLastError = "Pixeldata are stored in an unsupported photometric interpretation.";
        return 0;
      }
      double intercept = 0, slope = 1;
      int index = f, count = frames;
      const bool rescale = !skipRescale && ReadInterceptSlope(id, intercept, slope, index, count);
      rec->pixels = new short[size_t(dim) * dim];
      std::fill(rec->pixels, rec->pixels + size_t(dim) * dim, padding);
      rec->samplesPerPixel = 1;
      int lo = 32767, hi = -32768;
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
          double v = value(r * columns + c);
          if (rescale)
            v = v * slope + intercept;
          // clamped to the range the 16-bit image holds
          float cv = std::clamp(float(v), -32768.0f, 32767.0f);
          const short s = static_cast<short>(rescale ? std::floor(double(cv) + 0.5) : double(cv));
          rec->pixels[size_t(r + rowOffset) * dim + size_t(c + columnOffset)] = s;
          lo = std::min<int>(lo, s);
          hi = std::max<int>(hi, s);
        }
      rec->minValue = lo;
      rec->maxValue = hi;
    }
    *out = records.release();
    return frames;
  });
}

int DicomIO::ReadPixels(const std::string &fileName, FRAMEDATA **out, ProgressCallback progress,
                        void *userData) {
  const detail::ObjectHandle file = detail::FileHandle(OpenFile(fileName, nullptr, nullptr));
  if (file.get() < 0)
    return 0;
  return ReadPixels(file.get(), out, progress, userData);
}

void DicomIO::DeleteFrameData(FRAMEDATA *list, bool withBuffers) {
  while (list) {
    FRAMEDATA *next = list->next;
    if (withBuffers) {
      delete[] list->pixels;
      delete[] list->green;
      delete[] list->blue;
    }
    delete list;
    list = next;
  }
}

// ---- writing

bool DicomIO::WritePixels(int id, FRAMEDATA *list, bool crop) {
  if (!list) {
    fLastError = "Failed to write image pixel data.\nError: Missing pixel data.";
    return false;
  }
  TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX;
  switch (CheckTransferSyntax(id, ts)) {
  case 1:
    return WriteEncodedPixels(id, list, ts, crop);
  case 0:
    return WriteStandardPixels(id, list, crop);
  default:
    fLastError = "Failed to write image pixel data.\n";
    fLastError += "Error: Unsupported transfer syntax, unable to compress image";
    return false;
  }
}

// The image layout both writers start from; false (with the reason) when the
// message or the records cannot give one frame per declared frame.
bool DicomIO::writeLayout(int id, FRAMEDATA *list, bool crop, WriteLayout &l) {
  if (!ReadAttribute(id, DicomTags::Rows, l.rows) || !ReadAttribute(id, DicomTags::Columns, l.columns) ||
      !ReadAttribute(id, DicomTags::BitsAllocated, l.bits)) {
    prefixError("Failed to write image pixel data.\n");
    return false;
  }
  if (!ReadAttribute(id, DicomTags::NumberOfFrames, l.frames) || l.frames < 1)
    l.frames = 1;
  const bool colour = list->samplesPerPixel == 3;
  bool complete = CountRecords(list) >= l.frames;
  for (FRAMEDATA *r = list; r && complete; r = r->next)
    complete =
        r->pixels && (!colour || (r->green && r->blue)) && (!crop || r->dim >= std::max(l.rows, l.columns));
  if (!complete) {
    fLastError = "Failed to write image pixel data.\nError: Missing pixel data.";
    return false;
  }
  int dim;
  Centring(l.rows, l.columns, dim, l.rowOffset, l.columnOffset);
  l.crop = crop;
  return true;
}

namespace {
// Index of window pixel (r, c) in a record.
inline size_t At(const DicomIO::WriteLayout &l, const FRAMEDATA *rec, int r, int c) {
  return l.crop ? size_t(r + l.rowOffset) * size_t(rec->dim) + size_t(c + l.columnOffset)
                : size_t(r) * size_t(l.columns) + size_t(c);
}
} // namespace

bool DicomIO::writeColourLayout(int id, int bits) {
  if (!WriteAttribute(id, DicomTags::PlanarConfiguration, Variant(0)) ||
      !WriteAttribute(id, DicomTags::SamplesPerPixel, Variant(3)) ||
      !WriteAttribute(id, DicomTags::PhotometricInterpretation, Variant("RGB")))
    return false;
  if (bits != 8 && !writeBitLayout(id, 8))
    return false;
  return DeleteAttribute(id, DicomTags::RescaleIntercept) && DeleteAttribute(id, DicomTags::RescaleSlope);
}

bool DicomIO::writeGreyLayout(int id) {
  return WriteAttribute(id, DicomTags::RescaleIntercept, Variant(0)) &&
         WriteAttribute(id, DicomTags::RescaleSlope, Variant(1)) &&
         WriteAttribute(id, DicomTags::RescaleType, Variant("US")) &&
         WriteAttribute(id, DicomTags::SamplesPerPixel, Variant(1)) &&
         DeleteAttribute(id, DicomTags::PlanarConfiguration);
}

bool DicomIO::writeBitLayout(int id, int bits) {
  const int allocated = bits == 8 ? 8 : 16;
  return WriteAttribute(id, DicomTags::BitsAllocated, Variant(allocated)) &&
         WriteAttribute(id, DicomTags::BitsStored, Variant(bits)) &&
         WriteAttribute(id, DicomTags::HighBit, Variant(bits - 1));
}

bool DicomIO::WriteStandardPixels(int id, FRAMEDATA *list, bool crop) {
  WriteLayout l;
  if (!writeLayout(id, list, crop, l))
    return false;
  const bool colour = list->samplesPerPixel == 3;
  std::vector<unsigned char> bytes;
  std::vector<short> words;
  const size_t n = size_t(l.rows) * size_t(l.columns) * size_t(l.frames);
  if (colour) {
    if (!writeColourLayout(id, l.bits))
      return false;
    bytes.reserve(n * 3 + 1);
    const FRAMEDATA *rec = list;
    for (int f = 0; f < l.frames; ++f, rec = rec->next)
      for (int r = 0; r < l.rows; ++r)
        for (int c = 0; c < l.columns; ++c) {
          const size_t k = At(l, rec, r, c);
          bytes.push_back(static_cast<unsigned char>(rec->pixels[k] & 0xFF));
          bytes.push_back(static_cast<unsigned char>(rec->green[k] & 0xFF));
          bytes.push_back(static_cast<unsigned char>(rec->blue[k] & 0xFF));
        }
  } else {
    if (!writeGreyLayout(id))
      return false;
    const bool narrow = l.bits == 8;
    if (!writeBitLayout(id, narrow ? 8 : 16))
      return false;
    const FRAMEDATA *rec = list;
    for (int f = 0; f < l.frames; ++f, rec = rec->next)
      for (int r = 0; r < l.rows; ++r)
        for (int c = 0; c < l.columns; ++c) {
          const short v = rec->pixels[At(l, rec, r, c)];
          if (narrow)
            bytes.push_back(static_cast<unsigned char>(v & 0xFF));
          else
            words.push_back(v);
        }
  }
  if (!words.empty() || bytes.empty()) {
    PixelSource src;
    src.data = words.data();
    src.count = int32_t(words.size());
    src.bitsAllocated = 16;
    MC_STATUS st = MC_Set_Value_From_Function(id, DicomTags::PixelData, &src, setPixelData);
    if (st != MC_NORMAL_COMPLETION) {
      failStatus("Failed to write image pixel data.\nError:\n", st);
      return false;
    }
    return true;
  }
  if (bytes.size() & 1)
    bytes.push_back(0);
  PixelSource src;
  src.data = bytes.data();
  src.count = int32_t(bytes.size());
  src.bitsAllocated = 8;
  MC_STATUS st = MC_Set_Value_From_Function(id, DicomTags::PixelData, &src, setPixelData);
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Failed to write image pixel data.\nError:\n", st);
    return false;
  }
  return true;
}

bool DicomIO::WriteEncodedPixels(int id, FRAMEDATA *list, TRANSFER_SYNTAX code, bool crop) {
  return detail::CatchAll<plat::Exception>(fLastError, "Failed to load pixeldata.", false, [&] {
    WriteLayout l;
    if (!writeLayout(id, list, crop, l))
      return false;
    const bool colour = list->samplesPerPixel == 3;
    const bool lossy = code == JPEG_BASELINE || code == JPEG_EXTENDED_2_4;
    bool narrow = true;
    if (colour) {
      if (!writeColourLayout(id, l.bits))
        return false;
    } else {
      if (!writeGreyLayout(id))
        return false;
      if (lossy && l.bits > 8) {
        fLastError = "Failed to write image pixel data.\nError:\n";
        fLastError += "Only 8 bit images can be JPEG lossy compressed.";
        return false;
      }
      narrow = l.bits == 8;
      if (!narrow && !writeBitLayout(id, 16))
        return false;
    }
    const FRAMEDATA *rec = list;
    for (int f = 0; f < l.frames; ++f, rec = rec->next) {
      std::vector<unsigned char> bytes;
      std::vector<short> words;
      PixelSource src;
      if (colour) {
        // The row count stays the image's own; an odd frame is never made a row longer.
        for (int r = 0; r < l.rows; ++r)
          for (int c = 0; c < l.columns; ++c) {
            const size_t k = At(l, rec, r, c);
            bytes.push_back(static_cast<unsigned char>(rec->pixels[k] & 0xFF));
            bytes.push_back(static_cast<unsigned char>(rec->green[k] & 0xFF));
            bytes.push_back(static_cast<unsigned char>(rec->blue[k] & 0xFF));
          }
      } else if (narrow) {
        for (int r = 0; r < l.rows; ++r)
          for (int c = 0; c < l.columns; ++c)
            bytes.push_back(static_cast<unsigned char>(rec->pixels[At(l, rec, r, c)] & 0xFF));
      }
      if (colour || narrow) {
        // the RLE codec encodes the frame as it is; the others take a pad byte
        if ((bytes.size() & 1) && code != RLE)
          bytes.push_back(0x30);
        src.data = bytes.data();
        src.count = int32_t(bytes.size());
        src.bitsAllocated = 8;
      } else if (l.frames == 1 && (!crop || l.rows == l.columns)) {
        src.data = rec->pixels; // handed over as it lies in the record
        src.count = l.rows * l.columns;
        src.bitsAllocated = 16;
      } else {
        for (int r = 0; r < l.rows; ++r)
          for (int c = 0; c < l.columns; ++c)
            words.push_back(rec->pixels[At(l, rec, r, c)]);
        src.data = words.data();
        src.count = int32_t(words.size());
        src.bitsAllocated = 16;
      }
      MC_STATUS st =
          f == 0 ? MC_Set_Encapsulated_Value_From_Function(id, DicomTags::PixelData, &src, setPixelData)
                 : MC_Set_Next_Encapsulated_Value_From_Function(id, DicomTags::PixelData, &src, setPixelData);
      if (st != MC_NORMAL_COMPLETION) {
        failStatus("Failed to write image pixel data.\nError:\n", st);
        return false;
      }
    }
    MC_STATUS st = MC_Close_Encapsulated_Value(id, DicomTags::PixelData);
    if (st != MC_NORMAL_COMPLETION) {
      failStatus("Failed to write image pixel data.\nError:\n", st);
      return false;
    }
    if (lossy) {
      char model[65] = {0};
      if (colour &&
          MC_Get_String_Config_Value(MC_CONFIG_JPEG_COLOR_MODEL, 64, model) == MC_NORMAL_COMPLETION &&
          model[0])
        WriteAttribute(id, DicomTags::PhotometricInterpretation, Variant(std::string(model)));
      WriteAttribute(id, DicomTags::LossyImageCompression, Variant("01"));
      WriteAttribute(id, DicomTags::LossyImageCompressionMethod, Variant("ISO_10918_1"));
    }
    return true;
  });
}

// ---- rescaling

bool DicomIO::RescalePixels(int id, int bits) {
  int stored = 0;
  if (!ReadAttribute(id, DicomTags::BitsStored, stored))
    stored = 0;
  if (stored <= bits)
    return true;
  FRAMEDATA *read = nullptr;
  if (ReadPixels(id, &read, nullptr, nullptr) <= 0) {
    prefixError("Rescaling failed.\n");
    return false;
  }
  const FrameList records(read);
  FRAMEDATA *list = records.head();
  if (!((stored == 12 && bits == 8) || (stored == 16 && (bits == 8 || bits == 12)))) {
    fLastError = "Invalid size of pixel data. Rescaling failed.\n";
    return false;
  }
  const int limit = bits == 8 ? 255 : 4095;
  // every frame counts, and every frame is rescaled
  int hi = list->maxValue, lo = list->minValue;
  for (FRAMEDATA *r = list; r; r = r->next) {
    hi = std::max(hi, r->maxValue);
    lo = std::min(lo, r->minValue);
  }
  if (hi > limit) {
    const double divisor = double(hi) / limit;
    for (FRAMEDATA *r = list; r; r = r->next)
      for (short *p : {r->pixels, r->green, r->blue})
        if (p)
          for (size_t k = 0; k < size_t(r->dim) * size_t(r->dim); ++k)
            p[k] = static_cast<short>(std::trunc(p[k] / divisor));
    int width = 0, center = 0;
    if (!ReadAttribute(id, DicomTags::WindowWidth, width))
      width = 0;
    if (!ReadAttribute(id, DicomTags::WindowCenter, center))
      center = 0;
    width = int(std::trunc(width / divisor));
    center = int(std::trunc(center / divisor));
    const int newLo = int(std::trunc(lo / divisor)), newHi = int(std::trunc(hi / divisor));
    if (width == center) {
      width = newHi - newLo;
      center = newLo + width / 2;
    }
    WriteAttribute(id, DicomTags::WindowWidth, Variant(width));
    WriteAttribute(id, DicomTags::WindowCenter, Variant(center));
    WriteAttribute(id, DicomTags::SmallestImagePixelValue, Variant(newLo));
    WriteAttribute(id, DicomTags::LargestImagePixelValue, Variant(newHi));
  }
  writeBitLayout(id, bits);
  if (!WritePixels(id, list, true)) {
    prefixError("Rescaling failed.\n");
    return false;
  }
  return true;
}

// ---- copies

int DicomIO::CopyMessage(int id, int target) {
  TRANSFER_SYNTAX source = IMPLICIT_LITTLE_ENDIAN;
  if (MC_Get_Message_Transfer_Syntax(id, &source) != MC_NORMAL_COMPLETION)
    source = IMPLICIT_LITTLE_ENDIAN;
  const TRANSFER_SYNTAX to = target < 0 ? source : TRANSFER_SYNTAX(target);
  MC_CodecCallback compressor = nullptr, decompressor = nullptr;
  int rescaleBits = 0;
  switch (to) {
  case IMPLICIT_LITTLE_ENDIAN:
  case EXPLICIT_LITTLE_ENDIAN:
  case EXPLICIT_BIG_ENDIAN:
  case IMPLICIT_BIG_ENDIAN:
    break;
  case RLE:
    compressor = MC_RLE_Compressor;
    decompressor = MC_RLE_Decompressor;
    break;
  case JPEG_BASELINE:
  case JPEG_EXTENDED_2_4:
  case JPEG_LOSSLESS_HIER_14:
    compressor = MC_Standard_Compressor;
    decompressor = MC_Standard_Decompressor;
    rescaleBits = to == JPEG_BASELINE ? 8 : to == JPEG_EXTENDED_2_4 ? 12 : 0;
    break;
  default:
    fLastError += "Unsupported transfer syntax";
    return -1;
  }
  std::string photometric;
  const bool toRgb = to != source && (source == JPEG_BASELINE || source == JPEG_EXTENDED_2_4) &&
                     ReadAttribute(id, DicomTags::PhotometricInterpretation, photometric) &&
                     (photometric == "YBR_FULL" || photometric == "YBR_FULL_422");
  // The changes a copy needs are made on a working copy; the source stays as it is.
  int from = id;
  detail::ObjectHandle working;
  if (toRgb || rescaleBits) {
    MC_STATUS st = MC_Duplicate_Message(id, &from, source, nullptr, nullptr);
    if (st != MC_NORMAL_COMPLETION) {
      failStatus("Failed to copy Message.\nError: ", st);
      return -1;
    }
    working = detail::MessageHandle(from);
    if (toRgb)
      WriteAttribute(from, DicomTags::PhotometricInterpretation, Variant("RGB"));
    if (rescaleBits)
      RescalePixels(from, rescaleBits);
  }
  int copy = -1;
  MC_STATUS st = MC_Duplicate_Message(from, &copy, to, compressor, decompressor);
  working.reset();
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Failed to copy Message.\nError: ", st);
    return -1;
  }
  if (to == JPEG_BASELINE || to == JPEG_EXTENDED_2_4) {
    WriteAttribute(copy, DicomTags::LossyImageCompression, Variant("01"));
    WriteAttribute(copy, DicomTags::LossyImageCompressionMethod, Variant("ISO_10918_1"));
  }
  return copy;
}

bool DicomIO::CopyFile(int id, const std::string &newName) {
  auto failed = [this] {
    prefixError("Failed to copy file object.\n");
    return false;
  };
  if (!FileToMessage(id))
    return failed();
  // the copy is written under its new name and closed: nothing of it stays open
  const detail::ObjectHandle written(CopyMessage(id, -1), detail::FreeAnyObject);
  int copy = written.get();
  if (copy < 0)
    return failed();
  if (!MessageToFile(copy, newName, "") || !WriteFile(copy, ""))
    return failed();
  return true;
}

// ---- encapsulated PDF

void (*DicomIO::ShowMessage)(const std::string &text) = nullptr;

bool DicomIO::WritePDF(int id, std::istream &stream, const std::string &title) {
  auto report = [this](const char *what) {
    if (ShowMessage)
      ShowMessage(what + fLastError);
    return false;
  };
  const std::string uid = GetDicomUID("STANDARD_ENCAPSULATED_PDF");
  WriteAttribute(id, DicomTags::SOPClassUID, Variant(uid));
  WriteAttribute(id, DicomTags::MediaStorageSOPClassUID, Variant(uid));
  if (!WriteAttribute(id, DicomTags::DocumentTitle, Variant(title)))
    return report("Failed to add report title: ");
  stream.clear();
  stream.seekg(0);
  std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (bytes.size() & 1)
    bytes.push_back('\0');
  if (!WriteAttribute(id, DicomTags::EncapsulatedDocument, bytes.data(), int(bytes.size())))
    return report("Failed to add PDF-stream: ");
  if (!WriteAttribute(id, DicomTags::MIMETypeOfEncapsulatedDocument, Variant("application/pdf")))
    return report("Failed to add MIME type: ");
  return true;
}

std::string DicomIO::GetDicomUID(const std::string &serviceName) {
  char uid[65] = {0};
  if (MC_Get_UID_From_MergeCOM_Service(serviceName.c_str(), uid, 64) != MC_NORMAL_COMPLETION)
    uid[0] = 0;
  return uid;
}
