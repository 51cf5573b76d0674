#pragma once
// The DICOM handler (".dc", ".dcm") and the raw handler (".raw" and every
// extension without a handler of its own). Loading reads each file as DICOM
// and a file that is not DICOM as raw pixels after the raw-format settings
// (a damaged DICOM file is refused, not read as raw);
// one multi-frame file fills the whole series. The domain's progress bar,
// captions and picture follow the files, and ESC stops the load with the
// images read so far. Saving writes the current image or the series as DICOM
// files: a plain copy of an unchanged file, a copy with edited attributes, a
// new object, or a capture of the picture on screen.

#include "app/fileio/ImageFileIO.h"
#include "platform/rtl/Exception.h"

#include <functional>
#include <memory>
#include <string>

class ImagePar;
class TBitmap;

// A file the load refused as a damaged DICOM file (one the toolkit cannot
// open, never read as raw pixels), with the toolkit's reason.
class EDamagedFile : public plat::Exception {
public:
  using plat::Exception::Exception;
};

// What the save writes new and modified objects with: the IO library's DICOM
// writer. The factory is replaceable, so that tests see what is written.
class DicomObjectWriter {
public:
  virtual ~DicomObjectWriter() = default;
  // One new object for the image at fileName, numbered with its instance and
  // series numbers; rgb, when given, is a 24-bit picture written as a colour
  // secondary capture. compression: 0 none, 1 JPEG lossless, 2 JPEG lossy, 3 RLE.
  virtual void CreateDicomSeries(const std::string &fileName, nImage *image, TBitmap *rgb, int compression,
                                 bool writeGeometry) = 0;
  // A copy of source at target with the image's identity and descriptions.
  virtual void SaveModifiedDicom(const std::string &source, const std::string &target,
                                 ImagePar *attributes) = 0;
};

class DicomFileIO : public NonAnalyzeFileIO {
public:
  void loadImageSeries(plat::TStringList *files, WinDomain *domain, int echoes, int slices, int dynamics,
                       LoadProgress progress, void *userData) override;
  void saveImage(std::string fileName, TImage *picture, WinDomain *domain, std::string extension) override;
  void saveAllImages(std::string baseName, std::string extension, TImage *picture,
                     WinDomain *domain) override;
  void setMetadata(nImage *) override {}
  virtual void loadImage(nImage *) {}
  virtual bool isFiletypeRaw() { return false; }

  // Reads the domain's current image file as a multi-frame raw file.
  void loadMultiFrameRaw();
  // Writes the current image (currentOnly) as fileName without extension +
  // ".dcm", or every image as its series file name + ".dcm".
  void saveAsDicom(std::string fileName, bool currentOnly);

  // Makes the writer each save uses.
  static std::function<std::unique_ptr<DicomObjectWriter>()> &writerFactory();

  // Set at the start of a load; cleared by ESC or a file that failed; true
  // after the load only for a CT or MR series, which is then sorted.
  bool sortOnLoad = false;
};

class RAWFileIO : public DicomFileIO {
public:
  // The current image's pixels, pixel count x 2 bytes little-endian, to
  // fileName + extension; a failure is shown, not raised.
  void saveImage(std::string fileName, TImage *picture, WinDomain *domain, std::string extension) override;
  void saveAllImages(std::string baseName, std::string extension, TImage *picture,
                     WinDomain *domain) override;
  bool isFiletypeRaw() override { return true; }
};
