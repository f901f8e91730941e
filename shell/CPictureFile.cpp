/*
 * Copies a picture into an RGB image, encodes it as PNG into an atomic file, and commits that file
 * only after the encoding has succeeded. A failed step reports its error as a sentence and returns
 * before the commit. A second helper proposes the export's name.
 */
#include "shell/CPictureFile.h"

#include "image/CPngWriter.h"
#include "platform/CAtomicFile.h"
#include "platform/CImageDC.h"
#include "shell/CPathName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string>

namespace {

QString Capitalised(const std::string& text) {
    const QString sentence = QString::fromLocal8Bit(text.c_str());
    return sentence.left(1).toUpper() + sentence.mid(1) + u'.';
}

}  // namespace

bool CPictureFile::WritePng(const QImage& picture, const QString& path, QString* error) {
    // The row copies below count on exactly three bytes a pixel.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    CImageDC image(rgb.width(), rgb.height());
    const auto rowBytes = static_cast<std::size_t>(rgb.width()) * 3;
    for (int y = 0; y < rgb.height(); ++y) {
        // QImage pads each row to a multiple of four bytes and the target is packed: at width 5,
        // 15 of 16 bytes are copied.
        std::copy_n(rgb.constScanLine(y), rowBytes,
                    image.GetRgb().begin() + static_cast<std::ptrdiff_t>(rowBytes * y));
    }

    const std::string target = CPathName::ToStdString(path);
    CAtomicFile file(target);
    if (!file.Open()) {
        *error = Capitalised(file.GetError());
        return false;
    }
    CPngWriter writer;
    if (!writer.Write(image, file.GetStream())) {
        *error = Capitalised("cannot write '" + target + "': " + writer.GetError());
        return false;
    }
    if (!file.Commit()) {
        *error = Capitalised(file.GetError());
        return false;
    }
    return true;
}

QString CPictureFile::SuggestedName(const QString& documentPath, const QString& title) {
    if (documentPath.isEmpty()) {
        return (title.isEmpty() ? QStringLiteral("picture") : title) + QStringLiteral(".png");
    }
    const QFileInfo info(documentPath);
    // Only the last suffix goes: "room.v2.txt" suggests "room.v2.png".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".png"));
}
