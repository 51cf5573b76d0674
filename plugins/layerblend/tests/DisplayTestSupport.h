#pragma once
// What the display handlers' tests share: a multi-channel domain that maps
// overlay values to the 0..255 display scale linearly over a given range and
// keeps the shift and rotation values it is sent, and a model of the
// intensity chart whose automatic axes follow its series as the real one's.

#include "plugins/layerblend/tests/PanelTestSupport.h"

#include <algorithm>
#include <cmath>

class LinearMCDomain : public FakeMCDomain {
public:
  double low = 0, high = 255;

  float imgToByte(float value) override {
    Rec("imgToByte", value);
    return static_cast<float>((value - low) * 255.0 / (high - low));
  }
  float byteToImg(unsigned char value) override {
    Rec("byteToImg", value);
    return static_cast<float>(low + value * (high - low) / 255.0);
  }
  void setOvlShift(double *shift, bool notify) override {
    Rec("setOvlShift", shift[0], shift[1], shift[2], notify);
  }
  void setOvlRotn(double *rotation, bool notify) override {
    Rec("setOvlRotn", rotation[0], rotation[1], rotation[2], notify);
  }
};

// A chart whose plot spans pixel columns 100 to 500 over the bottom axis.
class ModelCurveChart : public MCCurveChart {
public:
  explicit ModelCurveChart(const MCPanelControls &controls) : c(controls) {}

  void Redraw() override {
    ++redraws;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool any = false;
    for (const auto *s : {&c.markerSeries, &c.roiSeries})
      for (const auto &[x, y] : *s) {
        if (!any) {
          x0 = x1 = x;
          y0 = y1 = y;
          any = true;
        }
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    if (!any)
      x0 = y0 = 0, x1 = y1 = 1;
    if (x1 <= x0)
      x0 -= 1, x1 += 1;
    if (y1 <= y0)
      y0 -= 1, y1 += 1;
    bottomMin = x0, bottomMax = x1;
    if (leftAuto)
      leftMin = y0, leftMax = y1;
  }
  double LeftMin() const override { return leftMin; }
  double LeftMax() const override { return leftMax; }
  double BottomMax() const override { return bottomMax; }
  void SetLeftAutomatic(bool on) override { leftAuto = on; }
  void SetLeftRange(double min, double max) override { leftMin = min, leftMax = max; }
  double BottomValueAt(int x) const override {
    return bottomMin + (x - 100) * (bottomMax - bottomMin) / 400.0;
  }
  int PositionOfBottom(double v) const override {
    return static_cast<int>(std::lround(100 + (v - bottomMin) * 400.0 / (bottomMax - bottomMin)));
  }
  bool MarkerActive() const override { return markerActive; }

  const MCPanelControls &c;
  int redraws = 0;
  bool leftAuto = true, markerActive = true;
  double bottomMin = 0, bottomMax = 1, leftMin = 0, leftMax = 1;
};

// A panel on the linear domain, drawing into the chart model, its controls
// loaded as by Show.
struct DisplayFixture {
  LinearMCDomain domain;
  CookieWinDomain window;
  MessageCatcher messages;
  std::unique_ptr<MCVolRendPanel> panel;
  std::unique_ptr<ModelCurveChart> chart;

  DisplayFixture() {
    ResetSettings();
    window.cookie = static_cast<TMCDomainInterface *>(&domain);
    panel = std::make_unique<MCVolRendPanel>();
    panel->SetWinDomain(&window);
    chart = std::make_unique<ModelCurveChart>(panel->controls);
    panel->chart = chart.get();
    panel->fGuiReady = true;
  }
  MCPanelControls &c() { return panel->controls; }
  void Send(std::initializer_list<int> aspects) {
    unsigned long long set = 0;
    for (int a : aspects)
      set |= Domain::makeAspectSet(a);
    domain.notify(set);
  }
  // The calls of the named operations, in the order made.
  std::vector<std::string> Calls(std::initializer_list<const char *> names) const {
    std::vector<std::string> out;
    for (const std::string &call : domain.calls)
      for (const char *n : names)
        if (call.compare(0, std::string(n).size() + 1, std::string(n) + "(") == 0)
          out.push_back(call);
    return out;
  }
};
