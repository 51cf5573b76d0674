#pragma once
// Message numbers the region tools exchange with their owners (WM_APP plus
// an offset), and the receiving side every owner implements. Messages travel
// synchronously: the sender builds the record, dispatches it and drops it.

#include "pixstore/BaseWinInterface.h"

#include <cstdint>

enum RoiMessage : uint32_t {
  CM_ROIUPDATE = 0x8226,         // a shape control moved, was sized or hovered
  CM_ROIWINUPDATE = 0x8294,      // the statistics window edited size or position
  CM_ROIWINCLOSE = 0x829E,       // the statistics window closed
  CM_ROITOBUFFER = 0x82A8,       // save the region to the region buffer
  CM_ROICHANGED = 0x830C,        // the region changed (WParam 1: the editor goes)
  CM_ROIUPDATESCOPE = 0x8320,    // the update scope changed
  CM_SIZEABLESHAPEDRAG = 0x858C, // a sizeable shape's drag step (Result 0) or end (1)
  CM_TOGGLEHIDEROI = 0x8618,     // hide the current region (0) or those of the scope (1)
  CM_SAVEROI = 0x8654            // save the region position
};

class RoiMessageTarget {
public:
  virtual void Dispatch(TMessage &message) = 0;

protected:
  ~RoiMessageTarget() = default;
};

// Builds, sends and drops one record; parameters not given are zero.
inline void SendRoiMessage(RoiMessageTarget *target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0,
                           intptr_t result = 0) {
  if (!target)
    return;
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  m.Result = result;
  target->Dispatch(m);
}
