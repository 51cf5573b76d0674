/*
 * Screens a series before the analysis takes it as ADC or functional data. Each failed check
 * leaves through Refuse, and the checks on the series itself come before the domain's setter. A
 * functional series is then shown by the Volumetrix plug-in, and the analyser's mean curves are
 * extracted last.
 */
#include "plugins/vesselscope/VAIStripRules.h"

#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/SeriesPatient.h"
#include "pixstore/WinDomainInterface.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"

namespace vaistrip {

namespace {

void Refuse(const char *text) { showGeneralMessage(itInformation, dtOK, text, ""); }

} // namespace

void SetAsADCseries(WinDomainInterface *window, TMCDomainInterface *domain) {
  if (!window)
    return;
  // The order decides the text: a derived window that is also dynamic gets the derived message.
  if (window->isDerivedWin())
    return Refuse("Derived images cannot be set as ADC series");
  if (window->isMultiDim())
    return Refuse("dynamic image series cannot be set as ADC series");
  if (domain && AcceptPatientOf(window, {domain->getMPRDomain(), domain->getFuncDomain()}))
    domain->setADCDomain(window);
}

void DisplayNonMPRDomain(VLMHostInterface *host, TMCDomainInterface *domain, WinDomainInterface *w) {
  if (!w || !domain)
    return;
  // Compared before the patient check, so the user is not asked to agree to a series that would be
  // refused anyway.
  if (w == domain->getMPRDomain())
    return Refuse("Sorry, cannot use same data for structural and functional series");
  if (!AcceptPatientOf(w, {domain->getMPRDomain(), domain->getADCDomain()}))
    return;
  if (w->isMultiDim()) {
    w->scrollComboChange(0u);
    w->scrollAndUpdate(0, true);
    w->scrollComboChange(1u);
  } else {
    // The outcome of the conversion is read back through isMultiDim just below.
    w->set4D(true, false);
    if (!w->isMultiDim())
      return Refuse("Unable to create 4D dynamic series.");
  }
  if (w->getTeCount() > 2)
    return Refuse("Sorry, the perfusion series can only contain one or two echo times ");
  if (w->getImageGeometryImOrient() == 3)
    return Refuse("Sorry, unable to determine image orientation for selected perfusion series.");
  domain->setFuncDomain(w);
  VLMPluginInstanceInterface *volumetrix = host ? host->getPlugin("Volumetrix") : nullptr;
  if (!volumetrix)
    return Refuse("3D module not found. Operation aborted");
  volumetrix->performAction(5);
  ROIAnalyzer::getInstance()->extractMeanCurves();
}

} // namespace vaistrip
