/*
 * Turns a binary fibre stream into one VTK poly data per set, with colours, per-fibre statistics
 * and a voxel index of the points. LoadFibers and setInputFibers both end in BuildFibers, which
 * checks the header, runs ReadSets and drops all sets if parsing throws. A set number indexes the
 * poly data, the tracking properties, the direction flags and the shared colour tables alike, so
 * these grow and are cleared together. Points are queued unsorted while loading and sorted by
 * voxel on the first query. Drawing is left to an optional display, which is told after state
 * changes and before data goes.
 */
#include "plugins/volumetrix/fibres/FiberRenderer.h"

#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/CodePage.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/fibres/DTILookupTable.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include "plugins/volumetrix/fibres/FiberSubset.h"
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkIntArray.h>
#include <vtkLookupTable.h>
#include <vtkMath.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolygon.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <stdexcept>

namespace {

// Sixteen characters, matching the 16 bytes BuildFibers compares and ReadSets skips; the
// terminating zero is not part of the stream.
const char kMagic[] = "Velmorane-Fibers";
// The order is shared by three places: the flags in AllocateFiberStructure, the arrays collected
// in ReadSets and the value pairs in the stream. Changing it here alone would file values under
// the wrong name.
const char *const kStatNames[6] = {"FA", "VR", "ADC", "LAMBDA_1", "LAMBDA_2", "LAMBDA_3"};

// A stream that ends before a field, or a count that cannot fit in what is left.
struct ShortStream : std::runtime_error {
  ShortStream() : std::runtime_error("short stream") {}
};

class Reader {
public:
  Reader(const uint8_t *d, size_t n) : data(d), size(n) {}
  size_t Left() const { return size - at; }
  // `at` never passes `size`, because every read calls this first, so the subtraction in Left
  // cannot wrap.
  void Need(size_t n) const {
    if (n > Left())
      throw ShortStream();
  }
  // A count of items of at least `itemBytes` each that the rest can hold.
  int32_t Count(size_t itemBytes) {
    const int32_t n = Int();
    // The sign is tested before the cast, and the product is taken in 64 bits. With 100 bytes left
    // and 16 per item, 6 passes (96) and 7 throws (112), so a bad count fails before anything is
    // allocated for it.
    if (n < 0 || static_cast<uint64_t>(n) * itemBytes > Left())
      throw ShortStream();
    return n;
  }
  int32_t Int() {
    int32_t v;
    Copy(&v, 4);
    return v;
  }
  float Float() {
    float v;
    Copy(&v, 4);
    return v;
  }
  uint8_t Byte() {
    Need(1);
    return data[at++];
  }
  std::string Bytes(size_t n) {
    Need(n);
    std::string s(reinterpret_cast<const char *>(data + at), n);
    at += n;
    return s;
  }

private:
  void Copy(void *out, size_t n) {
    Need(n);
    // memcpy because fields may sit at any offset, while a cast pointer would need alignment. The
    // bytes are taken in the machine's own order.
    std::memcpy(out, data + at, n);
    at += n;
  }
  const uint8_t *data;
  size_t size;
  size_t at = 0;
};

// A 4x4 matrix addressed from 1 to 4, as the float** functions expect; row 0 and column 0 are
// padding. `rows` points into this object's own `v`, so pass it on through m() and do not copy the
// struct.
struct Matrix4 {
  float v[5][5] = {};
  float *rows[5];
  Matrix4() {
    for (int i = 0; i < 5; ++i)
      rows[i] = v[i];
  }
  float **m() { return rows; }
};

// The progress window of one loop, when the program installed one.
std::unique_ptr<RunProgress> StartProgress(const std::string &text, int max) {
  std::unique_ptr<RunProgress> p = RunFeedback::CreateProgress();
  if (p) {
    p->setStatText(text);
    p->setCancelVisible(false);
    p->setPos(0);
    p->setStep(1);
    p->setMax(max);
    p->Show();
  }
  return p;
}

} // namespace

FiberRenderer::FiberRenderer(TvtkBorlandRenderWindow *window, ImageVolumeHandler *handler)
    : renderWindow(window), volumeHandler(handler) {}

FiberRenderer::~FiberRenderer() {
  // The display lets go while the sets still exist. Clearing the pointer then keeps ClearFibers
  // from calling a display that has already detached.
  if (display)
    display->DetachRenderer(*this);
  display = nullptr;
  ClearFibers();
  ClearMarkedFibers();
}

int FiberRenderer::setInputFibers(const std::vector<uint8_t> *stream) {
  if (!stream)
    return -1;
  return BuildFibers(stream->data(), stream->size());
}

int FiberRenderer::LoadFibers(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    showGeneralMessage(itError, dtOK, "Error", "Problem opening file: " + std::string(std::strerror(errno)));
    return -1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    showGeneralMessage(itError, dtOK, "Error", "Problem opening file: " + std::string(std::strerror(errno)));
    return -1;
  }
  return BuildFibers(bytes.data(), bytes.size());
}

int FiberRenderer::BuildFibers(const uint8_t *data, size_t size) {
  // The size test comes first so that memcmp cannot read past a short buffer; an empty stream ends
  // here too.
  if (size < 16 || std::memcmp(data, kMagic, 16) != 0) {
    showGeneralMessage(itError, dtOK, "Error", "File is not recognized to contain any fiberdata.");
    return -1;
  }
  try {
    return ReadSets(data, size);
  } catch (const std::bad_alloc &) {
    // The set being read is already in the list, so this frees the half-filled one as well,
    // together with sets from earlier loads. bad_alloc must be caught before std::exception, its
    // base class.
    ClearFiberData();
    showGeneralMessage(itError, dtOK, "Error", "Too many fibers loaded: Out of memory!");
  } catch (const std::exception &) {
    ClearFiberData();
    showGeneralMessage(itError, dtOK, "Error", "An error occured while loading fibers.");
  }
  return -1;
}

int FiberRenderer::ReadSets(const uint8_t *data, size_t size) {
  Reader r(data + 16, size - 16);
  // With 0 each point carries a 4-byte index into a tensor table; with 1 it carries a finished
  // one-byte colour.
  const uint8_t colourMode = r.Byte();
  WinDomainInterface *domain = volumeHandler ? volumeHandler->getDomain() : nullptr;
  const int32_t idLength = r.Count(1);
  std::string identity = r.Bytes(static_cast<size_t>(idLength));
  // The identity may be padded with zeros; it is cut at the first one before the comparison.
  // Without a zero, find returns npos and the whole string stays.
  identity = identity.substr(0, identity.find('\0'));
  if (domain && identity != domain->getRefSeriesInsUID()) {
    const int answer =
        showGeneralMessage(itWarning, dtYesNo, "Warning",
                           "The reconstructed fibers are not co-registered with the current dataset."
                           "The fibers may therefore not be correctly visualized."
                           "Do you want want to proceed?");
    // Refusing leaves here before the flags or any set have been touched, so what was loaded
    // earlier stays.
    if (answer != 6)
      return -1;
  }
  const int dims[3] = {volumeHandler ? volumeHandler->getDimension(0) : 0,
                       volumeHandler ? volumeHandler->getDimension(1) : 0,
                       volumeHandler ? volumeHandler->getDimension(2) : 0};
  const float size3[3] = {volumeHandler ? volumeHandler->getVoxelSize(0) : 1.0f,
                          volumeHandler ? volumeHandler->getVoxelSize(1) : 1.0f,
                          volumeHandler ? volumeHandler->getVoxelSize(2) : 1.0f};
  const int32_t columns = r.Int(), slices = r.Int();
  const bool gridsDiffer = columns != dims[0] || slices != dims[2];
  const int32_t orientation = r.Int(), flip = r.Int();
  Matrix4 stream, m;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      stream.v[i][j] = r.Float();
  if (gridsDiffer && domain && domain->getImageGeometry_M())
    getTransformationMatrix(domain->getImageGeometry_M(), stream.m(), m.m());
  const int32_t flags = r.Int();
  // These members must be set before AllocateFiberStructure, which creates the arrays from them.
  // Flags of 9 mean FA and the eigenvalues: K is 1 + 3 = 4, and each fibre carries 4 pairs, 32
  // bytes.
  hasFA = flags & 1;
  hasVR = flags & 2;
  hasADC = flags & 4;
  hasEigenvalues = flags & 8;
  const int K = GetNumberOfTensorProperties();

  std::map<int32_t, std::array<float, 3>> tensors;
  if (colourMode == 0) {
    // A record is 16 bytes: the index and three floats. If an index occurs twice, the later
    // direction replaces the earlier one.
    const int32_t T = r.Count(16);
    for (int32_t t = 0; t < T; ++t) {
      const int32_t index = r.Int();
      std::array<float, 3> d;
      for (float &c : d)
        c = r.Float();
      tensors[index] = d;
    }
  }
  const size_t itemBytes = colourMode == 0 ? 4 : 1;
  vtkImageData *image = volumeHandler ? volumeHandler->getImageData() : nullptr;
  // 28 bytes is the smallest set: fibre count, point count, description length and four floats,
  // with an empty description and no fibres.
  const int32_t S = r.Count(28);
  for (int32_t s = 0; s < S; ++s) {
    const int32_t F = r.Count(4 + 8u * static_cast<size_t>(K));
    r.Int(); // the tracker's point count
    vtkPolyData *set = AllocateFiberStructure();
    // Appended before it is filled, so that an exception further down finds the set in the list
    // and it gets released. This also builds the colour table that is looked up below.
    AppendSet(set);
    const int setIndex = GetNumberOfSets() - 1;
    TrackingProperties &props = *trackingProperties.back();
    const int32_t d = r.Int();
    // A negative length has to be refused before the cast to size_t, which would make it huge.
    if (d < 0 || d > 255)
      throw ShortStream();
    props.description = plat::Windows1252ToUtf8(r.Bytes(static_cast<size_t>(d)));
    props.faThreshold = r.Float();
    props.angleThreshold = r.Float();
    props.minLength = r.Float();
    props.seedCount = static_cast<int32_t>(r.Float());
    // For 25000 fibres the step is 10 and the maximum 2500, reached by stepping at fibres 0, 10,
    // 20 and so on.
    const int step = LoadStep(F);
    std::unique_ptr<RunProgress> progress = StartProgress("Visualizing fibers...", F / step);

    vtkPoints *points = set->GetPoints();
    vtkCellArray *lines = set->GetLines();
    auto *pointColours = vtkUnsignedCharArray::SafeDownCast(set->GetPointData()->GetScalars());
    auto *fibers = vtkUnsignedCharArray::SafeDownCast(set->GetCellData()->GetArray("fibers"));
    auto *cellIds = vtkIntArray::SafeDownCast(set->GetCellData()->GetArray("cellIDs"));
    std::vector<vtkFloatArray *> stats;
    // Collects just the arrays this set has, in stream order, so the loop over `stats` below
    // consumes exactly K pairs per fibre.
    for (const char *name : kStatNames)
      if (auto *a = vtkFloatArray::SafeDownCast(set->GetCellData()->GetArray(name)))
        stats.push_back(a);
    const int colors =
        static_cast<int>(DTILookupTable::getInstance()->getSingleColorTable(setIndex)->GetNumberOfColors());
    std::vector<float> xyz;
    for (int32_t j = 0; j < F; ++j) {
      // A fibre is stored as its count, all positions, the statistics pairs, then one colour item
      // per point. That is why positions wait in `xyz` until the pairs have been read. The count
      // check covers positions and colours, which bounds the resize.
      const int32_t N = r.Count(12 + itemBytes);
      xyz.resize(3 * static_cast<size_t>(N));
      for (int32_t k = 0; k < N; ++k) {
        float x = r.Float(), y = r.Float(), z = r.Float();
        if (flip)
          z = static_cast<float>(slices - 1) - z;
        // The matrix works on mirrored slices, so z is mirrored before it and back after it, the
        // second time with the current volume's slice count. With 40 slices and `flip` set, z = 5
        // becomes 34 above and 5 again here.
        if (gridsDiffer) {
          z = static_cast<float>(slices - 1) - z;
          double p[3] = {x, y, z};
          transformPoint(p, m.m());
          x = static_cast<float>(p[0]);
          y = static_cast<float>(p[1]);
          z = static_cast<float>(dims[2] - 1) - static_cast<float>(p[2]);
        }
        // Rows are counted from the other end in the volume. With 256 rows of 0.9, y = 10 becomes
        // 245 and is stored as 220.5.
        y = static_cast<float>(dims[1] - 1) - y;
        xyz[3 * static_cast<size_t>(k)] = x * size3[0];
        xyz[3 * static_cast<size_t>(k) + 1] = y * size3[1];
        xyz[3 * static_cast<size_t>(k) + 2] = z * size3[2];
      }
      for (vtkFloatArray *a : stats) {
        // Braces guarantee that the two reads run left to right; as function arguments their order
        // would be open.
        const float pair[2] = {r.Float(), r.Float()};
        a->InsertNextTypedTuple(pair);
      }
      // Every cell array gets one tuple per fibre, even for a fibre without points, so tuple j
      // belongs to line j.
      cellIds->InsertNextValue(j);
      lines->InsertNextCell(N);
      const unsigned char scalar[2] = {0, static_cast<unsigned char>(RandomIndex(colors))};
      fibers->InsertNextTypedTuple(scalar);
      for (int32_t k = 0; k < N; ++k) {
        const float *p = &xyz[3 * static_cast<size_t>(k)];
        const vtkIdType id = points->InsertNextPoint(p[0], p[1], p[2]);
        lines->InsertCellPoint(id);
        if (image) {
          int ijk[3];
          double pc[3];
          double world[3] = {p[0], p[1], p[2]};
          // Fails for a point outside the image: it is still drawn but gets no entry in the voxel
          // index. `ijk` is the lower corner of the enclosing cell, not the nearest voxel.
          if (image->ComputeStructuredCoordinates(world, ijk, pc))
            AddPoint(ijk, setIndex, id);
        }
        if (colourMode == 1) {
          pointColours->InsertNextValue(r.Byte());
        } else {
          auto t = tensors.find(r.Int());
          // An index missing from the table abandons the whole load, since BuildFibers catches
          // this and clears the data.
          if (t == tensors.end())
            throw std::runtime_error("FiberRenderer::BuildFibers : Mismatching tensor index");
          pointColours->InsertNextValue(
              static_cast<unsigned char>(DTILookupTable::getDirectionalIndex(t->second.data(), orientation)));
        }
      }
      if (progress && j % step == 0)
        progress->Step();
    }
    progress.reset();
  }
  // The number of sets in this stream, not the total held after several loads.
  return S;
}

int FiberRenderer::RandomIndex(int colors) {
  // A distribution from 0 to -1 would be undefined, so an empty table gives 0. The generator does
  // not advance in this case.
  if (colors <= 1)
    return 0;
  return std::uniform_int_distribution<int>(0, colors - 1)(random);
}

// Takes over the caller's reference to `set`, which ClearFiberData later releases. The push must
// come first, because the table's index is the new count minus one.
void FiberRenderer::AppendSet(vtkPolyData *set) {
  fiberSets.push_back(set);
  trackingProperties.push_back(std::make_unique<TrackingProperties>());
  DTILookupTable::getInstance()->BuildSingleColorLUT(GetNumberOfSets() - 1, 0.0f);
  colorByDirection.push_back(false);
}

// The caller owns the returned reference. Each part is released right after it is attached, which
// leaves the poly data as its only owner.
vtkPolyData *FiberRenderer::AllocateFiberStructure() const {
  vtkPolyData *p = vtkPolyData::New();
  vtkPoints *points = vtkPoints::New();
  p->SetPoints(points);
  points->Delete();
  vtkCellArray *lines = vtkCellArray::New();
  p->SetLines(lines);
  lines->Delete();
  vtkUnsignedCharArray *colours = vtkUnsignedCharArray::New();
  colours->SetNumberOfComponents(1);
  p->GetPointData()->SetScalars(colours);
  colours->Delete();
  vtkUnsignedCharArray *fibers = vtkUnsignedCharArray::New();
  fibers->SetNumberOfComponents(2);
  fibers->SetName("fibers");
  p->GetCellData()->SetScalars(fibers);
  fibers->Delete();
  vtkIntArray *ids = vtkIntArray::New();
  ids->SetName("cellIDs");
  p->GetCellData()->AddArray(ids);
  ids->Delete();
  const bool enabled[6] = {hasFA, hasVR, hasADC, hasEigenvalues, hasEigenvalues, hasEigenvalues};
  for (int i = 0; i < 6; ++i)
    if (enabled[i]) {
      vtkFloatArray *a = vtkFloatArray::New();
      a->SetNumberOfComponents(2);
      a->SetName(kStatNames[i]);
      p->GetCellData()->AddArray(a);
      a->Delete();
    }
  return p;
}

// Affects only sets allocated afterwards; existing ones keep their arrays. The next load
// overwrites these flags from its stream.
void FiberRenderer::SetPropertyFlags(bool fa, bool vr, bool adc, bool eigenvalues) {
  hasFA = fa;
  hasVR = vr;
  hasADC = adc;
  hasEigenvalues = eigenvalues;
}

int FiberRenderer::GetNumberOfTensorProperties() const {
  return static_cast<int>(hasFA) + static_cast<int>(hasVR) + static_cast<int>(hasADC) +
         (hasEigenvalues ? 3 : 0);
}

void FiberRenderer::DisplayFibers() {
  if (display && HasFibers())
    display->DisplayFibers(*this);
}

void FiberRenderer::SetOpacity(float value) {
  // Kept even without a display, so one attached later can still ask for it.
  opacity = value;
  if (display)
    display->UpdateOpacityAndVisibility(*this);
}

void FiberRenderer::setVisibility(bool v, int) {
  visible = v;
  if (display)
    display->UpdateOpacityAndVisibility(*this);
}

bool FiberRenderer::getVisibility(int set) const {
  // One flag serves all sets; the set number is only checked for range, and without a display
  // nothing counts as visible.
  return display && set >= 0 && set < GetNumberOfSets() && visible;
}

void FiberRenderer::setColor(int set, float r, float g, float b) {
  if (set < 0 || set >= GetNumberOfSets())
    return;
  double h, s, v;
  vtkMath::RGBToHSV(r, g, b, &h, &s, &v);
  vtkLookupTable *t = DTILookupTable::getInstance()->getSingleColorTable(set);
  // Only the hue of the given colour survives: dark green (0, 0.5, 0) has hue 1/3, and getColor
  // then reports full green, 65280. The table is rebuilt before setColorByDirection tells the
  // display to redraw.
  t->SetHueRange(h, h);
  t->ForceBuild();
  setColorByDirection(set, false);
}

void FiberRenderer::setColorByDirection(int set, bool flag) {
  if (set < 0 || set >= GetNumberOfSets())
    return;
  colorByDirection[static_cast<size_t>(set)] = flag;
  if (display)
    display->UpdateSetColor(*this, set);
}

bool FiberRenderer::isColoredByDirection(int set) const {
  return set >= 0 && set < GetNumberOfSets() && colorByDirection[static_cast<size_t>(set)];
}

uint32_t FiberRenderer::getColor(int set) const {
  if (set < 0 || set >= GetNumberOfSets())
    return 0;
  if (colorByDirection[static_cast<size_t>(set)])
    return 0xFF00000Fu;
  const double hue = DTILookupTable::getInstance()->getSingleColorTable(set)->GetHueRange()[0];
  double rgb[3];
  vtkMath::HSVToRGB(hue, 1.0, 1.0, &rgb[0], &rgb[1], &rgb[2]);
  uint32_t c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = std::min(static_cast<uint32_t>(rgb[i] * 255), 255u);
  // Red is in the lowest byte, then green, then blue.
  return c[0] + 256 * c[1] + 65536 * c[2];
}

// The angle is stored in radians and returned in degrees, so 0.7854 gives about 45. For an unknown
// set the result is 0 and the three outputs are left untouched.
float FiberRenderer::getTerminationCriterias(int set, float &fa, float &angle, float &minLength) const {
  const TrackingProperties *p = GetTrackingProperties(set);
  if (!p)
    return 0;
  fa = p->faThreshold;
  angle = static_cast<float>(vtkMath::DegreesFromRadians(static_cast<double>(p->angleThreshold)));
  minLength = p->minLength;
  return minLength;
}

std::string FiberRenderer::getDescription(int set) const {
  const TrackingProperties *p = GetTrackingProperties(set);
  return p ? p->description : std::string();
}

vtkPolyData *FiberRenderer::GetFiberSet(int set) const {
  return set >= 0 && set < GetNumberOfSets() ? fiberSets[static_cast<size_t>(set)] : nullptr;
}

const TrackingProperties *FiberRenderer::GetTrackingProperties(int set) const {
  return set >= 0 && set < GetNumberOfSets() ? trackingProperties[static_cast<size_t>(set)].get() : nullptr;
}

vtkPolyData *FiberRenderer::GetDisplayedFibers(int set) const {
  if (set < 0 || set >= GetNumberOfSets())
    return nullptr;
  // Traced fibres win over the selection and are the same object for every valid set number. A
  // filter is updated before its output is handed out; the caller does not own the result.
  if (roiFibers)
    return roiFibers;
  if (!selectionFilters.empty()) {
    FiberSubset *f = selectionFilters[static_cast<size_t>(set)];
    f->Update();
    return f->GetOutput();
  }
  return fiberSets[static_cast<size_t>(set)];
}

void FiberRenderer::ClearFibers() {
  // The actors go first, while the data they draw still exists.
  ClearFiberActors();
  ClearFiberData();
  ClearSelectedFibers();
}

void FiberRenderer::ClearFiberActors() {
  if (display)
    display->ClearFiberActors(*this);
}

void FiberRenderer::ClearFiberData() {
  ClearOccupiedPoints();
  ClearROIData();
  ClearSelectedFibers();
  for (vtkPolyData *p : fiberSets)
    p->Delete();
  fiberSets.clear();
  DTILookupTable::getInstance()->clearSingleColorLUTs();
  colorByDirection.clear();
  trackingProperties.clear();
}

void FiberRenderer::ClearOccupiedPoints() {
  // Swapping with an empty vector gives the memory back, which clear() would not. With all three
  // empty, the next AddPoint takes the volume's dimensions afresh.
  std::vector<std::pair<uint64_t, uint64_t>>().swap(pendingPoints);
  std::vector<uint64_t>().swap(cellStart);
  std::vector<uint64_t>().swap(cellCodes);
}

bool FiberRenderer::AddPoint(const int ijk[3], int set, int64_t id) {
  if (!volumeHandler)
    return false;
  // The grid size is fixed by the first point. Reading it again later would change the strides and
  // misplace points already stored.
  if (!HasOccupiedPoints())
    for (int a = 0; a < 3; ++a)
      indexDims[a] = volumeHandler->getDimension(a);
  for (int a = 0; a < 3; ++a)
    if (ijk[a] < 0 || ijk[a] >= indexDims[a])
      return false;
  pendingPoints.emplace_back(static_cast<uint64_t>(GetPointIndex(ijk[0], ijk[1], ijk[2])),
                             EncodePoint(set, id));
  return true;
}

// Merges the queued points into the sorted index. Each run walks the whole grid, so alternating
// additions and queries is expensive; add all points first.
void FiberRenderer::CompactIndex() const {
  if (pendingPoints.empty())
    return;
  const size_t cells = static_cast<size_t>(indexDims[0] + 1) * static_cast<size_t>(indexDims[1] + 1) *
                       static_cast<size_t>(indexDims[2] + 1);
  // Counting sort, stable: the codes already indexed come first in each cell.
  std::vector<uint64_t> start(cells + 1, 0);
  for (size_t c = 0; c + 1 < cellStart.size(); ++c)
    start[c + 1] += cellStart[c + 1] - cellStart[c];
  // Counts go one slot up so that the running sum turns them into starts. Points in cells 0, 2 and
  // 2 of a three-cell grid give 0, 1, 0, 2 and then 0, 1, 1, 3: cell 2 owns codes 1 and 2.
  for (const auto &p : pendingPoints)
    ++start[p.first + 1];
  for (size_t c = 0; c < cells; ++c)
    start[c + 1] += start[c];
  std::vector<uint64_t> codes(start[cells]);
  // Separate write positions, because `start` must stay intact to become the new `cellStart`.
  std::vector<uint64_t> next(start.begin(), start.end() - 1);
  for (size_t c = 0; c + 1 < cellStart.size(); ++c)
    for (uint64_t k = cellStart[c]; k < cellStart[c + 1]; ++k)
      codes[next[c]++] = cellCodes[k];
  for (const auto &p : pendingPoints)
    codes[next[p.first]++] = p.second;
  // Swapped only once all allocations have succeeded, so running out of memory leaves the old
  // index and the queue as they were.
  cellStart.swap(start);
  cellCodes.swap(codes);
  std::vector<std::pair<uint64_t, uint64_t>>().swap(pendingPoints);
}

size_t FiberRenderer::GetIndexBytes() const {
  // Capacity, not size, since that is what is really held. A queued point costs 16 bytes, a sorted
  // one 8 plus its share of the grid.
  return pendingPoints.capacity() * sizeof(pendingPoints[0]) + cellStart.capacity() * sizeof(uint64_t) +
         cellCodes.capacity() * sizeof(uint64_t);
}

// k runs fastest, and each axis is one longer than the volume, as in CompactIndex. For dimensions
// 4, 5, 6 voxel (1, 2, 3) is 1*6*7 + 2*7 + 3 = 59. Ranges are not checked here; AddPoint and
// GetVoxelCell do that first.
int64_t FiberRenderer::GetPointIndex(int i, int j, int k) const {
  const int *d = indexDims;
  if (!HasOccupiedPoints() && volumeHandler)
    return static_cast<int64_t>(i) * (volumeHandler->getDimension(1) + 1) *
               (volumeHandler->getDimension(2) + 1) +
           static_cast<int64_t>(j) * (volumeHandler->getDimension(2) + 1) + k;
  return static_cast<int64_t>(i) * (d[1] + 1) * (d[2] + 1) + static_cast<int64_t>(j) * (d[2] + 1) + k;
}

FiberRenderer::VoxelCell FiberRenderer::GetVoxelCell(int i, int j, int k) const {
  if (!HasOccupiedPoints() || i < 0 || j < 0 || k < 0 || i >= indexDims[0] || j >= indexDims[1] ||
      k >= indexDims[2])
    return {};
  // Sorting happens inside a const query, hence the mutable members. The returned cell points into
  // `cellCodes`, so it is valid only until a later query sorts in new points or the index is
  // cleared.
  CompactIndex();
  const size_t c = static_cast<size_t>(GetPointIndex(i, j, k));
  return {cellCodes.data() + cellStart[c], static_cast<size_t>(cellStart[c + 1] - cellStart[c])};
}

void FiberRenderer::getTransformationMatrix(float **a, float **b, float **out) {
  ImageVolumeHandler::GetTransformationMatrix(a, b, out);
}

void FiberRenderer::transformPoint(double p[3], float **m) {
  // All three rows need the original p, so results are gathered apart and copied at the end.
  // Column 4 is the translation; the matrix's fourth row is not used.
  double r[3];
  for (int i = 0; i < 3; ++i)
    r[i] = static_cast<float>(m[i + 1][1] * p[0] + m[i + 1][2] * p[1] + m[i + 1][3] * p[2] + m[i + 1][4]);
  std::copy(r, r + 3, p);
}

// Limits are inclusive: 10000 points step by 1, 10001 by 10. Up to a million points this means at
// most about 10000 progress updates.
int FiberRenderer::AlignStep(int64_t points) {
  if (points <= 10000)
    return 1;
  if (points <= 100000)
    return 10;
  if (points <= 1000000)
    return 100;
  return 1000;
}
