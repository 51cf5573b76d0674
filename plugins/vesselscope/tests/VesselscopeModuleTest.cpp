// The module as the workstation runs it, through the module suite of the
// windows over a multi-channel domain with the real Volumetrix and Bolusflow
// modules.

#include "plugins/mcshared/tests/TwinModuleCases.h"

struct VesselscopeModuleCase {
  static constexpr const char *kModulePath = VESSELSCOPE_MODULE_PATH;
  static constexpr const char *kPartnerPath = BOLUSFLOW_MODULE_PATH;
  static constexpr const char *kName = "Vesselscope";
  static constexpr const char *kPackage = "libVesselscopeModule.so";
  static constexpr const char *kExit = "Exit1";
  static constexpr const char *kFormCookie = "VAIForm";
  static constexpr const char *kFrameParentCookie = "VAIVolRendFrameParent";
};

INSTANTIATE_TYPED_TEST_SUITE_P(Vesselscope, TwinModuleTest, VesselscopeModuleCase);
