#pragma once
// The "M&odules" menu as the plug-in host sees it: each menu action of a
// module becomes an item bound to the host's TPluginAction, showing its
// caption, hint, enabled state and shortcut and running it when chosen.
// Items refresh their enabled state whenever the menu opens.

#include "app/host/TPluginManagerModule.h"

#include <QAction>
#include <QKeySequence>

class QMenu;

// A key combination of the host's form as Qt's.
QKeySequence ShortCutToKeySequence(TShortCut shortCut);

// One item bound to a plug-in action; it forgets the action when that goes.
class TPluginMenuAction : public QAction, public Observer {
  Q_OBJECT
public:
  TPluginMenuAction(TPluginAction *action, QObject *owner);
  ~TPluginMenuAction() override;
  TPluginAction *PluginAction() const { return action; }
  // Asks the module for the enabled state; disabled while a series loads.
  void Refresh();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

private:
  void Show();
  TPluginAction *action;
};

class TPluginMenu : public TMenuItem {
public:
  // Items are owned by itemOwner (the main window).
  TPluginMenu(QMenu *menu, QObject *itemOwner);

  void AddActionItem(TPluginAction *action) override;
  int Count() override;
  std::string ItemCaption(int index) override;
  void Remove(int index) override;
  QMenu *Menu() const { return menu; }
  // Every item asks its module again (disabled while a series loads).
  void RefreshItems();

private:
  QMenu *menu;
  QObject *itemOwner;
};
