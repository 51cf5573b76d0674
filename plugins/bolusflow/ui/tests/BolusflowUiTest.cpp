// The perfusion window, the AIF curves dialog and the settings dialogs as
// widgets, offscreen: thin wiring over the rules tested headless.

#include "plugins/bolusflow/PerfusionPluginInstance.h"
#include "plugins/bolusflow/tests/PerfusionTestSupport.h"
#include "plugins/bolusflow/ui/TAIFDispForm.h"
#include "plugins/bolusflow/ui/TAIFForm.h"
#include "plugins/bolusflow/ui/TPerfusionSettingsForm.h"

#include "parameters/TBatchAttrib.h"
#include "regionkit/ui/RoiChart.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

using namespace bolusflow_test;

namespace {

// Gives the fake series an observable that the test holds, so the test can announce the closing of
// the series itself.
class ObservedDomain : public FakeDomain {
public:
  Observable *getObservable() override { return &observable; }
  Observable observable;
};

// Builds a flat baseline followed by a bolus. Images 0 to 10 have the value 100, since t is not
// positive there. The curve peaks at t = 3, which is image 13: 20 * 9 * exp(-2) is about 24.4, so
// the pixel value becomes 124.
void Fill(FakeDomain &d, int n) {
  for (int i = 0; i < n; ++i) {
    const double t = i - 10.0;
    d.owned.push_back(
        MakeImage(8, 8, static_cast<short>(100 + (t > 0 ? 20 * t * t * std::exp(-t / 1.5) : 0))));
    // The list gets a bare pointer, while d.owned keeps the image alive; the image therefore has
    // to enter d.owned first.
    d.images.Add(d.owned.back().get());
  }
}

class BolusflowUi : public ::testing::Test {
protected:
  void SetUp() override {
    // The settings are one shared instance, so values from an earlier test would carry over. The
    // reset comes first because it could otherwise undo the assignments below.
    ResetSettings();
    PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    p.fAutoDetectNoiseLevel = false;
    p.fAutoDetectBaselineRange = false;
    p.fSIConvType = 5;
  }
  // Collects the messages shown during a test; a test that loops over cases clears messages.shown
  // before the step it checks.
  MessageLog messages;
};

TEST_F(BolusflowUi, ActionZeroOpensThePerfusionWindowAndClosingFollowsTheSeries) {
  ObservedDomain d;
  Fill(d, 30);
  d.scans = 30;
  InstallAIFWindowMaker(true);
  PerfusionPluginInstance plugin;
  // The maker action 0 runs, straight.
  AIFWindowInterface *window = AIFWindowInterface::Create(&d, &d.images, &plugin);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(d.getCookie("AIFWin"), window);
  // QPointer turns null when the form is destroyed, which lets the checks below ask whether the
  // window still exists.
  QPointer<TAIFForm> form;
  // Create returns just the interface, so the widget itself is looked up among the application's
  // top-level windows.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *f = qobject_cast<TAIFForm *>(w))
      form = f;
  ASSERT_TRUE(form);
  EXPECT_EQ(form->windowTitle(), "Perfusion Module");
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  // The first show built the converted series and drew the mean curve.
  EXPECT_NE(form->rules().fConvDomain, nullptr);
  EXPECT_EQ(form->AIFChart->Series(2)->points.size(), 30u);
  EXPECT_FALSE(form->AIFOnButton->isChecked());
  EXPECT_TRUE(form->AutoAIFButton->isChecked());
  EXPECT_EQ(form->PreBolusMinEdit->value(), 1);
  EXPECT_EQ(form->PreBolusMaxEdit->value(), 5);

  form->CopyFigure();
  const QMimeData *data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasImage());
  EXPECT_TRUE(data->data("image/svg+xml").startsWith("<?xml"));

  // The series closes: the window goes on the next turn of the event loop.
  d.observable.notify(1ULL << 0);
  EXPECT_TRUE(form);
  QApplication::processEvents();
  // processEvents alone does not carry out a deleteLater issued at this loop level, so the
  // deferred deletions are flushed explicitly.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form);
  InstallAIFWindowMaker(false);
}

TEST_F(BolusflowUi, AIFCurvesDialogRemovesClearedCurves) {
  FakeDomain d;
  Fill(d, 20);
  auto form = std::make_unique<TAIFForm>(nullptr, &d.images, &d, nullptr);
  TAIFFormRules &r = form->rules();
  // This form is not shown, so the converted series that a first show would build is supplied by
  // hand.
  r.fConvSeries = &d.images;
  struct Case {
    std::vector<bool> active;
    std::vector<int> left;
    bool message;
  };
  // With no curve left ticked, a message appears and the five candidates stay. With curves 1, 3
  // and 4 ticked, candidates 0 and 2 go, leaving x = 13, 15 and 16.
  const std::vector<Case> cases = {{{false, false, false, false, false}, {12, 13, 14, 15, 16}, true},
                                   {{false, true, false, true, true}, {13, 15, 16}, false}};
  for (const Case &c : cases) {
    r.fAIFCandidates.clear();
    for (int k = 0; k < 5; ++k) {
      r.fAIFCandidates.push_back(std::make_unique<ClusterAIFattrib>(0));
      r.fAIFCandidates.back()->PixelX = 12 + k;
      // 40 % 8 is 0, which is the y=0 expected in the first title below.
      r.fAIFCandidates.back()->PixelY = 40 % 8;
    }
    messages.shown.clear();
    r.ShowAifPixelsButtonClick();
    QPointer<TAIFDispForm> dialog = form->fAIFDisplay;
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->AIFChart->SeriesCount(), 5);
    EXPECT_EQ(dialog->AIFChart->Series(0)->title, "x=12;y=0");
    // A second press while it is open does nothing.
    r.ShowAifPixelsButtonClick();
    EXPECT_EQ(form->fAIFDisplay, dialog);
    // The boxes are matched to their curves through the series pointer stored in a property, so
    // the test does not depend on the order in which findChildren returns them.
    for (int k = 0; k < 5; ++k)
      for (QCheckBox *box : dialog->AIFChart->findChildren<QCheckBox *>())
        if (box->property("series").value<void *>() == dialog->AIFChart->Series(k))
          box->setChecked(c.active[k]);
    dialog->OkButtonClick();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    EXPECT_EQ(form->fAIFDisplay, nullptr);
    EXPECT_FALSE(r.fAIFDisplayOpen);
    std::vector<int> left;
    for (const auto &cand : r.fAIFCandidates)
      left.push_back(cand->PixelX);
    EXPECT_EQ(left, c.left);
    // rfind with start position 0 tests for a prefix, so the text after the first sentence may
    // vary. The empty check guards the access to element 0.
    EXPECT_EQ(!messages.shown.empty() &&
                  messages.shown[0].rfind("All AIF curves have been disabled.", 0) == 0,
              c.message);
  }
}

// Checks the title with both coordinates nonzero, so that swapped or dropped values would show.
// The 64 x 64 image contains the point (12, 40).
TEST_F(BolusflowUi, LegendTitleOfACandidate) {
  ClusterCandidates list;
  list.push_back(std::make_unique<ClusterAIFattrib>(0));
  list.back()->PixelX = 12;
  list.back()->PixelY = 40;
  std::vector<std::unique_ptr<nImage>> images;
  ImageList il;
  images.push_back(MakeImage(64, 64, 3));
  il.Add(images.back().get());
  TAIFDispForm dialog(nullptr, &list, &il, 1.0f);
  dialog.UpdateCurves(nullptr, nullptr, 0);
  ASSERT_EQ(dialog.AIFChart->SeriesCount(), 1);
  EXPECT_EQ(dialog.AIFChart->Series(0)->title, "x=12;y=40");
}

TEST_F(BolusflowUi, SettingsDialogsStoreOnlyOnOK) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.ThresSVD = 0.3f;
  p.normalizeAUC = false;
  {
    // The dialog is changed, shown and closed without OK; neither the checkbox nor the threshold
    // may reach the settings.
    TPerfusionSettingsForm dialog(nullptr);
    dialog.NormalizeCBVCheckBox->setChecked(true);
    dialog.SVDThresEdit->setValue(0.5);
    dialog.show();
    dialog.close();
  }
  EXPECT_FALSE(p.normalizeAUC);
  EXPECT_FLOAT_EQ(p.ThresSVD, 0.3f);
  {
    TPerfusionSettingsForm dialog(nullptr);
    dialog.IterativeSVDButton->setChecked(true);
    EXPECT_FALSE(dialog.SVDThresEdit->isEnabled());
    // setValue works on a disabled edit too. After OK the threshold must still be 0.3, which shows
    // that the value of a disabled edit is not stored, while the chosen type is.
    dialog.SVDThresEdit->setValue(0.5);
    dialog.OKBtnClick();
  }
  EXPECT_EQ(p.SVDThresType, 1);
  EXPECT_FLOAT_EQ(p.ThresSVD, 0.3f);
}

TEST_F(BolusflowUi, PopulationFileLengthWarningAndUnopenableFile) {
  const QString path = uitest::ScratchDir() + "/pop400.bin";
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(400, '\0'));
  }
  const std::string warning =
      "The specified AIF appears to be too short (< 30 sec).\nCorrect temp res specified?";
  struct Case {
    QString file;
    double tempRes;
    bool warns;
    bool error;
  };
  // The same 400 bytes count as too short at a resolution of 0.1 but not at 0.3, so the warning
  // has to follow from file length and resolution together. The third case names a file that does
  // not exist.
  const std::vector<Case> cases = {{path, 0.1, true, false},
                                   {path, 0.3, false, false},
                                   {uitest::ScratchDir() + "/missing.bin", 0.1, false, true}};
  for (const Case &c : cases) {
    TAdvancedPerfusionSettingsForm dialog(nullptr);
    dialog.PopAIFFromFile->setChecked(true);
    dialog.popAIFTempResSpinEdit->setValue(c.tempRes);
    dialog.popAIFFileEdit->setText("before.bin");
    // The chooser is static and this lambda refers to the loop's case, so it must not outlive the
    // loop; it is cleared after the last case.
    TAdvancedPerfusionSettingsForm::FileChooser() = [&c](QWidget *) { return c.file; };
    messages.shown.clear();
    dialog.LoadPopAIFfromFileButtonClick();
    EXPECT_EQ(!messages.shown.empty() && messages.shown[0] == warning, c.warns) << c.tempRes;
    // A warning does not stop the file from being taken; a file that cannot be opened leaves the
    // earlier name in place.
    EXPECT_EQ(dialog.popAIFFileEdit->text(), c.error ? QString("before.bin") : c.file);
    if (c.error) {
      EXPECT_EQ(messages.shown.size(), 1u);
    }
  }
  TAdvancedPerfusionSettingsForm::FileChooser() = nullptr;
}

TEST_F(BolusflowUi, TheLoadedModulesActionZeroOpensTheWindow) {
  TBatchAttrib::GetInstance()->bRunState = true; // no settings file is written on unload
  RecordingHost host;
  FakeDomain d;
  Fill(d, 30);
  host.active = &d;
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL keeps the
  // module's symbols out of the lookup for other libraries, so the entry points are fetched with
  // dlsym.
  void *library = dlopen(BOLUSFLOW_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto load = reinterpret_cast<void (*)()>(dlsym(library, "loadBolusflow"));
  auto unload = reinterpret_cast<void (*)()>(dlsym(library, "unloadBolusflow"));
  ASSERT_TRUE(load && unload);
  load();
  ASSERT_EQ(host.registered.size(), 1u);
  EXPECT_EQ(host.registered[0]->getActionName(0), "Perfusion analysis");
  EXPECT_TRUE(host.registered[0]->performAction(0));
  QPointer<TAIFForm> form;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *f = qobject_cast<TAIFForm *>(w))
      form = f;
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Perfusion Module");
  // The cookie holds the interface pointer, so the rules object is converted to that base before
  // the addresses are compared.
  EXPECT_EQ(d.getCookie("AIFWin"), static_cast<AIFWindowInterface *>(&form->rules()));
  // Unloading closes the window first: it calls the instance.
  unload();
  // No events are processed in between: the window has to be gone when unload returns, because
  // dlclose may then unmap the code it would run.
  EXPECT_FALSE(form);
  EXPECT_EQ(d.getCookie("AIFWin"), nullptr);
  dlclose(library);
  // The flag belongs to a shared instance, so it is put back for the tests that follow.
  TBatchAttrib::GetInstance()->bRunState = false;
}

} // namespace
