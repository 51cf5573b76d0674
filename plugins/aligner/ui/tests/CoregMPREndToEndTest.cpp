// An inter-series co-registration task from start to end: the reformat
// window enters co-registration, the page runs the interactive search and
// the overlay follows, Verify writes the matrix into the source series and
// the window closes when the task ends. The database module is a stand-in.

#include "app/domain/WinDomainContainer.h"
#include "app/mpr/tests/MPRTestSupport.h"
#include "app/mpr/ui/TMPRForm.h"
#include "plugins/aligner/CoregPluginInstance.h"
#include "plugins/aligner/ui/TCoregFrame.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/tests/PipelineFakes.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <chrono>
#include <thread>

namespace {

class Host : public FakeHost {
public:
  using FakeHost::getPlugin;
  VLMPluginInstanceInterface *getPlugin(const std::string &name) override {
    if (name == "Aligner")
      return &coreg;
    return FakeHost::getPlugin(name);
  }
  CoregPluginInstance coreg;
};

class YesToAll : public MessageSink {
public:
  YesToAll() : previous(setMessageSink(this)) {}
  ~YesToAll() override { setMessageSink(previous); }
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &) override { return 6; }

private:
  MessageSink *previous;
};

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(CoregEndToEnd, ATaskRunsThroughTheWindowAndThePage) {
  DefaultMPRSettings();
  Host host;
  host.coreg.init(&host);
  FakePlugin &db = host.Add("Studybase");
  TCoregFrame::InstallPage();
  SeriesSpec s;
  s.nx = s.ny = 32;
  s.nz = 16;
  s.value = [](int x, int y, int z) {
    const double r = std::hypot(x - 14.0, y - 16.0, (z - 8.0) * 1.5);
    return static_cast<short>(r < 9 ? 800 - 40 * r : 0);
  };
  WinDomain ref, src;
  MakeSeries(ref, s);
  SeriesSpec moved = s;
  moved.offset = {3, 0, 0};
  MakeSeries(src, moved);
  // Registered as opened series are: the reference's overlay lists do not own them.
  WinDomainContainer::getInstance()->AddDomain(&ref, "ref", true);
  WinDomainContainer::getInstance()->AddDomain(&src, "src", true);

  QPointer<TMPRForm> form = new TMPRForm(nullptr, &ref);
  form->onTransfWarning = nullptr;
  form->show();
  Settle();
  PipeLineController *p = PipeLineController::getInstance();
  auto *task = new InterCoregTask(99, &ref, &src);
  p->AddTask(task);
  p->ExecuteNextTask();
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->Action("fCoregAction")->isChecked());
  EXPECT_EQ(form->Model().fActvComp, 1) << "the overlay is the active component";
  TCoregFrame *page = TCoregFrame::getInstance();
  ASSERT_EQ(page->CurrentTask(), task);

  // The interactive search: the page comes back when the run has handed its result over.
  page->fStartAutoBtnClick();
  EXPECT_FALSE(page->fBgPanel->isEnabled());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!page->fBgPanel->isEnabled() && std::chrono::steady_clock::now() < until) {
    plat::CheckSynchronize(10);
    QApplication::processEvents();
  }
  ASSERT_TRUE(page->fBgPanel->isEnabled());
  // The run ends itself on the main thread after its last hand-over.
  for (int i = 0; i < 30; ++i) {
    plat::CheckSynchronize(10);
    QApplication::processEvents();
  }
  EXPECT_FALSE(form->Model().fOvlMgnTrf->HasUnitTranslation()) << "the overlay follows the result";

  {
    YesToAll yes;
    page->fVerifyBtnClick();
  }
  EXPECT_NE(src.getCoregTrfMatrix(), nullptr);
  EXPECT_EQ(db.performed, std::vector<unsigned>{6}) << "saved into the stored files on Yes";
  Settle();
  EXPECT_TRUE(form.isNull()) << "the window closes when the task ends";
  EXPECT_EQ(p->GetCurrentTask(), nullptr);
  WinDomainContainer::getInstance()->RemoveDomain(&src);
  WinDomainContainer::getInstance()->RemoveDomain(&ref);
  TCoregFrame::InstallPage(false);
  TCoregFrame::DeleteInstance();
}

} // namespace
