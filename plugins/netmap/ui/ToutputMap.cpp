/*
 * Keeps one top-level window behind a file-local pointer, created on the first request and cleared
 * by the destructor so that a later request builds a new one.
 */
#include "plugins/netmap/ui/ToutputMap.h"

namespace {
ToutputMap *gOutputMap = nullptr;
}

ToutputMap *ToutputMap::instance() {
  if (!gOutputMap)
    gOutputMap = new ToutputMap();
  return gOutputMap;
}

ToutputMap::ToutputMap() : QWidget(nullptr, Qt::Window) {
  setWindowTitle("Output Map");
  resize(457, 403);
}

ToutputMap::~ToutputMap() {
  if (gOutputMap == this)
    gOutputMap = nullptr;
}

void ToutputMap::setOutputMap(ImageList *list) { images = list; }
