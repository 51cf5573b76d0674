#pragma once
// The maps of a diffusion-weighted series acquired at several b values, one
// slice at a time: apparent diffusion coefficient, an estimated image at a
// chosen b value, the trace image at the highest b value, the anisotropy of
// three orthogonal directions, and the fast and slow components of a
// bi-exponential model with their fractions and the fit's chi-square.

#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "utilities/math/MathArrays.h"

#include <string>
#include <vector>

class WinDomainInterface;

// Per-pixel results, one value per direction.
struct DWPixel {
  float adc[3] = {};
  float adcSlow[3] = {};
  float fractionFast[3] = {};
  float fractionSlow[3] = {};
  float chiSquare[3] = {};
};

class DiffusionUnit : public plat::TComponent {
public:
  // Reads the settings and checks the b values against `images`, the first slice.
  DiffusionUnit(plat::TComponent *owner, ImageList *images, int mapCount, WinDomainInterface *domain);
  ~DiffusionUnit() override;

  void setBatchAnalysisOptions();
  // Fits every pixel of the slice and returns its maps (owned by the unit).
  ImageList *MakeDiffusionMaps(ImageList *images, WinDomainInterface *domain);
  // The Levenberg-Marquardt fit of the current pixel; its chi-square.
  float doLSQ();
  void generateOutputMaps(ImageList *images);
  void setImageProps(nImage *image, float *values, float maximum, float minimum);
  void CleanUpTempParameters();

  ImageList *getOutputMaps() const { return outputMaps; }
  int getImageCount() const { return imageCount; }
  int getBValueCount() const { return bValueCount; }
  // The cut index of the last slice (1-based, into the b values).
  int getCutIndex() const { return cutIndex; }
  const DWPixel &getPixelResult(int p) const { return pixelResults[p]; }

private:
  ImageList *outputMaps = nullptr;
  WinDomainInterface *domain;
  int columns = 0, rows = 0, pixelCount = 0;
  int imageCount = 0;
  int mapCount;
  int bValueCount = 0;
  bool temporalSmoothing = false, spatialSmoothing = false;
  int lowPassFactor = 0;
  float mapMaximum = 0, mapMinimum = 0;
  int noiseLevel = 0;
  bool applyNoiseThreshold = false;
  int directions = 1;
  // 1-based work vectors and matrices, allocated once for the series.
  std::vector<float> bValuesV, signalRatiosV, sigmasV, logSignalsV, fitParamsV;
  std::vector<int> fitFlagsV;
  float *bValues, *signalRatios, *sigmas, *logSignals, *fitParams;
  int *fitFlags;
  int fitParamCount = 3;
  utilities::FitMatrices fitMatrices; // 3 x 3
  float lastLambda = 0;
  void (*modelFunction)(float, float *, float *, float *, int) = nullptr;
  std::vector<DWPixel> pixelResults;
  std::vector<float> meanADC, mapValues;
  int mapKind = 0;
  bool batchRun = false;
  int cutIndex = 0;

  void Notify(const std::string &text) const;
  std::vector<nImage *> curveImages; // the images of the pixel curves of one direction
  void FitPixel(int d, int p, int m, bool scaled, const std::vector<PxScl> &scl);
};
