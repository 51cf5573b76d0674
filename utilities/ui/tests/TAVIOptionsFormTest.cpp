/*
 * Drives the AVI options dialog through its public widgets and checks what it writes back through
 * the caller's pointers, then checks the bitmap header built for a frame. The dialog takes the
 * rate, the two range ends and the image count; values reach the caller only when OK accepts them.
 * Refusals are read from a MessageRecorder, which must exist before the call that reports.
 */
#include "utilities/ui/TAVIOptionsForm.h"

#include "utilities/ui/tests/UiTestEnv.h"
#include "utilities/ui/tests/UiTestMessages.h"

#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// With 10 images the range is zero-based, so the highest choice is 9. The real mouse click also
// covers the button's connection, which a direct OKButtonClick call would skip.
TEST(AVIOptionsFormTest, WritesRateAndRangeOnOK) {
  int rate = 12, lo = 2, hi = 8;
  QPointer<TAVIOptionsForm> d = new TAVIOptionsForm(nullptr, &rate, &lo, &hi, 10);
  EXPECT_EQ(d->windowTitle(), "AVI video save options");
  EXPECT_EQ(d->FrameRateEdit->value(), 12);
  EXPECT_EQ(d->MaxImSpinEdit->maximum(), 9);
  EXPECT_TRUE(d->MinImSpinEdit->isEnabled());
  d->FrameRateEdit->setValue(25);
  d->MinImSpinEdit->setValue(0);
  d->MaxImSpinEdit->setValue(9);
  d->show();
  QTest::mouseClick(d->OKButton, Qt::LeftButton);
  EXPECT_EQ(rate, 25);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 9);
  // No event loop runs here, so the deferred deletion has to be delivered by hand before the
  // QPointer can turn null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(d.isNull()); // closing frees it
}

// Equal ends (3 and 3) are refused, and the rate of 30 is not written either: OK writes all values
// or none. The dialog stays open, so the test deletes it.
TEST(AVIOptionsFormTest, EqualRangeIsRefusedAndTheDialogStays) {
  uitest::MessageRecorder messages;
  int rate = 5, lo = 3, hi = 3;
  TAVIOptionsForm *d = new TAVIOptionsForm(nullptr, &rate, &lo, &hi, 10);
  d->FrameRateEdit->setValue(30);
  d->show();
  d->OKButtonClick();
  EXPECT_EQ(messages.texts, QStringList{"Image Range Max must be > Image Range Min"});
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(rate, 5);
  EXPECT_EQ(lo, 3);
  delete d;
}

// Null range pointers switch both range boxes off, and OK must then leave them alone and write the
// rate only.
TEST(AVIOptionsFormTest, RecordingCallWritesOnlyTheFrameRate) {
  int rate = 7;
  auto *d = new TAVIOptionsForm(nullptr, &rate, nullptr, nullptr, 0);
  EXPECT_FALSE(d->MinImSpinEdit->isEnabled());
  EXPECT_FALSE(d->MaxImSpinEdit->isEnabled());
  d->FrameRateEdit->setValue(9);
  d->OKButtonClick();
  EXPECT_EQ(rate, 9);
  delete d;
}

TEST(BitmapInfoTest, DescribesTheBitmapHeaderAndColourTable) {
  QImage grey(100, 20, QImage::Format_Indexed8);
  auto info = TAVIOptionsForm::CreateBitmapInfoStruct(grey);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->bmiHeader.biSize, 40u);
  EXPECT_EQ(info->bmiHeader.biWidth, 100);
  EXPECT_EQ(info->bmiHeader.biHeight, 20);
  EXPECT_EQ(info->bmiHeader.biPlanes, 1);
  EXPECT_EQ(info->bmiHeader.biBitCount, 8);
  EXPECT_EQ(info->bmiHeader.biClrUsed, 256u);
  // The width is rounded up to groups of eight pixels, each taking as many bytes as a pixel has
  // bits: 100 pixels make 13 groups, so 104 bytes a row and 2080 for 20 rows.
  EXPECT_EQ(info->bmiHeader.biSizeImage, 13u * 8 * 20);
  ASSERT_EQ(info->bmiColors.size(), 256u);
  EXPECT_EQ(info->bmiColors[200].rgbBlue, 200);
  EXPECT_EQ(info->bmiColors[200].rgbGreen, 200);
  EXPECT_EQ(info->bmiColors[200].rgbRed, 200);
  EXPECT_EQ(info->bmiColors[200].rgbReserved, 0);

  info = TAVIOptionsForm::CreateBitmapInfoStruct(QImage(64, 48, QImage::Format_RGB32));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->bmiHeader.biBitCount, 32);
  EXPECT_EQ(info->bmiHeader.biClrUsed, 0u);
  EXPECT_TRUE(info->bmiColors.empty());
  EXPECT_EQ(info->bmiHeader.biSizeImage, 8u * 32 * 48);

  info = TAVIOptionsForm::CreateBitmapInfoStruct(QImage(16, 16, QImage::Format_Mono));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->bmiColors.size(), 2u);
  EXPECT_EQ(info->bmiColors[1].rgbRed, 0); // only the 8-bit table is a ramp

  uitest::MessageRecorder messages;
  // A null image gives no structure and one message.
  EXPECT_EQ(TAVIOptionsForm::CreateBitmapInfoStruct(QImage()), nullptr);
  EXPECT_EQ(messages.texts, QStringList{"Unable to retreive bitmap info"});
}

} // namespace
