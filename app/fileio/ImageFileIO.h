#pragma once
// The file handlers: one object per kind of image file, registered by
// extension in FileIOFactory. A handler loads a list of files into a window
// domain's series and saves the current image or the whole series. It keeps
// the domain and series of its last call, so one load or save runs at a time
// (main thread only).

#include <string>

class ImageSeries;
class TImage;
class WinDomain;
class nImage;
namespace plat {
class TStringList;
}

// (done, total, userData) of a load.
using LoadProgress = void (*)(int done, int total, void *userData);

class ImageFileIO {
public:
  ImageFileIO() = default;
  ImageFileIO(const ImageFileIO &) = delete;
  ImageFileIO &operator=(const ImageFileIO &) = delete;

  // Loads the files into the domain; the counts are the echoes, slices and
  // dynamic scans a multi-frame file declares (1 each when unknown).
  virtual void loadImageSeries(plat::TStringList *files, WinDomain *domain, int echoes, int slices,
                               int dynamics, LoadProgress progress, void *userData) = 0;
  // Saves under a name given without extension; extension is the chosen
  // format's, with its dot. picture is what the window shows.
  virtual void saveImage(std::string fileName, TImage *picture, WinDomain *domain, std::string extension) = 0;
  virtual void saveAllImages(std::string baseName, std::string extension, TImage *picture,
                             WinDomain *domain) = 0;
  virtual ~ImageFileIO() = default;
  // Called by the loading loops for every image loaded.
  virtual void setMetadata(nImage *) {}

  // The file name of image `number` (from 1) of `count`: base + "#" + the
  // number, zero-padded to a width chosen from the count when the general
  // setting EnableZeroPad is on (a count of 0 counts as 10000).
  static std::string seriesFileName(const std::string &baseName, int number, int count);

protected:
  WinDomain *domain = nullptr;
  ImageSeries *series = nullptr;
  void bind(WinDomain *d);
};

// The handlers of files without Analyze/NIfTI geometry; saving every image
// steps through the series and saves each under its series file name.
class NonAnalyzeFileIO : public ImageFileIO {
public:
  void saveAllImages(std::string baseName, std::string extension, TImage *picture,
                     WinDomain *domain) override;
};
