/*
 * Runs the interaction page that lists the maps of the open forms and sets their threshold, colour
 * and visibility. SetBoldForms fills the list together with vectors that share its row index, and
 * the other methods go from the selected row to its form and overlay through them. A threshold set
 * here passes through UpdateTValue into the target forms and then through TellThreeD to the page's
 * own domain; FormThresholdChanged brings a change made in a form back to the page. While
 * fInitialized is false the page is writing its own controls, and the threshold handlers ignore
 * the signals this causes. A new frame needs SetTheParent before Init and Show, which throw
 * without a parent.
 */
#include "plugins/actmap/ui/TBOLDFrame.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TAttWin.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BOLDFrameRules.h"
#include "plugins/actmap/BOLDThresholds.h"
#include "plugins/actmap/TBOLDDomain.h"
#include "plugins/actmap/ui/TBoldForm.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Returns a reference to the pointer, so that GetInstance and DeleteInstance can assign to it.
TBOLDFrame *&TheFrame() {
  static TBOLDFrame *frame = nullptr;
  return frame;
}

// The position of a name is cast to actmap::MapColour in ColorItemClick and compared with it in
// SetColorItemClick, so the order here must match that enumeration.
const char *kColourNames[] = {"Hot", "Blue", "Green", "Yellow", "Red"};
constexpr unsigned kRed = 0x0000FF;

// Colours are held with red in the lowest byte, while a style sheet wants red first: 0x0000FF
// becomes #ff0000. Each part is padded to two digits, or a small value would shorten the text.
QString Bgr(unsigned bgr) {
  return QStringLiteral("background: #%1%2%3; border: 1px solid black;")
      .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// Forwards Enter and the other keys of a threshold field to the frame.
class KeyFilter : public QObject {
public:
  KeyFilter(QObject *parent, std::function<void(int)> onKey) : QObject(parent), onKey(std::move(onKey)) {}
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::KeyPress) {
      // The main and the keypad Enter both become 13, the one value the threshold handlers act on.
      const int key = static_cast<QKeyEvent *>(e)->key();
      onKey(key == Qt::Key_Return || key == Qt::Key_Enter ? 13 : key);
    }
    // The filter only listens; returning false lets the field still receive the key and edit its
    // text.
    return false;
  }
  std::function<void(int)> onKey;
};

// Runs `onChange` whenever the watched widget is laid out anew.
class GeometryFilter : public QObject {
public:
  GeometryFilter(QObject *parent, std::function<void()> onChange)
      : QObject(parent), onChange(std::move(onChange)) {}
  bool eventFilter(QObject *, QEvent *e) override {
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::LayoutRequest:
      onChange();
      break;
    default:
      break;
    }
    return false;
  }
  std::function<void()> onChange;
};

// A press on a colour swatch.
class PressFilter : public QObject {
public:
  PressFilter(QObject *parent, std::function<void()> onPress)
      : QObject(parent), onPress(std::move(onPress)) {}
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::MouseButtonPress)
      onPress();
    return false;
  }
  std::function<void()> onPress;
};

void Inform(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Information", text); }

// Whether one of these windows has its own "Threshold All Maps" ticked: a T
// set for it moves all its maps.
bool AnyOwnAll(const std::vector<TBoldForm *> &forms) {
  return std::any_of(forms.begin(), forms.end(),
                     [](TBoldForm *f) { return f->CheckThresholdAll->isChecked(); });
}

} // namespace

TBOLDFrame *TBOLDFrame::GetInstance() {
  // The page is built at the first call, so a caller that must not open it asks IsActive first.
  if (!TheFrame())
    TheFrame() = new TBOLDFrame();
  return TheFrame();
}

void TBOLDFrame::DeleteInstance() {
  // The pointer still holds the frame while its destructor runs and is cleared only afterwards.
  // Without a page the delete does nothing, so a second call is harmless.
  delete TheFrame();
  TheFrame() = nullptr;
}

bool TBOLDFrame::IsActive() { return TheFrame() != nullptr; }

// Builds the controls, connects them, and only then attaches to the subjects it observes and sets
// the start values. The page has no parent and no maps yet; Init fills it.
TBOLDFrame::TBOLDFrame() : QWidget(nullptr), fDomain(std::make_unique<TBOLDDomain>()) {
  resize(253, 478);
  auto *top = new QVBoxLayout(this);
  GroupContrast = new QGroupBox(QStringLiteral("Activation maps: "), this);
  auto *gl = new QVBoxLayout(GroupContrast);
  auto *lists = new QHBoxLayout;
  listContrast = new QListWidget(GroupContrast);
  listShape = new QWidget(GroupContrast);
  listShape->setFixedWidth(20);
  lists->addWidget(listContrast);
  lists->addWidget(listShape);
  gl->addLayout(lists);
  ViewIn3DCheckBox = new QCheckBox(QStringLiteral("View in 3D"), GroupContrast);
  gl->addWidget(ViewIn3DCheckBox);
  top->addWidget(GroupContrast);
  ViewInMPRCheckBox = new QCheckBox(QStringLiteral("View in MPR"), this);
  top->addWidget(ViewInMPRCheckBox);
  SaveContrastButton = new QPushButton(QStringLiteral("Save maps..."), this);
  top->addWidget(SaveContrastButton);

  GroupThreshold = new QGroupBox(QStringLiteral("Thresholding: "), this);
  auto *tl = new QGridLayout(GroupThreshold);
  CheckThresholdAll = new QCheckBox(QStringLiteral("Threshold all maps"), GroupThreshold);
  CheckThresholdAll->setToolTip(QStringLiteral("Threshold all visible statistical maps"));
  tl->addWidget(CheckThresholdAll, 0, 0, 1, 2);
  tl->addWidget(new QLabel(QStringLiteral("T-Value:"), GroupThreshold), 1, 0);
  TValueEdit = new QLineEdit(GroupThreshold);
  tl->addWidget(TValueEdit, 1, 1);
  tl->addWidget(new QLabel(QStringLiteral("P-Value:"), GroupThreshold), 2, 0);
  PValueEdit = new QLineEdit(GroupThreshold);
  tl->addWidget(PValueEdit, 2, 1);
  TValueLMDTrackBar = new QSlider(Qt::Horizontal, GroupThreshold);
  TValueLMDTrackBar->setTickPosition(QSlider::TicksBothSides);
  tl->addWidget(TValueLMDTrackBar, 3, 0, 1, 2);
  top->addWidget(GroupThreshold);

  GroupBox1 = new QGroupBox(QStringLiteral("Export activations:"), this);
  auto *el = new QVBoxLayout(GroupBox1);
  ExportButton = new QPushButton(QStringLiteral("Export as..."), GroupBox1);
  ExportToStealthRadioButton = new QRadioButton(QStringLiteral("Colored"), GroupBox1);
  ExportToBrainlabRadioButton = new QRadioButton(QStringLiteral("White pixels on greyscale"), GroupBox1);
  el->addWidget(ExportButton);
  el->addWidget(ExportToStealthRadioButton);
  el->addWidget(ExportToBrainlabRadioButton);
  top->addWidget(GroupBox1);
  ShowBoldFormButton = new QPushButton(QStringLiteral("Analysis settings..."), this);
  HelpButton = new QPushButton(QStringLiteral("Help"), this);
  top->addWidget(ShowBoldFormButton);
  top->addWidget(HelpButton);

  ContrastPopupMenu = new QMenu(this);
  for (int i = 0; i < 5; ++i) {
    QAction *a = ContrastPopupMenu->addAction(QString::fromUtf8(kColourNames[i]));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] { ColorItemClick(i); });
    ColorItems.push_back(a);
  }
  // The ticks are set each time the menu opens, since they belong to whichever map is selected at
  // that moment.
  connect(ContrastPopupMenu, &QMenu::aboutToShow, this, [this] { SetColorItemClick(); });

  // Wraps a member handler so that an exception ends in a message; Qt does not support exceptions
  // that leave a slot.
  auto guard = [this](auto f) {
    return [this, f] {
      try {
        (this->*f)();
      } catch (const std::exception &e) {
        showGeneralMessage(itError, dtOK, "Error", e.what());
      }
    };
  };
  connect(listContrast, &QListWidget::itemClicked, this, guard(&TBOLDFrame::listContrastClick));
  connect(listContrast, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
    // The signal comes for other changes of an item too, so changes made while the page is being
    // filled are not taken for a user's tick.
    if (fInitialized)
      HideOverlayItemClick(listContrast->row(item));
  });
  // A drag gives many value changes and one release. The changes move the forms' thresholds at
  // once, and the release brings the final T to the 3D view.
  connect(TValueLMDTrackBar, &QSlider::valueChanged, this, guard(&TBOLDFrame::TValueTrackBarChange));
  connect(TValueLMDTrackBar, &QSlider::sliderReleased, this, guard(&TBOLDFrame::TValueTrackBarMouseUp));
  // The clicked signal is not sent by setChecked, so InitControls can set the boxes and radio
  // buttons without running their handlers.
  connect(CheckThresholdAll, &QCheckBox::clicked, this, guard(&TBOLDFrame::CheckThresholdAllClick));
  connect(ViewInMPRCheckBox, &QCheckBox::clicked, this, guard(&TBOLDFrame::ViewInMPRCheckBoxClick));
  connect(ViewIn3DCheckBox, &QCheckBox::clicked, this, guard(&TBOLDFrame::ViewIn3DCheckBoxClick));
  connect(SaveContrastButton, &QPushButton::clicked, this, guard(&TBOLDFrame::SaveContrastButtonClick));
  connect(ExportButton, &QPushButton::clicked, this, guard(&TBOLDFrame::ExportButtonClick));
  connect(ShowBoldFormButton, &QPushButton::clicked, this, guard(&TBOLDFrame::ShowBoldFormButtonClick));
  connect(HelpButton, &QPushButton::clicked, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(21, 12); });
  for (QRadioButton *r : {ExportToStealthRadioButton, ExportToBrainlabRadioButton})
    connect(r, &QRadioButton::clicked, this, [this, r] { ExportToRadioButtonClick(r); });
  TValueEdit->installEventFilter(new KeyFilter(this, [this](int key) { TValueEditKeyDown(key); }));
  PValueEdit->installEventFilter(new KeyFilter(this, [this](int key) { PValueEditKeyDown(key); }));
  // Each swatch stands beside its entry, however the list scrolls or is laid out.
  auto *placing = new GeometryFilter(this, [this] { PlaceSwatches(); });
  for (QWidget *w : std::initializer_list<QWidget *>{listContrast, listContrast->viewport(), listShape})
    w->installEventFilter(placing);
  connect(listContrast->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceSwatches(); });
  // The action's idle update: "View in 3D" follows the DTI page, which opens
  // and closes without telling this page.
  auto *idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, [this] { ViewIn3DActionUpdate(); });
  idle->start(250);
  // Sets the box right at once instead of after the first 250 ms.
  ViewIn3DActionUpdate();

  fDomain->attach(this);
  PipeLineController::getInstance()->attach(this);
  fDomain->SetRefWinDomainIF(TInteractionFrames::GetInstance()->GetActiveWinDomain());
  // Stands before the bar's start values, so that a value change they cause is ignored by
  // TValueTrackBarChange.
  fInitialized = false;
  fLargestT = 0.0;
  TValueLMDTrackBar->setRange(0, 100);
  TValueLMDTrackBar->setValue(0);
  TValueEdit->setText(QStringLiteral("0"));
  PValueEdit->setText(QStringLiteral("1"));
  // The export group is shown only if the host has the plug-in of this name; without a host it is
  // hidden as well.
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!host || !host->getPlugin("Studybase"))
    GroupBox1->hide();
}

TBOLDFrame::~TBOLDFrame() {
  // Detaching comes first, so that no notification reaches a frame that is already partly
  // destroyed.
  fDomain->detach(this);
  if (PipeLineController *p = PipeLineController::peekInstance())
    p->detach(this);
  fDomain.reset();
  // Deleting a swatch also takes it out of its parent's children, so the widget base class does
  // not delete it a second time.
  for (auto it = fSwatches.rbegin(); it != fSwatches.rend(); ++it)
    delete *it;
  fSwatches.clear();
}

// A scroll area takes ownership of the widget set in it and would delete the frame along with
// itself. The instance pointer is cleared only by DeleteInstance, so the frame has to be deleted
// that way before its area goes.
void TBOLDFrame::SetTheParent(QWidget *parent) {
  if (!parent)
    throw plat::Exception("TBOLDFrame::setParent(): Improper parent.");
  // A page of the interaction frames scrolls its frame.
  if (auto *scroll = qobject_cast<QScrollArea *>(parent))
    scroll->setWidget(this);
  else
    setParent(parent);
}

// The margins are only stored; they take effect at the next ResizeToParent, which uses the left,
// right and top ones.
void TBOLDFrame::SetParentMargins(short left, short right, short top, short bottom) {
  fMarginLeft = left, fMarginRight = right, fMarginTop = top, fMarginBottom = bottom;
}

void TBOLDFrame::ResizeToParent() {
  // Inside a scroll area the parent is the viewport, so the frame takes the visible width.
  QWidget *p = parentWidget();
  if (!p)
    throw plat::Exception("TBOLDFrame::resizeToParent(): Missing parent.");
  move(fMarginLeft, fMarginTop);
  // A parent 253 wide with a right margin of 3 gives 250; the width never falls below 1, and the
  // height stays as it is.
  resize(std::max(1, p->width() - fMarginRight), height());
}

void TBOLDFrame::Show() {
  if (!parentWidget())
    throw plat::Exception("TBOLDFrame::Show(): Missing parent.");
  show();
}

// InitControls can reach ShowOverlays, which returns at once until SetBoldForms has run for the
// first time and set fInitialized. ResizeToParent needs the parent that SetTheParent gave.
void TBOLDFrame::Init() {
  InitControls();
  ResizeToParent();
  SetBoldForms();
  UpdateTMax();
  PlaceTrackAtTValue();
}

void TBOLDFrame::InitControls() {
  // The choice is held in a static of BOLDAttrib, so it outlives the page and a page opened later
  // starts with it.
  ViewInMPRCheckBox->setChecked(BOLDAttrib::ViewContrastsInMPR);
  const bool grey = GeneralSettings::GetInstance()->mapOvlToGreyscale;
  ExportToStealthRadioButton->setChecked(!grey);
  ExportToBrainlabRadioButton->setChecked(grey);
  TIconManager::SetGlyph(ShowBoldFormButton, 24);
  TIconManager::SetGlyph(SaveContrastButton, 62);
  TIconManager::SetGlyph(ExportButton, 27);
  TIconManager::SetGlyph(HelpButton, 32);
  UpdateFrameSize();
  // The frame becomes usable here only if no processing task is pending; otherwise it stays
  // disabled until obsUpdate finds the task gone.
  SetFrameEnabled(false);
}

// The tag must be the row the swatch belongs to, as a press selects the row of that number. The
// swatch starts hidden and is shown once its map turns out to have an overlay.
void TBOLDFrame::AddColorBox(int tag) {
  auto *swatch = new QWidget(listShape);
  swatch->setFixedSize(16, 16);
  swatch->hide();
  swatch->setProperty("tag", tag);
  swatch->installEventFilter(new PressFilter(swatch, [this, tag] { listShapeMouseDown(tag); }));
  fSwatches.push_back(swatch);
  fSwatchColours.push_back(kRed);
  // Must follow the two push_back calls: PaintSwatch ignores an entry that is not in the vectors
  // yet.
  PaintSwatch(tag, kRed);
}

void TBOLDFrame::PaintSwatch(int entry, unsigned bgr) {
  if (entry < 0 || entry >= static_cast<int>(fSwatches.size()))
    return;
  fSwatchColours[static_cast<size_t>(entry)] = bgr;
  fSwatches[static_cast<size_t>(entry)]->setStyleSheet(Bgr(bgr));
}

void TBOLDFrame::PlaceSwatches() {
  // Both bounds are needed, because a swatch is added before its list item and a layout event may
  // arrive between the two.
  for (size_t e = 0; e < fSwatches.size() && static_cast<int>(e) < listContrast->count(); ++e) {
    const QRect row = listContrast->visualItemRect(listContrast->item(static_cast<int>(e)));
    // The list and the swatch column are siblings, so the position goes up to their common group
    // box and down again. A 16 wide swatch in the 20 wide column stands at x = 2.
    const QPoint top =
        listShape->mapFrom(GroupContrast, listContrast->viewport()->mapTo(GroupContrast, row.topLeft()));
    QWidget *swatch = fSwatches[e];
    swatch->move((listShape->width() - swatch->width()) / 2, top.y() + (row.height() - swatch->height()) / 2);
  }
}

// An entry out of range throws here, whereas EntryOverlay answers it with -1.
unsigned TBOLDFrame::SwatchColour(int entry) const { return fSwatchColours.at(static_cast<size_t>(entry)); }

bool TBOLDFrame::SwatchVisible(int entry) const {
  // Asks for the swatch's own state; isVisible would also be false whenever the page itself is not
  // on screen.
  return !fSwatches.at(static_cast<size_t>(entry))->isHidden();
}

// Gives -1 both for a row that does not exist and for a map that is listed but has no overlay on
// the reference window.
int TBOLDFrame::EntryOverlay(int entry) const {
  return entry >= 0 && entry < static_cast<int>(fEntryOverlays.size())
             ? fEntryOverlays[static_cast<size_t>(entry)]
             : -1;
}

void TBOLDFrame::FollowForms() {
  // A form may report a change while the page is filling its list or laying maps. Such a call only
  // leaves a note, and the running or following SetBoldForms takes the change in, instead of the
  // lists being cleared in the middle of a loop.
  if (fFollowing) {
    fFollowAgain = true;
    return;
  }
  SetBoldForms();
}

void TBOLDFrame::SetBoldForms() {
  // The selection stays with its window, on the contrast that window has
  // selected now (a contrast just added there, say): the page never moves a
  // window's selection away from what its user works on.
  TBoldForm *selectedForm = SelectedForm();
  // Form and contrast are read before the lists are cleared, since SelectedForm needs the old
  // vectors.
  const int selectedContrast = selectedForm ? selectedForm->listContrast->currentRow() : -1;
  fFollowing = true;
  do {
    fFollowAgain = false;
    fInitialized = false;
    // Clearing the list, filling it and setting its row would otherwise send signals to the
    // handlers while the vectors are incomplete.
    const QSignalBlocker block(listContrast);
    listContrast->clear();
    for (QWidget *swatch : fSwatches)
      delete swatch;
    fSwatches.clear();
    fSwatchColours.clear();
    fForms.clear();
    fEntryForms.clear();
    fEntryVisibility.clear();
    fEntryOverlays.clear();
    fDomain->ClearOverlays();
    WinDomainInterface *w = fDomain->GetRefDomain();
    OverlaySpecList *specs = w && w->hasOverlaySpecList() ? w->getOverlaySpecList() : nullptr;
    std::vector<std::pair<int, const void *>> laid;
    int row = -1;
    // A window whose series closed, or without an estimated model, has no
    // maps to list (nor a T and P to take).
    for (TBoldForm *form : TBoldForm::GetInstances()) {
      if (!form->ListsMaps())
        continue;
      // Each entry stores the position of its form in fForms: a form with two maps followed by one
      // with three gives 0, 0, 1, 1, 1. SelectedForm and actmap::EntryContrast work from this
      // vector.
      const int f = static_cast<int>(fForms.size());
      fForms.push_back(form);
      const TBoldForm::WindowList *maps = form->GetStatWinList();
      QListWidget *list = form->listContrast;
      for (int i = 0; i < list->count(); ++i) {
        const int entry = listContrast->count();
        // The swatch takes the count from before the item is added, which is the row the item will
        // get.
        AddColorBox(entry);
        auto *item = new QListWidgetItem(list->item(i)->text(), listContrast);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        fEntryForms.push_back(f);
        // An overlay index means something only in the window it was laid in, so a form laid on
        // another structural gives -1 and its maps are listed without a swatch.
        const int overlay = form->GetStructuralDomain() == w ? form->MapOverlay(i) : -1;
        const OverlaySpec *spec = specs && overlay >= 0 && overlay < static_cast<int>(specs->size())
                                      ? (*specs)[static_cast<size_t>(overlay)]
                                      : nullptr;
        // A ticked box marks a hidden map.
        item->setCheckState(spec && !spec->enabled ? Qt::Checked : Qt::Unchecked);
        // The index is kept only if the window has a specification for it, so a row with an index
        // of 0 or more had an overlay when the list was filled.
        fEntryOverlays.push_back(spec ? overlay : -1);
        fEntryVisibility.push_back(spec ? spec->enabled : true);
        if (form == selectedForm && i == selectedContrast)
          row = entry;
        if (!spec)
          continue;
        // The swatch and the 3D view take the colour the map is drawn in.
        const int type = static_cast<int>(spec->paletteType);
        if (auto bgr = actmap::SwatchOfType(type))
          PaintSwatch(entry, *bgr);
        fSwatches[static_cast<size_t>(entry)]->show();
        fDomain->SetOverlayVisibility(overlay, spec->enabled);
        if (auto colour = actmap::ColourOfType(type)) {
          const actmap::MapColourSpec &c = actmap::ColourSpec(*colour);
          fDomain->SetOverlayColor(overlay, c.rgb[0], c.rgb[1], c.rgb[2]);
        } else {
          fDomain->SetOverlayColor(overlay, -1, 0, 0);
        }
        // The form's map list must have an element for every row of its own contrast list, as both
        // are read with the same index.
        laid.emplace_back(overlay, (*maps)[static_cast<size_t>(i)]);
      }
    }
    if (row < 0 && listContrast->count() > 0)
      row = 0;
    listContrast->setCurrentRow(row);
    // UpdateTMax can only raise the value, so it starts from zero again here; otherwise the
    // largest t of a closed form would remain.
    fLargestT = 0.0;
    UpdateTMax();
    // The T and P of the window whose map is selected; nothing listed,
    // nothing to threshold.
    const bool any = row >= 0;
    for (QWidget *c : std::initializer_list<QWidget *>{TValueLMDTrackBar, TValueEdit, PValueEdit})
      c->setEnabled(any);
    if (TBoldForm *source = SelectedForm()) {
      {
        // Not the position: the form's bar maps with its own largest t, this
        // one with the largest of all forms (placed at the T below).
        const QSignalBlocker bar(TValueLMDTrackBar);
        TValueLMDTrackBar->setRange(source->TValueLMDTrackBar->minimum(),
                                    source->TValueLMDTrackBar->maximum());
      }
      fInitialized = true;
      // The list's signals are blocked, so the selection is handled by a direct call. It copies
      // the form's T and P into the fields, from which the next two lines read them.
      listContrastClick();
      fDomain->SetTValue(TValueEdit->text().toDouble());
      fDomain->SetPValue(PValueEdit->text().toDouble());
    } else {
      TValueEdit->clear();
      PValueEdit->clear();
      // With no row selected, -1 stands for no overlay, both here and in the domain.
      fCurrentOverlay = -1;
      fDomain->SetCurrentOverlay(-1);
    }
    PlaceTrackAtTValue();
    PlaceSwatches();
    // The 3D view reads the overlays when they are shown: maps laid, gone or
    // moved show it anew.
    std::sort(laid.begin(), laid.end());
    // Sorting made the pairs independent of the order in which the forms came, so a mere change of
    // that order does not switch the 3D view off and on.
    if (laid != fLaid) {
      fLaid = laid;
      fDomain->SetShowOverlay(false);
      if (!laid.empty() && ViewIn3DCheckBox->isChecked())
        fDomain->SetShowOverlay(true);
    }
  } while (fFollowAgain);
  // Cleared only after the last pass, so a change reported during any pass asks for one more.
  fFollowing = false;
  fInitialized = true;
}

void TBOLDFrame::UpdateOverlaysCoreg() {
  for (TBoldForm *f : fForms)
    fDomain->UpdateMapsCoregistration(f->GetStatWinList());
}

void TBOLDFrame::UpdateTMax() {
  const double before = fLargestT;
  // Forms with largest t of 4.2 and 7.5 give 7.5, the value at the end of the page's bar.
  for (TBoldForm *f : fForms)
    fLargestT = std::max(fLargestT, f->GetTMax());
  // A larger largest t rescales the bar: it moves to where the T-Value now is.
  if (fLargestT != before)
    PlaceTrackAtTValue();
}

void TBOLDFrame::UpdateFrameSize() {
  if (parentWidget())
    parentWidget()->update();
}

void TBOLDFrame::ClearListContrast() { listContrast->clear(); }

void TBOLDFrame::HideOverlays() {
  if (!fInitialized)
    return;
  if (WinDomainInterface *w = fDomain->GetRefDomain())
    w->deleteOverlay(false);
  fDomain->SetShowOverlay(false);
}

int TBOLDFrame::Selected() const { return listContrast->currentRow(); }

TBoldForm *TBOLDFrame::SelectedForm() const {
  const int s = Selected();
  // The row is -1 without a selection and can lie past the end while the vectors are empty; both
  // give no form.
  if (s < 0 || s >= static_cast<int>(fEntryForms.size()))
    return nullptr;
  return fForms[static_cast<size_t>(fEntryForms[static_cast<size_t>(s)])];
}

// ---- Thresholds

void TBOLDFrame::SetTrackPosition(double t) {
  // Sends valueChanged when the position moves. A caller therefore clears fInitialized or blocks
  // the bar's signals around it, or the change would be applied as if the user had dragged the
  // bar.
  TValueLMDTrackBar->setValue(actmap::TrackPosition(t, fLargestT, TValueLMDTrackBar->maximum()));
}

void TBOLDFrame::PlaceTrackAtTValue() {
  const QSignalBlocker bar(TValueLMDTrackBar);
  // An empty or unreadable field converts to 0, so the bar then goes to the place of t = 0.
  SetTrackPosition(TValueEdit->text().toDouble());
}

// Reads T from the position of the page's bar and not from the T field, so a caller with a typed
// value has to move the bar first. With apply false the form's texts, bar and overlay thresholds
// change, but SetThreshold and UpdateTMaps are not called.
void TBOLDFrame::UpdateTValue(TBoldForm *form, bool apply) {
  // The bar spans the largest t of all windows: a window takes at most its own.
  const double t = form->HeldT(
      actmap::TrackThreshold(TValueLMDTrackBar->value(), fLargestT, TValueLMDTrackBar->maximum()));
  form->TValueEdit->setText(QString::fromStdString(actmap::ThresholdText(t)));
  // The form's own bar follows its T-Value, in the form's own scale.
  form->SetTrackFromT(t);
  if (apply) {
    form->SetThreshold(t);
    // The form's P must be up to date before its text is copied to the page below.
    form->UpdatePValue(t);
    form->UpdateTMaps(t);
  } else {
    form->UpdatePValue(t);
  }
  form->UpdateOverlayThresholds(t);
  // The fields show the selected map's T and P, which another window's
  // largest t may not have cut.
  const TBoldForm *selected = SelectedForm();
  if (!selected || selected == form) {
    TValueEdit->setText(form->TValueEdit->text());
    PValueEdit->setText(form->PValueEdit->text());
  }
}

void TBOLDFrame::TellThreeD(double t, double p, bool every) {
  fDomain->SetPValue(p);
  // The 3D view reads the threshold-all flag at a T: with it, every map
  // takes the window minimum its 2D overlay has now, which leaves the maps
  // that did not move as they were.
  const bool lend = every && !fDomain->GetThresholdAll();
  // The flag is only lent: it is set for the one SetTValue call and cleared again, so it does not
  // stay on for later changes. If it was on already, it is left on.
  if (lend)
    fDomain->SetThresholdAll(true);
  fDomain->SetTValue(t);
  if (lend)
    fDomain->SetThresholdAll(false);
}

// Returns a copy, so a caller's loop keeps its forms even if fForms is rebuilt meanwhile. The
// result is empty if nothing is selected and the box is not ticked.
std::vector<TBoldForm *> TBOLDFrame::TargetForms() {
  if (CheckThresholdAll->isChecked())
    return fForms;
  if (TBoldForm *form = SelectedForm())
    return {form};
  return {};
}

void TBOLDFrame::listContrastClick() {
  TBoldForm *form = SelectedForm();
  if (!form)
    return;
  const int s = Selected();
  // Keeps the bar's signal, and a threshold report the form may send while its contrast changes,
  // from being handled as a new threshold.
  fInitialized = false;
  form->SetCurrentContrast(actmap::EntryContrast(fEntryForms, s));
  TValueEdit->setText(form->TValueEdit->text());
  PValueEdit->setText(form->PValueEdit->text());
  SetTrackPosition(TValueEdit->text().toDouble());
  fInitialized = true;
  // The overlay that is this entry's map, whatever the order the windows
  // laid their maps in.
  fCurrentOverlay = EntryOverlay(s);
  // Depends on fCurrentOverlay, which therefore has to be set just before.
  UpdateThresholdControls();
  fDomain->SetCurrentOverlay(fCurrentOverlay);
}

void TBOLDFrame::UpdateThresholdControls() {
  if (Selected() < 0)
    return;
  bool enabled = true;
  WinDomainInterface *w = fDomain->GetRefDomain();
  OverlaySpecList *specs = w && w->hasOverlaySpecList() ? w->getOverlaySpecList() : nullptr;
  // A hidden map cannot be thresholded on its own, so its controls are off unless \"Threshold all
  // maps\" is ticked, when they still serve the other maps. A map without an overlay keeps them
  // on.
  if (specs && fCurrentOverlay >= 0 && fCurrentOverlay < static_cast<int>(specs->size()) &&
      !(*specs)[static_cast<size_t>(fCurrentOverlay)]->enabled)
    enabled = CheckThresholdAll->isChecked();
  for (QWidget *c : std::initializer_list<QWidget *>{TValueLMDTrackBar, TValueEdit, PValueEdit})
    c->setEnabled(enabled);
}

void TBOLDFrame::TValueTrackBarChange() {
  if (!fInitialized)
    return;
  const bool all = CheckThresholdAll->isChecked();
  const std::vector<TBoldForm *> targets = TargetForms();
  for (TBoldForm *f : targets) {
    // The form has to know whether all its maps are meant before UpdateTValue applies the T.
    f->SetThresholdAll(all);
    UpdateTValue(f, true);
  }
  // A drag reaches the 3D view when the bar is released; a move by key,
  // wheel or a click beside the handle has no release to wait for.
  if (!targets.empty() && !TValueLMDTrackBar->isSliderDown())
    TellThreeD(TValueEdit->text().toDouble(), PValueEdit->text().toDouble(), AnyOwnAll(targets));
}

void TBOLDFrame::TValueTrackBarMouseUp() {
  if (!fInitialized)
    return;
  const std::vector<TBoldForm *> targets = TargetForms();
  if (targets.empty())
    return;
  // The last T is applied once more before the 3D view gets it, so forms and view end on the same
  // bar position.
  for (TBoldForm *f : targets)
    UpdateTValue(f, true);
  TellThreeD(TValueEdit->text().toDouble(), PValueEdit->text().toDouble(), AnyOwnAll(targets));
}

void TBOLDFrame::CheckThresholdAllClick() {
  if (!fInitialized)
    return;
  const bool all = CheckThresholdAll->isChecked();
  // Runs for every listed form whether the box was ticked or cleared, and each form takes the T at
  // the bar's present position.
  for (TBoldForm *f : fForms) {
    f->SetThresholdAll(all);
    UpdateTValue(f, true);
  }
  fDomain->SetThresholdAll(all);
  // The box decides whether the controls of a hidden map are usable, so they are set anew.
  UpdateThresholdControls();
}

void TBOLDFrame::TValueEditKeyDown(int key) {
  // The filter passes every key on; only Enter takes the value over, so half-typed numbers are not
  // applied.
  if (key != 13 || !TValueEdit->isEnabled())
    return;
  const std::string text = TValueEdit->text().trimmed().toStdString();
  // The check is made against the largest t of all listed forms. It can give up to two messages,
  // stop the entry, or replace the value, which is then written back to the field.
  const actmap::TValueCheck c = actmap::CheckTValue(text, true, fLargestT);
  if (!c.message.empty())
    Inform(c.message);
  if (!c.message2.empty())
    Inform(c.message2);
  if (!c.proceed)
    return;
  if (c.rewrite)
    TValueEdit->setText(QString::fromStdString(actmap::ThresholdText(c.value)));
  const std::vector<TBoldForm *> targets = TargetForms();
  for (TBoldForm *f : targets) {
    f->TValueEdit->setText(TValueEdit->text());
    // UpdateTValue reads the bar, so the typed T has to be placed there first. With the flag
    // cleared, that move does not also run TValueTrackBarChange.
    fInitialized = false;
    SetTrackPosition(c.value);
    fInitialized = true;
    UpdateTValue(f, true);
  }
  if (targets.empty())
    return;
  TellThreeD(c.value, PValueEdit->text().toDouble(), AnyOwnAll(targets));
}

void TBOLDFrame::PValueEditKeyDown(int key) {
  if (key != 13 || !PValueEdit->isEnabled())
    return;
  const actmap::PValueCheck c = actmap::CheckPValue(PValueEdit->text().trimmed().toStdString());
  if (!c.message.empty())
    Inform(c.message);
  if (!c.proceed)
    return;
  if (c.rewrite)
    PValueEdit->setText(QString::fromStdString(actmap::ThresholdText(c.value)));
  const std::vector<TBoldForm *> targets = TargetForms();
  for (TBoldForm *f : targets) {
    f->PValueEdit->setText(PValueEdit->text());
    double t = 0.0;
    // The two ends need no inversion: with a largest t of 7.5, P = 0 gives t = 7.5 and P = 1
    // leaves t at 0. Values between them are inverted by the form itself, so one P can give each
    // form a different T.
    if (c.value == 0.0)
      t = fLargestT;
    else if (c.value != 1.0)
      f->InverseBetaFunction(c.value, t);
    fInitialized = false;
    SetTrackPosition(t);
    fInitialized = true;
    // Goes through the bar like a typed T, and for the selected form it also copies the form's T
    // and P texts back into the page's fields.
    UpdateTValue(f, true);
  }
  if (targets.empty())
    return;
  // The 3D view re-thresholds at the T the P gave, as for a T typed.
  TellThreeD(TValueEdit->text().toDouble(), c.value, AnyOwnAll(targets));
}

void TBOLDFrame::FormThresholdChanged(TBoldForm *form, bool released) {
  // Reports are dropped while the page writes its controls or rebuilds its list, and when they
  // come from a form that is not listed.
  if (!fInitialized || fFollowing || std::find(fForms.begin(), fForms.end(), form) == fForms.end())
    return;
  const int s = Selected();
  const bool all = CheckThresholdAll->isChecked();
  // The form alone is not enough: its current contrast must also be the one of the selected row,
  // or the fields would show the threshold of a different map.
  const bool selected =
      SelectedForm() == form && form->listContrast->currentRow() == actmap::EntryContrast(fEntryForms, s);
  if (all) {
    // One T for every map, as the page's own T gives it.
    const double t = form->TValueEdit->text().toDouble();
    const bool formAll = form->CheckThresholdAll->isChecked();
    for (TBoldForm *f : fForms) {
      f->SetThresholdAll(true);
      // A form with its own box ticked has already moved all its maps, so it is left out;
      // otherwise it gets the T again for its remaining maps.
      if (f != form || !formAll)
        f->ApplyThreshold(t);
    }
  }
  if (all || selected) {
    // With every window at the T, the selected map's window shows what it holds.
    const TBoldForm *shown = all && SelectedForm() ? SelectedForm() : form;
    TValueEdit->setText(shown->TValueEdit->text());
    PValueEdit->setText(shown->PValueEdit->text());
    // Moves the bar without a signal, so the change is not sent back to the forms.
    PlaceTrackAtTValue();
  }
  // During a drag in the form only the page's fields and bar follow; the 3D view waits for the
  // release.
  if (!released)
    return;
  // The 3D view re-thresholds the selected map, or every map when the one
  // changed is another or the window moved all of its own.
  TellThreeD(TValueEdit->text().toDouble(), PValueEdit->text().toDouble(),
             !selected || form->CheckThresholdAll->isChecked());
}

// ---- Maps, colours and visibility

void TBOLDFrame::HideOverlayItemClick(int entry) {
  if (entry < 0 || entry >= static_cast<int>(fEntryVisibility.size()))
    return;
  // Ticking a box need not select its row. Selecting it here makes listContrastClick set
  // fCurrentOverlay to this entry's overlay, which the lines below change.
  listContrast->setCurrentRow(entry);
  listContrastClick();
  // The box says what the user wants, whatever the map showed before.
  const bool visible = listContrast->item(entry)->checkState() != Qt::Checked;
  fEntryVisibility[static_cast<size_t>(entry)] = visible;
  WinDomainInterface *w = fDomain->GetRefDomain();
  OverlaySpecList *specs = w && w->hasOverlaySpecList() ? w->getOverlaySpecList() : nullptr;
  // An entry without an overlay only has its wish recorded in fEntryVisibility.
  if (specs && fCurrentOverlay >= 0 && fCurrentOverlay < static_cast<int>(specs->size())) {
    (*specs)[static_cast<size_t>(fCurrentOverlay)]->enabled = visible;
    fDomain->SetCurrentOverlay(fCurrentOverlay);
    w->hideOverlay();
    fDomain->SetOverlayVisibility(fCurrentOverlay, visible);
  }
}

void TBOLDFrame::listShapeMouseDown(int tag) {
  if (tag < 0 || tag >= listContrast->count())
    return;
  listContrast->setCurrentRow(tag);
  listContrastClick();
  // Opens after the row is selected, because the menu sets its ticks from the selected map as it
  // appears.
  ContrastPopupMenu->popup(listContrast->mapToGlobal(QPoint(0, 0)));
}

void TBOLDFrame::SetColorItemClick() {
  const int o = EntryOverlay(Selected());
  WinDomainInterface *w = fDomain->GetRefDomain();
  OverlaySpecList *specs = w && w->hasOverlaySpecList() ? w->getOverlaySpecList() : nullptr;
  if (o < 0 || !specs || o >= static_cast<int>(specs->size()))
    return;
  if (auto c = actmap::ColourOfType(static_cast<int>((*specs)[static_cast<size_t>(o)]->paletteType)))
    for (int i = 0; i < 5; ++i)
      ColorItems[static_cast<size_t>(i)]->setChecked(i == static_cast<int>(*c));
}

// Changes the colour of the selected map everywhere it is held: the overlay's palette, the 3D
// view's colour, the swatch and the menu ticks. It does nothing for a map without an overlay.
void TBOLDFrame::ColorItemClick(int item) {
  const int s = Selected(), o = EntryOverlay(s);
  WinDomainInterface *w = fDomain->GetRefDomain();
  OverlaySpecList *specs = w && w->hasOverlaySpecList() ? w->getOverlaySpecList() : nullptr;
  if (o < 0 || !specs || o >= static_cast<int>(specs->size()) || item < 0 || item > 4)
    return;
  const actmap::MapColourSpec &c = actmap::ColourSpec(static_cast<actmap::MapColour>(item));
  (*specs)[static_cast<size_t>(o)]->paletteType = static_cast<PaletteType>(c.overlayType);
  fDomain->SetOverlayColor(o, c.rgb[0], c.rgb[1], c.rgb[2]);
  PaintSwatch(s, c.swatch);
  // Clicking a checkable action flips its tick, so choosing the present colour again would clear
  // it; setting all five leaves just the chosen one ticked.
  for (int i = 0; i < 5; ++i)
    ColorItems[static_cast<size_t>(i)]->setChecked(i == item);
  // The palette change call takes no index, so the window's current overlay is set to this map
  // before it.
  if (uint8_t *current = w->getCurrentOverlayIndexPtr())
    *current = static_cast<uint8_t>(o);
  w->cmOverlayPaletteChange();
}

void TBOLDFrame::ShowOverlays() { LayMaps(true); }

void TBOLDFrame::LayMaps(bool warn) {
  if (!fInitialized)
    return;
  WinDomainInterface *w = TInteractionFrames::GetInstance()->GetActiveWinDomain();
  // Comes first, because SetBoldForms compares each form's structural domain with this one to find
  // its overlays.
  fDomain->SetRefWinDomainIF(w);
  {
    // A window whose maps the structural holds already keeps them.
    fFollowing = true;
    // Giving a form a new structural may make it report back to the page. The flag above holds a
    // rebuild off until the loop ends, and the copy keeps the loop apart from fForms.
    const std::vector<TBoldForm *> forms = fForms;
    for (TBoldForm *f : forms)
      f->SetStructuralDomain(w, warn);
    fFollowing = false;
  }
  // Reads the overlay indices the forms have after laying; the ones held before may no longer fit.
  SetBoldForms();
  if (ViewIn3DCheckBox->isChecked())
    fDomain->SetShowOverlay(true);
}

void TBOLDFrame::ViewInMPRCheckBoxClick() {
  if (ViewInMPRCheckBox->isChecked()) {
    ShowOverlays();
  } else if (fInitialized) {
    // Unticking removes the overlays from the window and switches the 3D view of them off too.
    if (WinDomainInterface *w = fDomain->GetRefDomain())
      w->deleteOverlay(false);
    fDomain->SetShowOverlay(false);
  }
  BOLDAttrib::ViewContrastsInMPR = ViewInMPRCheckBox->isChecked();
}

void TBOLDFrame::ViewIn3DCheckBoxClick() { fDomain->SetShowOverlay(ViewIn3DCheckBox->isChecked()); }

void TBOLDFrame::ViewIn3DActionUpdate() {
  ViewIn3DCheckBox->setEnabled(TInteractionFrames::GetInstance()->IsDTIActive());
}

void TBOLDFrame::ExportToRadioButtonClick(QRadioButton *sender) {
  // Any button other than the coloured one means greyscale. The setting is saved at once, and
  // InitControls reads it for the next page.
  GeneralSettings::GetInstance()->mapOvlToGreyscale = sender != ExportToStealthRadioButton;
  GeneralSettings::GetInstance()->SaveToFile();
}

void TBOLDFrame::ExportButtonClick() {
  for (int i = 0; i < listContrast->count(); ++i) {
    // Each row is selected in turn, since listContrastClick is what sets fCurrentOverlay; the last
    // row stays selected afterwards. A map called \"A\" is exported as \"A (Export)\".
    listContrast->setCurrentRow(i);
    listContrastClick();
    // A map not laid on the structural has no overlay to export.
    if (fCurrentOverlay >= 0)
      fDomain->ExportOverlay(fCurrentOverlay, listContrast->item(i)->text().toStdString() + " (Export)");
  }
}

void TBOLDFrame::SaveContrastButtonClick() {
  size_t maps = 0;
  // A form may have no map list, and a list may hold null windows, so only real windows are
  // counted before anything is saved.
  for (TBoldForm *f : fForms)
    if (const TBoldForm::WindowList *list = f->GetStatWinList())
      maps += static_cast<size_t>(std::count_if(list->begin(), list->end(),
                                                [](const WinDomainInterface *w) { return w != nullptr; }));
  if (maps == 0) {
    Inform("There are no activation maps to save.");
    return;
  }
  for (TBoldForm *f : fForms)
    fDomain->SaveMaps(f->GetStatWinList());
}

void TBOLDFrame::ShowBoldFormButtonClick() {
  if (TBoldForm *form = SelectedForm())
    form->ShowAsSettings();
}

void TBOLDFrame::SetFrameEnabled(bool force) {
  // With force set, the pending task is not asked about and the frame is enabled in any case.
  if (!force && PipeLineController::getInstance()->HasPendingTask("BoldProcessing")) {
    setEnabled(false);
    return;
  }
  // Maps are laid again whenever the frame becomes usable, so results of a finished run appear
  // without a click on the box.
  if (ViewInMPRCheckBox->isChecked())
    ShowOverlays();
  setEnabled(true);
}

void TBOLDFrame::obsUpdate(Observable *source, unsigned long long aspects) {
  PipeLineController *pipeline = PipeLineController::peekInstance();
  // The frame also observes its own domain; those notifications stop here, as only the pipeline's
  // are handled.
  if (!pipeline || source != pipeline || !Domain::containsAspect(aspects, 4))
    return;
  Task *task = pipeline->GetCurrentTask();
  if (task && task->GetTaskDescr() == "BoldProcessing") {
    // Tests again for a pending task, so the same call disables the frame while one waits and
    // enables it when none is left.
    SetFrameEnabled(false);
    // New results can have a larger t, which stretches the bar's scale.
    UpdateTMax();
  }
}
