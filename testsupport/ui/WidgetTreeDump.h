#pragma once
// A text dump of a window's widget tree, for a diff between two builds of
// the same window (a builder split into parts must leave the window as it
// was). For every object under the root, in child order: its class, object
// name and every property (dynamic ones too); for every layout its items
// with their stretch, grid cell or form row; the window's focus chain; and
// every object's signal connections as QObject::dumpObjectInfo lists them
// (a connection to a functor shows its sender and signal, not the functor).
// An object is named by its path: class, object name and index among its
// siblings at each step from the root.
//
// WriteWidgetTree writes the dump to <folder>/<name>.txt when the
// environment names a folder in VELM_WIDGET_TREE_DIR.

#include <QBoxLayout>
#include <QByteArray>
#include <QColor>
#include <QCursor>
#include <QFile>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QLayout>
#include <QLocale>
#include <QMetaProperty>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QSizePolicy>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace velm_test {

namespace widget_tree_detail {

// Properties that change between two reads of the same object.
inline bool Volatile(const char *name) { return qstrcmp(name, "remainingTime") == 0; }

inline QString Path(const QObject *o, const QObject *root) {
  if (!o)
    return "null";
  QString step = QString("%1#%2").arg(o->metaObject()->className(), o->objectName());
  if (o == root)
    return step;
  const QObject *parent = o->parent();
  if (!parent)
    return "(outside)" + step;
  step += QString("[%1]").arg(parent->children().indexOf(const_cast<QObject *>(o)));
  return Path(parent, root) + "/" + step;
}

inline uint64_t Bytes(const uchar *p, qsizetype n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (qsizetype i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

inline QString ImageText(const QImage &image) {
  if (image.isNull())
    return "null";
  const QImage i = image.convertToFormat(QImage::Format_ARGB32);
  return QString("%1x%2 %3")
      .arg(i.width())
      .arg(i.height())
      .arg(Bytes(i.constBits(), i.sizeInBytes()), 16, 16, QChar('0'));
}

inline QString PaletteText(const QPalette &p) {
  QStringList colours;
  for (int g = 0; g < QPalette::NColorGroups; ++g)
    for (int r = 0; r < QPalette::NColorRoles; ++r)
      colours << p.color(QPalette::ColorGroup(g), QPalette::ColorRole(r)).name(QColor::HexArgb);
  return colours.join(",");
}

inline QString ValueText(const QVariant &v, const QObject *root) {
  switch (static_cast<int>(v.userType())) {
  case QMetaType::QSize:
    return QString("%1x%2").arg(v.toSize().width()).arg(v.toSize().height());
  case QMetaType::QSizeF:
    return QString("%1x%2").arg(v.toSizeF().width()).arg(v.toSizeF().height());
  case QMetaType::QPoint:
    return QString("(%1,%2)").arg(v.toPoint().x()).arg(v.toPoint().y());
  case QMetaType::QPointF:
    return QString("(%1,%2)").arg(v.toPointF().x()).arg(v.toPointF().y());
  case QMetaType::QRect: {
    const QRect r = v.toRect();
    return QString("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }
  case QMetaType::QRectF: {
    const QRectF r = v.toRectF();
    return QString("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }
  case QMetaType::QRegion: {
    const QRect r = v.value<QRegion>().boundingRect();
    return QString("region(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }
  case QMetaType::QFont:
    return v.value<QFont>().toString();
  case QMetaType::QColor:
    return v.value<QColor>().name(QColor::HexArgb);
  case QMetaType::QPalette:
    return PaletteText(v.value<QPalette>());
  case QMetaType::QSizePolicy: {
    const QSizePolicy p = v.value<QSizePolicy>();
    return QString("%1/%2 stretch %3/%4 %5")
        .arg(p.horizontalPolicy())
        .arg(p.verticalPolicy())
        .arg(p.horizontalStretch())
        .arg(p.verticalStretch())
        .arg(p.controlType());
  }
  case QMetaType::QCursor:
    return QString("cursor %1").arg(v.value<QCursor>().shape());
  case QMetaType::QLocale:
    return v.toLocale().name();
  case QMetaType::QKeySequence:
    return v.value<QKeySequence>().toString();
  case QMetaType::QPixmap:
    return ImageText(v.value<QPixmap>().toImage());
  case QMetaType::QImage:
    return ImageText(v.value<QImage>());
  case QMetaType::QIcon: {
    const QIcon icon = v.value<QIcon>();
    if (icon.isNull())
      return "no icon";
    QStringList sizes;
    for (const QSize &s : icon.availableSizes())
      sizes << ImageText(icon.pixmap(s).toImage());
    return "icon " + icon.name() + " " + sizes.join(";");
  }
  case QMetaType::QStringList:
    return "[" + v.toStringList().join("|") + "]";
  case QMetaType::QObjectStar:
    return Path(v.value<QObject *>(), root);
  default:
    break;
  }
  if (v.canConvert<QObject *>())
    return Path(v.value<QObject *>(), root);
  if (v.canConvert<QString>())
    return v.toString();
  return QString("<%1>").arg(v.typeName());
}

inline QString Properties(const QObject *o, const QObject *root) {
  QString text;
  const QMetaObject *m = o->metaObject();
  for (int i = 0; i < m->propertyCount(); ++i) {
    const QMetaProperty p = m->property(i);
    if (Volatile(p.name()))
      continue;
    const QVariant v = p.read(o);
    QString value;
    if (p.isEnumType())
      value = p.isFlagType() ? QString(p.enumerator().valueToKeys(v.toInt()))
                             : p.enumerator().valueToKey(v.toInt());
    else
      value = ValueText(v, root);
    text += QString("    %1 = %2\n").arg(p.name(), value);
  }
  for (const QByteArray &name : o->dynamicPropertyNames())
    text += QString("    [dynamic] %1 = %2\n").arg(QString(name), ValueText(o->property(name), root));
  return text;
}

inline QString Layout(const QLayout *l, const QObject *root) {
  QString text = "    items:\n";
  for (int i = 0; i < l->count(); ++i) {
    QLayoutItem *item = l->itemAt(i);
    QString what;
    if (QWidget *w = item->widget())
      what = "widget " + Path(w, root);
    else if (QLayout *sub = item->layout())
      what = "layout " + Path(sub, root);
    else if (QSpacerItem *s = item->spacerItem())
      what = QString("spacer %1x%2 %3/%4")
                 .arg(s->sizeHint().width())
                 .arg(s->sizeHint().height())
                 .arg(s->sizePolicy().horizontalPolicy())
                 .arg(s->sizePolicy().verticalPolicy());
    else
      what = "item";
    QString where;
    if (auto *box = qobject_cast<const QBoxLayout *>(l))
      where = QString(" stretch %1").arg(box->stretch(i));
    if (auto *grid = qobject_cast<const QGridLayout *>(l)) {
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      where = QString(" cell %1,%2 span %3x%4").arg(row).arg(column).arg(rows).arg(columns);
    }
    if (auto *form = qobject_cast<const QFormLayout *>(l)) {
      int row = 0;
      QFormLayout::ItemRole role = QFormLayout::LabelRole;
      form->getItemPosition(i, &row, &role);
      where = QString(" row %1 role %2").arg(row).arg(role);
    }
    text += QString("      %1:%2 align %3 %4\n").arg(i).arg(where).arg(int(item->alignment())).arg(what);
  }
  if (auto *grid = qobject_cast<const QGridLayout *>(l)) {
    for (int r = 0; r < grid->rowCount(); ++r)
      text += QString("    row %1 stretch %2 min %3\n")
                  .arg(r)
                  .arg(grid->rowStretch(r))
                  .arg(grid->rowMinimumHeight(r));
    for (int c = 0; c < grid->columnCount(); ++c)
      text += QString("    column %1 stretch %2 min %3\n")
                  .arg(c)
                  .arg(grid->columnStretch(c))
                  .arg(grid->columnMinimumWidth(c));
  }
  return text;
}

// What dumpObjectInfo prints through qDebug.
inline QString Connections(const QObject *o) {
  static QString *sink = nullptr;
  QString text;
  sink = &text;
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &line) {
        if (sink)
          *sink += "    " + line + "\n";
      });
  const_cast<QObject *>(o)->dumpObjectInfo();
  qInstallMessageHandler(previous);
  sink = nullptr;
  return text;
}

inline void Object(const QObject *o, const QObject *root, QString &text) {
  text += Path(o, root) + "\n";
  text += Properties(o, root);
  if (auto *l = qobject_cast<const QLayout *>(o))
    text += Layout(l, root);
  if (auto *w = qobject_cast<const QWidget *>(o)) {
    if (QLayout *own = w->layout())
      text += "    layout " + Path(own, root) + "\n";
    text += QString("    focus proxy %1\n").arg(Path(w->focusProxy(), root));
  }
  text += Connections(o);
  for (const QObject *child : o->children())
    Object(child, root, text);
}

} // namespace widget_tree_detail

inline std::string WidgetTreeDump(const QWidget *root) {
  using namespace widget_tree_detail;
  QString text;
  Object(root, root, text);
  text += "focus chain:\n";
  const QWidget *w = root;
  for (int guard = 0; guard < 100000; ++guard) {
    text += "  " + Path(w, root) + "\n";
    w = w->nextInFocusChain();
    if (!w || w == root)
      break;
  }
  return text.toStdString();
}

// False when VELM_WIDGET_TREE_DIR is not set or the file cannot be written.
inline bool WriteWidgetTree(const QWidget *root, const std::string &name) {
  const char *folder = std::getenv("VELM_WIDGET_TREE_DIR");
  if (!folder || !*folder)
    return false;
  QFile file(QString("%1/%2.txt").arg(folder, QString::fromStdString(name)));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  const std::string text = WidgetTreeDump(root);
  return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

} // namespace velm_test
