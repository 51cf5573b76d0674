// The reformat window's life cycle, its interaction modes with the modules'
// pipeline and co-registration, and its data panel.

#include "app/mpr/ui/TMPRForm.h"

#include "app/domain/WinDomain.h"
#include "app/mpr/ui/TWinDomainFrame.h"
#include "app/ui/TOverlaySettingsForm.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/GeneralSettings.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/TManCoregDomainInterface.h"
#include "stagechain/Task.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/MessageSink.h"

#include <QAction>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <exception>

// ---- life cycle and modes

void TMPRForm::SetWinDomain(WinDomain *d, bool force) {
  // Without force, nothing happens for the series already shown, nor while the overlay is the
  // active component (fActvComp == 1), since clearing the model would discard the registration in
  // progress. CoregUpdate passes force to switch to the task's reference series even then.
  if (!force && (d == domain || model.fActvComp == 1))
    return;
  if (scanTimer)
    scanTimer->stop();
  // observing becomes true only after attach has run in BuildFromDomain, so a series whose model
  // could not be built is not detached here.
  if (observing && domain)
    domain->detach(this);
  observing = false;
  model.Clear();
  domain = d;
  if (!domain) {
    SyncAnnotations();
    return;
  }
  BuildFromDomain();
  SyncAnnotations();
}

// Build comes before attach, so if it throws, the series is not attached and observing stays
// false. The handler empties the model but leaves domain set. A non-null domain therefore does not
// prove that there is a model, and the other methods test model.IsBuilt().
void TMPRForm::BuildFromDomain() {
  try {
    model.Build(domain);
    domain->attach(this);
    observing = true;
    followOverlays = true;
    TInteractionFrames::GetInstance()->SetActiveWinDomain(domain);
    Show();
  } catch (const std::exception &e) {
    model.Clear();
    showGeneralMessage(itError, dtOK, "MPR", e.what());
  }
}

void TMPRForm::CreateModeActions() {
  struct ModeAct {
    const char *name, *caption;
  } const acts[] = {{"fMIPAction", "MIP"},
                    {"fCoregAction", "Coregister..."},
                    {"fDTIAction", "DTI..."},
                    {"fBOLDAction", "BOLD..."},
                    {"fDataPanelAction", "Data panel"},
                    {"fTumorExtractionAction", "Tumor Extraction"},
                    {"fSeedGrowingAction", "Seed growing"}};
  for (const ModeAct &m : acts) {
    QAction *a = AddAction(m.name, m.caption, {}, {}, true);
    // The lambda keeps just the name pointer. It outlives the local table because the names are
    // string literals with static storage; a name built at run time would dangle here.
    connect(a, &QAction::triggered, this, [this, name = m.name](bool on) { ModeChanged(name, on); });
  }
  AddAction("fReportAction", "Report...");
  Action("fTumorExtractionAction")->setStatusTip("Activate tumor extraction mode");
}

void TMPRForm::UpdateModeActions() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  struct Dep {
    const char *action, *plugin;
  } const deps[] = {{"fCoregAction", "Aligner"},
                    {"fDTIAction", "Anisoplug"},
                    {"fBOLDAction", "Actmap"},
                    {"fMIPAction", "Volumetrix"}};
  // The action is hidden when there is no host or the host does not return the plugin. Data panel,
  // tumor extraction and seed growing are not tied to a plugin here.
  for (const Dep &d : deps)
    Action(d.action)->setVisible(host && host->getPlugin(d.plugin));
}

// Checks or unchecks a mode action as the user would and runs its handler.
void TMPRForm::RunMode(const char *name, bool checked) {
  // setChecked does not emit triggered, the signal CreateModeActions connects, so the handler must
  // be called explicitly. setChecked alone would tick the item without opening or closing its
  // page.
  QAction *a = Action(name);
  a->setChecked(checked);
  ModeChanged(name, checked);
}

void TMPRForm::ModeChanged(const char *name, bool on) {
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  // One interaction page: the panel opens before the first page and closes after the last.
  const auto page = [&](bool (TInteractionFrames::*setup)(), void (TInteractionFrames::*clear)()) {
    // The order is mirrored. Going in, SetInteractionMode must come first because it gives the
    // frames their parent and viewing window. Going out, the page must be cleared first because
    // SetInteractionMode returns at once while a page is still active.
    if (on) {
      SetInteractionMode(true);
      (frames->*setup)();
      // The viewer went into panel 4 and no page came: no empty column.
      if (!frames->IsActive() && !rightPanel->isHidden()) {
        // The panel was opened before the page was tried, so its width is taken off again. When
        // the mode is unchecked later, SetInteractionMode(false) finds the panel hidden and leaves
        // the width as it is.
        rightPanel->hide();
        resize(width() - app::detail::kMPRSidePanelWidth, height());
      }
    } else {
      (frames->*clear)();
      SetInteractionMode(false);
    }
  };
  // DTI and MIP exclude each other: a refused mode tells why and stays unchecked.
  const auto refused = [&](const app::detail::ModeRefusal &r) {
    if (!on || !r.Refused())
      return false;
    showGeneralMessage(itInformation, dtOK, r.first, r.second);
    // Unchecking from code emits no triggered signal, so no clear runs for a page that was not
    // opened.
    Action(name)->setChecked(false);
    return true;
  };
  // The name is compared as a std::string because == between two const char pointers would compare
  // addresses, not text.
  const std::string n = name;
  if (n == "fCoregAction") {
    if (!on) {
      CleanUpCoreg();
      return;
    }
    SetUpCoregFrame();
    // SetUpDataFrame tears down and rebuilds a panel that is already open, so it is called only
    // when the action is unchecked. Leaving co-registration does not close the data panel again.
    if (!Action("fDataPanelAction")->isChecked()) {
      Action("fDataPanelAction")->setChecked(true);
      SetUpDataFrame();
    }
    // A hidden window is left alone, because showMaximized would also make it visible.
    if (!isMaximized() && isVisible())
      showMaximized();
  } else if (n == "fDTIAction") {
    if (!refused(app::detail::DTIRefusal(Action("fMIPAction")->isChecked())))
      page(&TInteractionFrames::SetupDTI, &TInteractionFrames::ClearDTI);
  } else if (n == "fMIPAction") {
    if (!refused(app::detail::MIPRefusal(Action("fDTIAction")->isChecked())))
      page(&TInteractionFrames::SetupMIP, &TInteractionFrames::ClearMIP);
  } else if (n == "fBOLDAction") {
    page(&TInteractionFrames::SetupBOLD, &TInteractionFrames::ClearBOLD);
  } else if (n == "fDataPanelAction") {
    if (on)
      SetUpDataFrame();
    else
      CleanUpDataFrame();
  } else if (n == "fTumorExtractionAction") {
    page(&TInteractionFrames::SetupLesionseg, &TInteractionFrames::ClearLesionseg);
  } else if (n == "fSeedGrowingAction") {
    // Unchecked, the seed-growing page is cleared as well, so the panel can close.
    page(&TInteractionFrames::SetupSeedGrowing, &TInteractionFrames::ClearSeedGrowing);
  }
}

// Opens the pages for the BOLD and DTI modes set in the pipeline and returns false if it has
// neither, in which case the data panel is not opened either.
bool TMPRForm::SetupModes() {
  PipeLineController *p = PipeLineController::getInstance();
  bool bold = false, any = false;
  if (p->HasMode(PipeLineController::BOLDMode)) {
    RunMode("fBOLDAction", true);
    bold = any = true;
  }
  if (p->HasMode(PipeLineController::DTIMode)) {
    RunMode("fDTIAction", true);
    any = true;
    // Panel 4 is toggled only for DTI on its own: not when BOLD was opened too, and not while a
    // co-registration is still pending.
    if (!bold && !p->HasPendingTask("InterCoreg"))
      TogglePanelMaxState(4);
  }
  if (!any)
    return false;
  Action("fDataPanelAction")->setChecked(true);
  SetUpDataFrame();
  return true;
}

void TMPRForm::ClearModes() {
  // Unchecked modes are skipped, so no handler runs for a page that is not open. Co-registration
  // goes first, and its cleanup enables the menu actions it had disabled.
  for (const char *name : {"fCoregAction", "fBOLDAction", "fDTIAction"})
    if (Action(name)->isChecked())
      RunMode(name, false);
  if (Action("fDataPanelAction")->isChecked())
    RunMode("fDataPanelAction", false);
  if (Action("fMIPAction")->isChecked())
    RunMode("fMIPAction", false);
  if (PipeLineController *p = PipeLineController::peekInstance())
    p->ClearModes();
}

void TMPRForm::SetInteractionMode(bool on) {
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  // The panel opens with the first mode and closes after the last one.
  if (frames->IsActive())
    return;
  // The width follows the panel: a mode without a page has hidden it already.
  const int change = rightPanel->isHidden() == on ? app::detail::InteractionWidthChange(on, false) : 0;
  // The width change was computed above, before show or hide alters isHidden. It applies only if
  // the panel really switches: opening a hidden panel or closing a visible one. Opening a visible
  // panel or closing a hidden one gives 0.
  if (on) {
    rightPanel->show();
    // The side panel gets its fixed width and the views get the rest. The lower bound of 0 covers
    // a splitter narrower than the side panel.
    rightSplitter->setSizes({std::max(0, rightSplitter->width() - app::detail::kMPRSidePanelWidth),
                             app::detail::kMPRSidePanelWidth});
    panels[3]->show();
    frames->SetTheParent(rightPanel);
    frames->SetViewingWindow(panels[3]);
    frames->Init();
    frames->Show();
  } else {
    rightPanel->hide();
    panels[3]->hide();
  }
  resize(width() + change, height());
}

void TMPRForm::SetUpCoregFrame() {
  SetInteractionMode(true);
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  frames->SetupCoreg();
  if (TManCoregDomainInterface *c = frames->GetManCoregDomainIF()) {
    // Comparing with coregObserved keeps the window from attaching twice to the same interface
    // when the frame is set up again. If the interface has changed, the old one is detached first.
    if (coregObserved != c) {
      if (coregObserved)
        coregObserved->GetObservable()->detach(this);
      c->GetObservable()->attach(this);
      coregObserved = c;
    }
    // The page may have bound its task while it opened, before the window listened.
    if (c->GetTask() && model.fActvComp == 0)
      CoregUpdate(Domain::makeAspectSet(18));
  }
}

// Makes the overlay the active component and connects the model to the co-registration interface.
// CoregUpdate calls it for aspect 18 once a task is bound, after the model has been rebuilt if the
// task names a reference series.
void TMPRForm::SetUpCoreg() {
  TManCoregDomainInterface *c = coregObserved;
  if (!c || !model.IsBuilt())
    return;
  // Without an overlay volume the underlay stays the active component.
  if (!model.HasOverlays()) {
    model.fActvComp = 0;
    model.UpdateActvComp();
    return;
  }
  model.fActvComp = 1;
  model.UpdateActvComp();
  // The task's transformation is assigned by value into the model's own object, before
  // UpdateAxlTrf runs. The pointer passed on below is thus the model's and not the task's.
  if (InterCoregTask *task = c->GetTask())
    if (TGeomTransformation *t = task->GetMgnTrf())
      *model.fOvlMgnTrf = *t;
  model.UpdateAxlTrf();
  c->SetRefWinDomainIF(domain);
  // The interface receives raw pointers to objects the model owns. They stay valid only as long as
  // the model keeps those objects, so a rebuild of the model has to be followed by this method
  // again, as CoregUpdate does.
  c->SetAxlTransformation(model.fOvlAxlTrf.get());
  c->SetMgnTransformation(model.fOvlMgnTrf.get());
  c->SetSrcVolume(model.fOvlVols[0].get());
  c->SetCoregCenter(model.fOvlCenter.get());
  c->SetCoregPxD(model.fPxlSpc);
  c->SetCoregPlD(model.fPlnDim);
  c->SetCoregRelM(model.fCoregRelMat.get());
  model.UpdateAxlTrf();
  c->UpdateManualTransformation(true);
  model.fOriLabels = Action("fViewOriLabelsAction")->isChecked();
  model.UpdateOriLbls();
  model.UpdateTrfLbls();
  ToggleCoregMenuItems(false);
  SyncAnnotations();
}

void TMPRForm::CleanUpCoreg() {
  if (model.IsBuilt()) {
    // Read before fActvComp is reset, because ToggleCoregMenuItems flips the colour bar instead of
    // setting it. If the bar was on, entering turned it off and this call turns it on again; a
    // call without a preceding entry would leave it inverted.
    const bool wasOverlay = model.fActvComp == 1;
    model.fActvComp = 0;
    model.UpdateActvComp();
    model.UpdateAxlTrf();
    model.UpdateOriLbls();
    model.UpdateTrfLbls();
    if (wasOverlay)
      ToggleCoregMenuItems(true);
  }
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  if (frames->IsCoregActive()) {
    // The window detaches and drops its pointer before ClearCoreg, so it holds no reference to the
    // interface of a page being closed.
    if (coregObserved)
      coregObserved->GetObservable()->detach(this);
    coregObserved = nullptr;
    frames->ClearCoreg();
    SetInteractionMode(false);
  }
  SyncAnnotations();
}

// Disables the listed actions while the overlay is being registered and enables them afterwards.
// The colour bar is inverted in both directions, so calls must come in pairs. Names for which
// Action returns null are skipped.
void TMPRForm::ToggleCoregMenuItems(bool enable) {
  if (model.HasOverlays()) {
    model.fColBar = !model.fColBar;
    Action("fViewColBarAction")->setChecked(model.fColBar);
    UpdateColourBar();
  }
  for (const char *name :
       {"fSaveAsAction", "fImpPixLblsAction", "fResampleAllPlanes", "fLoadOverlayAction",
        "fModifyOverlaysAction", "fDeleteOverlayAction", "fMIPAction", "fDTIAction", "fBOLDAction",
        "fDataPanelAction", "fCopyAllToMainAction", "fCopyCurrToMainAction", "fInvSliceOrderAction",
        "fRevSliceOrderAction", "fViewVolTrfAction", "fViewMgnTrfAction"})
    if (QAction *a = Action(name))
      a->setEnabled(enable);
}

// Opens or closes a mode when the pipeline's current task starts (aspect 3) or finishes (aspect
// 4). Tasks other than the three named below have no action here and are ignored.
void TMPRForm::PipelineUpdate(unsigned long long aspects) {
  PipeLineController *p = PipeLineController::peekInstance();
  Task *task = p ? p->GetCurrentTask() : nullptr;
  if (!task)
    return;
  const bool started = Domain::containsAspect(aspects, 3), finished = Domain::containsAspect(aspects, 4);
  if (!started && !finished)
    return;
  const std::string descr = task->GetTaskDescr();
  const char *action = descr == "InterCoreg"        ? "fCoregAction"
                       : descr == "TumorExtraction" ? "fTumorExtractionAction"
                       : descr == "SeedGrowing"     ? "fSeedGrowingAction"
                                                    : nullptr;
  if (!action)
    return;
  // The pending tasks and checked actions are read now, during the notification; the postponed
  // step below works from this result.
  const app::detail::TaskReaction r = app::detail::PipelineTaskReaction(
      started, finished, p->HasPendingTask(descr), Action(action)->isChecked(), descr == "InterCoreg",
      Action("fBOLDAction")->isChecked() || Action("fDTIAction")->isChecked());
  if (r.enter)
    RunMode(action, true);
  if (r.leave || r.close) {
    // Leaving frees the page whose button may still be running: after this notification.
    QPointer<TMPRForm> self(this);
    const std::string name = action;
    QTimer::singleShot(0, this, [self, name, r] {
      if (!self)
        return;
      // Checked again because the mode may have been switched off between the notification and
      // this call.
      if (r.leave && self->Action(name.c_str())->isChecked())
        self->RunMode(name.c_str(), false);
      if (r.close)
        self->close();
    });
  }
}

// Works in two stages. The switch handles a single aspect, the one FirstCoregAspect selects; then
// aspects 2, 17, 15 and 18 are each tested on their own. A reset case changes just the
// transformation, and the overlay pixels follow when the same set also holds 2 or 17.
void TMPRForm::CoregUpdate(unsigned long long aspects) {
  using app::detail::CoregFirstAspect;
  if (!model.IsBuilt())
    return;
  switch (app::detail::FirstCoregAspect(aspects)) {
  case CoregFirstAspect::Redraw:
    model.UpdateBitmaps(false);
    break;
  case CoregFirstAspect::Palette:
    if (auto *f = qobject_cast<TOverlaySettingsForm *>(ovlSetForm.data()))
      f->UpdateDynamicEntries();
    UpdateOvlPal();
    model.UpdateBitmaps(true);
    break;
  case CoregFirstAspect::Opacity:
    UpdateOvlOpcty();
    break;
  case CoregFirstAspect::Hidden:
    UpdateOvlHide();
    break;
  case CoregFirstAspect::ResetTrans:
    model.fActvAxlTrf->UnitTranslation();
    break;
  case CoregFirstAspect::ResetRot:
    model.fActvAxlTrf->UnitRotation();
    break;
  case CoregFirstAspect::ResetScale:
    model.fActvAxlTrf->UnitScale();
    break;
  case CoregFirstAspect::ResetVtx:
    model.RstVtx();
    break;
  case CoregFirstAspect::ResetAll:
    model.fActvAxlTrf->UnitTranslation();
    model.fActvAxlTrf->UnitRotation();
    model.fActvAxlTrf->UnitScale();
    model.RstVtx();
    break;
  case CoregFirstAspect::None:
    break;
  }
  // The transformations of the three views are updated before the pixels, so that the pixels are
  // not computed from outdated ones.
  if (Domain::containsAspect(aspects, 2)) {
    model.UpdateMgnTrf();
    for (int v = 1; v <= 3; ++v)
      model.UpdateOvlTrfs(v);
    model.UpdateOriLbls();
    model.UpdateTrfLbls();
    for (int v = 1; v <= 3; ++v)
      model.UpdateOvlPxls(v);
  }
  // Here the axial transformation is the starting point, and the interface is told about it before
  // the views are recomputed.
  if (Domain::containsAspect(aspects, 17)) {
    model.UpdateAxlTrf();
    if (coregObserved)
      coregObserved->UpdateManualTransformation(true);
    for (int v = 1; v <= 3; ++v)
      model.UpdateOvlTrfs(v);
    model.UpdateTrfLbls();
    for (int v = 1; v <= 3; ++v)
      model.UpdateOvlPxls(v);
  }
  if (Domain::containsAspect(aspects, 15))
    model.UpdateMgnTrf();
  // Handled last because SetWinDomain clears and rebuilds the model. Force is needed, as the
  // overlay may be active or the reference may be the series already shown. SetUpCoreg then
  // reconnects the new model's objects. Without a task, the underlay becomes active again.
  if (Domain::containsAspect(aspects, 18) && coregObserved) {
    InterCoregTask *task = coregObserved->GetTask();
    if (task) {
      if (auto *ref = dynamic_cast<WinDomain *>(task->GetRefDomain()))
        SetWinDomain(ref, true);
      SetUpCoreg();
    } else {
      model.fActvComp = 0;
      model.UpdateActvComp();
    }
  }
  SyncAnnotations();
}

// Returns true if the warning was shown, which says nothing about the user's answer. The
// callback's result becomes the new MPRWarnTransf setting.
bool TMPRForm::FormCloseWarning() {
  GeneralSettings *g = GeneralSettings::GetInstance();
  if (!app::detail::CloseWarns(g->MPRWarnTransf, model) || !onTransfWarning)
    return false;
  g->MPRWarnTransf = onTransfWarning(app::detail::kMPRTransfWarning, g->MPRWarnTransf);
  return true;
}

// ---- data panel

void TMPRForm::SetUpDataFrame() {
  // Removing an old panel first narrows the window by the panel's width, so the resize below
  // restores it instead of widening the window twice.
  if (dataFrame)
    CleanUpDataFrame();
  leftPanel->show();
  dataFrame = new TWinDomainFrame(this);
  dataFrame->setParent(leftPanel);
  dataFrame->Init();
  dataFrame->SetupThumbnails();
  dataFrame->show();
  resize(width() + app::detail::kMPRSidePanelWidth, height());
}

void TMPRForm::CleanUpDataFrame() {
  // Without this test a second call would narrow the window again.
  if (!dataFrame)
    return;
  delete dataFrame;
  dataFrame = nullptr;
  resize(width() - app::detail::kMPRSidePanelWidth, height());
  leftPanel->hide();
}

// Saves a temporary copy of the series with the active transformation folded into its geometry.
// The copy is freed on return.
void TMPRForm::SaveAs(const std::string &fileName, int filter) {
  if (!model.IsBuilt() || !domain || fileName.empty())
    return;
  // During co-registration the overlay series is saved with its own transformation.
  const bool overlay = model.fActvComp == 1 && model.HasOverlays() && domain->getContainedDomain(0);
  WinDomain *source = overlay ? domain->getContainedDomain(0) : domain;
  TImageVolume *volume = overlay ? model.fOvlVols[0].get() : model.fUdlVol.get();
  auto d = std::make_unique<WinDomain>();
  std::string caption = volume->GetCaption();
  d->copyImages(source, false, &caption, true, 0, 0);
  d->copyImageGeometry(source);
  d->setFileFilterIndex(app::detail::SaveAsFilterIndex(filter));
  if (model.fActvMgnTrf) {
    const TMatrixD u = model.fActvMgnTrf->GetMatrix();
    double user[4][4];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        user[i][j] = u(i, j);
    float **M = d->imageSeries.geometry.M;
    // DICOM files carry their geometry per image: a moved series gets each
    // image's place from the folded affine, and is written as new objects of
    // a new series, so no stored object changes its geometry under its UID.
    // The images are copies: the source series keeps its own geometry.
    if (filter == 2 && M && !app::detail::IsIdentityTransformation(user)) {
      // FoldIntoAffine overwrites M in place, but SetGeometryFromAffine needs the old affine as
      // well as the new one, so the old one is copied first. Both use indices 1 to 4, which is why
      // row 0 is a null pointer, whereas user runs from 0 to 3.
      float own[5][5];
      float *ownRows[5] = {nullptr, own[1], own[2], own[3], own[4]};
      for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
          own[i][j] = M[i][j];
      app::detail::FoldIntoAffine(user, M);
      ImageList *images = d->getActiveImageArray();
      for (int i = 0; images && i < images->Count(); ++i) {
        nImage *im = images->getItem(i);
        if (ImagePar *p = im->GetImageParameters()) {
          app::detail::SetGeometryFromAffine(*p, ownRows, M, i);
          im->pixelSpacingKnown = true;
        }
      }
      d->isDerived = true;
    } else
      app::detail::FoldIntoAffine(user, M);
  }
  d->saveImages(true, app::detail::SaveAsBaseName(fileName, filter == 2 ? ".dcm" : ".nii"), nullptr);
}
