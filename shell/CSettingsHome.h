#pragma once

#include <QString>

/** \brief Where the window's settings live: `vemblo/Vemblo.conf` in the user's configuration
 * folder (XDG_CONFIG_HOME, else ~/.config).
 *
 * Earlier versions kept them under "Local AppWizard-Generated Applications"; that file is read
 * once, when the new one does not exist yet, and never written again.
 */
class CSettingsHome {
public:
    /// The settings' organisation name, which names their folder.
    static QString Organisation() { return QStringLiteral("vemblo"); }
    /// The file earlier versions wrote.
    static QString OldFile();
    /// Copies every setting of `oldFile` into the application's settings when these have no
    /// file yet; true when it copied any.
    static bool ImportOld(const QString& oldFile = OldFile());
};
