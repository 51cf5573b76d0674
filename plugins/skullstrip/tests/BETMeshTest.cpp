/*
 * Checks the connectivity that triangles, vertices and meshes keep between them. Constructing a
 * triangle enters it in its three vertices and links them as neighbours; destroying it withdraws
 * the triangle but leaves the links. Subdivision, normals and neighbour means all build on these
 * lists. A mesh owns its points and triangles, so a copy needs its own objects with links that
 * stay inside the copy.
 */
#include "plugins/skullstrip/tests/SkullstripSupport.h"

#include <algorithm>
#include <set>

using bet_test::Length;

namespace {

// Exactly one entry is required, so a neighbour listed twice fails just like a missing one.
bool Lists(const TBETVector *v, const TBETVector *n) {
  const auto &l = v->GetNeighbours();
  return std::count(l.begin(), l.end(), n) == 1;
}

} // namespace

TEST(BETMesh, IcosahedronAndItsSubdivisions) {
  TBETMesh mesh(nullptr);
  mesh.CreateFromIcosahedron(1);
  ASSERT_EQ(mesh.GetNPoints(), 12);
  EXPECT_EQ(mesh.GetNTriangles(), 20);
  for (const TBETVector *p : mesh.GetPoints()) {
    EXPECT_EQ(p->GetNNeighbours(), 5);
    EXPECT_EQ(p->GetNTriangles(), 5);
  }
  EXPECT_EQ(mesh.GetTriangles()[0]->GetBETVertex(0)->GetId(), 4);
  EXPECT_EQ(mesh.GetTriangles()[0]->GetBETVertex(1)->GetId(), 7);
  EXPECT_EQ(mesh.GetTriangles()[0]->GetBETVertex(2)->GetId(), 8);

  mesh.Retessellate();
  // Splitting adds one vertex for each of the 30 edges (12 + 30 = 42) and turns each triangle into
  // four. The old vertices keep 5 neighbours and the new ones get 6.
  ASSERT_EQ(mesh.GetNPoints(), 42);
  EXPECT_EQ(mesh.GetNTriangles(), 80);
  for (const TBETVector *p : mesh.GetPoints()) {
    EXPECT_EQ(p->GetNNeighbours(), p->GetId() < 12 ? 5 : 6) << p->GetId();
    EXPECT_EQ(p->GetNTriangles(), p->GetId() < 12 ? 5 : 6) << p->GetId();
  }
  // The first split triangle (4, 7, 8) creates m_QR, m_PR, m_PQ in that order.
  const auto &pts = mesh.GetPoints();
  auto mid = [&](int a, int b) {
    return TVector3D<double>((pts[a]->x + pts[b]->x) * 0.5, (pts[a]->y + pts[b]->y) * 0.5,
                             (pts[a]->z + pts[b]->z) * 0.5);
  };
  // Retessellate leaves a new vertex at the plain midpoint of its edge, inside the unit sphere.
  // The meshes CreateFromIcosahedron builds have all their vertices at length 1, as checked below.
  EXPECT_DOUBLE_EQ(pts[12]->x, mid(7, 8).x);
  EXPECT_DOUBLE_EQ(pts[13]->z, mid(4, 8).z);
  EXPECT_DOUBLE_EQ(pts[14]->y, mid(4, 7).y);

  // Building again on a filled mesh replaces its contents. Level n has 20 * 4^(n-1) triangles, so
  // level 5 has 5120, and 5120 / 2 + 2 = 2562 vertices.
  mesh.CreateFromIcosahedron(5);
  ASSERT_EQ(mesh.GetNPoints(), 2562);
  EXPECT_EQ(mesh.GetNTriangles(), 5120);
  for (int i = 0; i < mesh.GetNPoints(); ++i) {
    const TBETVector *p = mesh.GetPoints()[i];
    // The id equals the position in the point list, which lets faces be written and compared by
    // id.
    ASSERT_EQ(p->GetId(), i);
    EXPECT_NEAR(Length(*p), 1.0, 1e-12);
    EXPECT_GE(p->GetNNeighbours(), 5);
    // Outward normals on the unit sphere.
    const TVector3D<double> n = p->GetNeighbourhoodNormal();
    EXPECT_NEAR(Length(n), 1.0, 1e-12);
    EXPECT_GT(n.x * p->x + n.y * p->y + n.z * p->z, 0.99) << i;
  }
}

TEST(BETMesh, VectorNeighbourhood) {
  TBETVector a(0, 0, 0, 0, 0), b(1, 0, 0, 1, 0), c(0, 1, 0, 2, 0), d(0, 0, 1, 3, 0);
  EXPECT_DOUBLE_EQ(a.GetNeighbourhoodMedium().x, 0.0);
  // A vertex without triangles yields a zero normal, so callers cannot count on unit length here.
  EXPECT_EQ(Length(a.GetNeighbourhoodNormal()), 0.0);
  {
    // The inner block ends the triangles' lifetime before the checks that follow it. Both
    // triangles share the edge a-c, the case in which a neighbour could be entered twice.
    TBETTriangle t1(&a, &b, &c), t2(&a, &c, &d);
    EXPECT_EQ(a.GetNNeighbours(), 3); // c listed once
    EXPECT_TRUE(Lists(&a, &c) && Lists(&c, &a) && Lists(&b, &c));
    const TBETVector m = a.GetNeighbourhoodMedium();
    EXPECT_DOUBLE_EQ(m.x, 1.0 / 3);
    EXPECT_DOUBLE_EQ(m.z, 1.0 / 3);
    const TBETVector s = b.GetDifferenceVector(); // (a + c) / 2 - b
    EXPECT_DOUBLE_EQ(s.x, -1.0);
    EXPECT_DOUBLE_EQ(s.y, 0.5);
    EXPECT_DOUBLE_EQ(a.GetMediumDistanceOfNeighbours(), 1.0);
    // (c - a) x (b - a) = -z for t1 and (d - a) x (c - a) = -x for t2.
    const TVector3D<double> n = a.GetNeighbourhoodNormal();
    // The two face normals add up to (-1, 0, -1), which normalises to -sqrt(0.5) in x and z.
    EXPECT_NEAR(n.x, -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(n.z, -std::sqrt(0.5), 1e-15);

    // A neighbour matches when its index is equal and its position agrees within a small
    // tolerance: 5e-9 off still passes, 1e-7 does not.
    EXPECT_TRUE(a.IsNeighbourOf(TValuedVector3D(1, 0, 0, 0, 1)));
    EXPECT_TRUE(a.IsNeighbourOf(TValuedVector3D(1 + 5e-9, 0, 0, 0, 1)));
    EXPECT_FALSE(a.IsNeighbourOf(TValuedVector3D(1 + 1e-7, 0, 0, 0, 1)));
    EXPECT_FALSE(a.IsNeighbourOf(TValuedVector3D(1, 0, 0, 0, 2))); // another index
  }
  // Deleting the triangles leaves the neighbour links.
  EXPECT_EQ(a.GetNTriangles(), 0);
  EXPECT_EQ(a.GetNNeighbours(), 3);
  EXPECT_TRUE(Lists(&d, &c));

  TBETVector copy(b);
  // A copied vertex lists the very same neighbour objects. Pointing the links at new vertices is
  // the work of the mesh copy, not of the vertex copy.
  EXPECT_EQ(copy.GetNeighbours(), b.GetNeighbours());
  EXPECT_EQ(copy.GetId(), 1);
  // SetUpdate only stores the new position; the vertex moves when Update is called.
  b.SetUpdate(TVector3D<double>(5, 6, 7));
  b.Update();
  EXPECT_EQ(b.z, 7.0);
}

TEST(BETMesh, DeletingATriangleOfTheMeshKeepsItsNeighbourLinks) {
  TBETMesh mesh(nullptr);
  mesh.CreateFromIcosahedron(1);
  TBETTriangle *t = mesh.GetTriangles()[0];
  TBETVector *p = t->GetBETVertex(0), *q = t->GetBETVertex(1);
  delete t;
  EXPECT_EQ(p->GetNTriangles(), 4);
  // The links have to survive because the edge p-q still belongs to the triangle on its other
  // side.
  EXPECT_TRUE(Lists(p, q) && Lists(q, p));
  // The mesh must not delete it a second time.
  const_cast<std::vector<TBETTriangle *> &>(mesh.GetTriangles()).erase(mesh.GetTriangles().begin());
}

TEST(BETMesh, ACopyIsIndependent) {
  TBETMesh mesh(nullptr);
  mesh.CreateFromIcosahedron(3);
  // A pending update must be carried over by the copy, yet leave the original vertex in place: its
  // length is still checked as 1 below.
  mesh.GetPoints()[7]->SetUpdate(TVector3D<double>(9, 9, 9));
  TBETMesh copy(mesh);
  ASSERT_EQ(copy.GetNPoints(), mesh.GetNPoints());
  ASSERT_EQ(copy.GetNTriangles(), mesh.GetNTriangles());
  EXPECT_EQ(copy.GetPoints()[7]->GetUpdate().y, 9.0);
  copy.Translate(TVector3D<double>(10, 0, 0));
  // The address sets show whether any link in the copy leads back to an object of the original.
  // Neighbours are then compared by id, since the pointers have to differ.
  const std::set<const void *> own(copy.GetPoints().begin(), copy.GetPoints().end());
  const std::set<const void *> ownTriangles(copy.GetTriangles().begin(), copy.GetTriangles().end());
  for (int i = 0; i < mesh.GetNPoints(); ++i) {
    const TBETVector *o = mesh.GetPoints()[i], *c = copy.GetPoints()[i];
    EXPECT_NEAR(Length(*o), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(c->x, o->x + 10);
    EXPECT_EQ(c->GetId(), o->GetId());
    ASSERT_EQ(c->GetNNeighbours(), o->GetNNeighbours());
    std::set<int> on, cn;
    for (const TBETVector *n : o->GetNeighbours())
      on.insert(n->GetId());
    for (const TBETVector *n : c->GetNeighbours()) {
      EXPECT_TRUE(own.count(n));
      cn.insert(n->GetId());
    }
    EXPECT_EQ(on, cn);
    for (const TBETTriangle *t : c->GetTriangles())
      EXPECT_TRUE(ownTriangles.count(t));
  }
  for (int i = 0; i < mesh.GetNTriangles(); ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(copy.GetTriangles()[i]->GetBETVertex(k)->GetId(),
                mesh.GetTriangles()[i]->GetBETVertex(k)->GetId());

  TBETMesh assigned(nullptr);
  assigned = copy;
  // The copy was shifted by 10 in x, so the scaling is done about that point and the distance from
  // it becomes 2.
  assigned.Rescale(2.0, TVector3D<double>(10, 0, 0));
  EXPECT_NEAR(Length(TVector3D<double>(assigned.GetPoints()[0]->x - 10, assigned.GetPoints()[0]->y,
                                       assigned.GetPoints()[0]->z)),
              2.0, 1e-12);
  EXPECT_NEAR(copy.GetPoints()[0]->x - 10, mesh.GetPoints()[0]->x, 1e-12);
}

TEST(BETMesh, MeshVectorKeepsATriangleListCopy) {
  TBETMesh mesh(nullptr);
  mesh.CreateFromIcosahedron(1);
  TBETMeshVector mv(mesh.GetPoints()[0]);
  EXPECT_EQ(mv.GetSecondaryTriangles(), mesh.GetPoints()[0]->GetTriangles());
  EXPECT_TRUE(mv < mv);
}
