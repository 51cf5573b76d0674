/*
 * Fits a diffusion tensor to each pixel of a slice and writes the chosen maps: direction colours,
 * anisotropy, trace weighting, mean diffusivity and eigenvalues. CalculateMatrices prepares the
 * solver from the gradient table, and SortAndAverage and then InterpolateImages may each replace
 * the list that sortedImages points to. CalculateDiffusionTensor reads that list together with the
 * matrices, so both must come from the same table: image 0 is the reference and image j belongs to
 * b-matrix row j. ClearArrays drops the intermediate lists and points sortedImages back at the
 * input images, which the unit never deletes.
 */
#include "plugins/anisoplug/DTIUnit.h"

#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The values index kLabels, and the eigenvalue maps must stay consecutive because the pixel loop
// finds the eigenvalue as 1 + (id - kLambda1).
enum MapId { kColour, kFA, kTraceW, kMeanDiff, kLambda1, kLambda2, kLambda3 };

// A null line2 means that the map gets a single info line.
struct MapLabel {
  const char *series;
  const char *line1;
  const char *line2;
};
// Must stay in the order of MapId.
const MapLabel kLabels[7] = {
    {"cDTI", "Eigenvector color map", nullptr},
    {"FA", "Fractional anisotropy index (FA)", nullptr},
    {"TraceW", "Trace Weighted (TraceW)", nullptr},
    {"ADC", "Mean diffusivity", "Pixel Units: 10^-5 mm^2/s"},
    {"Lambda_1", "Tensor Eigenvalue (Lambda_1)", nullptr},
    {"Lambda_2", "Tensor Eigenvalue (Lambda_2)", nullptr},
    {"Lambda_3", "Tensor Eigenvalue (Lambda_3)", nullptr},
};

// The maps switched on, in map order.
std::vector<MapId> MapsOn(const DTIAttrib &s) {
  std::vector<MapId> maps;
  if (s.fDoDTImap)
    maps.push_back(kColour);
  if (s.fDoDTI_FA_map)
    maps.push_back(kFA);
  if (s.fDoDTI_TraceW_map)
    maps.push_back(kTraceW);
  if (s.fDoDTI_meandiff_map)
    maps.push_back(kMeanDiff);
  // One switch adds three maps. They come last, and GetPixelScalingFactor relies on that when it
  // answers for every index from the first eigenvalue on.
  if (s.fDoDTI_eigenvalues_map) {
    maps.push_back(kLambda1);
    maps.push_back(kLambda2);
    maps.push_back(kLambda3);
  }
  return maps;
}

// The colour scale as the dialog allows it, (0, 1]; anything else is 1.
float ColourScale(const DTIAttrib &s) {
  const float v = s.MaxFAIntensityScale;
  return v > 0.0f && v <= 1.0f ? v : 1.0f;
}

// Map and averaged pixels saturate instead of wrapping.
int16_t Saturate(double v) {
  // The negated comparison is also true for NaN, which then becomes 0. Values in range are
  // truncated towards zero, so a caller that wants rounding does it first.
  if (!(v > -32768.0))
    return v != v ? 0 : -32768;
  if (v > 32767.0)
    return 32767;
  return static_cast<int16_t>(v);
}

// Limits the value like Saturate but rounds it. The limits are tested before the narrowing to
// float and the rounding, so a huge value cannot overflow the integer.
int RoundSat(double v) {
  if (!(v > -32768.0))
    return v != v ? 0 : -32768;
  if (v > 32767.0)
    return 32767;
  return MathUtils::round(static_cast<float>(v));
}

// Clearing the lowest set bit leaves nothing only for a power of two: 8 & 7 is 0, but 12 & 11 is
// 8.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Undoes the two stored scalings from the outside in. With v = 110, intIntercept 10, slope 2,
// floatIntercept 0 and scale 5 the result is 10.
float ScaledValue(float v, const PxScl &s) {
  return ((v - s.intIntercept) / s.slope - s.floatIntercept) / s.scale;
}

// Centres the window on the value range and mirrors it into the attributes, if there are some.
// Limits 800 and 200 give width 600 and level 500.
void SetWindowFromLimits(nImage *image, int maximum, int minimum) {
  image->imageMax = static_cast<int16_t>(maximum);
  image->imageMin = static_cast<int16_t>(minimum);
  const int width = maximum - minimum;
  const int level = minimum + static_cast<int>(width / 2.0);
  image->windowWidth = image->defaultWindowWidth = width;
  image->windowLevel = image->defaultWindowLevel = level;
  if (image->parameters) {
    image->parameters->windowWidth = width;
    image->parameters->windowCenter = level;
  }
}

// A new image of the unit with the size, attributes and display flags of `like`.
nImage *NewImageLike(plat::TComponent *owner, const nImage *like, int width, int height) {
  auto *image = new nImage(owner, like->filePath);
  image->width = width;
  image->height = height;
  image->pixelCount = width * height;
  // Without source attributes the image gets an empty set, because the callers write to
  // image->parameters without a check.
  if (ImagePar *par = like->GetImageParameters())
    image->CopyAttributes(par, false);
  else
    image->parameters = std::make_unique<ImagePar>();
  image->pixelSpacingKnown = like->pixelSpacingKnown;
  image->sliceThicknessKnown = like->sliceThicknessKnown;
  image->positionCaption = like->positionCaption;
  image->infoLines = std::make_unique<plat::TStringList>();
  image->Allocate();
  return image;
}

// Band-limited resampling of one line of n samples to `size` samples by zero
// padding of its spectrum; the transforms are unnormalised.
void ResampleLine(std::vector<float> &spectrum, std::vector<float> &padded, int n, int size) {
  // The transform works in place, so the caller's line is overwritten and has to be refilled
  // before the next call.
  MathUtils::FFT1D(spectrum.data(), n, 1);
  std::fill(padded.begin(), padded.end(), 0.0f);
  // 1-based interleaved: bin k sits at 2k + 1 (re) and 2k + 2 (im).
  for (int k = 0; k <= n / 2; ++k) {
    padded[2 * k + 1] = spectrum[2 * k + 1];
    padded[2 * k + 2] = spectrum[2 * k + 2];
  }
  // The upper half holds the negative frequencies and moves to the end of the longer spectrum,
  // leaving the zeros in the middle. For n = 4 and size = 8, bins 0 to 2 stay and bins 2 and 3 go
  // to 6 and 7. Bin n / 2 is written at both ends, which keeps the spectrum symmetric and the
  // result real.
  for (int k = n / 2; k < n; ++k) {
    const int to = size - n + k;
    padded[2 * to + 1] = spectrum[2 * k + 1];
    padded[2 * to + 2] = spectrum[2 * k + 2];
  }
  MathUtils::FFT1D(padded.data(), size, -1);
}

} // namespace

// sortedImages starts as the input list, so the tensor can be calculated without averaging or
// interpolation. The flags come in the order of the orientation codes 0, 1 and 2; a null pointer
// leaves the member defaults.
DTIUnit::DTIUnit(plat::TComponent *owner, ImageList *images, int slices, int orient, const bool *reverseFlags,
                 bool keep)
    : plat::TComponent(owner), inputImages(images), sortedImages(images), sliceCount(slices),
      orientation(orient), keepOutputMaps(keep) {
  if (reverseFlags) {
    reverseSagittal = reverseFlags[0];
    reverseAxial = reverseFlags[1];
    reverseCoronal = reverseFlags[2];
  }
}

// keepOutputMaps is cleared first, since ClearArrays would otherwise leave the output maps alone.
DTIUnit::~DTIUnit() {
  FreeMatrices();
  keepOutputMaps = false;
  ClearArrays();
}

// Runs before each rebuild, so a table that is then rejected leaves no matrices of an earlier one
// for the fit to use.
void DTIUnit::FreeMatrices() {
  invB.release();
  svdU.release();
  svdV.release();
  svdW.release();
}

// Deletes the images as well as the list, so it must not be given a list of borrowed images. The
// reference lets it null the caller's member, which makes a second call harmless; other pointers
// to the same list, such as sortedImages, have to be reset by the caller.
void DTIUnit::DeleteList(ImageList *&list) {
  if (!list)
    return;
  for (int i = 0; i < list->Count(); ++i)
    delete list->getItem(i);
  delete list;
  list = nullptr;
}

// Builds one b-matrix row per direction and prepares its solution: a plain inverse for exactly six
// directions, a singular value decomposition for more. Only one of the two exists afterwards, and
// nDir tells the fit which. Call it again whenever the gradient table changes.
void DTIUnit::CalculateMatrices() {
  const DTIGradientsHandler &table = Gradients();
  FreeMatrices();
  if (table.GetNumberOfEntries() == 0)
    throw plat::Exception("Diffusion gradient configuration not set!");
  nDir = table.GetNumberOfDirections();
  const int rowsB = std::max(nDir, 1);
  utilities::WorkMatrix<float> B(1, rowsB, 1, 6);
  for (int r = 1; r <= rowsB; ++r)
    for (int c = 1; c <= 6; ++c)
      B[r][c] = 0.0f;
  int row = 1;
  // Reference and excluded entries take no row. The loop ends after nDir rows, so direction
  // entries beyond that number, such as later repetitions, add none.
  for (int e = 0; e < table.GetNumberOfEntries() && row <= nDir; ++e) {
    float g[3];
    const int kind = table.GetTransformedDirection(e, g);
    if (kind == -1)
      throw plat::Exception("Gradient table out of range");
    if (kind != 1)
      continue;
    // The column order xx, yy, zz, xy, xz, yz fixes the order of the tensor elements in D. Mixed
    // terms are doubled because each occurs twice in the symmetric tensor. The direction (0.6,
    // 0.8, 0) gives 0.36, 0.64, 0, 0.96, 0, 0.
    const float b[6] = {g[0] * g[0],     g[1] * g[1],     g[2] * g[2],
                        2 * g[0] * g[1], 2 * g[0] * g[2], 2 * g[1] * g[2]};
    for (int c = 0; c < 6; ++c)
      B[row][c + 1] = b[c];
    ++row;
  }
  // A direction and its opposite give the same b-matrix row.
  int distinct = 0;
  for (int r = 1; r < row; ++r) {
    bool seen = false;
    for (int q = 1; q < r && !seen; ++q) {
      bool same = true;
      for (int c = 1; c <= 6 && same; ++c)
        same = std::fabs(B[r][c] - B[q][c]) <= 1e-4f;
      seen = same;
    }
    if (!seen)
      ++distinct;
  }
  if (distinct < 6)
    throw plat::Exception("You have only specified " + std::to_string(distinct) +
                          " directions, while you need at least 6 for the DTI analysis.");
  // The members take their matrices only once these are complete.
  if (nDir == 6) {
    utilities::WorkMatrix<float> inverse(1, 6, 1, 6);
    MathUtils::InvertMatrix(inverse.get(), B.get(), 6);
    invB = std::move(inverse);
  } else {
    utilities::WorkMatrix<float> u(1, nDir, 1, 6), v(1, 6, 1, 6);
    utilities::WorkVector<float> w(1, 6);
    for (int r = 1; r <= nDir; ++r)
      for (int c = 1; c <= 6; ++c)
        u[r][c] = B[r][c];
    MathUtils::svdcmp(u.get(), nDir, 6, w.get(), v.get());
    float wmax = 0.0f;
    for (int j = 1; j <= 6; ++j)
      wmax = std::max(wmax, w[j]);
    // svbksb leaves out components whose singular value is exactly zero, where a tiny one would
    // blow up the solution. With a largest value of 2, everything below 2e-12 is cleared.
    for (int j = 1; j <= 6; ++j)
      if (w[j] < wmax * 1e-12f)
        w[j] = 0.0f;
    svdU = std::move(u);
    svdV = std::move(v);
    svdW = std::move(w);
  }
}

// Averages the listed images pixel by pixel into a new image with the size and attributes of the
// first input image, so each listed image needs at least that many pixels. An empty list gives an
// all-zero image; used as the reference, it makes the fit skip every pixel. A list of one gives a
// copy, rescaled where scaling applies.
nImage *DTIUnit::AverageImages(ImageList *list) {
  const nImage *first = inputImages->First();
  nImage *image = NewImageLike(this, first, first->width, first->height);
  const int count = list->Count();
  std::vector<PxScl> scl(std::max(count, 1));
  bool scaled = false;
  for (int i = 0; i < count; ++i)
    scaled = list->getItem(i)->setPxlScls(&scl[i]);
  std::vector<const int16_t *> planes(count);
  for (int i = 0; i < count; ++i)
    planes[i] = list->getItem(i)->pixels.get();
  int maximum = 0, minimum = 10000;
  for (int p = 0; p < image->pixelCount; ++p) {
    int16_t stored = 0;
    if (count > 0) {
      double sum = 0;
      for (int i = 0; i < count; ++i) {
        const float v = planes[i][p];
        sum += scaled ? ScaledValue(v, scl[i]) : v;
      }
      // Adding 0.5 and taking the floor rounds halves upwards, for negative values too: 2.5
      // becomes 3 and -2.5 becomes -2.
      stored = Saturate(std::floor(static_cast<float>(sum / count) + 0.5));
    }
    image->pixels[p] = stored;
    maximum = std::max(maximum, static_cast<int>(stored));
    minimum = std::min(minimum, static_cast<int>(stored));
  }
  image->imageMax = static_cast<int16_t>(maximum);
  image->imageMin = static_cast<int16_t>(minimum);
  const int width = maximum - minimum;
  image->windowWidth = image->defaultWindowWidth = width;
  image->windowLevel = image->defaultWindowLevel = minimum + width / 2;
  image->parameters->windowWidth = width;
  image->parameters->windowCenter = minimum + width / 2;
  return image;
}

// Builds the list the fit expects: the averaged reference first, then one image per direction in
// table order. Table entry e describes input image e, so both must have the same order.
ImageList *DTIUnit::SortAndAverage() {
  const DTIGradientsHandler &table = Gradients();
  const DTIAttrib &s = Settings();
  DeleteList(averagedImages);
  averagedImages = new ImageList();
  sortedImages = averagedImages;
  // These lists only borrow the input images; the averages made from them are new images.
  ImageList references, directions, group;
  // Repetitions are averaged only when they cover every direction alike.
  const bool averaging = s.DoAveraging && table.CanAverage();
  const int dirs = table.GetNumberOfDirections();
  for (int e = 0; e < table.GetNumberOfEntries(); ++e) {
    float g[3];
    const int kind = table.GetDirection(e, g);
    if (kind == -1)
      throw plat::Exception("Gradient table out of range");
    if (kind == 0) {
      references.Add(inputImages->getItem(e));
    } else if (kind == 1) {
      directions.Add(inputImages->getItem(e));
      const int next = table.GetNextRepeatedEntry(e);
      // The count check stops later repetitions from starting groups of their own. With 6
      // directions measured three times, the first six direction entries each collect their chain
      // of repeats; the next six still have a later repeat, but the list is already full.
      if (averaging && next >= 0 && averagedImages->Count() < dirs) {
        group.Clear();
        group.Add(inputImages->getItem(e));
        for (int n = next; n > 0; n = table.GetNextRepeatedEntry(n))
          group.Add(inputImages->getItem(n));
        averagedImages->Add(AverageImages(&group));
      }
    }
  }
  averagedImages->Insert(0, AverageImages(&references));
  // Only the reference is there, so no group was averaged, and each direction gets an image of its
  // own from the first dirs direction entries.
  if (averagedImages->Count() == 1)
    for (int i = 0; i < dirs; ++i) {
      group.Clear();
      group.Add(directions.getItem(i));
      averagedImages->Add(AverageImages(&group));
    }
  return averagedImages;
}

// A run that has its own copy of the settings or of the gradient table uses it; otherwise the
// shared instance is read.
const DTIAttrib &DTIUnit::Settings() const { return runSettings ? *runSettings : *DTIAttrib::GetInstance(); }

const DTIGradientsHandler &DTIUnit::Gradients() const {
  return runGradients ? *runGradients : *DTIGradientsHandler::GetInstance();
}

// Enlarges each image to size x size, columns first and rows second. It returns null and leaves
// sortedImages as it was if there are no images, they are already large enough, or the sizes do
// not suit the transform. Call it after SortAndAverage, which would otherwise switch sortedImages
// back to the averaged list.
ImageList *DTIUnit::InterpolateImages(int size) {
  ImageList *source = averagedImages ? averagedImages : inputImages;
  if (source->Count() == 0)
    return nullptr;
  const nImage *first = source->First();
  const int n = first->width;
  if (n >= size)
    return nullptr;
  // The resampling works on square images whose sizes are powers of two.
  if (first->height != n || !IsPowerOfTwo(n) || !IsPowerOfTwo(size))
    return nullptr;
  interpolationSize = static_cast<float>(size);
  DeleteList(interpolatedImages);
  interpolatedImages = new ImageList();
  sortedImages = interpolatedImages;
  std::vector<float> line(2 * n + 2), padded(2 * size + 2);
  std::vector<float> columns(static_cast<size_t>(n) * size); // real parts, column by column
  const float ratio = static_cast<float>(n) / size;
  for (int i = 0; i < source->Count(); ++i) {
    const nImage *src = source->getItem(i);
    nImage *image = NewImageLike(this, src, size, size);
    // The field of view stays the same, so going from 128 to 256 pixels turns a spacing of 2 mm
    // into 1 mm.
    image->parameters->pixelSpacingRow *= ratio;
    image->parameters->pixelSpacingColumn *= ratio;
    image->parameters->rows = static_cast<uint16_t>(size);
    image->parameters->columns = static_cast<uint16_t>(size);
    for (int x = 0; x < n; ++x) {
      for (int y = 0; y < n; ++y) {
        line[2 * y + 1] = src->pixels[y * n + x];
        line[2 * y + 2] = 0.0f;
      }
      ResampleLine(line, padded, n, size);
      // Input column x fills one run of size values, so output row k is later read at x * size +
      // k.
      for (int u = 0; u < size; ++u)
        columns[static_cast<size_t>(x) * size + u] = padded[2 * u + 1];
    }
    int maximum = -1000, minimum = 1000;
    for (int k = 0; k < size; ++k) {
      for (int x = 0; x < n; ++x) {
        // Both passes divide by the new size, although the forward transform summed only n
        // samples. Pixel values therefore shrink by (n / size) squared, a quarter for 128 to 256.
        // The signal ratios of the fit are unaffected, but CalculateDiffusionTensor has to scale
        // its noise level to match.
        line[2 * x + 1] = columns[static_cast<size_t>(x) * size + k] / size;
        line[2 * x + 2] = 0.0f;
      }
      ResampleLine(line, padded, n, size);
      for (int u = 0; u < size; ++u) {
        const int16_t v = static_cast<int16_t>(RoundSat(padded[2 * u + 1] / size));
        image->pixels[k * size + u] = v;
        maximum = std::max(maximum, static_cast<int>(v));
        minimum = std::min(minimum, static_cast<int>(v));
      }
    }
    const int width = maximum - minimum;
    image->imageMax = static_cast<int16_t>(maximum);
    image->imageMin = static_cast<int16_t>(minimum);
    image->windowWidth = image->defaultWindowWidth = width;
    image->windowLevel = image->defaultWindowLevel = minimum + static_cast<int>(width / 2.0);
    image->parameters->windowWidth = width;
    image->parameters->windowCenter = image->windowLevel;
    interpolatedImages->Add(image);
  }
  return interpolatedImages;
}

// Gives the factor between a map's real value and its stored pixel, for index k among the maps
// switched on. The caller stores the reciprocal as pixelScale: an anisotropy of 0.5 is kept as 500
// and shown as 500 * 0.001. An index past the last map throws, unless the eigenvalue maps are on.
float DTIUnit::GetPixelScalingFactor(int k) const {
  const DTIAttrib &s = Settings();
  const std::vector<MapId> maps = MapsOn(s);
  for (int i = 0; i < static_cast<int>(maps.size()); ++i) {
    if (maps[i] == kLambda1 && k >= i)
      return 1.0f;
    if (i != k)
      continue;
    switch (maps[i]) {
    case kColour:
      return 255.0f / ColourScale(s);
    case kFA:
      return 1000.0f;
    default:
      return 1.0f;
    }
  }
  throw plat::Exception("Mismatch in pixelscalingfactor of DTI map");
}

// Least-squares solution for more than six directions, using the decomposition from
// CalculateMatrices. The solver counts from 1, so element 0 of both vectors is unused.
void DTIUnit::CalculateTensorElements(float **D, float **S) {
  std::vector<float> b(nDir + 1), x(7);
  for (int j = 1; j <= nDir; ++j)
    b[j] = S[j][1];
  MathUtils::svbksb(svdU.get(), svdW.get(), svdV.get(), nDir, 6, b.data(), x.data());
  for (int i = 1; i <= 6; ++i)
    D[i][1] = x[i];
}

// Appends the maps of one slice to outputMaps and returns that list, which the unit keeps.
// CalculateMatrices must have succeeded before. Pixels that cannot be fitted are skipped and keep
// the value they had after allocation.
ImageList *DTIUnit::CalculateDiffusionTensor(int maps, int slice) {
  const DTIAttrib &s = Settings();
  const DTIGradientsHandler &table = Gradients();
  sliceNumber = static_cast<int16_t>(slice);
  // Slices stacked the other way round are counted from the end: slice 3 of 20 becomes 16. The
  // number only goes to the fiber tracker and the pixel hook; it does not select images.
  if ((orientation == 0 && reverseSagittal) || (orientation == 1 && reverseAxial) ||
      (orientation == 2 && reverseCoronal))
    sliceNumber = static_cast<int16_t>(sliceCount - 1 - slice);
  mapsPerSlice = maps;
  const float b = static_cast<float>(table.GetBvalue());
  if (b <= 0)
    throw plat::Exception("b-value is invalid");
  if (!sortedImages || sortedImages->Count() == 0)
    throw plat::Exception("Image index out of range.");
  // The fit reads the reference and one image per b-matrix row.
  if (sortedImages->Count() < nDir + 1 || (!invB && !svdU))
    throw plat::Exception("Image index out of range.");
  const nImage *first = sortedImages->First();
  const int W = first->width, H = first->height, n = first->pixelCount;

  if (!keepOutputMaps || !outputMaps) {
    // A list left from an earlier slice goes; its images stay the unit's until it ends.
    delete outputMaps;
    outputMaps = new ImageList();
  }
  // When maps are kept, earlier slices come first in the list. With 4 maps per slice, the third
  // slice starts at index 8.
  const int base = outputMaps->Count();
  const std::vector<MapId> on = MapsOn(s);
  std::vector<MapId> order(on.begin(), on.end());
  // If fewer maps are asked for than are switched on, the last ones are dropped.
  order.resize(std::min(static_cast<int>(order.size()), maps));
  for (int k = 0; k < maps; ++k) {
    nImage *image = NewImageLike(this, first, W, H);
    image->windowMax = -1000;
    image->windowMin = 1000;
    image->windowWidth = image->defaultWindowWidth = 256;
    image->windowLevel = image->defaultWindowLevel = 128;
    image->pixelScale = 1.0f / GetPixelScalingFactor(k);
    image->decimals = 3;
    if (k < static_cast<int>(order.size())) {
      const MapLabel &label = kLabels[order[k]];
      image->infoLines->Add(label.line1);
      if (label.line2)
        image->infoLines->Add(label.line2);
      image->parameters->seriesDescription = std::string(label.series);
      if (order[k] == kColour) {
        image->isColour = true;
        // Allocated again now that isColour is set, because the pixel loop writes the green and
        // blue planes of this image.
        image->Allocate();
        image->windowMax = 255;
        image->windowMin = 0;
      }
    }
    outputMaps->Add(image);
  }

  const int m = nDir;
  std::vector<int16_t *> P(m + 1);
  for (int j = 0; j <= m; ++j)
    P[j] = sortedImages->getItem(j)->pixels.get();
  // Shared by all pixels and counted from 1, so each pixel must refill what it reads.
  utilities::WorkMatrix<float> S(1, std::max(nDir, 1), 1, 1), D(1, 6, 1, 1), T(1, 3, 1, 3), V(1, 3, 1, 3);
  utilities::WorkVector<float> lambda(1, 3);

  int noise = s.NoiseLevel;
  // Matches the signal loss of InterpolateImages: a level of 40 becomes 10 when 128 x 128 images
  // were enlarged to 256 x 256.
  if (interpolatedImages)
    noise = static_cast<int>(noise * (static_cast<float>(inputImages->First()->pixelCount) / n));
  const double F = 255.0 / ColourScale(s);
  // The eigenvector is given in image axes, which point along different body axes in each
  // orientation. The mapping turns with them, so left-right stays red, front-back green and
  // head-foot blue.
  int colourPlane[3] = {0, 1, 2}; // plane receiving x, y, z (0 = plane 1)
  if (orientation == 0) {
    colourPlane[0] = 1;
    colourPlane[1] = 2;
    colourPlane[2] = 0;
  } else if (orientation == 2) {
    colourPlane[1] = 2;
    colourPlane[2] = 1;
  }
  auto plane = [&](nImage *image, int which) {
    return which == 0 ? image->pixels.get() : which == 1 ? image->greenPixels.get() : image->bluePixels.get();
  };
  const bool traceOn = s.fDoDTI_TraceW_map;
  const double invN = 1.0 / nDir;
  const float invBvalue = -1.0f / b;

  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) {
      const int idx = y * W + x;
      float r0 = P[0][idx];
      // Tested on the unsmoothed reference. The zero test matters when the noise level is 0, since
      // r0 divides every signal below.
      if (r0 < noise || r0 == 0)
        continue;
      float mean = 0;
      if (s.doSmooth) // the plane itself is left as it is
        r0 = MathUtils::FastSmooth(P[0], idx, n, W, &mean);
      float tw = 1.0f;
      double twAcc = 1.0;
      bool skip = false;
      for (int j = 1; j <= m && !skip; ++j) {
        float sj = s.doSmooth ? MathUtils::FastSmooth(P[j], idx, n, W, &mean) : static_cast<float>(P[j][idx]);
        const float q = sj / r0;
        // The logarithm needs a positive ratio, and one unusable direction drops the whole pixel.
        if (sj <= 0 || q <= 0) {
          skip = true;
          break;
        }
        // Apparent diffusivity along direction j, -ln(Sj / S0) / b. With b = 1000, a signal
        // falling from 1000 to 368 gives about 0.001.
        S[j][1] = invBvalue * std::log(q);
        if (traceOn) {
          float t = tw * sj;
          // TW is the geometric mean of the signals, and their product can exceed the float range.
          // On overflow the root of the product so far moves into twAcc and the product restarts
          // with this signal. With 30 signals of 1000 this happens at the 13th and the 25th; the
          // partial roots 10^1.2, 10^1.2 and 10^0.6 multiply to 1000.
          if (std::isinf(t)) {
            twAcc *= std::pow(static_cast<double>(tw), invN);
            t = sj;
          }
          tw = t;
        }
      }
      if (skip)
        continue;
      if (nDir == 6) {
        for (int i = 1; i <= 6; ++i) {
          float sum = 0;
          for (int j = 1; j <= 6; ++j)
            sum += invB[i][j] * S[j][1];
          D[i][1] = sum;
        }
      } else {
        CalculateTensorElements(D.get(), S.get());
      }
      // Unpacks D in the column order of the b-matrix. T has to be filled anew for each pixel
      // because jacobi overwrites it.
      T[1][1] = D[1][1];
      T[1][2] = T[2][1] = D[4][1];
      T[1][3] = T[3][1] = D[5][1];
      T[2][2] = D[2][1];
      T[2][3] = T[3][2] = D[6][1];
      T[3][3] = D[3][1];
      int rotations = 0;
      MathUtils::jacobi(T.get(), 3, lambda.get(), V.get(), &rotations);
      // Sorts the eigenvalues in descending order along with their vectors, so lambda[1] is the
      // largest and column 1 of V is the main direction.
      MathUtils::eigsrt(lambda.get(), V.get(), 3);
      int negative = 0;
      for (int i = 1; i <= 3; ++i)
        negative += lambda[i] < 0;
      // Two or three negative eigenvalues discard the pixel; a single one is set to 0 below,
      // before MD and FA are derived.
      if (negative >= 2)
        continue;
      for (int i = 1; i <= 3; ++i)
        if (lambda[i] < 0)
          lambda[i] = 0;
      // Eigenvalues 0.0017, 0.0003 and 0.0001 give MD 0.0007 and FA of about 0.873, stored as 70
      // and 873.
      const float MD = (lambda[1] + lambda[2] + lambda[3]) / 3;
      const double l1 = lambda[1], l2 = lambda[2], l3 = lambda[3];
      const double norm = std::sqrt(l1 * l1 + l2 * l2 + l3 * l3);
      float FA = 0;
      // With all eigenvalues 0 the division is left out and FA stays 0.
      if (norm != 0)
        FA = static_cast<float>(
            (1 / std::sqrt(2.0)) *
            std::sqrt((l1 - l2) * (l1 - l2) + (l2 - l3) * (l2 - l3) + (l1 - l3) * (l1 - l3)) / norm);
      if (FA != FA)
        FA = 0;
      if (FA < 0)
        throw plat::Exception("Fractional anisotropiindex is negative!!!");
      // Rounding can push FA slightly above 1 when only one eigenvalue is not zero.
      if (FA > 1)
        FA = 1;
      float TW = 0;
      if (traceOn) {
        const double v = twAcc * std::pow(static_cast<double>(tw), invN);
        TW = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
      }
      const float e1[3] = {V[1][1], V[2][1], V[3][1]};
      if (fiberTracker)
        fiberTracker->FillTensor(x, y, sliceNumber, e1, FA);
      // Called only for fitted pixels. The eigenvalues are already clamped while D is as solved,
      // and eigenvectors are the columns of fit.V, so the main one is V[0][0], V[1][0], V[2][0].
      if (pixelHook) {
        DTIPixelFit fit{};
        fit.x = x;
        fit.y = y;
        fit.slice = sliceNumber;
        for (int i = 0; i < 6; ++i)
          fit.D[i] = D[i + 1][1];
        for (int i = 0; i < 3; ++i) {
          fit.lambda[i] = lambda[i + 1];
          for (int c = 0; c < 3; ++c)
            fit.V[i][c] = V[i + 1][c + 1];
        }
        fit.FA = FA;
        fit.MD = MD;
        fit.TW = TW;
        pixelHook(fit);
      }
      for (int k = 0; k < static_cast<int>(order.size()); ++k) {
        nImage *image = outputMaps->getItem(base + k);
        int v = 0;
        switch (order[k]) {
        case kColour:
          // The sign of an eigenvector is arbitrary, so only the size of each component counts. FA
          // 0.8 along x with a colour scale of 1 gives 204 in the plane for x; a smaller scale
          // brightens the map, and values above 255 are cut.
          for (int c = 0; c < 3; ++c)
            plane(image, colourPlane[c])[idx] = static_cast<int16_t>(
                std::min(255, MathUtils::round(static_cast<float>(FA * std::fabs(e1[c]) * F))));
          // Goes straight to the next map, because the planes are already written and the window
          // of a colour map stays at 0 to 255.
          continue;
        case kFA:
          v = RoundSat(FA * 1000.0);
          break;
        case kTraceW:
          v = RoundSat(TW);
          if (fiberTracker)
            fiberTracker->FillAttribute(x, y, sliceNumber, TW);
          break;
        case kMeanDiff:
          v = RoundSat(MD * 100000.0);
          if (fiberTracker)
            fiberTracker->FillAttribute(x, y, sliceNumber, static_cast<float>(v));
          break;
        default:
          v = RoundSat(lambda[1 + (order[k] - kLambda1)] * 100000.0);
          if (fiberTracker)
            fiberTracker->FillAttribute(x, y, sliceNumber, static_cast<float>(v));
          break;
        }
        image->pixels[idx] = static_cast<int16_t>(v);
        image->windowMax = std::max(image->windowMax, static_cast<int16_t>(v));
        image->windowMin = std::min(image->windowMin, static_cast<int16_t>(v));
      }
    }

  // During the pixel loop windowMax and windowMin collected the value range, which now becomes the
  // display window.
  for (int k = 0; k < static_cast<int>(order.size()); ++k) {
    nImage *image = outputMaps->getItem(base + k);
    if (order[k] != kColour)
      SetWindowFromLimits(image, image->windowMax, image->windowMin);
  }
  // MapsOn puts the colour map first, so checking the first entry is enough. Three short lines in
  // the colours of x, y and z are drawn over the finished pixels near the lower right corner: x to
  // the right, y upwards, z diagonally down to the left. For 160 x 160 they start at (140, 140),
  // and x ends at 156.
  if (!order.empty() && order[0] == kColour) {
    nImage *image = outputMaps->getItem(base);
    const int cx = W - W / 8, cy = H - H / 8;
    auto mark = [&](int which, int px, int py) {
      // Points outside the image are dropped, which can happen to the diagonal when the image is
      // much wider than high.
      if (px >= 0 && px < W && py >= 0 && py < H)
        plane(image, which)[py * W + px] = 255;
    };
    for (int i = 0; i <= W / 10; ++i)
      mark(colourPlane[0], cx + i, cy);
    for (int j = 0; j <= H / 10; ++j)
      mark(colourPlane[1], cx, cy - j);
    for (int i = cx; i > cx - W / 15; --i)
      mark(colourPlane[2], i, cy + (cx - i));
  }
  return outputMaps;
}

// Kept output maps survive together with their count per slice. sortedImages may point to one of
// the lists deleted here, so it must go back to the input images.
void DTIUnit::ClearArrays() {
  if (!keepOutputMaps) {
    DeleteList(outputMaps);
    mapsPerSlice = 0;
  }
  DeleteList(averagedImages);
  DeleteList(interpolatedImages);
  sortedImages = inputImages;
}
