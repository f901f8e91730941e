#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/CImageDC.h"

/** \brief Writes an image to a stream in one file format; the base of the format writers. */
class CImageWriter {
public:
    /// The file formats there are writers for.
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

    /// A writer for `format`, which may work on up to `nThreads` threads.
    static std::unique_ptr<CImageWriter> ForFormat(Format format, unsigned nThreads = 1);
    /// The format a file name asks for by its extension (either case), if it is one of ours.
    static std::optional<Format> FormatOfName(std::string_view name);

protected:
    /// Records `errorNumber`'s reason (an I/O error when it is 0) and returns false.
    bool FailWith(int errorNumber);
    /// Flushes `stream`; false with the reason recorded when a write fails.
    bool Flush(std::FILE* stream);

    std::string m_error;
};
