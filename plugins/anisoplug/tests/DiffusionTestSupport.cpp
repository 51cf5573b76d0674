/*
 * Puts the shared settings into a known state before a diffusion test and builds in-memory images
 * for it. Set-up resets the singletons and swaps in the recording sink; tear-down puts the earlier
 * sink back and ends with the base fixture. The fake slice gives its images sizes, numbers and
 * pixels, and hands out its geometry as a matrix counted from 1.
 */
#include "plugins/anisoplug/tests/DiffusionTestSupport.h"

#include "parameters/DWIAttrib.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Exception.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "utilities/math/MathUtils.h"

void DiffusionTest::SetUp() {
  ScratchEnv::SetUp();
  IniSeriesdesk::getInstance(nullptr)->init("1.0");
  *DTIAttrib::GetInstance() = DTIAttrib();
  *DWIAttrib::GetInstance() = DWIAttrib();
  *TBatchAttrib::GetInstance() = TBatchAttrib();
  *GeneralSettings::GetInstance() = GeneralSettings();
  *GeneralAttrib::GetInstance() = GeneralAttrib();
  DTIGradientsHandler::deleteInstance();
  previousSink = setMessageSink(&sink);
}

void DiffusionTest::TearDown() {
  // The sink is a member of the fixture, so the global must stop pointing to it before the fixture
  // is destroyed.
  setMessageSink(previousSink);
  DTIGradientsHandler::deleteInstance();
  ScratchEnv::TearDown();
}

FakeSlice::FakeSlice(int count, int w, int h) {
  for (int i = 0; i < count; ++i) {
    auto image = std::make_unique<nImage>(nullptr, "/data/image" + std::to_string(i) + ".dcm");
    image->width = w;
    image->height = h;
    image->pixelCount = w * h;
    image->parameters = std::make_unique<ImagePar>();
    image->parameters->columns = static_cast<uint16_t>(w);
    image->parameters->rows = static_cast<uint16_t>(h);
    image->parameters->instanceNumber = i + 1;
    image->parameters->seriesNumber = 5;
    image->Allocate();
    // The list gets the raw pointer and the vector owns the image, so the pointer is taken before
    // the move empties it.
    slice.Add(image.get());
    owned.push_back(std::move(image));
  }
}

FakeSlice::~FakeSlice() {
  if (m)
    MathUtils::FreeMatrix(m, 1, 4, 1, 4);
}

void FakeSlice::fill(const std::function<short(int, int)> &f) {
  for (int i = 0; i < slice.Count(); ++i)
    for (int p = 0; p < image(i)->pixelCount; ++p)
      image(i)->pixels[p] = f(i, p);
}

void FakeSlice::setManufacturer(const std::string &name) {
  for (int i = 0; i < slice.Count(); ++i)
    image(i)->parameters->manufacturer = name;
}

float **FakeSlice::getImageGeometry_M() {
  if (!m)
    m = MathUtils::GetMatrix(1, 4, 1, 4);
  // Copied on every call, so a test may change the geometry between calls; element [0][3] lands in
  // m[1][4].
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      m[i + 1][j + 1] = geometry[i][j];
  return m;
}

std::string FailureOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const plat::Exception &e) {
    return e.what();
  } catch (const std::exception &e) {
    return std::string("std: ") + e.what();
  }
  return "";
}
