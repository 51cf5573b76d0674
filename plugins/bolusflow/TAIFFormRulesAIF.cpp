// AIF determination of the perfusion window (automatic search, region,
// population file), clearing it, and the AIF text files and curve table.

#include "plugins/bolusflow/TAIFFormRules.h"

#include "plugins/bolusflow/ResidueFunction.h"

#include "parameters/PerfusionAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/StringEdit.h"
#include "utilities/filesFolders.h"
#include "utilities/geometry/TPointList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

namespace {

void Warn(const std::string &text) { showGeneralMessage(itWarning, dtOK, "Perfusion Module", text); }
void Inform(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Perfusion Module", text); }

// Trapezoid over first..last (weights 0.5 at both ends) of a zero-based curve.
double Trapezoid(const std::vector<float> &v, int first, int last) {
  // The sum is in sample units, so callers multiply it by fTempRes to get an area over time. For
  // {0, 2, 4, 2} with first 1 and last 3 it gives 1 + 4 + 1 = 6. The half weights belong to first
  // and last themselves: where the curve ends before last, its final sample counts in full.
  double area = 0;
  for (int j = std::max(0, first); j <= last && j < static_cast<int>(v.size()); ++j)
    area += (j == first || j == last ? 0.5 : 1.0) * v[static_cast<size_t>(j)];
  return area;
}

} // namespace

// Replaces the samples only; AUC keeps its old value until the caller sets it.
void TAIFFormRules::StoreMeasuredAIF(const std::vector<float> &values) {
  fMeasuredAIF->Samples.clear();
  for (float v : values)
    fMeasuredAIF->Samples.push_back(std::make_unique<float>(v));
}

void TAIFFormRules::DrawAIF(const std::vector<float> &values, bool smooth) {
  updateCurve(values, kAIF, smooth);
}

// Switching off also discards the AIF and the residue function, so switching on again starts
// without a curve.
void TAIFFormRules::AIFOffButtonClick(bool on) {
  if (!on) {
    fDeconvolution = false;
    closeResidue();
    ClearAIFButtonClick();
  } else {
    fDeconvolution = true;
  }
  Controls();
}

// The AIF found under the old mode is dropped before the mode changes. Mode 2 leaves the caption
// as it was.
void TAIFFormRules::AIFModeClick(int mode) {
  ClearAIFButtonClick();
  fAIFMode = mode;
  if (mode == 0)
    updateAIFCaption = "Find AIF";
  else if (mode == 1 || mode == 3)
    updateAIFCaption = "Set AIF";
  Controls();
}

void TAIFFormRules::UpdateAIFButtonClick() {
  try {
    // The old fit belongs to the AIF about to be replaced, so its curve goes first.
    chart[kGamma].points.clear();
    Changed(kGamma);
    // The converted series is made on demand. The plug-in is asked once, and if fConvDomain is
    // still null afterwards there is nothing to measure and the AIF stays as it is.
    if (!fConvDomain && fSourceDomain)
      fPlugin->updateDynPerfSeries(fSourceDomain);
    if (!fConvDomain)
      return;
    fConvSeries = fConvDomain->getActiveImageArray();
    if (fAIFMode == 0) {
      BusyCursorScope cursor;
      autoDetectAIF();
      if (fAIFDisplayOpen && view)
        view->updateAIFDisplay();
    } else if (fAIFMode == 1) {
      getAIFfromRoi();
    } else if (fAIFMode == 3) {
      getPopulationAIF(true);
    }
    aifFromFileShown = false;
    Controls();
  } catch (const std::exception &e) {
    Warn(e.what());
  }
}

void TAIFFormRules::autoDetectAIF() {
  // Search rectangle in image pixels with inclusive edges; without a drawn region it covers the
  // whole image.
  TRect rect{0, 0, std::max(0, fImageWidth - 1), std::max(0, fImageHeight - 1)};
  BaseWinInterface *base = fSourceDomain ? fSourceDomain->getBaseWinIF() : nullptr;
  if (showAIFRoi && base) {
    const TRect drawn = base->getActiveRect();
    const float scale = fZoomFactor * fPixelScale;
    const int zl = fZoomed ? fZoomRect.left : 0, zt = fZoomed ? fZoomRect.top : 0;
    // Window to image coordinates, rounded to the nearest pixel. With scale 0.5 and offset 10,
    // window position 31 becomes floor(15.5 + 10 + 0.5) = 26.
    auto toPixel = [&](int v, int offset) { return static_cast<int>(std::floor(v * scale + offset + 0.5)); };
    auto toWindow = [&](int px, int offset) {
      return static_cast<int>(std::floor((px - offset) / scale + 0.5));
    };
    rect = {toPixel(drawn.left, zl), toPixel(drawn.top, zt), toPixel(drawn.right, zl),
            toPixel(drawn.bottom, zt)};
    // The rounded rectangle is written back so that the region shown is the one searched. Pixel 26
    // from the example above returns as floor(16 / 0.5 + 0.5) = 32, so the edge moves from 31 to
    // 32.
    base->setActiveRect(toWindow(rect.left, zl), toWindow(rect.top, zt), toWindow(rect.right, zl),
                        toWindow(rect.bottom, zt));
  }
  fAIFCandidates.clear();
  fSearchRan = true;
  TAIFClusterUnit unit(&fAIFCandidates, false, true);
  // Clamped before the narrowing cast: 40000 becomes 32767, where a bare cast to 16 bits would
  // wrap to -25536.
  const int level = std::clamp(fNoiseThreshold, -32768, 32767);
  unit.initiateParam(fSeries, fConvSeries, rect, static_cast<int16_t>(level), aifPixelCount, spatSmooth,
                     fBaseLast, fLastImage, fPeakIndex);
  unit.getAIF();
  if (fAIFCandidates.empty())
    Warn(
        "No pixels with AIF characteristics detected in region.\nAIF cannot be determied.\nTry expanding the "
        "AIF search region.");
  else
    getMeanAIFCurve();
}

// Averages the candidates' time curves, read from the converted series, and rebuilds the list of
// AIF pixels from the same candidates.
void TAIFFormRules::getMeanAIFCurve() {
  if (fAIFCandidates.empty() || !fConvSeries)
    return;
  const int k = static_cast<int>(fAIFCandidates.size());
  const int n = fConvSeries->Count();
  fAIFCurve.assign(static_cast<size_t>(n), 0.0f);
  if (!fAIFPixels)
    fAIFPixels = std::make_unique<TPointList>();
  fAIFPixels->deleteItems();
  for (const auto &c : fAIFCandidates) {
    fAIFPixels->Add(new plat::TPoint{c->PixelX, c->PixelY});
    for (int j = 0; j < n; ++j) {
      const nImage &image = *fConvSeries->getItem(j);
      // Row-major index: x 3, y 2 in an image 128 wide is 259. A pixel outside the image, or an
      // image without pixels, adds nothing, yet the divisor stays k.
      const long index = static_cast<long>(c->PixelX) + static_cast<long>(c->PixelY) * image.width;
      if (image.pixels && index >= 0 && index < image.pixelCount)
        fAIFCurve[static_cast<size_t>(j)] += image.pixels[static_cast<size_t>(index)] * image.pixelScale;
    }
  }
  for (float &v : fAIFCurve)
    v /= k;
  // This area runs over all images, while the region and text file AIFs integrate from fBaseLast
  // to fLastImage.
  fAIFArea = static_cast<float>(Trapezoid(fAIFCurve, 0, n - 1) * fTempRes);
  DrawAIF(fAIFCurve, fTempSmooth);
  fPlugin->updateAIFPixels(fSourceDomain);
  fMeasuredAIF->AUC = fAIFArea;
  // Must follow DrawAIF: the samples are read back from the chart, so they carry the temporal
  // smoothing when it is on. The area above comes from the unsmoothed mean.
  StoreMeasuredAIF(SeriesValues(kAIF));
  // The fit runs only while the gamma curve is shown, and the curve is redrawn only if the fit
  // succeeds.
  if (fGammaShown && doGammaFit(true))
    makeSynthGammaCurve();
  Controls();
}

void TAIFFormRules::getAIFfromRoi() {
  // Takes the region's curve as drawn, including any smoothing already in it; DrawAIF therefore
  // gets false below, so that it is not smoothed twice.
  fAIFCurve = SeriesValues(kCurve);
  StoreMeasuredAIF(fAIFCurve);
  fAIFArea = static_cast<float>(Trapezoid(fAIFCurve, fBaseLast, fLastImage) * fTempRes);
  fMeasuredAIF->AUC = fAIFArea;
  DrawAIF(fAIFCurve, false);
  if (fGammaShown && doGammaFit(true))
    makeSynthGammaCurve();
  Controls();
}

std::string TAIFFormRules::PopulationAIFPath() const {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  // A user's own file is taken by its full name; otherwise fPopAIFType picks one of two file names
  // in the common folder, 0 the first and any other value the second.
  if (p.fPopAIFFromFile)
    return p.popAIFFileName;
  std::string folder = filesFolders::getCommonVelmoraneFolder();
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder + "Perf_Configurations/" + (p.fPopAIFType == 0 ? p.fPopAIF1FileName : p.fPopAIF2FileName);
}

void TAIFFormRules::getPopulationAIF(bool show) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  if (fConvType == 1 || fConvType == 2 || fConvType == 5) {
    Inform("Population based AIF assumes conversion of concentration to relaxation rates.\nThis is not "
           "possible with the selected signal conversion type.\nAIF curve will most likely be incorrect!");
  } else if (p.fQuadraticAIF && fConvType != 0) {
    Inform("Quadratic conc-relaxation covnersion can only be applied to R2/R2*-perfusion data.\nLinear "
           "relaxivity value used");
    // p refers to the shared settings, so this turns the quadratic form off for every later reader
    // too, not just for this call.
    p.fQuadraticAIF = false;
  }
  const std::string path = PopulationAIFPath();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Inform("Failed to load population bolus AIF from file: " + path);
    return;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // Whole 4-byte samples only: a file of 4003 bytes gives 1000 samples and the last 3 bytes are
  // ignored.
  const size_t count = size > 0 ? static_cast<size_t>(size) / 4 : 0;
  std::vector<float> samples(count);
  std::vector<unsigned char> bytes(count * 4);
  // An empty file has no sample to repeat: it is a read error.
  if (count == 0 ||
      !in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    Inform("Error reading AIF file");
    return;
  }
  for (size_t k = 0; k < count; ++k) {
    // Samples are little-endian 32-bit floats, assembled byte by byte so that the host's byte
    // order does not matter. Bytes 00 00 80 3F give 0x3F800000, which is 1.0.
    const uint32_t u = static_cast<uint32_t>(bytes[4 * k]) | static_cast<uint32_t>(bytes[4 * k + 1]) << 8 |
                       static_cast<uint32_t>(bytes[4 * k + 2]) << 16 |
                       static_cast<uint32_t>(bytes[4 * k + 3]) << 24;
    std::memcpy(&samples[k], &u, 4);
  }
  const int n = CurvePointCount();
  if (n <= 0)
    return;
  // The bolus begins at index fBaseLast, but before fLastImage and never below 0: with fBaseLast
  // 5, a last image of 59 gives 5 and one of 4 gives 3. Images before start keep the value 0.
  const int start = std::max(0, std::min(fBaseLast, fLastImage - 1));
  const float t0 = TimeOf(start);
  fAIFCurve.assign(static_cast<size_t>(n), 0.0f);
  std::vector<float> measured(static_cast<size_t>(n), 0.0f);
  const float r = p.fCARelaxivity;
  // The two supplied curves are scaled relative to a dose of 0.1, so a dose of 0.2 doubles them. A
  // user's file is used at its own height and with its own sample spacing.
  const float dose = p.fPopAIFFromFile ? 1.0f : p.fCADose / 0.1f;
  const float delta = p.fPopAIFFromFile ? p.fPopAIFTempRes : 0.1f;
  bool tooShort = false;
  double area = 0;
  for (int j = start; j < n; ++j) {
    // Nearest file sample for the time since the bolus start. At 0.1 spacing, an image 3.0 after
    // the start takes sample 30. A spacing of zero or less maps every image to sample 0.
    long k = delta > 0 ? static_cast<long>(std::floor((TimeOf(j) - t0) / delta + 0.5)) : 0;
    // Past the end of the file the last sample is repeated; the flag delays the message so that it
    // appears once, after the loop.
    if (k >= static_cast<long>(count)) {
      k = static_cast<long>(count) - 1;
      tooShort = true;
    }
    k = std::max(0L, k);
    const float c = samples[static_cast<size_t>(k)];
    // The quadratic form has its own coefficients and does not use r: c = 2 gives 2.28 + 15.24 =
    // 17.52 before the dose factor.
    const float value = p.fQuadraticAIF ? (0.57f * c * c + 7.62f * c) * dose : c * r * dose;
    fAIFCurve[static_cast<size_t>(j)] = value;
    measured[static_cast<size_t>(j)] = value;
    // Images after fLastImage still get a value but add nothing to the area.
    if (j <= fLastImage)
      area += (j == start || j == fLastImage ? 0.5 : 1.0) * value;
  }
  if (tooShort)
    Inform(
        "Population AIF was too short relative to the number of time-points in the dynamic data.\nLast AIF "
        "time-point used for missing time-points.\nMake sure temporal resolution is set to correct value.");
  StoreMeasuredAIF(measured);
  fAIFArea = static_cast<float>(area * fTempRes);
  fMeasuredAIF->AUC = fAIFArea;
  if (show)
    DrawAIF(fAIFCurve, false);
  Controls();
}

void TAIFFormRules::ClearAIFButtonClick() {
  // The dialog is closed before the pixels and candidates are released.
  if (fAIFDisplayOpen && view)
    view->closeAIFDisplay();
  fAIFDisplayOpen = false;
  if (fAIFPixels)
    fAIFPixels->deleteItems();
  // GetAIFPixels answers null from here on. The plug-in is told further down, once everything is
  // cleared, so it does not pick up the old list.
  fAIFPixels.reset();
  fAIFCurve.clear();
  fAIFCandidates.clear();
  fSearchRan = false;
  // Only the contents go; both AIFAttrib objects stay allocated, since other methods use them
  // without a null check.
  fMeasuredAIF->ClearList();
  fGammaAIF->ClearList();
  chart[kGamma].points.clear();
  chart[kAIF].points.clear();
  Changed(kGamma);
  Changed(kAIF);
  fPlugin->updateAIFPixels(fSourceDomain);
  aifFromFileShown = false;
  Controls();
}

void TAIFFormRules::ShowAifPixelsButtonClick() {
  if (fAIFDisplayOpen)
    return;
  fAIFDisplayOpen = true;
  if (view)
    view->openAIFDisplay();
}

void TAIFFormRules::ShowAIFRoiClick(bool on) {
  // Kept even without a source domain, as autoDetectAIF reads it to decide whether to limit the
  // search.
  showAIFRoi = on;
  if (fSourceDomain)
    if (BaseWinInterface *base = fSourceDomain->getBaseWinIF())
      base->displayActiveRect(on);
}

// Fixed notation with 2 decimals; beyond 4 integer digits the exponent form.
std::string TAIFFormRules::FormatValue(double value) {
  // "." in any locale: the files are read back with it.
  if (std::isfinite(value) && std::fabs(value) >= 1e4)
    return plat::Format("%.3E", value);
  // The limit is tested before rounding, so 9999.999 still prints as 10000.00, while 12346 prints
  // as 1.235E+04. Infinity and NaN also come here.
  return plat::Format("%.2f", value);
}

std::string TAIFFormRules::CopyDataText() const {
  const size_t n = chart[kCurve].points.size();
  // A curve gets a column only if it has a point for every row; this keeps the indexing by i below
  // within bounds.
  const bool withAIF = chart[kAIF].points.size() >= n;
  const bool withGamma = chart[kGamma].points.size() >= n;
  StringEdit text;
  text.add(std::string("Time (s); Current Roi; ") + (withAIF ? "Average AIF; " : "") +
           (withGamma ? "Gamma Var (AIF)" : ""));
  for (size_t i = 0; i < n; ++i) {
    // Time is the row number times fTempRes, not the chart's x: row 2 at 1.5 s reads 3.00.
    std::string line =
        FormatValue(i * static_cast<double>(fTempRes)) + ";" + FormatValue(chart[kCurve].points[i].y) + ";";
    if (withAIF)
      line += FormatValue(chart[kAIF].points[i].y) + ";";
    if (withGamma)
      line += FormatValue(chart[kGamma].points[i].y);
    text.add(line);
  }
  std::string out;
  for (int i = 0; i < text.getCount(); ++i)
    out += text.getLine(i) + "\r\n";
  return out;
}

void TAIFFormRules::CopyAIFActionExecute() {
  try {
    StringEdit text;
    const std::string all = CopyDataText();
    size_t at = 0;
    // Splits the table at the same line ends CopyDataText writes; the + 2 steps over the two
    // characters of each.
    while (at < all.size()) {
      const size_t end = all.find("\r\n", at);
      text.add(all.substr(at, end - at));
      at = end == std::string::npos ? all.size() : end + 2;
    }
    text.copyToClipboard();
  } catch (const std::exception &e) {
    Warn(e.what());
  }
}

void TAIFFormRules::SaveAIFActionExecute() {
  if (chart[kAIF].points.empty()) {
    Warn("No AIF defined. Press 'Update AIF' first");
    return;
  }
  // Without a view the path is empty, which counts as a cancelled dialog.
  const std::string path = view ? view->chooseSaveFile() : std::string();
  if (path.empty())
    return;
  try {
    StringEdit text;
    // Writes the stored samples, one per line without a time column, which is the layout
    // LoadAIFFile reads. Values are rounded by FormatValue, so 0.004 comes back as 0.
    for (const auto &v : fMeasuredAIF->Samples)
      text.add(FormatValue(v ? *v : 0.0f));
    text.saveToFile(path);
  } catch (const std::exception &e) {
    Warn(e.what());
  }
}

void TAIFFormRules::LoadAIF1Click() {
  const std::string path = view ? view->chooseOpenFile() : std::string();
  if (!path.empty())
    LoadAIFFile(path);
}

void TAIFFormRules::LoadAIFFile(const std::string &path) {
  try {
    StringEdit text;
    text.loadFromFile(path);
    std::vector<float> values;
    for (int i = 0; i < text.getCount(); ++i) {
      std::string line = text.getLine(i);
      // Only the text before the first semicolon is read, so the AIF must be the first column.
      // Lines that do not start with a number there, such as a heading, are skipped.
      const size_t semi = line.find(';');
      if (semi != std::string::npos)
        line = line.substr(0, semi);
      double v = 0;
      if (plat::TryStrToFloat(plat::Trim(line), v))
        values.push_back(static_cast<float>(v));
    }
    StoreMeasuredAIF(values);
    // One value per image is required: with 60 images, a file of 59 values is refused and the
    // samples just stored are cleared again.
    if (static_cast<int>(values.size()) == CurvePointCount()) {
      fAIFCurve = values;
      fAIFArea = static_cast<float>(Trapezoid(fAIFCurve, fBaseLast, fLastImage) * fTempRes);
      fMeasuredAIF->AUC = fAIFArea;
      // Smoothing affects the drawn curve only; the stored samples keep the file's values, unlike
      // in getMeanAIFCurve.
      DrawAIF(fAIFCurve, fTempSmooth);
      if (fGammaShown && doGammaFit(true))
        makeSynthGammaCurve();
      // A loaded AIF turns deconvolution on, as AIFOffButtonClick(true) would.
      if (!fDeconvolution)
        fDeconvolution = true;
      aifFromFileShown = true;
    } else {
      Warn("No of datapoints in AIF must mach No of images in current perfusion series\nNumber of valid AIF "
           "data points detected in file = " +
           std::to_string(values.size()));
      fMeasuredAIF->ClearList();
    }
    Controls();
  } catch (const std::exception &e) {
    Warn(e.what());
  }
}
