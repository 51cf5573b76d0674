/*
 * Saves a window's modified images as a new series in the database, and writes the co-registration
 * of a volume into its existing DICOM files. For a new series, each source file is opened, given
 * new identifiers and pixels in memory, and handed to the shared store steps; the co-registration
 * route instead replaces the source files themselves. Both use one DICOM reader, made on first
 * use, and keep the open object's id in a member, so they must not run at the same time. They
 * return 1 for success and an error code otherwise.
 */
#include "plugins/studybase/SaveModifiedUnit.h"

#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/studybase/TDBFormServices.h"
#include "plugins/studybase/TSaveHost.h"
#include "plugins/studybase/detail/SaveSteps.h"
#include "plugins/studybase/detail/SeriesStore.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"
#include "tagkit/ReceptorAttrib.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using plat::Variant;

// The host may be null for SaveCoRegInfo, which then shows no progress dialog and cannot be
// cancelled.
SaveModifiedUnit::SaveModifiedUnit(TSaveHost *host) : fHost(host) {}

SaveModifiedUnit::~SaveModifiedUnit() = default;

int SaveModifiedUnit::SaveModifiedSeries(ImageList *list, TDBFormServices *form, int seriesNumber,
                                         int imageNumber, bool anonymize, int compression) {
  namespace d = studybase::detail;
  d::SeriesRun run(form);
  // Zero means go on. Another value ends the save before a file is opened and is returned to the
  // caller unchanged.
  if (const int begun = run.Begin(list, fHost, "Velmorane - Modified series", seriesNumber, imageNumber,
                                  compression, anonymize, fChoice, fLastError))
    return begun;
  if (!fIO)
    fIO = std::make_unique<DicomIO>();
  // Made once per call, so that all images end up in the same new series.
  fSeriesUID = DicomIO::createUID(2, 1);
  d::SeriesStore store{*fIO, run.Anonymizer(), run.Db(), fLastError, fParser};
  // The callback prepares one image. ModifyImage finds its input in `fImage` and `fFileId`, so
  // both are set before it is called.
  return run.StoreEach(*list, fChoice.seriesNumber, store, fFileId,
                       [this](nImage &image, const std::string &) {
                         fImage = &image;
                         fFileId = fIO->OpenFile(image.filePath);
                         if (fFileId < 0) {
                           fLastError = fIO->GetfLastError();
                           return 4085;
                         }
                         const int modified = ModifyImage();
                         // The number moves on even when the changes failed, so a number used for
                         // a UID is not used again. A file that could not be opened takes no
                         // number.
                         ++fChoice.imageNumber;
                         // After a success the object stays open, because the store still has to
                         // write it; after a failure it is closed here.
                         if (modified != 1)
                           fIO->CloseObject(fFileId);
                         return modified;
                       });
}

// Changes only the open object in memory. A failure may leave it partly changed, which is why the
// caller closes it then.
int SaveModifiedUnit::ModifyImage() {
  DicomIO &io = *fIO;
  const int id = fFileId;
  auto fail = [&](const char *text) {
    fLastError = text + io.GetfLastError();
    return 4011;
  };
  // If the chosen syntax cannot be set, the object is marked as explicit little endian instead.
  // Only when that fails too is the image given up.
  if (!io.SetTransferSyntax(id, studybase::detail::SyntaxOf(fChoice.compression)) &&
      !io.WriteAttribute(id, DicomTags::TransferSyntaxUID,
                         Variant(studybase::detail::kExplicitLittleEndianUid)))
    return fail("Failed to set compression.\n");
  // The result is not checked: a missing application title does not stop the save.
  io.WriteAttribute(id, DicomTags::SourceApplicationEntityTitle,
                    Variant(ReceptorAttrib::GetInstance()->AETitle));
  if (!io.WriteAttribute(id, DicomTags::ImageType, Variant("DERIVED")) ||
      !io.AddValue(id, DicomTags::ImageType, Variant("SECONDARY")))
    return fail("Failed setting Image Type.\n");
  if (!io.WriteAttribute(id, DicomTags::SeriesInstanceUID, Variant(fSeriesUID)))
    return fail("Failed setting Series Instance UID.\n");
  if (!io.WriteAttribute(id, DicomTags::SeriesNumber, Variant(fChoice.seriesNumber)))
    return fail("Failed setting Series Number.\n");
  if (!io.WriteAttribute(id, DicomTags::SeriesDescription, Variant(fChoice.description)))
    return fail("Failed setting Series Description.\n");
  // Each image needs its own new instance UID, or it would share the identity of the file it was
  // read from.
  if (!io.WriteAttribute(id, DicomTags::SOPInstanceUID, Variant(DicomIO::createUID(3, fChoice.imageNumber))))
    return fail("Failed setting SOP Instance UID.\n");
  if (!io.WriteAttribute(id, DicomTags::InstanceNumber, Variant(fChoice.imageNumber)))
    return fail("Failed setting instance(image) number.\n");
  FRAMEDATA frame;
  bool crop = true;
  // A square image can be passed on without copying, as a frame is described by a single side
  // length: 256 x 256 gives a `dim` of 256. Other shapes go through ImageFrame, which also decides
  // whether to crop.
  if (fImage->width == fImage->height) {
    // The object's own rows and columns pick the image out of the square.
    frame.pixels = fImage->pixels.get();
    frame.green = fImage->isColour ? fImage->greenPixels.get() : nullptr;
    frame.blue = fImage->isColour ? fImage->bluePixels.get() : nullptr;
    frame.dim = fImage->width;
    frame.samplesPerPixel = fImage->isColour ? 3 : 1;
  } else if (!studybase::detail::ImageFrame(io, id, *fImage, frame, crop)) {
    return fail("Failed setting pixel data.\n");
  }
  if (!io.WritePixels(id, &frame, crop))
    return fail("Failed setting pixel data.\n");
  return 1;
}

int SaveModifiedUnit::SaveCoRegInfo(WinDomainInterface *domain) {
  namespace d = studybase::detail;
  if (!domain) {
    fLastError = "Failed to access image data.";
    return 4011;
  }
  const float *matrix = domain->getCoregTrfMatrix();
  // A reference series UID of "0" stands for no reference, so it is refused just like a missing
  // matrix.
  if (!matrix || domain->getRefSeriesInsUID() == "0") {
    fLastError = "No coregistration information available for active volume.";
    return 4011;
  }
  // The full image list is preferred. If it is empty, the window is set to its first entry and the
  // active list is used instead.
  ImageList *list = domain->getAllImageArray();
  if (!list || list->Count() == 0) {
    domain->scrollComboChange(0u);
    list = domain->getActiveImageArray();
  }
  if (!list) {
    fLastError = "Failed to access image data.";
    return 4011;
  }
  const bool multiFrame = domain->getIsMultiFrame();
  const int count = list->Count();
  // The frames of a multi-frame window are handled as one file, so its bar has 3 steps: it starts
  // at 1, moves on after opening and again after the file is replaced.
  if (multiFrame)
    domain->setProgressBar(3, 1);
  else
    domain->setProgressBar(unsigned(count), 0, 1);
  domain->setProgressBarVisible(true);
  domain->setStatusText("Saving Co-Registration info");
  if (fHost)
    fHost->ProgressOpen("Velmorane - DICOM Database", "Saving Co-Registration info...",
                        multiFrame ? 3 : count, multiFrame ? 1 : 0);
  auto step = [&] {
    if (fHost)
      fHost->ProgressStep();
  };
  auto cancelled = [&] { return fHost && fHost->ProgressCancelled(); };
  if (!fIO)
    fIO = std::make_unique<DicomIO>();
  DicomIO &io = *fIO;
  const std::string ref = domain->getRefSeriesInsUID();
  // The slice count is written as SS, a signed 16-bit value, hence the short.
  const short slices = short(domain->getSliceCount());
  bool failed = false;
  for (int i = 0; i < count && !failed; ++i) {
    nImage *image = list->getItem(i);
    if (!image)
      continue;
    // Neighbouring images from the same file are handled once. Only the previous entry is
    // compared, so the list has to keep images of one file together for this to work.
    if (i > 0 && list->getItem(i - 1) && list->getItem(i - 1)->filePath == image->filePath) {
      step();
      continue;
    }
    const std::string original = image->filePath;
    fFileId = io.OpenFile(original);
    if (fFileId < 0) {
      fLastError = io.GetfLastError();
      failed = true;
      break;
    }
    if (multiFrame) {
      domain->stepProgress();
      step();
      // Nothing has been written yet at this point, so cancelling leaves the multi-frame file as
      // it was.
      if (cancelled()) {
        failed = true;
        break;
      }
    }
    // Only records the failure; each caller must still leave the loop itself.
    auto fail = [&] {
      fLastError = "Failed to save Co-Registration values.\n" + io.GetfLastError();
      failed = true;
    };
    // The first element creates the attribute and the other 15 are appended, so the matrix becomes
    // one attribute with 16 values in their order in memory.
    if (!io.WritePrivateAttribute(fFileId, d::kCoRegCreator, d::kPrivateGroup, 0x01, Variant(matrix[0]),
                                  plat::FL)) {
      fail();
      break;
    }
    for (int k = 1; k < 16 && !failed; ++k)
      if (!io.AddPrivateValue(fFileId, d::kCoRegCreator, d::kPrivateGroup, 0x01, Variant(matrix[k]),
                              plat::FL)) {
        fail();
        // Removes the incomplete matrix from the open object, which is then closed without being
        // written.
        io.DeletePrivateAttribute(fFileId, d::kCoRegCreator, d::kPrivateGroup, 0x01);
      }
    if (failed)
      break;
    if (!io.WritePrivateAttribute(fFileId, d::kCoRegCreator, d::kPrivateGroup, 0x02, Variant(ref),
                                  plat::UI) ||
        !io.WritePrivateAttribute(fFileId, d::kCoRegCreator, d::kPrivateGroup, 0x04, Variant(slices),
                                  plat::SS)) {
      fail();
      break;
    }
    // Written beside the original and renamed over it, so that a failed
    // write never leaves the original half rewritten.
    std::string temp = original + ".coreg-XXXXXX";
    // The template lies beside the original, so the rename stays within one file system and can
    // replace the file in a single step.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
      fLastError = "Failed to save Co-Registration values.\n" + std::string(std::strerror(errno));
      failed = true;
      break;
    }
    struct stat st;
    // mkstemp creates a file that only its owner can access, so the original's permission bits are
    // copied to it. Without this the replaced file could become unreadable for other users.
    if (::stat(original.c_str(), &st) == 0)
      ::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
    if (!io.WriteFile(fFileId, temp)) {
      fail();
      ::unlink(temp.c_str());
      break;
    }
    if (std::rename(temp.c_str(), original.c_str()) != 0) {
      // The error text is taken before unlink, which may change errno.
      fLastError = "Failed to save Co-Registration values.\n" + std::string(std::strerror(errno));
      ::unlink(temp.c_str());
      failed = true;
      break;
    }
    io.CloseObject(fFileId);
    // Marks that nothing is open, so the cleanup after the loop does not close the same object
    // twice.
    fFileId = -1;
    domain->stepProgress();
    step();
    if (multiFrame)
      break;
    // Cancelling takes effect between files: those already replaced keep their new values, and the
    // call still returns 4011.
    if (cancelled())
      failed = true;
  }
  // Reached with an open object when the loop was left early after a successful OpenFile.
  if (fFileId >= 0)
    io.CloseObject(fFileId);
  fFileId = -1;
  domain->setProgressBarVisible(false);
  domain->setStatusText("");
  if (fHost)
    fHost->ProgressClose();
  return failed ? 4011 : 1;
}
