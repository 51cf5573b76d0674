// Loading a list of files into the domain through the handler of their kind.

#include "app/domain/WinDomain.h"

#include "app/fileio/FileIOFactory.h"
#include "app/fileio/ImageFileIO.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/RunFeedback.h"

// Chooses a file handler by extension and lets that one handler load the whole list. A name
// without an extension counts as ".dcm", and an extension with no handler falls back to the ".raw"
// one. loadImages takes the first file's handler, requires the same for the rest, and refreshes
// the captions after loading.
ImageFileIO *WinDomain::genGetHandler(const std::string &fileName) {
  std::string extension = plat::ExtractFileExt(fileName);
  if (extension.empty())
    extension = ".dcm";
  const FileIOFactory *factory = FileIOFactory::getInstance();
  ImageFileIO *handler = factory->getHandler(extension);
  return handler ? handler : factory->getHandler(".raw");
}

void WinDomain::loadImages(plat::TStringList *files, int echoes, int slices, int dynamics,
                           void (*progress)(int, int, void *), void *userData) {
  if (!files || files->Count() == 0)
    throw plat::Exception("No valid image could be loaded");
  // Handlers are compared, not extensions, so "a.dcm" and a bare "b" may be mixed. The whole list
  // is checked before loading starts, so a mismatch throws with the domain unchanged.
  ImageFileIO *handler = genGetHandler(files->Get(0));
  for (int i = 1; i < files->Count(); ++i)
    if (genGetHandler(files->Get(i)) != handler)
      throw plat::Exception("Trying to load image files in different format, loading aborted!");
  // The window's cursor comes back however the load ends.
  const BusyCursorScope cursor(baseWin, BusyCursor);
  if (handler)
    handler->loadImageSeries(files, this, echoes, slices, dynamics, progress, userData);
  setStatusTextImageNo();
  setImageCaption();
}
