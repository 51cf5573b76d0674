#pragma once
// The brain surface: a closed triangle mesh that starts as a subdivided
// icosahedron, is deformed step by step onto the brain's outer boundary and
// is then drawn into a mask that cuts the brain out of the input volume.
// Coordinates are millimetres in the input volume's frame (voxel index times
// voxel size).

#include "utilities/geometry/TTextureMap.h"
#include "utilities/geometry/TVector3D.h"

#include <memory>
#include <string>
#include <vector>

class TBETTriangle;
class TBETVolume;

class TBETVector : public TValuedVector3D {
public:
  TBETVector(const double &x, const double &y, const double &z, const int &index, const double &value);
  TBETVector(const TVector3D<double> &p, const int &index, const double &value);
  explicit TBETVector(const TValuedVector3D &v);
  // Same position, value, index and lists; the pending position is the position.
  TBETVector(const TBETVector &other);
  TBETVector &operator=(const TBETVector &other);
  ~TBETVector() override;

  void Update() { x = fUpdate.x, y = fUpdate.y, z = fUpdate.z; }
  void SetUpdate(const TVector3D<double> &p) { fUpdate = p; }
  const TVector3D<double> &GetUpdate() const { return fUpdate; }

  void AddNeighbour(TBETVector *v) { fNeighbours.push_back(v); }
  // Removes every occurrence.
  void RemoveNeighbour(const TBETVector *v);
  void AddTriangle(TBETTriangle *t) { fTriangles.push_back(t); }
  void RemoveTriangle(const TBETTriangle *t);
  const std::vector<TBETVector *> &GetNeighbours() const { return fNeighbours; }
  int GetNNeighbours() const { return static_cast<int>(fNeighbours.size()); }
  const std::vector<TBETTriangle *> &GetTriangles() const { return fTriangles; }
  int GetNTriangles() const { return static_cast<int>(fTriangles.size()); }

  // Mean position of the neighbours; the origin when there are none.
  TBETVector GetNeighbourhoodMedium() const;
  // The neighbourhood medium minus this position.
  TBETVector GetDifferenceVector() const;
  // Unit sum of the (area-weighted) normals of the vertex's triangles; zero
  // when that sum is zero.
  TVector3D<double> GetNeighbourhoodNormal() const;
  double GetMediumDistanceOfNeighbours() const;
  // A neighbour equal to v within 1e-8 in position and value, with v's index.
  bool IsNeighbourOf(const TValuedVector3D &v) const;

private:
  std::vector<TBETVector *> fNeighbours;
  std::vector<TBETTriangle *> fTriangles;
  TVector3D<double> fUpdate;
};

class TBETTriangle : public TValuedTriangle {
public:
  // Links itself into its vertices: into their triangle lists, and makes
  // them mutual neighbours, each listed once.
  TBETTriangle(TBETVector *p, TBETVector *q, TBETVector *r, const double &value = 0, const int &index = 0);
  TBETTriangle(const TBETTriangle &other);
  TBETTriangle &operator=(const TBETTriangle &) = delete;
  // Leaves its vertices' triangle lists; their neighbour links stay.
  ~TBETTriangle() override;

  TBETVector *GetBETVertex(int i) const {
    return const_cast<TBETVector *>(static_cast<const TBETVector *>(vertices[i]));
  }
  void Link();

  void AddToData(const double &v) { fData.push_back(v); }
  void ClearData() { fData.clear(); }
  const std::vector<double> &GetData() const { return fData; }

private:
  std::vector<double> fData;
};

// A vertex with a copy of its triangle list; the extraction does not use it.
class TBETMeshVector {
public:
  explicit TBETMeshVector(TBETVector *v) : fVector(v), fSecondary(v ? v->GetTriangles() : Triangles()) {}
  using Triangles = std::vector<TBETTriangle *>;
  TBETVector *GetVector() const { return fVector; }
  const Triangles &GetSecondaryTriangles() const { return fSecondary; }
  bool operator<(const TBETMeshVector &) const { return true; }

private:
  TBETVector *fVector;
  Triangles fSecondary;
};

class TBETMesh {
public:
  explicit TBETMesh(TBETVolume *volume);
  // An independent copy sharing the input and output volumes, without a mask.
  TBETMesh(const TBETMesh &other);
  TBETMesh &operator=(const TBETMesh &other);
  virtual ~TBETMesh();

  void Build();
  void Copy(const TBETMesh &other);
  void SetInputVolume(TBETVolume *volume) { fInput = volume; }
  // Deletes every triangle and vertex.
  void Clear();

  // The unit-sphere icosahedron, subdivided levels - 1 times.
  void CreateFromIcosahedron(int levels);
  // Splits every triangle into four at its edge midpoints.
  void Retessellate();
  void Update();
  void Translate(const TVector3D<double> &v);
  void Rescale(const double &s, const TVector3D<double> &c);

  int GetNPoints() const { return static_cast<int>(fPoints.size()); }
  int GetNTriangles() const { return static_cast<int>(fTriangles.size()); }
  const std::vector<TBETVector *> &GetPoints() const { return fPoints; }
  const std::vector<TBETTriangle *> &GetTriangles() const { return fTriangles; }
  TTextureMap *GetTextureMap() const { return fTextureMap.get(); }

  // The sphere of half the brain radius around the centre of gravity of the
  // initialised input volume.
  void Init();
  // One synchronous deformation step; iteration counts from 0, smoothing 0
  // switches the extra smoothing off. It keeps the connectivity it read
  // between calls: change it through the mesh's own operations.
  void Step(int iteration, double smoothing);
  double FindMediumDistanceOfNeighbours();
  // The self-intersection measure against a mesh of the same vertex count.
  double GetIntersections(const TBETMesh &other) const;

  double GetMeanEdgeLength() const { return fL; }
  // The constants of the last step.
  double GetBt() const { return fBt; }
  double GetE() const { return fE; }
  double GetF() const { return fF; }
  const TVector3D<double> *GetCentre() const { return fCentre.get(); }
  double GetRadius() const { return fRadius; }

  // The mask (1 outside the brain, 0 on and inside the surface).
  void CreateMask();
  void MaskMesh();
  void ApplyMask();
  // Subdivides the mesh once more and maps the input's voxels (those >= 0)
  // onto 0 … 255 of the output volume's maximum, all 0 when that is not
  // positive. Makes the output volume first when there is none; its caller
  // owns it then, as one from GetOutputVolume.
  void CreateTextureMap();
  TBETVolume *GetMask();
  // The input cut by the mask. The caller owns it; the mesh keeps a pointer.
  TBETVolume *GetOutputVolume();
  // Fills the mask from a voxel in depth-first order (an explicit stack).
  void CheckMaskNeighbours(int x, int y, int z);

  void SaveOffFile(const std::string &path) const;
  // Replaces the points and triangles; on failure keeps what was read.
  void LoadOffFile(const std::string &path);

protected:
  std::unique_ptr<TVector3D<double>> fCentre;
  float fDims[3];
  TBETVolume *fInput;
  double fL;
  std::unique_ptr<TBETVolume> fMask;
  short fMin, fMax;
  int fNX, fNY, fNZ;
  TBETVolume *fOutput;
  std::vector<TBETVector *> fPoints;
  double fRadius;
  short fT, fTLow, fTUp;
  std::unique_ptr<TTextureMap> fTextureMap;
  double fTM;
  std::vector<TBETTriangle *> fTriangles;
  double fBt, fE, fF;

private:
  // The connectivity as index arrays, for the steps: rebuilt after any change
  // of the points or triangles made through the mesh (and whenever their
  // counts differ from those it was built for).
  struct Topology {
    unsigned version = 0;
    size_t points = 0, triangles = 0;
    std::vector<int> neighbourStart, neighbours, triangleStart, trianglesOf, corners;
    std::vector<double> position, normal, vertexNormal, move;
  };
  Topology fTopology;
  unsigned fVersion = 1;
  void Changed() { ++fVersion; }
  const Topology &CurrentTopology();
  void ResetFields();
  bool Inside(int x, int y, int z) const {
    return x >= 0 && x < fNX && y >= 0 && y < fNY && z >= 0 && z < fNZ;
  }
};
