// Overlays of the window domain: resampling into planes, windows, flipping,
// the colour bar, whole domains as overlays and co-registration; palettes.

#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TAttWin.h"
#include "pixstore/TPaletteManager.h"
#include "pixstore/TPixelVol.h"
#include "platform/rtl/Exception.h"
#include "testsupport/KernelForms.h"
#include "testsupport/OutputHash.h"
#include "utilities/math/MathArrays.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

// A 4x4 float matrix with rows and columns 1 to 4: identity plus a shift.
struct Transform {
  // The code under test takes a float** indexed from 1, so row and column 0 are padding and the
  // shift sits in column 4. The row pointers point into the object's own cells: a copy would still
  // point at the original, so keep the object in place and alive during the call.
  explicit Transform(float dx = 0, float dy = 0, float dz = 0) {
    for (int r = 0; r < 5; ++r) {
      rows[r] = cells[r];
      for (int c = 0; c < 5; ++c)
        cells[r][c] = r == c ? 1.0f : 0.0f;
    }
    cells[1][4] = dx;
    cells[2][4] = dy;
    cells[3][4] = dz;
  }
  float cells[5][5];
  float *rows[5];
  float **m() { return rows; }
};

// Shared ground for the overlay tests: a palette folder, a known underlay palette and
// nearest-neighbour resampling, plus short ways to reach one overlay plane of one image.
class OverlayTest : public ::testing::Test {
protected:
  void SetUp() override {
    TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
    TPaletteManager::GetInstance()->UpdateDefaultUnderlayPalette(0, 255);
    // Set before each test because two tests below change the interpolation and do not put it
    // back.
    GeneralSettings::GetInstance()->MPRIntrplState = 0;
  }
  // n images of w x h pixels.
  void Series(WinDomain &d, int n, int w = 2, int h = 2) {
    FillSeries(d, n, [&](int) { return NewImage(w, h); });
  }
  // A plane without a value array reads as 0, so an expected 0 holds both for a plane of zeros and
  // for one that was never filled.
  static int16_t Value(WinDomain &d, int image, int plane, int pixel) {
    const OverlayStruct *p = (*d.imageSeries.activeImageArray->getItem(image)->overlays)[plane].get();
    return p->values ? p->values[pixel] : 0;
  }
  // The image keeps ownership of the plane; the pointer is of no use once the overlay is deleted.
  static OverlayStruct *Plane(WinDomain &d, int image, int plane = 0) {
    return (*d.imageSeries.activeImageArray->getItem(image)->overlays)[plane].get();
  }
};

TEST_F(OverlayTest, IdentityNearestNeighbourCopiesTheValues) {
  WinDomain d;
  Series(d, 2);
  std::vector<short> src{-5, 1, 2, 3, 4, 5, 6, 7};
  Transform t;
  // The window arguments 0 and 0 leave the window to the values of each plane. Plane 0 holds -5,
  // 1, 2, 3 and gets 0 to 3, while plane 1 holds 4 to 7 and starts at 4.
  d.addOverlays(nullptr, src.data(), 2, 2, 2, t.m(), 0.5f, 0, 0, nullptr, false);
  for (int k = 0; k < 2; ++k)
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(Value(d, k, 0, p), src[static_cast<size_t>(k * 4 + p)]);
  EXPECT_EQ(Plane(d, 0)->windowMin, 0) << "a negative minimum starts the window at 0";
  EXPECT_EQ(Plane(d, 0)->windowMax, 3);
  EXPECT_EQ(Plane(d, 0)->minValue, -5);
  EXPECT_EQ(Plane(d, 1)->windowMin, 4);
  EXPECT_FLOAT_EQ(Plane(d, 1)->scale, 0.5f);
  EXPECT_EQ(d.currentOverlayIndex, 0);
}

TEST_F(OverlayTest, WindowArgumentsAndTheTrackedRange) {
  struct Case {
    int wMin, wMax, expMin, expMax;
  };
  // A window of 0 to 100 gives way to the range of the values, 1500 to 1503. An empty window of 10
  // to 10 is widened by one, and 20 to 30 is kept although no value lies in it.
  const Case cases[] = {{0, 100, 1500, 1503}, {10, 10, 10, 11}, {20, 30, 20, 30}};
  for (const Case &c : cases) {
    WinDomain d;
    Series(d, 1);
    std::vector<short> src{1500, 1501, 1502, 1503};
    Transform t;
    d.addOverlays(nullptr, src.data(), 2, 2, 1, t.m(), 1.0f, c.wMin, c.wMax, nullptr, false);
    EXPECT_EQ(Plane(d, 0)->windowMin, c.expMin) << c.wMin << "/" << c.wMax;
    EXPECT_EQ(Plane(d, 0)->windowMax, c.expMax) << c.wMin << "/" << c.wMax;
    EXPECT_EQ(Plane(d, 0)->minValue, 1500) << "values above 1000 keep their real minimum";
  }
}

TEST_F(OverlayTest, SourcePositionsOutsideStayZero) {
  struct Case {
    float dx;
    int16_t first;
  };
  // Column 0 maps to -0.4 (inside, rounds to 0) or -0.6 (outside).
  const Case cases[] = {{-0.4f, 7}, {-0.6f, 0}};
  for (const Case &c : cases) {
    WinDomain d;
    // Two columns wide, so the plane is never wholly outside: with -0.6, column 1 maps to 0.4 and
    // still finds the 7.
    Series(d, 1, 2, 1);
    std::vector<short> src{7, 8};
    Transform t(c.dx);
    d.addOverlays(nullptr, src.data(), 2, 1, 1, t.m(), 1.0f, 0, 0, nullptr, false);
    EXPECT_EQ(Value(d, 0, 0, 0), c.first) << c.dx;
  }
}

TEST_F(OverlayTest, SkippedSourceSlicesLeaveZero) {
  struct Case {
    std::vector<int> skipped;
    int16_t expected;
  };
  // The target voxel lies at 3.2, between source slices 3 and 4. It stays empty only if both are
  // skipped; with slice 3 alone skipped, the nearest value 3 is still taken.
  const Case cases[] = {{{3, 4}, 0}, {{3}, 3}, {{}, 3}};
  for (const Case &c : cases) {
    WinDomain d;
    Series(d, 1, 1, 1);
    std::vector<short> src{0, 1, 2, 3, 4, 5};
    // One flag for each of the six source slices, all false at first. The other tests pass a null
    // pointer, for which all slices are used.
    bool skip[6] = {};
    for (int s : c.skipped)
      skip[s] = true;
    Transform t(0, 0, 3.2f);
    d.addOverlays(nullptr, src.data(), 1, 1, 6, t.m(), 1.0f, 0, 0, skip, false);
    EXPECT_EQ(Value(d, 0, 0, 0), c.expected) << c.skipped.size();
  }
}

TEST_F(OverlayTest, FlippingPlanes) {
  WinDomain d;
  Series(d, 4, 2, 2);
  // Values 1 to 16 make each pixel recognisable: plane k holds 4k + 1 to 4k + 4.
  std::vector<short> src(16);
  for (size_t i = 0; i < src.size(); ++i)
    src[i] = static_cast<short>(i + 1);
  Transform t;
  d.addOverlays(nullptr, src.data(), 2, 2, 4, t.m(), 1.0f, 0, 0, nullptr, false);
  // The flips add up from here on. Plane 0 becomes 13, 14, 15, 16 by the slice flip, then 14, 13,
  // 16, 15 by the flip along the rows, and 16, 15, 14, 13 when the two rows change places.
  d.flipOverlay(2);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(Value(d, k, 0, 0), src[static_cast<size_t>((3 - k) * 4)]) << "A, B, C, D become D, C, B, A";
  d.flipOverlay(0);
  EXPECT_EQ(Value(d, 0, 0, 0), 14);
  EXPECT_EQ(Value(d, 0, 0, 1), 13);
  d.flipOverlay(1);
  EXPECT_EQ(Value(d, 0, 0, 0), 16);
  EXPECT_EQ(Value(d, 0, 0, 3), 13);

  // An odd number of planes has a middle one without a partner, which must be neither lost nor
  // changed by the exchange.
  WinDomain five;
  Series(five, 5, 1, 1);
  std::vector<short> s5{1, 2, 3, 4, 5};
  five.addOverlays(nullptr, s5.data(), 1, 1, 5, t.m(), 1.0f, 0, 0, nullptr, false);
  five.flipOverlay(2);
  EXPECT_EQ(Value(five, 2, 0, 0), 3) << "the middle plane stays";
  EXPECT_EQ(Value(five, 0, 0, 0), 5);
}

TEST_F(OverlayTest, OverlayWindowsAreEvenedOut) {
  WinDomain d;
  Series(d, 3, 1, 1);
  std::vector<short> src{1, 2, 3};
  Transform t;
  d.addOverlays(nullptr, src.data(), 1, 1, 3, t.m(), 1.0f, 0, 0, nullptr, false);
  // The lowest minimum is in the middle, so taking the first or the last plane's value would not
  // pass.
  const int minima[] = {40, 10, 25};
  for (int k = 0; k < 3; ++k)
    Plane(d, k)->windowMin = static_cast<int16_t>(minima[k]);
  // Sets the maximum of all planes to 90 and also brings their minima to the lowest one, 10.
  d.updateOverlayWinMax(0, 90);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Plane(d, k)->windowMin, 10);
    EXPECT_EQ(Plane(d, k)->windowMax, 90);
  }
  // The reverse case: one plane's maximum is raised to 120, and setting the minimum to 5 must
  // spread that highest maximum to the others.
  Plane(d, 1)->windowMax = 120;
  d.updateOverlayWinMin(0, 5);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Plane(d, k)->windowMin, 5);
    EXPECT_EQ(Plane(d, k)->windowMax, 120);
  }
  d.updateOverlayWinMin(1, 0); // no such overlay: nothing changes
  EXPECT_EQ(Plane(d, 0)->windowMin, 5);
}

TEST_F(OverlayTest, ColourBarHasTheHighestIndexOnTop) {
  WinDomain d;
  TPaletteBitmap pal;
  pal.palette = MakePalette(PaletteEntries(255));
  // Row y holds index 254 - y, so row 0 shows 254 and the last row 0. Columns 0 and 17 are the two
  // ends of a row.
  d.updateOverlayColorBar(&pal, 255);
  ASSERT_TRUE(d.overlayColorBarBitmap);
  EXPECT_EQ(d.overlayColorBarBitmap->width, 18);
  EXPECT_EQ(d.overlayColorBarBitmap->height, 255);
  EXPECT_EQ(d.overlayColorBarBitmap->ScanLine(0)[0], 254);
  EXPECT_EQ(d.overlayColorBarBitmap->ScanLine(254)[17], 0);
  EXPECT_EQ(d.overlayColorBarBitmap->palette, pal.palette) << "the palette is shared, not taken";
  EXPECT_TRUE(d.getOverlayPaletteVisible());
}

TEST_F(OverlayTest, EmptyOverlayThenDeleteAll) {
  WinDomain d;
  Series(d, 2, 3, 2);
  AspectRecorder rec(&d);
  d.createEmptyOverlay();
  // Fatal, because the list is dereferenced in the next line.
  ASSERT_TRUE(d.hasOverlaySpecList());
  EXPECT_EQ(d.overlaySpecs->size(), 1u);
  // All values are 0, yet the window runs to 1, so it keeps a width.
  EXPECT_EQ(Plane(d, 1)->windowMax, 1);
  EXPECT_EQ(Value(d, 1, 0, 5), 0);
  EXPECT_EQ((*d.overlaySpecs)[0]->paletteLength, 255) << "palette read from the palette folder";
  EXPECT_GE(rec.count(aspUpdateBitmap), 1);
  // Removing the only overlay takes the whole list and the images' planes with it, and observers
  // hear of it once.
  d.deleteOverlay(false);
  EXPECT_FALSE(d.hasOverlaySpecList());
  EXPECT_FALSE(d.currentImage->overlays);
  EXPECT_EQ(rec.count(aspOverlayDeleted), 1);
}

TEST_F(OverlayTest, DomainAsOverlayOnceAndOnlyWhenUniform) {
  WinDomain target;
  // A windowless contained domain belongs to its container from now on.
  auto *sourceOwned = new WinDomain();
  WinDomain &source = *sourceOwned;
  Series(target, 2);
  FillSeries(source, 2, [](int i) {
    nImage *im = NewImage(2, 2);
    // Pixel 3 of image 1 is 10 * 1 + 3 + 1 = 14, the value looked for in the target's second
    // plane.
    for (int p = 0; p < 4; ++p)
      im->pixels[p] = static_cast<int16_t>(10 * i + p + 1);
    im->windowMax = 20;
    return im;
  });
  target.addWinDomainAsOverlay(&source, false);
  target.addWinDomainAsOverlay(&source, false);
  EXPECT_EQ(target.getNumberOfContainedDomains(), 1) << "dropped twice, contained once";
  EXPECT_TRUE(source.isOverlayDomain());
  EXPECT_EQ(Value(target, 1, 0, 3), 14);

  // The images are 2 and 3 pixels high, so there is no common slice size. The refusal must give
  // one message and leave no trace in the target.
  WinDomain mixed;
  FillSeries(mixed, 2, [](int i) { return NewImage(2, i ? 3 : 2); });
  MessageCatcher msgs;
  WinDomain other;
  Series(other, 2);
  other.addWinDomainAsOverlay(&mixed, false);
  ASSERT_EQ(msgs.texts.size(), 1u);
  EXPECT_FALSE(other.hasOverlaySpecList());
  EXPECT_EQ(other.getNumberOfContainedDomains(), 0);
  target.deleteOverlayLists(); // frees the contained source
  EXPECT_EQ(target.getNumberOfContainedDomains(), 0);
}

// One owner: a windowless source handed over is the target's once added (it
// goes when the target drops its overlays), and goes at once when refused;
// anyone else who keeps it observes it and hears it go.
TEST_F(OverlayTest, AHandedOverSourceBelongsToItsTarget) {
  // Tells whether the source still exists without touching it. The source announces aspect 0 when
  // it goes, and the holder then clears its pointer, so a null `held` after the fact means
  // destroyed.
  struct Holder : Observer {
    WinDomain *held = nullptr;
    void obsUpdate(Observable *source, unsigned long long aspects) override {
      if (source == held && Domain::containsAspect(aspects, 0))
        held = nullptr;
    }
  };
  // The second image's width decides the outcome: 3 differs from the first image's 2 and is
  // refused, 2 is accepted. The holder is attached before the unique pointer is handed over, since
  // the caller has no other hold on the domain afterwards.
  auto source = [](int secondWidth, Holder &holder) {
    auto d = std::make_unique<WinDomain>();
    FillSeries(*d, 2, [secondWidth](int i) { return NewImage(i ? secondWidth : 2, 2); });
    holder.held = d.get();
    d->attach(&holder);
    return d;
  };
  WinDomain target;
  Series(target, 2);
  MessageCatcher messages;
  Holder refused, added;
  target.addWinDomainAsOverlay(source(3, refused), false);
  EXPECT_EQ(messages.texts.size(), 1u);
  // Refused, so the source is already gone when the call returns.
  EXPECT_EQ(refused.held, nullptr);
  target.addWinDomainAsOverlay(source(2, added), false);
  // Fatal, as two null pointers compared in the next line would prove nothing.
  ASSERT_NE(added.held, nullptr);
  EXPECT_EQ(target.getContainedDomain(0), added.held);
  // Done here and not left to the target's destructor: the holders are declared after the target
  // and so are destroyed before it, too early to hear the source go.
  target.deleteOverlayLists();
  EXPECT_EQ(added.held, nullptr);
  EXPECT_EQ(target.getNumberOfContainedDomains(), 0);
}

TEST_F(OverlayTest, CoregistrationByReferenceOrUid) {
  WinDomain a, b;
  EXPECT_TRUE(a.isCoregisteredTo(&a));
  // Neither domain has been given a reference UID yet, and two missing UIDs do not count as equal.
  // A domain matches itself even so.
  EXPECT_FALSE(a.isCoregisteredTo(&b));
  a.setRefSeriesInsUID("1.2.3");
  b.setRefSeriesInsUID("1.2.3");
  EXPECT_TRUE(a.isCoregisteredTo(&b));
}

TEST_F(OverlayTest, ResamplingThatWritesNothingLeavesZeroRange) {
  WinDomain ref, src;
  Series(ref, 1, 2, 2);
  Series(src, 1, 2, 2);
  // A shift that puts every target voxel outside the source.
  ref.imageSeries.geometry.M[1][4] = 100.0f;
  ref.imageSeries.geometry.baseM[1][4] = 100.0f;
  TPixelVol out(2, 2, 1);
  // Starting values other than 0, so that the zeros below can only come from the call.
  out.maxValue = out.minValue = 5;
  ref.resampleToRefDomain(&src, &out, 0, nullptr);
  EXPECT_EQ(out.maxValue, 0);
  EXPECT_EQ(out.minValue, 0);
}

TEST_F(OverlayTest, ResamplingCopiesOnAnEqualGrid) {
  WinDomain ref, src;
  Series(ref, 2, 2, 2);
  FillSeries(src, 2, [](int i) {
    nImage *im = NewImage(2, 2);
    // Stored values are multiplied by the scale: voxel (1, 1, 1) holds 1000 + 10 + 3 = 1013 and
    // comes out as 506.5.
    im->pixelScale = 0.5f;
    for (int p = 0; p < 4; ++p)
      im->pixels[p] = static_cast<int16_t>(1000 + 10 * i + p);
    return im;
  });
  TPixelVol out(2, 2, 2);
  ref.resampleToRefDomain(&src, &out, 0, nullptr);
  EXPECT_FLOAT_EQ(out.getPx(1, 1, 1), 0.5f * 1013);
  // All values lie well above 0, so a minimum that started at 0 would stay there and not become
  // 0.5 * 1000 = 500.
  EXPECT_FLOAT_EQ(out.minValue, 500.0f) << "the tracker starts from the first value";
  EXPECT_FLOAT_EQ(out.maxValue, 0.5f * 1013);
}

TEST(PaletteFiles, EveryFileOfTheTableLoads) {
  TPaletteManager *pm = TPaletteManager::GetInstance();
  pm->SetPaletteDirectory(VELM_PALETTE_DIR);
  // Runs over the whole range of the enumeration from ptGreyscale to ptSegment, so a type added
  // between the two is checked as well.
  for (int t = ptGreyscale; t <= ptSegment; ++t) {
    const auto type = static_cast<PaletteType>(t);
    for (const std::string &file : {TPaletteManager::UnderlayFile(type), TPaletteManager::OverlayFile(type),
                                    TPaletteManager::EntriesFile(type)}) {
      // An empty name means that the type has no file of this kind.
      if (file.empty())
        continue;
      const PaletteEntries e = pm->GetPaletteEntries(std::string(VELM_PALETTE_DIR) + "/" + file);
      // The required length depends on the role: 256 entries for an underlay, 255 for an overlay.
      // A file named only by EntriesFile has just to load.
      if (file == TPaletteManager::UnderlayFile(type)) {
        EXPECT_EQ(e.size(), 256u) << file;
      }
      if (file == TPaletteManager::OverlayFile(type)) {
        // Fatal, because the entries are indexed below.
        ASSERT_EQ(e.size(), 255u) << file;
        EXPECT_EQ(e[0], (PaletteEntry{0, 0, 0, 0})) << file << " entry 0 is transparent";
        // Entry 0 alone may be all zero, as that is the entry for transparent; a second one would
        // make real values vanish from the overlay.
        for (size_t i = 1; i < e.size(); ++i)
          EXPECT_FALSE(e[i] == (PaletteEntry{0, 0, 0, 0})) << file << " entry " << i;
      }
    }
  }
  EXPECT_EQ(pm->GetPaletteEntries(std::string(VELM_PALETTE_DIR) + "/StealthRainbow.pal").size(), 256u);
}

TEST(PaletteLines, PickPaletteEntry) {
  PaletteEntry e;
  // Spaces around a number are accepted and fractions are rounded, 200.6 to 201. The fourth member
  // of the entry becomes 0.
  WinDomain::pickPaletteEntry(&e, "12 ; 200.6;0");
  EXPECT_EQ(e, (PaletteEntry{12, 201, 0, 0}));
  for (const char *bad : {"12;200", ";", "nothing"}) {
    // Caught by hand so that the text can be compared too; a line that passes without an exception
    // is reported by ADD_FAILURE.
    try {
      WinDomain::pickPaletteEntry(&e, bad);
      ADD_FAILURE() << bad;
    } catch (const plat::Exception &x) {
      EXPECT_STREQ(x.what(), "Invalid .pal file") << bad;
    }
  }
  // Three fields, but the first is not a number. Only the type of the exception is held here, not
  // its text.
  EXPECT_THROW(WinDomain::pickPaletteEntry(&e, "a;1;2"), plat::Exception);
}

TEST(PaletteInversion, InvertsOnceAndRestores) {
  TPaletteManager::GetInstance()->UpdateDefaultUnderlayPalette(0, 255);
  WinDomain d;
  d.bitmap->SetSize(3, 1);
  // Inversion maps an index v to 254 - v, so 0, 100 and 254 become 254, 154 and 0.
  d.bitmap->pixels = {0, 100, 254};
  AspectRecorder rec(&d);
  d.setPaletteInverted(true);
  // The repeated call must do nothing: a second inversion would bring the old pixels back, and a
  // second notice would show in the count.
  d.setPaletteInverted(true);
  EXPECT_EQ(d.bitmap->pixels, (std::vector<uint8_t>{254, 154, 0}));
  EXPECT_EQ(rec.count(aspPalette), 1);
  d.setPaletteInverted(false);
  EXPECT_EQ(d.bitmap->pixels, (std::vector<uint8_t>{0, 100, 254}));

  // With smoothing on only the smoothed picture is inverted, and shown.
  d.smoothOn = true;
  d.smoothBitmap = std::make_unique<TPaletteBitmap>();
  d.smoothBitmap->SetSize(1, 1);
  d.smoothBitmap->palette = TPaletteManager::GetInstance()->GetCopyOfDefaultUnderlayPalette();
  d.interpolatedBufferBitmap->SetSize(1, 1);
  d.setPaletteInverted(true);
  // The plain bitmap still has the indices restored above, so the switch acted on the smoothed one
  // alone.
  EXPECT_EQ(d.bitmap->pixels, (std::vector<uint8_t>{0, 100, 254}));
  EXPECT_EQ(d.smoothBitmap->pixels[0], 254);
  EXPECT_EQ(d.interpolatedBufferBitmap->pixels[2], 254);
}

// ---- Resampled planes held to the bit

// A general 4x4 map, rows and columns 1 to 4, from twelve numbers row by row.
struct Affine {
  // Same layout as Transform, indexed from 1 and with pointers into its own cells. The given
  // m[0][3], the shift along x, lands in cells[1][4], and the last row stays 0, 0, 0, 1.
  explicit Affine(const float (&m)[3][4]) {
    for (int r = 0; r < 5; ++r) {
      rows[r] = cells[r];
      for (int c = 0; c < 5; ++c)
        cells[r][c] = r == c ? 1.0f : 0.0f;
    }
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        cells[r + 1][c + 1] = m[r][c];
  }
  float cells[5][5];
  float *rows[5];
};

TEST_F(OverlayTest, ResampledPlanesKeepTheirBits) {
  const int nx = 23, ny = 19, nz = 11;
  // The term i / 23 changes with each source row, so a row does not simply continue the one before
  // it. The sum modulo 65536, less 32768, gives for example -32768 at i = 0 and -24849 at i = 1.
  std::vector<short> src(static_cast<size_t>(nx) * ny * nz);
  for (size_t i = 0; i < src.size(); ++i) // the whole 16-bit range: the cubic sums saturate
    src[i] = static_cast<short>(static_cast<int>((i * 7919 + (i / 23) * 104729) % 65536) - 32768);
  // A shift between voxels, ties on half voxels, an oblique map coupling all
  // axes, a flip, and a map reaching mostly outside.
  const float maps[][3][4] = {
      {{1, 0, 0, 0.3f}, {0, 1, 0, -0.2f}, {0, 0, 1, 0.1f}},
      {{1, 0, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 0, 0.5f, 0.5f}},
      {{0.74f, -0.31f, 0.12f, 3.1f}, {0.29f, 0.81f, -0.2f, -1.7f}, {0.05f, 0.17f, 0.93f, 0.4f}},
      {{-0.8f, 0, 0, 21.6f}, {0, -0.9f, 0, 17.3f}, {0, 0, -1, 10.2f}},
      {{3.5f, 0.2f, 0, -40}, {0.1f, 2.7f, 0, -9}, {0, 0.4f, 1.9f, -2}},
  };
  struct Case {
    int interp;
    int orientation; // 0 none, 1 mirrored NIfTI planes, 2 DICOM slices reversed
    bool skip;
    int windowMin, windowMax;
    const char *expected;
  };
  // Each hash covers all five maps and 13 planes, so a failure names only the interpolation and
  // orientation. The windows include one left to the values, one in reverse order and one starting
  // below 0. A wanted change of any value, or of the order in which values are hashed, needs new
  // strings here.
  const Case cases[] = {
      {0, 0, false, 0, 0, "0x796808a1e49311a8"},     {2, 0, false, 0, 0, "0xd6ec7c133060a710"},
      {0, 1, true, 100, 900, "0x8a946c18f4d7118a"},  {2, 1, true, 100, 900, "0x4196480dd41358ca"},
      {0, 2, false, 500, 400, "0x0a656e0b46aabf16"}, {1, 2, true, -5, 7, "0x7468d1127c6fe12e"},
  };
  // The same expected strings serve each kernel form, so all forms must agree to the last bit and
  // not just nearly.
  velm_test::ForEachKernelForm([&] {
    for (const Case &c : cases) {
      GeneralSettings::GetInstance()->MPRIntrplState = c.interp;
      velm_test::OutputHash h;
      for (const auto &map : maps) {
        WinDomain d;
        const ImageFileType type = c.orientation == 1 ? FT_NIFTI : FT_DICOM;
        // The target of 29 x 21 x 13 is larger than the source of 23 x 19 x 11 along each axis, so
        // planes also have pixels with no source voxel.
        FillSeries(d, 13,
                   [&](int) { return NewImage(29, 21, [&](nImage &, ImagePar &p) { p.fileType = type; }); });
        d.imageSeries.columnsMirrored = d.imageSeries.rowsMirrored = c.orientation == 1;
        d.imageSeries.geometry.needSliceReordering = c.orientation == 2;
        bool skip[nz] = {};
        // Marks slices 0, 3, 6 and 9 if the case skips; otherwise the flags are written as false.
        for (int z = 0; z < nz; z += 3)
          skip[z] = c.skip;
        Affine t(map);
        d.addOverlays(nullptr, src.data(), nx, ny, nz, t.rows, 2.5f, c.windowMin, c.windowMax, skip, false);
        for (int i = 0; i < 13; ++i) {
          // Whether the plane has values at all is hashed first. A plane without an array
          // therefore differs from one filled with zeros.
          const OverlayStruct *o = Plane(d, i);
          h.Value(o->values != nullptr).Value(o->minValue).Value(o->maxValue);
          h.Value(o->windowMin).Value(o->windowMax).Value(o->scale);
          if (o->values)
            h.Array(o->values.get(), 29 * 21);
        }
      }
      EXPECT_EQ(h.Hex(), c.expected) << c.interp << " " << c.orientation;
    }
  });
}

// A map onto whole voxels (a copy onto the same grid, whole shifts, flips,
// axes exchanged) gives every pixel one voxel's value: the tri-cubic and the
// nearest-neighbour overlays are the same, value for value, edges included.
TEST_F(OverlayTest, WholeVoxelMapsGiveTheVoxelsByEveryInterpolation) {
  const int nx = 17, ny = 15, nz = 9;
  std::vector<short> src(static_cast<size_t>(nx) * ny * nz);
  // The full 16-bit range again, here with a jump at each row of 17, so that neighbours differ
  // strongly and any blending of two voxels would show.
  for (size_t i = 0; i < src.size(); ++i)
    src[i] = static_cast<short>(static_cast<int>((i * 7919 + (i / 17) * 104729) % 65536) - 32768);
  // The third map exchanges axes: target (x, y, z) reads source (16 - x, z, 14 - y). Target rows 6
  // to 14 thus fall on slices 8 to 0, and the other rows lie outside.
  const float maps[][3][4] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
      {{1, 0, 0, 2}, {0, 1, 0, -3}, {0, 0, 1, 1}},
      {{-1, 0, 0, 16}, {0, 0, 1, 0}, {0, -1, 0, 14}},
      {{0, 1, 0, -4}, {1, 0, 0, 5}, {0, 0, 1, -2}},
  };
  for (const int orientation : {0, 1, 2})
    for (const bool skip : {false, true})
      for (const auto &map : maps) {
        // Index 0 collects the nearest-neighbour planes and index 1 the tri-cubic ones, by interp
        // / 2 below.
        std::vector<std::vector<int16_t>> planes[2];
        for (const int interp : {0, 2}) {
          GeneralSettings::GetInstance()->MPRIntrplState = interp;
          WinDomain d;
          const ImageFileType type = orientation == 1 ? FT_NIFTI : FT_DICOM;
          FillSeries(d, 11, [&](int) {
            return NewImage(19, 16, [&](nImage &, ImagePar &p) { p.fileType = type; });
          });
          d.imageSeries.columnsMirrored = d.imageSeries.rowsMirrored = orientation == 1;
          d.imageSeries.geometry.needSliceReordering = orientation == 2;
          bool skipped[nz] = {};
          // Skips slices 1, 4 and 7, so that a kept slice has a skipped neighbour, which must not
          // alter a value taken from a whole voxel.
          for (int z = 1; z < nz; z += 3)
            skipped[z] = skip;
          Affine t(map);
          d.addOverlays(nullptr, src.data(), nx, ny, nz, t.rows, 1.0f, 0, 0, skipped, false);
          for (int i = 0; i < 11; ++i) {
            const OverlayStruct *o = Plane(d, i);
            // The range and window come first, so they are compared too. A plane without values
            // has only these 4 numbers, against 4 + 304 for a filled one, and cannot pass for a
            // plane of zeros.
            std::vector<int16_t> v = {o->minValue, o->maxValue, o->windowMin, o->windowMax};
            if (o->values)
              v.insert(v.end(), o->values.get(), o->values.get() + 19 * 16);
            planes[interp / 2].push_back(std::move(v));
          }
        }
        // The shift along x is enough to tell the maps apart in a message: 0, 2, 16 or -4.
        EXPECT_EQ(planes[1], planes[0]) << orientation << " " << skip << " " << map[0][3];
      }
}

} // namespace

TEST_F(OverlayTest, OverlayGeometryLeavesTheCallersMatrix) {
  // As a module asks it through the domain interface: the mapping from this
  // domain's voxels to those of a volume of 2 mm voxels turned by 90 degrees
  // in plane and moved.
  WinDomain d;
  Series(d, 2);
  utilities::WorkMatrix4 other, mapping;
  const float rows[4][4] = {{0, -2, 0, 3}, {2, 0, 0, 0.5f}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      other[r][c] = rows[r - 1][c - 1];
  // Copied before the call: the function gets a pointer to the caller's own matrix, and an
  // inversion done in place would change it.
  const std::vector<float> given(&other[1][1], &other[1][1] + 16);
  WinDomainInterface &domain = d;
  domain.copyOverlayGeometry("other.nii", other.get(), mapping.get(), false);
  EXPECT_EQ(std::vector<float>(&other[1][1], &other[1][1] + 16), given);
  // The inverse of the given map. From X = -2y + 3 and Y = 2x + 0.5 follow x = 0.5Y - 0.25 and y =
  // -0.5X + 1.5. The point (3, 0.5) therefore goes back to voxel (0, 0).
  const float expected[2][4] = {{0, 0.5f, 0, -0.25f}, {-0.5f, 0, 0, 1.5f}};
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 4; ++c)
      EXPECT_FLOAT_EQ(mapping[r][c], expected[r - 1][c - 1]) << r << " " << c;
  EXPECT_FLOAT_EQ(mapping[3][3], 1.0f);
  // The name passed in is kept with the geometry, so it can be told later which volume the mapping
  // belongs to.
  EXPECT_EQ(d.getOvlGeometry()->name, "other.nii");
}
