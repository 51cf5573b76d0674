// The voxel-to-patient matrix of generated series of every common kind, read
// as a dropped-file load reads them, against the files themselves and against
// dcm2niix's conversion of the same files as nibabel reads it. The series are
// written with pydicom (app/tests/geometry_series.py); without Debian's
// python3, pydicom, nibabel or dcm2niix these tests fail.

#include "app/domain/WinDomain.h"
#include "app/domain/WinDomainContainer.h"
#include "app/fileio/AnalyzeFileIO.h"
#include "app/fileio/FileIOFactory.h"
#include "app/fileio/ImageFileIO.h"
#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralSettings.h"
#include "seriesdesk/SeriesDialogs.h"
#include "tagkit/tests/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// A series as geometry_series.py writes it: `offsets` are the slices'
// distances from the first along the normal, in file order.
struct Spec {
  std::string name;
  int rows = 6, cols = 6;
  double dx = 0.9, dy = 0.9; // along a row, down a column
  Vec row{1, 0, 0}, col{0, 1, 0};
  Vec origin{-20.5, -30.25, 10};
  std::vector<double> offsets{0, 3, 6, 9, 12};
  int times = 1;
  std::vector<double> thickness{3};
  double sbs = 0; // Spacing Between Slices; 0 leaves it out
  int mosaic = 0; // tiles across (and down) a Siemens mosaic
  // The mosaic's headers: phase-encoding direction, Acquisition Matrix (by
  // default the tile's; left out when not `acquired`), protocol base
  // resolution (by default the tile's read-out size), whether
  // NumberOfImagesInMosaic is written and as what, and the files in implicit
  // VR, where the reader meets the count's bytes without their representation.
  std::string phase = "COL";
  std::vector<int> acquisition{};
  bool acquired = true;
  int base = 0;
  bool count = true;
  std::string countVr = "US";
  bool implicit = false;
  // dcm2niix puts a mosaic's slices one thickness apart without Spacing
  // Between Slices, whatever the protocol says: such a series is checked
  // against its own positions only.
  bool peerKnowsTheSpacing = true;
  // dcm2niix splits a mosaic without the image count only where it guesses
  // the tiles; elsewhere its peer is the same series with the count written.
  bool peerFromCountedTwin = false;
  // With a slice missing one matrix holds the slices before the gap only:
  // how many, counted from the first file; -1 all.
  int exact = -1;
};

Vec Cross(const Vec &a, const Vec &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::string Json(const Spec &s) {
  std::ostringstream o;
  o.precision(17);
  auto list = [&](const auto &v) {
    o << "[";
    for (size_t i = 0; i < v.size(); ++i)
      o << (i ? "," : "") << v[i];
    o << "]";
  };
  o << "{\"rows\":" << s.rows << ",\"cols\":" << s.cols << ",\"dx\":" << s.dx << ",\"dy\":" << s.dy;
  o << ",\"row\":", list(s.row);
  o << ",\"col\":", list(s.col);
  o << ",\"origin\":", list(s.origin);
  o << ",\"offsets\":", list(s.offsets);
  o << ",\"times\":" << s.times << ",\"thickness\":";
  if (s.thickness.size() == 1)
    o << s.thickness[0];
  else
    list(s.thickness);
  o << ",\"sbs\":";
  if (s.sbs != 0)
    o << s.sbs;
  else
    o << "null";
  o << ",\"mosaic\":" << s.mosaic << ",\"phase\":\"" << s.phase << "\",\"acquisition\":";
  if (!s.acquired)
    o << "[]";
  else if (s.acquisition.empty())
    o << "null";
  else
    list(s.acquisition);
  o << ",\"base\":" << s.base << ",\"count\":" << (s.count ? "true" : "false") << ",\"countvr\":\""
    << s.countVr << "\",\"implicit\":" << (s.implicit ? "true" : "false") << "}";
  return o.str();
}

const std::string kScript = VELM_GEOMETRY_SERIES;

// Runs the helper; its output, or a failure with what it said.
std::string Helper(const std::string &arguments) {
  const std::string out = tagkit_test::NewPath("helper.txt");
  const int rc =
      std::system(("/usr/bin/python3 " + kScript + " " + arguments + " > " + out + " 2>&1").c_str());
  const std::string text = tagkit_test::ReadAll(out);
  EXPECT_EQ(rc, 0) << arguments << "\n" << text;
  return rc == 0 ? text : std::string();
}

// dcm2niix's reading: the array's shape, its matrix in DICOM patient
// coordinates and the voxel values, first index fastest.
struct Peer {
  int shape[4] = {0, 0, 0, 0};
  double A[4][4] = {};
  std::vector<long> data;
  bool ok = false;

  long At(const int v[3], int t) const {
    return data[size_t(((t * shape[2] + v[2]) * shape[1] + v[1]) * shape[0] + v[0])];
  }
  // The voxel at a patient position, when one lies within 1e-3 mm of it.
  bool VoxelAt(const Vec &w, int v[3]) const {
    // The matrix's 3x3 part inverted by its cofactors.
    const double(&a)[4][4] = A;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    const double d[3] = {w[0] - a[0][3], w[1] - a[1][3], w[2] - a[2][3]};
    double inv[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
        inv[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
      }
    for (int i = 0; i < 3; ++i) {
      v[i] = int(std::lround(inv[i][0] * d[0] + inv[i][1] * d[1] + inv[i][2] * d[2]));
      if (v[i] < 0 || v[i] >= shape[i])
        return false;
    }
    for (int r = 0; r < 3; ++r) {
      const double back = a[r][0] * v[0] + a[r][1] * v[1] + a[r][2] * v[2] + a[r][3];
      if (std::fabs(back - w[size_t(r)]) > 1e-3)
        return false;
    }
    return true;
  }
};

Peer ReadPeer(const std::string &folder) {
  Peer p;
  std::istringstream in(Helper("peer " + folder + " " + folder + "-peer"));
  for (int &n : p.shape)
    in >> n;
  for (auto &r : p.A)
    for (double &v : r)
      in >> v;
  for (long v; in >> v;)
    p.data.push_back(v);
  p.ok = in.eof() && p.shape[0] > 0 &&
         p.data.size() == size_t(p.shape[0]) * size_t(p.shape[1]) * size_t(p.shape[2]) * size_t(p.shape[3]);
  return p;
}

// Writes the series and reads it as a drop on the main window does: load,
// sort by instance, extract the geometry again, then the 4D layout.
std::vector<std::string> Write(const Spec &s) {
  const std::string folder = tagkit_test::Scratch() + "geometry/" + s.name;
  std::filesystem::remove_all(folder);
  const std::string json = tagkit_test::NewPath("spec.json");
  tagkit_test::WriteAll(json, Json(s));
  Helper("write " + folder + " " + json);
  std::vector<std::string> files;
  if (std::filesystem::exists(folder))
    for (const auto &e : std::filesystem::directory_iterator(folder))
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

void LoadAsDropped(WinDomain &d, const std::vector<std::string> &files) {
  plat::TStringList list;
  for (const std::string &f : files)
    list.Add(f);
  d.loadImages(&list, 1, list.Count(), 1, nullptr, nullptr);
  d.sortImages(true);
  d.extractDicomImageGeometry();
  d.set4D(true, false);
}

// The domain's volumes, one per time point, each in the order of M's slice index.
std::vector<std::vector<nImage *>> Volumes(WinDomain &d) {
  std::vector<std::vector<nImage *>> volumes;
  const ImageSeries &s = d.imageSeries;
  if (d.isMultiDim() && s.allImageArray) {
    const ImageList &all = *s.allImageArray;
    const int S = s.sliceCount, D = s.dynScanCount;
    for (int t = 0; t < D; ++t) {
      volumes.emplace_back();
      for (int k = 0; k < S; ++k)
        volumes.back().push_back(all.getItem(s.seqSlices ? t * S + k : k * D + t));
    }
  } else {
    volumes.emplace_back();
    for (int k = 0; k < s.activeImageArray->Count(); ++k)
      volumes.back().push_back(s.activeImageArray->getItem(k));
  }
  if (d.getImageGeometry_needSliceReordering())
    for (auto &v : volumes)
      std::reverse(v.begin(), v.end());
  return volumes;
}

Vec Map(float **M, double i, double j, double k) {
  Vec w;
  for (int r = 0; r < 3; ++r)
    w[size_t(r)] =
        double(M[r + 1][1]) * i + double(M[r + 1][2]) * j + double(M[r + 1][3]) * k + double(M[r + 1][4]);
  return w;
}

double Distance(const Vec &a, const Vec &b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

std::string MatrixText(float **M) {
  std::ostringstream o;
  for (int r = 1; r <= 3; ++r)
    o << "\n  " << M[r][1] << " " << M[r][2] << " " << M[r][3] << " " << M[r][4];
  return o.str();
}

// M against each slice's own position, orientation and spacing, against the
// position texts of the domain's images, and voxel by voxel against dcm2niix:
// every voxel of the files lies where the peer puts the same value.
void Compare(WinDomain &d, const Spec &s, const Peer &peer) {
  float **M = d.getImageGeometry_M();
  ASSERT_TRUE(M);
  ASSERT_TRUE(peer.ok || !s.peerKnowsTheSpacing);
  const Vec normal = Cross(s.row, s.col);
  const auto volumes = Volumes(d);
  ASSERT_EQ(int(volumes.size()), s.times);
  if (s.peerKnowsTheSpacing) {
    ASSERT_EQ(peer.shape[3], s.times);
    ASSERT_EQ(peer.shape[0] * peer.shape[1] * peer.shape[2], s.rows * s.cols * int(s.offsets.size()));
  }
  int voxels = 0, misplaced = 0;
  for (int t = 0; t < s.times; ++t) {
    ASSERT_EQ(volumes[size_t(t)].size(), s.offsets.size());
    for (size_t k = 0; k < volumes[size_t(t)].size(); ++k) {
      const nImage &im = *volumes[size_t(t)][k];
      const int W = im.width, colOff = (W - s.cols) / 2, rowOff = (W - s.rows) / 2;
      ASSERT_EQ(im.height, W);
      // Which slice of the files this is, from its first voxel's value.
      const long first = im.pixels[size_t(rowOff) * W + colOff];
      const long slice = (first - 1 - 1000L * t) / (s.rows * s.cols);
      ASSERT_TRUE(slice >= 0 && slice < long(s.offsets.size())) << first;
      Vec corner, far;
      for (size_t a = 0; a < 3; ++a) {
        corner[a] = s.origin[a] + s.offsets[size_t(slice)] * normal[a];
        far[a] = corner[a] + (s.cols - 1) * s.dx * s.row[a] + (s.rows - 1) * s.dy * s.col[a];
      }
      const bool exact = s.exact < 0 || slice < s.exact;
      EXPECT_LT(exact ? Distance(Map(M, colOff, rowOff, double(k)), corner) : 0, 1e-3)
          << "slice " << k << MatrixText(M);
      EXPECT_LT(exact ? Distance(Map(M, colOff + s.cols - 1, rowOff + s.rows - 1, double(k)), far) : 0, 1e-3)
          << "slice " << k;
      if (const ImagePar *p = im.GetImageParameters(); exact && p && p->imagePositionText) {
        const std::unique_ptr<double[]> at(p->getPositionParameters());
        EXPECT_LT(Distance({at[0], at[1], at[2]}, Map(M, 0, 0, double(k))), 1e-3)
            << "position text " << *p->imagePositionText << " of slice " << k;
      }
      for (int j = rowOff; j < rowOff + s.rows; ++j)
        for (int i = colOff; i < colOff + s.cols; ++i) {
          ++voxels;
          int v[3];
          if (s.peerKnowsTheSpacing &&
              (!peer.VoxelAt(Map(M, i, j, double(k)), v) || peer.At(v, t) != im.pixels[size_t(j) * W + i]))
            ++misplaced;
        }
    }
  }
  EXPECT_EQ(voxels, s.rows * s.cols * int(s.offsets.size()) * s.times);
  std::ostringstream peerText;
  for (int r = 0; r < 3; ++r)
    peerText << "\n  " << peer.A[r][0] << " " << peer.A[r][1] << " " << peer.A[r][2] << " " << peer.A[r][3];
  EXPECT_EQ(misplaced, 0) << "M" << MatrixText(M) << "\ndcm2niix" << peerText.str();
}

// Every voxel of a's volumes lies, by b's matrix, where b holds the same value.
void SameVoxels(WinDomain &a, WinDomain &b) {
  float **Ma = a.getImageGeometry_M(), **Mb = b.getImageGeometry_M();
  const auto va = Volumes(a), vb = Volumes(b);
  ASSERT_EQ(va.size(), vb.size());
  ASSERT_FALSE(vb.empty());
  Peer inverse; // b as a peer: its matrix and its voxels
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      inverse.A[r][c] = Mb[r + 1][c + 1];
  const nImage &first = *vb[0][0];
  inverse.shape[0] = first.width, inverse.shape[1] = first.height;
  inverse.shape[2] = int(vb[0].size()), inverse.shape[3] = int(vb.size());
  for (const auto &volume : vb)
    for (const nImage *im : volume)
      for (int k = 0; k < im->pixelCount; ++k)
        inverse.data.push_back(im->pixels[size_t(k)]);
  int misplaced = 0;
  for (size_t t = 0; t < va.size(); ++t)
    for (size_t k = 0; k < va[t].size(); ++k) {
      const nImage &im = *va[t][k];
      for (int j = 0; j < im.height; ++j)
        for (int i = 0; i < im.width; ++i) {
          int v[3];
          if (!inverse.VoxelAt(Map(Ma, i, j, double(k)), v) ||
              inverse.At(v, int(t)) != im.pixels[size_t(j) * im.width + i])
            ++misplaced;
        }
    }
  EXPECT_EQ(misplaced, 0) << MatrixText(Ma) << "\nback" << MatrixText(Mb);
}

// M of the series whose matrix agreed with the files before the stack rule
// took the normal's sense, rows 1 to 3: they keep it to the last bit.
const std::map<std::string, std::array<float, 12>> kAgreed = {
    {"axial",
     {0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.48p+4, 0x0p+0, 0x1.ccccccp-1, 0x0p+0, -0x1.e4p+4, 0x0p+0, 0x0p+0,
      0x1.8p+1, 0x1.4p+3}},
    {"axial-reversed",
     {0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.48p+4, 0x0p+0, 0x1.ccccccp-1, 0x0p+0, -0x1.e4p+4, 0x0p+0, 0x0p+0,
      0x1.8p+1, 0x1.4p+3}},
    {"sagittal",
     {-0x0p+0, -0x0p+0, -0x1.8p+1, -0x1.48p+4, 0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.e4p+4, -0x0p+0,
      -0x1.ccccccp-1, -0x0p+0, 0x1.4p+3}},
    {"sagittal-reversed",
     {-0x0p+0, -0x0p+0, -0x1.8p+1, -0x1.48p+4, 0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.e4p+4, -0x0p+0,
      -0x1.ccccccp-1, -0x0p+0, 0x1.4p+3}},
    {"coronal",
     {0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.48p+4, 0x0p+0, 0x0p+0, 0x1.8p+1, -0x1.e4p+4, -0x0p+0,
      -0x1.ccccccp-1, -0x0p+0, 0x1.4p+3}},
    {"coronal-reversed",
     {0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.48p+4, 0x0p+0, 0x0p+0, 0x1.8p+1, -0x1.e4p+4, -0x0p+0,
      -0x1.ccccccp-1, -0x0p+0, 0x1.4p+3}},
    {"axial-tilted",
     {0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.48p+4, 0x0p+0, 0x1.b102a8p-1, 0x1.06abe4p+0, -0x1.e4p+4, 0x0p+0,
      -0x1.3b34aap-2, 0x1.68d78cp+1, 0x1.4p+3}},
    {"axial-tilted-reversed",
     {0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.48p+4, 0x0p+0, 0x1.b102a8p-1, 0x1.06abe4p+0, -0x1.e4p+4, 0x0p+0,
      -0x1.3b34aap-2, 0x1.68d78cp+1, 0x1.4p+3}},
    {"oblique-normal-minus-x-minus-y-reversed",
     {-0x1.45d5b4p-1, -0x0p+0, -0x1.0f876cp+1, -0x1.48p+4, 0x1.45d5b4p-1, 0x0p+0, -0x1.0f876cp+1, -0x1.e4p+4,
      -0x0p+0, -0x1.ccccccp-1, -0x0p+0, 0x1.4p+3}},
    {"oblique-normal-minus-x-plus-z-reversed",
     {0x1.45d5b4p-1, -0x0p+0, -0x1.0f876cp+1, -0x1.48p+4, 0x0p+0, 0x1.ccccccp-1, 0x0p+0, -0x1.e4p+4,
      0x1.45d5b4p-1, 0x0p+0, 0x1.0f876cp+1, 0x1.4p+3}},
    {"oblique-normal-plus-x-plus-z",
     {0x1.45d5b4p-1, 0x0p+0, 0x1.0f876cp+1, -0x1.48p+4, 0x0p+0, 0x1.ccccccp-1, 0x0p+0, -0x1.e4p+4,
      -0x1.45d5b4p-1, -0x0p+0, 0x1.0f876cp+1, 0x1.4p+3}},
    {"oblique-normal-plus-x-plus-z-reversed",
     {0x1.45d5b4p-1, 0x0p+0, 0x1.0f876cp+1, -0x1.48p+4, 0x0p+0, 0x1.ccccccp-1, 0x0p+0, -0x1.e4p+4,
      -0x1.45d5b4p-1, -0x0p+0, 0x1.0f876cp+1, 0x1.4p+3}},
    {"oblique-normal-plus-y-plus-z-reversed",
     {0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.48p+4, 0x0p+0, 0x1.45d5b4p-1, 0x1.0f876cp+1, -0x1.e4p+4, -0x0p+0,
      -0x1.45d5b4p-1, 0x1.0f876cp+1, 0x1.4p+3}},
    {"spacing-between-slices-agrees",
     {0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.48p+4, 0x0p+0, 0x1.ccccccp-1, 0x0p+0, -0x1.e4p+4, 0x0p+0, 0x0p+0,
      0x1.8p+1, 0x1.4p+3}},
    {"4d",
     {0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.48p+4, 0x0p+0, 0x1.ccccccp-1, 0x0p+0, -0x1.e4p+4, 0x0p+0, 0x0p+0,
      0x1.8p+1, 0x1.4p+3}},
    {"4d-reversed",
     {0x1.ccccccp-1, 0x0p+0, 0x0p+0, -0x1.48p+4, 0x0p+0, 0x1.ccccccp-1, 0x0p+0, -0x1.e4p+4, 0x0p+0, 0x0p+0,
      0x1.8p+1, 0x1.4p+3}},
};

// "Split mosaic..."'s layout dialog: what it proposes, answered with OK and
// the number of slices.
class LayoutDialog : public SeriesDialogs {
public:
  explicit LayoutDialog(int frames) : frames(frames), previous(setSeriesDialogs(this)) {}
  ~LayoutDialog() override { setSeriesDialogs(previous); }
  bool MosaicFormat(QWidget *, int w, int h, int &rows, int &columns, int &f, int16_t &, int vOffset,
                    int hOffset) override {
    ++shown;
    tileColumns = columns > 0 ? (w - 2 * hOffset) / columns : 0;
    tileRows = rows > 0 ? (h - 2 * vOffset) / rows : 0;
    proposed = f;
    f = frames;
    return true;
  }
  int frames, shown = 0, tileColumns = 0, tileRows = 0, proposed = 0;

private:
  SeriesDialogs *previous;
};

class SeriesGeometry : public ::testing::Test {
protected:
  void SetUp() override { setupFileHandlers(); }
  void TearDown() override {
    FileIOFactory::clearInstance();
    WinDomainContainer::deleteInstance();
    *GeneralSettings::GetInstance() = GeneralSettings();
  }
  // Loads the series as dropped (a mosaic is split into its slices without
  // the layout dialog); with `fileOpen` also as File > Open loads it, a
  // mosaic split through the layout the dialog proposes.
  void Check(const Spec &s, bool fileOpen = false) {
    SCOPED_TRACE(s.name);
    const std::vector<std::string> files = Write(s);
    ASSERT_FALSE(files.empty());
    Spec twin = s;
    if (s.peerFromCountedTwin) {
      twin.name += "-counted";
      twin.count = true;
      ASSERT_FALSE(Write(twin).empty());
    }
    const Peer peer = ReadPeer(tagkit_test::Scratch() + "geometry/" + twin.name);
    for (const bool opened : {false, true}) {
      if (opened && !fileOpen)
        break;
      SCOPED_TRACE(opened ? "File > Open" : "dropped");
      WinDomain d;
      if (opened) {
        plat::TStringList list;
        for (const std::string &f : files)
          list.Add(f);
        d.loadImages(&list, 1, list.Count(), 1, nullptr, nullptr);
      } else {
        LoadAsDropped(d, files);
      }
      std::unique_ptr<WinDomain> split;
      WinDomain *view = &d;
      if (s.mosaic) {
        LayoutDialog dialog(int(s.offsets.size()));
        // The slices the headers count are proposed; without a count the
        // layout dialog is answered with them.
        if (!s.count)
          d.imageSeries.mosaicSlices = int(s.offsets.size());
        split.reset(dynamic_cast<WinDomain *>(d.splitMosaic(false, !opened)));
        ASSERT_TRUE(split);
        if (opened) {
          EXPECT_EQ(dialog.shown, 1);
          EXPECT_EQ(dialog.tileColumns, s.cols);
          EXPECT_EQ(dialog.tileRows, s.rows);
          if (s.count) {
            EXPECT_EQ(dialog.proposed, int(s.offsets.size()));
          }
        }
        view = split.get();
      }
      Compare(*view, s, peer);
      if (const auto agreed = kAgreed.find(s.name); agreed != kAgreed.end()) {
        float **M = view->getImageGeometry_M();
        for (int k = 0; k < 12; ++k)
          EXPECT_EQ(std::bit_cast<uint32_t>(M[k / 4 + 1][k % 4 + 1]),
                    std::bit_cast<uint32_t>(agreed->second[size_t(k)]))
              << "M[" << k / 4 + 1 << "][" << k % 4 + 1 << "] " << M[k / 4 + 1][k % 4 + 1];
      }
    }
  }
  MessageCatcher messages;
};

Spec Reversed(Spec s) {
  std::reverse(s.offsets.begin(), s.offsets.end());
  s.name += "-reversed";
  return s;
}

const double c45 = 0.70710678;

} // namespace

TEST_F(SeriesGeometry, EveryClassInBothDirections) {
  std::vector<Spec> cases;
  auto both = [&](Spec s) {
    cases.push_back(s);
    cases.push_back(Reversed(s));
  };
  both({.name = "axial"});
  both({.name = "sagittal", .row = {0, 1, 0}, .col = {0, 0, -1}});
  both({.name = "coronal", .row = {1, 0, 0}, .col = {0, 0, -1}});
  both({.name = "axial-tilted", .row = {1, 0, 0}, .col = {0, 0.9396926, -0.3420201}});
  both({.name = "oblique-normal-minus-x-minus-y", .row = {-c45, c45, 0}, .col = {0, 0, -1}});
  both({.name = "oblique-normal-minus-x-plus-z", .row = {c45, 0, c45}, .col = {0, 1, 0}});
  both({.name = "oblique-normal-plus-x-plus-z", .row = {c45, 0, -c45}, .col = {0, 1, 0}});
  both({.name = "oblique-normal-plus-y-plus-z", .row = {1, 0, 0}, .col = {0, c45, -c45}});
  both({.name = "axial-rows-to-the-right", .row = {-1, 0, 0}, .col = {0, 1, 0}});
  for (const Spec &s : cases)
    Check(s);
}

TEST_F(SeriesGeometry, AnisotropicAndOblongMatrices) {
  std::vector<Spec> cases;
  cases.push_back({.name = "axial-2to1", .dx = 0.5, .dy = 1.0});
  cases.push_back(Reversed({.name = "axial-2to1", .dx = 0.5, .dy = 1.0}));
  cases.push_back({.name = "axial-2to1-wide", .rows = 4, .cols = 8, .dx = 0.5, .dy = 1.0});
  cases.push_back({.name = "coronal-1to2", .dx = 1.0, .dy = 0.5, .row = {1, 0, 0}, .col = {0, 0, -1}});
  cases.push_back({.name = "oblique-2to1", .dx = 0.5, .dy = 1.0, .row = {c45, 0, -c45}, .col = {0, 1, 0}});
  // Oblong frames sit in squares: an odd difference, and an oblique stack.
  cases.push_back({.name = "sagittal-1to2-tall",
                   .rows = 8,
                   .cols = 5,
                   .dx = 1.0,
                   .dy = 0.5,
                   .row = {0, 1, 0},
                   .col = {0, 0, -1}});
  cases.push_back({.name = "oblique-2to1-wide",
                   .rows = 5,
                   .cols = 8,
                   .dx = 0.5,
                   .dy = 1.0,
                   .row = {c45, 0, -c45},
                   .col = {0, 1, 0}});
  for (const Spec &s : cases)
    Check(s);
}

TEST_F(SeriesGeometry, GapsOverlapsAndTimePoints) {
  std::vector<Spec> cases;
  cases.push_back({.name = "gapped", .thickness = {2}});
  cases.push_back({.name = "overlapping", .thickness = {4}});
  cases.push_back({.name = "spacing-between-slices-disagrees", .thickness = {2}, .sbs = 2});
  cases.push_back({.name = "spacing-between-slices-agrees", .thickness = {2}, .sbs = 3});
  cases.push_back({.name = "mixed-thickness", .thickness = {2, 3, 2, 3, 2}});
  // A slice missing after the third file (the second, stored from the top):
  // the files before the gap stay where they are.
  cases.push_back({.name = "missing-slice", .offsets = {0, 3, 6, 12, 15}, .exact = 3});
  cases.push_back(Reversed({.name = "missing-slice", .offsets = {0, 3, 6, 12, 15}, .exact = 2}));
  cases.push_back({.name = "missing-slice-oblique",
                   .row = {c45, 0, -c45},
                   .col = {0, 1, 0},
                   .offsets = {0, 3, 6, 12, 15, 18},
                   .sbs = 3,
                   .exact = 3});
  cases.push_back({.name = "gapped-sagittal", .row = {0, 1, 0}, .col = {0, 0, -1}, .thickness = {2.5}});
  cases.push_back({.name = "4d", .offsets = {0, 3, 6, 9}, .times = 3});
  cases.push_back(Reversed({.name = "4d", .offsets = {0, 3, 6, 9}, .times = 3}));
  cases.push_back({.name = "4d-gapped-oblique",
                   .row = {c45, 0, -c45},
                   .col = {0, 1, 0},
                   .offsets = {0, 3, 6, 9},
                   .times = 2,
                   .thickness = {2}});
  for (const Spec &s : cases)
    Check(s);
}

TEST_F(SeriesGeometry, MosaicSlices) {
  std::vector<Spec> cases;
  const std::vector<double> nine{0, 3, 6, 9, 12, 15, 18, 21, 24};
  cases.push_back({.name = "mosaic-even-tiles", .offsets = nine, .times = 2, .sbs = 3, .mosaic = 3});
  cases.push_back({.name = "mosaic-odd-tiles", .rows = 5, .cols = 5, .offsets = nine, .sbs = 3, .mosaic = 3});
  cases.push_back({.name = "mosaic-rows-to-the-right",
                   .row = {-1, 0, 0},
                   .col = {0, 1, 0},
                   .offsets = nine,
                   .sbs = 3,
                   .mosaic = 3});
  cases.push_back({.name = "mosaic-sagittal",
                   .row = {0, 1, 0},
                   .col = {0, 0, -1},
                   .offsets = nine,
                   .sbs = 3,
                   .mosaic = 3});
  cases.push_back({.name = "mosaic-gapped",
                   .offsets = nine,
                   .thickness = {2},
                   .mosaic = 3,
                   .peerKnowsTheSpacing = false});
  cases.push_back({.name = "mosaic-oblique",
                   .rows = 5,
                   .cols = 5,
                   .row = {c45, 0, c45},
                   .col = {0, 1, 0},
                   .offsets = {0, 3, 6, 9},
                   .sbs = 3,
                   .mosaic = 2});
  for (const Spec &s : cases)
    Check(s);
}

TEST_F(SeriesGeometry, NiftiExportOfAnisotropicSeriesReadsBackWithItsMatrix) {
  const Spec cases[] = {{.name = "export-2to1", .rows = 4, .cols = 8, .dx = 0.5, .dy = 1.0},
                        {.name = "export-oblique-gapped",
                         .rows = 5,
                         .cols = 6,
                         .dx = 1.0,
                         .dy = 0.5,
                         .row = {c45, 0, -c45},
                         .col = {0, 1, 0},
                         .thickness = {2}}};
  GeneralSettings::GetInstance()->SPMSavedPixelFormat = 4; // 16-bit voxels, read back as written
  for (const Spec &s : cases) {
    SCOPED_TRACE(s.name);
    WinDomain d;
    LoadAsDropped(d, Write(s));
    const std::string base = tagkit_test::NewPath(s.name);
    ImageAnalyzeFileIO io;
    io.saveImage(base, nullptr, &d, ".nii");
    WinDomain back;
    plat::TStringList files;
    files.Add(base + ".nii");
    ImageAnalyzeFileIO().loadImageSeries(&files, &back, 1, 1, 1, nullptr, nullptr);
    ASSERT_EQ(back.getImageCount(), int(s.offsets.size()));
    float **M = d.getImageGeometry_M(), **B = back.getImageGeometry_M();
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c)
        EXPECT_NEAR(B[r][c], M[r][c], 1e-4) << r << " " << c;
    SameVoxels(d, back);
    const ImagePar &p = *back.getActiveImageArray()->First()->GetImageParameters();
    EXPECT_FLOAT_EQ(p.pixelSpacingRow, float(s.dx));
    EXPECT_FLOAT_EQ(p.pixelSpacingColumn, float(s.dy));
    EXPECT_NEAR(p.sliceSpacing, 3.0f, 1e-5); // the distance of the slices, not their thickness
  }
}

TEST_F(SeriesGeometry, NiftiSavedAsDicomKeepsItsPixelSpacing) {
  // A NIfTI volume of 0.5 mm along a row and 1 mm down a column, from a DICOM series.
  const Spec s{.name = "nifti-source", .rows = 4, .cols = 8, .dx = 0.5, .dy = 1.0};
  GeneralSettings::GetInstance()->SPMSavedPixelFormat = 4;
  WinDomain source;
  LoadAsDropped(source, Write(s));
  const std::string nifti = tagkit_test::NewPath("source");
  ImageAnalyzeFileIO().saveImage(nifti, nullptr, &source, ".nii");
  WinDomain d;
  plat::TStringList niftiFiles;
  niftiFiles.Add(nifti + ".nii");
  ImageAnalyzeFileIO().loadImageSeries(&niftiFiles, &d, 1, 1, 1, nullptr, nullptr);
  ASSERT_EQ(d.getImageCount(), 5);

  d.fileFilterIndex = 6;
  const std::string base = tagkit_test::NewPath("from-nifti");
  d.saveImages(true, base + ".dcm", nullptr);
  std::vector<std::string> files;
  for (int i = 1; i <= 5; ++i)
    files.push_back(ImageFileIO::seriesFileName(base, i, 5) + ".dcm");
  for (const std::string &f : files)
    ASSERT_TRUE(std::filesystem::exists(f)) << f;
  WinDomain back;
  LoadAsDropped(back, files);
  ASSERT_EQ(back.getImageCount(), 5);
  const ImagePar &p = *back.getActiveImageArray()->First()->GetImageParameters();
  // The file names the distance between rows first.
  EXPECT_EQ(p.pixelSpacingText.value_or(""), "1\\0.5");
  EXPECT_EQ(p.pixelSpacingRow, 0.5f);
  EXPECT_EQ(p.pixelSpacingColumn, 1.0f);
}

TEST_F(SeriesGeometry, MosaicTilesOfTheAcquisition) {
  const std::vector<double> nine{0, 3, 6, 9, 12, 15, 18, 21, 24};
  const Spec cases[] = {
      {.name = "mosaic-oblong-even", .rows = 4, .cols = 6, .offsets = nine, .sbs = 3, .mosaic = 3},
      {.name = "mosaic-oblong-odd", .rows = 5, .cols = 6, .offsets = nine, .times = 2, .sbs = 3, .mosaic = 3},
      {.name = "mosaic-oblong-tall-row-phase",
       .rows = 6,
       .cols = 4,
       .offsets = nine,
       .sbs = 3,
       .mosaic = 3,
       .phase = "ROW"},
      {.name = "mosaic-oblong-oblique",
       .rows = 5,
       .cols = 6,
       .row = {c45, 0, c45},
       .col = {0, 1, 0},
       .offsets = {0, 3, 6, 9},
       .sbs = 3,
       .mosaic = 2},
      {.name = "mosaic-oblong-sagittal",
       .rows = 4,
       .cols = 6,
       .row = {0, 1, 0},
       .col = {0, 0, -1},
       .offsets = nine,
       .sbs = 3,
       .mosaic = 3},
      {.name = "mosaic-oblong-without-image-count",
       .rows = 5,
       .cols = 6,
       .offsets = nine,
       .sbs = 3,
       .mosaic = 3,
       .count = false},
      {.name = "mosaic-fewer-lines-acquired",
       .offsets = nine,
       .sbs = 3,
       .mosaic = 3,
       .acquisition = {0, 6, 5, 0}},
      {.name = "mosaic-base-resolution-differs", .offsets = nine, .sbs = 3, .mosaic = 3, .base = 5},
  };
  for (const Spec &s : cases)
    Check(s, true);
}

TEST_F(SeriesGeometry, MosaicTilesWhateverTheHeadersSay) {
  // Where the tile size hides: the image count binary or as text, in files
  // with and without their value representations, or absent; the Acquisition
  // Matrix with its frequency count in either place, or absent; a base
  // resolution that is not the tile's. Tiles taller and wider than square,
  // by odd and even differences, square, and oblique.
  auto tiles = [](const char *name, int rows, int cols, const std::function<void(Spec &)> &vary) {
    Spec s{.name = name, .rows = rows, .cols = cols, .offsets = {0, 3, 6, 9, 12, 15, 18, 21, 24}, .sbs = 3};
    s.mosaic = 3;
    vary(s);
    return s;
  };
  auto oblique = [](Spec &s, const Vec &row, const Vec &col) {
    s.row = row, s.col = col;
    s.offsets = {0, 3, 6, 9};
    s.mosaic = 2;
  };
  const Spec cases[] = {
      // 5 columns x 6 rows, the frequency counted first: a scanner's DWI mosaic.
      tiles("tiles-tall-odd-count-us-implicit", 6, 5,
            [](Spec &s) {
              s.acquisition = {5, 0, 0, 6};
              s.implicit = true;
            }),
      tiles("tiles-tall-odd-count-is", 6, 5,
            [](Spec &s) {
              s.acquisition = {5, 0, 0, 6};
              s.countVr = "IS";
            }),
      tiles("tiles-tall-odd-count-is-implicit", 6, 5,
            [](Spec &s) {
              s.acquisition = {5, 0, 0, 6};
              s.countVr = "IS";
              s.implicit = true;
            }),
      tiles("tiles-tall-even-frequency-first", 6, 4,
            [](Spec &s) {
              s.acquisition = {4, 0, 0, 6};
              s.count = false;
              s.times = 2;
            }),
      tiles("tiles-wide-odd-frequency-first", 5, 6,
            [](Spec &s) {
              s.acquisition = {6, 0, 0, 5};
              s.count = false;
            }),
      tiles("tiles-wide-even-frequency-second-implicit", 4, 6,
            [](Spec &s) {
              s.acquisition = {0, 6, 4, 0};
              s.count = false;
              s.implicit = true;
            }),
      // Phase along the rows: the columns count the phase steps.
      tiles("tiles-wide-odd-row-phase-frequency-second", 5, 6,
            [](Spec &s) {
              s.phase = "ROW";
              s.acquisition = {0, 5, 6, 0};
              s.count = false;
              s.peerFromCountedTwin = true;
            }),
      tiles("tiles-tall-even-row-phase-frequency-first-implicit", 6, 4,
            [](Spec &s) {
              s.phase = "ROW";
              s.acquisition = {6, 0, 0, 4};
              s.implicit = true;
            }),
      // The count alone, beside a base resolution of neither side.
      tiles("tiles-tall-odd-count-only-base-differs", 6, 5,
            [](Spec &s) {
              s.acquired = false;
              s.base = 8;
              s.implicit = true;
            }),
      tiles("tiles-wide-odd-oblique", 5, 6,
            [&](Spec &s) {
              oblique(s, {c45, 0, c45}, {0, 1, 0});
              s.acquisition = {6, 0, 0, 5};
              s.implicit = true;
            }),
      tiles("tiles-tall-even-oblique-frequency-first", 6, 4,
            [&](Spec &s) {
              oblique(s, {1, 0, 0}, {0, c45, -c45});
              s.acquisition = {4, 0, 0, 6};
              s.count = false;
              s.peerFromCountedTwin = true;
            }),
      // Square tiles from each source: the count, the matrix, the base resolution.
      tiles("tiles-square-count-us-implicit", 6, 6,
            [](Spec &s) {
              s.acquisition = {6, 0, 0, 6};
              s.implicit = true;
            }),
      tiles("tiles-square-matrix", 6, 6,
            [](Spec &s) {
              s.acquisition = {6, 0, 0, 6};
              s.count = false;
            }),
      tiles("tiles-square-base-resolution", 6, 6,
            [&](Spec &s) {
              oblique(s, {c45, 0, c45}, {0, 1, 0});
              s.acquired = false;
              s.count = false;
              s.peerFromCountedTwin = true;
            }),
  };
  for (const Spec &s : cases)
    Check(s, true);
}

TEST_F(SeriesGeometry, AScannersDiffusionMosaicOfOblongTiles) {
  // 81 slices (more than the split's default) in 9 x 9 tiles two rows taller
  // than wide, as a scanner's 150 x 152 (kept small so that every voxel's
  // value stays apart), the count binary in an implicit-VR file, the matrix
  // counting the frequency first and the base resolution that of the
  // read-out; a tilted stack.
  Spec s{.name = "dwi-mosaic-81",
         .rows = 16,
         .cols = 14,
         .dx = 1.5,
         .dy = 1.5,
         .row = {1, 0, 0},
         .col = {0, 0.9702957, -0.2419219},
         .origin = {-111.75, -98.2, -30.4},
         .thickness = {1.5},
         .sbs = 1.5};
  s.offsets.clear();
  for (int k = 0; k < 81; ++k)
    s.offsets.push_back(1.5 * k);
  s.mosaic = 9;
  s.acquisition = {14, 0, 0, 16};
  s.implicit = true;
  Check(s, true);
}

TEST_F(SeriesGeometry, AMosaicTakingOverAMatrixKeepsItsTiles) {
  // A new matrix (here its own, as a registration that moved nothing gives
  // it) on the mosaic before it is split: the tiles stay where dcm2niix has them.
  const Spec s{.name = "mosaic-new-matrix",
               .rows = 5,
               .cols = 6,
               .offsets = {0, 3, 6, 9, 12, 15, 18, 21, 24},
               .sbs = 3,
               .mosaic = 3};
  const std::vector<std::string> files = Write(s);
  WinDomain d;
  plat::TStringList list;
  for (const std::string &f : files)
    list.Add(f);
  d.loadImages(&list, 1, list.Count(), 1, nullptr, nullptr);
  utilities::WorkMatrix4 M, scale;
  std::copy(&d.getImageGeometry_M()[1][1], &d.getImageGeometry_M()[1][1] + 16, &M[1][1]);
  const ImageGeometry &g = *d.getSeriesGeometry();
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      scale[r][c] = r != c ? 0.0f : r == 1 ? g.xdim : r == 2 ? g.ydim : r == 3 ? g.zdim : 1.0f;
  d.updateImageGeometry(M.get(), scale.get());
  d.imageSeries.mosaicSlices = int(s.offsets.size());
  std::unique_ptr<WinDomain> split(dynamic_cast<WinDomain *>(d.splitMosaic(false, true)));
  ASSERT_TRUE(split);
  Compare(*split, s, ReadPeer(tagkit_test::Scratch() + "geometry/" + s.name));
}
