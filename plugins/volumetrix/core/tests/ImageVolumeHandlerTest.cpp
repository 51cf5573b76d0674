#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "pixstore/TPixelVol.h"
#include "plugins/volumetrix/core/tests/VolumeTestSupport.h"
#include "utilities/math/MathUtils.h"

#include <vtkImageData.h>
#include <vtkLookupTable.h>
#include <vtkMarchingCubes.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using ImageVolumeHandlerTest = VolumeTest;

int Gray(int c, int r, int s) { return (c * 7 + r * 13 + s * 101) % 4000; }

uint16_t At(vtkImageData *d, int i, int j, int k) {
  return *static_cast<uint16_t *>(d->GetScalarPointer(i, j, k));
}

TEST_F(ImageVolumeHandlerTest, GreyVolumeTurnsRowsUpsideDown) {
  SeriesDomain domain(256, 192, 20, Gray);
  ImageVolumeHandler h(nullptr);
  h.init(&domain);
  ASSERT_NE(h.getImageData(), nullptr);
  EXPECT_EQ(h.getDimension(0), 256);
  EXPECT_EQ(h.getDimension(1), 192);
  EXPECT_EQ(h.getDimension(2), 20);
  EXPECT_EQ(h.getDimension(3), -1);
  EXPECT_EQ(h.getDimension(-1), -1);
  EXPECT_FLOAT_EQ(h.getVoxelSize(0), 0.9f);
  EXPECT_FLOAT_EQ(h.getVoxelSize(1), 0.8f);
  EXPECT_FLOAT_EQ(h.getVoxelSize(2), 3.0f);
  EXPECT_EQ(h.getVoxelSize(3), 0.0f);
  EXPECT_FALSE(h.NeedsResampling(&domain));
  EXPECT_EQ(h.getImageData()->GetScalarType(), VTK_UNSIGNED_SHORT);
  double spacing[3];
  h.getImageData()->GetSpacing(spacing);
  EXPECT_FLOAT_EQ(static_cast<float>(spacing[2]), 3.0f);
  for (int s : {0, 7, 19})
    for (int r : {0, 1, 100, 191})
      for (int c : {0, 5, 255})
        ASSERT_EQ(At(h.getImageData(), c, 191 - r, s), Gray(c, r, s)) << c << " " << r << " " << s;

  SeriesDomain other(256, 190, 20, Gray), fewer(256, 192, 19, Gray);
  EXPECT_TRUE(h.NeedsResampling(&other));
  EXPECT_TRUE(h.NeedsResampling(&fewer));
  h.clear();
  EXPECT_EQ(h.getImageData(), nullptr);
  EXPECT_EQ(h.getDimension(0), 0);
}

TEST_F(ImageVolumeHandlerTest, SliceOrderFollowsTheGeometry) {
  struct Case {
    int orientation;
    bool hf, lr, ap, flipped;
  } const cases[] = {
      {1, true, false, false, false}, // axial head to feet
      {1, false, false, false, true}, // axial feet to head
      {0, false, true, false, true},  // sagittal left to right
      {0, false, false, false, false}, {2, false, false, true, true},
      {2, false, false, false, false}, {5, false, true, true, false}, // oblique: never
  };
  for (const Case &c : cases) {
    SeriesDomain domain(4, 3, 5, Gray);
    domain.orientation = c.orientation;
    domain.headToFeet = c.hf;
    domain.leftToRight = c.lr;
    domain.anteriorToPosterior = c.ap;
    ImageVolumeHandler h(nullptr);
    h.init(&domain);
    EXPECT_EQ(h.getFlipSlices(), c.flipped) << c.orientation << c.hf << c.lr << c.ap;
    EXPECT_EQ(h.getOverlayFlip(), c.flipped);
    EXPECT_EQ(At(h.getImageData(), 1, 0, 0), Gray(1, 2, c.flipped ? 4 : 0));
  }
}

TEST_F(ImageVolumeHandlerTest, NegativeValuesAreZeroAfterInitButCopiedByUpdate) {
  SeriesDomain domain(3, 2, 2, [](int c, int, int) { return c == 1 ? -100 : 50; });
  ImageVolumeHandler h(nullptr);
  h.init(&domain);
  EXPECT_EQ(At(h.getImageData(), 1, 0, 0), 0);
  EXPECT_EQ(At(h.getImageData(), 0, 0, 0), 50);
  SeriesDomain update(3, 2, 2, [](int c, int r, int s) { return c == 2 ? -7 : c + 10 * r + 100 * s; });
  h.updateImages(update.getActiveImageArray());
  EXPECT_EQ(static_cast<int16_t>(At(h.getImageData(), 2, 1, 1)), -7);
  EXPECT_EQ(At(h.getImageData(), 1, 0, 1), 1 + 10 * 1 + 100);
}

TEST_F(ImageVolumeHandlerTest, OverlayVolumes) {
  SeriesDomain bare(4, 3, 2, Gray);
  ImageVolumeHandler h(nullptr);
  h.init(&bare);
  EXPECT_EQ(h.initOverlays(), 0);
  EXPECT_EQ(h.addOverlayFromDomain(), 0);
  EXPECT_EQ(h.getNumberOfOverlays(), 0);
  EXPECT_EQ(h.getOverlayDataSet(0), nullptr);

  h.addOverlay(-1);
  EXPECT_EQ(h.getNumberOfOverlays(), 1);
  EXPECT_EQ(h.GetOverlayRange(0), (std::pair<short, short>{0, 1}));
  ASSERT_NE(h.getOverlayDataSet(0), nullptr);
  EXPECT_EQ(h.getOverlayDataSet(0)->GetScalarType(), VTK_UNSIGNED_CHAR);
  EXPECT_EQ(h.getOverlayDataSet(1), nullptr);

  // Plane 0 holds equal values, plane 1 the range 10..110.
  SeriesDomain domain(4, 3, 2, Gray);
  domain.addOverlayPlane([](int, int, int) { return 40; }, "flat");
  domain.addOverlayPlane([](int c, int r, int s) { return 10 + c * 10 + r * 20 + s * 30; }, "ramp");
  h.init(&domain);
  EXPECT_EQ(h.initOverlays(), 2);
  EXPECT_EQ(h.GetOverlayRange(0), (std::pair<short, short>{40, 40}));
  EXPECT_EQ(h.GetOverlayRange(1), (std::pair<short, short>{10, 110}));
  EXPECT_EQ(h.GetOverlayDescription(1), "ramp");
  // Every value lies above the planes' threshold (0), where the 2D views show
  // it: the flat plane (range 1) and the whole ramp, its low end too, take
  // the one level of shown voxels, above the surface level.
  const int shown = ImageVolumeHandler::kOverlayShownLevel;
  ASSERT_GT(shown, ImageVolumeHandler::kOverlaySurfaceLevel);
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(*static_cast<uint8_t *>(h.getOverlayDataSet(0)->GetScalarPointer(i, j, k)), shown);
        EXPECT_EQ(*static_cast<uint8_t *>(h.getOverlayDataSet(1)->GetScalarPointer(i, j, k)), shown)
            << i << " " << j << " " << k;
      }
  // At its own value as threshold the flat plane is empty.
  for (int s = 0; s < 2; ++s)
    (*domain.image(s)->overlays)[0]->windowMin = 40;
  h.updateOverlayThreshold(0);
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*static_cast<uint8_t *>(h.getOverlayDataSet(0)->GetScalarPointer(i, j, k)), 0);
}

// The 3D view draws each overlay as the surface of its byte volume at the
// surface level. The 2D views show a map value when it is above the
// overlay's lower display limit, which the BOLD thresholds set: the voxels
// above the surface level must be those, at every threshold.
TEST_F(ImageVolumeHandlerTest, OverlayVolumesHoldWhatIsAboveTheThreshold) {
  // Discs of t x 10 = 160, 53 and 20 side by side, then noise of -15..14.
  const auto map = [](int c, int r, int s) {
    const int disc[] = {160, 53, 20};
    return c < 12 ? disc[c / 4] : (c * 7 + r * 13 + s * 5) % 30 - 15;
  };
  SeriesDomain domain(16, 3, 2, Gray);
  domain.addOverlayPlane(map, "A");
  domain.addOverlayPlane(map, "B");
  const auto setThreshold = [&](int overlay, int t) {
    for (int s = 0; s < 2; ++s)
      (*domain.image(s)->overlays)[static_cast<size_t>(overlay)]->windowMin = static_cast<int16_t>(t);
  };
  ImageVolumeHandler h(nullptr);
  h.init(&domain);
  ASSERT_EQ(h.initOverlays(), 2);
  // The voxels of overlay i drawn at threshold t, each checked against the map.
  const auto check = [&](int i, int t, const char *what) {
    int drawn = 0;
    for (int s = 0; s < 2; ++s)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 16; ++c) {
          const int byte = *static_cast<uint8_t *>(h.getOverlayDataSet(i)->GetScalarPointer(c, 2 - r, s));
          EXPECT_EQ(byte > ImageVolumeHandler::kOverlaySurfaceLevel, map(c, r, s) > t)
              << what << ": overlay " << i << " at " << t << ", voxel " << c << " " << r << " " << s
              << " of value " << map(c, r, s) << " holds " << byte;
          drawn += byte > ImageVolumeHandler::kOverlaySurfaceLevel;
        }
    return drawn;
  };
  EXPECT_EQ(h.GetOverlayThreshold(0), 0);
  EXPECT_EQ(check(0, 0, "made"), 72 + 11); // the discs and 11 noise voxels
  struct Case {
    int t, drawn; // each disc has 4 columns of 3 x 2 voxels
  } const cases[] = {{100, 24}, {40, 48}, {160, 0}, {19, 72}, {-15, 96}, {0, 83}};
  for (const Case &c : cases) {
    setThreshold(0, c.t);
    h.updateOverlayThreshold(0);
    EXPECT_EQ(h.GetOverlayThreshold(0), c.t);
    EXPECT_EQ(check(0, c.t, "one"), c.drawn);
    // The other map keeps its own threshold.
    check(1, 0, "the other");
  }
  // All maps at once.
  setThreshold(0, 100);
  setThreshold(1, 40);
  h.updateOverlayThreshold(-1);
  EXPECT_EQ(check(0, 100, "all"), 24);
  EXPECT_EQ(check(1, 40, "all"), 48);
}

// The 3D view draws each overlay as the surface of its byte volume at the
// surface level, by marching cubes as here. A voxel the 2D views show is a
// voxel wide there too, whatever its value in the map's range: one just
// above the threshold as wide as the map's top.
TEST_F(ImageVolumeHandlerTest, EveryShownVoxelIsAVoxelWideIn3D) {
  // Single voxels on row 2 of slice 2, the rest at the threshold 0.
  struct Case {
    int column, value;
  } const cases[] = {{2, 1}, {6, 50}, {10, 100}}; // just above, halfway, the top
  const auto map = [&](int c, int r, int s) {
    for (const Case &k : cases)
      if (c == k.column && r == 2 && s == 2)
        return k.value;
    return 0;
  };
  SeriesDomain domain(13, 5, 5, Gray);
  domain.addOverlayPlane(map);
  ImageVolumeHandler h(nullptr);
  h.init(&domain);
  ASSERT_EQ(h.initOverlays(), 1);
  ASSERT_EQ(h.GetOverlayThreshold(0), 0);
  auto surface = vtkSmartPointer<vtkMarchingCubes>::New();
  surface->SetInputData(h.getOverlayDataSet(0));
  surface->SetValue(0, ImageVolumeHandler::kOverlaySurfaceLevel);
  surface->Update();
  vtkPoints *points = surface->GetOutput()->GetPoints();
  ASSERT_NE(points, nullptr);
  const double size[3] = {h.getVoxelSize(0), h.getVoxelSize(1), h.getVoxelSize(2)};
  for (const Case &k : cases) {
    // The extent of the surface around the voxel (column, 2, 2).
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    int near = 0;
    for (vtkIdType p = 0; p < points->GetNumberOfPoints(); ++p) {
      double x[3];
      points->GetPoint(p, x);
      if (std::fabs(x[0] - k.column * size[0]) > 1.5 * size[0])
        continue;
      ++near;
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], x[a]);
        hi[a] = std::max(hi[a], x[a]);
      }
    }
    ASSERT_GT(near, 0) << "no surface around the voxel of value " << k.value;
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR((hi[a] - lo[a]) / size[a], 1.0, 0.05)
          << "the voxel of value " << k.value << " along axis " << a << ", in voxels";
  }
}

TEST_F(ImageVolumeHandlerTest, FloatOverlayGoesInReverseSlicesAndRows) {
  SeriesDomain domain(3, 2, 2, Gray);
  ImageVolumeHandler h(nullptr);
  h.init(&domain);
  h.addOverlay(-1);
  TPixelVol vol(3, 2, 2);
  vol.setPx(1, 0, 0, 60);
  vol.setPx(2, 1, 1, 500); // above the upper limit
  h.updateOverlay(&vol, 100, 20);
  EXPECT_TRUE(h.getOverlayFlip());
  auto at = [&](int i, int j, int k) {
    return *static_cast<uint8_t *>(h.getOverlayDataSet(0)->GetScalarPointer(i, j, k));
  };
  EXPECT_EQ(at(1, 1, 1), static_cast<int>(std::floor(40 * 255.0 / 80 + 0.5)));
  EXPECT_EQ(at(2, 0, 0), 255);
  EXPECT_EQ(at(1, 0, 0), 0);
}

TEST_F(ImageVolumeHandlerTest, PackedColoursAndTheirTable) {
  SeriesDomain domain(2, 2, 1, [](int c, int, int) {
    return c == 0 ? std::array<int, 3>{255, 128, 0} : std::array<int, 3>{0, 0, 255};
  });
  ImageVolumeHandler h(nullptr);
  h.init(&domain);
  EXPECT_TRUE(h.isRGBVolume());
  EXPECT_EQ(h.getImageData()->GetScalarType(), VTK_UNSIGNED_INT);
  EXPECT_EQ(h.PackRGB(255, 128, 0), 123750);
  EXPECT_EQ(*static_cast<uint32_t *>(h.getImageData()->GetScalarPointer(0, 0, 0)), 123750u);
  EXPECT_EQ(*static_cast<uint32_t *>(h.getImageData()->GetScalarPointer(1, 1, 0)), 49u);
  ASSERT_NE(h.GetRGBLookupTable(), nullptr);
  EXPECT_EQ(h.GetRGBLookupTable()->GetNumberOfTableValues(), 125000);
  double rgba[4];
  h.GetRGBLookupTable()->GetTableValue(123750, rgba);
  // VTK keeps table colours as bytes.
  EXPECT_DOUBLE_EQ(rgba[0], 1.0);
  EXPECT_NEAR(rgba[1], 25.0 / 49.0, 0.5 / 255);
  EXPECT_DOUBLE_EQ(rgba[2], 0.0);
  EXPECT_DOUBLE_EQ(rgba[3], 1.0);

  const float red[3] = {1, 0, 0};
  vtkLookupTable *t = h.GetOvlLookupTableForColor(red);
  ASSERT_EQ(t->GetNumberOfTableValues(), 2);
  t->GetTableValue(0, rgba);
  EXPECT_EQ(rgba[3], 0.0);
  t->GetTableValue(1, rgba);
  EXPECT_EQ(rgba[0], 1.0);
  EXPECT_EQ(rgba[3], 1.0);
}

TEST_F(ImageVolumeHandlerTest, TransformationOfEqualMatricesIsTheIdentity) {
  float **a = MathUtils::GetMatrix(1, 4, 1, 4), **out = MathUtils::GetMatrix(1, 4, 1, 4);
  const float m[4][4] = {
      {0.0f, 0.93f, 0.1f, -120.5f}, {-0.87f, 0.05f, 0.2f, 98.25f}, {0.3f, -0.2f, 2.9f, 33.0f}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      a[r + 1][c + 1] = m[r][c];
  ImageVolumeHandler::GetTransformationMatrix(a, a, out);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      if (r == c)
        EXPECT_NEAR(out[r][c], 1.0f, 1e-5f);
      else
        EXPECT_EQ(out[r][c], 0.0f) << r << c; // exact: small residues are cut to 0
  MathUtils::FreeMatrix(a, 1, 4, 1, 4);
  MathUtils::FreeMatrix(out, 1, 4, 1, 4);
}

std::array<int, 3> Colour(int c, int r, int s) {
  return {(c * 37 + s * 11) % 256, (r * 53) % 256, (c * r + s * 90) % 256};
}

TEST_F(ImageVolumeHandlerTest, ColourVolumeOfAnotherSeriesAsksFirst) {
  SeriesDomain grey(20, 16, 6, Gray);
  SeriesDomain colours(14, 12, 5, Colour);
  colours.refUID = "9.9.9";
  ImageVolumeHandler h(nullptr);
  h.init(&grey);
  sink.answer = 7; // No
  h.ApplyExternalDomainColors(&colours);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0],
            "The DTI dataset is not co-registered with the current dataset.The coloring scheme "
            "may therefore not be correctly aligned with the underlying data.Do you want want to "
            "proceed?");
  EXPECT_EQ(h.getColourData(), nullptr);
  // A grey series gives no colours and asks nothing.
  h.ApplyExternalDomainColors(&grey);
  EXPECT_EQ(sink.texts.size(), 1u);
}

TEST_F(ImageVolumeHandlerTest, ColourVolumeOnEqualGeometry) {
  SeriesDomain grey(20, 16, 6, Gray);
  SeriesDomain colours(14, 12, 5, Colour);
  ImageVolumeHandler h(nullptr);
  h.init(&grey);
  h.ApplyExternalDomainColors(&colours);
  EXPECT_TRUE(sink.texts.empty());
  vtkImageData *c = h.getColourData();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetScalarType(), VTK_UNSIGNED_INT);
  const int rows = 16, slices = 6;
  // NumPy packs the source colours on its own.
  std::vector<uint8_t> rgb;
  for (int s = 0; s < 5; ++s)
    for (int r = 0; r < 12; ++r)
      for (int col = 0; col < 14; ++col)
        for (int channel : Colour(col, r, s))
          rgb.push_back(static_cast<uint8_t>(channel));
  WriteRaw(root + "rgb.raw", rgb);
  ASSERT_TRUE(RunNumPy("core/tests/pack_colours.py", root + "rgb.raw 14 12 5 " + root + "packed.raw"));
  const std::vector<int32_t> packed = ReadRaw<int32_t>(root + "packed.raw", 14 * 12 * 5);
  auto pack = [&](int col, int r, int s) {
    return static_cast<long>(packed[static_cast<size_t>((s * 12 + r) * 14 + col)]);
  };
  int inside = 0, outside = 0;
  for (int k = 0; k < slices; ++k)
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < 20; ++i) {
        if ((i + j * 20 + k * 320) % 7 != 0 || (i == 0 && j == 0 && k == 0))
          continue;
        const int row = rows - 1 - j, slice = slices - 1 - k;
        const long got = *static_cast<uint32_t *>(c->GetScalarPointer(i, j, k));
        if (i < 14 && row < 12 && slice < 5) {
          ASSERT_EQ(got, pack(i, row, slice)) << i << " " << j << " " << k;
          ++inside;
        } else {
          ASSERT_EQ(got, 0) << i << " " << j << " " << k;
          ++outside;
        }
      }
  EXPECT_GT(inside, 50);
  EXPECT_GT(outside, 50);
  EXPECT_EQ(*static_cast<uint32_t *>(c->GetScalarPointer(0, 0, 0)), 125000u);
  double rgba[4];
  h.GetRGBLookupTable()->GetTableValue(0, rgba);
  EXPECT_EQ(rgba[3], 0.0);
  // Made once per init.
  vtkImageData *first = c;
  h.ApplyExternalDomainColors(&colours);
  EXPECT_EQ(h.getColourData(), first);
}

} // namespace
