/*
 * Replaces the application around the plug-in with objects that answer from plain public members
 * and record what is done to them. A test sets those members first, runs the plug-in code, then
 * reads the recorded titles, pixels, cursors and log lines. SeriesDomain builds its images in
 * memory and hands out MapWindow objects when derived windows are asked for. It keeps ownership of
 * both, so they can be inspected as long as the series lives, while PluginHost holds bare pointers
 * and owns nothing it is given.
 */
#pragma once
// Fixtures of the plug-in tests: a host that keeps a current domain and the
// registered plug-ins, a diffusion series (slices x images per slice, with
// b-values and gradient directions in the image records) whose derived map
// windows record what they are given, and a window that records its cursor.

#include "app/tests/AppTestSupport.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/ImagePar.h"
#include "plugins/anisoplug/tests/FiberTestSupport.h"
#include "utilities/math/MathUtils.h"

#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class PluginHost : public CookieHost {
public:
  WinDomainInterface *getActiveDomainIF() override { return current; }
  WinDomainInterface *getCurrentDomainIF() override { return current; }
  void setCurrentDomainIF(WinDomainInterface *d) override { current = d; }
  // Plug-ins registered here win over those the base class knows, and the first of equal names is
  // taken.
  VLMPluginInstanceInterface *getPlugin(const std::string &name) override {
    for (VLMPluginInstanceInterface *p : registered)
      if (p->getName() == name)
        return p;
    return FakeHost::getPlugin(name);
  }
  using FakeHost::getPlugin;
  bool registerPlugin(VLMPluginInstanceInterface *p) override {
    // init runs before the plug-in is listed, so a lookup by name made during init does not find
    // it among the registered ones.
    p->init(this);
    registered.push_back(p);
    return true;
  }
  WinDomainInterface *current = nullptr;
  std::vector<VLMPluginInstanceInterface *> registered;
};

class CursorWindow : public FakeWindow {
public:
  void setCursor(WinCursorType c) override {
    cursor = c;
    changes.push_back(c);
  }
  WinCursorType getCurrentCursor() override { return cursor; }
  WinCursorType cursor = NormalCursor;
  // Each call in order, repeats included. The initial cursor is not in it.
  std::vector<WinCursorType> changes;
};

// A map window: the titles and pixels it was given.
class MapWindow : public StubWinDomain {
public:
  void addImage(nImage *image, OverlaySpecList *, std::string *title, bool) override {
    // Checked before anything is stored, so titles and pixels stay the same length. With failAt =
    // 2 the first two maps are accepted and the third throws; -1 never throws.
    if (failAt >= 0 && static_cast<int>(titles.size()) >= failAt)
      throw std::runtime_error("no room for the map");
    titles.push_back(title ? *title : std::string());
    // Copies the pixels, so the record does not depend on the image after the call.
    pixels.emplace_back(image->pixels.get(), image->pixels.get() + image->pixelCount);
  }
  void setContainerName(std::string name, bool) override { container = name; }
  std::vector<std::string> titles;
  std::vector<std::vector<short>> pixels;
  std::string container;
  int failAt = -1;
};

// `slices` x `perSlice` images of 8 x 8 pixels; image j of a slice has b-value
// b[j] and direction g[j]; pixels follow 1000 exp(-b D) with D 1e-3 mm²/s.
class SeriesDomain : public StubWinDomain {
public:
  SeriesDomain(int slices_, const std::vector<int> &b, const std::vector<std::array<float, 3>> &g = {},
               bool seq = true)
      : slices(slices_), perSlice(static_cast<int>(b.size())), seqSlices(seq) {
    for (int i = 0; i < slices * perSlice; ++i) {
      // Finds which b-value an image has. With 3 slices and 7 images per slice, image 4 is b[1]
      // when all slices of one b-value come together (4 / 3), and b[4] when all images of one
      // slice come together (4 % 7).
      const int j = seq ? i / slices : i % perSlice;
      auto im = std::make_unique<nImage>(nullptr, "/data/dwi" + std::to_string(i) + ".dcm");
      im->width = im->height = 8;
      im->pixelCount = 64;
      im->parameters = std::make_unique<ImagePar>();
      im->parameters->columns = im->parameters->rows = 8;
      im->parameters->instanceNumber = i + 1;
      im->parameters->seriesNumber = 3;
      im->parameters->fileType = FT_DICOM;
      im->parameters->diffusionBValue = b[static_cast<size_t>(j)];
      // The direction list may be shorter than b or empty; the remaining images keep the direction
      // ImagePar starts with.
      if (j < static_cast<int>(g.size()))
        for (int k = 0; k < 3; ++k)
          im->parameters->diffusionGradientDirection[k] = g[static_cast<size_t>(j)][k];
      // Comes after the size fields are set and before pixels are written.
      im->Allocate();
      // A b-value of 0 gives 1000 and one of 1000 gives 1000 / e, rounded to 368.
      for (int p = 0; p < 64; ++p)
        im->pixels[p] = static_cast<short>(std::lround(1000.0 * std::exp(-b[static_cast<size_t>(j)] * 1e-3)));
      all.Add(im.get());
      owned.push_back(std::move(im));
    }
    // Collects the images slice by slice whatever their storage order, so the first perSlice
    // entries belong to slice 0. In sequential order with 3 slices these are images 0, 3, 6 and so
    // on.
    for (int s = 0; s < slices; ++s)
      for (int j = 0; j < perSlice; ++j)
        firstSlice.Add(all.getItem(seq ? s + j * slices : s * perSlice + j));
    // The first slice is what the gradient table and the dialog look at.
    while (firstSlice.Count() > perSlice)
      firstSlice.Delete(firstSlice.Count() - 1);
    // Rows and columns of these matrices run from 1 to 4, and the destructor has to free them with
    // the same bounds.
    geometry.M = MathUtils::GetMatrix(1, 4, 1, 4);
    geometry.baseM = MathUtils::GetMatrix(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        geometry.M[i][j] = geometry.baseM[i][j] = i == j ? 1.0f : 0.0f;
  }
  ~SeriesDomain() override {
    // Observers are told of the closing while the images and the geometry still exist, so the
    // matrices are freed only afterwards.
    Close();
    MathUtils::FreeMatrix(geometry.M, 1, 4, 1, 4);
    MathUtils::FreeMatrix(geometry.baseM, 1, 4, 1, 4);
  }
  ImageGeometry *getSeriesGeometry() override { return &geometry; }
  void Close() {
    // A test may close the series early; the destructor then sends no second notification.
    if (!closed)
      observable.notify(Domain::makeAspectSet(0));
    closed = true;
  }

  nImage *getCurrentImage() override { return all.First(); }
  ImageList *getActiveImageArray() override { return &firstSlice; }
  ImageList *getDynScanSortImageArray() override { return &firstSlice; }
  ImageList *getAllImageArray() override { return &all; }
  // A multi-dimensional series counts all its images, any other just those of the first slice.
  int getImageCount() override { return multiDim ? all.Count() : firstSlice.Count(); }
  int getSliceCount() override { return slices; }
  int getDynScanCount() override { return dynamics >= 0 ? dynamics : perSlice; }
  int getTeCount() override { return echoes; }
  bool getSeqSlices() override { return seqSlices; }
  bool isMultiDim() override { return multiDim; }
  bool isMosaic() override { return mosaic != nullptr; }
  WinDomainInterface *splitMosaic(bool, bool) override { return mosaic; }
  bool canDoImageArithm() override { return true; }
  std::string getSelectedItemText() override { return selected; }
  int getImageGeometryImOrient() override { return orientation; }
  BaseWinInterface *getBaseWinIF() override { return &window; }
  Observable *getObservable() override { return &observable; }
  void setCookie(std::string name, void *value) override { cookies[name] = value; }
  void *getCookie(std::string name) override {
    auto it = cookies.find(name);
    return it == cookies.end() ? nullptr : it->second;
  }
  void scrollComboChange(unsigned item) override { log.push_back("combo " + std::to_string(item)); }
  void scrollAndUpdate(int index, bool) override { log.push_back("view " + std::to_string(index)); }
  void gotoFirstImage() override { log.push_back("first"); }
  void setImageSize(DisplaySize size) override { log.push_back("size " + std::to_string(size)); }
  void setProgressBarVisible(bool on) override { log.push_back(on ? "bar shown" : "bar hidden"); }
  void stepProgress(unsigned) override { ++steps; }
  void setShowNoiseLevel(bool on) override { showNoise = on; }
  bool getShowNoiseLevel() override { return showNoise; }
  void setNoiseLevel(int level) override { noise = level; }
  int getNoiseLevel() override { return noise; }
  // The list carries bare pointers and the windows stay in `outputs`, so they outlive the list.
  // Further calls append to `outputs`. outputFailAt is copied into each window here and has to be
  // set before the call.
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool, bool, bool) override {
    auto list = std::make_unique<WinDomainIFList>();
    for (int i = 0; i < count; ++i) {
      outputs.push_back(std::make_unique<MapWindow>());
      outputs.back()->failAt = outputFailAt;
      list->push_back(outputs.back().get());
    }
    return list;
  }

  int slices, perSlice;
  bool seqSlices;
  int dynamics = -1; // -1: the images per slice
  int echoes = 1;
  bool multiDim = false;
  int orientation = 1;
  std::string selected;
  WinDomainInterface *mosaic = nullptr; // what splitting answers
  int outputFailAt = -1;
  int steps = 0;
  bool showNoise = false;
  int noise = 0;
  bool closed = false;
  Domain observable;
  CursorWindow window;
  std::map<std::string, void *> cookies;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<MapWindow>> outputs;
  ImageList all, firstSlice;
  ImageGeometry geometry;
  std::vector<std::unique_ptr<nImage>> owned;
};

// Six directions of unit length (face diagonals).
inline std::vector<std::array<float, 3>> SixDirections() {
  // Two components of 1 / sqrt(2) give length 1. The list has seven entries, since it begins with
  // a zero vector for an image without diffusion weighting, so that entry j goes with b[j].
  const float r = 1.0f / std::sqrt(2.0f);
  return {{0, 0, 0}, {r, 0, r}, {-r, 0, r}, {0, r, r}, {0, r, -r}, {r, r, 0}, {-r, r, 0}};
}
