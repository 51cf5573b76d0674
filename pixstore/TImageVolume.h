/*
 * Declares a volume as a stack of slice pointers on a padded grid, with the display window
 * inherited from TAttWin and a transformation for its place in space. Voxel access uses the padded
 * sizes, extremes are taken inside inclusive limits, and the setters for sizes, pads and limits
 * only store numbers, so the caller keeps them in step with the arrays. Checked access, the
 * unchecked fast accessors and the raw pointers work on the same slices.
 */
#pragma once
// A series of 2D images as one 3D volume of signed 16-bit slices (with
// optional double copies), placed in patient space by a transformation. A
// volume built from images borrows their pixel planes unless it owns copies.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "pixstore/TAttWin.h"
#include "utilities/geometry/TGeomTransformation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ImageList;
class nImage;
class OverlaySpec;
class TPixelPlane3D;
class WinDomainInterface;
struct ImageGeometry;

// The display descriptions of a window's overlays, indexed like the overlay planes.
using OverlaySpecList = std::vector<OverlaySpec *>;

class TImageVolume : public TAttWin {
public:
  // The values index fAxisSigns, so they must stay 0 to 2.
  enum EAxis : int32_t { eAxisColumn = 0, eAxisRow = 1, eAxisSlice = 2 };
  enum EInterpolState : int32_t { eNearestNeighbour = 0, eTriLinear = 1, eTriCubic = 2 };
  enum ESmoothState : int32_t { eNoSmoothing = 0, eGaussianSmoothing = 1 };

  // The list's images (overlayIndex < 0) or overlay plane overlayIndex of each.
  TImageVolume(const ImageList *list, const ImageGeometry *geometry, int overlayIndex = -1,
               const OverlaySpecList *overlaySpecs = nullptr);
  // The window's active images, with the window's display window.
  TImageVolume(WinDomainInterface *win, const OverlaySpec *spec, bool noGeometry);
  // Slices duplicated when owner, shared otherwise.
  TImageVolume(const TImageVolume &src, const bool &owner, const char *name);
  // Same geometry, own slices all holding value.
  TImageVolume(const TImageVolume &src, const short &value);
  // Copying needs a choice between shared and duplicated slices, which is made through the
  // constructor that takes owner.
  TImageVolume(const TImageVolume &) = delete;
  // Takes over the source's ownership mode: a borrowing source leaves both volumes on the same
  // slices.
  TImageVolume &operator=(const TImageVolume &src);
  virtual ~TImageVolume();

  virtual void Init();

  // Resets the fields to an empty volume without freeing arrays, so release them first.
  void Build();
  void ExtractCaption();
  void SetVolume(const TImageVolume &src);
  void SetOwnership();
  void DeleteData();
  // Leaves fHasDoubleData set, so test fDPixels rather than the flag to learn whether double
  // slices exist.
  void DeleteDataD();
  void DeleteMPRData();
  void CopyTo(short *dst) const;
  void CopyFrom(const short *src);
  // Takes over the array (not its slices unless owner); the old array is not freed.
  void SetPixelPtr(short **slices) { fPixels = slices; }
  // Hands out the live array: it becomes invalid once SetOwnership, DeleteData or an assignment
  // replaces it.
  short **GetPixelPtr() { return fPixels; }

  // Voxel access on the padded grid: x column, y row, z slice.
  bool IsWithinBounds(int x, int y, int z) const {
    return x >= 0 && x < fPaddedNX && y >= 0 && y < fPaddedNY && z >= 0 && z < fPaddedNZ;
  }
  short GetValue(int x, int y, int z) const;
  // On a non-const volume the other overload is chosen even for reading, and that one throws out
  // of bounds instead of returning 0.
  short operator()(int x, int y, int z) const { return GetValue(x, y, z); }
  short &operator()(int x, int y, int z);
  void SetValue(const int &x, const int &y, const int &z, const short &v);
  // Unchecked, for loops whose range is known: i is x + y * GetPaddedNX(), and slice z must not be
  // null.
  short GetFastValue(const int &i, const int &z) const { return fPixels[z][i]; }
  short &GetFastValue(const int &i, const int &z) { return fPixels[z][i]; }
  double GetFastDValue(const int &i, const int &z) const { return fDPixels[z][i]; }
  double &GetFastDValue(const int &i, const int &z) { return fDPixels[z][i]; }
  void SetFastValue(const int &i, const int &z, const short &v) { fPixels[z][i] = v; }
  // The type of v picks the array: a short goes to fPixels, a double to fDPixels. An int argument
  // is ambiguous and needs a cast.
  void SetFastValue(const int &i, const int &z, const double &v) { fDPixels[z][i] = v; }
  bool IsValidSlice(int z) const;
  // The voxel nearest to a position in millimetres (voxel size only).
  short GetValue(double x, double y, double z) const;
  short GetMax(bool recompute);
  short GetMin(bool recompute);
  double GetMaxD(bool recompute);
  double GetMinD(bool recompute);

  // Geometry.
  TGeomTransformation &GetTransformation() { return fTransformation; }
  std::unique_ptr<TGeomTransformation> GetInverseTransformation() const;
  TMatrixD GetMatrix() { return fTransformation.GetMatrix(); }
  TMatrixD GetInverseMatrix() const { return fTransformation.GetInverseMatrix(); }
  TMatrixD &GetScaleMatrix() { return fTransformation.GetScale(); }
  TMatrixD GetScaleMatrix() const { return fTransformation.GetScale(); }
  // Sizes are the diagonal of the scale matrix, not fScale, which GetScale returns.
  double GetDimX() const { return fTransformation.GetScale()(0, 0); }
  double GetDimY() const { return fTransformation.GetScale()(1, 1); }
  double GetDimZ() const { return fTransformation.GetScale()(2, 2); }
  void GetDims(double &dx, double &dy, double &dz) const {
    dx = GetDimX();
    dy = GetDimY();
    dz = GetDimZ();
  }
  TVectorD GetCenterPoint() const;
  TVectorD GetMgnCenterPoint();
  int GetOrientation() const { return fOrientation; }
  bool IsReordered() const { return fReordered; }
  void GetAxes(EAxis &ax, EAxis &ay, EAxis &az) const {
    ax = fAxisX;
    ay = fAxisY;
    az = fAxisZ;
  }
  void GetAxisSigns(int &sx, int &sy, int &sz) const {
    // Signs are looked up through the axis each role maps to. For orientation 1, fAxisZ is the row
    // axis (1), so sz is fAxisSigns[1] = -1.
    sx = fAxisSigns[fAxisX];
    sy = fAxisSigns[fAxisY];
    sz = fAxisSigns[fAxisZ];
  }
  int GetAxisSignX() const { return fAxisSigns[fAxisX]; }
  int GetAxisSignY() const { return fAxisSigns[fAxisY]; }
  int GetAxisSignZ() const { return fAxisSigns[fAxisZ]; }
  void SetAxisInformation();

  // Sizes, limits and free parameters.
  int GetNX() const { return fNX; }
  int GetNY() const { return fNY; }
  int GetNZ() const { return fNZ; }
  void GetNs(int &nx, int &ny, int &nz) const {
    nx = fNX;
    ny = fNY;
    nz = fNZ;
  }
  // Changes the numbers only; the slices are neither resized nor moved.
  void SetNs(const int &nx, const int &ny, const int &nz) {
    fNX = nx;
    fNY = ny;
    fNZ = nz;
  }
  // The product is an int, so it must stay below 2^31: 512 x 512 x 300 is 78643200.
  int GetNXYZ() const { return fNX * fNY * fNZ; }
  int GetPaddedNX() const { return fPaddedNX; }
  int GetPaddedNY() const { return fPaddedNY; }
  int GetPaddedNZ() const { return fPaddedNZ; }
  void GetPaddedNs(int &nx, int &ny, int &nz) const {
    nx = fPaddedNX;
    ny = fPaddedNY;
    nz = fPaddedNZ;
  }
  // fPaddedNZ also tells how many slices to free and fPaddedNX how far rows are apart, so change
  // these only together with the arrays.
  void SetPaddedNs(const int &nx, const int &ny, const int &nz) {
    fPaddedNX = nx;
    fPaddedNY = ny;
    fPaddedNZ = nz;
  }
  int GetPadX() const { return fPadX; }
  int GetPadY() const { return fPadY; }
  int GetPadZ() const { return fPadZ; }
  void GetPads(int &px, int &py, int &pz) const {
    px = fPadX;
    py = fPadY;
    pz = fPadZ;
  }
  void SetPads(const int &px, const int &py, const int &pz) {
    fPadX = px;
    fPadY = py;
    fPadZ = pz;
  }
  int GetMinX() const { return fMinX; }
  int GetMinY() const { return fMinY; }
  int GetMinZ() const { return fMinZ; }
  int GetMaxX() const { return fMaxX; }
  int GetMaxY() const { return fMaxY; }
  int GetMaxZ() const { return fMaxZ; }
  // Both ends are included in the scans for extremes; ask GetMax and the like to recompute after a
  // change.
  void SetXLimits(const int &mn, const int &mx) {
    fMinX = mn;
    fMaxX = mx;
  }
  void SetYLimits(const int &mn, const int &mx) {
    fMinY = mn;
    fMaxY = mx;
  }
  void SetZLimits(const int &mn, const int &mx) {
    fMinZ = mn;
    fMaxZ = mx;
  }
  void SetUps(const int &mx, const int &my, const int &mz) {
    fMaxX = mx;
    fMaxY = my;
    fMaxZ = mz;
  }
  void GetRot(double &x, double &y, double &z) const { Get3(fRot, x, y, z); }
  void SetRot(const double &x, const double &y, const double &z) { Set3(fRot, x, y, z); }
  void GetScale(double &x, double &y, double &z) const { Get3(fScale, x, y, z); }
  double GetScaleX() const { return fScale[0]; }
  double GetScaleY() const { return fScale[1]; }
  double GetScaleZ() const { return fScale[2]; }
  void SetScale(const double &x, const double &y, const double &z) { Set3(fScale, x, y, z); }
  void GetTrans(double &x, double &y, double &z) const { Get3(fTrans, x, y, z); }
  void SetTrans(const double &x, const double &y, const double &z) { Set3(fTrans, x, y, z); }
  double GetZeroPadFraction(double &f) const { return f = fZeroPadFraction; }
  void SetZeroPadFraction(const double &f) { fZeroPadFraction = f; }
  EInterpolState GetInterpolState() const { return fInterpolState; }
  void SetInterpolState(EInterpolState s) { fInterpolState = s; }
  ESmoothState GetSmoothState() const { return fSmoothState; }
  bool IsSmoothing() const { return fSmoothState != eNoSmoothing; }
  void SetSmoothState(ESmoothState s) { fSmoothState = s; }
  const std::string &GetCaption() const { return fCaption; }
  void SetCaption(const std::string &c) { fCaption = c; }
  const std::string &GetName() const { return fName; }
  void SetName(const std::string &n) { fName = n; }
  WinDomainInterface *GetWinDomainIF() const { return fWinDomainIF; }
  void SetWinDomainIF(const WinDomainInterface *w) { fWinDomainIF = const_cast<WinDomainInterface *>(w); }
  void SetWinDomain(WinDomainInterface *w) { fWinDomainIF = w; }
  const ImageList *GetImageArray() const { return fImageArray; }
  bool IsOwner() const { return fDataOwner; }
  bool HasDoubleData() const { return fHasDoubleData; }
  bool IsZeroPadded() const { return fZeroPadded; }
  bool IsInverseSliceOrder() const { return fInverseSliceOrder; }
  bool IsSmoothed() const { return fSmoothed; }
  // The array stays with this volume, whose destructor frees GetMPRDim() planes.
  short **GetMPRData() { return fMPRData; }
  int GetMPRDim() const { return fMPRDim; }

  // Sampling on pixel planes; positions are voxel coordinates of the padded grid.
  void Intersect(TPixelPlane3D &plane);
  void IntersectAndSave(TPixelPlane3D &plane, int index);
  // IntersectAndSave of planes of nx x ny pixels, given by their pixel-to-voxel
  // matrices (as TPixelPlane3D::GetMatrix), plane i at index i; the planes
  // themselves hold no pixels.
  void IntersectStackAndSave(const std::vector<TMatrixD> &planes, int nx, int ny);
  // Intersect of each of the planes, which lie side by side (a copy's slices).
  void IntersectStack(const std::vector<TPixelPlane3D *> &planes);
  void IntersectFast(TPixelPlane3D &plane, int index);
  void CopyMPRData(TImageVolume &src);
  // CopyMPRData without the copy: src's saved planes become this volume's.
  void TakeMPRData(TImageVolume &src);
  void IntrsctNrNbr(TPixelPlane3D &plane);
  void IntrsctTriLnr(TPixelPlane3D &plane);
  void IntrsctTriCbc(TPixelPlane3D &plane);

  // Whole-volume voxel operations.
  void ZeroAbove(short t);
  void ZeroBelow(short t);
  void ClipAbove(const double &t, const double &v);
  void ClipBelow(const double &t, const double &v);
  TImageVolume &operator*=(const TImageVolume &other);
  void Smooth3D(double wx, double wy, double wz);
  void DownSample2D();
  void FindNoiseRange(int &lower, int &upper, int slice, bool includeNegative);

  // Padding, conversions and write-back.
  void SetShortData2Double();
  void SetDoubleData2Short();
  void PadZeros();
  void RemoveZeros();
  void InvertSliceOrder();
  std::unique_ptr<nImage> GetImage(int index);
  void UpdateTransformedWinDomain();

protected:
  // 16-bit results saturate rather than wrap.
  static short Saturate16(double v) {
    // Written as a negated test so that NaN lands here too; v != v then singles it out and gives
    // 0.
    if (!(v > -32768.0))
      return v != v ? short(0) : short(-32768);
    // Range tests come before the cast, since converting an out-of-range double to int is
    // undefined. The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (v >= 32767.0)
      return 32767;
    return static_cast<short>(static_cast<int>(v));
  }
  static short Saturate16(long long v) {
    // 40000 gives 32767 and -40000 gives -32768.
    return static_cast<short>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
  }

  // The plain fields below have no initialisers here; each constructor calls InitFields before
  // anything reads them.
  int fPaddedNX, fPaddedNY, fPaddedNZ;
  EAxis fAxisX, fAxisY, fAxisZ;
  // Indexed by EAxis, each 1 or -1.
  int fAxisSigns[3];
  std::string fCaption;
  // fPaddedNZ pointers to slices of fPaddedNX * fPaddedNY values. An entry may be null, and slices
  // belong to this volume only when fDataOwner is true; the pointer array does in either case.
  short **fPixels;
  // Unlike fPixels, these slices are freed with the volume whatever fDataOwner says.
  double **fDPixels;
  bool fDataOwner;
  bool fHasDoubleData;
  // Not owned: the destructor leaves the list alone.
  const ImageList *fImageArray;
  EInterpolState fInterpolState;
  bool fInverseSliceOrder;
  // Lowest working indexes, inclusive; with fMaxX and its peers they bound the scans of GetMax,
  // GetMin and the double versions.
  int fMinX, fMinY, fMinZ;
  short fMax;
  double fMaxD;
  // While set, the cached value is returned without a scan unless a recompute is asked for.
  bool fMaxValid, fMaxDValid;
  short fMin;
  double fMinD;
  bool fMinValid, fMinDValid;
  std::string fName;
  int fPadX, fPadY, fPadZ;
  // Unpadded sizes, equal to the padded ones after TakeImages.
  int fNX, fNY, fNZ;
  int fOrientation;
  // After construction from images, true means slice z came from image fNZ - 1 - z of the list.
  bool fReordered;
  ESmoothState fSmoothState;
  // 0 until Init succeeds, then 1.
  int fInitState;
  TGeomTransformation fTransformation;
  int fMaxX, fMaxY, fMaxZ;
  double fZeroPadFraction;
  bool fZeroPadded;
  WinDomainInterface *fWinDomainIF;
  double fRot[3], fScale[3], fTrans[3];
  // fMPRDim separately allocated planes, freed by DeleteMPRData.
  short **fMPRData;
  int fMPRDim;
  bool fSmoothed;

private:
  static void Get3(const double *a, double &x, double &y, double &z) {
    x = a[0];
    y = a[1];
    z = a[2];
  }
  static void Set3(double *a, const double &x, const double &y, const double &z) {
    a[0] = x;
    a[1] = y;
    a[2] = z;
  }
  void InitFields();
  void ReleaseData();
  void CopySlicesFrom(const TImageVolume &src, bool owner);
  void FromList(const ImageList *list, const ImageGeometry *geometry, int overlayIndex,
                const OverlaySpecList *overlaySpecs);
  void FromWindow(WinDomainInterface *win, const OverlaySpec *spec, bool noGeometry);
  void TakeImages(const ImageList *list);
  void CheckNotPadded(const char *method) const;
  // Both factors are widened before the product, so large slices do not overflow an int.
  size_t SliceSize() const { return static_cast<size_t>(fPaddedNX) * static_cast<size_t>(fPaddedNY); }
};
