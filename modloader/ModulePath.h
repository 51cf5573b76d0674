#pragma once
// The file of the loaded library (or program) that holds a symbol: how a
// module finds its own package file, whatever folder the host loaded it from.

#include <string>

// Empty when the address belongs to no loaded file.
std::string ModulePathOf(const void *symbol);

template <class R, class... A> std::string ModulePathOf(R (*function)(A...)) {
  return ModulePathOf(reinterpret_cast<const void *>(function));
}
