#pragma once
// What the tests of the plug-in instance, the window's tools and the series
// strip share: image windows with cookies, flags, a closing notification and
// their own images; a host that lists them; and a multi-channel domain that
// keeps the state the tools and the strip read back.

#include "pixstore/nImage.h"
#include "pixstore/tests/ImageTestSupport.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/mcshared/tests/RecordingMCDomain.h"
#include "testsupport/FakeHost.h"
#include "utilities/Observable.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TestWindow : public StubWinDomain {
public:
  std::string name;
  bool mosaic = false, derived = false, multiDim = false, visual = false, canConvert4D = false;
  int orientation = 0;
  QWidget *component = nullptr;
  std::map<std::string, void *> cookies;
  // TwinForm attaches here through getObservable() and closes when aspect 0 arrives from it.
  Observable observable;
  // Declared before images, so on destruction the list of raw pointers goes first and the images
  // it points to after it.
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList images;
  std::vector<std::string> calls;

  explicit TestWindow(std::string n = "series") : name(std::move(n)) {}
  // n images of w x h; pixel(i, k) gives image i's pixel k, lo/hi its window.
  void AddImages(int n, int w, int h, const std::function<int(int, int)> &pixel, int lo = 0, int hi = 254) {
    for (int i = 0; i < n; ++i) {
      nImage *im = NewImage(w, h);
      // The extremes start inverted so that the first pixel replaces both; with no pixels they
      // would stay 32767 and -32768.
      int16_t mn = 32767, mx = -32768;
      for (int k = 0; k < w * h; ++k) {
        // The range is taken from the stored 16-bit value, not from what pixel() returned, so
        // imageMin and imageMax match the data even when the int was narrowed.
        im->pixels[k] = static_cast<int16_t>(pixel(i, k));
        mn = std::min(mn, im->pixels[k]);
        mx = std::max(mx, im->pixels[k]);
      }
      im->imageMin = mn;
      im->imageMax = mx;
      im->windowMin = static_cast<int16_t>(lo);
      im->windowMax = static_cast<int16_t>(hi);
      owned.emplace_back(im);
      images.Add(im);
    }
  }
  // The closing notification a window sends before it goes.
  void SendClosing() { observable.notify(Domain::makeAspectSet(0)); }

  std::string getContainerName() override { return name; }
  bool isMosaic() override { return mosaic; }
  bool isDerivedWin() override { return derived; }
  bool isMultiDim() override { return multiDim; }
  bool isVisual() const override { return visual; }
  int getImageGeometryImOrient() override { return orientation; }
  QWidget *getComponent() override { return component; }
  Observable *getObservable() override { return &observable; }
  ImageList *getActiveImageArray() override { return &images; }
  // Succeeds only when canConvert4D is set, and a window already multi-dimensional stays so. The
  // returned text is empty either way, so the outcome shows in isMultiDim().
  std::string set4D(bool, bool) override {
    calls.push_back("set4D");
    multiDim = multiDim || canConvert4D;
    return {};
  }
  void scrollComboChange(unsigned item) override {
    calls.push_back("scrollComboChange(" + std::to_string(item) + ")");
  }
  void scrollAndUpdate(int index, bool) override {
    calls.push_back("scrollAndUpdate(" + std::to_string(index) + ")");
  }
  // Setting null keeps the key: getCookie() then returns null as for an unknown key, but
  // cookies.count() still gives 1.
  void setCookie(std::string key, void *value) override { cookies[key] = value; }
  // Looks up with find because operator[] would insert the key, and tests count keys to prove a
  // cookie was never set.
  void *getCookie(std::string key) override {
    auto it = cookies.find(key);
    return it == cookies.end() ? nullptr : it->second;
  }
};

// A host that lists image windows in order and finds them by name.
class ListHost : public velm_test::FakeHost {
public:
  std::vector<WinDomainInterface *> windows;
  int getNumberOfDomains() override { return static_cast<int>(windows.size()); }
  WinDomainInterface *getDomainIF(int i) override {
    return i >= 0 && i < static_cast<int>(windows.size()) ? windows[static_cast<size_t>(i)] : nullptr;
  }
  // With two windows of one name the earlier in the list wins.
  WinDomainInterface *getNamedDomainIF(const std::string &name) override {
    for (WinDomainInterface *w : windows)
      if (w->getContainerName() == name)
        return w;
    return nullptr;
  }
  // Takes out every entry equal to w without deleting the window; an unlisted w changes nothing.
  void Remove(WinDomainInterface *w) {
    windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end());
  }
};

// A multi-channel domain that keeps what the tools and the strip set and read.
class StateMCDomain : public RecordingMCDomain {
public:
  MCDomainList maps;
  int funcVoi[6] = {0, 0, 0, 0, 0, 0};
  StateMCDomain() {
    // Points at this object's own list, so maps added later show without setting it again.
    r_getParDomains = &maps;
    r_getActiveDispWin = 1;
    r_getVOIAnalysisScope = vsTargetVoi;
  }
  void setRoiState(bool on, bool notify) override {
    RecordingMCDomain::setRoiState(on, notify);
    r_getRoiOn = on;
  }
  void setPixEditState(bool on, bool notify) override {
    RecordingMCDomain::setPixEditState(on, notify);
    r_getPixEditOn = on;
  }
  void toggleTargetVoi() override {
    RecordingMCDomain::toggleTargetVoi();
    r_targetVoiOn = !r_targetVoiOn;
    // Stays true once the target VOI has been on: from off and unset, one toggle gives on and set,
    // a second gives off but still set.
    r_getVoiIsSet = r_getVoiIsSet || r_targetVoiOn;
  }
  void setRoiType(eRoiType type) override {
    RecordingMCDomain::setRoiType(type);
    r_getRoiType = type;
  }
  void setInteractionMode(InteractionMode mode, bool notify) override {
    RecordingMCDomain::setInteractionMode(mode, notify);
    r_getInteractionMode = mode;
  }
  void setMPRDomain(WinDomainInterface *domain, bool notify) override {
    RecordingMCDomain::setMPRDomain(domain, notify);
    r_getMPRDomain = domain;
  }
  void setFuncDomain(WinDomainInterface *domain) override {
    RecordingMCDomain::setFuncDomain(domain);
    r_getFuncDomain = domain;
  }
  void setOvlDomain(WinDomainInterface *domain) override {
    RecordingMCDomain::setOvlDomain(domain);
    r_getOvlDomain = domain;
  }
  void addParDomain(WinDomainInterface *domain) override {
    RecordingMCDomain::addParDomain(domain);
    maps.push_back(domain);
  }
  // Hands out the array itself, so values written through the pointer persist into the next call.
  int *getFuncTargetVOI() override {
    RecordingMCDomain::getFuncTargetVOI();
    return funcVoi;
  }
  void Send(std::initializer_list<int> aspects) {
    unsigned long long set = 0;
    for (int a : aspects)
      set |= Domain::makeAspectSet(a);
    // One notification carries all the aspects: Send({28, 52}) reaches an observer as a single
    // update containing both. Observers may read the domain while handling it, so set the new
    // state before sending.
    notify(set);
  }
};
