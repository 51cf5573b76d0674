#pragma once
// Fakes of the plug-in tests: an image window of S slices x D dynamics x E
// echoes of 32 x 32 pixels (disc of radius 12, background 0) whose full
// array follows a given storage order, with DICOM attributes on every image;
// it records what the plug-in asks of it and makes recording derived windows.

#include "modloader/VLMHostInterface.h"
#include "pixstore/ImagePar.h"
#include "plugins/decayfit/RelaxationPluginInstance.h"
#include "plugins/decayfit/tests/RelaxationTestSupport.h"
#include "testsupport/FakeHost.h"

#include <map>
#include <stdexcept>

using velm_test::FakeHost;

class PluginDomain : public StubWinDomain {
public:
  using Index = std::function<int(int s, int d, int e)>;
  // Stored dynamics fastest within a slice, echoes fastest of all, unless
  // `index` says otherwise.
  PluginDomain(int slices_, int dynamics_, int echoes_ = 1, Index index = {})
      : slices(slices_), dynamics(dynamics_), echoes(echoes_) {
    const int n = slices * dynamics * echoes;
    if (!index)
      index = [this](int s, int d, int e) { return e + echoes * (d + dynamics * s); };
    std::vector<nImage *> placed(static_cast<size_t>(n), nullptr);
    for (int s = 0; s < slices; ++s)
      for (int d = 0; d < dynamics; ++d)
        for (int e = 0; e < echoes; ++e) {
          auto im = std::make_unique<nImage>(nullptr, "/data/rlx/im" + std::to_string(owned.size()) + ".dcm");
          im->width = im->height = kSide;
          im->pixelCount = kSide * kSide;
          im->parameters = std::make_unique<ImagePar>();
          im->Allocate();
          im->sliceNo = s + 1;
          im->dynamicNo = d + 1;
          im->echoNo = e + 1;
          ImagePar &par = *im->GetImageParameters();
          par.fileType = FT_DICOM;
          par.modality = MOD_MR;
          par.repetitionTime = 5000;
          par.imagePositionText = "0\\0\\" + std::to_string(s);
          placed[static_cast<size_t>(index(s, d, e))] = im.get();
          where[im.get()] = {s, d, e};
          owned.push_back(std::move(im));
        }
    for (nImage *im : placed)
      all.Add(im);
    for (int s = 0; s < slices; ++s)
      volume.Add(at(s, 0, 0));
    // The dynamic-scan sorted array: every image of the first slice in dynamic order, then the next.
    for (int s = 0; s < slices; ++s)
      for (int d = 0; d < dynamics; ++d)
        for (int e = 0; e < echoes; ++e)
          dynOrder.Add(at(s, d, e));
    for (int k = 0; k < all.Count(); ++k)
      all.getItem(k)->GetImageParameters()->instanceNumber = k + 1;
  }

  nImage *at(int s, int d, int e) {
    for (auto &[image, p] : where)
      if (p[0] == s && p[1] == d && p[2] == e)
        return image;
    return nullptr;
  }
  // Pixel p of every image from f(s, d, e, p), rounded; the disc only.
  void fill(const std::function<double(int, int, int)> &f) {
    for (auto &[image, p] : where)
      for (int q = 0; q < kSide * kSide; ++q)
        image->pixels[q] =
            InDisc(q) ? static_cast<int16_t>(std::clamp(std::floor(f(p[0], p[1], p[2]) + 0.5), 0.0, 32767.0))
                      : 0;
  }
  void fillPixels(const std::function<double(int, int, int, int)> &f) {
    for (auto &[image, p] : where)
      for (int q = 0; q < kSide * kSide; ++q)
        image->pixels[q] =
            InDisc(q)
                ? static_cast<int16_t>(std::clamp(std::floor(f(p[0], p[1], p[2], q) + 0.5), 0.0, 32767.0))
                : 0;
  }
  void forEachImage(const std::function<void(int, int, int, ImagePar &)> &f) {
    for (auto &[image, p] : where)
      f(p[0], p[1], p[2], *image->GetImageParameters());
  }
  bool has(const std::string &entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

  // ---- What the plug-in asks
  ImageList *getDynScanSortImageArray() override { return dynScanOrder ? &dynOrder : nullptr; }
  ImageList *getActiveImageArray() override { return active ? active : &volume; }
  ImageList *getAllImageArray() override { return fullArray ? &all : nullptr; }
  ImageList *getTeSortImageArray() override { return teSorted; }
  int getImageCount() override { return all.Count(); }
  int getSliceCount() override { return slices; }
  int getDynScanCount() override { return dynamics * (dynamicsCountEchoes ? echoes : 1); }
  int getTeCount() override { return echoes; }
  bool getSeqSlices() override { return seqSlices; }
  bool getSeqDynScans() override { return seqDynScans; }
  bool isMultiDim() override { return multiDim; }
  bool canDoImageArithm() override { return arithmetic; }
  nImage *getCurrentImage() override { return all.Count() ? all.getItem(0) : nullptr; }
  ImageGeometry *getSeriesGeometry() override { return &geometry.g; }
  void setCookie(std::string name, void *value) override { cookies[name] = value; }
  void *getCookie(std::string name) override { return cookies.count(name) ? cookies[name] : nullptr; }
  std::string getSelectedItemText() override { return selectedText; }

  void setScrollComboEnabled(bool on) override { log.push_back(on ? "scroll on" : "scroll off"); }
  void scrollComboChange(unsigned item) override { log.push_back("combo " + std::to_string(item)); }
  void setSelectedItem(unsigned item) override { log.push_back("select " + std::to_string(item)); }
  void scrollAndUpdate(int index, bool) override { log.push_back("view " + std::to_string(index)); }
  void setProgressBarVisible(bool on) override { log.push_back(on ? "bar shown" : "bar hidden"); }
  void setShowNoiseLevel(bool on) override { showNoise = on; }
  bool getShowNoiseLevel() override { return showNoise; }
  void setNoiseLevel(int level) override { noiseLevel = level; }
  void cmUpdateNoiseLevel() override { log.push_back("noise shown"); }

  // ---- Derived windows and what they are given
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool, bool, bool) override {
    auto list = std::make_unique<WinDomainIFList>();
    for (int i = 0; i < count; ++i) {
      children.push_back(std::make_unique<PluginDomain>(0, 0));
      list->push_back(children.back().get());
    }
    return list;
  }
  void addImage(nImage *image, OverlaySpecList *, std::string *title, bool) override {
    auto copy = std::make_unique<nImage>(nullptr, image->filePath);
    copy->width = image->width;
    copy->height = image->height;
    copy->pixelCount = image->pixelCount;
    copy->pixelScale = image->pixelScale;
    copy->sliceNo = image->sliceNo;
    copy->dynamicNo = image->dynamicNo;
    copy->Allocate();
    std::copy(image->pixels.get(), image->pixels.get() + image->pixelCount, copy->pixels.get());
    added.push_back(std::move(copy));
    titles.push_back(title ? *title : std::string());
  }
  void setContainerName(std::string name, bool) override { containerName = name; }
  void setPalette(PaletteType type) override { palette = type; }
  std::string set4D(bool, bool) override {
    fourD = true;
    return {};
  }

  PluginDomain *child(size_t i) { return children.at(i).get(); }
  // Physical value of pixel q of added image k.
  float value(size_t k, int q) const { return added.at(k)->pixels[q] * added.at(k)->pixelScale; }

  int slices, dynamics, echoes;
  bool dynamicsCountEchoes = false; // getDynScanCount answers D x E (a 5D series)
  bool seqSlices = false, seqDynScans = false, multiDim = true, arithmetic = true;
  bool dynScanOrder = true, fullArray = true, showNoise = false, fourD = false;
  int noiseLevel = -1;
  ImageList *active = nullptr, *teSorted = nullptr;
  std::string selectedText = "Slice";
  std::vector<std::string> log;
  std::map<std::string, void *> cookies;
  std::vector<std::unique_ptr<nImage>> added;
  std::vector<std::string> titles;
  std::string containerName;
  int palette = -1;
  std::vector<std::unique_ptr<PluginDomain>> children;
  ImageList all, dynOrder, volume;

private:
  std::vector<std::unique_ptr<nImage>> owned;
  std::map<nImage *, std::array<int, 3>> where;
  Geometry geometry;
};

// The host of the instance tests: answers the active window and records
// copies of the mirror flags.
class InstanceTest : public RelaxationTest {
protected:
  void SetUp() override {
    RelaxationTest::SetUp();
    owned = std::make_unique<RelaxationPluginInstance>();
    owned->init(&host);
  }
  // The instance saves its settings as it goes, inside the scratch folders.
  void TearDown() override {
    owned.reset();
    RelaxationTest::TearDown();
  }
  RelaxationPluginInstance &plugin() { return *owned; }
  FakeHost host;
  std::unique_ptr<RelaxationPluginInstance> owned;
};
