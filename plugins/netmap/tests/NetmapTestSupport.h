#pragma once
// What the resting-state tests share: the settings at their defaults, the
// program's window domain holding a dynamic series (slices first, then
// volumes) behind a window that gives every derived domain a window of its
// own and records closing (AppTestSupport.h), the messages caught, the plug-in host with a
// stand-in Aligner whose action 3 fills "Translation Vectors" with known
// values, and the analysis object freed after each test.

#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"
#include "matrixkit/TVectorD.h"
#include "parameters/GeneralSettings.h"
#include "parameters/RoiAttrib.h"
#include "parameters/TRestingStateAttrib.h"
#include "pixstore/ImagePar.h"
#include "plugins/netmap/RestingStateDomain.h"
#include "plugins/netmap/RestingStatePreprocess.h"
#include "plugins/netmap/RestingStateProcess.h"
#include "regionkit/TPolyRoi.h"
#include "testsupport/FakeHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace netmap_test {

// A derived window that keeps a region editor while region mode is on.
class RoiChildWindow : public ChildWindow, public RoiMessageTarget {
public:
  bool performGuiCommand(BaseWinCommandType c) override {
    FakeWindow::performGuiCommand(c);
    auto *owner = static_cast<WinDomain *>(domain);
    if (c == PolyRoiOpen && !editor) {
      editor = std::make_unique<TPolyRoi>(this, owner, owner->currentImage, owner->getActiveImageArray(),
                                          &owner->roiUpdateScope, &owner->currentOverlayIndex);
      editor->SetClientSize(256, 256);
    } else if (c == PolyRoiClose) {
      editor.reset();
    }
    return true;
  }
  TPolyRoi *getPolyRoi() override { return editor.get(); }
  void Dispatch(TMessage &) override {}
  std::unique_ptr<TPolyRoi> editor;
};

// The source's window: its derived windows draw regions.
class SourceWindow : public ParentWindow {
public:
  WinDomain *newDerivedDomain(bool, bool, bool, QWidget *) override {
    roiChildren.push_back(std::make_unique<RoiChildWindow>());
    domains.push_back(std::make_unique<WinDomain>(roiChildren.back().get()));
    roiChildren.back()->domain = domains.back().get();
    return domains.back().get();
  }
  ~SourceWindow() {
    // The editors go before the domains they point at, the domains before their windows.
    for (auto &child : roiChildren)
      child->editor.reset();
    domains.clear();
  }
  SourceWindow() = default;
  SourceWindow(const SourceWindow &) = delete;
  SourceWindow &operator=(const SourceWindow &) = delete;
  // The window of a derived domain this window made.
  RoiChildWindow *WindowOf(WinDomainInterface *d) {
    for (size_t i = 0; i < domains.size(); ++i)
      if (domains[i].get() == d)
        return roiChildren[i].get();
    return nullptr;
  }
  std::vector<std::unique_ptr<RoiChildWindow>> roiChildren;
};

// "HHMMSS.ffffff" of 12:00:00 plus `seconds`.
inline std::string DicomTime(double seconds) {
  const double t = 12 * 3600 + seconds;
  const int h = static_cast<int>(t / 3600), m = static_cast<int>((t - h * 3600) / 60);
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%09.6f", h, m, t - h * 3600 - m * 60);
  return text;
}

struct SeriesSpec {
  int columns = 4, rows = 4, slices = 3, dynamics = 5;
  ImageFileType type = FT_DICOM;
  float spacingRow = 1.0f, spacingColumn = 1.0f, sliceSpacing = 1.0f;
  float repetitionTime = 2000.0f;
  double volumeInterval = 2.0; // s from one volume to the next
  bool times = true;
  // Each slice its own time, spread over the volume as a 2D EPI series is
  // timed; else one time per volume, as DSC series carry it.
  bool sliceTimes = true;
  // The value of pixel `pixel` of slice s (from 0) in volume d (from 0).
  std::function<int(int s, int d, int pixel)> value = [](int s, int d, int p) { return 100 + s + d + p; };
};

// Fills `d` as a reader does and sorts it into slices and volumes.
inline void MakeSeries(WinDomain &d, const SeriesSpec &spec) {
  const int n = spec.slices * spec.dynamics;
  FillSeries(d, n, [&](int i) {
    const int s = i % spec.slices, v = i / spec.slices;
    return NewImage(spec.columns, spec.rows, [&](nImage &im, ImagePar &p) {
      p.fileType = spec.type;
      p.instanceNumber = i + 1;
      p.imagePositionText = "0\\0\\" + std::to_string(4 * s);
      p.pixelSpacingRow = spec.spacingRow;
      p.pixelSpacingColumn = spec.spacingColumn;
      p.sliceSpacing = spec.sliceSpacing;
      p.repetitionTime = spec.repetitionTime;
      if (spec.times)
        p.acquisitionTime = DicomTime(spec.volumeInterval *
                                      (v + (spec.sliceTimes ? static_cast<double>(s) / spec.slices : 0.0)));
      for (int k = 0; k < im.pixelCount; ++k)
        im.pixels[k] = static_cast<int16_t>(spec.value(s, v, k));
    });
  });
  if (spec.dynamics > 1 && spec.slices > 1)
    EXPECT_EQ(d.set4D(true, false), "");
  else
    d.imageSeries.sliceCount = n;
}

inline void ResetSettings() {
  *TRestingStateAttrib::GetInstance() = TRestingStateAttrib();
  GeneralSettings::GetInstance()->tempResIdent = 0;
}

// Nine motion parameters per volume: parameter k of volume j is 10 k + j / 100.
inline double MotionValue(int parameter, int volume) { return 10.0 * parameter + volume / 100.0; }

class NetmapTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSettings();
    RoiAttrib::GetInstance()->roiType = Ellipse;
    source = std::make_unique<WinDomain>(&window);
    window.domain = source.get();
    aligner = &host.Add("Aligner");
    aligner->onPerform = [this](unsigned action) {
      if (action != 3)
        return;
      WinDomainInterface *d = Analysis()->getPreprocessedDomain();
      splitWhenAligned = d->getNumberOfContainedDomains();
      auto *list = static_cast<std::vector<TVectorD *> *>(d->getCookie("Translation Vectors"));
      if (!list)
        return;
      const int volumes = d->getNumberOfContainedDomains() + 1;
      for (int k = 0; k < 9; ++k) {
        auto *v = new TVectorD(volumes);
        for (int j = 0; j < volumes; ++j)
          (*v)[j] = MotionValue(k, j);
        list->push_back(v);
      }
    };
  }
  void TearDown() override {
    if (analysis)
      delete analysis;
    ResetSettings();
  }
  // Creates the analysis on the source (once per test).
  RestingStateDomain *Open() {
    analysis = RestingStateDomain::GetInstance(source.get());
    return analysis;
  }
  RestingStateDomain *Analysis() { return analysis; }
  WinDomain *Preprocessed() { return dynamic_cast<WinDomain *>(analysis->getPreprocessedDomain()); }
  void Settings(bool moco, bool smooth, bool bandpass) {
    TRestingStateAttrib *s = TRestingStateAttrib::GetInstance();
    s->DoMoCo = moco;
    s->doGaussianSmooth = smooth;
    s->doBandPassFilter = bandpass;
  }

  SourceWindow window;
  std::unique_ptr<WinDomain> source;
  MessageCatcher messages;
  velm_test::FakeHost host;
  velm_test::FakePlugin *aligner = nullptr;
  RestingStateDomain *analysis = nullptr;
  int splitWhenAligned = -1;
};

} // namespace netmap_test
