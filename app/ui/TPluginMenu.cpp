/*
 * Mirrors the host's plug-in actions as entries of a Qt menu. AddActionItem wraps an action in a
 * TPluginMenuAction, which attaches itself as an observer; later notifications arrive in obsUpdate
 * and either reload the entry or cut its link. The enabled state depends on both the module and
 * SeriesLoading, and it is worked out in Show and again in Refresh.
 */
#include "app/ui/TPluginMenu.h"

#include "utilities/NApplicationGlobals.h"

#include <QMenu>

namespace {
// A module's action acts on a series: none starts while one loads.
bool SeriesLoading() { return CurrentImageWinLoaders::getNumberOfLoadingFrames() != 0; }

void RefreshItemsOf(QMenu *menu) {
  // Entries that are not plug-in items, such as separators, fail the cast and are skipped.
  for (QAction *a : menu->actions())
    if (auto *item = qobject_cast<TPluginMenuAction *>(a))
      item->Refresh();
}
} // namespace

// The low byte is the key and the high bits are modifiers: 0x4053 is 0x53, 'S', with the Ctrl bit.
// Digits and letters pass unchanged because Qt uses the same codes for them.
QKeySequence ShortCutToKeySequence(TShortCut shortCut) {
  const unsigned code = shortCut & 0xFF;
  int key = 0;
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
    key = static_cast<int>(code);
  else if (code >= 0x70 && code <= 0x87)
    key = Qt::Key_F1 + static_cast<int>(code - 0x70);
  else {
    static const std::pair<unsigned, int> kNamed[] = {
        {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},    {0x0D, Qt::Key_Return},   {0x1B, Qt::Key_Escape},
        {0x20, Qt::Key_Space},     {0x21, Qt::Key_PageUp}, {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
        {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},   {0x26, Qt::Key_Up},       {0x27, Qt::Key_Right},
        {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert}, {0x2E, Qt::Key_Delete}};
    for (const auto &[vk, qt] : kNamed)
      if (vk == code)
        key = qt;
  }
  // An unknown key gives an empty sequence even when modifier bits are set.
  if (!key)
    return {};
  if (shortCut & 0x2000)
    key |= Qt::SHIFT;
  if (shortCut & 0x4000)
    key |= Qt::CTRL;
  if (shortCut & 0x8000)
    key |= Qt::ALT;
  return QKeySequence(key);
}

TPluginMenuAction::TPluginMenuAction(TPluginAction *action, QObject *owner) : QAction(owner), action(action) {
  action->attach(this);
  // Tests the member, not the constructor's parameter of the same name, since obsUpdate may have
  // cleared it by the time the item is chosen.
  connect(this, &QAction::triggered, this, [this] {
    if (this->action)
      this->action->OnActionExecute();
  });
  Show();
}

TPluginMenuAction::~TPluginMenuAction() {
  if (action)
    action->detach(this);
}

// Uses action without a test, so callers must make sure it is set.
void TPluginMenuAction::Show() {
  setText(QString::fromStdString(action->getCaption()));
  setToolTip(QString::fromStdString(action->getHint()));
  setStatusTip(QString::fromStdString(action->getHint()));
  setEnabled(action->getEnabled() && !SeriesLoading());
  setShortcut(ShortCutToKeySequence(action->getShortCut()));
}

// When Update returns false, the enabled state stays as it is.
void TPluginMenuAction::Refresh() {
  if (SeriesLoading())
    setEnabled(false);
  else if (action && action->Update())
    setEnabled(action->getEnabled());
}

void TPluginMenuAction::obsUpdate(Observable *, unsigned long long aspects) {
  if (Domain::containsAspect(aspects, 0)) {
    // The module's action is gone (its package was unloaded).
    action = nullptr;
    setEnabled(false);
  } else if (action) {
    Show();
  }
}

TPluginMenu::TPluginMenu(QMenu *menu, QObject *itemOwner) : menu(menu), itemOwner(itemOwner) {
  // Captures the QMenu and not this, so the connection depends only on the menu's lifetime.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { RefreshItemsOf(menu); });
}

void TPluginMenu::RefreshItems() { RefreshItemsOf(menu); }

void TPluginMenu::AddActionItem(TPluginAction *action) {
  menu->addAction(new TPluginMenuAction(action, itemOwner));
}

int TPluginMenu::Count() { return menu->actions().size(); }

std::string TPluginMenu::ItemCaption(int index) {
  const QList<QAction *> items = menu->actions();
  return index >= 0 && index < items.size() ? items[index]->text().toStdString() : std::string();
}

// Takes the entry out of the menu without deleting it; itemOwner still owns it, and it stays
// attached to its plug-in action.
void TPluginMenu::Remove(int index) {
  const QList<QAction *> items = menu->actions();
  if (index >= 0 && index < items.size())
    menu->removeAction(items[index]);
}
