// The busy cursor of the window domain's long operations: each shows it in
// its window and puts a cursor back at the end, also when the operation
// fails with an exception. The arithmetic, smoothing, reslicing and line
// profile paste put the normal cursor back; the overlays, the mosaic split,
// the NIfTI load and the movie put back the cursor the window had before.

#include "app/domain/ProcessDialogs.h"
#include "app/domain/WinDomain.h"
#include "app/domain/WinDomainContainer.h"
#include "app/fileio/AnalyzeFileIO.h"
#include "app/fileio/FileIOFactory.h"
#include "app/fileio/PictureFileIO.h"
#include "app/tests/AppTestSupport.h"
#include "mapcalc/ArithmAttrib.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TPaletteManager.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "tagkit/tests/TestEnv.h"
#include "utilities/Clipboard.h"
#include "utilities/math/MathArrays.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A window whose cursor is what it was last set to; it records every
// change, and its file dialog answers `files`.
class CursorWindow : public ParentWindow {
public:
  // Sets the current value and also keeps the history, because the test needs both: the first
  // change must be the busy cursor, the last one the cursor put back.
  void setCursor(WinCursorType c) override {
    cursor = c;
    changes.push_back(c);
  }
  WinCursorType getCurrentCursor() override { return cursor; }
  // The exception starts at the point where the domain asks for its result window, so a row can
  // test the failing path with sound images.
  WinDomain *newDerivedDomain(bool a, bool b, bool c, QWidget *w) override {
    if (failDerived)
      throw plat::Exception("no window");
    return ParentWindow::newDerivedDomain(a, b, c, w);
  }
  bool runOpenFileDialog(const std::string &, const std::string &, const std::string &,
                         TOpenOptions) override {
    // Answers as a user who confirmed the dialog; the domain then gets the names from
    // getOpenFileNameList, which hands out the address of the member, so the window keeps the
    // list.
    return true;
  }
  plat::TStringList *getOpenFileNameList() override { return &files; }

  // The test writes its starting cursor here directly and not through setCursor, so `changes`
  // holds only what the operation itself did.
  WinCursorType cursor = NormalCursor;
  std::vector<WinCursorType> changes;
  bool failDerived = false;
  plat::TStringList files;
};

// The overlay reader: loads nothing, or fails.
class OverlayReader : public ImageFileIO {
public:
  explicit OverlayReader(bool fails) : fails(fails) {}
  // Without a failure it returns with no image added, which is enough for rows that look only at
  // the cursor.
  void loadImageSeries(plat::TStringList *, WinDomain *, int, int, int, LoadProgress, void *) override {
    if (fails)
      throw plat::Exception("unreadable overlay");
  }
  void saveImage(std::string, TImage *, WinDomain *, std::string) override {}
  void saveAllImages(std::string, std::string, TImage *, WinDomain *) override {}
  bool fails;
};

class SmoothingDialog : public ProcessDialogs {
public:
  // Takes the place of a user who accepts: the settings are filled in and true lets the smoothing
  // go on, with threeD off.
  bool GaussSmooth(QWidget *, GaussSmoothStruct &settings, bool &threeD) override {
    settings = GaussSmoothStruct{4, 4, 4, 2, 2, 2};
    threeD = false;
    return true;
  }
};

class MovieOptions : public PictureSource {
public:
  bool AviOptions(QWidget *, int &, int &, int &, int) override { return true; }
};

// Pixel k gets k + offset. Ramp(2, 1, 1) holds 1 and 2, and its imageMax and windowMax are 3, one
// above the largest pixel. With a null imageType the type and the modality stay as NewImage made
// them.
nImage *Ramp(int w, int h, int offset, const char *imageType = nullptr) {
  return NewImage(w, h, [&](nImage &im, ImagePar &p) {
    for (int k = 0; k < im.pixelCount; ++k)
      im.pixels[size_t(k)] = int16_t(k + offset);
    im.windowWidth = 100;
    im.windowLevel = 50;
    im.imageMax = im.windowMax = int16_t(im.pixelCount + offset);
    p.pixelSpacingRow = p.pixelSpacingColumn = p.sliceSpacing = 1.0f;
    if (imageType) {
      p.imageType = std::string(imageType);
      p.modality = MOD_MR;
    }
  });
}

// Four 4 x 4 images as two slices of two volumes, with identical affine
// matrices.
void TwoVolumes(WinDomain &d) {
  // The offsets 0, 10, 20 and 30 give each image other pixels. The four images must equal
  // sliceCount times dynScanCount, 2 x 2.
  FillSeries(d, 4, [](int i) { return Ramp(4, 4, 10 * i); });
  ImageSeries &s = d.imageSeries;
  s.sliceCount = 2;
  s.dynScanCount = 2;
  // Rows and columns count from 1 here: 2 on the diagonal, 5 in the rest of the fourth column, 0
  // elsewhere.
  utilities::WorkMatrix4 m;
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      m[r][c] = r == c ? 2.0f : (c == 4 ? 5.0f : 0.0f);
  s.addAffineMatrix(m.get());
  s.addAffineMatrix(m.get());
}

// Two 12 x 12 mosaics of 2 x 2 tiles.
void Mosaics(WinDomain &d) {
  // A 12 x 12 image with two tiles each way has tiles of 6 x 6, and the four tiles match
  // mosaicSlices. Change these numbers together.
  FillSeries(d, 2, [](int i) { return Ramp(12, 12, i, "ORIGINAL\\PRIMARY\\M\\ND\\MOSAIC"); });
  ImageSeries &s = d.imageSeries;
  s.mosaicByImageType = true;
  s.mosaicTilesX = s.mosaicTilesY = 2;
  s.mosaicSlices = 4;
  s.geometry.ImOrient = ioAxial;
  s.geometry.X_Xorient = s.geometry.Y_Yorient = 1;
}

// One row of the table. `run` prepares the domain and starts the operation; `throws` says whether
// an exception reaches the caller, so a failure that the domain only reports to the user counts as
// false.
struct Site {
  const char *name;
  // What the cursor is at the end: the previous one, or always the normal one.
  bool putsPreviousBack;
  bool throws;
  std::function<void(CursorWindow &, WinDomain &)> run;
};

// The palettes, settings, registry, dialogs and container are global, so the fixture sets them
// before each test and puts them back afterwards; otherwise the result would depend on the order
// of the tests.
class BusyCursorTest : public ::testing::Test {
protected:
  void SetUp() override {
    TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
    TPaletteManager::GetInstance()->UpdateDefaultUnderlayPalette(0, 255);
    *ArithmAttrib::GetInstance() = ArithmAttrib();
    GeneralSettings::GetInstance()->SclMax = 5000;
  }
  void TearDown() override {
    // The loop cleans up after each round too, but a failed ASSERT leaves the test at once and
    // skips that, so the same steps are needed here.
    FileIOFactory::clearInstance();
    setPictureSource(nullptr);
    setProcessDialogs(nullptr);
    WinDomainContainer::deleteInstance();
    *ArithmAttrib::GetInstance() = ArithmAttrib();
    *GeneralSettings::GetInstance() = GeneralSettings();
  }
  // As a member it is in place before SetUp and goes after TearDown, so messages from the clean-up
  // are caught as well.
  MessageCatcher messages;
};

} // namespace

TEST_F(BusyCursorTest, EachSitePutsItsCursorBackAlsoAfterAFailure) {
  const auto overlayReader = [](bool fails) {
    FileIOFactory::getInstance()->clearAllHandlers();
    // The registry owns a handler it has accepted, hence the plain new. Clearing first leaves this
    // reader as the only handler.
    FileIOFactory::getInstance()->registerHandler(new OverlayReader(fails), ".ovlanalyze");
  };
  // ArithmAttrib is reset once per test and not between rows, so a value set by one row, such as
  // imSource or imArithmType, is not put back by the loop. A new arithmetic row should set every
  // value it depends on.
  const Site sites[] = {
      {"intra-series arithmetic (fails inside, shown)", false, false,
       [](CursorWindow &, WinDomain &d) {
         // The factor 0 makes both images the same, with the pixels 0 and 1.
         FillSeries(d, 2, [](int i) { return Ramp(2, 1, 0 * i); });
         ArithmAttrib::GetInstance()->imSource = 4;
         d.doImageArithmetics(static_cast<ParMapType>(4));
       }},
      {"intra-series arithmetic without a result window", false, true,
       [](CursorWindow &w, WinDomain &d) {
         FillSeries(d, 2, [](int i) { return Ramp(2, 1, i); });
         // Unlike the row before, this failure is expected to leave doImageArithmetics as an
         // exception.
         w.failDerived = true;
         d.doImageArithmetics(static_cast<ParMapType>(4));
       }},
      {"inter-series arithmetic without a second series", false, false,
       [](CursorWindow &, WinDomain &d) {
         FillSeries(d, 2, [](int i) { return Ramp(2, 1, i); });
         d.doImageArithmetics(static_cast<ParMapType>(5));
       }},
      {"inter-series arithmetic without a result window", false, true,
       [](CursorWindow &w, WinDomain &d) {
         FillSeries(d, 2, [](int i) { return Ramp(2, 1, i); });
         w.failDerived = true;
         d.doImageArithmetics(static_cast<ParMapType>(5));
       }},
      {"pCASL quantification (fails inside, shown)", false, false,
       [](CursorWindow &, WinDomain &d) {
         FillSeries(d, 2, [](int i) { return Ramp(2, 1, i); });
         ArithmAttrib::GetInstance()->imArithmType = 11;
         d.doImageArithmetics(static_cast<ParMapType>(4));
       }},
      {"pCASL quantification without a result window", false, true,
       [](CursorWindow &w, WinDomain &d) {
         FillSeries(d, 2, [](int i) { return Ramp(2, 1, i); });
         ArithmAttrib::GetInstance()->imArithmType = 11;
         w.failDerived = true;
         d.doImageArithmetics(static_cast<ParMapType>(4));
       }},
      {"Gaussian smoothing", false, false,
       [](CursorWindow &, WinDomain &d) {
         // Static because setProcessDialogs gets its address, and the loop takes it out only after
         // this function has returned.
         static SmoothingDialog dialog;
         setProcessDialogs(&dialog);
         FillSeries(d, 3, [](int i) { return Ramp(9, 9, i); });
         // Makes the three images the slices of one volume.
         d.imageSeries.sliceCount = 3;
         d.doGaussSmooth();
       }},
      {"reslicing", false, false,
       [](CursorWindow &, WinDomain &d) {
         TwoVolumes(d);
         d.reslice();
       }},
      {"line profile paste", false, false,
       [](CursorWindow &, WinDomain &d) {
         // The fields are separated by CR LF. The next row has the same text except for "four" in
         // place of 4, so its exception can only come from reading that number.
         clipboard().setText("LineProfile\r\nMEDIUM\r\n3\r\n4\r\n50\r\n60\r\n");
         d.pasteLineProfile();
       }},
      {"line profile paste of a number that is none", false, true,
       [](CursorWindow &, WinDomain &d) {
         clipboard().setText("LineProfile\r\nMEDIUM\r\n3\r\nfour\r\n50\r\n60\r\n");
         d.pasteLineProfile();
       }},
      {"a series as overlay", true, false,
       [](CursorWindow &, WinDomain &d) {
         FillSeries(d, 2, [](int i) { return Ramp(2, 2, i); });
         auto *source = new WinDomain(); // the container frees it
         FillSeries(*source, 2, [](int i) { return Ramp(2, 2, 10 * i); });
         d.addWinDomainAsOverlay(source, false);
         d.deleteOverlayLists();
       }},
      {"overlay files", true, false,
       [&](CursorWindow &w, WinDomain &d) {
         overlayReader(false);
         d.addOvlFromFile(&w.files);
       }},
      {"overlay files that fail", true, true,
       [&](CursorWindow &w, WinDomain &d) {
         overlayReader(true);
         d.addOvlFromFile(&w.files);
       }},
      {"overlay files chosen in the dialog", true, false,
       [&](CursorWindow &, WinDomain &d) {
         // The names come from the window's own list, which the loop filled with overlay.nii, not
         // from an argument as in the rows above.
         overlayReader(false);
         d.loadOverlay();
       }},
      {"overlay files chosen in the dialog that fail", true, true,
       [&](CursorWindow &, WinDomain &d) {
         overlayReader(true);
         d.loadOverlay();
       }},
      {"mosaic split", true, false,
       [](CursorWindow &, WinDomain &d) {
         Mosaics(d);
         // A failed ASSERT returns only from this lambda; the loop still runs its cursor checks
         // and goes on.
         ASSERT_NE(d.splitMosaic(false, true), nullptr); // the window owns the result
       }},
      {"NIfTI load of a file that is not there", true, true,
       [](CursorWindow &, WinDomain &d) {
         plat::TStringList files;
         // NewPath only makes up a name and nothing writes the file, so the load must fail, and
         // the busy cursor must have been set before that.
         files.Add(tagkit_test::NewPath("missing") + ".nii");
         // Used directly, so no handler has to be registered for this row.
         ImageAnalyzeFileIO io;
         io.loadImageSeries(&files, &d, 1, 1, 1, nullptr, nullptr);
       }},
      {"movie", true, false,
       [](CursorWindow &, WinDomain &d) {
         static MovieOptions options;
         setPictureSource(&options);
         FillSeries(d, 3, [](int i) { return Ramp(8, 8, i); });
         AVIFileIO avi;
         avi.saveAllImages(tagkit_test::NewPath("movie") + ".avi", "", nullptr, &d);
       }},
  };
  // Both starting cursors are needed. From the normal cursor both rules end in the normal one;
  // only a start with the busy cursor tells them apart, since a row that puts the previous one
  // back must then end busy and the others normal.
  for (const Site &site : sites)
    for (WinCursorType before : {NormalCursor, BusyCursor}) {
      SCOPED_TRACE(std::string(site.name) + (before == BusyCursor ? ", busy before" : ", normal before"));
      CursorWindow window;
      window.files.Add("overlay.nii");
      window.cursor = before;
      // Declared after the window and therefore freed before it, also when an ASSERT leaves the
      // round early; the domain holds a pointer to the window.
      auto domain = std::make_unique<WinDomain>(&window);
      window.domain = domain.get();
      bool thrown = false;
      try {
        site.run(window, *domain);
      } catch (const std::exception &) {
        // The exception is only noted, so that the cursor can be checked after a failure and the
        // remaining rows still run.
        thrown = true;
      }
      EXPECT_EQ(thrown, site.throws);
      const WinCursorType after = site.putsPreviousBack ? before : NormalCursor;
      // An ASSERT, because front() and back() on an empty vector are undefined.
      ASSERT_FALSE(window.changes.empty());
      EXPECT_EQ(window.changes.front(), BusyCursor);
      EXPECT_EQ(window.changes.back(), after);
      EXPECT_EQ(window.cursor, after);
      // The domain goes first, while its window, the handlers and the dialogs it may use still
      // exist.
      domain.reset();
      FileIOFactory::clearInstance();
      setProcessDialogs(nullptr);
      setPictureSource(nullptr);
    }
}
