/*
 * Keeps a single registry that maps lower-cased extensions to file handlers, and fills it with the
 * program's handlers. The map holds plain pointers for lookup while a second list owns each
 * handler once, so one handler can serve several extensions. The first handler to claim an
 * extension keeps it. setupFileHandlers also installs the DICOM writer that DicomFileIO asks for
 * when it saves.
 */
#include "app/fileio/FileIOFactory.h"

#include "app/fileio/AnalyzeFileIO.h"
#include "app/fileio/DicomFileIO.h"
#include "app/fileio/ImageFileIO.h"
#include "app/fileio/PictureFileIO.h"
#include "io/DicomUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <initializer_list>

namespace {
std::unique_ptr<FileIOFactory> &Instance() {
  static std::unique_ptr<FileIOFactory> instance;
  return instance;
}
// The IO library's DICOM writer; one per save, so that the images of one
// series number share one Series Instance UID.
class IODicomWriter : public DicomObjectWriter {
public:
  void CreateDicomSeries(const std::string &fileName, nImage *image, TBitmap *rgb, int compression,
                         bool writeGeometry) override {
    utils.CreateDicomSeries(fileName, image, rgb, compression, writeGeometry);
  }
  void SaveModifiedDicom(const std::string &source, const std::string &target,
                         ImagePar *attributes) override {
    // A static call that does not touch utils, so modified copies take no part in the shared
    // series UID.
    DicomUtils::SaveModifiedDicom(source, target, attributes);
  }

private:
  DicomUtils utils;
};
} // namespace

FileIOFactory *FileIOFactory::getInstance() {
  if (!Instance())
    Instance().reset(new FileIOFactory());
  return Instance().get();
}

void FileIOFactory::clearInstance() {
  if (!Instance())
    return;
  Instance()->clearAllHandlers();
  Instance().reset();
}

bool FileIOFactory::registerHandler(ImageFileIO *handler, const std::string &extension) {
  // emplace does not replace an entry, so a second handler for ".dcm" is refused and the first
  // stays.
  if (!handler || !handlers.emplace(plat::LowerCase(extension), handler).second)
    return false;
  // Owned only from its first extension on; a second entry would delete the handler twice.
  if (std::none_of(owned.begin(), owned.end(), [&](const auto &h) { return h.get() == handler; }))
    owned.emplace_back(handler);
  return true;
}

ImageFileIO *FileIOFactory::getHandler(const std::string &extension) const {
  const auto it = handlers.find(plat::LowerCase(extension));
  return it == handlers.end() ? nullptr : it->second;
}

void FileIOFactory::clearAllHandlers() {
  handlers.clear();
  owned.clear();
}

void setupFileHandlers() {
  FileIOFactory *factory = FileIOFactory::getInstance();
  // A handler none of whose extensions is free stays ours and goes.
  auto add = [factory](std::unique_ptr<ImageFileIO> handler, std::initializer_list<const char *> extensions) {
    bool taken = false;
    // The call stands left of the || so that it runs for each extension; the other way round, the
    // loop would register nothing after the first success.
    for (const char *e : extensions)
      taken = factory->registerHandler(handler.get(), e) || taken;
    if (taken)
      handler.release();
  };
  // A writer factory installed earlier is kept.
  if (!DicomFileIO::writerFactory())
    DicomFileIO::writerFactory() = [] { return std::make_unique<IODicomWriter>(); };
  add(std::make_unique<DicomFileIO>(), {".dc", ".dcm"});
  add(std::make_unique<RAWFileIO>(), {".raw"});
  add(std::make_unique<ImageAnalyzeFileIO>(), {".hdr", ".img", ".nii"});
  add(std::make_unique<OverlayAnalyzeFileIO>(), {".ovlanalyze"});
  add(std::make_unique<MosaicAnalyzeFileIO>(), {".mosanalyze"});
  add(std::make_unique<BMPFileIO>(), {".bmp"});
  add(std::make_unique<JPGFileIO>(), {".jpg", ".jpeg"});
  add(std::make_unique<TIF_FileIO>(), {".tif", ".tiff"});
  add(std::make_unique<AVIFileIO>(), {".avi"});
}
