/*
 * Compiles the shared tools body here once, matching the header's extern template.
 */
#include "plugins/vesselscope/VAIFormTools.h"

template class TwinFormTools<VesselscopeToolTraits>;
