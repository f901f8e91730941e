#pragma once

#include <string>

#include "platform/CFile.h"

/** \brief A file on disk, opened for reading or created for writing. */
class CDiskFile : public CFile {
public:
    enum class Mode { Read, Create };

    CDiskFile() = default;
    ~CDiskFile() override;

    /// Opens `path`; on failure returns false and GetError() says why, naming the file.
    /// Create truncates or creates the file. Only a regular file is opened: a directory, a
    /// pipe, a socket or a device is refused without waiting ("not a regular file").
    bool Open(const std::string& path, Mode mode);
    /// Closes the file; false when the close failed (data may not have been written).
    bool Close();
    bool IsOpen() const { return m_fd >= 0; }

    std::optional<std::uint64_t> GetLength() override;
    bool SeekToBegin() override;
    std::size_t Read(void* buffer, std::size_t count) override;
    bool Write(const void* data, std::size_t count) override;

private:
    void SetRefusal(unsigned mode);
    void SetErrnoError(const char* action, int error);

    int m_fd = -1;
};
