#pragma once
// The handlers of files without patient geometry: Windows bitmaps and JPEG
// pictures (loaded one image per file, saved as what the window shows), TIFF
// (switched off) and AVI movies of the series as shown. What these need of
// the user interface - the window's picture and the movie options - comes
// through PictureSource, which the program installs; without it the
// unattended answers below apply.

#include "app/fileio/ImageFileIO.h"

#include <string>

class QWidget;
class TBitmap;

class PictureSource {
public:
  virtual ~PictureSource() = default;
  // What the window shows for the domain's current image, with the image's
  // regions drawn in, as a 24-bit picture. Unattended: the current image
  // through its display window, in grey.
  virtual bool WindowPicture(TImage *picture, WinDomain *domain, TBitmap &out);
  // The movie options (frame rate 1 to 50, first and last image); true for
  // OK. Unattended: OK with the values proposed.
  virtual bool AviOptions(QWidget *owner, int &frameRate, int &first, int &last, int imageCount);
};

PictureSource &pictureSource();
// Installs `source` (null restores the unattended one) and returns the
// previous; the caller keeps ownership.
PictureSource *setPictureSource(PictureSource *source);

// The picture loading loop shared by the picture handlers.
class SimpleFileIO : public NonAnalyzeFileIO {
public:
  void loadImageSeries(plat::TStringList *files, WinDomain *domain, int echoes, int slices, int dynamics,
                       LoadProgress progress, void *userData) override;
  virtual void loadImage(nImage *image) = 0;
};

class BMPFileIO : public SimpleFileIO {
public:
  void loadImage(nImage *image) override;
  // A name without extension gets ".bmp"; extension is not used.
  void saveImage(std::string fileName, TImage *picture, WinDomain *domain, std::string extension) override;
};

class JPGFileIO : public SimpleFileIO {
public:
  void loadImage(nImage *image) override;
  void saveImage(std::string fileName, TImage *picture, WinDomain *domain, std::string extension) override;
};

class TIF_FileIO : public SimpleFileIO {
public:
  void loadImage(nImage *image) override;
  void saveImage(std::string fileName, TImage *picture, WinDomain *domain, std::string extension) override;
  void LoadTIFFImage();
  void WriteTIFFImage(TBitmap *bitmap, const std::string &fileName);
};

class AVIFileIO : public ImageFileIO {
public:
  void loadImageSeries(plat::TStringList *, WinDomain *, int, int, int, LoadProgress, void *) override;
  void saveImage(std::string, TImage *, WinDomain *, std::string) override;
  void saveAllImages(std::string baseName, std::string extension, TImage *picture,
                     WinDomain *domain) override;
  void setMetadata(nImage *) override {}
  // The movie of the domain's images as shown, uncompressed 24-bit frames.
  void SaveAsAVI(TImage *picture, std::string fileName);
};
