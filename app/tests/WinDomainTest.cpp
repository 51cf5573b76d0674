/*
 * Exercises a domain mostly without a window, and with a FakeWindow where the window has a say in
 * the result. An AspectRecorder attached to a domain logs its change notifications, so many tests
 * check both the new state and how often, or in which order, it was announced. Global settings
 * steer several results and are therefore set before the call that reads them. Domains made with
 * new end through Delete(), which announces the closing while the data can still be read. The
 * final test swaps in its own series dialogs to answer the domain's question.
 */
#include "app/domain/WinDomain.h"

#include "app/domain/WinDomainContainer.h"
#include "app/tests/AppTestSupport.h"
#include "matrixkit/TMatrixD.h"
#include "parameters/GeneralSettings.h"
#include "parameters/RoiAttrib.h"
#include "pixstore/TAttWin.h"
#include "seriesdesk/SeriesDialogs.h"
#include "utilities/geometry/TPointList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class WinDomainTest : public ::testing::Test {
protected:
  // Domains can be registered by name in the container singleton, so it is deleted to keep one
  // test's names out of the next. The settings get their default values back for the same reason.
  void TearDown() override {
    WinDomainContainer::deleteInstance();
    *GeneralSettings::GetInstance() = GeneralSettings();
  }
};

} // namespace

TEST_F(WinDomainTest, NewDomain) {
  // The type is Polygon when the domain is built and Ellipse right after. The domain still answers
  // Polygon, so it takes the value at construction and does not follow later changes.
  RoiAttrib::GetInstance()->roiType = Polygon;
  GeneralSettings::GetInstance()->DefaultFileSaveIndex = 4;
  WinDomain d;
  RoiAttrib::GetInstance()->roiType = Ellipse;
  EXPECT_EQ(d.getActiveRoiType(), Polygon);
  EXPECT_EQ(d.fileFilterIndex, 4);
  EXPECT_TRUE(d.getScrollComboEnabled());
  EXPECT_TRUE(d.canRoi());
  EXPECT_TRUE(d.isUnderlayDomain());
  EXPECT_FALSE(d.isOverlayDomain());
  EXPECT_FALSE(d.isContained());
  EXPECT_EQ(d.getContainerDomainIF(), nullptr);
  EXPECT_EQ(d.getDisplayedImageSize(), 256);
  EXPECT_EQ(d.getImageSize(), Size256);
  EXPECT_EQ(d.pictureRect.right, 256);
  EXPECT_FALSE(d.hasImage());
  EXPECT_EQ(d.getNumberOfCookies(), 0);
  // Windowless: no window, component, window pictures or escape key.
  EXPECT_EQ(d.getBaseWinIF(), nullptr);
  EXPECT_FALSE(d.isVisual());
  EXPECT_EQ(d.getComponent(), nullptr);
  EXPECT_EQ(d.getImagePictureBitmap(), nullptr);
  EXPECT_EQ(d.getColorPaletteBitmap(), nullptr);
  EXPECT_EQ(d.getOverlayPaletteBitmap(), nullptr);
  EXPECT_FALSE(d.ESC_pressed());
  EXPECT_EQ(d.getRefWinDomainIF(), &d);
  // The pictures: 8-bit 1 x 1 with the grey palette, two 24-bit buffers.
  ASSERT_NE(d.getBitmap(), nullptr);
  EXPECT_EQ(d.getBitmap()->width, 1);
  EXPECT_EQ(d.getBitmap()->bitsPerPixel, 8);
  EXPECT_EQ(d.getBitmap()->pixels.size(), 1u);
  EXPECT_TRUE(d.getImageBufferBitmap()->solidBrush);
  EXPECT_EQ(d.getImageBufferBitmap()->brushColour, 0u);
  EXPECT_TRUE(d.getInterpolatedBufferBitmap()->transparent);
  // The Analyze default geometry.
  EXPECT_EQ(d.getImageGeometryImOrient(), ioOblique);
  EXPECT_EQ(d.getImageGeometry_M()[2][2], 1.0f);
  EXPECT_EQ(d.getImageGeometry_M()[2][3], 0.0f);

  FakeWindow w;
  // The escape key is the window's to report: the windowless domain above answers false, this one
  // passes on the window's true.
  w.escape = true;
  WinDomain shown(&w);
  EXPECT_EQ(shown.getBaseWinIF(), &w);
  EXPECT_TRUE(shown.ESC_pressed());
}

TEST_F(WinDomainTest, StateNotifications) {
  WinDomain d;
  AspectRecorder r(&d);
  // The value is already true, so setting it again must stay silent. Of the two false calls below,
  // just the first is a change, hence one notification.
  d.setScrollComboEnabled(true);
  EXPECT_EQ(r.total(), 0);
  d.setScrollComboEnabled(false);
  d.setScrollComboEnabled(false);
  EXPECT_EQ(r.count(aspSeriesDim), 1);

  d.setProgressBar(10, 8, 2);
  d.setProgressBarVisible(false);
  r.clear();
  // 8 + 5 would be 13, but the value ends at the maximum, 10. Stepping also shows the bar again
  // after it was hidden.
  d.stepProgress(5);
  EXPECT_EQ(d.getProgressBarValue(), 10u);
  EXPECT_TRUE(d.getProgressBarVisible());
  EXPECT_EQ(r.count(aspProgress), 1);
  // The recorder is not cleared here, so the earlier step still counts: 1 + 2 for this call + 2
  // for the next one = 5.
  d.setProgressBar(20, 1);
  d.stepProgress();
  EXPECT_EQ(d.getProgressBarValue(), 2u); // step 1
  EXPECT_EQ(r.count(aspProgress), 5);     // both short forms notify twice

  r.clear();
  d.setImageSize("medium");
  EXPECT_EQ(r.total(), 0);
  d.setImageSize("MEDIUM");
  // Of the three size calls, one is announced: a call that leaves the size as it was does not
  // notify.
  d.setImageSize(Size512);
  EXPECT_EQ(d.getImageSize(), Size512);
  EXPECT_EQ(r.count(aspImageSize), 1);

  r.clear();
  d.setOverlayPaletteVisible(false, false);
  d.setOverlayPaletteVisible(true, false);
  d.setOverlayPaletteVisible(true, true);
  EXPECT_EQ(r.count(aspOverlayPalette), 1);
  EXPECT_EQ(r.count(aspOverlayPaletteLayout), 1);
  // The total is still the 1 + 1 from the palette calls above, so switching these two off
  // announces nothing.
  d.setDistancePoints(false);
  d.setColorBarLabelVisible(false);
  EXPECT_EQ(r.total(), 2);
}

TEST_F(WinDomainTest, SelectedItemText) {
  WinDomain d;
  // Until the dimensions are named, the text is empty for these items, even for 0, which becomes
  // "All" later.
  for (unsigned item : {0u, 1u, 3u}) {
    d.setSelectedItem(item);
    EXPECT_EQ(d.getSelectedItemText(), "") << item;
  }
  d.setMultiDim("Slice", "Dyn. scan");
  // Items 1 and 2 name the two dimensions. Item 0 and the numbers past 2 read "All", so an item
  // out of range is not an error.
  const char *expected[] = {"All", "Slice", "Dyn. scan", "All", "All"};
  for (unsigned item = 0; item < 5; ++item) {
    d.setSelectedItem(item);
    EXPECT_EQ(d.getSelectedItemText(), expected[item]) << item;
  }
  // Going back to one dimension also resets the selection, which the loop left at 4, and clears
  // the dimension names.
  d.setSingleDim();
  EXPECT_EQ(d.getSelectedItem(), 0u);
  EXPECT_EQ(d.getDim1Text(), "");
}

TEST_F(WinDomainTest, Captions) {
  // The description is used if the setting is on or the domain is derived, with " - " and the
  // patient's name added when that is not empty. Without a description, or with neither condition
  // met, the caption falls back to "IM4.dcm".
  struct Case {
    bool setting, derived;
    const char *description, *patient;
    const char *caption;
  } cases[] = {
      {true, false, "T1 SE", "Doe^Jane", "T1 SE - Doe^Jane"},
      {true, false, "T1 SE", "", "T1 SE"},
      {true, false, "T1 SE", nullptr, "T1 SE"},
      {false, false, "T1 SE", "Doe^Jane", "IM4.dcm"},
      {false, true, "T1 SE", "Doe^Jane", "T1 SE - Doe^Jane"},
      {true, false, nullptr, "Doe^Jane", "IM4.dcm"},
  };
  for (const Case &c : cases) {
    GeneralSettings::GetInstance()->UseSerDescrCaption = c.setting;
    WinDomain d;
    d.isDerived = c.derived;
    FillSeries(d, 1, [&](int) {
      return NewImage(4, 4, [&](nImage &, ImagePar &p) {
        // A null in the table leaves the attribute unset, which is a different case from an empty
        // text; both must give a caption without the dash.
        if (c.description)
          p.seriesDescription = c.description;
        if (c.patient)
          p.patientName = c.patient;
      });
    });
    AspectRecorder r(&d);
    d.setImageCaption();
    EXPECT_EQ(d.getCaption(), c.caption);
    EXPECT_EQ(r.count(aspCaption), 1);
  }
}

TEST_F(WinDomainTest, DestructionNotifiesOnceBeforeFreeing) {
  auto *d = new WinDomain();
  FillSeries(*d, 2, [](int) { return NewImage(); });
  d->setCookie(WinDomain::COREG_COOKIE, new TMatrixD(4, 4)); // the domain frees it
  // This cookie is the address of a local variable, so the domain must hand it back but never free
  // it, unlike the matrix above.
  d->setCookie("AIFWin", &d);
  AspectRecorder r(d);
  int imagesSeen = -1;
  void *cookieSeen = nullptr;
  // Runs inside Delete(). It counts the images, looks up a cookie and writes a pixel, which works
  // only if nothing has been freed yet. The findings go into locals, since d cannot be read once
  // Delete() returns.
  r.onUpdate = [&](unsigned long long aspects) {
    if (Domain::containsAspect(aspects, aspClosing)) {
      imagesSeen = d->getActiveImageArray()->Count();
      cookieSeen = d->getCookie("aifwin");
      d->getCurrentImage()->SetPixelAt(0, 7);
    }
  };
  d->Delete();
  EXPECT_EQ(r.count(aspClosing), 1);
  EXPECT_EQ(r.total(), 1);
  EXPECT_EQ(imagesSeen, 2);
  EXPECT_EQ(cookieSeen, &d);
}

TEST_F(WinDomainTest, Cookies) {
  WinDomain d;
  int a = 1, b = 2;
  d.setCookie("DCEWin", &a);
  // Cookie names are compared without regard to case, so this replaces the first entry instead of
  // adding one.
  d.setCookie("dcewin", &b);
  EXPECT_EQ(d.getNumberOfCookies(), 1);
  EXPECT_EQ(d.getCookie("DCEWIN"), &b);
  EXPECT_EQ(d.getCookie("AIFWin"), nullptr);
  // getCookie gives null both for a missing name and for a stored null; only the count, now 2,
  // tells them apart.
  d.setCookie("AIFWin", nullptr); // a null object is an entry too
  EXPECT_EQ(d.getNumberOfCookies(), 2);
  EXPECT_EQ(d.getCookie("AIFWin"), nullptr);
}

TEST_F(WinDomainTest, DerivedDomains) {
  WinDomain root;
  root.anonymized = true;
  root.setRefSeriesInsUID("1.2.3");
  // Sixteen values row by row with the shift in the last column: 5, 6 and 7 stand at indexes 3, 7
  // and 11, so index 7 must read 6 in the child.
  const float T[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
  root.setCoregTrfMatrix(T);
  root.getSeriesGeometry()->xdim = 0.8f;
  root.getImageGeometry_M()[1][4] = 12;

  // The caller owns a domain made without a window, hence the unique_ptr. The new domain takes
  // over the anonymized flag, the reference UID, the geometry and the matrix.
  std::unique_ptr<WinDomain> child(
      static_cast<WinDomain *>(root.newDerivedDomainIF(false, false, true, nullptr)));
  EXPECT_TRUE(child->isDerivedWin());
  EXPECT_EQ(child->getParentDomainIF(), &root);
  EXPECT_TRUE(child->isAnonymized());
  EXPECT_EQ(child->getRefSeriesInsUID(), "1.2.3");
  EXPECT_EQ(child->getImageGeometry_xdim(), 0.8f);
  EXPECT_EQ(child->getImageGeometry_M()[1][4], 12);
  ASSERT_NE(child->getCoregTrfMatrix(), nullptr);
  // Different addresses show that the child has a matrix of its own, so replacing or clearing the
  // root's later does not touch it.
  EXPECT_NE(child->getCoregTrfMatrix(), root.getCoregTrfMatrix());
  EXPECT_EQ(child->getCoregTrfMatrix()[7], 6);
  // The reference as stored: none, so the child is its own.
  EXPECT_EQ(child->getRefWinDomainIF(), child.get());

  std::unique_ptr<WinDomain> grandchild(
      static_cast<WinDomain *>(child->newDerivedDomainIF(false, false, true, nullptr)));
  // A domain derived from a derived one gets the root as its parent, not the child it was made
  // from, so the tree stays one level deep. The list below follows the same rule.
  EXPECT_EQ(grandchild->getParentDomainIF(), &root);

  auto list = child->newDerivedDomainIFList(3, false, false, true);
  ASSERT_EQ(list->size(), 3u);
  for (WinDomainInterface *d : *list) {
    EXPECT_EQ(d->getParentDomainIF(), &root);
    // The list does not free its domains; each has to be deleted by whoever asked for them.
    d->Delete();
  }

  // With a window: only a domain that has one can make one.
  EXPECT_EQ(root.newDerivedDomainIF(true, true, true, nullptr), nullptr);
  EXPECT_EQ(root.newDerivedDomainIFList(2, false, true, true), nullptr);
  FakeWindow w;
  WinDomain shown(&w);
  // Here the fake window keeps the new domain in its made list, so the test holds a plain pointer
  // and must not delete it.
  WinDomainInterface *made = shown.newDerivedDomainIF(true, true, false, nullptr);
  ASSERT_EQ(w.made.size(), 1u);
  EXPECT_EQ(made, w.made[0].get());
  EXPECT_EQ(made->getParentDomainIF(), &shown);
  EXPECT_TRUE(made->isDerivedWin());
  auto shownList = shown.newDerivedDomainIFList(2, false, true, false);
  ASSERT_EQ(shownList->size(), 2u);
  EXPECT_EQ((*shownList)[1]->getParentDomainIF(), &shown);
  // The window decides whether a windowed domain is derived.
  EXPECT_FALSE(shown.isDerivedWin());
  w.derived = true;
  EXPECT_TRUE(shown.isDerivedWin());

  root.setCoregTrfMatrix(nullptr);
  EXPECT_EQ(root.getCoregTrfMatrix(), nullptr);
}

TEST_F(WinDomainTest, DestroyedDomainsAreForgotten) {
  auto *parent = new WinDomain();
  auto *reference = new WinDomain();
  std::unique_ptr<WinDomain> child(
      static_cast<WinDomain *>(parent->newDerivedDomainIF(false, false, true, nullptr)));
  child->setRefWinDomainIF(reference);
  EXPECT_EQ(child->getRefWinDomainIF(), reference);
  // The child holds plain pointers to both domains, which would dangle after these deletions. A
  // lost parent becomes null, while a lost reference falls back to the child itself.
  parent->Delete();
  reference->Delete();
  EXPECT_EQ(child->getParentDomainIF(), nullptr);
  EXPECT_EQ(child->getRefWinDomainIF(), child.get());
}

TEST_F(WinDomainTest, WindowPresets) {
  // Level 100 and width 401 give a window from -100 to 300, the level minus and plus 200.
  GeneralSettings::GetInstance()->winLW[1] = {100, 401, "Preset #2"};
  WinDomain d;
  FillSeries(d, 3, [](int) {
    nImage *im = NewImage();
    im->defaultWindowLevel = 50;
    im->defaultWindowWidth = 20;
    return im;
  });
  AspectRecorder r(&d);
  d.setWLPreset(1);
  nImage *im = d.getCurrentImage();
  EXPECT_EQ(im->windowMax, 300);
  EXPECT_EQ(im->windowMin, -100);
  EXPECT_EQ(d.getActiveImageArray()->getItem(2)->windowMax, 300); // every image takes it
  EXPECT_EQ(r.count(aspIntensity), 1);
  d.setWLPreset(4);
  EXPECT_EQ(im->windowLevel, 100);
  // The value -1 selects the image's own default instead of a preset: level 50 and width 20 give
  // 40 to 60.
  d.setWLPreset(-1);
  EXPECT_EQ(im->windowLevel, 50);
  EXPECT_EQ(im->windowWidth, 20);
  EXPECT_EQ(im->windowMax, 60);
  EXPECT_EQ(im->windowMin, 40);
}

TEST_F(WinDomainTest, ContainedDomains) {
  auto *container = new WinDomain();
  WinDomain *kept = container->newContainedDomain();
  auto *overlay = new WinDomain();
  // Role 2 makes this domain an overlay, which is what clearContainedDomains(edmOverlay) selects
  // below.
  overlay->domainRoles = 2;
  container->addContainedDomain(overlay);
  // Adding the same domain twice or adding null changes nothing, so the count is 2: kept and
  // overlay.
  container->addContainedDomain(overlay);
  container->addContainedDomain(nullptr);
  EXPECT_EQ(container->getNumberOfContainedDomains(), 2);
  EXPECT_EQ(overlay->getContainerDomainIF(), container);
  EXPECT_TRUE(overlay->isContained());
  EXPECT_TRUE(overlay->isOverlayDomain());

  // A second container stacks above the first.
  WinDomain other;
  other.addContainedDomain(kept);
  EXPECT_EQ(kept->getContainerDomainIF(), &other);
  other.removeContainedDomainIF(kept);
  EXPECT_EQ(kept->getContainerDomainIF(), container);

  // The overlay role goes (freed: windowless, not registered); the underlay stays.
  AspectRecorder overlayClosed(overlay);
  container->clearContainedDomains(edmOverlay);
  // The closing notice is how the test sees that the overlay was deleted. From here on the overlay
  // pointer must not be used.
  EXPECT_EQ(overlayClosed.count(aspClosing), 1);
  EXPECT_EQ(container->getNumberOfContainedDomains(), 1);
  EXPECT_EQ(container->getContainedDomainIF(0), kept);
  // An index past the end gives null instead of failing.
  EXPECT_EQ(container->getContainedDomainIF(1), nullptr);

  // A registered contained domain survives its container and is free again.
  kept->setContainerName("kept", true);
  container->Delete();
  EXPECT_FALSE(kept->isContained());
  // Since kept outlived its container, no other owner is left and the test has to delete it.
  kept->Delete();
}

TEST_F(WinDomainTest, Capabilities) {
  // MPR needs at least two images of equal matrix size and no colour. With two dimensions, one of
  // them must also be selected: item 0, "All", is refused and item 1 is accepted.
  struct Case {
    int images;
    bool matrixDiffers, rgb, multi;
    unsigned item;
    bool mpr;
  } cases[] = {
      {2, false, false, false, 0, true}, {1, false, false, false, 0, false},
      {2, true, false, false, 0, false}, {2, false, true, false, 0, false},
      {2, false, false, true, 0, false}, {2, false, false, true, 1, true},
  };
  for (const Case &c : cases) {
    WinDomain d;
    FillSeries(d, c.images, [](int) { return NewImage(); });
    d.imageSeries.matrixDiffers = c.matrixDiffers;
    d.imageSeries.RGBimages = c.rgb;
    if (c.multi)
      d.setMultiDim("Slice", "Dyn. scan");
    d.setSelectedItem(c.item);
    EXPECT_EQ(d.canMPR(), c.mpr) << c.images << c.matrixDiffers << c.rgb << c.multi;
    EXPECT_EQ(d.getCanMPR(), c.mpr);
    // Image arithmetic depends on fewer conditions than MPR: a single image or an unselected
    // dimension does not prevent it.
    EXPECT_EQ(d.canDoImageArithm(), !c.matrixDiffers && !c.rgb);
    EXPECT_FALSE(d.canCoreg()); // needs exactly one overlay
  }

  // The source format decides about editing and saving as DICOM together: raw and Analyze images
  // refuse both, while NIfTI images allow both just as DICOM ones do.
  struct Format {
    ImageFileType type;
    bool edit;
  } formats[] = {
      {FT_DICOM, true}, {FT_ACRNEMA, true}, {FT_RAW, false}, {FT_ANALYZE, false}, {FT_NIFTI, true}};
  for (const Format &f : formats) {
    WinDomain d;
    FillSeries(d, 1,
               [&](int) { return NewImage(4, 4, [&](nImage &, ImagePar &p) { p.fileType = f.type; }); });
    EXPECT_EQ(d.canEditDicom(), f.edit) << f.type;
    EXPECT_EQ(d.canSaveDicom(), f.edit);
  }

  WinDomain d;
  FillSeries(d, 2, [](int) { return NewImage(); });
  EXPECT_TRUE(d.canSmooth(256, 256));
  EXPECT_FALSE(d.canSmooth(256, 300));
  // Colour on the current image alone is enough to refuse smoothing for a size that was accepted
  // two lines earlier.
  d.getCurrentImage()->isColour = true;
  EXPECT_FALSE(d.canSmooth(256, 256));
}

TEST_F(WinDomainTest, ResizingAndOverlayCutoff) {
  FakeWindow w;
  WinDomain d(&w);
  FillSeries(d, 1, [](int) { return NewImage(); });
  // The list lives on the stack, so imageResized may drop the domain's pointer to it but must not
  // free it.
  TPointList pixels;
  d.segmentPixels = &pixels;
  d.segmentPixelsShown = true;
  d.smoothOn = true;
  AspectRecorder r(&d);
  d.imageResized();
  EXPECT_EQ(d.segmentPixels, nullptr);
  EXPECT_FALSE(d.showSegmentPixels());
  // The comparison covers the order as well as the content: five separate notifications, each with
  // a single aspect, ending with aspFormResized.
  EXPECT_EQ(r.sets, (std::vector<unsigned long long>{Domain::makeAspectSet(aspUpdateScreen),
                                                     Domain::makeAspectSet(aspInterpolate),
                                                     Domain::makeAspectSet(aspUpdateBitmap),
                                                     Domain::makeAspectSet(aspOverlayPaletteLayout),
                                                     Domain::makeAspectSet(aspFormResized)}));
  EXPECT_EQ(w.commands, std::vector<BaseWinCommandType>{SegmentDialogClose});

  nImage *im = d.getCurrentImage();
  d.ovlSetMinCutoff(); // no overlays: nothing
  im->overlays = std::make_unique<OverlayList>();
  im->overlays->push_back(std::make_unique<OverlayStruct>(im));
  im->overlays->push_back(std::make_unique<OverlayStruct>(im));
  d.currentOverlayIndex = 5; // beyond the list: the last
  GeneralSettings::GetInstance()->OvCutoff = 120;
  d.ovlSetMinCutoff();
  // The cutoff goes to one overlay only: index 5 is brought back to 1, the last of two, which
  // takes 120, while overlay 0 keeps its 0.
  EXPECT_EQ((*im->overlays)[1]->windowMin, 120);
  EXPECT_EQ((*im->overlays)[0]->windowMin, 0);
}

TEST_F(WinDomainTest, ImageComparators) {
  // A null time leaves that attribute unset, so the comparators meet a missing value and not an
  // empty text.
  auto image = [](const char *acquisition, const char *content, float trigger, int instance) {
    return std::unique_ptr<nImage>(NewImage(4, 4, [=](nImage &, ImagePar &p) {
      if (acquisition)
        p.acquisitionTime = acquisition;
      if (content)
        p.contentTime = content;
      p.triggerTime = trigger;
      p.instanceNumber = instance;
    }));
  };
  struct Case {
    // Selects the value to compare: 0 takes the acquisition time, 1 the content time and 3 the
    // trigger time. In the content row the two times disagree, 1 before 2 but 9 after 8, and the
    // result 1 shows which one was used. In the last row, 4 gives 0 although all three values
    // differ.
    int ident;
    const char *acq1, *acq2, *content1, *content2;
    float trigger1, trigger2;
    // The sign expected from comparing the first image with the second. Times compare as numbers
    // with their fraction, so 120000.5 comes before 120001.
    int order;
  } cases[] = {
      {0, "120000.5", "120001", nullptr, nullptr, 0, 0, -1},
      {0, "120002", "120001", nullptr, nullptr, 0, 0, 1},
      {0, "120002", nullptr, nullptr, nullptr, 0, 0, 0}, // missing on one side
      {0, "abc", "120001", nullptr, nullptr, 0, 0, 0},   // a first text that is no number
      {0, "5", "abc", nullptr, nullptr, 0, 0, 1},        // the second counts as 0
      {0, "-5", "abc", nullptr, nullptr, 0, 0, -1},
      {1, "1", "2", "9", "8", 0, 0, 1}, // content time
      {2, "1", "2", "8", "9", 0, 0, -1},
      {3, nullptr, nullptr, nullptr, nullptr, 100, 50, 1},
      {4, "1", "2", "1", "2", 1, 2, 0},
  };
  for (const Case &c : cases) {
    // The comparator gets no argument for this choice and reads it from the settings, so it must
    // be set before each comparison.
    GeneralSettings::GetInstance()->tempResIdent = c.ident;
    // The instance numbers are always 7 and 3, so an expected 0 also shows that the time
    // comparison does not fall back on them.
    auto a = image(c.acq1, c.content1, c.trigger1, 7), b = image(c.acq2, c.content2, c.trigger2, 3);
    EXPECT_EQ(CompareImageTime(a.get(), b.get()), c.order) << c.ident << " " << (c.acq1 ? c.acq1 : "-");
  }
  auto a = image(nullptr, nullptr, 0, 7), b = image(nullptr, nullptr, 0, 3);
  EXPECT_EQ(CompareInstanceNo_here(a.get(), b.get()), 1);
  EXPECT_EQ(CompareInstanceNo_here(b.get(), a.get()), -1);
  // An image compared with itself must give 0, as a sort order requires.
  EXPECT_EQ(CompareInstanceNo_here(a.get(), a.get()), 0);
}

namespace {

// The series descriptor the domain asks the file-manager dialogs for.
class DescriptorAnswer : public SeriesDialogs {
public:
  // Installs itself as the program's series dialogs and keeps the ones it replaced; the destructor
  // puts those back. The object must therefore live until the domain has asked its question.
  explicit DescriptorAnswer(const char *a) : answer(a), previous(setSeriesDialogs(this)) {}
  ~DescriptorAnswer() override { setSeriesDialogs(previous); }
  // The text is passed in and out: it arrives as the domain's proposal and is changed only for an
  // answer. Leaving it alone is how a cancel looks to the domain.
  void SeriesDescriptor(QWidget *, std::string &descriptor) override {
    proposed = descriptor;
    if (answer)
      descriptor = answer;
  }
  // Null stands for a cancelled dialog.
  const char *answer;
  std::string proposed;
  SeriesDialogs *previous;
};

TEST(SeriesDescriptor, TheAnswerBecomesTheDescriptorAndACancelStillNotifies) {
  // The cast gives both list entries the type const char *; with a bare nullptr the list would
  // have no common type and would not compile.
  for (const char *answer : {"Perfusion", static_cast<const char *>(nullptr)}) {
    WinDomain d;
    d.setSeriesDescription("T1");
    AspectRecorder aspects(&d);
    // Declared after the domain and so destroyed before it, which restores the previous dialogs at
    // the end of each pass.
    DescriptorAnswer dialogs(answer);
    d.addSeriesDescription();
    EXPECT_EQ(dialogs.proposed, "T1");
    EXPECT_EQ(d.getSeriesDescription(), answer ? answer : "T1");
    EXPECT_EQ(aspects.count(aspSeriesDescription), 1);
  }
}

} // namespace
