// A window's save: its questions, the new series they lead to, the three
// routes, and the screen images of the secondary-capture routes.

#include "parameters/GeneralSettings.h"
#include "plugins/studybase/DicomSaver.h"
#include "plugins/studybase/SaveSCUnit.h"
#include "plugins/studybase/tests/SaveFixture.h"
#include "tagkit/ReceptorAttrib.h"

#include <algorithm>
#include <functional>

using namespace save_test;

namespace {

// GoogleTest builds a new fixture object for each test, so db and host start fresh, while the two
// settings singletons live on and have to be set again in SetUp.
class RouteTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The test's name goes into the folder names, so tests do not empty each other's folders.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    src = Folder("route-src-" + name);
    store = Folder("route-store-" + name);
    // The trailing slash is dropped because the expected paths are built as store + "/...".
    store.pop_back();
    ReceptorAttrib::GetInstance()->DBFolder = store;
    // One test switches this off and on again; setting it here keeps the others independent of
    // where that test stopped.
    GeneralSettings::GetInstance()->ShowColorbarOnSave = true;
    // Picture, palettes and regions have different colours, so a stored pixel tells which of them
    // it came from.
    host.picture = Plain(8, 8, 10, 20, 30);
    host.colourPalette = Plain(1, 4, 0, 0, 255);
    host.overlayPalette = Plain(1, 4, 0, 255, 0);
    host.withRois = Plain(8, 8, 90, 90, 90);
    host.hasPicture = true;
  }
  std::string src, store;
  TestDb db;
  TestHost host;
};

} // namespace

TEST_F(RouteTest, ASeriesTheDatabaseHoldsAsksPerImage) {
  Series s(src, 3);
  // A window with its defaults is neither derived, processed nor overlaid, so its images are
  // stored as loaded, without a question or dialog.
  TestWindow w;
  w.list = &s.list;
  DicomSaver first(&host, &db);
  ASSERT_EQ(first.StoreImages(&w), 3) << first.getfLastError();
  EXPECT_TRUE(host.asked.empty());
  EXPECT_EQ(host.dialogs, 0);
  const auto stored = Files(store);
  ASSERT_EQ(stored.size(), 3u);
  // The path is made of patient, study id 12, series number 5 and a running file number.
  EXPECT_EQ(stored[0], store + "/SMITHJOH/12/5/1.dcm");
  // Ignore skips the image and goes on, so three images already held give three questions and a
  // result of 0. An Abort here would end the run at the first one.
  host.fallback = TSaveHost::btIgnore;
  DicomSaver second(&host, &db);
  EXPECT_EQ(second.StoreImages(&w), 0);
  ASSERT_EQ(host.Count("WARNING"), 3);
  // rfind with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(host.asked[0].text.rfind("Warning! \n", 0), 0u);
  EXPECT_NE(host.asked[0].text.find("\n\nSelect Retry to try this image again.\nSelect Ignore to skip this "
                                    "image.\nSelect Abort to stop inserting images."),
            std::string::npos);
  // Comparing the whole listing shows that the second save neither added nor removed a file.
  EXPECT_EQ(Files(store), stored);
  EXPECT_FALSE(w.barVisible);
}

// The store's files lost (the store folder, or only its files), the same
// series saved again: each image stored again and its row naming its file,
// without a question; once more with the files there: asked per image,
// nothing doubled.
TEST_F(RouteTest, ASeriesWhoseFilesWereLostIsStoredAgain) {
  Series s(src, 3);
  TestWindow w;
  w.list = &s.list;
  // Each row's file (in the store, the DBFolder), by the object it holds.
  auto rowsAndFiles = [&] {
    std::vector<std::string> found;
    // A good row reads "uid in uid": the object the database names, then the object its file
    // really holds. A row pointing at another image's file gives two different UIDs, and a lost
    // file gives "without a file".
    for (const auto &row : studybase_test::Rows(db.db, R"(SELECT "ImageUID", "Path" FROM "InstanceTable")")) {
      const std::string file = studybase_test::OnDisk(row[1]);
      found.push_back(row[0] + (fs::is_regular_file(file) ? " in " + Stored(file).text(DCM_SOPInstanceUID)
                                                          : " without a file"));
    }
    // Sorted because the query asks for no order; the expected list is sorted as well.
    std::sort(found.begin(), found.end());
    return found;
  };
  {
    DicomSaver first(&host, &db);
    ASSERT_EQ(first.StoreImages(&w), 3) << first.getfLastError();
  }
  std::vector<std::string> each;
  for (const auto &image : s.images)
    each.push_back(*image->GetImageParameters()->sopInstanceUid + " in " +
                   *image->GetImageParameters()->sopInstanceUid);
  std::sort(each.begin(), each.end());
  ASSERT_EQ(rowsAndFiles(), each);
  host.fallback = TSaveHost::btIgnore;
  // Saved back in the same order, and last first.
  ImageList reversed;
  // Holds the same image objects as s.list, so s still owns them. Saving last first can pair
  // images with other file numbers than before, which shows whether the rows follow their files.
  for (auto it = s.images.rbegin(); it != s.images.rend(); ++it)
    reversed.Add(it->get());
  const std::pair<studybase_test::Loss, ImageList *> losses[] = {
      {studybase_test::Loss::StoreFolder, &s.list},
      {studybase_test::Loss::Files, &s.list},
      {studybase_test::Loss::StoreFolder, &reversed}};
  for (const auto &[loss, list] : losses) {
    SCOPED_TRACE(std::to_string(int(loss)) + (list == &reversed ? " last first" : ""));
    studybase_test::Lose(store, loss);
    // host is shared by all rounds, so earlier questions must be cleared before counting.
    host.asked.clear();
    w.list = list;
    DicomSaver again(&host, &db);
    EXPECT_EQ(again.StoreImages(&w), 3) << again.getfLastError();
    EXPECT_EQ(host.Count("WARNING"), 0);
    // The row count is checked along with the pairing: an extra row for an image stored again
    // would make the lists differ.
    EXPECT_EQ(rowsAndFiles(), each);
    EXPECT_EQ(Files(store).size(), 3u);
  }
  w.list = &s.list;
  const auto stored = Files(store);
  host.asked.clear();
  DicomSaver third(&host, &db);
  // With the files back in place the images count as held again, so this save asks three times and
  // stores nothing.
  EXPECT_EQ(third.StoreImages(&w), 0);
  EXPECT_EQ(host.Count("WARNING"), 3);
  EXPECT_EQ(Files(store), stored);
  EXPECT_EQ(rowsAndFiles(), each);
}

TEST_F(RouteTest, DescriptionsOfTheNewSeries) {
  struct Case {
    std::optional<std::string> description;
    bool overlays, regions;
    std::string want;
  };
  // Overlays without regions give "(SC)" and regions give "(ROI)". Without a source description
  // the default text is used, which gets a suffix for regions alone.
  const Case cases[] = {{"T2", true, false, "T2 (SC)"},
                        {"T2", false, true, "T2 (ROI)"},
                        {std::nullopt, true, false, "Velmorane - Derived image"},
                        {std::nullopt, false, true, "Velmorane - Derived image (ROI)"}};
  // The windows keep only its address, so it is declared outside the loop to outlive them.
  RoiBufferItem roi;
  for (const Case &c : cases) {
    Source so;
    so.description = c.description;
    Series s(Folder("d"), 1, so);
    TestWindow w;
    w.list = &s.list;
    w.overlays = c.overlays;
    if (c.regions)
      w.rois.push_back(&roi);
    TestHost h;
    h.fallback = TSaveHost::btYes;
    // Refusing the dialog ends the save right after the proposal, which is all this test looks at.
    // Nothing is stored, so the rounds can share one database.
    h.dialogOK = false;
    DicomSaver saver(&h, &db);
    EXPECT_EQ(saver.StoreImages(&w), 0);
    EXPECT_EQ(h.proposedDescription, c.want);
    EXPECT_EQ(h.proposedSeries, 20);
    // On this route the dialog is given no window.
    EXPECT_FALSE(h.dialogWithWindow);
  }
}

TEST_F(RouteTest, CancelOnAnyQuestionStoresNothing) {
  struct Case {
    // Counted from 0 in the order the questions come.
    int cancelAt; // the question answered Cancel; 3: the dialog
  };
  RoiBufferItem roi;
  for (const Case c : {Case{0}, Case{1}, Case{2}, Case{3}}) {
    Series s(Folder("c"), 2);
    TestWindow w;
    w.list = &s.list;
    // Together with the region below, this makes the save ask all three questions, the one about
    // anonymizing first.
    w.anonymized = w.overlays = true;
    w.rois.push_back(&roi);
    TestHost h;
    // For cancelAt 1 the answers are No, Cancel, Yes, and the third is never used. For cancelAt 3
    // they are No, No, Yes, which leads on to the dialog.
    for (int q = 0; q < 3; ++q)
      h.answers.push_back(q == c.cancelAt ? TSaveHost::btCancel
                          : q == 2        ? TSaveHost::btYes
                                          : TSaveHost::btNo);
    // The dialog is reached only in the last case, where this refusal is the cancel.
    h.dialogOK = false;
    DicomSaver saver(&h, &db);
    EXPECT_EQ(saver.StoreImages(&w), 0) << c.cancelAt;
    // cancelAt 1 gives min(2, 3) = 2 questions; cancelAt 3 gives min(4, 3) = 3, as the dialog is
    // not counted in asked.
    EXPECT_EQ(int(h.asked.size()), std::min(c.cancelAt + 1, 3)) << c.cancelAt;
    EXPECT_EQ(h.dialogs, c.cancelAt == 3) << c.cancelAt;
    EXPECT_EQ(h.asked[0].headline, "ANONYMIZE");
    EXPECT_FALSE(w.barVisible);
    // The bar is shown once even when the first question is cancelled, and each way out has to
    // hide it again.
    EXPECT_EQ(w.barShown, 1);
    EXPECT_TRUE(Files(store).empty());
  }
}

TEST_F(RouteTest, OverlaysAndRegionsAreSavedAsDisplayed) {
  Series s(src, 2);
  s.images[1]->height = 6; // the fixture's picture, not the image, sets the size
  TestWindow w;
  w.list = &s.list;
  w.overlays = true;
  RoiBufferItem roi;
  w.rois.push_back(&roi);
  // Yes to both questions, the overlays' and the regions', selects the screen-image route.
  host.fallback = TSaveHost::btYes;
  host.seriesNumber = 70;
  DicomSaver saver(&host, &db);
  EXPECT_EQ(saver.StoreImages(&w), 2) << saver.getfLastError();
  // The picture with regions is fetched anew for each image.
  EXPECT_EQ(host.roiCalls, 2);
  for (int n = 1; n <= 2; ++n) {
    // The patient folder is SMITHJO on this route, one letter shorter than the SMITHJOH of the
    // other routes.
    Stored f(store + "/SMITHJO/12/70/" + std::to_string(n) + ".dcm");
    EXPECT_EQ(f.text(DCM_PhotometricInterpretation), "RGB");
    EXPECT_EQ(f.text(DCM_SeriesDescription), "Velmorane - Derived image");
    // The second image's height was set to 6, yet both files have the picture's 8 rows.
    EXPECT_EQ(f.text(DCM_Rows), "8");
    const Uint8 *px = nullptr;
    ASSERT_TRUE(f.ds().findAndGetUint8Array(DCM_PixelData, px).good());
    // The bytes are interleaved RGB, so 3 * 7 is the red value of column 7 in the top row. 90
    // comes from withRois; the plain picture would give 30.
    EXPECT_EQ(px[3 * 7 + 0], 90); // right of the legend: the picture with its regions
  }
}

TEST_F(RouteTest, IgnoreLeavesAGapAndNullEntriesAreSkipped) {
  Series s(src, 3);
  // A source file that does not exist makes the store of this image fail, which raises the
  // question.
  s.images[1]->filePath = src + "gone.dcm";
  ImageList withNull;
  withNull.Add(s.images[0].get());
  withNull.Add(nullptr);
  withNull.Add(s.images[1].get());
  withNull.Add(s.images[2].get());
  TestWindow w;
  w.list = &withNull;
  // A processed window is saved as a new series, so the dialog's numbers apply.
  w.processed = true;
  host.seriesNumber = 33;
  host.imageNumber = 4;
  host.fallback = TSaveHost::btIgnore;
  DicomSaver saver(&host, &db);
  EXPECT_EQ(saver.StoreImages(&w), 2);
  EXPECT_EQ(host.Count("WARNING"), 1);
  EXPECT_EQ(Stored(store + "/SMITHJOH/12/33/1.dcm").text(DCM_InstanceNumber), "4");
  // Image numbers start at 4. The null entry takes none, the ignored image uses up 5, and the last
  // gets 6. File numbers count stored images only, so the file is 2.dcm.
  EXPECT_EQ(Stored(store + "/SMITHJOH/12/33/2.dcm").text(DCM_InstanceNumber), "6");
  // The save also changes the image in memory: it now carries the new series' description and
  // number.
  EXPECT_EQ(*s.images[2]->GetImageParameters()->seriesDescription, "Velmorane - Derived image");
  EXPECT_EQ(s.images[2]->GetImageParameters()->seriesNumber, 33);
}

TEST_F(RouteTest, RetryStoresTheSameImageAgain) {
  Series s(src, 1);
  const std::string real = s.images[0]->filePath;
  s.images[0]->filePath = src + "later.dcm";
  TestWindow w;
  w.list = &s.list;
  w.derived = true;
  host.seriesNumber = 34;
  host.imageNumber = 2;
  // One Retry is queued; a further question would get the fallback, No, and Count below would show
  // it.
  host.answers = {TSaveHost::btRetry};
  // The source is there by the time the user retries.
  host.onAsk = [&] { fs::copy_file(real, src + "later.dcm"); };
  DicomSaver saver(&host, &db);
  EXPECT_EQ(saver.StoreImages(&w), 1) << saver.getfLastError();
  EXPECT_EQ(host.Count("WARNING"), 1);
  EXPECT_EQ(Files(store).size(), 1u);
  // The failed try used up no number: the image still gets the dialog's 2 and the first file name.
  EXPECT_EQ(Stored(store + "/SMITHJOH/12/34/1.dcm").text(DCM_InstanceNumber), "2");
}

TEST_F(RouteTest, GeometryOnlyForAnUnchangedDisplay) {
  struct Case {
    bool zoom, pan;
    int displayed;
    bool geometry;
  };
  // The images are 8 pixels wide, so a displayed size of 8 is unchanged and 16 is not. Zoom or pan
  // alone is enough to drop the position.
  const Case cases[] = {
      {false, false, 8, true}, {true, false, 8, false}, {false, true, 8, false}, {false, false, 16, false}};
  int k = 0;
  for (const Case &c : cases) {
    Series s(Folder("g"), 1);
    s.images[0]->GetImageParameters()->imagePositionText = "1\\2\\3";
    TestWindow w;
    w.list = &s.list;
    w.overlays = true;
    w.zoom = c.zoom, w.pan = c.pan, w.displayed = c.displayed;
    // A copy brings the pictures set in SetUp and keeps the changes of one case out of the next.
    TestHost h = host;
    h.fallback = TSaveHost::btYes;
    // Each case gets a series number of its own, 80 to 83, and so its own folder to read 1.dcm
    // from.
    h.seriesNumber = 80 + k++;
    DicomSaver saver(&h, &db);
    ASSERT_EQ(saver.StoreImages(&w), 1);
    Stored f(store + "/SMITHJO/12/" + std::to_string(*h.seriesNumber) + "/1.dcm");
    // k has already been raised here, so a failure in the first case is labelled 1.
    EXPECT_EQ(f.has(DCM_ImagePositionPatient), c.geometry) << k;
  }
}

TEST_F(RouteTest, DerivedSeriesReloadsWithItsPixelsScaleAndGeometry) {
  for (int compression : {0, 3}) {
    Series s(Folder("r"), 2);
    // Pixels and geometry are changed in memory only; the source file keeps the old ones. Reading
    // the new values back proves that the save took them from the image.
    for (auto &im : s.images) {
      im->pixelScale = 0.25f;
      im->decimals = 2;
      // For 64 pixels the values run from -100 to 341, so the sign has to survive too.
      for (int i = 0; i < im->pixelCount; ++i)
        im->pixels[size_t(i)] = int16_t(i * 7 - 100);
      ImagePar &p = *im->GetImageParameters();
      p.imagePositionText = "-5\\6.5\\7";
      p.pixelSpacingRow = 0.75f; // along a row
      p.pixelSpacingColumn = 1.5f;
    }
    TestWindow w;
    w.list = &s.list;
    w.derived = true;
    host.compression = compression;
    // Series 90 and 93 keep the results of the two rounds in separate folders.
    host.seriesNumber = 90 + compression;
    DicomSaver saver(&host, &db);
    ASSERT_EQ(saver.StoreImages(&w), 2) << saver.getfLastError();
    // The second image is read back, which also checks the pairing of image and file.
    auto back = Load(store + "/SMITHJOH/12/" + std::to_string(90 + compression) + "/2.dcm");
    ASSERT_EQ(back->pixelCount, s.images[1]->pixelCount);
    for (int i = 0; i < back->pixelCount; ++i)
      ASSERT_EQ(back->pixels[size_t(i)], s.images[1]->pixels[size_t(i)]) << compression << " at " << i;
    EXPECT_FLOAT_EQ(back->pixelScale, 0.25f);
    EXPECT_EQ(back->GetImageParameters()->imagePositionText.value_or(""), "-5\\6.5\\7");
    // The file names the distance between rows first.
    EXPECT_EQ(back->GetImageParameters()->pixelSpacingText.value_or(""), "1.5\\0.75");
    EXPECT_FLOAT_EQ(back->GetImageParameters()->pixelSpacingRow, 0.75f);
    EXPECT_FLOAT_EQ(back->GetImageParameters()->pixelSpacingColumn, 1.5f);
  }
}

// ---- screen images

TEST_F(RouteTest, LegendSizeAndPlaceAndLabels) {
  Series s(src, 1);
  TestWindow w;
  w.list = &s.list;
  w.palette = ptHot;
  // Picture and palette are given blue first, so they read back as red, green, blue (3, 2, 1) and
  // (50, 100, 200).
  host.picture = Plain(400, 300, 1, 2, 3);
  host.colourPalette = Plain(1, 4, 200, 100, 50);
  DicomSaver saver(&host, &db);
  // Window and choices must be set before prepareLegend, and the legend must be ready before
  // updatenImage puts it into the picture.
  saver.setWindow(&w);
  saver.setChoices(true, false, false);
  saver.prepareLegend();
  ASSERT_NE(saver.getLegend(), nullptr);
  EXPECT_EQ(saver.getLegend()->Width(), 30);
  // The legend is half of the picture's 300 rows high, so centred it starts at row (300 - 150) / 2
  // = 75.
  EXPECT_EQ(saver.getLegend()->Height(), 150);
  nImage &im = *s.images[0];
  im.windowMin = 0;
  im.windowMax = 1000;
  // The labels show scaled values: 1000 * 0.1 is written as "100.0 " and 0 as "0.0 ".
  im.pixelScale = 0.1f;
  ASSERT_TRUE(saver.updatenImage(&im));
  EXPECT_TRUE(im.isColour);
  EXPECT_EQ(im.width, 400);
  EXPECT_EQ(im.height, 300);
  EXPECT_EQ(*im.GetImageParameters()->photometricInterpretation, "RGB");
  EXPECT_EQ(im.GetImageParameters()->bitsStored, 8);
  // The three colour planes are separate, row by row, 400 values to a row.
  auto at = [&](int x, int y) {
    const size_t i = size_t(y) * 400 + x;
    return std::make_tuple(int(im.pixels[i]), int(im.greenPixels[i]), int(im.bluePixels[i]));
  };
  // The legend covers columns 2 to 31 and rows 75 to 224. These two points are its opposite
  // corners; the four after them lie one pixel outside and must show the picture.
  EXPECT_EQ(at(2, 75), std::make_tuple(50, 100, 200));
  EXPECT_EQ(at(31, 224), std::make_tuple(50, 100, 200));
  EXPECT_EQ(at(1, 75), std::make_tuple(3, 2, 1));
  EXPECT_EQ(at(32, 75), std::make_tuple(3, 2, 1));
  EXPECT_EQ(at(2, 74), std::make_tuple(3, 2, 1));
  EXPECT_EQ(at(2, 225), std::make_tuple(3, 2, 1));
  ASSERT_EQ(host.texts.size(), 2u);
  EXPECT_EQ(host.texts[0].text, "100.0 ");
  // The upper label ends one pixel above the legend, at 75 - 13 - 1 = 61, where 13 is the host's
  // text height. The lower one starts one pixel below it, at 226.
  EXPECT_EQ(host.texts[0].y, 75 - 13 - 1);
  EXPECT_EQ(host.texts[1].text, "0.0 ");
  EXPECT_EQ(host.texts[1].y, 75 + 150 + 1);
  EXPECT_EQ(host.texts[1].x, 2);

  GeneralSettings::GetInstance()->ShowColorbarOnSave = false;
  saver.prepareLegend();
  // With the setting off, the legend made earlier must be gone as well.
  EXPECT_EQ(saver.getLegend(), nullptr);
  TestWindow grey;
  grey.list = &s.list;
  saver.setWindow(&grey);
  // Switched on again so that the missing legend below is due to the grey palette and not to the
  // setting.
  GeneralSettings::GetInstance()->ShowColorbarOnSave = true;
  saver.prepareLegend();
  EXPECT_EQ(saver.getLegend(), nullptr);
}

TEST_F(RouteTest, GreyWindowWithRegionsGivesMonochrome) {
  Series s(src, 1);
  TestWindow w;
  w.list = &s.list;
  // Plain black, so any other grey in the result must come from the picture with regions.
  host.picture = Plain(10, 6, 0, 0, 0);
  host.withRois = Plain(10, 6, 30, 60, 120);
  DicomSaver saver(&host, &db);
  saver.setWindow(&w);
  saver.setChoices(false, false, true);
  nImage &im = *s.images[0];
  ASSERT_TRUE(saver.updatenImage(&im));
  EXPECT_FALSE(im.isColour);
  EXPECT_EQ(im.greenPixels, nullptr);
  EXPECT_EQ(im.width, 10);
  EXPECT_EQ(im.height, 6);
  // The grey value is the mean of the three colours: (30 + 60 + 120) / 3 = 70.
  EXPECT_EQ(im.pixels[0], 70);
  // Level 128 and width 256 cover the full range of 8-bit values, matching high bit 7.
  EXPECT_EQ(im.windowLevel, 128);
  EXPECT_EQ(im.windowWidth, 256);
  EXPECT_EQ(*im.GetImageParameters()->photometricInterpretation, "MONOCHROME2");
  EXPECT_EQ(im.GetImageParameters()->highBit, 7);
}

TEST_F(RouteTest, ShorterImagesArePaddedBelow) {
  // Both live on the stack and lend the list their addresses; their pixel buffers are allocated by
  // hand to match pixelCount.
  nImage a(nullptr), b(nullptr);
  a.width = b.width = 2;
  a.height = 3;
  b.height = 1;
  a.pixelCount = 6;
  b.pixelCount = 2;
  a.pixels.reset(new int16_t[6]{1, 2, 3, 4, 5, 6});
  b.pixels.reset(new int16_t[2]{7, 8});
  ImageList list;
  list.Add(&a);
  list.Add(&b);
  DicomSaver saver(&host, &db);
  saver.justifyHeight(&list);
  EXPECT_EQ(b.height, 3);
  // Reads six values, so the buffer must have grown from 2 to 2 x 3. The old row stays on top and
  // the added rows are 0.
  EXPECT_EQ(std::vector<int16_t>(b.pixels.get(), b.pixels.get() + 6),
            (std::vector<int16_t>{7, 8, 0, 0, 0, 0}));
  EXPECT_EQ(a.height, 3);
}

// ---- the files every route writes, judged by the outside validator

TEST_F(RouteTest, EveryWrittenKindPassesTheValidator) {
  // save returns the number of images stored; the two flags say what the written files must look
  // like.
  struct Kind {
    const char *name;
    std::function<int(ImageList &, TestHost &)> save;
    bool secondaryCapture, geometry;
  };
  // Builds a window that set then adjusts and saves through it. Displayed size 8 counts as
  // unchanged, so geometry is kept unless set turns on zoom.
  auto window = [&](ImageList &list, TestHost &h, const std::function<void(TestWindow &)> &set) {
    TestWindow w;
    w.list = &list;
    w.displayed = 8;
    set(w);
    DicomSaver saver(&h, &db);
    return saver.StoreImages(&w);
  };
  const Kind kinds[] = {
      {"as loaded", [&](ImageList &l, TestHost &h) { return window(l, h, [](TestWindow &) {}); }, false,
       true},
      {"derived series",
       [&](ImageList &l, TestHost &h) { return window(l, h, [](TestWindow &w) { w.derived = true; }); }, true,
       true},
      {"derived series, anonymised",
       [&](ImageList &l, TestHost &h) {
         // Answers the one question that an anonymised window raises.
         h.answers = {TSaveHost::btYes};
         return window(l, h, [](TestWindow &w) { w.derived = w.anonymized = true; });
       },
       true, true},
      {"as displayed",
       [&](ImageList &l, TestHost &h) {
         h.fallback = TSaveHost::btYes;
         return window(l, h, [](TestWindow &w) { w.overlays = true; });
       },
       true, true},
      {"as displayed, zoomed",
       [&](ImageList &l, TestHost &h) {
         h.fallback = TSaveHost::btYes;
         return window(l, h, [](TestWindow &w) { w.overlays = w.zoom = true; });
       },
       true, false},
      {"secondary capture",
       [&](ImageList &l, TestHost &h) {
         SaveSCUnit unit(&h);
         // CreateSCSeries is called without a window and reports success as 1, which is turned
         // into the image count so that all kinds share one check.
         return unit.CreateSCSeries(&l, &db, -1, -1, false, 0, false) == 1 ? l.Count() : 0;
       },
       true, false},
      {"secondary capture with geometry",
       [&](ImageList &l, TestHost &h) {
         SaveSCUnit unit(&h);
         return unit.CreateSCSeries(&l, &db, -1, -1, false, 1, true) == 1 ? l.Count() : 0;
       },
       true, true},
  };
  int series = 40;
  for (const std::string part : {"HEAD", ""}) {
    for (const Kind &k : kinds) {
      SCOPED_TRACE(std::string(k.name) + (part.empty() ? ", no body part" : ", " + part));
      // Fresh sources each time: a series the database holds is not stored twice as loaded.
      ValidSeries s(Folder("valid-" + std::to_string(series)), 2, part);
      // A copy, because the kinds change answers and fallback.
      TestHost h = host;
      // Raised before use, so the first series is 41 although its source folder is valid-40.
      h.seriesNumber = ++series;
      // All kinds write into one store, so the new files are found by comparing the listings
      // before and after.
      const std::vector<std::string> before = Files(store);
      ASSERT_EQ(k.save(s.list, h), 2);
      std::vector<std::string> written;
      for (const std::string &f : Files(store))
        if (std::find(before.begin(), before.end(), f) == before.end())
          written.push_back(f);
      ASSERT_EQ(written.size(), 2u);
      for (const std::string &path : written) {
        SCOPED_TRACE(path);
        EXPECT_EQ(velm_test::Joined(velm_test::ValidatorErrors(path)), "");
        Stored f(path);
        // This is the UID of Secondary Capture Image Storage. Comparing the result with the flag
        // also checks that images stored as loaded are not turned into that class.
        EXPECT_EQ(f.text(DCM_SOPClassUID) == "1.2.840.10008.5.1.4.1.1.7", k.secondaryCapture);
        EXPECT_EQ(f.text(DCM_BodyPartExamined), part.empty() ? "<absent>" : part);
        // Without a body part the laterality must be present but empty; with HEAD it must be
        // missing altogether.
        EXPECT_EQ(f.text(DCM_Laterality), part.empty() ? "" : "<absent>");
        if (k.secondaryCapture) {
          // With geometry the orientation is written as left and posterior; without it the element
          // is still there, but empty.
          EXPECT_EQ(f.text(DCM_PatientOrientation), k.geometry ? "L\\P" : "");
        }
      }
    }
  }
}
