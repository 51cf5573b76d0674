#include "modloader/ModloaderReference.h"

ModloaderReference *ModloaderReference::getInstance() {
  // Never destroyed: modules unloaded at exit may still ask for it.
  static ModloaderReference *const instance = new ModloaderReference();
  return instance;
}
