/*
 * Turns a JPEG 2000 image held in memory into interleaved samples by way of OpenJPEG, which pulls
 * its input through callbacks that share one cursor over the caller's buffer. The header is read
 * first and its size checked against a ceiling, and only then are the pixels decoded and copied
 * out. Failures after the codec exists fall through to one cleanup at the end, and the output
 * vector is changed only on success.
 */
#include "platform/dicomtk/J2kDecoder.h"

#include "platform/dicomtk/DicomToolkit.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

struct Source {
  const uint8_t *data;
  size_t length;
  size_t pos;
};

OPJ_SIZE_T ReadFn(void *buffer, OPJ_SIZE_T n, void *user) {
  auto *s = static_cast<Source *>(user);
  // OpenJPEG takes -1 as the end of the data. Before that a short read is normal: at position 90
  // of 100, a request for 20 yields 10.
  if (s->pos >= s->length)
    return OPJ_SIZE_T(-1);
  const size_t k = std::min<size_t>(n, s->length - s->pos);
  memcpy(buffer, s->data + s->pos, k);
  s->pos += k;
  return k;
}

OPJ_OFF_T SkipFn(OPJ_OFF_T n, void *user) {
  auto *s = static_cast<Source *>(user);
  const OPJ_OFF_T room = OPJ_OFF_T(s->length - s->pos);
  // Clamps the move to the buffer on both sides: at position 90 of 100, a skip of 20 moves 10 and
  // a skip of -95 moves -90.
  const OPJ_OFF_T k = std::max<OPJ_OFF_T>(-OPJ_OFF_T(s->pos), std::min(n, room));
  s->pos = size_t(OPJ_OFF_T(s->pos) + k);
  return k;
}

OPJ_BOOL SeekFn(OPJ_OFF_T to, void *user) {
  auto *s = static_cast<Source *>(user);
  if (to < 0 || size_t(to) > s->length)
    return OPJ_FALSE;
  s->pos = size_t(to);
  return OPJ_TRUE;
}

void Quiet(const char *, void *) {}

// The decoder keeps a 32-bit integer per sample: an image whose header asks
// for more than the decoded-pixel ceiling is refused before it is decoded.
bool FitsCeiling(const opj_image_t &image) {
  const int64_t width = int64_t(image.x1) - image.x0, height = int64_t(image.y1) - image.y0;
  return width >= 0 && height >= 0 &&
         width * height * image.numcomps * int64_t(sizeof(OPJ_INT32)) <= kMaxDecodedPixelBytes;
}

} // namespace

bool DecodeJ2k(const uint8_t *data, size_t length, int bitsAllocated, std::vector<uint8_t> &out) {
  if (!data || length < 4)
    return false;
  // a raw code stream starts with SOC and SIZ markers; anything else is taken as JP2
  const bool raw = data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51;
  opj_codec_t *codec = opj_create_decompress(raw ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  if (!codec)
    return false;
  opj_set_error_handler(codec, Quiet, nullptr);
  opj_set_warning_handler(codec, Quiet, nullptr);
  opj_set_info_handler(codec, Quiet, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  Source src{data, length, 0};
  opj_stream_t *stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_image_t *image = nullptr;
  bool ok = false;
  if (stream && opj_setup_decoder(codec, &params)) {
    opj_stream_set_read_function(stream, ReadFn);
    opj_stream_set_skip_function(stream, SkipFn);
    opj_stream_set_seek_function(stream, SeekFn);
    // The null free callback leaves src, a local variable, in this function's hands.
    opj_stream_set_user_data(stream, &src, nullptr);
    opj_stream_set_user_data_length(stream, length);
    ok = opj_read_header(stream, codec, &image) && image && FitsCeiling(*image) &&
         opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
  }
  if (ok && image && image->numcomps > 0) {
    const OPJ_UINT32 w = image->comps[0].w, h = image->comps[0].h, nc = image->numcomps;
    // The copy below uses one index for all components, so each must have the size of the first;
    // an image with subsampled components is refused.
    for (OPJ_UINT32 c = 0; c < nc; ++c)
      ok = ok && image->comps[c].data && image->comps[c].w == w && image->comps[c].h == h;
    if (ok) {
      const size_t n = size_t(w) * h;
      const size_t width = bitsAllocated <= 8 ? 1 : 2;
      out.assign(n * nc * width, 0);
      for (size_t i = 0; i < n; ++i)
        for (OPJ_UINT32 c = 0; c < nc; ++c) {
          const OPJ_INT32 v = image->comps[c].data[i];
          // With three components of two bytes, pixel 2 of component 1 lands at byte (2 * 3 + 1) *
          // 2 = 14.
          uint8_t *p = out.data() + (i * nc + c) * width;
          if (width == 1)
            *p = uint8_t(v);
          else {
            const uint16_t u = uint16_t(v);
            memcpy(p, &u, 2);
          }
        }
    }
  } else
    ok = false;
  if (image)
    opj_image_destroy(image);
  if (stream)
    opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  return ok;
}

} // namespace plat
