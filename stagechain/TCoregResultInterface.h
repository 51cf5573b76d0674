#pragma once
// The result of the co-registration plug-in's last silent registration
// (Aligner's action 14), as the batch and the other modules read it back: the
// plug-in's instance implements it and is reached by dynamic_cast of the
// host's getPlugin("Aligner"). The slot order is part of the contract.

#include "utilities/geometry/TGeomTransformation.h"

#include <string>

class TCoregResultInterface {
public:
  virtual TGeomTransformation GetCoregResult() = 0;
  virtual std::string GetErrorMessage() = 0;
  virtual double GetCoregCost() = 0;

protected:
  ~TCoregResultInterface() = default;
};
