/*
 * Copies chosen fibres of a poly data into a smaller one and maps between points and fibres
 * through the cell array's offsets. Setting an input, clearing the seeds or adding one only marks
 * the subset as stale; Update does the copying, so many seeds cost one rebuild. The output object
 * stays the same across rebuilds and only its contents change. Edits inside the input are not
 * noticed, and Modified must be called for them.
 */
#include "plugins/volumetrix/fibres/FiberSubset.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>

FiberSubset::FiberSubset() : output(vtkPolyData::New()) {}

FiberSubset::~FiberSubset() {
  output->Delete();
  if (input)
    input->UnRegister(nullptr);
}

void FiberSubset::SetInputData(vtkPolyData *set) {
  // The new set is registered before the old one is released, so passing the current input again
  // cannot destroy it in between.
  if (set)
    set->Register(nullptr);
  if (input)
    input->UnRegister(nullptr);
  input = set;
  dirty = true;
}

void FiberSubset::InitializeSeedList() {
  seeds.clear();
  dirty = true;
}

void FiberSubset::AddSeed(vtkIdType fibre) {
  seeds.push_back(fibre);
  dirty = true;
}

void FiberSubset::Update() {
  if (!dirty || !input)
    return;
  dirty = false;
  // Works on a copy, leaving the seed list as given. For a set of 8 fibres the seeds 5, 2, 5, 9
  // become 2, 5: sorted, without repeats and without ids out of range.
  std::vector<vtkIdType> fibres = seeds;
  std::sort(fibres.begin(), fibres.end());
  fibres.erase(std::unique(fibres.begin(), fibres.end()), fibres.end());
  const vtkIdType cells = input->GetLines() ? input->GetLines()->GetNumberOfCells() : 0;
  fibres.erase(
      std::remove_if(fibres.begin(), fibres.end(), [cells](vtkIdType f) { return f < 0 || f >= cells; }),
      fibres.end());
  output->Initialize();
  vtkIdType total = 0;
  for (vtkIdType f : fibres) {
    vtkIdType n;
    const vtkIdType *p;
    FiberPoints(input, f, n, p);
    total += n;
  }
  vtkPoints *points = vtkPoints::New();
  points->SetDataType(input->GetPoints()->GetDataType());
  points->Allocate(total);
  vtkCellArray *lines = vtkCellArray::New();
  lines->AllocateEstimate(static_cast<vtkIdType>(fibres.size()),
                          total / std::max<vtkIdType>(1, static_cast<vtkIdType>(fibres.size())));
  vtkPointData *pdIn = input->GetPointData(), *pdOut = output->GetPointData();
  vtkCellData *cdIn = input->GetCellData(), *cdOut = output->GetCellData();
  pdOut->CopyAllocate(pdIn, total);
  cdOut->CopyAllocate(cdIn, static_cast<vtkIdType>(fibres.size()));
  vtkIdType next = 0;
  for (vtkIdType f : fibres) {
    vtkIdType n;
    const vtkIdType *p;
    FiberPoints(input, f, n, p);
    lines->InsertNextCell(n);
    for (vtkIdType k = 0; k < n; ++k) {
      points->InsertNextPoint(input->GetPoints()->GetPoint(p[k]));
      pdOut->CopyData(pdIn, p[k], next);
      // next is the output point id; point, point data and cell entry must all use the same value
      // before it moves on.
      lines->InsertCellPoint(next++);
    }
    cdOut->CopyData(cdIn, f, lines->GetNumberOfCells() - 1);
  }
  output->SetPoints(points);
  output->SetLines(lines);
  points->Delete();
  lines->Delete();
}

namespace {
vtkIdType Offset(vtkCellArray *lines, vtkIdType i) {
  return lines->IsStorage64Bit() ? static_cast<vtkIdType>(lines->GetOffsetsArray64()->GetValue(i))
                                 : static_cast<vtkIdType>(lines->GetOffsetsArray32()->GetValue(i));
}
} // namespace

vtkIdType FiberOfPoint(vtkPolyData *set, vtkIdType point) {
  vtkCellArray *lines = set ? set->GetLines() : nullptr;
  if (!lines || point < 0)
    return -1;
  const vtkIdType cells = lines->GetNumberOfCells();
  // Offsets hold cells + 1 ascending values; the fibre is the last that starts at or before the point.
  vtkIdType lo = 0, hi = cells; // first offset > point lies in (lo, hi]
  if (cells == 0 || Offset(lines, cells) <= point)
    return -1;
  while (lo < hi) {
    // Rounding up is needed: with hi = lo + 1, rounding down would give mid = lo and never end.
    // For offsets 0, 3, 7 and point 4, mid 1 moves lo to 1, mid 2 moves hi to 1, and fibre 1 is
    // returned.
    const vtkIdType mid = (lo + hi + 1) / 2;
    if (Offset(lines, mid) <= point)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

void FiberPoints(vtkPolyData *set, vtkIdType fibre, vtkIdType &count, const vtkIdType *&points) {
  static thread_local vtkIdType none = 0;
  count = 0;
  // On failure callers get a count of 0 and a pointer that is not null. On success the pointer is
  // valid only until the cell array is next read or changed.
  points = &none;
  vtkCellArray *lines = set ? set->GetLines() : nullptr;
  if (!lines || fibre < 0 || fibre >= lines->GetNumberOfCells())
    return;
  lines->GetCellAtId(fibre, count, points);
}
