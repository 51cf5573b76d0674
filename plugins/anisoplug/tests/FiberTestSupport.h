#pragma once
// Fixtures of the tracking tests: a tensor series whose geometry the tracker
// and the view take, a host that keeps cookies, and synthetic tensor fields
// handed to the tracker voxel by voxel.

#include "plugins/anisoplug/FiberTracker.h"
#include "plugins/anisoplug/tests/DiffusionTestSupport.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/tests/PipelineFakes.h"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>

// S images of w x h pixels, one per slice.
class TensorSeries : public FakeSlice {
public:
  TensorSeries(int w, int h, int slices) : FakeSlice(slices, w, h), slices(slices) {}
  ~TensorSeries() override { Close(); }

  void Close() {
    if (!closed)
      observable.notify(Domain::makeAspectSet(0));
    closed = true;
  }
  int getSliceCount() override { return slices; }
  ImageList *getActiveImageArray() override { return images(); }
  Observable *getObservable() override { return &observable; }
  std::string getRefSeriesInsUID() override { return uid; }
  bool isMultiDim() override { return multiDim; }

  Domain observable;
  int slices;
  std::string uid;
  bool multiDim = false;
  bool closed = false;
};

class CookieHost : public FakeHost {
public:
  void setCookie(const std::string &name, void *value) override { cookies[name] = value; }
  void *getCookie(const std::string &name) override {
    auto it = cookies.find(name);
    return it == cookies.end() ? nullptr : it->second;
  }
  std::map<std::string, void *> cookies;
};

struct VoxelTensor {
  std::array<float, 3> direction;
  float fa;
};

// A field: each voxel's tensor, or none.
using Field = std::function<std::optional<VoxelTensor>(int x, int y, int z)>;

inline void FillField(FiberTracker &t, const Field &f) {
  for (int z = 0; z < t.GetSliceCount(); ++z)
    for (int y = 0; y < t.GetGridSize(); ++y)
      for (int x = 0; x < t.GetGridSize(); ++x)
        if (auto v = f(x, y, z))
          t.FillTensor(x, y, z, v->direction.data(), v->fa);
}

// FA 0.8 along `inside`'s direction, 0.1 across z elsewhere.
inline Field Tract(std::function<std::optional<std::array<float, 3>>(int, int, int)> inside,
                   float fa = 0.8f) {
  return [inside, fa](int x, int y, int z) -> std::optional<VoxelTensor> {
    if (auto d = inside(x, y, z))
      return VoxelTensor{*d, fa};
    return VoxelTensor{{0, 0, 1}, 0.1f};
  };
}

class TrackingTest : public DiffusionTest {
protected:
  void SetUp() override {
    DiffusionTest::SetUp();
    host = std::make_unique<CookieHost>();
  }
  void TearDown() override {
    FiberTracker::deleteInstance();
    PipeLineController::deleteInstance();
    host.reset();
    DiffusionTest::TearDown();
  }
  // A tracker on a w x h x s series with the field filled in.
  FiberTracker &Tracker(TensorSeries &series, const Field &f, uint64_t seed = 7) {
    FiberTracker &t = FiberTracker::getInstance();
    t.Init(&series, &series);
    FillField(t, f);
    t.SetRandomSeed(seed);
    return t;
  }
  std::unique_ptr<CookieHost> host;
};
