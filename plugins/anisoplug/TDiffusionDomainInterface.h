#include "stagechain/ui/TDiffusionDomainInterface.h"
