// Renders the shared windows offscreen into PNG files under the test scratch
// folder, so that their looks can be checked by eye.
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/TProgressDialog.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A widget with a translucent ground is drawn over a neutral colour.
QImage Render(QWidget &w) {
  // The premultiplied format keeps alpha, so translucent parts blend with the fill below.
  QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(120, 120, 130));
  QPainter p(&img);
  // The window background is drawn only for opaque widgets; on a translucent one it is left out,
  // so the neutral fill shows through.
  QWidget::RenderFlags flags = QWidget::DrawChildren;
  if (!w.testAttribute(Qt::WA_TranslucentBackground))
    flags |= QWidget::DrawWindowBackground;
  w.render(&p, QPoint(), QRegion(), flags);
  return img;
}

// Compares every third pixel in both directions with the centre one; a picture of one flat colour,
// as from a render that drew nothing, gives false.
bool HasSeveralColours(const QImage &img) {
  const QRgb first = img.pixel(img.width() / 2, img.height() / 2);
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3)
      if (img.pixel(x, y) != first)
        return true;
  return false;
}

TEST(ScreenshotUiTest, ProgressAndMessageDialogsRenderToPng) {
  const QString dir = uitest::KeptDir();

  TProgressDialog progress;
  progress.setMax(10);
  progress.setStep(1);
  progress.setPos(4);
  progress.setStatText("Resampling to the reference window");
  progress.show();
  const QImage a = Render(progress);
  EXPECT_TRUE(HasSeveralColours(a));
  EXPECT_TRUE(a.save(dir + "/progress-dialog.png"));

  QImage b;
  // The hook must be set before the dialog is constructed: the constructor itself shows the dialog
  // and calls the hook, so b is already filled on the next statement.
  TGeneralDialogForm::ModalHook() = [&](TGeneralDialogForm &d) { b = Render(d); };
  TGeneralDialogForm dialog(nullptr, itWarning, dtYesCancelNo, "Import the selected studies?",
                            "The images of 3 studies will be copied into the database. Existing "
                            "series of the same patient stay as they are.");
  // The hook refers to the local b, so it must not outlive this test.
  TGeneralDialogForm::ModalHook() = nullptr;
  ASSERT_FALSE(b.isNull());
  EXPECT_TRUE(HasSeveralColours(b));
  EXPECT_TRUE(b.save(dir + "/message-dialog.png"));
}

} // namespace
