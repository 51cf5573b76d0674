#pragma once
// What the BOLD engine tests share: a dynamic series held in memory (slices
// first, then dynamic scans, unless told otherwise), the windowless map
// domains it derives, a message recorder, a scratch settings file, design
// files written as the design editor writes them, and a co-registration
// stand-in that fills "Translation Vectors".

#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/actmap/BoldResponseFunction.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "stagechain/tests/PipelineFakes.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/geometry/GaussSmoothStruct.h"
#include "utilities/tests/ScratchEnv.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TVectorD;

// An observable that counts its observers.
class CountingDomain : public Domain {
public:
  void attach(Observer *o) override {
    Domain::attach(o);
    ++attached;
  }
  void detach(Observer *o) override {
    Domain::detach(o);
    --attached;
  }
  int attached = 0;
};

// A derived domain without a window: keeps copies of the images it is given
// and goes away through Delete, telling its observers.
class FakeMapDomain : public StubWinDomain {
public:
  FakeMapDomain();
  ~FakeMapDomain() override;
  FakeMapDomain(const FakeMapDomain &) = delete;
  FakeMapDomain &operator=(const FakeMapDomain &) = delete;

  void Delete() override { delete this; }
  Observable *getObservable() override { return &observable; }
  void addImage(nImage *image, OverlaySpecList *, std::string *description, bool) override;
  void clearImages() override;
  ImageList *getActiveImageArray() override { return &list; }
  ImageList *getAllImageArray() override { return &list; }
  nImage *getCurrentImage() override { return list.Count() ? list.getItem(current) : nullptr; }
  void setCurrentImage(int index) override { current = index; }
  void setSeriesDescription(const std::string &d) override { description = d; }
  int getImageCount() override { return list.Count(); }

  static std::atomic<int> alive;
  Domain observable;
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
  int current = 0;
  std::string description;
};

class FakeSeries : public StubWinDomain {
public:
  FakeSeries(int width, int height, int slices, int dynamics, bool seqDynScans = false);
  ~FakeSeries() override;
  FakeSeries(const FakeSeries &) = delete;
  FakeSeries &operator=(const FakeSeries &) = delete;

  // Tells the observers the window closes (aspect 0), once.
  void Close();
  nImage *Image(int slice, int dynamic);
  int16_t &Pixel(int slice, int dynamic, int k) { return Image(slice, dynamic)->pixels[k]; }
  void Fill(const std::function<int16_t(int slice, int dynamic, int k)> &value);

  Observable *getObservable() override { return &observable; }
  int getDynScanCount() override { return dynamics; }
  int getSliceCount() override { return slices; }
  bool getSeqDynScans() override { return seqDynScans; }
  bool getSeqSlices() override { return !seqDynScans; }
  ImageList *getAllImageArray() override { return &all; }
  ImageList *getActiveImageArray() override { return &all; }
  nImage *getCurrentImage() override { return all.getItem(current); }
  void setCurrentImage(int index) override { current = index; }
  void setCurrentImage(int a, int b) override { currentPair = {a, b}; }
  void generateImageArray(int slice, int dynCount, int sliceCount, bool seq, ImageList *out) override;
  int getNoiseLevel() override { return noise; }
  int getImageGeometryImOrient() override { return orientation; }
  void setCookie(std::string name, void *value) override { cookies[name] = value; }
  void *getCookie(std::string name) override;
  void splitMultiDim(int primary) override;
  void mergeMultiDim() override;
  int getNumberOfContainedDomains() const override { return split ? dynamics - splitArgument : 0; }
  WinDomainInterface *newDerivedDomainIF(bool, bool, bool, QWidget *) override;
  void setStatusText(std::string text) override;
  void setProgressBar(unsigned max, unsigned value) override;
  void stepProgress() override;
  void setProgressBarVisible(bool visible) override;
  void setGaussRes(GaussSmoothStruct *record, ImagePar *attributes) override;
  void smoothImages(GaussSmoothStruct *record, bool threeD, void (*progress)(int, int, void *)) override;

  int width, height, slices, dynamics;
  bool seqDynScans;
  CountingDomain observable;
  bool closed = false;
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList all;
  int current = 0;
  std::pair<int, int> currentPair{-1, -1};
  int noise = 0;
  int orientation = 1;
  std::map<std::string, void *> cookies;
  bool split = false;
  int splitArgument = 0, splits = 0, merges = 0;
  std::vector<std::string> statusTexts;
  unsigned progressMax = 0;
  int progressSteps = 0;
  bool progressVisible = true;
  std::optional<GaussSmoothStruct> smoothedWith;
  bool smoothed3D = false;
  // Runs inside smoothImages, on the caller's thread.
  std::function<void(void (*)(int, int, void *))> onSmooth;
  std::mutex lock; // the worker records progress through the main thread only; tests read under it
};

class RecordingSink : public MessageSink {
public:
  int showMessage(EIconType icon, EDialogType, const std::string &, const std::string &text) override;
  std::vector<std::string> Texts(EIconType icon) const;
  std::vector<std::string> All() const;
  void Clear();
  // Runs inside each message, on the thread that shows it.
  std::function<void(const std::string &)> onMessage;

private:
  mutable std::mutex lock;
  std::vector<std::pair<EIconType, std::string>> messages;
};

// A design file as the editor writes it, each part replaceable; a part set
// to std::nullopt is left out.
struct DesignFile {
  std::optional<std::string> settings =
      "<Volumes> 100 </Volumes><VolumeStartOffset> 0 </VolumeStartOffset>"
      "<VolumeEndOffset> 0 </VolumeEndOffset><Slices> 4 </Slices><!-- seconds -->"
      "<RepetitionTime> 2 </RepetitionTime>";
  std::optional<std::string> process = AllSteps("false");
  // Paradigm text and the "inSeconds" attribute.
  std::optional<std::string> design = "\n\t1\t0\t20\t1,\n\t1\t40\t20\t1,\n\t2\t20\t20\t1,\n\t2\t60\t20\t1,\n";
  std::string inSeconds = "True";
  std::optional<std::string> contrasts = "<Contrast name=\"A-B\"> 1 -1 </Contrast>";
  // The children of the root in this order (names of the parts above).
  std::vector<std::string> order{"Settings", "Process", "Contrasts", "Design"};

  static std::string AllSteps(const std::string &value);
  // The text in Windows-1252, as stored.
  std::string Xml() const;
  void Write(const std::string &path) const;
};

// A series, its response function and a design read from a file, with the
// design matrix computed; members go in reverse order.
struct BoldSetup {
  bool Make(const std::string &folder, int width, int height, int slices, int dynamics,
            const DesignFile &file);
  ~BoldSetup();
  // Stored values: base plus amplitude times regressor 0 inside the patch
  // (x and y below `patch`), plus seeded normal noise of that deviation.
  void FillSynthetic(double base, double amplitude, int patch, double noise, unsigned seed);

  std::unique_ptr<FakeSeries> series;
  std::unique_ptr<BoldResponseFunction> hrf;
  std::unique_ptr<CBOLDDesign> design;
};

// Settings file and message recorder for every test of the engine.
class BoldTest : public ScratchEnv {
protected:
  void SetUp() override;
  void TearDown() override;
  RecordingSink sink;
  MessageSink *previousSink = nullptr;
};

// Serves the main thread's hand-overs until `done` holds; false after 30 s.
bool ServeUntil(const std::function<bool()> &done);
