#pragma once
// The cookie "MCDomainObserver" names the viewer or lesion segmenter that
// works on a domain of a multi-channel viewing. Whoever set it takes it off
// again when it goes, so that it never names a freed object. Only the
// session's linked domains are touched: the session forgets each one as it
// closes, so they are the ones still open.

#include "pixstore/WinDomainInterface.h"
#include "stagechain/TMCDomainInterface.h"

inline constexpr const char *kMCDomainObserverCookie = "MCDomainObserver";

inline void ClearMCDomainObserverCookie(TMCDomainInterface *session, const void *observer) {
  if (!session || !observer)
    return;
  for (WinDomainInterface *d : {session->getMPRDomain(), session->getFuncDomain()})
    if (d && d->getCookie(kMCDomainObserverCookie) == observer)
      d->setCookie(kMCDomainObserverCookie, nullptr);
}
