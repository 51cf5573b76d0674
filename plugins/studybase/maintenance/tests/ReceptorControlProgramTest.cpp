// The database window's service box with the real admin program and the real
// receiving service, which runs detached and is found through its pid file
// (no systemd unit here).
#include "plugins/studybase/maintenance/TReceptorControl.h"

#include "receptor/tests/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using receptor_test::ServiceSetup;
using studybase::TReceptorControl;
using studybase::TReceptorState;
namespace fs = std::filesystem;

TEST(ServiceBox, SeesTheServiceRunningTwoSecondsLater) {
  ServiceSetup setup;
  receptor_test::StopsTheDetachedService guard;
  // The service's folder, as an installation makes it.
  fs::create_directories(setup.common + "Receptor");
  const TReceptorControl control(VELM_PROGRAM_FOLDER);
  ASSERT_EQ(control.ReadState().kind, TReceptorState::Stopped);
  ASSERT_EQ(control.RunSysaide(true), 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(control.ReadState().kind, TReceptorState::Running);

  ASSERT_EQ(control.RunSysaide(false), 0);
  bool stopped = false;
  for (int i = 0; i < 150 && !stopped; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stopped = control.ReadState().kind == TReceptorState::Stopped;
  }
  EXPECT_TRUE(stopped);
}
