#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "image/CImageWriter.h"

/** \brief Makes the image writers: the one for a file format, and the format a file name asks
 * for. */
class CImageWriterFactory {
public:
    /// A writer for `format`, which may work on up to `nThreads` threads.
    static std::unique_ptr<CImageWriter> ForFormat(CImageWriter::Format format,
                                                   unsigned nThreads = 1);
    /// The format a file name asks for by its extension (either case), if it is one of ours.
    static std::optional<CImageWriter::Format> FormatOfName(std::string_view name);
};
