#pragma once

#include <QString>
#include <QStringList>

/** \brief The files opened or saved last, newest first, kept with the settings. */
class CRecentFiles {
public:
    /// How many files the list keeps.
    static constexpr int kMaxFiles = 8;

    /// The list as the settings hold it.
    static QStringList Load();
    /// Puts `path` (made absolute) first, once, and keeps the settings' list to kMaxFiles.
    static void Add(const QString& path);
    /// Takes `path` off the list (a file that no longer opens).
    static void Remove(const QString& path);
    /// Empties the list.
    static void Clear();

    /// `list` with `path` first, once, at most kMaxFiles long.
    static QStringList WithFirst(QStringList list, const QString& path);
};
