/*
 * Keeps the recent files as one list in the settings: a change loads it, edits it and writes it
 * back whole. Adding and removing both make the path absolute, so that entries compare equal.
 */
#include "shell/CRecentFiles.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QString kKey = QStringLiteral("RecentFiles/files");

QString Absolute(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace

QStringList CRecentFiles::Load() {
    QStringList list = QSettings().value(kKey).toStringList();
    list.removeAll(QString());
    return list.mid(0, kMaxFiles);
}

void CRecentFiles::Add(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    QSettings().setValue(kKey, WithFirst(Load(), Absolute(path)));
}

void CRecentFiles::Remove(const QString& path) {
    QStringList list = Load();
    list.removeAll(Absolute(path));
    QSettings().setValue(kKey, list);
}

void CRecentFiles::Clear() {
    QSettings().remove(kKey);
}

QStringList CRecentFiles::WithFirst(QStringList list, const QString& path) {
    // Removed before it is prepended, a listed path moves: [a, b, c] with c gives [c, a, b].
    list.removeAll(path);
    list.prepend(path);
    return list.mid(0, kMaxFiles);
}
