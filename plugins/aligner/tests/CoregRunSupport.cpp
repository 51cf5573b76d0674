/*
 * Builds series in memory whose volumes show one smooth object under known motions, and imitates
 * how a window domain splits and merges them. A container owns its images and lists them in all,
 * volume after volume; active holds those in use at the moment, and contained volumes only borrow
 * image pointers. CoregRunTest puts settings, shared tables and the pipeline back after each test.
 */
#include "plugins/aligner/tests/CoregRunSupport.h"

#include "platform/rtl/Classes.h"
#include "plugins/aligner/TCoregUtils.h"

#include <cmath>

namespace {
constexpr double kDeg = 0.017453292519943295;
}

double Blobs(double x, double y, double z) {
  struct Blob {
    double x, y, z, s, sz, a;
  };
  // Well inside a field of 192 x 192 x 48 mm: every blob ends 6 mm or more
  // before the first and last slice.
  static const Blob blobs[] = {{0, 0, 0, 22, 6, 600},    {-30, 15, 4, 9, 4, 500},   {28, -20, -5, 8, 4, 400},
                               {12, 32, 5, 7, 3.5, 450}, {-24, -30, 2, 10, 4, 350}, {40, 18, -3, 6, 3, 300},
                               {-6, -12, -6, 8, 3, 250}};
  double v = 0.0;
  for (const Blob &b : blobs) {
    // Squared distance in units of the blob's widths, s in the plane and sz across slices. The
    // seven amplitudes sum to 2850, so the total fits a short.
    const double r2 =
        ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.s * b.s) + (z - b.z) * (z - b.z) / (b.sz * b.sz);
    v += b.a * std::exp(-r2 / 2.0);
  }
  return v;
}

VolumeSeries::VolumeSeries(int x, int y, int z, double dx, double dy, double dz, const Object &object,
                           const std::vector<Motion> &motions, const std::string &n)
    : name(n), nx(x), ny(y), nz(z), dynamics(static_cast<int>(motions.size()) + 1),
      multiDim(!motions.empty()) {
  series = std::make_unique<Series>(nx, ny, nz * dynamics, dx, dy, dz);
  const double cx = (nx - 1) / 2.0 * dx, cy = (ny - 1) / 2.0 * dy, cz = (nz - 1) / 2.0 * dz;
  for (int v = 0; v < dynamics; ++v) {
    // Volume v takes motions[v - 1], so volume 0 is the unmoved reference and n motions give n + 1
    // volumes.
    Motion m = v == 0 ? Motion{} : motions[v - 1];
    const double a = m.rx * kDeg, b = m.ry * kDeg, c = m.rz * kDeg;
    // R = Rz Ry Rx; the voxel shows the object at R^T (q - t).
    const double R[3][3] = {
        {std::cos(c) * std::cos(b), std::cos(c) * std::sin(b) * std::sin(a) - std::sin(c) * std::cos(a),
         std::cos(c) * std::sin(b) * std::cos(a) + std::sin(c) * std::sin(a)},
        {std::sin(c) * std::cos(b), std::sin(c) * std::sin(b) * std::sin(a) + std::cos(c) * std::cos(a),
         std::sin(c) * std::sin(b) * std::cos(a) - std::cos(c) * std::sin(a)},
        {-std::sin(b), std::cos(b) * std::sin(a), std::cos(b) * std::cos(a)}};
    for (int k = 0; k < nz; ++k) {
      nImage *im = series->images[v * nz + k].get();
      im->parameters = std::make_unique<ImagePar>();
      im->parameters->seriesDescription = n;
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          // Each voxel is traced back to the object, so the moved volume has no gaps. With scaleY
          // 0.1 and shearY 0.05, (10, 11.5) goes back to y = (11.5 - 0.5) / 1.1 = 10; scaleY must
          // not be -1.
          double q[3] = {i * dx - cx - m.tx, j * dy - cy - m.ty, k * dz - cz - m.tz};
          // Undo the eddy currents first (they act after the motion).
          q[1] = (q[1] - m.shearY * q[0]) / (1.0 + m.scaleY);
          // The indices of R are swapped because the transpose of a rotation is its inverse.
          const double p[3] = {R[0][0] * q[0] + R[1][0] * q[1] + R[2][0] * q[2],
                               R[0][1] * q[0] + R[1][1] * q[1] + R[2][1] * q[2],
                               R[0][2] * q[0] + R[1][2] * q[1] + R[2][2] * q[2]};
          im->pixels[i + nx * j] = static_cast<short>(std::lround(object(p[0], p[1], p[2])));
        }
      all.Add(im);
    }
  }
  for (int k = 0; k < all.Count(); ++k)
    active.Add(all.getItem(k));
  if (!multiDim) {
    active = ImageList();
    for (int k = 0; k < nz; ++k)
      active.Add(all.getItem(k));
  }
}

// A part has no Series of its own and takes the geometry from its owner, which must therefore
// outlive it.
VolumeSeries::VolumeSeries(VolumeSeries *c, std::vector<nImage *> images)
    : container(c), owner(c), name(c->name), nx(c->nx), ny(c->ny), nz(c->nz), dynamics(1), multiDim(false) {
  for (nImage *im : images) {
    all.Add(im);
    active.Add(im);
  }
}

VolumeSeries::~VolumeSeries() {
  // Watchers let go of a closing domain.
  Close();
  // The map holds untyped pointers, so only the key known to hold a matrix is deleted, through its
  // real type; other cookies are not freed here.
  for (auto &[key, object] : cookies)
    if (key == "IntraInterCoregTrf")
      delete static_cast<TMatrixD *>(object);
}

// Reads all rather than active, so volume numbers stay the same while the series is split.
std::vector<double> VolumeSeries::Voxels(int v) const {
  std::vector<double> out;
  for (int k = 0; k < nz; ++k) {
    const nImage *im = all.getItem(v * nz + k);
    for (int i = 0; i < nx * ny; ++i)
      out.push_back(im->pixels[i]);
  }
  return out;
}

void VolumeSeries::splitMultiDim(int primary) {
  if (!multiDim)
    return;
  ++splits;
  parts.clear();
  contained.clear();
  active = ImageList();
  for (int v = 0; v < dynamics; ++v) {
    std::vector<nImage *> images;
    for (int k = 0; k < nz; ++k)
      images.push_back(all.getItem(v * nz + k));
    // The primary volume stays active in this series and the others become parts in order: with 3
    // volumes and primary 1, contained[0] is volume 0 and contained[1] is volume 2.
    if (v == primary) {
      for (nImage *im : images)
        active.Add(im);
      continue;
    }
    parts.push_back(std::make_unique<VolumeSeries>(this, images));
    contained.push_back(parts.back().get());
  }
  multiDim = false;
}

void VolumeSeries::mergeMultiDim() {
  if (multiDim || dynamics < 2)
    return;
  ++merges;
  // contained points into parts, so it is emptied first; clearing parts destroys the volumes,
  // which notifies their watchers.
  contained.clear();
  parts.clear();
  active = ImageList();
  for (int k = 0; k < all.Count(); ++k)
    active.Add(all.getItem(k));
  multiDim = true;
}

bool RecordingHost::registerPlugin(VLMPluginInstanceInterface *plugin, TMenuItem *, TShortCutList *,
                                   plat::TStringList *modifiers) {
  registered = plugin;
  for (int i = 0; modifiers && i < modifiers->Count(); ++i)
    modifierLines.push_back(modifiers->Get(i));
  plugin->init(this);
  return true;
}

void CoregRunTest::SetUp() {
  ScratchEnv::SetUp();
  savedCoreg = *TCoregAttrib::GetInstance();
}

// The scratch environment was set up first and is taken down last, after the settings and shared
// objects are reset.
void CoregRunTest::TearDown() {
  *TCoregAttrib::GetInstance() = savedCoreg;
  TCoregImageVolume::DeleteDeltaVolAndEdges();
  TCoregUtils::CleanUp();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.bRunning = b.bMoCoRunning = b.bMoCoFailed = b.bSaveMCResults = false;
  b.sExternalErrors.clear();
  PipeLineController::deleteInstance();
  ScratchEnv::TearDown();
}
