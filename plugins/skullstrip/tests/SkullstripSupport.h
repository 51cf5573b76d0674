#pragma once
// What the brain extraction tests share: volumes made in the test and the
// settings back at their defaults.

#include "pixstore/tests/TestSupport.h"
#include "pixstore/tests/VolumeTestSupport.h"
#include "plugins/skullstrip/TBETMesh.h"
#include "plugins/skullstrip/TBETVolume.h"
#include "plugins/skullstrip/TSegmentationAttrib.h"
#include "plugins/skullstrip/tests/HeadPhantom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace bet_test {

// A series and its geometry with the brain extraction volume over them.
struct Volume {
  Series series;
  Geometry geometry;
  TBETVolume volume;
  Volume(int nx, int ny, int nz, const std::function<short(int, int, int)> &f, float dx = 1, float dy = 1,
         float dz = 1)
      : series(nx, ny, nz, f), geometry(dx, dy, dz), volume(&series.list, &geometry.g) {}
};

// Every test starts from the defaults, without a user centre or radius.
class Settings : public ::testing::Test {
protected:
  void SetUp() override { Restore(); }
  void TearDown() override { Restore(); }
  static void Restore() {
    TSegmentationAttrib::ResetAllParams();
    TSegmentationAttrib::fgUserDefinedCOG = false;
    TSegmentationAttrib::fgUserDefinedRad = false;
    TSegmentationAttrib::SetCOG(std::nullopt);
    TSegmentationAttrib::fgR = 0.0;
  }
};

inline double Length(const TVector3D<double> &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

} // namespace bet_test
