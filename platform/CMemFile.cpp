/*
 * Reads and writes share one position over a byte vector, so bytes just written can be read back
 * only after SeekToBegin.
 */
#include "platform/CMemFile.h"

#include <algorithm>
#include <cstring>

bool CMemFile::SeekToBegin() {
    m_position = 0;
    return true;
}

std::size_t CMemFile::Read(void* buffer, std::size_t count) {
    const std::size_t available = m_bytes.size() - std::min(m_position, m_bytes.size());
    const std::size_t n = std::min(count, available);
    if (n > 0) {
        std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
    }
    return n;
}

bool CMemFile::Write(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Only the excess grows the vector: 4 bytes written at position 8 of 10 overwrite two and make
    // the size 12.
    if (m_position + count > m_bytes.size()) {
        m_bytes.resize(m_position + count);
    }
    std::copy(bytes, bytes + count, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position));
    m_position += count;
    return true;
}
