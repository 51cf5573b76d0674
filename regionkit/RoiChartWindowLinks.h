#pragma once
// How the window domain opens, feeds and closes the region chart windows
// (curves, histogram, value buffer), which live in a library with a user
// interface above it. That library installs the calls when it loads; until
// then they are empty and the domain falls back to its image window.

#include "parameters/RoiType.h"
#include "pixstore/BaseWinInterface.h"

#include <functional>
#include <string>

class ImageList;
class QWidget;
class TRoiIntensityForm;

enum RoiChartWindowKind : int { rcCurves = 0, rcHistogram = 1, rcValueBuffer = 2 };

// What a chart window needs of the image window that owns it. The requests
// are the image window's answers to the windows' messages.
struct RoiChartHost {
  WinDomainInterface *domain = nullptr;
  QWidget *owner = nullptr;
  ImageList **curveImages = nullptr; // the series the curves follow
  ImageList *allImages = nullptr;
  ImageList *images = nullptr; // the series of the value buffer
  RoiUpdateScope *scope = nullptr;
  std::string seriesDescription;
  std::function<void()> scopeChanged;
  std::function<void(RoiChartWindowKind)> closed;
  std::function<void(int row)> showFromBuffer, deleteFromBuffer, updateInBuffer;
  std::function<void()> saveBuffer;
};

struct RoiChartWindowLinks {
  // Opens the window, or raises the one already open.
  std::function<void(const RoiChartHost &host, RoiChartWindowKind kind)> open;
  std::function<void(WinDomainInterface *domain, RoiChartWindowKind kind)> close;
  std::function<void(WinDomainInterface *domain, RoiChartWindowKind kind)> hide;
  std::function<bool(WinDomainInterface *domain, RoiChartWindowKind kind)> isOpen;
  std::function<TRoiIntensityForm *(WinDomainInterface *domain)> curvesWindow;
  std::function<void(WinDomainInterface *domain, RoiValueList *values)> updateHistogram;
};

// Installs `links` and returns the previous ones.
RoiChartWindowLinks setRoiChartWindowLinks(RoiChartWindowLinks links);
const RoiChartWindowLinks &roiChartWindowLinks();
