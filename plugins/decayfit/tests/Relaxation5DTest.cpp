// Multi-echo dynamic (5D) T2 series: the dimensions and storage order found
// from the echo times and positions, the texts of the series that are not
// 5D, and the 4D map windows of a phantom.

#include "plugins/decayfit/tests/RelaxationPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Every slice holds kD * kE = 12 dynamic images, four dynamics at three echo times each. Slice and
// echo counts are both 3, so only the dynamic count would show up if swapped with another
// dimension.
constexpr int kS = 3, kD = 4, kE = 3;

// A 5D window of the given stored order; echo times 10, 20, 30 ... ms.
std::unique_ptr<PluginDomain> Window5D(ImageOrder5D order, int ns = kS, int nd = kD, int ne = kE) {
  // The window asks for an image by slice, dynamic and echo, while ImageIndex5D takes the echo
  // before the dynamic; the lambda swaps the two, and leaving them in the same order would store
  // the series wrongly without a compile error.
  auto w = std::make_unique<PluginDomain>(
      ns, nd, ne, [=](int s, int d, int e) { return ImageIndex5D(order, s, e, d, ns, nd, ne); });
  w->dynamicsCountEchoes = true;
  // The echo index starts at 0, hence e + 1: a time of 0 would not be a usable echo time.
  w->forEachImage([](int, int, int e, ImagePar &p) { p.echoTime = 10.0f * (e + 1); });
  return w;
}

using Relaxation5D = InstanceTest;

TEST_F(Relaxation5D, DimensionsAndIndexOfEchoFastestThenSlice) {
  auto w = Window5D(io5D_EchoSliceDyn);
  int ns = 0, nd = 0, ne = 0;
  ImageOrder5D order = io5D_Unknown;
  RelaxationPluginInstance::findImageSeriesDimensions(w.get(), &ns, &nd, &ne, &order);
  EXPECT_EQ(std::vector<int>({ns, nd, ne, order}), std::vector<int>({3, 4, 3, 0}));
  EXPECT_EQ(w->all.getItem(5), w->at(1, 0, 2));
  // With echoes fastest and slices next, the index is e + ne * (s + ns * d): 2 + 3 * (1 + 3 * 0) =
  // 5.
  EXPECT_EQ(ImageIndex5D(order, 1, 2, 0, ns, nd, ne), 5);
  // Besides its four outputs, the search leaves the distinct echo times in the T2 settings.
  EXPECT_EQ(t2().fTEList, (std::vector<float>{10, 20, 30}));
}

TEST_F(Relaxation5D, TheFirstOrderTestThatPassesIsTaken) {
  // Stored order -> order taken: the tests are tried 0 to 5 and some
  // storages pass an earlier test (3 passes test 0, 5 passes test 4).
  const int taken[6] = {0, 1, 2, 0, 4, 4};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    auto w = Window5D(static_cast<ImageOrder5D>(k));
    int ns, nd, ne;
    ImageOrder5D order = io5D_Unknown;
    RelaxationPluginInstance::findImageSeriesDimensions(w.get(), &ns, &nd, &ne, &order);
    // Storages 3 and 5 are taken as 0 and 4, so the index check below runs for storages 0, 1, 2
    // and 4.
    EXPECT_EQ(order, taken[k]);
    // Whatever the order taken, its index finds the images of one slice and dynamic.
    if (order == k) {
      for (int e = 0; e < ne; ++e)
        EXPECT_EQ(w->all.getItem(ImageIndex5D(order, 2, e, 1, ns, nd, ne)), w->at(2, 1, e));
    }
  }
  auto w = Window5D(io5D_EchoSliceDyn);
  // The order tests need the image positions. Without them none of the orders can be confirmed,
  // and the search fails with a message instead of returning a guess.
  w->forEachImage([](int, int, int, ImagePar &p) { p.imagePositionText.reset(); });
  int ns, nd, ne;
  ImageOrder5D order;
  EXPECT_EQ(
      FailureOf([&] { RelaxationPluginInstance::findImageSeriesDimensions(w.get(), &ns, &nd, &ne, &order); }),
      "Inconsistent image ordering detected.\nUnable to extract 5D dynamic info in <findSeriesDimensions>");
}

TEST_F(Relaxation5D, RepeatedUnsortedEchoTimesCountOnce) {
  auto w = Window5D(io5D_EchoSliceDyn);
  std::vector<nImage *> first;
  for (int k = 0; k < kD * kE; ++k)
    first.push_back(w->dynOrder.getItem(k));
  // Only the dynamic list is shuffled, with a fixed seed so that runs repeat; w->all keeps its
  // stored order for the order tests. The list has 12 entries but 3 distinct times, which gives 12
  // / 3 = 4 dynamics whatever their sequence.
  std::shuffle(first.begin(), first.end(), std::mt19937(3));
  for (int k = 0; k < kD * kE; ++k)
    w->dynOrder.setItem(k, first[static_cast<size_t>(k)]);
  int ns, nd, ne;
  ImageOrder5D order;
  RelaxationPluginInstance::findImageSeriesDimensions(w.get(), &ns, &nd, &ne, &order);
  EXPECT_EQ(ne, 3);
  EXPECT_EQ(nd, 4);
}

TEST_F(Relaxation5D, SeriesThatAreNot5DAreReported) {
  const std::string prefix = "Exception in T2 relaxation Module (process5DData):\n";
  const std::string suffix = "\nUnable to extract 5D dynamic info in <findSeriesDimensions>";
  t2().bIs5DData = true;
  struct Case {
    int nd, ne;
    std::string text;
  };
  // The first row has a single echo time over 12 images, so there is nothing to split by echo. The
  // second divides evenly, 6 images by 3 echoes, but its 2 dynamics are below the accepted
  // minimum.
  const Case cases[] = {
      {12, 1, prefix + "Inconsistent number of dynamic images /TEs detected." + suffix}, // ne 1
      {2, 3, prefix + "Too few dymaic scans detected." + suffix},
  };
  for (const Case &c : cases) {
    auto w = Window5D(io5D_EchoSliceDyn, 2, c.nd, c.ne);
    sink.texts.clear();
    plugin().makeT2Maps(w.get());
    EXPECT_EQ(sink.texts, std::vector<std::string>{c.text});
    EXPECT_TRUE(w->children.empty());
  }
  // 12 dynamic images at 5 echo times.
  auto w = Window5D(io5D_EchoSliceDyn, 1, 12, 1);
  int k = 0;
  // The counter cycles through 10 to 50 ms, so 12 images meet 5 distinct times; 12 is not a
  // multiple of 5 and no whole number of dynamics fits.
  w->forEachImage([&](int, int, int, ImagePar &p) { p.echoTime = 10.0f * (k++ % 5 + 1); });
  sink.texts.clear();
  // During a batch run the same text goes to the batch error log, with a line break in front, and
  // the message sink stays empty.
  batch().bRunning = true;
  plugin().makeT2Maps(w.get());
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_EQ(batch().sExternalErrors,
            "\n" + prefix + "Inconsistent number of dynamic images /TEs detected." + suffix);
}

TEST_F(Relaxation5D, PhantomGivesFourDimensionalMapsPerDynamic) {
  const double truth[4] = {60, 70, 80, 90};
  constexpr int ns = 2, nd = 4, ne = 8;
  auto w = Window5D(io5D_EchoSliceDyn, ns, nd, ne);
  // Each dynamic decays with its own T2, so a map that mixed up dynamics would miss its expected
  // value.
  w->fill([&](int, int d, int e) { return kM0 * std::exp(-10.0 * (e + 1) / truth[d]); });
  t2().bIs5DData = true;
  // performAction works on the host's active window, which must be set before the call.
  host.active = w.get();
  EXPECT_TRUE(plugin().performAction(3));
  ASSERT_TRUE(sink.texts.empty()) << sink.texts.front();
  ASSERT_EQ(w->children.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    PluginDomain &out = *w->child(k);
    EXPECT_EQ(out.containerName, k == 0 ? "T2Map" : "R2Map");
    EXPECT_TRUE(out.fourD);
    ASSERT_EQ(out.added.size(), static_cast<size_t>(ns * nd));
    for (int g = 0; g < ns; ++g)
      for (int j = 0; j < nd; ++j) {
        // Output images run through all dynamics of one slice before the next slice: g = 1, j = 2
        // gives 1 * 4 + 2 = 6, labelled slice 2, dynamic 3.
        const size_t i = static_cast<size_t>(g * nd + j);
        EXPECT_EQ(out.added[i]->sliceNo, g + 1);
        EXPECT_EQ(out.added[i]->dynamicNo, j + 1);
        std::vector<double> values;
        for (int q = 0; q < kSide * kSide; ++q)
          if (InDisc(q))
            values.push_back(out.value(i, q));
        // T2 is in ms and R2 in 1/s, hence the 1000: a T2 of 80 ms gives 12.5. The median keeps a
        // few poorly fitted voxels from deciding the result.
        const double expected = k == 0 ? truth[j] : 1000 / truth[j];
        EXPECT_NEAR(Median(values), expected, 0.01 * expected) << g << " " << j;
      }
  }
}

} // namespace
