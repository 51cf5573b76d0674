#pragma once
// What the plug-in instance needs of the DCE analysis window that it opens
// on an image window's domain (cookie "DCEWin" holds a pointer to this
// side of it). The window itself comes from a maker that the plug-in's user
// interface installs; without one, the analysis window cannot be opened.

#include "modloader/MakerSlot.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/WinDomainInterface.h"

class DCEPluginInstance;
class ImageList;
class QWidget;

// The maker's owner is the domain's window; images: the series in dynamic order.
class DCEAnalysisWindow
    : public MakerSlot<DCEAnalysisWindow,
                       DCEAnalysisWindow *(QWidget *owner, ImageList *images, WinDomainInterface *domain,
                                           DCEPluginInstance *plugin)> {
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

protected:
  ~DCEAnalysisWindow() = default;
};
VELM_DECLARE_MAKER_SLOT(DCEAnalysisWindow);
