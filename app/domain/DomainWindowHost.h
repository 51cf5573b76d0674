#pragma once
// What a window domain asks of the main window: a window for a domain that
// has none, and the reformat viewer. The main window installs itself;
// without it a windowless domain stays windowless and there is no viewer.

class TMPRForm;
class WinDomain;

class DomainWindowHost {
public:
  virtual ~DomainWindowHost() = default;
  // Gives a windowless domain an image window (nothing when it has one).
  virtual void CreateImageWin(WinDomain *domain) = 0;
  // Shows the reformat viewer (for `domain` when none is open yet).
  virtual void launchMPR(WinDomain *domain) = 0;
  // The open reformat viewer when it shows `domain`, else null.
  virtual TMPRForm *getMPRWin(WinDomain *domain) = 0;
};

// The installed host, or null.
DomainWindowHost *domainWindowHost();
// Installs `host` (null removes it) and returns the previous one; the caller keeps ownership.
DomainWindowHost *setDomainWindowHost(DomainWindowHost *host);
