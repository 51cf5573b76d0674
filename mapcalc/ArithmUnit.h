#pragma once
// The image arithmetic: one operation at a time on images of the image
// container, producing 16-bit output images that the unit owns until its
// next operation, ClearArray() or its destruction. Every choice an operation
// makes comes from ArithmAttrib (and the general settings), read when the
// operation starts. Failures raise plat::Exception with the message shown to
// the user; the output of a failed operation is not valid.
//
// Main thread only.

#include "platform/rtl/Classes.h"

#include <ctime>
#include <memory>
#include <vector>

class ImageList;
class nImage;
class WinDomainInterface;

class ArithmUnit : public plat::TComponent {
public:
  explicit ArithmUnit(plat::TComponent *owner);
  ~ArithmUnit() override;
  ArithmUnit(const ArithmUnit &) = delete;
  ArithmUnit &operator=(const ArithmUnit &) = delete;

  // Frees the output images and their list; GetOutputImages() is null afterwards.
  void ClearArray();
  // The output of the last operation, still the unit's; null before the first.
  ImageList *GetOutputImages() const { return outputImages.get(); }

  // Single-series operations 0, 1, 2, 4, 5, 6, 7 and 10: one output per input image.
  void doIntraSeriesArithmetics(ImageList *images, WinDomainInterface *domain);
  // One image: the mean of the list, with the mean of the overlays.
  void doImAverage(ImageList *images);
  // One image: the temporal variance, or mean over standard deviation.
  void GetVarianceMap(ImageList *images, bool tSNR);
  // The leading images unchanged, then one mean per block.
  void doBlockAverage(ImageList *images, WinDomainInterface *domain);
  // Image i of s1 with image i of s2; codes 5 and 6 run the t-test.
  void doInterSeriesArithmetics(WinDomainInterface *s1, WinDomainInterface *s2, WinDomainInterface *progress);
  void doInterSeriesTtest(WinDomainInterface *s1, WinDomainInterface *s2);
  // Blood flow maps of a perfusion-weighted and an M0 series in one window.
  void doGEpCASLquant(WinDomainInterface *domain);

  // The output stage: result array (outputs times pixel count values) to images.
  void fillImArray(float *data, float maxValue, float minValue, bool interSeries);
  void setImageAttr(nImage *out, nImage *source, int number, bool interSeries);
  // Block-average weights of a block of n images (n at least 2).
  void getWfact(int n, float *weights);
  void UpdateAveragedImageGeometry();

  // Reference helpers of the single-series operations.
  void getBaseMeanImg();
  void getBaseImgFromOverlay(int position);
  float getRoiMean();
  float getCurrentROI(nImage *image);

  // The clock of the information lines; tests set a fixed time.
  static void setClock(std::time_t (*clock)());

private:
  // Physical value of pixel j: smoothed first when asked, then vendor scaling or pixel scale.
  float physical(nImage *image, int j, bool smooth);
  // The single image of the average and the variance map, its attributes set.
  nImage *newSummaryImage(nImage *first, const char *fileName, const char *description, const char *info);
  void freeOutput();
  nImage *input(int i) const;
  // The display window from the limits high and low, current and default.
  static void SetDisplayWindow(nImage *out, short high, short low);

  ImageList *images = nullptr;          // not owned
  WinDomainInterface *domain = nullptr; // not owned
  WinDomainInterface *progressDomain = nullptr;
  std::unique_ptr<ImageList> outputImages;
  std::unique_ptr<ImageList> ownInput; // the t-test's list of one image per slice
  std::vector<nImage *> owned;         // the output images
  int outputCount = 0;
  int columns = 0;
  int pixelCount = 0;
  long long totalCount = 0;
  short noiseLevel = 0;
  bool showNoise = false;
  int baseStart = 0, baseEnd = 0, baseCount = 0;
  int refIndex = 0;
  std::vector<float> reference;
  float pixelScale = 1.0f;
  float outputScale = 1.0f;
  float lastValue = 0.0f;
  int blockLength = 0; // the block size of the last block average
};
