// The lesion pages as the user reaches them: "Lesion segmentation" and
// "Lesion stats" with its histogram, the clipboard and the voxel-value file.

#include "parameters/RoiAttrib.h"
#include "plugins/layerblend/tests/DisplayTestSupport.h"
#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "regionkit/ROIstruct.h"
#include "regionkit/ui/RoiChart.h"
#include "regionkit/ui/TImHistOptionsForm.h"
#include "utilities/Clipboard.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

// Shows the singleton frame in a visible host window, bound to a domain that records the calls it
// receives. The destructor body runs before the members are destroyed, so the frame is deleted
// while the domain, the window and the host it was given still exist.
struct ShownLesion {
  LinearMCDomain domain;
  CookieWinDomain window, func;
  MessageCatcher messages;
  QWidget host;
  TMCVolRendFrame *frame;
  // Requests passed to the file dialog handler are kept here instead of opening a dialog. The
  // handler returns the path in answer, and an empty answer counts as cancelled.
  std::vector<PanelFileDialog> dialogs;
  std::string answer;

  ShownLesion() {
    ResetSettings();
    // The cast stores the address of the TMCDomainInterface base, which need not equal the address
    // of the whole domain object.
    window.cookie = static_cast<TMCDomainInterface *>(&domain);
    frame = TMCVolRendFrame::getInstance();
    frame->setParent(&host);
    frame->SetWinDomain(&window);
    // The handler captures this, so a test can set answer after construction: it is read when a
    // dialog is requested, not when the handler is installed.
    frame->logic().fileDialog = [this](const PanelFileDialog &request, std::string &path) {
      dialogs.push_back(request);
      path = answer;
      return !answer.empty();
    };
    host.resize(frame->size());
    frame->Show();
    host.show();
    // Delivers the pending show and layout events before the test body starts.
    QApplication::processEvents();
  }
  ~ShownLesion() { TMCVolRendFrame::deleteInstance(); }
  void Send(int aspect) { domain.notify(Domain::makeAspectSet(aspect)); }
};

} // namespace

TEST(MCVolRendLesionFrame, FormOfTheLesionPages) {
  // A separate frame with no domain set, so the values checked are those it has straight after
  // construction.
  TMCVolRendFrame f;
  // Each row holds the slider, its minimum, its maximum and its starting position.
  const std::tuple<QSlider *, int, int, int> tracks[] = {{f.SGThrsTrackBar, 0, 100, 70},
                                                         {f.SGRngTrackBar, 1, 100, 30},
                                                         {f.MorphEffectSizeLMDTrackBar, 1, 10, 1},
                                                         {f.MaskOpacityTrackBar, 0, 100, 50}};
  for (const auto &[t, low, high, pos] : tracks) {
    EXPECT_EQ(t->minimum(), low);
    EXPECT_EQ(t->maximum(), high);
    EXPECT_EQ(t->value(), pos);
  }
  EXPECT_EQ(f.AddOutlButton->text(), "Closing");
  EXPECT_EQ(f.RemoveOutlButton->text(), "Opening");
  EXPECT_EQ(f.SetOvlAsMaskBitBtn->text(), "Load mask from file...");
  EXPECT_EQ(f.SaveButton->toolTip(), "Save mask to file in Nifti format");
  EXPECT_EQ(f.ToggleMaskBtn->text(), "Show lesion mask");
  EXPECT_EQ(f.ToggleLesionMaskAction->shortcut().toString(), "Ctrl+M");
  EXPECT_EQ(f.DecimalsSpinEdit->maximum(), 8);
  EXPECT_EQ(f.KurtosisEdit->toolTip(), "Excess Kurtosis (=0 for normal distr)");
  EXPECT_TRUE(f.MeanEdit->isReadOnly());
  EXPECT_EQ(f.fHistoChart->Title(), "ROI Histogram");
  EXPECT_EQ(f.fHistoChart->BottomTitle(), "Voxel value ");
  const std::pair<QWidget *, const char *> hints[] = {
      {f.SeedGrowingRadioButton, "Apply seed growing from current cursor position"},
      {f.AddRadioButton, "Add voxels manually by drawing"},
      {f.EraseRadioButton, "Erase voxels by drawing"},
      {f.SGReplaceRadioButton, "Replace mask with new"},
      {f.SGAddRadioButton, "Add to current mask"},
      {f.RemoveRadioButton, "Remove from current mask"},
      {f.SG3DRadioButton, "Seed grow across whole volume"},
      {f.SG2DRadioButton, "Limit seed grow to current slice (only for input image orientation window)"},
      {f.SGThrsTrackBar, "Set itnensity threshold for segmentation"},
      {f.SGRngTrackBar, "Set segmentation range"},
      {f.CopyCurvesBitBtn, "Copy chart to clipboard"}};
  for (const auto &[w, hint] : hints)
    EXPECT_EQ(w->toolTip(), hint) << w->objectName().toStdString();
  // The long part of a two-part hint goes to the status line.
  EXPECT_EQ(f.SGThrsTrackBar->statusTip(), "Higher threshold = fewer pixels included in segmentation");
  EXPECT_EQ(f.SGThrsTrackBar->singleStep(), 5);
  // Each control sits in the group of its caption, beside its label.
  auto group = [](QWidget *w) {
    // Looks at the direct parent only. If that is not a group box, the result is a null string,
    // which matches none of the captions expected below.
    auto *g = qobject_cast<QGroupBox *>(w->parentWidget());
    return g ? g->title() : QString();
  };
  // True if a sibling label has exactly this text, trailing blanks included, ends at or before the
  // left edge of the widget and is level with it. Level means that the vertical centres differ by
  // less than 12 pixels: centres at 100 and 111 match, 100 and 112 do not.
  auto labelled = [](QWidget *w, const QString &label) {
    for (QLabel *l : w->parentWidget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
      if (l->text() == label && std::abs(l->geometry().center().y() - w->geometry().center().y()) < 12 &&
          l->geometry().right() <= w->geometry().left())
        return true;
    return false;
  };
  // The label checks compare real geometry, so the frame is sized, the page made current, the
  // frame shown and the events processed before anything is measured.
  f.resize(495, 886);
  f.TabControl->setCurrentWidget(f.LesionSegmSheet);
  f.show();
  QApplication::processEvents();
  EXPECT_EQ(group(f.BrushSizeSpinEdit), "Brush settings");
  EXPECT_EQ(group(f.UseRoundCursCheckBox), "Brush settings");
  EXPECT_EQ(group(f.SGReplaceRadioButton), "Seed growing settings");
  EXPECT_TRUE(labelled(f.BrushSizeSpinEdit, "Brush size:"));
  EXPECT_TRUE(labelled(f.SGReplaceRadioButton, "Mode "));
  EXPECT_TRUE(labelled(f.SG3DRadioButton, "Scope"));
  f.TabControl->setCurrentWidget(f.TabSheet1);
  // This page was hidden until now, so its layout has to settle before its labels are measured.
  QApplication::processEvents();
  EXPECT_TRUE(labelled(f.LesionStatsIPDataComboBox, "Parameter map:"));
  EXPECT_EQ(f.CopyFigureBitBtn->text(), "Copy figure");
}

TEST(MCVolRendLesionFrame, EditingButtonsFollowTheDomainAndSendTheirCommands) {
  ShownLesion s;
  TMCVolRendFrame &f = *s.frame;
  // Called directly, so the test does not depend on when the event loop becomes idle.
  f.IdleUpdate();
  // The negated "or" requires all three controls to be disabled; the "and" further down requires
  // all three to be enabled.
  EXPECT_FALSE(f.UndoButton->isEnabled() || f.MorphOpGroupBox->isEnabled() || f.RegLesionMask->isEnabled());
  EXPECT_TRUE(f.ToggleMaskBtn->isEnabled());
  // The r_ fields set what the domain answers. The next IdleUpdate has to carry the new answers to
  // the buttons.
  s.domain.r_getPixEditOn = true;
  s.domain.r_getFuncDomain = &s.func;
  f.IdleUpdate();
  EXPECT_TRUE(f.UndoButton->isEnabled() && f.MorphOpGroupBox->isEnabled() && f.RegLesionMask->isEnabled());
  EXPECT_FALSE(f.ToggleMaskBtn->isEnabled());
  f.MorphEffectSizeLMDTrackBar->setValue(4);
  // Drops the calls recorded so far, so that the count of doMorphOp below belongs to this one
  // click.
  s.domain.calls.clear();
  f.AddOutlButton->click();
  // The click passes the operation and its size through the shared settings: "Closing" must leave
  // 2 there, and the size must be the slider position, 4. The command itself goes to the domain
  // once.
  EXPECT_EQ(MCAttrib::GetInstance()->morphOperation, 2);
  EXPECT_EQ(MCAttrib::GetInstance()->morphSize, 4);
  EXPECT_EQ(s.domain.Count("doMorphOp"), 1);
  // A thumb moved in 3D mode by the keyboard is a whole scroll: it is sent.
  f.SGThrsTrackBar->setValue(55);
  EXPECT_EQ(s.domain.Calls("setPixEditThres"), Strings{"setPixEditThres(55)"});
  f.MaskOpacityTrackBar->setValue(20);
  // The slider runs from 0 to 100 and the domain takes a fraction: 20 / 100 = 0.2.
  EXPECT_EQ(s.domain.Calls("setOvlMaskOpacity"), Strings{"setOvlMaskOpacity(0.2, true)"});
}

TEST(MCVolRendLesionFrame, StatisticsHistogramAndTheirExports) {
  ShownLesion s;
  TMCVolRendFrame &f = *s.frame;
  ROIstruct r;
  // The statistics are supplied, not worked out from the list below. The mean fits, (12 + 3.5 + 7)
  // / 3 = 7.5, but the spread of those values is about 4.3, not 1.25, so a frame that calculated
  // its own would show something else.
  r.mean = 7.5f, r.median = 7, r.sd = 1.25f, r.max = 12, r.min = 3.5f, r.count = 3;
  // Deliberately out of order: the saved file is expected in ascending order.
  std::list<double> values{12, 3.5, 7};
  s.domain.r_getLesionStats = &r;
  s.domain.r_getRoiPxls = &values;
  // Both settings shape the chart, so they are fixed before the notification that draws it.
  MCAttrib::GetInstance()->histContinuous = true;
  MCAttrib::GetInstance()->histUsePalColors = false;
  // After this notification alone, with no IdleUpdate, the edits and the chart must show the
  // values set above.
  s.Send(49);
  // Numbers are written with the decimal sign of the locale, so the expected texts are built with
  // it and also hold where that is a comma.
  const QString point = QLocale().decimalPoint();
  EXPECT_EQ(f.MeanEdit->text(), "7" + point + "5");
  EXPECT_EQ(f.VoxelCountEdit->text(), "3");
  // One red series holds the three bars.
  ASSERT_EQ(f.fHistoChart->SeriesCount(), 1);
  EXPECT_EQ(f.fHistoChart->Series(0)->points.size(), 3u);
  // Red sits in the low byte of this colour value, the reverse of the usual RRGGBB order.
  EXPECT_EQ(f.fHistoChart->Series(0)->colour, 0x0000FF);

  f.CopyLesionStatsButton->click();
  // The median 7 is expected as 7.0, so whole numbers keep one decimal here, unlike in the
  // voxel-value file below. The search accepts other text before and after this part.
  EXPECT_NE(clipboard().getText().find("Mean;Median;SD;Max;Min;Skewness;Kurtosis;#pixels\r\n7" +
                                       point.toStdString() + "5;7" + point.toStdString() + "0;"),
            std::string::npos);
  // Both buttons of the curve chart and the histogram's put a picture on the clipboard.
  for (QPushButton *b : {f.CopyCurvesBitBtn, f.CopyFigureBitBtn, f.CopyHistBtn}) {
    // Cleared before each click, or the picture left by the previous button would satisfy the
    // check.
    QApplication::clipboard()->clear();
    b->click();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull()) << b->text().toStdString();
  }

  // A disabled button ignores click(), so it is enabled by hand rather than through the conditions
  // of the idle update.
  f.ShowHistBitBtn->setEnabled(true);
  f.ShowHistBitBtn->click();
  EXPECT_EQ(f.ShowHistBitBtn->text(), "Hide histogram");
  // isHidden() reads the panel's own flag, so the result does not depend on which tab page is
  // current.
  EXPECT_FALSE(f.HistPanel->isHidden());

  // mkdtemp writes the generated name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/lesionuiXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  // A non-empty answer makes the dialog handler report that the user accepted this path.
  s.answer = std::string(dir) + "/LesionPixels.txt";
  f.SavePxlBitBtn->click();
  ASSERT_EQ(s.dialogs.size(), 1u);
  EXPECT_EQ(s.dialogs[0].title, "Save Lesion Pixel values");
  // Binary mode keeps the \r\n line ends as they were written, since the comparison below includes
  // them.
  std::ifstream in(s.answer, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "3" + point.toStdString() + "5\r\n7\r\n12\r\n");
  std::filesystem::remove_all(dir);
}

TEST(MCVolRendLesionFrame, OptionsDialogEditsTheMultiChannelSettingsAndRedraws) {
  ShownLesion s;
  TMCVolRendFrame &f = *s.frame;
  std::list<double> values{0, 1, 2, 3, 4, 5, 6, 7};
  s.domain.r_getRoiPxls = &values;
  MCAttrib::GetInstance()->histUsePalColors = true;
  // Remembered to prove that the dialog changes the bin count of MCAttrib and leaves the one in
  // RoiAttrib alone.
  const int imageBins = RoiAttrib::GetInstance()->HistBinCount;
  QString title;
  // Both flags start opposite to the expected result, so the checks fail if the dialog never
  // appears and the function below never runs.
  bool cumulativeShown = true, paletteTicked = false;
  // Set up before the click that opens the dialog. What the dialog shows is copied out first,
  // because the edits that follow change it.
  uitest::Answer<TImHistOptionsForm>([&](TImHistOptionsForm &d) {
    title = d.windowTitle();
    cumulativeShown = !d.CumHistBox->isHidden();
    paletteTicked = !d.UsePalColorsCheckBox->isHidden() && d.UsePalColorsCheckBox->isChecked();
    d.BinCountEdit->setValue(4);
    // The plain red bars.
    d.UsePalColorsCheckBox->setChecked(false);
    d.OKButton->click();
  });
  f.HistOptionsBitBtn->click();
  EXPECT_EQ(title, "MultiChannel Histogram Options");
  EXPECT_FALSE(cumulativeShown);
  EXPECT_TRUE(paletteTicked);
  EXPECT_FALSE(MCAttrib::GetInstance()->histUsePalColors);
  EXPECT_EQ(MCAttrib::GetInstance()->histBinCount, 4);
  EXPECT_EQ(RoiAttrib::GetInstance()->HistBinCount, imageBins);
  ASSERT_EQ(f.fHistoChart->SeriesCount(), 1);
  // Eight values in four bins give four points, one for each bin.
  EXPECT_EQ(f.fHistoChart->Series(0)->points.size(), 4u);
  EXPECT_EQ(f.fHistoChart->Series(0)->colour, 0x0000FF);
  // Cancelled, the histogram is drawn again all the same.
  f.fHistoChart->RemoveSeries(0);
  uitest::Answer<TImHistOptionsForm>([](TImHistOptionsForm &d) { d.CancelButton->click(); });
  f.HistOptionsBitBtn->click();
  EXPECT_EQ(f.fHistoChart->SeriesCount(), 1);
}

TEST(MCVolRendLesionFrame, ShowHistogramActionFollowsTheUpdateButton) {
  ShownLesion s;
  TMCVolRendFrame &f = *s.frame;
  // A new QAction is enabled, so finding it disabled below shows that the handler did set its
  // state.
  QAction sender;
  f.IdleUpdate();
  f.ShowHistogramActionUpdate(&sender);
  EXPECT_FALSE(sender.isEnabled());
  // One parameter map in the list is what the update button needs to become enabled at the next
  // IdleUpdate.
  f.LesionStatsIPDataComboBox->addItem("Ktrans");
  f.IdleUpdate();
  // Must hold before going on: the action is expected to copy this button's state, so the last
  // check would mean nothing with the button disabled.
  ASSERT_TRUE(f.UpdateLesionStatsBitBtn->isEnabled());
  f.ShowHistogramActionUpdate(&sender);
  EXPECT_TRUE(sender.isEnabled());
}
