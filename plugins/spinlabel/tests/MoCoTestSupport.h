#pragma once
// A window domain that splits and merges its series as the image windows
// do, for the motion correction tests: a split keeps the first dynamic of
// the selection as the window's own images and makes every other one a
// contained domain; a merge appends the contained images again. Pixel 0 of
// every image holds its dynamic and pixel 1 its slice. A fake Aligner
// fills "Translation Vectors" with the test's parameters.

#include "app/domain/ImageSeries.h"
#include "matrixkit/TVectorD.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "pixstore/tests/VolumeTestSupport.h"
#include "plugins/spinlabel/ASLProcess.h"
#include "testsupport/FakeHost.h"
#include "utilities/NApplicationGlobals.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class MoCoDomain : public StubWinDomain {
public:
  MoCoDomain() = default;
  // The images belong to `owned`; the series' lists only point to them.
  ~MoCoDomain() override {
    series.allImageArray.reset();
    if (series.activeImageArray)
      series.activeImageArray->Clear();
  }
  MoCoDomain(int slices_, int dynamics_, int side = 4) : slices(slices_), dynamics(dynamics_) {
    for (int d = 0; d < dynamics; ++d)
      for (int s = 0; s < slices; ++s) {
        auto im = std::make_unique<nImage>(nullptr, "moco");
        im->width = im->height = side;
        im->pixelCount = side * side;
        im->Allocate();
        im->pixels[0] = static_cast<int16_t>(d);
        im->pixels[1] = static_cast<int16_t>(s);
        im->dynamicNo = d + 1;
        im->sliceNo = s + 1;
        list()->Add(im.get());
        owned.push_back(std::move(im));
      }
    series.sliceCount = slices;
    series.dynScanCount = dynamics;
  }

  // ---- The series
  ImageList *getActiveImageArray() override { return list(); }
  ImageList *getAllImageArray() override { return list(); }
  ImageGeometry *getSeriesGeometry() override { return &geometry.g; }
  nImage *getCurrentImage() override { return list()->Count() ? list()->getItem(0) : nullptr; }
  int getImageCount() override { return list()->Count(); }
  int getSliceCount() override { return series.sliceCount; }
  int getDynScanCount() override { return series.dynScanCount; }
  bool getSeqSlices() override { return series.seqSlices; }
  ImageSeries *getImageSeries() override { return &series; }
  Observable *getObservable() override { return &observable; }
  QWidget *getComponent() override { return nullptr; }
  int getImageGeometryImOrient() override { return orientation; }
  bool getIsRealigned() override { return realigned; }
  void setIsRealigned(bool on) override { realigned = on; }
  void setCookie(std::string name, void *value) override { cookies[name] = value; }
  void *getCookie(std::string name) override { return cookies.count(name) ? cookies[name] : nullptr; }
  void setStatusText(std::string text) override { log.push_back("status " + text); }
  void selectItemText(std::string text) override { log.push_back("select " + text); }
  void setMultiDim(std::string a, std::string b) override { log.push_back("dims " + a + "/" + b); }

  // ---- Images
  void addImage(nImage *image, OverlaySpecList *, std::string *, bool) override {
    auto copy = std::make_unique<nImage>(nullptr, image->fileName);
    copy->width = image->width;
    copy->height = image->height;
    copy->pixelCount = image->pixelCount;
    copy->Allocate();
    std::copy(image->pixels.get(), image->pixels.get() + image->pixelCount, copy->pixels.get());
    copy->imageNo = image->imageNo;
    copy->dynamicNo = image->dynamicNo;
    copy->sliceNo = image->sliceNo;
    list()->Add(copy.get());
    owned.push_back(std::move(copy));
  }
  void copyImages(WinDomainInterface *source, bool, std::string *, bool, int, int) override {
    ImageList *from = source->getActiveImageArray();
    for (int i = 0; from && i < from->Count(); ++i)
      addImage(from->getItem(i), nullptr, nullptr, false);
  }
  void clearImages() override { list()->Clear(); }
  WinDomainInterface *newDerivedDomainIF(bool, bool, bool, QWidget *) override {
    derived.push_back(std::make_unique<MoCoDomain>());
    return derived.back().get();
  }

  // ---- Split and merge
  void splitMultiDim(int) override { splitDynamics(0, 1); }
  void splitMultiDimASL(int start) override { splitDynamics(start, 2); }
  void splitFirstASL() override {
    splitDynamics(0, 1);
    parts.resize(1);
  }
  void mergeMultiDim() override {
    for (auto &p : parts)
      for (int i = 0; i < p->list()->Count(); ++i)
        list()->Add(p->list()->getItem(i));
    partsGone.insert(partsGone.end(), std::make_move_iterator(parts.begin()),
                     std::make_move_iterator(parts.end()));
    parts.clear();
  }
  void mergeMultiDimASL(WinDomainInterface *source) override {
    parts.clear();
    list()->Clear();
    list()->copyList(source->getActiveImageArray(), 0);
  }
  WinDomainInterface *getContainedDomainIF(int i) const override {
    return i >= 0 && i < static_cast<int>(parts.size()) ? parts[static_cast<size_t>(i)].get() : nullptr;
  }
  int getNumberOfContainedDomains() const override { return static_cast<int>(parts.size()); }

  // The dynamic (pixel 0) of every image, in order.
  std::vector<int> order() {
    std::vector<int> out;
    for (int i = 0; i < list()->Count(); ++i)
      out.push_back(list()->getItem(i)->pixels[0]);
    return out;
  }

  int slices = 0, dynamics = 0, orientation = 1;
  bool realigned = false;
  std::map<std::string, void *> cookies;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<MoCoDomain>> derived, parts, partsGone;
  ImageSeries series;
  Domain observable;

private:
  ImageList *list() {
    if (!series.activeImageArray)
      series.activeImageArray = std::make_unique<ImageList>();
    return series.activeImageArray.get();
  }
  // The selected dynamics, every `stride`th from `start`: the first stays,
  // the others become contained domains.
  void splitDynamics(int start, int stride) {
    ImageList all = *list();
    const int n = series.sliceCount;
    list()->Clear();
    parts.clear();
    for (int d = start; d < all.Count() / n; d += stride) {
      MoCoDomain *target = this;
      if (d != start) {
        parts.push_back(std::make_unique<MoCoDomain>());
        target = parts.back().get();
      }
      for (int s = 0; s < n; ++s)
        target->list()->Add(all.getItem(d * n + s));
    }
  }
  std::vector<std::unique_ptr<nImage>> owned;
  Geometry geometry;
};

// Aligner's action 3: nine vectors of one element per volume (the window's
// own images and each contained domain), element k of vector v from
// `value(v, k)`; false when `answer` is false.
struct FakeAligner {
  FakeAligner(velm_test::FakeHost &host, MoCoDomain &window) : plugin(host.Add("Aligner")), domain(window) {
    plugin.onPerform = [this](unsigned action) {
      if (action != 3)
        return;
      seen.push_back(domain.order());
      auto *list = static_cast<MotionList *>(domain.getCookie("Translation Vectors"));
      if (!list || !plugin.answer)
        return;
      for (TVectorD *v : *list)
        delete v;
      list->clear();
      const int n = domain.getNumberOfContainedDomains() + 1;
      for (int v = 0; v < 9; ++v) {
        auto *vec = new TVectorD(n);
        for (int k = 0; k < n; ++k)
          (*vec)[k] = value ? value(v, k) : 0.0;
        list->push_back(vec);
      }
    };
  }
  velm_test::FakePlugin &plugin;
  MoCoDomain &domain;
  std::function<double(int, int)> value;
  // The window's images (dynamics) at every action 3.
  std::vector<std::vector<int>> seen;
};
