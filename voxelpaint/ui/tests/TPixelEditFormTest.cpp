/*
 * Drives the form through one session of painting, erasing, seed growing and statistics, and
 * checks the mask that results. Each step builds on the mask and settings left by the one before,
 * so their order matters.
 */
#include "voxelpaint/ui/TPixelEditForm.h"
#include "voxelpaint/tests/VoxelpaintTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

TEST(TPixelEditForm, ControlsSteerTheEdits) {
  MaskDomain domain(32, 32, 1);
  // Equal to the image width, so mouse points and image pixels match one to one.
  domain.displayed = 32;
  TPixelEditForm form(nullptr, &domain);
  EXPECT_EQ(form.windowTitle(), "Image segmentation and masking");
  EXPECT_TRUE(form.StatsPanel->isHidden());
  // Called directly because the dialog is never shown and gets no show event.
  form.FormShow();
  form.BrushSizeSpinEdit->setValue(5);
  form.UseRoundCursCheckBox->setChecked(true);
  form.updatePixels(10, 10, false, false);
  form.UpdateAfterDraw();
  // A round brush of size 5 covers rows of 1, 3, 5, 3 and 1 pixels.
  EXPECT_EQ(domain.MaskCount(0), 13);

  form.EraseRadioButton->click();
  EXPECT_EQ(form.BrushLabel->text(), "Eraser size:");
  form.UpdateActionUpdate();
  EXPECT_FALSE(form.CopyUndlRadioButton->isEnabled());
  form.updatePixels(10, 10, false, false);
  // The same brush at the same point removes exactly what was painted.
  EXPECT_EQ(domain.MaskCount(0), 0);

  form.SeedGrowingRadioButton->click();
  EXPECT_EQ(form.BrushLabel->text(), "Seed size:");
  EXPECT_FALSE(form.SeedGrowOptionsPanel->isHidden());
  form.updatePixels(16, 16, false, false);
  EXPECT_GT(domain.MaskCount(0), 1);

  form.ShowStatsBitBtn->click();
  EXPECT_FALSE(form.StatsPanel->isHidden());
  EXPECT_EQ(form.ShowStatsBitBtn->text(), "Hide stats");
  form.UpdateStatsBitBtn->click();
  EXPECT_EQ(form.VoxelsLabel->text().toInt(), domain.MaskCount(0));
}
