#pragma once

#include "platform/CMenu.h"

#include <QPointer>

class QMenuBar;

/** \brief A frame's menu bar, as the platform's menu: items are its menus, by position. */
class CMainMenu : public CMenu {
public:
    /// The menu of `bar` (not owned; it may go first).
    explicit CMainMenu(QMenuBar* bar) : m_bar(bar) {}

    /// Enables the menu at `position`; a position past the end changes nothing.
    void EnableItemByPosition(int position) override;

private:
    QPointer<QMenuBar> m_bar;
};
