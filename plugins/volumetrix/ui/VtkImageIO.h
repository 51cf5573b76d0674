#pragma once
// What a VTK render window shows, written out: one object serves one output,
// a single snapshot or the frames of an animation. Each grab of the window
// becomes an image file (BMP, JPEG, PNG, PostScript, TIFF), an RGB DICOM
// image of a new series (".dcm"), a frame of an AVI movie (".avi",
// uncompressed or Motion JPEG) or an RGB image of a list handed to the
// database plug-in when the object goes (the name "DICOMDB"). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ImageList;
class QWidget;
class TBitmap;
class ThreeDPluginInstance;
class WinDomainInterface;
class vtkImageWriter;
class vtkRenderWindow;
class vtkWindow;
class vtkWindowToImageFilter;
namespace plat {
class AviWriter;
}

class VtkImageIO {
public:
  enum OutputType { ImageFile = 0, DicomFile = 1, AviMovie = 2, Database = 3 };
  enum AviCodec { CodecCancelled = -1, CodecUncompressed = 0, CodecMotionJPEG = 1 };

  // The movie's dialogs; the program's defaults show them, tests answer them.
  struct Dialogs {
    // The movie options: `frameRate` is the preset and, on OK, the answer.
    std::function<void(QWidget *owner, int &frameRate)> movieOptions;
    // The frames' coding, or CodecCancelled.
    std::function<AviCodec(QWidget *parent)> codec;
  };
  static Dialogs &dialogs();

  VtkImageIO(vtkWindow *window, WinDomainInterface *domain, ThreeDPluginInstance *instance);
  // Closes the movie and hands the collected images to the database plug-in.
  ~VtkImageIO();
  VtkImageIO(const VtkImageIO &) = delete;
  VtkImageIO &operator=(const VtkImageIO &) = delete;

  // Chooses the output by the name's extension (in lower case) or the exact
  // name "DICOMDB" and prepares it; false (after a message) when it cannot.
  bool setOutputFile(const std::string &name, QWidget *parent = nullptr);
  // Grabs the window and writes one picture; an index of 0 or more is put
  // between the name and its extension (view.jpg, 3: view3.jpg).
  void takeSnapshot(int index);
  void closeAVI();
  void flushImageList();

  // The file name of picture `index` (-1: the name itself).
  static std::string NumberedName(const std::string &name, int index);
  // Bottom-first RGB rows of the grab to a top-first blue-green-red bitmap.
  static void RGBToBitmap(const unsigned char *rgb, int width, int height, TBitmap &bitmap);

  int getOutputType() const { return outputType; }
  int getSeriesNumber() const { return seriesNumber; }
  int getImageNumber() const { return imageNumber; }
  int getCompression() const { return compression; }
  const TBitmap *getBitmap() const { return bitmap.get(); }
  ImageList *getImageList() const { return imageList.get(); }
  vtkWindowToImageFilter *getWindowToImage() const { return windowToImage; }

private:
  class RenderWatch;

  // Updates the filter, rendering the window first when something it shows
  // changed since its last render (or no render of it was seen yet): the
  // filter itself does not render, so a grab costs one render at most and
  // reads the window once.
  void grab();
  void initBitmap();
  void updateBitmap();
  void saveAsDICOM(const std::string &name);
  void saveAsAVIFrame();
  void addToImageList();
  bool initAVI(QWidget *parent);
  // The grab as a JPEG picture of quality 95; false when it cannot be coded.
  bool encodeJpeg(std::vector<unsigned char> &out);

  WinDomainInterface *domain;
  ThreeDPluginInstance *pluginInstance;
  vtkWindowToImageFilter *windowToImage;
  vtkRenderWindow *renderWindow; // the window when it is a render window, else null
  RenderWatch *renderWatch = nullptr;
  unsigned long renderWatchTag = 0;
  vtkImageWriter *writer = nullptr;
  std::string outputFile;
  std::unique_ptr<ImageList> imageList;
  int outputType = ImageFile;
  std::unique_ptr<TBitmap> bitmap;
  std::unique_ptr<plat::AviWriter> avi;
  int seriesNumber = 0;
  int imageNumber = 1;
  int compression = 0;
};
