#pragma once
// One 2D image as every deliverable holds it: up to three 16-bit planes, its
// display window and rescale values, its attribute record, overlay planes and
// the region results saved on it; and the non-owning list of images.

#include "pixstore/ImagePar.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class nImage;

// Vendor pixel scaling of one image.
struct PxScl {
  float scale;
  float slope;
  float floatIntercept;
  float intIntercept;
};

struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// One saved region result: outline, mask and statistics.
class RoiBufferItem {
public:
  RoiBufferItem() = default;
  RoiBufferItem(const RoiBufferItem &) = delete;
  RoiBufferItem &operator=(const RoiBufferItem &) = delete;
  ~RoiBufferItem() = default;

  int roiType = 0;
  std::string label;
  TRect bounds{0, 0, 1, 1};
  // Two 32-bit integers each, as region files store them.
  std::unique_ptr<plat::TPoint[]> points;
  bool present = true;
  int colour = 0xFFFFFF;
  int pointCount = 0;
  float stats[20] = {};
  std::unique_ptr<uint8_t[]> mask;
};

// One overlay plane of an image.
class OverlayStruct {
public:
  explicit OverlayStruct(nImage *owner) : ownerImage(owner) {}
  OverlayStruct(const OverlayStruct &) = delete;
  OverlayStruct &operator=(const OverlayStruct &) = delete;
  ~OverlayStruct() = default;

  // Window, range and scale only: neither the plane, the owner nor the spare values.
  void copyParameters(OverlayStruct *source);
  nImage *getOwnerImage() const { return ownerImage; }

  nImage *ownerImage;
  std::unique_ptr<int16_t[]> values;
  int16_t maxValue = 1;
  int16_t minValue = 0;
  int16_t windowMax = 1;
  int16_t windowMin = 0;
  int16_t spareValues[8] = {};
  float scale = 1.0f;
};

using OverlayList = std::vector<std::unique_ptr<OverlayStruct>>;
using RoiBufferList = std::vector<std::unique_ptr<RoiBufferItem>>;

class nImage : public plat::TComponent {
public:
  nImage(plat::TComponent *owner, const std::string &path);
  // No attribute record and every field zero: the creator attaches a record.
  explicit nImage(plat::TComponent *owner);
  ~nImage() override;

  // Planes of pixelCount zeros (three when colour); planes held before are released.
  void Allocate();
  // The same planes left as the allocator hands them over, for a reader
  // that writes every pixel at once.
  void AllocateForOverwrite();
  void Deallocate();
  int GetPixelAt(unsigned index) const;
  void SetPixelAt(unsigned index, short value);
  ImagePar *GetImageParameters() const { return parameters.get(); }
  void CopyAttributes(ImagePar *source, bool withScaling);

  void setNumberOfDecimalDigits(float scale);
  int getImageDisplaySize() const;
  void recalculateWL();
  void copyWLSettings(nImage *source);
  void copyImageParams(const nImage *source, bool withRescale);
  void copyImageValues(nImage *source, std::string *description, bool withOverlays);
  void copyOverlayImageValues(nImage *source, int overlayIndex, std::string *description);
  // Seconds from `earlier` to this image; -1.0 when it cannot be told.
  float GetDeltaImTime(nImage *earlier);
  bool setPxlScls(PxScl *scaling);

  int getNumOfRoiBuffers() const { return roiBuffers ? static_cast<int>(roiBuffers->size()) : 0; }
  bool roiBufferExists() const { return roiBuffers != nullptr; }

  // The UID derived images carry as their implementation class.
  static const char *ImplementationClassUid();

  std::unique_ptr<int16_t[]> pixels;
  std::unique_ptr<int16_t[]> greenPixels;
  std::unique_ptr<int16_t[]> bluePixels;
  std::string fileName;
  std::string filePath;
  int16_t windowMin = 0;
  int16_t windowMax = 0;
  int16_t imageMax = 0;
  int16_t imageMin = 0;
  float rescaleSlope = 1.0f;
  float pixelScale = 1.0f;
  int16_t decimals = 1;
  int windowWidth = 0;
  int windowLevel = 0;
  int defaultWindowWidth = 0;
  int defaultWindowLevel = 0;
  int rescaleIntercept = 0;
  int width = 0;
  int height = 0;
  int imageNo = 1;
  int sliceNo = 1;
  int dynamicNo = 1;
  int echoNo = 1;
  int pixelCount = 0;
  bool rescalePending = false;
  bool isColour = false;
  bool invertedGrey = false;
  bool pixelSpacingKnown = false;
  bool sliceThicknessKnown = false;
  std::unique_ptr<ImagePar> parameters;
  int positionCaption = 6;
  std::unique_ptr<plat::TStringList> infoLines;
  int64_t spare64 = 0;
  std::unique_ptr<OverlayList> overlays;
  std::unique_ptr<RoiBufferList> roiBuffers;
  std::unique_ptr<RoiBufferItem> currentRoi;

private:
  void SetDerivedTexts(const std::string *description);
};

// Index outside an image list.
class EListError : public plat::Exception {
public:
  using Exception::Exception;
};

// An ordered list of images that never owns them.
class ImageList {
public:
  ImageList() = default;
  ImageList(const ImageList &) = default;
  ImageList &operator=(const ImageList &) = default;
  ~ImageList() = default;

  int Add(nImage *image);
  nImage *getItem(int i) const;
  void setItem(int i, nImage *image);
  nImage *First() const { return getItem(0); }
  nImage *Last() const { return getItem(Count() - 1); }
  int Count() const { return static_cast<int>(items.size()); }
  void Clear() { items.clear(); }
  void Delete(int i);
  void Insert(int i, nImage *image);
  int IndexOf(const nImage *image) const;

  // Shares the entries of `source`; capacity 0 reserves the source's count.
  void copyList(ImageList *source, int capacity);
  // Releases every image and empties the list, so no released image stays listed.
  void deleteItems();

private:
  void Check(int i) const;
  std::vector<nImage *> items;
};
