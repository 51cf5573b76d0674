#pragma once
// The image windows the host's main window holds, in its child order. The
// host's domain count holds its named domains only; result windows are
// further child windows, so the walk goes on while windows answer.

#include "modloader/VLMHostInterface.h"

#include <vector>

inline std::vector<WinDomainInterface *> HostWindows(VLMHostInterface &host) {
  std::vector<WinDomainInterface *> windows;
  for (int i = 0;; ++i) {
    WinDomainInterface *d = host.getDomainIF(i);
    if (!d && i >= host.getNumberOfDomains())
      break;
    if (d)
      windows.push_back(d);
  }
  return windows;
}
