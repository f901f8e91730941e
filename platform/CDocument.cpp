#include "platform/CDocument.h"

#include "platform/CDiskFile.h"

VEMBLO_IMPLEMENT_RUNTIME_CLASS(CDocument, CObject)

namespace {

// The file name after the last slash, as 16-bit text; the bytes are taken as UTF-8.
CString FileTitle(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    CString title;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < name.size(); ++k) {
            code = (code << 6) |
                   (static_cast<unsigned char>(name[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        i += static_cast<std::size_t>(extra) + 1;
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
