#pragma once
// Fixtures of the relaxation tests: the settings back to their defaults and
// a recording message sink for each test, and a window domain holding S
// lists of N 16-bit images of 32 x 32 pixels with a tissue disc of radius 12
// around the centre on a background of 0.

#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "pixstore/tests/VolumeTestSupport.h"
#include "plugins/decayfit/RelaxationUnit.h"
#include "plugins/decayfit/tests/RelaxationSignals.h"
#include "utilities/MessageSink.h"
#include "utilities/tests/ScratchEnv.h"

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

class RecordingSink : public MessageSink {
public:
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &information) override {
    texts.push_back(information);
    return 1;
  }
  std::vector<std::string> texts;
};

constexpr int kSide = 32;

inline bool InDisc(int p) {
  const int x = p % kSide - kSide / 2, y = p / kSide - kSide / 2;
  return x * x + y * y <= 144;
}

// S lists of N images; the first image of every list makes the window's
// volume, one slice a list.
class RelaxationDomain : public StubWinDomain {
public:
  RelaxationDomain(int slices, int points, int side = kSide) : w(side) {
    for (int s = 0; s < slices; ++s) {
      auto list = std::make_unique<ImageList>();
      for (int k = 0; k < points; ++k) {
        auto image =
            std::make_unique<nImage>(nullptr, "/data/s" + std::to_string(s) + "_" + std::to_string(k));
        image->width = image->height = side;
        image->pixelCount = side * side;
        image->parameters = std::make_unique<ImagePar>();
        image->sliceNo = s + 1;
        image->Allocate();
        std::fill(image->pixels.get(), image->pixels.get() + side * side, int16_t(0));
        list->Add(image.get());
        owned.push_back(std::move(image));
      }
      volume.Add(list->First());
      pointers.push_back(list.get());
      lists.push_back(std::move(list));
    }
  }
  // Pixel p of image k of list s from f(s, k, p), rounded to the 16-bit step.
  void fill(const std::function<double(int, int, int)> &f) {
    for (size_t s = 0; s < lists.size(); ++s)
      for (int k = 0; k < lists[s]->Count(); ++k)
        for (int p = 0; p < w * w; ++p) {
          const double v = std::clamp(std::floor(f(static_cast<int>(s), k, p) + 0.5), -32768.0, 32767.0);
          lists[s]->getItem(k)->pixels[p] = static_cast<int16_t>(v);
        }
  }
  nImage *image(int s, int k) { return lists[static_cast<size_t>(s)]->getItem(k); }
  const std::vector<ImageList *> *slices() const { return &pointers; }

  ImageList *getActiveImageArray() override { return &volume; }
  bool isMultiDim() override { return multiDim; }
  int getSliceCount() override { return volume.Count(); }
  ImageGeometry *getSeriesGeometry() override { return &geometry.g; }

  bool multiDim = true;

private:
  int w;
  std::vector<std::unique_ptr<nImage>> owned;
  std::vector<std::unique_ptr<ImageList>> lists;
  std::vector<ImageList *> pointers;
  ImageList volume;
  Geometry geometry;
};

class RelaxationTest : public ScratchEnv {
protected:
  void SetUp() override {
    ScratchEnv::SetUp();
    *TT1RelaxationAttrib::GetInstance() = TT1RelaxationAttrib();
    *TT2RelaxationAttrib::GetInstance() = TT2RelaxationAttrib();
    *TBatchAttrib::GetInstance() = TBatchAttrib();
    *GeneralSettings::GetInstance() = GeneralSettings();
    previousSink = setMessageSink(&sink);
  }
  void TearDown() override {
    setMessageSink(previousSink);
    RelaxationUnit::Clock() = [] { return std::time(nullptr); };
    ScratchEnv::TearDown();
  }
  TT1RelaxationAttrib &t1() { return *TT1RelaxationAttrib::GetInstance(); }
  TT2RelaxationAttrib &t2() { return *TT2RelaxationAttrib::GetInstance(); }
  TBatchAttrib &batch() { return *TBatchAttrib::GetInstance(); }

  RecordingSink sink;
  std::vector<int> codes{rmT1, rmR1, rmT2, rmR2, rmChiSquare, rmM0};

private:
  MessageSink *previousSink = nullptr;
};

// The exception text of f, or "" when it raises none.
inline std::string FailureOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    return e.what();
  }
  return {};
}

// Median of `values`.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
