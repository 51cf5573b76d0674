// Series ordering: sorting, the detection of slices and dynamic scans, NIfTI
// volumes and the Look-Locker test, on images made in memory.

#include "app/domain/WinDomain.h"

#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The tests choose how time is read through the global settings singleton, so each test ends by
// putting the defaults back. Without that, a tempResIdent left at 2 or 3 would steer the next
// test's detection.
class WinDomainOrderTest : public ::testing::Test {
protected:
  void TearDown() override { *GeneralSettings::GetInstance() = GeneralSettings(); }
};

// n MR images, stored in the order `stored(i)` gives (the instance number of
// the image at place i), each at the position `position(instance)`.
void Fill(WinDomain &d, int n, const std::function<int(int)> &stored,
          const std::function<std::string(int)> &position) {
  // The position is asked by instance number, not by place, so storing the same images in another
  // order changes nothing but the order. Trigger times equal the instance number and therefore all
  // differ until a test overwrites them.
  FillSeries(d, n, [&](int i) {
    return NewImage(2, 2, [&](nImage &, ImagePar &p) {
      const int instance = stored(i);
      p.instanceNumber = instance;
      p.modality = MOD_MR;
      const std::string pos = position(instance);
      // An empty string leaves the attribute unset, which is how a case makes an image without a
      // position.
      if (!pos.empty())
        p.imagePositionText = pos;
      // Rows run along x and columns along y, so the slice normal is z, the one coordinate that
      // Z() varies.
      p.imageOrientationText = std::string("1\\0\\0\\0\\1\\0");
      p.triggerTime = float(instance);
    });
  });
}

std::string Z(int z) { return "0\\0\\" + std::to_string(z); }

} // namespace

TEST_F(WinDomainOrderTest, DetectsSlicesAndDynamicScans) {
  struct Case {
    const char *name;
    int n;
    std::function<std::string(int)> position; // of instance 1..n
    std::string result;
    int dynamics, slices;
  };
  // In the first row instance 13 gets (13 - 1) % 10 = 2, the position of instance 3, so 40 images
  // make 4 scans of 10. With 7 positions, 30 images leave 2 over after four scans, and no whole
  // number of scans fits.
  const Case cases[] = {
      {"10 positions repeating", 40, [](int k) { return Z((k - 1) % 10); }, "", 4, 10},
      // Instances 1 and 2 share a position; it changes after the fourth: the
      // dynamic scans vary fastest.
      {"dynamics fastest", 40, [](int k) { return Z((k - 1) / 4); }, "", 4, 10},
      {"repeats after 7 of 30", 30, [](int k) { return Z((k - 1) % 7); },
       "Inconsistent number of dynamics/slices detected.\nUnable to extract 4D dynamic info", 1, 1},
      {"one position", 12, [](int) { return Z(5); }, "Unable to extract dynamic 4D information from data", 1,
       1},
      {"no position", 6, [](int k) { return k == 4 ? std::string() : Z((k - 1) % 3); },
       "One of the images does not have a valid image position.", 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WinDomain d;
    // Stored in reverse: the detection sorts by instance number first.
    Fill(
        d, c.n, [&](int i) { return c.n - i; }, c.position);
    // The result is the message for the user; an empty one means that no problem was met.
    EXPECT_EQ(d.set4D(true, false), c.result);
    // A failed detection must leave the series with a single dimension. The dynamics and slices of
    // these rows are not compared.
    if (!c.result.empty()) {
      EXPECT_FALSE(d.isMultiDim());
      continue;
    }
    ASSERT_TRUE(d.isMultiDim());
    EXPECT_EQ(d.getDynScanCount(), c.dynamics);
    EXPECT_EQ(d.getSliceCount(), c.slices);
    EXPECT_EQ(d.getSelectedItemText(), "All");
    EXPECT_TRUE(d.getSeqSlices());
    EXPECT_FALSE(d.getSeqDynScans());
    ImageList &all = *d.getAllImageArray();
    // Fatal on purpose, as the loops below index up to c.n - 1.
    ASSERT_EQ(all.Count(), c.n);
    // Slice-contiguous: scan i holds slices 1..S in position order, numbered from 1.
    for (int i = 0; i < c.n; ++i) {
      // With 10 slices, item 23 is slice 23 % 10 + 1 = 4 of scan 23 / 10 + 1 = 3 and lies at Z(3).
      const nImage *im = all.getItem(i);
      EXPECT_EQ(im->sliceNo, i % c.slices + 1) << i;
      EXPECT_EQ(im->dynamicNo, i / c.slices + 1) << i;
      EXPECT_EQ(*im->GetImageParameters()->imagePositionText, Z(i % c.slices)) << i;
    }
    // The first scan holds instances 1 to 10 when slices vary fastest, and one from each group of
    // four when dynamics do. The numbers rise either way.
    for (int i = 1; i < c.slices; ++i)
      EXPECT_LT(all.getItem(i - 1)->GetImageParameters()->instanceNumber,
                all.getItem(i)->GetImageParameters()->instanceNumber);
  }

  // One image is no error but gives no second dimension either, so an empty message alone does not
  // mean that the series became 4D.
  WinDomain single;
  Fill(
      single, 1, [](int) { return 1; }, [](int) { return Z(0); });
  EXPECT_EQ(single.set4D(true, false), "");
  EXPECT_FALSE(single.isMultiDim());
}

TEST_F(WinDomainOrderTest, DetectionByTime) {
  // With the first argument of set4D false, this setting decides the outcome: 3 splits by trigger
  // time here, while 2 further down leaves the series alone.
  GeneralSettings::GetInstance()->tempResIdent = 3;
  // Trigger times 0, 0, 0, 500, 500, 500 ... : zero repeats the previous time.
  WinDomain d;
  Fill(
      d, 12, [](int i) { return i + 1; }, [](int k) { return Z((k - 1) % 3); });
  // Replaces the all-different times from Fill: i / 3 puts images 0 to 2 at 0, 3 to 5 at 500 and
  // so on, four times for three slices each.
  for (int i = 0; i < 12; ++i)
    d.getActiveImageArray()->getItem(i)->GetImageParameters()->triggerTime = float((i / 3) * 500);
  EXPECT_EQ(d.set4D(false, false), "");
  EXPECT_EQ(d.getDynScanCount(), 4);
  EXPECT_EQ(d.getSliceCount(), 3);

  GeneralSettings::GetInstance()->tempResIdent = 2;
  WinDomain unchanged;
  Fill(
      unchanged, 4, [](int i) { return 4 - i; }, [](int k) { return Z(k); });
  EXPECT_EQ(unchanged.set4D(false, false), "");
  // The images were stored as 4, 3, 2, 1, so instance 4 in front shows that not even the sort by
  // instance took place.
  EXPECT_EQ(unchanged.getActiveImageArray()->First()->GetImageParameters()->instanceNumber, 4);
}

TEST_F(WinDomainOrderTest, SortingAndSortDataOnASingleDimension) {
  WinDomain d;
  Fill(
      d, 5, [](int i) { return 5 - i; }, [](int k) { return Z(k); });
  // Sorting also renumbers: the image stored last, instance 1, comes first and gets imageNo 1.
  EXPECT_EQ(d.sortImages(true), "");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d.getActiveImageArray()->getItem(i)->GetImageParameters()->instanceNumber, i + 1);
    EXPECT_EQ(d.getActiveImageArray()->getItem(i)->imageNo, i + 1);
  }
  // "Sort data" on a series that is not multi-dimensional only sorts and numbers.
  WinDomain plain;
  // Two positions repeat over four images, which would split into 2 scans of 2 as `multi` does
  // below. Only the second argument, true, keeps this series flat.
  Fill(
      plain, 4, [](int i) { return 4 - i; }, [](int k) { return Z((k - 1) % 2); });
  EXPECT_EQ(plain.set4D(true, true), "");
  EXPECT_FALSE(plain.isMultiDim());
  EXPECT_EQ(plain.getActiveImageArray()->First()->GetImageParameters()->instanceNumber, 1);

  WinDomain multi;
  Fill(
      multi, 4, [](int i) { return i + 1; }, [](int k) { return Z((k - 1) % 2); });
  ASSERT_EQ(multi.set4D(true, false), "");
  // Sorting by instance alone is refused once there are two dimensions, and the caller learns it
  // from the returned text.
  EXPECT_EQ(multi.sortImages(true), "This series is multidimensional.");
}

TEST_F(WinDomainOrderTest, NiftiVolumesAndTimeSort) {
  WinDomain d;
  Fill(
      d, 6, [](int i) { return i + 1; }, [](int k) { return Z((k - 1) % 3); });
  // Three slices by two scans, taken in stored order: item 4 is slice 4 % 3 + 1 = 2 of scan 4 / 3
  // + 1 = 2.
  d.setNifti4D(3, 2);
  ASSERT_TRUE(d.isMultiDim());
  EXPECT_EQ(d.getAllImageArray()->Count(), 6);
  EXPECT_EQ(d.getAllImageArray()->getItem(4)->sliceNo, 2);
  EXPECT_EQ(d.getAllImageArray()->getItem(4)->dynamicNo, 2);

  // Times out of order within the scans: each scan's slices are put back in
  // instance order after the time sort.
  GeneralSettings::GetInstance()->tempResIdent = 3;
  // Instances 2, 3 and 6 get time 0 and instances 1, 4 and 5 get time 10. The earlier time makes
  // up the first scan, hence the expected 2, 3, 6, 1, 4, 5.
  const float times[] = {10, 0, 0, 10, 10, 0};
  for (int i = 0; i < 6; ++i)
    d.getAllImageArray()->getItem(i)->GetImageParameters()->triggerTime = times[i];
  d.timeSortImageArray();
  const ImageList &all = *d.getAllImageArray();
  const int instances[] = {2, 3, 6, 1, 4, 5};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(all.getItem(i)->GetImageParameters()->instanceNumber, instances[i]) << i;
}

TEST_F(WinDomainOrderTest, LookLocker) {
  struct Case {
    const char *manufacturer;
    bool triggerTimesDiffer;
    bool want;
  };
  // Neither condition is enough alone: the name accepted in the first row is refused when the
  // trigger times are equal. Letter case counts, and the null row leaves the attribute unset,
  // which is refused too.
  const Case cases[] = {{"Philips Medical Systems", true, true},
                        {"", true, true},
                        {"blank", true, true},
                        {"SIEMENS", true, false},
                        {"philips", true, false},
                        {"Philips Medical Systems", false, false},
                        {nullptr, true, false}};
  for (const Case &c : cases) {
    WinDomain d;
    Fill(
        d, 3, [](int i) { return i + 1; }, [](int k) { return Z(k); });
    for (int i = 0; i < 3; ++i) {
      ImagePar &p = *d.getActiveImageArray()->getItem(i)->GetImageParameters();
      if (c.manufacturer)
        p.manufacturer = std::string(c.manufacturer);
      // Either 0, 100 and 200, or 50 for all three images.
      p.triggerTime = c.triggerTimesDiffer ? float(100 * i) : 50.0f;
    }
    EXPECT_EQ(d.isLookLocker(), c.want) << (c.manufacturer ? c.manufacturer : "none");
  }
}
