#pragma once
// Shared by the perfusion engine's tests: settings reset to their defaults,
// a phantom series of known perfusion, a window domain that records what
// the plug-in instance does to it, a host that records what registers and a
// message sink that records what is shown.

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/Palette.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "testsupport/FakeHost.h"
#include "utilities/MessageSink.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class PerfusionUnit;

namespace bolusflow_test {

// Every settings singleton the engine reads back to its defaults; the batch
// AIF record is dropped.
void ResetSettings();

struct Region {
  std::string name;
  float cbf;   // mL/100g/min
  float cbv;   // mL/100g
  float shift; // s
};

// A single-slice series of `scans` images, 100 x (10 rows per region): the
// concentration of each region is cbf * (aif conv exp(-t/mtt)) on a 0.01 s
// grid, sampled every `dt`, signal S0 exp(-TE c) plus Gaussian noise (sigma
// S0 / snr, none when snr is 0), stored at a pixel scale of 0.1. A region
// with cbv 0 is an artery holding a tenth of the AIF.
struct Phantom {
  std::vector<Region> regions;
  int width = 100;
  int height = 0;
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
  std::vector<float> aifSamples; // one per scan
  std::unique_ptr<AIFAttrib> aif;
  int RegionOf(int pixel) const { return pixel / (width * 10); }
};
std::unique_ptr<Phantom> MakePhantom(const std::vector<Region> &regions, float snr, unsigned seed,
                                     int scans = 80, float dt = 1.0f);
// The standard phantom's regions: A, B, C and A delayed by -2, +2, +4 s.
std::vector<Region> StandardRegions();
// Settings of the phantom runs: given AIF through the batch settings, no bolus detection.
void PhantomSettings(Phantom &phantom, bool delayInsensitive);

// The automatic AIF search: a noise-free phantom of arteries among three
// tissue regions, analysed with clustering seeded with 5 (the settings stay
// set; ResetSettings puts them back).
std::unique_ptr<Phantom> BlindPhantom();
std::unique_ptr<PerfusionUnit> BlindSearch(Phantom &phantom);
// Its averaged AIF is the arteries' curve.
void ExpectTheArteriesCurve(const PerfusionUnit &unit);

// An image of w x h with every pixel `value` (pixel scale 1).
std::unique_ptr<nImage> MakeImage(int w, int h, short value);

// A window domain holding a list of images, with cookies, and derived
// domains that keep copies of what they are given.
class FakeDomain : public StubWinDomain {
public:
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList images;
  bool multiDim = false;
  bool rgb = false;
  int slices = 1;
  int scans = 1;
  int teCount = 1;
  bool seqSlices = false;
  unsigned selected = 0;
  bool scrollEnabled = true;
  bool canArithm = true;
  std::map<std::string, void *> cookies;
  std::vector<std::unique_ptr<FakeDomain>> derived;
  // As a derived domain: what it was given.
  std::string containerName;
  PaletteType palette = ptGreyscale;
  bool inverted = false;
  std::vector<std::unique_ptr<nImage>> received;
  int progressHidden = 0;

  // n images of w x h holding `value`; dynamic scans, slices as given.
  void Fill(int n, int w, int h, short value);

  int getImageCount() override { return images.Count(); }
  bool hasRGBimages() override { return rgb; }
  ImageList *getActiveImageArray() override { return &images; }
  ImageList *getDynScanSortImageArray() override { return nullptr; }
  ImageList *getAllImageArray() override { return &images; }
  bool isMultiDim() override { return multiDim; }
  void setSelectedItem(unsigned item) override { selected = item; }
  unsigned getSelectedItem() override { return selected; }
  int getTeCount() override { return teCount; }
  int getDynScanCount() override { return scans; }
  int getSliceCount() override { return slices; }
  bool getSeqSlices() override { return seqSlices; }
  nImage *getCurrentImage() override { return images.Count() ? images.First() : nullptr; }
  void setScrollComboEnabled(bool enabled) override { scrollEnabled = enabled; }
  bool canDoImageArithm() override { return canArithm; }
  void setCookie(std::string name, void *object) override {
    if (object)
      cookies[name] = object;
    else
      cookies.erase(name);
  }
  void *getCookie(std::string name) override {
    auto it = cookies.find(name);
    return it == cookies.end() ? nullptr : it->second;
  }
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool, bool, bool) override;
  void addImage(nImage *image, OverlaySpecList *, std::string *, bool) override;
  void setContainerName(std::string name, bool) override { containerName = name; }
  void setPalette(PaletteType type) override { palette = type; }
  void setPaletteInverted(bool on) override { inverted = on; }
  void setProgressBarVisible(bool visible) override { progressHidden += !visible; }
  WinDomainInterface *newDerivedDomainIF(bool, bool, bool, QWidget *) override {
    derived.push_back(std::make_unique<FakeDomain>());
    return derived.back().get();
  }
  void setCanRoi(bool allowed) override { roiAllowed = allowed; }
  void setSegmentPixels(TPointList *pixels) override { segmentPixels = pixels; }
  void clearImages() override {
    images.Clear();
    received.clear();
  }
  BaseWinInterface *getBaseWinIF() override { return window; }
  bool roiAllowed = true;
  TPointList *segmentPixels = nullptr;
  BaseWinInterface *window = nullptr;
};

using RecordingHost = velm_test::FakeHost;

// Every message shown while it lives, answered with 1 (OK).
class MessageLog : public MessageSink {
public:
  MessageLog() : previous(setMessageSink(this)) {}
  ~MessageLog() override { setMessageSink(previous); }
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
    shown.push_back(text);
    return 1;
  }
  std::vector<std::string> shown;

private:
  MessageSink *previous;
};

} // namespace bolusflow_test
