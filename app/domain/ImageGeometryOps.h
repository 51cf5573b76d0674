#pragma once
// The operations that fill and change a series' geometry record: extraction
// from the DICOM attributes of a loaded series, the mosaic test and layout,
// the Analyze/NIfTI default, taking over a matrix, co-registration, and the
// rewrite after images were modified. The record itself is the image
// container's plain ImageGeometry, read field by field elsewhere.
//
// M and baseM are 4x4 float matrices, rows and columns 1 to 4, allocated by
// setAnalyzeDefault and only overwritten afterwards.

#include "pixstore/ImageGeometry.h"

#include <string>

class ImageList;
class ImageSeries;
class nImage;
class WinDomain;
class WinDomainInterface;

// Orientation-label codes of an image: the letter shown beside it.
enum OrientationLabel : int32_t { olL = 0, olR = 1, olP = 2, olA = 3, olNone = 6 };

class ImageGeometryOps {
public:
  // The class of one image's cosines, as the extraction decides it.
  static ImageOrient Classify(const ImageGeometry &g);

  // True when the geometry is complete and standard: the first image has both
  // spacings and no image is oblique or of non-standard sign.
  static bool extractDicomImageGeometry(ImageGeometry &g, WinDomain *domain);
  static bool checkIfMosaic(ImageGeometry &g, nImage *image, WinDomain *domain);
  // Throws "Invalid Mosaic format" when a tile size is 0.
  static void getMosaicSpecs(ImageGeometry &g, WinDomain *domain);
  static void initTransformation(ImageGeometry &g, float **m);
  static void revertTransformation(ImageGeometry &g);
  // Allocates M (identity) and baseM when the record has none yet.
  static void setAnalyzeDefault(ImageGeometry &g);
  static void freeMatrices(ImageGeometry &g);
  // A null other does nothing.
  static void setImageGeometry(ImageGeometry &g, const ImageGeometry *other);
  // With the series, a mosaic's tile size stored in its images is no border.
  static void setImageGeometry(ImageGeometry &g, float **newM, float **newScale, ImageList *images,
                               const ImageSeries *series = nullptr);
  // M := T x baseM with the domain's co-registration matrix T; nothing without one.
  static void applyCoregTransformation(ImageGeometry &g, WinDomain *domain);
  static void applyInverseCoregTransformation(ImageGeometry &g, WinDomain *domain);
  static void setModifiedDicomImageGeometry(ImageGeometry &g, WinDomainInterface *domain);

  // "x\y\z" with six decimals, a zero as "0".
  static std::string FormatPosition(double x, double y, double z);
};
