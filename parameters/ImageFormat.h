#pragma once
// How raw pixel files (without a header the readers understand) are read,
// and the default voxel size of images that carry none; section
// "ImageSettings" of the program's ini file.

#include <cstdint>

class ImageFormat {
public:
  int32_t fileOffset = 0;  // bytes before the first pixel
  int32_t sliceOffset = 0; // bytes between two slices
  int32_t MatrixWidth = 256;
  int32_t MatrixHeight = 256;
  int32_t Slices = 1;
  int32_t ScansPerSlice = 1;
  int32_t pixelMin = 0;
  uint16_t pixelMax = 255;
  int32_t pixelFormat = 1; // 0 8-bit, 1 16-bit signed, 2 16-bit unsigned
  bool swapHiLo = false;
  bool flipUD = false;
  bool AutoDetectScaling = true;
  bool AutoDetectFormat = true;
  bool EqualScaling = false;
  bool isMultiFrameRaw = false;
  float defXdim = 1.0f; // mm
  float defYdim = 1.0f;
  float defZdim = 1.0f;
  bool MosaicWarning = true;

  static ImageFormat *GetInstance();
  void LoadFromFile();
  void SaveToFile();
};
