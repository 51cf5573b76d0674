#pragma once
// The fakes the analyser's tests and benchmark bind it to: a functional
// window over a generated dual-echo series, a multi-channel domain that hands
// out its volumes, echo times and region curve, and the host window carrying
// that domain as its cookie.

#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "pixstore/tests/VolumeTestSupport.h"
#include "plugins/vesselscope/tests/StubMCDomain.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

// value(x, y, slice, dynamic, echo) -> stored value; volume v holds dynamic
// v % dynamics of echo v / dynamics, all dynamics of echo 0 first.
using PhantomValue = std::function<double(int, int, int, int, int)>;

// The functional series: one image list per volume; the window's own images
// are those of the first volume.
class FuncWindow : public StubWinDomain {
public:
  FuncWindow(int side, int slices, int dynamics, int echoes, const PhantomValue &value) {
    for (int v = 0; v < dynamics * echoes; ++v) {
      auto list = std::make_unique<ImageList>();
      for (int s = 0; s < slices; ++s) {
        auto image =
            std::make_unique<nImage>(nullptr, "/data/vai/v" + std::to_string(v) + "_" + std::to_string(s));
        image->width = image->height = side;
        image->pixelCount = side * side;
        image->parameters = std::make_unique<ImagePar>();
        image->sliceNo = s + 1;
        image->Allocate();
        for (int p = 0; p < side * side; ++p) {
          const double x = std::clamp(
              std::floor(value(p % side, p / side, s, v % dynamics, v / dynamics) + 0.5), -32768.0, 32767.0);
          image->pixels[p] = static_cast<int16_t>(x);
        }
        list->Add(image.get());
        owned.push_back(std::move(image));
      }
      volumes.push_back(list.get());
      lists.push_back(std::move(list));
    }
    for (int s = 0; s < slices; ++s)
      active.Add(lists[0]->getItem(s));
  }
  ImageList *getActiveImageArray() override { return &active; }
  nImage *getCurrentImage() override { return active.First(); }
  int getSliceCount() override { return active.Count(); }
  ImageGeometry *getSeriesGeometry() override { return &geometry.g; }

  MCVolumeList volumes;

private:
  std::vector<std::unique_ptr<nImage>> owned;
  std::vector<std::unique_ptr<ImageList>> lists;
  ImageList active;
  Geometry geometry;
};

class FakeMCDomain : public StubMCDomain {
public:
  MCVolumeList *get4DScanList(bool structural) override { return structural ? nullptr : volumes; }
  WinDomainInterface *getFuncDomain() override { return funcDomain; }
  int getTEcount(bool) override { return echoCount; }
  std::list<float> *getTEValues(bool) override { return &echoTimes; }
  std::list<float *> *getVAIDynVoxelLists() override { return regionSet ? &region : nullptr; }

  // The region curve: one pair (echo 1, echo 2) per dynamic.
  void setRegion(const std::vector<float> &echo1, const std::vector<float> &echo2) {
    pairs.assign(echo1.size() * 2, 0.0f);
    region.clear();
    for (size_t t = 0; t < echo1.size(); ++t) {
      pairs[2 * t] = echo1[t];
      pairs[2 * t + 1] = echo2.empty() ? 0.0f : echo2[t];
      region.push_back(&pairs[2 * t]);
    }
    regionSet = true;
  }
  // Calls of attach and detach.
  void attach(Observer *o) override {
    ++attached;
    StubMCDomain::attach(o);
  }
  void detach(Observer *o) override {
    ++detached;
    StubMCDomain::detach(o);
  }

  MCVolumeList *volumes = nullptr;
  WinDomainInterface *funcDomain = nullptr;
  int echoCount = 2;
  std::list<float> echoTimes{30.0f, 100.0f};
  int attached = 0, detached = 0;

private:
  std::vector<float> pairs;
  std::list<float *> region;
  bool regionSet = false;
};

// The window the analysis frame is bound to.
class HostWindow : public StubWinDomain {
public:
  explicit HostWindow(TMCDomainInterface *domain) : domain(domain) {}
  void *getCookie(std::string name) override { return name == "MCDomainInterface" ? domain : nullptr; }
  TMCDomainInterface *domain;
};
