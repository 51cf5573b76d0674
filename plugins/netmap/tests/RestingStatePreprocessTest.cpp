// Preprocessing of the copy: the steps the switches choose with their
// statuses, motion correction through the stand-in Aligner and its
// parameters, smoothing and band-pass as the window domain and the temporal
// filter do them, and the band-pass against SciPy's values.

#include "pixstore/TImageVolume.h"
#include "plugins/netmap/tests/NetmapTestSupport.h"
#include "stagechain/TemporalHighPassFilter.h"
#include "utilities/geometry/GaussSmoothStruct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace netmap_test;

namespace {

// Flattens the series in the order of the complete image list, then by pixel. Two results are
// equal only if the images also stand in the same order. The values are copied, so a result taken
// before a step can be compared after it.
std::vector<int> Pixels(WinDomainInterface *d) {
  std::vector<int> out;
  ImageList *all = d->getAllImageArray();
  for (int i = 0; i < all->Count(); ++i)
    for (int k = 0; k < all->getItem(i)->pixelCount; ++k)
      out.push_back(all->getItem(i)->pixels[k]);
  return out;
}

class RestingStatePreprocessTest : public NetmapTest {
protected:
  static SeriesSpec Noisy() {
    SeriesSpec s;
    s.columns = s.rows = 6;
    s.dynamics = 24;
    // A pure function of slice, dynamic and pixel, so each series made from it is identical. Slice
    // 1, dynamic 0, pixel 7 gives 400 + 60 + 21 + 52 + 20 = 553, where 52 is 80 * sin(7) cut to an
    // integer.
    s.value = [](int sl, int d, int p) {
      return 400 + 60 * sl + 3 * p + static_cast<int>(80 * std::sin(0.4 * d + p)) + (p % 7 == 0 ? 20 : 0);
    };
    return s;
  }
  // A noisy 6 x 6 x 3 x 24 series, opened and its copy prepared.
  RestingStateDomain *Prepared() {
    // Stops before PreProcess, so that a test can still record the untouched pixels or attach a
    // recorder.
    MakeSeries(*source, Noisy());
    RestingStateDomain *a = Open();
    a->PrepareDomains();
    return a;
  }
  // An independent copy of the source series, preprocessed by hand.
  std::unique_ptr<WinDomain> Twin() {
    // Filled from the same specification as the source, which is what makes a comparison pixel by
    // pixel meaningful.
    auto twin = std::make_unique<WinDomain>(&window);
    MakeSeries(*twin, Noisy());
    return twin;
  }
  // Filled by the update callbacks of a test. The framework builds a new fixture for each test, so
  // it starts empty.
  std::vector<std::string> statuses;
};

TEST_F(RestingStatePreprocessTest, SwitchesOffFindOnlyTheNoiseRange) {
  Settings(false, false, false);
  RestingStateDomain *a = Prepared();
  // Taken after the copy is prepared and before anything is processed; it is the reference for the
  // check that no pixel changed.
  const std::vector<int> before = Pixels(a->getPreprocessedDomain());
  AspectRecorder aspects(a, false);
  // Aspect 0 announces a status text, aspect 1 the noise range. The text is read inside the
  // callback because the next step replaces it.
  aspects.onUpdate = [&](unsigned long long set) {
    if (Domain::containsAspect(set, 0))
      statuses.push_back(a->GetStatusText());
    if (Domain::containsAspect(set, 1)) {
      // By the time the range is announced, the copy must already carry the level, so that an
      // observer can use it at once.
      EXPECT_EQ(a->getPreprocessedDomain()->getNoiseLevel(), a->noiseLevel);
    }
  };
  a->PreProcess();
  EXPECT_EQ(statuses, std::vector<std::string>{""});
  EXPECT_EQ(aspects.count(1), 1);
  EXPECT_EQ(aspects.sets.back(), Domain::makeAspectSet(1));
  EXPECT_EQ(Pixels(a->getPreprocessedDomain()), before);
  EXPECT_TRUE(aligner->performed.empty());
  // The range of the first volume with its display window, on a twin.
  int level = 0, maximum = 0;
  std::unique_ptr<WinDomain> twin = Twin();
  // Brings the twin to its first volume before TImageVolume is built from it. The two assertions
  // confirm that the active list then holds the three slices of dynamic 1.
  twin->scrollAndUpdate(0, true);
  twin->scrollComboChange(1u);
  ASSERT_EQ(twin->getActiveImageArray()->Count(), 3);
  ASSERT_EQ(twin->getActiveImageArray()->Last()->dynamicNo, 1);
  TImageVolume volume(twin.get(), nullptr, false);
  volume.FindNoiseRange(level, maximum, -1, false);
  EXPECT_EQ(a->noiseLevel, level);
  EXPECT_EQ(a->noiseMax, maximum);
  EXPECT_TRUE(RestingStateProcess::GetInstance()->isReady());
}

TEST_F(RestingStatePreprocessTest, AllStepsInOrder) {
  Settings(true, true, true);
  RestingStateDomain *a = Prepared();
  AspectRecorder aspects(a, false);
  aspects.onUpdate = [&](unsigned long long set) {
    if (Domain::containsAspect(set, 0))
      statuses.push_back(a->GetStatusText());
  };
  a->PreProcess();
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"Motion Correcting...", "Smoothing...", "Band-pass filtering...", ""}));
  EXPECT_EQ(aligner->performed, std::vector<unsigned>{3});
  // One less than the 24 volumes: the series stands split while the aligner runs. The checks below
  // require it to be whole again, with no contained domains left over.
  EXPECT_EQ(splitWhenAligned, 23);
  WinDomain *copy = Preprocessed();
  EXPECT_TRUE(copy->isMultiDim());
  EXPECT_EQ(copy->getDynScanCount(), 24);
  EXPECT_EQ(copy->getNumberOfContainedDomains(), 0);

  // The same steps by hand on a twin: smoothing with the derived widths, then both filters.
  std::unique_ptr<WinDomain> twin = Twin();
  const TRestingStateAttrib *s = TRestingStateAttrib::GetInstance();
  GaussSmoothStruct g;
  // The widths are written after setGaussRes has run with the image parameters. They are narrowed
  // to float, the type of the structure's fields.
  twin->setGaussRes(&g, twin->getCurrentImage()->GetImageParameters());
  g.fwhhX = static_cast<float>(s->FWHMX);
  g.fwhhY = static_cast<float>(s->FWHMY);
  g.fwhhZ = static_cast<float>(s->FWHMZ);
  twin->smoothImages(&g, true, nullptr);
  TemporalHighPassFilter filter(twin.get());
  // The periods are in milliseconds, 1000 / 0.01 Hz = 100000 and 1000 / 0.08 Hz = 12500, with the
  // repetition time of 2000 ms as second argument.
  filter.HpFilterData(100000.0, 2000.0, nullptr);
  filter.LpFilterData(12500.0, 2000.0, nullptr);
  EXPECT_EQ(Pixels(copy), Pixels(twin.get()));
}

TEST_F(RestingStatePreprocessTest, MotionCorrectionKeepsThePlaceAndReplacesTheList) {
  RestingStateDomain *a = Prepared();
  WinDomain *copy = Preprocessed();
  RestingStatePreprocess *p = RestingStatePreprocess::instance();
  p->init(copy);
  copy->scrollComboChange(0u);
  // The arguments count from 0 while the image numbers count from 1, so index 6 is dynamic 7 and
  // index 1 is slice 2.
  copy->setCurrentImage(6, 1); // dynamic 7, slice 2
  ASSERT_EQ(copy->getCurrentImage()->dynamicNo, 7);
  p->MotionCorrection();
  EXPECT_EQ(aligner->performed, std::vector<unsigned>{3});
  EXPECT_EQ(copy->getCurrentImage()->dynamicNo, 7);
  EXPECT_EQ(copy->getCurrentImage()->sliceNo, 2);
  EXPECT_TRUE(copy->isMultiDim());
  const auto *first = p->getMotionVectors();
  ASSERT_NE(first, nullptr);
  // The domain's cookie and the preprocessing must refer to the same vectors, not to two sets that
  // could drift apart.
  EXPECT_EQ(copy->getCookie("Translation Vectors"), first);
  EXPECT_DOUBLE_EQ(p->getTransVecElement(6, 5), MotionValue(6, 5));
  EXPECT_DOUBLE_EQ(a->GetTranslationElement(2, 23), MotionValue(2, 23));

  // A second run has to replace the motion parameters. Appending to them would leave 18 vectors
  // instead of 9, and a stale cookie would no longer match the current pointer.
  p->MotionCorrection();
  EXPECT_EQ(aligner->performed, (std::vector<unsigned>{3, 3}));
  EXPECT_EQ(copy->getCookie("Translation Vectors"), p->getMotionVectors());
  EXPECT_EQ(p->getMotionVectors()->size(), 9u);
  EXPECT_DOUBLE_EQ(p->getTransVecElement(8, 1), MotionValue(8, 1));
  // Valid parameters run from 0 to 8, so these are the first index past the end and the one before
  // the start. Both must end in the exception.
  for (int parameter : {9, -1}) {
    try {
      p->getTransVecElement(parameter, 0);
      ADD_FAILURE() << parameter;
    } catch (const std::out_of_range &e) {
      EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
  }
  // One lookup per binding.
  EXPECT_EQ(host.lookups, (std::vector<std::string>{"Aligner"}));
  // Two runs shared one lookup; init starts a new binding, so the next run has to look the module
  // up again.
  p->init(copy);
  p->MotionCorrection();
  EXPECT_EQ(host.lookups, (std::vector<std::string>{"Aligner", "Aligner"}));
}

TEST_F(RestingStatePreprocessTest, CoregistrationThatCannotStartStopsThePreprocessing) {
  // Covers both ways a start can fail: without an Aligner registered in the host, and with one
  // that answers no. Both must give the same exception text.
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded);
    Settings(true, true, true);
    WinDomain domain(&window);
    MakeSeries(domain, {});
    velm_test::FakeHost bare;
    velm_test::FakePlugin refusing("Aligner");
    refusing.answer = false;
    if (loaded)
      bare.registerPlugin(&refusing);
    RestingStateDomain *a = RestingStateDomain::GetInstance(&domain);
    a->PrepareDomains();
    std::vector<std::string> seen;
    {
      // The recorder observes the analysis, so its scope ends before the analysis is deleted at
      // the end of the pass.
      AspectRecorder aspects(a, false);
      aspects.onUpdate = [&](unsigned long long) { seen.push_back(a->GetStatusText()); };
      try {
        a->PreProcess();
        ADD_FAILURE() << "no exception";
      } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Automatic coregistration frame could not be started.");
      }
    }
    // Smoothing and band-pass are switched on too, but their statuses must not appear: the
    // exception ends the sequence at its first step.
    EXPECT_EQ(seen, std::vector<std::string>{"Motion Correcting..."});
    // A refused start leaves the series split; a missing module leaves it whole.
    EXPECT_EQ(a->getPreprocessedDomain()->isMultiDim(), !loaded);
    EXPECT_EQ(refusing.performed, loaded ? std::vector<unsigned>{3} : std::vector<unsigned>{});
    // Deleted while the domain it was created for still exists, and before the next pass asks for
    // an instance with another domain.
    delete a;
  }
}

TEST_F(RestingStatePreprocessTest, BandPassPeriodsFollowTheCutOffs) {
  struct Case {
    const char *name;
    double hp, lp, tr;
    double hpPeriod, lpPeriod;
    bool changes;
  };
  // A period is 1000 divided by the cut-off, so 0.02 Hz gives 50000 ms. In the last row the
  // periods are not used, because a repetition time of 0 must leave the series as it is.
  const std::vector<Case> cases = {
      {"defaults", 0.01, 0.08, 2000.0, 100000.0, 12500.0, true},
      {"high-pass 0.02 Hz", 0.02, 0.08, 2000.0, 50000.0, 12500.0, true},
      {"TR in single precision", 0.01, 0.08, 2000.3, 100000.0, 12500.0, true},
      {"TR 0", 0.01, 0.08, 0.0, 0.0, 0.0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<WinDomain> copy = Twin(), twin = Twin();
    const std::vector<int> before = Pixels(copy.get());
    // The attributes are a shared instance, so each case sets all three values and none carries
    // over from the case before.
    TRestingStateAttrib *s = TRestingStateAttrib::GetInstance();
    s->HpCutoff = c.hp;
    s->LpCutoff = c.lp;
    s->TRms = c.tr;
    RestingStatePreprocess *p = RestingStatePreprocess::instance();
    p->init(copy.get());
    p->BandpassFiltering();
    if (c.changes) {
      TemporalHighPassFilter filter(twin.get());
      // 2000.3 has no exact float, so narrowing changes it slightly. The twin must be filtered
      // with the same narrowed number for the pixels to agree exactly.
      const double tr = static_cast<float>(c.tr);
      filter.HpFilterData(c.hpPeriod, tr, nullptr);
      filter.LpFilterData(c.lpPeriod, tr, nullptr);
      EXPECT_EQ(Pixels(copy.get()), Pixels(twin.get()));
      // Equality with the twin would also hold if neither series had been filtered; this rules
      // that out.
      EXPECT_NE(Pixels(copy.get()), before);
    } else {
      EXPECT_EQ(Pixels(copy.get()), before);
    }
    // The instance was bound to this pass's copy, so it is removed before the copy goes out of
    // scope.
    RestingStatePreprocess::DeleteInstance();
  }
}

// ---- Against SciPy

std::vector<std::vector<int>> ReadColumns(const std::string &path) {
  // Reads one line per volume with a value for each of the four pixels. A file that cannot be
  // opened gives empty columns, which the length check in the test catches.
  std::ifstream in(path);
  std::vector<std::vector<int>> columns(4);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    for (auto &c : columns) {
      int v;
      row >> v;
      c.push_back(v);
    }
  }
  return columns;
}

// Amplitude and mean of the least-squares fit a sin + b cos + m at frequency f.
void Fit(const std::vector<double> &y, double f, double &amplitude, double &mean) {
  // The normal equations of the fit, three unknowns with the right-hand side in the fourth column.
  double m[3][4] = {};
  for (size_t k = 0; k < y.size(); ++k) {
    // Volume k lies at 2 * k seconds, which matches the repetition time of 2000 ms set in the
    // test, so f is in Hz.
    const double t = 2.0 * k, row[3] = {std::sin(2 * M_PI * f * t), std::cos(2 * M_PI * f * t), 1.0};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        m[i][j] += row[i] * row[j];
      m[i][3] += row[i] * y[k];
    }
  }
  // Gauss-Jordan elimination without row exchange, so each diagonal entry must be non-zero. A
  // frequency of 0 would make the sine row vanish and divide by zero.
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 3; ++r)
      if (r != i) {
        const double q = m[r][i] / m[i][i];
        for (int j = 0; j < 4; ++j)
          m[r][j] -= q * m[i][j];
      }
  const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1];
  // Combining both parts makes the amplitude independent of the phase: a = 3 and b = 4 give 5. A
  // phase shift by the filter therefore does not count as a loss.
  amplitude = std::hypot(a, b);
  mean = m[2][3] / m[2][2];
}

TEST_F(RestingStatePreprocessTest, BandPassMatchesScipy) {
  const auto input = ReadColumns(std::string(NETMAP_TEST_DATA) + "/bandpass/input.txt");
  const auto expected = ReadColumns(std::string(NETMAP_TEST_DATA) + "/bandpass/filtered.txt");
  ASSERT_EQ(input[0].size(), 200u);
  // 2 x 2 pixels of one slice, 200 volumes, pixel k carrying column k.
  WinDomain domain(&window);
  FillSeries(domain, 200, [&](int d) {
    return NewImage(2, 2, [&](nImage &im, ImagePar &) {
      for (int k = 0; k < 4; ++k)
        im.pixels[k] = static_cast<int16_t>(input[static_cast<size_t>(k)][static_cast<size_t>(d)]);
    });
  });
  ImageSeries &s = domain.imageSeries;
  // Describes the 200 images as one slice over 200 volumes. The complete list is then built from
  // the active one, and the results are read through it.
  s.sliceCount = 1;
  s.dynScanCount = 200;
  s.seqSlices = true;
  s.seqDynScans = false;
  s.allImageArray = std::make_unique<ImageList>(*s.activeImageArray);
  Settings(false, false, true);
  TRestingStateAttrib::GetInstance()->TRms = 2000.0;
  RestingStateDomain *a = Open(); // the status texts go to the analysis
  (void)a;
  RestingStatePreprocess *p = RestingStatePreprocess::instance();
  p->init(&domain);
  p->BandpassFiltering();
  // The share of the amplitude that must remain at each pixel's frequency: 0.04 Hz lies inside the
  // band of 0.01 to 0.08 Hz, the other two outside. Over 400 seconds they make 2, 16 and 80 whole
  // cycles, which keeps the fitted mean apart from the oscillation.
  const double kept[3] = {0.19, 0.75, 0.14}, freqs[3] = {0.005, 0.04, 0.2};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    std::vector<double> out, in;
    for (int d = 0; d < 200; ++d) {
      const int v = s.allImageArray->getItem(d)->pixels[k];
      EXPECT_NEAR(v, expected[static_cast<size_t>(k)][static_cast<size_t>(d)], 1) << d;
      out.push_back(v);
      in.push_back(input[static_cast<size_t>(k)][static_cast<size_t>(d)]);
    }
    // Pixel 3 must come out as a constant 1000. It has no entry in kept and freqs, so it has to
    // leave the loop before they are indexed.
    if (k == 3) {
      for (double v : out)
        EXPECT_EQ(v, 1000);
      continue;
    }
    double aIn, mIn, aOut, mOut;
    Fit(in, freqs[k], aIn, mIn);
    Fit(out, freqs[k], aOut, mOut);
    EXPECT_NEAR(aOut / aIn, kept[k], 0.01);
    // The band-pass removes slow changes but must keep the baseline, so the mean stays at 1000
    // instead of dropping to 0.
    EXPECT_NEAR(mOut, 1000.0, 0.5);
  }
}

} // namespace
