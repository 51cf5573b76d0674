#pragma once
// A text picture of a widget tree, for showing that a change to the code
// that builds a form leaves the form as it was: two dumps of the same form
// are equal line for line exactly when the forms are alike in
//   - every object below the root, in child order: its class (the Qt class
//     and the C++ type), object name, parent, every readable property (the
//     meta-object's and the dynamic ones), and what no property holds: the
//     items of a combo box, the tabs of a tab widget, the buttons of a button
//     group, a widget's actions, a tool button's menu and default action;
//   - every layout's items, in order, with their stretch, row and column;
//   - the focus chain from the root round to it again;
//   - every signal's connections, in the order they were made, with the
//     receiving object (a functor's context object on the receiver's side);
//     those of `destroyed` are left out, as Qt's own animations come and go.
//     the senders an object hears are listed sorted (the order in which a
//     signal's receivers run is the sender's list, not the receiver's).
// The focus and the active window are left out: they follow the run. Let a
// form's idle updates run before it is dumped, so that its state does not
// depend on whether a timer has fired yet (IdleTicks).
// Objects are named by their place in the walk (#n), so a renamed or moved
// object shows as a difference. Pictures (icons, pixmaps) show as a digest of
// their pixels; what a form makes up afresh each time (a random part of a
// name) can be masked. Header only; needs a QApplication.

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QMetaProperty>
#include <QPixmap>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace velm_test {

namespace widget_dump {

inline std::string TypeName(const QObject &o) {
  const char *mangled = typeid(o).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                std::free);
  return status == 0 && plain ? plain.get() : mangled;
}

inline QString Digest(const QImage &image) {
  if (image.isNull())
    return "null";
  const QImage rgba = image.convertToFormat(QImage::Format_ARGB32);
  QCryptographicHash hash(QCryptographicHash::Md5);
  for (int y = 0; y < rgba.height(); ++y)
    hash.addData(reinterpret_cast<const char *>(rgba.constScanLine(y)), rgba.width() * 4);
  return QString("%1x%2:%3")
      .arg(rgba.width())
      .arg(rgba.height())
      .arg(QString(hash.result().toHex().left(12)));
}

inline QString IconText(const QIcon &icon) {
  if (icon.isNull())
    return "icon(null)";
  QStringList sizes;
  for (const QSize &s : icon.availableSizes())
    sizes << QString("%1x%2").arg(s.width()).arg(s.height());
  return "icon(" + sizes.join(",") + " " + Digest(icon.pixmap(16, 16).toImage()) + ")";
}

// One line, with the characters that would break it written out.
inline QString OneLine(QString text) {
  return text.replace('\\', "\\\\").replace('\n', "\\n").replace('\r', "\\r").replace('\t', "\\t");
}

class Dumper {
public:
  explicit Dumper(QObject *root) { Number(root); }

  std::string Run(QObject *root, const QRegularExpression &mask) {
    for (QObject *o : order)
      Object(*o);
    for (QObject *o : order)
      if (auto *layout = qobject_cast<QLayout *>(o))
        Layout(*layout);
    if (auto *w = qobject_cast<QWidget *>(root))
      Focus(*w);
    Connections();
    QString text = out.join('\n') + "\n";
    if (!mask.pattern().isEmpty())
      text.replace(mask, "<masked>");
    return text.toStdString();
  }

private:
  void Number(QObject *o) {
    ids[o] = static_cast<int>(order.size());
    order.push_back(o);
    for (QObject *child : o->children())
      Number(child);
  }

  QString Id(const QObject *o) const {
    if (!o)
      return "null";
    auto it = ids.find(o);
    if (it != ids.end())
      return QString("#%1").arg(it->second);
    // Outside the tree: by class and name.
    return QString("outside(%1 '%2')").arg(o->metaObject()->className(), o->objectName());
  }

  QString Value(const QMetaProperty &p, const QVariant &v) const {
    if (p.isEnumType()) {
      const QMetaEnum e = p.enumerator();
      const int n = v.toInt();
      return p.isFlagType() ? QString(e.valueToKeys(n)) : QString(e.valueToKey(n));
    }
    return Value(v);
  }

  QString Value(const QVariant &v) const {
    switch (v.userType()) {
    case QMetaType::QIcon:
      return IconText(v.value<QIcon>());
    case QMetaType::QPixmap:
      return "pixmap(" + Digest(v.value<QPixmap>().toImage()) + ")";
    case QMetaType::QImage:
      return "image(" + Digest(v.value<QImage>()) + ")";
    case QMetaType::QString:
      return "\"" + OneLine(v.toString()) + "\"";
    default:
      break;
    }
    if (QMetaType::typeFlags(v.userType()) & QMetaType::PointerToQObject)
      return Id(v.value<QObject *>());
    // Other pointers differ from run to run: only whether there is one.
    if (v.userType() == QMetaType::VoidStar || QByteArray(v.typeName()).endsWith('*'))
      return v.value<void *>() ? "pointer" : "null";
    QString text;
    QDebug(&text).nospace() << v;
    // Addresses in Qt's own texts (an easing curve's function) move from
    // run to run.
    static const QRegularExpression address("0x[0-9a-f]{10,}");
    return OneLine(text.replace(address, "0x(address)"));
  }

  // What the run leaves, not the form: a running timer's time left, and
  // which window is active and which widget has the focus (the chain stays).
  // Also what Qt works out later on its own, whenever its event loop gets to
  // it: a graphics scene's (a chart's) item index, and the scene for it,
  // report a depth of 0 until the loop has built the index, so a slow run
  // dumps before and a fast one after.
  static bool Transient(const QObject &o, const char *name) {
    for (const char *t : {"remainingTime", "isActiveWindow", "focus"})
      if (qstrcmp(name, t) == 0)
        return true;
    return qstrcmp(name, "bspTreeDepth") == 0 &&
           (o.inherits("QGraphicsScene") || o.inherits("QGraphicsSceneIndex"));
  }

  void Object(QObject &o) {
    const QMetaObject *meta = o.metaObject();
    out << QString("%1 %2 (%3) '%4' parent %5")
               .arg(Id(&o), meta->className(), QString::fromStdString(TypeName(o)), o.objectName(),
                    Id(o.parent()));
    for (int i = 0; i < meta->propertyCount(); ++i) {
      const QMetaProperty p = meta->property(i);
      if (!p.isReadable() || Transient(o, p.name()))
        continue;
      // Qt cannot read a property of a type it does not know (and says so).
      const bool known = p.isEnumType() || p.userType() != QMetaType::UnknownType;
      out << QString("  %1 = %2").arg(p.name(), known ? Value(p, p.read(&o)) : QString("<unreadable>"));
    }
    for (const QByteArray &name : o.dynamicPropertyNames())
      out << QString("  dynamic %1 = %2").arg(QString(name), Value(o.property(name)));
    Extras(o);
  }

  void Extras(QObject &o) {
    if (auto *combo = qobject_cast<QComboBox *>(&o))
      for (int i = 0; i < combo->count(); ++i)
        out << QString("  item %1 = \"%2\" %3")
                   .arg(i)
                   .arg(OneLine(combo->itemText(i)), Value(combo->itemData(i)));
    if (auto *tabs = qobject_cast<QTabWidget *>(&o))
      for (int i = 0; i < tabs->count(); ++i)
        out << QString("  tab %1 = \"%2\" %3 enabled %4")
                   .arg(i)
                   .arg(tabs->tabText(i), Id(tabs->widget(i)))
                   .arg(tabs->isTabEnabled(i));
    if (auto *bar = qobject_cast<QTabBar *>(&o))
      for (int i = 0; i < bar->count(); ++i)
        out << QString("  tab %1 = \"%2\"").arg(i).arg(bar->tabText(i));
    if (auto *group = qobject_cast<QButtonGroup *>(&o))
      for (QAbstractButton *b : group->buttons())
        out << QString("  button %1 id %2").arg(Id(b)).arg(group->id(b));
    if (auto *group = qobject_cast<QActionGroup *>(&o))
      for (QAction *a : group->actions())
        out << QString("  action %1").arg(Id(a));
    if (auto *w = qobject_cast<QWidget *>(&o))
      for (QAction *a : w->actions())
        out << QString("  action %1").arg(Id(a));
    if (auto *tool = qobject_cast<QToolButton *>(&o))
      out << QString("  defaultAction %1 menu %2").arg(Id(tool->defaultAction()), Id(tool->menu()));
    if (auto *action = qobject_cast<QAction *>(&o))
      out << QString("  menu %1 group %2").arg(Id(action->menu()), Id(action->actionGroup()));
  }

  QString Item(QLayoutItem *item) const {
    if (QWidget *w = item->widget())
      return "widget " + Id(w);
    if (QLayout *l = item->layout())
      return "layout " + Id(l);
    if (QSpacerItem *s = item->spacerItem())
      return QString("spacer %1x%2 %3/%4")
          .arg(s->sizeHint().width())
          .arg(s->sizeHint().height())
          .arg(s->sizePolicy().horizontalPolicy())
          .arg(s->sizePolicy().verticalPolicy());
    return "item";
  }

  void Layout(QLayout &layout) {
    out << QString("layout %1 of %2").arg(Id(&layout), Id(layout.parentWidget()));
    // A main window's layout lists no items (its parts are the window's own).
    if (qstrcmp(layout.metaObject()->className(), "QMainWindowLayout") == 0)
      return;
    auto *box = qobject_cast<QBoxLayout *>(&layout);
    auto *grid = qobject_cast<QGridLayout *>(&layout);
    auto *form = qobject_cast<QFormLayout *>(&layout);
    for (int i = 0; i < layout.count(); ++i) {
      QLayoutItem *item = layout.itemAt(i);
      QString place;
      if (box)
        place = QString(" stretch %1").arg(box->stretch(i));
      if (grid) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        place = QString(" at %1,%2 span %3x%4").arg(row).arg(column).arg(rows).arg(columns);
      }
      if (form) {
        int row = 0;
        QFormLayout::ItemRole role = QFormLayout::LabelRole;
        form->getItemPosition(i, &row, &role);
        place = QString(" row %1 role %2").arg(row).arg(role);
      }
      out << QString("  %1: %2%3 align %4").arg(i).arg(Item(item), place).arg(int(item->alignment()));
    }
  }

  void Focus(QWidget &root) {
    QStringList chain;
    QWidget *w = root.nextInFocusChain();
    for (size_t n = 0; w && w != &root && n <= order.size(); ++n, w = w->nextInFocusChain())
      chain << Id(w);
    out << "focus chain: " + chain.join(' ');
  }

  // Qt's own listing of an object's connections, with every object of the
  // tree named by its place while it is taken.
  void Connections() {
    std::vector<QString> names;
    names.reserve(order.size());
    for (QObject *o : order) {
      names.push_back(o->objectName());
      const QSignalBlocker quiet(o);
      o->setObjectName(Id(o));
    }
    for (QObject *o : order) {
      capture().clear();
      const QtMessageHandler previous = qInstallMessageHandler(Capture);
      o->dumpObjectInfo();
      qInstallMessageHandler(previous);
      out << "connections " + Id(o);
      // Left out, as they follow the run: the style hints, which reach the
      // edit that has the focus (its cursor's flash time), and who listens
      // for an object's end (the style's animations of a widget, for one).
      bool skipping = false, in = false;
      QStringList senders;
      for (const QString &line : capture()) {
        const QString text = line.trimmed();
        if (text.startsWith("signal: ") || text.startsWith("SIGNALS "))
          skipping = text == "signal: destroyed(QObject*)";
        in = in || text == "SIGNALS IN";
        if (skipping || line.startsWith("OBJECT ") || text.contains("QStyleHints::") || text == "<None>")
          continue;
        if (in && text != "SIGNALS IN")
          senders << "  " + text;
        else
          out << "  " + text;
      }
      senders.sort();
      out << senders;
    }
    for (size_t i = 0; i < order.size(); ++i) {
      const QSignalBlocker quiet(order[i]);
      order[i]->setObjectName(names[i]);
    }
  }

  static QStringList &capture() {
    static QStringList lines;
    return lines;
  }
  static void Capture(QtMsgType, const QMessageLogContext &, const QString &text) { capture() << text; }

  std::vector<QObject *> order;
  std::map<const QObject *, int> ids;
  QStringList out;
};

} // namespace widget_dump

// The dump of `root` and everything below it; each match of `mask` is
// written as "<masked>".
inline std::string DumpWidgetTree(QObject *root, const QRegularExpression &mask = {}) {
  return widget_dump::Dumper(root).Run(root, mask);
}

// Lets the event loop run for a while, so that every idle timer of a form
// (those up to `ms` apart) has fired at least once.
inline void IdleTicks(int ms = 300) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The dump of `root` once its idle updates have settled: on a loaded machine a
// form's timers may still be changing it after one round of IdleTicks, so it
// is dumped again after each round until two dumps agree (ten rounds at most).
inline std::string SettledDump(QObject *root, const QRegularExpression &mask = {}) {
  IdleTicks();
  std::string last = DumpWidgetTree(root, mask);
  for (int round = 0; round < 10; ++round) {
    IdleTicks();
    std::string next = DumpWidgetTree(root, mask);
    if (next == last)
      break;
    last = std::move(next);
  }
  return last;
}

// Where two dumps part: the first line that differs, with its number, or
// empty when they are equal. (A test's string comparison of two dumps would
// diff them whole, which takes far too long.)
inline std::string FirstDifference(const std::string &a, const std::string &b) {
  size_t line = 1, start = 0;
  for (size_t i = 0;; ++i) {
    const bool endA = i >= a.size(), endB = i >= b.size();
    if (endA && endB)
      return {};
    if (endA || endB || a[i] != b[i]) {
      auto rest = [start](const std::string &s) {
        const size_t end = s.find('\n', start);
        return start >= s.size() ? std::string("<end>") : s.substr(start, end - start);
      };
      return "line " + std::to_string(line) + ": " + rest(a) + " | " + rest(b);
    }
    if (a[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
}

// The random part of a thumbnail's name (TThumbnailForm).
inline QRegularExpression ThumbnailNames() { return QRegularExpression("(?<=ThumbnailForm)[A-Za-z0-9]{8}"); }

// Writes the dump to <folder>/<name>.txt when VELM_WIDGET_TREE_DIR names a
// folder, for a diff between two builds of the same window; false when it is
// not set or the file cannot be written.
inline bool WriteWidgetTree(QObject *root, const std::string &name) {
  const char *folder = std::getenv("VELM_WIDGET_TREE_DIR");
  if (!folder || !*folder)
    return false;
  QFile file(QString("%1/%2.txt").arg(folder, QString::fromStdString(name)));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  const std::string text = DumpWidgetTree(root, ThumbnailNames());
  return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

} // namespace velm_test
