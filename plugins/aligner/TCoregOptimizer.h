#pragma once
// The search of an inter-series registration: a transform moves the sample
// points for a parameter vector, the interpolator samples the moving volume
// there, the metric compares the samples with the fixed ones, and the
// optimiser drives the three. Nothing is owned; the parameter vector is
// updated in place and ends at the best point found.

#include "matrixkit/TVectorD.h"

class TCoregInterpolator;
class TCoregMetric;
class TCoregTransform;

class TCoregOptimizer {
public:
  TCoregOptimizer(TCoregMetric *metric, TCoregTransform *transform, TCoregInterpolator *interpolator,
                  TVectorD &parameters, double tolerance);
  TCoregOptimizer(const TCoregOptimizer &) = delete;
  TCoregOptimizer &operator=(const TCoregOptimizer &) = delete;
  virtual ~TCoregOptimizer() = default;

  virtual void Update() = 0;

  // The cost callback of the minimiser: moves the points to p, samples and
  // measures; the metric's value, negated while minimiseNegated is set.
  static double Cost(TVectorD &p, void *optimizer);
  void UpdateCost(TVectorD &p);

  double GetFinalCost() const { return finalCost; }
  int GetIterations() const { return iterations; }
  double GetCost() const { return cost; }
  bool GetMinimiseNegated() const { return minimiseNegated; }
  void SetMinimiseNegated(bool on) { minimiseNegated = on; }

protected:
  TCoregMetric *metric;
  TCoregTransform *transform;
  TCoregInterpolator *interpolator;
  TVectorD *parameters;
  double tolerance;
  double finalCost;
  int iterations;
  bool minimiseNegated;
  double cost;
};

// Powell's direction-set method from the start parameters, the initial
// directions being the axes scaled by the step sizes (not owned).
class TPowellOptimizer : public TCoregOptimizer {
public:
  TPowellOptimizer(TCoregMetric *metric, TCoregTransform *transform, TCoregInterpolator *interpolator,
                   TVectorD &parameters, TVectorD *steps, double tolerance);
  // Leaves the transform updated with the final parameters.
  void Update() override;

private:
  TVectorD *steps;
};
