#pragma once
// What the analysis panel's tests share: a multi-channel domain that keeps
// the lists the panel hands it, the window domain that carries it as a
// cookie, a DCE module that keeps copies of the settings it is run with, and
// a functional series of a few images.

#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/MCAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/tests/ImageTestSupport.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/layerblend/MCVolRendPanel.h"
#include "plugins/mcshared/tests/RecordingMCDomain.h"
#include "testsupport/FakeHost.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class FakeMCDomain : public RecordingMCDomain {
public:
  std::unique_ptr<TFloatPtrList> times;
  std::unique_ptr<std::list<float>> te;
  eVOIScope scope = vsTargetVoi;

  void setTempXaxisData(TFloatPtrList *list, bool structural) override {
    Rec("setTempXaxisData", list, structural);
    if (list == times.get())
      return;
    times = std::make_unique<TFloatPtrList>();
    for (const auto &t : *list)
      times->push_back(std::make_unique<float>(*t));
  }
  TFloatPtrList *getTempXaxisData(bool structural) override {
    Rec("getTempXaxisData", structural);
    return times.get();
  }
  void setTEValues(std::list<float> *values, bool structural) override {
    Rec("setTEValues", values, structural);
    if (values != te.get())
      te = std::make_unique<std::list<float>>(*values);
  }
  std::list<float> *getTEValues(bool structural) override {
    Rec("getTEValues", structural);
    return te.get();
  }
  int getTEcount(bool structural) override {
    Rec("getTEcount", structural);
    return te ? static_cast<int>(te->size()) : 0;
  }
  void setVOIAnalysisScope(eVOIScope s) override {
    Rec("setVOIAnalysisScope", s);
    scope = s;
  }
  eVOIScope getVOIAnalysisScope() override {
    Rec("getVOIAnalysisScope");
    return scope;
  }

  void SetTimes(const std::vector<float> &values) {
    times = std::make_unique<TFloatPtrList>();
    for (float v : values)
      times->push_back(std::make_unique<float>(v));
  }
  std::vector<float> Times() const {
    std::vector<float> out;
    if (times)
      for (const auto &t : *times)
        out.push_back(*t);
    return out;
  }
};

// The image window on which the multi-channel window opens.
class CookieWinDomain : public StubWinDomain {
public:
  void *cookie = nullptr;
  std::string name;
  void *getCookie(std::string key) override { return key == "MCDomainInterface" ? cookie : nullptr; }
  std::string getContainerName() override { return name; }
};

// The DCE module; keeps what the settings held when each action ran.
class FakeKtransmap : public velm_test::FakePlugin {
public:
  struct Run {
    unsigned action;
    PermeabilityAttrib permeability;
    MCAttrib mc;
  };
  std::vector<Run> runs;

  FakeKtransmap() : FakePlugin("Ktransmap") {
    onPerform = [this](unsigned index) {
      runs.push_back({index, *PermeabilityAttrib::GetInstance(), *MCAttrib::GetInstance()});
    };
  }
};

// Settings back at their defaults for every test.
inline void ResetSettings() {
  *MCAttrib::GetInstance() = MCAttrib();
  *PermeabilityAttrib::GetInstance() = PermeabilityAttrib();
  *GeneralAttrib::GetInstance() = GeneralAttrib();
}

// A functional series of n images of 8 x 8 whose records say DICOM or NIfTI.
inline std::unique_ptr<WinDomain> MakeFunctional(int n, bool dicom, float tr, float td, float flip,
                                                 const std::function<int(int, int)> &pixel = {}) {
  auto d = std::make_unique<WinDomain>();
  FillSeries(*d, n, [&](int i) {
    return NewImage(8, 8, [&](nImage &im, ImagePar &p) {
      p.fileType = dicom ? FT_DICOM : FT_NIFTI;
      p.repetitionTime = tr;
      p.delayTime = td;
      p.flipAngle = flip;
      for (int k = 0; k < im.pixelCount; ++k)
        im.pixels[k] = static_cast<int16_t>(pixel ? pixel(i, k) : 10 * k);
    });
  });
  d->imageSeries.sliceCount = n;
  return d;
}

// A panel bound to a recording domain, with its messages caught.
struct PanelFixture {
  FakeMCDomain domain;
  CookieWinDomain window;
  FakeKtransmap ktransmap;
  MessageCatcher messages;
  std::unique_ptr<MCVolRendPanel> panel;

  PanelFixture() {
    ResetSettings();
    window.cookie = static_cast<TMCDomainInterface *>(&domain);
    panel = std::make_unique<MCVolRendPanel>();
    panel->fKtransmapPlugin = &ktransmap;
    panel->SetWinDomain(&window);
  }
  void Send(std::initializer_list<int> aspects) {
    unsigned long long set = 0;
    for (int a : aspects)
      set |= Domain::makeAspectSet(a);
    domain.notify(set);
  }
};
