#pragma once
// The diffusion tensor of every pixel of one slice of a tensor series and up
// to seven maps of it: the colour-coded principal direction, the fractional
// anisotropy, the trace-weighted image, the mean diffusivity and the three
// eigenvalues. Every fitted voxel's principal direction, anisotropy and map
// values go to fibre tracking as they are found.

#include "platform/rtl/Classes.h"
#include "utilities/math/MathArrays.h"

#include <cstdint>
#include <functional>

class DTIAttrib;
class DTIGradientsHandler;
class ImageList;
class nImage;

// What fibre tracking receives from the tensor fit, voxel by voxel.
class FiberTrackerInput {
public:
  virtual ~FiberTrackerInput() = default;
  // e1: the principal eigenvector (x, y, z) in image coordinates.
  virtual void FillTensor(int x, int y, int slice, const float *e1, float fa) = 0;
  // The voxel's map values, in map order.
  virtual void FillAttribute(int x, int y, int slice, float value) = 0;
};

// The unrounded result of one fitted pixel.
struct DTIPixelFit {
  int x, y, slice;
  float D[6];      // Dxx, Dyy, Dzz, Dxy, Dxz, Dyz in mm²/s
  float lambda[3]; // descending, after the negative-eigenvalue rule
  float V[3][3];   // column c: the eigenvector of lambda[c]
  float FA, MD, TW;
};

class DTIUnit : public plat::TComponent {
public:
  // `reverseFlags`: sagittal, axial, coronal slice order runs backwards.
  DTIUnit(plat::TComponent *owner, ImageList *images, int sliceCount, int orientation,
          const bool *reverseFlags, bool keepOutputMaps);
  ~DTIUnit() override;

  void CalculateMatrices();
  ImageList *SortAndAverage();
  nImage *AverageImages(ImageList *list);
  ImageList *InterpolateImages(int size);
  ImageList *CalculateDiffusionTensor(int mapsPerSlice, int slice);
  float GetPixelScalingFactor(int mapIndex) const;
  void CalculateTensorElements(float **D, float **S);
  void ClearArrays();

  // Where FillTensor and FillAttribute go; none when null.
  void setFiberTracker(FiberTrackerInput *tracker) { fiberTracker = tracker; }
  // The settings a run has copied for itself; null reads the shared ones.
  void setSettings(const DTIAttrib *settings) { runSettings = settings; }
  // The gradient table a run has copied for itself; null reads the shared one.
  void setGradients(const DTIGradientsHandler *table) { runGradients = table; }
  // Called for every fitted pixel.
  std::function<void(const DTIPixelFit &)> pixelHook;

  ImageList *getSortedImages() const { return sortedImages; }
  ImageList *getOutputMaps() const { return outputMaps; }
  float getInterpolationSize() const { return interpolationSize; }
  int getSliceNumber() const { return sliceNumber; }

private:
  ImageList *inputImages;
  ImageList *sortedImages;
  ImageList *averagedImages = nullptr;
  ImageList *interpolatedImages = nullptr;
  ImageList *outputMaps = nullptr;
  int mapsPerSlice = 0;
  // The b-matrix inverse (six directions) or its decomposition (more).
  utilities::WorkMatrix<float> invB, svdU, svdV;
  utilities::WorkVector<float> svdW;
  int nDir = 0; // rows of the b-matrix
  float interpolationSize = 0;
  int sliceCount;
  int16_t sliceNumber = 0;
  int orientation;
  bool reverseSagittal = false, reverseAxial = false, reverseCoronal = false;
  bool keepOutputMaps;
  FiberTrackerInput *fiberTracker = nullptr;
  const DTIAttrib *runSettings = nullptr;
  const DTIGradientsHandler *runGradients = nullptr;

  const DTIAttrib &Settings() const;
  const DTIGradientsHandler &Gradients() const;

  void FreeMatrices();
  static void DeleteList(ImageList *&list);
};
