// The module as the workstation runs it: the host loads
// libSkullstripModule.so; its actions extract the brain of an image window
// holding a synthetic head into the window "<name>_SkullStripped", on the
// caller's thread (action 2) or on a worker watched by the window (action 1).
// Stand-in 3D and co-registration modules are registered beside it.

#include "plugins/skullstrip/tests/ModuleTestSupport.h"

#include "parameters/TCoregAttrib.h"
#include "stagechain/TCoregResultInterface.h"
#include "utilities/filesFolders.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace bet_module_test;

namespace {

// ---- The plug-in as the host shows it

TEST_F(SkullstripModuleTest, NamesActionsAndMenu) {
  EXPECT_EQ(plugin->getName(), "Skullstrip");
  EXPECT_EQ(plugin->getPackageName(), "libSkullstripModule.so");
  ASSERT_EQ(plugin->getNumActions(), 3u);
  // Index 2 is a real action without a name and index 3 is past the end; both give empty texts.
  const std::string names[] = {"Brain extraction", "Automated brain extraction", "", ""};
  const std::string descriptions[] = {"Configurable extraction of brain tissue from the current window",
                                      "Automated extraction of brain tissue from the current window using "
                                      "the currently configured parameters.",
                                      "", ""};
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(plugin->getActionName(i), names[i]) << i;
    EXPECT_EQ(plugin->getActionDescription(i), descriptions[i]) << i;
    EXPECT_EQ(plugin->isMenuAction(i), i == 0) << i;
  }
  EXPECT_EQ(plugin->getQualifiedActionName(2), "Skullstrip::");
  EXPECT_EQ(plugin->getQualifiedActionName(0), "Skullstrip::Brain extraction");
  // Agrees with isMenuAction, which holds for index 0 alone.
  ASSERT_EQ(menu.Count(), 1);
  EXPECT_EQ(menu.ItemCaption(0), "Brain extraction");
  auto *instance = dynamic_cast<SegmentationPluginInstance *>(plugin);
  ASSERT_NE(instance, nullptr);
  EXPECT_FALSE(instance->getVersion().empty());

  // Enabled by the active window's image arithmetic, whatever the index.
  EXPECT_FALSE(plugin->isActionEnabled(0));
  WinDomain *domain = Window(
      "Small", [](int, int, int) { return short(1); }, 4, 4, 2);
  EXPECT_TRUE(plugin->isActionEnabled(7));
  // Colour images switch the actions off, though the window is still there and active.
  domain->imageSeries.RGBimages = true;
  EXPECT_FALSE(plugin->isActionEnabled(0));
}

TEST_F(SkullstripModuleTest, FourDimensionalSeriesAndOtherIndices) {
  WinDomain *domain = Window(
      "Dyn", [](int, int, int) { return short(5); }, 4, 4, 2);
  domain->setMultiDim("Slices", "Dynamics");
  ASSERT_TRUE(domain->isMultiDim());
  {
    MessageCatcher messages;
    // Index 5 is refused with the same message as the real actions, so the series is checked
    // before the index is looked at.
    for (unsigned i : {0u, 1u, 2u, 5u})
      EXPECT_FALSE(plugin->performAction(i)) << i;
    ASSERT_EQ(messages.texts.size(), 4u);
    for (const std::string &t : messages.texts)
      EXPECT_EQ(t, "Brain extraction is not implemented for four-dimensional series.");
  }
  EXPECT_EQ(TBETThread::Instances(), 0);
  domain->setSingleDim();
  ASSERT_FALSE(domain->isMultiDim());
  // On an ordinary series an unknown index counts as performed but starts nothing: no worker, no
  // unit and no window.
  EXPECT_TRUE(plugin->performAction(5));
  EXPECT_EQ(TBETThread::Instances(), 0);
  EXPECT_EQ(TBETUnit::Instances(), 0);
  EXPECT_EQ(Result("Dyn"), nullptr);
}

// ---- Action 2: the run on the caller's thread

TEST_F(SkullstripModuleTest, SequentialRunMakesTheStrippedWindow) {
  WinDomain *source = Head();
  Record(source);
  ASSERT_TRUE(plugin->performAction(2));
  EXPECT_EQ(TBETThread::Instances(), 0);
  // The whole list is compared, so a text that is missing, repeated or out of order fails the
  // test.
  EXPECT_EQ(statuses, std::vector<std::string>(std::begin(kStatuses), std::end(kStatuses)));
  // The bar spans the iterations and 9 further steps. Other ranges may be reported too, so the
  // list is searched and not compared.
  EXPECT_NE(std::find(ranges.begin(), ranges.end(), unsigned(A::fgDefNIterations + 9)), ranges.end());
  EXPECT_FALSE(source->getProgressBarVisible());

  WinDomain *result = Result();
  ASSERT_NE(result, nullptr);
  EXPECT_NE(result, source);
  ASSERT_EQ(result->getImageCount(), 72);
  // The first, a middle and the last slice show that each image's parameters went to the slice of
  // the same number.
  for (int z : {0, 35, 71})
    EXPECT_EQ(result->getActiveImageArray()->getItem(z)->GetImageParameters()->seriesDescription,
              "T1 axial " + std::to_string(z));
  const double dice = Dice(result);
  EXPECT_GE(dice, 0.92);
  std::printf("Dice %.3f\n", dice);
  // The mesh cookies serve the 3D view, which was not asked for.
  for (const char *cookie : {"BETPoints", "BETTriangles", "BETTextureMap"})
    EXPECT_EQ(result->getCookie(cookie), nullptr);
}

TEST_F(SkullstripModuleTest, NoIterationsStillMakesTheWindowOfTheStartingSphere) {
  // The fitting loop is skipped, so the mask is that of the mesh as it was initialized.
  A::fgNIterations = 0;
  Head();
  ASSERT_TRUE(plugin->performAction(2));
  WinDomain *result = Result();
  ASSERT_NE(result, nullptr);
  // The half-radius sphere holds only a part of the brain, all of it inside.
  const bet_test::Head &head = Phantom();
  long in = 0, outside = 0, brain = 0;
  for (int z = 0; z < head.nz; ++z)
    for (int i = 0; i < head.nx * head.ny; ++i) {
      const bool kept = result->getActiveImageArray()->getItem(z)->pixels[i] != 0;
      // i runs over a slice as x + y * nx, so this is the same place as head.Index(x, y, z).
      const bool b = head.brain[static_cast<size_t>(z) * head.nx * head.ny + i];
      in += kept && b, outside += kept && !b, brain += b;
    }
  EXPECT_GT(in, 0);
  // Half the radius means about an eighth of the volume, well below this limit.
  EXPECT_LT(in, brain / 2);
  EXPECT_EQ(outside, 0);
}

TEST_F(SkullstripModuleTest, TaskProgressAndReferenceDomain) {
  // Made first, so that the next window takes its place as the active one.
  WinDomain *reference = Head("T1");
  // Another window is active; the task's reference is stripped.
  Window(
      "Other", [](int, int, int) { return short(3); }, 8, 8, 4);
  A::fgNIterations = 40;
  Task task("Skullstrip", 2, reference, nullptr);
  // The task is a local variable and is withdrawn below, before it goes out of scope. Its progress
  // can still be read then, because the task itself holds it.
  PipeLineController::getInstance()->SetCurrentTask(&task);
  std::vector<int> values;
  ASSERT_TRUE(plugin->performAction(2));
  PipeLineController::getInstance()->SetCurrentTask(nullptr);
  EXPECT_EQ(task.GetProgressCaption(), "Extracting brain-tissue");
  // The 40 iterations and 2 further steps. The task counts on its own scale, apart from the
  // window's progress bar.
  EXPECT_EQ(task.GetProgressMax(), 42);
  EXPECT_EQ(task.GetProgressValue(), 42);
  EXPECT_NE(Result("T1"), nullptr);
  EXPECT_EQ(Result("Other"), nullptr);
}

TEST_F(SkullstripModuleTest, ThreeDimensionalHandOverAndSavedMesh) {
  // A name without a folder is saved in the user's documents folder.
  const std::string file =
      (std::filesystem::path(filesFolders::getPersonalDocuments()) / "brain.off").string();
  // A file left by an earlier run would make the check for the saved mesh pass.
  std::remove(file.c_str());
  struct Case {
    bool show, volumetrix, save;
  } cases[] = {{true, false, false}, {false, true, true}, {true, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.show) + std::to_string(c.volumetrix) + std::to_string(c.save));
    // Registered in the first case that needs it; later cases take the same one from the list. In
    // the first case viewer stays null.
    StandIn *viewer = c.volumetrix && standIns.empty() ? &Register("Volumetrix") : nullptr;
    if (!viewer && !standIns.empty())
      viewer = standIns.front().get();
    std::vector<std::vector<bool>> seen;
    if (viewer) {
      viewer->performed.clear();
      // The cookies are looked at from inside the viewer's action because the run removes them
      // afterwards. The hook refers to locals of this pass, so each pass with a viewer sets it
      // anew.
      viewer->action = [&](unsigned) {
        WinDomain *result = Result("T1");
        seen.push_back({result && result->getCookie("BETPoints"), result && result->getCookie("BETTriangles"),
                        result && result->getCookie("BETTextureMap")});
        if (result && result->getCookie("BETPoints")) {
          // Cookies are untyped pointers, so these casts must name exactly the types the run
          // stored. One more subdivision splits each of 5120 triangles into four, which gives
          // 20480, and adds a point on each of the 7680 edges: 2562 + 7680 = 10242.
          auto *points = static_cast<std::vector<TBETVector *> *>(result->getCookie("BETPoints"));
          auto *triangles = static_cast<std::vector<TBETTriangle *> *>(result->getCookie("BETTriangles"));
          // The texture map needs the once more subdivided mesh.
          seen.back().push_back(points->size() == 10242u && triangles->size() == 20480u);
        }
      };
    }
    A::fgShow3DMesh = c.show;
    A::fgSaveMesh = c.save;
    A::SetMeshFileName("brain.off");
    A::fgNIterations = 50;
    WinDomain *source = Head("T1");
    Record(source);
    ASSERT_TRUE(plugin->performAction(2));
    WinDomain *result = Result("T1");
    ASSERT_NE(result, nullptr);
    // The mesh is handed over if it was asked for and a viewer is there; either alone is not
    // enough.
    const bool handed = c.show && c.volumetrix;
    auto has = [&](const char *s) {
      return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
    };
    EXPECT_EQ(has("Creating texture map (<ESC> to abort)"), handed);
    EXPECT_EQ(has("Visualizing 3D mesh (<ESC> to abort)"), handed);
    EXPECT_EQ(has("Saving mesh (<ESC> to abort)"), c.save);
    if (viewer) {
      // One call of action 1, or none: the list holds the indices performed.
      EXPECT_EQ(viewer->performed, handed ? std::vector<unsigned>{1} : std::vector<unsigned>{});
      if (handed) {
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], std::vector<bool>({true, true, true, true}));
      }
    }
    // Gone in all three cases, including the one in which the viewer has just used them.
    for (const char *cookie : {"BETPoints", "BETTriangles", "BETTextureMap"})
      EXPECT_EQ(result->getCookie(cookie), nullptr) << cookie;
    if (c.save) {
      ASSERT_TRUE(std::filesystem::exists(file));
      // Needs no volume, as it just reads the file back.
      TBETMesh mesh(nullptr);
      mesh.LoadOffFile(file);
      // The mesh saved has not been through the extra subdivision. As a closed surface it
      // satisfies 2562 - 7680 + 5120 = 2.
      EXPECT_EQ(mesh.GetNPoints(), 2562);
      EXPECT_EQ(mesh.GetNTriangles(), 5120);
    }
    // Both go, so in the next pass "T1" and its result name that pass's windows and no older ones.
    Close(source);
    Close(result);
  }
}

TEST_F(SkullstripModuleTest, FailedRunLeavesNoWindowAndTheCallerHearsOfIt) {
  // Every voxel at t: the mesh has no brain to start from.
  WinDomain *flat = Window(
      "Flat", [](int, int, int) { return short(100); }, 16, 16, 8);
  // On the caller's thread the error comes out as an exception; a failed background run shows a
  // message instead.
  EXPECT_ANY_THROW(plugin->performAction(2));
  EXPECT_EQ(Result("Flat"), nullptr);
  EXPECT_EQ(TBETThread::Instances(), 0);

  // A co-registration module that strips its reference first, as the
  // co-registration does.
  std::string report;
  StandIn &aligner = Register("Aligner");
  aligner.action = [&](unsigned) {
    const std::string name = flat->getContainerName(), stripped = name + "_SkullStripped";
    // Skips a series whose name says it is stripped, and one whose stripped window already exists.
    if (name.find("_SkullStripped") == std::string::npos && !host->getNamedDomainIF(stripped)) {
      // Without a task, action 2 works on the current window.
      host->setCurrentDomainIF(flat);
      // The exception is dropped because success is judged below by whether the stripped window
      // exists.
      try {
        host->getPlugin("Skullstrip")->performAction(2);
      } catch (const std::exception &) {
      }
    }
    if (!host->getNamedDomainIF(stripped))
      report = "Skull stripping failed. Coregistration attempted without skull stripping.";
  };
  host->getPlugin("Aligner")->performAction(1);
  EXPECT_EQ(report, "Skull stripping failed. Coregistration attempted without skull stripping.");
}

// ---- Action 1: the worker watched by the window

TEST_F(SkullstripModuleTest, BackgroundRunReturnsAtOnceAndFinishes) {
  WinDomain *source = Head();
  Record(source);
  ASSERT_TRUE(plugin->performAction(1));
  // Nothing has been served yet: no window, the worker alive.
  EXPECT_EQ(Result(), nullptr);
  // The worker needs the test's thread to serve its calls, so it can't have finished yet.
  EXPECT_EQ(TBETThread::Instances(), 1);
  EXPECT_EQ(TBETUnit::Instances(), 1);
  ASSERT_TRUE(Serve([] { return TBETThread::Instances() == 0; }));
  ASSERT_NE(Result(), nullptr);
  EXPECT_GE(Dice(Result()), 0.92);
  // The same texts in the same order as in the run on the caller's thread.
  EXPECT_EQ(statuses, std::vector<std::string>(std::begin(kStatuses), std::end(kStatuses)));
  // ESC after the end does nothing; the unit stays until the window goes.
  PressESC(source);
  EXPECT_EQ(source->getStatusText(), "");
  // A finished run leaves its unit with the window, whereas an aborted one frees it while the
  // window is still open.
  EXPECT_EQ(TBETUnit::Instances(), 1);
  // The recorder watches the window, so it goes first.
  recorder.reset();
  Close(source);
  EXPECT_EQ(TBETUnit::Instances(), 0);
}

TEST_F(SkullstripModuleTest, EscapeDuringTheFittingLoopAborts) {
  WinDomain *source = Head();
  Record(source);
  int pumped = 0;
  RunFeedback::eventPump() = [&](PendingEvents) {
    // The second call comes from within the fitting loop, so the key arrives while a step is under
    // way. Further calls just count.
    if (++pumped == 2)
      PressESC(source);
  };
  ASSERT_TRUE(plugin->performAction(1));
  // Waits for the unit too, since after an abort it goes without the window being closed.
  ASSERT_TRUE(Serve([] { return TBETThread::Instances() == 0 && TBETUnit::Instances() == 0; }));
  EXPECT_GE(pumped, 2);
  // The loop stopped at its next step.
  EXPECT_LE(pumped, 3);
  EXPECT_EQ(source->getStatusText(), "Brain extraction aborted.");
  EXPECT_FALSE(source->getProgressBarVisible());
  EXPECT_EQ(Result(), nullptr);
  EXPECT_EQ(statuses.back(), "Brain extraction aborted.");
}

TEST_F(SkullstripModuleTest, ClosingTheWindowEndsTheRun) {
  // The window is closed at two moments: while the worker prepares, and from inside the fitting
  // loop.
  for (const bool inLoop : {false, true}) {
    SCOPED_TRACE(inLoop);
    WinDomain *source = Head();
    bool prepared = false;
    auto watch = std::make_unique<AspectRecorder>(source->getObservable());
    watch->onUpdate = [&](unsigned long long aspects) {
      if (Domain::containsAspect(aspects, aspStatusText) &&
          source->getStatusText() == "Preparing for fitting brain volume (<ESC> to abort)")
        prepared = true;
    };
    RunFeedback::eventPump() = [&](PendingEvents) {
      // The loop may pump again after the window has gone; the cleared pointer keeps a second call
      // from closing it twice.
      if (inLoop && source) {
        watch.reset();
        Close(source);
        source = nullptr;
      }
    };
    ASSERT_TRUE(plugin->performAction(1));
    if (!inLoop) {
      // Closed while the worker builds the volume's statistics.
      ASSERT_TRUE(Serve([&] { return prepared; }));
      // The recorder must let go of the window before the window is freed.
      watch.reset();
      Close(source);
      source = nullptr;
    }
    ASSERT_TRUE(Serve([] { return TBETThread::Instances() == 0 && TBETUnit::Instances() == 0; }));
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(Result(), nullptr);
    // The hook refers to locals of this pass, so it may not outlast it.
    RunFeedback::eventPump() = nullptr;
  }
}

} // namespace

// Catches the run's message and runs `during` while it shows.
class ShownMessage : public MessageCatcher {
public:
  int showMessage(EIconType icon, EDialogType type, const std::string &headline,
                  const std::string &information) override {
    // The text is recorded first, so it is kept whatever during does to the window. The answer is
    // that of the base class.
    const int answer = MessageCatcher::showMessage(icon, type, headline, information);
    if (during)
      during();
    return answer;
  }
  // Left empty when nothing is to happen while the message shows.
  std::function<void()> during;
};

TEST_F(SkullstripModuleTest, EscapeOrCloseOutsideTheLoopEndsTheRunAfterTheWorker) {
  struct Case {
    bool close, failing;
  } cases[] = {{false, false}, {true, true}, {false, true}};
  // The three passes are ESC while the worker prepares, closing the window during the error
  // message, and ESC during that message.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.close) + std::to_string(c.failing));
    // A failing run shows its error; the window gets the key or closes
    // meanwhile. Otherwise they come once the worker is preparing.
    WinDomain *source = c.failing ? Window(
                                        "Flat", [](int, int, int) { return short(100); }, 16, 16, 8)
                                  : Head();
    bool prepared = false;
    auto watch = std::make_unique<AspectRecorder>(source->getObservable());
    watch->onUpdate = [&](unsigned long long aspects) {
      if (Domain::containsAspect(aspects, aspStatusText) && source->getStatusText() == kStatuses[0])
        prepared = true;
    };
    // Runs on the test's thread, either from the message or straight from the loop body below.
    auto event = [&] {
      if (c.close) {
        watch.reset();
        Close(source);
        source = nullptr;
      } else {
        PressESC(source);
      }
    };
    ShownMessage messages;
    // Set before the run starts, since the message appears while Serve runs the worker's calls.
    if (c.failing)
      messages.during = event;
    ASSERT_TRUE(plugin->performAction(1));
    if (!c.failing) {
      ASSERT_TRUE(Serve([&] { return prepared; }));
      event();
    }
    ASSERT_TRUE(Serve([] { return TBETThread::Instances() == 0 && TBETUnit::Instances() == 0; }));
    // A failed run shows one message even if the window closes during it; an aborted run shows
    // none.
    EXPECT_EQ(messages.texts.size(), c.failing ? 1u : 0u);
    // Neither window name has a result, so the check fits all the cases.
    EXPECT_EQ(Result(), nullptr);
    EXPECT_EQ(Result("Flat"), nullptr);
    if (!c.close) {
      // Whatever the worker still said, the abort is the last word.
      EXPECT_EQ(source->getStatusText(), "Brain extraction aborted.");
      EXPECT_FALSE(source->getProgressBarVisible());
      watch.reset();
      Close(source);
    }
  }
}

// ---- The co-registration module strips its reference through action 2

class WithAligner : public SkullstripModuleTest {
protected:
  void SetUp() override {
    SkullstripModuleTest::SetUp();
    ASSERT_TRUE(host->loadPlugin(ALIGNER_MODULE_PATH)) << host->GetLastLoadError();
    aligner = host->getPlugin("Aligner");
    ASSERT_NE(aligner, nullptr);
    // A cast across to a second interface of the same object; it gives null if the module does not
    // offer it.
    result = dynamic_cast<TCoregResultInterface *>(aligner);
    ASSERT_NE(result, nullptr);
    // Makes the co-registration strip its reference first. The object is shared by the process, so
    // TearDown switches it off again.
    TCoregAttrib::GetInstance()->fBrainExtraction = true;
  }
  void TearDown() override {
    TCoregAttrib::GetInstance()->fBrainExtraction = false;
    SkullstripModuleTest::TearDown();
  }
  // Action 14: `moving` onto the current series `fixed`.
  void Register(WinDomain *fixed, WinDomain *moving) {
    host->setCurrentDomainIF(fixed);
    fixed->addContainedDomainIF(moving);
    EXPECT_TRUE(aligner->performAction(14));
  }
  VLMPluginInstanceInterface *aligner = nullptr;
  TCoregResultInterface *result = nullptr;
};

TEST_F(WithAligner, SilentRegistrationOntoTheStrippedReference) {
  // Fewer than the default, to shorten the test; it checks the hand-over and not how well the mask
  // fits.
  A::fgNIterations = 200;
  WinDomain *t1 = Head("T1");
  WinDomain *t2 = Head("T2");
  Register(t1, t2);
  // Made by the co-registration, which called the Skullstrip module by itself.
  WinDomain *stripped = Result("T1");
  ASSERT_NE(stripped, nullptr);
  // The stripped copy was registered; the transformation belongs to the
  // source series.
  EXPECT_EQ(result->GetErrorMessage(), "");
  // T2 must point to T1 and not to the stripped copy, though the copy was what it was matched
  // with.
  EXPECT_EQ(t2->getRefWinDomainIF(), t1);
  EXPECT_EQ(t2->getCoregTrfMatrix() != nullptr, true);
  EXPECT_EQ(TBETThread::Instances(), 0);

  // A series that says it is stripped starts no extraction.
  WinDomain *t3 = Head("T3");
  // An extraction would run on this window and report its first status text here, so recording
  // starts before the registration.
  Record(stripped);
  Register(stripped, t3);
  // A second stripping would have made "T1_SkullStripped_SkullStripped".
  EXPECT_EQ(Result("T1_SkullStripped"), nullptr);
  EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), kStatuses[0]) == statuses.end());
}
