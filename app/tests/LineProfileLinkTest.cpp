// The line profile's samples and curve, and the linked-window set.

#include "app/domain/LinkedWindows.h"
#include "app/tests/AppTestSupport.h"
#include "app/view/LineProfile.h"
#include "app/view/TRenderer.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TPaletteManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A domain that snaps screen points as an unzoomed window does: one image
// pixel per displayed/columns screen pixels.
class SnappingDomain : public WinDomain {
public:
  // Scales a screen point to an image pixel and clamps it to the image. For a 128-pixel image
  // displayed at 256, x = 100 gives pixel 50. The width serves both directions, so images must be
  // square; without a current image both results are 0. The screen point itself is not moved.
  int getNearestImagePixelPoint(int &x, int &y, int *px, int *py) override {
    const int c = currentImage ? currentImage->width : 1;
    *px = std::clamp(x * c / displayedImageSize, 0, c - 1);
    *py = std::clamp(y * c / displayedImageSize, 0, c - 1);
    return y;
  }
};

// Provides one uniform 256 x 256 image and a screen bitmap of the same size, so sample counts and
// curve heights can be worked out by hand.
class LineProfileTest : public ::testing::Test {
protected:
  void SetUp() override {
    settings = *GeneralSettings::GetInstance();
    // With raw playback on, the curve is scaled from the image values and not from the colours on
    // the screen.
    GeneralSettings::GetInstance()->isPlayBackRaw = true;
    TPaletteManager::GetInstance()->UpdateDefaultUnderlayPalette(0, 255);
    // SetUp can run a second time within a test, so the images of the first run are removed before
    // the series is filled again.
    if (domain.imageSeries.activeImageArray)
      domain.imageSeries.activeImageArray->deleteItems();
    FillSeries(domain, 1, [&](int) {
      nImage *im = NewImage(256, 256);
      for (int i = 0; i < im->pixelCount; ++i)
        im->pixels[i] = static_cast<int16_t>(fill);
      return im;
    });
    screen.SetSize(256, 256);
  }
  void TearDown() override { *GeneralSettings::GetInstance() = settings; }
  // Sets the two points that a mouse drag would leave in the domain; UpdateProfile reads the line
  // from there.
  void Line(int x1, int y1, int x2, int y2) {
    domain.mouseOrigin = {x1, y1};
    domain.mouseMovePt = {x2, y2};
  }
  GeneralSettings settings;
  // The value of every pixel. It is read while SetUp builds the image, so a change takes effect
  // only after another SetUp.
  int fill = 10;
  SnappingDomain domain;
  TRGBBitmap screen;
};

TEST_F(LineProfileTest, ShortLinesKeepThePreviousSamples) {
  TLineProfile p(&domain);
  Line(10, 100, 50, 100);
  p.UpdateProfile(&screen);
  ASSERT_EQ(p.getPoints().size(), 40u);
  // Erases the first profile from the bitmap. Without this the check for an all-black screen below
  // would find the old drawing.
  Renderer::deletePreviousOutline(&screen);
  // One pixel across and one down, a length of about 1.4, is too short for a profile, so the 40
  // earlier samples must remain.
  Line(10, 100, 11, 101);
  p.UpdateProfile(&screen);
  EXPECT_EQ(p.getPoints().size(), 40u);
  EXPECT_TRUE(std::all_of(screen.pixels.begin(), screen.pixels.end(), [](uint8_t b) { return b == 0; }))
      << "nothing drawn";
}

TEST_F(LineProfileTest, CurveStaysAboveHorizontalLinesEitherWay) {
  for (bool leftToRight : {true, false}) {
    TLineProfile p(&domain);
    if (leftToRight)
      Line(20, 100, 120, 100);
    else
      Line(120, 100, 20, 100);
    p.UpdateProfile(&screen);
    // One sample for each pixel of length.
    ASSERT_EQ(p.getPoints().size(), 100u);
    EXPECT_EQ(p.getAmplitude(), 70);
    // Drawn right to left, sin(angle) is a hair above 0 and the samples
    // truncate to row 99.
    for (size_t i = 0; i < p.getCurve().size(); ++i) {
      // All values are equal, so each one is the maximum and is drawn at the full amplitude of 70.
      EXPECT_EQ(p.getCurve()[i].Y, p.getPoints()[i].y - 70) << "amplitude 70 above the line, " << leftToRight;
      EXPECT_GE(p.getPoints()[i].y, 99);
    }
    // Sample 40 lies at x = 60 in one direction and near x = 80 in the other. The curve is flat,
    // so its row also holds at x = 60 and the red pixel is found either way.
    EXPECT_EQ(Renderer::GetPixel(screen, 60, p.getCurve()[40].Y), 0xFF0000u);
    EXPECT_FLOAT_EQ(p.getPoints()[5].value, 10.0f);
  }
}

TEST_F(LineProfileTest, VerticalLinesUpAndDownHaveAllSamples) {
  for (int dir : {1, -1}) {
    TLineProfile p(&domain);
    // Rows grow downwards, so the first pass draws from 50 down to 150 and the second from 150
    // back up.
    Line(100, dir > 0 ? 50 : 150, 100, dir > 0 ? 150 : 50);
    p.UpdateProfile(&screen);
    EXPECT_EQ(p.getPoints().size(), 100u) << dir;
  }
}

TEST_F(LineProfileTest, NegativeValuesOnlyScaleByOne) {
  fill = -3;
  // Builds the image again with the new value; the one made before the test body still holds 10.
  SetUp();
  TLineProfile p(&domain);
  Line(20, 100, 60, 100);
  p.UpdateProfile(&screen);
  ASSERT_FALSE(p.getCurve().empty());
  // v = 70 x -3 / 1.0: the curve goes below the line.
  EXPECT_EQ(p.getCurve()[3].Y, 100 + 210);
}

TEST_F(LineProfileTest, ColourPaletteSwitchesToRawPixels) {
  GeneralSettings::GetInstance()->isPlayBackRaw = false;
  // Colours from this palette do not stand for grey levels, so UpdateProfile reports it once and
  // turns raw playback on in the shared settings.
  domain.activePaletteType = ptHot;
  MessageCatcher msgs;
  TLineProfile p(&domain);
  Line(20, 100, 60, 100);
  p.UpdateProfile(&screen);
  ASSERT_EQ(msgs.texts.size(), 1u);
  EXPECT_EQ(msgs.texts[0], "Cannot use screen pixels for line profile curve when color palette is used.\nRaw "
                           "pixels used for line profile rendeing");
  EXPECT_TRUE(GeneralSettings::GetInstance()->isPlayBackRaw);
}

TEST_F(LineProfileTest, ScreenValuesScaleTheCurveWithoutRawPixels) {
  GeneralSettings::GetInstance()->isPlayBackRaw = false;
  // Paints the row under the line: half red up to x = 39, full red from there on. Samples 0 to 19
  // fall on the darker part.
  for (int x = 0; x < 256; ++x)
    Renderer::SetPixel(screen, x, 100, x < 40 ? 0x800000 : 0xFF0000);
  TLineProfile p(&domain);
  Line(20, 100, 60, 100);
  p.UpdateProfile(&screen);
  EXPECT_EQ(p.getPoints()[0].screenValue, 0x80);
  // Integer arithmetic: 70 x 128 / 255 = 35, so the curve is at row 65.
  EXPECT_EQ(p.getCurve()[0].Y, 100 - 70 * 128 / 255);
  // Sample 30 is at x = 50, where the red value is 255, and so reaches the full 70 rows above the
  // line.
  EXPECT_EQ(p.getCurve()[30].Y, 30);
}

// Three windows' domains with five images each, plus the shared set that links them.
class LinkedWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    settings = *GeneralSettings::GetInstance();
    TPaletteManager::GetInstance()->UpdateDefaultUnderlayPalette(0, 255);
    for (auto &d : domains) {
      d = std::make_unique<WinDomain>();
      FillSeries(*d, 5, [](int) { return NewImage(4, 4); });
      d->imageRect = {0, 0, 4, 4};
    }
  }
  void TearDown() override {
    // Runs while the domains still exist, since clearing the set also resets their linked flags;
    // the fixture's members are destroyed only after TearDown.
    LinkedWindows::clearInstance();
    *GeneralSettings::GetInstance() = settings;
  }
  GeneralSettings settings;
  std::unique_ptr<WinDomain> domains[3];
};

TEST_F(LinkedWindowsTest, LinkingTwiceKeepsOneEntry) {
  LinkedWindows *l = LinkedWindows::getInstance();
  l->linkWindow(domains[0].get());
  l->linkWindow(domains[0].get());
  EXPECT_EQ(l->count(), 1);
  EXPECT_TRUE(domains[0]->windowLinked);
  LinkedWindows::clearInstance();
  EXPECT_FALSE(domains[0]->windowLinked);
}

TEST_F(LinkedWindowsTest, NewcomersTakeTheFirstWindowsState) {
  // Window levels are to be carried over as well, which the check for 77 below depends on.
  GeneralSettings::GetInstance()->linkWL = true;
  domains[0]->scrollAndUpdate(3, true);
  domains[0]->setZoom(true, true);
  domains[0]->setZoomRect(1, 1, 2, 2, true);
  domains[0]->currentImage->windowMax = 77;
  // Starts the second window at another image, so that finding it at 3 later shows the position
  // was taken over.
  domains[1]->scrollAndUpdate(1, true);
  LinkedWindows *l = LinkedWindows::getInstance();
  // The order matters: the window linked first supplies the state that later ones receive.
  l->linkWindow(domains[0].get());
  l->linkWindow(domains[1].get());
  EXPECT_EQ(domains[1]->getCurrentIndex(), 3);
  ASSERT_TRUE(domains[1]->getZoomRect());
  EXPECT_EQ(domains[1]->getZoomRect()->left, domains[0]->getZoomRect()->left);
  EXPECT_EQ(domains[1]->currentImage->windowMax, 77);

  // Changing the second moves the first; the third then takes the first's state.
  domains[1]->scrollAndUpdate(4, true);
  EXPECT_EQ(domains[0]->getCurrentIndex(), 4);
  domains[1]->setZoom(false, true);
  EXPECT_FALSE(domains[0]->getZoomOn());
  domains[0]->scrollAndUpdate(2, true);
  l->linkWindow(domains[2].get());
  EXPECT_EQ(domains[2]->getCurrentIndex(), 2);
  // The second window was already linked and had followed the first from 4 to 2.
  EXPECT_EQ(domains[1]->getCurrentIndex(), 2);
}

TEST_F(LinkedWindowsTest, SwitchedOffLinksAndClosingWindows) {
  // Each kind of link has its own switch: with scrolling unlinked the other windows stay at image
  // 0, while smoothing still spreads.
  GeneralSettings::GetInstance()->linkScroll = false;
  LinkedWindows *l = LinkedWindows::getInstance();
  for (auto &d : domains)
    l->linkWindow(d.get());
  domains[0]->scrollAndUpdate(3, true);
  EXPECT_EQ(domains[1]->getCurrentIndex(), 0);
  domains[0]->setSmooth(true, true);
  EXPECT_TRUE(domains[2]->getSmoothOn()) << "linkSmooth is on";

  // Destroying a domain takes it out of the set. The third one moves up to index 1, and no pointer
  // to the destroyed domain may remain.
  domains[1].reset();
  EXPECT_EQ(l->count(), 2);
  EXPECT_EQ(l->domainAt(1), domains[2].get());
  domains[0]->setSmooth(false, true);
  EXPECT_FALSE(domains[2]->getSmoothOn()) << "the others stay linked";
}

} // namespace
