#pragma once
// What the region curve window needs of the curve-fitting plug-in's
// data-modelling domain. The plug-in publishes its domain as the window
// domain's cookie "DataModDomainInterface" and notifies the observer found in
// the cookie "DataModDomainObserver": aspect 0 ended, 1 data wanted, 2 fit
// ready, 3 range changed in the frame, 4 own range values changed, 5 a fresh
// region curve wanted.

#include "regionkit/ROIstruct.h"
#include "regionkit/RoiCurves.h"

#include <cstdint>
#include <vector>

class Observable;

enum DataModel : int32_t {
  dmKinetic = 0,
  dmT1InversionRecovery = 1,
  dmT1MultiFlip = 2,
  dmT2 = 3,
  dmGammaVariate = 4,
  dmLinear = 5,
  dmDWI = 6
};

class TDataModDomainInterface {
public:
  virtual ~TDataModDomainInterface() = default;

  virtual void doDataMod() = 0;
  virtual void end() = 0;
  // The lists stay the caller's; the domain reads them in place. Null withdraws.
  virtual void setModelData(std::vector<float> *x, std::vector<ROIstruct> *y) = 0;
  virtual void setXaxisScale(XAxisScale scale) = 0;
  virtual void setYaxisScale(YAxisScale scale) = 0;
  virtual void setXdataRange(int first, int last) = 0;
  virtual void setDataModel(DataModel model) = 0;
  virtual void setAIF(std::vector<float> *aif) = 0;
  virtual void updateXDataRangeVals() = 0;
  virtual DataModel getDataModel() = 0;
  virtual XAxisScale getXaxisScale() = 0;
  virtual int getXmin() = 0;
  virtual int getXmax() = 0;
  virtual int getXDataOffset() = 0;
  virtual int getXAxisOffset() = 0;
  // Owned by the domain.
  virtual std::vector<ROIstruct> *getFittedCurve() = 0;
  virtual int getFrameWidth() = 0;
  // Where observers attach; the window detaches from it when it goes first.
  virtual Observable *getObservable() = 0;
};
