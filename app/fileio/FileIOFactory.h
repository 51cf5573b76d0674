#pragma once
// The process-wide registry of file handlers by extension. Extensions are
// kept with their dot and looked up without regard to letter case, so
// ".NII" and ".nii" reach one handler. The registry owns its handlers; one
// handler may stand under several extensions and is destroyed once.
// Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

class ImageFileIO;

class FileIOFactory {
public:
  // The registry, made empty on first use.
  static FileIOFactory *getInstance();
  // Destroys every handler and the registry; nothing when there is none.
  static void clearInstance();

  // True when the extension was free: the registry then owns the handler.
  // False leaves the handler with the caller, unless the registry already
  // holds it under another extension.
  bool registerHandler(ImageFileIO *handler, const std::string &extension);
  // The handler of the extension, or null.
  ImageFileIO *getHandler(const std::string &extension) const;
  void clearAllHandlers();
  // The number of distinct handlers.
  int handlerCount() const { return static_cast<int>(owned.size()); }

private:
  FileIOFactory() = default;
  std::map<std::string, ImageFileIO *> handlers;
  std::vector<std::unique_ptr<ImageFileIO>> owned;
};

// The main form's registration table: one handler object per kind of file,
// under each of its extensions. The handlers of the other file kinds join
// the table as they are built.
void setupFileHandlers();
