#include "rowpane/TSDBGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct GridFixture : ::testing::Test {
  void SetUp() override {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 10; ++i)
      rows.push_back({std::to_string(i), "name " + std::to_string(i)});
    cursor.SetRows(rows);
    grid = std::make_unique<TSDBGrid>();
    grid->SetColumns({{"id", "Id", 40}, {"name", "Name", 120, Qt::AlignRight | Qt::AlignVCenter}});
    grid->SetMultiSelect(true);
    grid->SetDataSource(&cursor);
    grid->resize(300, 400);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
  }
  void TearDown() override { grid.reset(); }

  void Click(int recNo, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseClick(grid->viewport(), b, mods, grid->RecordPoint(recNo));
  }
  void Wheel(int steps, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint p = grid->RecordPoint(1);
    QWheelEvent e(p, grid->viewport()->mapToGlobal(p), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &e);
  }
  std::vector<int> Selected() { return grid->SelectedRows().Items(); }

  TListRecordCursor cursor{{"id", "name"}};
  std::unique_ptr<TSDBGrid> grid;
};

} // namespace

TEST_F(GridFixture, ShowsTheBoundFieldsUnderTheirTitles) {
  QAbstractItemModel *m = grid->model();
  ASSERT_EQ(m->rowCount(), 10);
  ASSERT_EQ(m->columnCount(), 2);
  EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Name");
  EXPECT_EQ(m->data(m->index(6, 1)).toString(), "name 7");
  EXPECT_EQ(m->data(m->index(6, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(grid->columnWidth(0), 40);
}

TEST_F(GridFixture, ClicksWheelAndKeysReachTheRules) {
  Click(3);
  Click(6, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(cursor.RecNo(), 6);
  Click(1, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));

  Click(4);
  Wheel(-2, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(cursor.RecNo(), 6);
  Wheel(1, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<int>{4, 5}));

  Click(8, Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(Selected(), std::vector<int>{8});
  EXPECT_EQ(cursor.RecNo(), 8);

  QTest::keyClick(grid.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(grid->SelectedRows().Count(), 10);
  EXPECT_EQ(cursor.RecNo(), 8);

  QTest::keyClick(grid.get(), Qt::Key_Up);
  EXPECT_EQ(cursor.RecNo(), 7);
  EXPECT_EQ(grid->SelectedRows().Count(), 0);
  EXPECT_EQ(grid->Anchor(), 7);
}

TEST_F(GridFixture, UserEventsFire) {
  int title = -1, cell = -1, dbl = 0, keyUpAnchor = 0;
  grid->OnTitleClick = [&](int c) { title = c; };
  grid->OnCellClick = [&](int c) { cell = c; };
  grid->OnDblClick = [&] { ++dbl; };
  grid->OnKeyUp = [&](int &, TShiftState) { keyUpAnchor = grid->Anchor(); };
  QHeaderView *h = grid->horizontalHeader();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
  EXPECT_EQ(title, 1);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->RecordPoint(5, 1));
  EXPECT_EQ(cell, 1);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->RecordPoint(2));
  EXPECT_EQ(dbl, 1);
  EXPECT_EQ(cursor.RecNo(), 2);
  QTest::keyClick(grid.get(), Qt::Key_Down);
  EXPECT_EQ(keyUpAnchor, 2);
  EXPECT_EQ(grid->Anchor(), 3);
}

TEST_F(GridFixture, ClosedDatasetIgnoresInput) {
  Click(3);
  cursor.Close();
  EXPECT_EQ(grid->model()->rowCount(), 0);
  int keys = 0;
  grid->OnKeyUp = [&](int &, TShiftState) { ++keys; };
  Wheel(-1);
  QTest::keyClick(grid.get(), Qt::Key_Down);
  grid->MouseDown(TMouseButton::mbLeft, ssShift, 5, 5);
  EXPECT_EQ(keys, 0);
  EXPECT_EQ(grid->Anchor(), 3);
  // Reopening shows the records again with no stale selection.
  cursor.Open();
  EXPECT_EQ(grid->model()->rowCount(), 10);
  EXPECT_EQ(grid->SelectedRows().Count(), 0);
}
