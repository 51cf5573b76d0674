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
#include <new>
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

int64_t detail::SizeProduct(std::initializer_list<int64_t> sizes) {
  int64_t product = 1;
  for (int64_t n : sizes)
    if (n < 0 || __builtin_mul_overflow(product, n, &product))
      return INT64_MAX;
  return product;
}

bool detail::PixelsFit(int id, int rows, int columns, int samples, int frames, int bitsAllocated,
                       bool encapsulated) {
  if (rows < 1 || columns < 1 || samples < 1 || frames < 1)
    return false;
  if (SizeProduct({rows, columns, samples, frames, 2}) > kMaxDecodedPixelBytes)
    return false;
  if (encapsulated)
    return true;
  unsigned long present = 0;
  if (MC_Get_Value_Length(id, DicomTags::PixelData, 1, &present) != MC_NORMAL_COMPLETION)
    return true; // the read itself reports a value it cannot get
  return SizeProduct({rows, columns, samples, frames, bitsAllocated <= 8 ? 1 : 2}) <= int64_t(present);
}

namespace {

// A buffer of n samples, zeroed when asked. A large buffer is asked for
// without the throwing allocation, so that an allocator which refuses it
// (the fuzzing build's does above a limit) refuses it as a failed
// allocation; the read reports it as every other.
short *NewSamples(size_t n, bool zeroed) {
  short *p = zeroed ? new (std::nothrow) short[n]() : new (std::nothrow) short[n];
  if (!p)
    throw std::bad_alloc();
  return p;
}

struct Rescale {
  double intercept = 0, slope = 1;
  bool applies = false;
};

// One grey frame into its square: the padding around the image, then each
// image row in one pass, so every buffer is swept once in order.
template <class Convert>
void FillSquare(short *square, int dim, int rows, int columns, int rowOffset, int columnOffset, short padding,
                const unsigned short *src, Convert convert, int &lo, int &hi) {
  std::fill(square, square + size_t(rowOffset) * dim, padding);
  int low = 32767, high = -32768;
  for (int r = 0; r < rows; ++r) {
    short *row = square + size_t(r + rowOffset) * dim;
    std::fill(row, row + columnOffset, padding);
    const unsigned short *in = src + size_t(r) * columns;
    short *out = row + columnOffset;
    // the conversion and the row's extremes in two plain loops, which the
    // compiler turns into vector code
    for (int c = 0; c < columns; ++c)
      out[c] = convert(in[c]);
    short rowLow = 32767, rowHigh = -32768;
    for (int c = 0; c < columns; ++c) {
      rowLow = std::min(rowLow, out[c]);
      rowHigh = std::max(rowHigh, out[c]);
    }
    low = std::min<int>(low, rowLow);
    high = std::max<int>(high, rowHigh);
    std::fill(out + columns, row + dim, padding);
  }
  std::fill(square + size_t(rows + rowOffset) * dim, square + size_t(dim) * dim, padding);
  lo = low;
  hi = high;
}

// A rescaled sample as the image keeps it: the value in double, narrowed to
// single precision, clamped to the 16-bit range and rounded half up. In that
// range the floor is the truncation less one below a negative fraction, so
// no library call is made per sample. A value that is not a number (a
// rescale of "NaN") gives 0, as its conversion did on this processor.
inline short Rescaled(double v) {
  float cv = float(v);
  cv = cv < -32768.0f ? -32768.0f : cv;
  cv = cv > 32767.0f ? 32767.0f : cv;
  const double x = cv == cv ? double(cv) + 0.5 : 0.0;
  const int i = static_cast<int>(x);
  return static_cast<short>(i - (double(i) > x ? 1 : 0));
}

// A frame's own rescale from its per-frame functional group item; a value
// that cannot be read there keeps the one given.
void ItemRescale(DicomIO &io, int item, double &intercept, double &slope) {
  int transform = -1;
  if (io.ReadAttribute(item, DicomTags::PixelValueTransformationSequence, transform) &&
      io.ReadAttribute(transform, DicomTags::RescaleIntercept, intercept) &&
      io.ReadAttribute(transform, DicomTags::RescaleSlope, slope) && slope == 0)
    slope = 1;
}

// The rescale of every frame as ReadInterceptSlope gives it frame by frame,
// with the per-frame functional groups read once.
std::vector<Rescale> FrameRescales(DicomIO &io, int id, int frames) {
  double i = 0, s = 1;
  if (io.ReadAttribute(id, DicomTags::RescaleIntercept, i) &&
      io.ReadAttribute(id, DicomTags::RescaleSlope, s)) {
    if (s == 0)
      s = 1;
  } else {
    i = 0;
    s = 1;
  }
  std::vector<Rescale> all(size_t(frames), Rescale{i, s, i != 0 || s != 1});
  if (frames >= 2) {
    int *items = nullptr;
    const int n = io.ReadAttribute(id, DicomTags::PerFrameFunctionalGroupsSequence, &items);
    const std::unique_ptr<int[]> owned(items);
    if (n == frames)
      for (int f = 0; f < n; ++f) {
        Rescale &r = all[size_t(f)];
        ItemRescale(io, items[f], r.intercept, r.slope);
        r.applies = r.intercept != 0 || r.slope != 1;
      }
  }
  return all;
}

} // namespace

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
    if (n == frameCount && frameIndex >= 0 && frameIndex < n)
      ItemRescale(*this, items[frameIndex], i, s);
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

  // Sizes in 64 bits, checked against the data present (and the squares that
  // the frames go into against the ceiling) before anything is allocated.
  auto wrongDimensions = [this] {
    fLastError = "Failed to get image pixel data.\n";
    fLastError += "Error: Wrong image dimensions, or corrupt pixel data.";
    return 0;
  };
  const int64_t squareSide = std::max(rows, columns);
  if (!detail::PixelsFit(id, rows, columns, samples, frames, bits, coding == 1) ||
      detail::SizeProduct({squareSide, squareSide, samples == 3 ? 3 : 1, frames, 2}) > kMaxDecodedPixelBytes)
    return wrongDimensions();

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
      // a frame that brings no samples ends the read: the image is incomplete
      for (int i = 1, before = -1;
           i < frames && (st == MC_NORMAL_COMPLETION || st == MC_END_OF_FRAME) && pb.received != before;
           ++i) {
        if (progress)
          progress(frames / 2 + i / 2, frames, userData);
        before = pb.received;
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
    if (pb.received < pb.expected || !pb.frames)
      return wrongDimensions();
    int dim, rowOffset, columnOffset;
    Centring(rows, columns, dim, rowOffset, columnOffset);
    int planar = 0;
    if (samples == 3 && !ReadAttribute(id, DicomTags::PlanarConfiguration, planar)) {
      prefixError("Failed to read image pixel data.\n");
      return 0;
    }
    short padding = 0;
    if (samples != 3) {
      if (photometric == "MONOCHROME1")
        padding = 32767;
      else if (photometric != "MONOCHROME2") {
        fLastError = "Pixeldata are stored in an unsupported photometric interpretation.";
        return 0;
      }
    }
    // The rescale of every frame, read once: the per-frame functional groups
    // are walked one time, not once per frame.
    std::vector<Rescale> rescales;
    if (samples != 3 && !GeneralSettings::GetInstance()->SkipDicomPixRescale)
      rescales = FrameRescales(*this, id, frames);
    const bool unsignedWords = bits > 8 && representation == 0;
    std::vector<short> table; // the rescale of every stored value, for tableFor
    Rescale tableFor;
    bool tableMade = false;
    FrameList records;
    for (int f = 0; f < frames; ++f) {
      FRAMEDATA *rec = records.append();
      rec->dim = dim;
      const unsigned short *src = pb.frames[f];
      if (samples == 3) {
        // each plane belongs to the record as soon as it is made
        rec->pixels = NewSamples(size_t(dim) * dim, true);
        rec->green = NewSamples(size_t(dim) * dim, true);
        rec->blue = NewSamples(size_t(dim) * dim, true);
        short *planes[3] = {rec->pixels, rec->green, rec->blue};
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
      rec->pixels = NewSamples(size_t(dim) * dim, false);
      rec->samplesPerPixel = 1;
      const Rescale rs = rescales.empty() ? Rescale() : rescales[size_t(f)];
      auto fill = [&](auto convert) {
        FillSquare(rec->pixels, dim, rows, columns, rowOffset, columnOffset, padding, src, convert,
                   rec->minValue, rec->maxValue);
      };
      if (rs.applies) {
        // Bytes, a frame larger than the 65536 stored values, and frames that
        // share their rescale (as most multi-frame files do) are cheaper
        // through a table of every stored value, made once for the frames
        // that follow each other with the same rescale.
        const size_t values = bits <= 8 ? 256 : 65536;
        const bool shared = (tableMade && rs.slope == tableFor.slope && rs.intercept == tableFor.intercept) ||
                            (size_t(f) + 1 < rescales.size() && rescales[size_t(f) + 1].slope == rs.slope &&
                             rescales[size_t(f) + 1].intercept == rs.intercept);
        if (bits <= 8 || size_t(rows) * columns > values || shared) {
          if (!tableMade || rs.slope != tableFor.slope || rs.intercept != tableFor.intercept) {
            table.resize(values);
            for (size_t v = 0; v < values; ++v) {
              const double stored = unsignedWords || bits <= 8 ? double(v) : double(static_cast<short>(v));
              table[v] = Rescaled(stored * rs.slope + rs.intercept);
            }
            tableFor = rs;
            tableMade = true;
          }
          fill([&](unsigned short v) { return table[v]; });
        } else if (unsignedWords) {
          fill([&](unsigned short v) { return Rescaled(double(v) * rs.slope + rs.intercept); });
        } else {
          fill([&](unsigned short v) {
            return Rescaled(double(static_cast<short>(v)) * rs.slope + rs.intercept);
          });
        }
      } else if (unsignedWords || bits <= 8) {
        fill([](unsigned short v) { return static_cast<short>(std::min<unsigned short>(v, 32767)); });
      } else {
        fill([](unsigned short v) { return static_cast<short>(v); });
      }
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
