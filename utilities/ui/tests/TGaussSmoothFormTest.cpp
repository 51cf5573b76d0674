/*
 * Checks the Gaussian smoothing widths at two levels: the validation rule alone, on texts, and the
 * dialog that reads its edits, applies the rule and fills the caller's GaussSmoothStruct. The
 * widths are written only when all three pass, while the 2D/3D choice goes to the caller's flag as
 * soon as a button is clicked.
 */
#include "utilities/ui/TGaussSmoothForm.h"

#include "utilities/ui/tests/UiTestEnv.h"
#include "utilities/ui/tests/UiTestMessages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Axes are checked in order and the first failure is reported: in the last case x is unreadable,
// so the zeros in y and z are never mentioned. With a 0.9 voxel 90 passes and 90.1 does not.
TEST(GaussSmoothRulesTest, ValidatesEachAxisInTurn) {
  const float voxel[3] = {0.9f, 0.9f, 5.0f};
  float out[3] = {-1, -1, -1};
  struct Case {
    std::string x, y, z, message;
  } cases[] = {
      {"90", "3", "10", ""},
      {"0", "3", "10", "Invalid FWHH in x-direction"},
      {"90.1", "3", "10", "Invalid FWHH in x-direction"},
      {"3", "-1", "10", "Invalid FWHH in y-direction"},
      {"3", "3", "500.5", "Invalid FWHH in z-direction"},
      {"abc", "0", "0", "'abc' is not a valid floating point value"},
  };
  for (const Case &c : cases) {
    const std::string texts[3] = {c.x, c.y, c.z};
    EXPECT_EQ(TGaussSmoothRules::Validate(texts, voxel, out), c.message) << c.x << " " << c.y << " " << c.z;
  }
}

TEST(GaussSmoothFormTest, OpensWithRoundedWidthsAndWritesThemOnOK) {
  GaussSmoothStruct s;
  s.voxelX = 0.9f;
  s.voxelY = 0.9f;
  s.voxelZ = 5.0f;
  bool is3D = false;
  TGaussSmoothForm d(nullptr, &s, &is3D);
  EXPECT_EQ(d.windowTitle(), "Gaussian Smoothing");
  // Numbers are padded to four characters, hence the leading space in " 3.0" but not in "10.0".
  EXPECT_EQ(d.FWHH_X->text(), " 3.0");
  EXPECT_EQ(d.FWHH_Y->text(), " 3.0");
  EXPECT_EQ(d.FWHH_Z->text(), "10.0");
  EXPECT_EQ(d.X_res->text(), " 0.9");
  EXPECT_EQ(d.Z_res->text(), " 5.0");
  EXPECT_FALSE(d.FWHH_Z->isEnabled());
  EXPECT_TRUE(d.Button2D->isChecked());

  d.show();
  d.Button3D->click();
  EXPECT_TRUE(is3D);
  EXPECT_TRUE(d.FWHH_Z->isEnabled());
  d.FWHH_X->setText("4.5");
  QTest::mouseClick(d.GoButton, Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FLOAT_EQ(s.fwhhX, 4.5f);
  EXPECT_FLOAT_EQ(s.fwhhY, 3.0f);
  EXPECT_FLOAT_EQ(s.fwhhZ, 10.0f);
  EXPECT_TRUE(is3D);
}

TEST(GaussSmoothFormTest, RefusedWidthWritesNothingAndStaysOpen) {
  uitest::MessageRecorder messages;
  GaussSmoothStruct s;
  s.voxelX = s.voxelY = 1;
  s.voxelZ = 3;
  // A marker value: x and y pass before z fails, yet 77 must survive.
  s.fwhhX = 77;
  bool is3D = true;
  TGaussSmoothForm d(nullptr, &s, &is3D);
  EXPECT_TRUE(d.FWHH_Z->isEnabled());
  EXPECT_TRUE(d.Button2D->isChecked()); // the buttons keep their initial state
  d.show();
  d.FWHH_Z->setText("0");
  d.GoButtonClick();
  EXPECT_EQ(messages.texts, QStringList{"Invalid FWHH in z-direction"});
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(s.fwhhX, 77);
  EXPECT_TRUE(is3D);
  // Button2D is already checked, so this click changes no check state; the form has to react to
  // the click itself, not to a toggle.
  d.Button2D->click();
  EXPECT_FALSE(is3D);
  EXPECT_FALSE(d.FWHH_Z->isEnabled());
}

} // namespace
