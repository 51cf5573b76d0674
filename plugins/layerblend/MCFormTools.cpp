/*
 * Instantiates the shared tools body once, matching the header's extern declaration.
 */
#include "plugins/layerblend/MCFormTools.h"

template class TwinFormTools<LayerblendToolTraits>;
