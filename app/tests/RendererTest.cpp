// The renderer on plain bitmaps: grey and overlay mapping, blending,
// composition onto the window's picture, pending rescale and smoothing.

#include "app/tests/AppTestSupport.h"
#include "app/view/TRenderer.h"
#include "pixstore/TAttWin.h"
#include "pixstore/TPaletteManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class RendererTest : public ::testing::Test {
protected:
  // The renderer of the test's domain, as its image window makes it.
  Renderer Draw() { return Renderer(domain.get(), domain->smoothBitmap, domain->compositeStale); }
  // The palette manager is a singleton shared between tests, so the default palette is set back to
  // the range 0 to 255 before the new domain's bitmap takes its copy.
  void SetUp() override {
    TPaletteManager::GetInstance()->UpdateDefaultUnderlayPalette(0, 255);
    domain = std::make_unique<WinDomain>();
    domain->bitmap->palette = TPaletteManager::GetInstance()->GetCopyOfDefaultUnderlayPalette();
  }
  // A one-row image of the given values with the window lo..hi.
  nImage *Row(const std::vector<int> &values, int lo, int hi) {
    // The pointer returned below stays owned by the domain's series and is good only until the
    // next Row or Clear.
    Clear();
    FillSeries(*domain, 1, [&](int) {
      nImage *im = NewImage(static_cast<int>(values.size()), 1);
      for (size_t i = 0; i < values.size(); ++i)
        im->pixels[i] = static_cast<int16_t>(values[i]);
      im->windowMin = static_cast<int16_t>(lo);
      im->windowMax = static_cast<int16_t>(hi);
      return im;
    });
    return domain->currentImage;
  }
  // With no target bitmap, the result is read as palette indices from the domain's own bitmap,
  // before any colour is looked up.
  std::vector<int> Indices() {
    Draw().UpdateBitmap(nullptr);
    return std::vector<int>(domain->bitmap->pixels.begin(), domain->bitmap->pixels.end());
  }
  // Adds an overlay plane with the given values and window, palette of n greys.
  OverlaySpec *AddOverlay(const std::vector<int> &values, int lo, int hi, int n = 255) {
    // Row must have run first, since the plane is attached to the current image, and values needs
    // one entry per pixel of it.
    nImage *im = domain->currentImage;
    im->overlays = std::make_unique<OverlayList>();
    auto plane = std::make_unique<OverlayStruct>(im);
    plane->values = std::make_unique<int16_t[]>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
      plane->values[i] = static_cast<int16_t>(values[i]);
    plane->windowMin = static_cast<int16_t>(lo);
    plane->windowMax = static_cast<int16_t>(hi);
    im->overlays->push_back(std::move(plane));
    // The list holds raw pointers, so the old specs are deleted by hand. A spec returned by an
    // earlier call dangles from here on.
    if (domain->overlaySpecs)
      for (OverlaySpec *old : *domain->overlaySpecs)
        delete old;
    domain->overlaySpecs = std::make_unique<OverlaySpecList>();
    auto *spec = new OverlaySpec();
    // The length is stored in eight bits: 255 is the largest n that fits, and 256 would become 0.
    spec->paletteLength = static_cast<uint8_t>(n);
    PaletteEntries e;
    // Only the first component rises, so index 254 shows as 0xFE0000 and can be told from the grey
    // picture below it.
    for (int i = 0; i < n; ++i)
      e.push_back({static_cast<uint8_t>(i), 0, 0, 0});
    spec->colourBitmap->palette = MakePalette(e);
    domain->overlaySpecs->push_back(spec);
    return spec;
  }
  // The images of an earlier fill go before the next one.
  void Clear() {
    if (domain->imageSeries.activeImageArray)
      domain->imageSeries.activeImageArray->deleteItems();
    // The pointer would otherwise still name an image of the series just emptied.
    domain->currentImage = nullptr;
  }
  void TearDown() override {
    if (domain && domain->overlaySpecs)
      for (OverlaySpec *s : *domain->overlaySpecs)
        delete s;
    // Dropping the list here keeps the domain's destruction from meeting pointers that were
    // deleted above.
    if (domain)
      domain->overlaySpecs.reset();
  }
  std::unique_ptr<WinDomain> domain;
};

TEST_F(RendererTest, GreyMappingThroughTheWindow) {
  // The window becomes 100..101, so 100 maps to 0 and 101 to the top index 254, while 50 and 30000
  // are clamped to the ends.
  Row({50, 100, 101, 30000}, 100, 100);
  EXPECT_EQ(Indices(), (std::vector<int>{0, 0, 254, 254})) << "main window widens an empty window by 1";
  domain->isDerived = true;
  // Here the window becomes 100..200, and 150 gives 50 * 254 / 100 = 127.
  Row({100, 150, 200, 201}, 100, 100);
  EXPECT_EQ(Indices(), (std::vector<int>{0, 127, 254, 254})) << "derived window widens it by 100";
  domain->isDerived = false;

  std::vector<int> ramp, inverted;
  // A window of 0..254 has as many steps as there are indices, so each value maps to itself and
  // inversion gives 254 - v.
  for (int v = 0; v <= 254; ++v) {
    ramp.push_back(v);
    inverted.push_back(254 - v);
  }
  Row(ramp, 0, 254);
  EXPECT_EQ(Indices(), ramp);
  domain->paletteInverted = true;
  EXPECT_EQ(Indices(), inverted);
  domain->paletteInverted = false;
  // The image's own flag must invert just as the domain's does; the domain's is cleared first
  // because the two are tested one at a time.
  domain->currentImage->invertedGrey = true;
  EXPECT_EQ(Indices(), inverted);
}

TEST_F(RendererTest, WindowAtTheTopOfTheRangeDoesNotWrap) {
  // Widening the window by 1 gives 32768, which does not fit in 16 bits. Computed without
  // wrapping, 32767 is the bottom of the window and maps to 0.
  Row({-32768, 0, 32767}, 32767, 32767);
  EXPECT_EQ(Indices(), (std::vector<int>{0, 0, 0}));
}

TEST_F(RendererTest, PendingRescaleSaturatesAndSetsTheRange) {
  nImage *im = Row({100, -100, 3}, 0, 100);
  // The expected values are 100 * 1000 + 2 = 100002, held at 32767, then -99998, held at -32768,
  // and 3 * 1000 + 2 = 3002.
  im->rescalePending = true;
  im->rescaleSlope = 1000.0f;
  im->rescaleIntercept = 2;
  Draw().rescaleWhenNeeded();
  EXPECT_EQ(im->pixels[0], 32767);
  EXPECT_EQ(im->pixels[1], -32768);
  EXPECT_EQ(im->pixels[2], 3002);
  EXPECT_EQ(im->imageMax, 32767);
  EXPECT_EQ(im->imageMin, -32768);
  EXPECT_FALSE(im->rescalePending);
  // Were the rescale applied a second time, 3002 would saturate to 32767.
  im->rescalePending = true;
  domain->isDerived = true; // derived windows show their values as they are
  Draw().rescaleWhenNeeded();
  EXPECT_EQ(im->pixels[2], 3002);
}

TEST_F(RendererTest, OverlayIndicesAboveTheMinimumStayVisible) {
  Row({0, 0, 0, 0, 0}, 0, 10);
  OverlaySpec *spec = AddOverlay({10, 11, 500, 9, 12}, 10, 20, 255);
  Indices();
  // This is a reference, so the checks after the second Indices call see the redrawn pixels.
  const auto &ob = spec->colourBitmap->pixels;
  EXPECT_EQ(ob[0], 0) << "the minimum is transparent";
  EXPECT_GE(ob[1], 1);
  EXPECT_EQ(ob[2], 254) << "clamped to the maximum";
  EXPECT_EQ(ob[3], 0);
  spec->flag1 = true; // inverted palette
  Indices();
  EXPECT_EQ(ob[2], 1) << "inverted top becomes index 0, shown as 1";
  // The value 12 lies 2/10 up the window, at 50.8 of 254, which inverted comes to 203.
  EXPECT_EQ(ob[4], 254 - 51);

  // This deletes spec, so the loop below fetches the new one from the list.
  AddOverlay({10, 11, 500, 9, 12}, 10, 10);
  Indices();
  for (uint8_t v : (*domain->overlaySpecs)[0]->colourBitmap->pixels)
    EXPECT_EQ(v, 0) << "an empty overlay window shows nothing";
}

TEST(RendererBlend, OpacityMixesNonBlackPixels) {
  struct Case {
    float opacity;
    uint32_t overlay, target, expected;
  };
  // In the first case each channel is halved and added: C8 gives 64, 64 gives 32, and the target's
  // C8 gives 64. In the second, a black overlay leaves the target whole instead of darkening it to
  // 0x000064.
  const Case cases[] = {{0.5f, 0xC86400, 0x0000C8, 0x643264},
                        {0.5f, 0x000000, 0x0000C8, 0x0000C8},
                        {0.0f, 0xFFFFFF, 0x123456, 0x123456},
                        {1.0f, 0x102030, 0x123456, 0x102030}};
  for (const Case &c : cases) {
    TPaletteBitmap ov;
    ov.SetSize(1, 1);
    // Index 1 is used even for the black case, so there it is the colour and not index 0 that
    // makes the pixel transparent.
    ov.pixels[0] = 1;
    ov.palette = MakePalette({{0, 0, 0, 0},
                              {static_cast<uint8_t>(c.overlay >> 16), static_cast<uint8_t>(c.overlay >> 8),
                               static_cast<uint8_t>(c.overlay), 0}});
    TRGBBitmap target, scratch;
    target.SetSize(1, 1);
    Renderer::SetPixel(target, 0, 0, c.target);
    Renderer::alphaBlendOverlay(c.opacity, &ov, &target, &scratch);
    EXPECT_EQ(Renderer::GetPixel(target, 0, 0), c.expected) << c.opacity << " " << std::hex << c.overlay;
  }
}

TEST(RendererFilter, ParameterFollowsTheVisibleWidth) {
  EXPECT_EQ(Renderer::FilterParameter(128, 256), 50);
  EXPECT_EQ(Renderer::FilterParameter(256, 256), 70);
  EXPECT_EQ(Renderer::FilterParameter(512, 256), -1);
  EXPECT_EQ(Renderer::FilterParameter(1, 512), 1);
}

TEST_F(RendererTest, ScreenShowsTheStretchedPictureWithOverlays) {
  // Each of the two pixels covers 128 screen columns, so the edge falls between columns 127 and
  // 128.
  Row({0, 254}, 0, 254);
  TRGBBitmap screen;
  screen.SetSize(256, 256);
  Draw().UpdateBitmap(&screen);
  EXPECT_EQ(Renderer::GetPixel(screen, 0, 0), 0x000000u);
  EXPECT_EQ(Renderer::GetPixel(screen, 127, 255), 0x000000u);
  EXPECT_EQ(Renderer::GetPixel(screen, 128, 0), 0xFEFEFEu);
  EXPECT_EQ(Renderer::GetPixel(screen, 255, 255), 0xFEFEFEu);

  // The right and bottom edges are exclusive: 1..2 selects the second pixel alone. UpdateScreen
  // suffices, as the grey mapping has not changed.
  domain->zoomRect = std::make_unique<TRect>(TRect{1, 0, 2, 1});
  Draw().UpdateScreen(&screen);
  EXPECT_EQ(Renderer::GetPixel(screen, 0, 0), 0xFEFEFEu) << "the zoom rectangle fills the picture";
  domain->zoomRect.reset();

  OverlaySpec *spec = AddOverlay({0, 20}, 0, 20, 255);
  spec->opacity = 1.0f;
  Draw().UpdateBitmap(&screen);
  EXPECT_EQ(Renderer::GetPixel(screen, 0, 0), 0x000000u) << "transparent overlay pixel";
  EXPECT_EQ(Renderer::GetPixel(screen, 200, 0), 0xFE0000u) << "overlay index 254 of a red ramp";
  spec->enabled = false;
  Draw().UpdateScreen(&screen);
  EXPECT_EQ(Renderer::GetPixel(screen, 200, 0), 0xFEFEFEu) << "hidden overlay";
}

TEST_F(RendererTest, ColourImagesKeepTheirColours) {
  // The empty window and both inversion flags would alter a grey picture; here they must have no
  // effect.
  nImage *im = Row({10, 20}, 0, 0);
  im->isColour = true;
  im->invertedGrey = true;
  im->greenPixels = std::make_unique<int16_t[]>(2);
  im->bluePixels = std::make_unique<int16_t[]>(2);
  im->greenPixels[0] = 30;
  im->bluePixels[0] = 0x140; // only the low byte counts
  domain->paletteInverted = true;
  TRGBBitmap screen;
  screen.SetSize(256, 256);
  Draw().UpdateBitmap(&screen);
  EXPECT_EQ(Renderer::GetPixel(screen, 0, 0), 0x0A1E40u);
  // In a window of 0..10 the value 5 would give a visible index near the middle if the plane were
  // drawn.
  AddOverlay({5, 5}, 0, 10);
  Draw().UpdateBitmap(&screen);
  EXPECT_EQ(Renderer::GetPixel(screen, 0, 0), 0x0A1E40u) << "overlay planes leave a colour picture alone";
}

TEST_F(RendererTest, SmoothingOnlyWhileShownAtFullSizeOrEnlarged) {
  std::vector<int> values(64 * 64);
  // The width is even, so the odd and even positions line up as vertical stripes of 0 and 254.
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = (i % 2) ? 254 : 0;
  FillSeries(*domain, 1, [&](int) {
    nImage *im = NewImage(512, 512);
    im->windowMax = 254;
    return im;
  });
  TRGBBitmap screen;
  screen.SetSize(256, 256);
  // One renderer serves the whole test and must follow flags that change in the domain after it
  // was made.
  Renderer r = Draw();
  r.UpdateBitmap(&screen);
  r.interpolateImage(&screen);
  EXPECT_FALSE(domain->smoothBitmap) << "a reduced picture is not smoothed";

  Clear();
  FillSeries(*domain, 1, [&](int) {
    nImage *im = NewImage(64, 64);
    for (size_t i = 0; i < values.size(); ++i)
      im->pixels[i] = static_cast<int16_t>(values[i]);
    im->windowMax = 254;
    return im;
  });
  r.UpdateBitmap(&screen);
  // Each image pixel is 4 screen pixels wide, so column 4 is the first of the bright second
  // stripe, right at an edge where smoothing must show.
  const uint32_t sharp = Renderer::GetPixel(screen, 4, 0);
  r.interpolateImage(&screen);
  ASSERT_TRUE(domain->smoothBitmap);
  const uint32_t smooth = Renderer::GetPixel(screen, 4, 0);
  EXPECT_NE(sharp, smooth);
  EXPECT_EQ(smooth, Renderer::GetPixel(*domain->interpolatedBufferBitmap, 4, 0));
  // The smoothing flag is still set here, so the stale mark alone has to bring back the unsmoothed
  // picture.
  domain->compositeStale = true; // a moving opacity slider shows the plain picture
  r.UpdateScreen(&screen);
  EXPECT_EQ(Renderer::GetPixel(screen, 4, 0), sharp);
}

} // namespace
