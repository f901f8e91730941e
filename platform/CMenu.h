#pragma once

/** \brief The least a document needs of the main window's menu.
 *
 * The desktop shell installs the host of its main window; tests install a fake.
 */
class CMenu {
public:
    virtual ~CMenu() = default;
    /// Enables the item at `position` (counted from 0) of the menu bar.
    virtual void EnableItemByPosition(int position) = 0;
};

/// The menu of the application's main window, or null when there is no window or no menu.
CMenu* GetMainWindowMenu();

/// Installs the menu that GetMainWindowMenu returns (null to remove it); not owned.
void SetMainWindowMenu(CMenu* menu);
