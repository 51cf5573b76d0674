#pragma once
// The diffusion settings dialog's rules without widgets: the b-values read
// from the series, the uniform list, the image count check, the enabled
// states of the DWI page and the checks of the tensor page's numbers.

#include <string>
#include <vector>

struct DiffusionSettingsRules {
  struct BValues {
    bool valid = false;    // false: the defaults were used
    bool boIsLast = false; // the b=0 image is the last of the series
    bool variable = false; // the increment changes along the list
    float low = 0, increment = 0;
    std::vector<float> values; // b=0 first
  };
  // b: the b-value of each image in list order; n the images of one b-value
  // set. Unusable values (repeated, not positive after b=0, fewer than n)
  // give the list of the stored low value and increment.
  static BValues Extract(const std::vector<int> &b, int n, float defaultLow, float defaultIncrement);
  // low + i * increment for i = 0 ... n - 1.
  static std::vector<float> Uniform(float low, float increment, int n);
  // directions * (nB - 1) + 1 images are needed.
  static bool ImagesMatch(int directions, int bValueCount, int imageCount) {
    return directions * (bValueCount - 1) + 1 == imageCount;
  }

  // The DWI page's enabled and visible states, recomputed when idle.
  struct Enabling {
    bool adc, t2Corrected, bMax, anisotropy; // mono-exponential maps
    bool biExpMaps;                          // fast and slow ADC and fractions
    bool baseline, temporalSmoothing, lowPass;
    bool chiSquare, biExp, mixed, logLinear, weighting;
    bool cutoffVisible, pValueVisible;
    bool operator==(const Enabling &) const = default;
  };
  static Enabling Enable(int bValueCount, bool mono, bool threeDirections, bool logLinearTicked,
                         bool mixedChosen);

  // The fixed-point text of a number with `digits` after the point.
  static std::string Fixed(double value, int digits);
  // "Max FA-scale": empty on success (value set), else the error text.
  static std::string CheckFAScale(const std::string &text, float &value);
  // Text to number; false when it is not a number.
  static bool ToNumber(const std::string &text, double &value);
  // The angle threshold is kept as the cosine of the angle.
  static float AngleToCosine(double degrees);
  static double CosineToAngle(float cosine);
};
