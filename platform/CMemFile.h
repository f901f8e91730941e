#pragma once

#include <cstdint>
#include <vector>

#include "platform/CFile.h"

/** \brief A file held in memory: for archives that are read from or written to a buffer. */
class CMemFile : public CFile {
public:
    CMemFile() = default;
    /// A file holding `bytes`, positioned at its start.
    explicit CMemFile(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    std::optional<std::uint64_t> GetLength() override { return m_bytes.size(); }
    bool SeekToBegin() override;
    std::size_t Read(void* buffer, std::size_t count) override;
    bool Write(const void* data, std::size_t count) override;

    const std::vector<std::uint8_t>& GetBytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};
