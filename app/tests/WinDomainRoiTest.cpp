/*
 * Exercises region handling at several levels: the bytes and text lines of region files, the
 * segment threshold rules, the planned region picture, and a WinDomain that loads, saves, buffers
 * and masks regions. The fixture tests build a series, usually place region records in it, run a
 * domain command and then check the domain, the window's editor, the messages shown or the bytes
 * on disk. Region records sit in two lists that have to agree: the image's list owns them and the
 * domain's list points at them. Window and domain are linked as well, so the editor is released
 * before the domain goes.
 */
#include "app/SegmentRules.h"
#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "app/fileio/RoiFiles.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/RoiWindow.h"
#include "app/view/RoiPicture.h"
#include "io/AnalyzeUtils.h"
#include "parameters/RoiAttrib.h"
#include "regionkit/RoiGeometry.h"
#include "regionkit/RoiRegion.h"
#include "regionkit/TPolyRoi.h"
#include "testsupport/ChildProcess.h"
#include "utilities/Clipboard.h"
#include "utilities/geometry/TPointList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace {

// Fixed names under one directory, so a later run overwrites the files of an earlier one. The
// directory is made on demand; create_directories accepts one that exists and throws if it cannot
// make it.
std::string TempPath(const std::string &name) {
  const char *root = std::getenv("VELM_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(root ? root : "/tmp") / "app_roi_tests";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons rely on. A
// file that cannot be opened gives an empty string, so callers first assert that the result is not
// empty.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets a fresh window and a domain that stays null until Build is called. Members are
// destroyed in reverse order, so window would outlive domain; TearDown therefore takes the editor
// down by hand first.
class RoiDomain : public ::testing::Test {
protected:
  RoiWindow window;
  std::unique_ptr<WinDomain> domain;

  // Makes a new domain and links the window to it before the images arrive. It may be called again
  // within a test: the old domain is replaced and the window's two pointers are moved to the new
  // one. A test that has an editor open must reset it before that.
  void Build(int images, int size = 256, bool withWindow = true) {
    domain = withWindow ? std::make_unique<WinDomain>(&window) : std::make_unique<WinDomain>();
    window.owner = domain.get();
    window.domain = domain.get();
    // Image i is filled with the constant i + 1, so a pixel value tells which image it came from,
    // and a masked pixel stands out from an untouched one.
    FillSeries(*domain, images, [size](int i) {
      return NewImage(size, size, [i](nImage &im, ImagePar &) {
        for (int k = 0; k < im.pixelCount; ++k)
          im.pixels[k] = static_cast<int16_t>(i + 1);
      });
    });
    // With the default 256-pixel images, one window pixel is one image pixel; a 4-pixel image has
    // 64 window pixels to each image pixel.
    domain->displayedImageSize = 256;
  }
  void TearDown() override {
    window.editor.reset();
    domain.reset();
    // RoiAttrib is shared by the whole process, so a shape chosen in one test would carry over
    // into the next without this.
    RoiAttrib::GetInstance()->roiType = Ellipse;
  }
  // Adds a buffered record to image i.
  RoiBufferItem &Buffer(int i, int shape, const std::string &label, TRect rect,
                        std::vector<plat::TPoint> pts) {
    // The lists are created on the first record only, as a null list is how image and domain say
    // that they have no regions. Records go straight into the lists, past the domain's commands,
    // so no aspect is signalled.
    nImage *image = domain->getActiveImageArray()->getItem(i);
    if (!image->roiBuffers)
      image->roiBuffers = std::make_unique<RoiBufferList>();
    if (!domain->roiBuffer)
      domain->roiBuffer = std::make_unique<RoiBufferPtrList>();
    auto item = std::make_unique<RoiBufferItem>();
    item->roiType = shape;
    item->label = label;
    item->bounds = rect;
    // A shape given by its bounds passes no points, and its record keeps a null points array.
    if (!pts.empty()) {
      item->pointCount = static_cast<int>(pts.size());
      item->points = std::make_unique<plat::TPoint[]>(pts.size());
      std::copy(pts.begin(), pts.end(), item->points.get());
    }
    // The raw pointer has to be taken before the move empties item. It stays good afterwards, as
    // the record itself does not move; for the same reason the returned reference survives further
    // calls, until the record is deleted. The domain's list is in order of the calls, whatever the
    // image.
    domain->roiBuffer->push_back(item.get());
    image->roiBuffers->push_back(std::move(item));
    return *image->roiBuffers->back();
  }
};

} // namespace

TEST(RoiFiles, FieldSizes) {
  using roifiles::ZoomBlock;
  const std::vector<plat::TPoint> three = {{1, 2}, {3, 4}, {5, 6}};
  // 10 bytes of size keyword, 4 of point count and 3 * 8 of points make 38. Switching the zoom on
  // adds 26 bytes, giving 64.
  EXPECT_EQ(roifiles::SegBytes(Size256, {}, three).size(), 38u);
  EXPECT_EQ(roifiles::SegBytes(Size256, ZoomBlock{true, 1, 2, 3, 4}, three).size(), 64u);
  const std::string buf = roifiles::BufferBytes(Size512, {}, {nullptr, nullptr});
  // 4 bytes of version, 10 of size keyword padded with zeros, 4 of slice count, then a 4-byte
  // region count for each of the two slices: 4 + 10 + 4 + 8 = 26. A null list is written as a
  // slice with no regions.
  ASSERT_EQ(buf.size(), 26u);
  EXPECT_EQ(buf.substr(4, 10), std::string("MEDIUM\0\0\0\0", 10));
  EXPECT_EQ(buf.substr(14, 4), std::string("\2\0\0\0", 4));
  EXPECT_EQ(buf.substr(18), std::string(8, '\0'));

  // A region made from segment pixels has no keyword: it is left out.
  RoiBufferList list;
  list.push_back(std::make_unique<RoiBufferItem>());
  list.back()->roiType = 5;
  // 4 + 10 + 4 + 4 = 22: the slice is there with a count of zero, so the count must leave out the
  // skipped region too, or a reader would look for it.
  EXPECT_EQ(roifiles::BufferBytes(Size256, {}, {&list}).size(), 22u);
}

TEST(RoiFiles, ReadersRefuseShortAndOversizedFiles) {
  RoiBufferList list;
  list.push_back(std::make_unique<RoiBufferItem>());
  list.back()->roiType = Polygon;
  list.back()->pointCount = 2;
  list.back()->points.reset(new plat::TPoint[2]{{1, 2}, {3, 4}});
  const std::string full = roifiles::BufferBytes(Size256, {}, {&list});
  roifiles::BufferFile parsed;
  std::string error;
  ASSERT_TRUE(roifiles::ParseBuffer(full, parsed, error));
  ASSERT_EQ(parsed.slices.size(), 1u);
  EXPECT_EQ(parsed.slices[0][0].points.size(), 2u);
  // Every proper prefix except the empty one is tried, so a cut inside any field, and not just
  // between fields, has to be noticed.
  for (size_t cut = 1; cut < full.size(); ++cut)
    EXPECT_FALSE(roifiles::ParseBuffer(full.substr(0, cut), parsed, error)) << cut;
  // A point count far beyond the file's size.
  std::string huge = full;
  // The last 16 bytes are the two points and the 4 before them their count, low byte first.
  // Changing that low byte turns 2 into 127 points, which would need 1016 bytes where 16 are left.
  huge[full.size() - 20] = '\x7f';
  EXPECT_FALSE(roifiles::ParseBuffer(huge, parsed, error));

  roifiles::SegFile seg;
  // A file that starts with its point count: zoom left alone.
  std::string bare = roifiles::SegBytes(Size256, {}, {{7, 8}}).substr(10);
  ASSERT_TRUE(roifiles::ParseSeg(bare, seg, error));
  EXPECT_FALSE(seg.size);
  ASSERT_EQ(seg.points.size(), 1u);
  EXPECT_EQ(seg.points[0], plat::TPoint(7, 8));
}

TEST(RoiFiles, RegionTextLines) {
  roifiles::RoiText text;
  // Blanks around the numbers and an empty line between points are passed over. Without a size
  // line, text.size stays unset, so a caller can tell that the picture size is to be left alone.
  ASSERT_EQ(roifiles::ParseRoiText({"polygon", " 12 ; 34 ", "", "1;2"}, text), roifiles::RoiTextResult::Ok);
  EXPECT_FALSE(text.size);
  EXPECT_EQ(text.points, (std::vector<plat::TPoint>{{12, 34}, {1, 2}}));
  // The size line is accepted here and the failure comes from the shape word; in the next call the
  // word is good and the point is not a number. The two get different results.
  EXPECT_EQ(roifiles::ParseRoiText({"SMALL", "blob"}, text), roifiles::RoiTextResult::BadKeyword);
  EXPECT_EQ(roifiles::ParseRoiText({"scatter", "1;x"}, text), roifiles::RoiTextResult::BadPoint);
  EXPECT_EQ(roifiles::RoiTextLines(Size256, {}, Rectangle, {{20, 10}, {5, 6}}),
            (std::vector<std::string>{"SMALL", "rectangle", "20;10", "5;6"}));
}

TEST_F(RoiDomain, RegionTextFromTheClipboardSetsSizeZoomAndRegion) {
  Build(2);
  // Starts from another size than the text's SMALL, so the check below shows that loading really
  // changed it.
  domain->imageSize = Size512;
  clipboard().setText("SMALL\r\nZoomRct\r\n10\r\n20\r\n100\r\n100\r\nellipse\r\n5;6\r\n30;40\r\n");
  domain->loadRoiPos(false);
  EXPECT_EQ(domain->imageSize, Size256);
  ASSERT_TRUE(domain->zoomRect);
  EXPECT_EQ(domain->zoomRect->left, 10);
  EXPECT_EQ(domain->zoomRect->top, 20);
  // The text holds left, top, width and height, while the domain keeps edges: 10 + 100 = 110 and
  // 20 + 100 = 120.
  EXPECT_EQ(domain->zoomRect->right, 110);
  EXPECT_EQ(domain->zoomRect->bottom, 120);
  ASSERT_NE(window.editor, nullptr);
  EXPECT_EQ(domain->activeRoiType, Ellipse);
  // For an ellipse the first pair, 5;6, is the size and the second, 30;40, the position, so the
  // shape's corner comes from the second pair.
  TRoiShape *shape = window.editor->GetShape();
  ASSERT_NE(shape, nullptr);
  // (30, 40) snapped to its pixel in the zoomed view: 100 image pixels over 256.
  EXPECT_EQ(shape->Left, 31);
  EXPECT_EQ(shape->Top, 41);
  ASSERT_TRUE(domain->currentImage->currentRoi);
  EXPECT_EQ(domain->currentImage->currentRoi->roiType, Ellipse);
}

TEST_F(RoiDomain, BufferFileWrittenAndReadBack) {
  // Image 1 gets no region on purpose: an empty slice between two filled ones would show up a
  // reader that shifts regions to the wrong image.
  Build(3);
  window.path = TempPath("regions.buf");
  Buffer(0, Ellipse, "first", {10, 20, 40, 60}, {});
  Buffer(0, Polygon, "", {}, {{30, 30}, {90, 30}, {60, 80}});
  Buffer(2, Rectangle, "r", {100, 100, 150, 120}, {});
  domain->saveRoiBuffer();
  const std::string written = ReadAll(window.path);
  ASSERT_FALSE(written.empty());

  // Emptying the buffer first makes sure that what is found below came from the file and was not
  // left over from the Buffer calls.
  domain->clearRoiBuffer();
  EXPECT_FALSE(domain->roiBuffer);
  domain->openRoiBuffer(window.path);
  ImageList *active = domain->getActiveImageArray();
  ASSERT_TRUE(active->getItem(0)->roiBuffers);
  ASSERT_EQ(active->getItem(0)->roiBuffers->size(), 2u);
  // A slice without regions leaves the image's list null rather than empty.
  EXPECT_FALSE(active->getItem(1)->roiBuffers);
  EXPECT_FALSE(active->getItem(1)->currentRoi->present);
  ASSERT_EQ(active->getItem(2)->roiBuffers->size(), 1u);
  const RoiBufferItem &e = *(*active->getItem(0)->roiBuffers)[0];
  EXPECT_EQ(e.roiType, Ellipse);
  EXPECT_EQ(e.label, "first");
  EXPECT_EQ(e.bounds.left, 10);
  EXPECT_EQ(e.bounds.bottom, 60);
  const RoiBufferItem &p = *(*active->getItem(0)->roiBuffers)[1];
  EXPECT_EQ(p.roiType, Polygon);
  EXPECT_EQ(p.pointCount, 3);
  EXPECT_EQ(p.points[2], plat::TPoint(60, 80));
  EXPECT_EQ((*active->getItem(2)->roiBuffers)[0]->label, "r");
  ASSERT_TRUE(domain->roiBuffer);
  // The domain's list is rebuilt from the slices together: 2 + 0 + 1 records.
  EXPECT_EQ(domain->roiBuffer->size(), 3u);
  // Writing the read regions again gives the same file.
  window.path = TempPath("regions-again.buf");
  domain->saveRoiBuffer();
  // Equal bytes cover what the checks above do not look at one by one, such as the remaining
  // edges, the empty label and the zoom.
  EXPECT_EQ(ReadAll(window.path), written);
}

// A region file is replaced only once the new one is written whole: a disk
// that fills up part-way keeps the old regions.
TEST_F(RoiDomain, ABufferFileThatDoesNotFitKeepsTheOldOne) {
  Build(3);
  window.path = TempPath("kept.buf");
  Buffer(0, Ellipse, "first", {10, 20, 40, 60}, {});
  domain->saveRoiBuffer();
  const std::string old = ReadAll(window.path);
  ASSERT_FALSE(old.empty());
  for (int i = 0; i < 40; ++i)
    Buffer(1, Polygon, "more", {}, {{30, 30}, {90, 30}, {60, 80}});
  // Leaves room for the old contents and a little more. The 40 added polygons take at least 40 *
  // 24 = 960 bytes for their points alone, so the save runs out of room part-way and not at its
  // first byte.
  const rlim_t room = old.size() + 64;
  // The size limit is applied in a child process, so it does not hold for the save that follows
  // here. A result of 0 means the save came back normally although the file could not be written.
  EXPECT_EQ(velm_test::RunInChild({room},
                                  [&] {
                                    domain->saveRoiBuffer();
                                    return 0;
                                  }),
            0);
  EXPECT_EQ(ReadAll(window.path), old);
  domain->saveRoiBuffer();
  // The same save without the limit goes beyond room, which shows that the limit was what stopped
  // it before.
  EXPECT_GT(ReadAll(window.path).size(), room);
}

// Region files are picture and image pixels: a position or size outside
// their 16-bit range is refused before the editor builds anything from it.
TEST_F(RoiDomain, RegionFilesWithPositionsNoPictureHoldsAreRefused) {
  // Builds records that belong to no image or domain, since BufferBytes just needs lists to turn
  // into bytes.
  auto item = [](int shape, TRect bounds, std::vector<plat::TPoint> points) {
    auto r = std::make_unique<RoiBufferItem>();
    r->roiType = shape;
    r->bounds = bounds;
    r->pointCount = static_cast<int>(points.size());
    r->points = std::make_unique<plat::TPoint[]>(points.size());
    std::copy(points.begin(), points.end(), r->points.get());
    return r;
  };
  RoiBufferList wide, far, fine;
  // 40000 is above 32767, the largest signed 16-bit number, and so is the width of 39999 that
  // follows from it. In the polygon below, one bad point among three good numbers' worth of points
  // is enough to refuse the file.
  wide.push_back(item(Rectangle, {1, 1, 40000, 5}, {}));
  far.push_back(item(Polygon, {}, {{3, 3}, {70000, 5}, {4, 9}}));
  fine.push_back(item(Ellipse, {10, 10, 20, 20}, {}));
  // The extension picks the opening command and, with it, the expected message: the two binary
  // kinds report the position, while the text kind reports its format.
  const struct {
    const char *name, *extension;
    std::string bytes;
    const char *message;
  } cases[] = {
      {"wide rectangle", ".buf", roifiles::BufferBytes(Size256, {}, {&wide}),
       "Position out of range in region file"},
      {"far outline point", ".buf", roifiles::BufferBytes(Size256, {}, {&far}),
       "Position out of range in region file"},
      {"zoom beyond the range", ".buf", roifiles::BufferBytes(Size256, {true, 0, 0, 1 << 20, 8}, {&fine}),
       "Position out of range in region file"},
      {"segment pixel", ".seg", roifiles::SegBytes(Size256, {}, {{5, -40000}}),
       "Position out of range in region file"},
      {"text point", ".roi", "polygon\r\n1;2\r\n99999;3\r\n4;5\r\n",
       "Format of ROI-file seems to be incorrect"},
      // a zoom without a width or a height: the editor's scale would be zero
      {"zoom of no width", ".buf", roifiles::BufferBytes(Size256, {true, 8, 9, 0, 16}, {&fine}),
       "Position out of range in region file"},
      {"zoom of negative height", ".seg", roifiles::SegBytes(Size256, {true, 0, 0, 16, -4}, {{5, 5}}),
       "Position out of range in region file"},
      {"text zoom of no height", ".roi",
       roifiles::SizeToken(Size256) + "\r\nZoomRct\r\n0\r\n0\r\n16\r\n0\r\nrectangle\r\n1;1\r\n5;5\r\n",
       "Format of ROI-file seems to be incorrect"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own domain, so regions or messages of one case cannot hide the result of
    // the next.
    Build(1);
    window.path = TempPath(std::string("range") + c.extension);
    {
      std::ofstream out(window.path, std::ios::binary | std::ios::trunc);
      out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    }
    MessageCatcher messages;
    if (std::string(c.extension) == ".buf")
      domain->openRoiBuffer(window.path);
    else if (std::string(c.extension) == ".seg")
      domain->openSeg(window.path);
    else
      domain->openRoi(window.path);
    // Comparing the whole list also checks that the user is told just once.
    EXPECT_EQ(messages.texts, std::vector<std::string>{c.message});
    // A refused file must leave nothing half done: no buffered regions and no editor.
    EXPECT_FALSE(domain->roiBuffer);
    EXPECT_FALSE(window.editor);
    window.editor.reset();
    domain.reset();
  }
}

TEST_F(RoiDomain, BufferFileOfAnotherSeriesOrCutShortLeavesTheBuffer) {
  Build(10, 16);
  window.path = TempPath("twelve.buf");
  {
    std::ofstream out(window.path, std::ios::binary);
    // Twelve empty slices form a well-formed file, so the mismatch with the ten open images is the
    // one reason to refuse it.
    const std::string bytes =
        roifiles::BufferBytes(Size256, {}, std::vector<const RoiBufferList *>(12, nullptr));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // A region already in place before the failed loads shows whether the buffer was cleared too
  // early, before the file had been checked.
  Buffer(3, Rectangle, "kept", {1, 1, 5, 5}, {});
  MessageCatcher messages;
  domain->openRoiBuffer(window.path);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Incorrect number of slices (10) in buffer file, expected: 12");
  ASSERT_TRUE(domain->roiBuffer);
  EXPECT_EQ(domain->roiBuffer->size(), 1u);

  const std::string full =
      roifiles::BufferBytes(Size256, {}, std::vector<const RoiBufferList *>(10, nullptr));
  {
    std::ofstream out(window.path, std::ios::binary | std::ios::trunc);
    // Cutting 3 bytes leaves one byte of the last slice's 4-byte region count. The slice count,
    // 10, still matches the series, so the refusal has to come from the length.
    out.write(full.data(), static_cast<std::streamsize>(full.size() - 3));
  }
  domain->openRoiBuffer(window.path);
  // The same catcher is still in use, so this is one message more than after the first file.
  EXPECT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(domain->roiBuffer->size(), 1u);
  EXPECT_EQ((*domain->getActiveImageArray()->getItem(3)->roiBuffers)[0]->label, "kept");
}

TEST_F(RoiDomain, SegmentFileAndRegionFileDroppedInCapitals) {
  Build(1);
  window.path = TempPath("points.SEG");
  {
    std::ofstream out(window.path, std::ios::binary);
    const std::string bytes = roifiles::SegBytes(Size256, {}, {{10, 10}, {12, 10}, {14, 10}});
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  plat::TStringList files;
  files.Add(window.path);
  // This second name is not written by the test. The three points and the single editor checked
  // below come from the first file in the list.
  files.Add(TempPath("other.roi"));
  domain->fileDragDrop(&files);
  ASSERT_NE(window.editor, nullptr);
  // A segment file holds loose pixels, so it arrives in the editor as a scatter region.
  EXPECT_EQ(domain->activeRoiType, Scatter);
  ASSERT_NE(window.editor->getScatterPnts(), nullptr);
  EXPECT_EQ(window.editor->getScatterPnts()->Count(), 3);
  EXPECT_EQ(window.editorsMade, 1);
}

TEST_F(RoiDomain, SegmentPositionStatistics) {
  Build(1, 256);
  domain->displayedImageSize = 512;
  int x = 101, y = 51, px = 0, py = 0;
  // With 512 window pixels for 256 image pixels, 101 / 2 = 50.5 goes to image pixel 51 and 51 / 2
  // = 25.5 to 26. x and y are changed in place to the window position of that pixel, 2 * 51 = 102
  // and 2 * 26 = 52.
  EXPECT_EQ(domain->getNearestImagePixelPoint(x, y, &px, &py), 52);
  EXPECT_EQ(plat::TPoint(px, py), plat::TPoint(51, 26));
  EXPECT_EQ(plat::TPoint(x, y), plat::TPoint(102, 52));

  domain->displayedImageSize = 256;
  nImage *image = domain->currentImage;
  // Four different values at the start of the first row; the rest of the image keeps the 1 that
  // Build gave it.
  image->pixels[0] = 1, image->pixels[1] = 2, image->pixels[2] = 3, image->pixels[3] = 100;
  // The fields are not in the order of the stats array, which holds mean, max, min, area and
  // standard deviation at 0 to 4. For 1, 2 and 3 the deviation is sqrt((1 + 0 + 1) / 2) = 1, so
  // the divisor is the count less one; a single pixel gives 0. Points outside the matrix do not
  // add to the area, and an empty list gives zeros with an area of 1.
  struct Case {
    std::vector<plat::TPoint> points;
    float mean, sd, max, min, area;
  };
  const Case cases[] = {
      {{{3, 0}}, 100, 0, 100, 100, 1},
      {{{0, 0}, {1, 0}, {2, 0}}, 2, 1, 3, 1, 3},
      // outside the matrix: passed over
      {{{0, 0}, {-5, 0}, {300, 2}}, 1, 0, 1, 1, 1},
      {{}, 0, 0, 0, 0, 1},
  };
  for (const Case &c : cases) {
    TPointList list;
    for (const plat::TPoint &p : c.points)
      list.Add(new plat::TPoint(p));
    domain->getRoiDataFromSegmPixels(image, &list);
    // The points were allocated one by one above and are released here, before the results are
    // read, so the statistics must not depend on the list any more.
    list.deleteItems();
    const float *s = image->currentRoi->stats;
    // Type 5 marks a region made from segment pixels, the kind that BufferBytes leaves out.
    EXPECT_EQ(image->currentRoi->roiType, 5);
    EXPECT_FLOAT_EQ(s[0], c.mean);
    EXPECT_FLOAT_EQ(s[1], c.max);
    EXPECT_FLOAT_EQ(s[2], c.min);
    EXPECT_FLOAT_EQ(s[3], c.area);
    EXPECT_FLOAT_EQ(s[4], c.sd);
  }
}

TEST_F(RoiDomain, BufferCommandsKeepTheDomainListInStep) {
  Build(1);
  AspectRecorder aspects(domain.get());
  domain->clearRoiBuffer();
  // Clearing when there is no buffer signals nothing, so observers do not redraw for no reason.
  EXPECT_EQ(aspects.count(aspRoiBuffer), 0);
  Buffer(0, Ellipse, "a", {1, 1, 9, 9}, {});
  RoiBufferItem &second = Buffer(0, Freehand, "b", {}, {{1, 1}, {5, 1}, {3, 4}});
  domain->cmDeleteRoiFromBuffer(0);
  ASSERT_TRUE(domain->roiBuffer);
  ASSERT_EQ(domain->roiBuffer->size(), 1u);
  // Comparing addresses shows that the domain's pointer to the deleted record is gone and the
  // other one is untouched. Index 0 of the image now means this second record.
  EXPECT_EQ((*domain->roiBuffer)[0], &second);
  // Updating from an ellipse record drops the outline points.
  domain->currentImage->currentRoi = std::make_unique<RoiBufferItem>();
  domain->currentImage->currentRoi->roiType = Ellipse;
  domain->currentImage->currentRoi->bounds = {2, 2, 8, 8};
  domain->cmUpdateRoiInBuffer(0);
  // The update rewrites the record in place instead of replacing it, so second and the domain's
  // pointer still hold. Stale outline points would otherwise stay with a shape that is described
  // by its bounds.
  EXPECT_EQ(second.roiType, Ellipse);
  EXPECT_EQ(second.points, nullptr);
  EXPECT_EQ(second.bounds.right, 8);
  domain->cmDeleteRoiFromBuffer(0);
  // Deleting the last record takes both lists back to null. From here on second refers to a
  // deleted record and must not be used.
  EXPECT_FALSE(domain->currentImage->roiBuffers);
  EXPECT_FALSE(domain->roiBuffer);
  // Two deletions and one update, with one signal each.
  EXPECT_EQ(aspects.count(aspRoiBuffer), 3);
  domain->cmDeleteRoiFromBuffer(0); // nothing left: nothing happens
}

TEST_F(RoiDomain, RegionModeAndMasks) {
  Build(2, 4);
  MessageCatcher messages;
  // Region mode is still off, so masking stops with a message and the pixels stay as they are.
  domain->doRoiMask(true, false, true, 0);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "No ROI's defined. The ROI function must be ON to mask images");
  domain->setRoi(true);
  // Asking for a mode that is already on must not make a second editor, which would lose the
  // region drawn in the first.
  domain->setRoi(true);
  EXPECT_EQ(window.editorsMade, 1);
  nImage *image = domain->currentImage;
  image->currentRoi = std::make_unique<RoiBufferItem>();
  image->currentRoi->roiType = Rectangle;
  image->currentRoi->bounds = {0, 0, 1, 1};
  // Tells the editor that the images are 4 pixels wide and not zoomed. At 256 / 4 = 64 window
  // pixels to an image pixel, the bounds 0 to 1 touch the first pixel alone.
  window.editor->UpdateZoomScalingFactor(nullptr, 4);
  domain->doRoiMask(true, false, true, 0);
  // The binary mask gives 0 to the covered pixel and 1000 to the others, whatever they held
  // before.
  EXPECT_EQ(std::vector<int>(image->pixels.get(), image->pixels.get() + 4),
            (std::vector<int>{0, 1000, 1000, 1000}));
  EXPECT_TRUE(domain->hasModifiedPixels());
  EXPECT_TRUE(domain->getCreateBinaryRoiMask());
  domain->setRoi(false);
  EXPECT_EQ(window.editor, nullptr);
  domain->setRoi(false);
}

TEST_F(RoiDomain, TheRegionEditorFollowsTheCurrentImage) {
  Build(3);
  // The shape is chosen before region mode goes on; TearDown puts the shared setting back.
  RoiAttrib::GetInstance()->roiType = Rectangle;
  domain->setRoi(true);
  ASSERT_TRUE(window.editor);
  ImageList &images = *domain->getActiveImageArray();
  domain->scrollAndUpdate(2, true);
  // CurrentImagePtr gives the address of an image pointer, read afresh after each move. An editor
  // that held on to the image it was made with would fail here, and after the deletion it would
  // point at an image that is gone.
  EXPECT_EQ(*window.editor->CurrentImagePtr(), images.getItem(2));
  domain->setCurrentImage(1);
  EXPECT_EQ(*window.editor->CurrentImagePtr(), images.getItem(1));
  domain->deleteCurrentImage(); // image 1 goes, image 0 is current
  EXPECT_EQ(domain->getCurrentImage(), images.getItem(0));
  EXPECT_EQ(*window.editor->CurrentImagePtr(), images.getItem(0));
}

TEST_F(RoiDomain, ReferenceSeriesUidIsReadFromTheCurrentImageOnce) {
  Build(2);
  EXPECT_EQ(domain->getRefSeriesInsUID(), "") << "no attribute: empty";
  domain->getActiveImageArray()->getItem(0)->GetImageParameters()->seriesInstanceUid = "1.2.3";
  domain->getActiveImageArray()->getItem(1)->GetImageParameters()->seriesInstanceUid = "1.2.4";
  // The empty answer above was not kept, so a UID that is filled in later is still found. Once a
  // real UID has been read it stays, even when the current image changes, until it is set by hand.
  EXPECT_EQ(domain->getRefSeriesInsUID(), "1.2.3");
  domain->setCurrentImage(1);
  EXPECT_EQ(domain->getRefSeriesInsUID(), "1.2.3") << "kept once read";
  domain->setRefSeriesInsUID("9.9");
  EXPECT_EQ(domain->getRefSeriesInsUID(), "9.9");
  // Two series read from the same source are co-registered.
  WinDomain other;
  FillSeries(other, 1, [](int) { return NewImage(8, 8); });
  other.getActiveImageArray()->getItem(0)->GetImageParameters()->seriesInstanceUid = "9.9";
  // The other domain was never given a reference UID; its own series UID, 9.9, matches the one set
  // here.
  EXPECT_TRUE(domain->isCoregisteredTo(&other));
}

TEST_F(RoiDomain, ReferenceSeriesUidIsTheOneTheImageWasCoregisteredTo) {
  // A domain made from the images of a co-registered series (not through the
  // file read, which sets the domain's own) knows their reference series.
  Build(1);
  ImagePar *p = domain->getActiveImageArray()->getItem(0)->GetImageParameters();
  p->seriesInstanceUid = "1.2.3";
  p->coregRefSeriesUid = "";
  EXPECT_EQ(domain->getRefSeriesInsUID(), "1.2.3") << "an empty reference is none";
  // The call above has kept 1.2.3, so the kept UID is reset for the image to be read again.
  domain->setRefSeriesInsUID("");
  p->coregRefSeriesUid = "7.7";
  // The image's reference UID wins over its own series UID, which is still 1.2.3.
  EXPECT_EQ(domain->getRefSeriesInsUID(), "7.7");
  WinDomain reference;
  FillSeries(reference, 1, [](int) { return NewImage(8, 8); });
  reference.getActiveImageArray()->getItem(0)->GetImageParameters()->seriesInstanceUid = "7.7";
  EXPECT_TRUE(domain->isCoregisteredTo(&reference));
  // The relation holds both ways, though only one of the two series names the other as its
  // reference.
  EXPECT_TRUE(reference.isCoregisteredTo(domain.get()));
}

TEST_F(RoiDomain, KeyModifiers) {
  Build(1);
  AspectRecorder aspects(domain.get());
  char key = 'Q';
  domain->keyModifierDown(key, plat::TShiftState{plat::ssCtrl});
  // The key is held in lower case, so Ctrl with Q and Ctrl with q are the same modifier.
  EXPECT_EQ(domain->getKeyModifier().getKey(), u'q');
  EXPECT_TRUE(domain->hasValidKeyModifier());
  EXPECT_EQ(aspects.count(aspKeyModifier), 1);
  domain->keyModifierUp();
  EXPECT_FALSE(domain->hasValidKeyModifier());
  domain->keyModifierDown(key, plat::TShiftState{plat::ssShift});
  EXPECT_FALSE(domain->hasValidKeyModifier());
  // One signal for the press and one for the release; the press with Shift is not a valid modifier
  // and adds none.
  EXPECT_EQ(aspects.count(aspKeyModifier), 2);
}

TEST(SegmentRules, RangeThresholdsAndStatistics) {
  auto image = std::unique_ptr<nImage>(NewImage(4, 4));
  for (int i = 0; i < 16; ++i)
    image->pixels[i] = 50;
  // The pixels are written directly, so the image's extremes are set by hand to match; ResetRange
  // gets its range from them.
  image->imageMax = image->imageMin = 50;
  SegmentRules rules;
  rules.TakeImage(*image, true);
  // The slider is 300 pixels long. The range here is 50 - 50 = 0, and 300 / 0 is no usable scale,
  // hence the fixed 1 pixel per unit.
  rules.ResetRange(300);
  // A constant image: an empty range, one pixel per unit, thresholds at the value.
  EXPECT_FLOAT_EQ(rules.pixelsPerUnit, 1.0f);
  EXPECT_FLOAT_EQ(rules.lower, 50.0f);
  EXPECT_FLOAT_EQ(rules.upper, 50.0f);
  ROIstruct record;
  rules.SetZoom(nullptr, 4);
  rules.UpdateSegment(&record);
  // Both thresholds are 50 and count as inside, so the whole image of 16 pixels belongs to the
  // segment.
  EXPECT_EQ(rules.pixelCount, 16u);
  EXPECT_FLOAT_EQ(record.mean, 50.0f);
  EXPECT_FLOAT_EQ(record.max, 50.0f);
  EXPECT_FLOAT_EQ(record.min, 50.0f);

  for (int i = 0; i < 16; ++i)
    image->pixels[i] = static_cast<int16_t>(i * 10);
  image->imageMax = 150, image->imageMin = 0;
  rules.TakeImage(*image, true);
  rules.ResetRange(300);
  // The range of 150 gives 300 / 150 = 2 slider pixels per unit. The thresholds start at a fifth
  // and four fifths of it, 30 and 120, so the selector begins at 30 * 2 = 60 and is (120 - 30) * 2
  // = 180 wide.
  EXPECT_FLOAT_EQ(rules.lower, 30.0f);
  EXPECT_FLOAT_EQ(rules.upper, 120.0f);
  EXPECT_EQ(rules.SelectorLeft(), 60);
  EXPECT_EQ(rules.SelectorWidth(), 180);
  rules.UpdateSegment(&record);
  // The values 30, 40 and so on up to 120, with both ends counted.
  EXPECT_EQ(rules.pixelCount, 10u);
  EXPECT_FLOAT_EQ(record.min, 30.0f);
  EXPECT_FLOAT_EQ(record.max, 120.0f);
  // A lower threshold above the upper one is refused.
  EXPECT_FALSE(rules.TypeThresholds(100, 90));
  // The right edge cannot be dragged while the lower threshold is negative.
  rules.sliderMin = -100;
  EXPECT_FALSE(rules.Drag(1, 100, 120, 0, 50).changed);
}

TEST(SegmentRules, MaskingTheSeries) {
  // Holds the images while the ImageList refers to them by plain pointer. It is declared first, so
  // it is destroyed after the list.
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList images;
  for (int k = 0; k < 2; ++k) {
    owned.emplace_back(NewImage(2, 2));
    for (int i = 0; i < 4; ++i)
      owned.back()->pixels[i] = static_cast<int16_t>(k == 0 ? i * 10 : 5);
    images.Add(owned.back().get());
  }
  SegmentRules rules;
  rules.TakeImage(*owned[0], true);
  rules.lower = 10, rules.upper = 20;
  rules.MaskPixels(images, {true, true, 1000});
  // The first image holds 0, 10, 20 and 30. Those within 10 to 20 become 0 and the rest 1000.
  EXPECT_EQ(std::vector<int>(owned[0]->pixels.get(), owned[0]->pixels.get() + 4),
            (std::vector<int>{1000, 0, 0, 1000}));
  // The display window is moved along with the new pixels, centred on half of 1000, and the scale
  // of 0.001 makes the stored 1000 read as 1.
  EXPECT_EQ(owned[0]->windowLevel, 500);
  EXPECT_EQ(owned[0]->windowMax, 1000);
  EXPECT_FLOAT_EQ(owned[0]->pixelScale, 0.001f);

  // Fixed position: decided on the current image, applied to all.
  for (int i = 0; i < 4; ++i)
    owned[0]->pixels[i] = static_cast<int16_t>(i * 10), owned[1]->pixels[i] = 5;
  owned[0]->pixelScale = owned[1]->pixelScale = 1.0f;
  rules.MaskFromCurrentImg(images, *owned[0], {true, false, 1000});
  // Judged by its own pixels, the second image would stay whole, since 5 lies below the range of
  // 10 to 20. The zeros at positions 1 and 2 therefore come from the current image, and pixels
  // outside the segment keep their value in this mode.
  EXPECT_EQ(std::vector<int>(owned[1]->pixels.get(), owned[1]->pixels.get() + 4),
            (std::vector<int>{5, 0, 0, 5}));
}

TEST(RoiPicture, BufferedRegionsAndInformationLines) {
  auto image = std::unique_ptr<nImage>(NewImage(4, 4));
  image->roiBuffers = std::make_unique<RoiBufferList>();
  for (int shape : {Ellipse, Freehand}) {
    auto item = std::make_unique<RoiBufferItem>();
    item->roiType = shape;
    item->bounds = {10, 20, 50, 60};
    item->stats[0] = 12.5f, item->stats[4] = 1.25f;
    if (shape == Freehand) {
      item->pointCount = 3;
      item->points.reset(new plat::TPoint[3]{{30, 40}, {80, 45}, {50, 90}});
    }
    image->roiBuffers->push_back(std::move(item));
  }
  const RoiPicturePlan plan = PlanRoiPicture(image.get(), 300, 300, {true, true, false});
  // Each of the two regions adds an information line of 20 pixels below the picture: 300 + 2 * 20
  // = 340. The second line thus starts at 320.
  EXPECT_EQ(plan.height, 340);
  ASSERT_EQ(plan.items.size(), 2u);
  // The box is drawn one pixel outside the left bound of 10.
  EXPECT_EQ(plan.items[0].box.left, 9);
  EXPECT_EQ(plan.items[0].labelAt, plat::TPoint(50, 20));
  EXPECT_EQ(plan.items[1].label, "#2");
  EXPECT_EQ(plan.items[1].labelAt, plat::TPoint(20, 30));
  ASSERT_EQ(plan.infoLines.size(), 2u);
  EXPECT_EQ(plan.infoLines[1].first, plat::TPoint(3, 320));
  // The mean is padded to six places, hence the two blanks before 12.50. Mean and deviation are
  // stats 0 and 4.
  EXPECT_EQ(plan.infoLines[0].second, "ROI#1: Mean:  12.50; SD: 1.25");
  // With the information lines switched off the picture keeps its own height, though the image
  // still has two regions.
  EXPECT_EQ(PlanRoiPicture(image.get(), 256, 256, {false, false, false}).height, 256);
}

TEST_F(RoiDomain, MaskingAllImagesOfAMultiDimensionalSeriesAsksFirst) {
  Build(2, 4);
  domain->setRoi(true);
  // Masking the whole series goes by each image's own current region, so both images are given
  // one.
  for (int i = 0; i < 2; ++i) {
    nImage *image = domain->getActiveImageArray()->getItem(i);
    image->currentRoi = std::make_unique<RoiBufferItem>();
    image->currentRoi->roiType = Rectangle;
    image->currentRoi->bounds = {0, 0, 1, 1};
  }
  window.editor->UpdateZoomScalingFactor(nullptr, 4);
  {
    MessageCatcher messages; // answers OK, not Yes
    domain->doRoiMask(true, true, false, 9);
    EXPECT_TRUE(messages.texts.empty()); // single-dimensional: never asked
  }
  // The mask reached the image that is not shown: its 2 from Build became 9.
  EXPECT_EQ(domain->getActiveImageArray()->getItem(1)->pixels[0], 9);
  domain->multiDim = true; // browsing "All"
  {
    MessageCatcher messages;
    domain->doRoiMask(true, true, false, 5);
    ASSERT_EQ(messages.texts.size(), 1u);
  }
  // Anything but Yes leaves the pixels alone, so the 9 of the first mask is still there and not
  // the 5 of the second.
  EXPECT_EQ(domain->getActiveImageArray()->getItem(1)->pixels[0], 9);
}

TEST_F(RoiDomain, RectanglePositionToTheClipboard) {
  Build(1);
  domain->setRoi(true);
  // Set before CreateRoi, so that the two points are taken as a rectangle: first its size, 20 by
  // 10, then its position, 30;40.
  domain->activeRoiType = Rectangle;
  TPointList points;
  points.Add(new plat::TPoint(20, 10));
  points.Add(new plat::TPoint(30, 40));
  window.editor->CreateRoi(&points, ruCurrentImage);
  points.deleteItems();
  clipboard().setText("");
  domain->saveRoiPos(false);
  // The same order of lines that loadRoiPos accepts. There is no zoom block, as the domain is not
  // zoomed.
  EXPECT_EQ(clipboard().getText(), "SMALL\r\nrectangle\r\n20;10\r\n30;40\r\n");

  // Without an outline nothing is written and the user is told.
  domain->activeRoiType = Polygon;
  MessageCatcher messages;
  domain->saveRoiPos(false);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Velm was not able to save ROI. Make sure the ROI is set to visible");
  // The earlier text is still there: the failed save did not empty the clipboard.
  EXPECT_EQ(clipboard().getText(), "SMALL\r\nrectangle\r\n20;10\r\n30;40\r\n");
}

namespace {

// An 8 x 8 x 2 NIfTI-1 file of 16-bit voxels 1 + i + 10 j + 100 k, whose
// sform has the given signs along x and y.
std::string WriteNifti(const std::string &name, float sx, float sy) {
  int dims[8] = {3, 8, 8, 2, 1, 1, 1, 1};
  nifti_image *nim = nifti_make_new_nim(dims, DT_INT16, 1);
  nim->dz = nim->pixdim[3] = 3;
  // With the qform switched off, the sform is what gives the orientation.
  nim->qform_code = 0;
  nim->sform_code = 1;
  const float rows[3][4] = {{sx, 0, 0, -4}, {0, sy, 0, -4}, {0, 0, 3, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      nim->sto_xyz.m[r][c] = rows[r][c];
  auto *voxels = static_cast<int16_t *>(nim->data);
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i)
        voxels[(k * 8 + j) * 8 + i] = int16_t(1 + i + 10 * j + 100 * k);
  const std::string path = TempPath(name);
  nifti_set_filenames(nim, path.c_str(), 0, 1);
  nifti_image_write(nim);
  // Releases the voxel data together with the header, so voxels must not be used after this.
  nifti_image_free(nim);
  return path;
}

// The image pixels a record covers at a scaling.
std::vector<plat::TPoint> Covered(const RoiBufferItem &item, const regionkit::RoiScaling &scaling, int n) {
  std::vector<plat::TPoint> pixels;
  if (item.roiType == Scatter) {
    for (int i = 0; i < item.pointCount; ++i)
      pixels.push_back(scaling.ToImage(item.points[i], true));
    return pixels;
  }
  regionkit::ScanRect box;
  const std::unique_ptr<RoiRegion> region = regionkit::MakeTempRgn(item, scaling, n, n, box);
  for (int y = 0; region && y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (region->Contains(x, y))
        pixels.push_back({x, y});
  return pixels;
}

} // namespace

TEST_F(RoiDomain, BufferFilesHoldRegionsInTheOrderOfTheFilesVoxels) {
  // Lets loadImages find a reader for the NIfTI files; the matching clearInstance at the end
  // removes the shared factory again.
  setupFileHandlers();
  const struct {
    const char *name;
    float sx, sy; // the sform's signs: the reader mirrors columns for +x, rows for +y
  } orientations[] = {{"columns mirrored", 1, -1}, {"both mirrored", 1, 1}, {"as stored", -1, -1}};
  // Bounds and points are window pixels, as a user draws them. On the unzoomed picture the first
  // rectangle runs from 32 / 32 = column border 1 to 96 / 32 = column border 3.
  const struct {
    int shape;
    TRect bounds;
    std::vector<plat::TPoint> points;
    bool zoomed = false; // drawn on the picture zoomed to columns 3 to 6 and rows 2 to 5
  } shapes[] = {{Rectangle, {32, 64, 96, 160}, {}},
                {Rectangle, {64, 64, 128, 192}, {}, true},
                {Ellipse, {32, 32, 160, 128}, {}},
                // Outlines along the pixel borders cover the same voxels
                // mirrored; a slanted edge may differ by the pixels it touches.
                {Polygon, {}, {{32, 32}, {160, 32}, {160, 96}, {96, 96}, {96, 192}, {32, 192}}},
                {Scatter, {}, {{40, 70}, {200, 10}}}};
  // 32 window pixels per voxel; 64 with the zoom rectangle.
  auto scaling = [](const std::optional<roifiles::ZoomBlock> &zoom) {
    return zoom && zoom->on ? regionkit::RoiScaling{zoom->width / 8.0f, 8.0f / 256, zoom->left, zoom->top}
                            : regionkit::RoiScaling{1.0f, 8.0f / 256, 0, 0};
  };
  const roifiles::ZoomBlock zoom{true, 3, 2, 4, 4};
  for (const auto &o : orientations)
    for (const auto &s : shapes) {
      SCOPED_TRACE(std::string(o.name) + " " + roifiles::ShapeKeyword(s.shape));
      // The editor of the round before goes first, as the next line destroys the domain it was
      // made for.
      window.editor.reset();
      domain = std::make_unique<WinDomain>(&window);
      window.owner = domain.get();
      window.domain = domain.get();
      plat::TStringList files;
      files.Add(WriteNifti("regions.nii", o.sx, o.sy));
      domain->loadImages(&files, 1, 1, 1, nullptr, nullptr);
      ASSERT_EQ(domain->getImageCount(), 2);
      if (s.zoomed) {
        domain->setZoom(true, false);
        domain->setZoomRect(zoom.left, zoom.top, zoom.width, zoom.height, true);
      }
      const regionkit::RoiScaling picture = scaling(s.zoomed ? std::optional(zoom) : std::nullopt);
      const RoiBufferItem &drawn = Buffer(1, s.shape, "lesion", s.bounds, s.points);
      // The voxel values the region covers on the screen.
      std::multiset<int> seen;
      const nImage &image = *domain->getActiveImageArray()->getItem(1);
      for (const plat::TPoint &p : Covered(drawn, picture, 8))
        seen.insert(image.pixels[size_t(p.Y) * 8 + size_t(p.X)]);
      ASSERT_FALSE(seen.empty());

      window.path = TempPath("regions.buf");
      domain->saveRoiBuffer();
      roifiles::BufferFile file;
      std::string error;
      const std::string bytes = ReadAll(window.path);
      ASSERT_TRUE(roifiles::ParseBuffer(bytes, file, error)) << error;
      ASSERT_EQ(file.slices.size(), 2u);
      ASSERT_EQ(file.slices[1].size(), 1u);
      // Read against the file: the same voxels.
      const roifiles::BufferRegion &stored = file.slices[1][0];
      RoiBufferItem inFile;
      inFile.roiType = stored.shape;
      // These two shapes are stored as size and then position, so the edges are rebuilt from the
      // two points; the other shapes store the outline itself.
      if (s.shape == Rectangle || s.shape == Ellipse) {
        const plat::TPoint size = stored.points[0], at = stored.points[1];
        inFile.bounds = {at.X, at.Y, at.X + size.X, at.Y + size.Y};
      } else {
        inFile.pointCount = int(stored.points.size());
        inFile.points = std::make_unique<plat::TPoint[]>(stored.points.size());
        std::copy(stored.points.begin(), stored.points.end(), inFile.points.get());
      }
      std::multiset<int> inTheFile;
      ASSERT_EQ(file.zoom && file.zoom->on, s.zoomed);
      // Uses the zoom found in the file, which need not equal the one drawn with. The value is
      // worked out from the file's own column and row, with 100 for slice 1, so the sets agree
      // only if saving turned the region back to the file's order.
      for (const plat::TPoint &p : Covered(inFile, scaling(file.zoom), 8))
        inTheFile.insert(1 + p.X + 10 * p.Y + 100);
      EXPECT_EQ(inTheFile, seen);

      // Read back, the region lies where it was drawn; a file of an earlier
      // build (version 42) holds the picture's order and is read as written.
      for (const bool earlier : {false, true}) {
        std::string again = bytes;
        if (earlier) {
          const std::vector<const RoiBufferList *> images = {
              nullptr, domain->getActiveImageArray()->getItem(1)->roiBuffers.get()};
          // BufferBytes writes the record just as it is, in the picture's order. Putting 42 over
          // the version number in the first 4 bytes then makes it an earlier file.
          again = roifiles::BufferBytes(Size256, s.zoomed ? zoom : roifiles::ZoomBlock(), images);
          const int32_t old = 42;
          std::memcpy(again.data(), &old, 4);
        }
        {
          std::ofstream out(window.path, std::ios::binary | std::ios::trunc);
          out.write(again.data(), std::streamsize(again.size()));
        }
        // A second domain reads the file through the same window, so the editor is dropped and
        // both window pointers are moved before anything is loaded.
        WinDomain back(&window);
        window.editor.reset();
        window.owner = &back;
        window.domain = &back;
        back.loadImages(&files, 1, 1, 1, nullptr, nullptr);
        back.openRoiBuffer(window.path);
        const nImage &read = *back.getActiveImageArray()->getItem(1);
        ASSERT_TRUE(read.roiBuffers);
        ASSERT_EQ(read.roiBuffers->size(), 1u);
        ASSERT_EQ(bool(back.zoomRect), s.zoomed);
        if (s.zoomed) {
          EXPECT_EQ((std::vector<int>{back.zoomRect->left, back.zoomRect->top, back.zoomRect->right,
                                      back.zoomRect->bottom}),
                    (std::vector<int>{zoom.left, zoom.top, zoom.left + zoom.width, zoom.top + zoom.height}));
        }
        std::multiset<int> shown;
        // Measured with the scaling of the original picture, so both versions must bring the
        // region back to the place where it was drawn.
        for (const plat::TPoint &p : Covered(*(*read.roiBuffers)[0], picture, 8))
          shown.insert(read.pixels[size_t(p.Y) * 8 + size_t(p.X)]);
        EXPECT_EQ(shown, seen) << (earlier ? "version 42" : "version 43");
        // The second domain ends with this block, so the window is handed back to the fixture's
        // domain first; otherwise it would point at a destroyed one.
        window.editor.reset();
        window.owner = domain.get();
        window.domain = domain.get();
      }
    }
  FileIOFactory::clearInstance();
}
