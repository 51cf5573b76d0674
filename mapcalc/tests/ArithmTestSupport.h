#pragma once
// Fixtures of the arithmetic tests: small images of known values, a window
// domain that holds them, and a message sink that records what is shown.

#include "mapcalc/ArithmAttrib.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "utilities/MessageSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// An image of w x h stored values (row by row) and a pixel scale.
inline std::unique_ptr<nImage> MakeImage(int w, int h, const std::vector<int> &values, float scale = 1.0f) {
  auto img = std::make_unique<nImage>(nullptr, "/data/series/img.dcm");
  img->width = w;
  img->height = h;
  img->pixelCount = w * h;
  img->parameters->columns = static_cast<uint16_t>(w);
  img->parameters->rows = static_cast<uint16_t>(h);
  img->Allocate();
  for (int j = 0; j < w * h; ++j)
    img->pixels[j] = static_cast<int16_t>(values[static_cast<size_t>(j) % values.size()]);
  img->pixelScale = scale;
  return img;
}

// The physical value of an output pixel.
inline float ValueAt(nImage *img, int j) { return img->pixels[j] * img->pixelScale; }

class RecordingSink : public MessageSink {
public:
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &information) override {
    messages.push_back(information);
    return 1;
  }
  std::vector<std::string> messages;
};

// A domain over owned images; the series layout is set by the test.
class FakeDomain : public StubWinDomain {
public:
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList active;
  int dynScans = 1, slices = 1;
  bool seqSlices = false, overlays = false, multiDim = false;
  uint8_t overlayIndex = 0;
  int progressSteps = 0, progressStarts = 0;

  nImage *add(std::unique_ptr<nImage> img) {
    nImage *raw = img.get();
    owned.push_back(std::move(img));
    active.Add(raw);
    return raw;
  }
  ImageList *getActiveImageArray() override { return &active; }
  ImageList *getAllImageArray() override { return &active; }
  int getImageCount() override { return active.Count(); }
  int getDynScanCount() override { return dynScans; }
  int getSliceCount() override { return slices; }
  bool getSeqSlices() override { return seqSlices; }
  bool isMultiDim() override { return multiDim; }
  bool hasOverlaySpecList() override { return overlays; }
  uint8_t *getCurrentOverlayIndexPtr() override { return &overlayIndex; }
  void setProgressBar(unsigned, unsigned) override { ++progressStarts; }
  void stepProgress(unsigned n) override { progressSteps += static_cast<int>(n); }
  void stepProgress() override { ++progressSteps; }
};

// Fresh arithmetic and general settings and a recording sink for every test.
class ArithmTest : public ::testing::Test {
protected:
  void SetUp() override {
    *ArithmAttrib::GetInstance() = ArithmAttrib();
    *GeneralAttrib::GetInstance() = GeneralAttrib();
    GeneralSettings::GetInstance()->SclMax = 5000;
    previousSink = setMessageSink(&sink);
  }
  void TearDown() override { setMessageSink(previousSink); }

  ArithmAttrib &attrib() { return *ArithmAttrib::GetInstance(); }
  RecordingSink sink;
  MessageSink *previousSink = nullptr;
};
