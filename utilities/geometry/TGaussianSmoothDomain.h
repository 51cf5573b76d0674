#pragma once
// In-place separable Gaussian smoothing of a line, a stack of slices or a
// volume of doubles or 16-bit values. Widths are full widths at half height
// in mm, converted to voxels by the voxel size of each axis.

#include <cstdint>
#include <memory>

class TGaussianSmoothDomain {
public:
  enum EDimState : int32_t { dim1D = 0, dim2D = 1, dim3D = 2 };

  TGaussianSmoothDomain() = default;
  explicit TGaussianSmoothDomain(EDimState state) : dimState(state) {}
  TGaussianSmoothDomain(const TGaussianSmoothDomain &) = default;
  TGaussianSmoothDomain &operator=(const TGaussianSmoothDomain &) = default;
  virtual ~TGaussianSmoothDomain() = default;

  // Back to 2-D with widths and resolutions of 1 mm; dimensions stay.
  virtual void Build();

  void SetDimensions(const int &nx, const int &ny, const int &nz);
  void SetResolutions(const double &x, const double &y, const double &z);
  void SetWidths(const double &x, const double &y, const double &z);
  void SetDimensionState(EDimState state) { dimState = state; }

  // Smooths data (nx*ny*nz values, x fastest; nx values in 1-D) in place.
  // Nothing happens for an unknown state, or when an axis the state smooths
  // has a width or resolution that is not a positive number or a dimension
  // below 1 (so a domain whose dimensions were never set leaves data alone).
  void Process(double *data) const;
  void Process(short *data) const;

  // The passes; half sizes are whole numbers, kernels hold 2*half+1 taps for
  // the offsets -half .. +half. Taps outside x and y are dropped; along z the
  // result is corrected with the border factors.
  template <class T> void Smooth1D(T *data, const double &half, const double *kernel) const;
  template <class T>
  void Smooth2D(T *data, const double &halfX, const double &halfY, const double *kernelX,
                const double *kernelY) const;
  template <class T>
  void Smooth3D(T *data, const double &halfX, const double &halfY, const double &halfZ, const double *kernelX,
                const double *kernelY, const double *kernelZ, const double *fractionalZ) const;

  // `length` doubles (at least 2*half+1) holding the sampled Gaussian density
  // for offsets -half .. +half, not rescaled to sum to one.
  static std::unique_ptr<double[]> GetNormalizedKernels(const int &length, const int &half,
                                                        const double &sigma);
  // `count` zero-filled doubles whose first `half` (at most `count`) entries
  // are the border factors 1 / (1 - sum of the taps beyond l); the centre tap
  // is read at index `count`, so callers pass count equal to half.
  static std::unique_ptr<double[]> GetFractionalSums(const int &count, const int &half, const double *kernel);

  EDimState GetDimensionState() const { return dimState; }

private:
  EDimState dimState = dim2D;
  double widthX = 1.0, widthY = 1.0, widthZ = 1.0;
  int32_t dimX = 0, dimY = 0, dimZ = 0;
  double resolutionX = 1.0, resolutionY = 1.0, resolutionZ = 1.0;

  template <class T> void ProcessT(T *data) const;
};
