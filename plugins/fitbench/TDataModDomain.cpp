// The data-modelling domain: binding to the curve window and one fit request.

#include "plugins/fitbench/TDataModDomain.h"

#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "plugins/fitbench/TCurveFitUnit.h"
#include "plugins/fitbench/TDataModAttrib.h"
#include "utilities/MessageSink.h"

#include <memory>

namespace {

// Not owned; null means that no report is made.
DataModReportSink *gReportSink = nullptr;

void Publish(WinDomainInterface *window, TDataModDomain *domain) {
  // The window casts the cookie back to the interface, so it must hold that
  // base's address.
  if (window)
    window->setCookie("DataModDomainInterface", static_cast<TDataModDomainInterface *>(domain));
}

} // namespace

// Hands back the previous sink so that a caller can restore it later.
DataModReportSink *setDataModReportSink(DataModReportSink *sink) {
  DataModReportSink *previous = gReportSink;
  gReportSink = sink;
  return previous;
}

// The model is copied from the shared default here, so later changes of that default do not reach
// this domain.
TDataModDomain::TDataModDomain(WinDomainInterface *refDomain)
    : fRefDomain(refDomain), fModel(TDataModAttrib::GetInstance()->fDefaultModel) {
  Publish(refDomain, this);
}

void TDataModDomain::SetRefWinDomainIF(WinDomainInterface *refDomain) {
  fRefDomain = refDomain;
  Publish(refDomain, this);
}

void TDataModDomain::end() { notify(makeAspectSet(0)); }

// Keeps only the pointers, so both lists must outlive their use here.
void TDataModDomain::setModelData(std::vector<float> *x, std::vector<ROIstruct> *y) {
  fXdata = x;
  fYdata = y;
}

// Stores without notifying; the caller sends the two range updates itself, as the kinetic set-up
// does.
void TDataModDomain::setXdataRange(int first, int last) {
  fXmin = first;
  fXmax = last;
}

void TDataModDomain::updateXDataRangeVals() { notify(makeAspectSet(4)); }

void TDataModDomain::updateXDataRangeLines() { notify(makeAspectSet(3)); }

void TDataModDomain::updateROICurve() { notify(makeAspectSet(5)); }

// Returns an empty string, never null, when the scale fits or the model has no requirement, so
// callers can test the first character.
const char *TDataModDomain::scaleMismatchText(DataModel model, XAxisScale scale) {
  struct Need {
    XAxisScale scale;
    const char *text;
  };
  // The model value is the index, so the entries must keep the order of the enum from dmKinetic to
  // dmT2.
  static const Need kNeeds[] = {
      {xsTime,
       "X-axis scale must be set to 'Image Time' to perform kinetic curve fit.\nPlease set to correct "
       "scale in 'Axis Options'"},
      {xsInversionTime,
       "X-axis scale must be set to 'Inversion Time' to perform T1 relaxation fit.\nPlease set "
       "to correct scale in 'Axis Options'"},
      {xsFlipAngle, "X-axis scale must be set to 'flip angle' to perform T1 relaxation fit from multi-flip "
                    "series.\nPlease set to correct scale in 'Axis Options'"},
      {xsEchoTime,
       "X-axis scale must be set to 'Echo Time' to perform T2 relaxation fit.\nPlease set to correct "
       "scale in 'Axis Options'"},
  };
  static const Need kDWI = {xsBValue,
                            "X-axis scale must be set to 'b-value' to perform DWI curve fit.\nPlease "
                            "set to correct scale in 'Axis Options'"};
  const Need *need = nullptr;
  if (model >= dmKinetic && model <= dmT2)
    need = &kNeeds[model];
  else if (model == dmDWI)
    need = &kDWI;
  return need && need->scale != scale ? need->text : "";
}

// Aspect 1 goes out even when there is no data; aspect 2 follows only after a successful fit.
void TDataModDomain::doDataMod() {
  notify(makeAspectSet(1));
  if (!fXdata || !fYdata)
    return;
  std::unique_ptr<TCurveFitUnit> unit;
  try {
    // Checked before the unit is built, because its constructor already does the whole kinetic
    // analysis.
    if (const char *text = scaleMismatchText(fModel, fXScale); *text)
      throw plat::Exception(text);
    unit = std::make_unique<TCurveFitUnit>(this);
    if (!unit->fitCurve())
      throw plat::Exception("Unable to fit curve");
    // Points into the unit, so it is valid only until this method ends.
    fFitted = unit->getFittedCurve();
  } catch (const std::exception &e) {
    fFitted = nullptr;
    showGeneralMessage(itInformation, dtOK, "", e.what());
    return;
  }
  // The report and the observers of aspect 2 may raise to the caller; the
  // curve is forgotten before its unit goes either way.
  struct Forget {
    // A reference to the member itself. The guard is declared after unit and so destroyed before
    // it, which clears fFitted while the curve still exists.
    std::vector<ROIstruct> *&curve;
    ~Forget() { curve = nullptr; }
  } forget{fFitted};
  if (gReportSink)
    gReportSink->fitReport(*this, *unit);
  // Observers can read the curve only during this call and must copy what they want to keep.
  notify(makeAspectSet(2));
}
