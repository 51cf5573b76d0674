// The arithmetic settings dialog's widgets follow its rules.

#include "mapcalc/ui/TArithmSettingsForm.h"

#include "ArithmDialogTestSupport.h"
#include "mapcalc/ArithmAttrib.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Follows one dialog from opening through closing to its own deletion.
TEST(ArithmSettingsFormTest, SingleImageWindowOpensOnDragAndDrop) {
  *ArithmAttrib::GetInstance() = ArithmAttrib();
  DialogDomain one(1);
  // Created with new because the dialog deletes itself after closing; a local object would be
  // destroyed a second time at the end of the test.
  auto *form = new TArithmSettingsForm(nullptr, &one);
  EXPECT_EQ(form->windowTitle(), "Arithmetic Analysis Settings");
  EXPECT_EQ(form->PageControl->currentIndex(), TArithmSettingsRules::DragDropPage);
  EXPECT_FALSE(form->ProcessBitBtn->isEnabled());
  EXPECT_EQ(form->pos(), QPoint(0, 0));
  form->show();
  form->ddArithmOpCombo->setCurrentIndex(6);
  EXPECT_FALSE(form->Panel2->isHidden());
  EXPECT_TRUE(form->Panel1->isHidden());
  QSignalSpy closed(form, &TArithmSettingsForm::arithmSettingsClosed);
  // Moved before closing, so that a position other than the initial one has to be stored.
  form->move(40, 60);
  form->CloseBitBtn->click();
  ASSERT_EQ(closed.count(), 1);
  EXPECT_EQ(closed.at(0).at(0).toUInt(), 34468u);
  EXPECT_EQ(ArithmAttrib::GetInstance()->dd_imArithmType, 6);
  // Compared with the form's actual position, since the window system may not honour the requested
  // 40 exactly.
  EXPECT_EQ(ArithmAttrib::GetInstance()->DialogPosition[0], form->x());
  // The dialog frees itself once closed.
  QPointer<TArithmSettingsForm> alive(form);
  // No event loop runs here, so the pending deletion has to be delivered by hand before the
  // pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

TEST(ArithmSettingsFormTest, OperationListShowsItsPanels) {
  *ArithmAttrib::GetInstance() = ArithmAttrib();
  DialogDomain d(4);
  TArithmSettingsForm form(nullptr, &d);
  form.show();
  // Code 10 needs only the linear panel, while code 7 needs the conversion panel without its
  // second edit.
  form.SiConvComboBox->setCurrentIndex(10);
  EXPECT_FALSE(form.LinTransfPanel->isHidden());
  EXPECT_TRUE(form.SIConvPanel->isHidden());
  form.SiConvComboBox->setCurrentIndex(7);
  EXPECT_FALSE(form.SIConvPanel->isHidden());
  EXPECT_FALSE(form.SeqPar2SpinEdit->isEnabled());
  EXPECT_TRUE(form.SeqPar3SpinEdit->isEnabled());
  EXPECT_EQ(form.ProcessBitBtn->text(), "Process");
}

} // namespace
