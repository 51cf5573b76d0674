#pragma once
// The tools of the VAI window: the multi-channel window's tools body, going
// by the window's own flags. Lesion segmentation starts without a VOI, and
// tracing over the functional viewer keeps the structural VOI.

#include "plugins/mcshared/TwinFormTools.h"

struct VesselscopeToolTraits {
  static constexpr bool kFlagsFromDomain = false;
  static constexpr bool kSegmentationNeedsVoi = false;
  static constexpr bool kButtonsSetTracing = true;
};

using VAIFormTools = TwinFormTools<VesselscopeToolTraits>;
extern template class TwinFormTools<VesselscopeToolTraits>;
