#include "parameters/ui/TValuesListForm.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

// ---- rules

std::string TValuesListRules::FormatValue(double value) {
  constexpr int kDigits = 4;
  if (value == 0)
    return "0";
  // Round once to the significant digits, then lay them out.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*e", kDigits - 1, value);
  std::string s(buf);
  const bool negative = s[0] == '-';
  if (negative)
    s.erase(0, 1);
  const size_t e = s.find('e');
  const int exponent = std::atoi(s.c_str() + e + 1);
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  std::string out;
  if (exponent >= -5 && exponent < kDigits) {
    if (exponent >= 0) {
      std::string whole = digits.substr(0, std::min<size_t>(digits.size(), exponent + 1));
      whole.append(exponent + 1 - whole.size(), '0');
      out = whole;
      if (digits.size() > static_cast<size_t>(exponent + 1))
        out += "." + digits.substr(exponent + 1);
    } else {
      out = "0." + std::string(-exponent - 1, '0') + digits;
    }
  } else {
    out = digits.substr(0, 1);
    if (digits.size() > 1)
      out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  }
  return negative ? "-" + out : out;
}

TValuesListRules::Result TValuesListRules::Parse(const std::vector<std::string> &lines, size_t callerCount,
                                                 bool checkCount, bool requireIncreasing) {
  Result r;
  bool invalid = false;
  for (const std::string &line : lines) {
    double v = 0;
    if (!plat::TryStrToFloat(plat::Trim(line), v))
      continue; // not a number: skipped without a word
    const auto f = static_cast<float>(v);
    if (requireIncreasing && !r.values.empty() && !(f > r.values.back()))
      invalid = true;
    r.values.push_back(f);
  }
  if (invalid)
    r.messages.push_back("Invalid entries. List must contain values with increasing magnitude");
  if (r.values.empty())
    r.messages.push_back("No valid values found in list");
  if (checkCount && r.values.size() != callerCount) {
    r.messages.push_back("Incorrect number of x-values in list (" + std::to_string(r.values.size()) +
                         ").\nThe list should contain " + std::to_string(callerCount) + " entries.");
    r.values.clear();
    return r;
  }
  r.accepted = !invalid && !r.values.empty();
  return r;
}

// ---- dialog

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
  fOpeningText = MCEdit->toPlainText();
}

void TValuesListForm::CreateBitmaps() {
  TIconManager::SetGlyph(LoadFromFileButton, TIconManager::eiOpen);
  TIconManager::SetGlyph(CancelButton, TIconManager::eiCancel);
  TIconManager::SetGlyph(OKButton, TIconManager::eiOk);
}

std::vector<std::string> TValuesListForm::Lines() const {
  QString text = MCEdit->toPlainText();
  std::vector<std::string> lines;
  if (text.isEmpty())
    return lines;
  if (text.endsWith('\n'))
    text.chop(1);
  for (const QString &line : text.split('\n'))
    lines.push_back(line.toStdString());
  return lines;
}

bool TValuesListForm::SetValuesList() {
  const std::vector<std::string> lines = Lines();
  if (lines.empty() || !values)
    return false;
  TValuesListRules::Result r = TValuesListRules::Parse(lines, values->size(), checkCount, requireIncreasing);
  for (const std::string &m : r.messages)
    TMessageBoxes::ShowMessage(QString::fromStdString(m));
  if (!r.values.empty())
    fWorking = std::move(r.values);
  return r.accepted;
}

void TValuesListForm::LoadFromFileButtonClick() {
  const QString file = FileChooser()(this);
  if (file.isEmpty())
    return;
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
  if (SetValuesList())
    TMessageBoxes::ShowMessage(QString("Successfully loaded %1 datapoints from file").arg(fWorking.size()));
}

void TValuesListForm::OKButtonClick() {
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
