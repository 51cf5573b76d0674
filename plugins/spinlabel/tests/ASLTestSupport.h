#pragma once
// Fixtures of the Spinlabel tests: the settings back to their defaults, a
// recording message sink, and a window domain holding an ASL series of S
// slices x D dynamics of 16-bit images, stored slice after slice of each
// dynamic (or dynamic after dynamic of each slice). Derived windows are
// domains of the same kind that keep copies of the images they are given.

#include "app/domain/ImageSeries.h"
#include "parameters/ASLAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TPixelVol.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "pixstore/tests/VolumeTestSupport.h"
#include "testsupport/FakeHost.h"
#include "utilities/MessageSink.h"
#include "utilities/tests/ScratchEnv.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class RecordingSink : public MessageSink {
public:
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &information) override {
    texts.push_back(information);
    return 1;
  }
  std::vector<std::string> texts;
};

// The host as the main program is to the series records: the re-labels and
// layout copies a module asks for reach the records, and are recorded too.
class SeriesHost : public velm_test::FakeHost {
public:
  void relabelSeriesSlicesDynScans(WinDomainInterface *window, int slices, int dynamics, SeriesOrder order,
                                   AllImages all) override {
    FakeHost::relabelSeriesSlicesDynScans(window, slices, dynamics, order, all);
    if (ImageSeries *series = window ? window->getImageSeries() : nullptr)
      series->relabel(slices, dynamics, order, all);
  }
  void copySeriesLayout(WinDomainInterface *from, WinDomainInterface *to) override {
    FakeHost::copySeriesLayout(from, to);
    ImageSeries *source = from ? from->getImageSeries() : nullptr;
    ImageSeries *target = to ? to->getImageSeries() : nullptr;
    if (source && target)
      target->copyLayout(*source);
  }
};

class ASLDomain : public StubWinDomain {
public:
  ASLDomain(int side_, int slices_, int dynamics_, bool seqSlices_ = true)
      : side(side_), slices(slices_), dynamics(dynamics_), seqSlices(seqSlices_) {
    std::vector<nImage *> placed(static_cast<size_t>(slices * dynamics));
    for (int s = 0; s < slices; ++s)
      for (int d = 0; d < dynamics; ++d) {
        auto im =
            std::make_unique<nImage>(nullptr, "/data/asl/s" + std::to_string(s) + "_d" + std::to_string(d));
        im->width = im->height = side;
        im->pixelCount = side * side;
        im->Allocate();
        im->sliceNo = s + 1;
        im->dynamicNo = d + 1;
        ImagePar &par = *im->GetImageParameters();
        par.fileType = FT_DICOM;
        par.repetitionTime = 5000;
        placed[static_cast<size_t>(seqSlices ? d * slices + s : s * dynamics + d)] = im.get();
        where[im.get()] = {s, d};
        owned.push_back(std::move(im));
      }
    for (nImage *im : placed)
      all.Add(im);
    for (int s = 0; s < slices; ++s)
      perSlice.Add(at(s, 0));
  }

  nImage *at(int s, int d) { return all.getItem(seqSlices ? d * slices + s : s * dynamics + d); }
  // Stored pixel p of slice s, dynamic d from f(s, d, p), rounded.
  void fill(const std::function<double(int, int, int)> &f) {
    for (auto &[image, sd] : where)
      for (int p = 0; p < side * side; ++p)
        image->pixels[p] =
            static_cast<int16_t>(std::clamp(std::floor(f(sd.first, sd.second, p) + 0.5), -32768.0, 32767.0));
  }

  // ---- The series
  ImageList *getAllImageArray() override { return withAll ? &all : nullptr; }
  // A derived window scrolls through the images it was given.
  ImageList *getActiveImageArray() override {
    return perSlice.Count() || !series.activeImageArray ? &perSlice : series.activeImageArray.get();
  }
  ImageList *getSliceSortImageArray() override { return withSliceList ? &perSlice : nullptr; }
  nImage *getCurrentImage() override { return perSlice.Count() ? perSlice.getItem(0) : nullptr; }
  int getImageCount() override { return all.Count(); }
  int getSliceCount() override { return slices; }
  int getDynScanCount() override { return dynamics; }
  bool getSeqSlices() override { return seqSlices; }
  bool isMultiDim() override { return multiDim; }
  bool isMosaic() override { return mosaic; }
  bool isVisual() const override { return true; }
  QWidget *getComponent() override { return reinterpret_cast<QWidget *>(this); }
  ImageGeometry *getSeriesGeometry() override { return &geometry.g; }
  bool getImageGeometry_isAxial_H_F_slice_order() override { return reversed; }
  ImageSeries *getImageSeries() override { return &series; }
  void setMultiDim(std::string a, std::string b) override { dims = a + "/" + b; }
  void setScrollComboEnabled(bool on) override { log.push_back(on ? "scroll on" : "scroll off"); }
  void updateScrollBar() override { log.push_back("scroll bar"); }
  void setSelectedItem(unsigned item) override { log.push_back("select " + std::to_string(item)); }
  void scrollComboChange(unsigned item) override { log.push_back("combo " + std::to_string(item)); }
  void scrollAndUpdate(int index, bool) override { log.push_back("view " + std::to_string(index)); }
  void setImageSize(DisplaySize size) override { log.push_back("size " + std::to_string(size)); }
  void setCookie(std::string name, void *value) override { cookies[name] = value; }
  void *getCookie(std::string name) override { return cookies.count(name) ? cookies[name] : nullptr; }
  WinDomainInterface *splitMosaic(bool, bool) override { return split; }

  // ---- Contained domains: the M0 series of a batch run
  WinDomainInterface *getContainedDomainIF(int i) const override {
    return i >= 0 && i < static_cast<int>(contained.size()) ? contained[static_cast<size_t>(i)] : nullptr;
  }
  int getNumberOfContainedDomains() const override { return static_cast<int>(contained.size()); }
  void removeContainedDomainIF(WinDomainInterface *d) override {
    contained.erase(std::remove(contained.begin(), contained.end(), d), contained.end());
  }
  // The geometry is the same: the physical values of the first dynamic.
  void resampleToRefDomain(WinDomainInterface *source, TPixelVol *out, int, int *) override {
    ImageList *list = source->getActiveImageArray();
    float *v = out->getPxPtr();
    for (int s = 0; s < list->Count() && s < out->zDim(); ++s) {
      nImage *im = list->getItem(s);
      for (int p = 0; p < im->pixelCount; ++p)
        v[s * out->sliceSize() + p] = im->pixels[p] * im->pixelScale;
    }
  }

  // ---- Derived windows
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool, bool, bool) override {
    auto list = std::make_unique<WinDomainIFList>();
    for (int i = 0; i < count; ++i)
      list->push_back(newChild());
    return list;
  }
  WinDomainInterface *newDerivedDomainIF(bool, bool, bool, QWidget *) override { return newChild(); }
  // Keeps a copy, owned by the series as the window's own images are.
  void addImage(nImage *image, OverlaySpecList *, std::string *caption, bool) override {
    auto *copy = new nImage(nullptr, image->fileName);
    copy->copyImageParams(image, true);
    copy->CopyAttributes(image->GetImageParameters(), true);
    copy->imageMax = image->imageMax;
    copy->imageMin = image->imageMin;
    copy->windowMin = image->windowMin;
    copy->windowMax = image->windowMax;
    copy->windowWidth = image->windowWidth;
    copy->windowLevel = image->windowLevel;
    copy->Allocate();
    std::copy(image->pixels.get(), image->pixels.get() + image->pixelCount, copy->pixels.get());
    if (!series.activeImageArray)
      series.activeImageArray = std::make_unique<ImageList>();
    series.activeImageArray->Add(copy);
    captions.push_back(caption ? *caption : std::string());
  }
  void setContainerName(std::string name, bool) override { containerName = name; }

  ASLDomain *child(size_t i) { return children.at(i).get(); }
  int addedCount() const { return series.activeImageArray ? series.activeImageArray->Count() : 0; }
  nImage *added(int k) { return series.activeImageArray->getItem(k); }
  // Physical value of pixel p of added image k.
  float value(int k, int p) { return added(k)->pixels[p] * added(k)->pixelScale; }

  int side, slices, dynamics;
  bool seqSlices, multiDim = true, mosaic = false, reversed = false;
  bool withAll = true, withSliceList = true;
  WinDomainInterface *split = nullptr;
  std::vector<WinDomainInterface *> contained;
  std::vector<std::string> log, captions;
  std::map<std::string, void *> cookies;
  std::string containerName, dims;
  std::vector<std::unique_ptr<ASLDomain>> children;
  ImageList all, perSlice;
  ImageSeries series;

private:
  ASLDomain *newChild() {
    children.push_back(std::make_unique<ASLDomain>(side, 0, 0));
    return children.back().get();
  }
  std::vector<std::unique_ptr<nImage>> owned;
  std::map<nImage *, std::pair<int, int>> where;
  Geometry geometry;
};

// The settings back to their defaults and messages recorded, per test.
class ASLTest : public ScratchEnv {
protected:
  void SetUp() override {
    ScratchEnv::SetUp();
    *ASLAttrib::GetInstance() = ASLAttrib();
    *TBatchAttrib::GetInstance() = TBatchAttrib();
    *GeneralSettings::GetInstance() = GeneralSettings();
    previousSink = setMessageSink(&sink);
  }
  void TearDown() override {
    setMessageSink(previousSink);
    ScratchEnv::TearDown();
  }
  ASLAttrib &asl() { return *ASLAttrib::GetInstance(); }
  TBatchAttrib &batch() { return *TBatchAttrib::GetInstance(); }
  RecordingSink sink;

private:
  MessageSink *previousSink = nullptr;
};

// The phantom of the quantification tests: 16 x 16 pixels, an 8 x 8 tissue
// square (columns and rows 4 to 11) of control 20000 and label 19900 on a
// background of 0, label first.
constexpr int kSide = 16;
inline bool InTissue(int p) {
  const int x = p % kSide, y = p / kSide;
  return x >= 4 && x < 12 && y >= 4 && y < 12;
}
inline void FillPhantom(ASLDomain &w, double control = 20000, double label = 19900) {
  w.fill([=](int, int d, int p) { return InTissue(p) ? (d % 2 ? control : label) : 0.0; });
}
// The phantom with image (s, d) of half the side (its pixels zero): a series
// of images of two sizes.
inline void FillPhantomWithSmallImage(ASLDomain &w, int s, int d) {
  FillPhantom(w);
  nImage *small = w.at(s, d);
  small->width = small->height = kSide / 2;
  small->pixelCount = kSide * kSide / 4;
  small->Allocate();
}
