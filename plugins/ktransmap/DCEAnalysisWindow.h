#pragma once
// What the plug-in instance needs of the DCE analysis window that it opens
// on an image window's domain (cookie "DCEWin" holds a pointer to this
// side of it). The window itself comes from a maker that the plug-in's user
// interface installs; without one, the analysis window cannot be opened.

#include "parameters/PerfusionAttrib.h"
#include "pixstore/WinDomainInterface.h"

#include <functional>

class DCEPluginInstance;
class ImageList;
class QWidget;

class DCEAnalysisWindow {
public:
  // The window's input function and the time of each dynamic (seconds); both stay the window's.
  virtual AIFAttrib *getAIFAttrib() = 0;
  virtual TFloatPtrList *getXvalues() = 0;
  // Minimised while a map run works; false gives back the normal window state.
  virtual void setMinimised(bool minimised) = 0;
  // The domain of the converted series, made by the plug-in.
  virtual void setArithmDomain(WinDomainInterface *domain) = 0;
  // Whether a signal conversion other than "None" is chosen.
  virtual bool isSignalConversionOn() = 0;
  virtual void updateMeanSICurve(bool redraw) = 0;
  // The input-function pixels chosen in the window; null when there are none.
  virtual TPointList *GetAIFPixels() = 0;
  virtual void UpdateImageParameters(TRect *zoomRect, int displayedImageSize) = 0;
  // Shows the window on its first page ("Main").
  virtual void showOnMainPage() = 0;
  // Closes the window (it then calls DCEWinClose).
  virtual void closeWindow() = 0;

  // owner: the domain's window; images: the series in dynamic order.
  using Maker = std::function<DCEAnalysisWindow *(QWidget *owner, ImageList *images,
                                                  WinDomainInterface *domain, DCEPluginInstance *plugin)>;
  // Installs the maker (empty: none) and returns the previous one.
  static Maker setMaker(Maker maker);
  // A new window from the installed maker; null when there is none.
  static DCEAnalysisWindow *Create(QWidget *owner, ImageList *images, WinDomainInterface *domain,
                                   DCEPluginInstance *plugin);

protected:
  ~DCEAnalysisWindow() = default;
};
