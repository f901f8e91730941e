/*
 * Enables a menu bar's item by its index, doing nothing once the bar is gone.
 */
#include "shell/CMainMenu.h"

#include <QAction>
#include <QMenuBar>

void CMainMenu::EnableItemByPosition(int position) {
    if (m_bar == nullptr || position < 0) {
        return;
    }
    const QList<QAction*> items = m_bar->actions();
    if (position < items.size()) {
        items[position]->setEnabled(true);
    }
}
