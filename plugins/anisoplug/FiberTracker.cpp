/*
 * Grows fibre tracts through a voxel grid of directions and FA values, then writes them as one
 * byte stream that the host can find through a cookie. Init sizes the grid and must come before
 * FillTensor, FillAttribute and SetROIs, which fill it; DoTracking then builds the tracks and
 * FillOutputTracks serialises them. A walk keeps its state (position, exit face, current tensor,
 * points so far) in members of the tracker, so one fibre is built at a time. Tensors and
 * attributes sit in compact pools reached through per-voxel slot tables, where -1 means no record.
 * The settings are the shared ones unless a run has set its own copy.
 */
#include "plugins/anisoplug/FiberTracker.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/anisoplug/TDiffusionDomain.h"
#include "plugins/anisoplug/TDiffusionProcess.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

const char *const kOutputCookie = "FiberTracking_Output";

int Sign(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// n & (n - 1) clears the lowest set bit: 64 & 63 is 0, but 96 & 95 leaves 64.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Writes the low byte first whatever the machine's byte order: 258 becomes 02 01 00 00. The shifts
// work on an unsigned copy so that negative values have a defined bit pattern.
void PutInt(FiberTractStream &s, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i)
    s.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Stores the bit pattern of the float, not a rounded integer; 1.0f is 3F800000 in hex and goes out
// as 00 00 80 3F.
void PutFloat(FiberTractStream &s, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  PutInt(s, static_cast<int32_t>(u));
}

void PutBytes(FiberTractStream &s, const std::string &text) { s.insert(s.end(), text.begin(), text.end()); }

} // namespace

// ---- FiberTrack

int64_t FiberTrack::assignedPoints = 0;

FiberTrack::FiberTrack(const float *voxelSize, int32_t xStride, int32_t yStride)
    : xStride(xStride), yStride(yStride) {
  std::copy(voxelSize, voxelSize + 3, size);
}

// The copy holds points of its own, so the shared counter rises by their number; the destructor
// takes them off again through Reset.
FiberTrack::FiberTrack(const FiberTrack &other)
    : points(other.points), roiMask(other.roiMask), xStride(other.xStride), yStride(other.yStride) {
  std::copy(other.size, other.size + 3, size);
  assignedPoints += static_cast<int64_t>(points.size());
}

FiberTrack &FiberTrack::operator=(const FiberTrack &other) {
  if (this != &other) {
    // Reset has to run before the points are replaced, since it subtracts the old count. The
    // self-assignment test above keeps it from emptying the source.
    Reset();
    points = other.points;
    roiMask = other.roiMask;
    std::copy(other.size, other.size + 3, size);
    xStride = other.xStride;
    yStride = other.yStride;
    assignedPoints += static_cast<int64_t>(points.size());
  }
  return *this;
}

FiberTrack::~FiberTrack() { Reset(); }

// Keeps assignedPoints equal to what the live tracks hold; the mask, size and strides are left as
// they are.
void FiberTrack::Reset() {
  assignedPoints -= static_cast<int64_t>(points.size());
  points.clear();
}

// Direction -1 appends and any other value prepends, so both walks from a seed end up in one
// continuous order. The index uses the same layout as FiberTracker::GetIndex, but without its
// range check.
void FiberTrack::AddVoxel(const int16_t *voxel, const float *position, int direction, uint32_t roiBits) {
  const Point p = MakePoint(voxel, position, size, voxel[0] * xStride + voxel[1] * yStride + voxel[2]);
  if (direction == -1)
    points.push_back(p);
  else
    points.push_front(p);
  roiMask |= roiBits;
  ++assignedPoints;
}

// Points are in voxel units, so each difference is scaled by the voxel size first: with size 2, 2,
// 3 a step of (1, 0, 1) is sqrt(4 + 9), about 3.6. No points or a single one give 0.
float FiberTrack::GetLength() const {
  float length = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const float dx = (points[i][0] - points[i - 1][0]) * size[0];
    const float dy = (points[i][1] - points[i - 1][1]) * size[1];
    const float dz = (points[i][2] - points[i - 1][2]) * size[2];
    length += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return length;
}

// ---- FiberTracker

FiberTracker *FiberTracker::instance = nullptr;

FiberTracker &FiberTracker::getInstance() {
  if (!instance)
    instance = new FiberTracker();
  return *instance;
}

// Unlike getInstance this never creates the tracker, so the result may be null.
FiberTracker *FiberTracker::peekInstance() { return instance; }

void FiberTracker::deleteInstance() {
  if (!instance)
    return;
  // A run that uses the tracker stops first; one that waits for this very
  // call stops right after it and frees the tracker at its end.
  FiberTracker *t = instance;
  // Cleared before the runs are stopped, so that peekInstance no longer hands out a tracker that
  // is about to go.
  instance = nullptr;
  if (TDiffusionProcess::StopRuns())
    TDiffusionProcess::DisposeAfterRun(t);
  else
    delete t;
  instance = nullptr;
}

FiberTracker::FiberTracker() = default;

// Clearing the data also withdraws the host's cookie, which would otherwise point at a freed
// stream.
FiberTracker::~FiberTracker() {
  ClearAllData();
  terminateObserver();
}

const DTIAttrib &FiberTracker::Settings() const {
  return runSettings ? *runSettings : *DTIAttrib::GetInstance();
}

// The run gets a copy, so later changes to the caller's object do not reach it; null goes back to
// the shared settings.
void FiberTracker::SetRunSettings(const DTIAttrib *settings) {
  runSettings = settings ? std::make_unique<DTIAttrib>(*settings) : nullptr;
}

// Overwrites the stored observable without detaching from it, which is why Init calls
// terminateObserver first.
void FiberTracker::Attach(WinDomainInterface *domain) {
  observed = domain;
  observable = domain ? domain->getObservable() : nullptr;
  if (observable)
    observable->attach(this);
}

// Both pointers end up null, so a second call does nothing.
void FiberTracker::terminateObserver() {
  if (observable)
    observable->detach(this);
  observable = nullptr;
  observed = nullptr;
}

// Answers only aspect 0 of the observable it is attached to. Runs are stopped before the grid they
// work on is freed. The pointers are dropped without a detach, so a later terminateObserver leaves
// that observable alone.
void FiberTracker::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source != observable || !Domain::containsAspect(aspects, 0))
    return;
  TDiffusionProcess::StopRuns();
  ClearAllData();
  observable = nullptr;
  observed = nullptr;
}

void FiberTracker::Init(WinDomainInterface *observedDomain, WinDomainInterface *geometry) {
  // Other runs let go of the grid; the run that asks keeps going.
  TDiffusionProcess::StopRuns(false);
  ClearAllData();
  terminateObserver();
  Attach(observedDomain);
  // With no geometry or no current image the grid stays empty, and GetIndex then throws for any
  // voxel.
  total = xStride = yStride = N = S = 0;
  nImage *image = geometry ? geometry->getCurrentImage() : nullptr;
  if (!image)
    return;
  const int w = image->width, h = image->height;
  if (const ImagePar *p = image->GetImageParameters()) {
    voxelSize[0] = p->pixelSpacingRow;
    voxelSize[1] = p->pixelSpacingColumn;
    voxelSize[2] = p->sliceSpacing;
  } else {
    voxelSize[0] = voxelSize[1] = voxelSize[2] = 1.0f;
  }
  const int m = Settings().fDoDTIInterpolateTo;
  // The tensor fit resamples only square power-of-two images; otherwise the
  // grid takes the larger in-plane size so that every row fits.
  if (w < m && w == h && IsPowerOfTwo(w) && IsPowerOfTwo(m)) {
    // The field of view stays the same while the voxels shrink: 128 pixels of 2.0 interpolated to
    // 256 become 256 pixels of 1.0.
    N = m;
    voxelSize[0] = voxelSize[0] * w / m;
    voxelSize[1] = voxelSize[1] * w / m;
  } else {
    N = std::max(w, h);
  }
  S = std::max(0, geometry->getSliceCount());
  // Each dimension gets one spare layer, and the product is formed in 64 bits so that it can be
  // tested before it is narrowed: N = 256 and S = 60 give 257 * 257 * 61 = 4028989. N and S must
  // also fit the 16-bit voxel coordinates.
  const int64_t points = static_cast<int64_t>(N + 1) * (N + 1) * (S + 1);
  if (N > INT16_MAX || S > INT16_MAX || points > INT32_MAX)
    throw plat::Exception("FiberTracker::Init : Volume too large");
  // The slice varies fastest, then y, then x. With N = 256 and S = 60 the strides are 61 and
  // 15677, so voxel (2, 3, 4) has index 31354 + 183 + 4 = 31541.
  yStride = S + 1;
  xStride = (N + 1) * (S + 1);
  total = static_cast<int32_t>(points);
  tensorSlot.assign(static_cast<size_t>(total), -1);
}

// Init alone is not enough: at least one tensor must have been filled in for this very domain.
bool FiberTracker::IsInitialized(WinDomainInterface *domain) const {
  return domain && domain == observed && tensorCount != 0;
}

int32_t FiberTracker::GetIndex(const int16_t *voxel) const {
  // Summed in 64 bits so that large coordinates cannot overflow before the range test.
  const int64_t index =
      static_cast<int64_t>(voxel[0]) * xStride + static_cast<int64_t>(voxel[1]) * yStride + voxel[2];
  if (index < 0 || index >= total)
    throw plat::Exception("FiberTracker::GetIndex : Index out of range");
  return static_cast<int32_t>(index);
}

int32_t FiberTracker::GetIndex(const float *point) const {
  int16_t voxel[3];
  for (int k = 0; k < 3; ++k) {
    // A coordinate no voxel has is out of range, not a wrapped voxel.
    if (!(point[k] > -32768.0f && point[k] < 32768.0f))
      throw plat::Exception("FiberTracker::GetIndex : Index out of range");
    // The cast drops the fraction: 12.9 lies in voxel 12.
    voxel[k] = static_cast<int16_t>(point[k]);
  }
  return GetIndex(voxel);
}

// A second call for the same voxel overwrites its record, so tensorCount counts distinct voxels.
// Adding a record may move the whole pool, so no pointer into it, such as the walk's current
// tensor, may be kept across a call.
void FiberTracker::FillTensor(int x, int y, int slice, const float *direction, float fa) {
  const int16_t voxel[3] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(slice)};
  const int32_t index = GetIndex(voxel);
  int32_t &slot = tensorSlot[static_cast<size_t>(index)];
  if (slot < 0) {
    slot = static_cast<int32_t>(tensorPool.size());
    tensorPool.push_back({});
    ++tensorCount;
  }
  Tensor &t = tensorPool[static_cast<size_t>(slot)];
  t.d[0] = direction[0];
  t.d[1] = direction[1];
  t.d[2] = direction[2];
  t.fa = fa;
}

// Values are kept in the order of the calls for a voxel, and FillOutputTracks reads them back by
// position alone; callers must therefore add them in the same order for every voxel.
void FiberTracker::FillAttribute(int x, int y, int slice, float value) {
  const int16_t voxel[3] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(slice)};
  const int32_t index = GetIndex(voxel);
  // The table is made with the first value, so an empty one tells FillOutputTracks that there are
  // no attributes.
  if (attributeSlot.empty())
    attributeSlot.assign(static_cast<size_t>(total), -1);
  int32_t *link = &attributeSlot[static_cast<size_t>(index)];
  while (*link >= 0 && attributePool[static_cast<size_t>(*link)].count == 6)
    link = &attributePool[static_cast<size_t>(*link)].next;
  if (*link < 0) {
    *link = static_cast<int32_t>(attributePool.size());
    attributePool.push_back({{0, 0, 0, 0, 0, 0}, 0, -1});
  }
  AttributeBlock &b = attributePool[static_cast<size_t>(*link)];
  b.v[b.count++] = value;
}

// Returns -1 for a voxel of the grid without a tensor, and throws outside the grid.
float FiberTracker::GetFAValue(const int16_t *voxel) const {
  const Tensor *t = TensorAt(GetIndex(voxel));
  return t ? t->fa : -1.0f;
}

// Counts reserved capacity rather than used elements; tracks and the output stream are not
// included.
size_t FiberTracker::GetGridBytes() const {
  return tensorSlot.capacity() * sizeof(int32_t) + tensorPool.capacity() * sizeof(Tensor) +
         attributeSlot.capacity() * sizeof(int32_t) + attributePool.capacity() * sizeof(AttributeBlock) +
         roiMask.capacity();
}

// ---- clearing

void FiberTracker::ClearAllData() {
  // The observer and the run's settings stay in place; the destructor and Init detach separately.
  ClearROIs();
  ClearTensorArray();
  ClearAttributes();
  ClearTrackArray();
  ClearOutput();
}

void FiberTracker::ClearROIs() {
  // An empty mask is the sign for "no volumes" that IsInROI, IsValidSeed and Prolongate test.
  roiMask.clear();
  roiMask.shrink_to_fit();
  voiCount = 0;
  requiredSet = orSet = notSet = 0;
}

void FiberTracker::ClearTensorArray() {
  tensorSlot.clear();
  tensorSlot.shrink_to_fit();
  tensorPool.clear();
  tensorPool.shrink_to_fit();
  tensorCount = 0;
  // No grid without its records: a late call finds every index out of range.
  total = xStride = yStride = N = S = 0;
}

void FiberTracker::ClearAttributes() {
  attributeSlot.clear();
  attributeSlot.shrink_to_fit();
  attributePool.clear();
  attributePool.shrink_to_fit();
}

void FiberTracker::ClearTrackArray() { tracks.clear(); }

void FiberTracker::ClearOutput() {
  if (!output)
    return;
  // The host holds a bare pointer, so the cookie is withdrawn before the stream is freed, but only
  // if it still refers to this stream.
  if (VLMHostInterface *host = ModloaderReference::getInstance()->getReference())
    if (host->getCookie(kOutputCookie) == output.get())
      host->setCookie(kOutputCookie, nullptr);
  output.reset();
}

// ---- volumes of interest

void FiberTracker::SetROIs(TDiffusionDomain *view) {
  ClearROIs();
  if (!view)
    return;
  const int count = view->GetNumberOfVois();
  // One bit per volume in the 32-bit sets.
  if (count > 32)
    throw plat::Exception("Too many volumes of interest");
  // Sized by the grid, so Init has to come first.
  roiMask.assign(static_cast<size_t>(total), 0);
  voiCount = count;
  for (int i = 0; i < count; ++i) {
    const int t = view->GetVoiType(i);
    const uint32_t bit = 1u << i;
    if (t == TDiffusionDomainInterface::AND)
      requiredSet |= bit;
    else if (t == TDiffusionDomainInterface::OR)
      orSet |= bit;
    else if (t == TDiffusionDomainInterface::NOT)
      notSet |= bit;
    const TDiffusionDomainInterface::VoxelList *list = view->GetVoiVoxels(i);
    if (!list || t < 0 || t > 2)
      continue;
    for (const auto &v : *list) {
      short voxel[3] = {static_cast<short>(v[0]), static_cast<short>(v[1]), static_cast<short>(v[2])};
      view->TransformVoiVoxelToDomain(voxel, observed);
      const int16_t grid[3] = {voxel[0], voxel[1], voxel[2]};
      // One byte holds both volume and type, with 0 for none: volume 2 of type 1 gives 3 * 2 + 1 +
      // 1 = 8, and the largest code, 3 * 31 + 1 + 2 = 96, still fits. Where volumes overlap the
      // later one replaces the earlier, so a voxel counts for a single volume.
      roiMask[static_cast<size_t>(GetIndex(grid))] = static_cast<uint8_t>(3 * i + 1 + t);
    }
  }
}

uint32_t FiberTracker::IsInROI(const int16_t *voxel) const {
  if (roiMask.empty())
    return 0;
  const uint8_t code = roiMask[static_cast<size_t>(GetIndex(voxel))];
  if (code == 0)
    return 0;
  // Undoes the code of SetROIs: 8 gives 7 / 3 = 2, hence bit value 4.
  const int i = (code - 1) / 3;
  return i < voiCount ? 1u << i : 0u;
}

// ---- tracking

double FiberTracker::NextUniform() {
  // splitmix64: uniform, cheap and reproducible from one seed
  uint64_t z = (rngState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits divided by 2^53 fit a double exactly and give a value from 0 up to, but not
  // including, 1.
  return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

void FiberTracker::DoTracking(TrackingProgress *thread) {
  // The old tracks must go before the counter is reset, because their destructors subtract from
  // it.
  ClearTrackArray();
  FiberTrack::ResetPointCounter();
  // A seed of 0 takes the clock; any other value makes the run repeatable.
  rngState = randomSeed ? randomSeed
                        : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const DTIAttrib &s = Settings();
  // Copied into members once, so the thresholds stay the same for the whole run.
  faThreshold = s.FiberTrackingFAThreshold;
  angleThreshold = s.FiberTrackingAngleThreshold;
  minLength = s.FiberTrackingMinLength;
  method = s.FiberTrackingMethod;
  for (int k = 0; k < 3; ++k) {
    int exponent = 0;
    // frexp returns exactly 0.5 for powers of two: 2.0 is 0.5 * 2^2, while 3.0 gives 0.75. Only
    // for powers of two is the inverse exact in binary; 0 marks the other sizes.
    const bool powerOfTwo = voxelSize[k] > 0 && std::frexp(voxelSize[k], &exponent) == 0.5f;
    exactInverse[k] = powerOfTwo ? 1.0 / voxelSize[k] : 0.0;
  }
  if (thread)
    thread->InitProgress("Reconstructing fibers", S);
  const int seeds = s.FiberTrackingNumSeeds;
  for (int16_t z = 0; z < S; ++z) {
    // Cancelling is polled once per slice; the tracks built so far are kept.
    if (thread && thread->CancelRequested())
      break;
    for (int16_t y = 0; y < N; ++y)
      for (int16_t x = 0; x < N; ++x) {
        const int16_t seed[3] = {x, y, z};
        if (IsValidSeed(seed))
          for (int k = 0; k < seeds; ++k)
            BuildFiber(seed);
      }
    if (thread)
      thread->StepProgress();
  }
  if (thread)
    thread->StopProgress();
}

bool FiberTracker::IsValidSeed(const int16_t *voxel) const {
  const int32_t index = GetIndex(voxel);
  const Tensor *t = TensorAt(index);
  if (!t || t->fa < faThreshold)
    return false;
  // Seeding keeps its own reading of the volume types, apart from the
  // selection of fibres: an exhaustive search seeds every voxel but those of
  // OR volumes; a search from seed starts in the voxels of every volume, NOT
  // volumes included.
  const uint8_t code = roiMask.empty() ? 0 : roiMask[static_cast<size_t>(index)];
  // (code - 1) % 3 gives the type back: 8 yields 1. Without volumes every code is 0, so method 0
  // then finds no seed at all.
  if (method != 0)
    return code == 0 || (code - 1) % 3 != TDiffusionDomainInterface::OR;
  return code != 0;
}

void FiberTracker::BuildFiber(const int16_t *seed) {
  // The fibre is put together in final order: the forward walk reversed
  // (it is added at the front), the seed, then the backward walk.
  building.clear();
  int16_t voxel[3] = {seed[0], seed[1], seed[2]};
  // Picks a random start inside the voxel and moves it to the face where the line leaves, so the
  // first point stored is that exit point.
  SetDirection(voxel, 1);
  building.push_back(FiberTrack::MakePoint(voxel, position, voxelSize, exactInverse, currentIndex));
  buildingMask = IsInROI(voxel);
  int rejected = Prolongate(voxel);
  if (rejected)
    return;
  std::reverse(building.begin(), building.end());
  // The forward walk has moved voxel along, so it is set back before the second walk starts.
  std::copy(seed, seed + 3, voxel);
  SetDirection(voxel, -1);
  rejected = Prolongate(voxel);
  if (rejected)
    return;
  float length = 0;
  for (size_t i = 1; i < building.size(); ++i) {
    const float dx = (building[i][0] - building[i - 1][0]) * voxelSize[0];
    const float dy = (building[i][1] - building[i - 1][1]) * voxelSize[1];
    const float dz = (building[i][2] - building[i - 1][2]) * voxelSize[2];
    length += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  // Prolongate tests only the voxels it enters; a seed that lies in a NOT volume is caught here
  // through the mask.
  if (!IsValidFiber(length, buildingMask))
    return;
  auto track = std::make_unique<FiberTrack>(voxelSize, xStride, yStride);
  track->points.assign(building.begin(), building.end());
  track->roiMask = buildingMask;
  // The points were assigned directly and not through AddVoxel, so the counter is raised by hand
  // to balance the subtraction in Reset.
  FiberTrack::assignedPoints += static_cast<int64_t>(building.size());
  tracks.push_back(std::move(track));
}

// Returns the axis whose plane the line meets first. From the centre of a unit voxel along (0.8,
// 0.6, 0) the x plane is met at (0.5, 0.375, 0) and the y plane at (0.667, 0.5, 0); 0.667 lies
// beyond 0.5, so the answer is 0. A line through an edge is a tie: strict mode returns -1,
// otherwise axis 2 is the fallback. In strict mode the chosen crossing is never a far one.
inline int FiberTracker::ChooseFace(const Crossing *q, bool strict) {
  // Whether crossing b lies beyond crossing a on component c; a face parallel
  // to the direction is never reached.
  auto beyond = [q](int b, int a, int c) {
    if (q[a].far)
      return false;
    if (q[b].far)
      return true;
    // Exact for floats, as in double.
    return std::fabs(q[b].q[c]) > std::fabs(q[a].q[c]);
  };
  if (beyond(1, 0, 0) && beyond(2, 0, 0))
    return 0;
  if (beyond(0, 1, 0) && beyond(2, 1, 1))
    return 1;
  if (!strict || (beyond(0, 2, 0) && beyond(1, 2, 1)))
    return 2;
  return -1;
}

// Starts a walk in the seed voxel, which must have a tensor; IsValidSeed has checked that. The
// sign is multiplied into the pooled tensor itself, so the stored directions, which
// FillOutputTracks writes out, depend on the walks made.
int16_t FiberTracker::SetDirection(const int16_t *voxel, int newSign) {
  sign = newSign;
  currentIndex = GetIndex(voxel);
  Tensor *t = current = TensorAt(currentIndex);
  for (float &c : t->d)
    c *= static_cast<float>(newSign);
  // Only the forward walk draws an offset; the backward one reuses it, so both halves belong to
  // one line. The offset is relative to the voxel centre: size 2 and a draw of 0.25 give 1 - 0.5 =
  // 0.5.
  if (newSign == 1)
    for (int k = 0; k < 3; ++k)
      seedOffset[k] = static_cast<float>(voxelSize[k] / 2 - NextUniform() * voxelSize[k]);
  std::copy(seedOffset, seedOffset + 3, position);
  // Must be reset before the planes are computed, or one of them would be placed a voxel further
  // on.
  exitFace = -1;
  Crossing q[3];
  for (int a = 0; a < 3; ++a)
    CalculatePlaneIntersection(a, t->d, q[a]);
  int face = ChooseFace(q, false);
  // The fallback axis 2 may be parallel to the direction, so the first axis with a real crossing
  // is taken instead.
  if (q[face].far)
    for (int a = 0; a < 3; ++a)
      if (!q[a].far) {
        face = a;
        break;
      }
  exitFace = static_cast<int16_t>(face);
  if (!q[face].far)
    std::copy(q[face].q, q[face].q + 3, position);
  return exitFace;
}

inline bool FiberTracker::CalculatePlaneIntersection(int axis, const float *d, Crossing &q) const {
  q.q[0] = q.q[1] = q.q[2] = 0;
  q.far = false;
  const float n = static_cast<float>(Sign(d[axis]));
  // Positions are relative to a voxel centre. After a step the position still refers to the voxel
  // just left, so on the axis of that exit face the next plane lies 1.5 voxels away, and on the
  // other axes half a voxel.
  q.q[axis] = axis == exitFace ? n * voxelSize[axis] * 1.5f : n * voxelSize[axis] / 2;
  if (n == 0) {
    q.far = true;
    return true;
  }
  const float t = (q.q[axis] * n - position[axis] * n) / (d[axis] * n);
  // The point already lies on the plane, so there is no way forward to measure; GetNextNeighbour
  // ends the walk on this.
  if (t == 0)
    return false;
  for (int k = 0; k < 3; ++k)
    q.q[k] = position[k] + t * d[k];
  return true;
}

inline bool FiberTracker::GetNextNeighbour(int16_t *voxel) {
  const Tensor *c = current;
  const int f = exitFace;
  if (!c || f < 0)
    return false;
  const int step = Sign(c->d[f]);
  // The voxel is changed even if the step is refused below; Prolongate then stops, and BuildFiber
  // sets it anew from the seed.
  voxel[f] = static_cast<int16_t>(voxel[f] + step);
  // Each coordinate is tested by itself, because a step past the end of a line could give a valid
  // index of another line.
  if (voxel[0] < 0 || voxel[0] >= N || voxel[1] < 0 || voxel[1] >= N || voxel[2] < 0 || voxel[2] >= S)
    return false;
  const int32_t index = currentIndex + step * (f == 0 ? xStride : (f == 1 ? yStride : 1));
  Tensor *n = TensorAt(index);
  if (!n || std::fabs(n->fa) < faThreshold)
    return false;
  // For unit vectors this is the cosine of the bend, so a larger threshold is stricter: 0.707
  // allows about 45 degrees. Its sign is ignored, since a tensor direction has no preferred sense.
  const float dot = c->d[0] * n->d[0] + c->d[1] * n->d[1] + c->d[2] * n->d[2];
  if (std::fabs(dot) < angleThreshold)
    return false;
  // Turns the neighbour to point onward; the turned vector stays in the pool.
  if (dot < 0)
    for (float &v : n->d)
      v = -v;
  // Even an aligned neighbour may lead back through the face just crossed: (0.6, 0.8, 0) followed
  // by (-0.1, 0.99, 0) has a product of 0.73 but opposite x signs. After leaving through an x
  // face, the walk ends there.
  if (step != Sign(n->d[f]))
    return false;
  Crossing q[3];
  for (int a = 0; a < 3; ++a) {
    if (!CalculatePlaneIntersection(a, n->d, q[a]))
      return false;
    // Moves the crossing into the frame of the new voxel, as ChooseFace compares distances from
    // its centre. With size 2 a crossing at x = 3 becomes x = 1.
    if (!q[a].far)
      q[a].q[f] -= static_cast<float>(step) * voxelSize[f];
  }
  const int face = ChooseFace(q, true);
  if (face < 0)
    return false;
  // The walk's state changes only after all tests have passed, and exitFace must keep its old
  // value until the three planes are computed.
  std::copy(q[face].q, q[face].q + 3, position);
  exitFace = static_cast<int16_t>(face);
  current = n;
  currentIndex = index;
  return true;
}

int FiberTracker::Prolongate(int16_t *voxel) {
  // A closed tract would be walked round for ever: no walk is longer than
  // the grid has voxels along a line of slices.
  int64_t steps = static_cast<int64_t>(N) * S;
  const bool withRois = !roiMask.empty();
  while (steps-- > 0 && GetNextNeighbour(voxel)) {
    const uint32_t bits = withRois ? IsInROI(voxel) : 0u;
    // Entering a NOT volume discards the whole fibre, including the half already walked; other
    // ends of a walk return 0 and keep it.
    if (bits & notSet)
      return 1;
    building.push_back(FiberTrack::MakePoint(voxel, position, voxelSize, exactInverse, currentIndex));
    buildingMask |= bits;
  }
  return 0;
}

bool FiberTracker::IsValidFiber(float length, uint32_t mask) const {
  if (length < minLength)
    return false;
  // All AND volumes, at least one OR volume if there are any, and no NOT volume. With required
  // bits 001 and OR bits 110, the mask 011 passes and 110 fails.
  return (mask & requiredSet) == requiredSet && (orSet == 0 || (mask & orSet) != 0) && (mask & notSet) == 0;
}

// ---- stream

void FiberTracker::FillOutputTracks() {
  // The stream has no field tags, so the order of the writes below is the format itself: header
  // and geometry, tensors, tracking settings, then the tracks.
  ClearOutput();
  const DTIAttrib &s = Settings();
  auto stream = std::make_unique<FiberTractStream>();
  FiberTractStream &out = *stream;
  PutBytes(out, "Velmorane-Fibers");
  out.push_back(0);
  const std::string uid = observed ? observed->getRefSeriesInsUID() : std::string();
  // This length includes the closing zero byte, so a uid of 5 characters is written as 6; the
  // description further down has neither the zero nor the extra count.
  PutInt(out, static_cast<int32_t>(uid.size() + 1));
  PutBytes(out, uid);
  out.push_back(0);
  PutInt(out, N);
  PutInt(out, S);
  PutInt(out, observed ? observed->getImageGeometryImOrient() : 0);
  PutInt(out, 1);
  float **m = observed ? observed->getImageGeometry_M() : nullptr;
  // The matrix is indexed from 1; without one the identity is written.
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      PutFloat(out, m ? m[r][c] : (r == c ? 1.0f : 0.0f));
  const int32_t flags = (s.fDoDTI_FA_map ? 1 : 0) | (s.fDoDTI_TraceW_map ? 2 : 0) |
                        (s.fDoDTI_meandiff_map ? 4 : 0) | (s.fDoDTI_eigenvalues_map ? 8 : 0);
  PutInt(out, flags);
  PutInt(out, static_cast<int32_t>(tensorCount));
  // Records go out in ascending index order, and their number has to match the count written just
  // before.
  for (int32_t i = 0; i < total && !tensorSlot.empty(); ++i)
    if (const Tensor *t = TensorAt(i)) {
      PutInt(out, i);
      PutFloat(out, t->d[0]);
      PutFloat(out, t->d[1]);
      PutFloat(out, t->d[2]);
    }
  PutInt(out, 1);
  PutInt(out, static_cast<int32_t>(tracks.size()));
  PutInt(out, static_cast<int32_t>(FiberTrack::GetNAssignedPoints()));
  PutInt(out, static_cast<int32_t>(s.FiberTrackingDescription.size()));
  PutBytes(out, s.FiberTrackingDescription);
  PutFloat(out, s.FiberTrackingFAThreshold);
  // The setting is a cosine but the stream holds the angle in radians: 0.5 is written as about
  // 1.047.
  PutFloat(out, static_cast<float>(std::acos(static_cast<double>(s.FiberTrackingAngleThreshold))));
  PutFloat(out, s.FiberTrackingMinLength);
  PutFloat(out, static_cast<float>(s.FiberTrackingNumSeeds));

  const bool withFA = flags & 1;
  // Values per voxel taken from the attributes: the eigenvalues count as three. Flags 1 and 8
  // together give A = 1 + 3 = 4.
  const int fromVector = ((flags & 2) ? 1 : 0) + ((flags & 4) ? 1 : 0) + ((flags & 8) ? 3 : 0);
  const int A = (withFA ? 1 : 0) + fromVector;
  std::vector<double> sum(static_cast<size_t>(A)), squares(static_cast<size_t>(A));
  std::vector<float> values(static_cast<size_t>(A));
  for (const auto &track : tracks) {
    const auto &points = track->GetVoxelList();
    PutInt(out, static_cast<int32_t>(points.size()));
    for (const auto &p : points) {
      PutFloat(out, p[0]);
      PutFloat(out, p[1]);
      PutFloat(out, p[2]);
    }
    std::fill(sum.begin(), sum.end(), 0.0);
    std::fill(squares.begin(), squares.end(), 0.0);
    for (const auto &p : points) {
      const int32_t index = static_cast<int32_t>(p[3]);
      // Cleared for each point, so values a voxel lacks count as 0.
      std::fill(values.begin(), values.end(), 0.0f);
      int j = 0;
      if (withFA) {
        const Tensor *t = TensorAt(index);
        values[j++] = t ? t->fa : 0.0f;
      }
      if (!attributeSlot.empty()) {
        int32_t block = attributeSlot[static_cast<size_t>(index)];
        int taken = 0;
        // Follows the voxel's chain of blocks until enough values are taken; surplus ones are
        // ignored.
        while (block >= 0 && taken < fromVector) {
          const AttributeBlock &b = attributePool[static_cast<size_t>(block)];
          for (int k = 0; k < b.count && taken < fromVector; ++k, ++taken)
            values[static_cast<size_t>(j + taken)] = b.v[k];
          block = b.next;
        }
      }
      for (int a = 0; a < A; ++a) {
        sum[static_cast<size_t>(a)] += values[static_cast<size_t>(a)];
        // Sums and sums of squares are enough to derive mean and variance with the point count:
        // values 1 and 3 give 4 and 10, so mean 2 and variance 10 / 2 - 4 = 1.
        squares[static_cast<size_t>(a)] +=
            static_cast<double>(values[static_cast<size_t>(a)]) * values[static_cast<size_t>(a)];
      }
    }
    for (int a = 0; a < A; ++a) {
      PutFloat(out, static_cast<float>(sum[static_cast<size_t>(a)]));
      PutFloat(out, static_cast<float>(squares[static_cast<size_t>(a)]));
    }
    for (const auto &p : points)
      PutInt(out, static_cast<int32_t>(p[3]));
  }

  if (s.SaveFiberTracks) {
    try {
      std::ofstream file(s.TracksSaveFile, std::ios::binary | std::ios::trunc);
      if (!file)
        throw plat::Exception("Cannot create file \"" + s.TracksSaveFile + "\"");
      file.write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
      // Closed before the test so that an error in the final flush is noticed too.
      file.close();
      if (!file)
        throw plat::Exception("Cannot write file \"" + s.TracksSaveFile + "\"");
    } catch (const std::exception &e) {
      // A failed save is reported but goes no further, so the stream is still published below.
      showGeneralMessage(itError, dtOK, "Error",
                         std::string("An exception occured (") + e.what() +
                             ") while writing tracts to output file.");
    }
  }
  // The tracker keeps ownership and the host gets a bare pointer, valid until ClearOutput
  // withdraws it.
  output = std::move(stream);
  if (VLMHostInterface *host = ModloaderReference::getInstance()->getReference())
    host->setCookie(kOutputCookie, output.get());
}
