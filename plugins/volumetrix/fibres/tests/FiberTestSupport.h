/*
 * Turns a readable description of tracts into the bytes that the renderer parses, and sets up the
 * objects needed to parse them. StreamSpec::Build writes its fields in order through StreamBytes,
 * whose chained calls append to one buffer. FiberTest::MakeVolume builds domain, handler and
 * renderer on top of each other and has to run before Load. Progress calls made during a load end
 * up in the fixture's progress log, which outlives the window that wrote them.
 */
#pragma once
// What the fibre tests share: a fibre tract stream built field by field, a
// renderer on a small series volume, and a progress window that records.

#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/core/tests/VolumeTestSupport.h"
#include "plugins/volumetrix/fibres/DTILookupTable.h"
#include "plugins/volumetrix/fibres/FiberRenderer.h"
#include "plugins/volumetrix/fibres/FiberSubset.h"
#include "plugins/volumetrix/fibres/VoiContainer.h"
#include "utilities/RunFeedback.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Little-endian fields appended in order.
struct StreamBytes {
  std::vector<uint8_t> b;
  StreamBytes &Raw(const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // Appends the value's bytes as they lie in memory, so Int(1) gives 01 00 00 00 on a
  // little-endian host. The width follows from T, which is why Int, Float and Byte fix it.
  template <class T> StreamBytes &Put(T v) {
    uint8_t tmp[sizeof(T)];
    std::memcpy(tmp, &v, sizeof(T));
    b.insert(b.end(), tmp, tmp + sizeof(T));
    return *this;
  }
  StreamBytes &Int(int32_t v) { return Put(v); }
  StreamBytes &Float(float v) { return Put(v); }
  StreamBytes &Byte(uint8_t v) { return Put(v); }
};

// One fibre of a hand-built stream: points in grid units, statistics pairs,
// colour items (bytes in mode 1, tensor indices in mode 0).
struct StreamFibre {
  std::vector<std::array<float, 3>> points;
  std::vector<std::array<float, 2>> stats;
  std::vector<int32_t> colours;
};

struct StreamSpec {
  uint8_t colourMode = 1;
  std::string uid = "1.2.3";
  int32_t columns = 8, slices = 6, orientation = 1, flip = 1;
  float matrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  int32_t flags = 1; // FA
  std::vector<std::pair<int32_t, std::array<float, 3>>> tensors;
  std::string description = "tracts";
  // Starts with one empty set, so tests can push fibres into sets[0] straight away.
  std::vector<std::vector<StreamFibre>> sets{{}};

  // Derives the counts from the containers but does not compare fields with each other: the
  // statistics pairs per fibre have to suit flags, and the colours have to match the points, or
  // the reader loses its place.
  std::vector<uint8_t> Build() const {
    StreamBytes s;
    // The uid length includes the closing zero byte, 6 for 1.2.3, whereas the description further
    // down is written without one.
    s.Raw("Velmorane-Fibers").Byte(colourMode).Int(static_cast<int32_t>(uid.size() + 1)).Raw(uid).Byte(0);
    s.Int(columns).Int(slices).Int(orientation).Int(flip);
    for (const auto &row : matrix)
      for (float v : row)
        s.Float(v);
    s.Int(flags);
    if (colourMode == 0) {
      s.Int(static_cast<int32_t>(tensors.size()));
      for (const auto &t : tensors)
        s.Int(t.first).Float(t.second[0]).Float(t.second[1]).Float(t.second[2]);
    }
    s.Int(static_cast<int32_t>(sets.size()));
    for (const auto &fibres : sets) {
      int32_t total = 0;
      for (const auto &f : fibres)
        total += static_cast<int32_t>(f.points.size());
      s.Int(static_cast<int32_t>(fibres.size())).Int(total);
      s.Int(static_cast<int32_t>(description.size())).Raw(description);
      s.Float(0.25f).Float(0.5f).Float(10.0f).Float(3.0f);
      for (const auto &f : fibres) {
        s.Int(static_cast<int32_t>(f.points.size()));
        for (const auto &p : f.points)
          s.Float(p[0]).Float(p[1]).Float(p[2]);
        for (const auto &st : f.stats)
          s.Float(st[0]).Float(st[1]);
        // A colour takes one byte in mode 1 and four bytes in mode 0, where it is a key of the
        // tensor table.
        for (int32_t c : f.colours) {
          if (colourMode == 1)
            s.Byte(static_cast<uint8_t>(c));
          else
            s.Int(c);
        }
      }
    }
    return s.b;
  }
};

class RecordingProgress : public RunProgress {
public:
  struct Log {
    std::vector<int> max, step;
    std::vector<std::string> texts;
    int steps = 0;
  };
  // The log is borrowed, so it must live longer than the window.
  explicit RecordingProgress(Log *l) : log(l) {}
  void setMax(int m) override { log->max.push_back(m); }
  void setStep(int s) override { log->step.push_back(s); }
  void setCancelVisible(bool) override {}
  void setStatText(const std::string &t) override { log->texts.push_back(t); }
  void setPos(int) override {}
  void Step() override { ++log->steps; }
  void StepBy(int) override {}
  void Show() override {}
  bool getCanceled() const override { return false; }

private:
  Log *log;
};

// A renderer on a cols x rows x slices volume (voxel size 0.9, 0.8, 3.0).
class FiberTest : public VolumeTest {
protected:
  void SetUp() override {
    VolumeTest::SetUp();
    RunFeedback::progressMaker() = [this] { return std::make_unique<RecordingProgress>(&progress); };
  }
  void TearDown() override {
    // The maker captures this fixture, so it has to go before the fixture does.
    RunFeedback::progressMaker() = nullptr;
    // Taken down in reverse order of construction, since the renderer was given the handler and
    // the handler the domain.
    renderer.reset();
    handler.reset();
    domain.reset();
    // Both singletons would otherwise carry regions and colour tables into the next test.
    VoiContainer::deleteInstance();
    DTILookupTable::clearInstance();
    VolumeTest::TearDown();
  }
  void MakeVolume(int cols, int rows, int slices) {
    // Assigning a new domain destroys the old one, so the renderer and handler built on it are
    // dropped first.
    renderer.reset();
    handler.reset();
    domain = std::make_unique<SeriesDomain>(cols, rows, slices, [](int, int, int) { return 0; });
    handler = std::make_unique<ImageVolumeHandler>(nullptr);
    handler->init(domain.get());
    renderer = std::make_unique<FiberRenderer>(nullptr, handler.get());
    // A fixed seed makes random choices repeat from run to run.
    renderer->SetRandomSeed(11);
  }
  int Load(const std::vector<uint8_t> &bytes) { return renderer->BuildFibers(bytes.data(), bytes.size()); }

  RecordingProgress::Log progress;
  std::unique_ptr<SeriesDomain> domain;
  std::unique_ptr<ImageVolumeHandler> handler;
  std::unique_ptr<FiberRenderer> renderer;
};
