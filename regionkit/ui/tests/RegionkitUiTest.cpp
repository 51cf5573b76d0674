/*
 * Tests the mask dialog, the region display form and the polygon region control against fakes that
 * record calls and messages. The forms run without an event loop, so the tests call handlers
 * directly and deliver deferred deletions themselves. The control tests connect the real editor,
 * its shape widget and its display form, and follow a change made in one of them to the others and
 * to the image's region record.
 */
#include "regionkit/tests/RegionkitTestSupport.h"
#include "regionkit/ui/TPolyRoiControl.h"
#include "regionkit/ui/TRoiDisplayForm.h"
#include "regionkit/ui/TRoiMaskForm.h"
#include "regionkit/ui/TRoiShapeWidget.h"
#include "utilities/Clipboard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Answers with fixed choices and records what the dialog hands back. The value -7 is unlikely to
// be a control's own default, so seeing it in the dialog shows that the domain was asked.
class MaskDomain : public FakeRoiDomain {
public:
  struct Call {
    bool inside, all, binary;
    int value;
  };
  std::vector<Call> calls;
  int cancels = 0;
  bool getRoiMaskInside() override { return true; }
  bool getRoiMaskAll() override { return false; }
  bool getCreateBinaryRoiMask() override { return true; }
  int getRoiMaskValue() override { return -7; }
  void doRoiMask(bool inside, bool all, bool binary, int value) override {
    calls.push_back({inside, all, binary, value});
  }
  void cancelRoiMask() override { ++cancels; }
  void setShowOverlayRoiData(bool on) override { overlayData = on; }
};

} // namespace

TEST(TRoiMaskForm, StartsFromTheDomainsChoicesAndHandsThemBack) {
  MaskDomain domain;
  // The QPointer turns null when the dialog is destroyed, which the last check relies on.
  QPointer<TRoiMaskForm> form = new TRoiMaskForm(nullptr, &domain);
  EXPECT_EQ(form->windowTitle(), "ROI mask");
  EXPECT_TRUE(form->MaskInsideButton->isChecked());
  EXPECT_TRUE(form->CurrentImageScopeButton->isChecked());
  EXPECT_TRUE(form->MaskCheckBox->isChecked());
  EXPECT_EQ(form->MaskValueSpinEdit->value(), -7);
  // One choice is changed before OK, so the recorded call has to combine the new scope with the
  // three values left as they came.
  form->AllImageScopeButton->setChecked(true);
  form->BitBtn2->click();
  ASSERT_EQ(domain.calls.size(), 1u);
  EXPECT_TRUE(domain.calls[0].inside);
  EXPECT_TRUE(domain.calls[0].all);
  EXPECT_TRUE(domain.calls[0].binary);
  EXPECT_EQ(domain.calls[0].value, -7);
  EXPECT_TRUE(form); // OK leaves the dialog open
  form->BitBtn1->click();
  EXPECT_EQ(domain.cancels, 1);
  // The dialog is freed by a deferred delete. No event loop runs here, so that event has to be
  // delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form);
}

TEST(TRoiMaskForm, RoundsHalvesUp) {
  EXPECT_EQ(TRoiMaskForm::round(2.5f), 3);
  // Halves go up and not away from zero: 2.5 gives 3, but -2.5 gives -2 and not -3.
  EXPECT_EQ(TRoiMaskForm::round(-2.5f), -2);
  EXPECT_EQ(TRoiMaskForm::round(2.4f), 2);
}

TEST(TRoiDisplayForm, ValuesCopyAndIdleRules) {
  MaskDomain domain;
  domain.kind = Polygon;
  RecordingOwner editor;
  RoiUpdateScope scope = ruCurrentToLast;
  auto image = MakeImage(4, 4);
  nImage *current = image.get();
  short display = 256;
  image->currentRoi = std::make_unique<RoiBufferItem>();
  float *s = image->currentRoi->stats;
  // The statistics are stored in another order than the one they are copied in: here mean 10,
  // maximum 12, minimum 8, area 25, SD 1.5 and median 9. The distinct values make a mixed-up
  // column show in the clipboard text.
  s[0] = 10, s[1] = 12, s[2] = 8, s[3] = 25, s[4] = 1.5f, s[5] = 9;
  image->decimals = 1;
  TRoiDisplayForm form(nullptr, &editor, &domain, nullptr, &scope, &current, &display);
  EXPECT_EQ(form.RoiScopeCombo->currentIndex(), 2);
  EXPECT_EQ(form.ROIAreaText->text(), "Area(pixels)");
  form.UpdateRoiValues();
  EXPECT_EQ(form.MeanEdit->text(), "10.0");
  // The area is shown with two decimals although the image asks for one.
  EXPECT_EQ(form.RoiAreaEdit->text(), "25.00");
  clipboard().setText("");
  form.CopyButton->click();
  EXPECT_EQ(clipboard().getText(), "Mean;Median;SD;Max;Min;Area(pixels)\r\n10.0;9.0;1.5;12.0;8.0;25.00\r\n");

  // Overlay is selected in the form and in the domain; one update pass has to return both to the
  // underlay.
  form.OverlaySourceButton->setChecked(true);
  domain.overlayData = true;
  form.UpdateControlsActionUpdate();
  EXPECT_EQ(form.Label2->text(), "Polygon");
  EXPECT_FALSE(form.RoiWidthEdit->isEnabled());
  EXPECT_FALSE(form.DecimalsSpinEdit1->isEnabled());
  EXPECT_TRUE(form.UnderlaySourceButton->isChecked());
  EXPECT_FALSE(domain.overlayData);

  form.RoiScopeCombo->setCurrentIndex(0);
  // Setting the index from code does not count as a user's choice here, so the handler is called
  // by hand.
  form.RoiScopeComboChange();
  EXPECT_EQ(scope, ruAllImages);
  form.HideRoisButton->click();
  form.SetHideCurrentRoi(true, false); // the editor sets it: no message
  form.HideRoiCheck->setChecked(false);
  // One message comes from the scope and two from hiding, one with 1 and one with 0. A message
  // caused by SetHideCurrentRoi would make it four.
  ASSERT_EQ(editor.messages.size(), 3u);
  EXPECT_EQ(editor.messages[0].Msg, uint32_t(CM_ROIUPDATESCOPE));
  EXPECT_EQ(editor.Count(CM_TOGGLEHIDEROI, 1), 1);
  EXPECT_EQ(editor.Count(CM_TOGGLEHIDEROI, 0), 1);
  form.ShowMoreLessBitBtn->click();
  EXPECT_EQ(form.ShowMoreLessBitBtn->text(), "Show more...");
  EXPECT_TRUE(form.OptionsPanel->isHidden());
}

TEST(TPolyRoiControl, OutlineOffersOnlyMirrorAndEditsMoveTheShape) {
  FakeRoiDomain domain;
  domain.kind = Rectangle;
  RecordingOwner owner;
  RoiUpdateScope scope = ruCurrentImage;
  unsigned char overlay = 0;
  auto image = MakeImage(256, 256);
  ImageList list;
  list.Add(image.get());
  QWidget view;
  view.resize(256, 256);
  // Created with new because the test deletes it early and then looks at what the owner received;
  // owner, domain and image must still exist at that moment.
  auto *control = new TPolyRoiControl(&view, &owner, &domain, image.get(), &list, &scope, &overlay);
  TPolyRoi *editor = control->Editor();
  // View and image are both 256 pixels wide, so shape coordinates equal image coordinates and the
  // 40 set below can be compared with both.
  editor->UpdateZoomScalingFactor(nullptr, 256);
  editor->Show();
  TRoiShape *shape = editor->GetShape();
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(control->ShapeWidget(shape), nullptr);
  EXPECT_EQ(control->ShapeWidget(shape)->geometry(),
            QRect(shape->Left, shape->Top, shape->Width, shape->Height));
  ASSERT_TRUE(editor->hasRoiDisplayWin());
  // With a point PopupMenu opens the menu, without arguments it returns it.
  control->PopupMenu(10, 10);
  const QList<QAction *> items = control->PopupMenu()->actions();
  ASSERT_EQ(items.size(), 5);
  // For a rectangle the first four entries are present but hidden, so they are checked by
  // visibility and not by count.
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(items[i]->isVisible()) << i;
  EXPECT_TRUE(items[4]->isVisible());
  EXPECT_EQ(items[4]->text(), "Mirror ROI ");
  control->PopupMenu()->hide();

  auto *form = control->findChild<TRoiDisplayForm *>();
  ASSERT_NE(form, nullptr);
  form->UpdateControlsActionUpdate();
  // An edit in the display form has to move the shape on screen and the bounds stored with the
  // image alike.
  form->RoiLeftEdit->setValue(40);
  EXPECT_EQ(shape->Left, 40);
  EXPECT_TRUE(image->currentRoi);
  EXPECT_EQ(image->currentRoi->bounds.left, 40);
  delete control;
  EXPECT_EQ(owner.Count(CM_ROICHANGED, 1), 1);
}

TEST(TPolyRoiControl, HiddenRecordLeavesNothingAndChecksTheHideBox) {
  FakeRoiDomain domain;
  domain.kind = Polygon;
  RecordingOwner owner;
  RoiUpdateScope scope = ruCurrentImage;
  unsigned char overlay = 0;
  auto image = MakeImage(256, 256);
  ImageList list;
  list.Add(image.get());
  QWidget view;
  view.resize(256, 256);
  // Declared after view, its parent, so it is destroyed first and removes itself from the view's
  // children. In the opposite order the view would delete an object that lives on the stack.
  TPolyRoiControl control(&view, &owner, &domain, image.get(), &list, &scope, &overlay);
  TPolyRoi *editor = control.Editor();
  editor->UpdateZoomScalingFactor(nullptr, 256);
  editor->Show();
  image->currentRoi = std::make_unique<RoiBufferItem>();
  image->currentRoi->roiType = Rectangle;
  image->currentRoi->bounds = {10, 10, 40, 40};
  // The record exists but is marked as not shown. Its kind differs from the domain's polygon, so
  // the later check on domain.kind proves that the record's kind was taken over.
  image->currentRoi->present = false;
  editor->SetActiveRoi(image.get());
  EXPECT_EQ(editor->GetShape(), nullptr);
  EXPECT_EQ(editor->AnchorCount(), 0);
  EXPECT_EQ(editor->GetPolyLine(), nullptr);
  auto *form = control.findChild<TRoiDisplayForm *>();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->HideRoiCheck->isChecked());
  EXPECT_EQ(domain.kind, Rectangle);
  // Unchecking the box shows the region again.
  form->HideRoiCheck->setChecked(false);
  EXPECT_TRUE(image->currentRoi->present);
  EXPECT_NE(editor->GetShape(), nullptr);
}
