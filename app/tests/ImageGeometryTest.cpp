#include "app/domain/ImageGeometryOps.h"

#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TAttWin.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const char *const kAxial = "1\\0\\0\\0\\1\\0";

// A DICOM image with both spacings known: 0.9 x 0.9 mm, 5 mm between slices.
nImage *DicomImage(const char *orientation, const std::string &position, int w = 4, int h = 4) {
  return NewImage(w, h, [&](nImage &im, ImagePar &p) {
    im.pixelSpacingKnown = im.sliceThicknessKnown = true;
    p.modality = MOD_MR;
    p.pixelSpacingRow = p.pixelSpacingColumn = 0.9f;
    p.sliceSpacing = 5;
    if (orientation)
      p.imageOrientationText = orientation;
    if (!position.empty())
      p.imagePositionText = position;
  });
}

// n images from z0 in steps of 5 mm (up from a negative z0, else down), all
// with one orientation.
void AxialSeries(WinDomain &d, int n, float z0, const char *orientation = kAxial) {
  FillSeries(d, n, [&](int i) {
    return DicomImage(orientation, "-100\\-120\\" + std::to_string(z0 + (z0 < 0 ? 5 : -5) * i));
  });
}

void ExpectRows(float **m, const std::vector<std::vector<float>> &rows) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(m[i + 1][j + 1], rows[static_cast<size_t>(i)][static_cast<size_t>(j)], 1e-5)
          << "row " << i + 1 << " column " << j + 1;
}

} // namespace

TEST(ImageGeometry, TransverseSeries) {
  WinDomain d;
  AxialSeries(d, 10, -30); // -30 (first) to 15 (last)
  EXPECT_TRUE(d.extractDicomImageGeometry());
  const ImageGeometry &g = *d.getSeriesGeometry();
  ExpectRows(g.M, {{0.9f, 0, 0, -100}, {0, 0.9f, 0, -120}, {0, 0, 5, -30}, {0, 0, 0, 1}});
  ExpectRows(g.baseM, {{0.9f, 0, 0, -100}, {0, 0.9f, 0, -120}, {0, 0, 5, -30}, {0, 0, 0, 1}});
  EXPECT_EQ(g.ImOrient, ioAxial);
  EXPECT_TRUE(g.uniformOrientation);
  EXPECT_FALSE(g.isAxial_H_F_slice_order);
  EXPECT_FALSE(g.needSliceReordering);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(d.getActiveImageArray()->getItem(i)->positionCaption, olL);

  // First above last: head to feet, reordered, the reference at the smaller Z.
  WinDomain down;
  AxialSeries(down, 10, 15);
  EXPECT_TRUE(down.extractDicomImageGeometry());
  EXPECT_TRUE(down.getImageGeometry_isAxial_H_F_slice_order());
  EXPECT_TRUE(down.getImageGeometry_needSliceReordering());
  EXPECT_NEAR(down.getImageGeometry_M()[3][4], -30, 1e-5);
}

TEST(ImageGeometry, SliceDistanceFromThePositions) {
  struct Case {
    const char *name;
    std::vector<double> z;    // the images' positions along the normal
    float thickness, between; // between: Spacing Between Slices, 0 when absent
    float zdim;
    bool warned;
  } cases[] = {
      {"gaps: the positions, not the thickness", {0, 3, 6, 9}, 2, 0, 3, false},
      {"overlaps", {0, 3, 6, 9}, 4, 0, 3, false},
      {"a thickness that agrees stays", {0, 2.5, 5, 7.5}, 2.5, 0, 2.5, false},
      {"a spacing within 1 % stays", {0, 3, 6, 9}, 2, 3.02f, 3.02f, false},
      {"a spacing that disagrees yields", {0, 3, 6, 9}, 2, 2, 3, false},
      {"descending stacks", {9, 6, 3, 0}, 2, 0, 3, false},
      {"uneven steps: the first, and a warning", {0, 3, 6, 10}, 2, 0, 3, true},
      {"one volume of a 4D list", {0, 3, 6, 0, 3, 6}, 2, 0, 3, false},
      {"a single place: the record's spacing", {4, 4}, 2, 0, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WinDomain d;
    FillSeries(d, int(c.z.size()), [&](int i) {
      nImage *im = DicomImage(kAxial, "-100\\-120\\" + plat::Format("%g", c.z[size_t(i)]));
      ImagePar &p = *im->GetImageParameters();
      p.sliceThickness = c.thickness;
      p.spacingBetweenSlices = c.between;
      p.sliceSpacing = c.between != 0 ? c.between : c.thickness;
      return im;
    });
    EXPECT_TRUE(d.extractDicomImageGeometry());
    EXPECT_NEAR(d.getImageGeometry_zdim(), c.zdim, 1e-6);
    EXPECT_NEAR(d.getImageGeometry_M()[3][3], c.zdim, 1e-6);
    // Each record keeps its spacing as read.
    EXPECT_EQ(d.getActiveImageArray()->Last()->GetImageParameters()->sliceSpacing,
              c.between != 0 ? c.between : c.thickness);
    const std::unique_ptr<plat::TStringList> info = d.getImageInfoText();
    const std::vector<std::string> &lines = info->Lines();
    const auto warning = std::find(lines.begin(), lines.end(),
                                   "Warning: the slices are unevenly spaced (3.000 to 4.000 mm apart); the "
                                   "geometry takes 3.000 mm between all of them.");
    EXPECT_EQ(warning != lines.end(), c.warned);
    EXPECT_EQ(d.imageSeries.geometryWarning.empty(), !c.warned);

    // Derived images are placed by the same rule.
    d.getSeriesGeometry()->zdim = 0;
    d.setModifiedDicomGeometry(&d);
    EXPECT_NEAR(d.getImageGeometry_zdim(), c.zdim, 1e-6);
  }
  // Planes of other orientations are no stack: the record's spacing stands.
  WinDomain localiser;
  FillSeries(localiser, 3, [](int i) {
    nImage *im = DicomImage(i == 1 ? "0\\1\\0\\0\\0\\-1" : kAxial, "0\\0\\" + std::to_string(i * 7));
    im->GetImageParameters()->sliceSpacing = 2;
    return im;
  });
  localiser.extractDicomImageGeometry();
  EXPECT_EQ(localiser.getImageGeometry_zdim(), 2);
  EXPECT_TRUE(localiser.imageSeries.geometryWarning.empty());
  // Without positions the record's spacing stands.
  WinDomain none;
  FillSeries(none, 3, [](int) {
    nImage *im = DicomImage(kAxial, "");
    im->GetImageParameters()->sliceSpacing = 2;
    return im;
  });
  none.extractDicomImageGeometry();
  EXPECT_EQ(none.getImageGeometry_zdim(), 0); // not read at all, as before
}

TEST(ImageGeometry, StacksStartWhereTheNormalPointsFrom) {
  // Rows along (-1, 1, 0) / sqrt 2 and columns down: the normal (row x
  // column) points to -x -y, an oblique whose earlier rule started at the
  // wrong end.
  struct Case {
    const char *orientation;
    double normal[3];
  } cases[] = {{"-0.7071068\\0.7071068\\0\\0\\0\\-1", {-0.7071068, -0.7071068, 0}},
               {"-1\\0\\0\\0\\1\\0", {0, 0, -1}}, // transverse, rows to the right
               {"0.6\\0\\0.8\\0\\1\\0", {-0.8, 0, 0.6}}};
  for (const Case &c : cases)
    for (bool alongNormal : {true, false}) {
      SCOPED_TRACE(std::string(c.orientation) + (alongNormal ? " along" : " against"));
      WinDomain d;
      FillSeries(d, 4, [&](int i) {
        const double t = 5.0 * (alongNormal ? i : 3 - i);
        return DicomImage(c.orientation, plat::Format("%g\\%g\\%g", 10 + t * c.normal[0],
                                                      20 + t * c.normal[1], 30 + t * c.normal[2]));
      });
      d.extractDicomImageGeometry();
      float **M = d.getImageGeometry_M();
      EXPECT_EQ(d.getImageGeometry_needSliceReordering(), !alongNormal);
      // The reference is the slice at 10, 20, 30; the third column is +5 x the normal.
      const double reference[3] = {10, 20, 30};
      for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(M[r + 1][4], reference[r], 1e-4) << r;
        EXPECT_NEAR(M[r + 1][3], 5 * c.normal[r], 1e-5) << r;
      }
    }
}

TEST(ImageGeometry, OrientationClasses) {
  struct Case {
    float c[6];
    ImageOrient orient;
  } cases[] = {
      {{0, 1, 0, 0, 0, -1}, ioSagittal},
      {{1, 0, 0, 0, 1, 0}, ioAxial},
      {{1, 0, 0, 0, 0, -1}, ioCoronal},
      {{0.70f, 0.71f, 0, 0, 0, -1}, ioOblique},      // 0.70 is neither small nor dominant
      {{1, 0, 0, 0.3f, 0, -0.95f}, ioOblique},       // coronal candidate, |Y_X| above 0.25
      {{1, 0, 0, 0.24f, 0, -0.97f}, ioCoronal},      // ... and below it
      {{0.73f, 0.67f, 0, -0.67f, 0.73f, 0}, ioAxial} // dominant and small at their limits
  };
  for (const Case &c : cases) {
    ImageGeometry g;
    g.X_Xorient = c.c[0], g.X_Yorient = c.c[1], g.X_Zorient = c.c[2];
    g.Y_Xorient = c.c[3], g.Y_Yorient = c.c[4], g.Y_Zorient = c.c[5];
    EXPECT_EQ(ImageGeometryOps::Classify(g), c.orient) << c.c[0] << " " << c.c[3];
  }
}

TEST(ImageGeometry, LabelsAndIncompleteGeometry) {
  // An oblique second image: the first keeps its letter, the rest get none.
  WinDomain d;
  FillSeries(d, 4, [](int i) {
    return DicomImage(i == 1 ? "0.7\\0.7\\0\\-0.7\\0.7\\0" : kAxial, "0\\0\\" + std::to_string(i * 5));
  });
  EXPECT_FALSE(d.extractDicomImageGeometry());
  ImageList *list = d.getActiveImageArray();
  EXPECT_EQ(list->getItem(0)->positionCaption, olL);
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(list->getItem(i)->positionCaption, olNone);
  EXPECT_EQ(d.getImageGeometryImOrient(), ioAxial); // the last image with an orientation decides

  // Sagittal and transverse letters together: not uniform.
  WinDomain mixed;
  FillSeries(mixed, 2, [](int i) { return DicomImage(i == 0 ? "0\\1\\0\\0\\0\\-1" : kAxial, "0\\0\\0"); });
  EXPECT_TRUE(mixed.extractDicomImageGeometry());
  EXPECT_FALSE(mixed.getSeriesGeometry()->uniformOrientation);

  // Missing spacing: incomplete, though everything else is standard.
  WinDomain nospacing;
  FillSeries(nospacing, 2, [](int i) {
    nImage *im = DicomImage(kAxial, "0\\0\\" + std::to_string(i));
    im->sliceThicknessKnown = false;
    return im;
  });
  EXPECT_FALSE(nospacing.extractDicomImageGeometry());

  // A position that is no number ends the extraction: oblique, false, baseM := M.
  WinDomain bad;
  FillSeries(bad, 2, [](int i) { return DicomImage(kAxial, i == 0 ? "0\\x\\0" : "0\\0\\5"); });
  bad.getSeriesGeometry()->M[1][4] = 7;
  EXPECT_FALSE(bad.extractDicomImageGeometry());
  EXPECT_EQ(bad.getImageGeometryImOrient(), ioOblique);
  EXPECT_EQ(bad.getSeriesGeometry()->baseM[1][4], 7);
}

TEST(ImageGeometry, SingleImageKeepsItsMatrix) {
  WinDomain d;
  FillSeries(d, 1, [](int) { return DicomImage(kAxial, "10\\20\\30"); });
  float **M = d.getImageGeometry_M();
  M[1][4] = 42;
  EXPECT_TRUE(d.extractDicomImageGeometry());
  EXPECT_EQ(M[1][4], 42);
  EXPECT_EQ(d.getSeriesGeometry()->baseM[1][4], 42);
  EXPECT_EQ(d.getActiveImageArray()->First()->positionCaption, olL);
}

TEST(ImageGeometry, TiledMosaicImagesAreShiftedOnce) {
  // Tiles of 64 x 64 cut from a 128 x 128 mosaic: positions move by half the
  // size difference, 32 pixels of 0.75 mm, along both in-plane axes.
  WinDomain d;
  FillSeries(d, 3, [](int i) {
    nImage *im = DicomImage(kAxial, "-100\\-120\\" + std::to_string(i * 5), 64, 64);
    ImagePar &p = *im->GetImageParameters();
    p.columns = p.rows = 128;
    p.pixelSpacingRow = p.pixelSpacingColumn = 0.75f;
    return im;
  });
  EXPECT_TRUE(d.extractDicomImageGeometry());
  EXPECT_EQ(d.getImageGeometry_Xpos1(), -76);
  EXPECT_EQ(d.getImageGeometry_Ypos2(), -96);
  nImage *second = d.getActiveImageArray()->getItem(1);
  EXPECT_EQ(*second->GetImageParameters()->imagePositionText, "-76.000000\\-96.000000\\5.000000");
  EXPECT_EQ(second->GetImageParameters()->columns, 64);
  EXPECT_TRUE(d.extractDicomImageGeometry());
  EXPECT_EQ(d.getImageGeometry_Xpos1(), -76);
  EXPECT_EQ(*d.getActiveImageArray()->First()->GetImageParameters()->imagePositionText,
            "-76.000000\\-96.000000\\0");
}

TEST(ImageGeometry, OblongImagesInTheirSquaresMoveAlongTheirOwnDirections) {
  // The reader centres an oblong frame in a square, half the difference
  // truncated; the first pixel of the square lies that many pixels back along
  // the row and the column direction, whatever their signs and the class.
  struct Case {
    const char *orientation;
    int columns, rows; // as stored; the square is 8 x 8
    const char *first; // the first image's position afterwards
  } cases[] = {
      {kAxial, 5, 8, "-100.900000\\-120.000000\\0"},             // one column of 0.9 mm to the left
      {"-1\\0\\0\\0\\1\\0", 5, 8, "-99.100000\\-120.000000\\0"}, // rows run to the right
      {kAxial, 8, 4, "-100.000000\\-121.800000\\0"},             // two rows up
      {"0.7071068\\0\\0.7071068\\0\\1\\0", 8, 5, "-100.000000\\-120.900000\\0"},
      {"0.7071068\\0\\0.7071068\\0\\1\\0", 6, 8, "-100.636396\\-120.000000\\-0.636396"},
      {kAxial, 7, 8, "-100\\-120\\0"}, // half a pixel: the frame is not moved, nor the text
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.orientation) + " " + std::to_string(c.columns) + "x" + std::to_string(c.rows));
    WinDomain d;
    FillSeries(d, 2, [&](int i) {
      nImage *im = DicomImage(c.orientation, "-100\\-120\\" + std::to_string(i * 5), 8, 8);
      im->GetImageParameters()->columns = uint16_t(c.columns);
      im->GetImageParameters()->rows = uint16_t(c.rows);
      return im;
    });
    d.extractDicomImageGeometry();
    EXPECT_EQ(*d.getActiveImageArray()->First()->GetImageParameters()->imagePositionText, c.first);
    // M starts at the square's first pixel too.
    const std::unique_ptr<double[]> p(
        d.getActiveImageArray()->First()->GetImageParameters()->getPositionParameters());
    EXPECT_NEAR(d.getImageGeometry_M()[1][4], p[0], 1e-4);
    EXPECT_NEAR(d.getImageGeometry_M()[2][4], p[1], 1e-4);
  }
}

TEST(ImageGeometry, MosaicTests) {
  GeneralSettings::GetInstance()->MosaicID = "MoSaIc";
  struct Case {
    const char *imageType, *protocol;
    int sliceColumns, sliceRows, baseResolution;
    bool byType, byName;
    const char *error;
  } cases[] = {
      {"ORIGINAL\\PRIMARY\\M\\ND\\MOSAIC", nullptr, 0, 0, 64, true, false, nullptr},
      {"ORIGINAL\\PRIMARY\\M\\ND\\MOSAIC", nullptr, 0, 0, 0, true, false, "Invalid Mosaic format"},
      {nullptr, "ep2d_bold_mosaic", 64, 64, 0, false, true, nullptr},
      // By name with no column tiles: the tile size is 0.
      {nullptr, "ep2d_bold_mosaic", 0, 64, 0, false, true, "Invalid Mosaic format"},
      {nullptr, "ep2d_bold", 64, 64, 0, false, false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.protocol ? c.protocol : c.imageType);
    WinDomain d;
    FillSeries(d, 1, [&](int) {
      nImage *im = DicomImage(kAxial, "0\\0\\0", 4, 4); // tiles of 4 / 8 = 0 pixels by default
      ImagePar &p = *im->GetImageParameters();
      if (c.imageType)
        p.imageType = c.imageType;
      if (c.protocol)
        p.parameterFileName = c.protocol;
      p.sliceColumns = c.sliceColumns;
      p.sliceRows = c.sliceRows;
      p.baseResolution = c.baseResolution;
      p.numberOfSlices = 16;
      return im;
    });
    ImageGeometry &g = *d.getSeriesGeometry();
    EXPECT_EQ(ImageGeometryOps::checkIfMosaic(g, d.getCurrentImage(), &d), c.byType || c.byName);
    EXPECT_EQ(d.imageSeries.mosaicByImageType, c.byType);
    EXPECT_EQ(d.imageSeries.mosaicByName, c.byName);
    EXPECT_EQ(d.isMosaic(), c.byType || c.byName);
    if (!c.byType && !c.byName)
      continue;
    if (c.error) {
      EXPECT_THROW(
          {
            try {
              d.extractDicomImageGeometry();
            } catch (const plat::Exception &e) {
              EXPECT_EQ(e.Message(), c.error);
              throw;
            }
          },
          plat::Exception);
    } else {
      EXPECT_NO_THROW(d.extractDicomImageGeometry());
      EXPECT_EQ(d.imageSeries.sliceCount, 16);
    }
  }
  *GeneralSettings::GetInstance() = GeneralSettings();
}

TEST(ImageGeometry, ExtractingAMosaicTwiceChangesNothing) {
  // A mosaic of 3 x 2 tiles of 4 x 4 stored as 12 x 8, read into a square of
  // 12: two border rows above and below the grid. Its position is the first
  // tile's moved back by half the difference of mosaic and tile.
  WinDomain d;
  FillSeries(d, 1, [](int) {
    nImage *im = DicomImage(kAxial, "-4.95\\-3.15\\0", 12, 12);
    ImagePar &p = *im->GetImageParameters();
    p.imageType = "ORIGINAL\\PRIMARY\\M\\ND\\MOSAIC";
    p.columns = 12;
    p.rows = 8;
    p.baseResolution = 4;
    p.numberOfSlices = 6;
    p.firstSlicePosition[2] = 0;
    p.lastSlicePosition[2] = 25;
    return im;
  });
  d.extractDicomImageGeometry();
  const ImageSeries &s = d.imageSeries;
  EXPECT_EQ(s.mosaicRowOffset, 2);
  EXPECT_EQ(s.mosaicColOffset, 0);
  EXPECT_EQ(s.mosaicTilesX, 3);
  EXPECT_EQ(s.mosaicTilesY, 2);
  const std::vector<float> M(&d.getImageGeometry_M()[1][1], &d.getImageGeometry_M()[1][1] + 16);
  const std::string text = *d.getCurrentImage()->GetImageParameters()->imagePositionText;
  for (int again = 0; again < 2; ++again) {
    d.extractDicomImageGeometry();
    EXPECT_EQ(s.mosaicRowOffset, 2);
    EXPECT_EQ(s.mosaicColOffset, 0);
    EXPECT_EQ(std::vector<float>(&d.getImageGeometry_M()[1][1], &d.getImageGeometry_M()[1][1] + 16), M);
    EXPECT_EQ(*d.getCurrentImage()->GetImageParameters()->imagePositionText, text);
  }
  // The tiles' first voxel: the slice centre less 1.5 voxels of 0.9 mm each
  // way, the mosaic's position plus 4 and 2 voxels.
  EXPECT_NEAR(d.getImageGeometry_M()[1][4], -1.35, 1e-5);
  EXPECT_NEAR(d.getImageGeometry_M()[2][4], -1.35, 1e-5);
}

TEST(ImageGeometry, NewMatrixRewritesTheImages) {
  WinDomain d;
  FillSeries(d, 3, [](int i) { return DicomImage(kAxial, "0\\0\\" + std::to_string(i * 5)); });
  ASSERT_TRUE(d.extractDicomImageGeometry());
  float **T = MathUtils::GetMatrix(1, 4, 1, 4);
  float **S = MathUtils::GetMatrix(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      T[i][j] = S[i][j] = i == j ? 1.0f : 0.0f;
  // Unit spacing in the new matrix, a translation with a tiny negative x and a
  // tiny negative cosine: both are written as "0".
  T[1][1] = T[2][2] = 0.9f, T[3][3] = 5;
  T[1][2] = -1e-8f;
  T[1][4] = -1e-9f, T[2][4] = 10, T[3][4] = 20;
  S[1][1] = S[2][2] = 2, S[3][3] = 4;
  d.updateImageGeometry(T, nullptr); // needs both matrices
  EXPECT_EQ(d.getImageGeometry_Zpos1(), 0);
  d.updateImageGeometry(T, S);
  const ImageGeometry &g = *d.getSeriesGeometry();
  EXPECT_EQ(g.Xpos1, 0.0f);
  EXPECT_FALSE(std::signbit(g.X_Yorient));
  EXPECT_EQ(g.xdim, 2);
  ImageList *list = d.getActiveImageArray();
  EXPECT_EQ(*list->getItem(0)->GetImageParameters()->imagePositionText, "0\\10.000000\\20.000000");
  EXPECT_EQ(*list->getItem(2)->GetImageParameters()->imagePositionText, "0\\10.000000\\30.000000");
  EXPECT_EQ(*list->getItem(1)->GetImageParameters()->imageOrientationText, "      1\\0\\0\\0\\      1\\0");
  EXPECT_EQ(list->getItem(1)->GetImageParameters()->sliceSpacing, 4);

  // One image takes the first position.
  WinDomain one;
  FillSeries(one, 1, [](int) { return DicomImage(kAxial, "1\\2\\3"); });
  ImageGeometry &g1 = *one.getSeriesGeometry();
  g1.xdim = g1.ydim = 0.9f, g1.zdim = 5;
  ImageList single;
  single.Add(one.getCurrentImage());
  ImageGeometryOps::setImageGeometry(*one.getSeriesGeometry(), T, S, &single);
  EXPECT_EQ(*one.getCurrentImage()->GetImageParameters()->imagePositionText, "0\\10.000000\\20.000000");
  MathUtils::FreeMatrix(T, 1, 4, 1, 4);
  MathUtils::FreeMatrix(S, 1, 4, 1, 4);
}

TEST(ImageGeometry, CoregistrationNeverAccumulates) {
  WinDomain d;
  AxialSeries(d, 4, -30);
  // A quarter turn about z and a shift.
  const float T[16] = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
  d.applyCoregTransformation(); // no matrix: nothing changes
  ASSERT_TRUE(d.extractDicomImageGeometry());
  std::vector<float> extracted(&d.getSeriesGeometry()->baseM[1][1], &d.getSeriesGeometry()->baseM[1][1] + 16);
  d.setCoregTrfMatrix(T);
  for (int round = 0; round < 3; ++round) {
    d.applyCoregTransformation();
    // Row 1 of T x baseM: -(row 2 of baseM) + 10 x (row 4).
    EXPECT_NEAR(d.getImageGeometry_M()[1][2], -0.9f, 1e-5);
    EXPECT_NEAR(d.getImageGeometry_M()[1][4], 130, 1e-4);
    d.applyInverseCoregTransformation();
    EXPECT_NEAR(d.getImageGeometry_M()[1][4], -120 - 20, 1e-4);
    d.revertTransformation();
    EXPECT_NEAR(d.getImageGeometry_M()[1][4], -100, 1e-5);
  }
  // A new extraction applies the matrix once, onto the extracted base.
  ASSERT_TRUE(d.extractDicomImageGeometry());
  EXPECT_NEAR(d.getImageGeometry_M()[1][4], 130, 1e-4);
  const float *base = &d.getSeriesGeometry()->baseM[1][1];
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(base[k], extracted[static_cast<size_t>(k)]);
}

TEST(ImageGeometry, ModifiedImagesAreLabelledBySign) {
  struct Case {
    const char *orientation;
    int label;
  } cases[] = {
      {"1\\0\\0\\0\\1\\0", olL},   {"-1\\0\\0\\0\\1\\0", olR}, {"0\\1\\0\\0\\0\\-1", olP},
      {"0\\-1\\0\\0\\0\\-1", olA}, {"1\\0\\0\\0\\0\\-1", olL},
  };
  for (const Case &c : cases) {
    WinDomain d;
    FillSeries(d, 2, [&](int i) { return DicomImage(c.orientation, "0\\0\\" + std::to_string(i * 5)); });
    d.setModifiedDicomGeometry(&d);
    EXPECT_EQ(d.getActiveImageArray()->getItem(1)->positionCaption, c.label) << c.orientation;
    EXPECT_TRUE(d.getSeriesGeometry()->uniformOrientation);
    EXPECT_EQ(d.getSeriesGeometry()->baseM[3][4], d.getImageGeometry_M()[3][4]);
  }
}

TEST(ImageGeometry, CopiesAndDefaults) {
  WinDomain a, b;
  AxialSeries(a, 4, 15);
  ASSERT_TRUE(a.extractDicomImageGeometry());
  ImageGeometry &gb = *b.getSeriesGeometry();
  gb.colsInSlice = 7;
  gb.uniformOrientation = false;
  b.copyImageGeometry(&a);
  EXPECT_EQ(gb.ImOrient, ioAxial);
  EXPECT_TRUE(gb.needSliceReordering);
  EXPECT_EQ(gb.M[3][4], a.getImageGeometry_M()[3][4]);
  EXPECT_NE(gb.M, a.getImageGeometry_M()); // copied, not shared
  EXPECT_EQ(gb.colsInSlice, 7);
  EXPECT_FALSE(gb.uniformOrientation);
  b.setImageGeometry(nullptr);
  EXPECT_EQ(gb.zdim, 5);

  ImageGeometryOps::setAnalyzeDefault(gb);
  EXPECT_EQ(gb.ImOrient, ioOblique);
  EXPECT_TRUE(gb.isSag_L_R_slice_order);
  EXPECT_TRUE(gb.uniformOrientation);
  ExpectRows(gb.M, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
}
