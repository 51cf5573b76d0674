/*
 * Exercises the session object on its own and linked to generated window domains. The tests on a
 * bare session set values and then check both the stored result and the aspects an attached
 * recorder received, since many setters take a flag that decides whether or which aspect is
 * raised. The linked tests follow the session's cookie as domains are exchanged, closed early or
 * outlive the session. Aspect numbers are counted modulo 64, so a count can cover two different
 * aspects.
 */
#include "plugins/volumetrix/multichannel/tests/MCTestSupport.h"

#include "pixstore/TPaletteManager.h"

#include <gtest/gtest.h>

namespace {

class TMCDomainTest : public MCTest {};

TEST_F(TMCDomainTest, OverlayWindowKeepsItsMinimumAndWidth) {
  TMCDomain mc;
  AspectRecorder aspects(&mc, false);
  mc.setOvlWinMin(10.0f, false);
  // The maximum is held at least 1 above the minimum: with a minimum of 10, both 10 and 4 are
  // raised to 11. The aspect is sent even though the second call leaves the stored value
  // unchanged.
  for (float x : {10.0f, 4.0f}) {
    mc.setOvlWinMax(x, true);
    EXPECT_FLOAT_EQ(mc.getOvlWinMax(), 11.0f) << x;
  }
  EXPECT_EQ(aspects.count(3), 2);
  double level, width;
  mc.getOvlWinLevelWidth(level, width);
  EXPECT_DOUBLE_EQ(width, 1.0);
  EXPECT_DOUBLE_EQ(level, 10.5);

  // A minimum above the maximum is stored as it is.
  mc.setOvlWinMin(20.0f, false);
  EXPECT_FLOAT_EQ(mc.getOvlWinMin(), 20.0f);
  // The minimum's setter does not move the maximum, so the width is 11 - 20 = -9. Code that reads
  // the width has to cope with a negative one.
  mc.getOvlWinLevelWidth(level, width);
  EXPECT_DOUBLE_EQ(width, -9.0);
  EXPECT_EQ(aspects.count(3), 2);
}

TEST_F(TMCDomainTest, LevelWidthSettersRaiseTheirAspects) {
  TMCDomain mc;
  AspectRecorder aspects(&mc, false);
  // The third argument picks which of two windows is set, and the other one stays at 0. Level 100
  // and width 50 give 100 - 25 = 75 and 100 + 25 = 125. The last argument adds aspect 2; aspect 4
  // is raised either way.
  mc.setWinLevelWidth(100, 50, true, false);
  EXPECT_EQ(aspects.count(4), 1);
  EXPECT_EQ(aspects.count(2), 0);
  EXPECT_FLOAT_EQ(mc.getWinMax(true), 125.0f);
  EXPECT_FLOAT_EQ(mc.getWinMin(true), 75.0f);
  EXPECT_FLOAT_EQ(mc.getWinMax(false), 0.0f);

  // Unlike the window above, the overlay's maximum ends one short of level plus half width: 75 to
  // 124 rather than 75 to 125. With the flag false it raises aspect 5 in place of 3.
  mc.setOvlWinLevelWidth(100, 50, false);
  EXPECT_FLOAT_EQ(mc.getOvlWinMax(), 124.0f);
  EXPECT_FLOAT_EQ(mc.getOvlWinMin(), 75.0f);
  EXPECT_EQ(aspects.count(5), 1);
  EXPECT_EQ(aspects.count(3), 0);

  mc.setWinLevelWidth(10, 4, false, true);
  EXPECT_EQ(aspects.count(2), 1);
  EXPECT_EQ(aspects.count(4), 2);
  // Level 10 and width 4 left the window at 8 to 12. Moving only the maximum to 20 keeps the
  // minimum of 8, so the width becomes 12 and the level 14.
  mc.setWinMax(20.0f, false, false);
  double level, width;
  mc.getWinLevelWidth(level, width, false);
  EXPECT_DOUBLE_EQ(width, 12.0);
  EXPECT_DOUBLE_EQ(level, 14.0);
}

TEST_F(TMCDomainTest, ImgToByteIsNotClamped) {
  TMCDomain mc;
  // An empty range has no scale to divide by, so the result is 0 for any distance from it.
  double flat[2] = {5.0, 5.0};
  mc.setOvlPixValRange(flat);
  EXPECT_FLOAT_EQ(mc.imgToByte(7.0f), 0.0f);
  // The range spans 255 units, one per byte step, so the conversion is a shift by 100. A value of
  // 200 therefore maps to 300, beyond a byte; a caller that stores the result in one must limit it
  // first.
  double range[2] = {-100.0, 155.0};
  mc.setOvlPixValRange(range);
  EXPECT_FLOAT_EQ(mc.imgToByte(-100.0f), 0.0f);
  EXPECT_FLOAT_EQ(mc.imgToByte(155.0f), 255.0f);
  EXPECT_GT(mc.imgToByte(200.0f), 255.0f);
  EXPECT_FLOAT_EQ(mc.byteToImg(255), 155.0f);
  EXPECT_FLOAT_EQ(mc.byteToImg(100), 0.0f);
}

TEST_F(TMCDomainTest, AspectsSixtyFourApartShareABit) {
  TMCDomain mc;
  AspectRecorder aspects(&mc, false);
  // An aspect set is one 64-bit word and an aspect takes the bit of its number modulo 64: 66 falls
  // on 2 and 67 on 3.
  mc.update4DParameters(true); // 66
  EXPECT_EQ(aspects.count(2), 1);
  mc.setZoomFactor(2.0f, true); // 67
  EXPECT_EQ(aspects.count(3), 1);
  mc.setWinMax(1.0f, true, true); // 2
  mc.setOvlWinMin(1.0f, true);    // 3
  ASSERT_EQ(aspects.total(), 4);
  // The sets alternate between the two bits. Those raised as 2 and 3 also answer to 66 and 67, so
  // an observer cannot tell the members of a pair apart.
  for (int i = 0; i < 4; ++i) {
    const int aspect = i % 2 == 0 ? 66 : 67;
    EXPECT_TRUE(Domain::containsAspect(aspects.sets[static_cast<size_t>(i)], aspect)) << i;
  }
}

TEST_F(TMCDomainTest, TEValuesCopyOrFree) {
  TMCDomain mc;
  // A session without a list counts one TE value, whereas setting a null list below brings the
  // count to 0.
  EXPECT_EQ(mc.getTEcount(false), 1);
  std::list<float> te{10, 30, 50};
  // A list of the caller's is copied, so it may go out of scope afterwards. The flag selects one
  // of two separate lists, and the other count stays at 1.
  mc.setTEValues(&te, false);
  std::list<float> *stored = mc.getTEValues(false);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, &te);
  EXPECT_EQ(mc.getTEcount(false), 3);
  EXPECT_EQ(mc.getTEcount(true), 1);

  // The stored list itself, grown by the caller: only the count follows.
  stored->push_back(70);
  // Handing back the session's own list must keep the same pointer: freeing it before copying
  // would read released memory.
  mc.setTEValues(stored, false);
  EXPECT_EQ(mc.getTEValues(false), stored);
  EXPECT_EQ(mc.getTEcount(false), 4);

  mc.setTEValues(nullptr, false);
  EXPECT_EQ(mc.getTEValues(false), nullptr);
  EXPECT_EQ(mc.getTEcount(false), 0);
}

TEST_F(TMCDomainTest, LesionStatsVolumeOnlyUpdate) {
  TMCDomain mc;
  AspectRecorder aspects(&mc, false);
  ROIstruct full;
  // The fields all differ, so a value copied into the wrong one would show.
  full.mean = 1;
  full.max = 2;
  full.min = 3;
  full.area = 4;
  full.sd = 5;
  full.median = 6;
  full.volume = 7;
  full.count = 8;
  full.kurtosis = 9;
  full.skewness = 10;
  mc.setLesionStats(&full, true);
  EXPECT_EQ(aspects.count(49), 1);
  ROIstruct *s = mc.getLesionStats();
  EXPECT_FLOAT_EQ(s->mean, 1);
  EXPECT_FLOAT_EQ(s->sd, 5);
  EXPECT_FLOAT_EQ(s->skewness, 10);
  EXPECT_FLOAT_EQ(s->area, 0); // never copied
  EXPECT_FLOAT_EQ(s->volume, 0);
  EXPECT_EQ(s->count, 8);

  ROIstruct volumeOnly;
  // A deviation of -1 marks an update of volume and count alone. The mean of 100 must be ignored,
  // and aspect 50 is raised instead of 49. The record is changed in place, so the pointer fetched
  // earlier shows the new values.
  volumeOnly.sd = -1.0f;
  volumeOnly.mean = 100;
  volumeOnly.area = 100;
  volumeOnly.volume = 2.5f;
  volumeOnly.count = 12;
  mc.setLesionStats(&volumeOnly, true);
  EXPECT_EQ(aspects.count(50), 1);
  EXPECT_EQ(aspects.count(49), 1);
  EXPECT_FLOAT_EQ(s->mean, 1);
  EXPECT_FLOAT_EQ(s->sd, 5);
  EXPECT_FLOAT_EQ(s->area, 0);
  EXPECT_FLOAT_EQ(s->volume, 2.5f);
  EXPECT_EQ(s->count, 12);
}

TEST_F(TMCDomainTest, TargetVoiInImageCoordinatesIsClamped) {
  auto structural = MakeSeries(
      256, 256, 30, 1, [](int, int, int, int) { return 0; }, {}, 1, 1, 3);
  HostPlugin host(structural.get(), nullptr);
  EXPECT_EQ(host.mc->getImageVolumeDimensions(true)[2], 30);
  // The box is in world units, ordered as minimum and maximum per axis. Rows are flipped, so y 10
  // to 50 becomes 255 - 50 = 205 to 255 - 10 = 245. In z, 90 / 3 = 30 is cut to the last slice,
  // 29.
  double box[6] = {-5, 300, 10, 50, 0, 90};
  host.mc->setTargetVOI(box, false);
  int out[6];
  host.mc->getTargetVOIinImgCoords(out, false);
  EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{0, 255, 205, 245, 0, 29}));
  host.mc->getTargetVOIinImgCoords(out, true);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[5], 29);
  // With the flag true the slices are flipped too, so the ends change places: 30 gives the first
  // slice, 19, and 3 gives the last, 29 - 1 = 28.
  double inside[6] = {0, 10, 0, 10, 3, 30};
  host.mc->setTargetVOI(inside, false);
  host.mc->getTargetVOIinImgCoords(out, true);
  EXPECT_EQ(out[4], 19); // 29 - round(30 / 3)
  EXPECT_EQ(out[5], 28);
}

TEST_F(TMCDomainTest, LinkingMovesTheCookie) {
  auto a = MakeSeries(8, 8, 4, 1, [](int, int, int, int) { return 0; });
  auto b = MakeSeries(8, 8, 4, 1, [](int, int, int, int) { return 0; });
  auto f = MakeSeries(6, 5, 3, 4, [](int, int, int, int) { return 0; });
  auto g = MakeSeries(6, 5, 3, 4, [](int, int, int, int) { return 0; });
  const char *cookie = "MCDomainInterface";
  {
    HostPlugin host(a.get(), f.get());
    // The recorder starts after the host has linked its domains, so only the exchanges below are
    // counted.
    AspectRecorder aspects(host.session.get(), false);
    EXPECT_EQ(a->getCookie(cookie), host.mc);
    EXPECT_EQ(f->getCookie(cookie), host.mc);
    EXPECT_EQ(host.mc->getImageVolumeDimensions(false)[0], 6);
    EXPECT_EQ(host.mc->getImageVolumeDimensions(false)[2], 3); // slices of a multi-dimensional series

    // A domain that leaves the viewing loses the viewer's cookie too.
    int viewer = 0;
    a->setCookie("MCDomainObserver", &viewer);
    host.mc->setMPRDomain(b.get(), true);
    EXPECT_EQ(a->getCookie(cookie), nullptr);
    EXPECT_EQ(a->getCookie("MCDomainObserver"), nullptr);
    EXPECT_EQ(b->getCookie(cookie), host.mc);
    EXPECT_EQ(aspects.count(41), 1);
    host.mc->setFuncDomain(g.get());
    EXPECT_EQ(f->getCookie(cookie), nullptr);
    EXPECT_EQ(g->getCookie(cookie), host.mc);
    EXPECT_EQ(aspects.count(28), 1);
    ASSERT_NE(host.mc->getMOrig(false), nullptr);
    EXPECT_FLOAT_EQ(host.mc->getMOrig(false)[4][4], 1.0f);

    // The ADC series becomes an overlay of the functional window, which
    // takes a windowless series over as a contained domain.
    TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
    // The overlay series is released from its unique_ptr because the functional window takes it
    // over; a second owner would free it twice.
    WinDomain *adc = MakeSeries(6, 5, 3, 1, [](int c, int, int, int) { return c; }).release();
    EXPECT_EQ(g->getOverlaySpecList(), nullptr);
    host.mc->setADCDomain(adc);
    EXPECT_EQ(host.mc->getADCDomain(), adc);
    EXPECT_NE(g->getOverlaySpecList(), nullptr);
    EXPECT_EQ(g->getContainedDomainIF(0), adc);
    aspects.source->detach(&aspects);
    aspects.source = nullptr;
  }
  // The session has ended with the block, so neither the domains it left earlier nor those linked
  // last may still hold its address.
  for (WinDomain *d : {a.get(), b.get(), f.get(), g.get()})
    EXPECT_EQ(d->getCookie(cookie), nullptr);
}

// The session observes its linked domains: one that closes first is
// forgotten, and the session's end writes to none that is gone.
TEST_F(TMCDomainTest, LinkedDomainsMayCloseBeforeTheSession) {
  auto zero = [](int, int, int, int) { return 0; };
  auto structural = MakeSeries(8, 8, 4, 1, zero);
  auto functional = MakeSeries(6, 5, 3, 4, zero);
  auto overlay = MakeSeries(8, 8, 4, 1, zero);
  HostPlugin host(structural.get(), functional.get());
  host.mc->setOvlDomain(overlay.get());
  functional.reset();
  overlay.reset();
  EXPECT_EQ(host.mc->getFuncDomain(), nullptr);
  EXPECT_EQ(host.mc->getOvlDomain(), nullptr);
  EXPECT_EQ(host.mc->getMPRDomain(), structural.get());
  auto other = MakeSeries(6, 5, 3, 4, zero);
  // Linking a successor normally removes the cookie from the previous domain. That one is already
  // gone, so the session must have dropped its pointer when it closed.
  host.mc->setFuncDomain(other.get());
  EXPECT_EQ(other->getCookie("MCDomainInterface"), host.mc);
  structural.reset();
  EXPECT_EQ(host.mc->getMPRDomain(), nullptr);
  host.session.reset();
  EXPECT_EQ(other->getCookie("MCDomainInterface"), nullptr);
}

TEST_F(TMCDomainTest, InitialValuesAndSwitches) {
  TMCDomain mc;
  AspectRecorder aspects(&mc, false);
  EXPECT_EQ(mc.getActiveModule(), TMCDomainInterface::amMultiChannel);
  EXPECT_FLOAT_EQ(mc.getZoomFactor(), 120.0f);
  EXPECT_EQ(mc.getOvlName(), "NONE");
  EXPECT_EQ(mc.getOverlayMaskColor(), 255);
  EXPECT_EQ(mc.GetActiveVolumeClippingPlane(), -1);
  EXPECT_EQ(mc.getVOIAnalysisScope(), TMCDomainInterface::vsWholeVolume);
  EXPECT_TRUE(mc.getIsModifiedMaskVoi());

  // Two toggles end with the box off again, yet it stays marked as set, and aspect 32 is raised
  // both times.
  mc.toggleTargetVoi();
  mc.toggleTargetVoi();
  EXPECT_FALSE(mc.targetVoiOn());
  EXPECT_TRUE(mc.getVoiIsSet());
  EXPECT_EQ(aspects.count(32), 2);

  // The second argument chooses the aspect: 20 when false, 16 when true.
  mc.setPixEditState(true, false);
  EXPECT_EQ(aspects.count(16), 0);
  EXPECT_EQ(aspects.count(20), 1);
  mc.setPixEditState(false, true);
  EXPECT_EQ(aspects.count(16), 1);
  EXPECT_EQ(aspects.count(20), 1);

  double pos[2] = {3.7, 9.2};
  mc.SetActiveVolumeClippingPlanePos(pos); // no active plane: nothing stored
  // Once plane 4 is active, its position is found under entry 1, cut to whole numbers: 3.7 becomes
  // 3. Entry 0 keeps its 0.
  mc.SetActiveVolumeClippingPlane(4);
  mc.SetActiveVolumeClippingPlanePos(pos);
  double out[2];
  mc.GetVolumeClippingPlanesPos(1, out);
  EXPECT_DOUBLE_EQ(out[0], 3.0);
  EXPECT_DOUBLE_EQ(out[1], 9.0);
  mc.GetVolumeClippingPlanesPos(0, out);
  EXPECT_DOUBLE_EQ(out[0], 0.0);

  mc.saveLesionMask(true);
  mc.saveLesionMask(false);
  EXPECT_EQ(aspects.count(22), 1);
  EXPECT_EQ(aspects.count(21), 1);
  mc.setOvlDomain(nullptr);
  EXPECT_EQ(aspects.count(42), 0);
}

} // namespace
