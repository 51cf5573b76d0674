#pragma once
// Fixtures of the co-registration run tests: series held in memory whose
// volumes are a smooth object moved by known motions, split and merged as a
// window domain does, with cookies, co-registration matrix and an
// observable that tells of closing; a host that records registrations.

#include "matrixkit/TMatrixD.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/ImagePar.h"
#include "plugins/aligner/tests/AlignerTestSupport.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/tests/PipelineFakes.h"
#include "utilities/MessageSink.h"
#include "utilities/tests/ScratchEnv.h"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A rigid motion about the volume's centre, p' = R p + t (R = Rz Ry Rx),
// and for in-plane eddy currents y' = (1 + scaleY) y + shearY x.
struct Motion {
  double tx = 0, ty = 0, tz = 0; // mm
  double rx = 0, ry = 0, rz = 0; // degrees
  double scaleY = 0, shearY = 0; // in-plane eddy-current terms
};

// What message boxes were asked for; answers OK unless told otherwise.
struct MessageRecorder : MessageSink {
  MessageRecorder() { previous = setMessageSink(this); }
  ~MessageRecorder() override { setMessageSink(previous); }
  int showMessage(EIconType, EDialogType, const std::string &headline, const std::string &text) override {
    headlines.push_back(headline);
    texts.push_back(text);
    if (onShow)
      onShow();
    return answer;
  }
  std::vector<std::string> headlines, texts;
  std::function<void()> onShow;
  int answer = 1;
  MessageSink *previous;
};

// One series of `volumes` volumes of nx x ny x nz (slices of a volume
// together). Volume v's voxel (x, y, z) is object(M_v^-1 q), q the voxel's
// position in mm relative to the volume's centre.
class VolumeSeries : public StubWinDomain {
public:
  using Object = std::function<double(double, double, double)>;

  VolumeSeries(int nx, int ny, int nz, double dx, double dy, double dz, const Object &object,
               const std::vector<Motion> &motions, const std::string &name = "Series");
  // A contained volume of a split series: shares the images.
  VolumeSeries(VolumeSeries *container, std::vector<nImage *> images);
  ~VolumeSeries() override;
  VolumeSeries(const VolumeSeries &) = delete;
  VolumeSeries &operator=(const VolumeSeries &) = delete;

  void Close() {
    if (!closed)
      observable.notify(Domain::makeAspectSet(0));
    closed = true;
  }
  // The voxels of volume v as doubles.
  std::vector<double> Voxels(int v) const;

  Observable *getObservable() override { return &observable; }
  ImageList *getActiveImageArray() override { return &active; }
  ImageList *getAllImageArray() override { return &all; }
  ImageGeometry *getSeriesGeometry() override {
    return owner ? owner->getSeriesGeometry() : &series->geometry;
  }
  int getSliceCount() override { return nz; }
  int getDynScanCount() override { return dynamics; }
  bool getSeqSlices() override { return true; }
  int getImageCount() override { return active.Count(); }
  bool isMultiDim() override { return multiDim; }
  void splitMultiDim(int primary) override;
  void mergeMultiDim() override;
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
  void addContainedDomainIF(WinDomainInterface *d) override { contained.push_back(d); }
  void clearContainedDomains() override { contained.clear(); }
  WinDomainInterface *getContainedDomainIF(int i) const override {
    return i >= 0 && i < static_cast<int>(contained.size()) ? contained[i] : nullptr;
  }
  int getNumberOfContainedDomains() const override { return static_cast<int>(contained.size()); }
  WinDomainInterface *getContainerDomainIF() const override { return container; }
  float *getCoregTrfMatrix() override { return matrix.empty() ? nullptr : matrix.data(); }
  void setCoregTrfMatrix(const float *m) override {
    if (m)
      matrix.assign(m, m + 16);
    else
      matrix.clear();
  }
  void setRefWinDomainIF(WinDomainInterface *d) override { reference = d; }
  WinDomainInterface *getRefWinDomainIF() override { return reference; }
  void setRefSeriesInsUID(std::string uid) override { refUID = uid; }
  std::string getRefSeriesInsUID() override { return refUID; }
  void applyCoregTransformation() override { ++applied; }
  void revertTransformation() override { ++reverted; }
  bool isCoregisteredToIF(WinDomainInterface *) override { return coregistered; }
  bool canDoImageArithm() override { return true; }
  std::string getContainerName() override { return name; }
  std::string getCaption() override { return caption; }
  void setCaption(std::string c) override { caption = c; }
  void setIsProcessed(bool b) override { processed = b; }
  void setIsRealigned(bool b) override { realigned = b; }
  void doMPR() override { ++mprs; }

  Domain observable;
  std::unique_ptr<Series> series; // the images, when this is the container
  ImageList all, active;
  std::vector<std::unique_ptr<VolumeSeries>> parts;
  std::vector<WinDomainInterface *> contained;
  std::map<std::string, void *> cookies;
  std::vector<float> matrix;
  VolumeSeries *container = nullptr;
  VolumeSeries *owner = nullptr;
  WinDomainInterface *reference = nullptr;
  std::string refUID = "1.2.3", name, caption = "Series";
  int nx, ny, nz, dynamics;
  bool multiDim, closed = false, coregistered = false, processed = false, realigned = false;
  int applied = 0, reverted = 0, splits = 0, merges = 0, mprs = 0;
};

// A host that hands out domains and records what plug-ins register.
class RecordingHost : public FakeHost {
public:
  WinDomainInterface *getActiveDomainIF() override { return activeDomain; }
  WinDomainInterface *getCurrentDomainIF() override { return currentDomain; }
  void setCurrentDomainIF(WinDomainInterface *d) override { currentDomain = d; }
  WinDomainInterface *getNamedDomainIF(const std::string &n) override {
    auto it = named.find(n);
    return it == named.end() ? nullptr : it->second;
  }
  bool registerPlugin(VLMPluginInstanceInterface *plugin, TMenuItem *, TShortCutList *,
                      plat::TStringList *modifiers) override;
  WinDomainInterface *activeDomain = nullptr;
  WinDomainInterface *currentDomain = nullptr;
  std::map<std::string, WinDomainInterface *> named;
  std::vector<std::string> modifierLines;
  VLMPluginInstanceInterface *registered = nullptr;
};

// A smooth object (Gaussian blobs of 6 to 12 mm) inside the field.
double Blobs(double x, double y, double z);

// The settings and the pipeline as they were; a scratch settings file.
class CoregRunTest : public ScratchEnv {
protected:
  void SetUp() override;
  void TearDown() override;
  TCoregAttrib savedCoreg;
};
