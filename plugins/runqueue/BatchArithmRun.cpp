// The downsampling, axial reformat and normalise-and-mask runs of the batch
// runner. Downsampling replaces every block of consecutive slices of a
// case's series by their mean (Mapcalc's block average) in a derived
// window; the reformat leaves the reformat viewer's copy-all stack in one;
// either derived window is saved beside the case folder. Normalise and
// mask divides every NIfTI image of a case by a region value of a stored
// region buffer and/or clears the pixels outside another stored region.

#include "plugins/runqueue/TBatchUnit.h"

#include "mapcalc/ArithmAttrib.h"
#include "mapcalc/ArithmUnit.h"
#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using namespace batchrules;

namespace {

// Changes the working directory of the whole process, so every relative path used afterwards
// resolves against it. Failure comes back as false, not as an exception.
bool Enter(const std::string &folder) {
  std::error_code ec;
  fs::current_path(folder, ec);
  return !ec;
}

// The folder of a file with its trailing separator.
std::string SeriesFolder(const std::string &file) { return fs::path(file).parent_path().string() + "/"; }

// Makes `output`, taken relative to the parent of `folder`, the current
// folder; when it cannot be made the parent stays current and the message says so.
std::string EnterOutputFolder(const std::string &folder, const std::string &output) {
  // Stepping into the folder and then up makes its parent the base: for "/data/case1/" and output
  // "avg" the result is "/data/avg".
  Enter(folder);
  Enter("..");
  const std::string relative = NormalizeSeparators(output);
  std::error_code ec;
  if (!fs::is_directory(relative, ec))
    fs::create_directories(relative, ec);
  // The error code of the creation is not looked at; whether the folder can be entered decides
  // between the message and the empty string.
  if (!Enter(relative))
    return "\nCannot create " + output + ". Current dir used";
  return {};
}

// Accepts null, and a domain without a window is left alone, so callers can pass whatever they
// hold.
void Close(WinDomainInterface *domain) {
  if (BaseWinInterface *window = domain ? domain->getBaseWinIF() : nullptr)
    window->CloseWindow();
}

// Reads the first image only; an empty list or missing parameters give 0.
int FirstSeriesNumber(WinDomainInterface *domain) {
  ImageList *images = domain->getActiveImageArray();
  nImage *first = images && images->Count() > 0 ? images->getItem(0) : nullptr;
  const ImagePar *par = first ? first->GetImageParameters() : nullptr;
  return par ? par->seriesNumber : 0;
}

// The block average of the series in a new derived window; null with a
// message when the series cannot be downsampled.
WinDomainInterface *Downsample(WinDomainInterface *series, const std::string &folder, std::string &messages) {
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  const int factor = b.iImAvg;
  const int count = series->getImageCount();
  // With a factor of 4, 3 slices are refused here, while 10 slices go on and only get the warning
  // below, since 10 % 4 leaves 2.
  if (count < factor) {
    messages += "\nDownsample factor > number of slices for series:" + folder;
    return nullptr;
  }
  if (series->isMultiDim()) {
    messages += "\nCannot do slice resampling on dynamic (4D) series:" + folder;
    return nullptr;
  }
  // The test for a positive factor comes first because a remainder by zero is undefined.
  if (factor > 0 && count % factor != 0)
    messages += "\nDownsample factor not divisible with slice-count\nleading to incorrect slice thickness "
                "specification for last image in series: " +
                folder;
  if (b.arithmOpFileType == 6)
    TBatchAttrib::GetInstance()->iImageAttrValue = FirstSeriesNumber(series);
  WinDomainInterface *derived = series->newDerivedDomainIF(true, true, true, series->getComponent());
  if (!derived)
    return nullptr;
  series->setCookie("ArithmeticDomain", derived);
  ArithmUnit unit(nullptr);
  unit.doBlockAverage(series->getActiveImageArray(), series);
  if (ImageList *out = unit.GetOutputImages())
    for (int i = 0; i < out->Count(); ++i)
      derived->addImage(out->getItem(i), nullptr, nullptr, true);
  derived->setImageGeometry(series->getSeriesGeometry());
  derived->setModifiedDicomGeometry(derived);
  return derived;
}

} // namespace

// The stored option can turn this run into a reformat; doMPRReformat ignores that option and
// always reformats.
void TBatchUnit::doArithmAnalysis() { RunArithmCases(TBatchAttrib::GetInstance()->bDoMPRReformat); }

void TBatchUnit::doMPRReformat() { RunArithmCases(true); }

// Takes each case through finding files, loading, optional sorting, deriving a window, saving and
// closing. The callback returns true once a series was loaded, even if nothing could be derived
// from it, and false when there was none.
void TBatchUnit::RunArithmCases(bool reformat) {
  if (!plugin || !plugin->getDirList())
    return;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  ArithmAttrib &arithm = *ArithmAttrib::GetInstance();
  // These settings go into the shared ArithmAttrib once, ahead of all cases, and are not restored
  // afterwards. The block size is the same iImAvg that Downsample checks the slice count against.
  arithm.imArithmType = 3;
  arithm.blockSize = b.iImAvg;
  arithm.blockOffset = 0;
  const FileType ipType = FileType(b.arithmIpFileType);
  const bool dicomOut = b.arithmOpFileType == 6;
  std::string messages;
  plat::TStringList files;

  RunCases(
      [&](int, const std::string &folder) {
        // Declared outside the try so that the handler can tell a failure before a series was
        // returned (null, so false) from one in a later step (true).
        WinDomainInterface *series = nullptr;
        try {
          int perPosition = 1;
          findImageFiles(&files, folder, perPosition, b.sArithmExt, ipType, nullptr);
          if (files.Count() == 0) {
            messages += NoFilesMessage(ipType, false) + folder;
            return false;
          }
          const std::string seriesFolder = SeriesFolder(files.Get(0));
          // For DICOM, 120 files at 4 per position make 30 positions; other input counts as a
          // single position.
          const int positions = ipType == Dicom ? files.Count() / perPosition : 1;
          series = LoadCaseSeries(&files, positions, perPosition, ipType == Dicom, seriesFolder, messages);
          if (!series)
            return false;
          // Sorting applies to DICOM input only. When it fails, the series is closed and the case
          // ends without output.
          if (ipType == Dicom && b.bSortDcm &&
              !Sort4D(series, !b.bSortFromDicomTime, true, seriesFolder, messages)) {
            Close(series);
            return true;
          }
          WinDomainInterface *derived = nullptr;
          if (!reformat) {
            derived = Downsample(series, seriesFolder, messages);
          } else if (series->isMultiDim()) {
            messages += "\nCannot do MPR reformat of on dynamic (4D) series:" + seriesFolder;
          } else {
            if (dicomOut)
              b.iImageAttrValue = FirstSeriesNumber(series);
            // No result is taken from this call; the new window is picked up as the active domain.
            // If the source series is still active, or the active window is not a derived one,
            // derived stays null and nothing is saved.
            host->getMainFormIF()->runMPRReformat();
            WinDomainInterface *made = host->getActiveDomainIF();
            if (made && made != series && made->isDerivedWin())
              derived = made;
          }
          // A refused series stays open; only this folder's derived window is
          // saved here, and closing it keeps later folders from saving it again.
          if (!derived)
            return true;
          // Saving is given a prefix but no folder, so the output folder has to be current before
          // it starts.
          messages += EnterOutputFolder(seriesFolder, b.sArithmOpSubDir);
          // Both branches stored the source's series number here, so a source numbered 7 has 8 in
          // place when the images are saved. Each case starts again from its own first image, so
          // the increments do not add up.
          if (dicomOut)
            ++b.iImageAttrValue;
          derived->setFileFilterIndex(b.arithmOpFileType);
          derived->saveStdImages(true, b.sArithmPrefix);
          Close(derived);
          Close(series);
          return true;
        } catch (const std::exception &) {
          messages += "\nCorrupted or invalid image files encountered in directory: " + folder;
          return series != nullptr;
        }
      },
      messages);
  files.Clear();

  if (ipType == Nifti && dicomOut)
    messages += SecondaryCaptureNote;
  ShowRunMessages(messages);
}

// Looks at the folder itself, not its subfolders. The extension must be exactly ".nii", so
// "a.nii.gz" and "A.NII" are passed over. A folder that cannot be read gives an empty list, which
// the caller reports as no images found.
void TBatchUnit::findNormAndMaskImgFiles(plat::TStringList *list, const std::string &folder) {
  Enter(folder);
  list->Clear();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code keeps a failed query on one entry from ending the whole loop, which
    // stops on ec.
    std::error_code fileError;
    if (it->path().extension() == ".nii" && it->is_regular_file(fileError))
      list->Add(folder + "/" + it->path().filename().string());
  }
}

// Handles the images of a case one at a time. Normalising leaves its result as the active window
// and masking works on the active window, so with both options on the mask is applied to the ratio
// and only the masked result is saved.
void TBatchUnit::doNormalizeAndMask() {
  if (!plugin || !plugin->getDirList())
    return;
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  ArithmAttrib &arithm = *ArithmAttrib::GetInstance();
  std::string messages;
  plat::TStringList files;

  RunCases(
      [&](int, const std::string &folder) {
        std::string normBuffer, maskBuffer;
        findRoiBufferFiles(normBuffer, maskBuffer, folder);
        // A missing buffer file ends the case only if the step that needs it is switched on.
        if (b.bNrmDoNormalize && normBuffer.empty()) {
          messages += "\nNo normalization ROI buffer file found in directory: " + folder;
          return false;
        }
        if (b.bNrmDoRoiMask && maskBuffer.empty()) {
          messages += "\nNo ROI buffer mask file found in directory: " + folder;
          return false;
        }
        findNormAndMaskImgFiles(&files, folder);
        if (files.Count() == 0) {
          messages += "\nNo NIFTI images found in directory: " + folder;
          return false;
        }
        const std::string p = SeriesFolder(files.Get(0));
        // Joined to the case folder before the current folder changes. A name that was not found
        // becomes the bare folder path, which is harmless because its step is off.
        normBuffer = p + normBuffer;
        maskBuffer = p + maskBuffer;
        messages += EnterOutputFolder(p, b.sNrmOpSubDir);
        std::vector<std::string> images;
        for (int i = 0; i < files.Count(); ++i)
          images.push_back(files.Get(i));
        for (const std::string &f : images) {
          plat::TStringList one;
          one.Add(f);
          host->getMainFormIF()->loadImages(&one, 1, 1, 1, false, nullptr, nullptr, true);
          WinDomainInterface *d = host->getActiveDomainIF();
          if (!d)
            continue;
          const std::string output = b.sNrmOpPrefix + fs::path(f).filename().string();
          // ArithmAttrib is shared, so smoothing and noise settings left by other uses would
          // otherwise carry over into this division.
          arithm.doSmooth = false;
          arithm.NoiseLevel = 0;
          WinDomainInterface *last = d;
          if (b.bNrmDoNormalize) {
            d->openRoiBuffer(normBuffer);
            d->valueBufferWinHide();
            arithm.imArithmType = 1;
            arithm.imSource = b.bNrmAvgROI ? 4 : 2;
            d->doImageArithmetics(ParMapType(4));
            WinDomainInterface *r = host->getActiveDomainIF();
            // No ratio window: the arithmetic refused the image.
            if (!r || r == d) {
              Close(d);
              continue;
            }
            // Tracks the newest window so that the end of the loop closes it as well as the loaded
            // image.
            last = r;
            r->setFileFilterIndex(1);
            // Saved here only when no mask follows; otherwise the save after masking writes the
            // one output file under the same name.
            if (!b.bNrmDoRoiMask)
              r->saveStdImages(true, output);
          }
          if (b.bNrmDoRoiMask) {
            // This is the ratio window after normalising, or the window that loading left active
            // when only masking is on.
            WinDomainInterface *m = host->getActiveDomainIF();
            if (!m) {
              Close(d);
              continue;
            }
            last = m;
            m->setFileFilterIndex(1);
            m->openRoiBuffer(maskBuffer);
            m->valueBufferWinHide();
            m->doRoiMask(false, true, b.bNrmIsBinaryRoiMask, 0);
            m->saveStdImages(true, output);
          }
          Close(last);
          // With masking alone both pointers can name the same domain, and this test keeps it from
          // being closed twice.
          if (last != d)
            Close(d);
        }
        // The case counts as handled even if single images were skipped above.
        return true;
      },
      messages);
  ShowRunMessages(messages);
}
