#pragma once
// A stand-in for the multi-channel and vessel plug-ins: built as a shared
// library from the interface header alone, it reaches the session through a
// domain's cookie and calls it through the table of virtual operations.

class WinDomainInterface;
struct ROIstruct;

extern "C" {
int mcProbeActiveViewer(WinDomainInterface *domain);
ROIstruct *mcProbeLesionStats(WinDomainInterface *domain);
// Raises the viewers' dynamic-scan aspect and sets the active viewer, as a plug-in form does.
void mcProbeSelectViewer(WinDomainInterface *domain, int viewer);
}
