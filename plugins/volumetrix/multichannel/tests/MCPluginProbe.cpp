/*
 * Fetches the session pointer from a window domain's cookie and forwards viewer and lesion calls
 * to it through the interface's virtual operations. The domain must already be linked to a
 * session, because the pointer is used directly.
 */
#include "plugins/volumetrix/multichannel/tests/MCPluginProbe.h"

#include "pixstore/WinDomainInterface.h"
#include "stagechain/TMCDomainInterface.h"

namespace {

TMCDomainInterface *Session(WinDomainInterface *domain) {
  return static_cast<TMCDomainInterface *>(domain->getCookie("MCDomainInterface"));
}

} // namespace

int mcProbeActiveViewer(WinDomainInterface *domain) { return Session(domain)->getActiveDispWin(); }

ROIstruct *mcProbeLesionStats(WinDomainInterface *domain) { return Session(domain)->getLesionStats(); }

void mcProbeSelectViewer(WinDomainInterface *domain, int viewer) {
  TMCDomainInterface *mc = Session(domain);
  mc->setActiveDispWin(viewer, true);
  mc->update4DParameters(false);
}
