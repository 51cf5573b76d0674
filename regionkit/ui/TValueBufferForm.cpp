/*
 * Shows the stored regions of an image as a table and turns button clicks into messages to the
 * window that owns the images. The form observes the domain: notifications rebuild the table,
 * activate a region, change the title or cut the form's links when the domain goes. Copy and save
 * format their rows through TableRows, while activating, replacing and deleting a region go out
 * through Request with the selected row. The pointers to owner, images, domain and shown image are
 * borrowed, so they are cleared together once the domain announces its end.
 */
#include "regionkit/ui/TValueBufferForm.h"

#include "parameters/RoiAttrib.h"
#include "regionkit/ValueBufferTable.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/StringEdit.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"
#include "utilities/ui/TUiGlobals.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace regionkit;

namespace {
// The numbers of the messages sent to the owner. RoiChartUiTest compares some of them as literals,
// so a change here has to be made there as well.
constexpr uint32_t kBufferClosed = 0x84C4;
constexpr uint32_t kActivateRoi = 0x84D8;
constexpr uint32_t kDeleteRoi = 0x84EC;
constexpr uint32_t kReplaceRoi = 0x8514;
constexpr uint32_t kSaveBuffer = 0x865E;
// Turns an aspect number into its bit in the observer mask: Aspect(3) is 8. The operand is
// unsigned long long because the mask has that width.
constexpr unsigned long long Aspect(int n) { return 1ULL << n; }
// The aspects this form reacts to; obsUpdate drops a notification that has none of them, so a new
// branch there needs its bit here too.
constexpr unsigned long long kAspects = Aspect(0) | Aspect(3) | Aspect(23) | Aspect(28) | Aspect(29);
} // namespace

// Returns a reference to one function shared by the whole program, so assigning to it replaces the
// file dialog, which lets a test run without user input. The replacement stays in force until
// another is assigned.
std::function<QString(QWidget *)> &TValueBufferForm::FileChooser() {
  static std::function<QString(QWidget *)> chooser = [](QWidget *parent) {
    return QFileDialog::getSaveFileName(parent, "Save value buffer", "ROIvalues.txt",
                                        "Multi ROI value files (*.txt);;All files (*.*)");
  };
  return chooser;
}

TValueBufferForm::TValueBufferForm(QWidget *parent, RoiMessageTarget *owner, ImageList *images,
                                   WinDomainInterface *domain)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint), owner(owner), images(images), domain(domain) {
  // Closing frees the form, so it has to be created with new, and pointers to it held elsewhere
  // must cope with its disappearance.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("ROI Buffer");
  resize(843, 365);
  auto *box = new QVBoxLayout(this);
  auto *top = new QHBoxLayout();
  CopyToClipboardButton = new QPushButton("Copy", this);
  CopyToClipboardButton->setToolTip("Copy data to clipboard");
  SaveAllButton = new QPushButton("Save all...", this);
  SaveRoiBufferButton = new QPushButton("Save buffer...", this);
  DeleteRoiButton = new QPushButton("Delete ROI", this);
  UpdateRoiButton = new QPushButton("Update ROI", this);
  DeleteBufferButton = new QPushButton("Delete buffer", this);
  HelpButton = new QPushButton("Help", this);
  for (QPushButton *b : {CopyToClipboardButton, SaveAllButton, SaveRoiBufferButton, DeleteRoiButton,
                         UpdateRoiButton, DeleteBufferButton, HelpButton})
    top->addWidget(b);
  CurrentImageLabel = new QLabel(" Image # ", this);
  QFont bold = CurrentImageLabel->font();
  bold.setBold(true);
  CurrentImageLabel->setFont(bold);
  top->addWidget(CurrentImageLabel);
  top->addWidget(new QLabel("Number of decimals:", this));
  DecimalsSpinEdit = new QSpinBox(this);
  DecimalsSpinEdit->setRange(0, 8);
  DecimalsSpinEdit->setValue(1);
  top->addWidget(DecimalsSpinEdit);
  AutoDecCheckBox = new QCheckBox("Auto", this);
  AutoDecCheckBox->setChecked(true);
  top->addWidget(AutoDecCheckBox);
  box->addLayout(top);
  RoiBufferList = new QTreeWidget(this);
  RoiBufferList->setRootIsDecorated(false);
  RoiBufferList->setSelectionBehavior(QAbstractItemView::SelectRows);
  RoiBufferList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  RoiBufferList->setHeaderLabels({"ROI#", "Mean", "SD", "Area (mm^2)", "ROI Type"});
  RoiBufferList->setColumnWidth(0, 41);
  box->addWidget(RoiBufferList, 1);

  connect(CopyToClipboardButton, &QPushButton::clicked, this, &TValueBufferForm::CopyToClipboardButtonClick);
  connect(SaveAllButton, &QPushButton::clicked, this, &TValueBufferForm::SaveAllButtonClick);
  connect(SaveRoiBufferButton, &QPushButton::clicked, this, &TValueBufferForm::SaveRoiBufferButtonClick);
  connect(DeleteRoiButton, &QPushButton::clicked, this, &TValueBufferForm::DeleteRoiButtonClick);
  connect(UpdateRoiButton, &QPushButton::clicked, this, &TValueBufferForm::UpdateRoiButtonClick);
  connect(DeleteBufferButton, &QPushButton::clicked, this, &TValueBufferForm::DeleteBufferButtonClick);
  // One handler serves both the Help button and F1.
  auto help = [] { HelpSeriesdesk::getInstance()->displaySection(20, 51); };
  connect(HelpButton, &QPushButton::clicked, this, help);
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, help);
  connect(AutoDecCheckBox, &QCheckBox::clicked, this, &TValueBufferForm::AutoDecCheckBoxClick);
  connect(RoiBufferList, &QTreeWidget::itemClicked, this, &TValueBufferForm::RoiBufferListClick);

  initObserver(domain);
  UpdateList(domain ? domain->getCurrentImage() : nullptr);
  AutoDecCheckBoxClick();
}

TValueBufferForm::~TValueBufferForm() { terminateObserver(); }

// Detaches from the previous observable before attaching to the new one, so calling it repeatedly
// does not leave the form attached twice. A null domain leaves it unattached.
void TValueBufferForm::initObserver(WinDomainInterface *newDomain) {
  terminateObserver();
  domain = newDomain;
  observable = domain ? domain->getObservable() : nullptr;
  if (observable)
    observable->attach(this);
}

// May be called repeatedly: closeEvent detaches first, and the destructor then finds a null
// observable and does nothing.
void TValueBufferForm::terminateObserver() {
  if (observable)
    observable->detach(this);
  observable = nullptr;
}

void TValueBufferForm::obsUpdate(Observable *source, unsigned long long aspects) {
  if (!source || source != observable || !(aspects & kAspects))
    return;
  // The end of the domain is handled before the other aspects and returns at once, since the
  // branches below dereference domain. With owner cleared, later clicks and the closing message
  // are dropped in Request.
  if (aspects & Aspect(0)) {
    terminateObserver();
    // The domain and its image window are going: nothing may reach them later.
    domain = nullptr;
    owner = nullptr;
    images = nullptr;
    shown = nullptr;
    return;
  }
  if (aspects & (Aspect(23) | Aspect(28)))
    UpdateList(domain->getCurrentImage());
  // This comes after the rebuild on purpose: if both aspects arrive together, the rebuild has
  // cleared the selection and row 0 of the new table is activated.
  if (aspects & Aspect(3))
    RoiBufferListClick();
  if (aspects & Aspect(29))
    setWindowTitle(QString::fromStdString("ROI Buffer - " + domain->getSeriesDescription()));
}

// The enabled state of the spin edit doubles as the "Auto" flag, which AutoDecCheckBoxClick
// maintains: disabled means the image's own decimals, or 1 without an image.
int TValueBufferForm::Decimals(const nImage *image) const {
  if (DecimalsSpinEdit->isEnabled())
    return DecimalsSpinEdit->value();
  return image ? image->decimals : 1;
}

// Rebuilds the table from scratch, which also drops the selection. An image without a region
// buffer still becomes the shown one and gets its caption and number; it just lists no rows.
void TValueBufferForm::UpdateList(nImage *image) {
  RoiBufferList->clear();
  const bool any = image != nullptr;
  for (QPushButton *b : {CopyToClipboardButton, SaveAllButton, DeleteBufferButton})
    b->setEnabled(any);
  if (!image)
    return;
  shown = image;
  shownNumber = image->imageNo;
  RoiBufferList->headerItem()->setText(3, QString::fromStdString(AreaCaption(image)));
  CurrentImageLabel->setText(QString("Image # %1").arg(image->imageNo));
  if (!image->roiBuffers)
    return;
  const bool overlay = domain && domain->getShowOverlayRoiData();
  for (const BufferListRow &r : BufferListRows(image, Decimals(image), overlay))
    new QTreeWidgetItem(RoiBufferList, {QString::fromStdString(r.number), QString::fromStdString(r.mean),
                                        QString::fromStdString(r.sd), QString::fromStdString(r.area),
                                        QString::fromStdString(r.type)});
}

std::vector<std::string> TValueBufferForm::TableRows(const nImage *image) const {
  const bool overlay = domain && domain->getShowOverlayRoiData();
  // The area heading is read back from column 3 of the list, where UpdateList put it with its
  // unit. Moving that column means changing the index in both places.
  return BufferTableRows(image, Decimals(image), overlay, RoiBufferList->headerItem()->text(3).toStdString());
}

// Gives the zero-based row of the selection, or -1 if nothing is selected.
int TValueBufferForm::SelectedRow() const {
  const QList<QTreeWidgetItem *> items = RoiBufferList->selectedItems();
  return items.isEmpty() ? -1 : RoiBufferList->indexOfTopLevelItem(items.first());
}

// Sends a message with the row as its parameter. Messages that concern no particular row pass -1,
// which goes out as 0.
void TValueBufferForm::Request(uint32_t message, int row) {
  if (!owner)
    return;
  // The row travels in the 16 bits at byte 16 of the record: the low word of LParam.
  SendRoiMessage(owner, message, 0, row >= 0 ? static_cast<uint16_t>(row) : 0);
}

void TValueBufferForm::RoiBufferListClick() {
  // While the domain has a segment dialog, a click activates nothing.
  if (!shown || !shown->roiBuffers || (domain && domain->hasSegmentDialog()))
    return;
  // Without a selection, as after a rebuild, the first region is activated.
  Request(kActivateRoi, std::max(SelectedRow(), 0));
}

void TValueBufferForm::DeleteRoiButtonClick() {
  // Unlike activation, deleting has no fallback row: without a selection nothing is sent.
  if (!shown || !shown->roiBuffers || SelectedRow() < 0)
    return;
  Request(kDeleteRoi, SelectedRow());
}

void TValueBufferForm::UpdateRoiButtonClick() {
  if (!shown || !shown->roiBuffers || SelectedRow() < 0)
    return;
  Request(kReplaceRoi, SelectedRow());
}

void TValueBufferForm::SaveRoiBufferButtonClick() { Request(kSaveBuffer, -1); }

void TValueBufferForm::DeleteBufferButtonClick() {
  // Goes straight to the domain instead of through a message; the table is not touched here but
  // follows when the domain notifies a change.
  if (domain)
    domain->clearRoiBuffer();
}

void TValueBufferForm::CopyToClipboardButtonClick() {
  const std::vector<std::string> rows = TableRows(shown);
  if (rows.empty()) {
    TMessageBoxes::ShowMessage("Nothing to copy!");
    return;
  }
  StringEdit list;
  for (const std::string &r : rows)
    list.add(r);
  list.copyToClipboard();
}

void TValueBufferForm::SaveAllButtonClick() {
  const QString path = FileChooser()(this);
  // An empty path means the user cancelled, so no message appears. The path is asked for before
  // the rows are gathered, hence "Nothing to save!" can follow a chosen file, which is then not
  // written.
  if (path.isEmpty())
    return;
  StringEdit list;
  if (images)
    for (int i = 0; i < images->Count(); ++i)
      for (const std::string &r : TableRows(images->getItem(i)))
        list.add(r);
  if (list.getCount() == 0) {
    TMessageBoxes::ShowMessage("Nothing to save!");
    return;
  }
  try {
    list.saveToFile(path.toStdString());
  } catch (const std::exception &e) {
    // A failed write is reported and the form stays open, so another file can be tried.
    TMessageBoxes::ShowMessage(e.what());
  }
}

void TValueBufferForm::AutoDecCheckBoxClick() { DecimalsSpinEdit->setEnabled(!AutoDecCheckBox->isChecked()); }

void TValueBufferForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  const std::pair<QPushButton *, int> glyphs[] = {
      {CopyToClipboardButton, 11}, {SaveAllButton, 62},   {SaveRoiBufferButton, 62}, {DeleteRoiButton, 18},
      {DeleteBufferButton, 18},    {UpdateRoiButton, 47}, {HelpButton, 32}};
  for (const auto &[button, image] : glyphs)
    TIconManager::SetGlyph(button, image);
  const RoiAttrib *a = RoiAttrib::GetInstance();
  // Restored from its icon, it stays where it was.
  if (!event->spontaneous())
    TUiGlobals::PlaceInWorkArea(this, TUiGlobals::StoredPosition(a->BufferPosition));
}

void TValueBufferForm::closeEvent(QCloseEvent *event) {
  RoiAttrib *a = RoiAttrib::GetInstance();
  // The position is put into the shared settings before they are written, so it holds for the next
  // form of this session even if writing the file fails. Such a failure is shown but does not keep
  // the form open.
  a->BufferPosition[0] = x();
  a->BufferPosition[1] = y();
  try {
    a->SaveToFile();
  } catch (const std::exception &e) {
    TMessageBoxes::ShowMessage(e.what());
  }
  // Detaching comes before the closing message, so nothing the owner does in response can reach
  // this form as a notification.
  terminateObserver();
  Request(kBufferClosed, -1);
  event->accept();
}
