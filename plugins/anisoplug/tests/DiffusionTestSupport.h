#pragma once
// Fixtures of the diffusion tests: every settings singleton back to its
// defaults and every product folder in a scratch folder for each test, a
// message sink that records, and a slice of images in a small fake window
// domain.

#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "utilities/MessageSink.h"
#include "utilities/tests/ScratchEnv.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class RecordingSink : public MessageSink {
public:
  int showMessage(EIconType icon, EDialogType, const std::string &, const std::string &information) override {
    icons.push_back(icon);
    texts.push_back(information);
    return 1;
  }
  std::vector<EIconType> icons;
  std::vector<std::string> texts;
};

class DiffusionTest : public ScratchEnv {
protected:
  void SetUp() override;
  void TearDown() override;
  RecordingSink sink;

private:
  MessageSink *previousSink = nullptr;
};

// One slice of `count` images of w x h pixels, as the gradient table and the
// units ask for it.
class FakeSlice : public StubWinDomain {
public:
  FakeSlice(int count, int w, int h);
  ~FakeSlice() override;

  nImage *image(int i) { return slice.getItem(i); }
  ImageList *images() { return &slice; }
  // Every pixel of image i from f(i, pixel).
  void fill(const std::function<short(int, int)> &f);
  void setManufacturer(const std::string &name);

  int orientation = 1;
  bool teSorted = false; // the images come as the echo-sorted list
  float geometry[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  float voxel[3] = {1, 1, 1};
  std::map<std::string, void *> cookies;

  nImage *getCurrentImage() override { return slice.Count() ? slice.First() : nullptr; }
  ImageList *getDynScanSortImageArray() override { return teSorted ? nullptr : &slice; }
  ImageList *getTeSortImageArray() override { return teSorted ? &slice : nullptr; }
  int getImageGeometryImOrient() override { return orientation; }
  float **getImageGeometry_M() override;
  float getImageGeometry_xdim() override { return voxel[0]; }
  float getImageGeometry_ydim() override { return voxel[1]; }
  float getImageGeometry_zdim() override { return voxel[2]; }
  void setCookie(std::string name, void *object) override { cookies[name] = object; }
  void *getCookie(std::string name) override {
    auto it = cookies.find(name);
    return it == cookies.end() ? nullptr : it->second;
  }

private:
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList slice;
  float **m = nullptr;
};

// The exception text of f, or "" when it raises none.
std::string FailureOf(const std::function<void()> &f);
