#pragma once
// A named 3D grid of float values with the spacing of its cells and an
// optional origin.

#include "utilities/geometry/TVector3D.h"

#include <memory>
#include <string>

class TTextureMap {
public:
  TTextureMap(const std::string &caption, int nx, int ny, int nz, float dimX, float dimY, float dimZ);
  TTextureMap(int nx, int ny, int nz, float dimX, float dimY, float dimZ);
  TTextureMap(const TTextureMap &other);
  TTextureMap &operator=(const TTextureMap &other);
  virtual ~TTextureMap();

  // Element (i, j, k) is index i + (j + k * ny) * nx; only the combined index
  // is checked. Outside 0 .. lastIndex the value is 0.
  float GetCoord(int i, int j, int k) const;
  float GetCoord(int index) const;
  // Outside 0 .. lastIndex: plat::Exception "Texture map index %d is out of bounds [0, %d]".
  void SetCoord(int i, int j, int k, const float &value);

  const float *GetCoords() const { return coords.get(); }
  // A copy of all values, owned by the caller.
  std::unique_ptr<float[]> GetNewCoords() const;

  // The running extreme starts at 0; NaN values are skipped.
  float GetMax() const;
  float GetMin() const;

  float GetDimX() const { return dimX; }
  float GetDimY() const { return dimY; }
  float GetDimZ() const { return dimZ; }
  int GetNX() const { return nx; }
  int GetNY() const { return ny; }
  int GetNZ() const { return nz; }
  int GetLastIndex() const { return lastIndex; }

  // Null when none was set.
  const TVector3D<double> *GetOrigin() const { return origin.get(); }
  void SetOrigin(const TVector3D<double> &value);

  const std::string &GetCaption() const { return caption; }
  void SetCaption(const std::string &value) { caption = value; }

private:
  std::string caption;
  std::unique_ptr<float[]> coords;
  float dimX, dimY, dimZ;
  int nx, ny, nz;
  int lastIndex;
  std::unique_ptr<TVector3D<double>> origin;

  int64_t Count() const { return static_cast<int64_t>(lastIndex) + 1; }
  int64_t Index(int i, int j, int k) const;
};
