/*
 * Makes colour tables on demand and keeps them until they are cleared or the instance goes. Each
 * kept table carries the reference that New gave it, and Delete gives that up. The entry order of
 * the directional table and the arithmetic of getDirectionalIndex must match, so change them
 * together.
 */
#include "plugins/volumetrix/fibres/DTILookupTable.h"

#include <vtkLookupTable.h>

#include <cmath>

namespace {
DTILookupTable *instance = nullptr;
}

DTILookupTable *DTILookupTable::getInstance() {
  if (!instance)
    instance = new DTILookupTable;
  return instance;
}

void DTILookupTable::clearInstance() {
  delete instance;
  instance = nullptr;
}

DTILookupTable::~DTILookupTable() {
  clearSingleColorLUTs();
  if (directionalTable)
    directionalTable->Delete();
}

vtkLookupTable *DTILookupTable::getDirectionalTable() {
  if (!directionalTable)
    BuildDirectionalLUT();
  return directionalTable;
}

void DTILookupTable::BuildDirectionalLUT() {
  if (directionalTable)
    directionalTable->Delete();
  directionalTable = vtkLookupTable::New();
  directionalTable->SetNumberOfColors(216);
  directionalTable->Build();
  static const float levels[6] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        directionalTable->SetTableValue(36 * r + 6 * g + b, levels[r], levels[g], levels[b], 1.0);
}

int DTILookupTable::getDirectionalIndex(const float v[3], int orientation) {
  // Rounds a component to one of the levels 0..5, so components must lie within -1..1. With
  // orientation 1, (0.6, 0, -0.8) gives 36 * 3 + 0 + 4 = 112, the entry coloured (0.6, 0, 0.8);
  // (1, 1, 1) gives the last one, 215.
  const auto q = [](float x) { return std::floor(5.0 * std::fabs(static_cast<double>(x)) + 0.5); };
  double a = v[0], b = v[1], c = v[2];
  if (orientation == 0) {
    a = v[2];
    b = v[0];
    c = v[1];
  } else if (orientation == 2) {
    a = v[0];
    b = v[2];
    c = v[1];
  }
  return static_cast<int>(36 * q(static_cast<float>(a)) + 6 * q(static_cast<float>(b)) +
                          q(static_cast<float>(c)));
}

vtkLookupTable *DTILookupTable::BuildSingleColorLUT(int index, float hue) {
  if (index < 0)
    return nullptr;
  // A new table goes to the end whatever the index, so sets must be added in the order 0, 1, 2 for
  // index and position to agree.
  if (index >= static_cast<int>(singleColorTables.size())) {
    singleColorTables.push_back(BuildSingleColorLUT(hue));
    return singleColorTables.back();
  }
  return singleColorTables[static_cast<size_t>(index)];
}

vtkLookupTable *DTILookupTable::BuildSingleColorLUT(float hue) {
  vtkLookupTable *t = vtkLookupTable::New();
  // Hue and saturation have equal ends, so brightness alone varies, from 0.4 at scalar 0 to 1.0 at
  // 50.
  t->SetValueRange(0.4, 1.0);
  t->SetHueRange(hue, hue);
  t->SetSaturationRange(1.0, 1.0);
  t->SetTableRange(0, 50);
  t->Build();
  return t;
}

vtkLookupTable *DTILookupTable::getSingleColorTable(int index) const {
  if (index < 0 || index >= static_cast<int>(singleColorTables.size()))
    return nullptr;
  return singleColorTables[static_cast<size_t>(index)];
}

void DTILookupTable::clearSingleColorLUTs() {
  for (vtkLookupTable *t : singleColorTables)
    t->Delete();
  singleColorTables.clear();
}
