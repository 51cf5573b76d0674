// The 3D views' pictures: image files by extension, numbered animation
// frames, DICOM series read back with dcmdump and dcmdrle, AVI movies read
// back with ffprobe and ffmpeg, and the database list handed to Studybase.

#include "plugins/volumetrix/ui/VtkImageIO.h"

#include "io/TBitmap.h"
#include "pixstore/nImage.h"
#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"
#include "plugins/volumetrix/ui/tests/SceneTestSupport.h"
#include "seriesdesk/SeriesDialogs.h"
#include "testsupport/FakeHost.h"

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkConeSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Runs a command through the shell and returns all it writes to standard output, byte for byte, so
// that ffmpeg's raw frame, zero bytes included, comes through whole. Error output is dropped and
// the exit status is not looked at: a tool that is missing or fails shows only as empty or short
// text, which the callers' checks then meet.
std::string Shell(const std::string &command) {
  std::string out;
  if (FILE *p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
      out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before they index.
std::vector<unsigned char> FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The DICOM series dialog, answered.
class SeriesAnswers : public SeriesDialogs {
public:
  // Notes the series and first image number the code under test proposes and leaves both as they
  // are, so the files are written with the proposed numbers. The test sets ok to false for a
  // cancelled dialog and compression for the choice to hand back.
  bool CreateDicomSeries(QWidget *, const std::string &, int &series, int &first, DicomSaveInfo *,
                         int &compressionOut) override {
    proposedSeries = series;
    proposedFirst = first;
    compressionOut = compression;
    return ok;
  }
  bool ok = true;
  int compression = 0;
  // Start at -1, so that a dialog that was not asked cannot pass for one that was offered 7 and 1.
  int proposedSeries = -1, proposedFirst = -1;
};

class VtkImageIOTest : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    // A skip in the base's SetUp leaves only that function, so it has to be looked for here before
    // the scene is made and used.
    if (IsSkipped())
      return;
    previousDialogs = setSeriesDialogs(&answers);
    savedDialogs = VtkImageIO::dialogs();
    MakeScene(64, 48);
    // A red left half over a grey-blue background, so that rows, columns and
    // channels all tell.
    control->GetRenderer()->SetBackground(0.2, 0.3, 0.8);
    control->Render();
    Settle(50);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      setSeriesDialogs(previousDialogs);
      VtkImageIO::dialogs() = savedDialogs;
    }
    SceneTest::TearDown();
  }
  // The window as bottom-first RGB, as the grab gives it.
  std::vector<unsigned char> GrabRGB() {
    control->Render();
    auto grab = GrabbedWindow();
    const auto *p = static_cast<unsigned char *>(grab->GetOutput()->GetScalarPointer());
    int dims[3];
    grab->GetOutput()->GetDimensions(dims);
    // The bytes are copied out before the grab and its buffer go: 64 x 48 pixels of 3 bytes make
    // 9216, with no padding between rows.
    return {p, p + size_t(dims[0]) * size_t(dims[1]) * 3};
  }
  std::string Scratch(const std::string &name) { return root + name; }
  SeriesAnswers answers;
  SeriesDialogs *previousDialogs = nullptr;
  VtkImageIO::Dialogs savedDialogs;
};

// Extensions are taken in either case, but the database's name only in capitals. The type of a
// refused name is not checked; the -1 in the table merely fills the column.
TEST_F(VtkImageIOTest, NamesChooseTheOutputAndNumbersGoBeforeTheExtension) {
  const struct {
    const char *name;
    bool accepted;
    int type;
  } cases[] = {{"a.bmp", true, 0},     {"a.JPEG", true, 0},  {"a.jpg", true, 0},  {"a.png", true, 0},
               {"a.ps", true, 0},      {"a.tif", true, 0},   {"a.TIFF", true, 0}, {"a.gif", false, -1},
               {"dicomdb", false, -1}, {"DICOMDB", true, 3}, {"noext", false, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each name, so that one refusal's message is not counted against the next name.
    sink.texts.clear();
    VtkImageIO io(control->GetRenderWindow(), nullptr, nullptr);
    // Names without a dot are given as they stand.
    const std::string name = std::string(c.name).find('.') == std::string::npos ? c.name : Scratch(c.name);
    EXPECT_EQ(io.setOutputFile(name), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(io.getOutputType(), c.type);
      EXPECT_TRUE(sink.texts.empty());
    } else {
      // Exactly one message is wanted, and the assertion also keeps the index in the next check
      // within range.
      ASSERT_EQ(sink.texts.size(), 1u);
      EXPECT_EQ(sink.texts[0], "Failed to write display image:\nunknown file type...");
    }
  }
  EXPECT_EQ(VtkImageIO::NumberedName("/x/view.jpg", 3), "/x/view3.jpg");
  // The dot here belongs to the folder, so the number goes at the very end instead of into "/x.y".
  // A negative number, as in the next check, leaves the name as it stands.
  EXPECT_EQ(VtkImageIO::NumberedName("/x.y/view", 12), "/x.y/view12");
  EXPECT_EQ(VtkImageIO::NumberedName("/x/view.jpg", -1), "/x/view.jpg");
}

TEST_F(VtkImageIOTest, FilesAreWrittenInTheChosenFormat) {
  control->GetRenderer()->SetBackground(1, 0, 0);
  {
    // The inner scope ends the output before the file is read back.
    VtkImageIO io(control->GetRenderWindow(), nullptr, nullptr);
    ASSERT_TRUE(io.setOutputFile(Scratch("shot.JPEG")));
    io.takeSnapshot(-1);
  }
  std::vector<unsigned char> jpeg = FileBytes(Scratch("shot.JPEG"));
  ASSERT_GT(jpeg.size(), 2u);
  // FF D8 is the marker that opens a JPEG stream, so the format is proved by the content and not
  // by the name.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  {
    VtkImageIO io(control->GetRenderWindow(), nullptr, nullptr);
    ASSERT_TRUE(io.setOutputFile(Scratch("shot.bmp")));
    io.takeSnapshot(-1);
  }
  // A bitmap's pixels are blue, green, red: the red background is byte 2.
  std::vector<unsigned char> bmp = FileBytes(Scratch("shot.bmp"));
  ASSERT_GT(bmp.size(), 60u);
  // The file header holds the offset of the pixel data in bytes 10 to 13, lowest byte first: 36 00
  // 00 00 in hex gives 54. The top byte is widened before the shift, as a value of 128 or more
  // would not fit a signed int.
  const uint32_t start = bmp[10] | bmp[11] << 8 | bmp[12] << 16 | uint32_t(bmp[13]) << 24;
  EXPECT_EQ(bmp[start], 0);
  EXPECT_EQ(bmp[start + 1], 0);
  EXPECT_EQ(bmp[start + 2], 255);
  // Nothing is written for a refused name.
  VtkImageIO gif(control->GetRenderWindow(), nullptr, nullptr);
  EXPECT_FALSE(gif.setOutputFile(Scratch("shot.gif")));
  gif.takeSnapshot(-1);
  EXPECT_FALSE(std::filesystem::exists(Scratch("shot.gif")));
}

// Numbers are written without leading zeros, from movie0.png to movie35.png. The plain name and
// number 36 must not appear, which catches a frame saved unnumbered or a count that runs one too
// far.
TEST_F(VtkImageIOTest, AnAnimationToPngWritesNumberedFiles) {
  {
    VtkImageIO io(control->GetRenderWindow(), nullptr, nullptr);
    ASSERT_TRUE(io.setOutputFile(Scratch("movie.png")));
    for (int i = 0; i < 36; ++i)
      io.takeSnapshot(i);
  }
  for (int i = 0; i < 36; ++i)
    EXPECT_TRUE(std::filesystem::exists(Scratch("movie" + std::to_string(i) + ".png"))) << i;
  EXPECT_FALSE(std::filesystem::exists(Scratch("movie.png")));
  EXPECT_FALSE(std::filesystem::exists(Scratch("movie36.png")));
}

TEST_F(VtkImageIOTest, ATurningAnimationsFramesAreTheWindowsGrabsOfEachView) {
  vtkNew<vtkConeSource> cone;
  cone->SetResolution(12);
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputConnection(cone->GetOutputPort());
  vtkNew<vtkActor> actor;
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(1, 0.5, 0);
  control->GetRenderer()->AddActor(actor);
  control->GetRenderer()->ResetCamera();
  vtkCamera *camera = control->GetRenderer()->GetActiveCamera();
  // Keeps the first view, so that the second pass can start from it and go through the same turns
  // as the first.
  vtkNew<vtkCamera> start;
  start->DeepCopy(camera);
  // Both passes move the camera through this one step, after the frame is taken, so frame i shows
  // the view after i turns in each.
  auto turn = [&] {
    camera->Azimuth(25);
    camera->Elevation(10);
    control->GetRenderer()->ResetCameraClippingRange();
  };
  // The frames as the filter's own render and grab make them, view by view.
  constexpr int kFrames = 6;
  std::vector<std::vector<unsigned char>> expected;
  for (int i = 0; i < kFrames; ++i) {
    auto grab = GrabbedWindow();
    TBitmap frame;
    VtkImageIO::RGBToBitmap(static_cast<const unsigned char *>(grab->GetOutput()->GetScalarPointer()), 64, 48,
                            frame);
    // Copies the 48 rows as one block from row 0 on, any row padding included; the comparison
    // further down reads the movie's bitmap in the same layout.
    expected.emplace_back(frame.ScanLine(0), frame.ScanLine(0) + size_t(frame.BytesPerLine()) * 48);
    turn();
  }
  camera->DeepCopy(start);
  control->GetRenderer()->ResetCameraClippingRange();

  int renders = 0;
  vtkNew<vtkCallbackCommand> counter;
  counter->SetClientData(&renders);
  counter->SetCallback([](vtkObject *, unsigned long, void *data, void *) { ++*static_cast<int *>(data); });
  // The window fires EndEvent once at the end of each render, so the counter tells how often a
  // snapshot really drew the scene.
  control->GetRenderWindow()->AddObserver(vtkCommand::EndEvent, counter);
  // Leaving the rate untouched accepts the one offered; with both dialogs answered here, nothing
  // waits for a user.
  VtkImageIO::dialogs().movieOptions = [](QWidget *, int &) {};
  VtkImageIO::dialogs().codec = [](QWidget *) { return VtkImageIO::CodecUncompressed; };
  VtkImageIO io(control->GetRenderWindow(), nullptr, nullptr);
  ASSERT_TRUE(io.setOutputFile(Scratch("turning.avi")));
  for (int i = 0; i < kFrames; ++i) {
    // Set to zero before each snapshot, so that only renders made by that snapshot count.
    renders = 0;
    io.takeSnapshot(i);
    const TBitmap *b = io.getBitmap();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(std::equal(expected[size_t(i)].begin(), expected[size_t(i)].end(), b->ScanLine(0))) << i;
    // The view was rendered once for the frame (the first frame's view was
    // rendered when the movie began).
    EXPECT_EQ(renders, i == 0 ? 0 : 1) << i;
    turn();
  }
  // A still view is not rendered again.
  io.takeSnapshot(kFrames);
  // The snapshot just taken had to render, since the loop's last turn moved the camera after frame
  // 5. Counting starts after it, with a view that has already been drawn.
  renders = 0;
  io.takeSnapshot(kFrames + 1);
  EXPECT_EQ(renders, 0);
  // Any change is: here the background.
  control->GetRenderer()->SetBackground(0.5, 0.5, 0.5);
  io.takeSnapshot(kFrames + 2);
  EXPECT_EQ(renders, 1);
  // Half of 255 is 127.5, so either rounding, 127 or 128, is accepted.
  EXPECT_NEAR(io.getBitmap()->ScanLine(0)[0], 127.5, 1.0);
  // The window holds its own reference to the callback, which writes to a local variable: left in
  // place, a later render would write to it after the test has returned.
  control->GetRenderWindow()->RemoveObserver(counter);
  control->GetRenderer()->RemoveActor(actor);
}

TEST_F(VtkImageIOTest, DicomSeriesCarryThePictureAndTheSeriesNumbers) {
  SeriesDomain domain(4, 4, 2, [](int, int, int) { return 100; });
  // The domain's series is number 6, so the dialog must be offered 7, the next one, with images
  // counted from 1.
  domain.image(0)->parameters->seriesNumber = 6;
  domain.image(0)->parameters->patientName = std::string("Doe^Jane");
  control->GetRenderer()->SetBackground(1, 0, 0);

  answers.ok = false;
  {
    VtkImageIO io(control->GetRenderWindow(), &domain, nullptr);
    EXPECT_FALSE(io.setOutputFile(Scratch("cancel.dcm")));
  }
  EXPECT_FALSE(std::filesystem::exists(Scratch("cancel.dcm")));

  answers.ok = true;
  {
    VtkImageIO io(control->GetRenderWindow(), &domain, nullptr);
    ASSERT_TRUE(io.setOutputFile(Scratch("view.dcm")));
    EXPECT_EQ(answers.proposedSeries, 7);
    EXPECT_EQ(answers.proposedFirst, 1);
    io.takeSnapshot(0);
    io.takeSnapshot(1);
  }
  for (int i = 0; i < 2; ++i) {
    // Prints just the named elements: colour model, bits allocated, bits stored, high bit, rows,
    // columns, series description, series number and instance number. With 8 bits stored the high
    // bit is 7, and snapshot 0 becomes instance 1.
    const std::string dump = Shell("dcmdump +P 0028,0004 +P 0028,0100 +P 0028,0101 +P 0028,0102 +P 0028,0010 "
                                   "+P 0028,0011 +P 0008,103e +P 0020,0011 +P 0020,0013 " +
                                   Scratch("view" + std::to_string(i) + ".dcm"));
    // Puts the whole dump into a failure's message; an empty one points to a missing file or tool.
    SCOPED_TRACE(dump);
    EXPECT_NE(dump.find("[RGB]"), std::string::npos);
    EXPECT_NE(dump.find("(0028,0100) US 8"), std::string::npos);
    EXPECT_NE(dump.find("(0028,0101) US 8"), std::string::npos);
    EXPECT_NE(dump.find("(0028,0102) US 7"), std::string::npos);
    EXPECT_NE(dump.find("(0028,0010) US 48"), std::string::npos);
    EXPECT_NE(dump.find("(0028,0011) US 64"), std::string::npos);
    EXPECT_NE(dump.find("[2D projections of DTI fibertracts]"), std::string::npos);
    EXPECT_NE(dump.find("(0020,0011) IS [7]"), std::string::npos);
    EXPECT_NE(dump.find("(0020,0013) IS [" + std::to_string(i + 1) + "]"), std::string::npos);
  }
}

TEST_F(VtkImageIOTest, RleDicomDecodesToTheGrabbedPixels) {
  SeriesDomain domain(4, 4, 2, [](int, int, int) { return 100; });
  // Left half red, so that the row order and the channels are checked.
  control->GetRenderer()->SetBackground(1, 0, 0);
  control->GetRenderer()->SetViewport(0, 0, 1, 1);
  auto right = vtkSmartPointer<vtkRenderer>::New();
  right->SetBackground(0, 0.5, 1);
  // Covers columns 32 to 63 and, counted from the bottom, rows 12 to 47. The lowest 12 rows stay
  // red across the full width, so a picture turned upside down or mirrored does not match.
  right->SetViewport(0.5, 0.25, 1, 1);
  control->GetRenderWindow()->AddRenderer(right);
  answers.compression = 3;
  // Grabbed while the second renderer is in the window, so that it shows the same scene as the
  // snapshot below.
  const std::vector<unsigned char> grabbed = GrabRGB();
  {
    VtkImageIO io(control->GetRenderWindow(), &domain, nullptr);
    ASSERT_TRUE(io.setOutputFile(Scratch("rle.dcm")));
    EXPECT_EQ(io.getCompression(), 3);
    io.takeSnapshot(-1);
  }
  control->GetRenderWindow()->RemoveRenderer(right);
  // Checks the transfer syntax first: an uncompressed file would also give the right pixels below
  // and prove nothing about RLE.
  ASSERT_NE(Shell("dcmdump -M +P 0002,0010 " + Scratch("rle.dcm")).find("=RLELossless"), std::string::npos);
  Shell("dcmdrle " + Scratch("rle.dcm") + " " + Scratch("plain.dcm"));
  // dcmdump writes the raw pixel data into this folder, which has to exist beforehand. If a tool
  // fails, the folder stays empty and the size check stops the test before any pixel is indexed.
  std::filesystem::create_directories(Scratch("px"));
  Shell("dcmdump +W " + Scratch("px") + " " + Scratch("plain.dcm"));
  std::vector<unsigned char> pixels;
  for (const auto &e : std::filesystem::directory_iterator(Scratch("px")))
    pixels = FileBytes(e.path().string());
  ASSERT_EQ(pixels.size(), 64u * 48u * 3u);
  // The file is top row first, red-green-blue; the grab bottom row first.
  int mismatches = 0;
  // A row is 64 * 3 = 192 bytes. File row 0 is compared with grab row 47, and file row 47 with
  // grab row 0.
  for (int r = 0; r < 48; ++r)
    for (int c = 0; c < 64 * 3; ++c)
      mismatches += pixels[size_t(r) * 192 + size_t(c)] != grabbed[size_t(47 - r) * 192 + size_t(c)];
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(pixels[0], 255); // top left red
  EXPECT_EQ(pixels[1], 0);
}

TEST_F(VtkImageIOTest, MoviesHaveTheirFramesRateAndSize) {
  if (Shell("command -v ffprobe").empty())
    GTEST_SKIP() << "no ffprobe";
  int shownRate = 0;
  VtkImageIO::AviCodec codec = VtkImageIO::CodecUncompressed;
  // Notes the rate offered and answers 7. The first movie is offered the rate in force, the second
  // must be offered the 7 given for the first, which is what shownRate holds after the loop.
  VtkImageIO::dialogs().movieOptions = [&](QWidget *, int &rate) {
    shownRate = rate;
    rate = 7;
  };
  // Reads codec by reference, so each later assignment changes the answer without a new dialog.
  VtkImageIO::dialogs().codec = [&](QWidget *) { return codec; };
  const std::vector<unsigned char> grabbed = GrabRGB();
  for (VtkImageIO::AviCodec c : {VtkImageIO::CodecUncompressed, VtkImageIO::CodecMotionJPEG}) {
    codec = c;
    const std::string file = Scratch(c == VtkImageIO::CodecMotionJPEG ? "mjpeg.avi" : "raw.avi");
    {
      // The movie is finished when io goes out of scope; ffprobe counts its frames only after
      // that.
      VtkImageIO io(control->GetRenderWindow(), nullptr, nullptr);
      ASSERT_TRUE(io.setOutputFile(file));
      for (int i = 0; i < 10; ++i)
        io.takeSnapshot(i);
    }
    SCOPED_TRACE(file);
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 " +
                    file),
              std::string(c == VtkImageIO::CodecMotionJPEG ? "mjpeg" : "rawvideo") + ",64,48,7/1,10\n");
    // Frame 0 decoded, top row first.
    const std::string frame =
        Shell("ffmpeg -v error -i " + file + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(frame.size(), grabbed.size());
    // Mean difference per colour byte. Raw frames must match exactly; JPEG loses a little, and a
    // mean below 3 means a sum below 27648 over the 9216 bytes.
    double difference = 0;
    for (int r = 0; r < 48; ++r)
      for (int k = 0; k < 192; ++k)
        difference += std::abs(int(static_cast<unsigned char>(frame[size_t(r) * 192 + size_t(k)])) -
                               int(grabbed[size_t(47 - r) * 192 + size_t(k)]));
    difference /= double(grabbed.size());
    if (c == VtkImageIO::CodecUncompressed)
      EXPECT_EQ(difference, 0.0);
    else
      EXPECT_LT(difference, 3.0);
  }
  // The rate the dialog gave is the next preset and goes with the settings.
  EXPECT_EQ(shownRate, 7);
  EXPECT_EQ(ThreeDAttrib::AVIFrameRate, 7);
  ThreeDAttrib::SaveToFile();
  // Reset between saving and loading, so that the 7 has to come back from the file and not from
  // memory.
  ThreeDAttrib::Reset();
  ThreeDAttrib::LoadFromFile();
  EXPECT_EQ(ThreeDAttrib::AVIFrameRate, 7);

  // A movie that cannot be made is reported before anything is asked.
  sink.texts.clear();
  codec = VtkImageIO::CodecUncompressed;
  // Would become the offered rate if the options dialog were opened; still 0 afterwards, it shows
  // that the failure came first.
  shownRate = 0;
  {
    VtkImageIO io(control->GetRenderWindow(), nullptr, nullptr);
    EXPECT_FALSE(io.setOutputFile(Scratch("no/folder/x.avi")));
  }
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Velm was not able to create avi-file."});
  EXPECT_EQ(shownRate, 0);

  // A cancelled codec choice ends the output.
  codec = VtkImageIO::CodecCancelled;
  VtkImageIO io(control->GetRenderWindow(), nullptr, nullptr);
  EXPECT_FALSE(io.setOutputFile(Scratch("cancel.avi")));
  // Checked while io still exists: the file must already be gone, or never made, when
  // setOutputFile returns.
  EXPECT_FALSE(std::filesystem::exists(Scratch("cancel.avi")));
}

TEST_F(VtkImageIOTest, DatabaseImagesGoToStudybaseWhenTheOutputEnds) {
  velm_test::FakeHost host;
  velm_test::FakePlugin &db = host.Add("Studybase");
  ThreeDPluginInstance instance(&host);
  SeriesDomain domain(4, 4, 2, [](int, int, int) { return 100; });
  std::vector<int> counts;
  std::vector<std::array<int, 3>> firstPixel;
  // Runs while an output is being ended and looks at the list through the host's cookie. A missing
  // list is counted as -1, to tell it from an empty one. The pixel values are copied here because
  // the cookie is cleared by the end of the test.
  db.onPerform = [&](unsigned) {
    auto *list = static_cast<ImageList *>(host.getCookie("DicomImageList"));
    counts.push_back(list ? list->Count() : -1);
    if (list && list->Count()) {
      nImage *im = list->getItem(0);
      firstPixel.push_back({im->pixels[0], im->greenPixels[0], im->bluePixels[0]});
      EXPECT_EQ(*im->GetImageParameters()->seriesDescription, "3D snapshots of DTI Fiber-tracts");
      EXPECT_EQ(im->width, 64);
      EXPECT_EQ(im->height, 48);
    }
  };
  {
    // An output without a snapshot still calls the database, with an empty list: this is the 0 in
    // counts.
    VtkImageIO io(control->GetRenderWindow(), &domain, &instance);
    ASSERT_TRUE(io.setOutputFile("DICOMDB"));
  }
  control->GetRenderer()->SetBackground(1, 0, 0);
  {
    VtkImageIO io(control->GetRenderWindow(), &domain, &instance);
    ASSERT_TRUE(io.setOutputFile("DICOMDB"));
    io.takeSnapshot(0);
    io.takeSnapshot(1);
  }
  EXPECT_EQ(db.performed, (std::vector<unsigned>{2, 2}));
  EXPECT_EQ(counts, (std::vector<int>{0, 2}));
  // Only the second output had images, so one pixel was noted. Red in all three planes' first
  // bytes, 255, 0 and 0, shows that the channels are not swapped.
  ASSERT_EQ(firstPixel.size(), 1u);
  EXPECT_EQ(firstPixel[0], (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(host.getCookie("DicomImageList"), nullptr);
}

} // namespace
