#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

/** \brief A file of bytes with a position: the disk file and the memory file derive from it.
 *
 * Operations report failure by their result; the reason of the last failure is kept.
 */
class CFile {
public:
    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile() = default;

    /// The length in bytes, or nothing when it cannot be told.
    virtual std::optional<std::uint64_t> GetLength() = 0;
    /// Moves the position to the first byte; false on failure.
    virtual bool SeekToBegin() = 0;
    /// Reads up to `count` bytes at the position; the number read, 0 at the end.
    /// A failed read returns 0 and sets the error.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    /// Writes all `count` bytes at the position; false on failure.
    virtual bool Write(const void* data, std::size_t count) = 0;

    /// The path or name the file was opened with; empty for a memory file.
    const std::string& GetFilePath() const { return m_path; }
    /// Why the last operation failed; empty while none has.
    const std::string& GetError() const { return m_error; }

protected:
    void SetFilePath(std::string path) { m_path = std::move(path); }
    void SetError(std::string error) { m_error = std::move(error); }

private:
    std::string m_path;
    std::string m_error;
};
