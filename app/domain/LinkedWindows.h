#pragma once
// The process-wide set of linked image windows: when one linked domain's
// palette, scroll position, display size, zoom and pan, smoothing or window
// level changes, the others follow as far as the general settings' link
// switches allow. Main thread only.

#include "utilities/Observable.h"

#include <cstddef>
#include <vector>

class WinDomainInterface;

class LinkedWindows final : public Observer {
public:
  static LinkedWindows *getInstance();
  // Unlinks every window and deletes the singleton.
  static void clearInstance();

  // A domain already linked is ignored; the newcomer takes the first linked
  // domain's state.
  void linkWindow(WinDomainInterface *domain);
  void unlinkWindow(int index);
  void unlinkAllWindows();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  int count() const { return static_cast<int>(domains.size()); }
  WinDomainInterface *domainAt(int index) const { return domains[static_cast<std::size_t>(index)]; }

private:
  LinkedWindows() { defineMyAspects(); }
  ~LinkedWindows() = default;
  void handleAspects(int index, unsigned long long aspects);
  void updateWinDomainIntf(int from, int to, unsigned long long aspects);
  void defineMyAspects();

  unsigned long long aspectMask = 0;
  std::vector<WinDomainInterface *> domains;
  std::vector<Observable *> observables;
  bool busy = false;

  static LinkedWindows *instance;
};
