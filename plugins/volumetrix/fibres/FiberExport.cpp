// Co-registration of the fibres with another series, the export of a marked
// group into pixel data and the saving of the displayed fibres as a stream.
#include "plugins/volumetrix/fibres/FiberRenderer.h"

#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/CodePage.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/fibres/FiberSubset.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

// This order is also the order of the statistics in the saved stream.
const char *const kStatNames[6] = {"FA", "VR", "ADC", "LAMBDA_1", "LAMBDA_2", "LAMBDA_3"};

// Falls back on 1 for a missing image or missing parameters, which leaves coordinates unscaled
// when callers divide by the result.
void SpacingOf(const nImage *im, float out[3]) {
  const ImagePar *p = im ? im->parameters.get() : nullptr;
  out[0] = p ? p->pixelSpacingRow : 1.0f;
  out[1] = p ? p->pixelSpacingColumn : 1.0f;
  out[2] = p ? p->sliceSpacing : 1.0f;
}

// Collects the stream in memory, with no padding between fields and numbers in the machine's own
// byte order.
struct Writer {
  std::vector<uint8_t> b;
  template <class T> void Put(T v) {
    uint8_t tmp[sizeof(T)];
    std::memcpy(tmp, &v, sizeof(T));
    b.insert(b.end(), tmp, tmp + sizeof(T));
  }
  void Raw(const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }
};

} // namespace

void FiberRenderer::TransformFromDomain(vtkPoints *points, WinDomainInterface *previous, float **m,
                                        bool index, int set, const std::string &text) {
  // Each point goes from previous's millimetres to its voxel indices, through m, and on to
  // millimetres in the current volume. The volumes hold rows upside down while m works on image
  // rows, so rows and slices are mirrored before and after it. With 192 rows of 0.8 mm, y = 8 is
  // index 10 and becomes row 181; an identity m and an equal volume lead back to 10 and 8 mm.
  ImageList *images = previous->getActiveImageArray();
  const nImage *first = images ? images->First() : nullptr;
  float s[3];
  SpacingOf(first, s);
  const int R = first ? first->height : 0;
  // The mirroring needs the slices of one volume, so a multi-dimensional series is asked for its
  // slice count instead of its number of images.
  const int Z = previous->isMultiDim() ? previous->getSliceCount() : (images ? images->Count() : 0);
  const int d1 = volumeHandler->getDimension(1), d2 = volumeHandler->getDimension(2);
  const float v[3] = {volumeHandler->getVoxelSize(0), volumeHandler->getVoxelSize(1),
                      volumeHandler->getVoxelSize(2)};
  vtkImageData *image = volumeHandler->getImageData();
  const vtkIdType P = points->GetNumberOfPoints();
  // Used as a divisor below, so it must be at least 1.
  const int step = AlignStep(P);
  std::unique_ptr<RunProgress> progress = RunFeedback::CreateProgress();
  if (progress) {
    progress->setStatText(text);
    progress->setCancelVisible(false);
    progress->setPos(0);
    progress->setStep(1);
    progress->setMax(static_cast<int>(P / step));
    progress->Show();
  }
  for (vtkIdType k = 0; k < P; ++k) {
    double p[3];
    points->GetPoint(k, p);
    for (int a = 0; a < 3; ++a)
      p[a] = static_cast<float>(p[a] / s[a]);
    p[1] = R - 1 - p[1];
    p[2] = Z - 1 - p[2];
    transformPoint(p, m);
    p[1] = d1 - 1 - p[1];
    p[2] = d2 - 1 - p[2];
    for (int a = 0; a < 3; ++a)
      p[a] = static_cast<float>(p[a] * v[a]);
    points->SetPoint(k, p);
    // Files the point's number under the voxel it now lies in. A point that lands outside the
    // volume is still moved but gets no entry.
    if (index && image) {
      int ijk[3];
      double pc[3];
      if (image->ComputeStructuredCoordinates(p, ijk, pc))
        AddPoint(ijk, set, k);
    }
    if (progress && k % step == 0)
      progress->Step();
  }
  // SetPoint does not raise the modification time, so without this call VTK filters would go on
  // using their old output.
  points->Modified();
}

void FiberRenderer::coregisterFibers(WinDomainInterface *previous) {
  WinDomainInterface *current = volumeHandler ? volumeHandler->getDomain() : nullptr;
  if (!previous || !current)
    return;
  // The matrices are indexed 1..4, so row 0 and column 0 are spare.
  float m[5][5] = {};
  float *rows[5] = {m[0], m[1], m[2], m[3], m[4]};
  getTransformationMatrix(current->getImageGeometry_M(), previous->getImageGeometry_M(), rows);
  for (int i = 0; i < GetNumberOfSets(); ++i) {
    TransformFromDomain(fiberSets[static_cast<size_t>(i)]->GetPoints(), previous, rows, true, i,
                        "Aligning fibers with new volume...");
    fiberSets[static_cast<size_t>(i)]->Modified();
  }
  // The groups copy their fibres from the moved sets again.
  for (FiberSubset *f : markedFilters)
    f->Modified();
  for (FiberSubset *f : selectionFilters)
    f->Modified();
}

// The caller provides one buffer per slice of the volume, each with room for columns times rows
// values. The result is the number of fibres in the group, not of pixels painted, and it is
// returned even when a missing volume or null slices prevents any painting.
int FiberRenderer::ExportMarkedFibersToPixelData(int group, short **slices) {
  vtkPolyData *fibers = GetMarkedFibers(group);
  const vtkIdType C = fibers ? fibers->GetLines()->GetNumberOfCells() : 0;
  if (C <= 0 || !volumeHandler || !slices)
    return static_cast<int>(C);
  vtkImageData *image = volumeHandler->getImageData();
  const int d0 = volumeHandler->getDimension(0), d1 = volumeHandler->getDimension(1),
            d2 = volumeHandler->getDimension(2);
  // Only voxels that contain a fibre point are marked; those a line merely crosses between two
  // points stay as they are. Several points in one voxel write the same value again.
  for (vtkIdType k = 0; image && k < fibers->GetNumberOfPoints(); ++k) {
    double p[3], pc[3];
    int ijk[3];
    fibers->GetPoint(k, p);
    // Points outside the volume are skipped: the in-slice test alone would
    // paint them into the next row.
    if (!image->ComputeStructuredCoordinates(p, ijk, pc))
      continue;
    int slice = ijk[2];
    // The volume may hold the slices in reverse series order, while the buffers follow the series:
    // of 20 slices, volume slice 0 is then series slice 19.
    if (volumeHandler->getFlipSlices())
      slice = d2 - slice - 1;
    // Undoes the upside-down rows of the volume. With 256 columns and 192 rows, voxel (5, 190) is
    // row 1, offset 261.
    const int row = d1 - ijk[1] - 1;
    const int64_t at = static_cast<int64_t>(row) * d0 + ijk[0];
    if (slice >= 0 && slice < d2 && at >= 0 && at < static_cast<int64_t>(d0) * d1)
      slices[slice][at] = 10;
  }
  return static_cast<int>(C);
}

void FiberRenderer::saveSelectedFibers(const std::string &path) {
  WinDomainInterface *domain = volumeHandler ? volumeHandler->getDomain() : nullptr;
  if (!domain)
    return;
  // The whole stream is built before the file is opened: a header with UID, sizes, matrix and
  // flags, then for each set its counts, tracking properties and fibres.
  Writer w;
  w.Raw("Velmorane-Fibers");
  w.Put<uint8_t>(1);
  // Converted before its length is taken, because a character of several UTF-8 bytes shrinks to
  // one here.
  const std::string uid = plat::Utf8ToWindows1252(domain->getRefSeriesInsUID());
  // Counts the closing zero byte written after the text, so "1.2.3" is stored with length 6. The
  // set descriptions further down have neither the zero nor the extra count.
  w.Put<int32_t>(static_cast<int32_t>(uid.size() + 1));
  w.Raw(uid);
  w.Put<uint8_t>(0);
  w.Put<int32_t>(volumeHandler->getDimension(0));
  w.Put<int32_t>(volumeHandler->getDimension(2));
  w.Put<int32_t>(domain->getImageGeometryImOrient());
  w.Put<int32_t>(0);
  float **matrix = domain->getImageGeometry_M();
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      w.Put<float>(matrix ? matrix[i][j] : (i == j ? 1.0f : 0.0f));
  // One bit per kind of statistic: FA together with ADC gives 1 + 4 = 5.
  w.Put<int32_t>((hasFA ? 1 : 0) | (hasVR ? 2 : 0) | (hasADC ? 4 : 0) | (hasEigenvalues ? 8 : 0));
  w.Put<int32_t>(GetNumberOfSets());
  float s[3];
  SpacingOf(domain->getCurrentImage(), s);
  const int d1 = volumeHandler->getDimension(1);
  for (int i = 0; i < GetNumberOfSets(); ++i) {
    vtkPolyData *D = GetDisplayedFibers(i);
    const TrackingProperties &t = *trackingProperties[static_cast<size_t>(i)];
    const vtkIdType cells = D->GetLines()->GetNumberOfCells();
    w.Put<int32_t>(static_cast<int32_t>(cells));
    w.Put<int32_t>(static_cast<int32_t>(D->GetNumberOfPoints()));
    const std::string description = plat::Utf8ToWindows1252(t.description);
    w.Put<int32_t>(static_cast<int32_t>(description.size()));
    w.Raw(description);
    w.Put<float>(t.faThreshold);
    w.Put<float>(t.angleThreshold);
    w.Put<float>(t.minLength);
    w.Put<float>(static_cast<float>(t.seedCount));
    // Arrays the set lacks are left out without a gap, so the size of a fibre's record varies: FA
    // and ADC alone give four floats, two components for each.
    std::vector<vtkDataArray *> stats;
    for (const char *name : kStatNames)
      if (vtkDataArray *a = D->GetCellData()->GetArray(name))
        stats.push_back(a);
    vtkDataArray *colours = D->GetPointData()->GetScalars();
    for (vtkIdType c = 0; c < cells; ++c) {
      vtkIdType n;
      const vtkIdType *ids;
      FiberPoints(D, c, n, ids);
      w.Put<int32_t>(static_cast<int32_t>(n));
      for (vtkIdType k = 0; k < n; ++k) {
        double p[3];
        D->GetPoint(ids[k], p);
        w.Put<float>(static_cast<float>(p[0] / s[0]));
        // Points are stored in voxel units with rows counted from the top of the image, so y alone
        // is mirrored: with 192 rows of 0.8 mm, y = 8 is stored as 181.
        w.Put<float>(static_cast<float>(d1 - 1 - static_cast<float>(p[1] / s[1])));
        w.Put<float>(static_cast<float>(p[2] / s[2]));
      }
      for (vtkDataArray *a : stats) {
        w.Put<float>(static_cast<float>(a->GetComponent(c, 0)));
        w.Put<float>(static_cast<float>(a->GetComponent(c, 1)));
      }
      // One byte per point follows the statistics, 0 where the set has no scalars, so the record
      // keeps its length either way.
      for (vtkIdType k = 0; k < n; ++k)
        w.Put<uint8_t>(colours ? static_cast<uint8_t>(colours->GetComponent(ids[k], 0)) : 0);
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out)
    out.write(reinterpret_cast<const char *>(w.b.data()), static_cast<std::streamsize>(w.b.size()));
  // A failed open leaves the stream in the same failed state as a failed write, so one test serves
  // both. The message is the only sign of failure, as nothing is returned.
  if (!out)
    showGeneralMessage(itError, dtOK, "Error",
                       "Problem opening output file: " + std::string(std::strerror(errno)));
}
