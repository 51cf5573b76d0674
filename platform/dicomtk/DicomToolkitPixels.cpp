// The DICOM toolkit over DCMTK: codecs, copies in another transfer syntax,
// and encapsulated pixel data read and written one frame per call (JPEG 2000
// through OpenJPEG, which DCMTK cannot read).

#include "platform/dicomtk/DicomToolkitDetail.h"

#include "platform/dicomtk/J2kDecoder.h"

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace plat {

using namespace detail;

namespace {

MC_STATUS Deliver(int id, unsigned long tag, const uint8_t *data, size_t size, void *user,
                  MC_GetValueCallback cb) {
  const size_t piece = 65536;
  size_t off = 0;
  bool first = true;
  do {
    const size_t n = std::min(piece, size - off);
    const bool last = off + n >= size;
    if (cb(id, tag, user, int(n), const_cast<uint8_t *>(data) + off, first, last) != MC_NORMAL_COMPLETION)
      return MC_CALLBACK_CANNOT_COMPLY;
    off += n;
    first = false;
  } while (off < size);
  return MC_NORMAL_COMPLETION;
}

// Brings the pixel data into the syntax with the codec's usual parameters.
OFCondition EncodeTo(DcmDataset *ds, E_TransferSyntax xfer) {
  if (xfer == EXS_JPEGProcess14SV1) {
    DJ_RPLossless rp(1, 0);
    return ds->chooseRepresentation(xfer, &rp);
  }
  if (xfer == EXS_JPEGProcess1 || xfer == EXS_JPEGProcess2_4) {
    DJ_RPLossy rp(90);
    return ds->chooseRepresentation(xfer, &rp);
  }
  return ds->chooseRepresentation(xfer, nullptr);
}

// The compressed bytes of one frame: its fragments one after the other.
MC_STATUS FrameBytes(DcmPixelSequence *seq, Sint32 frames, unsigned long frame, std::vector<uint8_t> &bytes) {
  const unsigned long fragments = seq->card(); // item 0 is the offset table
  if (fragments < 2)
    return MC_PARSE_ERROR;
  Uint32 start = 0, end = Uint32(fragments);
  if (DcmCodec::determineStartFragment(Uint32(frame), frames, seq, start).bad())
    start = frames == 1 ? 1 : Uint32(frame + 1);
  if (frame + 1 < unsigned(frames)) {
    Uint32 following = 0;
    end = DcmCodec::determineStartFragment(Uint32(frame + 1), frames, seq, following).good() ? following
                                                                                             : start + 1;
  }
  bytes.clear();
  for (Uint32 k = start; k < end && k < fragments; ++k) {
    DcmPixelItem *item = nullptr;
    Uint8 *data = nullptr;
    if (seq->getItem(item, k).bad() || !item || item->getUint8Array(data).bad())
      return MC_PARSE_ERROR;
    if (data)
      bytes.insert(bytes.end(), data, data + item->getLength());
  }
  return MC_NORMAL_COMPLETION;
}

// The decoded size of all frames of an image, counted in 64 bits and held
// at INT64_MAX (which no limit admits) when the product does not fit.
int64_t DecodedImageBytes(DcmDataset *ds) {
  Uint16 rows = 0, columns = 0, samples = 1, bits = 0;
  ds->findAndGetUint16(DCM_Rows, rows);
  ds->findAndGetUint16(DCM_Columns, columns);
  ds->findAndGetUint16(DCM_SamplesPerPixel, samples);
  ds->findAndGetUint16(DCM_BitsAllocated, bits);
  Sint32 frames = 1;
  if (ds->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
    frames = 1;
  int64_t bytes = 1;
  for (const int64_t factor : {int64_t(rows), int64_t(columns), int64_t(std::max<Uint16>(samples, 1)),
                               int64_t((bits + 7) / 8), int64_t(frames)}) {
    if (factor != 0 && bytes > std::numeric_limits<int64_t>::max() / factor)
      return std::numeric_limits<int64_t>::max();
    bytes *= factor;
  }
  return bytes;
}

// DCMTK's run-length decoder follows the segment offsets in a frame's
// header without checking them against the data it has. A frame is handed
// to it only when its first fragment holds the 64-byte header and the
// header names 1 to 15 segments whose offsets start at 64, rise, and stay
// inside the frame's bytes.
bool RleFrameFits(DcmPixelSequence *seq, Sint32 frames, unsigned long frame) {
  std::vector<uint8_t> bytes;
  if (FrameBytes(seq, frames, frame, bytes) != MC_NORMAL_COMPLETION)
    return false;
  Uint32 start = 0;
  if (DcmCodec::determineStartFragment(Uint32(frame), frames, seq, start).bad())
    start = frames == 1 ? 1 : Uint32(frame + 1);
  DcmPixelItem *first = nullptr;
  if (seq->getItem(first, start).bad() || !first || first->getLength() < 64 || bytes.size() < 64)
    return false;
  auto word = [&](size_t k) {
    return Uint32(bytes[4 * k]) | Uint32(bytes[4 * k + 1]) << 8 | Uint32(bytes[4 * k + 2]) << 16 |
           Uint32(bytes[4 * k + 3]) << 24;
  };
  const Uint32 segments = word(0);
  if (segments < 1 || segments > 15)
    return false;
  Uint32 previous = 0;
  for (Uint32 k = 1; k <= segments; ++k) {
    const Uint32 offset = word(k);
    if ((k == 1 ? offset != 64 : offset <= previous) || offset >= bytes.size())
      return false;
    previous = offset;
  }
  return true;
}

bool IsRle(E_TransferSyntax x) { return x == EXS_RLELossless; }

// The syntaxes of DCMTK's JPEG decoders (processes 1 to 14, SV1 last).
bool IsJpeg(E_TransferSyntax x) { return x >= EXS_JPEGProcess1 && x <= EXS_JPEGProcess14SV1; }

// DCMTK's JPEG decoders walk the markers at the start of a fragment for the
// sample precision, and never step over a TMP marker (FF 01) on that walk:
// a fuzzed file with one right behind its first segments hung the frame
// read. The walk is made here by the same rules first; a fragment whose walk
// meets that marker is refused, every other one is handed on as before.
bool JpegFragmentScans(const Uint8 *data, Uint32 length) {
  uint64_t at = 0;
  while (data && at + 4 < length) {
    const unsigned marker = unsigned(data[at]) << 8 | data[at + 1];
    if (marker == 0xFF01)
      return false;
    if (marker == 0xFFFF) {
      at += 1; // fill byte
    } else if (marker >= 0xFFD0 && marker <= 0xFFD9) {
      at += 2; // restart, start and end of image: no length
    } else if (marker >= 0xFFC0) {
      if (marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8 && marker != 0xFFCC)
        return true; // a start of frame: the walk ends with its precision
      at += 2 + (unsigned(data[at + 2]) << 8 | data[at + 3]);
    } else if (data[at] == 0xFF && data[at + 1] >= 0x03) {
      at += 2; // reserved marker
    } else {
      return true; // not a marker: the walk gives up
    }
  }
  return true;
}

bool JpegFragmentsScan(DcmPixelSequence *seq) {
  for (unsigned long k = 1; k < seq->card(); ++k) {
    DcmPixelItem *item = nullptr;
    Uint8 *data = nullptr;
    if (seq->getItem(item, k).good() && item && item->getLength() > 4 && item->getUint8Array(data).good() &&
        !JpegFragmentScans(data, item->getLength()))
      return false;
  }
  return true;
}

bool IsJ2k(E_TransferSyntax x) {
  const char *uid = DcmXfer(x).getXferID();
  return uid && (strcmp(uid, "1.2.840.10008.1.2.4.90") == 0 || strcmp(uid, "1.2.840.10008.1.2.4.91") == 0);
}

MC_STATUS FrameRead(int id, unsigned long tag, bool next, void *user, MC_GetValueCallback cb) {
  if (!cb)
    return MC_NULL_POINTER_PARM;
  QuietOnce();
  Target t;
  MC_STATUS st = Resolve(id, uint32_t(tag), t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  Object &o = *t.obj;
  auto *pixels = dynamic_cast<DcmPixelData *>(t.elem);
  if (!pixels || o.kind == Kind::Item)
    return MC_INVALID_TAG;
  DcmDataset *ds = o.ff->getDataset();
  DcmPixelSequence *seq = nullptr;
  E_TransferSyntax xfer = EXS_Unknown;
  const DcmRepresentationParameter *param = nullptr;
  pixels->getCurrentRepresentationKey(xfer, param);
  if (!DcmXfer(xfer).isEncapsulated() || pixels->getEncapsulatedRepresentation(xfer, param, seq).bad() ||
      !seq)
    return MC_INVALID_CALL_STATE; // not encapsulated
  Sint32 frames = 1;
  if (ds->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
    frames = 1;
  const unsigned long frame = next ? o.nextFrame : 0;
  o.nextFrame = frame + 1;
  if (frame >= unsigned(frames))
    return MC_NO_MORE_VALUES;

  if (!o.decompressor || IsJ2k(xfer)) {
    std::vector<uint8_t> bytes;
    if ((st = FrameBytes(seq, frames, frame, bytes)) != MC_NORMAL_COMPLETION)
      return st;
    if (!o.decompressor)
      return Deliver(id, tag, bytes.data(), bytes.size(), user, cb);
    Uint16 bits = 16;
    ds->findAndGetUint16(DCM_BitsAllocated, bits);
    std::vector<uint8_t> decoded;
    if (!DecodeJ2k(bytes.data(), bytes.size(), bits, decoded))
      return MC_PARSE_ERROR;
    return Deliver(id, tag, decoded.data(), decoded.size(), user, cb);
  }
  // DCMTK gives the frame size as a 32-bit product, which wraps for large
  // dimensions: the size is bounded in 64 bits before anything is allocated.
  Uint16 rows = 0, columns = 0, samples = 1, bits = 0;
  ds->findAndGetUint16(DCM_Rows, rows);
  ds->findAndGetUint16(DCM_Columns, columns);
  ds->findAndGetUint16(DCM_SamplesPerPixel, samples);
  ds->findAndGetUint16(DCM_BitsAllocated, bits);
  const int64_t bound = int64_t(rows) * columns * std::max<Uint16>(samples, 1) * ((bits + 7) / 8);
  Uint32 size = 0;
  if (bound > kMaxDecodedPixelBytes || pixels->getUncompressedFrameSize(ds, size).bad() || size == 0 ||
      int64_t(size) > kMaxDecodedPixelBytes || (IsRle(xfer) && !RleFrameFits(seq, frames, frame)) ||
      (IsJpeg(xfer) && !JpegFragmentsScan(seq)))
    return MC_PARSE_ERROR;
  // DCMTK wants room for a pad byte behind an odd frame; the pad is not handed
  // out. The decoder writes every byte of the frame, so nothing is zeroed first.
  const size_t room = size_t(size) + (size & 1);
  // asked for without the throwing allocation, so that an allocator which
  // refuses it (the fuzzing build's does above a limit) refuses it as a
  // failed allocation, which goes on to the caller as before
  const std::unique_ptr<uint8_t[]> decoded(new (std::nothrow) uint8_t[room]);
  if (!decoded)
    throw std::bad_alloc();
  Uint32 startFragment = 0;
  OFString colorModel;
  const OFCondition c = pixels->getUncompressedFrame(ds, Uint32(frame), startFragment, decoded.get(),
                                                     Uint32(room), colorModel, nullptr);
  if (c.bad())
    return MC_PARSE_ERROR;
  return Deliver(id, tag, decoded.get(), size, user, cb);
}

// The fragments of a data set's encapsulated pixel data (in its original
// syntax) and its frame count: 1 with them, 0 without pixel data, -1 when the
// pixel data are not encapsulated.
int EncapsulatedFrames(DcmDataset *ds, DcmPixelSequence *&seq, Sint32 &frames) {
  DcmElement *e = nullptr;
  if (ds->findAndGetElement(DCM_PixelData, e).bad() || !e)
    return 0;
  auto *pixels = dynamic_cast<DcmPixelData *>(e);
  seq = nullptr;
  if (!pixels || pixels->getEncapsulatedRepresentation(ds->getOriginalXfer(), nullptr, seq).bad() || !seq)
    return -1;
  frames = 1;
  if (ds->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
    frames = 1;
  return 1;
}

// Every frame of a run-length encoded image fits (RleFrameFits); each frame
// has a fragment of its own.
bool RleFramesFit(DcmDataset *ds) {
  DcmPixelSequence *seq = nullptr;
  Sint32 frames = 1;
  const int found = EncapsulatedFrames(ds, seq, frames);
  if (found <= 0)
    return found == 0;
  if (seq->card() < 2 || Uint32(frames) > seq->card() - 1)
    return false;
  for (Sint32 f = 0; f < frames; ++f)
    if (!RleFrameFits(seq, frames, unsigned(f)))
      return false;
  return true;
}

// Every fragment of a JPEG image passes the decoders' precision walk (JpegFragmentScans).
bool JpegFramesScan(DcmDataset *ds) {
  DcmPixelSequence *seq = nullptr;
  Sint32 frames = 1;
  const int found = EncapsulatedFrames(ds, seq, frames);
  return found <= 0 ? found == 0 : JpegFragmentsScan(seq);
}

// Replaces JPEG 2000 pixel data, which DCMTK cannot decode, by native data.
MC_STATUS DecodeJ2kInPlace(DcmDataset *ds) {
  DcmPixelSequence *seq = nullptr;
  Sint32 frames = 1;
  const int found = EncapsulatedFrames(ds, seq, frames);
  if (found <= 0)
    return found == 0 ? MC_NORMAL_COMPLETION : MC_PARSE_ERROR;
  Uint16 bits = 16, samples = 1;
  ds->findAndGetUint16(DCM_BitsAllocated, bits);
  ds->findAndGetUint16(DCM_SamplesPerPixel, samples);
  std::vector<uint8_t> all;
  for (Sint32 f = 0; f < frames; ++f) {
    std::vector<uint8_t> bytes, decoded;
    MC_STATUS st = FrameBytes(seq, frames, unsigned(f), bytes);
    if (st != MC_NORMAL_COMPLETION)
      return st;
    if (!DecodeJ2k(bytes.data(), bytes.size(), bits, decoded))
      return MC_PARSE_ERROR;
    // each frame's size is its code stream's: their sum keeps to the limit too
    if (int64_t(all.size() + decoded.size()) > kMaxDecodedPixelBytes)
      return MC_PARSE_ERROR;
    all.insert(all.end(), decoded.begin(), decoded.end());
  }
  OFCondition c = bits <= 8
                      ? ds->putAndInsertUint8Array(DCM_PixelData, all.data(), Uint32(all.size()))
                      : ds->putAndInsertUint16Array(DCM_PixelData, reinterpret_cast<Uint16 *>(all.data()),
                                                    Uint32(all.size() / 2));
  if (c.good() && samples == 3)
    c = ds->putAndInsertString(DCM_PhotometricInterpretation, "RGB"); // decoded to red, green, blue
  if (c.bad())
    return MC_SYSTEM_ERROR;
  ds->updateOriginalXfer();
  return MC_NORMAL_COMPLETION;
}

MC_STATUS FrameWrite(int id, unsigned long tag, bool next, void *user, MC_SetValueCallback cb) {
  if (!cb)
    return MC_NULL_POINTER_PARM;
  Object *o = Find(id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  if (o->kind == Kind::Item || tag != 0x7FE00010ul)
    return MC_INVALID_TAG;
  if (!next)
    o->pendingFrames.clear();
  else if (o->pendingFrames.empty())
    return MC_INVALID_CALL_STATE;
  std::string bytes;
  int first = 1;
  for (;;) {
    int len = 0, last = 0;
    void *data = nullptr;
    if (cb(id, tag, first, user, &len, &data, &last) != MC_NORMAL_COMPLETION)
      return MC_CALLBACK_CANNOT_COMPLY;
    if (len > 0 && data)
      bytes.append(static_cast<const char *>(data), size_t(len));
    first = 0;
    if (last)
      break;
  }
  o->pendingFrames.push_back(std::move(bytes));
  return MC_NORMAL_COMPLETION;
}

// The object's transfer syntax: the message's, or the file's meta information.
E_TransferSyntax ObjectXfer(Object &o) {
  if (o.kind == Kind::Message)
    return o.ts == INVALID_TRANSFER_SYNTAX ? EXS_Unknown : XferOf(o.ts);
  OFString uid;
  if (o.ff->getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, uid).good())
    return DcmXfer(uid.c_str()).getXfer();
  return EXS_Unknown;
}

} // namespace

// ---- codecs

MC_STATUS MC_Register_Compression_Callbacks(int id, MC_CodecCallback compressor,
                                            MC_CodecCallback decompressor) {
  Object *o = Find(id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  if (o->kind == Kind::Item)
    return MC_INVALID_MESSAGE_ID;
  o->compressor = compressor;
  o->decompressor = decompressor;
  return MC_NORMAL_COMPLETION;
}

MC_CodecCallback MC_Get_Registered_Decompressor(int id) {
  Object *o = Find(id);
  return o ? o->decompressor : nullptr;
}

// The codecs are named by these functions; the frame code of the pixel
// layer runs the decoding that belongs to each (DCMTK's codecs, OpenJPEG).
MC_STATUS MC_Standard_Compressor(int, void **, unsigned long, void *, unsigned long *, void **, int, int,
                                 int) {
  return MC_CANNOT_COMPLY;
}
MC_STATUS MC_Standard_Decompressor(int, void **, unsigned long, void *, unsigned long *, void **, int, int,
                                   int) {
  return MC_CANNOT_COMPLY;
}
MC_STATUS MC_RLE_Compressor(int, void **, unsigned long, void *, unsigned long *, void **, int, int, int) {
  return MC_CANNOT_COMPLY;
}
MC_STATUS MC_RLE_Decompressor(int, void **, unsigned long, void *, unsigned long *, void **, int, int, int) {
  return MC_CANNOT_COMPLY;
}

// ---- encapsulated frames

MC_STATUS MC_Duplicate_Message(int srcID, int *newID, TRANSFER_SYNTAX syntax, MC_CodecCallback compressor,
                               MC_CodecCallback decompressor) {
  if (!newID)
    return MC_NULL_POINTER_PARM;
  QuietOnce();
  Object *src = nullptr;
  if (MC_STATUS k = ObjectOfKind(srcID, Kind::Message, MC_INVALID_MESSAGE_ID, src); k != MC_NORMAL_COMPLETION)
    return k;
  const E_TransferSyntax to = XferOf(syntax);
  if (to == EXS_Unknown)
    return MC_INVALID_TRANSFER_SYNTAX;
  if (DcmXfer(to).isEncapsulated() && !compressor)
    return MC_CANNOT_COMPLY; // compressed data need the codec that makes them
  // Compressed pixel data are decoded for the copy, and DCMTK's decoders size
  // the whole image as a 32-bit product, which wraps for large dimensions:
  // the size is bounded in 64 bits first, as a frame read bounds its frame.
  DcmDataset *source = src->ff->getDataset();
  if (source->tagExists(DCM_PixelData) && DcmXfer(source->getOriginalXfer()).isEncapsulated() &&
      DecodedImageBytes(source) > kMaxDecodedPixelBytes)
    return MC_PARSE_ERROR;
  if (source->tagExists(DCM_PixelData) && IsRle(source->getOriginalXfer()) && !RleFramesFit(source))
    return MC_PARSE_ERROR;
  if (source->tagExists(DCM_PixelData) && IsJpeg(source->getOriginalXfer()) && !JpegFramesScan(source))
    return MC_PARSE_ERROR;
  auto o = std::make_unique<Object>();
  o->kind = Kind::Message;
  o->ff = std::make_unique<DcmFileFormat>(*src->ff);
  DcmDataset *ds = o->ff->getDataset();
  if (IsJ2k(ds->getOriginalXfer()) && ds->tagExists(DCM_PixelData)) {
    MC_STATUS st = DecodeJ2kInPlace(ds);
    if (st != MC_NORMAL_COMPLETION)
      return st;
  }
  OFCondition c = EncodeTo(ds, to);
  if (c.bad() || (ds->tagExists(DCM_PixelData) && !ds->canWriteXfer(to)))
    return MC_CANNOT_WRITE_SYNTAX;
  ds->removeAllButCurrentRepresentations();
  ds->updateOriginalXfer();
  o->ts = syntax;
  o->compressor = compressor;
  o->decompressor = decompressor;
  *newID = InsertObject(std::move(o));
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Set_Encapsulated_Value_From_Function(int id, unsigned long tag, void *userInfo,
                                                  MC_SetValueCallback callback) {
  return FrameWrite(id, tag, false, userInfo, callback);
}

MC_STATUS MC_Set_Next_Encapsulated_Value_From_Function(int id, unsigned long tag, void *userInfo,
                                                       MC_SetValueCallback callback) {
  return FrameWrite(id, tag, true, userInfo, callback);
}

MC_STATUS MC_Close_Encapsulated_Value(int id, unsigned long tag) {
  QuietOnce();
  Object *o = Find(id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  if (o->kind == Kind::Item || tag != 0x7FE00010ul)
    return MC_INVALID_TAG;
  if (o->pendingFrames.empty())
    return MC_INVALID_CALL_STATE;
  const E_TransferSyntax xfer = ObjectXfer(*o);
  if (!DcmXfer(xfer).isEncapsulated())
    return MC_INVALID_TRANSFER_SYNTAX;
  std::vector<std::string> frames;
  frames.swap(o->pendingFrames);
  DcmDataset *ds = o->ff->getDataset();
  o->forget();
  OFCondition c;
  if (!o->compressor) {
    // already compressed: one fragment per frame behind an empty offset table
    auto *seq = new DcmPixelSequence(DcmTag(DCM_PixelSequenceTag));
    auto *table = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    c = seq->insert(table);
    for (const std::string &f : frames) {
      if (c.bad())
        break;
      auto *item = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
      c = item->putUint8Array(reinterpret_cast<const Uint8 *>(f.data()), Uint32(f.size()));
      if (c.good())
        c = seq->insert(item);
      else
        delete item;
    }
    if (c.bad()) {
      delete seq;
      return MC_SYSTEM_ERROR;
    }
    auto *pixels = new DcmPixelData(DCM_PixelData);
    pixels->putOriginalRepresentation(xfer, nullptr, seq);
    c = ds->insert(pixels, OFTrue);
    if (c.bad()) {
      delete pixels;
      return MC_SYSTEM_ERROR;
    }
    ds->updateOriginalXfer();
    return MC_NORMAL_COMPLETION;
  }
  // native frames, then encoded by the codec of the object's syntax
  // one frame is taken as it is; more are joined in a buffer sized once
  std::string all;
  if (frames.size() == 1) {
    all.swap(frames.front());
  } else {
    size_t size = 0;
    for (const std::string &f : frames)
      size += f.size();
    all.reserve(size);
    for (const std::string &f : frames)
      all += f;
  }
  Uint16 bits = 16;
  ds->findAndGetUint16(DCM_BitsAllocated, bits);
  if (bits > 8 && all.size() % 2)
    return MC_INVALID_VALUE_FOR_VR;
  c = bits <= 8 ? ds->putAndInsertUint8Array(DCM_PixelData, reinterpret_cast<const Uint8 *>(all.data()),
                                             Uint32(all.size()))
                : ds->putAndInsertUint16Array(DCM_PixelData, reinterpret_cast<const Uint16 *>(all.data()),
                                              Uint32(all.size() / 2));
  if (c.bad())
    return MC_SYSTEM_ERROR;
  ds->updateOriginalXfer();
  c = EncodeTo(ds, xfer);
  if (c.bad() || !ds->canWriteXfer(xfer))
    return MC_CANNOT_WRITE_SYNTAX;
  ds->removeAllButCurrentRepresentations();
  ds->updateOriginalXfer();
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_Encapsulated_Value_To_Function(int id, unsigned long tag, void *userInfo,
                                                MC_GetValueCallback callback) {
  return FrameRead(id, tag, false, userInfo, callback);
}

MC_STATUS MC_Get_Next_Encapsulated_Value_To_Function(int id, unsigned long tag, void *userInfo,
                                                     MC_GetValueCallback callback) {
  return FrameRead(id, tag, true, userInfo, callback);
}

} // namespace plat
