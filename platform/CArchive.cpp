/*
 * Encodes text for the archive's file and keeps the first failure, after which WriteString does
 * nothing.
 */
#include "platform/CArchive.h"

#include <cstdint>
#include <vector>

void CArchive::WriteString(const CString& text) {
    if (HasFailed() || text.empty()) {
        return;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
    }
    if (!m_file->Write(bytes.data(), bytes.size())) {
        Fail(m_file->GetError());
    }
}

void CArchive::Fail(std::string reason) {
    if (m_failure.empty()) {
        // HasFailed tests this string for emptiness, so an empty reason needs a placeholder to
        // count as a failure.
        m_failure = reason.empty() ? std::string("unknown failure") : std::move(reason);
    }
}
