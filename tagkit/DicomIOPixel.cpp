// Pixel data: frames read into centred squares of 16-bit samples, frame
// records written back native or compressed, rescaling to fewer bits before
// lossy compression, copies into another transfer syntax and service UIDs.

#include "tagkit/DicomIO.h"

#include "parameters/GeneralSettings.h"
#include "platform/rtl/Exception.h"
#include "tagkit/DicomTags.h"
#include "tagkit/PixelRows.h"
#include "tagkit/TagkitDetail.h"
#include "tagkit/ValueSteps.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
using tagkit::detail::Rescaled;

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

// The grey frames of a read: each frame's conversion is chosen when the
// frame begins, and each image row goes straight into the frame's square
// with the padding beside it, so every square is written once, in order.
class GreyFrames {
public:
  GreyFrames(int rows, int columns, int rowOffset, int columnOffset, short padding, int bits,
             bool unsignedWords, std::vector<Rescale> rescales)
      : fRows(rows), fColumns(columns), fDim(std::max(rows, columns)), fRowOffset(rowOffset),
        fColumnOffset(columnOffset), fPadding(padding), fBits(bits), fUnsignedWords(unsignedWords),
        fRescales(std::move(rescales)) {}

  // Frame f's square in rec, with the padding rows above and below the image.
  void Begin(FRAMEDATA *rec, int f) {
    rec->dim = fDim;
    rec->samplesPerPixel = 1;
    rec->pixels = NewSamples(size_t(fDim) * fDim, false);
    rec->minValue = 32767;
    rec->maxValue = -32768;
    std::fill(rec->pixels, rec->pixels + size_t(fRowOffset) * fDim, fPadding);
    std::fill(rec->pixels + size_t(fRows + fRowOffset) * fDim, rec->pixels + size_t(fDim) * fDim, fPadding);
    fRec = rec;
    choose(f);
  }

  // Image row r of the frame begun last, from its stored values (bytes widened).
  void Row(int r, const unsigned short *in) {
    short *row = fRec->pixels + size_t(r + fRowOffset) * fDim;
    std::fill(row, row + fColumnOffset, fPadding);
    short *out = row + fColumnOffset;
    short low = 32767, high = -32768;
    switch (fKind) {
    case Kind::Rows:
      fRowRescale(in, out, fColumns, low, high);
      break;
    case Kind::Table:
      extremes(convert(in, out, [this](unsigned short v) { return fTable[v]; }), low, high);
      break;
    case Kind::Unsigned:
      extremes(convert(in, out,
                       [this](unsigned short v) {
                         return Rescaled(double(v) * fRescale.slope + fRescale.intercept);
                       }),
               low, high);
      break;
    case Kind::Signed:
      extremes(convert(in, out,
                       [this](unsigned short v) {
                         return Rescaled(double(static_cast<short>(v)) * fRescale.slope + fRescale.intercept);
                       }),
               low, high);
      break;
    case Kind::Clamped:
      extremes(
          convert(in, out,
                  [](unsigned short v) { return static_cast<short>(std::min<unsigned short>(v, 32767)); }),
          low, high);
      break;
    case Kind::Plain:
      extremes(convert(in, out, [](unsigned short v) { return static_cast<short>(v); }), low, high);
      break;
    }
    fRec->minValue = std::min<int>(fRec->minValue, low);
    fRec->maxValue = std::max<int>(fRec->maxValue, high);
    std::fill(out + fColumns, row + fDim, fPadding);
  }

private:
  enum class Kind { Rows, Table, Unsigned, Signed, Clamped, Plain };

  // The conversion of one row in a plain loop, which the compiler turns into
  // vector code where it can.
  template <class Convert> short *convert(const unsigned short *in, short *out, Convert c) {
    for (int k = 0; k < fColumns; ++k)
      out[k] = c(in[k]);
    return out;
  }
  void extremes(const short *out, short &low, short &high) const {
    for (int k = 0; k < fColumns; ++k) {
      low = std::min(low, out[k]);
      high = std::max(high, out[k]);
    }
  }

  void choose(int f) {
    const Rescale rs = fRescales.empty() ? Rescale() : fRescales[size_t(f)];
    fRescale = rs;
    if (!rs.applies) {
      fKind = fUnsignedWords || fBits <= 8 ? Kind::Clamped : Kind::Plain;
      return;
    }
    // Whole-number steps (slope and intercept multiples of one power of two)
    // take integer rows, the cheapest of all.
    if (fBits > 8) {
      fRowRescale = detail::RowRescale(rs.slope, rs.intercept, !fUnsignedWords);
      if (fRowRescale.ByIntegers()) {
        fKind = Kind::Rows;
        return;
      }
    }
    // Bytes, a frame larger than the 65536 stored values, and frames that
    // share their rescale (as most multi-frame files do) are cheaper through
    // a table of every stored value, made once for the frames that follow
    // each other with the same rescale; a frame of its own takes the vector
    // rows where they serve.
    const size_t values = fBits <= 8 ? 256 : 65536;
    const bool shared = (fTableMade && rs.slope == fTableFor.slope && rs.intercept == fTableFor.intercept) ||
                        (size_t(f) + 1 < fRescales.size() && fRescales[size_t(f) + 1].slope == rs.slope &&
                         fRescales[size_t(f) + 1].intercept == rs.intercept);
    if (fBits <= 8 || size_t(fRows) * fColumns > values || shared) {
      if (!fTableMade || rs.slope != fTableFor.slope || rs.intercept != fTableFor.intercept) {
        fTable.resize(values);
        for (size_t v = 0; v < values; ++v) {
          const double stored = fUnsignedWords || fBits <= 8 ? double(v) : double(static_cast<short>(v));
          fTable[v] = Rescaled(stored * rs.slope + rs.intercept);
        }
        fTableFor = rs;
        fTableMade = true;
      }
      fKind = Kind::Table;
    } else if (fRowRescale.Serves()) {
      fKind = Kind::Rows;
    } else {
      fKind = fUnsignedWords ? Kind::Unsigned : Kind::Signed;
    }
  }

  const int fRows, fColumns, fDim, fRowOffset, fColumnOffset;
  const short fPadding;
  const int fBits;
  const bool fUnsignedWords;
  const std::vector<Rescale> fRescales; // empty: none applies
  FRAMEDATA *fRec = nullptr;
  Kind fKind = Kind::Plain;
  Rescale fRescale;
  detail::RowRescale fRowRescale;
  std::vector<short> fTable; // the rescale of every stored value, for fTableFor
  Rescale fTableFor;
  bool fTableMade = false;
};

// The samples of the pixel data as the toolkit hands them out, piece by
// piece, each image row converted as soon as it is complete: a row that two
// pieces share is gathered first. The pieces are counted as the frame
// collector counts them (the same progress, the same checks of the frame
// count, the pad at the end of an odd encapsulated frame dropped).
class GreyPieces {
public:
  GreyPieces(GreyFrames &grey, FrameList &records, int rows, int columns, int frameCount, int bits,
             ProgressCallback progress, void *userData)
      : fGrey(grey), fRecords(records), fColumns(columns), fFrameSize(int64_t(rows) * columns),
        fFrameCount(frameCount), fBytes(bits <= 8), fProgress(progress), fUserData(userData),
        fCarry(size_t(columns)) {}

  static MC_STATUS Take(int, unsigned long, void *userInfo, int dataSize, void *dataBuffer, int isFirst,
                        int) {
    return static_cast<GreyPieces *>(userInfo)->take(dataSize, static_cast<const unsigned char *>(dataBuffer),
                                                     isFirst != 0);
  }

  int received = 0;     // samples taken so far
  bool started = false; // a first piece came, and nothing was refused since

private:
  MC_STATUS take(int dataSize, const unsigned char *src, bool isFirst) {
    if (isFirst && received == 0)
      started = true;
    else if (isFirst && received % fFrameSize == 1)
      received -= 1; // the pad of an odd frame came with it: the next frame starts at its exact place
    if (!started)
      return MC_CANNOT_COMPLY;
    const int n = std::max(0, fBytes ? dataSize : dataSize / 2);
    const int64_t total = fFrameSize * fFrameCount;
    if (fProgress)
      fProgress(int(fFrameCount / 2 + (int64_t(received) + n + 1) / (fFrameSize * 2)), fFrameCount,
                fUserData);
    int64_t keep = n;
    if (int64_t(received) + n > total) {
      // the pad byte or sample that ends an odd-length value is dropped
      if (int64_t(received) + n - total > 1) {
        started = false;
        return MC_CANNOT_COMPLY;
      }
      keep = total - received;
    }
    const int width = fBytes ? 1 : 2;
    for (int64_t done = 0; done < keep;) {
      const int64_t p = received + done;
      const int f = int(p / fFrameSize);
      const int64_t at = p % fFrameSize;
      const int64_t run = std::min(keep - done, fFrameSize - at);
      if (f >= fBegun) {
        fGrey.Begin(fRecords.append(), f);
        fBegun = f + 1;
      }
      feed(at, src + done * width, run);
      done += run;
    }
    received += int(keep);
    RunFeedback::ProcessPendingEvents(PendingEvents::All);
    return MC_NORMAL_COMPLETION;
  }

  // n samples of the frame begun last, from its sample at on.
  void feed(int64_t at, const unsigned char *src, int64_t n) {
    int r = int(at / fColumns);
    const int c = int(at % fColumns);
    const size_t width = fBytes ? 1 : 2;
    if (c > 0) {
      const int64_t m = std::min<int64_t>(n, fColumns - c);
      gather(c, src, m);
      src += m * width;
      n -= m;
      if (c + m < fColumns)
        return;
      fGrey.Row(r++, fCarry.data());
    }
    for (; n >= fColumns; n -= fColumns, src += fColumns * width) {
      if (fBytes || reinterpret_cast<uintptr_t>(src) % alignof(unsigned short) != 0) {
        gather(0, src, fColumns);
        fGrey.Row(r++, fCarry.data());
      } else {
        fGrey.Row(r++, reinterpret_cast<const unsigned short *>(src));
      }
    }
    if (n > 0)
      gather(0, src, n);
  }

  // Samples into the row being gathered from its column c on, bytes widened.
  void gather(int c, const unsigned char *src, int64_t n) {
    if (fBytes)
      std::copy(src, src + n, fCarry.begin() + c);
    else
      std::memcpy(fCarry.data() + c, src, size_t(n) * 2);
  }

  GreyFrames &fGrey;
  FrameList &fRecords;
  const int fColumns;
  const int64_t fFrameSize;
  const int fFrameCount;
  const bool fBytes;
  const ProgressCallback fProgress;
  void *const fUserData;
  std::vector<unsigned short> fCarry;
  int fBegun = 0; // frames whose records are made
};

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

  int dim, rowOffset, columnOffset;
  Centring(rows, columns, dim, rowOffset, columnOffset);
  const bool unsignedWords = bits > 8 && representation == 0;
  // The rescale of every frame, read once: the per-frame functional groups
  // are walked one time, not once per frame.
  auto frameRescales = [&] {
    std::vector<Rescale> rescales;
    if (samples != 3 && !GeneralSettings::GetInstance()->SkipDicomPixRescale)
      rescales = FrameRescales(*this, id, frames);
    return rescales;
  };
  // The value, or each encapsulated frame in turn, handed to a collector
  // that counts the samples it took in `received`.
  auto fetch = [&](void *collector, MC_GetValueCallback take, const int &received) {
    MC_STATUS st;
    if (coding == 1) {
      if (progress)
        progress(frames / 2 + 1, frames, userData);
      st = MC_Get_Encapsulated_Value_To_Function(id, DicomTags::PixelData, collector, take);
      // a frame that brings no samples ends the read: the image is incomplete
      for (int i = 1, before = -1;
           i < frames && (st == MC_NORMAL_COMPLETION || st == MC_END_OF_FRAME) && received != before; ++i) {
        if (progress)
          progress(frames / 2 + i / 2, frames, userData);
        before = received;
        st = MC_Get_Next_Encapsulated_Value_To_Function(id, DicomTags::PixelData, collector, take);
      }
      if (st == MC_END_OF_FRAME)
        st = MC_NORMAL_COMPLETION;
      if (progress)
        progress(frames, frames, userData);
    } else {
      st = MC_Get_Value_To_Function(id, DicomTags::PixelData, collector, take);
    }
    if (st != MC_NORMAL_COMPLETION)
      failStatus("Failed to get image pixel data.\nError: ", st);
    return st == MC_NORMAL_COMPLETION;
  };

  // One-sample grey frames go straight into their squares as their rows
  // arrive, with no copy of the whole value between. (A one-column image of
  // encapsulated frames takes the collector below: there a frame's first row
  // is complete with the pad of the frame before, which a later piece
  // replaces.)
  const bool monochrome = photometric == "MONOCHROME1" || photometric == "MONOCHROME2";
  if (samples == 1 && monochrome && !(coding == 1 && columns == 1)) {
    return detail::CatchAll<plat::Exception>(fLastError, "Failed to load pixeldata.", -1, [&] {
      GreyFrames grey(rows, columns, rowOffset, columnOffset, photometric == "MONOCHROME1" ? 32767 : 0, bits,
                      unsignedWords, frameRescales());
      FrameList records;
      GreyPieces pieces(grey, records, rows, columns, frames, bits, coding == 1 ? nullptr : progress,
                        coding == 1 ? nullptr : userData);
      if (!fetch(&pieces, GreyPieces::Take, pieces.received))
        return 0;
      if (int64_t(pieces.received) < int64_t(rows) * columns * frames || !pieces.started)
        return wrongDimensions();
      *out = records.release();
      return frames;
    });
  }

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
    if (!fetch(&pb, getPixelData, pb.received))
      return 0;
    if (pb.received < pb.expected || !pb.frames)
      return wrongDimensions();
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
    FrameList records;
    if (samples != 3) {
      GreyFrames grey(rows, columns, rowOffset, columnOffset, padding, bits, unsignedWords, frameRescales());
      for (int f = 0; f < frames; ++f) {
        grey.Begin(records.append(), f);
        for (int r = 0; r < rows; ++r)
          grey.Row(r, pb.frames[f] + size_t(r) * columns);
      }
      *out = records.release();
      return frames;
    }
    for (int f = 0; f < frames; ++f) {
      FRAMEDATA *rec = records.append();
      rec->dim = dim;
      const unsigned short *src = pb.frames[f];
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
      !WriteAttribute(id, DicomTags::PhotometricInterpretation, Variant("RGB")) ||
      !writeRepresentation(id, 8))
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
         WriteAttribute(id, DicomTags::HighBit, Variant(bits - 1)) && writeRepresentation(id, bits);
}

bool DicomIO::writeRepresentation(int id, int bits) {
  // Records hold words as signed samples and bytes as unsigned ones: the
  // object says how its values were written, whatever its source declared.
  return WriteAttribute(id, DicomTags::PixelRepresentation, Variant(bits > 8 ? 1 : 0));
}

bool DicomIO::WriteStandardPixels(int id, FRAMEDATA *list, bool crop) {
  WriteLayout l;
  if (!writeLayout(id, list, crop, l))
    return false;
  const bool colour = list->samplesPerPixel == 3;
  const size_t columns = size_t(l.columns);
  const size_t n = size_t(l.rows) * columns * size_t(l.frames);
  // The value is made in one buffer of its final size and handed over in
  // one piece; a single frame whose rows already lie one after the other is
  // handed over as it lies in the record.
  std::vector<unsigned char> bytes;
  std::vector<short> words;
  PixelSource src;
  if (colour) {
    if (!writeColourLayout(id, l.bits))
      return false;
    bytes.resize(n * 3);
    unsigned char *to = bytes.data();
    const FRAMEDATA *rec = list;
    for (int f = 0; f < l.frames; ++f, rec = rec->next)
      for (int r = 0; r < l.rows; ++r) {
        const size_t at = At(l, rec, r, 0);
        for (size_t c = 0; c < columns; ++c, to += 3) {
          to[0] = static_cast<unsigned char>(rec->pixels[at + c] & 0xFF);
          to[1] = static_cast<unsigned char>(rec->green[at + c] & 0xFF);
          to[2] = static_cast<unsigned char>(rec->blue[at + c] & 0xFF);
        }
      }
  } else {
    if (!writeGreyLayout(id))
      return false;
    const bool narrow = l.bits == 8;
    if (!writeBitLayout(id, narrow ? 8 : 16))
      return false;
    const bool asItLies = !narrow && n > 0 && l.frames == 1 && At(l, list, 0, 0) == 0 &&
                          (l.rows == 1 || At(l, list, 1, 0) == columns);
    if (narrow) {
      bytes.resize(n);
      unsigned char *to = bytes.data();
      const FRAMEDATA *rec = list;
      for (int f = 0; f < l.frames; ++f, rec = rec->next)
        for (int r = 0; r < l.rows; ++r, to += columns) {
          const short *row = rec->pixels + At(l, rec, r, 0);
          for (size_t c = 0; c < columns; ++c)
            to[c] = static_cast<unsigned char>(row[c] & 0xFF);
        }
    } else if (asItLies) {
      src.data = list->pixels;
    } else {
      words.resize(n);
      short *to = words.data();
      const FRAMEDATA *rec = list;
      for (int f = 0; f < l.frames; ++f, rec = rec->next)
        for (int r = 0; r < l.rows; ++r, to += columns)
          std::memcpy(to, rec->pixels + At(l, rec, r, 0), columns * sizeof(short));
      src.data = words.data();
    }
    if (!narrow) {
      src.count = int32_t(n);
      src.bitsAllocated = 16;
    }
  }
  if (n == 0) {
    // no samples: the write is refused, as it always was
    src.data = nullptr;
    src.count = 0;
    src.bitsAllocated = 16;
  } else if (!bytes.empty()) {
    if (bytes.size() & 1)
      bytes.push_back(0);
    src.data = bytes.data();
    src.count = int32_t(bytes.size());
    src.bitsAllocated = 8;
  }
  src.piece = std::max<int32_t>(1, std::min<int32_t>(src.count, int32_t(1) << 28));
  // Words cannot go into the bytes (OB) of a source of 8 bits: the value is
  // made anew, as words.
  MC_VR vr = UNKNOWN_VR;
  int values = 0;
  if (src.bitsAllocated == 16 &&
      MC_Get_Attribute_Info(id, DicomTags::PixelData, &vr, &values) == MC_NORMAL_COMPLETION && vr == OB)
    MC_Delete_Attribute(id, DicomTags::PixelData);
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
      if (narrow ? !writeRepresentation(id, 8) : !writeBitLayout(id, 16))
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
      // the frame in one piece: the toolkit layer keeps it without growing a copy
      src.piece = std::max<int32_t>(1, std::min<int32_t>(src.count, int32_t(1) << 28));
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
  Reduction r;
  return reducePixels(id, bits, false, r);
}

bool DicomIO::reducePixels(int id, int bits, bool keepSign, Reduction &reduction) {
  reduction = Reduction();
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
  reduction.changed = true;
  // every frame counts, and every frame is rescaled
  int hi = list->maxValue, lo = list->minValue;
  for (FRAMEDATA *r = list; r; r = r->next) {
    hi = std::max(hi, r->maxValue);
    lo = std::min(lo, r->minValue);
  }
  if (keepSign || lo < 0) {
    // Unsigned samples cannot hold a negative value: the whole range goes
    // into them with the rescale that gives the values back, and the
    // window stays in their units.
    const tagkit::ValueSteps steps(lo, hi, limit);
    for (FRAMEDATA *r = list; r; r = r->next)
      for (size_t k = 0; k < size_t(r->dim) * size_t(r->dim); ++k)
        r->pixels[k] = steps(r->pixels[k]);
    writeBitLayout(id, bits);
    if (!WritePixels(id, list, true)) {
      prefixError("Rescaling failed.\n");
      return false;
    }
    int representation = 0;
    ReadAttribute(id, DicomTags::PixelRepresentation, representation);
    reduction.slope = steps.slope;
    reduction.intercept = steps.intercept;
    reduction.rescaled = true;
    reduction.smallest = steps(lo);
    reduction.largest = steps(hi);
    return WriteAttribute(id, DicomTags::RescaleIntercept, Variant(steps.intercept)) &&
           WriteAttribute(id, DicomTags::RescaleSlope, Variant(steps.slope)) &&
           WritePixelValue(id, DicomTags::SmallestImagePixelValue, steps(lo), representation == 1) &&
           WritePixelValue(id, DicomTags::LargestImagePixelValue, steps(hi), representation == 1);
  }
  if (hi > limit) {
    const double divisor = double(hi) / limit;
    reduction.slope = divisor;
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

namespace {
const char *const kScaleCreators[] = {"RZM_Velm_ATT", "AMB_Velm_ATT"};
} // namespace

bool DicomIO::reduceForCopy(int id, int bits, Reduction &r) {
  // What the values meant before, to carry their meaning over.
  double intercept = 0, slope = 1;
  int frame = 0, frames = 1, representation = 0;
  if (GeneralSettings::GetInstance()->SkipDicomPixRescale ||
      !ReadInterceptSlope(id, intercept, slope, frame, frames))
    intercept = 0, slope = 1;
  ReadAttribute(id, DicomTags::PixelRepresentation, representation);
  const bool canBeNegative = representation == 1 || intercept < 0 || slope < 0;
  if (!reducePixels(id, bits, canBeNegative, r) || !r.changed)
    return false;
  r.oldSlope = slope;
  r.oldIntercept = intercept;
  // The codec is handed the stored values under no rescale.
  return !r.rescaled || (WriteAttribute(id, DicomTags::RescaleIntercept, Variant(0)) &&
                         WriteAttribute(id, DicomTags::RescaleSlope, Variant(1)));
}

void DicomIO::carryMeaning(int copy, const Reduction &r) {
  int stored = 8, now = 0, first = 0, last = 0;
  ReadAttribute(copy, DicomTags::BitsStored, stored);
  ReadAttribute(copy, DicomTags::PixelRepresentation, now);
  if (r.rescaled) {
    WriteAttribute(copy, DicomTags::RescaleIntercept, Variant(r.intercept));
    WriteAttribute(copy, DicomTags::RescaleSlope, Variant(r.slope));
    WritePixelValue(copy, DicomTags::SmallestImagePixelValue, r.smallest, now == 1);
    WritePixelValue(copy, DicomTags::LargestImagePixelValue, r.largest, now == 1);
  }
  // The program's own pixel scale multiplies the values as read: where the
  // rescale written does not give them back, it takes what was divided.
  if (!r.rescaled && r.slope != 1.0)
    for (const char *creator : kScaleCreators) {
      float scale = 0;
      if (ReadPrivateAttribute(copy, creator, 0x0077, 0x01, scale, FL))
        WritePrivateAttribute(copy, creator, 0x0077, 0x01, Variant(float(scale * r.slope)), FL);
    }
  // Another reader maps stored values: a stored value before was
  // (value before - intercept) / slope.
  StoredRange(stored, now == 1, first, last);
  FollowValueMapping(copy, r.slope / r.oldSlope, (r.intercept - r.oldIntercept) / r.oldSlope, first, last,
                     now == 1);
}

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
  Reduction reduced;
  bool carry = false;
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
      carry = reduceForCopy(from, rescaleBits, reduced);
  }
  int copy = -1;
  MC_STATUS st = MC_Duplicate_Message(from, &copy, to, compressor, decompressor);
  working.reset();
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Failed to copy Message.\nError: ", st);
    return -1;
  }
  if (carry)
    carryMeaning(copy, reduced);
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
