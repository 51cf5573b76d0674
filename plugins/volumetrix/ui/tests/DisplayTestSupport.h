#pragma once
// The fixture of the viewers' tests: the 3D test environment, skipped
// without a display, and a way to let Qt and VTK settle.

#include "plugins/volumetrix/core/tests/VolumeTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

// What f throws, or "" when it returns.
inline std::string Thrown(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

class DisplayTest : public VolumeTest {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !qApp)
      GTEST_SKIP() << "no X display";
    VolumeTest::SetUp();
  }
  void TearDown() override {
    if (std::getenv("DISPLAY") && qApp)
      VolumeTest::TearDown();
  }
  static void Settle(int ms = 50) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
};
