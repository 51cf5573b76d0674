#pragma once
// One image domain as VTK image data for the 3D and reformat viewers: the
// grey volume (or packed colours of an RGB series), the overlay planes as byte
// volumes, the lookup tables that colour them and a colour volume taken from
// another, co-registered domain. Every viewer makes one on its render window
// and hands it to its renderers, which read the data and dimensions here.
//
// VTK point (i, j, k) holds column i of image row (rows - 1 - j) of image k,
// or of image (slices - 1 - k) when the geometry asks for reversed slices;
// origin 0, spacing the voxel size. Grey volumes are unsigned 16-bit, packed
// RGB unsigned 32-bit, overlays unsigned 8-bit. Main thread only.

#include "pixstore/Palette.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class ImageList;
class TPixelVol;
class TvtkBorlandRenderWindow;
class ThreeDPluginInstance;
class WinDomainInterface;
class vtkImageData;
class vtkLookupTable;
class vtkObjectBase;

class ImageVolumeHandler {
public:
  explicit ImageVolumeHandler(TvtkBorlandRenderWindow *renderWindow);
  ImageVolumeHandler(const ImageVolumeHandler &) = delete;
  ImageVolumeHandler &operator=(const ImageVolumeHandler &) = delete;
  ~ImageVolumeHandler();

  void init(WinDomainInterface *domain);
  // Refills the grey volume from another list of the same size and order;
  // values are copied as they are (negative ones too).
  void updateImages(ImageList *images);
  bool NeedsResampling(WinDomainInterface *domain) const;

  void clear();
  void clearImageData();
  void clearOverlayData();
  void ClearLookupTables();
  void ClearOutlineActor();

  int getDimension(int axis) const;
  float getVoxelSize(int axis) const;
  vtkImageData *getImageData() const { return imageData; }
  vtkImageData *getColourData() const { return colourData; }
  WinDomainInterface *getDomain() const { return domain; }
  TvtkBorlandRenderWindow *getRenderWindow() const { return renderWindow; }
  bool isRGBVolume() const { return isRGB; }
  bool getFlipSlices() const { return flipSlices; }
  bool getOverlayFlip() const { return overlayFlip; }
  void setPluginInstance(ThreeDPluginInstance *p) { pluginInstance = p; }
  ThreeDPluginInstance *getPluginInstance() const { return pluginInstance; }

  // The outline box lives with the renderer (the render window's side makes
  // it, see ui/VolumeOutline.h); the handler keeps it and takes it off the
  // scene through `remove` when it is cleared.
  void setOutline(vtkObjectBase *actor, const double bounds[6], std::function<void()> remove);
  vtkObjectBase *getOutlineActor() const { return outlineActor; }
  bool HasOutline() const { return outlineActor != nullptr; }
  void GetWorldBoundary(double out[6]) const;

  void BuildRGBLookupTable();
  int RGBToScalar(int r, int g, int b) const { return b + rgbLevels * (g + rgbLevels * r); }
  // Packs 8-bit channels: each scaled to the levels and rounded.
  int PackRGB(int r, int g, int b) const;
  int getRGBLevels() const { return rgbLevels; }
  vtkLookupTable *GetRGBLookupTable() const { return rgbLookupTable; }
  // The colour volume of an RGB domain on this volume's grid; asks first
  // when the two belong to different reference series.
  void ApplyExternalDomainColors(WinDomainInterface *ext);
  // out = a^-1 b for 4 x 4 matrices numbered from 1; magnitudes below 1e-4 become 0.
  static void GetTransformationMatrix(float **a, float **b, float **out);

  vtkLookupTable *GetOvlLookupTableForColor(const float rgb[3]);
  // A new two-entry table; the caller owns it.
  static vtkLookupTable *BuildOvlMaskLookupTable(const float rgb[3]);
  vtkLookupTable *GetOvlLookupTableForPalette(PaletteType palette);
  // A new table of the palette's colours, entry 0 transparent; the caller owns it.
  static vtkLookupTable *BuildPaletteLookupTable(PaletteType palette);

  // The byte level at which the renderers draw an overlay volume's surface.
  static constexpr int kOverlaySurfaceLevel = 50;
  // The byte of every shown voxel of a map: twice the surface level, so that
  // the surface passes halfway to each neighbour not shown and a voxel is
  // drawn a voxel wide, as the 2D views show it.
  static constexpr uint8_t kOverlayShownLevel = 2 * kOverlaySurfaceLevel;

  vtkImageData *getOverlayDataSet(int i) const;
  int addOverlayFromDomain();
  void addOverlay(int i);
  int initOverlays();
  int getNumberOfOverlays() const;
  void updateOverlay(TPixelVol *vol, float upper, float lower);
  int fillOverlayRange(int i);
  // Overlay volume i from overlay i of the images: 0 where a value is not
  // above the overlay's threshold, else its place in the overlay's range, at
  // least just above the surface level.
  void fillOverlayData(int i);
  void updateOverlayThreshold(int i);
  void updOverlayDataFromDomainOvl(int i);
  int GetOverlayThreshold(int i) const;
  std::pair<short, short> GetOverlayRange(int i) const;
  std::string GetOverlayDescription(int i) const;

private:
  // The image shown at volume slice k.
  int imageOfSlice(int k, bool flip) const { return flip ? dims[2] - 1 - k : k; }
  vtkImageData *NewVolume(int scalarType) const;

  vtkImageData *imageData = nullptr;
  vtkImageData *colourData = nullptr;
  vtkObjectBase *outlineActor = nullptr;
  std::function<void()> outlineRemover;
  TvtkBorlandRenderWindow *renderWindow = nullptr;
  vtkLookupTable *rgbLookupTable = nullptr;
  vtkLookupTable *overlayColourTable = nullptr;
  vtkLookupTable *paletteTable = nullptr;
  std::vector<vtkImageData *> overlayData;
  std::vector<std::pair<short, short>> overlayRanges;
  bool hasOverlayLists = false;
  WinDomainInterface *domain = nullptr;
  ThreeDPluginInstance *pluginInstance = nullptr;
  double worldBounds[6] = {0, 0, 0, 0, 0, 0};
  bool flipSlices = false;
  bool overlayFlip = false;
  int dims[3] = {0, 0, 0};
  float spacing[3] = {0, 0, 0};
  bool isRGB = false;
  int rgbLevels = 50;
};
