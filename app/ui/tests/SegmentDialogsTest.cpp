/*
 * Drives the save dialog, the segmentation dialog and the region painter on small synthetic images
 * and checks what they leave behind. The dialogs write through pointers given to their
 * constructors, so a test keeps those variables alive and reads them after calling a handler.
 * While an Answer object exists it replaces the program's message sink and supplies the reply to a
 * question, and Owner stores the codes of the messages sent to it.
 */
#include "app/tests/AppTestSupport.h"
#include "app/ui/TSaveDlgForm.h"
#include "app/ui/TSegmentForm.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

class Answer : public MessageSink {
public:
  // setMessageSink hands back the sink it replaces and the destructor reinstalls it, so
  // overlapping instances must end in reverse order of creation.
  explicit Answer(int button) : button(button), previous(setMessageSink(this)) {}
  ~Answer() override { setMessageSink(previous); }
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &) override {
    ++asked;
    return button;
  }
  int button, asked = 0;
  MessageSink *previous;
};

class Owner : public RoiMessageTarget {
public:
  std::vector<uint32_t> messages;
  void Dispatch(TMessage &m) override { messages.push_back(m.Msg); }
};

} // namespace

TEST(TSaveDlgForm, ChoicesFollowTheSeries) {
  SaveType result = stAllImages;
  TSaveDlgForm single(nullptr, &result, false, false, false);
  EXPECT_FALSE(single.SaveAllButton->isEnabled());
  EXPECT_FALSE(single.LineProfileButton->isEnabled());
  EXPECT_FALSE(single.MosToAnalyzeButton->isEnabled());
  EXPECT_TRUE(single.SaveCurrentButton->isChecked());
  single.SaveBtnClick();
  EXPECT_EQ(result, stCurrentImage);
  TSaveDlgForm mosaic(nullptr, &result, true, true, true);
  EXPECT_TRUE(mosaic.MosToAnalyzeButton->isChecked());
  mosaic.SaveBtnClick();
  EXPECT_EQ(result, stMosaicToNifti);
}

TEST(TSegmentForm, SegmentsMasksAndCancels) {
  WinDomain domain;
  FillSeries(domain, 2, [](int) {
    nImage *im = NewImage(4, 4);
    for (int i = 0; i < 16; ++i)
      im->pixels[i] = static_cast<int16_t>(i * 10);
    im->imageMax = 150;
    return im;
  });
  Owner owner;
  ROIstruct record;
  QPointer<TSegmentForm> form = new TSegmentForm(nullptr, &owner, domain.currentImage, &record, &domain);
  form->UpdateSegment();
  EXPECT_EQ(form->pixAreaLabel->text(), "10");
  EXPECT_EQ(form->mmAreaLabel->text(), "NA");
  // The pixels run 0, 10 up to 150; the run of ten with mean 75 is 30 to 120, which holds pixel 5
  // (50) but not pixel 0.
  EXPECT_FLOAT_EQ(record.mean, 75.0f);
  EXPECT_EQ(form->GetSegmPixels(false)->Count(), 10);
  ASSERT_FALSE(owner.messages.empty());
  EXPECT_EQ(owner.messages.back(), uint32_t(CM_SEGMENTUPDATE));

  form->EnableMaskingBox->setChecked(true);
  // setChecked emits no clicked signal, so the handler is called by hand.
  form->EnableMaskingBoxClick();
  EXPECT_TRUE(form->CreateBinaryMaskCheckBox->isEnabled());
  {
    Answer cancel(2);
    form->CloseButton->click();
    EXPECT_EQ(cancel.asked, 1);
  }
  // The QPointer would be null had the dialog been deleted; a cancel leaves both the dialog and
  // the pixels as they were.
  EXPECT_TRUE(form);
  EXPECT_EQ(domain.currentImage->pixels[5], 50);
  EXPECT_FALSE(domain.hasModifiedPixels());
  {
    Answer yes(6);
    form->CloseButton->click();
  }
  EXPECT_EQ(domain.currentImage->pixels[5], 0);
  EXPECT_EQ(domain.currentImage->pixels[0], 0);
  EXPECT_TRUE(domain.hasModifiedPixels());
  EXPECT_EQ(owner.messages.back(), uint32_t(CM_SEGMENTCLOSE));
}

TEST(RoiPicturePainter, SavedPictureGrowsByTheInformationLines) {
  WinDomain domain;
  FillSeries(domain, 1, [](int) { return NewImage(8, 8); });
  nImage *image = domain.currentImage;
  image->roiBuffers = std::make_unique<RoiBufferList>();
  for (int i = 0; i < 2; ++i) {
    image->roiBuffers->push_back(std::make_unique<RoiBufferItem>());
    image->roiBuffers->back()->bounds = {20, 20, 120, 100};
    image->roiBuffers->back()->colour = 0x0000FF;
  }
  QImage source(300, 300, QImage::Format_RGB32), target;
  source.fill(Qt::gray);
  domain.addRoisToBmp(&target, &source);
  EXPECT_EQ(target.width(), 300);
  // Two regions add 40 rows to the 300 of the source, 20 for each.
  EXPECT_EQ(target.height(), 340);
  EXPECT_EQ(QColor(target.pixel(299, 310)), QColor(Qt::black)); // below the picture
  // The colour 0x0000FF comes out as pure red, so its low byte holds red.
  EXPECT_EQ(QColor(target.pixel(19, 59)), QColor(255, 0, 0));   // the outline
}
