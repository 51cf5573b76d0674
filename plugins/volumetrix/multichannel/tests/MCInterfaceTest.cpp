// The interface binds plug-ins built apart: they reach an operation by its
// slot in the table of virtual operations (Itanium ABI: slot n at vptr[n]).
#include "plugins/volumetrix/multichannel/tests/MCPluginProbe.h"
#include "plugins/volumetrix/multichannel/tests/MCTestSupport.h"

#include <gtest/gtest.h>

namespace {

class MCInterfaceTest : public MCTest {};

// The object's first word is read as its table pointer, and the entry is called as a free function
// that takes the object first, the way this is passed. The casts convert nothing and the compiler
// checks nothing, so R and A must match the operation's real signature.
template <class R, class... A> R CallSlot(TMCDomainInterface *object, int slot, A... args) {
  void **vptr = *reinterpret_cast<void ***>(object);
  return reinterpret_cast<R (*)(TMCDomainInterface *, A...)>(vptr[slot])(object, args...);
}

TEST_F(MCInterfaceTest, SlotsThroughTheTable) {
  TMCDomain session;
  TMCDomainInterface *mc = &session;
  mc->setActiveDispWin(3, false);
  ROIstruct stats;
  stats.mean = 42.0f;
  stats.count = 7;
  mc->setLesionStats(&stats, false);

  // Slots 74 and 117 must land on getActiveDispWin and getLesionStats. An operation inserted ahead
  // of them in the interface would shift the numbers, and plug-ins already built would call the
  // wrong one.
  EXPECT_EQ(CallSlot<int>(mc, 74), 3);
  ROIstruct *lesion = CallSlot<ROIstruct *>(mc, 117);
  EXPECT_EQ(lesion, mc->getLesionStats());
  EXPECT_FLOAT_EQ(lesion->mean, 42.0f);
  EXPECT_EQ(lesion->count, 7);
  // The first and last of the interface's own slots.
  EXPECT_EQ(CallSlot<TMCDomainInterface::ActiveModule>(mc, 5), TMCDomainInterface::amMultiChannel);
  EXPECT_EQ(CallSlot<WinDomainInterface *>(mc, 200), nullptr);
  // Slot 4 is Observable's notify.
  AspectRecorder aspects(mc, false);
  // Naming the argument type fixes how the set is passed, whatever type makeAspectSet returns.
  CallSlot<void, unsigned long long>(mc, 4, Domain::makeAspectSet(13));
  EXPECT_EQ(aspects.count(13), 1);
}

TEST_F(MCInterfaceTest, PluginBuiltFromTheHeaderCallsThrough) {
  auto structural = MakeSeries(8, 8, 4, 1, [](int, int, int, int) { return 0; });
  auto functional = MakeSeries(4, 4, 3, 3, [](int, int, int, int) { return 0; });
  HostPlugin host(structural.get(), functional.get());
  AspectRecorder aspects(host.session.get(), false);
  ROIstruct stats;
  stats.median = 2.5f;
  host.mc->setLesionStats(&stats, false);

  // The viewer is set through the functional domain and read back through the structural one, so
  // both cookies must lead to the same session.
  mcProbeSelectViewer(functional.get(), 4);
  EXPECT_EQ(host.session->getActiveDispWin(), 4);
  EXPECT_EQ(aspects.count(26), 1);
  EXPECT_EQ(aspects.count(2), 1); // 66 is the bit of 2
  EXPECT_EQ(mcProbeActiveViewer(structural.get()), 4);
  EXPECT_EQ(mcProbeLesionStats(functional.get()), host.session->getLesionStats());
  EXPECT_FLOAT_EQ(mcProbeLesionStats(functional.get())->median, 2.5f);
}

TEST_F(MCInterfaceTest, IgnoredFlagsAndCameraPosition) {
  TMCDomain mc;
  AspectRecorder aspects(&mc, false);
  std::list<float> curve{1, 2};
  for (bool flag : {true, false}) {
    mc.setMCDynVoxelList(&curve, flag, true);
    EXPECT_EQ(mc.getMCDynVoxelList(true), &curve);
    EXPECT_EQ(mc.getMCDynVoxelList(false), &curve);
    mc.update4DParameters(flag);
  }
  EXPECT_EQ(aspects.count(12), 2);
  EXPECT_EQ(aspects.count(2), 2); // 66 is the bit of 2
  // A null list is accepted and clears the pointer. With the last argument false, aspect 12 stays
  // at the two notices from the loop.
  mc.setMCDynVoxelList(nullptr, true, false);
  EXPECT_EQ(mc.getMCDynVoxelList(false), nullptr);
  EXPECT_EQ(aspects.count(12), 2);

  EXPECT_FALSE(mc.getCameraOrthPos());
  // The getter only tells zero from non-zero, so a negative position such as -3.0 counts as set.
  for (double p : {0.25, -3.0}) {
    mc.setCameraOrthPos(p);
    EXPECT_TRUE(mc.getCameraOrthPos()) << p;
  }
  mc.setCameraOrthPos(0.0);
  EXPECT_FALSE(mc.getCameraOrthPos());
}

} // namespace
