/*
 * Computes the cost of a trial parameter vector and searches for the vector that lowers it. The
 * minimiser only knows a plain function and a void pointer, so the static callback casts that
 * pointer back to the optimiser and evaluates the trial through it.
 */
#include "plugins/aligner/TCoregOptimizer.h"

#include "matrixkit/TMatrixD.h"
#include "plugins/aligner/TCoregInterpolator.h"
#include "plugins/aligner/TCoregMetric.h"
#include "plugins/aligner/TCoregTransformation.h"
#include "utilities/math/MathUtils.h"

#include <cfloat>

TCoregOptimizer::TCoregOptimizer(TCoregMetric *m, TCoregTransform *t, TCoregInterpolator *i, TVectorD &p,
                                 double tol)
    : metric(m), transform(t), interpolator(i), parameters(&p), tolerance(tol), finalCost(0.0), iterations(0),
      minimiseNegated(true), cost(0.0) {}

double TCoregOptimizer::Cost(TVectorD &p, void *optimizer) {
  TCoregOptimizer *self = static_cast<TCoregOptimizer *>(optimizer);
  self->UpdateCost(p);
  return self->cost;
}

void TCoregOptimizer::UpdateCost(TVectorD &p) {
  // The order is fixed: the interpolator samples at the points the transform has just moved, and
  // the metric reads those samples.
  transform->Update(&p);
  interpolator->Update();
  metric->Update();
  cost = minimiseNegated ? -metric->GetValue() : metric->GetValue();
}

TPowellOptimizer::TPowellOptimizer(TCoregMetric *m, TCoregTransform *t, TCoregInterpolator *i, TVectorD &p,
                                   TVectorD *s, double tol)
    : TCoregOptimizer(m, t, i, p, tol), steps(s) {}

void TPowellOptimizer::Update() {
  const int k = steps->GetNrows();
  TMatrixD directions(k, k, DBL_EPSILON, false);
  for (int i = 0; i < k; ++i)
    directions(i, i) = (*steps)[i];
  MathUtils::Powell(*parameters, directions, tolerance, iterations, finalCost, &TCoregOptimizer::Cost, this);
  // The last trial of the search need not be its best point, so the transform is set once more
  // from the final parameters.
  transform->Update(parameters);
}
