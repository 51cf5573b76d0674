#include "app/domain/ImageGeometryOps.h"

#include "app/domain/ImageSeries.h"
#include "app/domain/WinDomain.h"
#include "matrixkit/TMatrixD.h"
#include "parameters/GeneralSettings.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char *const kInvalidMosaic = "Invalid Mosaic format";

void Copy16(float **to, float **from) {
  if (to && from && to != from)
    std::copy(&from[1][1], &from[1][1] + 16, &to[1][1]);
}

// Reads `count` numbers separated by backslashes, blanks around each allowed,
// as the run-time library reads numbers; anything else, and a missing text,
// raises EConvertError.
void ReadNumbers(const OptText &text, double *values, int count) {
  if (!text)
    throw plat::EConvertError("'' is not a valid floating point value");
  const char *p = text->data();
  const char *const end = p + text->size();
  for (int i = 0; i < count; ++i) {
    const char *stop = std::find(p, end, '\\');
    const char *b = p, *e = stop;
    while (b < e && static_cast<unsigned char>(*b) <= ' ')
      ++b;
    while (e > b && static_cast<unsigned char>(e[-1]) <= ' ')
      --e;
    bool negative = false;
    if (b < e && (*b == '+' || *b == '-')) {
      negative = *b == '-';
      ++b;
    }
    double v = 0;
    const auto r = std::from_chars(b, e, v, std::chars_format::general);
    if (b == e || *b == '+' || *b == '-' || r.ec != std::errc() || r.ptr != e)
      values[i] = plat::StrToFloat(std::string(p, stop)); // the library's own verdict and message
    else
      values[i] = negative ? -v : v;
    p = stop == end ? end : stop + 1;
  }
}

bool Small(float c) { return std::fabs(static_cast<double>(c)) < static_cast<double>(0.68f); }
bool Dominant(float c) { return std::fabs(static_cast<double>(c)) > static_cast<double>(0.72f); }

// How far the first pixel of a padded or cut image lies from the first pixel
// of the image as stored, in mm along the row (N) and the column (O)
// direction: half the difference of current and stored columns (rows) of the
// first image, truncated as the pixel reader centres a frame in its square;
// 0 where nothing is stored.
struct MosaicShift {
  double N = 0, O = 0;
  bool Any() const { return N != 0 || O != 0; }
};

MosaicShift ShiftOf(const nImage *first, float xdim, float ydim) {
  MosaicShift s;
  if (const ImagePar *p = first ? first->GetImageParameters() : nullptr) {
    if (p->columns != 0)
      s.N = std::trunc(static_cast<double>(first->width - p->columns) * 0.5) * xdim;
    if (p->rows != 0)
      s.O = std::trunc(static_cast<double>(first->height - p->rows) * 0.5) * ydim;
  }
  return s;
}

// Moves a position back along the row and the column direction by the shift,
// whatever the class and the signs of the cosines; sign -1 undoes it.
void Correct(const ImageGeometry &g, const MosaicShift &s, double sign, double &x, double &y, double &z) {
  x -= sign * (s.N * g.X_Xorient + s.O * g.Y_Xorient);
  y -= sign * (s.N * g.X_Yorient + s.O * g.Y_Yorient);
  z -= sign * (s.N * g.X_Zorient + s.O * g.Y_Zorient);
}

void CorrectEnds(ImageGeometry &g, const MosaicShift &s, double sign) {
  double x = g.Xpos1, y = g.Ypos1, z = g.Zpos1;
  Correct(g, s, sign, x, y, z);
  g.Xpos1 = static_cast<float>(x), g.Ypos1 = static_cast<float>(y), g.Zpos1 = static_cast<float>(z);
  x = g.Xpos2, y = g.Ypos2, z = g.Zpos2;
  Correct(g, s, sign, x, y, z);
  g.Xpos2 = static_cast<float>(x), g.Ypos2 = static_cast<float>(y), g.Zpos2 = static_cast<float>(z);
}

void ReadPosition(const nImage *image, float &x, float &y, float &z) {
  double v[3];
  ReadNumbers(image->GetImageParameters()->imagePositionText, v, 3);
  x = static_cast<float>(v[0]), y = static_cast<float>(v[1]), z = static_cast<float>(v[2]);
}

void ReadOrientation(const nImage *image, ImageGeometry &g) {
  double v[6];
  ReadNumbers(image->GetImageParameters()->imageOrientationText, v, 6);
  g.X_Xorient = static_cast<float>(v[0]), g.X_Yorient = static_cast<float>(v[1]);
  g.X_Zorient = static_cast<float>(v[2]), g.Y_Xorient = static_cast<float>(v[3]);
  g.Y_Yorient = static_cast<float>(v[4]), g.Y_Zorient = static_cast<float>(v[5]);
}

bool HasPositionText(const nImage *image) {
  return image && image->GetImageParameters() && image->GetImageParameters()->imagePositionText;
}
bool HasOrientationText(const nImage *image) {
  return image && image->GetImageParameters() && image->GetImageParameters()->imageOrientationText;
}

void ReadSpacings(const nImage *first, ImageGeometry &g) {
  if (const ImagePar *p = first->GetImageParameters()) {
    g.xdim = p->pixelSpacingRow;
    g.ydim = p->pixelSpacingColumn;
    g.zdim = p->sliceSpacing;
  }
}

// The distance between neighbouring slices that the positions of one
// volume's slices give: from the first image's place along the unit normal to
// the next distinct place of the stack (a 4D list repeats each place), so
// that with a slice missing those before the gap keep their places, as other
// readers have them. Thickness and Spacing Between Slices say nothing of
// gaps; the positions do.
struct StackSteps {
  double step = 0; // 0: fewer than two places
  double shortest = 0, longest = 0;
  int places = 0;
  bool firstOnTop = false; // the first image lies at the stack's far end along the normal
  bool Uneven() const { return step - shortest > 0.01 * step || longest - step > 0.01 * step; }
};

StackSteps StepsOf(const ImageList &list, const ImageGeometry &g) {
  StackSteps r;
  const double X[3] = {g.X_Xorient, g.X_Yorient, g.X_Zorient}, Y[3] = {g.Y_Xorient, g.Y_Yorient, g.Y_Zorient};
  double n[3] = {X[1] * Y[2] - X[2] * Y[1], X[2] * Y[0] - X[0] * Y[2], X[0] * Y[1] - X[1] * Y[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length < 1e-6)
    return r;
  std::vector<double> places;
  double firstPlace = 0;
  for (int i = 0; i < list.Count(); ++i) {
    const nImage *im = list.getItem(i);
    if (!HasPositionText(im))
      continue;
    double v[3], c[6];
    try {
      ReadNumbers(im->GetImageParameters()->imagePositionText, v, 3);
      // Slices of other orientations (a localiser's planes) make no stack.
      if (HasOrientationText(im)) {
        ReadNumbers(im->GetImageParameters()->imageOrientationText, c, 6);
        for (int k = 0; k < 3; ++k)
          if (std::fabs(c[k] - X[k]) > 1e-3 || std::fabs(c[k + 3] - Y[k]) > 1e-3)
            return r;
      }
    } catch (const plat::EConvertError &) {
      continue;
    }
    places.push_back((v[0] * n[0] + v[1] * n[1] + v[2] * n[2]) / length);
    if (places.size() == 1)
      firstPlace = places[0];
  }
  std::sort(places.begin(), places.end());
  // Places within a micrometre are one slice seen again.
  places.erase(std::unique(places.begin(), places.end(), [](double a, double b) { return b - a < 1e-3; }),
               places.end());
  if (places.size() < 2)
    return r;
  const size_t m = places.size();
  r.places = static_cast<int>(m);
  r.firstOnTop = firstPlace - places[m - 2] > 1e-3;
  r.step = r.firstOnTop ? places[m - 1] - places[m - 2] : places[1] - places[0];
  r.shortest = r.longest = places[1] - places[0];
  for (size_t i = 2; i < places.size(); ++i) {
    r.shortest = std::min(r.shortest, places[i] - places[i - 1]);
    r.longest = std::max(r.longest, places[i] - places[i - 1]);
  }
  return r;
}

// zdim := the stack's step where the record's spacing disagrees with it:
// Spacing Between Slices stands within 1 %, the thickness only within rounding.
void AdoptStep(ImageGeometry &g, double step, const nImage *first) {
  const ImagePar *p = first->GetImageParameters();
  const double tolerance = p && p->spacingBetweenSlices != 0 ? 0.01 : 1e-4;
  if (step > 0 && std::fabs(static_cast<double>(g.zdim) - step) > tolerance * step)
    g.zdim = static_cast<float>(step);
}

// zdim from the positions of one volume's slices. One matrix cannot carry
// uneven steps: the series says so once.
StackSteps TakeStackStep(ImageGeometry &g, const ImageList &list, const nImage *first, ImageSeries *series) {
  const StackSteps steps = StepsOf(list, g);
  if (steps.step <= 0)
    return steps;
  AdoptStep(g, steps.step, first);
  if (series && steps.Uneven())
    series->geometryWarning = plat::Format(
        "Warning: the slices are unevenly spaced (%.3f to %.3f mm apart); the geometry takes %.3f mm "
        "between all of them.",
        steps.shortest, steps.longest, steps.step);
  return steps;
}

// An uneven stack whose first image lies at the far end along the normal:
// the matrix starts where its first image's step puts the near end, so that
// the images before the gap keep their places.
void AnchorAtTheFirstImage(ImageGeometry &g, const StackSteps &steps) {
  if (!steps.firstOnTop || !steps.Uneven() || !g.needSliceReordering)
    return;
  const float back = static_cast<float>(steps.places - 1);
  g.M[1][4] = g.Xpos1 - back * g.M[1][3];
  g.M[2][4] = g.Ypos1 - back * g.M[2][3];
  g.M[3][4] = g.Zpos1 - back * g.M[3][3];
}

// The slices of a Siemens mosaic carry no positions of their own; the
// protocol's first and last slice give the stack.
void TakeMosaicStep(ImageGeometry &g, int slices, const nImage *first) {
  const double X[3] = {g.X_Xorient, g.X_Yorient, g.X_Zorient}, Y[3] = {g.Y_Xorient, g.Y_Yorient, g.Y_Zorient};
  const double n[3] = {X[1] * Y[2] - X[2] * Y[1], X[2] * Y[0] - X[0] * Y[2], X[0] * Y[1] - X[1] * Y[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (slices < 2 || length < 1e-6)
    return;
  const double along = ((double(g.Xpos2) - g.Xpos1) * n[0] + (double(g.Ypos2) - g.Ypos1) * n[1] +
                        (double(g.Zpos2) - g.Zpos1) * n[2]) /
                       length;
  AdoptStep(g, std::fabs(along) / (slices - 1), first);
}

// The tile of a mosaic by image type, from the mosaic as stored: the grid its
// image count needs (the scanner lays the slices out in ceil(sqrt(n)) tiles
// each way), else the Acquisition Matrix where its tiles make such a grid,
// else the protocol's base resolution both ways. False when none gives one.
bool MosaicTile(const ImagePar &p, int columns, int rows, int &tileColumns, int &tileRows) {
  if (p.mosaicImageCount > 0 && columns > 0 && rows > 0) {
    const int grid = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(p.mosaicImageCount)) - 1e-9));
    if (columns % grid == 0 && rows % grid == 0) {
      tileColumns = columns / grid, tileRows = rows / grid;
      return true;
    }
  }
  // The matrix counts frequency and phase steps, whichever of its two places
  // each one takes; the phase runs down the columns (COL) or along the rows
  // (ROW). Without a direction either order may make the grid.
  const int *a = p.acquisitionMatrix; // frequency rows, columns, phase rows, columns
  const int frequency = a[0] != 0 ? a[0] : a[1], phase = a[2] != 0 ? a[2] : a[3];
  const std::string direction = p.inPlanePhaseEncodingDirection
                                    ? plat::UpperCase(plat::Trim(*p.inPlanePhaseEncodingDirection))
                                    : std::string();
  auto grid = [&](int c, int r) {
    if (c <= 0 || r <= 0 || columns % c != 0 || rows % r != 0 || columns / c != rows / r)
      return false;
    tileColumns = c, tileRows = r;
    return true;
  };
  if (direction != "ROW" && grid(frequency, phase))
    return true;
  if (direction != "COL" && grid(phase, frequency))
    return true;
  tileColumns = tileRows = p.baseResolution;
  return p.baseResolution != 0;
}

bool MosaicTile(const ImagePar &p, const ImageSeries &series, int &tileColumns, int &tileRows) {
  return MosaicTile(p, series.mosaicColumns, series.mosaicRows, tileColumns, tileRows);
}

// getMosaicSpecs stores the tile size as the image's Columns and Rows; a
// later extraction must not take the difference to the mosaic for a border.
bool TileSizeStored(const ImageGeometry &g, const nImage *image, const ImageSeries &series) {
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  if (!p || p->columns == 0 || (p->columns == image->width && p->rows == image->height))
    return false;
  int columns, rows;
  if (series.mosaicByImageType)
    return MosaicTile(*p, series, columns, rows) && p->columns == columns && p->rows == rows;
  return series.mosaicByName && p->columns == g.colsInSlice && p->rows == g.rowsInSlice;
}

// M := A^-1 x diag(xdim, ydim, zdim, 1), A holding the row and column
// directions and their cross product; then the slice order flags by class and
// the reference position.
void BuildM(ImageGeometry &g) {
  utilities::WorkMatrix4 a, inverse;
  const float X[3] = {g.X_Xorient, g.X_Yorient, g.X_Zorient};
  const float Y[3] = {g.Y_Xorient, g.Y_Yorient, g.Y_Zorient};
  const float Z[3] = {X[1] * Y[2] - X[2] * Y[1], X[2] * Y[0] - X[0] * Y[2], X[0] * Y[1] - X[1] * Y[0]};
  for (int j = 1; j <= 4; ++j) {
    a[1][j] = j < 4 ? X[j - 1] : 0.0f;
    a[2][j] = j < 4 ? Y[j - 1] : 0.0f;
    a[3][j] = j < 4 ? Z[j - 1] : 0.0f;
    a[4][j] = j < 4 ? 0.0f : 1.0f;
  }
  MathUtils::InvertMatrix(inverse.get(), a.get(), 4);
  const float scale[4] = {g.xdim, g.ydim, g.zdim, 1.0f};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      g.M[i][j] = inverse[i][j] * scale[j - 1];

  // The class's slice-order flag, and its verdict where first and last lie
  // level with each other.
  bool reorderLevel = false;
  switch (g.ImOrient) {
  case ioSagittal:
    g.isSag_L_R_slice_order = g.Xpos1 > g.Xpos2;
    reorderLevel = !(g.Xpos1 > g.Xpos2);
    break;
  case ioAxial:
    g.isAxial_H_F_slice_order = g.Zpos1 > g.Zpos2;
    reorderLevel = g.Zpos1 > g.Zpos2;
    break;
  case ioCoronal:
    g.isCor_A_P_slice_order = g.Ypos1 <= g.Ypos2;
    reorderLevel = !(g.Ypos1 <= g.Ypos2);
    break;
  default:
    reorderLevel = g.Zpos1 > g.Zpos2 || g.Xpos1 > g.Xpos2 || g.Ypos2 > g.Ypos1;
    break;
  }
  // The volume starts at the end slice from which the normal points to the
  // other end, so M's third column stays +zdim times the normal (right-handed)
  // for every class and either sign of the cosines.
  const double along = (double(g.Xpos2) - g.Xpos1) * Z[0] + (double(g.Ypos2) - g.Ypos1) * Z[1] +
                       (double(g.Zpos2) - g.Zpos1) * Z[2];
  g.needSliceReordering = along < 0 || (along == 0 && reorderLevel);
  const bool useFirst = !g.needSliceReordering;
  g.M[1][4] = useFirst ? g.Xpos1 : g.Xpos2;
  g.M[2][4] = useFirst ? g.Ypos1 : g.Ypos2;
  g.M[3][4] = useFirst ? g.Zpos1 : g.Zpos2;
}

// A cosine written back: "%7g" or "0", with a backslash after all but the last.
std::string CosineText(const float (&c)[6]) {
  std::string text;
  char buf[32];
  for (int i = 0; i < 6; ++i) {
    if (c[i] == 0.0f)
      text += "0";
    else {
      std::snprintf(buf, sizeof buf, "%7g", static_cast<double>(c[i]));
      text += buf;
    }
    if (i < 5)
      text += "\\";
  }
  return text;
}

void Coreg(ImageGeometry &g, WinDomain *domain, bool inverse) {
  const float *t = domain ? domain->getCoregTrfMatrix() : nullptr;
  if (!t || !g.M || !g.baseM)
    return;
  TMatrixD T(4, 4, TMatrixDBase::kDefaultTol, false);
  TMatrixD B(4, 4, TMatrixDBase::kDefaultTol, false);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      T(i, j) = t[4 * i + j];
      B(i, j) = g.baseM[i + 1][j + 1];
    }
  if (inverse)
    T.InvertFast();
  const TMatrixD P = T * B;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      g.M[i + 1][j + 1] = static_cast<float>(P(i, j));
}

} // namespace

ImageOrient ImageGeometryOps::Classify(const ImageGeometry &g) {
  if (Small(g.X_Xorient) && Dominant(g.X_Yorient) && Small(g.X_Zorient) && Small(g.Y_Xorient) &&
      Small(g.Y_Yorient) && Dominant(g.Y_Zorient))
    return ioSagittal;
  if (Dominant(g.X_Xorient) && Small(g.X_Yorient) && Small(g.X_Zorient) && Small(g.Y_Xorient) &&
      Dominant(g.Y_Yorient) && Small(g.Y_Zorient))
    return ioAxial;
  if (Dominant(g.X_Xorient) && std::fabs(static_cast<double>(g.Y_Xorient)) < 0.25 && Small(g.X_Zorient) &&
      Small(g.X_Yorient) && Small(g.Y_Yorient) && Dominant(g.Y_Zorient))
    return ioCoronal;
  return ioOblique;
}

std::string ImageGeometryOps::FormatPosition(double x, double y, double z) {
  auto one = [](double v) { return v == 0.0 ? std::string("0") : plat::Format("%f", v); };
  return one(x) + "\\" + one(y) + "\\" + one(z);
}

bool ImageGeometryOps::extractDicomImageGeometry(ImageGeometry &g, WinDomain *domain) {
  ImageSeries *series = domain->getImageSeries();
  ImageList *list =
      series->sliceSortImageArray ? series->sliceSortImageArray.get() : series->activeImageArray.get();
  g.uniformOrientation = true;
  series->geometryWarning.clear();
  bool incomplete = true;
  if (list && list->Count() > 0 && g.M) {
    nImage *first = list->First();
    incomplete = !first->pixelSpacingKnown || !first->sliceThicknessKnown;
    bool positionsRead = false;
    StackSteps steps;
    try {
      // Labels: the last classified image decides the class; from the first
      // non-standard image on, no image gets a letter.
      bool nonStandard = false, sawP = false, sawL = false;
      for (int i = 0; i < list->Count(); ++i) {
        nImage *im = list->getItem(i);
        if (!HasOrientationText(im))
          continue;
        ReadOrientation(im, g);
        g.ImOrient = Classify(g);
        int label = olNone;
        if (g.ImOrient == ioSagittal && g.X_Yorient > 0 && g.Y_Zorient < 0)
          label = olP;
        else if (g.ImOrient == ioAxial && g.X_Xorient > 0 && g.Y_Yorient > 0)
          label = olL;
        else if (g.ImOrient == ioCoronal && g.X_Xorient > 0 && g.Y_Zorient < 0)
          label = olL;
        if (nonStandard || label == olNone) {
          nonStandard = true;
          label = olNone;
        } else {
          (label == olP ? sawP : sawL) = true;
        }
        im->positionCaption = label;
      }
      if (nonStandard)
        incomplete = true;
      else
        g.uniformOrientation = !(sawP && sawL);
      if (g.uniformOrientation && domain->isMultiDim() && series->allImageArray) {
        const int label = list->Last()->positionCaption;
        for (int i = 0; i < series->allImageArray->Count(); ++i)
          series->allImageArray->getItem(i)->positionCaption = label;
      }

      checkIfMosaic(g, first, domain);
      const bool mosaic = series->mosaicByImageType || series->mosaicByName;
      nImage *last = list->Last();
      const bool both = HasPositionText(first) && HasPositionText(last);
      if (both ? list->Count() > 1 || mosaic : mosaic) {
        ReadPosition(first, g.Xpos1, g.Ypos1, g.Zpos1);
        ReadPosition(last, g.Xpos2, g.Ypos2, g.Zpos2);
        ReadSpacings(first, g);
        steps = TakeStackStep(g, *list, first, series);
        const MosaicShift shift =
            TileSizeStored(g, first, *series) ? MosaicShift() : ShiftOf(first, g.xdim, g.ydim);
        if (shift.Any()) {
          CorrectEnds(g, shift, 1.0);
          ImageList *all = series->allImageArray ? series->allImageArray.get() : list;
          for (int i = 0; i < all->Count(); ++i) {
            nImage *im = all->getItem(i);
            double v[3];
            ReadNumbers(im->GetImageParameters()->imagePositionText, v, 3);
            Correct(g, shift, 1.0, v[0], v[1], v[2]);
            im->GetImageParameters()->imagePositionText = FormatPosition(v[0], v[1], v[2]);
            im->GetImageParameters()->columns = static_cast<uint16_t>(im->width);
            im->GetImageParameters()->rows = static_cast<uint16_t>(im->height);
          }
        }
        positionsRead = true;
      }
    } catch (const plat::EConvertError &) {
      g.ImOrient = ioOblique;
      incomplete = true;
      positionsRead = false;
    }
    if (positionsRead) {
      if (series->mosaicByImageType || series->mosaicByName)
        getMosaicSpecs(g, domain);
      if (series->mosaicByImageType)
        TakeMosaicStep(g, series->sliceCount, first);
      try {
        BuildM(g);
        if (!series->mosaicByImageType)
          AnchorAtTheFirstImage(g, steps);
      } catch (const plat::Exception &) {
        // Cosines without a direction (all zero) leave the matrix as it was.
        g.ImOrient = ioOblique;
        incomplete = true;
      }
    }
  }
  Copy16(g.baseM, g.M);
  applyCoregTransformation(g, domain);
  return !incomplete;
}

bool ImageGeometryOps::checkIfMosaic(ImageGeometry &g, nImage *image, WinDomain *domain) {
  ImageSeries *series = domain->getImageSeries();
  const ImagePar *p = image->GetImageParameters();
  const int C = p ? p->columns : 0, R = p ? p->rows : 0;
  const int colOffset = C != 0 ? static_cast<int>((image->width - C) * 0.5) : 0;
  const int rowOffset = R != 0 ? static_cast<int>((image->height - R) * 0.5) : 0;
  g.MosaicSliceOrder = 0;
  series->mosaicByImageType =
      p && p->imageType && plat::LowerCase(*p->imageType).find("mosaic") != std::string::npos;
  series->mosaicByName = false;
  // A tile count of 0 would divide by zero; such a layout has no tiles.
  g.colsInSlice = series->mosaicTilesX != 0 ? image->width / series->mosaicTilesX : 0;
  g.rowsInSlice = series->mosaicTilesY != 0 ? image->height / series->mosaicTilesY : 0;
  if (!series->mosaicByImageType && p) {
    const OptText &text = p->parameterFileName ? p->parameterFileName : p->seriesDescription;
    if (text) {
      const std::string id = plat::LowerCase(GeneralSettings::GetInstance()->MosaicID);
      if (plat::LowerCase(*text).find(id) != std::string::npos)
        series->mosaicByName = true;
      if (p->sliceRows != 0)
        g.rowsInSlice = p->sliceRows;
      if (p->sliceColumns != 0)
        g.colsInSlice = p->sliceColumns;
      else if (g.colsInSlice == 0 && g.rowsInSlice == 0)
        series->mosaicByName = false;
    }
  }
  if (series->mosaicByImageType || series->mosaicByName) {
    // An earlier extraction's tile size is no border, nor is the square whose
    // border it took away: the offsets and the stored size it found stay.
    const bool squared = series->mosaicColumns != 0 && (C == 0 || C == image->width) &&
                         (R == 0 || R == image->height) &&
                         std::max(series->mosaicColumns, series->mosaicRows) == image->width;
    if (!TileSizeStored(g, image, *series) && !squared) {
      series->mosaicColOffset = colOffset;
      series->mosaicRowOffset = rowOffset;
      series->mosaicColumns = C != 0 ? C : image->width;
      series->mosaicRows = R != 0 ? R : image->height;
    }
    return true;
  }
  return false;
}

void ImageGeometryOps::getMosaicSpecs(ImageGeometry &g, WinDomain *domain) {
  ImageSeries *series = domain->getImageSeries();
  nImage *image = domain->getCurrentImage();
  if (!image)
    return;
  ImagePar *p = image->GetImageParameters();
  static const ImagePar kNone;
  const ImagePar &par = p ? *p : kNone;
  if (series->mosaicByName) {
    if (g.colsInSlice == 0 || g.rowsInSlice == 0)
      throw plat::Exception(kInvalidMosaic);
    series->mosaicTilesX = image->width / g.colsInSlice;
    series->mosaicTilesY = image->height / g.rowsInSlice;
    g.xdim = static_cast<float>(image->width) / static_cast<float>(g.colsInSlice) * g.xdim;
    g.ydim = static_cast<float>(image->height) / static_cast<float>(g.rowsInSlice) * g.ydim;
    if (p) {
      p->columns = static_cast<uint16_t>(g.colsInSlice);
      p->rows = static_cast<uint16_t>(g.rowsInSlice);
    }
  }
  // The first image's position, the corner of the mosaic's square.
  const double corner[3] = {g.Xpos1, g.Ypos1, g.Zpos1};
  if (series->mosaicByImageType) {
    if (series->mosaicColumns == 0) // a series whose mosaic test did not run
      series->mosaicColumns = image->width, series->mosaicRows = image->height;
    const bool found = MosaicTile(par, *series, g.colsInSlice, g.rowsInSlice);
    if (!found)
      throw plat::Exception(kInvalidMosaic);
    series->mosaicTilesX = series->mosaicColumns / g.colsInSlice;
    series->mosaicTilesY = series->mosaicRows / g.rowsInSlice;
    // The split proposes the scanner's own count of the tiles that hold slices.
    if (par.mosaicImageCount > 0 && par.mosaicImageCount <= series->mosaicTilesX * series->mosaicTilesY)
      series->mosaicSlices = par.mosaicImageCount;
    if (p) {
      p->columns = static_cast<uint16_t>(g.colsInSlice);
      p->rows = static_cast<uint16_t>(g.rowsInSlice);
    }
    g.Xpos1 = par.firstSlicePosition[0], g.Ypos1 = par.firstSlicePosition[1],
    g.Zpos1 = par.firstSlicePosition[2];
    g.Xpos2 = par.lastSlicePosition[0], g.Ypos2 = par.lastSlicePosition[1],
    g.Zpos2 = par.lastSlicePosition[2];
  }
  g.MosaicSliceOrder = static_cast<int8_t>(series->mosaicSliceOrder);
  series->sliceCount = par.numberOfSlices;
  if (par.sliceAcquisitionOrder) {
    const std::string mode = plat::LowerCase(*par.sliceAcquisitionOrder);
    int order = series->mosaicSliceOrder;
    auto has = [&mode](const char *word) { return mode.find(word) != std::string::npos; };
    if (series->mosaicByName) {
      if (has("ascending") || has("increasing"))
        order = 0;
      if (has("descending") || has("decreasing"))
        order = 1;
      if (has("interleaved"))
        order = 2;
    } else {
      order = 1;
      if ((par.transversalNumbering && g.ImOrient == ioAxial) ||
          (par.sagittalNumbering && g.ImOrient == ioSagittal) ||
          (par.coronalNumbering && g.ImOrient == ioCoronal)) {
        order = 0;
        std::swap(g.Xpos1, g.Xpos2);
        std::swap(g.Ypos1, g.Ypos2);
        std::swap(g.Zpos1, g.Zpos2);
      }
    }
    series->mosaicSliceOrder = static_cast<int16_t>(order);
    g.MosaicSliceOrder = static_cast<int8_t>(order);
  }
  if (series->mosaicByName) {
    const double u = g.Y_Yorient, v = g.Y_Zorient;
    double a = std::sqrt(std::max(0.0, 1 - v * v)), b = std::sqrt(std::max(0.0, 1 - u * u));
    if (v < 0)
      a = -a, b = -b;
    const double F = (series->sliceCount - 1) * static_cast<double>(g.zdim);
    if (series->mosaicSliceOrder != 1) {
      switch (g.ImOrient) {
      case ioSagittal:
        g.Xpos2 = static_cast<float>(g.Xpos1 - F);
        break;
      case ioAxial:
        g.Zpos2 = static_cast<float>(g.Zpos1 - u * F);
        g.Ypos2 = static_cast<float>(g.Ypos1 + b * F);
        break;
      case ioCoronal:
        g.Ypos2 = static_cast<float>(g.Ypos1 + v * F);
        g.Zpos2 = static_cast<float>(g.Zpos1 + a * F);
        break;
      default:
        break;
      }
    }
  } else {
    // The scanner gives the mosaic the position its first tile would have if
    // it lay in the middle of the mosaic: the first tile's first voxel lies
    // half the difference of mosaic and tile on, along the signed row and
    // column directions, from the stored mosaic's corner (the square's
    // corner moved by the reader's border). The slice centres give the
    // stack's run from the first slice to the last.
    const double a = (series->mosaicColOffset + 0.5 * (series->mosaicColumns - g.colsInSlice)) *
                     static_cast<double>(g.xdim);
    const double b =
        (series->mosaicRowOffset + 0.5 * (series->mosaicRows - g.rowsInSlice)) * static_cast<double>(g.ydim);
    const double first[3] = {corner[0] + a * g.X_Xorient + b * g.Y_Xorient,
                             corner[1] + a * g.X_Yorient + b * g.Y_Yorient,
                             corner[2] + a * g.X_Zorient + b * g.Y_Zorient};
    const double run[3] = {double(g.Xpos2) - g.Xpos1, double(g.Ypos2) - g.Ypos1, double(g.Zpos2) - g.Zpos1};
    g.Xpos1 = static_cast<float>(first[0]), g.Ypos1 = static_cast<float>(first[1]);
    g.Zpos1 = static_cast<float>(first[2]);
    g.Xpos2 = static_cast<float>(first[0] + run[0]), g.Ypos2 = static_cast<float>(first[1] + run[1]);
    g.Zpos2 = static_cast<float>(first[2] + run[2]);
  }
}

void ImageGeometryOps::initTransformation(ImageGeometry &g, float **m) {
  Copy16(g.M, m);
  Copy16(g.baseM, m);
}

void ImageGeometryOps::revertTransformation(ImageGeometry &g) { Copy16(g.M, g.baseM); }

void ImageGeometryOps::setAnalyzeDefault(ImageGeometry &g) {
  g.ImOrient = ioOblique;
  g.isCor_A_P_slice_order = false;
  g.isAxial_H_F_slice_order = false;
  g.isSag_L_R_slice_order = true;
  g.uniformOrientation = true;
  g.notused_origin[0] = g.notused_origin[1] = g.notused_origin[2] = 0;
  g.needSliceReordering = false;
  // The plain record holds its matrices raw; freeMatrices hands them back.
  if (!g.M)
    g.M = utilities::WorkMatrix4().take();
  if (!g.baseM)
    g.baseM = utilities::WorkMatrix4().take();
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      g.M[i][j] = i == j ? 1.0f : 0.0f;
  Copy16(g.baseM, g.M);
}

void ImageGeometryOps::freeMatrices(ImageGeometry &g) {
  if (g.M)
    MathUtils::FreeMatrix(g.M, 1, 4, 1, 4);
  if (g.baseM)
    MathUtils::FreeMatrix(g.baseM, 1, 4, 1, 4);
  g.M = g.baseM = nullptr;
}

void ImageGeometryOps::setImageGeometry(ImageGeometry &g, const ImageGeometry *other) {
  if (!other || other == &g)
    return;
  if (g.M && other->M)
    Copy16(g.M, other->M);
  if (g.baseM && other->baseM)
    Copy16(g.baseM, other->baseM);
  g.ImOrient = other->ImOrient;
  g.isCor_A_P_slice_order = other->isCor_A_P_slice_order;
  g.isAxial_H_F_slice_order = other->isAxial_H_F_slice_order;
  g.isSag_L_R_slice_order = other->isSag_L_R_slice_order;
  g.X_Xorient = other->X_Xorient, g.X_Yorient = other->X_Yorient, g.X_Zorient = other->X_Zorient;
  g.Y_Xorient = other->Y_Xorient, g.Y_Yorient = other->Y_Yorient, g.Y_Zorient = other->Y_Zorient;
  g.xdim = other->xdim, g.ydim = other->ydim, g.zdim = other->zdim;
  g.Xpos1 = other->Xpos1, g.Xpos2 = other->Xpos2, g.Ypos1 = other->Ypos1;
  g.Ypos2 = other->Ypos2, g.Zpos1 = other->Zpos1, g.Zpos2 = other->Zpos2;
  g.needSliceReordering = other->needSliceReordering;
}

void ImageGeometryOps::setImageGeometry(ImageGeometry &g, float **newM, float **newScale, ImageList *images,
                                        const ImageSeries *series) {
  if (!newM || !g.M)
    return;
  utilities::WorkMatrix4 T;
  Copy16(T.get(), newM);
  const nImage *first = images && images->Count() > 0 ? images->First() : nullptr;
  // A mosaic's tile size in its Columns and Rows is no border to undo.
  const MosaicShift shift =
      series && TileSizeStored(g, first, *series) ? MosaicShift() : ShiftOf(first, g.xdim, g.ydim);
  if (shift.Any())
    CorrectEnds(g, shift, -1.0);
  Copy16(g.M, T.get());

  const float dx = g.Xpos2 - g.Xpos1, dy = g.Ypos2 - g.Ypos1, dz = g.Zpos2 - g.Zpos1;
  if (g.needSliceReordering) {
    g.Xpos2 = T[1][4], g.Ypos2 = T[2][4], g.Zpos2 = T[3][4];
    g.Xpos1 = g.Xpos2 - dx, g.Ypos1 = g.Ypos2 - dy, g.Zpos1 = g.Zpos2 - dz;
  } else {
    g.Xpos1 = T[1][4], g.Ypos1 = T[2][4], g.Zpos1 = T[3][4];
    g.Xpos2 = g.Xpos1 + dx, g.Ypos2 = g.Ypos1 + dy, g.Zpos2 = g.Zpos1 + dz;
  }

  // The directions: rows 1 and 2 of (T without translation, unscaled)^-1.
  utilities::WorkMatrix4 R, Q;
  const float inv[4] = {1.0f / g.xdim, 1.0f / g.ydim, 1.0f / g.zdim, 1.0f};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      R[i][j] = (j == 4 && i < 4 ? 0.0f : T[i][j]) * inv[j - 1];
  MathUtils::InvertMatrix(Q.get(), R.get(), 4);
  g.X_Xorient = Q[1][1], g.X_Yorient = Q[1][2], g.X_Zorient = Q[1][3];
  g.Y_Xorient = Q[2][1], g.Y_Yorient = Q[2][2], g.Y_Zorient = Q[2][3];

  if (shift.Any()) {
    const MosaicShift again = ShiftOf(first, g.xdim, g.ydim);
    CorrectEnds(g, again, 1.0);
  }
  for (float *v : {&g.X_Xorient, &g.X_Yorient, &g.X_Zorient, &g.Y_Xorient, &g.Y_Yorient, &g.Y_Zorient,
                   &g.Xpos1, &g.Xpos2, &g.Ypos1, &g.Ypos2, &g.Zpos1, &g.Zpos2})
    if (std::fabs(static_cast<double>(*v)) < static_cast<double>(5e-7f))
      *v = 0.0f;
  if (newScale) {
    g.xdim = newScale[1][1];
    g.ydim = newScale[2][2];
    g.zdim = newScale[3][3];
  }

  if (!images)
    return;
  const int n = images->Count();
  const float cosines[6] = {g.X_Xorient, g.X_Yorient, g.X_Zorient, g.Y_Xorient, g.Y_Yorient, g.Y_Zorient};
  const std::string orientation = CosineText(cosines);
  for (int i = 0; i < n; ++i) {
    nImage *im = images->getItem(i);
    ImagePar *p = im->GetImageParameters();
    if (!p)
      continue;
    if (p->imageOrientationText)
      p->imageOrientationText = orientation;
    if (p->imagePositionText) {
      const double f = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
      p->imagePositionText =
          FormatPosition(g.Xpos1 + (g.Xpos2 - g.Xpos1) * f, g.Ypos1 + (g.Ypos2 - g.Ypos1) * f,
                         g.Zpos1 + (g.Zpos2 - g.Zpos1) * f);
    }
    p->pixelSpacingRow = g.xdim;
    p->pixelSpacingColumn = g.ydim;
    p->sliceSpacing = g.zdim;
  }
}

void ImageGeometryOps::applyCoregTransformation(ImageGeometry &g, WinDomain *domain) {
  Coreg(g, domain, false);
}

void ImageGeometryOps::applyInverseCoregTransformation(ImageGeometry &g, WinDomain *domain) {
  Coreg(g, domain, true);
}

void ImageGeometryOps::setModifiedDicomImageGeometry(ImageGeometry &g, WinDomainInterface *domain) {
  if (!domain || !g.M)
    return;
  ImageList *list =
      domain->getSliceSortImageArray() ? domain->getSliceSortImageArray() : domain->getActiveImageArray();
  if (ImageSeries *series = domain->getImageSeries())
    series->geometryWarning.clear();
  if (list && list->Count() > 0) {
    try {
      bool seen[4] = {false, false, false, false};
      bool lastOblique = true;
      for (int i = 0; i < list->Count(); ++i) {
        nImage *im = list->getItem(i);
        if (!HasOrientationText(im))
          continue;
        ReadOrientation(im, g);
        g.ImOrient = Classify(g);
        lastOblique = g.ImOrient == ioOblique;
        if (g.ImOrient == ioSagittal)
          im->positionCaption = g.X_Yorient > 0 ? olP : olA;
        else if (g.ImOrient != ioOblique)
          im->positionCaption = g.X_Xorient > 0 ? olL : olR;
        if (g.ImOrient != ioOblique)
          seen[im->positionCaption] = true;
      }
      if (!lastOblique) {
        g.uniformOrientation = (seen[0] + seen[1] + seen[2] + seen[3]) == 1;
        ImageList *all = domain->getAllImageArray();
        if (g.uniformOrientation && domain->isMultiDim() && all) {
          const int label = list->Last()->positionCaption;
          for (int i = 0; i < all->Count(); ++i)
            all->getItem(i)->positionCaption = label;
        }
      }
      nImage *first = list->First(), *last = list->Last();
      if (first != last && HasPositionText(first) && HasPositionText(last)) {
        ReadPosition(first, g.Xpos1, g.Ypos1, g.Zpos1);
        ReadPosition(last, g.Xpos2, g.Ypos2, g.Zpos2);
        ReadSpacings(first, g);
        const StackSteps steps = TakeStackStep(g, *list, first, domain->getImageSeries());
        const MosaicShift shift = ShiftOf(first, g.xdim, g.ydim);
        if (shift.Any()) {
          CorrectEnds(g, shift, 1.0);
          ImageList *all = domain->getAllImageArray() ? domain->getAllImageArray() : list;
          const int n = list->Count();
          for (int j = 0; j < all->Count(); ++j) {
            nImage *im = all->getItem(j);
            const double f = n > 1 ? static_cast<double>(j) / (n - 1) : 0.0;
            if (ImagePar *p = im->GetImageParameters()) {
              p->imagePositionText =
                  FormatPosition(g.Xpos1 + (g.Xpos2 - g.Xpos1) * f, g.Ypos1 + (g.Ypos2 - g.Ypos1) * f,
                                 g.Zpos1 + (g.Zpos2 - g.Zpos1) * f);
              p->columns = static_cast<uint16_t>(im->width);
              p->rows = static_cast<uint16_t>(im->height);
            }
          }
        }
        BuildM(g);
        AnchorAtTheFirstImage(g, steps);
      }
    } catch (const plat::Exception &) {
      g.ImOrient = ioOblique;
    }
  }
  Copy16(g.baseM, g.M);
}
