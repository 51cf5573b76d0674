/*
 * Holds a triangle surface as vertices and triangles that point at each other, and builds,
 * refines, copies and moves it. A triangle enters itself in its corners' lists and makes them
 * neighbours when constructed; its destructor takes back only the triangle entries, so
 * Retessellate cuts outdated neighbour links itself. The mesh owns both kinds of object through
 * plain pointers and must delete triangles before vertices. New positions are first stored with
 * SetUpdate and then taken over by Update for all vertices. CurrentTopology flattens the links
 * into index arrays, cached until fVersion or a count changes.
 */
#include "plugins/skullstrip/TBETMesh.h"

#include "plugins/skullstrip/TBETVolume.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

// ---- TBETVector ----

TBETVector::TBETVector(const double &px, const double &py, const double &pz, const int &index,
                       const double &v)
    : TValuedVector3D(px, py, pz, v, index), fUpdate(px, py, pz) {}

TBETVector::TBETVector(const TVector3D<double> &p, const int &index, const double &v)
    : TValuedVector3D(p, v, index), fUpdate(p.x, p.y, p.z) {}

// Takes position, value and index but no links; Copy relies on this.
TBETVector::TBETVector(const TValuedVector3D &v) : TValuedVector3D(v), fUpdate(v.x, v.y, v.z) {}

// The copied lists still point at the original's neighbours and triangles, and those do not list
// the copy. The pending position restarts at the current one, whereas assignment takes over the
// other's fUpdate.
TBETVector::TBETVector(const TBETVector &o)
    : TValuedVector3D(o), fNeighbours(o.fNeighbours), fTriangles(o.fTriangles), fUpdate(o.x, o.y, o.z) {}

TBETVector &TBETVector::operator=(const TBETVector &o) {
  if (this != &o) {
    TValuedVector3D::operator=(o);
    fUpdate = o.fUpdate;
    fNeighbours = o.fNeighbours;
    fTriangles = o.fTriangles;
  }
  return *this;
}

TBETVector::~TBETVector() = default;

void TBETVector::RemoveNeighbour(const TBETVector *v) {
  fNeighbours.erase(std::remove(fNeighbours.begin(), fNeighbours.end(), v), fNeighbours.end());
}

void TBETVector::RemoveTriangle(const TBETTriangle *t) {
  fTriangles.erase(std::remove(fTriangles.begin(), fTriangles.end(), t), fTriangles.end());
}

TBETVector TBETVector::GetNeighbourhoodMedium() const {
  double sx = 0, sy = 0, sz = 0;
  for (const TBETVector *n : fNeighbours) {
    sx += n->x;
    sy += n->y;
    sz += n->z;
  }
  // Without neighbours the mean would be 0 / 0, so the origin is returned.
  if (fNeighbours.empty())
    return TBETVector(0.0, 0.0, 0.0, 0, 0.0);
  const double k = static_cast<double>(fNeighbours.size());
  return TBETVector(sx / k, sy / k, sz / k, 0, 0.0);
}

// Points from the vertex to the mean of its neighbours. A vertex without neighbours gets its own
// position negated, since the mean is then the origin.
TBETVector TBETVector::GetDifferenceVector() const {
  const TBETVector m = GetNeighbourhoodMedium();
  return TBETVector(m.x - x, m.y - y, m.z - z, 0, 0.0);
}

TVector3D<double> TBETVector::GetNeighbourhoodNormal() const {
  double nx = 0, ny = 0, nz = 0;
  for (const TBETTriangle *t : fTriangles) {
    const TVector3D<double> n = t->GetNormal();
    nx += n.x;
    ny += n.y;
    nz += n.z;
  }
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Normals that cancel out, or a vertex without triangles, give a zero vector instead of a
  // division by zero.
  if (len == 0.0)
    return TVector3D<double>(0.0, 0.0, 0.0);
  return TVector3D<double>(nx / len, ny / len, nz / len);
}

double TBETVector::GetMediumDistanceOfNeighbours() const {
  double sum = 0;
  for (const TBETVector *n : fNeighbours) {
    const double dx = n->x - x, dy = n->y - y, dz = n->z - z;
    sum += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return fNeighbours.empty() ? 0.0 : sum / static_cast<double>(fNeighbours.size());
}

// Compares with the value type's operator== and not by address, so v need not be a vertex of this
// mesh.
bool TBETVector::IsNeighbourOf(const TValuedVector3D &v) const {
  for (const TBETVector *n : fNeighbours)
    if (*n == v)
      return true;
  return false;
}

// ---- TBETTriangle ----

TBETTriangle::TBETTriangle(TBETVector *p, TBETVector *q, TBETVector *r, const double &value, const int &index)
    : TValuedTriangle(p, q, r, value, index) {
  Link();
}

// The copy shares the three vertices and links itself, so each corner then lists both triangles.
TBETTriangle::TBETTriangle(const TBETTriangle &other) : TValuedTriangle(other), fData(other.fData) { Link(); }

// Reaches into the corners, which must therefore still exist. Their neighbour links stay.
TBETTriangle::~TBETTriangle() {
  for (int i = 0; i < 3; ++i)
    GetBETVertex(i)->RemoveTriangle(this);
}

void TBETTriangle::Link() {
  for (int i = 0; i < 3; ++i) {
    TBETVector *a = GetBETVertex(i);
    a->AddTriangle(this);
    for (int j = 0; j < 3; ++j) {
      if (j == i)
        continue;
      TBETVector *b = GetBETVertex(j);
      // Two triangles sharing an edge both link its ends; removing before adding keeps each
      // neighbour listed once.
      a->RemoveNeighbour(b);
      a->AddNeighbour(b);
    }
  }
}

// ---- TBETMesh: construction and topology ----

TBETMesh::TBETMesh(TBETVolume *volume) : fInput(volume), fOutput(nullptr) { ResetFields(); }

TBETMesh::TBETMesh(const TBETMesh &other) : fInput(nullptr), fOutput(nullptr) {
  ResetFields();
  Copy(other);
}

TBETMesh &TBETMesh::operator=(const TBETMesh &other) {
  if (this != &other)
    Copy(other);
  return *this;
}

TBETMesh::~TBETMesh() { Clear(); }

// Leaves fInput, fOutput, the points and the triangles alone, so Build empties the mesh but keeps
// its volumes.
void TBETMesh::ResetFields() {
  fCentre.reset();
  fDims[0] = fDims[1] = fDims[2] = 0.0f;
  fL = 0.0;
  fMask.reset();
  fMin = fMax = 0;
  fNX = fNY = fNZ = 0;
  fRadius = 0.0;
  fT = fTLow = fTUp = 0;
  fTextureMap.reset();
  fTM = 0.0;
  fBt = fE = fF = 0.0;
}

void TBETMesh::Build() {
  Clear();
  ResetFields();
}

// Vertices, triangles, centre and texture map are duplicated, while the input and output volumes
// are shared. The mask is dropped and built anew by the next GetMask.
void TBETMesh::Copy(const TBETMesh &o) {
  Clear();
  fCentre = o.fCentre ? std::make_unique<TVector3D<double>>(*o.fCentre) : nullptr;
  std::copy(o.fDims, o.fDims + 3, fDims);
  fInput = o.fInput;
  fOutput = o.fOutput;
  fL = o.fL;
  fMask.reset();
  fMin = o.fMin;
  fMax = o.fMax;
  fNX = o.fNX;
  fNY = o.fNY;
  fNZ = o.fNZ;
  fRadius = o.fRadius;
  fT = o.fT;
  fTLow = o.fTLow;
  fTUp = o.fTUp;
  fTM = o.fTM;
  fBt = o.fBt;
  fE = o.fE;
  fF = o.fF;
  fTextureMap = o.fTextureMap ? std::make_unique<TTextureMap>(*o.fTextureMap) : nullptr;
  std::unordered_map<const TBETVector *, TBETVector *> map;
  map.reserve(o.fPoints.size());
  fPoints.reserve(o.fPoints.size());
  for (const TBETVector *p : o.fPoints) {
    // The cast selects the constructor without links. The plain copy would bring pointers into the
    // other mesh; the triangles built below create the links among the new vertices.
    auto *c = new TBETVector(static_cast<const TValuedVector3D &>(*p));
    c->SetUpdate(p->GetUpdate());
    fPoints.push_back(c);
    map.emplace(p, c);
  }
  fTriangles.reserve(o.fTriangles.size());
  for (const TBETTriangle *t : o.fTriangles) {
    // at throws if a triangle uses a vertex that is missing from the other mesh's point list.
    auto *c = new TBETTriangle(map.at(t->GetBETVertex(0)), map.at(t->GetBETVertex(1)),
                               map.at(t->GetBETVertex(2)), t->GetValue(), t->GetId());
    for (double d : t->GetData())
      c->AddToData(d);
    fTriangles.push_back(c);
  }
}

void TBETMesh::Clear() {
  Changed();
  // Triangles go first, because their destructor still calls RemoveTriangle on the corners.
  for (TBETTriangle *t : fTriangles)
    delete t;
  fTriangles.clear();
  for (TBETVector *p : fPoints)
    delete p;
  fPoints.clear();
}

// One level or fewer gives the bare solid of 12 vertices and 20 triangles. Each further level
// quadruples the triangles: three levels give 320 triangles on 162 vertices.
void TBETMesh::CreateFromIcosahedron(int levels) {
  Clear();
  // The squares of a and b add up to 1, so all twelve corners lie at distance 1 from the origin.
  const double a = 0.8506508084, b = 0.5257311121;
  const double v[12][3] = {{a, b, 0},   {-a, b, 0}, {-a, -b, 0}, {a, -b, 0}, {b, 0, a},   {b, 0, -a},
                           {-b, 0, -a}, {-b, 0, a}, {0, a, b},   {0, -a, b}, {0, -a, -b}, {0, a, -b}};
  for (int i = 0; i < 12; ++i)
    fPoints.push_back(new TBETVector(v[i][0], v[i][1], v[i][2], i, 0.0));
  // Listed with their final winding; each is built with the opposite one and
  // then has its second and third vertex exchanged, which fixes the order of
  // the neighbour lists.
  const int f[20][3] = {{4, 7, 8}, {4, 9, 7},  {5, 11, 6}, {5, 6, 10}, {0, 3, 4},  {0, 5, 3}, {2, 1, 7},
                        {2, 6, 1}, {8, 11, 0}, {8, 1, 11}, {9, 3, 10}, {9, 10, 2}, {8, 0, 4}, {11, 5, 0},
                        {4, 3, 9}, {5, 10, 3}, {7, 1, 8},  {6, 11, 1}, {7, 9, 2},  {6, 2, 10}};
  for (const auto &face : f) {
    auto *t = new TBETTriangle(fPoints[face[0]], fPoints[face[2]], fPoints[face[1]]);
    t->Swap(1, 2);
    fTriangles.push_back(t);
  }
  for (int level = 1; level < levels; ++level) {
    Retessellate();
    for (TBETVector *p : fPoints) {
      const double len = std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z);
      // Midpoints of edges lie inside the unit sphere and are pushed out to it: between vertices 0
      // and 3 the midpoint (0.85, 0, 0) becomes (1, 0, 0).
      p->SetUpdate(TVector3D<double>(p->x / len, p->y / len, p->z / len));
    }
    Update();
  }
}

// Splits each triangle into four by its edge midpoints without moving the old vertices. Ids must
// be unique, since edges are recognised by them.
void TBETMesh::Retessellate() {
  Changed();
  const std::vector<TBETTriangle *> old = fTriangles;
  // A midpoint is found by its edge: the same vertex the coordinate search
  // would find, since distinct midpoints lie far apart.
  std::unordered_map<uint64_t, TBETVector *> created;
  created.reserve(old.size() * 2);
  auto key = [](const TBETVector *p, const TBETVector *q) {
    const auto i = static_cast<uint32_t>(p->GetId()), j = static_cast<uint32_t>(q->GetId());
    // The smaller id goes into the upper half, so an edge has one key in both directions: 7 and 3,
    // or 3 and 7, give 3 above and 7 below.
    return i < j ? (static_cast<uint64_t>(i) << 32) | j : (static_cast<uint64_t>(j) << 32) | i;
  };
  std::vector<TBETTriangle *> next;
  next.reserve(old.size() * 4);
  for (TBETTriangle *t : old) {
    TBETVector *P = t->GetBETVertex(0), *Q = t->GetBETVertex(1), *R = t->GetBETVertex(2);
    TBETVector *mid[3] = {nullptr, nullptr, nullptr}; // QR, PR, PQ
    const TBETVector *ends[3][2] = {{Q, R}, {P, R}, {P, Q}};
    TBETVector *fresh[3];
    int nFresh = 0;
    for (int k = 0; k < 3; ++k) {
      const auto it = created.find(key(ends[k][0], ends[k][1]));
      if (it != created.end())
        mid[k] = it->second;
    }
    for (int k = 0; k < 3; ++k) {
      if (mid[k])
        continue;
      const TBETVector *u = ends[k][0], *w = ends[k][1];
      // The fresh vertices are not in fPoints yet, so nFresh is added: with 12 points the first
      // triangle's midpoints get 12, 13 and 14. This keeps id equal to list position, which
      // SaveOffFile needs when it writes ids as face indices.
      mid[k] = new TBETVector((u->x + w->x) * 0.5, (u->y + w->y) * 0.5, (u->z + w->z) * 0.5,
                              static_cast<int>(fPoints.size()) + nFresh, 0.0);
      created.emplace(key(u, w), mid[k]);
      fresh[nFresh++] = mid[k];
    }
    TBETVector *mQR = mid[0], *mPR = mid[1], *mPQ = mid[2];
    // The middle triangle and the three corner ones keep the winding of P, Q, R, so normals do not
    // flip.
    next.push_back(new TBETTriangle(mPQ, mQR, mPR));
    next.push_back(new TBETTriangle(mPR, P, mPQ));
    next.push_back(new TBETTriangle(mQR, R, mPR));
    next.push_back(new TBETTriangle(mPQ, Q, mQR));
    for (int k = 0; k < nFresh; ++k)
      fPoints.push_back(fresh[k]);
    // Old corners are now separated by a midpoint. For an edge shared by two triangles the second
    // removal finds nothing and does no harm.
    P->RemoveNeighbour(Q);
    P->RemoveNeighbour(R);
    Q->RemoveNeighbour(P);
    Q->RemoveNeighbour(R);
    R->RemoveNeighbour(P);
    R->RemoveNeighbour(Q);
  }
  for (TBETTriangle *t : old)
    delete t;
  fTriangles = std::move(next);
}

// The neighbours of vertex i occupy the range from neighbourStart[i] up to, not including,
// neighbourStart[i + 1]; triangles work the same way. If the first two vertices have 5 and 6
// neighbours, the starts are 0, 5, 11. The returned reference is to a member that the next rebuild
// overwrites.
const TBETMesh::Topology &TBETMesh::CurrentTopology() {
  Topology &t = fTopology;
  // The counts are compared as well because LoadOffFile and CreateFromIcosahedron append after
  // Clear without calling Changed again.
  if (t.version == fVersion && t.points == fPoints.size() && t.triangles == fTriangles.size())
    return t;
  std::unordered_map<const TBETVector *, int> vertexAt;
  std::unordered_map<const TBETTriangle *, int> triangleAt;
  vertexAt.reserve(fPoints.size());
  triangleAt.reserve(fTriangles.size());
  for (size_t i = 0; i < fPoints.size(); ++i)
    vertexAt.emplace(fPoints[i], static_cast<int>(i));
  for (size_t i = 0; i < fTriangles.size(); ++i)
    triangleAt.emplace(fTriangles[i], static_cast<int>(i));
  t.neighbourStart.assign(1, 0);
  t.triangleStart.assign(1, 0);
  t.neighbours.clear();
  t.trianglesOf.clear();
  t.corners.clear();
  for (const TBETVector *p : fPoints) {
    for (const TBETVector *n : p->GetNeighbours())
      t.neighbours.push_back(vertexAt.at(n));
    for (const TBETTriangle *tri : p->GetTriangles())
      t.trianglesOf.push_back(triangleAt.at(tri));
    t.neighbourStart.push_back(static_cast<int>(t.neighbours.size()));
    t.triangleStart.push_back(static_cast<int>(t.trianglesOf.size()));
  }
  for (const TBETTriangle *tri : fTriangles)
    for (int k = 0; k < 3; ++k)
      t.corners.push_back(vertexAt.at(tri->GetBETVertex(k)));
  // These arrays only get their size here, three numbers per entry; whoever uses them has to fill
  // them first.
  t.position.resize(fPoints.size() * 3);
  t.normal.resize(fTriangles.size() * 3);
  t.vertexNormal.resize(fPoints.size() * 3);
  t.move.resize(fPoints.size() * 3);
  t.version = fVersion;
  t.points = fPoints.size();
  t.triangles = fTriangles.size();
  return t;
}

void TBETMesh::Update() {
  for (TBETVector *p : fPoints)
    p->Update();
}

// Shifts the current positions only; a pending position in fUpdate is not shifted along.
void TBETMesh::Translate(const TVector3D<double> &v) {
  for (TBETVector *p : fPoints) {
    p->x += v.x;
    p->y += v.y;
    p->z += v.z;
  }
}

// The point c stays fixed: with s = 2 and c.x = 10, an x of 13 moves to 16. Like Translate, it
// leaves fUpdate as it is.
void TBETMesh::Rescale(const double &s, const TVector3D<double> &c) {
  for (TBETVector *p : fPoints) {
    p->x = c.x + s * (p->x - c.x);
    p->y = c.y + s * (p->y - c.y);
    p->z = c.z + s * (p->z - c.z);
  }
}
