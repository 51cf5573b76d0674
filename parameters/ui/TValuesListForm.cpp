/*
 * Lets the user edit a float list as text and hands it back through the caller's pointer. The
 * constructor writes one formatted value per line into the editor and remembers that text. Both OK
 * and Load go through SetValuesList, which splits the text with Lines, has TValuesListRules::Parse
 * judge it and leaves the numbers in fWorking. Only OKButtonClick writes to the caller's vector,
 * which therefore has to outlive the dialog.
 */
#include "parameters/ui/TValuesListForm.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The chooser is one static shared by all dialogs of the process, so an assignment through the
// returned reference affects every later load. The default is installed only once: after an empty
// function is assigned, a callable must be set before the next load.
std::function<QString(QWidget *)> &TValuesListForm::FileChooser() {
  static std::function<QString(QWidget *)> chooser = [](QWidget *parent) {
    QFileDialog dialog(parent, "Load list values from ASCII file");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({"Ascii text file (*.txt)", "All files (*)"});
    dialog.selectFile("Values.txt");
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
  };
  return chooser;
}

TValuesListForm::TValuesListForm(QWidget *owner, std::vector<float> *list, const QString &caption,
                                 const QString &description, bool mustMatchCount, bool mustIncrease)
    : QDialog(owner) {
  setWindowTitle("Values");
  auto *layout = new QGridLayout(this);
  ValuesDescriptorLabel = new QLabel;
  ValuesDescriptorLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(ValuesDescriptorLabel, 0, 0, 1, 3);
  auto *panel = new QFrame;
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  auto *panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  MCEdit = new QPlainTextEdit;
  MCEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MCEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  panelLayout->addWidget(MCEdit);
  layout->addWidget(panel, 1, 0, 1, 3);
  Label1 = new QLabel("NB: One value per line");
  layout->addWidget(Label1, 2, 0, 1, 3);
  LoadFromFileButton = new QPushButton("Load...");
  CancelButton = new QPushButton("Cancel");
  OKButton = new QPushButton("OK");
  OKButton->setDefault(true);
  layout->addWidget(LoadFromFileButton, 3, 0);
  layout->addWidget(CancelButton, 3, 1);
  layout->addWidget(OKButton, 3, 2);
  connect(LoadFromFileButton, &QPushButton::clicked, this, &TValuesListForm::LoadFromFileButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(OKButton, &QPushButton::clicked, this, &TValuesListForm::OKButtonClick);

  CreateBitmaps();
  values = list;
  setWindowTitle(caption);
  ValuesDescriptorLabel->setText(description);
  MCEdit->setEnabled(true);
  MCEdit->clear();
  checkCount = mustMatchCount;
  requireIncreasing = mustIncrease;
  if (values) {
    QStringList lines;
    for (float v : *values)
      lines << QString::fromStdString(TValuesListRules::FormatValue(v));
    MCEdit->setPlainText(lines.join('\n'));
  }
  // Read back from the editor instead of taken from the joined lines, so that OKButtonClick
  // compares two texts that went through the same widget.
  fOpeningText = MCEdit->toPlainText();
}

void TValuesListForm::CreateBitmaps() {
  TIconManager::SetGlyph(LoadFromFileButton, TIconManager::eiOpen);
  TIconManager::SetGlyph(CancelButton, TIconManager::eiCancel);
  TIconManager::SetGlyph(OKButton, TIconManager::eiOk);
}

// One trailing line break is dropped, so "1\n2\n" gives two lines and not a third empty one.
std::vector<std::string> TValuesListForm::Lines() const {
  QString text = MCEdit->toPlainText();
  std::vector<std::string> lines;
  // Splitting an empty string would yield one empty line; returning here lets SetValuesList tell
  // an empty editor from a list without numbers.
  if (text.isEmpty())
    return lines;
  if (text.endsWith('\n'))
    text.chop(1);
  for (const QString &line : text.split('\n'))
    lines.push_back(line.toStdString());
  return lines;
}

// An empty editor or a null list is refused without a message, before values->size() is read.
bool TValuesListForm::SetValuesList() {
  const std::vector<std::string> lines = Lines();
  if (lines.empty() || !values)
    return false;
  TValuesListRules::Result r = TValuesListRules::Parse(lines, values->size(), checkCount, requireIncreasing);
  for (const std::string &m : r.messages)
    TMessageBoxes::ShowMessage(QString::fromStdString(m));
  // A refused list can still land in fWorking: 0, 500, 500 fails the increasing check but comes
  // back with its values. fWorking may be handed over only after a return of true; an empty result
  // leaves its former content.
  if (!r.values.empty())
    fWorking = std::move(r.values);
  return r.accepted;
}

void TValuesListForm::LoadFromFileButtonClick() {
  const QString file = FileChooser()(this);
  if (file.isEmpty())
    return;
  // Cleared before reading, so a file that cannot be read leaves an empty editor, while a
  // cancelled choice has already returned and keeps the text.
  MCEdit->clear();
  plat::TStringList lines;
  try {
    lines.LoadFromFile(file.toStdString());
  } catch (const plat::Exception &e) {
    TMessageBoxes::ShowMessage(QString::fromStdString(e.Message()));
    return;
  }
  QStringList text;
  for (const std::string &line : lines.Lines())
    text << QString::fromStdString(line);
  MCEdit->setPlainText(text.join('\n'));
  // The count is that of the parsed numbers, not of the lines in the file. A refused file stays in
  // the editor for correction.
  if (SetValuesList())
    TMessageBoxes::ShowMessage(QString("Successfully loaded %1 datapoints from file").arg(fWorking.size()));
}

void TValuesListForm::OKButtonClick() {
  // The opening text is checked too, so a list that breaks the rules is refused even when
  // unedited. Passing this check also guarantees that values is not null below.
  if (!SetValuesList()) {
    setResult(0);
    return;
  }
  // The text shown at opening stands for the caller's values themselves,
  // not for their 4-digit display.
  if (MCEdit->toPlainText() != fOpeningText)
    *values = fWorking;
  done(QDialog::Accepted);
}
