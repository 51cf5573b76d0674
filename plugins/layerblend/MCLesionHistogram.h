#pragma once
// The lesion histogram's bars (the body is shared with Vesselscope's panel).

#include "plugins/layerblend/MCVolRendPanel.h"
#include "plugins/mcshared/TwinLesionHistogram.h"
