#pragma once
// The images of one window domain and how they are arranged: echoes, slices
// and dynamic scans, which of them varies fastest in the stored order, the
// number of each image along them, and the sorted arrays the window steps
// through. Also the per-volume affine matrices of Analyze/NIfTI series, the
// mosaic layout, the pixel range and the series geometry.
//
// The series owns its list objects, the affine matrices and the images: through
// the all-image array, or through the active array while there is none.

#include "modloader/SeriesRelabel.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/nImage.h"
#include "utilities/math/MathArrays.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WinDomain;

class ImageSeries {
public:
  ImageSeries();
  ~ImageSeries();
  ImageSeries(const ImageSeries &) = delete;
  ImageSeries &operator=(const ImageSeries &) = delete;

  // After loading: chooses the layout (two dimensions or one), builds the
  // all-image and sorted arrays, numbers the images and publishes the
  // timing values. A layout that cannot be read leaves one list, after a
  // message.
  void setupScrollParameters(WinDomain *domain);
  void setupSortedLists();
  // Throws "Missing Image Position parameter in Dicom Header" or "Missing
  // dynamic time parameter in Dicom Header".
  void setupSeqParameters();
  void assignEchoSliceDynScanNo();
  void setupSortedImageArrays();
  // Refills the sorted arrays through `current`; an array that would reach
  // outside the all-image array is left as it is.
  void updateSortedArray(nImage *current);
  // "All", "Echo", "Slice" or "Dyn. scan" (exactly); any other text does nothing.
  void setupActiveArray(const std::string &which);
  void generateImageArray(int start, int count, int stride, bool contiguous, ImageList *out);
  void extractDynamicScanTimeParameter();
  void addAffineMatrix(float **m);
  // Null when there is no such matrix.
  float **getAffineMatrix(int i);
  // Spacing, matrix and orientation class of an Analyze/NIfTI series.
  void updateImageGeometry();
  // As a module asks the host (VLMHostInterface::relabelSeriesSlicesDynScans):
  // `slices` x `dynamics` images stored in `order`, the all-image array as
  // `all` says, the image count from it, new empty slice- and dynamic-sorted
  // arrays of those sizes and the active array refilled with the all-image
  // array. Nothing when there is no image list.
  void relabel(int slices, int dynamics, SeriesOrder order, AllImages all);
  // Slice count, dynamic count and the slice and dynamic order flags of `from`.
  void copyLayout(const ImageSeries &from);

  std::string descriptor = "No descriptor";
  WinDomain *owner = nullptr;
  int imageCount = 0;
  int teCount = 1;
  int sliceCount = 1;
  int dynScanCount = 1;
  bool matrixDiffers = false;
  bool RGBimages = false;
  bool mosaicByImageType = false;
  bool mosaicByName = false;
  int mosaicTilesX = 8;
  int mosaicTilesY = 8;
  int mosaicSlices = 64;
  int16_t mosaicSliceOrder = 0; // 0 ascending, 1 descending, 2 interleaved
  int mosaicRowOffset = 0;
  int mosaicColOffset = 0;
  // The mosaic image's Columns and Rows as the file stores them, before the
  // reader centred it in its square; recorded by the geometry, 0 until then.
  int mosaicColumns = 0;
  int mosaicRows = 0;
  bool seqEchoes = false;
  bool seqSlices = false;
  bool seqDynScans = false;
  bool rowsMirrored = false;
  bool columnsMirrored = false;
  bool fromNifti = false;
  int16_t minPixelValue = 32000;
  int16_t maxPixelValue = -32000;
  std::unique_ptr<ImageList> activeImageArray;
  std::unique_ptr<ImageList> allImageArray;
  std::unique_ptr<ImageList> teSortImageArray;
  std::unique_ptr<ImageList> sliceSortImageArray;
  std::unique_ptr<ImageList> dynScanSortImageArray;
  // 4x4 float matrices, rows and columns 1 to 4, owned.
  std::unique_ptr<std::vector<utilities::WorkMatrix4>> affineMatrices;
  ImageGeometry geometry;
  std::string infoText;
  // Set by the geometry when the slices of a stack lie unevenly apart.
  std::string geometryWarning;

private:
  // Whether every index the sorted arrays would take lies within the
  // all-image array, for every image's numbers.
  bool sortedArraysFit() const;
};
