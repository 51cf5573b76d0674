// The Levenberg-Marquardt driver over the toolbox's step.

#include "utilities/math/MrqFit.h"

#include "utilities/math/MathUtilsDetail.h"

// Each call updates the driver's own lambda and chisq through the references, while m.covar and
// m.alpha carry the matrices from step to step.
utilities::MrqResult utilities::MrqFit(const MrqRule &rule, const MrqProblem &p, FitMatrices &m) {
  return MrqIterate(rule, [&](float &lambda, float &chisq) {
    return detail::MarquardtStep(p.x, p.y, p.sig, p.ndata, p.a, p.ia, p.ma, m.covar.get(), m.alpha.get(),
                                 &chisq, p.model, &lambda, nullptr, p.auxCurve, p.auxCount, p.auxScalar);
  });
}
