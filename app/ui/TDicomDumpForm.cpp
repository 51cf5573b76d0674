/*
 * Shows the DICOM header of a domain's current image as text in a window that stays open beside
 * the image and follows its changes. Fetch fills the full listing, MakeSimple derives the compact
 * table from it, and AddDcmInfo puts one of the two into the memo as the check box says, so they
 * have to run in that order. The form observes the domain until it closes, is destroyed or hears
 * that the domain is ending. Searching and copying work on the memo's text, while saving writes
 * from the two stored lists.
 */
#include "app/ui/TDicomDumpForm.h"

#include "app/ui/TBaseWin.h"
#include "app/view/DicomDumpTable.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileReplace.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TImageList.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextCursor>
#include <QVBoxLayout>

#include <memory>

namespace {

// The aspects obsUpdate reacts to; all others are turned away at its start. A new branch there
// needs its number added here as well.
const unsigned long long kAspects =
    Domain::makeAspectSet(0) | Domain::makeAspectSet(23) | Domain::makeAspectSet(29);

QString Joined(const std::vector<std::string> &lines) {
  QStringList out;
  for (const std::string &line : lines)
    out << QString::fromStdString(line);
  return out.join('\n');
}

} // namespace

TDicomDumpForm::TDicomDumpForm(QWidget *ownerWidget)
    : QDialog(ownerWidget, Qt::Window | Qt::WindowStaysOnTopHint), owner(ownerWidget) {
  BuildForm();
}

TDicomDumpForm::TDicomDumpForm(QWidget *ownerWidget, WinDomainInterface *d)
    : QDialog(ownerWidget, Qt::Window | Qt::WindowStaysOnTopHint), owner(ownerWidget) {
  BuildForm();
  initObserver(d);
  if (!domain)
    return;
  // The compact table is built from the full header, so this fetch has to come before MakeSimple.
  Fetch(false);
  MakeSimple();
  AddDcmInfo();
  if (domain->getIsMultiFrame()) {
    DetailsCheck->setText("Show frame spesific header information.");
    // For multi-frame data the full listing is now replaced by that of the frame, while the
    // compact table keeps the summary of the whole header. The check box thus switches between the
    // two. The memo needs no refresh, because the box starts unchecked and shows the compact
    // table.
    Fetch(true);
  }
  DicomDumpMemo->moveCursor(QTextCursor::Start);
}

// Detaching here keeps the observable from calling a form that no longer exists, even when the
// form is destroyed without having been closed.
TDicomDumpForm::~TDicomDumpForm() { terminateObserver(); }

void TDicomDumpForm::BuildForm() {
  setObjectName("DicomDumpForm");
  setWindowTitle("Dicom Dump");
  // Closing the window also deletes it, so a plain pointer to the form must not be used after
  // that.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  resize(664, 520);
  auto *layout = new QVBoxLayout(this);
  DicomDumpMemo = new QPlainTextEdit(this);
  DicomDumpMemo->setObjectName("DicomDumpMemo");
  DicomDumpMemo->setReadOnly(true);
  DicomDumpMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  DicomDumpMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  DicomDumpMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(DicomDumpMemo);
  auto *panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::Box);
  panel->setFixedHeight(60);
  auto *row = new QHBoxLayout(panel);
  DetailsCheck = new QCheckBox("Show all details", panel);
  DetailsCheck->setObjectName("DetailsCheck");
  row->addWidget(DetailsCheck);
  row->addStretch();
  HelpButton = new QPushButton(TIconManager::Icon(32), "Help", panel);
  SaveDumpButton = new QPushButton(TIconManager::Icon(62), "Save to file", panel);
  CloseButton = new QPushButton(TIconManager::Icon(8), "Close", panel);
  for (QPushButton *b : {HelpButton, SaveDumpButton, CloseButton}) {
    b->setFixedSize(97, 25);
    row->addWidget(b);
  }
  HelpButton->setObjectName("HelpButton");
  SaveDumpButton->setObjectName("SaveDumpButton");
  CloseButton->setObjectName("CloseButton");
  layout->addWidget(panel);

  SearchFind1 = new QAction("&Find...", this);
  SearchFind1->setObjectName("SearchFind1");
  SearchFind1->setStatusTip("Finds the specified text");
  SearchFind1->setToolTip("Find");
  SearchFind1->setShortcut(QKeySequence("Ctrl+F"));
  addAction(SearchFind1);
  HelpAction = new QAction("Help", this);
  HelpAction->setObjectName("HelpAction");
  HelpAction->setShortcut(QKeySequence("F1"));
  addAction(HelpAction);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  QAction *find = PopupMenu1->addAction("Find...");
  QAction *save = PopupMenu1->addAction("Save");
  PopupMenu1->addSeparator();
  QAction *copy = PopupMenu1->addAction("Copy");
  copy->setShortcut(QKeySequence("Ctrl+C"));
  PopupMenu1->addSeparator();
  QAction *close = PopupMenu1->addAction("Close");

  connect(DetailsCheck, &QCheckBox::toggled, this, [this] { AddDcmInfo(); });
  connect(SaveDumpButton, &QPushButton::clicked, this, &TDicomDumpForm::SaveDumpButtonClick);
  connect(save, &QAction::triggered, this, &TDicomDumpForm::SaveDumpButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
  connect(close, &QAction::triggered, this, &QWidget::close);
  connect(copy, &QAction::triggered, this, &TDicomDumpForm::Copy1Click);
  // The menu entry goes through the action, so menu and Ctrl+F share one path to the dialog.
  connect(find, &QAction::triggered, SearchFind1, &QAction::trigger);
  connect(SearchFind1, &QAction::triggered, this, &TDicomDumpForm::ShowFindDialog);
  connect(HelpButton, &QPushButton::clicked, HelpAction, &QAction::trigger);
  connect(HelpAction, &QAction::triggered, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(20, 12); });
  connect(DicomDumpMemo, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { PopupMenu1->popup(DicomDumpMemo->mapToGlobal(at)); });
}

void TDicomDumpForm::initObserver(WinDomainInterface *d) {
  // The former observable is left first, so the form is never attached to two at once. A null
  // domain simply leaves it unattached.
  terminateObserver();
  domain = d;
  if (domain) {
    observed = domain->getObservable();
    if (observed)
      observed->attach(this);
  }
}

void TDicomDumpForm::terminateObserver() {
  // May be called repeatedly: the closing, the destructor and the end of the domain all come
  // through here, and after the first time observed is null. The domain pointer itself is kept.
  if (observed)
    observed->detach(this);
  observed = nullptr;
}

void TDicomDumpForm::Fetch(bool frameOnly) {
  plat::TStringList *list = nullptr;
  domain->getDicomDump(&list, frameOnly);
  // The list that the domain hands out is owned and freed here. If none comes back, the listing is
  // empty.
  const std::unique_ptr<plat::TStringList> owned(list);
  fullListing = owned ? owned->Lines() : std::vector<std::string>();
}

void TDicomDumpForm::MakeSimple() {
  std::string fileName;
  if (domain)
    if (nImage *image = domain->getCurrentImage())
      fileName = image->filePath;
  // The file path goes in next to the listing; it is empty when there is no domain or no current
  // image.
  compactTable = MakeSimpleDump(fullListing, fileName);
}

void TDicomDumpForm::AddDcmInfo() {
  DicomDumpMemo->clear();
  DicomDumpMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Replacing the whole text loses cursor and selection, so callers that want to keep them must
  // save and restore them, as obsUpdate does.
  DicomDumpMemo->setPlainText(Joined(DetailsCheck->isChecked() ? fullListing : compactTable));
}

void TDicomDumpForm::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source != observed || !observed || !Domain::intersectsAspects(aspects, kAspects))
    return;
  // The end of the domain is handled first and returns at once, so the branches below do not ask
  // it for anything more.
  if (Domain::containsAspect(aspects, 0)) {
    terminateObserver();
    return;
  }
  if (Domain::containsAspect(aspects, 23)) {
    // The user's place in the text survives the change of image.
    const QTextCursor before = DicomDumpMemo->textCursor();
    const int start = before.selectionStart();
    const int length = before.selectionEnd() - start;
    fullListing.clear();
    // With multi-frame data only the frame's listing changes; the compact table made in the
    // constructor still holds. Otherwise both are made anew.
    if (domain->getIsMultiFrame()) {
      Fetch(true);
    } else {
      Fetch(false);
      MakeSimple();
    }
    AddDcmInfo();
    QTextCursor after = DicomDumpMemo->textCursor();
    const int end = static_cast<int>(DicomDumpMemo->toPlainText().size());
    after.setPosition(std::min(start, end));
    // Both ends are limited to the new text, which may be shorter. A bare cursor is widened to one
    // character: at 10 it selects 10 to 11, but in a text of 8 characters both ends land on 8.
    after.setPosition(std::min(start + (length == 0 ? 1 : length), end), QTextCursor::KeepAnchor);
    DicomDumpMemo->setTextCursor(after);
  }
  if (Domain::containsAspect(aspects, 29))
    setWindowTitle(QString::fromStdString("Dicom Dump - " + domain->getSeriesDescription()));
}

bool TDicomDumpForm::FindDialog1Find(const QString &text, bool matchCase) {
  const std::string memo = DicomDumpMemo->toPlainText().toStdString();
  const std::string needle = text.toStdString();
  // The search begins where the last hit ended. A miss leaves searchStart as it was.
  const long at = FindDumpText(memo, searchStart, needle, matchCase);
  if (at < 0) {
    TMessageBoxes::ShowMessage(QString::fromStdString(DumpNotFoundText(needle, matchCase)));
    return false;
  }
  // Offsets of the 8-bit text; the memo counts characters.
  const int from = QString::fromStdString(memo.substr(0, static_cast<size_t>(at))).size();
  // The length is counted in characters, as the memo does. An "é" before the hit takes two bytes
  // but one character, so byte offsets would put the selection too far right.
  const int length = text.size();
  QTextCursor c = DicomDumpMemo->textCursor();
  c.setPosition(from);
  c.setPosition(from + length, QTextCursor::KeepAnchor);
  DicomDumpMemo->setFocus();
  DicomDumpMemo->setTextCursor(c);
  // This position stays in bytes, to match the text searched. A hit at 40 with a 4-byte needle
  // makes the next search start at 44.
  searchStart = at + static_cast<long>(needle.size());
  return true;
}

void TDicomDumpForm::ShowFindDialog() {
  QDialog dialog(this);
  dialog.setWindowTitle("Find");
  auto *layout = new QVBoxLayout(&dialog);
  // The last search text is offered again when the dialog is reopened.
  auto *edit = new QLineEdit(findText, &dialog);
  auto *matchCase = new QCheckBox("Match case", &dialog);
  auto *buttons = new QDialogButtonBox(&dialog);
  QPushButton *next = buttons->addButton("Find Next", QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(edit);
  layout->addWidget(matchCase);
  layout->addWidget(buttons);
  // Find Next searches but leaves the dialog open, as only the rejecting buttons are connected to
  // closing it. Capturing the local widgets by reference works because exec returns before they go
  // out of scope.
  connect(next, &QPushButton::clicked, &dialog, [&] {
    findText = edit->text();
    FindDialog1Find(findText, matchCase->isChecked());
  });
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.exec();
  SearchFind1FindDialogClose();
}

bool TDicomDumpForm::SaveTo(const std::string &fileName) {
  std::string text;
  // The lines come from the stored list that the check box selects, not from the memo. Each one,
  // the last included, ends with a carriage return and line feed.
  for (const std::string &line : DetailsCheck->isChecked() ? fullListing : compactTable)
    text += line + "\r\n";
  // Any nonzero result means that the file was not written; the user is told and the caller gets
  // false.
  if (plat::ReplaceFileContents(fileName, text) != 0) {
    showGeneralMessage(itError, dtOK, "Velm - Error",
                       "Failed to save Dicom dump to file.\nCannot write \"" + fileName + "\".");
    return false;
  }
  return true;
}

void TDicomDumpForm::SaveDumpButtonClick() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Without a known documents folder the dialog starts at the root. The folder is created if
  // needed, so that the dialog can open in it.
  if (folder.isEmpty())
    folder = QDir::rootPath();
  QDir().mkpath(folder);
  QFileDialog dialog(this, "", folder, "Text files (*.txt)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("txt");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  SaveTo(dialog.selectedFiles().first().toStdString());
}

void TDicomDumpForm::Copy1Click() {
  // Qt returns selected text with U+2029 between paragraphs, which other programs would not show
  // as line breaks, so it is replaced by newlines.
  QGuiApplication::clipboard()->setText(
      DicomDumpMemo->textCursor().selectedText().replace(QChar(0x2029), '\n'));
}

void TDicomDumpForm::closeEvent(QCloseEvent *event) {
  // Detaching happens here and not only in the destructor, because the deletion comes later and
  // updates could still arrive in between.
  terminateObserver();
  event->accept();
  // A window can receive more than one close event, but the notice goes out once.
  if (closingSent)
    return;
  closingSent = true;
  emit ClosingNotice(0x820D);
  // Listeners get the signal whatever the owner is; an image window also gets the same number
  // through its message map.
  if (auto *win = qobject_cast<TBaseWin *>(owner)) {
    TMessage m;
    m.Msg = 0x820D;
    win->Dispatch(m);
  }
}
