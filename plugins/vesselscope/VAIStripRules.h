#pragma once
// What the VAI window's series strip does with a series, without widgets:
// making a single-volume series the ADC series of the analysis, and setting
// a dropped series as the functional (perfusion) series. A refusal is a
// message box; nothing else changes then. A series of another patient than
// the analysis holds joins only when the user agrees (pixstore/SeriesPatient.h).
// Main thread only.

class TMCDomainInterface;
class VLMHostInterface;
class WinDomainInterface;

namespace vaistrip {

// "Set as ADC series" on a thumbnail's series; a null window does nothing.
// Parametric maps and dynamic series are refused.
void SetAsADCseries(WinDomainInterface *window, TMCDomainInterface *domain);

// A series dropped on the functional panel: switched to its dynamic scans
// (or converted to 4D), refused with more than two echo times or an
// undetermined orientation, then set as the functional series; Volumetrix
// shows it (its action 5) and the region curve analyser re-extracts its
// mean curves.
void DisplayNonMPRDomain(VLMHostInterface *host, TMCDomainInterface *domain, WinDomainInterface *window);

} // namespace vaistrip
