/*
 * Checks the rules behind the diffusion settings and the gradient table editor without opening a
 * dialog. A GradConfigList takes text lines through Read, is changed by its list commands, and
 * leaves as file lines through RememberLines or ExportLines, or as table entries through Rebuild.
 * Files go to the configuration folders named by DTIAttrib, where DTIGradientsHandler can pick
 * them up on Init. That handler is a shared singleton, so the export tests also check that its own
 * settings are left as they were.
 */
#include "plugins/anisoplug/DiffusionSettingsRules.h"
#include "plugins/anisoplug/GradConfigRules.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/tests/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Rules = DiffusionSettingsRules;

// A usable list comes back with b=0 in front, wherever the series had it. With uneven steps the
// increment is the first one: {0, 100, 500, 1000} gives 100 and sets variable.
TEST(DiffusionSettingsRulesTest, BValuesFromTheSeries) {
  using V = std::vector<float>;
  struct Case {
    std::vector<int> b;
    bool valid, last, variable;
    float low, increment;
    V values;
  } cases[] = {
      {{0, 500, 1000, 1500, 2000, 2500, 3000},
       true,
       false,
       false,
       0,
       500,
       {0, 500, 1000, 1500, 2000, 2500, 3000}},
      {{500, 1000, 1500, 2000, 2500, 3000, 0},
       true,
       true,
       false,
       0,
       500,
       {0, 500, 1000, 1500, 2000, 2500, 3000}},
      {{0, 100, 500, 1000}, true, false, true, 0, 100, {0, 100, 500, 1000}},
      // Repeated or non-positive values: the stored low value 50 and increment 200.
      {{0, 500, 500, 1000}, false, false, false, 50, 200, {50, 250, 450, 650}},
      {{0, -5, 500, 1000}, false, false, false, 50, 200, {50, 250, 450, 650}},
      {{0, 500}, false, false, false, 50, 200, {50, 250, 450, 650}}, // fewer images than the set
  };
  for (const Case &c : cases) {
    // The set size is 7 for the seven-image lists and 4 otherwise, which makes {0, 500} too short.
    // 50 and 200 are the fallback, giving 50, 250, 450, 650.
    const Rules::BValues r = Rules::Extract(c.b, 4 + (c.b.size() == 7 ? 3 : 0), 50, 200);
    EXPECT_EQ(r.valid, c.valid) << c.b[1];
    EXPECT_EQ(r.boIsLast, c.last) << c.b[1];
    EXPECT_EQ(r.variable, c.variable) << c.b[1];
    EXPECT_EQ(r.low, c.low) << c.b[1];
    EXPECT_EQ(r.increment, c.increment) << c.b[1];
    EXPECT_EQ(r.values, c.values) << c.b[1];
  }
}

TEST(DiffusionSettingsRulesTest, ImageCountAndNumbers) {
  // These cases fit first argument times (second - 1) plus one shared image: 3 * 2 + 1 = 7 and 1 *
  // 3 + 1 = 4.
  EXPECT_TRUE(Rules::ImagesMatch(3, 3, 7));
  EXPECT_FALSE(Rules::ImagesMatch(3, 3, 6));
  EXPECT_TRUE(Rules::ImagesMatch(1, 4, 4));
  float v = -1;
  EXPECT_EQ(Rules::CheckFAScale("1.5", v), "FA scaling value must be between 0 and 1!");
  // The range is open at 0 and closed at 1: "0" is refused while "1" passes below.
  EXPECT_EQ(Rules::CheckFAScale("0", v), "FA scaling value must be between 0 and 1!");
  EXPECT_EQ(Rules::CheckFAScale("abc", v), "Wrong value format of FA scale!");
  // A refused text leaves the output value untouched.
  EXPECT_EQ(v, -1);
  EXPECT_EQ(Rules::CheckFAScale("1", v), "");
  EXPECT_EQ(v, 1);
  // Compared with a tolerance, as the conversion through radians need not hit 0.5 exactly.
  EXPECT_NEAR(Rules::AngleToCosine(60), 0.5f, 1e-6);
  EXPECT_EQ(Rules::Fixed(Rules::CosineToAngle(0.5f), 1), "60.0");
}

// In these rows chi2, biExp, logLin and weight come on at three b-values, and mixed at four. temp
// and lowPass are off at four and on at six. The mono flag swaps adc and t2 against biMaps, and
// pValue is on just where the mixed argument is set.
TEST(DiffusionSettingsRulesTest, IdleEnablingByBValueCountAndModel) {
  using E = Rules::Enabling;
  // adc t2 bMax aniso biMaps baseline temp lowPass chi2 biExp mixed logLin weight cutoff pValue
  struct Case {
    int nB;
    bool mono, three, logLin, mixed;
    E e;
  } cases[] = {
      {2, true, false, false, false, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {3, true, true, false, false, {1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0}},
      {3, true, false, true, false, {1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0}},
      {4, false, false, false, false, {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0}},
      {6, false, false, false, true, {0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {7, true, false, false, false, {1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(Rules::Enable(c.nB, c.mono, c.three, c.logLin, c.mixed) == c.e) << c.nB << c.mono;
}

// ---- Gradient table editor

class GradConfigTest : public DiffusionTest {
protected:
  // Passing true selects the user's folder and false the one with the shipped tables. The path
  // ends in a separator, so file names are appended directly.
  std::string User() { return DTIAttrib::GetInstance()->GetConfigurationPath(true); }
  void Write(const std::string &path, const std::vector<std::string> &lines) {
    GradConfigFiles::WriteLines(path, lines);
  }
  // One zero row and six directions. Each direction has length root 2, so Read changes the text of
  // those rows to unit vectors.
  static std::vector<std::string> Seven() {
    return {"0, 0, 0", "1, 0, 1", "-1, 0, 1", "0, 1, 1", "0, 1, -1", "1, 1, 0", "-1, 1, 0"};
  }
};

TEST_F(GradConfigTest, ReaderKeysNormalisesAndDropsSpecialRows) {
  GradConfigList list;
  // Lines without a key are numbered by position. 0, 3, 4 has length 5 and becomes 0, 0.6, 0.8;
  // the triple of 100s is read as an excluded row.
  list.Read({"0, 0, 0", "2, 0, 0", "100, 100, 100", "EXCLUDED", "0, 3, 4"});
  ASSERT_EQ(list.rows.size(), 5u);
  const std::vector<GradRow> expected = {{"0", "0, 0, 0"},
                                         {"1", "1.0000, 0.0000, 0.0000"},
                                         {"2", "EXCLUDED"},
                                         {"3", "EXCLUDED"},
                                         {"4", "0.0000, 0.6000, 0.8000"}};
  EXPECT_EQ(list.rows, expected);
  // Neither the zero row nor excluded rows count as directions, which leaves rows 1 and 4.
  EXPECT_EQ(list.directionCount, 2);

  // Special lines at the end go; in the middle they cost the last rows.
  GradConfigList tail;
  tail.Read({"0=1, 0, 0", "1=0, 1, 0", "bvalue=800", "TransfMatrix1[1][2]=0.5", "rotate=1"});
  EXPECT_EQ(tail.rows.size(), 2u);
  EXPECT_EQ(tail.bValueText, "800");
  // Matrix indices count from 1 in the file and from 0 in memory, so [1][2] lands in [0][1].
  EXPECT_EQ(tail.transformation[0][1], 0.5f);
  EXPECT_TRUE(tail.rotateToSlice);
  GradConfigList middle;
  middle.Read({"0=1, 0, 0", "bvalue=800", "1=0, 1, 0", "2=0, 0, 1"});
  ASSERT_EQ(middle.rows.size(), 3u);
  EXPECT_EQ(middle.rows[1].key, "bvalue");
  EXPECT_EQ(middle.rows[2].key, "1");

  // A matrix index outside 1-3 is the conversion error.
  GradConfigList bad;
  EXPECT_THROW(bad.Read({"0=1, 0, 0", "TransfMatrix1[4][1]=1"}), plat::EConvertError);
  // A component that is no number raises the same error as a bad matrix index.
  EXPECT_THROW(bad.Read({"0=1, zero, 0"}), plat::EConvertError);
}

TEST_F(GradConfigTest, ListCommands) {
  GradConfigList list;
  list.Read(Seven());
  // The argument is the total number of copies, not the number added: 7 rows become 21, renumbered
  // from 0 to 20.
  list.Duplicate(3);
  ASSERT_EQ(list.rows.size(), 21u);
  for (size_t r = 0; r < 21; ++r)
    EXPECT_EQ(list.rows[r].key, std::to_string(r));
  // Row 14 = 2 * 7 starts the third copy.
  EXPECT_EQ(list.rows[14].value, list.rows[0].value);
  // Copies do not add directions, so the count stays at the original six.
  EXPECT_EQ(list.directionCount, 6);
  list.InsertRow(1, "EXCLUDED");
  list.DeleteRow(0);
  // The row inserted at 1 moves up when row 0 is deleted, and its key follows its position. One in
  // and one out keeps the 21 rows.
  EXPECT_EQ(list.rows[0], (GradRow{"0", "EXCLUDED"}));
  EXPECT_EQ(list.rows.size(), 21u);
  list.AppendRow("0, 0, 0");
  EXPECT_EQ(list.rows.back(), (GradRow{"21", "0, 0, 0"}));

  int b = 0;
  const std::pair<const char *, GradConfigList::BCheck> checks[] = {
      {"", GradConfigList::BCheck::Empty},
      {"12a", GradConfigList::BCheck::NotInteger},
      {"0", GradConfigList::BCheck::NotPositive},
      {"700", GradConfigList::BCheck::Ok}};
  for (auto [text, check] : checks) {
    list.bValueText = text;
    EXPECT_EQ(list.BValue(b), check) << text;
  }
  // The valid text comes last in the list, so b holds its value here.
  EXPECT_EQ(b, 700);
}

// Round trip: list to file, file to table on Init, table back to a second list. Rows, matrix and
// b-value must survive it.
TEST_F(GradConfigTest, RememberedFileIsReadBackByTheTable) {
  GradConfigList list;
  list.Read(Seven());
  list.bValueText = "1200";
  list.transformation[0][0] = -1;
  list.transformation[2][1] = 0.25f;
  list.rotateToSlice = true;
  // The 7 goes into the file name and has to equal the number of images in the series for the
  // table to choose this file.
  Write(GradConfigFiles::UserFileName(User(), 7, "mine"), list.RememberLines());

  // No b-values and no directions in the header, so a valid configuration can come from the file
  // alone.
  SeriesDomain series(1, {0, 0, 0, 0, 0, 0, 0});
  DTIAttrib::GetInstance()->DTIConfigOverrideHeader = true;
  DTIGradientsHandler &t = *DTIGradientsHandler::GetInstance();
  t.Init(&series);
  ASSERT_TRUE(t.HasValidConfig(&series));
  // The description part of the file name becomes the name of the configuration.
  EXPECT_EQ(t.GetCurrentConfiguration(), "mine");
  EXPECT_EQ(t.GetBvalue(), 1200);
  EXPECT_TRUE(t.GetRotateToSlice());
  GradConfigList back;
  back.FillFromTable(t);
  // Equal as text, because Read has already scaled the rows to unit length with four decimals.
  EXPECT_EQ(back.rows, list.rows);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(back.transformation[i][j], list.transformation[i][j]) << i << j;
  EXPECT_EQ(back.bValueText, "1200");
}

TEST_F(GradConfigTest, UserConfigurationNames) {
  Write(User() + "7_fast.txt", {"0, 0, 0"});
  Write(User() + "7_breakfast.txt", {"1, 0, 0"});
  // A description ends at its first dot, so this file is shown as "a".
  Write(User() + "7_a.b.txt", {"0, 1, 0"});
  Write(User() + "notes.dat", {"x"});
  std::vector<std::string> shown;
  for (const std::string &f : GradConfigFiles::UserFiles(User()))
    shown.push_back(GradConfigFiles::DescriptionOf(f));
  // The names come back sorted, and notes.dat is left out.
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "breakfast", "fast"}));
  // The whole description must match: "fast" is also the end of "breakfast", which must not be
  // taken for it.
  EXPECT_EQ(GradConfigFiles::FindUserFile(User(), "fast"), User() + "7_fast.txt");
  EXPECT_EQ(GradConfigFiles::FindUserFile(User(), "breakfast"), User() + "7_breakfast.txt");
  EXPECT_EQ(GradConfigFiles::FindUserFile(User(), "none"), "");
}

// The export uses the table to transform the rows, so the table's own matrix has to be back in
// place afterwards.
TEST_F(GradConfigTest, ExportTransformsAndRestoresTheTable) {
  SeriesDomain series(1, {0, 1000, 1000, 1000, 1000, 1000, 1000}, SixDirections());
  DTIGradientsHandler &t = *DTIGradientsHandler::GetInstance();
  t.Init(&series);
  t.InitRotationMatrix();
  float **own = t.GetTransformationMatrix();
  // The value 2 is found nowhere in the list's matrix, so seeing it after the export proves the
  // restoring.
  own[1][1] = 2; // the table's own transformation, kept
  GradConfigList list;
  list.Read({"0,0,0", "1, 0, 0", "EXCLUDED", "0, 1, 0"});
  // This matrix swaps x and y, turning 1, 0, 0 into 0, 1, 0.
  list.transformation[0][0] = 0;
  list.transformation[0][1] = 1;
  list.transformation[1][0] = 1;
  list.transformation[1][1] = 0;
  // With false the matrix is left out and the rows are just written in the common format; excluded
  // rows stay as text either way.
  EXPECT_EQ(list.ExportLines(t, false), (std::vector<std::string>{"0, 0, 0", "1.0000, 0.0000, 0.0000",
                                                                  "EXCLUDED", "0.0000, 1.0000, 0.0000"}));
  EXPECT_EQ(list.ExportLines(t, true), (std::vector<std::string>{"0, 0, 0", "0.0000, 1.0000, 0.0000",
                                                                 "EXCLUDED", "1.0000, 0.0000, 0.0000"}));
  EXPECT_EQ(t.GetTransformationMatrix()[1][1], 2);
  EXPECT_FALSE(t.GetRotateToSlice());
}

TEST_F(GradConfigTest, ExportRotatesIntoTheSliceFrameFirst) {
  // Slices turned by 90 degrees about z; the working transformation swaps x and y.
  FakeSlice slice(3, 4, 4);
  // The last column is the position of the slice. A direction has no position, so 5, 6 and 7 must
  // not show up in the result.
  const float turned[4][4] = {{0, -1, 0, 5}, {1, 0, 0, 6}, {0, 0, 1, 7}, {0, 0, 0, 1}};
  std::copy(&turned[0][0], &turned[0][0] + 16, &slice.geometry[0][0]);
  DTIGradientsHandler &t = *DTIGradientsHandler::GetInstance();
  t.Init(&slice);
  t.InitRotationMatrix();
  GradConfigList list;
  list.Read({"0, 0, 0", "1, 0, 0", "0, 0, 1"});
  list.transformation[0][0] = list.transformation[1][1] = 0;
  list.transformation[0][1] = list.transformation[1][0] = 1;
  list.rotateToSlice = true;
  // In the slice frame 1, 0, 0 becomes 0, -1, 0, and the swap then gives -1, 0, 0. Swapping first
  // would give plus 1, so the sign proves the order.
  EXPECT_EQ(list.ExportLines(t, true),
            (std::vector<std::string>{"0, 0, 0", "-1.0000, 0.0000, 0.0000", "0.0000, 0.0000, 1.0000"}));
  // The list asked for rotation, but the table's own flag is not left switched on.
  EXPECT_FALSE(t.GetRotateToSlice());
  EXPECT_EQ(t.GetRotationMatrix()[2][1], 0.0f);
}

TEST_F(GradConfigTest, VendorTablesAndFoldOver) {
  EXPECT_EQ(GradConfigFiles::VendorTable(0, 1), "dti_ge25.txt");
  EXPECT_EQ(GradConfigFiles::VendorTable(1, 0), "dti_standard6.txt");
  // The last argument shows in the name only together with the overplus flag; here it is 1 without
  // adding a suffix.
  EXPECT_EQ(GradConfigFiles::VendorTable(2, 2, false, 1), "dti_philips_high.txt");
  EXPECT_EQ(GradConfigFiles::VendorTable(2, 0, true, 1), "dti_philips_low_overplus_new.txt");
  EXPECT_EQ(GradConfigFiles::VendorTable(2, 1, true, 0), "dti_philips_medium_overplus_old.txt");
  EXPECT_EQ(GradConfigFiles::VendorTable(3, 0), "");
  // The shipped tables reach the configuration folder, one b=0 row first.
  GradConfigFiles::InstallVendorTables();
  const std::pair<const char *, int> counts[] = {{"dti_standard6.txt", 6},
                                                 {"dti_ge25.txt", 25},
                                                 {"dti_ge55.txt", 55},
                                                 {"dti_siemens12.txt", 12},
                                                 {"dti_philips_low.txt", 6},
                                                 {"dti_philips_medium_overplus_new.txt", 15},
                                                 {"dti_philips_high_overplus_old.txt", 32}};
  for (auto [name, n] : counts) {
    GradConfigList list;
    list.ReadFile(DTIAttrib::GetInstance()->GetConfigurationPath(false) + name);
    EXPECT_EQ(list.directionCount, n) << name;
    // The count covers directions alone, so the b=0 row in front makes it n + 1 rows.
    ASSERT_EQ(list.rows.size(), static_cast<size_t>(n + 1)) << name;
    EXPECT_EQ(list.rows[0].value, "0, 0, 0") << name;
  }
  GradConfigList six;
  six.ReadFile(DTIAttrib::GetInstance()->GetConfigurationPath(false) + "dti_standard6.txt");
  // 0.7071 is 1 divided by root 2, a direction halfway between two axes.
  EXPECT_EQ(six.rows[1].value, "0.7071, 0.0000, 0.7071");
  EXPECT_EQ(six.rows[6].value, "-0.7071, 0.7071, 0.0000");

  // The refused pairs show the numbering: axial (1) refuses 0, which is FH, coronal (2) refuses 1,
  // AP, and sagittal (0) refuses 2, LR. The replacement is an allowed direction, and an accepted
  // choice comes back unchanged.
  struct Case {
    int orientation, foldOver, replacement;
    std::string message;
  } cases[] = {
      {1, 0, 1, "Invalid setting: For AXIAL slice orientation foldover direction may be AP or LR."},
      {2, 1, 0, "Invalid setting: For CORONAL slice orientation foldover direction may be FH or LR."},
      {0, 2, 0, "Invalid setting: For SAGITTAL slice orientation foldover direction may be FH or AP."},
      {1, 2, 2, ""},
      {0, 0, 0, ""},
  };
  for (const Case &c : cases) {
    // Starts at a value that is no direction, which shows that the replacement is written on
    // acceptance as well.
    int r = -1;
    EXPECT_EQ(GradConfigFiles::CheckFoldOver(c.orientation, c.foldOver, r), c.message);
    EXPECT_EQ(r, c.replacement);
  }
}

// The seven rows and the excluded one match the eight images of the series, as the configuration
// becomes valid for it.
TEST_F(GradConfigTest, RebuildsTheTable) {
  SeriesDomain series(1, {0, 0, 0, 0, 0, 0, 0, 0});
  DTIGradientsHandler &t = *DTIGradientsHandler::GetInstance();
  t.Init(&series);
  GradConfigList list;
  list.Read(Seven());
  list.AppendRow("EXCLUDED");
  list.Rebuild(t, 900, "Manually defined");
  EXPECT_TRUE(t.HasValidConfig(&series));
  EXPECT_EQ(t.GetNumberOfEntries(), 8);
  // The excluded row is an entry but neither a direction nor a b=0 image: 6 + 1 + 1 = 8.
  EXPECT_EQ(t.GetNumberOfDirections(), 6);
  EXPECT_EQ(t.GetNumberOfbZeroImages(), 1);
  float v[3];
  // The return value tells the kind of entry, and 2 is the answer for the excluded row.
  EXPECT_EQ(t.GetDirection(7, v), 2);
  EXPECT_EQ(t.GetCurrentConfiguration(), "Manually defined");
  EXPECT_EQ(t.GetBvalue(), 900);
  // A row that is no vector stops the rebuilding at the conversion error.
  list.rows.push_back({"bvalue", "900"});
  EXPECT_THROW(list.Rebuild(t, 900, "x"), plat::EConvertError);
}

TEST_F(GradConfigTest, UnwritableFileIsAnError) {
  // WriteLines does not create missing folders; it throws, so the caller learns that nothing was
  // saved.
  EXPECT_THROW(GradConfigFiles::WriteLines(User() + "missing/dir/x.txt", {"a"}), plat::Exception);
}

} // namespace
