/*
 * Copies every key of an older settings file into the current store, unless that store already has
 * a file.
 */
#include "shell/CSettingsHome.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QString CSettingsHome::OldFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Local AppWizard-Generated Applications/Vemblo.conf");
}

bool CSettingsHome::ImportOld(const QString& oldFile) {
    QSettings settings;
    // Constructing QSettings creates no file, so this still tells whether settings were saved
    // before.
    if (QFileInfo::exists(settings.fileName()) || !QFileInfo::exists(oldFile)) {
        return false;
    }
    const QSettings old(oldFile, QSettings::IniFormat);
    const QStringList keys = old.allKeys();
    for (const QString& key : keys) {
        settings.setValue(key, old.value(key));
    }
    // Writes the copied keys out now rather than when `settings` is destroyed.
    settings.sync();
    return !keys.isEmpty();
}
