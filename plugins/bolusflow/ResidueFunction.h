#pragma once
// The residue function of one tissue curve of the perfusion window: the AIF's
// convolution matrix is decomposed once, each new curve is deconvolved with
// the Tikhonov filter of the map computation and the perfusion values that
// follow from it are kept for the residue window.

#include "utilities/math/MathArrays.h"

#include <string>
#include <vector>

class AIFAttrib;

class ResidueFunction {
public:
  // The AIF must cover the images from the baseline end to the last image;
  // past its end it reads 0.
  ResidueFunction(const AIFAttrib &aif, int baselineEnd, int lastImage, float dt, float aifArea,
                  bool leakage);
  ResidueFunction(const ResidueFunction &) = delete;
  ResidueFunction &operator=(const ResidueFunction &) = delete;

  // Deconvolves a curve of one value per image; an empty curve does nothing.
  void findResidue(const std::vector<float> &tissue);

  // The drawn residue: (time, value) from the first drawn element.
  std::vector<std::pair<double, double>> Points() const;
  // The chart title of two or three lines.
  std::string Title() const;
  // "&Copy Residue": one line per value shown.
  std::vector<std::string> CopyLines() const;

  int L = 0, extra = 0, N = 0, M = 0;
  float wmax = 0;
  float tissueArea = 0, rmax = 0, residueArea = 0, lambda = 0;
  int maxIndex = 0;   // zero-based, as the deconvolution answers it
  int shownIndex = 0; // the index of the maximum in the text
  int drawStart = 1;
  float rBF = 0, rBV = 0, MTT = 0, K2 = 0;
  bool computed = false;
  std::vector<float> R; // 1-based, M + 1 elements

private:
  void UpdateCurve();

  int bmax, last;
  float dt, aifArea;
  bool leakage;
  std::vector<float> a;              // 1-based
  utilities::WorkMatrix<float> U, V; // N x M and M x M
  utilities::WorkVector<float> w;    // M singular values
};
