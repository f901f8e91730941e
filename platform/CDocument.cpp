#include "platform/CDocument.h"

#include "platform/CDiskFile.h"

VEMBLO_IMPLEMENT_RUNTIME_CLASS(CDocument, CObject)

namespace {

// The code point of the valid UTF-8 sequence at name[i], with its length; 0 when invalid.
std::size_t DecodeOne(const std::string& name, std::size_t i, char32_t* code) {
    const auto lead = static_cast<unsigned char>(name[i]);
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || i + length > name.size()) {
        return 0;
    }
    char32_t value = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(name[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return 0;
    }
    *code = value;
    return length;
}

// The file name after the last slash, as 16-bit text; the bytes are taken as UTF-8, and a byte
// that is not part of it shows as the replacement character.
CString FileTitle(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    CString title;
    for (std::size_t i = 0; i < name.size();) {
        char32_t code = 0;
        const std::size_t length = DecodeOne(name, i, &code);
        if (length == 0) {
            title.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            title.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            title.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            title.push_back(static_cast<char16_t>(code));
        }
    }
    return title;
}

}  // namespace

void CDocument::Serialize(CArchive& /*archive*/) {}

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_pathName.clear();
    m_title.clear();
    SetModifiedFlag(false);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const std::string& path, std::string* error) {
    CDiskFile file;
    if (!file.Open(path, CDiskFile::Mode::Read)) {
        *error = file.GetError();
        return FALSE;
    }
    CArchive archive(&file, CArchive::Mode::Load);
    DeleteContents();
    Serialize(archive);
    if (archive.HasFailed()) {
        *error = archive.GetFailure();
        return FALSE;
    }
    SetPathName(path);
    SetModifiedFlag(false);
    return TRUE;
}

void CDocument::SetPathName(const std::string& path) {
    m_pathName = path;
    m_title = FileTitle(path);
}
