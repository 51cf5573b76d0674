/*
 * Holds the one maker shared by the whole program in a function-local static, so setMaker works
 * even during another file's static initialisation.
 */
#include "plugins/ktransmap/DCEProgress.h"

#include <utility>

namespace {

DCEProgress::Maker &InstalledMaker() {
  static DCEProgress::Maker maker;
  return maker;
}

} // namespace

DCEProgress::Maker DCEProgress::setMaker(Maker maker) {
  Maker previous = std::move(InstalledMaker());
  InstalledMaker() = std::move(maker);
  return previous;
}

std::unique_ptr<DCEProgress> DCEProgress::Create() {
  const Maker &maker = InstalledMaker();
  return maker ? maker() : nullptr;
}
