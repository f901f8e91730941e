#pragma once

#include <QImage>
#include <QString>

/** \brief Writes the picture on view to a PNG file, as the headless renderer writes its own.
 *
 * The file is written beside its target and renamed over it only once complete, so a failure
 * leaves neither a partial file nor a damaged earlier one.
 */
class CPictureFile {
public:
    CPictureFile() = delete;

    /// Writes `picture` to `path` as 8-bit RGB PNG; false with `error` set to a sentence that
    /// names the file and the reason.
    static bool WritePng(const QImage& picture, const QString& path, QString* error);
    /// The name an export suggests for a document at `documentPath` titled `title`: the
    /// document's name with ".png" for its extension, beside it when it has a file.
    static QString SuggestedName(const QString& documentPath, const QString& title);
};
