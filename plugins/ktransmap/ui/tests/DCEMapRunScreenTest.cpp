// The DCE map run inside the program: its main form installs the program's
// screen seams at start-up, and the run shows the shared progress window.

#include "app/ui/TMainForm.h"
#include "plugins/ktransmap/DCEPluginInstance.h"
#include "plugins/ktransmap/tests/DCEPluginTestSupport.h"
#include "plugins/ktransmap/tests/DCETestSupport.h"
#include "utilities/ui/TProgressDialog.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the progress windows on the screen look like each time one runs the
// waiting events.
struct ShownProgress {
  bool visible;
  int max, step;
  bool cancel;
  std::string text;
};

std::vector<ShownProgress> ProgressWindows() {
  std::vector<ShownProgress> shown;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<TProgressDialog *>(w))
      shown.push_back(
          {d->isVisible(), d->getMax(), d->getStep(), d->getCancelVisible(), d->getStatText().toStdString()});
  return shown;
}

class DCEMapRunScreen : public DCETest {
protected:
  void SetUp() override {
    DCETest::SetUp();
    // No module of the build's plug-in folder joins this program.
    const std::string modules = uitest::ScratchDir().toStdString() + "/no-modules";
    std::filesystem::create_directories(modules);
    setenv("VELM_PLUGIN_DIR", modules.c_str(), 1);
    AUCMapOnly();
    Sampling(0, 1, 4);
    plugin.init(&host);
    savedPump = TProgressDialog::MessagePump();
  }
  void TearDown() override {
    TProgressDialog::MessagePump() = savedPump;
    unsetenv("VELM_PLUGIN_DIR");
    DCETest::TearDown();
  }

  FakeHost host;
  DCEPluginInstance plugin;
  std::function<void()> savedPump;
};

TEST_F(DCEMapRunScreen, TheMapRunShowsTheProgramsProgressWindow) {
  TMainForm form;
  // The form shows messages in its own dialogs; this test records them.
  setMessageSink(&sink);
  std::vector<ShownProgress> seen;
  TProgressDialog::MessagePump() = [&] {
    for (const ShownProgress &p : ProgressWindows())
      seen.push_back(p);
  };
  RecordingDomain series(1, 6, 3, 7);
  // Above the noise level, so that the brain mask finds its seed.
  for (auto &image : series.images)
    for (int p = 0; p < image->pixelCount; ++p)
      image->pixels[p] = static_cast<short>(100 + p);
  host.active = &series;
  EXPECT_TRUE(plugin.performAction(1));
  EXPECT_TRUE(sink.texts.empty()) << sink.texts[0];
  EXPECT_EQ(series.children.size(), 1u);
  // One window, as tall as the image, a step of one, no Cancel button.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().text, "Processing slice 1 of 1 ...");
  for (const ShownProgress &p : seen) {
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.max, 7);
    EXPECT_EQ(p.step, 1);
    EXPECT_FALSE(p.cancel);
  }
  // It goes with the run.
  EXPECT_TRUE(ProgressWindows().empty());
}

} // namespace
