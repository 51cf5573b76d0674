/*
 * Lets a test steer the plug-in and watch what it does. A test sets public fields to choose what
 * the getters answer, runs the plug-in, then reads back what was recorded: short strings in log,
 * image copies in added and derived domains in children. A derived domain is itself a
 * RecordingDomain, built empty, so results are checked on it through the same fields.
 * RecordingDomain owns the images and children it creates; objects a test hangs into pointer
 * fields such as window or times stay the test's to keep alive.
 */
#pragma once
// Fakes of the plug-in tests: a host that registers plug-ins and answers an
// active domain, an image window's domain that records what the plug-in asks
// of it (and makes recording derived domains), and an analysis window.

#include "app/tests/AppTestSupport.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/ktransmap/DCEAnalysisWindow.h"
#include "testsupport/FakeHost.h"
#include "utilities/math/MathUtils.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using velm_test::FakeHost;

// A window of a given width.
class SizedWindow : public FakeWindow {
public:
  explicit SizedWindow(int w) : width(w) {}
  int getFormWidth() override { return width; }
  int width;
};

// A series of `slices` x `dynamics` images of w x h pixels, stored slices
// fastest or dynamics fastest; derived domains it makes are its own.
class RecordingDomain : public StubWinDomain {
public:
  // The counts may be 0, as newChild passes them: the loops then do nothing, so the modulo and
  // division by zero are not reached, but the geometry matrices are still made.
  RecordingDomain(int slices_, int dynamics_, int w, int h, bool slicesFastest = true)
      : slices(slices_), dynamics(dynamics_), seqSlices(slicesFastest) {
    for (int i = 0; i < slices * dynamics; ++i) {
      auto im = std::make_unique<nImage>(nullptr, "/data/dce/im" + std::to_string(i) + ".nii");
      im->width = w;
      im->height = h;
      im->pixelCount = w * h;
      im->Allocate();
      im->GetImageParameters()->modality = MOD_MR;
      im->GetImageParameters()->fileType = FT_NIFTI;
      // Slice numbers start at 1. With 2 slices of 3 dynamics, image 4 is in slice 4 % 2 + 1 = 1
      // when slices run fastest, and in slice 4 / 3 + 1 = 2 when dynamics do.
      im->sliceNo = seqSlices ? i % slices + 1 : i / dynamics + 1;
      // The list takes the plain pointer before the move below, which leaves im null.
      all.Add(im.get());
      images.push_back(std::move(im));
    }
    // Dynamic order: every dynamic of the first slice, then of the next...
    for (int s = 0; s < slices; ++s)
      for (int d = 0; d < dynamics; ++d)
        dynOrder.Add(all.getItem(seqSlices ? s + d * slices : d + s * dynamics));
    // Both matrices are indexed 1 to 4, not 0 to 3, and the destructor has to free them with these
    // same bounds.
    geometry.M = MathUtils::GetMatrix(1, 4, 1, 4);
    geometry.baseM = MathUtils::GetMatrix(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        geometry.M[i][j] = geometry.baseM[i][j] = i == j ? 1.0f : 0.0f;
  }
  ~RecordingDomain() override {
    MathUtils::FreeMatrix(geometry.M, 1, 4, 1, 4);
    MathUtils::FreeMatrix(geometry.baseM, 1, 4, 1, 4);
  }

  void setFileType(ImageFileType type) {
    for (auto &im : images)
      im->GetImageParameters()->fileType = type;
  }
  // The first dynamic of every slice: the volume the brain mask looks at.
  void useSliceVolume() {
    // dynOrder keeps the dynamics of a slice together, so slice s starts at s * dynamics: items 0
    // and 3 for 2 slices of 3 dynamics. Clearing first keeps a second call from listing the slices
    // twice.
    volume.Clear();
    for (int s = 0; s < slices; ++s)
      volume.Add(dynOrder.getItem(s * dynamics));
    volumeOn = true;
  }
  // Compares whole entries, argument included, so "view 3" does not match "view 30". It tells
  // nothing of order or repeats; a test that cares about those has to read log itself.
  bool has(const std::string &entry) const {
    for (const std::string &e : log)
      if (e == entry)
        return true;
    return false;
  }

  // ---- What the plug-in asks
  ImageList *getDynScanSortImageArray() override { return dynScanOrder ? &dynOrder : nullptr; }
  ImageList *getActiveImageArray() override { return volumeOn ? &volume : &dynOrder; }
  ImageList *getAllImageArray() override { return &all; }
  int getImageCount() override { return all.Count(); }
  int getSliceCount() override { return slices; }
  int getDynScanCount() override { return dynamics; }
  int getTeCount() override { return echoes; }
  bool getSeqSlices() override { return seqSlices; }
  bool isMultiDim() override { return multiDim; }
  bool hasRGBimages() override { return rgb; }
  bool canDoImageArithm() override { return arithmetic; }
  // Looks at the constructor's images, not at those passed to addImage, so a derived domain
  // answers null even after it was given maps.
  nImage *getCurrentImage() override { return all.Count() ? all.getItem(0) : nullptr; }
  std::string getSeriesDescription() override { return description; }
  ImageGeometry *getSeriesGeometry() override { return &geometry; }
  BaseWinInterface *getBaseWinIF() override { return window; }
  void setCookie(std::string name, void *value) override { cookies[name] = value; }
  // Checks the name first, because indexing the map with an unknown name would insert a null
  // entry.
  void *getCookie(std::string name) override { return cookies.count(name) ? cookies[name] : nullptr; }
  WinDomainInterface *getContainedDomainIF(int i) const override {
    return i >= 0 && i < static_cast<int>(contained.size()) ? contained[static_cast<size_t>(i)] : nullptr;
  }
  int getNumberOfContainedDomains() const override { return static_cast<int>(contained.size()); }

  // These calls share one log, so their order relative to each other is kept. Tests compare the
  // exact strings; changing one here means changing the tests that look for it.
  void setScrollComboEnabled(bool on) override { log.push_back(on ? "scroll on" : "scroll off"); }
  void scrollComboChange(unsigned item) override { log.push_back("combo " + std::to_string(item)); }
  void setSelectedItem(unsigned item) override { log.push_back("select " + std::to_string(item)); }
  void scrollAndUpdate(int index, bool) override { log.push_back("view " + std::to_string(index)); }
  void setCanRoi(bool on) override { log.push_back(on ? "roi on" : "roi off"); }
  void setZoom(bool on, bool) override { log.push_back(on ? "zoom on" : "zoom off"); }
  void polyRoiClose() override { log.push_back("poly closed"); }
  void setSegmentPixels(TPointList *p) override { log.push_back(p ? "pixels shown" : "pixels cleared"); }
  void setProgressBarVisible(bool on) override { log.push_back(on ? "bar shown" : "bar hidden"); }
  // Emptying added also restarts the count that failAddingAfter is compared with. Entries in
  // titles stay.
  void clearImages() override {
    log.push_back("cleared");
    added.clear();
  }

  // ---- Derived domains and what they are given
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool, bool, bool) override {
    // The list carries plain pointers; children keeps the ownership, so they stay valid when the
    // caller drops the list.
    auto list = std::make_unique<WinDomainIFList>();
    for (int i = 0; i < count; ++i)
      list->push_back(newChild());
    return list;
  }
  WinDomainInterface *newDerivedDomainIF(bool, bool, bool, QWidget *) override { return newChild(); }
  void addImage(nImage *image, OverlaySpecList *, std::string *title, bool) override {
    // Compares with the images already held: 2 accepts two and throws on the third, 0 throws on
    // the first, and a negative value switches the failure off. Nothing is stored by the call that
    // throws.
    if (failAddingAfter >= 0 && static_cast<int>(added.size()) >= failAddingAfter)
      throw std::runtime_error("no room for the map");
    // Copies the pixels instead of keeping the pointer, so a test can still inspect the map after
    // the plug-in has changed or released its own image.
    auto copy = std::make_unique<nImage>(nullptr, image->filePath);
    copy->width = image->width;
    copy->height = image->height;
    copy->pixelCount = image->pixelCount;
    copy->pixelScale = image->pixelScale;
    copy->Allocate();
    if (image->pixels)
      std::copy(image->pixels.get(), image->pixels.get() + image->pixelCount, copy->pixels.get());
    added.push_back(std::move(copy));
    titles.push_back(title ? *title : std::string());
  }
  void setContainerName(std::string name, bool) override { containerName = name; }
  void setPalette(PaletteType type) override { palette = type; }

  // Index in order of creation, whether made singly or as a list; at() throws if the plug-in made
  // fewer.
  RecordingDomain *child(size_t i) { return children.at(i).get(); }

  int slices, dynamics;
  int echoes = 1;
  bool seqSlices = true, multiDim = false, rgb = false, arithmetic = true, dynScanOrder = true;
  std::string description;
  BaseWinInterface *window = nullptr;
  std::vector<WinDomainInterface *> contained;
  std::vector<std::string> log;
  std::map<std::string, void *> cookies;
  std::vector<std::unique_ptr<nImage>> added;
  std::vector<std::string> titles;
  std::string containerName;
  // Stays -1 until setPalette is called, which is why it is an int and not a PaletteType.
  int palette = -1;
  int failAddingAfter = -1; // the n-th image added raises
  std::vector<std::unique_ptr<nImage>> images;
  // With 2 slices of 3 dynamics stored slices fastest, all is 0 to 5 and dynOrder is 0, 2, 4, 1,
  // 3, 5. Declared after images, the lists are destroyed before the images they point to.
  ImageList all, dynOrder, volume;
  bool volumeOn = false;

private:
  RecordingDomain *newChild() {
    children.push_back(std::make_unique<RecordingDomain>(0, 0, 0, 0));
    // Copied once at creation, so a test must set childFailAddingAfter before the plug-in makes
    // its derived domains. Children of a child do not inherit it.
    children.back()->failAddingAfter = childFailAddingAfter;
    return children.back().get();
  }

public:
  int childFailAddingAfter = -1;
  std::vector<std::unique_ptr<RecordingDomain>> children;
  ImageGeometry geometry;
};

// Answers null or false until a test fills in the fields. Its log is separate from the domain's,
// so the order of calls between window and domain is not recorded.
class FakeAnalysisWindow : public DCEAnalysisWindow {
public:
  AIFAttrib *getAIFAttrib() override { return aif; }
  TFloatPtrList *getXvalues() override { return times; }
  void setMinimised(bool m) override { log.push_back(m ? "minimised" : "normal"); }
  void setArithmDomain(WinDomainInterface *d) override { arithmDomain = d; }
  bool isSignalConversionOn() override { return conversion; }
  void updateMeanSICurve(bool) override { log.push_back("mean curve"); }
  TPointList *GetAIFPixels() override { return pixels; }
  void UpdateImageParameters(TRect *, int size) override { log.push_back("size " + std::to_string(size)); }
  void showOnMainPage() override { log.push_back("shown"); }
  void closeWindow() override { log.push_back("closed"); }

  AIFAttrib *aif = nullptr;
  TFloatPtrList *times = nullptr;
  WinDomainInterface *arithmDomain = nullptr;
  bool conversion = false;
  TPointList *pixels = nullptr;
  std::vector<std::string> log;
};
