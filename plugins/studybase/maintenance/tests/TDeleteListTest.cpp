// The delete-many list: value comparison, sorting with its tie-breakers and
// direction, and the walk that deletes the selected patients.

#include "plugins/studybase/maintenance/TDeleteList.h"

#include <gtest/gtest.h>

using studybase::TDeleteList;

// Two numbers compare by value, so "9" comes before "10" and "10" equals "10.0". Anything else
// compares as text without regard to case: "a10" comes before "a9" because 1 is less than 9, and
// for the same reason 1912.12.12 comes before 1912.12.2. An empty text comes first.
TEST(DeleteList, CompareItems) {
  struct Case {
    const char *a, *b;
    int want;
  } cases[] = {{"9", "10", -1},
               {"10", "9", 1},
               {"10", "10.0", 0},
               {"abc", "ABD", -1},
               {"B", "a", 1},
               {"x", "X", 0},
               {"a10", "a9", -1},
               {"1912.12.12", "1912.12.2", -1},
               {"1912.12.12", "1913.01.01", -1},
               {"", "1", -1},
               {"1,5", "1,4", 1},
               {"2.5", "10", -1}};
  for (const Case &c : cases)
    EXPECT_EQ(CompareItems(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

namespace {

// The rows are chosen for ties: two equal names with different IDs, two equal birth dates with
// different names, and one ID that is not a number.
TDeleteList Sample() {
  TDeleteList list;
  list.Fill({{"SMITH", "10", "19800101", "M", "2020"},
             {"adams", "9", "19800101", "F", "2021"},
             {"SMITH", "2", "19700101", "M", "2022"},
             {"Brown", "A7", "19900101", "F", "2023"}});
  return list;
}

// Joins one column's values in the list's present order, with a space after each, so an order can
// be compared as one string.
std::string Order(const TDeleteList &l, int column) {
  std::string s;
  for (const auto &item : l.Items())
    s += item.Part(column) + " ";
  return s;
}

} // namespace

TEST(DeleteList, SortsWithTieBreakersAndDirection) {
  TDeleteList l = Sample();
  EXPECT_EQ(TDeleteList::ItemText(l.Items()[0]), "SMITH;10;19800101;M;2020;");
  l.HeaderClick(TDeleteList::ID);
  // 2, 9 and 10 sort by value; A7 is no number and comes after them as text.
  EXPECT_EQ(Order(l, TDeleteList::ID), "2 9 10 A7 ");
  l.HeaderClick(TDeleteList::ID);
  EXPECT_TRUE(l.Descending());
  EXPECT_EQ(Order(l, TDeleteList::ID), "A7 10 9 2 ");
  // Another header ascends; equal names by ID.
  l.HeaderClick(TDeleteList::Name);
  EXPECT_FALSE(l.Descending());
  // Case is ignored, so adams (9) and Brown (A7) come before the two SMITH rows, which their IDs
  // put in the order 2, 10.
  EXPECT_EQ(Order(l, TDeleteList::ID), "9 A7 2 10 ");
  // Equal birth dates by name.
  l.HeaderClick(TDeleteList::BirthDate);
  // 1970 comes first, then the two rows of 1980 with adams before SMITH, then 1990.
  EXPECT_EQ(Order(l, TDeleteList::Name), "SMITH adams SMITH Brown ");
  EXPECT_EQ(Order(l, TDeleteList::ID), "2 9 10 A7 ");
  // The status column does not sort.
  l.HeaderClick(TDeleteList::Status);
  EXPECT_EQ(l.SortColumn(), TDeleteList::BirthDate);
}

TEST(DeleteList, DeletesTheSelectedAndCountsTheDeleted) {
  TDeleteList l = Sample();
  EXPECT_EQ(l.MarkSelected(), 0);
  EXPECT_EQ(TDeleteList::NothingSelectedText().rfind("No patients was selected for deletion.\n", 0), 0u);

  l.Items()[0].selected = l.Items()[1].selected = l.Items()[3].selected = true;
  l.Items()[2].parts[TDeleteList::Status] = "Deleted"; // an earlier run's
  // The fourth row's neighbour with the old "Deleted" status is not selected, so it is not
  // counted.
  EXPECT_EQ(l.MarkSelected(), 3);
  EXPECT_EQ(l.Items()[0].Part(TDeleteList::Status), "Selected for deletion");
  l.ClearStatuses();
  for (const auto &item : l.Items())
    EXPECT_EQ(item.Part(TDeleteList::Status), "");

  // ClearStatuses emptied the texts but not the selection, so the same three rows are marked
  // again.
  const int n = l.MarkSelected();
  std::vector<std::string> asked;
  const int k = l.DeleteSelected(n, [&](const std::string &name, const std::string &id) {
    asked.push_back(name + "/" + id);
    // Refuses one patient in the middle, which shows that the walk goes on after a failure and
    // counts just the successes.
    return id != "9";
  });
  EXPECT_EQ(k, 2);
  EXPECT_EQ(asked, (std::vector<std::string>{"SMITH/10", "adams/9", "Brown/A7"}));
  EXPECT_EQ(l.Items()[0].Part(TDeleteList::Status), "Deleted");
  EXPECT_EQ(l.Items()[1].Part(TDeleteList::Status), "Deletion failed.");
  // The row that was not selected is neither asked about nor given a status.
  EXPECT_EQ(l.Items()[2].Part(TDeleteList::Status), "");
  EXPECT_EQ(l.Items()[3].Part(TDeleteList::Status), "Deleted");
  EXPECT_EQ(TDeleteList::DoneText(k), "2 patients have been deleted.\n");
}
