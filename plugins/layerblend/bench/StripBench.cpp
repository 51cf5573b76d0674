// Filling the multi-channel window's strip: for 24 series of 256 x 256 16-bit
// images the image choice, grey mapping, square crop and scaling into the
// 87 x 87 picture, beside Qt's own smooth scaling of the same 8-bit pictures.

#include "benchsupport/RatioReporter.h"
#include "pixstore/ui/ThumbnailQImage.h"
#include "plugins/mcshared/MCStripRules.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QImage>
#include <QMenu>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Both benchmarks report this many items per pass, and the report divides a pass by it to get the
// time of one picture.
constexpr int kWindows = 24;
constexpr int kSide = 256;

struct Strip {
  StateMCDomain domain;
  std::vector<std::unique_ptr<TestWindow>> windows;
  Strip() {
    // Half the series are parametric maps with a 60 x 120 target box.
    domain.funcVoi[0] = 90;
    domain.funcVoi[1] = 150;
    domain.funcVoi[2] = 60;
    domain.funcVoi[3] = 180;
    for (int w = 0; w < kWindows; ++w) {
      windows.push_back(std::make_unique<TestWindow>("S" + std::to_string(w)));
      windows.back()->derived = w % 2 == 1;
      // The formula varies by window, image and pixel, so no two series are alike: window 1, image
      // 2, pixel 10 gives 70 + 26 + 1 = 97. Image 0 is flat at 5.
      windows.back()->AddImages(
          9, kSide, kSide, [w](int i, int k) { return i == 0 ? 5 : (k * 7 + i * 13 + w) % 3000; }, 0, 2500);
    }
  }
};

// The strip is built on the first call and then shared. Each benchmark calls this before its timed
// loop, so building the windows is not measured.
Strip &Fixture() {
  static Strip s;
  return s;
}

// PictureSize has already settled the proportions, which is why the scaling may ignore the aspect
// ratio. A picture that already has the shown size is returned without scaling.
QImage Scaled(const QImage &picture) {
  const QSize shown = TThumbnailGrid::PictureSize(picture.size(), mcstrip::kThumbWidth, false);
  return shown == picture.size() ? picture
                                 : picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void BM_StripPictures(benchmark::State &state) {
  Strip &s = Fixture();
  for (auto _ : state)
    for (auto &w : s.windows)
      benchmark::DoNotOptimize(Scaled(ThumbnailQImage(mcstrip::Picture(w.get(), &s.domain))));
  state.SetItemsProcessed(state.iterations() * kWindows);
}

// The pictures are made before the loop, so the loop times Qt's scaling and nothing of the image
// choice or grey mapping.
void BM_QtScaledOnly(benchmark::State &state) {
  Strip &s = Fixture();
  std::vector<QImage> pictures;
  for (auto &w : s.windows)
    pictures.push_back(ThumbnailQImage(mcstrip::Picture(w.get(), &s.domain)));
  for (auto _ : state)
    for (const QImage &p : pictures)
      benchmark::DoNotOptimize(p.scaled(87, 87, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  state.SetItemsProcessed(state.iterations() * kWindows);
}

} // namespace

// The report looks results up by these function names, so renaming a benchmark means changing the
// strings in PrintStripRatios too.
BENCHMARK(BM_StripPictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_QtScaledOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void PrintStripRatios(RatioReporter &rep) {
  rep.PrintTitle("Strip of 24 series of 256 x 256 images into 87 x 87 pictures, against Qt's scaling alone");
  rep.PrintRatio("pictures made / Qt scaled", "BM_StripPictures", "BM_QtScaledOnly", "goal: at most 1.5");
  // One pass makes 24 pictures: a pass of 0.0024 s prints as 0.0024 x 1e6 / 24 = 100 us.
  std::printf("  %.1f us a picture; one 87 x 87 picture kept per thumbnail\n",
              rep.Get("BM_StripPictures") * 1e6 / kWindows);
  std::printf("  window handshake with the fakes: %.1f ms (goal: under 50 ms)\n",
              rep.Get("BM_WindowHandshake") * 1e3);
}
