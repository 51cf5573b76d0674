// The region statistics run over the batch window's file list (pixel
// values selected by an inclusion and an exclusion mask, one table row per
// file or one value per time point of a 4D file, pixel value files), and
// the Dice coefficient run comparing up to four masks with a reference
// mask in every listed folder.

#include "plugins/runqueue/TBatchUnit.h"

#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/BatchRoiFiles.h"
#include "plugins/runqueue/BatchRoiStats.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/StringEdit.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A statistic as the table writes it: widened to double, 15 significant digits.
std::string Num(double value) {
  char text[64];
  // to_chars ignores the locale, so the decimal sign stays a point between the semicolon
  // separators; 0.1f widened to double comes out as 0.100000001490116.
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
  return std::string(text, end);
}

// "%6.4f" whatever the locale.
std::string Fixed4(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr;
  std::string s(text, end);
  return s.size() < 6 ? std::string(6 - s.size(), ' ') + s : s;
}

std::string Bool(bool value) { return value ? "true" : "false"; }

bool FileExists(const std::string &path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// One file in a new image window through the main window: the window and
// its active images, or null for either when the file did not open.
struct Opened {
  WinDomainInterface *window = nullptr;
  ImageList *images = nullptr;
};

// Success is judged by the active window: loading must have made a different window active than
// before. An unchanged active window counts as a failed load, so its images are not mistaken for
// those of path.
Opened Open(VLMHostInterface *host, const std::string &path) {
  plat::TStringList list;
  list.Add(path);
  WinDomainInterface *before = host->getActiveDomainIF();
  host->getMainFormIF()->loadImages(&list, 1, 1, 1, false, nullptr, nullptr, true);
  Opened opened;
  opened.window = host->getActiveDomainIF();
  if (opened.window == before)
    opened.window = nullptr;
  if (opened.window)
    opened.images = opened.window->getActiveImageArray();
  return opened;
}

int FirstPixelCount(ImageList *images) {
  nImage *first = images && images->Count() > 0 ? images->getItem(0) : nullptr;
  return first ? first->pixelCount : -1;
}

// Applies the image's scale before rounding, so mask cutoffs compare with scaled values. Halves go
// up: 2.5 becomes 3 and -2.5 becomes -2.
int Rounded(const nImage *image, int k) {
  return int(std::floor(double(float(image->pixels[k]) * image->pixelScale) + 0.5));
}

void Show(const std::string &errors, const std::string &message) {
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  showGeneralMessage(itInformation, dtOK, "Velmorane", errors.empty() ? message : errors);
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
}

// The table to the chosen file when the save dialog is confirmed: the
// message's addition, else empty.
std::string OfferSave(const StringEdit &table, const std::string &start) {
  std::string path;
  // The dialog is tested first because calling an empty std::function throws. A confirmed dialog
  // with an empty path counts as a refusal.
  if (!batchroi::tableSaveDialog() || !batchroi::tableSaveDialog()(start, path) || path.empty())
    return {};
  table.saveToFile(path);
  return " and saved to file: " + path;
}

// ---- The region table

int PercentOf(const StatSettings &s) {
  const float p = float(double(s.iPercentExcluded) / 100.0);
  // Brings the float fraction back to a whole percent. Without the added 0.5, 29 percent would
  // show as 28, since 0.29 as a float lies slightly below 0.29.
  return int(std::floor(100.0 * double(p) + 0.5));
}

// Builds the column titles. DataRow tests the same switches in the same order, so a column added
// or moved here must change there too; a time-resolved run uses its own short form.
std::string HeaderLine(const TBatchAttrib &b) {
  const StatSettings &s = b.fStatSettings;
  std::string h;
  if (s.doDynStats) {
    if (s.showFileSpecs)
      h += "FileName;";
    h += s.doMedian ? "Median;" : "Mean;";
    return h;
  }
  const std::string P = std::to_string(PercentOf(s));
  const std::string Q = std::to_string(100 - PercentOf(s));
  if (s.showFileSpecs)
    h += "FileName;";
  if (s.doMean)
    h += "Mean;";
  if (s.doMedian)
    h += "Median;";
  if (s.doSD)
    h += "SD;";
  if (s.doPercentiles)
    h += P + " percentile;" + Q + " percentile;";
  if (s.doIQR)
    h += "Q1;Q3;";
  if (s.doMinMax)
    h += "Min;Max;";
  if (s.doPercentileMeans)
    h += "Mean of low " + P + " percentile;Mean of high " + P + " percentile;";
  if (s.doHistogram)
    h += "HistPeak;X at Peak;";
  if (s.doMaskVoxCount)
    h += "# pixels in mask;";
  if (s.doMaskVol)
    h += "Mask area (cm^2);Mask vol (mL);";
  if (s.doHistogram && s.histBinFract) {
    // The number of entries here depends on the distinct values of each file, so there can be no
    // fixed titles per bin.
    if (s.histContinuous) {
      h += "Histogram starts with all bin locations, then all bin heights.";
    } else {
      // With histBins at 4 this names bins 1 and 2 in full, then adds "3.;4.;". All centres come
      // before all heights, the order in which DataRow writes the entries.
      const auto numbered = [&](const std::string &first) {
        std::string part = first + " of 1. bin;" + first + " of 2. bin;";
        for (int k = 3; k <= s.histBins; ++k)
          part += std::to_string(k) + ".;";
        return part;
      };
      h += numbered("Centre location") + numbered("Height");
    }
  }
  return h;
}

std::string DataRow(const StatSettings &s, const std::string &path, const Stats &st, float area, float volume,
                    bool empty) {
  // Appends one field per switched-on statistic in HeaderLine's order. st.count, and the area and
  // volume made from it, cover the pixels of all slices that outlier exclusion left in.
  std::string r;
  const auto add = [&](double v) { r += Num(v) + ";"; };
  if (s.showFileSpecs)
    r += path + ";";
  if (s.doMean)
    add(st.mean);
  if (s.doMedian)
    add(st.median);
  if (s.doSD)
    add(st.sd);
  if (s.doPercentiles) {
    add(st.lowerPercentile);
    add(st.upperPercentile);
  }
  if (s.doIQR) {
    add(st.q1);
    add(st.q3);
  }
  if (s.doMinMax) {
    add(st.min);
    add(st.max);
  }
  if (s.doPercentileMeans) {
    add(st.lowerPercentileMean);
    add(st.upperPercentileMean);
  }
  if (s.doHistogram) {
    add(st.histPeakFreq);
    add(st.histMode);
  }
  if (s.doMaskVoxCount)
    r += std::to_string(st.count) + ";";
  if (s.doMaskVol) {
    // The factors turn mm^2 into cm^2 and mm^3 into mL: 500 pixels of 4 mm^2 and 12 mm^3 give 20
    // cm^2 and 6 mL.
    add(float(st.count) * float(double(area) * 0.01));
    add(float(st.count) * float(double(volume) * 0.001));
  }
  if (s.doHistogram && s.histBinFract) {
    if (empty || !st.histogram) {
      r += ";No pixels";
    } else {
      for (const auto &entry : *st.histogram)
        add(entry.first);
      for (const auto &entry : *st.histogram)
        add(entry.second);
    }
  }
  return r;
}

std::string CutoffLine(const TBatchAttrib &b) {
  std::string line = "Use abs. cutoff value; " + Bool(b.fStatSettings.applyCutoff);
  if (b.iMaskCutoff > 0)
    line += "\nMask inclusion cutoff; " + std::to_string(b.iMaskCutoff);
  return line;
}

std::string ExclusionLine(const TBatchAttrib &b) {
  std::string line = "Exclusion mask name; " + b.sVesselMask;
  if (b.iExclMaskCutoff > 0)
    line += "Exclusion mask cutoff; " + std::to_string(b.iExclMaskCutoff);
  return line;
}

// Lines 2 to 5 of the settings block.
void AddSwitchLines(StringEdit &table, const StatSettings &s) {
  table.add("Exlude upper outliers from stats; " + Bool(s.ExclHighOutliers));
  table.add("Exlude lower outliers from stats; " + Bool(s.ExclLowOutliers));
  table.add("Exclude zero-values from stats; " + Bool(s.ExclZeros));
  table.add("Set negative values to zero; " + Bool(s.ExclNegative));
}

void AddSettingsBlock(StringEdit &table, const TBatchAttrib &b) {
  table.add("-----------Stats settings --------------------------------");
  AddSwitchLines(table, b.fStatSettings);
  table.add(CutoffLine(b));
  std::string mask = "ROI mask name; " + b.sRoiBrainMask;
  // Indexed by pixInclude with the meaning Selected gives it: 0 keeps mask values up to the
  // cutoff, 1 those equal to it, 2 those above it. Other settings write no criterion line, and
  // Selected then rejects every pixel if a mask is loaded.
  static const char *const criteria[] = {"\nMask inclusion criterion: Pixels less or equal to; ",
                                         "\nMask inclusion criterion: Pixels equal to ; ",
                                         "\nMask inclusion criterion: Pixels greater than ; "};
  const int criterion = b.fStatSettings.pixInclude;
  if (criterion >= 0 && criterion <= 2)
    mask += criteria[criterion] + std::to_string(b.iMaskCutoff);
  table.add(mask);
  if (!b.sVesselMask.empty())
    table.add(ExclusionLine(b));
}

// Runs after computeRoiStats has sorted the list in place, so the values come out in ascending
// order, not in image order. They include the outliers that the statistics leave out.
void WritePixelValues(const TBatchAttrib &b, const std::string &folder, const std::string &entry,
                      const std::vector<float> &values) {
  const StatSettings &s = b.fStatSettings;
  StringEdit file;
  if (s.showStatsSettings) {
    file.add("Input file name; " + entry);
    file.add("-----------Stats settings --------------------------------");
    AddSwitchLines(file, s);
    std::string cutoff = "Use abs. cutoff value; " + Bool(s.applyCutoff);
    if (s.applyCutoff) {
      char text[64];
      cutoff +=
          "\nCutoff value; " +
          std::string(
              text,
              std::to_chars(text, text + sizeof text, double(s.cutoff), std::chars_format::general, 6).ptr);
    }
    file.add(cutoff);
    std::string mask = "ROI mask name; " + b.sRoiBrainMask;
    if (b.iMaskCutoff > 0)
      mask += "\nMask inclusion cutoff; " + std::to_string(b.iMaskCutoff);
    file.add(mask);
    if (!b.sVesselMask.empty())
      file.add(ExclusionLine(b));
  }
  file.add("\nImage pixel values\n-------------------------------------------");
  for (float v : values)
    file.add(Fixed4(v) + ";");
  // An entry /data/a/pet.nii with the prefix px_ is written to px_pet.txt in the given folder.
  const std::string name = fs::path(entry).replace_extension(".txt").filename().string();
  file.saveToFile((fs::path(folder) / (b.sPixelValueFileName + name)).string());
}

// Whether pixel k of the images passes the masks and the value filters; the value in `v`.
bool Selected(const TBatchAttrib &b, const nImage *image, const nImage *mask, const nImage *exclusion, int k,
              float &v) {
  const StatSettings &s = b.fStatSettings;
  if (mask) {
    // Only the pixel counts of the first images were compared beforehand, so a later mask slice
    // may still be shorter; pixels beyond its end are rejected instead of read out of bounds.
    if (k >= mask->pixelCount)
      return false;
    const int m = Rounded(mask, k);
    switch (s.pixInclude) {
    case 0:
      if (!(m <= b.iMaskCutoff))
        return false;
      break;
    case 1:
      if (m != b.iMaskCutoff)
        return false;
      break;
    case 2:
      if (!(m > b.iMaskCutoff))
        return false;
      break;
    default:
      return false;
    }
  }
  // The exclusion mask removes pixels strictly above its cutoff: at cutoff 0 a rounded 1 is
  // excluded and a 0 stays. Pixels past the end of this mask are excluded as well.
  if (exclusion && (k >= exclusion->pixelCount || Rounded(exclusion, k) > b.iExclMaskCutoff))
    return false;
  // v is written before the value filters run, so the caller may use it only when the result is
  // true.
  v = float(image->pixels[k]) * image->pixelScale;
  if (s.ExclNegative && v < 0)
    return false;
  // The cutoff works on the magnitude: at 0.5, both 0.3 and -0.3 drop out, while 0.5 and -0.7 pass
  // this test.
  if (s.applyCutoff && std::fabs(v) < s.cutoff)
    return false;
  return !(s.ExclZeros && v == 0);
}

} // namespace

void TBatchUnit::findRoiBufferFiles(std::string &normBuffer, std::string &maskBuffer,
                                    const std::string &folder) {
  batchroi::findRoiBufferFiles(normBuffer, maskBuffer, folder);
}

// Visits the listed files through RunCases: opens the image and its masks, collects the passing
// pixels with Selected, has computeRoiStats reduce them and adds a table row. The table then goes
// to the clipboard and, when asked for, to a file. Mask problems are gathered in errors, and the
// callback returns true on every path, skipped files included.
void TBatchUnit::doROIMaskAnalysis() {
  plat::TStringList *entries = plugin ? plugin->getImgList() : nullptr;
  if (!entries || !host || !host->getMainFormIF())
    return;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  const StatSettings &s = b.fStatSettings;
  const std::string maskName = b.sRoiBrainMask, exclusionName = b.sVesselMask;
  // The mask names come back however the run ends.
  struct Restore {
    TBatchAttrib &b;
    std::string mask, exclusion;
    ~Restore() {
      b.sRoiBrainMask = mask;
      b.sVesselMask = exclusion;
    }
  } restore{b, maskName, exclusionName};
  // The loop below reads the mask names from b, not from the saved copies, so if resampling
  // replaces a name, the replacement is what gets opened until Restore puts the old one back.
  if ((b.bResampleMask && !maskName.empty()) || (b.bResampleExclMask && !exclusionName.empty()))
    doPreResample();

  StringEdit table;
  table.add(HeaderLine(b));
  std::string errors;
  int visited = 0;
  const bool timeResolved = s.doDynStats;
  std::vector<float> values;
  RunCases(
      [&](int index, const std::string &entry) {
        // Counts the files reached, including those skipped further down, and feeds the final
        // message.
        visited = index + 1;
        std::vector<WinDomainInterface *> opened;
        // Closes in reverse order, masks before the image, on every way out of the callback.
        // opened is declared first and so outlives closing, whose destructor still walks it.
        struct CloseAll {
          std::vector<WinDomainInterface *> &windows;
          ~CloseAll() {
            for (auto it = windows.rbegin(); it != windows.rend(); ++it)
              CloseDomainWindow(*it);
          }
        } closing{opened};
        const Opened image = Open(host, entry);
        if (!image.window)
          return true;
        opened.push_back(image.window);
        if (!image.images)
          return true;
        int S = image.images->Count(), T = 1;
        ImageList *images = image.images;
        if (timeResolved) {
          if (!image.window->isMultiDim())
            return true;
          T = image.window->getDynScanCount();
          S = image.window->getSliceCount();
          images = image.window->getAllImageArray();
          // Images are addressed as t * S + slice, both from 0: with 3 time points of 20 slices
          // the list must hold 60, and slice 5 of time point 2 is item 45.
          if (!images || images->Count() < T * S)
            return true;
        }
        const std::string folder = fs::path(entry).parent_path().string();
        const std::string D = folder + "/";
        const int pixels = FirstPixelCount(images);
        // A mask is read at the analysed image's slices and pixels: another
        // slice count or matrix size refuses it.
        const auto fits = [&](ImageList *mask) {
          return mask->Count() == S && FirstPixelCount(mask) == pixels;
        };
        ImageList *mask = nullptr, *exclusion = nullptr;
        if (!b.sRoiBrainMask.empty()) {
          const std::string path = D + batchrules::NormalizeSeparators(b.sRoiBrainMask);
          // A missing inclusion mask skips the file, because without a mask every pixel would pass
          // the inclusion test.
          if (!FileExists(path)) {
            errors += "\nROI mask file does not exist: " + path;
            return true;
          }
          const Opened m = Open(host, path);
          if (m.window)
            opened.push_back(m.window);
          if (!m.images)
            return true;
          if (!fits(m.images)) {
            errors += "\nInconsistent dimensions for image and ROI mask in directory: " + D;
            return true;
          }
          mask = m.images;
        }
        if (!b.sVesselMask.empty()) {
          const std::string path = D + batchrules::NormalizeSeparators(b.sVesselMask);
          // Unlike the inclusion mask, a missing exclusion mask is only noted: the file still gets
          // its row, computed without exclusion.
          if (!FileExists(path)) {
            errors += "\nROI exclusion mask file does not exist: " + path;
          } else {
            const Opened e = Open(host, path);
            if (e.window)
              opened.push_back(e.window);
            if (!e.images)
              return true;
            if (!fits(e.images)) {
              errors += "\nInconsistent dimensions for image and exclusion ROI mask in directory:" + D;
              return true;
            }
            exclusion = e.images;
          }
        }
        float area = 0, volume = 0;
        // Asks the image's own window, because opening the masks has made another window active.
        // Without parameters both sizes stay 0, and so do the area and volume columns.
        if (const nImage *current = image.window->getCurrentImage())
          if (const ImagePar *par = current->GetImageParameters()) {
            area = par->pixelSpacingColumn * par->pixelSpacingRow;
            volume = area * par->sliceSpacing;
          }
        std::string timeRow = s.showFileSpecs ? entry + ";" : std::string();
        for (int t = 0; t < T; ++t) {
          values.clear();
          for (int slice = 0; slice < S; ++slice) {
            const nImage *I = images->getItem(t * S + slice);
            // Masks have S slices and no time axis, so the same mask slice serves every time
            // point.
            const nImage *M = mask ? mask->getItem(slice) : nullptr;
            const nImage *E = exclusion ? exclusion->getItem(slice) : nullptr;
            float v = 0;
            for (int k = 0; k < I->pixelCount; ++k)
              if (Selected(b, I, M, E, k, v))
                values.push_back(v);
          }
          Stats stats;
          if (!values.empty())
            batchroi::computeRoiStats(values, stats, timeResolved, s);
          if (timeResolved) {
            timeRow += Num(s.doMedian ? stats.median : stats.mean) + ";";
          } else {
            table.add(DataRow(s, entry, stats, area, volume, values.empty()));
            if (b.bExportPixelValues)
              WritePixelValues(b, folder, entry, values);
          }
          // The histogram is a raw pointer held by stats, so it is freed here, after DataRow has
          // read it; dropping stats without this call would leak it.
          batchroi::freeHistogram(stats);
        }
        if (timeResolved)
          table.add(timeRow);
        return true;
      },
      errors, entries);

  // Added before the copy so that clipboard and file both carry the settings. At this point b
  // still holds the mask names used in the run, as Restore acts only on return.
  if (s.showStatsSettings) {
    table.add("  ");
    table.add("  ");
    AddSettingsBlock(table, b);
  }
  table.copyToClipboard();
  std::string message = "ROI data from " + std::to_string(visited) + " cases copied to clipboard";
  if (b.saveRoiDataToFile)
    message += OfferSave(table, "ROI_Data.txt");
  Show(errors, message);
}

// Here the list entries are folders. In each one the first name of pDCFiles is the reference and
// the rest are masks 1 to M; a folder gets a row only if all of them open and match the reference
// in slice count and first-slice pixel count.
void TBatchUnit::doDCAnalysis() {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  plat::TStringList *folders = plugin ? plugin->getImgList() : nullptr;
  if (!b.pDCFiles || !folders || !host || !host->getMainFormIF())
    return;
  std::vector<std::string> names;
  for (int i = 0; i < b.pDCFiles->Count(); ++i)
    names.push_back(b.pDCFiles->Get(i));
  const int M = int(names.size()) - 1;
  // headers has four entries, so M is limited to 1 to 4 before M - 1 indexes it.
  if (M < 1 || M > 4)
    return;
  static const char *const headers[] = {
      "Directory;#reference;#mask1;#ref AND mask1;DC ref & mask1",
      "Directory;#reference;#mask1;#mask2;#ref AND mask1;#ref AND mask2;DC ref & mask1;DC ref & mask2",
      "Directory;#reference;#mask1;#mask2;#mask3;#ref AND mask1;#ref AND mask2;#ref AND mask3;#DC ref & "
      "mask1;DC ref & mask2;DC ref & mask3",
      "Directory;#reference;#mask1;#mask2;#mask3;#mask4;#ref AND mask1;#ref AND mask2;#ref AND mask3;#ref "
      "AND "
      "mask4;#DC ref & mask1;DC ref & mask2;DC ref & mask3;DC ref & mask4"};
  StringEdit table;
  table.add(headers[M - 1]);
  std::string errors;
  // Counts only folders that gave a row, while the region run counts files reached.
  int finished = 0;
  MainFormInterface *mainForm = host->getMainFormIF();
  RunCases(
      [&](int, const std::string &folder) {
        struct CloseAll {
          MainFormInterface *mainForm;
          ~CloseAll() { mainForm->closeAll(); }
        } closing{mainForm};
        std::error_code ec;
        fs::current_path(folder, ec);
        std::vector<ImageList *> masks;
        // Item 0 is the reference. Any failure leaves the callback, so masks[j] always belongs to
        // names[j], and masks[0] exists once j is above 0.
        for (int j = 0; j <= M; ++j) {
          const Opened opened = Open(host, folder + "/" + batchrules::NormalizeSeparators(names[j]));
          if (!opened.images)
            return true;
          if (j > 0 && (opened.images->Count() != masks[0]->Count() ||
                        FirstPixelCount(opened.images) != FirstPixelCount(masks[0]))) {
            errors += "\nInconsistent mask size or slice count between ref and mask" + std::to_string(j) +
                      " in directory: " + folder;
            return true;
          }
          masks.push_back(opened.images);
        }
        long long R = 0;
        // Sized M + 1 so that index j is the mask number; element 0 stays unused.
        std::vector<long long> N(M + 1, 0), A(M + 1, 0);
        for (int slice = 0; slice < masks[0]->Count(); ++slice) {
          const nImage *ref = masks[0]->getItem(slice);
          for (int j = 1; j <= M; ++j) {
            const nImage *mask = masks[j]->getItem(slice);
            const int n = std::min(ref->pixelCount, mask->pixelCount);
            for (int k = 0; k < n; ++k) {
              const bool inMask = mask->pixels[k] > 0;
              N[j] += inMask;
              A[j] += inMask && ref->pixels[k] > 0;
            }
          }
          // The reference is counted outside the mask loop; inside it, each pixel would be counted
          // M times.
          for (int k = 0; k < ref->pixelCount; ++k)
            R += ref->pixels[k] > 0;
        }
        std::string row = folder + ";" + std::to_string(R);
        for (int j = 1; j <= M; ++j)
          row += ";" + std::to_string(N[j]);
        for (int j = 1; j <= M; ++j)
          row += ";" + std::to_string(A[j]);
        for (int j = 1; j <= M; ++j) {
          // Dice coefficient, twice the overlap over the sum of both sizes: R = 100, N = 80 and A
          // = 60 give 120 / 180 = 0.6667. Two empty masks give 0 instead of a division by zero.
          const double total = double(R + N[j]);
          row += ";" + Fixed4(float(total > 0 ? 2.0 * double(A[j]) / total : 0.0));
        }
        table.add(row);
        ++finished;
        return true;
      },
      errors, folders);

  table.copyToClipboard();
  std::string message = "DC analysis from " + std::to_string(finished) + " cases copied to clipboard";
  message += OfferSave(table, "DC_Analysis_Data.txt");
  Show(errors, message);
}
