// The module as the workstation runs it: the host loads
// libLocalcontrastModule.so, shows its one action in the modules menu, and
// the action, answered through its settings dialog, equalises a series into
// a new window.

#include "plugins/localcontrast/AdaptivePluginInstance.h"
#include "plugins/localcontrast/TAdaptive.h"
#include "plugins/localcontrast/ui/TAdaptiveHistSettingsForm.h"
#include "utilities/ui/TMessageBoxes.h"

#include "app/host/TPluginManagerModule.h"
#include "app/tests/AppTestSupport.h"
#include "modloader/ModloaderReference.h"
#include "utilities/RunFeedback.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory_resource>
#include <new>

namespace {

// A menu that records the actions in the order they are added. It keeps plain pointers and deletes
// none of them.
class Menu : public TMenuItem {
public:
  void AddActionItem(TPluginAction *action) override { items.push_back(action); }
  int Count() override { return static_cast<int>(items.size()); }
  std::string ItemCaption(int i) override { return items[static_cast<size_t>(i)]->getCaption(); }
  void Remove(int i) override { items.erase(items.begin() + i); }
  std::vector<TPluginAction *> items;
};

// A host frame whose active window the test chooses through `active`; null stands for no open
// series.
class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int) override { return active; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  WinDomainInterface *active = nullptr;
};

// Hands out nothing.
class NoMemory : public std::pmr::memory_resource {
  // A memory resource reports failure by throwing, not by returning null, so this takes the path
  // of a real shortage.
  void *do_allocate(size_t, size_t) override { throw std::bad_alloc(); }
  void do_deallocate(void *, size_t, size_t) override {}
  bool do_is_equal(const memory_resource &other) const noexcept override { return &other == this; }
};

constexpr int kColumns = 12, kRows = 10;

// Image i of the series: 0 … 3, -100 … 900 and 50 … 1000.
nImage *SeriesImage(int i) {
  // The three ranges are a span of 3, one with negative values, and one that starts above zero.
  const int lo[] = {0, -100, 50}, hi[] = {3, 900, 1000};
  return NewImage(kColumns, kRows, [&](nImage &im, ImagePar &p) {
    // The values wrap within the span and shift from row to row. For image 1, q = 13 gives (481 +
    // 11) % 1001 = 492, stored as 392.
    for (int q = 0; q < im.pixelCount; ++q)
      im.pixels[q] = static_cast<int16_t>(lo[i] + (q * 37 + q / kColumns * 11) % (hi[i] - lo[i] + 1));
    // Both ends are written after the pattern, so that the limits declared below really occur in
    // the pixels.
    im.pixels[0] = static_cast<int16_t>(lo[i]);
    im.pixels[1] = static_cast<int16_t>(hi[i]);
    im.imageMin = static_cast<int16_t>(lo[i]);
    im.imageMax = static_cast<int16_t>(hi[i]);
    p.seriesDescription = std::string("T1 axial");
  });
}

std::vector<int16_t> Pixels(const nImage *im) {
  return {im->pixels.get(), im->pixels.get() + im->pixelCount};
}

// What the module should make of an image, computed by calling the equalisation directly.
// Comparing with it tests which images and settings the module passes on, not the arithmetic
// itself. The maximum goes before the minimum in the call.
std::vector<int16_t> Equalised(const nImage *im, int windowSize, int clipFactor) {
  std::vector<int16_t> out(static_cast<size_t>(im->pixelCount));
  doAdaptiveHistAnalysis(im->pixels.get(), out.data(), im->width, im->height, im->imageMax, im->imageMin,
                         windowSize, clipFactor);
  return out;
}

// Gives each test a fresh host and a window with a three-image series. No series is active until a
// test sets frame.active.
class LocalcontrastModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The list names a shortcut for the action, so the test below that finds none is not merely
    // looking at an empty list.
    shortcuts.Add("Localcontrast::Adaptive histogram analysis=Ctrl+F5");
    host = std::make_unique<TPluginManagerModule>(&frame, &menu, &shortcuts, nullptr);
    // The module's entry function takes its host from this reference, so it must be set before
    // Load.
    ModloaderReference::getInstance()->setReference(host.get());
    window.domain = &series;
    series.baseWin = &window;
    FillSeries(series, 3, SeriesImage);
    // The hook stands in for the busy cursor and returns the function that restores it. Equal
    // counts in `busy` and `restored` mean that every start was undone.
    RunFeedback::busyCursor() = [this] {
      ++busy;
      return [this] { ++restored; };
    };
  }
  void TearDown() override {
    // The hook holds `this` and must not outlive the fixture.
    RunFeedback::busyCursor() = nullptr;
    // The host goes while the menu, shortcuts, frame and series it was given still exist.
    host.reset();
    // The images made by FillSeries are deleted explicitly here.
    series.imageSeries.activeImageArray->deleteItems();
  }
  // Returns the plugin the host finds under its name. A failed load is reported here but does not
  // stop the test, so callers check for null.
  VLMPluginInstanceInterface *Load(const char *path = LOCALCONTRAST_MODULE_PATH) {
    EXPECT_TRUE(host->loadPlugin(path)) << host->GetLastLoadError();
    return host->getPlugin("Localcontrast");
  }
  // The next settings dialog: what it showed, then OK with the given texts
  // (or closed without OK when `ok` is false).
  void AnswerDialog(double clipFactor, double windowSize, bool ok = true) {
    // This must be set up before the action is started: the dialog is modal, and the action does
    // not return until the answer has closed it.
    uitest::Answer<TAdaptiveHistSettingsForm>(
        [this, clipFactor, windowSize, ok](TAdaptiveHistSettingsForm &form) {
          // Recorded before the new values are set, so `shown` holds what the dialog opened with.
          shown.push_back({form.ClipFactorEdit->value(), form.WinSizeEdit->value()});
          form.ClipFactorEdit->setValue(clipFactor);
          form.WinSizeEdit->setValue(windowSize);
          if (ok)
            form.OKBitBtn->click();
          else
            form.reject();
        });
  }

  Menu menu;
  TShortCutList shortcuts;
  Frame frame;
  std::unique_ptr<TPluginManagerModule> host;
  FakeWindow window;
  WinDomain series;
  int busy = 0, restored = 0;
  std::vector<std::pair<double, double>> shown;
};

// Checks what the host learns of the plugin and when its action may run.
TEST_F(LocalcontrastModuleTest, RegistersOneMenuActionWithoutShortcut) {
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);
  // The instance the host found is the very one that the test reaches through
  // loadedAdaptiveInstance().
  ASSERT_EQ(plugin, loadedAdaptiveInstance());
  EXPECT_EQ(plugin->getPackageName(), "libLocalcontrastModule.so");
  EXPECT_EQ(loadedAdaptiveInstance()->getVersion(), VELM_PROJECT_VERSION);
  EXPECT_EQ(loadedAdaptiveInstance()->getVersionTexts()[7], "Velmorane");
  EXPECT_EQ(loadedAdaptiveInstance()->getHost(), host.get());

  ASSERT_EQ(menu.Count(), 1);
  EXPECT_EQ(menu.ItemCaption(0), "Adaptive histogram analysis");
  ASSERT_EQ(host->PluginActionManager().size(), 1u);
  // The action reports no shortcut although the fixture's list holds Ctrl+F5 under its name.
  EXPECT_EQ(host->PluginActionManager()[0]->getShortCut(), 0);
  EXPECT_EQ(plugin->getNumActions(), 1u);
  EXPECT_EQ(plugin->getActionDescription(0), "Opens the Adaptive Histogram Analysis Module interface");
  EXPECT_EQ(plugin->getQualifiedActionName(0), "Localcontrast::Adaptive histogram analysis");
  // An index past the last action gives a fixed text, not an exception.
  EXPECT_EQ(plugin->getQualifiedActionName(5), "Localcontrast::Action not found!");
  EXPECT_EQ(plugin->getActionDescription(1), "Action not found!");
  EXPECT_FALSE(plugin->isMenuAction(1));
  EXPECT_FALSE(plugin->isShortCutAction(0));
  EXPECT_FALSE(plugin->isCombinedAction(0));

  // Enabled only on an active series that is not multi-dimensional; refused
  // elsewhere without a window or a dialog.
  EXPECT_FALSE(plugin->isActionEnabled(0));
  EXPECT_FALSE(plugin->performAction(0));
  frame.active = &series;
  EXPECT_TRUE(plugin->isActionEnabled(0));
  // Whether an action is enabled depends on the active series alone; the index is not checked.
  EXPECT_TRUE(plugin->isActionEnabled(3));
  series.multiDim = true;
  EXPECT_FALSE(plugin->isActionEnabled(0));
  EXPECT_FALSE(plugin->performAction(0));
  EXPECT_TRUE(window.made.empty());
  // The refusal comes before the busy cursor is set.
  EXPECT_EQ(busy, 0);
}

// Runs the action twice, first through the host's action manager and then directly on the plugin,
// to show that the runs do not influence each other.
TEST_F(LocalcontrastModuleTest, EqualisesEveryImageIntoOneNewWindow) {
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);
  frame.active = &series;
  ImageList &sources = *series.getActiveImageArray();

  // The dialog's values, truncated, are the run's.
  AnswerDialog(12.7, 3.9);
  ASSERT_TRUE(host->PluginActionManager()[0]->Execute());
  ASSERT_EQ(window.made.size(), 1u);
  ImageList *made = window.made[0]->getActiveImageArray();
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->Count(), 3);
  struct Expect {
    int maximum, width, centre;
  };
  // The window covers the whole result range and its centre is half the maximum, truncated: 3 / 2
  // = 1. A range of -100 … 900 is moved to 0 … 1000, while 50 … 1000 keeps its maximum of 1000.
  const Expect expect[] = {{3, 3, 1}, {1000, 1000, 500}, {1000, 1000, 500}};
  for (int i = 0; i < 3; ++i) {
    const nImage *im = made->getItem(i);
    EXPECT_EQ(*im->GetImageParameters()->seriesDescription, "Adaptive Histogram equalized image") << i;
    EXPECT_EQ(im->imageMin, 0) << i;
    EXPECT_EQ(im->imageMax, expect[i].maximum) << i;
    EXPECT_EQ(im->windowMin, 0) << i;
    EXPECT_EQ(im->windowMax, expect[i].maximum) << i;
    EXPECT_EQ(im->windowWidth, expect[i].width) << i;
    EXPECT_EQ(im->windowLevel, expect[i].centre) << i;
    EXPECT_EQ(im->width, kColumns);
  }
  // Too narrow a range to equalise: copied.
  EXPECT_EQ(Pixels(made->getItem(0)), Pixels(sources.getItem(0)));
  // The typed 12.7 and 3.9 arrive as clip factor 12 and window size 3.
  EXPECT_EQ(Pixels(made->getItem(1)), Equalised(sources.getItem(1), 3, 12));
  EXPECT_EQ(Pixels(made->getItem(2)), Equalised(sources.getItem(2), 3, 12));
  // The presets give other pixels, so the equality above shows that the dialog's values were used.
  EXPECT_NE(Pixels(made->getItem(2)), Equalised(sources.getItem(2), 30, 300));
  // This pixel holds the source maximum of 900. All counts lie at or below its bin, so it reaches
  // the top of the range whatever the clipping.
  EXPECT_EQ(made->getItem(1)->pixels[1], 1000);

  // Nothing survives the run: the dialog opens with its presets again.
  AnswerDialog(300, 30);
  ASSERT_TRUE(plugin->performAction(0));
  ASSERT_EQ(window.made.size(), 2u);
  EXPECT_EQ(Pixels(window.made[1]->getActiveImageArray()->getItem(2)),
            Equalised(sources.getItem(2), 30, 300));
  // Both openings showed 300 and 30, though the first was answered with 12.7 and 3.9.
  EXPECT_EQ(shown, (std::vector<std::pair<double, double>>{{300, 30}, {300, 30}}));
  EXPECT_EQ(busy, 2);
  EXPECT_EQ(restored, 2);
  // The source series is left as it was.
  EXPECT_EQ(sources.Count(), 3);
  EXPECT_EQ(*sources.getItem(1)->GetImageParameters()->seriesDescription, "T1 axial");
}

TEST_F(LocalcontrastModuleTest, ADialogClosedWithoutOKCancels) {
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);
  frame.active = &series;
  AnswerDialog(5, 5, false);
  EXPECT_FALSE(plugin->performAction(0));
  EXPECT_TRUE(window.made.empty());
  EXPECT_EQ(shown.size(), 1u);
  // The busy cursor is set even for a run that is cancelled in the dialog, so it has to be
  // restored on that path as well.
  EXPECT_EQ(busy, 1);
  EXPECT_EQ(restored, 1);
}

TEST_F(LocalcontrastModuleTest, AWindowOfLessThanTwoPixelsIsRefusedAndCancelEndsTheRun) {
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);
  frame.active = &series;
  std::vector<QString> warnings;
  // Takes the place of the message box, which would otherwise wait for a click. It refers to a
  // local variable, so it is removed again right after the action.
  TMessageBoxes::TestHook() = [&](TMessageBoxes::Kind, const QString &text) {
    warnings.push_back(text);
    return false;
  };
  bool stayedOpen = false;
  uitest::Answer<TAdaptiveHistSettingsForm>([&](TAdaptiveHistSettingsForm &form) {
    // 1.9 would be truncated to 1, so it has to be refused like 0.
    for (double size : {0.0, 1.9}) {
      form.WinSizeEdit->setValue(size);
      form.OKBitBtn->click();
    }
    // Read before Cancel closes the dialog, to show that neither refused OK did.
    stayedOpen = form.isVisible();
    form.CancelBitBtn->click();
  });
  EXPECT_FALSE(plugin->performAction(0));
  TMessageBoxes::TestHook() = nullptr;
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(warnings, std::vector<QString>(2, "The window size must lie between 2 and 500 pixels."));
  EXPECT_TRUE(window.made.empty());
  struct Case {
    double clipFactor, windowSize;
    bool taken;
  };
  // The limits themselves are accepted. They apply to the values as typed: 500.1 is refused
  // although it would be truncated to 500.
  for (const Case &c : {Case{0, 2, true}, Case{1000, 500, true}, Case{300, 500.1, false},
                        Case{1000.5, 30, false}, Case{-1, 30, false}})
    EXPECT_EQ(AdaptiveSettingsRefusal(c.clipFactor, c.windowSize).empty(), c.taken)
        << c.clipFactor << " " << c.windowSize;
}

// Lets the allocation fail in the middle of a run and checks that the finished image is kept, the
// user is told once and the cursor is restored.
TEST_F(LocalcontrastModuleTest, WithoutMemoryForTheCountersTheRunStopsKeepingWhatItMade) {
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);
  frame.active = &series;
  MessageCatcher messages;
  NoMemory none;
  // From OK on, the default memory resource hands out nothing (the dialog's
  // fonts, which Qt looks up through it, are found before).
  std::pmr::memory_resource *before = std::pmr::get_default_resource();
  uitest::Answer<TAdaptiveHistSettingsForm>([&](TAdaptiveHistSettingsForm &form) {
    std::pmr::set_default_resource(&none);
    form.OKBitBtn->click();
  });
  const bool done = plugin->performAction(0);
  // Put back before the checks, since a failing ASSERT leaves the test at once and `none` ends
  // with it.
  std::pmr::set_default_resource(before);
  // The action reports failure even though a window with the first image exists.
  EXPECT_FALSE(done);
  EXPECT_EQ(messages.texts,
            (std::vector<std::string>{"Not enough memory for adaptive histogram equalization."}));
  // The first image needs no counters; the run stops at the second.
  ASSERT_EQ(window.made.size(), 1u);
  ASSERT_EQ(window.made[0]->getActiveImageArray()->Count(), 1);
  EXPECT_EQ(busy, 1);
  EXPECT_EQ(restored, 1);
}

// Loads a second build of the module and expects the plugin to register as usual, with an empty
// version and empty version texts.
TEST_F(LocalcontrastModuleTest, AModuleBuiltWithoutVersionConstantsHasNoVersionTexts) {
  VLMPluginInstanceInterface *plugin = Load(LOCALCONTRAST_BARE_MODULE_PATH);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->getPackageName(), "libLocalcontrastModule.so");
  EXPECT_EQ(loadedAdaptiveInstance()->getVersion(), "");
  for (const std::string &text : loadedAdaptiveInstance()->getVersionTexts())
    EXPECT_EQ(text, "");
}

TEST_F(LocalcontrastModuleTest, EntryRegistersOnlyWithAHostAndExitDeletesOnce) {
  // Opened directly, not through the host's loader, so that the test decides when the entry and
  // exit functions run.
  void *handle = dlopen(LOCALCONTRAST_MODULE_PATH, RTLD_NOW);
  ASSERT_NE(handle, nullptr) << dlerror();
  // The two functions are looked up by plain name and called without arguments; what they need
  // comes from the host reference.
  auto load = reinterpret_cast<void (*)()>(dlsym(handle, "loadLocalcontrast"));
  auto unload = reinterpret_cast<void (*)()>(dlsym(handle, "unloadLocalcontrast"));
  ASSERT_TRUE(load && unload);

  // Without a host the entry must create no instance and register no action.
  ModloaderReference::getInstance()->setReference(nullptr);
  load();
  EXPECT_EQ(loadedAdaptiveInstance(), nullptr);
  EXPECT_TRUE(host->PluginActionManager().empty());

  ModloaderReference::getInstance()->setReference(host.get());
  load();
  ASSERT_NE(loadedAdaptiveInstance(), nullptr);
  EXPECT_EQ(host->PluginActionManager().size(), 1u);
  EXPECT_EQ(host->getPlugin("Localcontrast"), loadedAdaptiveInstance());
  // The exit function deletes the instance and clears the pointer, which is what makes a second
  // call harmless.
  unload();
  EXPECT_EQ(loadedAdaptiveInstance(), nullptr);
  // A second exit finds no instance left to delete.
  unload();
  EXPECT_EQ(loadedAdaptiveInstance(), nullptr);
  dlclose(handle);

  // The constructor given a host registers the instance itself.
  AdaptivePluginInstance own(host.get());
  EXPECT_EQ(own.getHost(), host.get());
  // The registration made through load() still counts, so the action of `own` is the second entry.
  EXPECT_EQ(host->PluginActionManager().size(), 2u);
  EXPECT_EQ(host->PluginActionManager()[1]->getPlugin(), &own);
  // The host is destroyed while `own`, which is registered with it, still exists. TearDown's reset
  // then finds nothing left to delete.
  host.reset();
}

TEST(TAdaptiveHistSettingsForm, WritesTruncatedValuesOnlyOnOK) {
  // The dialog's fields start at 0, so -1 can only mean that nothing was written.
  int clipFactor = -1, windowSize = -1;
  TAdaptiveHistSettingsForm form(nullptr, &clipFactor, &windowSize);
  EXPECT_EQ(form.windowTitle(), "Adaptive hist. settings");
  EXPECT_EQ(form.size(), QSize(248, 205));
  EXPECT_EQ(form.font().family(), "Tahoma");
  EXPECT_EQ(form.Label1->text(), "Clip factor:");
  EXPECT_EQ(form.Label2->text(), "Window size:");
  EXPECT_EQ(form.ClipFactorEdit->value(), 300);
  EXPECT_EQ(form.ClipFactorEdit->maximum(), 1000);
  EXPECT_EQ(form.WinSizeEdit->value(), 30);
  EXPECT_EQ(form.WinSizeEdit->maximum(), 500);
  EXPECT_DOUBLE_EQ(form.WinSizeEdit->singleStep(), 0.1);
  form.ClipFactorEdit->setValue(12.7);
  form.WinSizeEdit->setValue(499.9);
  EXPECT_EQ(clipFactor, -1);
  // Closing without OK must leave both targets alone, even though the fields were changed.
  form.reject();
  EXPECT_EQ(clipFactor, -1);
  EXPECT_EQ(windowSize, -1);
  // click() works on a form that was never shown, so no modal loop is needed here.
  form.OKBitBtn->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(clipFactor, 12);
  // 499.9 is truncated, not rounded to 500.
  EXPECT_EQ(windowSize, 499);
}

} // namespace
