#pragma once
// The Analyze 7.5 and NIfTI-1 handlers. Reading pads each slice into the
// program's square 16-bit images, converts every data type with one scale per
// series, mirrors rows and columns after the header orientation and derives
// the series geometry from the header matrix. Writing converts back to the
// chosen data type with one common scale recorded in cal_max (and aux_file
// naming the program), so that the program reads its own files back to the
// same physical values. The overlay handler (".ovlanalyze") loads a file as an
// overlay and saves the active overlay plane; the mosaic handler
// (".mosanalyze") writes each mosaic image as a volume of its tiles.
// Main thread; one load or save at a time per handler.

#include "app/fileio/ImageFileIO.h"

#include <nifti1_io.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ImageList;

class AnalyzeFileIO : public ImageFileIO {
public:
  AnalyzeFileIO();
  ~AnalyzeFileIO() override;

  void loadImageSeries(plat::TStringList *files, WinDomain *domain, int echoes, int slices, int dynamics,
                       LoadProgress progress, void *userData) override;
  void loadAnalyzeImages(plat::TStringList *files);
  void calculateLimits(plat::TStringList *files, bool &dimensionsDiffer);
  // Reads one file into images; the number of volumes it held.
  int getAnalyzeImages(const std::string &fileName, int fileIndex);
  void getNiftiReorientReq(nifti_image *image, bool *mirrorRows, bool *mirrorColumns);
  void setMatFilefromNiftiHeader(nifti_image *image, float **matrix);
  void setDefaultAffineMat(nImage *image, float **matrix);
  void getAnalyzeImageOrient();

  // Writes the series (or in overlay mode its active overlay planes) to
  // fileName, a ".nii" file when extension is ".nii", else an Analyze pair.
  // A file that cannot be written raises an error naming it.
  void saveAsAnalyze(const std::string &fileName, const std::string &extension, bool unused,
                     bool overlayMode);
  void reformatPixelsForSave(void *out, int dataType, ImageList *images, int index, bool mirrorRows,
                             bool mirrorColumns, bool overlayMode, bool mapOverlay);
  void findMinPixScale(ImageList *images);

  // ".mat" names open the ".img" of the same name.
  static std::string imageFileName(const std::string &name);
  // The volumes a file holds by its header; 0 for a file that cannot be read.
  static int volumeCount(const std::string &fileName);

  float limitMax = 0;
  float limitMin = 0;
  float pixelScale = 1.0f;
  float minPixScale = 1.0f;
  bool rescale = false;
  float rescaleFactor = 1.0f;
  int fileCount = 0;
  float voxelSize[3] = {1, 1, 1};
  // The one volume (from 1) the next read takes of each file; 0 takes all.
  int volumeToLoad = 0;

protected:
  // Writes the volume images (in the order given) to an open file.
  void writeImages(znzFile file, const std::string &name, ImageList *images, const std::vector<int> &order,
                   int dataType, int bytes, bool mirrorRows, bool mirrorColumns, bool overlayMode,
                   bool mapOverlay);

private:
  struct Cached;
  // The last file the range scan read, kept for the image read that follows.
  std::unique_ptr<Cached> cached;
  // The converted images that writeImages has not written yet.
  std::unique_ptr<uint8_t[]> writeBuffer;
  size_t writeBufferSize = 0;
};

// The display limits of the reader: MathUtils::findImgHistLimits.
void AnalyzeHistLimits(const short *img, unsigned n, short &high, short &low, float frac, bool skipZeros);

class ImageAnalyzeFileIO : public AnalyzeFileIO {
public:
  void saveImage(std::string fileName, TImage *picture, WinDomain *domain, std::string extension) override;
  void saveAllImages(std::string baseName, std::string extension, TImage *picture,
                     WinDomain *domain) override;
};

class OverlayAnalyzeFileIO : public AnalyzeFileIO {
public:
  // Loads the files into a new windowless domain that the target takes over
  // as an overlay.
  void loadImageSeries(plat::TStringList *files, WinDomain *targetDomain, int echoes, int slices,
                       int dynamics, LoadProgress progress, void *userData) override;
  void saveImage(std::string, TImage *, WinDomain *, std::string) override {}
  void saveAllImages(std::string fileName, std::string extension, TImage *picture,
                     WinDomain *domain) override;
};

class MosaicAnalyzeFileIO : public AnalyzeFileIO {
public:
  void loadImageSeries(plat::TStringList *, WinDomain *, int, int, int, LoadProgress, void *) override;
  void saveImage(std::string, TImage *, WinDomain *, std::string) override;
  void saveAllImages(std::string fileName, std::string extension, TImage *picture,
                     WinDomain *domain) override;
  void saveMosaicToAnalyze(std::string fileName);
  // The tile each output slice takes, for n slices in order code 0, 1 or 2.
  static std::vector<int> tileOrder(int n, int order);
};
