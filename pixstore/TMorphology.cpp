/*
 * Edits a flat 0/1 voxel mask in place, using a table of linear neighbour offsets. The whole-mask
 * edits first set neighbourCount, then collect the surface voxels into a list, and only then
 * change the mask, so one call does not spread along voxels it has just changed. neighbourCount
 * keeps its last value and also steers the public single-voxel helpers that loop over it, so their
 * reach depends on the call before. Different steps use the first 4, 6, 12 or all 26 offsets,
 * which makes the order of the table matter.
 */
#include "pixstore/TMorphology.h"

#include "pixstore/TPixelVol.h"
#include "pixstore/TThresholder.h"

#include <algorithm>
#include <cstring>
#include <deque>

void TMorphology::Setup(int xdim, int slice, int voxels) {
  w = xdim;
  s = slice;
  count = voxels;
  // make_unique zeroes the array, so a mask built from dimensions alone starts empty.
  mask = std::make_unique<unsigned char[]>(static_cast<size_t>(count > 0 ? count : 0));
  LinearNeighbourOffsets(w, s, neighbours);
  neighbourCount = 18;
}

TMorphology::TMorphology(int x, int y, int z) { Setup(x, x * y, x * y * z); }

TMorphology::TMorphology(TMorphology *other) {
  Setup(other->w, other->s, other->count);
  std::copy(other->mask.get(), other->mask.get() + count, mask.get());
}

// The comparison is strict: at threshold 100 a voxel of exactly 100 stays 0. vol is kept as a
// plain pointer and not owned, so it must outlive later calls to remove_non_brain_from_mask().
TMorphology::TMorphology(TPixelVol *vol, int threshold) : volume(vol) {
  Setup(vol->xDim(), vol->sliceSize(), vol->volSize());
  const float *v = vol->getPxPtr();
  const float t = static_cast<float>(threshold);
  for (int i = 0; i < count; ++i)
    mask[i] = v[i] > t ? 1 : 0;
}

// Level 0 marks every voxel; otherwise the voxel's level must be higher, so level 1 keeps 2 and
// up.
TMorphology::TMorphology(TThresholder *t, int level) {
  Setup(t->xDim(), t->xDim() * t->yDim(), t->volSize());
  const unsigned char *l = t->getLevels();
  for (int i = 0; i < count; ++i)
    mask[i] = (level == 0 || l[i] > level) ? 1 : 0;
}

TMorphology::TMorphology(bool *m, TPixelVol *vol) : volume(vol) {
  Setup(vol->xDim(), vol->sliceSize(), vol->volSize());
  for (int i = 0; i < count; ++i)
    mask[i] = m[i] ? 1 : 0;
}

TMorphology::TMorphology(char *m, TPixelVol *vol) : volume(vol) {
  Setup(vol->xDim(), vol->sliceSize(), vol->volSize());
  // The cast fixes the sign, since plain char is unsigned on some platforms; a byte of 0xFF reads
  // as -1 and gives 0.
  for (int i = 0; i < count; ++i)
    mask[i] = static_cast<signed char>(m[i]) > 0 ? 1 : 0;
}

TMorphology::~TMorphology() = default;

// Lists set voxels with a zero among their first neighbourCount neighbours. Positions outside the
// array do not count as zero, so a completely filled mask has no surface and erode() leaves it
// unchanged.
std::vector<int> TMorphology::SurfaceList() const {
  std::vector<int> list;
  for (int i = 0; i < count; ++i)
    if (mask[i] && has_zero_neighbours(mask.get(), i))
      list.push_back(i);
  return list;
}

bool TMorphology::has_zero_neighbours(const unsigned char *m, int i) const {
  for (int j = 0; j < neighbourCount; ++j) {
    const long long n = static_cast<long long>(i) + neighbours[j];
    if (Inside(n) && m[n] == 0)
      return true;
  }
  return false;
}

// Looks at all 26 offsets whatever neighbourCount says; the limits in the outlier edits are counts
// out of 26.
int TMorphology::find_zero_neighbours(const unsigned char *m, int i) const {
  int zeros = 0;
  for (int j = 0; j < 26; ++j) {
    const long long n = static_cast<long long>(i) + neighbours[j];
    if (Inside(n) && m[n] == 0)
      ++zeros;
  }
  return zeros;
}

void TMorphology::dilate(bool is3D) {
  neighbourCount = is3D ? 12 : 4;
  for (int i : SurfaceList())
    dilate_from_this_pixel2(i);
}

void TMorphology::erode(bool is3D) {
  neighbourCount = is3D ? 12 : 4;
  for (int i : SurfaceList())
    mask[i] = 0;
}

void TMorphology::do_2d_dilate() { dilate(false); }
void TMorphology::do_2d_erode() { erode(false); }

void TMorphology::add_outliers(bool is3D) {
  neighbourCount = is3D ? 12 : 4;
  for (int i : SurfaceList())
    for (int j = 0; j < neighbourCount; ++j) {
      const long long n = static_cast<long long>(i) + neighbours[j];
      // Fills a gap when at most 6 of its 26 neighbours are zero. The count reads the live mask,
      // so voxels filled earlier in this pass can help later ones qualify.
      if (Inside(n) && mask[n] == 0 && find_zero_neighbours(mask.get(), static_cast<int>(n)) <= 6)
        mask[n] = 1;
    }
}

void TMorphology::remove_outliers(unsigned char level, bool is3D) {
  neighbourCount = is3D ? 12 : 4;
  // Levels beyond the strictest keep the strictest limit.
  const int limit = level == 0 ? 20 : (level == 1 ? 22 : 23);
  for (int i : SurfaceList())
    if (find_zero_neighbours(mask.get(), i) >= limit)
      mask[i] = 0;
}

namespace {

// Repeats the pass until it changes fewer than 11 voxels, comparing against a copy taken before
// it. The bound of 21 repeats after the first run caps the work at 22 passes.
template <class Pass> void Iterate(std::unique_ptr<unsigned char[]> &mask, int count, Pass pass) {
  std::vector<unsigned char> copy(mask.get(), mask.get() + count);
  pass();
  for (int rep = 0; rep < 21; ++rep) {
    int differ = 0;
    for (int i = 0; i < count; ++i)
      differ += mask[i] != copy[i];
    if (differ < 11)
      return;
    std::copy(mask.get(), mask.get() + count, copy.begin());
    pass();
  }
}

} // namespace

void TMorphology::iter_add_outliers() {
  Iterate(mask, count, [this] { add_outliers(true); });
}

void TMorphology::iter_remove_outliers(unsigned char level) {
  Iterate(mask, count, [this, level] { remove_outliers(level, true); });
}

// Keeps only those connected parts of the mask that contain a marked voxel, flooding each over the
// first 6 offsets. Marks on zero voxels are ignored, and marks beyond the shorter of the two masks
// are not read.
void TMorphology::seedgrow_from_marked_blobs(TMorphology *marks) {
  std::vector<unsigned char> work(mask.get(), mask.get() + count);
  auto result = std::make_unique<unsigned char[]>(static_cast<size_t>(count));
  std::deque<int> queue;
  const int n = std::min(count, marks->count);
  for (int i = 0; i < n; ++i) {
    if (!work[i] || !marks->mask[i])
      continue;
    work[i] = 0;
    result[i] = 1;
    queue.push_back(i);
    while (!queue.empty()) {
      const int v = queue.front();
      queue.pop_front();
      for (int j = 0; j < 6; ++j) {
        const long long k = static_cast<long long>(v) + neighbours[j];
        if (Inside(k) && work[k]) {
          // Cleared when queued, not when taken out, so a voxel reached from several sides enters
          // the queue once. It also makes a second mark in the same part a no-op.
          work[k] = 0;
          result[k] = 1;
          queue.push_back(static_cast<int>(k));
        }
      }
    }
  }
  mask = std::move(result);
}

// other must hold count entries, as must the arrays given to OR() and change_mask().
void TMorphology::AND(bool *other) {
  for (int i = 0; i < count; ++i)
    if (!other[i])
      mask[i] = 0;
}

void TMorphology::OR(bool *other) {
  for (int i = 0; i < count; ++i)
    if (other[i])
      mask[i] = 1;
}

void TMorphology::change_mask(int *values) {
  for (int i = 0; i < count; ++i)
    mask[i] = values[i] != 0 ? 1 : 0;
}

void TMorphology::remove_non_brain_from_mask() {
  // Masks built from dimensions, another mask or a thresholder hold no volume and stay unchanged.
  if (!volume)
    return;
  const float *v = volume->getPxPtr();
  const int n = std::min(count, volume->volSize());
  for (int i = 0; i < n; ++i)
    if (v[i] == 0.0f)
      mask[i] = 0;
}

// Sets the voxel itself and its neighbours one step along each axis, independent of
// neighbourCount. The long long sums keep indices near the int limit from overflowing before
// Inside() tests them.
void TMorphology::dilate_from_this_pixel(int i) {
  const long long around[7] = {i,
                               i - 1LL,
                               i + 1LL,
                               static_cast<long long>(i) - w,
                               static_cast<long long>(i) + w,
                               static_cast<long long>(i) - s,
                               static_cast<long long>(i) + s};
  for (long long k : around)
    if (Inside(k))
      mask[k] = 1;
}

// Unlike dilate_from_this_pixel(), this leaves voxel i itself alone; dilate() passes voxels that
// are already set.
void TMorphology::dilate_from_this_pixel2(int i) {
  for (int j = 0; j < neighbourCount; ++j) {
    const long long k = static_cast<long long>(i) + neighbours[j];
    if (Inside(k))
      mask[k] = 1;
  }
}

void TMorphology::erode_from_this_pixel(int i) {
  if (Inside(i))
    mask[i] = 0;
}

// Clears the neighbours but not voxel i, whereas erode_from_this_pixel() clears just i.
void TMorphology::erode_from_this_pixel2(int i) {
  for (int j = 0; j < neighbourCount; ++j) {
    const long long k = static_cast<long long>(i) + neighbours[j];
    if (Inside(k))
      mask[k] = 0;
  }
}
