// A mesh file (Object File Format text) through the brain surface's reader,
// then what a deformation step reads of the mesh (each vertex's neighbours
// and triangles), and the mesh written and read back: the same counts and
// the same corners. Malformed files raise plat::Exception, which is the
// reader's way of saying no.

#include "fuzz/FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "plugins/skullstrip/TBETMesh.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzzsupport::WriteInput("input.off", data, size);
  TBETMesh mesh(nullptr);
  try {
    mesh.LoadOffFile(path);
  } catch (const plat::Exception &) {
    return 0;
  }
  for (const TBETVector *v : mesh.GetPoints()) {
    (void)v->GetNeighbourhoodNormal();
    (void)v->GetMediumDistanceOfNeighbours();
  }
  (void)mesh.FindMediumDistanceOfNeighbours();
  const std::string again = fuzzsupport::Scratch() + "again.off";
  mesh.SaveOffFile(again);
  TBETMesh back(nullptr);
  back.LoadOffFile(again);
  if (back.GetNPoints() != mesh.GetNPoints() || back.GetNTriangles() != mesh.GetNTriangles())
    __builtin_trap();
  for (int t = 0; t < mesh.GetNTriangles(); ++t)
    for (int k = 0; k < 3; ++k)
      if (back.GetTriangles()[t]->GetBETVertex(k)->GetId() !=
          mesh.GetTriangles()[t]->GetBETVertex(k)->GetId())
        __builtin_trap();
  return 0;
}
