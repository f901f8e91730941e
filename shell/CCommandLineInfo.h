#pragma once

#include <QString>

/** \brief What the command line asks the application to do at start-up. */
struct CCommandLineInfo {
    enum Command {
        FileNew,      ///< no file argument: a new document
        FileOpen,     ///< one file argument: open it
        ShowHelp,     ///< --help: print the usage and end
        ShowVersion,  ///< --version: print the version and end
        BadUsage,     ///< an unknown option or too many arguments: say so and end
    };

    Command m_nShellCommand = FileNew;
    /// The file to open (FileOpen).
    QString m_strFileName;
    /// The text to print: the usage, the version or what was wrong.
    QString m_strMessage;
};
