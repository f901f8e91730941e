#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/CImageDC.h"

/** \brief Writes an image to a stream in one file format; the base of the format writers. */
class CImageWriter {
public:
    /// The file formats there are writers for (see CImageWriterFactory).
    enum class Format { Png, Ppm };

    virtual ~CImageWriter() = default;

    /// Writes `image` to `stream` and flushes it; false with GetError() set when that fails.
    virtual bool Write(const CImageDC& image, std::FILE* stream) = 0;

    /// Write will be given `image`, which is being drawn, and `stream` (null: a stream not known
    /// yet): the writer may start encoding the rows that RowsDrawn reports, and writing them to
    /// `stream`, before Write is called. Nothing else may write to the stream until Write
    /// returns. The base does nothing.
    virtual void Prepare(const CImageDC& image, std::FILE* stream);
    /// Rows [top, bottom) of the prepared image are drawn and will not change; each row is told
    /// at most once, possibly from several threads at once. The base does nothing.
    virtual void RowsDrawn(unsigned top, unsigned bottom);

    /// Why the last Write failed.
    const std::string& GetError() const { return m_error; }
    /// Whether the last Write failed because memory ran out, which the program reports apart.
    bool IsOutOfMemory() const { return m_nErrorNumber == ENOMEM; }

protected:
    /// Records `errorNumber`'s reason (an I/O error when it is 0) and returns false.
    bool FailWith(int errorNumber);
    /// Forgets the last failure, as each Write begins.
    void ClearError();
    /// Flushes `stream`; false with the reason recorded when a write fails.
    bool Flush(std::FILE* stream);

    std::string m_error;
    // The system's number for the last failure's reason; 0 for a failure of the format's own.
    int m_nErrorNumber = 0;
};
