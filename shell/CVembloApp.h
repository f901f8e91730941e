#pragma once

#include "shell/CWinApp.h"

/** \brief The application: its start-up, and the About, New and Open commands. */
class CVembloApp : public CWinApp {
public:
    CVembloApp();

    /// Settings, the document template, the command line, then the main window, shown.
    BOOL InitInstance() override;
    /// About, New and Open, then the framework application's own commands.
    bool OnCmdMsg(unsigned id, bool execute) override;
    /// Shows the about box modally over the main window.
    void OnAppAbout();
};
