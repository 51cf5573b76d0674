#pragma once
// The fibres of one set whose ids were seeded, as a poly data of their own
// with every point and cell array copied along. Fibres share no points, so
// a cell seed stands for exactly its own fibre; the copy is made on Update
// and kept until the seeds change. Unlike VTK's seeded connectivity filter
// it needs no cell links, which VTK cannot build for fibres of fewer than
// two points.

#include <vtkType.h>

#include <vector>

class vtkPolyData;

class FiberSubset {
public:
  FiberSubset();
  ~FiberSubset();
  FiberSubset(const FiberSubset &) = delete;
  FiberSubset &operator=(const FiberSubset &) = delete;

  void SetInputData(vtkPolyData *set);
  vtkPolyData *GetInput() const { return input; }
  void InitializeSeedList();
  void AddSeed(vtkIdType fibre);
  const std::vector<vtkIdType> &GetSeeds() const { return seeds; }
  void Update();
  // The seeded fibres in fibre order, each once; Update first.
  vtkPolyData *GetOutput() const { return output; }
  void Modified() { dirty = true; }

private:
  vtkPolyData *input = nullptr;
  vtkPolyData *output;
  std::vector<vtkIdType> seeds;
  bool dirty = true;
};

// The fibre of a set that holds point `point` (fibres own consecutive points); -1 when none.
vtkIdType FiberOfPoint(vtkPolyData *set, vtkIdType point);
// The points of fibre `fibre`, read from the line cells without the cell map.
void FiberPoints(vtkPolyData *set, vtkIdType fibre, vtkIdType &count, const vtkIdType *&points);
