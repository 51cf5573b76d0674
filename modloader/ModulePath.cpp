/*
 * Asks the dynamic loader which loaded file contains a given address.
 */
#include "modloader/ModulePath.h"

#include <dlfcn.h>

std::string ModulePathOf(const void *symbol) {
  Dl_info info{};
  if (dladdr(symbol, &info) && info.dli_fname)
    return info.dli_fname;
  return {};
}
