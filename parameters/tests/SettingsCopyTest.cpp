// Copies of settings objects that own lists, masks or records: a copy never
// shares what the original owns, so both can be changed and destroyed.

#include "parameters/DWIAttrib.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a list in the given order and hands ownership to the caller, so the result can be moved
// straight into an owning member.
std::unique_ptr<plat::TStringList> lines(std::initializer_list<const char *> items) {
  auto list = std::make_unique<plat::TStringList>();
  for (const char *item : items)
    list->Add(item);
  return list;
}

TEST(SettingsCopyTest, BatchCopiesOwnTheirLists) {
  TBatchAttrib a;
  a.pMoCoList = lines({"scan 1", "scan 2"});
  a.pCoregSourceFolders = lines({"/data/a"});
  a.sFname1 = "other.nii";
  AIFAttrib aif;
  a.pAIF = &aif; // handed over, not owned

  TBatchAttrib b(a);
  // ASSERT and not EXPECT, because the next lines dereference the pointer.
  ASSERT_TRUE(b.pMoCoList);
  // A different address with equal lines shows a deep copy.
  EXPECT_NE(b.pMoCoList.get(), a.pMoCoList.get());
  EXPECT_EQ(b.pMoCoList->Lines(), a.pMoCoList->Lines());
  // A borrowed pointer is copied as it is, so both objects refer to the same record.
  EXPECT_EQ(b.pAIF, &aif);
  EXPECT_EQ(b.sFname1, "other.nii");
  b.pMoCoList->Add("scan 3");
  EXPECT_EQ(a.pMoCoList->Count(), 2);

  TBatchAttrib c;
  // Gives the target a list of its own, so the assignment has to replace one and not just fill an
  // empty member.
  c.pCoregSourceFolders = lines({"/old"});
  c = a;
  EXPECT_NE(c.pCoregSourceFolders.get(), a.pCoregSourceFolders.get());
  EXPECT_EQ(c.pCoregSourceFolders->Lines(), std::vector<std::string>{"/data/a"});
  // Self-assignment must not free the list before copying from it.
  c = c;
  EXPECT_EQ(c.pCoregSourceFolders->Lines(), std::vector<std::string>{"/data/a"});
  TBatchAttrib empty;
  // Null members in the source have to clear the lists that c still holds.
  c = empty;
  EXPECT_FALSE(c.pMoCoList);
  EXPECT_FALSE(c.pCoregSourceFolders);
}

TEST(SettingsCopyTest, CoregCopiesOwnTheirDisplayListsAndCopyTheSharedStates) {
  TCoregAttrib a;
  // Kept to compare addresses with the copy and again after c.CleanUp().
  plat::TStringList *weights = a.GetWeightStrings();
  a.GetInterpolationStrings();
  a.GetRegistrationStrings();
  a.GetScaleStrings();
  a.SetInitState(TCoregAttrib::eInitialised);
  a.SetInterpolationState(TCoregAttrib::eIntermediate);
  // A working value, a stored value and a member outside both are set away from their defaults, so
  // the copy cannot pass by default construction.
  a.SetMaxIter(40);
  a.fStored.fGaussFWHHRL = 6;
  a.fBrainExtraction = true;

  TCoregAttrib b(a);
  EXPECT_TRUE(b.IsInitState(TCoregAttrib::eInitialised));
  EXPECT_EQ(b.GetInterpolationState(), TCoregAttrib::eIntermediate);
  EXPECT_EQ(b.GetMaxIter(), 40);
  EXPECT_DOUBLE_EQ(b.fStored.fGaussFWHHRL, 6);
  EXPECT_TRUE(b.fBrainExtraction);
  // Tests the member itself before calling the getter, which would build a missing list and hide a
  // copy that had lost it.
  ASSERT_TRUE(b.fWeightStrings);
  EXPECT_NE(b.GetWeightStrings(), weights);
  EXPECT_EQ(b.GetWeightStrings()->Lines(), weights->Lines());

  TCoregAttrib c;
  c.GetScaleStrings();
  c = a;
  c = c;
  EXPECT_TRUE(c.IsInitState(TCoregAttrib::eInitialised));
  EXPECT_NE(c.GetScaleStrings(), a.GetScaleStrings());
  // Frees the lists of c alone; a must still return the very list it built at the start.
  c.CleanUp();
  EXPECT_EQ(a.GetWeightStrings(), weights);
}

// A copy takes over the plain settings but leaves lesionMask null, while the source keeps its
// mask.
TEST(SettingsCopyTest, VesselArchitectureCopiesHoldNoMask) {
  VAIAttrib a;
  auto mask = std::make_unique<uint8_t[]>(8);
  mask[3] = 1;
  a.lesionMask = std::move(mask);
  a.doGaussFit = false;

  VAIAttrib b(a);
  EXPECT_FALSE(b.lesionMask);
  EXPECT_FALSE(b.doGaussFit);
  EXPECT_EQ(a.lesionMask[3], 1);

  VAIAttrib c;
  // The mask already in the target has to go too, or it would remain beside settings taken from a.
  c.lesionMask = std::make_unique<uint8_t[]>(4);
  c = a;
  EXPECT_FALSE(c.lesionMask);
  // Self-assignment is the exception: here the mask must survive.
  a = a;
  EXPECT_TRUE(a.lesionMask);
  a.lesionMask = nullptr;
  EXPECT_FALSE(a.lesionMask);
}

TEST(SettingsCopyTest, ValueListsAreCopiedDeeply) {
  DWIAttrib d;
  d.bValues = {0, 1000};
  DWIAttrib e(d);
  // Both the list and a flag change in the copy, to show that neither reaches d.
  e.bValues.push_back(2000);
  e.fDo_DWI_Chi2_map = true;
  EXPECT_EQ(d.bValues.size(), 2u);
  EXPECT_FALSE(d.fDo_DWI_Chi2_map);
  d = e;
  EXPECT_EQ(d.bValues, (std::vector<float>{0, 1000, 2000}));
  EXPECT_TRUE(d.fDo_DWI_Chi2_map);
  d = d;
  EXPECT_EQ(d.bValues.size(), 3u);

  TT1RelaxationAttrib t1;
  t1.fTIFAList = {100, 200};
  TT1RelaxationAttrib u1(t1);
  u1.fTIFAList.push_back(300);
  u1.bMakeM0Map = true;
  EXPECT_EQ(t1.fTIFAList.size(), 2u);
  EXPECT_FALSE(t1.bMakeM0Map);
  t1 = t1;
  EXPECT_EQ(t1.fTIFAList.size(), 2u);

  TT2RelaxationAttrib t2;
  t2.fTEList = {10, 20, 30};
  TT2RelaxationAttrib u2;
  // Covers assignment, where the T1 case used the copy constructor.
  u2 = t2;
  u2.fTEList[0] = 5;
  EXPECT_FLOAT_EQ(t2.fTEList[0], 10);
}

TEST(SettingsCopyTest, InputFunctionRecords) {
  AIFAttrib aif;
  EXPECT_TRUE(aif.isEmpty());
  aif.Samples.push_back(std::make_unique<float>(1.5f));
  // ClearList has to cope with a null entry beside a real one.
  aif.Samples.push_back(nullptr);
  aif.PeakHeight = 3;
  EXPECT_FALSE(aif.isEmpty());
  aif.ClearList();
  EXPECT_TRUE(aif.isEmpty());
  // Clearing removes the samples but leaves other fields such as PeakHeight.
  EXPECT_FLOAT_EQ(aif.PeakHeight, 3);

  ClusterAIFattrib seven(7);
  // Must hold before the loop below reads the array.
  ASSERT_NE(seven.Features, nullptr);
  EXPECT_EQ(seven.FeatureCount, 7);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(seven.Features[i], 0.0f);
  EXPECT_EQ(seven.PixelX + seven.PixelY + seven.Slice, 0);
  EXPECT_TRUE(seven.Samples.empty());
  // Zero and negative counts allocate no array, yet FeatureCount keeps the number as passed, so
  // test Features for null before using the count.
  for (int count : {0, -3}) {
    ClusterAIFattrib none(count);
    EXPECT_EQ(none.Features, nullptr);
    EXPECT_EQ(none.FeatureCount, count);
  }
}

} // namespace
