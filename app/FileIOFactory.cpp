/*
 * Finds the handler for a file extension through one shared factory that is built on first use.
 * The map holds plain pointers and a second list owns the handlers, so one handler can serve
 * several extensions. Extensions are lowercased on both registering and lookup, so .DCM finds the
 * handler of .dcm.
 */
#include "app/FileIOFactory.h"

#include "app/DicomFileIO.h"
#include "app/ImageFileIO.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <initializer_list>

namespace {
std::unique_ptr<FileIOFactory> &Instance() {
  static std::unique_ptr<FileIOFactory> instance;
  return instance;
}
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
  if (!handler || !handlers.emplace(plat::LowerCase(extension), handler).second)
    return false;
  // DicomFileIO arrives twice, for .dc and .dcm; owning it twice would delete it twice.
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
    for (const char *e : extensions)
      taken = factory->registerHandler(handler.get(), e) || taken;
    // The factory took ownership at the first successful registration, so the local pointer must
    // let go.
    if (taken)
      handler.release();
  };
  add(std::make_unique<DicomFileIO>(), {".dc", ".dcm"});
  add(std::make_unique<RAWFileIO>(), {".raw"});
}
