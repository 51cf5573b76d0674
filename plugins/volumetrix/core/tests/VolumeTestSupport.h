/*
 * Supplies a fixture that swaps the process-wide message sink for a recording one, and an
 * in-memory series that stands in for a loaded one. The fixture puts the sink and the static 3D
 * settings back after each test, so that tests don't influence one another. A SeriesDomain fills
 * its images from a callback on construction; overlay planes are added afterwards, and
 * orientation, geometry and UID are plain members to be set before the code under test reads them.
 * The domain owns its images and overlay specs and must outlive whatever keeps pointers to them.
 */
#pragma once
// What the 3D tests share: scratch settings and a recording message sink for
// each test, and a small series domain whose pixels, geometry, overlays and
// cookies the test sets.

#include "pixstore/ImagePar.h"
#include "pixstore/TAttWin.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/volumetrix/core/ThreeDAttrib.h"
#include "utilities/MessageSink.h"
#include "utilities/tests/ScratchEnv.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QuestionSink : public MessageSink {
public:
  int showMessage(EIconType, EDialogType buttons, const std::string &headline,
                  const std::string &information) override {
    // One entry is stored per message, so the size of texts is also the number of messages shown.
    texts.push_back(information.empty() ? headline : information);
    // A test chooses the reply to yes/no questions alone; other dialogs get 1 whatever answer
    // holds.
    return buttons == dtYesNo ? answer : 1;
  }
  std::vector<std::string> texts;
  int answer = 6; // Yes
};

class VolumeTest : public ScratchEnv {
protected:
  // Runs one of the NumPy reference scripts beside the tests (folder relative
  // to plugins/volumetrix) on files of the scratch folder; true when it ended well.
  static bool RunNumPy(const std::string &script, const std::string &arguments);
  // Writes the bare elements with no header or count. The temporary stream closes at the end of
  // the statement, so the file is complete before a script opens it.
  template <class T> static void WriteRaw(const std::string &path, const std::vector<T> &values) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(values.data()),
               static_cast<std::streamsize>(values.size() * sizeof(T)));
  }
  template <class T> static std::vector<T> ReadRaw(const std::string &path, size_t count) {
    // The elements start at zero, so a missing or short file leaves zeros at the end rather than
    // reporting an error.
    std::vector<T> values(count);
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char *>(values.data()), static_cast<std::streamsize>(count * sizeof(T)));
    return values;
  }

  void SetUp() override {
    ScratchEnv::SetUp();
    IniSeriesdesk::getInstance(nullptr)->init("1.0");
    ThreeDAttrib::Reset();
    previous = setMessageSink(&sink);
  }
  void TearDown() override {
    // The sink is a member of the fixture and dies with it, so the former sink has to go back
    // before that or the global pointer would dangle.
    setMessageSink(previous);
    ThreeDAttrib::Reset();
    ScratchEnv::TearDown();
  }
  QuestionSink sink;

private:
  MessageSink *previous = nullptr;
};

// `slices` images of cols x rows; pixel (c, r) of image s is value(c, r, s),
// or, for an RGB series, the three channels of rgb(c, r, s).
class SeriesDomain : public StubWinDomain {
public:
  // The return type of the callback picks the constructor: int gives a grey series, an array of
  // three an RGB one. The two zeros are padding that build ignores for grey images.
  SeriesDomain(int cols, int rows, int slices, const std::function<int(int, int, int)> &value) {
    build(cols, rows, slices, false, [&](int c, int r, int s) {
      return std::array<int, 3>{value(c, r, s), 0, 0};
    });
  }
  SeriesDomain(int cols, int rows, int slices, const std::function<std::array<int, 3>(int, int, int)> &rgb) {
    build(cols, rows, slices, true, rgb);
  }
  ~SeriesDomain() override {
    // The specs are held by raw pointer and made with new in addOverlayPlane; the images free
    // themselves through owned.
    for (OverlaySpec *s : specs)
      delete s;
  }

  nImage *image(int s) { return list.getItem(s); }
  // Overlay plane i of every image from f(c, r, s).
  void addOverlayPlane(const std::function<int(int, int, int)> &f, const std::string &name = "overlay") {
    for (int s = 0; s < list.Count(); ++s) {
      nImage *im = list.getItem(s);
      // Later calls append to the same list, so a plane has the same index in every image and in
      // specs.
      if (!im->overlays)
        im->overlays = std::make_unique<OverlayList>();
      auto o = std::make_unique<OverlayStruct>(im);
      o->values = std::make_unique<int16_t[]>(static_cast<size_t>(im->pixelCount));
      // Starting at the opposite ends of the 16-bit range lets the first pixel set both limits.
      // The limits belong to one image, not the series: 10 + 10c + 20r + 30s on 4 x 3 pixels gives
      // 10..80 in image 0 and 40..110 in image 1.
      o->minValue = 32767;
      o->maxValue = -32768;
      for (int r = 0; r < im->height; ++r)
        for (int c = 0; c < im->width; ++c) {
          const int16_t v = static_cast<int16_t>(f(c, r, s));
          o->values[static_cast<size_t>(r * im->width + c)] = v;
          o->minValue = std::min(o->minValue, v);
          o->maxValue = std::max(o->maxValue, v);
        }
      im->overlays->push_back(std::move(o));
    }
    // One spec describes the plane across all images, hence its place outside the loop.
    specs.push_back(new OverlaySpec);
    specs.back()->name = name;
  }

  ImageList *getActiveImageArray() override { return &list; }
  int getImageCount() override { return list.Count(); }
  nImage *getCurrentImage() override { return list.Count() ? list.First() : nullptr; }
  bool hasRGBimages() override { return rgb; }
  int getImageGeometryImOrient() override { return orientation; }
  bool getImageGeometry_isAxial_H_F_slice_order() override { return headToFeet; }
  bool getImageGeometry_isSag_L_R_slice_order() override { return leftToRight; }
  bool getImageGeometry_isCor_A_P_slice_order() override { return anteriorToPosterior; }
  bool getImageGeometry_needSliceReordering() override { return reorder; }
  // The row pointers lead into geometry, so a test may change its entries at any time and the next
  // reader sees them.
  float **getImageGeometry_M() override { return rows_; }
  std::string getRefSeriesInsUID() override { return refUID; }
  bool hasOverlaySpecList() override { return !specs.empty(); }
  OverlaySpecList *getOverlaySpecList() override { return specs.empty() ? nullptr : &specs; }
  int getDynScanCount() override { return 0; }
  // Only the pointer is kept; the domain never frees it.
  void setCookie(std::string name, void *value) override { cookies[name] = value; }
  void *getCookie(std::string name) override {
    // Looking up with find keeps a query for an unknown name from adding an empty entry to the
    // public map.
    auto it = cookies.find(name);
    return it == cookies.end() ? nullptr : it->second;
  }

  int orientation = 1;
  bool headToFeet = true, leftToRight = false, anteriorToPosterior = false, reorder = false;
  std::string refUID = "1.2.3";
  // Indexed from 1: row 0 and column 0 are unused, and entries 1..4 form the identity.
  float geometry[5][5] = {
      {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}};
  std::map<std::string, void *> cookies;

private:
  void build(int cols, int rows, int slices, bool isRGB,
             const std::function<std::array<int, 3>(int, int, int)> &value) {
    rgb = isRGB;
    for (int i = 0; i < 5; ++i)
      rows_[i] = geometry[i];
    for (int s = 0; s < slices; ++s) {
      auto im = std::make_unique<nImage>(nullptr, "/data/vol" + std::to_string(s) + ".dcm");
      im->width = cols;
      im->height = rows;
      im->pixelCount = cols * rows;
      im->isColour = isRGB;
      im->parameters = std::make_unique<ImagePar>();
      // Three different spacings let a test notice swapped axes.
      im->parameters->pixelSpacingRow = 0.9f;
      im->parameters->pixelSpacingColumn = 0.8f;
      im->parameters->sliceSpacing = 3.0f;
      im->pixels = std::make_unique<int16_t[]>(static_cast<size_t>(im->pixelCount));
      if (isRGB) {
        im->greenPixels = std::make_unique<int16_t[]>(static_cast<size_t>(im->pixelCount));
        im->bluePixels = std::make_unique<int16_t[]>(static_cast<size_t>(im->pixelCount));
      }
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          const auto v = value(c, r, s);
          // Pixels lie row by row: with 4 columns, pixel (1, 2) is at 2 * 4 + 1 = 9.
          const size_t at = static_cast<size_t>(r * cols + c);
          im->pixels[at] = static_cast<int16_t>(v[0]);
          if (isRGB) {
            im->greenPixels[at] = static_cast<int16_t>(v[1]);
            im->bluePixels[at] = static_cast<int16_t>(v[2]);
          }
        }
      // The list takes the raw pointer first, because im is null after the move. The image itself
      // stays where it is, so the pointer remains valid.
      list.Add(im.get());
      owned.push_back(std::move(im));
    }
  }

  bool rgb = false;
  float *rows_[5] = {};
  std::vector<std::unique_ptr<nImage>> owned;
  // Declared after owned and therefore destroyed before it, while the images it points to still
  // exist.
  ImageList list;
  OverlaySpecList specs;
};
