/*
 * Pins the colours of fibres: the index and entries of the directional table, how single-hue
 * tables are registered, and the packed colour of a fibre set. The tables come from the
 * DTILookupTable singleton, while the last test works on the fixture's renderer.
 */
#include "plugins/volumetrix/fibres/tests/FiberTestSupport.h"

#include <vtkLookupTable.h>

#include <gtest/gtest.h>

namespace {

using FiberColourTest = FiberTest;

// The expected index is 36 r + 6 g + b, each digit being a component's magnitude times five,
// rounded. So (0.6, 0.8, 0) gives digits 3 and 4, hence 108 + 24 = 132, while 0.1 still rounds up
// to 1 and 0.09 falls to 0. The orientation decides which component feeds which digit.
TEST_F(FiberColourTest, DirectionalIndexByOrientation) {
  struct Case {
    float v[3];
    int orientation, index;
  } cases[] = {
      {{1, 0, 0}, 1, 180},   {{1, 0, 0}, 0, 30},        {{1, 0, 0}, 2, 180},
      {{0, 0, -1}, 1, 5},    {{0.6f, 0.8f, 0}, 1, 132}, {{0, 1, 0}, 2, 5},
      {{0.1f, 0, 0}, 1, 36}, {{0.09f, 0, 0}, 1, 0},     {{-1, -1, -1}, 7, 215},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DTILookupTable::getDirectionalIndex(c.v, c.orientation), c.index)
        << c.v[0] << " " << c.v[1] << " " << c.v[2] << " / " << c.orientation;
}

TEST_F(FiberColourTest, DirectionalTableEntries) {
  vtkLookupTable *t = DTILookupTable::getInstance()->getDirectionalTable();
  ASSERT_EQ(t->GetNumberOfColors(), 216);
  EXPECT_EQ(DTILookupTable::getInstance()->getDirectionalTable(), t);
  // A digit d shows as d / 5, so the last entry, with digits 3, 4 and 1, is (0.6, 0.8, 0.2).
  struct Case {
    int entry;
    double rgb[3];
  } cases[] = {{0, {0, 0, 0}},  {215, {1, 1, 1}}, {180, {1, 0, 0}},
               {30, {0, 1, 0}}, {5, {0, 0, 1}},   {36 * 3 + 6 * 4 + 1, {0.6f, 0.8f, 0.2f}}};
  for (const Case &c : cases) {
    double v[4];
    t->GetTableValue(c.entry, v);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(v[i], c.rgb[i], 1e-6) << c.entry;
    EXPECT_EQ(v[3], 1.0);
  }
}

TEST_F(FiberColourTest, SingleColourTablesKeepTheirFirstHue) {
  DTILookupTable *d = DTILookupTable::getInstance();
  vtkLookupTable *first = d->BuildSingleColorLUT(0, 0.6f);
  EXPECT_EQ(first->GetNumberOfColors(), 256);
  EXPECT_DOUBLE_EQ(first->GetValueRange()[0], 0.4);
  EXPECT_DOUBLE_EQ(first->GetTableRange()[1], 50);
  // Slot 0 is taken, so the existing table comes back and the new hue is dropped.
  EXPECT_EQ(d->BuildSingleColorLUT(0, 0.3f), first);
  EXPECT_FLOAT_EQ(static_cast<float>(first->GetHueRange()[0]), 0.6f);
  // A higher index appends at the end whatever it asks for.
  vtkLookupTable *second = d->BuildSingleColorLUT(5, 0.1f);
  EXPECT_EQ(d->getSingleColorTable(1), second);
  EXPECT_EQ(d->getSingleColorTable(2), nullptr);
  d->clearSingleColorLUTs();
  EXPECT_EQ(d->getNumberOfSingleColorTables(), 0);
  d->BuildSingleColorLUT(0, 0.0f);
  EXPECT_EQ(d->getNumberOfSingleColorTables(), 1);
  // This overload leaves the singleton's list alone, and the caller has to delete the table.
  vtkLookupTable *own = DTILookupTable::BuildSingleColorLUT(0.5f);
  EXPECT_EQ(d->getNumberOfSingleColorTables(), 1);
  own->Delete();
}

TEST_F(FiberColourTest, SetColours) {
  MakeVolume(8, 6, 6);
  renderer->BuildRoiTestFibers();
  EXPECT_EQ(renderer->getColor(0), 255u); // hue 0: pure red
  // The packed colour holds red in the lowest byte, then green, then blue.
  renderer->setColor(0, 0, 0, 1);
  EXPECT_EQ(renderer->getColor(0), 255u * 65536);
  renderer->setColorByDirection(0, true);
  EXPECT_TRUE(renderer->isColoredByDirection(0));
  EXPECT_EQ(renderer->getColor(0), 0xFF00000Fu);
  renderer->setColor(0, 0, 1, 0);
  EXPECT_FALSE(renderer->isColoredByDirection(0));
  EXPECT_EQ(renderer->getColor(0), 255u * 256);
  EXPECT_EQ(renderer->getColor(1), 0u);
  EXPECT_FALSE(renderer->isColoredByDirection(-1));
}

} // namespace
