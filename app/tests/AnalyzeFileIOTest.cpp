// Reading and writing Analyze/NIfTI files through the domain, the mosaic
// writer, and the files checked with nibabel (Debian's python3) where it is
// installed.

#include "app/fileio/AnalyzeFileIO.h"

#include "app/domain/ImageGeometryOps.h"
#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "app/tests/AppTestSupport.h"
#include "io/AnalyzeUtils.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TAttWin.h"
#include "pixstore/TPaletteManager.h"
#include "platform/rtl/Classes.h"
#include "seriesdesk/SeriesDialogs.h"
#include "tagkit/tests/TestEnv.h"
#include "testsupport/OutputHash.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Exercises the Analyze/NIfTI readers and writers on small files whose voxels follow a formula, so
// an expected pixel can be worked out by hand. WriteNifti builds a file with the nifti library,
// Load or LoadOverlay brings it into a WinDomain, and the tests then look at pixels, scales,
// windows and geometry; saved files go back through Load, the library or Nibabel. Three tests fold
// many loads or saves into one hash and compare it with a stored constant. The tests change the
// process-wide GeneralSettings, so a setting has to be made before the load or save it is meant to
// affect.
class AnalyzeTest : public ::testing::Test {
protected:
  // Assigns a default-constructed object over the singleton's contents, so a setting left changed
  // by one test, even one that stopped at a failed ASSERT, does not reach the next. Other
  // singletons, such as GeneralAttrib, are not reset here.
  void TearDown() override { *GeneralSettings::GetInstance() = GeneralSettings(); }
};

// Writes a NIfTI (or Analyze) file of nx x ny x nz x nt voxels of one type;
// value(i) gives voxel i in file order.
std::string WriteNifti(const std::string &name, int datatype, int nx, int ny, int nz, int nt,
                       const std::function<double(size_t)> &value,
                       const std::function<void(nifti_image &)> &edit = {}) {
  const std::string path = tagkit_test::NewPath(name);
  // The first entry is the number of dimensions: a single volume is written as a 3-D file, and nt
  // is declared as a fourth dimension from two volumes on.
  int dims[8] = {nt > 1 ? 4 : 3, nx, ny, nz, nt, 1, 1, 1};
  nifti_image *nim = nifti_make_new_nim(dims, datatype, 1);
  // The library's struct holds the voxel size twice, as dx, dy, dz and in pixdim. Both are set
  // alike so that the size does not depend on which of them is used.
  nim->dx = 0.5f;
  nim->dy = 0.75f;
  nim->dz = 2.0f;
  nim->pixdim[1] = 0.5f;
  nim->pixdim[2] = 0.75f;
  nim->pixdim[3] = 2.0f;
  nim->dt = nim->pixdim[4] = 2.5f;
  for (size_t i = 0; i < nim->nvox; ++i) {
    // value must stay within the range of the chosen type: converting a double that does not fit
    // an integer type has no defined result.
    const double v = value(i);
    switch (datatype) {
    case DT_INT16:
      static_cast<int16_t *>(nim->data)[i] = int16_t(v);
      break;
    case DT_UINT8:
      static_cast<uint8_t *>(nim->data)[i] = uint8_t(v);
      break;
    case DT_FLOAT32:
      static_cast<float *>(nim->data)[i] = float(v);
      break;
    case DT_FLOAT64:
      static_cast<double *>(nim->data)[i] = v;
      break;
    case DT_UINT16:
      static_cast<uint16_t *>(nim->data)[i] = uint16_t(v);
      break;
    case DT_UINT32:
      static_cast<uint32_t *>(nim->data)[i] = uint32_t(v);
      break;
    default:
      // A type without a case of its own is filled as 32-bit integers, so such a type needs voxels
      // of at least four bytes. DT_INT32 comes this way.
      static_cast<int32_t *>(nim->data)[i] = int32_t(v);
      break;
    }
  }
  // Runs after the voxels are filled and before the file is written, so an edit can overrule any
  // header field set above and even replace the data block.
  if (edit)
    edit(*nim);
  // The 0 turns off the library's check for an existing file, so a name that is used again is
  // overwritten rather than refused.
  nifti_set_filenames(nim, path.c_str(), 0, 1);
  nifti_image_write(nim);
  // Frees the voxel block along with the struct, which is why an edit that swaps the block has to
  // use malloc or realloc memory.
  nifti_image_free(nim);
  return path;
}

// Calls the reader directly, without the file handler factory, so a test needs no handler set up
// first. Several files go in as one list, in the order given, and make one series. Exceptions from
// the reader pass through to the test.
void Load(WinDomain &d, const std::vector<std::string> &files) {
  plat::TStringList list;
  for (const auto &f : files)
    list.Add(f);
  ImageAnalyzeFileIO io;
  io.loadImageSeries(&list, &d, 1, 1, 1, nullptr, nullptr);
}

// A transverse series as a DICOM load leaves it: `count` images of n x n
// with pixel scale `scale`, and the geometry matrix M.
void TransverseSeries(WinDomain &d, int count, int n, float scale) {
  // Pixel k of image i holds k - 3 + 100 i, so a value tells both its place and its image. With n
  // = 8, image 2 runs from 197 to 260.
  FillSeries(d, count, [&](int i) {
    return NewImage(n, n, [&](nImage &im, ImagePar &p) {
      for (int k = 0; k < im.pixelCount; ++k)
        im.pixels[size_t(k)] = int16_t(k - 3 + 100 * i);
      im.pixelScale = scale;
      // The same -3 in the whole series: it is the lowest value of the first image, while imageMax
      // grows with the image number.
      im.imageMin = -3;
      im.imageMax = int16_t(im.pixelCount - 4 + 100 * i);
      im.sliceNo = i + 1;
      p.pixelSpacingRow = 0.5f;
      p.pixelSpacingColumn = 0.5f;
      p.sliceSpacing = 3.0f;
      p.repetitionTime = 2000;
      p.flipAngle = 90;
    });
  });
  ImageGeometryOps::setAnalyzeDefault(d.imageSeries.geometry);
  // Row by row: the first three columns are the steps along the pixel axes and the slices, the
  // fourth is the position of the first pixel, here (-60, -40, 10). The values are copied to M
  // with 1 added to both indices, because M counts from 1.
  const float rows[4][4] = {{0.5f, 0, 0, -60}, {0, 0.5f, 0, -40}, {0, 0, 3.0f, 10}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      d.imageSeries.geometry.M[r + 1][c + 1] = rows[r][c];
}

// nibabel's view of a file: shape, sform, qform and the scaled data, as lines
// of numbers; empty when nibabel is not installed.
std::vector<std::string> Nibabel(const std::string &file) {
  // A non-zero exit status means the import failed. The empty result tells the caller to leave out
  // the nibabel checks, which is different from a failed check.
  if (std::system("/usr/bin/python3 -c 'import nibabel' 2>/dev/null") != 0)
    return {};
  const std::string out = tagkit_test::NewPath("nib.txt");
  const std::string script = tagkit_test::NewPath("nib.py");
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before python is started on it. The data line holds at most 64 voxels with x running fastest,
  // the order in the file.
  std::ofstream(script) << "import sys, nibabel, numpy\n"
                           "img = nibabel.load(sys.argv[1])\n"
                           "h = img.header\n"
                           "with open(sys.argv[2], 'w') as f:\n"
                           "  print(' '.join(map(str, img.shape)), file=f)\n"
                           "  print(' '.join('%g' % v for v in img.get_sform().ravel()), file=f)\n"
                           "  print(' '.join('%g' % v for v in img.get_qform().ravel()), file=f)\n"
                           "  d = numpy.asanyarray(img.dataobj).astype(float)\n"
                           "  print(' '.join('%g' % v for v in d.ravel(order='F')[:64]), file=f)\n"
                           "  print(str(h['aux_file'].astype(str)), float(h['cal_max']), file=f)\n";
  // A script that fails returns one line instead of five, so the caller's check of the line count
  // fails and prints this text.
  if (std::system(("/usr/bin/python3 " + script + " " + file + " " + out).c_str()) != 0)
    return {"nibabel failed"};
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Reads numbers separated by blanks and stops at the first word that is not a number, so a damaged
// line shows up as too few values rather than as an error here.
std::vector<double> Numbers(const std::string &line) {
  std::istringstream in(line);
  std::vector<double> v;
  for (double x; in >> x;)
    v.push_back(x);
  return v;
}

} // namespace

TEST_F(AnalyzeTest, OwnScaledFileReadsPhysicalValues) {
  // own mark and cal_max 0.25: values v x 0.25, rescaled to SclMax steps
  const std::string own = WriteNifti(
      "own.nii", DT_INT16, 4, 4, 2, 1, [](size_t i) { return double(i) * 10; },
      [](nifti_image &n) {
        // Both fields are needed for the scale to count: the mark in aux_file says whose file it
        // is, and cal_max then holds the value of one step.
        std::strcpy(n.aux_file, "Velmorane");
        n.cal_max = 0.25f;
      });
  WinDomain d;
  Load(d, {own});
  ASSERT_EQ(d.getImageCount(), 2);
  // The highest voxel, number 31 of 0 to 31, lies in the second slice. It holds 310, which is 77.5
  // after the factor 0.25.
  nImage *second = d.imageSeries.activeImageArray->getItem(1);
  // 77.5 is spread over 5000 steps, which gives 0.0155 a step; pixel 0 of this slice should then
  // hold about 5000.
  const float scale = (310 * 0.25f) / 5000.0f;
  EXPECT_NEAR(second->pixelScale, scale, 1e-6);
  // without an orientation the header's axes run left to right and
  // posterior to anterior: the last voxel lands on the first pixel
  EXPECT_NEAR(second->pixels[0] * second->pixelScale, 310 * 0.25f, 0.01);
  EXPECT_EQ(second->GetImageParameters()->fileType, FT_NIFTI);

  // a foreign "a" is part of the name but not our mark; own with cal_max 0 is scale 1
  for (const char *aux : {"a", "Velmorane"}) {
    const std::string f = WriteNifti(
        "mark.nii", DT_INT16, 4, 4, 1, 1, [](size_t i) { return double(i) * 10; },
        [&](nifti_image &n) {
          std::strcpy(n.aux_file, aux);
          // The foreign mark gets a cal_max that would show if it were used: 150 x 0.25 spread
          // over 5000 steps is 0.0075, not the expected 1. The own mark gets 0, which must not
          // become a scale of 0.
          n.cal_max = std::strcmp(aux, "a") == 0 ? 0.25f : 0.0f;
        });
    WinDomain e;
    Load(e, {f});
    nImage *im = e.imageSeries.activeImageArray->First();
    EXPECT_EQ(im->pixelScale, 1.0f) << aux;
    EXPECT_EQ(im->pixels[0], 150) << aux;
  }
}

TEST_F(AnalyzeTest, RangeRules) {
  struct Case {
    const char *what;
    int type;
    std::function<double(size_t)> value;
    float pixelScale;
    // Expected at pixels[0], because the reader mirrors both axes of these files and so puts the
    // last voxel there.
    int lastPixel;
  };
  // Floats and 16-bit data with a small range are stretched so that the maximum becomes 5000;
  // 16-bit data up to 150 and 8-bit data keep their values at scale 1. In the second case voxel 15
  // holds 15 % 9 = 6, so its pixel is 6 x 5000 / 8 = 3750 at a scale of 0.0016.
  const Case cases[] = {
      {"floats 0..1", DT_FLOAT32, [](size_t i) { return double(i) / 15.0; }, 1.0f / 5000.0f, 5000},
      {"16-bit 0..8", DT_INT16, [](size_t i) { return double(i % 9); }, 8.0f / 5000.0f, 6 * 5000 / 8},
      {"16-bit 0..150", DT_INT16, [](size_t i) { return double(i) * 10; }, 1.0f, 150},
      {"8-bit", DT_UINT8, [](size_t i) { return double(i) * 16; }, 1.0f, 240},
  };
  for (const Case &c : cases) {
    WinDomain d;
    Load(d, {WriteNifti("range.nii", c.type, 4, 4, 1, 1, c.value)});
    nImage *im = d.imageSeries.activeImageArray->First();
    EXPECT_NEAR(im->pixelScale, c.pixelScale, 1e-7) << c.what;
    EXPECT_EQ(im->pixels[0], c.lastPixel) << c.what; // the last voxel, mirrored
  }
  // a constant volume keeps its values and a window of width 0
  WinDomain k;
  Load(k, {WriteNifti("flat.nii", DT_INT16, 4, 4, 1, 1, [](size_t) { return 7.0; })});
  // The width is 0 because lowest and highest value are both 7; the load has to get through that
  // without dividing by the range.
  nImage *flat = k.imageSeries.activeImageArray->First();
  EXPECT_EQ(flat->pixels[5], 7);
  EXPECT_EQ(flat->windowWidth, 0);
}

// The window the label shows (level and width) is the one the picture is
// drawn with (minimum and maximum): with the window detected, the detected
// one; Reset (the default) goes back to the file's range.
TEST_F(AnalyzeTest, TheFirstPictureUsesTheWindowItsLabelShows) {
  // A head of values up to 500 and a small block at 900.
  const auto value = [](size_t i) { return i < 2 ? 900.0 : i == 2 ? 0.0 : double((i * 37) % 500); };
  // The file's range is 0 to 900: voxel 2 is the one zero, and the 900 is held by just 2 of the
  // 256 voxels. A detected window should leave those two out, while the default window stays 900
  // wide around 450 in both rounds.
  for (bool detected : {true, false}) {
    // Has to be set before Load, because the window is chosen while the file is read.
    GeneralSettings::GetInstance()->SclWin = detected;
    WinDomain d;
    Load(d, {WriteNifti("block.nii", DT_INT16, 16, 16, 1, 1, value)});
    nImage *im = d.imageSeries.activeImageArray->First();
    EXPECT_EQ(im->windowWidth, im->windowMax - im->windowMin) << detected;
    // The half is an integer division, so an odd width puts the level half a step low: a window
    // from 0 to 499 has level 249.
    EXPECT_EQ(im->windowLevel, im->windowMin + im->windowWidth / 2) << detected;
    EXPECT_EQ(im->GetImageParameters()->windowWidth, im->windowWidth) << detected;
    // The default window is checked in both rounds because Reset uses it: detection may change the
    // shown window but not this one.
    EXPECT_EQ(im->defaultWindowWidth, 900) << detected;
    EXPECT_EQ(im->defaultWindowLevel, 450) << detected;
    if (detected)
      EXPECT_LT(im->windowMax, 900);
    else
      EXPECT_EQ(im->windowMax, 900);
  }
  GeneralSettings::GetInstance()->SclWin = true;
}

TEST_F(AnalyzeTest, PaddingVolumesAndFailures) {
  // 64 x 128: a 128 x 128 square with 32 empty columns each side
  WinDomain d;
  Load(d, {WriteNifti(
              "tall.nii", DT_INT16, 64, 128, 1, 1, [](size_t) { return 100.0; },
              [](nifti_image &n) { n.qform_code = n.sform_code = 0; })});
  nImage *im = d.imageSeries.activeImageArray->First();
  // ASSERT rather than EXPECT, since the indices below count on rows of 128 pixels and would
  // otherwise read outside the image.
  ASSERT_EQ(im->width, 128);
  ASSERT_EQ(im->height, 128);
  // First and last row, at the two edges: (128 - 64) / 2 = 32 empty columns, so the image fills
  // columns 32 to 95. Full height in both rows shows that nothing was added above or below.
  for (int r : {0, 127}) {
    EXPECT_EQ(im->pixels[size_t(r) * 128 + 31], 0);
    EXPECT_EQ(im->pixels[size_t(r) * 128 + 32], 100);
    EXPECT_EQ(im->pixels[size_t(r) * 128 + 95], 100);
    EXPECT_EQ(im->pixels[size_t(r) * 128 + 96], 0);
  }
  // The parameters keep the file's own 64 columns although the stored image is 128 wide, so code
  // that needs the true size must not take it from width.
  EXPECT_EQ(im->GetImageParameters()->columns, 64);
  EXPECT_EQ(im->GetImageParameters()->pixelSpacingColumn, 0.75f);

  // three volumes: TR 1.0; four: the header's dt; the series gets two dimensions
  for (int nt : {3, 4}) {
    WinDomain v;
    Load(v, {WriteNifti("dyn.nii", DT_INT16, 4, 4, 2, nt, [](size_t i) { return double(i); })});
    EXPECT_EQ(v.getImageCount(), 2 * nt);
    // The header says 2.5 in both rounds, but with three volumes the reader does not take it. The
    // value lives in a singleton, so it is the one left by the latest load.
    EXPECT_EQ(GeneralAttrib::GetInstance()->tempRes, nt == 4 ? 2.5f : 1.0f);
    EXPECT_EQ(v.imageSeries.dynScanCount, nt);
    EXPECT_TRUE(v.isMultiDim());
    // Images are ordered slice by slice within a volume. With two slices, index 2 is the first
    // slice of the second volume.
    EXPECT_EQ(v.imageSeries.activeImageArray->getItem(2)->dynamicNo, 2);
    EXPECT_EQ(v.imageSeries.activeImageArray->getItem(2)->sliceNo, 1);
  }

  WinDomain bad;
  // a small file whose header declares 2000 x 2000 x 2 voxels: refused, nothing allocated for it
  const std::string big = WriteNifti("big.nii", DT_INT16, 4, 4, 2, 1, [](size_t) { return 1.0; });
  {
    // Opened for reading and writing together so that the file is changed in place; opening it for
    // output alone would empty it.
    std::fstream f(big, std::ios::in | std::ios::out | std::ios::binary);
    const int16_t dims[2] = {2000, 2000};
    // The dimensions are 16-bit numbers from byte 40 on, the count first, so byte 42 is nx and the
    // four bytes replace nx and ny. The header then promises 16,000,000 bytes of voxels while the
    // file holds 64.
    f.seekp(42);
    f.write(reinterpret_cast<const char *>(dims), sizeof dims);
  }
  EXPECT_THROW(Load(bad, {big}), plat::Exception);
  // an Analyze pair (no NIfTI magic) with a negative dimension among large
  // ones: the voxel count is negative, and the square of the largest rows
  // times the slices overflowed the size check
  std::string bytes =
      tagkit_test::ReadAll(WriteNifti("negative.nii", DT_INT16, 4, 4, 2, 1, [](size_t) { return 1.0; }));
  const int16_t dims[8] = {6, 22020, 27749, 28525, 24946, 110, -253, 1};
  bytes.replace(40, sizeof dims, reinterpret_cast<const char *>(dims), sizeof dims);
  // The magic string sits in the last four of the 348 header bytes. Cleared, it makes the library
  // take the header for plain Analyze, whose voxels are in a separate .img file.
  bytes.replace(344, 4, 4, '\0');
  const std::string negative = tagkit_test::NewPath("negative.hdr");
  // Header and remainder are split at byte 348 into two files with the same base name, which is
  // how the library finds the second from the first.
  tagkit_test::WriteAll(negative, bytes.substr(0, 348));
  tagkit_test::WriteAll(tagkit_test::NewPath("negative.img"), bytes.substr(348));
  EXPECT_THROW(Load(bad, {negative}), plat::Exception);
  // one dimension declared, the others left over: the volumes the library
  // makes are not read beyond their end
  const std::string line = WriteNifti("line.nii", DT_UINT32, 6, 4, 2, 1, [](size_t i) { return double(i); });
  {
    std::fstream f(line, std::ios::in | std::ios::out | std::ios::binary);
    const int16_t ndim = 1;
    // Byte 40 is the number of dimensions. The 4 and 2 written for ny and nz stay in the header,
    // and the reader must not size its loops by them if the library made a smaller volume.
    f.seekp(40);
    f.write(reinterpret_cast<const char *>(&ndim), sizeof ndim);
  }
  // Two outcomes are accepted: a load with at least one image, or the one exception with exactly
  // this message. The test is about memory access, which a sanitizer build can check.
  try {
    WinDomain one;
    Load(one, {line});
    EXPECT_GE(one.getImageCount(), 1);
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Error in memory segmentation procedure");
  }
  const std::string junk = tagkit_test::NewPath("junk.nii");
  tagkit_test::WriteAll(junk, "not a header");
  try {
    Load(bad, {junk});
    // Reached when the load returns normally, so a file accepted by mistake fails the test instead
    // of passing without a check.
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Cannot open " + junk + ".\nInvalid file format or not enough memory.");
  }
  const std::string cplx = WriteNifti(
      "complex.nii", DT_INT16, 2, 2, 1, 1, [](size_t) { return 1.0; },
      [](nifti_image &n) {
        // The type is changed after the voxels were filled as 16-bit. nbyper must go with it,
        // because the library writes nvox x nbyper bytes: 4 voxels of 8 bytes need 32, and the
        // block was made with 8, hence the realloc. The file holds 64-bit integers despite its
        // name.
        n.datatype = DT_INT64;
        n.nbyper = 8;
        n.data = std::realloc(n.data, n.nvox * 8);
      });
  try {
    Load(bad, {cplx});
    FAIL();
  } catch (const plat::Exception &e) {
    // The message has to name the type as the problem; the text for an unreadable file, checked
    // above, would mislead the user.
    EXPECT_EQ(e.Message(), cplx + " is unsupported NIfTI image format.");
  }
}

TEST_F(AnalyzeTest, InfinitiesAndHugeScalesStayInRange) {
  struct Case {
    const char *what;
    int type;
    std::function<double(size_t)> value;
    std::function<void(nifti_image &)> edit;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Each case breaks float arithmetic in its own way: infinities as minimum and maximum, 15 x 3e38
  // beyond the largest float of about 3.4e38, and a range from -3e38 to 3e38 whose width of 6e38
  // does not fit although both ends do.
  const Case cases[] = {
      {"infinite floats", DT_FLOAT32, [&](size_t i) { return i == 0   ? inf
                                                             : i == 1 ? -inf
                                                                      : double(i); }, {}},
      {"huge slope", DT_INT16, [](size_t i) { return double(i); },
       [](nifti_image &n) { n.scl_slope = 3e38f; }},
      {"huge floats", DT_FLOAT32, [](size_t i) { return i % 2 ? 3e38 : -3e38; }, {}},
  };
  for (const Case &c : cases) {
    WinDomain d;
    Load(d, {WriteNifti("odd.nii", c.type, 4, 4, 1, 1, c.value, c.edit)});
    nImage *im = d.imageSeries.activeImageArray->First();
    // Just the invariants are checked, a finite scale and a window that is not turned round, since
    // no particular pixel value is expected for such input.
    EXPECT_TRUE(std::isfinite(im->pixelScale)) << c.what;
    EXPECT_LE(im->windowMin, im->windowMax) << c.what;
  }
}

TEST_F(AnalyzeTest, SeriesSavedAsNiftiReadsBackWithItsGeometry) {
  for (int format : {16, 4}) {
    GeneralSettings::GetInstance()->SPMSavedPixelFormat = format;
    WinDomain d;
    // The scale 0.5 makes stored and physical values differ, so a writer or reader that loses the
    // scale is noticed.
    TransverseSeries(d, 3, 8, 0.5f);
    const std::string base = tagkit_test::NewPath("series" + std::to_string(format));
    ImageAnalyzeFileIO io;
    io.saveImage(base, nullptr, &d, ".nii");
    const std::string file = base + ".nii";
    ASSERT_TRUE(std::filesystem::exists(file));

    // the program's own reader: same physical values
    WinDomain back;
    Load(back, {file});
    ASSERT_EQ(back.getImageCount(), 3);
    nImage *src = d.imageSeries.activeImageArray->getItem(2);
    nImage *im = back.imageSeries.activeImageArray->getItem(2);
    // First pixel, one off both axes, and last, so an exchanged or mirrored axis shows. In image 2
    // they hold 197, 206 and 260, physically 98.5, 103 and 130. The two scales may differ, so the
    // products are compared and not the pixels.
    for (int k : {0, 9, 63})
      EXPECT_NEAR(im->pixels[size_t(k)] * im->pixelScale, src->pixels[size_t(k)] * 0.5f, 0.05) << k;
    EXPECT_EQ(im->GetImageParameters()->repetitionTime, 2000.0f);
    EXPECT_EQ(im->GetImageParameters()->inversionTime, 0.0f);
    EXPECT_EQ(im->GetImageParameters()->sliceSpacing, 3.0f);

    const auto nib = Nibabel(file);
    // Without nibabel the rest of this round is left out; the checks with the program's own reader
    // have already run.
    if (nib.empty())
      continue;
    ASSERT_EQ(nib.size(), 5u) << (nib.empty() ? "" : nib[0]);
    EXPECT_EQ(nib[0], "8 8 3");
    const std::vector<double> sform = Numbers(nib[1]), qform = Numbers(nib[2]);
    // M is in DICOM patient coordinates, where x runs to the left and y to the back; NIfTI counts
    // to the right and to the front. The first two rows therefore change sign, 0.5 and -60
    // becoming -0.5 and 60, and the z row stays.
    const double expected[16] = {-0.5, 0, 0, 60, 0, -0.5, 0, 40, 0, 0, 3, 10, 0, 0, 0, 1};
    ASSERT_EQ(sform.size(), 16u);
    ASSERT_EQ(qform.size(), 16u);
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(sform[size_t(i)], expected[i], 1e-5) << i;
      EXPECT_NEAR(qform[size_t(i)], expected[i], 1e-5) << i;
    }
    const std::vector<double> data = Numbers(nib[3]);
    ASSERT_EQ(data.size(), 64u);
    // The line is the aux_file text, a blank and cal_max, so it is split at the first blank. This
    // relies on a mark without blanks.
    const double cal = Numbers(nib[4].substr(nib[4].find(' '))).at(0);
    EXPECT_EQ(nib[4].substr(0, nib[4].find(' ')), "Velmorane");
    // Format 4 stores steps, and the value is step times cal_max, a factor nibabel does not apply.
    // Format 16 stores the physical values themselves, so nothing is multiplied.
    const double physical = format == 4 ? cal : 1.0;
    // the first slice, column-major: voxel (x, y) = pixel y * 8 + x
    EXPECT_NEAR(data[1] * physical, d.imageSeries.activeImageArray->First()->pixels[1] * 0.5, 1e-4);
    // Element 8 is the first voxel of the second row: pixel 8 holds 8 - 3 = 5, which is 2.5 at
    // scale 0.5. Together with element 1 it shows that x runs fastest.
    EXPECT_NEAR(data[8] * physical, d.imageSeries.activeImageArray->First()->pixels[8] * 0.5, 1e-4);
  }
}

TEST_F(AnalyzeTest, AllDimensionsWritesOneFileOrOneVolumePerFile) {
  for (bool perVolume : {true, false}) {
    GeneralSettings::GetInstance()->CreateMultiFiles4D = perVolume;
    WinDomain d;
    TransverseSeries(d, 6, 4, 1.0f); // 2 slices x 3 volumes, slices together
    ImageSeries &s = d.imageSeries;
    // Numbers the six images as slices 1, 2, 1, 2, 1, 2 of volumes 1, 1, 2, 2, 3, 3, in agreement
    // with the counts and the seqSlices flag set below.
    for (int i = 0; i < 6; ++i) {
      nImage *im = s.activeImageArray->getItem(i);
      im->sliceNo = i % 2 + 1;
      im->dynamicNo = i / 2 + 1;
    }
    s.sliceCount = 2;
    s.dynScanCount = 3;
    s.seqSlices = true;
    s.allImageArray = std::make_unique<ImageList>(*s.activeImageArray);
    s.dynScanSortImageArray = std::make_unique<ImageList>();
    // Called after the counts and the image lists are in place, since it declares the series to
    // have these two dimensions.
    d.setMultiDim(WinDomain::SERIES_SLICE, WinDomain::SERIES_DYNSCAN);
    // The files expected below hold images of all three volumes, so the test stops here if the
    // selector does not stand on the whole series.
    ASSERT_EQ(d.getSelectedItemText(), WinDomain::SERIES_ALL);
    const std::string base = tagkit_test::NewPath(perVolume ? "vol" : "four");
    ImageAnalyzeFileIO io;
    io.saveAllImages(base, ".nii", nullptr, &d);
    if (perVolume) {
      for (int v = 1; v <= 3; ++v) {
        // The name is built with the function from ImageFileIO, from the volume's number and the
        // number of volumes, so the test does not fix the pattern of the digits.
        const std::string f = ImageFileIO::seriesFileName(base, v, 3) + ".nii";
        ASSERT_TRUE(std::filesystem::exists(f)) << f;
        WinDomain back;
        Load(back, {f});
        ASSERT_EQ(back.getImageCount(), 2);
        const nImage *im = back.imageSeries.activeImageArray->getItem(1);
        // The second slice of volume v is image 2v - 1 of the series. For v = 2 that is image 3,
        // whose first pixel is -3 + 300 = 297.
        EXPECT_NEAR(im->pixels[0] * im->pixelScale, -3 + 100 * (2 * v - 1), 0.1) << v;
      }
    } else {
      WinDomain back;
      Load(back, {base + ".nii"});
      EXPECT_EQ(back.getImageCount(), 6);
      EXPECT_EQ(back.imageSeries.dynScanCount, 3);
      const nImage *im = back.imageSeries.activeImageArray->getItem(5);
      // The last of the six images: it comes back in its place, with -3 + 500 = 497, when the
      // volumes were written in order.
      EXPECT_NEAR(im->pixels[0] * im->pixelScale, -3 + 500, 0.1);
    }
  }
}

TEST_F(AnalyzeTest, MosaicVolumesTileOrderAndMirroring) {
  // Order 1 leaves the tiles as they are and order 0 reverses them. Order 2 interleaves two
  // falling runs: 2, 1, 0 at the even places and 4, 3 at the odd ones. A list must name every tile
  // exactly once, or a slice would be lost.
  EXPECT_EQ(MosaicAnalyzeFileIO::tileOrder(5, 2), (std::vector<int>{2, 4, 1, 3, 0}));
  EXPECT_EQ(MosaicAnalyzeFileIO::tileOrder(4, 0), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(MosaicAnalyzeFileIO::tileOrder(3, 1), (std::vector<int>{0, 1, 2}));

  WinDomain d;
  // The pixel at y = 70, x = 130 of image 0 lies in tile 6 + 2 = 8, row 6, and holds 806. The
  // image number m is added so that the two volumes differ by 1.
  FillSeries(d, 2, [](int m) {
    return NewImage(384, 384, [&](nImage &im, ImagePar &p) {
      // pixel = tile * 100 + row within the tile (tiles of 64 x 64, 6 across)
      for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 384; ++x)
          im.pixels[size_t(y) * 384 + size_t(x)] = int16_t((y / 64) * 6 * 100 + (x / 64) * 100 + y % 64 + m);
      im.pixelScale = 0.5f;
      p.pixelSpacingRow = p.pixelSpacingColumn = 1.0f;
      p.sliceSpacing = 2.0f;
    });
  });
  ImageSeries &s = d.imageSeries;
  s.mosaicTilesX = s.mosaicTilesY = 6;
  s.mosaicSlices = 36;
  s.mosaicSliceOrder = 1;
  for (const char *ext : {".nii", ".hdr"}) {
    // A base name for each extension keeps the output of the two rounds apart.
    const std::string base = tagkit_test::NewPath(std::string("mosaic") + (ext[1] == 'n' ? "n" : "a"));
    MosaicAnalyzeFileIO io;
    // The extension is part of the name here and the separate argument is empty. The volume number
    // still has to land before the extension, as the name built next expects.
    io.saveAllImages(base + ext, "", nullptr, &d);
    const std::string f = ImageFileIO::seriesFileName(base, 2, 2) + ext;
    ASSERT_TRUE(std::filesystem::exists(f)) << f;
    nifti_image *nim = nifti_image_read(f.c_str(), 1);
    ASSERT_NE(nim, nullptr);
    EXPECT_EQ(nim->nx, 64);
    EXPECT_EQ(nim->ny, 64);
    EXPECT_EQ(nim->nz, 36);
    EXPECT_EQ(nim->cal_max, 0.5f); // the images' scale, so the values read back
    const auto *v = static_cast<const int16_t *>(nim->data);
    // In this test the .hdr output has its rows in reverse and the .nii output has not, so the
    // same place holds another row of the tile.
    const bool mirrored = ext[1] == 'h';
    // slice 7 = tile 7: row 0 of the tile first (or its last row when mirrored)
    EXPECT_EQ(v[7 * 64 * 64], 700 + (mirrored ? 63 : 0) + 1);
    nifti_image_free(nim);
  }
}

// A mosaic stored wider than high (or higher than wide) that the reader
// centred in its square: the tiles are cut inside the border, at their size.
TEST_F(AnalyzeTest, MosaicVolumesOfACentredMosaicSkipItsBorder) {
  const struct {
    int columns, rows; // tiles across and down
    int colOffset, rowOffset;
  } cases[] = {{6, 4, 0, 64}, {4, 6, 64, 0}};
  // Six by four tiles of 64 fill 384 x 256, which leaves (384 - 256) / 2 = 64 empty rows above and
  // below; four by six is the same with columns.
  for (const auto &c : cases) {
    WinDomain d;
    FillSeries(d, 1, [&](int) {
      return NewImage(384, 384, [&](nImage &im, ImagePar &p) {
        // the border 0; inside it pixel = tile * 100 + row within the tile
        for (int y = 0; y < 384; ++y)
          for (int x = 0; x < 384; ++x) {
            // Positions inside the mosaic, negative in the border before it. The test for inside
            // has to come before the division: -1 / 64 is 0 in C++, which would count a border
            // pixel as part of the first tile.
            const int ty = y - c.rowOffset, tx = x - c.colOffset;
            const bool inside = ty >= 0 && ty < 64 * c.rows && tx >= 0 && tx < 64 * c.columns;
            im.pixels[size_t(y) * 384 + size_t(x)] =
                int16_t(inside ? ((ty / 64) * c.columns + tx / 64) * 100 + ty % 64 + 1 : 0);
          }
        p.pixelSpacingRow = p.pixelSpacingColumn = 1.0f;
      });
    });
    ImageSeries &s = d.imageSeries;
    s.mosaicTilesX = c.columns;
    s.mosaicTilesY = c.rows;
    // The 24 tiles that really exist, 6 x 4 or 4 x 6, and not the 36 that would fit the square.
    s.mosaicSlices = 24;
    s.mosaicSliceOrder = 1;
    s.mosaicColOffset = c.colOffset;
    s.mosaicRowOffset = c.rowOffset;
    const std::string base = tagkit_test::NewPath("centred" + std::to_string(c.columns));
    MosaicAnalyzeFileIO io;
    io.saveAllImages(base + ".nii", "", nullptr, &d);
    const std::string f = ImageFileIO::seriesFileName(base, 1, 1) + ".nii";
    nifti_image *nim = nifti_image_read(f.c_str(), 1);
    ASSERT_NE(nim, nullptr) << f;
    EXPECT_EQ(nim->nx, 64);
    EXPECT_EQ(nim->ny, 64);
    EXPECT_EQ(nim->nz, 24);
    const auto *v = static_cast<const int16_t *>(nim->data);
    // First, middle and last slice at their first and last rows. Slice 7, row 63 holds 700 + 63 +
    // 1 = 764; the 1 keeps row 0 of tile 0 apart from the border's 0.
    for (int slice : {0, 7, 23})
      for (int row : {0, 63}) {
        EXPECT_EQ(v[(size_t(slice) * 64 + size_t(row)) * 64], slice * 100 + row + 1)
            << c.columns << " " << slice;
        // The last column of the same row. A cut shifted sideways would reach into the next tile
        // or the border at one of the two ends.
        EXPECT_EQ(v[(size_t(slice) * 64 + size_t(row)) * 64 + 63], slice * 100 + row + 1) << c.columns;
      }
    nifti_image_free(nim);
  }
}

TEST_F(AnalyzeTest, HistogramLimitsEqualTheSortedOnes) {
  unsigned seed = 7;
  // A small generator of its own: unsigned arithmetic wraps by definition, so each run and
  // platform tests the same arrays, and a reported round can be repeated.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 40; ++round) {
    const unsigned n = 1 + next() % 700;
    // In every fourth round the values are just three neighbours, which gives long runs of equal
    // ones. The other rounds span more than a short can hold, and the clamp piles the excess up at
    // 32767.
    const int spread = round % 4 == 0 ? 3 : 70000;
    // Moves the range below zero in two rounds of three: to -1..1 for the small spread, and to a
    // start at -23333 for the large one.
    const int offset = round % 3 == 0 ? 0 : -spread / 3;
    std::vector<short> v(n);
    for (auto &x : v)
      x = short(std::clamp(int(next() % unsigned(spread)) + offset, -32768, 32767));
    for (bool skip : {false, true})
      for (float frac : {0.98f, 0.5f}) {
        short h1 = 0, l1 = 0, h2 = 0, l2 = 0;
        // findImgHistLimits takes a writable buffer, so it gets a copy; both functions must start
        // from the same order and values of v.
        std::vector<short> copy = v;
        MathUtils::findImgHistLimits(copy.data(), n, h1, l1, frac, skip);
        AnalyzeHistLimits(v.data(), n, h2, l2, frac, skip);
        ASSERT_EQ(h1, h2) << round;
        ASSERT_EQ(l1, l2) << round;
      }
  }
}

TEST_F(AnalyzeTest, OverlaySaveWritesTheActivePlane) {
  WinDomain d;
  TransverseSeries(d, 2, 4, 1.0f);
  d.overlaySpecs = std::make_unique<OverlaySpecList>();
  d.overlaySpecs->push_back(new OverlaySpec());
  // Longer than the header's description field, which has 80 bytes: 79 characters and the closing
  // zero should remain of the 90.
  d.overlaySpecs->back()->name = std::string(90, 'k');
  for (int i = 0; i < 2; ++i) {
    nImage *im = d.imageSeries.activeImageArray->getItem(i);
    im->overlays = std::make_unique<OverlayList>();
    if (i == 1)
      continue; // an image without its plane writes zeros
    auto ov = std::make_unique<OverlayStruct>(im);
    ov->values = std::make_unique<int16_t[]>(16);
    for (int k = 0; k < 16; ++k)
      ov->values[size_t(k)] = int16_t(k * 3);
    // The plane has its own scale, different from the image's 1, so the cal_max checked below
    // shows which of the two was written.
    ov->scale = 0.125f;
    im->overlays->push_back(std::move(ov));
  }
  GeneralSettings::GetInstance()->SPMSavedPixelFormat = 4;
  const std::string base = tagkit_test::NewPath("overlay");
  OverlayAnalyzeFileIO io;
  // The name already ends in the extension that is also passed, and the file is expected under
  // this name, so the ending must not be added a second time.
  io.saveAllImages(base + ".nii", ".nii", nullptr, &d);
  nifti_image *nim = nifti_image_read((base + ".nii").c_str(), 1);
  ASSERT_NE(nim, nullptr);
  EXPECT_EQ(std::string(nim->descrip), std::string(79, 'k'));
  EXPECT_EQ(nim->cal_max, 0.125f);
  const auto *v = static_cast<const int16_t *>(nim->data);
  EXPECT_EQ(v[5], 15);
  // Skips the 16 voxels of the first slice. The second image has an overlay list but nothing in
  // it, and still takes up a slice, so that later slices would keep their places.
  EXPECT_EQ(v[16 + 5], 0);
  nifti_image_free(nim);
  // The list holds plain pointers made with new above, so the specs are deleted one by one before
  // the list itself is dropped.
  for (OverlaySpec *spec : *d.overlaySpecs)
    delete spec;
  d.overlaySpecs.reset();
}

namespace {

// Every value a load leaves in the images of a series, and the display
// values it gives the domain; not the geometry.
void HashLoaded(velm_test::OutputHash &hash, WinDomain &d) {
  const ImageSeries &s = d.imageSeries;
  hash.Add(s.imageCount);
  hash.Add(s.sliceCount);
  hash.Add(s.dynScanCount);
  hash.Add(d.getPixScale());
  hash.Add(d.getWinMax());
  hash.Add(d.getWinMin());
  for (int i = 0; i < s.activeImageArray->Count(); ++i) {
    const nImage *im = s.activeImageArray->getItem(i);
    const ImagePar *p = im->GetImageParameters();
    hash.Add(im->width);
    hash.Add(im->height);
    // Takes the whole stored square, so the padding of files that are not square is held fixed as
    // well.
    hash.Array(im->pixels.get(), size_t(im->pixelCount));
    hash.Add(im->pixelScale);
    hash.Add(im->windowMax);
    hash.Add(im->windowMin);
    hash.Add(im->imageMax);
    hash.Add(im->imageMin);
    hash.Add(im->windowWidth);
    hash.Add(im->windowLevel);
    hash.Add(im->defaultWindowWidth);
    hash.Add(im->defaultWindowLevel);
    hash.Add(im->decimals);
    hash.Add(im->imageNo);
    hash.Add(im->sliceNo);
    hash.Add(im->dynamicNo);
    hash.Add(p->columns);
    hash.Add(p->rows);
    hash.Add(p->windowWidth);
    hash.Add(p->windowCenter);
  }
}

// The sform of a file whose first axis runs as `first` and second as
// `second` (orientation codes), for the reader's mirroring.
std::function<void(nifti_image &)> Oriented(int first, int second) {
  // Captures by value, because the function is called long after Oriented has returned.
  return [first, second](nifti_image &n) {
    float m[3][3] = {};
    auto axis = [&](int code, int column) {
      // The codes come in pairs, 1 and 2 for x, 3 and 4 for y, 5 and 6 for z, with the odd one
      // running in the positive direction. NIFTI_A2P is 4, so row (4 - 1) / 2 = 1 gets -1.
      const int row = (code - 1) / 2;
      m[row][column] = code % 2 ? 1.0f : -1.0f;
    };
    axis(first, 0);
    axis(second, 1);
    // The third axis takes the row the other two left free, in the positive direction. The two
    // codes must therefore name different axes; with two of the same axis, two rows would be left
    // and the matrix would be singular.
    for (int r = 0; r < 3; ++r)
      if (m[r][0] == 0 && m[r][1] == 0)
        m[r][2] = 1;
    n.sform_code = 1;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c)
        n.sto_xyz.m[r][c] = m[r][c];
      // Offsets -5, 5 and 15, different in each row, so a mix-up of the rows is not hidden by
      // equal numbers.
      n.sto_xyz.m[r][3] = float(10 * r - 5);
    }
  };
}

// The arguments of one WriteNifti call, in its order. An empty edit leaves the header as
// WriteNifti makes it.
struct GoldenFile {
  const char *name;
  int type, nx, ny, nz, nt;
  std::function<double(size_t)> value;
  std::function<void(nifti_image &)> edit;
};

// The position in this list matters: the save tests pick files by index, for example 14 for
// dyn.nii and 17 for lr.nii. A new file belongs at the end, and even there it changes the hash of
// the load test, which goes through the whole list.
std::vector<GoldenFile> GoldenFiles() {
  auto noise = [](unsigned seed, int lo, int hi) {
    return [seed, lo, hi](size_t i) {
      // A new generator for each voxel makes the value depend on seed and index alone, not on the
      // order of calls. The standard fixes the output of mt19937 but not that of its
      // distributions, so the range is made with a remainder; both lo and hi can occur.
      std::mt19937 g(seed + unsigned(i) * 2654435761u);
      return double(lo + int(g() % unsigned(hi - lo + 1)));
    };
  };
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  return {
      {"i16.nii", DT_INT16, 24, 24, 3, 1, noise(1, -500, 3000), {}},
      {"i16small.nii", DT_INT16, 16, 16, 2, 1, noise(2, 0, 8), {}},
      {"i16zero.nii", DT_INT16, 8, 8, 2, 1, [](size_t) { return 0.0; }, {}},
      {"i16edge.nii", DT_INT16, 8, 8, 1, 1, [](size_t i) { return i % 2 ? 32767.0 : -32768.0; }, {}},
      {"u8.nii", DT_UINT8, 16, 16, 2, 1, noise(3, 0, 255), {}},
      {"u8slope.nii", DT_UINT8, 16, 16, 1, 1, noise(4, 0, 255),
       [](nifti_image &n) { n.scl_slope = 0.5f, n.scl_inter = -20.0f; }},
      {"i32.nii", DT_INT32, 12, 12, 2, 1, noise(5, -200000, 900000), {}},
      {"f32.nii", DT_FLOAT32, 16, 16, 2, 1, [](size_t i) { return std::sin(double(i) * 0.37) * 2.5; }, {}},
      {"f32odd.nii",
       DT_FLOAT32,
       8,
       8,
       1,
       1,
       [&](size_t i) {
         return i == 3 ? inf : i == 9 ? -inf : i == 17 ? nan : double(i) * 12.25 - 100;
       },
       {}},
      {"f64.nii", DT_FLOAT64, 12, 12, 2, 1, [](size_t i) { return double(i) * 1e-3 - 0.05; }, {}},
      {"u16.nii", DT_UINT16, 16, 16, 1, 1, noise(6, 0, 65535), {}},
      {"u32.nii", DT_UINT32, 12, 12, 1, 1, noise(7, 0, 40000), {}},
      {"wide.nii", DT_INT16, 20, 12, 2, 1, noise(8, 0, 1000), {}},
      {"tall.nii", DT_INT16, 12, 20, 2, 1, noise(9, -50, 1000), {}},
      {"dyn.nii", DT_INT16, 8, 8, 2, 5, noise(10, 0, 700), {}},
      {"slope.nii", DT_INT16, 16, 16, 1, 1, noise(11, 0, 2000),
       [](nifti_image &n) { n.scl_slope = 2.0f, n.scl_inter = -100.0f; }},
      {"own.nii", DT_INT16, 16, 16, 1, 1, noise(12, 0, 4000),
       [](nifti_image &n) {
         // Copies at most one byte less than the field holds. The library hands out the struct
         // zeroed, so the last byte still ends the text.
         std::strncpy(n.aux_file, AnalyzeUtils::kProductName, sizeof n.aux_file - 1);
         n.cal_max = 0.01f;
       }},
      {"lr.nii", DT_INT16, 16, 12, 2, 1, noise(13, 0, 900), Oriented(NIFTI_L2R, NIFTI_P2A)},
      {"rl.nii", DT_INT16, 12, 12, 1, 1, noise(14, 0, 900), Oriented(NIFTI_R2L, NIFTI_I2S)},
      {"pa.nii", DT_INT16, 12, 16, 1, 1, noise(15, 0, 900), Oriented(NIFTI_P2A, NIFTI_I2S)},
      {"ap.nii", DT_INT16, 12, 12, 1, 1, noise(16, 0, 900), Oriented(NIFTI_A2P, NIFTI_S2I)},
  };
}

} // namespace

// Loads of files of every stored type, range, shape, scaling and orientation,
// under the settings that change the values, hashed; the hash was taken from
// the first implementation of the reader and holds every later one to its
// images.
TEST_F(AnalyzeTest, LoadedImagesKeepTheirValues) {
  GeneralSettings &g = *GeneralSettings::GetInstance();
  // The files are written once and read again under each group of settings, so differences between
  // the groups come from the reader.
  std::vector<std::string> paths;
  for (const GoldenFile &f : GoldenFiles())
    paths.push_back(WriteNifti(f.name, f.type, f.nx, f.ny, f.nz, f.nt, f.value, f.edit));
  velm_test::OutputHash hash;
  const struct {
    bool sclWin, sclFlt, flip;
  } settings[] = {{true, true, true}, {false, true, true}, {true, false, false}};
  for (const auto &set : settings) {
    // Starts each group from the defaults, so that the three flags below are the whole difference.
    g = GeneralSettings();
    g.SclWin = set.sclWin;
    g.SclFlt = set.sclFlt;
    g.imgFlipSPM = set.flip;
    for (const std::string &path : paths) {
      WinDomain d;
      Load(d, {path});
      HashLoaded(hash, d);
    }
    // two files merged into one series
    WinDomain two;
    // The same file twice, so the second half of the series has equal pixels and the hash depends
    // on how the images of both are numbered.
    Load(two, {paths[0], paths[0]});
    HashLoaded(hash, two);
  }
  // One number for all loads: a mismatch says that something changed but not where. To find the
  // place, compare the hash after single files.
  EXPECT_EQ(hash.Hex(), "0x2cd544bd3be0e36f");
}

// Series saved in every pixel format, as one 4-D file and as a file a volume,
// read back by the library: the stored values and the scaling fields, hashed
// as the first implementation of the writer left them.
TEST_F(AnalyzeTest, SavedFilesKeepTheirValues) {
  GeneralSettings &g = *GeneralSettings::GetInstance();
  std::vector<GoldenFile> files = GoldenFiles();
  velm_test::OutputHash hash;
  // Indices into GoldenFiles: 16-bit with a wide and a small range, 32-bit integers, floats, five
  // volumes, the program's own scale, and an oriented file that is not square.
  for (size_t f : {size_t(0), size_t(1), size_t(6), size_t(7), size_t(14), size_t(16), size_t(17)}) {
    const GoldenFile &file = files[f];
    const std::string path =
        WriteNifti(file.name, file.type, file.nx, file.ny, file.nz, file.nt, file.value, file.edit);
    for (int format : {2, 4, 16, 64})
      for (bool multi : {false, true}) {
        // Set before the load, so reading and saving run under the same settings, and nothing is
        // left from the round before.
        g = GeneralSettings();
        g.SPMSavedPixelFormat = format;
        g.CreateMultiFiles4D = multi;
        WinDomain d;
        Load(d, {path});
        const std::string out = tagkit_test::NewPath("saved_" + std::to_string(f));
        ImageAnalyzeFileIO io;
        io.saveAllImages(out, ".nii", nullptr, &d);
        const std::string prefix = std::filesystem::path(out).filename().string();
        std::vector<std::string> written;
        // Collects whatever the save produced by the start of its name, because the number of
        // files and their endings differ between one file and a file per volume.
        for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(out).parent_path()))
          if (e.path().filename().string().rfind(prefix, 0) == 0)
            written.push_back(e.path().string());
        // A directory is listed in no fixed order, and the hash depends on the order, so the names
        // are sorted first.
        std::sort(written.begin(), written.end());
        // The number of files goes in too, so an extra or a missing one changes the hash.
        hash.Add(written.size());
        for (const std::string &w : written) {
          nifti_image *nim = nifti_image_read(w.c_str(), 1);
          ASSERT_NE(nim, nullptr) << w;
          hash.Add(nim->ndim);
          hash.Array(nim->dim, 8);
          hash.Add(nim->datatype);
          hash.Add(nim->scl_slope);
          hash.Add(nim->scl_inter);
          hash.Add(nim->cal_max);
          hash.Add(nim->cal_min);
          hash.Bytes(nim->data, nim->nvox * size_t(nim->nbyper));
          nifti_image_free(nim);
          // Removed at once, or the next round's search would find these files again and hash them
          // as its own.
          std::filesystem::remove(w);
        }
      }
  }
  EXPECT_EQ(hash.Hex(), "0x21a50a6828f2fea1");
}

// Images of one series at different scales (one common scale in the file,
// the others' values converted and clamped), mirrored, saved in every pixel
// format and read back, hashed as the first implementation of the writer
// left them.
TEST_F(AnalyzeTest, SavedImagesOfMixedScalesKeepTheirValues) {
  GeneralSettings &g = *GeneralSettings::GetInstance();
  // lr.nii, two slices of 16 x 12 with an orientation. Two images are enough to give two scales.
  const GoldenFile file = GoldenFiles()[17];
  const std::string path =
      WriteNifti(file.name, file.type, file.nx, file.ny, file.nz, file.nt, file.value, file.edit);
  velm_test::OutputHash hash;
  for (int format : {2, 4, 16, 64}) {
    g = GeneralSettings();
    g.SPMSavedPixelFormat = format;
    WinDomain d;
    Load(d, {path});
    ImageList &images = *d.imageSeries.activeImageArray;
    for (int i = 0; i < images.Count(); ++i) {
      nImage *im = images.getItem(i);
      // The scales are 0.25 and 40.25, a factor of 161 apart, so bringing both to one scale is far
      // from a plain copy.
      im->pixelScale = 0.25f + 40.0f * float(i);
      // A value near the top of the 16-bit range: 30000 is 7500 in the first image, while 29999 in
      // the second is about 1.2 million. imageMax follows, as the pixels were changed behind the
      // loader's back.
      im->pixels[3] = int16_t(30000 - i);
      im->imageMax = 30000;
    }
    const std::string out = tagkit_test::NewPath("mixed.nii");
    ImageAnalyzeFileIO io;
    io.saveAllImages(out, ".nii", nullptr, &d);
    nifti_image *nim = nifti_image_read(out.c_str(), 1);
    ASSERT_NE(nim, nullptr) << out;
    hash.Add(nim->datatype);
    hash.Add(nim->cal_max);
    hash.Bytes(nim->data, nim->nvox * size_t(nim->nbyper));
    nifti_image_free(nim);
  }
  EXPECT_EQ(hash.Hex(), "0x3d26282253c35a29");
}

namespace {
// Answers the volume question with a fixed choice and counts the questions.
class VolumeAnswer : public SeriesDialogs {
public:
  // Puts itself in place of the current dialogs and remembers them; the destructor puts them back.
  // Objects of this class must therefore end in the reverse order of their making, and one must
  // live through the load whose question it answers.
  explicit VolumeAnswer(int answer, bool ok = true) : chosen(answer), confirm(ok) {
    previous = setSeriesDialogs(this);
  }
  ~VolumeAnswer() override { setSeriesDialogs(previous); }
  bool SelectVolume(QWidget *, int volumeCount, int &volume) override {
    offered.push_back(volumeCount);
    // Volumes count from 1. The choice is filled in even when the answer is a refusal, so the
    // caller has to go by the returned flag and not by the number.
    volume = chosen;
    return confirm;
  }
  std::vector<int> offered;

private:
  int chosen;
  bool confirm;
  SeriesDialogs *previous;
};

// The domain must already hold the series that the overlay goes on. Nothing is returned; whether
// it was taken shows in the domain's overlay list.
void LoadOverlay(WinDomain &d, const std::string &file) {
  plat::TStringList list;
  list.Add(file);
  OverlayAnalyzeFileIO io;
  io.loadImageSeries(&list, &d, 0, 0, 0, nullptr, nullptr);
}
} // namespace

TEST_F(AnalyzeTest, OverlayOfAMultiVolumeFileIsTheVolumeTheUserChooses) {
  TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
  // 4 x 4 x 2 slices x 3 volumes; volume v holds 100 v + the voxel's place in its slice.
  const std::string volumes = WriteNifti("volumes.nii", DT_INT16, 4, 4, 2, 3,
                                         [](size_t i) { return double(100 * (i / 32) + i % 16); });
  EXPECT_EQ(AnalyzeFileIO::volumeCount(volumes), 3);
  // The series under it: the same grid, one volume.
  const std::string base = WriteNifti("base.nii", DT_INT16, 4, 4, 2, 1, [](size_t i) { return double(i); });
  const struct {
    int answer;
    bool confirm;
    bool added;
  } cases[] = {{3, true, true}, {1, true, true}, {2, false, false}};
  // The last volume, the first one, and a question that is cancelled, after which the domain must
  // have no overlay list.
  for (const auto &c : cases) {
    WinDomain d;
    Load(d, {base});
    VolumeAnswer answer(c.answer, c.confirm);
    LoadOverlay(d, volumes);
    // Asked exactly once and with the file's three volumes, also when the user then cancels.
    EXPECT_EQ(answer.offered, std::vector<int>{3}) << c.answer;
    ASSERT_EQ(d.hasOverlaySpecList(), c.added) << c.answer;
    if (!c.added)
      continue;
    // The overlay planes hold the chosen volume.
    const OverlaySpecList &specs = *d.getOverlaySpecList();
    ASSERT_EQ(specs.size(), 1u);
    int16_t highest = std::numeric_limits<int16_t>::min();
    for (int i = 0; i < d.getImageCount(); ++i) {
      const nImage *im = d.imageSeries.activeImageArray->getItem(i);
      ASSERT_TRUE(im->overlays && !im->overlays->empty());
      const OverlayStruct &plane = *(*im->overlays)[0];
      ASSERT_TRUE(plane.values) << c.answer;
      for (int k = 0; k < im->pixelCount; ++k)
        highest = std::max<int16_t>(highest, int16_t(std::lround(plane.values[size_t(k)] * plane.scale)));
    }
    // Choice 3 must give a maximum from 210 to 215 and choice 1 from 10 to 15. Another volume
    // would be off by at least 100, while the few units of room below allow for the change of grid
    // and scale.
    EXPECT_GE(highest, 100 * (c.answer - 1) + 10) << c.answer;
    EXPECT_LE(highest, 100 * (c.answer - 1) + 15) << c.answer;
  }

  // One volume: no question.
  WinDomain d;
  Load(d, {base});
  VolumeAnswer answer(1);
  LoadOverlay(d, base);
  // A file with one volume leaves nothing to choose, yet the overlay is still added.
  EXPECT_TRUE(answer.offered.empty());
  EXPECT_TRUE(d.hasOverlaySpecList());
}

TEST_F(AnalyzeTest, AnOriginAtZeroIsTheFilesOwnWhenItsCodeIsSet) {
  // Opened as File > Open does; M's fourth column is the first voxel's
  // position in DICOM patient coordinates.
  setupFileHandlers();
  const struct {
    const char *name;
    int qform, sform;
    // In the file's own coordinates, while origin below is in patient coordinates: (10, 20, 30) is
    // expected as (-10, -20, 30). That row also shows the sform being preferred to a qform with
    // offsets 0.
    float sformOrigin[3];
    float origin[3];
    bool centred; // the default matrix of a file without orientation
  } rows[] = {
      {"qform at the origin", 1, 0, {0, 0, 0}, {0, 0, 0}, false},
      {"qform and sform at the origin", 1, 1, {0, 0, 0}, {0, 0, 0}, false},
      {"sform off the origin, qform offsets 0", 1, 1, {10, 20, 30}, {-10, -20, 30}, false},
      {"no codes", 0, 0, {0, 0, 0}, {0, 0, 0}, true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = WriteNifti(
        "origin.nii", DT_INT16, 4, 4, 2, 1, [](size_t i) { return double(i); },
        [&](nifti_image &n) {
          n.qform_code = row.qform;
          n.sform_code = row.sform;
          // A zero quaternion is no rotation, so the qform has plain axes with its origin at 0 and
          // must still count as an orientation when its code is set.
          n.quatern_b = n.quatern_c = n.quatern_d = 0;
          n.qoffset_x = n.qoffset_y = n.qoffset_z = 0;
          n.qfac = 1;
          const float d[3] = {n.dx, n.dy, n.dz};
          // Voxel sizes on the diagonal, the row's origin in the last column, and 0, 0, 0, 1 as
          // the last row. It is filled in for code 0 as well, where the reader has to ignore it.
          for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
              n.sto_xyz.m[r][c] = r == c            ? (r < 3 ? d[r] : 1.0f)
                                  : c == 3 && r < 3 ? row.sformOrigin[r]
                                                    : 0.0f;
        });
    WinDomain d;
    plat::TStringList files;
    files.Add(file);
    d.loadImages(&files, 1, 1, 1, nullptr, nullptr);
    ASSERT_EQ(d.getImageCount(), 2);
    float **M = d.getImageGeometry_M();
    if (row.centred) {
      // Half the extent to the negative side: 4 voxels of 0.5 give -1, and in y 4 of 0.75 give
      // -1.5. This is what tells a missing orientation from a true origin at 0.
      EXPECT_FLOAT_EQ(M[1][4], -0.5f * 0.5f * 4);
      EXPECT_FLOAT_EQ(M[2][4], -0.5f * 0.75f * 4);
    } else {
      for (int r = 0; r < 3; ++r)
        EXPECT_FLOAT_EQ(M[r + 1][4], row.origin[r]) << r;
      EXPECT_FLOAT_EQ(M[1][1], -0.5f); // LPS: the file's x runs to the patient's right
      EXPECT_FLOAT_EQ(M[3][3], 2.0f);
    }
  }
  // TearDown restores the settings alone, so the factory is cleared by hand once the last load is
  // done.
  FileIOFactory::clearInstance();
}

// The overlay's own domain goes with the target once added, and at once when
// the target refuses it (the leak check of the sanitizer build sees the rest).
TEST_F(AnalyzeTest, ARefusedOverlayFreesItsDomain) {
  TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
  const std::string a = WriteNifti("first.nii", DT_INT16, 4, 4, 2, 1, [](size_t i) { return double(i); });
  const std::string b =
      WriteNifti("second.nii", DT_INT16, 4, 4, 2, 1, [](size_t i) { return double(2 * i); });
  WinDomain d;
  Load(d, {a});
  // Has to exist before the load, since it collects the message texts that the refusal produces.
  MessageCatcher messages;
  // Two files of two slices each: a series of slices and dynamic scans, shown
  // with all its images, which no overlay takes.
  plat::TStringList files;
  files.Add(a);
  files.Add(b);
  OverlayAnalyzeFileIO io;
  io.loadImageSeries(&files, &d, 0, 0, 0, nullptr, nullptr);
  // Exactly one message, and the test stops if there is none, because the next check reads the
  // first entry.
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0],
            "Image selector must be set to 'Slice' for multi-dimensional data to be added as overlay");
  EXPECT_FALSE(d.hasOverlaySpecList());
  // The overlay was read into a domain of its own; after the refusal the target must not hold on
  // to it, neither as an overlay nor as a contained domain.
  EXPECT_EQ(d.getNumberOfContainedDomains(), 0);
}
