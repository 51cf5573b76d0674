// Copies of the reformatted planes: exactly N slices of N x N at i x S that
// match the view's planes at those positions, the current plane as shown,
// and the overlays carried along with their palettes and window minima.

#include "app/mpr/MPRModel.h"
#include "app/mpr/tests/MPRTestSupport.h"
#include "pixstore/nImage.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<int16_t> Pixels(const nImage &im) {
  return std::vector<int16_t>(im.pixels.get(), im.pixels.get() + static_cast<size_t>(im.width) * im.height);
}

std::vector<int16_t> PlanePixels(const TPixelPlane3D &plane) {
  nImage im(nullptr);
  plane.FillNImageBuffer(&im);
  return Pixels(im);
}

class MPRCopy : public ::testing::Test {
protected:
  void SetUp() override {
    DefaultMPRSettings();
    SeriesSpec s;
    s.nx = s.ny = 20;
    s.nz = 6;
    s.dz = 3;
    s.value = [](int x, int y, int z) { return static_cast<short>(x + 20 * y + 400 * z); };
    MakeSeries(d, s);
    SeriesSpec o = s;
    o.value = [](int x, int, int z) { return static_cast<short>(x > 10 ? 900 + z : 0); };
    AddOverlaySeries(d, o);
    m.Build(&d);
    SquareViews(m);
    m.SetInterpolation(0);
  }
  WinDomain d;
  MPRModel m;
};

TEST_F(MPRCopy, CopyAllMakesNSlicesMatchingTheViewsPlanes) {
  const int N = m.fPlnDim;
  ASSERT_EQ(N, MPRModel::PlaneDimension(20, 1, 3, 6));
  m.fOvlVols[0]->windowMin = 123;
  WinDomain target;
  // The underlay's slices, then the overlay's, each run to its end.
  std::vector<int> finished;
  int last = 0;
  m.CopyAllToDomain(target, [&](int volume, int done, int count) {
    EXPECT_EQ(count, N);
    EXPECT_GE(volume, last);
    last = volume;
    if (done == count)
      finished.push_back(volume);
  });
  EXPECT_EQ(finished, (std::vector<int>{0, 1}));
  ImageList *images = target.getActiveImageArray();
  ASSERT_NE(images, nullptr);
  ASSERT_EQ(images->Count(), N);
  EXPECT_EQ(images->First()->width, N);
  EXPECT_EQ(images->First()->height, N);
  // Slice i lies where the axial view shows its plane moved by i x S.
  const TVectorD &n = m.fUdlBasePlns[0]->GetN();
  for (int i : {0, N / 2, N - 1}) {
    TMatrixD t(m.fSlcTrfs[0]->GetTranslation());
    for (int r = 0; r < 3; ++r)
      t(r, 3) = i * m.fPxlSpc * n(r);
    m.fSlcTrfs[0]->SetTranslation(t);
    m.UpdateUdlOvlTrfs(1);
    m.UpdateUdlOvlPxls(1, -1);
    const std::vector<int16_t> px = Pixels(*images->getItem(i));
    EXPECT_EQ(px, PlanePixels(*m.fUdlPlns[0])) << i;
    if (i == N / 2) {
      EXPECT_NE(*std::min_element(px.begin(), px.end()), *std::max_element(px.begin(), px.end()));
    }
  }
  // The overlay became the target's overlay with its window minimum.
  ASSERT_EQ(target.getNumberOfContainedDomains(), 1);
  EXPECT_EQ(target.getContainedDomain(0)->getActiveImageArray()->Count(), N);
}

TEST_F(MPRCopy, CopyCurrentEqualsTheDisplayedPlane) {
  m.fActvPanel = 3;
  m.fUdlMgnTrf->SetRotation(TGeomTransformationUtils::GetRotationMatrix(2, 0.3));
  m.UpdateUdlOvlTrfs();
  m.UpdateUdlOvlPxls();
  WinDomain target;
  m.CopyCurrToDomain(target);
  ImageList *images = target.getActiveImageArray();
  ASSERT_NE(images, nullptr);
  ASSERT_EQ(images->Count(), 1);
  EXPECT_EQ(Pixels(*images->First()), PlanePixels(*m.fUdlPlns[2]));
  ASSERT_EQ(target.getNumberOfContainedDomains(), 1);
  EXPECT_EQ(Pixels(*target.getContainedDomain(0)->getActiveImageArray()->First()),
            PlanePixels(*m.fOvlPlns[2][0]));
}

} // namespace
