/*
 * Scales a picture's half spectrum by a separable parabolic window and transforms it back into the
 * same bytes. The constructor builds the plans and weights once; Smooth runs them on the object's
 * own two buffers, so calls on one object must not overlap.
 */
#pragma once
// MathUtils::FFTSmooth's smoothing of an 8-bit picture done by FFTW, the
// like-for-like peer of the benchmarks that smooth pictures: the real
// transform of the picture and back (plans made once, single precision), the
// same window over the same frequencies, the same truncation and clamping.

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

class FftwSmoothPeer {
public:
  FftwSmoothPeer(int width, int height, int percentX, int percentY) : w(width), h(height), kw(width / 2 + 1) {
    real = fftwf_alloc_real(size_t(w) * size_t(h));
    spectrum = fftwf_alloc_complex(size_t(h) * size_t(kw));
    // Planning with FFTW_MEASURE overwrites both arrays, so pixels can only be loaded afterwards,
    // as Smooth does.
    forward = fftwf_plan_dft_r2c_2d(h, w, real, spectrum, FFTW_MEASURE);
    backward = fftwf_plan_dft_c2r_2d(h, w, spectrum, real, FFTW_MEASURE);
    const double fx = std::max(percentX, 1) / 100.0, fy = std::max(percentY, 1) / 100.0;
    // With 70 percent and h = 256 the row gain is one half at frequency 89.6 and reaches zero near
    // 126.7.
    const double kx = 0.5 / (fx * fx), ky = 0.5 / (fy * fy);
    const double qRows = double(h * h / 4), qCols = double(w * w / 4);
    weights.assign(size_t(h) * size_t(kw), 0.0f);
    for (int r = 0; r < h; ++r) {
      const int g = r <= h / 2 ? r : h - r;
      const double wy = g == 0 ? 1.0 : std::max(0.0, 1.0 - ky * g * g / qRows);
      // The last column, w/2, is not visited and keeps weight 0.
      for (int l = 0; l < w / 2; ++l) {
        const double wx = l == 0 ? 1.0 : std::max(0.0, 1.0 - kx * l * l / qCols);
        // FFTW's round trip multiplies by w * h; the weight divides that out.
        weights[size_t(r) * size_t(kw) + size_t(l)] = float(wx * wy / (double(w) * h));
      }
    }
  }
  ~FftwSmoothPeer() {
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(real);
    fftwf_free(spectrum);
  }
  // A copy would destroy the same plans and buffers twice.
  FftwSmoothPeer(const FftwSmoothPeer &) = delete;
  FftwSmoothPeer &operator=(const FftwSmoothPeer &) = delete;

  void Smooth(unsigned char *image, int maxValue, int minValue) {
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i)
      real[i] = float(image[i]);
    fftwf_execute(forward);
    for (size_t i = 0; i < size_t(h) * size_t(kw); ++i) {
      spectrum[i][0] *= weights[i];
      spectrum[i][1] *= weights[i];
    }
    fftwf_execute(backward);
    for (size_t i = 0; i < n; ++i) {
      double v = std::trunc(real[i]);
      // Written as a negation so that NaN also ends at maxValue.
      if (!(v <= maxValue))
        v = maxValue;
      if (v < minValue)
        v = minValue;
      image[i] = (unsigned char)int(v);
    }
  }

private:
  int w, h, kw;
  float *real = nullptr;
  fftwf_complex *spectrum = nullptr;
  fftwf_plan forward = nullptr, backward = nullptr;
  std::vector<float> weights;
};
