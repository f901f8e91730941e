#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

/** \brief File names as the system's bytes, carried losslessly in a QString.
 *
 * A name need not be valid UTF-8, and decoding it the usual way replaces what is not, so the
 * file could no longer be opened. Here every byte that is not part of valid UTF-8 becomes one of
 * the unpaired code units U+DC80 to U+DCFF, and turns back into the same byte on the way out.
 */
class CPathName {
public:
    /// The name `bytes` as text that ToBytes turns back into the same bytes.
    static QString FromBytes(const QByteArray& bytes);
    static QString FromBytes(const std::string& bytes);
    /// The bytes of a name made by FromBytes (or of any text, as UTF-8).
    static QByteArray ToBytes(const QString& name);
    static std::string ToStdString(const QString& name);
    /// The name for people to read: a byte that is not UTF-8 shows as U+FFFD.
    static QString Readable(const QString& name);
    /// The process's arguments, each through FromBytes.
    static QStringList Arguments(int argc, const char* const* argv);
};
