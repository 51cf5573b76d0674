// Raw pixel files after the raw-format settings: one image per file, or one
// file of Slices x ScansPerSlice frames with a gap of sliceOffset bytes
// between one slice's scans and the next slice's.

#include "io/ImageRead.h"

#include "io/detail/IODetail.h"
#include "parameters/ImageFormat.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

using io::detail::Layout;

namespace {

// Turns headerless pixel files into square 16-bit images, with matrix, sample format, offsets and
// scaling taken from the ImageFormat instance. LoadRawImage fills one image; LoadMultiFrameRaw
// cuts a file into frames, makes an nImage for each after the first and hands them to the frame
// list. Both compare the file size with the size they need, read the samples into a block, find
// the value range through Sample and then write pixels and window. Failures leave as exceptions.
const char *const kCannotOpen = "Unable to open file";
const char *const kUnknownFormat = "Unable to determine image format.\nPlease specify maually";
const char *const kNoMemory = "Unable to allocate image memory";
const char *const kBadMatrix = "Incorrect header or matrix size";

// Every format but 0 counts two bytes, including values that the loaders do not decode.
int BytesPerSample(int format) { return format == 0 ? 1 : 2; }

// Sample i of a block in the format, with its bytes exchanged when asked.
int Sample(const uint8_t *block, size_t i, int format, bool swap) {
  if (format == 0)
    return block[i];
  // Low byte first: the bytes 34 12 (hex) give 0x1234, and 0x3412 after a swap.
  uint16_t w = uint16_t(block[2 * i] | block[2 * i + 1] << 8);
  if (swap)
    w = uint16_t(w >> 8 | w << 8);
  // Format 1 is signed, so 0xFFFF gives -1; otherwise it gives 65535.
  return format == 1 ? int(int16_t(w)) : int(w);
}

// The clamp must come before the cast, since converting a double outside the range of int16_t is
// undefined.
int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

// Width and level come from the clamped ends: 0..65535 becomes 0..32767. For 100..301 the width is
// 201 and the level 100 + 100 = 200.
void SetWindow(nImage *image, int low, int high) {
  image->windowMin = image->imageMin = Clamp16(low);
  image->windowMax = image->imageMax = Clamp16(high);
  image->windowWidth = image->defaultWindowWidth = image->windowMax - image->windowMin;
  image->windowLevel = image->defaultWindowLevel =
      static_cast<int>(image->windowWidth * 0.5) + image->windowMin;
}

// Both loaders call this before Allocate, because the size reaches the allocation only through the
// image's fields.
void Shape(nImage *image, const Layout &l, const ImageFormat &f) {
  ImagePar &p = *image->GetImageParameters();
  p.columns = static_cast<uint16_t>(l.columns);
  p.rows = static_cast<uint16_t>(l.rows);
  p.fileType = FT_RAW;
  image->width = image->height = l.side;
  image->pixelCount = l.side * l.side;
  p.pixelSpacingRow = f.defXdim;
  p.pixelSpacingColumn = f.defYdim;
  p.sliceSpacing = f.defZdim;
}

// Any standard exception becomes the one memory message, after the planes allocated so far are
// given back.
void Allocate(nImage *image) {
  try {
    image->isColour = false;
    image->Allocate();
  } catch (const std::exception &) {
    image->Deallocate();
    throw plat::Exception(kNoMemory);
  }
}

std::string SizeLines(const char *first, const char *actualLabel, uint64_t actual,
                      const char *specifiedFormat, uint64_t specified) {
  return std::string(first) + "\n" + plat::Format(actualLabel, unsigned(actual)) + "\n" +
         plat::Format(specifiedFormat, static_cast<unsigned long>(specified));
}

// The matrix of the settings as 16-bit values; sizes below 1 read nothing sound.
Layout SettingsLayout(const ImageFormat &f) {
  // The cast to 16 bits makes a setting of 40000 negative (-25536), so it is refused like 0.
  const int columns = int16_t(f.MatrixWidth), rows = int16_t(f.MatrixHeight);
  if (columns < 1 || rows < 1)
    throw plat::Exception(kBadMatrix);
  return Layout(columns, rows);
}

} // namespace

void ImageRead::LoadRawImage(nImage *image) {
  const ImageFormat &f = *ImageFormat::GetInstance();
  std::ifstream in(image->filePath, std::ios::binary | std::ios::ate);
  if (!in)
    throw plat::Exception(kCannotOpen);
  // The stream was opened at its end, so this position is the file size.
  const uint64_t fileSize = static_cast<uint64_t>(in.tellg());
  const int format = f.pixelFormat;
  const int bps = BytesPerSample(format);

  // Runs even when the format is detected, so an invalid matrix setting throws in that case too.
  Layout l = SettingsLayout(f);
  uint64_t header;
  if (f.AutoDetectFormat) {
    // Takes the largest square that fits, with 16 as the last resort. With 2 bytes per sample and
    // a file of 140000 bytes, 512 needs 524288 and fails, 256 needs 131072 and fits; the header is
    // then the remaining 8928 bytes.
    int side = 16;
    for (int s : {1024, 512, 256, 128, 64, 32})
      if (fileSize >= uint64_t(bps) * s * s) {
        side = s;
        break;
      }
    if (fileSize < uint64_t(bps) * side * side)
      throw plat::Exception(kUnknownFormat);
    l = Layout(side, side);
    header = fileSize - uint64_t(bps) * side * side; // the image is the end of the file
  } else {
    if (f.fileOffset < 0)
      throw plat::Exception(kBadMatrix);
    header = uint64_t(f.fileOffset);
    const uint64_t expected = uint64_t(l.columns) * l.rows * bps + header;
    if (expected != fileSize) {
      std::string message = SizeLines(kBadMatrix, "Actual image size = %u bytes", fileSize,
                                      "Specified image size = %lu bytes", expected);
      if (fileSize < expected)
        throw plat::Exception(message);
      message += "\nExcess bytes will be ignored";
      showGeneralMessage(itWarning, dtOK, "Velmorane", message);
    }
  }
  Shape(image, l, f);
  const size_t count = size_t(l.columns) * size_t(l.rows);
  std::vector<uint8_t> block;
  try {
    // The block is read in full before the image's planes are allocated, so a failed read throws
    // without touching them.
    block.resize(count * size_t(bps));
  } catch (const std::bad_alloc &) {
    throw plat::Exception(kNoMemory);
  }
  in.seekg(static_cast<std::streamoff>(header));
  in.read(reinterpret_cast<char *>(block.data()), static_cast<std::streamsize>(block.size()));
  if (!in)
    throw plat::Exception(kCannotOpen);
  Allocate(image);

  // Only formats 0 to 2 hold samples; any other reads none.
  const bool known = format >= 0 && format <= 2;
  int low = 0, high = 0;
  for (size_t i = 0; known && i < count; ++i) {
    const int v = Sample(block.data(), i, format, f.swapHiLo);
    // The first sample seeds both ends; starting from 0 would give the samples 5 and 9 a low of 0.
    low = i == 0 ? v : std::min(low, v);
    high = i == 0 ? v : std::max(high, v);
  }
  const int target = f.AutoDetectScaling ? 32000 : f.pixelMax;
  double factor = 1.0;
  int lower = low, upper = high;
  // Unsigned samples may exceed 16-bit signed values, so 0..high is mapped onto 0..target. With
  // high 64000 and target 32000 the factor is 0.5, and a sample of 501 is stored as 250. The test
  // for 0 avoids a division by zero.
  if (format == 2) {
    lower = 0;
    upper = target;
    factor = high == 0 ? target : double(target) / high;
  }
  int16_t *out = image->pixels.get();
  for (int r = 0; known && r < l.rows; ++r)
    for (int c = 0; c < l.columns; ++c) {
      const int v = Sample(block.data(), size_t(r) * l.columns + c, format, f.swapHiLo);
      out[l.At(r, c)] = format == 2 ? Clamp16(std::trunc(v * factor)) : static_cast<int16_t>(v);
    }
  // Fixed scaling shows the window of the settings, whatever range the samples had.
  if (!f.AutoDetectScaling) {
    lower = f.pixelMin;
    upper = f.pixelMax;
  }
  SetWindow(image, lower, upper);
}

// The caller's image becomes frame 0 and the others are created here. Returns the first entry of
// the list.
nImage *ImageRead::LoadMultiFrameRaw(nImage *image, ImageList *frames, WinDomainInterface *domain) {
  const ImageFormat &f = *ImageFormat::GetInstance();
  std::ifstream in(image->filePath, std::ios::binary | std::ios::ate);
  if (!in)
    throw plat::EFOpenError(plat::Format("Cannot open file \"%s\". %s", image->filePath.c_str(),
                                         std::strerror(errno ? errno : ENOENT)));
  const uint64_t fileSize = static_cast<uint64_t>(in.tellg());
  const int format = f.pixelFormat;
  const int bps = BytesPerSample(format);
  const Layout l = SettingsLayout(f);
  const int slices = f.Slices, scans = f.ScansPerSlice;
  if (slices < 1 || scans < 1 || f.fileOffset < 0 || f.sliceOffset < 0)
    throw plat::Exception(kBadMatrix);
  const int count = slices * scans;
  // Whole samples only: 5 bytes at 2 bytes per sample count as a gap of 2. The size check and the
  // seeks use this same value.
  const uint64_t gap = uint64_t(f.sliceOffset / bps); // samples between two slices
  const uint64_t frameSamples = uint64_t(l.columns) * l.rows;
  // For 2 slices of 3 scans, 64 x 64, 2 bytes per sample, a gap of 50 samples and a file offset of
  // 10: (50 + 6 * 4096) * 2 + 10 = 49262 bytes.
  const uint64_t expected =
      ((uint64_t(slices) - 1) * gap + uint64_t(count) * frameSamples) * bps + f.fileOffset;
  if (expected != fileSize) {
    std::string message =
        SizeLines("Mismatch between file size and specificed image size", "File size = %u bytes", fileSize,
                  "Specified image size = %lu bytes", expected);
    if (fileSize < expected)
      throw plat::Exception(message);
    message += "\nExcess bytes at end of file will be ignored";
    showGeneralMessage(itWarning, dtOK, "Velmorane", message);
  }

  // Cleared after the size check, so a file refused up to here leaves the list as it was.
  frames->Clear();
  if (domain)
    domain->setProgressBar(static_cast<unsigned>(l.rows - 1), 0);
  // Images made here stay owned by this call until every frame has one.
  std::vector<std::unique_ptr<nImage>> made;
  std::vector<nImage *> images;
  for (int k = 0; k < count; ++k) {
    nImage *im = image;
    if (k > 0) {
      made.push_back(std::make_unique<nImage>(image->Owner(), image->filePath));
      im = made.back().get();
    }
    // Scans run fastest. With 3 scans per slice, k = 4 is dynamic 2 of slice 2; both numbers start
    // at 1, imageNo at 0.
    im->dynamicNo = k % scans + 1;
    im->sliceNo = k / scans + 1;
    im->imageNo = k;
    Shape(im, l, f);
    Allocate(im);
    images.push_back(im);
  }

  // The frames of one slice lie together; the gap follows each slice but the last.
  std::vector<uint8_t> block;
  try {
    block.resize(size_t(count) * size_t(frameSamples) * size_t(bps));
  } catch (const std::bad_alloc &) {
    throw plat::Exception(kNoMemory);
  }
  const size_t sliceBytes = size_t(scans) * size_t(frameSamples) * size_t(bps);
  for (int s = 0; s < slices; ++s) {
    // Each slice is sought by itself to step over the gap. In the block the slices are packed
    // without gaps, so frame k starts at sample k * frameSamples.
    in.seekg(static_cast<std::streamoff>(uint64_t(f.fileOffset) + uint64_t(s) * (sliceBytes + gap * bps)));
    in.read(reinterpret_cast<char *>(block.data() + size_t(s) * sliceBytes),
            static_cast<std::streamsize>(sliceBytes));
    if (!in)
      throw plat::Exception(kCannotOpen);
  }

  // Format 1 reads negative samples as 0.
  const size_t total = block.size() / size_t(bps);
  auto sample = [&](size_t i) {
    const int v = Sample(block.data(), i, format, false);
    return format == 1 && v < 0 ? 0 : v;
  };
  // The range spans all frames, so format 2 scales the whole series by one factor and its frames
  // stay comparable.
  int low = 0, high = 0;
  if (format == 1 || format == 2)
    for (size_t i = 0; i < total; ++i) {
      const int v = sample(i);
      low = i == 0 ? v : std::min(low, v);
      high = i == 0 ? v : std::max(high, v);
    }
  // With low 1000 and high 11000 the factor is 0.5, and 3001 is stored as 1001 after rounding. A
  // constant block has no span; its factor 0 stores every sample as 0 and avoids dividing by zero.
  const double factor = format == 2 && high != low ? 5000.0 / (high - low) : 0.0;
  const bool known = format >= 0 && format <= 2; // any other format reads nothing
  for (int r = 0; r < l.rows; ++r) {
    for (int k = 0; known && k < count; ++k) {
      int16_t *out = images[size_t(k)]->pixels.get();
      const size_t first = size_t(k) * frameSamples + size_t(r) * l.columns;
      for (int c = 0; c < l.columns; ++c) {
        const int v = sample(first + size_t(c));
        out[l.At(r, c)] = format == 2 ? Clamp16(std::floor((v - low) * factor + 0.5)) : Clamp16(v);
      }
    }
    if (domain)
      domain->stepProgress();
  }

  // Formats 0 and 1 keep their values; format 2 maps its span onto 0..5000.
  const float scale = format == 2 && high != low ? float(high - low) / 5000.0f : 1.0f;
  // The window is set per frame, over the whole square and not just the matrix. pixelScale undoes
  // the factor: in the example above it is 2.
  for (nImage *im : images) {
    if (f.flipUD)
      io::detail::FlipUpDown(im->pixels.get(), im->width, im->height);
    const int16_t *px = im->pixels.get();
    const auto [mn, mx] = std::minmax_element(px, px + im->pixelCount);
    SetWindow(im, *mn, *mx);
    im->pixelScale = scale;
  }
  for (nImage *im : images)
    frames->Add(im);
  // Without the release the frames would be destroyed on return, although the list was given them.
  for (auto &m : made)
    m.release();
  if (domain)
    domain->setProgressBarVisible(false);
  return frames->First();
}
