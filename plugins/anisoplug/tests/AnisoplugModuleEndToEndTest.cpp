// The module as the workstation runs it: the host loads libAnisoplugModule.so,
// the DTI page of the settings dialog starts a motion-corrected tensor run of
// a 30-direction series (the co-registration plug-in is a stand-in), and
// "Reconstruct fibers" on the interaction page tracks again.

#include "app/host/TPluginManagerModule.h"
#include "platform/thread/Thread.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DiffusionPluginInstance.h"
#include "plugins/anisoplug/TDiffusionProcess.h"
#include "plugins/anisoplug/tests/PluginTestSupport.h"
#include "plugins/anisoplug/ui/TDiffusionFrame.h"
#include "plugins/anisoplug/ui/TDiffusionSettingsForm.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/ui/TInteractionFrames.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

// The least a host window must offer: whatever index is asked for, the answer is the one active
// series, null until the test sets it.
class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int) override { return active; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  WinDomainInterface *active = nullptr;
};

// Keeps only the captions in the order they were added, which is what the test compares.
class Menu : public TMenuItem {
public:
  void AddActionItem(TPluginAction *action) override { captions.push_back(action->getCaption()); }
  int Count() override { return static_cast<int>(captions.size()); }
  std::string ItemCaption(int index) override { return captions[static_cast<size_t>(index)]; }
  void Remove(int index) override { captions.erase(captions.begin() + index); }
  std::vector<std::string> captions;
};

// The co-registration plug-in as the host knows it: by its actions.
class AlignerStandIn : public FakePlugin {
public:
  AlignerStandIn() : FakePlugin("Aligner") {}
  // Eight actions, counted from 0, so the run's call of action 5 is within range.
  unsigned getNumActions() override { return 8; }
};

// Evenly spread directions on the half sphere.
std::vector<std::array<float, 3>> Directions(int n) {
  // The list begins with a zero vector for the b=0 image, so Directions(30) returns 31 entries,
  // one for each b value.
  std::vector<std::array<float, 3>> g{{0, 0, 0}};
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    const double z = 1.0 - (i + 0.5) / n, r = std::sqrt(1.0 - z * z);
    g.push_back({static_cast<float>(r * std::cos(golden * i)), static_cast<float>(r * std::sin(golden * i)),
                 static_cast<float>(z)});
  }
  return g;
}

class ModuleTest : public DiffusionTest {
protected:
  void SetUp() override {
    DiffusionTest::SetUp();
    // The host gets the addresses of two members of this fixture. TearDown therefore deletes it
    // while both are still alive.
    host = TPluginManagerModule::getInstance(&frame, &menu);
  }
  void TearDown() override {
    TDiffusionFrame::DeleteInstance();
    TPluginManagerModule::deleteInstance();
    PipeLineController::deleteInstance();
    DiffusionTest::TearDown();
  }
  // Serves the main thread until the pipeline is idle; the stand-in
  // co-registration finishes its task from here.
  void Serve() {
    // The deadline turns a run that hangs into a failed assertion below instead of a test that
    // never ends.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    PipeLineController &p = *PipeLineController::getInstance();
    // An idle pipeline alone is not enough to stop: processes and threads of the diffusion run may
    // still be winding down.
    while ((p.Running() || TDiffusionProcess::GetNumberOfProcesses() > 0 ||
            TDiffusionThread::GetNumberOfThreads() > 0) &&
           std::chrono::steady_clock::now() < end) {
      plat::CheckSynchronize(5);
      QApplication::processEvents();
      if (coregRunning) {
        // Cleared before FinishTask, so that a co-registration started from within that call would
        // set the flag anew and not be lost.
        coregRunning = false;
        p.FinishTask(true);
      }
    }
    ASSERT_FALSE(p.Running());
  }
  Frame frame;
  Menu menu;
  AlignerStandIn aligner; // outlives the host, which keeps its actions
  TPluginManagerModule *host = nullptr;
  bool coregRunning = false;
};

// Notes the description of the current task at each notice of aspect 3, which gives the order in
// which the tasks were started.
struct TaskLog : Observer {
  void obsUpdate(Observable *, unsigned long long aspects) override {
    if (Domain::containsAspect(aspects, 3))
      started.push_back(PipeLineController::getInstance()->GetCurrentTask()->GetTaskDescr());
  }
  std::vector<std::string> started;
};

TEST_F(ModuleTest, DTIRunFromTheDialogThenReconstruction) {
  ASSERT_TRUE(host->loadPlugin(ANISOPLUG_MODULE_PATH)) << host->GetLastLoadError();
  VLMPluginInstanceInterface *plugin = host->getPlugin("Anisoplug");
  ASSERT_NE(plugin, nullptr);
  int actions = 0;
  // The host's list mixes the actions of all plug-ins, so they are counted by owner. Ten belong to
  // this one, though only two captions reach the menu.
  for (const auto &a : host->PluginActionManager())
    actions += a->getPlugin() == plugin ? 1 : 0;
  EXPECT_EQ(actions, 10);
  EXPECT_EQ(menu.captions,
            (std::vector<std::string>{"Diffusion analysis (DWI)", "Diffusion analysis (DTI)"}));
  EXPECT_EQ(plugin->getPackageName(), "libAnisoplugModule.so");

  // The action only raises a flag. Serve finishes the task later from its loop, so the pipeline
  // has to wait for it as for a real co-registration.
  aligner.onPerform = [this](unsigned) { coregRunning = true; };
  host->registerPlugin(&aligner);

  // 3 slices of one b=0 image and 30 directions; tensors along x.
  const auto g = Directions(30);
  std::vector<int> b(31, 1000);
  b[0] = 0;
  SeriesDomain series(3, b, g);
  for (int i = 0; i < series.all.Count(); ++i) {
    // Three images in a row share a direction: images 0 to 2 are b=0, 3 to 5 the first direction.
    const auto &d = g[static_cast<size_t>(i / 3)];
    // Diffusion along d for a tensor whose main axis is x. A direction near x leaves 1000 *
    // exp(-1.7) = 183, one across it 741, and the b=0 images stay at 1000.
    const double q = 1.7e-3 * d[0] * d[0] + 0.3e-3 * (d[1] * d[1] + d[2] * d[2]);
    for (int p = 0; p < 64; ++p)
      series.all.getItem(i)->pixels[p] =
          static_cast<short>(std::lround(1000 * std::exp(-(i < 3 ? 0 : 1000) * q)));
  }
  frame.active = &series;
  DTIAttrib::GetInstance()->AutoDetectNoiseLevel = false;
  DTIAttrib::GetInstance()->FiberTrackingMethod = 1;

  ASSERT_TRUE(plugin->performAction(1));
  // The window is cast back to its base type first. The dynamic cast then yields null for a
  // missing window as well as for one of another class, and the assertion catches both.
  auto *window = static_cast<DiffusionSettingsWindow *>(series.cookies["DiffSettingsWin"]);
  auto *form = dynamic_cast<TDiffusionSettingsForm *>(window);
  ASSERT_NE(form, nullptr);
  // The dialog lies on the screen with its buttons in view, on either page
  // (its boxes are taller than this screen).
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(form->isVisible());
  EXPECT_LE(form->frameGeometry().height(), screen.height());
  EXPECT_TRUE(screen.contains(form->geometry())) << form->geometry().y() << "+" << form->height();
  for (int page : {0, 1}) {
    form->PageControl->setCurrentIndex(page);
    // Lets the page change and its layout take effect before the button's position is read.
    QApplication::processEvents();
    const QPushButton *process = page ? form->ProcessButton2 : form->ProcessButton;
    EXPECT_TRUE(form->rect().contains(QRect(process->mapTo(form, QPoint(0, 0)), process->size()))) << page;
  }
  form->PageControl->setCurrentIndex(1);
  // The b=0 image does not count as a direction.
  EXPECT_EQ(form->DTIndirLabel->text(), "30");
  form->MotionCorrectionCheckBox->setChecked(true);
  form->MinFiberLengthEdit->setText("2");
  TaskLog log;
  // Attached before the click so the first task is not missed, and detached before the local log
  // goes out of scope.
  PipeLineController::getInstance()->attach(&log);
  form->ProcessButton2->click();
  Serve();
  PipeLineController::getInstance()->detach(&log);
  // Motion correction must come first, as the tensors are to be fitted to the aligned images.
  EXPECT_EQ(log.started, (std::vector<std::string>{"IntraCoreg", "DiffusionProcessing"}));
  EXPECT_EQ(aligner.performed, std::vector<unsigned>{5});
  ASSERT_EQ(series.outputs.size(), 2u);
  EXPECT_EQ(series.outputs[0]->container, "cDTI");
  EXPECT_EQ(series.outputs[1]->container, "FA");
  EXPECT_EQ(series.outputs[1]->titles.size(), 3u);
  EXPECT_EQ(host->getCookie("FiberTracking_Domain"), &series);

  // The interaction page: reconstruction from the view.
  host->setCookie("FiberTracking_Output", nullptr);
  TInteractionFrames::GetInstance()->SetActiveWinDomain(&series);
  ASSERT_TRUE(plugin->performAction(3));
  TDiffusionFrame *page = TDiffusionFrame::GetInstance();
  EXPECT_EQ(TInteractionFrames::GetInstance()->GetDiffusionDomainIF(), page->GetDiffusionDomain());
  page->ProcessFibersButton->click();
  Serve();
  EXPECT_NE(host->getCookie("FiberTracking_Output"), nullptr);
  EXPECT_TRUE(page->FiberTrackingGroup->isEnabled());
  plugin->performAction(4);
  EXPECT_EQ(TInteractionFrames::GetInstance()->GetDiffusionDomainIF(), nullptr);
  form->close();
  // A deferred deletion is not carried out by processEvents, so it is sent by hand. The form must
  // have removed its cookie by then, or the series would keep a dangling pointer.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(series.cookies["DiffSettingsWin"], nullptr);
}

} // namespace
