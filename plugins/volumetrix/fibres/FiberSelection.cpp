// Selection of fibres by the regions of the VOI container, and the marked
// groups with their property texts.
#include "plugins/volumetrix/fibres/FiberRenderer.h"

#include "platform/rtl/SysUtils.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/fibres/DTILookupTable.h"
#include "plugins/volumetrix/fibres/VoiContainer.h"

#include "plugins/volumetrix/fibres/FiberSubset.h"
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkLookupTable.h>
#include <vtkMath.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolygon.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>

namespace {
// The order matters: the label tables in the two property methods are indexed in step with it, and
// GetFiberProperties adds a unit to entry 2, ADC. Each array keeps two components per fibre, the
// sum of the value over the fibre's points and the sum of its squares.
const char *const kStatNames[6] = {"FA", "VR", "ADC", "LAMBDA_1", "LAMBDA_2", "LAMBDA_3"};

vtkUnsignedCharArray *MaskArray(vtkPolyData *p) {
  return vtkUnsignedCharArray::SafeDownCast(p->GetCellData()->GetArray("fibers"));
}

// f(set, fibre, mask array) for every fibre with a point in the voxel.
template <class F> void ForFibresIn(const FiberRenderer &r, const int voxel[3], F f) {
  // The codes stand for points, not fibres, so a fibre with several points listed here reaches f
  // several times. Both callers bear that: tagging sets the same bits again, and
  // FiberSubset::Update drops repeated seeds.
  for (uint64_t code : r.GetVoxelCell(voxel[0], voxel[1], voxel[2])) {
    const FiberRenderer::PointCode pc = FiberRenderer::getPointId(code);
    vtkPolyData *set = r.GetFiberSet(pc.set);
    if (!set)
      continue;
    const vtkIdType fibre = FiberOfPoint(set, pc.id);
    if (fibre >= 0)
      f(pc.set, fibre, MaskArray(set));
  }
}

std::string Stat(double mean, double dev) {
  return plat::FloatToStrF(mean, 5, 3) + " +- " + plat::FloatToStrF(dev, 5, 3);
}

// Mean and deviation from a sum and a sum of squares over n points.
void MeanAndDeviation(double s, double q, float n, double &mean, double &dev) {
  // Callers rule out n = 0 first. With s = 1.2, q = 0.5 and n = 3 the mean is 0.4 and the sample
  // variance (0.5 - 0.48) / 2 = 0.01, so dev ends as 0.1. A single point keeps dev at 0.
  mean = s / n;
  dev = 0;
  if (n >= 2) {
    dev = (q - s * s / n) / (n - 1);
    // Rounding can leave a tiny negative variance when the values are nearly equal, and its root
    // would be NaN.
    if (dev > 0)
      dev = std::sqrt(dev);
  }
}
} // namespace

unsigned char FiberRenderer::GetFiberMask(int set, int64_t fiber) const {
  vtkPolyData *p = GetFiberSet(set);
  return p ? MaskArray(p)->GetTypedComponent(fiber, 0) : 0;
}

// Tagging only updates the mask bytes; what is shown changes when one of the SelectFibers methods
// runs afterwards. A region index that does not exist leaves the masks as they are.
void FiberRenderer::tagFibers(int region) {
  VoiContainer::VoxelList *voxels = VoiContainer::getInstance()->GetVoi(region);
  if (!voxels)
    return;
  for (const auto &v : *voxels) {
    const int voxel[3] = {v[0], v[1], v[2]};
    tagFibersInVoxel(region, voxel);
  }
}

void FiberRenderer::tagFibersInVoxel(int region, const int voxel[3]) {
  VoiContainer *c = VoiContainer::getInstance();
  ForFibresIn(*this, voxel, [&](int, vtkIdType fibre, vtkUnsignedCharArray *mask) {
    // Component 0 of the "fibers" array is the region mask and component 1 a colour index. The
    // byte is read, extended and written back so that the bits of regions tagged earlier survive.
    unsigned char m = mask->GetTypedComponent(fibre, 0);
    c->SetMask(m, region);
    mask->SetTypedComponent(fibre, 0, m);
  });
}

void FiberRenderer::resetTaggedFibers() { ClearROIData(); }

// Prepares one FiberSubset per fibre set, at the same index as in fiberSets, and seeds the fibres
// of OR regions. Existing subsets are reused with an empty seed list. Returns whether OR regions
// exist. It also drops the traced polygons, so the ROI path must not come through here.
bool FiberRenderer::InitSelectionFilters() {
  ClearROIData();
  if (!selectionFilters.empty()) {
    for (FiberSubset *f : selectionFilters)
      f->InitializeSeedList();
  } else {
    for (vtkPolyData *set : fiberSets) {
      FiberSubset *f = new FiberSubset;
      f->SetInputData(set);
      f->InitializeSeedList();
      selectionFilters.push_back(f);
    }
  }
  VoiContainer *c = VoiContainer::getInstance();
  if (!c->HasType(TDiffusionDomainInterface::OR))
    return false;
  for (size_t i = 0; i < fiberSets.size(); ++i) {
    vtkUnsignedCharArray *mask = MaskArray(fiberSets[i]);
    // Fibres marked by an OR region are chosen whatever the AND and NOT regions say, so they are
    // seeded once here and the later passes need only look at the rest.
    for (vtkIdType j = 0; j < fiberSets[i]->GetLines()->GetNumberOfCells(); ++j)
      if (VoiContainer::IntersectOR(mask->GetTypedComponent(j, 0)))
        selectionFilters[i]->AddSeed(j);
  }
  return true;
}

void FiberRenderer::SelectFibersInVoxel(const int voxel[3]) {
  VoiContainer *c = VoiContainer::getInstance();
  ForFibresIn(*this, voxel, [&](int set, vtkIdType fibre, vtkUnsignedCharArray *mask) {
    const unsigned char m = mask->GetTypedComponent(fibre, 0);
    // Fibres with the OR mark were seeded by InitSelectionFilters already. The others need a mask
    // whose low four bits equal those of the type mask: with region 0 AND and region 1 NOT, a
    // fibre with mask 1 is taken and one with mask 3 is not.
    if (static_cast<size_t>(set) < selectionFilters.size() && !VoiContainer::IntersectOR(m) &&
        c->IntersectANDandNOT(m))
      selectionFilters[static_cast<size_t>(set)]->AddSeed(fibre);
  });
}

void FiberRenderer::SelectFibers(const std::vector<std::array<int32_t, 3>> &voxels) {
  InitSelectionFilters();
  for (const auto &v : voxels) {
    const int voxel[3] = {v[0], v[1], v[2]};
    SelectFibersInVoxel(voxel);
  }
  DisplayFibers();
}

void FiberRenderer::SelectFibers(const int box[6]) {
  InitSelectionFilters();
  // The upper bounds are exclusive here, unlike in VoiContainer::AddVoiVoxels: a box of 2, 4, 5,
  // 6, 7, 8 visits only the voxels (2, 5, 7) and (3, 5, 7).
  for (int x = box[0]; x < box[1]; ++x)
    for (int y = box[2]; y < box[3]; ++y)
      for (int z = box[4]; z < box[5]; ++z) {
        const int voxel[3] = {x, y, z};
        SelectFibersInVoxel(voxel);
      }
  DisplayFibers();
}

// Tests the mask of each fibre in each set instead of walking voxels, so the regions must have
// been tagged before. A fibre seeded both here and as an OR fibre still appears once in the
// output.
void FiberRenderer::SelectVOIFibers() {
  InitSelectionFilters();
  VoiContainer *c = VoiContainer::getInstance();
  if (c->HasType(TDiffusionDomainInterface::AND) || c->HasType(TDiffusionDomainInterface::NOT))
    for (size_t i = 0; i < fiberSets.size(); ++i) {
      vtkUnsignedCharArray *mask = MaskArray(fiberSets[i]);
      for (vtkIdType j = 0; j < fiberSets[i]->GetLines()->GetNumberOfCells(); ++j)
        if (c->IntersectANDandNOT(mask->GetTypedComponent(j, 0)))
          selectionFilters[i]->AddSeed(j);
    }
  DisplayFibers();
}

void FiberRenderer::SelectFibers() {
  // Traced polygons take precedence over voxel regions for as long as there are any.
  if (roiPolygons.empty())
    SelectVOIFibers();
  else
    SelectROIFibers();
}

void FiberRenderer::SelectROIFibers() {
  if (roiFibers)
    roiFibers->Delete();
  // The result is rebuilt from nothing on each call, because TagFibersInROIs only appends.
  // InitSelectionFilters is not called, as it would delete the polygons that are about to be
  // tested.
  roiFibers = AllocateFiberStructure();
  for (vtkPolyData *set : fiberSets)
    TagFibersInROIs(set);
  DisplayFibers();
}

void FiberRenderer::TagFibersInROIs(vtkPolyData *set) {
  if (!roiFibers || !set)
    return;
  // The two lists stay in step: from[a] and to[a] are the same statistic, taken only when both the
  // source and the result have it as a float array.
  std::vector<vtkFloatArray *> from, to;
  for (const char *name : kStatNames)
    if (auto *a = vtkFloatArray::SafeDownCast(set->GetCellData()->GetArray(name)))
      if (auto *b = vtkFloatArray::SafeDownCast(roiFibers->GetCellData()->GetArray(name))) {
        from.push_back(a);
        to.push_back(b);
      }
  auto *ids = vtkIntArray::SafeDownCast(roiFibers->GetCellData()->GetArray("cellIDs"));
  auto *setIds = vtkIntArray::SafeDownCast(set->GetCellData()->GetArray("cellIDs"));
  vtkUnsignedCharArray *mask = MaskArray(roiFibers);
  auto *colours = vtkUnsignedCharArray::SafeDownCast(set->GetPointData()->GetScalars());
  auto *roiColours = vtkUnsignedCharArray::SafeDownCast(roiFibers->GetPointData()->GetScalars());
  vtkLookupTable *table = DTILookupTable::getInstance()->getSingleColorTable(0);
  const int colors = table ? static_cast<int>(table->GetNumberOfColors()) : 1;
  vtkPoints *points = set->GetPoints();
  const vtkIdType cells = set->GetLines()->GetNumberOfCells();
  for (vtkIdType c = 0; c < cells; ++c) {
    vtkIdType n;
    const vtkIdType *cell;
    FiberPoints(set, c, n, cell);
    // One flag per trace, set by the first segment that crosses it and then left alone, which
    // spares further tests. Segments join point i - 1 to point i, so a fibre of fewer than two
    // points crosses nothing.
    std::vector<bool> passed(roiPolygons.size(), false);
    for (vtkIdType i = 1; i < n; ++i)
      for (size_t r = 0; r < passed.size(); ++r)
        if (!passed[r]) {
          double p[3], q[3];
          points->GetPoint(cell[i], p);
          points->GetPoint(cell[i - 1], q);
          passed[r] = PassThroughROI(p, q, static_cast<int>(r));
        }
    if (!ShouldFiberBeVisible(passed))
      continue;
    // From here on each array of roiFibers must grow by exactly one tuple per accepted fibre, and
    // the point colours by one value per point, or the data would slip against the cells.
    for (size_t a = 0; a < from.size(); ++a)
      to[a]->InsertNextTuple(from[a]->GetTuple(c));
    // Keeps the fibre's id from its source set; a set without the array falls back to the cell
    // index.
    ids->InsertNextValue(setIds ? setIds->GetValue(c) : static_cast<int>(c));
    roiFibers->GetLines()->InsertNextCell(n);
    // The copy starts with an empty region mask, since it was chosen by the traces, and gets a
    // random colour index in the second component.
    const unsigned char scalar[2] = {0, static_cast<unsigned char>(RandomIndex(colors))};
    mask->InsertNextTypedTuple(scalar);
    for (vtkIdType i = 0; i < n; ++i) {
      // Points are copied and numbered anew, so the cell refers to ids of roiFibers and not to
      // those of the source set.
      const vtkIdType id = roiFibers->GetPoints()->InsertNextPoint(points->GetPoint(cell[i]));
      roiFibers->GetLines()->InsertCellPoint(id);
      roiColours->InsertNextValue(colours->GetValue(cell[i]));
    }
  }
}

void FiberRenderer::SetROITrace(vtkPoints *points, int axis, int index) {
  if (!points || points->GetNumberOfPoints() == 0 || axis < 0 || axis > 2)
    return;
  // The trace goes one place after the given region: with -1, no current region, it fills slot 0.
  // A slot equal to the number of traces appends, a smaller one replaces, and a larger one is
  // refused so that no gap arises.
  const int slot = index + 1;
  if (slot < 0 || slot > GetNumberOfTraces())
    return;
  if (slot == GetNumberOfTraces()) {
    roiPolygons.push_back(nullptr);
    roiPlanes.push_back(nullptr);
  }
  const size_t s = static_cast<size_t>(slot);
  if (roiPolygons[s])
    roiPolygons[s]->Delete();
  if (roiPlanes[s])
    roiPlanes[s]->Delete();
  vtkPolygon *polygon = vtkPolygon::New();
  // The points are copied, so the caller may reuse or change its own. The polygon's corners are
  // then simply ids 0 to m - 1 in drawing order.
  polygon->GetPoints()->DeepCopy(points);
  const vtkIdType m = points->GetNumberOfPoints();
  polygon->GetPointIds()->SetNumberOfIds(m);
  for (vtkIdType i = 0; i < m; ++i)
    polygon->GetPointIds()->SetId(i, i);
  vtkPlane *plane = vtkPlane::New();
  double normal[3] = {0, 0, 0};
  // The plane is perpendicular to the chosen axis and runs through the first traced point; axis 2,
  // for instance, gives the normal (0, 0, 1).
  normal[axis] = 1;
  plane->SetNormal(normal);
  plane->SetOrigin(points->GetPoint(0));
  // The slots take over the references from New; ClearROIData or the next trace for the same slot
  // releases them. Both must be filled before SelectFibers, which reads them through
  // PassThroughROI.
  roiPolygons[s] = polygon;
  roiPlanes[s] = plane;
  SelectFibers();
}

bool FiberRenderer::PassThroughROI(const double p[3], const double q[3], int trace) const {
  if (trace < 0 || trace >= GetNumberOfTraces())
    return false;
  vtkPlane *plane = roiPlanes[static_cast<size_t>(trace)];
  vtkPolygon *polygon = roiPolygons[static_cast<size_t>(trace)];
  double normal[3], origin[3], t = 0, x[3];
  plane->GetNormal(normal);
  plane->GetOrigin(origin);
  double pp[3] = {p[0], p[1], p[2]}, qq[3] = {q[0], q[1], q[2]};
  const int hit = vtkPlane::IntersectWithLine(qq, pp, normal, origin, t, x);
  // For a segment parallel to the plane VTK reports no hit and sets t to a huge value. Such a
  // segment may still lie in the plane, so its point q is tested against the polygon instead of an
  // intersection. An ordinary miss, such as t = 1.5, ends here.
  const bool parallel = t > 999999999.0;
  if (!hit && !parallel)
    return false;
  double test[3] = {x[0], x[1], x[2]};
  if (parallel)
    std::copy(q, q + 3, test);
  vtkPoints *pts = polygon->GetPoints();
  double bounds[6];
  pts->GetBounds(bounds);
  std::vector<double> coords(3 * static_cast<size_t>(pts->GetNumberOfPoints()));
  for (vtkIdType i = 0; i < pts->GetNumberOfPoints(); ++i)
    pts->GetPoint(i, &coords[3 * static_cast<size_t>(i)]);
  // Only 1 means inside; the comparison also turns VTK's negative result for a degenerate polygon
  // into a miss.
  return vtkPolygon::PointInPolygon(test, static_cast<int>(pts->GetNumberOfPoints()), coords.data(), bounds,
                                    normal) == 1;
}

bool FiberRenderer::ShouldFiberBeVisible(const std::vector<bool> &passed) const {
  if (roiPolygons.empty())
    return true;
  VoiContainer *c = VoiContainer::getInstance();
  int k = 0, nNot = 0, nOr = 0, nAnd = 0;
  for (size_t r = 0; r < roiPolygons.size(); ++r) {
    int type = c->GetVoiType(static_cast<int>(r));
    // A trace whose region has no type yet, such as one drawn before its region is added, counts
    // as AND.
    if (type < 0)
      type = TDiffusionDomainInterface::AND;
    const bool hit = r < passed.size() && passed[r];
    if (type == TDiffusionDomainInterface::AND)
      ++k;
    if (!hit)
      continue;
    if (type == TDiffusionDomainInterface::NOT)
      ++nNot;
    else if (type == TDiffusionDomainInterface::OR)
      ++nOr;
    else if (type == TDiffusionDomainInterface::AND)
      ++nAnd;
  }
  if (nNot > 0)
    return false;
  // k counts the AND traces, hit or not. With two AND traces and one OR trace, a fibre through one
  // AND trace alone is hidden (nAnd 1, k 2), while a hit on the OR trace is enough to show it. A
  // hit on a NOT trace has already ruled the fibre out.
  return k == 0 || nOr > 0 || nAnd == k;
}

void FiberRenderer::ClearROIData() {
  if (roiFibers)
    roiFibers->Delete();
  // The null matters: SelectROIFibers deletes whatever roiFibers points to, and TagFibersInROIs
  // takes null to mean that there is nothing to fill.
  roiFibers = nullptr;
  for (vtkPolygon *p : roiPolygons)
    if (p)
      p->Delete();
  for (vtkPlane *p : roiPlanes)
    if (p)
      p->Delete();
  roiPolygons.clear();
  roiPlanes.clear();
}

void FiberRenderer::ClearSelectedFibers() {
  for (FiberSubset *f : selectionFilters)
    delete f;
  // With the list empty, the next InitSelectionFilters builds new subsets from the fibre sets
  // present at that time.
  selectionFilters.clear();
}

// Adds a synthetic set of straight fibres fanning out around the point (130, 130, 93). The angles
// phi and theta each take 11 values from 0 to 3.0 in steps of 0.3, which makes 121 fibres with ids
// 0 to 120.
void FiberRenderer::BuildRoiTestFibers() {
  vtkPolyData *set = AllocateFiberStructure();
  AppendSet(set);
  const int colors =
      static_cast<int>(DTILookupTable::getInstance()->getSingleColorTable(0)->GetNumberOfColors());
  auto *colours = vtkUnsignedCharArray::SafeDownCast(set->GetPointData()->GetScalars());
  vtkUnsignedCharArray *mask = MaskArray(set);
  auto *ids = vtkIntArray::SafeDownCast(set->GetCellData()->GetArray("cellIDs"));
  std::vector<vtkFloatArray *> stats;
  for (const char *name : kStatNames)
    if (auto *a = vtkFloatArray::SafeDownCast(set->GetCellData()->GetArray(name)))
      stats.push_back(a);
  int fibre = 0;
  for (int pi = 0; 0.3 * pi < 3.13; ++pi)
    for (int ti = 0; ti < 11; ++ti, ++fibre) {
      const double phi = 0.3 * pi, theta = 0.3 * ti;
      set->GetLines()->InsertNextCell(7);
      for (int k = 0; k < 7; ++k) {
        // The seven points lie at signed distances -60, -41, -22, -3, 16, 35 and 54 from the
        // centre along the fibre's direction.
        const double t = -60 + 19 * k;
        const vtkIdType id = set->GetPoints()->InsertNextPoint(t * std::sin(theta) * std::cos(phi) + 130,
                                                               t * std::sin(theta) * std::sin(phi) + 130,
                                                               t * std::cos(theta) + 93);
        set->GetLines()->InsertCellPoint(id);
        colours->InsertNextValue(static_cast<unsigned char>(RandomIndex(colors)));
      }
      const unsigned char scalar[2] = {0, static_cast<unsigned char>(RandomIndex(colors))};
      mask->InsertNextTypedTuple(scalar);
      ids->InsertNextValue(fibre);
      for (vtkFloatArray *a : stats)
        a->InsertNextTuple2(0, 0);
    }
}

// Freezes the displayed fibres as marked groups, one new group per fibre set, so later selections
// do not alter them. Returns the index of the last group, or -1 if there is none; two sets marked
// for the first time give groups 0 and 1 and return 1.
int FiberRenderer::MarkSelectedFibers() {
  for (int i = 0; i < GetNumberOfSets(); ++i) {
    vtkPolyData *shown = GetDisplayedFibers(i);
    FiberSubset *f = new FiberSubset;
    f->SetInputData(fiberSets[static_cast<size_t>(i)]);
    f->InitializeSeedList();
    auto *ids = vtkIntArray::SafeDownCast(shown->GetCellData()->GetArray("cellIDs"));
    // The displayed fibres are numbered differently from their source, so the cellIDs array leads
    // back to the cells of the full set. Without that array the group stays empty.
    for (vtkIdType c = 0; ids && c < shown->GetLines()->GetNumberOfCells(); ++c)
      f->AddSeed(ids->GetValue(c));
    markedFilters.push_back(f);
    markedHues.push_back(0.0f);
  }
  if (display)
    display->DisplayMarkedFibers(*this);
  return GetNumberOfMarkedGroups() - 1;
}

void FiberRenderer::DisplayMarkedFibers() {
  if (display)
    display->DisplayMarkedFibers(*this);
}

void FiberRenderer::SetMarkedFiberColor(int group, float r, float g, float b) {
  if (group < 0 || group >= GetNumberOfMarkedGroups())
    return;
  double h, s, v;
  vtkMath::RGBToHSV(r, g, b, &h, &s, &v);
  // Only the hue is kept, from r, g and b in 0 to 1; pure blue gives about 0.667. Greys have no
  // hue and come out as 0, the same as red.
  markedHues[static_cast<size_t>(group)] = static_cast<float>(h);
  if (display)
    display->UpdateMarkedColor(*this, group);
}

vtkPolyData *FiberRenderer::GetMarkedFibers(int group) const {
  if (group < 0 || group >= GetNumberOfMarkedGroups())
    return nullptr;
  FiberSubset *f = markedFilters[static_cast<size_t>(group)];
  // Update copies only if the seeds changed since the last call. The result belongs to the group's
  // subset, so callers must not delete it.
  f->Update();
  return f->GetOutput();
}

float FiberRenderer::GetMarkedHue(int group) const {
  return group >= 0 && group < GetNumberOfMarkedGroups() ? markedHues[static_cast<size_t>(group)] : 0.0f;
}

bool FiberRenderer::GetFiberProperties(vtkPolyData *fibers, int64_t cell, plat::TStringList *list) const {
  if (!fibers || !list || cell < 0 || cell >= fibers->GetLines()->GetNumberOfCells())
    return false;
  vtkIdType n;
  const vtkIdType *ids;
  FiberPoints(fibers, cell, n, ids);
  // An empty fibre would make the mean divide by zero, so it is refused before any text is added
  // to the list.
  if (n == 0)
    return false;
  float length = 0;
  for (vtkIdType i = 1; i < n; ++i) {
    double p[3], q[3];
    fibers->GetPoint(ids[i], p);
    fibers->GetPoint(ids[i - 1], q);
    length = static_cast<float>(length + std::sqrt(vtkMath::Distance2BetweenPoints(p, q)));
  }
  list->Add("Distance: " + plat::FloatToStrF(length, 5, 1) + " mm");
  const char *labels[6] = {"FA: ", "VR: ", "ADC: ", "Lambda_1: ", "Lambda_2: ", "Lambda_3: "};
  for (int i = 0; i < 6; ++i) {
    auto *a = vtkFloatArray::SafeDownCast(fibers->GetCellData()->GetArray(kStatNames[i]));
    if (!a)
      continue;
    double mean, dev;
    MeanAndDeviation(a->GetComponent(cell, 0), a->GetComponent(cell, 1), static_cast<float>(n), mean, dev);
    list->Add(labels[i] + Stat(mean, dev) + (i == 2 ? " x10-5 mm^2/s" : ""));
  }
  return true;
}

bool FiberRenderer::getMarkedFiberProperties(int group, plat::TStringList *list) const {
  vtkPolyData *fibers = GetMarkedFibers(group);
  if (!HasFibers() || !fibers || !list)
    return false;
  // The sums are pooled over the points of the whole group, so long fibres weigh more. A fibre of
  // 2 points with sum 1.0 and one of 8 points with sum 2.0 give 3.0 / 10 = 0.3, not 0.375, the
  // average of their two means.
  double s[6] = {}, q[6] = {};
  int64_t points = 0;
  const vtkIdType C = fibers->GetLines()->GetNumberOfCells();
  for (vtkIdType c = 0; c < C; ++c) {
    vtkIdType n;
    const vtkIdType *ids;
    FiberPoints(fibers, c, n, ids);
    points += n;
    for (int i = 0; i < 6; ++i)
      if (auto *a = vtkFloatArray::SafeDownCast(fibers->GetCellData()->GetArray(kStatNames[i]))) {
        s[i] += a->GetComponent(c, 0);
        q[i] += a->GetComponent(c, 1);
      }
  }
  if (points == 0)
    return false;
  list->Add(std::to_string(C) + " fibers");
  const char *labels[6] = {"FA : ", "VR : ", "ADC : ", "Lambda1:  ", "Lambda2:  ", "Lambda3:  "};
  for (int i = 0; i < 6; ++i) {
    if (!fibers->GetCellData()->GetArray(kStatNames[i]))
      continue;
    double mean, dev;
    MeanAndDeviation(s[i], q[i], static_cast<float>(points), mean, dev);
    list->Add(labels[i] + Stat(mean, dev));
  }
  return true;
}

void FiberRenderer::ClearMarkedFibers() {
  ClearMarkedFiberData();
  if (display)
    display->ClearMarkedFiberActors(*this);
}

// Releases the groups without telling the display; ClearMarkedFibers is the variant that also
// removes the actors. Subsets and hues share their index and must be cleared together.
void FiberRenderer::ClearMarkedFiberData() {
  for (FiberSubset *f : markedFilters)
    delete f;
  markedFilters.clear();
  markedHues.clear();
}
