// The "FS-segmentation" run of the batch runner: every case folder's label
// image becomes a binary mask of the chosen label ranges, saved as NIfTI.

#include "plugins/runqueue/BatchCoreg.h"
#include "plugins/runqueue/BatchMisc.h"
#include "plugins/runqueue/BatchMoCoResample.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"

#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// For each case the order is load, mask, enter the output folder, save, close. Texts about missing
// inputs and output folders are gathered in messages and shown once, after the last case.
void TBatchUnit::doMiscAnalysis() {
  if (!plugin || !plugin->getDirList() || !host || !host->getMainFormIF())
    return;
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  MainFormInterface *mainForm = host->getMainFormIF();
  // Settings names may be given with or without ".nii"; both lead to the same file.
  const std::string input = batchresample::NiftiName(b.sMiscIpFileName);
  const std::string output = batchresample::NiftiName(b.sMiscOpFileName);
  // Segment 1 always takes part.
  batchmisc::LabelRanges ranges;
  // The third value is a width and not an upper end: minimum 17 with width 2 covers 17 and 18, and
  // a width of 0 covers nothing.
  ranges.segments[0] = {true, b.iRange1Min, b.iRange1};
  ranges.segments[1] = {b.bUseRange2, b.iRange2Min, b.iRange2};
  ranges.segments[2] = {b.bUseRange3, b.iRange3Min, b.iRange3};
  std::string messages;
  plat::TStringList one;

  RunCases(
      [&](int, const std::string &folder) {
        const std::string path = folder + "/" + input;
        // With the error code overload a path that cannot be examined counts as a missing file
        // instead of throwing out of the run.
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
          messages += "\nNo NIFTI images found in directory: " + folder;
          return false;
        }
        one.Clear();
        one.Add(path);
        mainForm->loadImages(&one, 1, 1, 1, false, nullptr, nullptr, false);
        WinDomainInterface *d = host->getActiveDomainIF();
        if (!d)
          return false;
        {
          BusyCursorScope cursor;
          nImage *current = d->getCurrentImage();
          ImageList *images = d->getActiveImageArray();
          const size_t count = current ? size_t(current->width) * size_t(current->height) : 0;
          for (int i = 0; images && i < images->Count(); ++i) {
            nImage *image = images->getItem(i);
            if (!image || !image->pixels)
              continue;
            // The smaller of the current image's and this image's size limits the loop, so images
            // of differing size are not overrun. Without a current image count is 0 and no pixel
            // is changed.
            const size_t n = std::min(count, size_t(image->width) * size_t(image->height));
            batchmisc::MaskLabels(image->pixels.get(), n, image->pixelScale, ranges);
            // Must follow MaskLabels, which still needs the old scale to find the labels. The
            // pixels now hold 0 or 1 themselves, so scale, minimum and maximum are set to match.
            image->pixelScale = 1.0f;
            image->imageMin = 0;
            image->imageMax = 1;
          }
        }
        // Entering the case folder first makes a relative sMiscOpDir resolve inside it. If the
        // output folder cannot be entered, the mask is saved in the case folder and the returned
        // text says so.
        batchcoreg::MakeCurrent(fs::path(path).parent_path().string());
        messages += batchresample::EnterOutputFolder(b.sMiscOpDir);
        d->setFileFilterIndex(1);
        host->setCurrentDomainIF(d);
        d->saveStdImages(true, output);
        // Closing comes after saving, and d must not be used past this point.
        mainForm->closeAll();
        RunFeedback::ProcessPendingEvents(PendingEvents::All);
        return true;
      },
      messages);
  if (!messages.empty()) {
    RunFeedback::ProcessPendingEvents(PendingEvents::All);
    showGeneralMessage(itInformation, dtOK, "Velmorane", messages);
    RunFeedback::ProcessPendingEvents(PendingEvents::All);
  }
}
