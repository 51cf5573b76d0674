#pragma once
// What other modules see of the BOLD overlay state: the thresholds and, per
// overlay of the structural window, its visibility and colour. The slot order
// of the queries is binding across modules. Observers are told of changes as
// aspects: 0 closing, 1 show, 2 hide, 3 t threshold, 4 threshold-all flag,
// 5 current overlay's visibility, 6 current overlay's colour.

#include "utilities/NApplicationGlobals.h"

class TBOLDDomainInterface : public Domain {
public:
  virtual double GetPValue() = 0;
  virtual double GetTValue() = 0;
  virtual bool GetThresholdAll() = 0;
  virtual bool GetCurrentOverlayVisibility() = 0;
  // -1 for none.
  virtual int GetCurrentOverlay() = 0;
  // Writes red, green, blue (0..1); a negative red keeps the overlay's palette.
  virtual void GetCurrentOverlayColor(double *rgb) = 0;
  // False for an index without an entry.
  virtual bool GetOverlayVisibility(int index) = 0;
  // Writes nothing for an index without an entry.
  virtual void GetOverlayColor(int index, double *rgb) = 0;
};
