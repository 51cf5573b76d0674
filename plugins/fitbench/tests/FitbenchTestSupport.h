#pragma once
// Fixtures of the curve-fitting tests: the settings back to their defaults,
// a recording message sink and an in-process clipboard for each test, and a
// stand-in for the region curve window that answers "data wanted" as the
// window does and records every aspect it is told.

#include "parameters/DWIAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "plugins/fitbench/TCurveFitUnit.h"
#include "plugins/fitbench/TDataModAttrib.h"
#include "plugins/fitbench/TDataModDomain.h"
#include "utilities/Clipboard.h"
#include "utilities/MessageSink.h"

#include <gtest/gtest.h>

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

class MemoryClipboard : public ClipboardBackend {
public:
  bool hasText() override { return !text.empty(); }
  std::string getText() override { return text; }
  void setText(const std::string &t) override { text = t; }
  std::string text;
};

class CountingReports : public DataModReportSink {
public:
  void fitReport(TDataModDomain &domain, TCurveFitUnit &unit) override {
    ++count;
    fittedDuringReport = domain.getFittedCurve() != nullptr;
    iterations = unit.iterations();
  }
  int count = 0;
  bool fittedDuringReport = false;
  int iterations = -1;
};

// The curve window's side of the domain: on aspect 1 it withdraws the data
// and, when it has a curve, hands it over with its scales, range and AIF; on
// aspect 2 it copies the fitted curve.
class FakeCurveWindow : public Observer {
public:
  explicit FakeCurveWindow(TDataModDomainInterface &d) : dm(d) { d.getObservable()->attach(this); }
  void obsUpdate(Observable *, unsigned long long aspects) override {
    for (int a = 0; a <= 5; ++a)
      if (Domain::containsAspect(aspects, a))
        seen.push_back(a);
    if (Domain::containsAspect(aspects, 1)) {
      dm.setModelData(nullptr, nullptr);
      if (!hasCurve)
        return;
      dm.setModelData(&x, &y);
      dm.setXaxisScale(xScale);
      dm.setYaxisScale(yScale);
      dm.setXdataRange(first, last);
      dm.setAIF(aif.empty() ? nullptr : &aif);
    }
    if (Domain::containsAspect(aspects, 2)) {
      const std::vector<ROIstruct> *f = dm.getFittedCurve();
      fitted.clear();
      if (f)
        for (const ROIstruct &p : *f)
          fitted.push_back(p.mean);
    }
  }
  void set(const std::vector<float> &xs, const std::vector<float> &ys, XAxisScale scale) {
    x = xs;
    y.assign(ys.size(), ROIstruct{});
    for (size_t i = 0; i < ys.size(); ++i)
      y[i].mean = ys[i];
    xScale = scale;
    first = 0;
    last = static_cast<int>(xs.size()) - 1;
    hasCurve = true;
  }

  TDataModDomainInterface &dm;
  bool hasCurve = false;
  std::vector<float> x, aif;
  std::vector<ROIstruct> y;
  XAxisScale xScale = xsImageNumber;
  YAxisScale yScale = ysNone;
  int first = 0, last = 0;
  std::vector<int> seen;
  std::vector<float> fitted;
};

class FitbenchTest : public ::testing::Test {
protected:
  void SetUp() override {
    *TT1RelaxationAttrib::GetInstance() = TT1RelaxationAttrib();
    *TT2RelaxationAttrib::GetInstance() = TT2RelaxationAttrib();
    *DWIAttrib::GetInstance() = DWIAttrib();
    *PerfusionAttrib::GetInstance() = PerfusionAttrib();
    *PermeabilityAttrib::GetInstance() = PermeabilityAttrib();
    *TDataModAttrib::GetInstance() = TDataModAttrib();
    previousSink = setMessageSink(&sink);
    previousClipboard = setClipboard(&board);
    previousReports = setDataModReportSink(&reports);
  }
  void TearDown() override {
    setMessageSink(previousSink);
    setClipboard(previousClipboard);
    setDataModReportSink(previousReports);
  }
  TT1RelaxationAttrib &t1() { return *TT1RelaxationAttrib::GetInstance(); }
  TT2RelaxationAttrib &t2() { return *TT2RelaxationAttrib::GetInstance(); }
  DWIAttrib &dwi() { return *DWIAttrib::GetInstance(); }
  PerfusionAttrib &perf() { return *PerfusionAttrib::GetInstance(); }
  PermeabilityAttrib &perm() { return *PermeabilityAttrib::GetInstance(); }

  // A domain holding the curve (values, SDs 0) for the model, range all of it.
  void Load(TDataModDomain &d, DataModel model, const std::vector<float> &x, const std::vector<float> &y) {
    xs = x;
    ys.assign(y.size(), ROIstruct{});
    for (size_t i = 0; i < y.size(); ++i)
      ys[i].mean = y[i];
    d.setModelData(&xs, &ys);
    d.setDataModel(model);
    d.setXdataRange(0, static_cast<int>(x.size()) - 1);
  }

  RecordingSink sink;
  MemoryClipboard board;
  CountingReports reports;
  std::vector<float> xs;
  std::vector<ROIstruct> ys;

private:
  MessageSink *previousSink = nullptr;
  ClipboardBackend *previousClipboard = nullptr;
  DataModReportSink *previousReports = nullptr;
};
