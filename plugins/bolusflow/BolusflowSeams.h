#pragma once
// What the headless perfusion engine needs of its own user interface,
// installed by the plug-in module: the perfusion window. Without it (tests,
// batch tools) action 0 opens no window. The progress window, the hourglass
// and the pending events are the program's (utilities/RunFeedback.h).

#include "modloader/MakerSlot.h"

#include <cstdint>
#include <functional>

class AIFAttrib;
class ImageList;
class PerfusionPluginInstance;
class TPointList;
class WinDomainInterface;

// The perfusion window of one series as the plug-in instance drives it; the
// domain cookie "AIFWin" points to one. Its maker opens the window on a
// series and answers it (null: none opened).
class AIFWindowInterface
    : public MakerSlot<AIFWindowInterface,
                       AIFWindowInterface *(WinDomainInterface *, ImageList *, PerfusionPluginInstance *)> {
public:
  virtual ~AIFWindowInterface() = default;
  // The AIF the user chose; null when there is none.
  virtual AIFAttrib *getAIFAttrib() = 0;
  virtual TPointList *GetAIFPixels() = 0;
  // Whether the window shows its series converted to concentration.
  virtual bool wantsSignalConversion() = 0;
  virtual void setArithmDomain(WinDomainInterface *domain) = 0;
  virtual void updateMeanSICurve(bool redraw) = 0;
  virtual void minimise() = 0;
  virtual void restore() = 0;
};
VELM_DECLARE_MAKER_SLOT(AIFWindowInterface);

class BolusflowSeams {
public:
  // The seed source of the k-means restarts: the clock unless replaced.
  static std::function<uint32_t()> &seedSource();
  static uint32_t NextSeed();
};
