// The NIfTI-1 header builder, the plane mirrors and the Analyze 7.5 header.

#include "io/AnalyzeUtils.h"

#include "parameters/GeneralSettings.h"
#include "pixstore/nImage.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Owns the header the builder returns and frees it when the scope ends, also when an ASSERT leaves
// the test early. Copying is disabled because two owners would free the same image twice.
struct Header {
  nifti_image *nim;
  explicit Header(nifti_image *n) : nim(n) {}
  ~Header() { nifti_image_free(nim); }
  Header(const Header &) = delete;
  Header &operator=(const Header &) = delete;
};

// An image record and a position matrix that agree with each other: the matrix columns have
// lengths 0.9, 0.8 and 3.5, the same as the spacings stored in the record. Tests that need a
// disagreement change one side afterwards.
struct Fixture {
  nImage image{nullptr, "/data/a.dcm"};
  // Indexed from 1 to 4 in both directions; FreeMatrix must be given the same bounds.
  float **M = MathUtils::GetMatrix(1, 4, 1, 4);
  Fixture() {
    image.width = 64;
    image.height = 48;
    ImagePar &p = *image.GetImageParameters();
    p.pixelSpacingRow = 0.9f;
    p.pixelSpacingColumn = 0.8f;
    p.sliceSpacing = 3.5f;
    p.repetitionTime = 2000;
    // The zero echo and inversion times are what the description test expects to see printed as
    // "NA".
    p.echoTime = 0;
    p.flipAngle = 90;
    p.inversionTime = 0;
    // a rotation about x with the voxel sizes as column lengths
    const float cs = std::cos(0.2f), sn = std::sin(0.2f);
    const float rows[4][4] = {
        {0.9f, 0, 0, -30}, {0, 0.8f * cs, -3.5f * sn, 20}, {0, 0.8f * sn, 3.5f * cs, -10}, {0, 0, 0, 1}};
    // Moves the 0-based table into the 1-based matrix, so rows[0][3], the x offset of -30, lands
    // in M[1][4].
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        M[r + 1][c + 1] = rows[r][c];
  }
  ~Fixture() { MathUtils::FreeMatrix(M, 1, 4, 1, 4); }
  Fixture(const Fixture &) = delete;
  Fixture &operator=(const Fixture &) = delete;
};

} // namespace

TEST(AnalyzeUtils, NiftiHeaderFields) {
  Fixture f;
  // Runs the checks for a header and image pair (0) and for a single .nii file (1), which differ
  // in file type, name and the sign of two matrix rows.
  for (int single : {0, 1}) {
    SCOPED_TRACE(single);
    Header h(AnalyzeUtils::create_NIFTI_hdr(&f.image, 20, 5, 3, 2.5f, "/tmp/out", single, DT_FLOAT32, f.M));
    ASSERT_NE(h.nim, nullptr);
    EXPECT_EQ(h.nim->ndim, 3);
    EXPECT_EQ(h.nim->nx, 64);
    EXPECT_EQ(h.nim->ny, 48);
    EXPECT_EQ(h.nim->nz, 20);
    EXPECT_EQ(h.nim->nbyper, 4);
    EXPECT_FLOAT_EQ(h.nim->dx, 0.9f);
    EXPECT_FLOAT_EQ(h.nim->dz, 3.5f);
    EXPECT_EQ(h.nim->pixdim[4], 0.0f); // ndim 3: no time step
    EXPECT_EQ(h.nim->qform_code, 1);
    EXPECT_EQ(h.nim->sform_code, 1);
    EXPECT_STREQ(h.nim->aux_file, "Velmorane");
    EXPECT_STREQ(h.nim->descrip, "-TR: 2000.0 -TE: NA -FA: 90.0 -TI: NA");
    EXPECT_EQ(h.nim->nifti_type, single ? NIFTI_FTYPE_NIFTI1_1 : NIFTI_FTYPE_ANALYZE);
    EXPECT_EQ(std::string(h.nim->fname), single ? "/tmp/out.nii" : "/tmp/out.hdr");
    // The single file has its x and y rows negated, which turns DICOM's left and posterior axes
    // into NIfTI's right and anterior ones; the pair keeps the matrix signs. The x offset of -30
    // thus becomes 30 in the .nii case. The z row is the same in both.
    const float sign = single ? -1.0f : 1.0f;
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(h.nim->sto_xyz.m[0][c], sign * f.M[1][c + 1]);
      EXPECT_FLOAT_EQ(h.nim->sto_xyz.m[1][c], sign * f.M[2][c + 1]);
      EXPECT_FLOAT_EQ(h.nim->sto_xyz.m[2][c], f.M[3][c + 1]);
    }
    // One orientation per file: the quaternion describes the sform's rows.
    const mat44 q = nifti_quatern_to_mat44(h.nim->quatern_b, h.nim->quatern_c, h.nim->quatern_d,
                                           h.nim->qoffset_x, h.nim->qoffset_y, h.nim->qoffset_z, h.nim->dx,
                                           h.nim->dy, h.nim->dz, h.nim->qfac);
    // Compared with a tolerance because the rotation goes through a quaternion in single precision
    // and back.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(q.m[r][c], h.nim->sto_xyz.m[r][c], 1e-4) << r << "," << c;
  }
  // With four dimensions the volume count 5 and the time step 2.5 must reach the header, and
  // DT_INT16 takes 2 bytes per voxel.
  Header four(AnalyzeUtils::create_NIFTI_hdr(&f.image, 20, 5, 4, 2.5f, "/tmp/out", 1, DT_INT16, f.M));
  EXPECT_EQ(four.nim->nt, 5);
  EXPECT_FLOAT_EQ(four.nim->dt, 2.5f);
  EXPECT_EQ(four.nim->nbyper, 2);
}

TEST(AnalyzeUtils, SliceSizeOfAGappedStackComesFromTheMatrix) {
  // Slices 3.5 mm thick lying 5 mm apart: the qform must step as the sform does.
  Fixture f;
  // Stretches only the slice column, from length 3.5 to 5, while the record keeps its spacing of
  // 3.5. A header built from the record alone would fail the dz check.
  for (int r = 1; r <= 3; ++r)
    f.M[r][3] *= 5.0f / 3.5f;
  Header h(AnalyzeUtils::create_NIFTI_hdr(&f.image, 20, 5, 3, 2.5f, "/tmp/out", 1, DT_INT16, f.M));
  EXPECT_NEAR(h.nim->dz, 5.0f, 1e-5);
  EXPECT_FLOAT_EQ(h.nim->dx, 0.9f); // the in-plane sizes stay the record's
  const mat44 q = nifti_quatern_to_mat44(h.nim->quatern_b, h.nim->quatern_c, h.nim->quatern_d,
                                         h.nim->qoffset_x, h.nim->qoffset_y, h.nim->qoffset_z, h.nim->dx,
                                         h.nim->dy, h.nim->dz, h.nim->qfac);
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(q.m[r][2], h.nim->sto_xyz.m[r][2], 1e-4) << r;
  // A matrix that agrees with the record to rounding keeps the record's value exactly.
  Fixture same;
  // Rebuilding 3.5 from the sine and cosine terms can be off in the last digits, so this exact
  // comparison shows that the record's value was used.
  Header kept(AnalyzeUtils::create_NIFTI_hdr(&same.image, 20, 5, 3, 2.5f, "/tmp/out", 1, DT_INT16, same.M));
  EXPECT_EQ(kept.nim->dz, 3.5f);
}

TEST(AnalyzeUtils, DescriptionChoices) {
  Fixture f;
  GeneralSettings &g = *GeneralSettings::GetInstance();
  // The settings object is shared by the whole process, so the old value is put back at the end;
  // otherwise later tests would see a different description.
  const int kept = g.niftiDescrInfo;
  f.image.GetImageParameters()->patientName = std::string(100, 'x');
  g.niftiDescrInfo = 2;
  EXPECT_EQ(AnalyzeUtils::niftiDescription(&f.image), std::string(80, 'x'));
  {
    // The header holds the first 79 and its terminator, in memory and in the file.
    Header h(AnalyzeUtils::create_NIFTI_hdr(&f.image, 20, 1, 3, 0, "/tmp/out", 1, DT_INT16, f.M));
    EXPECT_EQ(std::string(h.nim->descrip), std::string(79, 'x'));
    const nifti_1_header written = nifti_convert_nim2nhdr(h.nim);
    // The length is bounded by the field size, so the read stays inside the array even if no
    // terminator was written.
    EXPECT_EQ(std::string(written.descrip, strnlen(written.descrip, sizeof written.descrip)),
              std::string(79, 'x'));
  }
  g.niftiDescrInfo = 0;
  EXPECT_EQ(AnalyzeUtils::niftiDescription(&f.image), "");
  g.niftiDescrInfo = kept;
  // Ordinary values get one decimal and zero becomes "NA". The large value switches to four
  // significant digits with a three-digit exponent, and its tie is rounded up: 12345 gives 1.235,
  // where glibc's printf would round to the even 1.234.
  const std::pair<float, const char *> values[] = {{2000, "2000.0"}, {0, "NA"},
                                                   {2.345f, "2.3"},  {123.46f, "123.5"},
                                                   {-7.5f, "-7.5"},  {12345, "1.235E+004"}};
  for (const auto &[v, text] : values)
    EXPECT_EQ(AnalyzeUtils::sequenceValue(v), text) << v;
}

TEST(AnalyzeUtils, FlipsAndSwaps) {
  // Two rows of three pixels, so a mix-up of width and height would show in the result.
  std::vector<short> plane = {1, 2, 3, 4, 5, 6};
  AnalyzeUtils::flip_imageUpDown(plane.data(), 3, 2);
  EXPECT_EQ(plane, (std::vector<short>{4, 5, 6, 1, 2, 3}));
  plane = {1, 2, 3, 4, 5, 6};
  AnalyzeUtils::flip_imageLeftRight(plane.data(), 3, 2);
  EXPECT_EQ(plane, (std::vector<short>{3, 2, 1, 6, 5, 4}));

  unsigned char b[4] = {1, 2, 3, 4};
  AnalyzeUtils::swap_long(b);
  EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{4, 3, 2, 1}));
  // Works on the bytes the previous swap left, 4 3 2 1, and exchanges only the first two.
  AnalyzeUtils::swap_short(b);
  EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{3, 4, 2, 1}));
}

TEST(AnalyzeUtils, AnalyzeHeaderAndItsSwap) {
  Fixture f;
  dsr h;
  std::memset(&h, 0, sizeof h);
  // The middle value has two different bytes, so the checks below can tell the byte order.
  unsigned short origin[3] = {32, 0x0102, 7};
  AnalyzeUtils::create_analyze_header(&h, &f.image, 20, 2, 3, origin, 0.5f, false);
  // A live view of the header, so it also shows the effect of the swaps further down. Offsets are
  // used where a field is unaligned or holds something other than its declared type.
  const auto *bytes = reinterpret_cast<const unsigned char *>(&h);
  EXPECT_EQ(h.hk.sizeof_hdr, 348);
  EXPECT_EQ(h.hk.extents, 16384);
  EXPECT_EQ(h.dime.dim[0], 4);
  EXPECT_EQ(h.dime.dim[3], 20);
  EXPECT_EQ(h.dime.datatype, 4);
  EXPECT_EQ(h.dime.bitpix, 16);
  // This is 2, not the record's row spacing of 0.9, whereas pixdim[3] does follow the record's
  // slice spacing.
  EXPECT_EQ(h.dime.pixdim[1], 2.0f);
  EXPECT_EQ(h.dime.pixdim[3], 3.5f);
  float scale;
  std::memcpy(&scale, bytes + 112, 4);
  EXPECT_EQ(scale, 0.5f);
  EXPECT_EQ(std::memcmp(bytes + 56, "mm.\0", 4), 0);
  EXPECT_EQ(bytes[60], ' ');
  // The origin begins at the odd offset 253 as 16-bit little-endian values: 0x0102 is stored as 02
  // at 255 and 01 at 256.
  EXPECT_EQ(bytes[253], 32);
  EXPECT_EQ(bytes[255], 0x02);
  EXPECT_EQ(bytes[256], 0x01);
  EXPECT_EQ(bytes[257], 7);

  // 348 is 0x0000015C, so after the swap its lowest byte, 5C, comes last in the four-byte field.
  AnalyzeUtils::swap_hdr(&h);
  EXPECT_EQ(bytes[3], 0x5C); // 348 big-endian
  std::memcpy(&scale, bytes + 112, 4);
  EXPECT_EQ(scale, 0.5f); // the scale factor stays as written
  // A second swap must bring the header back to its original byte order.
  AnalyzeUtils::swap_hdr(&h);
  EXPECT_EQ(h.dime.datatype, 4);
}
