/*
 * Turns what a VTK window shows into a numbered image file, a DICOM image, a movie frame or an
 * entry in an image list. setOutputFile picks the output and prepares its writer, movie or list;
 * each takeSnapshot then marks the window filter as modified and sends the picture down the chosen
 * path. Those paths share one filter, whose grab renders the window when the scene has changed
 * since the last render seen. All but the image files also go through a 24-bit bitmap whose size
 * is fixed when the output is chosen. The destructor finishes what is still open: it closes the
 * movie first, then hands the collected images to the database plug-in.
 */
#include "plugins/volumetrix/ui/VtkImageIO.h"

#include "io/DicomUtils.h"
#include "io/TBitmap.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/avi/AviWriter.h"
#include "plugins/volumetrix/core/ThreeDAttrib.h"
#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"
#include "seriesdesk/SeriesDialogs.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TAVIOptionsForm.h"

#include <QInputDialog>
#include <QStringList>

#include <vtkBMPWriter.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkJPEGWriter.h>
#include <vtkLight.h>
#include <vtkLightCollection.h>
#include <vtkPNGWriter.h>
#include <vtkPostScriptWriter.h>
#include <vtkProp.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTIFFWriter.h>
#include <vtkTimeStamp.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindow.h>
#include <vtkWindowToImageFilter.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

namespace {

void ShowError(const std::string &text) { showGeneralMessage(itError, dtOK, text, ""); }

// Returns the extension with its dot, so "Scan.JPG" gives ".jpg". A dot before the last slash
// belongs to a folder: "run.1/view" gives an empty string, as does a name without a dot.
std::string LowerExtension(const std::string &name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  std::string ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

void DefaultMovieOptions(QWidget *owner, int &frameRate) {
  TAVIOptionsForm form(owner, &frameRate, nullptr, nullptr, 0);
  form.exec();
}

// A cancelled dialog must stay distinct from a choice, because initAVI gives the movie up on
// CodecCancelled. The answer is matched by its text against the second entry, so the order of the
// list carries meaning.
VtkImageIO::AviCodec DefaultCodec(QWidget *parent) {
  const QStringList choices{"Uncompressed (24-bit DIB)", "Motion JPEG"};
  bool ok = false;
  const QString chosen =
      QInputDialog::getItem(parent, "Video Compression", "Compressor:", choices, 0, false, &ok);
  if (!ok)
    return VtkImageIO::CodecCancelled;
  return chosen == choices[1] ? VtkImageIO::CodecMotionJPEG : VtkImageIO::CodecUncompressed;
}

// An image with the attributes of the domain's current image and the
// bitmap's size, as RGB with 8 of 8 bits.
std::unique_ptr<nImage> PictureOf(WinDomainInterface *domain, const TBitmap &bitmap,
                                  const std::string &description) {
  auto im = std::make_unique<nImage>(nullptr, std::string());
  if (nImage *current = domain->getCurrentImage()) {
    if (current->GetImageParameters())
      im->CopyAttributes(current->GetImageParameters(), true);
    im->windowMin = current->windowMin;
    im->windowMax = current->windowMax;
    im->pixelScale = current->pixelScale;
  }
  // Without a current image, or with one that has no parameters, the record is made here, since
  // the lines below write through it unchecked.
  if (!im->GetImageParameters())
    im->parameters = std::make_unique<ImagePar>();
  // Set after the attributes are copied, so the bitmap's size and the 8-bit RGB layout win over
  // whatever the current image brought along. The callers call Allocate afterwards.
  im->width = bitmap.Width();
  im->height = bitmap.Height();
  im->pixelCount = im->width * im->height;
  im->isColour = true;
  ImagePar *p = im->GetImageParameters();
  p->bitsAllocated = 8;
  p->bitsStored = 8;
  p->highBit = 7;
  p->photometricInterpretation = std::string("RGB");
  p->sliceColumns = im->width;
  p->sliceRows = im->height;
  p->seriesDescription = description;
  return im;
}

// The latest change to anything the window shows: the window, its
// renderers, their cameras and lights, and every prop with what it draws.
vtkMTimeType SceneTime(vtkRenderWindow *window) {
  vtkMTimeType latest = window->GetMTime();
  vtkRendererCollection *renderers = window->GetRenderers();
  // The position is kept in a local iterator, so this walk does not disturb another traversal of
  // the same collection.
  vtkCollectionSimpleIterator r;
  renderers->InitTraversal(r);
  while (vtkRenderer *renderer = renderers->GetNextRenderer(r)) {
    latest = std::max(latest, renderer->GetMTime());
    // GetActiveCamera would create a camera where there is none and so change the scene that is
    // being measured.
    if (renderer->IsActiveCameraCreated())
      latest = std::max(latest, renderer->GetActiveCamera()->GetMTime());
    vtkLightCollection *lights = renderer->GetLights();
    vtkCollectionSimpleIterator l;
    lights->InitTraversal(l);
    while (vtkLight *light = lights->GetNextLight(l))
      latest = std::max(latest, light->GetMTime());
    vtkPropCollection *props = renderer->GetViewProps();
    vtkCollectionSimpleIterator p;
    props->InitTraversal(p);
    // The redraw time also takes in what a prop depends on, such as an actor's mapper and its
    // data; the prop's own modification time would miss new data.
    while (vtkProp *prop = props->GetNextProp(p))
      latest = std::max(latest, prop->GetRedrawMTime());
  }
  return latest;
}

} // namespace

// The end of each render of the window, stamped.
class VtkImageIO::RenderWatch : public vtkCommand {
public:
  static RenderWatch *New() { return new RenderWatch; }
  void Execute(vtkObject *, unsigned long, void *) override {
    rendered.Modified();
    seen = true;
  }
  // VTK draws all its time stamps from one rising counter, so this one can be compared directly
  // with the modification times gathered by SceneTime.
  vtkTimeStamp rendered;
  // False until a render ends under observation: a render before the observer was added left no
  // stamp, so the first grab has to render.
  bool seen = false;
};

// One set for the whole program: replacing a function here affects every later movie. Either may
// be empty; initAVI then keeps the preset frame rate or writes uncompressed frames.
VtkImageIO::Dialogs &VtkImageIO::dialogs() {
  static Dialogs d{DefaultMovieOptions, DefaultCodec};
  return d;
}

// For a window that is not a render window the cast gives null: there is no watch, and the filter
// keeps its default of rendering by itself. The window is kept as a plain pointer and is used
// again in the destructor, so it must outlive this object, as must the domain and the plug-in
// instance.
VtkImageIO::VtkImageIO(vtkWindow *window, WinDomainInterface *d, ThreeDPluginInstance *instance)
    : domain(d), pluginInstance(instance), windowToImage(vtkWindowToImageFilter::New()),
      renderWindow(vtkRenderWindow::SafeDownCast(window)) {
  windowToImage->SetInput(window);
  windowToImage->SetInputBufferTypeToRGB();
  windowToImage->ReadFrontBufferOff();
  if (renderWindow) {
    // The window is rendered here when it needs to be (grab); the
    // filter's own render would come on top, with a second buffer swap.
    windowToImage->ShouldRerenderOff();
    renderWatch = RenderWatch::New();
    renderWatchTag = renderWindow->AddObserver(vtkCommand::EndEvent, renderWatch);
  }
}

VtkImageIO::~VtkImageIO() {
  closeAVI();
  flushImageList();
  if (writer)
    writer->Delete();
  windowToImage->Delete();
  // Removing the observer drops the window's reference to the watch, and Delete drops the one held
  // here since New.
  if (renderWatch) {
    renderWindow->RemoveObserver(renderWatchTag);
    renderWatch->Delete();
  }
}

// Example: the last render is stamped 100 and the camera moves at 120, so the window renders and
// the watch is stamped again. Reading the window raises its own modification time, hence the fresh
// stamp after Update; without it the next grab would render an unchanged scene.
void VtkImageIO::grab() {
  if (renderWindow && (!renderWatch->seen || SceneTime(renderWindow) > renderWatch->rendered.GetMTime()))
    renderWindow->Render();
  windowToImage->Update();
  // The filter sets the window's buffer options while it reads: that
  // changes nothing the window shows.
  if (renderWatch && renderWatch->seen)
    renderWatch->rendered.Modified();
}

std::string VtkImageIO::NumberedName(const std::string &name, int index) {
  if (index < 0)
    return name;
  const size_t slash = name.find_last_of("/\\");
  // A name without an extension gets the number at its end: "run.1/view" with 3 becomes
  // "run.1/view3".
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    dot = name.size();
  return name.substr(0, dot) + std::to_string(index) + name.substr(dot);
}

// The source rows must be packed, three bytes per pixel without padding. The target is reached row
// by row through ScanLine, because bitmap rows may be padded.
void VtkImageIO::RGBToBitmap(const unsigned char *rgb, int width, int height, TBitmap &out) {
  if (out.Width() != width || out.Height() != height || out.PixelFormat() != TBitmap::pf24bit)
    out.SetSize(width, height, TBitmap::pf24bit);
  for (int r = 0; r < height; ++r) {
    // With a height of 100, row 0 reads source row 99 and row 99 reads source row 0. The casts
    // come before the products so that they are formed in size_t.
    const unsigned char *src = rgb + size_t(height - 1 - r) * size_t(width) * 3;
    uint8_t *dst = out.ScanLine(r);
    for (int c = 0; c < width; ++c) {
      dst[3 * c] = src[3 * c + 2];
      dst[3 * c + 1] = src[3 * c + 1];
      dst[3 * c + 2] = src[3 * c];
    }
  }
}

bool VtkImageIO::setOutputFile(const std::string &name, QWidget *parent) {
  outputFile = name;
  const std::string ext = LowerExtension(name);
  // Takes over the reference that New returned and releases the writer of an earlier call. The
  // writer hangs on the shared filter, so it writes whatever grab last read.
  auto useWriter = [this](vtkImageWriter *w) {
    if (writer)
      writer->Delete();
    writer = w;
    writer->SetInputConnection(windowToImage->GetOutputPort());
    outputType = ImageFile;
    return true;
  };
  if (ext == ".bmp")
    return useWriter(vtkBMPWriter::New());
  if (ext == ".jpg" || ext == ".jpeg")
    return useWriter(vtkJPEGWriter::New());
  if (ext == ".png")
    return useWriter(vtkPNGWriter::New());
  if (ext == ".ps")
    return useWriter(vtkPostScriptWriter::New());
  if (ext == ".tif" || ext == ".tiff")
    return useWriter(vtkTIFFWriter::New());
  // The output type is set before the dialog answers, so a caller has to heed a false result and
  // take no snapshots.
  if (ext == ".dcm") {
    outputType = DicomFile;
    initBitmap();
    nImage *current = domain ? domain->getCurrentImage() : nullptr;
    const ImagePar *p = current ? current->GetImageParameters() : nullptr;
    std::string patient = p && p->patientName ? *p->patientName : std::string();
    // One above the current image's series: 4 gives 5, and without a current image the number is
    // 1.
    seriesNumber = (p ? p->seriesNumber : 0) + 1;
    imageNumber = 1;
    QWidget *owner = domain ? domain->getComponent() : parent;
    return seriesDialogs().CreateDicomSeries(owner, patient, seriesNumber, imageNumber, nullptr, compression);
  }
  if (ext == ".avi") {
    outputType = AviMovie;
    // Must precede initAVI, which opens the movie with this bitmap's width and height.
    initBitmap();
    return initAVI(parent);
  }
  // This name has no dot, so its extension is empty and it passes all the tests above. The
  // comparison is exact, including case.
  if (name == "DICOMDB") {
    outputType = Database;
    initBitmap();
    imageList = std::make_unique<ImageList>();
    return true;
  }
  showGeneralMessage(itError, dtOK, "Failed to write display image:\nunknown file type...", "");
  return false;
}

void VtkImageIO::takeSnapshot(int index) {
  // The filter does not notice changes in the window by itself; unless it is marked modified,
  // Update would return the previous picture.
  windowToImage->Modified();
  const std::string name = NumberedName(outputFile, index);
  switch (outputType) {
  case ImageFile:
    if (writer) {
      grab();
      writer->SetFileName(name.c_str());
      writer->Write();
    }
    break;
  case DicomFile:
    saveAsDICOM(name);
    break;
  case AviMovie:
    saveAsAVIFrame();
    break;
  case Database:
    addToImageList();
    break;
  default:
    break;
  }
}

// Grabs once just to learn the window's size, which then holds for all pictures of this output.
void VtkImageIO::initBitmap() {
  grab();
  int dims[3] = {0, 0, 0};
  windowToImage->GetOutput()->GetDimensions(dims);
  bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(dims[0], dims[1], TBitmap::pf24bit);
}

void VtkImageIO::updateBitmap() {
  grab();
  vtkImageData *grab = windowToImage->GetOutput();
  int dims[3] = {0, 0, 0};
  grab->GetDimensions(dims);
  if (!bitmap)
    bitmap = std::make_unique<TBitmap>();
  // The bitmap keeps the size it was made with: a window grown since is cut,
  // a smaller one leaves the rest black.
  const int w = std::min(dims[0], bitmap->Width()), h = std::min(dims[1], bitmap->Height());
  // With equal sizes every pixel is overwritten, so the clearing below is not needed.
  if (dims[0] == bitmap->Width() && dims[1] == bitmap->Height()) {
    RGBToBitmap(static_cast<const unsigned char *>(grab->GetScalarPointer()), dims[0], dims[1], *bitmap);
    return;
  }
  const auto *rgb = static_cast<const unsigned char *>(grab->GetScalarPointer());
  for (int r = 0; r < bitmap->Height(); ++r)
    std::memset(bitmap->ScanLine(r), 0, size_t(bitmap->BytesPerLine()));
  for (int r = 0; r < h; ++r) {
    // Counting from the top of the grab keeps the upper left corner. With a bitmap of 400 by 300
    // and a window grown to 500 by 400, row 0 reads source row 399, and the lowest 100 rows and
    // the rightmost 100 columns are dropped.
    const unsigned char *src = rgb + size_t(dims[1] - 1 - r) * size_t(dims[0]) * 3;
    uint8_t *dst = bitmap->ScanLine(r);
    for (int c = 0; c < w; ++c) {
      dst[3 * c] = src[3 * c + 2];
      dst[3 * c + 1] = src[3 * c + 1];
      dst[3 * c + 2] = src[3 * c];
    }
  }
}

void VtkImageIO::saveAsDICOM(const std::string &name) {
  if (!domain)
    return;
  updateBitmap();
  std::unique_ptr<nImage> im = PictureOf(domain, *bitmap, "2D projections of DTI fibertracts");
  im->Allocate();
  ImagePar *p = im->GetImageParameters();
  p->seriesNumber = seriesNumber;
  // The number advances before the write, so a picture that fails still uses one up. The pixels
  // travel in the bitmap passed below; here the image supplies the attributes.
  p->instanceNumber = imageNumber++;
  try {
    DicomUtils utils;
    utils.setDomain(domain);
    utils.CreateDicomSeries(name, im.get(), bitmap.get(), compression, false);
  } catch (const std::exception &e) {
    ShowError(std::string("Failed to write display image:\n") + e.what());
  }
}

bool VtkImageIO::encodeJpeg(std::vector<unsigned char> &out) {
  vtkJPEGWriter *jpeg = vtkJPEGWriter::New();
  jpeg->SetInputConnection(windowToImage->GetOutputPort());
  jpeg->WriteToMemoryOn();
  jpeg->SetQuality(95);
  jpeg->Write();
  // The array belongs to the writer, so its bytes are copied out before Delete. It has one
  // component per tuple, which makes the tuple count the size in bytes.
  vtkUnsignedCharArray *result = jpeg->GetResult();
  const bool ok = result && result->GetNumberOfTuples() > 0 && jpeg->GetErrorCode() == 0;
  if (ok)
    out.assign(result->GetPointer(0), result->GetPointer(0) + result->GetNumberOfTuples());
  jpeg->Delete();
  return ok;
}

bool VtkImageIO::initAVI(QWidget *parent) {
  avi = std::make_unique<plat::AviWriter>();
  // The file first: one that cannot be made asks nothing. A movie given up
  // later leaves no empty file behind.
  if (!std::ofstream(outputFile, std::ios::binary | std::ios::trunc)) {
    ShowError("Velm was not able to create avi-file.");
    closeAVI();
    return false;
  }
  // Closes the movie before removing its file, as an open file cannot be removed on every
  // platform. A null message means the user cancelled, which needs no error box. A failed removal
  // is ignored through the error code.
  const auto giveUp = [this](const char *message) {
    if (message)
      ShowError(message);
    closeAVI();
    std::error_code ec;
    std::filesystem::remove(outputFile, ec);
    return false;
  };
  int rate = ThreeDAttrib::AVIFrameRate > 0 ? ThreeDAttrib::AVIFrameRate : 5;
  if (dialogs().movieOptions)
    dialogs().movieOptions(domain ? domain->getComponent() : parent, rate);
  // Stored as soon as the options are answered, so the next movie starts from this rate even if
  // the codec dialog is cancelled.
  ThreeDAttrib::AVIFrameRate = rate;
  const AviCodec codec = dialogs().codec ? dialogs().codec(parent) : CodecUncompressed;
  if (codec == CodecCancelled)
    return giveUp(nullptr);
  // A trial picture shows whether JPEG coding works before the movie is opened; its bytes are
  // discarded.
  std::vector<unsigned char> probe;
  if (codec == CodecMotionJPEG && !encodeJpeg(probe))
    return giveUp("A suitable compressor could not be found.");
  const plat::AviWriter::Codec kind =
      codec == CodecMotionJPEG ? plat::AviWriter::MotionJPEG : plat::AviWriter::Uncompressed;
  if (!avi->Open(outputFile, bitmap->Width(), bitmap->Height(), rate, kind))
    return giveUp("Velm was not able to create avi-file.");
  return true;
}

void VtkImageIO::saveAsAVIFrame() {
  if (!avi)
    return;
  updateBitmap();
  bool ok;
  // updateBitmap has just refreshed the filter, and the JPEG is coded from the filter's output;
  // the uncompressed branch sends the bitmap.
  if (avi->GetCodec() == plat::AviWriter::MotionJPEG) {
    std::vector<unsigned char> jpeg;
    ok = encodeJpeg(jpeg) && avi->WriteJpegFrame(jpeg.data(), jpeg.size());
  } else {
    ok = avi->WriteFrame(bitmap->ScanLine(0), bitmap->BytesPerLine());
  }
  if (!ok)
    ShowError("An error occured when writing data to AVI-stream.");
}

// May be called repeatedly: after the first call the pointer is null, and further frames are
// skipped silently.
void VtkImageIO::closeAVI() {
  if (!avi)
    return;
  avi->Close();
  avi.reset();
}

void VtkImageIO::addToImageList() {
  if (!domain)
    return;
  updateBitmap();
  std::unique_ptr<nImage> im = PictureOf(domain, *bitmap, "3D snapshots of DTI Fiber-tracts");
  im->Allocate();
  for (int r = 0; r < im->height; ++r) {
    const uint8_t *row = bitmap->ScanLine(r);
    for (int c = 0; c < im->width; ++c) {
      // Pixels are numbered row by row from the top: with a width of 100, row 2 and column 5 give
      // 205. The bitmap stores blue, green, red, so offset 2 holds the red value.
      const size_t k = size_t(r) * size_t(im->width) + size_t(c);
      im->pixels[k] = row[3 * c + 2];
      im->greenPixels[k] = row[3 * c + 1];
      im->bluePixels[k] = row[3 * c];
    }
  }
  // The list holds the image from here on; flushImageList deletes it.
  imageList->Add(im.release());
}

// The plug-in finds the list through a cookie that holds a plain pointer, valid just during
// performAction. The cookie is cleared before the images are deleted, so no stale pointer stays
// with the host. Without a host or the plug-in, or once another output has been chosen, the images
// are dropped without being handed over.
void VtkImageIO::flushImageList() {
  if (!imageList)
    return;
  if (outputType == Database) {
    VLMHostInterface *host = pluginInstance ? pluginInstance->getHost() : nullptr;
    if (host) {
      host->setCookie("DicomImageList", imageList.get());
      if (VLMPluginInstanceInterface *db = host->getPlugin(std::string("Studybase")))
        db->performAction(2);
      host->setCookie("DicomImageList", nullptr);
    }
  }
  imageList->deleteItems();
  imageList.reset();
}
