/*
 * Holds the display state of the overlays and passes map windows to the database module. Setters
 * store their value first and then notify with an aspect number, so an observer that reads back
 * through the getters during the call sees the new state. The save and export operations reach the
 * module through the host and end early when it can't be found.
 */
#include "plugins/actmap/TBOLDDomain.h"

#include "io/TExportUtils.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/WinDomainInterface.h"
#include "utilities/MessageSink.h"

namespace {

constexpr const char *kNoDatabase = "DICOM Database not available!";

// The database module, or null after telling the user it is missing.
VLMPluginInstanceInterface *Database(VLMHostInterface *host) {
  // A null host ends in the same message as a missing module, so a non-null result also tells the
  // callers that host can be dereferenced.
  VLMPluginInstanceInterface *db = host ? host->getPlugin("Studybase") : nullptr;
  if (!db)
    showGeneralMessage(itError, dtOK, "Error", kNoDatabase);
  return db;
}

} // namespace

TBOLDDomain::~TBOLDDomain() { notify(makeAspectSet(0)); }

bool TBOLDDomain::GetCurrentOverlayVisibility() { return GetOverlayVisibility(fCurrentOverlay); }

void TBOLDDomain::GetCurrentOverlayColor(double *rgb) { GetOverlayColor(fCurrentOverlay, rgb); }

// An index outside the list reads as hidden; this covers the current overlay of -1 after
// ClearOverlays.
bool TBOLDDomain::GetOverlayVisibility(int index) {
  if (index < 0 || index >= static_cast<int>(fOverlayVisibility.size()))
    return false;
  return fOverlayVisibility[index];
}

void TBOLDDomain::GetOverlayColor(int index, double *rgb) {
  // On an early return rgb keeps what the caller put there, so initialise it before the call.
  if (!rgb || index < 0 || index >= static_cast<int>(fOverlayColors.size()))
    return;
  for (int k = 0; k < 3; ++k)
    rgb[k] = fOverlayColors[index][k];
}

void TBOLDDomain::SetTValue(double t) {
  fTValue = t;
  notify(makeAspectSet(3));
}

void TBOLDDomain::SetThresholdAll(bool all) {
  fThresholdAll = all;
  notify(makeAspectSet(4));
}

// Nothing is stored here: the aspect alone carries the state, 1 for show and 2 for hide.
void TBOLDDomain::SetShowOverlay(bool show) { notify(makeAspectSet(show ? 1 : 2)); }

void TBOLDDomain::SetOverlayVisibility(int index, bool visible) {
  if (index < 0)
    return;
  // With an empty list and index 2, the list grows to three entries: 0 and 1 become true and 2
  // takes the passed value. The colour list grows separately, so the two sizes can differ.
  if (static_cast<int>(fOverlayVisibility.size()) <= index)
    fOverlayVisibility.resize(index + 1, true);
  fCurrentOverlay = index;
  fOverlayVisibility[index] = visible;
  notify(makeAspectSet(5));
}

void TBOLDDomain::SetOverlayColor(int index, double r, double g, double b) {
  if (index < 0)
    return;
  if (static_cast<int>(fOverlayColors.size()) <= index)
    fOverlayColors.resize(index + 1, {1.0, 0.0, 0.0});
  fCurrentOverlay = index;
  fOverlayColors[index] = {r, g, b};
  notify(makeAspectSet(6));
}

void TBOLDDomain::ClearOverlays() {
  fOverlayVisibility.clear();
  fOverlayColors.clear();
  fCurrentOverlay = -1;
}

void TBOLDDomain::SaveMaps(const WindowList *mapWindows) {
  if (!mapWindows)
    return;
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  VLMPluginInstanceInterface *db = Database(host);
  if (!db)
    return;
  for (WinDomainInterface *map : *mapWindows) {
    if (!map)
      continue;
    // performAction receives only a number, so the map has to be made current before each call.
    host->setCurrentDomainIF(map);
    db->performAction(1);
  }
}

void TBOLDDomain::ExportOverlay(int overlayIndex, const std::string &seriesDescription) {
  if (!fRefDomain)
    return;
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  VLMPluginInstanceInterface *db = Database(host);
  if (!db)
    return;
  TExportUtils exporter(fRefDomain);
  exporter.SetOutputType(GeneralSettings::GetInstance()->mapOvlToGreyscale ? TExportUtils::otBurnedIn
                                                                           : TExportUtils::otMarksOnly);
  exporter.ExportOverlay(overlayIndex, seriesDescription, false);
  host->setCookie("DicomImageList", exporter.GetOutput());
  host->setCookie("RefDomain", fRefDomain);
  // The database module uses the list only during the call: clear the cookies
  // also when it fails, before the exporter frees the images.
  try {
    db->performAction(4);
  } catch (...) {
    host->setCookie("DicomImageList", nullptr);
    host->setCookie("RefDomain", nullptr);
    // Rethrows the same exception, so the caller still learns of the failure after the cookies are
    // cleared.
    throw;
  }
  host->setCookie("DicomImageList", nullptr);
  host->setCookie("RefDomain", nullptr);
}

void TBOLDDomain::UpdateMapsCoregistration(const WindowList *mapWindows) {
  if (!mapWindows)
    return;
  for (WinDomainInterface *map : *mapWindows) {
    if (!map)
      continue;
    WinDomainInterface *parent = map->getParentDomainIF();
    // A map without a parent keeps its present registration and geometry.
    if (!parent)
      continue;
    map->setRefWinDomainIF(parent->getRefWinDomainIF());
    map->setRefSeriesInsUID(parent->getRefSeriesInsUID());
    map->setCoregTrfMatrix(parent->getCoregTrfMatrix());
    map->copyImageGeometry(parent);
  }
}
