/*
 * Keeps the installed menu in one file-local pointer, null until set.
 */
#include "platform/CMenu.h"

namespace {

CMenu* g_mainWindowMenu = nullptr;

}  // namespace

CMenu* GetMainWindowMenu() {
    return g_mainWindowMenu;
}

void SetMainWindowMenu(CMenu* menu) {
    g_mainWindowMenu = menu;
}
