#pragma once
// Fitbench's own run-time defaults, never stored: the model a new
// data-modelling domain starts with (the last one fitted) and whether fits
// use the simplex engine.

#include "regionkit/TDataModDomainInterface.h"

class TDataModAttrib {
public:
  bool fUseSimplex = false;
  DataModel fDefaultModel = dmLinear;

  static TDataModAttrib *GetInstance();
};
