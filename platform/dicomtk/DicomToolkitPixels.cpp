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
      int64_t(size) > kMaxDecodedPixelBytes)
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

// Replaces JPEG 2000 pixel data, which DCMTK cannot decode, by native data.
MC_STATUS DecodeJ2kInPlace(DcmDataset *ds) {
  DcmElement *e = nullptr;
  if (ds->findAndGetElement(DCM_PixelData, e).bad() || !e)
    return MC_NORMAL_COMPLETION;
  auto *pixels = dynamic_cast<DcmPixelData *>(e);
  DcmPixelSequence *seq = nullptr;
  const E_TransferSyntax xfer = ds->getOriginalXfer();
  if (!pixels || pixels->getEncapsulatedRepresentation(xfer, nullptr, seq).bad() || !seq)
    return MC_PARSE_ERROR;
  Sint32 frames = 1;
  if (ds->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
    frames = 1;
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
  std::string all;
  for (const std::string &f : frames)
    all += f;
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
