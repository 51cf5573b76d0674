// The motion correction and resampling runs of the batch runner, and the
// ROI analysis' mask resampling, which reuses the resampling run.

#include "plugins/runqueue/BatchMoCoResample.h"
#include "plugins/runqueue/BatchCoreg.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"

#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/TPixelVol.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;
using batchcoreg::MakeCurrent;
using batchrules::NormalizeSeparators;

namespace batchresample {

// An ending in any letter case is replaced by the lower-case one, so "Ref", "Ref.nii" and
// "Ref.NII" all give "Ref.nii".
std::string NiftiName(const std::string &name) {
  std::string n = name;
  if (n.size() >= 4 && batchrules::EqualsNoCase(n.substr(n.size() - 4), ".nii"))
    n.erase(n.size() - 4);
  return n + ".nii";
}

// Limits to the 16-bit range and cuts towards zero: 12.9 becomes 12, -12.9 becomes -12 and 40000
// becomes 32767. NaN has to be caught first, since it fails both comparisons and converting it to
// an integer is undefined.
int16_t StoredValue(float v) {
  if (std::isnan(v))
    return 0;
  if (v >= 32767.0f)
    return 32767;
  if (v <= -32768.0f)
    return -32768;
  return int16_t(std::trunc(v));
}

// Creates the folder with its parents if needed and makes it current. A relative folder depends on
// the current directory, so callers first move to the place it is meant to start from. The result
// is empty on success and otherwise a text for the message list. The error of the creation itself
// is not looked at, because a failure shows when the folder cannot be entered.
std::string EnterOutputFolder(const std::string &folder) {
  const std::string out = NormalizeSeparators(folder);
  std::error_code ec;
  if (!fs::is_directory(out, ec))
    fs::create_directories(out, ec);
  return MakeCurrent(out) ? std::string() : "\nCannot create " + folder + ". Current dir used";
}

} // namespace batchresample

namespace {

using batchresample::EnterOutputFolder;

std::string FolderOf(const std::string &file) { return fs::path(file).parent_path().string(); }

// The first image's file name without extension, cut before its first "#".
std::string FirstImageName(WinDomainInterface *domain) {
  ImageList *images = domain->getActiveImageArray();
  if (!images || images->Count() == 0)
    return {};
  // Only the last extension is dropped before the cut at "#": "scan#003.dcm" gives "scan", and
  // "a.b.dcm" gives "a.b".
  std::string name = fs::path(images->getItem(0)->filePath).stem().string();
  const auto hash = name.find('#');
  return hash == std::string::npos ? name : name.substr(0, hash);
}

// Whether two loaded volumes lie on one grid: as many images of one matrix
// and one voxel-to-patient matrix.
bool SameGrid(WinDomainInterface *a, WinDomainInterface *b) {
  nImage *x = a->getCurrentImage(), *y = b->getCurrentImage();
  // Missing images, matrices or parameters count as a different grid, which sends the caller to
  // the resampling path instead of the plain file copy.
  float **A = a->getImageGeometry_M(), **B = b->getImageGeometry_M();
  if (!x || !y || !A || !B || a->getImageCount() != b->getImageCount() || x->width != y->width ||
      x->height != y->height)
    return false;
  const ImagePar *p = x->GetImageParameters(), *q = y->GetImageParameters();
  if (!p || !q || p->columns != q->columns || p->rows != q->rows)
    return false;
  // The matrices are indexed from 1 to 4. The tolerance grows with the entry: an entry of 0 may
  // differ by 0.0001, an entry of 100 by about 0.01, so rounding in large offsets does not count
  // as another grid.
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      if (std::fabs(A[r][c] - B[r][c]) > 1e-4f * (1.0f + std::fabs(A[r][c])))
        return false;
  return true;
}

// Accepts a null domain and a domain without a window; both do nothing.
void CloseWindowOf(WinDomainInterface *domain) {
  if (BaseWinInterface *window = domain ? domain->getBaseWinIF() : nullptr)
    window->CloseWindow();
}

} // namespace

// Runs Aligner once on the given domain. Failure can arrive in two ways, through the bMoCoFailed
// setting or as a message caught during the action, and either makes the result false. A missing
// host, domain or plugin also returns false.
bool TBatchUnit::doMotionCorrection(WinDomainInterface *domain) {
  if (!host || !domain)
    return false;
  host->setCurrentDomainIF(domain);
  VLMPluginInstanceInterface *aligner = host->getPlugin("Aligner");
  if (!aligner)
    return false;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  // Aligner notes its warnings in the settings instead of showing them; an
  // error it would show goes into the batch's external errors and fails
  // the correction.
  batchcoreg::ValueScope<bool> running(b.bRunning, true), suppress(b.bMoCoRunning, true);
  // The settings object outlives the call, so a failure left by an earlier series has to be
  // cleared before the action.
  b.bMoCoFailed = false;
  // Declared outside the block because the message handler writes to it by reference and the
  // result reads it after the handler has ended.
  bool reported = false;
  {
    const BatchMessageScope toErrors([&](const std::string &text) {
      TBatchAttrib::AppendExternalError(text);
      reported = true;
    });
    aligner->performAction(11);
  }
  return !b.bMoCoFailed && !reported;
}

// Corrects each case's series, or both echoes of a split case, and saves it under sMoCoDir.
// Problems are collected in errors instead of stopping the run, and are written to errorlog.txt in
// the base folder together with the optional table of means.
void TBatchUnit::executeMotionCorrection() {
  if (!plugin || !plugin->getDirList() || !host)
    return;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  MainFormInterface *mainForm = host->getMainFormIF();
  const FileType type = FileType(b.mocoFileType);
  const bool split = b.bSplitMEData;
  plat::TStringList errors;
  std::unique_ptr<plat::TStringList> summary;
  // The pointer doubles as the switch: while it is null, no per-series result file, table row or
  // mean table is written.
  if (b.bSaveMCResults) {
    summary = std::make_unique<plat::TStringList>();
    summary->Add("Filename;Mean Translation (mm);MeanRotation (deg)");
  }
  std::string caught;
  plat::TStringList files, echo2;

  RunCases(
      [&](int, const std::string &caseFolder) {
        // For a single non-DICOM series positions keeps its value of 1; for DICOM it is computed
        // below from the file count.
        int perPosition = 1, positions = 1;
        if (split) {
          std::string message;
          if (!findDoubleEchoImageFiles(&files, &echo2, caseFolder, perPosition, positions, b.sMoCoExt,
                                        &message)) {
            errors.Add(message);
            return false;
          }
        } else {
          findImageFiles(&files, caseFolder, perPosition, b.sMoCoExt, type, nullptr);
          if (files.Count() == 0) {
            errors.Add(NoFilesText(type, false) + caseFolder);
            return false;
          }
          if (type == Dicom) {
            // The files must divide evenly into positions: 120 files at 30 per position make 4
            // positions, while 121 leave a remainder and the case is refused.
            if (files.Count() % perPosition != 0) {
              errors.Add("\nCannot determine number of slices / dynamic scans for series: " +
                         FolderOf(files.Get(0)));
              return false;
            }
            positions = files.Count() / perPosition;
          }
        }
        const std::string F = FolderOf(files.Get(0));
        // Without split echoes the second entry is null, which ends the loop below after one pass.
        plat::TStringList *series[2] = {&files, split ? &echo2 : nullptr};
        for (int e = 0; e < 2 && series[e]; ++e) {
          if (!mainForm)
            break;
          std::string refusal;
          WinDomainInterface *domain =
              LoadCaseSeries(series[e], positions, perPosition, type == Dicom, F, refusal);
          // A series that cannot be sorted is closed and its pointer cleared, so the null test
          // below skips it. The refusal text is logged before that test; otherwise the reason for
          // a skipped series would be lost.
          if (domain && type == Dicom && b.bSortDcm &&
              !Sort4D(domain, !b.bSortFromDicomTime, true, F, refusal)) {
            CloseWindowOf(domain);
            domain = nullptr;
          }
          if (!refusal.empty())
            errors.Add(refusal);
          if (!domain)
            continue;
          // Aligner leaves the results of this correction only.
          b.pMoCoList.reset();
          // Cleared once per series and not between the two attempts, so the log receives what
          // both of them reported.
          b.sExternalErrors.clear();
          bool failed = false;
          // A failed correction is tried once more. The message is logged even when the second
          // attempt succeeds; only a second failure sets failed, which keeps the series out of the
          // result table although its images are still saved.
          if (!doMotionCorrection(domain)) {
            std::string message = "Repeating motion correction on series: " + F;
            if (!doMotionCorrection(domain)) {
              message += "\nFailed to motion correct series: " + F;
              failed = true;
            }
            errors.Add(message);
          }
          // What Aligner reported instead of showing it.
          if (!b.sExternalErrors.empty())
            errors.Add(b.sExternalErrors);
          // Returning to the series' folder is needed for each echo, because the previous pass
          // left the output folder current and a relative sMoCoDir would otherwise nest inside it.
          MakeCurrent(F);
          if (const std::string t = EnterOutputFolder(b.sMoCoDir); !t.empty())
            errors.Add(t);
          // With prefix "mc_" split echoes are named "mc_TE1" and "mc_TE2", and a single series
          // "mc_" plus its first image's name. The name is taken while the domain is still open,
          // and is used again after its window is closed.
          const std::string name =
              b.sMoCoPrefix + (split ? (e == 0 ? "TE1" : "TE2") : FirstImageName(domain));
          // Corrected series are NIfTI whatever the input.
          domain->setFileFilterIndex(1);
          host->setCurrentDomainIF(domain);
          domain->saveStdImages(true, name);
          CloseWindowOf(domain);
          // The list was reset before the correction, so a non-null pointer means that this series
          // produced results.
          if (summary && b.pMoCoList && !failed) {
            b.pMoCoList->SaveToFile("MoCoResults_" + name + ".txt");
            // The bytes of pMoCoData are read as two floats, the mean translation first and the
            // mean rotation second, in the order of the table's heading. The assertion stops the
            // build if the sizes ever differ.
            float means[2] = {0.0f, 0.0f};
            static_assert(sizeof(means) == sizeof(b.pMoCoData));
            std::memcpy(means, &b.pMoCoData, sizeof means);
            summary->Add(F + "/" + name + ";" + batchcoreg::Fixed(means[0], 4) + ";" +
                         batchcoreg::Fixed(means[1], 4));
          }
        }
        return true;
      },
      caught);
  if (!caught.empty())
    errors.Add(caught);

  // The cases leave their own output folders current, so the run goes back to the base folder
  // before it writes its logs.
  MakeCurrent(b.sBaseDir);
  // A base folder that cannot be written to ends in a message instead of an exception leaving the
  // run.
  try {
    if (errors.Count() > 0) {
      showGeneralMessage(itWarning, dtOK, "Velmorane",
                         "Some errors/warnings occurred.\n See errorlog.txt for details");
      errors.SaveToFile(b.sBaseDir + "/errorlog.txt");
    }
    if (summary)
      summary->SaveToFile(b.sBaseDir + "/meanTransRot.txt");
  } catch (const std::exception &e) {
    showGeneralMessage(itWarning, dtOK, "Velmorane",
                       std::string("Cannot write in ") + b.sBaseDir + ": " + e.what());
  }
}

// Brings each folder's target image onto the grid of its reference image. The argument also
// decides where a relative output folder starts: with a null list the plugin's folders are used
// and it starts in the parent of each case folder, while with a given list it starts in the folder
// itself.
void TBatchUnit::doResampleToRef(plat::TStringList *folders) {
  plat::TStringList *list = folders ? folders : (plugin ? plugin->getDirList() : nullptr);
  if (!list || !host || !host->getMainFormIF())
    return;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  MainFormInterface *mainForm = host->getMainFormIF();
  const std::string R = batchresample::NiftiName(b.sResampleRefFileName);
  const std::string T = batchresample::NiftiName(b.sResampleTargetFileName);
  const std::string prefix = b.sResampledPrefix, O = b.sResampledDir;
  const int interpolation = b.bResampleNN ? 0 : 2;
  std::string messages;
  // Returns whatever domain is active after the load. If the second load opens nothing new this
  // can still be the reference, which is why the target is compared with it below.
  auto loadOne = [&](const std::string &path) {
    plat::TStringList one;
    one.Add(path);
    mainForm->loadImages(&one, 1, 1, 1, false, nullptr, nullptr, false);
    return host->getActiveDomainIF();
  };

  RunCases(
      [&](int, const std::string &folder) {
        const std::string refPath = folder + "/" + R, targetPath = folder + "/" + T;
        std::error_code ec;
        // Both files are tested before the case is given up, so that one pass reports each missing
        // one.
        const bool haveRef = fs::is_regular_file(refPath, ec),
                   haveTarget = fs::is_regular_file(targetPath, ec);
        if (!haveRef)
          messages += "\nSource NIFTI images not found: " + refPath;
        if (!haveTarget)
          messages += "\nTarget NIFTI images not found: " + targetPath;
        if (!haveRef || !haveTarget)
          return false;
        WinDomainInterface *reference = loadOne(refPath);
        if (!reference)
          return true;
        WinDomainInterface *target = loadOne(targetPath);
        if (!target || target == reference) {
          mainForm->closeAll();
          return true;
        }
        // On the reference's own grid the target needs no resampling: the
        // file is taken as it is, in whatever order the reader shows it.
        if (SameGrid(reference, target)) {
          nImage *targetImage = target->getCurrentImage();
          // Taken before closeAll, since the image belongs to the domain being closed.
          const std::string outName = prefix + fs::path(targetImage->filePath).filename().string();
          // Made absolute now, because the following steps change the current folder and a
          // relative path would then point elsewhere.
          const fs::path source = fs::absolute(targetPath, ec);
          mainForm->closeAll();
          RunFeedback::ProcessPendingEvents(PendingEvents::All);
          // For reference folder /data/case1 and output folder "out", the plugin's list leads to
          // /data/out and a given list to /data/case1/out.
          MakeCurrent(FolderOf(refPath));
          if (!folders)
            MakeCurrent("..");
          messages += EnterOutputFolder(O);
          std::error_code copied;
          // An empty prefix and output folder "." can make source and destination the same file,
          // which is then left as it is. Existence is checked first because equivalent reports an
          // error for a missing file.
          const bool itself = fs::exists(outName, copied) && fs::equivalent(source, outName, copied);
          // The checks above may have left an error in the same variable, and it would be reported
          // as a failed write.
          copied.clear();
          if (!itself)
            fs::copy_file(source, outName, fs::copy_options::overwrite_existing, copied);
          if (copied)
            messages += "\nCannot write " + outName + ": " + copied.message();
          return true;
        }
        // The result derives from the reference and not from the target, because it takes over the
        // reference's images and only their pixels are replaced.
        WinDomainInterface *resampled =
            reference->newDerivedDomainIF(true, true, true, reference->getComponent());
        ImageList *images = resampled ? resampled->getActiveImageArray() : nullptr;
        nImage *current = reference->getCurrentImage();
        if (!resampled || !current) {
          mainForm->closeAll();
          return true;
        }
        std::string name = "resampled";
        resampled->copyImages(reference, false, &name, true, 0, 0);
        // The list is fetched again once copyImages has filled the new domain.
        images = resampled->getActiveImageArray();
        const int count = reference->getImageCount();
        TPixelVol volume(current->width, current->height, count);
        {
          BusyCursorScope cursor;
          reference->resampleToRefDomain(target, &volume, interpolation, nullptr);
          const float *v = volume.getPxPtr();
          // Values of image i start at i * plane: with 256 x 256 pixels a plane holds 65536 values
          // and image 2 starts at 131072. The product is formed in size_t so that large volumes do
          // not overflow an int.
          const size_t plane = size_t(current->width) * current->height;
          for (int i = 0; images && i < images->Count() && i < count; ++i) {
            nImage *image = images->getItem(i);
            // The smaller size keeps both the read within one plane of the volume and the write
            // within the image.
            const size_t n = std::min(plane, size_t(image->width) * image->height);
            for (size_t p = 0; image->pixels && p < n; ++p)
              image->pixels[p] = batchresample::StoredValue(v[size_t(i) * plane + p]);
            // StoredValue has put the resampled values themselves into the pixels, so a scale
            // copied from the reference would distort them.
            image->pixelScale = 1.0f;
          }
        }
        nImage *targetImage = target->getCurrentImage();
        const std::string outName =
            prefix + (targetImage ? fs::path(targetImage->filePath).filename().string() : T);
        // The same folder rule as in the copy branch, so a case's output lands in the same place
        // whether or not it needed resampling.
        MakeCurrent(FolderOf(refPath));
        if (!folders)
          MakeCurrent("..");
        messages += EnterOutputFolder(O);
        resampled->setFileFilterIndex(1);
        host->setCurrentDomainIF(resampled);
        resampled->saveStdImages(true, outName);
        mainForm->closeAll();
        return true;
      },
      messages, list);
  if (!messages.empty()) {
    RunFeedback::ProcessPendingEvents(PendingEvents::All);
    showGeneralMessage(itInformation, dtOK, "Velmorane", messages);
  }
}

// Resamples the masks of the ROI analysis onto the image grid by filling in the resampling
// settings and calling doResampleToRef with the images' own folders. It changes the shared
// settings, and the mask names stay changed afterwards so that they refer to the resampled files.
void TBatchUnit::doPreResample() {
  plat::TStringList *images = plugin ? plugin->getImgList() : nullptr;
  if (!images || images->Count() == 0)
    return;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  plat::TStringList folders;
  for (int i = 0; i < images->Count(); ++i)
    folders.Add(FolderOf(images->Get(i)));
  // The first image's file name serves as the reference name in every folder, so the images are
  // expected to share one name across the cases.
  b.sResampleRefFileName = fs::path(images->Get(0)).filename().string();
  // The file member is a reference to the setting, so assigning to it in the loop changes the
  // setting itself.
  struct Mask {
    bool resample;
    std::string &file;
  } masks[] = {{b.bResampleMask, b.sRoiBrainMask}, {b.bResampleExclMask, b.sVesselMask}};
  for (Mask &m : masks) {
    if (!m.resample || m.file.empty())
      continue;
    // Together with the explicit folder list, "." puts the resampled mask beside the image it was
    // fitted to.
    b.sResampledDir = ".";
    b.sResampleTargetFileName = m.file;
    b.sResampledPrefix = "resampled_";
    b.bResampleNN = true;
    doResampleToRef(&folders);
    // Done after the run, which still needs the old name as its target. "masks/brain.nii" becomes
    // "./resampled_brain.nii": the subfolder is dropped because the result was written directly
    // into the image's folder.
    m.file = "./resampled_" + fs::path(NormalizeSeparators(m.file)).filename().string();
  }
}
