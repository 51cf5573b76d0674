/*
 * Loads small generated series into a WinDomain and checks how the counts of echoes, slices and
 * dynamic scans become a layout, image numbers, sorted arrays and published time values. Most
 * tests go through Load, which fills the domain and sets the counts before it starts the setup;
 * the tests of scan order and of affine geometry call the later steps directly. Messages raised on
 * the way are collected by the fixture. The fixture resets the shared settings after each test but
 * not the shared attributes, so tests that read those load a series first.
 */
#include "app/domain/ImageSeries.h"

#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An MR image whose position text `position` (none when empty) and echo number are given.
nImage *MrImage(const std::string &position, int echo = 1) {
  // With an empty position the field is not assigned at all, which is how a test gets an MR image
  // without a position.
  return NewImage(4, 4, [&](nImage &, ImagePar &p) {
    p.modality = MOD_MR;
    p.echoNumber = echo;
    if (!position.empty())
      p.imagePositionText = position;
  });
}

// Positions repeat every `slices` images: image i lies at slice i mod slices.
std::string SlicePosition(int i, int slices) { return "0\\0\\" + std::to_string(i % slices); }

// Counts of echoes, slices and dynamic scans, then the number of images. The last is independent
// of the others, so a case can ask for counts whose product does not fit the series.
struct Layout {
  int E, S, D, n;
};

// Fills the domain and runs the full setup. The images and the three counts must be in place
// before setupScrollParameters, which works the layout out from them.
void Load(WinDomain &d, Layout l, const std::function<nImage *(int)> &make) {
  FillSeries(d, l.n, make);
  d.imageSeries.teCount = l.E;
  d.imageSeries.sliceCount = l.S;
  d.imageSeries.dynScanCount = l.D;
  d.imageSeries.setupScrollParameters(&d);
}

// Catches messages for the length of a test, so a test can assert both their text and their
// absence.
class ImageSeriesTest : public ::testing::Test {
protected:
  // Assigns a default object over the shared one; the instance pointer stays valid and the next
  // test starts from default settings.
  void TearDown() override { *GeneralSettings::GetInstance() = GeneralSettings(); }
  MessageCatcher messages;
};

} // namespace

// A series is multi-dimensional when two of its counts exceed one and a product of counts equals
// the number of images. The two texts name the dimensions in the order echo, slice, dynamic scan.
TEST_F(ImageSeriesTest, LayoutFromTheCounts) {
  struct Case {
    Layout l;
    bool multi;
    const char *dim1, *dim2;
  } cases[] = {
      {{3, 20, 1, 60}, true, "Echo", "Slice"},
      {{1, 10, 6, 60}, true, "Slice", "Dyn. scan"},
      {{2, 1, 5, 10}, true, "Echo", "Dyn. scan"},
      {{2, 2, 3, 6}, true, "Echo", "Slice"}, // D x S = n with two echoes
      {{1, 20, 5, 90}, false, "", ""},       // no product equals n
      {{1, 1, 40, 40}, false, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.l.n);
    WinDomain d;
    // Positions cycle through the slices and the echo number goes up after each full cycle. With
    // 20 slices, image 45 gets position 45 % 20 = 5 and echo number 45 / 20 + 1 = 3.
    Load(d, c.l, [&](int i) { return MrImage(SlicePosition(i, c.l.S), i / c.l.S + 1); });
    EXPECT_EQ(d.isMultiDim(), c.multi);
    EXPECT_EQ(d.getDim1Text(), c.dim1);
    EXPECT_EQ(d.getDim2Text(), c.dim2);
    // In these cases the full array exists only for a multi-dimensional series. A layout refused
    // for reaching past the images keeps it, as a later test shows.
    EXPECT_EQ(d.getAllImageArray() != nullptr, c.multi);
  }
  // Counts that match no product fall back to one list silently; that is not reported as an error.
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ImageSeriesTest, EchoesBySliceNumbering) {
  // Equal echo numbers, different positions: slices vary fastest.
  WinDomain d;
  // MrImage is called without an echo number, so all 60 images carry echo 1 and only the positions
  // tell the order.
  Load(d, {3, 20, 1, 60}, [](int i) { return MrImage(SlicePosition(i, 20)); });
  ImageSeries &s = d.imageSeries;
  EXPECT_FALSE(s.seqEchoes);
  EXPECT_TRUE(s.seqSlices);
  nImage *im25 = s.allImageArray->getItem(25);
  // Numbers start at 1: image 25 is slice 25 % 20 + 1 = 6 and echo 25 / 20 + 1 = 2.
  EXPECT_EQ(im25->sliceNo, 6);
  EXPECT_EQ(im25->echoNo, 2);
  ASSERT_NE(s.teSortImageArray, nullptr);
  ASSERT_NE(s.sliceSortImageArray, nullptr);
  // With a single dynamic scan there is nothing to sort along that dimension, so its array is not
  // created.
  EXPECT_EQ(s.dynScanSortImageArray, nullptr);

  // Through image 25 the slices of echo 2 and the echoes of slice 6.
  s.updateSortedArray(im25);
  // Echo 2 occupies images 20 to 39, so its slice array starts at image 20.
  ASSERT_EQ(s.sliceSortImageArray->Count(), 20);
  EXPECT_EQ(s.sliceSortImageArray->getItem(0), s.allImageArray->getItem(20));
  ASSERT_EQ(s.teSortImageArray->Count(), 3);
  // The same slice recurs every 20 images: 5, 25 and 45.
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(s.teSortImageArray->getItem(k), s.allImageArray->getItem(5 + 20 * k));
}

TEST_F(ImageSeriesTest, SplitSeriesAreSliceOrderedWhateverThePositions) {
  // The word is matched in either case and anywhere in the descriptor.
  for (const char *descriptor : {"Perfusion (split)", "Perfusion (SPLIT)", "x(Split)y"}) {
    WinDomain d;
    // The descriptor must be set before Load, since the setup inside it decides the order of the
    // images.
    d.imageSeries.descriptor = descriptor;
    // The first two images share a position: by position alone slices would not vary fastest.
    Load(d, {1, 10, 10, 100}, [](int i) { return MrImage(SlicePosition(i / 10, 10)); });
    EXPECT_TRUE(d.imageSeries.seqSlices) << descriptor;
    EXPECT_FALSE(d.imageSeries.seqDynScans) << descriptor;
  }
  // The same images without the word in the descriptor: now the positions decide, and the order
  // turns round.
  WinDomain plain;
  Load(plain, {1, 10, 10, 100}, [](int i) { return MrImage(SlicePosition(i / 10, 10)); });
  EXPECT_FALSE(plain.imageSeries.seqSlices);
  EXPECT_TRUE(plain.imageSeries.seqDynScans);
  // Dynamic scans vary fastest: image 23 is slice 3, dynamic scan 4.
  EXPECT_EQ(plain.imageSeries.allImageArray->getItem(23)->sliceNo, 3);
  // Ten dynamic scans make up one slice, so image 23 has 23 / 10 + 1 = 3 as its slice and 23 % 10
  // + 1 = 4 as its scan.
  EXPECT_EQ(plain.imageSeries.allImageArray->getItem(23)->dynamicNo, 4);
}

TEST_F(ImageSeriesTest, SlicesByDynamicsSortedArrays) {
  WinDomain d;
  Load(d, {1, 4, 3, 12}, [](int i) { return MrImage(SlicePosition(i, 4)); });
  ImageSeries &s = d.imageSeries;
  ASSERT_TRUE(s.seqSlices);
  // Index 6 with four slices per scan: 6 % 4 + 1 = 3 and 6 / 4 + 1 = 2.
  nImage *im = s.allImageArray->getItem(6); // slice 3, dynamic scan 2
  EXPECT_EQ(im->sliceNo, 3);
  EXPECT_EQ(im->dynamicNo, 2);
  s.updateSortedArray(im);
  // The scans of slice 3 lie four images apart, at 2, 6 and 10.
  ASSERT_EQ(s.dynScanSortImageArray->Count(), 3);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(s.dynScanSortImageArray->getItem(k), s.allImageArray->getItem(2 + 4 * k));
  ASSERT_EQ(s.sliceSortImageArray->Count(), 4);
  // The slices of scan 2 are consecutive, images 4 to 7.
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(s.sliceSortImageArray->getItem(k), s.allImageArray->getItem(4 + k));

  // The lower-case name matches no dimension, so the active array is the full list of 12 and not
  // the 4 slices.
  s.setupActiveArray("slice"); // exact names only
  EXPECT_EQ(s.activeImageArray->Count(), 12);
  s.setupActiveArray("Dyn. scan");
  EXPECT_EQ(s.activeImageArray->Count(), 3);
  s.setupActiveArray("All");
  EXPECT_EQ(s.activeImageArray->Count(), 12);
}

TEST_F(ImageSeriesTest, TimePointsArePublishedForEveryLayout) {
  GeneralAttrib *attrib = GeneralAttrib::GetInstance();
  WinDomain d;
  // 20 x 5 is 100, not 90, so no layout is found; the time values must be published all the same.
  Load(d, {1, 20, 5, 90}, [](int i) {
    return NewImage(4, 4, [i](nImage &, ImagePar &p) {
      p.echoTime = 30.5f;
      p.flipAngle = 90.7f;
      // Only the first image has a repetition time. The 1500 expected below therefore cannot come
      // from a later image.
      p.repetitionTime = i == 0 ? 1500.0f : 0.0f;
    });
  });
  EXPECT_FALSE(d.isMultiDim());
  EXPECT_EQ(d.getAllImageArray(), nullptr);
  EXPECT_EQ(d.getSliceSortImageArray(), nullptr);
  EXPECT_EQ(attrib->numDynamics, 5);
  // The last dynamic scan is a zero-based index, one less than the count.
  EXPECT_EQ(attrib->lastDynamic, 4);
  EXPECT_FLOAT_EQ(attrib->TE, 30.5f);
  // The angle is cut to a whole number: 90.7 gives 90.
  EXPECT_EQ(attrib->flipAngle, 90);
  EXPECT_FLOAT_EQ(attrib->TR, 1500.0f);

  // Without dynamic scans the time points are the images.
  WinDomain single;
  Load(single, {1, 1, 1, 7}, [](int) { return NewImage(); });
  EXPECT_EQ(attrib->numDynamics, 7);
}

TEST_F(ImageSeriesTest, TimeSpacingFromTheDynamicScans) {
  GeneralAttrib *attrib = GeneralAttrib::GetInstance();
  // A starting value that differs from the expected 2.5 shows that the load really wrote the
  // result.
  attrib->tempRes = 2.0f;
  // Clock times as hours, minutes and seconds, each 2.5 seconds after the one before.
  const char *times[] = {"120000.00", "120002.50", "120005.00"};
  WinDomain d;
  Load(d, {1, 1, 3, 3},
       [&](int i) { return NewImage(4, 4, [&](nImage &, ImagePar &p) { p.acquisitionTime = times[i]; }); });
  EXPECT_FLOAT_EQ(attrib->tempRes, 2.5f);

  // One slice only (S = n): nothing is published.
  attrib->tempRes = 2.0f;
  WinDomain one;
  Load(one, {1, 1, 1, 1},
       [&](int) { return NewImage(4, 4, [&](nImage &, ImagePar &p) { p.acquisitionTime = times[0]; }); });
  EXPECT_FLOAT_EQ(attrib->tempRes, 2.0f);
}

// The setting chooses which time is compared between the scans. Differing times in the first two
// images mean that scans vary fastest, equal times mean that they do not, and a missing time
// raises an exception.
TEST_F(ImageSeriesTest, OrderOfDynamicScansByTheTimeSetting) {
  GeneralSettings *settings = GeneralSettings::GetInstance();
  struct Case {
    int ident;
    // A null pointer leaves the acquisition time of that image unset.
    const char *acq0, *acq1;
    float trigger0, trigger1;
    const char *error; // null: no exception
    // Checked only when no exception is expected.
    bool seqDynScans;
  } cases[] = {
      {3, nullptr, nullptr, 100, 100, nullptr, false}, // equal trigger times
      {3, nullptr, nullptr, 100, 200, nullptr, true},
      {0, "101010.0", "101012.0", 0, 0, nullptr, true},
      {0, "101010.0", "101010.0", 0, 0, nullptr, false},
      {0, "101010.0", nullptr, 0, 0, "Missing dynamic time parameter in Dicom Header", false},
      {1, "101010.0", "101012.0", 0, 0, "Missing dynamic time parameter in Dicom Header",
       false}, // no content times
      {4, "101010.0", "101012.0", 0, 0, "Missing dynamic time parameter in Dicom Header", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ident);
    settings->tempResIdent = c.ident;
    WinDomain d;
    FillSeries(d, 40, [&](int i) {
      return NewImage(4, 4, [&](nImage &, ImagePar &p) {
        // The first two images carry the case's times; the other 38 share one later time.
        const char *acq = i == 0 ? c.acq0 : i == 1 ? c.acq1 : "101020.0";
        if (acq)
          p.acquisitionTime = acq;
        p.triggerTime = i == 0 ? c.trigger0 : c.trigger1;
      });
    });
    ImageSeries &s = d.imageSeries;
    // Load is bypassed here, so the count and the full array that setupSeqParameters reads have to
    // be supplied by hand.
    s.dynScanCount = 40;
    s.allImageArray = std::make_unique<ImageList>(*s.activeImageArray);
    if (c.error) {
      try {
        // Called directly, the exception reaches the test. Through Load a missing position ends up
        // as a message instead, as the next test shows.
        s.setupSeqParameters();
        ADD_FAILURE() << "no exception";
      } catch (const plat::Exception &e) {
        EXPECT_EQ(e.Message(), c.error);
      }
    } else {
      EXPECT_NO_THROW(s.setupSeqParameters());
      EXPECT_EQ(s.seqDynScans, c.seqDynScans);
    }
  }
}

TEST_F(ImageSeriesTest, MissingPositionsLeaveOneList) {
  WinDomain d;
  // The counts alone would fit, 10 x 2 = 20; only the absent positions force the fallback, which
  // also sets all three counts to 1.
  Load(d, {1, 10, 2, 20}, [](int) { return MrImage(""); });
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Missing Image Position parameter in Dicom Header");
  EXPECT_FALSE(d.isMultiDim());
  EXPECT_EQ(d.getTeCount(), 1);
  EXPECT_EQ(d.getSliceCount(), 1);
  EXPECT_EQ(d.getDynScanCount(), 1);
  // The load goes on: time points of a series without dynamic scans.
  EXPECT_EQ(GeneralAttrib::GetInstance()->numDynamics, 20);

  // Other modalities need no positions.
  WinDomain ot;
  Load(ot, {1, 10, 2, 20}, [](int) { return NewImage(); });
  EXPECT_TRUE(ot.isMultiDim());
}

TEST_F(ImageSeriesTest, LayoutsReachingPastTheImagesAreOneList) {
  // E 4, S 2, D 3 passes D x S = n = 6, but the echo-sorted array would read all[6] and on.
  WinDomain d;
  // 4 x 2 x 3 would need 24 images where only 6 exist.
  Load(d, {4, 2, 3, 6}, [](int i) { return MrImage(SlicePosition(i, 2)); });
  EXPECT_FALSE(d.isMultiDim());
  EXPECT_EQ(d.getTeCount(), 1);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0],
            "The numbers of echoes, slices and dynamic scans do not match the number of images");
  ASSERT_NE(d.getAllImageArray(), nullptr);
  EXPECT_EQ(d.getAllImageArray()->Count(), 6);

  // An image numbered beyond the layout leaves the sorted arrays as they are.
  WinDomain ok;
  Load(ok, {1, 4, 3, 12}, [](int i) { return MrImage(SlicePosition(i, 4)); });
  ImageSeries &t = ok.imageSeries;
  // Points the sorted arrays at image 0, that is slice 1 and scan 1, so that an unwanted update
  // below would show.
  t.updateSortedArray(t.allImageArray->getItem(0));
  std::unique_ptr<nImage> stray(NewImage());
  // Slice 9 of 4 and scan 7 of 3 are both out of range. The image belongs to the test and is not
  // part of the series.
  stray->sliceNo = 9;
  stray->dynamicNo = 7;
  t.updateSortedArray(stray.get());
  EXPECT_EQ(t.sliceSortImageArray->getItem(0), t.allImageArray->getItem(0));
  // The third scan of slice 1 is image 0 + 2 x 4 = 8.
  EXPECT_EQ(t.dynScanSortImageArray->getItem(2), t.allImageArray->getItem(8));
}

TEST_F(ImageSeriesTest, GeneratedArrays) {
  WinDomain d;
  Load(d, {1, 10, 5, 50}, [](int) { return NewImage(); });
  ImageList out;
  // Consecutive images: the second group of ten starts at (2 - 1) x 10 = 10.
  d.generateImageArray(2, 10, 0, true, &out);
  ASSERT_EQ(out.Count(), 10);
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(out.getItem(k), d.getAllImageArray()->getItem(10 + k));
  // With a step, the start is 2 - 1 = 1 and every fifth image follows: 1, 6, up to 46. The list is
  // reused, and a count of 10 rather than 20 shows that it is replaced, not appended to.
  d.generateImageArray(2, 10, 5, false, &out);
  ASSERT_EQ(out.Count(), 10);
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(out.getItem(k), d.getAllImageArray()->getItem(1 + 5 * k));
}

TEST_F(ImageSeriesTest, AffineMatricesAndAnalyzeGeometry) {
  ImageSeries s;
  // Rows and columns are indexed from 1 to 4, and the same bounds must be given when the matrix is
  // freed at the end.
  float **m = MathUtils::GetMatrix(1, 4, 1, 4);
  auto setDiagonal = [&](float a, float b, float c) {
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        m[i][j] = 0;
    m[1][1] = a, m[2][2] = b, m[3][3] = c, m[4][4] = 1;
  };
  setDiagonal(2, 2, 3);
  // A null matrix is ignored and takes up no index, so index 0 is still empty afterwards.
  s.addAffineMatrix(nullptr);
  EXPECT_EQ(s.getAffineMatrix(0), nullptr);
  for (int k = 0; k < 3; ++k)
    s.addAffineMatrix(m);
  m[1][1] = 99; // the series holds copies
  EXPECT_EQ(s.getAffineMatrix(0)[1][1], 2.0f);
  // Three matrices occupy indices 0 to 2; an index past either end gives null.
  EXPECT_EQ(s.getAffineMatrix(3), nullptr);
  EXPECT_EQ(s.getAffineMatrix(-1), nullptr);

  struct Case {
    float cols[3][3]; // the volume's axes in patient space, before the spacings
    ImageOrient orient;
    int label;
  } cases[] = {
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, ioAxial, 0},
      {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, ioSagittal, 2},
      {{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, ioCoronal, 0},
      {{{0.7f, 0.7f, 0}, {-0.7f, 0.7f, 0}, {0, 0, 1}}, ioOblique, 6},
  };
  for (const Case &c : cases) {
    WinDomain d;
    FillSeries(d, 2, [](int) {
      return NewImage(4, 4, [](nImage &, ImagePar &p) {
        p.pixelSpacingRow = 2, p.pixelSpacingColumn = 2, p.sliceSpacing = 3;
      });
    });
    // The same spacings as in the image records above, in the order of the volume's axes.
    const float dims[3] = {2, 2, 3};
    // Each axis becomes a column multiplied by its spacing, with the last row and column taken
    // from the identity. For the sagittal case the first axis {0, 1, 0} puts 2 in row 2 of column
    // 1, and the third axis {1, 0, 0} puts 3 in row 1 of column 3.
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        m[i][j] = i == 4 || j == 4 ? (i == j ? 1.0f : 0.0f) : c.cols[j - 1][i - 1] * dims[j - 1];
    d.imageSeries.addAffineMatrix(m);
    // The geometry is derived from the stored matrix, so the matrix has to be added first.
    d.imageSeries.updateImageGeometry();
    const ImageGeometry &g = d.imageSeries.geometry;
    EXPECT_EQ(g.ImOrient, c.orient);
    EXPECT_TRUE(g.uniformOrientation);
    EXPECT_EQ(g.M[1][1], m[1][1]);
    EXPECT_EQ(g.baseM[3][2], m[3][2]);
    EXPECT_EQ(d.getActiveImageArray()->getItem(1)->positionCaption, c.label);
  }
  MathUtils::FreeMatrix(m, 1, 4, 1, 4);
}
