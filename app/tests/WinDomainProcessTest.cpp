// The window domain's series arithmetic (grouping, derived windows, drops),
// in-place processing, line profile texts, and splitting and merging.

#include "app/domain/WinDomain.h"

#include "AppTestSupport.h"
#include "app/domain/ProcessDialogs.h"
#include "app/domain/detail/SmoothKernel.h"
#include "mapcalc/ArithmAttrib.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TPaletteManager.h"
#include "pixstore/tests/PatientAnswers.h"
#include "testsupport/FakeHost.h"
#include "utilities/Clipboard.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <unistd.h>
#include <vector>

namespace {

// w x 1 images of one value each: value(i) for image i.
nImage *ValueImage(int w, int value, ImageFileType type = FT_DICOM) {
  return NewImage(w, 1, [&](nImage &im, ImagePar &p) {
    for (int j = 0; j < im.pixelCount; ++j)
      im.pixels[j] = static_cast<int16_t>(value);
    p.fileType = type;
  });
}

// A series of `slices` x `volumes` images in the all-image order `seqSlices`
// chooses, image i holding value(i), browsed as "All".
void MakeMultiDim(WinDomain &d, int slices, int volumes, bool seqSlices, const std::function<int(int)> &value,
                  ImageFileType type = FT_DICOM) {
  // Both pixels of image i hold value(i). FillSeries leaves a flat series; the numbering, counts,
  // flags and lists below turn it into a multi-dimensional one.
  FillSeries(d, slices * volumes, [&](int i) { return ValueImage(2, value(i), type); });
  ImageSeries &s = d.imageSeries;
  for (int i = 0; i < slices * volumes; ++i) {
    nImage *im = s.activeImageArray->getItem(i);
    // With seqSlices the slice runs fastest. For 2 slices x 3 volumes, image 4 gets slice 4 % 2 +
    // 1 = 1 and volume 4 / 2 + 1 = 3. Otherwise the volume runs fastest, and image 4 gets slice 4
    // / 3 + 1 = 2 and volume 4 % 3 + 1 = 2.
    im->sliceNo = (seqSlices ? i % slices : i / volumes) + 1;
    im->dynamicNo = (seqSlices ? i / slices : i % volumes) + 1;
  }
  s.sliceCount = slices;
  s.dynScanCount = volumes;
  s.seqSlices = seqSlices;
  s.seqDynScans = !seqSlices;
  // Made after the numbering, so the images in this list already carry their slice and volume
  // numbers. The two sorted lists start out empty.
  s.allImageArray = std::make_unique<ImageList>(*s.activeImageArray);
  s.sliceSortImageArray = std::make_unique<ImageList>();
  s.dynScanSortImageArray = std::make_unique<ImageList>();
  // The counts, order flags and lists are in place before the series is declared multi-dimensional
  // and sorted; keep that order when adding fields.
  d.setMultiDim(WinDomain::SERIES_SLICE, WinDomain::SERIES_DYNSCAN);
  d.updateSortedArray();
}

// Reads the first pixel of each image, which is enough for images of one value. A null list gives
// an empty vector, because the loop condition tests the pointer before asking for the count.
std::vector<int> Values(ImageList *list) {
  std::vector<int> out;
  for (int i = 0; list && i < list->Count(); ++i)
    out.push_back(list->getItem(i)->pixels[0]);
  return out;
}

// Gives each test a window with one domain, and catches the messages shown. ArithmAttrib and
// GeneralSettings are process-wide singletons, so whatever SetUp does not reset must be put back
// by the test that changed it.
class WinDomainProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
    *ArithmAttrib::GetInstance() = ArithmAttrib();
    // The rescale test depends on this number: it expects a span of 5000 units and a scale of 75 /
    // 5000.
    GeneralSettings::GetInstance()->SclMax = 5000;
    // The domain got its window in its constructor; this sets the link in the other direction.
    window.domain = &domain;
  }
  // Members are built in this order and destroyed in reverse, so the window exists before the
  // domain that points to it and outlives it.
  ParentWindow window;
  WinDomain domain{&window};
  MessageCatcher messages;
};

// ---- Series arithmetic

TEST_F(WinDomainProcessTest, VariancePerSliceFollowsTheStoredOrder) {
  for (bool seq : {true, false}) {
    // A window and domain of its own for each order, so that the result of either pass is
    // domains[0].
    ParentWindow win;
    WinDomain d(&win);
    win.domain = &d;
    MakeMultiDim(d, 3, 10, seq, [](int i) { return i; });
    // The two operation fields number their operations separately: imArithmType 8 gives a variance
    // here, while dd_imArithmType 8 appends volumes in the merge test below.
    ArithmAttrib::GetInstance()->imArithmType = 8;
    d.doImageArithmetics(static_cast<ParMapType>(4));
    ASSERT_EQ(win.domains.size(), 1u);
    ImageList *out = win.domains[0]->getActiveImageArray();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Count(), 3);
    // Slice 0 holds images 0, 3, ..., 27 (variance 82.5) or 0 to 9 (9.17).
    nImage *first = out->First();
    // The tolerance lets a result be stored as a whole number: 82.5 may become 82 or 83, off by
    // 0.5, and 9.1667 may become 9, off by 0.17.
    EXPECT_NEAR(first->pixels[0] * first->pixelScale, seq ? 82.5f : 9.1667f, 0.51f) << seq;
  }
}

TEST_F(WinDomainProcessTest, SubtractPerSliceMakesAFourDimensionalResult) {
  MakeMultiDim(
      domain, 2, 3, true, [](int i) { return 10 * i; }, FT_NIFTI);
  ArithmAttrib::GetInstance()->imArithmType = 0;
  domain.doImageArithmetics(static_cast<ParMapType>(4));
  ASSERT_EQ(window.domains.size(), 1u);
  WinDomain &result = *window.domains[0];
  EXPECT_EQ(result.getImageCount(), 6);
  EXPECT_TRUE(result.isMultiDim());
  EXPECT_EQ(result.getSliceCount(), 2);
  EXPECT_EQ(result.getDynScanCount(), 3);
  // Slice 0 (images 0, 20, 40) against its first volume: 0, 20, 40.
  ImageList *all = result.getAllImageArray();
  // The result lists all volumes of a slice together, unlike the input. Slice 1 of volume 3 is
  // item 2 here, but was image 4 in the source, where the slices ran fastest.
  ASSERT_EQ(all->Count(), 6);
  EXPECT_NEAR(all->getItem(2)->pixels[0] * all->getItem(2)->pixelScale, 40.0f, 0.05f);
  EXPECT_EQ(all->getItem(2)->sliceNo, 1);
  EXPECT_EQ(all->getItem(2)->dynamicNo, 3);
}

TEST_F(WinDomainProcessTest, MergingFourWithThreeDimensionsIsRefused) {
  MakeMultiDim(domain, 3, 10, true, [](int i) { return i; });
  WinDomain flat;
  // 30 images, as many as the 3 x 10 series has, so the difference in dimensions is what the
  // refusal can rest on, not the number of images.
  FillSeries(flat, 30, [](int i) { return ValueImage(2, i); });
  ArithmAttrib::GetInstance()->dd_imArithmType = 8;
  domain.doAritmOpOnDraggedWinDomain(&flat);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Cannot merge 4D with 3D data!"});
  EXPECT_TRUE(window.domains.empty());
}

TEST_F(WinDomainProcessTest, AltDropOfAMultiDimensionalSeriesOntoAFlatOneFails) {
  FillSeries(domain, 30, [](int i) { return ValueImage(2, i); });
  WinDomain dropped;
  MakeMultiDim(dropped, 3, 10, true, [](int i) { return i; });
  // Alt sends the drop to the arithmetic instead of the overlay.
  dropped.keyModifier = TModifier(u'a', plat::TShiftState{plat::ssAlt});
  domain.dragDropDomain(&dropped);
  EXPECT_EQ(messages.texts, std::vector<std::string>{
                                "Source- and target series must have same multi-dimensional configuration."});
  // The result window has already been opened when the mismatch is found, so it appears among the
  // children and has to be closed again.
  ASSERT_EQ(window.children.size(), 1u);
  EXPECT_TRUE(window.children[0]->closed); // no result window stays
}

TEST_F(WinDomainProcessTest, DropChecksSizesAndColour) {
  FillSeries(domain, 2, [](int i) { return ValueImage(2, i); });
  WinDomain other;
  // 3 pixels wide against 2, with the same number of images, so the matrix size is what differs.
  FillSeries(other, 2, [](int i) { return ValueImage(3, i); });
  domain.doAritmOpOnDraggedWinDomain(&other);
  WinDomain colour;
  FillSeries(colour, 2, [](int i) { return ValueImage(2, i); });
  // The sizes match this time, which lets the drop get past the size check and reach the one for
  // colour.
  colour.imageSeries.RGBimages = true;
  domain.doAritmOpOnDraggedWinDomain(&colour);
  EXPECT_EQ(messages.texts,
            (std::vector<std::string>{
                "Image series have different matrix size. Cannot perform arithemic operation.",
                "Cannot perform arithemic operations on RGB (color) images."}));
}

TEST_F(WinDomainProcessTest, AltDropSubtractsTheDroppedSeries) {
  FillSeries(domain, 3, [](int i) { return ValueImage(2, 10 + i); });
  // Can live on the stack, since an arithmetic drop reads the series and leaves it with the
  // caller. An overlay drop would hand it to the target.
  WinDomain dropped;
  FillSeries(dropped, 3, [](int i) { return ValueImage(2, 50 + 2 * i); });
  dropped.keyModifier = TModifier(u'a', plat::TShiftState{plat::ssAlt});
  domain.dragDropDomain(&dropped);
  EXPECT_TRUE(messages.texts.empty());
  ASSERT_EQ(window.domains.size(), 1u);
  ImageList *out = window.domains[0]->getActiveImageArray();
  ASSERT_EQ(out->Count(), 3);
  // The sign shows the direction, dropped minus target: image 2 is 50 + 4 = 54 against 10 + 2 =
  // 12, which gives 42.
  EXPECT_NEAR(out->getItem(2)->pixels[0] * out->getItem(2)->pixelScale, 42.0f, 0.05f);
  EXPECT_EQ(ArithmAttrib::GetInstance()->secondSeries, &dropped);
}

TEST_F(WinDomainProcessTest, MergeAppendsTheDroppedVolumes) {
  MakeMultiDim(domain, 2, 3, true, [](int i) { return i; });
  WinDomain dropped;
  // The slice count has to agree with the target's, while the number of volumes may differ: 2 here
  // against 3.
  MakeMultiDim(dropped, 2, 2, true, [](int i) { return 100 + i; });
  dropped.keyModifier = TModifier(u'a', plat::TShiftState{plat::ssAlt});
  ArithmAttrib::GetInstance()->dd_imArithmType = 8;
  domain.dragDropDomain(&dropped);
  EXPECT_TRUE(messages.texts.empty());
  ASSERT_EQ(window.domains.size(), 1u);
  WinDomain &merged = *window.domains[0];
  EXPECT_EQ(Values(merged.getAllImageArray()), (std::vector<int>{0, 1, 2, 3, 4, 5, 100, 101, 102, 103}));
  EXPECT_TRUE(merged.isMultiDim());
  EXPECT_EQ(merged.getDynScanCount(), 5);
  EXPECT_EQ(merged.getSliceCount(), 2);
  EXPECT_TRUE(merged.getSeqSlices());
  // Image 8 is the first slice of the fifth volume (8 / 2 + 1). It was volume 2 in the dropped
  // series, so appended volumes are renumbered to follow the target's three.
  EXPECT_EQ(merged.getAllImageArray()->getItem(8)->dynamicNo, 5);

  // A t-test between the two multi-dimensional series stays three-dimensional.
  ArithmAttrib::GetInstance()->dd_imArithmType = 5;
  WinDomain other;
  // The values run 0, 4, 8, 9, 13, 17, so the differences from the first series vary from volume
  // to volume within a slice.
  MakeMultiDim(other, 2, 3, true, [](int i) { return 3 * i + i % 3; });
  domain.doAritmOpOnDraggedWinDomain(&other);
  ASSERT_EQ(window.domains.size(), 2u);
  // One image per slice, since the test reduces the volumes of both series to a single statistic.
  // It is the window's second domain because the merged series is still there.
  EXPECT_EQ(window.domains[1]->getImageCount(), 2);
  EXPECT_FALSE(window.domains[1]->isMultiDim());
}

TEST_F(WinDomainProcessTest, UnregisteredDropAsksAndAbortEndsIt) {
  class AbortSink : public MessageSink {
  public:
    // Answers each question with 2, which the drop takes as Abort, and keeps the text for the
    // check below.
    int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
      asked.push_back(text);
      return 2;
    }
    std::vector<std::string> asked;
  } sink;
  // Takes the place of the fixture's message catcher for the drop alone. The sink is a local
  // object, so the previous one must be back before this test returns.
  MessageSink *previous = setMessageSink(&sink);
  FillSeries(domain, 1, [](int) { return ValueImage(2, 1); });
  WinDomain dropped;
  FillSeries(dropped, 1, [](int) { return ValueImage(2, 1); });
  domain.dragDropDomain(&dropped);
  setMessageSink(previous);
  EXPECT_EQ(sink.asked, std::vector<std::string>{"Volumes are not co-registered. Proceed?"});
  // With no overlay made, the dropped series stays with this test, which is why it can be a local
  // variable.
  EXPECT_FALSE(domain.hasOverlaySpecList());
}

// A module that binds the key 'k' to its action 2.
class BindingHost : public velm_test::FakeHost {
public:
  using FakeHost::getActionIndex;
  using FakeHost::getPlugin;
  // An override hides the base's other overloads of the same name, which the using lines above
  // bring back. The shift state plays no part in the match.
  VLMPluginInstanceInterface *getPlugin(TModifier m) override {
    return m.getKey() == u'k' ? &bound : nullptr;
  }
  // ~0u is the answer for a key that has no action.
  unsigned getActionIndex(TModifier m) override { return m.getKey() == u'k' ? 2u : ~0u; }
  velm_test::FakePlugin bound{"Bound"};
};

// Runs 2 settings x 4 patients x 4 key choices x 2 answers, 64 drops in all. The question has to
// come before the keys are acted on, so that No stops an overlay, a subtraction and a module's
// action alike.
TEST_F(WinDomainProcessTest, AnotherPatientsDropIsAskedAboutWhateverTheKeys) {
  const struct {
    const char *name;
    const char *id, *patient; // of the dropped series; the window holds 42, Doe^Jane
    bool asked;
  } patients[] = {
      {"same patient", "42", "Doe^Jane", false},
      {"other ID", "43", "Doe^Jane", true},
      {"other name", "42", "Roe^Rick", true},
      {"neither known", nullptr, nullptr, false},
  };
  enum Keys { kNone, kCtrl, kAlt, kBound };
  const struct {
    const char *name;
    Keys keys;
  } drops[] = {{"no key", kNone}, {"Ctrl", kCtrl}, {"Alt", kAlt}, {"bound key", kBound}};
  auto patientImage = [](const char *id, const char *name, int value) {
    nImage *im = ValueImage(2, value);
    velm_test::NamePatient(im, id, name);
    return im;
  };
  // The setting does not spare the question.
  for (bool allowMany : {false, true})
    for (const auto &who : patients)
      for (const auto &drop : drops)
        for (bool yes : {false, true}) {
          SCOPED_TRACE(std::string(who.name) + ", " + drop.name + (yes ? ", Yes" : ", No") +
                       (allowMany ? ", many allowed" : ""));
          GeneralSettings::GetInstance()->MultiplePatientsInSession = allowMany;
          *ArithmAttrib::GetInstance() = ArithmAttrib();
          // Built anew for each case, so its list of performed actions starts empty.
          BindingHost host;
          ParentWindow win;
          WinDomain target(&win);
          win.domain = &target;
          FillSeries(target, 2, [&](int i) { return patientImage("42", "Doe^Jane", 10 + i); });
          // Laid over the window, the dropped series is the window's to free.
          auto dropped = std::make_unique<WinDomain>();
          FillSeries(*dropped, 2, [&](int i) { return patientImage(who.id, who.patient, 50 + i); });
          const plat::TShiftState ctrl{plat::ssCtrl}, alt{plat::ssAlt};
          // Without a key the modifier stays as constructed, and the drop makes an overlay just as
          // it does with Ctrl.
          if (drop.keys == kCtrl) {
            dropped->keyModifier = TModifier(u'c', ctrl);
          } else if (drop.keys == kAlt) {
            dropped->keyModifier = TModifier(u'a', alt);
          } else if (drop.keys == kBound) {
            dropped->keyModifier = TModifier(u'k', plat::TShiftState{});
          }
          // Has to exist before the drop, which asks its question while it runs.
          velm_test::PatientAnswers answers(yes);
          target.dragDropDomain(dropped.get());
          ASSERT_EQ(answers.questions.size(), who.asked ? 1u : 0u);
          if (who.asked) { // both patients named
            // The row with null names is never asked about, so these strings are not built from a
            // null pointer.
            EXPECT_NE(answers.questions[0].find(std::string(who.patient) + ", ID " + who.id),
                      std::string::npos);
            EXPECT_NE(answers.questions[0].find("Doe^Jane, ID 42"), std::string::npos);
          }
          // The answer counts only if the question was asked: the same patient's series goes
          // through in the No pass as well.
          const bool runs = !who.asked || yes;
          const bool overlay = target.hasOverlaySpecList();
          const bool arithmetic = !win.domains.empty();
          const bool action = !host.bound.performed.empty();
          // A drop that runs has exactly one of the three effects, and a refused one has none. All
          // three are checked each time, so an extra effect fails as well as an absent one.
          EXPECT_EQ(overlay, runs && (drop.keys == kNone || drop.keys == kCtrl));
          EXPECT_EQ(arithmetic, runs && drop.keys == kAlt);
          EXPECT_EQ(action, runs && drop.keys == kBound);
          if (action) {
            EXPECT_EQ(host.bound.performed, std::vector<unsigned>{2});
          }
          if (overlay) {
            // The overlay now owns the dropped series. Without the release, the unique_ptr would
            // free it a second time after deleteOverlayLists.
            dropped.release();
            target.deleteOverlayLists();
          }
        }
  // SetUp does not reset this setting, so it is put back for the tests that follow.
  GeneralSettings::GetInstance()->MultiplePatientsInSession = false;
}

TEST_F(WinDomainProcessTest, ArithmeticFailuresAreShownAndTheResultWindowGoes) {
  FillSeries(domain, 2, [](int i) { return ValueImage(2, i + 1); });
  // With this source the operation divides by an ROI mean. The images hold 1 and 2 but no ROI has
  // been set, so the mean comes out as zero.
  ArithmAttrib::GetInstance()->imSource = 4;
  domain.doImageArithmetics(static_cast<ParMapType>(4));
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{"Zero Mean ROI value. Arithmetic operation cannot be performed"});
  ASSERT_EQ(window.children.size(), 1u);
  EXPECT_TRUE(window.children[0]->closed);
  // A failure must also take down the progress bar, not just the result window.
  EXPECT_FALSE(domain.getProgressBarVisible());
}

// ---- Smoothing

TEST_F(WinDomainProcessTest, SmoothingKernel) {
  int h = 0;
  double sigma = 0;
  const std::vector<float> w = app::detail::GaussKernel(4.0f, 2.0f, h, &sigma);
  // h is the half width: the kernel has 2 x 6 + 1 = 13 weights with its centre at index 6, so
  // indices 5 and 7 are mirror images.
  EXPECT_EQ(h, 6);
  EXPECT_EQ(w.size(), 13u);
  // 4.0 is the full width at half maximum and 2.0 the voxel size. In voxels, sigma = (4 / 2) /
  // 2.3548 = 0.849.
  EXPECT_NEAR(sigma, 0.849, 0.0005);
  EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 1.0, 1e-6);
  EXPECT_FLOAT_EQ(w[5], w[7]);
}

TEST_F(WinDomainProcessTest, TwoDimensionalSmoothingStaysInItsSlice) {
  // Three slices of 9 x 9; an impulse in the middle of the middle slice.
  FillSeries(domain, 3, [](int i) {
    // Pixel 40 is row 4, column 4 of the 9 x 9 image (4 x 9 + 4), far enough from the edges for a
    // clear central peak.
    nImage *im = NewImage(9, 9);
    if (i == 1)
      im->pixels[40] = 1000;
    return im;
  });
  // Makes the three images one volume, so that they are neighbours when smoothing runs across
  // slices.
  domain.imageSeries.sliceCount = 3;
  // The same width 4 and voxel size 2 go into GaussKernel below, so the expected centre value can
  // be worked out from its weights.
  GaussSmoothStruct s{4, 4, 4, 2, 2, 2};
  domain.smoothImages(&s, false, nullptr);
  ImageList *l = domain.getActiveImageArray();
  for (int j = 0; j < 81; ++j) {
    EXPECT_EQ(l->getItem(0)->pixels[j], 0);
    EXPECT_EQ(l->getItem(2)->pixels[j], 0);
  }
  int h = 0;
  const std::vector<float> w = app::detail::GaussKernel(4, 2, h);
  // Rows and columns are smoothed one after the other, so the centre keeps 1000 times the middle
  // weight squared, rounded to the nearest integer.
  EXPECT_EQ(l->getItem(1)->pixels[40], static_cast<int>(std::floor(1000 * w[6] * w[6] + 0.5)));

  // Runs on the output of the first pass, as smoothing works in place. Slice 0 was still all zero,
  // so anything positive there has come across from the middle slice.
  domain.smoothImages(&s, true, nullptr);
  EXPECT_GT(l->getItem(0)->pixels[40], 0);
}

TEST_F(WinDomainProcessTest, ResolutionFromTheAttributesOrOneMillimetre) {
  GaussSmoothStruct s;
  ImagePar p;
  p.pixelSpacingRow = 0.5f;
  p.pixelSpacingColumn = 0.75f;
  p.sliceSpacing = 3.0f;
  domain.setGaussRes(&s, &p);
  // The row spacing goes to X and the column spacing to Y; the two differ here so that a swap
  // would show.
  EXPECT_FLOAT_EQ(s.voxelX, 0.5f);
  EXPECT_FLOAT_EQ(s.voxelY, 0.75f);
  EXPECT_FLOAT_EQ(s.voxelZ, 3.0f);
  // Without attributes all sizes fall back to 1 and the user is told. The single message shows
  // that the first call, with attributes, raised none.
  domain.setGaussRes(&s, nullptr);
  EXPECT_FLOAT_EQ(s.voxelZ, 1.0f);
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{
                "Image resolution has not been defined - default values (1x1x1 mm^3) will be used"});
}

// ---- Pixel mask and reslicing

class RescaleOnly : public ProcessDialogs {
public:
  bool PixelRescale(QWidget *, PixelMaskSettings &s) override {
    // Copied before the change below, so that seen holds the limits the domain proposed, not the
    // dialog's answer.
    seen = s;
    s.rescale = true;
    return true;
  }
  PixelMaskSettings seen;
};

TEST_F(WinDomainProcessTest, PixelMaskRescaleSpansSclMax) {
  FillSeries(domain, 2, [](int i) {
    nImage *im = NewImage(2, 1);
    im->pixels[0] = static_cast<int16_t>(100 + 100 * i);
    im->pixels[1] = static_cast<int16_t>(150 + 100 * i);
    im->pixelScale = 0.5f;
    return im;
  });
  RescaleOnly dialogs;
  ProcessDialogs *previous = setProcessDialogs(&dialogs);
  domain.doPixelMask();
  setProcessDialogs(previous);
  // The proposed limits are the lowest and highest values of the whole series after scaling: 100 x
  // 0.5 = 50 and 250 x 0.5 = 125.
  EXPECT_FLOAT_EQ(dialogs.seen.lessThan, 50.0f);
  EXPECT_FLOAT_EQ(dialogs.seen.greaterThan, 125.0f);
  EXPECT_FALSE(dialogs.seen.setLess);
  ImageList *l = domain.getActiveImageArray();
  // Values 50, 75, 100, 125 keep their relation; the integers span 5000 units.
  EXPECT_NEAR(l->getItem(1)->pixels[1] - l->getItem(0)->pixels[0], 5000, 1);
  // The range 125 - 50 = 75 is spread over 5000 units, so one unit is worth 0.015. Value 75 is
  // then stored as 5000, and the tolerance of 0.02 below allows about one unit of rounding.
  EXPECT_FLOAT_EQ(l->getItem(0)->pixelScale, 75.0f / 5000.0f);
  EXPECT_NEAR(l->getItem(0)->pixels[1] * l->getItem(0)->pixelScale, 75.0f, 0.02f);
  EXPECT_TRUE(domain.hasModifiedPixels());
}

TEST_F(WinDomainProcessTest, PixelMaskCancelledChangesNothing) {
  FillSeries(domain, 1, [](int) { return ValueImage(2, 7); });
  domain.doPixelMask(); // the unattended dialog cancels
  EXPECT_EQ(domain.getActiveImageArray()->First()->pixels[0], 7);
  EXPECT_FALSE(domain.hasModifiedPixels());
}

TEST_F(WinDomainProcessTest, ResliceWithIdenticalMatricesKeepsTheVolumes) {
  FillSeries(domain, 4, [](int i) {
    nImage *im = NewImage(4, 4);
    for (int j = 0; j < 16; ++j)
      im->pixels[j] = static_cast<int16_t>(10 * j + i);
    return im;
  });
  ImageSeries &s = domain.imageSeries;
  s.sliceCount = 2;
  s.dynScanCount = 2;
  // Indices run from 1 to 4 in both directions, and FreeMatrix must be given the same bounds as
  // GetMatrix.
  float **m = MathUtils::GetMatrix(1, 4, 1, 4);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      m[r][c] = r == c ? 2.0f : (c == 4 ? 5.0f : 0.0f);
  // One matrix per volume. As both are equal, the transform from one volume to the other is the
  // identity, whatever the matrix itself holds.
  s.addAffineMatrix(m);
  s.addAffineMatrix(m);
  MathUtils::FreeMatrix(m, 1, 4, 1, 4);
  domain.reslice();
  ImageList *l = domain.getActiveImageArray();
  // Images 2 and 3 are the second volume, which is resliced to match the first. Interpolation may
  // cost one unit of rounding.
  for (int i = 2; i < 4; ++i)
    for (int j = 0; j < 16; ++j)
      EXPECT_NEAR(l->getItem(i)->pixels[j], 10 * j + i, 1) << i << " " << j;
}

// ---- Line profile texts

TEST_F(WinDomainProcessTest, LineProfileCopyThenPasteRestoresTheView) {
  int token = 0;
  // The code under test needs only a non-null pointer here. No real profile lies behind it, so it
  // must never be followed.
  domain.lineProfile = reinterpret_cast<TLineProfile *>(&token);
  domain.imageSize = Size512;
  domain.zoomRect = std::make_unique<TRect>(TRect{10, 20, 110, 220});
  domain.mouseOrigin = plat::TPoint(3, 4);
  domain.mouseMovePt = plat::TPoint(50, 60);
  domain.copyLineProfile();
  const std::string text = clipboard().getText();
  // The zoom rectangle is written as left, top, width and height: 110 - 10 = 100 and 220 - 20 =
  // 200. The origin and the last mouse position follow it.
  EXPECT_EQ(text, "LineProfile\r\nMEDIUM\r\nZoomRct\r\n10\r\n20\r\n100\r\n200\r\n3\r\n4\r\n50\r\n60\r\n");

  WinDomain other(&window);
  other.pasteLineProfile();
  EXPECT_EQ(other.getImageSize(), Size512);
  ASSERT_TRUE(other.getZoomOn());
  EXPECT_EQ(other.getZoomRect()->left, 10);
  EXPECT_EQ(other.getZoomRect()->bottom - other.getZoomRect()->top, 200);
  EXPECT_EQ(other.getMouseOrigin(), plat::TPoint(3, 4));
  EXPECT_EQ(other.getMouseMovePt(), plat::TPoint(50, 60));
  EXPECT_TRUE(other.getLineProfileOn());
  EXPECT_TRUE(other.getDistancePointsOn());
  // Cleared before the domain is destroyed, as the address is that of a local int and not of a
  // profile.
  domain.lineProfile = nullptr;

  clipboard().setText("lineprofile\nSMALL\n1\n2\n3\n4\n");
  other.pasteLineProfile();
  // The exact list also shows that the first paste, of valid text, raised no message.
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Invalid LineProfile file format"});
}

// Plays the part of a user who accepts the save dialog: it notes what was asked and returns the
// path the test has chosen.
class SavingWindow : public ParentWindow {
public:
  bool runSaveFileDialog(const std::string &title, const std::string &filter, const std::string &name,
                         const std::string &) override {
    asked = title + "|" + filter + "|" + name;
    return true;
  }
  std::string getSaveFileName() override { return file; }
  std::string asked, file;
};

class ProfileSamples : public ProcessDialogs {
public:
  std::vector<LineProfileSample> LineProfileSamples(TLineProfile *) override {
    // In each sample the third number is the screen value and the fourth the pixel value, as the
    // two expected texts below show.
    return {{1, 2, 12, 1.25f}, {2, 3, 200, 1000.5f}};
  }
};

TEST_F(WinDomainProcessTest, SavedLineProfileHoldsScreenOrPixelValues) {
  SavingWindow win;
  WinDomain d(&win);
  int token = 0;
  d.lineProfile = reinterpret_cast<TLineProfile *>(&token);
  ProfileSamples samples;
  ProcessDialogs *previous = setProcessDialogs(&samples);
  const char *tmp = std::getenv("VELM_TEST_TMP");
  std::filesystem::create_directories(tmp ? tmp : "/tmp");
  // The process ID keeps test runs that share the directory from writing to the same file.
  win.file = std::string(tmp ? tmp : "/tmp") + "/LineProfile-" + std::to_string(::getpid()) + ".txt";
  for (bool raw : {false, true}) {
    GeneralSettings::GetInstance()->isPlayBackRaw = raw;
    d.saveLineProfile();
    plat::TStringList lines;
    lines.LoadFromFile(win.file);
    const std::vector<std::string> expected =
        raw ? std::vector<std::string>{"1.25", "1000.5"} : std::vector<std::string>{"12", "200"};
    // Just two lines in the second pass as well, so saving replaces the file's content instead of
    // adding to it.
    EXPECT_EQ(lines.Lines(), expected);
    EXPECT_EQ(clipboard().getText(), lines.Text());
  }
  GeneralSettings::GetInstance()->isPlayBackRaw = false;
  setProcessDialogs(previous);
  d.lineProfile = nullptr;
  std::filesystem::remove(win.file);
  EXPECT_EQ(win.asked, "Save Line Profile|Text file (*.txt)|*.txt|LineProfile.txt");
}

TEST_F(WinDomainProcessTest, NoiseMarkingPaintsPixelsBelowTheLevel) {
  FillSeries(domain, 1, [](int) {
    nImage *im = NewImage(2, 1);
    im->pixels[0] = 5;
    im->pixels[1] = 20;
    return im;
  });
  domain.bitmap->SetSize(2, 1);
  // The bitmap has the image's size, and its two values differ from the marker, so a painted pixel
  // can be told from one left alone.
  domain.bitmap->pixels = {3, 4};
  domain.setNoiseLevel(10);
  domain.setShowNoiseLevel(true);
  domain.cmUpdateNoiseLevel();
  // The index after the greys: the palette's marker colour.
  EXPECT_EQ(domain.bitmap->pixels[0], GeneralSettings::GetInstance()->paletteColors + 1);
  EXPECT_EQ(domain.bitmap->pixels[1], 4);
}

// ---- Splitting and merging

TEST_F(WinDomainProcessTest, SplitAtAPrimaryVolumeAndMergeBack) {
  // 2 slices x 3 volumes; image value = 100 x volume + slice.
  MakeMultiDim(domain, 2, 3, true, [](int i) { return 100 * (i / 2) + i % 2; });
  domain.splitMultiDim(1);
  EXPECT_FALSE(domain.isMultiDim());
  // The chosen volume stays in this domain, and the others become contained domains in their old
  // order, 0 and then 2.
  EXPECT_EQ(Values(domain.getActiveImageArray()), (std::vector<int>{100, 101}));
  ASSERT_EQ(domain.getNumberOfContainedDomains(), 2);
  EXPECT_EQ(Values(domain.getContainedDomain(0)->getActiveImageArray()), (std::vector<int>{0, 1}));
  EXPECT_EQ(Values(domain.getContainedDomain(1)->getActiveImageArray()), (std::vector<int>{200, 201}));
  EXPECT_EQ(domain.getContainedDomain(0)->getContainerDomainIF(), &domain);

  domain.mergeMultiDim();
  EXPECT_TRUE(domain.isMultiDim());
  // The primary volume comes first and the contained ones follow, so merging does not bring back
  // the order 0, 100, 200 from before the split.
  EXPECT_EQ(Values(domain.getActiveImageArray()), (std::vector<int>{100, 101, 0, 1, 200, 201}));
  EXPECT_EQ(domain.getDynScanCount(), 3);
  EXPECT_EQ(domain.getSliceCount(), 2);
  EXPECT_EQ(domain.getNumberOfContainedDomains(), 0);
  EXPECT_EQ(domain.getActiveImageArray()->getItem(4)->dynamicNo, 3);
}

TEST_F(WinDomainProcessTest, ResamplingThroughIdentityGeometryKeepsTheVolumes) {
  // 3 slices of 4 x 4 per volume, 2 volumes, 1 mm voxels at the identity.
  FillSeries(domain, 6, [](int i) {
    nImage *im = NewImage(4, 4, [](nImage &, ImagePar &p) { p.imageOrientationText = "1\\0\\0\\0\\1\\0"; });
    for (int j = 0; j < 16; ++j)
      im->pixels[j] = static_cast<int16_t>(100 + 10 * j + (i % 3));
    // Set up by hand because MakeMultiDim makes 2 x 1 images of one value, which cannot show a
    // shift within a slice.
    im->sliceNo = i % 3 + 1;
    im->dynamicNo = i / 3 + 1;
    return im;
  });
  ImageSeries &s = domain.imageSeries;
  // Puts the slices at 0, 1 and 2 mm along z. Both volumes get the same positions, so their grids
  // coincide.
  for (int i = 0; i < 6; ++i)
    s.activeImageArray->getItem(i)->GetImageParameters()->imagePositionText =
        "0\\0\\" + std::to_string(i % 3);
  s.sliceCount = 3;
  s.dynScanCount = 2;
  s.seqSlices = true;
  s.allImageArray = std::make_unique<ImageList>(*s.activeImageArray);
  s.sliceSortImageArray = std::make_unique<ImageList>();
  s.dynScanSortImageArray = std::make_unique<ImageList>();
  float **m = MathUtils::GetMatrix(1, 4, 1, 4);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      m[r][c] = r == c ? 1.0f : 0.0f;
  s.addAffineMatrix(m);
  s.addAffineMatrix(m);
  MathUtils::FreeMatrix(m, 1, 4, 1, 4);
  domain.setMultiDim(WinDomain::SERIES_SLICE, WinDomain::SERIES_DYNSCAN);
  domain.updateSortedArray();
  domain.splitMultiDim(0);
  ASSERT_EQ(domain.getNumberOfContainedDomains(), 1);
  // Attached after the split, so that it counts only what the resampling reports.
  AspectRecorder aspects(&domain);
  domain.resampleContainedDomains();
  EXPECT_EQ(aspects.count(aspStatusText), 1);
  ImageList *child = domain.getContainedDomain(0)->getActiveImageArray();
  ASSERT_EQ(child->Count(), 3);
  EXPECT_EQ(child->getItem(1)->width, 4);
  // Pixel values depend on slice and position but not on the volume. As the grids coincide, every
  // voxel must come back exactly, with no tolerance.
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 16; ++j)
      EXPECT_EQ(child->getItem(k)->pixels[j], 100 + 10 * j + k) << k << " " << j;
}

TEST_F(WinDomainProcessTest, AlternateVolumesForLabelAndControl) {
  MakeMultiDim(domain, 2, 8, true, [](int i) { return i / 2; }); // value = volume
  domain.splitMultiDimASL(0);
  EXPECT_EQ(Values(domain.getActiveImageArray()), (std::vector<int>{0, 0}));
  // Every second volume counting from the primary is kept: 0 stays here and 2, 4 and 6 become
  // contained domains. The odd volumes appear in none of them.
  ASSERT_EQ(domain.getNumberOfContainedDomains(), 3);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(Values(domain.getContainedDomain(c)->getActiveImageArray()),
              (std::vector<int>{2 * (c + 1), 2 * (c + 1)}));
}

TEST_F(WinDomainProcessTest, SplitRefusalsChangeNothing) {
  FillSeries(domain, 2, [](int i) { return ValueImage(2, i); });
  EXPECT_THROW(domain.splitMultiDim(0), plat::Exception);
  WinDomain one;
  MakeMultiDim(one, 2, 1, true, [](int i) { return i; });
  // Moved away from the first item, so that a split which reset the selection before failing would
  // be noticed.
  one.setSelectedItem(1);
  // Needs a second volume and this series has one, so the split must fail before it touches the
  // selection, the dimensions or the image list.
  EXPECT_THROW(one.splitFirstASL(), EListError);
  EXPECT_EQ(one.getSelectedItem(), 1u);
  EXPECT_TRUE(one.isMultiDim());
  EXPECT_EQ(one.getAllImageArray()->Count(), 2);
  WinDomain three;
  MakeMultiDim(three, 2, 3, true, [](int i) { return i; });
  // The two values just outside the valid range 0 to 2 of a series with three volumes.
  for (int bad : {-1, 3}) {
    try {
      three.splitMultiDim(bad);
      ADD_FAILURE();
    } catch (const plat::Exception &e) {
      EXPECT_EQ(e.Message(), "The primary volume index is out of bounds.");
    }
  }
  try {
    domain.mergeMultiDim();
    ADD_FAILURE();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "No contained series to be merged.");
  }
}

TEST_F(WinDomainProcessTest, FirstTwoVolumesSplitAndMergeFromASource) {
  MakeMultiDim(domain, 2, 3, true, [](int i) { return 100 * (i / 2) + i % 2; });
  // A second series with the same content, to merge from. It stays owned by this test, and the
  // merge gets only a plain pointer.
  auto keep = std::make_unique<WinDomain>();
  MakeMultiDim(*keep, 2, 3, true, [](int i) { return 100 * (i / 2) + i % 2; });
  domain.splitFirstASL();
  EXPECT_EQ(Values(domain.getActiveImageArray()), (std::vector<int>{0, 1}));
  ASSERT_EQ(domain.getNumberOfContainedDomains(), 1);
  EXPECT_EQ(Values(domain.getContainedDomain(0)->getActiveImageArray()), (std::vector<int>{100, 101}));
  domain.mergeMultiDimASL(keep.get());
  EXPECT_TRUE(domain.isMultiDim());
  EXPECT_EQ(domain.getNumberOfContainedDomains(), 0);
  // The split left volumes 0 and 1 in the active list and the contained domain. Volume 2, with 200
  // and 201, was in neither and returns through the source series.
  EXPECT_EQ(Values(domain.getAllImageArray()), (std::vector<int>{0, 1, 100, 101, 200, 201}));
  EXPECT_EQ(domain.getDynScanCount(), 3);
}

} // namespace
