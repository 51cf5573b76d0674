#pragma once
// The tools of the multi-channel window: the shared tools body over
// Layerblend's traits.

#include "plugins/mcshared/TwinFormTools.h"

struct LayerblendToolTraits {
  static constexpr bool kFlagsFromDomain = true;
  static constexpr bool kSegmentationNeedsVoi = true;
  static constexpr bool kButtonsSetTracing = false;
};

using MCFormTools = TwinFormTools<LayerblendToolTraits>;
extern template class TwinFormTools<LayerblendToolTraits>;
