/*
 * Builds the side panel in code, a progress area above a tab control, and attaches it to the
 * pipeline controller. From then on the controller's notifications reach obsUpdate, which turns an
 * aspect number into one of the progress methods; those that need figures read them from the
 * current task and change nothing when there is none. Pages are found again by their object name,
 * so RegisterMode, SelectActivePage and ClearMode must be given the same mode string. The plug-in
 * operations share Setup and Clear: a pointer kept in a member is looked up on first use, told to
 * perform a numbered action, and in most cases forgotten when the page is cleared.
 */
#include "stagechain/ui/TInteractionFrames.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "platform/rtl/Exception.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"

#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

// Set by GetInstance and reset by DeleteInstance or by the destructor, since a Qt parent may
// delete the panel without going through DeleteInstance.
TInteractionFrames *TInteractionFrames::instance = nullptr;

namespace {

constexpr int kDesignWidth = 262;
constexpr int kDesignHeight = 645;
// The rows placed in the panel have fixed heights of 16, 13 and 25 pixels, 54 in all; the stretch
// between the two labels takes the remaining 3.
constexpr int kPanelHeight = 57;

QFont LabelFont(int pixels, bool bold, bool italic) {
  QFont font("Tahoma");
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

} // namespace

TInteractionFrames *TInteractionFrames::GetInstance() {
  if (!instance)
    instance = new TInteractionFrames();
  return instance;
}

void TInteractionFrames::DeleteInstance() {
  TInteractionFrames *old = instance;
  // Cleared before the delete, so the static never points to a half-destroyed panel. With no
  // instance the delete of a null pointer does nothing.
  instance = nullptr;
  delete old;
}

TInteractionFrames::TInteractionFrames(QObject *parent) : QFrame(nullptr) {
  setObjectName("TInteractionFrames");
  resize(kDesignWidth, kDesignHeight);
  setAutoFillBackground(true);

  ProgressPanel = new QWidget(this);
  ProgressPanel->setObjectName("ProgressPanel");
  ProgressPanel->setGeometry(0, 0, kDesignWidth, kPanelHeight);
  auto *panelLayout = new QVBoxLayout(ProgressPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);

  ProcessLabel = new QLabel("Processing...", ProgressPanel);
  ProcessLabel->setObjectName("ProcessLabel");
  ProcessLabel->setAlignment(Qt::AlignCenter);
  ProcessLabel->setFont(LabelFont(13, true, false));
  ProcessLabel->setFixedHeight(16);
  panelLayout->addWidget(ProcessLabel);
  panelLayout->addStretch(1);

  ProgressLabel = new QLabel("Idle", ProgressPanel);
  ProgressLabel->setObjectName("ProgressLabel");
  ProgressLabel->setAlignment(Qt::AlignCenter);
  ProgressLabel->setFont(LabelFont(11, false, true));
  ProgressLabel->setFixedHeight(13);
  panelLayout->addWidget(ProgressLabel);

  ProgressBar = new QProgressBar(ProgressPanel);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setFixedHeight(25);
  ProgressBar->setTextVisible(true);
  ProgressBar->setFormat("%p%");
  ProgressBar->setStyleSheet("QProgressBar::chunk { background-color: red; }");
  panelLayout->addWidget(ProgressBar);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  PageControl->setGeometry(0, kPanelHeight - 1, kDesignWidth, 583);

  // A refused parent ends the construction before anything watches the pipeline.
  if (parent)
    SetTheParent(parent);
  // getInstance brings the controller into being if needed, so the panel can be made before any
  // task exists.
  PipeLineController::getInstance()->attach(this);
  ProcessLabel->clear();
  ProgressLabel->clear();
  // A range of 0 to 0 makes Qt draw a busy indicator instead of a percentage; the bar stays hidden
  // until InitProgressBar gives it a real range.
  ProgressBar->setRange(0, 0);
  ProgressBar->setValue(0);
  ProgressBar->hide();
}

TInteractionFrames::~TInteractionFrames() {
  // Peeks rather than calling getInstance, so that destroying the panel does not create a
  // controller just to detach from it.
  if (PipeLineController *controller = PipeLineController::peekInstance())
    controller->detach(this);
  // The constructor is public, so a panel that is not the shared one can be destroyed too; that
  // must leave the shared pointer alone.
  if (instance == this)
    instance = nullptr;
}

void TInteractionFrames::SetTheParent(QObject *parent) {
  // The cast also yields null for a null argument, so passing no parent is refused like a wrong
  // one.
  auto *widget = qobject_cast<QWidget *>(parent);
  if (!widget)
    throw plat::Exception("TInteractionFrameHandler::setParent(): Improper parent.");
  // Qt hides a widget when its parent changes, so Show has to be called after this.
  setParent(widget);
}

void TInteractionFrames::SetParentMargins(short left, short right, short top, short bottom) {
  marginLeft = left;
  marginRight = right;
  marginTop = top;
  marginBottom = bottom;
}

// Left and top margins shift the panel; right and bottom margins are taken off the parent's size.
// With a parent of 300 x 700 and margins left 4, right 10, top 6, bottom 20 the panel lies at (4,
// 6) and measures 290 x 680. The tabs then start at 57 + 2 = 59 and are 680 - 59 = 621 high.
void TInteractionFrames::ResizeToParent() {
  QWidget *parent = parentWidget();
  if (!parent)
    return;
  setGeometry(marginLeft, marginTop, parent->width() - marginRight, parent->height() - marginBottom);
  ProgressPanel->setGeometry(0, 0, width(), ProgressPanel->height());
  const int top = ProgressPanel->height() + 2;
  PageControl->setGeometry(0, top, width(), height() - top);
}

// The progress part catches up with a task that was already running before the panel was placed;
// without one only the size changes.
void TInteractionFrames::Init() {
  ResizeToParent();
  InitProgressBar();
}

// A QWidget without a parent would open as a window of its own, hence the check.
void TInteractionFrames::Show() {
  if (!parentWidget())
    throw plat::Exception("TInteractionFrameHandler::Show(): Missing parent.");
  show();
}

bool TInteractionFrames::IsActive() const { return PageControl->count() > 0; }

// ---- Pages

QScrollArea *TInteractionFrames::RegisterMode(const std::string &mode) {
  const QString name = QString::fromStdString(mode);
  auto *page = new QWidget(PageControl);
  // The object name is the key FindPage searches by; the tab title is only for display.
  page->setObjectName(name);
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(page);
  scroll->setObjectName(name + "_scroll");
  scroll->setFrameShape(QFrame::NoFrame);
  // A page wider than the panel scrolls sideways too, rather than being cut.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidgetResizable(true);
  layout->addWidget(scroll);
  PageControl->addTab(page, name);
  // The mode's frame is laid out in the panel's size; the page's layout then
  // fits the scroll area into the tab, or its bars would lie outside it.
  if (QWidget *parent = parentWidget()) {
    scroll->resize(parent->size());
    layout->invalidate();
  }
  // The scroll area belongs to the page, so ClearMode destroys it together with whatever widget
  // was put into it.
  return scroll;
}

// Returns the first page in tab order with that name, or null, which the callers take as nothing
// to do.
QWidget *TInteractionFrames::FindPage(const std::string &mode) const {
  const QString name = QString::fromStdString(mode);
  for (int i = 0; i < PageControl->count(); ++i)
    if (PageControl->widget(i)->objectName() == name)
      return PageControl->widget(i);
  return nullptr;
}

void TInteractionFrames::ClearMode(const std::string &mode) {
  if (QWidget *page = FindPage(mode)) {
    // removeTab only takes the page out of the tab control and does not delete it, so the delete
    // must follow.
    PageControl->removeTab(PageControl->indexOf(page));
    delete page;
  }
}

void TInteractionFrames::SelectActivePage(const std::string &mode) {
  if (QWidget *page = FindPage(mode))
    PageControl->setCurrentWidget(page);
}

// ---- Plug-in pages

bool TInteractionFrames::Setup(VLMPluginInstanceInterface *&remembered, const char *packageName,
                               unsigned action) {
  // The host is asked only while nothing is remembered. If the action then fails the pointer stays
  // set, so the page counts as active and Clear can still run its stop action. Without a host or
  // plug-in the result is false, and the next call looks again.
  if (!remembered)
    if (VLMHostInterface *host = ModloaderReference::getInstance()->getReference())
      remembered = host->getPlugin(packageName);
  return remembered && remembered->performAction(action);
}

void TInteractionFrames::Clear(VLMPluginInstanceInterface *&remembered, unsigned action, bool forget) {
  if (!remembered)
    return;
  // The pointer is copied and the member cleared before the action runs, so code called back from
  // the plug-in already sees the page as inactive, and a nested Clear ends at the null check.
  VLMPluginInstanceInterface *plugin = remembered;
  if (forget)
    remembered = nullptr;
  plugin->performAction(action);
}

bool TInteractionFrames::SetupCoreg() { return Setup(coregPlugin, "Aligner", 1); }
void TInteractionFrames::ClearCoreg() { Clear(coregPlugin, 2, true); }
bool TInteractionFrames::SetupMIP() { return Setup(threeDPlugin, "Volumetrix", 0); }
// Stops the 3D view but keeps the pointer, so the next SetupMIP or SetupDTI needs no new lookup.
void TInteractionFrames::ClearMIP() { Clear(threeDPlugin, 1, false); }

bool TInteractionFrames::SetupDTI() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (host && !diffusionPlugin)
    diffusionPlugin = host->getPlugin("Anisoplug");
  if (host && !threeDPlugin)
    threeDPlugin = host->getPlugin("Volumetrix");
  // Both plug-ins are looked up before either acts, so a missing one leaves the other untouched.
  if (!diffusionPlugin || !threeDPlugin)
    return false;
  // The order counts: the second action runs only if the first one succeeded.
  return diffusionPlugin->performAction(3) && threeDPlugin->performAction(2);
}

void TInteractionFrames::ClearDTI() { Clear(diffusionPlugin, 4, true); }
bool TInteractionFrames::SetupBOLD() { return Setup(boldPlugin, "Actmap", 1); }
void TInteractionFrames::ClearBOLD() { Clear(boldPlugin, 2, true); }
bool TInteractionFrames::SetupReport() { return Setup(reportPlugin, "Briefsheet", 1); }
void TInteractionFrames::ClearReport() { Clear(reportPlugin, 2, true); }
bool TInteractionFrames::SetupLesionseg() { return Setup(tumorSegPlugin, "Lesionfind", 1); }
// Action numbers belong to each plug-in: this one stops with 3, where the co-registration plug-in
// stops with 2.
void TInteractionFrames::ClearLesionseg() { Clear(tumorSegPlugin, 3, true); }
bool TInteractionFrames::SetupSeedGrowing() { return Setup(seedGrowingPlugin, "Regionflood", 1); }
void TInteractionFrames::ClearSeedGrowing() { Clear(seedGrowingPlugin, 3, true); }

// ---- Progress

void TInteractionFrames::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source != PipeLineController::peekInstance())
    return;
  // Only the first matching branch runs. A set holding both 5 and 7 goes to InitProgressBar, which
  // sets range and value anyway; 7 comes before 6 because an absolute value makes a single step
  // pointless.
  if (Domain::containsAspect(aspects, 5))
    InitProgressBar();
  else if (Domain::containsAspect(aspects, 7))
    SetProgressBar();
  else if (Domain::containsAspect(aspects, 6))
    StepProgressBar();
  else if (Domain::containsAspect(aspects, 4) || Domain::containsAspect(aspects, 8))
    StopProgressBar();
}

void TInteractionFrames::InitProgressBar() {
  Task *task = PipeLineController::getInstance()->GetCurrentTask();
  if (!task)
    return;
  // Task kinds not named here keep whatever text the label already shows.
  const std::string &name = task->GetTaskDescr();
  if (name == "InterCoreg" || name == "IntraCoreg")
    ProcessLabel->setText("Performing co-registration...");
  else if (name == "DiffusionProcessing")
    ProcessLabel->setText("Analyzing Diffusion data...");
  else if (name == "BoldProcessing")
    ProcessLabel->setText("Analyzing BOLD data...");
  else if (name == "BrainExtraction")
    ProcessLabel->setText("Performing segmentation...");
  // The range goes first: QProgressBar ignores a value outside its current range.
  ProgressBar->setRange(0, task->GetProgressMax());
  ProgressLabel->setText(QString::fromStdString(task->GetProgressCaption()));
  ProgressBar->setValue(task->GetProgressValue());
  ProgressBar->show();
  // repaint draws at once instead of waiting for the event loop, which a task working on the main
  // thread would hold up.
  ProgressLabel->repaint();
}

void TInteractionFrames::SetProgressBar() {
  Task *task = PipeLineController::getInstance()->GetCurrentTask();
  if (!task)
    return;
  // Maximum before value again: going from 20 to 25 of 30 needs the new limit in place first. The
  // caption is left as InitProgressBar set it.
  ProgressBar->setMaximum(task->GetProgressMax());
  ProgressBar->setValue(task->GetProgressValue());
  ProgressLabel->repaint();
}

// Counts from the bar's own value and needs no current task. A step beyond the maximum is ignored
// by Qt, so the bar stays full.
void TInteractionFrames::StepProgressBar() { ProgressBar->setValue(ProgressBar->value() + 1); }

// Needs no task either, so it also works when the task is already gone. The range stays until the
// next InitProgressBar.
void TInteractionFrames::StopProgressBar() {
  ProcessLabel->clear();
  ProgressBar->setValue(0);
  ProgressLabel->clear();
  ProgressBar->hide();
  ProgressLabel->repaint();
}
