// The reformat viewer's results held to the bit: the stack of planes the
// scan saves and the series a copy of all planes makes, overlay included,
// for each interpolation, on an oblique series and an overlay of its own
// grid. The hashes are those of the results when these tests were written.

#include "app/mpr/tests/MPRTestSupport.h"
#include "testsupport/KernelForms.h"
#include "testsupport/OutputHash.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <gtest/gtest.h>

namespace {

using GU = TGeomTransformationUtils;
constexpr double kDeg = 3.141592653589793 / 180;

// One model serves all rounds of a test and is rebuilt for each interpolation, so the hashes also
// depend on Build leaving nothing behind from the round before.
class MPRResults : public ::testing::Test {
protected:
  void SetUp() override {
    DefaultMPRSettings();
    SeriesSpec s;
    s.nx = 40;
    s.ny = 36;
    s.nz = 14;
    s.dx = 0.9;
    s.dy = 1.1;
    s.dz = 2.5;
    s.rot = RotXYZ(10, -20, 35);
    s.offset = {-3, 4, 1.5};
    // Steps between neighbours large enough that a flipped pick shows.
    s.value = [](int x, int y, int z) { return static_cast<short>((x * 7919 + y * 3571 + z * 1187) % 4001); };
    MakeSeries(d, s);
    // The overlay differs from the underlay in size, spacing, rotation and offset, so neither grid
    // can stand in for the other.
    SeriesSpec o;
    o.nx = 30;
    o.ny = 28;
    o.nz = 10;
    o.dx = o.dy = 1.3;
    o.dz = 3.2;
    o.rot = RotXYZ(-5, 12, 30);
    o.offset = {2, -1, 0.5};
    // Gives blocks of five values from -200 to 800 in steps of 250. With the window of 100 to 1000
    // set in Build, -200 and 50 fall below the minimum and the others lie inside.
    o.value = [](int x, int y, int z) { return static_cast<short>(((x / 3 + y / 4 + z) % 5) * 250 - 200); };
    AddOverlaySeries(d, o);
  }
  void Build(int interp) {
    GeneralSettings::GetInstance()->MPRIntrplState = interp;
    m.Build(&d);
    m.SetupUdlBitmaps();
    m.SetupOvlBitmaps();
    SquareViews(m);
    // The product turns about axis 0 first, then 1, then 2; another order gives other planes and
    // other hashes. UpdateAxlTrf must follow to carry the new rotation into the axial frame.
    m.fUdlMgnTrf->SetRotation(GU::GetRotationMatrix(2, 40 * kDeg) * GU::GetRotationMatrix(1, 30 * kDeg) *
                              GU::GetRotationMatrix(0, 20 * kDeg));
    m.UpdateAxlTrf();
    m.fOvlVols[0]->windowMin = 100;
    m.fOvlVols[0]->windowMax = 1000;
    m.UpdateTrfs();
    m.SetInterpolation(interp);
  }
  // The side goes in before the pixels, so the hash covers the stack's shape too. A failed ASSERT
  // leaves only this helper, and the caller goes on.
  static void HashStack(velm_test::OutputHash &h, TImageVolume &v) {
    const int n = v.GetMPRDim();
    h.Value(n);
    ASSERT_NE(v.GetMPRData(), nullptr);
    for (int i = 0; i < n; ++i)
      h.Array(v.GetMPRData()[i], static_cast<size_t>(n) * n);
  }
  static void HashSeries(velm_test::OutputHash &h, WinDomain &target) {
    ImageList *images = target.getActiveImageArray();
    ASSERT_NE(images, nullptr);
    h.Value(images->Count());
    for (int i = 0; i < images->Count(); ++i) {
      nImage *im = images->getItem(i);
      const size_t size = static_cast<size_t>(im->width) * im->height;
      h.Value(im->width).Value(im->height).Array(im->pixels.get(), size);
      if (!im->overlays)
        continue;
      for (const auto &o : *im->overlays) {
        // Whether values exist is hashed as well, so an overlay that loses its array changes the
        // result even though there is nothing else to read.
        h.Value(o->values != nullptr).Value(o->minValue).Value(o->maxValue);
        h.Value(o->windowMin).Value(o->windowMax).Value(o->scale);
        if (o->values)
          h.Array(o->values.get(), size);
      }
    }
  }
  WinDomain d;
  MPRModel m;
};

TEST_F(MPRResults, ScanStacksKeepTheirBits) {
  const char *expected[] = {"0x52ad79c015c09b1d", "0x4511c0c53b247a64", "0x73e0a9b617e02f4e"};
  // The body runs once per kernel form against the same expected hashes, so all forms must agree
  // to the last bit.
  velm_test::ForEachKernelForm([&] {
    for (int interp = 0; interp <= 2; ++interp) {
      Build(interp);
      RunScan(m);
      ASSERT_TRUE(m.StackValid());
      velm_test::OutputHash h;
      // Underlay and overlay share one hash, so their order is part of the expected value.
      HashStack(h, *m.fUdlVol);
      HashStack(h, *m.fOvlVols[0]);
      EXPECT_EQ(h.Hex(), expected[interp]) << "interpolation " << interp;
    }
  });
}

TEST_F(MPRResults, CopiesOfAllPlanesKeepTheirBits) {
  const char *expected[] = {"0xbe0a0e6d9bf05465", "0xa2e694671c0e7e2d", "0xa9e8bdbf3eb4ac1a"};
  velm_test::ForEachKernelForm([&] {
    for (int interp = 0; interp <= 2; ++interp) {
      Build(interp);
      velm_test::OutputHash h;
      // All three panels feed one hash, each through a fresh target. A mismatch therefore names
      // the interpolation but not the panel.
      for (int panel = 1; panel <= 3; ++panel) {
        m.fActvPanel = panel;
        WinDomain target;
        m.CopyAllToDomain(target);
        HashSeries(h, target);
      }
      EXPECT_EQ(h.Hex(), expected[interp]) << "interpolation " << interp;
    }
  });
}

} // namespace
