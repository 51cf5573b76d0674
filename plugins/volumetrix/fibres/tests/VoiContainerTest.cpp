/*
 * Checks the container of selection regions: its limit of four, the bit masks it keeps, the voxel
 * lists of its regions, and how it passes changes on to a renderer. Some tests use the shared
 * instance, which the fixture deletes afterwards; others make a local container and leave the
 * shared one alone. Notify takes effect only once EnableFiberSelection has named a renderer and
 * that renderer holds fibres.
 */
#include "plugins/volumetrix/fibres/tests/FiberTestSupport.h"

#include <gtest/gtest.h>

namespace {

using VoiContainerTest = FiberTest;
using VT = TDiffusionDomainInterface;

TEST_F(VoiContainerTest, TypeMaskAndLimit) {
  VoiContainer *c = VoiContainer::getInstance();
  EXPECT_EQ(VoiContainer::getInstance(), c);
  EXPECT_EQ(c->GetVoi(0), nullptr);
  EXPECT_EQ(c->AddVoi(VT::AND), 0);
  EXPECT_EQ(c->AddVoi(VT::OR), 1);
  EXPECT_EQ(c->AddVoi(VT::NOT), 2);
  // Region 0 as AND gives 0x01 and region 1 as OR gives 0x40, while the NOT region adds no bit.
  // Region 0 as OR gives 0x80, as the last check shows.
  EXPECT_EQ(c->GetTypeMask(), 0x41);
  EXPECT_EQ(c->AddVoi(VT::AND), 3);
  const uint8_t mask = c->GetTypeMask();
  // A refused fifth region must leave count, mask and current region as they were.
  EXPECT_EQ(c->AddVoi(VT::OR), -1);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "You can only add 4 ROIs!");
  EXPECT_EQ(c->GetNumberOfVois(), 4);
  EXPECT_EQ(c->GetTypeMask(), mask);
  EXPECT_EQ(c->GetVoi(4), nullptr);
  EXPECT_EQ(c->GetVoiType(4), -1);
  EXPECT_EQ(c->GetCurrentVoi(), 3);
  c->SetVoiType(0, VT::OR);
  EXPECT_EQ(c->GetVoiType(0), VT::OR);
  EXPECT_EQ(c->GetTypeMask() & 0x81, 0x80);
  c->ClearVois();
  EXPECT_FALSE(c->HasVois());
  EXPECT_EQ(c->GetTypeMask(), 0);
  EXPECT_EQ(c->GetCurrentVoi(), -1);
  c->AddVoi(VT::OR);
  EXPECT_EQ(c->GetTypeMask(), 0x80);
}

TEST_F(VoiContainerTest, HasTypeTable) {
  struct Case {
    std::vector<VT::VoiType> types;
    bool isAnd, isOr, isNot;
  } cases[] = {
      {{}, false, false, false},
      {{VT::NOT, VT::NOT}, false, false, true},
      {{VT::OR, VT::OR}, true, true, false},
      {{VT::AND}, true, false, false},
      {{VT::AND, VT::NOT}, true, false, true},
  };
  for (const Case &c : cases) {
    VoiContainer v;
    for (VT::VoiType t : c.types)
      v.AddVoi(t);
    EXPECT_EQ(v.HasType(VT::AND), c.isAnd) << c.types.size();
    EXPECT_EQ(v.HasType(VT::OR), c.isOr) << c.types.size();
    EXPECT_EQ(v.HasType(VT::NOT), c.isNot) << c.types.size();
    EXPECT_FALSE(v.HasType(7));
  }
}

TEST_F(VoiContainerTest, VoxelsBoundariesAndMasks) {
  VoiContainer c;
  c.AddVoi(VT::AND);
  // The first axis runs from 2 to 1, so the box is empty and adds no voxels.
  const int inverted[6] = {2, 1, 0, 3, 0, 3};
  c.AddVoiVoxels(0, inverted);
  EXPECT_TRUE(c.GetVoi(0)->empty());
  int b[6];
  ASSERT_TRUE(c.GetVoiOuterBoundary(0, b));
  // An empty region reports 100000 as each minimum and -1 as each maximum, so that the first voxel
  // replaces both.
  EXPECT_EQ(std::vector<int>(b, b + 6), (std::vector<int>{100000, -1, 100000, -1, 100000, -1}));
  EXPECT_FALSE(c.GetVoiOuterBoundary(1, b));
  // Limits come in pairs and are inclusive: 2 * 1 * 3 = 6 voxels, with the last axis running
  // fastest.
  const int box[6] = {1, 2, 3, 3, 4, 6};
  c.AddVoiVoxels(0, box);
  ASSERT_EQ(c.GetVoi(0)->size(), 6u);
  EXPECT_EQ(c.GetVoi(0)->at(1), (VoiContainer::Voxel{1, 3, 5}));
  EXPECT_EQ(c.GetVoi(0)->at(3), (VoiContainer::Voxel{2, 3, 4}));
  c.AddVoiVoxel(0, 9, 0, 5);
  ASSERT_TRUE(c.GetVoiOuterBoundary(0, b));
  EXPECT_EQ(std::vector<int>(b, b + 6), (std::vector<int>{1, 9, 0, 3, 4, 6}));

  // The fibre mask: region bit, bit 7 after the type of the region tagged last.
  c.AddVoi(VT::OR);
  unsigned char m = 0;
  // Region 1 sets bit 1, and its type OR sets bit 7: 0x02 | 0x80 = 0x82. Tagging the AND region 0
  // next adds bit 0 and clears bit 7, which leaves 0x03.
  c.SetMask(m, 1);
  EXPECT_EQ(m, 0x82);
  EXPECT_TRUE(VoiContainer::IntersectOR(m));
  c.SetMask(m, 0);
  EXPECT_EQ(m, 0x03);
  EXPECT_FALSE(c.IntersectANDandNOT(m)); // passes the OR region too
  EXPECT_TRUE(c.IntersectANDandNOT(0x01));
}

TEST_F(VoiContainerTest, NotifyNeedsARendererWithFibres) {
  MakeVolume(8, 6, 6);
  VoiContainer *c = VoiContainer::getInstance();
  c->AddVoi(VT::AND);
  c->Notify(VoiContainer::AllVoisRetagged); // before EnableFiberSelection
  c->EnableFiberSelection(renderer.get());
  c->Notify(VoiContainer::AllVoisRetagged); // no fibres
  EXPECT_FALSE(renderer->HasSelectionFilters());
  renderer->BuildRoiTestFibers();
  c->Notify(VoiContainer::TagsReset);
  EXPECT_TRUE(renderer->HasSelectionFilters());
  // Disabling also empties the container, not just the renderer's filters.
  c->DisableFiberSelection();
  EXPECT_FALSE(renderer->HasSelectionFilters());
  EXPECT_FALSE(c->HasVois());
}

} // namespace
