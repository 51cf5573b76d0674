// Seed growing in 3D and one dilation step over a stack of 150 images of
// 256 x 256, against ITK's ConnectedThresholdImageFilter (26-connected) and
// BinaryDilateImageFilter with a radius-1 ball.

#include "benchsupport/RatioReporter.h"
#include "voxelpaint/PixelEditor.h"
#include "voxelpaint/SeedGrowing.h"
#include "voxelpaint/tests/VoxelpaintTestSupport.h"

#include <itkBinaryBallStructuringElement.h>
#include <itkBinaryDilateImageFilter.h>
#include <itkConnectedThresholdImageFilter.h>
#include <itkImage.h>
#include <itkMultiThreaderBase.h>

#include <random>

namespace {

constexpr int kSide = 256, kSlices = 150;
using Image = itk::Image<short, 3>;
using Mask = itk::Image<unsigned char, 3>;

// Holds one data set in both forms, voxel for voxel, so that the two sides work on equal input: a
// bright ball to grow in and a smaller ball as the mask to dilate.
struct Stack {
  MaskDomain domain{kSide, kSide, kSlices, false};
  Image::Pointer itkImage = Image::New();
  Mask::Pointer itkMask = Mask::New();
  std::vector<uint8_t> mask;
  Stack() {
    // The fixed generator seed gives the same noise in every run.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(0, 100);
    Image::RegionType region;
    region.SetSize({kSide, kSide, kSlices});
    itkImage->SetRegions(region);
    itkImage->Allocate();
    itkMask->SetRegions(region);
    itkMask->Allocate();
    mask.assign(static_cast<size_t>(kSide) * kSide * kSlices, 0);
    for (int z = 0; z < kSlices; ++z)
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const int dx = x - 128, dy = y - 128, dz = z - 75;
          // Inside values run from 1000 to 1100 and outside ones from 0 to 100, a gap the growing
          // must not cross.
          const bool inside = dx * dx + dy * dy + dz * dz < 60 * 60;
          const short v = static_cast<short>((inside ? 1000 : 0) + noise(rng));
          domain.images[z]->pixels[y * kSide + x] = v;
          itkImage->SetPixel({x, y, z}, v);
          // With radius 40 around slice 75 the ball covers slices 36 to 114, so a one-voxel
          // dilation never meets the border.
          const bool m = dx * dx + dy * dy + dz * dz < 40 * 40;
          mask[(static_cast<size_t>(z) * kSide + y) * kSide + x] = m;
          itkMask->SetPixel({x, y, z}, m);
        }
  }
};

// Built on the first call, which the benchmarks make before their timed loops.
Stack &Data() {
  static Stack s;
  return s;
}

void BM_SeedGrowing3D(benchmark::State &state) {
  Stack &s = Data();
  SeedGrowing grower(&s.domain);
  grower.setRef(75, 128, 128, 2);
  // Bytes and a cast below, because std::vector<bool> is packed and has no bool array to hand
  // over.
  std::vector<uint8_t> out(grower.volumeSize);
  for (auto _ : state) {
    // Range 100 gives a radius of sqrt(128² + 128² + 75²), about 196, well beyond the ball's 60,
    // so intensity alone bounds the region, as it does in the ITK filter.
    grower.seed_growing(reinterpret_cast<bool *>(out.data()), 100, 80, true, 100);
    benchmark::DoNotOptimize(grower.growList.size());
  }
  state.counters["voxels"] = static_cast<double>(grower.growList.size());
}
BENCHMARK(BM_SeedGrowing3D)->Unit(benchmark::kMillisecond);

void BM_ItkConnectedThreshold(benchmark::State &state) {
  Stack &s = Data();
  // This grower only supplies the reference and the tolerance, so that both sides accept the same
  // interval, bounds included.
  SeedGrowing grower(&s.domain);
  grower.setRef(75, 128, 128, 2);
  const int t = grower.Tolerance(80, 100);
  Mask::Pointer last;
  for (auto _ : state) {
    // A new filter for each pass, because Update() on an unchanged pipeline would not run again.
    auto filter = itk::ConnectedThresholdImageFilter<Image, Mask>::New();
    filter->SetInput(s.itkImage);
    filter->SetLower(static_cast<short>(grower.reference - t));
    filter->SetUpper(static_cast<short>(grower.reference + t));
    filter->SetReplaceValue(1);
    filter->SetConnectivity(itk::ConnectedThresholdImageFilter<Image, Mask>::FullConnectivity);
    // ITK indexes as x, y, z, whereas setRef takes the slice first.
    filter->AddSeed({128, 128, 75});
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetBufferPointer());
    // The smart pointer keeps the image alive after its filter is gone, for the count below.
    last = filter->GetOutput();
  }
  size_t voxels = 0;
  // Summing the bytes counts the voxels because the replace value is 1.
  for (size_t i = 0; last && i < s.mask.size(); ++i)
    voxels += last->GetBufferPointer()[i];
  state.counters["voxels"] = static_cast<double>(voxels);
}
BENCHMARK(BM_ItkConnectedThreshold)->Unit(benchmark::kMillisecond);

// The editor's "Dilate" in 3D: the voxel volume from the mask planes, one
// dilation step and the planes written back.
void BM_Dilate3D(benchmark::State &state) {
  static MaskDomain masks(kSide, kSide, kSlices, true);
  Stack &s = Data();
  PixelEditor editor(&masks);
  editor.settings.threeD = true;
  for (auto _ : state) {
    // doMorphOp changes the planes in place, so without this refill each pass would dilate the
    // previous result; the copy is kept out of the timing.
    state.PauseTiming();
    for (int z = 0; z < kSlices; ++z)
      for (int i = 0; i < kSide * kSide; ++i)
        masks.Mask(z)[i] = s.mask[static_cast<size_t>(z) * kSide * kSide + i];
    state.ResumeTiming();
    editor.doMorphOp(moDilate);
    benchmark::DoNotOptimize(masks.Mask(0)[0]);
  }
}
BENCHMARK(BM_Dilate3D)->Unit(benchmark::kMillisecond);

void BM_ItkBinaryDilate(benchmark::State &state) {
  Stack &s = Data();
  using Ball = itk::BinaryBallStructuringElement<unsigned char, 3>;
  Ball ball;
  ball.SetRadius(1);
  ball.CreateStructuringElement();
  for (auto _ : state) {
    auto filter = itk::BinaryDilateImageFilter<Mask, Mask, Ball>::New();
    filter->SetInput(s.itkMask);
    filter->SetKernel(ball);
    filter->SetDilateValue(1);
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetBufferPointer());
  }
}
BENCHMARK(BM_ItkBinaryDilate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // One thread on both sides.
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Voxelpaint time / ITK time, 256 x 256 x 150");
  // The strings must match the names of the functions registered with BENCHMARK above.
  rep.PrintRatio("3D seed growing", "BM_SeedGrowing3D", "BM_ItkConnectedThreshold", "goal: at most 1.0");
  rep.PrintRatio("3D dilation", "BM_Dilate3D", "BM_ItkBinaryDilate", "goal: at most 1.0");
  benchmark::Shutdown();
  return 0;
}
