#pragma once
// What the analysis frames over a multi-channel domain (Layerblend's and
// Vesselscope's) show for their panels: the file dialog of a panel's
// request, the histogram options dialog over the plug-in's settings, and the
// button glyphs from the shared icon list.

#include "platform/rtl/Exception.h"
#include "plugins/layerblend/PanelFileDialog.h"
#include "regionkit/ui/TImHistOptionsForm.h"
#include "utilities/ui/TIconManager.h"

#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// "Name|pattern|..." as Qt's filter list; ".txt" stands for "*.txt".
inline QString TwinFilterOf(const std::string &filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1].trimmed();
    if (pattern.startsWith('.'))
      pattern.prepend('*');
    if (pattern == "*.*")
      pattern = "*";
    const QString name = parts[i].trimmed();
    out << (name.contains('(') ? name : name + " (" + pattern + ")");
  }
  return out.join(";;");
}

// The panel's file dialog; false when cancelled.
inline bool TwinFileDialog(QWidget *owner, const PanelFileDialog &request, std::string &path) {
  QFileDialog dialog(owner, QString::fromStdString(request.title), QString(), TwinFilterOf(request.filter));
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt).remove(0, 1));
  dialog.selectFile(QString::fromStdString(request.fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  path = dialog.selectedFiles().first().toStdString();
  return true;
}

// "MultiChannel Histogram Options" over the histogram settings of the
// plug-in's settings singleton, modal on the frame's histogram chart.
template <class Settings> void TwinHistOptionsDialog(QWidget *owner, RoiChart *chart, Settings &a) {
  HistOptionsSettings settings;
  settings.binCount = &a.histBinCount;
  settings.continuous = &a.histContinuous;
  settings.autoX = &a.histAutoXscale;
  settings.relFreq = &a.histRelFreq;
  settings.xMax = &a.histXscaleMax;
  settings.xMin = &a.histXscaleMin;
  TImHistOptionsForm form(owner, chart, "MultiChannel Histogram Options", settings);
  form.exec();
}

// One picture of the shared icon list and the buttons that show it.
struct TwinGlyph {
  int icon;
  std::vector<QPushButton *> buttons;
};

// The frame's glyph list in the given order: each picture is kept in
// `bitmaps` and set on its buttons.
inline void TwinCreateGlyphs(std::initializer_list<TwinGlyph> glyphs,
                             std::vector<std::unique_ptr<QImage>> &bitmaps) {
  for (const TwinGlyph &g : glyphs) {
    auto bitmap = std::make_unique<QImage>();
    try {
      TIconManager::GetInstance()->GetBitmap(TIconManager::elPlain, g.icon, *bitmap);
    } catch (const plat::Exception &) {
      // The program loads the pictures at start; without them the buttons show text only.
    }
    for (QPushButton *b : g.buttons)
      TIconManager::SetGlyph(b, g.icon);
    bitmaps.push_back(std::move(bitmap));
  }
}
