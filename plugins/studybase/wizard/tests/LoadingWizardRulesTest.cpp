/*
 * Calls the wizard's rule functions directly, without pages or plug-ins. Rows are texts with
 * fields split by semicolons, which Part reads by index from 0. CheckSelection sorts the chosen
 * positions by type into a Selection and answers a warning, empty when the choice is allowed;
 * LoadPlan turns that Selection into ordered, labelled loads. The last test fills a fresh database
 * and reads its rows through the same functions.
 */
#include "plugins/studybase/wizard/LoadingWizardRules.h"

#include "pixstore/SeriesThumbnail.h"
#include "platform/db/IBQuery.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "studydb/DicomDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace studybase::wizard;

TEST(LoadingWizardRules, OrderOfItems) {
  struct Case {
    const char *a, *b;
    int column, result;
  };
  // Name (0) and ID (1) break each other's ties. In the last case 1.5 and 1.50 are equal as
  // numbers and the names are equal too, so the answer is 0.
  const Case cases[] = {
      {"A;1;;;;2", "B;2;;;;10", 5, -1}, // numbers: 2 before 10
      {"smith;1", "SMITH;2", 0, -1},    // same name: by ID
      {"b;7", "a;7", 1, 1},             // same ID: by name
      {"Bob;1", "alice;1", 0, 1},       // case-insensitive
      {"x;1.5", "x;1.50", 1, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CompareRows(c.a, c.b, c.column), c.result) << c.a << " " << c.b;
}

TEST(LoadingWizardRules, PatientFilterText) {
  EXPECT_EQ(PatientFilter(" Sm ", "12 ", 'F'), "Sm;12;;F");
  // A zero character gives an empty last field, and the three semicolons stay even when nothing is
  // filtered.
  EXPECT_EQ(PatientFilter("", "", 0), ";;;");
}

TEST(LoadingWizardRules, SelectionChecks) {
  struct Case {
    std::vector<std::pair<int, std::string>> selected;
    std::string warning;
  };
  // Types compare without regard to case, so "dti" and "DTI" count as two. "Other" and "UNKNOWN"
  // pass in any case here as long as one Structural is present.
  const Case cases[] = {
      {{}, "You have to select at least one series before you can proceed."},
      {{{0, "DTI"}, {1, "BOLD"}}, "You need to select a Structural dataset."},
      {{{0, "Structural"}, {1, "STRUCTURAL"}}, "Only 1 Structural dataset can be selected!"},
      {{{0, "dti"}, {1, "DTI"}, {2, "Structural"}}, "Only 1 DTI series can be selected!"},
      {{{0, "Other"}, {1, "UNKNOWN"}, {2, "Structural"}}, ""},
  };
  for (const auto &c : cases) {
    // A new Selection per case keeps positions from an earlier case out of the next.
    Selection s;
    EXPECT_EQ(CheckSelection(c.selected, s), c.warning);
  }
  Selection s;
  ASSERT_EQ(CheckSelection({{0, "Other"}, {1, "Structural"}}, s), "");
  EXPECT_EQ(s.other, std::vector<int>{0});
  const auto plan = LoadPlan(s);
  ASSERT_EQ(plan.size(), 1u); // "Other" is not loaded
  // The position refers to the series list, not to the plan: the structural series is entry 0 here
  // but stands at 1 in the list.
  EXPECT_EQ(plan[0].position, 1);
}

TEST(LoadingWizardRules, LoadingLabelsNumberThroughAllTypes) {
  Selection s;
  ASSERT_EQ(CheckSelection({{0, "BOLD"}, {1, "Structural"}, {2, "BOLD"}, {3, "DTI"}, {4, "BOLD"}}, s), "");
  const auto plan = LoadPlan(s);
  std::vector<std::string> labels;
  for (const auto &p : plan)
    labels.push_back(p.label);
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "Loading BOLD data... (Series 1 of 5)", "Loading BOLD data... (Series 2 of 5)",
                        "Loading BOLD data... (Series 3 of 5)", "Loading DTI data... (Series 4 of 5)",
                        "Loading structural data... (Series 5 of 5)"}));
  // The plan takes list positions 0, 2, 4 (BOLD), 3 (DTI) and 1 (structural).
  EXPECT_EQ(plan[1].position, 2);
  EXPECT_EQ(plan[4].position, 1);
}

TEST(LoadingWizardRules, LabelsAndThumbnailGrey) {
  EXPECT_EQ(DirectionsLabel(30, 4), "30  (5 rep.)");
  EXPECT_EQ(DirectionsLabel(30, 0), "30");
  // Equal limits leave no range to scale by, and the answer is the middle grey. Below, -5 is held
  // at the lower end and 20 at the top, which is 254.
  EXPECT_EQ(ThumbnailGrey(100, 50, 50), 127);
  EXPECT_EQ(ThumbnailGrey(-5, 0, 10), 0);
  EXPECT_EQ(ThumbnailGrey(20, 0, 10), 254);
}

TEST(LoadingWizardRules, SeriesOfAPatientAndTheirVolumeType) {
  const std::string path = studybase_test::FreshDatabase();
  // db is a reference obtained from the lease, so the lease has to live until the last query.
  auto lease = studydb::DicomDatabase::Acquire(path);
  auto &db = lease->Database();
  {
    plat::TIBTransaction tr(db);
    tr.StartTransaction();
    // Series 10 goes in before series 2, so neither insertion order nor text order would give the
    // expected result.
    for (const char *sql :
         {"INSERT INTO \"PatientLevel\" (\"PatNam\", \"PatID\", \"NumPatRelSer\") VALUES ('DOE^J', 'P1', 2)",
          "INSERT INTO \"PatientLevel\" (\"PatNam\", \"PatID\", \"NumPatRelSer\") VALUES ('ROE^R', 'P2', 1)",
          "INSERT INTO \"StudyLevel\" (\"StuInsUID\", \"PatParentID\", \"PatParentName\") VALUES ('1.1', "
          "'P1', "
          "'DOE^J')",
          "INSERT INTO \"StudyLevel\" (\"StuInsUID\", \"PatParentID\", \"PatParentName\") VALUES ('1.2', "
          "'P2', "
          "'ROE^R')",
          "INSERT INTO \"SeriesLevel\" (\"SerInsUID\", \"SerNum\", \"StuParent\", \"Modality\") VALUES "
          "('1.1.10', "
          "10, '1.1', 'MR')",
          "INSERT INTO \"SeriesLevel\" (\"SerInsUID\", \"SerNum\", \"StuParent\", \"Modality\") VALUES "
          "('1.1.2', 2, "
          "'1.1', 'MR')",
          "INSERT INTO \"SeriesLevel\" (\"SerInsUID\", \"SerNum\", \"StuParent\") VALUES ('1.2.1', 1, "
          "'1.2')"}) {
      plat::TIBQuery q(db, tr);
      q.SetSQL(sql);
      q.ExecSQL();
    }
    tr.Commit();
  }
  auto patients = PatientRows(db);
  // Field 5 holds the series count: ROE^R with 1 comes before DOE^J with 2, although the names
  // sort the other way.
  std::sort(patients.begin(), patients.end(),
            [](const std::string &a, const std::string &b) { return CompareRows(a, b, 5) < 0; });
  ASSERT_EQ(patients.size(), 2u);
  EXPECT_EQ(Part(patients[0], 0), "ROE^R");
  auto series = SeriesRows(db, "P1", "DOE^J");
  ASSERT_EQ(series.size(), 2u);
  // No volume type was inserted, which reads as UNKNOWN. Number 2 comes before 10.
  EXPECT_EQ(series[0], "2;UNKNOWN;MR;;;0;1.1.2");
  SetVolumeType(db, "1.1.2", "Structural");
  series = SeriesRows(db, "P1", "DOE^J");
  EXPECT_EQ(Part(series[0], 1), "Structural");
  // Reads the column itself, so the type is shown to be stored and not just present in the row
  // text.
  EXPECT_EQ(
      studybase_test::Value(path, "SELECT \"VolumeType\" FROM \"SeriesLevel\" WHERE \"SerInsUID\" = '1.1.2'"),
      "Structural");
}
