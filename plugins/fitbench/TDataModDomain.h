#pragma once
// The shared state of curve fitting for one region curve window: the model,
// the curve's lists, the fit range and the AIF. The window reaches it through
// TDataModDomainInterface only; each fit request runs one TCurveFitUnit.
// Aspects: 0 ended, 1 data wanted, 2 fitted curve ready, 3 range changed here,
// 4 range changed in the window, 5 region curves to be recomputed.

#include "regionkit/TDataModDomainInterface.h"
#include "utilities/NApplicationGlobals.h"

#include <vector>

class TCurveFitUnit;
class TDataModDomain;
class WinDomainInterface;

// Where the report of a finished fit goes (the results window installs
// itself). Called once per fit, with the unit still alive, before aspect 2.
class DataModReportSink {
public:
  virtual ~DataModReportSink() = default;
  virtual void fitReport(TDataModDomain &domain, TCurveFitUnit &unit) = 0;
};

// Installs `sink` (null: reports are dropped) and returns the previous one.
// The caller keeps ownership.
DataModReportSink *setDataModReportSink(DataModReportSink *sink);

class TDataModDomain : public TDataModDomainInterface, public Domain {
public:
  // Publishes itself as the cookie "DataModDomainInterface" of refDomain
  // when that is given.
  explicit TDataModDomain(WinDomainInterface *refDomain = nullptr);
  TDataModDomain(const TDataModDomain &) = default;
  TDataModDomain &operator=(const TDataModDomain &) = default;
  ~TDataModDomain() override = default;

  void doDataMod() override;
  void end() override;
  void setModelData(std::vector<float> *x, std::vector<ROIstruct> *y) override;
  void setXaxisScale(XAxisScale scale) override { fXScale = scale; }
  void setYaxisScale(YAxisScale scale) override { fYScale = scale; }
  void setXdataRange(int first, int last) override;
  void setDataModel(DataModel model) override { fModel = model; }
  void setAIF(std::vector<float> *aif) override { fAIF = aif; }
  void updateXDataRangeVals() override;
  DataModel getDataModel() override { return fModel; }
  XAxisScale getXaxisScale() override { return fXScale; }
  int getXmin() override { return fXmin; }
  int getXmax() override { return fXmax; }
  int getXDataOffset() override { return fXDataOffset; }
  int getXAxisOffset() override { return fXAxisOffset; }
  // The curve of the fit in progress; null outside doDataMod, since it
  // belongs to the fitting unit that the fit frees.
  std::vector<ROIstruct> *getFittedCurve() override { return fFitted; }
  int getFrameWidth() override { return fFrameWidth; }
  Observable *getObservable() override { return this; }

  void SetRefWinDomainIF(WinDomainInterface *refDomain);
  WinDomainInterface *getRefWinDomainIF() const { return fRefDomain; }
  void updateXDataRangeLines();
  void updateROICurve();
  void setXDataOffset(int offset) { fXDataOffset = offset; }
  void setXAxisOffset(int offset) { fXAxisOffset = offset; }
  void setFrameWidth(int width) { fFrameWidth = width; }
  YAxisScale getYaxisScale() const { return fYScale; }
  std::vector<float> *getXdata() const { return fXdata; }
  std::vector<ROIstruct> *getYdata() const { return fYdata; }
  std::vector<float> *getAIF() const { return fAIF; }

  // The message of a model whose x axis shows the wrong scale; "" when the
  // scale fits (the gamma variate and the line fit any scale).
  static const char *scaleMismatchText(DataModel model, XAxisScale scale);

private:
  WinDomainInterface *fRefDomain = nullptr;
  std::vector<float> *fXdata = nullptr;     // the window's
  std::vector<ROIstruct> *fYdata = nullptr; // the window's
  std::vector<float> *fAIF = nullptr;       // the window's
  std::vector<ROIstruct> *fFitted = nullptr;
  XAxisScale fXScale = xsImageNumber;
  YAxisScale fYScale = ysNone;
  int fXmin = 0, fXmax = 0;
  int fXDataOffset = 0, fXAxisOffset = 0;
  int fFrameWidth = 0;
  DataModel fModel = dmLinear;
};
