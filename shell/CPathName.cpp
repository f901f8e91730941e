/*
 * Converts file names between raw bytes and UTF-16 text. FromBytes walks the input with DecodeOne
 * and turns each byte it rejects into a lone low surrogate; ToBytes looks for those units and
 * encodes the text between them as UTF-8. The round trip holds because DecodeOne never yields a
 * surrogate itself, so an escape cannot be confused with decoded text.
 */
#include "shell/CPathName.h"

namespace {

// Where the bytes that are not UTF-8 go: U+DC80 for 0x80 to U+DCFF for 0xFF.
constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscape(char16_t unit) {
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// The length of the valid UTF-8 sequence at `bytes[i]`, with its code point; 0 when invalid.
int DecodeOne(const QByteArray& bytes, qsizetype i, char32_t* code) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    // C0 and C1 could only begin overlong forms, and 80 to BF only continue a sequence, so none of
    // them is a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        // If surrogates passed, ED B2 80 would decode to U+DC80, the same unit as the escape for a
        // single byte 80.
        return 0;
    }
    *code = value;
    return length;
}

}  // namespace

QString CPathName::FromBytes(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t code = 0;
        const int length = DecodeOne(bytes, i, &code);
        if (length == 0) {
            // Just one byte is escaped before decoding resumes, so C3 41 becomes U+DCC3 and then
            // "A".
            name.append(
                QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i]))));
            ++i;
            continue;
        }
        name.append(QString::fromUcs4(&code, 1));
        i += length;
    }
    return name;
}

QString CPathName::FromBytes(const std::string& bytes) {
    return FromBytes(QByteArray::fromStdString(bytes));
}

QByteArray CPathName::ToBytes(const QString& name) {
    QByteArray bytes;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        // An escape is a low surrogate standing alone, never the second half of a pair.
        const bool paired = i > 0 && name[i - 1].isHighSurrogate();
        if (IsEscape(unit) && !paired) {
            // The text before the escape goes out first to keep the order: "a", U+DCFF, "b" writes
            // 61, then FF, and leaves "b" for the last run.
            bytes += name.mid(runStart, i - runStart).toUtf8();
            bytes += static_cast<char>(unit - kEscapeBase);
            runStart = i + 1;
        }
    }
    bytes += name.mid(runStart).toUtf8();
    return bytes;
}

std::string CPathName::ToStdString(const QString& name) {
    return ToBytes(name).toStdString();
}

QString CPathName::Readable(const QString& name) {
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const bool paired = i > 0 && shown[i - 1].isHighSurrogate();
        // The pair check matters for real characters: U+10480 is D801 DC80, whose second half lies
        // in the escape range.
        if (IsEscape(shown[i].unicode()) && !paired) {
            shown[i] = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

QStringList CPathName::Arguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(FromBytes(QByteArray(argv[i])));
    }
    return arguments;
}
