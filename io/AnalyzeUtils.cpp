/*
 * Builds image file headers and mirrors pixel planes. For NIfTI, a raw header is filled from the
 * image's parameters and the volume matrix, converted by the library, and then given its
 * orientation, description and file names directly on the converted structure. For Analyze 7.5,
 * one method fills the packed header in the host's byte order and another reverses its numeric
 * fields in place, so filling has to come before swapping. No state is kept between calls; the
 * description text alone depends on the general settings singleton.
 */
#include "io/AnalyzeUtils.h"

#include "parameters/GeneralSettings.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

void SwapBytes(unsigned char *p, int n) { std::reverse(p, p + n); }

template <class T> void SwapField(T &v) { SwapBytes(reinterpret_cast<unsigned char *>(&v), int(sizeof(T))); }

// Clears the whole field first, so the bytes behind a short text are zero, and copies at most size
// - 1 bytes so that a terminator remains. size must be at least 1, because size - 1 would wrap
// around at 0.
void CopyText(char *to, size_t size, const std::string &text) {
  std::memset(to, 0, size);
  std::memcpy(to, text.data(), std::min(size - 1, text.size()));
}

} // namespace

std::string AnalyzeUtils::sequenceValue(float value) {
  if (value == 0.0f)
    return "NA";
  // Four significant digits first, then one decimal: the fixed form with that
  // precision; beyond four integer digits the exponent form takes over.
  const double v = value;
  // The power of ten of the leading digit: 2000 gives 3 and 0.5 gives -1. Zero has to leave before
  // this line, since its logarithm is minus infinity.
  const int exponent = int(std::floor(std::log10(std::fabs(v))));
  if (exponent >= 4) {
    // d.ddd and a signed exponent of at least three digits, halves away from zero
    double mantissa = std::round(std::fabs(v) / std::pow(10.0, exponent - 3));
    int ex = exponent;
    // Rounding can carry into a fifth digit: 99996 has exponent 4, becomes 9999.6 and rounds to
    // 10000. It is brought back to 1000 with exponent 5 and prints as 1.000E+005.
    if (mantissa >= 10000) {
      mantissa /= 10;
      ++ex;
    }
    const long m = long(mantissa);
    return plat::Format("%s%ld.%03ldE+%03d", v < 0 ? "-" : "", m / 1000, m % 1000, ex);
  }
  // unit is the place value of the fourth significant digit. 1234.56 has exponent 3 and unit 1, so
  // it prints as 1235.0; 2.46 passes unchanged and the format alone shortens it to 2.5.
  const double unit = std::pow(10.0, exponent - 3);
  const double rounded = std::round(v / unit) * unit;
  return plat::Format("%.1f", rounded);
}

// A null image, an image without parameters and a setting other than 1 or 2 all give an empty
// text.
std::string AnalyzeUtils::niftiDescription(nImage *image) {
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  if (!p)
    return {};
  std::string text;
  switch (GeneralSettings::GetInstance()->niftiDescrInfo) {
  case 1:
    text = "-TR: " + sequenceValue(p->repetitionTime) + " -TE: " + sequenceValue(p->echoTime) +
           " -FA: " + sequenceValue(p->flipAngle) + " -TI: " + sequenceValue(p->inversionTime);
    break;
  case 2:
    text = p->patientName.value_or("");
    break;
  default:
    break;
  }
  return text.substr(0, 80);
}

nifti_image *AnalyzeUtils::create_NIFTI_hdr(nImage *image, int dim3, int dim4, int ndim, float timeStep,
                                            const std::string &fileName, int singleFile, int datatype,
                                            float **matrix) {
  nifti_1_header h;
  std::memset(&h, 0, sizeof h);
  const ImagePar *p = image->GetImageParameters();
  h.sizeof_hdr = 348;
  h.regular = 'r';
  h.dim[0] = short(ndim);
  h.dim[1] = short(image->width);
  h.dim[2] = short(image->height);
  h.dim[3] = short(dim3);
  h.dim[4] = short(dim4);
  h.datatype = short(datatype);
  int bytes = 0, swap = 0;
  // The library supplies the bytes per voxel for the type code, so bitpix cannot disagree with
  // datatype; a 2-byte type gives 16.
  nifti_datatype_sizes(datatype, &bytes, &swap);
  h.bitpix = short(8 * bytes);
  h.pixdim[0] = 0;
  h.pixdim[1] = p ? p->pixelSpacingRow : 1.0f;
  h.pixdim[2] = p ? p->pixelSpacingColumn : 1.0f;
  h.pixdim[3] = p ? p->sliceSpacing : 1.0f;
  // The slices of a gapped stack lie further apart than the record's spacing
  // says; the matrix knows, and the qform must agree with it.
  if (matrix) {
    // The third matrix column is the step from one slice to the next, and its length is the true
    // slice distance. A column of (0, 0, 6) against a recorded spacing of 5 puts 6 into the
    // header; differences within one part in ten thousand keep the recorded value.
    const double step = std::sqrt(double(matrix[1][3]) * matrix[1][3] + double(matrix[2][3]) * matrix[2][3] +
                                  double(matrix[3][3]) * matrix[3][3]);
    if (step > 0 && std::fabs(step - h.pixdim[3]) > 1e-4 * step)
      h.pixdim[3] = float(step);
  }
  if (ndim >= 4)
    h.pixdim[4] = timeStep;
  // Millimetres (2) and seconds (8) combined, so timeStep is to be given in seconds.
  h.xyzt_units = 10;
  h.qform_code = 1;
  h.sform_code = 1;
  const float sign = singleFile == 1 ? -1.0f : 1.0f;
  for (int c = 0; c < 4; ++c) {
    // The matrix counts from 1 and the header rows from 0, hence c + 1; c == 3 carries the
    // translation, which takes the same sign as its row.
    h.srow_x[c] = sign * matrix[1][c + 1];
    h.srow_y[c] = sign * matrix[2][c + 1];
    h.srow_z[c] = matrix[3][c + 1];
  }
  if (singleFile == 1)
    std::memcpy(h.magic, "n+1", 4);

  nifti_image *nim = nifti_convert_nhdr2nim(h, nullptr);
  if (!nim)
    return nullptr;
  // The library reads no orientation from a header without magic; the pair
  // carries it all the same.
  nim->qform_code = nim->sform_code = 1;
  for (int c = 0; c < 4; ++c) {
    nim->sto_xyz.m[0][c] = h.srow_x[c];
    nim->sto_xyz.m[1][c] = h.srow_y[c];
    nim->sto_xyz.m[2][c] = h.srow_z[c];
    nim->sto_xyz.m[3][c] = c == 3 ? 1.0f : 0.0f;
  }
  // The inverse is derived from sto_xyz, so it has to follow the loop that fills all four rows.
  nim->sto_ijk = nifti_mat44_inverse(nim->sto_xyz);
  // One orientation per file: the qform holds the rows the sform holds.
  for (int c = 0; c < 4; ++c) {
    nim->qto_xyz.m[0][c] = h.srow_x[c];
    nim->qto_xyz.m[1][c] = h.srow_y[c];
    nim->qto_xyz.m[2][c] = h.srow_z[c];
  }
  // The null arguments are the voxel sizes, which are not wanted here because pixdim already
  // supplied them. qfac records whether the axes are left-handed, which a quaternion alone cannot
  // express.
  nifti_mat44_to_quatern(nim->qto_xyz, &nim->quatern_b, &nim->quatern_c, &nim->quatern_d, &nim->qoffset_x,
                         &nim->qoffset_y, &nim->qoffset_z, nullptr, nullptr, nullptr, &nim->qfac);
  nim->qto_ijk = nifti_mat44_inverse(nim->qto_xyz);
  // The library keeps 79 characters and a terminator, and writes no more:
  // readers of the header look for the terminator.
  CopyText(nim->descrip, sizeof nim->descrip, niftiDescription(image));
  CopyText(nim->aux_file, sizeof nim->aux_file, kProductName);
  // The 0 turns off the library's check for existing files, so a name already in use is accepted.
  nifti_set_filenames(nim, fileName.c_str(), 0, 1);
  return nim;
}

// Builds the mirrored plane in a buffer and copies it back, as rows would otherwise be overwritten
// before they were read. With height 3, row 2 goes to row 0 and row 1 stays.
void AnalyzeUtils::flip_imageUpDown(short *plane, int width, int height) {
  if (!plane || width <= 0 || height <= 0)
    return;
  std::vector<short> tmp(size_t(width) * size_t(height));
  for (int r = 0; r < height; ++r)
    std::copy(plane + size_t(height - 1 - r) * width, plane + size_t(height - r) * width,
              tmp.begin() + ptrdiff_t(size_t(r) * width));
  std::copy(tmp.begin(), tmp.end(), plane);
}

void AnalyzeUtils::flip_imageLeftRight(short *plane, int width, int height) {
  if (!plane || width <= 0 || height <= 0)
    return;
  for (int r = 0; r < height; ++r)
    std::reverse(plane + size_t(r) * width, plane + size_t(r + 1) * width);
}

void AnalyzeUtils::swap_long(unsigned char *bytes) { SwapBytes(bytes, 4); }
void AnalyzeUtils::swap_short(unsigned char *bytes) { SwapBytes(bytes, 2); }

// Reverses each listed field in place, so a second call restores the first state. After one call
// the numbers no longer read correctly on this host; sizeof_hdr 348, for example, has its four
// bytes reversed.
void AnalyzeUtils::swap_hdr(dsr *h) {
  SwapField(h->hk.sizeof_hdr);
  SwapField(h->hk.extents);
  SwapField(h->hk.session_error);
  for (auto &d : h->dime.dim)
    SwapField(d);
  SwapField(h->dime.unused1);
  SwapField(h->dime.datatype);
  SwapField(h->dime.bitpix);
  SwapField(h->dime.dim_un0);
  for (auto &d : h->dime.pixdim)
    SwapField(d);
  SwapField(h->dime.vox_offset);
  // funused1 holds the scale factor and stays as written
  SwapField(h->dime.funused2);
  SwapField(h->dime.funused3);
  SwapField(h->dime.cal_max);
  SwapField(h->dime.cal_min);
  SwapField(h->dime.compressed);
  SwapField(h->dime.verified);
  SwapField(h->dime.glmax);
  SwapField(h->dime.glmin);
}

// Assigns selected fields and does not clear the rest, such as descrip or dim[5] to dim[7]; those
// keep whatever the caller's structure held.
void AnalyzeUtils::create_analyze_header(dsr *h, nImage *image, int dim3, int xSize, int ySize,
                                         unsigned short *origin, float scale, bool eightBit) {
  h->hk.sizeof_hdr = 348;
  h->hk.extents = 16384;
  h->hk.regular = 'r';
  h->dime.dim[0] = 4;
  h->dime.dim[1] = int16_t(image->width);
  h->dime.dim[2] = int16_t(image->height);
  h->dime.dim[3] = int16_t(dim3);
  h->dime.dim[4] = 1;
  // The type code and bitpix must change together: 2 goes with 8 bits, 4 with signed 16 bits.
  h->dime.datatype = eightBit ? 2 : 4;
  h->dime.bitpix = eightBit ? 8 : 16;
  for (auto &d : h->dime.pixdim)
    d = 0;
  h->dime.pixdim[1] = float(xSize);
  h->dime.pixdim[2] = float(ySize);
  const ImagePar *p = image->GetImageParameters();
  h->dime.pixdim[3] = p ? p->sliceSpacing : 1.0f;
  h->dime.vox_offset = 0;
  h->dime.cal_max = h->dime.cal_min = 0;
  h->dime.glmax = h->dime.glmin = 0;
  h->dime.funused1 = scale;
  std::memcpy(h->dime.vox_units, "mm.\0", 4);
  h->dime.cal_units[0] = ' ';
  h->dime.cal_units[1] = '\0';
  h->hist.orient = 0;
  std::memset(h->hist.originator, 0, sizeof h->hist.originator);
  // Each coordinate is stored low byte first whatever the host's order: 300 (0x012C) becomes 2C
  // 01. Without an origin the field stays zero.
  for (int i = 0; i < 3 && origin; ++i) {
    h->hist.originator[2 * i] = char(origin[i] & 0xFF);
    h->hist.originator[2 * i + 1] = char(origin[i] >> 8);
  }
}
