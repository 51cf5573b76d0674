#pragma once
// The observable state of the BOLD overlays shown on a structural window and
// in the 3D view, and the three operations on the statistical map windows:
// saving them to the database, exporting an overlay as a derived series and
// copying the co-registration of their source series onto them.

#include "stagechain/TBOLDDomainInterface.h"

#include <array>
#include <string>
#include <vector>

class WinDomainInterface;

class TBOLDDomain : public TBOLDDomainInterface {
public:
  using WindowList = std::vector<WinDomainInterface *>;

  TBOLDDomain() = default;
  // Tells the observers it is closing (aspect 0) before anything goes.
  ~TBOLDDomain() override;
  TBOLDDomain(const TBOLDDomain &) = delete;
  TBOLDDomain &operator=(const TBOLDDomain &) = delete;

  double GetPValue() override { return fPValue; }
  double GetTValue() override { return fTValue; }
  bool GetThresholdAll() override { return fThresholdAll; }
  bool GetCurrentOverlayVisibility() override;
  int GetCurrentOverlay() override { return fCurrentOverlay; }
  void GetCurrentOverlayColor(double *rgb) override;
  bool GetOverlayVisibility(int index) override;
  void GetOverlayColor(int index, double *rgb) override;

  void Init() {}
  void SetPValue(double p) { fPValue = p; }
  void SetTValue(double t);
  void SetThresholdAll(bool all);
  void SetShowOverlay(bool show);
  void SetCurrentOverlay(int index) { fCurrentOverlay = index; }
  // Both grow their list up to `index` (new visibilities true, new colours
  // red) and make `index` current. A negative index is ignored.
  void SetOverlayVisibility(int index, bool visible);
  void SetOverlayColor(int index, double r, double g, double b);
  void SetCurrentOverlayVisibility(bool visible) { SetOverlayVisibility(fCurrentOverlay, visible); }
  void SetCurrentOverlayColor(double r, double g, double b) { SetOverlayColor(fCurrentOverlay, r, g, b); }
  // Drops every overlay's visibility and colour and the current overlay, as
  // the page fills its list anew. No notification.
  void ClearOverlays();
  void SetRefWinDomainIF(WinDomainInterface *domain) { fRefDomain = domain; }
  WinDomainInterface *GetRefDomain() const { return fRefDomain; }

  // Stores every map window of the list (empty entries skipped) through the
  // database module's action 1, each made the host's current domain first.
  void SaveMaps(const WindowList *mapWindows);
  // Exports overlay `overlayIndex` of the reference window as a new series
  // through the database module's action 4.
  void ExportOverlay(int overlayIndex, const std::string &seriesDescription);
  // Copies reference window, reference series, matrix and geometry of each
  // map's source series onto the map.
  void UpdateMapsCoregistration(const WindowList *mapWindows);

private:
  WinDomainInterface *fRefDomain = nullptr;
  double fPValue = 0.0;
  double fTValue = 0.0;
  bool fThresholdAll = false;
  int fCurrentOverlay = -1;
  std::vector<bool> fOverlayVisibility;
  std::vector<std::array<double, 3>> fOverlayColors;
};
